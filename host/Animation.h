// Parameter animation: a parameter's keys (all components keyed together, as
// OpenFX keys a whole parameter) and its value at any time.
#pragma once

#include <map>
#include <vector>

namespace ofxhost {

enum class Interpolation {
    Linear,  // doubles between keys
    Step,    // integers, booleans, choices, strings: the previous key holds
};

class AnimationCurve {
  public:
    bool empty() const { return keys_.empty(); }
    int numKeys() const { return static_cast<int>(keys_.size()); }
    void setKey(double time, const std::vector<double>& value);
    bool keyTime(int index, double& time) const;
    // OpenFX key lookup: direction 0 = a key exactly at time, -1 = the nearest
    // key before, +1 = the nearest key after. Returns -1 when there is none.
    int keyIndex(double time, int direction) const;
    bool deleteKey(double time);
    void clear() { keys_.clear(); }

    std::vector<double> valueAt(double time, Interpolation interp) const;
    std::vector<double> derivativeAt(double time, Interpolation interp) const;
    std::vector<double> integral(double t1, double t2, Interpolation interp) const;
    const std::map<double, std::vector<double>>& keys() const { return keys_; }

  private:
    std::map<double, std::vector<double>> keys_;
};

}  // namespace ofxhost
