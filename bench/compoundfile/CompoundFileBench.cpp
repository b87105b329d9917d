// Compound-file throughput: the same tree (100 storages of 10 streams of
// 64 KiB) written and read back with our IStorage and with libgsf, in the
// same run on the same disk. Each step runs three times; the best time counts.
//
//   bench_compoundfile [folder]     (default: $TMPDIR or /tmp)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gsf/gsf.h>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"

namespace {

// The tree holds 100 x 10 x 65536 bytes, which is 62.5 MiB. Its contents lie in one flat list,
// storage by storage, so stream 4 of storage 3 is entry 34.
constexpr int kStorages = 100;
constexpr int kStreamsPerStorage = 10;
constexpr size_t kStreamSize = 64 * 1024;
constexpr int kRuns = 3;

// Both libraries write and look up entries by the names made here and in StreamName, which is what
// lets each read the other's file. The format allows 31 characters for a name.
std::string StorageName(int i) {
    return "Storage " + std::to_string(i);
}
std::string StreamName(int j) {
    return "Stream " + std::to_string(j);
}

// The bytes of stream j in storage i, different for every stream.
std::vector<uint8_t> StreamBytes(int i, int j) {
    std::vector<uint8_t> b(kStreamSize);
    // With j below 10, j * 7 stays at 63 or less, under the step of 131 between storages, so no
    // two streams share a seed: storage 2, stream 3 starts from 262 + 21 + 1 = 284.
    uint32_t x = uint32_t(i * 131 + j * 7 + 1);
    for (size_t k = 0; k < b.size(); ++k) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 16 to 23.
        b[k] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// Never returns, so the code after a failed test can rely on what was tested.
[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "bench_compoundfile: %s\n", what);
    std::exit(1);
}

// FAILED looks at the sign bit only, so success codes other than S_OK pass too.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "bench_compoundfile: %s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

// One timed step; `prepare` runs before it, untimed.
double Time(const std::function<void()>& prepare, const std::function<void()>& step) {
    prepare();
    // The clock starts after prepare has returned and cannot be shifted by changes of the system
    // time. The result is in milliseconds, which the throughput figures in main rely on.
    auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// --- ours --------------------------------------------------------------------

void OursWrite(const std::string& path, const std::vector<std::vector<uint8_t>>& data, bool transacted) {
    IStorage* root = nullptr;
    // STGM_CREATE replaces a file that is already there. With STGM_TRANSACTED the root holds
    // changes back until Commit; without it they go straight to the file.
    DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | (transacted ? STGM_TRANSACTED : 0);
    Check(StgCreateDocfile(kn::ToOle(path).c_str(), mode, 0, &root), "StgCreateDocfile");
    for (int i = 0; i < kStorages; ++i) {
        IStorage* sub = nullptr;
        // Elements inside a compound file must be opened with STGM_SHARE_EXCLUSIVE. The
        // substorages are direct in both modes, so only the root needs a Commit.
        Check(root->CreateStorage(kn::ToOle(StorageName(i)).c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                  0, &sub),
              "CreateStorage");
        for (int j = 0; j < kStreamsPerStorage; ++j) {
            IStream* s = nullptr;
            Check(sub->CreateStream(kn::ToOle(StreamName(j)).c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                    0, 0, &s),
                  "CreateStream");
            const std::vector<uint8_t>& b = data[size_t(i * kStreamsPerStorage + j)];
            ULONG n = 0;
            Check(s->Write(b.data(), static_cast<ULONG>(b.size()), &n), "Write");
            // Everything is released from the inside out: the stream before its storage, the
            // storage before the root.
            s->Release();
        }
        sub->Release();
    }
    // Releasing a transacted root without Commit would discard the whole tree. This flag lets the
    // commit leave the data in the disk cache, which keeps the time comparable with libgsf's
    // unsynced write.
    if (transacted)
        Check(root->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE), "Commit");
    root->Release(); // a direct root writes its tables (and syncs) here
}

void OursRead(const std::string& path, const std::vector<std::vector<uint8_t>>& data) {
    IStorage* root = nullptr;
    Check(StgOpenStorage(kn::ToOle(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                         &root),
          "StgOpenStorage");
    // One buffer serves all streams, so the loop does not time allocations.
    std::vector<uint8_t> buf(kStreamSize);
    for (int i = 0; i < kStorages; ++i) {
        IStorage* sub = nullptr;
        Check(root->OpenStorage(kn::ToOle(StorageName(i)).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                nullptr, 0, &sub),
              "OpenStorage");
        for (int j = 0; j < kStreamsPerStorage; ++j) {
            IStream* s = nullptr;
            Check(sub->OpenStream(kn::ToOle(StreamName(j)).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                  0, &s),
                  "OpenStream");
            ULONG n = 0;
            Check(s->Read(buf.data(), static_cast<ULONG>(buf.size()), &n), "Read");
            // A short read would leave bytes of the previous stream in the buffer, so the count is
            // tested along with the contents. The comparison is part of the timed step, as it is
            // in GsfRead, so both readers bear its cost.
            if (n != kStreamSize || buf != data[size_t(i * kStreamsPerStorage + j)])
                Die("our reader returned other bytes");
            s->Release();
        }
        sub->Release();
    }
    root->Release();
}

// --- libgsf ------------------------------------------------------------------

void GsfWrite(const std::string& path, const std::vector<std::vector<uint8_t>>& data) {
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink)
        Die("libgsf cannot create the file");
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    for (int i = 0; i < kStorages; ++i) {
        // TRUE asks for a folder and FALSE, below, for a stream. GSF_OUTFILE only casts, so dir is
        // the same object and one unref gives it back.
        GsfOutfile* dir = GSF_OUTFILE(gsf_outfile_new_child(ole, StorageName(i).c_str(), TRUE));
        for (int j = 0; j < kStreamsPerStorage; ++j) {
            GsfOutput* s = gsf_outfile_new_child(dir, StreamName(j).c_str(), FALSE);
            const std::vector<uint8_t>& b = data[size_t(i * kStreamsPerStorage + j)];
            if (!gsf_output_write(s, b.size(), b.data()))
                Die("libgsf write failed");
            // Closing finishes an output and unref drops the reference to it, in that order.
            // Streams close before their folder, and folders before the whole file.
            gsf_output_close(s);
            g_object_unref(s);
        }
        gsf_output_close(GSF_OUTPUT(dir));
        g_object_unref(dir);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(sink);
}

void GsfRead(const std::string& path, const std::vector<std::vector<uint8_t>>& data) {
    GError* error = nullptr;
    GsfInput* source = gsf_input_stdio_new(path.c_str(), &error);
    if (!source)
        Die("libgsf cannot open the file");
    GsfInfile* ole = gsf_infile_msole_new(source, &error);
    if (!ole)
        Die("libgsf cannot read the file");
    std::vector<uint8_t> buf(kStreamSize);
    for (int i = 0; i < kStorages; ++i) {
        GsfInput* dirInput = gsf_infile_child_by_name(ole, StorageName(i).c_str());
        if (!dirInput)
            Die("libgsf misses a storage");
        GsfInfile* dir = GSF_INFILE(dirInput);
        for (int j = 0; j < kStreamsPerStorage; ++j) {
            GsfInput* s = gsf_infile_child_by_name(dir, StreamName(j).c_str());
            // The order matters: a missing stream stops the test before its size is asked for, and
            // the size is known to fit before the read fills the buffer.
            if (!s || gsf_input_size(s) != gsf_off_t(kStreamSize) ||
                !gsf_input_read(s, kStreamSize, buf.data()))
                Die("libgsf misses a stream");
            if (buf != data[size_t(i * kStreamsPerStorage + j)])
                Die("libgsf returned other bytes");
            g_object_unref(s);
        }
        // This also releases dirInput, which is the same object under another type.
        g_object_unref(dir);
    }
    g_object_unref(ole);
    g_object_unref(source);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before any other libgsf call.
    gsf_init();
    const char* tmp = std::getenv("TMPDIR");
    // An argument wins over TMPDIR, and an empty TMPDIR counts as unset.
    std::string folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    // The process id keeps runs that share a folder from overwriting each other's files.
    std::string ours = folder + "/bench_compoundfile_ours_" + std::to_string(getpid()) + ".cfb";
    std::string theirs = folder + "/bench_compoundfile_gsf_" + std::to_string(getpid()) + ".cfb";

    // Made once before any timing and in the order the flat index expects, storage outside and
    // stream inside.
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < kStorages; ++i)
        for (int j = 0; j < kStreamsPerStorage; ++j)
            data.push_back(StreamBytes(i, j));

    // The steps take turns, so that both libraries meet the same state of
    // the disk cache; old files are deleted before a write, untimed.
    auto none = [] {};
    // In the first round there is no file yet; the failing unlink is ignored.
    auto removeOurs = [&] { ::unlink(ours.c_str()); };
    auto removeTheirs = [&] { ::unlink(theirs.c_str()); };
    // Larger than any real time, so the first round always replaces it.
    double oursWriteDirect = 1e30, oursWriteTransacted = 1e30, oursReadDirect = 1e30, oursRead = 1e30;
    double gsfWrite = 1e30, gsfRead = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        // Each read must directly follow its own write. Both of our modes use the same file name,
        // so the direct read has to run before the transacted write replaces the file it measures.
        oursWriteDirect = std::min(oursWriteDirect, Time(removeOurs, [&] { OursWrite(ours, data, false); }));
        oursReadDirect = std::min(oursReadDirect, Time(none, [&] { OursRead(ours, data); }));
        gsfWrite = std::min(gsfWrite, Time(removeTheirs, [&] { GsfWrite(theirs, data); }));
        gsfRead = std::min(gsfRead, Time(none, [&] { GsfRead(theirs, data); }));
        oursWriteTransacted =
            std::min(oursWriteTransacted, Time(removeOurs, [&] { OursWrite(ours, data, true); }));
        oursRead = std::min(oursRead, Time(none, [&] { OursRead(ours, data); }));
    }
    // Each reads the other's file too (not timed).
    OursRead(theirs, data);
    // Our file now comes from the last transacted write. Any difference ends the program, so the
    // closing "ok" line is reached only when both cross reads matched.
    GsfRead(ours, data);

    const double mib = double(kStorages) * kStreamsPerStorage * kStreamSize / (1024.0 * 1024.0);
    std::printf("compound file: %d storages x %d streams x %zu KiB = %.1f MiB, in %s, best of %d\n",
                kStorages, kStreamsPerStorage, kStreamSize / 1024, mib, folder.c_str(), kRuns);
    // Times are in milliseconds, hence the factor 1000: 62.5 MiB in 250 ms is 250 MiB/s.
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "ours, write (direct, synced at release)", oursWriteDirect,
                mib / oursWriteDirect * 1000);
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "ours, write (transacted, commit without sync)",
                oursWriteTransacted, mib / oursWriteTransacted * 1000);
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "libgsf, write (no sync)", gsfWrite,
                mib / gsfWrite * 1000);
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "ours, read (file from the direct write)", oursReadDirect,
                mib / oursReadDirect * 1000);
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "ours, read", oursRead, mib / oursRead * 1000);
    std::printf("  %-44s %9.1f ms  %7.1f MiB/s\n", "libgsf, read", gsfRead, mib / gsfRead * 1000);
    // These are ratios of times, so a value below 1 means ours is faster: 50 ms against 100 ms
    // prints 0.50. The read ratio uses the file from the transacted write.
    std::printf("  ratio ours/libgsf: write %.2f (transacted) %.2f (direct), read %.2f\n",
                oursWriteTransacted / gsfWrite, oursWriteDirect / gsfWrite, oursRead / gsfRead);
    std::printf("  each reads the other's file: ok\n");
    ::unlink(ours.c_str());
    ::unlink(theirs.c_str());
    return 0;
}
