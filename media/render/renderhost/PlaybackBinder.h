#pragma once
// The multiple-file playback of the render engine: it loads the playback
// modules that the "PlayBack" section of the engine's INI file lists, picks
// the module that can play a preview's format, carries every per-playback
// call to it, supplies full-screen windows to modules that do not present
// full screen themselves, forwards the modules' timeline queries to the
// preview host procedure, and turns every module failure into the suite's
// error record with a text (module 19205, code 4400).
//
// Modules are loaded by absolute path, or else from the folder of this
// library; never through a search path. Slot 0 is "zpbPlug.dll" (the AVI
// module) unless "PlayDll0" names another.
//
// Everything runs on the host's thread; the modules' progress calls arrive
// on their play threads and go straight through to the caller's procedure.

#include <cstddef>
#include <string>

#include "media/playback/playbackplug/PlaybackModule.h"
#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

constexpr int kPlaybackModuleSlots = 10;

// What the binder made for one timeline item that a module plays directly.
typedef struct tagZPBSEGMENT {
    char szFile[260]; // source file (basic modules)
    int nFirst;       // first frame of the item in that file (basic modules)
    int nEnd;         // end frame of the item in that file (basic modules)
    int nType;        // ZPB_SEGMENT_VIDEO or ZPB_SEGMENT_AUDIO (extended modules; else 0)
    void* pData;      // the module's segment data (extended modules)
    int nSlot;        // module slot that made it (extended modules; else 0)
    int nReserved;
} ZPBSEGMENT;

// The host's full-screen settings; only the lead-in and lead-out are read.
typedef struct tagZPBFULLSCREEN {
    DWORD dwReserved[2];
    int nLeadIn;  // frames of black screen before play starts
    int nLeadOut; // frames of black screen kept after the playback closes
    DWORD dwReserved2[20];
} ZPBFULLSCREEN;
static_assert(sizeof(ZPBFULLSCREEN) == 96, "ZPBFULLSCREEN is 96 bytes");

// One playback: what the preview side holds.
typedef struct tagZPBPLAYBACK {
    int nSlot;
    void* pPlayer;
    BITMAPINFOHEADER video;
    bool hasVideo;
    WAVEFORMATEX audio;
    bool hasAudio;
    DWORD dwRate;
    int nFormat;          // the format argument of the open (an index of the video file library)
    DWORD dwFormatNumber; // that format's number
    DWORD dwOption;
} ZPBPLAYBACK;

// Module-wide: the preview host procedure that forwarded queries reach, and
// the window that owns the full-screen popup.
KN_EXPORT void zpbSetHostProc(ZPBHOSTPROC proc);
KN_EXPORT void zpbSetMainWindow(HWND window);
// The procedure through which the modules' questions reach the preview host.
KN_EXPORT ZPBHOSTPROC zpbForwardProc();

class KN_EXPORT PlaybackBinder {
public:
    PlaybackBinder();
    ~PlaybackBinder();
    PlaybackBinder(const PlaybackBinder&) = delete;
    PlaybackBinder& operator=(const PlaybackBinder&) = delete;

    // Loads the modules; true when ready (slot 0's module is bound).
    bool Start(const char* iniPath);
    void StopAll();
    int SetMiscData(int id, void* data);
    int Open(ZPBPLAYBACK** playback, ZPBOPEN* open, int format);
    int Close(ZPBPLAYBACK* playback);
    // kind 1 video, 2 audio.
    int CheckSegment(ZPBPLAYBACK* playback, int context, int start, int end, DWORD option, int kind,
                     int* playable, ZPBSEGMENT** segment, int* type);
    int CheckKeptSegment(ZPBPLAYBACK* playback, int context, int start, int end, DWORD option,
                         ZPBSEGMENT* segment, int* valid);
    int CheckInternalFile(const char* path, int* internal);
    // type 1, 2 (a path) or 4, 8 (a segment record).
    int Add(ZPBPLAYBACK* playback, int type, const void* item, int in, int out);
    int FreeSegment(ZPBSEGMENT* segment);
    int Prepare(ZPBPLAYBACK* playback, ZPBPROGRESSPROC progress, void* user);
    int Play(ZPBPLAYBACK* playback, int start, int parameter);
    int Stop(ZPBPLAYBACK* playback);
    int Unprepare(ZPBPLAYBACK* playback);
    int Position(ZPBPLAYBACK* playback, int* frame);

    // What a slot holds: bound (its entries present), its library file, its
    // format number; the number of slots used.
    int SlotCount() const;
    bool SlotBound(int slot) const;
    std::string SlotLibrary(int slot) const;
    // The full-screen windows of the current playback (tests look at them).
    HWND FullScreenPopup() const;
    HWND FullScreenChild() const;

    struct Binding;

private:
    void DropModule(Binding& b);
    int OpenWith(int slot, ZPBPLAYBACK* playback, ZPBOPEN* open);
    bool MakeFullScreen(Binding& b);
    void CloseFullScreen(Binding& b);
    Binding* BindingOf(const ZPBPLAYBACK* playback) const;

    Binding* bindings_[kPlaybackModuleSlots] = {};
    int used_ = 0;
};

// The error texts of the failures (function 1 to 12); type picks among the
// four texts of function 7.
KN_EXPORT const char* zpbBinderErrorText(int function, int type = 1);
