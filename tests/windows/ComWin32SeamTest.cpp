// The Windows COM against what Windows refuses and wine does not: the DCB it hands SetCommState is
// checked against the documented rules, and a USB adapter that goes away (its driver's error codes
// on ReadFile and WriteFile) is stood in for through the serial calls' seam. The port itself is a
// real COM port of the wine prefix leading to standsim (TERVIX_TEST_COM), so everything else is the
// system's own.

#include "link/ComWin32Seam.h"
#include "link/Com.h"
#include "link/StandExchange.h"
#include "link/StandMonitor.h"
#include "link/StandProtocol.h"
#include "tests/windows/DcbRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using comsys::win32::Calls;
using comsys::win32::SerialCalls;

int comNumber() {
    const char* text = std::getenv("TERVIX_TEST_COM");
    return text != nullptr ? std::atoi(text) : 0;
}

// SetCommState as Microsoft's serial driver answers it: a DCB that breaks a rule is refused with
// ERROR_INVALID_PARAMETER before the device sees it. A DCB that keeps the rules goes on to wine's
// SetCommState, or, where g_acceptAll holds, is taken as it is (wine's own pseudo-terminal refuses
// some line settings that a serial driver takes).
std::vector<DCB> g_passed;
std::string g_broken;
bool g_acceptAll = false;

BOOL WINAPI strictSetCommState(HANDLE handle, LPDCB dcb) {
    g_passed.push_back(*dcb);
    g_broken = BrokenDcbRule(*dcb);
    if (!g_broken.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return g_acceptAll || ::SetCommState(handle, dcb);
}

// ReadFile and WriteFile of a device that is gone: every call fails with g_goneError.
DWORD g_goneError = 0;

BOOL WINAPI goneReadFile(HANDLE, LPVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
    *done = 0;
    ::SetLastError(g_goneError);
    return FALSE;
}

BOOL WINAPI goneWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
    *done = 0;
    ::SetLastError(g_goneError);
    return FALSE;
}

class ComSeam : public ::testing::Test {
protected:
    void SetUp() override {
        number = comNumber();
        ASSERT_GT(number, 0) << "TERVIX_TEST_COM names the COM port that leads to a running standsim";
        g_passed.clear();
        g_broken.clear();
        g_acceptAll = false;
        Calls().setCommState = strictSetCommState;
    }
    void TearDown() override {
        Calls() = SerialCalls{};
        g_acceptAll = false;
    }

    int number = 0;
};

} // namespace

TEST(DcbRules, EachBrokenRuleIsFound) {
    DCB good{};
    good.DCBlength = sizeof good;
    good.fBinary = TRUE;
    good.BaudRate = CBR_9600;
    good.ByteSize = 8;
    good.XonChar = 0x11;
    good.XoffChar = 0x13;
    ASSERT_EQ(BrokenDcbRule(good), "");
    const struct {
        void (*breakIt)(DCB&);
        const char* rule;
    } cases[] = {
        {[](DCB& d) { d.DCBlength = 0; }, "DCBlength"},
        {[](DCB& d) { d.fBinary = FALSE; }, "fBinary"},
        {[](DCB& d) { d.BaudRate = 0; }, "BaudRate"},
        {[](DCB& d) { d.ByteSize = 9; }, "ByteSize"},
        {[](DCB& d) { d.ByteSize = 4; }, "ByteSize"},
        {[](DCB& d) { d.Parity = 5; }, "Parity"},
        {[](DCB& d) { d.StopBits = 3; }, "StopBits"},
        {[](DCB& d) { d.StopBits = ONE5STOPBITS; }, "1.5 stop bits"},
        {[](DCB& d) { d.ByteSize = 5, d.StopBits = TWOSTOPBITS; }, "5 data bits"},
        {[](DCB& d) { d.XonChar = d.XoffChar = 0; }, "XonChar equals XoffChar"},
        {[](DCB& d) { d.wReserved = 1; }, "wReserved"},
    };
    for (const auto& c : cases) {
        DCB bad = good;
        c.breakIt(bad);
        EXPECT_NE(BrokenDcbRule(bad).find(c.rule), std::string::npos) << c.rule << ": " << BrokenDcbRule(bad);
    }
}

// Every setting the station can ask for gives a DCB Windows takes: raw 8-bit binary, no flow
// control of any kind, DTR and RTS off.
TEST_F(ComSeam, EverySettingGivesADcbWindowsTakes) {
    g_acceptAll = true;
    for (uint32_t parity = 0; parity <= 4; ++parity) {
        for (uint32_t stopBits = 0; stopBits <= 2; ++stopBits) {
            for (uint32_t baudIndex : {0u, StationBaudIndex, BaudTableSize - 1}) {
                const std::string setting = "parity " + std::to_string(parity) + ", stop bits " +
                                            std::to_string(stopBits) + ", baud " + std::to_string(BaudTable[baudIndex]);
                g_passed.clear();
                COM port;
                port.parity = parity;
                port.stopBits = stopBits;
                port.baudIndex = baudIndex;
                EXPECT_TRUE(port.Open(number - 1, baudIndex, parity, stopBits))
                    << setting << ": " << g_broken << " (system error " << port.LastError() << ")";
                ASSERT_EQ(g_passed.size(), 1u) << setting;
                const DCB& dcb = g_passed.front();
                EXPECT_EQ(dcb.BaudRate, BaudTable[baudIndex]) << setting;
                EXPECT_EQ(dcb.ByteSize, 8) << setting;
                EXPECT_EQ(dcb.Parity, parity) << setting;
                EXPECT_EQ(dcb.fParity, parity != 0 ? 1u : 0u) << setting;
                EXPECT_EQ(dcb.StopBits, stopBits == ONE5STOPBITS ? TWOSTOPBITS : stopBits) << setting;
                EXPECT_EQ(dcb.fOutX, 0u) << setting;
                EXPECT_EQ(dcb.fInX, 0u) << setting;
                EXPECT_EQ(dcb.fOutxCtsFlow, 0u) << setting;
                EXPECT_EQ(dcb.fOutxDsrFlow, 0u) << setting;
                EXPECT_EQ(dcb.fDsrSensitivity, 0u) << setting;
                EXPECT_EQ(dcb.fErrorChar, 0u) << setting;
                EXPECT_EQ(dcb.fNull, 0u) << setting;
                EXPECT_EQ(dcb.fAbortOnError, 0u) << setting;
                EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE)) << setting;
                EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE)) << setting;
                EXPECT_TRUE(port.Close());
            }
        }
    }
}

// A refused DCB leaves the port closed with the driver's error, as on Windows.
TEST_F(ComSeam, RefusedSettingsCloseThePortAgain) {
    Calls().setCommState = [](HANDLE, LPDCB) -> BOOL {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    };
    COM port;
    EXPECT_FALSE(port.Open(number - 1, StationBaudIndex));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), static_cast<int>(ERROR_INVALID_PARAMETER));
    Calls() = SerialCalls{};
    EXPECT_TRUE(port.Open(number - 1, StationBaudIndex)) << "the device was left free";
}

// A port that worked fails its transfers: the codes of an adapter pulled out mark the device as
// gone; a refused call leaves it where it was.
TEST_F(ComSeam, TransferErrorsOfAnAdapterPulledOutMeanTheDeviceIsGone) {
    const struct {
        DWORD error;
        bool gone;
    } cases[] = {
        {ERROR_ACCESS_DENIED, true},      {ERROR_OPERATION_ABORTED, true}, {ERROR_DEVICE_REMOVED, true},
        {ERROR_GEN_FAILURE, true},        {ERROR_BAD_COMMAND, true},       {ERROR_NOT_READY, true},
        {ERROR_INVALID_PARAMETER, false}, {ERROR_NOT_SUPPORTED, false},
    };
    for (const auto& c : cases) {
        for (const bool reading : {true, false}) {
            COM port;
            (void)port.SetTimeout(StationTimeoutMs);
            ASSERT_TRUE(port.Open(number - 1, StationBaudIndex)) << "system error " << port.LastError();
            TStandIdent ident;
            ASSERT_TRUE(QueryIdent(port, ident)) << "the port works before the device goes";
            g_goneError = c.error;
            if (reading)
                Calls().readFile = goneReadFile;
            else
                Calls().writeFile = goneWriteFile;
            uint8_t received = 0;
            EXPECT_FALSE(reading ? port.GetByte(received) : port.PutByte(0x55)) << c.error;
            EXPECT_EQ(port.LastError(), static_cast<int>(c.error));
            EXPECT_EQ(port.DeviceLost(), c.gone) << "error " << c.error << (reading ? " reading" : " writing");
            Calls() = SerialCalls{};
            Calls().setCommState = strictSetCommState;
        }
    }
}

// The station's tick closes a port whose adapter went away and opens it again once it is back.
TEST_F(ComSeam, AnAdapterPulledOutAndPluggedBackIsTakenUpAgain) {
    COM port;
    (void)port.SetTimeout(StationTimeoutMs);
    ASSERT_TRUE(port.Open(number - 1, StationBaudIndex));
    TStandMonitor monitor(port);
    TStandStatus status;
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
    const TMonitorFields fields{status, identified, standNumber, standVersion};
    ASSERT_EQ(monitor.Tick(fields).outcome, MonitorOutcome::Polled);

    for (const DWORD error : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_OPERATION_ABORTED}}) {
        g_goneError = error;
        Calls().readFile = goneReadFile;
        Calls().writeFile = goneWriteFile;
        const TMonitorTick lost = monitor.Tick(fields);
        EXPECT_NE(lost.outcome, MonitorOutcome::Polled) << error;
        EXPECT_TRUE(lost.portChanged) << error;
        EXPECT_FALSE(port.IsOpen()) << error;
        EXPECT_TRUE(monitor.WaitingForDevice()) << error;

        Calls().readFile = ::ReadFile;
        Calls().writeFile = ::WriteFile;
        const TMonitorTick back = monitor.Tick(fields);
        EXPECT_TRUE(back.portChanged) << error;
        EXPECT_TRUE(port.IsOpen()) << error;
        EXPECT_EQ(back.outcome, MonitorOutcome::Polled) << error;
        EXPECT_FALSE(monitor.WaitingForDevice()) << error;
    }
}
