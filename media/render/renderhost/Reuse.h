#pragma once
// The request's reader of stored frames: the render cache, preview files
// and earlier saved files; and its store of rendered frames.

#include <vector>

#include "media/render/renderhost/Engine.h"
#include "platform/suite/z32video/VioRecords.h"

namespace zr {

// The codec settings block of a save record (empty when it has none), and
// the copies that cache keys hold by handle (0 for an empty block).
std::vector<BYTE> SettingsBuffer(SAVEDATA* save);
DWORD KeepSettings(const std::vector<BYTE>& block);
void DropSettings(DWORD handle);
const BYTE* SettingsOf(DWORD handle);

class ReuseReader {
public:
    ~ReuseReader();
    // Miscellaneous data 3: the cache and type; false when a query fails.
    bool Open(RenderRequest& request, const DSCACHEDESC& cache);
    void SetMiscData(int id, const void* data);
    // A stored frame at a time of the asked format; *found false when none.
    bool Lookup(int time, int width, int height, int bits, int fieldOrder, BITMAPINFOHEADER** frame,
                bool* found);
    // The lower tracks 1 to 3 at a time, for operation 10.
    bool Partial(int time, BITMAPINFOHEADER** frame, int* tracks);
    // Stores a rendered frame under its key in the request's cache type.
    bool Store(int time, const BITMAPINFOHEADER* frame);
    bool CheckOnly() const { return (switches_ & DSREUSE_CHECKONLY) != 0; }

private:
    bool Identity(void* query, int time, int* id, int* offset);
    bool FromFiles(int id, int offset, int width, int height, int bits, int fieldOrder,
                   BITMAPINFOHEADER** frame, bool* found);
    bool FromPreview(int id, int offset, int width, int height, int bits, int fieldOrder,
                     BITMAPINFOHEADER** frame, bool* found);
    bool FromCache(int id, int offset, int width, int height, int bits, int fieldOrder,
                   BITMAPINFOHEADER** frame, bool* found);
    FrameKey KeyOf(int id, int offset, int width, int height, int bits, int fieldOrder) const;

    void* cache_ = nullptr;
    int type_ = 0;
    int frameUs_ = 30000;
    int quality_ = 0;
    DWORD selection_ = DSSEL_ALL;
    int clip_ = 0;
    int project_ = 0;
    void* query_ = nullptr;
    void* partialQuery_ = nullptr;
    void* preview_ = nullptr; // the preview side's cached-frame reader
    DSSAVEVIDEO* save_ = nullptr;
    std::vector<BYTE> buffer_;
    DWORD switches_ = 0;
    // The earlier saved file being read.
    VIOFILEINFO file_{};
    bool fileOpen_ = false;
    void* fileReader_ = nullptr;
    std::vector<BYTE> data1_;
    bool typeAdded_ = false;
    // The format last asked for: the lower tracks and stored frames take it.
    int width_ = 0, height_ = 0, bits_ = 0, fieldOrder_ = 0;
};

} // namespace zr
