// The style record: its stored bytes, archive round trips and the equality
// rules of the style value classes.

#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/Afx.h"
#include "vector/render/CzStyle.h"

namespace {

using Bytes = std::vector<BYTE>;

// Returns what operator<< writes for the given records, one after another with no count or header
// added here, so two records give 2 * 8728 bytes. The pointers are only read and must not be null.
Bytes StoreStyles(const std::vector<const CzStyle*>& styles) {
    CMemFile file;
    {
        // The inner scope ends before the length is taken: CArchive buffers its output, and its
        // destructor flushes it into the file. Read earlier, the file could be short or empty.
        CArchive ar(&file, CArchive::store);
        for (const CzStyle* s : styles)
            ar << *s;
    }
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// The raw bytes of an option block.
template <class T> BYTE* BlockBytes(T& block) {
    // Reading and writing an object through unsigned bytes is allowed for any type, so tests can
    // change one byte inside a block without knowing its fields. The index counts bytes, not
    // elements.
    return reinterpret_cast<BYTE*>(&block);
}

// The argument's type decides how many bytes are written: 1.0 covers eight, a plain 2 covers four,
// in the machine's own byte order. Nothing checks the bounds, so offset plus size must stay within
// b.
template <class T> void Put(Bytes& b, size_t offset, T value) {
    std::memcpy(b.data() + offset, &value, sizeof value);
}

// A record built over memory that held other bytes.
struct DirtyStyle {
    alignas(CzStyle) unsigned char memory[sizeof(CzStyle)];
    CzStyle* style;
    // The fill comes before construction, so a byte the constructor leaves alone still holds the
    // fill value. style points into this object's own memory, so a DirtyStyle must not be copied,
    // and nothing has to be deleted.
    explicit DirtyStyle(unsigned char fill) {
        std::memset(memory, fill, sizeof memory);
        // Without parentheses after the type, the language adds no zeroing of its own, so the
        // result shows what the constructor itself sets.
        style = new (memory) CzStyle;
    }
};

TEST(CzStyle, DefaultRecordIsItsDefaultsAndZerosWhateverTheMemoryHeld) {
    Bytes expected(8728, 0);
    Put(expected, 0, 1.0);                   // line width
    Put(expected, 6440, COLORREF(0xFFFFFF)); // transparency gradient: white start
    Put(expected, 6456, LONG(1000));         // end point
    Put(expected, 6460, LONG(1000));
    Put(expected, 6472, 2);   // colours
    Put(expected, 6480, 50);  // middle position
    Put(expected, 6484, 100); // end position
    Put(expected, 6488, 1);   // repeat
    Put(expected, 6492, 1);   // extend
    Put(expected, 6584, 1);   // extrude colour type: single colour

    // A field left unset passes over zeroed memory, so the other two fills are the ones that show
    // it.
    for (unsigned char fill : {0x00, 0xAB, 0xFF}) {
        DirtyStyle dirty(fill);
        Bytes bytes = StoreStyles({dirty.style});
        ASSERT_EQ(bytes.size(), 8728u);
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], expected[i])
                << "offset " << i << " over memory of 0x" << std::hex << int(fill);
    }
}

TEST(CzStyle, WrittenAndReadBackByteForByte) {
    CzStyle style;
    style.m_dLineWidth = 2.5;
    style.m_nLineCap = 2;
    style.m_LineColor.m_nType = 4;
    // The cast keeps the low eight bits, so the pattern wraps: index 37 gives 259, stored as 3.
    // Neighbouring bytes differ, which shows up a shifted copy.
    for (size_t i = 0; i < sizeof(GradOption); ++i)
        BlockBytes(style.m_LineColor.m_Palette.m_GradOption)[i] = static_cast<BYTE>(i * 7);
    style.m_LineColor.m_Palette.m_nApplyMode = 2;
    style.m_FillColor.m_nType = 3;
    BlockBytes(style.m_FillColor.m_Texture.m_TextureOption)[2123] = 0x5A;
    style.m_Trans.m_nType = 1;
    style.m_Trans.m_GradFill.m_nRepeat = 9;
    style.m_ShadowStyle.m_nType = 2;
    style.m_ShadowStyle.m_GlowShadow.m_dIntensity = 3.25;
    CzStyle other; // a second, different record after it
    other.m_bAntiAliasing = 1;

    Bytes bytes = StoreStyles({&style, &other});
    ASSERT_EQ(bytes.size(), 2u * 8728u);
    // The stored form is the object's memory as it stands, so a change in layout or padding
    // changes the format.
    EXPECT_EQ(std::memcmp(bytes.data(), &style, sizeof style), 0);

    // The file works directly on the vector's buffer, which must stay alive and unresized while
    // the archive reads.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CzStyle back1, back2;
    back2.m_nSoftEdge = 77;
    ar >> back1 >> back2;
    EXPECT_TRUE(back1 == style);
    // Operator == ignores the settings of kinds that are not selected; the byte comparison covers
    // those too.
    EXPECT_EQ(std::memcmp(&back1, &style, sizeof style), 0);
    EXPECT_TRUE(back2 == other);
    EXPECT_EQ(back2.m_nSoftEdge, 0);
}

TEST(CzStyle, ShortRecordIsTheEndOfFileException) {
    CzStyle style;
    Bytes bytes = StoreStyles({&style});
    bytes.pop_back(); // 8727 bytes
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CzStyle back;
    back.m_dLineWidth = 9.0;
    try {
        ar >> back;
        FAIL() << "read 8728 bytes from 8727";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        EXPECT_TRUE(e->m_strFileName.IsEmpty());
        // MFC exceptions are thrown and caught by pointer, and the handler that ends them must
        // call Delete.
        e->Delete();
    }
    // The bytes that arrived lie over the old contents.
    EXPECT_EQ(back.m_dLineWidth, 1.0);
}

// A case starts from two default records; change edits one or both, and equal is the answer
// expected from a == b. what names the case in a failure.
struct EqualityCase {
    const char* what;
    std::function<void(CzStyle& a, CzStyle& b)> change;
    bool equal;
};

TEST(CzStyle, EqualityRules) {
    const EqualityCase cases[] = {
        {"two defaults", [](CzStyle&, CzStyle&) {}, true},
        {"unselected fill gradient bytes",
         [](CzStyle& a, CzStyle& b) {
             a.m_FillColor.m_nType = b.m_FillColor.m_nType = 1;
             BlockBytes(b.m_FillColor.m_Gradient.m_GradOption)[100] = 1;
         },
         true},
        {"selected fill gradient bytes",
         [](CzStyle& a, CzStyle& b) {
             // Kind 2 selects the gradient, so the same one-byte change now counts.
             a.m_FillColor.m_nType = b.m_FillColor.m_nType = 2;
             BlockBytes(b.m_FillColor.m_Gradient.m_GradOption)[100] = 1;
         },
         false},
        {"unselected line palette", [](CzStyle&, CzStyle& b) { b.m_LineColor.m_Palette.m_nApplyMode = 1; },
         true},
        {"palette apply modes 0 and 1",
         [](CzStyle& a, CzStyle& b) {
             a.m_LineColor.m_nType = b.m_LineColor.m_nType = 4;
             b.m_LineColor.m_Palette.m_nApplyMode = 1;
         },
         false},
        {"pure colours differing in bits 24-31",
         [](CzStyle& a, CzStyle& b) {
             // The whole 32-bit value is compared, although the top byte carries no colour
             // channel.
             a.m_LineColor.m_nType = b.m_LineColor.m_nType = 1;
             b.m_LineColor.m_PureColor = 0x01000000;
         },
         false},
        {"fill kinds differ", [](CzStyle&, CzStyle& b) { b.m_FillColor.m_nType = 1; }, false},
        {"line kind 2 is not a line kind",
         [](CzStyle& a, CzStyle& b) { a.m_LineColor.m_nType = b.m_LineColor.m_nType = 2; }, false},
        {"fill kind 4 is not a fill kind",
         [](CzStyle& a, CzStyle& b) { a.m_FillColor.m_nType = b.m_FillColor.m_nType = 4; }, false},
        {"unselected shadow settings",
         [](CzStyle&, CzStyle& b) {
             b.m_ShadowStyle.m_DropShadow.m_dOffsetX = 5;
             b.m_ShadowStyle.m_GlowShadow.m_nSoftEdge = 5;
             b.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 4;
         },
         true},
        {"drop x offsets 5e-7 apart",
         [](CzStyle& a, CzStyle& b) {
             // Shadow offsets are compared with a tolerance: 5e-7 counts as equal here and 2e-6 in
             // the next case does not, so the limit lies between them. Line width and glow
             // intensity are compared exactly, as their 1e-12 cases show.
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 1;
             b.m_ShadowStyle.m_DropShadow.m_dOffsetX = 0.0000005;
         },
         true},
        {"drop y offsets 2e-6 apart",
         [](CzStyle& a, CzStyle& b) {
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 1;
             b.m_ShadowStyle.m_DropShadow.m_dOffsetY = 0.000002;
         },
         false},
        {"drop transparencies differ",
         [](CzStyle& a, CzStyle& b) {
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 1;
             b.m_ShadowStyle.m_DropShadow.m_nTransparency = 1;
         },
         false},
        {"glow intensities 1e-12 apart",
         [](CzStyle& a, CzStyle& b) {
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 2;
             b.m_ShadowStyle.m_GlowShadow.m_dIntensity = 1e-12;
         },
         false},
        {"extrude offsets 5e-7 apart",
         [](CzStyle& a, CzStyle& b) {
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 3;
             b.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = 0.0000005;
         },
         true},
        {"extrude colours differ",
         [](CzStyle& a, CzStyle& b) {
             a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 3;
             b.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor = 0xFF;
         },
         false},
        {"shadow type 4",
         [](CzStyle& a, CzStyle& b) { a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 4; }, false},
        {"line widths 1e-12 apart", [](CzStyle&, CzStyle& b) { b.m_dLineWidth += 1e-12; }, false},
        {"joints differ", [](CzStyle&, CzStyle& b) { b.m_nLineJoint = 2; }, false},
        {"fill precedence differs", [](CzStyle&, CzStyle& b) { b.m_bFillPrecedence = 1; }, false},
        {"uniform transparency ignores the gradient",
         [](CzStyle&, CzStyle& b) { b.m_Trans.m_GradFill.m_bMirror = 1; }, true},
        {"uniform percentages differ", [](CzStyle&, CzStyle& b) { b.m_Trans.m_nPercent = 10; }, false},
        {"gradient transparency compares all sixteen ints",
         [](CzStyle& a, CzStyle& b) {
             a.m_Trans.m_nType = b.m_Trans.m_nType = 1;
             b.m_Trans.m_GradFill.m_bStep = 1;
         },
         false},
        {"transparency type 2", [](CzStyle& a, CzStyle& b) { a.m_Trans.m_nType = b.m_Trans.m_nType = 2; },
         false},
    };
    // Fresh records for each case keep one change from leaking into the next. The two operators
    // are checked separately, and the operands are swapped once for symmetry.
    for (const EqualityCase& c : cases) {
        CzStyle a, b;
        c.change(a, b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
        EXPECT_EQ(b == a, c.equal) << c.what;
    }
}

// An unknown kind has no settings to compare, so the operators answer unequal even for an exact
// copy. Code that looks for changes by comparing will therefore see one for such a record.
TEST(CzStyle, UnknownKindsAreUnequalToIdenticalCopies) {
    CzColor color;
    color.m_nType = 5;
    CzColor colorCopy = color;
    EXPECT_FALSE(color == colorCopy);
    EXPECT_TRUE(color != colorCopy);
    color.m_nType = 4;
    colorCopy = color;
    EXPECT_TRUE(color == colorCopy);
    color.m_nType = 3;
    colorCopy.m_nType = 3;
    BlockBytes(colorCopy.m_Texture.m_TextureOption)[0] = 1;
    EXPECT_FALSE(color == colorCopy);

    CzFillColor fill;
    fill.m_nType = -1;
    CzFillColor fillCopy = fill;
    EXPECT_TRUE(fill != fillCopy);
    CzLineColor line;
    // Kind 3 is accepted by CzColor above but is not a line kind, so the set of valid kinds
    // belongs to each class.
    line.m_nType = 3;
    CzLineColor lineCopy = line;
    EXPECT_TRUE(line != lineCopy);
    CzTrans trans;
    trans.m_nType = 7;
    CzTrans transCopy = trans;
    EXPECT_TRUE(trans != transCopy);
    CzShadowStyle shadow;
    shadow.m_nType = -2;
    CzShadowStyle shadowCopy = shadow;
    EXPECT_TRUE(shadow != shadowCopy);
}

TEST(CzStyle, ShadowTransparencyOfTheSelectedShadow) {
    // Both transparencies are set at once, to different values, so the result shows which shadow
    // was read. Type 3 and the unknown 9 give 0.
    CzShadowStyle shadow;
    shadow.m_DropShadow.m_nTransparency = 30;
    shadow.m_GlowShadow.m_nTransparency = 60;
    const struct {
        int type;
        int transparency;
    } cases[] = {{0, 0}, {1, 30}, {2, 60}, {3, 0}, {9, 0}};
    for (const auto& c : cases) {
        shadow.m_nType = c.type;
        EXPECT_EQ(shadow.fnGetTransparency(), c.transparency) << c.type;
    }
}

TEST(CzStyle, ValueClassDefaults) {
    EXPECT_EQ(COLORREF(CzPureColor()), 0u);
    EXPECT_EQ(COLORREF(CzPureColor(0x123456)), 0x123456u);
    CzGradFill grad;
    EXPECT_EQ(grad.m_crStart, 0xFFFFFFu);
    EXPECT_EQ(grad.m_ptEnd.x, 1000);
    EXPECT_EQ(grad.m_nMidPos, 50);
    grad.m_nKind = 2;
    grad.fnSetDefault();
    EXPECT_TRUE(grad == CzGradFill());
    CzExtrudeShadow extrude;
    EXPECT_EQ(extrude.m_Color.m_nType, 1);
    EXPECT_EQ(CzShadowStyle().m_nType, 0);
}

} // namespace
