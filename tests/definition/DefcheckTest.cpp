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

// Outcome of one defcheck run: status is the process exit code, or -1 when the shell did not exit
// normally, for instance when it was killed by a signal; out and err are the full texts the
// command wrote to stdout and stderr.
struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Reads the whole file into a string through its stream buffer; a file that cannot be opened gives
// an empty string rather than an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture that gives each test a private scratch folder, writes definition files into it and runs
// the defcheck binary on them. The out and err capture files live in the same folder and every run
// overwrites them, so a result must be read from the returned CommandResult, not from disk.
class Defcheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the test name with the process id, so two tests, or two runs of
        // the suite at once, never write into the same folder; create_directories also succeeds
        // when the folder already exists.
        folder = "/tmp/ofxfw_defcheck_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown; leftover
        // files cost only cleanup, not a test result.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes text under the given name, replacing any earlier file of that name, and returns the
    // full path. The unnamed ofstream is closed at the end of the statement, so the file is
    // complete before the command reads it.
    std::string writeDefinition(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Runs the command through the shell. The binary path is single-quoted here, but the arguments
    // are pasted in as they are, so callers quote file paths themselves, as every test does with
    // '...'. Paths must not hold a single quote.
    CommandResult run(const std::string& arguments) {
        const std::string out = folder + "/out", err = folder + "/err";
        const std::string command =
            std::string("'") + DEFCHECK_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
        // std::system returns a wait status, not the exit code: WIFEXITED and WEXITSTATUS turn it
        // into the value the program passed to exit, such as 64 for a usage mistake.
        const int raw = std::system(command.c_str());
        return CommandResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }
    std::string folder;
};

// By default the parsed definition is printed as JSON on stdout with an empty stderr;
// --synthesize-pages fills in the page list, which is otherwise left empty.
TEST_F(Defcheck, PrintsTheParsedDefinition) {
    const std::string path = writeDefinition(
        "fx.xml", effectDocument("<parameters><parameter name=\"gain\" type=\"double\" max=\"4\"/></parameters>"
                                 "<ui><group name=\"G\"><parameter>gain</parameter></group></ui>"
                                 "<overlays><point param=\"gain\" color=\"#F80\"/></overlays>"
                                 "<kernels><cuda file=\"K\" executions=\"2\"/></kernels>"));
    CommandResult plain = run("'" + path + "'");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    // parse throws on anything but a single JSON document, and that fails the test with the thrown
    // message.
    const auto json = nlohmann::json::parse(plain.out);
    EXPECT_EQ(json["name"], "Test");
    EXPECT_EQ(json["parameters"][0]["maxValue"], 4.0);
    EXPECT_EQ(json["parameterIndex"]["gain"], 0);
    EXPECT_EQ(json["kernels"][0]["executions"], 2);
    EXPECT_EQ(json["overlays"][0]["color"]["specified"], true);
    // The point overlay names only a param and no center; for it the JSON carries 0.5 in fixedX.
    EXPECT_EQ(json["overlays"][0]["fixedX"], 0.5);
    EXPECT_TRUE(json["uiPages"].empty());

    CommandResult synthesized = run("--synthesize-pages '" + path + "'");
    ASSERT_EQ(synthesized.status, 0) << synthesized.err;
    const auto pages = nlohmann::json::parse(synthesized.out)["uiPages"];
    ASSERT_EQ(pages.size(), 1u);
    // The document has no pages, so the one synthesized page is named Main and holds the
    // document's only group, G.
    EXPECT_EQ(pages[0]["name"], "Main");
    EXPECT_EQ(pages[0]["items"][0]["groupName"], "G");
}

// A refusal by the definition reader must end the run with status 1, nothing on stdout, and a
// first stderr line of the form path:LINE:COL: error: message. The column points at the first
// letter of the element name: in the UTF-8 case the second line starts '<inputs><source', so the
// '<' of source is column 9 and the 's' is column 10.
TEST_F(Defcheck, ReaderRefusalsCarryTheReadersMessageAndPosition) {
    struct Case {
        std::string arguments;
        std::string document;
        std::string where;  // ":LINE:COL" or empty
        std::string message;
    };
    const Case cases[] = {
        {"", "<effect category=\"c\"/>", ":1:2", "Effect must have a name attribute"},
        {"",
         effectDocument("<parameters><parameter name=\"p\" type=\"int\"/></parameters>\n"
                        "<ui><parameter>q\nr</parameter></ui>"),
         ":2:6", "<ui> refers to parameter 'q r', which is not defined"},
        {"", "<effect", ":1:7", "Failed to load XML file: Error parsing start element tag"},
        {"--embedded", effectDocument(""), ":1:2", "Effect must have a <pipeline> section with <process> children"},
        {"", effectDocument("\n<inputs><source name=\"caf\xC3\"/></inputs>"), ":2:10",
         "Invalid UTF-8 text in <source>"},
    };
    for (const Case& c : cases) {
        const std::string path = writeDefinition("broken.xml", c.document);
        CommandResult result = run(c.arguments + " '" + path + "'");
        EXPECT_EQ(result.status, 1) << c.message;
        // Only the first stderr line is compared, with its newline kept by the + 1. If stderr
        // holds no newline, npos + 1 wraps to 0, the compared text is empty and the expectation
        // fails.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), path + c.where + ": error: " + c.message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

// A missing path, a directory and a device are each refused with their own message and status 1
// before any content is read; /dev/zero has no end to read to. A file one byte over the size limit
// is then refused by size.
TEST_F(Defcheck, RefusesWhatIsNotARegularFileBeforeReadingIt) {
    const std::string missing = folder + "/none.xml";
    const std::pair<std::string, std::string> cases[] = {
        {missing, missing + ": error: cannot read: No such file or directory\n"},
        {folder, folder + ": error: is a directory, not a definition file\n"},
        {"--embedded /dev/zero", "/dev/zero: error: is not a regular file\n"},
    };
    for (const auto& [arguments, message] : cases) {
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.err, message);
    }
    const std::string huge = folder + "/huge.xml";
    // resize_file pads the nine-byte document with zero bytes up to (16 << 20) + 1 = 16777217
    // bytes, one more than the 16777216 the message names, so only the size can cause this
    // refusal.
    std::filesystem::resize_file(writeDefinition("huge.xml", "<effect/>"), (16 << 20) + 1);
    CommandResult result = run("'" + huge + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a definition may have at most 16777216 bytes"), std::string::npos) << result.err;
}

// Each document holds one mistake; the finding names it, where it is.
TEST_F(Defcheck, FindsEachMistakeWithItsPositionAndName) {
    const std::string params =
        "<parameters><parameter name=\"gain\" type=\"double\"/><parameter name=\"n\" type=\"int\" max=\"9\"/>"
        "</parameters>\n";
    auto doc = [&](const std::string& body) { return effectDocument(params + body); };
    // One process with one kernel. k.cu is written beside the definition before the loop, so this
    // reference never produces a finding of its own.
    const std::string kernel = "<process name=\"main\"><cuda file=\"k.cu\"/></process>";
    struct Case {
        std::string document;
        std::string finding;  // ":LINE:COL: severity: text"
    };
    // Worked limit for the kernel-passes case: 64 pipeline executions times 64 process executions
    // times 2 kernel executions is 8192 passes. That is over the cap of 4096, although each count
    // alone is within 256.
    const Case cases[] = {
        {doc("<pipeline>" + kernel + "</pipeline><paramters/>"),
         ":2:73: warning: unknown element <paramters> in <effect>; did you mean <parameters>?"},
        {doc("<inputs><source name=\"S\" optionel=\"1\"/></inputs><pipeline>" + kernel + "</pipeline>"),
         ":2:26: warning: unknown attribute 'optionel' on <source>; did you mean 'optional'?"},
        {doc("<inputs><source name=\"S\"/><source name=\"S\" optional=\"1\"/></inputs><pipeline>" + kernel +
             "</pipeline>"),
         ":2:28: error: duplicate input 'S': the host gets one clip of that name"},
        {effectDocument("<parameters><parameter name=\"Blend\" type=\"double\"/></parameters><pipeline>" + kernel +
                        "</pipeline>"),
         ":1:61: error: parameter 'Blend' takes the name of a framework control; choose another name"},
        {effectDocument("<parameters><parameter name=\"a\" type=\"double\"/><parameter name=\"a\" type=\"int\"/>"
                        "</parameters><pipeline>" +
                        kernel + "</pipeline>"),
         ":1:96: error: duplicate parameter 'a': the host gets one parameter of that name"},
        {effectDocument("<parameters><parameter name=\"g\" type=\"double\" max=\"inf\"/></parameters><pipeline>" +
                        kernel + "</pipeline>"),
         ":1:84: error: max 'inf' of parameter 'g' is not finite"},
        {effectDocument("<parameters><parameter name=\"c\" type=\"color\" default=\"1,nan,0\"/></parameters>"
                        "<pipeline>" +
                        kernel + "</pipeline>"),
         ":1:83: error: default 'nan' of parameter 'c' is not finite"},
        {doc("<pipeline><process name=\"main\" executions=\"param:count\"><cuda file=\"k.cu\"/></process>"
             "</pipeline>"),
         ":2:32: error: executions of process 'main' refers to parameter 'count', which is not defined"},
        {doc("<ui><group name=\"G\"><parameter>gain</parameter></group><group name=\"G\"><parameter>n</parameter>"
             "</group></ui><pipeline>" +
             kernel + "</pipeline>"),
         ":2:63: error: duplicate group 'G': the host gets one group of that name"},
        {doc("<pages><page name=\"Settings\"/></pages><pipeline>" + kernel + "</pipeline>"),
         ":2:14: error: page 'Settings' takes the name of a framework page or control; choose another name"},
        {doc("<pipeline executions=\"99999999999\">" + kernel + "</pipeline>"),
         ":2:11: error: executions 99999999999 of the effect is above the maximum of 256"},
        {doc("<pipeline><process name=\"main\"><cuda file=\"k.cu\" executions=\"300\"/></process></pipeline>"),
         ":2:50: error: executions 300 of kernel 'k.cu' in process 'main' is above the maximum of 256"},
        {doc("<pipeline executions=\"64\"><process name=\"main\" executions=\"64\"><cuda file=\"k.cu\" "
             "executions=\"2\"/></process></pipeline>"),
         ":2:2: error: one frame runs 8192 kernel passes, above the maximum of 4096"},
        {doc("<pipeline><process name=\"main\"><cuda file=\"kk.cu\"/></process></pipeline>"),
         ":2:38: error: kernel file 'kk.cu' does not exist beside the definition; did you mean 'k.cu'?"},
        {doc("<pipeline>" + kernel +
             "</pipeline><accumulation_buffers><buffer name=\"acc\" strobe_param=\"gian\"/>"
             "</accumulation_buffers>"),
         ":2:113: error: accumulation buffer 'acc' refers to parameter 'gian', which is not defined; did you mean "
         "'gain'?"},
        {doc("<pipeline>" + kernel +
             "</pipeline><accumulation_buffers><buffer name=\"acc\" source_process=\"mian\"/>"
             "</accumulation_buffers>"),
         ":2:113: error: accumulation buffer 'acc' refers to process 'mian', which is not defined; did you mean "
         "'main'?"},
        {doc("<pipeline>" + kernel +
             "</pipeline><identity_conditions><condition><parameter name=\"gain\" "
             "operator=\"equals\"/></condition></identity_conditions>"),
         ":2:127: error: operator 'equals' of the condition on 'gain' is not one of equal, notEqual, lessThan, "
         "lessEqual, greaterThan, greaterEqual; did you mean 'equal'?"},
        {doc("<pipeline>" + kernel + "</pipeline><overlays><point param=\"gain\" center=\"pos\"/></overlays>"),
         ":2:102: error: center of the <point> overlay refers to parameter 'pos', which is not defined"},
        {doc("<pipeline>" + kernel +
             "</pipeline><device_buffers><buffer name=\"b\" type=\"float\" "
             "count=\"param:size\"/></device_buffers>"),
         ":2:118: error: count of device buffer 'b' refers to parameter 'size', which is not defined"},
    };
    // The empty k.cu satisfies the kernel-file check and gives the 'kk.cu' case its suggestion;
    // fx.xml is rewritten in the same folder for each case.
    writeDefinition("k.cu", "");
    for (const Case& c : cases) {
        const std::string path = writeDefinition("fx.xml", c.document);
        CommandResult result = run("--quiet '" + path + "'");
        // A document may bring more than one finding, so the expected line, prefixed with the full
        // path, only has to appear somewhere in stderr.
        EXPECT_NE(result.err.find(path + c.finding + "\n"), std::string::npos) << c.finding << "\n" << result.err;
        // The exit status follows the severity of the expected finding: 1 for an error and 0 for a
        // warning. This holds only if no case document contains an error besides the one named.
        EXPECT_EQ(result.status, c.finding.find(": error: ") != std::string::npos ? 1 : 0) << c.finding;
    }
}

// Mistakes the reader lets through or words poorly, each found where it is.
TEST_F(Defcheck, FindsWhatTheReaderLetsThrough) {
    const std::string params =
        "<parameters><parameter name=\"gain\" type=\"double\"/><parameter name=\"n\" type=\"int\" max=\"9\"/>"
        "</parameters>\n";
    const std::string pipeline = "<pipeline><process name=\"main\"><cuda file=\"k.cu\"/></process></pipeline>\n";
    auto doc = [&](const std::string& body) { return effectDocument(params + pipeline + body); };
    struct Case {
        std::string document;
        std::string finding;  // ":LINE:COL: severity: text"
    };
    // The number cases show the reader keeping a leading number and dropping the rest: '6x4' reads
    // as 6 and '1px' as 1, so the finding states the value that took effect.
    const Case cases[] = {
        {effectDocument("<parameters><parameter name=\"w\" type=\"int\" max=\"6x4\"/></parameters>" + pipeline),
         ":1:81: error: max '6x4' of parameter 'w' is not a number; it reads as 6"},
        {effectDocument("<parameters>\n<parameter name=\"c\" type=\"vec2\" default=\"0.5,1px\"/></parameters>" +
                        pipeline),
         ":2:33: error: default '1px' of parameter 'c' is not a number; it reads as 1"},
        {effectDocument("<parameters>\n<parameter name=\"w\" type=\"int\" max=\"3\" max=\"5\"/></parameters>" +
                        pipeline),
         ":2:40: error: duplicate attribute 'max' on <parameter>: only the first is read"},
        {effectDocument("<parameters>\n<parameter name=\"w\" type=\"int\" hint=\"a < b\"/></parameters>" + pipeline),
         ":2:40: error: raw '<' in attribute 'hint' of <parameter>: write &lt;"},
        {doc("<ui><group name=\"Look\"><parameter>gian</parameter></group></ui>"),
         ":3:25: error: group 'Look' refers to parameter 'gian', which is not defined; did you mean 'gain'?"},
        {doc("<audio_reactive slots=\"abc\"/>"),
         ":3:17: error: slots 'abc' of <audio_reactive> is not a whole number from 0 to 64"},
        {doc("<audio_reactive slots=\"2147483647\"/>"),
         ":3:17: error: slots '2147483647' of <audio_reactive> is not a whole number from 0 to 64"},
        {effectDocument("<parameters><parameter name=\"n\" type=\"int\" max=\"1000\"/></parameters>\n"
                        "<pipeline><process name=\"main\" executions=\"param:n\"><cuda file=\"k.cu\"/></process>"
                        "</pipeline>"),
         ":2:32: warning: executions of process 'main' read parameter 'n', whose max 1000 is above the cap of 256: "
         "values above it run 256 times; set max=\"256\" or less"},
        {doc("<overlays><point param=\"gain\"><radius param=\"gain\"/></point></overlays>"),
         ":3:32: warning: <radius> inside <point> overlay is not drawn: only the handles directly in <overlays> are; "
         "move it out"},
        {doc("<overlays><point label=\"x\"/></overlays>"),
         ":3:12: warning: <point> overlay has neither param nor center and is not drawn"},
        // Suggestions come from the kernel files no process uses yet.
        {effectDocument(params +
                        "<pipeline><process name=\"main\"><cuda file=\"k.cu\"/><cuda file=\"kk.cu\"/></process>"
                        "</pipeline>"),
         ":2:57: error: kernel file 'kk.cu' does not exist beside the definition; did you mean 'k2.cu'?"},
        {effectDocument("\n<ui>\n  <group name=\"Look\">\n</ui>"),
         ":3:4: error: Start-end tags mismatch: <group> opened here is not closed before "
         "line 4, column 3"},
        {"<effect name=\"a\" category=\"b\">\n<ui>\n <group name=\"Look\">\n",
         ":3:3: error: Start-end tags mismatch: <group> opened here is never closed"},
    };
    // Kernel file that exists but that no process names.
    writeDefinition("k.cu", "");
    // Suggestions draw only on kernel files that no process uses, so 'kk.cu' is offered 'k2.cu'
    // rather than the k.cu that main already uses.
    writeDefinition("k2.cu", "");
    for (const Case& c : cases) {
        const std::string path = writeDefinition("fx.xml", c.document);
        // Every case here runs with --embedded; --quiet leaves stderr for the findings alone.
        CommandResult result = run("--embedded --quiet '" + path + "'");
        EXPECT_NE(result.err.find(path + c.finding + "\n"), std::string::npos) << c.finding << "\n" << result.err;
    }
}

// Every finding of a file in one run, in document order, so that a
// duplicate or a framework name comes before the broken reference it
// causes; the reader's wording about parsing is not repeated.
TEST_F(Defcheck, ReportsEveryFindingOfAFileCauseFirst) {
    writeDefinition("k.cu", "");
    const std::string path =
        writeDefinition("fx.xml",
                        "<effect name=\"T\" category=\"c\">\n"
                        "<parameters>\n"
                        "  <parameter name=\"strength\" type=\"double\"/>\n"
                        "  <parameter name=\"strength\" type=\"int\"/>\n"
                        "  <parameter name=\"Blend\" type=\"double\"/>\n"
                        "</parameters>\n"
                        "<ui><group name=\"Look\"><parameter>Strength</parameter></group></ui>\n"
                        "<pipeline><process name=\"main\"><cuda file=\"k.cu\"/></process></pipeline>\n"
                        "</effect>\n");
    CommandResult result = run("--embedded --quiet '" + path + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              path + ":4:14: error: duplicate parameter 'strength': the host gets one parameter of that name\n" + path +
                  ":5:14: error: parameter 'Blend' takes the name of a framework control; choose "
                  "another name\n" +
                  path +
                  ":7:25: error: group 'Look' refers to parameter 'Strength', which is not defined; "
                  "did you mean 'strength'?\n");
}

// The exit status grades a run: 0 when it is clean or has warnings alone, 2 when --strict makes a
// warning fatal, with a closing line that counts the warnings made fatal, and 1 for an error,
// which also leaves stdout empty.
TEST_F(Defcheck, ExitStatusSaysWhatWasFound) {
    writeDefinition("k.cu", "");
    const std::string clean = writeDefinition(
        "clean.xml", effectDocument("<pipeline><process name=\"m\"><cuda file=\"k.cu\"/></process></pipeline>"));
    const std::string warned = writeDefinition(
        "warned.xml",
        effectDocument("<context>filtre</context><pipeline><process name=\"m\"><cuda file=\"k.cu\"/></process>"
                       "</pipeline>"));
    // 'x' is not a count, so this definition fails even without --strict.
    const std::string failed = writeDefinition(
        "failed.xml", effectDocument("<pipeline><process name=\"m\"><cuda file=\"k.cu\" executions=\"x\"/>"
                                     "</process></pipeline>"));
    EXPECT_EQ(run("--strict --quiet '" + clean + "'").status, 0);
    EXPECT_EQ(run("--quiet '" + warned + "'").status, 0);
    CommandResult strict = run("--strict '" + warned + "'");
    EXPECT_EQ(strict.status, 2);
    EXPECT_NE(strict.err.find(": warning: context 'filtre' is not filter or transition"), std::string::npos);
    EXPECT_NE(strict.err.find(warned + ": error: 1 warning made fatal by --strict\n"), std::string::npos) << strict.err;
    CommandResult error = run("'" + failed + "'");
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.out, "");
    // Kernels named on the command line replace the folder's files.
    EXPECT_EQ(run("--quiet --kernel elsewhere/other.cu '" + clean + "'").status, 1);
    // A named file called k.cu satisfies the definition's reference whatever its folder; the run
    // before fails because other.cu is the only kernel it offers.
    EXPECT_EQ(run("--quiet --kernel /src/k.cu '" + clean + "'").status, 0);
}

// Status 64 marks a usage mistake: no definition, an unknown option, two definitions, or --kernel
// with no file after it. --help is not a mistake and exits 0.
TEST_F(Defcheck, UsageErrors) {
    EXPECT_EQ(run("").status, 64);
    EXPECT_EQ(run("--frobnicate x.xml").status, 64);
    EXPECT_EQ(run("a.xml b.xml").status, 64);
    EXPECT_EQ(run("--kernel").status, 64);
    EXPECT_EQ(run("--help").status, 0);
}

// Checks the shipped diagnostic definition when the file is present, and is skipped rather than
// failed when it is not. The embedded form with synthesized pages must parse to the expected
// inputs, parameters, pipeline and single page.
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

    // The file rules read the same pipeline, and the shipped definition is
    // clean under the strict rules the build applies.
    CommandResult fileForm = run(std::string("--strict '") + DIAGNOSTIC_XML + "'");
    ASSERT_EQ(fileForm.status, 0) << fileForm.err;
    EXPECT_EQ(fileForm.err, "");
    // The file form must read the same pipelines as the embedded form, so both readings of one
    // definition are tied together.
    EXPECT_EQ(nlohmann::json::parse(fileForm.out)["pipelines"], json["pipelines"]);
}

}  // namespace
