/*
 * Checks the matrices built for drawing images by sending points through them with the draw
 * component's own point transform. ImageTransformAffine::getMatrix is tried on anchored rotation,
 * scale, skew and translation, on its default, which is the identity, and on non-finite fields,
 * which give the all-zero matrix. mapRectToQuad is tried on a square, a parallelogram, a
 * perspective trapezoid with a shifted origin, a zero-width rectangle, crossed and concave quads
 * and an out-of-range element. Throughout, the all-zero matrix means nothing is drawn.
 */
#include "scene/ImageTransform.h"

#include "ui/compo/ImageDrawComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qel::Matrix3;

// Uses the routine the draw component applies, so expected values are what would be drawn.
std::pair<double, double> map(const Matrix3& m, double x, double y)
{
    double ox, oy;
    nuvo::imagecompo::transformPointDouble(m, x, y, ox, oy);
    return {ox, oy};
}

struct AffineCase {
    const char* name;
    qel::ImageTransformAffine t;
    double x, y, wantX, wantY;
};

// Fields in the order anchor, scale, skew, rotation, translation; skew and rotation are in
// degrees, as the 45 and 90 cases show.
qel::ImageTransformAffine affine(float ax, float ay, float sx, float sy, float kx, float ky, float r, float tx,
                                 float ty)
{
    qel::ImageTransformAffine a;
    a.anchorX = ax;
    a.anchorY = ay;
    a.scaleX = sx;
    a.scaleY = sy;
    a.skewX = kx;
    a.skewY = ky;
    a.rotation = r;
    a.translateX = tx;
    a.translateY = ty;
    return a;
}

TEST(ImageTransformTest, AffineMapsAboutTheAnchor)
{
    // Rotating (100, 50) by 90 about (50, 50) turns offset (50, 0) into (0, 50), giving (50, 100).
    // Scaling (5, 5) by (2, 1) gives (10, 5), then +10 in x gives (20, 5). Scaling (12, 11) by (3,
    // 2) about (10, 10) turns (2, 1) into (6, 2): (16, 12). Skew x adds tan 45 × 10 to x. Rotating
    // 180 keeps the anchor (5, 5), and the shift (1, 2) gives (6, 7).
    const AffineCase cases[] = {
        {"rotation about the anchor", affine(50, 50, 1, 1, 0, 0, 90, 0, 0), 100, 50, 50, 100},
        {"scale then translation", affine(0, 0, 2, 1, 0, 0, 0, 10, 0), 5, 5, 20, 5},
        {"scale about the anchor", affine(10, 10, 3, 2, 0, 0, 0, 0, 0), 12, 11, 16, 12},
        {"skew x", affine(0, 0, 1, 1, 45, 0, 0, 0, 0), 0, 10, 10, 10},
        {"skew y", affine(0, 0, 1, 1, 0, 45, 0, 0, 0), 10, 0, 10, 10},
        {"translation after the anchor", affine(5, 5, 1, 1, 0, 0, 180, 1, 2), 5, 5, 6, 7},
    };
    for (const AffineCase& c : cases) {
        auto [x, y] = map(c.t.getMatrix(), c.x, c.y);
        EXPECT_NEAR(x, c.wantX, 1e-3) << c.name;
        EXPECT_NEAR(y, c.wantY, 1e-3) << c.name;
    }
    EXPECT_EQ(qel::ImageTransformAffine().getMatrix(), Matrix3::identity());
}

TEST(ImageTransformTest, AffineWithNonFiniteValuesIsZero)
{
    EXPECT_EQ(affine(0, 0, 1, 1, 0, 0, NAN, 0, 0).getMatrix(), Matrix3());
    EXPECT_EQ(affine(0, 0, INFINITY, 1, 0, 0, 0, 0, 0).getMatrix(), Matrix3());
    EXPECT_EQ(affine(0, 0, 1, 1, 90, 0, 0, 0, 0).getMatrix() == Matrix3(), false) << "tan of 90 degrees in float is finite";
}

TEST(ImageTransformTest, QuadMapping)
{
    const float square[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    const Matrix3 identity = qel::mapRectToQuad(0, 0, 100, 100, square);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(identity.m[i][j], i == j ? 1 : 0, 1e-6);

    const float parallelogram[8] = {10, 0, 110, 20, 130, 120, 30, 100};
    const Matrix3 p = qel::mapRectToQuad(0, 0, 100, 100, parallelogram);
    // A parallelogram needs no perspective, so both terms are exactly zero; the trapezoid below
    // sets one of them.
    EXPECT_EQ(p.m[0][2], 0);
    EXPECT_EQ(p.m[1][2], 0);
    auto [x, y] = map(p, 100, 100);
    EXPECT_NEAR(x, 130, 1e-3);
    EXPECT_NEAR(y, 120, 1e-3);

    // Corners in crossed order, or a concave quad, give the all-zero matrix.
    const float swapped[8] = {0, 0, 100, 100, 100, 0, 0, 100};
    EXPECT_EQ(qel::mapRectToQuad(0, 0, 100, 100, swapped), Matrix3());
    const float concave[8] = {0, 0, 100, 0, 20, 20, 0, 100};
    EXPECT_EQ(qel::mapRectToQuad(0, 0, 100, 100, concave), Matrix3());

    // A perspective quad sends each image corner to its corner; an origin shifts the rectangle.
    const float trapezoid[8] = {20, 0, 80, 0, 100, 50, 0, 50};
    const Matrix3 t = qel::mapRectToQuad(-4, -2, 40, 30, trapezoid);
    // The 40 by 30 rectangle at (-4, -2), its corners in the quad's order: top left, top right,
    // bottom right, bottom left.
    const double corners[4][2] = {{-4, -2}, {36, -2}, {36, 28}, {-4, 28}};
    for (int i = 0; i < 4; ++i) {
        auto [cx, cy] = map(t, corners[i][0], corners[i][1]);
        EXPECT_NEAR(cx, trapezoid[2 * i], 1e-3) << "corner " << i;
        EXPECT_NEAR(cy, trapezoid[2 * i + 1], 1e-3) << "corner " << i;
    }
    EXPECT_TRUE(t.m[0][2] != 0 || t.m[1][2] != 0) << "a perspective term";

    // No width: every point lands on the first corner.
    const Matrix3 flat = qel::mapRectToQuad(0, 0, 0, 100, trapezoid);
    auto [fx, fy] = map(flat, 7, 9);
    EXPECT_NEAR(fx, 20, 1e-4);
    EXPECT_NEAR(fy, 0, 1e-4);

    // An element beyond the float range: nothing to draw.
    EXPECT_EQ(qel::mapRectToQuad(3e38f, 0, 1e-5f, 1, square), Matrix3());
}

} // namespace
