/*
 * Lets the user edit output format options held in the caller's LONG fields. Each entry copies the
 * fields into a dialog record, shows the dialog and writes them back after OK. Formats with one
 * listed choice go through Choose and those with a numeric scale through Slider, while HAV and
 * MPEG fill records of their own. All of them run inside RunOptionDialog, which turns a recorded
 * error into a message and a Cancel.
 */
#include "converter/engine/ui/FFDlg.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "converter/engine/base/Errors.h"
#include "converter/engine/ui/VCLUtils.h"
#include "converter/engine/ui/wDlgChoose.h"
#include "converter/engine/ui/wDlgHAV.h"
#include "converter/engine/ui/wDlgMPG.h"
#include "converter/engine/ui/wDlgOne.h"

namespace framemill {

namespace {

// Runs an entry's dialog in a catching block; an error recorded inside is
// shown (once: it is cleared) and the dialog counts as cancelled.
template <class Body> bool RunOptionDialog(const char* traceName, Body&& body) {
    // Stays false when the body is left by an exception, since the assignment inside the block is
    // then not reached.
    bool result = false;
    MonitoredCatch(traceName, [&] { result = body(); });
    // Tested even when the body answered true: a recorded error outweighs an OK. It is cleared
    // after the box so that it does not linger for the next dialog.
    if (!ErrNone()) {
        ErrorBox(ErrGetText());
        ErrClear();
        return false;
    }
    return result;
}

// Each item pairs the text shown with the value stored in the field, so the order of the list is
// free and need not follow the values.
bool Choose(const char* traceName, const char* caption,
            std::initializer_list<std::pair<const char*, LONG>> items, LONG* field) {
    return RunOptionDialog(traceName, [&] {
        QDlgChooseData data;
        data.Caption = caption;
        data.Count = static_cast<LONG>(items.size());
        int i = 0;
        for (const auto& [text, value] : items) {
            data.ItemTexts[i] = text;
            data.ItemValues[i] = value;
            ++i;
        }
        // The present value goes in as the starting choice; the field itself is untouched until
        // the dialog has answered OK.
        data.Value = *field;
        if (!DlgChoose(data))
            return false;
        *field = data.Value;
        return true;
    });
}

// The range starts at 0 and moves in whole steps. The dialog works in doubles, so the result is
// rounded to the nearest whole number on the way back: 74.6 would be stored as 75, where a plain
// cast would give 74.
bool Slider(const char* traceName, const char* caption, double maximum, double largeStep, LONG* field) {
    return RunOptionDialog(traceName, [&] {
        QDlgData data;
        data.Caption = caption;
        data.Min = 0;
        data.Max = maximum;
        data.SmallStep = 1;
        data.LargeStep = largeStep;
        data.Decimals = 0;
        data.Value1 = *field;
        if (!DlgOne(data)) {
            // The slider dialog keeps its own error: it is this block's too.
            if (!ErrNone())
                ErrSetEx(ErrGetFamily(), ErrGetCode(), std::string());
            return false;
        }
        *field = static_cast<LONG>(std::lround(data.Value1));
        return true;
    });
}

} // namespace

bool DlgTGA(LONG* rle) {
    return Choose("FFDlg.DlgTGA", "TGA Compression", {{"RLE Compressed", 1}, {"Uncompressed", 0}}, rle);
}

bool DlgTIF(LONG* compression) {
    // The values are the codes of the TIFF Compression tag, not positions in the list, so a
    // changed order or text must keep each code with its method.
    return Choose("FFDlg.DlgTIF", "TIFF Compression",
                  {{"PackBits (Macintosh RLE)", 32773},
                   {"JPEG DCT", 7},
                   {"Deflate (ZIP)", 32946},
                   {"LZW Compressed", 5},
                   {"Uncompressed", 1}},
                  compression);
}

bool DlgSGI(LONG* rle) {
    return Choose("FFDlg.DlgSGI", "SGI Compression", {{"RLE Compressed", 1}, {"Uncompressed", 0}}, rle);
}

bool DlgRAS(LONG* rle) {
    return Choose("FFDlg.DlgRAS", "RAS Compression", {{"RLE Compressed", 1}, {"Uncompressed", 0}}, rle);
}

bool DlgPNM(LONG* ascii) {
    return Choose("FFDlg.DlgPNM", "PNM Format", {{"Binary Encoded", 0}, {"ASCII Encoded", 1}}, ascii);
}

bool DlgJPG(LONG* quality) {
    return Slider("FFDlg.DlgJPG", "JPEG Quality", 100, 10, quality);
}

bool DlgPNG(LONG* level) {
    // Zlib levels run from 0 to 9, hence the maximum and the large step of 1.
    return Slider("FFDlg.DlgPNG", "PNG Compression Level", 9, 1, level);
}

bool DlgHAV(LONG* codec, LONG* keyFrames) {
    return RunOptionDialog("FFDlg.DlgHAV", [&] {
        QDlgHAVData data;
        data.Caption = "HAV Settings";
        // The list order is the reverse of the values: the first line stores 1 and the second 0.
        data.ItemTexts[0] = "FAST Codec";
        data.ItemValues[0] = 1;
        data.ItemTexts[1] = "BEST Codec";
        data.ItemValues[1] = 0;
        data.Codec = *codec;
        data.KeyFrames = *keyFrames;
        if (!DlgHAVShow(data))
            return false;
        *codec = data.Codec;
        *keyFrames = data.KeyFrames;
        return true;
    });
}

bool DlgMPG(LONG* format, LONG* bitRate) {
    return RunOptionDialog("FFDlg.DlgMPG", [&] {
        QDlgMPGData data;
        data.Caption = "MPEG Compression";
        data.Format = *format;
        // The bounds are handed to the dialog with the value; this function does not itself check
        // the bit rate that comes back.
        data.MinBitRate = 1;
        data.MaxBitRate = 102400;
        data.BitRate = *bitRate;
        if (!DlgMPGShow(data))
            return false;
        *format = data.Format;
        *bitRate = data.BitRate;
        return true;
    });
}

} // namespace framemill
