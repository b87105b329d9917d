// projdump FILE: prints what a video editor project holds, section by
// section, through the project reader. A section that does not read says
// so with the error record's code, and the dump goes on with the next one.
// A project of the other editor is read into the import model and printed
// track by track.
// Exit status: 0 when the file opened, 1 when it is no project, 2 on bad
// arguments.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/projects/clipvane/NkProject.h"
#include "media/projects/projreader/ProjReader.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

namespace {

// Hours, minutes, seconds and frames 1, 2, 3 and 4 become "01:02:03:04". Negative hours stand for
// a time that is not set and give dashes.
std::string Time(const DVPTIMECODE& t) {
    if (t.Hours() < 0)
        return "--:--:--:--";
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02u:%02u:%02u", static_cast<int>(t.Hours()), t.Minutes(),
                  t.Seconds(), t.Frames());
    return text;
}

// A stored text field, cut at its terminator or its end.
std::string Field(const BYTE* bytes, size_t size) {
    // The length is tested before the byte, so a field filled to its end without a terminator is
    // not read past it. Four bytes "ab", zero, "x" give "ab".
    size_t n = 0;
    while (n < size && bytes[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The open calls return nonzero on success, so a zero result is the failure. Callers write
// !Failed(name, open()): the section is opened while the argument is evaluated, and its data is
// read only if that worked.
bool Failed(const char* section, int result) {
    if (result)
        return false;
    int code = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
    std::printf("%s: not read (error %d, module %d)\n", section, code, module);
    // The record is cleared after its code has been read. Otherwise the next section that fails
    // could report this one's error.
    c32ResetDLLErrInfo();
    return true;
}

// Call this only after zveOpenDSPrj has succeeded, because the project pointers are followed
// without a check.
void Project(const DVPSECTIONS& s) {
    const DVPPROJECT& p = *s.project;
    const DVPPROJ& proj = *p.proj;
    // The string that Field returns lives until the end of the whole statement, so its c_str()
    // stays valid during the printf. The same holds for the other prints in this program.
    std::printf("project: \"%s\", %d frames a second, preferences %s\n", Field(proj.bytes, 260).c_str(),
                static_cast<int>(proj.FramesPerSecond()), p.pref ? "read" : "none");
    // Either text may be absent. A null pointer must not reach %s, so it is printed as an empty
    // string.
    std::printf("  subject \"%s\", comment \"%s\"\n", p.info->subject ? p.info->subject : "",
                p.info->comment ? p.info->comment : "");
    for (int t = 0; t < DVP_TRACKS; ++t) {
        const DWORD count = proj.Track(t).ItemCount();
        if (!count)
            continue;
        std::printf("  track %d: %u items\n", t, count);
        // The count comes from the project record and the items from a separate array. When that
        // array is absent, the track still shows its count, but no items are listed.
        if (!proj.items[t])
            continue;
        for (DWORD i = 0; i < count; ++i) {
            const DVPITEM& item = proj.items[t][i];
            std::printf(
                "    item %u: kind %d, file %u, %s to %s, start %s, overlay %u, %u level points, %u cues%s\n",
                i, static_cast<int>(item.Kind()), item.FileId(), Time(item.InPoint()).c_str(),
                Time(item.OutPoint()).c_str(), Time(item.Start()).c_str(), item.OverlayKind(),
                item.LevelPointCount(), item.CueCount(), item.note ? ", a note" : "");
            for (DWORD k = 0; k < item.LevelPointCount(); ++k)
                std::printf("      level %s %d\n", Time(item.levelPoints[k].Time()).c_str(),
                            static_cast<int>(item.levelPoints[k].Level()));
        }
    }
}

// Each section has its own condition, so one that fails skips only its own lines. The pointers in
// s are followed only after the matching open call has succeeded.
void Sections(const DVPSECTIONS& s) {
    if (!Failed("cues", zveOpenCue()))
        for (DWORD i = 0; i < s.cues->count; ++i)
            std::printf("cue %u: %s \"%s\"\n", i, Time(s.cues->cues[i].Time()).c_str(),
                        s.cues->cues[i].Name());
    // A section can open and still hold no svop record. Nothing is printed for it then, and pvop
    // is not touched.
    if (!Failed("formats", zveOpenFormat()) && s.format->svop)
        std::printf("formats: rate %u (%u thousandths), %u segments%s\n", s.format->svop->U16(6),
                    s.format->svop->U16(524), s.format->pvop->SegmentCount(),
                    s.format->ruse ? ", reuse record" : "");
    if (!Failed("effects", zveOpenEffect()))
        for (DWORD i = 0; i < s.effects->count; ++i) {
            const DVPEFFECT& e = s.effects->effects[i];
            // An effect without a key header is shown with 0 keys.
            std::printf("effect %u: flags 0x%x, %u keys, %u option bytes\n", i, e.Flags(),
                        e.keyHeader ? e.keyHeader->KeyCount() : 0, e.OptionSize());
        }
    if (!Failed("overlays", zveOpenOverlay()))
        for (DWORD i = 0; i < s.overlays->count; ++i) {
            const DVPOVERLAY& o = s.overlays->overlays[i];
            // This zero also guards the loop below: k < keys is tested first, so a null keyHeader
            // is never followed there.
            const DWORD keys = o.keyHeader ? o.keyHeader->KeyCount() : 0;
            std::printf("overlay %u: kind %u, %u keys over %u frames\n", i, o.Kind(), keys,
                        o.keyHeader ? o.keyHeader->Length() : 0);
            for (DWORD k = 0; k < keys && o.keyHeader->overlayKeys; ++k)
                std::printf("  key at %u: %g\n", o.keyHeader->overlayKeys[k].U32(0),
                            o.keyHeader->overlayKeys[k].F32(4));
        }
    if (!Failed("paths", zveOpenPath()))
        for (WORD i = 0; i < s.paths->header.Count(); ++i)
            std::printf("path %u: id %u, \"%s\"\n", i, s.paths->ids[i],
                        Field(s.paths->paths[i].bytes, 64).c_str());
    // Opening can succeed while the titles pointer stays null, so both are tested.
    if (!Failed("titles", zveOpenTitle()) && s.titles)
        for (WORD i = 0; i < s.titles->Count(); ++i)
            std::printf("title %u: flags 0x%x, \"%s\"\n", i, s.titles->titles[i].Flags(),
                        s.titles->titles[i].text ? s.titles->titles[i].text : "");
    if (!Failed("colours", zveOpenColor()))
        for (LONG i = 0; i < s.colours->count; ++i) {
            const DVPCOLOUR& c = s.colours->colours[i];
            std::printf("colour %d: %u keys", static_cast<int>(i), c.KeyCount());
            // A key may lack its value and then prints as 0. Values are padded to six digits, so
            // 0xff appears as 0x0000ff.
            for (DWORD k = 0; k < c.KeyCount() && c.keys; ++k)
                std::printf(" (%u: 0x%06x)", c.keys[k].word, c.keys[k].value ? *c.keys[k].value : 0);
            std::printf("\n");
        }
    if (!Failed("scratch pad", zveOpenScratch()) && s.scratch->header)
        std::printf("scratch pad: %d entries\n", s.scratch->header->Count());
    if (!Failed("filters", zveOpenFilter()) && s.filters->list) {
        // The list is raw bytes. Its first 12 are viewed as a stored record to get the version and
        // the number of filters.
        const DvpStored<12>& head = *reinterpret_cast<const DvpStored<12>*>(s.filters->list);
        std::printf("filter list: version 0x%x, %u filters\n", head.U32(4), head.U32(8));
        for (DWORD i = 0; i < head.U32(8); ++i) {
            // Entries start at byte 532 and are 344 bytes each, so the third one (i = 2) starts at
            // 532 + 688 = 1220. Within an entry, the 16-byte text at 24 ends where the 64-byte
            // text at 40 begins. The printed number is i + 1, so it counts from 1.
            const BYTE* entry = s.filters->list + 532 + 344 * i;
            std::printf("  filter %u: \"%s\" (%s)\n", i + 1, Field(entry + 40, 64).c_str(),
                        Field(entry + 24, 16).c_str());
        }
        // The uses have their own count, separate from the number of filters in the list, and are
        // numbered from 0.
        for (DWORD k = 0; k < s.filters->bodies->count; ++k) {
            const DVPFILTERREC& r = *s.filters->bodies->records[k];
            std::printf("  use %u: %u head keys, %u slots\n", k, r.KeyCount(), r.SlotCount());
            for (DWORD n = 0; n < r.SlotCount(); ++n)
                std::printf("    slot %u: %u option bytes, %u keys\n", n, r.slots[n].OptionSize(),
                            r.slots[n].KeyCount());
        }
    }
    if (!Failed("files", zveOpenFiles())) {
        const DVPFILES& f = *s.files;
        // Ids and files are parallel arrays: videoIds[i] belongs to videoFiles[i]. The audio and
        // image loops below pair theirs the same way.
        for (WORD i = 0; i < f.header.VideoCount(); ++i) {
            const DVPAVFILE& v = f.videoFiles[i];
            // The path field starts after the first four bytes of the record and takes up to 260.
            // A missing video format counts as 0 bytes, and the proxy is named only when there is
            // one.
            std::printf("video file %u: id %u, \"%s\", video format %u bytes, audio format %u bytes%s\n", i,
                        f.videoIds[i], Field(v.bytes + 4, 260).c_str(),
                        v.videoFormat ? v.VideoFormatSize() : 0, v.audioFormatSize,
                        v.proxy ? (std::string(", proxy \"") + v.proxy + "\"").c_str() : "");
        }
        for (WORD i = 0; i < f.header.AudioCount(); ++i)
            std::printf("audio file %u: id %u, \"%s\", format %u bytes\n", i, f.audioIds[i],
                        Field(f.audioFiles[i].bytes + 4, 260).c_str(), f.audioFiles[i].audioFormatSize);
        for (WORD i = 0; i < f.header.ImageCount(); ++i)
            std::printf("image file %u: id %u, \"%s\"%s\n", i, f.imageIds[i],
                        Field(f.imageFiles[i].bytes + 4, 260).c_str(),
                        f.imageFiles[i].proxy
                            ? (std::string(", proxy \"") + f.imageFiles[i].proxy + "\"").c_str()
                            : "");
    }
}

// The names are string literals, so the caller frees nothing. A kind that is not listed gives "?",
// and the dump goes on.
const char* KindName(DWORD kind) {
    switch (kind) {
    case CNK_VIDEO:
        return "video";
    case CNK_IMAGE:
        return "image";
    case CNK_COLOR:
        return "colour";
    case CNK_EFFECT:
        return "transition";
    case CNK_TITLE:
        return "title";
    case CNK_AUDIO:
        return "audio";
    default:
        return "?";
    }
}

void Volume(const CnkVolCtrlArray& points) {
    std::printf("      volume");
    if (points.fnGetSize() == 0)
        std::printf(" none");
    for (int i = 0; i < points.fnGetSize(); ++i)
        std::printf(" (%u, %.1f)", points.fnGetAt(i)->m_dwFrame, points.fnGetAt(i)->m_dLevel);
    std::printf("\n");
}

void Track(const char* name, const CnkTrack* track) {
    std::printf("%s: %d clips\n", name, track->fnGetClipNo());
    for (int i = 0; i < track->fnGetClipNo(); ++i) {
        const CnkClipBase* c = track->fnGetClip(i);
        // Positions and lengths are plain frame counts here, not the time codes that the other
        // project format prints.
        std::printf("  %s at frame %u, %u frames, offset %u\n", KindName(c->m_dwKind), c->m_dwStart,
                    c->m_dwDuration, c->m_dwOffset);
        // m_dwKind decides which derived class the clip is cast to. static_cast checks nothing at
        // run time, so kind and class must agree. A clip of another kind gets only the line above.
        switch (c->m_dwKind) {
        case CNK_VIDEO: {
            auto* v = static_cast<const CnkVideoClip*>(c);
            std::printf("      \"%s\", sound %s\n", static_cast<const char*>(v->m_strPath),
                        v->m_dwHasAudio ? "yes" : "no");
            Volume(v->m_volume);
            break;
        }
        case CNK_AUDIO: {
            auto* a = static_cast<const CnkAudioClip*>(c);
            std::printf("      \"%s\"\n", static_cast<const char*>(a->m_strPath));
            Volume(a->m_volume);
            break;
        }
        case CNK_IMAGE:
            std::printf("      \"%s\"\n",
                        static_cast<const char*>(static_cast<const CnkImageClip*>(c)->m_strPath));
            break;
        case CNK_COLOR:
            // The colour is padded to six hexadecimal digits: 0xFF prints as 0000FF.
            std::printf("      colour %06X\n", static_cast<const CnkColorClip*>(c)->m_dwColor);
            break;
        case CNK_EFFECT: {
            auto* e = static_cast<const CnkEffectClip*>(c);
            std::printf("      \"%s\" of %s, direction %u\n", e->m_effect.name, e->m_effect.module,
                        e->m_effect.direction);
            break;
        }
        case CNK_TITLE: {
            auto* t = static_cast<const CnkTitleClip*>(c);
            std::printf("      \"%s\" in %s %u pt, flags %X, style %u\n",
                        static_cast<const char*>(t->m_strText), t->m_logFont.lfFaceName, t->m_dwPointSize,
                        t->m_dwFlags, t->m_dwStyle);
            break;
        }
        }
    }
}

// The other editor's projects, read into the import model.
int Foreign(const char* path) {
    // Each way out of this function calls zVideoExit, so an added return must do so too.
    zVideoInit();
    CnkProject project;
    if (!fnnkReadProj(path, &project)) {
        zVideoExit();
        return -1;
    }
    // The file has already been read at this point. fnIsNkProject only chooses between the words
    // "compound file" and "plain file", so a false result is no failure.
    std::printf("other editor's project, version %s, %s\n", static_cast<const char*>(project.m_strVersion),
                fnIsNkProject(path) ? "compound file" : "plain file");
    std::printf("texts \"%s\", \"%s\"; save settings %s\n", static_cast<const char*>(project.m_strText1),
                static_cast<const char*>(project.m_strText2),
                project.fnGetSaveSettings() ? "present" : "none");
    Track("video A", project.fnGetVideoA());
    Track("transitions", project.fnGetTransition());
    Track("video B", project.fnGetVideoB());
    Track("titles", project.fnGetTitle());
    Track("audio 1", project.fnGetAudio1());
    Track("audio 2", project.fnGetAudio2());
    // The project is cleaned before zVideoExit, because its destructor runs only at the return,
    // after that call.
    project.fnClean();
    zVideoExit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        // The usage text goes to stderr, so standard output carries nothing but the dump.
        std::fprintf(stderr, "usage: projdump FILE\n");
        return 2;
    }
    const char* path = argv[1];
    const int version = zveCheckDVPVersion(path);
    // A version of zero or less does not end the run: the file is first tried as the other
    // editor's project. Only when Foreign also returns -1 is the status 1.
    if (version <= 0) {
        if (Foreign(path) == 0)
            return 0;
        std::printf("%s: not a project file this reader knows\n", path);
        return 1;
    }
    BYTE header[20];
    DWORD size = 0;
    char subject[DVP_SUBJECT_SIZE], comment[DVP_COMMENT_SIZE];
    // The buffer is made at its maximum size and zeroed. Of what zveGetDVPInfo is given to fill,
    // only the size is printed.
    std::vector<BYTE> pinf(DVP_MAX_PINF, 0);
    zveGetDVPInfo(path, &size, header, pinf.data(), subject, comment);
    BYTE* preview = zveGetDVPPrev(path);
    std::printf("version %d, %u bytes, preview %s\n", version, size, preview ? "present" : "none");
    // The preview belongs to the caller and is only tested for presence. delete[] accepts a null
    // pointer, so a project without one needs no special case.
    delete[] preview;

    // The structure starts zeroed, so its pointers are null until the reader sets them. It must
    // outlive the calls that print from it.
    DVPSECTIONS sections{};
    if (!zveBegin(path, 0, &sections)) {
        std::printf("%s: does not open\n", path);
        return 1;
    }
    // The project section is opened before the others. If it fails, Sections still runs and prints
    // what can be read.
    if (!Failed("project", zveOpenDSPrj()))
        Project(sections);
    Sections(sections);
    // This closes what zveBegin opened, and comes last because both printing functions read
    // through the pointers in sections.
    zveEnd();
    return 0;
}
