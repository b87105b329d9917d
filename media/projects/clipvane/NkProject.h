#pragma once
// Projects of the other editor, imported into a small model: six tracks of
// clips measured in frames at 30 frames per second, with volume envelopes
// for clips with sound, titles reduced to text, font and style, and
// transitions carrying their GETEFF.
//
// fnnkReadProj reads a project file (a compound file whose stream
// "Contents" holds the project, or a plain file holding those bytes) into a
// project the caller constructed; fnIsNkProject tells a compound file that
// holds such a project. Files are only ever read.
//
// Failures are recorded in the suite's error record: 4019 and then 4004
// (module 15101) for a file that cannot be read, 1001 when memory runs out.

#include <memory>

#include "effects/transitions/CzTxEffect.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#ifdef CLIPVANE_BUILDING
#define CLIPVANE_API __attribute__((visibility("default")))
#else
#define CLIPVANE_API
#endif

struct tagVIOSAVEINFO;

// Kinds of the model's clips.
#define CNK_VIDEO 1
#define CNK_IMAGE 2
#define CNK_COLOR 3
#define CNK_EFFECT 4
#define CNK_TITLE 5
#define CNK_AUDIO 6

// Title flags.
#define CNK_TITLE_TEXT 0x10000
#define CNK_TITLE_LEFT 0x10
#define CNK_TITLE_CENTER 0x20
#define CNK_TITLE_RIGHT 0x40

// One point of a volume envelope: level in percent (100 leaves the sound
// as it is).
class CLIPVANE_API CnkVolCtrl : public CObject {
public:
    CnkVolCtrl() = default;
    CnkVolCtrl(DWORD frame, double level) : m_dwFrame(frame), m_dLevel(level) {}
    DWORD m_dwFrame = 0;
    double m_dLevel = 0.0;
};

// Points in time order; they are deleted only by fnDeleteAll.
class CLIPVANE_API CnkVolCtrlArray : public CObArray {
public:
    int fnAddVolCtrl(CnkVolCtrl* point);
    int fnInsertVolCtrl(int index, CnkVolCtrl* point);
    void fnDeleteAll();
    void fnRemoveAll() { RemoveAll(); }
    int fnGetSize() const { return int(GetSize()); }
    CnkVolCtrl* fnGetAt(int index) const { return static_cast<CnkVolCtrl*>(GetAt(index)); }
};

class CLIPVANE_API CnkClipBase : public CObject {
public:
    explicit CnkClipBase(DWORD kind) : m_dwKind(kind) {}
    ~CnkClipBase() override = default;
    DWORD m_dwKind;
    DWORD m_dwStart = 0;    // frames
    DWORD m_dwOffset = 0;   // frames
    DWORD m_dwDuration = 0; // frames
};

class CLIPVANE_API CnkVideoClip : public CnkClipBase {
public:
    CnkVideoClip() : CnkClipBase(CNK_VIDEO) {}
    ~CnkVideoClip() override { m_volume.fnDeleteAll(); }
    CString m_strPath;
    DWORD m_dwValue = 0;
    DWORD m_dwFileTime = 0; // seconds since 1970
    DWORD m_dwHasAudio = 0;
    CnkVolCtrlArray m_volume;
};

class CLIPVANE_API CnkImageClip : public CnkClipBase {
public:
    CnkImageClip() : CnkClipBase(CNK_IMAGE) {}
    CString m_strPath;
};

class CLIPVANE_API CnkColorClip : public CnkClipBase {
public:
    CnkColorClip() : CnkClipBase(CNK_COLOR) {}
    DWORD m_dwColor = 0;
};

class CLIPVANE_API CnkEffectClip : public CnkClipBase {
public:
    CnkEffectClip();
    ~CnkEffectClip() override; // frees the curve and option data
    GETEFF m_effect;
};

class CLIPVANE_API CnkTitleClip : public CnkClipBase {
public:
    CnkTitleClip() : CnkClipBase(CNK_TITLE) {}
    DWORD m_dwFlags = 0;
    CString m_strText;
    LOGFONTA m_logFont{};
    DWORD m_dwPointSize = 0;
    DWORD m_dwZero = 0;
    DWORD m_dwFontValue = 0;
    DWORD m_dwReserved[6] = {};
    DWORD m_dwColor = 0;
    DWORD m_dwStyle = 0; // 0 ... 12
};

class CLIPVANE_API CnkAudioClip : public CnkClipBase {
public:
    CnkAudioClip() : CnkClipBase(CNK_AUDIO) {}
    ~CnkAudioClip() override { m_volume.fnDeleteAll(); }
    CString m_strPath;
    DWORD m_dwValue = 0;
    DWORD m_dwFileTime = 0;
    CnkVolCtrlArray m_volume;
};

// A track owns its clips.
class CLIPVANE_API CnkTrack : public CObArray {
public:
    ~CnkTrack() override { fnDeleteAll(); }
    int fnAddClip(CnkClipBase* clip);
    int fnInsertClip(int index, CnkClipBase* clip);
    void fnDeleteAll();
    int fnGetClipNo() const { return int(GetSize()); }
    CnkClipBase* fnGetClip(int index) const { return static_cast<CnkClipBase*>(GetAt(index)); }
};

// The project. Copies share the tracks and the save settings with their
// source; the last project that holds them frees them.
class CLIPVANE_API CnkProject {
public:
    CnkProject();
    CnkProject(const CnkProject& other) = default;
    CnkProject& operator=(const CnkProject& other) = default;
    ~CnkProject();

    // Lets go of the tracks (and so their clips) and the save settings,
    // which are freed when no copy holds them any more; the track pointers
    // are null afterwards. Non-zero when there were settings.
    int fnClean();

    CString m_strVersion;
    CString m_strText1;
    CString m_strText2;

    CnkTrack* fnGetVideoA() const;
    CnkTrack* fnGetTransition() const;
    CnkTrack* fnGetVideoB() const;
    CnkTrack* fnGetTitle() const;
    CnkTrack* fnGetAudio1() const;
    CnkTrack* fnGetAudio2() const;
    // The project's 444-byte save settings of the video file library, or null.
    tagVIOSAVEINFO* fnGetSaveSettings() const;

    struct Parts; // the shared tracks and settings
    std::shared_ptr<Parts> m_parts;
};

// 1 when the file was read and converted into the project's tracks (a
// second read appends); 0 otherwise: a failed read leaves the project as it
// was, a failed conversion leaves it cleaned (no tracks).
extern "C" CLIPVANE_API int fnnkReadProj(const char* path, CnkProject* project);
// Non-zero when the file is a compound file whose "Contents" stream starts
// with a valid project header.
extern "C" CLIPVANE_API int fnIsNkProject(const char* path);
