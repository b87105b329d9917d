/*
 * Renders file information records as text, either as a labelled report or as semicolon-delimited
 * rows. The list holds pointers to records it doesn't own, so they must stay alive until
 * InfoListDone or InfoListInit empties it. InfoListGetStr walks the list and has _GetTextualInfo
 * format each record; that function lets _CalcInfoValues fill an array of text fields by fixed
 * index, then lays them out. The list is one static vector without a lock, so calls from several
 * threads need ordering by the caller.
 */
#include "converter/app/files/Informer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

namespace {

std::vector<const QUniInfo*>& List() {
    static std::vector<const QUniInfo*> list;
    return list;
}

// A field is known by its position: Quoted, _ClearInfRec, _CalcInfoValues and _GetTextualInfo use
// these numbers, so moving a name means changing all of them.
const char* const kFieldNames[kInfFieldCount] = {
    "FileName",        "FileFormat",   "FileSize",    "FileUncompSize", "FileComprRatio", "FileDataRate",
    "FileEstDataRate", "VidFormat",    "VidRes",      "VidColors",      "VidRate",        "VidFrames",
    "VidTime",         "VidUncmpSize", "AudFormat",   "AudRate",        "AudChannels",    "AudBits",
    "AudSamples",      "AudTime",      "AudUncmpSize"};

// The fields written in double quotes in the delimited form.
bool Quoted(int index) {
    return index == 0 || index == 1 || index == 4 || index == 7 || index == 8 || index == 9 || index == 14 ||
           index == 17;
}

std::string ColorText(LONG bits) {
    switch (bits) {
    case 8:
        return "8-bit (256 colors)";
    case 15:
        return "15-bit (32,768 colors)";
    case 16:
        return "16-bit (65,536 colors)";
    case 24:
        return "24-bit (16,777,216 colors)";
    case 32:
        return "32-bit (16,777,216 colors + alpha channel)";
    // Other depths show just the number, as in "4-bit" for 4.
    default:
        return std::to_string(bits) + "-bit";
    }
}

const std::string kLineEnd = "\r\n";

} // namespace

void InfoListInit() {
    List().clear();
}

void InfoListAdd(const QUniInfo* record) {
    // Records are compared by address: two records of one file are both listed, while adding the
    // same one twice has no effect.
    if (record && std::find(List().begin(), List().end(), record) == List().end())
        List().push_back(record);
}

void InfoListDone() {
    List().clear();
}

LONG InfoListCount() {
    return static_cast<LONG>(List().size());
}

void _GetSizeString(bool group, std::string& text, double value) {
    // Fractions are cut, not rounded, in this range: 1999.9 gives 1999. Larger values, and NaN,
    // for which the comparison is false, go through FloatToStrEx with no decimals.
    if (value <= 2147483647.0)
        text = std::to_string(static_cast<long long>(std::trunc(value)));
    else
        text = FloatToStrEx(0, 0, value);
    if (group) {
        const bool negative = !text.empty() && text[0] == '-';
        text = (negative ? "-" : "") + InsertSep(negative ? text.substr(1) : text, ",", 3);
    }
}

void _GetRatioString(bool readable, std::string& text, double fileSize, double uncompressedSize) {
    text.clear();
    // An empty file divides by zero, giving infinity or NaN; the test below then leaves the text
    // empty, as it does when there is no uncompressed data. For 250 bytes out of 1000, c is 4: the
    // text is 25 percent, with 4 to 1 added in the readable form.
    const double c = std::fabs(uncompressedSize / fileSize);
    if (c == 0 || !std::isfinite(c))
        return;
    text = FloatToStrEx(0, 1, 100 / c) + "%";
    if (readable && c > 1)
        text += "  (" + FloatToStrEx(0, 1, c) + " : 1)";
}

void _CalcTimeString(bool readable, std::string& text, double rate, double count) {
    text.clear();
    // Written this way round to reject NaN as well as zero and negative rates. Past it, 250 frames
    // at 25 per second give 10 seconds.
    if (!(rate > 0))
        return;
    const double t = count / rate;
    text = readable ? SecToStr(14, t) : FloatToStrEx(0, 3, t);
}

void _ClearInfRec(QInfTextRec& texts) {
    for (std::string& field : texts.field)
        field.clear();
    texts.field[7] = "No video stream";
    texts.field[14] = "No audio stream";
}

void _CalcInfoValues(const QUniInfo& r, QInfTextRec& t, bool readable) {
    _ClearInfRec(t);
    const QffImagePart& image = r.Image;
    const QffSoundPart& sound = r.Sound;
    const double fileSize = static_cast<double>(r.FileSize);
    // The cast makes the whole product a double: 1920 x 1080 x 3 bytes x 1000 frames is
    // 6,220,800,000, more than a 32-bit integer holds.
    const double videoBytes =
        static_cast<double>(image.Width) * image.Height * image.BytesPerPixel * image.FrameCount;
    const double audioBytes = sound.UncompressedSize;

    t.field[0] = r.FileName;
    t.field[1] = r.FormatDesc;
    _GetSizeString(readable, t.field[2], fileSize);
    _GetSizeString(readable, t.field[3], videoBytes + audioBytes);
    _GetRatioString(readable, t.field[4], fileSize, videoBytes + audioBytes);
    if (r.DataRate >= 1024)
        t.field[5] = IntToStrEx(100, static_cast<DWORD>(r.DataRate / 1024));
    // The longer stream sets the time. 1,024,000 bytes over 10 seconds give 100; a duration near
    // zero leaves the field empty rather than dividing by it.
    const double duration = std::max(sound.Duration, image.Duration);
    if (duration > 0.001)
        t.field[6] = FloatToStrEx(0, 0, fileSize / 1024 / duration);

    if (image.HasImage) {
        t.field[7] = image.CompressionName + (image.Supported ? "" : " *NOT SUPPORTED*");
        t.field[8] = std::to_string(image.Width) + " x " + std::to_string(image.Height);
        t.field[9] = ColorText(image.BitsPerPixel);
        t.field[10] = FloatToStrEx(0, 2, image.FrameRate);
        // A negative count would turn into a huge number in the cast to DWORD.
        t.field[11] = IntToStrEx(100, static_cast<DWORD>(std::max<LONG>(image.FrameCount, 0)));
        _CalcTimeString(readable, t.field[12], image.FrameRate, image.FrameCount);
        _GetSizeString(readable, t.field[13], videoBytes);
    }
    if (sound.HasSound) {
        t.field[14] = sound.CodecName + (sound.Supported ? "" : " *NOT SUPPORTED*");
        const double rate = sound.SampleRate;
        // Converting infinity or NaN to an integer is undefined, so such a rate shows as 0.
        t.field[15] = std::to_string(std::isfinite(rate) ? static_cast<long long>(std::trunc(rate)) : 0);
        t.field[16] = std::to_string(sound.Channels);
        if (readable && sound.Channels == 1)
            t.field[16] += " (mono)";
        else if (readable && sound.Channels == 2)
            t.field[16] += " (stereo)";
        t.field[17] = std::to_string(sound.BitsPerSample);
        _GetSizeString(readable, t.field[18], sound.SampleCount);
        _CalcTimeString(readable, t.field[19], rate, sound.SampleCount);
        _GetSizeString(readable, t.field[20], audioBytes);
    }
}

void _GetTextualInfo(const QUniInfo& record, bool delimited, bool header, std::string& text) {
    QInfTextRec t;
    _CalcInfoValues(record, t, !delimited);
    text.clear();
    if (delimited) {
        if (header) {
            for (int i = 0; i < kInfFieldCount; ++i)
                text += std::string(i ? ";" : "") + "\"" + kFieldNames[i] + "\"";
            text += kLineEnd;
        }
        for (int i = 0; i < kInfFieldCount; ++i)
            text += (Quoted(i) ? "\"" + t.field[i] + "\"" : t.field[i]) + ";";
        text += kLineEnd;
        return;
    }
    const bool video = record.Image.HasImage != 0;
    const bool audio = record.Sound.HasSound != 0;
    auto line = [&](const std::string& label, const std::string& value, const std::string& unit) {
        text += label + ":  " + value + unit + kLineEnd;
    };
    line("File name", t.field[0], "");
    line("File Format", t.field[1], "");
    line("File Size", t.field[2], " bytes");
    line("Uncompressed size", t.field[3], " bytes");
    line("Compression ratio", t.field[4], "");
    line("Reported data rate", t.field[5], t.field[5].empty() ? "" : " kB/s");
    line("Estimated data rate", t.field[6], t.field[6].empty() ? "" : " kB/s");
    text += kLineEnd;
    line("Video format", t.field[7], "");
    // Units are dropped for a missing stream so that no bare " pixels" follows an empty value. The
    // line itself stays, which keeps the report's layout fixed.
    line("Width x Height", t.field[8], video ? " pixels" : "");
    line("Color depth", t.field[9], "");
    line("Frame rate", t.field[10], video ? " fps" : "");
    line("Number of frames", t.field[11], "");
    line("Duration", t.field[12], "");
    line("Uncompressed size", t.field[13], video ? " bytes" : "");
    text += kLineEnd;
    line("Audio format", t.field[14], "");
    line("Sample rate", t.field[15], audio ? " Hz" : "");
    line("Channels", t.field[16], "");
    line("Bits per channel", t.field[17], audio ? "-bit" : "");
    line("Number of samples", t.field[18], "");
    line("Duration", t.field[19], "");
    line("Uncompressed size", t.field[20], audio ? " bytes" : "");
    text += std::string(72, '*') + kLineEnd;
}

void InfoListGetStr(bool delimited, std::string& text) {
    text.clear();
    const auto& list = List();
    for (size_t i = 0; i < list.size(); ++i) {
        std::string one;
        _GetTextualInfo(*list[i], delimited, i == 0, one);
        const size_t before = text.size();
        text += one;
        // The record that crosses the limit is removed whole and ends the list: 31,500 characters
        // plus 900 make 32,400, so the text returns to 31,500 and gets the note. The first record
        // stays whatever its length.
        if (i > 0 && text.size() > 32000) {
            text.resize(before);
            text += kLineEnd + "...Sorry, Windows edit box can't handle more than 32k...";
            break;
        }
    }
}

} // namespace framemill
