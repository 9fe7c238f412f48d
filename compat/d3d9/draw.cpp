// The device's draw calls: checks, reading vertices and indices out of the
// program's memory or the bound buffers (never past their ends), and the
// hand-over to the pipeline.
#include "compat/d3d9/objects.h"

#include <algorithm>
#include <cstring>

namespace compat::d3d9 {
namespace {

// Vertices (or indices) a primitive count takes; 0 for an unknown type.
uint64_t elementCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    // Counts in 64 bits so large primitive counts cannot wrap. Example: 4 triangles in a list take
    // 12 vertices, in a strip or fan 6.
    const uint64_t n = primitives;
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

// Unknown types fall through to GL_TRIANGLES, but checkDraw rejects them first because their
// element count is 0.
GLenum glMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

} // namespace

// Fails with INVALIDCALL for an unknown type, a count above the caps, an undecodable FVF or a call
// outside BeginScene/EndScene. S_FALSE means the call is valid but draws nothing: zero primitives,
// a lost device or no render target. A point list of zero primitives passes the first check and
// ends as S_FALSE.
HRESULT Device::checkDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, VertexLayout& layout, UINT& count)
{
    const uint64_t n = elementCount(type, primitiveCount);
    if (n == 0 && type != D3DPT_POINTLIST)
        return D3DERR_INVALIDCALL;
    if (primitiveCount > caps_.MaxPrimitiveCount || !decodeFvf(state.fvf, layout) || !inScene_)
        return D3DERR_INVALIDCALL;
    count = static_cast<UINT>(n);
    if (primitiveCount == 0 || lost_ || !renderTarget_)
        return S_FALSE;
    return D3D_OK;
}

// Converts the vertices into the shared inner_ buffer every time; render target and vertex array
// are rebound only when state has changed.
void Device::submit(D3DPRIMITIVETYPE type, const VertexLayout& layout, const uint8_t* source, UINT stride, UINT count,
                    const std::vector<uint32_t>* indices)
{
    if (!pipeline_ || !makeCurrent())
        return;
    bool blended = false;
    convertVertices(state, layout, source, stride, count, inner_, blended);
    if (state.dirty || !pipeline_) {
        bindRenderTarget();
        gl().BindVertexArray(vertexArray_);
    }
    pipeline_->draw(state, layout, blended, textures_[0], glMode(type), inner_, indices);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT vertexStride)
{
    HRESULT forced;
    if (takeForcedResult("DrawPrimitiveUP", forced))
        return forced;
    VertexLayout layout;
    UINT count = 0;
    if (!vertexData)
        return D3DERR_INVALIDCALL;
    HRESULT hr = checkDraw(type, primitiveCount, layout, count);
    if (FAILED(hr))
        return hr;
    // Checked after checkDraw because the vertex size is known only once the FVF is decoded.
    if (vertexStride < layout.size)
        return D3DERR_INVALIDCALL;
    // Validated but nothing to draw, so report success without submitting.
    if (hr == S_FALSE)
        return D3D_OK;
    submit(type, layout, static_cast<const uint8_t*>(vertexData), vertexStride, count, nullptr);
    return D3D_OK;
}

// Keeps a converted copy of the whole bound vertex buffer in a GL buffer, reused while the buffer
// version, FVF, stride, phase and texture-coordinate set are unchanged. Returns false for
// system-memory or dynamic buffers, CPU-blended layouts or no GL context, and the caller then
// converts per draw.
bool Device::storedVertices(const VertexLayout& layout, GLuint& buffer, GLint& skip)
{
    Buffer& b = *stream_;
    if (b.pool == D3DPOOL_SYSTEMMEM || (b.usage & D3DUSAGE_DYNAMIC) || blendsOnCpu(state, layout) || !pipeline_ ||
        !makeCurrent())
        return false;
    const UINT stride = streamStride_;
    // One converted copy serves every offset with the same phase. Example: offset 40, stride 16
    // gives phase 8 and skip 2, so the draw starts two converted vertices in.
    const UINT phase = streamOffset_ % stride;
    const UINT texSet = texCoordSet(state, layout);
    Buffer::Converted& c = b.converted;
    if (!c.valid || c.version != b.version || c.fvf != layout.fvf || c.stride != stride || c.phase != phase ||
        c.texSet != texSet) {
        const GlFunctions& g = gl();
        if (!c.buffer)
            g.GenBuffers(1, &c.buffer);
        // Only whole vertices after the phase are converted; a partial tail is dropped.
        const UINT count = static_cast<UINT>((b.memory.size() - phase) / stride);
        bool blended = false;
        convertVertices(state, layout, b.memory.data() + phase, stride, count, inner_, blended);
        g.BindBuffer(GL_COPY_WRITE_BUFFER, c.buffer);
        g.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(inner_.size() * sizeof(InnerVertex)),
                     inner_.data(), GL_STATIC_DRAW);
        g.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
        c.version = b.version;
        c.fvf = layout.fvf;
        c.stride = stride;
        c.phase = phase;
        c.texSet = texSet;
        c.count = count;
        c.valid = true;
    }
    buffer = c.buffer;
    skip = static_cast<GLint>(streamOffset_ / stride);
    return true;
}

// Invalidates the converted cache of every buffer the device tracks, forcing reconversion on their
// next stored draw.
void Device::dropConvertedVertices()
{
    for (ResourceCount* r : resources_)
        if (auto* b = dynamic_cast<Buffer*>(r))
            b->dropConverted();
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    HRESULT forced;
    if (takeForcedResult("DrawPrimitive", forced))
        return forced;
    VertexLayout layout;
    UINT count = 0;
    HRESULT hr = checkDraw(type, primitiveCount, layout, count);
    if (FAILED(hr))
        return hr;
    if (!stream_ || streamStride_ < layout.size || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    // In 64 bits so offsets near the 32-bit limit cannot wrap. Example: offset 0, start 10, 6
    // vertices, stride 32 needs 512 bytes.
    const uint64_t end = static_cast<uint64_t>(streamOffset_) + (static_cast<uint64_t>(startVertex) + count) *
                                                                      streamStride_;
    if (end > stream_->memory.size())
        return D3DERR_INVALIDCALL;
    if (hr == S_FALSE)
        return D3D_OK;
    GLuint stored = 0;
    GLint skip = 0;
    // The stored draw starts at the buffer's skip plus startVertex in converted vertices.
    if (storedVertices(layout, stored, skip)) {
        if (state.dirty) {
            bindRenderTarget();
            gl().BindVertexArray(vertexArray_);
        }
        pipeline_->drawStored(state, layout, textures_[0], glMode(type), stored,
                              skip + static_cast<GLint>(startVertex), static_cast<GLsizei>(count), nullptr);
        return D3D_OK;
    }
    submit(type, layout, stream_->memory.data() + streamOffset_ + static_cast<size_t>(startVertex) * streamStride_,
           streamStride_, count, nullptr);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    (void)minVertexIndex;
    (void)numVertices;
    HRESULT forced;
    if (takeForcedResult("DrawIndexedPrimitive", forced))
        return forced;
    VertexLayout layout;
    UINT count = 0;
    HRESULT hr = checkDraw(type, primitiveCount, layout, count);
    if (FAILED(hr))
        return hr;
    if (!stream_ || !indices_ || streamStride_ < layout.size || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    // Any index format other than INDEX32 is read as 16-bit.
    const bool wide = indices_->fvfOrFormat == D3DFMT_INDEX32;
    const UINT indexSize = wide ? 4u : 2u;
    const uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + count) * indexSize;
    if (indexEnd > indices_->memory.size())
        return D3DERR_INVALIDCALL;
    if (hr == S_FALSE)
        return D3D_OK;
    // The vertices the indices reach, each inside the vertex buffer.
    uint32_t rawLowest = 0, rawHighest = 0;
    // Finds the smallest and largest raw index among the count indices read from startIndex.
    indices_->indexRange(startIndex, count, rawLowest, rawHighest);
    const int64_t lowest = static_cast<int64_t>(rawLowest) + baseVertexIndex;
    const int64_t highest = static_cast<int64_t>(rawHighest) + baseVertexIndex;
    // A negative base can move an index below the buffer start; that call is rejected.
    if (lowest < 0)
        return D3DERR_INVALIDCALL;
    // The highest referenced vertex must lie wholly inside the buffer.
    const uint64_t vertexEnd = static_cast<uint64_t>(streamOffset_) + static_cast<uint64_t>(highest + 1) * streamStride_;
    if (vertexEnd > stream_->memory.size())
        return D3DERR_INVALIDCALL;
    GLuint stored = 0;
    GLint skip = 0;
    // GPU path: the index buffer is drawn as it is, with the base vertex shifted by the converted
    // skip.
    if (indices_->glBuffer && storedVertices(layout, stored, skip)) {
        if (state.dirty) {
            bindRenderTarget();
            gl().BindVertexArray(vertexArray_);
        }
        StoredIndices list;
        list.buffer = indices_->glBuffer;
        list.type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        list.offset = static_cast<size_t>(startIndex) * indexSize;
        list.count = static_cast<GLsizei>(count);
        list.baseVertex = skip + baseVertexIndex;
        pipeline_->drawStored(state, layout, textures_[0], glMode(type), stored, 0, 0, &list);
        return D3D_OK;
    }
    // CPU path: only vertices lowest..highest are converted, and each index is rebased so lowest
    // becomes 0. Example: raw 10..12 with base 5 gives lowest 15, and raw 11 becomes 11 + 5 - 15 =
    // 1.
    std::vector<uint32_t> list(count);
    const uint8_t* at = indices_->memory.data() + static_cast<size_t>(startIndex) * indexSize;
    for (UINT i = 0; i < count; ++i) {
        uint32_t raw = 0;
        if (wide) {
            // memcpy reads indices at any alignment without breaking aliasing rules.
            std::memcpy(&raw, at + 4 * static_cast<size_t>(i), 4);
        } else {
            uint16_t small = 0;
            std::memcpy(&small, at + 2 * static_cast<size_t>(i), 2);
            raw = small;
        }
        list[i] = static_cast<uint32_t>(static_cast<int64_t>(raw) + baseVertexIndex - lowest);
    }
    submit(type, layout,
           stream_->memory.data() + streamOffset_ + static_cast<size_t>(lowest) * streamStride_, streamStride_,
           static_cast<UINT>(highest - lowest + 1), &list);
    return D3D_OK;
}

} // namespace compat::d3d9
