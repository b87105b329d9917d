#pragma once
// Bringing input into the edit list: one add run adds files (each as a
// video block, an audio block or a linked pair) and silences at two
// insertion points, which advance with every block, and then shows what it
// added.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

// The state of one add run.
struct QFileAddRec {
    LONG videoIndex = 0; // where the next video block goes
    LONG videoBlocksAdded = 0;
    LONG videoQuantsAdded = 0;
    LONG audioIndex = 0;
    LONG audioBlocksAdded = 0;
    LONG audioQuantsAdded = 0;
    LONG videoStartIndex = 0;
    LONG videoStartQuant = 0; // first frame of the block at the video start index
    LONG audioStartIndex = 0;
    LONG audioStartQuant = 0;
    BOOL seqModeGiven = 0; // false: the file is added without sequence detection
    LONG seqMode = 0;
    BOOL report = 0; // tell the user about files that cannot be added
    std::string fileName;
    LONG videoStart = 0;  // first frame, or the unset mark (0)
    LONG videoLength = 0; // frames, or the unset mark (all); 0 adds no video block
    double frameRate = 0; // or the unset real (the file's rate)
    LONG audioStart = 0;
    LONG audioLength = 0;
    double silenceSeconds = 0;
};

void FileAddInit(QFileAddRec& ctx, LONG videoIndex, LONG audioIndex);
// Adds the context's file; true when at least one block was added. With
// updateLinks the links of the blocks already in the lists follow the
// insertions.
bool FileAdd(QFileAddRec& ctx, bool updateLinks);
// Adds a silence of the context's length at the audio index.
bool AudioSilenceAdd(QFileAddRec& ctx);
// Shows the blocks of an add run; true when video blocks were added.
bool FileAddFinish(QFileAddRec& ctx);
// Tells the user why a file could not be added.
void ShowUnsupportedFile(const std::string& fileName);

} // namespace framemill
