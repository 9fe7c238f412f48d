// The wait mark: a small animated image shown at the end of the text of one
// or more text areas while the game waits for the player. The manager places
// one mark per target text area; the parameters travel in the "TWMS" record
// inside the records of the commands that show marks.
#pragma once

#include "image/Image.h"
#include "platform/core/TimerTask.h"
#include "scene/LayerManager.h"
#include "text/TextAreaLayerSelector.h"
#include "ui/compo/Component.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class ZetReader;

struct TextWaitMarkParams {
    // Frames: (image resource id, duration in ms).
    using Frame = std::pair<int32_t, int32_t>;

    // At (x, y) of the text rectangle instead of against the text.
    bool absolute = false;
    int32_t x = 0;
    int32_t y = 0;
    // Which line: 0 first, 1 last, 2 after the text (next line when it lacks
    // room), 3 below the last line, 4 the bottom of the text rectangle.
    int32_t anchor = 2;
    // Along the line: 0 after the text, 1 line start, 2 line end, 3 centred.
    int32_t align = 0;
    int32_t offsetY = 0; // across the lines
    int32_t offsetX = 0; // along the line
    std::vector<Frame> frames;
    bool allTextAreas = false;
    bool selectedTextArea = true;
    std::vector<int32_t> layerIds;
    // The frame follows a progress source, when one is given, instead of the time.
    bool showProgress = false;

    friend bool operator==(const TextWaitMarkParams&, const TextWaitMarkParams&) = default;
};

// A source of progress from 0 to 10000 that a mark can show as its frame.
class TextWaitMarkProgress {
public:
    virtual ~TextWaitMarkProgress() = default;
    virtual int32_t getProgress() = 0;
};

class TextWaitMark : public nuvo::imagecompo::Component, public nuvo::core::TimerTask {
public:
    static constexpr uint32_t kTag = 0x534D5754; // "TWMS"
    static constexpr uint32_t kStepMs = 33;

    TextWaitMark() = default;
    ~TextWaitMark() override;

    // A frame without image shows nothing for its duration.
    void addFrame(int32_t duration, const nuvo::image::ImagePtr& image);
    void setProgressSource(const boost::shared_ptr<TextWaitMarkProgress>& progress);
    void start();
    void stop();
    void run() override;
    void drawSelf(nuvo::image::Image& image) override;

    uint32_t getFrameIndex() const { return frameIndex_; }
    int32_t getElapsed() const { return elapsed_; }
    size_t getFrameCount() const { return frames_.size(); }

    static void writeParams(nuvo::io::OutputStream& out, const TextWaitMarkParams& params, const ZetReader& zet);
    // IOFormatException for another tag, a short record or an unknown resource name.
    static TextWaitMarkParams readParams(nuvo::io::InputStream& in, const ZetReader& zet);

private:
    std::vector<std::pair<nuvo::image::ImagePtr, int32_t>> frames_;
    uint32_t frameIndex_ = 0;
    int32_t elapsed_ = 0;
    bool progressDriven_ = false;
    boost::weak_ptr<TextWaitMarkProgress> progress_;
};

class TextWaitMarkManager {
public:
    TextWaitMarkManager(ZetReader* zetReader, LayerManager* layerManager, TextAreaLayerSelector* selector);
    ~TextWaitMarkManager();
    TextWaitMarkManager(const TextWaitMarkManager&) = delete;
    TextWaitMarkManager& operator=(const TextWaitMarkManager&) = delete;

    void show(const TextWaitMarkParams& params, const boost::shared_ptr<TextWaitMarkProgress>& progress = {});
    void hide();

    bool isShown() const { return shown_; }
    // The scenario reader that names the marks' images.
    ZetReader* getZetReader() const { return zetReader_; }
    const std::vector<boost::shared_ptr<TextWaitMark>>& getMarks() const { return marks_; }

private:
    ZetReader* zetReader_;
    LayerManager* layerManager_;
    TextAreaLayerSelector* selector_;
    bool shown_ = false;
    std::vector<boost::shared_ptr<TextWaitMark>> marks_;
};

} // namespace qel
