#include <gtest/gtest.h>

#include "host/CommandLine.h"
#include "host/KeySymbols.h"
#include "host/Options.h"

using namespace ofxhost;

TEST(CommandLine, OptionsFlagsAndPositionals) {
    OptionSpec accepted = optionsFor(Command::Render);
    accepted.withValue.insert("param");
    ParsedArgs a;
    std::string error;
    ASSERT_TRUE(parseArgs({"bundle", "--param", "a=1", "--param=b=2", "--cuda", "--host", "DaVinciResolve"}, accepted,
                          a, error))
        << error;
    EXPECT_EQ(a.positional, std::vector<std::string>{"bundle"});
    EXPECT_EQ(a.all("param"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_TRUE(a.has("cuda"));
    HostOptions h;
    ASSERT_TRUE(hostOptionsFrom(a, h, error));
    EXPECT_EQ(h.name, "DaVinciResolve");
    EXPECT_TRUE(h.cuda);
}

TEST(CommandLine, RejectsBadOptions) {
    const OptionSpec accepted = optionsFor(Command::Render);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--nope"}, "unknown option --nope"},
        {{"--host"}, "option --host needs a value"},
        {{"--cuda=1"}, "option --cuda takes no value"},
    };
    for (const auto& c : cases) {
        ParsedArgs a;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, accepted, a, error));
        EXPECT_EQ(error, c.error);
    }
    for (const std::string bad :
         {"--row-padding=3", "--row-padding=-4", "--row-padding==8", "--row-padding=Source=6", "--host-prop=novalue",
          "--notify=later", "--input-bounds=Source", "--input-bounds=Source=0,0,4", "--input-bounds=Source=4,0,4,4",
          "--input-bounds==0,0,4,4", "--abort-after=-1", "--abort-after=soon"}) {
        ParsedArgs a;
        std::string error;
        ASSERT_TRUE(parseArgs({bad}, accepted, a, error));
        HostOptions h;
        EXPECT_FALSE(hostOptionsFrom(a, h, error)) << bad;
    }
}

TEST(CommandLine, SizesRangesAndKeys) {
    int w, h;
    EXPECT_TRUE(parseSize("480x270", w, h));
    EXPECT_EQ(w * 1000 + h, 480270);
    for (const char* bad : {"480", "0x10", "10x", "x10", "-1x5", "12x7z"}) EXPECT_FALSE(parseSize(bad, w, h)) << bad;
    double a, b;
    EXPECT_TRUE(parseFrameRange("3:7", a, b));
    EXPECT_EQ(b - a, 4);
    EXPECT_FALSE(parseFrameRange("7:3", a, b));
    int k;
    EXPECT_TRUE(keySymbolFromName("F2", k));
    EXPECT_EQ(k, 0xffbf);
    EXPECT_TRUE(keySymbolFromName("1", k));
    EXPECT_EQ(k, 0x31);
    EXPECT_TRUE(keySymbolFromName("Escape", k));
    EXPECT_EQ(k, 0xff1b);
    EXPECT_FALSE(keySymbolFromName("NoSuchKey", k));
}

TEST(CommandLine, ImageLayoutsPerClip) {
    ParsedArgs a;
    std::string error;
    ASSERT_TRUE(parseArgs({"--row-padding", "16", "--row-padding", "Matte=32", "--top-down", "--input-bounds",
                           "Source=-8,-8,40,24", "--rotate-outputs", "--abort-after", "5"},
                          optionsFor(Command::Render), a, error))
        << error;
    HostOptions h;
    ASSERT_TRUE(hostOptionsFrom(a, h, error)) << error;
    EXPECT_TRUE(h.rotateOutputs);
    EXPECT_EQ(h.abortAfterMs, 5);
    struct Case {
        const char* clip;
        bool output;
        int padding;
        bool hasBounds;
    } cases[] = {{"Source", false, 16, true}, {"Matte", false, 32, false}, {"Output", true, 16, false}};
    for (const auto& c : cases) {
        const ClipLayout l = h.layout.forClip(c.clip, c.output);
        EXPECT_EQ(l.rowPadding, c.padding) << c.clip;
        EXPECT_TRUE(l.topDown) << c.clip;
        EXPECT_EQ(l.hasBounds, c.hasBounds) << c.clip;
    }
    EXPECT_EQ(h.layout.forClip("Source", false).bounds, (PixelRect{-8, -8, 40, 24}));
}
