// The timeline video source: the video pair (tracks 1 to 3 with their
// transition), then the overlay tracks, field by field for interlaced
// output, optionally over a prepared frame from the render engine.

#include <memory>

#include "media/playback/rendersource/ClipSource.h"
#include "media/playback/rendersource/Host.h"
#include "media/playback/rendersource/RenderSource.h"

namespace rs {

namespace {

constexpr int kTracks = 102;
// Fail gets one of these numbers to say which function failed; a further argument tells apart some
// of the failure points within one function.
constexpr int kFnBegin = 3, kFnMisc = 4, kFnFrame = 5, kFnEnd = 6, kFnClipBegin = 7, kFnClipMisc = 8,
              kFnClipFrame = 9, kFnClipEnd = 10, kFnTimelineMisc = 11, kFnTimeline = 12, kFnTransition = 13,
              kFnOpen = 14, kFnInterleave = 15;

// Copies every second bottom-up row from `first` (0 or 1) into a frame of
// half the height.
void TakeField(const BITMAPINFOHEADER* in, int first, rs::Frame& out) {
    // With 6 rows, `first` = 1 copies rows 1, 3 and 5 to rows 0, 1 and 2. Width and bit count stay
    // the same, so one stride serves both frames.
    int h = Rows(in), half = h / 2, stride = Stride(in->biWidth, in->biBitCount);
    BITMAPINFOHEADER* d = out.Make(in->biWidth, half, in->biBitCount);
    for (int j = 0; j < half; ++j)
        std::memcpy(Bits(d) + size_t(j) * size_t(stride), Bits(in) + size_t(first + 2 * j) * size_t(stride),
                    size_t(stride));
}

} // namespace

// Keeps the item sources and the transition open between frame calls, so stepping through one
// stretch of the timeline reopens nothing. Frame stores the call's time, pass and field in members
// that the drawing methods read, so an instance can serve only one call at a time.
class TimelineVideoSource {
public:
    explicit TimelineVideoSource(const DSGV& request) : req_(request) {
        // An odd height cannot be split into two equal fields, and 8-bit output is composed
        // progressively too, so both drop the field order. That also turns an out-of-range order
        // into 0 before Frame gets to check it.
        if ((req_.wHeight & 1) || req_.wBitCount == 8)
            req_.nFieldOrder = 0;
    }
    ~TimelineVideoSource() { End(); }

    bool SetMiscData(int id, const void* data) {
        if (!data)
            return Fail(3200, kFnTimelineMisc, 1) != 0;
        if (id == DSMISC_DIRECTTARGET) {
            // The block is copied, so the caller's data need not outlive the call. Draw hands the
            // copy on only when it opens the whole-frame item's source, so it must be set before
            // the first frame that shows the item.
            data1_ = std::make_unique<DSDIRECTTARGET>();
            std::memcpy(data1_.get(), data, sizeof(DSDIRECTTARGET));
            return true;
        }
        if (id == DSMISC_DIRECTALLOW) {
            data2_ = std::make_unique<DSDIRECTALLOW>();
            std::memcpy(data2_.get(), data, sizeof(DSDIRECTALLOW));
            return true;
        }
        return Fail(3200, kFnTimelineMisc, 2) != 0;
    }

    int Frame(int t, BITMAPINFOHEADER** frameOut, BYTE** maskOut, int pass, int* passOut);
    void End();

private:
    void* Context() const { return req_.pRequest; }
    bool Interlaced() const { return req_.nFieldOrder != 0; }
    // The height of what one Compose pass works on: 3 rows for each field of a 6-row interlaced
    // frame, all 6 rows otherwise.
    int FieldHeight() const { return Interlaced() ? req_.wHeight / 2 : req_.wHeight; }
    // The slot's source draws the item over `below`.
    bool Draw(int slot, int item, BITMAPINFOHEADER* below, BITMAPINFOHEADER** frame, BYTE** mask);
    bool Pair(BITMAPINFOHEADER** frame);
    bool Transition(int item, BITMAPINFOHEADER* a, BITMAPINFOHEADER* b, BITMAPINFOHEADER** out);
    bool Compose(BITMAPINFOHEADER* prepared, int tracks, BITMAPINFOHEADER** frame, BYTE** mask);

    DSGV req_;
    int time_ = 0;
    // Set by Compose for the item just drawn. wholeFrame_ makes Draw open the source at the
    // request's bit count and with the miscellaneous data; wholeDirect_ tells Frame to leave the
    // field's frame as it is.
    bool wholeFrame_ = false, wholeDirect_ = false;
    // Frame may hand out a pointer into these buffers, and the next call writes to them again.
    // That is why an answer lasts only until then.
    rs::Frame c_, converted_, fieldFrame_, interleaved_;
    int transItem_ = 0;
    void* transInst_ = nullptr;
    // field_ is 1 or 2 while a field is composed and 0 for progressive output. transFrames_ counts
    // fields, not frames, when the output is interlaced.
    int field_ = 0, transFrames_ = 0;
    // Takes effect only when Draw opens a source; one that is already open keeps the flags it was
    // opened with.
    DWORD switches_ = 0;
    int pass_ = 0;
    int* passOut_ = nullptr;
    std::unique_ptr<DSDIRECTTARGET> data1_;
    std::unique_ptr<DSDIRECTALLOW> data2_;
    // Slot 1 holds the whole-frame item, slot 2 track 1, slot 3 track 3, and slots from 4 on the
    // overlay of the same number. Each slot is drawn with one fixed set of switches, so a source
    // kept from an earlier frame still has the right flags.
    std::unique_ptr<ClipVideoSource> slots_[kTracks + 1];
    int slotItems_[kTracks + 1] = {};
};

bool TimelineVideoSource::Draw(int slot, int item, BITMAPINFOHEADER* below, BITMAPINFOHEADER** frame,
                               BYTE** mask) {
    std::unique_ptr<ClipVideoSource>& s = slots_[slot];
    // The old item is closed before the new one is opened, so a slot never holds two open sources.
    if (s && slotItems_[slot] != item)
        s.reset();
    if (!s) {
        DSGCV r{};
        r.dwSize = kDSGCVSize;
        r.nItem = item;
        r.wWidth = req_.wWidth;
        // The full height goes in together with the field order; for interlaced output the source
        // itself answers with fields of half this height.
        r.wHeight = req_.wHeight;
        // Tracks are composed in 24 bits whatever the request says, and Frame converts the
        // finished picture once at the end.
        r.wBitCount = wholeFrame_ ? req_.wBitCount : 24;
        r.dwFlags = switches_ | req_.dwOptions;
        r.nFieldOrder = req_.nFieldOrder;
        r.nFrameRate = req_.nFrameRate;
        r.nQuality = req_.nQuality;
        r.pRequest = req_.pRequest;
        s = std::make_unique<ClipVideoSource>();
        slotItems_[slot] = item;
        if (!s->Open(r))
            return Fail(3200, kFnOpen, 1) && false;
        if (wholeFrame_) {
            if (data1_ && !s->SetMiscData(DSMISC_DIRECTTARGET, data1_.get(), kFnOpen))
                return false;
            if (data2_ && !s->SetMiscData(DSMISC_DIRECTALLOW, data2_.get(), kFnOpen))
                return false;
        }
    }
    // A source that failed to open stays failed until its item changes.
    if (s->failed)
        return false;
    // The host turns timeline time into the item's own time. Both fields of a frame ask with the
    // same timeline time and differ only in field_.
    int clipTime = 0;
    if (!Property(Context(), item, DSPROP_CLIPTIME, time_, &clipTime))
        return false;
    return s->Frame(clipTime, below, frame, mask, pass_, passOut_, field_, nullptr) != 0;
}

bool TimelineVideoSource::Transition(int item, BITMAPINFOHEADER* a, BITMAPINFOHEADER* b,
                                     BITMAPINFOHEADER** out) {
    void* c = Context();
    // The open transition serves both fields and later frames until another transition item comes
    // up; closing it needs the item it was opened for, not the new one.
    if (!transInst_ || transItem_ != item) {
        if (transInst_) {
            DSTRANSREC r{};
            r.nItem = transItem_;
            if (auto close = Entry<DSINSTPROC>(DSAPI_TRANSCLOSE))
                close(transInst_, &r);
            transInst_ = nullptr;
        }
        int frames = 0;
        if (!Property(c, item, DSPROP_FRAMES, 0, &frames))
            return false;
        // Each field is a step of its own, so a transition of 25 frames is opened with 50 steps
        // for interlaced output.
        transFrames_ = Interlaced() ? frames * 2 : frames;
        DSTRANSREC r{};
        r.nFrames = transFrames_;
        r.nFieldOrder = req_.nFieldOrder;
        r.nItem = item;
        r.nTwo = 2;
        auto open = Entry<DSOPENPROC>(DSAPI_TRANSOPEN);
        if (!open || !open(&transInst_, &r) || !transInst_) {
            transInst_ = nullptr;
            return false;
        }
        transItem_ = item;
    }
    BITMAPINFOHEADER* size = a ? a : b;
    BITMAPINFOHEADER* C = c_.Make(size->biWidth, Rows(size), 24);
    if (!C)
        return Fail(1001, kFnTransition) && false;
    int clipTime = 0, n = 0;
    if (!Property(c, item, DSPROP_CLIPTIME, time_, &clipTime) ||
        !Property(c, item, DSPROP_FRAMEAT, clipTime, &n))
        return false;
    // Item frame 10 becomes step 20 for field 1 and step 21 for field 2, so the transition moves
    // on between the two fields.
    if (Interlaced())
        n = n * 2 + (field_ == 2 ? 1 : 0);
    // The upper limit comes first: with a length of 0 it yields -1, which the lower limit then
    // lifts to 0.
    if (n > transFrames_ - 1)
        n = transFrames_ - 1;
    if (n < 0)
        n = 0;
    DSTRANSREC r{};
    r.nFrame = n;
    r.nField = field_;
    r.nItem = item;
    r.pFirst = a;
    r.pFirstBits = Bits(a);
    r.pSecond = b;
    r.pSecondBits = Bits(b);
    r.pOutput = C;
    r.pOutputBits = Bits(C);
    auto apply = Entry<DSINSTPROC>(DSAPI_TRANSAPPLY);
    if (!apply || !apply(transInst_, &r))
        return false;
    *out = C;
    return true;
}

bool TimelineVideoSource::Pair(BITMAPINFOHEADER** frame) {
    void* c = Context();
    int a = 0, p = 0, b = 0;
    if (!ItemAt(c, req_.nProject, DSITEM_CLIP, time_, 1, &a) ||
        !ItemAt(c, req_.nProject, DSITEM_CLIP, time_, 2, &p) ||
        !ItemAt(c, req_.nProject, DSITEM_CLIP, time_, 3, &b))
        return false;
    *frame = nullptr;
    // A transition always gets two inputs: a side without an item is filled with the host's blank
    // frame, at field height so that it matches the other side.
    if (p) {
        BITMAPINFOHEADER *fa = nullptr, *fb = nullptr;
        if (a ? !Draw(2, a, nullptr, &fa, nullptr) : !(fa = Blank(c, req_.wWidth, FieldHeight(), 24)))
            return false;
        if (b ? !Draw(3, b, nullptr, &fb, nullptr) : !(fb = Blank(c, req_.wWidth, FieldHeight(), 24)))
            return false;
        // A source may succeed without giving a frame. The transition is then skipped and the side
        // that has a frame is shown alone.
        if (fa && fb)
            return Transition(p, fa, fb, frame);
        *frame = fa ? fa : fb;
        return true;
    }
    // Without a transition B covers A completely, so A is not even read.
    if (b)
        return Draw(3, b, nullptr, frame, nullptr);
    if (a)
        return Draw(2, a, nullptr, frame, nullptr);
    // Success with a null frame means that the pair is empty. Overlays are then drawn over
    // nothing, and Frame supplies a blank if none follows.
    return true;
}

bool TimelineVideoSource::Compose(BITMAPINFOHEADER* prepared, int tracks, BITMAPINFOHEADER** frame,
                                  BYTE** mask) {
    void* c = Context();
    *frame = nullptr;
    *mask = nullptr;
    // A whole-frame item replaces the entire composition, so it is looked up before the prepared
    // frame or a track is used.
    int whole = 0;
    if (!ItemAt(c, req_.nProject, DSITEM_WHOLEFRAME, time_, 0, &whole))
        return false;
    if (whole) {
        wholeFrame_ = true;
        switches_ = 0x2000;
        if (!Draw(1, whole, nullptr, frame, nullptr) || !*frame)
            return false;
        // Must be read after Draw, which opens the source and renders the frame that the flag
        // describes.
        wholeDirect_ = slots_[1]->directActive;
        return true;
    }
    wholeFrame_ = false;
    wholeDirect_ = false;
    switches_ = 0x2800;
    int start = 4;
    if (prepared && tracks > 0) {
        *frame = prepared;
        // A prepared frame replaces the pair as a whole, so counts of 1 to 3 all go on at track 4.
        // A count of 5 goes on at track 6, and 102 leaves nothing to draw.
        start = tracks < 3 ? 4 : tracks + 1;
    } else if (!Pair(frame)) {
        return false;
    }
    switches_ = 0x900;
    // Each overlay gets the picture so far as the frame below it, and its answer becomes the new
    // picture. The mask handed out is therefore that of the topmost overlay alone.
    for (int track = start; track <= kTracks; ++track) {
        int item = 0;
        if (!ItemAt(c, req_.nProject, DSITEM_CLIP, time_, track, &item))
            return false;
        if (!item)
            continue;
        BITMAPINFOHEADER* f = nullptr;
        BYTE* m = nullptr;
        if (!Draw(track, item, *frame, &f, &m))
            return false;
        *frame = f;
        *mask = m;
    }
    return true;
}

int TimelineVideoSource::Frame(int t, BITMAPINFOHEADER** frameOut, BYTE** maskOut, int pass, int* passOut) {
    pass_ = pass;
    // The pointer belongs to the caller and is good only during this call; Draw passes it on to
    // the item sources.
    passOut_ = passOut;
    time_ = t;
    *frameOut = nullptr;
    if (maskOut)
        *maskOut = nullptr;
    if (req_.nFieldOrder < 0 || req_.nFieldOrder > 2)
        return Fail(3200, kFnTimeline, 1);
    // A prepared frame (the lower tracks from a render plug-in or a reuse
    // store). The engine reads +4 bit 0 as leave to answer with a reuse
    // frame, so it is set beside +16. A failed answer only means that
    // every track is composed here.
    BITMAPINFOHEADER* prepared = nullptr;
    int tracks = 0;
    if (req_.dwOptions & DSOPT_PREPARED) {
        DSQUERYPREPARED q{};
        q.nKind = 1;
        q.nFlags = 1;
        q.nTime = t;
        q.nOne16 = 1;
        // Only uncompressed 24-bit frames fit, because overlays are drawn straight onto them and
        // TakeField copies their rows.
        if (HostProc(DSOP_PREPARED, &q, nullptr, Context()) && q.pFrame && q.pFrame->biBitCount == 24 &&
            !Compressed(q.pFrame)) {
            prepared = q.pFrame;
            tracks = q.nTracks;
        }
    }
    BITMAPINFOHEADER* result = nullptr;
    BYTE* mask = nullptr;
    if (!Interlaced()) {
        if (!Compose(prepared, tracks, &result, &mask))
            return 0;
    } else {
        for (int i = 1; i <= 2; ++i) {
            // Field i lies on the rows from p - 1, as interleaving puts it.
            int p = req_.nFieldOrder == 1 ? i : 3 - i;
            BITMAPINFOHEADER* fieldPrepared = nullptr;
            // Halving gives a field of the right size only if the prepared frame has the full
            // output height. Otherwise the field is composed from the pair upwards.
            if (prepared && Rows(prepared) == req_.wHeight) {
                TakeField(prepared, p - 1, fieldFrame_);
                fieldPrepared = fieldFrame_.header();
            }
            field_ = i;
            BITMAPINFOHEADER* f = nullptr;
            BYTE* m = nullptr;
            if (!Compose(fieldPrepared, tracks, &f, &m))
                return 0;
            // If the first field has no frame, result is still null here and the blank frame below
            // becomes the answer.
            if (!f)
                break;
            // Compressed data has no rows to interleave, and a directly transferred frame goes out
            // unchanged, so the first field's answer stands for the whole frame.
            if (Compressed(f) || wholeDirect_) {
                *frameOut = f;
                if (maskOut)
                    *maskOut = m;
                return 1;
            }
            int bits = f->biBitCount, stride = Stride(f->biWidth, bits);
            // Both passes ask for the same size, and the second relies on the first field's rows
            // still being there. Each field is copied at once because composing the next one
            // reuses the transition's output buffer.
            BITMAPINFOHEADER* out = interleaved_.Make(f->biWidth, Rows(f) * 2, bits);
            if (!out)
                return Fail(1001, kFnInterleave);
            // An 8-bit frame has its colour table of 256 entries of 4 bytes right behind the
            // 40-byte header.
            if (bits == 8)
                std::memcpy(reinterpret_cast<BYTE*>(out) + 40, reinterpret_cast<BYTE*>(f) + 40, 1024);
            for (int j = 0; j < Rows(f); ++j)
                std::memcpy(Bits(out) + size_t(p - 1 + 2 * j) * size_t(stride),
                            Bits(f) + size_t(j) * size_t(stride), size_t(stride));
            result = out;
            // A field's mask covers only half the rows, so an interleaved frame is handed out
            // without one.
            mask = nullptr;
        }
        field_ = 0;
    }
    if (!result) {
        // Asking for the final bit count here spares the blank frame the conversion below.
        result = Blank(Context(), req_.wWidth, req_.wHeight, req_.wBitCount ? req_.wBitCount : 24);
        if (!result)
            return 0;
    }
    // The request's bit count.
    int want = req_.wBitCount ? req_.wBitCount : 24;
    if (result->biBitCount != want && !Compressed(result)) {
        BITMAPINFOHEADER* conv = converted_.Make(result->biWidth, Rows(result), want);
        if (!conv)
            return Fail(1001, kFnFrame);
        if (!ConvertBits(result, conv))
            return Fail(3200, kFnFrame, 2);
        result = conv;
    }
    *frameOut = result;
    if (maskOut)
        *maskOut = mask;
    return 1;
}

void TimelineVideoSource::End() {
    // Resetting a slot closes its item at the host, so the API table must still be in place when
    // an instance ends.
    for (auto& s : slots_)
        s.reset();
    if (transInst_) {
        DSTRANSREC r{};
        r.nItem = transItem_;
        if (auto close = Entry<DSINSTPROC>(DSAPI_TRANSCLOSE))
            close(transInst_, &r);
        // Clearing the pointer makes a second End harmless, such as the one from the destructor.
        transInst_ = nullptr;
    }
}

} // namespace rs

using rs::ClipVideoSource;
using rs::Fail;
using rs::TimelineVideoSource;

int zvrsGetVideoBegin(void** ppInstance, const DSGV* request) {
    if (!ppInstance || !request)
        return Fail(3200, rs::kFnBegin);
    *ppInstance = new TimelineVideoSource(*request);
    return 1;
}

int zvrsGetVideoSetMiscData(void* pInstance, int nId, const void* pData) {
    if (!pInstance)
        return Fail(3200, rs::kFnMisc);
    return static_cast<TimelineVideoSource*>(pInstance)->SetMiscData(nId, pData) ? 1 : 0;
}

int zvrsGetVideo(void* pInstance, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int nPass,
                 int* pnPass) {
    if (!pInstance || !ppFrame)
        return Fail(3200, rs::kFnFrame);
    return static_cast<TimelineVideoSource*>(pInstance)->Frame(nTime, ppFrame, ppMask, nPass, pnPass);
}

int zvrsGetVideoEnd(void* pInstance) {
    if (!pInstance)
        return Fail(3200, rs::kFnEnd);
    delete static_cast<TimelineVideoSource*>(pInstance);
    return 1;
}

int zvrsGetClipVideoBegin(void** ppInstance, const DSGCV* request) {
    if (!ppInstance || !request)
        return Fail(3200, rs::kFnClipBegin);
    *ppInstance = nullptr;
    auto* s = new ClipVideoSource;
    if (!s->Open(*request)) {
        delete s;
        return 0;
    }
    *ppInstance = s;
    return 1;
}

int zvrsGetClipVideoSetMiscData(void* pInstance, int nId, const void* pData) {
    if (!pInstance)
        return Fail(3200, rs::kFnClipMisc);
    return static_cast<ClipVideoSource*>(pInstance)->SetMiscData(nId, pData, rs::kFnClipMisc) ? 1 : 0;
}

int zvrsGetClipVideo(void* pInstance, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int nPass,
                     int* pnPass, int nField, unsigned long* pnFrame) {
    if (!pInstance || (!ppFrame && !ppMask))
        return Fail(3200, rs::kFnClipFrame);
    // The null argument is the frame below: a single item is rendered with nothing underneath.
    return static_cast<ClipVideoSource*>(pInstance)->Frame(nTime, nullptr, ppFrame, ppMask, nPass, pnPass,
                                                           nField, pnFrame);
}

int zvrsGetClipVideoEnd(void* pInstance) {
    if (!pInstance)
        return Fail(3200, rs::kFnClipEnd);
    delete static_cast<ClipVideoSource*>(pInstance);
    return 1;
}
