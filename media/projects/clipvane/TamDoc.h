#pragma once
// The other editor's project document as stored: a compound file whose
// stream "Contents" holds one archive (little-endian, no alignment):
//
//   text version ("1.00", "1.01", "3.00" or "4.00"), texts 1, 2 and 3,
//   save settings 1, DWORD value A, then except in "1.01": DWORD value B,
//   496 reserved bytes and the DWORD relative-media flag; in "3.00" and
//   "4.00" DWORD value C; the storyboard track, the title track, two audio
//   tracks; save settings 2.
//
// Texts carry a length prefix: one byte below 255; else 0xFF and a WORD
// below 65535; else 0xFF, 0xFFFF and a DWORD. A save settings block is a
// DWORD n and, when n is at least 1, n bytes of the video file library's
// packed save record. A track is a DWORD type, a DWORD clip count and per
// clip a DWORD kind (1 video, 2 audio, 4 image, 16 title, 32 colour, 64
// transition) and its record: the base (start, offset, length limit,
// duration, a DWORD, the kind, a DWORD, 80 bytes), then for video, audio
// and image clips the media path, a DWORD and the file's time (DWORD
// seconds); video: two DWORDs, fade-in and fade-out flags, double volume;
// audio: fade-in, fade-out, double volume, a DWORD, an 18-byte
// WAVEFORMATEX; image: a text and two DWORDs; title: the coloured text, a
// DWORD style and, for a style below 100, one path list per character;
// colour: a DWORD colour; transition: a DWORD n and n bytes of a packed
// GETEFF.
//
// Times are milliseconds; frames are counted at 30 per second.
//
// The reader's own classes; exported for the library's tests.

#include <memory>
#include <vector>

#include "effects/transitions/CzTxEffect.h"
#include "media/projects/clipvane/NkProject.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/suite/zfctxt/ClrText.h"

class CzPaths;

namespace nk {

// Clip kinds of the stored tracks.
enum : DWORD { kVideo = 1, kAudio = 2, kImage = 4, kTitle = 16, kColor = 32, kEffect = 64 };

constexpr DWORD kMaxDurationMs = 7200000; // 2 hours
constexpr DWORD kMinDurationMs = 33;      // 1 frame

// Error modules.
constexpr int kModuleDoc = 15101;
constexpr int kModuleTrack = 15431;
constexpr int kModuleModel = 15001;
constexpr int kModuleArray = 19162;

// Rounded a * b / c (half away from zero), 0 for c == 0.
CLIPVANE_API int64_t MulDiv64(int64_t a, int64_t b, int64_t c);
CLIPVANE_API int FramesOf(int64_t ms);
CLIPVANE_API int MsOf(int64_t frames);
// The duration within 1 frame ... 2 hours.
CLIPVANE_API DWORD LimitDuration(DWORD ms);

// The transition binding of this library (made when it is loaded).
CLIPVANE_API CzTxEffect& Tx();

// A save settings block; null when there are none (n below 1). A block the
// video file library refuses raises the user error.
CLIPVANE_API VIOSAVEINFO* ReadSaveSettings(CArchive& ar);
CLIPVANE_API void FreeSaveSettings(VIOSAVEINFO* settings);
// The copy that a record of the MPEG audio format needs: its input audio
// fields become the output's.
CLIPVANE_API void FixAudioOnlySettings(VIOSAVEINFO* settings);

// A relative media name is safe when it is not absolute and has no ".."
// component ('/' and '\' both separate).
CLIPVANE_API bool SafeRelativeName(const CString& name);

class CLIPVANE_API CzClipBase : public CObject {
public:
    explicit CzClipBase(DWORD kind) : m_dwClass(kind), m_dwKind(kind) {}
    // The kind the track record named, which chose the clip's class; the
    // stored kind of the base record may differ (it chooses the media
    // folder only).
    const DWORD m_dwClass;
    void Serialize(CArchive& ar) override;
    DWORD m_dwStart = 0;
    DWORD m_dwOffset = 0;
    DWORD m_dwLengthLimit = kMaxDurationMs;
    DWORD m_dwDuration = 0;
    DWORD m_dwValue16 = 0;
    DWORD m_dwKind;
    DWORD m_dwValue24 = 1;
};

class CLIPVANE_API CzFileClip : public CzClipBase {
public:
    using CzClipBase::CzClipBase;
    void Serialize(CArchive& ar) override;
    CString m_strPath; // native
    DWORD m_dwValue = 0;
    DWORD m_dwFileTime = 0;

protected:
    // Raises the bad-schema error for a media name that cannot be placed or
    // a volume outside 0 ... 5, once the record is read.
    void CheckRecord(CArchive& ar, const double* volume) const;
    bool m_bBadPath = false;
};

class CLIPVANE_API CzVideoClip : public CzFileClip {
public:
    CzVideoClip() : CzFileClip(kVideo) {}
    void Serialize(CArchive& ar) override;
    DWORD m_dwFadeIn = 0, m_dwFadeOut = 0;
    double m_dVolume = 1.0;
};

class CLIPVANE_API CzAudioClip : public CzFileClip {
public:
    CzAudioClip() : CzFileClip(kAudio) {}
    void Serialize(CArchive& ar) override;
    DWORD m_dwFadeIn = 0, m_dwFadeOut = 0;
    double m_dVolume = 1.0;
    DWORD m_dwSamplesPerSec = 0; // of the stored WAVEFORMATEX
    WORD m_wChannels = 0;
};

class CLIPVANE_API CzImageClip : public CzFileClip {
public:
    CzImageClip() : CzFileClip(kImage) {}
    void Serialize(CArchive& ar) override;
};

class CLIPVANE_API CzTitleClip : public CzClipBase {
public:
    CzTitleClip();
    ~CzTitleClip() override;
    void Serialize(CArchive& ar) override;
    CzClrText m_text;
    DWORD m_dwStyle = 0;
    std::vector<std::unique_ptr<CzPaths>> m_outlines; // one per character, or none
};

class CLIPVANE_API CzColorClip : public CzClipBase {
public:
    CzColorClip() : CzClipBase(kColor) {}
    void Serialize(CArchive& ar) override;
    DWORD m_dwColor = 0xFFFFFF;
};

class CLIPVANE_API CzEffectClip : public CzClipBase {
public:
    CzEffectClip();
    ~CzEffectClip() override;
    void Serialize(CArchive& ar) override;
    GETEFF m_effect;
};

class CLIPVANE_API CzTrackBase : public CObject {
public:
    explicit CzTrackBase(DWORD type) : m_dwType(type) {}
    void Serialize(CArchive& ar) override;
    DWORD m_dwType;
    std::vector<std::unique_ptr<CzClipBase>> m_clips;
};

// The storyboard: its clips' starts follow from their order.
class CLIPVANE_API CzTrackSB : public CzTrackBase {
public:
    CzTrackSB() : CzTrackBase(0) {}
    void Serialize(CArchive& ar) override;
    void fnPlace();
};

class CLIPVANE_API CTamDoc : public CObject {
    DECLARE_DYNCREATE(CTamDoc)
public:
    CTamDoc();
    ~CTamDoc() override;
    CTamDoc(const CTamDoc&) = delete;
    CTamDoc& operator=(const CTamDoc&) = delete;

    // The document being read: its clips take the relative-media flag and
    // the project folder from it.
    static CTamDoc* Current();

    // Reads the file, read-only and denying others the right to write: a
    // compound file's "Contents" stream, or a plain file's bytes as they
    // are. 1 when the whole document was read.
    int fnOpen(const char* path);
    void Serialize(CArchive& ar) override;
    // Version, three texts and save settings 1; raises the user error when
    // they are not valid.
    void SerializeHeader(CArchive& ar);
    // Lets go of save settings 1 (the caller takes it over).
    VIOSAVEINFO* fnTakeSettings1();

    CString m_strPath;
    CString m_strFolder; // the project's folder, for relative media
    CString m_strVersion, m_strText1, m_strText2;
    DWORD m_dwValueA = 0, m_dwValueB = 0, m_dwValueC = 0;
    DWORD m_dwRelative = 0;
    VIOSAVEINFO* m_pSettings1 = nullptr;
    VIOSAVEINFO* m_pSettings2 = nullptr;
    std::unique_ptr<CzTrackBase> m_tracks[4];

private:
    CTamDoc* m_previous = nullptr;
};

// Records an error and raises the user error.
[[noreturn]] CLIPVANE_API void Refuse(int code, int module, int function, int place);

} // namespace nk
