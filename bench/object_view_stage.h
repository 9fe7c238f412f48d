// The shared set-up of the object-view benchmarks: a field view on a
// recording device with 800 plain sprites, models read from a temporary
// folder, an empty field model, and the timed loop that rebuilds one frame's
// object drawing units.
#pragma once

#include "field/FieldModel.h"
#include "field/FieldView.h"
#include "platform/util/ContentContext.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <memory>

struct ObjectViewStage {
    // The view and its empty model; the models the views load are written
    // into `dir` before.
    void openView()
    {
        context = std::make_shared<nuvo::util::ContentContext>();
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(&device, [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), dir.path().string());
        view = std::make_unique<lumo::FieldView>(nullptr, context);
        view->setSpriteCount(800);
        lumo::SpriteEntry sprite;
        sprite.width = 16;
        sprite.height = 16;
        sprite.texture = std::make_shared<recording::FakeTexture>("sprites");
        for (int id = 0; id < 800; ++id)
            view->setSprite(id, sprite);
        view->getCamera().snap();
        model = boost::shared_ptr<lumo::FieldModel>(new lumo::FieldModel(nullptr));
        view->setModel(model);
    }

    // After the objects are added: one step, then every view loaded.
    void loadViews()
    {
        model->step();
        view->loadObjectViews(device, true);
    }

    // The timed loop: one frame's object units, rebuilt each iteration.
    void measureUnits(benchmark::State& state)
    {
        for (auto _ : state) {
            view->getDrawingUnits().clear();
            view->buildObjectDrawingUnits(device);
            benchmark::DoNotOptimize(view->getDrawingUnits().size());
        }
        state.counters["units"] = static_cast<double>(view->getDrawingUnits().size());
        state.SetItemsProcessed(state.iterations());
    }

    recording::RecordingDevice device;
    testsupport::TempDir dir;
    nuvo::util::ContentContextPtr context;
    boost::shared_ptr<lumo::FieldModel> model;
    std::unique_ptr<lumo::FieldView> view;
};
