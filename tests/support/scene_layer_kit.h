// A small layer kind for the scene tests and fuzz targets: an input-taking
// component with the common channels, one channel of its own (24) and a filter
// sequence on channels from 64; record "TstL" version 1.
#pragma once

#include "scene/FilterSequence.h"
#include "scene/LayerManager.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/InputableComponent.h"

#include <string>

namespace testsupport {

class TestLayer : public nuvo::imagecompo::InputableComponent,
                  public nuvo::animation::AnimationTargetElement,
                  public qel::ManagedLayer {
public:
    static constexpr uint32_t kChannelCount = 25;
    static constexpr uint32_t kChannelValue = 24;

    TestLayer(std::string typeName, qel::ZetReader* zet);

    const char* getTypeName() const override { return typeName_.c_str(); }
    nuvo::imagecompo::Component* getComponent() override { return this; }
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override { return this; }
    void save(nuvo::io::OutputStream& out) override;
    const qel::LayerChannelInfo* getChannelInfo(uint32_t channel) const override;

    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    // Reads the record after its tag and version.
    void load(nuvo::io::InputStream& in);

    int32_t value = 0;
    qel::imagefilter::FilterSequencePtr filters;

private:
    std::string typeName_;
    qel::ZetReader* zet_;
    double pending_[kChannelCount] = {};
    uint64_t dirty_ = 0;
};

class TestLayerType : public qel::ManagedLayerType {
public:
    explicit TestLayerType(std::string typeName = "TestLayer", qel::ZetReader* zet = nullptr)
        : typeName_(std::move(typeName)), zet_(zet)
    {
    }
    qel::ManagedLayer* create() override;
    qel::ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return typeName_.c_str(); }

private:
    std::string typeName_;
    qel::ZetReader* zet_;
};

} // namespace testsupport
