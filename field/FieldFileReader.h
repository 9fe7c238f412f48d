// The mgf field file: the grid of plains with their block cells ("MPGF"),
// then the editor's property tree ("Props"), read into a new field model.
// Every fault of the data throws nuvo::io::IOFormatException and leaves
// nothing of the partly read field.
#pragma once

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldPlain.h"
#include "platform/io/InputStream.h"
#include "platform/util/Guid.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace lumo {

// Limits of the reader: longer strings, larger plains and deeper nesting
// are format errors.
inline constexpr uint32_t kFieldFileMaxString = 1048576;
inline constexpr int64_t kFieldFileMaxPlainCells = int64_t(1) << 24;
inline constexpr int kFieldFileMaxNesting = 64;

// Member value kinds of the file.
enum : int32_t {
    kFieldValueFloat = 1,
    kFieldValueString = 2,
    kFieldValueBool = 3,
    kFieldValueComposition = 64,
    kFieldValueGuid = 128,
};

// A missing file: a level-3 report "Cannot open mgf file '%s'." and an
// empty pointer. Format errors are thrown.
boost::shared_ptr<FieldModel> openFieldFile(const std::string& path);

class FieldFileReader {
public:
    boost::shared_ptr<FieldModel> read(nuvo::io::InputStream& in);
    // The root's known members, in this order: placed objects, entrances,
    // exits, event boxes, default camera, preview, visual theme.
    static void applyProperties(FieldModel& model, const DTCompositionObject& root);
};

// The tag's characters, one byte each, no length or terminator.
void expectTag(nuvo::io::InputStream& in, const char* tag);
// 16 bytes in the Guid layout.
nuvo::util::Guid readGuid(nuvo::io::InputStream& in);
// A variable-length byte count (at most kFieldFileMaxString) and the bytes.
std::string readFieldString(nuvo::io::InputStream& in);

boost::shared_ptr<MultiPlainGrid> readMultiPlainGrid(nuvo::io::InputStream& in);
// One plain record after its "Plain" tag: header and cells.
boost::shared_ptr<FieldPlain> readPlain(nuvo::io::InputStream& in);
// depth: 1 for the root object.
DTCompositionObjectPtr readCompositionObject(nuvo::io::InputStream& in, int depth = 1);
// One member of an object at the depth: its name and values.
std::pair<std::string, DTCompositionObjectMemberPtr> readCompositionMember(nuvo::io::InputStream& in, int depth);

void applyPlacedObjects(FieldModel& model, const DTCompositionObject& root);
void applyEntrances(FieldModel& model, const DTCompositionObject& root);
void applyExits(FieldModel& model, const DTCompositionObject& root);
void applyEventBoxes(FieldModel& model, const DTCompositionObject& root);
void applyDefaultCamera(FieldModel& model, const DTCompositionObject& root);
void applyPreviewInfo(FieldModel& model, const DTCompositionObject& root);
void applyDefaultVisualTheme(FieldModel& model, const DTCompositionObject& root);

// Truncated toward zero; NaN gives 0, and values past the int range its
// nearest end.
int truncateToInt(float value);
float degreesToRadians(float degrees);
float radiansToDegrees(float radians);

} // namespace lumo
