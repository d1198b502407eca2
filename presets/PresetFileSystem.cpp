/*
 * Small POSIX helpers for the preset code: a local timestamp, field splitting, existence checks,
 * directory creation, byte copying, directory listing and a suffix test. Each works only on its
 * arguments, with no shared state.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "presets/PresetManager.h"

std::string PresetManager::getCurrentTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // The stamp is 19 characters and fits the 32-byte buffer, so n is its length rather than the 0
    // strftime gives on overflow.
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(buffer, n);
}

std::vector<std::string> PresetManager::splitString(const std::string& text, char delimiter) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, delimiter)) fields.push_back(field);
    return fields;
}

bool PresetManager::fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool PresetManager::createDirectoryRecursive(const std::string& path) {
    // Every prefix ending in '/' and then the whole path; failures for
    // prefixes that already exist are expected and ignored.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' && i > 0) mkdir(path.substr(0, i + 1).c_str(), 0755);
    }
    if (!path.empty()) mkdir(path.c_str(), 0755);
    // Success is judged only by existence, so a path that already exists as any kind of file
    // counts as made.
    return fileExists(path);
}

bool PresetManager::copyFile(const std::string& source, const std::string& destination) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[16384];
    bool ok = true;
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    // fread returning 0 means either end of file or an error; ferror tells the two apart.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // A copy that could not be written completely is a failed copy.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

std::vector<std::string> PresetManager::listDirectory(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Names keep readdir's order.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool PresetManager::endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first, so the subtraction cannot wrap for a suffix longer than the text.
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
