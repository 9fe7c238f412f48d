/*
 * Draws the pieces the theme backgrounds are made of: a model or textured sphere scaled to the sky
 * distance and centred on the camera, screen-space star sprites, a billboard moon and a wrapping
 * layer of cloud billboards. Everything is placed at or inside the sky distance, the view's far
 * distance minus 10, so it stays in front of the far plane. The stars, moon and clouds bracket
 * their draws with beginSpriteState and endSpriteState, which turn depth testing and writing off
 * and back on, so they paint over whatever was drawn before them in call order. Star and cloud
 * layouts are generated once from a random engine and kept; drawing only reads them.
 */
#include "field/themes/ThemeBackground.h"

#include "field/themes/FieldVisualThemeCommon.h"
#include "render3d/RenderDevice.h"
#include "render3d/model/Model.h"

#include <boost/random/normal_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

constexpr float kPi = 3.14159265f;
// Clouds sit a little nearer than the sky.
constexpr float kCloudDistance = 180.0f;
// Side of each star sprite in screen pixels; the quad grows right and down from the projected
// point rather than around it.
constexpr float kStarPixels = 8.0f;
// Passed as the size of the moon's billboard matrix, whose quad spans -0.5 to 0.5.
constexpr float kMoonSize = 76.0f;

// Pre-transformed vertex matching D3DFVF_XYZRHW | D3DFVF_TEX1: screen position and reciprocal w,
// then one texture coordinate pair, in that order.
struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
};

} // namespace

// A far distance of 1000 gives 990, so geometry placed at this distance is not cut by the far
// plane.
float getSkyDistance(const FieldView& view) { return view.getFarDistance() - 10.0f; }

void drawBackgroundModel(nuvo::d3d::RenderDevice& device, FieldView& view, const ModelPtr& model, bool blended)
{
    if (!model)
        return;
    device.setTextureAddressMode(0, 1, 1);
    device.setLightingEnable(true);
    // Scaled by the sky distance and centred on the camera, so the model moves with the camera and
    // never comes nearer.
    const Matrix4 world = Matrix4::makeScaleTranslation(getSkyDistance(view), view.getCameraPosition());
    if (!blended) {
        model->draw(&device, world, true);
        return;
    }
    // Depth testing and writes are off while the model draws, so it neither hides nor is hidden by
    // other geometry; afterwards both come back on, with the default texture stage and blending
    // off.
    device.setBlendFactors(5, 6);
    device.setAlphaBlendEnable(true);
    device.setTextureStageOps(true, false, true, true);
    device.setZEnable(false);
    device.setZWriteEnable(false);
    model->draw(&device, world, true);
    device.setZEnable(true);
    device.setZWriteEnable(true);
    device.setTextureStageModulate();
    device.setAlphaBlendEnable(false);
}

void SkyDome::load(FieldView& view, const char* textureName)
{
    model = loadThemeModel(view, "mesh/sky_sphere");
    texture = loadThemeTexture(view, textureName);
}

void SkyDome::draw(nuvo::d3d::RenderDevice& device, FieldView& view) const
{
    if (!model)
        return;
    device.setTextureAddressMode(0, 1, 1);
    // Unlit, so the dome shows its texture as it is whatever the theme's lights.
    device.setLightingEnable(false);
    device.setTexture(texture, 0);
    model->draw(&device, Matrix4::makeScaleTranslation(getSkyDistance(view), view.getCameraPosition()), false);
}

void beginSpriteState(nuvo::d3d::RenderDevice& device, const Vector4& color, const TexturePtr& texture,
                      bool additive)
{
    // Any colour other than opaque white needs lighting, with a material whose fourth colour is
    // the tint and whose first carries the alpha; plain white draws unlit.
    if (color.x != 1.0f || color.y != 1.0f || color.z != 1.0f || color.w != 1.0f) {
        device.setLightingEnable(true);
        device.setMaterial({0.0f, 0.0f, 0.0f, color.w}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, color,
                           1.0f);
        device.setDiffuseMaterialSource(0);
    } else {
        device.setLightingEnable(false);
    }
    const bool textureAlpha = texture && texture->hasAlpha();
    const bool colorAlpha = color.w < 1.0f;
    // Blending is on when the colour or texture has alpha or the draw is additive; additive
    // changes only the second blend factor.
    if (colorAlpha || textureAlpha || additive) {
        device.setBlendFactors(5, additive ? 2 : 6);
        device.setAlphaBlendEnable(true);
        device.setTextureStageOps(textureAlpha, colorAlpha, true, true);
        device.setAlphaTestEnable(true);
    } else {
        device.setAlphaBlendEnable(false);
    }
    device.setTexture(texture, 0);
    // Depth is off for every sprite, so sprites draw in call order over the scene; endSpriteState
    // must follow to turn it back on.
    device.setZEnable(false);
    device.setZWriteEnable(false);
}

// Undoes the blending, alpha test, texture stage and depth settings of beginSpriteState; lighting
// and material stay as they were set.
void endSpriteState(nuvo::d3d::RenderDevice& device)
{
    device.setTextureStageModulate();
    device.setAlphaBlendEnable(false);
    device.setAlphaTestEnable(false);
    device.setZEnable(true);
    device.setZWriteEnable(true);
}

void drawBillboardQuad(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1, float s0, float t0,
                       float s1, float t1)
{
    // y is negated, so y0 and y1 grow downward in the quad's frame; the corners go round in fan
    // order with normals along -z.
    const VertexPositionNormalTex v[4] = {
        {x0, -y0, 0.0f, 0.0f, 0.0f, -1.0f, s0, t0},
        {x1, -y0, 0.0f, 0.0f, 0.0f, -1.0f, s1, t0},
        {x1, -y1, 0.0f, 0.0f, 0.0f, -1.0f, s1, t1},
        {x0, -y1, 0.0f, 0.0f, 0.0f, -1.0f, s0, t1},
    };
    device.drawTriangleFanPositionNormalTex(v, 2);
}

int32_t getStarKind(int index, int count)
{
    // f runs from 0 to just below 1, so the kind is 0 to 15 and weighted towards 0: with 3000
    // stars, index 1500 gives 0.5^4 × 16 = 1 and index 2700 gives floor(10.5) = 10.
    const float f = static_cast<float>(index) / static_cast<float>(count);
    return static_cast<int32_t>(std::floor(f * f * f * f * 16.0f));
}

std::vector<Star> generateBandStars(FieldView::Engine& engine, int count)
{
    std::vector<Star> stars;
    // A negative count reserves nothing and generates no stars.
    stars.reserve(static_cast<size_t>(std::max(count, 0)));
    boost::random::uniform_real_distribution<float> yawDistribution(-kPi, kPi);
    boost::random::normal_distribution<float> pitchDistribution(0.0f, 0.2f);
    for (int i = 0; i < count; ++i) {
        const float yaw = yawDistribution(engine);
        // Normal pitch with spread 0.2, clamped to ±π/8, keeps the stars in a band near the
        // horizon.
        const float pitch = std::clamp(pitchDistribution(engine), -kPi / 8.0f, kPi / 8.0f);
        // (0, 0, 1) about x by the pitch, then about y by the yaw.
        const float y = -std::sin(pitch);
        const float z = std::cos(pitch);
        // The direction has unit length, since z² (sin² + cos²) + y² = cos² + sin² = 1.
        stars.push_back({{z * std::sin(yaw), y, z * std::cos(yaw)}, getStarKind(i, count)});
    }
    return stars;
}

std::vector<Star> generateSphereStars(FieldView& view, int count)
{
    std::vector<Star> stars;
    stars.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        stars.push_back({view.randomDirection(), getStarKind(i, count)});
    return stars;
}

void drawStars(nuvo::d3d::RenderDevice& device, FieldView& view, const std::vector<Star>& stars,
               const TexturePtr& texture, float distance)
{
    if (!texture)
        return;
    beginSpriteState(device, {1.0f, 1.0f, 1.0f, 1.0f}, texture, true);
    const nuvo::math::Rect vp = device.getViewport();
    const float w = static_cast<float>(vp.width);
    const float h = static_cast<float>(vp.height);
    const Vector3& eye = view.getCameraPosition();
    const Matrix4& viewProjection = view.getViewProjectionMatrix();
    // Every visible star's quad goes into one triangle list, so the whole
    // field is a single draw; the buffer is kept between frames.
    thread_local std::vector<ScreenVertex> vertices;
    vertices.clear();
    vertices.reserve(stars.size() * 6);
    for (const Star& star : stars) {
        // Each star is placed at distance along its direction from the eye and projected; any
        // point outside the clip volume is skipped.
        const Vector3 p = nuvo::math::vecmath::transformPoint(viewProjection, eye + star.direction * distance);
        if (!(p.z >= 0.0f && p.z <= 1.0f && p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f))
            continue;
        // From clip space to viewport pixels, shifted half a pixel: in a 640-wide viewport at x 0,
        // p.x = 0 gives sx = 319.5.
        const float sx = w * 0.5f * (p.x + 1.0f) + static_cast<float>(vp.x) - 0.5f;
        const float sy = h * 0.5f * (1.0f - p.y) + static_cast<float>(vp.y) - 0.5f;
        // The kind picks one tile of a 4 × 4 atlas, column kind % 4 and row kind / 4; kind 6 uses
        // u 0.5 to 0.75 and v 0.25 to 0.5.
        const float s0 = static_cast<float>(star.kind % 4) * 0.25f;
        const float t0 = static_cast<float>(star.kind / 4) * 0.25f;
        const ScreenVertex topLeft{sx, sy, 1.0f, 1.0f, s0, t0};
        const ScreenVertex topRight{sx + kStarPixels, sy, 1.0f, 1.0f, s0 + 0.25f, t0};
        const ScreenVertex bottomRight{sx + kStarPixels, sy + kStarPixels, 1.0f, 1.0f, s0 + 0.25f, t0 + 0.25f};
        const ScreenVertex bottomLeft{sx, sy + kStarPixels, 1.0f, 1.0f, s0, t0 + 0.25f};
        // The two triangles a fan over the four corners would make.
        vertices.insert(vertices.end(), {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft});
    }
    // Each visible star adds six vertices, two triangles; when none is visible nothing is drawn,
    // but the sprite state is still ended.
    if (!vertices.empty())
        device.drawTriangleList(vertices.data(), static_cast<uint32_t>(vertices.size() / 3),
                                D3DFVF_XYZRHW | D3DFVF_TEX1, sizeof(ScreenVertex));
    endSpriteState(device);
}

Vector3 getMoonCentre(const FieldView& view)
{
    const Vector3 towards{8.0f, 1.0f, 16.0f};
    // (8, 1, 16) has length √321 ≈ 17.9; the moon sits on that fixed direction at the sky
    // distance, so it keeps its place in the sky as the camera moves.
    return view.getCameraPosition() + towards / nuvo::math::vecmath::length(towards) * getSkyDistance(view);
}

void drawMoon(nuvo::d3d::RenderDevice& device, FieldView& view, const TexturePtr& texture)
{
    // The world transform is set before the sprite state; the billboard matrix scales the unit
    // quad and turns it to the camera.
    device.setWorldTransform(view.makeBillboardMatrix(getMoonCentre(view), kMoonSize), 0);
    beginSpriteState(device, {1.0f, 1.0f, 1.0f, 1.0f}, texture, false);
    drawBillboardQuad(device, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f);
    endSpriteState(device);
}

void CloudLayer::load(FieldView& view, const char* textureName, float alpha, float size)
{
    texture_ = loadThemeTexture(view, textureName);
    alpha_ = alpha;
    size_ = size;
    FieldView::Engine& engine = view.getRandomEngine();
    // Takes and drops five values from the view's engine; the clouds generated next depend on
    // this, so removing it changes every layout drawn from that engine afterwards.
    for (int i = 0; i < 5; ++i)
        engine();
}

void CloudLayer::generate(FieldView::Engine& engine, int count, float h0, float h1, float s0, float s1)
{
    // Appends to any clouds already in the layer.
    clouds_.reserve(clouds_.size() + static_cast<size_t>(std::max(count, 0)));
    const float half = size_ / 2.0f;
    for (int i = 0; i < count; ++i) {
        Cloud c;
        // Values are taken from the engine in this order for each cloud; changing the order
        // changes the layout.
        c.kind = boost::random::uniform_int_distribution<int32_t>(0, 7)(engine);
        c.scale = boost::random::uniform_real_distribution<float>(s0, s1)(engine);
        c.position.y = boost::random::uniform_real_distribution<float>(h0, h1)(engine);
        c.position.x = boost::random::uniform_real_distribution<float>(-half, half)(engine);
        c.position.z = boost::random::uniform_real_distribution<float>(-half, half)(engine);
        clouds_.push_back(c);
    }
}

Vector3 CloudLayer::getDriftedPosition(const Cloud& cloud, float ox, float oz) const
{
    const float half = size_ / 2.0f;
    // Moves the cloud by the offset and wraps it back into the square: with size 10000, x 4900 and
    // an offset of 200, fmod(10100, 10000) - 5000 gives -4900, so it reappears at the far edge.
    return {std::fmod(cloud.position.x + ox + half, size_) - half, cloud.position.y,
            std::fmod(cloud.position.z + oz + half, size_) - half};
}

float CloudLayer::getEdgeFade(const Vector3& s) const
{
    const float half = size_ / 2.0f;
    // Distance to the nearest edge of the square; clouds within 500 of it fade linearly, so 100
    // from the edge gives 0.2.
    const float e = std::min(half - std::fabs(s.x), half - std::fabs(s.z));
    return e < 500.0f ? std::min(e / 500.0f, 1.0f) : 1.0f;
}

bool CloudLayer::makeCloudMatrix(const FieldView& view, const Vector3& s, float scale, Matrix4& out)
{
    using nuvo::math::vecmath::cross;
    const float distance = nuvo::math::vecmath::length(s);
    // s is the cloud's offset from the eye; a cloud well behind the view direction, or within 1
    // unit so that no direction can be taken, is not drawn.
    if (nuvo::math::vecmath::dot(view.getCameraDirection(), s) < -200.0f || distance < 1.0f)
        return false;
    const Vector3 n = s / distance;
    const Vector3 centre = view.getCameraPosition() + n * kCloudDistance;
    // Every cloud is moved onto the 180-unit shell and shrunk by 180 / distance, keeping its
    // apparent size: scale 1000 at distance 2000 gives k = 90.
    const float k = scale * kCloudDistance / distance;
    // For a near-vertical direction the cross product with up would vanish, so the x axis is used
    // instead.
    const Vector3 side = std::fabs(n.x) + std::fabs(n.z) < 0.001f ? Vector3{1.0f, 0.0f, 0.0f}
                                                                     : cross(Vector3{0.0f, 1.0f, 0.0f}, n);
    const Vector3 up = cross(n, side);
    // The rows are the side, up and facing axes scaled by k, then the centre as translation, so
    // the quad's -z normal points back along -n towards the camera.
    out = Matrix4{k * side.x, k * side.y, k * side.z, 0.0f, k * up.x, k * up.y, k * up.z, 0.0f,
                  k * n.x, k * n.y, k * n.z, 0.0f, centre.x, centre.y, centre.z, 1.0f};
    return true;
}

void CloudLayer::draw(nuvo::d3d::RenderDevice& device, FieldView& view, float ox, float oz) const
{
    if (!texture_)
        return;
    beginSpriteState(device, {1.0f, 1.0f, 1.0f, alpha_}, texture_, false);
    for (const Cloud& cloud : clouds_) {
        const Vector3 s = getDriftedPosition(cloud, ox, oz);
        Matrix4 world;
        if (!makeCloudMatrix(view, s, cloud.scale, world))
            continue;
        const float fade = getEdgeFade(s);
        // Only a fading cloud changes the material, and the material is set back to the layer's
        // alpha right after it, so the next cloud starts from the plain one.
        if (fade < 1.0f)
            device.setMaterial({0.0f, 0.0f, 0.0f, alpha_ * fade}, {0.0f, 0.0f, 0.0f, 1.0f},
                               {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
        device.setWorldTransform(world, 0);
        // Bit 0 picks the upper or lower half of the texture and bit 1 mirrors it left to right;
        // the quad is twice as wide as it is tall.
        const float t0 = (cloud.kind & 1) ? 0.0f : 0.5f;
        const float s0 = (cloud.kind & 2) ? 1.0f : 0.0f;
        drawBillboardQuad(device, -0.5f, -0.25f, 0.5f, 0.25f, s0, t0, 1.0f - s0, t0 + 0.5f);
        if (fade < 1.0f)
            device.setMaterial({0.0f, 0.0f, 0.0f, alpha_}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                               {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
    }
    endSpriteState(device);
}

} // namespace lumo
