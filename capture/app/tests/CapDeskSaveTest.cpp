// Save As of the open file: the marked range at another rate, frames copied
// as stored, the library item and its thumbnail, and a name that is the
// open file's own.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/core/Messages.h"
#include "capture/app/tests/CapDeskFixture.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/user/controls/TreeView.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

// Control ID of the file name box. The Save As dialog, both styles of the single-frame dialog, the
// type browser and the batch log's save dialog are all given their names through it.
constexpr int kNameField = 0x0480;

// The decoded frames of a movie, each as its pixel bytes.
std::vector<std::string> Frames(const std::string& path, VIOFILEINFO* facts = nullptr) {
    // An info call that returns less than 1 gives an empty list, and a frame that cannot be read
    // ends the list early, so a caller must check the size before it compares frames by index.
    std::vector<std::string> frames;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zVideoGetFileInfo(&info) < 1)
        return frames;
    // Copied before zVideoFreeFileInfo releases the info, so that a test can read the rate and the
    // frame counts after the return.
    if (facts)
        *facts = info;
    if (zVideoReadVideoBegin(&info, nullptr, nullptr, 0) > 0) {
        for (DWORD i = 0; i < info.dwFrames; ++i) {
            LPBITMAPINFOHEADER f = nullptr;
            if (zVideoReadVideo(&info, static_cast<int>(i), &f, nullptr, nullptr) <= 0 || !f)
                break;
            // The pixels start biSize bytes into the DIB, which holds for frames without a colour
            // table. Copying them into a string keeps each frame beyond the next read and lets two
            // frames be compared with ==.
            frames.emplace_back(reinterpret_cast<const char*>(f) + f->biSize, f->biSizeImage);
        }
        zVideoReadVideoEnd(&info, nullptr);
    }
    zVideoFreeFileInfo(&info);
    return frames;
}

// One library entry as the tests compare it: the path it was filed under and the raw bytes of its
// thumbnail, empty when the item has none.
struct LibraryItem {
    std::string file;
    std::string cache;
};
// Reads the library file afresh from disk, so it sees what a save really stored. A library that
// does not open gives an empty list, the same as one without items, so tests assert the count
// first.
std::vector<LibraryItem> LibraryItems() {
    std::vector<LibraryItem> items;
    CZGallery library;
    if (library.OpenFile(std::string(GetLibraryPath()).c_str(), 0) != 1)
        return items;
    for (INT_PTR i = 0; library.GetItemArray() && i < library.GetItemArray()->GetSize(); ++i) {
        CZItem* item = library.GetItemArray()->GetAt(i);
        // TryLoadBB comes before the type, the name and the cache are read; keep that order when
        // reading further fields.
        item->TryLoadBB();
        // Only items of type 8192 are reported, the type the tests expect a saved file to be filed
        // as; other entries do not count towards the sizes the tests assert.
        if (item->GetItemType() != 8192)
            continue;
        const char* cache = static_cast<const char*>(item->GetCache());
        // The cache is binary and holds zero bytes, so its length is passed explicitly. A null
        // cache becomes an empty string, which then fails the thumbnail size check rather than
        // crashing.
        items.push_back({item->GetFileName().GetString(), cache ? std::string(cache, item->GetCacheSize()) : ""});
    }
    library.CloseStorage(1);
    library.SetDeleteFlag();
    return items;
}

// Adds to the common fixture the handlers that answer the save dialog. A handler has to be
// registered with OnModal before the command or click that opens its dialog, because that call
// does not return until the dialog has closed.
class CapDeskSave : public CapDeskTest {
public:
    // Answers the save dialog with a name, and on the options page (when
    // `rate` is given) with the range and the rate.
    void AnswerSave(const std::string& path, const char* rate = nullptr, bool marked = true) {
        // The handler runs after this function has returned, so it captures by value. For `rate`
        // that copies only the pointer: the text must still exist when the dialog opens, as a
        // string literal does.
        driver.OnModal([=, this](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            if (rate) {
                // The options page is a second modal loop inside the first. Its handler is
                // registered before the Options button is clicked, and the click returns once the
                // sheet is closed, so the name is typed into the save dialog only after that.
                driver.OnModal([=, this](kn::ModalLoop& sheet) {
                    driver.PumpUntilIdle();
                    HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
                    // Radio button 6690 saves the marked range and 6691 the whole file. With 6691,
                    // a source of 30 frames at 25 a second saved at 10 a second gives 12 frames
                    // whatever the marks are.
                    CheckRadioButton(page, 6690, 6691, marked ? 6690 : 6691);
                    SetDlgItemTextA(page, 6692, rate);
                    driver.Click(GetDlgItem(sheet.window, IDOK));
                });
                driver.Click(FindOptions(loop.window));
            }
            SetDlgItemTextA(loop.window, kNameField, path.c_str());
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
    }
    // Searches all descendants of the dialog, since GetDlgItem sees only direct children. The
    // callback must be a plain function and cannot capture, so the result travels through the
    // LPARAM. Returns null when no such control exists.
    static HWND FindOptions(HWND dialog) {
        HWND found = nullptr;
        EnumChildWindows(
            dialog,
            [](HWND w, LPARAM p) -> BOOL {
                if (GetDlgCtrlID(w) == 0x8592) {
                    *reinterpret_cast<HWND*>(p) = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
};

TEST_F(CapDeskSave, TheMarkedRangeIsWrittenAtTheChosenRateWithItsSoundAndFiledWithAThumbnail) {
    const std::string source = Movie("source.avi", 30, 1.2);
    if (source.empty())
        GTEST_SKIP() << "ffmpeg is missing";
    Preset(kSecMain, "SaveAsMark", 1);
    Preset(kSecCapture, "SaveAsSaveLib", 1);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    Cap().marks.markIn = 11;
    Cap().marks.markOut = 20;

    // Marks 11-20 at the source's rate: source frames 10-19, one for one.
    const std::string same = out + "/Part Same.avi";
    AnswerSave(same);
    Command(kCmdSaveAs);
    // The source is decoded once and serves as the reference for both saves below.
    const std::vector<std::string> in = Frames(source);
    ASSERT_EQ(in.size(), 30u);
    VIOFILEINFO facts{};
    std::vector<std::string> written = Frames(same, &facts);
    ASSERT_EQ(written.size(), 10u);
    // Compared with == inside EXPECT_TRUE, so that a mismatch names the frame and does not print
    // the pixel bytes of both pictures.
    for (size_t k = 0; k < written.size(); ++k)
        EXPECT_TRUE(written[k] == in[10 + k]) << "output frame " << k << " is not source frame " << 10 + k;
    // dwRate counts thousandths of a frame a second, so 25000 is 25 frames a second and the 10000
    // further down is 10.
    EXPECT_EQ(facts.dwRate, 25000u);
    // Ten frames at 25 a second last 0.4 s, and 8820 audio frames in that time are 22050 a second.
    EXPECT_EQ(facts.dwAudioFrames, 8820u) << "0.4 s of sound from the range's start";
    EXPECT_EQ(std::string(Cap().fileInfo.szFileName), same) << "the new file is opened, its name's case kept";

    // Again from the new file's marks, at 10 frames a second through the
    // options page: output frame n reads source frame n x 2.5.
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    const std::string slow = out + "/slow.avi";
    AnswerSave(slow, "10", false);
    Command(kCmdSaveAs);
    written = Frames(slow, &facts);
    EXPECT_EQ(facts.dwRate, 10000u);
    ASSERT_EQ(written.size(), 12u) << "30 frames at 25 a second are 12 at 10";
    // The integer division rounds 2.5 x n down: output frame 1 is source frame 2, frame 3 is
    // source frame 7, and the last, 11, is source frame 27.
    for (size_t n = 0; n < written.size(); ++n)
        EXPECT_TRUE(written[n] == in[n * 5 / 2]) << "output frame " << n;

    // Both are in the library, each with an 80 x 60 8-bit thumbnail.
    const std::vector<LibraryItem> items = LibraryItems();
    ASSERT_EQ(items.size(), 2u);
    for (const LibraryItem& item : items) {
        // The size is that of a packed 8-bit DIB: a 40-byte header and 256 colours of 4 bytes make
        // 1064, then 80 x 60 pixels of one byte make 4800.
        ASSERT_EQ(item.cache.size(), 1064u + 4800u) << item.file;
        BITMAPINFOHEADER h;
        // The header is copied out because the bytes of a string need not be aligned for the
        // structure.
        std::memcpy(&h, item.cache.data(), sizeof h);
        EXPECT_EQ(h.biWidth, 80);
        EXPECT_EQ(h.biHeight, 60);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biClrUsed, 256u);
    }
    // The items are expected in the order in which the files were saved.
    EXPECT_EQ(items[0].file, same);
    EXPECT_EQ(items[1].file, slow);
    // The thumbnail is of the file's picture, not a blank block.
    const std::string pixels = items[0].cache.substr(1064);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](char p) { return p != pixels[0]; }), 100);
}

// A take's time code and reel (the chunks that end a capture) go into its
// copy, whether its frames are copied as stored or converted.
TEST_F(CapDeskSave, ATakesTimeCodeAndReelSurviveSaveAs) {
    const std::string source = Movie("take.avi", 10, 0);
    if (source.empty())
        GTEST_SKIP() << "ffmpeg is missing";
    {
        // Opened for both reading and writing so that the movie is not truncated. A file stream
        // has a single position, so seeking to the end for reading also sets where the chunks are
        // appended.
        std::fstream take(source, std::ios::in | std::ios::out | std::ios::binary);
        take.seekg(0, std::ios::end);
        const auto size = static_cast<uint32_t>(take.tellg());
        // Each chunk is a four-letter name, a little-endian length and its data. ISMP has 0x10 =
        // 16 bytes, 11 of text and 5 zeros, so 24 in all; RLNM has 0x32 = 50, 6 of text and 44
        // zeros, so 58. The lengths are given explicitly because of the zeros inside, and the
        // literal is split before the time code because "\0" followed by "00" would be read as one
        // octal escape.
        const std::string chunks = std::string("ISMP\x10\0\0\0" "00:00:05:00\0\0\0\0\0", 24) +
                                   std::string("RLNM\x32\0\0\0", 8) + "Reel 7" + std::string(44, '\0');
        take.write(chunks.data(), static_cast<std::streamsize>(chunks.size()));
        // The RIFF length at offset 4 leaves out the 8 bytes of the name and the length itself. It
        // must grow by the 82 bytes appended, or a reader would take the file to end before the
        // new chunks.
        const uint32_t riff = size - 8 + static_cast<uint32_t>(chunks.size());
        take.seekp(4);
        take.write(reinterpret_cast<const char*>(&riff), 4);
    }
    ASSERT_TRUE(Start());
    // A null rate leaves the options page unopened and keeps the source's rate; "5" goes through
    // the page and drops frames. The cast gives both list elements the same type, without which
    // the loop would not compile.
    for (const char* rate : {static_cast<const char*>(nullptr), "5"}) {
        SCOPED_TRACE(rate ? rate : "the source's rate");
        ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
        driver.PumpUntilIdle();
        const std::string copy = out + (rate ? "/slow copy.avi" : "/copy.avi");
        AnswerSave(copy, rate, false);
        Command(kCmdSaveAs);
        std::ifstream in(copy, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Stops the test before the subtractions below, which would wrap round on a shorter file.
        ASSERT_GT(bytes.size(), 82u);
        // The copy has to end with the two chunks in their original order and nothing after them:
        // ISMP begins 82 bytes before the end and RLNM 24 bytes later, at 58. The checks cover
        // name, length and text, not the zeros that fill up the data.
        EXPECT_EQ(bytes.substr(bytes.size() - 82, 19), std::string("ISMP\x10\0\0\0" "00:00:05:00", 19));
        EXPECT_EQ(bytes.substr(bytes.size() - 58, 14), std::string("RLNM\x32\0\0\0" "Reel 7", 14));
        VIOFILEINFO info{};
        EXPECT_FALSE(Frames(copy, &info).empty());
        EXPECT_EQ(info.dwFrames, rate ? 2u : 10u) << "10 frames at 25 a second are 2 at 5";
    }
}

// Picture... in the save dialog offers Select Preview Image over the range
// to be saved; the frame scrolled to is the library item's thumbnail.
TEST_F(CapDeskSave, TheChosenPreviewImageIsTheLibraryItemsThumbnail) {
    const std::string source = Movie("preview.avi", 30, 0);
    if (source.empty())
        GTEST_SKIP() << "ffmpeg is missing";
    Preset(kSecMain, "SaveAsMark", 1);
    Preset(kSecCapture, "SaveAsSaveLib", 1);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    Cap().marks.markIn = 11;
    Cap().marks.markOut = 20;
    const std::string copy = out + "/picked.avi";
    // Impossible starting values, so that the checks of the range fail if the picker never opens.
    int low = -1, high = -1;
    bool enabled = false;
    // Capturing by reference is sound here because Command returns only after the dialogs have
    // closed, while the test's variables are still alive.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND picture = nullptr;
        EnumChildWindows(
            loop.window,
            [](HWND w, LPARAM p) -> BOOL {
                if (GetDlgCtrlID(w) == 0x8595) {
                    *reinterpret_cast<HWND*>(p) = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&picture));
        ASSERT_NE(picture, nullptr);
        driver.OnModal([&](kn::ModalLoop& pick) {
            driver.PumpUntilIdle();
            char title[64] = {0};
            GetWindowTextA(pick.window, title, sizeof title);
            EXPECT_STREQ(title, "Select Preview Image");
            // Control 1021 is the picker's scroll bar. The test sends WM_HSCROLL to the picker
            // itself, as a scroll bar control does to its parent, with the bar's handle in the
            // LPARAM.
            HWND bar = GetDlgItem(pick.window, 1021);
            GetScrollRange(bar, SB_CTL, &low, &high);
            enabled = IsWindowEnabled(bar) != FALSE;
            // A page past the end stops at the last frame; two lines back.
            for (WPARAM step : {WPARAM(SB_PAGERIGHT), WPARAM(SB_LINELEFT), WPARAM(SB_LINELEFT)})
                SendMessageA(pick.window, WM_HSCROLL, step, reinterpret_cast<LPARAM>(bar));
            driver.PumpUntilIdle();
            Snapshot("select-preview", pick.window);
            driver.Click(GetDlgItem(pick.window, IDOK));
        });
        // Returns when the picker has been closed with OK, so the frame is already chosen when the
        // name is typed and the save begins.
        driver.Click(picture);
        SetDlgItemTextA(loop.window, kNameField, copy.c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdSaveAs);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 9) << "the marked range, 10 frames";
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Frames(copy).size(), 10u);

    // Frame 7 of the range is source frame 17.
    std::string want;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", source.c_str());
    ASSERT_EQ(zVideoGetFileInfo(&info), 1);
    ASSERT_GT(zVideoReadVideoBegin(&info, nullptr, nullptr, 0), 0);
    LPBITMAPINFOHEADER f = nullptr;
    // Frame numbers count from zero here while the marks count from one: mark in 11 is source
    // frame 10. The picker stopped at 9 and went back two to 7, and 10 + 7 is 17.
    ASSERT_GT(zVideoReadVideo(&info, 17, &f, nullptr, nullptr), 0);
    size_t size = 0;
    // The expected thumbnail is made while the reader is still open, because the frame came from
    // it. The buffer is the caller's to release with free, so its bytes are copied into the string
    // first.
    if (BYTE* thumb = ThumbnailOfDib(f, 1, &size)) {
        want.assign(reinterpret_cast<char*>(thumb), size);
        std::free(thumb);
    }
    zVideoReadVideoEnd(&info, nullptr);
    zVideoFreeFileInfo(&info);
    const std::vector<LibraryItem> items = LibraryItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].file, copy);
    // Without this check, a thumbnail that could not be made would compare equal to an item that
    // has none.
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(items[0].cache == want) << "the thumbnail is not of source frame 17";
}

// The save dialog's preview runs over the marked range: output frame n
// shows the source frame the save reads for it (a source of one colour
// per frame shows which).
TEST_F(CapDeskSave, TheSaveDialogsPreviewShowsTheSourceFrameOfEachOutputFrame) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string source = out + "/colours.avi";
    // Frame N is filled with red 8N, green 255 - 8N and blue 40. The last frame, 29, has red 232,
    // so no value overflows a byte and no two frames share a colour. Uncompressed video keeps the
    // colours exact, which lets one pixel identify the frame.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "color=c=black:s=16x16:r=25,format=rgb24,geq=r='8*N':g='255-8*N':b='40'",
                               "-frames:v", "30", "-c:v", "rawvideo", "-pix_fmt", "bgr24", source}),
              0);
    Preset(kSecMain, "SaveAsMark", 1);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    Cap().marks.markIn = 11;
    Cap().marks.markOut = 20;
    int high = -1;
    std::vector<COLORREF> shown;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND panel = nullptr;
        // The preview controls sit in a child panel of the dialog, so the panel is found as the
        // direct child that contains the position bar.
        for (HWND child = GetWindow(loop.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgItem(child, IDC_ZV_PREVIEWPOS))
                panel = child;
        ASSERT_NE(panel, nullptr);
        HWND bar = GetDlgItem(panel, IDC_ZV_PREVIEWPOS), box = GetDlgItem(panel, IDC_ZV_PREVIEW);
        int low = 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        // An inner frame and the last one are tried, so an error in the start of the range or at
        // its end shows up. SB_THUMBPOSITION carries the wanted position in the high word of the
        // WPARAM.
        for (int n : {3, 9}) {
            SendMessageA(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, n), reinterpret_cast<LPARAM>(bar));
            driver.PumpUntilIdle();
            const kn::Surface shot = driver.Snapshot(box);
            // The frame has one colour throughout, so the middle pixel of the box stands for the
            // whole picture and keeps clear of any border.
            shown.push_back(kn::ColorrefFromPixel(shot.Pixel(shot.Width() / 2, shot.Height() / 2)));
        }
        Snapshot("save-as-preview", loop.window);
        // Cancelled, since only the preview is under test and no file is to be written.
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdSaveAs);
    EXPECT_EQ(high, 9) << "the ten frames of the marks";
    ASSERT_EQ(shown.size(), 2u);
    // Mark in 11 is source frame 10, so output frame 3 is frame 13 with the colour (104, 151, 40),
    // and output frame 9 is frame 19 with (152, 103, 40).
    EXPECT_EQ(shown[0], RGB(8 * 13, 255 - 8 * 13, 40)) << "output frame 3: source frame 13";
    EXPECT_EQ(shown[1], RGB(8 * 19, 255 - 8 * 19, 40)) << "output frame 9: the mark out";
}

TEST_F(CapDeskSave, FramesOfTheSameCodecAreCopiedAsStored) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string source = out + "/mjpg.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                               "-frames:v", "12", "-c:v", "mjpeg", "-q:v", "9", source}),
              0);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    const std::string copy = out + "/copy.avi";
    AnswerSave(copy);
    Command(kCmdSaveAs);
    // Decoding and encoding again would change the lossy frames; a copy
    // keeps every byte of every frame.
    auto md5 = [](const std::string& path) {
        std::string text;
        // With "-c copy" ffmpeg hashes the stored packets without decoding them, so the sums
        // compare the frames as they lie in the file.
        kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"},
                        &text);
        std::string sums;
        // Goes from newline to newline and keeps the text after the last comma of each line, where
        // framemd5 puts the hash; the timestamps and sizes before it are left out. A line without
        // a comma would find one on an earlier line, so the comma must lie after the previous
        // newline.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
            const size_t comma = text.rfind(',', at);
            if (text[at - 1] != '#' && comma != std::string::npos && comma > text.rfind('\n', at - 1))
                sums += text.substr(comma + 1, at - comma - 1) + "\n";
        }
        return sums;
    };
    const std::string sums = md5(source);
    // If ffmpeg gave no output for either file, the two empty lists would be equal and the test
    // would pass without having compared a frame.
    EXPECT_FALSE(sums.empty());
    EXPECT_EQ(md5(copy), sums);
}

// A take whose codec only decodes (packed YUV, as the capture writes it)
// is saved through the format's own default instead.
TEST_F(CapDeskSave, ASourceCodecThatCannotCompressFallsBackToTheFormatsDefault) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string source = out + "/yuv.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                               "-frames:v", "6", "-c:v", "rawvideo", "-pix_fmt", "yuyv422", source}),
              0);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    const std::string copy = out + "/again.avi";
    AnswerSave(copy);
    Command(kCmdSaveAs);
    // Both the frame count and the name of the open file are checked: the save must have written
    // every frame, and the program must have moved on to the new file.
    EXPECT_EQ(Frames(copy).size(), 6u) << "the save failed";
    EXPECT_EQ(std::string(Cap().fileInfo.szFileName), copy);
}

TEST_F(CapDeskSave, TheOpenFilesOwnNameIsRefused) {
    const std::string source = Movie("Open.avi", 5, 0);
    if (source.empty())
        GTEST_SKIP() << "ffmpeg is missing";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(source.c_str()), nullptr);
    driver.PumpUntilIdle();
    // The time of the last write shows afterwards that the refused save did not touch the open
    // file.
    const auto before = fs::last_write_time(source);
    std::string refused;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        // The typed name differs from Open.avi only in case, so the refusal depends on a
        // comparison that ignores case. The message nevertheless quotes the name as it was typed.
        SetDlgItemTextA(loop.window, kNameField, (out + "/open.AVI").c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
        driver.PumpUntilIdle();
        EXPECT_TRUE(IsWindow(loop.window)) << "the dialog stays for another name";
        // The refusal leaves the save dialog open, so it has to be cancelled here for Command to
        // return.
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdSaveAs);
    EXPECT_EQ(refused, "File [" + out + "/open.AVI] is already open in " + ProgramTitle() + ".");
    EXPECT_EQ(fs::last_write_time(source), before);
}

}  // namespace

namespace {

// A bottom-up 24-bit frame of w x h whose pixel (x, y from the top) is
// blue x, green y, red x + y (in memory blue, green, red).
struct Frame24 {
    int w, h;
    std::vector<BYTE> bits;
    // The size is computed from w and h, which works because they are declared before bits and so
    // are initialised first. Each row is rounded up to a multiple of 4 bytes: a width of 2 needs 6
    // bytes and takes 8.
    Frame24(int width, int height) : w(width), h(height), bits(static_cast<size_t>((w * 3 + 3) & ~3) * h) {
        const size_t stride = (w * 3 + 3) & ~3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Row y from the top is stored at h - 1 - y, since the bottom row comes first in
                // memory.
                BYTE* p = bits.data() + stride * (h - 1 - y) + 3 * x;
                // The casts keep the low byte only, so large frames repeat their values: at (100,
                // 479) red is 579 - 512 = 67.
                p[0] = static_cast<BYTE>(x), p[1] = static_cast<BYTE>(y), p[2] = static_cast<BYTE>(x + y);
            }
    }
    // The image points into this object's bits and owns nothing, so the Frame24 must outlive it
    // and its vector must not be resized meanwhile.
    FrameImage Image() const {
        FrameImage f;
        f.bits = bits.data();
        f.bitCount = 24;
        f.width = w;
        f.height = h;
        return f;
    }
};

// Decodes an image with ffmpeg, not with the program's own reader, into rows from the top without
// padding, three bytes a pixel with red first. A failed run gives an empty string.
std::string RgbOf(const std::string& path) {
    std::string raw;
    kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &raw);
    return raw;
}

TEST_F(CapDeskSave, AFrameTypedWithoutExtensionIsSavedInTheChosenFormatRedFirstAndTopRowFirst) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    ASSERT_TRUE(Start());
    // 2 x 2: in memory the bottom row comes first and each pixel is blue,
    // green, red.
    const BYTE bits[] = {30, 20, 10, 60, 50, 40, 0, 0,  // bottom row
                         3, 2, 1, 6, 5, 4, 0, 0};       // top row
    FrameImage frame;
    frame.bits = bits;
    frame.bitCount = 24;
    frame.width = 2;
    frame.height = 2;
    std::vector<std::string> types;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND list = GetDlgItem(loop.window, 0x0470);
        const int n = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {0};
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            types.push_back(text);
            if (std::string(text).rfind("PNG", 0) == 0) {
                SendMessageA(list, CB_SETCURSEL, i, 0);
                // CB_SETCURSEL does not notify the parent, so the test sends the CBN_SELCHANGE
                // that a user's choice would have caused. Without it the dialog would not learn of
                // the new type.
                SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            }
        }
        SetDlgItemTextA(loop.window, kNameField, (out + "/Still").c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    // SaveFrameToFile returns 1 when the file was written and 0 when the dialog was cancelled, as
    // the second call below expects.
    ASSERT_EQ(SaveFrameToFile(Frame()->m_hWnd, frame), 1);
    // The formats that write 24 bits, and "All formats" last.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.back(), "All formats");
    EXPECT_NE(std::find(types.begin(), types.end(), "PNG (Portable Network Graphics Files)"), types.end())
        << ::testing::PrintToString(types);
    std::string listing;
    for (const auto& e : fs::directory_iterator(out))
        listing += e.path().filename().string() + " ";
    ASSERT_TRUE(fs::exists(out + "/Still.png")) << "the format's extension, the typed case kept: " << listing;
    // The top row comes out as 1 to 6 and the bottom row as 10 to 60, with the pad bytes gone. A
    // writer that swapped red and blue or turned the picture upside down would give another order.
    EXPECT_EQ(RgbOf(out + "/Still.png"), std::string("\x01\x02\x03\x04\x05\x06\x0a\x14\x1e\x28\x32\x3c", 12));

    // Again to the same name: asked, and No keeps the file and the dialog.
    const auto before = fs::last_write_time(out + "/Still.png");
    std::string asked;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        // The handler for the question is registered before OK is clicked. After No the save
        // dialog is still there and is cancelled, which makes the call return 0.
        driver.OnModal([&](kn::ModalLoop& box) {
            asked = box.text;
            driver.Click(GetDlgItem(box.window, IDNO));
        });
        SetDlgItemTextA(loop.window, kNameField, (out + "/Still.png").c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
        driver.PumpUntilIdle();
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(SaveFrameToFile(Frame()->m_hWnd, frame), 0);
    EXPECT_EQ(asked, "File [" + out + "/Still.png] already exists. Do you want to continue?");
    EXPECT_EQ(fs::last_write_time(out + "/Still.png"), before);
}

// On a system without the Explorer-style dialogs the single-frame dialog
// is the old style: OK only while a name is typed, Help opens its topic,
// Options... follows the type chosen, and the name is completed and written
// as in the Explorer style.
TEST_F(CapDeskSave, TheOldStyleFrameDialogNeedsANameAndHasHelp) {
    ASSERT_TRUE(Start());
    // Kind 1 makes SaveFrameToFile use the old-style dialog. It is set after Start and before the
    // call that opens the dialog.
    Cap().windowsKind = 1;
    const BYTE bits[] = {30, 20, 10, 60, 50, 40, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
    FrameImage frame;
    frame.bits = bits;
    frame.bitCount = 24;
    frame.width = 2;
    frame.height = 2;
    // Each flag starts as the opposite of what is expected, so a handler that never ran cannot
    // pass the checks.
    bool okAtFirst = true, okWithName = false, optionsForJpeg = false, optionsForPng = true, libraryShown = true;
    size_t helpBefore = 0;
    kn::HelpRequest help;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        driver.PumpUntilIdle();
        Snapshot("frame-dialog-old-style", d);
        okAtFirst = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
        libraryShown = GetDlgItem(d, 216) != nullptr;
        HWND list = GetDlgItem(d, 0x0470);
        auto choose = [&](const char* prefix) {
            const int n = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char text[128] = {0};
                SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                if (std::string(text).rfind(prefix, 0) == 0) {
                    SendMessageA(list, CB_SETCURSEL, i, 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                }
            }
        };
        choose("JPG");
        optionsForJpeg = IsWindowEnabled(GetDlgItem(d, 101)) != FALSE;
        // The number of requests is noted first, so that only a request caused by this click is
        // taken; without one, help stays empty and the checks of its command and topic fail.
        helpBefore = driver.HelpRequests().size();
        driver.Click(GetDlgItem(d, 1038));
        if (driver.HelpRequests().size() > helpBefore)
            help = driver.HelpRequests().back();
        choose("PNG");
        optionsForPng = IsWindowEnabled(GetDlgItem(d, 101)) != FALSE;
        // Setting the text makes the edit box send EN_CHANGE, just as typing does, and that is how
        // the dialog learns that it has a name.
        SetDlgItemTextA(d, kNameField, (out + "/Old").c_str());
        okWithName = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
        driver.Click(GetDlgItem(d, IDOK));
    });
    ASSERT_EQ(SaveFrameToFile(Frame()->m_hWnd, frame), 1);
    EXPECT_FALSE(okAtFirst) << "no name yet";
    EXPECT_TRUE(okWithName);
    EXPECT_TRUE(optionsForJpeg);
    EXPECT_FALSE(optionsForPng);
    EXPECT_FALSE(libraryShown) << "the library is the Explorer style's";
    EXPECT_EQ(help.command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.data, 5502u);
    EXPECT_TRUE(fs::exists(out + "/Old.png"));
}

// The panel of the single-frame dialog: Options... only for a format with
// options, whose quality the written file keeps; Browse... starts from the
// type's pattern and puts the chosen name in; Library... picks the folder
// the frame is filed in, with its thumbnail.
TEST_F(CapDeskSave, TheFrameDialogsOptionsBrowseAndLibraryButtons) {
    ASSERT_TRUE(Start());
    // An item filed under "Clips" puts that folder in the library, so that Library... has it to
    // offer. The item is called "seed" so it can be left out when the results are gathered.
    CZItem* seed[1] = {new CZItem("seed")};
    seed[0]->SetItemType(8192);
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Clips"), 1);
    const Frame24 pixels(64, 48);
    const FrameImage frame = pixels.Image();
    // Options, Browse and Library sit in a panel nested in the Explorer-style dialog. The search
    // finds the button with ID 101 at any depth and returns its parent, from which GetDlgItem
    // reaches the other controls.
    auto panelOf = [](HWND dialog) {
        HWND found = nullptr;
        EnumChildWindows(
            dialog,
            [](HWND w, LPARAM p) -> BOOL {
                if (GetDlgCtrlID(w) == 101 && GetParent(w)) {
                    *reinterpret_cast<HWND*>(p) = GetParent(w);
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    };
    // Chooses the first type whose text starts with the prefix and pumps the messages, so the
    // panel has followed the change before its buttons are examined. Returns false when no type
    // matches.
    auto chooseType = [&](HWND dialog, const char* prefix) {
        HWND list = GetDlgItem(dialog, 0x0470);
        const int n = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {0};
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            if (std::string(text).rfind(prefix, 0) == 0) {
                SendMessageA(list, CB_SETCURSEL, i, 0);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                driver.PumpUntilIdle();
                return true;
            }
        }
        return false;
    };
    struct Case {
        const char* quality;
        const char* file;
        bool library;
    } cases[] = {{"5", "/Picked.jpg", true}, {"100", "/Fine.jpg", false}};
    // The order of the cases matters: the first turns filing on through Library..., and the second
    // expects to find the box still checked before it clears it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string pattern, folder;
        bool pngOptions = true, jpegOptions = false, checked = false, startedChecked = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            HWND panel = panelOf(loop.window);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(chooseType(loop.window, "PNG"));
            pngOptions = IsWindowEnabled(GetDlgItem(panel, 101)) != FALSE;
            ASSERT_TRUE(chooseType(loop.window, "JPG"));
            jpegOptions = IsWindowEnabled(GetDlgItem(panel, 101)) != FALSE;
            driver.OnModal([&](kn::ModalLoop& options) {
                SetDlgItemTextA(options.window, 1001, c.quality);
                driver.Click(GetDlgItem(options.window, IDOK));
            });
            driver.Click(GetDlgItem(panel, 101));
            // The name is emptied so that the text found there later can only have come from the
            // browser.
            SetDlgItemTextA(loop.window, kNameField, "");
            driver.OnModal([&](kn::ModalLoop& browser) {
                char text[MAX_PATH] = {0};
                SendDlgItemMessageA(browser.window, 0x0470, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
                pattern = text;
                SetDlgItemTextA(browser.window, kNameField, (out + c.file).c_str());
                driver.Click(GetDlgItem(browser.window, IDOK));
            });
            driver.Click(GetDlgItem(panel, 103));
            if (c.library) {
                driver.OnModal([&](kn::ModalLoop& target) {
                    driver.PumpUntilIdle();
                    HWND tree = FindWindowExA(target.window, nullptr, "SysTreeView32", nullptr);
                    auto next = [&](HTREEITEM i, WPARAM how) {
                        return reinterpret_cast<HTREEITEM>(
                            SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
                    };
                    // TVGN_NEXTVISIBLE passes over children of collapsed items, so each item is
                    // expanded before the walk moves on. This way the walk reaches "Clips" however
                    // deep it lies.
                    for (HTREEITEM i = next(nullptr, TVGN_ROOT); i; i = next(i, TVGN_NEXTVISIBLE)) {
                        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(i));
                        char text[64] = {0};
                        TVITEMA item{};
                        item.mask = TVIF_TEXT;
                        item.hItem = i;
                        item.pszText = text;
                        item.cchTextMax = sizeof text;
                        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
                        if (std::string(text) == "Clips")
                            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
                    }
                    driver.Click(GetDlgItem(target.window, IDOK));
                });
                driver.Click(GetDlgItem(panel, 218));
            }
            // The box starts as it was left; the second frame clears it.
            startedChecked = IsDlgButtonChecked(panel, 216) == BST_CHECKED;
            if (!c.library)
                CheckDlgButton(panel, 216, BST_UNCHECKED);
            char text[MAX_PATH] = {0};
            GetDlgItemTextA(panel, 217, text, sizeof text);
            folder = text;
            checked = IsDlgButtonChecked(panel, 216) == BST_CHECKED;
            char name[MAX_PATH] = {0};
            GetDlgItemTextA(loop.window, kNameField, name, sizeof name);
            EXPECT_EQ(std::string(name), out + c.file) << "the browser's choice is the name";
            if (c.library)
                Snapshot("frame-save", loop.window);
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        EXPECT_EQ(SaveFrameToFile(AfxGetMainWnd()->m_hWnd, frame), 1);
        EXPECT_FALSE(pngOptions) << "PNG has no options";
        EXPECT_TRUE(jpegOptions);
        EXPECT_EQ(pattern, "*.jpg");
        EXPECT_TRUE(fs::exists(out + c.file));
        EXPECT_EQ(checked, c.library);
        EXPECT_EQ(startedChecked, true) << "checked by Library... or kept from the last time";
        if (c.library)
            EXPECT_NE(folder.find("Clips"), std::string::npos) << folder;
    }
    // The quality of the Options dialog is the file's: 5 is far smaller.
    EXPECT_LT(fs::file_size(out + "/Picked.jpg") * 2, fs::file_size(out + "/Fine.jpg"));
    // The first frame is filed in the chosen folder with its 80 x 60
    // thumbnail; the second, with the box cleared, is not filed.
    std::vector<std::pair<std::string, size_t>> filed;
    CZGallery library;
    ASSERT_EQ(library.OpenFile(std::string(GetLibraryPath()).c_str(), 0), 1);
    CZFolder* clips = library.GetFolderByName(CString("Clips"));
    ASSERT_NE(clips, nullptr);
    for (INT_PTR i = 0; clips->GetItemArray() && i < clips->GetItemArray()->GetSize(); ++i) {
        CZItem* item = clips->GetItemArray()->GetAt(i);
        item->TryLoadBB();
        if (item != nullptr && std::string(item->GetItemName()) != "seed")
            filed.emplace_back(item->GetFileName().GetString(), static_cast<size_t>(item->GetCacheSize()));
    }
    library.CloseStorage(1);
    library.SetDeleteFlag();
    // One entry is expected: Picked.jpg with a full thumbnail of 1064 + 4800 bytes. An entry for
    // Fine.jpg would mean that the cleared box was ignored.
    EXPECT_EQ(filed, (std::vector<std::pair<std::string, size_t>>{{out + "/Picked.jpg", 1064u + 4800u}}));
}

TEST_F(CapDeskSave, EachImageFormatWritesAFileItsOwnToolsAccept) {
    // Every tool is looked for before anything is written, so the test is either run in full or
    // skipped.
    for (const char* tool : {"identify", "pngcheck", "tiffinfo", "ffmpeg"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " is missing";
    ASSERT_TRUE(Start());
    const Frame24 big(640, 480);
    struct Case {
        int format;
        const char* name;
        const char* identify;
    };
    // Pairs the format number that WriteFrameImage takes with the description ImageMagick's
    // identify prints for such a file, so the check does not rest on the extension.
    const std::vector<Case> cases = {{2, "f.bmp", "BMP3 640x480"}, {3, "f.png", "PNG 640x480"},
                                     {5, "f.jpg", "JPEG 640x480"}, {4, "f.tif", "TIFF 640x480"}};
    for (const Case& c : cases) {
        const std::string path = out + "/" + c.name;
        ASSERT_EQ(WriteFrameImage(big.Image(), c.format, path), 1) << c.name;
        std::string text;
        EXPECT_EQ(kntest::RunTool({"identify", path}, &text), 0) << c.name;
        EXPECT_NE(text.find(c.identify), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(kntest::RunTool({"pngcheck", out + "/f.png"}), 0);
    // The TIFF keeps a 60 x 45 thumbnail as its second image.
    std::string tiff;
    EXPECT_EQ(kntest::RunTool({"tiffinfo", out + "/f.tif"}, &tiff), 0);
    EXPECT_NE(tiff.find("Image Width: 640 Image Length: 480"), std::string::npos) << tiff;
    // The thumbnail keeps the 4:3 shape of the frame: 640 x 480 brought down to a width of 60
    // gives a height of 45.
    EXPECT_NE(tiff.find("Image Width: 60 Image Length: 45"), std::string::npos) << tiff;
    // Lossless formats give the frame back exactly.
    const std::string rgb = RgbOf(out + "/f.png");
    ASSERT_EQ(rgb.size(), 640u * 480 * 3);
    // Pixel (100, 479) is in the bottom row, and its first byte is red. Both sides are cast to
    // BYTE because char may be signed and because 579 was stored as 67.
    EXPECT_EQ(static_cast<BYTE>(rgb[(479 * 640 + 100) * 3]), static_cast<BYTE>(100 + 479)) << "red of (100, 479)";
    EXPECT_EQ(RgbOf(out + "/f.bmp"), rgb);

    // An 8-bit frame: JPEG does not take it (-326); BMP does, with its colours.
    std::vector<BYTE> indices(4 * 2, 1);
    FrameImage eight;
    eight.bits = indices.data();
    eight.bitCount = 8;
    eight.width = 4;
    eight.height = 2;
    eight.colours.assign(256, RGBQUAD{0, 0, 0, 0});
    // RGBQUAD lists blue, green, red, so this colour is red 50, green 100, blue 200, which the
    // decoded file gives back as 32 64 c8 in hexadecimal.
    eight.colours[1] = RGBQUAD{200, 100, 50, 0};
    EXPECT_EQ(WriteFrameImage(eight, 5, out + "/eight.jpg"), 0);
    EXPECT_EQ(LastError(), -326);
    EXPECT_FALSE(fs::exists(out + "/eight.jpg"));
    // Clears the code left by the refused JPEG, so that it does not carry over into the BMP save.
    SetLastErrorCode(0);
    ASSERT_EQ(WriteFrameImage(eight, 2, out + "/eight.bmp"), 1);
    EXPECT_EQ(RgbOf(out + "/eight.bmp").substr(0, 3), std::string("\x32\x64\xc8", 3));
}

}  // namespace

namespace {

// Reads in binary mode, so the CR LF pairs of the log are compared as stored. A file that cannot
// be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CapDeskSave, TheBatchLogIsSavedToAFileTheUserNamesAndAnExistingOneIsAskedAbout) {
    ASSERT_TRUE(Start());
    const std::string log = "Batch capture started.\r\nMessage: Dropped 3 frames.\r\n";
    fs::create_directories(fs::path(BatchLogPath()).parent_path());
    // The temporary stream is closed at the end of the statement, so the log is complete on disk
    // before the viewer opens it.
    std::ofstream(BatchLogPath(), std::ios::binary) << log;
    std::string asked;
    auto saveAs = [&](const std::string& name, bool yes) {
        driver.OnModal([&, name, yes](kn::ModalLoop& viewer) {
            driver.PumpUntilIdle();
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(viewer.window, 2202)));
            driver.OnModal([&, name, yes](kn::ModalLoop& dialog) {
                driver.PumpUntilIdle();
                // The question appears only when the target exists, so its handler is registered
                // only then. Otherwise it would be left waiting for a box that does not open.
                if (fs::exists(out + "/" + name + ".log"))
                    driver.OnModal([&, yes](kn::ModalLoop& box) {
                        asked = box.text;
                        driver.Click(GetDlgItem(box.window, yes ? IDYES : IDNO));
                    });
                SetDlgItemTextA(dialog.window, kNameField, (out + "/" + name).c_str());
                driver.Click(GetDlgItem(dialog.window, IDOK));
                driver.PumpUntilIdle();
                // After No the save dialog is still open and must be cancelled before the viewer
                // can be closed; after a successful save it is already gone.
                if (IsWindow(dialog.window))
                    driver.Click(GetDlgItem(dialog.window, IDCANCEL));
            });
            driver.Click(GetDlgItem(viewer.window, 2202));
            driver.Click(GetDlgItem(viewer.window, IDOK));
        });
        Command(kCmdCaptureLog);
    };
    saveAs("Copy", true);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Slurp(out + "/Copy.log"), log) << "the extension added, the text as shown";
    // The content is made different from the log, so the next two calls show whether the file was
    // kept or replaced.
    std::ofstream(out + "/Copy.log", std::ios::binary) << "older";
    saveAs("Copy", false);
    EXPECT_EQ(asked, "File [" + out + "/Copy.log] already exists. Do you want to continue?");
    EXPECT_EQ(Slurp(out + "/Copy.log"), "older") << "No keeps the file";
    saveAs("Copy", true);
    EXPECT_EQ(Slurp(out + "/Copy.log"), log);
}

}  // namespace
