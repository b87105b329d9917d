// bench_wmfimport: a Windows metafile of 20,000 polygons and 5,000 ellipses
// (pens and brushes changing every 50 shapes) imported into shape objects by
// zfnOpenWMF, and in the same run drawn into SVG by wmf2svg. Prints both
// wall times and wmf2svg's time over the import's (1.0 or more: the import
// is as fast or faster).

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common/BenchTools.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/objects/import/tests/MetafileWriters.h"

// Assembles the metafile record by record in memory, writes it out, times the import and then lets
// the converter read the same file. One running shape number spans both loops, so the pen and
// brush changes keep their rhythm where polygons give way to ellipses. The imported objects are
// counted and freed before the converter starts, and times are printed only if both sides
// succeeded.
int main() {
    const std::string folder =
        std::filesystem::temp_directory_path() / ("wmfimport-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("KINOVIA_ROOT", (folder + "/root").c_str(), 1);
    setenv("KINOVIA_DISPLAY", "headless", 0);

    importtest::Wmf w;
    w.objects = 4;
    w.Rec(META_SETMAPMODE, {MM_ANISOTROPIC});
    w.Rec(META_SETWINDOWORG, {0, 0});
    // Metafile parameters stand in reverse order, height before width; the negative height makes y
    // run upwards.
    w.Rec(META_SETWINDOWEXT, {-10000, 10000});
    const int polygons = 20000, ellipses = 5000;
    int made = 0;
    auto restyle = [&](int n) {
        if (n % 50 != 0)
            return;
        // The first call has nothing to delete. Later ones free slots 0 and 1, which the new pen
        // and brush then take again, as a new object gets the lowest free slot.
        if (n > 0) {
            w.Rec(META_DELETEOBJECT, {0});
            w.Rec(META_DELETEOBJECT, {1});
        }
        // The unsigned product wraps at 32 bits and scatters the colours: n = 50 gives
        // 3,872,769,170, and the remainder is 0xD5C578.
        const int c = n * 2654435761u % 0xFFFFFF;
        w.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 1 + n % 7, 0, c & 0xFFFF, (c >> 16) & 0xFF});
        w.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, (c >> 4) & 0xFFFF, (c >> 12) & 0xFF, 0});
        w.Rec(META_SELECTOBJECT, {0});
        w.Rec(META_SELECTOBJECT, {1});
    };
    for (int i = 0; i < polygons; ++i, ++made) {
        restyle(made);
        // The remainder leaves room for centre and radius: at most 9,499 + 250 + 200 = 9,949,
        // inside the 10,000 window.
        const int x = (i * 37) % 9500, y = (i * 91) % 9500;
        std::vector<std::pair<int, int>> pts;
        for (int k = 0; k < 5; ++k) {
            // Corners lie 72 degrees apart, and adding i as radians turns each polygon
            // differently.
            const double a = k * 2 * M_PI / 5 + i;
            pts.push_back({x + 250 + static_cast<int>(200 * std::cos(a)), y + 250 + static_cast<int>(200 * std::sin(a))});
        }
        w.Poly(META_POLYGON, pts);
    }
    for (int i = 0; i < ellipses; ++i, ++made) {
        restyle(made);
        const int x = (i * 53) % 9600, y = (i * 29) % 9600;
        // Again in reverse order: bottom, right, top, left.
        w.Rec(META_ELLIPSE, {y + 50 + i % 300, x + 80 + i % 200, y, x});
    }
    const std::string wmf = folder + "/shapes.wmf", svg = folder + "/shapes.svg";
    importtest::WriteFile(wmf, w.Build());
    std::printf("metafile: %d polygons and %d ellipses, %ju bytes\n", polygons, ellipses,
                static_cast<uintmax_t>(std::filesystem::file_size(wmf)));

    benchtimer::Timer timer;
    CvxObjs* objs = nullptr;
    const int result = zfnOpenWMF(wmf.c_str(), CSize(720, 576), &objs, nullptr);
    const benchtimer::Times ours = timer.Elapsed();
    const int count = objs ? objs->fnGetObjNo() : 0;
    if (objs) {
        objs->fnDeleteAll();
        delete objs;
    }
    // An incomplete import would look fast, so anything but 25,000 objects ends the run without a
    // ratio.
    if (result != 1 || count != polygons + ellipses) {
        std::fprintf(stderr, "the import failed: result %d, %d objects\n", result, count);
        return 1;
    }
    const double theirs = benchtimer::RunTool({"wmf2svg", "-o", svg, wmf});
    std::filesystem::remove_all(folder);
    if (theirs < 0) {
        std::fprintf(stderr, "wmf2svg did not run (scripts/setup installs libwmf-bin)\n");
        return 1;
    }
    std::printf("zfnOpenWMF: %d objects in %.3f s (cpu %.3f s)\n", count, ours.wall, ours.cpu);
    std::printf("wmf2svg:    %.3f s\n", theirs);
    std::printf("ratio wmf2svg / import: %.2fx (target >= 1.0x)\n", theirs / ours.wall);
    return 0;
}
