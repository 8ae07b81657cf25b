#include "platform/math/portable.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Every result is a fixed sequence of IEEE double operations on the float argument, rounded to
// float at the end. Only operations whose results IEEE 754 defines exactly are taken from the
// C library (sqrt, frexp, ldexp, nearbyint, copysign), so the bits never depend on it.
namespace engine::portable {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// pi/2 in three parts, the first two short enough that k * part is exact for |k| < 2^20.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// ln 2 in two parts, k * hi exact for |k| < 2^11.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLn2 = 6.93147180559945309417e-01;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1 - z/(a(a+1)) (1 - z/((a+2)(a+3)) (1 - ...)) with `terms` factors: in z = r², the Taylor
// series of sin r / r (a = 2, eight terms) and of cos r (a = 1, nine), whose next terms are
// below 1e-19 on |r| <= pi/4.
double Series(double z, int a, int terms) {
    double p = 1.0;
    for (int k = terms - 1; k >= 0; --k) {
        const double n = a + 2 * k;
        p = 1.0 - z * p / (n * (n + 1));
    }
    return p;
}
double SinPoly(double r) {
    return r * Series(r * r, 2, 8);
}
double CosPoly(double r) {
    return Series(r * r, 1, 9);
}

// x = k * pi/2 + r with |r| <= pi/4 (close to it for the huge arguments no game passes).
double Reduce(double x, int64_t& quadrant) {
    const double k = std::nearbyint(x * kTwoOverPi);
    quadrant = static_cast<int64_t>(k);
    return ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
}

// sin(x + shift * pi/2): cos is sin a quarter turn on.
double SinShifted(double x, int shift) {
    if (!std::isfinite(x)) return kNaN;
    int64_t q;
    const double r = Reduce(x, q);
    switch ((q + shift) & 3) {
        case 0:
            return SinPoly(r);
        case 1:
            return CosPoly(r);
        case 2:
            return -SinPoly(r);
        default:
            return -CosPoly(r);
    }
}

// atan on [0, 1]: two half-angle steps bring the argument below tan(pi/16) ~ 0.199, where
// twelve terms of the series leave less than 1e-17.
double AtanUnit(double a) {
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    const double z = a * a;
    double p = 1.0 / 25.0;
    for (int n = 11; n >= 1; --n)
        p = 1.0 / (2 * n + 1) - z * p;
    return 4.0 * (a - a * z * p);
}

double Atan2D(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool negX = std::signbit(x);
    if (y == 0) return negX ? std::copysign(kPi, y) : y;
    if (x == 0) return std::copysign(kHalfPi, y);
    const double ay = std::fabs(y), ax = std::fabs(x);
    double r;
    if (std::isinf(ay))
        r = std::isinf(ax) ? kPi / 4 : kHalfPi;
    else if (std::isinf(ax))
        r = 0;
    else
        r = ay <= ax ? AtanUnit(ay / ax) : kHalfPi - AtanUnit(ax / ay);
    if (negX) r = kPi - r;
    return std::copysign(r, y);
}

// Series of e^r on |r| <= ln2/2, where the next term is below 1e-19.
double ExpD(double x) {
    if (std::isnan(x)) return x;
    if (x > 709.78) return kInf;
    if (x < -745.2) return 0.0;
    const double k = std::nearbyint(x / kLn2);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double p = 1.0;
    for (int n = 14; n >= 1; --n)
        p = 1.0 + p * r / n;
    return std::ldexp(p, static_cast<int>(k));
}

double LogD(double x) {
    if (std::isnan(x) || x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (std::isinf(x)) return x;
    int e;
    double m = std::frexp(x, &e);  // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2;
        --e;
    }
    // log m = 2 atanh s, |s| <= 0.172: thirteen terms.
    const double s = (m - 1) / (m + 1), z = s * s;
    double p = 1.0 / 27.0;
    for (int n = 12; n >= 0; --n)
        p = 1.0 / (2 * n + 1) + z * p;
    return e * kLn2Hi + (2 * s * p + e * kLn2Lo);
}

// x >= 0 (or -0): small integer powers by multiplication, as the eases write them out.
double PowNonNegative(double x, double y) {
    if (y == std::floor(y) && std::fabs(y) <= 64) {
        double r = 1.0, b = x;
        for (int64_t n = static_cast<int64_t>(std::fabs(y)); n; n >>= 1) {
            if (n & 1) r *= b;
            b *= b;
        }
        return y < 0 ? 1.0 / r : r;
    }
    return ExpD(y * LogD(x));
}

}  // namespace

float Sin(float radians) {
    return static_cast<float>(SinShifted(radians, 0));
}
float Cos(float radians) {
    return static_cast<float>(SinShifted(radians, 1));
}
float Tan(float radians) {
    if (!std::isfinite(radians)) return std::numeric_limits<float>::quiet_NaN();
    int64_t q;
    const double r = Reduce(radians, q);
    return static_cast<float>((q & 1) ? -CosPoly(r) / SinPoly(r) : SinPoly(r) / CosPoly(r));
}
float Asin(float x) {
    const double d = x;
    if (!(std::fabs(d) <= 1)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(Atan2D(d, std::sqrt((1 - d) * (1 + d))));
}
float Acos(float x) {
    const double d = x;
    if (!(std::fabs(d) <= 1)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(Atan2D(std::sqrt((1 - d) * (1 + d)), d));
}
float Atan(float x) {
    return static_cast<float>(Atan2D(x, 1.0));
}
float Atan2(float y, float x) {
    return static_cast<float>(Atan2D(y, x));
}
float Exp(float x) {
    return static_cast<float>(ExpD(x));
}
float Exp2(float x) {
    const double d = x;
    if (std::isnan(d)) return x;
    if (d > 1024) return std::numeric_limits<float>::infinity();
    if (d < -1100) return 0.0f;
    const double k = std::nearbyint(d);
    return static_cast<float>(std::ldexp(ExpD((d - k) * kLn2), static_cast<int>(k)));
}
float Log(float x) {
    return static_cast<float>(LogD(x));
}
float Pow(float x, float y) {
    const double dx = x, dy = y;
    if (dy == 0 || dx == 1) return 1.0f;
    if (std::isnan(dx) || std::isnan(dy)) return std::numeric_limits<float>::quiet_NaN();
    if (!std::signbit(dx)) return static_cast<float>(PowNonNegative(dx, dy));
    if (std::isinf(dy)) return dx == -1 ? 1.0f : static_cast<float>(PowNonNegative(-dx, dy));
    if (dy != std::floor(dy)) return std::numeric_limits<float>::quiet_NaN();
    // Every float of 2^24 or more is even.
    const bool odd = std::fabs(dy) < 16777216.0 && (static_cast<int64_t>(dy) & 1);
    const double r = PowNonNegative(-dx, dy);
    return static_cast<float>(odd ? -r : r);
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
    float cosTheta = glm::dot(a, b);
    glm::quat z = b;
    if (cosTheta < 0) {
        z = -b;
        cosTheta = -cosTheta;
    }
    if (cosTheta > 1 - std::numeric_limits<float>::epsilon())
        return glm::quat(glm::mix(a.w, z.w, t), glm::mix(a.x, z.x, t), glm::mix(a.y, z.y, t),
                         glm::mix(a.z, z.z, t));
    const float angle = Acos(cosTheta);
    return (Sin((1 - t) * angle) * a + Sin(t * angle) * z) / Sin(angle);
}

glm::quat AngleAxis(float radians, const glm::vec3& axis) {
    const float half = radians * 0.5f;
    return glm::quat(Cos(half), axis * Sin(half));
}

}  // namespace engine::portable
