// Video for Windows, the part that writes movies: AVI files with one video
// stream, the compressed stream that encodes each written frame, and the
// compressor choice.
//
// The muxer is libavformat's AVI writer (OpenDML past 1 GB, so a long
// recording is not cut at the AVI 1.0 size); the compressors are libavcodec's.
// Three handlers are offered:
//   "DIB "  uncompressed BGR, rows padded to 4 bytes (stored top-down, as the
//           muxer's header says);
//   "MJPG"  Motion JPEG;
//   "FFV1"  FFV1 (lossless).
// Every frame is written as a key frame. The frame format set on a compressed
// stream is a 24-bit uncompressed BITMAPINFOHEADER; a positive height means
// bottom-up rows, which the encoders read so that the movie shows the picture
// upright.
//
// Handles are reference counted: a stream keeps its file alive, a compressed
// stream its source stream. The file is completed (index and headers written)
// when its last reference is released.
#pragma once

#include "compat/com/unknown.h"
#include "compat/win32/bitmap.h"
#include "compat/win32/types.h"

using FOURCC = DWORD;

#define mmioFOURCC(a, b, c, d)                                                                                   \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |              \
     (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define comptypeDIB mmioFOURCC('D', 'I', 'B', ' ')

// AVIFileOpenA modes.
#ifndef OF_READ
#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_READWRITE 0x0002u
#define OF_SHARE_DENY_NONE 0x0040u
#define OF_CREATE 0x1000u
#endif

// AVIStreamWrite flags.
#define AVIIF_KEYFRAME 0x00000010u

// AVICOMPRESSOPTIONS flags.
#define AVICOMPRESSF_INTERLEAVE 0x00000001u
#define AVICOMPRESSF_DATARATE 0x00000002u
#define AVICOMPRESSF_KEYFRAMES 0x00000004u
#define AVICOMPRESSF_VALID 0x00000008u

// ICCompressorChoose flags and COMPVARS flags.
#define ICMF_CHOOSE_KEYFRAME 0x0001u
#define ICMF_CHOOSE_DATARATE 0x0002u
#define ICMF_CHOOSE_PREVIEW 0x0004u
#define ICMF_CHOOSE_ALLCOMPRESSORS 0x0008u
#define ICMF_COMPVARS_VALID 0x00000001u

#define ICQUALITY_LOW 0
#define ICQUALITY_HIGH 10000
#define ICQUALITY_DEFAULT -1

// Results.
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED (static_cast<HRESULT>(0x80044065u))
#define AVIERR_BADFORMAT (static_cast<HRESULT>(0x80044066u))
#define AVIERR_MEMORY (static_cast<HRESULT>(0x80044067u))
#define AVIERR_INTERNAL (static_cast<HRESULT>(0x80044068u))
#define AVIERR_BADFLAGS (static_cast<HRESULT>(0x80044069u))
#define AVIERR_BADPARAM (static_cast<HRESULT>(0x8004406Au))
#define AVIERR_BADSIZE (static_cast<HRESULT>(0x8004406Bu))
#define AVIERR_FILEWRITE (static_cast<HRESULT>(0x8004406Fu))
#define AVIERR_FILEOPEN (static_cast<HRESULT>(0x80044070u))
#define AVIERR_COMPRESSOR (static_cast<HRESULT>(0x80044071u))
#define AVIERR_NOCOMPRESSOR (static_cast<HRESULT>(0x80044072u))
#define AVIERR_READONLY (static_cast<HRESULT>(0x80044073u))
#define AVIERR_ERROR (static_cast<HRESULT>(0x800440C7u))

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using HIC = void*;

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate; // dwRate / dwScale = samples (frames) per second
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

struct COMPVARS {
    LONG cbSize; // sizeof(COMPVARS)
    DWORD dwFlags;
    HIC hic;
    DWORD fccType;
    DWORD fccHandler;
    LPVOID lpbiIn;
    LPVOID lpbiOut;
    LPVOID lpBitsOut;
    LPVOID lpBitsPrev;
    LONG lFrame;
    LONG lKey;      // key frame every lKey frames (0: none chosen)
    LONG lDataRate; // kilobytes per second (0: none chosen)
    LONG lQ;        // ICQUALITY_DEFAULT or 0..10000
    LONG lKeyCount;
    LPVOID lpState;
    LONG cbState;
};

// Library use counting; every other call works between the two.
void AVIFileInit();
void AVIFileExit();

// Only OF_CREATE | OF_WRITE (with any OF_SHARE_ flag) is supported: the file is
// created or truncated at once. A missing folder or a read-only target gives
// AVIERR_FILEOPEN. The handler must be null.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const CLSID* handler);

// One video stream (fccType streamtypeVIDEO, dwRate and dwScale above 0); a
// second stream gives AVIERR_UNSUPPORTED.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);

// A stream that encodes what is written to it with the handler of the options
// (one of the three above; another gives AVIERR_NOCOMPRESSOR).
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const CLSID* handler);

// Sets the frame format at position 0: a BITMAPINFOHEADER of 24 bits, BI_RGB,
// width and height above 0 (positive height: bottom-up), before any write.
// Opens the compressor and writes the file's header.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize);

// Writes samples frames (1 only) at start, from a buffer of the format's image
// size (rows padded to 4 bytes). A failed write leaves the stream failed.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);

// Reference counts left.
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);

// Lets the user choose one of the handlers above. A desktop run asks in a
// message box; a headless run takes the answer queued in compat/testing/vfw.h
// (none queued: cancel). On a choice fills cv (fccType ICTYPE_VIDEO, the
// handler, lKey 1 when ICMF_CHOOSE_KEYFRAME is given, dwFlags
// ICMF_COMPVARS_VALID) and answers TRUE; on cancel FALSE.
BOOL ICCompressorChoose(HWND owner, UINT flags, LPVOID input, LPVOID data, COMPVARS* cv, LPSTR title);
void ICCompressorFree(COMPVARS* cv);
