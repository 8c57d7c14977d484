#include "stick_physics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FullStrength = 10000.0;
constexpr double HalfSpan = 32767.5; // DirectInput's 0 to 65535 around its middle

double Fraction(LONG value) {
    return std::clamp(static_cast<double>(value), 0.0, FullStrength) / FullStrength;
}

double Fraction(DWORD value) {
    return std::min(static_cast<double>(value), FullStrength) / FullStrength;
}

double Sign(double value) {
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// One side of a spring: how far from the offset it starts to pull, how hard it pulls per unit
// of stretch beyond that, and the most it pulls.
struct SpringSide {
    double start;
    double stiffness;
    double saturation;
};

SpringSide SideOf(const AxisCondition& c, bool positive) {
    const DICONDITION& b = c.condition;
    const double gain = Fraction(c.gain);
    return {Fraction(b.lDeadBand),
            FullForceAcceleration * gain *
                Fraction(positive ? b.lPositiveCoefficient : b.lNegativeCoefficient),
            FullForceAcceleration * gain *
                Fraction(positive ? b.dwPositiveSaturation : b.dwNegativeSaturation)};
}

double OffsetOf(const AxisCondition& c) {
    return std::clamp(static_cast<double>(c.condition.lOffset), -FullStrength, FullStrength) /
           FullStrength;
}

bool IsSpringOn(const AxisCondition& c, int axis) {
    return c.kind == ConditionKind::Spring && c.axis == axis;
}

// A spring at a position of the stick: the side of its offset the stick is on, that side, and
// how far the stick is beyond its dead band (not beyond it when 0 or less).
struct Stretch {
    double sign;
    SpringSide side;
    double beyond;
};

Stretch StretchOf(const AxisCondition& c, double position) {
    const double stretch = position - OffsetOf(c);
    const SpringSide side = SideOf(c, stretch > 0);
    return {Sign(stretch), side, std::abs(stretch) - side.start};
}

// The springs' pull as a potential, whose slope is the force against the stick: nothing within
// the dead band, growing with the square of the stretch beyond it, and in proportion to it once
// the force has reached its saturation. Every spring's potential is convex.
double SpringPotential(std::span<const AxisCondition> conditions, int axis, double position) {
    double potential = 0;
    for (const AxisCondition& c : conditions) {
        if (!IsSpringOn(c, axis)) {
            continue;
        }
        const auto [sign, side, beyond] = StretchOf(c, position);
        if (beyond <= 0 || side.stiffness <= 0 || side.saturation <= 0) {
            continue;
        }
        const double knee = side.saturation / side.stiffness;
        potential += beyond <= knee ? side.stiffness * beyond * beyond / 2
                                    : side.saturation * beyond -
                                          side.saturation * side.saturation / (2 * side.stiffness);
    }
    return potential;
}

double SpringSlope(std::span<const AxisCondition> conditions, int axis, double position) {
    double slope = 0;
    for (const AxisCondition& c : conditions) {
        if (!IsSpringOn(c, axis)) {
            continue;
        }
        const auto [sign, side, beyond] = StretchOf(c, position);
        if (beyond > 0 && side.saturation > 0) {
            slope += sign * std::min(side.stiffness * beyond, side.saturation);
        }
    }
    return slope;
}

// The most the springs pull.
double SpringBound(std::span<const AxisCondition> conditions, int axis) {
    double bound = 0;
    for (const AxisCondition& c : conditions) {
        if (IsSpringOn(c, axis)) {
            bound += std::max(SideOf(c, true).saturation, SideOf(c, false).saturation);
        }
    }
    return bound;
}

// The potential's mean slope between the position and `move` away from it.
double MeanSlope(std::span<const AxisCondition> conditions, int axis, double position,
                 double move) {
    if (position + move == position) {
        return SpringSlope(conditions, axis, position);
    }
    return (SpringPotential(conditions, axis, position + move) -
            SpringPotential(conditions, axis, position)) /
           move;
}

// What the damper and the friction do to one axis for one step: acceleration = pull - damping *
// speed, and a Coulomb friction of `friction` against the motion.
struct Resistance {
    double pull;
    double damping;
    double friction;
};

// The damper's and the friction's offset and dead band are left out: Quelna always sends 0.
Resistance ResistanceOf(std::span<const AxisCondition> conditions, int axis, double velocity) {
    Resistance r{};
    for (const AxisCondition& c : conditions) {
        if (c.axis != axis || c.kind == ConditionKind::Spring) {
            continue;
        }
        const SpringSide side = SideOf(c, velocity >= 0);
        if (c.kind == ConditionKind::Friction) {
            r.friction += std::min(side.stiffness, side.saturation);
        } else if (side.stiffness * std::abs(velocity) / DamperFullSpeed <= side.saturation) {
            r.damping += side.stiffness / DamperFullSpeed;
        } else {
            r.pull -= side.saturation * Sign(velocity);
        }
    }
    return r;
}

// One step of length h. The springs take the potential's mean slope over the step (a discrete
// gradient), so they never add energy and keep it exactly without damping, at any strength and
// step, across the knee where a spring saturates too; with a plain spring this is the
// trapezoidal rule. The step's move solves
//   (2 / h + damping) * move + h * meanSlope(move) = 2 * speed + h * pull,
// whose left side grows with the move as the potential is convex, so halving an interval that
// holds the answer finds it. The friction then takes speed away, at most all of it, so the stick
// stops rather than swing back through zero; it starts again only when the other forces
// overcome the friction.
AxisMotion StepAxis(std::span<const AxisCondition> conditions, int axis, const AxisMotion& m,
                    double h) {
    const Resistance r = ResistanceOf(conditions, axis, m.velocity);
    const double scale = 2 / h + r.damping;
    const double target = 2 * m.velocity + h * r.pull;
    const double bound = h * SpringBound(conditions, axis);
    double low = (target - bound) / scale;
    double high = (target + bound) / scale;
    for (int n = 0; n < 100; ++n) {
        const double mid = (low + high) / 2;
        if (mid <= low || mid >= high) {
            break;
        }
        if (scale * mid + h * MeanSlope(conditions, axis, m.position, mid) < target) {
            low = mid;
        } else {
            high = mid;
        }
    }
    const double move = (low + high) / 2;
    double velocity = 2 * move / h - m.velocity;
    const double slip = r.friction * h;
    velocity = std::abs(velocity) <= slip ? 0.0 : velocity - std::copysign(slip, velocity);

    AxisMotion next{m.position + h / 2 * (m.velocity + velocity), velocity};
    if (next.position > 1) {
        next = {1, std::min(next.velocity, 0.0)};
    } else if (next.position < -1) {
        next = {-1, std::max(next.velocity, 0.0)};
    }
    return next;
}

} // namespace

StickMotion StepStick(const StickMotion& motion, std::span<const AxisCondition> conditions,
                      double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return motion;
    }
    const double steps = std::ceil(seconds / MaxStep);
    const double h = seconds / steps;
    StickMotion m = motion;
    for (double n = 0; n < steps; ++n) {
        for (int axis = 0; axis < 2; ++axis) {
            m.axis[axis] = StepAxis(conditions, axis, m.axis[axis], h);
        }
    }
    return m;
}

StickForce ForceOn(const StickMotion& motion, std::span<const AxisCondition> conditions) {
    StickForce force{};
    for (int axis = 0; axis < 2; ++axis) {
        const AxisMotion& m = motion.axis[axis];
        const Resistance r = ResistanceOf(conditions, axis, m.velocity);
        double total = r.pull - r.damping * m.velocity - SpringSlope(conditions, axis, m.position);
        // Moving, the friction works against the motion; standing, it holds against the rest
        // of the force up to its strength.
        if (m.velocity != 0) {
            total -= std::copysign(r.friction, m.velocity);
        } else {
            total -= std::clamp(total, -r.friction, r.friction);
        }
        force.axis[axis] = total / FullForceAcceleration;
    }
    return force;
}

StickOffset ShakeAt(const StickShake& shake, double seconds) {
    constexpr double Pi = 3.14159265358979323846;
    StickOffset offset{};
    if (shake.period == 0 || !std::isfinite(seconds)) {
        return offset;
    }
    const double cycles = std::fmod(seconds * 1e6 / shake.period, 1.0);
    const double reach =
        FullShake * Fraction(shake.magnitude) * Fraction(shake.gain) * std::sin(2 * Pi * cycles);
    for (int axis = 0; axis < 2; ++axis) {
        offset.axis[axis] = reach * shake.along[axis];
    }
    return offset;
}

LONG AxisValue(double position) {
    return std::lround((std::clamp(position, -1.0, 1.0) + 1) * HalfSpan);
}

double PositionOf(LONG value) {
    return value / HalfSpan - 1;
}
