// Direct tests of support-layer pieces a host cannot easily provoke: how
// property failures map to exceptions, how the CPU window is banded, and
// the bare entry points of a plug-in binary.

#include <dlfcn.h>

#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "ofxsCore.h"
#include "ofxsProcessing.H"
#include "ofxsSupportPrivate.h"

namespace {

// ---------------------------------------------------------------------------
// Property failures

OfxStatus g_nextStatus = kOfxStatOK;
// Returns whatever status the test armed in g_nextStatus and ignores its arguments, so one setter
// serves every failure case.
OfxStatus setInt(OfxPropertySetHandle, const char*, int, int) { return g_nextStatus; }
// Writes 42 before returning the armed status, so the 0 expected on tolerated failures shows the
// wrapper does not hand back what the suite wrote, while the OK case reads 42 through.
OfxStatus getInt(OfxPropertySetHandle, const char*, int, int* value) {
    *value = 42;
    return g_nextStatus;
}

// Points the global property suite at a zeroed suite holding only the two int functions, so every
// wrapper call in these tests reaches setInt or getInt.
class PropertyFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        // Zeroing leaves every other suite entry null, so only the two int functions are callable.
        std::memset(&suite_, 0, sizeof suite_);
        suite_.propSetInt = &setInt;
        suite_.propGetInt = &getInt;
        // The previous pointer is saved before the swap so TearDown can restore it for the tests
        // that follow.
        saved_ = OFX::Private::gPropSuite;
        OFX::Private::gPropSuite = &suite_;
    }
    void TearDown() override {
        OFX::Private::gPropSuite = saved_;
        // The throw setting is changed through a static call and so outlives one test; it and the
        // armed status are reset here, or a test that turns throwing off would change the outcome
        // of later ones.
        OFX::PropertySet::setThrowOnUnsupportedProperties(true);
        g_nextStatus = kOfxStatOK;
    }
    // A non-null handle that the suite functions never dereference; a null handle is an error of
    // its own, as the last test of this group shows.
    OFX::PropertySet props_{reinterpret_cast<OfxPropertySetHandle>(0x1)};

  private:
    OfxPropertySuiteV1 suite_;
    const OfxPropertySuiteV1* saved_ = nullptr;
};

// Unknown property maps to PropertyUnknownToHost, illegal value to PropertyValueIllegalToHost, out
// of memory to std::bad_alloc, and another status, here a bad index, to the generic Suite
// exception carrying that status.
TEST_F(PropertyFailures, EachStatusThrowsItsException) {
    g_nextStatus = kOfxStatErrUnknown;
    EXPECT_THROW(props_.propSetInt("p", 1, 0), OFX::Exception::PropertyUnknownToHost);
    g_nextStatus = kOfxStatErrValue;
    EXPECT_THROW(props_.propSetInt("p", 1, 0), OFX::Exception::PropertyValueIllegalToHost);
    g_nextStatus = kOfxStatErrMemory;
    EXPECT_THROW(props_.propSetInt("p", 1, 0), std::bad_alloc);
    g_nextStatus = kOfxStatErrBadIndex;
    // A try block instead of EXPECT_THROW, because the caught exception's status must also be
    // checked.
    try {
        props_.propGetInt("p", 3);
        ADD_FAILURE() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrBadIndex);
    }
}

// The trailing false makes a failure tolerable for that one call: nothing is thrown and a read
// yields 0.
TEST_F(PropertyFailures, ToleratedFailuresThrowNothingAndReadZero) {
    g_nextStatus = kOfxStatErrBadIndex;
    EXPECT_NO_THROW(props_.propSetInt("p", 1, 0, false));
    EXPECT_EQ(props_.propGetInt("p", 0, false), 0);

    // Unknown properties can be made tolerable for every call.
    OFX::PropertySet::setThrowOnUnsupportedProperties(false);
    // With the global switch off, an unknown-property status is tolerated even without the
    // per-call flag.
    g_nextStatus = kOfxStatErrUnknown;
    EXPECT_NO_THROW(props_.propSetInt("p", 1, 0));
    EXPECT_EQ(props_.propGetInt("p", 0), 0);

    // On success the 42 comes through, so the zeros above come from the failure handling.
    g_nextStatus = kOfxStatOK;
    EXPECT_EQ(props_.propGetInt("p", 0), 42);
}

// A default-constructed set has no handle: a read throws Suite when throwing is on and yields 0
// when the call tolerates failure.
TEST_F(PropertyFailures, NullPropertySetIsAnErrorNotACrash) {
    OFX::PropertySet none;
    EXPECT_THROW(none.propGetInt("p", 0), OFX::Exception::Suite);
    EXPECT_EQ(none.propGetInt("p", 0, false), 0);
}

// ---------------------------------------------------------------------------
// Banding of the render window

TEST(TileForThread, BandsCoverTheWindowOnceAndStayBalanced) {
    struct Case {
        OfxRectI window;
        unsigned threads;
    };
    // 37 rows over 4 threads must give bands of 9 or 10; 5 rows over 2 give 2 or 3; 3 rows over 8
    // threads force empty bands; 1000 rows over 7 give 142 or 143.
    const Case cases[] = {
        {{0, 0, 10, 37}, 4}, {{-5, -3, 4, 2}, 2}, {{0, 10, 3, 13}, 8}, {{0, 0, 1, 1}, 1}, {{0, 0, 5, 1000}, 7},
    };
    for (const Case& c : cases) {
        // next holds where the following band must start, so a gap or overlap shows up as a
        // mismatch in band.y1.
        int next = c.window.y1;
        const int rows = c.window.y2 - c.window.y1;
        for (unsigned t = 0; t < c.threads; ++t) {
            const OfxRectI band = OFX::tileForThread(c.window, t, c.threads);
            EXPECT_EQ(band.x1, c.window.x1);
            EXPECT_EQ(band.x2, c.window.x2);
            EXPECT_EQ(band.y1, next) << "band " << t << " leaves a gap or overlaps";
            const int height = band.y2 - band.y1;
            EXPECT_GE(height, rows / static_cast<int>(c.threads));
            EXPECT_LE(height, rows / static_cast<int>(c.threads) + 1);
            next = band.y2;
        }
        // The last band must end at the window's y2, so together the bands cover every row once.
        EXPECT_EQ(next, c.window.y2);
    }
}

// An index equal to the count, zero threads, or a window with y2 below y1 must give an empty band
// (y1 == y2).
TEST(TileForThread, EmptyForImpossibleRequests) {
    const OfxRectI window{0, 0, 4, 4};
    for (const auto& request : {std::make_pair(0u, 0u), std::make_pair(4u, 4u)}) {
        const OfxRectI band = OFX::tileForThread(window, request.first, request.second);
        EXPECT_EQ(band.y1, band.y2);
    }
    const OfxRectI empty = OFX::tileForThread(OfxRectI{0, 5, 4, 2}, 0, 2);
    EXPECT_EQ(empty.y1, empty.y2);
}

// ---------------------------------------------------------------------------
// Bare entry points

class EntryPoints : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
        // message; RTLD_LOCAL keeps the binary's symbols out of later lookups.
        lib_ = dlopen(THROWING_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        count_ = reinterpret_cast<int (*)()>(dlsym(lib_, "OfxGetNumberOfPlugins"));
        get_ = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(lib_, "OfxGetPlugin"));
        ASSERT_NE(count_, nullptr);
        ASSERT_NE(get_, nullptr);
    }
    void TearDown() override {
        // lib_ stays null when SetUp's assertion stopped early, so dlclose only sees a real
        // handle.
        if (lib_) dlclose(lib_);
    }
    void* lib_ = nullptr;
    int (*count_)() = nullptr;
    OfxPlugin* (*get_)(int) = nullptr;
};

TEST_F(EntryPoints, DescribeEachPluginAndRejectIndicesOutOfRange) {
    ASSERT_EQ(count_(), 2);
    const OfxPlugin* second = get_(1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(second->apiVersion, 1);
    EXPECT_STREQ(second->pluginIdentifier, "org.ofxfw.test.throwing");
    EXPECT_EQ(second->pluginVersionMajor, 2u);
    EXPECT_EQ(second->pluginVersionMinor, 5u);
    EXPECT_NE(second->setHost, nullptr);
    EXPECT_NE(second->mainEntry, nullptr);
    // Repeated lookups must return the same address, so a host can keep the pointer.
    EXPECT_EQ(get_(1), second) << "the plug-in record must stay put";
    // Past the end, negative and far out of range all give null.
    EXPECT_EQ(get_(2), nullptr);
    EXPECT_EQ(get_(-1), nullptr);
    EXPECT_EQ(get_(1 << 30), nullptr);
}

// A host that calls actions before setHost, or with garbage, gets an error
// status back rather than a crash.
TEST_F(EntryPoints, ActionsWithoutAHostFailCleanly) {
    OfxPlugin* plugin = get_(0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(plugin->mainEntry(nullptr, nullptr, nullptr, nullptr), kOfxStatErrValue);

    // No host property set and a fetchSuite that returns null for every suite: setHost takes it,
    // but load and describe still report the missing feature.
    OfxHost empty{nullptr, [](OfxPropertySetHandle, const char*, int) -> const void* { return nullptr; }};
    plugin->setHost(&empty);
    EXPECT_EQ(plugin->mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(plugin->mainEntry(kOfxActionDescribe, nullptr, nullptr, nullptr), kOfxStatErrMissingHostFeature);
}

}  // namespace
