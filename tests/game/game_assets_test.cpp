// The action game's generated assets, read back through the program's own
// readers: the models and textures by name, the sprite archive, every stage
// through the field reader with the real object factory, and the sound
// effects through the war reader. The fixture "game_assets" makes them once
// per run; the generator is also run here to check its bytes repeat.
#include "field/FieldFileReader.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/TypeIds.h"
#include "image/Image.h"
#include "image/IarReader.h"
#include "media/sound/WarFileReader.h"
#include "platform/util/ContentContext.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"
#include "tests/field/report_log.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/mgf_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nuvo::math::vecmath::Matrix4;

// Every test reads the generator's output tree named by the build definition RO2_TEST_GAME_ASSETS.
// kSysres is the root that named resources, the sprite archive and the stage files are found
// under.
const fs::path kAssets = RO2_TEST_GAME_ASSETS;
const fs::path kSysres = kAssets / "sysres";

// Reads the whole file as raw bytes in binary mode. If the file cannot be opened, nothing is
// inserted and the result is an empty string, so a comparison against it fails instead of
// throwing.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares all sixteen elements exactly. It is used where a value must match bit for bit, such as
// an identity bind matrix, or where two poses only need to differ at all.
bool sameMatrix(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

// Allows 1e-5 per element, because poses from animation evaluation may differ by rounding even
// when they describe the same end pose.
bool nearMatrix(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a.m[i][j] - b.m[i][j]) > 1e-5f)
                return false;
    return true;
}

// ---- models and textures ----

struct GameAssetResources : ::testing::Test {
    // Registers the recording device in the content context under "RenderDevice" and adds sysres
    // as a load path. This must happen before any load, so that a name such as "mesh/apple"
    // resolves against the generated tree.
    void SetUp() override
    {
        device = std::make_shared<recording::RecordingDevice>();
        context = std::make_shared<nuvo::util::ContentContext>();
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device));
        nuvo::util::addLoadPath(context.get(), kSysres.string());
    }
    // The dynamic cast yields null both when the name does not load and when the loaded model is
    // not a ModelWithAnimation, so callers ASSERT on the result before using it.
    std::shared_ptr<nuvo::d3d::ModelWithAnimation> model(const std::string& name)
    {
        return std::dynamic_pointer_cast<nuvo::d3d::ModelWithAnimation>(
            nuvo::d3d::getModelFromContext(context.get(), name));
    }

    std::shared_ptr<recording::RecordingDevice> device;
    std::shared_ptr<nuvo::util::ContentContext> context;
};

TEST_F(GameAssetResources, EveryModelTheViewsAndThemesNameLoads)
{
    // Each name must load with at least one mesh and at least one bone.
    const char* names[] = {
        "mesh/apple", "mesh/battery", "mesh/boss01", "mesh/boss02", "mesh/boss03", "mesh/boss03bomb", "mesh/boss05",
        "mesh/boss05block", "mesh/door_lattice", "mesh/exit_door", "mesh/gem", "mesh/generator_door",
        "mesh/generator_hole", "mesh/ghost", "mesh/missile", "mesh/moving_block", "mesh/msgboard",
        "mesh/rocket_hanabi", "mesh/steelcan", "mesh/switch_once", "mesh/switch_timer", "mesh/switch_toggle",
        "mesh/thorn_ball", "mesh/cube", "mesh/sphere", "mesh/sky_sphere", "mesh/vt_bluesky_back",
        "mesh/vt_castle_back", "mesh/vt_cloudseablue_back", "mesh/vt_cyber_back", "mesh/vt_desert_back",
        "mesh/vt_dusksky_back", "mesh/vt_forest_back", "mesh/vt_island_back", "mesh/vt_sea_back",
        "mesh/vt_forest_block_top", "mesh/vt_forest_block_mid"};
    for (const char* name : names) {
        const auto m = model(name);
        // ASSERT ends the test at the first name that does not load, so the mesh and bone checks
        // never dereference null.
        ASSERT_TRUE(m) << name;
        EXPECT_GT(m->getMeshCount(), 0u) << name;
        EXPECT_GT(m->getBoneCount(), 0u) << name;
    }
}

TEST_F(GameAssetResources, EveryTextureTheViewsAndThemesNameLoads)
{
    const char* names[] = {"texture/water", "texture/rainbow", "texture/tornado", "texture/lightning",
                           "texture/lightning_blue", "texture/boss05_beam", "texture/magic_block",
                           "texture/block_common_conveyer_belt", "texture/block_common_conveyer_side",
                           "texture/block_common_frozen", "texture/vt_bluesky_block", "texture/vt_bluesky_cloud",
                           "texture/vt_castle_block", "texture/vt_cloudseablue_block", "texture/vt_cyber_block",
                           "texture/vt_desert_block", "texture/vt_dusksky_block", "texture/vt_dusksky_cloud",
                           "texture/vt_galaxy_block", "texture/vt_galaxy_sky", "texture/vt_galaxy_stars",
                           "texture/vt_island_block", "texture/vt_island_cloud", "texture/vt_moonnight_block_woodbox",
                           "texture/vt_moonnight_cloud", "texture/vt_moonnight_moon", "texture/vt_moonnight_sky",
                           "texture/vt_moonnight_stars", "texture/vt_sea_block_stone1"};
    for (const char* name : names) {
        // Each texture is checked twice: once through the context loader by name, and once by
        // reading image 0 of the same .iar file directly. The direct read is what lets the size be
        // checked as exactly 64 by 64.
        EXPECT_TRUE(nuvo::d3d::getTextureFromContext(context.get(), name)) << name;
        const auto image = nuvo::image::readIarImageFile((kSysres / (std::string(name) + ".iar")).c_str(), 0);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 64) << name;
        EXPECT_EQ(image->height, 64) << name;
    }
}

TEST_F(GameAssetResources, NamedSetsBonesAndMaterialsAreThere)
{
    // Maps each model to the animation sets it must hold. Each set needs at least one animation,
    // and every animation's target must be a bone.
    const std::map<std::string, std::vector<std::string>> sets = {
        {"mesh/boss01", {"Flap", "OpenMouth"}},
        {"mesh/boss02", {"Stand", "Walk", "Jump", "Sleep", "Dance"}},
        {"mesh/exit_door", {"DoorOpen"}},
        {"mesh/generator_door", {"DoorOpen"}},
        {"mesh/door_lattice", {"DoorOpen"}},
        {"mesh/switch_toggle", {"SwitchOn"}},
        {"mesh/switch_timer", {"RedToGreen"}},
    };
    for (const auto& [name, setNames] : sets) {
        const auto m = model(name);
        ASSERT_TRUE(m) << name;
        for (const std::string& s : setNames) {
            const auto set = m->findAnimationSet(s);
            ASSERT_TRUE(set) << name << " " << s;
            ASSERT_GT(set->getAnimationCount(), 0u) << name << " " << s;
            // Animated bones rest on the identity, so absolute and relative
            // posing agree.
            for (size_t i = 0; i < set->getAnimationCount(); ++i) {
                // A target that is not a Bone gives null from the cast and fails the ASSERT before
                // its bind matrix is read.
                const auto bone = std::dynamic_pointer_cast<nuvo::d3d::Bone>(set->getTarget(i));
                ASSERT_TRUE(bone) << name << " " << s;
                EXPECT_TRUE(sameMatrix(bone->getBindMatrix(), Matrix4::identity())) << name << " " << bone->getName();
            }
        }
    }
    // Sets sampled at a model value move from 0 to 1 s and hold the end pose
    // a little longer, so that views sampling them looping find the end pose
    // at 1 rather than the start again.
    for (const auto& [name, setName] : std::vector<std::pair<std::string, std::string>>{
             {"mesh/exit_door", "DoorOpen"}, {"mesh/generator_door", "DoorOpen"}, {"mesh/door_lattice", "DoorOpen"},
             {"mesh/switch_toggle", "SwitchOn"}, {"mesh/switch_timer", "RedToGreen"}}) {
        // The model and the set are not re-checked for null here, because the first loop already
        // asserted every one of these five pairs.
        const auto set = model(name)->findAnimationSet(setName);
        // The length must lie strictly between 1 and 1.05 seconds. For example, a length of 1.02
        // leaves 0.02 s of held end pose past t = 1.
        EXPECT_GT(set->getLength(), 1.0) << name;
        EXPECT_LT(set->getLength(), 1.05) << name;
        for (size_t i = 0; i < set->getAnimationCount(); ++i) {
            // Evaluates animation i at time t, passing loop and its negation as the last two
            // arguments. A missing or non-SRT value becomes a default-constructed Matrix4, so the
            // comparisons below fail rather than crash.
            auto pose = [&](double t, bool loop) {
                const auto v = std::dynamic_pointer_cast<nuvo::d3d::AnimationValueSRT>(
                    set->evaluateAnimation(i, t, loop, !loop));
                return v ? v->toMatrix() : Matrix4();
            };
            // Because the length exceeds 1, looping evaluation at t = 1 has not wrapped back to
            // the start, so its pose must differ from the pose at 0.
            EXPECT_FALSE(sameMatrix(pose(1.0, true), pose(0.0, true))) << name;
            // The looped sample at 1, the non-looped sample at 1 and the non-looped sample at the
            // set's end must all agree, which shows the pose is held from 1 until the end.
            EXPECT_TRUE(nearMatrix(pose(1.0, true), pose(1.0, false))) << name;
            EXPECT_TRUE(nearMatrix(pose(1.0, true), pose(set->getLength(), false))) << name;
        }
    }
    // OpenMouth is only required to have a positive length; its timing is not pinned down the way
    // the door and switch sets are.
    EXPECT_GT(model("mesh/boss01")->findAnimationSet("OpenMouth")->getLength(), 0.0);

    // Both bone names must exist on the battery, and both must also be among the bones its meshes
    // are attached to. Meshes with no bone are skipped.
    const auto battery = model("mesh/battery");
    std::set<std::string> bones;
    for (size_t i = 0; i < battery->getBoneCount(); ++i)
        bones.insert(battery->getBone(i)->getName());
    EXPECT_TRUE(bones.count("DomeRoot"));
    EXPECT_TRUE(bones.count("BarrelRoot"));
    std::set<std::string> boundBones;
    for (size_t i = 0; i < battery->getMeshCount(); ++i)
        if (battery->getMesh(i)->getBone())
            boundBones.insert(battery->getMesh(i)->getBone()->getName());
    EXPECT_TRUE(boundBones.count("DomeRoot"));
    EXPECT_TRUE(boundBones.count("BarrelRoot"));

    // Collects the material names of every subset of every mesh of the named model, skipping
    // subsets that have no material.
    auto subsetMaterials = [&](const std::string& name) {
        std::set<std::string> found;
        const auto m = model(name);
        for (size_t i = 0; i < m->getMeshCount(); ++i)
            for (const auto& s : m->getMesh(i)->getSubsets())
                if (s.material)
                    found.insert(s.material->name);
        return found;
    };
    const std::set<std::string> gem = subsetMaterials("mesh/gem");
    for (const char* colour : {"Blue", "Red", "Rainbow", "Yellow", "Silver", "Brown"})
        EXPECT_TRUE(gem.count(colour)) << colour;
    EXPECT_TRUE(subsetMaterials("mesh/switch_once").count("GreenMaterial"));
}

TEST_F(GameAssetResources, TheToggleSwitchShowsThreePosesAcrossItsSet)
{
    // Samples the first animation without looping at 0, 0.5 and 1 s. All three poses must differ
    // pairwise, so the set passes through a distinct middle pose rather than jumping between two.
    const auto m = model("mesh/switch_toggle");
    ASSERT_TRUE(m);
    const auto set = m->findAnimationSet("SwitchOn");
    ASSERT_TRUE(set);
    std::vector<Matrix4> poses;
    for (double t : {0.0, 0.5, 1.0}) {
        const auto value = std::dynamic_pointer_cast<nuvo::d3d::AnimationValueSRT>(set->evaluateAnimation(0, t, false, true));
        ASSERT_TRUE(value);
        poses.push_back(value->toMatrix());
    }
    EXPECT_FALSE(sameMatrix(poses[0], poses[1]));
    EXPECT_FALSE(sameMatrix(poses[1], poses[2]));
    EXPECT_FALSE(sameMatrix(poses[0], poses[2]));
}

// ---- sprites ----

bool hasAlpha(const nuvo::image::Image& image)
{
    // Loops over the image rectangle and subtracts the origin, because getAlpha takes coordinates
    // relative to the hot spot. It returns true at the first pixel with nonzero alpha.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.getAlpha(x - image.originX, y - image.originY) > 0)
                return true;
    return false;
}

// Builds a comparable fingerprint: four bytes of each pixel value in native byte order plus one
// alpha byte, then a "WxH" suffix. A 2x3 image gives 30 bytes plus "2x3", so images with equal
// bytes but different shapes still differ.
std::string pixelsOf(const nuvo::image::Image& image)
{
    std::string s;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.getPixel(x - image.originX, y - image.originY);
            s.append(reinterpret_cast<const char*>(&p), 4);
            s.push_back(char(image.getAlpha(x - image.originX, y - image.originY)));
        }
    return s + std::to_string(image.width) + "x" + std::to_string(image.height);
}

TEST(GameAssetSprites, TheArchiveHoldsEveryIdWithVisiblePixels)
{
    const std::string path = (kSysres / "img/actgame.iar").string();
    // The archive must hold exactly 776 images, ids 0 to 775. Each is read by id, must show some
    // visible pixel, and is fingerprinted for the comparisons that follow.
    ASSERT_EQ(nuvo::image::countIarImageFile(path.c_str()), 776);
    std::vector<std::string> pixels(776);
    for (int id = 0; id < 776; ++id) {
        const auto image = nuvo::image::readIarImageFile(path.c_str(), id);
        ASSERT_TRUE(image) << id;
        EXPECT_TRUE(hasAlpha(*image)) << id;
        pixels[size_t(id)] = pixelsOf(*image);
    }
    // Images 688 and 689 must not be identical.
    EXPECT_NE(pixels[688], pixels[689]);
    // The player's running frames change from one to the next, and its four
    // direction blocks look different.
    for (int block = 0; block < 4; ++block)
        for (int f = 0; f + 1 < 45; ++f)
            EXPECT_NE(pixels[size_t(50 + block * 45 + f)], pixels[size_t(50 + block * 45 + f + 1)]) << block << " " << f;
    // The first frames of the four blocks are compared in all six pairs.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(pixels[size_t(50 + a * 45)], pixels[size_t(50 + b * 45)]) << a << " " << b;
}

TEST(GameAssetSprites, CharactersStandOnTheirHotSpotAndEffectsCentreOnIt)
{
    const std::string path = (kSysres / "img/actgame.iar").string();
    // These ids must have their origin at the horizontal middle, using integer halving, and on the
    // bottom row. For example, a 33 by 40 image needs origin (16, 39).
    for (int id : {50, 140, 232, 600, 713}) {
        const auto image = nuvo::image::readIarImageFile(path.c_str(), id);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->originX, image->width / 2) << id;
        EXPECT_EQ(image->originY, image->height - 1) << id;
    }
    // These ids must be centred on their origin. For example, a 33 by 40 image needs origin (16,
    // 20).
    for (int id : {24, 45, 230, 774}) {
        const auto image = nuvo::image::readIarImageFile(path.c_str(), id);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->originX, image->width / 2) << id;
        EXPECT_EQ(image->originY, image->height / 2) << id;
    }
}

// The screen's digits, colon, point and the clock and flag labels are
// light: each drawn pixel that borders a transparent one is dark, so the
// figures read over white clouds.
TEST(GameAssetSprites, TheScreenDigitsAndLabelsHaveADarkOutline)
{
    const std::string path = (kSysres / "img/actgame.iar").string();
    for (int id = 1; id <= 14; ++id) {
        const auto image = nuvo::image::readIarImageFile(path.c_str(), id);
        ASSERT_TRUE(image) << id;
        int light = 0, lightAtTheEdge = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const int px = x - image->originX, py = y - image->originY;
                // Transparent pixels are not drawn and take no part in the check.
                if (image->getAlpha(px, py) == 0)
                    continue;
                const uint32_t c = image->getPixel(px, py);
                // Luma weights the red, green and blue bytes (bits 16–23, 8–15 and 0–7) by 3, 6
                // and 1 tenths. White 0xFFFFFF gives 255, which counts as light; 0x808080 gives
                // 1280/10 = 128, which counts as dark.
                const int luma = (int((c >> 16) & 0xFF) * 3 + int((c >> 8) & 0xFF) * 6 + int(c & 0xFF)) / 10;
                if (luma < 200)
                    continue;
                ++light;
                // Scans the 3 by 3 neighbourhood of each light pixel, treating any position
                // outside the image as transparent. Setting dx and dy to 2 ends both loops, so
                // each light pixel is counted at most once.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        const bool outside = nx < 0 || ny < 0 || nx >= image->width || ny >= image->height;
                        if (outside || image->getAlpha(nx - image->originX, ny - image->originY) == 0) {
                            ++lightAtTheEdge;
                            dx = dy = 2;
                        }
                    }
            }
        // Each image must contain some light pixel, and no light pixel may border transparency.
        EXPECT_GT(light, 0) << id;
        EXPECT_EQ(lightAtTheEdge, 0) << id;
    }
}

// ---- stages ----

const std::vector<int> kFields = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 90, 91};

fs::path fieldPath(int number)
{
    char name[16];
    // Pads the number to three digits: field 5 becomes fields/005.mgf, and field 90 becomes
    // fields/090.mgf.
    std::snprintf(name, sizeof name, "%03d.mgf", number);
    return kSysres / "fields" / name;
}

TEST(GameAssetFields, EveryStageOpensWithAnEntranceAndExitsIntoTheSet)
{
    std::set<std::string> themes;
    for (int number : kFields) {
        std::vector<std::string> reports;
        boost::shared_ptr<lumo::FieldModel> model;
        {
            // The log collects the reports made while the file opens. Its texts are copied out
            // before it leaves scope at the closing brace.
            fieldtest::ReportLog log(3);
            model = lumo::openFieldFile(fieldPath(number).string());
            reports = log.texts();
        }
        ASSERT_TRUE(model) << number;
        // The only reports allowed are those of kinds whose class the game
        // does not register yet.
        for (const std::string& line : reports) {
            const bool missingClass =
                line.ends_with("Unknown object type id specified. Cannot create a field object.") ||
                line.ends_with("Failed to create a field object.");
            EXPECT_TRUE(missingClass) << number << ": " << line;
        }
        // Each stage must have entrance 0.
        EXPECT_TRUE(model->findEntrance(0)) << number;
        for (int i = 0; i < model->getExitCount(); ++i) {
            // Each exit must lead either to a negative destination or to exactly one of the listed
            // stages.
            const int to = model->getExit(i)->getDestinationField();
            EXPECT_TRUE(to < 0 || std::count(kFields.begin(), kFields.end(), to) == 1) << number << " -> " << to;
        }
        // Themes are gathered across all stages, and each of the twelve names must appear in at
        // least one of them.
        themes.insert(model->getVisualThemeName());
    }
    for (const char* theme : {"Black", "MoonNight", "Sea", "Cyber", "Desert", "Castle", "CloudSeaBlue", "Forest",
                              "Galaxy", "BlueSky", "DuskSky", "Island"})
        EXPECT_TRUE(themes.count(theme)) << theme;
}

// The demo course's plains face -z, so the camera, which looks against the
// facing of the player's plain, looks along +z: +x runs to the right on the
// screen, as the Right key does, and the exit lies that way.
TEST(GameAssetFields, TheDemoCourseRunsToTheRightOnTheScreen)
{
    boost::shared_ptr<lumo::FieldModel> model;
    {
        fieldtest::ReportLog log(3);
        // Reports are collected and discarded here; this test checks only the layout of stage 1.
        model = lumo::openFieldFile(fieldPath(1).string());
    }
    ASSERT_TRUE(model);
    // Stage 1 must have exactly two plains, each with axis (0, 0, -1). Its first exit must lie at
    // a greater x than entrance 0.
    ASSERT_EQ(model->getGrid()->getPlainCount(), 2);
    for (const lumo::MultiPlainGrid::PlainPtr& plain : model->getGrid()->getPlains())
        EXPECT_EQ(plain->getAxis(), nuvo::math::vecmath::Vector3(0, 0, -1));
    ASSERT_TRUE(model->findEntrance(0));
    ASSERT_GT(model->getExitCount(), 0);
    EXPECT_GT(model->getExit(0)->getPosition().x, model->findEntrance(0)->position.x);
}

TEST(GameAssetFields, EveryKindAFieldPlacesIsPlacedSomewhere)
{
    // All stage files are concatenated. A kind counts as placed when its id, encoded the way the
    // test's mgf writer encodes it, appears anywhere in those bytes.
    std::string all;
    for (int number : kFields)
        all += readAll(fieldPath(number));
    // Made only by other objects, never placed.
    const std::set<std::string> byOthers = {"PlayerToken", "PlayerMagicalBullet", "Enemy03Bullet", "Boss01Flame",
                                            "Boss03Bomb",  "Boss04Stone",         "Boss04Bullet",  "CloudThunder",
                                            "Tornado",     "MagicBlock",          "Missile"};
    int placed = 0;
    for (const ro2::GameTypeEntry& entry : ro2::getGameTypeTable()) {
        const bool found = all.find(testsupport::mgfenc::guid(entry.id())) != std::string::npos;
        // Kinds made by other objects must not be found in any stage; every other kind in the type
        // table must be found.
        if (byOthers.count(entry.className)) {
            EXPECT_FALSE(found) << entry.className;
        } else {
            EXPECT_TRUE(found) << entry.className;
            ++placed;
        }
    }
    // Every kind outside byOthers is counted, so 44 equals the table size minus the byOthers names
    // the table holds.
    EXPECT_EQ(placed, 44);
}

TEST(GameAssetFields, TheBusiestStageHoldsSixtySmallEnemies)
{
    // Searches stage 90 for each of the seventeen small-enemy ids. Each search resumes one byte
    // past the previous hit. Every kind must occur at least once.
    const std::string bytes = readAll(fieldPath(90));
    const nuvo::util::Guid* small[] = {&ro2::enemy00TypeId(), &ro2::enemy01TypeId(), &ro2::enemy02TypeId(),
                                       &ro2::enemy03TypeId(), &ro2::enemy04TypeId(), &ro2::enemy05TypeId(),
                                       &ro2::enemy06TypeId(), &ro2::enemy07TypeId(), &ro2::enemy08TypeId(),
                                       &ro2::enemy09TypeId(), &ro2::enemy10TypeId(), &ro2::enemy11TypeId(),
                                       &ro2::enemy13TypeId(), &ro2::enemy14TypeId(), &ro2::enemy15TypeId(),
                                       &ro2::enemy16TypeId(), &ro2::enemy17TypeId()};
    int count = 0;
    for (const nuvo::util::Guid* id : small) {
        const std::string needle = testsupport::mgfenc::guid(*id);
        int n = 0;
        for (size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
            ++n;
        EXPECT_GT(n, 0);
        count += n;
    }
    // The generators name a small enemy as the kind they emit, twice.
    EXPECT_EQ(count, 62);
}

// ---- sound effects ----

TEST(GameAssetSounds, FortyEightEffectsOfTheirLengthAndLoops)
{
    // se.war holds entries 0 to 47. Failure messages print 200 + i as the effect's id.
    const std::string path = (kAssets / "se.war").string();
    for (int i = 0; i < 48; ++i) {
        nuvo::dsound::WarFileReader reader;
        ASSERT_TRUE(reader.open(path, i)) << 200 + i;
        // The length in samples divided by the sample rate gives seconds. For example, 22050
        // samples at 44100 per second is 0.5 s, which lies inside the allowed 0.05 to 2.0.
        const double seconds = double(reader.getLength()) / double(reader.getFormat().samplesPerSec);
        EXPECT_GE(seconds, 0.05) << 200 + i;
        EXPECT_LE(seconds, 2.0) << 200 + i;
        const int id = 200 + i;
        // Ids 204, 227 and 228 (entries 4, 27 and 28) must report loop count -1; every other entry
        // must report 0.
        EXPECT_EQ(reader.getLoopCount(), id == 204 || id == 227 || id == 228 ? -1 : 0) << id;
    }
    nuvo::dsound::WarFileReader past;
    // Index 48, one past the last entry, must fail to open.
    EXPECT_FALSE(past.open(path, 48));
}

// ---- the generator itself ----

int runGenerator(const std::string& arguments, const fs::path& errors)
{
    // Runs the generator under the shell with ASan leak detection off. The program path and the
    // error file are single-quoted, and standard error is redirected into the error file for the
    // caller to read.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + std::string(RO2_GAMEASSETS_PROGRAM) + "' " +
                                arguments + " 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    // Decodes the status from std::system. A normal exit yields its exit code; a process ended by
    // a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameAssetGenerator, TwoRunsWriteTheSameBytes)
{
    testsupport::TempDir dir;
    // "again" does not exist inside the fresh temporary directory, so the generator must create
    // it.
    const fs::path out = dir / "again";
    const std::string outText = out.string();
    ASSERT_EQ(runGenerator("'" + outText + "'", dir / "errors.txt"), 0);
    size_t files = 0;
    // Every regular file of the fixture tree must exist at the same relative path in the new run,
    // with identical bytes.
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), kAssets);
        ASSERT_TRUE(fs::exists(out / relative)) << relative;
        EXPECT_TRUE(readAll(entry.path()) == readAll(out / relative)) << relative;
        ++files;
    }
    size_t again = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        again += entry.is_regular_file() ? 1 : 0;
    // Equal counts rule out extra files in the new run, and the lower bound of 80 rules out an
    // almost empty tree matching itself.
    EXPECT_EQ(files, again);
    EXPECT_GT(files, 80u);
}

TEST(GameAssetGenerator, AFolderThatCannotBeMadeFailsWithOneLine)
{
    testsupport::TempDir dir;
    {
        // A regular file named "file" makes dir/file/out impossible to create, because one of its
        // path components is not a folder.
        std::ofstream blocker(dir / "file");
        blocker << "x";
    }
    const std::string out = (dir / "file" / "out").string();
    // The generator must exit with status 1 and write exactly one newline-terminated line to
    // standard error.
    ASSERT_EQ(runGenerator("'" + out + "'", dir / "errors.txt"), 1);
    const std::string errors = readAll(dir / "errors.txt");
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

} // namespace
