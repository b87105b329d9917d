// Sharing between openers: a root's sharing flags keep out other openers,
// in other processes and in this one.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

// Tries each open in a child process and returns the results, in order.
// Every storage the child opens is released before the next try.
std::vector<HRESULT> TryInOtherProcess(const std::string& path, const std::vector<DWORD>& modes,
                                       bool create) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (DWORD mode : modes) {
            Ref<IStorage> root;
            HRESULT hr = create ? Create(path, mode, root) : Open(path, mode, root);
            if (write(fds[1], &hr, sizeof hr) != sizeof hr)
                _exit(2);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<HRESULT> results;
    HRESULT hr;
    while (read(fds[0], &hr, sizeof hr) == sizeof hr)
        results.push_back(hr);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return results;
}

std::string MakeFile() {
    std::string path = kntest::ScratchFolder() + "/shared.gal";
    Ref<IStorage> root;
    EXPECT_EQ(Create(path, kRW, root), S_OK);
    EXPECT_EQ(PutStream(root.get(), "zHoardTree", Pattern(100, 1)), S_OK);
    return path;
}

const DWORD kGalleryOpen = 0x00010012;     // transacted, share-exclusive, read-write
const DWORD kGalleryReadOnly = 0x00010010; // transacted, share-exclusive, read
const DWORD kReadDenyWrite = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
const DWORD kReadDenyNone = STGM_READ | STGM_SHARE_DENY_NONE;

} // namespace

TEST(Sharing, ExclusiveOpenRefusesEveryOtherProcess) {
    std::string path = MakeFile();
    Ref<IStorage> holder;
    ASSERT_EQ(Open(path, kGalleryOpen, holder), S_OK);
    auto results =
        TryInOtherProcess(path, {kGalleryOpen, kGalleryReadOnly, kReadDenyWrite, kReadDenyNone}, false);
    EXPECT_EQ(results, std::vector<HRESULT>(4, STG_E_SHAREVIOLATION));
    // Creating over it is refused too, and leaves the file whole.
    results = TryInOtherProcess(path, {DWORD(0x00011012)}, true);
    EXPECT_EQ(results, std::vector<HRESULT>{STG_E_SHAREVIOLATION});
    EXPECT_EQ(GetStream(holder.get(), "zHoardTree"), Pattern(100, 1));
    holder.reset();
    results = TryInOtherProcess(path, {kGalleryOpen}, false);
    EXPECT_EQ(results, std::vector<HRESULT>{S_OK});
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(GetStream(root.get(), "zHoardTree"), Pattern(100, 1));
}

TEST(Sharing, ReadersThatDenyWritingShareTheFile) {
    std::string path = MakeFile();
    Ref<IStorage> reader;
    ASSERT_EQ(Open(path, kReadDenyWrite, reader), S_OK);
    auto results = TryInOtherProcess(path,
                                     {kReadDenyWrite, kReadDenyNone, kGalleryOpen, kGalleryReadOnly,
                                      DWORD(STGM_READWRITE | STGM_SHARE_DENY_NONE)},
                                     false);
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, STG_E_SHAREVIOLATION, STG_E_SHAREVIOLATION,
                                             STG_E_SHAREVIOLATION}));
}

TEST(Sharing, OpenersInOneProcessAreKeptApartToo) {
    std::string path = MakeFile();
    Ref<IStorage> first, second;
    ASSERT_EQ(Open(path, kGalleryOpen, first), S_OK);
    EXPECT_EQ(Open(path, kGalleryReadOnly, second), STG_E_SHAREVIOLATION);
    first.reset();
    EXPECT_EQ(Open(path, kGalleryReadOnly, second), S_OK);
    // A writer that allows others to read does not let a writer in.
    second.reset();
    const DWORD writerDenyWrite = STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
    ASSERT_EQ(Open(path, writerDenyWrite, first), S_OK);
    EXPECT_EQ(Open(path, kReadDenyNone, second), S_OK);
    second.reset();
    EXPECT_EQ(Open(path, STGM_READWRITE | STGM_SHARE_DENY_NONE, second), STG_E_SHAREVIOLATION);
    EXPECT_EQ(Open(path, kReadDenyWrite, second), STG_E_SHAREVIOLATION); // it would deny the writer
}
