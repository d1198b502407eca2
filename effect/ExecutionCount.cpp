/*
 * Turns the definition's repetition texts into run counts and checks them before a frame runs.
 * resolveExecutionCount sends "param:" texts to the caller's readParam and other texts to
 * parseExecutionCount, and both paths end in capExecutionCount, which clamps to
 * 1..MAX_EXECUTION_COUNT. cappedCountWarnings reads the same texts again to word the user's
 * warnings, and countFramePasses multiplies the resolved counts out to the kernel passes of one
 * frame.
 */
#include "effect/ExecutionCount.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "core/Logger.h"

namespace {
const std::string PARAM_PREFIX = "param:";
}

int capExecutionCount(long long value, const char* what, const std::string& text) {
    // Zero, negative and unparsable counts all run once, with no log line; strtoll gives 0 for
    // text such as "abc".
    if (value < 1) return 1;
    if (value > MAX_EXECUTION_COUNT) {
        Logger::getInstance().logMessage(LOG_ERROR, "%s '%s' gives %lld - capped at %d", what, text.c_str(), value,
                                         MAX_EXECUTION_COUNT);
        return MAX_EXECUTION_COUNT;
    }
    return (int)value;
}

int parseExecutionCount(const std::string& text) {
    if (text.empty() || text == "1") return 1;
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // On an out-of-range text strtoll gives LLONG_MIN or LLONG_MAX. These become 0, which runs
    // once, or one above the cap, so a huge count is still logged and capped.
    if (errno == ERANGE) value = value < 0 ? 0 : (long long)MAX_EXECUTION_COUNT + 1;
    return capExecutionCount(value, "Execution count", text);
}

int resolveExecutionCount(const std::string& text, const std::function<int(const std::string&)>& readParam,
                          const char* what) {
    // Texts shorter than the prefix compare unequal and are parsed as numbers.
    if (text.compare(0, PARAM_PREFIX.size(), PARAM_PREFIX) != 0) return parseExecutionCount(text);
    return capExecutionCount(readParam(text.substr(PARAM_PREFIX.size())), what, text);
}

std::vector<std::string> cappedCountWarnings(const std::vector<std::string>& texts,
                                             const std::function<int(const std::string&)>& readParam,
                                             const std::function<std::string(const std::string&)>& labelOf) {
    std::vector<std::string> warnings;
    std::set<std::string> named;
    const std::string rendered =
        " repetitions; " + std::to_string(MAX_EXECUTION_COUNT) + " are rendered, the most one frame allows";
    for (const std::string& text : texts) {
        if (text.compare(0, PARAM_PREFIX.size(), PARAM_PREFIX) == 0) {
            const std::string name = text.substr(PARAM_PREFIX.size());
            const long long value = readParam(name);
            // Counts within the cap give no warning. A parameter that was already warned about is
            // skipped, so two processes reading the same parameter give one line.
            if (value <= MAX_EXECUTION_COUNT || !named.insert(name).second) continue;
            warnings.push_back("\"" + labelOf(name) + "\" asks for " + std::to_string(value) + rendered);
            continue;
        }
        errno = 0;
        const long long value = std::strtoll(text.c_str(), nullptr, 10);
        // Literal counts are not deduplicated: each text over the cap gives its own warning.
        if (value > MAX_EXECUTION_COUNT || errno == ERANGE)
            warnings.push_back("The effect's definition asks for " + text + rendered);
    }
    return warnings;
}

long long countFramePasses(int effectExecutions, const std::vector<XMLEffectDefinition::PipelineDef>& pipelines,
                           KernelPlatform platform, const std::function<int(const std::string&)>& readParam) {
    long long perExecution = 0;
    for (const XMLEffectDefinition::PipelineDef& pipeline : pipelines) {
        long long kernelPasses = 0;
        for (const XMLEffectDefinition::KernelDef& kernel : pipeline.kernels) {
            if (kernel.platformKind == platform && kernel.executions > 0) kernelPasses += kernel.executions;
        }
        // A process with no kernel for this platform adds nothing, and its count text is never
        // resolved.
        if (kernelPasses == 0) continue;
        const int executions = resolveExecutionCount(pipeline.executions, readParam, "Pipeline executions");
        // Example: kernels with executions 2 and 3 add 5, and a process count of 4 makes 20. With
        // effectExecutions 3 the frame runs 60 passes.
        perExecution += kernelPasses * executions;
        if (perExecution > MAX_FRAME_PASSES) break;
    }
    return perExecution * std::max(effectExecutions, 1);
}
