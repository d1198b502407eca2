// Default page synthesis and the lookups that compute over a parsed
// definition.

#include <algorithm>
#include <climits>

#include "definition/XMLEffectDefinition.h"
#include "core/Logger.h"

namespace {

// Height of one column in rows. A two-row control uses two of them, so a column holds five one-row
// controls, or two two-row controls and one one-row control.
constexpr int kRowsPerColumn = 5;
// Width of a page in columns. A group that would push a page past six columns starts a new page,
// unless the page is still empty.
constexpr int kColumnsPerPage = 6;

// Columns needed to stack the weights in order, a new column opening
// whenever the next weight would overflow the current one.
int columnCount(const std::vector<int>& weights) {
    if (weights.empty()) return 0;
    int columns = 1;
    int height = 0;
    for (int weight : weights) {
        if (height + weight > kRowsPerColumn) {
            ++columns;
            height = weight;
        } else {
            height += weight;
        }
    }
    return columns;
}

}  // namespace

void XMLEffectDefinition::synthesizeDefaultPages() {
    // Explicit pages always win. After one run uiPages is non-empty, so a second call changes
    // nothing.
    if (!uiPages.empty()) return;
    if (uiGroups.empty() && uiTopLevelParams.empty()) return;
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "synthesizeDefaultPages: auto-generating page layout from %zu groups", uiGroups.size());

    // Two-row controls take twice the room of everything else.
    auto weightOf = [this](const std::string& paramName) {
        // A name missing from parameterIndex counts as one row.
        auto it = parameterIndex.find(paramName);
        if (it == parameterIndex.end()) return 1;
        const std::string& type = parameters[it->second].type;
        return (type == "vec2" || type == "choice") ? 2 : 1;
    };

    // The first page is "Main" and later ones are "Page 2", "Page 3" and so on, numbered by
    // pageNumber.
    UIPageDef page{"Main", {}};
    int pageNumber = 1;
    int usedColumns = 0;
    // Pushes a copy of page, so page can be reassigned for the next page right afterwards.
    auto finishPage = [&] {
        uiPages.push_back(page);
        log.logMessage(LOG_INFO, "  Synthesized page '%s' with %zu group(s), %d columns", page.name.c_str(),
                       page.items.size(), usedColumns);
    };

    // The top-level block always opens the Main page, and its columns count against that page's
    // width.
    if (!uiTopLevelParams.empty()) {
        std::vector<int> weights;
        for (const UIParameterDef& ref : uiTopLevelParams) weights.push_back(weightOf(ref.name));
        page.items.push_back(UIPageItemDef{UIPageItemDef::KIND_TOP_LEVEL, ""});
        usedColumns += columnCount(weights);
    }

    for (const UIGroupDef& group : uiGroups) {
        std::vector<int> weights;
        for (const UIColumnDef& column : group.columns) {
            for (const UIParameterDef& ref : column.parameters) weights.push_back(weightOf(ref.name));
        }
        for (const UIParameterDef& ref : group.parameters) weights.push_back(weightOf(ref.name));
        // A group whose columns hold no references still takes one column, so it still shows up on
        // a page.
        const int columns = weights.empty() ? 1 : columnCount(weights);

        // With used 4 and a group of 3, 7 > 6 starts a new page. The usedColumns > 0 test puts a
        // group wider than six columns alone on a fresh page instead of leaving an empty page
        // before it.
        if (usedColumns > 0 && usedColumns + columns > kColumnsPerPage) {
            finishPage();
            ++pageNumber;
            page = UIPageDef{"Page " + std::to_string(pageNumber), {}};
            usedColumns = 0;
        }
        page.items.push_back(UIPageItemDef{UIPageItemDef::KIND_GROUP, group.name});
        usedColumns += columns;
    }
    if (!page.items.empty()) finishPage();

    log.logMessage(LOG_INFO, "synthesizeDefaultPages: created %zu page(s) from %zu groups", uiPages.size(),
                   uiGroups.size());
}

// Looks the name up through parameterIndex. If parseParameters saw the same name twice, the index
// points at the later entry, so that entry is returned.
const XMLEffectDefinition::ParameterDef& XMLEffectDefinition::getParameter(const std::string& paramName) const {
    auto it = parameterIndex.find(paramName);
    if (it == parameterIndex.end()) throw std::out_of_range("Parameter not found: " + paramName);
    return parameters.at(it->second);
}

// Matches the platform text exactly, so case matters. The result keeps the order of kernels.
std::vector<XMLEffectDefinition::KernelDef> XMLEffectDefinition::getKernelsForPlatform(
    const std::string& platform) const {
    std::vector<KernelDef> result;
    for (const KernelDef& kernel : kernels) {
        if (kernel.platform == platform) result.push_back(kernel);
    }
    return result;
}

std::vector<XMLEffectDefinition::KernelDef> XMLEffectDefinition::getKernelsForPlatform(KernelPlatform platform) const {
    std::vector<KernelDef> result;
    for (const KernelDef& kernel : kernels) {
        if (kernel.platformKind == platform) result.push_back(kernel);
    }
    return result;
}

namespace {

// Adds up in long long so that many counts of up to MAX_EXECUTION_COUNT cannot overflow before the
// clamp. The total and the kernel count are logged at the default level.
int sumPasses(const std::vector<XMLEffectDefinition::KernelDef>& selected, const std::string& effectName,
              const char* platform) {
    long long sum = 0;
    for (const XMLEffectDefinition::KernelDef& kernel : selected) sum += kernel.executions;
    // The sum is never negative, because readKernelExecutions turns negative counts into 0. Only
    // INT_MAX can be reached here.
    const int total = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
    Logger::getInstance().logMessage("Effect '%s' on %s: %d total passes across %zu kernels", effectName.c_str(),
                                     platform, total, selected.size());
    return total;
}

}  // namespace

int XMLEffectDefinition::getTotalPasses(const std::string& platform) const {
    return sumPasses(getKernelsForPlatform(platform), name, platform.c_str());
}

int XMLEffectDefinition::getTotalPasses(KernelPlatform platform) const {
    // Logs under kernelPlatformName's text for the kind and selects kernels by platformKind rather
    // than by text.
    return sumPasses(getKernelsForPlatform(platform), name, kernelPlatformName(platform));
}

// Counts kernels, not passes: two kernels with executions 3 give 2 here and 6 from getTotalPasses.
int XMLEffectDefinition::getTotalKernels(const std::string& platform) const {
    return static_cast<int>(getKernelsForPlatform(platform).size());
}
