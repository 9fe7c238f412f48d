#include "field/FieldFileReader.h"

#include "field/FieldObjectFactory.h"
#include "platform/io/BlockInputStream.h"
#include "platform/io/FileInputStream.h"
#include "platform/util/Report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace lumo {

using nuvo::io::InputStream;
using nuvo::io::IOFormatException;
using Vector3 = nuvo::math::vecmath::Vector3;

namespace {

constexpr float kPi = 3.1415927f;

int32_t readCount(InputStream& in)
{
    const int32_t count = nuvo::io::readInt32(in);
    if (count < 0)
        throw IOFormatException();
    return count;
}

bool isFinite(float v) { return std::isfinite(v); }

// Reads count cells of 4 little-endian bytes each into out.
void readCellsInto(InputStream& in, uint32_t* out, uint32_t count)
{
    if (count == 0)
        return;
    nuvo::io::readFully(in, out, count * 4);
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

std::vector<uint32_t> readCells(InputStream& in, int64_t count)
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

template <class T, class ReadOne>
DTCompositionObjectMemberPtr readValues(int32_t count, ReadOne&& readOne)
{
    auto member = boost::make_shared<DTCompositionObjectMemberConcrete<T>>();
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
    for (const char* c = tag; *c; ++c) {
        if (in.readByte() != static_cast<uint8_t>(*c))
            throw IOFormatException();
    }
}

nuvo::util::Guid readGuid(InputStream& in)
{
    nuvo::util::Guid id;
    nuvo::io::readFully(in, id.bytes, sizeof id.bytes);
    return id;
}

std::string readFieldString(InputStream& in) { return nuvo::io::readVarString(in, kFieldFileMaxString); }

boost::shared_ptr<FieldPlain> readPlain(InputStream& in)
{
    readFieldString(in); // the editor's name of the plain
    const int32_t nx = readCount(in);
    const int32_t ny = readCount(in);
    const int32_t nz = readCount(in);
    const int64_t layer = int64_t(nx) * ny;
    if (layer > kFieldFileMaxPlainCells || layer * nz > kFieldFileMaxPlainCells)
        throw IOFormatException();
    float origin[3];
    float size[3];
    for (float& v : origin)
        v = nuvo::io::readFloat(in);
    for (float& v : size)
        v = nuvo::io::readFloat(in);
    for (int axis = 0; axis < 3; ++axis) {
        if (!isFinite(origin[axis]) || !isFinite(size[axis]) || !(size[axis] > 0.0f))
            throw IOFormatException();
    }
    const bool axisPositive = nuvo::io::readBool(in);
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

boost::shared_ptr<MultiPlainGrid> readMultiPlainGrid(InputStream& in)
{
    auto grid = boost::make_shared<MultiPlainGrid>();
    const int32_t count = readCount(in);
    for (int32_t i = 0; i < count; ++i) {
        expectTag(in, "Plain");
        grid->add(readPlain(in));
    }
    return grid;
}

std::pair<std::string, DTCompositionObjectMemberPtr> readCompositionMember(InputStream& in, int depth)
{
    std::string name = readFieldString(in);
    if (!name.empty() && name[0] == '*') {
        // The editor's annotation; only its form is checked.
        if (nuvo::io::readByteChecked(in) != 0)
            throw IOFormatException();
        readFieldString(in);
        nuvo::io::readInt32(in);
        nuvo::io::readInt32(in);
        nuvo::io::readBool(in);
        readFieldString(in);
    }
    const int32_t count = readCount(in);
    const int32_t type = nuvo::io::readInt32(in);
    DTCompositionObjectMemberPtr member;
    switch (type) {
    case kFieldValueFloat:
        member = readValues<float>(count, [&] { return nuvo::io::readFloat(in); });
        break;
    case kFieldValueString:
        member = readValues<std::string>(count, [&] { return readFieldString(in); });
        break;
    case kFieldValueBool:
        member = readValues<bool>(count, [&] { return nuvo::io::readBool(in); });
        break;
    case kFieldValueComposition:
        member = readValues<DTCompositionObjectPtr>(count, [&] { return readCompositionObject(in, depth + 1); });
        break;
    case kFieldValueGuid:
        member = readValues<nuvo::util::Guid>(count, [&] { return readGuid(in); });
        break;
    default:
        throw IOFormatException();
    }
    return {std::move(name), std::move(member)};
}

DTCompositionObjectPtr readCompositionObject(InputStream& in, int depth)
{
    if (depth > kFieldFileMaxNesting)
        throw IOFormatException();
    readFieldString(in); // the editor's type name
    auto object = boost::make_shared<DTCompositionObject>(readGuid(in));
    const int32_t count = readCount(in);
    DTCompositionObject::Members members;
    members.reserve(static_cast<size_t>(std::min(count, 16))); // bounded: the count is not trusted
    for (int32_t i = 0; i < count; ++i)
        members.push_back(readCompositionMember(in, depth));
    object->setMembers(std::move(members));
    return object;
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

boost::shared_ptr<FieldModel> FieldFileReader::read(InputStream& in)
{
    expectTag(in, "MPGF");
    const auto grid = readMultiPlainGrid(in);
    expectTag(in, "/MPGF");
    auto model = boost::make_shared<FieldModel>(grid);
    expectTag(in, "Props");
    const DTCompositionObjectPtr root = readCompositionObject(in, 1);
    applyProperties(*model, *root);
    expectTag(in, "/Props");
    return model;
}

boost::shared_ptr<FieldModel> openFieldFile(const std::string& path)
{
    nuvo::io::FileInputStream file(path);
    if (!file.isOpen()) {
        nuvo::util::report(3, "Cannot open mgf file '%s'.", path.c_str());
        return {};
    }
    nuvo::io::BlockInputStream in(file);
    return FieldFileReader().read(in);
}

} // namespace lumo
