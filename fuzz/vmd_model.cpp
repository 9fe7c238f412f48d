// Input as a vmd model file through the model loader, without and with a
// content context, and every model that loads drawn through a do-nothing device.
#include "platform/io/MemoryInputStream.h"
#include "platform/util/ContentContext.h"
#include "render3d/model/VmdObjects.h"
#include "tests/support/null_render_device.h"

#include <cstdint>

namespace {

// A render device whose overridden calls all report success: no waiting, no lost device, and
// listeners ignored.
struct QuietDevice : nuvo::d3d::testing::NullDevice {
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
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nuvo::util::ContentContext context;
    // Each input is loaded twice, first without a content context and then with one.
    for (nuvo::util::ContentContext* c : {static_cast<nuvo::util::ContentContext*>(nullptr), &context}) {
        // A fresh stream per pass makes the second load start again at byte 0.
        nuvo::io::MemoryInputStream in(data, size);
        const auto model = nuvo::d3d::vmd::loadVmdModel(in, c);
        if (!model)
            continue;
        // Each loaded model gets its own device.
        QuietDevice device;
        model->draw(&device, nuvo::math::vecmath::Matrix4::identity(), true);
        // Sets identity transforms on each mesh index below getMeshCount.
        for (size_t i = 0; i < model->getMeshCount(); ++i)
            model->setMeshTransforms(&device, model->getMesh(i), nuvo::math::vecmath::Matrix4::identity());
    }
    return 0;
}
