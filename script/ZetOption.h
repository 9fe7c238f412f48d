// The scenario's option tree: typed values read from the "OPTN" chunk, never
// changed after reading. Nodes are shared, so a subtree kept by a caller
// outlives a reload of the scenario.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class ZetOption {
public:
    virtual ~ZetOption() = default;
};

using ZetOptionPtr = std::shared_ptr<const ZetOption>;

class ZetOptionMap : public ZetOption {
public:
    // Keeps the first child of a key; a later one is dropped.
    void insert(std::string key, ZetOptionPtr child);
    ZetOptionPtr findChild(const std::string& key) const;
    size_t size() const { return children_.size(); }
    auto begin() const { return children_.begin(); }
    auto end() const { return children_.end(); }

private:
    std::map<std::string, ZetOptionPtr> children_;
};

class ZetOptionTuple : public ZetOption {
public:
    using const_iterator = std::vector<ZetOptionPtr>::const_iterator;
    void reserve(size_t n) { elements_.reserve(n); }
    void append(ZetOptionPtr child) { elements_.push_back(std::move(child)); }
    size_t size() const { return elements_.size(); }
    const_iterator begin() const { return elements_.begin(); }
    const_iterator end() const { return elements_.end(); }

private:
    std::vector<ZetOptionPtr> elements_;
};

class ZetOptionInteger : public ZetOption {
public:
    explicit ZetOptionInteger(int32_t value) : value_(value) {}
    int32_t getValue() const { return value_; }

private:
    int32_t value_;
};

class ZetOptionString : public ZetOption {
public:
    explicit ZetOptionString(std::string value) : value_(std::move(value)) {}
    const std::string& getValue() const { return value_; }

private:
    std::string value_;
};

class ZetOptionResource : public ZetOption {
public:
    explicit ZetOptionResource(int32_t index) : index_(index) {}
    int32_t getValue() const { return index_; }

private:
    int32_t index_;
};

class ZetOptionLabel : public ZetOption {
public:
    explicit ZetOptionLabel(int32_t value) : value_(value) {}
    int32_t getValue() const { return value_; }

private:
    int32_t value_;
};

using ZetOptionMapPtr = std::shared_ptr<const ZetOptionMap>;
using ZetOptionTuplePtr = std::shared_ptr<const ZetOptionTuple>;

// The default when the map is empty, the key is absent or the child is of another class.
int32_t readIntOption(const ZetOptionMapPtr& map, const std::string& key, int32_t defaultValue);
std::string readStringOption(const ZetOptionMapPtr& map, const std::string& key,
                             const std::string& defaultValue);

// Option encoding: one type byte, then the fields of the type.
enum class ZetOptionType : uint8_t { Map = 0, Tuple = 1, Integer = 2, String = 3, Resource = 4, Label = 5 };

// Deepest nesting the reader accepts: the root is level 1, each value inside a
// map or tuple one level deeper.
constexpr int kMaxOptionDepth = 64;

} // namespace qel
