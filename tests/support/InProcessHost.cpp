#include "InProcessHost.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "host/ActionCall.h"

namespace testsupport {

std::unique_ptr<ofxhost::Plugin> loadAndDescribe(ofxhost::Host& host, ofxhost::LoadedBinary& binary,
                                                 const std::string& bundleDir, std::string& error) {
    const std::vector<std::string> binaries = ofxhost::findPluginBinaries(bundleDir, error);
    if (binaries.empty()) return nullptr;
    if (!binary.open(binaries.front(), error)) return nullptr;
    if (binary.plugins().empty()) {
        error = "no plug-ins in " + binaries.front();
        return nullptr;
    }
    auto plugin = std::make_unique<ofxhost::Plugin>(host, binary.plugins().front(), binary.bundlePath());
    ofxhost::ActionResult r = plugin->load();
    if (!r.ok()) {
        error = "load failed: " + r.error;
        return nullptr;
    }
    r = plugin->describe();
    if (!r.ok()) {
        error = "describe failed: " + r.error;
        return nullptr;
    }
    return plugin;
}

bool ensureContextDescribed(ofxhost::Plugin& plugin, const std::string& context, std::string& error) {
    if (plugin.contextDescriptor(context)) return true;
    const ofxhost::ActionResult r = plugin.describeInContext(context);
    if (r.ok()) return true;
    error = "describe in context " + context + " failed: " + ofxhost::statusName(r.status) + " " + r.error;
    return false;
}

}  // namespace testsupport

std::string pluginLogPath(const std::string& effectName) { return "/tmp/" + effectName + "_plugin_log.txt"; }

namespace {

// Tests run in parallel processes, and every process that loads an effect
// rotates that effect's log: the file under the log's name may belong to
// another process by the time a test reads it. The file this process writes
// is still open here, under whatever name it now has (or none): read it
// through its descriptor when there is one.
std::string ownCopyOf(const std::string& path) {
    if (path.rfind("/tmp/", 0) != 0) return path;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return path;
    std::string found = path;
    while (dirent* entry = ::readdir(fds)) {
        const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const std::string name(target);
        if (name.rfind(path, 0) != 0) continue;
        const std::string rest = name.substr(path.size());
        if (rest.empty() || rest == " (deleted)" || rest == ".1" || rest == ".2" || rest == ".1 (deleted)" ||
            rest == ".2 (deleted)") {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace

std::string readTextFile(const std::string& path) {
    std::ifstream in(ownCopyOf(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
