// The stage commands (640-651): the screen area as a stage with named
// entries, each optionally shown by an image layer and anchored at a point.
// Entries belong to the game (reset with a new game, saved in the game
// context); the stage definitions (fixed layer ids, rules that map image
// resource names to entries and give images an anchor point and a rectangle,
// the default entry and point) come from the scenario's set-up commands and
// last until the program ends. The main use: placing a message text area
// next to the entries a command lists, covering the entries as little as
// possible and staying inside the stage.
#pragma once

#include "platform/math/Rect.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvo::imagecompo {
class Component;
class ImageDrawComponent;
} // namespace nuvo::imagecompo

namespace qel {
class TextAreaLayerSelector;
class VariableManager;
class ZetReader;
} // namespace qel

namespace qel5stage {

using nuvo::math::Point;
using nuvo::math::Rect;

struct StageEntry {
    std::string name;
    std::optional<int32_t> layerId;
    bool hasAnchor = false;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    bool keepInside = true;
    bool avoidOverlap = true;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // 0 the text area's left (top) edge at the point, 1 centred, 2 its right
    // (bottom) edge; any other value centres.
    int32_t alignX = -1;
    int32_t alignY = -1;
};

// A regular expression over resource names that must match a whole name. A
// pattern that does not compile never matches.
class StagePattern {
public:
    StagePattern() = default;
    // A pattern that does not compile is reported as a warning and kept empty.
    static StagePattern compile(const std::string& pattern);
    bool isValid() const { return compiled_ != nullptr; }
    bool matches(const std::string& name) const;
    const std::string& getSource() const { return source_; }

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
    std::string source_;
};

struct StageNameRule {
    StagePattern pattern;
    std::string entryName;
};

// Point and rectangle in the pixel coordinates of the image.
struct StageGeometryRule {
    StagePattern pattern;
    std::optional<Point> point;
    std::optional<Rect> rect;
};

struct StaticStageInfo {
    std::map<std::string, int32_t> fixedLayerIds;
    std::vector<StageNameRule> nameRules;
    std::vector<StageGeometryRule> geometryRules;
    std::string defaultEntryName = "No Name";
    Point defaultPoint;
};

// Finds a position for a rectangle R (relative to the position) near a
// desired point D inside an area A, weighing how much of each obstacle it
// covers against its distance from D. Costs are computed in 64 bits; a
// rectangle of no area has no overlap cost.
class PlacementSolver {
public:
    PlacementSolver(const Rect& area, const Rect& rect, const Point& desired, bool keepInside)
        : area_(area), rect_(rect), desired_(desired), keepInside_(keepInside)
    {
    }

    void addObstacle(const Rect& r, int32_t weight) { obstacles_.push_back({r, weight}); }
    // The best candidate; of equal costs the first tried.
    Point solve();
    // The point limited so that R stays inside A (the lower bound first).
    Point limit(const Point& p) const;
    // The cost of a position as it stands (not limited).
    int64_t cost(const Point& p) const;
    size_t getTriedCount() const { return tried_; }

private:
    struct Obstacle {
        Rect rect;
        int32_t weight;
    };
    void tryCandidate(Point p);
    int64_t overlapCost(const Point& p) const;

    Rect area_;
    Rect rect_;
    Point desired_;
    bool keepInside_;
    std::vector<Obstacle> obstacles_;
    int64_t bestCost_ = 0;
    Point best_;
    size_t tried_ = 0;
};

// The parameters of placing a text area (command 649).
struct PlaceTextAreaRequest {
    std::optional<int32_t> layerId;   // else the selector's current text area
    std::optional<int32_t> firstName; // the first string variable of the name list
    int32_t count = 0;
    std::optional<int32_t> x, y, width;
    std::optional<bool> avoidOverlap, keepInside;
};

class StageCmdExecutor : public qel::NoBlockCodeCmdExecutorImpl<StageCmdExecutor>, public qel::ContextHolder {
public:
    static constexpr int32_t kFirstFreeLayerId = 30;
    static constexpr int32_t kLastFreeLayerId = 49;
    static constexpr int32_t kListedWeight = 40;
    static constexpr int32_t kOtherWeight = 10;
    static constexpr uint32_t kMaxSavedName = 1048576;

    // The default point is the centre of the screen area's rectangle now.
    StageCmdExecutor(qel::ZetReader* zetReader, boost::shared_ptr<qel::LayerManager> layers,
                     qel::VariableManager* variables, qel::TextAreaLayerSelector* selector,
                     nuvo::imagecompo::Component* screenArea);

    static const qel::CommandTableEntry<StageCmdExecutor>* commandTable();

    // ContextHolder: entries only; the definitions stay.
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    void setFixedLayerId();      // 640
    void createEntry();          // 641
    void setEntryAnchor();       // 642
    void setEntryLayer();        // 643
    void removeEntries();        // 644
    void findEntryLayer();       // 645
    void addNameRule();          // 646
    void getStageName();         // 647
    void addGeometryRule();      // 648
    void placeTextArea();        // 649
    void setDefaults();          // 650
    void getEntryPosition();     // 651

    // Places the text area among the entries; false when there is no text area.
    bool placeTextArea(const PlaceTextAreaRequest& request);

    std::optional<int32_t> chooseLayerId(const std::string& name) const;
    StageEntry* findEntry(const std::string& name);
    StageEntry& getOrCreateEntry(const std::string& name);
    StageEntry& recreateEntry(const std::string& name);
    std::string stageNameForResource(int32_t resourceId) const;
    const StageGeometryRule* geometryRuleForResource(int32_t resourceId) const;
    // The image layer of the entry, or null (no id, no layer, another kind).
    nuvo::imagecompo::ImageDrawComponent* entryImageLayer(const StageEntry& entry, int32_t* imageId) const;
    Point mapImagePointToStage(nuvo::imagecompo::ImageDrawComponent& layer, const Point& p) const;
    Rect mapImageRectToStage(nuvo::imagecompo::ImageDrawComponent& layer, const Rect& r) const;
    std::optional<Point> entryAnchor(const StageEntry& entry) const;
    // Empty without a rule's rectangle.
    Rect entryRect(const StageEntry& entry) const;
    // The local rectangle of the screen area; empty without one.
    Rect getStageArea() const;

    const std::map<std::string, StageEntry>& getEntries() const { return entries_; }
    const boost::shared_ptr<StaticStageInfo>& getStaticInfo() const { return info_; }

private:
    qel::ZetReader* zetReader_;
    boost::shared_ptr<qel::LayerManager> layers_;
    qel::VariableManager* variables_;
    qel::TextAreaLayerSelector* selector_;
    nuvo::imagecompo::Component* screenArea_;
    std::map<std::string, StageEntry> entries_;
    boost::shared_ptr<StaticStageInfo> info_;
};

} // namespace qel5stage
