// The style rule store: rules of a selector and named values, ordered by
// specificity, and the lookup that gives a widget the value of the most
// specific matching rule that sets a property. Main thread only.
#pragma once

#include "ui/wui/LayoutProperty.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvo::wui {

class UIComponent;

// Empty, or one of: LayoutProperty, std::string, Insets, or a
// boost::shared_ptr to a style object (layout, shape, view, text renderer).
// Copies share the object.
using StyleValue = boost::any;

// The value when it holds exactly type T, else the default.
template <class T>
T styleValueOr(const StyleValue& value, const T& fallback)
{
    if (const T* p = boost::any_cast<T>(&value))
        return *p;
    return fallback;
}

// One declaration block: names compared bytewise, in name order.
class StylePropertyMap {
public:
    using Map = std::map<std::string, StyleValue>;

    // The value under the name, or a shared empty value.
    const StyleValue& find(const std::string& name) const;
    // A name given again keeps the later value.
    void set(const std::string& name, const StyleValue& value) { values_[name] = value; }
    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

private:
    Map values_;
};

const StyleValue& emptyStyleValue();

// One step of a selector; an empty part matches anything.
struct SimpleSelector {
    std::string typeName;
    std::string id;
    std::string className;

    bool matches(const UIComponent* widget) const;
};

enum class Combinator : int32_t { Child = 0, Descendant = 1 };

class StyleSelector {
public:
    void addSimpleSelector(const std::string& typeName, const std::string& id, const std::string& className);
    void addCombinator(Combinator c) { combinators.push_back(c); }
    bool matches(const UIComponent* widget) const;

    // Steps left to right; combinators[i] joins steps i and i + 1. The last
    // step is the widget being styled.
    std::vector<SimpleSelector> steps;
    std::vector<Combinator> combinators;
};

struct StyleRule {
    StyleSelector selector;
    StylePropertyMap properties;
};

// (ids, classes, type names) of a selector's steps, compared lexicographically.
struct Specificity {
    int32_t ids = 0;
    int32_t classes = 0;
    int32_t types = 0;

    static Specificity of(const StyleSelector& selector);
    friend auto operator<=>(const Specificity&, const Specificity&) = default;
};

class StyleSheet {
public:
    // Inserts after every rule whose specificity is not greater, so the
    // later of two equally specific rules sorts later.
    void addRule(const StyleSelector& selector, const StylePropertyMap& properties);
    // The value of the most specific (then latest) matching rule that sets
    // the name, or a shared empty value. Valid until the store changes.
    const StyleValue& findProperty(const std::string& name, const UIComponent* widget) const;
    void clear();

    size_t size() const { return rules_.size(); }
    const std::vector<StyleRule>& getRules() const { return rules_; }

private:
    void buildIndex() const;

    std::vector<StyleRule> rules_;
    std::vector<Specificity> specificities_;
    // For each property name, the positions of the rules that set it, in
    // rule order; rebuilt on the first lookup after a change.
    mutable std::unordered_map<std::string, std::vector<uint32_t>> index_;
    mutable bool indexValid_ = false;
};

// The process-wide store, created empty on first use.
StyleSheet& getStyleSheet();

} // namespace nuvo::wui
