#pragma once
// Elementary functions that give the same bits on every processor and every C library.
//
// The C library's versions do not: glibc's tanf, asinf, acosf, atanf, atan2f and exp2 return
// other last bits on ARM64 than on x86-64, and on x86-64 it picks FMA versions of cosf, sin,
// cos, exp, log, pow and atan2 at run time on processors that have FMA. Whatever feeds the
// game's state (rotations, tweens, damping, the camera, layout) goes through these instead,
// so that a run on a phone replays bit for bit on a desktop. They use only the basic IEEE
// operations (+ - * / sqrt, exact scaling), evaluated in double and rounded once; the build
// turns off multiply-add contraction, which would otherwise change them per processor.
#include <glm/gtc/quaternion.hpp>

namespace engine::portable {

float Sin(float radians);
float Cos(float radians);
float Tan(float radians);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Exp2(float x);
/// Natural logarithm; NaN below 0, -infinity at 0.
float Log(float x);
/// x to the power y, with the C library's rules for zero, negative bases and integer powers.
float Pow(float x, float y);

/// Spherical interpolation along the shorter arc, as glm::slerp (which calls the C library).
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
/// Rotation of `radians` about the unit `axis`, as glm::angleAxis.
glm::quat AngleAxis(float radians, const glm::vec3& axis);

}  // namespace engine::portable
