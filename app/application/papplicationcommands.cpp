// The sequencer's command table, its application preferences, the
// application's command answers and the helpers the project reader calls.
#include "editors/timeviews/meventimage.h"
#include "app/application/psequencerapplication.h"

#include "app/exchange/pprojectfilterhandler.h"

#include "app/project/parrangement.h"
#include "app/project/projectbackup.h"
#include "app/project/projecttemplates.h"
#include "app/window/parrangecontroller.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fvariant.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "editors/devices/pstudiosetupcontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "editors/mixer/kpxperformancewindow.h"
#include "editors/mixer/kpxroutingwindow.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "plugins/hosting/ppluginmanagerview.h"
#include "export/job/paudioexportpanel.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gframeworkpreferences.h"
#include "framework/preferences/gpreference.h"
#include "model/data/meditmethods.h"
#include "model/data/meventfilter.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrackevent.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

// The sequencer's commands: category, name, key character, virtual key
// (1-based: "Backspace" 1, "Space" 7, "Enter" 19, "Del" 22, "F1" 40),
// modifiers (1 shift, 2 option, 4 command), title, group. A second record
// of a command adds a second key.
constexpr GCommandRecord kApplicationCommands[] = {
    {"File", "Import Audio File", 0, 0, 0, nullptr, nullptr},
    {"File", "Back up Project", 0, 0, 0, nullptr, nullptr},
    {"File", "Export Audio Mixdown", 0, 0, 0, nullptr, nullptr},
    {"File", "Save as Template", 0, 0, 0, nullptr, nullptr},
    {"File", "Print", 0, 0, 0, nullptr, nullptr},
    {"Media", "Preview Start", 0, 19, 1, nullptr, nullptr},
    {"Media", "Preview Stop", 0, 24, 1, nullptr, nullptr},
    {"Media", "Preview Cycle On/Off", 0, 39, 1, nullptr, nullptr},
    {"Media", "Reset Result Filters", 0, 0, 0, nullptr, nullptr},
    {"Media", "Reset All Filters", 0, 0, 0, nullptr, nullptr},
    {"Media", "Reset Search", 0, 0, 0, nullptr, nullptr},
    {"Media", "Revert", 0, 0, 0, nullptr, nullptr},
    {"Media", "Insert into Project at Cursor", 0, 0, 0, nullptr, nullptr},
    {"Media", "Insert into Project at Left Locator", 0, 0, 0, nullptr, nullptr},
    {"Media", "Insert into Project at Origin", 0, 0, 0, nullptr, nullptr},
    {"Navigate", "More", 0, 0, 0, nullptr, nullptr},
    {"Navigate", "Less", 0, 0, 0, nullptr, nullptr},
    {"Navigate", "Fore", 0, 0, 0, nullptr, nullptr},
    {"Navigate", "Back", 0, 0, 0, nullptr, nullptr},
    {"Navigate", "Toggle Selection", 0, 7, 4, nullptr, nullptr},
    {"Focus", "Hit", 0, 0, 0, nullptr, nullptr},
    {"Focus", "Fore", 0, 0, 0, nullptr, nullptr},
    {"Focus", "Back", 0, 0, 0, nullptr, nullptr},
    {"Focus", "Escape", 0, 0, 0, nullptr, nullptr},
    {"Preset", "Open Browser", 0, 0, 0, nullptr, nullptr},
    {"Preset", "Next", 0, 0, 0, nullptr, nullptr},
    {"Preset", "Previous", 0, 0, 0, nullptr, nullptr},
    {"Project", "KPX Preset: Next", 0, 0, 0, nullptr, nullptr},
    {"Project", "KPX Preset: Previous", 0, 0, 0, nullptr, nullptr},
    {"Project", "KPX Preset: Open Browser", 0, 0, 0, nullptr, nullptr},
    {"Project", "Remove Track", 0, 22, 1, "Remove Selected Tracks", nullptr},
    {"Project", "Remove Empty Tracks", 0, 0, 0, nullptr, nullptr},
    {"Project", "Open Pool", 'P', 0, 4, nullptr, nullptr},
    {"Project", "Open Markers", 'M', 0, 4, nullptr, nullptr},
    {"Project", "Open Tempo Track", 'T', 0, 4, nullptr, nullptr},
    {"Project", "Setup", 'S', 0, 1, nullptr, nullptr},
    {"Project", "Set Timecode", 0, 0, 0, nullptr, nullptr},
    {"Project", "Notepad", 0, 0, 0, nullptr, nullptr},
    {"Project", "Bring To Front", 0, 0, 0, nullptr, nullptr},
    {"Project", "Select Track: Next", 0, 0, 0, nullptr, nullptr},
    {"Project", "Select Track: Prev", 0, 0, 0, nullptr, nullptr},
    {"Project", "Select Track: Add Next", 0, 0, 0, nullptr, nullptr},
    {"Project", "Select Track: Add Prev", 0, 0, 0, nullptr, nullptr},
    {"Project", "Duplicate Tracks", 0, 0, 0, nullptr, nullptr},
    {"File", "Export Notepad Data", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Duplicate", 'D', 0, 4, nullptr, nullptr},
    {"Edit", "Open", 'E', 0, 4, nullptr, nullptr},
    {"Edit", "Repeat", 'K', 0, 4, nullptr, nullptr},
    {"Edit", "Move to Front", 'U', 0, 0, "Move to Front (Uncover)", nullptr},
    {"Edit", "Move to Back", 0, 0, 0, nullptr, nullptr},
    {"Edit", "To Real Copy", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Cut Time", 'X', 0, 5, nullptr, nullptr},
    {"Edit", "Delete Time", 0, 1, 1, nullptr, nullptr},
    {"Edit", "Paste Time", 'V', 0, 5, nullptr, nullptr},
    {"Edit", "Paste at Origin", 'V', 0, 2, nullptr, nullptr},
    {"Edit", "Paste by Name", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Insert Bars", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Split Range", 'X', 0, 1, nullptr, nullptr},
    {"Edit", "Crop Range", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Insert Silence", 'E', 0, 5, nullptr, nullptr},
    {"Edit", "Fill Loop", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Global Copy", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Event", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select in Loop", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select All on Tracks", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Events under Cursor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Invert Selection", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Split at Cursor", 'X', 0, 2, nullptr, nullptr},
    {"Edit", "Move to Cursor", 'L', 0, 4, nullptr, nullptr},
    {"Edit", "Split Loop", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Move Insert Cursor To Part Start", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Activate Next Part", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Activate Previous Part", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Edit Active Part Only", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Solo", 'S', 0, 0, nullptr, nullptr},
    {"Edit", "Solo Defeat", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Mute", 'M', 0, 0, nullptr, nullptr},
    {"Edit", "Record Enable", 'R', 0, 0, nullptr, nullptr},
    {"Edit", "Monitor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Mute Events", 'M', 0, 1, nullptr, nullptr},
    {"Edit", "Unmute Events", 'U', 0, 1, nullptr, nullptr},
    {"Edit", "Mute/Unmute Objects", 'M', 0, 2, nullptr, nullptr},
    {"Edit", "Edit Channel Settings", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Edit KPX Instrument", 0, 0, 0, nullptr, nullptr},
    {"Edit", "New Version", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Remove Versions", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom to Selection", 'S', 0, 2, nullptr, nullptr},
    {"Zoom", "Zoom to Selection Horizontally", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom to Event", 'E', 0, 1, nullptr, nullptr},
    {"Zoom", "Zoom Full", 'F', 0, 1, nullptr, nullptr},
    {"Zoom", "Zoom to Locators", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom In Vertically", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Out Vertically", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom In Tracks", 0, 14, 2, nullptr, nullptr},
    {"Zoom", "Zoom Out Tracks", 0, 12, 2, nullptr, nullptr},
    {"Zoom", "Zoom Out Tracks", 0, 12, 4, nullptr, nullptr},
    {"Zoom", "Zoom Tracks Exclusive", 'Z', 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks Exclusive", 0, 14, 4, nullptr, nullptr},
    {"Zoom", "Zoom Tracks 1 Row", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks 2 Rows", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks 3 Rows", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks 4 Rows", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks N Rows", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks Minimal", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks Full", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom 4 Tracks", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom 8 Tracks", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom N Tracks", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Tracks Minimal", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Preset 1", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Preset 2", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Preset 3", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Preset 4", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Preset 5", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 1", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 2", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 3", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 4", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 5", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 6", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 7", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 8", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Cycle Marker 9", 0, 0, 0, nullptr, nullptr},
    {"AddTrack", "Audio Mono", 0, 0, 0, nullptr, nullptr},
    {"Editors", "Show/Hide Inspector", 'I', 0, 2, nullptr, nullptr},
    {"Editors", "Show/Hide Infoview", 'I', 0, 4, nullptr, nullptr},
    {"Editors", "Show/Hide Overview", 'O', 0, 2, nullptr, nullptr},
    {"Editors", "Show/Hide Status Line", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Open Next Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Open Previous Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Standard Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Parameters Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Inserts Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Sends Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle EQs Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle EQCurve Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Channel Section", 0, 0, 0, nullptr, nullptr},
    {"Inspector", "Toggle Notepad Section", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Crossfade", 'X', 0, 0, nullptr, nullptr},
    {"Audio", "Remove Fades", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Open Fade Editors", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Freeze Edits", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Bounce", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Minimize File", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Find Selected in Pool", 'F', 0, 4, nullptr, nullptr},
    {"Audio", "Set Tempo From Event", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Set Definition From Tempo", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Stretch to Project Tempo", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Close Gaps", 0, 0, 0, nullptr, nullptr},
    {"Preferences", "Audio - Snap to Zero Crossing", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Events to Part", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Delete Overlaps", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Dissolve Part", 0, 0, 0, nullptr, nullptr},
    {"Audio", "To Origin", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Adjust Fades to Range", 'A', 0, 0, nullptr, nullptr},
    {"Audio", "Increment Event Volume", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Event Volume", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Increment Fade In Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Fade In Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Increment Fade Out Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Fade Out Length", 0, 0, 0, nullptr, nullptr},
    {"Mixer", "Arm All Audio Tracks", 0, 0, 0, nullptr, nullptr},
    {"Mixer", "Disarm All Audio Tracks", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Play from Selection Start", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Play from Selection End", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Play until Selection Start", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Play until Selection End", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Play Selection Range", 0, 7, 2, nullptr, nullptr},
    {"Transport", "Locate Next Event", 'n', 0, 0, nullptr, nullptr},
    {"Transport", "Locate Previous Event", 'b', 0, 0, nullptr, nullptr},
    {"Transport", "Use Pre-/Post-Roll", 0, 0, 0, nullptr, nullptr},
    {"Devices", "Mixer", 0, 42, 0, nullptr, nullptr},
    {"Devices", "KPX Performance", 0, 51, 0, nullptr, nullptr},
    {"Devices", "KPX Routing", 0, 0, 0, nullptr, nullptr},
    {"Devices", "KPX Connections", 0, 43, 0, nullptr, nullptr},
    {"Quantize Category", "Quantize", 'Q', 0, 0, nullptr, "MIDI"},
    {"Quantize Category", "Iterative Quantize", 0, 0, 0, nullptr, "MIDI"},
    {"Quantize Category", "Undo Quantize", 0, 0, 0, "Reset Quantize", "MIDI"},
    {"Quantize Category", "Freeze Quantize", 0, 0, 0, "Freeze MIDI Quantize", "MIDI"},
    {"Quantize Category", "Quantize Setup", 0, 0, 0, "Quantize Panel", "MIDI"},
    {"Quantize Category", "Quantize Lengths", 0, 0, 0, "Quantize MIDI Event Lengths", "MIDI"},
    {"Quantize Category", "Quantize Ends", 0, 0, 0, "Quantize MIDI Event Ends", "MIDI"},
    {"Tool", "Next Tool", 0, 49, 0, nullptr, nullptr},
    {"Tool", "Previous Tool", 0, 48, 0, nullptr, nullptr},
    {"Tool", "Select Tool", '1', 0, 0, nullptr, nullptr},
    {"Tool", "Range Tool", '2', 0, 0, nullptr, nullptr},
    {"Tool", "Split Tool", '3', 0, 0, nullptr, nullptr},
    {"Tool", "Glue Tool", '4', 0, 0, nullptr, nullptr},
    {"Tool", "Delete Tool", '5', 0, 0, nullptr, nullptr},
    {"Tool", "Zoom Tool", '6', 0, 0, nullptr, nullptr},
    {"Tool", "Mute Tool", '7', 0, 0, nullptr, nullptr},
    {"Tool", "Draw Tool", '8', 0, 0, nullptr, nullptr},
    {"Tool", "Play Tool", '9', 0, 0, nullptr, nullptr},
    {"Tool", "Drumstick Tool", '0', 0, 0, nullptr, nullptr},
    {"Tool", "Scrub Tool", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Trim Tool", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Curve Tool", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 1", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 2", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 3", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 4", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 5", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 6", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 7", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 8", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 9", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Tool 10", 0, 0, 0, nullptr, nullptr},
    {"Tool", "Popup Tools", 0, 0, 0, nullptr, nullptr},
    {"Devices", "Setup", 0, 0, 0, nullptr, nullptr},
    {"Devices", "Show Panel", 0, 0, 0, nullptr, nullptr},
};

// The flag lives in a function so that it is created on the first call, which lets startup code
// take its address whatever the order in which other static objects are set up. The preference and
// runSetupOnCreateProject() share this one atomic, so a change through either is seen by both.
std::atomic<bool>& appCommandsRunSetupFlag ()
{
	static std::atomic<bool> flag {false};
	return flag;
}

/** The application preferences' converter: the values by tag (1000 to 1003). */
void appCommandsPreferenceChanged (UValue* value, int32 direction)
{
	// A nonzero direction carries the control's value to the application, zero fills the control
	// from the application. Without an application or a value neither side changes.
	PSequencerApplication* app = PSequencerApplication::current ();
	if (!app || !value)
		return;
	// The Auto Save Interval is registered with a UFloatValue and keeps its fraction on this path.
	// A value that is no UFloatValue passes through its integer getValue() and setValue() instead.
	auto* asFloat = dynamic_cast<UFloatValue*> (value);
	float number = 0.f;
	if (direction != 0)
	{
		// The application takes a float for every tag, so integer settings are widened here. A
		// switched-on Auto Save box arrives as tag 1000 with 1.0, a limit of 25 backup files as
		// tag 1002 with 25.0.
		number = asFloat ? asFloat->getFloat () : float (value->getValue ());
		app->updateAutoSavePreference (value->getTag (), number, true);
		return;
	}
	// The last argument false asks for the current setting, which comes back in number. It starts
	// at 0, so a tag that gets no answer shows as 0. For an integer control the result is cut to a
	// whole number, 25.0 becoming 25.
	app->updateAutoSavePreference (value->getTag (), number, false);
	if (asFloat)
		asFloat->setFloat (number);
	else
		value->setValue (int32 (number));
}

// Takes over the reference that the caller got from new and gives it up after the manager has the
// preference. Callers therefore set the key, unit and range first and must not use the pointer
// after this call.
void appCommandsAddPreference (GPreferenceManager& manager, GPreference* preference, const char8* section)
{
	preference->setCategory (section);
	manager.addPreference (preference, {String (getTranslatedLiteral ("General"))});
	preference->release ();
}

/** The three switches of the Edit menu: the flag and whether it is on. */
bool* appCommandsSwitch (const ConstString& name)
{
	// These statics are copies, refreshed from the real option at every request for their name.
	// Writing through the returned pointer does not change the option; appCommandsSetSwitch() does
	// that.
	static bool autoSelect = false;
	static bool enlarge = false;
	static bool automation = false;
	if (name == ConstString ("Automation follows Events"))
	{
		automation = MEditMethods::automationFollowsEvents ();
		return &automation;
	}
	if (name == ConstString ("Auto Select Events under Cursor"))
	{
		autoSelect = PTimeView::isAutoSelectUnderCursor ();
		return &autoSelect;
	}
	if (name == ConstString ("Enlarge Selected Track"))
	{
		enlarge = enlargeSelectedTrack ();
		return &enlarge;
	}
	// A null result means that the name is none of the three switches. answerSwitchCommand() turns
	// it into the answer 0, so the command goes on to its other handlers.
	return nullptr;
}

// The counterpart of appCommandsSwitch(), with the same three literals. A new switch must be added
// to both: a name known only there would be reported as toggled while nothing changed, because an
// unknown name is ignored here.
void appCommandsSetSwitch (const ConstString& name, bool on)
{
	if (name == ConstString ("Automation follows Events"))
		MEditMethods::setAutomationFollowsEvents (on);
	else if (name == ConstString ("Auto Select Events under Cursor"))
		PTimeView::setAutoSelectUnderCursor (on);
	else if (name == ConstString ("Enlarge Selected Track"))
		enlargeSelectedTrack () = on;
}

} // namespace

// Lends the static table, so the caller must not free it and may keep the pointer for the life of
// the program.
const GCommandRecord* PSequencerApplication::getCommandTable (int32& count)
{
	// The count comes from the array itself, so records can be added or removed without touching a
	// number elsewhere.
	count = int32 (sizeof (kApplicationCommands) / sizeof (kApplicationCommands[0]));
	return kApplicationCommands;
}

// Returns a reference, not a copy: code that assigns to it changes the very value that the "Run
// Setup on Create New Project" preference shows.
std::atomic<bool>& PSequencerApplication::runSetupOnCreateProject ()
{
	return appCommandsRunSetupFlag ();
}

// Runs once from the startup hook below and registers commands first, then preferences. The
// commands for adding tracks are not complete at this point; registerAddTrackCommands() adds one
// for every registered track class when the menus are built.
bool PSequencerApplication::registerApplicationCommands ()
{
	GCommandManager& commands = GCommandManager::instance ();
	GFrameworkPreferences::registerDefaultCommands ();
	int32 count = 0;
	const GCommandRecord* table = getCommandTable (count);
	commands.registerCommandTable (table, count);
	if (UApplication* app = UApplication::getCurrent ())
	{
		// The command needs a feature that is not switched off and whose value is not zero.
		// Starting at 0 means that a feature reported as on without a value still leaves the
		// command out.
		double groups = 0.;
		if (!app->isFeatureOff ("EDIT_GROUPS", &groups) && groups != 0.)
		{
			// This K has no modifier, so it does not collide with "Repeat" in the table, which
			// uses K with the command modifier (4).
			const GCommandRecord toggle[] = {
			    {"Edit", "Toggle Group Tracks", 'K', 0, 0, "Toggle Edit Group on Selected Tracks", nullptr}};
			commands.registerCommandTable (toggle, 1);
		}
	}
	// The preferences are optional: without a manager the commands above stay registered and the
	// function still reports success.
	if (GPreferenceManager* manager = GPreferenceManager::instance ())
	{
		// This preference is bound straight to the atomic flag and needs no tag. The four that
		// follow have no variable here and reach the application through
		// appCommandsPreferenceChanged(), which tells them apart by the tags 1000 to 1003.
		auto* runSetup = new GPrefBoolValue (getTranslatedLiteral ("Run Setup on Create New Project"),
		                                     &appCommandsRunSetupFlag ());
		runSetup->setKey ("GApplication", "Run Setup On Create Project");
		appCommandsAddPreference (*manager, runSetup, "startup");

		// The checkbox is an integer limited to 0 and 1, so the callback passes on exactly 0.0 or
		// 1.0. Tag and meaning must stay paired with what updateAutoSavePreference() expects.
		auto* autoSave = new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral ("Auto Save"),
		                                       &appCommandsPreferenceChanged, 1000, new UIntValue (0, 1));
		autoSave->setKeyInDefaultSection ("GApplication - AutosaveOnOff");
		appCommandsAddPreference (*manager, autoSave, "autoSave");

		// The interval is in minutes and may be a fraction: the lower bound of 0.5 is 30 seconds,
		// the upper bound of 60 an hour. A UIntValue here would lose the half minutes in the
		// callback.
		auto* interval = new UFloatValue (0.5f, 60.f);
		interval->setPrecision (1);
		auto* intervalPreference = new GPreferenceValue (GPreferenceValue::kNumberBox,
		                                                 getTranslatedLiteral ("Auto Save Interval"),
		                                                 &appCommandsPreferenceChanged, 1001, interval);
		intervalPreference->setUnit (getTranslatedLiteral ("min"));
		intervalPreference->setKeyInDefaultSection ("GApplication - AutosaveInterval");
		appCommandsAddPreference (*manager, intervalPreference, "autoSave");

		// The lower bound of 1 keeps the limit from being set to zero through this control.
		auto* files = new GPreferenceValue (GPreferenceValue::kNumberBox, getTranslatedLiteral ("Maximum Backup Files"),
		                                    &appCommandsPreferenceChanged, 1002, new UIntValue (1, 1000));
		files->setKeyInDefaultSection ("GApplication - AutosaveVersions");
		appCommandsAddPreference (*manager, files, "autoSave");

		// The list is passed without a count, so the closing nullptr marks its end and must stay
		// last. The callback hands on the value's number and not its text, so reordering the
		// entries could change what an already stored setting selects.
		static const char16* const kStartupActions[] = {u"Do Nothing",          u"Open Last Project",
		                                                u"Open 'Default' Template", u"Show Open Dialog",
		                                                u"Show Template Dialog", u"Show Open Options Dialog",
		                                                nullptr};
		// The "startup" section is also used by the run-setup switch above, so the two appear
		// under one heading, while the three auto save preferences share "autoSave".
		auto* actions = new GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("On Startup"),
		                                      &appCommandsPreferenceChanged, 1003,
		                                      new UStringListValue (kStartupActions));
		actions->setKeyInDefaultSection ("GApplication - StartupAction");
		appCommandsAddPreference (*manager, actions, "startup");
	}
	return true;
}

// Makes a command of every component in "Track Class", named like the class.
// interpretApplicationCommand() forwards the whole "AddTrack" category without looking at the
// name, so a new track class needs no change there.
void PSequencerApplication::registerAddTrackCommands ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return;
	// The count is taken once before the loop, so the registry must not change while the loop
	// runs. An index without a name is skipped and the following ones are still registered.
	const int32 count = registry->countInCategory ("Track Class");
	for (int32 i = 0; i < count; i++)
		if (const char8* name = registry->getNameAt ("Track Class", i))
		{
			// The class name serves as the command name and carries no key. A class called
			// "Folder", for example, would become the command "AddTrack", "Folder".
			const GCommandRecord record[] = {{"AddTrack", name, 0, 0, 0, nullptr, nullptr}};
			GCommandManager::instance ().registerCommandTable (record, 1);
		}
}

// Builds no menu bar of its own and says so with nullptr. Its work is the registration, which has
// to come before anything looks up the "AddTrack" commands.
UMenuBar* PSequencerApplication::buildMenus ()
{
	registerAddTrackCommands ();
	return nullptr;
}

void PSequencerApplication::saveApplicationSettings ()
{
	// Called by the defaults pool and not by the application, so the application object may not
	// exist at that moment. Without a preference manager the preferences were not offered either,
	// and nothing is written.
	auto* app = PSequencerApplication::current ();
	if (!app || !GPreferenceManager::instance ())
		return;
	app->saveAutoSaveSettings ();
}

ONE_TIME_STARTUP (registerApplicationCommandsHook, "PSequencerApplication", 50)
{
	// Registered as a hook so that the auto save settings are brought up to date whenever the pool
	// is saved, without the code that changes a setting having to save it.
	FDefaultPool::instance ().addSaveHook (&PSequencerApplication::saveApplicationSettings);
	// Dragging the border between two adjacent events sizes both.
	setEventImageOption (kEventBorderSizing, true);
	return PSequencerApplication::registerApplicationCommands ();
}

//------------------------------------------------------------------------
int32 PSequencerApplication::forwardToProjectWindow (FMessage* message)
{
	// Walks from the open project over its root and document to the window that shows it. Any
	// missing link leaves window null, and the answer is then 0, meaning that nobody handled the
	// message.
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	auto* document = root ? dynamic_cast<CmObject*> (root->getDocument ()) : nullptr;
	UWindow* window =
	    document && desktop ? desktop->findWindowByModel ("UWindow", static_cast<FObject*> (document)) : nullptr;
	// The front-most project window already had the message from the
	// dispatch; forwarding it again would run the command twice.
	if (!window || desktop->isFrontmostOfType (window))
		return 0;
	// The desktop is not null here, because a window is found only through it. The window's own
	// answer is passed back unchanged, so a query reports what the window would allow.
	return window->handleMessage (message);
}

// Answers a command of the application: 1 when it was done or, for a query, is available; -1 when
// it is refused; 0 when nobody took it. With query set a branch must only report and not act. The
// branches are tried in order and the first one that returns decides, so a special case has to
// stand before the general rule for its category.
int32 PSequencerApplication::interpretApplicationCommand (FMessage* message, GAction* action, bool query)
{
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	auto is = [] (const ConstString& text, const char8* literal) { return text == ConstString (literal); };
	// Two different things are looked up: the project instance, whose root leads to a window, and
	// the active document, which is null when it is not an arrangement. Either can be missing, so
	// the branches test the one they use.
	MProject* open = MProject::instance ();
	auto* active = dynamic_cast<PArrangement*> (getActiveDocument ());

	if (is (category, "File"))
	{
		if (is (name, "Import MIDI File") || is (name, "Import Premiere") || is (name, "Import MusicXML"))
			return 1;
		if (is (name, "Save as Template"))
		{
			// Without an active arrangement there is nothing to save, and the refusal holds for
			// the query as well as for the command. When it runs, the result of saving becomes the
			// answer.
			if (!active)
				return -1;
			return query ? 1 : ProjectTemplates::saveAsTemplate (*active);
		}
		if (is (name, "Export Audio Mixdown"))
		{
			// The export dialog (brought to the front when it is open).
			if (!query)
				openAudioExportPanel ();
			return 1;
		}
		// A new project needs no open document, so neither of the two pointers is tested.
		if (is (name, "New"))
		{
			if (!query)
				newDocument (0);
			return 1;
		}
		// The framework goes first. Only 0 sends the message on to the project window; a refusal
		// of -1 is an answer and ends the search. "Print", for instance, has no branch above and
		// takes this way.
		const int32 answer = GApplication::handleMessage (message);
		return answer != 0 ? answer : forwardToProjectWindow (message);
	}
	if (is (category, "Import") || is (category, "Export"))
	{
		// A filter of the handler by the command's name; "Export" needs a
		// project window's document.
		if (!filterHandler)
			return -1;
		const bool importing = is (category, "Import");
		const auto& names = importing ? filterHandler->getImportFilters () : filterHandler->getExportFilters ();
		// The command's name is copied before the conversion because it is a const reference into
		// the action. The multibyte copy serves for the comparison and for text8() in the calls
		// below.
		String filterName (name);
		filterName.toMultiByte ();
		const bool known = std::any_of (names.begin (), names.end (), [&] (const String& n) { return n == filterName; });
		if (!known)
			return importing ? 1 : GApplication::handleMessage (message);
		// An import creates its project and can start with nothing open. An export hands the
		// active arrangement to the filter, so it must exist before the call.
		if (!importing && !active)
			return -1;
		// A query skips the work but reaches the same return of 1, so the filter counts as
		// available as soon as it is known and, for an export, there is a document.
		if (!query)
		{
			if (importing)
				filterHandler->importProject (filterName.text8 (), nullptr, nullptr);
			else
				filterHandler->exportProject (filterName.text8 (), active);
		}
		return 1;
	}
	if (is (category, "Project"))
	{
		if (is (name, "Beat Calculator"))
			return -1;
		if (is (name, "Bring To Front"))
		{
			// Without a project or a root there is no window to raise, so the framework alone
			// decides.
			if (!open || !open->getRoot ())
				return GApplication::handleMessage (message);
			if (query)
				return 1;
			// The lookup repeats the steps of forwardToProjectWindow(), but raises the window
			// instead of sending it the message. Afterwards the message still goes to the
			// framework, whose answer is the one returned.
			if (UDesktop* desktop = UDesktop::instance ())
				if (auto* document = dynamic_cast<CmObject*> (open->getRoot ()->getDocument ()))
					if (UWindow* window = desktop->findWindowByModel ("UWindow", static_cast<FObject*> (document)))
						desktop->bringToFront (window);
			return GApplication::handleMessage (message);
		}
		// The table gives this command Shift+Del (modifier 1, virtual key 22). Started by a key it
		// is refused here and does not reach the project window; started without one, as from a
		// menu, it is forwarded below.
		if (is (name, "Remove Track") && action->getKeyCommand () != 0)
			return -1;
		return forwardToProjectWindow (message);
	}
	// "Edit KPX Instrument" has to be caught before the "Edit" branch further down. It is not one
	// of the three switches, so it would otherwise end at the framework and not at the project
	// window.
	if (is (category, "AddTrack") || is (category, "Transport") || is (category, "Editors") ||
	    (is (category, "Edit") && is (name, "Edit KPX Instrument")))
		return forwardToProjectWindow (message);
	if (is (category, "Devices"))
	{
		// The mixer window: its strips, opened or brought to the front.
		// The studio has answered the panels it knows; any other "Devices"
		// command has no window here and is refused, so its item is
		// disabled instead of doing nothing.
		// Without a project it has no channel to show: disabled (closing
		// the project closes it).
		if (is (name, "Mixer"))
			return !active ? -1 : query ? 1 : PTrackMixerWindow::openWindow () ? 1 : -1;
		// The connections window: the mixer's input and output buses and
		// the interface's ports they use.
		if (is (name, "KPX Connections"))
			return query ? (KPXMixerDevice::getInstance () ? 1 : -1) : KPXConnectionsWindow::open () ? 1 : -1;
		// The performance window: the engine's processing load, one at a
		// time (an open one comes to the front).
		if (is (name, "KPX Performance"))
			return query ? (KPXMixerDevice::getInstance () ? 1 : -1) : KPXPerformanceWindow::open () ? 1 : -1;
		// The routing window: every channel's chain and the buses joining them.
		if (is (name, "KPX Routing"))
			return query ? (KPXMixerDevice::getInstance () ? 1 : -1) : KpxRoutingWindow::show () ? 1 : -1;
		// The plug-in information window: the studio's panel, opened here
		// also where the edition offers no panel strip (an open one comes
		// to the front).
		if (is (name, PPluginManagerEditor::kPanelName))
		{
			// The panel counts only if the studio lists it. The loop stops at the first match, and
			// with no studio it does not run at all, which leaves registered false.
			PStudio* studio = PStudio::current ();
			bool registered = false;
			for (int32 i = 0; studio && i < studio->countDevicePanels () && !registered; i++)
			{
				String panel, title;
				registered = studio->getDevicePanelInfo (i, panel, title) && panel == ConstString (PPluginManagerEditor::kPanelName);
			}
			// This also covers the missing studio, so studio can be used without a test from here
			// on.
			if (!registered)
				return -1;
			if (query)
				return 1;
			// This open is the panel's window and hides the project pointer of the same name for
			// the rest of the statement.
			if (auto* open = FCast<UWindow> (studio->findPanelWindow (PPluginManagerEditor::kPanelName)))
			{
				open->bringForward (); // also where its close box hid it
				return 1;
			}
			// Reached only when the panel has no window, so the toggle opens it. Without the
			// search above, choosing the command a second time would close the panel instead of
			// bringing it forward.
			return studio->togglePanel (PPluginManagerEditor::kPanelName) ? 1 : -1;
		}
		// The studio setup: every device of the studio, modally.
		if (is (name, "Setup"))
		{
			// The query tests for a studio and for the skin's "StudioSetup" template, so the menu
			// item is disabled with a skin that lacks the dialog. The command itself relies on the
			// result of openDialog().
			UIDescription* skin = UIWizard::current ().getDescription ();
			if (query)
				return PStudio::current () && skin && skin->findTemplate ("StudioSetup") ? 1 : -1;
			return PStudioSetupController::openDialog () ? 1 : -1;
		}
		return -1;
	}
	if (is (category, "Mixer") && (is (name, "Arm All Audio Tracks") || is (name, "Disarm All Audio Tracks")))
		return 1;
	// An answer of 0 means that the command is no switch, and it continues to the undo handling
	// and the framework below.
	if (is (category, "Edit"))
		if (const int32 answer = answerSwitchCommand (action, query))
			return answer;
	if (is (category, "PerformanceValidation"))
		return query ? 1 : -1;
	if (!query && is (category, "Edit") && (is (name, "Undo") || is (name, "Redo")))
	{
		// A step that brings tracks back (the undo of removing hundreds)
		// lends their channels in one stop of the engine, as opening a
		// project does: each restart walks every channel. Stopped only once
		// a channel is lent: any other undo plays on unbroken.
		KPXChannelBatch batch (true);
		// The batch is a named local so that it lasts until the framework has finished the whole
		// step. An unnamed temporary would be destroyed before this call, and the channels would
		// be lent outside the batch.
		return GApplication::handleMessage (message);
	}
	// Takes whatever no branch has answered, among it the categories without one, such as "Zoom",
	// "Tool" and "Navigate", and the remaining "Edit" commands.
	return GApplication::handleMessage (message);
}

// Answers the three on/off commands of the "Edit" category. It returns 0 for everything else and 1
// for a switch, both when queried and when toggled.
int32 PSequencerApplication::answerSwitchCommand (GAction* action, bool query)
{
	if (!action || !(action->getCategory () == ConstString ("Edit")))
		return 0;
	const ConstString& name = action->getName ();
	bool* state = appCommandsSwitch (name);
	if (!state)
		return 0;
	// A query changes no option. The check mark is set when the action brings a menu item along;
	// without one the switch is still reported as available.
	if (query)
	{
		if (auto* item = FCast<UMenuItem> (action->getObjectAttribute ("CommandMenuItem")))
			item->setChecked (*state);
		return 1;
	}
	// The new state is computed from the copy that was just read, and the setter writes the real
	// option. The copy keeps the old state until appCommandsSwitch() is called again, so use on
	// and not *state from here.
	const bool on = !*state;
	appCommandsSetSwitch (name, on);
	// Only a key press gets the message. After a menu choice the check mark shows the new state at
	// the next query.
	if (action->getKeyCommand () != 0)
	{
		// The title is used when the command is registered, otherwise its name stands in. Enlarge
		// Selected Track switched on without a title of its own reads "Activated: Enlarge Selected
		// Track".
		const GCommand* command = GCommandManager::instance ().findCommand ("Edit", name.text8 ());
		String title (command ? command->getTitle () : FString (name));
		String text;
		text.formatWide (getTranslatedLiteral (on ? "Activated: %s" : "Deactivated: %s"), title.text16 ());
		// The service may be unset. The switch has already changed by then, so only the message is
		// left out.
		if (uiServices ().showPopupMessage)
			uiServices ().showPopupMessage (text.text16 (), 2200);
	}
	return 1;
}

//------------------------------------------------------------------------
String PSequencerApplication::getDefaultProjectFolderName ()
{
	// Reading can write: when nothing or an empty text is stored, the translated "Untitled" is
	// stored and returned. From then on the stored text is found first, so a later change of
	// language does not alter it.
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	const char16* stored = group ? group->getStringValue ("Default Project Folder Name") : nullptr;
	if (stored && stored[0])
		return String (stored);
	const char16* untitled = getTranslatedLiteral ("Untitled");
	// Without a settings group the default is still returned, but it is not kept and will be
	// determined again at the next call.
	if (group)
		group->getValues ().setString ("Default Project Folder Name", untitled, 1); // a copy of its own
	return String (untitled);
}

void PSequencerApplication::setDefaultProjectFolderName (const char16* text)
{
	// Null and empty text both become the translated "Untitled", so no empty name gets stored from
	// here. Without the group the new name is dropped.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->getValues ().setString ("Default Project Folder Name",
		                               text && text[0] ? text : getTranslatedLiteral ("Untitled"), 1);
}

// Locks the tracks beyond the application's limits instead of deleting them, then makes sure that
// a usable marker track is active. The messages are optional: with a null list the locking is the
// same, only unreported.
void PSequencerApplication::checkTrackLimits (PArrangement* document, std::vector<String>* messages)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!root)
		return;
	// The full list is collected once and used twice, for the position of an unnamed track and for
	// the search for another marker track at the end.
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	std::vector<MEvent*> exceeding;
	PTrackCountLimits (root).collectSupernumerousTracks (exceeding);
	for (MEvent* track : exceeding)
	{
		String name;
		if (track->getNodeName () && track->getNodeName ()[0])
			name.assign (track->getNodeName ());
		else
		{
			// The position counts from zero in the full list, the text from one: an unnamed track
			// at index 4 is called "Track 5".
			int32 position = 0;
			for (size_t i = 0; i < tracks.size (); i++)
				if (tracks[i] == track)
					position = int32 (i);
			name.format ("Track %d", position + 1);
		}
		String text;
		text.formatWide (getTranslatedLiteral ("Track %s exceeds the number of tracks supported by the application. "
		                                       "The track is kept, but cannot be modified."),
		                 name.text16 ());
		if (messages)
			messages->push_back (text);
		// The flag exists on track events only, so an event of another type is reported above but
		// not locked.
		if (auto* asTrack = FCast<MTrackEvent> (track))
			asTrack->setTrackFlag (MTrackEvent::kPermanentLock, true);
	}
	// A protected active marker track could take no markers: the first
	// marker track that is not protected becomes the active one.
	class MNonProtectedMarkerTrackFiler : public MEventFilter
	{
	public:
		MNonProtectedMarkerTrackFiler () = default;
		~MNonProtectedMarkerTrackFiler () override = default;
		// Accepts marker tracks without the permanent lock. Any other event, a locked marker track
		// included, is turned down.
		bool accept (MEvent* event) const override
		{
			auto* marker = FCast<MMarkerTrackEvent> (event);
			return marker && !(marker->getTrackFlags () & MTrackEvent::kPermanentLock);
		}
	};
	// This has to follow the loop above, because the lock may have been set there a moment ago. No
	// active marker track, or one that is not locked, needs no replacement.
	auto* active = FCast<MTrackEvent> (root->getMarkerTrack ());
	if (!active || !(active->getTrackFlags () & MTrackEvent::kPermanentLock))
		return;
	const MNonProtectedMarkerTrackFiler unprotected;
	for (MEvent* track : tracks)
		if (unprotected.accept (track))
		{
			// The first match in the order of collectRootTracks() wins. If every marker track is
			// locked, the active one stays as it is.
			root->setMarkerTrack (track);
			break;
		}
}

// Resets the track list attributes of all collected tracks and closes the folders. It begins by
// removing the old values, so running it again gives the same result.
void PSequencerApplication::refreshTrackIds (PArrangement* document)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!root)
		return;
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	// The letters stand in the number with the lowest byte first: 0x54, 0x4C, 0x49, 0x44 read as
	// T, L, I, D. The attributes are found by these numbers, so changing one would leave the old
	// attribute in place on existing tracks.
	constexpr uint32 kTrackListId = 0x44494C54; // "TLID"
	constexpr uint32 kBannerId = 0x6E614254;    // "TBan"
	constexpr uint32 kFixedHeightId = 0x48786946; // "FixH"
	for (MEvent* track : tracks)
	{
		// All three are removed from every track before any is set, so a track that is neither a
		// folder nor of the two kinds below ends up without a list id.
		track->removeAttribute (kTrackListId);
		track->removeAttribute (kBannerId);
		track->removeAttribute (kFixedHeightId);
		if (auto* folder = FCast<MFolderTrack> (track))
		{
			folder->setExpanded (false, true);
			// Folder, play order and transpose tracks all get the list id 1. The banner and fixed
			// height attributes are not set again for any track.
			track->setInt (kTrackListId, 1);
		}
		else if (track->isKind ("playorder") || track->isKind ("transpose"))
			track->setInt (kTrackListId, 1);
	}
}
