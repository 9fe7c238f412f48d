/*
 * Builds each camera's 4 x 4 world-to-pixel matrix in row-vector form as view times projection
 * times viewport, and manages cameras by id in a map whose entries also hold the listeners of that
 * id. Camera fields are numbered 1 to 18; intField and floatField map each number to one integer
 * or float member, and setCameraParams, saveContext, loadContext and the commands walk fields
 * through them. Changes made through setCameraParams and createDefaultCamera recompute the matrix
 * before listeners are told. Resetting or loading the context clears the whole map, listeners
 * included.
 */
#include "scene/Camera3D.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/math/Scalar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qel {

namespace {

using nuvo::math::vecmath::Matrix3;

float radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

float dot(const float* row, const Vector3& v) { return row[0] * v.x + row[1] * v.y + row[2] * v.z; }

Matrix3 rotX(float t)
{
    const float c = nuvo::math::cos(t), s = nuvo::math::sin(t);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}
Matrix3 rotY(float t)
{
    const float c = nuvo::math::cos(t), s = nuvo::math::sin(t);
    return {c, 0, -s, 0, 1, 0, s, 0, c};
}
Matrix3 rotZ(float t)
{
    const float c = nuvo::math::cos(t), s = nuvo::math::sin(t);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

Matrix3 mul3(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out;
    return Matrix3::multiply(out, a, b);
}

Matrix4 mul4(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    return Matrix4::mul(out, a, b);
}

// The half field of view of the default camera, in radians, and the whole in degrees.
constexpr float kDefaultHalfFov = 0.2637271f;
// Twice kDefaultHalfFov in degrees, so computeMatrix's tan(fov / 2) equals tan(kDefaultHalfFov)
// for a default camera.
constexpr float kDefaultFov = 30.2209f;

// Fields 1-4 and 18 are integers and floatField covers 5-17, so for any n from 1 to 18 exactly one
// of the two is non-null; the loops below rely on that when they dereference floatField.
int32_t* intField(Camera3D& c, int n)
{
    switch (n) {
    case 1: return &c.viewportX;
    case 2: return &c.viewportY;
    case 3: return &c.viewportWidth;
    case 4: return &c.viewportHeight;
    case 18: return &c.lookAtMode;
    default: return nullptr;
    }
}

float* floatField(Camera3D& c, int n)
{
    float* fields[] = {&c.fieldOfView,     &c.eyeX,           &c.eyeY,           &c.eyeZ,    &c.rotationX,
                       &c.rotationY,       &c.rotationZ,      &c.innerRotationX, &c.innerRotationY,
                       &c.innerRotationZ,  &c.targetX,        &c.targetY,        &c.targetZ};
    return n >= 5 && n <= 17 ? fields[n - 5] : nullptr;
}

// Values beyond float range saturate to infinity instead of overflowing, so 1e39 gives INFINITY;
// NaN passes through as NaN.
float toFloat(double v)
{
    if (v > double(FLT_MAX))
        return INFINITY;
    if (v < -double(FLT_MAX))
        return -INFINITY;
    return float(v);
}

int32_t toInt(double v)
{
    // NaN fails v == v and gives 0; other values are clamped to the int32 range, then truncated
    // toward zero, so 3e9 gives 2147483647 and -2.7 gives -2.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

Matrix3 makeLookAtRotation(const Vector3& from, const Vector3& to)
{
    const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    // Looking almost straight along y, the cross product with the up axis would be near zero and
    // could not be normalized, so fixed rows are used; k makes the forward row (0, -k, 0) point
    // the way d points.
    if (std::fabs(d.x) < 0.000001f && std::fabs(d.z) < 0.000001f) {
        if (std::fabs(d.y) < 0.000001f)
            return Matrix3::identity();
        const float k = d.y < 0 ? 1.0f : -1.0f;
        return {1, 0, 0, 0, 0, k, 0, -k, 0};
    }
    const Vector3 f = normalize(d);
    // Right is forward crossed with up (0, -1, 0), and down is forward crossed with right.
    // Example: from (0, 0, -1000) to (0, 0, 0) gives f (0, 0, 1), r (1, 0, 0) and v (0, 1, 0), the
    // identity.
    const Vector3 r = normalize(cross(f, Vector3(0, -1, 0)));
    const Vector3 v = cross(f, r);
    return {r.x, r.y, r.z, v.x, v.y, v.z, f.x, f.y, f.z};
}

void Camera3D::computeMatrix()
{
    const float fov = radians(fieldOfView);
    const float x = float(viewportX), y = float(viewportY);
    const float w = float(viewportWidth), h = float(viewportHeight);
    // Maps clip x and y from -1..1 onto the viewport's pixels, x' = x * w/2 + viewportX + w/2,
    // with the translation in the last row as row-vector form needs.
    const Matrix4 s(w / 2, 0, 0, 0, 0, h / 2, 0, 0, 0, 0, 1, 0, x + w / 2, y + h / 2, 0, 1);
    const float t = nuvo::math::tan(fov / 2), a = h / w;
    const float n = 30, f = 30000;
    // Perspective with the near plane at 30 and the far at 30000: view depth 30 maps to 0 and
    // 30000 to 1, and view z is copied into w for the divide; a = h/w keeps pixels square.
    const Matrix4 p(a / t, 0, 0, 0, 0, 1 / t, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0);
    // Outer rotation times inner, each composed as Z, then Y, then X; in look-at mode the look-at
    // rotation is appended last.
    Matrix3 r = mul3(mul3(mul3(rotZ(radians(rotationZ)), rotY(radians(rotationY))), rotX(radians(rotationX))),
                     mul3(mul3(rotZ(radians(innerRotationZ)), rotY(radians(innerRotationY))),
                          rotX(radians(innerRotationX))));
    if (lookAtMode == 1)
        r = mul3(r, makeLookAtRotation(eye(), Vector3(targetX, targetY, targetZ)));
    const Vector3 e = eye();
    // The transpose of r with the eye moved to the origin, so a world point p gets row i of r
    // dotted with (p - eye) as view coordinate i: right, down and forward.
    const Matrix4 v(r.m[0][0], r.m[1][0], r.m[2][0], 0, r.m[0][1], r.m[1][1], r.m[2][1], 0, r.m[0][2], r.m[1][2],
                    r.m[2][2], 0, -dot(r.m[0], e), -dot(r.m[1], e), -dot(r.m[2], e), 1);
    // With row vectors, v applies first, then p, then s.
    matrix = mul4(mul4(v, p), s);
    // A zero viewport or a zero field of view (tan 0) makes the divides degenerate, so those cases
    // and any NaN or infinite element leave the all-zero Matrix4().
    bool finite = viewportWidth != 0 && viewportHeight != 0 && t != 0;
    for (const auto& row : matrix.m)
        for (float value : row)
            finite = finite && std::isfinite(value);
    if (!finite)
        matrix = Matrix4();
}

Camera3DManager::Camera3DManager(int32_t screenWidth, int32_t screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight)
{
    // A full-screen camera 0 exists from the start.
    resetContext();
}

Camera3DPtr Camera3DManager::getCamera(int32_t id) const
{
    auto it = entries_.find(id);
    return it == entries_.end() ? Camera3DPtr() : it->second.camera;
}

Matrix4 Camera3DManager::getCameraMatrix(int32_t id) const
{
    Camera3DPtr camera = getCamera(id);
    return camera ? camera->matrix : Matrix4::identity();
}

void Camera3DManager::ensureCamera(int32_t id)
{
    // operator[] creates the entry, with no listeners, when the id has none.
    if (!entries_[id].camera)
        createDefaultCamera(0, 0, screenWidth_, screenHeight_, id);
}

// Replaces any camera already under the id; the id's listeners are kept and told.
void Camera3DManager::createDefaultCamera(int32_t x, int32_t y, int32_t width, int32_t height, int32_t id)
{
    Camera3DPtr camera(new Camera3D());
    camera->viewportX = x;
    camera->viewportY = y;
    camera->viewportWidth = width;
    camera->viewportHeight = height;
    camera->fieldOfView = kDefaultFov;
    camera->targetX = float(x) + float(width) / 2;
    camera->targetY = float(y) + float(height) / 2;
    camera->targetZ = 0;
    // Puts the eye where the plane z = 0 fills the viewport at one world unit per pixel: for
    // height 600, tan(kDefaultHalfFov) is about 0.27 and the eye sits about 1111 behind the
    // target.
    const float distance = (float(height) / 2) / nuvo::math::tan(kDefaultHalfFov);
    camera->eyeX = camera->targetX;
    camera->eyeY = camera->targetY;
    camera->eyeZ = camera->targetZ - distance;
    camera->lookAtMode = 1;
    // computeMatrix, not update, so changed stays true and the next setCameraParams recomputes and
    // notifies even when it sets no field.
    camera->computeMatrix();
    entries_[id].camera = camera;
    notifyListeners(id);
}

void Camera3DManager::setCameraParams(int32_t id, const Camera3DParams& params)
{
    // operator[] leaves an empty entry behind for an unknown id.
    Camera3DPtr camera = entries_[id].camera;
    if (!camera)
        return;
    for (int n = 1; n <= Camera3D::kFieldCount; ++n) {
        if (!params.values[n])
            continue;
        if (int32_t* i = intField(*camera, n))
            *i = toInt(*params.values[n]);
        else
            *floatField(*camera, n) = toFloat(*params.values[n]);
        camera->changed = true;
    }
    if (camera->changed) {
        camera->update();
        notifyListeners(id);
    }
}

void Camera3DManager::deleteCamera(int32_t id)
{
    auto it = entries_.find(id);
    // An id whose entry only holds listeners counts as having no camera.
    if (it == entries_.end() || !it->second.camera)
        return;
    it->second.camera.reset();
    notifyListeners(id);
}

void Camera3DManager::addListener(Camera3DListener* listener, int32_t id)
{
    // The entry is created before the null check, so even a null listener leaves an entry for the
    // id.
    std::vector<Camera3DListener*>& list = entries_[id].listeners;
    if (!listener)
        return;
    // Moves an earlier registration to the end instead of adding a duplicate, so each listener is
    // told once.
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    list.push_back(listener);
}

void Camera3DManager::removeListener(int32_t id, Camera3DListener* listener)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    std::vector<Camera3DListener*>& list = it->second.listeners;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

const std::vector<Camera3DListener*>* Camera3DManager::getListeners(int32_t id) const
{
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second.listeners;
}

void Camera3DManager::notifyListeners(int32_t id)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    // A listener may register or leave while it is told: walk a copy.
    const std::vector<Camera3DListener*> listeners = it->second.listeners;
    for (Camera3DListener* listener : listeners)
        listener->onCameraChanged();
}

bool Camera3DManager::resetContext()
{
    // Drops every listener along with the cameras; registrations do not survive a reset.
    entries_.clear();
    createDefaultCamera(0, 0, screenWidth_, screenHeight_, 0);
    return true;
}

void Camera3DManager::saveContext(nuvo::io::OutputStream& out)
{
    int32_t count = 0;
    // Entries that only hold listeners are not saved, and the count covers cameras only.
    for (const auto& [id, entry] : entries_)
        count += entry.camera ? 1 : 0;
    nuvo::io::writeInt32(out, count);
    // std::map walks ids in ascending order, matching the count written above.
    for (const auto& [id, entry] : entries_) {
        if (!entry.camera)
            continue;
        nuvo::io::writeInt32(out, id);
        for (int n = 1; n <= Camera3D::kFieldCount; ++n) {
            if (int32_t* i = intField(*entry.camera, n))
                nuvo::io::writeInt32(out, *i);
            else
                nuvo::io::writeFloat(out, *floatField(*entry.camera, n));
        }
    }
}

bool Camera3DManager::loadContext(nuvo::io::InputStream& in)
{
    // Listeners registered before the load go with the cleared entries.
    entries_.clear();
    const uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = nuvo::io::readInt32(in);
        Camera3DPtr camera(new Camera3D());
        for (int n = 1; n <= Camera3D::kFieldCount; ++n) {
            if (int32_t* i = intField(*camera, n))
                *i = nuvo::io::readInt32(in);
            else
                *floatField(*camera, n) = nuvo::io::readFloat(in);
        }
        // computeMatrix, not update, so a loaded camera keeps changed set.
        camera->computeMatrix();
        entries_[id].camera = camera;
        notifyListeners(id);
    }
    return true;
}

// --- Commands ----------------------------------------------------------------

const CommandTableEntry<Camera3DCmdExecutor>* Camera3DCmdExecutor::commandTable()
{
    using E = Camera3DCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {192, 0, &E::setCamera}, {193, 0, &E::deleteCamera}, {194, 0, &E::getCamera}, {0, 1, nullptr}};
    return table;
}

void Camera3DCmdExecutor::setCamera()
{
    std::optional<int32_t> id;
    Camera3DParams params;
    // Tags run until 0xFF: 0 is the id, 1-4 and 18 integers, 5-17 reals already narrowed to float,
    // and anything above 18 is evaluated and discarded.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            id = reader_->readInt();
        else if (tag <= 4 || tag == 18)
            params.values[tag] = reader_->readInt();
        else if (tag <= 17)
            params.values[tag] = double(toFloat(reader_->readReal()));
        else
            reader_->skipExpression();
    }
    if (!id)
        return;
    // An id without a camera first gets a full-screen default one, which the given fields then
    // overwrite.
    cameras_->ensureCamera(*id);
    cameras_->setCameraParams(*id, params);
}

void Camera3DCmdExecutor::deleteCamera()
{
    std::optional<int32_t> id;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            id = reader_->readInt();
        else
            reader_->skipExpression();
    }
    if (id)
        cameras_->deleteCamera(*id);
}

void Camera3DCmdExecutor::getCamera()
{
    std::optional<int32_t> id;
    // Index 1 to 19 holds the variable slot for each requested value; 19 asks whether the camera
    // exists.
    std::optional<uint32_t> slots[20];
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            id = reader_->readInt();
        else if (tag <= 19)
            slots[tag] = uint32_t(reader_->readInt());
        else
            reader_->skipExpression();
    }
    if (!id)
        return;
    Camera3DPtr camera = cameras_->getCamera(*id);
    // Without a camera the flag is false and each requested number is 0, so every requested slot
    // is written.
    for (int n = 1; n <= 19; ++n) {
        if (!slots[n])
            continue;
        const uint32_t slot = *slots[n];
        if (n == 19)
            variables_->setFlag(slot, camera != nullptr);
        else if (n <= 4 || n == 18)
            variables_->setInt(slot, camera ? *intField(*camera, n) : 0);
        else
            variables_->setReal(slot, camera ? double(*floatField(*camera, n)) : 0.0);
    }
}

} // namespace qel
