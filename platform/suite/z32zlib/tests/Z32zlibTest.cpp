// Block compression: streams both ways against zlib's own one-call
// functions, the exact capacity, and the streams that must be refused.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/suite/z32zlib/BlockWorkers.h"
#include "platform/suite/z32zlib/Z32zlib.h"

namespace {

// Bytes that compress somewhat: runs and a slowly changing ramp.
std::vector<BYTE> Sample(size_t n) {
    std::vector<BYTE> v(n);
    // The seed is fixed, so two calls give the same bytes and a shorter sample is the start of a
    // longer one.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Of each three stretches of 97 bytes the first takes the generator's top byte, which
        // hardly compresses; the other two take a ramp that holds each value for 13 bytes. So i =
        // 97 to 103 gives 7 and i = 104 gives 8.
        v[i] = (i / 97) % 3 ? static_cast<BYTE>(i / 13) : static_cast<BYTE>(x >> 24);
    }
    return v;
}

// The reference stream, made by zlib's compress at its default level. compressBound gives room for
// the worst case, and n goes in as the capacity and comes back as the length the vector is cut to.
std::vector<BYTE> ZlibCompress(const std::vector<BYTE>& src) {
    uLongf n = compressBound(src.size());
    std::vector<BYTE> out(n);
    EXPECT_EQ(compress(out.data(), &n, src.data(), src.size()), Z_OK);
    out.resize(n);
    return out;
}

// The same steps through zzCompress, so that the two results can be compared byte for byte.
std::vector<BYTE> Compress(const std::vector<BYTE>& src) {
    DWORD n = static_cast<DWORD>(compressBound(src.size()));
    std::vector<BYTE> out(n);
    EXPECT_EQ(zzCompress(static_cast<DWORD>(src.size()), src.data(), &n, out.data()), 1);
    out.resize(n);
    return out;
}

TEST(Z32zlib, StreamsRoundTripAndAreReadByZlib) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{64000}}) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> src = Sample(size);
        const std::vector<BYTE> packed = Compress(src);
        // Ours, read by zlib's one-call inflate.
        std::vector<BYTE> back(src.size() + 1);
        // The buffer has one byte more than the source: its pointer is not null for size 0, and a
        // stream that gave a byte too many would show in n.
        uLongf n = back.size();
        ASSERT_EQ(uncompress(back.data(), &n, packed.data(), packed.size()), Z_OK);
        EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + static_cast<long>(n)), src);
        // zlib's, read by ours into a block of exactly the right size.
        const std::vector<BYTE> theirs = ZlibCompress(src);
        // For size 0 this vector is empty and its pointer may be null; with a length of 0 the call
        // must still succeed.
        std::vector<BYTE> out(src.size());
        DWORD m = static_cast<DWORD>(out.size());
        ASSERT_EQ(zzDecompress(static_cast<DWORD>(theirs.size()), theirs.data(), &m, out.data()), 1);
        EXPECT_EQ(m, src.size());
        EXPECT_EQ(out, src);
    }
}

TEST(Z32zlib, CapacityOneByteShortFailsBothWays) {
    const std::vector<BYTE> src = Sample(5000);
    const std::vector<BYTE> packed = Compress(src);
    std::vector<BYTE> out(src.size());
    // Room for 4999 of the 5000 bytes. The call must refuse and leave the length word as it was.
    DWORD n = static_cast<DWORD>(src.size() - 1);
    EXPECT_EQ(zzDecompress(static_cast<DWORD>(packed.size()), packed.data(), &n, out.data()), 0);
    EXPECT_EQ(n, src.size() - 1);

    // The first compression told how long the stream is, so the same source must fit a buffer of
    // exactly that length and fail with one byte less.
    std::vector<BYTE> again(packed.size());
    DWORD exact = static_cast<DWORD>(packed.size());
    EXPECT_EQ(zzCompress(static_cast<DWORD>(src.size()), src.data(), &exact, again.data()), 1);
    EXPECT_EQ(exact, packed.size());
    DWORD shortBy1 = static_cast<DWORD>(packed.size() - 1);
    EXPECT_EQ(zzCompress(static_cast<DWORD>(src.size()), src.data(), &shortBy1, again.data()), 0);
    EXPECT_EQ(shortBy1, packed.size() - 1);
}

TEST(Z32zlib, DamagedStreamsAreRefused) {
    const std::vector<BYTE> src = Sample(3000);
    const std::vector<BYTE> packed = Compress(src);
    std::vector<BYTE> garbage = Sample(200);
    std::vector<BYTE> trailing = packed;
    trailing.push_back(0);
    std::vector<BYTE> flipped = packed;
    // The middle of the stream lies in the deflate data, away from the header and the check value.
    flipped[packed.size() / 2] ^= 0x5A;
    std::vector<BYTE> badCheck = packed;
    // The last byte belongs to the Adler-32 check, so the data itself decodes whole and only the
    // comparison at the end can refuse it.
    badCheck.back() ^= 1;
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated by one byte", std::vector<BYTE>(packed.begin(), packed.end() - 1)},
        {"truncated to half", std::vector<BYTE>(packed.begin(), packed.begin() + packed.size() / 2)},
        {"header only", std::vector<BYTE>(packed.begin(), packed.begin() + 2)},
        {"garbage", garbage},
        {"followed by a byte", trailing},
        {"flipped bits", flipped},
        {"wrong check value", badCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer has 100 bytes more than the intact source needs, so a refusal cannot be
        // blamed on a capacity too small for the source.
        std::vector<BYTE> out(src.size() + 100);
        DWORD n = static_cast<DWORD>(out.size());
        EXPECT_EQ(zzDecompress(static_cast<DWORD>(c.bytes.size()), c.bytes.data(), &n, out.data()), 0);
        EXPECT_EQ(n, out.size());
    }
}

// One pointer at a time is null while the other arguments stay usable; the length word must come
// through all the refusals unchanged.
TEST(Z32zlib, MissingBuffersAreRefused) {
    const std::vector<BYTE> src = Sample(10);
    BYTE out[64];
    DWORD n = sizeof out;
    EXPECT_EQ(zzCompress(10, src.data(), nullptr, out), 0);
    EXPECT_EQ(zzCompress(10, nullptr, &n, out), 0);
    EXPECT_EQ(zzCompress(10, src.data(), &n, nullptr), 0);
    EXPECT_EQ(zzDecompress(10, nullptr, &n, out), 0);
    EXPECT_EQ(n, sizeof out);
}

} // namespace

// The compressor and decompressor are kept per thread and reset between
// blocks: whatever came before (a block that did not fit, a damaged stream,
// blocks of other sizes, another thread's work), each block must come out as
// the very bytes zlib's one-call compress gives, and read back whole.
TEST(Z32zlib, EveryBlockIsTheOneCallStreamWhateverCameBefore) {
    auto run = [](uint32_t seed) {
        // The seed only varies the lengths: 65283 and 20 bytes for seed 3, 65287 and 24 for seed
        // 7.
        const std::vector<BYTE> big = Sample(65280 + seed), small = Sample(17 + seed);
        std::vector<BYTE> junk = ZlibCompress(big);
        junk[junk.size() / 2] ^= 0x5A;
        for (int round = 0; round < 3; ++round) {
            // Going from big to small and back to big would show any state that a longer or
            // shorter block left behind.
            for (const std::vector<BYTE>* src : {&big, &small, &big}) {
                EXPECT_EQ(Compress(*src), ZlibCompress(*src));
                // A block that does not fit, then a damaged one to read.
                std::vector<BYTE> tiny(8);
                DWORD n = static_cast<DWORD>(tiny.size());
                // Eight bytes cannot hold even the small block: header and check take six of them,
                // and its bytes all come from the generator's stretch.
                EXPECT_EQ(zzCompress(static_cast<DWORD>(src->size()), src->data(), &n, tiny.data()), 0);
                // Sized for the big block, so the one buffer serves the damaged stream and the
                // good one after it; only the first m bytes are compared.
                std::vector<BYTE> out(big.size());
                DWORD m = static_cast<DWORD>(out.size());
                EXPECT_EQ(zzDecompress(static_cast<DWORD>(junk.size()), junk.data(), &m, out.data()), 0);
                // And the next block reads back exactly.
                const std::vector<BYTE> packed = Compress(*src);
                m = static_cast<DWORD>(src->size());
                ASSERT_EQ(zzDecompress(static_cast<DWORD>(packed.size()), packed.data(), &m, out.data()), 1);
                EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + m), *src);
            }
        }
    };
    // Both runs overlap in time, each on its own thread and with its own lengths. The join has to
    // come before the test ends, as a thread object destroyed while joinable ends the program.
    std::thread other(run, 7);
    run(3);
    other.join();
}

// ---- blocks side by side ------------------------------------------------------------

TEST(BlockWorkers, EveryBlockRunsOnceAndTheCallReturnsWhenAllHave) {
    // A count of 0 must return without calling the block function; 1000 gives far more blocks than
    // a machine usually has processors.
    for (unsigned count : {0u, 1u, 2u, 7u, 1000u}) {
        SCOPED_TRACE(count);
        // The vector gets its size when it is built because atomics cannot be copied or moved into
        // place later.
        std::vector<std::atomic<int>> runs(count);
        std::atomic<unsigned> finished{0};
        kn::RunBlocksSideBySide(count, [&](unsigned i) {
            runs[i].fetch_add(1);
            finished.fetch_add(1);
        });
        // Read straight after the call: had it returned before the last block ended, this count
        // could fall short, and that block would be using locals about to go away.
        EXPECT_EQ(finished.load(), count);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

TEST(BlockWorkers, BatchesOfSeveralThreadsAtOnceAllFinish) {
    std::vector<std::thread> callers;
    std::atomic<unsigned> total{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                kn::RunBlocksSideBySide(20, [&](unsigned) { total.fetch_add(1); });
        });
    for (std::thread& t : callers)
        t.join();
    // Four callers with 50 batches of 20 blocks make 4000; a block lost or run twice in any batch
    // changes the sum.
    EXPECT_EQ(total.load(), 4u * 50u * 20u);
}

TEST(BlockWorkers, AChildMadeByForkRunsItsBlocksAlone) {
    kn::RunBlocksSideBySide(8, [](unsigned) {}); // the workers exist before the fork
    // Only the thread that calls fork exists in the child. The parent's workers are not there, so
    // a batch that waited for them would never end.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<unsigned> n{0};
        kn::RunBlocksSideBySide(64, [&](unsigned) { n.fetch_add(1); });
        // _exit ends the child without running the exit handlers inherited from the test program;
        // the result travels in the exit status.
        _exit(n.load() == 64 ? 0 : 1);
    }
    int status = -1;
    // waitpid gives 0 while the child still runs, so this polls for up to 500 times 10 ms, about
    // five seconds, instead of blocking on a child that hangs.
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop already collected the child, this call gives -1 and the status from the loop
    // stands; 0 means that it is still running.
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        // The killed child is waited for as well, so that it does not stay behind as a zombie.
        waitpid(child, &status, 0);
        FAIL() << "the child's batch never ended";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
