/*
 * Builds and runs one DirectShow filter graph that ends in the memory video renderer. open creates
 * the graph builder with its control, seeking and event interfaces and adds the renderer. An
 * OpenParam then builds the rest: files through RenderFile, byte streams through
 * StreamSourceFilter and Render, and MPEG-1 system data through buildMpegGraph. After a successful
 * open, a duplicate of the graph's event handle is registered with the main loop. Its signals run
 * processEvents, which restarts a looping movie or posts end and frame events to the listeners.
 * close undoes all of this, and open calls it first.
 */
#include "media/movie/MemoryVideoGraph.h"

#include "media/movie/StreamSourceFilter.h"
#include "platform/core/App.h"
#include "platform/core/Com.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nuvo::movie {

namespace {

// Nulls the pointer after releasing it, so a later cleanup of the same variable releases nothing
// twice.
template <class T>
void releaseInto(T*& pointer)
{
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

// ASCII case-insensitive equality; both strings must end together, so "MPG" matches "mpg" but "mp"
// does not.
bool equalsNoCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == 0 && *b == 0;
}

// If the graph refuses the filter, the new instance is released and *filter is left null, so the
// caller owns nothing on failure.
HRESULT addFilterByClsid(IGraphBuilder* builder, REFCLSID clsid, LPCWSTR name, IBaseFilter** filter)
{
    *filter = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr))
        return hr;
    hr = builder->AddFilter(*filter, name);
    if (FAILED(hr)) {
        (*filter)->Release();
        *filter = nullptr;
    }
    return hr;
}

// Returns the first pin of the given direction that has no connection, since ConnectedTo fails on
// an unconnected pin. The caller owns the returned reference. E_FAIL means every such pin is taken
// or there is none.
HRESULT findFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** result)
{
    *result = nullptr;
    IEnumPins* pins = nullptr;
    HRESULT hr = filter->EnumPins(&pins);
    if (FAILED(hr))
        return hr;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction) {
            if (FAILED(pin->ConnectedTo(&peer))) {
                pins->Release();
                *result = pin;
                return S_OK;
            }
            // The pin is connected; drop the peer reference that ConnectedTo added.
            peer->Release();
        }
        pin->Release();
    }
    pins->Release();
    return E_FAIL;
}

// True when one of the filter's output pins offers the major type first.
bool hasOutputOfType(IBaseFilter* filter, const GUID& major)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return false;
    bool found = false;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (!found && pins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION dir;
        IEnumMediaTypes* types = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->EnumMediaTypes(&types))) {
            AM_MEDIA_TYPE* type = nullptr;
            ULONG got = 0;
            // Only the first media type each output pin offers is compared.
            if (types->Next(1, &type, &got) == S_OK && got == 1) {
                found = type->majortype == major;
                DeleteMediaType(type);
            }
            types->Release();
        }
        pin->Release();
    }
    pins->Release();
    return found;
}

// True when the renderer's input is connected: the graph delivers pictures.
bool rendererConnected(IBaseFilter* renderer)
{
    IPin* in = nullptr;
    // A free input pin means nothing was connected to the renderer.
    if (SUCCEEDED(findFreePin(renderer, PINDIR_INPUT, &in))) {
        in->Release();
        return false;
    }
    return true;
}

// Why a graph that the builder's own connection logic made (RenderFile,
// Render) could not be built: its source could not open the file, or what it
// read was no movie it can render.
MemoryVideoGraph::OpenFailure renderFailure(HRESULT hr)
{
    // Only missing paths and denied access count as an unopened file; any other error is treated
    // as content the graph cannot read.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
        hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        return MemoryVideoGraph::OpenFailure::FileNotOpened;
    return MemoryVideoGraph::OpenFailure::NotAMovie;
}

HRESULT connectFilters(IGraphBuilder* builder, IBaseFilter* from, IBaseFilter* to)
{
    IPin* out = nullptr;
    HRESULT hr = findFreePin(from, PINDIR_OUTPUT, &out);
    if (FAILED(hr))
        return hr;
    IPin* in = nullptr;
    hr = findFreePin(to, PINDIR_INPUT, &in);
    if (FAILED(hr)) {
        out->Release();
        return hr;
    }
    hr = builder->Connect(out, in);
    out->Release();
    in->Release();
    return hr;
}

class OpenParamFile : public MemoryVideoGraph::OpenParam {
public:
    explicit OpenParamFile(const char* path) : path_(path != nullptr ? path : "") { name = path_; }
    bool build(IGraphBuilder* builder, IBaseFilter* renderer) override
    {
        // A path that does not fit the 520-character buffer, or fails to convert, makes
        // MultiByteToWideChar return 0 and is reported as an unopened file.
        WCHAR wide[520];
        int length = MultiByteToWideChar(CP_ACP, 0, path_.c_str(), -1, wide, 520);
        if (length <= 0) {
            failure = MemoryVideoGraph::OpenFailure::FileNotOpened;
            return false;
        }
        bool mpeg = false;
        // length counts the terminating null, so tail points at the last four characters: for
        // "a.MPG", length is 6 and tail reads ".MPG", which lower-cases to ".mpg".
        if (length >= 5) {
            const WCHAR* tail = wide + length - 5;
            const char16_t ext[] = u".mpg";
            mpeg = true;
            for (int i = 0; i < 4; ++i) {
                char16_t c = tail[i];
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c - u'A' + u'a');
                if (c != ext[i])
                    mpeg = false;
            }
        }
        if (mpeg) {
            IBaseFilter* source = nullptr;
            HRESULT hr = builder->AddSourceFilter(wide, u"Source", &source);
            if (FAILED(hr)) {
                failure = renderFailure(hr);
                return false;
            }
            hr = MemoryVideoGraph::buildMpegGraph(builder, source, renderer, this);
            // Only the local reference is dropped; the graph keeps the filter it added.
            source->Release();
            return SUCCEEDED(hr);
        }
        HRESULT hr = builder->RenderFile(wide, nullptr);
        // Both VFW_S codes are success codes, so the open succeeds but is flagged as having lost
        // its sound.
        soundDropped = hr == VFW_S_PARTIAL_RENDER || hr == VFW_S_AUDIO_NOT_RENDERED;
        if (FAILED(hr))
            failure = renderFailure(hr);
        return SUCCEEDED(hr);
    }

private:
    std::string path_;
};

class OpenParamInputStream : public MemoryVideoGraph::OpenParam {
public:
    OpenParamInputStream(boost::shared_ptr<InputStream> stream, const char* extension)
        : stream_(std::move(stream)), extension_(extension != nullptr ? extension : "")
    {
        // The log names such a movie by its extension alone, e.g. "(avi)".
        name = "(" + extension_ + ")";
    }
    bool build(IGraphBuilder* builder, IBaseFilter* renderer) override
    {
        AM_MEDIA_TYPE raw{};
        // A missing stream or an unknown extension fails before any filter is made.
        if (!stream_ || !MemoryVideoGraph::mediaTypeFromExtension(extension_.c_str(), raw)) {
            failure = MemoryVideoGraph::OpenFailure::NotAMovie;
            return false;
        }
        CMediaType type(raw);
        HRESULT hr = S_OK;
        // The filter reports constructor errors through hr. The AddRef here is balanced by a
        // Release on every exit path. A failure here leaves failure at its default, Graph.
        auto* source = new StreamSourceFilter(stream_, type, &hr);
        source->AddRef();
        if (SUCCEEDED(hr))
            hr = builder->AddFilter(source, u"StreamSourceFilter");
        if (FAILED(hr)) {
            source->Release();
            return false;
        }
        // MPEG-1 system data takes the hand-built graph instead of the builder's automatic
        // rendering.
        if (type.subtype == MEDIASUBTYPE_MPEG1System) {
            hr = MemoryVideoGraph::buildMpegGraph(builder, source, renderer, this);
        } else {
            hr = builder->Render(source->outputPin());
            soundDropped = hr == VFW_S_PARTIAL_RENDER || hr == VFW_S_AUDIO_NOT_RENDERED;
            if (FAILED(hr))
                failure = MemoryVideoGraph::OpenFailure::NotAMovie;
        }
        source->Release();
        return SUCCEEDED(hr);
    }

private:
    boost::shared_ptr<InputStream> stream_;
    std::string extension_;
};

} // namespace

// COM must be initialized before open calls CoCreateInstance.
MemoryVideoGraph::MemoryVideoGraph() { nuvo::core::initializeCom(); }

MemoryVideoGraph::~MemoryVideoGraph() { close(); }

bool MemoryVideoGraph::mediaTypeFromExtension(const char* extension, AM_MEDIA_TYPE& type)
{
    // Extensions are matched without the dot and ignoring case.
    static const struct {
        const char* extension;
        const GUID* subtype;
    } kTypes[] = {
        {"mpg", &MEDIASUBTYPE_MPEG1System}, {"mpa", &MEDIASUBTYPE_MPEG1Audio}, {"mpv", &MEDIASUBTYPE_MPEG1Video},
        {"dat", &MEDIASUBTYPE_MPEG1VideoCD}, {"avi", &MEDIASUBTYPE_Avi},        {"mov", &MEDIASUBTYPE_QTMovie},
        {"wav", &MEDIASUBTYPE_WAVE},
    };
    if (extension == nullptr)
        return false;
    for (const auto& entry : kTypes) {
        if (equalsNoCase(extension, entry.extension)) {
            // The type is zeroed first, so no field is left from earlier use: a byte stream of
            // one-byte samples with no format block.
            std::memset(&type, 0, sizeof(type));
            type.majortype = MEDIATYPE_Stream;
            type.subtype = *entry.subtype;
            type.bFixedSizeSamples = TRUE;
            type.lSampleSize = 1;
            type.formattype = GUID_NULL;
            return true;
        }
    }
    return false;
}

HRESULT MemoryVideoGraph::buildMpegGraph(IGraphBuilder* builder, IBaseFilter* source, IBaseFilter* renderer,
                                         OpenParam* param)
{
    // failure starts as Graph, for errors in making the filters. tell copies it and soundDropped
    // into param on both exits.
    OpenFailure failure = OpenFailure::Graph;
    bool soundDropped = false;
    auto tell = [&] {
        if (param != nullptr) {
            param->failure = failure;
            param->soundDropped = soundDropped;
        }
    };
    IBaseFilter* splitter = nullptr;
    IBaseFilter* video = nullptr;
    IBaseFilter* audio = nullptr;
    HRESULT hr = addFilterByClsid(builder, CLSID_MPEG1Splitter, u"MPEG-I Stream Splitter", &splitter);
    if (SUCCEEDED(hr))
        hr = addFilterByClsid(builder, CLSID_CMpegVideoCodec, u"MPEG Video Decoder", &video);
    // A system without an MPEG audio decoder still shows the picture.
    if (SUCCEEDED(hr) && FAILED(addFilterByClsid(builder, CLSID_CMpegAudioCodec, u"MPEG Audio Decoder", &audio)))
        audio = nullptr;
    if (SUCCEEDED(hr)) {
        hr = connectFilters(builder, source, splitter);
        if (FAILED(hr))
            failure = OpenFailure::NotAMovie;
    }
    if (SUCCEEDED(hr)) {
        hr = connectFilters(builder, splitter, video);
        if (FAILED(hr))
            failure = hasOutputOfType(splitter, MEDIATYPE_Video) ? OpenFailure::PictureNotDecoded
                                                                 : OpenFailure::NoPicture;
    }
    if (SUCCEEDED(hr))
        hr = connectFilters(builder, video, renderer);
    // On failure only the local references are released. hr carries the error back to the caller.
    if (FAILED(hr)) {
        tell();
        releaseInto(splitter);
        releaseInto(video);
        releaseInto(audio);
        return hr;
    }
    // The picture path is complete; from here hr reports only a failed RemoveFilter.
    hr = S_OK;
    // Whatever output the splitter has left after the picture is the movie's sound.
    IPin* soundPin = nullptr;
    // With the video pin connected, any output pin the splitter still has free is taken to be the
    // movie's sound.
    const bool hasSound = SUCCEEDED(findFreePin(splitter, PINDIR_OUTPUT, &soundPin));
    releaseInto(soundPin);
    bool soundPlays = false;
    if (audio == nullptr) {
        // no sound
    } else if (FAILED(connectFilters(builder, splitter, audio))) {
        // The unused audio decoder is taken out of the graph. The sound loss itself is not an
        // error.
        HRESULT removed = builder->RemoveFilter(audio);
        hr = FAILED(removed) ? removed : S_OK;
    } else {
        IBaseFilter* sound = nullptr;
        if (FAILED(addFilterByClsid(builder, CLSID_DSoundRender, u"Sound Renderer", &sound))) {
            HRESULT removed = builder->RemoveFilter(audio);
            hr = FAILED(removed) ? removed : S_OK;
        } else if (FAILED(connectFilters(builder, audio, sound))) {
            HRESULT first = builder->RemoveFilter(sound);
            HRESULT second = builder->RemoveFilter(audio);
            hr = FAILED(first) ? first : FAILED(second) ? second : S_OK;
        } else {
            soundPlays = true;
        }
        releaseInto(sound);
    }
    // For example, a splitter with a free sound pin and no audio decoder gives true; a movie with
    // no sound pin gives false whatever happened to the decoders.
    soundDropped = hasSound && !soundPlays;
    tell();
    releaseInto(splitter);
    releaseInto(video);
    releaseInto(audio);
    return hr;
}

bool MemoryVideoGraph::openFile(const char* path)
{
    OpenParamFile param(path);
    return open(param);
}

bool MemoryVideoGraph::openInputStream(const boost::shared_ptr<InputStream>& stream, const char* extension)
{
    OpenParamInputStream param(stream, extension);
    return open(param);
}

bool MemoryVideoGraph::openFileRange(const char* path, uint64_t offset, uint64_t size, const char* extension)
{
    // The window ends at offset plus size; an end that wraps below offset is clamped by the stream
    // to an empty window.
    auto* ranged = new InputStreamFileRanged(path, offset, offset + size);
    // The shared_ptr owns the stream at once, so the early return below frees it.
    boost::shared_ptr<InputStream> stream(ranged);
    if (!ranged->isOpen()) {
        openFailure_ = OpenFailure::FileNotOpened;
        return false;
    }
    OpenParamInputStream param(stream, extension);
    // Names the movie in the log by its file path instead of by "(extension)".
    param.name = path;
    return open(param);
}

void MemoryVideoGraph::releaseInterfaces()
{
    if (renderer_ != nullptr) {
        renderer_->Release();
        renderer_ = nullptr;
    }
    releaseInto(video_);
    releaseInto(audio_);
    releaseInto(event_);
    releaseInto(seeking_);
    releaseInto(control_);
    releaseInto(builder_);
}

bool MemoryVideoGraph::open(OpenParam& param)
{
    // Any earlier movie is closed first, so one graph object holds one movie at a time.
    close();
    // The chain stops at the first failure; releaseInterfaces frees whatever was already obtained.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&builder_))) ||
        builder_ == nullptr ||
        FAILED(builder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))) ||
        FAILED(builder_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_))) ||
        FAILED(builder_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_)))) {
        releaseInterfaces();
        openFailure_ = OpenFailure::Graph;
        return false;
    }
    HRESULT hr = S_OK;
    renderer_ = new CMemoryVideoRenderer(&hr);
    renderer_->AddRef();
    if (SUCCEEDED(hr))
        hr = builder_->AddFilter(renderer_, u"Renderer");
    // Graph is reported when the renderer could not be made or added; otherwise the builder's own
    // reason is used.
    if (FAILED(hr) || !param.build(builder_, renderer_)) {
        openFailure_ = FAILED(hr) ? OpenFailure::Graph : param.failure;
        if (control_ != nullptr)
            control_->Stop();
        releaseInterfaces();
        return false;
    }
    openFailure_ = OpenFailure::None;
    // Audio and video control are optional: a graph without them leaves the pointers null, and
    // callers check them.
    if (FAILED(builder_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_))))
        audio_ = nullptr;
    if (FAILED(builder_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video_))))
        video_ = nullptr;
    if (audio_ != nullptr) {
        // Volume and balance set before the open are applied to the new graph here.
        audio_->put_Volume(volume_);
        audio_->put_Balance(balance_);
    }
    // Told once a run: a movie played again says nothing new.
    if (param.soundDropped)
        nuvo::util::reportOnce(3, "%s %s", nuvo::util::translate("The movie's sound cannot be played:"),
                               nuvo::io::toDisplayPath(param.name).c_str());
    if (!rendererConnected(renderer_))
        nuvo::util::reportOnce(3, "%s %s", nuvo::util::translate("The movie has no picture; only its sound plays:"),
                               nuvo::io::toDisplayPath(param.name).c_str());
    open_ = true;
    // open_ must already be true, since attachEventHandle does nothing while the graph is closed.
    attachEventHandle();
    return true;
}

void MemoryVideoGraph::attachEventHandle()
{
    // The handle is attached at most once per open; close clears it.
    if (!open_ || event_ == nullptr || eventHandle_ != nullptr)
        return;
    OAEVENT raw = 0;
    if (FAILED(event_->GetEventHandle(&raw)) || raw == 0)
        return;
    HANDLE duplicate = nullptr;
    // This object owns the duplicate and closes it in close; the graph's own handle is not closed
    // here.
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(raw), GetCurrentProcess(), &duplicate, 0,
                         TRUE, DUPLICATE_SAME_ACCESS))
        return;
    eventHandle_ = duplicate;
    // Without a current app the handle is kept but not registered, so close has nothing to
    // unregister.
    if (nuvo::core::App* app = nuvo::core::getCurrentApp()) {
        app->getMainLoop().addSignalWaitObject(this);
        registered_ = true;
    }
}

void MemoryVideoGraph::close()
{
    // Does nothing when closed. While open, control_ is always set, so Stop can be called without
    // a check.
    if (!open_)
        return;
    control_->Stop();
    if (renderer_ != nullptr)
        renderer_->clearFrame();
    if (eventHandle_ != nullptr) {
        CloseHandle(eventHandle_);
        eventHandle_ = nullptr;
    }
    if (registered_) {
        if (nuvo::core::App* app = nuvo::core::getCurrentApp())
            app->getMainLoop().removeSignalWaitObject(this);
        registered_ = false;
    }
    releaseInterfaces();
    open_ = false;
}

bool MemoryVideoGraph::getWaitHandle(HANDLE& handle)
{
    if (!open_ || eventHandle_ == nullptr)
        return false;
    handle = eventHandle_;
    return true;
}

bool MemoryVideoGraph::onSignaled()
{
    processEvents();
    return true;
}

void MemoryVideoGraph::processEvents()
{
    // Drains the queue: a zero timeout makes GetEvent fail as soon as no event is waiting.
    while (open_ && event_ != nullptr) {
        LONG code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        if (FAILED(event_->GetEvent(&code, &param1, &param2, 0)))
            break;
        // The parameters are freed at once; param1 is used below only as a number.
        event_->FreeEventParams(code, param1, param2);
        // A negative loopCount_ loops forever, a positive one counts down, and 0 ends. With a
        // count of 2, the movie restarts twice, plays three times in all, and then ends with
        // loopsLeft 0.
        if (code == EC_COMPLETE && looping_ && loopCount_ != 0) {
            control_->Pause();
            if (loopCount_ > 0)
                --loopCount_;
            setPositionMs(loopStart_);
            control_->Run();
        } else if (code == EC_COMPLETE || code == EC_USERABORT) {
            control_->Stop();
            clearFrame();
            MovieEvent event;
            event.graph = this;
            event.kind = MovieEvent::kEnded;
            event.loopsLeft = loopCount_;
            postEvent(event, &MovieListener::onMovieEvent);
        } else if (code == kMovieFrameEvent) {
            // A frame event is posted only when the renderer still shows that frame; older events
            // are skipped.
            if (renderer_ == nullptr || renderer_->getFrameCounter() != static_cast<int32_t>(param1))
                continue;
            MovieEvent event;
            event.graph = this;
            event.kind = MovieEvent::kFrame;
            event.frameNumber = static_cast<int32_t>(param1);
            postEvent(event, &MovieListener::onMovieFrame);
        }
    }
}

void MemoryVideoGraph::postEvent(const MovieEvent& event, void (MovieListener::*member)(const MovieEvent&))
{
    // The copy lets listeners add or remove themselves while events are being dispatched.
    std::vector<MovieListener*> listeners = listeners_;
    nuvo::core::postEventToListeners(listeners, member, event);
}

void MemoryVideoGraph::addListener(MovieListener* listener)
{
    if (listener == nullptr)
        return;
    // A listener that is already present is not added again.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void MemoryVideoGraph::removeListener(MovieListener* listener)
{
    if (listener == nullptr)
        return;
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

MemoryVideoSamplePtr MemoryVideoGraph::getCurrentFrame()
{
    return renderer_ != nullptr ? renderer_->getCurrentFrame() : MemoryVideoSamplePtr();
}

void MemoryVideoGraph::clearFrame()
{
    if (renderer_ != nullptr)
        renderer_->clearFrame();
}

bool MemoryVideoGraph::setPositionMs(int ms)
{
    if (seeking_ == nullptr)
        return false;
    LONGLONG current = msToTime(ms);
    // Seeks to the nearest key frame and leaves the stop position unchanged.
    return SUCCEEDED(seeking_->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame,
                                            nullptr, AM_SEEKING_NoPositioning));
}

int MemoryVideoGraph::timeToMs(LONGLONG time)
{
    GUID format{};
    if (seeking_ == nullptr || FAILED(seeking_->GetTimeFormat(&format)))
        return 0;
    int64_t ms = 0;
    if (format == TIME_FORMAT_MEDIA_TIME) {
        // Media time counts 100-nanosecond units, and adding 5000 rounds to the nearest
        // millisecond: 15000 gives 2, 14999 gives 1.
        ms = (time + 5000) / 10000;
    } else if (format == TIME_FORMAT_FRAME) {
        REFTIME perFrame = 0;
        if (video_ == nullptr || FAILED(video_->get_AvgTimePerFrame(&perFrame)))
            return 0;
        // Frame count times seconds per frame times 1000: frame 30 at 1/30 s per frame gives 1000
        // ms. The test below also catches NaN.
        double value = static_cast<double>(time) * 1000.0 * perFrame;
        if (!(value < 2147483647.0))
            return 2147483647;
        ms = static_cast<int64_t>(value);
    }
    if (ms < 0)
        return 0;
    // Results are clamped to 0..2147483647. Any other time format gives 0.
    if (ms >= 2147483647)
        return 2147483647;
    return static_cast<int>(ms);
}

LONGLONG MemoryVideoGraph::msToTime(int ms)
{
    GUID format{};
    if (seeking_ == nullptr || FAILED(seeking_->GetTimeFormat(&format)))
        return 0;
    if (format == TIME_FORMAT_MEDIA_TIME)
        return static_cast<LONGLONG>(ms) * 10000;
    if (format == TIME_FORMAT_FRAME) {
        REFTIME perFrame = 0;
        if (video_ == nullptr || FAILED(video_->get_AvgTimePerFrame(&perFrame)) || perFrame <= 0)
            return 0;
        // Truncates to whole frames: 1000 ms at 0.04 s per frame gives 25.
        return static_cast<LONGLONG>(ms / (perFrame * 1000.0));
    }
    return 0;
}

void MemoryVideoGraph::setVolume(int32_t volume)
{
    // Only volume skips an unchanged value; setBalance always passes its value on.
    if (volume == volume_)
        return;
    volume_ = volume;
    if (audio_ != nullptr)
        audio_->put_Volume(volume);
}

void MemoryVideoGraph::setBalance(int32_t balance)
{
    balance_ = balance;
    if (audio_ != nullptr)
        audio_->put_Balance(balance);
}

} // namespace nuvo::movie
