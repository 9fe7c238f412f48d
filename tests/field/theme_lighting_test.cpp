// The themes' lights, block materials and fog as the device holds them,
// read back through the Direct3D calls.
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "tests/render3d/D3DRig.h"

#include <cstring>

namespace {

using namespace lumo;

// One theme's expected device state: its light direction and colours, the ambient render state,
// the block material, and the linear fog range and colour when fog is on.
struct ThemeLook {
    const char* name;
    Vector3 direction;
    Vector4 diffuse, specular, ambientLight;
    Vector4 materialDiffuse, materialAmbient, materialEmissive;
    bool fog;
    uint32_t fogColor;
    float fogStart, fogEnd;
};

// Shared by every theme except MoonNight, whose light mirrors it in x and z.
const Vector3 kCommonLight{0.1710f, -0.9397f, 0.2962f};
const Vector4 kWhite{1, 1, 1, 1};
const Vector4 kClear{0, 0, 0, 0};
const Vector4 kCommonDiffuse{0.8f, 0.8f, 0.8f, 1};
const Vector4 kCommonSpecular{0.7f, 0.7f, 0.7f, 1};
const Vector4 kHalf{0.5f, 0.5f, 0.5f, 1};

ThemeLook common(const char* name)
{
    // Fields follow ThemeLook's declaration order: the shared light, white ambient light, a white
    // diffuse and half-grey ambient material, no emission and no fog.
    return {name, kCommonLight, kCommonDiffuse, kCommonSpecular, kWhite, kWhite, kHalf, kClear, false, 0, 0, 0};
}

ThemeLook fogged(ThemeLook look, uint32_t color, float start, float end)
{
    look.fog = true;
    look.fogColor = color;
    look.fogStart = start;
    look.fogEnd = end;
    return look;
}

std::vector<ThemeLook> allLooks()
{
    // Only the values that differ from common() are overridden; Cyber, for example, lights its
    // material by emission alone.
    ThemeLook moon = common("MoonNight");
    moon.direction = {-0.1710f, -0.9397f, -0.2962f};
    moon.diffuse = {0.6f, 0.6f, 0.7f, 1};
    moon.ambientLight = {0.9f, 0.9f, 1, 1};
    ThemeLook cyber = common("Cyber");
    cyber.materialDiffuse = kClear;
    cyber.materialAmbient = kClear;
    cyber.materialEmissive = kWhite;
    ThemeLook dusk = fogged(common("DuskSky"), 0x333333u, 10, 285);
    dusk.diffuse = {0.8f, 0.32f, 0.32f, 1};
    dusk.specular = {0.7f, 0.28f, 0.28f, 1};
    dusk.ambientLight = {1, 0.85f, 0.85f, 1};
    ThemeLook island = fogged(common("Island"), 0x294F8Bu, 10, 285);
    island.materialAmbient = {0.625f, 0.625f, 0.625f, 1};
    return {common("Black"),
            moon,
            common("Sea"),
            cyber,
            common("Desert"),
            common("Castle"),
            common("CloudSeaBlue"),
            fogged(common("Forest"), 0x5E6A6Du, 3, 228),
            common("Galaxy"),
            fogged(common("BlueSky"), 0x294F8Bu, 10, 285),
            dusk,
            island};
}

void expectColor(const D3DCOLORVALUE& c, const Vector4& want, const char* what)
{
    EXPECT_NEAR(c.r, want.x, 1e-6) << what;
    EXPECT_NEAR(c.g, want.y, 1e-6) << what;
    EXPECT_NEAR(c.b, want.z, 1e-6) << what;
    EXPECT_NEAR(c.a, want.w, 1e-6) << what;
}

float asFloat(DWORD bits)
{
    // Fog start and end are stored as float bits in a DWORD render state; memcpy reinterprets them
    // without breaking aliasing rules.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

using ThemeLighting = d3drig::Rig;

TEST_F(ThemeLighting, EveryThemeSetsItsLightMaterialAndFog)
{
    // One device serves all twelve themes, so any value a theme fails to set would still hold the
    // previous theme's value and fail the check.
    auto& device = start();
    FieldView view;
    for (const ThemeLook& look : allLooks()) {
        SCOPED_TRACE(look.name);
        const FieldVisualThemePtr theme = createFieldVisualTheme(look.name);
        auto* common = dynamic_cast<FieldVisualThemeCommon*>(theme.get());
        // Every theme is expected to derive from FieldVisualThemeCommon, which setMaterial needs.
        ASSERT_TRUE(common);
        const Vector3 direction = theme->getLightDirection();
        EXPECT_NEAR(direction.x, look.direction.x, 1e-4);
        EXPECT_NEAR(direction.y, look.direction.y, 1e-4);
        EXPECT_NEAR(direction.z, look.direction.z, 1e-4);

        theme->setUpLights(device, direction);
        D3DLIGHT9 light{};
        ASSERT_EQ(d3d()->GetLight(0, &light), D3D_OK);
        EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
        expectColor(light.Diffuse, look.diffuse, "light diffuse");
        expectColor(light.Specular, look.specular, "light specular");
        // The light's own ambient is black for every theme; ambient comes only from the render
        // state.
        expectColor(light.Ambient, {0, 0, 0, 1}, "light ambient");
        EXPECT_FLOAT_EQ(light.Direction.x, direction.x);
        EXPECT_FLOAT_EQ(light.Direction.y, direction.y);
        EXPECT_FLOAT_EQ(light.Direction.z, direction.z);
        BOOL on = FALSE;
        d3d()->GetLightEnable(0, &on);
        EXPECT_TRUE(on);
        const DWORD ambient = renderState(D3DRS_AMBIENT);
        // The device keeps the ambient colour as a word of truncated bytes.
        EXPECT_EQ(ambient & 0xFFFFFFu, static_cast<uint32_t>(look.ambientLight.x * 255.0f) << 16 |
                                           static_cast<uint32_t>(look.ambientLight.y * 255.0f) << 8 |
                                           static_cast<uint32_t>(look.ambientLight.z * 255.0f));

        common->setMaterial(device);
        D3DMATERIAL9 material{};
        ASSERT_EQ(d3d()->GetMaterial(&material), D3D_OK);
        expectColor(material.Diffuse, look.materialDiffuse, "material diffuse");
        expectColor(material.Ambient, look.materialAmbient, "material ambient");
        // Every theme uses no specular colour and a power of 0.
        expectColor(material.Specular, kClear, "material specular");
        expectColor(material.Emissive, look.materialEmissive, "material emissive");
        EXPECT_EQ(material.Power, 0.0f);

        theme->beginFog(device, view);
        EXPECT_EQ(renderState(D3DRS_FOGENABLE) != 0, look.fog);
        if (look.fog) {
            EXPECT_EQ(renderState(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_LINEAR));
            // Only the low 24 bits are compared, so the fog colour's alpha byte is ignored.
            EXPECT_EQ(renderState(D3DRS_FOGCOLOR) & 0xFFFFFFu, look.fogColor);
            EXPECT_FLOAT_EQ(asFloat(renderState(D3DRS_FOGSTART)), look.fogStart);
            EXPECT_FLOAT_EQ(asFloat(renderState(D3DRS_FOGEND)), look.fogEnd);
        }
        theme->endFog(device, view);
        // endFog must leave fog off whether or not beginFog turned it on.
        EXPECT_EQ(renderState(D3DRS_FOGENABLE), 0u);
    }
}

} // namespace
