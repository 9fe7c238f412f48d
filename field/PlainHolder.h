// What the camera asks of a followed object that knows the plain it moves in.
#pragma once

#include "field/FieldPlain.h"

#include <boost/shared_ptr.hpp>

namespace lumo {

class PlainHolder {
public:
    virtual ~PlainHolder() = default;
    // May be empty.
    virtual boost::shared_ptr<FieldPlain> getCurrentPlain() const = 0;
};

} // namespace lumo
