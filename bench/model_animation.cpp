// Model animation: three blended tracks over a 60-bone skeleton per frame, and
// reading a vmd model file of about 2 MB from memory.
#include "platform/io/MemoryInputStream.h"
#include "render3d/model/AnimationComposition.h"
#include "render3d/model/VmdObjects.h"
#include "tests/support/vmd_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace nuvo::d3d;
using nuvo::math::vecmath::Matrix4;

constexpr int kBones = 60;

std::shared_ptr<AnimationSet> makeSet(const std::vector<std::shared_ptr<Bone>>& bones, float phase)
{
    auto set = std::make_shared<AnimationSet>("set");
    for (const auto& bone : bones) {
        auto a = std::make_shared<KeyFrameAnimationSRT>(bone);
        for (int k = 0; k <= 30; ++k) {
            const double t = k * 2.0;
            const float angle = 0.05f * static_cast<float>(k) + phase;
            a->addRotationKey(t, {0, std::sin(angle), 0, std::cos(angle)});
            a->addTranslationKey(t, {0, 0.1f * static_cast<float>(k), 1});
        }
        a->addScaleKey(0, {1, 1, 1});
        a->updateLength();
        set->addAnimation(a);
    }
    return set;
}

void BM_ComposeThreeTracksOverSixtyBones(benchmark::State& state)
{
    std::vector<std::shared_ptr<Bone>> bones;
    for (int i = 0; i < kBones; ++i) {
        bones.push_back(std::make_shared<Bone>("b", Matrix4::makeTranslation(0, 1, 0)));
        if (i > 0)
            bones.back()->setParent(*bones[static_cast<size_t>(i - 1) / 2]);
    }
    AnimationComposition composition;
    composition.setBlendMode(1);
    for (int t = 0; t < 3; ++t) {
        auto track = std::make_shared<AnimationTrack>(makeSet(bones, 0.3f * static_cast<float>(t)));
        track->setLoop(true);
        track->setWeight(0.2f + 0.3f * static_cast<float>(t));
        composition.addTrack(track);
    }
    for (auto _ : state) {
        composition.advanceTime(1.0);
        composition.evaluate();
        for (const auto& bone : bones) {
            const auto& value = composition.getTargetValue(bone);
            if (auto srt = std::dynamic_pointer_cast<AnimationValueSRT>(value))
                bone->setCurrentMatrix(srt->toMatrix(), false);
            else
                bone->setCurrentMatrix(bone->getBindMatrix(), true);
        }
        benchmark::DoNotOptimize(bones.back()->getCurrentMatrix());
    }
}
BENCHMARK(BM_ComposeThreeTracksOverSixtyBones);

std::string twoMegabyteModel()
{
    using namespace testsupport;
    using namespace testsupport::vmdobj;
    constexpr uint32_t kVertices = 40000; // stride 40: position, normal, diffuse, one texture pair
    std::string vertices(static_cast<size_t>(kVertices) * 40, '\0');
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i + 2 < 60000; i += 3)
        indices.insert(indices.end(), {static_cast<uint16_t>(i % 40000), static_cast<uint16_t>((i + 1) % 40000),
                                       static_cast<uint16_t>((i + 2) % 40000)});
    std::vector<VmdNode> children = {
        vertexBuffer(2, 0x152, 40, kVertices, byteArray(3, vertices)),
        indexBuffer(4, 2, static_cast<uint32_t>(indices.size()), byteArray(5, indices16(indices))),
        material(6, "skin")};
    for (uint32_t b = 0; b < kBones; ++b)
        children.push_back(bone(100 + b, "bone", Matrix4::identity(), b == 0 ? kVmdNone : 100 + (b - 1) / 2));
    std::vector<VmdNode> subsets;
    for (uint32_t s = 0; s < 20; ++s)
        subsets.push_back(subset(1000 + s, 4, s * 3000, 3000, 0, kVertices, 6));
    children.push_back(mesh(7, "body", 2, 4, 100, subsets));
    std::vector<VmdNode> animations;
    for (uint32_t b = 0; b < kBones; ++b) {
        VmdKeys keys;
        for (int k = 0; k < 60; ++k) {
            keys.rotation.push_back({static_cast<double>(k), {0, 0, 0, 1}});
            keys.translation.push_back({static_cast<double>(k), {0, 0, static_cast<float>(k)}});
        }
        animations.push_back(animation(5000 + b, 100 + b, keys));
    }
    return file({version(9000), model(1, 100, children), animationSet(9001, "Walk", animations)}).encode();
}

void BM_ReadTwoMegabyteVmd(benchmark::State& state)
{
    const std::string bytes = twoMegabyteModel();
    for (auto _ : state) {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(nuvo::d3d::vmd::readVmdFile(in));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadTwoMegabyteVmd)->Unit(benchmark::kMillisecond);

} // namespace
