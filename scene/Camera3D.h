// The cameras of the 3D image transforms: each maps world points (x right, y
// down, z away from the viewer) to screen pixels through one 4 x 4 matrix. The
// manager keeps them by id with the listeners to tell when one changes, and
// saves them with the game context; commands 192-194 set, delete and read them.
#pragma once

#include "platform/math/Matrix4.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "script/VariableManager.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qel {

using nuvo::math::vecmath::Matrix3;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;

// The rotation whose rows are the right, down and forward axes of a view from
// `from` towards `to` (up is -y); fixed rows when looking straight along y,
// the identity when the points are one.
Matrix3 makeLookAtRotation(const Vector3& from, const Vector3& to);

class Camera3D {
public:
    // The number of the settable fields, 1 (viewportX) to 18 (lookAtMode).
    static constexpr int kFieldCount = 18;

    // Changed until the first update, whatever the fields.
    Camera3D() { computeMatrix(); }
    // Recomputes the matrix and clears changed.
    void update()
    {
        computeMatrix();
        changed = false;
    }
    // The matrix from the fields. An empty viewport, a field of view whose
    // tangent is 0 or any element that is no finite number gives all zeros:
    // nothing is seen through such a camera.
    void computeMatrix();
    Vector3 eye() const { return {eyeX, eyeY, eyeZ}; }

    bool changed = true;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    float fieldOfView = 0;
    float eyeX = 0, eyeY = 0, eyeZ = 0;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    float innerRotationX = 0, innerRotationY = 0, innerRotationZ = 0;
    float targetX = 0, targetY = 0, targetZ = 0;
    int32_t lookAtMode = 0;
    Matrix4 matrix;
};

using Camera3DPtr = boost::shared_ptr<Camera3D>;

class Camera3DListener {
public:
    virtual ~Camera3DListener() = default;
    virtual void onCameraChanged() = 0;
};

// New values of camera fields 1-18; fields 1-4 and 18 are integers.
struct Camera3DParams {
    std::optional<double> values[Camera3D::kFieldCount + 1];
};

class Camera3DManager : public ContextHolder {
public:
    Camera3DManager(int32_t screenWidth, int32_t screenHeight);

    // Empty without an entry or camera; creates no entry.
    Camera3DPtr getCamera(int32_t id) const;
    // The identity without a camera.
    Matrix4 getCameraMatrix(int32_t id) const;
    // A full-screen default camera when the id has none.
    void ensureCamera(int32_t id);
    void createDefaultCamera(int32_t x, int32_t y, int32_t width, int32_t height, int32_t id);
    // Stores the given values; recomputes and notifies when anything was set
    // or the camera was new. Nothing for an id without camera.
    void setCameraParams(int32_t id, const Camera3DParams& params);
    // Releases the camera and tells the listeners, which stay registered.
    void deleteCamera(int32_t id);
    // Appends the listener, after dropping an earlier registration of it.
    void addListener(Camera3DListener* listener, int32_t id);
    void removeListener(int32_t id, Camera3DListener* listener);
    const std::vector<Camera3DListener*>* getListeners(int32_t id) const;

    bool resetContext() override;
    // Count, then per camera in id order its id and fields 1-18 (76 bytes).
    void saveContext(nuvo::io::OutputStream& out) override;
    // A short record throws IOFormatException; cameras read before stay.
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    struct Entry {
        std::vector<Camera3DListener*> listeners;
        Camera3DPtr camera;
    };
    void notifyListeners(int32_t id);

    std::map<int32_t, Entry> entries_;
    int32_t screenWidth_;
    int32_t screenHeight_;
};

// Commands 192 (set a camera, creating it), 193 (delete) and 194 (read into variables).
class Camera3DCmdExecutor : public NoBlockCodeCmdExecutorImpl<Camera3DCmdExecutor> {
public:
    Camera3DCmdExecutor(Camera3DManager* cameras, VariableManager* variables)
        : cameras_(cameras), variables_(variables)
    {
    }

    static const CommandTableEntry<Camera3DCmdExecutor>* commandTable();

    void setCamera();
    void deleteCamera();
    void getCamera();

private:
    Camera3DManager* cameras_;
    VariableManager* variables_;
};

} // namespace qel
