/*
 * ScopedEnv records a variable's earlier value and restores or unsets it on destruction.
 * SettingsSandbox declares dir_ first, so the folder exists before the three ScopedEnv members
 * point the XDG variables into it. On destruction they are undone in reverse order after the body
 * runs, and the folder is removed last.
 */
#include "tests/support/settings_sandbox.h"

#include "compat/testing/registry.h"
#include "platform/util/AppSettings.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_)
        old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// XDG_CONFIG_DIRS lists two folders; the "none" folder is never created here, so the machine-wide
// file is found in the second.
SettingsSandbox::SettingsSandbox()
    : config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
      machine_("XDG_CONFIG_DIRS", (dir_ / "none").string() + ":" + (dir_ / "xdg").string()),
      data_("XDG_DATA_HOME", (dir_ / "data").string())
{
    compat::testing::forgetSettings();
    // Problems of an earlier test's settings file are not this test's.
    nuvo::util::takeSettingsReports();
}

SettingsSandbox::~SettingsSandbox()
{
    // Turns off forced write failures so a later test does not inherit them.
    compat::testing::setSettingsWriteFails(false);
    compat::testing::forgetSettings();
    nuvo::util::takeSettingsReports();
}

} // namespace testsupport
