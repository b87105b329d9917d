// Reading the other editor's project documents.

#include "media/projects/clipvane/TamDoc.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "vector/paths/objects/CzPaths.h"

namespace nk {

namespace {

// Reads a stored project into a CTamDoc with its tracks and clips. fnOpen picks a compound file's
// stream or the plain file, wraps it in an archive and runs Serialize, which takes the header, the
// flags, the four tracks and the closing settings in stored order. Meanwhile clips find the
// document through g_current, so the relative flag has to be read before the tracks. Failures
// travel as exceptions: a user or bad-schema one raised inside a clip's record costs that clip,
// while others reach fnOpen, which turns them into error records and a result of 0.
AFX_EXTENSION_MODULE g_extension;
CzTxEffect* g_tx = nullptr;
CTamDoc* g_current = nullptr;

} // namespace

// The transition binding is made when the library is loaded; making it
// leaves the host's catalog as it is.
BOOL ClipvaneEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_extension, instance))
            return FALSE;
        new CDynLinkLibrary(g_extension);
        g_tx = new CzTxEffect;
    } else if (reason == DLL_PROCESS_DETACH) {
        delete g_tx;
        // Nulled after the delete, so that a later Tx() makes a new binding instead of handing out
        // the freed one.
        g_tx = nullptr;
        AfxTermExtensionModule(g_extension);
    }
    return TRUE;
}

namespace {

[[noreturn]] void BadSchema(CArchive& ar) {
    AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
}

DWORD ReadDword(CArchive& ar) {
    DWORD v = 0;
    ar >> v;
    return v;
}

// Reads and discards in pieces of at most 512 bytes. A short read raises endOfFile, which the clip
// loop passes on instead of dropping a clip.
void Skip(CArchive& ar, UINT bytes) {
    BYTE buffer[512];
    while (bytes > 0) {
        UINT n = bytes < sizeof buffer ? bytes : UINT(sizeof buffer);
        if (ar.Read(buffer, n) != n)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        bytes -= n;
    }
}

bool KnownVersion(const CString& v) {
    return v == "4.00" || v == "3.00" || v == "1.01" || v == "1.00";
}

} // namespace

CzTxEffect& Tx() {
    if (!g_tx)
        g_tx = new CzTxEffect; // loaded without its entry (static link in a test)
    return *g_tx;
}

// The product is formed in 128 bits, so it cannot overflow before the division. Half the divisor
// is added to the magnitudes and the sign put back afterwards: 50 ms in FramesOf is (1500000 +
// 500000) / 1000000 = 2 frames, and -50 gives -2.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return 0;
    __int128 p = __int128(a) * b;
    bool negative = (p < 0) != (c < 0);
    // c is widened before it is negated, since the lowest int64_t has no positive counterpart in
    // 64 bits.
    __int128 ap = p < 0 ? -p : p, ac = c < 0 ? -__int128(c) : __int128(c);
    __int128 q = (ap + ac / 2) / ac;
    return int64_t(negative ? -q : q);
}

// 33 ms is 0.99 of a frame and gives 1; 16 ms is 0.48 and gives 0.
int FramesOf(int64_t ms) {
    return int(MulDiv64(ms, 30000, 1000000));
}

// One frame becomes 33 ms and two become 67. The rounding error is at most half a millisecond, far
// less than half a frame, so FramesOf brings back the same count.
int MsOf(int64_t frames) {
    return int(MulDiv64(frames, 1000000, 30000));
}

DWORD LimitDuration(DWORD ms) {
    if (ms < kMinDurationMs)
        return kMinDurationMs;
    if (ms > kMaxDurationMs)
        return kMaxDurationMs;
    return ms;
}

// The record is made before the throw, as control does not come back. Raised from within a clip's
// Serialize, the exception is caught by the track, which drops the clip and reads on.
void Refuse(int code, int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, function, place);
    AfxThrowUserException();
}

void FreeSaveSettings(VIOSAVEINFO* settings) {
    if (!settings)
        return;
    zVideoFreeSaveFileInfo(settings);
    delete settings;
}

void FixAudioOnlySettings(VIOSAVEINFO* s) {
    const int audioOnly = zVideoGetFormatIndex(0, VIO_ID_MPEGAUDIO);
    // Without the test for a negative index, a format word such as 0xFFFFFFFF would turn into -1
    // and could match a lookup that found no format.
    if (!s || audioOnly < 0 || int(s->dwFormat) != audioOnly)
        return;
    s->wOutChannels = s->wChannels;
    s->wOutBitsPerSample = s->wBitsPerSample;
    s->dwOutSamplesPerSec = s->dwSamplesPerSec;
}

VIOSAVEINFO* ReadSaveSettings(CArchive& ar) {
    // Read as signed, so 0 and words from 0x80000000 up both mean that no block follows.
    const int32_t n = int32_t(ReadDword(ar));
    if (n < 1)
        return nullptr;
    // The length is checked against the archive before memory is asked for.
    ar.CheckAvailable(DWORD(n));
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size_t(n)]);
    // Without the byte buffer the record is not allocated either, so the one null test below
    // covers both.
    VIOSAVEINFO* settings = bytes ? new (std::nothrow) VIOSAVEINFO{} : nullptr;
    if (!settings)
        Refuse(1001, kModuleDoc, 1, 1);
    if (ar.Read(bytes.get(), UINT(n)) != UINT(n)) {
        // settings is a plain pointer and must be deleted by hand before the throw; nothing has
        // been unpacked into it yet.
        delete settings;
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    settings->dwSize = sizeof(VIOSAVEINFO);
    if (zVideoUnPackSaveData(settings, bytes.get(), n) < 1) {
        // Unpacking has begun, so the record goes through the video library's cleanup and not a
        // bare delete.
        FreeSaveSettings(settings);
        AfxThrowUserException();
    }
    FixAudioOnlySettings(settings);
    return settings;
}

bool SafeRelativeName(const CString& name) {
    const char* s = name;
    if (!s[0] || s[0] == '/' || s[0] == '\\')
        return false;
    // Setting bit 0x20 folds upper case onto lower, so "C:" and "c:" are both caught.
    if (((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':')
        return false;
    const char* part = s;
    // The terminating zero counts as a separator, so the last component is tested too. In
    // "sub/../../x.avi" the second part runs from 4 to 6, is two dots and refuses the name;
    // "a..b.avi" is one part of 8 characters and passes.
    for (const char* p = s;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == 0)
                break;
            part = p + 1;
        }
    }
    return true;
}

// ---- clips -------------------------------------------------------------------

void CzClipBase::Serialize(CArchive& ar) {
    // Consumes 108 bytes: seven DWORDs and the 80 skipped. The stored kind replaces the one set by
    // the constructor, while m_dwClass stays.
    m_dwStart = ReadDword(ar);
    m_dwOffset = ReadDword(ar);
    ReadDword(ar); // the stored length limit gives way to 2 hours
    m_dwLengthLimit = kMaxDurationMs;
    m_dwDuration = ReadDword(ar);
    m_dwValue16 = ReadDword(ar);
    m_dwKind = ReadDword(ar);
    m_dwValue24 = ReadDword(ar);
    Skip(ar, 80);
}

void CzFileClip::Serialize(CArchive& ar) {
    CzClipBase::Serialize(ar);
    CString stored;
    ar >> stored;
    // Read before the path is judged, so that the early return below leaves the archive at the
    // derived class's own fields.
    m_dwValue = ReadDword(ar);
    m_dwFileTime = ReadDword(ar);
    CTamDoc* doc = CTamDoc::Current();
    m_bBadPath = false;
    if (doc && doc->m_dwRelative) {
        const char* folder = nullptr;
        if (m_dwKind == kVideo)
            folder = "Video";
        else if (m_dwKind == kAudio)
            folder = "Audio";
        else if (m_dwKind == kImage)
            folder = "Image";
        // A name that would leave the project's media folder is refused as
        // an unknown folder is. Either drops the clip once its whole record
        // is read, so that the clips after it are found.
        if (!folder || !SafeRelativeName(stored)) {
            m_bBadPath = true;
            return;
        }
        std::string name(static_cast<const char*>(stored));
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::string base = kn::JoinPath(static_cast<const char*>(doc->m_strFolder), folder);
        m_strPath = kn::JoinPath(base, name).c_str();
    } else {
        m_strPath = kn::MapStoredPath(static_cast<const char*>(stored)).c_str();
    }
}

// The range test is negated so that a NaN volume, for which both comparisons are false, is refused
// too.
void CzFileClip::CheckRecord(CArchive& ar, const double* volume) const {
    if (m_bBadPath || (volume && !(*volume >= 0.0 && *volume <= 5.0)))
        BadSchema(ar);
}

void CzVideoClip::Serialize(CArchive& ar) {
    CzFileClip::Serialize(ar);
    ReadDword(ar);
    ReadDword(ar);
    m_dwFadeIn = ReadDword(ar);
    m_dwFadeOut = ReadDword(ar);
    ar >> m_dVolume;
    CheckRecord(ar, &m_dVolume);
}

void CzAudioClip::Serialize(CArchive& ar) {
    CzFileClip::Serialize(ar);
    m_dwFadeIn = ReadDword(ar);
    m_dwFadeOut = ReadDword(ar);
    ar >> m_dVolume;
    ReadDword(ar);
    BYTE format[18];
    if (ar.Read(format, sizeof format) != sizeof format)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    // Put together byte by byte, low byte first. The rate starts at offset 4: 44 AC 00 00 gives
    // 0xAC44, which is 44100.
    m_wChannels = WORD(format[2] | format[3] << 8);
    m_dwSamplesPerSec =
        DWORD(format[4]) | DWORD(format[5]) << 8 | DWORD(format[6]) << 16 | DWORD(format[7]) << 24;
    CheckRecord(ar, &m_dVolume);
}

void CzImageClip::Serialize(CArchive& ar) {
    CzFileClip::Serialize(ar);
    CString second;
    ar >> second;
    ReadDword(ar);
    ReadDword(ar);
    CheckRecord(ar, nullptr);
}

CzTitleClip::CzTitleClip() : CzClipBase(kTitle) {}
// Defined here, where CzPaths is complete; the header declares it without a body, and destroying
// m_outlines needs the full type.
CzTitleClip::~CzTitleClip() = default;

void CzTitleClip::Serialize(CArchive& ar) {
    CzClipBase::Serialize(ar);
    ar >> m_text;
    m_dwStyle = ReadDword(ar);
    // From 100 up no outlines follow: 103 becomes 3 and the record ends here. Below 100 the path
    // lists must be read, or the next clip would start in the middle of this one.
    if (m_dwStyle >= 100) {
        m_dwStyle -= 100;
        return;
    }
    for (int i = 0; i < m_text.fnGetCharNo(); ++i) {
        auto outline = std::make_unique<CzPaths>();
        ar >> *outline;
        m_outlines.push_back(std::move(outline));
    }
}

void CzColorClip::Serialize(CArchive& ar) {
    CzClipBase::Serialize(ar);
    m_dwColor = ReadDword(ar);
}

CzEffectClip::CzEffectClip() : CzClipBase(kEffect), m_effect{} {
    m_effect.number = -1;
}

CzEffectClip::~CzEffectClip() {
    Tx().vxClipDelete(&m_effect);
}

void CzEffectClip::Serialize(CArchive& ar) {
    CzClipBase::Serialize(ar);
    const DWORD n = ReadDword(ar);
    ar.CheckAvailable(n);
    // vxUnpack takes the length as an int, so a length beyond that range is refused.
    if (n > 0x7FFFFFFFu)
        BadSchema(ar);
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[n ? n : 1]);
    if (!bytes)
        Refuse(1001, kModuleDoc, 2, 1);
    if (ar.Read(bytes.get(), n) != n)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    // An effect the catalog does not know drops the clip.
    if (!Tx().vxUnpack(&m_effect, bytes.get(), int(n)) || m_effect.number < 0) {
        // The n bytes have been read by now, so dropping this clip leaves the archive at the next
        // one.
        Tx().vxClipDelete(&m_effect);
        AfxThrowUserException();
    }
}

// ---- tracks ------------------------------------------------------------------

namespace {

std::unique_ptr<CzClipBase> MakeClip(DWORD kind) {
    switch (kind) {
    case kVideo:
        return std::make_unique<CzVideoClip>();
    case kAudio:
        return std::make_unique<CzAudioClip>();
    case kImage:
        return std::make_unique<CzImageClip>();
    case kTitle:
        return std::make_unique<CzTitleClip>();
    case kColor:
        return std::make_unique<CzColorClip>();
    case kEffect:
        return std::make_unique<CzEffectClip>();
    default:
        return nullptr;
    }
}

} // namespace

void CzTrackBase::Serialize(CArchive& ar) {
    m_dwType = ReadDword(ar);
    const DWORD count = ReadDword(ar);
    // A clip takes at least the 4 bytes of its kind, which bounds the count before the loop
    // starts.
    ar.CheckAvailable(count, 4);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD kind = ReadDword(ar);
        std::unique_ptr<CzClipBase> clip = MakeClip(kind);
        // Raised outside the try block, so it ends the read: without a known kind the record's
        // length is unknown, and the next clip could not be found.
        if (!clip)
            Refuse(4019, kModuleTrack, 1, 1);
        // A clip that fails alone is dropped; the next one is read from
        // where this one stopped.
        try {
            clip->Serialize(ar);
        } catch (CUserException* e) {
            e->Delete();
            continue;
        } catch (CArchiveException* e) {
            // Other causes, endOfFile among them, go on to the caller, so a cut file fails as a
            // whole rather than losing its last clips.
            if (e->m_cause != CArchiveException::badSchema)
                throw;
            e->Delete();
            continue;
        }
        m_clips.push_back(std::move(clip));
    }
}

void CzTrackSB::Serialize(CArchive& ar) {
    CzTrackBase::Serialize(ar);
    // Placed once the whole track is read, so the starts follow the clips that were kept and a
    // dropped one leaves no gap.
    fnPlace();
}

// Starts are added up in frames and turned back into milliseconds. With 5000 and 4000 ms clips
// around a 1000 ms transition, the transition starts at 0 + 150 - 30 = 120 frames, or 4000 ms, and
// ends with the first clip; the second clip starts together with the transition, also at 4000.
void CzTrackSB::fnPlace() {
    CzClipBase* previous = nullptr;
    for (auto& clip : m_clips) {
        int64_t start = 0;
        if (clip->m_dwClass == kEffect) {
            // Limited before use, because the start is counted back from it; other clips keep
            // their stored duration here.
            clip->m_dwDuration = LimitDuration(clip->m_dwDuration);
            if (previous)
                start = int64_t(FramesOf(previous->m_dwStart)) + FramesOf(previous->m_dwDuration) -
                        FramesOf(clip->m_dwDuration);
        } else if (previous) {
            start = previous->m_dwClass == kEffect
                        ? FramesOf(previous->m_dwStart)
                        : int64_t(FramesOf(previous->m_dwStart)) + FramesOf(previous->m_dwDuration);
        }
        // A transition longer than what stands before it starts at 0.
        clip->m_dwStart = start > 0 ? DWORD(MsOf(start)) : 0;
        previous = clip.get();
    }
}

// ---- the document ------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTamDoc, CObject)

CTamDoc::CTamDoc() : m_previous(g_current) {
    // Track 0 is the storyboard, whose starts are worked out anew; tracks 1 to 3 keep the stored
    // ones.
    m_tracks[0] = std::make_unique<CzTrackSB>();
    for (DWORD t = 1; t < 4; ++t)
        m_tracks[t] = std::make_unique<CzTrackBase>(t);
    // The document that was current waits in m_previous until this one is destroyed, so nested
    // documents have to end in reverse order.
    g_current = this;
}

CTamDoc::~CTamDoc() {
    FreeSaveSettings(m_pSettings1);
    FreeSaveSettings(m_pSettings2);
    if (g_current == this)
        g_current = m_previous;
}

CTamDoc* CTamDoc::Current() {
    return g_current;
}

VIOSAVEINFO* CTamDoc::fnTakeSettings1() {
    VIOSAVEINFO* s = m_pSettings1;
    // Nulled so that the destructor does not free what the caller now owns.
    m_pSettings1 = nullptr;
    return s;
}

void CTamDoc::SerializeHeader(CArchive& ar) {
    ar >> m_strVersion;
    if (!KnownVersion(m_strVersion))
        AfxThrowUserException();
    CString third;
    ar >> m_strText1 >> m_strText2 >> third;
    FreeSaveSettings(m_pSettings1);
    // Nulled before the next read: ReadSaveSettings can throw, and the destructor would then free
    // the old block again.
    m_pSettings1 = nullptr;
    m_pSettings1 = ReadSaveSettings(ar);
}

void CTamDoc::Serialize(CArchive& ar) {
    SerializeHeader(ar);
    m_dwValueA = ReadDword(ar);
    const bool v101 = m_strVersion == "1.01";
    if (!v101) {
        m_dwValueB = ReadDword(ar);
        Skip(ar, 496);
        m_dwRelative = ReadDword(ar);
    }
    if (m_strVersion == "3.00" || m_strVersion == "4.00")
        m_dwValueC = ReadDword(ar);
    for (auto& track : m_tracks)
        track->Serialize(ar);
    m_pSettings2 = ReadSaveSettings(ar);
}

int CTamDoc::fnOpen(const char* path) {
    if (!path || !path[0]) {
        c32SetDLLErrInfo(nullptr, 3200, 2, kModuleDoc, 3, 1);
        return 0;
    }
    m_strPath = path;
    // Set before the read, because clips with relative media join their names to it.
    m_strFolder = kn::PathFolder(path).c_str();
    const std::u16string wide = kn::ToOle(path);
    const OLECHAR* name = reinterpret_cast<const OLECHAR*>(wide.c_str());
    IStorage* storage = nullptr;
    COleStreamFile stream;
    CFile plain;
    CFile* file = nullptr;
    // A result other than S_OK leads to the plain branch, where Open decides whether the file can
    // be read.
    HRESULT hr = StgIsStorageFile(name);
    if (hr == S_OK) {
        if (FAILED(StgOpenStorage(name, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)) ||
            !storage) {
            c32SetDLLErrInfo(nullptr, 4004, 2, kModuleDoc, 3, 2);
            return 0;
        }
        if (!stream.OpenStream(storage, "Contents", CFile::modeRead | CFile::shareExclusive)) {
            storage->Release();
            c32SetDLLErrInfo(nullptr, 4004, 2, kModuleDoc, 3, 3);
            return 0;
        }
        file = &stream;
    } else {
        if (!plain.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
            c32SetDLLErrInfo(nullptr, 4004, 2, kModuleDoc, 3, 4);
            return 0;
        }
        file = &plain;
    }
    int result = 1;
    try {
        // The archive lives inside the try block, so it is gone before the stream or file beneath
        // it is closed.
        CArchive ar(file, CArchive::load);
        ar.m_strFileName = path;
        Serialize(ar);
        ar.Close();
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 3, 7);
        result = 0;
    } catch (CException* e) {
        e->Delete();
        // With no record present, 4019 goes in first; a failure raised through Refuse has left its
        // own code. 4004 follows in both cases.
        if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
            c32SetDLLErrInfo(nullptr, 4019, 2, kModuleDoc, 3, 5);
        c32SetDLLErrInfo(nullptr, 4004, 2, kModuleDoc, 3, 6);
        result = 0;
    }
    if (storage) {
        // The stream is closed before the storage it was opened from is released.
        stream.Close();
        storage->Release();
    } else {
        plain.Close();
    }
    return result;
}

} // namespace nk

KN_MODULE_ENTRY(nk::ClipvaneEntry)
