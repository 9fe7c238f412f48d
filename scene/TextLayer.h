// The text layer: one block of text set whole by command and drawn at once,
// as a caption or label the scenario places and animates like an image. Its
// picture is the rendered image of a text box (text over an optional
// background image, channel 0 the background's resource id). Faces are named
// by virtual font name and looked up in the virtual font table, whose changes
// re-render the text. Its type "TextLayer" saves the record "TxLy"; commands
// 288-292 create, delete, change, style and lay out text layers.
#pragma once

#include "platform/core/ActionListener.h"
#include "player/VirtualFontNameTable.h"
#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "ui/textlayout/TextBoxImage.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace qel {

class TextLayer : public ImageLayerBase, public nuvo::core::ChangeListener {
public:
    static constexpr const char* kTypeName = "TextLayer";
    static constexpr uint32_t kRecordVersion = 256;
    static constexpr uint32_t kMaxRecordString = 1048576;
    // Font sizes and blur margins beyond these are held to them: glyph images
    // are made for every character.
    static constexpr int32_t kMaxFontSize = 1024;
    static constexpr int32_t kMaxBlurMargin = 255;
    // Shifts, spacings and margins are held to this magnitude, and text areas
    // drawn only while their edges stay within kMaxAreaCoordinate, so that
    // the layout's sums stay inside 32 bits.
    static constexpr int32_t kMaxMetric = 1 << 20;
    static constexpr int32_t kMaxAreaCoordinate = 1 << 28;

    TextLayer(ZetReader* zetReader, Camera3DManager* cameras, boost::shared_ptr<VirtualFontNameTable> fonts);
    ~TextLayer() override;

    // ManagedLayer
    const char* getTypeName() const override { return kTypeName; }
    void save(nuvo::io::OutputStream& out) override;
    // The common channels 0-16 only.
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;
    // The record after nothing was read; a refused or short record throws IOFormatException.
    void load(nuvo::io::InputStream& in);

    // AnimationTargetElement: channel 0 is the background image's resource id.
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    // ChangeListener: the font table changed.
    void onChange(const nuvo::core::ChangeEvent& event) override;

    // Each takes effect at the next refresh.
    void setText(const std::string& text);
    void setTextArea(const nuvo::math::Rect& area);
    // Selects the face the font table gives for the virtual name; a face that
    // cannot be made leaves the previous font.
    void setFontByName(const std::string& virtualName, int32_t height, int32_t width, int32_t weight, bool italic,
                       bool monospace, bool vertical);
    void setUnderline(bool on);
    void setStrikeout(bool on);
    void setBodyColor(uint32_t argb);
    void setBodyBlur(int32_t width, int32_t height, int32_t scale);
    void setBodyShift(int32_t x, int32_t y);
    void setDecorColor(uint32_t argb);
    void setDecorBlur(int32_t width, int32_t height, int32_t scale);
    void setDecorShift(int32_t x, int32_t y);
    void setLineSpacing(int32_t pixels);
    void setCharSpacing(int32_t pixels);
    // 0, 1, 2 (and 3 for the block: half the free space beyond the end).
    void setBlockAlign(int32_t align);
    void setLineAlign(int32_t align);
    void setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Lays out and redraws what changed and shows the result at once. A text
    // area larger than a layer image may be is kept but not drawn.
    void refresh();

    const nuvo::imagecompo::TextBoxImage& getTextBox() const { return textBox_; }
    nuvo::image::TextRasterizer& getRasterizer() { return *textBox_.rasterizer; }
    const std::string& getVirtualFontName() const { return virtualFontName_; }
    int32_t getBackgroundId() const { return backgroundId_; }

private:
    bool isDrawable() const;

    nuvo::imagecompo::TextBoxImage textBox_;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
    std::string virtualFontName_;
    int32_t backgroundId_ = -1;
    double pendingBackground_ = -1;
    uint32_t pendingBits_ = 0;
};

class TextLayerType : public ManagedLayerType {
public:
    TextLayerType(ZetReader* zetReader, Camera3DManager* cameras, boost::shared_ptr<VirtualFontNameTable> fonts)
        : zetReader_(zetReader), cameras_(cameras), fonts_(std::move(fonts))
    {
    }
    ManagedLayer* create() override;
    // Deletes the half-read layer and lets the IOFormatException pass.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return TextLayer::kTypeName; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
};

// Commands 288 (create), 289 (delete), 290 (change), 291 (style) and 292
// (lay out) of text layers.
class TextLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<TextLayerCmdExecutor> {
public:
    explicit TextLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<TextLayerCmdExecutor>* commandTable();

    void createLayer(); // 288
    void deleteLayers(); // 289
    void changeLayer(); // 290
    void styleLayer();  // 291
    void layoutLayer(); // 292

private:
    TextLayer* findTextLayer(int32_t id) const;

    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
