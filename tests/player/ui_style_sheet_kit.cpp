/*
 * Support for the style-sheet tests. It reads the built-in image list from the source tree and the
 * default style sheet embedded in the test program. StyleScenario builds an in-memory scenario
 * offering those images, minus any left out, and installs an image decoder that returns a blank
 * 4x4 picture for every file. ReportCollector registers a named report output so tests can search
 * its lines. The decoder and the output are installed in constructors and removed in destructors,
 * so each has to live only as long as its test.
 */
#include "tests/player/ui_style_sheet_kit.h"

#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "scene/ImageResource.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace playertest {

namespace {

nuvo::image::ImagePtr blankImage(const std::string&, int, bool) { return nuvo::image::createImageBRGB(4, 4); }

} // namespace

// Keeps each line that is not empty and does not start with '#'.
std::vector<std::string> builtInImageNames()
{
    std::istringstream in(testsupport::readFile(std::string(RO2_SOURCE_ROOT) + "/data/wssl/images.txt"));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    return names;
}

// Returns the embedded style-sheet resource of the running program, or an empty string when it has
// none.
std::string builtInStyleSheet()
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(module, "ID_WSSL_DEFAULT_STYLE", "WSSL");
    if (!r)
        return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, r)));
    return std::string(bytes, SizeofResource(module, r));
}

// Left-out names are skipped before numbering, so the remaining images get consecutive numbers in
// "ui.iar" starting at 0.
StyleScenario::StyleScenario(const std::set<std::string>& leftOut)
{
    testsupport::ZetBuilder b;
    b.intGroup("i", 1);
    uint32_t number = 0;
    for (const std::string& name : builtInImageNames())
        if (!leftOut.count(name))
            b.imageFile(name, "file-iar", "ui.iar", number++);
    b.code(std::string(8, '\0'));
    const std::string bytes = b.bytes();
    EXPECT_TRUE(reader_.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    qel::setImageFileDecoder(&blankImage);
}

StyleScenario::~StyleScenario() { qel::setImageFileDecoder(nullptr); }

ReportCollector::ReportCollector() : output_(new Output)
{
    nuvo::util::addReportOutput("ui-style-sheet-test", output_, 3);
}

// The output is found again by name, and an index past the end means it is already gone.
ReportCollector::~ReportCollector()
{
    auto& outputs = nuvo::util::getReportOutputs();
    const size_t i = nuvo::util::findReportOutput("ui-style-sheet-test");
    if (i < outputs.size())
        outputs.erase(outputs.begin() + static_cast<std::ptrdiff_t>(i));
}

bool ReportCollector::contains(const std::string& part) const
{
    for (const std::string& line : output_->lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace playertest
