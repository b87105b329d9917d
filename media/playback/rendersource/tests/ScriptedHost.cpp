/*
 * Constructing a ScriptedHost fills a table of entry points with the callbacks below and hands it
 * to zvrsInit; the render source then calls back for items, properties, time arithmetic, blank
 * frames and pixel work. The callbacks have no other way to their data than g_host, so a test
 * keeps one host alive while the render source runs. Answers come from the host's item list or
 * from simple arithmetic that a test can predict. Many callbacks also write a line to the log,
 * which tests read with Take or Count. Frames made here stay owned by the host, so the render
 * source receives borrowed pointers.
 */
#include "media/playback/rendersource/tests/ScriptedHost.h"

#include <algorithm>
#include <cstring>

namespace rstest {

namespace {

// Set by the constructor and cleared by the destructor. A second host would take over the
// callbacks of the first, and the end of either one clears the pointer for both.
ScriptedHost* g_host = nullptr;

// Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and take 16, while 8
// pixels are 24 bytes and stay 24.
int Stride(int w, int bits) {
    return ((w * bits / 8) + 3) & ~3;
}

void Log(const std::string& line) {
    g_host->log.push_back(line);
}

// The returned header points into the stored vector's heap buffer. When the outer list grows it
// moves the inner vectors, not their bytes, so headers handed out earlier stay valid.
BITMAPINFOHEADER* Keep(std::vector<uint8_t> f) {
    g_host->frames.push_back(std::move(f));
    return Header(g_host->frames.back());
}

int CALLBACK HostProc(int op, void* record, void* answer, void*) {
    ScriptedHost& h = *g_host;
    switch (op) {
    case DSOP_ITEM: {
        auto* q = static_cast<DSQUERYITEM*>(record);
        int* out = static_cast<int*>(answer);
        *out = 0;
        // The first match in script order wins where items overlap. A whole-frame query looks only
        // at track 0 and ignores nTrack; a track query skips track 0. The end is exclusive: an
        // item over 0 to 1000 answers for 999 but not for 1000.
        for (const Item& i : h.items) {
            bool whole = q->nKind == DSITEM_WHOLEFRAME;
            if ((whole ? i.track == 0 : i.track == q->nTrack && i.track != 0) && q->nTime >= i.start &&
                q->nTime < i.end) {
                *out = i.id;
                break;
            }
        }
        // Finding no item is still a success, with 0 as the answer, so a scripted item needs an id
        // other than 0 to be seen.
        return 1;
    }
    case DSOP_PROPERTY: {
        auto* q = static_cast<DSQUERYPROP*>(record);
        // The answer is a pointer to a pointer here, one level deeper than for DSOP_ITEM.
        int* out = *static_cast<int**>(answer);
        Item* i = h.Find(q->nItem);
        if (!i)
            return 0;
        auto p = i->props.find(q->nProperty);
        // A scripted property replaces the computed one, except for the two that depend on the
        // query's argument, where a fixed value would be wrong for all but one time.
        if (p != i->props.end() && q->nProperty != DSPROP_FRAMEAT && q->nProperty != DSPROP_CLIPTIME) {
            *out = p->second;
            return 1;
        }
        switch (q->nProperty) {
        case DSPROP_FRAMES:
            *out = i->end - i->start;
            break;
        case DSPROP_FRAMEAT:
            *out = q->nArgument;
            break;
        // For an item that starts at 100, argument 130 gives 30.
        case DSPROP_CLIPTIME:
            *out = q->nArgument - i->start;
            break;
        case DSPROP_WIDTH:
            *out = i->width;
            break;
        case DSPROP_HEIGHT:
            *out = i->height;
            break;
        case DSPROP_BITCOUNT:
            *out = i->bits;
            break;
        case DSPROP_FIELDORDER:
            *out = i->fieldOrder;
            break;
        case DSPROP_EFFECTBASE:
            *out = i->start;
            break;
        // A property the script does not mention reads as 0 and still succeeds; only an unknown
        // item makes the query fail.
        default:
            *out = 0;
        }
        return 1;
    }
    case DSOP_TIME: {
        auto* t = static_cast<DSQUERYTIME*>(record);
        int* out = *static_cast<int**>(answer);
        switch (t->nSubOperation) {
        case DSTIME_COMPARE:
            *out = t->nFirst < t->nSecond ? -1 : t->nFirst > t->nSecond;
            break;
        case DSTIME_ADD:
            *out = t->nFirst + t->nSecond;
            break;
        case DSTIME_SUBTRACT:
            *out = t->nFirst - t->nSecond;
            break;
        case DSTIME_FIELD2:
            *out = t->nFirst + 1;
            break;
        case DSTIME_EFFECTPOS:
            *out = t->nFirst;
            break;
        default:
            return 0;
        }
        return 1;
    }
    case DSOP_DIRECTFORMAT: {
        auto* q = static_cast<DSQUERYFORMAT*>(record);
        Log("op8 " + std::to_string(q->wWidth) + "x" + std::to_string(q->wHeight));
        **static_cast<int**>(answer) = h.directAnswer;
        return 1;
    }
    case DSOP_PREPARED: {
        auto* q = static_cast<DSQUERYPREPARED*>(record);
        Log("op10 flags=" + std::to_string(q->nFlags) + " +16=" + std::to_string(q->nOne16));
        // Without a prepared frame the record stays untouched, yet preparedResult is still
        // returned. The frame pointer leads into the host's own vector, which must not be resized
        // while the frame is in use.
        if (!h.prepared.empty()) {
            q->pFrame = Header(h.prepared);
            q->nTracks = h.preparedTracks;
        }
        return h.preparedResult;
    }
    case DSOP_BLANK: {
        auto* q = static_cast<DSQUERYBLANK*>(record);
        Log("blank " + std::to_string(q->nWidth) + "x" + std::to_string(q->nHeight) + "x" +
            std::to_string(q->wBitCount));
        *static_cast<BITMAPINFOHEADER**>(answer) = Keep(MakeFrame(q->nWidth, q->nHeight, q->wBitCount, 0));
        return 1;
    }
    }
    return 0;
}

// The instance made by SourceOpen and deleted by SourceClose. It holds the id instead of an Item
// pointer, since adding items can move them.
struct Source {
    int item;
};

int CALLBACK SourceOpen(void** instance, void* record) {
    auto* r = static_cast<DSSOURCEREC*>(record);
    Log("open " + std::to_string(r->nItem));
    *instance = new Source{r->nItem};
    return 1;
}

int CALLBACK SourceRead(void* instance, void* record) {
    auto* r = static_cast<DSSOURCEREC*>(record);
    // The item is looked up again on each read, so a test may change it after the open, but it
    // must still be in the script.
    Item* i = g_host->Find(static_cast<Source*>(instance)->item);
    Log("read " + std::to_string(i->id) + " " + std::to_string(r->nFrame) + (r->nDirect ? " direct" : ""));
    // The sum wraps at 256: base 10 and frame 3 give 13, base 250 and frame 10 give 4.
    std::vector<uint8_t> f = MakeFrame(i->width, i->height, i->bits, uint8_t(i->base + r->nFrame));
    // Each row gets ten times its number, so row 2 holds 20. Padding bytes keep the frame's fill
    // value.
    if (i->rowValues && i->bits == 24) {
        int st = Stride(i->width, 24);
        for (int y = 0; y < i->height; ++y)
            std::memset(f.data() + 40 + y * st, y * 10, size_t(3 * i->width));
    }
    r->pFrame = Keep(std::move(f));
    return 1;
}

int CALLBACK SourceClose(void* instance, void* record) {
    Log("close " + std::to_string(static_cast<DSSOURCEREC*>(record)->nItem));
    delete static_cast<Source*>(instance);
    return 1;
}

// Inverts each byte, padding included, so 10 becomes 245 and a second correction would restore it.
int CALLBACK Correct(void* record) {
    auto* r = static_cast<DSCORRECTREC*>(record);
    Log("correct " + std::to_string(r->nItem));
    int bytes = Stride(r->pSource->biWidth, 24) * r->pSource->biHeight;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(r->pSource) + 40;
    uint8_t* d = reinterpret_cast<uint8_t*>(r->pDest) + 40;
    for (int k = 0; k < bytes; ++k)
        d[k] = uint8_t(255 - s[k]);
    return 1;
}

int CALLBACK TransOpen(void** instance, void* record) {
    auto* r = static_cast<DSTRANSREC*>(record);
    Log("trans open " + std::to_string(r->nItem) + " frames=" + std::to_string(r->nFrames));
    *instance = new int(r->nItem);
    return 1;
}

// An even mix whatever the frame number, which is only logged: 100 and 200 give 150. The sum is
// taken as int, so it cannot overflow a byte.
int CALLBACK TransApply(void*, void* record) {
    auto* r = static_cast<DSTRANSREC*>(record);
    Log("trans " + std::to_string(r->nFrame));
    int bytes = Stride(r->pOutput->biWidth, 24) * r->pOutput->biHeight;
    auto* a = static_cast<const uint8_t*>(r->pFirstBits);
    auto* b = static_cast<const uint8_t*>(r->pSecondBits);
    auto* o = static_cast<uint8_t*>(r->pOutputBits);
    for (int k = 0; k < bytes; ++k)
        o[k] = uint8_t((a[k] + b[k]) / 2);
    return 1;
}

int CALLBACK TransClose(void* instance, void*) {
    delete static_cast<int*>(instance);
    return 1;
}

int CALLBACK MotionOpen(void** instance, void* record) {
    *instance = new int(static_cast<DSMOTIONREC*>(record)->nItem);
    return 1;
}

int CALLBACK MotionGeometry(void*, void* record) {
    auto* r = static_cast<DSMOTIONREC*>(record);
    Item* i = g_host->Find(r->nItem);
    r->nVisible = i->visible;
    r->x = i->rect[0];
    r->y = i->rect[1];
    r->cx = i->rect[2];
    r->cy = i->rect[3];
    return 1;
}

// Nearest-pixel scaling of the frame into the destination rectangle's size.
int CALLBACK MotionApply(void*, void* record) {
    auto* r = static_cast<DSMOTIONREC*>(record);
    int sw = r->pSource->biWidth, sh = r->pSource->biHeight, dw = r->pDest->biWidth, dh = r->pDest->biHeight;
    auto* s = reinterpret_cast<const uint8_t*>(r->pSource) + 40;
    auto* d = reinterpret_cast<uint8_t*>(r->pDest) + 40;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // Going from 8 pixels to 4, destination x 3 reads source x 6. The integer division
            // rounds down, which keeps the source position inside the frame.
            std::memcpy(d + y * Stride(dw, 24) + 3 * x,
                        s + (y * sh / dh) * Stride(sw, 24) + 3 * (x * sw / dw), 3);
            // The mask has one byte per pixel with rows padded to 4, so a width of 5 uses 8 bytes
            // per row.
            r->pDestMask[y * ((dw + 3) & ~3) + x] = 255;
        }
    return 1;
}

int CALLBACK MotionClose(void* instance, void*) {
    delete static_cast<int*>(instance);
    return 1;
}

// Doubling makes a speed-adjusted time easy to tell from the original: 10 becomes 20. Map adds 1
// for the same effect on frame numbers.
int CALLBACK Speed(void* record) {
    auto* r = static_cast<DSSPEEDREC*>(record);
    Log("speed " + std::to_string(r->nTime));
    r->nAnswer = r->nTime * 2;
    return 1;
}

int CALLBACK Map(void* record) {
    auto* r = static_cast<DSMAPREC*>(record);
    Log("map " + std::to_string(r->nFrame));
    r->nAnswer = r->nFrame + 1;
    return 1;
}

} // namespace

ScriptedHost::ScriptedHost() {
    g_host = this;
    // The cast to void* drops the signature, so the compiler will not notice a callback placed in
    // the wrong cell.
    auto set = [this](int cell, auto fn) { api.pEntry[cell] = reinterpret_cast<void*>(fn); };
    set(DSAPI_HOSTPROC, HostProc);
    set(DSAPI_CORRECT, Correct);
    set(DSAPI_TRANSOPEN, TransOpen);
    set(DSAPI_TRANSAPPLY, TransApply);
    set(DSAPI_TRANSCLOSE, TransClose);
    set(DSAPI_MOTIONOPEN, MotionOpen);
    set(DSAPI_MOTIONGEOMETRY, MotionGeometry);
    set(DSAPI_MOTIONAPPLY, MotionApply);
    set(DSAPI_MOTIONCLOSE, MotionClose);
    set(DSAPI_SOURCEOPEN, SourceOpen);
    set(DSAPI_SOURCEREAD, SourceRead);
    set(DSAPI_SOURCECLOSE, SourceClose);
    set(DSAPI_SPEED, Speed);
    set(DSAPI_FRAMEMAP, Map);
    zvrsInit(&api);
}

ScriptedHost::~ScriptedHost() {
    g_host = nullptr;
}

// The pointer leads into the items vector and becomes invalid when Add makes that vector grow.
Item* ScriptedHost::Find(int id) {
    for (Item& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

// The swap leaves the log empty, so a later Count sees only what was logged after this call.
std::vector<std::string> ScriptedHost::Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
}

// The match is by plain prefix: "open 1" also counts "open 12".
int ScriptedHost::Count(const std::string& prefix) const {
    return int(std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

ScriptedHost& Current() {
    return *g_host;
}

std::vector<uint8_t> MakeFrame(int width, int height, int bits, uint8_t fill) {
    int stride = Stride(width, bits);
    // An 8-bit frame has 256 palette entries of 4 bytes between header and pixels. They receive
    // the fill value too, as only the first 40 bytes are overwritten by the header. An 8 by 6
    // frame at 24 bits takes 40 + 6 * 24 = 184 bytes.
    size_t pal = bits == 8 ? 1024 : 0;
    std::vector<uint8_t> f(40 + pal + size_t(stride * height), fill);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biSizeImage = DWORD(stride * height);
    h.biClrUsed = bits == 8 ? 256 : 0;
    std::memcpy(f.data(), &h, 40);
    return f;
}

// For a frame 8 pixels wide at 24 bits, x 2 in row 1 starts at byte 24 + 6 = 30 after the header.
uint8_t Pixel(const BITMAPINFOHEADER* f, int x, int row, int byte) {
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(f) + 40;
    return bits[row * Stride(f->biWidth, f->biBitCount) + x * (f->biBitCount / 8) + byte];
}

} // namespace rstest
