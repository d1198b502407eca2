// bundlegen: writes the generated sources of one effect bundle.
//
//   bundlegen --name NAME --xml FILE --out-dir DIR [--id-prefix PREFIX] [--vendor TEXT]
//             [--kernel BASE]... [--resource FILE.exr]...
//
// DIR/embedded_definition.cpp  EFFECT_NAME, XML_FILE_PATH, PLUGIN_ID_PREFIX, PLUGIN_VENDOR,
//                              EMBEDDED_XML
// DIR/kernel_table.cpp         KERNEL_REGISTRY: BASE -> call_BASE_kernel_Pass
// DIR/resource_table.cpp       EMBEDDED_RESOURCES with each EXR's size and channels
// DIR/effect_kernel.h          what the kernel files include: the effect's inputs,
//                              parameters and device buffers by name (KernelNames.h)
//
// Files are rewritten only when their content changes, so an unchanged
// definition does not relink the bundle.

#include <tinyexr.h>

#include <memory>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "tools/bundlegen/KernelNames.h"

namespace {

// Reads the whole file as bytes; a failure throws, which main reports with exit code 1.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The inner scope closes the read stream before the file is reopened for truncation. A missing or
// unreadable file falls through to a write.
void writeIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Opening, writing and flushing are each checked, so a failure at any of them throws.
    if (!out || !(out << text) || !out.flush()) throw std::runtime_error("cannot write " + path);
}

// Bytes as a C array initialiser, NUL-terminated when asked.
std::string byteArray(const std::string& bytes, bool terminate) {
    std::string out;
    // At most three digits and a comma per byte, plus a newline every 24 bytes and the terminator.
    out.reserve(bytes.size() * 5 + 16);
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast through unsigned char keeps bytes above 127 positive: byte 0xE9 prints as 233,
        // not as a negative number.
        std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
        out += buf;
        if (i % 24 == 23) out += '\n';
    }
    // With terminate, "AB" becomes 65,66,0; without it, the output ends in a trailing comma, which
    // an initialiser allows.
    if (terminate) out += "0";
    // An empty input with no terminator still gives one element, since a C++ array of unknown size
    // cannot have an empty initialiser.
    if (out.empty()) out = "0";
    return out;
}

std::string cString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Only quotes and backslashes are escaped; all other characters are copied as they are.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string baseName(const std::string& path) {
    // With no slash, find_last_of returns npos, and npos + 1 wraps to 0, keeping the whole path.
    // The last extension is then dropped: res/lut.exr gives lut.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

struct ExrInfo {
    int width = 0, height = 0, channels = 0;
};

// Only the version and the header are parsed, not the pixels.
ExrInfo exrInfo(const std::string& path, const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, data, bytes.size()) != TINYEXR_SUCCESS)
        throw std::runtime_error(path + " is not an EXR image");
    EXRHeader header;
    InitEXRHeader(&header);
    const char* err = nullptr;
    if (ParseEXRHeaderFromMemory(&header, &version, data, bytes.size(), &err) != TINYEXR_SUCCESS) {
        std::string message = err ? err : "unreadable header";
        // The message is copied into a string before its buffer is freed.
        FreeEXRErrorMessage(err);
        throw std::runtime_error(path + ": " + message);
    }
    ExrInfo info;
    // The data window bounds are inclusive, hence the + 1: min_x 0 and max_x 1919 give a width of
    // 1920.
    info.width = header.data_window.max_x - header.data_window.min_x + 1;
    info.height = header.data_window.max_y - header.data_window.min_y + 1;
    info.channels = header.num_channels;
    FreeEXRHeader(&header);
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    // The identifier prefix used when --id-prefix is not given.
    std::string name, xml, outDir, idPrefix = "com.velkora.", vendor;
    std::vector<std::string> kernels, resources;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so a last argument with nothing after it, whatever it is,
        // exits 2 before it is looked up.
        if (i + 1 >= argc) {
            std::cerr << "bundlegen: " << arg << " needs a value\n";
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "--name")
            name = value;
        else if (arg == "--xml")
            xml = value;
        else if (arg == "--out-dir")
            outDir = value;
        else if (arg == "--id-prefix")
            idPrefix = value;
        else if (arg == "--vendor")
            vendor = value;
        else if (arg == "--kernel")
            kernels.push_back(value);
        else if (arg == "--resource")
            resources.push_back(value);
        else {
            std::cerr << "bundlegen: unknown option " << arg << "\n";
            return 2;
        }
    }
    // These three are required; the id prefix has a default and the vendor may stay empty.
    if (name.empty() || xml.empty() || outDir.empty()) {
        std::cerr << "usage: bundlegen --name NAME --xml FILE --out-dir DIR [--id-prefix PREFIX] [--vendor TEXT] "
                     "[--kernel BASE]... [--resource FILE]...\n";
        return 2;
    }
    // A reverse domain name and its dot, as hosts expect identifiers.
    if (idPrefix.empty() || idPrefix.back() != '.' ||
        idPrefix.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
            std::string::npos) {
        std::cerr << "bundlegen: --id-prefix '" << idPrefix
                  << "' must be letters, digits, '.', '_' or '-' and end with '.' (such as com.example.)\n";
        return 2;
    }
    // The vendor lands in a C string literal and in the host's menus.
    for (char c : vendor) {
        // Control characters and DEL are refused. Bytes from 0x80 up pass, so UTF-8 text is
        // accepted.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            std::cerr << "bundlegen: --vendor must be one line of printable text\n";
            return 2;
        }
    }
    try {
        const std::string xmlText = readFile(xml);
        std::ostringstream def;
        def << "// Generated by bundlegen from " << xml << "\n"
            << "#include \"definition/EmbeddedDefinition.h\"\n\n"
            << "extern const char EFFECT_NAME[] = " << cString(name) << ";\n"
            << "extern const char XML_FILE_PATH[] = "
            << cString("/usr/OFX/Plugins/" + name + ".ofx.bundle/Contents/effects/" + name + ".xml") << ";\n"
            << "extern const char PLUGIN_ID_PREFIX[] = " << cString(idPrefix) << ";\n"
            << "extern const char PLUGIN_VENDOR[] = " << cString(vendor) << ";\n"
            << "extern const char EMBEDDED_XML[] = {\n"
            << byteArray(xmlText, true) << "};\n";
        writeIfChanged(outDir + "/embedded_definition.cpp", def.str());

        std::ostringstream table;
        table << "// Generated by bundlegen\n#include \"gpu/KernelLauncher.h\"\n\n";
        // The Pass functions are plain declarations, so each listed kernel must define its
        // launcher.
        for (const auto& k : kernels) table << "KernelPassLauncherFn call_" << k << "_kernel_Pass;\n";
        // A kernel file declares the sources it reads only if it wants to:
        // a weak reference is null when it does not.
        for (const auto& k : kernels)
            table << "__attribute__((weak, visibility(\"hidden\"))) KernelSourcesFn call_" << k << "_kernel_Sources;\n";
        table << "\nnamespace {\nconst KernelRegistryEntry kEntries[] = {\n";
        for (const auto& k : kernels)
            table << "    {" << cString(k) << ", &call_" << k << "_kernel_Pass, &call_" << k << "_kernel_Sources},\n";
        // The table ends in an all-null entry, and KERNEL_REGISTRY_SIZE counts the kernels without
        // it.
        table << "    {nullptr, nullptr, nullptr}};\n}  // namespace\n\n"
              << "extern const KernelRegistryEntry* const KERNEL_REGISTRY = kEntries;\n"
              << "extern const std::size_t KERNEL_REGISTRY_SIZE = " << kernels.size() << ";\n";
        writeIfChanged(outDir + "/kernel_table.cpp", table.str());

        // A definition that cannot be read still gets a header (naming
        // nothing): defcheck reports the fault, and test effects that are
        // wrong on purpose still build.
        auto definition = std::make_unique<XMLEffectDefinition>();
        // A failed parse drops the definition, so effectKernelHeader receives null.
        if (!definition->parseFromEmbeddedXML(xmlText.c_str())) definition.reset();
        writeIfChanged(outDir + "/effect_kernel.h", effectKernelHeader(definition.get(), xml));

        std::ostringstream res;
        res << "// Generated by bundlegen\n#include \"effect/EmbeddedResources.h\"\n\nnamespace {\n";
        std::ostringstream entries;
        // Resources are read in command-line order, and the index i makes each kDataN array name
        // unique.
        for (size_t i = 0; i < resources.size(); ++i) {
            std::string bytes = readFile(resources[i]);
            // A file that is not an EXR throws here, after the first three outputs were written;
            // resource_table.cpp keeps its previous content.
            ExrInfo info = exrInfo(resources[i], bytes);
            res << "const unsigned char kData" << i << "[] = {\n" << byteArray(bytes, false) << "};\n";
            entries << "    {" << cString(baseName(resources[i])) << ", kData" << i << ", " << bytes.size() << ", "
                    << info.width << ", " << info.height << ", " << info.channels << "},\n";
        }
        res << "const EmbeddedResource kEntries[] = {\n"
            << entries.str() << "    {nullptr, nullptr, 0, 0, 0, 0}};\n"
            << "}  // namespace\n\n"
            << "extern const EmbeddedResource* const EMBEDDED_RESOURCES = kEntries;\n"
            << "extern const std::size_t EMBEDDED_RESOURCE_COUNT = " << resources.size() << ";\n";
        writeIfChanged(outDir + "/resource_table.cpp", res.str());
    } catch (const std::exception& e) {
        // Exit 1 separates read, write and EXR errors from the usage errors, which return 2.
        std::cerr << "bundlegen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
