/*
 * Implements the movie layer on top of the image layer base and a movie component. Writes to
 * channels 64-73 are only stored in a pending array with a dirty bit each, and commit() applies
 * them to the video graph in a fixed order, then commits the base channels. Opening a movie
 * resolves a scenario resource either to a plain file or to a range inside a hob archive, and logs
 * the cause when it cannot be played. The volume sent to the graph combines the layer volume with
 * the audio class settings and is re-applied on each frame.
 */
#include "scene/MovieLayer.h"

#include "media/sound/AudioManager.h"
#include "platform/hob/ArchiveRegistry.h"
#include "platform/io/IOException.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "scene/LayerChannelInfo.h"
#include "script/ZetReader.h"

#include <cmath>
#include <memory>

namespace qel {

namespace {

constexpr char kRecordTag[4] = {'M', 'o', 'v', 'L'};
constexpr uint32_t kRecordVersion = 0;
constexpr double kRateUnit = 2048.0;

using OpenFailure = nuvo::movie::MemoryVideoGraph::OpenFailure;

// A movie that cannot be played is skipped; the log says so once a run,
// naming the file and the cause (a movie played again says nothing new).
void reportUnplayable(const std::string& name, const char* cause)
{
    nuvo::util::reportOnce(3, "%s %s %s", nuvo::util::translate("The movie cannot be played:"),
                           nuvo::io::toDisplayPath(name).c_str(), cause);
}

// The cause of a failed open, translated.
const char* causeOf(OpenFailure failure, const std::string& path)
{
    using nuvo::util::translate;
    switch (failure) {
    // A failed open is split into a missing file and a file that exists but cannot be read.
    case OpenFailure::FileNotOpened:
        return nuvo::io::fileExists(path) ? translate("The movie file cannot be read.")
                                          : translate("The movie file cannot be found.");
    case OpenFailure::NotAMovie: return translate("The file is cut, damaged or not a movie this program can play.");
    case OpenFailure::NoPicture: return translate("The movie has no picture.");
    case OpenFailure::PictureNotDecoded: return translate("No decoder can read the movie's pictures.");
    // These cases, and any value not listed, fall through to the generic setup message.
    case OpenFailure::None:
    case OpenFailure::Graph: break;
    }
    return translate("The movie player could not be set up.");
}

} // namespace

MovieLayer::MovieLayer(ZetReader* zetReader, Camera3DManager* cameras, AudioManager* audio)
    : ImageLayerBase(zetReader, cameras), audio_(audio)
{
}

MovieLayer::~MovieLayer() = default;

double MovieLayer::getValue(uint32_t channel)
{
    if (channel < kFirstMovieChannel || channel >= kFirstMovieChannel + kMovieChannelCount)
        return ImageLayerBase::getValue(channel);
    const uint32_t i = channel - kFirstMovieChannel;
    // A value written since the last commit is reported as written, before the graph has it.
    if ((movieDirty_ >> i) & 1u)
        return pendingMovie_[i];
    nuvo::movie::MemoryVideoGraph& g = graph();
    switch (channel) {
    case kChannelMovie: return movieResource_;
    case kChannelMovieState: return getState();
    case kChannelMoviePosition: return MovieComponentImpl::getPosition();
    case kChannelMovieStopPosition: return getStopPosition();
    case kChannelMovieRate: {
        double rate = 1.0;
        // Without a seeking interface, or when GetRate fails, the unit itself (rate 1.0) is
        // reported; a rate of 1.5 reads 3072.
        if (g.seeking() == nullptr || FAILED(g.seeking()->GetRate(&rate)))
            return kRateUnit;
        return std::trunc(rate * kRateUnit);
    }
    case kChannelMovieLooping: return g.isLooping() ? 1 : 0;
    case kChannelMovieLoopCount: return g.getLoopCount();
    case kChannelMovieLoopStart: return g.getLoopStart();
    case kChannelMovieVolume: return volume_;
    // The range check leaves only channel 73, the balance, for the default case.
    default: return g.getBalance();
    }
}

void MovieLayer::setValue(uint32_t channel, double value)
{
    if (channel < kFirstMovieChannel || channel >= kFirstMovieChannel + kMovieChannelCount) {
        ImageLayerBase::setValue(channel, value);
        return;
    }
    const uint32_t i = channel - kFirstMovieChannel;
    pendingMovie_[i] = value;
    // Channel 64 + i owns bit i; channel 66 sets bit 2, and the value waits for commit().
    movieDirty_ |= 1u << i;
}

const LayerChannelInfo* MovieLayer::getChannelInfo(uint32_t channel) const
{
    switch (channel) {
    case kChannelMovie: return &kChannelInfoResource;
    case kChannelMovieState:
    case kChannelMovieLooping:
    case kChannelMovieLoopCount: return &kChannelInfoDiscrete;
    case kChannelMoviePosition:
    case kChannelMovieStopPosition:
    case kChannelMovieRate:
    case kChannelMovieLoopStart:
    case kChannelMovieVolume:
    case kChannelMovieBalance: return &kChannelInfoNumber;
    default: return ImageLayerBase::getChannelInfo(channel);
    }
}

void MovieLayer::commit()
{
    auto dirty = [this](uint32_t channel) { return ((movieDirty_ >> (channel - kFirstMovieChannel)) & 1u) != 0; };
    auto value = [this](uint32_t channel) { return pendingMovie_[channel - kFirstMovieChannel]; };
    nuvo::movie::MemoryVideoGraph& g = graph();
    // The movie is switched first, so position, rate, looping and volume below act on the newly
    // opened movie.
    if (dirty(kChannelMovie)) {
        setMovieResource(channelToInt(value(kChannelMovie)));
        applyVolume();
    }
    if (dirty(kChannelMoviePosition))
        MovieComponentImpl::setPosition(channelToInt(value(kChannelMoviePosition)));
    if (dirty(kChannelMovieStopPosition))
        MovieComponentImpl::setStopPosition(channelToInt(value(kChannelMovieStopPosition)));
    // The factor is 1 / kRateUnit, so 2048 sets rate 1.0; with no seeking interface the value is
    // dropped when the dirty bits are cleared.
    if (dirty(kChannelMovieRate) && g.seeking() != nullptr)
        g.seeking()->SetRate(value(kChannelMovieRate) * 0.00048828125);
    if (dirty(kChannelMovieLooping))
        g.setLooping(value(kChannelMovieLooping) != 0);
    if (dirty(kChannelMovieLoopCount))
        g.setLoopCount(channelToInt(value(kChannelMovieLoopCount)));
    if (dirty(kChannelMovieLoopStart))
        g.setLoopStart(channelToInt(value(kChannelMovieLoopStart)));
    if (dirty(kChannelMovieVolume)) {
        volume_ = channelToInt(value(kChannelMovieVolume));
        applyVolume();
    }
    if (dirty(kChannelMovieBalance))
        g.setBalance(channelToInt(value(kChannelMovieBalance)));
    // The state goes last so that playback starts with the settings above in place; 2 runs, 1
    // pauses and any other value stops.
    if (dirty(kChannelMovieState)) {
        const int32_t state = channelToInt(value(kChannelMovieState));
        if (state == 2) {
            if (g.control() != nullptr)
                g.control()->Run();
        } else if (state == 1) {
            if (g.control() != nullptr)
                g.control()->Pause();
        } else {
            stop();
        }
    }
    movieDirty_ = 0;
    ImageLayerBase::commit();
}

bool MovieLayer::setMovieResource(int32_t index)
{
    // The same index returns true even if its earlier open failed, so writing it again does not
    // retry.
    if (index == movieResource_)
        return true;
    nuvo::movie::MemoryVideoGraph& g = graph();
    if (g.control() != nullptr)
        g.control()->Stop();
    g.clearFrame();
    close();
    // The index is stored before opening, so a failed open still leaves it readable on channel 64.
    movieResource_ = index;
    return openMovieResource(index);
}

bool MovieLayer::openMovieResource(int32_t index)
{
    // -1 leaves the movie closed, since setMovieResource has already closed it.
    if (index == -1 || zetReader_ == nullptr)
        return false;
    const ZetResource* entry = zetReader_->getResource(index);
    if (entry == nullptr || entry->type != "video")
        return false;
    if (entry->format == "file-avi" || entry->format == "file-mpg") {
        const std::string path = zetReader_->resolvePath(entry->value);
        close();
        if (openFile(path.c_str()))
            return true;
        reportUnplayable(path, causeOf(graph().getOpenFailure(), path));
        return false;
    }
    if (entry->format == "file-hob") {
        const std::string& location = entry->value;
        // The value holds the archive path and the name inside the archive, separated by a NUL
        // character.
        const size_t zero = location.find('\0');
        if (zero == std::string::npos)
            return false;
        const std::string archive = zetReader_->resolvePath(location.substr(0, zero));
        const std::string inArchive = location.substr(zero + 1);
        const std::string name = archive + " (" + inArchive + ")";
        const hob::ResourceLocation found = hob::openResource(archive, inArchive);
        if (found.path.empty()) {
            reportUnplayable(name,
                             nuvo::util::translate("The movie is not in its archive, or the archive cannot be read."));
            return false;
        }
        // The extension after the last dot, such as mpg for intro.mpg, is passed to openFileRange.
        const size_t dot = inArchive.rfind('.');
        if (dot == std::string::npos) {
            reportUnplayable(name, nuvo::util::translate("The movie's name in its archive has no extension."));
            return false;
        }
        const std::string extension = inArchive.substr(dot + 1);
        if (openFileRange(found.path.c_str(), found.offset, found.size, extension.c_str()))
            return true;
        reportUnplayable(name, causeOf(graph().getOpenFailure(), found.path));
        return false;
    }
    // An unknown format fails without a log entry.
    return false;
}

int32_t MovieLayer::movieLevel(bool classEnabled, int32_t classVolume, int32_t layerVolume)
{
    if (!classEnabled)
        return -10000;
    // The product of two volumes does not fit 32 bits for large layer volumes.
    int64_t v = static_cast<int64_t>(classVolume) * layerVolume / 10000;
    if (v < 0)
        v = 0;
    if (v > 10000)
        v = 10000;
    // Zero, and a disabled class, give the floor -10000, since log10(0) has no finite value.
    if (v == 0)
        return -10000;
    return static_cast<int32_t>(std::trunc(2000.0 * std::log10(static_cast<double>(v) / 10000.0)));
}

void MovieLayer::applyVolume()
{
    bool enabled = true;
    int32_t classVolume = 10000;
    // Without an audio manager or a class record, full class volume and enabled are assumed.
    if (audio_ != nullptr) {
        if (const AudioClass* record = audio_->getAudioClass(audioClass_)) {
            enabled = record->enabled;
            classVolume = record->volume;
        }
    }
    graph().setVolume(movieLevel(enabled, classVolume, volume_));
}

void MovieLayer::setFrameImage(const nuvo::image::ImagePtr& image)
{
    setSourceImage(image);
    applyImageNow();
    // Applying the volume on each frame passes on changes to the audio class's enabled flag or
    // volume without a channel write.
    applyVolume();
}

void MovieLayer::save(nuvo::io::OutputStream& out)
{
    writeLayerRecordHeader(kRecordVersion, kRecordTag, out);
    // Channels 0 to 73 are written, followed by the filters; load reads them in the same order.
    saveChannelValues(0, kRecordChannelCount, out);
    saveFilters(out);
}

void MovieLayer::load(nuvo::io::InputStream& in)
{
    expectRecordHeader(kRecordTag, kRecordVersion, in);
    loadChannelValues(0, kRecordChannelCount, in);
    loadFilters(in);
    // Commit makes the loaded channels take effect on the graph and component.
    commit();
}

ManagedLayer* MovieLayerType::create() { return new MovieLayer(zetReader_, cameras_, audio_); }

ManagedLayer* MovieLayerType::createFromStream(nuvo::io::InputStream& in)
{
    // The unique_ptr deletes the layer if load throws, and release hands it to the caller.
    std::unique_ptr<MovieLayer> layer(new MovieLayer(zetReader_, cameras_, audio_));
    layer->load(in);
    return layer.release();
}

} // namespace qel
