#include "audioeditor/app/tests/AEAppTestEnv.h"

#include <cstdio>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/user/Resources.h"
#include "tests/TestSupport.h"

namespace aetest {

namespace {
void TestAnchor() {}
} // namespace

HINSTANCE EditorTest::Instance() const {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&TestAnchor));
}

void EditorTest::SetUp() {
    driver = std::make_unique<kn::TestDriver>();
    driver->SetMessageFilter([](MSG& msg) { return AEPreTranslate(msg); });
}

bool EditorTest::Start(const std::string& commandLine) {
    int exitCode = 0;
    started = AEStart(Instance(), commandLine.c_str(), SW_SHOW, &exitCode) == 1;
    driver->PumpUntilIdle();
    return started;
}

void EditorTest::Stop() {
    if (!started)
        return;
    for (int i = 0; i < AEDocCount; ++i)
        if (AEDocSlot* d = AEDoc(AEDocOrder[i]))
            d->modified = 0;
    if (AEhwndFrame && IsWindow(AEhwndFrame))
        SendMessageA(AEhwndFrame, WM_CLOSE, 0, 0);
    driver->PumpUntilIdle();
    AEFinish(0);
    started = false;
}

void EditorTest::TearDown() {
    Stop();
    driver.reset();
}

std::vector<std::string> EditorTest::Boxes() const {
    std::vector<std::string> texts;
    for (const kn::MessageBoxRecord& r : driver->MessageBoxes())
        texts.push_back(r.text);
    return texts;
}

std::string EditorTest::LastPlace() const {
    return std::to_string(AEMessageRequest.dwModule) + "." + std::to_string(AEMessageRequest.dwFunction) + "." +
           std::to_string(AEMessageRequest.dwPlace);
}

std::string SoxSound(const std::string& name, int rate, int channels, int bits, double seconds,
                     const std::string& synth) {
    if (!kntest::HaveTool("sox"))
        return "";
    const std::string path = kntest::ScratchFolder("sounds") + "/" + name;
    std::vector<std::string> args = {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                     "-b", std::to_string(bits), path, "synth", std::to_string(seconds)};
    size_t at = 0;
    while (at < synth.size()) {
        const size_t blank = synth.find(' ', at);
        args.push_back(synth.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
    return kntest::RunTool(args) == 0 ? path : "";
}

std::vector<unsigned char> DocBytes(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!b)
        return {};
    std::vector<unsigned char> bytes(AEFrameBytes(b->frames, b->format));
    if (b->frames && (!AELockBuffer(d->buffer) || !AEReadAt(d->buffer, 0, b->frames, bytes.data())))
        return {};
    AEUnlockBuffer(d->buffer);
    return bytes;
}

} // namespace aetest
