// The effect_kernel.h a bundle's kernel files include: the effect's inputs,
// parameters and device buffers by name.

#include "tools/bundlegen/KernelNames.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"

namespace {

// C++17 keywords and alternative tokens, and the accessor structs' own
// member: none of them can name an accessor.
const std::set<std::string>& reservedNames() {
    // Built once, on the first call, as a function-local static. block_ is listed because both
    // generated structs hold a member of that name, so a parameter or buffer called block_ would
    // clash with it.
    static const std::set<std::string> names = {
        "alignas",   "alignof",  "and",      "and_eq",    "asm",          "auto",          "bitand",
        "bitor",     "bool",     "break",    "case",      "catch",        "char",          "char16_t",
        "char32_t",  "class",    "compl",    "const",     "constexpr",    "const_cast",    "continue",
        "decltype",  "default",  "delete",   "do",        "double",       "dynamic_cast",  "else",
        "enum",      "explicit", "export",   "extern",    "false",        "float",         "for",
        "friend",    "goto",     "if",       "inline",    "int",          "long",          "mutable",
        "namespace", "new",      "noexcept", "not",       "not_eq",       "nullptr",       "operator",
        "or",        "or_eq",    "private",  "protected", "public",       "register",      "reinterpret_cast",
        "return",    "short",    "signed",   "sizeof",    "static",       "static_assert", "static_cast",
        "struct",    "switch",   "template", "this",      "thread_local", "throw",         "true",
        "try",       "typedef",  "typeid",   "typename",  "union",        "unsigned",      "using",
        "virtual",   "void",     "volatile", "wchar_t",   "while",        "xor",           "xor_eq",
        "block_"};
    return names;
}

// Accepts ASCII letters, digits and underscores with no leading digit, and rejects the empty
// string: "_gain2" passes, while "2gain" and "gain-x" do not. Keywords pass here; only
// isKernelName rejects them, which is enough where a prefix such as INPUT_ is glued on.
bool isIdentifierText(const std::string& name) {
    if (name.empty()) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Text that can sit inside a // comment on one line.
std::string commentText(const std::string& text) {
    std::string out;
    // Carriage returns and line feeds become spaces, so a name taken from the definition cannot
    // end the comment line and leave the rest of its text to be compiled as code.
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// Kind words used only in the header's explanatory comments.
const char* kindText(ParameterSlotKind kind) {
    switch (kind) {
        case ParameterSlotKind::Float:
            return "float";
        case ParameterSlotKind::Int:
            return "int";
        case ParameterSlotKind::Bool:
            return "bool";
        case ParameterSlotKind::Vec2:
            return "vec2";
        case ParameterSlotKind::Vec3:
            return "vec3";
        case ParameterSlotKind::Color:
            return "colour";
        case ParameterSlotKind::ColorRGBA:
            return "colour with alpha";
        case ParameterSlotKind::None:
            return "none";
    }
    return "none";
}

// None has no array, so it reports zero slots.
int capacityOf(ParameterSlotKind kind) {
    switch (kind) {
        case ParameterSlotKind::Float:
            return MAX_FLOAT_PARAMS;
        case ParameterSlotKind::Int:
            return MAX_INT_PARAMS;
        case ParameterSlotKind::Bool:
            return MAX_BOOL_PARAMS;
        case ParameterSlotKind::Vec2:
            return MAX_VEC2_PARAMS;
        case ParameterSlotKind::Vec3:
            return MAX_VEC3_PARAMS;
        case ParameterSlotKind::Color:
            return MAX_COLOR_PARAMS;
        case ParameterSlotKind::ColorRGBA:
            return MAX_COLOR_RGBA_PARAMS;
        case ParameterSlotKind::None:
            return 0;
    }
    return 0;
}

// Double and Float share the float array, and Choice is packed as an int. The text, file, button,
// curve and unknown types map to None and never get a slot.
ParameterSlotKind slotKindOf(ParamType type) {
    switch (type) {
        case ParamType::Double:
        case ParamType::Float:
            return ParameterSlotKind::Float;
        case ParamType::Int:
        case ParamType::Choice:
            return ParameterSlotKind::Int;
        case ParamType::Bool:
            return ParameterSlotKind::Bool;
        case ParamType::Vec2:
            return ParameterSlotKind::Vec2;
        case ParamType::Vec3:
            return ParameterSlotKind::Vec3;
        case ParamType::Color:
            return ParameterSlotKind::Color;
        case ParamType::ColorRGBA:
            return ParameterSlotKind::ColorRGBA;
        case ParamType::String:
        case ParamType::FilePath:
        case ParamType::PushButton:
        case ParamType::Curve:
        case ParamType::Unknown:
            return ParameterSlotKind::None;
    }
    return ParameterSlotKind::None;
}

// The accessor's return type and expression for a slot.
std::string accessor(const ParameterSlot& p) {
    // The row helper lists the components block_.array[slot][c], joined by commas. For a Vec2
    // named offset in slot 3 the result is float2 offset() const { return
    // make_float2(block_.vec2Params[3][0], block_.vec2Params[3][1]); }.
    const std::string i = std::to_string(p.slot);
    auto row = [&](const char* array, int n) {
        std::string out;
        for (int c = 0; c < n; ++c)
            out += std::string(c ? ", " : "") + "block_." + array + "[" + i + "][" + std::to_string(c) + "]";
        return out;
    };
    switch (p.kind) {
        case ParameterSlotKind::Float:
            return "float " + p.name + "() const { return block_.floatParams[" + i + "]; }";
        case ParameterSlotKind::Int:
            return "int " + p.name + "() const { return block_.intParams[" + i + "]; }";
        case ParameterSlotKind::Bool:
            // Compared with zero, so any nonzero stored value reads as true.
            return "bool " + p.name + "() const { return block_.boolParams[" + i + "] != 0; }";
        case ParameterSlotKind::Vec2:
            return "float2 " + p.name + "() const { return make_float2(" + row("vec2Params", 2) + "); }";
        case ParameterSlotKind::Vec3:
            return "float3 " + p.name + "() const { return make_float3(" + row("vec3Params", 3) + "); }";
        case ParameterSlotKind::Color:
            // A colour reads three components from colorParams; a colour with alpha reads four
            // from colorRGBAParams.
            return "float3 " + p.name + "() const { return make_float3(" + row("colorParams", 3) + "); }";
        case ParameterSlotKind::ColorRGBA:
            return "float4 " + p.name + "() const { return make_float4(" + row("colorRGBAParams", 4) + "); }";
        case ParameterSlotKind::None:
            break;
    }
    // Empty for None; writeParameters skips None slots before it calls this.
    return "";
}

const char* elementTypeOf(DeviceBufferType type) {
    switch (type) {
        case DeviceBufferType::Float:
            return "float";
        case DeviceBufferType::Float2:
            return "float2";
        case DeviceBufferType::Float3:
            return "float3";
        case DeviceBufferType::Float4:
            return "float4";
        case DeviceBufferType::Int:
            return "int";
        case DeviceBufferType::Uint32:
            return "unsigned int";
        case DeviceBufferType::Uint64:
            return "unsigned long long";
        case DeviceBufferType::Unknown:
            return "void";
    }
    return "void";
}

// Prefixed to every generated accessor so it can be called from host and device code and sits
// indented inside its struct.
constexpr const char* ACCESSOR = "    __host__ __device__ __forceinline__ ";

void writeInputs(std::ostringstream& out, const XMLEffectDefinition* definition) {
    // A null definition yields EFFECT_INPUT_COUNT = 0 and no names, which still lets kernel files
    // that use the count compile.
    const std::size_t count = definition ? definition->getInputs().size() : 0;
    out << "// Inputs, by their index in SourceConnections.\n"
        << "constexpr int EFFECT_INPUT_COUNT = " << count << ";\n";
    std::set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = definition->getInputs()[i].name;
        // The insert runs only for valid names because of the short-circuit. With two inputs named
        // Source, INPUT_Source = 0 is written and input 1 gets the comment instead.
        if (!isIdentifierText(name) || !seen.insert(name).second) {
            out << "// input " << i << " \"" << commentText(name) << "\": no name here (not a C++ name, or a repeat)\n";
            continue;
        }
        out << "constexpr int INPUT_" << name << " = " << i << ";\n";
    }
}

// One named source index, or a comment when the name cannot be one.
void writeSourceName(std::ostringstream& out, const char* prefix, const std::string& name, int index,
                     std::set<std::string>& seen) {
    // Checked before the name, so a source past the limit gets a comment even when its name is
    // valid, and its name is not recorded in seen.
    if (index >= MAX_SOURCES) {
        out << "// " << prefix << "\"" << commentText(name) << "\": past the " << MAX_SOURCES
            << " sources kernels see\n";
    } else if (!isIdentifierText(name) || !seen.insert(prefix + name).second) {
        out << "// source " << index << " " << prefix << "\"" << commentText(name)
            << "\": no name here (not a C++ name, or a repeat)\n";
    } else {
        out << "constexpr int " << prefix << name << " = " << index << ";\n";
    }
}

// Every source after the inputs, in the order the processor adds them: the
// previous effect execution's output, each process's output, each
// accumulation buffer's previous frame. A transition's kernels see its two
// clips only.
void writeSources(std::ostringstream& out, const XMLEffectDefinition* definition) {
    const int inputs = definition ? static_cast<int>(definition->getInputs().size()) : 0;
    out << "\n// Sources after the inputs, by their index in SourceConnections. Read one\n"
        << "// with sourceTexture(sources, HISTORY_name) or sampleSource(...).\n";
    // A transition's header has no EFFECT_OUTPUT, OUTPUT_ or HISTORY_ constants, because it
    // returns here.
    if (definition && definition->isTransition()) {
        out << "// A transition's kernels see its two clips only: SourceFrom (0), SourceTo (1).\n"
            << "constexpr int EFFECT_SOURCE_COUNT = 2;\n";
        return;
    }
    // Sources follow the inputs, so the first one's index equals the input count: with 2 inputs
    // EFFECT_OUTPUT is 2 and the first process's output is 3.
    out << "constexpr int EFFECT_OUTPUT = " << inputs << ";  // the previous effect execution's result\n";
    // index advances for every process and buffer, named or not, so each constant keeps its
    // position in the order the sources are added.
    int index = inputs + 1;
    std::set<std::string> seen;
    if (definition) {
        out << "// Each process's last output (of this frame, or of the previous effect execution).\n";
        for (const XMLEffectDefinition::PipelineDef& process : definition->getPipelines())
            writeSourceName(out, "OUTPUT_", process.name, index++, seen);
        out << "// Each accumulation buffer: the previous frame (see EffectSystem::historyValid()).\n";
        for (const XMLEffectDefinition::AccumulationBufferDef& buffer : definition->getAccumulationBuffers())
            writeSourceName(out, "HISTORY_", buffer.name, index++, seen);
    }
    // Clamped to MAX_SOURCES. For 1 input, 2 processes and 1 accumulation buffer, index ends at 5,
    // covering indices 0 to 4, when MAX_SOURCES is larger.
    out << "constexpr int EFFECT_SOURCE_COUNT = " << (index < MAX_SOURCES ? index : MAX_SOURCES) << ";\n";
}

void writeParameters(std::ostringstream& out, const XMLEffectDefinition* definition) {
    out << "\n// Parameters, each read from its slot in AnimatedParameters:\n"
        << "//     const EffectParams P{params};  ...  P.gain()\n"
        << "struct EffectParams {\n"
        << "    const AnimatedParameters& block_;\n";
    if (definition) {
        std::set<std::string> seen;
        // Slots are recomputed from the definition with parameterSlots, in parameter order.
        for (const ParameterSlot& p : parameterSlots(*definition)) {
            const std::string name = commentText(p.name);
            // Parameters with no array get no line at all, not even a comment.
            if (p.kind == ParameterSlotKind::None) continue;
            // With None already skipped, a negative slot can only mean that the kind's array was
            // full.
            if (p.slot < 0) {
                out << "    // \"" << name << "\": past the " << capacityOf(p.kind) << " " << kindText(p.kind)
                    << " slots, kernels do not see it\n";
            } else if (!isKernelName(p.name) || !seen.insert(p.name).second) {
                out << "    // \"" << name << "\" (" << kindText(p.kind) << " " << p.slot
                    << "): no accessor (not a C++ name, or a repeat)\n";
            } else {
                out << ACCESSOR << accessor(p) << "\n";
            }
        }
    }
    out << "};\n";
}

void writeBuffers(std::ostringstream& out, const XMLEffectDefinition* definition) {
    out << "\n// Device buffers, by their index in DeviceBuffers, and their elements as a\n"
        << "// KernelBuffer (converts to a pointer, null when the buffer is not there;\n"
        << "// indexing is checked in checked mode):\n"
        << "//     const EffectBuffers B{buffers};  ...  B.name()[i]\n";
    // Accessors are gathered separately so that all BUFFER_ constants come before the
    // EffectBuffers struct in the header.
    std::ostringstream accessors;
    if (definition) {
        const auto& defs = definition->getDeviceBuffers();
        std::set<std::string> seen;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const std::string& name = defs[i].name;
            // The position i is the buffer's index, so buffers past the limit are reported rather
            // than named.
            if (static_cast<int>(i) >= MAX_DEVICE_BUFFERS) {
                out << "// buffer \"" << commentText(name) << "\": past the " << MAX_DEVICE_BUFFERS
                    << " buffers kernels see\n";
                continue;
            }
            if (!isKernelName(name) || !seen.insert(name).second) {
                out << "// buffer " << i << " \"" << commentText(name)
                    << "\": no name here (not a C++ name, or a repeat)\n";
                continue;
            }
            // The element type becomes the KernelBuffer template argument; an Unknown type gives
            // void.
            const std::string type = elementTypeOf(defs[i].elementType);
            out << "constexpr int BUFFER_" << name << " = " << i << ";\n";
            // Each accessor fetches its buffer by the same index as its BUFFER_ constant.
            accessors << ACCESSOR << "KernelBuffer<" << type << "> " << name << "() const {\n"
                      << "        return deviceBuffer<" << type << ">(block_, " << i << ");\n    }\n";
        }
    }
    // The struct is written even when empty, so kernel files can declare EffectBuffers whatever
    // the definition holds.
    out << "struct EffectBuffers {\n    const DeviceBuffers& block_;\n" << accessors.str() << "};\n";
}

}  // namespace

std::vector<ParameterSlot> parameterSlots(const XMLEffectDefinition& definition) {
    std::vector<ParameterSlot> slots;
    // One counter per packed kind: None is the enum's last enumerator, so its value is the number
    // of kinds before it, seven. All counters start at zero.
    int next[static_cast<int>(ParameterSlotKind::None)] = {};
    for (const XMLEffectDefinition::ParameterDef& def : definition.getParameters()) {
        ParameterSlot p;
        p.name = def.name;
        p.kind = slotKindOf(def.kind);
        if (p.kind != ParameterSlotKind::None) {
            int& n = next[static_cast<int>(p.kind)];
            // A full array leaves slot at -1 and does not advance the counter: with a capacity of
            // 2, three floats get slots 0, 1 and -1.
            if (n < capacityOf(p.kind)) p.slot = n++;
        }
        // Every parameter is pushed, including None and overflowing ones, so the result runs
        // parallel to getParameters().
        slots.push_back(p);
    }
    return slots;
}

// Adds the keyword check to isIdentifierText: "gain" passes, while "float" and "block_" do not.
bool isKernelName(const std::string& name) { return isIdentifierText(name) && reservedNames().count(name) == 0; }

std::string effectKernelHeader(const XMLEffectDefinition* definition, const std::string& source) {
    // Sections go in a fixed order (inputs, sources, parameters, buffers), and each writer handles
    // a null definition itself.
    std::ostringstream out;
    // The source path passes through commentText so it stays on the first comment line.
    out << "// Generated by bundlegen from " << commentText(source) << ": the names of this\n"
        << "// effect's inputs and other sources, parameters and device buffers, for its\n"
        << "// kernel files.\n";
    if (!definition) out << "// The definition could not be read: nothing is named.\n";
    out << "#pragma once\n\n#include \"gpu/KernelPass.h\"\n\n";
    writeInputs(out, definition);
    writeSources(out, definition);
    writeParameters(out, definition);
    writeBuffers(out, definition);
    return out.str();
}
