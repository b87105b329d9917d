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
