// The executor of scenario text and of the text commands: it writes script
// characters into the current text area (or the one a command names), waits
// while the text areas reveal, and serves the commands that create and shape
// text areas, set attributes, line modes and speeds, and clear pages.
#pragma once

#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "text/TextAreaLayer.h"
#include "text/TextAreaLayerSelector.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class ContextManager;
class ExecSpeed;

class TextAreaLayerCmdExecutor : public CodeCmdExecutorImpl<TextAreaLayerCmdExecutor>,
                                 public textarealayer::TextAreaLayerListener {
public:
    static constexpr size_t kMaxTextRun = 256;
    static constexpr size_t kMaxIds = 256;
    static constexpr size_t kMaxRubyPairs = 20;
    static constexpr size_t kMaxTabStops = 50;
    static constexpr size_t kFrameParts = 9;

    // Nothing is owned; every pointer must outlive the executor. The
    // fast-forward state and the context manager may be null (no fast-forward,
    // no snapshots).
    TextAreaLayerCmdExecutor(LayerManager* layerManager, TextAreaLayerSelector* selector, ExecSpeed* execSpeed,
                             ContextManager* contextManager);
    ~TextAreaLayerCmdExecutor() override;
    TextAreaLayerCmdExecutor(const TextAreaLayerCmdExecutor&) = delete;
    TextAreaLayerCmdExecutor& operator=(const TextAreaLayerCmdExecutor&) = delete;

    static const CommandTableEntry<TextAreaLayerCmdExecutor>* commandTable();

    // One attribute tag of the commands that set a whole CharAtr.
    struct CharAtrChange {
        uint8_t tag;
        int32_t value;
        std::string face;
    };

    // CodeCmdExecutor
    void pauseCommand() override;
    void resumeCommand() override;
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    // TextAreaLayerListener
    void onTextAreaLayerEvent(const textarealayer::TextAreaLayerEvent& event) override;

    bool getSnapshotOnClear() const { return snapshotOnClear_; }
    const std::vector<boost::shared_ptr<textarealayer::TextAreaLayer>>& getWaitingLayers() const
    {
        return waitingLayers_;
    }

    // Handlers.
    void scriptText();
    void createTextArea();
    void changeTextArea();
    void clearBackground();
    void setBackgroundImage();
    void setBackgroundFrame();
    void printValues();
    void clearText();
    void lineBreak();
    void ruby();
    void setRubyCharAtr();
    void setTabStops();
    void clearDefaultTabStops();
    void tab();
    void setCharAlign();
    void setLineMode();
    void pushCharAtr();
    void popCharAtr();
    void scaleUp();
    void scaleDown();
    void italicOn();
    void italicOff();
    void boldOn();
    void boldOff();
    void extraFlagAOn();
    void extraFlagAOff();
    void extraFlagBOn();
    void extraFlagBOff();
    void shadowOn();
    void decorationOff();
    void outlineOn();
    void inlineImage();
    void indentMark();
    void selectLayer();
    void showText();
    void waitReveal();
    void setAutoShow();
    void pushSpeed();
    void popSpeed();
    void pushNoDelay();
    void setHistoryRecording();
    void clearPages();

private:
    using LayerPtr = boost::shared_ptr<textarealayer::TextAreaLayer>;

    bool fastForward() const;
    LayerPtr findLayer(int32_t id) const;
    // The layer of tag 0 when given, else the current one.
    LayerPtr target(bool hasId, int32_t id) const;
    // Reads a command whose only parameter is the target.
    LayerPtr readTargetOnly();
    // True when the layer now reveals and is waited for.
    bool beginShow(const LayerPtr& layer);
    void addWaitedLayer(const LayerPtr& layer);
    void leaveWaitedLayers();
    static void refresh(textarealayer::TextAreaLayer& layer);
    // Ends the command unless it waits for a layer.
    void endUnlessWaiting();
    void changeCharAtr(void (*change)(textarealayer::CharAtr&));
    LayerPtr readCharAtrTags(std::vector<CharAtrChange>& changes);
    // The layers of a list of ids, or the current layer (only while it has an id, when asked).
    std::vector<LayerPtr> listedLayers(const std::vector<int32_t>& ids, bool currentWithId) const;

    LayerManager* layerManager_;
    TextAreaLayerSelector* selector_;
    ExecSpeed* execSpeed_;
    ContextManager* contextManager_;
    bool snapshotOnClear_ = true;
    std::vector<LayerPtr> waitingLayers_;
};

} // namespace qel
