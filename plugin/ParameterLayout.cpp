// The two layouts of definition parameters: the single-page layout and the
// paged layout with tab padding.

#include <exception>
#include <map>
#include <set>
#include <string>

#include "plugin/LayoutColumns.h"
#include "core/Logger.h"
#include "plugin/ParamDefinitionGuard.h"
#include "plugin/XMLParameterManager.h"

namespace {

using UIGroupDef = XMLEffectDefinition::UIGroupDef;
using UIParameterDef = XMLEffectDefinition::UIParameterDef;

// Every parameter a group references: its columns' parameters in order, then
// its direct references.
std::vector<std::string> groupParameterNames(const UIGroupDef& group) {
    // Collects column parameters before direct ones, the same order groupColumnCount weights them
    // in. Duplicates are kept, and each is looked up again by the callers.
    std::vector<std::string> names;
    for (const auto& column : group.columns) {
        for (const auto& ref : column.parameters) names.push_back(ref.name);
    }
    for (const auto& ref : group.parameters) names.push_back(ref.name);
    return names;
}

// One empty padding column: a disabled group holding five disabled switches,
// so a page-tab host fills the column with blank rows.
void addPaddingColumn(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, int index) {
    // The index runs across all pages (paddingIndex in createAndOrganizeWithPages), which keeps
    // the "_pad_N" names distinct. A clash with a definition parameter throws through
    // defineNewParam.
    const std::string groupName = "_pad_" + std::to_string(index);
    auto& group = defineNewParam(desc, groupName, &OFX::ParamSetDescriptor::defineGroupParam);
    group.setLabels(" ", " ", " ");
    group.setOpen(false);
    group.setEnabled(false);
    page.addChild(group);
    // Adds ROWS_PER_COLUMN switches of weight 1 each, which fill exactly one column as
    // columnsForWeights counts it.
    for (int j = 0; j < ROWS_PER_COLUMN; ++j) {
        auto& toggle =
            defineNewParam(desc, groupName + "_" + std::to_string(j), &OFX::ParamSetDescriptor::defineBooleanParam);
        toggle.setLabels(" ", " ", " ");
        toggle.setDefault(false);
        toggle.setEnabled(false);
        toggle.setParent(group);
    }
}

}  // namespace

OFX::GroupParamDescriptor& XMLParameterManager::defineLayoutGroup(const UIGroupDef& group,
                                                                  OFX::ImageEffectDescriptor& desc) {
    // The "_grp_" prefix keeps group names apart from parameter names. A clash still throws here,
    // and organizeUI or createAndOrganizeWithPages catch it and return false.
    auto& g = defineNewParam(desc, "_grp_" + group.name, &OFX::ParamSetDescriptor::defineGroupParam);
    g.setLabels(group.name, group.name, group.name);
    g.setOpen(group.open);
    if (!group.tooltip.empty()) g.setHint(group.tooltip);
    return g;
}

bool XMLParameterManager::organizeUI(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                     PageMap& pages) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "XMLParameterManager::organizeUI called");
    try {
        OFX::PageParamDescriptor* page = nullptr;
        // Every group goes on one page: "Main" when there are no pages yet, else the first page in
        // map order, which is the smallest page name.
        if (pages.empty()) {
            page = createPage("Main", desc);
            pages["Main"] = page;
        } else {
            page = pages.begin()->second;
        }

        int groupCount = 0;
        int parented = 0;
        for (const auto& group : definition.getUIGroups()) {
            OFX::GroupParamDescriptor& g = defineLayoutGroup(group, desc);
            page->addChild(g);
            ++groupCount;
            // Unlike the paged layout, this path creates nothing: a referenced parameter must
            // already be defined. Missing ones are logged and skipped, and the call still returns
            // true.
            for (const auto& name : groupParameterNames(group)) {
                OFX::ParamDescriptor* param = desc.getParamDescriptor(name);
                if (param == nullptr) {
                    log.logMessage("Parameter not found: %s", name.c_str());
                    continue;
                }
                param->setParent(g);
                ++parented;
            }
        }
        log.logMessage("Created %d UI groups with %d total parameters", groupCount, parented);
        log.logMessage(LOG_INFO, "XMLParameterManager::organizeUI completed successfully");
        return true;
    } catch (const std::exception& e) {
        // Any exception, including a name clash, turns into false. Descriptors defined before the
        // throw stay defined.
        log.logMessage(LOG_ERROR, "ERROR in organizeUI: %s", e.what());
        return false;
    }
}

bool XMLParameterManager::createAndOrganizeWithPages(const XMLEffectDefinition& definition,
                                                     OFX::ImageEffectDescriptor& desc, PageMap& pages) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "XMLParameterManager::createAndOrganizeWithPages called (interleaved definition order)");
    try {
        std::map<std::string, const UIGroupDef*> groupsByName;
        // If two groups share a name, the later one wins here.
        for (const auto& group : definition.getUIGroups()) groupsByName[group.name] = &group;

        std::set<std::string> created;
        // A parameter referenced by several groups or pages is created only the first time;
        // insert(...).second is true only for a new name. Each later group still calls setParent
        // on it again.
        auto createOnce = [&](const std::string& name) {
            if (created.insert(name).second) createSingleParam(name, definition, desc);
        };

        int tabTotal = 0;
        int paddingIndex = 0;
        for (const auto& pageDef : definition.getUIPages()) {
            OFX::PageParamDescriptor* page = createPage(pageDef.name, desc);
            pages[pageDef.name] = page;
            int usedColumns = 0;

            // Groups and the top-level block are laid out in the order the page lists them, and
            // each item adds its columns to usedColumns.
            for (const auto& item : pageDef.items) {
                if (item.kind == XMLEffectDefinition::UIPageItemDef::KIND_GROUP) {
                    auto found = groupsByName.find(item.groupName);
                    if (found == groupsByName.end()) {
                        log.logMessage(LOG_ERROR, "Group '%s' not found", item.groupName.c_str());
                        continue;
                    }
                    const UIGroupDef& group = *found->second;
                    OFX::GroupParamDescriptor& g = defineLayoutGroup(group, desc);
                    page->addChild(g);
                    for (const auto& name : groupParameterNames(group)) {
                        createOnce(name);
                        // If createSingleParam did not define the name, the lookup returns null
                        // and the parameter is left without a parent, with no log line.
                        if (OFX::ParamDescriptor* param = desc.getParamDescriptor(name)) param->setParent(g);
                    }
                    usedColumns += groupColumnCount(definition, group);
                } else {
                    // Every top-level item adds the whole top-level list and its full column
                    // count, wherever that item appears.
                    for (const auto& ref : definition.getUITopLevelParams()) {
                        createOnce(ref.name);
                        if (OFX::ParamDescriptor* param = desc.getParamDescriptor(ref.name)) page->addChild(*param);
                    }
                    usedColumns += topLevelColumnCount(definition);
                }
            }

            // Example: groups of 3 and 4 columns give used 7, padded 12, 5 padding columns and 2
            // tabs.
            const TabPadding pad = padToTabs(usedColumns);
            tabTotal += pad.tabs;
            log.logMessage(LOG_INFO, "  Page '%s': %d columns used, padding to %d (%d padding cols, %d Flame tab%s)",
                           pageDef.name.c_str(), pad.usedColumns, pad.paddedColumns, pad.paddingColumns, pad.tabs,
                           pad.tabs >= 2 ? "s" : "");

            // Creates one empty page for each tab after the first, named like "Page (2)", so a
            // page-tab host gets one page per tab.
            for (int n = 2; n <= pad.tabs; ++n) {
                const std::string overflowName = pageDef.name + " (" + std::to_string(n) + ")";
                pages[overflowName] = createPage(overflowName, desc);
                log.logMessage(LOG_INFO, "    Overflow page '%s' for tab %d of %d", overflowName.c_str(), n, pad.tabs);
            }
            // The padding columns go after the page's own content, bringing its column count up to
            // paddedColumns.
            for (int k = 0; k < pad.paddingColumns; ++k) addPaddingColumn(desc, *page, paddingIndex++);
        }

        // The total counts the "Settings" page as well, and the log warns when it exceeds 5.
        tabTotal += 1;  // the "Settings" page added after the definition's pages
        log.logMessage(LOG_INFO, "  Total Flame tabs: %d (user: %d + Settings: 1)%s", tabTotal, tabTotal - 1,
                       tabTotal > 5 ? " WARNING: >5 tabs triggers Flame dropdown mode!" : "");

        int unreferenced = 0;
        // A definition parameter that no group or top-level item references is never defined. This
        // is logged as an error but is not fatal, and the call still returns true.
        for (const auto& param : definition.getParameters()) {
            if (created.count(param.name) != 0) continue;
            log.logMessage(LOG_ERROR,
                           "WARNING: Parameter '%s' defined in <parameters> but not referenced in any <ui> group or "
                           "top-level — not created!",
                           param.name.c_str());
            ++unreferenced;
        }
        if (unreferenced > 0) {
            log.logMessage(LOG_ERROR,
                           "WARNING: %d parameters not referenced in <ui> groups. They will not appear in the plugin!",
                           unreferenced);
        }
        log.logMessage(LOG_INFO, "XMLParameterManager::createAndOrganizeWithPages completed (%zu params defined)",
                       created.size());
        return true;
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "ERROR in createAndOrganizeWithPages: %s", e.what());
        return false;
    }
}
