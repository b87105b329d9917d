// Transacted storages: changes stay private until Commit, Revert and an
// uncommitted release drop them, and a commit that fails part-way leaves
// the file as it was.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/com/SectorFile.h"
#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

constexpr DWORD kTransacted = kRW | STGM_TRANSACTED;

std::string NewPath(const char* name) {
    return kntest::ScratchFolder() + "/" + name;
}

// State A: what the file holds before each test changes it.
void WriteStateA(const std::string& path) {
    // The root is direct, not transacted, so releasing it is enough to leave the state in the
    // file. The sizes fall on both sides of the format's usual 4096-byte cutoff: "big" and "old"
    // get sectors of their own, "small" and "item" go to the mini stream.
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "big", Pattern(50000, 1)), S_OK);
    ASSERT_EQ(PutStream(root.get(), "small", Pattern(300, 2)), S_OK);
    ASSERT_EQ(PutStream(root.get(), "old", Pattern(7000, 3)), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(MakeStorage(root.get(), "folder", sub), S_OK);
    ASSERT_EQ(PutStream(sub.get(), "item", Pattern(1500, 4)), S_OK);
}

void ExpectStateA(IStorage* root) {
    // Elements are expected by name length first and alphabet second, which puts "small" before
    // "folder/".
    EXPECT_EQ(List(root), (std::vector<std::string>{"big", "old", "small", "folder/"}));
    EXPECT_EQ(GetStream(root, "big"), Pattern(50000, 1));
    EXPECT_EQ(GetStream(root, "small"), Pattern(300, 2));
    EXPECT_EQ(GetStream(root, "old"), Pattern(7000, 3));
    Ref<IStorage> sub;
    ASSERT_EQ(OpenSub(root, "folder", sub, kRead), S_OK);
    EXPECT_EQ(List(sub.get()), std::vector<std::string>{"item"});
    EXPECT_EQ(GetStream(sub.get(), "item"), Pattern(1500, 4));
}

void ExpectFileStateA(const std::string& path) {
    Ref<IStorage> root;
    // kRead is share-exclusive, so every earlier root on this file must be released before this
    // call.
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    ExpectStateA(root.get());
}

// Writes `data` at `offset` into an existing stream.
void Patch(IStorage* storage, const std::string& name, uint64_t offset, const std::vector<uint8_t>& data) {
    Ref<IStream> s;
    // Opening the stream instead of creating it keeps the bytes outside the patch.
    ASSERT_EQ(storage->OpenStream(W(name).c_str(), nullptr, kRW, 0, s.out()), S_OK);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), &n), S_OK);
}

std::vector<uint8_t> Patched(std::vector<uint8_t> base, uint64_t offset, const std::vector<uint8_t>& data) {
    // Models in memory what Patch does to a stream. A patch inside the data keeps the length; one
    // that runs past the end extends it: 1500 bytes patched at 1400 with 8000 become 9400.
    if (base.size() < offset + data.size())
        base.resize(offset + data.size(), 0);
    std::copy(data.begin(), data.end(), base.begin() + static_cast<ptrdiff_t>(offset));
    return base;
}

// State B: every kind of change, to streams in sectors and in the mini
// stream, in place and by replacing them.
void ChangeToStateB(IStorage* root) {
    Patch(root, "big", 1000, Pattern(5000, 11));
    // Starts exactly at the old end, so this is a pure append from 50000 to 60000 bytes.
    Patch(root, "big", 50000, Pattern(10000, 15));
    Patch(root, "small", 10, Pattern(50, 12));
    ASSERT_EQ(root->DestroyElement(W("old").c_str()), S_OK);
    ASSERT_EQ(PutStream(root, "new", Pattern(3000, 13)), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(OpenSub(root, "folder", sub, kTransacted), S_OK);
    // Grows "item" from 1500 to 9400 bytes, across the cutoff, so its data has to leave the mini
    // stream for sectors.
    Patch(sub.get(), "item", 1400, Pattern(8000, 14));
    // This reaches only the root's private state, not the file. Without it the release of sub
    // would drop the patch.
    ASSERT_EQ(sub->Commit(STGC_ONLYIFCURRENT), S_OK);
}

void ExpectStateB(IStorage* root) {
    EXPECT_EQ(List(root), (std::vector<std::string>{"big", "new", "small", "folder/"}));
    EXPECT_EQ(GetStream(root, "big"),
              Patched(Patched(Pattern(50000, 1), 1000, Pattern(5000, 11)), 50000, Pattern(10000, 15)));
    EXPECT_EQ(GetStream(root, "small"), Patched(Pattern(300, 2), 10, Pattern(50, 12)));
    EXPECT_EQ(GetStream(root, "new"), Pattern(3000, 13));
    Ref<IStorage> sub;
    ASSERT_EQ(OpenSub(root, "folder", sub, kRead), S_OK);
    EXPECT_EQ(GetStream(sub.get(), "item"), Patched(Pattern(1500, 4), 1400, Pattern(8000, 14)));
}

// Fails the n-th write to one file (counting from 1); counts when n is 0.
struct FaultAt {
    // The hook holds this object's address, so the object must stay in place while the hook is
    // set. Inside it, this->path is needed because the parameter of the same name has been moved
    // from.
    FaultAt(std::string path, int n) : path(std::move(path)), n(n) {
        kn::cfb::SetWriteFaultHook([this](const std::string& p, uint64_t, size_t) {
            if (p != this->path)
                return false;
            // The count is raised before it is compared, so n = 0 never matches and the object
            // only counts. Just one write fails; those after it go through.
            return ++count == this->n;
        });
    }
    ~FaultAt() { kn::cfb::SetWriteFaultHook({}); }
    std::string path;
    int n;
    int count = 0;
};

} // namespace

TEST(Transactions, RevertAndUncommittedReleaseLeaveTheFile) {
    std::string path = NewPath("revert.cfb");
    WriteStateA(path);
    {
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kTransacted, root), S_OK);
        ChangeToStateB(root.get());
        ExpectStateB(root.get()); // the storage itself sees its changes
        ASSERT_EQ(root->Revert(), S_OK);
        ExpectStateA(root.get());
        // Changing everything again shows that the root still works after Revert, and gives the
        // release something to drop.
        ChangeToStateB(root.get());
    } // released without a commit
    ExpectFileStateA(path);
}

TEST(Transactions, CommitWritesTheChanges) {
    std::string path = NewPath("commit.cfb");
    WriteStateA(path);
    {
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kTransacted, root), S_OK);
        ChangeToStateB(root.get());
        ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
        // Later changes are again private until the next commit.
        ASSERT_EQ(PutStream(root.get(), "late", Pattern(10, 20)), S_OK);
    }
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    // The whole list of names is compared, so a "late" stream that reached the file would fail
    // here.
    ExpectStateB(root.get());
}

TEST(Transactions, NestedStoragesCommitIntoTheirParent) {
    std::string path = NewPath("nested.cfb");
    WriteStateA(path);
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kTransacted, root), S_OK);
    Ref<IStorage> folder;
    ASSERT_EQ(OpenSub(root.get(), "folder", folder, kTransacted), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "item", Pattern(100, 30)), S_OK);
    {
        // Not yet in the parent.
        Ref<IStorage> peek;
        EXPECT_EQ(OpenSub(root.get(), "folder", peek, kRead), STG_E_ACCESSDENIED); // it is open
    }
    ASSERT_EQ(folder->Revert(), S_OK);
    // The folder's own Revert returns it to what its parent holds and leaves it usable.
    EXPECT_EQ(GetStream(folder.get(), "item"), Pattern(1500, 4));
    ASSERT_EQ(PutStream(folder.get(), "item", Pattern(100, 31)), S_OK);
    ASSERT_EQ(folder->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "uncommitted", Pattern(5, 32)), S_OK);
    // The root's revert takes the committed change back and reverts the
    // open storage inside it.
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(folder->Commit(STGC_DEFAULT), STG_E_REVERTED);
    // The folder must be released first, because ExpectStateA opens it again and an element that
    // is open is refused.
    folder.reset();
    ExpectStateA(root.get());

    ASSERT_EQ(OpenSub(root.get(), "folder", folder, kTransacted), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "item", Pattern(100, 33)), S_OK);
    ASSERT_EQ(folder->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "uncommitted", Pattern(5, 34)), S_OK);
    // The root takes only what the folder has committed to it, so "item" reaches the file and
    // "uncommitted" does not.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    folder.reset();
    root.reset();
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    ASSERT_EQ(OpenSub(root.get(), "folder", folder, kRead), S_OK);
    EXPECT_EQ(List(folder.get()), std::vector<std::string>{"item"});
    EXPECT_EQ(GetStream(folder.get(), "item"), Pattern(100, 33));
}

TEST(Transactions, DirectStorageInsideATransactedRoot) {
    std::string path = NewPath("direct-in.cfb");
    WriteStateA(path);
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kTransacted, root), S_OK);
    {
        Ref<IStorage> folder;
        // Opened without STGM_TRANSACTED, the folder has no private state of its own; its writes
        // land in the root's, which still waits for the root's commit.
        ASSERT_EQ(OpenSub(root.get(), "folder", folder, kRW), S_OK);
        ASSERT_EQ(PutStream(folder.get(), "direct", Pattern(10, 40)), S_OK);
        ASSERT_EQ(folder->Commit(STGC_DEFAULT), S_OK); // direct: nothing to do but flush
    }
    Ref<IStorage> folder;
    ASSERT_EQ(OpenSub(root.get(), "folder", folder, kRead), S_OK);
    EXPECT_EQ(GetStream(folder.get(), "direct"), Pattern(10, 40));
    folder.reset();
    root.reset(); // the root itself was not committed
    ExpectFileStateA(path);
}

// Counts the writes of one successful commit, then repeats the same commit on fresh copies,
// failing a different write each time. This relies on equal starting files and equal changes
// giving the same sequence of writes.
TEST(Transactions, FailedCommitLeavesThePreviousStateReadable) {
    std::string original = NewPath("original.cfb");
    WriteStateA(original);
    // Count the writes one commit makes.
    int writes = 0;
    {
        std::string path = NewPath("count.cfb");
        // copy_file refuses an existing target, so each round needs a file name of its own.
        std::filesystem::copy_file(original, path);
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kTransacted, root), S_OK);
        ChangeToStateB(root.get());
        // Set only after the changes, so the count covers the commit alone.
        FaultAt counter(path, 0);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        writes = counter.count;
    }
    ASSERT_GE(writes, 5); // directory, mini stream, mini FAT, FAT, header at least
    for (int n = 1; n <= writes; ++n) {
        std::string path = NewPath(("fail" + std::to_string(n) + ".cfb").c_str());
        std::filesystem::copy_file(original, path);
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kTransacted, root), S_OK);
        ChangeToStateB(root.get());
        {
            // The inner scope removes the hook before the second try and the checks below.
            FaultAt fault(path, n);
            EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT) << "write " << n;
        }
        // True for exactly one round: with at least 5 writes the half is 2 or more and below the
        // total, for example round 4 of 9.
        if (n == writes / 2) {
            // The storage is still whole: a second try succeeds.
            ExpectStateB(root.get());
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
            root.reset();
            Ref<IStorage> again;
            ASSERT_EQ(Open(path, kRead, again), S_OK);
            ExpectStateB(again.get());
            continue;
        }
        root.reset(); // as if the program ended here
        ExpectFileStateA(path);
    }
}

TEST(Transactions, FailedConversionCommitLeavesThePlainFile) {
    std::string path = NewPath("plain.prj");
    std::vector<uint8_t> bytes = Pattern(30000, 50);
    // The number of writes is not measured here; a round whose n is never reached takes the branch
    // that expects success.
    for (int n = 1; n <= 4; ++n) {
        // An earlier round may have converted or lengthened the file, so each starts from the
        // plain bytes again.
        WriteFile(path, bytes);
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kTransacted | STGM_CONVERT, root), STG_S_CONVERTED);
        ASSERT_EQ(PutStream(root.get(), "extra", Pattern(6000, 51)), S_OK);
        {
            FaultAt fault(path, n);
            HRESULT hr = root->Commit(STGC_DEFAULT);
            if (fault.count < n) {
                EXPECT_EQ(hr, S_OK); // fewer writes than n: nothing failed
                // Leaving the scopes this way still clears the hook first and then releases the
                // root.
                continue;
            }
            EXPECT_EQ(hr, STG_E_WRITEFAULT);
        }
        root.reset();
        std::vector<uint8_t> now = ReadFile(path);
        // A failed commit may have added data after the old end, so only the original length is
        // compared and the file may be longer.
        ASSERT_GE(now.size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), now.begin())) << "write " << n;
    }
}

TEST(Transactions, OnlyIfCurrentRefusesACommitOverAnotherOne) {
    std::string path = NewPath("current.cfb");
    WriteStateA(path);
    // Denying nothing is what lets two writers have the file open at once.
    const DWORD shared = STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED;
    Ref<IStorage> first, second;
    ASSERT_EQ(Open(path, shared, first), S_OK);
    ASSERT_EQ(Open(path, shared, second), S_OK);
    ASSERT_EQ(PutStream(first.get(), "small", Pattern(10, 60)), S_OK);
    ASSERT_EQ(first->Commit(STGC_ONLYIFCURRENT), S_OK);
    ASSERT_EQ(PutStream(second.get(), "small", Pattern(10, 61)), S_OK);
    // The second root was opened before the first one's commit, so its view of the file is out of
    // date. The refusal keeps its change pending.
    EXPECT_EQ(second->Commit(STGC_ONLYIFCURRENT), STG_E_NOTCURRENT);
    // Without the only-if-current flag the same pending change is written over the first commit,
    // so seed 61 is what the file ends up with.
    EXPECT_EQ(second->Commit(STGC_OVERWRITE), S_OK);
    first.reset();
    second.reset();
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(GetStream(root.get(), "small"), Pattern(10, 61));
}
