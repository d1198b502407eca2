// Which element is still open at a place in a document: what a parser that
// stops at a mismatched or missing end tag does not say.

#include <algorithm>

#include "definition/DefinitionLint.h"

namespace {

bool isNameChar(char c) { return c != '\0' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '>' && c != '/'; }

std::string nameAt(const std::string& text, size_t start) {
    size_t end = start;
    while (end < text.size() && isNameChar(text[end])) ++end;
    return text.substr(start, end - start);
}

}  // namespace

OpenTag openTagAt(const std::string& text, std::ptrdiff_t offset) {
    std::vector<OpenTag> open;
    const size_t limit = offset < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(offset));
    size_t i = 0;
    while (i < limit) {
        const size_t lt = text.find('<', i);
        if (lt == std::string::npos || lt >= limit) break;
        // Markup that opens nothing: comments, CDATA, declarations.
        const char* closer = nullptr;
        if (text.compare(lt, 4, "<!--") == 0)
            closer = "-->";
        else if (text.compare(lt, 9, "<![CDATA[") == 0)
            closer = "]]>";
        else if (text.compare(lt, 2, "<?") == 0)
            closer = "?>";
        else if (text.compare(lt, 2, "<!") == 0)
            closer = ">";
        if (closer != nullptr) {
            const size_t end = text.find(closer, lt + 2);
            if (end == std::string::npos) break;
            i = end + std::char_traits<char>::length(closer);
            continue;
        }
        if (lt + 1 < text.size() && text[lt + 1] == '/') {
            const std::string name = nameAt(text, lt + 2);
            // An end tag that closes something else is where a parser stops.
            if (open.empty() || open.back().name != name) break;
            open.pop_back();
            const size_t gt = text.find('>', lt);
            if (gt == std::string::npos) break;
            i = gt + 1;
            continue;
        }
        // A start tag: its attributes may hold '>' inside quotes.
        const std::string name = nameAt(text, lt + 1);
        size_t j = lt + 1 + name.size();
        char quote = 0;
        while (j < text.size()) {
            const char c = text[j];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++j;
        }
        if (j >= text.size()) {
            open.push_back(OpenTag{name, static_cast<std::ptrdiff_t>(lt + 1)});
            break;
        }
        if (text[j - 1] != '/') open.push_back(OpenTag{name, static_cast<std::ptrdiff_t>(lt + 1)});
        i = j + 1;
    }
    return open.empty() ? OpenTag{} : open.back();
}
