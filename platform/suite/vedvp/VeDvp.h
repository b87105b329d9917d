#pragma once
// The video editor's projects as the capture program sees them: the clips
// of a project (each movie item of its tracks with its file, the start
// time code on its tape, its length and its reel), and the project's
// subject and description. It reads through the project reader and writes
// nothing.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

// One clip: the clip's file, its start on the tape as two words (hours;
// then minutes in bits 0-7, seconds in 8-15 and frames in 16-23), a value
// that is not used, its length in frames and its reel name ("" when the
// project names none). Nonzero goes on, 0 stops.
typedef int(CALLBACK* VEDVPCLIPPROC)(const char* file, const DWORD* start, void* unused, int frames,
                                     const char* reel);

typedef struct tagVEDVPREQUEST {
    const char* pszProject;  // the project file
    VEDVPCLIPPROC pfnClip;
    int nFramesPerSecond;    // out: the project's frame rate (0 when it names none), set before the clips
    void* pUser;             // the caller's own
} VEDVPREQUEST;

// Hands every movie clip of the project's tracks to the callback in track
// order: the number of clips given, 0 when the callback stopped at once,
// or -1 for a file that is not a readable project (the suite's error
// record tells why).
KN_EXTERN_C int veDVPGetMediaFile(VEDVPREQUEST* request);
// The project's subject and description as two new locked movable blocks
// (terminated texts) that the caller unlocks and frees; 1, or 0 for a file
// that is not a project (both then null).
KN_EXTERN_C int veDVPGetSubjectDesciption(const char* path, HGLOBAL* subject, HGLOBAL* description);
