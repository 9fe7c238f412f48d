/*
 * Reads a field file into a FieldModel: a multi-plain grid framed by "MPGF" tags, then a property
 * tree framed by "Props" tags whose lists and settings are applied to the model. Each reader is a
 * template over its input. The same code therefore runs on StreamInput, which makes one stream
 * call per value and takes only its record, and on BlockInput, which serves a whole file from a 64
 * KiB block. TreeReader lays property trees out in one DTCompositionTree, and the apply functions
 * turn named members into objects, entrances, exits, event boxes and camera, preview and theme
 * settings. Bad counts, lengths, tags and type codes throw IOFormatException.
 */
#include "field/FieldFileReader.h"

#include "field/FieldObjectFactory.h"
#include "platform/io/FileInputStream.h"
#include "platform/util/Report.h"

#include <boost/container/vector.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace lumo {

using nuvo::io::InputStream;
using nuvo::io::IOFormatException;
using Vector3 = nuvo::math::vecmath::Vector3;

namespace {

constexpr float kPi = 3.1415927f;

// The reads of a field through its stream, one call each: what the public
// record readers use, so that they take no more of the stream than their
// record.
class StreamInput {
public:
    explicit StreamInput(InputStream& in) : in_(in) {}
    uint8_t byte() { return static_cast<uint8_t>(nuvo::io::readByteChecked(in_)); }
    int32_t int32() { return nuvo::io::readInt32(in_); }
    float real() { return nuvo::io::readFloat(in_); }
    void bytes(void* out, uint32_t n) { nuvo::io::readFully(in_, out, n); }
    std::string string(uint32_t maxLength) { return nuvo::io::readVarString(in_, maxLength); }
    // A string's byte count (at most maxLength), its bytes left to read.
    uint32_t length(uint32_t maxLength)
    {
        // The count is checked against the limit before any of the string's bytes is read.
        const uint32_t n = nuvo::io::readVarUInt(in_);
        if (n > maxLength)
            throw IOFormatException();
        return n;
    }
    void skip(uint32_t n)
    {
        // A fixed scratch block reads and drops the bytes in pieces of at most 4096, so a long
        // skip allocates nothing.
        uint8_t scratch[4096];
        for (uint32_t done = 0; done < n;) {
            const uint32_t take = std::min<uint32_t>(n - done, sizeof scratch);
            nuvo::io::readFully(in_, scratch, take);
            done += take;
        }
    }

private:
    InputStream& in_;
};

// Copies n bytes, at most 16, in at most two overlapping moves of one width.
inline void copySmall(uint8_t* to, const uint8_t* from, uint32_t n)
{
    // Both ends are read before either is written, and the two moves overlap in the middle.
    // Example: n 5 uses 4-byte words, moving bytes 0..3 and then 1..4.
    const auto copyEnds = [&](auto word) {
        constexpr uint32_t w = sizeof word;
        decltype(word) first;
        decltype(word) last;
        std::memcpy(&first, from, w);
        std::memcpy(&last, from + n - w, w);
        std::memcpy(to, &first, w);
        std::memcpy(to + n - w, &last, w);
    };
    if (n >= 8)
        copyEnds(uint64_t());
    else if (n >= 4)
        copyEnds(uint32_t());
    else if (n >= 2)
        copyEnds(uint16_t());
    else if (n == 1)
        *to = *from;
}

// The same reads from a block of the stream held here: a whole field reads
// its many small values without a call through the stream for each. It may
// take bytes of the stream past the end of the field.
class BlockInput {
public:
    explicit BlockInput(InputStream& in) : in_(in), block_(kBlock) {}

    uint8_t byte()
    {
        if (position_ == filled_ && !fill(1))
            throw IOFormatException();
        return block_[position_++];
    }
    int32_t int32() { return static_cast<int32_t>(little32()); }
    float real()
    {
        const uint32_t bits = little32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void bytes(void* out, uint32_t n)
    {
        auto* to = static_cast<uint8_t*>(out);
        // The fast path needs the whole read already in the block; otherwise the held part is
        // copied first.
        if (n <= 16 && n <= filled_ - position_) {
            // Names and ids: copied here rather than through a call.
            copySmall(to, block_.data() + position_, n);
            position_ += n;
            return;
        }
        const uint32_t held = std::min<uint32_t>(n, static_cast<uint32_t>(filled_ - position_));
        std::memcpy(to, block_.data() + position_, held);
        position_ += held;
        if (held == n)
            return;
        // Example: n 10000 with 200 held reads the other 9800 straight into out. n 3000 with
        // nothing held fills the block and copies from it.
        if (n - held >= kDirect) {
            for (uint32_t done = held; done < n;) {
                const uint32_t got = in_.read(to + done, n - done);
                if (got == 0)
                    throw IOFormatException();
                done += got;
            }
            return;
        }
        if (!fill(n - held))
            throw IOFormatException();
        std::memcpy(to + held, block_.data() + position_, n - held);
        position_ += n - held;
    }
    uint32_t length(uint32_t maxLength)
    {
        uint32_t n = 0;
        // Seven bits per byte, low group first, with the high bit set while more bytes follow.
        // Example: 0x96 0x01 gives 22 + (1 << 7) = 150. A fifth byte that still sets the high bit
        // throws.
        for (int shift = 0;; shift += 7) {
            const uint8_t b = byte();
            // The fifth byte carries bits 28..31; its bits above bit 3 fall off.
            n |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
            if (shift == 28)
                throw IOFormatException();
        }
        if (n > maxLength)
            throw IOFormatException();
        return n;
    }
    void skip(uint32_t n)
    {
        const uint32_t held = std::min<uint32_t>(n, static_cast<uint32_t>(filled_ - position_));
        position_ += held;
        // Past the held bytes, each fill starts the block at position 0, so taking up to filled_
        // bytes drops what the stream just gave.
        for (uint32_t left = n - held; left > 0;) {
            if (!fill(1))
                throw IOFormatException();
            const uint32_t take = std::min<uint32_t>(left, static_cast<uint32_t>(filled_));
            position_ = take;
            left -= take;
        }
    }
    std::string string(uint32_t maxLength)
    {
        const uint32_t length = this->length(maxLength);
        // A string already in the block is built from it directly; a longer one goes through
        // bytes.
        if (length <= filled_ - position_) {
            std::string s(reinterpret_cast<const char*>(block_.data() + position_), length);
            position_ += length;
            return s;
        }
        std::string s(length, '\0');
        bytes(s.data(), length);
        return s;
    }

private:
    static constexpr uint32_t kBlock = 65536;
    // Longer reads go from the stream straight to their place.
    static constexpr uint32_t kDirect = 4096;

    uint32_t little32()
    {
        // The bytes are assembled low first, so the value is the same on any host.
        if (filled_ - position_ < 4 && !fill(4))
            throw IOFormatException();
        const uint8_t* b = block_.data() + position_;
        position_ += 4;
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    }
    // Keeps what is left of the block and reads on until at least `need`
    // bytes (at most a block) are held; false when the stream ends first.
    bool fill(size_t need)
    {
        const size_t left = filled_ - position_;
        // The unread tail moves to the front so the block can take up to kBlock - left new bytes.
        std::memmove(block_.data(), block_.data() + position_, left);
        position_ = 0;
        filled_ = left;
        while (filled_ < need) {
            const uint32_t got = in_.read(block_.data() + filled_, static_cast<uint32_t>(kBlock - filled_));
            if (got == 0)
                return false;
            filled_ += got;
        }
        return true;
    }

    InputStream& in_;
    std::vector<uint8_t> block_;
    // Bytes [position_, filled_) of block_ have come from the stream but are not yet consumed.
    size_t position_ = 0;
    size_t filled_ = 0;
};

template <class In>
int32_t readCount(In& in)
{
    // A negative count is rejected here, so callers can use the count as a loop bound and a size.
    const int32_t count = in.int32();
    if (count < 0)
        throw IOFormatException();
    return count;
}

bool isFinite(float v) { return std::isfinite(v); }

// Reads count cells of 4 little-endian bytes each into out.
template <class In>
void readCellsInto(In& in, uint32_t* out, uint32_t count)
{
    if (count == 0)
        return;
    in.bytes(out, count * 4);
    // The bytes land in place as they are read. Only a big-endian host reorders each cell.
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < count; ++i) {
            const auto* b = reinterpret_cast<const uint8_t*>(out + i);
            out[i] = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                     (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        }
    }
}

// Plains up to this many cells are read straight into their grid; larger
// ones are kept as they are read, so a short file fails before anything is
// allocated for the cells it does not hold.
constexpr int64_t kDirectPlainCells = 65536;

template <class In>
std::vector<uint32_t> readCells(In& in, int64_t count)
{
    constexpr int64_t kChunk = 16384;
    std::vector<uint32_t> cells;
    // The vector grows one chunk of 16384 cells at a time, each filled before the next. Example:
    // 100000 cells take six full chunks and one of 1696.
    while (static_cast<int64_t>(cells.size()) < count) {
        const size_t at = cells.size();
        const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(count - static_cast<int64_t>(at), kChunk));
        cells.resize(at + take);
        readCellsInto(in, cells.data() + at, take);
    }
    return cells;
}

// The first element of a member of composition objects, or null.
DTCompositionObjectPtr firstElement(const DTCompositionObject& root, const char* name)
{
    return root.getComposition(name, 0, DTCompositionObjectPtr());
}

template <class In>
void expectTagIn(In& in, const char* tag)
{
    // Only the tag's characters are compared and no terminator is read, so "MPGF" takes four
    // bytes.
    for (const char* c = tag; *c; ++c) {
        if (in.byte() != static_cast<uint8_t>(*c))
            throw IOFormatException();
    }
}

template <class In>
nuvo::util::Guid readGuidIn(In& in)
{
    nuvo::util::Guid id;
    in.bytes(id.bytes, sizeof id.bytes);
    return id;
}

template <class In>
boost::shared_ptr<FieldPlain> readPlainIn(In& in)
{
    in.string(kFieldFileMaxString); // the editor's name of the plain
    const int32_t nx = readCount(in);
    const int32_t ny = readCount(in);
    const int32_t nz = readCount(in);
    const int64_t layer = int64_t(nx) * ny;
    // Both the nx-by-ny layer and the whole plain must stay within kFieldFileMaxPlainCells. The
    // layer test comes first, so a layer that is already too large is rejected before nz
    // multiplies it.
    if (layer > kFieldFileMaxPlainCells || layer * nz > kFieldFileMaxPlainCells)
        throw IOFormatException();
    float origin[3];
    float size[3];
    for (float& v : origin)
        v = in.real();
    for (float& v : size)
        v = in.real();
    for (int axis = 0; axis < 3; ++axis) {
        // The negated form also rejects a NaN size, which compares false with zero.
        if (!isFinite(origin[axis]) || !isFinite(size[axis]) || !(size[axis] > 0.0f))
            throw IOFormatException();
    }
    const bool axisPositive = in.byte() != 0;
    Vector3 axis = FieldPlain::defaultAxis(nx, ny, nz);
    // The flag either keeps the default axis for the grid's proportions or reverses it.
    if (!axisPositive)
        axis = Vector3(-axis.x, -axis.y, -axis.z);
    const int64_t count = layer * nz;
    std::vector<uint32_t> cells;
    // Example: a 300×300×1 plain (90000 cells) is read into a vector first and then swapped into
    // the new plain. A 100×100×1 plain is read straight into the plain's cells.
    if (count > kDirectPlainCells)
        cells = readCells(in, count);
    auto plain = boost::make_shared<FieldPlain>(nx, ny, nz, size[0], size[1], size[2], origin[0], origin[1],
                                                origin[2], 0u, axis);
    if (count > kDirectPlainCells)
        plain->getCells().swap(cells);
    else
        readCellsInto(in, plain->getCells().data(), static_cast<uint32_t>(count));
    return plain;
}

template <class In>
boost::shared_ptr<MultiPlainGrid> readMultiPlainGridIn(In& in)
{
    auto grid = boost::make_shared<MultiPlainGrid>();
    const int32_t count = readCount(in);
    for (int32_t i = 0; i < count; ++i) {
        // Each plain is introduced by its own "Plain" tag.
        expectTagIn(in, "Plain");
        grid->add(readPlainIn(in));
    }
    return grid;
}

// Reads property trees into the memory of one tree. Members and elements
// are gathered on stacks shared by every level and laid out in the tree once
// their node or member is complete; nothing is reserved from a count.
template <class In>
class TreeReader {
public:
    TreeReader(In& in, DTCompositionTree& tree) : in_(in), tree_(tree) {}

    // depth: 1 for the root object.
    DTCompositionObject* node(int depth)
    {
        if (depth > kFieldFileMaxNesting)
            throw IOFormatException();
        in_.skip(in_.length(kFieldFileMaxString)); // the editor's type name
        DTCompositionObject* node = tree_.addNode(readGuidIn(in_));
        const int32_t count = readCount(in_);
        // entries_ is a stack: nested nodes push their members above first and pop back to their
        // own mark, so [first, end) holds just this node's members when its loop ends. Example:
        // for a root whose second member holds a three-member child, the child's entries sit at
        // 1..3 only until the child is set. The root then pushes its own second entry at 1.
        const size_t first = entries_.size();
        for (int32_t i = 0; i < count; ++i) {
            // The member, with any nodes nested in it, is read completely before its entry is
            // pushed.
            const DTMemberEntry entry = member(depth);
            entries_.push_back(entry);
        }
        tree_.setMembers(*node, std::span(entries_.data() + first, entries_.size() - first));
        entries_.resize(first);
        return node;
    }

    // One member of an object at the depth: its name and values.
    DTMemberEntry member(int depth)
    {
        const std::string_view name = this->name();
        if (!name.empty() && name[0] == '*') {
            // The editor's annotation; only its form is checked.
            if (in_.byte() != 0)
                throw IOFormatException();
            in_.skip(in_.length(kFieldFileMaxString));
            in_.int32();
            in_.int32();
            in_.byte();
            in_.skip(in_.length(kFieldFileMaxString));
        }
        const int32_t count = readCount(in_);
        const int32_t type = in_.int32();
        switch (type) {
        case kFieldValueFloat:
            return {name, values(count, floats_, [&] { return in_.real(); })};
        case kFieldValueString:
            return {name, values(count, strings_, [&] { return in_.string(kFieldFileMaxString); })};
        case kFieldValueBool:
            return {name, values(count, bools_, [&] { return in_.byte() != 0; })};
        case kFieldValueComposition: {
            // nodes_ is a stack in the same way as entries_. A nested composition's elements sit
            // above this member's mark and are gone before the next element is pushed.
            const size_t first = nodes_.size();
            for (int32_t i = 0; i < count; ++i) {
                DTCompositionObject* element = node(depth + 1);
                nodes_.push_back(element);
            }
            DTCompositionMember* member = tree_.addNodes(std::span(nodes_.data() + first, nodes_.size() - first));
            nodes_.resize(first);
            return {name, member};
        }
        case kFieldValueGuid:
            return {name, values(count, guids_, [&] { return readGuidIn(in_); })};
        // Any other type code ends the read.
        default:
            throw IOFormatException();
        }
    }

private:
    std::string_view name()
    {
        const uint32_t length = in_.length(kFieldFileMaxString);
        if (length == 0)
            return {};
        // The name's characters are placed in the tree's memory, so the view refers to that memory
        // rather than a temporary. An empty name allocates nothing.
        char* chars = tree_.allocateChars(length);
        in_.bytes(chars, length);
        return {chars, length};
    }

    template <class T, class ReadOne>
    DTCompositionObjectMember* values(int32_t count, boost::container::vector<T>& read, ReadOne&& readOne)
    {
        // A single value is stored as one. Other counts, zero included, go through the reusable
        // vector and are handed over as a span.
        if (count == 1)
            return tree_.addValue(readOne());
        read.clear();
        for (int32_t i = 0; i < count; ++i)
            read.push_back(readOne());
        return tree_.addValues(std::span<T>(read.data(), read.size()));
    }

    In& in_;
    DTCompositionTree& tree_;
    std::vector<DTMemberEntry> entries_;
    std::vector<DTCompositionObject*> nodes_;
    boost::container::vector<float> floats_;
    boost::container::vector<std::string> strings_;
    // boost::container::vector<bool> stores real bools, so data() gives the span a contiguous bool
    // array.
    boost::container::vector<bool> bools_;
    boost::container::vector<nuvo::util::Guid> guids_;
};

template <class In>
DTCompositionObjectPtr readTree(In& in, int depth)
{
    const auto tree = DTCompositionTree::create();
    TreeReader<In> reader(in, *tree);
    return tree->share(reader.node(depth));
}

} // namespace

float degreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

float radiansToDegrees(float radians) { return radians * 180.0f / kPi; }

int truncateToInt(float value)
{
    // value != value holds only for NaN, which becomes 0. Out-of-range values clamp, and the rest
    // truncate toward zero. Example: 3e9 gives 2147483647 and -2.7 gives -2.
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value < -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

void expectTag(InputStream& in, const char* tag)
{
    // The public readers go through StreamInput, so they take exactly their record from the stream
    // and nothing past it.
    StreamInput input(in);
    expectTagIn(input, tag);
}

nuvo::util::Guid readGuid(InputStream& in)
{
    StreamInput input(in);
    return readGuidIn(input);
}

std::string readFieldString(InputStream& in) { return nuvo::io::readVarString(in, kFieldFileMaxString); }

boost::shared_ptr<FieldPlain> readPlain(InputStream& in)
{
    StreamInput input(in);
    return readPlainIn(input);
}

boost::shared_ptr<MultiPlainGrid> readMultiPlainGrid(InputStream& in)
{
    StreamInput input(in);
    return readMultiPlainGridIn(input);
}

std::pair<std::string, DTCompositionObjectMemberPtr> readCompositionMember(InputStream& in, int depth)
{
    StreamInput input(in);
    // The member gets a tree of its own, and its name is copied out into the returned string.
    const auto tree = DTCompositionTree::create();
    TreeReader<StreamInput> reader(input, *tree);
    const DTMemberEntry entry = reader.member(depth);
    return {std::string(entry.name), tree->share(entry.member)};
}

DTCompositionObjectPtr readCompositionObject(InputStream& in, int depth)
{
    StreamInput input(in);
    return readTree(input, depth);
}

void applyPlacedObjects(FieldModel& model, const DTCompositionObject& root)
{
    const auto objects = root.getObjectList("Objects");
    if (!objects)
        return;
    // Placed objects mostly come in runs of one type: its creator is looked
    // up once a run.
    nuvo::util::Guid lastType;
    // Because the creator for the default id is looked up here, a first element without ObjType
    // reuses it with no further lookup.
    FieldObjectFactory::Creator creator = FieldObjectFactory::findCreator(lastType);
    for (const DTCompositionObjectPtr& element : objects->getValues()) {
        if (!element)
            continue;
        const nuvo::util::Guid type = element->getGuid("ObjType", 0, nuvo::util::Guid());
        const Vector3 position = element->getPoint3("Position", 0, Vector3());
        if (type != lastType) {
            lastType = type;
            creator = FieldObjectFactory::findCreator(type);
        }
        // An unknown id is reported by the factory.
        const FieldObjectPtr object = creator ? creator() : FieldObjectFactory::create(type);
        if (!object) {
            nuvo::util::report(3, "Failed to create a field object.");
            continue;
        }
        // Position, instance id and properties are all set before the object joins the model.
        object->setPosition(position);
        object->setInstanceId(element->getId());
        object->loadProperties(element);
        model.addObject(object);
    }
}

void applyEntrances(FieldModel& model, const DTCompositionObject& root)
{
    const auto entrances = root.getObjectList("Entrances");
    if (!entrances)
        return;
    for (const DTCompositionObjectPtr& element : entrances->getValues()) {
        if (!element)
            continue;
        FieldEntrance entrance;
        entrance.position = element->getPoint3("Position", 0, Vector3());
        entrance.number = truncateToInt(element->getFloat("Number", 0, 0.0f));
        const float dx = element->getFloat("DirX", 0, 0.0f);
        const float dz = element->getFloat("DirZ", 0, 0.0f);
        // The direction is horizontal: DirX 3 and DirZ 4 give (0.6, 0, 0.8), and both zero fall
        // back to +x.
        entrance.direction =
            dx != 0.0f || dz != 0.0f ? nuvo::math::vecmath::normalize(Vector3(dx, 0.0f, dz)) : Vector3(1.0f, 0.0f, 0.0f);
        model.addEntrance(entrance);
    }
}

void applyExits(FieldModel& model, const DTCompositionObject& root)
{
    const auto exits = root.getObjectList("Exits");
    if (!exits)
        return;
    const auto& elements = exits->getValues();
    // An exit's number is its index in the list, counting skipped empty elements, so later exits
    // keep their place.
    for (size_t i = 0; i < elements.size(); ++i) {
        const DTCompositionObjectPtr& element = elements[i];
        if (!element)
            continue;
        const Vector3 position = element->getPoint3("Position", 0, Vector3());
        const int field = truncateToInt(element->getFloat("DestFieldNumber", 0, 0.0f));
        const int entrance = truncateToInt(element->getFloat("DestEntranceNumber", 0, 0.0f));
        Vector3 facing(0.0f, 0.0f, -1.0f);
        // Facing is the axis of the plain that holds the exit position, or -z when no plain does.
        // This relies on the grid the model was built with.
        if (const auto& grid = model.getGrid()) {
            if (const auto plain = grid->findPlainContainingPoint(position))
                facing = plain->getAxis();
        }
        model.addExit(FieldExit(static_cast<int>(i), position, field, entrance, true, facing));
    }
}

void applyEventBoxes(FieldModel& model, const DTCompositionObject& root)
{
    const auto boxes = root.getObjectList("EventBoxes");
    if (!boxes)
        return;
    for (const DTCompositionObjectPtr& element : boxes->getValues()) {
        if (!element)
            continue;
        FieldEventBox box;
        box.name = element->getString("Name", 0, std::string());
        box.number = truncateToInt(element->getFloat("Number", 0, 0.0f));
        box.bounds = element->getBox("Bounds", 0, nuvo::math::AxisAlignedBoxMinMax());
        // Boxes whose Bounds is missing or empty are dropped.
        if (!box.bounds.isEmpty())
            model.addEventBox(box);
    }
}

void applyDefaultCamera(FieldModel& model, const DTCompositionObject& root)
{
    const DTCompositionObjectPtr camera = firstElement(root, "DefaultCamera");
    if (!camera)
        return;
    // The file stores degrees. Each default is the model's current value converted to degrees, so
    // a missing member hands the model back its own value after the round trip.
    const float pitch = camera->getFloat("Pitch", 0, radiansToDegrees(model.getCameraPitch()));
    const float distance = camera->getFloat("Distance", 0, model.getCameraDistance());
    const Vector3 translation = camera->getVector3("Translation", 0, model.getCameraTranslation());
    const float fieldOfView = camera->getFloat("*FieldOfView", 0, radiansToDegrees(model.getFieldOfView()));
    model.setCameraPitch(degreesToRadians(pitch));
    model.setCameraDistance(distance);
    model.setCameraTranslation(translation);
    model.setFieldOfView(degreesToRadians(fieldOfView));
}

void applyPreviewInfo(FieldModel& model, const DTCompositionObject& root)
{
    const DTCompositionObjectPtr preview = firstElement(root, "PreviewInfo");
    if (!preview)
        return;
    // Duration and distance are taken as stored; the two angles convert from degrees.
    const float duration = preview->getFloat("Duration", 0, model.getPreviewDuration());
    const float distance = preview->getFloat("BeginDistance", 0, model.getPreviewBeginDistance());
    const float pitch = preview->getFloat("BeginPitch", 0, radiansToDegrees(model.getPreviewBeginPitch()));
    const float yaw = preview->getFloat("BeginYaw", 0, radiansToDegrees(model.getPreviewBeginYaw()));
    model.setPreview(duration, distance, degreesToRadians(pitch), degreesToRadians(yaw));
}

void applyDefaultVisualTheme(FieldModel& model, const DTCompositionObject& root)
{
    // A missing theme sets an empty name.
    model.setVisualThemeName(root.getString("DefaultVisualTheme", 0, std::string()));
}

void FieldFileReader::applyProperties(FieldModel& model, const DTCompositionObject& root)
{
    applyPlacedObjects(model, root);
    applyEntrances(model, root);
    applyExits(model, root);
    applyEventBoxes(model, root);
    applyDefaultCamera(model, root);
    applyPreviewInfo(model, root);
    applyDefaultVisualTheme(model, root);
}

boost::shared_ptr<FieldModel> FieldFileReader::read(InputStream& source)
{
    // BlockInput reads ahead, so the stream may be left past "/Props"; nothing else reads from it
    // here.
    BlockInput in(source);
    expectTagIn(in, "MPGF");
    const auto grid = readMultiPlainGridIn(in);
    expectTagIn(in, "/MPGF");
    auto model = boost::make_shared<FieldModel>(grid);
    expectTagIn(in, "Props");
    const DTCompositionObjectPtr root = readTree(in, 1);
    // Properties reach the model before the closing tag is checked. A bad tag still throws, and
    // the model is then not returned.
    applyProperties(*model, *root);
    expectTagIn(in, "/Props");
    return model;
}

boost::shared_ptr<FieldModel> openFieldFile(const std::string& path)
{
    nuvo::io::FileInputStream file(path);
    if (!file.isOpen()) {
        // Only a file that fails to open is reported and gives a null result; errors during
        // reading throw out of read.
        nuvo::util::report(3, "Cannot open mgf file '%s'.", path.c_str());
        return {};
    }
    return FieldFileReader().read(file);
}

} // namespace lumo
