// Entry of every test executable: headless, with the settings and data folders
// pointed at a fresh temporary folder that is removed at the end, and fonts
// limited to the IPA families.
#include "compat/testing/fonts.h"
#include "compat/testing/headless.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Mesa's software rasterizer keeps a few allocations of its own that the leak
// checker reports after some headless GL frames; they are the driver's, not
// ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

int main(int argc, char** argv)
{
    compat::testing::enableHeadless();
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    testsupport::TempDir home;
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
