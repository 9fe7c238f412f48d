/*
 * Tests the Direct3D vertex and index buffers made by the render device on the D3D rig. The tests
 * check the format, pool and usage of created buffers, the reports logged for failed or repeated
 * creation, that the bytes survive a device loss and full-screen switches, and what binding does
 * to the device's indices, stream source and FVF. Each test calls start() to make the device first
 * and checks reports through the rig's log.
 */
#include "render3d/Buffers.h"

#include "D3DRig.h"

#include <cstring>

using namespace nuvo::d3d;

namespace {

// Byte i is seed + 7 i, truncated to 8 bits; bytes(36, 3) gives 3, 10, 17 ... 248, so each byte is
// distinct and misplaced bytes show up in comparisons.
std::vector<uint8_t> bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

// Offset and size 0 lock the whole buffer. A null buffer or a failed lock yields an empty vector,
// so the comparison fails instead of reading memory; n must not exceed the buffer size.
template <class Buffer> std::vector<uint8_t> contents(Buffer* buffer, size_t n)
{
    void* data = nullptr;
    if (buffer == nullptr || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    buffer->Unlock();
    return out;
}

using BuffersTest = d3drig::Rig;

// The index size picks the format: 2 gives INDEX16 and 4 gives INDEX32. Any other size makes
// creation fail with a report. Buffers go to the managed pool as write-only, and a true second
// argument adds software processing to the usage.
TEST_F(BuffersTest, IndexBuffersTakeTheirFormatFromTheIndexSize)
{
    RenderDeviceD3D& d = start();
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->bytes = bytes(36, 3);
    indices->indexSize = 2;
    auto buffer = d.createIndexBuffer(indices, false);
    ASSERT_TRUE(buffer);
    auto& d3dBuffer = dynamic_cast<IndexBufferD3D&>(*buffer);
    D3DINDEXBUFFER_DESC desc{};
    ASSERT_EQ(d3dBuffer.getD3DBuffer()->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 36u);
    EXPECT_EQ(desc.Format, DWORD(D3DFMT_INDEX16));
    EXPECT_EQ(desc.Pool, DWORD(D3DPOOL_MANAGED));
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_WRITEONLY));
    // 36 bytes at 2 bytes per index make 18 indices.
    EXPECT_EQ(desc.Size / d3dBuffer.getIndexSize(), 18u);
    EXPECT_EQ(contents(d3dBuffer.getD3DBuffer(), 36), indices->bytes);

    indices->indexSize = 4;
    auto wide = d.createIndexBuffer(indices, true);
    ASSERT_TRUE(wide);
    dynamic_cast<IndexBufferD3D&>(*wide).getD3DBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DWORD(D3DFMT_INDEX32));
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING));

    indices->indexSize = 3;
    EXPECT_FALSE(d.createIndexBuffer(indices, false));
    EXPECT_TRUE(log->has("D3DERR:Error in IndexBufferConstD3D::createBuffer(). Cannot determine a index buffer "
                         "format."));

    d.setIndexBuffer(buffer);
    IDirect3DIndexBuffer9* bound = nullptr;
    ASSERT_EQ(d.getDevice()->GetIndices(&bound), D3D_OK);
    EXPECT_EQ(bound, d3dBuffer.getD3DBuffer());
    // GetIndices adds a reference, which must be released.
    if (bound != nullptr)
        bound->Release();
}

// A second createBuffer keeps the first buffer, answers true and logs a warning. A null device or
// a missing container fails with a report, and the FVF stays 0.
TEST_F(BuffersTest, CreationFailuresAndTheSecondCreation)
{
    RenderDeviceD3D& d = start();
    auto vertices = std::make_shared<VertexContainerFreeFormat>();
    vertices->bytes = bytes(48, 1);
    vertices->fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    vertices->stride = 16;
    VertexBufferConstD3D buffer(vertices, false);
    ASSERT_TRUE(buffer.createBuffer(&d));
    IDirect3DVertexBuffer9* first = buffer.getD3DBuffer();
    EXPECT_TRUE(buffer.createBuffer(&d));
    EXPECT_EQ(buffer.getD3DBuffer(), first);
    EXPECT_TRUE(log->has("D3DERR:Warning in VertexBufferConstD3D::createBuffer(). VertexBufferConstD3D has already "
                         "assigned a valid buffer."));
    EXPECT_FALSE(buffer.createBuffer(nullptr));
    EXPECT_TRUE(log->has("D3DERR:Error in VertexBufferConstD3D::createBuffer(). Pointer to device is NULL."));

    VertexBufferConstD3D orphan(nullptr, false);
    EXPECT_FALSE(orphan.createBuffer(&d));
    EXPECT_EQ(orphan.getFVF(), 0u);
    EXPECT_TRUE(log->has("VertexBufferConstD3D has not assigned source vertex container."));

    auto empty = std::make_shared<VertexContainerFreeFormat>();
    // A container with no bytes makes CreateVertexBuffer fail.
    EXPECT_FALSE(d.createVertexBuffer(empty, false));
    EXPECT_TRUE(log->has("D3DERR:Error in VertexBufferConstD3D::createBuffer(). CreateVertexBuffer failed. hr="));

    // The forced E_OUTOFMEMORY appears in the report as its HRESULT in lowercase hex.
    compat::testing::forceD3DResult("CreateIndexBuffer", E_OUTOFMEMORY);
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->bytes = bytes(12, 0);
    indices->indexSize = 2;
    EXPECT_FALSE(d.createIndexBuffer(indices, false));
    EXPECT_TRUE(log->has("D3DERR:Error in IndexBufferConstD3D::createBuffer(). CreateIndexBuffer failed. hr=8007000e"));
}

// 96 bytes at stride 16 are six vertices, and 24 bytes at 4 bytes per index are six indices.
TEST_F(BuffersTest, BuffersComeBackWithTheirBytesAfterASwitch)
{
    RenderDeviceD3D& d = start();
    auto vertices = std::make_shared<VertexContainerFreeFormat>();
    vertices->bytes = bytes(96, 11);
    vertices->fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    vertices->stride = 16;
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->bytes = bytes(24, 5);
    indices->indexSize = 4;
    auto vb = d.createVertexBuffer(vertices, false);
    auto ib = d.createIndexBuffer(indices, false);
    ASSERT_TRUE(vb && ib);
    // A reset keeps managed buffers as they are.
    IDirect3DVertexBuffer9* before = dynamic_cast<VertexBufferD3D&>(*vb).getD3DBuffer();
    loseAndRestore();
    EXPECT_EQ(dynamic_cast<VertexBufferD3D&>(*vb).getD3DBuffer(), before);

    ASSERT_TRUE(switchFullscreen());
    // The buffer pointers are read again after each switch, not reused from before it, and each
    // one must still hold the source bytes.
    auto* v = dynamic_cast<VertexBufferD3D&>(*vb).getD3DBuffer();
    auto* i = dynamic_cast<IndexBufferD3D&>(*ib).getD3DBuffer();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(contents(v, 96), vertices->bytes);
    EXPECT_EQ(contents(i, 24), indices->bytes);
    ASSERT_TRUE(switchFullscreen());
    EXPECT_EQ(contents(dynamic_cast<VertexBufferD3D&>(*vb).getD3DBuffer(), 96), vertices->bytes);

    // Gone buffers leave the device's listeners.
    const size_t registered = d.getListeners()->getListeners().size();
    // Destroying a buffer removes its device listener, so the count drops by one.
    vb.reset();
    EXPECT_EQ(d.getListeners()->getListeners().size(), registered - 1);
}

// An FVF of 0 leaves the device's FVF as set before binding. The stride comes from the container
// (32) and the offset from the binding (0).
TEST_F(BuffersTest, BindingAVertexBufferSetsItsFormatUnlessItHasNone)
{
    RenderDeviceD3D& d = start();
    auto vertices = std::make_shared<VertexContainerFreeFormat>();
    vertices->bytes = bytes(64, 0);
    vertices->fvf = 0;
    vertices->stride = 32;
    auto plain = d.createVertexBuffer(vertices, false);
    ASSERT_TRUE(plain);
    d.getDevice()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d.setVertexBuffer(plain);
    DWORD fvf = 0;
    d.getDevice()->GetFVF(&fvf);
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    IDirect3DVertexBuffer9* bound = nullptr;
    // The offset starts at 1 so the check proves GetStreamSource wrote 0.
    UINT offset = 1, stride = 0;
    ASSERT_EQ(d.getDevice()->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, dynamic_cast<VertexBufferD3D&>(*plain).getD3DBuffer());
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 32u);
    if (bound != nullptr)
        bound->Release();

    // A copy of the first container that differs only in its FVF, which binding then sets on the
    // device.
    auto formatted = std::make_shared<VertexContainerFreeFormat>(*vertices);
    formatted->fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    auto withFormat = d.createVertexBuffer(formatted, false);
    ASSERT_TRUE(withFormat);
    d.setVertexBuffer(withFormat);
    d.getDevice()->GetFVF(&fvf);
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));

    // A null buffer is not a Direct3D buffer, so binding it only logs an error.
    d.setVertexBuffer(nullptr);
    EXPECT_TRUE(log->has("D3DERR:Unexpected error occurred in RenderDeviceD3D::setVertexBuffer(). Vertex buffer "
                         "object is not for Direct3D implementation."));
}

} // namespace
