#pragma once
// Message codes and module numbers of the suite's error record (ErrInfo.h).
// A failing function records a message code and the number of the module it
// belongs to; callers compare the codes below, 0 meaning nothing recorded.

// Message codes.
constexpr int C32ERR_NOMEMORY = 1001;      // out of memory
constexpr int C32ERR_BADARGUMENT = 3200;   // bad argument
constexpr int C32ERR_CANNOTOPEN = 4003;    // a file cannot be opened
constexpr int C32ERR_BADPROJECT = 4020;    // a malformed project file
constexpr int C32ERR_PLUGINMISSING = 4029; // a plug-in file or entry point is missing
constexpr int C32ERR_CANCELLED = 5200;     // cancelled by the user

// Module numbers, by library.
// The renderer host: 16011 and 19201 ... 19210.
constexpr int C32MOD_RENDERHOST = 16011;
constexpr int C32MOD_RENDERHOST_FIRST = 19201;
constexpr int C32MOD_RENDERHOST_LAST = 19210;
// The render source.
constexpr int C32MOD_RENDERSOURCE = 19241;
// The filter catalog: 19543 ... 19546.
constexpr int C32MOD_FILTERCATALOG_FIRST = 19543;
constexpr int C32MOD_FILTERCATALOG_LAST = 19546;
// The audio plug-in host.
constexpr int C32MOD_APSHOST = 2401;
// The transitions.
constexpr int C32MOD_TRANSITIONS_FIRST = 19151;
constexpr int C32MOD_TRANSITIONS_SECOND = 19161;
// The project reader.
constexpr int C32MOD_PROJREADER_FIRST = 19651;
constexpr int C32MOD_PROJREADER_SECOND = 19652;
constexpr int C32MOD_PROJREADER_THIRD = 19653;
constexpr int C32MOD_PROJREADER_FOURTH = 19655;
// The clip library.
constexpr int C32MOD_CLIPVANE_FIRST = 15001;
constexpr int C32MOD_CLIPVANE_SECOND = 15101;
constexpr int C32MOD_CLIPVANE_THIRD = 15431;
constexpr int C32MOD_CLIPVANE_FOURTH = 19162;
