#pragma once
// Limits on how often a definition may repeat its work in one frame.

// The largest repetition count of the effect, of one process and of one
// kernel; larger counts are capped at it.
constexpr int MAX_EXECUTION_COUNT = 256;

// The most kernel passes one frame may run: the effect's executions times
// the passes of all its processes (each process's executions times the sum
// of its kernels' executions). A frame that would run more fails instead.
constexpr long long MAX_FRAME_PASSES = 4096;
