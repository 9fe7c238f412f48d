/*
 * Draws the ordinary enemies and the patrol shooters' bullet. Each view loads either a range of
 * sprite frames or the shared ghost mesh in loadResources. Then buildDrawingUnits casts the object
 * to its enemy type, returns if the cast fails, and decides what to draw. Most views draw the
 * fading death cloud in place of a dead body. A live sprite's frame is chosen by phase (asleep,
 * waking, awake) plus a block for the direction the enemy faces, and it is tinted red after damage
 * and marked while asleep. The registrars at the end pair each type id with the factory of its
 * view.
 */
#include "game/views/EnemyViews.h"

#include "game/objects/EnemyBullets.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/EnemyWalkers.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

// The fade-out test runs first, so it wins when the two ramps overlap on a short life. With
// lifeTime 2, fadeIn 0.125 and fadeOut 0.125, time 0.0625 gives 0.0625 / 0.125 = 0.5, and time
// 1.9375 gives 1 - (1.9375 - 1.875) / 0.125 = 0.5.
float getBulletAlpha(float time, float lifeTime, float fadeIn, float fadeOut)
{
    if (time > lifeTime - fadeOut)
        return 1.0f - (time - (lifeTime - fadeOut)) / fadeOut;
    if (time < fadeIn)
        return time / fadeIn;
    return 1.0f;
}

// A pink tint (red kept, green and blue halved) for half a second after a hit, otherwise white;
// the caller's alpha passes through unchanged.
Vector4 getDamageTint(const Enemy& enemy, float alpha)
{
    return enemy.isDamagedWithin(0.5f) ? Vector4(1.0f, 0.5f, 0.5f, alpha) : Vector4(1.0f, 1.0f, 1.0f, alpha);
}

// The pulse clock is the sleep time minus 1.5, so it reaches 0 when 1.5 s of sleep remain, which
// is when wakeFrame's waking frames begin.
void drawSleepingMark(lumo::FieldView& view, const Enemy& enemy, const Vector3& position, float depthBias,
                      bool alternative, float scale)
{
    view.drawPulsingSprite(enemy.getSleepTime() - 1.5f, position, depthBias, alternative, scale);
}

// When d is flat (d.y = 0), the test reduces to the y component of the camera direction crossed
// with d. Its sign tells which side of the view direction the facing lies on. With the camera
// along (0,0,1), d = (1,0,0) gives 1 (turned) and d = (-1,0,0) gives -1 (not turned).
bool isMarkTurned(const lumo::FieldView& view, const Vector3& d)
{
    const Vector3& c = view.getCameraDirection();
    return c.z * d.x + c.y * d.y - c.x * d.z > 0.0f;
}

// Returns true only when it has drawn the cloud, so callers can write "if (!enemy ||
// drawDeathCloudIfDead(...)) return;" and skip the living body.
bool drawDeathCloudIfDead(lumo::FieldView& view, Enemy& enemy)
{
    if (!enemy.isDead())
        return false;
    view.drawFadingSpriteAnimation(enemy.getTimeSinceDeath(), enemy.getDeathDuration(), getWorldCentre(enemy));
    return true;
}

namespace {

// Depth biases passed with the sleeping mark: the full value for the larger sprites and half of it
// for the small ones.
constexpr float kMarkBias = -0.1f;
constexpr float kSmallMarkBias = -0.05f;

// The frame of the enemy's phase: asleep, waking up or awake.
int byPhase(const Enemy& enemy, int asleep, int waking, int awake)
{
    // Every argument is evaluated before the call, so the caller computes all three frames and
    // this function only picks one.
    if (!enemy.isSleeping())
        return awake;
    return enemy.isWakingUp() ? waking : asleep;
}

int ticksOf(const Enemy& enemy) { return toTicks(enemy.getTime()); }

// The waking-up frames played once over the last 1.5 s of sleep.
int wakeFrame(const Enemy& enemy, int first, int last)
{
    return lumo::interpolateFrameIndex(1.5f - enemy.getSleepTime(), 0.0f, 1.5f, first, last);
}

int loopFrame(const Enemy& enemy, float period, int first, int last)
{
    return lumo::getLoopFrame(enemy.getTime(), period, first, last);
}

// The direction block of the enemy's facing seen from the camera.
int blockOf(lumo::FieldView& view, const Enemy& enemy, int length)
{
    // Sprite sheets store one block of `length` frames per view direction. Enemy02 uses 6-frame
    // blocks, so direction index 2 moves every frame forward by 12.
    return length * view.getViewDirectionIndex(enemy.getFacing());
}

// The sprite with the damage tint, and the mark while asleep and not yet
// waking.
void drawSpriteEnemy(lumo::FieldView& view, const Enemy& enemy, int frame, float scale, const Vector3& markOffset,
                     float markBias)
{
    // The mark is offset from the enemy's position and is never drawn mirrored. Once waking
    // starts, the mark disappears while the waking frames play.
    view.drawSprite(frame, enemy.getPosition(), scale, 0, getDamageTint(enemy), 0.0f);
    if (enemy.isSleeping() && !enemy.isWakingUp())
        drawSleepingMark(view, enemy, enemy.getPosition() + markOffset, markBias, false, 1.0f);
}

// The patrolling shooters: a looping sleep, waking frames, then walking,
// shooting (and shielding) frames in twelve-frame direction blocks.
struct ShooterFrames {
    // First frames (and last frames where given) of each run. The sleep loop always takes the four
    // frames starting at sleepFirst.
    int sleepFirst, wakeFirst, wakeLast, walkFirst, walkLast, shootFirst, shootLast;
    // The three frames of raising the shield; 0 for a shooter without one.
    int shieldFirst;
};

// Sleep and wake frames are used as they are, and only awake frames get the 12-frame direction
// block. The shield run is chosen only when shieldFirst is nonzero, so a shooter without a shield
// keeps walking while it is in kShield. For Enemy03 the table gives sleep 274–277, wake 278–290,
// walk 291–296, shoot 297–299 and shield 300–302; the awake frames from 291 to 302 fill exactly
// one block of 12.
int shooterFrame(lumo::FieldView& view, const PatrolShooter& enemy, const ShooterFrames& f)
{
    if (enemy.isSleeping())
        return enemy.isWakingUp() ? wakeFrame(enemy, f.wakeFirst, f.wakeLast)
                                  : loopFrame(enemy, 0.5f, f.sleepFirst, f.sleepFirst + 3);
    // Shoot and shield frames run once from the start of the state, over 0.2 s and 0.3 s.
    const float t = enemy.getTimeInState();
    int frame = 0;
    if (enemy.getState() == PatrolShooter::kShield && f.shieldFirst != 0)
        frame = lumo::interpolateFrameIndex(t, 0.0f, 0.3f, f.shieldFirst, f.shieldFirst + 2);
    else if (enemy.getState() == PatrolShooter::kShoot)
        frame = lumo::interpolateFrameIndex(t, 0.0f, 0.2f, f.shootFirst, f.shootLast);
    else
        frame = loopFrame(enemy, 1.0f / 3.0f, f.walkFirst, f.walkLast);
    // Walk, shoot and shield frames all sit inside the same direction block.
    return frame + blockOf(view, enemy, 12);
}

const Vector3 kShooterMark{-0.05f, 0.8f, 0.0f};

// dynamic_cast yields null both for an object of another type and for an empty pointer, so a
// single test in each view covers both cases.
template <class Model>
Model* as(const lumo::FieldObjectPtr& object)
{
    return dynamic_cast<Model*>(object.get());
}

// Enemy00 and Enemy11 each load their own pointer to this same mesh.
lumo::ModelPtr loadGhostModel(lumo::FieldView& view) { return loadViewModel(view, "mesh/ghost"); }

} // namespace

bool Enemy00View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadGhostModel(view);
    return true;
}

void Enemy00View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    const auto* enemy = as<Enemy00>(object);
    if (!enemy)
        return;
    // A quarter turn one way or the other, depending only on the sign of x in the flight
    // direction. Zero counts as positive. This view draws no death cloud and no mark.
    const float yaw = enemy->getFlightDirection().x >= 0.0f ? -1.5707964f : 1.5707964f;
    const Matrix4 world = nuvo::math::vecmath::mul(Matrix4::makeRotationY(yaw),
                                                   Matrix4::makeScaleTranslation(0.75f, enemy->getPosition()));
    view.drawModel(model_, enemy->getWorldBounds(), world, 1.0f, false, false);
}

bool Enemy11View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadGhostModel(view);
    return true;
}

void Enemy11View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy11>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    const Vector3& chase = enemy->getChaseDirection();
    // The chase direction is flattened to the ground plane and normalized. A near-zero length
    // falls back to +z, so the division never runs on zero.
    const float length = std::sqrt(chase.x * chase.x + chase.z * chase.z);
    const Vector3 d = length < 1e-6f ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(chase.x / length, 0.0f, chase.z / length);
    // Rows (-d.z,0,d.x), (0,1,0), (-d.x,0,-d.z): a turn about y built from d. For d = (0,0,1), x
    // and z both flip, which is a half turn.
    const Matrix4 turn{-d.z, 0.0f, d.x, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -d.x, 0.0f, -d.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix4 world =
        nuvo::math::vecmath::mul(turn, Matrix4::makeScaleTranslation(0.75f, enemy->getPosition()));
    view.drawModel(model_, enemy->getWorldBounds(), world, 1.0f, false, false);
    // Unlike drawSpriteEnemy, the mark stays through waking. It sits 0.55 above the body and 0.4
    // along the facing, and it is mirrored when the facing is turned relative to the camera.
    if (enemy->isSleeping())
        drawSleepingMark(view, *enemy, enemy->getPosition() + Vector3(0.0f, 0.55f, 0.0f) + d * 0.4f, 0.0f,
                         isMarkTurned(view, d), 1.0f);
}

bool Enemy01View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(232, 249);
    return true;
}

void Enemy01View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    // The type check only gates the call; the shared walker routine gets the untyped object and
    // the first frame of this enemy's range.
    if (as<Enemy01>(object))
        drawWalkingEnemySprite(object, view, 232);
}

bool Enemy14View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(564, 581);
    return true;
}

void Enemy14View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    if (as<Enemy14>(object))
        drawWalkingEnemySprite(object, view, 564);
}

bool Enemy15View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(582, 599);
    return true;
}

void Enemy15View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    if (as<Enemy15>(object))
        drawWalkingEnemySprite(object, view, 582);
}

bool Enemy02View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(250, 273);
    return true;
}

void Enemy02View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy02>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // Direction blocks of 6 frames apply in every phase: four walk frames cycling every 20 ticks,
    // then the sleep frame and the wake frame. 250–273 holds four such blocks.
    const int frame = blockOf(view, *enemy, 6) +
                      byPhase(*enemy, 254, 255, getCycleFrame(ticksOf(*enemy), 20, 250, 253));
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale,
                    Vector3(0.0f, 0.3f, 0.0f) + enemy->getFacing() * 0.3f, kMarkBias);
}

bool Enemy03View::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    view.loadSpriteImages(274, 338);
    // Also loads the view of the bullets this enemy fires, alongside its own frames.
    view.loadObjectView(device, Enemy03Bullet::typeId());
    return true;
}

void Enemy03View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy03>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    drawSpriteEnemy(view, *enemy, shooterFrame(view, *enemy, {274, 278, 290, 291, 296, 297, 299, 300}),
                    kEnemySpriteScale, kShooterMark, kMarkBias);
    // The shield sphere is drawn after the sprite whenever the state is kShield, at the enemy's
    // position with its current shield radius.
    if (enemy->getState() == PatrolShooter::kShield) {
        view.drawSphereWithMaterial(enemy->getPosition(), enemy->getShieldRadius(), true, 1, {0.5f, 0.5f, 0.7f, 0.75f},
                                    {0.3f, 0.3f, 0.3f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                                    8.0f);
    }
}

bool Enemy04View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(339, 348);
    return true;
}

void Enemy04View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy04>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // Here the 2-frame direction block is added only to the awake cycle. Sleep (339) and wake
    // (340) are single frames that do not depend on direction.
    const int frame =
        byPhase(*enemy, 339, 340, getCycleFrame(ticksOf(*enemy), 40, 341, 342) + blockOf(view, *enemy, 2));
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale, {0.0f, 0.5f, 0.0f}, kMarkBias);
}

bool Enemy05View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(349, 372);
    return true;
}

void Enemy05View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy05>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // The running direction of its plain stands for its facing.
    const Vector3 axis = enemy->getCurrentPlainAxis();
    // A quarter turn about y of the plain's axis: axis (1,0,0) gives a = (0,0,-1). The direction
    // block and the mark offset both use a.
    const Vector3 a{axis.z, axis.y, -axis.x};
    const int frame = 6 * view.getViewDirectionIndex(a) +
                      byPhase(*enemy, 353, 354, getCycleFrame(ticksOf(*enemy), 20, 349, 352));
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale, Vector3(0.0f, 0.3f, 0.0f) + a * 0.3f, kMarkBias);
}

bool Enemy06View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(373, 382);
    return true;
}

void Enemy06View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy06>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    const int frame =
        byPhase(*enemy, 373, 374, getCycleFrame(ticksOf(*enemy), 20, 375, 376) + blockOf(view, *enemy, 2));
    // The mark sits on the sprite's own plane: right, up and a little
    // towards the camera.
    const Vector3 mark =
        nuvo::math::vecmath::transformPoint(view.makeBillboardMatrix(enemy->getPosition(), 1.0f), {0.17f, 1.27f, -0.1f});
    drawSpriteEnemy(view, *enemy, frame, kEnemy06SpriteScale, mark - enemy->getPosition(), kMarkBias);
}

bool Enemy07View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(383, 422);
    return true;
}

void Enemy07View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy07>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // In the alarm state the cycle is three frames every 10 ticks, otherwise four frames every 30.
    // Seven frames per direction hold both cycles.
    const int awake = (enemy->getState() == Enemy07::kAlarm ? getCycleFrame(ticksOf(*enemy), 10, 399, 401)
                                                            : getCycleFrame(ticksOf(*enemy), 30, 395, 398)) +
                      blockOf(view, *enemy, 7);
    const int frame = byPhase(*enemy, 383, wakeFrame(*enemy, 384, 394), awake);
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale, {0.0f, 0.5f, 0.0f}, kMarkBias);
}

bool Enemy08View::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    view.loadSpriteImages(423, 487);
    view.loadObjectView(device, Enemy03Bullet::typeId());
    return true;
}

void Enemy08View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy08>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // A 0 for shieldFirst: this shooter keeps its walk frames in kShield and draws no sphere.
    drawSpriteEnemy(view, *enemy, shooterFrame(view, *enemy, {423, 427, 439, 440, 445, 446, 448, 0}),
                    kEnemySpriteScale, kShooterMark, kMarkBias);
}

bool Enemy09View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(488, 511);
    return true;
}

void Enemy09View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy09>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    const int frame = byPhase(*enemy, 488, wakeFrame(*enemy, 489, 495),
                              getCycleFrame(ticksOf(*enemy), 20, 496, 499) + blockOf(view, *enemy, 4));
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale, {0.0f, 0.08f, 0.0f}, kSmallMarkBias);
}

bool Enemy10View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(512, 542);
    return true;
}

void Enemy10View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy10>(object);
    if (!enemy)
        return;
    // This check must come before drawDeathCloudIfDead, which would take every dead enemy. Once
    // exploded, the explosion sprites grow over the blast radius using the time spent in the
    // state.
    if (enemy->isDead() && enemy->hasExploded()) {
        drawExplosionSprites(view, enemy->getPosition(), Enemy10::kBlastRadius, enemy->getTimeInState(), 1.0f);
        return;
    }
    if (drawDeathCloudIfDead(view, *enemy))
        return;
    // Its sleep is a six-frame loop over 1 s rather than one still frame; waking plays 518–526
    // once.
    const int frame = byPhase(*enemy, loopFrame(*enemy, 1.0f, 512, 517), wakeFrame(*enemy, 518, 526),
                              getCycleFrame(ticksOf(*enemy), 24, 527, 530) + blockOf(view, *enemy, 4));
    drawSpriteEnemy(view, *enemy, frame, kEnemySpriteScale, {0.0f, 0.2f, 0.0f}, kSmallMarkBias);
}

bool Enemy13View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(543, 563);
    return true;
}

void Enemy13View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy13>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // Its waking frames run over the first 0.8 s of the warning, then hold.
    const int waking = lumo::interpolateFrameIndex(1.5f - enemy->getSleepTime(), 0.0f, 0.8f, 544, 551);
    // The direction comes from the plain's axis, not the facing, in blocks of 3 frames.
    const int awake = getCycleFrame(ticksOf(*enemy), 20, 552, 554) +
                      3 * view.getViewDirectionIndex(enemy->getPlainAxis());
    drawSpriteEnemy(view, *enemy, byPhase(*enemy, 543, waking, awake), kEnemySpriteScale, {0.0f, 0.2f, 0.0f},
                    kSmallMarkBias);
}

bool Enemy16View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(600, 621);
    return true;
}

void Enemy16View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy16>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    const Vector3 mark = Vector3(0.0f, 0.3f, 0.0f) + enemy->getFacing() * 0.3f;
    if (enemy->isSleeping()) {
        // While sleeping it uses one of two frames that do not depend on direction. The mark is
        // left to drawSpriteEnemy, which hides it once waking starts.
        drawSpriteEnemy(view, *enemy, enemy->isWakingUp() ? 601 : 600, kEnemy16SpriteScale, mark, kMarkBias);
        return;
    }
    // Appearing (state 0) it grows from thin, tall and clear to its shape
    // within 0.25 s; leaving (state 2) it goes the other way.
    const int32_t state = enemy->getState();
    const float t = enemy->getTimeInState();
    // Outside kStart and kLeaving, k stays 0 and the sprite is drawn at its plain shape. Awake, no
    // sleeping mark is drawn.
    float k = 0.0f;
    if (state == Enemy16::kStart)
        k = std::max(0.0f, 1.0f - t / 0.25f);
    else if (state == Enemy16::kLeaving)
        k = std::min(1.0f, t / 0.25f);
    const bool squashed = state == Enemy16::kStart || state == Enemy16::kLeaving;
    // At k = 1 the sprite is invisible, has zero width and is three times as tall. At k = 0.5
    // (0.125 s into kStart) alpha and width are 0.5 and height is 1 + 2·0.25 = 1.5.
    const float alpha = squashed ? 1.0f - k : 1.0f;
    const float width = squashed ? 1.0f - k : 1.0f;
    const float height = squashed ? 1.0f + 2.0f * k * k : 1.0f;
    // Five frames loop every 0.25 s, with 5-frame direction blocks.
    const int frame = loopFrame(*enemy, 0.25f, 602, 606) + blockOf(view, *enemy, 5);
    view.drawSpriteTransformed(frame, enemy->getPosition(), kEnemy16SpriteScale, 0, getDamageTint(*enemy, alpha),
                               0.0f, Matrix4::makeScale(width, height, 1.0f, 1.0f));
}

bool Enemy17View::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    view.loadSpriteImages(622, 686);
    view.loadObjectView(device, Enemy03Bullet::typeId());
    return true;
}

void Enemy17View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    auto* enemy = as<Enemy17>(object);
    if (!enemy || drawDeathCloudIfDead(view, *enemy))
        return;
    // Uses the same shooter table as the others, without a shield run.
    drawSpriteEnemy(view, *enemy, shooterFrame(view, *enemy, {622, 626, 638, 639, 644, 645, 647, 0}),
                    kEnemySpriteScale, kShooterMark, kMarkBias);
}

// Nothing to load; frame 24 is expected to be loaded already by the views that use it.
bool Enemy03BulletView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView&) { return true; }

void Enemy03BulletView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                          lumo::FieldView& view)
{
    const auto* bullet = as<Enemy03Bullet>(object);
    if (!bullet)
        return;
    // Fades in over the first 0.125 s and out over the last 0.125 s of its life.
    const float alpha = getBulletAlpha(bullet->getTime(), bullet->getLifeTime(), 0.125f, 0.125f);
    // The sprite scale follows the bullet's radius, one sixteenth of it.
    view.drawSprite(24, bullet->getPosition(), bullet->getRadius() * 0.0625f, 1, {1.0f, 1.0f, 1.0f, alpha}, 0.0f);
}

namespace {

// These objects are built during static initialization, and each one pairs a type id with the
// factory of its view.
const ObjectViewRegistrar enemy00ViewRegistrar(Enemy00::typeId(), createView<Enemy00View>);
const ObjectViewRegistrar enemy01ViewRegistrar(Enemy01::typeId(), createView<Enemy01View>);
const ObjectViewRegistrar enemy02ViewRegistrar(Enemy02::typeId(), createView<Enemy02View>);
const ObjectViewRegistrar enemy03ViewRegistrar(Enemy03::typeId(), createView<Enemy03View>);
const ObjectViewRegistrar enemy03BulletViewRegistrar(Enemy03Bullet::typeId(), createView<Enemy03BulletView>);
const ObjectViewRegistrar enemy04ViewRegistrar(Enemy04::typeId(), createView<Enemy04View>);
const ObjectViewRegistrar enemy05ViewRegistrar(Enemy05::typeId(), createView<Enemy05View>);
const ObjectViewRegistrar enemy06ViewRegistrar(Enemy06::typeId(), createView<Enemy06View>);
const ObjectViewRegistrar enemy07ViewRegistrar(Enemy07::typeId(), createView<Enemy07View>);
const ObjectViewRegistrar enemy08ViewRegistrar(Enemy08::typeId(), createView<Enemy08View>);
const ObjectViewRegistrar enemy09ViewRegistrar(Enemy09::typeId(), createView<Enemy09View>);
const ObjectViewRegistrar enemy10ViewRegistrar(Enemy10::typeId(), createView<Enemy10View>);
const ObjectViewRegistrar enemy11ViewRegistrar(Enemy11::typeId(), createView<Enemy11View>);
const ObjectViewRegistrar enemy13ViewRegistrar(Enemy13::typeId(), createView<Enemy13View>);
const ObjectViewRegistrar enemy14ViewRegistrar(Enemy14::typeId(), createView<Enemy14View>);
const ObjectViewRegistrar enemy15ViewRegistrar(Enemy15::typeId(), createView<Enemy15View>);
const ObjectViewRegistrar enemy16ViewRegistrar(Enemy16::typeId(), createView<Enemy16View>);
const ObjectViewRegistrar enemy17ViewRegistrar(Enemy17::typeId(), createView<Enemy17View>);

} // namespace

} // namespace ro2
