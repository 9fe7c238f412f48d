// Audio Compression Manager: conversion of compressed wave formats to 16-bit
// PCM with the same channels and rate, decoded by FFmpeg.
//
// Source tags: 0x0002 MS ADPCM, 0x0011 IMA ADPCM, 0x0006 A-law, 0x0007 mu-law,
// 0x0031 GSM 6.10, 0x0050 MPEG audio and 0x0055 MP3 (split into frames by
// FFmpeg's parser), and 0xFFFE (WAVE_FORMAT_EXTENSIBLE) whose sub-format is
// PCM of 8, 16, 24 or 32 bits a sample. The cbSize bytes after the
// WAVEFORMATEX are the codec's extra data (of an extensible format: valid
// bits, channel mask and the sub-format's GUID); the caller's format block
// must hold them. Other formats, and destinations other than that PCM
// format, fail acmStreamOpen.
//
// acmStreamConvert decodes the source bytes it consumes: with
// ACM_STREAMCONVERTF_BLOCKALIGN only whole source blocks, otherwise all of
// them. Decoded output that does not fit in the destination is kept and handed
// out first by the next call. acmStreamSize gives an upper bound of the output
// of that many source bytes.
#pragma once

#include "compat/win32/types.h"
#include "compat/winmm/wave.h"

using MMRESULT = UINT;
struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
using LPHACMSTREAM = HACMSTREAM*;
struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
struct WAVEFILTER;
using LPWAVEFILTER = WAVEFILTER*;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define ACMERR_BASE 512u
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)

#define WAVE_FORMAT_ADPCM 0x0002u
#define WAVE_FORMAT_ALAW 0x0006u
#define WAVE_FORMAT_MULAW 0x0007u
#define WAVE_FORMAT_IMA_ADPCM 0x0011u
#define WAVE_FORMAT_GSM610 0x0031u
#define WAVE_FORMAT_MPEG 0x0050u
#define WAVE_FORMAT_MPEGLAYER3 0x0055u
#define WAVE_FORMAT_EXTENSIBLE 0xFFFEu

#define ACM_FORMATSUGGESTF_WFORMATTAG 0x00010000u
#define ACM_FORMATSUGGESTF_NCHANNELS 0x00020000u
#define ACM_FORMATSUGGESTF_NSAMPLESPERSEC 0x00040000u
#define ACM_FORMATSUGGESTF_WBITSPERSAMPLE 0x00080000u

#define ACM_STREAMOPENF_QUERY 0x00000001u
#define ACM_STREAMOPENF_ASYNC 0x00000002u
#define ACM_STREAMOPENF_NONREALTIME 0x00000004u

#define ACM_STREAMSIZEF_SOURCE 0x00000000u
#define ACM_STREAMSIZEF_DESTINATION 0x00000001u

#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004u
#define ACM_STREAMCONVERTF_START 0x00000010u
#define ACM_STREAMCONVERTF_END 0x00000020u

#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000u
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000u
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000u

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    uintptr_t dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    uintptr_t dwDstUser;
    DWORD dwReservedDriver[10];
};
using LPACMSTREAMHEADER = ACMSTREAMHEADER*;

// Fills the destination (cbDst bytes, at least 16; 18 and more also get
// cbSize 0) with 16-bit PCM of the source's channels and rate. Only
// ACM_FORMATSUGGESTF_WFORMATTAG with tag PCM is taken.
MMRESULT acmFormatSuggest(HACMDRIVER driver, LPWAVEFORMATEX source, LPWAVEFORMATEX destination, DWORD cbDst,
                          DWORD flags);
MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER driver, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                       LPWAVEFILTER filter, uintptr_t callback, uintptr_t instance, DWORD flags);
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, LPDWORD output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
