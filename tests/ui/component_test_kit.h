// Small components for the tree tests: probes that log their painting and a
// root that records what reaches it as dirty.
#pragma once

#include "ui/compo/InputableComponent.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace nuvo::math {
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
inline void PrintTo(const Point& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace nuvo::math

namespace uitest {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::InputableComponent;
using nuvo::math::Rect;

struct PaintLog {
    std::vector<std::string> painted;
    std::string joined() const
    {
        std::string s;
        for (const auto& p : painted)
            s += p;
        return s;
    }
};

// A visible inputable component; logs its name when drawn and fills its
// rectangle with its colour when it has one.
class Probe : public InputableComponent {
public:
    Probe(std::string name, const Rect& r, PaintLog* log = nullptr, int32_t z = 0)
        : name(std::move(name)), log(log)
    {
        rect = r;
        zOrder = z;
        visible = true;
    }
    ~Probe() override
    {
        if (destroyed)
            *destroyed = true;
    }
    void drawSelf(nuvo::image::Image& image) override
    {
        if (log)
            log->painted.push_back(name);
        if (colour != 0)
            image.fillRectOpaque(rect.x, rect.y, rect.width, rect.height, colour);
    }

    std::string name;
    PaintLog* log;
    uint32_t colour = 0;
    bool* destroyed = nullptr;
};

// A root that records every area reaching it instead of passing it up.
class RecordingRoot : public InputableComponent {
public:
    explicit RecordingRoot(const Rect& r = Rect(0, 0, 200, 200))
    {
        rect = r;
        visible = true;
    }
    void invalidateLocal(const Rect& r) override { dirty.push_back(r); }
    std::vector<Rect> dirty;
};

inline std::unique_ptr<Probe> probe(const std::string& name, const Rect& r, PaintLog* log = nullptr, int32_t z = 0)
{
    return std::make_unique<Probe>(name, r, log, z);
}

} // namespace uitest
