/*
 * UserCmdLayer is a scene button that holds one or two named user commands, observes their state
 * and picks one of five state images to show. Script writes to the state channels are staged with
 * a dirty bit and take effect in commit, which loads changed images and chooses the picture from
 * enabled_, down_ and hovered_. In toggle mode each press alternates between the first and second
 * command; otherwise a press runs the first and a release runs the second. A single ToolTip,
 * shared by every layer from one UserCmdLayerType, shows an image after a delay.
 * UserCmdLayerCmdExecutor creates and removes these layers for script commands 320 and 321.
 */
#include "player/UserCmdLayer.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageResource.h"
#include "scene/LayerChannelValues.h"
#include "scene/LayerChannels.h"
#include "script/CodeReader.h"
#include "script/ScriptError.h"

#include <memory>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::RoutedEventArgs;

namespace {

constexpr char kRecordTag[4] = {'U', 'C', 'L', 'y'};
constexpr uint32_t kRecordVersion = 0;
// Longest command name a record may hold.
constexpr uint32_t kMaxNameLength = 4096;
// Parent id used when the create command names none; the layer is attached only if
// getLayerComponent finds a component for that id.
constexpr int32_t kNoParent = -2;

// The same test chooses the button's picture and guards start, since run refuses a disabled or
// running command anyway.
bool isAvailable(const UserCmdPtr& cmd) { return cmd && cmd->isEnabled() && !cmd->isRunning(); }

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

// ---------------------------------------------------------------- tool tip

ToolTip::~ToolTip() { nuvo::core::cancelTimerTask(this); }

// The tip attaches itself to root once, clears any earlier tip, and becomes visible only when the
// timer fires run after kShowDelayMs. A null image leaves it hidden.
void ToolTip::show(Component* root, const nuvo::image::ImagePtr& image, int32_t x, int32_t y, int32_t zOrder)
{
    if (!getParent() && root)
        root->addChild(this);
    hide();
    if (!image)
        return;
    // The negative origin offset puts the image's origin point at (x, y).
    setRect(nuvo::math::Rect(-image->originX, -image->originY, image->width, image->height));
    setPosition(x, y);
    setZOrder(zOrder);
    image_ = image;
    nuvo::core::scheduleTimerTask(this, kShowDelayMs);
}

void ToolTip::hide()
{
    // Cancelling the timer keeps a pending run from showing the tip after it was hidden.
    nuvo::core::cancelTimerTask(this);
    setVisible(false);
    image_.reset();
}

void ToolTip::run() { setVisible(true); }

void ToolTip::drawSelf(nuvo::image::Image& target)
{
    if (image_)
        nuvo::image::Image::drawImageAt(target, image_.get(), 0, 0);
}

// ---------------------------------------------------------------- layer

UserCmdLayer::UserCmdLayer(ZetReader* zetReader, Camera3DManager* cameras, UserCmdManager* manager,
                           ToolTipPtr toolTip)
    : ImageLayerBase(zetReader, cameras), manager_(manager), toolTip_(std::move(toolTip))
{
    addMouseEnterListener(this);
    addMouseLeaveListener(this);
    addMouseLButtonDownListener(this);
    addMouseLButtonUpListener(this);
}

UserCmdLayer::~UserCmdLayer()
{
    if (first_)
        first_->removeStateObserver(this);
    if (second_)
        second_->removeStateObserver(this);
    hideOwnToolTip();
}

double UserCmdLayer::getValue(uint32_t channel)
{
    // Offsets 0 to 4 are the state image ids and offset 5 is the tooltip image. A staged value is
    // returned before commit, so a read sees the last write.
    if (channel >= kChannelStateFirst && channel < kLayerChannelCount) {
        const uint32_t i = channel - kChannelStateFirst;
        if (stateDirty_ & (1u << i))
            return statePending_[i];
        return i == 5 ? toolTipImageId_ : stateIds_[i];
    }
    return ImageLayerBase::getValue(channel);
}

void UserCmdLayer::setValue(uint32_t channel, double value)
{
    if (channel >= kChannelStateFirst && channel < kLayerChannelCount) {
        const uint32_t i = channel - kChannelStateFirst;
        statePending_[i] = value;
        stateDirty_ |= 1u << i;
        return;
    }
    ImageLayerBase::setValue(channel, value);
}

const LayerChannelInfo* UserCmdLayer::getChannelInfo(uint32_t channel) const
{
    if (channel >= kChannelStateFirst && channel < kLayerChannelCount)
        return &kChannelInfoImage;
    return ImageLayerBase::getChannelInfo(channel);
}

void UserCmdLayer::commit()
{
    // Only a changed id reloads its image.
    for (uint32_t i = 0; i < 5; ++i) {
        if (!(stateDirty_ & (1u << i)))
            continue;
        const int32_t id = channelToInt(statePending_[i]);
        if (id != stateIds_[i]) {
            stateIds_[i] = id;
            stateImages_[i] = loadImageResource(zetReader_, id);
        }
    }
    if (stateDirty_ & (1u << 5))
        setToolTipImage(channelToInt(statePending_[5]));
    stateDirty_ = 0;
    // For example, a layer that is enabled, down and hovered shows Down + Hovered; a disabled one
    // shows Disabled whatever the mouse does.
    if (!enabled_)
        shownPicture_ = Disabled;
    else
        shownPicture_ = (down_ ? Down : Up) + (hovered_ ? Hovered : 0);
    setSourceImage(stateImages_[static_cast<size_t>(shownPicture_)]);
    ImageLayerBase::commit();
}

void UserCmdLayer::refresh() { commit(); }

void UserCmdLayer::save(nuvo::io::OutputStream& out)
{
    writeLayerRecordHeader(kRecordVersion, kRecordTag, out);
    nuvo::io::writeInt32(out, toggleMode_ ? 1 : 0);
    nuvo::io::writeString(out, firstName_);
    nuvo::io::writeString(out, secondName_);
    nuvo::io::writeInt32(out, toolTipX_);
    nuvo::io::writeInt32(out, toolTipY_);
    nuvo::io::writeInt32(out, toolTipZ_);
    saveChannelValues(0, kLayerChannelCount, out);
    saveFilters(out);
}

void UserCmdLayer::load(nuvo::io::InputStream& in)
{
    // Channels and filters load before the commands. down_ is cleared, and each set*Command then
    // recomputes enabled_ and down_ from the commands' current state before commit.
    expectRecordHeader(kRecordTag, kRecordVersion, in);
    toggleMode_ = nuvo::io::readUInt32(in) != 0;
    const std::string first = nuvo::io::readString(in, kMaxNameLength);
    const std::string second = nuvo::io::readString(in, kMaxNameLength);
    const int32_t x = nuvo::io::readInt32(in);
    const int32_t y = nuvo::io::readInt32(in);
    const int32_t z = nuvo::io::readInt32(in);
    loadChannelValues(0, kLayerChannelCount, in);
    loadFilters(in);
    setToolTipPlacement(x, y, z);
    down_ = false;
    setFirstCommand(first);
    setSecondCommand(second);
    commit();
}

void UserCmdLayer::setCommand(UserCmdPtr& held, std::string& heldName, const std::string& name)
{
    // The old command loses this observer before the new one is looked up; an unknown name leaves
    // the slot empty. The final call redraws from the new state.
    if (held)
        held->removeStateObserver(this);
    held = manager_ ? manager_->find(name) : UserCmdPtr();
    if (held)
        held->addStateObserver(this);
    heldName = name;
    onUserCmdStateChanged(nullptr);
}

void UserCmdLayer::setFirstCommand(const std::string& name) { setCommand(first_, firstName_, name); }
void UserCmdLayer::setSecondCommand(const std::string& name) { setCommand(second_, secondName_, name); }

void UserCmdLayer::setToolTipImage(int32_t resourceId)
{
    hideOwnToolTip();
    toolTipImageId_ = resourceId;
    toolTipImage_ = loadImageResource(zetReader_, resourceId);
}

void UserCmdLayer::setToolTipPlacement(int32_t x, int32_t y, int32_t zOrder)
{
    toolTipX_ = x;
    toolTipY_ = y;
    toolTipZ_ = zOrder;
}

void UserCmdLayer::hideOwnToolTip()
{
    // The tip is shared, so a layer hides it only while it shows this layer's image.
    if (toolTip_ && toolTipImage_ && toolTip_->getImage() == toolTipImage_)
        toolTip_->hide();
}

void UserCmdLayer::start(const UserCmdPtr& cmd)
{
    // A copy: the command may change which commands the layer holds.
    const UserCmdPtr c = cmd;
    // No sender is passed, so the layer learns of the end only through its state observer.
    if (isAvailable(c))
        c->run(nullptr);
}

void UserCmdLayer::onUserCmdStateChanged(UserCmd*)
{
    // In toggle mode both commands are needed. An available first command gives the up picture, so
    // the next press runs first; otherwise an available second command gives down, so the next
    // press runs second. In press mode only the second command decides enabled_.
    if (toggleMode_) {
        if (!first_ || !second_)
            return;
        if (isAvailable(first_)) {
            enabled_ = true;
            down_ = false;
        } else if (isAvailable(second_)) {
            enabled_ = true;
            down_ = true;
        } else {
            enabled_ = false;
        }
    } else {
        if (!second_)
            return;
        enabled_ = isAvailable(second_);
        down_ = false;
    }
    refresh();
}

void UserCmdLayer::onMouseEnter(RoutedEventArgs&)
{
    if (toolTip_) {
        // The offsets of all ancestors are summed in 64 bits to get root coordinates, and root
        // ends as the topmost component.
        int64_t x = toolTipX_;
        int64_t y = toolTipY_;
        Component* root = this;
        for (Component* c = this; c->getParent(); c = c->getParent()) {
            x += c->getX();
            y += c->getY();
            root = c->getParent();
        }
        toolTip_->show(root, toolTipImage_, static_cast<int32_t>(x), static_cast<int32_t>(y), toolTipZ_);
    }
    hovered_ = true;
    refresh();
}

void UserCmdLayer::onMouseLeave(RoutedEventArgs&)
{
    hideOwnToolTip();
    hovered_ = false;
    // In toggle mode down_ is the toggle state and survives a leave; in press mode leaving cancels
    // the press without running the second command.
    if (!toggleMode_)
        down_ = false;
    refresh();
}

void UserCmdLayer::onMouseLButtonDown(RoutedEventArgs& args)
{
    // The click is marked handled even while disabled, so it does not reach the components below.
    args.handled = true;
    if (!enabled_)
        return;
    if (toggleMode_) {
        down_ = !down_;
        start(down_ ? first_ : second_);
        if (toolTip_)
            toolTip_->hide();
    } else if (!down_) {
        down_ = true;
        start(first_);
        if (toolTip_)
            toolTip_->hide();
    }
    refresh();
}

void UserCmdLayer::onMouseLButtonUp(RoutedEventArgs& args)
{
    args.handled = true;
    // A release matters only in press mode after a press that set down_; the second command runs
    // only if the button is still enabled.
    if (toggleMode_ || !down_)
        return;
    down_ = false;
    if (enabled_) {
        start(second_);
        if (toolTip_)
            toolTip_->hide();
    }
    refresh();
}

// ---------------------------------------------------------------- type

UserCmdLayerType::UserCmdLayerType(ZetReader* zetReader, Camera3DManager* cameras, UserCmdManager* manager)
    : zetReader_(zetReader), cameras_(cameras), manager_(manager)
{
    ToolTip* t = new ToolTip();
    // The deleter hides the tip, detaches it and releases it; it runs when the type and every
    // layer holding the pointer have let go.
    toolTip_ = ToolTipPtr(t, [](ToolTip* c) {
        c->hide();
        if (Component* p = c->getParent())
            p->removeChild(c);
        c->release();
    });
}

ManagedLayer* UserCmdLayerType::create() { return new UserCmdLayer(zetReader_, cameras_, manager_, toolTip_); }

ManagedLayer* UserCmdLayerType::createFromStream(nuvo::io::InputStream& in)
{
    // The unique_ptr frees the layer if load leaves by an exception.
    std::unique_ptr<UserCmdLayer> layer(new UserCmdLayer(zetReader_, cameras_, manager_, toolTip_));
    layer->load(in);
    return layer.release();
}

// ---------------------------------------------------------------- commands

const CommandTableEntry<UserCmdLayerCmdExecutor>* UserCmdLayerCmdExecutor::commandTable()
{
    using E = UserCmdLayerCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {320, 0, &E::create},
        {321, 0, &E::remove},
        {0, 1, nullptr},
    };
    return table;
}

void UserCmdLayerCmdExecutor::create()
{
    LayerChannelValues values(UserCmdLayer::kLayerChannelCount);
    bool hasId = false;
    int32_t id = 0, parent = kNoParent, toolTipImage = -1, toolTipX = 0, toolTipY = 0, toolTipZ = -1;
    std::string first, second;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Channel tags are taken by values first; only the other tags reach the switch.
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); break;
        case 2: second = reader_->readString(); break;
        case 3: first = reader_->readString(); break;
        case 4: second = reader_->readString(); break;
        case 5: toolTipImage = reader_->readInt(); break;
        case 6: toolTipX = reader_->readInt(); break;
        case 7: toolTipY = reader_->readInt(); break;
        case 8: toolTipZ = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Without an id (tag 0) no layer is created.
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->createLayer(UserCmdLayer::kTypeName);
    auto* button = dynamic_cast<UserCmdLayer*>(layer.get());
    if (!button) {
        reportScriptError("The layer type \"UserCmdLayer\" is not registered: no button layer can be created.");
        finishCommand(false);
        return;
    }
    // The defaults are keyed by the negated id.
    values.setDefaults(negated(id));
    values.applyTo(layer.get());
    // Toggle mode is set before the commands so that their state update uses it.
    button->setToggleMode(!first.empty() && !second.empty());
    button->onUserCmdStateChanged(nullptr);
    button->setFirstCommand(first);
    button->setSecondCommand(second);
    button->setToolTipImage(toolTipImage);
    button->setToolTipPlacement(toolTipX, toolTipY, toolTipZ);
    button->commit();
    // A layer with the same id is removed first. The new layer is attached to parent only if it
    // was added and the parent exists.
    layers_->removeLayer(id);
    if (layers_->addLocalLayer(id, layer) && layers_->getLayerComponent(parent))
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void UserCmdLayerCmdExecutor::remove()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        // Tag 0 removes one layer by id; tag 1 with a nonzero value removes every layer of this
        // type.
        case 0: layers_->removeLayer(reader_->readInt()); break;
        case 1:
            if (reader_->readInt() != 0)
                layers_->removeLayersByType(UserCmdLayer::kTypeName);
            break;
        default: reader_->skipExpression(); break;
        }
    }
}

} // namespace qel
