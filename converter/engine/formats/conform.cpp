// The format tables, the dialog filters built from them and the save
// options of an output.

#include "converter/engine/formats/conform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"

namespace framemill {

namespace {

// Row order matters: FFGetType and FFGetCaps stop at the first row that matches. Id 11 stands here
// twice, first for MPEG video with Caps 26 (2 + 8 + 16: frames, video, audio), then for MPEG audio
// with Caps 20 (4 + 16: sound only), so a look-up by id answers 26 even when the file is an .mp3.
// Extensions are compared in lower case with their dots, so a new one must be written that way.
const QffDesc kLoadTable[] = {
    {7, 26, ".hav", "HAV", "High quality Audio Video", "HAV, High quality Audio Video"},
    {4, 11, ".gif.giff", "GIF", "Graphics Interchange Format", "GIF, Graphics Interchange Format"},
    {3, 9, ".bmp.dib.rle", "BMP", "Windows Device Independent Bitmap",
     "BMP/DIB, Windows Device Independent Bitmap"},
    {5, 10, ".flc.fli", "FLIC", "Autodesk FLIC", "FLIC/FLIC-Pro, Autodesk"},
    {14, 9, ".ras.sun.im1", "RGB", "Sun Raster Image", "RAS, Sun Raster Image"},
    {13, 9, ".rgb.rgba.bw.sgi", "SGI", "Silicon Graphics Image", "RGB, Silicon Graphics Image"},
    {15, 9, ".pnm.ppm.pgm.pbm", "PNM", "Portable Image", "PNM, Portable Image"},
    {2, 9, ".pcx", "PCX", "Zsoft Paintbrush", "PCX, Zsoft Paintbrush"},
    {9, 9, ".png", "PNG", "Portable Network Graphics", "PNG, Portable Network Graphics"},
    {6, 26, ".avi", "AVI", "Windows Audio Video Interleaved", "AVI, Windows Audio Video Interleaved"},
    {12, 20, ".wav", "WAV", "Windows Wave Sound", "WAV, Windows Wave Sound"},
    {8, 9, ".jpg.jpeg.jif.jfif.jpe.J", "JPEG", "Joint Photographic Experts Group",
     "JPEG, Joint Photographic Experts Group"},
    {10, 9, ".tif.tiff", "TIFF", "Tagged Image File Format", "TIFF, Tagged Image File Format"},
    {11, 26, ".mpg.mpeg.m1v.m2v.mpe", "MPEG", "Moving Pictures Experts Group",
     "MPEG, Moving Pictures Experts Group"},
    {1, 9, ".tga", "TGA", "Truevision Targa", "TGA, Truevision Targa"},
    {16, 9, ".bay", "BAY", "Bayer Image", "BAY, Bayer Image"},
    {17, 9, ".xpm", "XPM", "X PixMap", "XPM, X PixMap"},
    {11, 20, ".mp3.mpa.mp2", "MPA", "MPEG Audio Layer I/II/III", "MP3/MPA, MPEG Audio Layer I/II/III"},
    {19, 20, ".ogg", "OGG", "Ogg Vorbis Audio", "OGG, Ogg Vorbis Audio"},
};

// The ids are unique here. MPEG audio is written under its own id 18 while the load table reads it
// under 11, so ".mp2" gives 18 or 11 depending on the table asked. GIF (4) and BAY (16) have no
// row, which is what makes FFCanSave refuse them.
const QffDesc kSaveTable[] = {
    {6, 26, ".avi", "AVI", "Windows Audio Video Interleaved", "AVI, Windows Audio Video Interleaved"},
    {3, 9, ".bmp.dib", "BMP", "Windows Device Independent Bitmap",
     "BMP/DIB, Windows Device Independent Bitmap"},
    {5, 10, ".flc.fli", "FLIC", "Autodesk FLIC", "FLIC/FLIC-Pro, Autodesk"},
    {7, 26, ".hav", "HAV", "High quality Audio Video", "HAV, High quality Audio Video"},
    {8, 9, ".jpg.jpeg", "JPEG", "Joint Photographic Experts Group", "JPEG, Joint Photographic Experts Group"},
    {2, 9, ".pcx", "PCX", "Zsoft Paintbrush", "PCX, Zsoft Paintbrush"},
    {9, 9, ".png", "PNG", "Portable Network Graphics", "PNG, Portable Network Graphics"},
    {1, 9, ".tga", "TGA", "Truevision Targa", "TGA, Truevision Targa"},
    {11, 26, ".mpg.mpeg.m1v.m2v", "MPEG", "Moving Pictures Experts Group",
     "MPEG, Moving Pictures Experts Group"},
    {12, 20, ".wav", "WAV", "Windows Wave Sound", "WAV, Windows Wave Sound"},
    {13, 9, ".rgb.sgi", "SGI", "Silicon Graphics Image", "RGB, Silicon Graphics Image"},
    {14, 9, ".ras.sun.im1", "RGB", "Sun Raster Image", "RAS, Sun Raster Image"},
    {15, 9, ".ppm.pnm", "PPM", "Portable PixelMap", "PPM, Portable PixelMap"},
    {10, 9, ".tif.tiff", "TIFF", "Tagged Image File Format", "TIFF, Tagged Image File Format"},
    {17, 9, ".xpm", "XPM", "X PixMap", "XPM, X PixMap"},
    {18, 20, ".mp2", "MPA", "MPEG Audio Layer II", "MP2, MPEG Audio Layer II"},
    {19, 20, ".ogg", "OGG", "Ogg Vorbis Audio", "OGG, Ogg Vorbis Audio"},
};

constexpr size_t kLoadRows = sizeof(kLoadTable) / sizeof(kLoadTable[0]);
constexpr size_t kSaveRows = sizeof(kSaveTable) / sizeof(kSaveTable[0]);
// Adding or removing a row stops the build until these numbers follow.
static_assert(kLoadRows == 19 && kSaveRows == 17, "the load table has 19 rows, the save table 17");

// A view of one of the two static tables. It owns nothing and can be copied freely, as the rows
// live as long as the program.
struct Table {
    const QffDesc* rows;
    size_t count;
};

Table TableOf(LONG table) {
    return table == kTableSave ? Table{kSaveTable, kSaveRows} : Table{kLoadTable, kLoadRows};
}

// Works on its own copy. Each byte goes through unsigned char because std::tolower is undefined
// for negative values, which bytes above 127 become where char is signed.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Builds "label|patterns|" pairs for a file dialog. Mask 4 on the save table with options 0 takes
// the WAV, MP2 and OGG rows and gives "All supported
// formats|*.wav;*.mp2;*.ogg|MPA|*.mp2|OGG|*.ogg|WAV|*.wav|Any file (*.*)|*.*".
void MakeFilter(const Table& table, LONG mask, LONG options, std::string& filter) {
    struct Entry {
        std::string label;
        std::string text;
    };
    std::vector<Entry> entries;
    std::string combined;
    for (size_t i = 0; i < table.count; ++i) {
        const QffDesc& row = table.rows[i];
        // Mask 0 takes every row; otherwise one shared bit is enough. An AVI row (26) passes mask
        // 8 but not mask 4.
        if (mask != 0 && (row.Caps & mask) == 0)
            continue;
        std::string patterns, display;
        FFConvExt_(row.Extensions, patterns, display);
        std::string label = (options & kFilterLongLabel) ? row.LongDescription : row.ShortName;
        if (options & kFilterListExtensions)
            label += " (" + display + ")";
        entries.push_back(Entry{label, label + "|" + patterns});
        combined += patterns + ";";
    }
    // Only the single entries are sorted, by the bytes of their labels; the combined pattern list
    // has already been gathered in table order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.label < b.label; });
    filter.clear();
    // With fewer than two formats a combined entry would only repeat the single one, so it is left
    // out.
    if (!(options & kFilterNoCombined) && entries.size() >= 2) {
        // Each row added a ";" after its patterns; the last one has nothing to separate.
        if (!combined.empty())
            combined.pop_back();
        filter += "All supported formats|" + combined + "|";
    }
    for (const Entry& e : entries)
        filter += e.text + "|";
    // The closing entry ends without a bar. With kFilterNoCombined the text ends in the bar of the
    // last format instead, and is empty when no row passed the mask.
    if (!(options & kFilterNoCombined))
        filter += "Any file (*.*)|*.*";
}

// Stores the low byte first whatever the byte order of the machine: 282 (0x11A) becomes 1A 01 00
// 00. The shifts work on the unsigned value, so a negative one such as -1 is stored as four FF
// bytes.
void PutLong(BYTE* p, LONG value) {
    const DWORD v = static_cast<DWORD>(value);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// The reverse of PutLong. Each byte is widened to DWORD before its shift, since a top byte of 0x80
// or more shifted by 24 would not fit a signed int.
LONG GetLong(const BYTE* p) {
    return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                             (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}

// The save options' 32-bit fields before and after the codec record.
LONG* HeadFields(QffSaveOpts& o, int index) {
    // The order here is the stored layout: field i lies at byte 4 * i, so FormatId (2) is at 8 and
    // MpegFormat (14) at 56. Moving or inserting an entry changes the meaning of options already
    // stored. The index is not checked and must stay below kHeadFields.
    LONG* fields[] = {&o.Initialized,
                      &o.HasOptions,
                      &o.FormatId,
                      &o.PreparedOption,
                      &o.PreparedJpegQuality,
                      &o.PreparedMpegBitRate,
                      &o.PreparedHavKeyFrames,
                      &o.TgaRle,
                      &o.TiffCompression,
                      &o.SgiRle,
                      &o.RasRle,
                      &o.PnmAscii,
                      &o.HavCodec,
                      &o.PngLevel,
                      &o.MpegFormat};
    return fields[index];
}
// 15 fields of 4 bytes fill bytes 0 to 59, which is why the codec record starts at 60 in both
// conversions below. Its share runs up to byte 269.
constexpr int kHeadFields = 15;

} // namespace

// Answers the id of the first row that lists the file's extension, or kUnsetMark. A last dot that
// stands before the last slash belongs to a folder name, so "shots.v2/frame" has no extension.
LONG FFGetType(const std::string& fileName, LONG table) {
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kUnsetMark;
    // The dot added at the end of both texts makes only whole extensions match: "a.mp" is looked
    // up as ".mp.", which does not occur in ".mpg.mpeg.", while "CLIP.MPG" finds ".mpg.".
    const std::string wanted = Lower(fileName.substr(dot)) + ".";
    const Table t = TableOf(table);
    for (size_t i = 0; i < t.count; ++i)
        if ((t.rows[i].Extensions + ".").find(wanted) != std::string::npos)
            return t.rows[i].Id;
    return kUnsetMark;
}

// Copies the row out. A caller can walk a table by counting up from 0 until the answer is false;
// the row is left untouched then.
bool FFGetDesc(QffDesc& row, LONG index, LONG table) {
    const Table t = TableOf(table);
    if (index < 0 || static_cast<size_t>(index) >= t.count)
        return false;
    row = t.rows[index];
    return true;
}

// Answers for the first row of the id, or kUnsetMark when the table has none: 18 is known to the
// save table but not to the load table.
LONG FFGetCaps(LONG formatId, LONG table) {
    const Table t = TableOf(table);
    for (size_t i = 0; i < t.count; ++i)
        if (t.rows[i].Id == formatId)
            return t.rows[i].Caps;
    return kUnsetMark;
}

bool FFCanSave(LONG formatId) {
    return FFGetCaps(formatId, kTableSave) != kUnsetMark;
}

// Turns the run-together extensions into both forms a filter needs: ".tif.tiff" gives the patterns
// "*.tif;*.tiff" and the display text "tif,tiff". Earlier contents of the two strings are dropped.
void FFConvExt_(const std::string& extensions, std::string& patterns, std::string& display) {
    patterns.clear();
    display.clear();
    size_t pos = 0;
    while (pos < extensions.size()) {
        const size_t start = extensions[pos] == '.' ? pos + 1 : pos;
        size_t end = extensions.find('.', start);
        if (end == std::string::npos)
            end = extensions.size();
        const std::string extension = extensions.substr(start, end - start);
        // Two dots in a row, or one at the end, enclose an empty name, which would otherwise give
        // a pattern of "*." alone.
        if (!extension.empty()) {
            patterns += (patterns.empty() ? "*." : ";*.") + extension;
            display += (display.empty() ? "" : ",") + extension;
        }
        // The end stands on the next dot or past the text and is beyond the old position, so the
        // loop comes to its end for any input.
        pos = end;
    }
}

void FFMakeLoadFilter(LONG mask, LONG options, std::string& filter) {
    MakeFilter(TableOf(kTableLoad), mask, options, filter);
}

void FFMakeSaveFilter(LONG mask, LONG options, std::string& filter) {
    MakeFilter(TableOf(kTableSave), mask, options, filter);
}

// The buffer must have room for kQffSaveOptsBytes. It is cleared first, so bytes that no field
// fills are stored as 0. After the codec record come the last three fields at 270, 274 and 278,
// which end exactly at 282.
void FFSaveOptsToBytes(const QffSaveOpts& options, BYTE* bytes) {
    std::memset(bytes, 0, kQffSaveOptsBytes);
    // HeadFields hands out writable pointers for the sake of FFSaveOptsFromBytes; here they are
    // only read, so the caller's constant record stays unchanged.
    QffSaveOpts& o = const_cast<QffSaveOpts&>(options);
    for (int i = 0; i < kHeadFields; ++i)
        PutLong(bytes + 4 * i, *HeadFields(o, i));
    AviCodecRecToBytes(options.AviCodec, bytes + 60);
    PutLong(bytes + 270, options.JpegQuality);
    PutLong(bytes + 274, options.HavKeyFrames);
    PutLong(bytes + 278, options.MpegBitRate);
}

// Reads the layout of FFSaveOptsToBytes and must change together with it. The record is reset
// first, so nothing of its former contents survives.
void FFSaveOptsFromBytes(const BYTE* bytes, QffSaveOpts& options) {
    options = QffSaveOpts{};
    for (int i = 0; i < kHeadFields; ++i)
        *HeadFields(options, i) = GetLong(bytes + 4 * i);
    AviCodecRecFromBytes(bytes + 60, options.AviCodec);
    options.JpegQuality = GetLong(bytes + 270);
    options.HavKeyFrames = GetLong(bytes + 274);
    options.MpegBitRate = GetLong(bytes + 278);
}

void FFSaveInit(QffSaveOpts& options) {
    TraceScope trace("conform.FFSaveInit");
    // The reset on the next line would wipe the id, so it is kept aside and put back.
    const LONG formatId = options.FormatId;
    options = QffSaveOpts{};
    options.FormatId = formatId;
    options.Initialized = -1;
    // Set whatever the format is. FFSaveSetType gives the real answer for a format, so it has to
    // be called after this function, not before.
    options.HasOptions = -1;
    // The prepared fields stay at the unset mark until FFSavePrepare fills those that the format
    // uses.
    options.PreparedOption = kUnsetMark;
    options.PreparedJpegQuality = kUnsetMark;
    options.PreparedMpegBitRate = kUnsetMark;
    options.PreparedHavKeyFrames = kUnsetMark;
    options.TgaRle = 1;
    options.TiffCompression = 1;
    options.SgiRle = 1;
    options.RasRle = 1;
    options.PnmAscii = 0;
    options.HavCodec = 1;
    options.PngLevel = 7;
    options.MpegFormat = 1;
    AviCodecDefaults(options.AviCodec, MakeFourCC('c', 'v', 'i', 'd'));
    options.JpegQuality = 85;
    options.HavKeyFrames = 25;
    options.MpegBitRate = 1125;
}

// Changes the id and the flag but leaves the option values alone. The ids listed are the ones with
// a case of their own in FFSaveDlg; a format that gains a dialog must be added in both places.
void FFSaveSetType(QffSaveOpts& options, LONG formatId) {
    options.FormatId = formatId;
    static const LONG withOptions[] = {1, 6, 7, 8, 9, 10, 11, 13, 14, 15};
    options.HasOptions =
        std::find(std::begin(withOptions), std::end(withOptions), formatId) != std::end(withOptions) ? -1 : 0;
}

void FFSaveCodecName(const QffSaveOpts& options, std::string& text) {
    TraceScope trace("conform.FFSaveCodecName");
    const char* kRle = "Run Length Encoding (RLE)";
    // This text stands unless a case replaces it, so it also serves BMP, a TGA with TgaRle 0 and
    // the default TiffCompression of 1.
    text = "Uncompressed, full frames";
    switch (options.FormatId) {
    case kFmtTGA:
        if (options.TgaRle)
            text = kRle;
        break;
    case kFmtSGI:
        if (options.SgiRle)
            text = kRle;
        break;
    case kFmtRAS:
        if (options.RasRle)
            text = kRle;
        break;
    case kFmtPCX:
        text = kRle;
        break;
    case kFmtFLIC:
        text = "RLE + pixel difference from previous frame";
        break;
    case kFmtAVI:
        AVIGetVideoName(options.AviCodec.Handler, text);
        break;
    case kFmtHAV:
        text = options.HavCodec == 0   ? "HAV-BEST compression"
               : options.HavCodec == 1 ? "HAV-FAST compression"
                                       : "N/A";
        break;
    case kFmtJPEG:
        text = "JPEG quality: " + std::to_string(options.JpegQuality) + "%";
        break;
    case kFmtPNG:
        text = "PNG compression level: " + std::to_string(options.PngLevel) + " of 9";
        break;
    case kFmtTIFF:
        // The numbers are values of the TIFF Compression tag. One that is not named here keeps the
        // uncompressed text.
        switch (options.TiffCompression) {
        case 5:
            text = "Variable-Length-Code LZW";
            break;
        case 7:
            text = "JPEG DCT compression";
            break;
        case 32773:
            text = "PackBits (Macintosh RLE)";
            break;
        case 32946:
            text = "Deflate compression (ZIP)";
            break;
        default:
            break;
        }
        break;
    case kFmtMPEG:
        text = options.MpegFormat == 1 ? "MPEG-1 format" : options.MpegFormat == 2 ? "MPEG-2 format" : "N/A";
        break;
    case kFmtPNM:
        text = options.PnmAscii ? "ASCII encoded" : "Binary encoded";
        break;
    default:
        break;
    }
}

namespace {

// Made on first use, so dialogs can be installed even while other static objects are still being
// constructed.
QffSaveDialogs& SaveDialogs() {
    static QffSaveDialogs dialogs;
    return dialogs;
}

// The field types are deduced from the dialog and from the arguments alike, so a call whose fields
// do not fit the dialog's parameters does not compile. A null dialog answers false, the same as
// Cancel.
template <typename... Fields> bool RunSaveDialog(bool (*dialog)(Fields*...), Fields*... fields) {
    return dialog ? dialog(fields...) : false;
}

} // namespace

// Replaces the whole set: a member left null in the new set removes a dialog installed before.
void FFSetSaveDialogs(const QffSaveDialogs& dialogs) {
    SaveDialogs() = dialogs;
}

bool FFSaveDlg(QffSaveOpts& options, LONG width, LONG height, LONG bitsPerPixel) {
    if (!options.HasOptions)
        return true;
    const QffSaveDialogs& d = SaveDialogs();
    switch (options.FormatId) {
    case kFmtTGA:
        return RunSaveDialog(d.DlgTGA, &options.TgaRle);
    case kFmtTIFF:
        return RunSaveDialog(d.DlgTIF, &options.TiffCompression);
    case kFmtSGI:
        return RunSaveDialog(d.DlgSGI, &options.SgiRle);
    case kFmtRAS:
        return RunSaveDialog(d.DlgRAS, &options.RasRle);
    case kFmtPNM:
        return RunSaveDialog(d.DlgPNM, &options.PnmAscii);
    case kFmtJPEG:
        return RunSaveDialog(d.DlgJPG, &options.JpegQuality);
    case kFmtPNG:
        return RunSaveDialog(d.DlgPNG, &options.PngLevel);
    case kFmtHAV:
        return RunSaveDialog(d.DlgHAV, &options.HavCodec, &options.HavKeyFrames);
    case kFmtMPEG:
        return RunSaveDialog(d.DlgMPG, &options.MpegFormat, &options.MpegBitRate);
    case kFmtAVI: {
        bool chosen = false;
        // The AVI dialog works on the current codec options, not on this record. The record is
        // therefore made current first, and copied back only after a choice. On Cancel or an error
        // chosen stays false and the caller's codec record is unchanged.
        AviSetOptions(options.AviCodec);
        MonitoredCatch("conform.FFSaveDlg.avi", [&] { chosen = AviSelectVC(width, height, bitsPerPixel); });
        if (chosen)
            AviGetOptions(options.AviCodec);
        return chosen;
    }
    // Reached when HasOptions is still set from FFSaveInit for a format without a dialog, such as
    // BMP.
    default:
        return true;
    }
}

// Copies the chosen options into the prepared fields that belong to the format and leaves the
// others as they were: JPEG fills only PreparedJpegQuality. Width and height matter for AVI alone,
// where the codec has to accept the frame.
LONG FFSavePrepare(QffSaveOpts& options, LONG width, LONG height, LONG bitsPerPixel) {
    LONG result = kUnsetMark;
    Monitored("conform.FFSavePrepare", [&] {
        result = FFSaveBpp(options.FormatId, bitsPerPixel);
        switch (options.FormatId) {
        case kFmtTGA:
            options.PreparedOption = options.TgaRle;
            break;
        case kFmtSGI:
            options.PreparedOption = options.SgiRle;
            break;
        case kFmtRAS:
            options.PreparedOption = options.RasRle;
            break;
        case kFmtPNM:
            options.PreparedOption = options.PnmAscii;
            break;
        case kFmtTIFF:
            options.PreparedOption = options.TiffCompression;
            break;
        case kFmtPNG:
            options.PreparedOption = options.PngLevel;
            break;
        case kFmtHAV:
            options.PreparedOption = options.HavCodec;
            options.PreparedHavKeyFrames = options.HavKeyFrames;
            break;
        case kFmtJPEG:
            options.PreparedJpegQuality = options.JpegQuality;
            break;
        case kFmtMPEG:
            options.PreparedOption = options.MpegFormat;
            options.PreparedMpegBitRate = options.MpegBitRate;
            break;
        case kFmtAVI: {
            AviSetOptions(options.AviCodec);
            // The last argument forbids asking the user. When the codec cannot take the frame,
            // AviSetVC moves on to another by itself: DV ("dvsd") at 64 x 48 ends as Cinepak
            // ("cvid").
            MonitoredCatch("conform.FFSavePrepare.avi",
                           [&] { AviSetVC(width, height, options.AviCodec.OutBits, false); });
            if (ErrNone()) {
                // For AVI the depth of the codec finally selected replaces the answer of
                // FFSaveBpp. The record is read back because that codec may differ from the one
                // the options named.
                result = AviGetDepth();
                AviGetOptions(options.AviCodec);
            } else {
                result = kUnsetMark;
            }
            break;
        }
        default:
            break;
        }
    });
    return result;
}

} // namespace framemill
