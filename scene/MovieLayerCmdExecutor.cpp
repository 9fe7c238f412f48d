/*
 * Runs script commands 240 to 242, which create and change movie layers and hold the script until
 * a waited movie ends. Each command reads tag and value pairs from reader_ until a 0xFF byte.
 * execute dispatches through commandTable and then finishes the command at once, unless waitMovie
 * started a wait. A wait registers the executor as a listener on the movie layer's graph, and
 * endWait ends it on a movie event, a skippable feed or an abort. Pausing and resuming the script
 * switch the waited movie's playback, and a running wait is saved as its layer id and skippable
 * flag, then restored by starting the wait again.
 */
#include "scene/MovieLayerCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/LayerChannelValues.h"
#include "scene/MovieLayer.h"
#include "script/CodeReader.h"
#include "script/ScriptError.h"

namespace qel {

namespace {

// Parent that createMovieLayer uses when no tag 1 is read.
constexpr int32_t kGraphAreaId = -3;

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

MovieLayerCmdExecutor::MovieLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers))
{
}

MovieLayerCmdExecutor::~MovieLayerCmdExecutor()
{
    // A wait still registered here would leave the graph holding a listener to a destroyed object,
    // so it is removed first.
    if (waitedLayer_)
        waitedLayer_->graph().removeListener(this);
}

const CommandTableEntry<MovieLayerCmdExecutor>* MovieLayerCmdExecutor::commandTable()
{
    using E = MovieLayerCmdExecutor;
    // Codes 240 to 242 map to the three command methods; the entry with a null method ends the
    // table.
    static const CommandTableEntry<E> table[] = {
        {240, 0, &E::createMovieLayer},
        {241, 0, &E::changeMovieLayer},
        {242, 0, &E::waitMovie},
        {0, 1, nullptr},
    };
    return table;
}

void MovieLayerCmdExecutor::execute(int32_t code, CodeReader& reader, Decoder& decoder)
{
    CodeCmdExecutorImpl<MovieLayerCmdExecutor>::execute(code, reader, decoder);
    // Only startWait sets waiting_, so only a started wait defers finishCommand to endWait. Every
    // other path, including a missing id or a failed create, finishes with success here.
    if (!waiting_)
        finishCommand(true);
}

void MovieLayerCmdExecutor::createMovieLayer()
{
    LayerChannelValues values(MovieLayer::kRecordChannelCount);
    bool hasId = false;
    int32_t id = 0, parent = kGraphAreaId;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Channel tags go to values first; only the tags it does not take reach the switch.
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: {
            const int32_t value = reader_->readInt();
            // The first tag 0 wins. A later id is still read, which keeps the reader aligned, but
            // it is ignored.
            if (!hasId)
                id = value;
            hasId = true;
            break;
        }
        case 1: parent = reader_->readInt(); break;
        // Unknown tags are evaluated and dropped so that the next byte read is a tag again.
        default: reader_->skipExpression(); break;
        }
    }
    // Without an id nothing is created, and execute still finishes the command.
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->createLayer(MovieLayer::kTypeName);
    // The cast rejects both a null layer and a layer of another type when the MovieLayer type is
    // not registered.
    if (!dynamic_cast<MovieLayer*>(layer.get())) {
        reportScriptError("The layer type \"MovieLayer\" is not registered: no movie layer can be created.");
        return;
    }
    // The defaults are seeded from the negated id, e.g. id 7 gives -7.
    values.setDefaults(negated(id));
    values.applyTo(layer.get());
    // The pending channel values are committed before the layer is registered in the manager.
    layer->getAnimationTarget()->commit();
    // Any layer already at this id is removed first, so the new one replaces it.
    layers_->removeLayer(id);
    // The layer is attached under the parent only when the manager accepted it at the id.
    if (layers_->addLocalLayer(id, layer))
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void MovieLayerCmdExecutor::changeMovieLayer()
{
    LayerChannelValues values(MovieLayer::kRecordChannelCount);
    // Unlike create, there is no default parent here: the layer is reparented only when tag 1 is
    // given.
    bool hasId = false, hasParent = false;
    int32_t id = 0, parent = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: {
            const int32_t value = reader_->readInt();
            if (!hasId)
                id = value;
            hasId = true;
            break;
        }
        case 1: {
            const int32_t value = reader_->readInt();
            if (!hasParent)
                parent = value;
            hasParent = true;
            break;
        }
        default: reader_->skipExpression(); break;
        }
    }
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(id);
    // An id that names no layer, or a layer that is not a movie, is left alone without an error.
    if (!dynamic_cast<MovieLayer*>(layer.get()))
        return;
    values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    if (hasParent)
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void MovieLayerCmdExecutor::waitMovie()
{
    // skippable starts true; a tag 1 of 0 makes the wait ignore feeds.
    bool hasId = false, skippable = true;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: {
            const int32_t value = reader_->readInt();
            if (!hasId)
                id = value;
            hasId = true;
            break;
        }
        case 1: skippable = reader_->readInt() != 0; break;
        default: reader_->skipExpression(); break;
        }
    }
    // If startWait fails (no movie layer at the id, or it is not in state 2), waiting_ stays false
    // and execute finishes the command at once.
    if (hasId)
        startWait(id, skippable);
}

bool MovieLayerCmdExecutor::startWait(int32_t id, bool skippable)
{
    // The shared_ptr keeps the layer alive, so the listener can still be removed after the manager
    // drops it.
    boost::shared_ptr<MovieLayer> layer = boost::dynamic_pointer_cast<MovieLayer>(layers_->getLayer(id));
    if (!layer || layer->getState() != 2)
        return false;
    waiting_ = true;
    waitedId_ = id;
    waitedLayer_ = layer;
    skippable_ = skippable;
    layer->graph().addListener(this);
    return true;
}

void MovieLayerCmdExecutor::endWait()
{
    // This guard lets endWait finish the command once only, even if a movie event comes after a
    // feed or an abort.
    if (!waiting_)
        return;
    if (waitedLayer_)
        waitedLayer_->graph().removeListener(this);
    waitedLayer_.reset();
    waitedId_ = 0;
    waiting_ = false;
    // Clearing pausedMovie_ stops a later resumeCommand from touching playback.
    pausedMovie_ = false;
    finishCommand(true);
}

namespace {

constexpr uint32_t kChannelPlayback = 64 + 1;
constexpr int32_t kMoviePaused = 1;
constexpr int32_t kMovieRunning = 2;

void setPlayback(MovieLayer& layer, int32_t state)
{
    layer.setValue(kChannelPlayback, state);
    layer.commit();
}

} // namespace

void MovieLayerCmdExecutor::pauseCommand()
{
    // Only a running waited movie is paused. pausedMovie_ records that this executor did it, so
    // resumeCommand undoes only its own pause.
    if (!waiting_ || !waitedLayer_ || waitedLayer_->getState() != kMovieRunning)
        return;
    setPlayback(*waitedLayer_, kMoviePaused);
    pausedMovie_ = true;
}

void MovieLayerCmdExecutor::resumeCommand()
{
    if (!pausedMovie_)
        return;
    pausedMovie_ = false;
    // Playback is restored only if the movie is still paused at this point.
    if (waiting_ && waitedLayer_ && waitedLayer_->getState() == kMoviePaused)
        setPlayback(*waitedLayer_, kMovieRunning);
}

void MovieLayerCmdExecutor::onMovieEvent(const nuvo::movie::MovieEvent&) { endWait(); }

void MovieLayerCmdExecutor::feedCommand()
{
    // A feed ends the wait only when it was started as skippable.
    if (waiting_ && skippable_)
        endWait();
}

void MovieLayerCmdExecutor::abortCommand()
{
    if (waiting_)
        endWait();
}

void MovieLayerCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // Saving is valid only while a wait runs; otherwise an IOException is thrown.
    if (!waiting_)
        throw nuvo::io::IOException();
    // Layout: the id as int32, then one byte (1 or 0) for skippable, read back in this order by
    // restoreRunningCommand.
    nuvo::io::writeInt32(out, waitedId_);
    out.writeByte(skippable_ ? 1 : 0);
}

void MovieLayerCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t, CodeReader& reader,
                                                  Decoder& decoder, bool paused)
{
    const auto id = static_cast<int32_t>(nuvo::io::readUInt32(in));
    const bool skippable = nuvo::io::readByteChecked(in) != 0;
    // The restored script's reader and decoder are stored before the wait starts or the command
    // finishes.
    reader_ = &reader;
    decoder_ = &decoder;
    // A game saved from a menu holds the movie as the pause left it.
    auto layer = boost::dynamic_pointer_cast<MovieLayer>(layers_->getLayer(id));
    // startWait accepts only a running movie, so a movie left paused is set running before the
    // call.
    if (layer && layer->getState() == kMoviePaused)
        setPlayback(*layer, kMovieRunning);
    if (startWait(id, skippable)) {
        // A script restored as paused pauses the movie again, and pauseCommand sets pausedMovie_
        // so that a later resume restarts it.
        if (paused)
            pauseCommand();
        return;
    }
    // The movie no longer runs (it cannot be opened again): the wait ends and
    // the script goes on after it, as past a movie that cannot be played. The
    // game is loaded all the same.
    finishCommand(true);
}

} // namespace qel
