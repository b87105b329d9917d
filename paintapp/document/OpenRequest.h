#pragma once
// How the opening commands and the command line tell a new document what to
// open, and the command-line parser that fills it.

#include <cstdint>
#include <memory>
#include <string>

// Data the work-file dialog hands to the work-file loader (a new place of the
// base video). Opaque here.
struct FrbRelinkData {
    virtual ~FrbRelinkData() = default;
};

// Kinds of file an open asks for.
enum : int32_t {
    FRB_OPEN_UNSET = 0, // opened as a work file
    FRB_OPEN_VIDEO = 1,
    FRB_OPEN_IMAGE = 2,
    FRB_OPEN_WORKFILE = 3,
    FRB_OPEN_ANY = 52, // tried as video, then image, then work file
};

struct OpenRequest {
    int32_t nKind = FRB_OPEN_UNSET;
    int32_t nWorkFirst = 1;  // 1-based first frame loaded from a work file
    int32_t nWorkLast = -1;  // 1-based last frame, -1 = to the end
    int32_t nVideoFirst = 0; // 0-based first frame of a video used
    int32_t nVideoLast = -1; // 0-based last frame, -1 = to the end
    int32_t nImageCount = 30;
    // Rate of an opened image = numerator / denominator. The numerator holds
    // thousandths of any rate up to the largest the command line can give.
    uint32_t nRateNum = 30;
    uint32_t nRateDen = 1;
    std::unique_ptr<FrbRelinkData> pRelink;

    // Restores every default; with bKeep 0 the relink data is freed first,
    // otherwise it is kept.
    void Reset(int bKeep);
    double Rate() const { return nRateDen ? double(nRateNum) / double(nRateDen) : 0.0; }
};

// The process-wide request every open goes through.
OpenRequest& FrbOpenRequest();
// ResetOpenRequest(keep) of the application.
void ResetOpenRequest(int bKeep);

// Longest command line the parser takes (characters, without the end).
constexpr int FRB_CMDLINE_MAX = 4096;

// What a command line asks for.
struct FrbCommandLine {
    std::string strFile; // the file to open as written (trimmed); empty: none
    bool bPresent = false; // /P
};

// Parses a command line of nLength characters (stopping early at a NUL) into
// the request and the file. The request is reset first and its kind set to
// 52. Leading blank-separated words of exactly "/", a switch letter and a
// value of the switch's syntax are switches; "--" ends the switches; the
// first other word starts the file name, which runs to the end of the text,
// with blanks and double quotes trimmed at both ends. A file with extension
// "zfb" and no kind switch is a work file. Without a file the request is
// reset again.
//
// Returns 1 with a file to open, 0 without one, and -1 (error 4027 recorded
// with the start of the text) for a line over FRB_CMDLINE_MAX characters,
// which leaves the request reset.
int FrbParseCommandLine(const char* pszText, int nLength, OpenRequest& request, FrbCommandLine& out);
