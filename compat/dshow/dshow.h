// Movie playback interfaces: filters, pins, media types and samples, the
// allocators that move samples between pins, the filter graph manager's
// control, seeking, event and audio/video interfaces, and their codes.
//
// Times (REFERENCE_TIME) count 100-nanosecond units. Every interface method
// answers an HRESULT and never throws.
#pragma once

#include "compat/com/com.h"
#include "compat/com/unknown.h"
#include "compat/win32/bitmap.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"
#include "compat/win32/types.h"

#include <cstddef>

using REFERENCE_TIME = LONGLONG;
using REFTIME = double;
using OAEVENT = LONG_PTR;
using OAFilterState = LONG;
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

// ---- Memory owned by the callee and freed by the caller -------------------
LPVOID CoTaskMemAlloc(SIZE_T size);
// Releases a block that a method handed out through CoTaskMemAlloc; pbFormat of AM_MEDIA_TYPE is
// one such block, so every allocation a caller receives is paired with one call here.
void CoTaskMemFree(LPVOID memory);

// ---- Code page conversion to UTF-16 ---------------------------------------
#define MB_PRECOMPOSED 0x1u
// These flags are separate bits, so they combine with OR: MB_PRECOMPOSED | MB_ERR_INVALID_CHARS is
// 0x9.
#define MB_ERR_INVALID_CHARS 0x8u
// Converts bytes of a code page (CP_ACP: the system code page, 932) to
// UTF-16. A length of -1 converts through the terminator, which is counted.
// With wideLength 0 the answer is the length needed; a buffer too small gives
// 0 with ERROR_INSUFFICIENT_BUFFER, undecodable bytes 0 with
// ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength);


// ---- Codes -----------------------------------------------------------------
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFu))
// Both COM codes have the top bit set, so as a signed HRESULT they are negative and FAILED() is
// true for them.
#define E_ABORT (static_cast<HRESULT>(0x80004004u))

// Sets the severity bit and facility 4 (FACILITY_ITF) above a 16-bit code: VFW_HR(0x20Au) is
// 0x8004020A. A code wider than 16 bits would spill into the facility field, and the parentheses
// keep an expression argument whole.
#define VFW_HR(code) (static_cast<HRESULT>(0x80040000u | (code)))
// Failure codes of the module run upward from 0x200 and each must stay distinct, since callers
// compare the whole HRESULT.
#define VFW_E_INVALIDMEDIATYPE VFW_HR(0x200u)
#define VFW_E_INVALIDSUBTYPE VFW_HR(0x201u)
#define VFW_E_NEED_OWNER VFW_HR(0x202u)
#define VFW_E_ENUM_OUT_OF_SYNC VFW_HR(0x203u)
#define VFW_E_ALREADY_CONNECTED VFW_HR(0x204u)
#define VFW_E_FILTER_ACTIVE VFW_HR(0x205u)
#define VFW_E_NO_TYPES VFW_HR(0x206u)
#define VFW_E_NO_ACCEPTABLE_TYPES VFW_HR(0x207u)
#define VFW_E_INVALID_DIRECTION VFW_HR(0x208u)
#define VFW_E_NOT_CONNECTED VFW_HR(0x209u)
#define VFW_E_NO_ALLOCATOR VFW_HR(0x20Au)
#define VFW_E_RUNTIME_ERROR VFW_HR(0x20Bu)
#define VFW_E_BUFFER_NOTSET VFW_HR(0x20Cu)
#define VFW_E_BUFFER_OVERFLOW VFW_HR(0x20Du)
#define VFW_E_BADALIGN VFW_HR(0x20Eu)
#define VFW_E_ALREADY_COMMITTED VFW_HR(0x20Fu)
#define VFW_E_BUFFERS_OUTSTANDING VFW_HR(0x210u)
#define VFW_E_NOT_COMMITTED VFW_HR(0x211u)
#define VFW_E_SIZENOTSET VFW_HR(0x212u)
#define VFW_E_NO_CLOCK VFW_HR(0x213u)
#define VFW_E_NO_SINK VFW_HR(0x214u)
#define VFW_E_NO_INTERFACE VFW_HR(0x215u)
#define VFW_E_NOT_FOUND VFW_HR(0x216u)
#define VFW_E_CANNOT_CONNECT VFW_HR(0x217u)
#define VFW_E_CANNOT_RENDER VFW_HR(0x218u)
#define VFW_E_CHANGING_FORMAT VFW_HR(0x219u)
#define VFW_E_NO_COLOR_KEY_SET VFW_HR(0x21Au)
#define VFW_E_NOT_OVERLAY_CONNECTION VFW_HR(0x21Bu)
#define VFW_E_NOT_SAMPLE_CONNECTION VFW_HR(0x21Cu)
#define VFW_E_PALETTE_SET VFW_HR(0x21Du)
#define VFW_E_COLOR_KEY_SET VFW_HR(0x21Eu)
#define VFW_E_NO_COLOR_KEY_FOUND VFW_HR(0x21Fu)
#define VFW_E_NO_PALETTE_AVAILABLE VFW_HR(0x220u)
#define VFW_E_NO_DISPLAY_PALETTE VFW_HR(0x221u)
#define VFW_E_TOO_MANY_COLORS VFW_HR(0x222u)
#define VFW_E_STATE_CHANGED VFW_HR(0x223u)
#define VFW_E_NOT_STOPPED VFW_HR(0x224u)
#define VFW_E_NOT_PAUSED VFW_HR(0x225u)
#define VFW_E_NOT_RUNNING VFW_HR(0x226u)
#define VFW_E_WRONG_STATE VFW_HR(0x227u)
#define VFW_E_START_TIME_AFTER_END VFW_HR(0x228u)
#define VFW_E_INVALID_RECT VFW_HR(0x229u)
#define VFW_E_TYPE_NOT_ACCEPTED VFW_HR(0x22Au)
#define VFW_E_SAMPLE_REJECTED VFW_HR(0x22Bu)
#define VFW_E_SAMPLE_REJECTED_EOS VFW_HR(0x22Cu)
// Shares its low word 0x22D with VFW_S_DUPLICATE_NAME; only the severity bit tells the failure
// from the success.
#define VFW_E_DUPLICATE_NAME VFW_HR(0x22Du)
#define VFW_E_TIMEOUT VFW_HR(0x22Eu)
#define VFW_E_INVALID_FILE_FORMAT VFW_HR(0x22Fu)
#define VFW_E_ENUM_OUT_OF_RANGE VFW_HR(0x230u)
#define VFW_E_CIRCULAR_GRAPH VFW_HR(0x231u)
#define VFW_E_NOT_ALLOWED_TO_SAVE VFW_HR(0x232u)
#define VFW_E_TIME_ALREADY_PASSED VFW_HR(0x233u)
#define VFW_E_ALREADY_CANCELLED VFW_HR(0x234u)
#define VFW_E_CORRUPT_GRAPH_FILE VFW_HR(0x235u)
#define VFW_E_ADVISE_ALREADY_SET VFW_HR(0x236u)
#define VFW_E_NO_MODEX_AVAILABLE VFW_HR(0x238u)
#define VFW_E_NO_ADVISE_SET VFW_HR(0x239u)
#define VFW_E_NO_FULLSCREEN VFW_HR(0x23Au)
#define VFW_E_IN_FULLSCREEN_MODE VFW_HR(0x23Bu)
#define VFW_E_UNKNOWN_FILE_TYPE VFW_HR(0x240u)
#define VFW_E_CANNOT_LOAD_SOURCE_FILTER VFW_HR(0x241u)
#define VFW_E_FILE_TOO_SHORT VFW_HR(0x243u)
#define VFW_E_INVALID_FILE_VERSION VFW_HR(0x244u)
#define VFW_E_INVALID_CLSID VFW_HR(0x246u)
#define VFW_E_INVALID_MEDIA_TYPE VFW_HR(0x247u)
#define VFW_E_SAMPLE_TIME_NOT_SET VFW_HR(0x249u)
#define VFW_E_MEDIA_TIME_NOT_SET VFW_HR(0x251u)
#define VFW_E_NO_TIME_FORMAT_SET VFW_HR(0x252u)
#define VFW_E_MONO_AUDIO_HW VFW_HR(0x253u)
#define VFW_E_NO_AUDIO_HARDWARE VFW_HR(0x256u)
#define VFW_E_RPZA VFW_HR(0x25Au)
#define VFW_E_PROCESSOR_NOT_SUITABLE VFW_HR(0x25Cu)
#define VFW_E_UNSUPPORTED_AUDIO VFW_HR(0x25Du)
#define VFW_E_UNSUPPORTED_VIDEO VFW_HR(0x25Eu)
#define VFW_E_MPEG_NOT_CONSTRAINED VFW_HR(0x25Fu)
#define VFW_E_NOT_IN_GRAPH VFW_HR(0x260u)
#define VFW_E_NO_TIME_FORMAT VFW_HR(0x262u)
#define VFW_E_READ_ONLY VFW_HR(0x263u)
#define VFW_E_BUFFER_UNDERFLOW VFW_HR(0x265u)
#define VFW_E_UNSUPPORTED_STREAM VFW_HR(0x266u)
#define VFW_E_NO_TRANSPORT VFW_HR(0x267u)
#define VFW_E_BAD_VIDEOCD VFW_HR(0x26Au)
#define VFW_E_OUT_OF_VIDEO_MEMORY VFW_HR(0x271u)
#define VFW_E_VP_NEGOTIATION_FAILED VFW_HR(0x272u)
#define VFW_E_DDRAW_CAPS_NOT_SUITABLE VFW_HR(0x273u)
#define VFW_E_NO_VP_HARDWARE VFW_HR(0x274u)
#define VFW_E_NO_CAPTURE_HARDWARE VFW_HR(0x275u)
// Lies outside the 0x2xx run but still within 16 bits, so it keeps facility 4.
#define VFW_E_BAD_KEY VFW_HR(0x3F2u)

// Success codes leave the severity bit clear, so SUCCEEDED() is true for them. A caller that must
// tell a partial result from a full one compares against S_OK itself.
#define VFW_S_NO_MORE_ITEMS (static_cast<HRESULT>(0x00040103u))
// Same low word as VFW_E_DUPLICATE_NAME: 0x0004022D against 0x8004022D.
#define VFW_S_DUPLICATE_NAME (static_cast<HRESULT>(0x0004022Du))
#define VFW_S_STATE_INTERMEDIATE (static_cast<HRESULT>(0x00040237u))
#define VFW_S_PARTIAL_RENDER (static_cast<HRESULT>(0x00040242u))
#define VFW_S_SOME_DATA_IGNORED (static_cast<HRESULT>(0x00040245u))
#define VFW_S_CONNECTIONS_DEFERRED (static_cast<HRESULT>(0x00040246u))
#define VFW_S_AUDIO_NOT_RENDERED (static_cast<HRESULT>(0x00040258u))
// Listed after the audio code although its value is one lower; only the values matter, and each
// stays unique.
#define VFW_S_VIDEO_NOT_RENDERED (static_cast<HRESULT>(0x00040257u))
#define VFW_S_CANT_CUE (static_cast<HRESULT>(0x00040268u))
#define VFW_S_NO_STOP_TIME (static_cast<HRESULT>(0x00040270u))

// ---- Events -----------------------------------------------------------------
#define EC_COMPLETE 0x01
// Event codes travel through IMediaEventSink::Notify and come back from IMediaEvent::GetEvent as
// eventCode. 0x0F has no name here.
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_PALETTE_CHANGED 0x09
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_OPENING_FILE 0x10
#define EC_BUFFERING_DATA 0x11
#define EC_FULLSCREEN_LOST 0x12
#define EC_ACTIVATE 0x13
#define EC_NEED_RESTART 0x14
#define EC_WINDOW_DESTROYED 0x15
#define EC_DISPLAY_CHANGED 0x16
#define EC_STARVATION 0x17
#define EC_OLE_EVENT 0x18
#define EC_NOTIFY_WINDOW 0x19
#define EC_STREAM_CONTROL_STOPPED 0x1A
#define EC_STREAM_CONTROL_STARTED 0x1B
#define EC_END_OF_SEGMENT 0x1C
#define EC_SEGMENT_STARTED 0x1D
#define EC_LENGTH_CHANGED 0x1E
// Base for the program's own codes: EC_USER + 1 is 0x8001, far above the last system code,
// EC_LENGTH_CHANGED at 0x1E.
#define EC_USER 0x8000

// ---- Identifiers ---------------------------------------------------------------
// Media types built on a four-character code share one tail.
#define DSHOW_FOURCC_GUID(cc) GUID{(cc), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}
// The module's own identifiers: a fixed tail and a serial number.
#define DSHOW_GUID(n) GUID{0x7E1A0000u + (n), 0x5D21, 0x4C0B, {0x9A, 0x33, 0x52, 0x4F, 0x32, 0x64, 0x73, 0x68}}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Major types give the broad kind of stream; the subtype narrows it, and formattype says how the
// pbFormat block is laid out.
inline constexpr GUID MEDIATYPE_Video = DSHOW_FOURCC_GUID(0x73646976u);  // 'vids'
inline constexpr GUID MEDIATYPE_Audio = DSHOW_FOURCC_GUID(0x73647561u);  // 'auds'
// DSHOW_GUID(0x01) gives Data1 0x7E1A0001 with the module's shared tail; because every DSHOW_GUID
// shares its other fields, each serial may be used only once across all identifiers below.
inline constexpr GUID MEDIATYPE_Stream = DSHOW_GUID(0x01);

// These RGB subtypes take module serials rather than four-character codes; the two tails differ,
// so no serial can collide with a FOURCC-based GUID of the same Data1.
inline constexpr GUID MEDIASUBTYPE_RGB24 = DSHOW_GUID(0x10);
inline constexpr GUID MEDIASUBTYPE_RGB32 = DSHOW_GUID(0x11);
inline constexpr GUID MEDIASUBTYPE_RGB565 = DSHOW_GUID(0x12);
inline constexpr GUID MEDIASUBTYPE_YV12 = DSHOW_FOURCC_GUID(0x32315659u);
// Built on the four-character tail with a plain number as the code, giving Data1 0x00000001.
inline constexpr GUID MEDIASUBTYPE_PCM = DSHOW_FOURCC_GUID(0x00000001u);
// Serials 0x20 to 0x26 cover container and stream subtypes; a new subtype needs a serial not taken
// elsewhere.
inline constexpr GUID MEDIASUBTYPE_MPEG1System = DSHOW_GUID(0x20);
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = DSHOW_GUID(0x21);
inline constexpr GUID MEDIASUBTYPE_MPEG1Video = DSHOW_GUID(0x22);
inline constexpr GUID MEDIASUBTYPE_MPEG1VideoCD = DSHOW_GUID(0x23);
inline constexpr GUID MEDIASUBTYPE_Avi = DSHOW_GUID(0x24);
inline constexpr GUID MEDIASUBTYPE_QTMovie = DSHOW_GUID(0x25);
inline constexpr GUID MEDIASUBTYPE_WAVE = DSHOW_GUID(0x26);
// A compressed elementary stream split out of a container; its format block
// carries the codec parameters the decoders read (see filters.h).
inline constexpr GUID MEDIASUBTYPE_FFmpegVideo = DSHOW_GUID(0x27);
// Audio counterpart of MEDIASUBTYPE_FFmpegVideo, one serial above it.
inline constexpr GUID MEDIASUBTYPE_FFmpegAudio = DSHOW_GUID(0x28);

// The formattype of AM_MEDIA_TYPE; it decides how the cbFormat bytes at pbFormat are read.
inline constexpr GUID FORMAT_None = DSHOW_GUID(0x30);
// Marks a format block that holds a VIDEOINFOHEADER.
inline constexpr GUID FORMAT_VideoInfo = DSHOW_GUID(0x31);
inline constexpr GUID FORMAT_WaveFormatEx = DSHOW_GUID(0x32);
inline constexpr GUID FORMAT_FFmpegStream = DSHOW_GUID(0x33);

inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
// Units an IMediaSeeking caller may pick with SetTimeFormat and convert between with
// ConvertTimeFormat. Media time is the 100-nanosecond REFERENCE_TIME, so one second is 10 000 000.
inline constexpr GUID TIME_FORMAT_FRAME = DSHOW_GUID(0x40);
inline constexpr GUID TIME_FORMAT_BYTE = DSHOW_GUID(0x41);
inline constexpr GUID TIME_FORMAT_SAMPLE = DSHOW_GUID(0x42);
inline constexpr GUID TIME_FORMAT_FIELD = DSHOW_GUID(0x43);
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = DSHOW_GUID(0x44);

// Class ids for creating objects through the class registry; their Data1 values run from
// 0x7E1A0050 to 0x7E1A0056.
inline constexpr CLSID CLSID_FilterGraph = DSHOW_GUID(0x50);
inline constexpr CLSID CLSID_AsyncReader = DSHOW_GUID(0x51);
inline constexpr CLSID CLSID_MPEG1Splitter = DSHOW_GUID(0x52);
inline constexpr CLSID CLSID_CMpegVideoCodec = DSHOW_GUID(0x53);
inline constexpr CLSID CLSID_CMpegAudioCodec = DSHOW_GUID(0x54);
inline constexpr CLSID CLSID_DSoundRender = DSHOW_GUID(0x55);
inline constexpr CLSID CLSID_SystemClock = DSHOW_GUID(0x56);

// Interface ids that QueryInterface matches, starting at serial 0x100: IID_IPin, for instance, has
// Data1 0x7E1A0103.
inline constexpr IID IID_IPersist = DSHOW_GUID(0x100);
inline constexpr IID IID_IMediaFilter = DSHOW_GUID(0x101);
inline constexpr IID IID_IBaseFilter = DSHOW_GUID(0x102);
inline constexpr IID IID_IPin = DSHOW_GUID(0x103);
inline constexpr IID IID_IEnumPins = DSHOW_GUID(0x104);
inline constexpr IID IID_IEnumMediaTypes = DSHOW_GUID(0x105);
inline constexpr IID IID_IEnumFilters = DSHOW_GUID(0x106);
inline constexpr IID IID_IMemInputPin = DSHOW_GUID(0x107);
inline constexpr IID IID_IMemAllocator = DSHOW_GUID(0x108);
inline constexpr IID IID_IMediaSample = DSHOW_GUID(0x109);
inline constexpr IID IID_IAsyncReader = DSHOW_GUID(0x10A);
inline constexpr IID IID_IFilterGraph = DSHOW_GUID(0x10B);
inline constexpr IID IID_IGraphBuilder = DSHOW_GUID(0x10C);
inline constexpr IID IID_IMediaControl = DSHOW_GUID(0x10D);
inline constexpr IID IID_IMediaSeeking = DSHOW_GUID(0x10E);
inline constexpr IID IID_IMediaEvent = DSHOW_GUID(0x10F);
inline constexpr IID IID_IMediaEventEx = DSHOW_GUID(0x110);
inline constexpr IID IID_IMediaEventSink = DSHOW_GUID(0x111);
inline constexpr IID IID_IBasicAudio = DSHOW_GUID(0x112);
inline constexpr IID IID_IBasicVideo = DSHOW_GUID(0x113);
inline constexpr IID IID_IReferenceClock = DSHOW_GUID(0x114);
inline constexpr IID IID_IFileSourceFilter = DSHOW_GUID(0x115);
inline constexpr IID IID_IAMovieSetup = DSHOW_GUID(0x116);
inline constexpr IID IID_IMediaPosition = DSHOW_GUID(0x117);

// ---- Structures --------------------------------------------------------------
struct AM_MEDIA_TYPE {
    // Compared with MEDIATYPE_Video, MEDIATYPE_Audio or MEDIATYPE_Stream to learn the broad kind
    // of stream.
    GUID majortype;
    GUID subtype;
    // When set, every sample has the size in lSampleSize.
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    // One of the FORMAT_ identifiers; it must agree with what pbFormat holds.
    GUID formattype;
    IUnknown* pUnk;
    // Byte count of the block at pbFormat; a VIDEOINFOHEADER block takes sizeof(VIDEOINFOHEADER)
    // bytes.
    ULONG cbFormat;
    BYTE* pbFormat; // CoTaskMemAlloc'ed, cbFormat bytes
};

// The block behind FORMAT_VideoInfo: source and target rectangles, rates and the frame's bitmap
// header.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // Frame duration in 100-nanosecond units: at 25 frames a second it is 10 000 000 / 25 = 400
    // 000.
    REFERENCE_TIME AvgTimePerFrame;
    // Carries the frame's width, height and bit depth as a bitmap header.
    BITMAPINFOHEADER bmiHeader;
};

// Passed to IMemAllocator::SetProperties as a request and returned as the actual values, which may
// differ. Four buffers of 65 536 bytes make 262 144 bytes of payload, plus cbPrefix bytes reserved
// before each buffer and alignment to cbAlign.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// Ordered stopped, paused, running; IMediaControl::GetState reports the same values through a
// LONG.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
// A connection always joins an output pin to an input pin, the order taken by
// IGraphBuilder::Connect.
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Declared ahead so PIN_INFO and FILTER_INFO can hold pointers to them.
struct IBaseFilter;
struct IFilterGraph;
struct IPin;
struct IReferenceClock;

// Filled by IPin::QueryPinInfo; the caller releases pFilter when done with it.
struct PIN_INFO {
    IBaseFilter* pFilter; // one reference
    PIN_DIRECTION dir;
    WCHAR achName[128];
};

// Filled by IBaseFilter::QueryFilterInfo; the caller releases pGraph when it is not null.
struct FILTER_INFO {
    WCHAR achName[128];
    IFilterGraph* pGraph; // one reference, or null
};

// Seeking flags of SetPositions.
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_IncrementalPositioning 0x3u
// The low two bits pick one positioning mode and the other bits modify it. AbsolutePositioning |
// SeekToKeyFrame is 0x5, and 0x5 & PositioningBitsMask is 0x1, absolute. IncrementalPositioning
// equals the mask itself.
#define AM_SEEKING_PositioningBitsMask 0x3u
#define AM_SEEKING_SeekToKeyFrame 0x4u
#define AM_SEEKING_ReturnTime 0x8u
#define AM_SEEKING_Segment 0x10u
#define AM_SEEKING_NoFlush 0x20u

// Capability bits from IMediaSeeking::GetCapabilities and CheckCapabilities; all six together make
// 0x3F.
#define AM_SEEKING_CanSeekAbsolute 0x1u
#define AM_SEEKING_CanSeekForwards 0x2u
#define AM_SEEKING_CanSeekBackwards 0x4u
#define AM_SEEKING_CanGetCurrentPos 0x8u
#define AM_SEEKING_CanGetStopPos 0x10u
#define AM_SEEKING_CanGetDuration 0x20u

// Media sample flags of the base sample.
#define AM_SAMPLE_SPLICEPOINT 0x1u
#define AM_SAMPLE_PREROLL 0x2u
#define AM_SAMPLE_DATADISCONTINUITY 0x4u
// Mark whether a sample carries a start time and a stop time; 0x8 is skipped among these flags.
#define AM_SAMPLE_TIMEVALID 0x10u
#define AM_SAMPLE_STOPVALID 0x100u

// GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 0x1u
#define AM_GBF_NOTASYNCPOINT 0x2u
// The three GetBuffer flags are separate bits and may be combined with OR.
#define AM_GBF_NOWAIT 0x4u

// ---- Interfaces ----------------------------------------------------------------
struct IReferenceClock : IUnknown {
    // Answers the clock's time in 100-nanosecond units.
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) = 0;
    // Sets the event once base + offset is reached.
    virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                                 DWORD_PTR* cookie) = 0;
    // Signals the semaphore every periodTime units from startTime; the cookie identifies the
    // request for Unadvise.
    virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                     HSEMAPHORE semaphore, DWORD_PTR* cookie) = 0;
    // Takes a cookie from AdviseTime or AdvisePeriodic and cancels that request.
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) = 0;
};

// Moves a filter between the three FILTER_STATE values. Run takes the clock time at which stream
// time zero falls.
struct IMediaFilter : IPersist {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) = 0;
    // Waits up to timeoutMs for a state change to finish; VFW_S_STATE_INTERMEDIATE is the code for
    // a change still under way.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) = 0;
};

struct IEnumPins;
struct IEnumMediaTypes;

// A filter exposes its pins, its name and graph, and its state control inherited from
// IMediaFilter.
struct IBaseFilter : IMediaFilter {
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph calls this when it adds the filter, with the name it chose.
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    // The string comes back CoTaskMemAlloc'ed, for the caller to free with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) = 0;
};

// Connect is called on the output pin, which offers a type to the input pin through
// ReceiveConnection; mediaType may narrow the types tried. Flushing, end of stream and segments
// are passed from pin to pin downstream.
struct IPin : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    // The pin comes back with one reference; an unconnected pin answers VFW_E_NOT_CONNECTED.
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) = 0;
    // Fills a caller's structure, which the caller later clears with FreeMediaType.
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;
    // The id string is CoTaskMemAlloc'ed, freed by the caller.
    virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    // A rate of 1.0 plays at normal speed; start and stop bound the segment that follows.
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
    // Fills up to count entries and stores how many in fetched; each pin returned carries one
    // reference.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) = 0;
};

struct IEnumMediaTypes : IUnknown {
    // Each type is CoTaskMemAlloc'ed with its format block; free with DeleteMediaType.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    // Moves the cursor on without returning items.
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) = 0;
};

struct IEnumFilters : IUnknown {
    // Same scheme as IEnumPins::Next, for the filters of a graph.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** copy) = 0;
};

// A buffer with its payload, times and flags, handed out by an IMemAllocator and passed downstream
// through IMemInputPin::Receive.
struct IMediaSample : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) = 0;
    // Capacity of the buffer, as against the valid bytes that GetActualDataLength reports.
    virtual LONG STDMETHODCALLTYPE GetSize() = 0;
    // VFW_E_SAMPLE_TIME_NOT_SET and VFW_S_NO_STOP_TIME are the codes for a sample without times or
    // without a stop time.
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // The boolean answers come back as HRESULTs, S_OK for true and S_FALSE for false.
    virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) = 0;
    virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
    // The length counts bytes of payload and cannot exceed GetSize.
    virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
    // A type attached here is freed by the caller with DeleteMediaType.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) = 0;
    // Media times use the stream's own units rather than REFERENCE_TIME.
    virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
};

// Calls run SetProperties, then Commit, then GetBuffer for each sample, then Decommit.
// VFW_E_NOT_COMMITTED and VFW_E_ALREADY_COMMITTED are the codes for calls out of that order.
struct IMemAllocator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                                DWORD flags) = 0;
    // Takes back a sample handed out by GetBuffer.
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) = 0;
};

// The upstream output pin agrees on an allocator through GetAllocator and NotifyAllocator, then
// delivers samples through Receive.
struct IMemInputPin : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) = 0;
    // Stores how many of count samples were handled in processed.
    virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
    // S_OK says Receive may block the caller.
    virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

// The pull model: a parser downstream reads byte ranges of its source. In
// the sample times one byte is 10 000 000 units.
struct IAsyncReader : IUnknown {
    // Proposes an allocator and its properties; actual is the allocator the reader will use.
    virtual HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                                       IMemAllocator** actual) = 0;
    // Queues a read into the sample's buffer; WaitForNext hands back finished samples with the
    // same user value. With the byte scale above, a start time of 40 960 000 000 reads from byte
    // 4096.
    virtual HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) = 0;
    // Reads at once into the sample, at the position its times give.
    virtual HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) = 0;
    // Reads length bytes from position into a caller's buffer.
    virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
    // Total is the full length; available, the part that can be read now.
    virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
};

struct IFileSourceFilter : IUnknown {
    // Opens the file behind a source filter; mediaType may suggest its type.
    virtual HRESULT STDMETHODCALLTYPE Load(LPCWSTR fileName, const AM_MEDIA_TYPE* mediaType) = 0;
    // The name comes back CoTaskMemAlloc'ed, freed by the caller.
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mediaType) = 0;
};

struct IFilterGraph : IUnknown {
    // Adds the filter and gives it the name, calling its JoinFilterGraph.
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Joins two pins with no filters inserted between them.
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

// Builds graphs: Connect may insert filters between two pins, Render completes a pin's path, and
// RenderFile builds the whole graph for a file. VFW_S_PARTIAL_RENDER and VFW_S_AUDIO_NOT_RENDERED
// are among the codes for a partial result.
struct IGraphBuilder : IFilterGraph {
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(IPin* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    // S_OK while building may go on; Abort ends it.
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

// The graph's controls; each change runs through all of its filters.
struct IMediaControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Reports the state as a FILTER_STATE value and takes the same timeout rule as
    // IMediaFilter::GetState.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

// Positions and durations are counted in the current time format, which SetTimeFormat chooses from
// the TIME_FORMAT_ identifiers.
struct IMediaSeeking : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) = 0;
    // Converts source from sourceFormat into targetFormat.
    virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                        const GUID* sourceFormat) = 0;
    // Each position has its own flags from the AM_SEEKING_ set; AM_SEEKING_NoPositioning leaves
    // that position as it is.
    virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                   DWORD stopFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    // 1.0 is normal speed.
    virtual HRESULT STDMETHODCALLTYPE SetRate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRate(double* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) = 0;
};

// Events queue as a code with two parameters; each one taken with GetEvent is passed back to
// FreeEventParams.
struct IMediaEvent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* event) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                                               LONG timeoutMs) = 0;
    // Waits up to timeoutMs for the end of playback and stores the event code that ended it.
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeoutMs, LONG* eventCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG eventCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG eventCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventSink : IUnknown {
    // Filters post events here with the EC_ codes above.
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Volume and balance of the audio renderer.
struct IBasicAudio : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) = 0;
};

struct IBasicVideo : IUnknown {
    // Seconds per frame: AvgTimePerFrame 400 000 divided by 10 000 000 gives 0.04.
    virtual HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) = 0;
};

struct IAMovieSetup : IUnknown {
    // Register and Unregister enter and remove a filter's class in the registry.
    virtual HRESULT STDMETHODCALLTYPE Register() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;
};

// ---- Media type helpers -----------------------------------------------------------
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type's format block and then the CoTaskMemAlloc'ed structure itself; it is the match of
// CreateMediaType and of IEnumMediaTypes::Next.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Fills target with the contents of source, including its format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Allocates a new AM_MEDIA_TYPE that copies source; the caller frees it with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

namespace compat::dshow {

// Enters the filter graph manager, the system clock and the system filters
// in compat's class registry.
void registerClasses();

} // namespace compat::dshow
