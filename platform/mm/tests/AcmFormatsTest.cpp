// The Audio Compression Manager's metrics, format lists and chooser.

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "platform/mm/Acm.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

// Asks for the largest format size and holds it against the callers' buffers, every format tag and
// the plain WAVEFORMATEX, then checks how bad requests are refused.
TEST(AcmMetrics, TheLargestFormatFitsTheCallersBuffers) {
    DWORD largest = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
    // The callers keep formats in 146-byte buffers, and every tag's own
    // largest record must fit the answer.
    EXPECT_LE(largest, 146u);
    // The number of tags is not asked for: the indexes run from 0 until one is refused.
    for (DWORD index = 0;; ++index) {
        ACMFORMATTAGDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwFormatTagIndex = index;
        if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_INDEX) != MMSYSERR_NOERROR)
            break;
        EXPECT_LE(details.cbFormatSize, largest) << details.szFormatTag;
    }
    EXPECT_GE(largest, sizeof(WAVEFORMATEX));
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
    // The pointer is good here, so it is the metric that gets refused.
    EXPECT_EQ(acmMetrics(nullptr, 1, &largest), MMSYSERR_NOTSUPPORTED);
}

using Spec = std::tuple<DWORD, WORD, WORD>; // rate, bits, channels

// The result of one enumeration, handed to Collect through the instance value. The default limit
// of 1000 is far above the 28 formats of the usual list, so only a test that lowers it stops
// early.
struct Listing {
    std::vector<Spec> formats;
    std::vector<std::string> names;
    size_t stopAfter = 1000;
};

// Checks each format for consistency while collecting it. The instance must point at a Listing, as
// it is used without a check.
BOOL CALLBACK Collect(HACMDRIVERID driver, LPACMFORMATDETAILS details, DWORD_PTR instance, DWORD support) {
    auto* l = reinterpret_cast<Listing*>(instance);
    EXPECT_NE(driver, nullptr);
    EXPECT_EQ(details->dwFormatTag, static_cast<DWORD>(WAVE_FORMAT_PCM));
    // Compared before the format is added, so the first must have index 0. Under a filter the
    // index counts the formats delivered: 44100 Hz stereo, second in the configured list, has
    // index 0 when it is the only match.
    EXPECT_EQ(details->dwFormatIndex, l->formats.size());
    EXPECT_EQ(support, details->fdwSupport);
    const WAVEFORMATEX* f = details->pwfx;
    // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes a frame.
    EXPECT_EQ(f->nBlockAlign, f->nChannels * f->wBitsPerSample / 8);
    EXPECT_EQ(f->nAvgBytesPerSec, f->nSamplesPerSec * f->nBlockAlign);
    l->formats.emplace_back(f->nSamplesPerSec, f->wBitsPerSample, f->nChannels);
    l->names.push_back(details->szFormat);
    // FALSE ends the enumeration. With a limit of 3 the third call answers FALSE, after its format
    // has been added.
    return l->formats.size() < l->stopAfter;
}

// Lists as the capture program does: details of 146-byte formats.
MMRESULT List(DWORD flags, WAVEFORMATEX restrict, Listing& l) {
    std::vector<BYTE> buffer(146);
    // The buffer serves both ways: it brings in the format to match, and each format found is
    // handed back through pwfx. The flags decide which fields of the wanted format count.
    std::memcpy(buffer.data(), & restrict, sizeof restrict);
    ACMFORMATDETAILS details{};
    details.cbStruct = sizeof details;
    details.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    details.cbwfx = static_cast<DWORD>(buffer.size());
    return acmFormatEnum(nullptr, &details, &Collect, reinterpret_cast<DWORD_PTR>(&l), flags);
}

// The configured formats belong to the null device and not to a test, so they are reset both
// before and after each one.
class AcmFormats : public ::testing::Test {
protected:
    AcmFormats() { kn::nullaudio::ResetAll(); }
    ~AcmFormats() override { kn::nullaudio::ResetAll(); }
};

TEST_F(AcmFormats, TheHardwareInputFormatsAreExactlyTheConfiguredOnes) {
    // Listed as rate, bits, channels, the order of Spec. mmtest::Pcm takes rate, channels, bits,
    // so the last two change places between the two notations.
    kn::nullaudio::SetFormats(kn::nullaudio::Input, {{22050, 16, 1}, {44100, 16, 2}, {8000, 8, 1}});
    // 11025 Hz is not among the configured rates, which does no harm: with these flags only the
    // tag is compared. The search for mono below also uses its channel count.
    WAVEFORMATEX pcm = mmtest::Pcm(11025, 1, 8);
    const DWORD hardware = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    Listing all;
    ASSERT_EQ(List(hardware, pcm, all), MMSYSERR_NOERROR);
    // The order of the configuration is kept, too.
    EXPECT_EQ(all.formats, (std::vector<Spec>{{22050, 16, 1}, {44100, 16, 2}, {8000, 8, 1}}));
    EXPECT_EQ(all.names[0], "22.050 kHz, 16 Bit, Mono");
    // The capture program's search: tag, channels, rate and bits.
    Listing one;
    WAVEFORMATEX wanted = mmtest::Pcm(44100, 2, 16);
    ASSERT_EQ(List(hardware | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC |
                       ACM_FORMATENUMF_WBITSPERSAMPLE,
                   wanted, one),
              MMSYSERR_NOERROR);
    EXPECT_EQ(one.formats, (std::vector<Spec>{{44100, 16, 2}}));
    Listing mono;
    ASSERT_EQ(List(hardware | ACM_FORMATENUMF_NCHANNELS, pcm, mono), MMSYSERR_NOERROR);
    // The two mono formats, 22050 Hz with 16 bits and 8000 Hz with 8 bits; the rate and bits of
    // the wanted format are ignored.
    EXPECT_EQ(mono.formats.size(), 2u);

    // Without a configured list the device takes the usual formats; the
    // manager's own list is the same set, and a callback can stop it.
    kn::nullaudio::ResetAll();
    Listing usual, manager, stopped;
    stopped.stopAfter = 3;
    ASSERT_EQ(List(hardware, pcm, usual), MMSYSERR_NOERROR);
    ASSERT_EQ(List(ACM_FORMATENUMF_WFORMATTAG, pcm, manager), MMSYSERR_NOERROR);
    EXPECT_EQ(usual.formats.size(), 28u);
    // Compares the order as well as the contents.
    EXPECT_EQ(usual.formats, manager.formats);
    EXPECT_EQ(usual.formats.front(), Spec(8000, 8, 1));
    EXPECT_EQ(usual.formats.back(), Spec(48000, 16, 2));
    ASSERT_EQ(List(hardware, pcm, stopped), MMSYSERR_NOERROR);
    // Being stopped by the callback counts as success, so only the number of formats shows it.
    EXPECT_EQ(stopped.formats.size(), 3u);
    Listing none;
    WAVEFORMATEX adpcm = pcm;
    adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    // A tag without formats is no error: the call succeeds and the callback is never called.
    ASSERT_EQ(List(ACM_FORMATENUMF_WFORMATTAG, adpcm, none), MMSYSERR_NOERROR);
    EXPECT_TRUE(none.formats.empty());

    ACMFORMATDETAILS details{};
    details.cbStruct = 152; // the 32-bit size
    std::vector<BYTE> buffer(146);
    details.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    details.cbwfx = 146;
    // The instance is 0, which Collect could not use, so these calls must be refused before any
    // format is delivered.
    EXPECT_EQ(acmFormatEnum(nullptr, &details, &Collect, 0, 0), MMSYSERR_INVALPARAM);
    details.cbStruct = sizeof details;
    EXPECT_EQ(acmFormatEnum(nullptr, &details, nullptr, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmFormatEnum(nullptr, &details, &Collect, 0, ACM_FORMATENUMF_CONVERT), MMSYSERR_NOTSUPPORTED);
}

// What the chooser's hook saw, kept until the dialog has closed and the test can check it.
struct HookSeen {
    bool initDialog = false;
    LPARAM initParam = 0;
    HWND focus = nullptr;
};
// The hook's lParam carries the caller's custom data only with WM_INITDIALOG, so the record is
// reached through this pointer, which the test sets before it opens the chooser.
HookSeen* g_hookSeen = nullptr;

// The capture program's hook: the focus goes to the name list.
UINT CALLBACK ChooserHook(HWND dlg, UINT message, WPARAM, LPARAM lParam) {
    // Answering 0 leaves every other message to the dialog.
    if (message != WM_INITDIALOG)
        return 0;
    g_hookSeen->initDialog = true;
    // Must be the lCustData of the caller's structure, 0x5151 in the test.
    g_hookSeen->initParam = lParam;
    SetFocus(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_CUSTOM));
    g_hookSeen->focus = GetFocus();
    return 1;
}

// With nothing selected CB_GETCURSEL answers a negative value, and the result is an empty string.
std::string SelectedText(HWND list) {
    char text[256] = "";
    LRESULT i = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (i >= 0)
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(AcmFormats, TheChooserReturnsTheFormatPickedAndCancels) {
    kn::TestDriver driver;
    soundtest::NoticeWindow owner;
    std::vector<BYTE> buffer(146);
    WAVEFORMATEX start = mmtest::Pcm(44100, 2, 16);
    std::memcpy(buffer.data(), &start, sizeof start);
    WAVEFORMATEX restrict = mmtest::Pcm(11025, 1, 8);
    ACMFORMATCHOOSE choose{};
    choose.cbStruct = sizeof choose;
    // The first style makes the chooser start at the format in the buffer, which is why 44.100 kHz
    // stereo is expected as the first selection.
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_ENABLEHOOK;
    choose.hwndOwner = owner.hwnd();
    choose.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    choose.cbwfx = 146;
    choose.fdwEnum = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    // Only the tag of this format restricts the list, as fdwEnum names no other field; stereo and
    // 16-bit formats stay in it.
    choose.pwfxEnum = & restrict;
    choose.lCustData = 0x5151;
    choose.pfnHook = &ChooserHook;
    HookSeen seen;
    g_hookSeen = &seen;
    std::string first, caption;
    // Installed beforehand, because acmFormatChoose does not return until the dialog is closed.
    // The function runs while the dialog is open and leaves what it reads in the outer variables.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND list = GetDlgItem(loop.window, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        first = SelectedText(list);
        char text[64] = "";
        GetWindowTextA(loop.window, text, sizeof text);
        caption = text;
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("snapshots") + "/acm-format-chooser.png");
        // A start of -1 searches the list from its first entry.
        LRESULT at = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>("22.050 kHz, 16 Bit, Mono"));
        ASSERT_GE(at, 0);
        // CB_SETCURSEL sends no selection notice to the dialog, so the choice has to be found when
        // OK is clicked.
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(acmFormatChoose(&choose), MMSYSERR_NOERROR);
    EXPECT_EQ(first, "44.100 kHz, 16 Bit, Stereo");
    EXPECT_EQ(caption, "Sound Selection");
    EXPECT_TRUE(seen.initDialog);
    EXPECT_EQ(seen.initParam, 0x5151);
    EXPECT_NE(seen.focus, nullptr);
    const WAVEFORMATEX& chosen = *choose.pwfx;
    EXPECT_EQ(chosen.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(chosen.nSamplesPerSec, 22050u);
    EXPECT_EQ(chosen.wBitsPerSample, 16);
    EXPECT_EQ(chosen.nChannels, 1);
    // One channel of 16 bits takes 2 bytes, and 22050 of those make the 44100 bytes a second
    // below.
    EXPECT_EQ(chosen.nBlockAlign, 2);
    EXPECT_EQ(chosen.nAvgBytesPerSec, 44100u);
    EXPECT_STREQ(choose.szFormatTag, "PCM");
    EXPECT_STREQ(choose.szFormat, "22.050 kHz, 16 Bit, Mono");

    // The same structure is used again, so its buffer still holds the format picked in the first
    // round.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(acmFormatChoose(&choose), static_cast<MMRESULT>(ACMERR_CANCELED));
    EXPECT_EQ(ACMERR_CANCELED, 515);
    EXPECT_EQ(choose.pwfx->nSamplesPerSec, 22050u); // unchanged by the cancel
}

TEST_F(AcmFormats, ACallersTemplateReplacesOurs) {
    kn::TestDriver driver;
    // The two formats differ only in their bits, so wBitsPerSample alone tells which was picked.
    kn::nullaudio::SetFormats(kn::nullaudio::Input, {{11025, 8, 1}, {11025, 16, 1}});
    std::vector<BYTE> buffer(146);
    ACMFORMATCHOOSE choose{};
    choose.cbStruct = sizeof choose;
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE;
    choose.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    choose.cbwfx = 146;
    // No field is to be matched, so pwfxEnum can stay null.
    choose.fdwEnum = ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    // ChooserHook serves only as an address inside this program, to find the module that holds the
    // template. It is not installed as a hook here.
    choose.hInstance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&ChooserHook));
    choose.pszTemplateName = "FORMAT_CHOOSE";
    std::string caption;
    LRESULT count = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[64] = "";
        GetWindowTextA(loop.window, text, sizeof text);
        caption = text;
        HWND list = GetDlgItem(loop.window, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        count = SendMessageA(list, CB_GETCOUNT, 0, 0);
        // Index 1 is the second configured format, the one with 16 bits.
        SendMessageA(list, CB_SETCURSEL, 1, 0);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(acmFormatChoose(&choose), MMSYSERR_NOERROR);
    // The other test's dialog is titled "Sound Selection", so this title shows that the caller's
    // template was used.
    EXPECT_EQ(caption, "Recording Format");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(choose.pwfx->wBitsPerSample, 16);

    choose.pszTemplateName = "NO_SUCH_TEMPLATE";
    EXPECT_NE(acmFormatChoose(&choose), MMSYSERR_NOERROR);
    // Replaces the template style, so the unknown template name no longer matters; pfnHook is
    // still null from the initialization.
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_ENABLEHOOK; // without a hook
    EXPECT_EQ(acmFormatChoose(&choose), MMSYSERR_INVALPARAM);
    choose.cbStruct = 100;
    EXPECT_EQ(acmFormatChoose(&choose), MMSYSERR_INVALPARAM);
}

} // namespace
