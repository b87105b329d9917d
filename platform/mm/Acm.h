#pragma once
// The Audio Compression Manager: conversion streams between wave formats.
//
// What a stream can do:
// - PCM to PCM: any change of sample rate, channel count and sample size
//   (8, 16, 24 or 32 bits); 8-bit samples are unsigned, the others signed.
//   Rates are converted by linear interpolation; over a whole stream,
//   N source frames give exactly floor(N x destination rate / source rate)
//   destination frames, however the source is cut into calls.
// - Compressed to PCM: MS ADPCM, IMA ADPCM, A-law, u-law, GSM 6.10, MPEG
//   audio (layers 1 and 2) and MPEG layer 3 decode to PCM of the source's own
//   rate and channel count, 16 or 8 bits. Other PCM formats take a second
//   stream from that one (acmFormatSuggest names it).
// - Nothing else: encoding to a compressed format is ACMERR_NOTPOSSIBLE.
//
// Streams are synchronous and work without drivers or filters: open them
// with a null driver, a null filter and no callback. A conversion converts
// whole source blocks only while they fit into the destination; what does
// not fit is left unused (cbSrcLengthUsed below cbSrcLength). With
// ACM_STREAMCONVERTF_BLOCKALIGN a trailing part of a block is left unused
// too; without it, the part block is decoded as far as it goes. MPEG audio
// keeps a frame that is not complete yet inside the stream and counts its
// bytes as used.

#include "platform/mm/AcmDialogIds.h"
#include "platform/mm/MmSystem.h"

DECLARE_HANDLE(HACMDRIVERID);
DECLARE_HANDLE(HACMDRIVER);
DECLARE_HANDLE(HACMSTREAM);
DECLARE_HANDLE(HACMOBJ);
using LPHACMSTREAM = HACMSTREAM*;

struct WAVEFILTER;
using LPWAVEFILTER = WAVEFILTER*;

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

#define ACM_STREAMOPENF_QUERY 0x00000001
#define ACM_STREAMOPENF_ASYNC 0x00000002
#define ACM_STREAMOPENF_NONREALTIME 0x00000004

#define ACM_STREAMSIZEF_SOURCE 0x00000000
#define ACM_STREAMSIZEF_DESTINATION 0x00000001
#define ACM_STREAMSIZEF_QUERYMASK 0x0000000F

#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004
#define ACM_STREAMCONVERTF_START 0x00000010
#define ACM_STREAMCONVERTF_END 0x00000020

#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000

#define ACM_FORMATSUGGESTF_WFORMATTAG 0x00010000
#define ACM_FORMATSUGGESTF_NCHANNELS 0x00020000
#define ACM_FORMATSUGGESTF_NSAMPLESPERSEC 0x00040000
#define ACM_FORMATSUGGESTF_WBITSPERSAMPLE 0x00080000
#define ACM_FORMATSUGGESTF_TYPEMASK 0x00FF0000

#define ACM_FORMATTAGDETAILSF_INDEX 0x00000000
#define ACM_FORMATTAGDETAILSF_FORMATTAG 0x00000001
#define ACM_FORMATTAGDETAILSF_LARGESTSIZE 0x00000002
#define ACM_FORMATTAGDETAILSF_QUERYMASK 0x0000000F

#define ACM_METRIC_MAX_SIZE_FORMAT 50

#define ACMDRIVERDETAILS_SUPPORTF_CODEC 0x00000001
#define ACMDRIVERDETAILS_SUPPORTF_CONVERTER 0x00000002
#define ACMDRIVERDETAILS_SUPPORTF_FILTER 0x00000004
#define ACMDRIVERDETAILS_SUPPORTF_HARDWARE 0x00000008

#define ACMFORMATTAGDETAILS_FORMATTAG_CHARS 48

// A conversion request. Set cbStruct to sizeof(ACMSTREAMHEADER), the source
// and destination buffers and lengths, prepare it, convert, unprepare.
typedef struct tACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    LPBYTE pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    LPBYTE pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
} ACMSTREAMHEADER, *PACMSTREAMHEADER, *LPACMSTREAMHEADER;

typedef struct tACMFORMATTAGDETAILS {
    DWORD cbStruct;
    DWORD dwFormatTagIndex;
    DWORD dwFormatTag;
    DWORD cbFormatSize;
    DWORD fdwSupport;
    DWORD cFormats;
    char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
} ACMFORMATTAGDETAILS, *PACMFORMATTAGDETAILS, *LPACMFORMATTAGDETAILS;

// Only the 18-byte records are read: no supported format needs its extra
// bytes, so a cbSize that overstates them is harmless.
KN_EXPORT MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                                 LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                                 DWORD_PTR dwInstance, DWORD fdwOpen);
KN_EXPORT MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);
// SOURCE: the destination bytes that cbInput source bytes can give at most;
// DESTINATION: the source bytes that fill cbInput destination bytes.
KN_EXPORT MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize);
KN_EXPORT MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare);
KN_EXPORT MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare);
KN_EXPORT MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert);

// The PCM format a source format converts to in one stream (with the
// restrictions of the flags taken from pwfxDst). cbwfxDst must hold at
// least a PCMWAVEFORMAT; cbSize is written (0) when it holds 18 bytes.
KN_EXPORT MMRESULT acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                                    DWORD cbwfxDst, DWORD fdwSuggest);
// The name and facts of a format tag, found by tag or by index.
KN_EXPORT MMRESULT acmFormatTagDetails(HACMDRIVER had, LPACMFORMATTAGDETAILS paftd, DWORD fdwDetails);

// ACM_METRIC_MAX_SIZE_FORMAT: the size of the largest format record of any
// format tag (a DWORD). Other metrics are MMSYSERR_NOTSUPPORTED.
KN_EXPORT MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, LPVOID pMetric);

// Format lists. Without ACM_FORMATENUMF_HARDWARE the PCM formats the
// manager makes are listed: 8,000 to 48,000 Hz (8,000, 11,025, 16,000,
// 22,050, 32,000, 44,100, 48,000), 8 and 16 bits, mono and stereo. With it,
// those the sound device takes: with ACM_FORMATENUMF_INPUT the input's,
// with ACM_FORMATENUMF_OUTPUT the output's (for the null device the formats
// its test hook was given, when it was given any). The WFORMATTAG,
// NCHANNELS, NSAMPLESPERSEC and WBITSPERSAMPLE flags keep only formats like
// pafd->pwfx in those fields. Each format is written to pafd (its pwfx,
// cbwfx, dwFormatIndex, dwFormatTag, fdwSupport, szFormat) and handed to
// the callback, which returns FALSE to stop. CONVERT and SUGGEST are not
// offered (MMSYSERR_NOTSUPPORTED).
#define ACM_FORMATENUMF_WFORMATTAG 0x00010000
#define ACM_FORMATENUMF_NCHANNELS 0x00020000
#define ACM_FORMATENUMF_NSAMPLESPERSEC 0x00040000
#define ACM_FORMATENUMF_WBITSPERSAMPLE 0x00080000
#define ACM_FORMATENUMF_CONVERT 0x00100000
#define ACM_FORMATENUMF_SUGGEST 0x00200000
#define ACM_FORMATENUMF_HARDWARE 0x00400000
#define ACM_FORMATENUMF_INPUT 0x00800000
#define ACM_FORMATENUMF_OUTPUT 0x01000000

#define ACMFORMATDETAILS_FORMAT_CHARS 128

typedef struct tACMFORMATDETAILSA {
    DWORD cbStruct;
    DWORD dwFormatIndex;
    DWORD dwFormatTag;
    DWORD fdwSupport;
    LPWAVEFORMATEX pwfx;
    DWORD cbwfx;
    char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
} ACMFORMATDETAILS, *PACMFORMATDETAILS, *LPACMFORMATDETAILS;

typedef BOOL(CALLBACK* ACMFORMATENUMCB)(HACMDRIVERID hadid, LPACMFORMATDETAILS pafd, DWORD_PTR dwInstance,
                                        DWORD fdwSupport);

KN_EXPORT MMRESULT acmFormatEnum(HACMDRIVER had, LPACMFORMATDETAILS pafd, ACMFORMATENUMCB fnCallback,
                                 DWORD_PTR dwInstance, DWORD fdwEnum);

// The format chooser: a modal dialog listing the formats acmFormatEnum
// gives for fdwEnum and pwfxEnum. INITTOWFXSTRUCT starts from pwfx;
// ENABLEHOOK sends the dialog's messages to pfnHook first (WM_INITDIALOG
// with lCustData); ENABLETEMPLATE takes the dialog pszTemplateName of
// hInstance instead of ours, with the control ids of AcmDialogIds.h. OK
// writes the chosen format to pwfx (cbwfx bytes at most) with its texts;
// Cancel gives ACMERR_CANCELED.
#define ACMFORMATCHOOSE_STYLEF_SHOWHELP 0x00000004
#define ACMFORMATCHOOSE_STYLEF_ENABLEHOOK 0x00000008
#define ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE 0x00000010
#define ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE 0x00000020
#define ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT 0x00000040
#define ACMFORMATCHOOSE_STYLEF_CONTEXTHELP 0x00000080

// Sent to the owner when the help button is pressed.
#define ACMHELPMSGSTRING "acmchoose_help"

typedef UINT(CALLBACK* ACMFORMATCHOOSEHOOKPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct tACMFORMATCHOOSEA {
    DWORD cbStruct;
    DWORD fdwStyle;
    HWND hwndOwner;
    LPWAVEFORMATEX pwfx;
    DWORD cbwfx;
    LPCSTR pszTitle;
    char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
    char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
    LPSTR pszName;
    DWORD cchName;
    DWORD fdwEnum;
    LPWAVEFORMATEX pwfxEnum;
    HINSTANCE hInstance;
    LPCSTR pszTemplateName;
    LPARAM lCustData;
    ACMFORMATCHOOSEHOOKPROC pfnHook;
} ACMFORMATCHOOSE, *PACMFORMATCHOOSE, *LPACMFORMATCHOOSE;

KN_EXPORT MMRESULT acmFormatChoose(LPACMFORMATCHOOSE pafmtc);
