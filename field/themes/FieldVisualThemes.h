// The twelve visual themes of the fields.
#pragma once

#include "field/themes/FieldVisualThemeCommon.h"
#include "field/themes/ThemeBackground.h"

namespace lumo {

// Blocks as boxes sharing one texture, whatever the cell.
class FieldVisualThemeTextured : public FieldVisualThemeCommon {
public:
    // Every cell gets the same texture whatever its coordinates and plain; the pointer is empty if
    // loading failed.
    TexturePtr getBlockTexture(int, int, int, const FieldPlain&) const override { return blockTexture_; }
    const TexturePtr& getBlockTexture() const { return blockTexture_; }
    // Lets a texture be supplied without loading; every loadResources in these themes assigns
    // blockTexture_ again.
    void setBlockTexture(const TexturePtr& texture) { blockTexture_ = texture; }

protected:
    TexturePtr blockTexture_;
};

class FieldVisualThemeBlack : public FieldVisualThemeTextured {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;
};

// A background model around the camera and textured boxes.
class FieldVisualThemeWithBackModel : public FieldVisualThemeTextured {
public:
    // Only the pointers are stored and loadResources reads them later, so the names must outlive
    // that call; the subclasses here pass string literals.
    FieldVisualThemeWithBackModel(const char* backName, const char* blockName)
        : backName_(backName), blockName_(blockName)
    {
    }
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    const ModelPtr& getBackgroundModel() const { return backModel_; }
    void setBackgroundModel(const ModelPtr& model) { backModel_ = model; }

protected:
    // Empty until loadResources or setBackgroundModel fills it.
    ModelPtr backModel_;

private:
    const char* backName_;
    const char* blockName_;
};

class FieldVisualThemeSea : public FieldVisualThemeWithBackModel {
public:
    FieldVisualThemeSea() : FieldVisualThemeWithBackModel("mesh/vt_sea_back", "texture/vt_sea_block_stone1") {}
};

class FieldVisualThemeCyber : public FieldVisualThemeWithBackModel {
public:
    FieldVisualThemeCyber() : FieldVisualThemeWithBackModel("mesh/vt_cyber_back", "texture/vt_cyber_block") {}
    // Cyber overrides only the block material; its loading and background come from the base.
    void setMaterial(nuvo::d3d::RenderDevice& device) override;
};

class FieldVisualThemeDesert : public FieldVisualThemeWithBackModel {
public:
    FieldVisualThemeDesert() : FieldVisualThemeWithBackModel("mesh/vt_desert_back", "texture/vt_desert_block") {}
};

class FieldVisualThemeCastle : public FieldVisualThemeWithBackModel {
public:
    FieldVisualThemeCastle() : FieldVisualThemeWithBackModel("mesh/vt_castle_back", "texture/vt_castle_block") {}
};

class FieldVisualThemeCloudSeaBlue : public FieldVisualThemeWithBackModel {
public:
    FieldVisualThemeCloudSeaBlue()
        : FieldVisualThemeWithBackModel("mesh/vt_cloudseablue_back", "texture/vt_cloudseablue_block")
    {
    }
};

// Blocks are models: a top piece where the cell above is free, else a
// middle piece.
class FieldVisualThemeForest : public FieldVisualThemeCommon {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    // Called for each solid cell that is neither a conveyor nor ice; draws the chosen piece's
    // meshes in place of a textured box.
    void drawBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box, int x, int y, int z,
                   const FieldPlain& plain) override;
    void beginFog(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void endFog(nuvo::d3d::RenderDevice& device, FieldView& view) override;

    const ModelPtr& getBackgroundModel() const { return backModel_; }
    const ModelPtr& getTopBlockModel() const { return topModel_; }
    const ModelPtr& getMiddleBlockModel() const { return middleModel_; }
    // Replaces what loadResources loaded; a null model makes drawBlock skip every cell that needs
    // that piece.
    void setBlockModels(const ModelPtr& top, const ModelPtr& middle)
    {
        topModel_ = top;
        middleModel_ = middle;
    }

private:
    ModelPtr backModel_;
    ModelPtr topModel_;
    ModelPtr middleModel_;
};

class FieldVisualThemeGalaxy : public FieldVisualThemeTextured {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;

    SkyDome& getSkyDome() { return sky_; }
    const TexturePtr& getStarTexture() const { return starTexture_; }
    void setStarTexture(const TexturePtr& texture) { starTexture_ = texture; }
    const std::vector<Star>& getStars() const { return stars_; }

private:
    // A textured sphere at the sky distance, drawn unlit before the stars.
    SkyDome sky_;
    TexturePtr starTexture_;
    std::vector<Star> stars_;
};

// A background model, drifting clouds and fog.
class FieldVisualThemeCloudy : public FieldVisualThemeTextured {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    // Uses fog_, which holds the fog copied from the Look at construction.
    void beginFog(nuvo::d3d::RenderDevice& device, FieldView& view) override { fog_.begin(device, view); }
    void endFog(nuvo::d3d::RenderDevice& device, FieldView& view) override { ThemeFog::end(device); }

    CloudLayer& getCloudLayer() { return clouds_; }
    const ModelPtr& getBackgroundModel() const { return backModel_; }
    void setBackgroundModel(const ModelPtr& model) { backModel_ = model; }

protected:
    // One batch for CloudLayer::generate: count clouds at heights from h0 to h1 with scales from
    // s0 to s1.
    struct Generation {
        int count;
        float h0, h1, s0, s1;
    };
    // Everything that tells the cloudy themes apart, given once by each subclass constructor.
    struct Look {
        const char* cloudTexture;
        float alpha;
        float size;
        Generation generations[2];
        // How many leading entries of generations are used; it must stay within 0 to 2 since the
        // loading loop indexes the array with it.
        int generationCount;
        const char* backModel;
        const char* blockTexture;
        // True draws the background model with blending and without depth testing or writes.
        bool blendedBack;
        ThemeFog fog;
    };
    // Protected, so only subclasses build a cloudy theme; the look and its fog are copied, so the
    // Look passed in may be a temporary.
    explicit FieldVisualThemeCloudy(const Look& look) : look_(look), fog_(look.fog) {}

private:
    Look look_;
    ThemeFog fog_;
    CloudLayer clouds_;
    ModelPtr backModel_;
};

class FieldVisualThemeBlueSky : public FieldVisualThemeCloudy {
public:
    FieldVisualThemeBlueSky();
};

class FieldVisualThemeDuskSky : public FieldVisualThemeCloudy {
public:
    FieldVisualThemeDuskSky();
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction) override;
};

class FieldVisualThemeIsland : public FieldVisualThemeCloudy {
public:
    FieldVisualThemeIsland();
    void setMaterial(nuvo::d3d::RenderDevice& device) override;
};

// A sky dome, a sphere of stars, a moon and still clouds, with a bluish light and textured boxes.
class FieldVisualThemeMoonNight : public FieldVisualThemeTextured {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override;
    Vector3 getLightDirection() const override;
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override;

    SkyDome& getSkyDome() { return sky_; }
    CloudLayer& getCloudLayer() { return clouds_; }
    const TexturePtr& getStarTexture() const { return starTexture_; }
    void setStarTexture(const TexturePtr& texture) { starTexture_ = texture; }
    const TexturePtr& getMoonTexture() const { return moonTexture_; }
    void setMoonTexture(const TexturePtr& texture) { moonTexture_ = texture; }
    const std::vector<Star>& getStars() const { return stars_; }

private:
    SkyDome sky_;
    CloudLayer clouds_;
    TexturePtr starTexture_;
    TexturePtr moonTexture_;
    std::vector<Star> stars_;
};

} // namespace lumo
