/*
 * Defines two drawing units that rebuild their vertex list on every draw and send it through the
 * render device. One is a water-stream box whose texture scrolls along its flow direction. The
 * other is a tornado ribbon wound as a widening spiral. Each draw sets the world transform,
 * texture, material and alpha blending, issues one triangle list, then turns blending off and
 * restores the modulate texture stage. The vertex data lives only for the length of the draw call.
 */
#include "game/views/GameDrawingUnits.h"

#include "render3d/RenderDevice.h"

#include <cmath>

namespace ro2 {

using lumo::Matrix4;
using lumo::Vector3;
using lumo::Vector4;
using lumo::VertexPositionNormalTex;
using nuvo::math::vecmath::cross;

namespace {

// Blend factors and texture address modes of the device.
constexpr int32_t kBlendSrcAlpha = 5;
constexpr int32_t kBlendInvSrcAlpha = 6;
constexpr int32_t kAddressWrap = 0;

} // namespace

// Water stream box.

DrawingUnitWaterStreamBox::DrawingUnitWaterStreamBox(uint32_t key, const lumo::Box& box, const Vector3& direction,
                                                     const Vector3& previousDirection, float scroll,
                                                     const lumo::TexturePtr& texture)
    : DrawingUnit(key), box_(box), direction_(direction), previous_(previousDirection), scroll_(scroll),
      texture_(texture)
{
}

// Returns the box's extent along the axis where the direction is largest in magnitude. For (0, -1,
// 0) that is size.y. On ties between x and y, x wins unless z is strictly larger.
float DrawingUnitWaterStreamBox::getFlowLength() const
{
    const float ax = std::fabs(direction_.x);
    const float ay = std::fabs(direction_.y);
    const float az = std::fabs(direction_.z);
    const Vector3 size = box_.max - box_.min;
    if (ay <= ax)
        return az > ax ? size.z : size.x;
    return az > ay ? size.z : size.y;
}

std::vector<VertexPositionNormalTex> DrawingUnitWaterStreamBox::buildVertices() const
{
    // Corners are three bits x, y, z (4, 2, 1): 0 for -0.5, 1 for +0.5.
    struct Face {
        float nx, ny, nz;
        int corners[6];
        // u along y instead of x.
        bool uAlongY;
        // v across the cap (by y) instead of along the flow (by z).
        bool cap;
    };
    // Faces are listed as -z, +z, -y, -x, +x, +y. The two z faces are the caps at the ends of the
    // flow, since local z is mapped onto the direction.
    static constexpr Face kFaces[6] = {
        {0, 0, -1, {0, 2, 6, 0, 6, 4}, false, true},  {0, 0, 1, {1, 7, 3, 1, 5, 7}, false, true},
        {0, -1, 0, {0, 5, 1, 0, 4, 5}, false, false}, {-1, 0, 0, {0, 3, 2, 0, 1, 3}, true, false},
        {1, 0, 0, {4, 6, 7, 4, 7, 5}, true, false},   {0, 1, 0, {2, 3, 7, 2, 7, 6}, false, false},
    };
    const float s = scroll_;
    const float f = std::fmod(s, 1.0f);
    const float step = 1.0f / kTextureLength;
    const float flowStart = -s;
    // Along the flow, v spans one texture repeat per kTextureLength units of flow length, offset
    // by the whole scroll. The scroll is assumed to be measured in repeats.
    const float flowEnd = getFlowLength() * step - s;
    const float capTop = -f;
    // Caps span a single step and only use the fractional scroll. Example: scroll 1.25 gives f =
    // 0.25, capTop = -0.25, capBottom = step - 0.25, and flowStart = -1.25.
    const float capBottom = step - f;

    std::vector<VertexPositionNormalTex> out;
    out.reserve(36);
    for (const Face& face : kFaces) {
        for (int c : face.corners) {
            const bool hx = (c & 4) != 0, hy = (c & 2) != 0, hz = (c & 1) != 0;
            VertexPositionNormalTex v;
            v.x = hx ? 0.5f : -0.5f;
            v.y = hy ? 0.5f : -0.5f;
            v.z = hz ? 0.5f : -0.5f;
            v.nx = face.nx;
            v.ny = face.ny;
            v.nz = face.nz;
            // u is 0 or 1 across the face; the side faces use y for u because x is constant on
            // them.
            v.u = (face.uAlongY ? hy : hx) ? 1.0f : 0.0f;
            if (face.cap)
                v.v = hy ? capTop : capBottom;
            else
                v.v = hz ? flowEnd : flowStart;
            out.push_back(v);
        }
    }
    return out;
}

Matrix4 DrawingUnitWaterStreamBox::makeWorldMatrix() const
{
    const Vector3& d = direction_;
    const Vector3& p = previous_;
    // Straight down, (d.z, d.y, -d.x) would equal d itself, so the side vector comes from the
    // previous direction instead. For p = (1, 0, 0), side = (0, 0, 1) and up = d × side = (-1, 0,
    // 0).
    const Vector3 side = d == Vector3(0.0f, -1.0f, 0.0f) ? Vector3(-p.z, p.y, p.x) : Vector3(d.z, d.y, -d.x);
    const Vector3 up = cross(d, side);
    const Matrix4 local{side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f,
                        d.x,    d.y,    d.z,    0.0f, 0.5f, 0.5f, 0.5f, 1.0f};
    return nuvo::math::vecmath::mul(local, lumo::makeBoxMatrix(box_));
}

void DrawingUnitWaterStreamBox::draw(nuvo::d3d::RenderDevice& device)
{
    const std::vector<VertexPositionNormalTex> vertices = buildVertices();
    const Vector4 water{1.0f, 1.0f, 1.0f, 0.5f};
    device.setWorldTransform(makeWorldMatrix(), 0);
    // Wrap addressing lets the scrolled v values fall outside 0..1 and still repeat the texture.
    device.setTextureAddressMode(0, kAddressWrap, kAddressWrap);
    device.setTextureStageOps(true, true, true, true);
    device.setTexture(texture_, 0);
    device.setAlphaBlendEnable(true);
    device.setBlendFactors(kBlendSrcAlpha, kBlendInvSrcAlpha);
    // Uses a white material at alpha 0.5, so the water texture shows half-transparent under the
    // source-alpha blend.
    device.setMaterial(water, water, water, water, 1.0f);
    device.drawTriangleListPositionNormalTex(vertices.data(), static_cast<uint32_t>(vertices.size() / 3));
    device.setTextureStageModulate();
    device.setAlphaBlendEnable(false);
}

// Tornado ribbon.

DrawingUnitTornado::DrawingUnitTornado(uint32_t key, const lumo::TexturePtr& texture, const Vector3& base)
    : DrawingUnit(key), texture_(texture), base_(base)
{
}

// Each segment advances the angle by 0.5 / r, so every step covers about 0.5 units of arc. It
// rises by that angle over 2π and widens by radiusGrowth_ per unit of height. At r = 2 that is
// 0.25 rad and about 0.0398 up per segment.
std::vector<VertexPositionNormalTex> DrawingUnitTornado::buildVertices() const
{
    // Far more than the tallest funnel needs; only a shape no view makes
    // (a huge height) reaches it.
    constexpr int kMaxSegments = 1 << 16;
    constexpr float kTwoPi = 6.2831855f;
    constexpr float h = 0.125f;
    constexpr float vTop = 0.0625f;

    std::vector<VertexPositionNormalTex> out;
    float a = kTwoPi * phase_;
    float r = baseRadius_;
    float y = 0.0f;
    Vector3 n{std::cos(a), 0.0f, std::sin(a)};
    Vector3 p = base_ + Vector3(0.0f, y, 0.0f) + n * r;
    // Vertex layout order is position, normal, u, v.
    const auto vertex = [](const Vector3& at, const Vector3& normal, float u, float v) {
        return VertexPositionNormalTex{at.x, at.y, at.z, normal.x, normal.y, normal.z, u, v};
    };
    // Stops once the spiral reaches height_, or after kMaxSegments steps, whichever comes first.
    for (int k = 0; height_ > y && k < kMaxSegments; ++k) {
        const float da = 0.5f / r;
        const float dy = da / kTwoPi;
        // A radius that is not positive would wind down or stand still.
        if (!(dy > 0.0f) || !std::isfinite(dy))
            break;
        const float r2 = r + radiusGrowth_ * dy;
        const float a2 = a + da;
        const float y2 = y + dy;
        const Vector3 n2{std::cos(a2), 0.0f, std::sin(a2)};
        const Vector3 p2 = base_ + Vector3(0.0f, y2, 0.0f) + n2 * r2;
        const Vector3 A = p - Vector3(0.0f, h, 0.0f);
        const Vector3 B = p + Vector3(0.0f, h, 0.0f);
        const Vector3 C = p2 + Vector3(0.0f, h, 0.0f);
        const Vector3 D = p2 - Vector3(0.0f, h, 0.0f);
        // u advances 1/8 per segment and restarts every 8 segments. The segment that passes
        // height_ ends at u = 1.
        const float u = static_cast<float>(k % 8) / 8.0f;
        const float u2 = height_ > y2 ? u + 0.125f : 1.0f;
        // Each ribbon quad is 2h tall and is emitted twice, with reversed winding and negated
        // normals, so both sides are drawn and lit.
        out.insert(out.end(), {
                                  vertex(A, n, u, 0.0f),
                                  vertex(B, n, u, vTop),
                                  vertex(C, n2, u2, vTop),
                                  vertex(A, n, u, 0.0f),
                                  vertex(C, n2, u2, vTop),
                                  vertex(D, n2, u2, 0.0f),
                                  vertex(A, -n, u, 0.0f),
                                  vertex(C, -n2, u2, vTop),
                                  vertex(B, -n, u, vTop),
                                  vertex(A, -n, u, 0.0f),
                                  vertex(D, -n2, u2, 0.0f),
                                  vertex(C, -n2, u2, vTop),
                              });
        p = p2;
        n = n2;
        a = a2;
        r = r2;
        y = y2;
    }
    return out;
}

void DrawingUnitTornado::draw(nuvo::d3d::RenderDevice& device)
{
    const std::vector<VertexPositionNormalTex> vertices = buildVertices();
    // A height or radius that yields no segment queues no draw call.
    if (vertices.empty())
        return;
    device.setWorldTransform(Matrix4::identity(), 0);
    device.setLightingEnable(true);
    // Only the first two colours carry alpha_; the other two are black, and the last argument is
    // 0.
    device.setMaterial({1.0f, 1.0f, 1.0f, alpha_}, {1.0f, 1.0f, 1.0f, alpha_}, {0.0f, 0.0f, 0.0f, 1.0f},
                       {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    device.setTexture(texture_, 0);
    device.setTextureStageOps(true, true, true, true);
    // Depth writes are off while the translucent ribbon is blended, and switched back on straight
    // after the draw.
    device.setZWriteEnable(false);
    device.setAlphaBlendEnable(true);
    device.setBlendFactors(kBlendSrcAlpha, kBlendInvSrcAlpha);
    device.drawTriangleListPositionNormalTex(vertices.data(), static_cast<uint32_t>(vertices.size() / 3));
    device.setAlphaBlendEnable(false);
    device.setZWriteEnable(true);
    device.setTextureStageModulate();
    device.setLightingEnable(true);
}

} // namespace ro2
