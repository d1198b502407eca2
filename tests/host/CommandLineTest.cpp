/*
 * Tests command-line handling: parseArgs sorts arguments into options, flags and positionals
 * against a per-command OptionSpec, and hostOptionsFrom turns them into HostOptions, rejecting
 * malformed values. Helpers for sizes, frame ranges, key names, quoting, frame counts and the
 * image budget are checked on edge values. One test also walks the option table against each
 * command's help text.
 */
#include <gtest/gtest.h>

#include "host/CommandLine.h"
#include "host/KeySymbols.h"
#include "host/Commands.h"
#include "host/Limits.h"
#include "host/Options.h"

using namespace ofxhost;

TEST(CommandLine, OptionsFlagsAndPositionals) {
    OptionSpec accepted = optionsFor(Command::Render);
    accepted.withValue.insert("param");
    ParsedArgs a;
    std::string error;
    // Both "--param a=1" and "--param=b=2" are accepted, and the value keeps its own '=' whole.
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
    // All of these parse because parseArgs only checks names and whether a value is present; their
    // values are refused later, in hostOptionsFrom.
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
    // Packs both numbers into one check: 480 * 1000 + 270.
    EXPECT_EQ(w * 1000 + h, 480270);
    for (const char* bad : {"480", "0x10", "10x", "x10", "-1x5", "12x7z"}) EXPECT_FALSE(parseSize(bad, w, h)) << bad;
    double a, b;
    EXPECT_TRUE(parseFrameRange("3:7", a, b));
    // 3:7 gives a span of 4; a reversed range is refused.
    EXPECT_EQ(b - a, 4);
    EXPECT_FALSE(parseFrameRange("7:3", a, b));
    int k;
    EXPECT_TRUE(keySymbolFromName("F2", k));
    EXPECT_EQ(k, 0xffbf);
    EXPECT_TRUE(keySymbolFromName("1", k));
    EXPECT_EQ(k, 0x31);
    EXPECT_TRUE(keySymbolFromName("Escape", k));
    EXPECT_EQ(k, 0xff1b);
    // Unknown key names fail instead of mapping to some code.
    EXPECT_FALSE(keySymbolFromName("NoSuchKey", k));
}

TEST(CommandLine, ImageLayoutsPerClip) {
    ParsedArgs a;
    std::string error;
    // The bare --row-padding 16 is the default for every clip, Matte=32 overrides it for that clip
    // only, --top-down applies to all and bounds only to Source.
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

TEST(CommandLine, EveryOptionIsDocumentedWhereItIsAccepted) {
    // Each command's help carries the full text of every option it lists, and
    // the render help lists every option a plug-in command takes.
    const OptionSpec render = optionsFor(Command::Render);
    const std::string renderHelp = commandHelp(Command::Render);
    for (const OptionDecl& o : optionTable()) {
        for (Command c : {Command::Describe, Command::Render, Command::Run, Command::Serve}) {
            // Skips options command c does not take, options kept out of help, and options with no
            // help text.
            if (!(o.commands & commandBit(c)) || o.section == HelpSection::None || !o.help) continue;
            // describe names its one render-like option in its usage line;
            // serve describes the render options it takes in its own words.
            if ((c == Command::Describe || c == Command::Serve) && o.section == HelpSection::Render) {
                if (c == Command::Serve) {
                    EXPECT_NE(commandHelp(c).find(std::string("--") + o.name), std::string::npos) << o.name;
                }
                continue;
            }
            const std::string help = commandHelp(c);
            for (const std::string& line : splitString(o.help, '\n'))
                EXPECT_NE(help.find(line), std::string::npos) << o.name << ": " << line;
        }
        // Every option of run other than help must also be accepted by render and named in
        // render's help.
        if ((o.commands & commandBit(Command::Run)) && std::string(o.name) != "help") {
            EXPECT_TRUE(render.withValue.count(o.name) || render.flags.count(o.name)) << o.name;
            EXPECT_NE(renderHelp.find(std::string("--") + o.name), std::string::npos) << o.name;
        }
    }
    EXPECT_NE(commandHelp(Command::Render).find("8192 MiB"), std::string::npos);
}

TEST(CommandLine, RepeatableOptionsApplyEveryValueOthersTheLast) {
    ParsedArgs a;
    std::string error;
    ASSERT_TRUE(
        parseArgs({"--host", "A", "--host", "B", "--reject", "P1", "--reject", "P2", "--timeout", "99999999999"},
                  optionsFor(Command::Describe), a, error));
    HostOptions h;
    ASSERT_TRUE(hostOptionsFrom(a, h, error)) << error;
    EXPECT_EQ(h.name, "B");
    EXPECT_EQ(h.rejected, (std::set<std::string>{"P1", "P2"}));
    EXPECT_GT(h.timeoutSeconds, 1000000);
    // Montage takes no host option.
    EXPECT_FALSE(parseArgs({"--host", "A"}, optionsFor(Command::Montage), a, error));
}

TEST(CommandLine, LimitsAndQuotedValues) {
    EXPECT_EQ(quoteValue("abc"), "'abc'");
    // A 60-character cut would split the two-byte character, so it falls after the 59 a's; 1061 =
    // 59 + 2 + 1000, the full byte length.
    const std::string cut = quoteValue(std::string(59, 'a') + "\xC3\xA9" + std::string(1000, 'b'));
    EXPECT_EQ(cut, "'" + std::string(59, 'a') + "…' (1061 characters)");  // not inside the two-byte é
    // Counts are inclusive and 64-bit: 0..2147483647 is 2^31 frames and -2^31..2^31-1 is 2^32,
    // neither of which fits an int.
    EXPECT_EQ(frameCount(0, 2147483647.0), 2147483648LL);
    EXPECT_EQ(frameCount(-2147483648.0, 2147483647.0), 4294967296LL);
    std::string error;
    EXPECT_TRUE(withinImageBudget("--size", 1920, 1080, 0, 8, error));
    // A count whose product with the image size wraps 64 bits is still refused.
    EXPECT_FALSE(withinImageBudget("--size", 65536, 65536, kMaxRowPadding, std::uint64_t{1} << 40, error));
    EXPECT_NE(error.find("--size"), std::string::npos);
    // Even a single 65536 x 65536 image is refused.
    EXPECT_FALSE(withinImageBudget("--size", 65536, 65536, 0, 1, error));
}
