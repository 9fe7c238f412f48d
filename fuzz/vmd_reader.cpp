// Input as a vmd model file: the object tree with every mesh check, then each
// animation set evaluated, plain, looped and clamped, into its bones.
#include "platform/io/MemoryInputStream.h"
#include "render3d/model/VmdObjects.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nuvo::io::MemoryInputStream in(data, size);
    std::shared_ptr<nuvo::d3d::vmd::VmdFile> file;
    try {
        file = nuvo::d3d::vmd::readVmdFile(in);
    } catch (const nuvo::io::IOException&) {
        return 0;
    }
    for (const auto& bone : file->model->bones)
        if (auto parent = bone->getParent(); parent && parent != bone)
            (void)parent->getBone()->getWorldMatrix();
    for (const auto& vmdSet : file->animationSets) {
        const auto set = vmdSet->createAnimationSet();
        const double length = set->getLength();
        for (double t : {-length, 0.0, length * 0.5, length, length * 3.25, 1e300}) {
            for (size_t i = 0; i < set->getAnimationCount(); ++i) {
                for (int mode = 0; mode < 3; ++mode) {
                    auto value = std::dynamic_pointer_cast<nuvo::d3d::AnimationValueSRT>(
                        set->evaluateAnimation(i, t, mode == 1, mode == 2));
                    if (value)
                        (void)value->toMatrix();
                }
            }
        }
    }
    return 0;
}
