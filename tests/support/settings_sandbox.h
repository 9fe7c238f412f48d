// Settings, data and machine-wide settings folders of a test, in a temporary
// folder; the registry forgets what it read before and after.
#pragma once

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>

namespace testsupport {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

class SettingsSandbox {
public:
    SettingsSandbox();
    ~SettingsSandbox();

    const TempDir& dir() const { return dir_; }
    // $XDG_CONFIG_HOME/ro2/registry.ini
    std::filesystem::path userFile() const { return dir_ / "config" / "ro2" / "registry.ini"; }
    // The machine-wide file, in the second folder of $XDG_CONFIG_DIRS.
    std::filesystem::path machineFile() const { return dir_ / "xdg" / "ro2" / "registry.ini"; }
    // $XDG_DATA_HOME
    std::filesystem::path dataHome() const { return dir_ / "data"; }

private:
    TempDir dir_;
    ScopedEnv config_;
    ScopedEnv machine_;
    ScopedEnv data_;
};

} // namespace testsupport
