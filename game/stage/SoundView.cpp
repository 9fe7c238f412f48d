/*
 * Turns each step's field events into sounds on channels 200 to 247 and sounds the time-limit
 * warnings. All timing rests on the view's own clock, advanced by each step's dt, and on
 * lastStart_, the clock value at each channel's last start, which play() writes and which the
 * repeat guard, the deferred stop and the voice choices read. voice() first stops every channel in
 * kVoices, so a new clip cuts off any listed voice still sounding, subject to the stop guard.
 */
#include "game/stage/SoundView.h"

#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "media/sound/AudioManager.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

namespace {

// Indexed by id minus 200, so the key at position i names channel 200 + i; the order must stay in
// step with the ids used in onEvent.
constexpr const char* kKeys[SoundView::kCount] = {
    "SE_DOOR_OPEN",           "SE_EXITDOOR_OPEN",       "SE_GENERATORDOOR_OPEN",   "SE_GENERATORDOOR_CLOSE",
    "SE_BURN",                "SE_BOSS_DAMAGE",         "SE_BOSS_SCREAM",          "SE_ENEMY_DAMAGE",
    "SE_ENEMY_DEAD",          "SE_ENEMY_SLEEP",         "SE_PLAYER_DEAD",          "SE_PLAYER_JUMP",
    "SE_PLAYER_SHOOT",        "SE_PLAYER_THROW_FORWARD", "SE_SWITCH_OFF",          "SE_SWITCH_ON",
    "SE_ITEM_POTATO",         "SE_ITEM_APPLE",          "SE_OBJECT_EXPLODE",       "SE_TIMELIMIT_TICK10",
    "SE_TIMELIMIT_TICK30",    "SE_STEELCAN_COLLIDED",   "SE_MAGIC_USE",            "SE_MAGIC_WATER",
    "SE_MAGIC_THUNDER_BEFORE", "SE_MAGIC_THUNDER_AFTER", "SE_MAGIC_TORNADO",       "SE_ALARM_BELL",
    "SE_BOSS05_BEAM",         "SE_BOSS05_CHILDREN",     "SE_ZOL_EI",               "SE_ZOL_SLEEP",
    "SE_ZOL_YOISHO_LIGHT",    "SE_ZOL_YOISHO_HEAVY",    "SE_ZOL_TORYA",            "SE_ZOL_TOU",
    "SE_ZOL_YA",              "SE_ZOL_SERYA",           "SE_ZOL_JUMP",             "SE_ZOL_UU",
    "SE_ZOL_FUNYUN",          "SE_ZOL_MOUIKKAI",        "SE_ZOL_MAGICAL_WATER",    "SE_ZOL_MAGICAL_FLOWER",
    "SE_ZOL_MAGICAL_RAINBOW", "SE_ZOL_MAGICAL_THUNDER", "SE_ZOL_MAGICAL_TORNADO",  "SE_ZOL_MAGICAL_BLOCK",
};

// The channels that stopVoices() silences; an id not listed here keeps sounding when voice()
// starts another clip.
constexpr int32_t kVoices[] = {231, 232, 233, 234, 237, 238, 242, 243, 244, 245, 246, 247};

constexpr int32_t kAudioClass = 2;
constexpr int32_t kFullVolume = 10000;
// The start time of a channel never played, so at clock 0 elapsed() gives 9999 and the first play
// or stop is never held back.
constexpr float kNeverStarted = -9999.0f;

bool isType(const lumo::FieldObject* object, const nuvo::util::Guid& (*id)())
{
    return object && object->getTypeId() == id();
}

bool isBossWithScream(const lumo::FieldObject* o)
{
    return isType(o, boss01TypeId) || isType(o, boss02TypeId) || isType(o, boss03TypeId) ||
           isType(o, boss05TypeId);
}

} // namespace

const char* SoundView::getKey(int32_t id) { return inRange(id) ? kKeys[index(id)] : nullptr; }

bool SoundView::isVoice(int32_t id) { return std::find(std::begin(kVoices), std::end(kVoices), id) != std::end(kVoices); }

SoundView::SoundView(std::shared_ptr<qel::AudioManager> audio, std::shared_ptr<qel::ZetReader> scenario)
    : audio_(std::move(audio)), scenario_(std::move(scenario))
{
    lastStart_.fill(kNeverStarted);
    for (int32_t id = kFirstId; id < kFirstId + kCount; ++id) {
        // Without a scenario every key counts as missing (-1), and a missing key opens no channel.
        const int32_t resource = scenario_ ? scenario_->findResource(kKeys[index(id)]) : -1;
        if (resource >= 0 && audio_)
            audio_->openChannel(id, kAudioClass, resource, kFullVolume, 0, 0);
    }
}

SoundView::~SoundView()
{
    // Stops each of the 48 channels directly rather than through stop(), so no stop is left
    // waiting on the guard.
    if (audio_)
        for (int32_t id = kFirstId; id < kFirstId + kCount; ++id)
            audio_->stop(id, 0);
    stopPending_.fill(false);
}

float SoundView::elapsed(int32_t id) const { return inRange(id) ? clock_ - lastStart_[index(id)] : 0.0f; }

void SoundView::play(int32_t id, float interval)
{
    // A restart needs strictly more than the interval since the last start: with the 0.25 s used
    // for voice 239, a second hit 0.2 s later is silent. play is reached only through
    // onFieldModelUpdated, which returns before any event when audio_ is null.
    if (!inRange(id) || elapsed(id) <= interval)
        return;
    audio_->play(id, false);
    lastStart_[index(id)] = clock_;
    // A new start cancels a stop still waiting, so that stop cannot cut the new sound short.
    stopPending_[index(id)] = false;
}

void SoundView::stop(int32_t id)
{
    if (!inRange(id))
        return;
    // A stop within 0.05 s of the start is marked and retried each step: started at clock 1.00, a
    // stop at 1.02 waits, still waits at 1.04, and goes through at 1.06.
    if (elapsed(id) <= kStopGuard) {
        stopPending_[index(id)] = true;
        return;
    }
    audio_->stop(id, 0);
    stopPending_[index(id)] = false;
}

void SoundView::stopVoices()
{
    for (int32_t id : kVoices)
        stop(id);
}

void SoundView::voice(int32_t id, float interval)
{
    stopVoices();
    play(id, interval);
}

void SoundView::alarmOn()
{
    // Counts overlapping alarms, so channel 227 starts with the first on and keeps sounding until
    // as many offs have come.
    if (alarmCount_ == 0)
        play(227);
    ++alarmCount_;
}

void SoundView::alarmOff()
{
    // An off without its on leaves the count alone, so the next on sounds.
    if (alarmCount_ == 0)
        return;
    if (--alarmCount_ == 0)
        stop(227);
}

void SoundView::onFieldModelUpdated(lumo::FieldModel* model, float dt)
{
    if (!model || !audio_)
        return;
    clock_ += dt;
    for (int32_t id = kFirstId; id < kFirstId + kCount; ++id)
        if (stopPending_[index(id)])
            stop(id);
    const lumo::FieldObjectPtr playerObject = model->getPlayer();
    const lumo::FieldObject* player = dynamic_cast<const PlayerToken*>(playerObject.get());
    for (int i = 0; i < model->getEventCount(); ++i)
        onEvent(*model, model->getEvent(i), player);

    const double t = model->getRemainingTime();
    const double step = static_cast<double>(dt);
    // Taking t + dt as the remaining time before this step, the 30 s warning sounds once, on the
    // step that crosses 30: t = 29.99 with dt = 0.02 gives 30.01 > 30.
    if (t <= 30.0 && t + step > 30.0)
        play(220);
    // In the last 10 s a tick sounds each time a whole second is crossed: t = 8.99 with dt = 0.02
    // gives 0.99 + 0.02 >= 1.
    if (t > 0.0 && t <= 10.0 && std::fmod(t, 1.0) + step >= 1.0)
        play(219);
}

void SoundView::onEvent(const lumo::FieldModel& model, const lumo::FieldEvent& event, const lumo::FieldObject* player)
{
    const lumo::FieldObject* subject = event.subject.get();
    const lumo::FieldObject* other = event.other.get();
    const uint32_t value = event.value;
    switch (event.kind) {
    case 1:
        // Event kind 1 gives a voice only when the stage ended with the give-up reason.
        if (model.getEndReason() == lumo::FieldModel::kEndGaveUp)
            voice(241);
        break;
    case kEventEnemyDefeated:
        play(isBossWithScream(subject) ? 206 : 208);
        break;
    case kEventEnemyDamaged:
        play(isBossWithScream(subject) ? 205 : 207);
        break;
    case kEventEnemyAsleep:
        play(209);
        break;
    case kEventSpecialMove:
        // The event value selects the phase for each subject type; other values and types make no
        // sound.
        if (isType(subject, boss01TypeId)) {
            if (value == 0)
                play(204);
            else if (value == 1)
                stop(204);
        } else if (isType(subject, boss02TypeId)) {
            if (value == 0)
                play(216);
        } else if (isType(subject, boss05TypeId)) {
            if (value == 0)
                play(229);
            else if (value == 1)
                play(228);
            else if (value == 2)
                stop(228);
        } else if (isType(subject, enemy07TypeId)) {
            if (value == 0)
                alarmOn();
            else if (value == 1)
                alarmOff();
        }
        break;
    case kEventPlayerDied:
        play(210);
        voice(240);
        break;
    case kEventPlayerDamaged:
        voice(239, 0.25f);
        break;
    case kEventPlayerJumped:
        play(211);
        break;
    case kEventPlayerFired: {
        play(212);
        // Chooses by time since each voice last started: if both are over 1.5 s, 231; otherwise
        // 230 only when 231 is over 0.5 s and 230 over 0.35 s; else no voice. With a = 2.0 and b =
        // 0.8, 230 is used.
        const float a = elapsed(230);
        const float b = elapsed(231);
        if (std::min(a, b) > 1.5f)
            voice(231);
        else if (b > 0.5f && a > 0.35f)
            voice(230);
        break;
    }
    case kEventPlayerGrabbed:
        // A missing other object counts as heavy and gives 233.
        voice(other && other->getMass() < 28.0f ? 232 : 233);
        break;
    case kEventPlayerThrew:
        play(213);
        if (player) {
            stopVoices();
            const float v = player->getVelocity().y;
            // Upward speed over 4 gives 234, downward over 4 gives 236, anything between 235;
            // without a player only the throw sound plays.
            voice(v > 4.0f ? 234 : v < -4.0f ? 236 : 235);
        }
        break;
    case kEventExitOpening:
        play(201);
        break;
    case kEventKickedOff:
        if (const auto* token = dynamic_cast<const PlayerToken*>(player))
            voice(token->getTimeInAir() < 0.75f ? 237 : 238);
        break;
    case kEventSwitchOn:
        play(215);
        break;
    case kEventSwitchOff:
        play(214);
        break;
    case kEventDoorOpened:
        if (subject)
            play(isType(subject, generatorDoorTypeId) ? 202 : 200);
        break;
    case kEventDoorClosed:
        if (subject)
            play(isType(subject, generatorDoorTypeId) ? 203 : 200);
        break;
    case kEventExplosion:
        play(218);
        break;
    case kEventClank:
        if (isType(subject, cloudThunderTypeId)) {
            if (value == 0)
                play(224);
            else if (value == 1)
                play(225);
        } else if (isType(subject, steelCanTypeId) && value == 0) {
            play(221);
        }
        break;
    case kEventItemUsed:
        // Each magic item plays 222 with its own voice; water adds 223 and tornado 226.
        if (isType(subject, itemPotatoChipsTypeId)) {
            play(216);
        } else if (isType(subject, itemAppleTypeId)) {
            play(217);
        } else if (isType(subject, itemMagicWaterTypeId)) {
            play(222);
            play(223);
            voice(242);
        } else if (isType(subject, itemMagicFlowerTypeId)) {
            play(222);
            voice(243);
        } else if (isType(subject, itemMagicRainbowTypeId)) {
            play(222);
            voice(244);
        } else if (isType(subject, itemMagicThunderTypeId)) {
            play(222);
            voice(245);
        } else if (isType(subject, itemMagicTornadoTypeId)) {
            play(222);
            play(226);
            voice(246);
        } else if (isType(subject, itemMagicBlockTypeId)) {
            play(222);
            voice(247);
        }
        break;
    default:
        break;
    }
}

} // namespace ro2
