// What the editing framework's modules prepare before the main function, in
// start-up order: the user-visible texts they translate later are widened
// once (WideLiteralCache; translated where they are used). Their class
// records, hooks and process-wide objects are defined beside their classes
// (the edit-modifier pool and its shut-down hook "GEditModifierPreference"
// in geditmodifiers.cpp, the selections in gselection.cpp, the action
// processors in framework/actions, the help browser's hooks in ui/app).
#include "core/wideliteralcache.h"

namespace {

constexpr const char8* kEditModifierTexts[] = {
    "Categories",
    "Tool Modifiers",
    "Editing",
    "Assign",
    "Type In Modifiers",
    "Click the 'Assign' Button while Holding Down Modifier Keys",
    "(none)",
    "This modifier combination is used by %s.\nDo you want to overwrite it?",
    "Overwrite",
    "Modifiers",
};
constexpr const char8* kEditControllerTexts[] = {"Editing", "Tools", "Popup Toolbox on right Click"};
constexpr const char8* kHelpBrowserTexts[] = {"The file %s could not be found.\nYou may want to check your installation..."};
constexpr const char8* kPluginInformationTexts[] = {
    "Active", "Instances", "Get more Plug-Ins!", "Update", "Category", "Version", "SDK", "Export", "Choose Location",
};
constexpr const char8* kToolTexts[] = {"Object Selection", "Size Objects", "Draw", "Line", "Tool"};
constexpr const char8* kEditHistoryTexts[] = {
    "Edit History", "Action",   "Details",
    "Time",         "State",    "Executed",
    "Undone",       "Continue", "This will remove all inactive redo branches.\n\nDo you want to continue?",
};

template <size_t N> void widenAll (const char8* const (&texts)[N])
{
	for (const char8* text : texts)
		WideLiteralCache::instance ().widen (text);
}

struct EditModulesRegistration
{
	EditModulesRegistration ()
	{
		widenAll (kEditModifierTexts);
		widenAll (kEditControllerTexts);
		widenAll (kHelpBrowserTexts);
		widenAll (kPluginInformationTexts);
		widenAll (kToolTexts);
		widenAll (kEditHistoryTexts);
	}
} gEditModulesRegistration;

} // namespace
