#pragma once
// Reading a document's sound, cue points, texts and preview picture through
// the video file library, and the host side of saving: the save record, the
// save callback the library pulls the sound through, and the preview
// picture a user picks for the save dialog.

#include <cstddef>

#include "audioeditor/core/AEDoc.h"

// Format identifiers the editor treats specially.
#define AE_FORMAT_WAVE 256
#define AE_FORMAT_MPEG 2048
#define AE_FORMAT_OTHER 4096

// A new buffer holding the slot's file's audio (fileInfo), read in chunks
// of a second with progress; 0 on failure (with its message) or cancel.
int AELoadAudio(int slot);
// The file's cue points (misc data 111) into the slot; cueCount 0 when it
// has none or they cannot be read.
void AEReadCues(LPVIOFILEINFO info, int slot);
// Takes the cue records of a misc-data 111 block (a 4-byte header, then
// 68-byte records: a 32-bit position and a 64-byte name) into the slot: at
// most `count` and at most 1024, never past `bytes`. Returns the cues taken.
int AETakeCueRecords(int slot, const BYTE* block, size_t bytes, int count);
// The file's texts 102 and 101 and its preview picture.
void AEReadFileTexts(int slot);

// Fills a save record from the document (its buffer's format, frame count,
// save-format index, texts and picture). The record is zeroed first unless
// keep is set.
void AEFillSaveRecord(int slot, LPVIOSAVEINFO info, int keep);
// The slot the save callback serves.
void AESetSaveSlot(int slot);
// Runs the library's save (video when +4 is set, else audio); 1 only when it
// succeeded and was neither cancelled nor failed inside the callback. A
// failure that was no cancel shows message 2103 with the library's details.
int AERunSave(LPVIOSAVEINFO info);
// Whether the last AERunSave was cancelled by the user.
int AESaveWasCancelled();
// The host callback of the library's save functions.
int CALLBACK AESaveCallback(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                            void** out2);

// 1 when the file starts like an MPEG audio layer III stream.
int AEIsLayer3File(LPCSTR path);

// Checks a picture file's bytes after its 14-byte file header (an
// information header and what follows): 0 when it can be used, else the
// code of message 2113 (7 header, 8 planes or depth, 9 colours, 10 pixels
// beyond what was read).
int AECheckPreviewBitmap(const BYTE* packed, size_t bytes);
// Reads a bitmap file as a preview picture (a packed bitmap in a movable
// block, scaled to fit 160 x 120 for 8, 16 and 24 bits). 0 with its
// message (2113, 2001, 2004) when it cannot be used or read.
int AEReadPreviewFile(LPCSTR path, HGLOBAL* picture);
// Whether a wave file's sound is held in reduced form once read: its
// samples are wider than 16 bits, floating point or compressed (read as
// 16-bit PCM). 0 for plain 8- and 16-bit PCM and for files that do not read.
int AEWaveReducedOnRead(LPCSTR path);
