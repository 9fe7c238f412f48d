// The movie layer: an image layer whose picture is the current frame of a
// scenario video resource. Channels 64-73 choose the movie and drive its
// playback; its type "MovieLayer" saves the record "MovL".
#pragma once

#include "media/movie/MovieComponentImpl.h"
#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"

namespace qel {

class AudioManager;

enum MovieLayerChannel : uint32_t {
    kChannelMovie = 64,
    kChannelMovieState = 65,
    kChannelMoviePosition = 66,
    kChannelMovieStopPosition = 67,
    kChannelMovieRate = 68,
    kChannelMovieLooping = 69,
    kChannelMovieLoopCount = 70,
    kChannelMovieLoopStart = 71,
    kChannelMovieVolume = 72,
    kChannelMovieBalance = 73,
};

class MovieLayer : public ImageLayerBase, public nuvo::movie::MovieComponentImpl {
public:
    static constexpr const char* kTypeName = "MovieLayer";
    static constexpr uint32_t kFirstMovieChannel = 64;
    static constexpr uint32_t kMovieChannelCount = 10;
    // Channels a command or record carries: the base's and the movie's.
    static constexpr uint32_t kRecordChannelCount = 74;

    MovieLayer(ZetReader* zetReader, Camera3DManager* cameras, AudioManager* audio);
    ~MovieLayer() override;

    const char* getTypeName() const override { return kTypeName; }
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;
    void commit() override;
    void save(nuvo::io::OutputStream& out) override;
    // The record after nothing was read; a refused record throws IOFormatException.
    void load(nuvo::io::InputStream& in);

    void setFrameImage(const nuvo::image::ImagePtr& image) override;

    // Nothing happens for the index already open; -1 closes the movie.
    bool setMovieResource(int32_t index);
    int32_t getMovieResource() const { return movieResource_; }
    int32_t getVolume() const { return volume_; }
    // The movie's level from audio class 0 and the layer volume, sent to the graph.
    void applyVolume();
    // The level in hundredths of a decibel for a class volume and a layer volume.
    static int32_t movieLevel(bool classEnabled, int32_t classVolume, int32_t layerVolume);

private:
    bool openMovieResource(int32_t index);

    double pendingMovie_[kMovieChannelCount] = {};
    uint32_t movieDirty_ = 0;
    int32_t movieResource_ = -1;
    int32_t audioClass_ = 0;
    int32_t volume_ = 10000;
    AudioManager* audio_;
};

class MovieLayerType : public ManagedLayerType {
public:
    MovieLayerType(ZetReader* zetReader, Camera3DManager* cameras, AudioManager* audio)
        : zetReader_(zetReader), cameras_(cameras), audio_(audio)
    {
    }
    ManagedLayer* create() override;
    // Deletes the half-read layer and lets the IOFormatException pass.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return MovieLayer::kTypeName; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
    AudioManager* audio_;
};

} // namespace qel
