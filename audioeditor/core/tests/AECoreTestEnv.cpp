/*
 * Gives the tests of the editor's core a fixture, and helpers that build sounds and read them
 * back. SetUp puts the core's globals back to defaults, then creates the buffer pool, the slot
 * table and the work folder; TearDown frees the slots before the pool that holds their buffers.
 * BufferWith turns a format from Pcm and some bytes into a pool buffer, DocWith hangs such a
 * buffer on a new slot, and BufferBytes reads the bytes back.
 */
#include "audioeditor/core/tests/AECoreTestEnv.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "audioeditor/core/AEEdit.h"
#include "platform/kernel/Root.h"
#include "platform/suite/aerc/Aerc.h"

namespace aetest {

void CoreTest::SetUp() {
    driver = std::make_unique<kn::TestDriver>();
    AEhResources = Get_AERC_InstanceHandle();
    AEhwndFrame = nullptr;
    std::snprintf(AEIniPath, sizeof AEIniPath, "%s/%s", kn::WindowsFolder().c_str(), AEString(1035).c_str());
    AEDefaultSettings();
    AEWorkFolder[0] = 0;
    AEFreeSpaceProbe = nullptr;
    AEGlobalAlloc = GlobalAlloc;
    AEHooks = AEUiHooks{};
    ASSERT_EQ(AEInitBufferPool(), 1);
    ASSERT_EQ(AEInitDocSlots(), 1);
    AEDetermineWorkFolder();
}

void CoreTest::TearDown() {
    // The undo record and the clipboard's copy name buffers of this pool.
    AESetUndo(0);
    AEClipboardBuffer = 0;
    AEFreeDocSlots();
    AEFreeBufferPool();
    AEFreeSpaceProbe = nullptr;
    AEGlobalAlloc = GlobalAlloc;
    driver.reset();
}

std::vector<std::string> CoreTest::Boxes() const {
    std::vector<std::string> texts;
    for (const kn::MessageBoxRecord& r : driver->MessageBoxes())
        texts.push_back(r.text);
    return texts;
}

std::string CoreTest::LastPlace() const {
    return std::to_string(AEMessageRequest.dwModule) + "." + std::to_string(AEMessageRequest.dwFunction) + "." +
           std::to_string(AEMessageRequest.dwPlace);
}

PCMWAVEFORMAT Pcm(DWORD rate, WORD channels, WORD bits) {
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

int BufferWith(const PCMWAVEFORMAT& format, const std::vector<BYTE>& bytes, int forceFile) {
    // Whole frames only: 10 bytes of 16-bit stereo, 4 to a frame, make 2 frames, and the last 2
    // bytes are dropped.
    const DWORD frames = static_cast<DWORD>(bytes.size() / format.wf.nBlockAlign);
    const int index = AEAllocBuffer(&format, frames, forceFile);
    if (!index)
        return 0;
    // A sound of no frames skips the lock and the write and still returns its index.
    if (frames && (!AELockBuffer(index) || !AEWriteAt(index, 0, frames, bytes.data()) || !AEUnlockBuffer(index)))
        return 0;
    return index;
}

// A missing buffer, a failed read and a sound of no frames all give an empty vector.
std::vector<BYTE> BufferBytes(int index) {
    AEBufferRec* b = AEBuffer(index);
    if (!b)
        return {};
    std::vector<BYTE> bytes(AEFrameBytes(b->frames, b->format));
    const DWORD frames = b->frames;
    if (frames && (!AELockBuffer(index) || !AEReadAt(index, 0, frames, bytes.data()) || !AEUnlockBuffer(index)))
        return {};
    return bytes;
}

std::vector<BYTE> Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

std::vector<std::string> FilesWithPrefix(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    // Searching from position 0 can match only at the start of the name. With the error code, a
    // missing folder gives no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// Returns 0 when no slot is free or the buffer cannot be made; in the second case the slot is
// already taken and active.
int DocWith(const PCMWAVEFORMAT& format, const std::vector<BYTE>& bytes, int forceFile) {
    const int slot = AENewDocSlot(0, 1, nullptr);
    if (!slot)
        return 0;
    AEDocSlots[slot].buffer = BufferWith(format, bytes, forceFile);
    AECurDoc = slot;
    return AEDocSlots[slot].buffer ? slot : 0;
}

} // namespace aetest
