#pragma once
// Repetition counts of the definition ("executions" of the effect and of each
// pipeline): empty or "1" runs once, "param:<name>" reads an int parameter
// at render time, any other text is a decimal count. Counts below 1 run
// once; counts above MAX_EXECUTION_COUNT are capped with a log line, so a
// stray parameter value cannot stall the host.

#include <functional>
#include <string>
#include <vector>

#include "definition/ExecutionLimits.h"
#include "definition/XMLEffectDefinition.h"

// The count a text gives when it does not name a parameter.
int parseExecutionCount(const std::string& text);
// 1 for values below 1, MAX_EXECUTION_COUNT (logged) above it.
int capExecutionCount(long long value, const char* what, const std::string& text);
// The count for text; "param:<name>" texts ask readParam for <name>'s value.
int resolveExecutionCount(const std::string& text, const std::function<int(const std::string&)>& readParam,
                          const char* what);

// The warnings of a frame whose counts ask for more than MAX_EXECUTION_COUNT:
// one per count text (the effect's and each process's) above the cap, a
// parameter named once, by the label labelOf gives for its name.
std::vector<std::string> cappedCountWarnings(const std::vector<std::string>& texts,
                                             const std::function<int(const std::string&)>& readParam,
                                             const std::function<std::string(const std::string&)>& labelOf);

// The kernel passes one frame runs on platform: effectExecutions times, for
// each process, its resolved executions times the executions of its kernels
// for that platform. Stops counting once above MAX_FRAME_PASSES.
long long countFramePasses(int effectExecutions, const std::vector<XMLEffectDefinition::PipelineDef>& pipelines,
                           KernelPlatform platform, const std::function<int(const std::string&)>& readParam);
