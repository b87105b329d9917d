// Settings of the capture program over a key/value profile.

#include "capture/app/core/Settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "capture/app/core/Capture.h"
#include "capture/app/core/Naming.h"

namespace capdesk {

// Reads the stored text as a number and gives the default when the value is missing, empty, not
// wholly numeric or beyond 64 bits.
int Profile::GetInt(const std::string& section, const std::string& key, int def) const {
    auto it = values_.find({section, key});
    if (it == values_.end() || it->second.empty())
        return def;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts prefixes: "0x10" reads as 16 and "010" as octal 8. Values wider than 32 bits
    // wrap on return, so 4294967295 gives -1.
    long long v = std::strtoll(it->second.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE)
        return def;
    // A REG_DWORD holds 32 bits: keep the low word as the registry would.
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

// Unlike GetInt, a value that is present but empty is returned as it is; the default serves only a
// missing key.
std::string Profile::GetString(const std::string& section, const std::string& key, const std::string& def) const {
    auto it = values_.find({section, key});
    return it == values_.end() ? def : it->second;
}

bool Profile::Has(const std::string& section, const std::string& key) const {
    return values_.count({section, key}) != 0;
}

// Only WriteInt sets this mark. A value put in through the mutable Values() leaves ints_ as it
// was, so a new one counts as a string.
bool Profile::IsInt(const std::string& section, const std::string& key) const {
    return ints_.count({section, key}) != 0;
}

void Profile::WriteInt(const std::string& section, const std::string& key, long value) {
    values_[{section, key}] = std::to_string(value);
    ints_.insert({section, key});
}

void Profile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    values_[{section, key}] = value;
    // Rewriting an integer as a string must drop its mark, or IsInt would go on reporting the old
    // type.
    ints_.erase({section, key});
}

namespace {

// Pulls a value to the nearest bound. Codes and choices are tested by hand below instead, since
// for them a neighbouring value would mean something else, and fall back to a default.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

ProgramSettings LoadProgramSettings(const Profile& p) {
    ProgramSettings s;
    // The mask clears bits 0x04 and 0x20 of the stored flags and keeps the other low 16; the
    // default 9 passes unchanged.
    s.modeFlags = static_cast<uint16_t>(p.GetInt(kSecMain, "Source", 9) & 0xFFDB);
    Preferences& f = s.prefs;
    f.autoPlay = p.GetInt(kSecPref, "AutoPlay", 0);
    f.display = p.GetInt(kSecPref, "Display", 0);
    f.dispFrames = p.GetInt(kSecPref, "DispFrames", 1);
    f.toolTips = p.GetInt(kSecPref, "ToolTips", 1);
    f.toolTop = p.GetInt(kSecPref, "ToolTop", 1);
    f.back = p.GetInt(kSecPref, "Back", 0);
    f.setting = p.GetInt(kSecPref, "Setting", 1);
    f.fileNames = Clamp(p.GetInt(kSecPref, "FileNames", 5), 1, 9);
    int back = p.GetInt(kSecPref, "BackgroundColor", kBackCustomColour) & 0xFFFF;
    // Any code other than kBackBitmap becomes the custom colour.
    f.backgroundColor = static_cast<uint16_t>(back == kBackBitmap ? kBackBitmap : kBackCustomColour);
    f.customColor = static_cast<uint32_t>(p.GetInt(kSecPref, "CustomColor", 0)) & 0xFFFFFFu;
    f.bmpFile = p.GetString(kSecPref, "BmpFile", "").substr(0, 257);
    // A bitmap background needs a file name, so this has to follow the reading of both values.
    if (f.bmpFile.empty())
        f.backgroundColor = kBackCustomColour;
    f.jogControlSpeed = p.GetInt(kSecMain, "JogControlSpeed", 2);
    // Not read from the profile; each load sets it to 1000.
    f.maxFrames = 1000;

    double rate = std::atof(p.GetString(kSecCapture, "PreviewRate", "15").c_str());
    // Written as a negated comparison so that a NaN also ends up at 1.0; text that atof cannot
    // read gives 0 and does too.
    if (!(rate > 1.0))
        rate = 1.0;
    else if (rate >= 30.0)
        rate = 30.0;
    s.previewRate = rate;

    s.saveAsMark = p.GetInt(kSecMain, "SaveAsMark", 0);
    s.reelReelName = p.GetString(kSecMain, "ReelReelName", "(Untitle)").substr(0, 50);
    s.reelFileName = p.GetString(kSecMain, "ReelFileName", "video").substr(0, 259);
    s.reelDontShow = p.GetInt(kSecMain, "ReelDontShow", 1);
    s.safeFrames = Clamp(p.GetInt(kSecMain, "SafeFrames", 0), 0, 99);
    s.showStatus = p.GetInt(kSecMain, "ShowStatus", 1);
    s.showCtlBar = p.GetInt(kSecMain, "ShowCtlBar", 1);
    s.showPanel = p.GetInt(kSecMain, "ShowPanel", 1);
    s.showJog = p.GetInt(kSecMain, "ShowJog", 1);
    s.largeButton = p.GetInt(kSecMain, "LargeButton", 1);
    s.colorButton = p.GetInt(kSecMain, "ColorButton", 1);
    s.mciSelect = static_cast<uint16_t>(p.GetInt(kSecMain, "MCISelect", 0));
    int tv = p.GetInt(kSecMain, "TVStandard", 0);
    s.tvStandard = tv >= 0 && tv <= 2 ? tv : 0;
    s.connectDriver = p.GetInt(kSecMain, "ConnectDriver", 820);
    if (s.connectDriver < 820 || s.connectDriver > 829)
        s.connectDriver = 820;
    s.disableDriverBeforePlayback = p.GetInt(kSecCapture, "DisableDriverBeforePlayback", 1);
    return s;
}

// Of the preferences only Display and JogControlSpeed are written here, the latter under kSecMain,
// where the loader looks for it. WritePreferences stores the ones the dialog changes.
void WriteExitSettings(const ProgramSettings& s, Profile& p) {
    p.WriteInt(kSecMain, "Source", s.modeFlags & 0xFFFF);
    p.WriteInt(kSecPref, "Display", s.prefs.display);
    p.WriteInt(kSecMain, "TVStandard", s.tvStandard);
    p.WriteInt(kSecMain, "ShowStatus", s.showStatus);
    p.WriteInt(kSecMain, "ShowCtlBar", s.showCtlBar);
    p.WriteInt(kSecMain, "ShowPanel", s.showPanel);
    p.WriteInt(kSecMain, "ShowJog", s.showJog);
    p.WriteInt(kSecMain, "LargeButton", s.largeButton);
    p.WriteInt(kSecMain, "ColorButton", s.colorButton);
    p.WriteInt(kSecMain, "JogControlSpeed", s.prefs.jogControlSpeed);
    p.WriteInt(kSecMain, "SaveAsMark", s.saveAsMark);
    p.WriteString(kSecMain, "ReelReelName", s.reelReelName);
    p.WriteString(kSecMain, "ReelFileName", s.reelFileName);
    p.WriteInt(kSecMain, "ReelDontShow", s.reelDontShow);
    p.WriteInt(kSecMain, "SafeFrames", s.safeFrames);
    p.WriteInt(kSecMain, "ConnectDriver", s.connectDriver);
}

int WindowsKindOf(uint32_t version) {
    // The version word holds the major number in its lowest byte and the minor in the next; a set
    // top bit means a system that is not NT.
    const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
    const bool nt = (version & 0x80000000u) == 0;
    if (major == 4)
        return nt ? 0 : 2;
    // NT 3.51 gives 1. Without NT, 3.10 gives 3 and 3.11 gives 2.
    if (major == 3)
        return nt ? 1 : minor > 10 ? 2 : 3;
    return 2;
}

// Stores the values as they stand; corrections such as the 1 to 9 range of FileNames are made by
// LoadProgramSettings at the next read.
void WritePreferences(const Preferences& f, Profile& p) {
    p.WriteInt(kSecPref, "AutoPlay", f.autoPlay);
    p.WriteInt(kSecPref, "DispFrames", f.dispFrames);
    p.WriteInt(kSecPref, "ToolTop", f.toolTop);
    p.WriteInt(kSecPref, "Back", f.back);
    p.WriteInt(kSecPref, "Setting", f.setting);
    p.WriteInt(kSecPref, "FileNames", f.fileNames);
    p.WriteString(kSecPref, "BmpFile", f.bmpFile);
    p.WriteInt(kSecPref, "BackgroundColor", f.backgroundColor & 0xFFFF);
    p.WriteInt(kSecPref, "CustomColor", static_cast<long>(f.customColor));
}

void CorrectFrameRate(int& whole, int& hundredths) {
    // The two parts are judged as one rate: 30.00 passes, while 30.01 and 0.50 both become 15.00.
    // A pair that passes is worth at least 100 hundredths, which keeps ComputeExpectedFrames from
    // dividing by zero.
    bool ok = whole >= 1 && whole <= 30 && hundredths >= 0 && hundredths <= 99 && !(whole == 30 && hundredths);
    if (!ok) {
        whole = 15;
        hundredths = 0;
    }
}

int CorrectGranularity(int value) {
    value = Clamp(value, 0, 2048);
    // 700 becomes 512. 1600 becomes 1536 and then 1024 below, so the results are 0, 512, 1024 and
    // 2048.
    value -= value % 512;
    if (value == 1536)
        value = 1024;
    return value;
}

// Fills the option fields only. Expected frames, duration and milliseconds per frame keep their
// old values until ComputeExpectedFrames derives them from what is loaded here.
void LoadCaptureOptions(const Profile& p, const CaptureContext& c, CaptureSettings& s) {
    s.frameRate = p.GetInt(kSecCapture, "FrameRate", 15);
    s.frameRateDecimal = p.GetInt(kSecCapture, "FrameRateDecimal", 0);
    CorrectFrameRate(s.frameRate, s.frameRateDecimal);
    s.conform = p.GetInt(kSecCapture, "Conform", 0);
    // The key must be spelled exactly as WriteCaptureOptions spells it, or a saved method would no
    // longer be found.
    int method = p.GetInt(kSecCapture, "Mathod", kMethodTimed);
    // The range test works because the method codes 208 to 211 are consecutive; a new method
    // outside that run would be reset to timed.
    s.method = method >= kMethodTimed && method <= kMethodDevice ? method : kMethodTimed;
    s.autoNaming = p.GetInt(kSecCapture, "Autonaming", 0);
    s.fileName = p.GetString(kSecCapture, "File", "capture" + c.extension).substr(0, 259);
    // The extension is passed without its dot. The empty case is tested first because substr(1)
    // throws on an empty string.
    if (s.autoNaming && !s.fileName.empty())
        MakeNumberedName(s.fileName, false, c.programFolder, c.extension.empty() ? "" : c.extension.substr(1));
    // Comes after the numbering, so the driver's extension is applied to the final name. An empty
    // stored name skips both steps and stays empty.
    if (!s.fileName.empty())
        ApplyCaptureExtension(s.fileName, c.extension);
    s.time = Clamp(p.GetInt(kSecCapture, "Time", 10), 1, 9999);
    s.capSaveLib = p.GetInt(kSecCapture, "CapSaveLib", 0);
    s.capTwPath = p.GetString(kSecCapture, "CapTwPath", c.libraryRoot);
    int source = p.GetInt(kSecCapture, "Source", kAudioNone);
    s.audioSource = source == kAudioCapture ? kAudioCapture : kAudioNone;
    s.destination = p.GetInt(kSecCapture, "Dest", 213);
    int mci = p.GetInt(kSecCapture, "MciMathod", 282);
    s.mciMethod = mci == 281 || mci == 282 ? mci : 282;
    s.confirmStart = p.GetInt(kSecCapture, "HitOK", 1);
    s.warnDropped = p.GetInt(kSecCapture, "SetPercent", 1);
    s.dropPercent = Clamp(p.GetInt(kSecCapture, "PercentErr", 0), 0, 100);
    s.preallocate = p.GetInt(kSecCapture, "Prealloc", 1);
    int master = p.GetInt(kSecCapture, "AVMaster", 1);
    s.syncAudio = master == 0 || master == 1 ? master : 1;
    s.playAfterCapture = p.GetInt(kSecCapture, "OpenAvi", 1);
    s.preallocMB = Clamp(p.GetInt(kSecCapture, "PreallocSize", 0), 0, 32767);
    s.granularity = CorrectGranularity(p.GetInt(kSecCapture, "Granularity", 2048));
    int vb = p.GetInt(kSecCapture, "VBuffers", c.defaultVideoBuffers);
    // Out of range means the driver's default, not the nearest bound: with a default of 5, a
    // stored 1001 gives 5.
    s.videoBuffers = vb >= 1 && vb <= 1000 ? vb : c.defaultVideoBuffers;
    // Any nonzero value is stored as 1.
    s.manualAuto = p.GetInt(kSecCapture, "Manual_IsAuto", 0) ? 1 : 0;
    s.manualNoLimit = p.GetInt(kSecCapture, "Manual_IsNoLimit", 0);
    s.manualSeconds = Clamp(p.GetInt(kSecCapture, "Manual_Sec", 1), 1, 999);
    s.manualFrames = Clamp(p.GetInt(kSecCapture, "Manual_Frame", 1), 1, 32767);
    s.rateOrd = p.GetInt(kSecCapture, "RateOrd", 0);
    s.rateExtra = p.GetString(kSecCapture, "RateExtra", "");
}

// Writes under the same section and keys that LoadCaptureOptions reads; a key changed on one side
// only would make its setting fall back to the default.
void WriteCaptureOptions(const CaptureSettings& s, Profile& p) {
    p.WriteInt(kSecCapture, "FrameRate", s.frameRate);
    p.WriteInt(kSecCapture, "FrameRateDecimal", s.frameRateDecimal);
    p.WriteInt(kSecCapture, "Conform", s.conform);
    p.WriteInt(kSecCapture, "Mathod", s.method & 0xFFFF);
    p.WriteInt(kSecCapture, "Autonaming", s.autoNaming);
    p.WriteString(kSecCapture, "File", s.fileName);
    p.WriteInt(kSecCapture, "Time", s.time);
    p.WriteInt(kSecCapture, "CapSaveLib", s.capSaveLib);
    p.WriteString(kSecCapture, "CapTwPath", s.capTwPath);
    p.WriteInt(kSecCapture, "Source", s.audioSource);
    p.WriteInt(kSecCapture, "Dest", s.destination);
    p.WriteInt(kSecCapture, "MciMathod", s.mciMethod);
    p.WriteInt(kSecCapture, "HitOK", s.confirmStart);
    p.WriteInt(kSecCapture, "SetPercent", s.warnDropped);
    p.WriteInt(kSecCapture, "PercentErr", s.dropPercent);
    p.WriteInt(kSecCapture, "Prealloc", s.preallocate);
    p.WriteInt(kSecCapture, "AVMaster", s.syncAudio);
    p.WriteInt(kSecCapture, "OpenAvi", s.playAfterCapture);
    p.WriteInt(kSecCapture, "PreallocSize", s.preallocMB);
    p.WriteInt(kSecCapture, "Granularity", s.granularity);
    p.WriteInt(kSecCapture, "VBuffers", s.videoBuffers);
    p.WriteInt(kSecCapture, "Manual_IsAuto", s.manualAuto);
    p.WriteInt(kSecCapture, "Manual_IsNoLimit", s.manualNoLimit);
    p.WriteInt(kSecCapture, "Manual_Sec", s.manualSeconds);
    p.WriteInt(kSecCapture, "Manual_Frame", s.manualFrames);
}

void ComputeExpectedFrames(CaptureSettings& s, int maxFrames, long markFrames) {
    // Must come first: it keeps rate100, a divisor further down, between 100 and 3000. It also
    // changes the caller's settings when the rate was out of range.
    CorrectFrameRate(s.frameRate, s.frameRateDecimal);
    // The rate in hundredths keeps the arithmetic in integers: 29.97 becomes 2997.
    const long long rate100 = static_cast<long long>(s.frameRate) * 100 + s.frameRateDecimal;
    s.expectedFrames = 0;
    s.audioBuffersWanted = 0;
    switch (s.method) {
    case kMethodTimed:
        // Truncates: 29.97 for 10 seconds gives 29970 / 100 = 299 frames.
        s.expectedFrames = static_cast<int>(rate100 * s.time / 100);
        s.durationMs = s.time * 1000;
        break;
    case kMethodManual:
        s.expectedFrames = maxFrames;
        // Here the frame limit is given and the duration follows: 1000 frames at 15.00 last
        // 100000000 / 1500 = 66666 ms.
        s.durationMs = static_cast<int>(static_cast<long long>(s.expectedFrames) * 100000 / rate100);
        break;
    case kMethodDevice: {
        // A deck rate of 0 or less counts as 30, so the division below has a valid divisor.
        int deckRate = s.deckFrameRate > 0 ? s.deckFrameRate : 30;
        long long ms = markFrames > 0 ? static_cast<long long>(markFrames) * 1000 / deckRate : 0;
        s.durationMs = static_cast<int>(ms);
        // Rounds up to make good the truncated milliseconds. 100 deck frames at 30 last 3333 ms;
        // at 15.00 that is 4999500 / 100000, which would truncate to 49 but gives 50.
        s.expectedFrames = static_cast<int>((rate100 * ms + 99999) / 100000);
        break;
    }
    // kMethodNoLimit comes here: its expected frames stay 0 and durationMs keeps its former value.
    default:
        break;
    }
    // Needs the final frame count, so it follows the switch; one audio buffer is wanted for each
    // expected frame.
    if (s.audioSource == kAudioCapture)
        s.audioBuffersWanted = s.expectedFrames;
    s.msPerFrame = static_cast<int>(100000 / rate100);
}

// Corrects the values in order of dependence: channels, sample size and rate first, then the block
// align built from them, then the byte rate built from the align.
void LoadAudioFormat(const Profile& p, WAVEFORMATEX& w) {
    int tag = p.GetInt(kSecAudio, "ACMTAG", WAVE_FORMAT_PCM);
    int channels = p.GetInt(kSecAudio, "Channel", 1);
    int bits = p.GetInt(kSecAudio, "SampleSize", 8);
    int rate = p.GetInt(kSecAudio, "SamplesPerSec", 11025);
    int align = p.GetInt(kSecAudio, "BLOCKALIGN", 0);
    int avg = p.GetInt(kSecAudio, "AVGBYTESPERSEC", 0);
    // The tag field is a 16-bit word, so a larger number would be cut to a different format.
    if (tag <= 0 || tag > 0xFFFF)
        tag = WAVE_FORMAT_PCM;
    if (channels < 1 || channels > 8)
        channels = 1;
    if (bits != 8 && bits != 16)
        bits = 8;
    if (rate < 1000 || rate > 384000)
        rate = 11025;
    // 16-bit stereo gives 4 and 8-bit mono gives 1. It cannot be 0, since channels are at least 1
    // and bits at least 8 by now.
    const int pcmAlign = channels * bits / 8;
    // For PCM the align must match exactly. Other formats define their own block size, so any
    // positive stored value is kept.
    if (align <= 0 || (tag == WAVE_FORMAT_PCM && align != pcmAlign))
        align = pcmAlign;
    // Uses the corrected align: 4 x 44100 gives 176400 for 16-bit stereo PCM.
    if (avg <= 0 || (tag == WAVE_FORMAT_PCM && avg != align * rate))
        avg = align * rate;
    w = WAVEFORMATEX{};
    w.wFormatTag = static_cast<WORD>(tag);
    w.nChannels = static_cast<WORD>(channels);
    w.nSamplesPerSec = static_cast<DWORD>(rate);
    w.nAvgBytesPerSec = static_cast<DWORD>(avg);
    w.nBlockAlign = static_cast<WORD>(align);
    w.wBitsPerSample = static_cast<WORD>(bits);
    // The extra bytes that some formats append are not part of the profile, so the format is
    // declared to have none.
    w.cbSize = 0;
}

void WriteAudioFormat(const WAVEFORMATEX& w, Profile& p) {
    p.WriteInt(kSecAudio, "Channel", w.nChannels);
    p.WriteInt(kSecAudio, "BLOCKALIGN", w.nBlockAlign);
    p.WriteInt(kSecAudio, "AVGBYTESPERSEC", w.nAvgBytesPerSec);
    p.WriteInt(kSecAudio, "ACMTAG", w.wFormatTag);
    p.WriteInt(kSecAudio, "SampleSize", w.wBitsPerSample);
    p.WriteInt(kSecAudio, "SamplesPerSec", w.nSamplesPerSec);
}

int LoadAudioBuffers(const Profile& p) {
    int n = p.GetInt(kSecAudio, "AudioBuffers", 2);
    return n >= 1 && n <= 10 ? n : 2;
}

PaletteCaptureSettings LoadPaletteCaptureSettings(const Profile& p) {
    PaletteCaptureSettings s;
    // In this section the key names do not match the fields: "FrameRate" holds the seconds and
    // "Time" the frames.
    s.seconds = Clamp(p.GetInt(kSecCapPal, "FrameRate", 1), 1, 999);
    int method = p.GetInt(kSecCapPal, "Mathod", kMethodTimed) & 0xFFFF;
    // Only timed and manual exist here; any other code, the device method included, becomes timed.
    s.method = method == kMethodManual ? kMethodManual : kMethodTimed;
    s.frames = Clamp(p.GetInt(kSecCapPal, "Time", 3), 1, 9999);
    return s;
}

// Keeps the same crossed pairing of keys and fields as the loader; both must change together.
void WritePaletteCaptureSettings(const PaletteCaptureSettings& s, Profile& p) {
    p.WriteInt(kSecCapPal, "FrameRate", s.seconds);
    p.WriteInt(kSecCapPal, "Mathod", s.method & 0xFFFF);
    p.WriteInt(kSecCapPal, "Time", s.frames);
}

// Computes the size only. The result is greater than needed in both cases, so at least one slot
// stays free.
int GrownTaskCapacity(int capacity, int needed) {
    // Grows in steps of 20: from 99 for 130 tasks, 31 / 20 = 1, so two steps give 139. A need of
    // exactly 99 takes the line below and gives 119.
    if (needed > capacity)
        return capacity + 20 * (1 + (needed - capacity) / 20);
    return capacity + 20;
}

}  // namespace capdesk
