// The defcheck command as an effect author runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "DefinitionTestSupport.h"

namespace {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Defcheck : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = "/tmp/ofxfw_defcheck_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string writeDefinition(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    CommandResult run(const std::string& arguments) {
        const std::string out = folder + "/out", err = folder + "/err";
        const std::string command =
            std::string("'") + DEFCHECK_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return CommandResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }
    std::string folder;
};

TEST_F(Defcheck, PrintsTheParsedDefinition) {
    const std::string path = writeDefinition(
        "fx.xml", effectDocument("<parameters><parameter name=\"gain\" type=\"double\" max=\"4\"/></parameters>"
                                 "<ui><group name=\"G\"><parameter>gain</parameter></group></ui>"
                                 "<overlays><point param=\"gain\" color=\"#F80\"/></overlays>"
                                 "<kernels><cuda file=\"K\" executions=\"2\"/></kernels>"));
    CommandResult plain = run("'" + path + "'");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    const auto json = nlohmann::json::parse(plain.out);
    EXPECT_EQ(json["name"], "Test");
    EXPECT_EQ(json["parameters"][0]["maxValue"], 4.0);
    EXPECT_EQ(json["parameterIndex"]["gain"], 0);
    EXPECT_EQ(json["kernels"][0]["executions"], 2);
    EXPECT_EQ(json["overlays"][0]["color"]["specified"], true);
    EXPECT_EQ(json["overlays"][0]["fixedX"], 0.5);
    EXPECT_TRUE(json["uiPages"].empty());

    CommandResult synthesized = run("--synthesize-pages '" + path + "'");
    ASSERT_EQ(synthesized.status, 0) << synthesized.err;
    const auto pages = nlohmann::json::parse(synthesized.out)["uiPages"];
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]["name"], "Main");
    EXPECT_EQ(pages[0]["items"][0]["groupName"], "G");
}

TEST_F(Defcheck, RejectsWithTheExactMessageOnOneLine) {
    struct Case {
        std::string arguments;
        std::string document;
        std::string message;
    };
    const Case cases[] = {
        {"", "<effect category=\"c\"/>", "Effect must have a name attribute"},
        {"",
         effectDocument("<parameters><parameter name=\"p\" type=\"int\"/></parameters>"
                        "<ui><parameter>q\nr</parameter></ui>"),
         "Referenced top-level parameter does not exist: q r"},
        {"", "<effect", "Failed to load XML file: Error parsing start element tag"},
        {"--embedded", effectDocument(""),
         "Failed to parse embedded XML: Effect must have a <pipeline> section with <process> children"},
    };
    for (const Case& c : cases) {
        const std::string path = writeDefinition("broken.xml", c.document);
        CommandResult result = run(c.arguments + " '" + path + "'");
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
    }
    CommandResult missing = run("'" + folder + "/none.xml'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Failed to load XML file: File was not found\n");
}

TEST_F(Defcheck, UsageErrors) {
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("--frobnicate x.xml").status, 2);
    EXPECT_EQ(run("a.xml b.xml").status, 2);
    EXPECT_EQ(run("--help").status, 0);
}

TEST_F(Defcheck, DiagnosticDefinition) {
    if (!std::filesystem::exists(DIAGNOSTIC_XML)) GTEST_SKIP() << "no diagnostic definition yet";
    CommandResult embedded = run(std::string("--embedded --synthesize-pages '") + DIAGNOSTIC_XML + "'");
    ASSERT_EQ(embedded.status, 0) << embedded.err;
    const auto json = nlohmann::json::parse(embedded.out);
    EXPECT_EQ(json["name"], "ORVX Alpha Diagnostic v0.3");
    EXPECT_EQ(json["debugLevel"], "error");
    ASSERT_EQ(json["inputs"].size(), 3u);
    EXPECT_EQ(json["inputs"][1]["noInputMode"], "white");
    EXPECT_EQ(json["inputs"][1]["optional"], true);
    ASSERT_EQ(json["parameters"].size(), 5u);
    EXPECT_EQ(json["parameters"][0]["options"].size(), 7u);
    ASSERT_EQ(json["pipelines"].size(), 1u);
    EXPECT_EQ(json["pipelines"][0]["name"], "diagnostic");
    EXPECT_EQ(json["pipelines"][0]["kernels"][0]["file"], "diagnostic.cu");
    ASSERT_EQ(json["uiPages"].size(), 1u);
    EXPECT_EQ(json["uiPages"][0]["items"].size(), 2u);

    CommandResult fileForm = run(std::string("'") + DIAGNOSTIC_XML + "'");
    EXPECT_EQ(fileForm.status, 0) << fileForm.err;
}

}  // namespace
