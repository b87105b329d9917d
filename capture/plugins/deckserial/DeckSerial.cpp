// The V-LAN deck plug-in: short ASCII commands ended by a carriage return
// to a V-LAN controller on a serial port, replies ended by one. A status
// timer on the host's thread polls the deck once a second to report a move
// that came to rest and a medium that went or came back; a one-shot timer
// ends a play range.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/plugins/deckserial/DeckSerialIds.h"
#include "capture/plugins/deckserial/DeviceTable.h"
#include "capture/plugins/devif/DevIf.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DueSources.h"
#include "platform/user/User.h"
#include "platform/user/controls/UpDown.h"

namespace deckserial {

namespace {

constexpr const char* kIni = "DeckserialDev.ini";
constexpr const char* kSection = "MainSec";
// One read asks for at most this many bytes. The buffers hold one byte more, so even a full read
// stays ended by a NUL, and the count also sets the total read time-out chosen in OpenPort.
constexpr size_t kReplyMax = 50;

// Status bytes of the "SE0" reply.
constexpr uint8_t kStopped = 0x82;
constexpr uint8_t kPlaying = 0x86;
constexpr uint8_t kStill = 0x87;
constexpr uint8_t kRecording = 0x8C;
constexpr uint8_t kForward = 0x8D;
constexpr uint8_t kRewinding = 0x8E;
constexpr uint8_t kNoMedium = 0x92;

// The preroll is in milliseconds. The time format doubles as the index of its entry in the options
// dialog's list.
struct Settings {
    int port = 2;
    int reserved = 0;
    int timeFormat = DEVTF_NTSC_DF;
    int preroll = 1000;
    int frameRate = 30;
};

// A reply: the bytes before its carriage return, ended at the first NUL.
// Positions past its end read as absent.
struct Reply {
    char text[kReplyMax + 1] = {};
    size_t Length() const { return strnlen(text, kReplyMax); }
    // Gives -1 past the end, which no byte value can equal, so callers can index a short or empty
    // reply without checking its length first.
    int At(size_t i) const { return i < Length() ? static_cast<unsigned char>(text[i]) : -1; }
    void Cut(size_t n) {
        if (n < Length())
            text[n] = '\0';
    }
    void Clear() { text[0] = '\0'; }
    bool operator==(const Reply& o) const { return std::strcmp(text, o.text) == 0; }
};

struct State {
    // The options dialog changes only pending; the deck commands work from current. Apply, or Init
    // on a port change, copies pending over, so a choice made in the dialog has no effect on the
    // deck until then.
    Settings current, pending;
    HANDLE port = nullptr;
    HANDLE writeEvent = nullptr, readEvent = nullptr;
    // Overlapped records and the read buffer live as long as the module, so
    // that an operation cut off by a time-out never writes into a dead frame.
    OVERLAPPED writeOv{}, readOv{};
    char readBuffer[kReplyMax + 1] = {};
    // Shared by all commands: each Send that gets a full reply overwrites it. Copy out what is
    // needed before sending again or calling the host, which may send commands of its own.
    Reply reply;
    Reply previous; // the previous status reply, for motion detection
    char deviceName[128] = {};
    bool randomAccess = false;
    UINT_PTR timer = 0;
    UINT_PTR rangeTimer = 0;
    DEVCALLBACK callback = nullptr;
    bool gone = false, goneReported = false;
    bool motionWatch = false;
    // Only its being nonzero is tested, as the sign that a range is playing; the end itself comes
    // from rangeTimer.
    ULONGLONG rangeEnd = 0;
    int busy = 0; // DevProc calls in progress
};

State& S() {
    static State s;
    return s;
}

// Finds the module by an address inside it, so that strings and the dialog are loaded from the
// plug-in's resources and not from the host program's.
HINSTANCE Self() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&Self));
}

// Fills both copies alike, so that a first Init without a visit to the options dialog sees no port
// change and opens the port just once.
void ReadSettings() {
    Settings s;
    s.port = static_cast<int>(GetPrivateProfileInt(kSection, "Com", 2, kIni));
    s.timeFormat = static_cast<int>(GetPrivateProfileInt(kSection, "TimeFormat", 1, kIni));
    s.preroll = static_cast<int>(GetPrivateProfileInt(kSection, "Preroll", 1000, kIni));
    s.frameRate = static_cast<int>(GetPrivateProfileInt(kSection, "FrameRate", 30, kIni));
    S().current = s;
    S().pending = s;
}

// Saves pending, so options that were confirmed but not yet applied are kept as well. Sixteen
// bytes hold the longest 32-bit number, eleven characters with its sign, and the NUL.
void WriteSettings() {
    const Settings& s = S().pending;
    char v[16];
    std::snprintf(v, sizeof v, "%d", s.port);
    WritePrivateProfileString(kSection, "Com", v, kIni);
    std::snprintf(v, sizeof v, "%d", s.timeFormat);
    WritePrivateProfileString(kSection, "TimeFormat", v, kIni);
    std::snprintf(v, sizeof v, "%d", s.preroll);
    WritePrivateProfileString(kSection, "Preroll", v, kIni);
    std::snprintf(v, sizeof v, "%d", s.frameRate);
    WritePrivateProfileString(kSection, "FrameRate", v, kIni);
}

// Without a callback the answer is 0, which GotoWait takes as no request from the host.
int32_t Report(int32_t code) {
    return S().callback ? S().callback(code) : 0;
}

void ClosePort() {
    State& s = S();
    if (s.port)
        CloseHandle(s.port);
    if (s.writeEvent)
        CloseHandle(s.writeEvent);
    if (s.readEvent)
        CloseHandle(s.readEvent);
    s.port = s.writeEvent = s.readEvent = nullptr;
}

// Waits for an overlapped operation up to `ms`; one that is still running
// then is aborted, so that it ends before its record is used again.
DWORD Finish(OVERLAPPED* ov, HANDLE event, DWORD ms, DWORD abortFlag) {
    // The result has three forms: the bytes moved; 0 when the event was signalled but the
    // operation failed; and -1 as a DWORD when the time ran out. Bytes that arrived before an
    // abort are not counted.
    const DWORD w = kn::TickWait(event, ms);
    DWORD moved = 0;
    if (!GetOverlappedResult(S().port, ov, &moved, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) {
            PurgeComm(S().port, abortFlag);
            // The purge only asks for the abort. Waiting here until the operation has really ended
            // is what lets the caller reset the same OVERLAPPED and buffer for the next one.
            GetOverlappedResult(S().port, ov, &moved, TRUE);
        }
        return w == WAIT_OBJECT_0 ? 0 : static_cast<DWORD>(-1);
    }
    return moved;
}

bool Write(const char* bytes, DWORD size) {
    State& s = S();
    s.writeOv = OVERLAPPED{};
    s.writeOv.hEvent = s.writeEvent;
    DWORD written = 0;
    if (!WriteFile(s.port, bytes, size, &written, &s.writeOv) && GetLastError() != ERROR_IO_PENDING) {
        ResetEvent(s.writeEvent);
        return false;
    }
    const DWORD moved = Finish(&s.writeOv, s.writeEvent, 1000, PURGE_TXABORT);
    ResetEvent(s.writeEvent);
    // A partial write counts as failure, and so does a time-out, since -1 as a DWORD matches no
    // command's length.
    return moved == size;
}

bool StartRead() {
    State& s = S();
    s.readOv = OVERLAPPED{};
    s.readOv.hEvent = s.readEvent;
    // Clearing the buffer keeps bytes of an earlier, longer reply from being taken for part of
    // this one.
    std::memset(s.readBuffer, 0, sizeof s.readBuffer);
    DWORD got = 0;
    if (!ReadFile(s.port, s.readBuffer, kReplyMax, &got, &s.readOv) && GetLastError() != ERROR_IO_PENDING)
        return false;
    return true;
}

// Sends a command and takes its reply into the reply buffer; false when the
// port is closed, the line reports an error, the bytes do not go out or no
// reply ended by a carriage return comes within a second.
bool Send(const char* command) {
    State& s = S();
    if (!s.port)
        return false;
    DWORD errors = 0;
    if (!ClearCommError(s.port, &errors, nullptr) || errors)
        return false;
    if (!Write(command, static_cast<DWORD>(std::strlen(command))))
        return false;
    // The read is posted between the command's text and its carriage return. The deck acts on the
    // carriage return, so the read is already waiting when the first byte of the answer arrives.
    if (!StartRead())
        return false;
    if (!Write("\r", 1)) {
        // No answer will be used, but the read is still pending on the shared record. A wait of 0
        // ms aborts it at once, so the next Send can start its own.
        Finish(&s.readOv, s.readEvent, 0, PURGE_RXABORT);
        ResetEvent(s.readEvent);
        return false;
    }
    const DWORD got = Finish(&s.readOv, s.readEvent, 1000, PURGE_RXABORT);
    ResetEvent(s.readEvent);
    if (got == static_cast<DWORD>(-1))
        return false; // timed out: the reply buffer stays as it was
    const size_t n = got < kReplyMax ? got : kReplyMax;
    const void* cr = std::memchr(s.readBuffer, '\r', n);
    if (!cr) {
        // An answer without a carriage return is dropped whole and the old reply with it, so that
        // StatusByte then gives 0 instead of an outdated state.
        s.reply.Clear();
        return false;
    }
    // The carriage return lies within the first 50 bytes, so the length is at most 49 and the NUL
    // fits.
    const size_t length = static_cast<size_t>(static_cast<const char*>(cr) - s.readBuffer);
    std::memcpy(s.reply.text, s.readBuffer, length);
    s.reply.text[length] = '\0';
    return true;
}

// Opening the port: 9600 baud 8N1, the deck's time-outs, and a probe.
bool OpenPort(int port) {
    State& s = S();
    // The digit is the last character before the NUL, at sizeof name - 2. Port 3 gives \\.\COM3; a
    // number outside 2 to 4 leaves COM1 in place.
    char name[] = "\\\\.\\COM1";
    if (port >= 2 && port <= 4)
        name[sizeof name - 2] = static_cast<char>('0' + port);
    HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    if (h == INVALID_HANDLE_VALUE || !h)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Loading the present state first keeps the driver's values for the fields that are not set
    // below.
    GetCommState(h, &dcb);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.EvtChar = 0x0D;
    SetCommState(h, &dcb);
    // The fields are interval, read multiplier, read constant, write multiplier and write
    // constant. A read ends 50 ms after the last byte of a burst, or after 50 x 300 = 15,000 ms in
    // all, so a short reply completes without filling the buffer.
    COMMTIMEOUTS t{50, 300, 0, 500, 0};
    if (!SetCommTimeouts(h, &t)) {
        CloseHandle(h);
        return false;
    }
    s.port = h;
    // Both events are manual-reset, which is why each operation is followed by a ResetEvent; a
    // leftover signal would end the next wait at once.
    s.writeEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!s.writeEvent) {
        ClosePort();
        return false;
    }
    s.readEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!s.readEvent) {
        ClosePort();
        return false;
    }
    // A deck that does not answer leaves the port closed; opening still
    // counts as done.
    if (!Send("AP"))
        ClosePort();
    return true;
}

// The status byte of the reply buffer; 0 when the reply has none.
uint8_t StatusByte() {
    // An SE0 reply starts with the time code, its fields at 0, 3, 6 and 9, and carries the status
    // at position 12. It therefore needs at least 13 bytes.
    const int b = S().reply.At(12);
    return b < 0 ? 0 : static_cast<uint8_t>(b);
}

int QueryState(uint8_t b) {
    switch (b) {
    case kStopped:
        return DEVST_STOPPED;
    case kPlaying:
        return DEVST_PLAYING;
    case kStill:
        return DEVST_PAUSED;
    case kRecording:
        return DEVST_RECORDING;
    case kForward:
        return DEVST_FASTFORWARD;
    case kRewinding:
        return DEVST_REWINDING;
    case kNoMedium:
        return DEVST_NOMEDIUM;
    default:
        return DEVST_NONE;
    }
}

// Differs from QueryState only for a missing medium, which becomes 0, meaning not ready.
int ReadyState(uint8_t b) {
    const int q = QueryState(b);
    return q == DEVST_NOMEDIUM ? 0 : q;
}

// A field of up to two decimal digits at `pos`; absent or no digit gives 0.
int Field(const Reply& r, size_t pos) {
    int value = 0;
    for (size_t i = pos; i < pos + 2 && i < 15; ++i) {
        const int c = r.At(i);
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

DEVTIMECODE ParseTimeCode(const Reply& r) {
    return devif::MakeTimeCode(Field(r, 0), Field(r, 3), Field(r, 6), Field(r, 9));
}

DEVTIMECODE ReadTimeCode() {
    Send("SE0");
    return ParseTimeCode(S().reply);
}

std::string Text(DEVTIMECODE tc) {
    char t[12];
    devif::TimeCodeText(tc, t);
    return t;
}

void SendWithTimeCode(const char* command, DEVTIMECODE tc) {
    Send((command + Text(tc)).c_str());
}

// Carries by hand through minutes and hours and keeps the frames: 00:59:45:10 becomes 75 seconds,
// then 01:00:15:10. The hours are not wrapped at 24.
DEVTIMECODE PlusThirty(DEVTIMECODE tc) {
    devif::TimeCodeParts p = devif::SplitTimeCode(tc);
    p.seconds += 30;
    if (p.seconds >= 60) {
        p.seconds -= 60;
        if (++p.minutes >= 60) {
            p.minutes -= 60;
            ++p.hours;
        }
    }
    return devif::MakeTimeCode(p.hours, p.minutes, p.seconds, p.frames);
}

// Stops at zero for positions under 30 seconds. Otherwise it borrows: 01:00:10:05 gives -20
// seconds, which becomes 40 with minute 59 of the hour before, so 00:59:40:05.
DEVTIMECODE MinusThirty(DEVTIMECODE tc) {
    devif::TimeCodeParts p = devif::SplitTimeCode(tc);
    if (p.hours == 0 && p.minutes == 0 && p.seconds < 30)
        return 0;
    p.seconds -= 30;
    if (p.seconds < 0) {
        p.seconds += 60;
        if (--p.minutes < 0) {
            p.minutes += 60;
            --p.hours;
        }
    }
    return devif::MakeTimeCode(p.hours, p.minutes, p.seconds, p.frames);
}

// Goes to a time code and waits until the transport rests there.
void GotoWait(DEVTIMECODE tc) {
    State& s = S();
    SendWithTimeCode("GT", tc);
    uint8_t b = 0;
    for (;;) {
        // The pause comes before the first poll so that the deck has time to start moving; a
        // status read at once could still show the old rest and pass for arrival.
        kn::TickSleep(1000);
        Send("SE0");
        b = StatusByte();
        Reply cut = s.reply;
        // Only the time code part is compared, without the status byte. Two equal polls count as
        // rest, which also ends the loop when the port is closed: the reply then no longer changes
        // and the second pass matches the first.
        cut.Cut(12);
        if (b == kStopped || b == kStill || cut == s.previous)
            break;
        s.previous = cut;
        if (Report(DEVCB_POLL)) {
            Send("SE0");
            s.motionWatch = false;
        }
    }
    // A deck that stopped, or whose position merely stood still, is put into pause, so callers
    // find it waiting on the picture.
    if (b != kStill)
        Send("PS");
}

// Reads the time code until it passes t0 in the step's direction, for at
// most four seconds.
void Step(const char* command, bool forward) {
    const DEVTIMECODE t0 = ReadTimeCode();
    Send(command);
    const DWORD start = GetTickCount();
    for (;;) {
        const DEVTIMECODE t = ReadTimeCode();
        if (forward ? t > t0 : t < t0)
            break;
        // The unsigned difference stays right when the tick count wraps round to zero. The test
        // follows a read, so the position is checked at least once.
        if (GetTickCount() - start >= 4000)
            break;
        kn::TickSleep(20);
    }
}

// The end of a play range: the deck pauses and the host hears of it. It
// waits while a DevProc call runs (the host pumping inside a callback).
void CALLBACK RangeEnd(HWND, UINT, UINT_PTR id, DWORD) {
    State& s = S();
    if (s.busy) {
        // A timer without a window gets a new id from each SetTimer, so the old one is killed and
        // the new id stored, where StopRange can find it. The retry comes 10 ms later.
        KillTimer(nullptr, id);
        s.rangeTimer = SetTimer(nullptr, 0, 10, RangeEnd);
        return;
    }
    KillTimer(nullptr, id);
    // The range is cleared before the host is told, so that a new range started from inside the
    // callback is not wiped out afterwards.
    s.rangeTimer = 0;
    s.rangeEnd = 0;
    Send("PS");
    Report(DEVCB_DONE);
}

void StopRange() {
    State& s = S();
    if (s.rangeTimer)
        KillTimer(nullptr, s.rangeTimer);
    s.rangeTimer = 0;
    s.rangeEnd = 0;
}

void PlayRange(DEVTIMECODE in, DEVTIMECODE out) {
    State& s = S();
    const int rate = s.current.frameRate > 0 ? s.current.frameRate : 30;
    const int64_t frames = devif::TimeCodeToFrames(out, rate, s.current.timeFormat) -
                           devif::TimeCodeToFrames(in, rate, s.current.timeFormat) + 2;
    // Frames to milliseconds, rounded to nearest. At 30 frames a second, a distance of 300 frames
    // plus the 2 added gives (302,000 + 15) / 30 = 10,067 ms. An out point well before the in
    // point would be negative and is taken as 0.
    int64_t d = (1000 * frames + rate / 2) / rate;
    if (d < 0)
        d = 0;
    // The clock starts only after the deck rests at the in point and play is sent, so the time of
    // the search does not shorten the range.
    GotoWait(in);
    Send("PY");
    // An earlier range may still have its timer running. While DevProc is busy RangeEnd only
    // re-arms itself, so the timer to kill is the one stored now.
    StopRange();
    s.rangeEnd = GetTickCount64() + static_cast<ULONGLONG>(d);
    s.rangeTimer = SetTimer(nullptr, 0, static_cast<UINT>(d > 0 ? d : 1), RangeEnd);
}

// Waits for the cue roll's completion mark '$', bounded by the port's
// read time-outs.
bool WaitCompletion() {
    State& s = S();
    if (!s.port || !StartRead())
        return false;
    s.readOv.hEvent = s.readEvent;
    // INFINITE is bounded by the 15-second total read time-out set in OpenPort. A read that times
    // out in the driver completes with no '$' and gives false.
    const DWORD got = Finish(&s.readOv, s.readEvent, INFINITE, PURGE_RXABORT);
    ResetEvent(s.readEvent);
    if (got == static_cast<DWORD>(-1))
        return false;
    const size_t n = got < kReplyMax ? got : kReplyMax;
    return std::memchr(s.readBuffer, '$', n) != nullptr;
}

void CueRoll(DEVTIMECODE t) {
    State& s = S();
    const int rate = s.current.frameRate;
    int64_t ms = devif::TimeCodeToMs(t, rate);
    // The preroll is cut to the distance from zero: a cue at 3,000 ms with a preroll of 5,000 ms
    // uses 3,000, so the roll never starts before time code 0.
    const int64_t p = ms < s.current.preroll ? ms : s.current.preroll;
    const DEVTIMECODE pre = devif::MsToTimeCode(p, rate, s.current.timeFormat);
    SendWithTimeCode("SI", t);
    Send("SD10:00:00:00");
    Send("CO");
    SendWithTimeCode("PR", pre);
    SendWithTimeCode("SC", pre);
    Send("RV");
    // Other bytes may come before the mark, so up to six reads are tried, at most about 90 seconds
    // in all. With the port closed each try returns at once.
    for (int i = 0; i < 6; ++i)
        if (WaitCompletion())
            break;
}

void Execute(DEVEXECREC* e) {
    State& s = S();
    // Commands that set motionWatch leave it to StatusTimer to report DEVCB_DONE when the deck
    // rests. A play range does not set it, because RangeEnd reports its end.
    switch (e->command) {
    case DEVCMD_STOP:
    case DEVCMD_RECORDPAUSE:
        Send("ST");
        s.motionWatch = false;
        break;
    case DEVCMD_PLAY:
        Send("PY");
        s.motionWatch = true;
        break;
    case DEVCMD_PLAYRANGE:
        PlayRange(e->arg1, e->arg2);
        break;
    case DEVCMD_PAUSE:
        Send("SE0");
        // The deck is asked first, and PS is left out when it already shows a still picture.
        if (StatusByte() != kStill)
            Send("PS");
        s.motionWatch = false;
        break;
    case DEVCMD_FASTFORWARD:
        s.motionWatch = true;
        // A random-access device jumps 30 seconds from its present position instead of winding.
        // The position is read before GT goes out.
        if (s.randomAccess)
            SendWithTimeCode("GT", PlusThirty(ReadTimeCode()));
        else
            Send("FF");
        break;
    case DEVCMD_REWIND:
        s.motionWatch = true;
        if (s.randomAccess)
            SendWithTimeCode("GT", MinusThirty(ReadTimeCode()));
        else
            Send("RW");
        break;
    case DEVCMD_GOTO:
        SendWithTimeCode("GT", e->arg1);
        s.motionWatch = true;
        break;
    case DEVCMD_GOTOWAIT:
        GotoWait(e->arg1);
        break;
    case DEVCMD_STEPFORWARD:
        Step("JF", true);
        break;
    case DEVCMD_STEPBACK:
        Step("JR", false);
        break;
    case DEVCMD_EJECT:
        Send("EJ");
        break;
    case DEVCMD_SHUTTLE: {
        // Sixty-four bits keep the negation and the product from overflowing for any 32-bit
        // argument.
        const int64_t v = static_cast<int32_t>(e->arg1);
        // Scales by 31/20 and truncates: 20 gives HS+31, and -10 gives 310 / 20 = 15, so HS-15.
        const int64_t speed = (v < 0 ? -v : v) * 31 / 20;
        char command[32];
        std::snprintf(command, sizeof command, "HS%c%lld", v < 0 ? '-' : '+', static_cast<long long>(speed));
        Send(command);
        break;
    }
    case DEVCMD_RECORD:
        Send("RC");
        s.motionWatch = true;
        break;
    case DEVCMD_CUEROLL:
        CueRoll(e->arg1);
        break;
    default:
        break; // 11, DEVCMD_LOAD and unknown commands do nothing
    }
}

void Status(DEVSTATUSREC* r) {
    State& s = S();
    Send("SE0");
    // With fewer than 13 bytes in the reply there is no status byte, and the answer stays 0 for
    // each query, including those answered from the settings.
    r->answer = 0;
    if (s.reply.Length() < 13)
        return;
    switch (r->query) {
    case DEVQ_TRANSPORT:
        r->answer = QueryState(StatusByte());
        break;
    case DEVQ_READY:
        r->answer = ReadyState(StatusByte());
        break;
    case DEVQ_ENDPOSITION:
        r->answer = -1;
        break;
    case DEVQ_TIMECODE:
        r->answer = static_cast<int32_t>(ReadTimeCode());
        break;
    case DEVQ_FRAMERATE:
        r->answer = s.current.frameRate;
        break;
    case DEVQ_TIMEFORMAT:
        r->answer = s.current.timeFormat;
        break;
    case DEVQ_PREROLL:
        r->answer = s.current.preroll;
        break;
    default:
        break;
    }
}

void QueryDeviceType() {
    State& s = S();
    Send("DT");
    Reply code = s.reply;
    code.Cut(3);
    // Cleared first, so a type that is not in the table counts as not random access. The first
    // three characters of the reply are the key.
    s.randomAccess = false;
    if (const DeviceType* t = FindDeviceType(code.text)) {
        std::snprintf(s.deviceName, sizeof s.deviceName, "%s", t->name);
        s.randomAccess = t->randomAccess;
    }
}

// The status timer: medium gone and back, and the end of a move.
void CALLBACK StatusTimer(HWND, UINT, UINT_PTR, DWORD) {
    State& s = S();
    if (s.busy)
        return; // a DevProc call runs: its host pumps inside a callback
    // Raised while the callbacks below run, so that a timer firing from the host's message loop
    // finds the plug-in busy: this one returns and RangeEnd postpones itself.
    ++s.busy;
    Send("SE0");
    const uint8_t b = StatusByte();
    // Each loss is reported once, however many polls see it, and a return only after a loss. A
    // poll without a status byte gives 0, which is neither.
    if (b == kNoMedium) {
        s.gone = true;
        if (!s.goneReported) {
            s.goneReported = true;
            Report(DEVCB_GONE);
        }
    } else if (s.gone && b >= 0x50 && b != 0x80 && b != 0x81 && b != 0xFF) {
        s.gone = false;
        s.goneReported = false;
        Report(DEVCB_BACK);
    }
    if (s.rangeEnd) {
        s.reply.Cut(14);
        if (s.reply.Length() > 8)
            s.reply.text[8] = ':';
    }
    if (s.motionWatch) {
        s.reply.Cut(14);
        // The first 14 bytes hold both time code and status, so two equal polls, a second apart,
        // mean that the deck no longer moves.
        if (b == kStopped || b == kStill || s.reply == s.previous) {
            s.previous.Clear();
            // Cleared before the report, so that a command the host sends from the callback can
            // start a new watch and keep it.
            s.motionWatch = false;
            Report(DEVCB_DONE);
        } else {
            s.previous = s.reply;
        }
    }
    --s.busy;
}

int Apply() {
    State& s = S();
    // On failure current keeps the old port number, so the next Apply sees the difference again
    // and retries. A deck that merely stays silent is no failure, as OpenPort still returns true.
    if (s.pending.port != s.current.port) {
        ClosePort();
        if (!OpenPort(s.pending.port))
            return 0;
        s.current = s.pending;
    }
    // CD1 selects drop-frame and CD0 non-drop counting. PAL has no such choice and sends nothing.
    if (s.pending.timeFormat != DEVTF_PAL && s.pending.timeFormat != s.current.timeFormat)
        Send(s.pending.timeFormat == DEVTF_NTSC_DF ? "CD1" : "CD0");
    const DEVTIMECODE pre = devif::MsToTimeCode(s.pending.preroll, s.pending.frameRate, s.pending.timeFormat);
    SendWithTimeCode("PR ", pre);
    s.current = s.pending;
    s.gone = false;
    s.motionWatch = false;
    StopRange();
    return 1;
}

int Init(DEVINITREC* rec) {
    State& s = S();
    // Taking over the pending port here keeps the Apply at the end from closing and reopening the
    // port that is opened next.
    if (s.pending.port != s.current.port)
        s.current = s.pending;
    if (!OpenPort(s.pending.port))
        return 0;
    // A repeated Init keeps the running timer, so that the deck is not polled by two.
    if (!s.timer)
        s.timer = SetTimer(nullptr, 0, 1000, StatusTimer);
    QueryDeviceType();
    s.callback = rec ? rec->callback : nullptr;
    return Apply();
}

void Uninit() {
    State& s = S();
    // The timers go before the port, so that no poll is left to run afterwards. The settings are
    // written here and not when the module is unloaded.
    if (s.timer)
        KillTimer(nullptr, s.timer);
    s.timer = 0;
    StopRange();
    ClosePort();
    WriteSettings();
}

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    State& s = S();
    switch (message) {
    case WM_INITDIALOG: {
        char text[64];
        // The order of the strings matters: list index 0 stands for port 1, so the index is the
        // port number less one.
        for (int id : {IDS_DS_COM1, IDS_DS_COM2}) {
            LoadString(Self(), static_cast<UINT>(id), text, sizeof text);
            SendDlgItemMessage(dialog, IDC_DS_PORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        // These must stay in the order of the DEVTF_ values, because the selected index is stored
        // as the time format without translation.
        for (int id : {IDS_DS_NTSC_NDF, IDS_DS_NTSC_DF, IDS_DS_PAL}) {
            LoadString(Self(), static_cast<UINT>(id), text, sizeof text);
            SendDlgItemMessage(dialog, IDC_DS_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendDlgItemMessage(dialog, IDC_DS_PORT, CB_SETCURSEL, static_cast<WPARAM>(s.pending.port - 1), 0);
        SendDlgItemMessage(dialog, IDC_DS_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(s.pending.timeFormat), 0);
        HWND spin = GetDlgItem(dialog, IDC_DS_PREROLL_SPIN);
        SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_DS_PREROLL)), 0);
        SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(9999, 0));
        SetDlgItemInt(dialog, IDC_DS_PREROLL, static_cast<UINT>(s.pending.preroll), TRUE);
        SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<short>(s.pending.preroll), 0));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Only pending changes here; the host has to send DEVMSG_APPLY for the deck to follow.
            // Cancel leaves it untouched.
            s.pending.timeFormat = static_cast<int>(SendDlgItemMessage(dialog, IDC_DS_FORMAT, CB_GETCURSEL, 0, 0));
            const int port = static_cast<int>(SendDlgItemMessage(dialog, IDC_DS_PORT, CB_GETCURSEL, 0, 0));
            s.pending.port = port + 1; // no selection stores 0, which opens COM1
            s.pending.preroll = static_cast<int>(GetDlgItemInt(dialog, IDC_DS_PREROLL, nullptr, TRUE));
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void Info(DEVINFOREC* info) {
    State& s = S();
    std::memset(info, 0, DEVINFOREC_WRITTEN);
    // Copies at most one byte less than the field holds, so the zero set by the memset above still
    // ends a long name.
    std::memcpy(info->name, s.deviceName, strnlen(s.deviceName, sizeof info->name - 1));
    LoadString(Self(), IDS_DS_DESCRIPTION, info->description, sizeof info->description);
    info->timeFormat = s.current.timeFormat;
    info->frameRate = s.current.frameRate;
}

} // namespace

} // namespace deckserial

using namespace deckserial;

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        State& s = S();
        // Starts from a fresh state and only reads the settings; the port stays closed until
        // DEVMSG_INIT.
        s = State{};
        ReadSettings();
    } else if (reason == DLL_PROCESS_DETACH) {
        State& s = S();
        if (s.timer)
            KillTimer(nullptr, s.timer);
        StopRange();
        s.timer = 0;
        ClosePort();
    }
    return TRUE;
}

extern "C" KN_EXPORT int32_t DevProc(uint32_t message, void* record) {
    State& s = S();
    // A count and not a flag, because the host may call DevProc again from inside a callback; the
    // timers must stay held back until the outermost call returns.
    ++s.busy;
    // Only Init and Apply can turn this into 0. Other messages answer 1 even when the deck did not
    // reply or the record is null.
    int32_t result = 1;
    switch (message) {
    case DEVMSG_INIT:
        result = Init(static_cast<DEVINITREC*>(record));
        break;
    case DEVMSG_APPLY:
        result = Apply();
        break;
    case DEVMSG_GETINFO:
        if (record)
            Info(static_cast<DEVINFOREC*>(record));
        break;
    case DEVMSG_GETSTATUS:
        if (record)
            Status(static_cast<DEVSTATUSREC*>(record));
        break;
    // The two values differ in the one bit 0x00080000, set for random-access devices. The device
    // type is known only after Init, so before that the bit is clear.
    case DEVMSG_GETCAPS:
        if (record)
            static_cast<DEVSTATUSREC*>(record)->answer =
                static_cast<int32_t>(s.randomAccess ? 0xDEEF8000u : 0xDEE78000u);
        break;
    case DEVMSG_OPTIONS: {
        HWND parent = record ? static_cast<DEVOPTIONSREC*>(record)->parent : nullptr;
        // The dialog is modal and runs its own message loop, so timers fire while it is open. The
        // raised busy count makes status polls skip and puts off the end of a play range until it
        // closes.
        DialogBoxParam(Self(), "DECKSERIAL_DEVICE_OPTION", parent, OptionsProc, 0);
        break;
    }
    case DEVMSG_UNINIT:
        Uninit();
        break;
    case DEVMSG_EXECUTE:
        if (record)
            Execute(static_cast<DEVEXECREC*>(record));
        break;
    default:
        break; // 8, 9 and unknown messages: nothing to do
    }
    --s.busy;
    return result;
}
