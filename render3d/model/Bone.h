// The skeleton of a model: bones with a bind matrix from the model file and a
// current matrix that animation sets before every draw.
#pragma once

#include "render3d/model/Animation.h"

#include <memory>
#include <string>
#include <vector>

namespace nuvo::d3d {

class AnimationTarget {
public:
    virtual ~AnimationTarget();
    virtual std::shared_ptr<AnimationValue> createRestValue() = 0;
};

class Bone : public AnimationTarget, public std::enable_shared_from_this<Bone> {
public:
    Bone(std::string name, const math::vecmath::Matrix4& bindMatrix)
        : name_(std::move(name)), bindMatrix_(bindMatrix), currentMatrix_(bindMatrix)
    {
    }
    ~Bone() override;
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;

    // The bind matrix as a matrix value (weight 1, blend order 0).
    std::shared_ptr<AnimationValue> createRestValue() override;

    const std::string& getName() const { return name_; }
    // Leaves the old parent first, then becomes the new parent's last child.
    // The bone must be owned by a shared pointer.
    void setParent(Bone& parent);
    // Nothing when child is not one of this bone's children.
    void removeChild(Bone& child);
    Bone* getParent() const { return parent_; }
    const std::vector<std::shared_ptr<Bone>>& getChildren() const { return children_; }

    // Current matrix x parent's current matrix x ... up to the root.
    math::vecmath::Matrix4 getWorldMatrix() const;
    // absolute: current = matrix; otherwise current = matrix x bind matrix.
    void setCurrentMatrix(const math::vecmath::Matrix4& matrix, bool absolute);
    const math::vecmath::Matrix4& getCurrentMatrix() const { return currentMatrix_; }
    const math::vecmath::Matrix4& getBindMatrix() const { return bindMatrix_; }

private:
    std::string name_;
    math::vecmath::Matrix4 bindMatrix_;
    math::vecmath::Matrix4 currentMatrix_;
    Bone* parent_ = nullptr;
    std::vector<std::shared_ptr<Bone>> children_;
};

} // namespace nuvo::d3d
