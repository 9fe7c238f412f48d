// The scene's saved records read from arbitrary bytes against a small scenario
// with image resources: false (or null) or an IOException, never more. The
// first byte picks the record; the rest is the record.
//   0: a filter sequence record; a sequence that loads saves again to a record
//      that loads to the same bytes.
//   1: a "LayM" record with two test layer kinds (their records hold filter
//      sequences) under a screen layer -1; a manager that loads saves a record
//      that rebuilds the same manager.
//   2: an "ImgL" image layer record; a layer that loads saves a record that
//      loads to a layer saving the same bytes.
//   3: the camera manager's record; cameras that load save again to the same
//      bytes.
//   4, 5: a "ClrL" colour layer or "AdjL" adjustment layer record; a layer
//      that loads saves a record that loads to a layer saving the same bytes.
//   6: the graph area's "Grph" record, 7: the screen area's untagged record,
//   8: the graph command executor's untagged record; what loads saves again
//      to bytes that load and save the same.
//   9: a "MovL" movie layer record (the scenario has no video, so no movie
//      opens); a layer that loads saves a record that loads to a layer saving
//      the same bytes.
//   10, 11, 12: a "ComL" composite layer, "Camr" camera-3D layer or "TxLy"
//      text layer record (the IPA fonts); a layer that loads saves a record
//      that loads to a layer saving the same bytes.
//   13: the stage commands' untagged record; entries that load save again to
//      bytes that load and save the same.
// Layer animation, layer event and cursor records (selectors from 0x40):
//   0x40: a "DLC2" record over test layers 10 and 11; animations that load save
//         a record that loads and saves to the same bytes.
//   0x41: a layer mouse event, then a mouse handler; 0x42: a layer key event,
//         then a key handler. What loads saves again to the same bytes.
//   0x43: a "LyCM" record; cursors that load save again to the same bytes.
#include "compat/testing/fonts.h"
#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "scene/AdjustmentLayer.h"
#include "scene/Camera3D.h"
#include "scene/Camera3DLayer.h"
#include "scene/CompositeLayer.h"
#include "scene/ColorLayer.h"
#include "scene/GraphArea.h"
#include "scene/DynamicLayerController.h"
#include "scene/LayerCursorManager.h"
#include "scene/LayerKeyEvent.h"
#include "scene/LayerMouseEvent.h"
#include "scene/FilterSequence.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResource.h"
#include "scene/MovieLayer.h"
#include "scene/ScreenArea.h"
#include "scene/TextLayer.h"
#include "scene/stage/StageCmdExecutor.h"
#include "script/ZetReader.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/scene_layer_kit.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

nuvo::image::ImagePtr decode(const std::string& path, int, bool)
{
    if (path.find("mask") != std::string::npos)
        return nuvo::image::createImageBS(8, 8);
    return nuvo::image::createImageBARGB(6, 4, true);
}

qel::ZetReader& scenario()
{
    static qel::ZetReader* reader = [] {
        testsupport::ZetBuilder b;
        b.intGroup("i", 1);
        b.imageFile("mask", "file-pxg", "mask.pxg", 0);
        b.imageFile("blend", "file-iar", "blend.iar", 1);
        b.code(std::string(4, '\0'));
        const std::string bytes = b.bytes();
        auto* r = new qel::ZetReader();
        if (!r->readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        qel::setImageFileDecoder(&decode);
        return r;
    }();
    return *reader;
}

std::string saved(const qel::imagefilter::FilterSequence& sequence, qel::ZetReader& zet)
{
    nuvo::io::ByteArrayOutputStream out;
    qel::imagefilter::saveFilterSequence(out, sequence, &zet);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

void filterRecord(const uint8_t* data, size_t size)
{
    qel::ZetReader& zet = scenario();
    nuvo::io::MemoryInputStream in(data, size);
    qel::imagefilter::FilterSequencePtr sequence;
    try {
        sequence = qel::imagefilter::loadFilterSequence(&zet, in);
    } catch (const nuvo::io::IOException&) {
        return;
    }
    if (!sequence)
        return;
    const std::string first = saved(*sequence, zet);
    nuvo::io::MemoryInputStream again(first.data(), first.size());
    qel::imagefilter::FilterSequencePtr reloaded = qel::imagefilter::loadFilterSequence(&zet, again);
    if (!reloaded || saved(*reloaded, zet) != first)
        std::abort();
}

std::string savedManager(qel::LayerManager& manager)
{
    nuvo::io::ByteArrayOutputStream out;
    manager.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

struct Scene {
    Scene()
    {
        screen->visible = true;
        manager.addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(screen));
        manager.registerLayerType(boost::make_shared<testsupport::TestLayerType>("TestLayer", &scenario()));
        manager.registerLayerType(boost::make_shared<testsupport::TestLayerType>("OtherLayer", &scenario()));
        manager.registerLayerType(boost::make_shared<qel::ImageLayerType>(&scenario()));
    }
    boost::shared_ptr<nuvo::imagecompo::InputableComponent> screen {new nuvo::imagecompo::InputableComponent()};
    qel::LayerManager manager;
};

void layerRecord(const uint8_t* data, size_t size)
{
    std::string first;
    {
        Scene scene;
        nuvo::io::MemoryInputStream in(data, size);
        try {
            if (!scene.manager.loadContext(in))
                return;
        } catch (const nuvo::io::IOException&) {
            return;
        }
        first = savedManager(scene.manager);
    }
    Scene again;
    nuvo::io::MemoryInputStream in(first.data(), first.size());
    if (!again.manager.loadContext(in) || savedManager(again.manager) != first)
        std::abort();
}

std::string savedLayer(qel::ManagedLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// A layer record of the type; what loads saves a record that loads to a layer
// saving the same bytes.
void layerTypeRecord(qel::ManagedLayerType& type, const uint8_t* data, size_t size)
{
    std::string first;
    {
        nuvo::io::MemoryInputStream in(data, size);
        std::unique_ptr<qel::ManagedLayer> layer;
        try {
            layer.reset(type.createFromStream(in));
        } catch (const nuvo::io::IOException&) {
            return;
        }
        if (!layer)
            return;
        first = savedLayer(*layer);
    }
    nuvo::io::MemoryInputStream in(first.data(), first.size());
    std::unique_ptr<qel::ManagedLayer> again(type.createFromStream(in));
    if (!again || savedLayer(*again) != first)
        std::abort();
}

std::string savedCameras(qel::Camera3DManager& cameras)
{
    nuvo::io::ByteArrayOutputStream out;
    cameras.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

void cameraRecord(const uint8_t* data, size_t size)
{
    qel::Camera3DManager cameras(800, 600);
    nuvo::io::MemoryInputStream in(data, size);
    try {
        if (!cameras.loadContext(in))
            return;
    } catch (const nuvo::io::IOException&) {
        return;
    }
    const std::string first = savedCameras(cameras);
    qel::Camera3DManager again(64, 48);
    nuvo::io::MemoryInputStream againIn(first.data(), first.size());
    if (!again.loadContext(againIn) || savedCameras(again) != first)
        std::abort();
}

std::string savedHolder(qel::ContextHolder& holder)
{
    nuvo::io::ByteArrayOutputStream out;
    holder.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Loads the bytes into a holder made by make; what loads must save bytes that
// a second holder loads and saves unchanged.
template <class Make>
void holderRecord(Make make, const uint8_t* data, size_t size)
{
    std::string first;
    {
        auto holder = make();
        nuvo::io::MemoryInputStream in(data, size);
        try {
            if (!holder->loadContext(in))
                return;
        } catch (const nuvo::io::IOException&) {
            return;
        }
        first = savedHolder(*holder);
    }
    auto again = make();
    nuvo::io::MemoryInputStream in(first.data(), first.size());
    if (!again->loadContext(in) || savedHolder(*again) != first)
        std::abort();
}

boost::shared_ptr<qel::ImageEffector> effector()
{
    static boost::shared_ptr<qel::ImageEffector> shared = boost::make_shared<qel::ImageEffector>(64, 48);
    return shared;
}

// --- Movie layer records --------------------------------------------------------

void movieLayerRecord(const uint8_t* data, size_t size)
{
    qel::MovieLayerType type(&scenario(), nullptr, nullptr);
    std::string first;
    {
        nuvo::io::MemoryInputStream in(data, size);
        std::unique_ptr<qel::ManagedLayer> layer;
        try {
            layer.reset(type.createFromStream(in));
        } catch (const nuvo::io::IOException&) {
            return;
        }
        if (!layer)
            return;
        first = savedLayer(*layer);
    }
    nuvo::io::MemoryInputStream in(first.data(), first.size());
    std::unique_ptr<qel::ManagedLayer> again(type.createFromStream(in));
    if (!again || savedLayer(*again) != first)
        std::abort();
}

} // namespace

// --- layer animations, layer events and cursors ---------------------------------

namespace {

void animationRecord(const uint8_t* data, size_t size)
{
    // Saved times are relative to the time of the save: the clock stands
    // still here, so that a record saved again after a load is the same bytes.
    struct StillClock {
        StillClock() { testsupport::DecoderRig::useManualClock(); }
        ~StillClock() { testsupport::DecoderRig::useRealClock(); }
    } still;
    auto layers = boost::make_shared<qel::LayerManager>();
    for (int32_t id : {10, 11})
        layers->addLocalLayer(id, boost::make_shared<testsupport::TestLayer>("TestLayer", &scenario()));
    qel::DynamicLayerController controller(layers, &scenario());
    nuvo::io::MemoryInputStream in(data, size);
    try {
        if (!controller.loadContext(in))
            return;
    } catch (const nuvo::io::IOException&) {
        return;
    }
    const std::string first = savedHolder(controller);
    nuvo::io::MemoryInputStream again(first.data(), first.size());
    if (!controller.loadContext(again) || savedHolder(controller) != first)
        std::abort();
}

template <class Source>
void eventRecord(const uint8_t* data, size_t size)
{
    auto layers = boost::make_shared<qel::LayerManager>();
    for (int32_t id : {10, 11})
        layers->addLocalLayer(id, boost::make_shared<testsupport::TestLayer>("TestLayer", &scenario()));
    Source source(nullptr, layers, &scenario());
    nuvo::io::MemoryInputStream in(data, size);
    qel::ManagedEventPtr event;
    qel::ManagedEventHandlerPtr handler;
    try {
        event = source.loadEvent(in);
        handler = source.loadHandler(in);
    } catch (const nuvo::io::IOException&) {
        return;
    }
    if (!event || !handler)
        return;
    nuvo::io::ByteArrayOutputStream out;
    source.saveEvent(out, *event);
    source.saveHandler(out, *handler);
    const std::string first(reinterpret_cast<const char*>(out.data()), out.size());
    nuvo::io::MemoryInputStream again(first.data(), first.size());
    qel::ManagedEventPtr event2 = source.loadEvent(again);
    qel::ManagedEventHandlerPtr handler2 = source.loadHandler(again);
    nuvo::io::ByteArrayOutputStream out2;
    source.saveEvent(out2, *event2);
    source.saveHandler(out2, *handler2);
    if (std::string(reinterpret_cast<const char*>(out2.data()), out2.size()) != first)
        std::abort();
}

void cursorRecord(const uint8_t* data, size_t size)
{
    qel::LayerCursorManager cursors(nullptr, nullptr, boost::make_shared<qel::LayerManager>());
    nuvo::io::MemoryInputStream in(data, size);
    try {
        if (!cursors.loadContext(in))
            return;
    } catch (const nuvo::io::IOException&) {
        return;
    }
    const std::string first = savedHolder(cursors);
    cursors.resetContext();
    nuvo::io::MemoryInputStream again(first.data(), first.size());
    if (!cursors.loadContext(again) || savedHolder(cursors) != first)
        std::abort();
}

struct MouseSource : qel::LayerMouseEventSource {
    MouseSource(qel::EventManager* events, boost::shared_ptr<qel::LayerManager> layers, qel::ZetReader* zet)
        : LayerMouseEventSource(events, std::move(layers), zet, nullptr)
    {
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0]) {
    case 0:
        filterRecord(data + 1, size - 1);
        break;
    case 1:
        layerRecord(data + 1, size - 1);
        break;
    case 2: {
        qel::ImageLayerType type(&scenario());
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 3:
        cameraRecord(data + 1, size - 1);
        break;
    case 4: {
        qel::ColorLayerType type;
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 5: {
        qel::AdjustmentLayerType type;
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 6:
        holderRecord([] { return std::make_unique<qel::GraphArea>(&scenario(), effector()); }, data + 1, size - 1);
        break;
    case 7:
        holderRecord([] { return std::make_unique<qel::ScreenArea>(effector(), 64, 48); }, data + 1, size - 1);
        break;
    case 8:
        holderRecord(
            [] {
                return std::make_unique<qel::GraphCmdExecutor>(boost::shared_ptr<qel::GraphArea>(),
                                                               boost::shared_ptr<qel::ExecSpeed>(),
                                                               boost::shared_ptr<qel::LayerManager>());
            },
            data + 1, size - 1);
        break;
    case 9:
        movieLayerRecord(data + 1, size - 1);
        break;
    case 10: {
        qel::CompositeLayerType type(&scenario(), nullptr);
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 11: {
        static qel::Camera3DManager cameras(64, 48);
        cameras.ensureCamera(5);
        qel::Camera3DLayerType type(&cameras);
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 12: {
        static const bool fontsSet = [] {
            compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
            return true;
        }();
        (void)fontsSet;
        qel::TextLayerType type(&scenario(), nullptr, boost::make_shared<qel::VirtualFontNameTable>());
        layerTypeRecord(type, data + 1, size - 1);
        break;
    }
    case 13:
        holderRecord(
            [] {
                return std::make_unique<qel5stage::StageCmdExecutor>(
                    &scenario(), boost::make_shared<qel::LayerManager>(), nullptr, nullptr, nullptr);
            },
            data + 1, size - 1);
        break;
    case 0x40:
        animationRecord(data + 1, size - 1);
        break;
    case 0x41:
        eventRecord<MouseSource>(data + 1, size - 1);
        break;
    case 0x42:
        eventRecord<qel::LayerKeyEventSource>(data + 1, size - 1);
        break;
    case 0x43:
        cursorRecord(data + 1, size - 1);
        break;
    default:
        break;
    }
    return 0;
}
