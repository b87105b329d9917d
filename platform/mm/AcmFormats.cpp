// The Audio Compression Manager's format lists: the PCM formats it offers,
// those the sound devices take (the "hardware" formats), and the format
// chooser dialog over them.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mm/Acm.h"
#include "platform/mm/AcmDialogIds.h"
#include "platform/mm/AudioBackend.h"
#include "platform/user/User.h"

namespace kn::mm {

namespace {

// The one driver every format comes from.
const HACMDRIVERID kDriver = reinterpret_cast<HACMDRIVERID>(static_cast<uintptr_t>(1));

const DWORD kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// The usual PCM formats: the rates, 8 and 16 bits, mono and stereo.
std::vector<SampleFormat> UsualFormats() {
    std::vector<SampleFormat> out;
    for (DWORD rate : kRates)
        for (int bits = 8; bits <= 16; bits += 8)
            for (int channels = 1; channels <= 2; ++channels) {
                SampleFormat f;
                f.rate = rate;
                f.bits = bits;
                f.channels = channels;
                out.push_back(f);
            }
    return out;
}

// What a device takes: the null device's configured list as it stands,
// else the usual formats the device accepts.
std::vector<SampleFormat> HardwareFormats(nullaudio::Direction direction) {
    std::vector<SampleFormat> out;
    if (CurrentAudioSettings().backend == Backend::Null) {
        for (const nullaudio::PcmSpec& spec : NullFormats(direction)) {
            SampleFormat f;
            f.tag = spec.floating ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
            f.rate = spec.rate;
            f.bits = spec.bits;
            f.channels = spec.channels;
            out.push_back(f);
        }
        if (!out.empty())
            return out;
    }
    std::vector<SampleFormat> usual = UsualFormats();
    std::vector<bool> takes = DeviceTakes(direction, usual);
    for (size_t i = 0; i < usual.size(); ++i)
        if (takes[i])
            out.push_back(usual[i]);
    return out;
}

std::string Describe(const SampleFormat& f) {
    char text[ACMFORMATDETAILS_FORMAT_CHARS];
    std::string channels = f.channels == 1   ? "Mono"
                           : f.channels == 2 ? "Stereo"
                                             : std::to_string(f.channels) + " Channels";
    std::snprintf(text, sizeof text, "%u.%03u kHz, %d Bit, %s", f.rate / 1000, f.rate % 1000, f.bits,
                  channels.c_str());
    return text;
}

// The formats acmFormatEnum lists for its flags and restricting record.
std::vector<SampleFormat> Listed(DWORD flags, const WAVEFORMATEX& restrict) {
    std::vector<SampleFormat> all;
    if (flags & ACM_FORMATENUMF_HARDWARE) {
        bool input = flags & ACM_FORMATENUMF_INPUT, output = flags & ACM_FORMATENUMF_OUTPUT;
        if (input || !output)
            all = HardwareFormats(nullaudio::Input);
        if (output || !input)
            for (const SampleFormat& f : HardwareFormats(nullaudio::Output))
                if (std::find(all.begin(), all.end(), f) == all.end())
                    all.push_back(f);
    } else {
        all = UsualFormats();
    }
    std::vector<SampleFormat> out;
    for (const SampleFormat& f : all) {
        if ((flags & ACM_FORMATENUMF_WFORMATTAG) && f.tag != restrict.wFormatTag)
            continue;
        if ((flags & ACM_FORMATENUMF_NCHANNELS) && f.channels != restrict.nChannels)
            continue;
        if ((flags & ACM_FORMATENUMF_NSAMPLESPERSEC) && f.rate != restrict.nSamplesPerSec)
            continue;
        if ((flags & ACM_FORMATENUMF_WBITSPERSAMPLE) && f.bits != restrict.wBitsPerSample)
            continue;
        out.push_back(f);
    }
    return out;
}

// The format chooser's state, kept in the dialog's user data.
struct Chooser {
    LPACMFORMATCHOOSE choose = nullptr;
    std::vector<WORD> tags;
    std::vector<SampleFormat> formats; // of the chosen tag
    bool tooSmall = false;
};

Chooser* ChooserOf(HWND dlg) {
    return reinterpret_cast<Chooser*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

UINT CallHook(HWND dlg, Chooser* c, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!c || !(c->choose->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) || !c->choose->pfnHook)
        return 0;
    return c->choose->pfnHook(dlg, message, wParam, lParam);
}

// Lists the formats of the chosen tag; selects the one like `like`.
void FillFormats(HWND dlg, Chooser* c, const WAVEFORMATEX* like) {
    HWND list = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    c->formats.clear();
    int tag =
        static_cast<int>(SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, CB_GETCURSEL, 0, 0));
    if (tag < 0 || tag >= static_cast<int>(c->tags.size()))
        return;
    WAVEFORMATEX restrict {};
    DWORD flags = c->choose->fdwEnum;
    if (c->choose->pwfxEnum)
        restrict = *c->choose->pwfxEnum;
    restrict.wFormatTag = c->tags[tag];
    c->formats = Listed(flags | ACM_FORMATENUMF_WFORMATTAG, restrict);
    int selected = 0;
    for (size_t i = 0; i < c->formats.size(); ++i) {
        const SampleFormat& f = c->formats[i];
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Describe(f).c_str()));
        if (like && like->wFormatTag == f.tag && like->nChannels == f.channels &&
            like->nSamplesPerSec == f.rate && like->wBitsPerSample == f.bits)
            selected = static_cast<int>(i);
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void InitChooser(HWND dlg, Chooser* c) {
    LPACMFORMATCHOOSE fc = c->choose;
    if (fc->pszTitle)
        SetWindowTextA(dlg, fc->pszTitle);
    SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_CUSTOM, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>("[untitled]"));
    SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_CUSTOM, CB_SETCURSEL, 0, 0);
    // Only PCM can be chosen: the manager makes no compressed formats.
    bool pcmAllowed = !(fc->fdwEnum & ACM_FORMATENUMF_WFORMATTAG) ||
                      (fc->pwfxEnum && fc->pwfxEnum->wFormatTag == WAVE_FORMAT_PCM);
    if (pcmAllowed) {
        c->tags.push_back(WAVE_FORMAT_PCM);
        ACMFORMATTAGDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwFormatTag = WAVE_FORMAT_PCM;
        acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG);
        SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(details.szFormatTag));
        SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, CB_SETCURSEL, 0, 0);
    }
    bool start = (fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) != 0;
    FillFormats(dlg, c, start ? fc->pwfx : nullptr);
    if (HWND help = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_BTN_HELP))
        ShowWindow(help, (fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_SHOWHELP) ? SW_SHOW : SW_HIDE);
}

// OK: the chosen format into the caller's record.
void Accept(HWND dlg, Chooser* c) {
    LPACMFORMATCHOOSE fc = c->choose;
    int i = static_cast<int>(SendDlgItemMessageA(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT, CB_GETCURSEL, 0, 0));
    if (i < 0 || i >= static_cast<int>(c->formats.size())) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    WAVEFORMATEX w = c->formats[static_cast<size_t>(i)].ToWave();
    if (fc->cbwfx < sizeof(PCMWAVEFORMAT)) {
        c->tooSmall = true;
        EndDialog(dlg, IDCANCEL);
        return;
    }
    std::memcpy(fc->pwfx, &w, std::min<size_t>(fc->cbwfx, sizeof w));
    ACMFORMATTAGDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwFormatTag = w.wFormatTag;
    acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG);
    std::snprintf(fc->szFormatTag, sizeof fc->szFormatTag, "%s", details.szFormatTag);
    std::snprintf(fc->szFormat, sizeof fc->szFormat, "%s",
                  Describe(c->formats[static_cast<size_t>(i)]).c_str());
    if (fc->pszName && fc->cchName > 0)
        fc->pszName[0] = '\0';
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    Chooser* c = ChooserOf(dlg);
    if (message == WM_INITDIALOG) {
        c = reinterpret_cast<Chooser*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        InitChooser(dlg, c);
        if (c->choose->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK)
            return CallHook(dlg, c, WM_INITDIALOG, wParam, c->choose->lCustData);
        return TRUE;
    }
    if (CallHook(dlg, c, message, wParam, lParam))
        return TRUE;
    if (message != WM_COMMAND || !c)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        Accept(dlg, c);
        return TRUE;
    case IDCANCEL:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    case IDD_ACMFORMATCHOOSE_CMB_FORMATTAG:
        if (HIWORD(wParam) == CBN_SELCHANGE)
            FillFormats(dlg, c, nullptr);
        return TRUE;
    case IDD_ACMFORMATCHOOSE_BTN_HELP:
        if (c->choose->hwndOwner)
            SendMessageA(c->choose->hwndOwner, RegisterWindowMessageA(ACMHELPMSGSTRING), 0, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

} // namespace kn::mm

MMRESULT acmFormatEnum(HACMDRIVER had, LPACMFORMATDETAILS pafd, ACMFORMATENUMCB fnCallback,
                       DWORD_PTR dwInstance, DWORD fdwEnum) {
    using namespace kn::mm;
    if (had)
        return MMSYSERR_INVALHANDLE;
    if (!pafd || pafd->cbStruct < sizeof(ACMFORMATDETAILS) || !pafd->pwfx ||
        pafd->cbwfx < sizeof(PCMWAVEFORMAT) || !fnCallback)
        return MMSYSERR_INVALPARAM;
    if (fdwEnum & (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST))
        return MMSYSERR_NOTSUPPORTED;
    WAVEFORMATEX restrict {};
    std::memcpy(&restrict, pafd->pwfx, std::min<size_t>(pafd->cbwfx, sizeof restrict));
    std::vector<SampleFormat> formats = Listed(fdwEnum, restrict);
    const DWORD room = pafd->cbwfx;
    for (size_t i = 0; i < formats.size(); ++i) {
        WAVEFORMATEX w = formats[i].ToWave();
        DWORD size = room >= sizeof w ? sizeof w : sizeof(PCMWAVEFORMAT);
        std::memcpy(pafd->pwfx, &w, size);
        pafd->cbwfx = size;
        pafd->dwFormatIndex = static_cast<DWORD>(i);
        pafd->dwFormatTag = w.wFormatTag;
        pafd->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CONVERTER |
                           ((fdwEnum & ACM_FORMATENUMF_HARDWARE) ? ACMDRIVERDETAILS_SUPPORTF_HARDWARE : 0);
        std::snprintf(pafd->szFormat, sizeof pafd->szFormat, "%s", Describe(formats[i]).c_str());
        BOOL more = fnCallback(kDriver, pafd, dwInstance, pafd->fdwSupport);
        pafd->cbwfx = room;
        if (!more)
            break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatChoose(LPACMFORMATCHOOSE pafmtc) {
    using namespace kn::mm;
    if (!pafmtc || pafmtc->cbStruct != sizeof(ACMFORMATCHOOSE) || !pafmtc->pwfx)
        return MMSYSERR_INVALPARAM;
    const DWORD style = pafmtc->fdwStyle;
    if ((style & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) && !pafmtc->pfnHook)
        return MMSYSERR_INVALPARAM;
    if (style & ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE)
        return MMSYSERR_NOTSUPPORTED;
    HINSTANCE module = kn::InstanceOfAddress(reinterpret_cast<const void*>(&acmFormatChoose));
    LPCSTR name = MAKEINTRESOURCEA(IDD_KN_ACMFORMATCHOOSE);
    if (style & ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE) {
        if (!pafmtc->hInstance || !pafmtc->pszTemplateName)
            return MMSYSERR_INVALHANDLE;
        module = pafmtc->hInstance;
        name = pafmtc->pszTemplateName;
    }
    Chooser c;
    c.choose = pafmtc;
    INT_PTR r = DialogBoxParamA(module, name, pafmtc->hwndOwner, &ChooserProc, reinterpret_cast<LPARAM>(&c));
    if (r == -1)
        return MMSYSERR_ERROR;
    if (c.tooSmall)
        return ACMERR_NOTPOSSIBLE;
    return r == IDOK ? MMSYSERR_NOERROR : ACMERR_CANCELED;
}
