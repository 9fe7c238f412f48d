// The field view's model following: the model and theme, the step update,
// gauges and the heads-up display layout.
#include "field/FieldView.h"

#include "render3d/RenderManager.h"

#include <cmath>

namespace lumo {

namespace {

// The timer turns from kWhite to kRed at 30.00 seconds or less.
const Vector4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Vector4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

} // namespace

FieldView::FieldView(nuvo::d3d::RenderManager* manager, nuvo::util::ContentContextPtr context)
    : manager_(manager), context_(std::move(context))
{
}

// An empty model runs setFieldModel's detach step, which calls removeDirectListener on the
// attached model before the view is destroyed.
FieldView::~FieldView() { setFieldModel(nullptr, -1, {}); }

// Attaching seeds the draw-time baseline, sets the camera from the model and picks the theme; an
// empty model leaves camera and theme unchanged.
void FieldView::setFieldModel(const boost::shared_ptr<FieldModel>& model, int fieldNumber,
                              const std::string& defaultThemeName)
{
    if (model_)
        model_->removeDirectListener(this);
    model_ = model;
    fieldNumber_ = fieldNumber;
    if (!model_)
        return;
    model_->addDirectListener(this);
    // render measures drawTimeStep_ from this value, so the first frame does not count time from
    // an earlier model.
    lastDrawnModelTime_ = model_->getClockSeconds();
    camera_.init(model_->getCameraPitch(), model_->getCameraDistance(), model_->getFieldOfView(),
                 model_->getCameraTranslation());
    const std::string& name = model_->getVisualThemeName();
    // An empty model theme name falls back to the default; createFieldVisualTheme turns unknown
    // names into MoonNight.
    setVisualTheme(name.empty() ? defaultThemeName : name);
}

void FieldView::setVisualTheme(const std::string& name) { theme_ = createFieldVisualTheme(name); }

float FieldView::getModelTime() const { return model_ ? static_cast<float>(model_->getElapsedTime()) : 0.0f; }

void FieldView::createGauges()
{
    playerGauge_ = createFieldGauge();
    topGauge_ = createFieldGauge();
    placeGauges();
}

// Positions use the -1..1 screen space that drawEnemyGauges also uses: bottom left for the player
// gauge, top left for the top gauge.
void FieldView::placeGauges()
{
    if (playerGauge_) {
        playerGauge_->setPosition(-0.92f, -0.8933333f);
        if (model_)
            playerGauge_->setTarget(model_->getPlayer(), 0);
    }
    if (topGauge_)
        topGauge_->setPosition(-0.92f, 0.93333334f);
}

void FieldView::setTopGaugeTarget(const FieldObjectPtr& object)
{
    if (topGauge_)
        topGauge_->setTarget(object, 0);
}

void FieldView::updateCameraTarget()
{
    if (!model_)
        return;
    const FieldObjectPtr player = model_->getPlayer();
    // The camera gets a new target only when the player object changes.
    if (player != camera_.getTarget())
        camera_.setTarget(player);
    if (model_->isWaitingForStart()) {
        camera_.setPreviewPose(model_->getPreviewElapsed(), model_->getPreviewDuration(),
                               model_->getPreviewBeginDistance(), model_->getPreviewBeginPitch(),
                               model_->getPreviewBeginYaw());
    }
    if (playerGauge_ && !playerGauge_->hasTarget())
        playerGauge_->setTarget(player, 0);
    if (manager_)
        manager_->requestRedraw();
}

void FieldView::onFieldModelUpdated(FieldModel* model, float dt)
{
    if (!model_ || model != model_.get())
        return;
    updateCameraTarget();
    if (!model_->isWaitingForStart()) {
        // At clock zero the camera jumps to its pose instead of easing toward it.
        if (model_->getClockSeconds() != 0.0)
            camera_.follow(dt);
        else
            camera_.snap();
    }
    updateObjectViewEffects(dt);
    // This runs before the gauge updates, so a gauge made this step is updated in the same step.
    showDamageGauges(*model_);
    if (playerGauge_)
        playerGauge_->update(dt);
    if (topGauge_)
        topGauge_->update(dt);
    for (const FieldGaugePtr& gauge : enemyGauges_)
        gauge->update(dt);
    // Gauges left without a target after their update are dropped.
    std::erase_if(enemyGauges_, [](const FieldGaugePtr& g) { return !g->hasTarget(); });
    updateEffects(dt);
    if (manager_)
        manager_->requestRedraw();
}

void FieldView::showDamageGauges(const FieldModel& model)
{
    for (int i = 0; i < model.getEventCount(); ++i) {
        const FieldEvent& event = model.getEvent(i);
        // Only events of kind 16 or 17 make gauges, and an object already shown by the top gauge
        // gets none.
        if (event.kind != 16 && event.kind != 17)
            continue;
        if (topGauge_ && topGauge_->isTarget(event.subject.get()))
            continue;
        FieldGaugePtr existing;
        for (const FieldGaugePtr& gauge : enemyGauges_) {
            if (gauge->isTarget(event.subject.get())) {
                existing = gauge;
                break;
            }
        }
        // A repeated subject, even within one step, only restarts its gauge's hold.
        if (existing) {
            existing->setHoldTime(kGaugeHoldSeconds);
            continue;
        }
        FieldGaugePtr gauge = createFieldGauge();
        if (!gauge)
            continue;
        gauge->setTarget(event.subject, event.value);
        gauge->setHoldTime(kGaugeHoldSeconds);
        enemyGauges_.push_back(gauge);
    }
}

void FieldView::drawEnemyGauges(nuvo::d3d::RenderDevice& device)
{
    for (const FieldGaugePtr& gauge : enemyGauges_) {
        const FieldObjectPtr target = gauge->getTarget();
        if (!target)
            continue;
        const Box box = target->getWorldBounds();
        Vector3 p{box.getCenterX(), box.max.y + 1.0f, box.getCenterZ()};
        const Vector3 v = getCameraPosition() - p;
        const float len = nuvo::math::vecmath::length(v);
        // The anchor moves toward the camera by up to 3 units but never within 2 of it: at
        // distance 10 it moves 3, and at distance 4 it moves 2.
        if (len > 2.0f)
            p = p + v * (std::min(len - 2.0f, 3.0f) / len);
        // With the division by w; behind the camera w is negative.
        const auto& m = viewProjection_.m;
        // Row-vector product with viewProjection_, which render sets before it calls this.
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        if (w == 0.0f)
            continue;
        const float sx = x / w, sy = y / w, sz = z / w;
        // Anchors outside -1..1 in x or y, or with depth not in (0, 1], are not drawn this frame.
        if (sx >= -1.0f && sx <= 1.0f && sy >= -1.0f && sy <= 1.0f && sz > 0.0f && sz <= 1.0f) {
            gauge->setPosition(sx, sy);
            gauge->setDepth(sz);
            gauge->drawSmall(device);
        }
    }
}

// Sprite ids with layout-pixel x, y and a colour: the field label and number when fieldNumber is
// not negative, the timer, and the invincible mark.
std::vector<ScreenSprite> layoutHeadsUpDisplay(int fieldNumber, double remainingSeconds, bool invincible)
{
    std::vector<ScreenSprite> out;
    if (fieldNumber >= 0) {
        out.push_back({14, 504, 4, kWhite});
        // Digit d uses sprite id d + 3, and only the last three digits show, so 7 gives ids 3, 3,
        // 10.
        out.push_back({fieldNumber / 100 % 10 + 3, 572, 2, kWhite});
        out.push_back({fieldNumber / 10 % 10 + 3, 587, 2, kWhite});
        out.push_back({fieldNumber % 10 + 3, 602, 2, kWhite});
    }
    double hundredths = std::floor(remainingSeconds * 100.0 + 0.5);
    // NaN and negative times show as zero, and the upper clamp keeps the int conversion in range.
    if (!(hundredths >= 0.0))
        hundredths = 0.0;
    if (hundredths > 2147483647.0)
        hundredths = 2147483647.0;
    const int c = static_cast<int>(hundredths);
    const Vector4 color = c > 3000 ? kWhite : kRed;
    out.push_back({13, 634, 4, color});
    // Example: 83.456 s rounds to 8346 hundredths, giving minute digits 0 1, second digits 2 3 (83
    // % 60) and hundredth digits 4 6.
    out.push_back({c / 60000 % 10 + 3, 686, 2, color});
    out.push_back({c / 6000 % 10 + 3, 701, 2, color});
    out.push_back({1, 716, 2, color});
    out.push_back({(c / 100 % 60) / 10 + 3, 723, 2, color});
    out.push_back({(c / 100 % 60) % 10 + 3, 738, 2, color});
    out.push_back({2, 753, 2, color});
    out.push_back({(c % 100) / 10 + 3, 760, 2, color});
    out.push_back({c % 10 + 3, 775, 2, color});
    if (invincible)
        out.push_back({15, 720, 560, kWhite});
    return out;
}

} // namespace lumo
