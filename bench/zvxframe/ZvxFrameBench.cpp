// Frames of an animated vector document: 40 objects on a 720 x 576 frame
// (20 glyph outlines of DejaVu Sans at 90 pixels and 20 shapes: stars,
// boxes and ellipses), each filled, bordered 3 wide and drop-shadowed as in
// bench_vecrender. Half of them slide along straight two-node routes
// between keys of equal size and angle, so their rasters are kept; the
// other half grow from 1 to 1.5 and turn from 0 to 90 degrees between their
// keys, so their rasters are rebuilt every frame, five of those grouped and
// turning about the centre of their group.
//
// The document is written as a version-89 file (body in deflated blocks),
// read back with CzvxFile::fnReadFile, and every one of its 250 frames is
// rendered with fnGetFrame, then all of them once more interlaced. In the
// same run cairo draws the same paths at the same times through its own
// matrices, with fill, stroke and a shadow blurred as in bench_vecrender.
// Prints frames per second of each and their ratio, by the wall clock and
// by processor time, the time the reading took and the object list's
// fnGoTo time per frame.
//
//   bench_zvxframe [--frames N] [--font file.ttf] [--save frame.ppm] [--save-cairo frame.png] [--save-frame
//   n]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <cairo.h>

#include "bench/common/BenchCairo.h"
#include "bench/common/BenchShapes.h"
#include "bench/common/BenchStyle.h"
#include "bench/common/BenchTimer.h"
#include "bench/common/BenchVxCairo.h"
#include "bench/common/BenchVxDocument.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/Afx.h"
#include "platform/suite/z32zlib/Z32zlib.h"
#include "vector/objects/CzvxFile.h"

namespace {

using benchglyphs::Contours;
using benchtimer::Timer;
using benchtimer::Times;

using namespace benchstyle;
using namespace benchvxdoc;

bool WriteFile(const std::string& path, CvxObjs& list) {
    // The body: the object list in its archive form, then deflated in blocks
    // of at most 64000 bytes.
    CMemFile bodyFile;
    {
        CArchive ar(&bodyFile, CArchive::store);
        ar << list;
        ar.Close();
    }
    std::vector<BYTE> body(static_cast<size_t>(bodyFile.GetLength()));
    bodyFile.SeekToBegin();
    bodyFile.Read(body.data(), static_cast<UINT>(body.size()));

    CzvxHeader header;
    header.m_nObjects = list.fnGetObjNo();
    header.m_nWidth = kWidth;
    header.m_nHeight = kHeight;
    header.m_dPasteboard = 1.0;
    header.m_nFrames = 250;
    header.m_dFrameRate = 25.0;
    try {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << CzvxVersion() << header;
        const size_t blocks = (body.size() + CzvxFile::kBlockSize - 1) / CzvxFile::kBlockSize;
        ar << static_cast<LONG>(blocks);
        std::vector<BYTE> packed(CzvxFile::kBlockSize + CzvxFile::kBlockSize / 100 + 64);
        for (size_t at = 0; at < body.size(); at += CzvxFile::kBlockSize) {
            const DWORD n = static_cast<DWORD>(std::min<size_t>(CzvxFile::kBlockSize, body.size() - at));
            DWORD m = static_cast<DWORD>(packed.size());
            if (!zzCompress(n, body.data() + at, &m, packed.data()))
                return false;
            ar << static_cast<BYTE>(1) << static_cast<LONG>(m);
            ar.Write(packed.data(), m);
        }
        ar << static_cast<LONG>(0);
        ar.Close();
        file.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

void SavePpm(const char* path, CBuf& image) {
    std::vector<BYTE> px(static_cast<size_t>(kWidth) * kHeight * 3);
    image.bufGetMem(0, 0, kWidth, kHeight, px.data());
    if (FILE* f = std::fopen(path, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::fwrite(px.data(), 1, px.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    int frames = 250;
    int saveFrame = 125;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* save = nullptr;
    const char* saveCairo = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save"))
            save = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save-cairo"))
            saveCairo = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save-frame"))
            saveFrame = std::atoi(argv[i + 1]);
    }
    std::vector<Object> objects;
    if (!MakeObjects(font, &objects)) {
        std::fprintf(stderr, "cannot make the objects from the font %s\n", font);
        return 1;
    }
    char folder[MAX_PATH] = "";
    GetTempPath(sizeof folder, folder);
    const std::string path = std::string(folder) + "zvxframe-bench.vx";
    {
        CvxObjs list;
        BuildList(objects, list);
        const bool written = WriteFile(path, list);
        list.fnDeleteAll();
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }

    const Timer readTimer;
    CzvxFile file;
    if (!file.fnReadFile(path.c_str())) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const Times read = readTimer.Elapsed();
    DeleteFile(path.c_str());

    const double turnSign = TurnSign();

    // Both in turns of 25 frames, so that a change of the machine's load
    // falls on both alike.
    CairoFrames cairo(objects, turnSign);
    Times ours, goTo, theirs;
    CBuf image;
    for (int done = 0; done < frames;) {
        const int n = std::min(25, frames - done);
        for (int k = done; k < done + n; ++k) {
            const Timer frameTimer;
            if (!file.fnGetObjs().fnGoTo(k, frames)) {
                std::fprintf(stderr, "the list cannot go to frame %d\n", k);
                return 1;
            }
            goTo += frameTimer.Elapsed();
            if (!file.fnGetFrame(image, k, frames, FRAME_WHOLE)) {
                std::fprintf(stderr, "frame %d failed\n", k);
                return 1;
            }
            ours += frameTimer.Elapsed();
            if (save && k == saveFrame)
                SavePpm(save, image);
            image.bufFree();
        }
        const Timer cairoTimer;
        for (int k = done; k < done + n; ++k) {
            cairo.Draw(static_cast<double>(k) / (frames - 1));
            if (saveCairo && k == saveFrame)
                cairo.Save(saveCairo);
        }
        theirs += cairoTimer.Elapsed();
        done += n;
    }
    const Timer fieldsTimer;
    for (int k = 0; k < frames; ++k) {
        if (!file.fnGetFrame(image, k, frames, FRAME_FIELDS_SECOND_ODD)) {
            std::fprintf(stderr, "interlaced frame %d failed\n", k);
            return 1;
        }
        image.bufFree();
    }
    const Times fields = fieldsTimer.Elapsed();

    std::printf(
        "%d frames of %d x %d, %d objects (fill, border %.0f, drop shadow soft edge %d; half sliding, "
        "half growing and turning, %d of them grouped)\n",
        frames, kWidth, kHeight, file.fnGetObjs().fnGetObjNo(), kLineWidth, kShadowSoft, kGroupCount);
    std::printf("reading the version-89 file: %.1f ms\n", read.wall * 1000);
    std::printf("object list fnGoTo: %.3f ms a frame\n", goTo.wall * 1000 / frames);
    std::printf("                   frames/s (wall)  frames/s (processor)\n");
    std::printf("fnGetFrame       %14.1f  %20.1f\n", frames / ours.wall, frames / ours.cpu);
    std::printf("  interlaced     %14.1f  %20.1f\n", frames / fields.wall, frames / fields.cpu);
    std::printf("cairo            %14.1f  %20.1f\n", frames / theirs.wall, frames / theirs.cpu);
    std::printf("ratio            %14.2f  %20.2f  (fnGetFrame / cairo)\n", theirs.wall / ours.wall,
                theirs.cpu / ours.cpu);
    return 0;
}
