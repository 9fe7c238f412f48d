// Plays one movie through a filter graph that ends in the memory renderer:
// builds the graph for a file or a byte stream, keeps its control, seeking,
// event and audio interfaces, and turns the graph's events into movie events
// posted to its listeners. Its event handle is a signal object of the main loop.
#pragma once

#include "compat/dshow/dshow.h"
#include "media/movie/MemoryVideoRenderer.h"
#include "media/movie/MovieEvent.h"
#include "platform/core/MainLoop.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace nuvo::movie {

class MemoryVideoGraph : public nuvo::core::MainLoopSignalWaitObject {
public:
    // Why an open failed.
    enum class OpenFailure {
        None,
        // The file cannot be opened (missing or unreadable).
        FileNotOpened,
        // The bytes are no movie that the graph can read: cut, damaged, or of an unknown kind.
        NotAMovie,
        // A movie without pictures, on a graph that needs them.
        NoPicture,
        // The movie's pictures have no decoder.
        PictureNotDecoded,
        // The graph itself could not be made.
        Graph,
    };

    // How the graph between the renderer and the movie's bytes is built.
    class OpenParam {
    public:
        virtual ~OpenParam() = default;
        virtual bool build(IGraphBuilder* builder, IBaseFilter* renderer) = 0;
        // Set by build when the movie has sound that the graph cannot play.
        bool soundDropped = false;
        // Set by build when it fails.
        OpenFailure failure = OpenFailure::Graph;
        // What the log calls the movie.
        std::string name;
    };

    MemoryVideoGraph();
    ~MemoryVideoGraph() override;
    MemoryVideoGraph(const MemoryVideoGraph&) = delete;
    MemoryVideoGraph& operator=(const MemoryVideoGraph&) = delete;

    bool openFile(const char* path);
    bool openInputStream(const boost::shared_ptr<InputStream>& stream, const char* extension);
    bool openFileRange(const char* path, uint64_t offset, uint64_t size, const char* extension);
    bool open(OpenParam& param);
    void close();
    bool isOpen() const { return open_; }
    // Why the last open failed; None after one that succeeded.
    OpenFailure getOpenFailure() const { return openFailure_; }

    bool getWaitHandle(HANDLE& handle) override;
    bool onSignaled() override;
    // Handles every queued graph event (called when the event handle is signalled).
    void processEvents();

    void addListener(MovieListener* listener);
    void removeListener(MovieListener* listener);

    MemoryVideoSamplePtr getCurrentFrame();
    void clearFrame();
    bool setPositionMs(int ms);
    int timeToMs(LONGLONG time);
    LONGLONG msToTime(int ms);

    bool isLooping() const { return looping_; }
    void setLooping(bool looping) { looping_ = looping; }
    int32_t getLoopCount() const { return loopCount_; }
    void setLoopCount(int32_t count) { loopCount_ = count; }
    int32_t getLoopStart() const { return loopStart_; }
    void setLoopStart(int32_t ms) { loopStart_ = ms; }
    int32_t getVolume() const { return volume_; }
    void setVolume(int32_t volume);
    int32_t getBalance() const { return balance_; }
    void setBalance(int32_t balance);

    IGraphBuilder* builder() const { return builder_; }
    IMediaControl* control() const { return control_; }
    IMediaSeeking* seeking() const { return seeking_; }
    IMediaEvent* events() const { return event_; }
    IBasicAudio* basicAudio() const { return audio_; }
    CMemoryVideoRenderer* renderer() const { return renderer_; }
    HANDLE eventHandle() const { return eventHandle_; }

    // The hand-built MPEG-1 graph: splitter, video and audio decoders and the
    // sound renderer after the source. A movie whose audio cannot be played
    // keeps its picture; the param, when given, is told whether it had sound
    // that way and why a build failed.
    static HRESULT buildMpegGraph(IGraphBuilder* builder, IBaseFilter* source, IBaseFilter* renderer,
                                  OpenParam* param = nullptr);
    // The stream media type of a file-name extension (without the dot); false for an unknown one.
    static bool mediaTypeFromExtension(const char* extension, AM_MEDIA_TYPE& type);

private:
    void attachEventHandle();
    void postEvent(const MovieEvent& event, void (MovieListener::*member)(const MovieEvent&));
    void releaseInterfaces();

    IGraphBuilder* builder_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IMediaEvent* event_ = nullptr;
    IBasicAudio* audio_ = nullptr;
    IBasicVideo* video_ = nullptr;
    CMemoryVideoRenderer* renderer_ = nullptr;
    bool open_ = false;
    OpenFailure openFailure_ = OpenFailure::None;
    bool looping_ = false;
    int32_t loopCount_ = 0;
    int32_t loopStart_ = 0;
    int32_t volume_ = 0;
    int32_t balance_ = 0;
    HANDLE eventHandle_ = nullptr;
    bool registered_ = false;
    std::vector<MovieListener*> listeners_;
};

} // namespace nuvo::movie
