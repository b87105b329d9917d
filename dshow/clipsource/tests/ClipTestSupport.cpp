/*
 * Makes the test media, works out where whole GOPs lie in it, and builds clips, pieces and lists
 * from the result. A fixture's path goes both to ReadFile for its bytes and to NewClip for the
 * clip, and PieceEx needs the two to describe the same file, because it takes positions from the
 * bytes and hands them to the clip. SeekFor derives those positions from ScanGops, which relies on
 * no library scanner, so expected values are computed independently. ReadStream collects a list's
 * output for comparison with the file bytes.
 */
#include "dshow/clipsource/tests/ClipTestSupport.h"

#include <fstream>
#include <iterator>

namespace cliptest {

std::string VideoA() {
    // Closed GOPs let a cut start at a GOP without its neighbour, and the huge scene-change
    // threshold keeps the encoder from starting extra GOPs, so boundaries stay regular.
    return dstest::MakeMedia("a.m1v", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001", "-frames:v",
                                       "300", "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000",
                                       "-q:v", "10"});
}

std::string VideoB() {
    return dstest::MakeMedia("b.m1v", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=30000/1001", "-frames:v",
                                       "300", "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000",
                                       "-q:v", "10"});
}

std::string DropFrameVideo() {
    // The start lies two frames before the hour, so the drop-frame codes roll over inside the
    // first GOP.
    return dstest::MakeMedia("drop.m1v", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001", "-frames:v",
                                          "60", "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-flags", "+cgop",
                                          "-sc_threshold", "1000000000", "-timecode", "00:59:59;28", "-q:v", "10"});
}

std::string AudioA() {
    return dstest::MakeMedia("a.mp2", {"-f", "lavfi", "-i", "sine=f=440:d=10:sample_rate=44100", "-c:a", "mp2",
                                       "-b:a", "192k"});
}

std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Gop> ScanGops(const std::vector<BYTE>& file) {
    std::vector<Gop> gops;
    int next = 0;
    // A GOP header needs eight bytes here: the four-byte start code and the four that hold the
    // time code.
    for (size_t i = 0; i + 8 <= file.size(); ++i) {
        if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1)
            continue;
        if (file[i + 3] == 0xB8) {
            // The previous GOP's picture count is complete only now, so its sum gives this GOP's
            // first frame: counts of 13 and 13 put the third GOP at 26.
            if (!gops.empty())
                next += gops.back().frames;
            DWORD tc = static_cast<DWORD>(file[i + 4]) << 17 | static_cast<DWORD>(file[i + 5]) << 9 |
                       static_cast<DWORD>(file[i + 6]) << 1 | file[i + 7] >> 7;
            gops.push_back({i, next, 0, tc});
        } else if (file[i + 3] == 0x00 && !gops.empty()) {
            ++gops.back().frames;
        }
    }
    return gops;
}

const Gop* GopAt(const std::vector<Gop>& gops, int frame) {
    for (const Gop& g : gops)
        if (g.firstFrame == frame)
            return &g;
    return nullptr;
}

MPEGSEEKPOS SeekFor(const std::vector<BYTE>& file, int first, int last) {
    std::vector<Gop> gops = ScanGops(file);
    MPEGSEEKPOS pos{};
    const Gop* start = GopAt(gops, first);
    const Gop* after = GopAt(gops, last + 1);
    pos.dwStartPos = static_cast<DWORD>(start ? start->pos : 0);
    // Without a GOP after the last frame the piece ends with the file (its
    // sequence end code left out, when it has one).
    size_t end = file.size();
    if (end >= 4 && file[end - 4] == 0 && file[end - 3] == 0 && file[end - 2] == 1 && file[end - 1] == 0xB7)
        end -= 4;
    pos.dwEndPos = static_cast<DWORD>(after ? after->pos : end);
    // The last match wins: for frames 26 to 116 in GOPs of 13, that is the GOP starting at frame
    // 104.
    for (const Gop& g : gops)
        if (g.firstFrame <= last && g.firstFrame >= first)
            pos.dwLastGopPos = static_cast<DWORD>(g.pos);
    pos.lFirstFrame = first;
    pos.lLastFrame = last;
    pos.lFrameLimit = gops.empty() ? 0 : gops.back().firstFrame + gops.back().frames;
    return pos;
}

ComPtr<IMFileClip> NewClip(const std::string& path, bool video, DWORD rate) {
    auto* clip = new kn::clipsource::MFileClip(nullptr);
    ComPtr<IMFileClip> out(static_cast<IMFileClip*>(clip));
    std::u16string wide(path.begin(), path.end());
    out->SetFile(reinterpret_cast<LPCWSTR>(wide.c_str()), video, rate);
    return out;
}

ComPtr<IMpegCutList> NewCutList() {
    return ComPtr<IMpegCutList>(static_cast<IMpegCutList*>(new kn::clipsource::MpegCutList(nullptr)));
}

ComPtr<IClipsourceElement> PieceEx(IMFileClip* clip, const std::vector<BYTE>& file, int first, int last) {
    MPEGSEEKPOS pos = SeekFor(file, first, last);
    ComPtr<IClipsourceElement> piece;
    // The mark-out is exclusive while `last` is inclusive, so frames 26 to 116 become marks 26 and
    // 117.
    clip->CreateElementEx(piece.Put(), static_cast<float>(first), static_cast<float>(last + 1), &pos);
    return piece;
}

std::vector<BYTE> ReadStream(kn::clipsource::MpegCutList* list, LONG chunk) {
    std::vector<BYTE> out;
    // One lock spans the whole loop, so no other user of this lock can move the position between
    // SetPosition and Read.
    CAutoLock lock(list->StreamLock());
    ULONGLONG total = list->TotalSize();
    std::vector<BYTE> buffer(static_cast<size_t>(chunk));
    while (out.size() < total) {
        if (FAILED(list->SetPosition(out.size())))
            break;
        LONG got = 0;
        list->Read(buffer.data(), chunk, &got);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

} // namespace cliptest
