// A render device whose state and drawing operations do nothing; fakes derive
// from it and supply the scene and listener operations.
#pragma once

#include "render3d/RenderDevice.h"

namespace nuvo::d3d::testing {

// Every override ignores its arguments and stores nothing. A derived fake overrides only the
// operations it wants to observe.
struct NullDevice : RenderDevice {
    void setViewTransform(const Matrix4&) override {}
    void setWorldTransform(const Matrix4&, uint32_t) override {}
    void setProjectionTransform(const Matrix4&) override {}
    // The getters overwrite the caller's matrix with a value-initialised Matrix4 and return that
    // same reference, so the caller's object holds the result.
    Matrix4& getViewTransform(Matrix4& m) override { return m = Matrix4{}; }
    Matrix4& getWorldTransform(Matrix4& m, uint32_t) override { return m = Matrix4{}; }
    Matrix4& getProjectionTransform(Matrix4& m) override { return m = Matrix4{}; }
    void setAlphaBlendEnable(bool) override {}
    void setAlphaTestEnable(bool) override {}
    void setBlendFactors(int32_t, int32_t) override {}
    void setZEnable(bool) override {}
    void setZWriteEnable(bool) override {}
    void setSoftwareVertexProcessing(bool) override {}
    void setVertexBlend(bool, int32_t, bool) override {}
    void setTextureStageModulate() override {}
    void setTextureStageOps(bool, bool, bool, bool) override {}
    void setDiffuseMaterialSource(int32_t) override {}
    void setNormalizeNormals(bool) override {}
    // The draw calls return false, so a caller checking the result sees every draw as not done.
    bool drawTriangleList(const void*, uint32_t, uint32_t, uint32_t) override { return false; }
    bool drawTriangleFan(const void*, uint32_t, uint32_t, uint32_t) override { return false; }
    bool drawTriangleStrip(const void*, uint32_t, uint32_t, uint32_t) override { return false; }
    bool drawLineStrip(const void*, uint32_t, uint32_t, uint32_t) override { return false; }
    void drawIndexed(int32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawLine(const Vector3&, const Vector3&, image::Color) override {}
    void fillRect(const math::Rect&, image::Color) override {}
    void drawTextureRect(const math::Rect&, const std::shared_ptr<Texture>&, const math::Rect&) override {}
    void setLightingEnable(bool) override {}
    void setAmbientLight(const Vector4&) override {}
    void setSpecularEnable(bool) override {}
    // S_OK is returned even though no light is kept.
    HRESULT setDirectionalLight(uint32_t, const Vector4&, const Vector4&, const Vector4&, const Vector3&) override
    {
        return S_OK;
    }
    void setLightEnable(uint32_t, bool) override {}
    void setMaterial(const Vector4&, const Vector4&, const Vector4&, const Vector4&, float) override {}
    void setPixelFog(FogParameters) override {}
    void setVertexFog(FogParameters) override {}
    void setFogEnable(bool) override {}
    // Always false, whatever setFogEnable was given.
    bool getFogEnable() override { return false; }
    void setTextureAddressMode(uint32_t, int32_t, int32_t) override {}
    void setTextureFilter(uint32_t, int32_t, int32_t) override {}
    void setTexture(const std::shared_ptr<Texture>&, uint32_t) override {}
    // The texture factories return an empty pointer; the callback given to the dynamic and
    // renderable variants is never called.
    std::shared_ptr<Texture> createTextureFromImage(const image::ImagePtr&, int32_t) override { return {}; }
    std::shared_ptr<Texture> createDynamicTexture(math::Size, int32_t, int32_t, std::function<void()>) override
    {
        return {};
    }
    std::shared_ptr<Texture> createRenderableTexture(math::Size, int32_t, int32_t, std::function<void()>) override
    {
        return {};
    }
    void setVertexBuffer(const std::shared_ptr<VertexBuffer>&) override {}
    // The buffer factories also return empty pointers, so code that builds vertex or index buffers
    // must handle null results.
    std::shared_ptr<VertexBuffer> createVertexBuffer(const std::shared_ptr<VertexContainerFreeFormat>&, bool) override
    {
        return {};
    }
    void setIndexBuffer(const std::shared_ptr<IndexBuffer>&) override {}
    std::shared_ptr<IndexBuffer> createIndexBuffer(const std::shared_ptr<IndexContainerFreeFormat>&, bool) override
    {
        return {};
    }
    // Render-target switches report failure, the render-target image is empty, the viewport is a
    // value-initialised rectangle, and setViewport returns false.
    bool setRenderTargetTexture(const std::shared_ptr<Texture>&) override { return false; }
    void restoreDefaultRenderTarget() override {}
    image::ImagePtr getRenderTargetImage() override { return {}; }
    math::Rect getViewport() override { return {}; }
    bool setViewport(const math::Rect&) override { return false; }
};

} // namespace nuvo::d3d::testing
