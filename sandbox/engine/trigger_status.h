// Bits of a trigger's sysobjects.status: the actions it fires on, its kind and whether it is disabled.
#pragma once

namespace tessaly::sandbox {

// Bits of a trigger's sysobjects.status: the actions it fires on, its kind and whether it is disabled.
namespace trigger_status {
constexpr int Delete = 256;
constexpr int Update = 512;
constexpr int Insert = 1024;
constexpr int Disabled = 2048;
constexpr int InsteadOf = 16384;
} // namespace trigger_status

} // namespace tessaly::sandbox
