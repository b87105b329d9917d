// The ASF save plug-in: its save options (an audio format and an encoding
// template), the packed form of them, its page, and zvSaveVideo, which
// feeds the host's movie into the kit's encoding job.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/vio/asfwriter/AsfWriterIds.h"
#include "media/vio/common/VioCommon.h"
#include "platform/base/Bytes.h"
#include "platform/codecs/asfkit/AsfKit.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/Acm.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/VioPlugin.h"
#include "platform/user/User.h"

namespace {

// Layout of the packed block: four flags at 16 to 31, source at 32, output at 292, the template
// index at 552, the template data at 560 and completions at 1888. kTemplateBytes must not exceed
// 1328 (1888 - 560), or the data would run into completions. The offsets are repeated as plain
// numbers in zvPackSaveData and zvUnPackSaveData, so both change together.
constexpr int kPackedBlock = 1896;
constexpr size_t kVideoBuffer = 2400;
// The source name the block records; nothing reads it.
constexpr char kSourceName[] = "Video file library";

// Asks for the module that contains this function's own address, so no instance handle has to be
// stored when the module loads.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// The private save block of a VIOSAVEINFO.
struct AsfSaveBlock {
    BYTE* videoBuffer = nullptr;             // 2400 bytes: a header at the start
    // Points into videoBuffer and is never freed by itself; it is valid only as long as that
    // buffer.
    BITMAPINFOHEADER* videoHeader = nullptr; // its copy at byte 1200, sent with messages 9 and 1
    // Owned by the block and released by FreeBuffers. AudioStart lets the host see it and then
    // reads the answer back from it.
    WAVEFORMATEX* audioFormat = nullptr;     // the default format's size + 256 bytes
    // Becomes 1 at the first finished frame of a save, when the time base for the data rate is
    // taken.
    DWORD clockRunning = 0;
    DWORD sendAudioDone = 0;
    DWORD sendFinished = 0;
    // 1 only while the template editor is on screen. It is packed but not restored, because an
    // unpacked block has no open editor.
    DWORD templateOpen = 0;
    char source[260] = {};
    char output[260] = {};
    DWORD templateIndex = 0;
    // Set only while zvSaveVideo runs; null otherwise.
    asfkit::Encoder* encoder = nullptr;
    BYTE templateData[asfkit::kTemplateBytes] = {};
    // Set to 0 when a save begins and raised once when the job finishes; zvSaveVideo derives its
    // result from it.
    DWORD completions = 0;
};

// The plug-in's state from loading to unloading.
struct Process {
    std::vector<BYTE> defaultFormat;
    std::string help;
    // False until a choice is applied on the page or unpacked; from then on new option blocks
    // start from the two fields below.
    bool remembered = false;
    int rememberedIndex = 0;
    BYTE rememberedData[asfkit::kTemplateBytes] = {};
    // The template choice as it stood when the page was requested; cancelling the sheet puts it
    // back into the block.
    int undoIndex = 0;
    BYTE undoData[asfkit::kTemplateBytes] = {};
};
// A local static is built on first use, so the load entry can call this without depending on the
// order in which globals are constructed.
Process& State() {
    static Process state;
    return state;
}

int Error(int code, int module, int point) {
    return viocommon::Error(Self(), code, module, point);
}

std::string Text(int id) {
    return viocommon::Text(Self(), id);
}

AsfSaveBlock* BlockOf(LPVIOSAVEINFO info) {
    return info ? static_cast<AsfSaveBlock*>(info->pPrivate) : nullptr;
}

// ---- the default audio format ----------------------------------------------

WAVEFORMATEX PcmDefault() {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = 2;
    w.nSamplesPerSec = 44100;
    w.nAvgBytesPerSec = 176400;
    w.nBlockAlign = 4;
    w.wBitsPerSample = 16;
    return w;
}

// Reads exactly `digits` hexadecimal digits and moves p past them, so calls can be chained over
// one text. The terminating zero is not a digit, so a short text fails there and is not read
// beyond its end. For example "1f" gives 1, then (1 << 4) | 15 = 31.
bool Hex(const char*& p, int digits, DWORD& value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        if (!std::isxdigit(c))
            return false;
        value = (value << 4) | static_cast<DWORD>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    return true;
}

} // namespace

// Reads the "AcmFormat" text into a format buffer of `size` bytes (at
// least 18): the fields in hexadecimal, then for formats other than PCM the
// extra size and the extra bytes, as many as the buffer holds. An empty
// text, one that begins with the character 7, or one that does not read,
// gives PCM stereo 44100 Hz 16-bit.
void ParseAcmFormat(const char* text, BYTE* buffer, size_t size) {
    std::memset(buffer, 0, size);
    WAVEFORMATEX w = PcmDefault();
    const char* p = text ? text : "";
    DWORD tag, channels, rate, average, align, bits, extra = 0;
    // The short-circuit order is the field order of the text. w is changed only after every field
    // has been read, so a text that breaks off halfway leaves the PCM default whole.
    // "000100020000ac440002b11000040010" reads as PCM, 2 channels, 44100 Hz, 176400 bytes a
    // second, block 4, 16 bits. For PCM the extra size is not read and stays 0.
    if (*p && *p != 7 && Hex(p, 4, tag) && Hex(p, 4, channels) && Hex(p, 8, rate) && Hex(p, 8, average) &&
        Hex(p, 4, align) && Hex(p, 4, bits) && (tag == WAVE_FORMAT_PCM || Hex(p, 4, extra))) {
        w.wFormatTag = static_cast<WORD>(tag);
        w.nChannels = static_cast<WORD>(channels);
        w.nSamplesPerSec = rate;
        w.nAvgBytesPerSec = average;
        w.nBlockAlign = static_cast<WORD>(align);
        w.wBitsPerSample = static_cast<WORD>(bits);
        // size must be at least 18, or this unsigned subtraction wraps round.
        const size_t room = size - sizeof(WAVEFORMATEX);
        size_t n = 0;
        for (; n < extra && n < room; ++n) {
            DWORD byte = 0;
            // A bad pair ends the extra bytes but keeps those already stored.
            if (!Hex(p, 2, byte))
                break;
            buffer[sizeof(WAVEFORMATEX) + n] = static_cast<BYTE>(byte);
        }
        // Records the number of bytes stored, not the number the text announced, so cbSize never
        // points past the buffer.
        w.cbSize = static_cast<WORD>(tag == WAVE_FORMAT_PCM ? 0 : n);
    }
    std::memcpy(buffer, &w, sizeof w);
}

namespace {

// Fills defaultFormat in place and does not size it, so Attach must have run first. Complete calls
// it again, so a changed profile entry takes effect the next time options are taken.
void ReadDefaultFormat() {
    Process& s = State();
    char text[2048] = {0};
    GetPrivateProfileString(Text(IDS_SECTION).c_str(), Text(IDS_KEY_ACMFORMAT).c_str(), "", text, sizeof text,
                            Text(IDS_INIFILE).c_str());
    ParseAcmFormat(text, s.defaultFormat.data(), s.defaultFormat.size());
}

BOOL Attach(HINSTANCE, DWORD reason, LPVOID) {
    Process& s = State();
    if (reason == DLL_PROCESS_ATTACH) {
        DWORD largest = 0;
        // 18 is the size of WAVEFORMATEX, the least that ParseAcmFormat accepts, so a failed or
        // smaller answer is raised to it.
        if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest) != MMSYSERR_NOERROR || largest < 18)
            largest = 18;
        s.defaultFormat.assign(largest, 0);
        ReadDefaultFormat();
        char module[MAX_PATH] = {0};
        GetModuleFileName(Self(), module, sizeof module);
        std::string folder = module;
        // When the path has no '/', find_last_of gives npos, npos + 1 wraps to 0, and the help
        // path is the bare file name.
        s.help = folder.substr(0, folder.find_last_of('/') + 1) + Text(IDS_HELPFILE);
    } else if (reason == DLL_PROCESS_DETACH) {
        s.defaultFormat.clear();
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(Attach)

namespace {

// Clears the pointers as well, because the block can outlive its buffers: zvGetSaveOptionInfo
// empties a block and fills it again. videoHeader lies inside videoBuffer and is only cleared.
void FreeBuffers(AsfSaveBlock& b) {
    viocommon::FreeLocked(b.videoBuffer);
    viocommon::FreeLocked(b.audioFormat);
    b.videoBuffer = nullptr;
    b.videoHeader = nullptr;
    b.audioFormat = nullptr;
}

// Builds an uncompressed 24-bit header from the record's current size. The positive height means
// bottom-up rows. A width of 101 gives 303 bytes, padded to 304 a row. VideoStart calls it again
// because the size may have changed since the options were taken.
BITMAPINFOHEADER FrameHeader(const VIOSAVEINFO& info) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = info.wWidth;
    h.biHeight = info.wHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Rows are padded to 4 bytes.
    h.biSizeImage = static_cast<DWORD>(((info.wWidth * 3 + 3) & ~3) * info.wHeight);
    return h;
}

// Steps 2 to 7 of taking the options: buffers, the default audio format
// and the record's fields.
int Complete(LPVIOSAVEINFO info, AsfSaveBlock& b) {
    Process& s = State();
    b.videoBuffer = static_cast<BYTE*>(viocommon::AllocLocked(kVideoBuffer));
    if (!b.videoBuffer)
        return Error(1001, MOD_OPTIONS, 102);
    ReadDefaultFormat();
    // Refers to the vector's own storage, which ReadDefaultFormat has just filled without
    // resizing.
    const WAVEFORMATEX& d = *reinterpret_cast<const WAVEFORMATEX*>(s.defaultFormat.data());
    info->wChannels = info->wOutChannels = d.nChannels;
    info->dwSamplesPerSec = info->dwOutSamplesPerSec = d.nSamplesPerSec;
    info->wBitsPerSample = info->wOutBitsPerSample = d.wBitsPerSample;
    b.audioFormat = static_cast<WAVEFORMATEX*>(viocommon::AllocLocked(s.defaultFormat.size() + 256));
    if (!b.audioFormat) {
        FreeBuffers(b);
        return Error(1001, MOD_OPTIONS, 103);
    }
    // Copies the header and its cbSize extra bytes, but no more than the default buffer holds. For
    // PCM that is 18 bytes.
    std::memcpy(b.audioFormat, s.defaultFormat.data(),
                std::min(s.defaultFormat.size(), sizeof(WAVEFORMATEX) + d.cbSize));
    info->dwStreams |= 2;
    b.sendAudioDone = 1;
    b.sendFinished = info->dwStreams & VIO_STREAM_FINISHED;
    info->wBitCount = 24;
    // The rate is in frames per 1000 seconds: 15000 is 15 frames a second, and VideoStart
    // multiplies it by 0.001.
    info->dwRate = 15000;
    const BITMAPINFOHEADER h = FrameHeader(*info);
    std::memcpy(b.videoBuffer, &h, sizeof h);
    b.videoHeader = reinterpret_cast<BITMAPINFOHEADER*>(b.videoBuffer + 1200);
    *b.videoHeader = h;
    return 1;
}

} // namespace

KN_EXTERN_C int zvGetFileFmtNum() {
    return 1;
}

KN_EXTERN_C int zvGetFormatInfo(LPVIOFORMATINFO info) {
    return viocommon::FormatInfo(info, 1, 0, 0x180617, VIO_ID_ASF, Text(IDS_SHORTNAME),
                                 Text(IDS_DESCRIPTION));
}

// Creates the private block, or resets one that is already there, then applies the remembered
// template and lets Complete fill the rest.
KN_EXTERN_C int zvGetSaveOptionInfo(LPVIOSAVEINFO info) {
    if (!info)
        return Error(3200, MOD_OPTIONS, 100);
    AsfSaveBlock* b = BlockOf(info);
    if (b) {
        // The buffers must go before the reset below, which overwrites the only pointers to them.
        FreeBuffers(*b);
        *b = AsfSaveBlock{};
    } else {
        b = new (std::nothrow) AsfSaveBlock;
        if (!b)
            return Error(1001, MOD_OPTIONS, 101);
        info->pPrivate = b;
    }
    Process& s = State();
    if (s.remembered) {
        b->templateIndex = static_cast<DWORD>(s.rememberedIndex);
        std::memcpy(b->templateData, s.rememberedData, sizeof b->templateData);
    }
    const int result = Complete(info, *b);
    if (result <= 0) {
        delete b;
        // Cleared so that a later zvFreeSaveOptionInfo finds nothing to free again.
        info->pPrivate = nullptr;
    }
    return result;
}

// Succeeds when there is no block. As pPrivate is cleared at the end, a second call does nothing,
// and zvUnPackSaveData can call this whether or not options were taken.
KN_EXTERN_C int zvFreeSaveOptionInfo(LPVIOSAVEINFO info) {
    AsfSaveBlock* b = BlockOf(info);
    if (!b)
        return 1;
    FreeBuffers(*b);
    delete b->encoder;
    delete b;
    info->pPrivate = nullptr;
    return 1;
}

// Works in two calls: a null target only reports the size needed, then a call with a buffer of at
// least 1896 bytes fills it and sets the size used. Pointers and the audio format are not packed;
// Complete rebuilds them on unpacking.
KN_EXTERN_C int zvPackSaveData(LPVIOSAVEINFO info, void* target, int* size) {
    if (!size)
        return 0;
    if (!target) {
        *size = kPackedBlock;
        return 1;
    }
    AsfSaveBlock* b = BlockOf(info);
    if (!b || *size < kPackedBlock)
        return 0;
    BYTE* out = static_cast<BYTE*>(target);
    // Zeroes the ranges that no field covers, such as bytes 0 to 15 and 556 to 559, so equal
    // options give equal blocks.
    std::memset(out, 0, kPackedBlock);
    kn::PutLe32(out + 16, b->clockRunning);
    kn::PutLe32(out + 20, b->sendAudioDone);
    kn::PutLe32(out + 24, b->sendFinished);
    kn::PutLe32(out + 28, b->templateOpen);
    std::memcpy(out + 32, b->source, sizeof b->source);
    std::memcpy(out + 292, b->output, sizeof b->output);
    kn::PutLe32(out + 552, b->templateIndex);
    std::memcpy(out + 560, b->templateData, sizeof b->templateData);
    kn::PutLe32(out + 1888, b->completions);
    *size = kPackedBlock;
    return 1;
}

// Replaces any existing block with one read from packed data. Complete then sets sendAudioDone and
// sendFinished anew, so the packed values of those two do not last.
KN_EXTERN_C int zvUnPackSaveData(LPVIOSAVEINFO info, const void* source, int) {
    if (!info || !source)
        return Error(3200, MOD_OPTIONS, 300);
    zvFreeSaveOptionInfo(info);
    AsfSaveBlock* b = new (std::nothrow) AsfSaveBlock;
    if (!b)
        return Error(1001, MOD_OPTIONS, 301);
    const BYTE* in = static_cast<const BYTE*>(source);
    b->clockRunning = kn::GetLe32(in + 16);
    b->sendAudioDone = kn::GetLe32(in + 20);
    b->sendFinished = kn::GetLe32(in + 24);
    std::memcpy(b->source, in + 32, sizeof b->source);
    // Forces a terminator, since the packed bytes may fill the whole array.
    b->source[sizeof b->source - 1] = '\0';
    std::memcpy(b->output, in + 292, sizeof b->output);
    b->output[sizeof b->output - 1] = '\0';
    // A template index that the kit does not have takes the first.
    const DWORD index = kn::GetLe32(in + 552);
    b->templateIndex = index < asfkit::Profiles().size() ? index : 0;
    std::memcpy(b->templateData, in + 560, sizeof b->templateData);
    b->completions = kn::GetLe32(in + 1888);
    info->pPrivate = b;
    Process& s = State();
    // The unpacked template also becomes the starting choice for blocks that zvGetSaveOptionInfo
    // makes later.
    s.remembered = true;
    s.rememberedIndex = static_cast<int>(b->templateIndex);
    std::memcpy(s.rememberedData, b->templateData, sizeof s.rememberedData);
    const int result = Complete(info, *b);
    if (result <= 0) {
        delete b;
        info->pPrivate = nullptr;
    }
    return result;
}

KN_EXTERN_C int zvSetActiveOption(int, int, int) {
    return 1;
}

KN_EXTERN_C int zvGetActiveOption(int, int, int) {
    return 1;
}

// ---- the page ---------------------------------------------------------------

namespace {

void ShowTemplate(HWND page, const AsfSaveBlock& b) {
    const auto& profiles = asfkit::Profiles();
    // An index outside the kit's list shows an empty name.
    const std::string name = b.templateIndex < profiles.size() ? profiles[b.templateIndex].name : "";
    SetDlgItemTextA(page, IDC_TEMPLATENAME, name.c_str());
}

INT_PTR CALLBACK TemplatePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG stores the record, so messages that come earlier find no
    // block; that is why b is tested below.
    LPVIOSAVEINFO info = reinterpret_cast<LPVIOSAVEINFO>(GetWindowLongPtrA(page, GWLP_USERDATA));
    AsfSaveBlock* b = BlockOf(info);
    Process& s = State();
    switch (message) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEA* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        SetWindowLongPtrA(page, GWLP_USERDATA, psp->lParam);
        if (AsfSaveBlock* block = BlockOf(reinterpret_cast<LPVIOSAVEINFO>(psp->lParam)))
            ShowTemplate(page, *block);
        return TRUE;
    }
    case WM_COMMAND:
        if (b && LOWORD(wParam) == IDC_TEMPLATEBUTTON) {
            std::snprintf(b->source, sizeof b->source, "%s", kSourceName);
            std::snprintf(b->output, sizeof b->output, "%s", info->szFileName);
            asfkit::Encoder encoder;
            encoder.Init(page);
            // The editor works on a copy of the index, which reaches the block only on IDOK.
            int index = static_cast<int>(b->templateIndex);
            b->templateOpen = 1;
            // The active window, normally the property sheet, is preferred as owner over the child
            // page, so that the whole sheet is disabled while the editor is open.
            HWND active = GetActiveWindow();
            if (asfkit::RunTemplateEditor(active ? active : page, &index, b->templateData) == IDOK) {
                b->templateIndex = static_cast<DWORD>(index);
                ShowTemplate(page, *b);
                // Tells the sheet that the page has changed, which enables its Apply button.
                PropSheet_Changed(GetParent(page), page);
            }
            b->templateOpen = 0;
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        if (!b)
            break;
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_RESET:
        case PSN_QUERYCANCEL:
            b->templateIndex = static_cast<DWORD>(s.undoIndex);
            std::memcpy(b->templateData, s.undoData, sizeof b->templateData);
            // A dialog procedure's return value only says that the message was handled; the answer
            // itself goes through DWLP_MSGRESULT. FALSE lets the cancel go ahead.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_APPLY:
            s.remembered = true;
            s.rememberedIndex = static_cast<int>(b->templateIndex);
            std::memcpy(s.rememberedData, b->templateData, sizeof s.rememberedData);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_HELP:
            WinHelpA(page, s.help.c_str(), HELP_CONTEXT, HELP_TEMPLATEPAGE);
            return TRUE;
        }
        break;
    }
    case WM_DESTROY:
        WinHelpA(page, s.help.c_str(), HELP_QUIT, 0);
        break;
    }
    return FALSE;
}

} // namespace

// Saves the present choice for undo and fills the page record. lParam is left at 0, but
// TemplatePageProc takes its VIOSAVEINFO from there, so the caller has to set it before creating
// the page.
KN_EXTERN_C int zvGetExtraSavePSPG(LPVIOSAVEINFO info, LPPROPSHEETPAGEA page, int flag) {
    AsfSaveBlock* b = BlockOf(info);
    if (!b || !page)
        return 0;
    Process& s = State();
    s.undoIndex = static_cast<int>(b->templateIndex);
    std::memcpy(s.undoData, b->templateData, sizeof s.undoData);
    std::memset(page, 0, sizeof *page);
    page->dwSize = sizeof *page;
    page->dwFlags = PSP_HASHELP;
    page->hInstance = Self();
    if (flag == 0) {
        page->pszTemplate = MAKEINTRESOURCEA(IDD_TEMPLATEPAGE);
        page->pfnDlgProc = TemplatePageProc;
    }
    return 1;
}

// ---- saving -------------------------------------------------------------------

namespace {

// The layer's source functions: what the kit asks for comes from the host
// through VIOSAVEPROC.
class HostSource : public asfkit::Source {
public:
    HostSource(LPVIOSAVEINFO info, AsfSaveBlock& block, VIOSAVEPROC proc, HWND owner)
        : info_(info), block_(block), proc_(proc), owner_(owner) {}

    bool VideoStart(BITMAPINFOHEADER& format, double& fps, int& frames) override {
        *block_.videoHeader = FrameHeader(*info_);
        // The host gets the header by pointer, and it is copied to the kit only after the answer,
        // so changes the host makes to it count.
        if (Send(VIO_MSG_VIDEOFORMAT, 0, 0, block_.videoHeader) != 1) {
            viocommon::Message(owner_, MB_OK, Text(IDS_NOVIDEO), MOD_SAVE, 106, false);
            return false;
        }
        format = *block_.videoHeader;
        fps = info_->dwRate * 0.001;
        frames = static_cast<int>(info_->dwFrames);
        return true;
    }

    bool VideoFrame(int k, const BITMAPINFOHEADER*& frame) override {
        void* out = nullptr;
        if (Send(VIO_MSG_GETFRAME, k, 1, block_.videoHeader, &out) != 1 || !out)
            return false;
        // The frame is the host's own memory, passed on without a copy.
        frame = static_cast<const BITMAPINFOHEADER*>(out);
        return true;
    }

    // Must run before AudioBlock, which relies on the blockAlign_ set here. Without host audio it
    // describes the same 11025 Hz mono 8-bit track that zvSaveVideo enters in the record.
    bool AudioStart(WAVEFORMATEX& format, int64_t& samples) override {
        if (info_->wHasAudio) {
            if (Send(VIO_MSG_AUDIOFORMAT, 0, 0, block_.audioFormat) != 1) {
                viocommon::Message(owner_, MB_OK, Text(IDS_NOAUDIO), MOD_SAVE, 106, false);
                return false;
            }
            format = *block_.audioFormat;
        } else {
            format = WAVEFORMATEX{};
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = 1;
            format.nSamplesPerSec = 11025;
            format.wBitsPerSample = 8;
            format.nBlockAlign = 1;
            format.nAvgBytesPerSec = 11025;
        }
        // Block sizes come from PCM samples only: a format of another kind
        // or without a sample size is refused.
        if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample == 0 || format.nChannels == 0) {
            Error(3200, MOD_SAVE, 107);
            return false;
        }
        // Recomputed so that the derived fields agree with the basic ones whatever the host
        // entered: 2 channels of 16 bits give 4 bytes, and at 44100 Hz 176400 bytes a second.
        format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        blockAlign_ = format.nBlockAlign;
        samples = info_->dwAudioFrames;
        return true;
    }

    // Hands out `count` sample frames from samples_, which is reused, so the pointer holds only
    // until the next call. A short answer from the host is filled up with silence.
    bool AudioBlock(int64_t first, int count, const BYTE*& samples) override {
        const size_t bytes = static_cast<size_t>(count) * blockAlign_;
        // Silence is 128 in unsigned 8-bit samples and 0 in 16-bit ones; the track made up for a
        // save without audio is 8-bit.
        samples_.assign(bytes, info_->wHasAudio ? 0 : 128);
        if (!info_->wHasAudio) {
            samples = samples_.data();
            return true;
        }
        void* out = nullptr;
        const BYTE* given = nullptr;
        size_t givenBytes = bytes;
        if (Send(VIO_MSG_GETAUDIO, static_cast<int>(first), count, block_.audioFormat, &out) == 1 && out) {
            given = static_cast<const BYTE*>(out);
        } else {
            // A host that answers message 2 without samples gives them with
            // message 13 (the frames given in the record).
            out = nullptr;
            // Cleared first so that the count of an earlier block is not taken for this one. If it
            // is still 0 afterwards, the host is taken to have given all `count` frames.
            info_->dwAudioGiven = 0;
            if (Send(VIO_MSG_AUDIOBLOCK, static_cast<int>(first), count, nullptr, &out) == 1 && out) {
                given = static_cast<const BYTE*>(out);
                const DWORD frames =
                    info_->dwAudioGiven ? std::min<DWORD>(info_->dwAudioGiven, count) : count;
                // With 1000 frames asked for, 600 given and 4 bytes a frame, 2400 bytes are copied
                // and the other 1600 stay silent.
                givenBytes = static_cast<size_t>(frames) * blockAlign_;
            }
        }
        if (!given)
            return false;
        std::memcpy(samples_.data(), given, givenBytes);
        if (blockAlign_ && block_.audioFormat->wBitsPerSample == 8)
            std::memset(samples_.data() + givenBytes, 128, bytes - givenBytes);
        samples = samples_.data();
        return true;
    }

private:
    // Gives the host valid addresses for both results even when the caller wants neither.
    int Send(int message, int index, int count, void* data, void** out2 = nullptr) {
        void* out1 = nullptr;
        void* dummy = nullptr;
        return proc_(info_, message, index, count, data, &out1, out2 ? out2 : &dummy);
    }
    LPVIOSAVEINFO info_;
    AsfSaveBlock& block_;
    VIOSAVEPROC proc_;
    HWND owner_;
    int blockAlign_ = 1;
    std::vector<BYTE> samples_;
};

// Escape can arrive as a key press or as a character, so both are checked.
bool IsEscape(const MSG& msg) {
    return (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ||
           (msg.message == WM_CHAR && msg.wParam == 27);
}

} // namespace

// Runs a whole save on the calling thread: it completes the record, sends VIO_MSG_BEGIN, sets up
// the encoder and steps the job while handling window messages. Once the block and proc are known
// to exist, every way out sends VIO_MSG_END, even when VIO_MSG_BEGIN failed; a new early return
// must do so too.
KN_EXTERN_C int zvSaveVideo(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    AsfSaveBlock* b = BlockOf(info);
    if (!b || !proc)
        return 0;
    auto send = [&](int message) {
        void* out1 = nullptr;
        void* out2 = nullptr;
        return proc(info, message, 0, 0, nullptr, &out1, &out2);
    };
    bool cancelled = false;
    info->dwStreams |= 2;
    b->sendAudioDone = 1;
    b->sendFinished = info->dwStreams & VIO_STREAM_FINISHED;
    std::snprintf(b->source, sizeof b->source, "%s", kSourceName);
    std::snprintf(b->output, sizeof b->output, "%s", info->szFileName);
    info->dwVideoSteps = info->dwFrames;
    if (info->wHasAudio) {
        const int bits = info->wBitsPerSample;
        if (bits != 8 && bits != 16) {
            Error(3200, MOD_SAVE, 102);
            send(VIO_MSG_END);
            return 0;
        }
        const DWORD b8 = static_cast<DWORD>(bits / 8);
        const DWORD average = info->dwSamplesPerSec * info->wChannels * b8;
        // n is the number of single-channel samples in a fifth of a second, at least 1 so that the
        // division below is defined. For 44100 Hz, stereo, 16-bit it is (35280 + 1) / 2 = 17640,
        // and 441000 audio frames then give 51 steps.
        const DWORD n = std::max<DWORD>(1, (average / 5 + b8 - 1) / b8);
        info->dwAudioSteps = (info->dwAudioFrames + n - 1) * info->wChannels / n;
    } else {
        info->dwSamplesPerSec = 11025;
        info->wBitsPerSample = 8;
        info->wChannels = 1;
        info->dwFormatTag = 1;
    }
    if (send(VIO_MSG_BEGIN) != 1) {
        viocommon::Message(owner, MB_OK, Text(IDS_STARTERROR), MOD_SAVE, 106, false);
        send(VIO_MSG_END);
        return 0;
    }
    b->encoder = new (std::nothrow) asfkit::Encoder;
    if (!b->encoder || !b->encoder->Init(owner) ||
        !b->encoder->SetProfile(static_cast<int>(b->templateIndex))) {
        delete b->encoder;
        b->encoder = nullptr;
        Error(4029, MOD_SAVE, 104);
        send(VIO_MSG_END);
        return 0;
    }
    const asfkit::Profile& profile = b->encoder->Chosen();
    // The factor 11025000 is 11025 Hz times 1000, as dwRate counts thousandths: 150 frames at
    // 15000 give 110250 samples, or 10 seconds. MulDiv keeps a 64-bit product, and a rate of 0 is
    // caught because MulDiv cannot divide by it.
    if (!info->wHasAudio) {
        info->dwAudioSteps = 1;
        // The silent track lasts as long as the video, at any frame rate.
        info->dwAudioFrames = info->dwRate
                                  ? static_cast<DWORD>(MulDiv(static_cast<int>(info->dwFrames), 11025000,
                                                              static_cast<int>(info->dwRate)))
                                  : 0;
    }
    // Must come before the kit calls VideoStart, which builds its header from these fields and so
    // asks the host for frames of the template's size.
    if (profile.FixesSize()) {
        info->wWidth = static_cast<WORD>(profile.width);
        info->wHeight = static_cast<WORD>(profile.height);
    }
    b->clockRunning = 0;
    b->completions = 0;

    HostSource source(info, *b, proc, owner);
    asfkit::EncodingJob job;
    if (owner)
        SetCapture(owner);
    DWORD start = 0;
    int reported = 0;
    int seenFrames = 0;
    if (job.Start(*b->encoder, b->source, b->output, b->templateData, source)) {
        for (;;) {
            const bool more = job.Step();
            // The figures change only when a step has finished at least one more frame.
            if (job.FramesDone() > seenFrames) {
                seenFrames = job.FramesDone();
                const DWORD bytes = static_cast<DWORD>(std::min<int64_t>(job.BytesWritten(), 0xFFFFFFFF));
                // Stands in for the elapsed time at the first frame, when the clock only starts,
                // so the first rate equals the bytes written so far.
                DWORD ms = 1000;
                if (!b->clockRunning) {
                    b->clockRunning = 1;
                    start = GetTickCount();
                } else {
                    ms = std::max<DWORD>(1, GetTickCount() - start);
                }
                info->dwBytesWritten = bytes;
                // Bytes a second: 600000 bytes after 2500 ms give 240000. The product is 64-bit
                // because bytes * 1000 can exceed 32 bits, and ms is never below 1.
                info->dwDataRate = static_cast<DWORD>(static_cast<uint64_t>(bytes) * 1000 / ms);
                info->dwMaxDataRate = std::max(info->dwMaxDataRate, info->dwDataRate);
            }
            // A template without video finishes no frames, so its progress is the share of samples
            // done, scaled to the movie's frames: half the samples of a 300-frame movie count as
            // 150.
            const int toReport =
                profile.HasVideo()
                    ? job.FramesDone()
                    : (job.SamplesTotal() ? static_cast<int>(static_cast<int64_t>(info->dwFrames) *
                                                             job.SamplesDone() / job.SamplesTotal())
                                          : 0);
            MSG msg;
            // Keeps the windows responsive during the encoding. An Escape is taken out here and
            // not dispatched.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (IsEscape(msg)) {
                    cancelled = true;
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // Tested before `more`, so an Escape seen in the last pass still cancels the save.
            if (cancelled) {
                job.Stop();
                Error(5200, MOD_SAVE, 0);
                b->completions = 0;
                break;
            }
            // At most one message goes out in each pass, even when a step finishes several frames.
            if (reported < toReport) {
                send(VIO_MSG_FRAMEDONE);
                ++reported;
            }
            if (!more)
                break;
        }
        // Finish is called only for a job that ran to its end; its success is what makes the save
        // count as done.
        if (!cancelled && !job.Failed() && job.Finish())
            ++b->completions;
        // Read again after Finish, so the final figure includes whatever Finish writes.
        info->dwBytesWritten = static_cast<DWORD>(std::min<int64_t>(job.BytesWritten(), 0xFFFFFFFF));
    }
    // The capture may have passed to another window while messages were dispatched, so it is
    // released only if the owner still has it.
    if (owner && GetCapture() == owner)
        ReleaseCapture();
    const int result = b->completions != 0 && !cancelled ? 1 : 0;
    if (!result && !cancelled) {
        int code = 0;
        // The job's own text is entered only when this call returns 0, so an error it already
        // reports is not replaced by the general one. A cancelled save has set its own code above.
        if (c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr) == 0)
            c32SetDLLErrInfo(job.Error().empty() ? nullptr : job.Error().c_str(), 2003, 0, MOD_SAVE, 1, 8);
    }
    // These closing messages also go out after a failed or cancelled job, and before VIO_MSG_END.
    if (info->wHasAudio && b->sendAudioDone)
        send(VIO_MSG_AUDIODONE);
    if (b->sendFinished)
        send(VIO_MSG_FINISHED);
    delete b->encoder;
    b->encoder = nullptr;
    send(VIO_MSG_END);
    return result;
}

// Sound goes through the same job as video; whether pictures are written depends on the chosen
// template, not on which of the two functions is called.
KN_EXTERN_C int zvSaveAudio(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    return zvSaveVideo(owner, info, proc);
}
