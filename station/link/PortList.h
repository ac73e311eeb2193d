#pragma once

#include <memory>
#include <string>
#include <vector>

// A serial port the system has, as the operator chooses it.
struct TPortEntry {
    // What COM opens: "\\.\COM5", "/dev/ttyUSB0".
    std::string device;
    // What the operator reads: "USB Serial Port (COM5)", "/dev/ttyUSB0 (usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)".
    std::string name;
    // The adapter itself, whichever port the system gives it: its USB serial number or, for one
    // without, its place on the bus; empty when the system tells neither.
    std::string identity;
    // Other names of the same device (its /dev/serial/by-id link), which open it too.
    std::vector<std::string> links;

    [[nodiscard]] bool Opens(const std::string& path) const;
};

// Where a port list looks. The folders are those of the system unless a test gives its own.
struct TPortListPlace {
    std::string devRoot = "/dev";
    std::string sysRoot = "/sys";
    // Devices the station was told of (a simulator's pseudo-terminal, a port chosen before) that no
    // folder of the system lists; each is listed while it exists.
    std::vector<std::string> known;
};

class TPortList {
public:
    virtual ~TPortList() = default;
    // The ports present now, sorted by device.
    [[nodiscard]] virtual std::vector<TPortEntry> Ports() const = 0;
};

// The system's own list: on Windows its serial ports (SetupAPI's Ports class, then the ports the
// system names in HARDWARE\DEVICEMAP\SERIALCOMM); on POSIX the ttyS, ttyUSB and ttyACM devices and
// the /dev/serial/by-id links.
[[nodiscard]] std::unique_ptr<TPortList> SystemPortList(TPortListPlace place = {});

// The entry of the adapter with that identity, or nullptr (also for an empty identity).
[[nodiscard]] const TPortEntry* FindAdapter(const std::vector<TPortEntry>& ports, const std::string& identity);
// The entry that opens device, under its own name or a link's.
[[nodiscard]] const TPortEntry* FindDevice(const std::vector<TPortEntry>& ports, const std::string& device);

// The identity Windows gives an adapter: its device instance id when that carries the adapter's
// own serial number ("USB\VID_0403&PID_6001\A50285BI", "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000"),
// or a built-in port's ("ACPI\PNP0501\1"); for a USB adapter without a serial number Windows makes
// the last part of the id up from the socket ("USB\VID_067B&PID_2303\5&2A3F1C&0&2"), and the
// identity is then its location path, which names the socket. Empty when neither is known.
[[nodiscard]] std::string AdapterIdentity(const std::string& instanceId, const std::string& locationPath);
