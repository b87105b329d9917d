// The video compressor catalogue of AVI output: the list of installed
// compressors, the current AVI options and the compression names.

#include "converter/engine/formats/AviCodecs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "platform/mm/Acm.h"
#include "platform/user/Input.h"

namespace framemill {

namespace {

// Keeps one current compressor record for AVI output and derives from it the AVICOMPRESSOPTIONS
// block handed to callers. A record enters through AviSetOptions, which just stores it; AviSetVC
// then tests it against the frame format, falls back to other compressors if needed and rebuilds
// the block, so AviSetVC has to run before AviGetCompressOptions is of use. AviCodecs builds a
// separate list of the installed compressors and leaves the current record alone. Compressors are
// opened for a query and closed again within the same call, so no handle outlives the function
// that opened it.
constexpr LONG kAviCannotInitCodec = 7;
constexpr BOOL kTrue = -1;

// The unit's state.
struct AviState {
    QAviCodecRec current;
    // Its lpParms points into the parameters block below, so the two have to be replaced or
    // cleared together.
    AVICOMPRESSOPTIONS options{};
    BYTE* parameters = nullptr; // tracked, owned by the unit
    // Cached answer for current.Handler. AviCodecsStartup and AviSetOptions, which replace the
    // handler, refresh it; new code that changes the handler must do the same.
    bool uncompressed = false;
    QAviSelectDialog selectDialog = nullptr; // installed by the video format dialog
};

// Built on the first call, so it is ready however early another unit asks for it.
AviState& State() {
    static AviState state;
    return state;
}

// Callers pass masked bits such as dwFlags & VIDCF_QUALITY; the bool parameter turns any non-zero
// mask into true first, so the stored value is exactly 0 or -1.
BOOL Flag(bool value) {
    return value ? kTrue : 0;
}

LONG ToCompressorDepth(LONG bits) {
    return bits == 15 ? 16 : bits;
}

// A plain 16-bit BI_RGB bitmap is 5-5-5, which the converter calls 15. Other depths pass unchanged
// in both directions.
LONG FromCompressorDepth(LONG bits) {
    return bits == 16 ? 15 : bits;
}

// 8-bit text from the compressor's wide characters; characters beyond
// Latin-1 become '?'.
std::string Narrow(const WCHAR* text, size_t capacity) {
    // Stops at the null or at the capacity, so a field filled to its last character is not read
    // past its end.
    std::string s;
    for (size_t i = 0; i < capacity && text[i]; ++i)
        s.push_back(text[i] < 256 ? static_cast<char>(text[i]) : '?');
    return s;
}

void PutLong(BYTE* p, LONG value) {
    // Shifting the unsigned copy keeps negative values well defined: -1, the record's true, is
    // stored as FF FF FF FF.
    const DWORD v = static_cast<DWORD>(value);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

LONG GetLong(const BYTE* p) {
    // Each byte is widened to DWORD before the shift, so a high byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                             (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}

void AviMakeCmpsOptions_() {
    Monitored("FF_AVI.AviMakeCmpsOptions_", [&] {
        AviState& s = State();
        // The old block goes first and the options are reset right after, since their lpParms
        // still pointed into it.
        MemFree(s.parameters);
        s.parameters = nullptr;
        s.options = AVICOMPRESSOPTIONS{};
        s.options.fccType = streamtypeVIDEO;
        s.options.fccHandler = s.current.Handler;
        s.options.dwKeyFrameEvery = static_cast<DWORD>(s.current.KeyFrames);
        // The record keeps quality as 0 to 100 and the compressor interface as 0 to 10000, so 75
        // becomes 7500. The data rate goes from kilobytes to bytes in the same way: 300 becomes
        // 307200.
        s.options.dwQuality = static_cast<DWORD>(s.current.Quality * 100);
        s.options.dwBytesPerSecond = static_cast<DWORD>(s.current.DataRate * 1024);
        s.options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
        if (!AviCodecIsUncompressed_(s.current.Handler)) {
            // The call without a buffer asks for the size of the state, the one below fetches it.
            // Error codes are negative and zero means no state, so both leave lpParms null; the
            // upper bound keeps the cast to LONG exact.
            const LRESULT size = ICGetState_(s.current.Handler, nullptr, 0);
            if (size > 0 && size < 0x7FFFFFFF) {
                _memalloc_(s.parameters, static_cast<LONG>(size), __LINE__, 0,
                           "FF_AVI.AviMakeCmpsOptions_.parms");
                ICGetState_(s.current.Handler, s.parameters, static_cast<DWORD>(size));
                // The options borrow the block. It stays valid until the next rebuild or
                // AviCodecsFinalize frees it.
                s.options.lpParms = s.parameters;
                s.options.cbParms = static_cast<DWORD>(size);
            }
        }
        // A rate of 0 means no limit, so the data rate flag stays off. It also stays off for MRLE
        // in any letter case, although the rate itself remains in the options.
        if (s.options.dwBytesPerSecond > 0) {
            std::string code = FourCCToStr(s.current.Handler);
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (code != "MRLE")
                s.options.dwFlags |= AVICOMPRESSF_DATARATE;
        }
    });
}

// Makes the current options fit a frame, or raises AVI error 7.
void AviSetVC_(LONG width, LONG height, LONG bitsPerPixel) {
    Monitored("FF_AVI.AviSetVC_", [&] {
        AviState& s = State();
        if (AviCodecIsUncompressed_(s.current.Handler)) {
            // Full frames are written as they come, so the output depth is the frame's own. A
            // compressor keeps the depth already in its record.
            s.current.OutBits = bitsPerPixel;
        } else if (!AviCodecCanEncodeEx_(s.current.Handler, width, height, ToCompressorDepth(bitsPerPixel))) {
            // The compression options are not rebuilt on this path, so they still describe the
            // last record that fitted.
            ErrSet(kErrFamilyAvi, kAviCannotInitCodec);
            return;
        }
        // Records from AviCodecDefaults can hold 16, the compressor's way of counting; from here
        // on AviGetDepth reports that as 15.
        s.current.OutBits = FromCompressorDepth(s.current.OutBits);
        AviMakeCmpsOptions_();
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Records

std::string ShortText(const BYTE* text, int capacity) {
    // The length byte is limited to the capacity: a stored length of 200 in a 16-character field
    // reads 16 characters, not the fields behind it.
    const int length = std::min<int>(text[0], capacity);
    return std::string(reinterpret_cast<const char*>(text + 1), static_cast<size_t>(length));
}

// The buffer must hold capacity + 1 bytes, the first for the length. Longer text is cut, so 20
// characters in a field of 16 lose the last four. Clearing the field first makes equal texts equal
// byte for byte, which matters because AviCodecRecToBytes copies the whole field.
void SetShortText(BYTE* text, int capacity, const std::string& value) {
    const int length = std::min<int>(static_cast<int>(value.size()), capacity);
    std::memset(text, 0, static_cast<size_t>(capacity) + 1);
    text[0] = static_cast<BYTE>(length);
    std::memcpy(text + 1, value.data(), static_cast<size_t>(length));
}

void AviCodecRecToBytes(const QAviCodecRec& r, BYTE* bytes) {
    // Offsets are fixed by the stored form: three numbers take 12 bytes, the name 17 up to 29, the
    // description 129 up to 158, and 13 numbers of 4 bytes end at 210.
    std::memset(bytes, 0, kAviCodecRecBytes);
    PutLong(bytes + 0, r.Number);
    PutLong(bytes + 4, static_cast<LONG>(r.Handler));
    PutLong(bytes + 8, 0); // the handle is not kept
    std::memcpy(bytes + 12, r.Name, 17);
    std::memcpy(bytes + 29, r.Description, 129);
    // The order of this array is the stored order. AviCodecRecFromBytes lists the same fields in
    // the same order, so a change in one needs the same change in the other.
    const LONG fields[] = {r.HasAbout,         r.HasConfigure, r.SupportsQuality, r.SupportsTemporal,
                           r.SupportsDataRate, r.CanEncode,    r.Compatible,      r.OutWidth,
                           r.OutHeight,        r.OutBits,      r.KeyFrames,       r.DataRate,
                           r.Quality};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
        PutLong(bytes + 158 + 4 * i, fields[i]);
}

void AviCodecRecFromBytes(const BYTE* bytes, QAviCodecRec& r) {
    // Starting from an empty record leaves Handle null; the stored handle bytes are not read.
    r = QAviCodecRec{};
    r.Number = GetLong(bytes + 0);
    r.Handler = static_cast<DWORD>(GetLong(bytes + 4));
    // Reading and rewriting the text limits the length byte and clears the bytes behind the text,
    // so the record is well formed whatever length was stored.
    SetShortText(r.Name, 16, ShortText(bytes + 12, 16));
    SetShortText(r.Description, 128, ShortText(bytes + 29, 128));
    LONG* fields[] = {&r.HasAbout,         &r.HasConfigure, &r.SupportsQuality, &r.SupportsTemporal,
                      &r.SupportsDataRate, &r.CanEncode,    &r.Compatible,      &r.OutWidth,
                      &r.OutHeight,        &r.OutBits,      &r.KeyFrames,       &r.DataRate,
                      &r.Quality};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
        *fields[i] = GetLong(bytes + 158 + 4 * i);
}

// ---------------------------------------------------------------------------
// Compressor tests

bool AviCodecIsUncompressed_(DWORD handler) {
    // No handler at all counts as uncompressed, just like the three codes below.
    if (handler == 0)
        return true;
    std::string code = FourCCToStr(handler);
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The trailing space belongs to the four-character code. Letter case does not matter, so 'dib
    // ' matches too.
    return code == "DIB " || code == "RAW " || code == "RGB ";
}

LRESULT ICOpenAndSendMessage_(DWORD handler, UINT message, DWORD_PTR dw1, DWORD_PTR dw2) {
    TraceScope trace("FF_AVI.ICOpenAndSendMessage_");
    // Opens the compressor for this one message. The failure code is negative, so callers that
    // test for a size above zero read it as nothing available.
    HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
    if (!hic)
        return ICERR_BADHANDLE;
    const LRESULT result = ICSendMessage(hic, message, dw1, dw2);
    ICClose(hic);
    return result;
}

LRESULT ICGetState_(DWORD handler, void* buffer, DWORD size) {
    return ICOpenAndSendMessage_(handler, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(buffer),
                                 buffer ? size : 0);
}

void FillBitmapInfo_(QBitmapInfo& info, LONG width, LONG height, LONG bitsPerPixel, const BYTE* palette) {
    std::memset(&info.Header, 0, sizeof(info.Header));
    // The header must carry 16 for the converter's 15; the size below is worked out from the
    // converted value as well.
    const LONG bits = ToCompressorDepth(bitsPerPixel);
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = width;
    info.Header.biHeight = height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = static_cast<WORD>(bits);
    info.Header.biCompression = BI_RGB;
    info.Header.biSizeImage = static_cast<DWORD>(width * height * ((bits + 7) / 8));
    // A palette entry is three bytes and a RGBQUAD four, so the entries are copied one by one:
    // entry 2 starts at palette byte 6.
    if (bits == 8 && palette) {
        for (int i = 0; i < 256; ++i) {
            info.Colors[i].rgbBlue = palette[3 * i];
            info.Colors[i].rgbGreen = palette[3 * i + 1];
            info.Colors[i].rgbRed = palette[3 * i + 2];
            info.Colors[i].rgbReserved = 0;
        }
        info.Header.biClrUsed = 256;
    }
}

bool AviCodecCanEncode_(HIC hic, DWORD handler, LONG width, LONG height, LONG bitsPerPixel) {
    // This test comes before the handle is looked at, because full frames need no compressor and
    // their handle may be null.
    if (AviCodecIsUncompressed_(handler))
        return true;
    if (!hic)
        return false;
    QBitmapInfo info;
    FillBitmapInfo_(info, width, height, bitsPerPixel, nullptr);
    // With no output format given, the query asks whether the compressor can take this input at
    // all.
    return ICCompressQuery(hic, &info.Header, nullptr) == ICERR_OK;
}

bool AviCodecCanEncodeEx_(DWORD handler, LONG width, LONG height, LONG bitsPerPixel) {
    // Answering full frames here avoids opening a compressor for them.
    if (AviCodecIsUncompressed_(handler))
        return true;
    HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
    if (!hic)
        return false;
    const bool can = AviCodecCanEncode_(hic, handler, width, height, bitsPerPixel);
    ICClose(hic);
    return can;
}

bool AviCodecIsEncoder_(HIC hic, DWORD handler) {
    // 320 x 240 is a probe size; one accepted depth is enough. AviCodecs uses this to tell
    // compressors from those that can just play back.
    for (LONG bits : {24, 16, 8})
        if (AviCodecCanEncode_(hic, handler, 320, 240, bits))
            return true;
    return false;
}

// Asks the compressor which output format it would produce for a frame. On false the three output
// values are left as the caller set them. Full frames give back the input format and work without
// a handle.
bool AviCodecCheck_(HIC hic, DWORD handler, LONG width, LONG height, LONG bitsPerPixel, LONG& outWidth,
                    LONG& outHeight, LONG& outBits) {
    if (AviCodecIsUncompressed_(handler)) {
        outWidth = width;
        outHeight = height;
        outBits = bitsPerPixel;
        return true;
    }
    if (!hic)
        return false;
    bool compatible = false;
    BYTE* format = nullptr;
    Monitored("FF_AVI.AviCodecCheck_", [&] {
        QBitmapInfo info;
        FillBitmapInfo_(info, width, height, bitsPerPixel, nullptr);
        // As with the state, the first call returns the size of the format and the second fills
        // it. A size below a plain header is refused, because the copy below reads a whole
        // BITMAPINFOHEADER.
        const LRESULT size = ICCompressGetFormat(hic, &info.Header, nullptr);
        if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)) || size > 0x7FFFFFFF)
            return;
        _memalloc_(format, static_cast<LONG>(size), __LINE__, 0, "FF_AVI.AviCodecCheck_.format");
        if (ICCompressGetFormat(hic, &info.Header, format) == ICERR_OK) {
            BITMAPINFOHEADER out;
            // The block may be longer than the header, with colours or private data behind it; the
            // fixed part is all that is needed.
            std::memcpy(&out, format, sizeof(out));
            outWidth = out.biWidth;
            outHeight = out.biHeight;
            outBits = FromCompressorDepth(out.biBitCount);
            compatible = true;
        }
        MemFree(format);
    });
    return compatible;
}

// ---------------------------------------------------------------------------
// The list

void AviCodecsFree(QAviCodecList& list) {
    TraceScope trace("FF_AVI.AviCodecsFree");
    // Records fill the list from the front without gaps, so the first null ends the freeing.
    // Clearing all the slots afterwards makes a second call harmless.
    for (int i = 0; i < kAviCodecListSize && list[i]; ++i)
        MemFree(list[i]);
    for (int i = 0; i < kAviCodecListSize; ++i)
        list[i] = nullptr;
}

// Rebuilds the list and returns the number of entries including "Uncompressed" but not the ending
// record: three compressors give 4. The old content is freed first, so the caller must pass either
// nulls or a list built earlier.
LONG AviCodecs(QAviCodecList& list, LONG width, LONG height, LONG depth) {
    LONG place = 0;
    Monitored("FF_AVI.AviCodecs", [&] {
        AviCodecsFree(list);
        // With any measure at 0 or below the list is built without a frame: Compatible and the
        // output format stay 0 in each record.
        const bool forFrame = width > 0 && height > 0 && depth > 0;
        // i counts the installed compressors and place those kept, and the two drift apart when
        // one is skipped. The limit of 254 leaves slots 254 and 255 for "Uncompressed" and the
        // ending record.
        for (DWORD i = 0; place < kAviCodecListMax; ++i) {
            ICINFO info{};
            if (!ICInfo(ICTYPE_VIDEO, i, &info))
                break;
            HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_QUERY);
            // A compressor that will not open or describe itself is left out, and the next one
            // takes its number.
            if (!hic)
                continue;
            ICINFO details{};
            if (ICGetInfo(hic, &details, sizeof(details)) == 0) {
                ICClose(hic);
                continue;
            }
            // An error in here must still close the compressor. The record already sits in the
            // list, so AviCodecsFree can release what was built so far.
            try {
                _memalloc_(list[place], sizeof(QAviCodecRec), __LINE__, 0, "FF_AVI.AviCodecs.list");
                QAviCodecRec& r = *list[place];
                r.Number = place + 1;
                r.Handler = info.fccHandler;
                r.Handle = hic;
                SetShortText(r.Name, 16, Narrow(details.szName, 16));
                SetShortText(r.Description, 128, Narrow(details.szDescription, 128));
                r.HasAbout = Flag(ICQueryAbout(hic));
                r.HasConfigure = Flag(ICQueryConfigure(hic));
                r.SupportsQuality = Flag(details.dwFlags & VIDCF_QUALITY);
                r.SupportsTemporal = Flag(details.dwFlags & VIDCF_TEMPORAL);
                // A compressor with a quality setting counts as able to hold a data rate even when
                // it does not report VIDCF_CRUNCH.
                r.SupportsDataRate = Flag((details.dwFlags & VIDCF_CRUNCH) || r.SupportsQuality);
                r.CanEncode = Flag(AviCodecIsEncoder_(hic, r.Handler));
                if (forFrame) {
                    const bool fits = AviCodecCheck_(hic, r.Handler, width, height, depth, r.OutWidth,
                                                     r.OutHeight, r.OutBits);
                    // An output format for this frame is not enough: the compressor must also have
                    // passed the encoder probe.
                    r.Compatible = Flag(fits && r.CanEncode);
                }
                r.KeyFrames = static_cast<LONG>(ICGetDefaultKeyFrameRate(hic));
                // From the interface's 0 to 10000 down to 0 to 100, so 7500 becomes 75;
                // AviMakeCmpsOptions_ multiplies it back.
                r.Quality = static_cast<LONG>(ICGetDefaultQuality(hic) / 100);
            } catch (...) {
                ICClose(hic);
                throw;
            }
            ICClose(hic);
            ++place;
        }

        _memalloc_(list[place], sizeof(QAviCodecRec), __LINE__, 0, "FF_AVI.AviCodecs.list");
        QAviCodecRec& u = *list[place];
        u.Number = place + 1;
        u.Handler = MakeFourCC('D', 'I', 'B', ' ');
        SetShortText(u.Name, 16, "Uncompressed");
        SetShortText(u.Description, 128, "Full Frames, Uncompressed");
        // Each full frame stands on its own, so each one is a key frame.
        u.KeyFrames = 1;
        u.CanEncode = kTrue;
        if (forFrame)
            u.Compatible = Flag(
                AviCodecCheck_(nullptr, u.Handler, width, height, depth, u.OutWidth, u.OutHeight, u.OutBits));
        ++place;
        // This record keeps Number 0 and so ends the list. It is not added to place, which keeps
        // it out of the returned count.
        _memalloc_(list[place], sizeof(QAviCodecRec), __LINE__, 0, "FF_AVI.AviCodecs.list");
    });
    return place;
}

// ---------------------------------------------------------------------------
// The current options

void AviCodecDefaults(QAviCodecRec& record, DWORD handler) {
    // Fills a record from the compressor's own defaults. If it cannot be opened, key frames and
    // quality stay 0; the name and description stay empty in either case.
    TraceScope trace("FF_AVI.AviCodecDefaults");
    record = QAviCodecRec{};
    record.Handler = handler;
    HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
    if (hic) {
        record.KeyFrames = static_cast<LONG>(ICGetDefaultKeyFrameRate(hic));
        record.Quality = static_cast<LONG>(ICGetDefaultQuality(hic) / 100);
        ICClose(hic);
    }
    // Takes the deepest format accepted. Full frames accept the first try, so 'DIB ' gets 24; if
    // nothing is accepted, OutBits stays 0.
    for (LONG bits : {24, 16, 8}) {
        if (AviCodecCanEncodeEx_(handler, 320, 240, bits)) {
            record.OutBits = bits;
            break;
        }
    }
}

// Sets the current record but not the compression options, which stay empty until AviSetVC has
// succeeded.
void AviCodecsStartup() {
    AviState& s = State();
    AviCodecDefaults(s.current, MakeFourCC('c', 'v', 'i', 'd'));
    s.uncompressed = AviCodecIsUncompressed_(s.current.Handler);
}

void AviCodecsFinalize() {
    AviState& s = State();
    MemFree(s.parameters);
    s.parameters = nullptr;
    // Cleared along with the block, so lpParms does not go on pointing at freed memory.
    s.options = AVICOMPRESSOPTIONS{};
}

void AviGetOptions(QAviCodecRec& record) {
    record = State().current;
}

// Stores the record without testing it. The compression options still belong to the previous
// choice until AviSetVC runs.
void AviSetOptions(const QAviCodecRec& record) {
    State().current = record;
    State().uncompressed = AviCodecIsUncompressed_(record.Handler);
}

// Like the two setters below, this changes the caller's copy. The usual path is AviGetOptions, the
// setters, then AviSetOptions.
void AviOptSetKeyFrames(QAviCodecRec& record, LONG value) {
    record.KeyFrames = value;
}

void AviOptSetQuality(QAviCodecRec& record, LONG value) {
    record.Quality = value;
}

void AviOptSetDataRate(QAviCodecRec& record, LONG value) {
    record.DataRate = value;
}

// Read this after AviSetVC, since a fallback can leave a depth other than the frame's.
LONG AviGetDepth() {
    return State().current.OutBits;
}

// A reference into the shared state, not a copy: the next rebuild changes it, and its parameter
// block is replaced at the same time.
const AVICOMPRESSOPTIONS& AviGetCompressOptions() {
    return State().options;
}

bool AviCodecIsUncompressed() {
    return State().uncompressed;
}

void AviSetSelectDialog(QAviSelectDialog dialog) {
    State().selectDialog = dialog;
}

bool AviSelectVC(LONG width, LONG height, LONG bitsPerPixel) {
    bool chosen = false;
    const QAviSelectDialog dialog = State().selectDialog;
    if (!dialog)
        return false;
    // An error inside the dialog is held here instead of passing to the caller, and the check
    // below turns it into the same answer as a cancel.
    MonitoredCatch("FF_AVI.AviSelectVC", [&] { chosen = dialog(width, height, bitsPerPixel); });
    return chosen && ErrNone();
}

void AviSetVC(LONG width, LONG height, LONG bitsPerPixel, bool ask) {
    Monitored("FF_AVI.AviSetVC", [&] {
        // The failure is caught so that the dialog and the fallbacks get their turn. Family and
        // code are copied out, and each later attempt that runs replaces them.
        MonitoredCatch("FF_AVI.AviSetVC.try", [&] { AviSetVC_(width, height, bitsPerPixel); });
        LONG family = ErrGetFamily();
        LONG code = ErrGetCode();
        // Captures by reference, so it judges the latest attempt each time it is called.
        const auto failed = [&] { return family != 0 || code != 0; };
        // Let the user choose, then make the choice fit the frame: a choice
        // that cannot take it goes on to the fallbacks like a cancelled one.
        if (failed() && ask) {
            const LONG askedFamily = family;
            const LONG askedCode = code;
            if (AviSelectVC(width, height, bitsPerPixel)) {
                MonitoredCatch("FF_AVI.AviSetVC.chosen", [&] { AviSetVC_(width, height, bitsPerPixel); });
                family = ErrGetFamily();
                code = ErrGetCode();
            } else {
                // A cancelled dialog keeps the error of the first attempt, which sends control on
                // to the fallbacks.
                family = askedFamily;
                code = askedCode;
            }
        }
        // Fall back to the first compressor, then to full frames.
        for (const char* fallback : {"cvid", "DIB "}) {
            if (!failed())
                break;
            MonitoredCatch("FF_AVI.AviSetVC.fallback", [&] {
                QAviCodecRec record;
                AviCodecDefaults(record, MakeFourCC(fallback[0], fallback[1], fallback[2], fallback[3]));
                AviSetOptions(record);
                // The depth tested is the fallback's own, not the frame's: a 32-bit frame that
                // ends at 'DIB ' gets 24, and the caller has to convert to AviGetDepth.
                AviSetVC_(width, height, record.OutBits);
            });
            family = ErrGetFamily();
            code = ErrGetCode();
        }
        // Raised outside the catching blocks, so this last error reaches the caller.
        if (failed())
            ErrSet(family, code);
    });
}

void AviCodecAbout(DWORD handler) {
    // The active window is passed as the parent of the compressor's box. If the compressor cannot
    // be opened, nothing is shown and no error is raised.
    TraceScope trace("FF_AVI.AviCodecAbout");
    ICOpenAndSendMessage_(handler, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(GetActiveWindow()), 0);
}

void AviCodecConfigure(DWORD handler) {
    TraceScope trace("FF_AVI.AviCodecConfigure");
    ICOpenAndSendMessage_(handler, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(GetActiveWindow()), 0);
}

void AviCodecKeyFrameRate(DWORD handler, LONG& value) {
    // Stays 0 when the compressor cannot be opened, so the caller's value is overwritten with 0
    // and not left as it was.
    DWORD rate = 0;
    ICOpenAndSendMessage_(handler, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&rate), 0);
    value = static_cast<LONG>(rate);
}

void AviCodecQuality(DWORD handler, LONG& value) {
    DWORD quality = 0;
    ICOpenAndSendMessage_(handler, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&quality),
                          sizeof(DWORD));
    value = static_cast<LONG>(quality / 100);
}

// ---------------------------------------------------------------------------
// Names

void AVIGetVideoName(DWORD handler, std::string& text) {
    TraceScope trace("FF_AVI.AVIGetVideoName");
    // Handler 0 has no code to show, so its text starts directly with the description; 'DIB '
    // gives "(DIB ) Full frames, uncompressed".
    text = handler == 0 ? std::string() : "(" + FourCCToStr(handler) + ") ";
    if (AviCodecIsUncompressed_(handler)) {
        text += "Full frames, uncompressed";
        return;
    }
    std::string upper = FourCCToStr(handler);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // These three codes are served by one compressor, so it is opened as 'msvc', while the text
    // keeps the code that was passed in.
    const DWORD open =
        (upper == "MSVC" || upper == "CRAM" || upper == "WHAM") ? MakeFourCC('m', 's', 'v', 'c') : handler;
    std::string description;
    HIC hic = ICOpen(ICTYPE_VIDEO, open, ICMODE_QUERY);
    if (hic) {
        ICINFO info{};
        if (ICGetInfo(hic, &info, sizeof(info)) > 0)
            description = Narrow(info.szDescription, 128);
        ICClose(hic);
    }
    // Covers both a compressor that is not installed and one that reports an empty description.
    text += description.empty() ? std::string("Unknown codec") : description;
}

void AVIGetAudioName(WORD formatTag, std::string& text) {
    TraceScope trace("FF_AVI.AVIGetAudioName");
    // The number comes first, so an unknown format can still be told apart: tag 85 starts with
    // "(#85) ".
    text = "(#" + std::to_string(formatTag) + ") ";
    if (formatTag == WAVE_FORMAT_PCM) {
        text += "PCM, uncompressed";
        return;
    }
    ACMFORMATTAGDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = formatTag;
    // With no driver named, the lookup goes through the installed audio drivers by tag. A match
    // with an empty name is treated like no match.
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR &&
        details.szFormatTag[0]) {
        // Forces an end to the text before it is appended as a null-terminated string.
        details.szFormatTag[sizeof(details.szFormatTag) - 1] = 0;
        text += details.szFormatTag;
    } else {
        text += "Unknown codec";
    }
}

} // namespace framemill
