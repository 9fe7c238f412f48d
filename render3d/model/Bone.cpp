#include "render3d/model/Bone.h"

#include <algorithm>

namespace nuvo::d3d {

AnimationTarget::~AnimationTarget() = default;

Bone::~Bone()
{
    // Children owned only here die with the bone. They are released one after
    // the other, not recursively, so a skeleton of any depth cannot exhaust
    // the stack.
    std::vector<std::shared_ptr<Bone>> pending;
    auto release = [&pending](Bone& owner) {
        for (auto& child : owner.children_) {
            if (child && child->parent_ == &owner)
                child->parent_ = nullptr;
            pending.push_back(std::move(child));
        }
        owner.children_.clear();
    };
    release(*this);
    while (!pending.empty()) {
        std::shared_ptr<Bone> child = std::move(pending.back());
        pending.pop_back();
        if (child && child.use_count() == 1)
            release(*child);
    }
}

std::shared_ptr<AnimationValue> Bone::createRestValue()
{
    return std::make_shared<AnimationValueMatrix>(bindMatrix_, false, 0, 1.0f);
}

void Bone::setParent(Bone& parent)
{
    auto self = shared_from_this();
    if (parent_)
        parent_->removeChild(*this);
    parent_ = &parent;
    parent.children_.push_back(std::move(self));
}

void Bone::removeChild(Bone& child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end())
        return;
    auto keep = *it; // the child may be owned only here
    children_.erase(it);
    keep->parent_ = nullptr;
}

math::vecmath::Matrix4 Bone::getWorldMatrix() const
{
    math::vecmath::Matrix4 world = currentMatrix_;
    for (const Bone* b = parent_; b; b = b->parent_)
        world = math::vecmath::mul(world, b->currentMatrix_);
    return world;
}

void Bone::setCurrentMatrix(const math::vecmath::Matrix4& matrix, bool absolute)
{
    currentMatrix_ = absolute ? matrix : math::vecmath::mul(matrix, bindMatrix_);
}

} // namespace nuvo::d3d
