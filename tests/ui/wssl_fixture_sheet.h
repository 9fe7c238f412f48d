// A style sheet laid out like the engine's built-in one: named text
// renderers, colour constants (some defined from others), nine-piece shapes
// and button views built from them, then blocks of rules for the basic
// widgets, the lists, the parts every window shares and each window, with
// Japanese comments and strings in code page 932. Shared by the reader
// tests, the fuzz corpus and the style benchmark.
#pragma once

#include <string>
#include <vector>

namespace wuitest {

namespace jp {
// Each constant holds raw bytes rather than readable text. The builder splices them into comment
// lines, window titles and quoted tooltip-text values, so a reader of the sheet meets multi-byte
// text both in comments and inside strings.
inline const std::string kStyleSheet = "\x95\x57\x8f\x80\x83\x58\x83\x5e\x83\x43\x83\x8b\x83\x56\x81\x5b\x83\x67";
inline const std::string kButton = "\x83\x7b\x83\x5e\x83\x93";
inline const std::string kDisplay = "\x95\x5c\x8e\xa6"; // the trail byte of the first character is a backslash
inline const std::string kSave = "\x83\x5a\x81\x5b\x83\x75";
inline const std::string kLoad = "\x83\x8d\x81\x5b\x83\x68";
inline const std::string kSettings = "\x90\xdd\x92\xe8";
inline const std::string kSoft = "\x83\x5c\x83\x74\x83\x67";
inline const std::string kWindow = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45";
inline const std::string kTextColour = "\x95\xb6\x8e\x9a\x90\x46";
inline const std::string kMainMenu = "\x83\x81\x83\x43\x83\x93\x83\x81\x83\x6a\x83\x85\x81\x5b";
inline const std::string kMessageBox = "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x7b\x83\x62\x83\x4e\x83\x58";
inline const std::string kHistory = "\x97\x9a\x97\xf0";
inline const std::string kKeys = "\x83\x4c\x81\x5b\x90\xdd\x92\xe8";
inline const std::string kVolume = "\x89\xb9\x97\xca";
inline const std::string kYes = "\x82\xcd\x82\xa2";
inline const std::string kNo = "\x82\xa2\x82\xa2\x82\xa6";
// Title of the save-confirm window, so it appears in that block's comment and in its quoted
// tooltips.
inline const std::string kOverwrite =
    "\x82\xb1\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xc9\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// Written as the last line of the sheet, a comment after the final window block.
inline const std::string kQuit = "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// Heads block 4 as its comment line.
inline const std::string kCommon = "\x8b\xa4\x92\xca\x95\x94\x95\x69";
} // namespace jp

// Result of buildFixtureSheet: the sheet text plus bookkeeping gathered while it was built.
struct FixtureSheet {
    std::string text;
    // Counts only calls to the rule lambda, not named objects, constants or block braces. There
    // are 13 basic rules, 5 list rules, 5 shared rules, 13 per window for 12 windows, and one
    // caption rule for each of the 4 windows that have a caption, giving 183.
    size_t rules = 0;
    // Windows that have their own block: "Frame#<id>".
    std::vector<std::string> windows;
};

// Builds the whole sheet in one pass by appending to f.text: header comments, named text
// renderers, colour constants, generated shapes and views, then braced rule blocks. Nothing in it
// varies between calls, so each call returns identical text.
inline FixtureSheet buildFixtureSheet()
{
    FixtureSheet f;
    std::string& s = f.text;
    // Each rule is emitted as the selector, an opening brace on the same line, the body (which
    // each caller ends with a newline) and a closing brace, and it bumps the rule count.
    auto rule = [&](const std::string& selector, const std::string& body) {
        s += selector + " {\n" + body + "}\n";
        ++f.rules;
    };

    // The two header lines end in CRLF while the rest of the sheet uses LF, so the text mixes both
    // line endings.
    s += "// " + jp::kStyleSheet + " (" + jp::kSoft + ")\r\n";
    s += "// " + jp::kTextColour + ", " + jp::kButton + ", " + jp::kWindow + "\r\n\r\n";

    // Named objects.
    s += "font = TextRenderer {\n    weight: 400;\n    height: 14;\n    face: \"sans-serif\";\n"
         "    decor: BlurShadow { blur-x: 3; blur-y: 3; scale: 100; dx: 3; dy: 3; };\n"
         "    decor-color: #c0000000;\n};\n";
    // Same as font with width 5 added; each window block's local-font refers to it.
    s += "font-thin = TextRenderer {\n    weight: 400;\n    width: 5;\n    height: 14;\n    face: \"sans-serif\";\n"
         "    decor: BlurShadow { blur-x: 3; blur-y: 3; scale: 100; dx: 3; dy: 3; };\n"
         "    decor-color: #c0000000;\n};\n";
    // Referenced by the ListBox rule in block 3.
    s += "listitem-font = TextRenderer { height: 12; face: \"sans-serif\"; };\n";
    // Referenced by the shared caption rule in block 4; its colour is spelled with mixed-case hex
    // digits.
    s += "caption-font = TextRenderer {\n    height: 16;\n    face: \"sans-serif\";\n"
         "    decor: BlurShadow { blur-x: 1; blur-y: 1; scale: 2; };\n    decor-color: #ff440E62;\n};\n\n";

    // Colour constants.
    const char* colours[][2] = {
        {"transparent", "#00000000"},           {"color-edge-light", "#c0777777"},
        {"color-edge-dark", "#c0181818"},       {"color-plane-dark", "#c0333333"},
        {"color-plane-light", "#c0444444"},     {"color-button", "#ff555555"},
        {"color-button-focus", "#ff603000"},    {"color-button-disabled", "#ff555555"},
        {"color-plain-text", "#ff6a84bf"},      {"color-plain-text-focus", "#ffeeffff"},
        {"color-plain-text-selected", "#ff800000"}, {"color-plain-text-disabled", "#ff888888"},
        {"color-checkmark", "#ffff8800"},       {"color-text", "#ff081245"},
        {"color-text-focus", "#fffff8f0"},      {"color-text-selected", "#ffdddddd"},
        {"color-text-disabled", "#ff8992c3"},   {"color-textarea", "#c0ffffff"},
        {"color-textarea-focus", "color-button-focus"}, {"color-textarea-selected", "#c0ffffdd"},
        {"color-textarea-disabled", "#c0999999"}, {"push-button-text-color", "#ff440e62"},
        {"push-button-text-color-hovered", "#ff440e62"}, {"push-button-text-color-disabled", "#ff440e62"},
        {"listboxheader-button-text-color", "#ff6c1989"}, {"listboxheader-button-text-color-hovered", "#fffff0ff"},
        {"listboxheader-button-text-color-disabled", "#ff414660"}, {"header-text-color", "#ffcccccc"},
        {"listboxitem-button-text-color", "color-text"}, {"tab-color-text", "color-text"},
        {"tab-color-text-focus", "color-text-focus"}, {"tab-color-text-disabled", "color-text-disabled"},
    };
    s += "// " + jp::kTextColour + "\n";
    // Each pair is written as "name = value;". A value that is another constant's name, such as
    // color-textarea-focus = color-button-focus or tab-color-text = color-text, defines that
    // constant from one written earlier.
    for (const auto& c : colours)
        s += std::string(c[0]) + " = " + c[1] + ";\n";
    s += "\n";

    // Nine-piece shapes for every part and state, and a button look per part.
    const char* pieces[] = {"LT", "CT", "RT", "LM", "CM", "RM", "LB", "CB", "RB"};
    // Six states times nine pieces give six shapes and 54 image names per part.
    const char* states[] = {"NOR", "HOV", "PREHOV", "SEL", "SELHOV", "DIS"};
    const char* parts[] = {"PUSHBUTTON", "TOGGLEBUTTON", "TABBUTTON", "LISTITEM", "SCROLLBAR_UP", "SCROLLBAR_DOWN",
                           "DROPDOWN", "EDITBOX"};
    // Lower-cases ASCII letters and turns underscores into hyphens, so "SCROLLBAR_UP" becomes
    // "scrollbar-up".
    auto lower = [](std::string t) {
        for (char& c : t)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : (c == '_' ? '-' : c);
        return t;
    };
    // For part SCROLLBAR_UP and state PREHOV this writes scrollbar-up-prehov-shape, whose lt piece
    // is "IM_SCROLLBAR_UP_PREHOV_LT"; image names keep the upper-case spelling.
    for (const char* part : parts) {
        s += "// " + jp::kButton + " " + part + "\n";
        for (const char* state : states) {
            s += lower(part) + "-" + lower(state) + "-shape = NinePieceImageShape {\n";
            for (const char* piece : pieces)
                s += std::string("    ") + lower(piece) + ": \"IM_" + part + "_" + state + "_" + piece + "\";\n";
            s += "    inset: Insets {l:8; t:6; r:8; b:6;};\n};\n";
        }
        // These view names are what later rules refer to, such as pushbutton-view,
        // scrollbar-up-view, listitem-view, dropdown-view and tabbutton-view; the EditBox rule
        // uses the shape editbox-nor-shape directly.
        s += lower(part) + "-view = ButtonView {\n";
        for (const char* state : states)
            s += "    " + lower(state) + ": " + lower(part) + "-" + lower(state) + "-shape;\n";
        // Every part's view takes the push-button text colours and the font named font.
        s += "    text-color: push-button-text-color;\n    text-color-hovered: push-button-text-color-hovered;\n"
             "    text-color-disabled: push-button-text-color-disabled;\n    font: font;\n};\n\n";
    }
    // The frame shape backs the Frame rule and the caption shape backs the shared caption rule,
    // each with its own insets.
    s += "frame-bg-shape = NinePieceImageShape {\n";
    for (const char* piece : pieces)
        s += std::string("    ") + lower(piece) + ": \"IM_FRAME_" + piece + "\";\n";
    s += "    inset: Insets {l:30; t:12; r:30; b:12;};\n};\n";
    s += "caption-bg-shape = NinePieceImageShape {\n";
    for (const char* piece : pieces)
        s += std::string("    ") + lower(piece) + ": \"IM_CAPTION_BG_" + piece + "\";\n";
    s += "    inset: Insets {l:40; t:0; r:40; b:0;};\n};\n\n";

    // Block 2: the basic widgets.
    s += "{\n// " + jp::kButton + "\n";
    // Block 2 mixes references to named objects with inline object literals and @ keywords such as
    // @none and @auto.
    rule("Frame", "    background-shape: frame-bg-shape;\n    padding-left: 0px;\n"
                  "    layout: FlowLayout { vertical: 1; align: 1; fill: 1; };\n");
    rule("Panel", "    background-shape: @none;\n    layout: OverLayout {};\n");
    // kButton is spliced into a quoted tooltip-text value.
    rule("PushButton", "    view: pushbutton-view;\n    min-width: 80px;\n    height: 28px;\n    margin-left: 2px;\n"
                       "    margin-right: 2px;\n    tooltip-text: \"" + jp::kButton + "\";\n");
    rule("RadioButton", "    view: ButtonView { nor: \"IM_RADIOBUTTON_NOR\"; sel: \"IM_RADIOBUTTON_SEL\"; };\n");
    rule("ToggleButton", "    view: togglebutton-view;\n");
    rule("TextLabel", "    text-renderer: font;\n    text-color: color-plain-text;\n");
    rule("ImageLabel", "    width: @auto;\n    height: @auto;\n");
    rule("Slider", "    view: SliderView { track: \"IM_SLIDER_TRACK\"; knob: \"IM_SLIDER_KNOB\"; };\n    width: 50%;\n");
    rule("ScrollTrack", "    background-shape: NinePieceImageShape { cm: \"IM_SCROLLTRACK_CM\"; };\n");
    rule("Scrollbar", "    width: 16px;\n    layout: FlowLayout { vertical: 1; };\n");
    // Child selectors with a class pick the scrollbar's up and down buttons.
    rule("Scrollbar > PushButton.v-scrollbar-up", "    view: scrollbar-up-view;\n    min-width: 16px;\n"
                                                  "    height: 16px;\n");
    rule("Scrollbar > PushButton.v-scrollbar-down", "    view: scrollbar-down-view;\n    min-width: 16px;\n"
                                                    "    height: 16px;\n");
    rule("EditBox", "    view: EditBoxView { text-color: color-text; caret-color: color-text-focus; };\n"
                    "    background-shape: editbox-nor-shape;\n    height: 24px;\n");
    s += "}\n\n";

    // Block 3: lists, drop-down lists and tab headers.
    s += "{\n";
    // An Insets object nests inside an inline NinePieceImageShape here.
    rule("ListBox", "    background-shape: NinePieceImageShape { cm: \"IM_LISTBOX_CM\"; inset: Insets {l:4; t:4; "
                    "r:4; b:4;}; };\n    text-renderer: listitem-font;\n");
    rule("ListBox > PushButton.listitem", "    view: listitem-view;\n    text-color: listboxitem-button-text-color;\n");
    rule("ListBox > Panel.header > PushButton", "    text-color: listboxheader-button-text-color;\n");
    rule("DropDownList", "    view: dropdown-view;\n    min-width: 120px;\n");
    rule("Panel.tab-header > ToggleButton", "    view: tabbutton-view;\n    text-color: tab-color-text;\n");
    s += "}\n\n";

    // Block 4: parts every window shares.
    s += "// " + jp::kCommon + "\n{\n";
    // Block 4's rules select panels by id under any Frame; the per-window blocks below narrow
    // these with Frame#id.
    rule("Frame > Panel#header", "    background-shape: @none;\n    layout: FlowLayout { align: 0; };\n"
                                 "    padding-left: 4px;\n    padding-top: 2px;\n    padding-right: 4px;\n"
                                 "    padding-bottom: 6px;\n");
    rule("Frame > Panel#body", "    background-shape: @none;\n    padding-left: @auto;\n");
    rule("Frame > Panel#footer", "    layout: FlowLayout { align: 2; };\n    padding-left: 4px;\n    padding-top: 6px;\n"
                                 "    padding-right: 4px;\n    padding-bottom: 4px;\n");
    // A three-level selector ending in a bare id.
    rule("Frame > Panel#header > #caption", "    spring-left: 1;\n    spring-right: 1;\n    text-renderer: caption-font;\n"
                                            "    text-color: #ffffffff;\n    padding-left: 4px;\n    padding-right: 4px;\n"
                                            "    background-shape: caption-bg-shape;\n");
    rule("Frame > TextLabel", "    padding-left: 12px;\n    padding-top: 4px;\n    padding-right: 12px;\n"
                              "    padding-bottom: 4px;\n");
    s += "}\n\n";

    // Block 5: one block per window, with local constants.
    struct Window {
        // Id appended to "Frame#" to form the window's selector.
        const char* id;
        // Points at one of the jp constants; several windows share a title.
        const std::string* title;
        // Caption image name; an empty string means the window gets no caption rule.
        const char* caption;
    };
    // kSettings titles both config and config-general, and kDisplay titles both string-input and
    // config-preview.
    const Window windows[] = {
        {"main-menu", &jp::kMainMenu, ""},
        {"message-box", &jp::kMessageBox, ""},
        {"save-confirm", &jp::kOverwrite, ""},
        {"save", &jp::kSave, "IM_CAPTION_SAVE"},
        {"load", &jp::kLoad, "IM_CAPTION_LOAD"},
        {"history", &jp::kHistory, "IM_CAPTION_HISTORY"},
        {"string-input", &jp::kDisplay, ""},
        {"config", &jp::kSettings, "IM_CAPTION_OPTION"},
        {"config-general", &jp::kSettings, ""},
        {"config-audio", &jp::kVolume, ""},
        {"config-preview", &jp::kDisplay, ""},
        {"config-keys", &jp::kKeys, ""},
    };
    for (const Window& w : windows) {
        const std::string frame = std::string("Frame#") + w.id;
        // Only the bare id is stored, such as "save"; the selector built from it is Frame#save.
        f.windows.push_back(w.id);
        s += "// " + *w.title + " " + jp::kWindow + "\n{\n";
        // Local constants open each window block; they are plain assignments, not rules, and the
        // frame rule below uses local-width.
        s += "    local-width = 480px;\n    local-font = font-thin;\n";
        rule(frame, "    width: local-width;\n    min-height: 200px;\n    max-height: 90%;\n"
                    "    position: @position-absolute;\n    left: 10%;\n    top: 5%;\n    z-index: 10;\n");
        // The test is true only for a non-empty caption name, so only save, load, history and
        // config get the caption override.
        if (*w.caption)
            rule(frame + " > Panel#header > #caption",
                 std::string("    background-shape: ImageShape { image: \"") + w.caption + "\"; };\n");
        rule(frame + " > Panel#body", "    layout: GridLayout { cols: 2; gap-row: 4; gap-col: 8; align-hor: 3; };\n"
                                      "    margin-top: 4px;\n    margin-bottom: 4px;\n");
        // For string-input and config-preview the title is kDisplay, so the backslash trail byte
        // noted on it lands inside a quoted value.
        rule(frame + " > Panel#body > TextLabel.message",
             "    text-renderer: local-font;\n    tooltip-text: \"" + *w.title + "\";\n    width: 90%;\n");
        rule(frame + " > Panel#footer > PushButton#ok", "    tooltip-text: \"" + jp::kYes + "\";\n    spring-left: 1;\n");
        rule(frame + " > Panel#footer > PushButton#cancel", "    tooltip-text: \"" + jp::kNo + "\";\n    spring-right: 1;\n");
        // Eight row rules per window. For i = 3 in the save window the selector is "Frame#save
        // Panel.row3 > PushButton.item", with margin-left 3px and a tooltip of the title followed
        // by " 3". Each body starts with a comment line.
        for (int i = 0; i < 8; ++i) {
            const std::string n = std::to_string(i);
            // text-color names color-textarea-focus, which is itself defined as
            // color-button-focus, so it resolves through two names.
            rule(frame + " Panel.row" + n + " > PushButton.item",
                 "    // " + jp::kButton + " " + n + "\n    margin-left: " + n + "px;\n    spring-bottom: -1;\n"
                 "    tooltip-text: \"" + *w.title + " " + n + "\";\n    text-color: color-textarea-focus;\n");
        }
        // Closes this window's block; the next window starts a new braced block.
        s += "}\n\n";
    }
    // The sheet ends with this comment line after the last block.
    s += "// " + jp::kQuit + "\n";
    return f;
}

} // namespace wuitest
