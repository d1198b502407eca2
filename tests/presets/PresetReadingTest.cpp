// Reading preset files: entry conversion by tag with per-entry tolerance,
// the "meta" outputs, and file-level refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "PresetTestSupport.h"
#include "presets/PresetManager.h"

namespace {

// "name=kind:value" per entry, components joined by ','; "; " between entries.
std::string describe(const PresetValues& values) {
    std::string text;
    // Names come out in the map's iteration order, which the expected strings show as sorted by
    // name.
    for (const auto& [name, value] : values) {
        if (!text.empty()) text += "; ";
        text += name + "=" + value.getType() + ":";
        // Vectors as the float components a caller reads out.
        const int count = value.getTypeTag() - ParameterValue::VEC2 + 2;
        if (count >= 2 && count <= 4) {
            float c[4] = {0, 0, 0, 0};
            value.asVec4(c[0], c[1], c[2], c[3]);
            for (int i = 0; i < count; ++i) {
                char buffer[32];
                // Nine significant digits show a float component as stored: 0.1 prints as
                // "0.100000001".
                std::snprintf(buffer, sizeof buffer, "%s%.9g", i ? "," : "", static_cast<double>(c[i]));
                text += buffer;
            }
        } else if (value.getTypeTag() == ParameterValue::DOUBLE) {
            char buffer[32];
            // Seventeen significant digits show a double exactly: 0.1 prints as
            // "0.10000000000000001" and 1e-7 as "9.9999999999999995e-08".
            std::snprintf(buffer, sizeof buffer, "%.17g", value.asDouble());
            text += buffer;
        } else {
            text += value.asString();
        }
    }
    return text;
}

// Wraps raw entry markup in a preset document whose meta effect and version differ from the
// fixture's.
std::string presetFile(const std::string& params) {
    return "<?xml version=\"1.0\"?>\n<preset><meta><effect>Other</effect><version>9</version></meta>"
           "<parameters>" +
           params + "</parameters></preset>";
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    // Advances one character past each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Each case loads one file and compares the kept entries and the parse-failure lines. Numbers are
// read from their start: " -1e-07", "+3" and "1.5x" load, and int "1.9" gives 1. A bool is true
// only for exactly "true" or "1". Vectors ignore extra fields and spaces around components; color
// reads as vec3 and color_rgba as vec4. Short vectors, unknown or missing tags and empty or
// missing names drop without a message.
TEST(PresetReading, EntriesByTag) {
    const struct {
        const char* what;
        const char* params;
        const char* expected;
        // Bad, out-of-range and non-finite numbers are skipped with one message each: 99999999999
        // exceeds an int, 1e39 exceeds a float vector component, 1e999 exceeds even a double, and
        // "nan" or "infinity" are not finite. "1," drops silently as short while "1,," reports its
        // empty field. A later duplicate replaces an earlier one, even with another kind, unless
        // it fails to parse.
        const char* messages;  // every "Failed to parse" line, in order, each ending in '|'
    } cases[] = {
        {"scalar tags",
         R"(<param name="a" type="float" value="0.25"/><param name="b" type="double" value=" -1e-07"/>
            <param name="c" type="int" value="42"/><param name="d" type="choice" value="+3"/>
            <param name="e" type="float" value="1.5x"/><param name="f" type="int" value="1.9"/>)",
         "a=double:0.25; b=double:-9.9999999999999995e-08; c=int:42; d=int:3; e=double:1.5; f=int:1", ""},
        {"booleans: only true and 1 are true",
         R"(<param name="t1" type="bool" value="true"/><param name="t2" type="bool" value="1"/>
            <param name="f1" type="bool" value="TRUE"/><param name="f2" type="bool" value="yes"/>
            <param name="f3" type="bool" value="0"/><param name="f4" type="bool"/>)",
         "f1=bool:false; f2=bool:false; f3=bool:false; f4=bool:false; t1=bool:true; t2=bool:true", ""},
        {"vector tags, extra fields ignored",
         R"(<param name="p" type="vec2" value="0.1,2,9"/><param name="c" type="color" value="1,0.5,0"/>
            <param name="v" type="vec3" value="1, 2 ,3"/><param name="q" type="vec4" value="1,2,3,4"/>
            <param name="r" type="color_rgba" value="0.5,0.5,0.5,0.25"/>)",
         "c=vec3:1,0.5,0; p=vec2:0.100000001,2; q=vec4:1,2,3,4; r=vec4:0.5,0.5,0.5,0.25; v=vec3:1,2,3", ""},
        {"texts",
         R"(<param name="s" type="string" value="a &amp; b"/><param name="f" type="filepath" value="/x y/z.cube"/>
            <param name="e" type="string"/>)",
         "e=string:; f=string:/x y/z.cube; s=string:a & b", ""},
        {"short vectors are dropped silently",
         R"(<param name="a" type="vec3" value="1,2"/><param name="b" type="vec2" value="1"/>
            <param name="c" type="vec4" value="1,2,3"/><param name="d" type="color" value=""/>
            <param name="e" type="vec2" value="1,"/><param name="ok" type="vec2" value="1,2"/>)",
         "ok=vec2:1,2", ""},
        {"unknown tags and nameless entries are ignored",
         R"(<param name="a" type="curve" value="1"/><param name="b" value="1"/>
            <param name="" type="int" value="1"/><param type="int" value="2"/><param name="ok" type="int" value="5"/>)",
         "ok=int:5", ""},
        {"bad numbers are skipped with a message, the rest still load",
         R"(<param name="count" type="int" value="abc"/><param name="big" type="int" value="99999999999"/>
            <param name="amount" type="float" value=""/><param name="vec" type="vec3" value="1,x,3"/>
            <param name="wide" type="vec2" value="1e39,0"/><param name="plusminus" type="int" value="+-1"/>
            <param name="hole" type="vec2" value="1,,"/><param name="ok" type="float" value="2"/>)",
         "ok=double:2",
         "'count': no number in 'abc'|'big': number out of range in '99999999999'|'amount': no number in ''|"
         "'vec': no number in 'x'|'wide': number out of range in '1e39'|'plusminus': no number in '+-1'|"
         "'hole': no number in ''|"},
        {"non-finite numbers are skipped with a message",
         R"(<param name="n" type="float" value="nan"/><param name="i" type="double" value="-inf"/>
            <param name="h" type="float" value="1e999"/><param name="v" type="vec2" value="1,infinity"/>)",
         "",
         "'n': not a finite number: 'nan'|'i': not a finite number: '-inf'|'h': number out of range in '1e999'|"
         "'v': not a finite number: 'infinity'|"},
        {"a later duplicate wins; a bad later duplicate keeps the earlier value",
         R"(<param name="a" type="float" value="1"/><param name="a" type="int" value="2"/>
            <param name="b" type="float" value="3"/><param name="b" type="float" value="bad"/>)",
         "a=int:2; b=double:3", "'b': no number in 'bad'|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made afresh for each case, so the lines read below come from this case's load.
        TestLog log;
        TempDir dir;
        writeText(dir.file("p.xml"), presetFile(c.params));
        std::string effect, version;
        // The meta outputs are not checked here; the next test covers them.
        PresetValues values = PresetManager::loadPreset(dir.file("p.xml"), effect, version);
        EXPECT_EQ(describe(values), c.expected);

        std::string messages;
        const std::string text = log.text();
        // Collects the rest of every failure line, each closed with '|', so the comparison checks
        // count, order and wording together.
        const std::string prefix = "[INFO] Failed to parse preset param ";
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
            size_t start = at + prefix.size();
            messages += text.substr(start, text.find('\n', start) - start) + "|";
        }
        EXPECT_EQ(messages, c.messages);
        // Exactly one success line per load, and its count is the number of entries kept, so
        // skipped entries still allow a success line.
        EXPECT_EQ(count(text, "[INFO] Preset loaded: " + dir.file("p.xml") + " (" + std::to_string(values.size()) +
                                  " parameters)\n"),
                  1);
    }
}

// When meta is present both outputs are overwritten, with an empty string for a missing child;
// without meta the caller's strings stay. A missing parameters element gives zero entries while
// meta is still read.
TEST(PresetReading, MetaSetsTheCallersStringsOnlyWhenPresent) {
    const struct {
        const char* what;
        const char* body;
        const char* effect;
        const char* version;
        size_t entries;
    } cases[] = {
        {"meta", "<meta><effect>Glow</effect><version>1.2</version></meta><parameters/>", "Glow", "1.2", 0},
        {"meta without version", "<meta><effect>Glow</effect></meta>", "Glow", "", 0},
        {"no meta", R"(<parameters><param name="a" type="int" value="1"/></parameters>)", "caller", "caller-v", 1},
        {"no parameters element", "<meta><effect>E</effect><version>V</version></meta>", "E", "V", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeText(dir.file("p.xml"), std::string("<preset>") + c.body + "</preset>");
        // Non-empty starting values make an untouched output visible.
        std::string effect = "caller", version = "caller-v";
        EXPECT_EQ(PresetManager::loadPreset(dir.file("p.xml"), effect, version).size(), c.entries);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(version, c.version);
    }
}

// Every file-level failure gives an empty map and an ERROR line naming the path, while a file of
// exactly the size limit still loads.
TEST(PresetReading, FileLevelFailuresGiveAnEmptyMapAndTheirMessage) {
    TempDir dir;
    const std::string one = R"(<param name="a" type="int" value="1"/>)";
    // Exactly at the size limit still loads; one byte more is refused.
    std::string atLimit = presetFile(one);
    const size_t limit = static_cast<size_t>(PresetManager::MAX_PRESET_FILE_BYTES);
    // The comment markers add 7 bytes, so padding with the limit minus the current size minus 7
    // gives exactly the limit.
    atLimit += "<!--" + std::string(limit - atLimit.size() - 7, 'x') + "-->";
    ASSERT_EQ(atLimit.size(), limit);
    writeText(dir.file("limit.xml"), atLimit);
    // One trailing space makes this file one byte over the limit.
    writeText(dir.file("over.xml"), atLimit + " ");
    // Well-formed XML with another root element.
    writeText(dir.file("other_root.xml"), "<look><parameters>" + one + "</parameters></look>");
    // Unclosed elements, so the XML does not parse.
    writeText(dir.file("broken.xml"), "<preset><parameters>" + one);
    writeText(dir.file("empty.xml"), "");
    // A directory with a preset's name must fail like a missing file.
    ASSERT_EQ(mkdir(dir.file("folder.xml").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.xml").c_str(), 0644), 0);  // must not block the reader

    const struct {
        const char* file;
        size_t entries;
        const char* message;
    } cases[] = {
        {"limit.xml", 1, "[INFO] Preset loaded: "},
        {"over.xml", 0, "[ERROR] Failed to load preset file: "},
        {"other_root.xml", 0, "[ERROR] Invalid preset file (no <preset> root): "},
        {"broken.xml", 0, "[ERROR] Failed to load preset file: "},
        {"empty.xml", 0, "[ERROR] Failed to load preset file: "},
        {"missing.xml", 0, "[ERROR] Failed to load preset file: "},
        {"folder.xml", 0, "[ERROR] Failed to load preset file: "},
        {"fifo.xml", 0, "[ERROR] Failed to load preset file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TestLog log;
        std::string effect, version;
        EXPECT_EQ(PresetManager::loadPreset(dir.file(c.file), effect, version).size(), c.entries);
        // A success line goes on with " (" and the count, while a failure line ends right after
        // the path, so the match also tells the two outcomes apart.
        EXPECT_NE(log.text().find(c.message + dir.file(c.file) + (c.entries ? " (" : "\n")), std::string::npos)
            << log.text();
    }
    TestLog log;
    std::string effect, version;
    PresetManager::loadPreset(dir.file("over.xml"), effect, version);
    // The size refusal also logs the limit itself, 1048576 bytes.
    EXPECT_NE(log.text().find("larger than the preset size limit of 1048576 bytes"), std::string::npos);
}

// A save then a load: doubles come back unchanged, vector components come back narrowed to float
// so offset reads 0.100000001, the filepath entry reads back as a string, and text with a quote,
// markup characters and a tab survives the escaping.
TEST(PresetReading, EverySavedTypeReadsBackAsWritten) {
    TempDir dir;
    PresetValues values;
    values["amount"] = ParameterValue(0.1);
    values["gain"] = ParameterValue(1e-7);
    values["count"] = ParameterValue(-12);
    values["pick"] = ParameterValue(1);
    values["enabled"] = ParameterValue(true);
    values["offset"] = ParameterValue(0.1, 2.0);
    values["axis"] = ParameterValue(1.0, -2.5, 3.25);
    values["tint"] = ParameterValue(1.0, 0.5, 0.0);
    values["fill"] = ParameterValue(0.1, 0.2, 0.3, 1.0);
    values["caption"] = ParameterValue("quote \" and <tag> & tab\t");
    values["lut"] = ParameterValue("/x/y.cube");
    values["audio_gain_1"] = ParameterValue(0.5);
    values["_flush_cache_counter"] = ParameterValue(4);
    values["stem_model"] = ParameterValue("htdemucs");
    values["z_toggle"] = ParameterValue(false);
    ASSERT_TRUE(PresetManager::savePreset(dir.file("p.xml"), "Preset Fixture", "2.1", values, fixtureDefinition()));

    std::string effect, version;
    PresetValues loaded = PresetManager::loadPreset(dir.file("p.xml"), effect, version);
    // The effect and version are read back from the saved meta.
    EXPECT_EQ(effect, "Preset Fixture");
    EXPECT_EQ(version, "2.1");
    EXPECT_EQ(describe(loaded),
              "_flush_cache_counter=int:4; amount=double:0.10000000000000001; audio_gain_1=double:0.5; "
              "axis=vec3:1,-2.5,3.25; caption=string:quote \" and <tag> & tab\t; count=int:-12; enabled=bool:true; "
              "fill=vec4:0.100000001,0.200000003,0.300000012,1; gain=double:9.9999999999999995e-08; "
              "lut=string:/x/y.cube; offset=vec2:0.100000001,2; pick=int:1; stem_model=string:htdemucs; "
              "tint=vec3:1,0.5,0; z_toggle=bool:false");
}
