/*
 * Drives drawModelMeshes and drawMeshSubsets with fake device, mesh and model types that record
 * every call as a line of text, so the tests can compare the exact sequence of world setup, mesh
 * binding, indexed draws and the final blend reset. A counting callback decides which subsets get
 * drawn, and its shared log shows how many copies of it were called and in what order. The fakes
 * hold no rendering state beyond their logs and mesh lists.
 */
#include "platform/math/Matrix4.h"
#include "platform/math/ModelDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nuvo::math::vecmath::Matrix4;

// Field order matches drawIndexed's arguments, which the log prints as "draw kind start count
// minVertex vertices".
struct FakeSubset {
    unsigned primitiveType, startIndex, indexCount, minVertexIndex, vertexCount;
};

struct FakeDevice {
    std::vector<std::string> log;

    void drawIndexed(unsigned kind, unsigned start, unsigned count, unsigned minVertex, unsigned vertices)
    {
        log.push_back("draw " + std::to_string(kind) + " " + std::to_string(start) + " " + std::to_string(count) +
                      " " + std::to_string(minVertex) + " " + std::to_string(vertices));
    }
    void setVertexBlend(bool enable, int count, bool indexed)
    {
        log.push_back("blend " + std::to_string(enable) + " " + std::to_string(count) + " " +
                      std::to_string(indexed));
    }
};

struct FakeMesh {
    std::string name;
    // The value setToDevice returns; false means the mesh failed to bind.
    bool settable = true;
    std::vector<FakeSubset> subsets;

    // The bind is logged before success is reported, so a failed bind still shows up in the log.
    bool setToDevice(FakeDevice* device)
    {
        device->log.push_back("set " + name);
        return settable;
    }
    const std::vector<FakeSubset>& getSubsets() const { return subsets; }
};

struct FakeModel {
    std::vector<std::shared_ptr<FakeMesh>> meshes;

    int getMeshCount() const { return static_cast<int>(meshes.size()); }
    // Out-of-range indices give nullptr rather than touching the vector.
    std::shared_ptr<FakeMesh> getMesh(int i) const
    {
        return i >= 0 && i < getMeshCount() ? meshes[i] : nullptr;
    }
    // Logs only the mesh name and the x translation m[3][0], which is enough to show the world
    // matrix reached each mesh.
    void drawMeshes(FakeDevice* device, const std::shared_ptr<FakeMesh>& mesh, const Matrix4& world)
    {
        device->log.push_back("world " + mesh->name + " " + std::to_string(world.m[3][0]));
    }
};

// Accepts every subset except those of kind 9 and counts its calls.
struct Callback {
    // Shared by every copy of the callback, so it gathers calls from all copies, while calls
    // counts only within one copy.
    std::shared_ptr<std::vector<int>> seen = std::make_shared<std::vector<int>>();
    int calls = 0;

    bool operator()(const FakeSubset& s)
    {
        ++calls;
        seen->push_back(calls);
        return s.primitiveType != 9;
    }
};

TEST(MathModelDrawing, DrawsEveryAcceptedSubsetThenSwitchesBlendingOff)
{
    FakeDevice device;
    FakeModel model;
    // Mesh a has a kind 4 subset, which is drawn, and a kind 9 subset, which the callback refuses.
    model.meshes.push_back(std::make_shared<FakeMesh>(FakeMesh{"a", true, {{4, 0, 6, 0, 4}, {9, 6, 3, 0, 4}}}));
    // broken fails to bind, so its subset never reaches the callback and adds nothing to seen.
    model.meshes.push_back(std::make_shared<FakeMesh>(FakeMesh{"broken", false, {{4, 0, 3, 0, 3}}}));
    model.meshes.push_back(std::make_shared<FakeMesh>(FakeMesh{"c", true, {{5, 1, 2, 3, 4}}}));
    // The callback is const and its operator() is not, so it can only be called through copies;
    // the original's calls stays 0.
    const Callback callback;
    nuvo::math::drawModelMeshes(&device, model, Matrix4::makeTranslation(7, 0, 0), callback);
    // One blend reset with every argument 0 follows the last mesh.
    const std::vector<std::string> want = {
        "world a 7.000000",      "set a",     "draw 4 0 6 0 4", "world broken 7.000000", "set broken",
        "world c 7.000000",      "set c",     "draw 5 1 2 3 4", "blend 0 0 0",
    };
    EXPECT_EQ(device.log, want);
    // Each mesh got a fresh copy of the callback: the call counts restart.
    EXPECT_EQ(*callback.seen, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(callback.calls, 0);
}

TEST(MathModelDrawing, MissingDeviceOrMeshDrawsNothing)
{
    FakeDevice device;
    Callback callback;
    std::shared_ptr<FakeMesh> none;
    // A null mesh with a valid device.
    nuvo::math::drawMeshSubsets(&device, none, callback);
    auto mesh = std::make_shared<FakeMesh>(FakeMesh{"m", true, {{4, 0, 3, 0, 3}}});
    // A null device with a valid mesh: neither binds, draws nor calls the callback.
    nuvo::math::drawMeshSubsets(static_cast<FakeDevice*>(nullptr), mesh, callback);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(callback.calls, 0);
    nuvo::math::drawMeshSubsets(&device, mesh, callback);
    // With both present the mesh binds and its one subset is drawn.
    EXPECT_EQ(device.log, (std::vector<std::string>{"set m", "draw 4 0 3 0 3"}));
}

} // namespace
