// Box sweeps and 4 x 4 matrix operations.
#include "platform/math/Matrix4.h"
#include "platform/math/SweptBox.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace nuvo::math;
using vecmath::Matrix4;
using vecmath::Vector3;

// A row of unit boxes moving towards their neighbours, pairs between neighbours
// and a few longer-range pairs, like the candidate list of a busy field.
struct Scene {
    std::vector<SweptBox> bodies;
    // The pairs hold raw pointers into bodies, so a copied Scene still points at the original's
    // bodies until it is re-pointed.
    std::vector<SweepPair> pairs;
};

Scene makeScene(int pairCount)
{
    Scene s;
    // For 10 pairs this gives 7 bodies, so the list takes all neighbour pairs first and then
    // longer ones.
    const int n = pairCount / 2 + 2;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // Linear congruential step. The top 24 bits over 2^24 give a float in [0, 1).
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    s.bodies.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Unit boxes sit 1.5 apart in x, each moving by up to 1 in x and y and up to 0.25 in z.
        const Vector3 p(i * 1.5f, next(), next());
        s.bodies.emplace_back(AxisAlignedBoxMinMax(0, 0, 0, 1, 1, 1), p,
                              p + Vector3(next() * 2 - 1, next() * 2 - 1, next() * 0.5f - 0.25f));
    }
    for (int i = 0; static_cast<int>(s.pairs.size()) < pairCount; ++i) {
        const int a = i % n;
        // The first n values of i pair each body with the next one, wrapping at the end. The next
        // n values pair each body with the one two on, and so on. With n = 7, i = 7 gives (0, 2).
        const int b = (a + 1 + (i / n)) % n;
        // a equals b only when the step is a multiple of n; such pairs are skipped.
        if (a != b)
            s.pairs.push_back({&s.bodies[static_cast<size_t>(a)], &s.bodies[static_cast<size_t>(b)]});
    }
    return s;
}

void BM_ResolveSweeps(benchmark::State& state)
{
    const Scene base = makeScene(static_cast<int>(state.range(0)));
    std::vector<SweepHit> contacts;
    for (auto _ : state) {
        // Each iteration starts from a fresh copy of the starting bodies, and the copy is part of
        // the timed work.
        Scene s = base;
        // Re-point the pairs at this copy's bodies.
        for (SweepPair& p : s.pairs) {
            // The offset from the base array is the body's index, which is the same in the copy.
            p.first = &s.bodies[static_cast<size_t>(p.first - base.bodies.data())];
            p.second = &s.bodies[static_cast<size_t>(p.second - base.bodies.data())];
        }
        contacts.clear();
        resolveSweeps(s.pairs, &contacts);
        benchmark::DoNotOptimize(contacts.data());
    }
}
BENCHMARK(BM_ResolveSweeps)->Arg(10)->Arg(100)->Arg(1000);

Matrix4 sampleMatrix()
{
    return vecmath::mul(vecmath::mul(Matrix4::makeScale(2, 3, 4), Matrix4::makeRotationY(0.3f)),
                        Matrix4::makeTranslation(1, 2, 3));
}

void BM_Matrix4Mul(benchmark::State& state)
{
    Matrix4 a = sampleMatrix();
    const Matrix4 b = Matrix4::makeRotationX(0.2f);
    Matrix4 out;
    for (auto _ : state) {
        Matrix4::mul(out, a, b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Matrix4Mul);

void BM_Matrix4Invert(benchmark::State& state)
{
    const Matrix4 a = sampleMatrix();
    Matrix4 out;
    for (auto _ : state) {
        Matrix4::invert(out, a);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Matrix4Invert);

void BM_Matrix4TransformPoint(benchmark::State& state)
{
    const Matrix4 a = mul(sampleMatrix(), Matrix4::makePerspectiveFovLH(1.0f, 0.75f, 1, 200));
    Vector3 p(1, 2, 3);
    for (auto _ : state) {
        Vector3 r = transformPoint(a, p);
        benchmark::DoNotOptimize(r);
        // The point moves a little each time, so the input is never the same.
        p.x += 1e-3f;
    }
}
BENCHMARK(BM_Matrix4TransformPoint);

} // namespace
