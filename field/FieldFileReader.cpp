#include "field/FieldFileReader.h"

#include "field/FieldObjectFactory.h"
#include "platform/io/FileInputStream.h"
#include "platform/util/Report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace lumo {

using nuvo::io::InputStream;
using nuvo::io::IOFormatException;
using Vector3 = nuvo::math::vecmath::Vector3;

namespace {

constexpr float kPi = 3.1415927f;

// The memory of one property tree: its nodes and members are carved from
// large blocks, which go when the last of them does. Every allocator of the
// tree (each node keeps one) counts as a holder; the count is not atomic, as
// a tree lives on the thread that steps its field.
class TreeArena {
public:
    TreeArena() = default;
    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;

    void* allocate(size_t size, size_t align)
    {
        if (size > kBlock / 4) {
            blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));
            return blocks_.back().get();
        }
        size_t at = (used_ + align - 1) & ~(align - 1);
        if (!current_ || at + size > kBlock) {
            blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[kBlock]));
            current_ = blocks_.back().get();
            at = 0;
        }
        used_ = at + size;
        return current_ + at;
    }
    void hold() { ++holders_; }
    void release()
    {
        if (--holders_ == 0)
            delete this;
    }

private:
    static constexpr size_t kBlock = 32768;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* current_ = nullptr;
    size_t used_ = 0;
    size_t holders_ = 0;
};

template <class T>
class TreeAllocator {
public:
    using value_type = T;
    explicit TreeAllocator(TreeArena* arena) : arena_(arena) { arena_->hold(); }
    TreeAllocator(const TreeAllocator& other) : arena_(other.arena_) { arena_->hold(); }
    template <class U>
    TreeAllocator(const TreeAllocator<U>& other) : arena_(other.arena())
    {
        arena_->hold();
    }
    TreeAllocator& operator=(const TreeAllocator&) = delete;
    ~TreeAllocator() { arena_->release(); }

    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, size_t) {}
    TreeArena* arena() const { return arena_; }
    template <class U>
    bool operator==(const TreeAllocator<U>& other) const
    {
        return arena_ == other.arena();
    }

private:
    TreeArena* arena_;
};

// What every way of reading a tree keeps: the arena of its nodes, held
// while the tree is read.
class TreeMemory {
public:
    TreeMemory() : allocator_(new TreeArena) {}

    template <class T, class... Args>
    boost::shared_ptr<T> make(Args&&... args)
    {
        return boost::allocate_shared<T>(TreeAllocator<T>(allocator_), std::forward<Args>(args)...);
    }

private:
    TreeAllocator<std::byte> allocator_;
};

// The reads of a field through its stream, one call each: what the public
// record readers use, so that they take no more of the stream than their
// record.
class StreamInput : public TreeMemory {
public:
    explicit StreamInput(InputStream& in) : in_(in) {}
    uint8_t byte() { return static_cast<uint8_t>(nuvo::io::readByteChecked(in_)); }
    int32_t int32() { return nuvo::io::readInt32(in_); }
    float real() { return nuvo::io::readFloat(in_); }
    void bytes(void* out, uint32_t n) { nuvo::io::readFully(in_, out, n); }
    std::string string(uint32_t maxLength) { return nuvo::io::readVarString(in_, maxLength); }

private:
    InputStream& in_;
};

// The same reads from a block of the stream held here: a whole field reads
// its many small values without a call through the stream for each. It may
// take bytes of the stream past the end of the field.
class BlockInput : public TreeMemory {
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
        const uint32_t held = std::min<uint32_t>(n, static_cast<uint32_t>(filled_ - position_));
        std::memcpy(to, block_.data() + position_, held);
        position_ += held;
        if (held == n)
            return;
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
    std::string string(uint32_t maxLength)
    {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = byte();
            // The fifth byte carries bits 28..31; its bits above bit 3 fall off.
            length |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
            if (shift == 28)
                throw IOFormatException();
        }
        if (length > maxLength)
            throw IOFormatException();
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
    size_t position_ = 0;
    size_t filled_ = 0;
};

template <class In>
int32_t readCount(In& in)
{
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
    while (static_cast<int64_t>(cells.size()) < count) {
        const size_t at = cells.size();
        const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(count - static_cast<int64_t>(at), kChunk));
        cells.resize(at + take);
        readCellsInto(in, cells.data() + at, take);
    }
    return cells;
}

template <class T, class In, class ReadOne>
DTCompositionObjectMemberPtr readValues(In& in, int32_t count, ReadOne&& readOne)
{
    auto member = in.template make<DTCompositionObjectMemberConcrete<T>>();
    auto& values = member->getValues();
    for (int32_t i = 0; i < count; ++i)
        values.push_back(readOne());
    return member;
}

// The first element of a member of composition objects, or null.
DTCompositionObjectPtr firstElement(const DTCompositionObject& root, const char* name)
{
    return root.getComposition(name, 0, DTCompositionObjectPtr());
}

template <class In>
void expectTagIn(In& in, const char* tag)
{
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
    if (layer > kFieldFileMaxPlainCells || layer * nz > kFieldFileMaxPlainCells)
        throw IOFormatException();
    float origin[3];
    float size[3];
    for (float& v : origin)
        v = in.real();
    for (float& v : size)
        v = in.real();
    for (int axis = 0; axis < 3; ++axis) {
        if (!isFinite(origin[axis]) || !isFinite(size[axis]) || !(size[axis] > 0.0f))
            throw IOFormatException();
    }
    const bool axisPositive = in.byte() != 0;
    Vector3 axis = FieldPlain::defaultAxis(nx, ny, nz);
    if (!axisPositive)
        axis = Vector3(-axis.x, -axis.y, -axis.z);
    const int64_t count = layer * nz;
    std::vector<uint32_t> cells;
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
        expectTagIn(in, "Plain");
        grid->add(readPlainIn(in));
    }
    return grid;
}

template <class In>
DTCompositionObjectPtr readCompositionObjectIn(In& in, int depth);

template <class In>
std::pair<std::string, DTCompositionObjectMemberPtr> readCompositionMemberIn(In& in, int depth)
{
    std::string name = in.string(kFieldFileMaxString);
    if (!name.empty() && name[0] == '*') {
        // The editor's annotation; only its form is checked.
        if (in.byte() != 0)
            throw IOFormatException();
        in.string(kFieldFileMaxString);
        in.int32();
        in.int32();
        in.byte();
        in.string(kFieldFileMaxString);
    }
    const int32_t count = readCount(in);
    const int32_t type = in.int32();
    DTCompositionObjectMemberPtr member;
    switch (type) {
    case kFieldValueFloat:
        member = readValues<float>(in, count, [&] { return in.real(); });
        break;
    case kFieldValueString:
        member = readValues<std::string>(in, count, [&] { return in.string(kFieldFileMaxString); });
        break;
    case kFieldValueBool:
        member = readValues<bool>(in, count, [&] { return in.byte() != 0; });
        break;
    case kFieldValueComposition:
        member = readValues<DTCompositionObjectPtr>(in, count, [&] { return readCompositionObjectIn(in, depth + 1); });
        break;
    case kFieldValueGuid:
        member = readValues<nuvo::util::Guid>(in, count, [&] { return readGuidIn(in); });
        break;
    default:
        throw IOFormatException();
    }
    return {std::move(name), std::move(member)};
}

template <class In>
DTCompositionObjectPtr readCompositionObjectIn(In& in, int depth)
{
    if (depth > kFieldFileMaxNesting)
        throw IOFormatException();
    in.string(kFieldFileMaxString); // the editor's type name
    auto object = in.template make<DTCompositionObject>(readGuidIn(in));
    const int32_t count = readCount(in);
    DTCompositionObject::Members members;
    for (int32_t i = 0; i < count; ++i)
        members.push_back(readCompositionMemberIn(in, depth));
    object->setMembers(std::move(members));
    return object;
}

} // namespace

float degreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

float radiansToDegrees(float radians) { return radians * 180.0f / kPi; }

int truncateToInt(float value)
{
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
    return readCompositionMemberIn(input, depth);
}

DTCompositionObjectPtr readCompositionObject(InputStream& in, int depth)
{
    StreamInput input(in);
    return readCompositionObjectIn(input, depth);
}

void applyPlacedObjects(FieldModel& model, const DTCompositionObject& root)
{
    const auto objects = root.getObjectList("Objects");
    if (!objects)
        return;
    for (const DTCompositionObjectPtr& element : objects->getValues()) {
        if (!element)
            continue;
        const nuvo::util::Guid type = element->getGuid("ObjType", 0, nuvo::util::Guid());
        const Vector3 position = element->getPoint3("Position", 0, Vector3());
        const FieldObjectPtr object = FieldObjectFactory::create(type);
        if (!object) {
            nuvo::util::report(3, "Failed to create a field object.");
            continue;
        }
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
    for (size_t i = 0; i < elements.size(); ++i) {
        const DTCompositionObjectPtr& element = elements[i];
        if (!element)
            continue;
        const Vector3 position = element->getPoint3("Position", 0, Vector3());
        const int field = truncateToInt(element->getFloat("DestFieldNumber", 0, 0.0f));
        const int entrance = truncateToInt(element->getFloat("DestEntranceNumber", 0, 0.0f));
        Vector3 facing(0.0f, 0.0f, -1.0f);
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
        if (!box.bounds.isEmpty())
            model.addEventBox(box);
    }
}

void applyDefaultCamera(FieldModel& model, const DTCompositionObject& root)
{
    const DTCompositionObjectPtr camera = firstElement(root, "DefaultCamera");
    if (!camera)
        return;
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
    const float duration = preview->getFloat("Duration", 0, model.getPreviewDuration());
    const float distance = preview->getFloat("BeginDistance", 0, model.getPreviewBeginDistance());
    const float pitch = preview->getFloat("BeginPitch", 0, radiansToDegrees(model.getPreviewBeginPitch()));
    const float yaw = preview->getFloat("BeginYaw", 0, radiansToDegrees(model.getPreviewBeginYaw()));
    model.setPreview(duration, distance, degreesToRadians(pitch), degreesToRadians(yaw));
}

void applyDefaultVisualTheme(FieldModel& model, const DTCompositionObject& root)
{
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
    BlockInput in(source);
    expectTagIn(in, "MPGF");
    const auto grid = readMultiPlainGridIn(in);
    expectTagIn(in, "/MPGF");
    auto model = boost::make_shared<FieldModel>(grid);
    expectTagIn(in, "Props");
    const DTCompositionObjectPtr root = readCompositionObjectIn(in, 1);
    applyProperties(*model, *root);
    expectTagIn(in, "/Props");
    return model;
}

boost::shared_ptr<FieldModel> openFieldFile(const std::string& path)
{
    nuvo::io::FileInputStream file(path);
    if (!file.isOpen()) {
        nuvo::util::report(3, "Cannot open mgf file '%s'.", path.c_str());
        return {};
    }
    return FieldFileReader().read(file);
}

} // namespace lumo
