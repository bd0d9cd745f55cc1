/*
 * Decodes the client's PRELOGIN and LOGIN7 messages and builds the fixed PRELOGIN answer. Both
 * parsers read through ByteReader, so a short payload throws TruncatedError and a field pointing
 * outside it throws ProtocolError. PRELOGIN is a list of token, offset and length entries ended by
 * 0xFF, of which only the encryption byte is kept; LOGIN7 has a fixed header of offset and
 * character-count pairs pointing at UTF-16 strings, the password among them scrambled byte by
 * byte.
 */
#include "sandbox/tds/login_messages.h"

#include "sandbox/tds/byte_buffer.h"

namespace tessaly::sandbox::tds {

namespace {
constexpr uint8_t OptVersion = 0;
constexpr uint8_t OptEncryption = 1;
constexpr uint8_t OptInstance = 2;
constexpr uint8_t OptThreadId = 3;
constexpr uint8_t OptMars = 4;
constexpr uint8_t OptTerminator = 0xFF;

uint8_t unscramble(uint8_t b)
{
    b ^= 0xA5;
    return uint8_t((b << 4) | (b >> 4));
}
} // namespace

PreLoginRequest parsePreLogin(const QByteArray& payload)
{
    PreLoginRequest request;
    ByteReader in(payload);
    for (int options = 0;; ++options) {
        // At most 65 entries are read; running out of bytes before the terminator throws
        // TruncatedError.
        if (options > 64)
            throw ProtocolError("too many PRELOGIN options");
        const uint8_t token = in.u8();
        if (token == OptTerminator)
            break;
        const uint16_t offset = in.u16be();
        const uint16_t length = in.u16be();
        // Offsets count from the payload start; the sum is taken in size_t so it cannot wrap.
        if (size_t(offset) + length > size_t(payload.size()))
            throw ProtocolError("PRELOGIN option outside the message");
        if (token == OptEncryption && length >= 1)
            request.encryption = uint8_t(payload[offset]);
    }
    return request;
}

QByteArray preLoginResponse()
{
    // Five options of 5 bytes each plus the terminator, then their data.
    const uint8_t options[] = {OptVersion, OptEncryption, OptInstance, OptThreadId, OptMars};
    const uint16_t lengths[] = {6, 1, 1, 0, 1};
    ByteWriter out;
    // 5 entries of 5 bytes plus the terminator put the data at 26; the later options follow at 32,
    // 33, 34 and 34.
    uint16_t offset = uint16_t(sizeof options * 5 + 1);
    for (size_t i = 0; i < sizeof options; ++i) {
        out.u8(options[i]);
        out.u16be(offset);
        out.u16be(lengths[i]);
        offset = uint16_t(offset + lengths[i]);
    }
    out.u8(OptTerminator);
    // Version 8.0.2039, sub-build 0.
    out.u8(8);
    out.u8(0);
    out.u16be(2039);
    out.u16be(0);
    out.u8(2); // encryption not supported
    out.u8(0); // instance name matched
    out.u8(0); // no MARS
    return QByteArray(out.buffer().data(), qsizetype(out.size()));
}

Login7 parseLogin7(const QByteArray& payload)
{
    ByteReader in(payload);
    Login7 login;
    const uint32_t length = in.u32();
    // The fields read below sit at 36 to 71, inside the 86-byte minimum.
    if (length != uint32_t(payload.size()) || length < 86)
        throw ProtocolError("LOGIN7 length does not match");
    login.tdsVersion = in.u32();
    login.packetSize = in.u32();
    in.skip(4 + 4 + 4); // client program version, process id, connection id
    in.u8();            // option flags 1
    const uint8_t flags2 = in.u8();
    in.u8(); // type flags
    const uint8_t flags3 = in.u8();
    in.skip(4 + 4); // time zone, LCID
    login.integratedSecurity = (flags2 & 0x80) != 0;
    login.featureExtension = (flags3 & 0x10) != 0;

    auto field = [&](size_t at, bool scrambled) {
        // A reader of its own, so fetching a field leaves in's position untouched.
        ByteReader f(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
        f.seek(at);
        const uint16_t offset = f.u16();
        const uint16_t chars = f.u16();
        if (chars == 0)
            return QString();
        // An offset below 36 would point into the fixed header; a zero count, handled above,
        // returns empty whatever its offset.
        if (chars > 256 || size_t(offset) + size_t(chars) * 2 > size_t(payload.size()) || offset < 36)
            throw ProtocolError("LOGIN7 field outside the message");
        QByteArray raw = payload.mid(offset, qsizetype(chars) * 2);
        if (scrambled)
            for (auto& c : raw)
                c = char(unscramble(uint8_t(c)));
        ByteReader text(raw);
        return text.utf16(chars);
    };
    login.hostName = field(36, false);
    login.userName = field(40, false);
    login.password = field(44, true);
    login.appName = field(48, false);
    login.serverName = field(52, false);
    login.language = field(64, false);
    login.database = field(68, false);
    return login;
}

QByteArray obfuscatePassword(const QString& password)
{
    ByteWriter w;
    w.utf16(password);
    QByteArray out(w.buffer().data(), qsizetype(w.size()));
    for (auto& c : out) {
        const uint8_t b = uint8_t(c);
        c = char(uint8_t((b << 4) | (b >> 4)) ^ 0xA5);
    }
    return out;
}

} // namespace tessaly::sandbox::tds
