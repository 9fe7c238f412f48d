// The message history window: the player command "MessageHistory" pauses the
// engine and opens a window that shows the history buffer line by line in a
// scrollable box, with a counter of the scroll position, voice buttons that
// replay a line's voices, page rules, and copying of a line on a click. It
// closes on its close button, Escape, a right press or the wheel turned down
// past the end; closing resumes the engine and finishes the command. The
// window is built anew from the buffer each time. Main thread only.
#pragma once

#include "player/UserCmd.h"
#include "script/PauseState.h"
#include "text/TextHistoryBuffer.h"
#include "text/TextHistoryLines.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"
#include "ui/wui/Labels.h"
#include "ui/wui/Slider.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::image {
class ImageBARGB;
}

namespace qel {

class AudioManager;
class ZetReader;

// How the voice buttons play: copied from the command's options.
struct VoicePlayback {
    AudioManager* audioManager = nullptr;
    int32_t audioClassId = 0;
    int32_t audioObjectId = 1;
    int32_t audioVolume = 10000;
};

class TextHistoryBox : public nuvo::wui::UIComponentWithBG {
public:
    // A row of the box: the picture of one line and its voice button.
    class ViewLine : public nuvo::core::ActionListener {
    public:
        static constexpr size_t kMaxVoices = 10;

        ViewLine(int32_t index, TextHistoryBox* box);
        ~ViewLine() override;

        // Places the row at (x, y) of the box's content, its button in the
        // voice cell.
        void setPosition(int32_t x, int32_t y);
        // Draws the line (nothing for an index that names none).
        void show(int32_t lineIndex);
        // The voice button: opens and plays up to ten voices.
        void onAction(const nuvo::core::ActionEvent& event) override;

        void setVoicePlayback(const VoicePlayback* playback) { voicePlayback_ = playback; }
        nuvo::wui::PushButton* getVoiceButton() const { return voiceButton_; }
        const std::vector<int32_t>& getVoices() const { return voices_; }
        const nuvo::image::ImageBARGB* getImage() const { return image_.get(); }
        int32_t getX() const { return x_; }
        int32_t getY() const { return y_; }
        // How many times the row drew a line (for the scrolling tests).
        int32_t getShowCount() const { return showCount_; }

    private:
        TextHistoryBox* box_;
        const VoicePlayback* voicePlayback_ = nullptr;
        boost::shared_ptr<nuvo::image::ImageBARGB> image_;
        nuvo::wui::PushButton* voiceButton_ = nullptr;
        std::vector<int32_t> voices_;
        int32_t x_ = 0;
        int32_t y_ = 0;
        int32_t showCount_ = 0;
    };

    static constexpr int32_t kMaxViewLineCount = 1024;

    TextHistoryBox(nuvo::imagecompo::Component* parent, std::string name, TextHistoryBuffer* buffer);
    ~TextHistoryBox() override;

    nuvo::math::Size getPreferredSize() override;
    void drawSelf(nuvo::image::Image& image) override;

    // Scrolls so that line top is in the top row (clamped to 0 .. maxTop),
    // redrawing only the rows that come into view.
    void scrollTo(int32_t top);
    // The last top line: the newest line then stands near the middle.
    int32_t maxTop() const;
    // The line under a point of the box's own coordinates, -1 outside the
    // content; it may lie beyond the last line.
    int32_t lineAt(int32_t x, int32_t y);
    std::string lineText(int32_t index) const;

    void setVoicePlayback(const VoicePlayback* playback);

    const TextHistoryLines* getLines() const { return lines_.get(); }
    const nuvo::wui::TextRendererPtr& getRenderer() const { return renderer_; }
    int32_t getTopLine() const { return topLine_; }
    int32_t getViewLineCount() const { return viewLineCount_; }
    int32_t getLineHeight() const { return lineHeight_; }
    int32_t getLineSpaceHeight() const { return lineSpaceHeight_; }
    int32_t getVoiceButtonWidth() const { return voiceButtonWidth_; }
    int32_t getVoiceTextSpaceWidth() const { return voiceTextSpaceWidth_; }
    int32_t getLineTextWidth() const { return lineTextWidth_; }
    uint32_t getTextColor() const { return textColor_; }
    uint32_t getPageSeparatorColor() const { return pageSeparatorColor_; }
    // The rows in view order, the top one first.
    ViewLine* rowInView(int32_t position) const;

private:
    friend class ViewLine;
    // The content's top-left corner in the box's own coordinates.
    nuvo::math::Point localContentOrigin();

    TextHistoryBuffer* buffer_;
    std::unique_ptr<TextHistoryLines> lines_;
    nuvo::wui::TextRendererPtr renderer_;
    uint32_t textColor_ = 0xFF000000u;
    uint32_t pageSeparatorColor_ = 0xFF000000u;
    int32_t viewLineCount_ = 16;
    int32_t lineHeight_ = 20;
    int32_t lineSpaceHeight_ = 10;
    int32_t voiceButtonWidth_ = 24;
    int32_t voiceTextSpaceWidth_ = 8;
    int32_t lineTextWidth_ = 520;
    int32_t topLine_ = -10000;
    std::vector<boost::shared_ptr<ViewLine>> rows_;
    int32_t firstRow_ = 0;
};

class TextHistoryWindowWui : public nuvo::wui::Frame,
                             public nuvo::imagecompo::RoutedMouseEventListener,
                             public nuvo::imagecompo::KeyListener,
                             public nuvo::core::ActionListener,
                             public nuvo::core::ChangeListener {
public:
    TextHistoryWindowWui(nuvo::imagecompo::Component* parent, TextHistoryBuffer* buffer);
    ~TextHistoryWindowWui() override;

    // Shows the window, takes the focus when asked, then hands it to the scroll bar.
    void open(bool takeFocus) override;

    void setVoicePlayback(const VoicePlayback& playback);
    void setCopyEnabled(bool on) { copyEnabled_ = on; }

    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseWheel(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onAction(const nuvo::core::ActionEvent& event) override;
    void onChange(const nuvo::core::ChangeEvent& event) override;

    TextHistoryBox* getBox() const { return box_; }
    nuvo::wui::Scrollbar* getScrollbar() const { return scrollbar_; }
    nuvo::wui::TextLabel* getCaption() const { return caption_; }
    nuvo::wui::TextLabel* getLineNumberText() const { return lineNumberText_; }
    nuvo::wui::PushButton* getCloseButton() const { return closeButton_; }

private:
    void updateCounter();

    TextHistoryBuffer* buffer_;
    nuvo::wui::Panel* header_ = nullptr;
    nuvo::wui::Panel* body_ = nullptr;
    nuvo::wui::Panel* footer_ = nullptr;
    nuvo::wui::TextLabel* caption_ = nullptr;
    nuvo::wui::TextLabel* lineNumberText_ = nullptr;
    nuvo::wui::PushButton* closeButton_ = nullptr;
    TextHistoryBox* box_ = nullptr;
    nuvo::wui::Scrollbar* scrollbar_ = nullptr;
    std::unique_ptr<VoicePlayback> voicePlayback_;
    bool copyEnabled_ = false;
};

// The options of "UserCmdMsgHist".
struct MsgHistOptions {
    int32_t audioClassId = 0;
    int32_t audioObjectId = 1;
    int32_t audioVolume = 10000;
    bool copyEnabled = false;

    static MsgHistOptions read(const ZetReader& reader);
};

class UserCmdMsgHistWui : public UserCmd, public nuvo::wui::FrameListener {
public:
    UserCmdMsgHistWui(nuvo::imagecompo::Component* parent, TextHistoryBuffer* buffer, PauseState* pauseState,
                      AudioManager* audioManager, const MsgHistOptions& options);
    ~UserCmdMsgHistWui() override;

    const char* getName() const override { return "MessageHistory"; }
    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    TextHistoryWindowWui* getWindow() const { return window_; }

private:
    void deleteWindow();

    TextHistoryWindowWui* window_ = nullptr;
    TextHistoryBuffer* buffer_;
    nuvo::imagecompo::Component* parent_;
    PauseState* pauseState_;
    AudioManager* audioManager_;
    MsgHistOptions options_;
};

} // namespace qel
