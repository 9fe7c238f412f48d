#include "tools/demo/Scenario.h"

#include "tools/demo/Artwork.h"

#include "compat/win32/codepage.h"
#include "game/stage/GameCmdExecutor.h"

#include <stdexcept>

namespace demo {

namespace {

using writers::Expr;
using writers::OptionValue;
using writers::ScriptAssembler;
using E = writers::Expr;

// Layer ids. Graph layers (0..99) live in the graph area and change with
// its transitions; the message frame, the text areas and the buttons hang
// under the screen area, in front of it.
constexpr int kBackground = 0;
constexpr int kEmblem = 1;
constexpr int kCharacter = 10;
constexpr int kForeground = 20;
constexpr int kFirstBird = 30;
constexpr int kFirstGlint = 40;
constexpr int kMovie = 50;
constexpr int kThumbnail = 60;
constexpr int kFrame = 150;
constexpr int kFirstButton = 160;
constexpr int kMessage = 200;
constexpr int kTitleText = 201;
constexpr int kMenu = 202;
constexpr int kStageText = 203;
// The stage help's dark panel; the replay's label and its panel.
constexpr int kStageHelpPanel = 204;
constexpr int kReplayLabel = 205;
constexpr int kReplayPanel = 206;
constexpr int kScreenArea = -1;

// Channel tags of the layer commands: tag 16 + channel.
constexpr uint8_t kChannelImage = 16, kChannelX = 17, kChannelY = 18, kChannelVisible = 20;
// Of a colour layer: z-order, opacity, width and height.
constexpr uint8_t kChannelZ = 19, kChannelOpacity = 26, kChannelWidth = 40, kChannelHeight = 41;
// Taking input and input-transparent (0 and 1 by default for picture layers:
// the mouse passes through them), and the scales in 2048ths.
constexpr uint8_t kChannelTakesInput = 21, kChannelMouseTransparent = 22, kChannelScaleX = 27, kChannelScaleY = 28;

// Channels of the field thumbnail layer: the picture's kind (1 entrance), its field.
constexpr uint8_t kChannelThumbnailKind = 80, kChannelThumbnailField = 81;

// The stage: field 1 from its entrance 0; the end and help events of the field.
constexpr int kStageField = 1;
constexpr int kStageEntrance = 0;
constexpr int kEventEnd = 1;
constexpr int kEventHelp = 39;
constexpr int kBestTimesShown = 3;

// Text blocks: each page of the story, the question before the choice and
// the title menu begins one, so that a page read before can be skipped.
constexpr int32_t kTextBlockCount = 32;

// Audio channels and classes.
constexpr int kMusicChannel = 0, kVoiceChannel = 1, kEffectChannel = 2;
constexpr int kMusicClass = 0, kVoiceClass = 1, kEffectClass = 2;

class Script {
public:
    Script(writers::ZetBuilder& builder, const AssetTable& assets)
    {
        for (const auto& [name, image] : assets.images)
            ids_[name] = builder.imageFile(name, "file-iar", image.archive, image.entry);
        for (const auto& [name, file] : assets.sounds) {
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".war") == 0) {
                std::string value = file;
                value.push_back('\0');
                value.append(4, '\0');
                ids_[name] = builder.resource(name, "audio", "file-war", value);
            } else {
                ids_[name] = builder.audioFile(name, file.size() > 4 && file.compare(file.size() - 4, 4, ".ogg") == 0
                                                         ? "file-ogg"
                                                         : "file-wav",
                                               file);
            }
        }
        // The action game's sound effects, one archive entry each, in the order of their keys.
        for (size_t entry = 0; entry < assets.soundEffects.size(); ++entry) {
            std::string value = assets.soundEffectArchive;
            value.push_back('\0');
            for (int byte = 0; byte < 4; ++byte)
                value.push_back(char((entry >> (8 * byte)) & 0xFF));
            ids_[assets.soundEffects[entry]] =
                builder.resource(assets.soundEffects[entry], "audio", "file-war", value);
        }
        ids_["movie"] = builder.videoFile("movie", "file-mpg", assets.movie);
        menu_ = builder.intGroup("menu", 1);
        answer_ = builder.intGroup("answer", 1);
        stageOk_ = builder.flagGroup("stage_ok", 1);
        endReason_ = builder.intGroup("end_reason", 1);
        playTime_ = builder.stringGroup("play_time", 1);
        replayName_ = builder.stringGroup("replay_name", 1);
        bestTimes_ = builder.stringGroup("best_times", kBestTimesShown);
    }

    int id(const std::string& name) const
    {
        auto it = ids_.find(name);
        if (it == ids_.end())
            throw std::invalid_argument("no resource " + name);
        return it->second;
    }

    ScriptAssembler& code() { return code_; }

    // Japanese and English on two lines, then a click wait and a new page.
    void say(const std::string& japanese, const std::string& english)
    {
        beginTextBlock();
        code_.text(japanese);
        code_.cmd(504, {{0, E::i(kMessage)}});
        code_.text(english);
        clickAndClear();
    }
    void clickAndClear()
    {
        code_.cmd(96);
        code_.cmd(538, {{0, E::i(kMessage)}});
    }

    // Marks the start of a text block; the block before it counts as read.
    void beginTextBlock()
    {
        if (textBlocks_ >= kTextBlockCount)
            throw std::logic_error("more text blocks than the scenario declares");
        code_.cmd(57, {{0, E::i(textBlocks_++)}});
    }

    void writeAll();

private:
    void setUp();
    void title();
    void story();
    void stage();
    void stageRoad(bool replay);
    void panel(int id, int behind, int x, int y, int width, int height);
    void replayLabel();
    void stageResult();
    void backToTitle();
    void messageWindow();
    void choice(const std::string& text, const std::string& target, int32_t slot, int32_t value);
    std::vector<writers::Param> waitMarkFrames() const;

    ScriptAssembler code_;
    std::map<std::string, int32_t> ids_;
    uint32_t menu_ = 0;
    uint32_t answer_ = 0;
    uint32_t stageOk_ = 0;
    uint32_t endReason_ = 0;
    uint32_t playTime_ = 0;
    uint32_t replayName_ = 0;
    uint32_t bestTimes_ = 0;
    int32_t textBlocks_ = 0;
};

void Script::choice(const std::string& text, const std::string& target, int32_t slot, int32_t value)
{
    code_.cmd(113, {{1, E::str(cp932(text))}, {2, E::label(target)}, {3, E::assignInt(uint32_t(slot), E::i(value))}});
}

std::vector<writers::Param> Script::waitMarkFrames() const
{
    std::vector<writers::Param> frames = {{0, E::i(120)}};
    for (int i = 0; i < 4; ++i)
        frames.emplace_back(1, E::i(id("wait_mark_" + std::to_string(i))));
    return frames;
}

void Script::setUp()
{
    code_.section("start");
    // The screen stays black while the title is built: what the player sees
    // first is its fade from black, never the title ahead of it.
    code_.cmd(145, {{0, E::i(0)}});
    // The graph area covers the screen.
    code_.cmd(160, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(800)}, {3, E::i(600)}});
    // The wait mark: four frames that bob after the last line of text.
    const std::vector<writers::Param> frames = waitMarkFrames();
    code_.cmd(97, frames);
    code_.cmd(98, {{0, E::i(1)}, {3, E::i(2)}, {4, E::i(0)}, {6, E::i(6)}});
    code_.cmd(114, frames);
    code_.cmd(115, {{0, E::i(1)}, {3, E::i(1)}, {4, E::i(2)}});
}

void Script::title()
{
    code_.label("title");
    code_.section("title");
    // Nothing to save at the title; a saved game may be loaded from it.
    code_.cmd(65, {{0, E::i(0)}});
    code_.cmd(67, {{0, E::i(1)}});
    // Music on a loop (the channel is kept when its sound stops: it never does).
    code_.cmd(272, {{0, E::i(kMusicChannel)}, {1, E::i(kMusicClass)}, {2, E::i(id("music"))}, {3, E::i(0)},
                    {4, E::i(8000)}});
    code_.cmd(161, {{0, E::i(id("title_background"))}, {1, E::i(0)}, {5, E::i(kBackground)}});
    code_.cmd(163, {{0, E::i(id("title_emblem"))}, {1, E::i(0)}, {3, E::i(280)}, {4, E::i(130)}, {5, E::i(kEmblem)}});
    // The title: two lines, centred, shown at once, above the emblem's ring.
    code_.cmd(496, {{0, E::i(kTitleText)}, {1, E::i(kScreenArea)}, {2, E::i(200)}, {3, E::i(34)}, {4, E::i(400)},
                    {5, E::i(104)}});
    code_.cmd(530, {{0, E::i(kTitleText)}});
    // The title's texts are no story lines: the history keeps none of them.
    code_.cmd(537, {{0, E::i(kTitleText)}, {1, E::i(0)}});
    code_.cmd(511, {{0, E::i(kTitleText)}, {6, E::i(1)}});
    code_.cmd(512, {{0, E::i(kTitleText)}, {4, E::i(40)}, {5, E::i(0xFFE8C0)}, {6, E::i(0x200020)}});
    code_.cmd(524, {{0, E::i(kTitleText)}});
    code_.text("ｒｏ２　デモ");
    code_.cmd(504, {{0, E::i(kTitleText)}});
    code_.cmd(513, {{0, E::i(kTitleText)}});
    code_.text("ro2 Demo");
    code_.cmd(531, {{0, E::i(kTitleText)}, {3, E::i(1)}});
    // Fade in from black (a second round comes here blanked by the fade out).
    code_.cmd(144, {{0, E::i(800)}});

    // The menu: five choices in a text area of their own. A text block of its
    // own, so that the story's last page counts as read once back here.
    code_.label("title_menu_build");
    beginTextBlock();
    // Below the emblem's ring, clear of its lowest lamp.
    code_.cmd(496, {{0, E::i(kMenu)}, {1, E::i(kScreenArea)}, {2, E::i(280)}, {3, E::i(364)}, {4, E::i(240)},
                    {5, E::i(200)}});
    code_.cmd(530, {{0, E::i(kMenu)}});
    code_.cmd(537, {{0, E::i(kMenu)}, {1, E::i(0)}});
    code_.cmd(511, {{0, E::i(kMenu)}, {6, E::i(1)}, {9, E::i(10)}});
    code_.cmd(503, {{0, E::i(kMenu)}});
    // A menu needs no wait mark beside its last item.
    code_.cmd(114, {{0, E::i(120)}});
    const char* items[5][2] = {{"はじめから　Start", "title_start"},
                               {"アクションステージ　Action stage", "title_stage"},
                               {"ロード　Load", "title_load"},
                               {"設定　Configuration", "title_config"},
                               {"終了　Exit", "title_exit"}};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            code_.cmd(504, {{0, E::i(kMenu)}});
        choice(items[i][0], items[i][1], int32_t(menu_), i + 1);
    }
    code_.section(kTitleMenuSection);
    code_.cmd(112);
    // Nothing was chosen (no player to choose): the program ends.
    code_.cmd(1);

    // Load and Configuration open their windows through the player commands
    // and come back to the menu; a load that succeeds continues the saved game.
    code_.label("title_load");
    code_.cmd(176, {{0, E::str("Load")}});
    code_.cmd(2, {{1, E::label("title_menu_build")}});
    code_.label("title_config");
    code_.cmd(176, {{0, E::str("Config")}});
    code_.cmd(2, {{1, E::label("title_menu_build")}});
    // Exit asks first; answered no, the menu comes back.
    code_.label("title_exit");
    code_.cmd(176, {{0, E::str("Exit")}});
    code_.cmd(2, {{1, E::label("title_menu_build")}});
}

void Script::messageWindow()
{
    code_.cmd(384, {{0, E::i(kFrame)}, {1, E::i(kScreenArea)}, {kChannelImage, E::i(id("message_frame"))},
                    {kChannelX, E::i(20)}, {kChannelY, E::i(420)}});
    code_.cmd(496, {{0, E::i(kMessage)}, {1, E::i(kScreenArea)}, {2, E::i(50)}, {3, E::i(462)}, {4, E::i(640)},
                    {5, E::i(116)}});
    code_.cmd(530, {{0, E::i(kMessage)}});
    code_.cmd(537, {{0, E::i(kMessage)}, {1, E::i(1)}});
    // The message face is the virtual font "Message", which the player may map in the configuration window.
    code_.cmd(512, {{0, E::i(kMessage)}, {1, E::str("Message")}, {4, E::i(22)}, {5, E::i(0xFFFFFF)}});
    code_.cmd(524, {{0, E::i(kMessage)}});
    // Buttons on the frame: quick save, quick load, auto-click, skip, each with its tool tip.
    const char* first[4] = {"QuickSave", "QuickLoad", "AutoClickOn", "FastForwardOn"};
    const char* second[4] = {"", "", "AutoClickOff", "FastForwardOff"};
    const char* kinds[4] = {"qsave", "qload", "auto", "skip"};
    for (int k = 0; k < 4; ++k) {
        std::vector<writers::Param> p = {{0, E::i(kFirstButton + k)},
                                         {1, E::i(kScreenArea)},
                                         {3, E::str(first[k])},
                                         {5, E::i(id(std::string("tip_") + kinds[k]))},
                                         {6, E::i(toolTipOffsetX(k))},
                                         {7, E::i(toolTipOffsetY())},
                                         {kChannelX, E::i(kFrameButtonX + kFrameButtonStep * k)},
                                         {kChannelY, E::i(kFrameButtonY)},
                                         {kChannelTakesInput, E::i(1)},
                                         {kChannelMouseTransparent, E::i(0)}};
        if (second[k][0] != '\0')
            p.emplace_back(2, E::str(second[k]));
        for (int s = 0; s < 5; ++s)
            p.emplace_back(uint8_t(80 + s), E::i(id(std::string("button_") + kinds[k] + "_" + std::to_string(s))));
        code_.cmd(320, p);
    }
    // The frame, its text and its buttons are what H (hide frames) hides.
    std::vector<writers::Param> frames = {{2, E::i(kFrame)}, {2, E::i(kMessage)}};
    for (int k = 0; k < 4; ++k)
        frames.emplace_back(2, E::i(kFirstButton + k));
    code_.cmd(80, frames);
}

void Script::story()
{
    code_.label("title_start");
    code_.section("story");
    code_.cmd(503, {{0, E::i(kTitleText)}});
    code_.cmd(503, {{0, E::i(kMenu)}});
    // A new game starts with an empty history.
    code_.cmd(128, {{0, E::i(1)}});
    // The story may be saved, each save keeping the moment it is made.
    code_.cmd(65, {{0, E::i(1)}, {1, E::i(1)}});
    // Scene 1: the room, by a crossfade; the character and the foreground
    // come in together through the rule.
    code_.cmd(161, {{0, E::i(id("room_background"))}, {1, E::i(4)}, {5, E::i(kBackground)}, {6, E::i(80)}});
    code_.cmd(163, {{0, E::i(id("character"))}, {1, E::i(-1)}, {3, E::i(250)}, {4, E::i(60)}, {5, E::i(kCharacter)}});
    code_.cmd(163, {{0, E::i(id("foreground"))}, {1, E::i(-1)}, {5, E::i(kForeground)}});
    code_.cmd(166, {{1, E::i(120)}, {2, E::i(id("rule"))}, {3, E::i(64)}});
    messageWindow();
    say("「ようこそ、ro2 のデモへ。」", "\"Welcome to the ro2 demo.\"");
    say("右クリックでメニュー、ホイールを上に回すと履歴が開きます。",
        "Right click opens the menu; turn the wheel up for the history.");
    // A line with a voice: the voice plays and the history keeps its mark.
    code_.cmd(272, {{0, E::i(kVoiceChannel)}, {1, E::i(kVoiceClass)}, {2, E::i(id("voice"))}, {3, E::i(1)}});
    code_.cmd(130, {{0, E::i(id("voice"))}});
    say("「この声は、母音を合成して作りました。」", "\"This voice was made from synthesized vowels.\"");

    // Scene 2: the sky, by the rule alone.
    code_.cmd(162, {{0, E::i(-1)}});
    code_.cmd(161, {{0, E::i(id("sky_background"))}, {1, E::i(-1)}, {5, E::i(kBackground)}});
    // Birds in the evening sky and the sun's glints on the sea, each a layer of its own.
    for (int i = 0; i < 3; ++i)
        code_.cmd(163, {{0, E::i(id("bird"))}, {1, E::i(-1)}, {3, E::i(130 + 170 * i)}, {4, E::i(230 + 30 * (i % 2))},
                        {5, E::i(kFirstBird + i)}});
    for (int i = 0; i < 4; ++i)
        code_.cmd(163, {{0, E::i(id("glint"))}, {1, E::i(-1)}, {3, E::i(480 + 42 * i)}, {4, E::i(384 + 10 * (i % 2))},
                        {5, E::i(kFirstGlint + i)}});
    code_.cmd(166, {{1, E::i(150)}, {2, E::i(id("rule"))}, {3, E::i(32)}});
    // A choice that branches and joins again, its wait mark after it.
    beginTextBlock();
    code_.cmd(114, waitMarkFrames());
    code_.text("どちらへ行きますか？");
    code_.cmd(504, {{0, E::i(kMessage)}});
    code_.text("Which way do we go?");
    code_.cmd(504, {{0, E::i(kMessage)}});
    choice("丘へ　To the hills", "story_hills", int32_t(answer_), 1);
    code_.cmd(504, {{0, E::i(kMessage)}});
    choice("海へ　To the sea", "story_sea", int32_t(answer_), 2);
    code_.cmd(112);
    code_.cmd(538, {{0, E::i(kMessage)}});
    // Without a choice the story takes the sea.
    code_.cmd(2, {{1, E::label("story_sea")}});
    code_.label("story_hills");
    code_.cmd(538, {{0, E::i(kMessage)}});
    say("丘の上から、遠くの町が見えます。", "From the hilltop we can see a town far away.");
    code_.cmd(2, {{1, E::label("story_join")}});
    code_.label("story_sea");
    code_.cmd(538, {{0, E::i(kMessage)}});
    code_.cmd(272, {{0, E::i(kEffectChannel)}, {1, E::i(kEffectClass)}, {2, E::i(id("click"))}, {3, E::i(1)}});
    say("波の音が、ゆっくりと近づいてきます。", "The sound of the waves comes slowly closer.");
    code_.label("story_join");
    code_.section("movie");
    say("ここで短い映像をどうぞ。", "Here is a short movie.");
    // The movie in a layer of its own, scaled to fill the scene (320 x 240 to
    // 800 x 600), the frames hidden meanwhile; a skip (a click, Enter or
    // Space) ends the wait.
    code_.cmd(82);
    code_.cmd(240, {{0, E::i(kMovie)}, {kChannelScaleX, E::i(5120)}, {kChannelScaleY, E::i(5120)},
                    {80, E::i(id("movie"))}, {81, E::i(2)}});
    code_.cmd(242, {{0, E::i(kMovie)}, {1, E::i(1)}});
    code_.cmd(164, {{0, E::i(4)}, {1, E::i(kMovie)}, {2, E::i(40)}});
    code_.cmd(81);
    say("おしまい。タイトルに戻ります。", "The end. Back to the title.");
}

// The action stage: field 1 played from its entrance, the result with its
// play time, the entrance picture and the exit's best times, then the replay
// of the play, another try or the title.
void Script::stage()
{
    code_.label("title_stage");
    code_.section("stage");
    code_.cmd(503, {{0, E::i(kTitleText)}});
    code_.cmd(503, {{0, E::i(kMenu)}});
    // The stage keeps nothing in a saved game: no saves while it runs.
    code_.cmd(65, {{0, E::i(0)}});
    code_.cmd(145, {{0, E::i(400)}});
    code_.cmd(162, {{0, E::i(0)}, {1, E::i(0)}});
    code_.label("stage_try");
    // One text area for the help and the result, low on the screen: the
    // help's seven lines end above the gauge at the bottom left. Made again
    // on each try, as the result moves it.
    code_.cmd(496, {{0, E::i(kStageText)}, {1, E::i(kScreenArea)}, {2, E::i(60)}, {3, E::i(392)}, {4, E::i(680)},
                    {5, E::i(188)}});
    code_.cmd(530, {{0, E::i(kStageText)}});
    code_.cmd(511, {{0, E::i(kStageText)}, {6, E::i(1)}});
    code_.cmd(512, {{0, E::i(kStageText)}, {4, E::i(22)}, {5, E::i(0xFFFFFF)}, {6, E::i(0x000000)}});
    code_.cmd(524, {{0, E::i(kStageText)}});
    code_.section(kStageSection);
    stageRoad(false);
    stageResult();

    // The handlers of the game events: the end stops the wait (its handler
    // holds the field, which has stopped anyway); help shows the keys while
    // the field is held, then lets it go on.
    code_.label("stage_on_end");
    code_.cmd(433);
    code_.cmd(4);
    code_.label("stage_on_help");
    code_.cmd(503, {{0, E::i(kStageText)}});
    // A dark, half-transparent panel behind the help's lines, so that they
    // read over white clouds too.
    panel(kStageHelpPanel, kStageText, 60, 392, 680, 172);
    code_.cmd(530, {{0, E::i(kStageText)}});
    // The course runs to the right on the screen; its exit is closed until
    // Up at it opens it, and a second Up passes it. Before the exit a
    // lattice door bars the way until the toggle switch is stepped on.
    for (const char* line : {"←→で走り、Ｚでジャンプ、Ｘで投げる、Ｃで使う。Ｇであきらめる。",
                             "右へ走ると出口。出口で↑を押すと開き、もう一度↑で出られます。",
                             "出口の前の格子戸は、スイッチを踏むと開きます。",
                             "Arrows run, Z jumps, X throws, C uses; G gives up.",
                             "Run right to the exit: Up opens it, Up again goes through.",
                             "Step on the switch to open the lattice door before the exit."}) {
        code_.text(line);
        code_.cmd(504, {{0, E::i(kStageText)}});
    }
    code_.text("クリックで続けます。　Click to go on.");
    code_.cmd(531, {{0, E::i(kStageText)}, {3, E::i(1)}});
    code_.cmd(96);
    code_.cmd(503, {{0, E::i(kStageText)}});
    code_.cmd(369, {{1, E::i(kStageHelpPanel)}});
    code_.cmd(0x314);
    code_.cmd(4);

    // The field did not open: say so and go back.
    code_.label("stage_failed");
    code_.cmd(530, {{0, E::i(kStageText)}});
    code_.text("ステージを開けませんでした。");
    code_.cmd(504, {{0, E::i(kStageText)}});
    code_.text("The stage could not be opened.");
    code_.cmd(531, {{0, E::i(kStageText)}, {3, E::i(1)}});
    code_.cmd(144, {{0, E::i(400)}});
    code_.cmd(96);
    code_.cmd(2, {{1, E::label("stage_leave")}});

    // The replay did not start: a file that was read leaves the stage at
    // fault; else the file is damaged, or missing.
    code_.label("replay_failed");
    code_.cmd(2, {{0, E::binary(E::intRef(menu_), writers::Op::Eq, E::i(ro2::kReplayFileRead))},
                  {1, E::label("stage_failed")}});
    code_.cmd(530, {{0, E::i(kStageText)}});
    code_.cmd(2, {{0, E::binary(E::intRef(menu_), writers::Op::Eq, E::i(ro2::kReplayFileDamaged))},
                  {1, E::label("replay_damaged")}});
    code_.text("リプレイファイルを読めませんでした。");
    code_.cmd(504, {{0, E::i(kStageText)}});
    code_.text("The replay file could not be read.");
    code_.cmd(2, {{1, E::label("replay_failed_shown")}});
    code_.label("replay_damaged");
    code_.text("リプレイファイルが壊れています。");
    code_.cmd(504, {{0, E::i(kStageText)}});
    code_.text("The replay file is damaged.");
    code_.label("replay_failed_shown");
    code_.cmd(531, {{0, E::i(kStageText)}, {3, E::i(1)}});
    code_.cmd(144, {{0, E::i(400)}});
    code_.cmd(96);
    code_.cmd(2, {{1, E::label("stage_leave")}});
}

// The road of a play: open the field (or the replay), place the player at the
// entrance, prepare, bind the end and help handlers, start and wait until the
// end handler stops the wait.
void Script::stageRoad(bool replay)
{
    // What became of the replay file goes to the menu's variable, free once
    // its choice is made.
    if (replay)
        code_.cmd(0x34a, {{0, E::strRef(replayName_)}, {1, E::i(int32_t(stageOk_))}, {3, E::i(int32_t(menu_))}});
    else
        code_.cmd(0x310, {{0, E::i(kStageField)}, {1, E::i(int32_t(stageOk_))}});
    Expr failed = E::flagRef(stageOk_);
    failed.op(writers::Op::Not);
    code_.cmd(2, {{0, failed}, {1, E::label(replay ? "replay_failed" : "stage_failed")}});
    code_.cmd(0x350, {{0, E::i(kStageEntrance)}});
    code_.cmd(0x311);
    code_.cmd(0x320, {{1, E::label("stage_on_end")}, {2, E::i(1)}, {3, E::i(kEventEnd)}, {16, E::i(1)}});
    // Help stops a live play only: the replay of a play in which help was
    // asked goes on past the recorded press without waiting for a click.
    if (!replay)
        code_.cmd(0x320, {{1, E::label("stage_on_help")}, {3, E::i(kEventHelp)}, {16, E::i(1)}});
    code_.cmd(144, {{0, E::i(400)}});
    code_.cmd(0x312);
    code_.cmd(432);
    code_.cmd(434, {{1, E::i(1)}});
}

// A dark, half-transparent colour layer under the screen area, just behind
// the layer it backs.
void Script::panel(int id, int behind, int x, int y, int width, int height)
{
    code_.cmd(400, {{0, E::i(id)}, {1, E::i(kScreenArea)}, {2, E::i(0x101828)}, {kChannelX, E::i(x)},
                    {kChannelY, E::i(y)}, {kChannelZ, E::i(1 - behind)}, {kChannelOpacity, E::i(184)},
                    {kChannelWidth, E::i(width)}, {kChannelHeight, E::i(height)}});
}

// While a replay plays, a label at the top left says so in both languages
// (no key stops a replay: it runs to the end of its play).
void Script::replayLabel()
{
    panel(kReplayPanel, kReplayLabel, 8, 8, 240, 32);
    code_.cmd(496, {{0, E::i(kReplayLabel)}, {1, E::i(kScreenArea)}, {2, E::i(8)}, {3, E::i(12)}, {4, E::i(240)},
                    {5, E::i(28)}});
    code_.cmd(530, {{0, E::i(kReplayLabel)}});
    code_.cmd(511, {{0, E::i(kReplayLabel)}, {6, E::i(1)}});
    code_.cmd(512, {{0, E::i(kReplayLabel)}, {4, E::i(20)}, {5, E::i(0xFFFFFF)}, {6, E::i(0x000000)}});
    code_.cmd(524, {{0, E::i(kReplayLabel)}});
    code_.text("リプレイ再生中　Replay");
    code_.cmd(531, {{0, E::i(kReplayLabel)}, {3, E::i(1)}});
    code_.cmd(530, {{0, E::i(kStageText)}});
}

void Script::stageResult()
{
    // How it ended, then the end of the game, which records the play.
    code_.cmd(0x330, {{1, E::i(int32_t(endReason_))}});
    code_.cmd(0x300);
    code_.cmd(0x342, {{0, E::i(kStageField)}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(int32_t(playTime_))},
                      {10, E::i(int32_t(replayName_))}});
    for (int k = 0; k < kBestTimesShown; ++k)
        code_.cmd(0x343, {{0, E::i(kStageField)}, {2, E::i(0)}, {3, E::i(0)}, {4, E::i(k)},
                          {5, E::i(int32_t(bestTimes_) + k)}});
    code_.cmd(145, {{0, E::i(400)}});

    code_.label("stage_result");
    code_.section(kStageResultSection);
    code_.cmd(161, {{0, E::i(id("sky_background"))}, {1, E::i(0)}, {5, E::i(kBackground)}});
    code_.cmd(0x2f0, {{0, E::i(kThumbnail)}, {kChannelX, E::i(308)}, {kChannelY, E::i(60)},
                      {kChannelThumbnailKind, E::i(1)}, {kChannelThumbnailField, E::i(kStageField)}});
    code_.cmd(503, {{0, E::i(kStageText)}});
    // The text below the thumbnail (184 x 138 at y 60), above the menu.
    code_.cmd(496, {{0, E::i(kStageText)}, {1, E::i(kScreenArea)}, {2, E::i(200)}, {3, E::i(214)}, {4, E::i(400)},
                    {5, E::i(200)}});
    code_.cmd(530, {{0, E::i(kStageText)}});
    code_.cmd(511, {{0, E::i(kStageText)}, {6, E::i(1)}});
    code_.cmd(512, {{0, E::i(kStageText)}, {4, E::i(22)}, {5, E::i(0xFFFFFF)}, {6, E::i(0x000000)}});
    code_.cmd(524, {{0, E::i(kStageText)}});
    const char* reasons[][3] = {{"1", "ギブアップ　Gave up", "stage_reason_1"},
                                {"2", "クリア！　Cleared!", "stage_reason_2"},
                                {"3", "ミス　Missed", "stage_reason_3"},
                                {"4", "時間切れ　Time is up", "stage_reason_4"}};
    for (const auto& r : reasons)
        code_.cmd(2, {{0, E::binary(E::intRef(endReason_), writers::Op::Eq, E::i(std::stoi(r[0])))},
                      {1, E::label(r[2])}});
    code_.text("終了　Ended");
    code_.cmd(2, {{1, E::label("stage_reason_done")}});
    for (const auto& r : reasons) {
        code_.label(r[2]);
        code_.text(r[1]);
        code_.cmd(2, {{1, E::label("stage_reason_done")}});
    }
    code_.label("stage_reason_done");
    code_.cmd(504, {{0, E::i(kStageText)}});
    code_.text("タイム　Time ");
    code_.cmd(502, {{0, E::i(kStageText)}, {2, E::strRef(playTime_)}});
    code_.cmd(504, {{0, E::i(kStageText)}});
    code_.text("ベストタイム　Best times");
    for (int k = 0; k < kBestTimesShown; ++k) {
        code_.cmd(504, {{0, E::i(kStageText)}});
        code_.cmd(502, {{0, E::i(kStageText)}, {1, E::i(k + 1)}});
        code_.text(". ");
        code_.cmd(502, {{0, E::i(kStageText)}, {2, E::strRef(bestTimes_ + uint32_t(k))}});
    }
    code_.cmd(531, {{0, E::i(kStageText)}, {3, E::i(1)}});
    code_.cmd(144, {{0, E::i(400)}});

    // What next: the replay, another try or the title.
    // Wide enough for its longest choice, with the wait mark beside it.
    code_.cmd(496, {{0, E::i(kMenu)}, {1, E::i(kScreenArea)}, {2, E::i(220)}, {3, E::i(420)}, {4, E::i(360)},
                    {5, E::i(150)}});
    code_.cmd(530, {{0, E::i(kMenu)}});
    code_.cmd(537, {{0, E::i(kMenu)}, {1, E::i(0)}});
    code_.cmd(511, {{0, E::i(kMenu)}, {6, E::i(1)}, {9, E::i(10)}});
    code_.cmd(503, {{0, E::i(kMenu)}});
    // A play whose replay could not be written (the engine has told why)
    // has none to watch.
    code_.cmd(2, {{0, E::binary(E::strRef(replayName_), writers::Op::StrEq, E::str(""))},
                  {1, E::label("stage_menu_again")}});
    choice("リプレイを見る　Watch the replay", "stage_replay", int32_t(menu_), 1);
    code_.cmd(504, {{0, E::i(kMenu)}});
    code_.label("stage_menu_again");
    choice("もう一度　Try again", "stage_again", int32_t(menu_), 2);
    code_.cmd(504, {{0, E::i(kMenu)}});
    choice("タイトルへ　Back to the title", "stage_leave", int32_t(menu_), 3);
    code_.section(kStageMenuSection);
    code_.cmd(112);
    code_.cmd(2, {{1, E::label("stage_leave")}});

    code_.label("stage_replay");
    code_.cmd(503, {{0, E::i(kMenu)}});
    code_.cmd(503, {{0, E::i(kStageText)}});
    code_.cmd(145, {{0, E::i(400)}});
    code_.cmd(162, {{0, E::i(0)}, {1, E::i(0)}});
    code_.section(kStageReplaySection);
    replayLabel();
    stageRoad(true);
    code_.cmd(0x300);
    code_.cmd(369, {{1, E::i(kReplayLabel)}, {1, E::i(kReplayPanel)}});
    code_.cmd(145, {{0, E::i(400)}});
    code_.cmd(2, {{1, E::label("stage_result")}});

    code_.label("stage_again");
    code_.cmd(503, {{0, E::i(kMenu)}});
    code_.cmd(503, {{0, E::i(kStageText)}});
    code_.cmd(145, {{0, E::i(400)}});
    code_.cmd(162, {{0, E::i(0)}, {1, E::i(0)}});
    code_.cmd(2, {{1, E::label("stage_try")}});

    code_.label("stage_leave");
    code_.cmd(0x300);
    // The stage's own text area goes with it: emptied but left in place, it
    // would lie in front of the title's menu and take the pointer there.
    code_.cmd(369, {{1, E::i(kReplayLabel)}, {1, E::i(kReplayPanel)}, {1, E::i(kStageText)}});
    code_.cmd(503, {{0, E::i(kMenu)}});
    code_.cmd(145, {{0, E::i(800)}});
    code_.cmd(162, {{0, E::i(0)}, {1, E::i(0)}});
    code_.cmd(2, {{1, E::label("title")}});
}

void Script::backToTitle()
{
    code_.section("ending");
    code_.cmd(321, {{1, E::i(1)}});
    code_.cmd(385, {{0, E::i(kFrame)}, {kChannelVisible, E::i(0)}});
    code_.cmd(503, {{0, E::i(kMessage)}});
    code_.cmd(145, {{0, E::i(800)}});
    code_.cmd(2, {{1, E::label("title")}});
}

void Script::writeAll()
{
    setUp();
    title();
    story();
    backToTitle();
    stage();
    code_.end();
}

OptionValue str(const std::string& utf8) { return OptionValue::string(cp932(utf8)); }

OptionValue options()
{
    OptionValue root = OptionValue::map();
    root.add("CODE_CMD_SYSTEM_NAME", OptionValue::string("ro2sys"));
    root.add("CODE_CMD_COMPATIBLE_VER", OptionValue::integer(5));
    root.add("CODE_CMD_EXTENSION_VER", OptionValue::integer(0));
    root.add("CodePage", OptionValue::integer(932));
    root.add("CPM_COUNT", OptionValue::integer(kTextBlockCount));
    root.add("Title", str("ro2 デモ / ro2 Demo"));
    root.add("ContextTitle", OptionValue::string("ro2 demo"));
    root.add("MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(800)},
                                             {"ClientHeight", OptionValue::integer(600)}}));
    root.add("Registry", OptionValue::map({{"Manufacturer", OptionValue::string("ro2")},
                                           {"Application", OptionValue::string("Demo")}}));
    auto audioClass = [](int idValue, const char* name) {
        return OptionValue::map({{"Id", OptionValue::integer(idValue)},
                                 {"Parent", OptionValue::integer(-1)},
                                 {"Name", str(name)},
                                 {"Enabled", OptionValue::integer(1)},
                                 {"Volume", OptionValue::integer(10000)}});
    };
    root.add("AudioClasses", OptionValue::tuple({audioClass(kMusicClass, "音楽 Music"), audioClass(kVoiceClass, "音声 Voice"),
                                                 audioClass(kEffectClass, "効果音 Effects")}));
    OptionValue keys = OptionValue::tuple();
    for (const char* binding : {"Scenario.MainMenu:MouseRButton", "Scenario.MainMenu:Esc",
                                "Scenario.MessageHistory:MouseWheelPositive", "Scenario.QuickSave:F5",
                                "Scenario.QuickLoad:F9", "Scenario.AutoClickToggle:A", "Scenario.FastForwardOn:Ctrl",
                                "Scenario.FastForwardOff:/Ctrl", "Scenario.HideFrames:H", "Scenario.Config:F2",
                                "Scenario.SkipFeed:Space", "Scenario.SkipFeed:MouseLButton",
                                "Scenario.SkipFeed:Enter", "Action.Jump:Z", "Action.Attack:X", "Action.Use:C",
                                "Action.Giveup:G", "Action.Help:F1", "Scenario.Giveup:BackSpace", "Scenario.Help:F3",
                                "Scenario.RecordMovie:F12"})
        keys.add(OptionValue::string(binding));
    root.add("InitialKeyMap", keys);
    root.add("MainMenu",
             OptionValue::map({{"Items", OptionValue::tuple({OptionValue::string("Save"), OptionValue::string("Load"),
                                                             OptionValue::string("MessageHistory"),
                                                             OptionValue::string("Config"),
                                                             OptionValue::map({{"On", OptionValue::string("AutoClickOn")},
                                                                               {"Off", OptionValue::string("AutoClickOff")}}),
                                                             OptionValue::string("Exit"),
                                                             OptionValue::string("MainMenuCancel")})}}));
    OptionValue general = OptionValue::tuple({OptionValue::string("UserMessageSpeed"), OptionValue::string("AutoClickWait"),
                                              OptionValue::string("VisualEffect"), OptionValue::string("ScreenMode"),
                                              OptionValue::string("-"),
                                              OptionValue::string("@MessagePreview"),
                                              OptionValue::string("@MessagePreviewStart1"), OptionValue::string("-"),
                                              OptionValue::string("PlayInvincibleMode")});
    root.add("ConfigWindow",
             OptionValue::map({{"Tabs", OptionValue::tuple({OptionValue::map({{"Name", str("全般 General")},
                                                                              {"Type", OptionValue::string("General")},
                                                                              {"Items", general}}),
                                                            OptionValue::map({{"Name", str("音 Audio")},
                                                                              {"Type", OptionValue::string("Audio")}}),
                                                            OptionValue::map({{"Name", str("キー Keys")},
                                                                              {"Type", OptionValue::string("Key")}})})},
                               {"MessagePreviewVirtualFont", OptionValue::string("Message")},
                               {"MessagePreviewMessage", str("メッセージの速さ。Message speed.")}}));
    root.add("UserCmdMsgHist", OptionValue::map({{"AudioVolume", OptionValue::integer(10000)},
                                                 {"AudioObjectId", OptionValue::integer(900)},
                                                 {"AudioClassId", OptionValue::integer(kVoiceClass)},
                                                 {"CopyEnabled", OptionValue::integer(1)}}));
    root.add("VirtualFontMappings",
             OptionValue::tuple({OptionValue::string(cp932("Message:メッセージ Message:VARIABLE:MS PGothic"))}));
    return root;
}

} // namespace

std::string cp932(const std::string& utf8)
{
    std::string bytes;
    if (!compat::utf8ToCodePage(932, utf8, bytes))
        throw std::invalid_argument("text has no code page 932 form: " + utf8);
    return bytes;
}

writers::ZetBuilder buildScenario(const AssetTable& assets)
{
    writers::ZetBuilder builder;
    builder.options(options());
    builder.requiredFiles(assets.requiredFiles);
    Script script(builder, assets);
    script.writeAll();
    builder.sectionsFrom(script.code());
    builder.code(script.code());
    return builder;
}

} // namespace demo
