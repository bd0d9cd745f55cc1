#pragma once

#include <cstdint>

// Numbers of the TDS 7.x wire protocol that the listener speaks.
namespace tessaly::sandbox::tds {

namespace PacketType {
constexpr uint8_t SqlBatch = 1;
constexpr uint8_t Rpc = 3;
constexpr uint8_t TabularResult = 4;
constexpr uint8_t Attention = 6;
constexpr uint8_t BulkLoad = 7;
constexpr uint8_t TransactionManager = 14;
constexpr uint8_t Login7 = 16;
constexpr uint8_t PreLogin = 18;
} // namespace PacketType

namespace PacketStatus {
constexpr uint8_t EndOfMessage = 0x01;
constexpr uint8_t Ignore = 0x02;
constexpr uint8_t ResetConnection = 0x08;
constexpr uint8_t ResetConnectionSkipTran = 0x10;
} // namespace PacketStatus

constexpr int HeaderSize = 8;

namespace Token {
constexpr uint8_t ReturnStatus = 0x79;
constexpr uint8_t ColMetadata = 0x81;
constexpr uint8_t Order = 0xA9;
constexpr uint8_t Error = 0xAA;
constexpr uint8_t Info = 0xAB;
constexpr uint8_t ReturnValue = 0xAC;
constexpr uint8_t LoginAck = 0xAD;
constexpr uint8_t FeatureExtAck = 0xAE;
constexpr uint8_t Row = 0xD1;
constexpr uint8_t NbcRow = 0xD2;
constexpr uint8_t EnvChange = 0xE3;
constexpr uint8_t Done = 0xFD;
constexpr uint8_t DoneProc = 0xFE;
constexpr uint8_t DoneInProc = 0xFF;
} // namespace Token

namespace DoneStatus {
constexpr uint16_t Final = 0x00;
constexpr uint16_t More = 0x01;
constexpr uint16_t Error = 0x02;
constexpr uint16_t Count = 0x10;
constexpr uint16_t Attention = 0x20;
} // namespace DoneStatus

namespace EnvChangeType {
constexpr uint8_t Database = 1;
constexpr uint8_t Language = 2;
constexpr uint8_t PacketSize = 4;
constexpr uint8_t Collation = 7;
} // namespace EnvChangeType

// Wire type codes (TYPE_INFO).
namespace Wire {
constexpr uint8_t Null = 0x1F;
constexpr uint8_t Image = 0x22;
constexpr uint8_t Text = 0x23;
constexpr uint8_t Guid = 0x24;
constexpr uint8_t VarBinary = 0x25;
constexpr uint8_t IntN = 0x26;
constexpr uint8_t VarChar = 0x27;
constexpr uint8_t Date = 0x28;
constexpr uint8_t Time = 0x29;
constexpr uint8_t DateTime2 = 0x2A;
constexpr uint8_t DateTimeOffset = 0x2B;
constexpr uint8_t Binary = 0x2D;
constexpr uint8_t Char = 0x2F;
constexpr uint8_t Int1 = 0x30;
constexpr uint8_t Bit = 0x32;
constexpr uint8_t Int2 = 0x34;
constexpr uint8_t Int4 = 0x38;
constexpr uint8_t DateTime4 = 0x3A;
constexpr uint8_t Flt4 = 0x3B;
constexpr uint8_t Money = 0x3C;
constexpr uint8_t DateTime = 0x3D;
constexpr uint8_t Flt8 = 0x3E;
constexpr uint8_t Variant = 0x62;
constexpr uint8_t NText = 0x63;
constexpr uint8_t BitN = 0x68;
constexpr uint8_t Decimal = 0x37;
constexpr uint8_t Numeric = 0x3F;
constexpr uint8_t DecimalN = 0x6A;
constexpr uint8_t NumericN = 0x6C;
constexpr uint8_t FltN = 0x6D;
constexpr uint8_t MoneyN = 0x6E;
constexpr uint8_t DateTimeN = 0x6F;
constexpr uint8_t Money4 = 0x7A;
constexpr uint8_t Int8 = 0x7F;
constexpr uint8_t BigVarBinary = 0xA5;
constexpr uint8_t BigVarChar = 0xA7;
constexpr uint8_t BigBinary = 0xAD;
constexpr uint8_t BigChar = 0xAF;
constexpr uint8_t NVarChar = 0xE7;
constexpr uint8_t NChar = 0xEF;
constexpr uint8_t Udt = 0xF0;
constexpr uint8_t Xml = 0xF1;
} // namespace Wire

// Well-known procedure ids of an RPC request (ProcIDSwitch).
namespace ProcId {
constexpr uint16_t ExecuteSql = 10;
constexpr uint16_t Prepare = 11;
constexpr uint16_t Execute = 12;
constexpr uint16_t PrepExec = 13;
constexpr uint16_t Unprepare = 15;
} // namespace ProcId

// TDS versions as LOGIN7 carries them (little-endian) and LOGINACK answers them (big-endian).
namespace Version {
constexpr uint32_t V7_0 = 0x70000000;
constexpr uint32_t V7_1 = 0x71000001;
constexpr uint32_t V7_2 = 0x72090002;
constexpr uint32_t V7_3 = 0x730B0003;
constexpr uint32_t V7_4 = 0x74000004;
} // namespace Version

// SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, ignore case/kana/width, sort id 52.
constexpr uint8_t DefaultCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

// Hard limits on what a client can make the listener hold.
constexpr int MaxPacketSize = 32767;
constexpr int MinPacketSize = 512;
constexpr int64_t MaxMessageSize = 64 * 1024 * 1024;
constexpr int MaxValueSize = 64 * 1024 * 1024;
constexpr int MaxColumns = 4096;
constexpr int MaxParameters = 2100;

} // namespace tessaly::sandbox::tds
