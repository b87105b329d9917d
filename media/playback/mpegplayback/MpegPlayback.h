#pragma once
// The MPEG playback module (mpegplayback.so): the extended playback module
// for MPEG-1 video and audio elementary streams. A programme's file ranges
// become the cut lists of the MPEG source filter's graph, cut at groups of
// pictures; an item that starts or ends inside a GOP has the partial GOPs at
// its ends rendered by the host into small segment files ("~mzpb0001.mpg"),
// which play before and after the GOP-aligned middle of the source.
//
// Segment folders come from "quarro32.ini", section "PFM": the temporary
// folder, then "PreviewPrefPath2" to "PreviewPrefPath4"; the first folder
// whose "PreviewPrefPathNCheck" is non-zero takes new segment files. A
// module holds an advisory lock on "~mzpb.lck" in each folder it uses and
// deletes left-over segment files only where it holds that lock, so that a
// second instance never removes the live files of another.

#include "media/playback/playbackplug/PlaybackModule.h"

// What zpbCheckSegment hands to the host for an item that plays directly.
typedef struct tagZPBMPEGSEGMENT {
    char szSource[260]; // source file
    int nFirst;         // first source frame played from the source (the GOP start when a head exists)
    int nEnd;           // end source frame, exclusive (after the last whole GOP when a tail exists)
    char szHead[260];   // head file, empty when none
    DWORD dwHeadSize;
    int nHeadFrames;
    char szTail[260]; // tail file, empty when none
    DWORD dwTailSize;
    int nTailFrames;
    int nAsked; // the item's first source frame as asked
} ZPBMPEGSEGMENT;
static_assert(sizeof(ZPBMPEGSEGMENT) == 808, "ZPBMPEGSEGMENT is 808 bytes");

// The player handle of zpbOpenEx.
typedef struct tagZPBMPEGHANDLE {
    int nHasAudio;
    int nHasVideo;
    DWORD dwOption;
    DWORD dwOpenTick;
} ZPBMPEGHANDLE;
static_assert(sizeof(ZPBMPEGHANDLE) == 16, "ZPBMPEGHANDLE is 16 bytes");

// The file format number the module plays (MPEG files of the video file
// library), and the second number an audio item may have.
constexpr DWORD kMpegFormatNumber = 2048;
constexpr DWORD kMpegAudioFormatNumber = 4096;
