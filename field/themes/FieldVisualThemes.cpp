/*
 * Implements each theme's resource loading and background drawing, plus the few per-theme
 * overrides of lights, material, fog and block drawing. Every loadResources here calls
 * loadCommonResources first and then fills its own textures, models, sky, clouds or stars by name
 * from the view. Every loadResources here returns true even when a resource is missing; most draw
 * paths then skip the empty model or texture instead. Stars and clouds are drawn from the view's
 * random engine at load time, so their layout depends on how many values earlier loads took from
 * it. The three cloudy themes differ only by the Look they hand to FieldVisualThemeCloudy, which
 * its loading, background and fog code read.
 */
#include "field/themes/FieldVisualThemes.h"

#include "render3d/RenderDevice.h"
#include "render3d/model/Model.h"

namespace lumo {

// Black.

bool FieldVisualThemeBlack::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    // The black theme reuses the sea theme's stone texture for its blocks; the pointer is empty if
    // the texture cannot be found.
    blockTexture_ = loadThemeTexture(view, "texture/vt_sea_block_stone1");
    return true;
}

void FieldVisualThemeBlack::drawBackground(nuvo::d3d::RenderDevice& device, FieldView&)
{
    // Clears to opaque black in place of a background model, so nothing else is drawn behind the
    // field.
    device.clear(true, false, nuvo::image::Color(0xFF000000u));
}

// A background model.

bool FieldVisualThemeWithBackModel::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    // The names come from the subclass constructor; a missing model leaves backModel_ empty and
    // drawBackgroundModel then draws nothing.
    backModel_ = loadThemeModel(view, backName_);
    blockTexture_ = loadThemeTexture(view, blockName_);
    return true;
}

void FieldVisualThemeWithBackModel::drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    // Unblended, so the model draws with depth testing and writing left on.
    drawBackgroundModel(device, view, backModel_, false);
}

void FieldVisualThemeCyber::setMaterial(nuvo::d3d::RenderDevice& device)
{
    // Replaces the common block material: the first three colours and the power are zero and only
    // the fourth colour is white.
    device.setMaterial({0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
}

// Forest.

namespace {

// Fog colour 94, 106, 109, starting at 3 and ending at 1.2 times the sky distance, so the forest
// closes in far nearer than the cloudy themes' 10 and 1.5.
const ThemeFog kForestFog{94, 106, 109, 3.0f, 1.2f};

} // namespace

bool FieldVisualThemeForest::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    backModel_ = loadThemeModel(view, "mesh/vt_forest_back");
    topModel_ = loadThemeModel(view, "mesh/vt_forest_block_top");
    middleModel_ = loadThemeModel(view, "mesh/vt_forest_block_mid");
    return true;
}

void FieldVisualThemeForest::drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    drawBackgroundModel(device, view, backModel_, false);
}

void FieldVisualThemeForest::drawBlock(nuvo::d3d::RenderDevice& device, FieldView&, const Box& box, int x, int y,
                                       int z, const FieldPlain& plain)
{
    // The cell above decides the piece: a solid cell at y + 1 means this block is covered and
    // takes the middle piece, otherwise it takes the top piece. When the needed piece failed to
    // load, the cell is left undrawn.
    const ModelPtr& model = BlockCell::isSolid(plain.getCell(x, y + 1, z)) ? middleModel_ : topModel_;
    if (!model)
        return;
    // Scales by half the box size and moves to its centre, so a model spanning -1 to 1 on each
    // axis fills the box; a box from (0, 0, 0) to (2, 4, 2) gives scale (1, 2, 1) at (1, 2, 1).
    const Matrix4 world = Matrix4::makeScaleTranslation((box.max - box.min) * 0.5f, (box.min + box.max) * 0.5f);
    // first forces the first subset to set its texture even when that texture is null, since last
    // also starts null; after that the texture is set again only when it changes between subsets,
    // across all meshes.
    bool first = true;
    TexturePtr last;
    for (size_t i = 0; i < model->getMeshCount(); ++i) {
        const std::shared_ptr<nuvo::d3d::Mesh> mesh = model->getMesh(i);
        // A missing mesh or one that fails to bind is skipped and the rest of the block still
        // draws.
        if (!mesh || !mesh->setToDevice(device))
            continue;
        model->setMeshTransforms(&device, mesh, world);
        for (const nuvo::d3d::MeshSubset& subset : mesh->getSubsets()) {
            const TexturePtr texture = subset.material ? subset.material->texture : nullptr;
            if (first || texture != last) {
                device.setTexture(texture, 0);
                last = texture;
                first = false;
            }
            device.drawIndexed(static_cast<int32_t>(subset.primitiveType), subset.startIndex, subset.indexCount,
                               subset.minVertexIndex, subset.vertexCount);
        }
    }
    // Leaves vertex blending off for whatever is drawn after the block.
    device.setVertexBlend(false, 0, false);
}

void FieldVisualThemeForest::beginFog(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    kForestFog.begin(device, view);
}

void FieldVisualThemeForest::endFog(nuvo::d3d::RenderDevice& device, FieldView&) { ThemeFog::end(device); }

// Galaxy.

bool FieldVisualThemeGalaxy::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    sky_.load(view, "texture/vt_galaxy_sky");
    blockTexture_ = loadThemeTexture(view, "texture/vt_galaxy_block");
    starTexture_ = loadThemeTexture(view, "texture/vt_galaxy_stars");
    // 3000 stars in a band around the horizon, drawn once from the view's engine and kept for
    // every frame.
    stars_ = generateBandStars(view.getRandomEngine(), 3000);
    return true;
}

void FieldVisualThemeGalaxy::drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    sky_.draw(device, view);
    // One unit nearer than the sky dome, which is drawn at the sky distance itself.
    drawStars(device, view, stars_, starTexture_, getSkyDistance(view) - 1.0f);
}

// Clouds.

bool FieldVisualThemeCloudy::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    // Only the first generationCount generations are used; each appends its clouds to the layer in
    // turn from the same engine, so their order decides the layout.
    clouds_.load(view, look_.cloudTexture, look_.alpha, look_.size);
    for (int i = 0; i < look_.generationCount; ++i) {
        const Generation& g = look_.generations[i];
        clouds_.generate(view.getRandomEngine(), g.count, g.h0, g.h1, g.s0, g.s1);
    }
    backModel_ = loadThemeModel(view, look_.backModel);
    blockTexture_ = loadThemeTexture(view, look_.blockTexture);
    return true;
}

void FieldVisualThemeCloudy::drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    // blendedBack is true only for the island, which draws its background model with blending and
    // without depth.
    drawBackgroundModel(device, view, backModel_, look_.blendedBack);
    // The clouds drift along x by 40 units per unit of model time and stay put along z; the layer
    // wraps them at its edges.
    clouds_.draw(device, view, view.getModelTime() * 40.0f, 0.0f);
}

namespace {

// Side of the square the clouds are scattered over and wrap within, for the blue sky, the island
// and the moon night; the dusk sky uses 20000.
constexpr float kWideSky = 10000.0f;

} // namespace

// 80 clouds below the field at heights -1500 to -1300 and 20 above at 800 to 1200, all scaled 800
// to 3000, with blue fog from 10 to 1.5 times the sky distance.
FieldVisualThemeBlueSky::FieldVisualThemeBlueSky()
    : FieldVisualThemeCloudy({"texture/vt_bluesky_cloud",
                              0.8f,
                              kWideSky,
                              {{80, -1500.0f, -1300.0f, 800.0f, 3000.0f}, {20, 800.0f, 1200.0f, 800.0f, 3000.0f}},
                              2,
                              "mesh/vt_bluesky_back",
                              "texture/vt_bluesky_block",
                              false,
                              {41, 79, 139, 10.0f, 1.5f}})
{
}

// A single generation of 300 clouds; the zeroed second entry is never read because generationCount
// is 1.
FieldVisualThemeDuskSky::FieldVisualThemeDuskSky()
    : FieldVisualThemeCloudy({"texture/vt_dusksky_cloud",
                              0.5f,
                              20000.0f,
                              {{300, -1500.0f, -1000.0f, 2000.0f, 3000.0f}, {0, 0.0f, 0.0f, 0.0f, 0.0f}},
                              1,
                              "mesh/vt_dusksky_back",
                              "texture/vt_dusksky_block",
                              false,
                              {51, 51, 51, 10.0f, 1.5f}})
{
}

void FieldVisualThemeDuskSky::setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction)
{
    // A reddish directional light and a pinkish ambient light in place of the common white
    // lighting.
    device.setDirectionalLight(0, {0.8f, 0.32f, 0.32f, 1.0f}, {0.7f, 0.28f, 0.28f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                               direction);
    device.setLightEnable(0, true);
    device.setAmbientLight({1.0f, 0.85f, 0.85f, 1.0f});
}

// The same clouds and fog as the blue sky; it differs by blending its background model and by its
// block material.
FieldVisualThemeIsland::FieldVisualThemeIsland()
    : FieldVisualThemeCloudy({"texture/vt_island_cloud",
                              0.8f,
                              kWideSky,
                              {{80, -1500.0f, -1300.0f, 800.0f, 3000.0f}, {20, 800.0f, 1200.0f, 800.0f, 3000.0f}},
                              2,
                              "mesh/vt_island_back",
                              "texture/vt_island_block",
                              true,
                              {41, 79, 139, 10.0f, 1.5f}})
{
}

void FieldVisualThemeIsland::setMaterial(nuvo::d3d::RenderDevice& device)
{
    device.setMaterial({1.0f, 1.0f, 1.0f, 1.0f}, {0.625f, 0.625f, 0.625f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                       {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
}

// MoonNight.

bool FieldVisualThemeMoonNight::loadResources(nuvo::d3d::RenderDevice&, FieldView& view)
{
    loadCommonResources(view);
    sky_.load(view, "texture/vt_moonnight_sky");
    // The moon-night clouds use no Look; they are set up directly with two generations, 32 clouds
    // below the field and 15 above.
    clouds_.load(view, "texture/vt_moonnight_cloud", 0.5f, kWideSky);
    clouds_.generate(view.getRandomEngine(), 32, -1200.0f, -1000.0f, 1000.0f, 2000.0f);
    clouds_.generate(view.getRandomEngine(), 15, 1000.0f, 1100.0f, 1000.0f, 2000.0f);
    blockTexture_ = loadThemeTexture(view, "texture/vt_moonnight_block_woodbox");
    starTexture_ = loadThemeTexture(view, "texture/vt_moonnight_stars");
    moonTexture_ = loadThemeTexture(view, "texture/vt_moonnight_moon");
    // 1000 stars spread over the whole sphere rather than a band.
    stars_ = generateSphereStars(view, 1000);
    return true;
}

// The common 70-degree tilt, turned 210 degrees about y.
Vector3 FieldVisualThemeMoonNight::getLightDirection() const { return makeThemeLightDirection(210.0f); }

void FieldVisualThemeMoonNight::setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction)
{
    device.setDirectionalLight(0, {0.6f, 0.6f, 0.7f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                               direction);
    device.setLightEnable(0, true);
    device.setAmbientLight({0.9f, 0.9f, 1.0f, 1.0f});
}

void FieldVisualThemeMoonNight::drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view)
{
    sky_.draw(device, view);
    // Order matters: stars, moon and clouds draw with depth off, so each paints over what came
    // before it.
    drawStars(device, view, stars_, starTexture_, getSkyDistance(view));
    drawMoon(device, view, moonTexture_);
    // Zero offsets, so these clouds do not drift.
    clouds_.draw(device, view, 0.0f, 0.0f);
}

} // namespace lumo
