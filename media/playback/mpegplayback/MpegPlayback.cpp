// The MPEG playback module: MPEG-1 elementary streams played through the
// MPEG source filter's cut lists in filter graphs of its own.
//
// The module has one player at a time, in module-wide state; a second open
// releases the first player before it makes the new one. With a start frame
// above 0 and the repeat flag the player has two graphs: the first plays
// from the start frame's GOP to the end, the second the whole programme,
// again and again.

#include "media/playback/mpegplayback/MpegPlayback.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "dshow/clipsource/ClipSource.h"
#include "platform/com/ClassRegistry.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/sepa/Sepa.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"

// After the platform headers: these define LOCK_WRITE and its kin as macros.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kn::dshow::ComPtr;

// AddPiece checks this per graph and per kind, so a graph takes up to 1000 video and 1000 audio
// pieces and refuses the next one.
constexpr int kMaxPieces = 1000;
// Reference time counts in units of 100 nanoseconds, so this many make one second.
constexpr REFERENCE_TIME kUnits = 10000000;
// Entry 0 is the system's temporary folder; entries 1 to 3 come from the ini file.
constexpr int kFolders = 4;

// String table ids.
enum {
    IDS_SECTION = 100,
    // ReadFolders reaches the ids by adding an index: 101 to 103 for folders 1 to 3 here, 104 to
    // 107 for the four check marks below. Each run must stay unbroken in the string table.
    IDS_PATH2 = 101,
    IDS_CHECK1 = 104,
    IDS_INI = 110,
    IDS_PREFIX = 111,
};

// Looks the module up by the address of this very function, so that strings and the window class
// are tied to the module holding this code and not to the host program.
HINSTANCE Self() {
    return reinterpret_cast<HINSTANCE>(kn::ModuleFromAddress(reinterpret_cast<const void*>(&Self)));
}

// LoadString returns 0 for a missing string as for an empty one, so both give the fallback. A
// string longer than 259 characters is cut by the buffer.
std::string Text(UINT id, const char* fallback) {
    char buffer[260] = {};
    if (LoadString(Self(), id, buffer, sizeof buffer) > 0)
        return buffer;
    return fallback;
}

// Converts UTF-8 to UTF-16 by hand. The lead byte tells how many bytes follow: C3 A9 has one, the
// lead gives C3 & 1F = 3, and (3 << 6) | 29 makes E9. A sequence cut off by the end of the text is
// built from the bytes that are there.
std::u16string Wide(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) {
            cp = c & (0x3F >> extra);
            for (int k = 1; k <= extra && i + k < text.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        // Code points past 16 bits become a surrogate pair: 1F600 less 10000 is F600, whose upper
        // bits give D83D and whose lower ten bits give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// One graph: its source filter, cut lists, and the graph's interfaces.
struct Graph {
    ComPtr<IMpegSourceFilter> source;
    ComPtr<IMpegCutList> videoList, audioList;
    // True while the source filter holds the list, so that DetachLists takes back just what
    // zpbPrepare handed over.
    bool videoSet = false, audioSet = false;
    // One clip for each piece of either kind, in the order added. zpbAddFile relies on that order
    // when it trims a failed addition off the end.
    std::vector<ComPtr<IMFileClip>> clips;
    std::vector<ComPtr<IClipsourceElement>> videoPieces, audioPieces;
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaControl> control;
    ComPtr<IVideoWindow> window;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaPosition> position;
    ComPtr<IMediaEventSink> sink;
    // Programme bookkeeping: the graph's frames, and where its playback starts.
    int videoFrames = 0;
    int audioFrames = 0;
    // Frames between the graph's first frame, a GOP start, and the first frame to show. With a
    // start frame of 100 in a GOP that begins at 90 this is 10.
    int startOffset = 0;
    // Set by StopThread on the caller's thread and polled by RunOnce on the play thread, hence
    // atomic.
    std::atomic<bool> stopRequest{false};

    // Video sets the length when there is any; the audio count serves for programmes of sound
    // alone.
    int Frames() const { return videoFrames > 0 ? videoFrames : audioFrames; }

    // The video window is hidden and parted from its owner before it is released, as DirectShow
    // asks; otherwise the host's window could go on getting messages meant for it. The builder
    // goes last, after the interfaces that were queried from it.
    void ReleaseGraph() {
        if (control)
            control->Stop();
        if (window) {
            window->put_Visible(OAFALSE);
            window->put_Owner(0);
        }
        events.Reset();
        control.Reset();
        window.Reset();
        seeking.Reset();
        position.Reset();
        sink.Reset();
        builder.Reset();
    }
    void ReleasePieces() {
        videoPieces.clear();
        audioPieces.clear();
        clips.clear();
        videoFrames = audioFrames = 0;
        startOffset = 0;
    }
    // Clearing the flags makes a second call do nothing, which matters because ReleaseGraphs runs
    // from zpbPrepare, zpbUnprepare and TearDown alike.
    void DetachLists() {
        if (source && videoSet && videoList)
            source->RemoveVideoCutList(videoList.Get());
        if (source && audioSet && audioList)
            source->RemoveAudioCutList(audioList.Get());
        videoSet = audioSet = false;
    }
};

// The state of the one player. The opening entries fill in the formats and the start, zpbAddFile
// the programme, zpbPrepare the graphs, and zpbPlay starts the thread. TearDown undoes all of it
// but leaves startFrame and twoGraphs as they are.
struct Player {
    bool open = false;
    HWND window = nullptr;
    HWND notify = nullptr;
    BITMAPINFOHEADER video{};
    bool hasVideo = false;
    WAVEFORMATEX audio{};
    bool hasAudio = false;
    DWORD rate = 0;
    int startFrame = 0;
    // Set when repeat is asked with a start frame above 0; only then are the objects of graphs[1]
    // made.
    bool twoGraphs = false;
    ZPBPROGRESSPROC progress = nullptr;
    // Owned by the player and deleted in TearDown. It stays null for a player made by zpbOpen,
    // which ValidHandle uses to tell the two sorts apart.
    ZPBMPEGHANDLE* handle = nullptr;
    Graph graphs[2];
    // The programme so far, and the frame at which the first graph's
    // programme begins (the start frame's GOP).
    int videoTotal = 0;
    int audioTotal = 0;
    // Stays -1 until a piece reaches the start frame. Later pieces, sound above all, are cut to
    // begin at this same frame.
    int firstBegin = -1;
    std::thread thread;
    // Whoever turns this from true to false settles the ending: the play thread then reports it,
    // StopThread keeps it silent.
    std::atomic<bool> playing{false};
    std::atomic<bool> secondActive{false};
    std::atomic<bool> atEnd{false};
    // A plain bool is enough: zpbPlay writes it after the old thread is joined and before the new
    // one starts.
    bool repeat = false;

    const WAVEFORMATEX* Audio() const { return &audio; }
};

// The module-wide state. The lock serialises the entries that open, change or play the player; the
// play thread runs without taking it, so what both sides touch during playback goes through
// atomics or the graph interfaces.
struct Module {
    std::mutex lock;
    // Written by Fail alone. A later success does not clear it, so it has meaning just after an
    // entry has returned 0.
    int lastError = 0;
    // The host's procedures. They are null until zpbSetMiscData is called, and Host and
    // RenderPiece then act as if the host had refused.
    ZPBMISCDATA misc{};
    bool miscSet = false;
    std::string folders[kFolders];
    int chosen = 0;
    std::vector<int> locks; // descriptors of the "~mzpb.lck" files held
    int counter = 0;
    bool comStarted = false;
    Player player;
};

// Made on first use and not destroyed at process exit. A destructor run at that point would end
// the process abnormally if the play thread were still joinable.
Module& M() {
    static Module* module = new Module;
    return *module;
}

// Returns 0, the entries' failure value, so that callers can record the code and leave in one
// statement.
int Fail(int code) {
    M().lastError = code;
    return 0;
}

// An empty path stays empty instead of becoming "/", because ReadFolders takes an empty entry for
// a folder that is not set.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

std::string RootTemp() {
    return WithSlash(kn::TempFolder());
}

// GetTempPath gives 0 on failure and the needed size when the buffer is too small. Both count as
// no answer here, as does a path that is not a folder, and RootTemp steps in.
std::string TempFolder() {
    char buffer[MAX_PATH] = {};
    DWORD n = GetTempPath(sizeof buffer, buffer);
    std::string path = n > 0 && n < sizeof buffer ? std::string(buffer) : std::string();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return RootTemp();
    return WithSlash(path);
}

// The error_code form is used so that an unreachable path gives false instead of an exception.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// A left-over segment file: the prefix, four hexadecimal digits and ".mpg".
bool IsSegmentName(const std::string& name, const std::string& prefix) {
    // Four digits and ".mpg" make the 8: with the prefix "~mzpb" a name such as "~mzpb00AF.mpg"
    // has 13 characters. The strict test matters because ClaimFolders deletes what matches.
    if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return name.compare(prefix.size() + 4, 4, ".mpg") == 0;
}

// Fills the four folders and then picks the one for new segment files: the first whose check mark
// is set and whose path is not empty, or folder 0 when there is none.
void ReadFolders(Module& m) {
    const std::string ini = Text(IDS_INI, "quarro32.ini");
    const std::string section = Text(IDS_SECTION, "PFM");
    m.folders[0] = TempFolder();
    for (int i = 1; i < kFolders; ++i) {
        char value[MAX_PATH] = {};
        // Folder 1 is the second preference path: i = 1 uses string 101 and the fallback key
        // "PreviewPrefPath2".
        std::string key = Text(IDS_PATH2 + i - 1, ("PreviewPrefPath" + std::to_string(i + 1)).c_str());
        GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, ini.c_str());
        m.folders[i] = WithSlash(value);
    }
    m.chosen = 0;
    for (int i = 0; i < kFolders; ++i) {
        // The check marks include folder 0, so here i = 0 uses string 104 and the fallback
        // "PreviewPrefPath1Check".
        std::string key = Text(IDS_CHECK1 + i, ("PreviewPrefPath" + std::to_string(i + 1) + "Check").c_str());
        if (GetPrivateProfileInt(section.c_str(), key.c_str(), 0, ini.c_str()) != 0 && !m.folders[i].empty()) {
            m.chosen = i;
            break;
        }
    }
}

// The folder new segment files go to.
std::string SegmentFolder(const Module& m) {
    // The folder is tested at each use, since it may have gone after the ini file was read, as
    // with a drive taken out.
    const std::string& f = m.folders[m.chosen];
    return IsFolder(f) ? f : m.folders[0];
}

// Closing a descriptor gives up its flock. The lock file itself stays in the folder and is opened
// again next time.
void ReleaseLocks(Module& m) {
    for (int fd : m.locks)
        close(fd);
    m.locks.clear();
}

// Locks each folder and clears the segment files left in the ones locked.
void ClaimFolders(Module& m) {
    // Own locks go first. A flock belongs to the open file, so on a second zpbInitialize the
    // module would otherwise be shut out by its own earlier descriptor.
    ReleaseLocks(m);
    const std::string prefix = Text(IDS_PREFIX, "~mzpb");
    std::vector<std::string> done;
    for (const std::string& folder : m.folders) {
        // Two preferences may name the same folder. Without the check the second round would find
        // the lock taken by the first.
        if (!IsFolder(folder) || std::find(done.begin(), done.end(), folder) != done.end())
            continue;
        done.push_back(folder);
        // O_NOFOLLOW refuses a symbolic link in place of the lock file, and O_CLOEXEC keeps the
        // descriptor, and the lock with it, out of programs the host starts.
        int fd = open((folder + prefix + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        // Does not wait for the lock. A folder held elsewhere is passed over with its files
        // untouched, because the other instance may be playing them.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd); // another instance uses this folder
            continue;
        }
        m.locks.push_back(fd);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code ec2;
            // Links are tested first, because is_regular_file follows them and would accept a link
            // to a file.
            if (entry.is_symlink(ec2) || !entry.is_regular_file(ec2))
                continue;
            if (IsSegmentName(entry.path().filename().string(), prefix))
                std::filesystem::remove(entry.path(), ec2);
        }
    }
}

// Tries up to 65536 numbers from the counter on and returns the first name not in the folder, or
// an empty string when all are taken. The file is not created here. Counter 1A gives
// "~mzpb001A.mpg"; after FFFF it goes back to 0000.
std::string NewSegmentName(Module& m) {
    const std::string folder = SegmentFolder(m);
    const std::string prefix = Text(IDS_PREFIX, "~mzpb");
    for (int tries = 0; tries < 0x10000; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04X.mpg", prefix.c_str(), m.counter & 0xFFFF);
        m.counter = (m.counter + 1) & 0xFFFF;
        std::string path = folder + name;
        struct stat st {};
        // lstat looks at the entry itself, so that a link pointing nowhere still counts as a name
        // in use.
        if (lstat(path.c_str(), &st) != 0)
            return path;
    }
    return {};
}

// ---- host queries -------------------------------------------------------------

int Host(int operation, void* record, void* answer) {
    // Without a host procedure the answer is 0, which the callers read as a refused query.
    ZPBHOSTPROC proc = M().misc.pfnHost;
    return proc ? proc(operation, record, answer, 0) : 0;
}

// Asks the host for one number about an item. The value is set to 0 before the call, so it is
// defined even when the host refuses.
bool Property(int property, int item, int argument, int* value, int end = 0, int kind = 0) {
    ZPHOSTPROPERTY r{};
    r.nSize = sizeof r;
    r.nProperty = property;
    r.nItem = item;
    r.nArgument = argument;
    r.nEnd = end;
    r.nKind = kind;
    *value = 0;
    // The host gets the address of a pointer to the value, not of the value itself. PropertyRecord
    // and TimeOp pass their answers the same way.
    int* cell = value;
    return Host(2, &r, &cell) != 0;
}

// As Property, but the answer is a whole record or string. The host gets no buffer size, so the
// caller's buffer must be large enough for the property asked.
bool PropertyRecord(int property, int item, void* buffer) {
    ZPHOSTPROPERTY r{};
    r.nSize = sizeof r;
    r.nProperty = property;
    r.nItem = item;
    void* cell = buffer;
    return Host(2, &r, &cell) != 0;
}

// Leaves time arithmetic to the host, whose time unit this module does not assume. MakeHeadAndTail
// takes lengths and limits from sub-operations 5, 2 and 3, CheckSegment a sample number from 8;
// arguments an operation does not need are passed as 0.
bool TimeOp(int sub, int first, int second, int sample, int rate, int sampleRate, int* answer) {
    ZPHOSTTIME t{};
    t.nSize = sizeof t;
    t.nSubOperation = sub;
    t.nFirst = first;
    t.nSecond = second;
    t.nSample = sample;
    t.nRate = rate;
    t.nSampleRate = sampleRate;
    *answer = 0;
    int* cell = answer;
    return Host(7, &t, &cell) != 0;
}

// ---- the message window -----------------------------------------------------------

IVideoWindow* ActiveWindow() {
    Player& p = M().player;
    Graph& g = p.graphs[p.secondActive ? 1 : 0];
    // Null before zpbPrepare and for a programme without video; NotifyProc then goes straight to
    // the default handling.
    return g.window.Get();
}

// zpbPrepare makes this window the message drain of the video windows, so keys and clicks on the
// picture arrive here. They act on the graph that is playing at the moment.
LRESULT CALLBACK NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IVideoWindow* w = ActiveWindow()) {
        if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN) {
            w->put_FullScreenMode(OAFALSE);
        } else if (message == WM_LBUTTONDBLCLK) {
            LONG full = OAFALSE;
            w->get_FullScreenMode(&full);
            w->put_FullScreenMode(full ? OAFALSE : OATRUE);
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool MakeNotifyWindow(Player& p) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and the switch to full
        // screen would not work.
        wc.style = CS_OWNDC | CS_DBLCLKS;
        wc.lpfnWndProc = &NotifyProc;
        wc.hInstance = Self();
        wc.lpszClassName = "NOTIFYWND";
        // A class that is already there is as good as a new one. After a real failure the flag
        // stays false and the next call tries again.
        registered = RegisterClass(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    if (p.notify)
        DestroyWindow(p.notify);
    p.notify = CreateWindow("NOTIFYWND", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, p.window, nullptr, Self(), nullptr);
    if (!p.notify)
        return false;
    ShowWindow(p.notify, SW_HIDE);
    return true;
}

// ---- the player's objects -----------------------------------------------------------

template <class T> bool Create(REFCLSID clsid, REFIID iid, ComPtr<T>& out) {
    // An object already made is kept, so the same helper serves both a first creation and a
    // repeated one.
    if (out)
        return true;
    return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out.PutVoid())) && out;
}

bool MakeObjects(Player& p) {
    // The second graph's objects are made just when two graphs are wanted. After a failure those
    // already made stay in place for OpenPlayer's TearDown.
    for (int i = 0; i < (p.twoGraphs ? 2 : 1); ++i) {
        Graph& g = p.graphs[i];
        if (!Create(CLSID_MpegSourceFilter, IID_IMpegSourceFilter, g.source) ||
            !Create(CLSID_MpegCutList, IID_IMpegCutList, g.videoList) ||
            !Create(CLSID_MpegCutList, IID_IMpegCutList, g.audioList))
            return false;
    }
    return true;
}

// Ends playback and returns once the play thread has finished. The flag comes first: the thread's
// exchange then finds false and makes no report to the host.
void StopThread(Player& p) {
    // A stopped playback reports no end.
    p.playing = false;
    for (Graph& g : p.graphs) {
        // Set before Stop, so that RunOnce sees the request whatever the stopped graph answers to
        // its wait.
        g.stopRequest = true;
        if (g.control)
            g.control->Stop();
        // Wakes a thread that sits in WaitForCompletion, instead of leaving it to run out its 50
        // milliseconds.
        if (g.sink)
            g.sink->Notify(EC_USERABORT, 0, 0);
    }
    // A thread that ended by itself is joinable too and must be joined, since assigning a new
    // std::thread over a joinable one terminates the process.
    if (p.thread.joinable())
        p.thread.join();
    // Cleared only after the join; earlier, the thread could miss the request and play on.
    for (Graph& g : p.graphs)
        g.stopRequest = false;
}

// Takes the graphs down but keeps pieces and cut lists, from which zpbPrepare can build again. The
// thread must be gone first, because it uses the interfaces released here.
void ReleaseGraphs(Player& p) {
    StopThread(p);
    for (Graph& g : p.graphs) {
        g.ReleaseGraph();
        g.DetachLists();
    }
}

// Everything of the player: graphs, pieces, lists, filters, the window.
void TearDown(Player& p) {
    ReleaseGraphs(p);
    for (Graph& g : p.graphs) {
        g.ReleasePieces();
        g.videoList.Reset();
        g.audioList.Reset();
        g.source.Reset();
    }
    // Comes after the graphs, whose video windows send their messages to this window.
    if (p.notify)
        DestroyWindow(p.notify);
    p.notify = nullptr;
    // From here on the host's handle is stale. ValidHandle compares it by value and does not read
    // through it.
    delete p.handle;
    p.handle = nullptr;
    p.videoTotal = p.audioTotal = 0;
    p.firstBegin = -1;
    p.secondActive = false;
    p.atEnd = false;
    p.open = false;
}

// The callers set startFrame and twoGraphs beforehand, since MakeObjects needs to know how many
// graphs there will be. A null format means the programme has no such kind, and CheckSegment then
// turns items of that kind down.
int OpenPlayer(HWND window, const BITMAPINFOHEADER* video, const WAVEFORMATEX* audio, DWORD rate) {
    Module& m = M();
    Player& p = m.player;
    const int startFrame = p.startFrame;
    const bool twoGraphs = p.twoGraphs;
    if (p.open)
        TearDown(p);
    p.startFrame = startFrame;
    p.twoGraphs = twoGraphs;
    p.window = window;
    p.rate = rate;
    if (!MakeNotifyWindow(p))
        return Fail(ZPB_ERR_MEMORY);
    p.hasVideo = video != nullptr;
    if (video)
        p.video = *video;
    p.hasAudio = audio != nullptr;
    p.audio = audio ? *audio : WAVEFORMATEX{};
    if (!MakeObjects(p)) {
        TearDown(p);
        return Fail(ZPB_ERR_GRAPH);
    }
    p.videoTotal = p.audioTotal = 0;
    p.firstBegin = -1;
    // Set last: ValidHandle refuses the player until everything has been made.
    p.open = true;
    return 1;
}

// ---- pieces -------------------------------------------------------------------------

struct Piece {
    std::string path;
    int first = 0; // in the file
    int end = 0;   // exclusive
};

bool FileInfo(const std::string& path, MPEGFILEINFO* info) {
    // Cleared so that no field holds a stray value if the file cannot be read.
    std::memset(info, 0, sizeof *info);
    return fnFetchMPEGInfo(path.c_str(), info) != 0;
}

// Adds the file frames first .. end - 1 (as whole GOPs of video) to a graph.
bool AddPiece(Player& p, Graph& g, const std::string& path, bool video, int first, int end) {
    // An empty range is a success that adds nothing. AddToProgramme relies on it when a cut leaves
    // nothing of a piece.
    if (end <= first)
        return true;
    auto& pieces = video ? g.videoPieces : g.audioPieces;
    if (static_cast<int>(pieces.size()) >= kMaxPieces)
        return false;
    MPEGFILEINFO info{};
    if (!FileInfo(path, &info))
        return false;
    MPEGSEEKPOS pos{};
    if (video) {
        // A range outside the file's frames would leave the programme
        // shorter than its pieces say, and everything after it out of step.
        if (first < 0 || end > info.lFrames)
            return false;
        // The ranges here exclude their end, while the seek call takes the last frame itself,
        // hence end - 1.
        if (!fnSeekGOPOut(path.c_str(), &info, first, end - 1, &pos))
            return false;
        pos.lFrameLimit = info.lFrames;
    } else {
        MPEGFILEINFO audioInfo = info;
        // Sound has no video frames of its own. The player's rate is put into a copy of the file's
        // record so that first and end count in the programme's frames.
        audioInfo.dwRate = p.rate;
        if (!fnSeekAudio(path.c_str(), &audioInfo, first, end - 1, &pos))
            return false;
    }
    ComPtr<IMFileClip> clip;
    if (!Create(CLSID_MFileClip, IID_IMFileClip, clip))
        return false;
    std::u16string wide = Wide(path);
    if (FAILED(clip->SetFile(reinterpret_cast<LPCWSTR>(wide.c_str()), video ? TRUE : FALSE, p.rate)))
        return false;
    ComPtr<IClipsourceElement> element;
    if (FAILED(clip->CreateElementEx(element.Put(), static_cast<float>(first), static_cast<float>(end), &pos)) ||
        !element)
        return false;
    IMpegCutList* list = video ? g.videoList.Get() : g.audioList.Get();
    // Appending is the last step that can fail. The vectors and the frame count change only after
    // it, so they do not list a piece the cut list refused.
    if (!list || FAILED(list->Append(element.Get())))
        return false;
    g.clips.push_back(clip);
    pieces.push_back(element);
    (video ? g.videoFrames : g.audioFrames) += end - first;
    return true;
}

// The GOP start at or before a frame of a video file.
int GopStartOf(const std::string& path, int frame, int last) {
    MPEGFILEINFO info{};
    MPEGSEEKPOS pos{};
    if (!FileInfo(path, &info) || !fnSeekGOPOut(path.c_str(), &info, frame, std::max(frame, last), &pos))
        return -1;
    // The seek position's first frame is a frame number in the file; the caller takes off the
    // piece's own start. -1 above stands for a file that could not be read or searched.
    return pos.lFirstFrame;
}

// One piece of the programme at programme frame `at`, to both graphs as
// the start frame asks.
bool AddToProgramme(Player& p, const Piece& piece, bool video, int at) {
    const int length = piece.end - piece.first;
    if (length <= 0)
        return true;
    // The second graph plays the whole programme, so it gets each piece uncut, whatever the start
    // frame.
    if (p.twoGraphs && !AddPiece(p, p.graphs[1], piece.path, video, piece.first, piece.end))
        return false;
    Graph& g = p.graphs[0];
    const int start = p.startFrame;
    if (start <= 0) {
        if (p.firstBegin < 0)
            p.firstBegin = 0;
        return AddPiece(p, g, piece.path, video, piece.first, piece.end);
    }
    // With start frame 100, a piece covering 0 to 59 is left out. Once the first graph is known to
    // begin at 90, sound ending at 95 is kept although it ends before 100, because it belongs
    // under the frames from 90 on.
    if (at + length <= start && (p.firstBegin < 0 || at + length <= p.firstBegin))
        return true; // before the start: not in the first graph
    if (p.firstBegin < 0) {
        // The piece holding the start frame: from the start frame's GOP.
        int into = start - at;
        // Sound can begin at the start frame itself; video has to go back to a frame where
        // decoding can begin. With a piece at programme frame 60 and start 100, into is 40; if the
        // GOP starts 30 frames into the piece, begin is 30, firstBegin 90 and startOffset 10.
        int begin = into;
        if (video) {
            int gop = GopStartOf(piece.path, piece.first + into, piece.end - 1);
            if (gop < 0)
                return false;
            // A GOP may start before the piece's own first frame. Frames outside the piece do not
            // belong to the programme, so begin goes no lower than 0.
            begin = std::max(0, gop - piece.first);
        }
        p.firstBegin = at + begin;
        g.startOffset = start - p.firstBegin;
        return AddPiece(p, g, piece.path, video, piece.first + begin, piece.end);
    }
    // Audio of a programme with video: from the frame where the video begins.
    int skip = std::max(0, p.firstBegin - at);
    return AddPiece(p, g, piece.path, video, piece.first + std::min(skip, length), piece.end);
}

// ---- the play thread ----------------------------------------------------------------

void SetRange(Graph& g, int from, int to, DWORD rate) {
    // Rates are in frames per 1000 seconds, and 0 would divide by zero below.
    if (!g.seeking || rate == 0)
        return;
    g.seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    // Frame 50 at rate 25000 is 50 * 1000 * 10000000 / 25000 = 20000000, or two seconds.
    LONGLONG current = static_cast<LONGLONG>(from) * 1000 * kUnits / rate;
    LONGLONG stop = static_cast<LONGLONG>(to) * 1000 * kUnits / rate;
    // The stop position makes the graph complete after the last frame of the range, which is the
    // event RunOnce waits for.
    g.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

// Runs a graph to its end: 1 completed, 2 aborted, 3 failed.
int RunOnce(Graph& g) {
    // Catches a stop that arrived between two runs, before the graph is started again.
    if (g.stopRequest)
        return 2;
    if (!g.control || FAILED(g.control->Run()))
        return 3;
    for (;;) {
        LONG code = 0;
        // Waits in slices of 50 milliseconds, so that a stop request is noticed even if no event
        // comes.
        HRESULT hr = g.events ? g.events->WaitForCompletion(50, &code) : E_FAIL;
        if (g.stopRequest || (hr == S_OK && code == EC_USERABORT))
            return 2;
        // A completion with another code, such as an error that ended the playback, counts as
        // failed.
        if (hr == S_OK)
            return code == EC_COMPLETE ? 1 : 3;
        // E_ABORT means that the slice ran out and VFW_E_WRONG_STATE that the graph is not
        // running. Neither is an end, so the loop asks again; after StopThread the next round sees
        // stopRequest.
        if (hr != E_ABORT && hr != VFW_E_WRONG_STATE)
            return 3;
    }
}

// Plays the first graph, over and over with repeat, and with two graphs goes on to the second
// until stopped. It then reports result 1, 2 or 3, as RunOnce gives it, unless StopThread has
// already claimed the ending.
void PlayThread(Player* player) {
    Player& p = *player;
    // COM is set up per thread, so the host's own initialisation does not cover this one.
    CoInitialize(nullptr);
    p.secondActive = false;
    Graph& first = p.graphs[0];
    OAEVENT event = 0;
    int result = 3;
    if (first.events && SUCCEEDED(first.events->GetEventHandle(&event))) {
        do {
            p.atEnd = false;
            result = RunOnce(first);
            if (result != 1)
                break;
            // A completed graph is stopped and set back to its range at once, so that the next
            // run, in this loop or after another zpbPlay, begins at its first frame to show.
            first.control->Stop();
            SetRange(first, first.startOffset, first.startOffset + first.Frames(), p.rate);
            p.atEnd = true;
        } while (p.repeat);
        if (result == 1 && p.twoGraphs && p.graphs[1].control) {
            Graph& second = p.graphs[1];
            p.secondActive = true;
            if (second.window) {
                // The viewer may have switched the first window to full screen; the second one
                // takes that over so the change of graphs does not drop out of it.
                LONG full = OAFALSE;
                if (first.window)
                    first.window->get_FullScreenMode(&full);
                second.window->put_AutoShow(OATRUE);
                second.window->put_Visible(OATRUE);
                if (full)
                    second.window->put_FullScreenMode(OATRUE);
            }
            // Left through the break, when RunOnce reports a stop or a failure. The second graph's
            // startOffset is not moved by AddToProgramme, so each round shows the programme from
            // frame 0.
            while (p.twoGraphs) {
                p.atEnd = false;
                result = RunOnce(second);
                if (result != 1)
                    break;
                second.control->Stop();
                SetRange(second, second.startOffset, second.startOffset + second.Frames(), p.rate);
                p.atEnd = true;
            }
        }
    }
    // The exchange lets just one side win: true here means that nobody asked for a stop. The
    // host's procedure runs on this thread, not on the one that called zpbPlay.
    if (p.playing.exchange(false) && p.progress)
        p.progress(reinterpret_cast<void*>(1), 1, result);
    CoUninitialize();
}

// zpbOpen's players are module-wide: their value is 1, not a handle.
void* const kPlainPlayer = reinterpret_cast<void*>(1);

// A player from zpbOpenEx accepts only its own pointer, one from zpbOpen only the value 1. Nothing
// is valid once the player is closed.
bool ValidHandle(void* handle) {
    Player& p = M().player;
    return handle && p.open && (handle == p.handle || (!p.handle && handle == kPlainPlayer));
}

// ---- the segment check ---------------------------------------------------------------

bool RenderPiece(Module& m, VIOSAVEINFO* save, int saveValue, int context, int from, int to, int frames,
                 std::string* name, DWORD* size) {
    *name = NewSegmentName(m);
    if (name->empty() || !m.misc.pfnRender)
        return false;
    // The host's renderer learns the file to write and its length from its own save record, so
    // both are put there before the request.
    std::snprintf(save->szFileName, sizeof save->szFileName, "%s", name->c_str());
    save->dwFrames = static_cast<DWORD>(frames);
    ZPBRENDERREQUEST request{};
    request.dwSize = sizeof request;
    request.nContext = context;
    request.nFirst = from;
    request.nEnd = to;
    request.pSave = save;
    request.nValue = saveValue;
    // A render that failed may have left part of a file; it is removed and the name cleared so the
    // segment does not take it up.
    if (!m.misc.pfnRender(&request)) {
        std::error_code ec;
        std::filesystem::remove(*name, ec);
        name->clear();
        return false;
    }
    // The renderer's success is checked against the disk: a regular file must be there under the
    // name it was given.
    struct stat st {};
    if (stat(name->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
    return true;
}

// An empty name means that there is no such file, so a segment without head or tail can be passed
// as it is. Errors are ignored.
void RemoveFile(const char* path) {
    if (path && path[0]) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// The head and tail files of a video item, through the host's rendering.
// 1 done (segment updated), 0 failed.
int MakeHeadAndTail(Module& m, ZPBMPEGSEGMENT& s, int context, int start, int end) {
    Player& p = m.player;
    MPEGFILEINFO info{};
    MPEGSEEKPOS pos{};
    if (!FileInfo(s.szSource, &info) ||
        !fnSeekGOPIn(s.szSource, &info, s.nFirst, s.nEnd - 1, &pos) || pos.lFirstFrame > pos.lLastFrame)
        return -1; // no whole GOP inside: the item is rendered
    // Only whole GOPs can be taken from the source as they are; the frames around them are
    // rendered. For frames 10 to 99 with whole GOPs from 15 to 89, the head has 15 - 10 = 5 frames
    // and the tail 100 - 89 - 1 = 10.
    const int headFrames = pos.lFirstFrame - s.nFirst;
    const int tailFrames = s.nEnd - pos.lLastFrame - 1;
    // Both cuts fall on GOP limits: the source alone will do and the host is not asked to render.
    if (headFrames <= 0 && tailFrames <= 0)
        return 1;
    // The length of one frame in microseconds: 40000 at rate 25000, and 33367, rounded, at 29970.
    const int duration = MulDiv(1000, 1000000, static_cast<int>(p.rate));
    int headLength = 0, tailLength = 0;
    if (headFrames > 0 && !TimeOp(5, 0, 0, headFrames, duration, 0, &headLength))
        return Fail(ZPB_ERR_HOSTQUERY);
    if (tailFrames > 0 && !TimeOp(5, 0, 0, tailFrames, duration, 0, &tailLength))
        return Fail(ZPB_ERR_HOSTQUERY);
    ZPHOSTSAVE q{};
    q.nSize = sizeof q;
    q.nSubOperation = 1;
    VIOSAVEINFO* save = nullptr;
    VIOSAVEINFO** saveCell = &save;
    if (!Host(12, &q, &saveCell) || !save)
        return Fail(ZPB_ERR_HOSTQUERY);
    // The save record belongs to the host. The fields changed for the pieces are noted here and
    // put back below, after failures too.
    const WORD keptAudio = save->wHasAudio;
    const DWORD keptStreams = save->dwStreams;
    char keptName[sizeof save->szFileName];
    std::memcpy(keptName, save->szFileName, sizeof keptName);
    const DWORD keptFrames = save->dwFrames;
    // The pieces hold video alone, since sound reaches the player as segments of its own.
    save->wHasAudio = 0;
    save->dwStreams = 1;
    int result = 1;
    int value = 0;
    q.nSubOperation = 2;
    int* valueCell = &value;
    if (!Host(12, &q, &valueCell))
        result = Fail(ZPB_ERR_HOSTQUERY);
    if (result && headFrames > 0) {
        int to = 0;
        std::string name;
        DWORD size = 0;
        // The head is rendered from the item's start for as long as its frames last; the tail
        // below is counted back from the item's end.
        if (!TimeOp(2, start, headLength, 0, 0, 0, &to)) {
            result = Fail(ZPB_ERR_HOSTQUERY);
        } else if (!RenderPiece(m, save, value, context, start, to, headFrames, &name, &size)) {
            result = Fail(ZPB_ERR_HOSTQUERY);
        } else {
            std::snprintf(s.szHead, sizeof s.szHead, "%s", name.c_str());
            s.dwHeadSize = size;
            s.nHeadFrames = headFrames;
            // The source now begins where the head stops. In the example the head's 5 frames stand
            // for 10 to 14 and the source goes on at 15.
            s.nFirst = pos.lFirstFrame;
        }
    }
    if (result && tailFrames > 0) {
        int from = 0;
        std::string name;
        DWORD size = 0;
        if (!TimeOp(3, end, tailLength, 0, 0, 0, &from)) {
            result = Fail(ZPB_ERR_HOSTQUERY);
        } else if (!RenderPiece(m, save, value, context, from, end, tailFrames, &name, &size)) {
            result = Fail(ZPB_ERR_HOSTQUERY);
        } else {
            std::snprintf(s.szTail, sizeof s.szTail, "%s", name.c_str());
            s.dwTailSize = size;
            s.nTailFrames = tailFrames;
            // nEnd is exclusive, so it lies one past the last frame of the last whole GOP, 90 in
            // the example.
            s.nEnd = pos.lLastFrame + 1;
        }
    }
    save->wHasAudio = keptAudio;
    save->dwStreams = keptStreams;
    std::memcpy(save->szFileName, keptName, sizeof keptName);
    save->dwFrames = keptFrames;
    // A head may already have been made when the tail fails. Both go, and the empty names keep a
    // later cleanup from looking for them.
    if (!result) {
        RemoveFile(s.szHead);
        RemoveFile(s.szTail);
        s.szHead[0] = s.szTail[0] = '\0';
    }
    return result;
}

// Decides whether the item at a time can be played from its own file. Returning 1 with playable
// still 0 means that it cannot, which is no error; 0 means that a query or an allocation failed,
// with the code in lastError. The tests come before the segment is made, so a refusal has nothing
// to free.
int CheckSegment(Module& m, int context, int start, int end, DWORD option, int kind, int* playable,
                 void** segment, int* type) {
    Player& p = m.player;
    ZPHOSTITEM query{};
    query.nSize = sizeof query;
    query.nKind = kind == 1 ? 2 : 4;
    query.nContext = context;
    query.nTime = start;
    int item = 0;
    int* cell = &item;
    if (!Host(1, &query, &cell))
        return Fail(ZPB_ERR_HOSTQUERY);
    if (!item)
        return 1;
    int value = 0;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX sound{};
    int format = 0;
    const bool formatKnown = Property(50, item, 0, &format);
    if (kind == 1) {
        if (!p.hasVideo)
            return 1;
        if (!PropertyRecord(41, item, &video))
            return Fail(ZPB_ERR_HOSTQUERY);
        if (video.biWidth != p.video.biWidth || video.biHeight != p.video.biHeight)
            return 1;
        // Rates may differ by up to 5 thousandths of a frame per second: 29970 and 29975 match,
        // 29970 and 30000 do not.
        if (!Property(43, item, 0, &value) || std::abs(value - static_cast<int>(p.rate)) > 5)
            return 1;
        if (!formatKnown || static_cast<DWORD>(format) != kMpegFormatNumber)
            return 1;
        if (!Property(90, item, 0, &value) || value == 0)
            return 1;
        if (!PropertyRecord(47, item, &sound))
            return Fail(ZPB_ERR_SOUNDFORMAT);
        if (sound.wBitsPerSample != 0)
            return 1; // the file has sound too
        if (!Property(9, item, start, &value, end, 0) || value != 0)
            return 1;
        // The option words must agree, but 0 on either side goes with anything.
        if (!Property(38, item, 0, &value) ||
            (static_cast<DWORD>(value) != option && value != 0 && option != 0))
            return 1;
    } else {
        if (!p.hasAudio)
            return 1;
        if (!formatKnown ||
            (static_cast<DWORD>(format) != kMpegFormatNumber && static_cast<DWORD>(format) != kMpegAudioFormatNumber))
            return 1;
        if (!PropertyRecord(41, item, &video))
            return Fail(ZPB_ERR_HOSTQUERY);
        // An item taken as sound must have no picture; a width and a height that are both set mean
        // that it has one.
        if (video.biWidth != 0 && video.biHeight != 0)
            return 1;
        if (!PropertyRecord(47, item, &sound))
            return Fail(ZPB_ERR_SOUNDFORMAT);
        const WAVEFORMATEX* mine = p.Audio();
        // The compressed sound is played straight from the file, so channels, sample rate and
        // sample size have to be those the player was opened with.
        if (sound.wFormatTag == WAVE_FORMAT_PCM || sound.wFormatTag == 3 || sound.nChannels != mine->nChannels ||
            sound.nSamplesPerSec != mine->nSamplesPerSec || sound.wBitsPerSample != mine->wBitsPerSample)
            return 1;
        if (!Property(9, item, start, &value, end, 1) || value != 0)
            return 1;
    }
    // Owned here until the work is done: each failure below deletes it. On success it passes to
    // the caller, who gives it back through zpbFreeFile.
    auto* s = new (std::nothrow) ZPBMPEGSEGMENT{};
    if (!s)
        return Fail(ZPB_ERR_MEMORY);
    if (!PropertyRecord(44, item, s->szSource)) {
        delete s;
        return Fail(ZPB_ERR_HOSTQUERY);
    }
    // The host filled the buffer, so its end is set here whatever was written.
    s->szSource[sizeof s->szSource - 1] = '\0';
    int frames[2] = {0, 0};
    const int times[2] = {start, end};
    for (int i = 0; i < 2; ++i) {
        int clipTime = 0;
        // Programme time is first turned into the item's own time, and that into a frame of the
        // source file.
        bool ok = Property(34, item, times[i], &clipTime);
        if (kind == 1) {
            ok = ok && Property(22, item, clipTime, &frames[i]);
        } else {
            int sample = 0;
            const int sampleRate = static_cast<int>(p.Audio()->nSamplesPerSec);
            ok = ok && TimeOp(8, clipTime, 0, 0, 0, sampleRate, &sample);
            // Sample 88200 at 44100 per second and rate 25000 is frame 50. The product on the way,
            // 2205000000, is too large for an int, hence the 64 bits.
            if (ok && sampleRate > 0)
                frames[i] = static_cast<int>(static_cast<int64_t>(sample) * p.rate / sampleRate / 1000);
        }
        if (!ok) {
            delete s;
            return Fail(ZPB_ERR_HOSTQUERY);
        }
    }
    s->nFirst = frames[0];
    s->nEnd = frames[1];
    // Keeps the frame first asked for, as MakeHeadAndTail may move nFirst on to a GOP start.
    s->nAsked = frames[0];
    if (kind == 1) {
        int made = MakeHeadAndTail(m, *s, context, start, end);
        if (made <= 0) {
            delete s;
            // -1 means that the item holds no whole GOP, an ordinary "not playable". For 0 the
            // error code has already been recorded.
            return made < 0 ? 1 : 0;
        }
    }
    *segment = s;
    *type = kind == 1 ? ZPB_SEGMENT_VIDEO : ZPB_SEGMENT_AUDIO;
    *playable = 1;
    return 1;
}

// Opens the file instead of asking for its permissions, which also shows that it is still there.
bool Readable(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

// ---- the entries -------------------------------------------------------------------------

KN_EXTERN_C int WINAPI zpbInitialize() {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    // Remembered so that CoUninitialize is called once for one successful start, however often the
    // host initialises. Both count per thread, so zpbUninitialize belongs on the thread that made
    // this call.
    if (!m.comStarted)
        m.comStarted = SUCCEEDED(CoInitialize(nullptr));
    // The folders must be known before they can be locked and cleared of segment files from
    // earlier runs.
    ReadFolders(m);
    ClaimFolders(m);
    return 1;
}

KN_EXTERN_C int WINAPI zpbUninitialize() {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    // The player's COM objects have to be released before COM is shut down below.
    if (m.player.open)
        TearDown(m.player);
    // After this another instance may lock the folders and delete the segment files in them.
    ReleaseLocks(m);
    if (m.comStarted)
        CoUninitialize();
    m.comStarted = false;
    return 1;
}

// Gives fixed answers and touches no module state, so it needs neither the lock nor an open
// player.
KN_EXTERN_C int WINAPI zpbGetCapability(LPZPBCAPABILITY capability) {
    if (!capability)
        return 0;
    capability->dwCompression = 0;
    capability->dwFormat = kMpegFormatNumber;
    capability->dwReserved = 0;
    capability->dwFullScreen = 0;
    capability->dwExtended = 1;
    capability->pszName = nullptr;
    return 1;
}

KN_EXTERN_C int WINAPI zpbSetMiscData(int id, void* data) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (id == 1 && data) {
        // Copies the whole record, so the caller's data must be at least this long and need not
        // outlive the call. Other ids are ignored and still return 1.
        std::memcpy(&m.misc, data, sizeof m.misc);
        m.miscSet = true;
    }
    return 1;
}

// Opens the plain player: one graph, from frame 0. No handle is returned; the host passes the
// value 1 to the other entries.
KN_EXTERN_C int WINAPI zpbOpen(HWND window, BITMAPINFOHEADER* video, WAVEFORMATEX* audio, DWORD rate) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    m.player.startFrame = 0;
    m.player.twoGraphs = false;
    return OpenPlayer(window, video, audio, rate) ? 1 : 0;
}

KN_EXTERN_C int WINAPI zpbOpenEx(void** handle, LPZPBOPEN open) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (handle)
        *handle = nullptr;
    if (!handle || !open)
        return Fail(ZPB_ERR_MEMORY);
    Player& p = m.player;
    // The old player goes before its start values are overwritten, because its play thread reads
    // twoGraphs while it runs.
    if (p.open)
        TearDown(p);
    p.startFrame = std::max(0, open->nStartFrame);
    // Repeating from frame 0 needs no second graph, as zpbPlay then lets the first one loop.
    p.twoGraphs = open->nRepeat != 0 && p.startFrame > 0;
    if (!OpenPlayer(open->hWnd, open->pVideo, open->pAudio, open->dwRate))
        return 0;
    auto* h = new (std::nothrow) ZPBMPEGHANDLE{};
    if (!h) {
        TearDown(p);
        return Fail(ZPB_ERR_MEMORY);
    }
    h->nHasAudio = open->pAudio != nullptr;
    h->nHasVideo = open->pVideo != nullptr;
    h->dwOption = open->dwOption;
    h->dwOpenTick = GetTickCount();
    p.handle = h;
    *handle = h;
    return 1;
}

KN_EXTERN_C int WINAPI zpbCheckSegment(void* handle, int context, int start, int end, DWORD option, int kind,
                                       int* playable, void** segment, int* type) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    // The results are cleared before any check, so that a host reading them after a failure finds
    // "not playable" and no segment.
    if (playable)
        *playable = 0;
    if (segment)
        *segment = nullptr;
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    if (!playable || !segment || !type)
        return Fail(ZPB_ERR_MEMORY);
    // The option word kept with the player; a plain player has none.
    const DWORD mine = m.player.handle ? m.player.handle->dwOption : 0;
    (void)option;
    return CheckSegment(m, context, start, end, mine, kind, playable, segment, type);
}

// Tells whether a stored segment can still be used: the source must open, and so must the head and
// the tail where they are named.
KN_EXTERN_C int WINAPI zpbCheckZpbData(void*, int, int, int, DWORD, void* segment, int* valid) {
    if (!segment || !valid)
        return 0;
    const auto* s = static_cast<const ZPBMPEGSEGMENT*>(segment);
    *valid = s->szSource[0] != '\0' && Readable(s->szSource) && (!s->szHead[0] || Readable(s->szHead)) &&
             (!s->szTail[0] || Readable(s->szTail));
    return 1;
}

KN_EXTERN_C int WINAPI zpbFreeFile(int type, void* segment) {
    if (!segment)
        return 1;
    // Only the low 16 bits hold the segment type. Any other type is left alone and still answered
    // with 1.
    const int kind = type & 0xFFFF;
    if (kind == ZPB_SEGMENT_VIDEO || kind == ZPB_SEGMENT_AUDIO) {
        auto* s = static_cast<ZPBMPEGSEGMENT*>(segment);
        RemoveFile(s->szHead);
        // Head and tail were rendered for this segment and go with it; the source is the user's
        // own file and stays.
        RemoveFile(s->szTail);
        delete s;
    }
    return 1;
}

// Appends one file range or one segment to the programme, to all of it or none. The position comes
// from the running total of its kind, so sound and video are each counted from frame 0 and lie
// side by side.
KN_EXTERN_C int WINAPI zpbAddFile(void* handle, int type, const void* path, int in, int out) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    if (!path)
        return Fail(ZPB_ERR_MEMORY);
    Player& p = m.player;
    const bool video = type == ZPB_FILE_VIDEO || type == ZPB_SEGMENT_VIDEO;
    if (!video && type != ZPB_FILE_AUDIO && type != ZPB_SEGMENT_AUDIO)
        return Fail(ZPB_ERR_MEMORY);
    std::vector<Piece> pieces;
    if (type == ZPB_SEGMENT_VIDEO || type == ZPB_SEGMENT_AUDIO) {
        const auto* s = static_cast<const ZPBMPEGSEGMENT*>(path);
        // Head, source and tail follow each other and fill the item's full length: 5 + 75 + 10
        // frames in the example at MakeHeadAndTail.
        if (s->szHead[0])
            pieces.push_back({s->szHead, 0, s->nHeadFrames});
        pieces.push_back({s->szSource, s->nFirst, s->nEnd});
        if (s->szTail[0])
            pieces.push_back({s->szTail, 0, s->nTailFrames});
    } else {
        pieces.push_back({static_cast<const char*>(path), in, out});
    }
    // What this call adds goes again when a piece fails.
    Graph* graphs[2] = {&p.graphs[0], p.twoGraphs ? &p.graphs[1] : nullptr};
    // Sizes and counts before the call. Additions go on at the end, so cutting back to these sizes
    // removes just what this call added.
    size_t kept[2][3] = {};
    int keptFrames[2][3] = {};
    for (int i = 0; i < 2; ++i)
        if (graphs[i]) {
            kept[i][0] = graphs[i]->clips.size();
            kept[i][1] = (video ? graphs[i]->videoPieces : graphs[i]->audioPieces).size();
            keptFrames[i][0] = video ? graphs[i]->videoFrames : graphs[i]->audioFrames;
            keptFrames[i][1] = graphs[i]->startOffset;
        }
    const int keptBegin = p.firstBegin;
    int& total = video ? p.videoTotal : p.audioTotal;
    int at = total;
    bool ok = true;
    for (const Piece& piece : pieces) {
        if (!AddToProgramme(p, piece, video, at)) {
            ok = false;
            break;
        }
        at += piece.end - piece.first;
    }
    if (!ok) {
        // The cut lists cannot give pieces back: the graphs' lists are made
        // again from what stayed.
        for (int i = 0; i < 2; ++i) {
            if (!graphs[i])
                continue;
            Graph& g = *graphs[i];
            g.clips.resize(kept[i][0]);
            (video ? g.videoPieces : g.audioPieces).resize(kept[i][1]);
            (video ? g.videoFrames : g.audioFrames) = keptFrames[i][0];
            g.startOffset = keptFrames[i][1];
            ComPtr<IMpegCutList> fresh;
            if (Create(CLSID_MpegCutList, IID_IMpegCutList, fresh)) {
                for (auto& e : video ? g.videoPieces : g.audioPieces)
                    fresh->Append(e.Get());
                (video ? g.videoList : g.audioList) = fresh;
            }
        }
        p.firstBegin = keptBegin;
        return Fail(ZPB_ERR_GRAPH);
    }
    // Moves on only when all pieces are in, so a failed call leaves the next one at the same
    // programme frame.
    total = at;
    return 1;
}

// Builds the graphs from the pieces added so far. Graphs from an earlier call are released first,
// so it can be called again. A failure tears down the whole player: the handle is no longer valid
// and the host has to open anew.
KN_EXTERN_C int WINAPI zpbPrepare(void* handle, ZPBPROGRESSPROC progress, void*) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    Player& p = m.player;
    p.progress = progress;
    ReleaseGraphs(p);
    for (int i = 0; i < (p.twoGraphs ? 2 : 1); ++i) {
        Graph& g = p.graphs[i];
        const bool video = !g.videoPieces.empty(), audio = !g.audioPieces.empty();
        // Each graph needs something to play. The first one stays empty when the start frame lies
        // at or past the end of the programme.
        if (!video && !audio) {
            TearDown(p);
            return Fail(ZPB_ERR_GRAPH);
        }
        if (video && (!g.videoList || FAILED(g.source->SetVideoCutList(g.videoList.Get(), 0)))) {
            TearDown(p);
            return Fail(ZPB_ERR_GRAPH);
        }
        // Noted as soon as the filter has the list, so that a failure further on still takes it
        // back in TearDown.
        g.videoSet = video;
        if (audio && (!g.audioList || FAILED(g.source->SetAudioCutList(g.audioList.Get(), 0)))) {
            TearDown(p);
            return Fail(ZPB_ERR_GRAPH);
        }
        g.audioSet = audio;
        if (FAILED(g.source->BuildGraph()) || FAILED(g.source->GetGraph(g.builder.Put())) || !g.builder) {
            TearDown(p);
            return Fail(ZPB_ERR_GRAPH);
        }
        if (i == 0)
            g.builder->SetDefaultSyncSource();
        g.events = g.builder.As<IMediaEvent>(IID_IMediaEvent);
        g.control = g.builder.As<IMediaControl>(IID_IMediaControl);
        g.seeking = g.builder.As<IMediaSeeking>(IID_IMediaSeeking);
        g.position = g.builder.As<IMediaPosition>(IID_IMediaPosition);
        g.sink = g.builder.As<IMediaEventSink>(IID_IMediaEventSink);
        if (video)
            g.window = g.builder.As<IVideoWindow>(IID_IVideoWindow);
        if (!g.events || !g.control || !g.seeking || !g.sink) {
            TearDown(p);
            return Fail(ZPB_ERR_GRAPH);
        }
        if (g.window) {
            // The second window stays hidden until PlayThread changes over; otherwise it would lie
            // over the first one while its graph is cued.
            if (i == 1) {
                g.window->put_AutoShow(OAFALSE);
                g.window->put_Visible(OAFALSE);
            }
            RECT client{};
            GetClientRect(p.window, &client);
            g.window->put_Owner(reinterpret_cast<OAHWND>(p.window));
            g.window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
            g.window->SetWindowPosition(0, 0, client.right, client.bottom);
            // Sends keys and clicks on the picture to NotifyProc, which handles full screen.
            g.window->put_MessageDrain(reinterpret_cast<OAHWND>(p.notify));
        }
    }
    return 1;
}

KN_EXTERN_C int WINAPI zpbPlay(void* handle, int, int parameter) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    Player& p = m.player;
    Graph& first = p.graphs[0];
    if (!first.control)
        return Fail(ZPB_ERR_GRAPH);
    // Ends a playback still running. The range and the graph state must not change under the old
    // thread, and its std::thread has to be joined before it is replaced.
    StopThread(p);
    // Cued at its start: paused on the first frame to show, so that the
    // play thread's run shows nothing before it.
    SetRange(first, first.startOffset, first.startOffset + first.Frames(), p.rate);
    // Pausing makes the graph decode and show its first picture. A programme of sound has nothing
    // to show and is left stopped.
    if (!first.videoPieces.empty())
        first.control->Pause();
    if (p.twoGraphs && p.graphs[1].control) {
        Graph& second = p.graphs[1];
        if (second.window) {
            second.window->put_AutoShow(OAFALSE);
            second.window->put_Visible(OAFALSE);
        }
        // Cued ahead, so that the second graph can follow the first with little delay.
        second.control->Pause();
        SetRange(second, second.startOffset, second.startOffset + second.Frames(), p.rate);
    }
    // Loops the first graph, for programmes from frame 0 only. With a later start the repetition
    // is the second graph's work, fixed in zpbOpenEx.
    p.repeat = parameter != 0 && p.startFrame == 0;
    p.atEnd = false;
    // Set before the thread exists. Afterwards a very short playback could end first, find false
    // and not report its end.
    p.playing = true;
    // std::thread throws when the system cannot start one, and an exception must not leave through
    // the module's C entry.
    try {
        p.thread = std::thread(&PlayThread, &p);
    } catch (...) {
        p.playing = false;
        return Fail(ZPB_ERR_MEMORY);
    }
    return 1;
}

KN_EXTERN_C int WINAPI zpbStop(void* handle) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    // The graphs stay built, so zpbPlay can start again, from the beginning, without another
    // zpbPrepare.
    StopThread(m.player);
    return 1;
}

KN_EXTERN_C int WINAPI zpbUnprepare(void* handle) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    Player& p = m.player;
    ReleaseGraphs(p);
    for (Graph& g : p.graphs)
        g.ReleasePieces();
    // The totals go back with the pieces, so the next zpbAddFile counts from programme frame 0 and
    // looks for the start frame afresh.
    p.videoTotal = p.audioTotal = 0;
    p.firstBegin = -1;
    return 1;
}

KN_EXTERN_C int WINAPI zpbClose(void* handle) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    TearDown(m.player);
    // Names start at 0000 again; NewSegmentName steps over files that are still there.
    m.counter = 0;
    return 1;
}

KN_EXTERN_C int WINAPI zpbGetCurPos(void* handle) {
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!ValidHandle(handle))
        return Fail(ZPB_ERR_NOPLAYER);
    Player& p = m.player;
    // PlayThread has already set the graph back to its start by now, so its position would give
    // the first frame. The programme's length is returned instead, except where playback goes on
    // by repeating.
    if (p.atEnd && !p.repeat && !(p.twoGraphs && p.secondActive))
        return p.videoTotal > 0 ? p.videoTotal : p.audioTotal;
    const bool second = p.secondActive;
    Graph& g = p.graphs[second ? 1 : 0];
    if (!g.seeking || p.rate == 0)
        return 0;
    LONGLONG now = 0;
    if (FAILED(g.seeking->GetCurrentPosition(&now)))
        return 0;
    // The reverse of SetRange: 20000000 at rate 25000 is frame 50.
    LONGLONG frame = now * static_cast<LONGLONG>(p.rate) / (1000LL * kUnits);
    // Turns the graph's frame into one of the programme. The first graph's frame 0 is startFrame -
    // startOffset, 100 - 10 = 90 in the example, so its frame 10 is reported as 100.
    if (second)
        frame -= g.startOffset;
    else
        frame += p.startFrame - g.startOffset;
    return static_cast<int>(std::max<LONGLONG>(0, frame));
}

// Takes no lock, so it does not wait for an entry that is busy on another thread. The handle is
// ignored, which lets the host ask after a failed open as well.
KN_EXTERN_C int WINAPI zpbGetLastError(void*) {
    return M().lastError;
}
