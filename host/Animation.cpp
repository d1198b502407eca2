/*
 * Stores a parameter's keys in a map ordered by time and derives values, slopes and integrals from
 * them with linear or step interpolation. setKey, keyIndex and deleteKey match key times within a
 * fixed tolerance, while valueAt, derivativeAt and integral compare times exactly. integral
 * samples valueAt at the ends of each segment between keys.
 */
#include "host/Animation.h"

#include <cmath>
#include <iterator>

namespace ofxhost {

namespace {
constexpr double kKeyTolerance = 1e-9;
}

void AnimationCurve::setKey(double time, const std::vector<double>& value) {
    // lower_bound at time minus the tolerance finds the first key that could match; a key within
    // the tolerance has its value replaced, so two keys closer than the tolerance are never both
    // stored.
    auto it = keys_.lower_bound(time - kKeyTolerance);
    if (it != keys_.end() && std::fabs(it->first - time) <= kKeyTolerance) {
        it->second = value;
        return;
    }
    keys_.emplace(time, value);
}

bool AnimationCurve::keyTime(int index, double& time) const {
    if (index < 0 || index >= numKeys()) return false;
    time = std::next(keys_.begin(), index)->first;
    return true;
}

int AnimationCurve::keyIndex(double time, int direction) const {
    int i = 0;
    int before = -1;
    for (const auto& k : keys_) {
        // A key within tolerance counts as being at time for every direction, so +1 and -1 skip it
        // and find strictly later or earlier keys.
        if (std::fabs(k.first - time) <= kKeyTolerance) {
            if (direction == 0) return i;
        } else if (k.first < time) {
            before = i;
        } else {
            if (direction > 0) return i;
            break;
        }
        ++i;
    }
    // For -1 the last key before time is returned, or -1 when there is none; for +1 reaching this
    // line means no later key exists.
    return direction < 0 ? before : -1;
}

bool AnimationCurve::deleteKey(double time) {
    auto it = keys_.lower_bound(time - kKeyTolerance);
    if (it == keys_.end() || std::fabs(it->first - time) > kKeyTolerance) return false;
    keys_.erase(it);
    return true;
}

std::vector<double> AnimationCurve::valueAt(double time, Interpolation interp) const {
    if (keys_.empty()) return {};
    auto after = keys_.lower_bound(time);
    // Before the first key or after the last, the nearest key's value holds; nothing is
    // extrapolated.
    if (after == keys_.begin()) return after->second;
    if (after == keys_.end()) return std::prev(after)->second;
    if (after->first == time) return after->second;
    auto before = std::prev(after);
    if (interp == Interpolation::Step) return before->second;
    // f is the elapsed fraction of the segment: keys 0 -> [0] and 10 -> [10] at time 2.5 give f =
    // 0.25 and value 2.5. A component missing from the later key keeps the earlier key's value.
    const double f = (time - before->first) / (after->first - before->first);
    std::vector<double> v(before->second.size());
    for (size_t c = 0; c < v.size(); ++c) {
        const double b = c < after->second.size() ? after->second[c] : before->second[c];
        v[c] = before->second[c] + (b - before->second[c]) * f;
    }
    return v;
}

std::vector<double> AnimationCurve::derivativeAt(double time, Interpolation interp) const {
    if (keys_.empty()) return {};
    const size_t n = keys_.begin()->second.size();
    std::vector<double> d(n, 0.0);
    if (interp == Interpolation::Step || keys_.size() < 2) return d;
    // upper_bound makes an exact key time use the segment starting at it; outside the keyed range,
    // as for step curves, the slope stays zero.
    auto after = keys_.upper_bound(time);
    if (after == keys_.begin() || after == keys_.end()) return d;
    auto before = std::prev(after);
    const double dt = after->first - before->first;
    for (size_t c = 0; c < n && c < after->second.size(); ++c) d[c] = (after->second[c] - before->second[c]) / dt;
    return d;
}

std::vector<double> AnimationCurve::integral(double t1, double t2, Interpolation interp) const {
    if (keys_.empty()) return {};
    const size_t n = keys_.begin()->second.size();
    std::vector<double> sum(n, 0.0);
    double sign = 1.0;
    // Reversed bounds are swapped and the sum negated, so integral(10, 0) is the negative of
    // integral(0, 10).
    if (t2 < t1) {
        std::swap(t1, t2);
        sign = -1.0;
    }
    // Piecewise integration over the segments between key times.
    std::vector<double> cuts{t1};
    for (const auto& k : keys_)
        if (k.first > t1 && k.first < t2) cuts.push_back(k.first);
    cuts.push_back(t2);
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        const double a = cuts[s], b = cuts[s + 1];
        // Linear segments integrate exactly with the trapezoid rule; steps hold
        // the value at the segment start.
        const std::vector<double> va = valueAt(a, interp);
        const std::vector<double> vb = valueAt(b, interp);
        for (size_t c = 0; c < n; ++c) {
            // For step curves hi equals va, giving va * (b - a); for linear keys 0 -> [0] and 10
            // -> [10], integrating from 0 to 10 gives 0.5 * (0 + 10) * 10 = 50.
            const double hi = interp == Interpolation::Step ? va[c] : vb[c];
            sum[c] += 0.5 * (va[c] + hi) * (b - a);
        }
    }
    for (double& v : sum) v *= sign;
    return sum;
}

}  // namespace ofxhost
