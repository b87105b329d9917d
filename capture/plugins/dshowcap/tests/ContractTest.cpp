// What every capture plug-in of the build answers through its entry point,
// whatever devices it drives: the ids without an effect, the error ids, the
// driver list's bounds, the blocks it hands out and the calling order.

#include <cstring>
#include <string>

#include "capture/plugins/dshowcap/tests/PluginHost.h"
#include "platform/kernel/Memory.h"

using captest::PluginHost;

namespace {

class CaptureContract : public ::testing::TestWithParam<const char*>, public PluginHost {
protected:
    void SetUp() override {
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
        Open(GetParam());
    }
    void TearDown() override {
        Close();
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
    }
};

} // namespace

TEST_P(CaptureContract, IdsAnswerByTheInterfaceRules) {
    // Before id 1 the device ids do nothing.
    EXPECT_EQ(Call(CAPFN_CONNECT, 0), 1);
    Init();
    EXPECT_EQ(init_.dwPluginWord, static_cast<DWORD>(CAPINIT_PLUGIN_WORD));
    for (LONG id : {0L, 33L, 12L, 13L, 24L, 25L, 26L, 28L}) {
        EXPECT_EQ(Call(id, 0), 1) << id;
        EXPECT_EQ(Error(), 0) << id;
    }
    // A failure's code, cleared by the next call that succeeds.
    EXPECT_EQ(Call(CAPFN_CONNECT, 7), 0);
    EXPECT_EQ(Error(), 2002);
    LONG count = 0;
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
    EXPECT_EQ(Error(), 0);
    ASSERT_EQ(count, 1);
    // Indexes outside the list leave the record alone.
    CAPDRVDESC desc;
    for (LONG index : {static_cast<LONG>(-1), count}) {
        std::memset(&desc, 0x5A, sizeof desc);
        desc.nIndex = index;
        EXPECT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 0) << index;
        EXPECT_EQ(static_cast<unsigned char>(desc.szName[0]), 0x5A);
        EXPECT_EQ(static_cast<unsigned char>(desc.szVersion[255]), 0x5A);
    }
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    // A second video format frees the first block.
    BITMAPINFOHEADER* first = nullptr;
    BITMAPINFOHEADER* second = nullptr;
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &first), 1);
    HGLOBAL block = GlobalHandle(first);
    ASSERT_TRUE(kn::IsGlobalHandle(block));
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &second), 1);
    // Either the block is gone, or its place was taken by the new one.
    EXPECT_TRUE(!kn::IsGlobalHandle(block) || GlobalHandle(second) == block);
}

TEST_P(CaptureContract, ErrorsOfACaptureAndTheirTexts) {
    InitAndPreview();
    // A start the host refuses: code 1, which has no text.
    cb_.answer = [](LONG kind) { return kind == CAPCB_START ? 0 : 1; };
    std::string file = kntest::ScratchFolder("contract") + "/refused";
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwTimeLimitMs = 1000;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    EXPECT_EQ(Error(), 1);
    char* text = nullptr;
    EXPECT_EQ(Call(CAPFN_GET_ERROR_TEXT, &text), 0);
    // A file that cannot be pre-allocated: 1012, read as 2012, with its text.
    cb_.answer = nullptr;
    std::string missing = kntest::ScratchFolder("contract") + "/no/such/folder/file";
    r.pszFile = missing.c_str();
    r.dwPreallocMB = 1;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    EXPECT_EQ(Error(), 2012);
    EXPECT_EQ(ErrorText(), "The capture file cannot be pre-allocated.");
}

// The order a host keeps: init, connect, preview, capture, disconnect,
// uninit; after uninit the ids do nothing again.
TEST_P(CaptureContract, TheCallingOrder) {
    InitAndPreview();
    void* frame = nullptr;
    driver_.Advance(200);
    EXPECT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 1) << Error();
    std::string file = kntest::ScratchFolder("contract") + "/order";
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.dwTimeLimitMs = 400;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    CAPSTATREC status{};
    EXPECT_EQ(Call(CAPFN_GET_STATUS, &status), 1);
    EXPECT_EQ(Call(CAPFN_DISCONNECT), 1);
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1) << "without a device a mode changes nothing";
    EXPECT_EQ(Call(CAPFN_UNINIT), 1);
    EXPECT_EQ(Call(CAPFN_CONNECT, 0), 1);
    EXPECT_EQ(Call(CAPFN_UNINIT), 1);
}

INSTANTIATE_TEST_SUITE_P(Plugins, CaptureContract, ::testing::Values("dshowcapdev", "mpegcapdev"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
