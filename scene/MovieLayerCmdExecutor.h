// Commands 240-242: create and change movie layers, and wait until a movie
// has finished playing (ended by the movie's end, a skip when allowed, or an abort).
#pragma once

#include "media/movie/MovieEvent.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class MovieLayer;

class MovieLayerCmdExecutor : public CodeCmdExecutorImpl<MovieLayerCmdExecutor>, public nuvo::movie::MovieListener {
public:
    explicit MovieLayerCmdExecutor(boost::shared_ptr<LayerManager> layers);
    ~MovieLayerCmdExecutor() override;

    static const CommandTableEntry<MovieLayerCmdExecutor>* commandTable();

    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override;
    // While the script is paused (a menu or window over the scene) the movie
    // waited on pauses with it, and runs on when the script resumes.
    void pauseCommand() override;
    void resumeCommand() override;
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    void onMovieEvent(const nuvo::movie::MovieEvent& event) override;

    void createMovieLayer(); // 240
    void changeMovieLayer(); // 241
    void waitMovie();        // 242

    bool isWaiting() const { return waiting_; }
    int32_t getWaitedLayerId() const { return waitedId_; }
    bool isSkippable() const { return skippable_; }

private:
    bool startWait(int32_t id, bool skippable);
    void endWait();

    boost::shared_ptr<LayerManager> layers_;
    bool waiting_ = false;
    int32_t waitedId_ = 0;
    boost::shared_ptr<MovieLayer> waitedLayer_;
    bool skippable_ = false;
    bool pausedMovie_ = false; // the waited movie was paused by pauseCommand
};

} // namespace qel
