// The directory the writer lays out: the children of every storage form a
// red-black tree in the format's name order (shorter names first, names of
// equal length by their upper-cased characters).

#include <gtest/gtest.h>

#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Before(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : Upper(a) < Upper(b);
}

// Checks the tree below `id`: order, no red node with a red child, the same
// number of black nodes on every path. Returns that number; appends the
// names in order.
int CheckTree(const Layout& f, uint32_t id, std::vector<std::string>& names) {
    if (id == kNone)
        return 1;
    size_t e = f.Entry(id);
    uint32_t left = Get32(f.bytes, e + 68), right = Get32(f.bytes, e + 72);
    bool red = f.bytes[e + 67] == 0;
    for (uint32_t child : {left, right}) {
        if (red && child != kNone) {
            EXPECT_NE(f.bytes[f.Entry(child) + 67], 0) << "red " << f.Name(id) << " has a red child";
        }
    }
    int l = CheckTree(f, left, names);
    names.push_back(f.Name(id));
    int r = CheckTree(f, right, names);
    EXPECT_EQ(l, r) << "black heights differ below " << f.Name(id);
    return l + (red ? 0 : 1);
}

} // namespace

TEST(DirectoryLayout, ChildrenFormRedBlackTreesInNameOrder) {
    std::string path = kntest::ScratchFolder() + "/tree.cfb";
    const int counts[] = {1, 2, 3, 4, 7, 8, 9, 40};
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        for (int n : counts) {
            Ref<IStorage> sub;
            ASSERT_EQ(MakeStorage(root.get(), "s" + std::to_string(n), sub), S_OK);
            for (int i = 0; i < n; ++i) {
                // Names of several lengths and cases, in no particular order.
                std::string name = std::string(size_t(1 + (i * 7) % 5), char('a' + (i * 11) % 26)) +
                                   (i % 2 ? "X" : "y") + std::to_string(i);
                ASSERT_EQ(PutStream(sub.get(), name, Pattern(10, uint32_t(i))), S_OK);
            }
        }
    }
    Layout f{ReadFile(path)};
    ASSERT_EQ(f.bytes[f.Entry(0) + 67], 1) << "the root entry is black";
    std::vector<std::string> top;
    uint32_t rootChild = Get32(f.bytes, f.Entry(0) + 76);
    EXPECT_EQ(f.bytes[f.Entry(rootChild) + 67], 1) << "a tree's root is black";
    CheckTree(f, rootChild, top);
    EXPECT_EQ(top.size(), std::size(counts));
    for (int n : counts) {
        uint32_t storage = f.Find("s" + std::to_string(n));
        uint32_t child = Get32(f.bytes, f.Entry(storage) + 76);
        EXPECT_EQ(f.bytes[f.Entry(child) + 67], 1) << "a tree's root is black";
        std::vector<std::string> names;
        CheckTree(f, child, names);
        ASSERT_EQ(names.size(), size_t(n));
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_TRUE(Before(names[i - 1], names[i])) << names[i - 1] << " before " << names[i];
    }
}
