// The browser opener: which addresses it opens, and that the address reaches
// the opener as one literal argument without waiting for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/ModuleBundle.h"
#include "core/UrlOpener.h"

namespace {

// Accepted: http or https in any letter case with a host. Rejected cases include a missing host,
// other schemes, no scheme, a space, a double quote, a newline and empty text.
TEST(UrlOpener, OpensOnlyPlainWebAddresses) {
    struct Case {
        const char* address;
        bool openable;
    };
    for (const Case c :
         {Case{"https://example.com/docs/fx", true}, Case{"HTTP://example.com", true}, Case{"https://", false},
          Case{"https:///path", false}, Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
          Case{"example.com", false}, Case{"https://example.com/a b", false},
          Case{"https://example.com/\"$(id)\"", false}, Case{"https://example.com/\n", false}, Case{"", false}}) {
        EXPECT_EQ(isOpenableWebAddress(c.address), c.openable) << c.address;
    }
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentAndDoesNotWait) {
    char pattern[] = "/tmp/ofxfw_opener_XXXXXX";
    // mkdtemp replaces the X's and creates a new folder that only the owner can reach.
    const std::string dir = mkdtemp(pattern);
    const std::string program = dir + "/opener";
    const std::string record = dir + "/args.txt";
    {
        // The script writes its argument count and each argument to a .part file and then renames
        // it, so the test never reads a half-written record.
        std::ofstream script(program);
        // Slow on purpose: open() must return long before it ends.
        script << "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << ".part'\nmv '" << record
               << ".part' '" << record << "'\n";
    }
    chmod(program.c_str(), 0755);

    UrlOpener opener(program);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // The address holds ';' and ${IFS}, which a shell would turn into a second command; it must
    // arrive as one literal argument.
    ASSERT_TRUE(opener.open("https://example.com/docs;touch${IFS}x", error)) << error;
    // Returning within 500 ms while the script sleeps for a full second shows that open() does not
    // wait for the program.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(opener.open("file:///etc/passwd", error));

    // Polls for up to five seconds until the renamed record appears.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // One argument, equal to the address character for character.
    EXPECT_EQ(text.str(), "1\nhttps://example.com/docs;touch${IFS}x\n");
    // No file named x means no shell ran the touch.
    EXPECT_FALSE(std::filesystem::exists(dir + "/x"));

    UrlOpener missing(dir + "/no_such_opener");
    EXPECT_FALSE(missing.open("https://example.com", error));
    // A program that cannot be started makes open() return false with "cannot start" in the error
    // text.
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(ModuleBundle, BundleFolderFromTheModulePath) {
    // The bundle is the .ofx.bundle folder above Contents/Linux-x86-64.
    EXPECT_EQ(bundleOfModulePath("/opt/fx/look.ofx.bundle/Contents/Linux-x86-64/look.ofx"), "/opt/fx/look.ofx.bundle");
    EXPECT_EQ(bundleOfModulePath("/usr/bin/tests"), "");
    // Without a .ofx.bundle folder, or with nothing before that suffix, the result is empty.
    EXPECT_EQ(bundleOfModulePath("/x/Contents/Linux-x86-64/a.ofx"), "");
    EXPECT_EQ(bundleOfModulePath("/.ofx.bundle/Contents/Linux-x86-64/a.ofx"), "");
    EXPECT_EQ(loadedModuleBundle(), "");  // a test program is not in a bundle
}

}  // namespace
