// Every way a definition is rejected, with the exact text an effect author
// sees, through both entry points.

#include <gtest/gtest.h>

#include <string>

#include "DefinitionTestSupport.h"

namespace {

// Checks every way a definition is rejected, with the exact text, through both entries.
// embeddedError runs the embedded entry and returns its reason, prefixed "Failed to parse embedded
// XML: ". fileError returns what the file entry throws, most often the bare message. Section
// failures share one table and one loop. The other tests cover document-level failures, where the
// entries word things differently, the cap on kernel executions, and kernel errors in forms only
// the file entry reads. kParams declares a double and a choice for ui and condition cases to
// reference.
const std::string kParams =
    "<parameters>"
    "<parameter name=\"gain\" type=\"double\"/>"
    "<parameter name=\"mode\" type=\"choice\"><option value=\"a\"/></parameter>"
    "</parameters>";

// Writes count well-formed float buffers named b0, b1 and on, then extra inside the same section,
// for probing the limit of eight.
std::string deviceBuffers(int count, const std::string& extra = "") {
    std::string body = "<device_buffers>";
    for (int i = 0; i < count; ++i) {
        body += "<buffer name=\"b" + std::to_string(i) + "\" type=\"float\" count=\"image\"/>";
    }
    return body + extra + "</device_buffers>";
}

// A point overlay with `depth` vectors nested inside one another.
std::string deepOverlays(int depth) {
    // Each step wraps the previous nesting, so depth 2 gives <vector><vector></vector></vector>
    // inside one point overlay. The table shows 32 levels pass and 40 are refused.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<vector>";
        close = "</vector>" + close;
    }
    return "<overlays><point param=\"p\">" + open + close + "</point></overlays>";
}

// One section failure: a label for test output, the section text and the bare expected message.
struct RejectCase {
    const char* what;
    std::string body;  // inside <effect>, before <pipeline/>
    std::string message;
};

// Section failures: the file entry throws the message, the embedded entry
// reports it behind "Failed to parse embedded XML: ". An empty message marks
// a document that must be accepted.
const RejectCase kSectionCases[] = {
    {"input name", "<inputs><source label=\"x\"/></inputs>", "Input source must have a name attribute"},
    {"texture name", "<resources><texture file=\"a.exr\"/></resources>", "Resource texture must have a name attribute"},
    {"texture file", "<resources><texture name=\"t\"/></resources>", "Resource texture must have a file attribute"},
    {"parameter name", "<parameters><parameter type=\"double\"/></parameters>", "Parameter must have a name attribute"},
    {"parameter type", "<parameters><parameter name=\"p\"/></parameters>", "Parameter must have a type attribute"},
    {"option value", "<parameters><parameter name=\"p\" type=\"choice\"><option label=\"A\"/></parameter></parameters>",
     "Option must have a value attribute"},
    {"component name",
     "<parameters><parameter name=\"p\" type=\"vec2\"><component default=\"1\"/></parameter></parameters>",
     "Component must have a name attribute"},
    {"empty top-level ref", kParams + "<ui><parameter></parameter></ui>",
     "Top-level parameter reference in <ui> cannot be empty"},
    {"unknown top-level ref", kParams + "<ui><parameter>nope</parameter></ui>",
     "Referenced top-level parameter does not exist: nope"},
    {"group name", kParams + "<ui><group><parameter>gain</parameter></group></ui>", "group must have a name attribute"},
    {"column name", kParams + "<ui><group name=\"g\"><column><parameter>gain</parameter></column></group></ui>",
     "Column must have a name attribute"},
    {"empty group ref", kParams + "<ui><group name=\"g\"><parameter/></group></ui>",
     "Parameter reference cannot be empty"},
    {"unknown group ref", kParams + "<ui><group name=\"g\"><parameter>nope</parameter></group></ui>",
     "Referenced parameter does not exist: nope"},
    {"unknown column ref",
     kParams + "<ui><group name=\"g\"><column name=\"c\"><parameter>nope</parameter></column></group></ui>",
     "Referenced parameter does not exist: nope"},
    {"empty group", kParams + "<ui><group name=\"g\"/></ui>",
     "group must contain either columns or direct parameter references"},
    {"page name", "<pages><page/></pages>", "<page> must have a name attribute"},
    {"empty page group", "<pages><page name=\"P\"><group/></page></pages>",
     "<group> reference in <page> 'P' cannot be empty"},
    {"unknown page group",
     kParams + "<ui><group name=\"Mode\"><parameter>mode</parameter></group>"
               "<group name=\"Inject Constants\"><parameter>gain</parameter></group></ui>"
               "<pages><page name=\"Main\"><group>Missing</group></page></pages>",
     "Unknown group 'Missing' referenced in <page> 'Main'. Available groups: 'Inject Constants', 'Mode'"},
    {"unknown page element", "<pages><page name=\"P\"><column/></page></pages>",
     "Unknown element <column> in <page> 'P'. Valid elements: <group>, <top-level/>"},
    {"accumulation name", "<accumulation_buffers><buffer/></accumulation_buffers>",
     "Accumulation buffer must have a name attribute"},
    {"accumulation duplicate", "<accumulation_buffers><buffer name=\"h\"/><buffer name=\"h\"/></accumulation_buffers>",
     "Duplicate accumulation buffer name: h"},
    {"device name", "<device_buffers><buffer type=\"float\" count=\"1\"/></device_buffers>",
     "Device buffer must have a name attribute"},
    {"device type", "<device_buffers><buffer name=\"d\" count=\"1\"/></device_buffers>",
     "Device buffer 'd' must have a type attribute"},
    {"device bad type", "<device_buffers><buffer name=\"d\" type=\"double\" count=\"1\"/></device_buffers>",
     "Device buffer 'd' has invalid type 'double'. Valid types: float, float2, float3, float4, int, uint32, uint64"},
    {"device count", "<device_buffers><buffer name=\"d\" type=\"int\"/></device_buffers>",
     "Device buffer 'd' must have a count attribute"},
    {"device duplicate",
     "<device_buffers><buffer name=\"d\" type=\"int\" count=\"1\"/>"
     "<buffer name=\"d\" type=\"int\" count=\"2\"/></device_buffers>",
     "Duplicate device buffer name: d"},
    {"eight device buffers", deviceBuffers(8), ""},
    {"nine device buffers", deviceBuffers(9), "Too many device buffers (9). Maximum is 8"},
    // Every buffer is validated before the count is looked at.
    {"ninth buffer invalid", deviceBuffers(8, "<buffer name=\"n\" type=\"float\"/>"),
     "Device buffer 'n' must have a count attribute"},
    {"condition parameter", kParams + "<identity_conditions><condition/></identity_conditions>",
     "Condition must have a parameter element"},
    {"condition name",
     kParams + "<identity_conditions><condition><parameter operator=\"equal\"/></condition>"
               "</identity_conditions>",
     "Parameter in condition must have a name attribute"},
    {"condition operator",
     kParams + "<identity_conditions><condition><parameter name=\"gain\"/></condition>"
               "</identity_conditions>",
     "Parameter in condition must have an operator attribute"},
    {"condition unknown",
     kParams + "<identity_conditions><condition><parameter name=\"x\" operator=\"equal\"/>"
               "</condition></identity_conditions>",
     "Referenced parameter does not exist: x"},
    {"runaway overlay nesting", deepOverlays(40), "Overlays nested more than 32 levels deep"},
    {"deep but sane overlay nesting", deepOverlays(32), ""},
    {"comma number", "<parameters><parameter name=\"tint\" type=\"color\" default=\"0.5,abc,1\"/></parameters>",
     "Invalid number 'abc' in parameter 'tint'"},
};

// Rejected cases are checked through both entries, accepted ones through the embedded entry only.
// Two rules show in the table. Eight device buffers pass and nine fail, but a bad ninth buffer
// reports its own fault first. An unknown page group lists the available groups in sorted order,
// not declaration order.
TEST(DefinitionRejects, SectionFailuresCarryTheirExactMessage) {
    for (const RejectCase& c : kSectionCases) {
        // <pipeline/> is appended because the embedded entry needs a pipeline section; the file
        // entry gets the same document.
        const std::string document = effectDocument(c.body + "<pipeline/>");
        XMLEffectDefinition definition;
        const std::string embedded = embeddedError(definition, document);
        if (c.message.empty()) {
            EXPECT_EQ(embedded, "") << c.what;
            continue;
        }
        EXPECT_EQ(embedded, "Failed to parse embedded XML: " + c.message) << c.what;
        EXPECT_EQ(fileError(document), c.message) << c.what;
    }
}

// Failures outside the sections: a missing name or category, no effect element, malformed XML, and
// text that is not valid UTF-8. Invalid UTF-8 is reported with the element holding it, whether in
// an attribute or element text. The entries differ in wording here, so each case gives both texts.
// An empty file text means the file entry accepts the document.
TEST(DefinitionRejects, MetadataAndDocumentFailures) {
    struct Case {
        const char* what;
        std::string document;
        std::string embedded;  // the reported reason, as logged
        std::string file;      // the file entry's exception text
    };
    const Case cases[] = {
        {"no name", "<effect category=\"c\"><pipeline/></effect>",
         "Failed to parse embedded XML: Effect must have a name attribute", "Effect must have a name attribute"},
        {"no category", "<effect name=\"n\"><pipeline/></effect>",
         "Failed to parse embedded XML: Effect must have a category attribute",
         "Effect must have a category attribute"},
        {"no effect element", "<plugin name=\"n\"/>", "Embedded XML does not contain an effect element",
         "XML file does not contain an effect element"},
        {"syntax error", "<effect name=\"n\"", "Failed to parse embedded XML: Error parsing start element tag",
         "Failed to load XML file: Error parsing start element tag"},
        // Text that is not UTF-8 would break every consumer of the names.
        {"invalid UTF-8", effectDocument("<parameters><parameter name=\"ga\xFFin\" type=\"int\"/></parameters>"),
         "Failed to parse embedded XML: Invalid UTF-8 text in <parameter>", "Invalid UTF-8 text in <parameter>"},
        {"truncated UTF-8 text", effectDocument("<description>caf\xC3</description>"),
         "Failed to parse embedded XML: Invalid UTF-8 text in <description>", "Invalid UTF-8 text in <description>"},
        {"UTF-16 surrogate", effectDocument("<inputs><source name=\"\xED\xA0\x80\"/></inputs>"),
         "Failed to parse embedded XML: Invalid UTF-8 text in <source>", "Invalid UTF-8 text in <source>"},
        // Only the embedded entry requires the pipeline section.
        {"no pipeline", "<effect name=\"n\" category=\"c\"/>",
         "Failed to parse embedded XML: Effect must have a <pipeline> section with <process> children", ""},
    };
    for (const Case& c : cases) {
        XMLEffectDefinition definition;
        // A fresh definition per case keeps fields from the previous case out of the result.
        EXPECT_EQ(embeddedError(definition, c.document), c.embedded) << c.what;
        EXPECT_EQ(fileError(c.document), c.file) << c.what;
    }

    XMLEffectDefinition definition;
    std::string reason;
    // A null pointer is refused before any parsing, with the reason written through the second
    // argument.
    EXPECT_FALSE(definition.parseFromEmbeddedXML(nullptr, &reason));
    EXPECT_EQ(reason, "Embedded XML content is null");
    // An empty document yields the XML reader's own message behind the load prefix.
    EXPECT_EQ(fileError(""), "Failed to load XML file: No document element found");
    // Well-formed multi-byte text passes.
    EXPECT_EQ(fileError(effectDocument("<description>caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x94\xB5</description>")), "");
    // A directory path fails to load. EXPECT_THROW makes sure it throws, and the block below
    // checks the text on a fresh definition.
    EXPECT_THROW(definition.parseXML("/tmp"), std::runtime_error);
    try {
        XMLEffectDefinition folder;
        folder.parseXML("/tmp");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to load XML file: is a directory");
    }
}

// The reason is logged at ERROR level. What was read before the failing parameter stays in the
// definition: the effect name effectDocument writes and the one input.
TEST(DefinitionRejects, EmbeddedFailureIsLoggedAtErrorAndKeepsEarlierFields) {
    TestLog log;
    XMLEffectDefinition definition;
    EXPECT_FALSE(definition.parseFromEmbeddedXML(
        effectDocument("<inputs><source name=\"Source\"/></inputs><parameters><parameter name=\"p\"/></parameters>")
            .c_str()));
    EXPECT_NE(log.text().find("[ERROR] Failed to parse embedded XML: Parameter must have a type attribute\n"),
              std::string::npos);
    EXPECT_EQ(definition.getName(), "Test");
    ASSERT_EQ(definition.getInputs().size(), 1u);
}

// Executions are clamped instead of failing the parse. 99999999999, beyond a 32-bit int, becomes
// 256 and logs an ERROR line. 256 itself is kept. -99999999999 becomes 0.
TEST(DefinitionRejects, KernelExecutionsAreCappedLikeTheOtherCounts) {
    TestLog log;
    XMLEffectDefinition definition;
    ASSERT_EQ(embeddedError(definition,
                            effectDocument("<pipeline><process><cuda file=\"A\" executions=\"99999999999\"/>"
                                           "<cuda file=\"B\" executions=\"256\"/>"
                                           "<cuda file=\"C\" executions=\"-99999999999\"/></process></pipeline>")),
              "");
    EXPECT_EQ(definition.getPipelines()[0].kernels[0].executions, 256);
    EXPECT_EQ(definition.getPipelines()[0].kernels[1].executions, 256);
    // Below 1 the kernel does not run, however far below.
    EXPECT_EQ(definition.getPipelines()[0].kernels[2].executions, 0);
    EXPECT_NE(log.text().find("[ERROR] Kernel 'A' executions 99999999999 - capped at 256\n"), std::string::npos);
}

// A count dispatch without a buffer attribute is refused, naming the kernel by its file.
TEST(DefinitionRejects, KernelFailures) {
    const std::string countWithoutBuffer =
        effectDocument("<pipeline><process><cuda file=\"Scatter\" dispatch=\"count\"/></process></pipeline>");
    XMLEffectDefinition definition;
    EXPECT_EQ(embeddedError(definition, countWithoutBuffer),
              "Failed to parse embedded XML: Kernel 'Scatter' has dispatch=\"count\" but no buffer attribute");

    // The older file-only forms.
    EXPECT_EQ(fileError(effectDocument("<pipeline><step executions=\"2\"/></pipeline>")),
              "Pipeline step must have a name attribute");
    // In the older step form every kernel inside <kernels> needs a file attribute.
    EXPECT_EQ(fileError(effectDocument("<pipeline><step name=\"s\"><kernels><cuda/></kernels></step></pipeline>")),
              "Kernel must have a file attribute");
    // The kernels section is checked kernel by kernel, so a valid first entry does not save an
    // invalid second.
    EXPECT_EQ(fileError(effectDocument("<kernels><cuda file=\"A\"/><opencl/></kernels>")),
              "Kernel must have a file attribute");
    // Without a file attribute the kernel name in the message is empty.
    EXPECT_EQ(fileError(effectDocument("<pipelines><process><metal dispatch=\"count\"/></process></pipelines>")),
              "Kernel '' has dispatch=\"count\" but no buffer attribute");
}

}  // namespace
