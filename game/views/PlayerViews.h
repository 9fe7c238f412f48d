// The player, one camera-facing sprite of four direction blocks of 45 frames,
// and the player's magical bullet, drawn only by the glows and sparkles it
// leaves behind.
#pragma once

#include "game/views/ViewSupport.h"

#include <cstdint>

namespace ro2 {

class PlayerToken;

// What the player's frame depends on, read from the player.
struct PlayerPose {
    int32_t status = 0;
    float statusTime = 0.0f;
    bool grabbing = false;
    bool throwing = false;
    bool holding = false;
    float holdStateTime = 0.0f;
    float grabDuration = 0.2f;
    float throwDuration = 0.125f;
    float timeSinceKickOff = 999999.0f;
    float timeSinceShot = 999999.0f;
    bool reachedExit = false;
    bool onGround = true;
    float timeOnGround = 1000.0f;
    bool running = false;
    int32_t runStepCount = 0;
    float verticalSpeed = 0.0f;
    float time = 0.0f;

    static PlayerPose of(const PlayerToken& player);
};

class PlayerTokenView : public lumo::FieldObjectView {
public:
    static constexpr int kFirstSprite = 50;
    static constexpr int kLastSprite = 229;
    static constexpr int kFramesPerDirection = 45;

    // The frames of one motion set, as absolute ids of direction block 0.
    struct MotionFrames {
        int stand;
        int runFirst, runLast;
        int air1, air2, air3, air4;
        int fallFirst, fallLast;
        int landFirst, landLast;
    };
    static constexpr MotionFrames kFreeFrames{50, 51, 56, 57, 58, 59, 60, 61, 62, 63, 64};
    static constexpr MotionFrames kCarryingFrames{69, 70, 75, 76, 77, 78, 79, 80, 81, 82, 83};

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // The frame of block 0 (sprite id = frame + 45 x direction index).
    static int selectFrame(const PlayerPose& pose);
    static int selectMotionFrame(const PlayerPose& pose, const MotionFrames& frames);
    static int selectMotionFrame(const PlayerToken& player, const MotionFrames& frames);
    static int selectGrabFrame(const PlayerToken& player);
    static int selectThrowFrame(const PlayerToken& player);
    // (1, 0.6, 0.6, 1) while the player shows damage, else white.
    static Vector4 getTint(const PlayerToken& player);
};

class PlayerMagicalBulletView : public lumo::FieldObjectView {
public:
    static constexpr int kGlowSprite = 230;

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // One sparkle per rendered frame.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
    // One glow per model step.
    void updateEffects(float dt, const lumo::FieldObjectPtr& object, lumo::FieldView& view) override;
};

} // namespace ro2
