// The exported project model and the conversion of a read document into it.

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <new>

#include "media/projects/clipvane/NkProject.h"
#include "media/projects/clipvane/TamDoc.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

using namespace nk;

namespace {

// Returns 0 so that Insert can pass the failure straight on as its own result.
int ArrayFull() {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModuleArray, 0, 4);
    return 0;
}

// An index outside the array appends: with 3 items, index 2 inserts before the last one and index
// 3 or -1 adds at the end. On failure the item was not taken, and the caller still has to delete
// it.
template <class Array> int Insert(Array& array, INT_PTR index, CObject* item) {
    try {
        if (index < 0 || index >= array.GetSize())
            array.Add(item);
        else
            array.InsertAt(index, item);
    } catch (CMemoryException* e) {
        e->Delete();
        return ArrayFull();
    } catch (const std::bad_alloc&) {
        return ArrayFull();
    }
    return 1;
}

} // namespace

// ---- model -------------------------------------------------------------------

int CnkVolCtrlArray::fnAddVolCtrl(CnkVolCtrl* point) {
    return Insert(*this, -1, point);
}

int CnkVolCtrlArray::fnInsertVolCtrl(int index, CnkVolCtrl* point) {
    return Insert(*this, index, point);
}

// The array stores bare pointers, so the points are deleted first and the pointers dropped after.
// A second call finds an empty array and does nothing.
void CnkVolCtrlArray::fnDeleteAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

int CnkTrack::fnAddClip(CnkClipBase* clip) {
    return Insert(*this, -1, clip);
}

int CnkTrack::fnInsertClip(int index, CnkClipBase* clip) {
    return Insert(*this, index, clip);
}

void CnkTrack::fnDeleteAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete GetAt(i);
    RemoveAll();
}

CnkEffectClip::CnkEffectClip() : CnkClipBase(CNK_EFFECT), m_effect{} {
    // A negative number marks an effect that holds nothing yet; CopyEffect treats one that is
    // still negative after unpacking as a failure.
    m_effect.number = -1;
}

CnkEffectClip::~CnkEffectClip() {
    // This also runs for an effect that was not filled, and for one that CopyEffect already
    // deleted on its failure path, so the call has to accept both.
    Tx().vxClipDelete(&m_effect);
}

// What copies of a project share through their shared_ptr. It owns the six tracks, which in turn
// delete their clips, and the save settings.
struct CnkProject::Parts {
    CnkTrack* tracks[6] = {};
    VIOSAVEINFO* settings = nullptr;
    Parts() {
        for (CnkTrack*& t : tracks)
            t = new CnkTrack;
    }
    ~Parts() {
        for (CnkTrack* t : tracks)
            delete t;
        FreeSaveSettings(settings);
    }
    // A copy would hold the same bare pointers and delete the tracks a second time.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
};

// Indexes into Parts::tracks; the number of names must match the size of that array.
enum { kVideoA, kTransition, kVideoB, kTitleTrack, kAudio1, kAudio2 };

CnkProject::CnkProject() : m_parts(std::make_shared<Parts>()) {}

CnkProject::~CnkProject() {
    fnClean();
}

int CnkProject::fnClean() {
    if (!m_parts)
        return 0;
    // Read before the reset, because the reset may free the settings. A second call finds no parts
    // and returns 0.
    const int had = m_parts->settings ? 1 : 0;
    m_parts.reset();
    return had;
}

CnkTrack* CnkProject::fnGetVideoA() const {
    return m_parts ? m_parts->tracks[kVideoA] : nullptr;
}
CnkTrack* CnkProject::fnGetTransition() const {
    return m_parts ? m_parts->tracks[kTransition] : nullptr;
}
CnkTrack* CnkProject::fnGetVideoB() const {
    return m_parts ? m_parts->tracks[kVideoB] : nullptr;
}
CnkTrack* CnkProject::fnGetTitle() const {
    return m_parts ? m_parts->tracks[kTitleTrack] : nullptr;
}
CnkTrack* CnkProject::fnGetAudio1() const {
    return m_parts ? m_parts->tracks[kAudio1] : nullptr;
}
CnkTrack* CnkProject::fnGetAudio2() const {
    return m_parts ? m_parts->tracks[kAudio2] : nullptr;
}
tagVIOSAVEINFO* CnkProject::fnGetSaveSettings() const {
    return m_parts ? m_parts->settings : nullptr;
}

// ---- conversion --------------------------------------------------------------

namespace {

// The frame of a fade point at share s of a clip: the duration as samples
// at the clip's audio rate, the share of them as a time in whole
// milliseconds, snapped to a frame.
DWORD FadeFrame(DWORD durationMs, DWORD rate, double share) {
    // Guards the division below; without a sample rate the fade point falls on frame 0.
    if (rate == 0)
        return 0;
    // Each step drops its fraction. For 1001 ms at 22050 samples per second and share 0.3: 22072
    // samples, then 6621 of them, then 300 ms, which is turned into frames.
    const double n = std::trunc(double(durationMs) / 1000.0 * double(rate));
    const double m = std::trunc(n * share);
    const int64_t ms = int64_t(std::trunc(m * 1000.0 / double(rate)));
    return DWORD(FramesOf(ms));
}

// Fades go to silence; the ends that are not faded, and the fade points,
// take the clip's level.
int BuildVolume(CnkVolCtrlArray& points, DWORD fadeIn, DWORD fadeOut, double volume, DWORD rate,
                DWORD durationMs) {
    // A volume of 1.0 gives 100 percent; 2.5 would give 250 and is held at 200.
    double level = volume * 100.0;
    if (level > 200.0)
        level = 200.0;
    struct Point {
        DWORD frame;
        double level;
    } wanted[4];
    // The fade values count only as zero or not: a fade in reaches the level at 30 percent of the
    // clip, a fade out leaves it at 70 percent. Both fades give four points, with levels 0, level,
    // level, 0, which is all the array holds; no fades give two points at the level.
    int count = 0;
    wanted[count++] = {0, fadeIn ? 0.0 : level};
    if (fadeIn)
        wanted[count++] = {FadeFrame(durationMs, rate, 0.3), level};
    if (fadeOut)
        wanted[count++] = {FadeFrame(durationMs, rate, 0.7), level};
    wanted[count++] = {DWORD(FramesOf(durationMs)), fadeOut ? 0.0 : level};
    for (int i = 0; i < count; ++i) {
        auto* point = new CnkVolCtrl(wanted[i].frame, wanted[i].level);
        if (!points.fnAddVolCtrl(point)) {
            // A refused point still belongs to this function. The points added before it go as
            // well, so a failure leaves the envelope empty rather than cut short.
            delete point;
            points.fnDeleteAll();
            return 0;
        }
    }
    return 1;
}

// The duration passes through LimitDuration just as it does for the envelope, so the last volume
// point falls on the clip's last frame boundary.
void Common(const CzClipBase& source, CnkClipBase& clip) {
    clip.m_dwStart = DWORD(FramesOf(source.m_dwStart));
    clip.m_dwDuration = DWORD(FramesOf(LimitDuration(source.m_dwDuration)));
    clip.m_dwOffset = DWORD(FramesOf(source.m_dwOffset));
}

int ConvertVideo(const CzVideoClip& source, CnkVideoClip& clip) {
    clip.m_strPath = source.m_strPath;
    clip.m_dwValue = source.m_dwValue;
    clip.m_dwFileTime = source.m_dwFileTime;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    // The record was zeroed and one byte is held back, so the name stays terminated; a longer path
    // is cut.
    std::strncpy(info.szFileName, source.m_strPath, sizeof info.szFileName - 1);
    // Remembers whether an error was on record before the query. An error left by a failed query
    // is then wiped, while one recorded earlier is kept.
    const int recorded = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Only files are asked about: a project that names a device or a pipe
    // must not stall the import.
    struct stat facts {};
    // stat follows symbolic links, so a link to a regular file passes too.
    const bool file = stat(info.szFileName, &facts) == 0 && S_ISREG(facts.st_mode);
    if (!file || zVideoGetFileInfo(&info) < 1) {
        // A file that cannot be described keeps its clip, without sound.
        if (recorded == 0)
            c32ResetDLLErrInfo();
        clip.m_dwHasAudio = 0;
        return 1;
    }
    // The sample rate for the envelope comes from the media file itself, whereas ConvertAudio uses
    // the rate stored in the project. A silent file keeps an empty envelope and still counts as
    // converted.
    clip.m_dwHasAudio = info.wHasAudio ? 1 : 0;
    int result = 1;
    if (clip.m_dwHasAudio)
        result = BuildVolume(clip.m_volume, source.m_dwFadeIn, source.m_dwFadeOut, source.m_dVolume,
                             info.dwSamplesPerSec, LimitDuration(source.m_dwDuration));
    // Reached only after a successful query, and whether or not the envelope could be built.
    zVideoFreeFileInfo(&info);
    return result;
}

int ConvertAudio(const CzAudioClip& source, CnkAudioClip& clip) {
    clip.m_strPath = source.m_strPath;
    clip.m_dwValue = source.m_dwValue;
    clip.m_dwFileTime = source.m_dwFileTime;
    return BuildVolume(clip.m_volume, source.m_dwFadeIn, source.m_dwFadeOut, source.m_dVolume,
                       source.m_dwSamplesPerSec, LimitDuration(source.m_dwDuration));
}

int ConvertTitle(const CzTitleClip& source, CnkTitleClip& clip) {
    const CzClrText& text = source.m_text;
    // An empty title fails the whole import. The check also makes sure that character 0 exists for
    // the font query below.
    if (text.fnGetCharNo() < 1) {
        c32SetDLLErrInfo(nullptr, 4019, 2, kModuleModel, 5, 6);
        return 0;
    }
    // Starts at a value that matches no alignment, so no alignment flag is set unless the text
    // supplies one.
    int align = -1;
    text.fnGetKAWL(nullptr, &align, nullptr, nullptr);
    clip.m_dwFlags = CNK_TITLE_TEXT;
    if (align == CZTA_LEFT)
        clip.m_dwFlags |= CNK_TITLE_LEFT;
    else if (align == CZTA_CENTER)
        clip.m_dwFlags |= CNK_TITLE_CENTER;
    else if (align == CZTA_RIGHT)
        clip.m_dwFlags |= CNK_TITLE_RIGHT;
    std::string chars;
    for (int i = 0; i < text.fnGetCharNo(); ++i) {
        const WORD code = text.fnGetChar(i)->fnGetCode();
        // Codes above 0xFF are double-byte characters, written high byte first: 0x82A0 becomes the
        // bytes 82 A0, while 0x41 stays a single byte.
        if (code > 0xFF)
            chars.push_back(char(code >> 8));
        chars.push_back(char(code & 0xFF));
    }
    clip.m_strText = CString(chars.data(), int(chars.size()));
    BYTE font[CZFONTREC_SIZE] = {};
    const DWORD mark = 0xFFFFFFFFu;
    std::memcpy(font, &mark, 4);
    // The font of the first character stands for the whole title; later changes of font are not
    // carried over.
    if (!text.fnGetChar(0)->fnGetFont(font)) {
        c32SetDLLErrInfo(nullptr, 4019, 2, kModuleModel, 5, 7);
        return 0;
    }
    double points = 0;
    // The fields sit at byte offsets in a raw record, so they are copied out rather than read
    // through a cast pointer.
    std::memcpy(&points, font + CZFONTREC_SIZE_AT, sizeof points);
    std::memcpy(&clip.m_logFont, font + CZFONTREC_LOGFONT_AT, sizeof clip.m_logFont);
    std::memcpy(&clip.m_dwFontValue, font + CZFONTREC_NUMBER_AT, 4);
    // Converting a double outside the DWORD range is undefined in C++, so NaN, negative and too
    // large sizes become 0. A size of 12.7 becomes 12.
    clip.m_dwPointSize = std::isfinite(points) && points >= 0 && points < 4294967296.0 ? DWORD(points) : 0;
    clip.m_dwColor = 0xFFFFFF;
    // Source styles 3 to 15 map to 0 to 12, so 7 becomes 4; other values fall back to 0.
    clip.m_dwStyle = source.m_dwStyle >= 3 && source.m_dwStyle <= 15 ? source.m_dwStyle - 3 : 0;
    return 1;
}

// Copies the effect by packing it to bytes and unpacking them, so that the clip has its own data
// once the document is gone. The first vxPack call, without a buffer, only yields the length.
int CopyEffect(const CzEffectClip& source, CnkEffectClip& clip) {
    const int length = Tx().vxPack(&source.m_effect, nullptr);
    // A length of zero or less also leaves the pointer null and is reported in the same way as a
    // failed allocation.
    std::unique_ptr<BYTE[]> bytes(length > 0 ? new (std::nothrow) BYTE[size_t(length)] : nullptr);
    if (!bytes) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleModel, 5, 5);
        return 0;
    }
    Tx().vxPack(&source.m_effect, bytes.get());
    if (!Tx().vxUnpack(&clip.m_effect, bytes.get(), length) || clip.m_effect.number < 0) {
        Tx().vxClipDelete(&clip.m_effect);
        return 0;
    }
    return 1;
}

// The model clip of a source clip: its common part always, the rest of its
// kind when `full`.
CnkClipBase* Convert(const CzClipBase& source, bool full) {
    // Holds the clip until it is complete, so a failed conversion frees it on return. Only audio
    // and title clips heed `full`; the other kinds are converted the same way in both cases.
    std::unique_ptr<CnkClipBase> clip;
    int ok = 1;
    switch (source.m_dwClass) {
    case kVideo: {
        auto c = std::make_unique<CnkVideoClip>();
        ok = ConvertVideo(static_cast<const CzVideoClip&>(source), *c);
        clip = std::move(c);
        break;
    }
    case kAudio: {
        auto c = std::make_unique<CnkAudioClip>();
        if (full)
            ok = ConvertAudio(static_cast<const CzAudioClip&>(source), *c);
        clip = std::move(c);
        break;
    }
    case kImage: {
        auto c = std::make_unique<CnkImageClip>();
        c->m_strPath = static_cast<const CzImageClip&>(source).m_strPath;
        clip = std::move(c);
        break;
    }
    case kTitle: {
        auto c = std::make_unique<CnkTitleClip>();
        if (full)
            ok = ConvertTitle(static_cast<const CzTitleClip&>(source), *c);
        clip = std::move(c);
        break;
    }
    case kColor: {
        auto c = std::make_unique<CnkColorClip>();
        c->m_dwColor = static_cast<const CzColorClip&>(source).m_dwColor;
        clip = std::move(c);
        break;
    }
    case kEffect: {
        auto c = std::make_unique<CnkEffectClip>();
        ok = CopyEffect(static_cast<const CzEffectClip&>(source), *c);
        clip = std::move(c);
        break;
    }
    // A class without a counterpart in the model yields null, which Place turns into a failed
    // import.
    default:
        return nullptr;
    }
    if (!ok)
        return nullptr;
    Common(source, *clip);
    return clip.release();
}

// Takes over the clip in all cases: the track owns it on success, and it is deleted here on
// failure. A null from Convert counts as a failure.
int Place(CnkTrack* track, CnkClipBase* clip) {
    if (!clip)
        return 0;
    if (!track->fnAddClip(clip)) {
        delete clip;
        return 0;
    }
    return 1;
}

int ConvertDocument(CTamDoc& doc, CnkProject& project) {
    CnkProject::Parts& parts = *project.m_parts;
    // Track 0: transitions to their track, the clips between them to A and
    // B in turn.
    const auto& board = doc.m_tracks[0]->m_clips;
    // Two clips joined by a transition must lie on opposite tracks. For clip, effect, clip, clip,
    // the first goes to A, the second to B and the third back to A. Clips with no transition
    // between them stay on A, because only a following effect turns toA off.
    bool toA = true;
    for (size_t i = 0; i < board.size(); ++i) {
        const CzClipBase& source = *board[i];
        // Audio and title clips on this track keep only their times, without path, envelope or
        // text.
        CnkClipBase* clip = Convert(source, source.m_dwClass != kAudio && source.m_dwClass != kTitle);
        CnkTrack* track;
        if (source.m_dwClass == kEffect) {
            track = parts.tracks[kTransition];
        } else if (toA) {
            track = parts.tracks[kVideoA];
            if (i + 1 < board.size() && board[i + 1]->m_dwClass == kEffect)
                toA = false;
        } else {
            track = parts.tracks[kVideoB];
            toA = true;
        }
        if (!Place(track, clip))
            return 0;
    }
    // Listed in the order of document tracks 1 to 3. A failure part way leaves the tracks partly
    // filled; fnnkReadProj then cleans the project.
    const int targets[] = {kTitleTrack, kAudio1, kAudio2};
    for (int t = 1; t < 4; ++t)
        for (const auto& source : doc.m_tracks[t]->m_clips)
            if (!Place(parts.tracks[targets[t - 1]], Convert(*source, true)))
                return 0;
    return 1;
}

} // namespace

extern "C" int fnnkReadProj(const char* path, CnkProject* project) {
    // A project that has been cleaned has no parts and cannot be read into again until another
    // project is assigned to it.
    if (!project || !project->m_parts) {
        c32SetDLLErrInfo(nullptr, 3200, 2, kModuleDoc, 4, 1);
        return 0;
    }
    std::unique_ptr<CTamDoc> doc;
    try {
        doc = std::make_unique<CTamDoc>();
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 4, 2);
        return 0;
    }
    // Nothing in the project has been changed up to here, which is what leaves it intact when the
    // file cannot be read.
    if (!doc->fnOpen(path))
        return 0;
    int ok = 0;
    try {
        project->m_strVersion = doc->m_strVersion;
        project->m_strText1 = doc->m_strText1;
        project->m_strText2 = doc->m_strText2;
        // The settings change hands, so the document no longer frees them. Those of an earlier
        // read are replaced, whereas clips are appended.
        VIOSAVEINFO* settings = doc->fnTakeSettings1();
        FreeSaveSettings(project->m_parts->settings);
        project->m_parts->settings = settings;
        ok = ConvertDocument(*doc, *project);
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleModel, 5, 4);
    } catch (CMemoryException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleModel, 5, 4);
    }
    // This also drops clips from earlier successful reads. Copies of the project keep the shared
    // tracks, including clips this read had already added; the version and text strings stay as
    // set above.
    if (!ok)
        project->fnClean();
    return ok;
}

extern "C" int fnIsNkProject(const char* path) {
    if (!path || !path[0])
        return 0;
    const std::u16string wide = kn::ToOle(path);
    const OLECHAR* name = reinterpret_cast<const OLECHAR*>(wide.c_str());
    // A file that is not a storage gives S_FALSE, which is a success code, so the test has to be
    // for S_OK itself. Plain files end here with 0 even if fnnkReadProj could read them.
    if (StgIsStorageFile(name) != S_OK)
        return 0;
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(name, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)) ||
        !storage)
        return 0;
    int result = 0;
    {
        // The inner block ends the stream's life before the storage is released.
        COleStreamFile stream;
        if (stream.OpenStream(storage, "Contents", CFile::modeRead | CFile::shareExclusive)) {
            try {
                if (stream.GetLength() > 0) {
                    CTamDoc doc;
                    CArchive ar(&stream, CArchive::load, 4096);
                    ar.m_strFileName = path;
                    // Only the header is read, not the clips. A header that is refused shows
                    // itself by an exception, which skips the next line and leaves the result at
                    // 0.
                    doc.SerializeHeader(ar);
                    result = 1;
                }
            } catch (CException* e) {
                // MFC exceptions are thrown as pointers and must be freed by the handler. Here
                // they only mean that the answer is no.
                e->Delete();
            } catch (const std::bad_alloc&) {
            }
            stream.Close();
        }
    }
    storage->Release();
    return result;
}
