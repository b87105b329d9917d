#pragma once
// The cue commands without their dialogs: creating a cue at the caret,
// the nearest cue before or after a frame, deleting all cues undoably,
// renaming, the silence test of the go-to-cue filter and the go-to-cue
// list with its search. The program supplies the name dialogs.

#include <string>
#include <vector>

#include "audioeditor/core/AEDoc.h"

// Creates a cue at the slot's caret. While playing the name is the time
// token and no dialog is asked; otherwise askName edits the new name buffer
// (63 characters and a zero) and returns 0 for Cancel. 1 when the cue was
// added (a repeated name is warned about, the cue stays).
int AECreateCueAt(int slot, bool playing, int (*askName)(char* name));
// The cue before (after) a frame nearest to it; of equal distances the one
// of the higher index. -1 when there is none.
int AENearestCueBefore(int slot, LONG frame);
int AENearestCueAfter(int slot, LONG frame);
// Asks first; 1 when the cues were removed (undoable as command 4011).
int AEDeleteAllCuesRun(int slot);
// What follows the rename dialog's OK with the new name already in place:
// a pending delete-all undo becomes final, the document is modified, and a
// name another cue has is warned about.
void AECueRenamed(int slot, int index);
// Whether the cue lies at an edge of 10 ms of digital silence.
int AECueAtSilence(int slot, int index);
// Whether a name given to a new cue (the token in it) is too long for its
// time text: more than 53 characters with the token.
bool AECueNameTooLong(const char* name);

// The list of the go-to-cue dialog: display texts, one silence flag per cue
// (computed once, when the filter first needs it), the cue of every list
// entry and the search position.
struct AECueList {
    int slot = 0;
    std::vector<std::string> texts; // display texts, by cue
    std::vector<std::string> lower; // lower-cased copies for searching
    std::vector<char> silent;       // by cue, valid when silentKnown
    bool silentKnown = false;
    std::vector<int> entries;       // the cue of each list entry
    int searchPos = 0;
};
// Fills the texts of every cue of the slot (entries stay empty).
void AECueListInit(AECueList& list, int slot);
// The entries for the filter state: all cues, or only those at a silence.
void AECueListFill(AECueList& list, bool silenceOnly);
// The next entry from the search position whose text contains the search
// text (case ignored), moving the search position past it; -1 after a full
// cycle without a hit.
int AECueListFind(AECueList& list, const std::string& search);
// ASCII lower case.
std::string AELowerAscii(const std::string& text);

// The filter option of the go-to-cue dialog, kept for the program's run.
extern int AECueSilenceOnly;
