// A render device that records the calls a model makes: each call as a line of
// text in order, world matrices by index, and buffers it can refuse to make.
#pragma once

#include "tests/support/null_render_device.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace recording {

// The fake buffers keep only the container and software flag given to the create call. Tests can
// then check what a model uploaded and whether it asked for software processing.
struct FakeVertexBuffer : nuvo::d3d::VertexBuffer {
    std::shared_ptr<nuvo::d3d::VertexContainerFreeFormat> container;
    bool software = false;
};
struct FakeIndexBuffer : nuvo::d3d::IndexBuffer {
    std::shared_ptr<nuvo::d3d::IndexContainerFreeFormat> container;
    bool software = false;
};
// A 1x1 texture that claims alpha and accepts any image. restoreContent counts its calls and
// returns restoreResult, so a test can make restoring fail.
struct FakeTexture : nuvo::d3d::Texture {
    explicit FakeTexture(std::string n) : name(std::move(n)) {}
    nuvo::math::Size getSize() override { return {1, 1}; }
    nuvo::math::Size getContentSize() override { return {1, 1}; }
    nuvo::math::Size getActualSize(int32_t) override { return {1, 1}; }
    bool hasAlpha() override { return true; }
    bool setData(const nuvo::image::ImagePtr&) override { return true; }
    bool setDataStretch(const nuvo::image::ImagePtr&) override { return true; }
    nuvo::image::ImagePtr getData() override { return image; }
    bool restoreContent() override
    {
        ++restores;
        return restoreResult;
    }
    std::string name;
    nuvo::image::ImagePtr image;
    int restores = 0;
    bool restoreResult = true;
};

// Scene, wait, device-loss and listener calls succeed without being logged. Only the overrides
// below append a line to calls, so the log shows a model's state changes and draws in order.
struct RecordingDevice : nuvo::d3d::testing::NullDevice {
    bool clear(bool, bool, nuvo::image::Color) override { return true; }
    bool beginScene() override { return true; }
    bool endScene() override { return true; }
    bool isWaiting() override { return false; }
    HANDLE getWaitHandle() override { return nullptr; }
    uint32_t getSceneCount() override { return 0; }
    bool isDeviceLost() override { return false; }
    void restoreLostDevice() override {}
    void addDeviceListener(nuvo::d3d::DeviceListener*) override {}
    void removeDeviceListener(nuvo::d3d::DeviceListener*) override {}

    // A later call for the same index replaces the stored matrix, but the log keeps every call.
    void setWorldTransform(const nuvo::d3d::Matrix4& m, uint32_t index) override
    {
        world[index] = m;
        log("world " + std::to_string(index));
    }
    void setSoftwareVertexProcessing(bool enable) override
    {
        software = enable;
        log(std::string("software ") + (enable ? "on" : "off"));
    }
    void setVertexBlend(bool enable, int32_t weights, bool indexed) override
    {
        blend = enable;
        log(std::string("blend ") + (enable ? "on " : "off ") + std::to_string(weights) +
            (indexed ? " indexed" : ""));
    }
    void drawIndexed(int32_t kind, uint32_t start, uint32_t count, uint32_t minVertex, uint32_t vertices) override
    {
        // 96 bytes hold the prefix and five numbers of at most eleven characters each.
        char text[96];
        std::snprintf(text, sizeof text, "draw %d %u %u %u %u", kind, start, count, minVertex, vertices);
        log(text);
    }
    void setMaterial(const nuvo::d3d::Vector4& diffuse, const nuvo::d3d::Vector4&, const nuvo::d3d::Vector4&,
                     const nuvo::d3d::Vector4&, float power) override
    {
        // Only the power is logged; the diffuse colour is kept for inspection, and the other
        // colours are dropped.
        lastDiffuse = diffuse;
        char text[96];
        std::snprintf(text, sizeof text, "material %g", static_cast<double>(power));
        log(text);
    }
    void setTexture(const std::shared_ptr<nuvo::d3d::Texture>& texture, uint32_t stage) override
    {
        auto* fake = dynamic_cast<FakeTexture*>(texture.get());
        // Logs the fake texture's name, "?" for any other texture type, or "none" for a null
        // pointer.
        log("texture " + std::to_string(stage) + " " + (texture ? (fake ? fake->name : "?") : "none"));
    }
    std::shared_ptr<nuvo::d3d::Texture> createTextureFromImage(const nuvo::image::ImagePtr& image,
                                                               int32_t levels) override
    {
        // The attempt is logged before failTextures is checked, so a refused texture still shows
        // in the log. Textures that are made are also kept in textures.
        log("create texture " + std::to_string(levels));
        if (failTextures)
            return nullptr;
        auto t = std::make_shared<FakeTexture>("made");
        t->image = image;
        textures.push_back(t);
        return t;
    }
    void setVertexBuffer(const std::shared_ptr<nuvo::d3d::VertexBuffer>&) override { log("set vertices"); }
    void setIndexBuffer(const std::shared_ptr<nuvo::d3d::IndexBuffer>&) override { log("set indices"); }
    std::shared_ptr<nuvo::d3d::VertexBuffer>
    createVertexBuffer(const std::shared_ptr<nuvo::d3d::VertexContainerFreeFormat>& c, bool software) override
    {
        // Logged before failBuffers is checked, so a refused buffer still appears in calls.
        log(std::string("create vertices") + (software ? " software" : ""));
        if (failBuffers)
            return nullptr;
        auto b = std::make_shared<FakeVertexBuffer>();
        b->container = c;
        b->software = software;
        return b;
    }
    std::shared_ptr<nuvo::d3d::IndexBuffer>
    createIndexBuffer(const std::shared_ptr<nuvo::d3d::IndexContainerFreeFormat>& c, bool software) override
    {
        log(std::string("create indices") + (software ? " software" : ""));
        if (failBuffers)
            return nullptr;
        auto b = std::make_shared<FakeIndexBuffer>();
        b->container = c;
        b->software = software;
        return b;
    }

    void log(std::string line) { calls.push_back(std::move(line)); }
    // The calls whose text starts with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    std::map<uint32_t, nuvo::d3d::Matrix4> world;
    bool software = false;
    bool blend = false;
    bool failBuffers = false;
    bool failTextures = false;
    nuvo::d3d::Vector4 lastDiffuse;
    std::vector<std::shared_ptr<FakeTexture>> textures;
};

} // namespace recording
