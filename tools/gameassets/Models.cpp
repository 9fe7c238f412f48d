// The models: small figures of boxes, cylinders, cones and spheres. Bones
// that a set animates keep the identity as their base matrix and their keys
// hold the whole local transform, so posing them absolutely or relative to
// the base gives the same pose.
#include "tools/gameassets/GameAssets.h"
#include "tools/gameassets/ModelBuilder.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace gameassets {

namespace {

using nuvo::math::vecmath::Matrix4;
using Keys = writers::vmdobj::VmdKeys;
constexpr float kPi = std::numbers::pi_v<float>;

const Colour kWhite{1, 1, 1, 1};
const Colour kRed{0.9f, 0.15f, 0.12f, 1};
const Colour kGreen{0.2f, 0.8f, 0.25f, 1};
const Colour kBlue{0.2f, 0.35f, 0.9f, 1};
const Colour kYellow{0.95f, 0.85f, 0.2f, 1};
const Colour kGrey{0.55f, 0.57f, 0.6f, 1};
const Colour kDark{0.15f, 0.15f, 0.18f, 1};
const Colour kBrown{0.5f, 0.32f, 0.16f, 1};
const Colour kWood{0.7f, 0.5f, 0.28f, 1};

// Sets that a view samples at a model value from 0 to 1 (openness, lever,
// timer) end their motion at 1 s and hold the end pose a little longer: a
// view that samples them looping still finds the end pose at exactly 1,
// where a set of exactly 1 s would wrap round to its start.
constexpr double kHoldEnd = 1.0 + 1.0 / 64.0;

// Returns a copy of keys in which each non-empty channel gets one more key at kHoldEnd repeating
// its last value. For example, translation keys {0, (0,0,0)} and {1, (0,1.9,0)} gain {1.015625,
// (0,1.9,0)}. Empty channels stay empty, so the set drives nothing new. Every caller ends its keys
// at 1, which keeps the times in rising order.
Keys held(Keys keys)
{
    // Pointers to the three channels let one loop extend them in place; looping over copies would
    // drop the new keys.
    for (auto* list : {&keys.scale, &keys.rotation, &keys.translation})
        if (!list->empty())
            list->push_back({kHoldEnd, list->back().second});
    return keys;
}

// A Keys that drives translation only; scale and rotation keep their defaults, which held() leaves
// alone when they are empty.
Keys translationKeys(std::vector<std::pair<double, std::vector<float>>> keys)
{
    Keys k;
    k.translation = std::move(keys);
    return k;
}

// The same as translationKeys, but the one channel filled is rotation.
Keys rotationKeys(std::vector<std::pair<double, std::vector<float>>> keys)
{
    Keys k;
    k.rotation = std::move(keys);
    return k;
}

// Eyes on the -z side of a head centred at (0, y, z) of radius r.
void eyes(ModelBuilder& m, int bone, int white, int pupil, float y, float r, float z = 0.0f)
{
    // The two sides mirror each eye in x about the head's centre line.
    for (float side : {-1.0f, 1.0f}) {
        // The white sits at x = ±0.35r, 0.15r above the centre and 0.85r towards -z, with radius
        // 0.22r. For the ghost (r 0.45) that gives x = ±0.1575, radius 0.099 and centre z -0.3825.
        m.add(bone, white, sphere(side * r * 0.35f, y + r * 0.15f, z - r * 0.85f, r * 0.22f, 8, 6));
        // The pupil lies 0.17r further towards -z with radius 0.1r, so its front (z - 1.12r)
        // stands past the white's front (z - 1.07r). For r 0.45 that is -0.504 against -0.4815.
        m.add(bone, pupil, sphere(side * r * 0.35f, y + r * 0.15f, z - r * 1.02f, r * 0.1f, 6, 4));
    }
}

std::string cube()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // The box runs from the origin to (1,1,1), so the origin is a corner, not the centre.
    m.add(root, m.material("Cube", kWhite), box(0, 0, 0, 1, 1, 1));
    return m.encode();
}

std::string unitSphere()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Sphere", kWhite), sphere(0, 0, 0, 1, 16, 10));
    return m.encode();
}

std::string skySphere()
{
    // Seen from inside; the sky texture set by the theme covers it.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // Inverting turns the faces inward, so a camera at the centre sees the shell.
    m.add(root, m.material("Sky", kWhite), sphere(0, 0, 0, 1, 24, 12).inverted());
    return m.encode();
}

// A background around the camera: a sky shell of two bands, and hills or
// towers of the theme's own look standing on the horizon.
std::string backModel(const Colour& sky, const Colour& horizon, const Colour& land,
                      const std::function<void(ModelBuilder&, int, int)>& scenery)
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // The emissive colour is 60% of the diffuse with alpha 1. For the blue sky (0.35, 0.6, 0.95)
    // that is (0.21, 0.36, 0.57), so the bands stay lit without any light.
    const int top = m.material("Sky", sky, {}, {sky.r * 0.6f, sky.g * 0.6f, sky.b * 0.6f, 1});
    const int low = m.material("Horizon", horizon, {}, {horizon.r * 0.6f, horizon.g * 0.6f, horizon.b * 0.6f, 1});
    const int ground = m.material("Land", land);
    Geometry shell = sphere(0, 0, 0, 1, 24, 12).inverted();
    Geometry upper, lower;
    // The loop steps through the shell one triangle (three indices) at a time. The i + 2 bound
    // skips a trailing group of fewer than three indices.
    for (size_t i = 0; i + 2 < shell.indices.size(); i += 3) {
        // Only the triangle's first vertex decides its band, so the border at y 0.05 follows
        // triangle edges and is not a straight cut.
        Geometry& g = shell.vertices[shell.indices[i]].p.y > 0.05f ? upper : lower;
        Geometry t;
        for (int k = 0; k < 3; ++k)
            t.vertices.push_back(shell.vertices[shell.indices[i + size_t(k)]]);
        t.indices = {0, 1, 2};
        g.append(t);
    }
    m.add(root, top, upper);
    m.add(root, low, lower);
    // The scenery callback gets the root bone and the Land material, so every theme's hills or
    // towers share one ground colour.
    scenery(m, root, ground);
    return m.encode();
}

void hills(ModelBuilder& m, int root, int material, int count, float height)
{
    for (int i = 0; i < count; ++i) {
        // The parts are spaced evenly round the circle; the i-th of count sits at 2πi/count.
        const float a = 2 * kPi * float(i) / float(count);
        // (i*7)%5 varies the height between 0.6 and 1.0 of height. For i = 1 it gives 2, so the
        // factor is 0.6 + 0.4·0.5 = 0.8; with height 0.15 that is 0.12.
        const float h = height * (0.6f + 0.4f * float((i * 7) % 5) / 4.0f);
        m.add(root, material,
              sphere(0, 0, 0, 1, 10, 6).scaled(0.12f, h, 0.12f).moved(0.95f * std::cos(a), -0.03f, 0.95f * std::sin(a)));
    }
}

void towers(ModelBuilder& m, int root, int material, int count, float height)
{
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * float(i) / float(count);
        // (i*3)%4 runs 0, 3, 2, 1, so the factor cycles 0.5, 1.0, 0.83, 0.67. Tower 1 gets the
        // full height.
        const float h = height * (0.5f + 0.5f * float((i * 3) % 4) / 3.0f);
        // Each thin box starts at y -0.1, below the horizon line, so no gap shows under it.
        m.add(root, material, box(-0.03f, -0.1f, -0.03f, 0.03f, h, 0.03f).moved(0.93f * std::cos(a), 0, 0.93f * std::sin(a)));
    }
}

void dunes(ModelBuilder& m, int root, int material)
{
    // Low, wide hills all round the horizon.
    for (int i = 0; i < 10; ++i) {
        const float a = 2 * kPi * float(i) / 10;
        // The dunes are 0.6 wide, but their centres lie about 0.58 apart round the 0.93 circle, so
        // neighbours overlap. Their heights repeat 0.06, 0.08, 0.10.
        m.add(root, material,
              sphere(0, 0, 0, 1, 10, 6).scaled(0.3f, 0.06f + 0.02f * float(i % 3), 0.3f).moved(0.93f * std::cos(a), -0.02f, 0.93f * std::sin(a)));
    }
}

std::string forestBlock(bool top)
{
    // Fills the box -1..1; the theme scales it by half the block's size.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int earth = m.material("Earth", kBrown, "texture/vt_forest_block");
    // A top block's earth stops at 0.6 and the grass slab fills 0.6 to 1. The slab is 0.02 wider
    // on every side, so it covers the earth's edges.
    m.add(root, earth, box(-1, -1, -1, 1, top ? 0.6f : 1, 1));
    if (top) {
        const int grass = m.material("Grass", kGreen, "texture/vt_forest_block");
        m.add(root, grass, box(-1.02f, 0.6f, -1.02f, 1.02f, 1, 1.02f));
    }
    return m.encode();
}

std::string exitDoor()
{
    // A frame 1 wide and 2 high around the origin's bottom centre, facing -z;
    // "DoorOpen" lifts the panel into the lintel.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // With an identity base, the Panel keys give its whole local transform. The panel starts
    // exactly where it was modelled.
    const int panel = m.bone("Panel", Matrix4::identity(), root);
    const int frame = m.material("Frame", kWood);
    const int door = m.material("Door", kRed);
    const int knob = m.material("Knob", kYellow);
    m.add(root, frame, box(-0.6f, 0, -0.1f, -0.5f, 2.1f, 0.1f));
    m.add(root, frame, box(0.5f, 0, -0.1f, 0.6f, 2.1f, 0.1f));
    // The lintel spans 2.0 to 2.2 and overlaps the tops of the posts, which reach 2.1.
    m.add(root, frame, box(-0.6f, 2.0f, -0.1f, 0.6f, 2.2f, 0.1f));
    m.add(panel, door, box(-0.5f, 0, -0.05f, 0.5f, 2.0f, 0.05f));
    // The knob's centre at z -0.08 lies in front of the panel face at -0.05, so it stands out on
    // the -z side.
    m.add(panel, knob, sphere(0.35f, 1.0f, -0.08f, 0.06f, 6, 4));
    // The panel rises 1.9 in 1 s. Its lower edge then sits 0.1 under the lintel's lower face at
    // 2.0, and held() keeps it there to the end.
    m.animationSet("DoorOpen", {{panel, held(translationKeys({{0, {0, 0, 0}}, {1, {0, 1.9f, 0}}}))}});
    return m.encode();
}

std::string ghost()
{
    // Faces -z: the eyes look that way.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int body = m.material("Body", {0.92f, 0.92f, 1.0f, 1});
    m.add(root, body, sphere(0, 0.55f, 0, 0.45f, 12, 8));
    // The body tapers from radius 0.45 at y 0.1 to 0.3 at 0.55, where it meets the head sphere
    // centred at the same height.
    m.add(root, body, cylinder(0.45f, 0.3f, 0.1f, 0.55f, 12));
    // A cone from a point at y -0.1 out to radius 0.3 at 0.1 closes the bottom of the body.
    m.add(root, body, cylinder(0.0f, 0.3f, -0.1f, 0.1f, 12));
    eyes(m, root, m.material("Eye", kWhite), m.material("Pupil", kDark), 0.55f, 0.45f);
    return m.encode();
}

std::string boss01()
{
    // A dragon facing -z: body, head with a jaw, two wings.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int leftWing = m.bone("LeftWing", Matrix4::identity(), root);
    const int rightWing = m.bone("RightWing", Matrix4::identity(), root);
    const int jaw = m.bone("Jaw", Matrix4::identity(), root);
    const int skin = m.material("Skin", {0.3f, 0.6f, 0.3f, 1});
    const int wing = m.material("Wing", {0.6f, 0.2f, 0.2f, 1});
    const int mouth = m.material("Mouth", kRed);
    m.add(root, skin, sphere(0, 0.5f, 0.2f, 0.45f, 12, 8));
    m.add(root, skin, sphere(0, 0.75f, -0.4f, 0.3f, 10, 6));
    // A cone of length 0.8 is turned about x, which lays it along z, then moved behind the body as
    // a tail.
    m.add(root, skin, cylinder(0.15f, 0.0f, 0, 0.8f, 8).turnedX(-kPi / 2).moved(0, 0.4f, 0.5f));
    eyes(m, root, m.material("Eye", kYellow), m.material("Pupil", kDark), 0.75f, 0.3f, -0.4f);
    // Only the jaw box is bound to Jaw, so OpenMouth moves it alone.
    m.add(jaw, mouth, box(-0.15f, 0.5f, -0.75f, 0.15f, 0.6f, -0.3f));
    m.add(leftWing, wing, box(-1.2f, 0.7f, -0.1f, -0.3f, 0.75f, 0.5f));
    m.add(rightWing, wing, box(0.3f, 0.7f, -0.1f, 1.2f, 0.75f, 0.5f));
    // The wings sit on opposite sides of x. Giving them opposite angles about z at the same time
    // makes their motion mirror, not seesaw.
    const std::vector<float> up = quaternion(0, 0, 1, -0.4f), down = quaternion(0, 0, 1, 0.4f);
    // The identity rotation, used as the start and end key of each flap.
    const std::vector<float> rest = {0, 0, 0, 1};
    // The first and last keys match, so the Flap set loops without a jump. It has no held(),
    // because it is played looping over time.
    m.animationSet("Flap", {{leftWing, rotationKeys({{0, rest}, {0.25, up}, {0.75, down}, {1, rest}})},
                            {rightWing, rotationKeys({{0, rest}, {0.25, down}, {0.75, up}, {1, rest}})}});
    // The jaw drops 0.15 by 0.5 s and has no key back, so the set ends with the mouth open.
    m.animationSet("OpenMouth", {{jaw, translationKeys({{0, {0, 0, 0}}, {0.5, {0, -0.15f, 0}}})}});
    return m.encode();
}

std::string boss02()
{
    // A round beast about 1 high facing -z, with legs, arms and a tail.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int body = m.bone("Body", Matrix4::identity(), root);
    const int leftLeg = m.bone("LeftLeg", Matrix4::identity(), root);
    const int rightLeg = m.bone("RightLeg", Matrix4::identity(), root);
    // The arms hang from Body, so they follow its bob and sway. The legs hang from Root, so they
    // do not.
    const int leftArm = m.bone("LeftArm", Matrix4::identity(), body);
    const int rightArm = m.bone("RightArm", Matrix4::identity(), body);
    const int fur = m.material("Fur", {0.85f, 0.55f, 0.25f, 1});
    const int belly = m.material("Belly", {0.95f, 0.85f, 0.65f, 1});
    m.add(body, fur, sphere(0, 0.55f, 0, 0.4f, 12, 8));
    m.add(body, belly, sphere(0, 0.5f, -0.15f, 0.3f, 10, 6));
    eyes(m, body, m.material("Eye", kWhite), m.material("Pupil", kDark), 0.6f, 0.4f);
    // Each leg is a cylinder of radius 0.1 from the ground to 0.25, set 0.2 to one side.
    m.add(leftLeg, fur, cylinder(0.1f, 0.1f, 0, 0.25f, 8).moved(-0.2f, 0, 0));
    m.add(rightLeg, fur, cylinder(0.1f, 0.1f, 0, 0.25f, 8).moved(0.2f, 0, 0));
    m.add(leftArm, fur, box(-0.6f, 0.5f, -0.08f, -0.35f, 0.6f, 0.08f));
    m.add(rightArm, fur, box(0.35f, 0.5f, -0.08f, 0.6f, 0.6f, 0.08f));
    const std::vector<float> rest = {0, 0, 0, 1};
    m.animationSet("Stand", {{body, translationKeys({{0, {0, 0, 0}}, {0.5, {0, 0.02f, 0}}, {1, {0, 0, 0}}})}});
    // Leg rotations pivot about the bone origin, which is the model origin at ground level because
    // the base matrix is identity. The two legs swing ±0.5 rad about x in opposite phase.
    m.animationSet("Walk", {{leftLeg, rotationKeys({{0, rest}, {0.25, quaternion(1, 0, 0, 0.5f)}, {0.75, quaternion(1, 0, 0, -0.5f)}, {1, rest}})},
                            {rightLeg, rotationKeys({{0, rest}, {0.25, quaternion(1, 0, 0, -0.5f)}, {0.75, quaternion(1, 0, 0, 0.5f)}, {1, rest}})}});
    // The set lasts 0.6 s. The body rises 0.2 at 0.3 s while the arms turn ±0.8 rad about z, then
    // all return to rest.
    m.animationSet("Jump", {{body, translationKeys({{0, {0, 0, 0}}, {0.3, {0, 0.2f, 0}}, {0.6, {0, 0, 0}}})},
                            {leftArm, rotationKeys({{0, rest}, {0.3, quaternion(0, 0, 1, -0.8f)}, {0.6, rest}})},
                            {rightArm, rotationKeys({{0, rest}, {0.3, quaternion(0, 0, 1, 0.8f)}, {0.6, rest}})}});
    // Over 2 s the body leans from 0.3 to 0.35 rad about x.
    m.animationSet("Sleep", {{body, rotationKeys({{0, quaternion(1, 0, 0, 0.3f)}, {2, quaternion(1, 0, 0, 0.35f)}})}});
    // The body sways +0.6 and then -0.6 rad about y over 2 s. The arms have keys only up to 1 s.
    m.animationSet("Dance", {{body, rotationKeys({{0, rest}, {0.5, quaternion(0, 1, 0, 0.6f)}, {1, rest}, {1.5, quaternion(0, 1, 0, -0.6f)}, {2, rest}})},
                             {leftArm, rotationKeys({{0, rest}, {0.5, quaternion(0, 0, 1, -1.0f)}, {1, rest}})},
                             {rightArm, rotationKeys({{0, rest}, {0.5, quaternion(0, 0, 1, 1.0f)}, {1, rest}})}});
    return m.encode();
}

std::string boss03()
{
    // A hovering saucer facing -z.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int hull = m.material("Hull", kGrey);
    const int dome = m.material("Dome", {0.5f, 0.8f, 1.0f, 1});
    const int lights = m.material("Lights", kYellow, {}, {0.8f, 0.7f, 0.1f, 1});
    // The lower hull widens from radius 0.2 at y -0.15 to 1.0 at 0. The upper hull narrows from
    // there to 0.6 at 0.15.
    m.add(root, hull, cylinder(0.2f, 1.0f, -0.15f, 0.0f, 16));
    m.add(root, hull, cylinder(1.0f, 0.6f, 0.0f, 0.15f, 16));
    m.add(root, dome, sphere(0, 0.15f, 0, 0.45f, 12, 6));
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * kPi * float(i) / 8;
        // Eight lights sit at 45° steps on a ring of radius 0.85, just above the rim.
        m.add(root, lights, sphere(0.85f * std::cos(a), 0.02f, 0.85f * std::sin(a), 0.07f, 6, 4));
    }
    eyes(m, root, m.material("Eye", kWhite), m.material("Pupil", kDark), 0.2f, 0.45f);
    return m.encode();
}

std::string roundBomb(const Colour& body, float radius)
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Body", body), sphere(0, radius, 0, radius, 12, 8));
    // The sphere rests on y 0 and reaches 2r. The fuse runs from 1.9r to 2.3r, so it starts inside
    // the body. For radius 0.5 it spans 0.95 to 1.15.
    m.add(root, m.material("Fuse", kWood), cylinder(radius * 0.15f, radius * 0.1f, radius * 1.9f, radius * 2.3f, 6));
    return m.encode();
}

std::string boss05()
{
    // A floating eye about 0.25 across, facing -z (the view scales it by 16).
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Shell", {0.45f, 0.2f, 0.6f, 1}), sphere(0, 0, 0, 0.12f, 14, 8));
    // The iris centre at z -0.1 with radius 0.05 reaches -0.15, past the shell's front at -0.12.
    // The pupil reaches -0.16 beyond that.
    m.add(root, m.material("Iris", kRed, {}, {0.5f, 0, 0, 1}), sphere(0, 0, -0.1f, 0.05f, 10, 6));
    m.add(root, m.material("Pupil", kDark), sphere(0, 0, -0.135f, 0.025f, 8, 4));
    // Six spikes, each with its own material name (Spike0 to Spike5), are turned in 60° steps
    // about z. They fan out in the xy plane from 0.1 to 0.18 from the centre.
    for (int i = 0; i < 6; ++i)
        m.add(root, m.material("Spike" + std::to_string(i), {0.3f, 0.1f, 0.4f, 1}),
              cylinder(0.03f, 0, 0.1f, 0.18f, 6).turnedZ(2 * kPi * float(i) / 6));
    return m.encode();
}

std::string solidBlock(const Colour& colour, const std::string& texture, float half)
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // A cube of side 2·half centred on the origin. For example, half 0.5 gives a unit cube.
    m.add(root, m.material("Block", colour, texture), box(-half, -half, -half, half, half, half));
    return m.encode();
}

std::string doorLattice()
{
    // Bars from y 0 to 3, 1 wide in x, thin in z; "DoorOpen" draws them up
    // into the mount.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int bars = m.bone("Bars", Matrix4::identity(), root);
    const int iron = m.material("Iron", kGrey);
    for (int i = 0; i < 5; ++i) {
        // Five bars at x = -0.45, -0.225, 0, 0.225 and 0.45, each 0.08 wide.
        const float x = -0.45f + 0.225f * float(i);
        m.add(bars, iron, box(x - 0.04f, 0, -0.04f, x + 0.04f, 3, 0.04f));
    }
    // Cross bars 0.1 thick at y 0.1, 1.5 and 2.9 tie the uprights together across the full 1
    // width.
    for (float y : {0.1f, 1.5f, 2.9f})
        m.add(bars, iron, box(-0.5f, y - 0.05f, -0.05f, 0.5f, y + 0.05f, 0.05f));
    // The bars rise 2.9 in 1 s, which lifts the lowest cross bar to 3.0. held() keeps that end
    // pose.
    m.animationSet("DoorOpen", {{bars, held(translationKeys({{0, {0, 0, 0}}, {1, {0, 2.9f, 0}}}))}});
    return m.encode();
}

std::string gem()
{
    // One octahedron of six subsets, one per material; the item views pick
    // the material of the magic.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const char* names[6] = {"Blue", "Red", "Rainbow", "Yellow", "Silver", "Brown"};
    const Colour colours[6] = {kBlue, kRed, {0.9f, 0.5f, 0.9f, 1}, kYellow, {0.85f, 0.85f, 0.9f, 1}, kBrown};
    for (int i = 0; i < 6; ++i) {
        // The emissive colour is 30% of the diffuse, so each gem keeps some colour in shadow.
        const int material = m.material(names[i], colours[i], {}, {colours[i].r * 0.3f, colours[i].g * 0.3f, colours[i].b * 0.3f, 1});
        m.add(root, material, cylinder(0.15f, 0, 0.2f, 0.4f, 4).moved(0, 0, 0));
        // An upper 4-sided pyramid (0.2 to 0.4) and a lower one (0 to 0.2) form an octahedron of
        // height 0.4. All six materials get identical copies in the same place.
        m.add(root, material, cylinder(0, 0.15f, 0, 0.2f, 4));
    }
    return m.encode();
}

std::string generatorDoor()
{
    // A gate 8 wide and 12 high in the xy plane (the view scales it by
    // 0.125); "DoorOpen" slides the two wings apart.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int left = m.bone("LeftWing", Matrix4::identity(), root);
    const int right = m.bone("RightWing", Matrix4::identity(), root);
    const int stone = m.material("Stone", kGrey);
    const int wood = m.material("Wood", kWood);
    // The stone posts span x -5 to -4 and 4 to 5 up to 13, and the lintel spans 12 to 13 above the
    // 12-high opening.
    m.add(root, stone, box(-5, 0, -0.5f, -4, 13, 0.5f));
    m.add(root, stone, box(4, 0, -0.5f, 5, 13, 0.5f));
    m.add(root, stone, box(-5, 12, -0.5f, 5, 13, 0.5f));
    // The two wings, 4 wide each, meet at x 0.
    m.add(left, wood, box(-4, 0, -0.3f, 0, 12, 0.3f));
    m.add(right, wood, box(0, 0, -0.3f, 4, 12, 0.3f));
    // Each wing slides 3.8 outwards, leaving its inner edge 0.2 inside the post's face (-3.8
    // against -4).
    m.animationSet("DoorOpen", {{left, held(translationKeys({{0, {0, 0, 0}}, {1, {-3.8f, 0, 0}}}))},
                                {right, held(translationKeys({{0, {0, 0, 0}}, {1, {3.8f, 0, 0}}}))}});
    return m.encode();
}

std::string generatorHole()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // A disc 0.1 thick is turned about x, which puts its axis along z, then raised 0.4 so its
    // lower edge touches y 0.
    m.add(root, m.material("Rim", kGrey), cylinder(0.4f, 0.4f, -0.05f, 0.05f, 16).turnedX(kPi / 2).moved(0, 0.4f, 0));
    // The hole disc is 0.12 thick and shifted -0.01 in z. It spans -0.07 to 0.05, 0.02 past the
    // rim on the -z side and flush with the rim at +0.05.
    m.add(root, m.material("Hole", kDark), cylinder(0.32f, 0.32f, -0.06f, 0.06f, 16).turnedX(kPi / 2).moved(0, 0.4f, -0.01f));
    return m.encode();
}

std::string missile()
{
    // Along -z, 1 long.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Body", kWhite), cylinder(0.12f, 0.12f, -0.3f, 0.4f, 10).turnedX(-kPi / 2));
    m.add(root, m.material("Nose", kRed), cylinder(0.12f, 0, 0.4f, 0.6f, 10).turnedX(-kPi / 2));
    for (int i = 0; i < 4; ++i)
        m.add(root, m.material("Fin" + std::to_string(i), kDark),
              box(-0.02f, 0.1f, 0.15f, 0.02f, 0.25f, 0.4f).turnedZ(kPi / 2 * float(i)));
    return m.encode();
}

std::string battery()
{
    // A turret about 20 across (the view scales it by 0.05): a dome on a
    // base, and a barrel turned about y by the aim.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    // Unlike the animated bones, these two have real base offsets. The dome's origin is the top of
    // the 6-high base, and the barrel's origin is 4 above that (10 above the ground).
    const int dome = m.bone("DomeRoot", Matrix4::makeTranslation(0, 6, 0), root);
    const int barrel = m.bone("BarrelRoot", Matrix4::makeTranslation(0, 4, 0), dome);
    m.add(root, m.material("Base", kGrey), cylinder(10, 9, 0, 6, 16));
    m.add(dome, m.material("Dome", kRed), sphere(0, 0, 0, 7, 14, 8));
    // The barrel hangs from DomeRoot, so any turn given to the dome carries the barrel with it.
    // Turning it about x lays its 12 length along z.
    m.add(barrel, m.material("Barrel", kDark), cylinder(2, 2, 0, 12, 10).turnedX(-kPi / 2));
    return m.encode();
}

std::string rocket()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Tube", kRed), cylinder(0.15f, 0.15f, 0, 0.8f, 10));
    // The cap's base, radius 0.18, overhangs the tube (radius 0.15) by 0.03.
    m.add(root, m.material("Cap", kYellow), cylinder(0.18f, 0, 0.8f, 1.1f, 10));
    // The stick is centred 0.2 out, so its edge at 0.17 clears the tube's radius of 0.15 and it
    // hangs beside the tube below y 0.
    m.add(root, m.material("Stick", kWood), cylinder(0.03f, 0.03f, -0.6f, 0, 6).moved(0.2f, 0, 0));
    return m.encode();
}

std::string steelCan()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Steel", {0.75f, 0.78f, 0.8f, 1}), cylinder(1, 1, 0, 2.4f, 16));
    // The label sits 0.02 outside the steel, so the two surfaces do not coincide over the band
    // from 0.6 to 1.8.
    m.add(root, m.material("Label", kBlue), cylinder(1.02f, 1.02f, 0.6f, 1.8f, 16));
    return m.encode();
}

std::string apple()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Apple", kRed), sphere(0, 1, 0, 1, 14, 10));
    // The apple sphere spans y 0 to 2. The stem starts at 1.9, inside it, and ends 0.4 above the
    // top.
    m.add(root, m.material("Stem", kBrown), cylinder(0.08f, 0.06f, 1.9f, 2.4f, 6));
    m.add(root, m.material("Leaf", kGreen), box(0.05f, 2.2f, -0.05f, 0.6f, 2.3f, 0.25f));
    return m.encode();
}

std::string messageBoard()
{
    // A sign 1 wide on a post; its face looks along -z.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Post", kBrown), box(-0.05f, 0, -0.05f, 0.05f, 0.9f, 0.05f));
    // The board spans z -0.06 to 0, and the post reaches to +0.05, so the post shows behind the
    // board.
    m.add(root, m.material("Board", kWood), box(-0.5f, 0.5f, -0.06f, 0.5f, 1.1f, 0.0f));
    // The writing strips lie between z -0.07 and -0.06, just in front of the board face at -0.06.
    // The second line is shorter, ending at x 0.2.
    m.add(root, m.material("Writing", kDark), box(-0.35f, 0.75f, -0.07f, 0.35f, 0.8f, -0.06f));
    m.add(root, m.material("Writing2", kDark), box(-0.35f, 0.9f, -0.07f, 0.2f, 0.95f, -0.06f));
    return m.encode();
}

std::string switchOnce()
{
    // A plate on y = 0 (the local box of the switch: 0.3625 by 0.3625 by 0.75).
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Base", kGrey), box(-0.18f, 0, -0.18f, 0.18f, 0.05f, 0.18f));
    m.add(root, m.material("RedMaterial", kRed), box(-0.12f, 0.05f, -0.12f, 0.12f, 0.12f, 0.12f));
    // The lamp on the base; the view draws the whole switch in this material when it is on.
    m.add(root, m.material("GreenMaterial", kGreen), sphere(0.15f, 0.05f, 0.15f, 0.025f, 6, 4));
    return m.encode();
}

std::string switchToggle()
{
    // About 3.3 high before the view's scale of 0.11: a base with a lever
    // that "SwitchOn" tips from one side to the other.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int lever = m.bone("Lever", Matrix4::identity(), root);
    m.add(root, m.material("Base", kGrey), box(-1.5f, 0, -1, 1.5f, 0.6f, 1));
    // The lever and grip start at the Lever bone origin, the base's bottom centre. SwitchOn
    // therefore tips them about z through that point, from +0.6 to -0.6 rad.
    m.add(lever, m.material("Lever", kRed), cylinder(0.2f, 0.2f, 0, 2.6f, 8));
    m.add(lever, m.material("Grip", kDark), sphere(0, 2.7f, 0, 0.45f, 8, 6));
    m.animationSet("SwitchOn", {{lever, held(rotationKeys({{0, quaternion(0, 0, 1, 0.6f)}, {1, quaternion(0, 0, 1, -0.6f)}}))}});
    return m.encode();
}

std::string switchTimer()
{
    // A plate with a lamp; "RedToGreen" sinks the red cap and raises the green one.
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    const int red = m.bone("Red", Matrix4::identity(), root);
    const int green = m.bone("Green", Matrix4::identity(), root);
    m.add(root, m.material("Base", kGrey), box(-0.18f, 0, -0.18f, 0.18f, 0.05f, 0.18f));
    m.add(red, m.material("RedMaterial", kRed, {}, {0.4f, 0, 0, 1}), sphere(0, 0.1f, 0, 0.1f, 10, 6));
    // Both caps are built in the same place. The green one starts 0.2 down, where it spans y -0.2
    // to 0 under the plate. At 1 s the two have swapped places.
    m.add(green, m.material("GreenMaterial", kGreen, {}, {0, 0.4f, 0, 1}), sphere(0, 0.1f, 0, 0.1f, 10, 6));
    m.animationSet("RedToGreen", {{red, held(translationKeys({{0, {0, 0, 0}}, {1, {0, -0.2f, 0}}}))},
                                  {green, held(translationKeys({{0, {0, -0.2f, 0}}, {1, {0, 0, 0}}}))}});
    return m.encode();
}

std::string thornBall()
{
    ModelBuilder m;
    const int root = m.bone("Root", Matrix4::identity());
    m.add(root, m.material("Ball", kDark), sphere(0, 0, 0, 1, 12, 8));
    const int thorn = m.material("Thorn", kGrey);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j)
            m.add(root, thorn, cylinder(0.25f, 0, 0.8f, 1.5f, 6).turnedZ(kPi / 4 * float(j + 1)).turnedY(kPi / 3 * float(i)));
    // One thorn points straight up, and the one turned by π about x points straight down, making
    // 20 in all.
    m.add(root, thorn, cylinder(0.25f, 0, 0.8f, 1.5f, 6));
    m.add(root, thorn, cylinder(0.25f, 0, 0.8f, 1.5f, 6).turnedX(kPi));
    return m.encode();
}

} // namespace

void addModels(Files& files)
{
    // Each model is stored under its name with the prefix and suffix added; for example, "cube"
    // becomes "sysres/mesh/cube.vmd".
    auto put = [&](const std::string& name, std::string bytes) { files["sysres/mesh/" + name + ".vmd"] = std::move(bytes); };
    put("cube", cube());
    put("sphere", unitSphere());
    put("sky_sphere", skySphere());
    put("exit_door", exitDoor());
    put("vt_forest_block_top", forestBlock(true));
    put("vt_forest_block_mid", forestBlock(false));

    // Each background passes its sky, horizon and land colours and a scenery callback that sets
    // the count and height of its hills, towers or dunes.
    put("vt_bluesky_back", backModel({0.35f, 0.6f, 0.95f, 1}, {0.75f, 0.88f, 1, 1}, {0.3f, 0.65f, 0.3f, 1},
                                     [](ModelBuilder& m, int r, int g) { hills(m, r, g, 9, 0.15f); }));
    put("vt_dusksky_back", backModel({0.35f, 0.25f, 0.55f, 1}, {0.95f, 0.55f, 0.3f, 1}, {0.2f, 0.15f, 0.25f, 1},
                                     [](ModelBuilder& m, int r, int g) { hills(m, r, g, 7, 0.12f); }));
    put("vt_island_back", backModel({0.3f, 0.7f, 0.95f, 1}, {0.2f, 0.55f, 0.8f, 1}, {0.85f, 0.8f, 0.55f, 1},
                                    [](ModelBuilder& m, int r, int g) { hills(m, r, g, 4, 0.08f); }));
    put("vt_sea_back", backModel({0.4f, 0.65f, 0.9f, 1}, {0.1f, 0.3f, 0.6f, 1}, {0.4f, 0.4f, 0.45f, 1},
                                 [](ModelBuilder& m, int r, int g) { hills(m, r, g, 3, 0.1f); }));
    put("vt_cyber_back", backModel({0.02f, 0.03f, 0.1f, 1}, {0.05f, 0.2f, 0.3f, 1}, {0.1f, 0.8f, 0.9f, 1},
                                   [](ModelBuilder& m, int r, int g) { towers(m, r, g, 16, 0.4f); }));
    put("vt_desert_back", backModel({0.55f, 0.75f, 0.95f, 1}, {0.95f, 0.85f, 0.6f, 1}, {0.85f, 0.7f, 0.4f, 1},
                                    [](ModelBuilder& m, int r, int g) { dunes(m, r, g); }));
    put("vt_castle_back", backModel({0.3f, 0.3f, 0.45f, 1}, {0.5f, 0.45f, 0.5f, 1}, {0.45f, 0.42f, 0.4f, 1},
                                    [](ModelBuilder& m, int r, int g) { towers(m, r, g, 10, 0.3f); }));
    put("vt_cloudseablue_back", backModel({0.3f, 0.5f, 0.95f, 1}, {0.9f, 0.95f, 1, 1}, {0.95f, 0.97f, 1, 1},
                                          [](ModelBuilder& m, int r, int g) { hills(m, r, g, 12, 0.06f); }));
    put("vt_forest_back", backModel({0.45f, 0.65f, 0.75f, 1}, {0.3f, 0.45f, 0.35f, 1}, {0.15f, 0.4f, 0.15f, 1},
                                    [](ModelBuilder& m, int r, int g) { hills(m, r, g, 14, 0.3f); }));

    put("apple", apple());
    put("battery", battery());
    put("boss01", boss01());
    put("boss02", boss02());
    put("boss03", boss03());
    // With radius 0.5 the bomb's body spans y 0 to 1.
    put("boss03bomb", roundBomb(kDark, 0.5f));
    put("boss05", boss05());
    put("boss05block", solidBlock({0.6f, 0.5f, 0.8f, 1}, "texture/magic_block", 0.5f));
    put("door_lattice", doorLattice());
    put("gem", gem());
    put("generator_door", generatorDoor());
    put("generator_hole", generatorHole());
    put("ghost", ghost());
    put("missile", missile());
    // half 1 gives a block filling -1 to 1, the same box the forest blocks fill.
    put("moving_block", solidBlock({0.75f, 0.6f, 0.35f, 1}, "texture/vt_castle_block", 1.0f));
    put("msgboard", messageBoard());
    put("rocket_hanabi", rocket());
    put("steelcan", steelCan());
    put("switch_once", switchOnce());
    put("switch_timer", switchTimer());
    put("switch_toggle", switchToggle());
    put("thorn_ball", thornBall());
}

} // namespace gameassets
