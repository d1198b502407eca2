// Who may talk to the server, for every address it may listen on: the Host
// and Origin rules beyond what one server on 127.0.0.1 shows over HTTP.
#include <gtest/gtest.h>

#include "host/serve/AccessCheck.h"

using namespace ofxhost::serve;

TEST(AccessCheck, HostAndOriginMustNameTheServer) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string bind, host, origin;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "127.0.0.1:8765", "", true},
        {"127.0.0.1", "[::1]:8765", "http://localhost:8765", true},
        {"127.0.0.1", "127.0.0.1", "", false},  // no port
        {"127.0.0.1", "127.0.0.2:8765", "", false},
        {"127.0.0.1", "localhost.example.com:8765", "", false},
        {"127.0.0.1", "127.0.0.1:8765", "null", false},
        {"127.0.0.1", "127.0.0.1:8765", "http://127.0.0.1:8765/", false},
        {"::1", "[::1]:8765", "", true},
        {"192.168.1.20", "192.168.1.20:8765", "http://192.168.1.20:8765", true},
        {"192.168.1.20", "192.168.1.21:8765", "", false},
        // Listening everywhere: any address of the machine, never a name
        // (a name could be pointed at us by another site).
        {"0.0.0.0", "10.0.0.5:8765", "http://10.0.0.5:8765", true},
        {"0.0.0.0", "[fe80::1]:8765", "", true},
        {"0.0.0.0", "attacker.example:8765", "", false},
        {"0.0.0.0", "10.0.0.5:9999", "", false},
    };
    for (const Case& c : cases) {
        const AccessRules rules{token, 8765, c.bind};
        EXPECT_EQ(refusal(rules, c.host, c.origin, token).empty(), c.allowed)
            << c.bind << " Host " << c.host << " Origin " << c.origin;
    }
}

TEST(AccessCheck, TokensAreRandomAndComparedWhole) {
    std::string error;
    const std::string a = newToken(error), b = newToken(error);
    ASSERT_EQ(a.size(), 32u) << error;
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(sameToken(a, a));
    for (const std::string& wrong : {std::string(), a.substr(1), a + "0", std::string(32, '0'), b})
        EXPECT_FALSE(sameToken(wrong, a)) << wrong;
    EXPECT_FALSE(sameToken("", "")) << "an empty token lets nobody in";
}

TEST(AccessCheck, LoopbackAddresses) {
    for (const char* a : {"127.0.0.1", "127.1.2.3", "localhost", "::1", "[::1]"}) EXPECT_TRUE(isLoopback(a)) << a;
    for (const char* a : {"0.0.0.0", "::", "192.168.0.1", "example.com"}) EXPECT_FALSE(isLoopback(a)) << a;
}
