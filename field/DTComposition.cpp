/*
 * Implements composition objects: nodes holding named members, whose storage is bump-allocated
 * from blocks owned by a DTCompositionTree. The tree hands out room for nodes, entry arrays,
 * names, name indices and release records. It also keeps shared members alive and runs the release
 * records when destroyed. A node with up to 12 entries searches them in order; larger nodes use
 * byName_, entry indices sorted by name. Typed getters look a member up in this node only, check
 * its kind, take the value at an index, and fall back to the given default. Coordinate getters
 * also read an element node's coordinate fields.
 */
#include "field/DTComposition.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace lumo {

namespace {

using Vector3 = nuvo::math::vecmath::Vector3;

// Nodes of at most this many members are searched in their order; larger
// ones through an index ordered by name.
constexpr uint32_t kSearchedInOrder = 12;

// Blocks of a tree: the first small (most trees of code are), then growing.
constexpr size_t kFirstBlock = 1024;
// Small blocks grow 1024, 2048 and so on up to 65536, then stay there. Requests over a quarter of
// the largest, 16384 bytes, get a block of their own.
constexpr size_t kLargestBlock = 65536;

// Names are mostly short and differ early: the first byte is compared
// before the call that compares the rest.
bool sameName(std::string_view a, std::string_view b)
{
    // Lengths are compared first; two empty names match without a memcmp.
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// The member's value at the index when it holds values of type T.
template <class T>
const T* valueAt(const DTCompositionObjectMember* member, int index)
{
    // Null for a missing member or one of another kind; otherwise the member's find decides what
    // the index gives.
    if (!member || member->getKind() != dtValueKindOf<T>())
        return nullptr;
    return static_cast<const DTCompositionObjectMemberConcrete<T>*>(member)->find(index);
}

// The element at the index of a member of composition objects; null when
// there is none or it is empty.
const DTCompositionObject* nodeAt(const DTCompositionObjectMember* member, int index)
{
    if (!member || member->getKind() != DTValueKind::Composition)
        return nullptr;
    return static_cast<const DTCompositionMember*>(member)->findNode(index);
}

// Looks only in this node, not in nested ones. A missing member, another kind, or no value at the
// index all give the default.
template <class T>
T getScalar(const DTCompositionObject& object, std::string_view name, int index, const T& defaultValue)
{
    const T* value = valueAt<T>(object.findMemberHere(name), index);
    return value ? *value : defaultValue;
}

// A missing coordinate reads as 0.
Vector3 readXYZ(const DTCompositionObject& element)
{
    return {element.getFloat("X", 0, 0.0f), element.getFloat("Y", 0, 0.0f), element.getFloat("Z", 0, 0.0f)};
}

// A point, vector or box of kind T: the member's own value, else the
// coordinates of its element, else the default.
template <class T, class Result, class FromNode>
Result getCoordinates(const DTCompositionObject& object, std::string_view name, int index,
                      const Result& defaultValue, FromNode&& fromNode)
{
    // A direct value of kind T wins, a composition element is read next, and any other kind gives
    // the default. So getPoint3 on a member holding Vector3 values returns the default.
    const DTCompositionObjectMember* member = object.findMemberHere(name);
    if (const T* value = valueAt<T>(member, index))
        return *value;
    if (const DTCompositionObject* element = nodeAt(member, index))
        return fromNode(*element);
    return defaultValue;
}

} // namespace

DTCompositionObjectMember::~DTCompositionObjectMember() = default;

// Without a tree the list is owned_ shared pointers; with one, raw nodes_ are turned into shared
// pointers by the tree. Neither path checks the index, so callers such as getComposition check it
// first. An empty slot gives an empty pointer.
DTCompositionObjectPtr DTCompositionMember::getValue(int index) const
{
    if (!tree_)
        return owned_[static_cast<size_t>(index)];
    DTCompositionObject* node = nodes_[index];
    return node ? tree_->share(node) : DTCompositionObjectPtr();
}

// ---- the tree ----

boost::shared_ptr<DTCompositionTree> DTCompositionTree::create() { return boost::make_shared<DTCompositionTree>(); }

// Release records are pushed at the head of the list, so the latest registered runs first. They
// live in the blocks, which as members are freed only after this body.
DTCompositionTree::~DTCompositionTree()
{
    for (Release* r = releases_; r; r = r->next)
        r->run(r->at, r->count);
}

// A large request gets an exactly sized block and leaves free_ and left_ on the current block, so
// later small requests still use its rest. Otherwise a new block size is chosen: from 2048 the
// next is 4096, and a 100-byte request in it leaves 3996.
void* DTCompositionTree::allocateInNewBlock(size_t size)
{
    if (size > kLargestBlock / 4) {
        // Large arrays get a block of their own, leaving the current one.
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        return blocks_.back().get();
    }
    // Blocks are aligned for any value; the new one starts with this.
    nextBlock_ = nextBlock_ == 0 ? kFirstBlock : std::min(nextBlock_ * 2, kLargestBlock);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(nextBlock_));
    std::byte* at = blocks_.back().get();
    free_ = at + size;
    left_ = nextBlock_ - size;
    return at;
}

// The record itself is placed in tree storage and becomes the new list head.
void DTCompositionTree::atRelease(void* at, size_t count, void (*run)(void*, size_t))
{
    releases_ = new (allocate(sizeof(Release), alignof(Release))) Release{run, at, count, releases_};
}

// The node gets tree_ but no holder_, so it does not keep the tree alive.
DTCompositionObject* DTCompositionTree::addNode(const nuvo::util::Guid& id)
{
    auto* node = new (allocate(sizeof(DTCompositionObject), alignof(DTCompositionObject))) DTCompositionObject(id);
    node->tree_ = this;
    return node;
}

// The pointer array is copied into tree storage; an empty span gives a null array with count 0.
DTCompositionMember* DTCompositionTree::addNodes(std::span<DTCompositionObject* const> nodes)
{
    DTCompositionObject** at = nullptr;
    if (!nodes.empty()) {
        at = static_cast<DTCompositionObject**>(allocate(nodes.size() * sizeof(DTCompositionObject*),
                                                         alignof(DTCompositionObject*)));
        std::copy(nodes.begin(), nodes.end(), at);
    }
    return new (allocate(sizeof(DTCompositionMember), alignof(DTCompositionMember)))
        DTCompositionMember(at, nodes.size(), this);
}

namespace {

// Entry indices of the entries ordered by name, equal names in their order.
void orderByName(const DTMemberEntry* entries, uint32_t* order, uint32_t count)
{
    // The stable sort keeps equal names in entry order, so the binary search in findMemberHere
    // finds the same first match as the linear search.
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order, order + count,
                     [entries](uint32_t a, uint32_t b) { return entries[a].name < entries[b].name; });
}

} // namespace

// capacity_ equals count, so the next addMember copies the entries into new room. An index is
// built only above 12 entries.
void DTCompositionTree::setMembers(DTCompositionObject& node, std::span<const DTMemberEntry> entries)
{
    const auto count = static_cast<uint32_t>(entries.size());
    auto* at = static_cast<DTMemberEntry*>(allocate(count * sizeof(DTMemberEntry), alignof(DTMemberEntry)));
    std::copy(entries.begin(), entries.end(), at);
    node.entries_ = at;
    node.count_ = count;
    node.capacity_ = count;
    node.byName_ = nullptr;
    if (count > kSearchedInOrder) {
        auto* order = static_cast<uint32_t*>(allocate(count * sizeof(uint32_t), alignof(uint32_t)));
        orderByName(at, order, count);
        node.byName_ = order;
    }
}

// Held until the tree is destroyed, so raw pointers into these parts stay valid as long as the
// tree.
void DTCompositionTree::keep(boost::shared_ptr<const void> part) { kept_.push_back(std::move(part)); }

// ---- nodes ----

DTCompositionObject::DTCompositionObject(const DTCompositionObject& other)
    : id_(other.id_), entries_(other.entries_), byName_(other.byName_), count_(other.count_), tree_(other.tree_),
      holder_(other.holder_ || !other.tree_ ? other.holder_ : other.tree_->shared_from_this())
{
}

// Builds a copy first so holder_ is chosen exactly as in the copy constructor. capacity_ 0 makes
// the next addMember copy the shared entries into new room instead of writing into them.
DTCompositionObject& DTCompositionObject::operator=(const DTCompositionObject& other)
{
    if (this != &other) {
        DTCompositionObject copy(other);
        id_ = copy.id_;
        entries_ = copy.entries_;
        byName_ = copy.byName_;
        count_ = copy.count_;
        capacity_ = 0;
        tree_ = copy.tree_;
        holder_ = std::move(copy.holder_);
    }
    return *this;
}

DTCompositionObject::~DTCompositionObject() = default;

// Null members and names already present are refused. A node with no tree gets a private one,
// owned through holder_. The tree keeps the member, so its raw pointer in the entry stays valid,
// and the name is copied into tree storage. Capacity grows 4, 8, 16 and so on. Above 12 entries
// the name index is rebuilt on every addition, and the old index stays in the tree.
bool DTCompositionObject::addMember(std::string_view name, const DTCompositionObjectMemberPtr& member)
{
    if (!member || findMemberHere(name))
        return false;
    if (!tree_) {
        holder_ = DTCompositionTree::create();
        tree_ = holder_.get();
    }
    DTCompositionTree& tree = *tree_;
    tree.keep(member);
    char* chars = tree.allocateChars(name.size());
    std::memcpy(chars, name.data(), name.size());
    if (count_ >= capacity_) {
        // Entries this node does not own alone (a copy's, or a tree's) are
        // left as they are: the node takes new room.
        capacity_ = std::max<uint32_t>(4, count_ * 2);
        auto* grown = static_cast<DTMemberEntry*>(tree.allocate(capacity_ * sizeof(DTMemberEntry), alignof(DTMemberEntry)));
        std::copy(entries_, entries_ + count_, grown);
        entries_ = grown;
    }
    auto* entries = const_cast<DTMemberEntry*>(entries_);
    entries[count_++] = DTMemberEntry{std::string_view(chars, name.size()), member.get()};
    byName_ = nullptr;
    if (count_ > kSearchedInOrder) {
        auto* order = static_cast<uint32_t*>(tree.allocate(count_ * sizeof(uint32_t), alignof(uint32_t)));
        orderByName(entries_, order, count_);
        byName_ = order;
    }
    return true;
}

// Linear search returns the first match. With the index, lower_bound finds the first entry whose
// name is not less than the key, and a full comparison confirms the match.
const DTCompositionObjectMember* DTCompositionObject::findMemberHere(std::string_view name) const
{
    if (!byName_) {
        for (const DTMemberEntry* e = entries_, *end = entries_ + count_; e != end; ++e) {
            if (sameName(e->name, name))
                return e->member;
        }
        return nullptr;
    }
    const DTMemberEntry* entries = entries_;
    const uint32_t* at = std::lower_bound(byName_, byName_ + count_, name,
                                          [entries](uint32_t i, std::string_view n) { return entries[i].name < n; });
    return at != byName_ + count_ && sameName(entries[*at].name, name) ? entries[*at].member : nullptr;
}

// The tree turns the raw member into a shared pointer.
DTCompositionObjectMemberPtr DTCompositionObject::findMember(std::string_view name) const
{
    const DTCompositionObjectMember* member = findMemberHere(name);
    return member ? tree_->share(const_cast<DTCompositionObjectMember*>(member)) : DTCompositionObjectMemberPtr();
}

// Empty for a missing member or one that is not a list of composition objects.
boost::shared_ptr<DTCompositionMember> DTCompositionObject::getObjectList(std::string_view name) const
{
    const DTCompositionObjectMember* member = findMemberHere(name);
    if (!member || member->getKind() != DTValueKind::Composition)
        return {};
    return tree_->share(const_cast<DTCompositionMember*>(static_cast<const DTCompositionMember*>(member)));
}

// Each typed getter goes through getScalar, so a stored value of another type, such as a float
// asked for as bool, gives the default.
float DTCompositionObject::getFloat(std::string_view name, int index, float defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

bool DTCompositionObject::getBool(std::string_view name, int index, bool defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

std::string DTCompositionObject::getString(std::string_view name, int index, const std::string& defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

nuvo::util::Guid DTCompositionObject::getGuid(std::string_view name, int index,
                                              const nuvo::util::Guid& defaultValue) const
{
    return getScalar(*this, name, index, defaultValue);
}

// The range is checked here because getValue does not check it; an empty slot also gives the
// default.
DTCompositionObjectPtr DTCompositionObject::getComposition(std::string_view name, int index,
                                                           const DTCompositionObjectPtr& defaultValue) const
{
    const DTCompositionObjectMember* member = findMemberHere(name);
    if (!member || member->getKind() != DTValueKind::Composition || index < 0 || index >= member->getValueCount())
        return defaultValue;
    DTCompositionObjectPtr element = static_cast<const DTCompositionMember*>(member)->getValue(index);
    return element ? element : defaultValue;
}

// Accepts Vector3 values, while getPoint3 takes DTPoint3 values; both also read X, Y and Z from an
// element.
Vector3 DTCompositionObject::getVector3(std::string_view name, int index, const Vector3& defaultValue) const
{
    return getCoordinates<Vector3>(*this, name, index, defaultValue, readXYZ);
}

Vector3 DTCompositionObject::getPoint3(std::string_view name, int index, const Vector3& defaultValue) const
{
    return getCoordinates<DTPoint3>(*this, name, index, defaultValue, readXYZ);
}

DTCompositionObject::Box DTCompositionObject::getBox(std::string_view name, int index, const Box& defaultValue) const
{
    // Each bound missing from the element reads as 0: an element with only XMax 1 gives the box
    // (0, 0, 0) to (1, 0, 0).
    return getCoordinates<Box>(*this, name, index, defaultValue, [](const DTCompositionObject& element) {
        return Box(element.getFloat("XMin", 0, 0.0f), element.getFloat("YMin", 0, 0.0f),
                   element.getFloat("ZMin", 0, 0.0f), element.getFloat("XMax", 0, 0.0f),
                   element.getFloat("YMax", 0, 0.0f), element.getFloat("ZMax", 0, 0.0f));
    });
}

} // namespace lumo
