// Vertex and index buffers. Geometry lives twice: in memory, in a container
// that the model reader fills, and on the device, in a managed-pool buffer
// made from it. The container stays for the buffer's whole life, so the
// buffer can be rebuilt whenever the device is created again.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "render3d/DeviceListener.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvo::d3d {

class RenderDeviceD3D;

class VertexContainerBase {
public:
    virtual uint32_t getFVF() = 0;
    virtual uint32_t getStride() = 0;

protected:
    ~VertexContainerBase() = default;
};

// Vertices one after the other, each of `stride` bytes in format `fvf`.
class VertexContainerFreeFormat final : public VertexContainerBase {
public:
    uint32_t getFVF() override { return fvf; }
    uint32_t getStride() override { return stride; }

    std::vector<uint8_t> bytes;
    uint32_t fvf = 0;
    uint32_t stride = 0;
};

class IndexContainerBase {
public:
    virtual uint32_t getIndexSize() = 0;

protected:
    ~IndexContainerBase() = default;
};

// Indices one after the other, 16-bit or 32-bit little-endian.
class IndexContainerFreeFormat final : public IndexContainerBase {
public:
    uint32_t getIndexSize() override { return indexSize; }

    std::vector<uint8_t> bytes;
    uint32_t indexSize = 0; // 2 or 4
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
};

class VertexBufferD3D : public VertexBuffer {
public:
    // Unused by the device; always 0.
    virtual uint32_t getReserved() { return 0; }
    // No new reference.
    virtual IDirect3DVertexBuffer9* getD3DBuffer() = 0;
    virtual uint32_t getFVF() = 0;
    virtual uint32_t getStride() = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
};

class IndexBufferD3D : public IndexBuffer {
public:
    // No new reference.
    virtual IDirect3DIndexBuffer9* getD3DBuffer() = 0;
    virtual uint32_t getIndexSize() = 0;
};

class VertexBufferConstD3D : public VertexBufferD3D, public DeviceListener {
public:
    VertexBufferConstD3D(std::shared_ptr<VertexContainerFreeFormat> container, bool softwareProcessing);
    ~VertexBufferConstD3D() override;
    VertexBufferConstD3D(const VertexBufferConstD3D&) = delete;
    VertexBufferConstD3D& operator=(const VertexBufferConstD3D&) = delete;

    bool createBuffer(RenderDeviceD3D* device);

    IDirect3DVertexBuffer9* getD3DBuffer() override { return buffer_; }
    uint32_t getFVF() override { return container_ ? container_->getFVF() : 0; }
    uint32_t getStride() override { return container_ ? container_->getStride() : 0; }

    bool onDeviceLost(RenderDevice&) override { return true; }
    bool onDeviceReset(RenderDevice&) override { return true; }
    bool onDeviceDestroyed(RenderDevice& device) override;
    bool onDeviceCreated(RenderDevice& device) override;

private:
    IDirect3DVertexBuffer9* buffer_ = nullptr;
    std::shared_ptr<VertexContainerFreeFormat> container_;
    bool softwareProcessing_ = false;
    std::shared_ptr<DeviceListenerContainer> listenerRegistry_;
};

class IndexBufferConstD3D : public IndexBufferD3D, public DeviceListener {
public:
    IndexBufferConstD3D(std::shared_ptr<IndexContainerFreeFormat> container, bool softwareProcessing);
    ~IndexBufferConstD3D() override;
    IndexBufferConstD3D(const IndexBufferConstD3D&) = delete;
    IndexBufferConstD3D& operator=(const IndexBufferConstD3D&) = delete;

    bool createBuffer(RenderDeviceD3D* device);

    IDirect3DIndexBuffer9* getD3DBuffer() override { return buffer_; }
    uint32_t getIndexSize() override { return container_ ? container_->getIndexSize() : 0; }

    bool onDeviceLost(RenderDevice&) override { return true; }
    bool onDeviceReset(RenderDevice&) override { return true; }
    bool onDeviceDestroyed(RenderDevice& device) override;
    bool onDeviceCreated(RenderDevice& device) override;

private:
    IDirect3DIndexBuffer9* buffer_ = nullptr;
    std::shared_ptr<IndexContainerFreeFormat> container_;
    bool softwareProcessing_ = false;
    std::shared_ptr<DeviceListenerContainer> listenerRegistry_;
};

} // namespace nuvo::d3d
