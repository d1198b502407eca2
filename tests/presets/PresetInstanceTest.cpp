// A preset dropdown whose options no longer match the preset folder, on a
// host that keeps describe-time options: an in-process host, so that the
// folder can change between describe and the user's choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "InstanceTestHost.h"
#include "Process.h"
#include "host/ParamValue.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"

namespace {

std::string presetWithAmount(double amount) {
    return "<?xml version=\"1.0\"?><preset><meta><effect>Preset Types</effect></meta><parameters>"
           "<param name=\"amount\" type=\"float\" value=\"" +
           std::to_string(amount) + "\"/></parameters></preset>";
}

double amountOf(ofxhost::Instance& instance) {
    ofxhost::Param* p = instance.effect().params.find("amount");
    return p ? ofxhost::paramValueJson(*p, 0.0).get<double>() : -1.0;
}

std::vector<std::string> messages(ofxhost::Host& host, size_t mark) {
    std::vector<std::string> texts;
    for (const auto& e : host.trace().since(mark, "message")) texts.push_back(e.value("text", ""));
    return texts;
}

TEST(PresetDropdown, OptionsOutOfStepWithTheFolderAreRefusedAndRebuilt) {
    const std::string home = testsupport::scratchDir() + "/home";
    const std::string dir = home + "/.config/corvanestudio/presets/Preset Types";
    std::filesystem::create_directories(dir);
    testsupport::writeFile(dir + "/a.xml", presetWithAmount(0.1));
    testsupport::writeFile(dir + "/c.xml", presetWithAmount(0.3));
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    {
        InstanceTestHost host(PRESET_TYPES_BUNDLE, "uk.co.thefoundry.nuke");
        ASSERT_TRUE(host.ok()) << host.error;
        auto instance = host.makeInstance(kOfxImageEffectContextFilter);
        ASSERT_TRUE(instance) << host.error;
        ASSERT_TRUE(instance->create().ok());

        // The folder changes after describe: "c" is at index 3 of the options
        // the host shows, while index 3 of the folder is now "b".
        testsupport::writeFile(dir + "/b.xml", presetWithAmount(0.2));
        ASSERT_TRUE(host.setParam(*instance, "preset_list", "c")) << host.error;
        size_t mark = host.host->trace().mark();
        instance->changeParam("preset_list", kOfxChangeUserEdited, 0.0);
        EXPECT_DOUBLE_EQ(amountOf(*instance), 0.25);  // still the default: nothing loaded
        const auto refused = messages(*host.host, mark);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find("out of date"), std::string::npos) << refused[0];

        // A second instance starts from the describe-time options again:
        // deleting "c" at its stale index is refused and deletes nothing.
        auto second = host.makeInstance(kOfxImageEffectContextFilter);
        ASSERT_TRUE(second && second->create().ok());
        ASSERT_TRUE(host.setParam(*second, "preset_list", "c")) << host.error;
        mark = host.host->trace().mark();
        second->changeParam("delete_preset", kOfxChangeUserEdited, 0.0);
        EXPECT_EQ(messages(*host.host, mark).size(), 1u);
        for (const char* name : {"a", "b", "c"})
            EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + ".xml")) << name;
        second->destroy();

        // The rebuilt options match the folder, and a choice loads.
        ASSERT_TRUE(host.setParam(*instance, "preset_list", "c")) << host.error;
        mark = host.host->trace().mark();
        instance->changeParam("preset_list", kOfxChangeUserEdited, 0.0);
        EXPECT_TRUE(messages(*host.host, mark).empty());
        EXPECT_DOUBLE_EQ(amountOf(*instance), 0.3);
        instance->destroy();
    }
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
