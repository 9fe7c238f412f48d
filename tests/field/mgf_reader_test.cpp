/*
 * Checks FieldFileReader against files encoded by the test's mgf writer: plains become the model's
 * grid, and the root node's records become entrances, exits, event boxes, camera, preview and
 * theme settings. Placed objects are made through FieldObjectFactory and left pending. Further
 * tests cover the DTComposition property tree the reader builds, the input it rejects with
 * IOFormatException and the size limits it still accepts, fields read through many small reads,
 * opening files from disk, and the factory's registration rules. RecordingToken, registered under
 * a test-only type id, keeps the property node it is given so tests can inspect what the reader
 * passed on.
 */
#include "field/BasicToken.h"
#include "field/DTComposition.h"
#include "field/FieldFileReader.h"
#include "field/FieldObjectFactory.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/field/report_log.h"
#include "tests/support/mgf_writer.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using lumo::DTCompositionObject;
using lumo::FieldModel;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::util::Guid;
using testsupport::MgfFile;
using testsupport::MgfMember;
using testsupport::MgfObject;
using testsupport::MgfPlain;
namespace mgf = testsupport::mgf;

// The first id is RecordingToken's, registered below; no creator is registered for the second, so
// the factory reports it unknown.
const Guid kRecorderType("{6B1E0A34-7A51-4C4B-9F1D-2E31A6C0D101}");
const Guid kUnknownType("{0F0F0F0F-0000-4000-8000-000000000001}");

// A placed object that keeps the property node it was given.
class RecordingToken : public lumo::BasicToken {
public:
    RecordingToken() : BasicToken(1.0f) {}
    const Guid& getTypeId() const override { return kRecorderType; }
    // Also records the instance id and position at this moment, showing that the reader sets both
    // before handing over the properties.
    void loadProperties(const lumo::DTCompositionObjectPtr& properties) override
    {
        this->properties = properties;
        idAtLoad = getInstanceId();
        positionAtLoad = getPosition();
    }
    lumo::DTCompositionObjectPtr properties;
    Guid idAtLoad;
    Vector3 positionAtLoad;
};

// A namespace-scope registrar, so the creator is in place before any test runs.
const lumo::FieldObjectRegistrar recorderRegistrar(kRecorderType, lumo::makeFieldObject<RecordingToken>);

boost::shared_ptr<FieldModel> readBytes(const std::string& bytes)
{
    // Stream over the string's bytes; reader failures surface as IOFormatException, as the error
    // tests expect.
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return lumo::FieldFileReader().read(in);
}

boost::shared_ptr<FieldModel> readFile(const MgfFile& file) { return readBytes(file.encode()); }

// A file with the given root and every other part left at the writer's defaults.
MgfFile withRoot(const MgfObject& root)
{
    MgfFile file;
    file.root = root;
    return file;
}

// ---- grid ----

TEST(MgfReaderGrid, NoPlainsGiveAnEmptyGrid)
{
    const auto model = readFile(MgfFile{});
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->getGrid());
    EXPECT_EQ(model->getGrid()->getPlainCount(), 0);
    // With no plains nothing is solid.
    EXPECT_FALSE(model->getGrid()->isSolidAt(Vector3(0.5f, 0.5f, 0.5f)));
    // Placed objects may be pending or active, so both counts are added.
    EXPECT_EQ(model->getObjectCount() + model->getPendingObjectCount(), 0);
}

TEST(MgfReaderGrid, PlainsKeepTheirCellsPlaceAndAxis)
{
    struct Case {
        int nx, ny, nz;
        bool axisPositive;
        Vector3 axis;
    };
    // In these cases a plain one cell deep in z faces along z and the others along x, the sign
    // following axisPositive.
    const Case cases[] = {
        {8, 4, 1, true, {0, 0, 1}},
        {8, 4, 1, false, {0, 0, -1}},
        {1, 4, 3, true, {1, 0, 0}},
        {2, 2, 2, false, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " " << c.axisPositive);
        MgfPlain plain;
        plain.nx = c.nx;
        plain.ny = c.ny;
        plain.nz = c.nz;
        plain.originX = -2.0f;
        plain.originY = 1.0f;
        plain.originZ = 0.5f;
        plain.sizeX = 0.5f;
        plain.sizeY = 2.0f;
        plain.sizeZ = 1.0f;
        plain.axisPositive = c.axisPositive;
        // Cell i holds i*7+1, so every cell has a distinct nonzero value and a misplaced one
        // shows.
        const int count = c.nx * c.ny * c.nz;
        for (int i = 0; i < count; ++i)
            plain.cells.push_back(static_cast<uint32_t>(i * 7 + 1));
        MgfFile file;
        file.plains = {plain};
        const auto model = readFile(file);
        ASSERT_TRUE(model);
        const auto p = model->getGrid()->getPlain(0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getAxis(), c.axis);
        EXPECT_EQ(p->getOutsideValue(), 0u);
        // Each maximum is origin plus cell size times count: 8 cells of 0.5 from -2 run to 2 in x.
        EXPECT_EQ(p->getBounds(), AxisAlignedBoxMinMax(-2.0f, 1.0f, 0.5f, -2.0f + 0.5f * c.nx, 1.0f + 2.0f * c.ny,
                                                       0.5f + 1.0f * c.nz));
        // Cells are stored x fastest, then y, then z: flat index i + j*nx + k*nx*ny.
        for (int k = 0; k < c.nz; ++k)
            for (int j = 0; j < c.ny; ++j)
                for (int i = 0; i < c.nx; ++i)
                    ASSERT_EQ(p->getCell(i, j, k), static_cast<uint32_t>((i + j * c.nx + k * c.nx * c.ny) * 7 + 1));
        // A cell past the x range reads 0, the outside value.
        EXPECT_EQ(p->getCell(c.nx, 0, 0), 0u);
    }
}

TEST(MgfReaderGrid, SparseCellsLandAtTheirIndices)
{
    MgfPlain plain;
    plain.nx = 8;
    plain.ny = 4;
    plain.nz = 1;
    plain.cells.assign(32, 0);
    plain.cells[0] = 1;
    plain.cells[3] = 3;
    // With nx 8, flat index 13 is (5,1), 21 is (5,2) and 31 is (7,3).
    plain.cells[5 + 8] = 5;
    plain.cells[13 + 8] = 13;
    plain.cells[31] = 2;
    // The second plain is a copy moved to x 100, checking that a second plain reads after the
    // first.
    MgfPlain second = plain;
    second.originX = 100.0f;
    MgfFile file;
    file.plains = {plain, second};
    const auto model = readFile(file);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->getGrid()->getPlainCount(), 2);
    const auto p = model->getGrid()->getPlain(0);
    EXPECT_EQ(p->getCell(0, 0, 0), 1u);
    EXPECT_EQ(p->getCell(3, 0, 0), 3u);
    EXPECT_EQ(p->getCell(5, 1, 0), 5u);
    EXPECT_EQ(p->getCell(5, 2, 0), 13u);
    EXPECT_EQ(p->getCell(7, 3, 0), 2u);
    EXPECT_EQ(p->getCell(1, 0, 0), 0u);
    EXPECT_EQ(model->getGrid()->getPlain(1)->getBounds().getMinX(), 100.0f);
}

// ---- records of the root ----

TEST(MgfReaderRecords, EntrancesTruncateNumbersAndNormaliseDirections)
{
    MgfObject root;
    // Arguments are number, position, then two direction values landing in x and z.
    root.objects("Entrances", {mgf::entrance(2.7f, 1, 2, 3, 0, 0), mgf::entrance(-0.5f, 4, 5, 6, 3, 4),
                               mgf::entrance(2.0f, 9, 9, 9, 1, 0), mgf::entrance(7.0f, 0, 0, 0, 0, -2)});
    const auto model = readFile(withRoot(root));
    ASSERT_TRUE(model);
    // Numbers truncate toward zero: 2.7 gives 2 and -0.5 gives 0, so the third entrance, also 2,
    // is a duplicate and dropped.
    EXPECT_EQ(model->getEntranceCount(), 3); // the second number 2 is dropped
    const auto* two = model->findEntrance(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->position, Vector3(1, 2, 3));
    // A zero direction becomes (1,0,0).
    EXPECT_EQ(two->direction, Vector3(1, 0, 0));
    const auto* zero = model->findEntrance(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->position, Vector3(4, 5, 6));
    // (3,4) has length 5, so it normalises to 0.6 and 0.8.
    EXPECT_FLOAT_EQ(zero->direction.x, 0.6f);
    EXPECT_EQ(zero->direction.y, 0.0f);
    EXPECT_FLOAT_EQ(zero->direction.z, 0.8f);
    ASSERT_NE(model->findEntrance(7), nullptr);
    EXPECT_EQ(model->findEntrance(7)->direction, Vector3(0, 0, -1));
}

TEST(MgfReaderRecords, ExitsFaceTheirPlainAndStartClosedInFileOrder)
{
    // wall is one cell deep in x with axisPositive false; floor, at x 10, is one cell deep in z.
    MgfPlain wall;
    wall.nx = 1;
    wall.ny = 4;
    wall.nz = 8;
    wall.axisPositive = false;
    MgfPlain floor;
    floor.nx = 8;
    floor.ny = 4;
    floor.nz = 1;
    floor.originX = 10.0f;
    MgfFile file;
    file.plains = {wall, floor};
    file.root.objects("Exits", {mgf::exit(50, 0, 0, 3, 1), mgf::exit(0.5f, 1, 2, 4.9f, -2.5f),
                                mgf::exit(12, 1, 0.5f, 5, 0), mgf::exit(18, 0, 0, 1, 1)});
    const auto model = readFile(file);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->getExitCount(), 4);
    // Exit 1 at (0.5,1,2) lies in the wall and faces -x; exit 2 at x 12 lies in the floor and
    // faces +z; the exits at x 50 and x 18 face (0,0,-1).
    const Vector3 facing[] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto* exit = model->getExit(i);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->getIndex(), i);
        EXPECT_TRUE(exit->isClosed());
        EXPECT_EQ(exit->getOpenProgress(), 0.0f);
        EXPECT_EQ(exit->getFacing(), facing[i]);
    }
    // 4.9 and -2.5 truncate toward zero to 4 and -2.
    EXPECT_EQ(model->getExit(1)->getDestinationField(), 4);
    EXPECT_EQ(model->getExit(1)->getDestinationEntrance(), -2);
    EXPECT_EQ(model->getExit(0)->getPosition(), Vector3(50, 0, 0));
}

TEST(MgfReaderRecords, EventBoxesNeedBounds)
{
    MgfObject noBounds;
    noBounds.text("Name", "nothing").number("Number", 4);
    MgfObject flat = mgf::eventBox("flat", 2, 0, 0, 0, 1, 0, 1);
    MgfObject root;
    // Of these four only "door" and the unnamed one are kept: one has no bounds member and "flat"
    // has zero height.
    root.objects("EventBoxes", {mgf::eventBox("door", 3.9f, 1, 2, 3, 4, 5, 6), noBounds, flat,
                                mgf::eventBox("", 1, -1, -1, -1, 0, 0, 0)});
    const auto model = readFile(withRoot(root));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->getEventBoxCount(), 2);
    EXPECT_EQ(model->getEventBox(0)->name, "door");
    // 3.9 truncates to 3.
    EXPECT_EQ(model->getEventBox(0)->number, 3);
    EXPECT_EQ(model->getEventBox(0)->bounds, AxisAlignedBoxMinMax(1, 2, 3, 4, 5, 6));
    // An empty name is accepted.
    EXPECT_EQ(model->getEventBox(1)->name, "");
}

TEST(MgfReaderRecords, CameraPreviewAndThemeConvertDegrees)
{
    MgfObject camera;
    camera.number("Pitch", 30).number("Distance", 20).point("Translation", 1, 2, 3);
    MgfMember fov = testsupport::mgf::empty("*FieldOfView", 1);
    // Stored in degrees with an annotation; the model gets radians, so 90 degrees reads as
    // 1.5707964.
    fov.floats = {90.0f};
    fov.annotation = testsupport::MgfAnnotation{0, "deg", 1, 179, true, "Field of view"};
    camera.add(fov);
    MgfObject preview;
    preview.number("Duration", 3).number("BeginDistance", 40).number("BeginPitch", 45).number("BeginYaw", 180);
    MgfObject root;
    root.objects("DefaultCamera", {camera}).objects("PreviewInfo", {preview}).text("DefaultVisualTheme", "Sunset");
    MgfFile file = withRoot(root);
    // Bytes after the end of the field are ignored.
    file.trailing = "garbage after the end";
    const auto model = readFile(file);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->getFieldOfView(), 1.5707964f);
    EXPECT_EQ(model->getCameraPitch(), 30.0f * 3.1415927f / 180.0f);
    EXPECT_EQ(model->getCameraDistance(), 20.0f);
    EXPECT_EQ(model->getCameraTranslation(), Vector3(1, 2, 3));
    EXPECT_EQ(model->getPreviewDuration(), 3.0f);
    // The clock starts at minus the preview duration read from the file.
    EXPECT_EQ(model->getClock(), -3.0f);
    EXPECT_EQ(model->getPreviewBeginDistance(), 40.0f);
    EXPECT_EQ(model->getPreviewBeginPitch(), 45.0f * 3.1415927f / 180.0f);
    // 180 degrees of yaw reads as 3.1415927.
    EXPECT_EQ(model->getPreviewBeginYaw(), 3.1415927f);
    EXPECT_EQ(model->getVisualThemeName(), "Sunset");
}

TEST(MgfReaderRecords, MissingCameraMembersKeepTheModelsValues)
{
    // A model built with no grid, used only as a source of default values.
    const FieldModel defaults(nullptr);
    MgfObject emptyCamera;
    MgfObject root;
    // Both records present but empty, so every value falls back to the model's own.
    root.objects("DefaultCamera", {emptyCamera}).objects("PreviewInfo", {MgfObject{}});
    const auto model = readFile(withRoot(root));
    ASSERT_TRUE(model);
    // Through degrees and back: within a rounding of the defaults.
    EXPECT_FLOAT_EQ(model->getCameraPitch(), defaults.getCameraPitch());
    EXPECT_FLOAT_EQ(model->getFieldOfView(), defaults.getFieldOfView());
    // Distance and translation are not converted, so they match exactly.
    EXPECT_EQ(model->getCameraDistance(), defaults.getCameraDistance());
    EXPECT_EQ(model->getCameraTranslation(), defaults.getCameraTranslation());
    EXPECT_EQ(model->getPreviewDuration(), defaults.getPreviewDuration());
    EXPECT_EQ(model->getClock(), -defaults.getPreviewDuration());
    EXPECT_EQ(model->getVisualThemeName(), "");
}

TEST(MgfReaderRecords, PlacedObjectsAreCreatedPlacedAndGivenTheirNode)
{
    const Guid first("{00000001-0000-0000-0000-000000000001}");
    const Guid second("{00000001-0000-0000-0000-000000000002}");
    MgfObject recorder = mgf::placed(kRecorderType, first, 1, 2, 3);
    recorder.number("Speed", 4.5f);
    MgfObject root;
    // The unknown type in the middle fails while the objects on either side are still created.
    root.objects("Objects", {recorder, mgf::placed(kUnknownType, Guid(), 0, 0, 0),
                             mgf::placed(lumo::Apple::typeId(), second, 4, 5, 6)});
    root.objects("Entrances", {mgf::entrance(1, 0, 0, 0, 0, 0)});
    fieldtest::ReportLog log(3);
    const auto model = readFile(withRoot(root));
    ASSERT_TRUE(model);
    // One failed object gives both reports, once each.
    EXPECT_EQ(log.count("Unknown object type id specified. Cannot create a field object."), 1);
    EXPECT_EQ(log.count("Failed to create a field object."), 1);
    EXPECT_EQ(model->getEntranceCount(), 1);
    // Placed objects start pending; merging puts them in file order for getObject.
    model->mergePendingObjects();
    ASSERT_EQ(model->getObjectCount(), 2);
    auto token = boost::dynamic_pointer_cast<RecordingToken>(model->getObject(0));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->idAtLoad, first);
    EXPECT_EQ(token->positionAtLoad, Vector3(1, 2, 3));
    ASSERT_TRUE(token->properties);
    EXPECT_EQ(token->properties->getFloat("Speed", 0, 0.0f), 4.5f);
    const auto apple = model->getObject(1);
    EXPECT_EQ(apple->getTypeId(), lumo::Apple::typeId());
    EXPECT_EQ(apple->getInstanceId(), second);
    EXPECT_EQ(apple->getPosition(), Vector3(4, 5, 6));
}

// The factory is asked once a run of one type; every object is still new,
// and every unknown one is reported.
TEST(MgfReaderRecords, RunsOfOneTypeGiveNewObjectsAndReportEachUnknownOne)
{
    const Guid appleType = lumo::Apple::typeId();
    // Seven placements, the default Guid among them; three have no creator.
    const Guid types[] = {kUnknownType, kUnknownType, appleType, appleType, kRecorderType, appleType, Guid()};
    std::vector<MgfObject> placed;
    for (size_t i = 0; i < std::size(types); ++i)
        placed.push_back(mgf::placed(types[i], Guid(), static_cast<float>(i), 0, 0));
    MgfObject root;
    root.objects("Objects", placed);
    fieldtest::ReportLog log(3);
    const auto model = readFile(withRoot(root));
    ASSERT_TRUE(model);
    // Each of the three failures is reported, the two identical neighbours included.
    EXPECT_EQ(log.count("Unknown object type id specified. Cannot create a field object."), 3);
    EXPECT_EQ(log.count("Failed to create a field object."), 3);
    model->mergePendingObjects();
    ASSERT_EQ(model->getObjectCount(), 4);
    const Guid expected[] = {appleType, appleType, kRecorderType, appleType};
    // Positions x 2..5 show that the surviving objects keep file order.
    const float x[] = {2, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model->getObject(i)->getTypeId(), expected[i]) << i;
        EXPECT_EQ(model->getObject(i)->getPosition().x, x[i]) << i;
    }
    // Consecutive objects of one type are still two objects.
    EXPECT_NE(model->getObject(0), model->getObject(1));
}

// ---- the property tree ----

DTCompositionObject readRoot(const MgfObject& object)
{
    // Encodes the node alone and reads it back as a property tree, returning a copy of its root.
    const std::string bytes = object.encode();
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return *lumo::readCompositionObject(in);
}

TEST(DTCompositionTest, TypedGettersFallBackToTheirDefaults)
{
    MgfObject node;
    node.number("N", 1.5f);
    MgfObject root;
    root.id = Guid("{11111111-2222-3333-4444-555555555555}");
    // The Guid member holds the node's own id.
    root.numbers("F", {1.0f, 2.0f}).text("S", "text").flag("B", true).guid("G", root.id);
    // Type code 64 marks a list of nodes, here with none.
    root.objects("Node", {node}).objects("Pt", {MgfObject{}}).add(mgf::empty("Empty", 64));
    root.number("Twice", 1.0f).number("Twice", 2.0f);
    const DTCompositionObject o = readRoot(root);
    EXPECT_EQ(o.getId(), root.id);
    // Index 1 of F is 2; index 2 is past its end and -1 before its start, so both give the
    // default.
    EXPECT_EQ(o.getFloat("F", 1, 0.0f), 2.0f);
    EXPECT_EQ(o.getFloat("F", 2, -1.0f), -1.0f);
    EXPECT_EQ(o.getFloat("F", -1, -1.0f), -1.0f);
    EXPECT_EQ(o.getFloat("Missing", 0, -1.0f), -1.0f);
    // A string member asked for a float gives the default; the getters do not convert between
    // types.
    EXPECT_EQ(o.getFloat("S", 0, -1.0f), -1.0f);
    EXPECT_EQ(o.getString("S", 0, "d"), "text");
    EXPECT_EQ(o.getString("F", 0, "d"), "d");
    EXPECT_TRUE(o.getBool("B", 0, false));
    EXPECT_FALSE(o.getBool("F", 0, false));
    EXPECT_EQ(o.getGuid("G", 0, Guid()), root.id);
    // Of two members named Twice the first in the file wins.
    EXPECT_EQ(o.getFloat("Twice", 0, 0.0f), 1.0f);
    // Scalars asked of a node member give the default.
    EXPECT_EQ(o.getFloat("Node", 0, -7.0f), -7.0f);
    EXPECT_EQ(o.getString("Node", 0, "d"), "d");
    EXPECT_EQ(o.getGuid("Node", 0, root.id), root.id);
    // Points from a node: missing coordinates are 0, not the default.
    EXPECT_EQ(o.getPoint3("Pt", 0, Vector3(9, 9, 9)), Vector3(0, 0, 0));
    EXPECT_EQ(o.getVector3("Node", 0, Vector3(9, 9, 9)), Vector3(0, 0, 0));
    EXPECT_EQ(o.getBox("Pt", 0, AxisAlignedBoxMinMax(1, 1, 1, 2, 2, 2)), AxisAlignedBoxMinMax());
    // Index 1 is past Pt's only node, so here the default does come back.
    EXPECT_EQ(o.getPoint3("Pt", 1, Vector3(9, 9, 9)), Vector3(9, 9, 9));
    // A float member is not a point.
    EXPECT_EQ(o.getPoint3("F", 0, Vector3(9, 9, 9)), Vector3(9, 9, 9));
    ASSERT_TRUE(o.getComposition("Node", 0, nullptr));
    EXPECT_EQ(o.getComposition("Node", 0, nullptr)->getFloat("N", 0, 0.0f), 1.5f);
    // getComposition on a float member gives null.
    EXPECT_FALSE(o.getComposition("F", 0, nullptr));
    ASSERT_TRUE(o.getObjectList("Empty"));
    EXPECT_EQ(o.getObjectList("Empty")->getValueCount(), 0);
    EXPECT_FALSE(o.getObjectList("F"));
    EXPECT_FALSE(o.getObjectList("Missing"));
    ASSERT_TRUE(o.findMember("F"));
    EXPECT_EQ(o.findMember("F")->getValueCount(), 2);
    // Names are matched case-sensitively.
    EXPECT_FALSE(o.findMember("f"));
}

TEST(DTCompositionTest, DirectPointVectorAndBoxMembersAreKeptApart)
{
    DTCompositionObject o;
    o.addMember("P", boost::make_shared<lumo::DTPoint3Member>(std::vector<lumo::DTPoint3>{{1, 2, 3}}));
    o.addMember("V", boost::make_shared<lumo::DTVector3Member>(std::vector<Vector3>{{4, 5, 6}}));
    o.addMember("B", boost::make_shared<lumo::DTBoxMember>(
                         std::vector<AxisAlignedBoxMinMax>{AxisAlignedBoxMinMax(0, 0, 0, 1, 1, 1)}));
    // A second member named P is refused.
    EXPECT_FALSE(o.addMember("P", boost::make_shared<lumo::DTFloatMember>()));
    EXPECT_EQ(o.getPoint3("P", 0, Vector3()), Vector3(1, 2, 3));
    EXPECT_EQ(o.getVector3("V", 0, Vector3()), Vector3(4, 5, 6));
    EXPECT_EQ(o.getBox("B", 0, AxisAlignedBoxMinMax()), AxisAlignedBoxMinMax(0, 0, 0, 1, 1, 1));
    // Point, vector and box members are separate types: asking one as another gives the default.
    EXPECT_EQ(o.getVector3("P", 0, Vector3(7, 7, 7)), Vector3(7, 7, 7));
    EXPECT_EQ(o.getPoint3("V", 0, Vector3(7, 7, 7)), Vector3(7, 7, 7));
    EXPECT_EQ(o.getFloat("B", 0, 3.0f), 3.0f);
}

// Nodes of many members are searched through an index by name; of two
// members of one name the first in the file still counts.
TEST(DTCompositionTest, ManyMembersAreFoundByNameFirstOneWinning)
{
    MgfObject root;
    // Written from M29 down to M0, so file order is not the sorted order of the names.
    for (int i = 29; i >= 0; --i)
        root.number("M" + std::to_string(i), static_cast<float>(i));
    // A later M7 of -1, a member with an empty name and one named exactly M.
    root.number("M7", -1.0f).text("", "unnamed").number("M", 100.0f);
    const DTCompositionObject o = readRoot(root);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(o.getFloat("M" + std::to_string(i), 0, -2.0f), static_cast<float>(i)) << i;
    // M is matched whole, not as a prefix of the others.
    EXPECT_EQ(o.getFloat("M", 0, -2.0f), 100.0f);
    EXPECT_EQ(o.getString("", 0, "d"), "unnamed");
    // M30 does not exist and M00 differs from M0, so both give the default.
    EXPECT_EQ(o.getFloat("M30", 0, -2.0f), -2.0f);
    EXPECT_EQ(o.getFloat("M00", 0, -2.0f), -2.0f);
    EXPECT_FALSE(o.findMember("N"));

    // The same through nodes built in code, past the size where the index starts.
    DTCompositionObject built;
    for (int i = 0; i < 30; ++i) {
        const float value = static_cast<float>(i);
        // M29 gets 0, M28 gets 1 and so on, so Mi reads 29 - i.
        EXPECT_TRUE(built.addMember("M" + std::to_string(29 - i),
                                    boost::make_shared<lumo::DTFloatMember>(std::vector<float>{value})));
    }
    // A duplicate name and a null member are both refused.
    EXPECT_FALSE(built.addMember("M3", boost::make_shared<lumo::DTFloatMember>(std::vector<float>{-1.0f})));
    EXPECT_FALSE(built.addMember("M4", nullptr));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(built.getFloat("M" + std::to_string(i), 0, -2.0f), static_cast<float>(29 - i)) << i;
}

// Members added to a copy are its own; the copy and every pointer handed
// out keep what they point into after the tree they came from is gone.
TEST(DTCompositionTest, CopiesAndHandedOutPointersKeepTheirTree)
{
    MgfObject node;
    // A 100-character string, so the check after the tree is gone reads more than a short value.
    node.number("N", 1.5f).text("Long", std::string(100, 'x'));
    MgfObject root;
    root.objects("Nodes", {node, node}).guid("G", Guid("{11111111-2222-3333-4444-555555555555}"));
    const std::string bytes = root.encode();

    lumo::DTCompositionObjectMemberPtr member;
    boost::shared_ptr<lumo::DTCompositionMember> list;
    lumo::DTCompositionObjectPtr element;
    DTCompositionObject copy;
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        const lumo::DTCompositionObjectPtr tree = lumo::readCompositionObject(in);
        // Each pointer and the copy are taken while the tree is alive; the tree is released at the
        // end of this block.
        member = tree->findMember("G");
        list = tree->getObjectList("Nodes");
        element = tree->getComposition("Nodes", 1, nullptr);
        copy = *tree;
        // A member added to a copy of the copy shows in neither the tree nor the first copy.
        DTCompositionObject second(copy);
        EXPECT_TRUE(second.addMember("Added", boost::make_shared<lumo::DTBoolMember>(std::vector<bool>{true})));
        EXPECT_TRUE(second.getBool("Added", 0, false));
        EXPECT_FALSE(tree->findMember("Added"));
    }
    EXPECT_FALSE(copy.findMember("Added"));
    ASSERT_TRUE(member);
    EXPECT_EQ(boost::dynamic_pointer_cast<lumo::DTGuidMember>(member)->getValue(0),
              Guid("{11111111-2222-3333-4444-555555555555}"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getValueCount(), 2);
    int seen = 0;
    // Both list elements are still readable after the tree is gone.
    for (const lumo::DTCompositionObjectPtr& each : list->getValues()) {
        ASSERT_TRUE(each);
        EXPECT_EQ(each->getString("Long", 0, ""), std::string(100, 'x'));
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->getFloat("N", 0, 0.0f), 1.5f);
    EXPECT_EQ(copy.getComposition("Nodes", 0, nullptr)->getFloat("N", 0, 0.0f), 1.5f);
}

TEST(DTCompositionTest, AMemberIsReadOnItsOwn)
{
    MgfObject holder;
    holder.numbers("F", {1.0f, 2.0f, 3.0f});
    // Encodes only the first member, without the node around it.
    const std::string bytes = holder.members.front().encode();
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    // Returns the member's name with the member; the float values come back in order.
    const auto [name, member] = lumo::readCompositionMember(in, 1);
    EXPECT_EQ(name, "F");
    const auto floats = boost::dynamic_pointer_cast<lumo::DTFloatMember>(member);
    ASSERT_TRUE(floats);
    EXPECT_EQ(std::vector<float>(floats->getValues().begin(), floats->getValues().end()),
              (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// ---- errors ----

MgfFile fullFixture()
{
    // A 3x2x1 plain whose six cells hold 1 to 6.
    MgfPlain plain;
    plain.nx = 3;
    plain.ny = 2;
    plain.nz = 1;
    plain.cells = {1, 2, 3, 4, 5, 6};
    MgfFile file;
    file.plains = {plain};
    MgfMember fov = mgf::empty("*FieldOfView", 1);
    fov.floats = {60.0f};
    MgfObject camera;
    camera.add(fov).number("Pitch", 10);
    // Members of the bool, string and Guid types, codes 3, 2 and 128, with an empty string among
    // the values.
    MgfMember flags = mgf::empty("Flags", 3);
    flags.bools = {true, false};
    MgfMember names = mgf::empty("Names", 2);
    names.strings = {"a", ""};
    MgfMember ids = mgf::empty("Ids", 128);
    ids.guids = {Guid("{00000001-0000-0000-0000-000000000009}")};
    file.root.add(flags).add(names).add(ids);
    // Plus one placed Apple, one entrance, a camera and a theme, so a cut or a change can land in
    // any kind of record.
    file.root.objects("Objects", {mgf::placed(lumo::Apple::typeId(), Guid(), 1, 1, 1)});
    file.root.objects("Entrances", {mgf::entrance(1, 0, 1, 0, 1, 0)});
    file.root.objects("DefaultCamera", {camera}).text("DefaultVisualTheme", "Night");
    return file;
}

TEST(MgfReaderErrors, EveryCutOfAFileFails)
{
    const std::string bytes = fullFixture().encode();
    // The whole file reads, so each failure below comes from the cut alone.
    ASSERT_TRUE(readBytes(bytes));
    // Every shorter prefix, down to zero bytes, must throw rather than give a partial model.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(readBytes(bytes.substr(0, n)), nuvo::io::IOFormatException);
    }
}

TEST(MgfReaderErrors, BrokenFieldsFailWithAFormatError)
{
    struct Case {
        const char* what;
        MgfFile file;
    };
    std::vector<Case> cases;
    // Each case copies the valid fixture and changes one thing.
    auto add = [&](const char* what, auto change) {
        MgfFile file = fullFixture();
        change(file);
        cases.push_back({what, file});
    };
    add("grid tag", [](MgfFile& f) { f.gridTag = "MPGG"; });
    add("plain tag", [](MgfFile& f) { f.plains[0].tag = "Plane"; });
    add("grid end tag", [](MgfFile& f) { f.gridEndTag = "/MPGX"; });
    add("props tag", [](MgfFile& f) { f.propsTag = "props"; });
    add("props end tag", [](MgfFile& f) { f.propsEndTag = "/Prop!"; });
    // 1048577 bytes is one past 2^20; LimitsThemselvesAreAccepted reads a string of exactly
    // 1048576.
    add("string of 1048577 bytes", [](MgfFile& f) { f.root.text("Long", std::string(1048577, 'x')); });
    add("annotation byte 1", [](MgfFile& f) {
        MgfMember m = mgf::empty("*FieldOfView", 1);
        m.floats = {90.0f};
        m.annotation = testsupport::MgfAnnotation{};
        // An annotation whose flag byte is 1 is rejected.
        m.annotation->flag = 1;
        f.root.add(m);
    });
    // Type codes 0, 4, 65, 127 and -1 are each rejected.
    for (int code : {0, 4, 65, 127, -1}) {
        add("type code", [code](MgfFile& f) {
            MgfMember m = mgf::empty("Odd", code);
            f.root.add(m);
        });
    }
    // Every negative count is rejected.
    add("plain count -1", [](MgfFile& f) { f.plainCount = -1; });
    add("nx -1", [](MgfFile& f) { f.plains[0].nx = -1; });
    add("nz -1", [](MgfFile& f) { f.plains[0].nz = -1; });
    add("member count -1", [](MgfFile& f) { f.root.memberCount = -1; });
    add("value count -1", [](MgfFile& f) {
        MgfMember m = mgf::empty("Values", 1);
        m.valueCount = -1;
        f.root.add(m);
    });
    add("2^24 + 1 cells", [](MgfFile& f) {
        // cellsWritten 0 leaves the cells out, so the header alone must be rejected: 2^24 + 1
        // cells is one past the 4096 x 4096 that LimitsThemselvesAreAccepted reads.
        f.plains[0].nx = (1 << 24) + 1;
        f.plains[0].ny = 1;
        f.plains[0].nz = 1;
        f.plains[0].cellsWritten = 0;
    });
    add("4097 x 4096 x 1 cells", [](MgfFile& f) {
        // 4097 x 4096 = 16781312, which is 4096 more than 2^24 = 16777216.
        f.plains[0].nx = 4097;
        f.plains[0].ny = 4096;
        f.plains[0].nz = 1;
        f.plains[0].cellsWritten = 0;
    });
    add("a layer of 2^40 cells with no depth", [](MgfFile& f) {
        // With nz 0 the total is 0, yet the 2^40 cells of one layer are still rejected.
        f.plains[0].nx = 1 << 20;
        f.plains[0].ny = 1 << 20;
        f.plains[0].nz = 0;
        f.plains[0].cellsWritten = 0;
    });
    add("product past 32 bits", [](MgfFile& f) {
        // 65536 x 65536 x 2 = 2^33, which wraps to 0 in 32 bits; it is still rejected.
        f.plains[0].nx = 65536;
        f.plains[0].ny = 65536;
        f.plains[0].nz = 2;
        f.plains[0].cellsWritten = 0;
    });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Cell sizes must be positive and finite, origins finite.
    add("cell size 0", [](MgfFile& f) { f.plains[0].sizeX = 0.0f; });
    add("cell size NaN", [nan](MgfFile& f) { f.plains[0].sizeY = nan; });
    add("cell size -1", [](MgfFile& f) { f.plains[0].sizeZ = -1.0f; });
    add("cell size infinite", [inf](MgfFile& f) { f.plains[0].sizeX = inf; });
    add("origin NaN", [nan](MgfFile& f) { f.plains[0].originY = nan; });
    add("origin infinite", [inf](MgfFile& f) { f.plains[0].originZ = -inf; });
    add("65 levels", [](MgfFile& f) {
        MgfObject inner;
        // 64 wrappers around an empty node plus the node itself make 65 levels.
        for (int i = 0; i < 64; ++i) {
            MgfObject outer;
            outer.objects("Child", {inner});
            inner = outer;
        }
        f.root = inner; // the root is level 1
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(readFile(c.file), nuvo::io::IOFormatException);
    }
}

TEST(MgfReaderErrors, LimitsThemselvesAreAccepted)
{
    MgfFile file = fullFixture();
    // Exactly 2^20 bytes, the longest string accepted.
    file.root.text("Long", std::string(1048576, 'x'));
    MgfObject inner;
    // 62 wrappers around an empty node give 63 levels inside Deep.
    for (int i = 0; i < 62; ++i) {
        MgfObject outer;
        outer.objects("Child", {inner});
        inner = outer;
    }
    file.root.objects("Deep", {inner}); // 64 levels with the root
    MgfPlain big;
    // 4096 x 4096 = 2^24 cells, the largest plain accepted.
    big.nx = 4096;
    big.ny = 4096;
    big.nz = 1;
    big.originX = 1000.0f;
    file.plains.push_back(big);
    const auto model = readFile(file);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->getGrid()->getPlainCount(), 2);
    EXPECT_EQ(model->getVisualThemeName(), "Night");
}

TEST(MgfReaderErrors, ATruncatedHugePlainFailsWithoutItsAllocation)
{
    MgfFile file = fullFixture();
    // A header of 4096 x 4096 cells that passes the limits, with only three cells following.
    file.plains[0].nx = 4096;
    file.plains[0].ny = 4096;
    file.plains[0].nz = 1;
    file.plains[0].cellsWritten = 3;
    EXPECT_THROW(readFile(file), nuvo::io::IOFormatException);
}

// A source that hands out at most a few hundred bytes a read, as a pipe may.
class TrickleStream : public nuvo::io::InputStream {
public:
    explicit TrickleStream(const std::string& bytes) : bytes_(bytes) {}
    uint32_t read(void* buffer, uint32_t n) override
    {
        // At most 333 bytes a call and never past the end, so it returns 0 once the bytes run out.
        const uint32_t take = std::min<uint32_t>({n, 333, static_cast<uint32_t>(bytes_.size() - at_)});
        std::memcpy(buffer, bytes_.data() + at_, take);
        at_ += take;
        return take;
    }
    // -1 marks the end.
    int readByte() override { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : -1; }

private:
    // Holds a reference: the string must outlive the stream.
    const std::string& bytes_;
    size_t at_ = 0;
};

// A field far larger than the reader's block: plains read through the block,
// straight to their grid and in chunks; thousands of placed objects whose
// values and names straddle block boundaries; strings longer than a block.
struct LargeField {
    MgfFile file;
    std::vector<std::string> texts;
    LargeField()
    {
        // Plains of 1000, 1100 and 70000 cells in x, placed 100000 apart in x.
        for (int32_t cells : {1000, 1100, 70000}) {
            MgfPlain plain;
            plain.nx = cells;
            plain.originX = static_cast<float>(file.plains.size() * 100000);
            for (int32_t i = 0; i < cells; ++i)
                plain.cells.push_back(static_cast<uint32_t>(i) * 7u + 1u + static_cast<uint32_t>(cells));
            file.plains.push_back(plain);
        }
        std::vector<MgfObject> objects;
        for (int i = 0; i < 3000; ++i) {
            // Lengths i*37 mod 301 run from 0 to 300 and vary from one object to the next.
            std::string text(static_cast<size_t>(i * 37 % 301), static_cast<char>('a' + i % 26));
            // Object 1000 gets a 70000-character name, object 2000 one of exactly 65536.
            if (i == 1000)
                text.assign(70000, 'L');
            if (i == 2000)
                text.assign(65536, 'M');
            // The last two tail bytes carry i, so all 3000 instance ids differ.
            const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            MgfObject o = mgf::placed(kRecorderType, Guid(7, 0, 0, tail), static_cast<float>(i), 1.5f, -2.0f);
            o.number("Speed", static_cast<float>(i) * 0.25f).text("Name", text).flag("On", i % 2 == 0);
            objects.push_back(o);
            texts.push_back(text);
        }
        file.root.objects("Objects", objects);
    }
    void expectReadAsWritten(const FieldModel& model) const
    {
        ASSERT_EQ(model.getGrid()->getPlainCount(), 3);
        // Compares every cell by flat index against what was written.
        for (int p = 0; p < 3; ++p) {
            const auto plain = model.getGrid()->getPlain(p);
            const std::vector<uint32_t>& cells = file.plains[static_cast<size_t>(p)].cells;
            ASSERT_EQ(plain->getCountX(), static_cast<int>(cells.size()));
            for (size_t i = 0; i < cells.size(); ++i)
                ASSERT_EQ(plain->getCellAt(i), cells[i]) << "plain " << p << " cell " << i;
        }
        // The objects are still pending straight after reading.
        ASSERT_EQ(model.getPendingObjectCount(), 3000);
    }
};

TEST(MgfReaderLarge, AFieldOfManyBlocksReadsAsWritten)
{
    const LargeField large;
    const std::string bytes = large.file.encode();
    // Over 262144 bytes, four times 65536.
    ASSERT_GT(bytes.size(), 4u * 65536u);
    // Reads the same bytes once in whole reads and once a few hundred bytes at a time; both must
    // give the same model.
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "a few hundred bytes a read" : "whole reads");
        nuvo::io::MemoryInputStream whole(bytes.data(), bytes.size());
        TrickleStream slow(bytes);
        const auto model = trickle ? lumo::FieldFileReader().read(slow) : lumo::FieldFileReader().read(whole);
        ASSERT_TRUE(model);
        large.expectReadAsWritten(*model);
        model->mergePendingObjects();
        for (int i = 0; i < 3000; ++i) {
            const auto token = boost::dynamic_pointer_cast<RecordingToken>(model->getObject(i));
            ASSERT_TRUE(token);
            ASSERT_TRUE(token->properties);
            EXPECT_EQ(token->positionAtLoad, Vector3(static_cast<float>(i), 1.5f, -2.0f));
            EXPECT_EQ(token->properties->getFloat("Speed", 0, -1.0f), static_cast<float>(i) * 0.25f);
            // The default is the opposite of the expected value, so a missing member fails.
            EXPECT_EQ(token->properties->getBool("On", 0, i % 2 != 0), i % 2 == 0);
            ASSERT_EQ(token->properties->getString("Name", 0, "?"), large.texts[static_cast<size_t>(i)]) << i;
        }
    }
    // Cut at and around block edges, inside the long strings and before the end.
    const size_t longText = bytes.find(std::string(70000, 'L'));
    ASSERT_NE(longText, std::string::npos);
    // Cuts at 65535, 65536, 65537 and 131072 sit on and beside multiples of 65536; the last leaves
    // off only the final byte.
    for (size_t cut : {size_t(4095), size_t(65535), size_t(65536), size_t(65537), size_t(131072), longText,
                       longText + 1, longText + 65536, longText + 69999, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::string part = bytes.substr(0, cut);
        TrickleStream slow(part);
        // Each cut must fail the same way through both kinds of stream.
        EXPECT_THROW(readBytes(part), nuvo::io::IOFormatException);
        EXPECT_THROW(lumo::FieldFileReader().read(slow), nuvo::io::IOFormatException);
    }
}

// Nodes a placed object keeps outlive the rest of their tree and the model.
TEST(MgfReaderLarge, KeptNodesOutliveTheirTree)
{
    const LargeField large;
    lumo::DTCompositionObjectPtr kept;
    {
        const auto model = readFile(large.file);
        ASSERT_TRUE(model);
        model->mergePendingObjects();
        // Keeps only the property node of object 1000, the one with the 70000-character name.
        kept = boost::dynamic_pointer_cast<RecordingToken>(model->getObject(1000))->properties;
    }
    ASSERT_TRUE(kept);
    // After the model is gone the node still reads its long name and its Position member as a
    // point.
    EXPECT_EQ(kept->getString("Name", 0, ""), large.texts[1000]);
    EXPECT_EQ(kept->getPoint3("Position", 0, Vector3()), Vector3(1000, 1.5f, -2.0f));
}

TEST(MgfReaderFile, OpensFromDiskAndReportsAMissingFile)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "fields/007.mgf").string();
    // Written under a subdirectory of a fresh temporary directory.
    testsupport::writeFile(path, fullFixture().encode());
    const auto model = lumo::openFieldFile(path);
    ASSERT_TRUE(model);
    // Cell (2,1,0) of the 3x2 plain is flat index 2 + 1*3 = 5, which holds 6.
    EXPECT_EQ(model->getGrid()->getPlain(0)->getCell(2, 1, 0), 6u);
    // The fixture's single Apple, still pending.
    EXPECT_EQ(model->getPendingObjectCount(), 1);

    const std::string missing = (dir / "fields/008.mgf").string();
    fieldtest::ReportLog warnings(3);
    fieldtest::ReportLog errors(2);
    // A missing file gives an empty pointer and one report through the log built with 3, none
    // through the one built with 2.
    EXPECT_FALSE(lumo::openFieldFile(missing));
    EXPECT_EQ(warnings.count("Cannot open mgf file '" + missing + "'."), 1);
    EXPECT_TRUE(errors.texts().empty());

    testsupport::writeFile(path, fullFixture().encode().substr(0, 40));
    // A file that exists but is cut short throws instead of returning empty.
    EXPECT_THROW(lumo::openFieldFile(path), nuvo::io::IOFormatException);
}

// ---- factory ----

int firstCreations = 0;
int secondCreations = 0;
const Guid kTwiceType("{7A7A7A7A-0000-4000-8000-00000000000A}");

// Counts its calls, so a test can see which creator the factory used.
lumo::FieldObjectPtr createFirst()
{
    ++firstCreations;
    return boost::make_shared<RecordingToken>();
}
lumo::FieldObjectPtr createSecond()
{
    ++secondCreations;
    return boost::make_shared<lumo::Apple>();
}

TEST(FieldObjectFactoryTest, TheFirstRegistrationOfAnIdStays)
{
    lumo::FieldObjectFactory::registerCreator(kTwiceType, createFirst);
    // A second creator for the same id is ignored.
    lumo::FieldObjectFactory::registerCreator(kTwiceType, createSecond);
    const auto a = lumo::FieldObjectFactory::create(kTwiceType);
    // Each create calls the creator again and gives a new object.
    const auto b = lumo::FieldObjectFactory::create(kTwiceType);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(boost::dynamic_pointer_cast<RecordingToken>(a));
    EXPECT_EQ(secondCreations, 0);
    EXPECT_EQ(firstCreations, 2);
    // The self pointer is set up.
    EXPECT_EQ(a->shared_from_this(), a);
}

TEST(FieldObjectFactoryTest, TheZeroIdIsReportedAndGivesNothing)
{
    fieldtest::ReportLog warnings(3);
    fieldtest::ReportLog errors(2);
    // A default-constructed Guid gives an empty pointer and one report through the log built with
    // 3.
    EXPECT_FALSE(lumo::FieldObjectFactory::create(Guid()));
    EXPECT_EQ(warnings.count("Unknown object type id specified. Cannot create a field object."), 1);
    EXPECT_TRUE(errors.texts().empty());
}

// This test program names no symbol of the file that registers Apple: the
// registration is there because the library is linked whole.
TEST(FieldObjectFactoryTest, AppleIsRegisteredUnderItsId)
{
    // The id written out as a string maps to Apple::typeId().
    const auto apple = lumo::FieldObjectFactory::create(Guid("{35C3BF65-1432-4E81-9C07-090D2AEC9E24}"));
    ASSERT_TRUE(apple);
    EXPECT_EQ(apple->getTypeId(), lumo::Apple::typeId());
    EXPECT_EQ(apple->getMass(), 2.0f);
    // Each create gives a new object.
    EXPECT_NE(lumo::FieldObjectFactory::create(lumo::Apple::typeId()), apple);
}

} // namespace
