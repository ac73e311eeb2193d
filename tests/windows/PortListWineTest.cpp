// The Windows port list under wine: wine's SetupAPI has no Ports devices, so a port is known from
// HARDWARE\DEVICEMAP\SERIALCOMM, which wine fills from HKLM\Software\Wine\Ports at start. The test
// run points TERVIX_TEST_LISTED_COM (a number) at standsim that way; the port is then listed by
// its name and opens to the stand.

#include "link/Com.h"
#include "link/PortList.h"
#include "link/PortSetting.h"
#include "link/StandExchange.h"
#include "link/StandProtocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int listedComNumber() {
    const char* text = std::getenv("TERVIX_TEST_LISTED_COM");
    return text != nullptr ? std::atoi(text) : 0;
}

} // namespace

TEST(PortListWine, TheStandsPortIsListedByNameAndOpensToTheStand) {
    const int number = listedComNumber();
    ASSERT_GT(number, 0) << "TERVIX_TEST_LISTED_COM names the COM port wine lists for a running standsim";
    const std::string comName = "COM" + std::to_string(number);
    const std::vector<TPortEntry> ports = SystemPortList()->Ports();
    const TPortEntry* entry = FindDevice(ports, "\\\\.\\" + comName);
    ASSERT_NE(entry, nullptr) << ports.size() << " ports listed";
    // wine names the port's kernel device; Windows' own Ports devices give "USB Serial Port (COM5)".
    EXPECT_EQ(entry->name.rfind(comName + " (\\Device\\Serial", 0), 0u) << entry->name;
    EXPECT_EQ(entry->identity, "") << "wine tells nothing of the adapter";

    COM port;
    const TPortChoice choice = EntryChoice(*entry, port.DeviceTemplate());
    EXPECT_EQ(choice, (TPortChoice{number - 1, {}})) << "a listed COM port is kept as its number";
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(StationTimeoutMs);
    ASSERT_TRUE(OpenChoice(port, choice)) << "system error " << port.LastError();
    EXPECT_EQ(port.DevicePath(), entry->device);
    TStandIdent ident;
    EXPECT_TRUE(QueryIdent(port, ident));
}

// wine's own link to a pseudo-terminal (dosdevices\com7, named by TERVIX_TEST_COM) is in no list
// of the system: it is offered only as the port the station uses, found by opening it.
TEST(PortListWine, APortOnlyTheStationKnowsOfIsListedWhileItOpens) {
    const char* text = std::getenv("TERVIX_TEST_COM");
    ASSERT_NE(text, nullptr) << "TERVIX_TEST_COM names a COM port wine links to a running standsim";
    const std::string device = "\\\\.\\COM" + std::to_string(std::atoi(text));
    ASSERT_EQ(FindDevice(SystemPortList()->Ports(), device), nullptr) << "wine lists its links nowhere";
    TPortListPlace place;
    place.known = {device, "\\\\.\\COM199"};
    const std::vector<TPortEntry> ports = SystemPortList(place)->Ports();
    const TPortEntry* entry = FindDevice(ports, device);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "COM" + std::string(text));
    EXPECT_EQ(FindDevice(ports, "\\\\.\\COM199"), nullptr) << "no such port";
    for (std::size_t i = 1; i < ports.size(); ++i)
        EXPECT_TRUE(ports[i - 1].device.size() < ports[i].device.size() ||
                    (ports[i - 1].device.size() == ports[i].device.size() && ports[i - 1].device < ports[i].device))
            << "COM2 before COM10: " << ports[i - 1].device << " " << ports[i].device;
}
