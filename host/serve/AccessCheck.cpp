/*
 * Makes the server's access token and decides for each request whether its Host, Origin and token
 * let it pass. refusal builds the allowed Host set from the port and bound address, also accepting
 * any address literal on that port when bound to a wildcard. Origin is checked against the same
 * set, and the token last, so the first failing check is the one reported. isLoopback separately
 * classifies a listening address.
 */
#include "host/serve/AccessCheck.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ofxhost::serve {

namespace {

// "[::1]" for an IPv6 address, as a Host header writes it.
std::string hostForm(const std::string& address) {
    // An address with ':' not yet bracketed is IPv6 and gets brackets: "::1" becomes "[::1]".
    return address.find(':') != std::string::npos && address.front() != '[' ? "[" + address + "]" : address;
}

// Listening on every address: any address literal of this machine may be
// used, but no name, so that a name pointed at us cannot reach the page.
bool isWildcard(const std::string& address) { return address == "0.0.0.0" || address == "::" || address == "[::]"; }

// The header must end in exactly ":PORT" with something before it; "[fe80::1]:8080" is stripped to
// fe80::1 and parsed as IPv6, and buf fits either address size.
bool isAddressLiteral(const std::string& hostHeader, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (hostHeader.size() <= suffix.size() ||
        hostHeader.compare(hostHeader.size() - suffix.size(), suffix.size(), suffix))
        return false;
    std::string a = hostHeader.substr(0, hostHeader.size() - suffix.size());
    if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, a.c_str(), buf) == 1 || inet_pton(AF_INET6, a.c_str(), buf) == 1;
}

}  // namespace

std::string newToken(std::string& error) {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop fills the rest; EINTR is
        // retried and any other failure gives an empty token.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error = std::string("no random numbers: ") + std::strerror(errno), "";
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High nibble first, so byte 0xa3 becomes "a3"; 16 bytes give 32 digits.
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool sameToken(const std::string& given, const std::string& token) {
    // A length mismatch marks a difference up front, yet the loop still runs over all of token,
    // using 0 for missing characters; an empty token never matches.
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return differ == 0 && !token.empty();
}

std::vector<std::string> allowedHosts(const AccessRules& rules) {
    const std::string port = ":" + std::to_string(rules.port);
    std::vector<std::string> hosts = {"127.0.0.1" + port, "localhost" + port, "[::1]" + port};
    if (!isWildcard(rules.bind)) {
        const std::string own = hostForm(rules.bind) + port;
        if (std::find(hosts.begin(), hosts.end(), own) == hosts.end()) hosts.push_back(own);
    }
    return hosts;
}

std::string refusal(const AccessRules& rules, const std::string& host, const std::string& origin,
                    const std::string& tokenGiven) {
    const std::vector<std::string> hosts = allowedHosts(rules);
    const auto known = [&](const std::string& h) {
        return std::find(hosts.begin(), hosts.end(), h) != hosts.end() ||
               (isWildcard(rules.bind) && isAddressLiteral(h, rules.port));
    };
    if (!known(host)) return "this server answers only to its own address, not to Host '" + host + "'";
    if (!origin.empty() && (origin.rfind("http://", 0) != 0 || !known(origin.substr(7))))
        return "requests from the page at '" + origin + "' are not allowed";
    // A missing token and a wrong one get different messages.
    if (tokenGiven.empty()) return "a token is needed: open the address ofxhost serve printed, with its ?token=";
    if (!sameToken(tokenGiven, rules.token)) return "the token is wrong: open the address ofxhost serve printed";
    return "";
}

bool isLoopback(const std::string& address) {
    if (address == "localhost" || address == "::1" || address == "[::1]") return true;
    in_addr v4{};
    // After ntohl the top byte is the first octet, so any 127.x.x.x counts; IPv6 addresses other
    // than ::1 never do.
    return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace ofxhost::serve
