/*
 * Two entry points read a project through the zve calls. veDVPGetMediaFile opens it with an
 * OpenProject guard, walks the tracks and their items, pairs each movie item with its video file
 * by id and hands the result to the caller's callback until that returns 0.
 * veDVPGetSubjectDesciption needs no open project: it asks zveGetDVPInfo for both texts and copies
 * them into global memory with LockedText.
 */
#include "platform/suite/vedvp/VeDvp.h"

#include <cstring>
#include <string>
#include <vector>

#include "media/projects/projreader/ProjReader.h"
#include "platform/kernel/Memory.h"

namespace {

// The project reader holds one project at a time; it is ended on every
// path out.
struct OpenProject {
    // zveBegin receives the address of this member, and the pointers in it are used while the
    // project is open, so the object has to outlive that use.
    DVPSECTIONS sections{};
    bool open = false;
    explicit OpenProject(const char* path) { open = zveBegin(path, 1, &sections) > 0; }
    ~OpenProject() {
        if (open)
            zveEnd();
    }
};

// Turns a time code into a frame number: 0:01:02 and 3 frames at 25 per second gives 3 + 25 * 62 =
// 1553. The 64-bit factors keep the product from overflowing.
long long FrameOf(const DVPTIMECODE& t, LONG fps) {
    return t.Frames() + static_cast<long long>(fps) * (t.Seconds() + 60LL * (t.Minutes() + 60LL * t.Hours()));
}

// The block is zero-filled and one byte longer than the text, which supplies the terminator; a
// null text gives a one-byte block holding "".
HGLOBAL LockedText(const char* text, size_t limit) {
    const size_t n = text ? strnlen(text, limit) : 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 1);
    if (!block)
        return nullptr;
    auto* p = static_cast<char*>(GlobalLock(block));
    if (n)
        std::memcpy(p, text, n);
    return block;
}

}  // namespace

int veDVPGetMediaFile(VEDVPREQUEST* request) {
    if (!request || !request->pszProject || !request->pfnClip)
        return -1;
    OpenProject project(request->pszProject);
    // The order matters: the begin call comes first, then the two sections that are read below. A
    // failure here still ends an opened project through the guard's destructor.
    if (!project.open || zveOpenDSPrj() <= 0 || zveOpenFiles() <= 0)
        return -1;
    const DVPPROJECT* p = project.sections.project;
    const DVPFILES* files = project.sections.files;
    if (!p || !p->proj || !files)
        return -1;
    const DVPPROJ& proj = *p->proj;
    const LONG fps = proj.FramesPerSecond();
    request->nFramesPerSecond = fps > 0 ? static_cast<int>(fps) : 0;
    // A project without a rate still reports 0 to the caller, but the lengths are then computed at
    // 30 frames per second.
    const LONG rate = fps > 0 ? fps : 30;
    int given = 0;
    for (int track = 0; track < DVP_TRACKS; ++track) {
        const DVPITEM* items = proj.items[track];
        const DWORD count = proj.Track(track).ItemCount();
        for (DWORD i = 0; items && i < count; ++i) {
            const DVPITEM& item = items[i];
            if (item.Kind() < DVPITEM_MOVIE_FIRST || item.Kind() > DVPITEM_MOVIE_LAST)
                continue;
            // The item's file among the project's video files.
            const DVPAVFILE* file = nullptr;
            // The loop has no early exit, so with duplicate ids the last match is taken.
            for (WORD v = 0; v < files->header.VideoCount(); ++v)
                if (files->videoIds && files->videoIds[v] == item.FileId())
                    file = &files->videoFiles[v];
            if (!file)
                continue;
            const std::string path(reinterpret_cast<const char*>(file->bytes + 4),
                                   strnlen(reinterpret_cast<const char*>(file->bytes + 4), 260));
            const DVPTIMECODE& start = item.Start();
            // A start of 1:02:03 and 4 frames becomes the words 1 and 0x00040302.
            const DWORD words[2] = {static_cast<DWORD>(start.Hours()),
                                    static_cast<DWORD>(start.Minutes()) | static_cast<DWORD>(start.Seconds()) << 8 |
                                        static_cast<DWORD>(start.Frames()) << 16};
            const long long in = FrameOf(item.InPoint(), rate), out = FrameOf(item.OutPoint(), rate);
            const DWORD length = out > in ? static_cast<DWORD>(out - in) : 0;
            const std::string reel = file->reel ? std::string(file->reel, strnlen(file->reel, DVP_PROXY_NAME)) : "";
            // The text pointers belong to strings of this iteration, so the callback must copy
            // what it wants to keep. A clip on which it returns 0 is not counted.
            if (!request->pfnClip(path.c_str(), words, nullptr, static_cast<int>(length), reel.c_str()))
                return given;
            ++given;
        }
    }
    return given;
}

int veDVPGetSubjectDesciption(const char* path, HGLOBAL* subject, HGLOBAL* description) {
    if (subject)
        *subject = nullptr;
    if (description)
        *description = nullptr;
    if (!path)
        return 0;
    BYTE header[20];
    char s[DVP_SUBJECT_SIZE + 1] = {0};
    char d[DVP_COMMENT_SIZE + 1] = {0};
    if (zveGetDVPInfo(path, nullptr, header, nullptr, s, d) <= 0)
        return 0;
    if (subject)
        *subject = LockedText(s, DVP_SUBJECT_SIZE);
    if (description)
        *description = LockedText(d, DVP_COMMENT_SIZE);
    return 1;
}
