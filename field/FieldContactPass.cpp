// The contact pass of a step: every object's box swept along its displacement
// against the solid cells and the other objects, the resolved positions handed
// back, and the contacts answered with impulses and callbacks.
#include "field/FieldModel.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumo {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::SweepHit;
using nuvo::math::SweepPair;
using nuvo::math::SweptBox;
using nuvo::math::vecmath::Vector3;

namespace {

constexpr float kObjectFriction = 0.1f;
constexpr float kCellFriction = 0.025f;

// Index of the shape that holds the swept box, from the address alone.
size_t shapeIndex(const std::vector<ContactShape>& shapes, const SweptBox* box)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(&shapes.front().box);
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(box) - first) / sizeof(ContactShape));
}

} // namespace

void FieldModel::runContactPass(float)
{
    const size_t count = active_.size();
    shapes_.clear();
    shapes_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const FieldObjectPtr& object = active_[i];
        if (!object)
            continue;
        ContactShape& shape = shapes_[i];
        shape.box.box = object->getLocalBounds();
        shape.box.position = object->getPosition();
        shape.box.target = shape.box.position + object->getDisplacement();
        shape.object = object;
    }

    // Swept bounds of every shape that can collide: empty for an empty box.
    sweptBounds_.resize(count);
    for (size_t i = 0; i < count; ++i)
        sweptBounds_[i] = shapes_[i].object ? shapes_[i].box.sweptBounds() : AxisAlignedBoxMinMax();

    // Object pairs (j, i), j < i.
    objectPairs_.clear();
    for (size_t i = 0; i < count; ++i) {
        if (!shapes_[i].object || shapes_[i].box.isEmpty())
            continue;
        const AxisAlignedBoxMinMax& bi = sweptBounds_[i];
        for (size_t j = 0; j < i; ++j) {
            if (!shapes_[j].object || shapes_[j].box.isEmpty())
                continue;
            if (AxisAlignedBoxMinMax::intersects(sweptBounds_[j], bi))
                objectPairs_.push_back({j, i});
        }
    }

    // Cell pairs: by object, then plain, then cell (z, y, x).
    cellPairs_.clear();
    const std::vector<MultiPlainGrid::PlainPtr>& plains = grid_->getPlains();
    for (size_t i = 0; i < count; ++i) {
        if (!shapes_[i].object || shapes_[i].box.isEmpty())
            continue;
        const AxisAlignedBoxMinMax& bi = sweptBounds_[i];
        for (const MultiPlainGrid::PlainPtr& plain : plains) {
            // A box that does not reach into a plain covers only its outside
            // cells, which matter only when the outside value is solid.
            if (!BlockCell::isSolid(plain->getOutsideValue()) && !plain->getBounds().intersects(bi))
                continue;
            cellHits_.clear();
            nuvo::math::collectCellsInBox(&cellHits_, *plain, bi, [](uint32_t v) { return BlockCell::isSolid(v); });
            for (const nuvo::math::CellHit<uint32_t>& hit : cellHits_) {
                ContactShape cell;
                cell.box.box = hit.box;
                cell.cell = hit.value;
                cellPairs_.push_back({i, shapes_.size()});
                shapes_.push_back(cell);
            }
        }
    }

    // The shapes no longer move in memory: pair them by address.
    sweepPairs_.clear();
    sweepPairs_.reserve(objectPairs_.size() + cellPairs_.size());
    for (const IndexPair& p : objectPairs_)
        sweepPairs_.push_back({&shapes_[p.first].box, &shapes_[p.second].box});
    for (const IndexPair& p : cellPairs_)
        sweepPairs_.push_back({&shapes_[p.first].box, &shapes_[p.second].box});
    sweepHits_.clear();
    nuvo::math::resolveSweeps(sweepPairs_, &sweepHits_);

    for (size_t i = 0; i < count && i < active_.size(); ++i) {
        const FieldObjectPtr object = active_[i];
        if (object)
            object->moveTo(shapes_[i].box.target, shapes_[i].box.blockedAxes);
    }

    contacts_.clear();
    for (const SweepHit& hit : sweepHits_) {
        if (!hit.pair.first || !hit.pair.second)
            continue;
        const ContactShape& a = shapes_[shapeIndex(shapes_, hit.pair.first)];
        const ContactShape& b = shapes_[shapeIndex(shapes_, hit.pair.second)];
        if (!a.object)
            continue;
        FieldContact contact;
        contact.first = FieldContactParty::ofObject(a.object);
        contact.second = b.object ? FieldContactParty::ofObject(b.object) : FieldContactParty::ofCell(b.cell);
        contact.axes = hit.axes;
        contact.directions = hit.directions;
        contacts_.push_back(contact);
    }
    // The pass's references end here; contacts keep weak ones.
    for (ContactShape& shape : shapes_)
        shape.object.reset();

    resolveContacts();
}

void FieldModel::resolveContacts()
{
    for (size_t i = 0; i < contacts_.size(); ++i) {
        const FieldContact contact = contacts_[i];
        const Vector3 n = contact.getNormal();
        if (!contact.first.isObject())
            continue;
        if (contact.second.isObject())
            applyObjectContact(contact.first.object.lock(), contact.second.object.lock(), n);
        else
            applyCellContact(contact.first.object.lock(), contact.second.cell, n);
    }
}

void FieldModel::applyObjectContact(const FieldObjectPtr& a, const FieldObjectPtr& b, const Vector3& n)
{
    if (!a || !b || n.isZero())
        return;
    const float e = a->getRestitutionFactor() * b->getRestitutionFactor();
    const ContactVelocities v =
        solveContactImpulse(a->getVelocity(), a->getMass(), b->getVelocity(), b->getMass(), -n, e, kObjectFriction);
    a->setVelocity(v.a);
    b->setVelocity(v.b);
    a->onTokenContact(b, n);
    b->onTokenContact(a, -n);
}

void FieldModel::applyCellContact(const FieldObjectPtr& a, uint32_t cell, const Vector3& n)
{
    if (!a || n.isZero())
        return;
    const ContactVelocities v = solveContactImpulse(a->getVelocity(), a->getMass(), Vector3(),
                                                    std::numeric_limits<float>::infinity(), -n,
                                                    a->getRestitution(), kCellFriction);
    a->setVelocity(v.a);
    const BlockCell value(cell);
    a->onCellContact(&value, n);
}

} // namespace lumo
