// Vector value types of the 3D code (Direct3D conventions: row vectors).
// Each operation evaluates in double and rounds its result to float once.
#pragma once

#include <cmath>

namespace nuvo::math::vecmath {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

inline Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator*(float s, const Vector2& v) { return {s * v.x, s * v.y}; }
inline Vector2 operator*(const Vector2& v, float s) { return {v.x * s, v.y * s}; }
// Quarter turns: (-y, x) and (y, -x).
inline Vector2 perpendicularLeft(const Vector2& v) { return {-v.y, v.x}; }
inline Vector2 perpendicularRight(const Vector2& v) { return {v.y, -v.x}; }

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float getX() const { return x; }
    float getY() const { return y; }
    float getZ() const { return z; }
    void setX(float v) { x = v; }
    void setY(float v) { y = v; }
    void setZ(float v) { z = v; }
    void set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    void setZero() { x = y = z = 0.0f; }
    // All three components exactly 0 (x tested first).
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    // Exact component-wise equality.
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Points share the vector's layout and operations.
using Point3 = Vector3;

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vector3 operator*(float s, const Vector3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline Vector3 operator*(const Vector3& v, int n) { return v * static_cast<float>(n); }
inline Vector3 operator/(const Vector3& v, float s) { return {v.x / s, v.y / s, v.z / s}; }

namespace detail {
inline double dot3(const Vector3& a, const Vector3& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
} // namespace detail

inline float dot(const Vector3& a, const Vector3& b) { return static_cast<float>(detail::dot3(a, b)); }

inline Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
            static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
            static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x)};
}

inline float lengthSquared(const Vector3& v) { return static_cast<float>(detail::dot3(v, v)); }
inline float length(const Vector3& v) { return static_cast<float>(std::sqrt(detail::dot3(v, v))); }

// v / length(v); not defined for the zero vector.
inline Vector3 normalize(const Vector3& v)
{
    const double len = std::sqrt(detail::dot3(v, v));
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len)};
}

// |atan2(|a x b|, a . b)|, 0 to pi.
inline float angle(const Vector3& a, const Vector3& b)
{
    const double cx = static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y;
    const double cy = static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z;
    const double cz = static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    return static_cast<float>(std::fabs(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), detail::dot3(a, b))));
}

inline Vector3 rotate90AroundX(const Vector3& v) { return {v.x, -v.z, v.y}; }
inline Vector3 rotate90AroundY(const Vector3& v) { return {v.z, v.y, -v.x}; }
inline Vector3 rotate90AroundZ(const Vector3& v) { return {-v.y, v.x, v.z}; }

// Turn about y by an angle in radians: (x cos + z sin, y, z cos - x sin).
inline Vector3 rotateAroundY(const Vector3& v, float radians)
{
    const double c = std::cos(static_cast<double>(radians));
    const double s = std::sin(static_cast<double>(radians));
    return {static_cast<float>(v.x * c + v.z * s), v.y, static_cast<float>(v.z * c - v.x * s)};
}

// Quaternions (w last), colours and planes (a, b, c, d with ax + by + cz + d = 0).
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

namespace detail {
inline double dot4(const Vector4& v)
{
    return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z +
           static_cast<double>(v.w) * v.w;
}
} // namespace detail

inline float lengthSquared(const Vector4& v) { return static_cast<float>(detail::dot4(v)); }
inline float length(const Vector4& v) { return static_cast<float>(std::sqrt(detail::dot4(v))); }

// Each component divided by the length; no check for a zero length.
inline Vector4 normalize(const Vector4& v)
{
    const double len = std::sqrt(detail::dot4(v));
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len),
            static_cast<float>(v.w / len)};
}

inline Vector3 xyz(const Vector4& v) { return {v.x, v.y, v.z}; }

// a x + b y + c z + d.
inline float planeDistance(const Vector4& plane, const Vector3& p)
{
    return static_cast<float>(static_cast<double>(plane.x) * p.x + static_cast<double>(plane.y) * p.y +
                              static_cast<double>(plane.z) * p.z + plane.w);
}

// All four components times 1 / length(a, b, c), the reciprocal rounded to float.
inline Vector4 normalizePlane(const Vector4& plane)
{
    const double n = static_cast<double>(plane.x) * plane.x + static_cast<double>(plane.y) * plane.y +
                     static_cast<double>(plane.z) * plane.z;
    const float inv = static_cast<float>(1.0 / std::sqrt(n));
    return {plane.x * inv, plane.y * inv, plane.z * inv, plane.w * inv};
}

struct VectorPair {
    Vector3 first;
    Vector3 second;

    VectorPair() = default;
    VectorPair(const Vector3& a, const Vector3& b) : first(a), second(b) {}
};

} // namespace nuvo::math::vecmath

namespace nuvo::math {
using vecmath::planeDistance;
using vecmath::normalizePlane;
} // namespace nuvo::math
