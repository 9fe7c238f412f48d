// The field view: everything that is only needed to draw one field. This
// part holds the camera, the frame's drawing units with the builders that
// object views and effects call, the sprite table, the shared models, the
// running effects and the view's own random engine.
#pragma once

#include "field/DrawingUnit.h"
#include "field/EffectObject.h"
#include "field/FieldCamera.h"
#include "field/FieldGauge.h"
#include "field/FieldModel.h"
#include "field/FieldVisualTheme.h"
#include "field/FieldObjectView.h"
#include "image/Image.h"
#include "platform/util/ContentContext.h"
#include "render3d/RenderManager.h"
#include "render3d/SubimageBuilder.h"

#include <array>

#include <boost/shared_ptr.hpp>

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace lumo {

// One sprite of the heads-up display on the 800 x 600 virtual screen.
struct ScreenSprite {
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
    Vector4 color;
    friend bool operator==(const ScreenSprite&, const ScreenSprite&) = default;
};

// Field label and number (none when negative), play time (red from 30 s left
// down), invincible mark.
std::vector<ScreenSprite> layoutHeadsUpDisplay(int fieldNumber, double remainingSeconds, bool invincible);

class FieldView : public nuvo::d3d::RenderElement, public FieldModelDirectListener {
public:
    using Engine = boost::random::mt19937;

    static constexpr float kGaugeHoldSeconds = 2.0f;

    static constexpr float kScreenWidth = 800.0f;
    static constexpr float kScreenHeight = 600.0f;
    // Where the view joins the render manager: after the clearing element,
    // before the 2D screen.
    static constexpr int32_t kRenderOrder = 1000;

    // The content context resolves models, textures and the sprite archive by
    // name through its load path; either may be null.
    explicit FieldView(nuvo::d3d::RenderManager* manager = nullptr,
                       nuvo::util::ContentContextPtr context = nullptr);
    ~FieldView() override;
    FieldView(const FieldView&) = delete;
    FieldView& operator=(const FieldView&) = delete;

    float getScreenWidth() const { return kScreenWidth; }
    float getScreenHeight() const { return kScreenHeight; }
    float getNearDistance() const { return kSortNear; }
    float getFarDistance() const { return kSortFar; }

    // Camera.
    FieldCamera& getCamera() { return camera_; }
    const FieldCamera& getCamera() const { return camera_; }
    const Vector3& getCameraPosition() const { return camera_.getEye(); }
    const Vector3& getCameraDirection() const { return camera_.getDirection(); }
    Matrix4 makeBillboardMatrix(const Vector3& position, float size) const
    {
        return camera_.makeBillboardMatrix(position, size);
    }
    int getViewDirectionIndex(const Vector3& v) const { return camera_.getViewDirectionIndex(v); }

    // Sort keys from the camera.
    uint32_t getSortKeyForPoint(bool translucent, const Vector3& point, float bias) const;
    uint32_t getSortKeyForBox(bool translucent, const Box& box, float bias) const;

    // Sprites: a slot per id; an id is drawable when its entry has a texture.
    void setSpriteCount(int count) { sprites_.assign(count > 0 ? count : 0, SpriteEntry{}); }
    void setSprite(int id, const SpriteEntry& entry);
    // Null when the id has no drawable entry.
    const SpriteEntry* getSprite(int id) const;

    // Shared models of the helpers; empty ones make their helpers draw nothing.
    void setCubeModel(const ModelPtr& model) { cube_ = model; }
    void setSphereModel(const ModelPtr& model) { sphere_ = model; }
    const ModelPtr& getCubeModel() const { return cube_; }
    const ModelPtr& getSphereModel() const { return sphere_; }

    // The frame's units.
    DrawingUnitList& getDrawingUnits() { return units_; }
    void addDrawingUnit(const DrawingUnitPtr& unit) { units_.add(unit); }

    // Builders: each computes the key and adds the unit; a skipped call adds
    // nothing.
    void drawModel(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha, bool translucent,
                   bool specular);
    void drawModelColored(const ModelPtr& model, const Box& box, const Matrix4& world, const Vector4& color,
                          bool translucent, bool specular);
    void drawModelWithState(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha,
                            bool translucent, const AnimationStatePtr& state);
    void drawAnimatedModel(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha,
                           bool translucent, const AnimationSetPtr& set, float time, bool absolute);
    void drawAnimatedModelAtPoint(const ModelPtr& model, const Vector3& point, const Matrix4& world, float alpha,
                                  bool translucent, const AnimationSetPtr& set, float time, bool absolute);
    void drawAnimatedModelWithKey(const ModelPtr& model, uint32_t key, const Matrix4& world, float alpha,
                                  bool translucent, const AnimationSetPtr& set, float time, bool absolute);
    void drawModelWithMaterial(const ModelPtr& model, const Box& box, const Matrix4& world, bool translucent,
                               int32_t blendMode, const Vector4& diffuse, const Vector4& ambient,
                               const Vector4& specular, const Vector4& emissive, float power,
                               const AnimationStatePtr& state);
    void drawModelWithMaterialAlpha(const ModelPtr& model, const Box& box, const Matrix4& world, bool translucent,
                                    int32_t blendMode, float alpha,
                                    const std::shared_ptr<nuvo::d3d::MeshMaterial>& material);
    void drawBoxWithMaterial(const Box& box, bool translucent, int32_t blendMode, const Vector4& diffuse,
                             const Vector4& ambient, const Vector4& specular, const Vector4& emissive, float power,
                             const TexturePtr& texture);
    void drawSphereWithMaterial(const Vector3& centre, float radius, bool translucent, int32_t blendMode,
                                const Vector4& diffuse, const Vector4& ambient, const Vector4& specular,
                                const Vector4& emissive, float power);
    void drawSprite(int id, const Vector3& position, float size, int32_t blendMode, const Vector4& color,
                    float depthBias);
    void drawSpriteTransformed(int id, const Vector3& position, float size, int32_t blendMode, const Vector4& color,
                               float depthBias, const Matrix4& matrix);
    void drawPulsingSprite(float time, const Vector3& position, float depthBias, bool alternative, float scale);
    void drawFadingSpriteAnimation(float elapsed, float duration, const Vector3& position);
    // Draws at once with the cube model (or the box's own triangles).
    void drawBox(nuvo::d3d::RenderDevice& device, const Box& box) const;

    // Effects: owned from now on; an empty pointer is ignored.
    void addEffect(const EffectPtr& effect);
    const std::vector<EffectPtr>& getEffects() const { return effects_; }
    // Every effect's update, then the finished ones removed.
    void updateEffects(float dt);
    // Every running effect's units.
    void buildEffectDrawingUnits();

    // The field drawn; may be empty. With a model the view listens to it,
    // takes its camera and its theme (the default name when it names none).
    void setFieldModel(const boost::shared_ptr<FieldModel>& model, int fieldNumber,
                       const std::string& defaultThemeName);
    void setModel(const boost::shared_ptr<FieldModel>& model) { setFieldModel(model, -1, {}); }
    const boost::shared_ptr<FieldModel>& getModel() const { return model_; }
    int getFieldNumber() const { return fieldNumber_; }

    // The theme of that name; none while no themes are built in.
    void setVisualTheme(const std::string& name);
    void setTheme(const FieldVisualThemePtr& theme) { theme_ = theme; }
    const FieldVisualThemePtr& getTheme() const { return theme_; }

    // After every model step.
    void onFieldModelUpdated(FieldModel* model, float dt) override;
    // Camera target, preview pose, player gauge and a redraw request.
    void updateCameraTarget();
    void setCameraSubTarget(const FieldObjectPtr& object, const Vector3& offset, std::optional<float> maximum)
    {
        camera_.setSubTarget(object, offset, maximum);
    }

    // Gauges (none without a gauge creator).
    void createGauges();
    void setTopGaugeTarget(const FieldObjectPtr& object);
    const FieldGaugePtr& getPlayerGauge() const { return playerGauge_; }
    const FieldGaugePtr& getTopGauge() const { return topGauge_; }
    const std::vector<FieldGaugePtr>& getEnemyGauges() const { return enemyGauges_; }
    // Events 16 and 17 of the step show a small gauge over their subject.
    void showDamageGauges(const FieldModel& model);
    // The small gauges whose target is in front of the camera and on screen,
    // placed at the target's head.
    void drawEnemyGauges(nuvo::d3d::RenderDevice& device);
    void setViewProjection(const Matrix4& viewProjection) { viewProjection_ = viewProjection; }

    // The theme's resources (false when they fail, and nothing more is
    // loaded), the shared models and the rainbow texture, the sprite
    // archive's first 230 sprites, the gauges and the 800 x 600 offscreen
    // target.
    bool loadResources(nuvo::d3d::RenderDevice& device);
    const nuvo::util::ContentContextPtr& getContentContext() const { return context_; }
    // The sprite archive as the load path found it; "" without a readable one.
    const std::string& getSpriteArchivePath() const { return spriteArchivePath_; }
    // Those ids from the archive into the packer; they become drawable when
    // the sprites are next packed (at the start of every frame).
    void loadSpriteImages(int first, int last);

    // The whole frame; nothing without a theme.
    void render(nuvo::d3d::RenderDevice& device) override;
    // The 800 x 600 target the frame is drawn into, copied to the screen at
    // the end of the frame.
    void setOffscreenTarget(const TexturePtr& texture) { offscreen_ = texture; }
    const TexturePtr& getOffscreenTarget() const { return offscreen_; }
    // The last frame drawn; empty without a target or when it cannot be read.
    nuvo::image::ImagePtr getScreenShot() const;
    void setRainbowTexture(const TexturePtr& texture) { rainbowTexture_ = texture; }
    void setExitDoorModel(const ModelPtr& model) { exitDoor_ = model; }
    const ModelPtr& getExitDoorModel() const { return exitDoor_; }
    const TexturePtr& getRainbowTexture() const { return rainbowTexture_; }
    float getDrawTimeStep() const { return drawTimeStep_; }
    int32_t getDrawnStepCount() const { return drawnStepCount_; }
    const Matrix4& getViewMatrix() const { return view_; }
    const Matrix4& getProjectionMatrix() const { return projection_; }
    const Matrix4& getViewProjectionMatrix() const { return viewProjection_; }
    // At least one corner inside every frustum plane of the last render.
    bool isBoxInFrustum(const Box& box) const;
    // A sprite by id at a point of the 800 x 600 virtual screen.
    void drawScreenSprite(nuvo::d3d::RenderDevice& device, int id, float x, float y, int32_t blendMode,
                          const Vector4& color);

    // The model's elapsed play time; 0 without a model.
    float getModelTime() const;

    // Object views: loaded once per type id and cached, a failed one as empty.
    FieldObjectViewPtr loadObjectView(nuvo::d3d::RenderDevice& device, const nuvo::util::Guid& typeId);
    // The views of every active object (prepared when asked), then the
    // requested sprites packed into the table.
    void loadObjectViews(nuvo::d3d::RenderDevice& device, bool prepare);
    void buildObjectDrawingUnits(nuvo::d3d::RenderDevice& device);
    void updateObjectViewEffects(float dt);
    const std::map<nuvo::util::Guid, FieldObjectViewPtr>& getViewCache() const { return viewCache_; }

    // Sprite images waiting to be packed into the table; an empty image is
    // ignored.
    nuvo::d3d::SubimageBuilder& getSpritePacker() { return packer_; }
    void packSprites(nuvo::d3d::RenderDevice& device);

    Engine& getRandomEngine() { return engine_; }
    // Uniform on the unit sphere.
    Vector3 randomDirection();

private:
    void openSpriteArchive();
    void placeGauges();

    nuvo::d3d::RenderManager* manager_;
    nuvo::util::ContentContextPtr context_;
    boost::shared_ptr<FieldModel> model_;
    int fieldNumber_ = -1;
    FieldVisualThemePtr theme_;
    double lastDrawnModelTime_ = 0.0;
    FieldGaugePtr playerGauge_;
    FieldGaugePtr topGauge_;
    std::vector<FieldGaugePtr> enemyGauges_;
    Matrix4 view_;
    Matrix4 projection_;
    Matrix4 viewProjection_;
    std::array<Vector4, 6> frustum_{};
    TexturePtr offscreen_;
    TexturePtr rainbowTexture_;
    ModelPtr exitDoor_;
    float drawTimeStep_ = 0.0f;
    int32_t drawnStepCount_ = 0;
    std::map<nuvo::util::Guid, FieldObjectViewPtr> viewCache_;
    std::string spriteArchivePath_;
    int spriteArchiveCount_ = 0;
    nuvo::d3d::SubimageBuilder packer_;
    FieldCamera camera_;
    std::vector<SpriteEntry> sprites_;
    ModelPtr cube_;
    ModelPtr sphere_;
    DrawingUnitList units_;
    std::vector<EffectPtr> effects_;
    Engine engine_{5489u};
};

} // namespace lumo
