/*
 * Forwards each stage command and the invincible-mode setting to the game manager when one was
 * given. Without a manager a command does nothing but still finishes with true, and the setting
 * reads false.
 */
#include "game/stage/GameUserCmds.h"

#include "game/stage/GameManager.h"

namespace ro2 {

void Ro2GameUserCmd::execute()
{
    if (manager_)
        apply(*manager_);
    finish(true);
}

void Ro2GameUserCmdGiveup::apply(Ro2GameManager& manager) { manager.pressGiveup(); }

void Ro2GameUserCmdHelp::apply(Ro2GameManager& manager) { manager.pressHelp(); }

void Ro2GameUserCmdRecordMovie::apply(Ro2GameManager& manager) { manager.toggleMovieRecording(); }

bool Ro2SettingItemInvincibleMode::getBool() const { return manager_ && manager_->isInvincibleMode(); }

void Ro2SettingItemInvincibleMode::setBool(bool value)
{
    if (manager_)
        manager_->setInvincibleMode(value);
}

} // namespace ro2
