#pragma once
// A plain store standing in for an effect instance: named values with their
// host kind, choice options, hidden flags and the messages shown. A hook
// runs after each value write, as a host that reports a write back inside
// it would.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "presets/PresetAccess.h"

class FakePresetAccess : public PresetAccess {
  public:
    struct Control {
        ControlKind kind = ControlKind::Other;
        ParameterValue value;
        std::vector<std::string> options;
        bool hidden = false;
        // Left empty unless a test sets it; readRange then reports no range.
        std::optional<NumericRange> range;
    };

    void add(const std::string& name, ControlKind kind, ParameterValue value) {
        // Replaces any existing control entirely, resetting its options, hidden flag and range.
        controls[name] = {kind, value, {}, false, std::nullopt};
    }

    std::vector<ControlInfo> listControls() override {
        std::vector<ControlInfo> out;
        // std::map iteration returns controls sorted by name, not in the order they were added.
        for (const auto& c : controls) out.push_back({c.first, c.second.kind});
        return out;
    }
    bool readValue(const std::string& name, ParameterValue& value) override {
        auto it = controls.find(name);
        if (it == controls.end()) return false;
        value = it->second.value;
        return true;
    }
    bool writeValue(const std::string& name, const ParameterValue& value, std::string& error) override {
        auto it = controls.find(name);
        // The comma expression stores the error text and returns false.
        if (it == controls.end()) return error = "no such parameter", false;
        // The throw comes after the lookup, so an unknown name still gets the error. It comes
        // before the store, so a throwing write changes neither the value nor writes.
        if (name == throwOnWriteOf) throw std::runtime_error("host failed");
        it->second.value = value;
        writes.push_back(name);
        // The hook runs after the value is stored and logged, so anything it reads back sees the
        // new value.
        if (afterWrite) afterWrite(name);
        return true;
    }
    bool readRange(const std::string& name, NumericRange& range) override {
        auto it = controls.find(name);
        if (it == controls.end() || !it->second.range) return false;
        range = *it->second.range;
        return true;
    }
    bool readOptions(const std::string& name, std::vector<std::string>& options) override {
        auto it = controls.find(name);
        // Options are served only for Choice controls; any other kind reports failure.
        if (it == controls.end() || it->second.kind != ControlKind::Choice) return false;
        options = it->second.options;
        return true;
    }
    bool writeOptions(const std::string& name, const std::vector<std::string>& options, std::string& error) override {
        // Checked before the lookup, so even an unknown name is answered with "options are fixed".
        if (refuseOptions) return error = "options are fixed", false;
        auto it = controls.find(name);
        if (it == controls.end()) return error = "no such parameter", false;
        it->second.options = options;
        return true;
    }
    bool setHidden(const std::string& name, bool hidden) override {
        auto it = controls.find(name);
        if (it == controls.end()) return false;
        it->second.hidden = hidden;
        return true;
    }
    // The message kind is ignored; only the text is kept.
    void showMessage(PresetMessageKind, const std::string& text) override { messages.push_back(text); }

    std::map<std::string, Control> controls;
    std::vector<std::string> writes;
    std::vector<std::string> messages;
    std::function<void(const std::string&)> afterWrite;
    std::string throwOnWriteOf;
    bool refuseOptions = false;
};
