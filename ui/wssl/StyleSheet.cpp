/*
 * Implements the rule store. Selectors are matched against a widget by walking up its parents.
 * Rules are kept sorted by specificity as they are added. A lookup uses a name-to-rule index so it
 * scans only the rules that set the property, starting from the end. addRule and clear mark the
 * index stale, and findProperty rebuilds it before its first use after such a change.
 */
#include "ui/wssl/StyleSheet.h"

#include "ui/wui/UIComponent.h"

#include <algorithm>

namespace nuvo::wui {

namespace {

const UIComponent* uiParent(const UIComponent* widget)
{
    // A parent that is not a UIComponent gives null, which ends a selector walk as if the widget
    // had no parent there.
    return dynamic_cast<const UIComponent*>(widget->getParent());
}

} // namespace

const StyleValue& emptyStyleValue()
{
    static const StyleValue empty;
    return empty;
}

const StyleValue& StylePropertyMap::find(const std::string& name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? emptyStyleValue() : it->second;
}

bool SimpleSelector::matches(const UIComponent* widget) const
{
    if (!widget)
        return false;
    return (typeName.empty() || typeName == widget->getTypeName()) && (id.empty() || id == widget->getId()) &&
           (className.empty() || className == widget->getClassName());
}

void StyleSelector::addSimpleSelector(const std::string& typeName, const std::string& id,
                                      const std::string& className)
{
    steps.push_back(SimpleSelector{typeName, id, className});
}

// The last step must match the widget itself; the loop then walks the combinators right to left,
// moving current up the parent chain. A child combinator needs the direct parent to match. A
// descendant combinator climbs until some ancestor matches, and fails at the root. Example: steps
// A, B, C joined by Descendant then Child: C matches the widget, its parent must match B, then any
// ancestor above it must match A. The nearest matching ancestor is taken.
bool StyleSelector::matches(const UIComponent* widget) const
{
    if (!widget)
        return false;
    if (steps.empty())
        return true;
    if (!steps.back().matches(widget))
        return false;
    const UIComponent* current = widget;
    size_t step = steps.size() - 1;
    for (size_t i = std::min(combinators.size(), steps.size() - 1); i-- > 0;) {
        --step;
        const SimpleSelector& wanted = steps[step];
        if (combinators[i] == Combinator::Child) {
            current = uiParent(current);
            if (!current || !wanted.matches(current))
                return false;
        } else {
            do {
                current = uiParent(current);
                if (!current)
                    return false;
            } while (!wanted.matches(current));
        }
    }
    return true;
}

Specificity Specificity::of(const StyleSelector& selector)
{
    Specificity s;
    for (const auto& step : selector.steps) {
        s.ids += !step.id.empty();
        s.classes += !step.className.empty();
        s.types += !step.typeName.empty();
    }
    return s;
}

void StyleSheet::addRule(const StyleSelector& selector, const StylePropertyMap& properties)
{
    // upper_bound places the new specificity after every equal one, so equal rules keep insertion
    // order. Example: with (0,0,1),(0,1,0), adding (0,0,1) lands at index 1. Both vectors are
    // inserted at the same index so they stay parallel.
    const Specificity s = Specificity::of(selector);
    auto at = std::upper_bound(specificities_.begin(), specificities_.end(), s);
    const auto index = at - specificities_.begin();
    specificities_.insert(at, s);
    rules_.insert(rules_.begin() + index, StyleRule{selector, properties});
    // Rule positions have shifted, so the index must be rebuilt before the next lookup.
    indexValid_ = false;
}

const StyleValue& StyleSheet::findProperty(const std::string& name, const UIComponent* widget) const
{
    if (!widget)
        return emptyStyleValue();
    if (!indexValid_)
        buildIndex();
    auto entry = index_.find(name);
    if (entry == index_.end())
        return emptyStyleValue();
    const std::vector<uint32_t>& positions = entry->second;
    // Positions ascend in specificity order, so scanning from the back meets the most specific,
    // then latest, matching rule first.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const StyleRule& rule = rules_[*it];
        if (rule.selector.matches(widget))
            return rule.properties.find(name);
    }
    return emptyStyleValue();
}

void StyleSheet::buildIndex() const
{
    index_.clear();
    for (size_t i = 0; i < rules_.size(); ++i) {
        for (const auto& [name, value] : rules_[i].properties) {
            // Empty values are not indexed, so a rule that sets a name to an empty value never
            // hides a less specific rule that sets it.
            if (!value.empty())
                index_[name].push_back(static_cast<uint32_t>(i));
        }
    }
    indexValid_ = true;
}

void StyleSheet::clear()
{
    rules_.clear();
    specificities_.clear();
    index_.clear();
    indexValid_ = false;
}

StyleSheet& getStyleSheet()
{
    static StyleSheet sheet;
    return sheet;
}

} // namespace nuvo::wui
