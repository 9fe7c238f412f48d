// The drawing half of the device: Direct3D 9's fixed-function equations in
// OpenGL programs made per state key and kept, a streaming vertex buffer fed
// with vertices in one inner layout, and a cache of the OpenGL state so that
// an unchanged state costs no OpenGL call.
#pragma once

#include "compat/d3d9/fvf.h"
#include "compat/d3d9/gl.h"
#include "compat/d3d9/state.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace compat::d3d9 {

class Texture;

// One vertex as the programs read it. Positions are blended already; absent
// colours are white diffuse and black specular.
struct InnerVertex {
    float position[4];
    float normal[3];
    uint32_t diffuse;
    uint32_t specular;
    float tex[2];
    float pad;
};
static_assert(sizeof(InnerVertex) == 48);

// Turns `count` vertices of `layout` at `source` (each `stride` bytes apart)
// into inner vertices; blends positions and normals on the CPU with the
// world matrices when the layout and VERTEXBLEND ask for it (`blended` then
// is true and the world matrix to draw with is identity).
void convertVertices(const DeviceState& state, const VertexLayout& layout, const uint8_t* source, UINT stride,
                     UINT count, std::vector<InnerVertex>& out, bool& blended);

// Whether a draw of `layout` blends positions and normals on the CPU with the
// world matrices (so its converted vertices hold for that draw only).
bool blendsOnCpu(const DeviceState& state, const VertexLayout& layout);
// The texture-coordinate set stage 0 reads from `layout`; 8 for none.
UINT texCoordSet(const DeviceState& state, const VertexLayout& layout);

// Indices already in an OpenGL buffer: `count` of `type` from byte `offset`,
// each moved by `baseVertex`.
struct StoredIndices {
    GLuint buffer = 0;
    GLenum type = GL_UNSIGNED_SHORT;
    size_t offset = 0;
    GLsizei count = 0;
    GLint baseVertex = 0;
};

// The testing switch of the state cache.
void setStateCacheEnabled(bool enabled);

class Pipeline {
public:
    Pipeline();
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Draws with the current render target bound by the caller; indices, when
    // given, index `vertices`. `glMode` is the OpenGL primitive.
    void draw(DeviceState& state, const VertexLayout& layout, bool blended, Texture* texture, GLenum glMode,
              const std::vector<InnerVertex>& vertices, const std::vector<uint32_t>* indices);
    // Draws inner vertices kept in the OpenGL buffer `vertexBuffer` (never
    // blended): `count` of them from `first`, or through `indices`.
    void drawStored(DeviceState& state, const VertexLayout& layout, Texture* texture, GLenum glMode,
                    GLuint vertexBuffer, GLint first, GLsizei count, const StoredIndices* indices);
    // Forgets what the OpenGL state was (another part of the device changed it).
    void invalidate();
    // The context is gone with every object in it: nothing left to delete.
    void forget();

private:
    struct Program {
        GLuint id = 0;
        std::unordered_map<std::string, GLint> uniforms;
        GLint uniform(const char* name);
    };
    Program* program(uint64_t key);
    void applyFixedState(DeviceState& state, bool transformed);
    void applySampler(DeviceState& state, Texture* texture);
    void uploadUniforms(DeviceState& state, Program& p, bool transformed, bool blended);
    // Program, fixed state, sampler and uniforms of a draw.
    void prepare(DeviceState& state, const VertexLayout& layout, bool blended, Texture* texture);
    // Points the vertex attributes at inner vertices in `buffer`.
    void bindAttributes(GLuint buffer);

    std::unordered_map<uint64_t, Program> programs_;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint sampler_ = 0;
    size_t vertexCapacity_ = 0;
    size_t vertexUsed_ = 0;
    size_t indexCapacity_ = 0;
    size_t indexUsed_ = 0;

    // The OpenGL state as last set; -1 for unknown.
    struct Cache {
        int64_t program = -1, blend = -1, blendSrc = -1, blendDst = -1, blendOp = -1;
        int64_t depthTest = -1, depthFunc = -1, depthMask = -1, cull = -1, cullFace = -1;
        int64_t colorMask = -1, texture = -1, wrapS = -1, wrapT = -1, magFilter = -1, minFilter = -1;
        int64_t border = -1, attribs = -1; // attribs: the buffer they read
        float viewport[4] = {-1, -1, -1, -1};
        float depthRange[2] = {-1, -1};
    } cache_;
    Program* uniformsFor_ = nullptr;
};

} // namespace compat::d3d9
