// Serial ports through the kernel's file calls, over pseudo-terminals on
// the virtual clock: names and mapping, the line settings as termios shows
// them, read time-outs, overlapped reads and writes, a vanished device, a
// close during a read; and the V-LAN deck reached through a port.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/devices/serial/VlanDeck.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Threads.h"
#include "platform/user/TestDriver.h"

using namespace kn::devices;

namespace {

// A bare pseudo-terminal: the test plays the device on the master side.
struct Pty {
    // Stays -1 if no pseudo-terminal could be opened, and the destructor then closes nothing.
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave side can be opened only after its access has been granted and its lock
        // released, so both come before the name is given out.
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        // Reads on the master return at once when there is nothing to take, so the test thread
        // cannot hang on them.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    // Closing the master hangs up the slave, which the port sees as its device vanishing.
    ~Pty() {
        if (master >= 0)
            close(master);
    }
    void Send(const std::string& s) {
        ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    std::string Take() {
        std::string got;
        char b[256];
        ssize_t n;
        while ((n = read(master, b, sizeof b)) > 0)
            got.append(b, static_cast<size_t>(n));
        return got;
    }
};

// Opens COM7 on `path` with the plug-in's line settings and time-outs.
HANDLE OpenPort(const std::string& path) {
    // The port number is mapped to a path when CreateFile runs, so the variable has to be set
    // before it.
    setenv("KINOVIA_COM7", path.c_str(), 1);
    HANDLE h = CreateFile("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    DCB dcb{};
    // Reads the current settings first, so the fields not set below keep the port's own values.
    EXPECT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fParity = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.EvtChar = 0x0D;
    EXPECT_TRUE(SetCommState(h, &dcb));
    // In order: 50 ms allowed between bytes, 300 ms per byte asked for and 0 ms on top for reads,
    // then 500 and 0 for writes. A read of 50 bytes may thus take 50 * 300 = 15000 ms, a write of
    // 3 bytes 1500 ms.
    COMMTIMEOUTS t{50, 300, 0, 500, 0};
    EXPECT_TRUE(SetCommTimeouts(h, &t));
    return h;
}

// An OVERLAPPED with its own event. The event is reset by hand, so asking Signalled does not use
// up the signal. The object must live until its operation has ended, as the port writes to it.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(ov.hEvent); }
    bool Signalled() { return WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }
};

class SerialPortTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the mapping is removed before the next
    // test.
    void TearDown() override { unsetenv("KINOVIA_COM7"); }
    kn::TestDriver driver_;
};

} // namespace

TEST(SerialPortNames, NumbersAndMapping) {
    // 0 stands for "not a serial port". Numbers run from 1 to 255, with or without the device
    // prefix and in either case; a leading zero or a folder in front is refused.
    struct {
        const char* name;
        int port;
    } cases[] = {{"\\\\.\\COM1", 1}, {"COM2", 2}, {"com12", 12}, {"\\\\.\\COM255", 255}, {"COM0", 0},
                 {"COM256", 0},      {"COMX", 0}, {"COM", 0},    {"C:\\COM1", 0},        {"COM01", 0}};
    for (auto c : cases)
        EXPECT_EQ(kn::SerialPortNumber(c.name), c.port) << c.name;
    unsetenv("KINOVIA_COM3");
    // Without a mapping the ports count from 1 and the ttyS devices from 0, so COM3 is ttyS2.
    EXPECT_EQ(kn::SerialPortPath(3), "/dev/ttyS2");
    setenv("KINOVIA_COM3", "/tmp/x", 1);
    EXPECT_EQ(kn::SerialPortPath(3), "/tmp/x");
    unsetenv("KINOVIA_COM3");

    setenv("KINOVIA_COM9", "/nonexistent/tty", 1);
    // Cleared first, so the 2 (file not found) must come from this CreateFile.
    SetLastError(0);
    EXPECT_EQ(CreateFile("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 2u);
    unsetenv("KINOVIA_COM9");
}

TEST_F(SerialPortTest, LineSettingsReachTermios) {
    Pty pty;
    HANDLE h = OpenPort(pty.slave);
    // Line settings belong to the terminal and not to a descriptor, so a second open of the slave
    // shows what SetCommState did.
    int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Both bits clear mean no parity and one stop bit.
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // No line editing, echo or signal characters: bytes pass as they come, without waiting for a
    // newline.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    close(fd);
    DCB back{};
    ASSERT_TRUE(GetCommState(h, &back));
    EXPECT_EQ(back.EvtChar, 0x0D);
    EXPECT_EQ(back.BaudRate, 9600u);
    DCB bad = back;
    // Not a standard rate. It must be refused as an invalid parameter and not rounded to a near
    // one.
    bad.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(h, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(h);
}

TEST_F(SerialPortTest, ReadsEndAtCountIntervalOrTotal) {
    Pty pty;
    HANDLE h = OpenPort(pty.slave);
    char buffer[64] = {};
    DWORD got = 0;

    // The whole count.
    Overlapped a;
    // FALSE with ERROR_IO_PENDING is the normal start of an overlapped read, not a failure.
    EXPECT_FALSE(ReadFile(h, buffer, 3, nullptr, &a.ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(GetOverlappedResult(h, &a.ov, &got, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    pty.Send("abcdef");
    driver_.Advance(2);
    ASSERT_TRUE(a.Signalled());
    ASSERT_TRUE(GetOverlappedResult(h, &a.ov, &got, FALSE));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Six bytes were sent and three taken. The "def" left over would otherwise begin the next
    // read.
    PurgeComm(h, PURGE_RXCLEAR);

    // "01:0", then 80 ms of nothing: the 50 ms gap ends the read at 4 bytes.
    Overlapped b;
    ReadFile(h, buffer, 50, nullptr, &b.ov);
    pty.Send("01:0");
    // 40 ms of silence is below the 50 ms gap, so the read must still be waiting; the next 40 ms
    // take it past.
    driver_.Advance(40);
    EXPECT_FALSE(b.Signalled());
    driver_.Advance(40);
    ASSERT_TRUE(b.Signalled());
    ASSERT_TRUE(GetOverlappedResult(h, &b.ov, &got, TRUE));
    EXPECT_EQ(got, 4u);
    pty.Send("0:00");
    driver_.Advance(5);

    // Nothing at all: 50 bytes at 300 ms each, 15 s.
    PurgeComm(h, PURGE_RXCLEAR);
    Overlapped c;
    ReadFile(h, buffer, 50, nullptr, &c.ov);
    // The gap is not counted before a first byte has come, so the total time-out alone ends this
    // read: still open at 14990 ms, done by 15010 ms. It ends as a success with 0 bytes.
    driver_.Advance(14990);
    EXPECT_FALSE(c.Signalled());
    driver_.Advance(20);
    ASSERT_TRUE(c.Signalled());
    ASSERT_TRUE(GetOverlappedResult(h, &c.ov, &got, FALSE));
    EXPECT_EQ(got, 0u);
    CloseHandle(h);
}

TEST_F(SerialPortTest, ReadsNeverPassTheBuffer) {
    Pty pty;
    HANDLE h = OpenPort(pty.slave);
    char buffer[8];
    // The marks show how far the read wrote: 100 bytes arrive for a read of 4, and the last four
    // marks must survive.
    std::memset(buffer, '#', sizeof buffer);
    Overlapped o;
    ReadFile(h, buffer, 4, nullptr, &o.ov);
    pty.Send(std::string(100, 'z'));
    driver_.Advance(5);
    DWORD got = 0;
    ASSERT_TRUE(GetOverlappedResult(h, &o.ov, &got, TRUE));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 8), "zzzz####");
    CloseHandle(h);
}

TEST_F(SerialPortTest, ClosedMasterAndCloseDuringARead) {
    // Held by pointer so that the device can be taken away in the middle of the test.
    auto pty = std::make_unique<Pty>();
    HANDLE h = OpenPort(pty->slave);
    DWORD errors = 0;
    COMSTAT stat{};
    EXPECT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    pty->Send("xy");
    EXPECT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 2u);
    PurgeComm(h, PURGE_RXCLEAR);

    char buffer[16];
    Overlapped o;
    ReadFile(h, buffer, 16, nullptr, &o.ov);
    pty.reset(); // the device goes away
    driver_.Advance(5);
    ASSERT_TRUE(o.Signalled());
    DWORD got = 0;
    EXPECT_FALSE(GetOverlappedResult(h, &o.ov, &got, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, static_cast<DWORD>(CE_IOE));
    Overlapped later;
    // Once the device is lost, a new read fails at once with the same error and does not become
    // pending.
    EXPECT_FALSE(ReadFile(h, buffer, 16, nullptr, &later.ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);

    Pty second;
    HANDLE h2 = OpenPort(second.slave);
    Overlapped running;
    ReadFile(h2, buffer, 16, nullptr, &running.ov);
    driver_.Advance(5);
    // Closing the port must end the waiting read and signal its event. The result is asked for
    // after the close and must still tell of the abort.
    CloseHandle(h2);
    ASSERT_TRUE(running.Signalled());
    EXPECT_FALSE(GetOverlappedResult(h2, &running.ov, &got, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(SerialPortTest, TheDeckThroughAPort) {
    std::string error;
    auto deck = VlanDeck::Open({}, &error);
    ASSERT_TRUE(deck) << error;
    HANDLE h = OpenPort(deck->SlavePath());
    // As the plug-in sends: the command, then its carriage return alone,
    // with the read already waiting.
    Overlapped w, r;
    DWORD moved = 0;
    WriteFile(h, "SE0", 3, nullptr, &w.ov);
    driver_.Advance(1);
    ASSERT_TRUE(GetOverlappedResult(h, &w.ov, &moved, TRUE));
    EXPECT_EQ(moved, 3u);
    char buffer[50] = {};
    // Started before the carriage return goes out, since that is what makes the deck answer.
    ReadFile(h, buffer, 50, nullptr, &r.ov);
    Overlapped cr;
    WriteFile(h, "\r", 1, nullptr, &cr.ov);
    driver_.Advance(100);
    // The reply is 14 bytes of the 50 asked for, so the 50 ms gap ends the read, well within the
    // 100 ms advanced.
    ASSERT_TRUE(GetOverlappedResult(h, &r.ov, &moved, TRUE));
    EXPECT_EQ(std::string(buffer, moved), "00:00:00:00 \x82\r");
    // The two writes must reach the deck as one command.
    EXPECT_EQ(deck->Received(), "SE0\r");
    CloseHandle(h);
}

// On the real clock (no test driver) a waiting read takes bytes as they
// come: with a 15 s total time-out the reply ends by its 50 ms gap.
TEST(SerialPortRealClock, ReadTakesBytesAsTheyArrive) {
    Pty pty;
    HANDLE h = OpenPort(pty.slave);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Overlapped r;
    char buffer[50] = {};
    const ULONGLONG start = GetTickCount64();
    ReadFile(h, buffer, 50, nullptr, &r.ov);
    Sleep(200); // the read has found nothing yet
    pty.Send("AP\r");
    // With the gap working, the read ends about 250 ms after its start; with the total time-out
    // alone it would take 15 s. The limit of 5 s tells the two apart and leaves room for a slow
    // machine.
    ASSERT_EQ(WaitForSingleObject(r.ov.hEvent, 5000), WAIT_OBJECT_0) << "the read waited for its total time-out";
    DWORD moved = 0;
    ASSERT_TRUE(GetOverlappedResult(h, &r.ov, &moved, FALSE));
    EXPECT_EQ(std::string(buffer, moved), "AP\r");
    EXPECT_LT(GetTickCount64() - start, 5000u);
    CloseHandle(h);
    // This test has no fixture to remove the mapping for it.
    unsetenv("KINOVIA_COM7");
}
