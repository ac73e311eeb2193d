#pragma once

#include "link/Com.h"

#include <cstdint>
#include <string>

// The operating system under COM: one implementation file per platform (ComPosix.cpp here).
// Every call reports failure as false with the system's error code in error.
namespace comsys {

using Handle = std::intptr_t;
inline constexpr Handle InvalidHandle = -1;

struct PortSettings {
    uint32_t baud = 0;
    uint32_t parity = 0;
    uint32_t stopBits = 0;
};

// For reading and writing, no sharing, an existing device only.
Handle OpenPort(const std::string& path, TSystemCode& error);
bool ClosePort(Handle handle, TSystemCode& error);
bool SetQueueSizes(Handle handle, uint32_t inSize, uint32_t outSize, TSystemCode& error);
// Raw 8-bit, binary, no flow control of any kind, DTR and RTS dropped.
bool Configure(Handle handle, const PortSettings& settings, TSystemCode& error);
bool PurgePort(Handle handle, uint32_t flags, TSystemCode& error);
// One read of up to count bytes: returns when count bytes arrived, after more than intervalMs of
// silence following a received byte, or after totalMs in all. True when no system call failed;
// got may then be short (even 0). A device that hung up fails the call (nothing more will come).
bool ReadPort(Handle handle, void* buffer, uint32_t count, uint32_t& got, uint32_t intervalMs, uint32_t totalMs,
              TSystemCode& error);
// Writes count bytes within totalMs; put may be short when the time ran out.
bool WritePort(Handle handle, const void* buffer, uint32_t count, uint32_t& put, uint32_t totalMs, TSystemCode& error);
bool Escape(Handle handle, uint32_t code, TSystemCode& error);
bool ModemBits(Handle handle, uint32_t& bits, TSystemCode& error);
bool PortErrors(Handle handle, uint32_t& errors, TComStat& status, TSystemCode& error);
// True for an error code that means the device itself is gone (unplugged, hung up, handle no
// longer valid), as opposed to a refused setting or a call the device does not support.
bool DeviceGone(TSystemCode error);
// A millisecond tick count for intervals (wraps like the system's).
uint32_t TickMs();

} // namespace comsys
