// The property tree of a field file: nodes with an id and named members, each
// member a list of values of one kind. Placed objects read their own node in
// loadProperties through the typed getters.
//
// A tree read from a file lives in one DTCompositionTree: its nodes, members,
// names and values are laid out in the tree's memory and go together, when the
// last pointer to any part of the tree does. Every DTCompositionObjectPtr and
// DTCompositionObjectMemberPtr handed out for a part of a tree shares the
// whole tree.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"
#include "platform/util/Guid.h"

#include <boost/container/vector.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumo {

class DTCompositionObject;
class DTCompositionTree;
using DTCompositionObjectPtr = boost::shared_ptr<DTCompositionObject>;

// A 3-float point stored as a value of its own kind (a member of points is
// not a member of vectors).
struct DTPoint3 : nuvo::math::vecmath::Vector3 {
    DTPoint3() = default;
    DTPoint3(float x_, float y_, float z_) : nuvo::math::vecmath::Vector3(x_, y_, z_) {}
};

// What a member's values are: the file holds floats, strings, bools, nodes
// and Guids; vectors, points and boxes are only ever added in code.
enum class DTValueKind : uint8_t { Float, String, Bool, Composition, Guid, Vector3, Point3, Box };

template <class T>
constexpr DTValueKind dtValueKindOf()
{
    if constexpr (std::is_same_v<T, float>)
        return DTValueKind::Float;
    else if constexpr (std::is_same_v<T, std::string>)
        return DTValueKind::String;
    else if constexpr (std::is_same_v<T, bool>)
        return DTValueKind::Bool;
    else if constexpr (std::is_same_v<T, DTCompositionObjectPtr>)
        return DTValueKind::Composition;
    else if constexpr (std::is_same_v<T, nuvo::util::Guid>)
        return DTValueKind::Guid;
    else if constexpr (std::is_same_v<T, nuvo::math::vecmath::Vector3>)
        return DTValueKind::Vector3;
    else if constexpr (std::is_same_v<T, DTPoint3>)
        return DTValueKind::Point3;
    else {
        static_assert(std::is_same_v<T, nuvo::math::AxisAlignedBoxMinMax>, "not a kind of member value");
        return DTValueKind::Box;
    }
}

class DTCompositionObjectMember {
public:
    virtual ~DTCompositionObjectMember();
    DTCompositionObjectMember(const DTCompositionObjectMember&) = delete;
    DTCompositionObjectMember& operator=(const DTCompositionObjectMember&) = delete;

    int getValueCount() const { return static_cast<int>(count_); }
    DTValueKind getKind() const { return kind_; }

protected:
    DTCompositionObjectMember(DTValueKind kind, size_t count) : kind_(kind), count_(static_cast<uint32_t>(count)) {}

private:
    DTValueKind kind_;
    uint32_t count_;
};

using DTCompositionObjectMemberPtr = boost::shared_ptr<DTCompositionObjectMember>;

// Values of one kind: float, std::string, bool, DTCompositionObjectPtr,
// nuvo::util::Guid, Vector3, DTPoint3 or AxisAlignedBoxMinMax. A member made
// in code owns its values; a member of a tree views them in the tree.
template <class T>
class DTCompositionObjectMemberConcrete final : public DTCompositionObjectMember {
public:
    using Values = std::span<const T>;

    DTCompositionObjectMemberConcrete() : DTCompositionObjectMember(dtValueKindOf<T>(), 0) {}
    explicit DTCompositionObjectMemberConcrete(const std::vector<T>& values)
        : DTCompositionObjectMember(dtValueKindOf<T>(), values.size()), owned_(values.begin(), values.end()),
          values_(owned_.data())
    {
    }

    Values getValues() const { return {values_, static_cast<size_t>(getValueCount())}; }
    T getValue(int index) const { return values_[static_cast<size_t>(index)]; }
    // The value at the index, or null when the index is out of range.
    const T* find(int index) const { return index >= 0 && index < getValueCount() ? values_ + index : nullptr; }

private:
    friend class DTCompositionTree;
    // Values kept elsewhere for as long as the member.
    DTCompositionObjectMemberConcrete(const T* values, size_t count)
        : DTCompositionObjectMember(dtValueKindOf<T>(), count), values_(values)
    {
    }

    // Not std::vector: its bools are no array.
    boost::container::vector<T> owned_;
    const T* values_ = nullptr;
};

// Nodes: each element is handed out as a pointer that shares what holds it.
template <>
class DTCompositionObjectMemberConcrete<DTCompositionObjectPtr> final : public DTCompositionObjectMember {
public:
    class Values {
    public:
        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = DTCompositionObjectPtr;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = DTCompositionObjectPtr;

            iterator() = default;
            iterator(const DTCompositionObjectMemberConcrete* member, int index) : member_(member), index_(index) {}
            DTCompositionObjectPtr operator*() const { return member_->getValue(index_); }
            iterator& operator++()
            {
                ++index_;
                return *this;
            }
            iterator operator++(int)
            {
                iterator was = *this;
                ++index_;
                return was;
            }
            bool operator==(const iterator& other) const { return index_ == other.index_; }

        private:
            const DTCompositionObjectMemberConcrete* member_ = nullptr;
            int index_ = 0;
        };

        explicit Values(const DTCompositionObjectMemberConcrete& member) : member_(&member) {}
        size_t size() const { return static_cast<size_t>(member_->getValueCount()); }
        bool empty() const { return size() == 0; }
        DTCompositionObjectPtr operator[](size_t index) const { return member_->getValue(static_cast<int>(index)); }
        iterator begin() const { return iterator(member_, 0); }
        iterator end() const { return iterator(member_, member_->getValueCount()); }

    private:
        const DTCompositionObjectMemberConcrete* member_;
    };

    DTCompositionObjectMemberConcrete() : DTCompositionObjectMember(DTValueKind::Composition, 0) {}
    explicit DTCompositionObjectMemberConcrete(std::vector<DTCompositionObjectPtr> values)
        : DTCompositionObjectMember(DTValueKind::Composition, values.size()), owned_(std::move(values))
    {
    }

    Values getValues() const { return Values(*this); }
    DTCompositionObjectPtr getValue(int index) const;
    // The element itself, without a share of it: valid while this member is.
    // Null when the index is out of range or the element is null.
    const DTCompositionObject* findNode(int index) const
    {
        if (index < 0 || index >= getValueCount())
            return nullptr;
        return tree_ ? nodes_[index] : owned_[static_cast<size_t>(index)].get();
    }

private:
    friend class DTCompositionTree;
    DTCompositionObjectMemberConcrete(DTCompositionObject* const* nodes, size_t count, DTCompositionTree* tree)
        : DTCompositionObjectMember(DTValueKind::Composition, count), nodes_(nodes), tree_(tree)
    {
    }

    std::vector<DTCompositionObjectPtr> owned_;
    DTCompositionObject* const* nodes_ = nullptr;
    DTCompositionTree* tree_ = nullptr;
};

using DTFloatMember = DTCompositionObjectMemberConcrete<float>;
using DTStringMember = DTCompositionObjectMemberConcrete<std::string>;
using DTBoolMember = DTCompositionObjectMemberConcrete<bool>;
using DTCompositionMember = DTCompositionObjectMemberConcrete<DTCompositionObjectPtr>;
using DTGuidMember = DTCompositionObjectMemberConcrete<nuvo::util::Guid>;
using DTVector3Member = DTCompositionObjectMemberConcrete<nuvo::math::vecmath::Vector3>;
using DTPoint3Member = DTCompositionObjectMemberConcrete<DTPoint3>;
using DTBoxMember = DTCompositionObjectMemberConcrete<nuvo::math::AxisAlignedBoxMinMax>;

// A member as a node holds it.
struct DTMemberEntry {
    std::string_view name;
    DTCompositionObjectMember* member;
};

class DTCompositionObject {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;

    DTCompositionObject() = default;
    explicit DTCompositionObject(const nuvo::util::Guid& id) : id_(id) {}
    // A copy shares the members, and with them the tree, of what it copies.
    DTCompositionObject(const DTCompositionObject& other);
    DTCompositionObject& operator=(const DTCompositionObject& other);
    ~DTCompositionObject();

    const nuvo::util::Guid& getId() const { return id_; }
    void setId(const nuvo::util::Guid& id) { id_ = id; }

    // False, keeping the first, when the name is taken; a null member is
    // not added.
    bool addMember(std::string_view name, const DTCompositionObjectMemberPtr& member);

    // Null when there is no member of the name. Of two members of one name
    // the first counts.
    DTCompositionObjectMemberPtr findMember(std::string_view name) const;
    // The member when it holds composition objects, else null.
    boost::shared_ptr<DTCompositionMember> getObjectList(std::string_view name) const;
    // The member without a share of it: valid while this node is.
    const DTCompositionObjectMember* findMemberHere(std::string_view name) const;

    // The value at the index; the default when the member is missing, the
    // index is out of range or the member holds another kind. A member of
    // composition objects gives vectors, points and boxes from the element's
    // float members "X", "Y", "Z" (and "XMin" ... "ZMax"), each 0 when
    // missing; an empty element gives the default.
    float getFloat(std::string_view name, int index, float defaultValue) const;
    bool getBool(std::string_view name, int index, bool defaultValue) const;
    std::string getString(std::string_view name, int index, const std::string& defaultValue) const;
    nuvo::util::Guid getGuid(std::string_view name, int index, const nuvo::util::Guid& defaultValue) const;
    DTCompositionObjectPtr getComposition(std::string_view name, int index,
                                          const DTCompositionObjectPtr& defaultValue) const;
    Vector3 getVector3(std::string_view name, int index, const Vector3& defaultValue) const;
    Vector3 getPoint3(std::string_view name, int index, const Vector3& defaultValue) const;
    Box getBox(std::string_view name, int index, const Box& defaultValue) const;

private:
    friend class DTCompositionTree;

    nuvo::util::Guid id_;
    // In the order they were added (of a file: its order).
    const DTMemberEntry* entries_ = nullptr;
    // Of a node of many members: their indices ordered by name, equal names
    // in their order.
    const uint32_t* byName_ = nullptr;
    uint32_t count_ = 0;
    // How many entries fit where entries_ points, when this node alone uses it.
    uint32_t capacity_ = 0;
    // Where the members live; null until a member is added to a node made
    // in code.
    DTCompositionTree* tree_ = nullptr;
    // A node that does not live in its tree (made in code, or a copy) holds it.
    boost::shared_ptr<DTCompositionTree> holder_;
};

// The memory of one property tree. Nodes, members and their names and values
// are laid out in large blocks; what needs destroying is destroyed with the
// tree. It is made only through create(), so that its parts can share it.
class DTCompositionTree : public boost::enable_shared_from_this<DTCompositionTree> {
public:
    static boost::shared_ptr<DTCompositionTree> create();

    DTCompositionTree() = default;
    DTCompositionTree(const DTCompositionTree&) = delete;
    DTCompositionTree& operator=(const DTCompositionTree&) = delete;
    ~DTCompositionTree();

    // A pointer to a part of the tree that shares the tree.
    template <class T>
    boost::shared_ptr<T> share(T* part)
    {
        return boost::shared_ptr<T>(boost::shared_ptr<DTCompositionTree>(shared_from_this()), part);
    }

    // align: a power of two.
    void* allocate(size_t size, size_t align)
    {
        const size_t pad = (0 - reinterpret_cast<uintptr_t>(free_)) & (align - 1);
        if (pad + size > left_)
            return allocateInNewBlock(size);
        std::byte* at = free_ + pad;
        free_ = at + size;
        left_ -= pad + size;
        return at;
    }
    // Room for a name of the length, filled by the caller.
    char* allocateChars(size_t length) { return static_cast<char*>(allocate(length, 1)); }

    DTCompositionObject* addNode(const nuvo::util::Guid& id);
    // A member of these values, moved into the tree.
    template <class T>
    DTCompositionObjectMemberConcrete<T>* addValues(std::span<T> values)
    {
        static_assert(std::is_nothrow_move_constructible_v<T>);
        T* at = nullptr;
        if (!values.empty()) {
            at = static_cast<T*>(allocate(values.size() * sizeof(T), alignof(T)));
            // Registered before the values are moved in, which cannot fail.
            if constexpr (!std::is_trivially_destructible_v<T>)
                atRelease(at, values.size(), [](void* p, size_t n) { std::destroy_n(static_cast<T*>(p), n); });
            std::uninitialized_move(values.begin(), values.end(), at);
        }
        return new (allocate(sizeof(DTCompositionObjectMemberConcrete<T>), alignof(DTCompositionObjectMemberConcrete<T>)))
            DTCompositionObjectMemberConcrete<T>(at, values.size());
    }
    // A member of this one value, moved into the tree.
    template <class T>
    DTCompositionObjectMemberConcrete<T>* addValue(T value)
    {
        using Member = DTCompositionObjectMemberConcrete<T>;
        // The value right after the member.
        constexpr size_t valueAt = (sizeof(Member) + alignof(T) - 1) / alignof(T) * alignof(T);
        auto* at = static_cast<std::byte*>(allocate(valueAt + sizeof(T), std::max(alignof(Member), alignof(T))));
        static_assert(std::is_nothrow_move_constructible_v<T>);
        if constexpr (!std::is_trivially_destructible_v<T>)
            atRelease(at + valueAt, 1, [](void* p, size_t n) { std::destroy_n(static_cast<T*>(p), n); });
        T* stored = new (at + valueAt) T(std::move(value));
        return new (at) Member(stored, 1);
    }
    // A member of these nodes of the tree (or null elements).
    DTCompositionMember* addNodes(std::span<DTCompositionObject* const> nodes);
    // Gives a node of the tree these members, copied in their order.
    void setMembers(DTCompositionObject& node, std::span<const DTMemberEntry> entries);
    // Keeps what a node made in code was given for as long as the tree.
    void keep(boost::shared_ptr<const void> part);

private:
    struct Release {
        void (*run)(void*, size_t);
        void* at;
        size_t count;
        Release* next;
    };
    void atRelease(void* at, size_t count, void (*run)(void*, size_t));
    void* allocateInNewBlock(size_t size);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* free_ = nullptr;
    size_t left_ = 0;
    size_t nextBlock_ = 0;
    Release* releases_ = nullptr;
    std::vector<boost::shared_ptr<const void>> kept_;
};

} // namespace lumo
