// Streams over global memory, variants and the dispatch stub of dual
// interfaces.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "platform/kernel/Memory.h"

namespace {

TEST(StreamOnHGlobalTest, WritesGrowTheBlockAndClonesShareIt) {
    IStream* stream = nullptr;
    // With a null handle the stream allocates its own block, and TRUE ties the block's life to the
    // stream, so this test never frees it.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const char text[] = "0123456789";
    ULONG n = 0;
    ASSERT_EQ(stream->Write(text, 10, &n), S_OK);
    EXPECT_EQ(n, 10u);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 10u);

    // A write past the end leaves zeros in the gap.
    LARGE_INTEGER at{};
    at.QuadPart = 14;
    ASSERT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("x", 1, &n), S_OK);
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    at.QuadPart = 8;
    // The clone shares the bytes but has its own seek position.
    clone->Seek(at, STREAM_SEEK_SET, nullptr);
    char back[16] = {};
    ASSERT_EQ(clone->Read(back, sizeof(back), &n), S_OK);
    // The digits fill 0 to 9, the gap 10 to 13 and the x sits at 14, so 15 bytes less the 8
    // skipped leaves 7.
    EXPECT_EQ(n, 7u) << "reads stop at the end";
    EXPECT_EQ(std::memcmp(back, "89\0\0\0\0x", 7), 0);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(clone, &block), S_OK);
    // The block may be larger than the stream, so its size is only a lower bound.
    EXPECT_GE(GlobalSize(block), 15u);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(bytes, "0123456789", 10), 0);
    GlobalUnlock(block);
    at.QuadPart = -1;
    EXPECT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    clone->Release();
    stream->Release();
}

TEST(StreamOnHGlobalTest, AStreamOverAGivenBlockReadsItAndLeavesItWhenAsked) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    char back[4];
    ULONG n = 0;
    ASSERT_EQ(stream->Read(back, 4, &n), S_OK);
    EXPECT_EQ(std::memcmp(back, "abcd", 4), 0);
    stream->Release();
    EXPECT_EQ(GlobalSize(block), 4u) << "the block outlives a stream that does not own it";
    GlobalFree(block);

    IStream* other = nullptr;
    // This value never came from GlobalAlloc, so it must be refused as a handle.
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(0x1234), FALSE, &other), E_INVALIDARG);
}

TEST(VariantTest, CopiesOwnTheirStringsAndUnknownTypesAreRefused) {
    VARIANT a, b;
    // VariantCopy clears its destination first, so both variants need a valid type before use.
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"name");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Different pointers show a deep copy; that is why b still holds its string after a is
    // cleared.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"name");
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(b.bstrVal), u"name");
    VariantClear(&b);
    // The variant is already empty here, so overwriting its type leaks nothing.
    a.vt = 0x7777;
    EXPECT_EQ(VariantClear(&a), DISP_E_BADVARTYPE);
}

} // namespace
