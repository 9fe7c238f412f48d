/*
 * Shared drawing for field themes. drawPlain walks every cell of a plain, skips empty, invisible
 * and off-screen cells, and draws each remaining one as a conveyor, frozen or plain textured
 * block. Conveyors are built from a unit cube's faces, moved into the cell by makeConveyorMatrix,
 * and given a belt texture that scrolls with model time. loadCommonResources must run first for
 * the frozen and conveyor textures. ThemeFog's begin and end turn fog on and off around the
 * drawing.
 */
#include "field/themes/FieldVisualThemeCommon.h"

#include "field/FieldView.h"
#include "platform/math/Matrix4.h"
#include "render3d/RenderDevice.h"
#include "render3d/ResourceLoading.h"

#include <cmath>

namespace lumo {

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

// A face of the local cube: four corners going round it, with their texture
// coordinates. Emitted as two triangles wound clockwise seen from outside.
void addFace(std::vector<VertexPositionNormalTex>& out, const Vector3& normal, const Vector3 (&corner)[4],
             const float (&u)[4], const float (&v)[4])
{
    // The corners are reordered when their turn disagrees with the normal, so both triangles wind
    // the same way against it. For the bottom face, the corners from faceCorners(1, -0.5f) turn
    // toward +y while the normal is -y, so corners 1 and 3 swap.
    int order[4] = {0, 1, 2, 3};
    const Vector3 turn =
        nuvo::math::vecmath::cross(corner[1] - corner[0], corner[2] - corner[0]);
    if (nuvo::math::vecmath::dot(turn, normal) < 0.0f)
        std::swap(order[1], order[3]);
    for (int i : {0, 1, 2, 0, 2, 3}) {
        const int k = order[i];
        out.push_back({corner[k].x, corner[k].y, corner[k].z, normal.x, normal.y, normal.z, u[k], v[k]});
    }
}

// The corners of the face at the fixed coordinate, going round it; a, b are
// the other two axes.
void faceCorners(int fixedAxis, float fixed, Vector3 (&corner)[4])
{
    // a and b go round the square (-,-), (+,-), (+,+), (-,+). The free axes follow the fixed one
    // cyclically, so fixed y puts a on z and b on x.
    const float a[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    const float b[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        float c[3];
        c[fixedAxis] = fixed;
        c[(fixedAxis + 1) % 3] = a[i];
        c[(fixedAxis + 2) % 3] = b[i];
        corner[i] = {c[0], c[1], c[2]};
    }
}

} // namespace

Vector3 makeThemeLightDirection(float yawDegrees)
{
    // Tilting (0, 0, 1) by 70 degrees about x gives about (0, -0.940, 0.342), which points mostly
    // down; a yaw of 30 then gives about (0.171, -0.940, 0.296).
    const float a = 70.0f * kDegree;
    const float b = yawDegrees * kDegree;
    // (0, 0, 1) about x ...
    const float x0 = 0.0f;
    const float y0 = 0.0f * std::cos(a) - 1.0f * std::sin(a);
    const float z0 = 0.0f * std::sin(a) + 1.0f * std::cos(a);
    // ... then about y.
    return {x0 * std::cos(b) + z0 * std::sin(b), y0, z0 * std::cos(b) - x0 * std::sin(b)};
}

TexturePtr loadThemeTexture(FieldView& view, const char* name)
{
    return nuvo::d3d::getTextureFromContext(view.getContentContext().get(), name);
}

ModelPtr loadThemeModel(FieldView& view, const char* name)
{
    return nuvo::d3d::getModelFromContext(view.getContentContext().get(), name);
}

void FieldVisualThemeCommon::loadCommonResources(FieldView& view)
{
    // These are needed before drawPlain reaches frozen or conveyor blocks.
    frozen_ = loadThemeTexture(view, "texture/block_common_frozen");
    conveyorSide_ = loadThemeTexture(view, "texture/block_common_conveyer_side");
    conveyorBelt_ = loadThemeTexture(view, "texture/block_common_conveyer_belt");
}

Vector3 FieldVisualThemeCommon::getLightDirection() const { return makeThemeLightDirection(30.0f); }

void FieldVisualThemeCommon::setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction)
{
    device.setDirectionalLight(0, {0.8f, 0.8f, 0.8f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                               direction);
    device.setLightEnable(0, true);
    device.setAmbientLight({1.0f, 1.0f, 1.0f, 1.0f});
}

void FieldVisualThemeCommon::setMaterial(nuvo::d3d::RenderDevice& device)
{
    // drawFrozenBlock swaps in its own material and then restores this one.
    device.setMaterial({1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                       {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
}

void FieldVisualThemeCommon::drawPlain(nuvo::d3d::RenderDevice& device, FieldView& view,
                                       const boost::shared_ptr<FieldPlain>& plainPtr)
{
    if (!plainPtr)
        return;
    const FieldPlain& plain = *plainPtr;
    device.setLightingEnable(true);
    // Cell boxes are in world coordinates, so blocks start from the identity world transform.
    device.setWorldTransform(Matrix4::identity(), 0);
    setMaterial(device);
    device.setAlphaBlendEnable(false);
    device.setTextureStageModulate();

    // The frustum of the view's last view-projection matrix.
    std::array<Vector4, 6> planes = nuvo::math::vecmath::frustumPlanes(view.getViewProjectionMatrix());
    // Normalising makes planeDistance a true distance, which the radius test below needs.
    for (Vector4& p : planes)
        p = nuvo::math::normalizePlane(p);
    const Vector3 cellSize{plain.getSizeX(), plain.getSizeY(), plain.getSizeZ()};
    // Each cell is tested as its bounding sphere: a 1 by 1 by 1 cell has a radius of about 0.866
    // and is culled only when its centre is more than that far behind one plane.
    const float radius = 0.5f * nuvo::math::vecmath::length(cellSize);

    const int nx = plain.getCountX();
    const int ny = plain.getCountY();
    const int nz = plain.getCountZ();
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const uint32_t value = plain.getCell(x, y, z);
                if (!BlockCell::isSolid(value) || BlockCell::isInvisible(value))
                    continue;
                const Box box = plain.getCellBox(x, y, z);
                const Vector3 centre = (box.min + box.max) * 0.5f;
                bool outside = false;
                for (const Vector4& p : planes) {
                    if (nuvo::math::planeDistance(p, centre) + radius < 0.0f) {
                        outside = true;
                        break;
                    }
                }
                if (outside)
                    continue;
                // A conveyor cell that is also slippery draws as a conveyor.
                if (BlockCell::isConveyor(value))
                    drawConveyorBlock(device, view, box, value);
                else if (BlockCell::isSlippery(value))
                    drawFrozenBlock(device, view, box);
                else
                    drawBlock(device, view, box, x, y, z, plain);
            }
        }
    }
}

void FieldVisualThemeCommon::drawBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box, int x,
                                       int y, int z, const FieldPlain& plain)
{
    device.setTexture(getBlockTexture(x, y, z, plain), 0);
    view.drawBox(device, box);
}

void FieldVisualThemeCommon::drawFrozenBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box)
{
    device.setTexture(frozen_, 0);
    device.setMaterial({0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                       {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    view.drawBox(device, box);
    setMaterial(device);
}

std::vector<VertexPositionNormalTex> makeConveyorBeltVertices(float s)
{
    std::vector<VertexPositionNormalTex> out;
    // Four faces of two triangles each make 24 vertices, the 8 triangles that drawConveyorBlock
    // asks for.
    out.reserve(24);
    Vector3 c[4];
    float u[4];
    float v[4];
    // u = 0.5 - z maps z from -0.5 to 0.5 onto u from 1 to 0, across the belt.
    auto across = [&] {
        for (int i = 0; i < 4; ++i)
            u[i] = 0.5f - c[i].z;
    };
    // Bottom: v from s at the rear edge to s + 1 at the front edge.
    faceCorners(1, -0.5f, c);
    across();
    // Because each face spans s to s + 1, raising s scrolls the texture along the belt; s = 0.25
    // gives 0.25 at the rear of the bottom face and 1.25 at its front.
    for (int i = 0; i < 4; ++i)
        v[i] = c[i].x < 0.0f ? s : s + 1.0f;
    addFace(out, {0.0f, -1.0f, 0.0f}, c, u, v);
    // Rear: s + 1 at the bottom, s at the top.
    faceCorners(0, -0.5f, c);
    across();
    for (int i = 0; i < 4; ++i)
        v[i] = c[i].y < 0.0f ? s + 1.0f : s;
    addFace(out, {-1.0f, 0.0f, 0.0f}, c, u, v);
    // Front: s at the bottom, s + 1 at the top.
    faceCorners(0, 0.5f, c);
    across();
    for (int i = 0; i < 4; ++i)
        v[i] = c[i].y < 0.0f ? s : s + 1.0f;
    addFace(out, {1.0f, 0.0f, 0.0f}, c, u, v);
    // Top: s + 1 at the rear edge, s at the front edge.
    faceCorners(1, 0.5f, c);
    across();
    for (int i = 0; i < 4; ++i)
        v[i] = c[i].x < 0.0f ? s + 1.0f : s;
    addFace(out, {0.0f, 1.0f, 0.0f}, c, u, v);
    return out;
}

std::vector<VertexPositionNormalTex> makeConveyorSideVertices()
{
    std::vector<VertexPositionNormalTex> out;
    out.reserve(12);
    // Faces at z = -0.5 and 0.5 make 12 vertices, the 4 triangles drawn for the sides, with u and
    // v being x and y mapped onto 0..1.
    for (const float z : {-0.5f, 0.5f}) {
        Vector3 c[4];
        float u[4];
        float v[4];
        faceCorners(2, z, c);
        for (int i = 0; i < 4; ++i) {
            u[i] = c[i].x + 0.5f;
            v[i] = c[i].y + 0.5f;
        }
        addFace(out, {0.0f, 0.0f, z < 0.0f ? -1.0f : 1.0f}, c, u, v);
    }
    return out;
}

Matrix4 makeConveyorMatrix(const Vector3& d, const Box& box)
{
    // Rows d, up and side send local x along the belt: d = (1, 0, 0) gives side (0, 0, 1), up (0,
    // 1, 0) and the identity rotation.
    const Vector3 side{-d.z, d.y, d.x};
    const Vector3 up = nuvo::math::vecmath::cross(side, d);
    const Matrix4 rotation{d.x, d.y, d.z, 0.0f, up.x, up.y, up.z, 0.0f, side.x, side.y, side.z, 0.0f,
                           0.0f, 0.0f, 0.0f, 1.0f};
    using nuvo::math::vecmath::mul;
    const Vector3 size = box.max - box.min;
    // In row-vector order the cube is rotated about its centre, shifted from -0.5..0.5 to 0..1,
    // scaled to the box size, then moved to box.min; rotating after the shift would swing the cube
    // out of its cell.
    return mul(mul(mul(rotation, Matrix4::makeTranslation(0.5f, 0.5f, 0.5f)),
                   Matrix4::makeScale(size.x, size.y, size.z)),
               Matrix4::makeTranslation(box.min));
}

void FieldVisualThemeCommon::drawConveyorBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box,
                                               uint32_t value)
{
    device.setWorldTransform(makeConveyorMatrix(BlockCell::getConveyorDirection(value), box), 0);
    device.setTextureAddressMode(0, 0, 0);
    device.setTexture(conveyorBelt_, 0);
    // The belt moves two lengths per second, wrapped to 0..1: model time 1.3 gives 2.6, so s =
    // 0.6.
    const float s = std::fmod(2.0f * view.getModelTime(), 1.0f);
    const std::vector<VertexPositionNormalTex> belt = makeConveyorBeltVertices(s);
    device.drawTriangleListPositionNormalTex(belt.data(), 8);
    device.setTexture(conveyorSide_, 0);
    const std::vector<VertexPositionNormalTex> sides = makeConveyorSideVertices();
    device.drawTriangleListPositionNormalTex(sides.data(), 4);
}

void ThemeFog::begin(nuvo::d3d::RenderDevice& device, const FieldView& view) const
{
    device.setFogEnable(true);
    nuvo::d3d::FogParameters fog;
    fog.mode = 1;
    fog.color = nuvo::image::Color(255, red, green, blue);
    fog.density = 0.0f;
    fog.start = start;
    // Fog ends at endFactor times the view's far distance less 10: an endFactor of 0.5 with a far
    // distance of 200 gives 95.
    fog.end = endFactor * (view.getFarDistance() - 10.0f);
    device.setPixelFog(fog);
}

void ThemeFog::end(nuvo::d3d::RenderDevice& device) { device.setFogEnable(false); }

} // namespace lumo
