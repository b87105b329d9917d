// The main frame's update rules, start-up choices, marks, steps, volume,
// placement, Center, bar layout and playback sizes.

#include <gtest/gtest.h>

#include <string>

#include "capture/app/core/Frame.h"

using namespace capdesk;

namespace {

// Checks the main frame's decisions as functions of plain values, with no window or driver. The
// three helpers build base states for preview, playback with a file and playback without one; the
// update rules test changes single fields of them and asks whether each menu command is enabled
// and checked. The other tests cover the command line and first view, marks and steps within a
// file, volume levels, window placement, the bar layout and the playback size and rate. No state
// is shared between tests.
FrameState Preview() {
    FrameState s;
    s.modeFlags = kModePreview;
    s.captureAvailable = s.driverConnected = true;
    return s;
}

// A file with both streams open in playback. Cases for a silent file clear the audio flag on a
// copy.
FrameState FilePlayback() {
    FrameState s;
    // Both bits are needed: with the playback bit alone the commands that work on a file are
    // disabled.
    s.modeFlags = kModePlayback | kModeFileOpen;
    s.captureAvailable = s.driverConnected = true;
    s.waveOut = true;
    s.fileHasAudio = s.fileHasVideo = true;
    return s;
}

// Sets the mode and leaves all other fields at their defaults, so cases that need capture, a
// driver or plug-ins must add them.
FrameState EmptyPlayback() {
    FrameState s;
    s.modeFlags = kModePlayback;
    return s;
}

}  // namespace

// Each row gives a command, a state and the two answers expected. Most commands have one row where
// they are allowed and one where a single missing condition disables them, so a new condition
// should bring a pair of rows.
TEST(CapFrame, UpdateRules) {
    struct Case {
        const char* name;
        int command;
        FrameState state;
        bool enabled, checked;
    };
    FrameState overlay = Preview();
    // Assigned, not added, so the preview bit from the helper is gone and only overlay is active.
    overlay.modeFlags = kModeOverlay;
    overlay.overlayCap = true;
    FrameState disconnected = Preview();
    // The mode bit stays set, so Preview is greyed but keeps its check mark: the check follows the
    // mode, the enabling follows the driver.
    disconnected.driverConnected = false;
    FrameState released = EmptyPlayback();
    released.captureAvailable = true;
    // Playback has let go of the driver. Preview must stay enabled in this state, or the user
    // could not get back to it.
    released.driverReleased = true;
    FrameState formats = Preview();
    // One state carries all these capabilities at once; the plain preview state, which sets none
    // of them, serves as the counterpart in the rows that expect a disabled command.
    formats.formatDialog = formats.compressionDialog = formats.displayDialog = formats.sourceDialog =
        formats.propertiesDialog = formats.frameGrab = formats.palettes = true;
    FrameState dv = Preview();
    dv.waveOut = true;
    // The only difference from the wave state below. It disables Audio Format although wave output
    // is there.
    dv.pluginDvFormat = true;
    FrameState wave = Preview();
    wave.waveOut = true;
    // The two door states are copies of this one, so everything they need from it must be set
    // before they are made.
    FrameState deck = Preview();
    deck.deckSelected = true;
    deck.deckShuttle = true;
    deck.deviceControlInit = true;
    deck.deckCanOpen = deck.deckCanClose = true;
    FrameState doorOpen = deck;
    doorOpen.doorOpen = true;
    FrameState doorOpenGone = doorOpen;
    // A deck that is gone no longer blocks capture: Capture Video is disabled with the door open,
    // but enabled again once this is set as well.
    doorOpenGone.deckGone = true;
    FrameState videoOnly = FilePlayback();
    videoOnly.fileHasAudio = false;
    // The stream choice is set along with the missing audio, because the check mark follows the
    // choice and not the streams found in the file.
    videoOnly.avChoice = kCmdVideoOnly;
    FrameState repeat = FilePlayback();
    repeat.repeat = true;
    FrameState clipboardPalette = Preview();
    // Paste Palette depends on the clipboard here: the same preview state without this flag has
    // the command disabled.
    clipboardPalette.paletteOnClipboard = true;
    FrameState display = Preview();
    display.displayWhenCapturing = true;
    FrameState plugins = EmptyPlayback();
    plugins.pluginCount = 2;
    FrameState volume = FilePlayback();
    // The volume items lie ten levels apart from the mute command on, so 40 checks kCmdMute + 4
    // and leaves kCmdMute + 5 enabled but unchecked.
    volume.volumeLevel = 40;
    FrameState noCapture = EmptyPlayback();
    const Case cases[] = {
        {"playback in playback", kCmdPlayback, EmptyPlayback(), true, true},
        {"playback in preview", kCmdPlayback, Preview(), true, false},
        {"preview", kCmdPreview, Preview(), true, true},
        {"preview disconnected", kCmdPreview, disconnected, false, true},
        {"preview with the driver let go for playback", kCmdPreview, released, true, false},
        {"overlay", kCmdOverlay, overlay, true, true},
        {"overlay without the capability", kCmdOverlay, Preview(), false, false},
        {"preview options", kCmdPreviewOptions, Preview(), true, false},
        {"preview options in overlay", kCmdPreviewOptions, overlay, false, false},
        {"video format", kCmdVideoFormat, formats, true, false},
        {"video format without dialog", kCmdVideoFormat, Preview(), false, false},
        {"video format in playback", kCmdVideoFormat, FilePlayback(), false, false},
        {"audio format", kCmdAudioFormat, wave, true, false},
        {"audio format of a DV plug-in", kCmdAudioFormat, dv, false, false},
        {"compression", kCmdVideoCompression, formats, true, false},
        {"display", kCmdVideoDisplay, formats, true, false},
        {"source", kCmdVideoSource, formats, true, false},
        {"properties", kCmdVideoProperties, formats, true, false},
        {"calibration", kCmdCalibration, formats, true, false},
        {"calibration without dialogs", kCmdCalibration, Preview(), false, false},
        {"device control", kCmdDeviceControl, deck, true, false},
        {"device control not initialised", kCmdDeviceControl, Preview(), false, false},
        {"switch plug-in", kCmdSwitchPlugin, plugins, true, false},
        {"switch plug-in without any", kCmdSwitchPlugin, EmptyPlayback(), false, false},
        {"capture video", kCmdCaptureVideo, Preview(), true, false},
        {"capture video without capture", kCmdCaptureVideo, noCapture, false, false},
        {"capture video, door open", kCmdCaptureVideo, doorOpen, false, false},
        {"capture video, door open, deck gone", kCmdCaptureVideo, doorOpenGone, true, false},
        {"batch settings", kCmdBatchSettings, deck, true, false},
        {"batch settings without deck", kCmdBatchSettings, Preview(), false, false},
        {"reel properties", kCmdReelProperties, deck, true, false},
        {"display when capturing", kCmdDisplayWhenCapturing, display, true, true},
        {"display when capturing in playback", kCmdDisplayWhenCapturing, FilePlayback(), false, false},
        {"frame to clipboard with grab", kCmdFrameToClipboard, formats, true, false},
        {"frame to clipboard without grab", kCmdFrameToClipboard, Preview(), false, false},
        {"frame to file in playback", kCmdFrameToFile, FilePlayback(), true, false},
        {"frame to file without a file", kCmdFrameToFile, EmptyPlayback(), false, false},
        {"capture palette", kCmdCapturePalette, formats, true, false},
        {"capture palette in playback", kCmdCapturePalette, FilePlayback(), false, false},
        {"load palette", kCmdLoadPalette, formats, true, false},
        {"save palette without the capability", kCmdSavePalette, Preview(), false, false},
        {"copy palette in playback", kCmdCopyPalette, FilePlayback(), false, false},
        {"paste palette", kCmdPastePalette, Preview(), false, false},
        {"paste palette from the clipboard", kCmdPastePalette, clipboardPalette, true, false},
        {"properties of the file", kCmdProperties, FilePlayback(), true, false},
        {"properties without a file", kCmdProperties, EmptyPlayback(), false, false},
        {"repeat", kCmdRepeat, repeat, true, true},
        {"repeat in preview", kCmdRepeat, Preview(), false, false},
        {"save as", kCmdSaveAs, FilePlayback(), true, false},
        {"save as without a file", kCmdSaveAs, Preview(), false, false},
        {"play a file", kCmdPlay, FilePlayback(), true, false},
        {"play in preview", kCmdPlay, Preview(), false, false},
        {"play to the deck", kCmdPlay, deck, true, false},
        {"play to the deck, door open", kCmdPlay, doorOpen, false, false},
        {"go to", kCmdGoTo, deck, true, false},
        {"go to, door open", kCmdGoTo, doorOpen, false, false},
        {"mark in", kCmdMarkIn, FilePlayback(), true, false},
        {"mark out on a deck", kCmdMarkOut, deck, true, false},
        {"shuttle", kCmdShuttle, deck, true, false},
        {"shuttle without a file", kCmdShuttle, EmptyPlayback(), false, false},
        {"door open", kCmdDoorOpen, deck, true, false},
        {"door open when open", kCmdDoorOpen, doorOpen, false, false},
        {"door close", kCmdDoorClose, doorOpen, true, false},
        {"door close when closed", kCmdDoorClose, deck, false, false},
        {"audio and video", kCmdAudioVideo, FilePlayback(), true, true},
        {"audio and video of a silent file", kCmdAudioVideo, videoOnly, false, false},
        {"video only", kCmdVideoOnly, videoOnly, true, true},
        {"audio only of a silent file", kCmdAudioOnly, videoOnly, false, false},
        {"volume 40 %", kCmdMute + 4, volume, true, true},
        {"volume 50 % at 40", kCmdMute + 5, volume, true, false},
        {"mute at 0", kCmdMute, FilePlayback(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandUpdate u = UpdateCommand(c.command, c.state);
        // A command missing from the update rules shows up here, even in rows that expect it to be
        // disabled and unchecked.
        EXPECT_TRUE(u.known);
        EXPECT_EQ(u.enabled, c.enabled);
        EXPECT_EQ(u.checked, c.checked);
    }
    // A command outside the rules is reported as unknown, which differs from being known and
    // disabled.
    EXPECT_FALSE(UpdateCommand(12345, Preview()).known);
}

TEST(CapFrame, CommandLineAndFirstView) {
    // The result is the text between the quotes, without them and with its spaces kept. No quotes,
    // or a missing closing quote, give an empty string.
    EXPECT_EQ(GetQuotedArgument("  -n \"/data/My Takes/x.avi\" more"), "/data/My Takes/x.avi");
    EXPECT_EQ(GetQuotedArgument("/data/x.avi"), "");
    EXPECT_EQ(GetQuotedArgument("\"unterminated"), "");
    // The switch is an n in either case after a dash or a slash, anywhere on the line, as long as
    // it is a word of its own.
    for (const char* line : {"-n", "/N", "x -N", "/n \"a.avi\""})
        EXPECT_FALSE(SplashWanted(line)) << line;
    // A longer word such as -nx does not count, and neither does -n inside a quoted file name.
    for (const char* line : {"", "-d", "-nx", "\"-n.avi\""})
        EXPECT_TRUE(SplashWanted(line)) << line;

    struct Case {
        bool file, capture;
        unsigned flags;
        bool overlayCap;
        int command;
    } cases[] = {
        {false, true, kModePreview, false, kCmdPreview},
        {false, true, kModePreview | kModeOverlay, true, kCmdPreview},
        {false, true, 0, true, kCmdPlayback},
        {false, true, kModeOverlay, true, kCmdOverlay},
        {false, true, kModeOverlay, false, kCmdPreview},
        {true, true, kModePreview, true, kCmdPlayback},
        {false, false, kModePreview, true, kCmdPlayback},
    };
    // The rows fix an order of precedence. A file on the command line or missing capture leads to
    // playback; otherwise the preview bit beats the overlay bit, overlay without the capability
    // falls back to preview, and no bit at all means playback.
    for (const Case& c : cases)
        EXPECT_EQ(FirstViewCommand(c.file, c.capture, c.flags, c.overlayCap), c.command)
            << c.file << c.capture << c.flags << c.overlayCap;
    EXPECT_EQ(StreamCommandFor(true, true), kCmdAudioVideo);
    // The first argument stands for audio and the second for video; swapping them would exchange
    // the two single-stream commands.
    EXPECT_EQ(StreamCommandFor(true, false), kCmdAudioOnly);
    EXPECT_EQ(StreamCommandFor(false, true), kCmdVideoOnly);
}

TEST(CapFrame, MarksAtTheEndsOfAFile) {
    Marks m{4, 1, 5, 5};  // on the last of 5 frames
    MarkIn(m);
    // Marks count frames from 1 and the current position from 0. Position 4 would give mark in 5,
    // equal to the mark out, so the in stays at 4 and the position steps back to 3.
    EXPECT_EQ(m.markIn, 4);
    EXPECT_EQ(m.markOut, 5);
    EXPECT_EQ(m.current, 3);
    Marks first{0, 1, 5, 5};
    MarkOut(first);
    // The same rule at the other end: position 0 would give mark out 1, equal to the mark in, so
    // the out becomes 2 and the position moves on to 1.
    EXPECT_EQ(first.markOut, 2);
    EXPECT_EQ(first.current, 1);
    Marks mid{2, 1, 5, 5};
    MarkIn(mid);
    // Away from the ends nothing needs correcting: position 2 is frame 3, and the mark out is left
    // alone.
    EXPECT_EQ(mid.markIn, 3);
    EXPECT_EQ(mid.markOut, 5);
    MarkOut(mid);  // current 2: out 3 is not after in 3
    EXPECT_EQ(mid.markOut, 4);
    EXPECT_EQ(mid.current, 3);
}

TEST(CapFrame, StepsNeverPassTheEnds) {
    // The step depends on the length: 1 frame in a file of 5, but 10 in a file of 100.
    EXPECT_EQ(SeekTarget(kCmdForward, 0, 5), 1);
    EXPECT_EQ(SeekTarget(kCmdForward, 4, 5), 4);
    EXPECT_EQ(SeekTarget(kCmdForward, 0, 100), 10);
    // 95 + 10 would be 105; the last valid position is the frame count less one, 99.
    EXPECT_EQ(SeekTarget(kCmdForward, 95, 100), 99);
    EXPECT_EQ(SeekTarget(kCmdRewind, 5, 100), 0);
    EXPECT_EQ(SeekTarget(kCmdNextFrame, 99, 100), 99);
    EXPECT_EQ(SeekTarget(kCmdPrevFrame, 0, 100), 0);
    EXPECT_EQ(SeekTarget(kCmdEnd, 3, 100), 99);
    EXPECT_EQ(SeekTarget(kCmdBegin, 3, 100), 0);
    // An empty file has no last frame, and count - 1 would be -1; the target stays at 0.
    EXPECT_EQ(SeekTarget(kCmdForward, 0, 0), 0);
}

TEST(CapFrame, VolumeItems) {
    EXPECT_EQ(VolumeForLevel(0), 0u);
    // Full volume fills both 16-bit halves, one for each channel.
    EXPECT_EQ(VolumeForLevel(100), 0xFFFFFFFFu);
    // Steps of 5 include levels that lie between two menu items. Reading a volume back must still
    // give a multiple of ten, or no item could be checked for it.
    for (int level = 0; level <= 100; level += 5) {
        int back = LevelForVolume(VolumeForLevel(level));
        EXPECT_EQ(back % 10, 0) << level;
        EXPECT_NE(back, 45);
    }
    EXPECT_EQ(LevelForVolume(VolumeForLevel(40)), 40);
    EXPECT_EQ(VolumeCommandForLevel(LevelForVolume(VolumeForLevel(40))), kCmdMute + 4);
    EXPECT_EQ(VolumeCommandForLevel(0), kCmdMute);
    EXPECT_EQ(VolumeCommandForLevel(100), kCmdVolume100);
    // The larger channel counts.
    EXPECT_EQ(LevelForVolume(0x0000FFFF), 100);
    // The mask clears the low channel, so the 70 has to come from the high one.
    EXPECT_EQ(LevelForVolume(VolumeForLevel(70) & 0xFFFF0000u), 70);
}

TEST(CapFrame, SavedPlacement) {
    // A saved width of 2000 does not fit a 1024 screen. The position is dropped for the default
    // and the window is maximised, although the saved flag says false.
    Placement big = PlaceMainWindow(10, 10, 2000, 900, false, 1024, 768);
    EXPECT_TRUE(big.useDefault);
    EXPECT_TRUE(big.maximised);
    // Four values of -1 stand for no saved placement: the default position, not maximised.
    Placement none = PlaceMainWindow(-1, -1, -1, -1, false, 1024, 768);
    EXPECT_TRUE(none.useDefault);
    EXPECT_FALSE(none.maximised);
    Placement off = PlaceMainWindow(900, -20, 400, 300, true, 1024, 768);
    EXPECT_FALSE(off.useDefault);
    EXPECT_TRUE(off.maximised);
    // 900 + 400 would end at 1300, so the window is moved left to 1024 - 400 = 624. The top of -20
    // becomes 0, and the size and the maximised flag are kept.
    EXPECT_EQ(off.x, 624);
    EXPECT_EQ(off.y, 0);
    EXPECT_EQ(off.width, 400);
}

TEST(CapFrame, CenterAndTheBarLayout) {
    // The third and fourth arguments are added to the video size: 320 + 10 = 330, raised to 360,
    // and 240 + 120 = 360 high.
    CenterResult c = CenterFrame(320, 240, 10, 120, 1024, 768, 50);
    EXPECT_FALSE(c.fillScreen);
    EXPECT_EQ(c.width, 360) << "at least 360 wide";
    EXPECT_EQ(c.x, (1024 - 360) / 2);
    EXPECT_EQ(c.y, (768 - 360) / 2);
    // 700 + 120 = 820 is higher than the 768 screen, so the frame takes the whole screen.
    CenterResult tall = CenterFrame(640, 700, 10, 120, 1024, 768, 50);
    EXPECT_TRUE(tall.fillScreen);
    EXPECT_EQ(tall.width, 1024);
    CenterResult huge = CenterFrame(1024, 768, 10, 120, 1024, 768, 50);
    EXPECT_TRUE(huge.centred);
    // Video as large as the screen is centred itself, with the frame hanging over the edges: the
    // top moves up by the last argument, and x is -5, half of the 10 extra pixels.
    EXPECT_EQ(huge.y, -50);
    EXPECT_EQ(huge.x, (1024 - 1034) / 2);

    // The shuttle bar is docked at a width of 800 but not at 640, and the control bar starts
    // further right on each wider screen.
    EXPECT_FALSE(DefaultBarLayout(640).shuttleDocked);
    EXPECT_EQ(DefaultBarLayout(640).controlX, 115);
    EXPECT_TRUE(DefaultBarLayout(800).shuttleDocked);
    EXPECT_EQ(DefaultBarLayout(800).controlX, 200);
    EXPECT_EQ(DefaultBarLayout(1024).controlX, 310);
}

TEST(CapFrame, PlaybackWindowSizeAndRate) {
    int w = 0, h = 0;
    // A tiny picture gets a window of 160 x 120, while 320 x 240 is used as it is.
    VideoWindowSize(4, 4, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    VideoWindowSize(320, 240, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // The first argument is microseconds per frame, 1,000,000 / 40,000 = 25; the second is frames
    // per second times 1000, and 29970 rounds up to 30.
    EXPECT_EQ(PlaybackFrameRate(40000, 25000), 25);
    EXPECT_EQ(PlaybackFrameRate(0, 29970), 30) << "a header of 0 us per frame takes the file's rate";
    EXPECT_EQ(PlaybackFrameRate(0, 0), 0) << "neither: the caller refuses the file";
    // Five seconds per frame is 0.2 frames a second. It is raised to 1, because 0 already means
    // that no rate was found.
    EXPECT_EQ(PlaybackFrameRate(5000000, 0), 1);
}
