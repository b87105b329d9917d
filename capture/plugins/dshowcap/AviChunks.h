#pragma once
// The reel name and time code chunks at the end of a captured AVI file.

namespace dshowcap {

// Appends "ISMP" (the time code text, when given) and "RLNM" (the reel
// name, when given) to the file's last RIFF and raises that RIFF's size by
// what was written; a pre-allocated file is cut at the end of the movie.
// False, and the file as it was, when it is not an AVI file that holds
// together.
bool AppendAviChunks(const char* path, const char* reelName, const char* timeCode);

} // namespace dshowcap
