// The player commands that reach into a running stage: "Giveup" ends the play
// as a give-up, "Help" asks for help, "RecordMovie" starts or stops an AVI
// movie of the play; and the "PlayInvincibleMode" setting, which the next
// live stage takes. The commands start disabled; a game scene enables them
// while it lives.
#pragma once

#include "player/SettingItem.h"
#include "player/UserCmd.h"

namespace ro2 {

class Ro2GameManager;

class Ro2GameUserCmd : public qel::UserCmd {
public:
    // Disabled once.
    explicit Ro2GameUserCmd(Ro2GameManager* manager) : manager_(manager) { disable(); }
    // Does the manager's operation, then finishes with true.
    void execute() override;

protected:
    virtual void apply(Ro2GameManager& manager) = 0;

private:
    Ro2GameManager* manager_;
};

class Ro2GameUserCmdGiveup : public Ro2GameUserCmd {
public:
    using Ro2GameUserCmd::Ro2GameUserCmd;
    const char* getName() const override { return "Giveup"; }

protected:
    void apply(Ro2GameManager& manager) override;
};

class Ro2GameUserCmdHelp : public Ro2GameUserCmd {
public:
    using Ro2GameUserCmd::Ro2GameUserCmd;
    const char* getName() const override { return "Help"; }

protected:
    void apply(Ro2GameManager& manager) override;
};

class Ro2GameUserCmdRecordMovie : public Ro2GameUserCmd {
public:
    using Ro2GameUserCmd::Ro2GameUserCmd;
    const char* getName() const override { return "RecordMovie"; }

protected:
    void apply(Ro2GameManager& manager) override;
};

class Ro2SettingItemInvincibleMode : public qel::SettingItemBool {
public:
    explicit Ro2SettingItemInvincibleMode(Ro2GameManager* manager)
        : SettingItemBool("PlayInvincibleMode", std::string()), manager_(manager)
    {
    }
    bool getBool() const override;
    void setBool(bool value) override;

private:
    Ro2GameManager* manager_;
};

} // namespace ro2
