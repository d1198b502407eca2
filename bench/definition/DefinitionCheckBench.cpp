// What defcheck does with a definition of N parameters, each referenced from
// a group and an overlay: the reader, then the author's checks. Both must
// grow linearly (100 000 parameters well under a second).

#include <benchmark/benchmark.h>

#include <string>

#include <pugixml.hpp>

#include "definition/DefinitionLint.h"
#include "definition/XMLEffectDefinition.h"

namespace {

// Each of the N parameters, named p0 to pN-1, appears three times: as a declaration, as a
// reference in group All and as an overlay point, so the text grows linearly with N.
std::string largeDefinition(int parameters) {
    std::string params, refs, overlays;
    for (int i = 0; i < parameters; ++i) {
        const std::string name = "p" + std::to_string(i);
        params += "<parameter name=\"" + name + "\" type=\"double\" default=\"0.5\" min=\"0\" max=\"1\"/>\n";
        refs += "<parameter>" + name + "</parameter>";
        overlays += "<point param=\"" + name + "\"/>";
    }
    return "<effect name=\"Large\" category=\"Bench\"><inputs><source name=\"Source\"/></inputs><parameters>" + params +
           "</parameters><ui><group name=\"All\">" + refs +
           "</group></ui><pipeline executions=\"2\"><process name=\"main\"><cuda file=\"k.cu\"/></process>"
           "</pipeline><overlays>" +
           overlays + "</overlays></effect>";
}

void BM_ReadDefinition(benchmark::State& state) {
    const std::string text = largeDefinition(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh definition per iteration keeps one parse's results from carrying into the next.
        XMLEffectDefinition definition;
        benchmark::DoNotOptimize(definition.parseFromEmbeddedXML(text.c_str()));
    }
    // Lets the library fit a complexity curve over the sizes 1000, 10 000 and 100 000 that
    // RangeMultiplier and Range produce.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadDefinition)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CheckDefinition(benchmark::State& state) {
    const std::string text = largeDefinition(static_cast<int>(state.range(0)));
    LintOptions options;
    options.embedded = true;
    options.checkKernelFiles = true;
    // Lists the file named by the pipeline's cuda element, so the kernel-file check finds it.
    options.kernelFiles = {"k.cu"};
    for (auto _ : state) {
        // load_buffer_inplace parses inside the buffer and changes it, so each iteration takes a
        // new copy of the text; that copy is part of the measured time.
        std::string buffer = text;
        pugi::xml_document document;
        document.load_buffer_inplace(&buffer[0], buffer.size());
        benchmark::DoNotOptimize(lintDefinition(document, buffer, options));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckDefinition)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
