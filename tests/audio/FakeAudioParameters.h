#pragma once
// A parameter reader for the audio tests: values and keyframe times by name;
// names listed in throwing make every read of them throw, as a failing host
// would.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioHostAccess.h"

class FakeAudioParameters : public AudioParameterReader {
  public:
    std::map<std::string, double> values;
    std::map<std::string, std::vector<double>> keys;
    std::set<std::string> throwing;

    bool readValue(const std::string& name, double& value) const override {
        if (throwing.count(name)) throw std::runtime_error("host refused " + name);
        const auto it = values.find(name);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    bool readValueAtTime(const std::string& name, double, double& value) const override {
        return readValue(name, value);
    }
    bool readKeyTimes(const std::string& name, std::vector<double>& times) const override {
        if (throwing.count(name)) throw std::runtime_error("host refused " + name);
        const auto it = keys.find(name);
        if (it == keys.end()) return false;
        times = it->second;
        return true;
    }
};
