// The demo's scenario file: the options of the game, its resources and the
// script of the title screen, the scenes and the way back to the title.
#pragma once

#include "tools/writers/ZetBuilder.h"

#include <map>
#include <string>
#include <vector>

namespace demo {

// Where each asset went: image resources name an archive and an entry.
struct AssetTable {
    struct Image {
        std::string archive; // relative to the scenario's folder
        uint32_t entry = 0;
    };
    std::map<std::string, Image> images;
    std::map<std::string, std::string> sounds; // name -> "sound/x.ogg" or "sound/x.war" (entry 0)
    std::string movie;                         // "movie/opening.mpg"
    // The action game's sound effects: entry i of the archive is soundEffects[i].
    std::string soundEffectArchive;            // "se.war"
    std::vector<std::string> soundEffects;
    std::vector<std::string> styleImages;      // names of the style sheet's images
    std::vector<std::string> requiredFiles;
};

// Section names the tests look for.
inline constexpr const char* kTitleMenuSection = "title_menu";
// The action stage: its live road, its result, the menu after it and the replay's road.
inline constexpr const char* kStageSection = "stage_play";
inline constexpr const char* kStageResultSection = "stage_result";
inline constexpr const char* kStageMenuSection = "stage_menu";
inline constexpr const char* kStageReplaySection = "stage_replay";

writers::ZetBuilder buildScenario(const AssetTable& assets);

// UTF-8 text in code page 932 (throws when it has no such form).
std::string cp932(const std::string& utf8);

} // namespace demo
