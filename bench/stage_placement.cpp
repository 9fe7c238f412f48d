// Placing a message text area among stage entries (command 649's work): 20
// and 100 entries, each an image layer whose image has a rectangle rule, the
// text area listing the first three of them and avoiding all. The 20-entry
// case should stay under 5 ms.
#include "image/ImageMemory.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResource.h"
#include "scene/stage/StageCmdExecutor.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "text/TextAreaLayer.h"
#include "text/TextHistoryBuffer.h"
#include "text/UserMessageSpeed.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The image decoder for the test: every request, whatever its name or flags, returns a new 120 x
// 240 BRGB image without reading any file.
nuvo::image::ImagePtr decode(const std::string&, int, bool) { return nuvo::image::createImageBRGB(120, 240); }

// The name of the i-th entry: "e1000", "e1001", ...
std::string entryName(int i)
{
    std::string name = "e";
    // Adding 1000 keeps each name five characters long for i up to 8999.
    name += std::to_string(1000 + i);
    return name;
}

struct Stage {
    explicit Stage(int entries)
    {
        // Installed before any layer is made, so image loading during setup goes through decode;
        // the destructor removes it.
        qel::setImageFileDecoder(&decode);
        testsupport::ZetBuilder b;
        b.stringGroup("s", 4);
        b.imageFile("chara_a", "file-pxg", "chara_a.pxg", 0);
        // A code section of four zero bytes.
        b.code(std::string(4, '\0'));
        const std::string bytes = b.bytes();
        // The built script image must load, or the process stops.
        if (!zet.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        variables = std::make_unique<qel::VariableManager>(&zet);
        screen->visible = true;
        screen->rect = nuvo::math::Rect(0, 0, 1280, 720);
        // The screen component is registered as global layer -1, which the text area and every
        // image layer are then made children of.
        layers->addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(screen));
        textArea = boost::make_shared<qel::textarealayer::TextAreaLayer>(
            &zet, nullptr, boost::make_shared<qel::UserMessageSpeed>(), boost::make_shared<qel::TextHistoryBuffer>(),
            boost::make_shared<qel::VirtualFontNameTable>());
        textArea->appendString("Good morning. The stage keeps this line off the faces.");
        layers->addLocalLayer(5, textArea);
        layers->addChildToLayer(textArea.get(), -1);
        stage = std::make_unique<qel5stage::StageCmdExecutor>(&zet, layers, variables.get(), nullptr, screen.get());
        // One geometry rule whose pattern matches the name of the chara_a image file registered
        // above.
        stage->getStaticInfo()->geometryRules.push_back(
            {qel5stage::StagePattern::compile("chara_.*"), nuvo::math::Point(60, 40), nuvo::math::Rect(10, 0, 100, 240)});
        for (int i = 0; i < entries; ++i) {
            const int32_t id = 100 + i;
            auto layer = boost::make_shared<qel::ImageLayer>(&zet);
            layer->setValue(qel::kChannelImage, 0);
            // Positions spread the entries over the screen; for i = 6, x = 1266 % 1160 = 106 and y
            // = 582 % 480 = 102.
            layer->setValue(qel::kChannelX, (i * 211) % 1160);
            layer->setValue(qel::kChannelY, (i * 97) % 480);
            layer->setValue(qel::kChannelVisible, 1);
            layer->commit();
            layers->addLocalLayer(id, layer);
            layers->addChildToLayer(layer.get(), -1);
            // Entry "e1000" + i is tied to local layer 100 + i.
            qel5stage::StageEntry& e = stage->getOrCreateEntry(entryName(i));
            e.layerId = id;
        }
        // String variables 0 to 2 hold the first three entry names, which the request reaches
        // through firstName 0 and count 3.
        for (uint32_t k = 0; k < 3; ++k)
            variables->setString(k, entryName(int(k)));
        request.layerId = 5;
        request.firstName = 0;
        request.count = 3;
        request.width = 400;
    }
    ~Stage() { qel::setImageFileDecoder(nullptr); }

    qel::ZetReader zet;
    std::unique_ptr<qel::VariableManager> variables;
    boost::shared_ptr<nuvo::imagecompo::InputableComponent> screen =
        boost::make_shared<nuvo::imagecompo::InputableComponent>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> textArea;
    std::unique_ptr<qel5stage::StageCmdExecutor> stage;
    qel5stage::PlaceTextAreaRequest request;
};

void BM_StagePlacement(benchmark::State& state)
{
    // The stage is built once outside timing; each iteration places the text area again on the
    // same state.
    Stage s(int(state.range(0)));
    for (auto _ : state) {
        if (!s.stage->placeTextArea(s.request))
            state.SkipWithError("no text area");
        benchmark::DoNotOptimize(s.textArea->x);
    }
}
BENCHMARK(BM_StagePlacement)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
