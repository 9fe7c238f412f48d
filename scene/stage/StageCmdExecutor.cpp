/*
 * Script commands 640 to 651 place and track named stage entries. Each entry ties a name to an
 * optional layer id, an optional explicit anchor, offsets and alignments. Name rules and geometry
 * rules match resource names against whole-string regular expressions and give entry names, points
 * and rectangles in image coordinates. placeTextArea turns the listed entries' anchors into a
 * desired point, lays out the text area's frame and, when overlap is to be avoided, lets
 * PlacementSolver pick the cheapest position against every entry's rectangle. Entries go into the
 * game context record; rules, fixed ids and defaults in info_ are not written by saveContext.
 */
#include "scene/stage/StageCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "scene/ImageLayer.h"
#include "scene/LayerChannelInfo.h"
#include "script/CodeReader.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "text/TextAreaLayer.h"
#include "text/TextAreaLayerSelector.h"
#include "ui/compo/ImageDrawComponent.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel5stage {

using qel::textarealayer::TextAreaLayer;

namespace {

// Saturates rather than wraps, so 3000000000 becomes INT32_MAX and every 64-bit sum below can be
// narrowed back to a coordinate.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Right and bottom edges are computed in 64 bits, since x plus width can pass INT32_MAX.
int64_t right(const Rect& r) { return int64_t(r.x) + r.width; }
int64_t bottom(const Rect& r) { return int64_t(r.y) + r.height; }

// The intersection in 64 bits; width or height below 1 when they do not meet.
struct Overlap {
    int64_t width, height;
};
// Intersects a with the box at (bx, by) of size bw by bh. With a 100-wide a at x 0, a box from x
// 80 wide 50 gives width 20, while a box from x 120 gives -20, which callers treat as no overlap.
Overlap overlapOf(const Rect& a, int64_t bx, int64_t by, int64_t bw, int64_t bh)
{
    const int64_t l = std::max<int64_t>(a.x, bx), t = std::max<int64_t>(a.y, by);
    const int64_t r = std::min<int64_t>(right(a), bx + bw), b = std::min<int64_t>(bottom(a), by + bh);
    return {r - l, b - t};
}

// The frame code of an alignment: 0 the near edge, 2 the far edge, anything else centred.
int32_t frameCode(int32_t align)
{
    // The default alignment -1 falls into the centred case, so an entry that never set an
    // alignment centres its frame.
    switch (align) {
    case 0: return TextAreaLayer::kStart;
    case 2: return TextAreaLayer::kEnd;
    default: return TextAreaLayer::kCentre;
    }
}

} // namespace

// ---- patterns ----

struct StagePattern::Compiled {
    boost::xpressive::sregex regex;
};

// The source is kept even when compiling fails. compiled_ then stays null and the pattern matches
// nothing, with one report at compile time instead of one at each match.
StagePattern StagePattern::compile(const std::string& pattern)
{
    StagePattern p;
    p.source_ = pattern;
    try {
        auto compiled = std::make_shared<Compiled>();
        compiled->regex = boost::xpressive::sregex::compile(pattern);
        p.compiled_ = compiled;
    } catch (const boost::xpressive::regex_error&) {
        nuvo::util::report(3, "%s \"%s\"",
                           nuvo::util::translate("Stage: a pattern that is not a valid regular expression never matches:"),
                           pattern.c_str());
    }
    return p;
}

bool StagePattern::matches(const std::string& name) const
{
    if (!compiled_)
        return false;
    try {
        // regex_match needs the whole name to match, not a part of it: "bg.*" matches "bg01", but
        // "bg" does not.
        return boost::xpressive::regex_match(name, compiled_->regex);
    } catch (const boost::xpressive::regex_error&) {
        // A match too complex to finish (the library's own limit) finds nothing.
        return false;
    }
}

// ---- the placement solver ----

Point PlacementSolver::limit(const Point& p) const
{
    // p is an offset added to rect_. loX puts the rectangle's left edge on the area's left edge
    // and hiX puts its right edge on the area's right edge. With an area at x 0 width 800 and
    // rect_ at x 0 width 200, loX is 0 and hiX is 600, and an offset of 700 becomes 600.
    const int64_t loX = int64_t(area_.x) - rect_.x, hiX = right(area_) - right(rect_);
    const int64_t loY = int64_t(area_.y) - rect_.y, hiY = bottom(area_) - bottom(rect_);
    int64_t x = p.x, y = p.y;
    // The low bound is tested first. When rect_ is wider than the area, loX exceeds hiX; an offset
    // below loX then goes to loX and any other offset goes to hiX.
    if (x < loX)
        x = loX;
    else if (x >= hiX)
        x = hiX;
    if (y < loY)
        y = loY;
    else if (y >= hiY)
        y = hiY;
    return Point(clamp32(x), clamp32(y));
}

int64_t PlacementSolver::overlapCost(const Point& p) const
{
    // Overlap is divided by the text rectangle's own area, so the term is the weighted percentage
    // of it that is covered. A 200 by 100 rectangle with a 50 by 40 overlap of weight 3 gives 2000
    // * 3 * 100 / 20000 = 30.
    const int64_t size = int64_t(rect_.width) * rect_.height;
    // An empty rectangle costs nothing, and returning here also keeps size from being zero in the
    // division below.
    if (rect_.width <= 0 || rect_.height <= 0)
        return 0;
    // The candidate rectangle is rect_ moved by the offset p.
    const int64_t rx = int64_t(p.x) + rect_.x, ry = int64_t(p.y) + rect_.y;
    // Areas and weights of any size: the sum in 128 bits, the term saturated.
    __int128 sum = 0;
    for (const Obstacle& o : obstacles_) {
        const Overlap v = overlapOf(o.rect, rx, ry, rect_.width, rect_.height);
        if (v.width >= 1 && v.height >= 1)
            sum += __int128(v.width) * v.height * o.weight;
    }
    const __int128 term = sum * 100 / size;
    // The term is held to half of INT64_MAX, so adding the distance in cost and in tryCandidate
    // cannot overflow.
    return term > std::numeric_limits<int64_t>::max() / 2 ? std::numeric_limits<int64_t>::max() / 2 : int64_t(term);
}

int64_t PlacementSolver::cost(const Point& p) const
{
    // Euclidean distance from the desired offset, truncated toward zero: an offset 3 to the right
    // and 4 below costs 5 before overlap.
    const double dx = double(desired_.x) - p.x, dy = double(desired_.y) - p.y;
    return int64_t(std::sqrt(dx * dx + dy * dy)) + overlapCost(p);
}

void PlacementSolver::tryCandidate(Point p)
{
    // tried_ counts every candidate, whether it is kept or not.
    ++tried_;
    // The candidate is limited before it is priced, so when keepInside_ is set the stored best
    // already lies inside the area.
    if (keepInside_)
        p = limit(p);
    const double dx = double(desired_.x) - p.x, dy = double(desired_.y) - p.y;
    const int64_t d = int64_t(std::sqrt(dx * dx + dy * dy));
    // When the distance alone is already beyond the best cost, the obstacle loop is skipped. A
    // distance equal to the best cost still goes on to the full sum.
    if (d > bestCost_)
        return;
    const int64_t c = d + overlapCost(p);
    // Only a strictly cheaper candidate replaces the best. On a tie the earlier candidate stays,
    // so the desired point, which is tried first, wins any tie.
    if (c < bestCost_) {
        bestCost_ = c;
        best_ = p;
    }
}

Point PlacementSolver::solve()
{
    // Because the search starts at INT32_MAX, a candidate costing that much or more is never kept.
    // If no candidate costs less, desired_ is returned without limiting.
    bestCost_ = INT32_MAX;
    best_ = desired_;
    tried_ = 0;
    tryCandidate(desired_);

    // The grid lines are the area's edges plus the edges of each obstacle clipped to the area. An
    // area from x 0 to 800 with one obstacle from 300 to 500 gives xs 0, 300, 500, 800, which is
    // three columns.
    std::vector<int64_t> xs = {area_.x, right(area_)};
    std::vector<int64_t> ys = {area_.y, bottom(area_)};
    for (const Obstacle& o : obstacles_) {
        const Overlap v = overlapOf(area_, o.rect.x, o.rect.y, o.rect.width, o.rect.height);
        // Obstacles entirely outside the area add no lines.
        if (v.width < 1 || v.height < 1)
            continue;
        const int64_t l = std::max<int64_t>(area_.x, o.rect.x), t = std::max<int64_t>(area_.y, o.rect.y);
        xs.push_back(l);
        xs.push_back(l + v.width);
        ys.push_back(t);
        ys.push_back(t + v.height);
    }
    // Sorting and removing duplicates makes each pair of neighbouring lines bound a cell of
    // nonzero size.
    for (auto* list : {&xs, &ys}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    enum Mode { kNear, kFar, kCentre, kDesired };
    for (size_t row = 0; row + 1 < ys.size(); ++row) {
        const int64_t top = ys[row], bot = ys[row + 1];
        for (size_t col = 0; col + 1 < xs.size(); ++col) {
            const int64_t left = xs[col], rgt = xs[col + 1];
            // Each cell tries the offsets that put the rectangle's near or far edge on the cell's
            // edge. On an axis where the cell holds the desired coordinate, it also tries the
            // cell's midpoint and the desired coordinate itself, so one cell yields 4 to 16
            // candidates.
            std::vector<Mode> hModes = {kNear, kFar}, vModes = {kNear, kFar};
            if (desired_.x >= left && desired_.x < rgt)
                hModes.insert(hModes.end(), {kCentre, kDesired});
            if (desired_.y >= top && desired_.y < bot)
                vModes.insert(vModes.end(), {kCentre, kDesired});
            for (Mode v : vModes) {
                int64_t y = 0;
                switch (v) {
                case kNear: y = top - rect_.y; break;
                case kFar: y = bot - bottom(rect_); break;
                case kCentre: y = top + (bot - top) / 2; break;
                case kDesired: y = desired_.y; break;
                }
                for (Mode h : hModes) {
                    int64_t x = 0;
                    switch (h) {
                    case kNear: x = left - rect_.x; break;
                    case kFar: x = rgt - right(rect_); break;
                    case kCentre: x = left + (rgt - left) / 2; break;
                    case kDesired: x = desired_.x; break;
                    }
                    // Offsets beyond 32 bits are saturated here, and they are limited again in
                    // tryCandidate when keepInside_ is set.
                    tryCandidate(Point(clamp32(x), clamp32(y)));
                }
            }
        }
    }
    return best_;
}

// ---- the executor ----

StageCmdExecutor::StageCmdExecutor(qel::ZetReader* zetReader, boost::shared_ptr<qel::LayerManager> layers,
                                   qel::VariableManager* variables, qel::TextAreaLayerSelector* selector,
                                   nuvo::imagecompo::Component* screenArea)
    : zetReader_(zetReader), layers_(std::move(layers)), variables_(variables), selector_(selector),
      screenArea_(screenArea), info_(new StaticStageInfo())
{
    // The default point starts at the centre of the stage area, so an area at 0, 0 of 1280 by 720
    // gives 640, 360. setDefaults can replace it later.
    const Rect a = getStageArea();
    info_->defaultPoint = Point(clamp32(int64_t(a.x) + a.width / 2), clamp32(int64_t(a.y) + a.height / 2));
}

const qel::CommandTableEntry<StageCmdExecutor>* StageCmdExecutor::commandTable()
{
    using E = StageCmdExecutor;
    // Maps command codes 640 to 651 to their handlers; the entry with code 0 and a null handler
    // ends the table.
    static const qel::CommandTableEntry<E> table[] = {
        {640, 0, &E::setFixedLayerId}, {641, 0, &E::createEntry},    {642, 0, &E::setEntryAnchor},
        {643, 0, &E::setEntryLayer},   {644, 0, &E::removeEntries},  {645, 0, &E::findEntryLayer},
        {646, 0, &E::addNameRule},     {647, 0, &E::getStageName},   {648, 0, &E::addGeometryRule},
        {649, 0, &E::placeTextArea},   {650, 0, &E::setDefaults},    {651, 0, &E::getEntryPosition},
        {0, 1, nullptr},
    };
    return table;
}

// Without a screen area the stage area is a default-constructed Rect.
Rect StageCmdExecutor::getStageArea() const { return screenArea_ ? screenArea_->getRect() : Rect(); }

std::optional<int32_t> StageCmdExecutor::chooseLayerId(const std::string& name) const
{
    // A fixed id for the name wins, even when another entry or an existing layer already holds
    // that id.
    auto fixed = info_->fixedLayerIds.find(name);
    if (fixed != info_->fixedLayerIds.end())
        return fixed->second;
    // Otherwise the lowest id in the free range that no entry holds and no layer occupies is used.
    // When all are taken the result is null, which leaves the entry with no layer.
    for (int32_t id = kFirstFreeLayerId; id <= kLastFreeLayerId; ++id) {
        const bool held = std::any_of(entries_.begin(), entries_.end(),
                                      [&](const auto& e) { return e.second.layerId == id; });
        if (!held && !layers_->getLayer(id))
            return id;
    }
    return std::nullopt;
}

StageEntry* StageCmdExecutor::findEntry(const std::string& name)
{
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

StageEntry& StageCmdExecutor::getOrCreateEntry(const std::string& name)
{
    // try_emplace builds a default entry only for a new name, so an existing entry keeps every
    // field.
    auto [it, inserted] = entries_.try_emplace(name);
    if (inserted)
        it->second.name = name;
    return it->second;
}

StageEntry& StageCmdExecutor::recreateEntry(const std::string& name)
{
    // Erasing first gives a fresh default entry: the old entry's layer, anchor, offsets and
    // alignments are all dropped.
    entries_.erase(name);
    return getOrCreateEntry(name);
}

std::string StageCmdExecutor::stageNameForResource(int32_t resourceId) const
{
    // No reader, or a resource id outside the reader's range, gives the empty name.
    if (!zetReader_ || resourceId < 0 || resourceId >= zetReader_->getResourceCount())
        return std::string();
    const std::string name = zetReader_->getResourceName(resourceId);
    // Rules are tried in the order they were added, and the first one whose pattern matches the
    // whole resource name decides.
    for (const StageNameRule& rule : info_->nameRules)
        if (rule.pattern.matches(name))
            return rule.entryName;
    return std::string();
}

const StageGeometryRule* StageCmdExecutor::geometryRuleForResource(int32_t resourceId) const
{
    if (!zetReader_ || resourceId < 0 || resourceId >= zetReader_->getResourceCount())
        return nullptr;
    const std::string name = zetReader_->getResourceName(resourceId);
    // The first matching rule is returned even when it has neither point nor rectangle, so it
    // hides later rules for the same resource.
    for (const StageGeometryRule& rule : info_->geometryRules)
        if (rule.pattern.matches(name))
            return &rule;
    return nullptr;
}

nuvo::imagecompo::ImageDrawComponent* StageCmdExecutor::entryImageLayer(const StageEntry& entry,
                                                                        int32_t* imageId) const
{
    // The entry needs a layer id, and that layer must be an ImageLayer. imageId receives the
    // resource id on its image channel, which selects the geometry rule.
    if (!entry.layerId)
        return nullptr;
    auto* layer = dynamic_cast<qel::ImageLayer*>(layers_->getLayer(*entry.layerId).get());
    if (!layer)
        return nullptr;
    if (imageId)
        *imageId = qel::channelToInt(layer->getValue(qel::kChannelImage));
    return layer;
}

Point StageCmdExecutor::mapImagePointToStage(nuvo::imagecompo::ImageDrawComponent& layer, const Point& p) const
{
    // The image point itself (not its pixel's centre) through the drawing matrix.
    double lx = 0, ly = 0;
    nuvo::imagecompo::transformPointDouble(layer.transform, p.x, p.y, lx, ly);
    // Rounds half up, so 12.5 becomes 13 and -2.5 becomes -2. NaN becomes 0, and values are
    // clamped before the cast so the conversion to 64 bits stays defined.
    auto toInt = [](double v) {
        return std::isnan(v) ? 0 : clamp32(int64_t(std::floor(std::clamp(v, -4e18, 4e18) + 0.5)));
    };
    Point q(toInt(lx), toInt(ly));
    // The point goes into the screen area's coordinates when conversion succeeds; otherwise only
    // the layer's own position is added.
    if (!screenArea_ || !nuvo::imagecompo::Component::convertPoint(&layer, q, screenArea_))
        q = Point(clamp32(int64_t(q.x) + layer.x), clamp32(int64_t(q.y) + layer.y));
    return q;
}

Rect StageCmdExecutor::mapImageRectToStage(nuvo::imagecompo::ImageDrawComponent& layer, const Rect& r) const
{
    // All four corners are mapped, so a rotated or flipped drawing matrix still yields the
    // bounding box of the mapped rectangle.
    const int32_t rx = clamp32(right(r)), by = clamp32(bottom(r));
    const Point corners[4] = {{r.x, r.y}, {rx, r.y}, {rx, by}, {r.x, by}};
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const Point& c : corners) {
        const Point m = mapImagePointToStage(layer, c);
        minX = std::min<int64_t>(minX, m.x);
        minY = std::min<int64_t>(minY, m.y);
        maxX = std::max<int64_t>(maxX, m.x);
        maxY = std::max<int64_t>(maxY, m.y);
    }
    return Rect(int32_t(minX), int32_t(minY), clamp32(maxX - minX), clamp32(maxY - minY));
}

std::optional<Point> StageCmdExecutor::entryAnchor(const StageEntry& entry) const
{
    // An explicit anchor wins. Otherwise the anchor is the point of the geometry rule for the
    // image now shown on the entry's layer, mapped to the stage, so it follows the layer as it
    // moves.
    if (entry.hasAnchor)
        return Point(entry.anchorX, entry.anchorY);
    int32_t imageId = -1;
    nuvo::imagecompo::ImageDrawComponent* layer = entryImageLayer(entry, &imageId);
    if (!layer)
        return std::nullopt;
    const StageGeometryRule* rule = geometryRuleForResource(imageId);
    if (!rule || !rule->point)
        return std::nullopt;
    return mapImagePointToStage(*layer, *rule->point);
}

Rect StageCmdExecutor::entryRect(const StageEntry& entry) const
{
    // An entry without an image layer or without a rule rectangle gives an empty rectangle, which
    // placeTextArea skips as an obstacle.
    int32_t imageId = -1;
    nuvo::imagecompo::ImageDrawComponent* layer = entryImageLayer(entry, &imageId);
    if (!layer)
        return Rect();
    const StageGeometryRule* rule = geometryRuleForResource(imageId);
    if (!rule || !rule->rect)
        return Rect();
    return mapImageRectToStage(*layer, *rule->rect);
}

// ---- commands ----

void StageCmdExecutor::setFixedLayerId()
{
    std::string name;
    std::optional<int32_t> id;
    // Arguments are tagged: each byte names the next value until 0xFF ends the list. An unknown
    // tag's expression is skipped, and a repeated tag keeps its last value.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: id = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Both a name and an id are required. The mapping replaces any earlier one and only affects
    // layer ids chosen later.
    if (!name.empty() && id)
        info_->fixedLayerIds[name] = *id;
}

void StageCmdExecutor::createEntry()
{
    std::string name;
    std::optional<int32_t> id, x, y;
    bool keepInside = true, avoidOverlap = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: id = reader_->readInt(); break;
        case 2: x = reader_->readInt(); break;
        case 3: y = reader_->readInt(); break;
        case 4: keepInside = reader_->readBool(); break;
        case 5: avoidOverlap = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (name.empty())
        return;
    // The entry is rebuilt from nothing, so chooseLayerId runs after the old entry is gone. Its
    // former id therefore counts as free unless a layer still exists there.
    StageEntry& entry = recreateEntry(name);
    const std::optional<int32_t> layerId = id ? id : chooseLayerId(name);
    // The flags are stored only together with an anchor, and an anchor needs both coordinates.
    // Otherwise the fresh entry keeps its defaults and has no anchor.
    if (x && y) {
        entry.hasAnchor = true;
        entry.anchorX = *x;
        entry.anchorY = *y;
        entry.keepInside = keepInside;
        entry.avoidOverlap = avoidOverlap;
    }
    // With no id given and no free id left, the entry has no layer.
    entry.layerId = layerId;
}

void StageCmdExecutor::setEntryAnchor()
{
    std::string name;
    std::optional<int32_t> x, y;
    bool keepInside = true, avoidOverlap = true;
    int32_t offsetX = 0, offsetY = 0, alignX = -1, alignY = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: x = reader_->readInt(); break;
        case 2: y = reader_->readInt(); break;
        case 3: keepInside = reader_->readBool(); break;
        case 4: avoidOverlap = reader_->readBool(); break;
        case 5: offsetX = reader_->readInt(); break;
        case 6: offsetY = reader_->readInt(); break;
        case 7: alignX = reader_->readInt(); break;
        case 8: alignY = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (name.empty())
        return;
    // Unlike createEntry, this keeps the layer id. The anchor is set or cleared, and offsets and
    // alignments are always overwritten, to 0 and -1 when their tags are absent.
    StageEntry& entry = getOrCreateEntry(name);
    if (x && y) {
        entry.hasAnchor = true;
        entry.anchorX = *x;
        entry.anchorY = *y;
        entry.keepInside = keepInside;
        entry.avoidOverlap = avoidOverlap;
    } else {
        entry.hasAnchor = false;
    }
    entry.offsetX = offsetX;
    entry.offsetY = offsetY;
    entry.alignX = alignX;
    entry.alignY = alignY;
}

void StageCmdExecutor::setEntryLayer()
{
    std::string name;
    std::optional<int32_t> id;
    bool automatic = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: id = reader_->readInt(); break;
        case 2: automatic = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (name.empty())
        return;
    StageEntry& entry = getOrCreateEntry(name);
    // An absent id clears the layer unless automatic is set. With automatic, the current id stays,
    // or one is chosen when there is none.
    if (!id && automatic)
        id = entry.layerId ? entry.layerId : chooseLayerId(name);
    entry.layerId = id;
}

void StageCmdExecutor::removeEntries()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        // Tag 0 erases one name and tag 1 with true erases all entries; erasing a name that has no
        // entry does nothing.
        case 0: entries_.erase(reader_->readString()); break;
        case 1:
            if (reader_->readBool())
                entries_.clear();
            break;
        default: reader_->skipExpression(); break;
        }
    }
}

void StageCmdExecutor::findEntryLayer()
{
    std::string name;
    bool useName = true, useResource = true;
    int32_t resourceId = -1;
    std::optional<uint32_t> foundVar, hasLayerVar, layerVar;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: useName = reader_->readBool(); break;
        case 2: resourceId = reader_->readInt(); break;
        case 3: useResource = reader_->readBool(); break;
        case 4: foundVar = uint32_t(reader_->readInt()); break;
        case 5: hasLayerVar = uint32_t(reader_->readInt()); break;
        case 6: layerVar = uint32_t(reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    // The name is tried first, as the empty name when useName is false. Then the entry named by
    // the first name rule for the resource is tried. Neither lookup creates an entry.
    const StageEntry* entry = findEntry(useName ? name : std::string());
    if (!entry)
        entry = findEntry(stageNameForResource(useResource ? resourceId : -1));
    // Results go only to the variables whose tags were given: found as a flag, whether a layer is
    // set as 1 or 0, and the layer id or -1.
    if (foundVar && variables_)
        variables_->setFlag(*foundVar, entry != nullptr);
    if (hasLayerVar && variables_)
        variables_->setInt(*hasLayerVar, entry && entry->layerId ? 1 : 0);
    if (layerVar && variables_)
        variables_->setInt(*layerVar, entry && entry->layerId ? *entry->layerId : -1);
}

void StageCmdExecutor::addNameRule()
{
    std::string pattern, entryName;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: pattern = reader_->readString(); break;
        case 1: entryName = reader_->readString(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Both parts are required. An invalid pattern is still added but never matches, so later rules
    // go on deciding.
    if (pattern.empty() || entryName.empty())
        return;
    info_->nameRules.push_back({StagePattern::compile(pattern), entryName});
}

void StageCmdExecutor::getStageName()
{
    int32_t resourceId = -1;
    std::optional<uint32_t> nameVar, foundVar;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: resourceId = reader_->readInt(); break;
        case 1: nameVar = uint32_t(reader_->readInt()); break;
        case 2: foundVar = uint32_t(reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    // When no rule matches, the name variable receives the empty string and the found variable
    // receives 0.
    const std::string name = stageNameForResource(resourceId);
    if (nameVar && variables_)
        variables_->setString(*nameVar, name);
    if (foundVar && variables_)
        variables_->setInt(*foundVar, name.empty() ? 0 : 1);
}

void StageCmdExecutor::addGeometryRule()
{
    std::string pattern;
    std::optional<int32_t> v[7];
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Tag 0 is the pattern, and tags 1 to 6 fill v at their own index, so v[0] stays unused.
        if (tag == 0)
            pattern = reader_->readString();
        else if (tag <= 6)
            v[tag] = reader_->readInt();
        else
            reader_->skipExpression();
    }
    if (pattern.empty())
        return;
    StageGeometryRule rule;
    rule.pattern = StagePattern::compile(pattern);
    // The point needs tags 1 and 2, and the rectangle needs x, y, width and height from tags 3 to
    // 6. A rule with neither is still added.
    if (v[1] && v[2])
        rule.point = Point(*v[1], *v[2]);
    if (v[3] && v[4] && v[5] && v[6])
        rule.rect = Rect(*v[3], *v[4], *v[5], *v[6]);
    info_->geometryRules.push_back(rule);
}

void StageCmdExecutor::placeTextArea()
{
    PlaceTextAreaRequest q;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: q.layerId = reader_->readInt(); break;
        case 1: q.firstName = reader_->readInt(); break;
        case 2: q.count = reader_->readInt(); break;
        case 3: q.x = reader_->readInt(); break;
        case 4: q.y = reader_->readInt(); break;
        case 5: q.width = reader_->readInt(); break;
        case 6: q.avoidOverlap = reader_->readBool(); break;
        case 7: q.keepInside = reader_->readBool(); break;
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
            // false clears the value of tag 3, 4, 5, 6 or 7 read so far
            if (!reader_->readBool()) {
                switch (tag) {
                case 19: q.x.reset(); break;
                case 20: q.y.reset(); break;
                case 21: q.width.reset(); break;
                case 22: q.avoidOverlap.reset(); break;
                default: q.keepInside.reset(); break;
                }
            }
            break;
        default: reader_->skipExpression(); break;
        }
    }
    // The result is dropped, so a missing text area makes the command do nothing.
    placeTextArea(q);
}

bool StageCmdExecutor::placeTextArea(const PlaceTextAreaRequest& q)
{
    const std::optional<int32_t>& id = q.layerId;
    const std::optional<int32_t>& first = q.firstName;
    const std::optional<int32_t>& x = q.x;
    const std::optional<int32_t>& y = q.y;
    const std::optional<int32_t>& width = q.width;
    std::optional<bool> avoidOverlap = q.avoidOverlap, keepInside = q.keepInside;
    int32_t count = q.count;

    // 1. The text area.
    boost::shared_ptr<TextAreaLayer> target;
    // An explicit id must name a TextAreaLayer; otherwise the selector's current text area is
    // used.
    if (id)
        target = boost::dynamic_pointer_cast<TextAreaLayer>(layers_->getLayer(*id));
    else if (selector_)
        target = selector_->getCurrent();
    if (!target)
        return false;

    // 2. The listed entries: the names end at the last string variable there is.
    if (count < 0 || !first || !variables_)
        count = 0;
    std::vector<const StageEntry*> listed;
    // Names come from consecutive string variables starting at first. The loop stops at kNoSlot
    // after the first slot, or at the first slot without string storage. Each name goes through
    // getOrCreateEntry, so listing an unknown name creates an empty entry.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t slot = uint32_t(*first) + uint32_t(i);
        if (i > 0 && slot == qel::kNoSlot)
            break;
        const std::string* name = variables_->getStringStorage(slot);
        if (!name)
            break;
        listed.push_back(&getOrCreateEntry(*name));
    }

    // 3-7. The desired point, the alignments and the flags.
    Point point = info_->defaultPoint;
    int32_t alignX = -1, alignY = -1;
    // Explicit x and y win; the request's flags are kept and the alignment stays centred.
    if (x && y) {
        point = Point(*x, *y);
    } else if (!listed.empty()) {
        // Otherwise anchors are averaged over the entries that have one, and offsets over all
        // listed entries. Anchors 100, 200 and 300, 400 with offsets 10, 0 and 0, 0 give 200 + 5,
        // 300 + 0 = 205, 300. The division truncates toward zero.
        int64_t sumX = 0, sumY = 0, offX = 0, offY = 0, anchors = 0;
        bool gatheredKeep = false, gatheredAvoid = false;
        for (const StageEntry* e : listed) {
            if (const std::optional<Point> a = entryAnchor(*e)) {
                sumX += a->x;
                sumY += a->y;
                ++anchors;
                // Each flag is the OR over entries with explicit anchors; an anchor that comes
                // from a geometry rule turns both flags on.
                if (e->hasAnchor) {
                    gatheredKeep = gatheredKeep || e->keepInside;
                    gatheredAvoid = gatheredAvoid || e->avoidOverlap;
                } else {
                    gatheredKeep = gatheredAvoid = true;
                }
            }
            offX += e->offsetX;
            offY += e->offsetY;
        }
        const int64_t k = int64_t(listed.size());
        // The gathered flags replace the request's. Without any anchor, the offsets are applied to
        // the default point and the request's flags stay.
        if (anchors > 0) {
            point = Point(clamp32(sumX / anchors + offX / k), clamp32(sumY / anchors + offY / k));
            keepInside = gatheredKeep;
            avoidOverlap = gatheredAvoid;
        } else {
            point = Point(clamp32(info_->defaultPoint.x + offX / k), clamp32(info_->defaultPoint.y + offY / k));
        }
        // Alignments are taken only when exactly one entry is listed; with several listed entries
        // the frame stays centred.
        if (listed.size() == 1) {
            alignX = listed[0]->alignX;
            alignY = listed[0]->alignY;
        }
    } else {
        // With no listed entry, the default entry (created if missing) supplies anchor, flags and
        // alignments, but only when it has an explicit anchor. Its offsets are not applied here.
        const StageEntry& fallback = getOrCreateEntry(info_->defaultEntryName);
        if (fallback.hasAnchor) {
            point = Point(fallback.anchorX, fallback.anchorY);
            keepInside = fallback.keepInside;
            avoidOverlap = fallback.avoidOverlap;
            alignX = fallback.alignX;
            alignY = fallback.alignY;
        }
    }
    // Flags that are still unset default to true.
    const bool avoid = avoidOverlap.value_or(true);
    const bool keep = keepInside.value_or(true);

    // 8-9. The frame, laid out so that the local rectangle is current.
    target->setTextRect(frameCode(alignX), frameCode(alignY), width.value_or(-1), -1);
    target->update();
    const Rect area = getStageArea();
    const Rect r = target->getRect();

    // 10-11. The position.
    Point position = point;
    // Every entry with a geometry rectangle becomes an obstacle: listed entries weigh
    // kListedWeight and the rest kOtherWeight. Without avoidance, keepInside only limits the
    // point, and with neither flag the point is used as it is.
    if (avoid) {
        PlacementSolver solver(area, r, point, keep);
        for (const auto& [name, entry] : entries_) {
            const Rect obstacle = entryRect(entry);
            if (obstacle.isEmpty())
                continue;
            const bool isListed = std::find(listed.begin(), listed.end(), &entry) != listed.end();
            solver.addObstacle(obstacle, isListed ? kListedWeight : kOtherWeight);
        }
        position = solver.solve();
    } else if (keep) {
        position = PlacementSolver(area, r, point, true).limit(point);
    }
    // The position goes to the X and Y channels and commit applies them; true reports that a text
    // area was placed.
    target->setValue(qel::kChannelX, position.x);
    target->setValue(qel::kChannelY, position.y);
    target->commit();
    return true;
}

void StageCmdExecutor::setDefaults()
{
    // An empty name leaves the default entry name unchanged, and tags 1 and 2 set the default
    // point's x and y independently.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: {
            const std::string name = reader_->readString();
            if (!name.empty())
                info_->defaultEntryName = name;
            break;
        }
        case 1: info_->defaultPoint.x = reader_->readInt(); break;
        case 2: info_->defaultPoint.y = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
}

void StageCmdExecutor::getEntryPosition()
{
    std::string name;
    std::optional<uint32_t> xVar, yVar;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: name = reader_->readString(); break;
        case 1: xVar = uint32_t(reader_->readInt()); break;
        case 2: yVar = uint32_t(reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    // A found entry gives its anchor, or else the default point, plus its offsets. Otherwise the
    // default entry's anchor is used without offsets, or else the default point. Neither lookup
    // creates an entry.
    Point result = info_->defaultPoint;
    if (const StageEntry* entry = findEntry(name)) {
        const Point base = entryAnchor(*entry).value_or(info_->defaultPoint);
        result = Point(clamp32(int64_t(base.x) + entry->offsetX), clamp32(int64_t(base.y) + entry->offsetY));
    } else if (const StageEntry* fallback = findEntry(info_->defaultEntryName)) {
        if (const std::optional<Point> a = entryAnchor(*fallback))
            result = *a;
    }
    if (xVar && variables_)
        variables_->setInt(*xVar, result.x);
    if (yVar && variables_)
        variables_->setInt(*yVar, result.y);
}

// ---- the game context record ----

bool StageCmdExecutor::resetContext()
{
    // Only entries are cleared; the rules, fixed ids and defaults in info_ stay.
    entries_.clear();
    return true;
}

void StageCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    // Each entry is written as its name, a flag plus the layer id when set, a flag plus the anchor
    // and its two flags when set, then offsetX, offsetY, alignX and alignY as four 32-bit values.
    // loadContext reads the same order.
    nuvo::io::writeInt32(out, int32_t(entries_.size()));
    for (const auto& [name, e] : entries_) {
        nuvo::io::writeString(out, name);
        nuvo::io::writeBool(out, e.layerId.has_value());
        if (e.layerId)
            nuvo::io::writeInt32(out, *e.layerId);
        nuvo::io::writeBool(out, e.hasAnchor);
        if (e.hasAnchor) {
            nuvo::io::writeInt32(out, e.anchorX);
            nuvo::io::writeInt32(out, e.anchorY);
            nuvo::io::writeBool(out, e.keepInside);
            nuvo::io::writeBool(out, e.avoidOverlap);
        }
        for (int32_t v : {e.offsetX, e.offsetY, e.alignX, e.alignY})
            nuvo::io::writeInt32(out, v);
    }
}

bool StageCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    // Entries are read into the current map without clearing it. Each saved name replaces its
    // entry through recreateEntry, and names absent from the record stay. readString is given
    // kMaxSavedName as its limit.
    const uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = nuvo::io::readString(in, kMaxSavedName);
        StageEntry& e = recreateEntry(name);
        // Fields that are not read keep the fresh entry's defaults: no layer and no anchor.
        if (nuvo::io::readBool(in))
            e.layerId = nuvo::io::readInt32(in);
        if (nuvo::io::readBool(in)) {
            e.hasAnchor = true;
            e.anchorX = nuvo::io::readInt32(in);
            e.anchorY = nuvo::io::readInt32(in);
            e.keepInside = nuvo::io::readBool(in);
            e.avoidOverlap = nuvo::io::readBool(in);
        }
        e.offsetX = nuvo::io::readInt32(in);
        e.offsetY = nuvo::io::readInt32(in);
        e.alignX = nuvo::io::readInt32(in);
        e.alignY = nuvo::io::readInt32(in);
    }
    return true;
}

} // namespace qel5stage
