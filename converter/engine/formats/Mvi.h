#pragma once
// The movie layer under the universal layer: opens, reads, creates, writes
// and closes movie and sound files by format id through the format table
// (FFDispatch.h). The format's own record is a tracked block tagged
// "conform.MviOpen.mf.<format>" or "conform.MviCreate.mf.<format>", freed at
// close; the record's views are bound right after opening or creating.

#include <string>

#include "converter/engine/formats/FFDispatch.h"

namespace framemill {

// An unknown id records (12, 1) "Invalid movie format.".
void MviOpen(QMviRec& movie, LONG formatId, const std::string& fileName);
// Quiet for a file open for writing; a frame beyond the frame count records
// (12, 7) "End of movie reached.".
void MviImgSetPos(QMviRec& movie, LONG frame);
void MviImgLoad(QMviRec& movie, Qimg& image, LONG frame, LONG flags);
// A format without sound delivers no samples.
void MviSndLoad(QMviRec& movie, Qsnd& sound, LONG first, LONG flags, LONG count);
// The format id comes from the name (save table).
void MviCreate(QMviRec& movie, const std::string& fileName, const QMviCreateArgs& args);
void MviSetCustomInfo(QMviRec& movie, const std::string* texts);
// A file not open for writing records (12, 2) "Cannot write to movie file.".
void MviImgSave(QMviRec& movie, Qimg& image);
void MviSndSave(QMviRec& movie, Qsnd& sound);
// Closes the format's file, frees its record and zeroes the movie record; a
// record with nothing open is left quietly.
void MviClose(QMviRec& movie);

// The views' values, zero for a record with nothing open.
LONG MviFrameCount(const QMviRec& movie);
LONG MviCurrentFrame(const QMviRec& movie);
LONG MviSamplePos(const QMviRec& movie);
bool MviWriting(const QMviRec& movie);
bool MviKeyFrame(const QMviRec& movie);

} // namespace framemill
