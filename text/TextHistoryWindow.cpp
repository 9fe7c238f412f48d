/*
 * Shows the message history in a frame that scrolls a fixed number of row views over the display
 * lines built from the history buffer. TextHistoryBox keeps its rows as a ring and redraws only
 * rows whose line changed on a scroll. Each row draws its line's glyphs into an image and has a
 * voice button that plays the line's voices. TextHistoryWindowWui ties the box to a scrollbar, a
 * line counter, a close button, wheel, key and mouse input, and clipboard copy. UserCmdMsgHistWui
 * opens a new window per execution, pausing until it closes.
 */
#include "text/TextHistoryWindow.h"

#include "image/ImageMemory.h"
#include "media/sound/AudioManager.h"
#include "platform/core/Clipboard.h"
#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "script/ZetOption.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <cstdio>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::math::Point;
using nuvo::math::Rect;
using nuvo::wui::LayoutProperty;

namespace {

// Sizes beyond this many pixels are taken as this many: a row image is
// allocated per row.
constexpr int32_t kMaxPixelSize = 4096;

// Expects low <= high.
int32_t clampTo(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

} // namespace

// ---------------------------------------------------------------- rows

TextHistoryBox::ViewLine::ViewLine(int32_t index, TextHistoryBox* box) : box_(box)
{
    image_ = nuvo::image::createImageBARGB(box->lineTextWidth_, box->lineHeight_, true);
    char name[16];
    // %2d pads one digit with a space: index 3 gives "button 3", index 12 "button12".
    std::snprintf(name, sizeof name, "button%2d", static_cast<int>(index));
    voiceButton_ = new nuvo::wui::PushButton(box, name, "voice-button");
    voiceButton_->release();
    voiceButton_->setText(nuvo::util::translate("Sound"));
    voiceButton_->setVisible(false);
    voiceButton_->setActionCommand(index, 0, 0);
    voiceButton_->model.addActionListener(this);
}

TextHistoryBox::ViewLine::~ViewLine() { voiceButton_->model.removeActionListener(this); }

void TextHistoryBox::ViewLine::setPosition(int32_t x, int32_t y)
{
    x_ = x;
    y_ = y;
    // The button's rect comes from its style inside a voiceButtonWidth_ by lineHeight_ cell, moved
    // to the row's origin.
    const Rect r = voiceButton_->computeStyleRect(nuvo::math::Size(box_->voiceButtonWidth_, box_->lineHeight_));
    voiceButton_->setPositionAndSize(x + r.x, y + r.y, r.width, r.height);
}

void TextHistoryBox::ViewLine::show(int32_t lineIndex)
{
    ++showCount_;
    // Clearing first means an index past the last line leaves a blank row with no button.
    image_->fillRectReplace(0, 0, image_->width, image_->height, 0);
    voiceButton_->setVisible(false);
    voices_.clear();
    const TextHistoryLines* lines = box_->lines_.get();
    if (!lines || !box_->renderer_ || lineIndex < 0 || static_cast<size_t>(lineIndex) >= lines->size())
        return;
    const HistoryLine& l = lines->line(static_cast<size_t>(lineIndex));
    int64_t x = 0;
    // Drawing stops once the pen passes the image width; the 64-bit pen cannot overflow while
    // summing advances.
    for (size_t i = l.charStart; i < l.charEnd && x < image_->width; ++i) {
        const nuvo::wui::GlyphExtent e =
            nuvo::wui::drawGlyph(static_cast<int32_t>(x), 0, *box_->renderer_, *image_, lines->chars()[i]);
        x += int64_t(e.start) + e.length + e.after;
    }
    // Only an entry's first display line has a non-empty voice range, so only it shows a button.
    voices_.assign(lines->voices().begin() + static_cast<std::ptrdiff_t>(l.voiceStart),
                   lines->voices().begin() + static_cast<std::ptrdiff_t>(l.voiceEnd));
    if (!voices_.empty())
        voiceButton_->setVisible(true);
}

void TextHistoryBox::ViewLine::onAction(const nuvo::core::ActionEvent&)
{
    if (!voicePlayback_ || !voicePlayback_->audioManager || voices_.empty())
        return;
    AudioManager* audio = voicePlayback_->audioManager;
    // At most kMaxVoices voices, on consecutive objects from audioObjectId: object 1 with three
    // voices uses 1, 2 and 3. Every channel is opened before any is played.
    const size_t n = std::min(voices_.size(), kMaxVoices);
    for (size_t i = 0; i < n; ++i)
        audio->openChannel(voicePlayback_->audioObjectId + static_cast<int32_t>(i), voicePlayback_->audioClassId,
                           voices_[i], voicePlayback_->audioVolume, 0, 0);
    for (size_t i = 0; i < n; ++i)
        audio->play(voicePlayback_->audioObjectId + static_cast<int32_t>(i), true);
}

// ---------------------------------------------------------------- box

TextHistoryBox::TextHistoryBox(Component* parent, std::string name, TextHistoryBuffer* buffer)
    : UIComponentWithBG(parent, std::move(name), "", "TextHistoryBox"), buffer_(buffer)
{
    visible = true;
    // Colours and the count are plain numbers, the sizes pixel values; any
    // other kind of value, or none, gives the default. Sizes out of range are
    // brought into it, so that a style sheet cannot make rows of no or
    // negative size or without bound.
    auto number = [this](const char* key, int32_t kind, bool& found) {
        const LayoutProperty p = getLayoutPropertyStyle(key, LayoutProperty());
        found = p.kind == kind;
        return p.value;
    };
    bool found = false;
    renderer_ = getStyle<nuvo::wui::TextRendererPtr>("text-renderer", {});
    int32_t v = number("text-color", LayoutProperty::Integer, found);
    if (found)
        textColor_ = static_cast<uint32_t>(v);
    v = number("page-separator-color", LayoutProperty::Integer, found);
    if (found)
        pageSeparatorColor_ = static_cast<uint32_t>(v);
    v = number("view-line-count", LayoutProperty::Integer, found);
    viewLineCount_ = clampTo(found ? v : 16, 1, kMaxViewLineCount);
    v = number("line-height", LayoutProperty::Px, found);
    // Order matters because defaults build on earlier values: with no style values and a renderer
    // line height of 18, lineHeight_ is 18 and lineSpaceHeight_ 9.
    lineHeight_ = clampTo(found ? v : (renderer_ ? renderer_->getLineHeight() : 20), 1, kMaxPixelSize);
    v = number("line-space-height", LayoutProperty::Px, found);
    lineSpaceHeight_ = clampTo(found ? v : lineHeight_ / 2, 0, kMaxPixelSize);
    v = number("voice-button-width", LayoutProperty::Px, found);
    voiceButtonWidth_ = clampTo(found ? v : 24, 0, kMaxPixelSize);
    v = number("voice-text-space-width", LayoutProperty::Px, found);
    voiceTextSpaceWidth_ = clampTo(found ? v : 8, 0, kMaxPixelSize);
    v = number("line-text-width", LayoutProperty::Px, found);
    lineTextWidth_ = clampTo(found ? v : 520, 1, kMaxPixelSize);

    lines_ = std::make_unique<TextHistoryLines>(buffer_, lineTextWidth_, renderer_);
    rows_.reserve(static_cast<size_t>(viewLineCount_));
    for (int32_t i = 0; i < viewLineCount_; ++i)
        rows_.push_back(boost::shared_ptr<ViewLine>(new ViewLine(i, this)));
    firstRow_ = 0;
    // Starts at the newest page.
    scrollTo(maxTop());
}

TextHistoryBox::~TextHistoryBox() = default;

nuvo::math::Size TextHistoryBox::getPreferredSize()
{
    // Height is rows plus the gaps between them: 16 rows of 20 pixels with 10-pixel gaps give 16 ×
    // 20 + 15 × 10 = 470. Both sums are 64-bit and capped at INT32_MAX.
    const int64_t w = int64_t(voiceTextSpaceWidth_) + lineTextWidth_ + voiceButtonWidth_;
    const int64_t h = int64_t(viewLineCount_) * lineHeight_ + int64_t(viewLineCount_ - 1) * lineSpaceHeight_;
    return preferredSizeWithInsets(nuvo::math::Size(static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
                                        static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX))));
}

Point TextHistoryBox::localContentOrigin()
{
    if (!hasBoundedInsets())
        return Point(0, 0);
    const nuvo::wui::Insets i = getPaddedInsets(getAvailableSize());
    return Point(i.left, i.top);
}

int32_t TextHistoryBox::maxTop() const
{
    const int64_t n = lines_ ? static_cast<int64_t>(lines_->size()) : 0;
    const int64_t half = viewLineCount_ / 2;
    return half < n ? static_cast<int32_t>(n - half) : 0;
}

TextHistoryBox::ViewLine* TextHistoryBox::rowInView(int32_t position) const
{
    if (position < 0 || position >= viewLineCount_)
        return nullptr;
    // firstRow_ is the row at view position 0; later positions follow it around the ring.
    return rows_[static_cast<size_t>((firstRow_ + position) % viewLineCount_)].get();
}

void TextHistoryBox::scrollTo(int32_t top)
{
    if (!lines_)
        return;
    top = clampTo(top, 0, maxTop());
    if (top == topLine_)
        return;
    const int64_t diff = int64_t(top) - topLine_;
    const int64_t count = viewLineCount_;
    // The ring turns with the scroll and stays non-negative: firstRow_ 2 scrolled by -5 over 16
    // rows gives ((2 - 5) % 16 + 16) % 16 = 13.
    firstRow_ = static_cast<int32_t>(((int64_t(firstRow_) + diff) % count + count) % count);
    // Only rows that scroll into view are redrawn; a jump of a page or more redraws all.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(diff < 0 ? -diff : diff, count));
    // The colour is set on the shared renderer before rows draw glyphs.
    if (renderer_)
        renderer_->setBodyColor(textColor_);
    const Point origin = localContentOrigin();
    const int32_t pitch = lineHeight_ + lineSpaceHeight_;
    for (int32_t i = 0; i < viewLineCount_; ++i)
        rowInView(i)->setPosition(origin.x, static_cast<int32_t>(origin.y + int64_t(i) * pitch));
    // Scrolling down brings new lines in at the bottom, up at the top: 16 rows scrolled by 3
    // redraw positions 13 to 15 with lines top + 13 to top + 15.
    const int32_t from = diff > 0 ? viewLineCount_ - n : 0;
    for (int32_t i = from; i < from + n; ++i)
        rowInView(i)->show(top + i);
    topLine_ = top;
    invalidate();
}

void TextHistoryBox::drawSelf(nuvo::image::Image& image)
{
    UIComponentWithBG::drawSelf(image);
    const Rect c = hasBoundedInsets() ? getContentRect() : getRect();
    const int32_t x = c.x + voiceButtonWidth_ + voiceTextSpaceWidth_;
    const int32_t pitch = lineHeight_ + lineSpaceHeight_;
    for (int32_t i = 0; i < viewLineCount_; ++i) {
        const ViewLine* row = rowInView(i);
        const int32_t y = c.y + i * pitch;
        image.draw(row->getImage(), x, y, 0, 0, row->getImage()->width, row->getImage()->height);
        const int64_t line = int64_t(topLine_) + i;
        // A separator line gets a one-pixel rule across the text column just above the row's
        // middle.
        if (line >= 0 && static_cast<size_t>(line) < lines_->size() && lines_->line(static_cast<size_t>(line)).separator)
            nuvo::image::Image::fillRectArgb(image, x, y + lineHeight_ / 2 - 1, lineTextWidth_, 1,
                                             pageSeparatorColor_);
    }
}

int32_t TextHistoryBox::lineAt(int32_t x, int32_t y)
{
    const Point o = localContentOrigin();
    const Rect outer = getRect();
    const Rect c = hasBoundedInsets() ? getContentRect() : outer;
    if (x < o.x || y < o.y || int64_t(x) >= int64_t(o.x) + c.width || int64_t(y) >= int64_t(o.y) + c.height)
        return -1;
    return static_cast<int32_t>((y - o.y) / (lineHeight_ + lineSpaceHeight_) + int64_t(topLine_));
}

std::string TextHistoryBox::lineText(int32_t index) const { return lines_ ? lines_->text(index) : std::string(); }

void TextHistoryBox::setVoicePlayback(const VoicePlayback* playback)
{
    for (const auto& row : rows_)
        row->setVoicePlayback(playback);
}

// ---------------------------------------------------------------- window

TextHistoryWindowWui::TextHistoryWindowWui(Component* parent, TextHistoryBuffer* buffer)
    : Frame(parent, "", "text-history-window"), buffer_(buffer)
{
    keyEnabled = true;
    addMouseWheelListener(this);
    addMouseRButtonDownListener(this);
    addKeyListener(this);

    header_ = new nuvo::wui::Panel(this, "header", "");
    header_->release();
    header_->setVisible(true);
    caption_ = new nuvo::wui::TextLabel(header_, "caption", "");
    caption_->release();
    caption_->setText(nuvo::util::translate("Message History"));
    caption_->setVisible(true);
    lineNumberText_ = new nuvo::wui::TextLabel(header_, "line-number-text", "");
    lineNumberText_->release();
    lineNumberText_->setText("0000 / 0000");
    lineNumberText_->setVisible(true);

    body_ = new nuvo::wui::Panel(this, "body", "");
    body_->release();
    body_->setVisible(true);
    box_ = new TextHistoryBox(body_, "box", buffer_);
    box_->release();
    box_->setVisible(true);
    box_->addMouseLButtonDownListener(this);
    scrollbar_ = new nuvo::wui::Scrollbar(body_, "", "");
    scrollbar_->release();
    scrollbar_->getTrack()->addChangeListener(this);
    scrollbar_->getTrack()->minimum = 0;
    // The range ends at maxTop + viewLineCount - 1, the last line shown when scrolled to maxTop.
    scrollbar_->setMaximum(box_->maxTop() + box_->getViewLineCount() - 1);
    scrollbar_->setPage(box_->getViewLineCount());

    footer_ = new nuvo::wui::Panel(this, "footer", "");
    footer_->release();
    footer_->setVisible(true);
    closeButton_ = new nuvo::wui::PushButton(footer_, "close-button", "");
    closeButton_->release();
    closeButton_->setText(nuvo::util::translate("Close"));
    closeButton_->setActionCommand(0, 0, 0);
    closeButton_->model.addActionListener(this);
    closeButton_->setVisible(true);

    updateCounter();
    updateSize();
    updatePosition();
    scrollbar_->getTrack()->setValue(box_->getTopLine());
}

TextHistoryWindowWui::~TextHistoryWindowWui()
{
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseWheel, this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
    box_->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, this);
    scrollbar_->getTrack()->removeChangeListener(this);
    closeButton_->model.removeActionListener(this);
}

void TextHistoryWindowWui::open(bool takeFocus)
{
    Frame::open(takeFocus);
    // Keyboard focus goes to the scrollbar once the frame is open.
    scrollbar_->requestFocus();
}

void TextHistoryWindowWui::setVoicePlayback(const VoicePlayback& playback)
{
    // The rows keep only a pointer to this copy, valid until the next call or the window's
    // destruction.
    voicePlayback_ = std::make_unique<VoicePlayback>(playback);
    box_->setVoicePlayback(voicePlayback_.get());
}

void TextHistoryWindowWui::updateCounter()
{
    // The top line's position among the positions the view can take: one when
    // everything fits a page, none while the history holds no text at all.
    bool anyText = false;
    if (const TextHistoryLines* lines = box_->getLines())
        for (size_t i = 0; i < lines->size() && !anyText; ++i)
            anyText = lines->line(i).charEnd > lines->line(i).charStart ||
                      lines->line(i).voiceEnd > lines->line(i).voiceStart;
    const int64_t top = anyText ? int64_t(box_->getTopLine()) + 1 : 0;
    const int64_t last = anyText ? std::max<int64_t>(box_->maxTop(), top) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%4d/%4d", static_cast<int>(top), static_cast<int>(last));
    lineNumberText_->setText(text);
    lineNumberText_->invalidate();
}

bool TextHistoryWindowWui::wantsKey(const KeyEvent& event)
{
    return event.kind == nuvo::imagecompo::kKeyDown &&
           nuvo::wui::KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape");
}

void TextHistoryWindowWui::onKeyDown(const KeyEvent& event)
{
    if (!isOpen())
        return;
    if (nuvo::wui::KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape"))
        close();
}

void TextHistoryWindowWui::onMouseLButtonDown(RoutedEventArgs& args)
{
    // Copies only for clicks routed from the box, and only when the options enable it.
    if (!isOpen() || args.sender != box_ || !copyEnabled_)
        return;
    const Point p = args.event.getPositionIn(box_);
    const int32_t index = box_->lineAt(p.x, p.y);
    if (index >= 0)
        nuvo::core::setClipboardText(box_->lineText(index));
}

void TextHistoryWindowWui::onMouseRButtonDown(RoutedEventArgs& args)
{
    if (!isOpen())
        return;
    args.handled = true;
    close();
}

void TextHistoryWindowWui::onMouseWheel(RoutedEventArgs& args)
{
    if (!isOpen())
        return;
    args.handled = true;
    // One notch of 120 moves three lines, toward older lines for a positive delta; by integer
    // division, deltas under 120 in size move nothing.
    const int32_t delta = (args.event.wheelDelta / 120) * -3;
    if (int64_t(box_->getTopLine()) + 1 >= box_->maxTop() && delta > 0) {
        close();
        return;
    }
    nuvo::wui::ScrollTrack* track = scrollbar_->getTrack();
    // Only the track's value changes here; the box moves in onChange. The sum is 64-bit, clamped
    // to int32 range.
    track->setValue(static_cast<int32_t>(std::clamp<int64_t>(int64_t(track->getValue()) + delta, INT32_MIN, INT32_MAX)));
}

void TextHistoryWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    if (isOpen() && event.source == closeButton_->model.source)
        close();
}

void TextHistoryWindowWui::onChange(const nuvo::core::ChangeEvent& event)
{
    if (!isOpen() || event.changed != nuvo::wui::kSliderValueChanged)
        return;
    // scrollTo clamps the value to 0 through maxTop.
    box_->scrollTo(scrollbar_->getTrack()->getValue());
    updateCounter();
}

// ---------------------------------------------------------------- command

MsgHistOptions MsgHistOptions::read(const ZetReader& reader)
{
    // Unless set: copy off, volume 10000, object 1, class 0.
    const ZetOptionMapPtr map = reader.readMapOption("UserCmdMsgHist");
    MsgHistOptions o;
    o.copyEnabled = readIntOption(map, "CopyEnabled", 0) != 0;
    o.audioVolume = readIntOption(map, "AudioVolume", 10000);
    o.audioObjectId = readIntOption(map, "AudioObjectId", 1);
    o.audioClassId = readIntOption(map, "AudioClassId", 0);
    return o;
}

UserCmdMsgHistWui::UserCmdMsgHistWui(Component* parent, TextHistoryBuffer* buffer, PauseState* pauseState,
                                     AudioManager* audioManager, const MsgHistOptions& options)
    : buffer_(buffer), parent_(parent), pauseState_(pauseState), audioManager_(audioManager), options_(options)
{
}

UserCmdMsgHistWui::~UserCmdMsgHistWui() { deleteWindow(); }

void UserCmdMsgHistWui::deleteWindow()
{
    if (!window_)
        return;
    // window_ is cleared before detaching, so onFrameEvent ignores any event raised while the
    // window is taken down.
    TextHistoryWindowWui* w = window_;
    window_ = nullptr;
    w->removeFrameListener(this);
    if (Component* p = w->getParent())
        p->removeChild(w);
    w->release();
}

void UserCmdMsgHistWui::execute()
{
    if (pauseState_)
        pauseState_->pause();
    // A window left from an earlier execution is removed before the new one is made.
    deleteWindow();
    window_ = new TextHistoryWindowWui(parent_, buffer_);
    VoicePlayback playback;
    playback.audioManager = audioManager_;
    playback.audioClassId = options_.audioClassId;
    playback.audioObjectId = options_.audioObjectId;
    playback.audioVolume = options_.audioVolume;
    window_->setVoicePlayback(playback);
    window_->setCopyEnabled(options_.copyEnabled);
    window_->addFrameListener(this);
    window_->open(true);
}

void UserCmdMsgHistWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    // Only the close of the current window counts; it resumes the pause state, finishes the
    // command if running, and only then deletes the window.
    if (!window_ || event.source != window_ || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    if (pauseState_)
        pauseState_->resume();
    if (isRunning())
        finish(true);
    deleteWindow();
}

} // namespace qel
