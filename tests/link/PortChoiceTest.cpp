// What an operator types for a port, what a template calls a device, and the identity an adapter
// keeps on Windows: portable rules, tested on both systems.

#include "link/PortChoice.h"
#include "link/PortList.h"

#include <gtest/gtest.h>

#include <optional>

// Each test runs a table of literal inputs through a pure function and compares the result, so no
// port is opened. What differs between systems comes in as an argument (the path flag, the device
// template, its base), which lets Windows and POSIX spellings run side by side. A port choice is a
// zero-based index plus a device path. ParsePortText makes one from typed text, OnTemplate turns a
// path back into an index where the template can name it, and PortText gives the text for either
// form.
TEST(PortText, TypedTextIsThePortItNames) {
    struct Case {
        const char* typed;
        bool paths; // device paths allowed (POSIX)
        // Empty means the text is refused, which differs from index 0, the valid choice COM1.
        std::optional<TPortChoice> port;
    };
    // Typed numbers count from one and the index from zero, so "COM3" gives 2. A bare number below
    // 1 is raised to COM1, but "COM0" is refused. 2147483647 still fits and gives 2147483646; one
    // more is refused rather than wrapped.
    const Case cases[] = {
        {"3", true, TPortChoice{2, {}}},
        {"COM3", true, TPortChoice{2, {}}},
        {"com12", true, TPortChoice{11, {}}},
        {"Com7", false, TPortChoice{6, {}}},
        {"\\\\.\\COM15", false, TPortChoice{14, {}}},
        {"\\\\.\\com2", true, TPortChoice{1, {}}},
        {"  COM4 ", true, TPortChoice{3, {}}},
        {"/dev/ttyUSB0", true, TPortChoice{0, "/dev/ttyUSB0"}},
        {" /dev/serial/by-id/usb-FTDI_A5-if00-port0", true, TPortChoice{0, "/dev/serial/by-id/usb-FTDI_A5-if00-port0"}},
        // A number as it always was: 0, a negative number or nothing at all is COM1.
        {"0", true, TPortChoice{0, {}}},
        {"-3", true, TPortChoice{0, {}}},
        {"+5", true, TPortChoice{4, {}}},
        {"", true, TPortChoice{0, {}}},
        {"2147483647", true, TPortChoice{2147483646, {}}},
        // No port.
        {"COM", true, std::nullopt},
        {"COM0", true, std::nullopt},
        {"COM-1", true, std::nullopt},
        {"COM 3", true, std::nullopt},
        {"COM3x", true, std::nullopt},
        {"abc", true, std::nullopt},
        {"3x", true, std::nullopt},
        {" 5x", true, std::nullopt},
        {"3 4", true, std::nullopt},
        {"0x10", true, std::nullopt},
        {"2147483648", true, std::nullopt},
        {"COM99999999999", true, std::nullopt},
        {"/dev/ttyUSB0", false, std::nullopt},
        {"/", true, std::nullopt},
        {"dev/ttyUSB0", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ParsePortText(c.typed, c.paths), c.port);
    }
}

TEST(PortText, DeviceNamedByTheTemplateIsItsNumber) {
    struct Case {
        const char* device;
        const char* deviceTemplate;
        // The number the template prints for index 0: with base 1, COM5 is index 5 - 1 = 4.
        int32_t base;
        std::optional<int32_t> index;
    };
    // A device matches only if the template would print exactly that name. "ttyS01" fails because
    // index 1 prints as "ttyS1", and COM0 with base 1 would need index -1. A template without %d
    // yields no index even for an identical path.
    const Case cases[] = {
        {"/dev/ttyS3", "/dev/ttyS%d", 0, 3},
        {"/dev/ttyUSB0", "/dev/ttyUSB%d", 0, 0},
        {"\\\\.\\COM5", "\\\\.\\COM%d", 1, 4},
        {"\\\\.\\COM10", "\\\\.\\COM%d", 1, 9},
        {"/dev/ttyUSB0", "/dev/ttyS%d", 0, std::nullopt},
        {"/dev/ttyS", "/dev/ttyS%d", 0, std::nullopt},
        {"/dev/ttyS01", "/dev/ttyS%d", 0, std::nullopt},
        {"/dev/ttyS1x", "/dev/ttyS%d", 0, std::nullopt},
        {"\\\\.\\COM0", "\\\\.\\COM%d", 1, std::nullopt},
        {"/tmp/stand", "/tmp/stand", 0, std::nullopt},
        {"/data/tty2.link", "/data/tty%d.link", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(PortIndexUnderTemplate(c.device, c.deviceTemplate, c.base), c.index);
    }
    EXPECT_EQ(OnTemplate(TPortChoice{0, "/dev/ttyS2"}, "/dev/ttyS%d", 0), (TPortChoice{2, {}}));
    // With no match the choice comes back whole, index 5 included.
    EXPECT_EQ(OnTemplate(TPortChoice{5, "/dev/ttyUSB0"}, "/dev/ttyS%d", 0), (TPortChoice{5, "/dev/ttyUSB0"}));
    EXPECT_EQ(PortText(TPortChoice{2, {}}), "COM3");
    // A path takes precedence over the index, which alone would read COM3.
    EXPECT_EQ(PortText(TPortChoice{2, "/dev/ttyUSB0"}), "/dev/ttyUSB0");
}

TEST(AdapterIdentity, SerialNumberWhereTheAdapterHasOneElseItsSocket) {
    struct Case {
        const char* instanceId;
        const char* location;
        const char* identity;
    };
    // In these rows a made-up last part is the one containing ampersands. The socket replaces it
    // only when a location is known; otherwise the instance ID stays, and with neither the
    // identity is empty.
    const Case cases[] = {
        // An adapter with its own serial number is that number wherever it is plugged in.
        {"USB\\VID_0403&PID_6001\\A50285BI", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
         "USB\\VID_0403&PID_6001\\A50285BI"},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "", "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"},
        {"ACPI\\PNP0501\\1", "ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)", "ACPI\\PNP0501\\1"},
        // Windows makes up the last part for one without: the socket names it.
        {"USB\\VID_067B&PID_2303\\5&2A3F1C&0&2", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)",
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)"},
        {"USB\\VID_067B&PID_2303\\5&2A3F1C&0&2", "", "USB\\VID_067B&PID_2303\\5&2A3F1C&0&2"},
        {"", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instanceId);
        EXPECT_EQ(AdapterIdentity(c.instanceId, c.location), c.identity);
    }
}
