// The sequencer's command table, preferences and command answers.
#include "app/application/psequencerapplication.h"
#include "app/project/projecttestsupport.h"

#include "components/fdefaults.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gaction.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "model/data/meditmethods.h"
#include "model/tempo/mmarkertrack.h"
#include "ui/app/uiservices.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>


// Registers the command table twice in a manager of the test's own: locked first, when nothing may
// arrive, then unlocked, when sample rows are checked for key count, first key and title. The
// order matters, as the locked check would otherwise find commands from the open registration.
TEST (ApplicationCommands, TheTableRegistersItsCommandsKeysAndTitles)
{
	uitest::HeadlessScope headless;
	commandtest::ManagerScope commands;
	int32 count = 0;
	const GCommandRecord* table = PSequencerApplication::getCommandTable (count);
	EXPECT_EQ (count, 210);
	// Joining category and name makes rows for the same command collapse in the set: 210 rows less
	// 3 repeats leave 207 names.
	std::set<std::string> names;
	for (int32 i = 0; i < count; i++)
		names.insert (std::string (table[i].category) + "/" + table[i].name);
	EXPECT_EQ (names.size (), 210u - 3u); // three commands have a second key

	// A locked manager (the live edition's) takes none of them.
	commands.manager.setFlags (GCommandManager::kLocked, true);
	// Registration reports success although the manager is locked, so the return value doesn't
	// tell whether commands were added; the lookup does.
	EXPECT_TRUE (PSequencerApplication::registerApplicationCommands ());
	EXPECT_EQ (commands.manager.findCommand ("Project", "Remove Track"), nullptr);
	commands.manager.setFlags (GCommandManager::kLocked, false);

	EXPECT_TRUE (PSequencerApplication::registerApplicationCommands ());
	// A row with keys 0 leaves its first key unread, and a null title means the title isn't
	// checked. The expected key is the one at index 0, so for a command with two keys the row also
	// pins which comes first.
	const struct
	{
		const char8* category;
		const char8* name;
		int32 keys;
		UKeyCode first;
		const char16* title;
	} cases[] = {
	    {"Zoom", "Zoom Out Tracks", 2, UKeyCode (0, 12, 2), nullptr},
	    {"Zoom", "Zoom Tracks Exclusive", 2, UKeyCode ('Z'), nullptr},
	    {"Project", "Remove Track", 1, UKeyCode (0, 22, 1), u"Remove Selected Tracks"},
	    {"Edit", "Move to Front", 1, UKeyCode ('U'), u"Move to Front (Uncover)"},
	    {"Tool", "Select Tool", 1, UKeyCode ('1'), nullptr},
	    {"Tool", "Drumstick Tool", 1, UKeyCode ('0'), nullptr},
	    {"Transport", "Locate Next Event", 1, UKeyCode ('n'), nullptr},
	    {"Devices", "Mixer", 1, UKeyCode (0, 42, 0), nullptr},
	    {"Quantize Category", "Undo Quantize", 0, UKeyCode (), u"Reset Quantize"},
	    {"Preferences", "Audio - Snap to Zero Crossing", 0, UKeyCode (), nullptr},
	};
	for (const auto& entry : cases)
	{
		GCommand* command = commands.manager.findCommand (entry.category, entry.name);
		ASSERT_NE (command, nullptr) << entry.name;
		EXPECT_EQ (command->countKeys (), entry.keys) << entry.name;
		if (entry.keys > 0)
		{
			EXPECT_TRUE (command->getKey (0).equals (entry.first)) << entry.name;
		}
		if (entry.title)
		{
			EXPECT_EQ (String (command->getTitle ()), String (entry.title)) << entry.name;
		}
	}
	EXPECT_NE (commands.manager.findCommand ("File", "Export Notepad Data"), nullptr);
	EXPECT_NE (commands.manager.findGroup ("MIDI"), nullptr);

	// Every track class gets its add-track command.
	registerMarkerTrackComponent ();
	// The marker track component has to be registered before this call, since the add-track
	// commands are made from the track classes known by then.
	PSequencerApplication::registerAddTrackCommands ();
	EXPECT_NE (commands.manager.findCommand ("AddTrack", "Marker"), nullptr);
}

// Registration adds the preferences to the installed manager, so the test's own one goes in before
// the call and the previous one is put back at the end.
TEST (ApplicationCommands, FivePreferencesUnderGeneralWithTheirKeys)
{
	uitest::HeadlessScope headless;
	commandtest::ManagerScope commands;
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	PSequencerApplication::registerApplicationCommands ();
	const struct
	{
		const char8* section;
		const char8* key;
		const char16* name;
	} expected[] = {
	    {"GApplication", "Run Setup On Create Project", u"Run Setup on Create New Project"},
	    {"", "GApplication - AutosaveOnOff", u"Auto Save"},
	    {"", "GApplication - AutosaveInterval", u"Auto Save Interval"},
	    {"", "GApplication - AutosaveVersions", u"Maximum Backup Files"},
	    {"", "GApplication - StartupAction", u"On Startup"},
	};
	ASSERT_EQ (manager.countPreferences (), 5);
	for (int32 i = 0; i < 5; i++)
	{
		// Each row is reached by section and key and again by index, and both must give the same
		// object. Moving a row in the array therefore breaks the test even when all five exist.
		GPreference* preference = manager.findPreference (expected[i].section, expected[i].key);
		ASSERT_NE (preference, nullptr) << expected[i].key;
		EXPECT_EQ (preference, manager.getPreference (i)) << "in the table's order";
		EXPECT_EQ (String (preference->getName ()), String (expected[i].name));
		const auto path = manager.getCategoryPath (preference);
		ASSERT_EQ (path.size (), 1u);
		EXPECT_EQ (path[0], String (u"General"));
	}
	GPreferenceManager::install (previous);
}

// Covers both uses of answerSwitchCommand: a query marks the menu item and leaves the setting
// alone, while a run flips the setting. A popup is expected only when the action carries a key.
TEST (ApplicationCommands, EditSwitchesCheckOnAskingAndTellOnlyFromKeys)
{
	projecttest::ProjectScope scope;
	commandtest::ManagerScope commands;
	PSequencerApplication::registerApplicationCommands ();
	std::vector<std::u16string> popups;
	uiServices ().showPopupMessage = [&popups] (const char16* text, int32 duration) {
		EXPECT_EQ (duration, 2200);
		popups.push_back (text);
	};
	// Builds a fresh Edit action for each question. A key of 0 stands for a call from a menu, and
	// the item travels as an attribute of the action.
	auto ask = [] (const char8* name, bool query, int32 key = 0, CmObject* item = nullptr) {
		auto action = adoptPtr (new GAction ("Edit", name));
		if (key)
			action->setKeyCommand (key);
		if (item)
			action->setObjectAttribute ("CommandMenuItem", item, false);
		return PSequencerApplication::answerSwitchCommand (action.get (), query);
	};
	const bool enlargeBefore = enlargeSelectedTrack ();
	bool automation = false; // the editors' preference binds the setting
	// From here the setting is stored in the local variable, which is why it is unbound again
	// before the test returns.
	MEditMethods::bindAutomationFollowsEvents (&automation);
	auto item = adoptPtr (new UCommandMenuItem (u"Enlarge Selected Track"));
	enlargeSelectedTrack () = true;
	EXPECT_EQ (ask ("Enlarge Selected Track", true, 0, item.get ()), 1);
	EXPECT_TRUE (item->isChecked ());
	EXPECT_TRUE (enlargeSelectedTrack ()) << "asking changes nothing";
	EXPECT_EQ (ask ("Enlarge Selected Track", false), 1);
	EXPECT_FALSE (enlargeSelectedTrack ());
	EXPECT_TRUE (popups.empty ()) << "from a menu: no popup";

	// Starting from false, the first run turns the setting on and the second turns it off, which
	// gives the two popups in that order.
	EXPECT_EQ (ask ("Automation follows Events", false, 'A'), 1);
	EXPECT_TRUE (MEditMethods::automationFollowsEvents ());
	EXPECT_EQ (ask ("Automation follows Events", false, 'A'), 1);
	ASSERT_EQ (popups.size (), 2u);
	EXPECT_EQ (popups[0], u"Activated: Automation follows Events");
	EXPECT_EQ (popups[1], u"Deactivated: Automation follows Events");
	EXPECT_EQ (ask ("Duplicate", true), 0) << "not a switch";

	// Without a project window nothing is forwarded.
	auto message = adoptPtr (new FMessage ("CanInterpret"));
	EXPECT_EQ (PSequencerApplication::forwardToProjectWindow (message.get ()), 0);

	enlargeSelectedTrack () = enlargeBefore;
	MEditMethods::bindAutomationFollowsEvents (nullptr);
}

TEST (ApplicationCommands, DefaultProjectFolderNameAndTrackLimits)
{
	projecttest::ProjectScope scope;
	// Without clearing the group first, a folder name stored earlier would hide the default.
	FDefaultPool::instance ().removeGroup (PSequencerApplication::kSettingsGroup, 0);
	EXPECT_EQ (PSequencerApplication::getDefaultProjectFolderName (), String (u"Untitled"));
	PSequencerApplication::setDefaultProjectFolderName (u"Shows");
	EXPECT_EQ (PSequencerApplication::getDefaultProjectFolderName (), String (u"Shows"));
	PSequencerApplication::setDefaultProjectFolderName (u"");
	EXPECT_EQ (PSequencerApplication::getDefaultProjectFolderName (), String (u"Untitled"));

	auto document = projecttest::makeProject (2);
	MRoot* root = document->getRoot ();
	auto* unnamed = FCast<MTrackEvent> (root->getTrackList ()->childAt (0));
	unnamed->setNodeName (u"");
	auto readerBefore = PTrackCountLimits::maximumReader ();
	// The reader writes 1 into value for every key but returns true just for kMaxAudioChannels, so
	// the limit of 1 is offered for that key alone.
	PTrackCountLimits::maximumReader () = [] (const char8* key, int32& value) {
		value = 1;
		return std::string (key) == "kMaxAudioChannels";
	};
	std::vector<String> messages;
	PSequencerApplication::checkTrackLimits (document.get (), &messages);
	// Put back before the assertions, so a failing one cannot leave the limit of 1 in force for
	// later tests.
	PTrackCountLimits::maximumReader () = readerBefore;
	// With two tracks and a limit of 1, the first fits and the second is over: one message, and
	// the permanent lock on the second track.
	ASSERT_EQ (messages.size (), 1u);
	EXPECT_NE (std::string (messages[0].text8 ()).find ("Track In 2 exceeds"), std::string::npos);
	auto* second = FCast<MTrackEvent> (root->getTrackList ()->childAt (1));
	EXPECT_TRUE (second->getTrackFlags () & MTrackEvent::kPermanentLock);
	FDefaultPool::instance ().removeGroup (PSequencerApplication::kSettingsGroup, 0);
}

TEST (ApplicationCommands, ProtectedActiveMarkerTrackGivesWayToTheFirstUnprotectedOne)
{
	projecttest::ProjectScope scope;
	// With the active track protected, markers[0] and markers[1] are both locked and markers[2]
	// takes over. Unprotected, markers[0] stays active, though markers[1] is still locked.
	for (const bool protectActive : {true, false})
	{
		auto document = projecttest::makeProject (1);
		MRoot* root = document->getRoot ();
		// Three marker tracks in the list: the active one, a protected one
		// and the one that may take over.
		MMarkerTrackEvent* markers[3] = {};
		for (auto*& marker : markers)
		{
			marker = new MMarkerTrackEvent (u"Markers");
			ASSERT_TRUE (root->getTrackList ()->insertChild (marker));
		}
		root->setMarkerTrack (markers[0]);
		markers[0]->setTrackFlag (MTrackEvent::kPermanentLock, protectActive);
		markers[1]->setTrackFlag (MTrackEvent::kPermanentLock, true);
		PSequencerApplication::checkTrackLimits (document.get (), nullptr);
		EXPECT_EQ (root->getMarkerTrack (), protectActive ? markers[2] : markers[0]) << protectActive;
	}
}
