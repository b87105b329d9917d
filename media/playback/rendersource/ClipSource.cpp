// The clip video source: reading an item's frame and running it through
// bit-depth unification, deinterlacing, colour correction, field
// extraction, resampling, filter, key, motion, composition over the frame
// below and the final bit depth.

#include "media/playback/rendersource/ClipSource.h"

#include <algorithm>

#include "media/playback/rendersource/Host.h"
#include "media/playback/rendersource/RenderSource.h"
#include "platform/suite/vcvrt32/Vcvrt32.h"

namespace rs {

namespace {

constexpr int kFnMisc = 17, kFnMask = 18, kFnResample = 20, kFnBits = 21, kFnField = 22;

// Sets bit 0x20 in each of the four bytes, which turns ASCII capitals into small letters ('D' 0x44
// becomes 'd' 0x64), so codes differing in case compare equal. Other bytes change too, so the
// result is for comparing and not for handing on.
DWORD Fold(DWORD code) {
    return code | 0x20202020u;
}

// Converts a 24-bit frame into 16 (5-5-5) or 32 bits.
void From24(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
    int w = in->biWidth, h = Rows(in);
    const BYTE* s = Bits(in);
    BYTE* d = Bits(out);
    // Both strides are padded row lengths and differ with the depth, so each side steps by its
    // own.
    int si = Stride(w, 24), di = Stride(w, out->biBitCount);
    for (int y = 0; y < h; ++y) {
        const BYTE* p = s + size_t(y) * size_t(si);
        BYTE* q = d + size_t(y) * size_t(di);
        for (int x = 0; x < w; ++x) {
            if (out->biBitCount == 32) {
                q[4 * x] = p[3 * x];
                q[4 * x + 1] = p[3 * x + 1];
                q[4 * x + 2] = p[3 * x + 2];
                q[4 * x + 3] = 0;
            } else {
                // Blue, green and red lie in that order in the source; each keeps its top 5 bits.
                // White (255, 255, 255) becomes 0x7FFF, stored low byte first.
                WORD v = WORD((p[3 * x + 2] >> 3) << 10 | (p[3 * x + 1] >> 3) << 5 | (p[3 * x] >> 3));
                q[2 * x] = BYTE(v);
                q[2 * x + 1] = BYTE(v >> 8);
            }
        }
    }
}

} // namespace

// Close skips whatever is not open, so this also suits a source whose Open failed or that was
// closed before.
ClipVideoSource::~ClipVideoSource() {
    Close();
}

// Reads the item's properties, derives the working depth and size from them, then opens the source
// and after it the filter, motion and key instances that the item uses. Frame relies on everything
// settled here. A failure sets failed, and from the source onwards also closes what was already
// opened.
bool ClipVideoSource::Open(const DSGCV& request) {
    req_ = request;
    // An odd height cannot be shared equally by two fields, and 8-bit pixels are palette indexes
    // that cannot be averaged between rows, so both drop the requested field order.
    if ((req_.wHeight & 1) || req_.wBitCount == 8)
        req_.nFieldOrder = 0;
    if (req_.wBitCount == 0)
        req_.wBitCount = 24;
    void* c = Context();
    int item = req_.nItem;
    DWORD f = req_.dwFlags;
    int v = 0;
    bool ok = Property(c, item, DSPROP_FRAMES, 0, &frames_) && Property(c, item, DSPROP_COMPRESSION, 0, &v);
    // v is used again for the handler below, so the compression has to be taken out of it first.
    // After a failed read the && chain skips the remaining ones.
    compression_ = DWORD(v);
    ok = ok && Property(c, item, DSPROP_WIDTH, 0, &width_) && Property(c, item, DSPROP_HEIGHT, 0, &height_) &&
         Property(c, item, DSPROP_BITCOUNT, 0, &bits_) && Property(c, item, DSPROP_FORMATID, 0, &formatId_) &&
         Property(c, item, DSPROP_FIELDORDER, 0, &srcFieldOrder_) && Property(c, item, DSPROP_HANDLER, 0, &v);
    handler_ = DWORD(v);
    // Each DSCLIP_NO... flag skips the reading of its property. The member then keeps the value it
    // had, and the later tests on it decide whether the stage runs.
    if (ok && !(f & DSCLIP_NOSPEED))
        ok = Property(c, item, DSPROP_SPEED, 0, &speed_) &&
             Property(c, item, DSPROP_DIRECTION, 0, &direction_);
    if (ok && !(f & DSCLIP_NOMAPPING))
        ok = Property(c, item, DSPROP_MAPPING, 0, &mapping_);
    if (ok && !(f & DSCLIP_NOCORRECT))
        ok = Property(c, item, DSPROP_CORRECTION, 0, &correction_);
    if (ok && !(f & DSCLIP_NOFILTER))
        ok = Property(c, item, DSPROP_FILTER, 0, &filter_);
    if (ok && !(f & DSCLIP_NOMOTION))
        ok = Property(c, item, DSPROP_MOTION, 0, &motion_);
    ok = ok && Property(c, item, DSPROP_DISPLAYSIZE, 0, &displaySize_);
    if (ok && !(f & DSCLIP_NOKEY))
        ok = Property(c, item, DSPROP_OVERLAY, 0, &key_) &&
             Property(c, item, DSPROP_MASKCOMPOSE, 0, &maskCompose_);
    // No instance has been opened up to here, so there is nothing to close.
    if (!ok) {
        failed = true;
        return false;
    }
    // The effect stages work in 24 bits whatever was asked. A 16-bit request with a filter is read
    // at 24 bits and brought down to 16 in step 21 of Frame.
    workBits_ = req_.wBitCount;
    if (correction_ || filter_ || motion_ || key_ || maskCompose_)
        workBits_ = 24;
    // Has to come before f is taken again below: the flag makes the source report the visible
    // rectangle that the motion geometry starts from.
    if (motion_ && displaySize_)
        req_.dwFlags |= DSCLIP_VISIBLERECT;
    f = req_.dwFlags;
    makeMask_ = ((f & DSCLIP_KEYMASK) && (key_ || maskCompose_)) || (f & DSCLIP_MASK);

    format_ = DSFRAMEFORMAT{};
    // Motion without a display size gets the clip in its own dimensions and does the scaling
    // itself; otherwise the source is asked for the requested size.
    bool own = motion_ && !displaySize_;
    format_.nWidth = own ? width_ : req_.wWidth;
    format_.nHeight = own ? height_ : req_.wHeight;
    format_.wBitCount = WORD(workBits_);
    format_.dwClrUsed = workBits_ == 8 ? 256 : 0;
    DSSOURCEREC open{};
    open.nFrames = frames_;
    open.nFieldOrder = req_.nFieldOrder;
    open.nItem = item;
    // format_ is a member because each later read passes its address again.
    open.pFormat = &format_;
    open.nWantMask = makeMask_ ? 1 : 0;
    open.nVisibleRect = (f & DSCLIP_VISIBLERECT) ? 1 : 0;
    auto sourceOpen = Entry<DSOPENPROC>(DSAPI_SOURCEOPEN);
    if (!sourceOpen || !sourceOpen(&source_, &open) || !source_) {
        // Cleared so that Close does not hand an instance from a failed open to the close
        // procedure.
        source_ = nullptr;
        Close();
        failed = true;
        return false;
    }
    // Without a rectangle from the source the whole output counts as visible, for an interlaced
    // request the height of one field.
    if (open.nHasRect && (f & DSCLIP_VISIBLERECT)) {
        visX_ = open.x;
        visY_ = open.y;
        visW_ = open.cx;
        visH_ = open.cy;
    } else {
        visX_ = visY_ = 0;
        visW_ = req_.wWidth;
        visH_ = Interlaced() ? req_.wHeight / 2 : req_.wHeight;
    }
    ok = Property(c, item, DSPROP_EFFECTCOUNT, 0, &effectCount_) &&
         Property(c, item, DSPROP_EFFECTBASE, 0, &prop30_);
    // With fields, each frame has two effect positions: an effect of 50 frames runs over 100
    // steps, matching the doubled position in Frame.
    if (Interlaced())
        effectCount_ *= 2;
    if (ok && filter_) {
        DSFRAMEFORMAT ff{};
        ff.nWidth = req_.wWidth;
        ff.nHeight = req_.wHeight;
        ff.wBitCount = WORD(workBits_);
        DSFILTERREC r{};
        r.nCount = effectCount_;
        r.nFieldOrder = req_.nFieldOrder;
        r.nItem = item;
        r.pFormat = &ff;
        r.nQuality = req_.nQuality;
        auto open = Entry<DSOPENPROC>(DSAPI_FILTEROPEN);
        // A procedure that reports success but leaves no instance counts as failed, since the
        // apply calls need one.
        ok = open && open(&filterInst_, &r) && filterInst_;
    }
    if (ok && motion_) {
        DSMOTIONREC r{};
        r.nCount = effectCount_;
        r.nFieldOrder = req_.nFieldOrder;
        r.nItem = item;
        auto open = Entry<DSOPENPROC>(DSAPI_MOTIONOPEN);
        ok = open && open(&motionInst_, &r) && motionInst_;
    }
    if (ok && key_) {
        DSKEYREC r{};
        r.nCount = effectCount_;
        r.nFieldOrder = req_.nFieldOrder;
        r.nItem = item;
        r.nQuality = req_.nQuality;
        auto open = Entry<DSOPENPROC>(DSAPI_KEYOPEN);
        ok = open && open(&keyInst_, &r) && keyInst_;
    }
    if (!ok) {
        Close();
        failed = true;
        return false;
    }
    // Deinterlacing serves interlaced sources shown progressively. An interlaced request takes
    // single fields in step 14 instead.
    deinterlace_ = (f & DSCLIP_DEINTERLACE) && srcFieldOrder_ != 0 && !Interlaced();
    needs24_ = correction_ || filter_ || key_ || motion_ || deinterlace_;
    // When both sides are interlaced, Frame counts source time in fields and not in frames.
    bothInterlaced_ = srcFieldOrder_ != 0 && Interlaced();
    // A key composes through its own procedure, so the plain blend by mask is reserved for clips
    // without one.
    composeWithMask_ = !key_ && (maskCompose_ || motion_);
    return true;
}

// Takes a copy of the block for the given id. Call it after Open, because the permissions are cut
// down according to the stages found there. A null block or an unknown id is reported through
// Fail.
bool ClipVideoSource::SetMiscData(int id, const void* data, int function) {
    if (!data)
        return Fail(3200, function, 1) != 0;
    if (id == DSMISC_DIRECTTARGET) {
        // Frame considers direct transfer when this block is present.
        data1_ = std::make_unique<DSDIRECTTARGET>();
        std::memcpy(data1_.get(), data, sizeof(DSDIRECTTARGET));
        return true;
    }
    if (id == DSMISC_DIRECTALLOW) {
        data2_ = std::make_unique<DSDIRECTALLOW>();
        std::memcpy(data2_.get(), data, sizeof(DSDIRECTALLOW));
        // These stages compute new pictures, so the freedom to deliver another size or depth is
        // withdrawn; Frame then resamples and converts to what was asked.
        if (filter_ || correction_ || motion_ || key_) {
            data2_->nAnySize = 0;
            data2_->nAnyBitCount = 0;
        }
        return true;
    }
    return Fail(3200, kFnMisc, 2) != 0;
}

// Decides whether the source's frame can go out as it is, without the picture stages. It reads
// data1_, so the caller tests that first. After a successful direct read Frame no longer asks,
// until a direct read fails.
bool ClipVideoSource::Compatible() {
    // Key and motion change the picture, and a speed or direction change on fields selects
    // individual fields, which an untouched whole frame cannot express.
    if (key_ || motion_ || ((speed_ || direction_) && bothInterlaced_))
        return false;
    if (data1_->nFormatId != formatId_)
        return false;
    // A clash means that both orders are set and differ. An order of 0 on either side goes with
    // any other.
    auto opposite = [this] {
        return (srcFieldOrder_ == 1 && req_.nFieldOrder == 2) ||
               (srcFieldOrder_ == 2 && req_.nFieldOrder == 1);
    };
    DSQUERYFORMAT q{};
    q.nOne = 1;
    q.nFormatId = formatId_;
    q.dwCompression = compression_;
    q.wWidth = WORD(width_);
    q.wHeight = WORD(height_);
    q.wBitCount = WORD(bits_);
    q.dwSettings = data1_->dwSettings;
    // The host answers through a pointer to a pointer. Both the call and the answer have to be
    // nonzero.
    auto ask = [&] {
        int answer = 0;
        int* cell = &answer;
        return HostProc(DSOP_DIRECTFORMAT, &q, &cell, Context()) && answer != 0;
    };
    // Without a block of permissions everything has to match, no correction or filter may be set,
    // and the host has the last word. With one, each permission lifts a single check below.
    if (!data2_) {
        if (Fold(compression_) != Fold(data1_->dwCompression) || Fold(handler_) != Fold(data1_->dwHandler))
            return false;
        if (width_ != req_.wWidth || height_ != req_.wHeight || opposite() || bits_ != req_.wBitCount)
            return false;
        if (correction_ || filter_)
            return false;
        return ask();
    }
    const DSDIRECTALLOW& a = *data2_;
    if (!a.nAnyCompression && Fold(compression_) != Fold(data1_->dwCompression))
        return false;
    if (!a.nAnyHandler && Fold(handler_) != Fold(data1_->dwHandler))
        return false;
    if (!a.nAnySize && (width_ != req_.wWidth || height_ != req_.wHeight))
        return false;
    if (!a.nAnyFieldOrder && opposite())
        return false;
    if (!a.nAnyBitCount && bits_ != req_.wBitCount)
        return false;
    if ((correction_ && !a.nCorrection) || (filter_ && !a.nFilter))
        return false;
    // Here the host is asked about the settings just when the target carries some; 0 is accepted
    // at once.
    return data1_->dwSettings == 0 || ask();
}

// Handles conversions to 24 bits, and from 24 to 16 or 32. Anything else returns false, so going
// from 16 to 32 takes two steps through 24, and 8 bits cannot be produced.
bool ConvertBits(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
    if (out->biBitCount == 24)
        return vcConvert(Bits(in), in, Bits(out), out) != 0;
    if (in->biBitCount == 24 && (out->biBitCount == 32 || out->biBitCount == 16)) {
        From24(in, out);
        return true;
    }
    return false;
}

// The result lives in buffer and lasts until that buffer is made anew. out may point to the very
// variable passed as in, because it is written last and not at all on failure.
bool ClipVideoSource::ToBits(BITMAPINFOHEADER* in, int bits, BITMAPINFOHEADER** out, rs::Frame& buffer,
                             int function) {
    BITMAPINFOHEADER* h = buffer.Make(in->biWidth, Rows(in), bits);
    if (!h)
        return Fail(1001, function) != 0;
    if (!ConvertBits(in, h))
        return Fail(3200, function, 2) != 0;
    *out = h;
    return true;
}

// Produces the picture, the mask, or both for time t, in numbered steps; returns 1 on success and
// 0 on failure. The pointers handed out belong to this object, the source or the caller's below,
// and our own buffers are filled again by later calls, so take what you need before the next one.
// Success may still leave an output null, for instance the mask after a direct transfer.
int ClipVideoSource::Frame(int t, BITMAPINFOHEADER* below, BITMAPINFOHEADER** frameOut, BYTE** maskOut,
                           int pass, int* passOut, int field, unsigned long* frameNumber) {
    // Cleared first, so that the early returns do not leave old pointers with the caller.
    if (frameOut)
        *frameOut = nullptr;
    if (maskOut)
        *maskOut = nullptr;
    void* c = Context();
    int item = req_.nItem;
    const int outW = req_.wWidth;
    const int outH = Interlaced() ? req_.wHeight / 2 : req_.wHeight;
    // 1-5: the frame number to read.
    int r = t;
    // Time is doubled to count fields, and the second field is moved on with DSTIME_FIELD2. The
    // result is split into frame and field again further down.
    if (bothInterlaced_) {
        if (!TimeOp(c, DSTIME_ADD, t, t, &r))
            return 0;
        if (field == 2 && !TimeOp(c, DSTIME_FIELD2, r, 0, &r))
            return 0;
    }
    // The position inside the effect, counted from the effect base. With fields it is doubled like
    // effectCount_: position 5 in field 2 becomes 11.
    int position = 0;
    if (filter_ || key_ || motion_) {
        int e = 0;
        if (!TimeOp(c, DSTIME_SUBTRACT, t, prop30_, &e) || !TimeOp(c, DSTIME_EFFECTPOS, e, 0, &position))
            return 0;
        if (Interlaced())
            position = position * 2 + (field == 2 ? 1 : 0);
    }
    if (speed_ || direction_) {
        DSSPEEDREC s{item, r, r, bothInterlaced_ ? 1 : 0};
        auto speed = Entry<DSENTRYPROC>(DSAPI_SPEED);
        if (!speed || !speed(&s))
            return 0;
        r = s.nAnswer;
    }
    int n = 0;
    if (!Property(c, item, DSPROP_FRAMEAT, r, &n))
        return 0;
    int fieldIndex = field;
    // Splits the field count: 21 is field 2 of frame 10. This has to come before the clamp,
    // because frames_ counts whole frames.
    if (bothInterlaced_) {
        fieldIndex = (n & 1) + 1;
        n /= 2;
    }
    // Times before the start or past the end hold the first or last frame. With no frames at all
    // the result is 0.
    n = std::max(0, std::min(n, frames_ - 1));
    // Mapping works on the clamped number, and its answer is what gets read and what frameNumber
    // reports.
    if (mapping_) {
        DSMAPREC m{item, n, n};
        auto map = Entry<DSENTRYPROC>(DSAPI_FRAMEMAP);
        if (map)
            map(&m);
        n = m.nAnswer;
    }
    if (frameNumber)
        *frameNumber = static_cast<unsigned long>(n);
    auto read = Entry<DSINSTPROC>(DSAPI_SOURCEREAD);
    if (!read)
        return 0;

    // 6: direct transfer.
    if (data1_ && (directActive || Compatible())) {
        // The frame leaves exactly as read: no rectangle, no stages, no composition over below.
        DSSOURCEREC d{};
        d.nFrame = n;
        d.nFrames = frames_;
        d.nFieldOrder = req_.nFieldOrder;
        d.nField = fieldIndex;
        d.nItem = item;
        d.pFormat = &format_;
        d.nDirect = 1;
        d.nDirect68 = data1_->nValue24;
        d.nDirect72 = data1_->nValue20;
        d.nPass = pass;
        if (!read(source_, &d) || !d.pFrame) {
            // Makes the next call go through Compatible again.
            directActive = false;
            return 0;
        }
        directActive = true;
        if (frameOut)
            *frameOut = d.pFrame;
        if (passOut)
            *passOut = d.nPassAnswer;
        return 1;
    }

    BITMAPINFOHEADER* frame = nullptr;
    BYTE* mask = nullptr;
    int rx = 0, ry = 0, rw = 0, rh = 0; // working rectangle
    bool hasRect = false;
    DSMOTIONREC geo{};
    // A still picture is not read twice. This holds when nothing before step 16 depends on field
    // or effect position. Correction and resampling are already contained in the kept frame, while
    // composition still runs, since below may have changed.
    bool reused = !Interlaced() && !filter_ && !key_ && !motion_ && n == lastFrame_ && lastFrameOut_;
    if (reused) {
        frame = lastFrameOut_;
        mask = lastMask_;
        hasRect = lastHasRect_;
        rx = lastRect_[0];
        ry = lastRect_[1];
        rw = lastRect_[2];
        rh = lastRect_[3];
    } else {
        // 8: motion geometry.
        int askH = outH;
        // The geometry comes before the read, so a clip moved out of sight costs no decoding.
        if (motion_) {
            geo.nPosition = position;
            geo.nCount = effectCount_;
            geo.nFieldOrder = req_.nFieldOrder;
            geo.nField = field;
            geo.nItem = item;
            geo.nOutWidth = outW;
            geo.nOutHeight = outH;
            geo.x = visX_;
            geo.y = visY_;
            geo.cx = visW_;
            geo.cy = visH_;
            auto geometry = Entry<DSINSTPROC>(DSAPI_MOTIONGEOMETRY);
            if (!geometry || !geometry(motionInst_, &geo))
                return 0;
            // Out of sight, the frame below passes through, or a blank one when there is none, and
            // the mask is zero everywhere.
            if (!geo.nVisible) {
                if (frameOut) {
                    *frameOut = below ? below : Blank(c, outW, outH, 24);
                    if (!*frameOut)
                        return 0;
                }
                if (maskOut) {
                    BYTE* m = fullMask_.Make(outW, outH);
                    std::memset(m, 0, fullMask_.bytes.size());
                    *maskOut = m;
                }
                return 1;
            }
            if (displaySize_)
                askH = geo.cy;
        }
        // 9: read.
        DSSOURCEREC s{};
        s.nFrame = n;
        s.nFrames = frames_;
        s.nFieldOrder = req_.nFieldOrder;
        s.nField = fieldIndex;
        s.nItem = item;
        s.pFormat = &format_;
        s.nPass = pass;
        if (!read(source_, &s))
            return 0;
        // A successful read without a picture but with a rectangle means there is nothing to draw,
        // and below passes through, even if null. Without a rectangle it is a failure.
        if (!s.pFrame) {
            if (!s.nHasRect)
                return 0;
            if (frameOut)
                *frameOut = below;
            return 1;
        }
        if (!s.nNoRemember)
            lastFrame_ = n;
        frame = s.pFrame;
        mask = s.pMask;
        // 10: the working rectangle.
        if (s.nOneField)
            askH = Interlaced() && !displaySize_ ? askH : askH / 2;
        hasRect = s.nHasRect != 0;
        if (hasRect) {
            // A rectangle from the source is where the frame lies in the output. Such a frame
            // keeps its size, as step 15 leaves it alone.
            rx = s.x;
            ry = s.y;
            rw = s.cx;
            rh = s.cy;
        } else {
            rx = ry = 0;
            rw = frame->biWidth;
            // A whole frame of an interlaced request is cut to one field in step 14, so half its
            // rows are counted already.
            rh = Interlaced() && !s.nOneField ? Rows(frame) / 2 : Rows(frame);
        }
        // 11: 24 bits.
        if (Compressed(frame))
            return Fail(3200, kFnBits, 3);
        // 32-bit frames go down to 24 even when no stage needs it, because ConvertBits can reach
        // the other depths from there.
        if ((needs24_ && frame->biBitCount != 24) || frame->biBitCount == 32) {
            if (!ToBits(frame, 24, &frame, conv24_, kFnBits))
                return 0;
        }
        // 12: deinterlace, every row of the other field that has two
        // neighbours interpolated, an edge row copied from its neighbour.
        if (deinterlace_ && !(Rows(frame) & 1) && frame->biBitCount == 24) {
            int h = Rows(frame), stride = Stride(frame->biWidth, 24);
            BITMAPINFOHEADER* d = deint_.Make(frame->biWidth, h, 24);
            // Works on a copy: the rows of the kept field stay as they are, and the source's own
            // frame is not written to.
            std::memcpy(Bits(d), Bits(frame), size_t(h) * size_t(stride));
            BYTE* b = Bits(d);
            // Field order 1 rebuilds rows 1, 3, 5, the other order rows 0, 2, 4. With 4 rows and
            // order 1, row 1 is the mean of rows 0 and 2, and row 3, having nothing after it,
            // copies row 2.
            for (int y = srcFieldOrder_ == 1 ? 1 : 0; y < h; y += 2) {
                BYTE* row = b + size_t(y) * size_t(stride);
                if (y - 1 >= 0 && y + 1 < h) {
                    const BYTE* a = row - stride;
                    const BYTE* z = row + stride;
                    for (int i = 0; i < stride; ++i)
                        row[i] = BYTE((a[i] + z[i]) >> 1);
                } else {
                    std::memcpy(row, y - 1 >= 0 ? row - stride : row + stride, size_t(stride));
                }
            }
            frame = d;
        }
        // 13: colour correction.
        if (correction_) {
            BITMAPINFOHEADER* d = colour_.Make(frame->biWidth, Rows(frame), 24);
            DSCORRECTREC cr{item, frame, d, 0};
            auto correct = Entry<DSENTRYPROC>(DSAPI_CORRECT);
            if (!correct || !correct(&cr))
                return 0;
            frame = d;
        }
        // 14: field extraction.
        if (Interlaced() && !s.nOneField) {
            // k is the field whose rows are read, parity the field whose place they take, 1
            // standing for rows 0, 2, 4 and 2 for rows 1, 3, 5. A field number of 0 counts as 1.
            // With both orders 1, field 1 gives k = parity = 1 and plain copying. With source
            // order 2 and request order 1, k = 2 and parity = 1, so the rows have to be
            // interpolated.
            int i = fieldIndex ? fieldIndex : 1, g = field ? field : 1;
            int k, parity;
            if (req_.nFieldOrder == 1) {
                k = srcFieldOrder_ == 2 ? 3 - i : i;
                parity = g;
            } else {
                k = srcFieldOrder_ == 1 ? i : 3 - i;
                parity = 3 - g;
            }
            int h = Rows(frame), half = h / 2, bits = frame->biBitCount;
            int stride = Stride(frame->biWidth, bits);
            BITMAPINFOHEADER* d = field_.Make(frame->biWidth, half, bits);
            // The palette follows the 40-byte header: 256 entries of 4 bytes. Without it the
            // indexes would have no colours.
            if (bits == 8)
                std::memcpy(reinterpret_cast<BYTE*>(d) + 40, reinterpret_cast<BYTE*>(frame) + 40, 1024);
            const BYTE* sb = Bits(frame);
            BYTE* db = Bits(d);
            int ms = MaskStride(frame->biWidth);
            BYTE* dm = mask ? maskField_.Make(frame->biWidth, half) : nullptr;
            for (int j = 0; j < half; ++j) {
                // The row of the full frame that output row j stands for.
                int want = parity - 1 + 2 * j;
                BYTE* out = db + size_t(j) * size_t(stride);
                BYTE* outMask = dm ? dm + size_t(j) * size_t(ms) : nullptr;
                // Palette indexes and 5-5-5 pixels cannot be averaged byte by byte, so for depths
                // other than 24 the rows of field k are copied even when they sit one row off.
                if (k == parity || bits != 24) {
                    int from = k - 1 + 2 * j;
                    std::memcpy(out, sb + size_t(from) * size_t(stride), size_t(stride));
                    if (dm)
                        std::memcpy(outMask, mask + size_t(from) * size_t(ms), size_t(ms));
                    continue;
                }
                // The wanted row belongs to the other field, so it is built from the rows around
                // it, which are in field k. For k = 2 and parity 1, row 0 has no predecessor and
                // copies row 1, while row 2 is the mean of rows 1 and 3.
                int a = want - 1, z = want + 1;
                bool ha = a >= 0, hz = z < h;
                auto mix = [&](const BYTE* base, int st, BYTE* o, int count) {
                    if (ha && hz) {
                        const BYTE* p = base + size_t(a) * size_t(st);
                        const BYTE* q = base + size_t(z) * size_t(st);
                        for (int x = 0; x < count; ++x)
                            o[x] = BYTE((p[x] + q[x]) >> 1);
                    } else {
                        std::memcpy(o, base + size_t(ha ? a : z) * size_t(st), size_t(count));
                    }
                };
                // Picture and mask go through the same mixing, so that their edges stay together.
                mix(sb, stride, out, stride);
                if (dm)
                    mix(mask, ms, outMask, ms);
            }
            frame = d;
            if (dm)
                mask = dm;
            // The rectangle now counts rows of a field, not of the frame.
            ry /= 2;
            rh = half;
        }
        // 15: resampling to the asked size.
        if (!(data2_ && data2_->nAnySize) && !hasRect && (frame->biWidth != outW || Rows(frame) != askH)) {
            int bits = frame->biBitCount;
            int depth = bits == 8 ? 1 : bits == 16 ? 2 : bits == 24 ? 3 : 0;
            // The resampler keeps the source header it was made for; frames
            // of the host may move between reads.
            if (!resampleMade_ || resample_.pSrcHeader != frame || resample_.nDstHeight != askH) {
                // The previous state is ended before the structure is set up for another header or
                // height.
                if (resampleMade_)
                    vcResampleEnd(&resample_);
                // A requested quality of 1 to 4 is taken as it is. Otherwise the depth chooses: 8
                // bits give 1, 16 give 2, 24 give 3, anything else 4.
                int quality = req_.nQuality >= 1 && req_.nQuality <= 4 ? req_.nQuality : (depth ? depth : 4);
                if (!vcResampleInit(&resample_, frame, outW, askH, quality))
                    return Fail(3200, kFnResample, 1);
                resampleMade_ = true;
            }
            BITMAPINFOHEADER* d = resampled_.Make(outW, askH, bits);
            if (!d)
                return Fail(1001, kFnResample, 2);
            if (bits == 8)
                std::memcpy(reinterpret_cast<BYTE*>(d) + 40, reinterpret_cast<BYTE*>(frame) + 40, 1024);
            if (!vcResampleEx(depth ? depth : 4, Bits(frame), frame, Bits(d), outW, askH, 1, &resample_))
                return Fail(3200, kFnResample, 3);
            // The mask has to get the frame's new size, or the later steps would read it with the
            // wrong stride. It is described to the resampler as an 8-bit picture.
            if (mask) {
                BITMAPINFOHEADER mh{};
                mh.biSize = 40;
                mh.biWidth = frame->biWidth;
                mh.biHeight = Rows(frame);
                mh.biBitCount = 8;
                mh.biPlanes = 1;
                BYTE* dm = maskRes_.Make(outW, askH);
                if (!vcResample(4, mask, &mh, dm, outW, askH, 1))
                    return Fail(3200, kFnResample, 4);
                mask = dm;
            }
            frame = d;
            // After resampling the frame covers the whole asked area.
            rx = ry = 0;
            rw = outW;
            rh = askH;
        }
        // Kept for the reuse test above: the pointers and the rectangle, not copies of the pixels.
        lastFrameOut_ = frame;
        lastMask_ = mask;
        lastHasRect_ = hasRect;
        lastRect_[0] = rx;
        lastRect_[1] = ry;
        lastRect_[2] = rw;
        lastRect_[3] = rh;
        if (s.nNoRemember)
            lastFrameOut_ = nullptr;
    }

    // 16: filter.
    if (filter_) {
        BITMAPINFOHEADER* d = filtered_.Make(frame->biWidth, Rows(frame), frame->biBitCount);
        DSFILTERREC fr{};
        fr.nPosition = position;
        fr.nField = field;
        fr.nItem = item;
        fr.pSource = frame;
        fr.pDest = d;
        auto apply = Entry<DSINSTPROC>(DSAPI_FILTERAPPLY);
        if (!apply || !apply(filterInst_, &fr))
            return 0;
        frame = d;
    }
    // 17: the mask of the frame.
    if ((key_ || motion_) && !mask) {
        // A frame without a mask counts as fully opaque.
        BYTE* m = maskCopy_.Make(frame->biWidth, Rows(frame));
        std::memset(m, 255, maskCopy_.bytes.size());
        mask = m;
    } else if ((key_ || motion_) && mask) {
        // The key and motion procedures get a copy, so the mask remembered in lastMask_ is not the
        // one they are handed.
        BYTE* m = maskCopy_.Make(frame->biWidth, Rows(frame));
        std::memcpy(m, mask, std::min(maskCopy_.bytes.size(), MaskBytes(frame->biWidth, Rows(frame))));
        mask = m;
    }
    // 18: key mask, motion apply.
    if (key_) {
        DSKEYREC k{};
        k.nPosition = position;
        k.nField = field;
        k.nItem = item;
        k.pFrame = frame;
        k.pMask = mask;
        auto keyMask = Entry<DSINSTPROC>(DSAPI_KEYMASK);
        if (!keyMask || !keyMask(keyInst_, &k))
            return 0;
    }
    // Where the clip lands in the output: the working rectangle, or the one from the motion
    // geometry, which replaces it.
    int dx = rx, dy = ry, dw = rw, dh = rh;
    if (motion_) {
        dx = geo.x;
        dy = geo.y;
        dw = geo.cx;
        dh = geo.cy;
        // Nothing remains to draw, so the frame below stands in as for a clip out of sight.
        if (dw <= 0 || dh <= 0) {
            if (frameOut)
                *frameOut = below ? below : Blank(c, outW, outH, 24);
            return frameOut ? *frameOut != nullptr : 1;
        }
        geo.pSource = frame;
        geo.pSourceMask = mask;
        // Motion delivers 24 bits in the size of its rectangle, and a mask of the same size. From
        // here on both are positioned by dx and dy.
        geo.pDest = motionFrame_.Make(dw, dh, 24);
        geo.pDestMask = motionMask_.Make(dw, dh);
        auto apply = Entry<DSINSTPROC>(DSAPI_MOTIONAPPLY);
        if (!geo.pDest || !geo.pDestMask)
            return Fail(1001, kFnMask);
        if (!apply || !apply(motionInst_, &geo))
            return 0;
        frame = geo.pDest;
        mask = geo.pDestMask;
    }
    // 19: composition over the frame below.
    if (frameOut) {
        // A frame with neither a key nor a mask to compose with replaces the one below entirely.
        if (key_ || (composeWithMask_ && mask)) {
            BITMAPINFOHEADER* under = below ? below : Blank(c, outW, outH, 24);
            if (!under)
                return 0;
            // Both ways of composing work on plain 24-bit rows, so another kind of frame below is
            // refused.
            if (under->biBitCount != 24 || Compressed(under))
                return Fail(3200, kFnBits, 4);
            BITMAPINFOHEADER* d = composed_.Make(under->biWidth, Rows(under), 24);
            if (key_) {
                DSKEYREC k{};
                k.nPosition = position;
                k.nField = field;
                k.nItem = item;
                k.pFrame = frame;
                k.pMask = mask;
                k.pBelow = under;
                k.x = dx;
                k.y = dy;
                k.cx = dw;
                k.cy = dh;
                k.pDest = d;
                auto compose = Entry<DSINSTPROC>(DSAPI_KEYCOMPOSE);
                if (!compose || !compose(keyInst_, &k))
                    return 0;
            } else {
                // The table is addressed by weight * 256 + colour value. The weights of the two
                // pixels add up to 255: a mask value of 128 takes the clip at 128 and the frame
                // below at 127.
                const BYTE* T = zvrsBlendTable();
                int W = under->biWidth, H = Rows(under);
                int st = Stride(W, 24), cs = Stride(frame->biWidth, 24), ms = MaskStride(frame->biWidth);
                // Starts from the whole frame below, so pixels outside the clip or with mask 0
                // need no further work.
                std::memcpy(Bits(d), Bits(under), size_t(st) * size_t(H));
                const BYTE* cb = Bits(frame);
                BYTE* ob = Bits(d);
                int ch = Rows(frame);
                for (int row = 0; row < ch && row < dh; ++row) {
                    // The rectangle counts from the top, the rows in memory from the bottom. With
                    // H = 48, dy = 5 and dh = 10, clip row 0 has topY 14 and goes to row 33, clip
                    // row 9 has topY 5 and goes to row 42.
                    int topY = dy + (dh - 1 - row); // top-down y of this bottom-up clip row
                    int outRow = H - 1 - topY;
                    // The rectangle may reach beyond the picture; rows outside are skipped here
                    // and columns below.
                    if (outRow < 0 || outRow >= H)
                        continue;
                    for (int x = 0; x < frame->biWidth && x < dw; ++x) {
                        int ox = dx + x;
                        if (ox < 0 || ox >= W)
                            continue;
                        int m = mask[size_t(row) * size_t(ms) + size_t(x)];
                        BYTE* o = ob + size_t(outRow) * size_t(st) + size_t(3 * ox);
                        const BYTE* p = cb + size_t(row) * size_t(cs) + size_t(3 * x);
                        // The two ends of the mask range skip the table: 0 keeps the pixel below
                        // and 255 copies the clip exactly.
                        if (m == 0)
                            continue;
                        if (m == 255) {
                            o[0] = p[0];
                            o[1] = p[1];
                            o[2] = p[2];
                            continue;
                        }
                        for (int b = 0; b < 3; ++b)
                            o[b] = BYTE(T[(255 - m) * 256 + o[b]] + T[m * 256 + p[b]]);
                    }
                }
            }
            frame = d;
        }
        // 20: motion finish.
        if (motion_ && geo.nFinish) {
            // Runs after composition because it works on the composed picture, and before the
            // depth conversion because it is given 24-bit buffers.
            geo.pComposed = frame;
            geo.pFinished = finish_.Make(frame->biWidth, Rows(frame), 24);
            auto finish = Entry<DSINSTPROC>(DSAPI_MOTIONFINISH);
            if (!finish || !finish(motionInst_, &geo))
                return 0;
            frame = geo.pFinished;
        }
        // 21: the request's bit count.
        if (!(data2_ && data2_->nAnyBitCount) && frame->biBitCount != req_.wBitCount && !Compressed(frame)) {
            // The depth is changed last, so that blending and finishing still had the full 24
            // bits.
            if (!ToBits(frame, req_.wBitCount, &frame, final_, kFnBits))
                return 0;
        }
        *frameOut = frame;
    }
    // 22: the mask out.
    if (maskOut) {
        // The motion mask covers just the moved rectangle. It is set into a zeroed mask of the
        // output size, with rows turned the same way as in the composition and parts outside cut
        // off.
        if (motion_ && mask) {
            BYTE* full = fullMask_.Make(outW, outH);
            std::memset(full, 0, fullMask_.bytes.size());
            int fs = MaskStride(outW), ms = MaskStride(dw);
            for (int row = 0; row < dh; ++row) {
                int outRow = outH - 1 - (dy + (dh - 1 - row));
                if (outRow < 0 || outRow >= outH)
                    continue;
                for (int x = 0; x < dw; ++x) {
                    int ox = dx + x;
                    if (ox >= 0 && ox < outW)
                        full[size_t(outRow) * size_t(fs) + size_t(ox)] =
                            mask[size_t(row) * size_t(ms) + size_t(x)];
                }
            }
            *maskOut = full;
        } else if (makeMask_ && mask) {
            *maskOut = mask;
        }
    }
    return 1;
}

// Closes each open instance and clears its pointer, so a second call does nothing. An instance
// whose close procedure the table lacks is dropped as well.
void ClipVideoSource::Close() {
    auto close = [this](int cell, void*& instance) {
        if (!instance)
            return;
        if (auto proc = Entry<DSINSTPROC>(cell)) {
            DSSOURCEREC r{};
            r.nItem = req_.nItem;
            proc(instance, &r);
        }
        instance = nullptr;
    };
    // The cell and the instance have to belong together, since each procedure gets an instance
    // made by its own open call.
    close(DSAPI_SOURCECLOSE, source_);
    close(DSAPI_FILTERCLOSE, filterInst_);
    close(DSAPI_MOTIONCLOSE, motionInst_);
    close(DSAPI_KEYCLOSE, keyInst_);
    if (resampleMade_)
        vcResampleEnd(&resample_);
    resampleMade_ = false;
    // The kept frame may lie in memory of the source just closed, so it must not be reused.
    lastFrameOut_ = nullptr;
}

} // namespace rs
