// The preview film: frames 0 to 9 walk through the key sequence, the frames
// after them fade back to the untouched picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/filterhost/FilterHost.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Resources.h"

namespace {

// A 24-bit picture of this library's resources (packed DIB), or NULL.
const BITMAPINFOHEADER* SamplePicture(int id) {
    // Looks the module up by the address of code in this library, so the bitmaps come from its own
    // resources and not from those of the host program.
    HINSTANCE self = kn::InstanceOfAddress(reinterpret_cast<const void*>(&MakeFilm));
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (!found)
        return nullptr;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(self, found)));
    const DWORD size = SizeofResource(self, found);
    // The header must be exactly BITMAPINFOHEADER, because the rows are taken to start right
    // behind it, and the padded rows must fit in the resource.
    if (!header || size < sizeof(BITMAPINFOHEADER) || header->biSize != sizeof(BITMAPINFOHEADER) ||
        header->biBitCount != 24 || header->biWidth <= 0 || header->biHeight <= 0 ||
        sizeof(BITMAPINFOHEADER) + static_cast<size_t>(filterhostStride(header->biWidth, 3)) * header->biHeight >
            size)
        return nullptr;
    return header;
}

} // namespace

int MakeFilm(VFFILM* film, VftOptionProc proc, VftFilterProc filter, int pictureId) {
    if (!film || !film->output || !film->keySeq || !film->keySeq->keys || film->keySeq->keyCount <= 0 ||
        !proc || !filter)
        return 0;
    // Without a picture of the caller's, one of the library's samples: the
    // large one for the untouched picture, the small one for film frames.
    const BITMAPINFOHEADER* src = film->source;
    if (!src)
        src = SamplePicture(pictureId != -1 ? pictureId
                            : film->frame == -1 ? FILTERHOST_SAMPLE_LARGE
                                                : FILTERHOST_SAMPLE_SMALL);
    if (!src || src->biBitCount != 24 || src->biWidth <= 0 || src->biHeight <= 0)
        return 0;

    const int width = src->biWidth, height = src->biHeight;
    const int stride = filterhostStride(width, 3);
    const size_t rowsBytes = static_cast<size_t>(stride) * height;
    const BYTE* srcRows = reinterpret_cast<const BYTE*>(src) + sizeof(BITMAPINFOHEADER);
    // The caller's buffer must hold the header plus rowsBytes; its size is not passed in.
    BYTE* outRows = reinterpret_cast<BYTE*>(film->output) + sizeof(BITMAPINFOHEADER);
    std::memcpy(film->output, src, sizeof(BITMAPINFOHEADER));

    int index = film->frame;
    if (index < 0) {
        std::memcpy(outRows, srcRows, rowsBytes);
        return 1;
    }
    float weight = 1.0f;
    bool fade = false;
    if (index >= 10) {
        if (index >= film->frameCount - 1) {
            std::memcpy(outRows, srcRows, rowsBytes);
            return 1;
        }
        // Longer films would give weights above 1: the fade starts full.
        weight = std::min(1.0f, static_cast<float>(film->frameCount - index - 1) / 5.0f);
        // With a frameCount of 15, frames 10 to 13 get weights 0.8, 0.6, 0.4 and 0.2, and frame 14
        // is the plain copy above. All of them filter with the options of frame 9.
        fade = true;
        index = 9;
    }

    const DSKEYSEQ* seq = film->keySeq;
    const unsigned end = seq->endPosition;
    unsigned t = static_cast<unsigned>(index);
    unsigned frames = 10;
    // Spreads the ten frames over positions 0 to end. With end 99, frame 9 lands on 90; with end 4
    // it rounds to 5 and is clamped to 4.
    if (end != 9) {
        t = static_cast<unsigned>(std::trunc(index * (static_cast<double>(end) + 1.0) / 10.0 + 0.5));
        t = std::min(t, end);
        frames = end + 1;
    }

    void* options = nullptr;
    // From here on there is no early return, so the record always reaches VFOPT_FREE.
    if (!proc(VFOPT_ALLOC, 0, &options, nullptr, nullptr) || !options)
        return 0;
    DSKEY* key = filterhostFindKey(seq, nullptr, frames, t);
    void* out = options;
    // The first key has no predecessor to interpolate from, so its options are copied.
    if (frames >= 2 && key != seq->keys)
        proc(VFOPT_INTERPOLATE, t, &out, key - 1, key);
    else
        proc(VFOPT_COPY, t, &out, key, nullptr);

    VFAPPLY rec{};
    rec.srcBits = const_cast<BYTE*>(srcRows);
    rec.dstBits = outRows;
    rec.options = options;
    rec.width = width;
    rec.rowBytes = width * 3;
    rec.pixelBytes = 3;
    rec.height = height;
    int result = 1;
    rec.action = VFACTION_BEGIN;
    // Results below 2 count as success. A failed begin skips both later actions, while a failed
    // filter action is still followed by the end action.
    if (filter(&rec) >= 2)
        result = 0;
    if (result) {
        rec.action = VFACTION_FILTER;
        if (filter(&rec) >= 2)
            result = 0;
        rec.action = VFACTION_END;
        if (filter(&rec) >= 2)
            result = 0;
    }
    if (result && fade) {
        // Blends in place, row padding included; adding 0.5 rounds to nearest. Source 100 and
        // filtered 200 at weight 0.2 give 120.
        for (size_t k = 0; k < rowsBytes; ++k)
            outRows[k] =
                static_cast<BYTE>(std::trunc(srcRows[k] * (1.0f - weight) + outRows[k] * weight + 0.5f));
    }
    out = options;
    proc(VFOPT_FREE, 0, &out, nullptr, nullptr);
    return result;
}
