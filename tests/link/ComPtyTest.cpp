/*
 * Drives a COM object against one end of a pseudo-terminal while the test plays the device on the
 * other end through PtyPair. A test usually sets the port's fields, opens the pty's path, moves
 * bytes and then checks both the returned bool and the state the call left behind, such as Failed,
 * BytesRead or PortStatus. The settings must be in place before the open, because that is when the
 * port takes them up. Timing tests measure one Read against a lower bound worked out from the
 * time-out settings and a looser upper bound.
 */
#include "link/Com.h"
#include "tests/link/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// The cast cuts off fractions, so 72.9 ms counts as 72 and a lower bound of 73 is met only once 73
// full milliseconds have passed.
long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The station's configuration, with a short time-out so the tests stay quick.
bool openStationStyle(COM& port, const PtyPair& pty, uint32_t timeoutMs = 60) {
    // The fields and the time-out are set while the port is still closed. SetTimeout returns false
    // in that state although it keeps the value for the open, which is why its result is dropped.
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(timeoutMs);
    return port.OpenDevice(pty.Path());
}

TEST(ComPty, OpensAPseudoTerminalThoughItHasNoModemLines) {
    // The pty is declared before the port, so the port is destroyed first, while its device still
    // exists. The other tests keep the same order.
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.DtrOn());
    EXPECT_FALSE(port.RtsOn());
    EXPECT_EQ(port.ModemStatus(), 0u);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST(ComPty, OpenTwiceFailsAndLeavesThePortOpen) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty));
    EXPECT_FALSE(port.OpenDevice(pty.Path()));
    EXPECT_FALSE(port.Open(0, StationBaudIndex));
    EXPECT_TRUE(port.IsOpen());
    // IsOpen alone could be true of a descriptor that a refused open had replaced or spoilt. A
    // byte reaching the other end shows that the first connection still carries data.
    ASSERT_TRUE(port.Write("x", 1));
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{'x'});
}

TEST(ComPty, SecondObjectCannotShareTheDevice) {
    PtyPair pty;
    COM first;
    COM second;
    ASSERT_TRUE(openStationStyle(first, pty));
    EXPECT_FALSE(second.OpenDevice(pty.Path()));
    // Closing the first port must also give up its claim on the device, or the second open would
    // go on failing.
    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(second.OpenDevice(pty.Path()));
}

TEST(ComPty, CloseOnAClosedPortIsTrue) {
    COM port;
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
}

TEST(ComPty, TransfersOnAClosedPortFailAtOnce) {
    COM port;
    uint8_t buffer[4] = {};
    EXPECT_FALSE(port.Write(buffer, 4));
    EXPECT_FALSE(port.Read(buffer, 4));
    EXPECT_TRUE(port.Failed());
    EXPECT_EQ(port.BytesRead(), 0u);
    // Calls with a bool result report a closed port as false. GetChar and ModemStatus have no such
    // result and give 0.
    EXPECT_FALSE(port.ClearBuffers());
    EXPECT_EQ(port.GetChar(), 0);
    EXPECT_EQ(port.ModemStatus(), 0u);
}

TEST(ComPty, ShortReadFailsKeepingTheBytes) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty));
    std::vector<uint8_t> twelve;
    for (uint8_t i = 1; i <= 12; ++i)
        twelve.push_back(i);
    pty.Send(twelve);
    // Zeroed and one byte longer than what is sent, so the last element shows whether a short read
    // touches anything beyond the 12 bytes that came.
    uint8_t buffer[13] = {};
    EXPECT_FALSE(port.Read(buffer, 13));
    EXPECT_EQ(port.BytesRead(), 12u);
    EXPECT_TRUE(port.Failed());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 12), twelve);
    EXPECT_EQ(buffer[12], 0);
}

TEST(ComPty, ReadOfNothingFailsAfterTheTotalTimeout) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty, 60));
    uint8_t buffer[13];
    const auto start = Clock::now();
    EXPECT_FALSE(port.Read(buffer, 13));
    const long elapsed = msSince(start);
    EXPECT_EQ(port.BytesRead(), 0u);
    // n x m + T = 13 x 1 + 60
    EXPECT_GE(elapsed, 73);
    // The extra 150 ms is slack for a busy machine; the lower bound has none, since a read must
    // not give up early.
    EXPECT_LT(elapsed, 73 + 150);
}

TEST(ComPty, SilenceBetweenBytesEndsTheReadEarly) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty, 40));
    // Changing the field does nothing to the open port; the new rate counts only from the next
    // OpenDevice, hence the close and reopen.
    port.baudIndex = 0; // reopened below at 110 baud: 100 ms per byte, so the total is far off
    ASSERT_TRUE(port.Close());
    ASSERT_TRUE(port.OpenDevice(pty.Path()));
    // These three bytes are waiting before Read starts, so it takes them and then meets silence.
    // The 40 ms set above serves here as the longest gap allowed between bytes, and it ends the
    // read long before the total of 1040 ms.
    pty.Send({1, 2, 3});
    uint8_t buffer[10];
    const auto start = Clock::now();
    EXPECT_FALSE(port.Read(buffer, 10));
    const long elapsed = msSince(start);
    EXPECT_EQ(port.BytesRead(), 3u);
    EXPECT_GE(elapsed, 40);
    EXPECT_LT(elapsed, 400); // the total would be 10 x 100 + 40
}

TEST(ComPty, SetTimeoutOnAClosedPortIsAppliedAtOpen) {
    PtyPair pty;
    COM port;
    // False means only that there was no open device to apply it to. The value is stored all the
    // same, and the read below proves it reached the device: 2 bytes x 1 ms + 30 ms = 32 ms.
    EXPECT_FALSE(port.SetTimeout(30));
    EXPECT_EQ(port.TimeoutMs(), 30u);
    port.baudIndex = StationBaudIndex;
    ASSERT_TRUE(port.OpenDevice(pty.Path()));
    uint8_t buffer[2];
    const auto start = Clock::now();
    EXPECT_FALSE(port.Read(buffer, 2));
    const long elapsed = msSince(start);
    EXPECT_GE(elapsed, 32);
    EXPECT_LT(elapsed, 32 + 150);
    EXPECT_TRUE(port.SetTimeout(31));
}

TEST(ComPty, GetCharGivesZeroOnFailureAndForAZeroByte) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty, 20));
    // A returned 0 is ambiguous: here it means nothing came, while further down it is a real 0x00
    // byte. Only Failed tells the two apart, and a successful read must reset it.
    EXPECT_EQ(port.GetChar(), 0);
    EXPECT_TRUE(port.Failed());
    pty.Send({0x00, 0x7E});
    EXPECT_EQ(port.GetChar(), 0);
    EXPECT_FALSE(port.Failed());
    EXPECT_EQ(port.GetChar(), 0x7E);
    uint8_t byte = 0;
    EXPECT_FALSE(port.GetByte(byte));
}

TEST(ComPty, RawEightBitBothWays) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty));
    // Bytes a cooked terminal would eat or translate: CR, LF, ^C, ^D, ^S, DEL, 0xFF.
    const std::vector<uint8_t> bytes = {0x0D, 0x0A, 0x03, 0x04, 0x13, 0x7F, 0xFF, 0x00};
    ASSERT_TRUE(port.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(port.BytesWritten(), bytes.size());
    EXPECT_EQ(pty.Receive(bytes.size()), bytes);
    pty.Send(bytes);
    std::vector<uint8_t> back(bytes.size());
    ASSERT_TRUE(port.Read(back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(port.PutChar(0xA5));
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0xA5});
}

TEST(ComPty, ClearBuffersDiscardsPendingInput) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty, 20));
    pty.Send({1, 2, 3});
    // Gives the bytes time to cross the pseudo-terminal; otherwise the queue count below could be
    // taken too soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // PortStatus shows the counts as ClearErrors last fetched them, so this call has to come
    // before the queue is examined.
    port.ClearErrors();
    EXPECT_EQ(port.PortStatus().inQueue, 3u);
    EXPECT_TRUE(port.ClearBuffers());
    uint8_t byte = 0;
    EXPECT_FALSE(port.GetByte(byte));
}

TEST(ComPty, TransactCollectsTheAnswer) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationStyle(port, pty, 50));
    // The scripted stand waits for 2 request bytes and then sends the three-byte answer, so the
    // exchange runs while Transact is waiting.
    ScriptedStand stand(pty, 2, {0x4E, 0x05, 0xAD});
    const uint8_t request[] = {0x4E, 0xB2};
    uint8_t answer[3] = {};
    EXPECT_TRUE(port.Transact(request, 2, answer, 3, 500, true));
    EXPECT_EQ(port.BytesRead(), 3u);
    EXPECT_EQ(answer[1], 0x05);
    // The recorded request may be read only after Join, when the stand has finished writing it.
    stand.Join();
    EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x4E, 0xB2}));
    // The script is used up, so nobody answers the same request now and it must fail.
    EXPECT_FALSE(port.Transact(request, 2, answer, 3, 30, true));
}

TEST(ComPty, PortIndexGoesThroughTheTemplate) {
    COM station;
    EXPECT_EQ(station.DeviceTemplate(), "/dev/ttyS%d");
    EXPECT_EQ(station.DeviceName(0), "/dev/ttyS0");
    EXPECT_EQ(station.DeviceName(9), "/dev/ttyS9");
    // The template is substituted, never used as a format: other % sequences stay as they are.
    COM odd("/tmp/%s%n/port%d");
    EXPECT_EQ(odd.DeviceName(12), "/tmp/%s%n/port12");

    PtyPair pty;
    const std::string path = pty.Path();
    // Finds where the trailing number starts. For "/dev/pts/12" the last non-digit is at index 8,
    // so digits is 9, the template becomes "/dev/pts/%d" and the port index is 12.
    const std::size_t digits = path.find_last_not_of("0123456789") + 1;
    COM port(path.substr(0, digits) + "%d");
    port.baudIndex = StationBaudIndex;
    ASSERT_TRUE(port.Open(std::stoi(path.substr(digits)), StationBaudIndex, 0, 0));
    EXPECT_EQ(port.DevicePath(), path);
}

TEST(ComPty, ZeroQueueSizeBecomesTheDefaultAtOpen) {
    PtyPair pty;
    COM port;
    port.inQueueSize = 0;
    port.outQueueSize = 0;
    ASSERT_TRUE(port.OpenDevice(pty.Path()));
    // The default is written back into the public fields, so the caller can see the size really
    // used.
    EXPECT_EQ(port.inQueueSize, 4096u);
    EXPECT_EQ(port.outQueueSize, 4096u);
}

TEST(ComPty, OpenFailuresAreReported) {
    COM port;
    EXPECT_FALSE(port.OpenDevice("/nonexistent/tty"));
    EXPECT_NE(port.LastError(), 0);
    EXPECT_FALSE(port.IsOpen());
    // A regular file is no terminal.
    EXPECT_FALSE(port.OpenDevice("/etc/hostname"));
    EXPECT_FALSE(port.IsOpen());
    PtyPair pty;
    // The path belongs to a working pseudo-terminal, so the baud index is the only reason left for
    // this open to fail.
    port.baudIndex = 12;
    EXPECT_FALSE(port.OpenDevice(pty.Path()));
    // Every rate of the table, 56000 included, opens.
    for (uint32_t baud = 0; baud < BaudTableSize; ++baud) {
        // A fresh object for each rate: its destructor at the end of the pass must release the
        // device, or the next open would find it taken.
        COM each;
        each.baudIndex = baud;
        EXPECT_TRUE(each.OpenDevice(pty.Path())) << BaudTable[baud];
    }
}

TEST(ComPty, TraceGoesToComLog) {
    // The process id keeps test runs at the same time from sharing a folder and mixing their
    // traces.
    const auto folder = std::filesystem::temp_directory_path() / ("comlog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A folder its group may write (a shared data folder): the trace is the group's to write too.
    std::filesystem::permissions(folder, std::filesystem::perms::all & ~std::filesystem::perms::others_write);
    const auto previous = std::filesystem::current_path();
    // The log is opened by its bare name, so the working directory decides where it lands.
    std::filesystem::current_path(folder);
    {
        // The inner scope destroys the port before the log is read back. Each call in it leaves
        // one of the lines searched for below, beginning with a read on the still closed port.
        PtyPair pty;
        COM port;
        port.traceOn = 1;
        uint8_t buffer[13] = {};
        EXPECT_FALSE(port.Read(buffer, 13));
        ASSERT_TRUE(openStationStyle(port, pty, 20));
        ASSERT_TRUE(port.Write(buffer, 2));
        pty.Send({1, 2, 3});
        // 13 bytes are asked for and 3 come, which the trace records as "R=13 (3)".
        EXPECT_FALSE(port.Read(buffer, 13));
        // Nothing is left to read, so this GetChar fails and produces the "G: Err=0" line.
        EXPECT_EQ(port.GetChar(), 0);
        ASSERT_TRUE(port.PutByte(0xAB));
        pty.Send({0xFE});
        EXPECT_EQ(port.GetChar(), 0xFE);
    }
    std::ifstream log("Com.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    const auto perms = std::filesystem::status("Com.log").permissions();
    // The old working directory is restored before the folder is deleted, so the process isn't
    // left standing in a removed directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    const std::string t = text.str();
    EXPECT_NE(t.find(": R=13 Not opened...\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(": W=2\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(": R=13 (3)\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(": G: Err=0\r\n"), std::string::npos) << t;
    // Bytes in two uppercase hex digits, whatever type carries them.
    EXPECT_NE(t.find(": P=AB\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(": G=FE\r\n"), std::string::npos) << t;
    EXPECT_NE(perms & std::filesystem::perms::group_write, std::filesystem::perms::none);
}

} // namespace
