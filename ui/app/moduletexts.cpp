// The translatable texts of the framework's modules, widened once at start-up
// (the widened copies are what getTranslatedLiteral translates on first use):
// the custom-view menus, the window's opacity, the window layouts and
// workspaces, the base view, the file finder, the plug views, the column
// headers' menus, the common dialogs and the presets. A text listed once
// serves every module that shows it ("Show All", "More...", "Name").
#include "core/wideliteralcache.h"
#include "ui/views/uplugguard.h"

namespace
{

const char8* const kModuleTexts[] = {
    // custom views
    "Show All", "Setup...", "Setup", "Default", "Customize View", "Layout",
    // windows
    "Opacity",
    // window layouts and workspaces
    "Not found", "Organize Layouts", "Load", "New Window Layout", "Name", "Workspace Name", "Layout Name", "New...",
    "Organize...", "More...", "Window Layouts", "Select Layout", "Number", "Lock Active Workspace",
    "Unlock Active Workspace", "Locked", "Window", "Status", "Activate", "Activate Workspace:", "Organize", "New",
    "Keep Window Open", "Capture Layout", "Recapture Layout", "Recapture ", "The active workspace cannot be removed!",
    "Empty", "New Workspace", "Workspace %d", "None", "Workspaces", "ID", "Use Layout IDs", "Undefined",
    "Workspace Presets (in Project)", "Workspace Presets (Global)",
    // base view
    "Always on Top", "Full Screen - Monitor %d",
    // file finder
    "Find File", "Case Sensitive", "Path", "Size", "Search Folder", "Set Search Folder", "All",
    "Do you want to replace ", "All File Types", "Start", "Stop", "Close", "Accept", "%d file(s) found",
    // the browser service
    "The file %s could not be found.", "You may want to check your installation...",
    // the UI controller and alerts
    "Application Disabled", "OK", "Please, don't display this warning again.", "Please, don't ask again.",
    "Please, don't show this message again.",
    // plug views
    UPlugGuard::kFaultText,
    // column headers' menus
    "Hide All",
    // common dialogs
    "Password",
    // presets
    "Preset %d", "Presets", "Store", "Type In Preset Name",
    "There already is a preset named\n\"%s\"!\nDo you want to overwrite it?",
    "There already is a preset named\n\"%s\"!\nIt is read only. You cannot overwrite it!", "Overwrite",
    "Preset is invalid!", "Save Preset...", "Save Preset", "Remove Preset", "Rename Preset", "Rename", "Delete",
    "Organize Presets",
};

const bool moduleTextsWidened = [] {
	for (const char8* text : kModuleTexts)
		WideLiteralCache::instance ().widen (text);
	return true;
}();

} // namespace
