// Who may talk to the server: requests that carry its token, address it by
// one of its own names (Host) and, when a browser says where they come
// from, come from its own page (Origin). This keeps other web pages in the
// same browser, and other sites through DNS rebinding, from driving the
// plug-in.
#pragma once

#include <string>
#include <vector>

namespace ofxhost::serve {

// 32 hexadecimal digits from the system's random source; empty with error
// when there is none.
std::string newToken(std::string& error);

// Compares in a time that does not depend on where the texts differ.
bool sameToken(const std::string& given, const std::string& token);

struct AccessRules {
    std::string token;
    int port = 0;
    std::string bind;  // the address listened on
};

// The Host header values the server answers to: 127.0.0.1:PORT,
// localhost:PORT, [::1]:PORT and the bound address's.
std::vector<std::string> allowedHosts(const AccessRules& rules);

// Empty when the request may pass, else why not (for a 403).
// tokenGiven: the query's or the X-Preview-Token header's; origin: empty
// when the request has none.
std::string refusal(const AccessRules& rules, const std::string& host, const std::string& origin,
                    const std::string& tokenGiven);

// True for an address only this machine reaches.
bool isLoopback(const std::string& address);

}  // namespace ofxhost::serve
