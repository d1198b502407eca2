// Every definition and kernel example in docs/ as an author would copy it:
// the XML examples pass `defcheck --strict`, the kernel examples compile
// against the names bundlegen writes for them.
//
// A page's XML examples are read together, as the parts of one effect: an
// example that is a whole <effect>…</effect> is checked alone; the others
// (sections, and an <effect …> opening that is not closed) are joined, in
// page order, into one definition under that opening (or a plain one). XML
// that is not a definition (a preset file) is left to its own reader. A
// finding names the page and the line of the example it is in.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioControlNames.h"

namespace {

namespace fs = std::filesystem;

struct Example {
    std::string language;  // the fence's word: xml, cpp, ...
    std::string page;      // docs/NAME.md
    int line = 0;          // of the example's first line in the page
    std::string text;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Example> examplesOf(const fs::path& page) {
    std::vector<Example> examples;
    std::istringstream in(slurp(page));
    std::string line;
    int number = 0;
    Example* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (open != nullptr) {
                open = nullptr;
            } else {
                examples.push_back(Example{line.substr(3), "docs/" + page.filename().string(), number + 1, ""});
                open = &examples.back();
            }
            continue;
        }
        if (open != nullptr) open->text += line + "\n";
    }
    return examples;
}

struct CommandRun {
    int status;
    std::string output;
};

CommandRun runCommand(const std::string& command, const std::string& folder) {
    const std::string out = folder + "/command.out";
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    return CommandRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out)};
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The kernel files a definition names, as defcheck --kernel arguments.
std::string kernelArguments(const std::string& definition) {
    std::string arguments;
    const std::regex file("file=\"([^\"]+\\.cu)\"");
    for (auto it = std::sregex_iterator(definition.begin(), definition.end(), file); it != std::sregex_iterator(); ++it)
        arguments += " --kernel '" + (*it)[1].str() + "'";
    return arguments;
}

// One definition made of examples: its text, and where each of its lines
// came from ("docs/PAGE.md:LINE", empty for lines the test added).
struct Definition {
    std::string text;
    std::vector<std::string> origins;
    void add(const std::string& lines, const std::string& page, int firstLine) {
        std::istringstream in(lines);
        std::string line;
        int number = firstLine;
        while (std::getline(in, line)) {
            text += line + "\n";
            origins.push_back(page.empty() ? std::string() : page + ":" + std::to_string(number++));
        }
    }
};

// defcheck's "FILE:LINE:COL: ..." lines with each LINE traced back to the
// page.
std::string tracedFindings(const std::string& output, const std::string& path, const Definition& definition) {
    std::string traced;
    std::istringstream in(output);
    std::string line;
    const std::regex finding("^" + std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                             ":([0-9]+):([0-9]+): (.*)$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, finding)) {
            const size_t at = std::stoul(m[1].str());
            const std::string origin = at >= 1 && at <= definition.origins.size() ? definition.origins[at - 1] : "";
            traced += (origin.empty() ? "(test's own line)" : origin) + ": " + m[3].str() + "\n";
        } else {
            traced += line + "\n";
        }
    }
    return traced;
}

class DocsExamples : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ofxfw_docs_examples_" + std::to_string(getpid()));
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(DOCS_DIR)) {
            if (entry.path().extension() == ".md") pages.push_back(entry.path());
        }
        std::sort(pages.begin(), pages.end());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // defcheck --strict on one definition; "" when clean, else the
    // findings traced to the page.
    std::string check(const Definition& definition, const std::string& name) {
        const std::string path = (folder / (name + ".xml")).string();
        std::ofstream(path) << definition.text;
        const std::string rules = contains(definition.text, "<process") ? " --embedded" : "";
        const CommandRun run = runCommand(std::string("'") + DEFCHECK_PATH + "' --strict --quiet" + rules +
                                              kernelArguments(definition.text) + " '" + path + "'",
                                          folder.string());
        return run.status == 0 ? std::string() : tracedFindings(run.output, path, definition);
    }

    // A kernel example compiled against the names bundlegen writes for the
    // definition; "" when it compiles, else the compiler's words.
    std::string compile(const Example& example, const std::string& definitionPath, const std::string& name) {
        const fs::path generated = folder / (name + "_generated");
        fs::create_directories(generated);
        CommandRun run = runCommand(std::string("'") + BUNDLEGEN_PATH + "' --name docs --xml '" + definitionPath +
                                        "' --out-dir '" + generated.string() + "'",
                                    folder.string());
        if (run.status != 0) return "bundlegen: " + run.output;
        std::string source = example.text;
        int firstLine = example.line;  // of the source's first line, so that messages name the page's lines
        const std::regex fileScope(R"((^|\n)(static |KERNEL_[A-Z_]*\())");
        if (!contains(source, "__global__") && std::regex_search(source, fileScope)) {
            // Declarations a kernel file makes at file scope, beside its kernel.
            source = "#include \"effect_kernel.h\"\n" + source +
                     "__global__ void docsKernel(SystemParameters system, PipelineParameters pipeline,\n"
                     "    cudaTextureObject_t workingImage, SourceConnections sources, cudaSurfaceObject_t output,\n"
                     "    AnimatedParameters params, BundledResources resources, DeviceBuffers buffers) {}\n"
                     "REGISTER_KERNEL(docsKernel);\n";
            firstLine -= 1;
        } else if (!contains(source, "__global__")) {
            // A fragment of a kernel's body.
            // A fragment of a kernel's body, where a kernel has its pixel
            // and the usual readers.
            source =
                "#include \"effect_kernel.h\"\n"
                "__global__ void docsKernel(SystemParameters system, PipelineParameters pipeline,\n"
                "    cudaTextureObject_t workingImage, SourceConnections sources, cudaSurfaceObject_t output,\n"
                "    AnimatedParameters params, BundledResources resources, DeviceBuffers buffers) {\n"
                "    const EffectSystem S{system};\n"
                "    const EffectParams P{params};\n"
                "    const int x = blockIdx.x * blockDim.x + threadIdx.x;\n"
                "    const int y = blockIdx.y * blockDim.y + threadIdx.y;\n"
                "    {\n" +
                source + "    }\n}\nREGISTER_KERNEL(docsKernel);\n";
            firstLine -= 9;  // the lines above the fragment
        }
        const fs::path file = folder / (name + ".cu");
        std::ofstream(file) << "#line " << std::max(1, firstLine) << " \"" << example.page << "\"\n" << source;
        run = runCommand(std::string("'") + CXX_COMPILER + "' -std=c++17 -fsyntax-only -Wall -Wno-unused -x c++" +
                             " -DKERNEL_FILE_BASE=" + name + " -I'" + SOURCE_DIR + "' -I'" + SOURCE_DIR +
                             "/platform/cuda/include' -I'" + SOURCE_DIR + "/platform/cuda/common' -I'" +
                             generated.string() + "' '" + file.string() + "'",
                         folder.string());
        return run.status == 0 ? std::string() : run.output;
    }

    fs::path folder;
    std::vector<fs::path> pages;
};

TEST_F(DocsExamples, EveryDefinitionAndKernelExampleIsRight) {
    int checked = 0, compiled = 0;
    for (const fs::path& page : pages) {
        const std::vector<Example> examples = examplesOf(page);
        const std::string stem = page.stem().string();
        // The page's joined definition, and its kernel examples.
        Definition joined;
        std::string opening = "<effect name=\"Docs Example\" category=\"Docs\">";
        std::string openingOrigin;
        int openingLine = 0;
        Definition sections;
        std::vector<const Example*> kernels;
        std::string wholePath;
        for (const Example& example : examples) {
            if (example.language == "cpp" || example.language == "c++") {
                kernels.push_back(&example);
                continue;
            }
            if (example.language != "xml") continue;
            if (contains(example.text, "<preset")) continue;  // a preset file, not a definition
            if (!contains(example.text, "<effect")) {
                sections.add(example.text, example.page, example.line);
                continue;
            }
            if (contains(example.text, "</effect>")) {
                Definition whole;
                whole.add(example.text, example.page, example.line);
                const std::string name = stem + "_" + std::to_string(example.line);
                EXPECT_EQ(check(whole, name), "") << example.page << ":" << example.line;
                wholePath = (folder / (name + ".xml")).string();
                ++checked;
                continue;
            }
            // An opening of the page's effect, its sections in the examples.
            opening = example.text;
            openingOrigin = example.page;
            openingLine = example.line;
        }
        if (!sections.text.empty()) {
            joined.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", 0);
            joined.add(opening, openingOrigin, openingLine);
            joined.text += sections.text;
            joined.origins.insert(joined.origins.end(), sections.origins.begin(), sections.origins.end());
            joined.add("</effect>", "", 0);
            EXPECT_EQ(check(joined, stem), "") << "the examples of " << page.filename().string() << " together";
            wholePath = (folder / (stem + ".xml")).string();
            ++checked;
        }
        for (const Example* kernel : kernels) {
            ASSERT_FALSE(wholePath.empty()) << kernel->page << ":" << kernel->line << ": no definition on the page";
            EXPECT_EQ(compile(*kernel, wholePath, stem + "_" + std::to_string(kernel->line)), "")
                << kernel->page << ":" << kernel->line;
            ++compiled;
        }
    }
    // The pages that teach the format carry examples of both kinds.
    EXPECT_GE(checked, 2);
    EXPECT_GE(compiled, 2);
}

// Every audio control's host name is in docs/AUDIO.md (per-slot ones as
// NAME_j), so that an author writing presets or scripts finds it.
TEST(DocsNames, EveryAudioControlNameIsDocumented) {
    namespace N = AudioControlNames;
    const std::string page = slurp(fs::path(DOCS_DIR) / "AUDIO.md");
    for (const char* name :
         {N::GROUP, N::STATUS, N::DOWNLOAD_TOOL, N::SHOW_MONITOR, N::SHOW_DIMMED, N::MUTE_ALL, N::TIMELINE_OFFSET,
          N::ANALYSIS_GROUP, N::AUDIO_FILE, N::BROWSE, N::PULSES_PER_MEASURE, N::BEAT_OFFSET, N::STEM_MODEL,
          N::EXTRACT_STEMS, N::ANALYZE, N::EVENTS_GROUP, N::TAP_LATENCY}) {
        EXPECT_TRUE(contains(page, ("`" + std::string(name) + "`").c_str())) << name;
    }
    for (const char* name : {N::TAP_TRACK}) EXPECT_TRUE(contains(page, (std::string(name) + "_1").c_str())) << name;
    for (const char* name :
         {N::SLOT_GROUP,          N::SLOT_MUTE,      N::SLOT_ASSIGN_GROUP, N::SLOT_STEM,      N::SLOT_SOURCE,
          N::SLOT_TARGET,         N::SLOT_OPERATOR,  N::SLOT_PARAMS_GROUP, N::SLOT_AMPLITUDE, N::SLOT_OFFSET,
          N::SLOT_DELAY,          N::SLOT_THRESHOLD, N::SLOT_SMOOTHING,    N::SLOT_AUTOLEVEL, N::SLOT_AUTOLEVEL_WINDOW,
          N::SLOT_DYNAMICS_GROUP, N::SLOT_ENVELOPE,  N::SLOT_ATTACK,       N::SLOT_DECAY,     N::SLOT_SPRING_ENABLE,
          N::SLOT_SPRING,         N::SLOT_DAMPING}) {
        EXPECT_TRUE(contains(page, ("`" + std::string(name) + "_j`").c_str())) << name;
    }
}

}  // namespace
