// The kinds of field events that the game objects post (the model itself
// posts kinds 0, play started, and 1, play ended).
#pragma once

#include <cstdint>

namespace ro2 {

enum FieldEventKind : uint32_t {
    kEventEnemyDefeated = 16,  // value: damage of the defeating hit
    kEventEnemyDamaged = 17,   // value: damage taken
    kEventEnemyAsleep = 18,
    kEventEnemyRemoved = 19,
    kEventSpecialMove = 20,    // value: the move number of the class
    kEventMessageBoard = 32,   // other: the board
    kEventPlayerDied = 33,
    kEventPlayerDamaged = 34,
    kEventPlayerJumped = 35,
    kEventPlayerFired = 36,
    kEventPlayerGrabbed = 37,  // other: the object
    kEventPlayerThrew = 38,    // other: the object
    kEventPlayerHelp = 39,
    kEventEnteredEventBox = 40, // value: the box number
    kEventLeftEventBox = 41,    // value: the box number
    kEventTouchedSleeper = 42,  // other: the enemy
    kEventExitOpening = 43,
    kEventExitPassed = 44,
    kEventKickedOff = 45,       // other: the object
    kEventSwitchOn = 48,
    kEventSwitchOff = 49,
    kEventDoorOpened = 50,
    kEventDoorClosed = 51,
    kEventExplosion = 52,
    kEventClank = 53,
    kEventItemUsed = 64,        // other: the user or none
};

} // namespace ro2
