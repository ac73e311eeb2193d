#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A port as the station holds it: by COM number, opened through the device template, or, on POSIX,
// by a device path that no COM number names (a /dev/serial/by-id link, a pseudo-terminal).
struct TPortChoice {
    int32_t portIndex = 0; // zero-based: 0 is COM1; used when device is empty
    std::string device;

    [[nodiscard]] bool ByDevice() const { return !device.empty(); }
    bool operator==(const TPortChoice&) const = default;
};

#ifdef _WIN32
inline constexpr bool DevicePathsTyped = false;
#else
inline constexpr bool DevicePathsTyped = true;
#endif

// What the operator typed into the port dialog, as a port: a plain number n is COM n (blanks around
// it and a sign allowed; 0, a negative number or nothing at all is COM1, as a number always was);
// "COM3", "com12" and "\\.\COM15" are the ports they name (COM0 names none); an absolute path is
// that device where device paths are allowed. Anything else, a number followed by letters included,
// is no port.
[[nodiscard]] std::optional<TPortChoice> ParsePortText(std::string_view text, bool devicePaths = DevicePathsTyped);

// The COM number a device name has under a template with one "%d" (the number there is the port
// index plus base), if it has one.
[[nodiscard]] std::optional<int32_t> PortIndexUnderTemplate(std::string_view device, std::string_view deviceTemplate,
                                                            int32_t base);

// A device path that the template names by a COM number becomes that number, so that the settings
// keep a number wherever one will do.
[[nodiscard]] TPortChoice OnTemplate(TPortChoice choice, std::string_view deviceTemplate, int32_t base);

// "COM3" for a port by number, the path for one by device: what the operator reads and may type.
[[nodiscard]] std::string PortText(const TPortChoice& choice);
