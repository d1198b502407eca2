#pragma once
// The names a kernel file of an effect uses for the effect's inputs,
// parameters and device buffers, written as the header effect_kernel.h.

#include <string>
#include <vector>

class XMLEffectDefinition;

// Where a parameter's value reaches the kernels: its array in
// AnimatedParameters and its slot there.
enum class ParameterSlotKind { Float, Int, Bool, Vec2, Vec3, Color, ColorRGBA, None };

struct ParameterSlot {
    std::string name;
    ParameterSlotKind kind = ParameterSlotKind::None;
    int slot = -1;  // -1: not packed (a kind kernels do not see, or past the array's end)
};

// Slots by the processor's packing rule: each kind in definition order,
// double and float as floats, int and choice as ints, up to each array's
// capacity; text, file, button and curve parameters have none.
std::vector<ParameterSlot> parameterSlots(const XMLEffectDefinition& definition);

// A C++ identifier that is no keyword.
bool isKernelName(const std::string& name);

// The header text. Without a definition (one that could not be read) the
// header names nothing but still lets a kernel file compile: it has no
// inputs. source is the definition's path, for the header's first line.
std::string effectKernelHeader(const XMLEffectDefinition* definition, const std::string& source);
