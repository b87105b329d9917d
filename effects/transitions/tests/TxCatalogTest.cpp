// The transition catalog from "VFX_PLUG", its cache and folder tree, and
// the GETEFF record with its packed form.

#include <cstring>
#include <filesystem>
#include <string>

#include "effects/transitions/tests/TxTestSupport.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using TxCatalogTest = TxTest;

// Covers how the catalog is built, cached and compared with its folder, then how GETEFF records
// are filled, packed and read back. The catalog tests place modules in a folder, call vxInit, and
// look at the effect count, the cache bytes or the folder tree; a restart needs vxEnd first, since
// vxInit fails while a catalog is loaded. GeteffTest starts from a fixed set of three modules, so
// its effect numbers stay the same throughout. Expected bytes are written out by offset, which
// pins both stored forms exactly. Put32 appends a value to such a buffer, low byte first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A tag of 12 bytes, then the module count from byte 12, here 0.
const std::vector<uint8_t> kEmptyCache = {'Z', 'L', 'V', 'F', 'X', '4', '0', '.',
                                          'D', 'A', 'T', 0,   0,   0,   0,   0};

// No modules at all is a success, and the empty result is cached as well.
TEST_F(TxCatalogTest, EmptyFolderWritesAnEmptyCache) {
    EXPECT_EQ(fx.vxInit(nullptr), 1);
    EXPECT_EQ(vxCatalogCount(), 0);
    EXPECT_EQ(ReadFile(CachePath()), kEmptyCache);
}

// Files are there but none yields an effect: the result is 2 instead of 1, and no cache is written
// that could hide them from the next start.
TEST_F(TxCatalogTest, NoUsableModuleGivesTwoAndNoCache) {
    AddModule("vxt_badprobe", "BADPROBE.VFX");
    // Three bytes cannot be loaded as a module, so this file fails at loading, before any probe.
    WriteFile(ModuleFolder() + "BROKEN.VFX", {1, 2, 3});
    EXPECT_EQ(fx.vxInit(nullptr), 2);
    EXPECT_EQ(vxCatalogCount(), 0);
    EXPECT_FALSE(fs::exists(CachePath()));
}

// The cache of one module, byte for byte (UTC stamp).
TEST_F(TxCatalogTest, CacheBytesOfOneModule) {
    AddModule("vxt_xfade", "xfade.vfx");
    // An even number of seconds, because DOS time holds them in steps of two.
    SetTime(ModuleFolder() + "xfade.vfx", 1577934246); // 2020-01-02 03:04:06
    ASSERT_EQ(fx.vxInit(nullptr), 1);
    std::vector<uint8_t> expected = kEmptyCache;
    // One module; its size, its stamp and a 300-byte effect record follow the head, which makes 16
    // + 8 + 300 = 324 bytes.
    expected[12] = 1;
    Put32(expected, uint32_t(fs::file_size(ModuleFolder() + "xfade.vfx")));
    // Hours, minutes and halved seconds: 03:04:06 packs to 6144 + 128 + 3 = 6275. The date counts
    // years from 1980: 40 * 512 + 32 + 2 = 20514.
    uint16_t dosTime = (3 << 11) | (4 << 5) | 3, dosDate = ((2020 - 1980) << 9) | (1 << 5) | 2;
    Put32(expected, uint32_t(dosTime) | uint32_t(dosDate) << 16);
    // Starts as zeros, so each byte not set below is also checked to be zero.
    std::vector<uint8_t> r(300, 0);
    auto set32 = [&](size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
    auto text = [&](size_t at, const char* s) { std::memcpy(&r[at], s, std::strlen(s)); };
    text(0, "Dissolves");
    // The file was created in lower case, but the record holds its name in upper case.
    text(32, "XFADE.VFX");
    text(45, "Cross Fade");
    text(65, "Cross Fade, a test transition");
    set32(196, 7);
    set32(200, 0x1234);
    set32(204, 55);
    set32(212, 0x100);
    set32(216, 0x10);
    set32(248, 248);
    set32(260, 16);
    set32(264, 40);
    expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(ReadFile(CachePath()), expected);
}

TEST_F(TxCatalogTest, ScanSortsRejectsBadProbesAndDropsLaterDuplicates) {
    AddModule("vxt_xfade", "XFADE.VFX");
    // Module files are taken in the order of their names, and the dot sorts before the 2, so
    // XFADE.VFX comes first and XFADE2.VFX is the duplicate that goes.
    AddModule("vxt_dup", "XFADE2.VFX");
    AddModule("vxt_badprobe", "BADPROBE.VFX");
    AddModule("vxt_mask", "MASKWIPE.VFX");
    AddModule("vxt_keep", "KEEP.VFX");
    ASSERT_EQ(fx.vxInit(nullptr), 1);
    // Five files, less the bad probe and the duplicate, leave three effects.
    ASSERT_EQ(vxCatalogCount(), 3);
    // Folder, then name: Dissolves (Cross Fade, Kept Fade), Masks (Mask Wipe).
    const char* names[] = {"Cross Fade", "Kept Fade", "Mask Wipe"};
    const char* modules[] = {"XFADE.VFX", "KEEP.VFX", "MASKWIPE.VFX"};
    for (int i = 0; i < 3; ++i) {
        DSEFFENUMITEM e{};
        ASSERT_EQ(fx.vxGetEffEnumItem(i, &e), 1);
        EXPECT_STREQ(e.name, names[i]);
        EXPECT_STREQ(e.module, modules[i]);
        // Both numbers equal the position in the sorted catalog, not the order in which files were
        // found.
        EXPECT_EQ(e.number, DWORD(i));
        EXPECT_EQ(e.number2, DWORD(i));
    }
    DSEFFENUMITEM e{};
    EXPECT_EQ(fx.vxGetEffEnumItem(3, &e), 0);
    int n = 9;
    // The module name is matched ignoring case, and a miss sets the number to -1.
    EXPECT_EQ(fx.vxGetEffectIDByName(&n, "maskwipe.vfx"), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fx.vxGetEffectIDByName(&n, "NONE.VFX"), 0);
    EXPECT_EQ(n, -1);
    n = 9;
    EXPECT_EQ(fx.vxGetEffectNo(&n, "Dissolves", "Kept Fade"), 1);
    EXPECT_EQ(n, 1);
    n = 9;
    // Here a miss leaves the caller's number as it was, unlike the lookup by module name: the
    // effect exists, but in another folder.
    fx.vxGetEffectNo(&n, "Masks", "Kept Fade");
    EXPECT_EQ(n, 9);
    // A second vxInit while loaded fails.
    EXPECT_EQ(fx.vxInit(nullptr), 0);
    EXPECT_EQ(ErrorCode(), 3000);
}

TEST_F(TxCatalogTest, SecondStartLoadsNoModule) {
    AddModule("vxt_xfade", "XFADE.VFX");
    AddModule("vxt_mask", "MASKWIPE.VFX");
    ASSERT_EQ(fx.vxInit(nullptr), 1);
    DSEFFFOLDER* tree = nullptr;
    ASSERT_EQ(fx.vxCreateFolderInfo(&tree), 1);
    // The first start had no cache to use; after the restart the same field reads 0.
    EXPECT_EQ(tree->noCache, 1u);
    fx.vxDeleteFolderInfo(tree);
    fx.vxEnd();
    // Taken after the first scan, so that an unchanged number proves the second start used the
    // cache alone.
    int loads = Loads();
    ASSERT_EQ(fx.vxInit(nullptr), 1);
    EXPECT_EQ(Loads(), loads);
    EXPECT_EQ(vxCatalogCount(), 2);
    tree = nullptr;
    ASSERT_EQ(fx.vxCreateFolderInfo(&tree), 1);
    EXPECT_EQ(tree->noCache, 0u);
    ASSERT_EQ(tree->count, 2);
    EXPECT_STREQ(tree->folders[0].name, "Dissolves");
    EXPECT_EQ(tree->folders[0].items[0].state, DWORD(VXSTATE_SAME));
    fx.vxDeleteFolderInfo(tree);
}

// Any change of the folder makes a full scan; the tree shows modules that
// are gone and modules that changed.
TEST_F(TxCatalogTest, ChangedFolderForcesAFullScan) {
    // Items of the tree as folder:module:number:state:mark.
    struct Case {
        const char* what;
        void (*change)(TxCatalogTest*);
        int effects;
        const char* items;
    };
    // In the expected text state 0 is a new module, 1 one that is gone, 2 a changed one and 3 an
    // unchanged one. A module that is gone keeps its place in the tree with number 65535 and is
    // not counted as an effect. Gone and changed items carry the mark -1, the others 0.
    const Case cases[] = {
        {"touched", [](TxCatalogTest* t) { SetTime(t->ModuleFolder() + "XFADE.VFX", 1577934246); }, 2,
         "Dissolves:XFADE.VFX:0:2:-1 Masks:MASKWIPE.VFX:1:3:0 "},
        {"removed", [](TxCatalogTest* t) { fs::remove(t->ModuleFolder() + "MASKWIPE.VFX"); }, 1,
         "Dissolves:XFADE.VFX:0:3:0 Masks:MASKWIPE.VFX:65535:1:-1 "},
        {"renamed",
         [](TxCatalogTest* t) {
             // A rename is not recognised as such: the tree shows the new name as a new module and
             // the old name as gone.
             fs::rename(t->ModuleFolder() + "MASKWIPE.VFX", t->ModuleFolder() + "MWIPE.VFX");
         },
         2, "Dissolves:XFADE.VFX:0:3:0 Masks:MWIPE.VFX:1:0:0 Masks:MASKWIPE.VFX:65535:1:-1 "},
        {"reordered",
         [](TxCatalogTest* t) {
             fs::rename(t->ModuleFolder() + "XFADE.VFX", t->ModuleFolder() + "ZFADE.VFX");
         },
         2, "Dissolves:ZFADE.VFX:0:0:0 Dissolves:XFADE.VFX:65535:1:-1 Masks:MASKWIPE.VFX:1:3:0 "},
        {"added", [](TxCatalogTest* t) { t->AddModule("vxt_keep", "KEEP.VFX"); }, 3,
         "Dissolves:XFADE.VFX:0:3:0 Dissolves:KEEP.VFX:1:0:0 Masks:MASKWIPE.VFX:2:3:0 "},
    };
    for (const Case& c : cases) {
        // Ends the catalog the previous case left loaded, as vxInit would otherwise fail.
        fx.vxEnd();
        for (const auto& entry : fs::directory_iterator(ModuleFolder()))
            fs::remove(entry.path());
        // Without this the previous case's cache would bring its modules into the tree as gone.
        fs::remove(CachePath());
        AddModule("vxt_xfade", "XFADE.VFX");
        AddModule("vxt_mask", "MASKWIPE.VFX");
        // This first start writes the cache that the change is then measured against.
        ASSERT_EQ(fx.vxInit(nullptr), 1) << c.what;
        fx.vxEnd();
        c.change(this);
        int loads = Loads();
        ASSERT_EQ(fx.vxInit(nullptr), 1) << c.what;
        // At least one module must have been loaded again, which a start from the cache does not
        // do.
        EXPECT_GT(Loads(), loads) << c.what;
        EXPECT_EQ(vxCatalogCount(), c.effects) << c.what;
        DSEFFFOLDER* tree = nullptr;
        ASSERT_EQ(fx.vxCreateFolderInfo(&tree), 1);
        std::string items;
        for (int f = 0; f < tree->count; ++f)
            for (int i = 0; i < tree->folders[f].count; ++i) {
                const DSEFFITEM& it = tree->folders[f].items[i];
                // Text in tree order, so that one comparison covers folders, items and their
                // sequence.
                items += std::string(tree->folders[f].name) + ":" + it.module + ":" +
                         std::to_string(it.number) + ":" + std::to_string(it.state) + ":" +
                         std::to_string(it.mark) + " ";
            }
        fx.vxDeleteFolderInfo(tree);
        EXPECT_EQ(items, c.items) << c.what;
    }
}

TEST_F(TxCatalogTest, DamagedCacheIsReplacedByAScan) {
    AddModule("vxt_xfade", "XFADE.VFX");
    ASSERT_EQ(fx.vxInit(nullptr), 1);
    fx.vxEnd();
    std::vector<uint8_t> good = ReadFile(CachePath());
    std::vector<uint8_t> huge = good;
    // The count now claims 65535 modules in a file that holds one.
    huge[12] = 0xFF;
    huge[13] = 0xFF;
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'X';
    // The last two are cut short: one lacks only its final byte, the other ends after 10 bytes,
    // inside the tag.
    const std::vector<uint8_t> cases[] = {huge, foreign, std::vector<uint8_t>(good.begin(), good.end() - 1),
                                          std::vector<uint8_t>(good.begin(), good.begin() + 10)};
    for (const auto& bytes : cases) {
        WriteFile(CachePath(), bytes);
        ASSERT_EQ(fx.vxInit(nullptr), 1);
        EXPECT_EQ(vxCatalogCount(), 1);
        fx.vxEnd();
        // The scan must write back exactly the bytes of the undamaged cache.
        EXPECT_EQ(ReadFile(CachePath()), good);
    }
}

// Starts each test with three effects; the third comes from a module without default options, for
// the failing path of vxClipAdd.
class GeteffTest : public TxTest {
protected:
    void SetUp() override {
        TxTest::SetUp();
        AddModule("vxt_xfade", "XFADE.VFX");
        AddModule("vxt_mask", "MASKWIPE.VFX");
        AddModule("vxt_nodef", "NODEF.VFX");
        ASSERT_EQ(fx.vxInit(nullptr), 1);
        // Dissolves/Cross Fade 0, Masks/Mask Wipe 1, Slides/No Defaults 2
    }
};

TEST_F(GeteffTest, ClipAddFillsTheDefaults) {
    // The number is the only input; every other field checked below is filled by vxClipAdd.
    GETEFF e{};
    e.number = 0;
    ASSERT_EQ(fx.vxClipAdd(&e), 1);
    EXPECT_STREQ(e.name, "Cross Fade");
    EXPECT_STREQ(e.module, "XFADE.VFX");
    EXPECT_STREQ(e.baseName, "XFADE");
    EXPECT_EQ(e.setting56, 100u);
    EXPECT_EQ(e.columns, 1u);
    EXPECT_EQ(e.rows, 1u);
    EXPECT_EQ(e.colour, 0x0000FF00u);
    EXPECT_EQ(e.flags, 0x110u);
    EXPECT_EQ(e.identity, 0x1234u);
    EXPECT_EQ(e.value96, 248u);
    EXPECT_EQ(e.position1, 0.5f);
    ASSERT_NE(e.curve, nullptr);
    // Fifteen steps with keys at 0 and 14 make the default a straight run from start to end.
    EXPECT_EQ(e.curve->steps, 15u);
    EXPECT_EQ(e.curve->count, 2u);
    EXPECT_EQ(e.curve->keys[1].position, 14u);
    EXPECT_EQ(e.curve->keys[1].progress, 1.0f);
    ASSERT_EQ(e.optionSize, 16u);
    EXPECT_EQ(static_cast<uint8_t*>(e.optionData)[15], 0xA5);
    EXPECT_EQ(vxLoadedModuleCount(), 0); // released again
    fx.vxClipDelete(&e);
    // Deleting also unbinds the record, so it no longer names an effect or points to a curve.
    EXPECT_EQ(e.number, -1);
    EXPECT_EQ(e.curve, nullptr);

    GETEFF m{};
    m.number = 1;
    ASSERT_EQ(fx.vxClipAdd(&m), 1);
    EXPECT_EQ(m.flags & VXCAP_MASK, DWORD(VXCAP_MASK));
    EXPECT_EQ(m.maskSource, VXMASK_BUILTIN);
    fx.vxClipDelete(&m);

    GETEFF bad{};
    // The catalog holds numbers 0 to 2, so 3 is the first one outside it; the failed call sets the
    // number to -1.
    bad.number = 3;
    EXPECT_EQ(fx.vxClipAdd(&bad), 0);
    EXPECT_EQ(bad.number, -1);
    GETEFF noDefault{};
    noDefault.number = 2;
    c32ResetDLLErrInfo();
    EXPECT_EQ(fx.vxClipAdd(&noDefault), 0);
    EXPECT_EQ(ErrorCode(), 4219);
    // A failed bind leaves no option data behind, and the record can still be given to
    // vxClipDelete.
    EXPECT_EQ(noDefault.optionData, nullptr);
    fx.vxClipDelete(&noDefault);
}

TEST_F(GeteffTest, PackedFormBytesAndRoundTrip) {
    GETEFF e{};
    e.number = 0;
    ASSERT_EQ(fx.vxClipAdd(&e), 1);
    e.direction = 1;
    // Without a buffer vxPack only reports the length, so callers ask first and allocate after.
    const int length = fx.vxPack(&e, nullptr);
    // A head of 132 bytes, two keys of 8 bytes each and 16 option bytes make 164.
    ASSERT_EQ(length, 132 + 16 + 16);
    // The filler makes any byte that vxPack leaves unwritten differ from the zeros expected in its
    // place.
    std::vector<uint8_t> packed(size_t(length), 0xEE);
    ASSERT_EQ(fx.vxPack(&e, packed.data()), length);

    std::vector<uint8_t> expected(size_t(length), 0);
    auto set32 = [&](size_t at, uint32_t v) { std::memcpy(&expected[at], &v, 4); };
    auto setF = [&](size_t at, float f) { std::memcpy(&expected[at], &f, 4); };
    std::memcpy(&expected[4], "Cross Fade", 10);
    std::memcpy(&expected[24], "XFADE.VFX", 9);
    std::memcpy(&expected[37], "XFADE", 5);
    set32(48, 1);
    set32(56, 100);
    set32(60, 1);
    set32(64, 1);
    set32(68, 0xFF00);
    set32(76, 0x1234);
    set32(80, 0x100);
    set32(84, 55);
    set32(88, 0x110);
    set32(96, 248);
    setF(100, 0.5f);
    setF(104, 0.5f);
    set32(112, 16);
    set32(120, 15);
    set32(124, 2);
    // The keys start at 132, each a position and a progress. The first is all zeros; the second
    // has its position at 140 and its progress at 144, and the options follow at 148.
    set32(140, 14);
    setF(144, 1.0f);
    std::memset(&expected[148], 0xA5, 16);
    EXPECT_EQ(packed, expected);

    GETEFF back{};
    ASSERT_EQ(fx.vxUnpack(&back, packed.data(), length), 1);
    EXPECT_EQ(fx.vxCompareGeteff(&e, &back), 1);
    // One altered option byte must be enough to make the records differ, so the comparison follows
    // the pointer to the data.
    static_cast<uint8_t*>(back.optionData)[3] = 0;
    EXPECT_EQ(fx.vxCompareGeteff(&e, &back), 0);
    fx.vxClipDelete(&back);
    fx.vxClipDelete(&e);
    // Two empty records are identical and still compare as 0, because neither has a curve.
    GETEFF never1{}, never2{};
    EXPECT_EQ(fx.vxCompareGeteff(&never1, &never2), 0); // no curves
}

TEST_F(GeteffTest, UnpackRefusesWhatDoesNotFit) {
    GETEFF e{};
    e.number = 0;
    ASSERT_EQ(fx.vxClipAdd(&e), 1);
    std::vector<uint8_t> packed(size_t(fx.vxPack(&e, nullptr)));
    fx.vxPack(&e, packed.data());
    fx.vxClipDelete(&e);
    // Returns a copy of the good bytes with one field replaced, so each case has a single fault.
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = packed;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    std::vector<uint8_t> longer = packed;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int length;
        int result, code, place;
    };
    // Place 6 is a length that does not match the counts, 7 other capabilities and 8 another
    // identity. The huge key count times 8 bytes is 0x80000000, which no longer fits a signed
    // 32-bit length; the huge option size passes that limit once the head is added.
    const Case cases[] = {
        {"one byte short", packed, int(packed.size()) - 1, 0, 5800, 6},
        {"one byte long", longer, int(packed.size()) + 1, 0, 5800, 6},
        {"huge key count", with32(124, 0x10000000), int(packed.size()), 0, 5800, 6},
        {"huge option size", with32(112, 0x7FFFFFFF), int(packed.size()), 0, 5800, 6},
        {"shorter than the head", packed, 100, 0, 5800, 6},
        {"other capabilities", with32(80, 0x104), int(packed.size()), 0, 5800, 7},
        {"other identity", with32(76, 0x4321), int(packed.size()), 0, 5800, 8},
    };
    for (const Case& c : cases) {
        // The buffer holds only the bytes the length names: a reader that
        // trusted the counts would run past it (and the sanitizer says so).
        std::vector<uint8_t> exact(c.bytes.begin(),
                                   c.bytes.begin() + std::min<size_t>(c.bytes.size(), size_t(c.length)));
        GETEFF out{};
        c32ResetDLLErrInfo();
        EXPECT_EQ(fx.vxUnpack(&out, exact.data(), int(exact.size())), c.result) << c.what;
        int function = 0, place = 0;
        EXPECT_EQ(ErrorCode(&function, &place), c.code) << c.what;
        if (c.code) {
            EXPECT_EQ(function, 19) << c.what;
            EXPECT_EQ(place, c.place) << c.what;
            // A refused record must not be left with a curve.
            EXPECT_EQ(out.curve, nullptr) << c.what;
        }
        fx.vxClipDelete(&out);
    }

    std::vector<uint8_t> unknown = packed;
    // Fills the whole 13-byte name field at 24: eight letters, four written zeros and the
    // literal's own closing zero. The old name is thus fully overwritten.
    std::memcpy(&unknown[24], "GONE.VFX\0\0\0\0", 13);
    GETEFF out{};
    // An unknown module is not an error. The call returns 1, but the record stays unbound, without
    // curve or options.
    EXPECT_EQ(fx.vxUnpack(&out, unknown.data(), int(unknown.size())), 1);
    EXPECT_EQ(out.number, -1);
    EXPECT_EQ(out.curve, nullptr);
    EXPECT_EQ(out.optionData, nullptr);
    EXPECT_EQ(fx.vxUnpack(nullptr, packed.data(), int(packed.size())), 0);
}

// The importer makes and destroys an object of its own while the host's
// catalog lives.
TEST_F(GeteffTest, SecondObjectKeepsTheCatalog) {
    {
        CzTxEffect importer;
        EXPECT_EQ(vxCatalogCount(), 3);
    }
    EXPECT_EQ(vxCatalogCount(), 3);
    GETEFF e{};
    e.number = 0;
    EXPECT_EQ(fx.vxClipAdd(&e), 1);
    fx.vxClipDelete(&e);
}

TEST_F(GeteffTest, QueriesOfABoundEffect) {
    GETEFF e{};
    e.number = 0;
    ASSERT_EQ(fx.vxClipAdd(&e), 1);
    char text[256] = {};
    ASSERT_EQ(fx.vxGetString(&e, text), 1);
    EXPECT_STREQ(text, "Soft Cross Fade"); // the text without its tail and the blank before it
    ASSERT_EQ(fx.vxGetEffDescription(&e, text), 1);
    EXPECT_STREQ(text, "Cross Fade, a test transition");
    int type = 0;
    EXPECT_EQ(fx.vxGetTEType(&e, &type), 1);
    EXPECT_EQ(type, 7);
    // Preset to 9, so that a 0 afterwards was written by the call.
    DWORD hw = 9;
    EXPECT_EQ(fx.vxIsHWVFX(&e, &hw), 1);
    EXPECT_EQ(hw, 0u);
    EXPECT_EQ(fx.vxIsHWVFX(nullptr, &hw), 0);
    EXPECT_EQ(ErrorCode(), 3000);
    EXPECT_EQ(fx.vxGetPreviewTitle(1, text), 1);
    EXPECT_STREQ(text, "Mask Wipe");

    // Shares the curve and option pointers with e, so only e may be deleted.
    GETEFF gone = e;
    std::strcpy(gone.module, "GONE.VFX");
    std::strcpy(gone.name, "Gone");
    // The module is not in the catalog, so the text falls back to the name held in the record.
    ASSERT_EQ(fx.vxGetString(&gone, text), 1);
    EXPECT_STREQ(text, "Gone");
    // The number 7 lies outside the three effects; the call fails and sets the type to -1.
    gone.number = 7;
    EXPECT_EQ(fx.vxGetTEType(&gone, &type), 0);
    EXPECT_EQ(type, -1);

    BITMAPINFOHEADER* dib = nullptr;
    // The six sample types come in pairs of equal size, one row for each type.
    const int sizes[][2] = {{80, 60}, {80, 60}, {320, 240}, {320, 240}, {60, 45}, {60, 45}};
    for (int t = 0; t < 6; ++t) {
        ASSERT_EQ(fx.vxGetDefaultDIB(t, &dib), 1);
        EXPECT_EQ(dib->biWidth, sizes[t][0]);
        EXPECT_EQ(dib->biHeight, sizes[t][1]);
        EXPECT_EQ(dib->biBitCount, 24);
    }
    // The address of e serves only as a recognisable value and is not read as a bitmap. Type 6
    // lies past the last sample: the call returns 1 and leaves the pointer alone.
    BITMAPINFOHEADER* untouched = reinterpret_cast<BITMAPINFOHEADER*>(&e);
    EXPECT_EQ(fx.vxGetDefaultDIB(6, &untouched), 1);
    EXPECT_EQ(untouched, reinterpret_cast<BITMAPINFOHEADER*>(&e));
    fx.vxClipDelete(&e);
}

} // namespace
