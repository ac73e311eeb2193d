// The POSIX port list over a folder laid out as /dev is: tty devices that are real pseudo-terminals
// behind links, udev's by-id links to them, and the device the station was told of.

#include "link/PortList.h"
#include "link/Com.h"
#include "link/PortSetting.h"
#include "tests/common/ScratchDir.h"
#include "tests/link/PtyPair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> devices(const std::vector<TPortEntry>& ports) {
    std::vector<std::string> out;
    for (const TPortEntry& port : ports)
        out.push_back(port.device);
    return out;
}

class PortListFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ttyA.Path().empty());
        ASSERT_FALSE(ttyB.Path().empty());
        fs::create_directories(dev / "serial" / "by-id");
        fs::create_directories(sys / "class" / "tty" / "ttyS0");
        fs::create_directories(sys / "class" / "tty" / "ttyS1");
        // ttyS0 has a UART (type 4, a 16550A), ttyS1 is one of the kernel's empty places.
        std::ofstream(sys / "class" / "tty" / "ttyS0" / "type") << "4\n";
        std::ofstream(sys / "class" / "tty" / "ttyS1" / "type") << "0\n";
        fs::create_symlink(ttyA.Path(), dev / "ttyS0");
        fs::create_symlink(ttyA.Path(), dev / "ttyS1");
        fs::create_symlink(ttyB.Path(), dev / "ttyUSB0");
        fs::create_symlink(ttyA.Path(), dev / "tty0"); // a console, not a serial port
        std::ofstream(dev / "ttyUSB7") << "a plain file\n";
        fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / adapter);
        fs::create_symlink("../../ttyUSB3", dev / "serial" / "by-id" / "usb-Prolific_gone-if00-port0");
    }

    [[nodiscard]] TPortListPlace place() const { return TPortListPlace{dev.string(), sys.string(), {}}; }

    ScratchDir scratch;
    fs::path dev = scratch.path() / "dev";
    fs::path sys = scratch.path() / "sys";
    PtyPair ttyA;
    PtyPair ttyB;
    const std::string adapter = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
};

} // namespace

TEST_F(PortListFolder, SerialDevicesWithTheAdapterNamedByItsLink) {
    const std::vector<TPortEntry> ports = SystemPortList(place())->Ports();
    EXPECT_EQ(devices(ports), (std::vector<std::string>{(dev / "ttyS0").string(), (dev / "ttyUSB0").string()}));
    const TPortEntry* usb = FindDevice(ports, (dev / "ttyUSB0").string());
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->identity, adapter);
    EXPECT_EQ(usb->name, (dev / "ttyUSB0").string() + " (" + adapter + ")");
    EXPECT_EQ(FindAdapter(ports, adapter), usb);
    EXPECT_EQ(FindAdapter(ports, ""), nullptr) << "a port without identity is no adapter's";
    const TPortEntry* uart = FindDevice(ports, (dev / "ttyS0").string());
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->identity, "");
}

TEST_F(PortListFolder, TheDeviceTheStationWasToldOfIsListedWhileItIsThere) {
    const fs::path stand = scratch.path() / "stand";
    fs::create_symlink(ttyA.Path(), stand);
    TPortListPlace told = place();
    told.known = {stand.string(), (scratch.path() / "gone").string(), (dev / "ttyUSB0").string()};
    const std::vector<TPortEntry> ports = SystemPortList(told)->Ports();
    const TPortEntry* entry = FindDevice(ports, stand.string());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, stand.string() + " -> " + ttyA.Path());
    EXPECT_EQ(FindDevice(ports, (scratch.path() / "gone").string()), nullptr);
    EXPECT_EQ(ports.size(), 3u) << "a device listed already is not listed twice";
}

TEST_F(PortListFolder, AdapterPluggedInAgainIsFoundUnderItsNewDevice) {
    COM line((dev / "ttyUSB%d").string());
    const TPortSetting saved{TPortChoice{0, {}}, adapter};
    EXPECT_EQ(MovedAdapter(saved, SystemPortList(place())->Ports(), line), std::nullopt) << "still where it was";

    // Unplugged and plugged in again: the kernel gave it the next free name.
    fs::remove(dev / "ttyUSB0");
    fs::create_symlink(ttyB.Path(), dev / "ttyUSB1");
    fs::remove(dev / "serial" / "by-id" / adapter);
    fs::create_symlink("../../ttyUSB1", dev / "serial" / "by-id" / adapter);
    const std::vector<TPortEntry> ports = SystemPortList(place())->Ports();
    EXPECT_EQ(MovedAdapter(saved, ports, line), (TPortChoice{1, {}}));
    // Under a template that names it by no number the device itself is the port.
    COM other("/dev/ttyS%d");
    EXPECT_EQ(MovedAdapter(TPortSetting{TPortChoice{4, (dev / "ttyUSB0").string()}, adapter}, ports, other),
              (TPortChoice{4, (dev / "ttyUSB1").string()}));
    EXPECT_EQ(MovedAdapter(TPortSetting{TPortChoice{0, {}}, "usb-other"}, ports, line), std::nullopt);
    // Chosen by its by-id link, the port is the adapter's wherever it is: nothing to follow.
    const std::string byId = (dev / "serial" / "by-id" / adapter).string();
    EXPECT_EQ(FindDevice(ports, byId), FindDevice(ports, (dev / "ttyUSB1").string()));
    EXPECT_EQ(WithAdapterOf(TPortChoice{0, byId}, ports, line).adapter, adapter);
    EXPECT_EQ(MovedAdapter(TPortSetting{TPortChoice{0, byId}, adapter}, ports, line), std::nullopt);
    EXPECT_EQ(WithAdapterOf(TPortChoice{1, {}}, ports, line).adapter, adapter);
    EXPECT_EQ(WithAdapterOf(TPortChoice{2, {}}, ports, line).adapter, "");
}

TEST(PortList, MissingFoldersGiveAnEmptyList) {
    EXPECT_TRUE(SystemPortList(TPortListPlace{"/nonexistent-dev", "/nonexistent-sys", {}})->Ports().empty());
}
