/*
 * Turns a contact's axis and direction bits into a unit contact normal.
 */
#include "platform/math/FieldContact.h"

#include <cmath>

namespace nuvo::math {

vecmath::Vector3 FieldContact::contactNormal(int mask) const
{
    const int used = axes & mask;
    double c[3] = {0.0, 0.0, 0.0};
    double n = 0.0;
    for (int i = 0; i < 3; ++i) {
        const int bit = 1 << i;
        if (used & bit) {
            c[i] = (directions & bit) ? 1.0 : -1.0;
            n += 1.0;
        }
    }
    if (n == 0.0)
        return {};
    // Each used component is ±1, so the length is the square root of the count; two axes give
    // ±0.7071 each.
    const double len = std::sqrt(n);
    return {static_cast<float>(c[0] / len), static_cast<float>(c[1] / len), static_cast<float>(c[2] / len)};
}

} // namespace nuvo::math
