// On-screen buttons that run user commands: image layers of the kind
// "UserCmdLayer" bound to one command (plain mode) or a pair (toggle mode),
// whose picture follows their state (up, down or on, hovered, disabled) and
// the state of their commands, with a tool-tip picture shown 100 ms after the
// pointer enters. Commands 320 and 321 create and remove them; they are saved
// with the layers as "UCLy" records. Main thread only.
#pragma once

#include "image/Image.h"
#include "platform/core/TimerTask.h"
#include "player/UserCmdManager.h"
#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "ui/compo/Component.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace qel {

// The tool tip shared by every button layer of a type: a plain component that
// shows its picture 100 ms after the last show.
class ToolTip : public nuvo::imagecompo::Component, public nuvo::core::TimerTask {
public:
    static constexpr uint32_t kShowDelayMs = 100;

    ToolTip() = default;
    ~ToolTip() override;

    // Joins root when it has no parent yet and hides; with an image, places
    // itself at (x, y) with the z-order and becomes visible after the delay.
    void show(nuvo::imagecompo::Component* root, const nuvo::image::ImagePtr& image, int32_t x, int32_t y,
              int32_t zOrder);
    // Cancels a pending show, hides and lets go of the image.
    void hide();
    void run() override;
    void drawSelf(nuvo::image::Image& target) override;

    const nuvo::image::ImagePtr& getImage() const { return image_; }

private:
    nuvo::image::ImagePtr image_;
};

using ToolTipPtr = boost::shared_ptr<ToolTip>;

class UserCmdLayer : public ImageLayerBase,
                     public nuvo::imagecompo::RoutedMouseEventListener,
                     public UserCmdStateObserver {
public:
    static constexpr const char* kTypeName = "UserCmdLayer";
    static constexpr uint32_t kChannelStateFirst = 64; // 64-68: the state pictures
    static constexpr uint32_t kChannelToolTip = 69;
    static constexpr uint32_t kLayerChannelCount = 70;

    // Channels 64-68 in order.
    enum Picture : int32_t { Up = 0, Down = 1, Hovered = 2, DownHovered = 3, Disabled = 4 };

    UserCmdLayer(ZetReader* zetReader, Camera3DManager* cameras, UserCmdManager* manager, ToolTipPtr toolTip);
    ~UserCmdLayer() override;

    const char* getTypeName() const override { return kTypeName; }
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;
    // Loads changed pictures, chooses the state's picture, then commits the
    // image layer's channels.
    void commit() override;
    void save(nuvo::io::OutputStream& out) override;
    // A wrong tag or version, a cut record or a refused filter sequence
    // throws IOFormatException. The toggle takes its position from its
    // commands; a plain button is up.
    void load(nuvo::io::InputStream& in);

    void setFirstCommand(const std::string& name);
    void setSecondCommand(const std::string& name);
    void setToggleMode(bool on) { toggleMode_ = on; }
    void setToolTipImage(int32_t resourceId);
    void setToolTipPlacement(int32_t x, int32_t y, int32_t zOrder);

    void onMouseEnter(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    // Follows the commands' enabled and running states (cmd is null for a refresh).
    void onUserCmdStateChanged(UserCmd* cmd) override;

    const std::string& getFirstName() const { return firstName_; }
    const std::string& getSecondName() const { return secondName_; }
    bool isToggleMode() const { return toggleMode_; }
    bool isDown() const { return down_; }
    bool isHovered() const { return hovered_; }
    bool isEnabled() const { return enabled_; }
    int32_t getStateImageId(int32_t picture) const { return stateIds_[static_cast<size_t>(picture)]; }
    int32_t getToolTipImageId() const { return toolTipImageId_; }
    const nuvo::image::ImagePtr& getToolTipImage() const { return toolTipImage_; }
    int32_t getToolTipX() const { return toolTipX_; }
    int32_t getToolTipY() const { return toolTipY_; }
    int32_t getToolTipZOrder() const { return toolTipZ_; }
    // The picture the state shows (Picture), as the last commit chose it.
    int32_t getShownPicture() const { return shownPicture_; }

private:
    void setCommand(UserCmdPtr& held, std::string& heldName, const std::string& name);
    // The state's picture becomes the source image and the channels are committed.
    void refresh();
    void start(const UserCmdPtr& cmd);
    void hideOwnToolTip();

    UserCmdManager* manager_;
    std::string firstName_;
    std::string secondName_;
    UserCmdPtr first_;
    UserCmdPtr second_;
    bool toggleMode_ = false;
    bool down_ = false;
    bool hovered_ = false;
    bool enabled_ = true;
    std::array<int32_t, 5> stateIds_{-1, -1, -1, -1, -1};
    std::array<nuvo::image::ImagePtr, 5> stateImages_;
    ToolTipPtr toolTip_;
    nuvo::image::ImagePtr toolTipImage_;
    int32_t toolTipImageId_ = -1;
    int32_t toolTipX_ = 0;
    int32_t toolTipY_ = 0;
    int32_t toolTipZ_ = 0;
    std::array<double, 6> statePending_{};
    uint32_t stateDirty_ = 0;
    int32_t shownPicture_ = Up;
};

class UserCmdLayerType : public ManagedLayerType {
public:
    UserCmdLayerType(ZetReader* zetReader, Camera3DManager* cameras, UserCmdManager* manager);
    ManagedLayer* create() override;
    // Lets the IOFormatException of a refused record pass, the layer destroyed.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return UserCmdLayer::kTypeName; }

    const ToolTipPtr& getToolTip() const { return toolTip_; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
    UserCmdManager* manager_;
    ToolTipPtr toolTip_;
};

// Commands 320 (create a button layer) and 321 (remove button layers).
class UserCmdLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<UserCmdLayerCmdExecutor> {
public:
    explicit UserCmdLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<UserCmdLayerCmdExecutor>* commandTable();

    void create();
    void remove();

private:
    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
