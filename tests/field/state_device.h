// A recording device for the field tests: the render-state changes and the
// vertices of every immediate draw, on top of the model recorder.
#pragma once

#include "field/DrawingUnit.h"
#include "tests/render3d/RecordingDevice.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fieldtest {

struct StateDevice : recording::RecordingDevice {
    // One recorded draw: its kind, its primitive count, its vertex format and a copy of its raw
    // vertex bytes.
    struct Draw {
        std::string kind;
        uint32_t primitives = 0;
        uint32_t fvf = 0;
        std::vector<unsigned char> bytes;

        template <class V>
        std::vector<V> as() const
        {
            // Only whole elements are read. 100 bytes read as a 24-byte vertex give 4 elements
            // from the first 96 bytes, and the last 4 bytes are dropped.
            std::vector<V> out(bytes.size() / sizeof(V));
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(V));
            return out;
        }
    };

    static const char* onOff(bool b) { return b ? "on" : "off"; }

    void setAlphaBlendEnable(bool e) override { log(std::string("alphablend ") + onOff(e)); }
    void setAlphaTestEnable(bool e) override { log(std::string("alphatest ") + onOff(e)); }
    void setBlendFactors(int32_t s, int32_t d) override
    {
        log("factors " + std::to_string(s) + " " + std::to_string(d));
    }
    void setZWriteEnable(bool e) override { log(std::string("zwrite ") + onOff(e)); }
    void setLightingEnable(bool e) override { log(std::string("lighting ") + onOff(e)); }
    void setSpecularEnable(bool e) override { log(std::string("specular ") + onOff(e)); }
    void setFogEnable(bool e) override
    {
        // Kept so that getFogEnable reports the last setting. It is off until set.
        fog = e;
        log(std::string("fog ") + onOff(e));
    }
    bool getFogEnable() override { return fog; }
    void setDiffuseMaterialSource(int32_t s) override { log("diffuse source " + std::to_string(s)); }
    void setTextureStageModulate() override { log("stage modulate"); }
    void setTextureStageOps(bool ta, bool da, bool tc, bool dc) override
    {
        // Logs each stage op as T or D when set and "-" when clear, so (true, false, true, true)
        // gives "stage T- TD".
        log(std::string("stage ") + (ta ? "T" : "-") + (da ? "D" : "-") + " " + (tc ? "T" : "-") + (dc ? "D" : "-"));
    }
    bool drawTriangleList(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        // A list of n triangles holds 3n vertices.
        return record("list", v, n * 3, n, fvf, stride);
    }
    bool drawTriangleFan(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        // A fan of n triangles holds n + 2 vertices, so a two-triangle quad copies 4.
        return record("fan", v, n + 2, n, fvf, stride);
    }
    void setMaterial(const nuvo::d3d::Vector4& diffuse, const nuvo::d3d::Vector4& ambient,
                     const nuvo::d3d::Vector4& specular, const nuvo::d3d::Vector4& emissive, float power) override
    {
        // Stores diffuse, ambient, specular and emissive in that order, without the power, then
        // passes the call on to the base recorder.
        materials.push_back({diffuse, ambient, specular, emissive});
        RecordingDevice::setMaterial(diffuse, ambient, specular, emissive, power);
    }

    bool record(const char* kind, const void* v, uint32_t vertices, uint32_t n, uint32_t fvf, uint32_t stride)
    {
        Draw d{kind, n, fvf, {}};
        const auto* p = static_cast<const unsigned char*>(v);
        // Copies vertices times stride bytes, so v must hold that many. For example, a fan of 2
        // with a stride of 32 copies 128 bytes.
        d.bytes.assign(p, p + static_cast<size_t>(vertices) * stride);
        draws.push_back(std::move(d));
        log(std::string(kind) + " " + std::to_string(n));
        // Draws always report success.
        return true;
    }

    bool fog = false;
    std::vector<Draw> draws;
    std::vector<std::array<nuvo::d3d::Vector4, 4>> materials;
};

} // namespace fieldtest
