// Filters over frames: the Filter menu from the catalog, the undo question,
// what each edit target lets a filter change, stops with and without undo,
// and a photo filter inside a selection. The catalog's test plug-in "Cat C"
// writes 255 - v + k for every byte v of the k-th frame of the run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/filtercatalog/FilterCatalog.h"
#include "gallery/core/CZItem.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/VideoFilters.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct AbortAt : IFrbProgress {
    int step;
    explicit AbortAt(int s) : step(s) {}
    void fnBegin(const char*, int) override {}
    void fnEnd() override {}
    BOOL fnIsAbort(int n) override { return n == step; }
    void fnShowMessage(const char*) override {}
    void fnClearMessage() override {}
};

class FilterTest : public FbAppTest {
protected:
    void SetUp() override {
        FbAppTest::SetUp();
        root = kntest::RootFolder();
        fs::remove(root + "/data/" VF_CACHE_NAME);
        catalog = kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfInit));
    }
    void TearDown() override {
        SetEditTarget(3);
        FbAppTest::TearDown();
        kn::SetModuleFolderForTests(catalog, nullptr);
        fs::remove(root + "/data/" VF_CACHE_NAME);
    }
    // The catalog finds the test plug-in (and with photo the test photo
    // filters) in the root; then a clip of `frames` frames opens.
    bool Open(int frames, bool plugins = true, bool photo = false) {
        fs::create_directories(root + "/vft_plug");
        if (plugins)
            fs::copy_file(kntest::TestBinFolder() + "/vfcat_main.vft", root + "/vft_plug/main.vft",
                          fs::copy_options::overwrite_existing);
        if (photo) {
            fs::create_directories(root + "/photo");
            fs::create_directories(root + "/windows");
            fs::copy_file(kntest::TestBinFolder() + "/apst_main.8bf", root + "/photo/apst_main.8bf",
                          fs::copy_options::overwrite_existing);
            std::FILE* f = std::fopen((root + "/windows/QUARRO32.INI").c_str(), "w");
            std::fprintf(f, "[PLUG IN]\nPLUGINDIR3=%s/photo\n", root.c_str());
            std::fclose(f);
        }
        kn::SetModuleFolderForTests(catalog, root.c_str());
        view = OpenClip("filter.avi", 32, 32, frames);
        doc = view ? view->GetDocument() : nullptr;
        return doc != nullptr;
    }
    CFrameLayer* Layer(int f) { return doc->fnGetLayer(f); }
    std::vector<BYTE> Composed(int f, BOOL withLayer = TRUE) {
        std::vector<BYTE> v(size_t(doc->m_nWidth) * size_t(doc->m_nHeight) * 3);
        const RECT r{0, 0, doc->m_nWidth, doc->m_nHeight};
        EXPECT_TRUE(doc->fnGetFrameImage(f, &r, withLayer, v.data()));
        return v;
    }
    static std::vector<BYTE> Inverted(std::vector<BYTE> v, int k) {
        for (BYTE& b : v)
            b = BYTE(255 - b + k);
        return v;
    }
    void Select(int f, RECT r, bool floating) {
        CFrameLayer* L = Layer(f);
        delete L->m_pSel;
        L->m_pSel = new CSelection;
        ASSERT_TRUE(sel32RectMakeMask(&L->m_pSel->m_info, 1, 0, &r));
        if (floating) {
            BYTE c[3] = {9, 99, 199};
            ASSERT_TRUE(
                L->m_pSel->m_floatImage.bufAllocCore(24, r.right - r.left, r.bottom - r.top, 1, c, nullptr, 0));
            L->m_pSel->m_bFloating = 1;
            L->m_pSel->m_nFloatX = r.left;
            L->m_pSel->m_nFloatY = r.top;
        }
    }
    int CatC() { return vfGetFilterIDByRefName("CatC"); }

    std::string root;
    HMODULE catalog = nullptr;
    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
};

// The menu: one pop-up per category in sorted order, the filters of each
// sorted by name, each command naming its filter.
TEST_F(FilterTest, TheMenuListsCategoriesAndFiltersSorted) {
    if (!Open(2))
        GTEST_SKIP() << "no ffmpeg";
    HMENU filters = ::GetSubMenu(app->m_pTemplate->m_hMenuShared, 4);
    ASSERT_NE(filters, nullptr);
    auto text = [](HMENU m, int i) {
        char t[128] = "";
        ::GetMenuString(m, UINT(i), t, sizeof t, MF_BYPOSITION);
        return std::string(t);
    };
    ASSERT_EQ(::GetMenuItemCount(filters), 2);
    EXPECT_EQ(text(filters, 0), "&Alpha Tools");
    EXPECT_EQ(text(filters, 1), "&Cat Tools");
    HMENU cat = ::GetSubMenu(filters, 1);
    ASSERT_EQ(::GetMenuItemCount(cat), 2);
    EXPECT_EQ(text(cat, 0), "&Cat A...");
    EXPECT_EQ(text(cat, 1), "&Cat B...");
    EXPECT_EQ(FrbFilterOfCommand(::GetMenuItemID(::GetSubMenu(filters, 0), 0)), CatC());
    EXPECT_EQ(FrbFilterOfCommand(::GetMenuItemID(cat, 1)), vfGetFilterIDByRefName("CatB"));
    EXPECT_EQ(FrbFilterOfCommand(FRB_FILTER_FIRST + 3), -1);
}

TEST_F(FilterTest, WithoutFiltersTheMenuSaysSo) {
    if (!Open(2, false))
        GTEST_SKIP() << "no ffmpeg";
    EXPECT_TRUE(FbShowedBox(driver, 0, FrbString(28402)));
}

// Names: every ampersand doubled so that no letter is underlined; a name
// that no longer fits gives nothing.
TEST(FilterNames, AmpersandsAreDoubled) {
    struct Case {
        const char* in;
        int length;
        const char* out; // null: refused
    } cases[] = {
        {"A&B", 16, "A&&B"}, {"&&", 16, "&&&&"}, {"Plain", 16, "Plain"}, {"A&B", 5, "A&&B"}, {"A&B", 4, nullptr},
    };
    for (const Case& c : cases) {
        char out[32] = "x";
        const int ok = FrbDoubleAmpersands(c.in, out, c.length);
        EXPECT_EQ(ok != 0, c.out != nullptr) << c.in << " " << c.length;
        if (c.out)
            EXPECT_STREQ(out, c.out) << c.in;
    }
}

// The many-frames question comes at the settings' frame count, not below it.
TEST_F(FilterTest, TheUndoQuestionComesFromTwoFrames) {
    if (!Open(3))
        GTEST_SKIP() << "no ffmpeg";
    struct Case {
        int in, out;
        bool asked;
    } cases[] = {{1, 2, true}, {2, 2, false}};
    for (const Case& c : cases) {
        doc->m_nPlayIn = c.in;
        doc->m_nPlayOut = c.out;
        const size_t boxes = driver.MessageBoxes().size();
        driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDNO)); });
        ASSERT_TRUE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
        EXPECT_TRUE(FbShowedBox(driver, boxes, c.asked ? FrbString(28042) : "")) << c.in;
        if (!c.asked)
            driver.OnModal(nullptr);
    }
}

// What each target lets the filter change.
TEST_F(FilterTest, RegionsFollowTheEditTarget) {
    if (!Open(2))
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().bEnableSkip = 0;
    const int w = doc->m_nWidth;
    // The composed frame without a selection: the whole frame, and the
    // layer becomes opaque.
    doc->m_nPlayIn = doc->m_nPlayOut = 1;
    const auto before = Composed(1);
    ASSERT_TRUE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
    EXPECT_EQ(Composed(1), Inverted(before, 0));
    EXPECT_EQ(FbPixels(Layer(1)->m_mask, 1), std::vector<BYTE>(size_t(w) * size_t(doc->m_nHeight), 255));
    // Undo gives the frame back.
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_EQ(Composed(1), before);

    // The paint layer: a frame without painted pixels is not filtered.
    SetEditTarget(1);
    const auto layerBefore = FbPixels(Layer(2)->m_image, 3);
    doc->m_nPlayIn = doc->m_nPlayOut = 2;
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_FALSE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(28401)));
    EXPECT_EQ(FbPixels(Layer(2)->m_image, 3), layerBefore);

    // A floating selection: only its image changes.
    SetEditTarget(3);
    Select(2, RECT{2, 2, 6, 5}, true);
    const auto imageBefore = FbPixels(Layer(2)->m_image, 3), maskBefore = FbPixels(Layer(2)->m_mask, 1);
    ASSERT_TRUE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
    EXPECT_EQ(FbPixels(Layer(2)->m_image, 3), imageBefore);
    EXPECT_EQ(FbPixels(Layer(2)->m_mask, 1), maskBefore);
    const auto floating = FbPixels(Layer(2)->m_pSel->m_floatImage, 3);
    for (size_t i = 0; i < floating.size(); i += 3)
        EXPECT_EQ((std::vector<BYTE>{floating[i], floating[i + 1], floating[i + 2]}),
                  (std::vector<BYTE>{255 - 9, 255 - 99, 255 - 199}));
}

// A stop at the fourth frame of six: with undo every frame is as before;
// without undo the three filtered frames stay and are marked changed.
TEST_F(FilterTest, AStopRestoresEveryFrameWithUndoAndKeepsTheDoneOnesWithout) {
    if (!Open(6))
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().bEnableSkip = 0;
    std::vector<std::vector<BYTE>> before;
    for (int f = 1; f <= 6; ++f)
        before.push_back(Composed(f));
    IFrbProgress* keep = FrbProgress();
    AbortAt stop(3);
    FrbSetProgress(&stop);
    EXPECT_FALSE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
    for (int f = 1; f <= 6; ++f)
        EXPECT_EQ(Composed(f), before[size_t(f - 1)]) << f;
    EXPECT_TRUE(view->fnUndoText(FALSE, FALSE).find("Filter") == std::string::npos);

    FrbSettingsValues().bEnableUndo = 0;
    doc->m_undo.fnSetUp(doc);
    for (int f = 1; f <= 6; ++f)
        Layer(f)->m_nChangeFlags = 0;
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    EXPECT_FALSE(ApplyVideoFilter(view, CatC(), nullptr, nullptr));
    FrbSetProgress(keep);
    FrbSettingsValues().bEnableUndo = 1;
    FrbSettingsValues().bEnableSkip = 1;
    for (int f = 1; f <= 6; ++f) {
        const bool done = f <= 3;
        EXPECT_EQ(Composed(f), done ? Inverted(before[size_t(f - 1)], f - 1) : before[size_t(f - 1)]) << f;
        EXPECT_EQ(Layer(f)->m_nChangeFlags & FRB_CHANGED_ALL, done ? FRB_CHANGED_ALL : 0) << f;
    }
}

// The test photo filter inverts the picture; inside a selection only the
// selected pixels change.
TEST_F(FilterTest, APhotoFilterWorksInsideTheSelection) {
    if (!Open(1, true, true))
        GTEST_SKIP() << "no ffmpeg";
    const int id = vfGetFilterIDByRefName("Test8BF_IPlanes");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(vfIsAps(id));
    Select(1, RECT{4, 2, 10, 6}, false);
    const auto before = Composed(1);
    ASSERT_TRUE(ApplyVideoFilter(view, id, nullptr, nullptr));
    const auto after = Composed(1);
    const int w = doc->m_nWidth;
    for (int y = 0; y < doc->m_nHeight; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 6;
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            EXPECT_EQ(after[i] != before[i] || after[i + 1] != before[i + 1] || after[i + 2] != before[i + 2],
                      inside)
                << x << "," << y;
        }
}

// Gallery filter items: the item's block names its filter by a 16-byte
// reference name that need not end in a terminator. A short block or an
// unknown name is refused with a message and the item keeps its block; an
// item naming a filter runs that filter over the frames.
TEST_F(FilterTest, FilterItemsAreCheckedBeforeUse) {
    if (!Open(1))
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().bEnableSkip = 0;
    auto block = [](const char* name, size_t nameBytes) {
        VFITEMDATA d{};
        d.idPlusOne = 1;
        std::memcpy(d.refName, name, nameBytes);
        const int size = vfMicroPack(&d, nullptr);
        std::vector<BYTE> out(size_t(std::max(size, 0)));
        if (size > 0)
            vfMicroPack(&d, out.data());
        return out;
    };
    auto item = [](const std::vector<BYTE>& b, size_t size) {
        auto* it = new CZItem(CString("filter"));
        void* copy = std::malloc(std::max<size_t>(size, 1));
        std::memcpy(copy, b.data(), size);
        it->ChangeBlackBox(copy, UINT(size));
        return std::unique_ptr<CZItem>(it);
    };
    auto bytes = [](CZItem& it) {
        const BYTE* p = static_cast<const BYTE*>(it.GetBlackBox());
        return std::vector<BYTE>(p, p + it.GetBlackBoxSize());
    };
    const std::vector<BYTE> known = block("CatC", 4), unterminated = block("CatCCatCCatCCatC", 16);
    ASSERT_GE(known.size(), size_t(VFITEMDATA_PACKED));
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        size_t size;
    } refused[] = {
        {"short block", known, VFITEMDATA_PACKED - 1},
        {"name of 16 bytes without terminator", unterminated, unterminated.size()},
    };
    for (const Case& c : refused) {
        auto it = item(c.data, c.size);
        const std::vector<BYTE> before = bytes(*it);
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_FALSE(EditFilterItem(nullptr, it.get())) << c.what;
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << c.what;
        EXPECT_EQ(bytes(*it), before) << c.what;
        if (c.size < VFITEMDATA_PACKED)
            EXPECT_FALSE(ApplyVideoFilter(view, CatC(), nullptr, it.get())) << c.what;
    }
    // An item of Cat C without keys runs it with its defaults.
    auto it = item(known, known.size());
    doc->m_nPlayIn = doc->m_nPlayOut = 1;
    const auto before = Composed(1);
    ASSERT_TRUE(ApplyVideoFilter(view, CatC(), nullptr, it.get()));
    EXPECT_EQ(Composed(1), Inverted(before, 0));
}

} // namespace
