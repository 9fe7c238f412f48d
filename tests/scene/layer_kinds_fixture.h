// A scenario with solid image resources and variables, and a scene of a layer
// manager with the graph area -3 (an input-taking 800 x 600 component) running
// the assembled code through the decoder; shared by the tests of the composite,
// camera-3D and text layers and of the stage commands.
#pragma once

#include "image/ImageMemory.h"
#include "scene/Camera3D.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResource.h"
#include "scene/LayerManager.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace scenetest {

// Resources: 0 "red" (opaque 20 x 20), 1 "green" (opaque 30 x 10), 2 "b_smile"
// (20 x 20 blue), 3 "xb_smile" (20 x 20 blue), 4 "b_frown" (20 x 20 blue).
// Variables: ints 0-7, flags 0-3, strings 0-7.
struct KindsScenario {
    static constexpr uint32_t kRed = 0xFF0000;
    static constexpr uint32_t kGreen = 0x00FF00;
    static constexpr uint32_t kBlue = 0x0000FF;

    static nuvo::image::ImagePtr decode(const std::string& path, int, bool)
    {
        auto solid = [](int w, int h, uint32_t rgb) {
            auto image = nuvo::image::createImageBRGB(w, h);
            image->fillRectReplace(0, 0, w, h, rgb);
            return image;
        };
        if (path.find("red") != std::string::npos)
            return solid(20, 20, kRed);
        if (path.find("green") != std::string::npos)
            return solid(30, 10, kGreen);
        return solid(20, 20, kBlue);
    }

    static testsupport::ZetBuilder builder(const testsupport::ScriptAssembler& code)
    {
        testsupport::ZetBuilder b;
        b.intGroup("i", 8);
        b.flagGroup("f", 4);
        b.stringGroup("s", 8);
        for (const char* name : {"red", "green", "b_smile", "xb_smile", "b_frown"})
            b.imageFile(name, "file-pxg", std::string(name) + ".pxg", 0);
        b.code(code);
        return b;
    }
};

struct KindsScene {
    // The code runs up to a closing blocking command 900 added here.
    explicit KindsScene(const testsupport::ScriptAssembler& a)
    {
        qel::setImageFileDecoder(&KindsScenario::decode);
        testsupport::ScriptAssembler code = a;
        code.cmd(900).end();
        d = std::make_unique<testsupport::DecoderRig>(KindsScenario::builder(code));
        graph->visible = true;
        graph->rect = nuvo::math::Rect(0, 0, 800, 600);
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graph));
        layers->registerLayerType(boost::make_shared<qel::ImageLayerType>(&d->zet, &cameras));
        imageCommands = std::make_unique<qel::ImageLayerCmdExecutor>(layers);
        d->decoder->addExecutor(imageCommands.get());
        d->decoder->addExecutor(&blocker);
    }
    ~KindsScene() { qel::setImageFileDecoder(nullptr); }

    void addExecutor(qel::CodeCmdExecutor* executor) { d->decoder->addExecutor(executor); }

    // Runs the script until the closing command and the timer tasks it started.
    void run()
    {
        d->decoder->start(0);
        d->runUntilIdle(1000);
    }

    template <class T>
    T* layer(int32_t id) const
    {
        return dynamic_cast<T*>(layers->getLayer(id).get());
    }

    // The graph area and everything under it painted over black.
    boost::shared_ptr<nuvo::image::ImageBRGB> paint() const
    {
        auto target = nuvo::image::createImageBRGB(800, 600);
        target->fillRectReplace(0, 0, 800, 600, 0);
        nuvo::imagecompo::Component* start = nullptr;
        graph->paintTree(*target, start);
        return target;
    }

    qel::Camera3DManager cameras{800, 600};
    std::unique_ptr<testsupport::DecoderRig> d;
    boost::shared_ptr<nuvo::imagecompo::InputableComponent> graph =
        boost::make_shared<nuvo::imagecompo::InputableComponent>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    std::unique_ptr<qel::ImageLayerCmdExecutor> imageCommands;
    testsupport::StubExecutor blocker{{900}, true};
};

} // namespace scenetest
