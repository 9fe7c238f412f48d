/*
 * Turns a theme name into a theme object: a registered creator is asked first, then a fixed table
 * of twelve built-in names is searched, and MoonNight is made for any other name. The creator is
 * kept in one function-local static shared by setFieldVisualThemeCreator and
 * createFieldVisualTheme.
 */
#include "field/FieldVisualTheme.h"

#include "field/themes/FieldVisualThemes.h"

#include <utility>

namespace lumo {

namespace {

FieldVisualThemeCreator& themeCreator()
{
    // Built on the first call, so a registration from another file's static initialiser still
    // finds it constructed.
    static FieldVisualThemeCreator creator;
    return creator;
}

} // namespace

void setFieldVisualThemeCreator(FieldVisualThemeCreator creator) { themeCreator() = std::move(creator); }

FieldVisualThemePtr createFieldVisualTheme(const std::string& name)
{
    // An empty function tests false, and a creator that returns empty also falls through to the
    // table.
    if (const FieldVisualThemeCreator& creator = themeCreator()) {
        if (FieldVisualThemePtr theme = creator(name))
            return theme;
    }
    using Make = FieldVisualThemePtr (*)();
    static const std::pair<const char*, Make> kThemes[] = {
        {"Black", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeBlack>()); }},
        {"MoonNight", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeMoonNight>()); }},
        {"Sea", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeSea>()); }},
        {"Cyber", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeCyber>()); }},
        {"Desert", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeDesert>()); }},
        {"Castle", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeCastle>()); }},
        {"CloudSeaBlue", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeCloudSeaBlue>()); }},
        {"Forest", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeForest>()); }},
        {"Galaxy", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeGalaxy>()); }},
        {"BlueSky", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeBlueSky>()); }},
        {"DuskSky", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeDuskSky>()); }},
        {"Island", [] { return FieldVisualThemePtr(std::make_shared<FieldVisualThemeIsland>()); }},
    };
    // The match is exact and case-sensitive, so an empty or unknown name reaches the MoonNight
    // fallback.
    for (const auto& [themeName, make] : kThemes)
        if (name == themeName)
            return make();
    return std::make_shared<FieldVisualThemeMoonNight>();
}

} // namespace lumo
