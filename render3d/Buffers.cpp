/*
 * Creates Direct3D 9 vertex and index buffers in the managed pool from byte containers that the
 * objects keep, so the buffers can be rebuilt. The first successful createBuffer registers the
 * object with the device's listener registry. After that, onDeviceDestroyed releases the buffer
 * and onDeviceCreated runs createBuffer again from the same container. The destructor unregisters
 * before it releases, so the device no longer calls back into a destroyed object.
 */
#include "render3d/Buffers.h"

#include "render3d/D3DReport.h"
#include "render3d/RenderDevice.h"

#include <cstring>

namespace nuvo::d3d {

namespace {

// Clearing the pointer makes a second call do nothing, as when the destructor runs after
// onDeviceDestroyed.
template <class T> void releaseRef(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

DWORD usageFor(bool softwareProcessing)
{
    return D3DUSAGE_WRITEONLY | (softwareProcessing ? D3DUSAGE_SOFTWAREPROCESSING : 0u);
}

// Fills a new buffer from the bytes with one whole-buffer lock; the buffer is
// released when that fails.
template <class Buffer>
bool fill(Buffer*& buffer, const std::vector<uint8_t>& bytes, const char* lockFailed, const char* unlockFailed)
{
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer, which was created with exactly bytes.size()
    // bytes, so the copy fits.
    HRESULT hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        reportD3D(lockFailed, static_cast<unsigned>(hr));
        // Releasing here leaves the caller's pointer null, so a failed fill never reaches buffer_.
        releaseRef(buffer);
        return false;
    }
    // An empty container skips memcpy, whose source pointer may then be null.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    hr = buffer->Unlock();
    if (FAILED(hr)) {
        reportD3D(unlockFailed, static_cast<unsigned>(hr));
        releaseRef(buffer);
        return false;
    }
    return true;
}

} // namespace

VertexBufferConstD3D::VertexBufferConstD3D(std::shared_ptr<VertexContainerFreeFormat> container,
                                           bool softwareProcessing)
    : container_(std::move(container)), softwareProcessing_(softwareProcessing)
{
}

VertexBufferConstD3D::~VertexBufferConstD3D()
{
    if (listenerRegistry_) {
        listenerRegistry_->remove(this);
        listenerRegistry_.reset();
    }
    releaseRef(buffer_);
}

bool VertexBufferConstD3D::createBuffer(RenderDeviceD3D* device)
{
    if (device == nullptr) {
        reportD3D("D3DERR:Error in VertexBufferConstD3D::createBuffer(). Pointer to device is NULL.");
        return false;
    }
    // An existing buffer counts as success, so a repeated call keeps the buffer it already holds.
    if (buffer_ != nullptr) {
        reportD3D("D3DERR:Warning in VertexBufferConstD3D::createBuffer(). VertexBufferConstD3D has already assigned "
                  "a valid buffer.");
        return true;
    }
    if (!container_) {
        reportD3D("D3DERR:Error in VertexBufferConstD3D::createBuffer(). VertexBufferConstD3D has not assigned "
                  "source vertex container.");
        return false;
    }
    IDirect3DDevice9* d3d = device->getDevice();
    IDirect3DVertexBuffer9* made = nullptr;
    // A device wrapper without a Direct3D device goes through the same failure report as a failed
    // CreateVertexBuffer.
    const HRESULT hr = d3d == nullptr ? D3DERR_INVALIDCALL
                                      : d3d->CreateVertexBuffer(static_cast<UINT>(container_->bytes.size()),
                                                                usageFor(softwareProcessing_), container_->fvf,
                                                                D3DPOOL_MANAGED, &made, nullptr);
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in VertexBufferConstD3D::createBuffer(). CreateVertexBuffer failed. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    if (!fill(made, container_->bytes, "D3DERR:Error in VertexBufferConstD3D::createBuffer(). Lock failed. hr=%x",
              "D3DERR:Error in VertexBufferConstD3D::createBuffer(). Unlock failed. hr=%x"))
        return false;
    buffer_ = made;
    // Registration happens only once; after a device loss the registry is already held and is not
    // added to again.
    if (!listenerRegistry_) {
        listenerRegistry_ = device->getListeners();
        listenerRegistry_->add(this);
    }
    return true;
}

bool VertexBufferConstD3D::onDeviceDestroyed(RenderDevice&)
{
    // The container stays, so onDeviceCreated can rebuild the same contents.
    releaseRef(buffer_);
    return true;
}

bool VertexBufferConstD3D::onDeviceCreated(RenderDevice& device)
{
    // A null result from getRenderDeviceD3D is reported and returns false.
    return createBuffer(device.getRenderDeviceD3D());
}

IndexBufferConstD3D::IndexBufferConstD3D(std::shared_ptr<IndexContainerFreeFormat> container, bool softwareProcessing)
    : container_(std::move(container)), softwareProcessing_(softwareProcessing)
{
}

IndexBufferConstD3D::~IndexBufferConstD3D()
{
    // The object is unregistered before the release, in the same order as for the vertex buffer.
    if (listenerRegistry_) {
        listenerRegistry_->remove(this);
        listenerRegistry_.reset();
    }
    releaseRef(buffer_);
}

bool IndexBufferConstD3D::createBuffer(RenderDeviceD3D* device)
{
    if (device == nullptr) {
        reportD3D("D3DERR:Error in IndexBufferConstD3D::createBuffer(). Pointer to device is NULL.");
        return false;
    }
    if (buffer_ != nullptr) {
        reportD3D("D3DERR:Warning in IndexBufferConstD3D::createBuffer(). Already assigned a valid index buffer.");
        return true;
    }
    if (!container_) {
        reportD3D("D3DERR:Error in IndexBufferConstD3D::createBuffer(). No source index container assigned.");
        return false;
    }
    D3DFORMAT format;
    // The index size in bytes picks the format: 2 gives 16-bit indices and 4 gives 32-bit indices.
    // Any other size creates nothing.
    switch (container_->indexSize) {
    case 2: format = D3DFMT_INDEX16; break;
    case 4: format = D3DFMT_INDEX32; break;
    default:
        reportD3D("D3DERR:Error in IndexBufferConstD3D::createBuffer(). Cannot determine a index buffer format.");
        return false;
    }
    IDirect3DDevice9* d3d = device->getDevice();
    IDirect3DIndexBuffer9* made = nullptr;
    const HRESULT hr = d3d == nullptr ? D3DERR_INVALIDCALL
                                      : d3d->CreateIndexBuffer(static_cast<UINT>(container_->bytes.size()),
                                                               usageFor(softwareProcessing_), format,
                                                               D3DPOOL_MANAGED, &made, nullptr);
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in IndexBufferConstD3D::createBuffer(). CreateIndexBuffer failed. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    if (!fill(made, container_->bytes, "D3DERR:Error in IndexBufferConstD3D::createBuffer(). Lock failed. hr=%x",
              "D3DERR:Error in IndexBufferConstD3D::createBuffer(). Unlock failed. hr=%x"))
        return false;
    buffer_ = made;
    // As with vertex buffers, a re-creation after a device loss does not register the object
    // twice.
    if (!listenerRegistry_) {
        listenerRegistry_ = device->getListeners();
        listenerRegistry_->add(this);
    }
    return true;
}

bool IndexBufferConstD3D::onDeviceDestroyed(RenderDevice&)
{
    releaseRef(buffer_);
    return true;
}

bool IndexBufferConstD3D::onDeviceCreated(RenderDevice& device)
{
    return createBuffer(device.getRenderDeviceD3D());
}

} // namespace nuvo::d3d
