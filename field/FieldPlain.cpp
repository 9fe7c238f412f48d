/*
 * Answers solidity and placement questions about a field's static geometry. Each FieldPlain is a
 * Grid3 of block-cell values with a world-space box and an axis. MultiPlainGrid keeps the plains
 * in the order they were added, along with the running union of their bounds. Every lookup walks
 * the plains in that order and returns the first match, so where plains overlap the one added
 * earlier wins. Solidity checks pass the value of the cell that a point or box falls in to
 * BlockCell::isSolid.
 */
#include "field/FieldPlain.h"

namespace lumo {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

FieldPlain::FieldPlain(int countX, int countY, int countZ, float sizeX, float sizeY, float sizeZ, float originX,
                       float originY, float originZ, uint32_t outsideValue, const Vector3& axis)
    : Grid3<uint32_t>(countX, countY, countZ, sizeX, sizeY, sizeZ, originX, originY, originZ, outsideValue),
      axis_(axis)
{
}

// A grid one cell deep in z faces z. Every other shape gets the x axis, including one that is also
// one cell wide in x. countX and countY never change the result.
Vector3 FieldPlain::defaultAxis(int countX, int countY, int countZ)
{
    if (countZ == 1)
        return {0.0f, 0.0f, 1.0f};
    return {1.0f, 0.0f, 0.0f};
}

// Reads the flat cell vector directly. An index at or past its size yields the outside value
// instead of reading out of range; for example, 12 in a 2 x 2 x 3 grid.
uint32_t FieldPlain::getCellAt(size_t index) const
{
    const std::vector<uint32_t>& cells = getCells();
    return index < cells.size() ? cells[index] : getDefaultEntry();
}

// Runs from the position of cell (0, 0, 0) to the position cellToPosition gives for the
// one-past-the-end indices (countX, countY, countZ).
AxisAlignedBoxMinMax FieldPlain::getBounds() const
{
    return {cellToPosition(0, 0, 0), cellToPosition(getCountX(), getCountY(), getCountZ())};
}

bool FieldPlain::hasSolidCellInBox(const AxisAlignedBoxMinMax& box) const
{
    // Delegates to anyCellInBox, with BlockCell::isSolid as the test on each cell value.
    return nuvo::math::anyCellInBox(*this, box, [](uint32_t v) { return BlockCell::isSolid(v); });
}

void MultiPlainGrid::add(const PlainPtr& plain)
{
    // The query loops and getBounds below dereference each stored entry without checking, so an
    // empty pointer must never reach the list.
    if (!plain)
        return;
    plains_.push_back(plain);
    // bounds_ grows with each add and nothing removes plains, so it stays the union of every plain
    // ever added.
    bounds_.merge(plain->getBounds());
}

MultiPlainGrid::PlainPtr MultiPlainGrid::getPlain(int index) const
{
    // Covers negative indices as well, which the size_t cast below would otherwise turn into huge
    // ones.
    if (index < 0 || index >= getPlainCount())
        return {};
    return plains_[static_cast<size_t>(index)];
}

MultiPlainGrid::PlainPtr MultiPlainGrid::findPlainIntersecting(const Box& box) const
{
    for (const PlainPtr& plain : plains_)
        if (plain->getBounds().intersects(box))
            return plain;
    return {};
}

MultiPlainGrid::PlainPtr MultiPlainGrid::findPlainContaining(const Box& box) const
{
    for (const PlainPtr& plain : plains_)
        if (plain->getBounds().containsBox(box))
            return plain;
    return {};
}

MultiPlainGrid::PlainPtr MultiPlainGrid::findPlainContainingPoint(const Vector3& p) const
{
    for (const PlainPtr& plain : plains_)
        if (plain->getBounds().contains(p))
            return plain;
    return {};
}

MultiPlainGrid::PlainPtr MultiPlainGrid::findOtherPlainIntersecting(const FieldPlain* excluded, const Box& box,
                                                                    const Vector3& offset) const
{
    // The box is shifted once, before the loop. The exclusion compares raw pointers, so a
    // different plain object with equal contents still counts.
    const Box moved = box.translated(offset);
    for (const PlainPtr& plain : plains_)
        if (plain.get() != excluded && plain->getBounds().intersects(moved))
            return plain;
    return {};
}

bool MultiPlainGrid::isSolidAt(const Vector3& p) const
{
    for (const PlainPtr& plain : plains_) {
        // The bounds test comes first, so worldToCell is only asked about points inside this
        // plain. A point in the overlap of two plains is solid if either plain has a solid cell
        // there.
        if (!plain->getBounds().contains(p))
            continue;
        const nuvo::math::CellCoord c = plain->worldToCell(p);
        if (BlockCell::isSolid(plain->getCell(c.x, c.y, c.z)))
            return true;
    }
    return false;
}

bool MultiPlainGrid::hitsSolidCell(const Box& box) const
{
    // The bounds test filters out plains before the more costly per-cell scan.
    for (const PlainPtr& plain : plains_)
        if (plain->getBounds().intersects(box) && plain->hasSolidCellInBox(box))
            return true;
    return false;
}

int MultiPlainGrid::countFreeSteps(const Vector3& start, const Vector3& step, int n) const
{
    // n of zero returns 0, and a negative n is clamped to 0.
    if (n <= 0)
        return n < 0 ? 0 : n;
    // The span box only decides which plains to skip. For example, start (0,0,0), step (1,0,0) and
    // n 4 give a box from x 0 to 4, although only the points at x 0 to 3 are tested.
    const Box span = Box::fromPoints(start, start + step * n);
    int best = n;
    for (const PlainPtr& plain : plains_) {
        if (!plain->getBounds().intersects(span))
            continue;
        // Each plain scans only below the best index found so far, so the result is the smallest
        // solid index over all plains. For example, if plain A finds a solid cell at 5 and plain B
        // at 2, best drops to 2 and later plains check only i 0 and 1.
        for (int i = 0; i < best; ++i) {
            const nuvo::math::CellCoord c = plain->worldToCell(start + step * i);
            if (BlockCell::isSolid(plain->getCell(c.x, c.y, c.z))) {
                best = i;
                break;
            }
        }
    }
    return best;
}

int MultiPlainGrid::countSolidSteps(const Vector3& start, const Vector3& step, int n) const
{
    int count = 0;
    // Stops at the first point that is solid in no plain, so solid points after a gap are not
    // counted. n <= 0 gives 0.
    while (count < n && isSolidAt(start + step * count))
        ++count;
    return count;
}

} // namespace lumo
