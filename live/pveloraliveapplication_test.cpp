#include "live/pveloraliveapplication.h"

#include "model/root/mproject.h"
#include "pool/ppool.h"
#include "model/root/mroot.h"

#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"

#include "engine/record/kpxrecorder.h"
#include "plugins/hosting/kpxpluginfomanager.h"

#include "live/livetestsupport.h"

#include "app/project/projecttestsupport.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include "app/application/aboutscreenbuilder.h"
#include "app/application/pnetworkmessaging.h"
#include "app/application/psequencerscheme.h"
#include "app/project/pappversion.h"
#include "live/mediabrowserscheme.h"
#include "live/vxfeaturetable.h"
#include "net/nmessenger.h"
#include "storage/syssocket.h"
#include "storage/nstream_testsupport.h"
#include "components/fdefaults.h"
#include "framework/actions/gaction.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/edit/geditcontroller.h"
#include "framework/preferences/geditmodifierview.h"
#include "framework/preferences/gpreference.h"
#include "framework/preferences/gpreferenceeditor.h"
#include "ui/controls/ustringlist.h"
#include "values/uvalue.h"
#include "core/fvariant.h"
#include "storage/fmemorystream.h"
#include "storage/fresourcearchive.h"
#include "storage/filedialog.h"
#include "app/project/projectfile.h"
#include "app/project/projectlock.h"
#include "app/project/projectio.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/uaboutdialog.h"
#include "ui/app/ualert.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udialogscheme.h"
#include "ui/controls/ucontrol.h"
#include "ui/app/ucontroller.h"
#include "ui/views/umodaldialog.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "components/fdefaults.h"
#include "storage/sysfolders.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "platform/headless/headlesseventhandler.h"
#include "transport/tgtransport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using LiveProgramScope = livetest::ProgramScope;

/** A headless user interface, the media pool and scripted project dialogs
 * for an application with documents; restores what it replaced. */
struct LiveDocumentScope
{
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	pooltest::PoolScope pool;
	projecttest::Dialogs dialogs;
	ProjectDialogs previous = ProjectDialogs::install ({&projecttest::Dialogs::ask});
	vdtest::TempFolder folder;
	LiveDocumentScope () { projecttest::Dialogs::current () = &dialogs; }
	~LiveDocumentScope ()
	{
		ProjectDialogs::install (previous);
		projecttest::Dialogs::current () = nullptr;
	}
	LiveDocumentScope (const LiveDocumentScope&) = delete;
	LiveDocumentScope& operator= (const LiveDocumentScope&) = delete;
};

bool liveHas (const std::vector<std::string>& steps, const char* step)
{
	return std::find (steps.begin (), steps.end (), step) != steps.end ();
}

} // namespace

// One run of the program's application in this process (the settings pool
// is closed at its end): a suite of its own.
TEST (LiveApplicationRun, StartsMigratesRunsAndShutsDownInOrder)
{
	LiveProgramScope scope;
	std::filesystem::create_directories (scope.config / "Velora Dozu 1_64" / "Empty");
	std::filesystem::create_directories (scope.config / "Velora Dozu 0.9_64");
	std::filesystem::create_directories (scope.config / "Velora Dozu 2_64");
	std::filesystem::create_directories (scope.config / "Other 1_64");
	std::ofstream (scope.config / "Velora Dozu 1_64" / "kept.txt") << "1";
	std::ofstream (scope.config / "Velora Dozu 0.9_64" / "older.txt") << "0.9";
	std::ofstream (scope.config / "Velora Dozu 2_64" / "newer.txt") << "2";
	std::ofstream (scope.config / "Other 1_64" / "other.txt") << "x";

	auto* application = new PVeloraLiveApplication;
	application->setQuitAfterStartup (true);
	application->run ();
	EXPECT_FALSE (application->didStartupFail ());
	// The feature table answers as the edition's table gives.
	double value = 1;
	EXPECT_TRUE (application->isFeatureOff ("SCORES", &value));
	EXPECT_EQ (value, 0.0);
	EXPECT_FALSE (application->isFeatureOff ("kMaxMIDITracks", &value));
	EXPECT_EQ (value, -1.0);
	EXPECT_TRUE (application->isFeatureOff ("NO_SUCH_FEATURE", &value));
	FVariant variant;
	EXPECT_NE (application->getFeatureValue ("NO_SUCH_FEATURE", variant), kResultOk);
	ASSERT_EQ (application->getFeatureValue ("kDefaultSendLevel", variant), kResultOk);
	EXPECT_EQ (variant.floatValue, double (0.251188f));
	EXPECT_EQ (String (application->getTitle ()), String (u"Velora Dozu 1.1"));
	EXPECT_EQ (application->getVersionNumber ("project"), 603);
	EXPECT_EQ (application->getVersionNumber ("Project"), -1);
	// The schemes: the application's, with the media browser scheme last.
	EXPECT_TRUE (FCast<PSequencerScheme> (UScheme::getDefault ()));
	EXPECT_EQ (UScheme::getDialog (), PSequencerDialogScheme2::instance ());
	EXPECT_EQ (UScheme::getDefault ()->getSize (PSequencerScheme::kDialogInset), 6);
	EXPECT_EQ (UScheme::getDialog ()->getSize (PSequencerScheme::kDialogInset), 6);
	EXPECT_EQ (UScheme::getDialog ()->getSize (PSequencerScheme::kScrollBarWidth), 12);
	EXPECT_EQ (MediaBrowserScheme::instance ()->getSize (7), 16);
	EXPECT_EQ (MediaBrowserScheme::instance ()->getSize (1), 20);
	// The dialog schemes are dialog schemes on the default scheme.
	auto* dialog = FCast<PSequencerDialogScheme> (PSequencerDialogScheme2::instance ()->getParent ());
	ASSERT_TRUE (dialog);
	EXPECT_TRUE (FCast<UDialogScheme> (UScheme::getDialog ()));
	EXPECT_EQ (dialog->getParent (), UScheme::getDefault ());
	EXPECT_EQ (&UScheme::getDialog ()->getFont (1), &UScheme::getDefault ()->getFont (1));
	// Views that switch their content cross-fade.
	ASSERT_TRUE (application->getController ());
	EXPECT_TRUE (application->getController ()->areAnimationsOn ());
	// The tools' edit modifiers with their default keys.
	GEditModifiers* dragDrop = GEditModifierPool::instance ().findModifiers (u"Drag & Drop");
	ASSERT_TRUE (dragDrop);
	EXPECT_EQ (dragDrop->getModifier ("Copy"), 2);
	ASSERT_TRUE (GEditModifierPool::instance ().findModifiers (u"Size Objects"));
	EXPECT_EQ (GEditModifierPool::instance ().findModifiers (u"Size Objects")->getModifier ("Disable Snapping"), 4);
	// The edition's time editors: every editor shows the transport's display
	// format, a click in empty space locates, the time grid is drawn.
	EXPECT_TRUE (PTimeScale::isFollowingGlobalDisplayFormat ());
	EXPECT_TRUE (PTimeView::isLocateOnEmptyClick ());
	EXPECT_TRUE (PTimeView::isTimeGridShown ());
	application->release ();
	EXPECT_FALSE (PTimeScale::isFollowingGlobalDisplayFormat ()) << "put back with the application";
	EXPECT_FALSE (PTimeView::isLocateOnEmptyClick ());
	EXPECT_FALSE (PTimeView::isTimeGridShown ());

	EXPECT_EQ (scope.steps, (std::vector<std::string>{"constructed", "initialize", "settings loaded", "skin loaded",
	                                                   "main window", "main window open", "watchdog", "device list",
	                                                   "key commands", "settings", "release"}));
	// The older sibling of the same version was copied, without its empty
	// folder; the others were left.
	EXPECT_TRUE (std::filesystem::exists (scope.settings () / "kept.txt"));
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "Empty"));
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "older.txt"));
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "newer.txt"));
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "other.txt"));
	EXPECT_TRUE (std::filesystem::exists (scope.settings () / "Defaults.xml"));
	EXPECT_TRUE (PSequencerApplication::didSaveSettings ());
	EXPECT_FALSE (GEditModifierPool::instance ().findModifiers (u"Drag & Drop"));
}

// The running program's preferences dialog shows the editors' pages: the
// popup-toolbox switch under "Editing", "Tools" (on, as it starts) and the
// page that edits the tools' modifier keys.
TEST (LiveApplicationPreferences, TheDialogShowsTheEditorsPages)
{
	LiveProgramScope scope;
	auto preferences = adoptPtr (new GPreferenceManager);
	GPreferenceManager* previous = GPreferenceManager::install (preferences.get ());
	auto* application = new PVeloraLiveApplication;
	application->setQuitAfterStartup (true);
	application->run ();
	ASSERT_FALSE (application->didStartupFail ());
	{
		auto dialog = IPtr<GPreferenceEditor>::adopt (new GPreferenceEditor (preferences.get (), 0));
		std::vector<GTreeEntry*> rows;
		dialog->collectRows (rows);
		UView* tools = nullptr;
		UView* modifiers = nullptr;
		// The framework's own settings sit on their pages too: which rows
		// show which names.
		std::map<std::u16string, std::set<std::u16string>> shown;
		for (GTreeEntry* row : rows)
		{
			dialog->selectEntry (row);
			if (dialog->getHeaderText () == String (u"Editing-Tools"))
				tools = dialog->getCurrentPage ();
			else if (dialog->getHeaderText () == String (u"Editing-Tool Modifiers"))
				modifiers = dialog->getCurrentPage ();
			if (UView* page = dialog->getCurrentPage ())
				for (int32 i = 0; i < page->countChildren (); i++)
					shown[dialog->getHeaderText ().text16 ()].insert (page->getChildAt (i)->getName ().text16 ());
		}
		const std::pair<const char16*, const char16*> framework[] = {
		    {u"Editing-Controls", u"Knob Mode"},          {u"Editing-Controls", u"Slider Mode"},
		    {u"Editing-Controls", u"Value Box/Time Control Mode"},
		    {u"Editing", u"Drag Delay"},                  {u"General", u"Show Tips"},
		    {u"General", u"Maximum Undo Steps"},          {u"General", u"Use Undo Branches"},
		};
		for (const auto& [row, name] : framework)
			EXPECT_TRUE (shown[row].count (name)) << String (row).text8 () << " / " << String (name).text8 ();
		ASSERT_NE (tools, nullptr) << "the row Editing-Tools";
		UControl* toolbox = nullptr;
		for (int32 i = 0; i < tools->countChildren (); i++)
			if (tools->getChildAt (i)->getName () == String (u"Popup Toolbox on right Click"))
				toolbox = FCast<UControl> (tools->getChildAt (i));
		ASSERT_NE (toolbox, nullptr);
		// Off in this edition: a plain right click opens the context menu.
		EXPECT_EQ (toolbox->getValue ()->getValue (), 0);
		auto* page = FCast<GEditModifierView> (modifiers);
		ASSERT_NE (page, nullptr) << "the row Editing-Tool Modifiers";
		EXPECT_EQ (page->getSetList ()->getString (0), String (u"Drag & Drop"));
	}
	application->release ();
	GPreferenceManager::install (previous);
}

// The edition's switches that are preferences (a plain right click opens
// the context menu, a click in empty space locates) are stored as the
// edition has them when the program quits, and the next run starts with
// them. Put back to the framework's defaults before the settings were
// written, they were stored so: from the second run on a plain right click
// opened the tool popup and a click in empty space no longer located.
TEST (LiveApplicationPreferences, TheEditionsSwitchesAreStoredAsItHasThemAndKept)
{
	LiveProgramScope scope;
	for (int run = 0; run < 2; run++)
	{
		auto preferences = adoptPtr (new GPreferenceManager);
		GPreferenceManager* previous = GPreferenceManager::install (preferences.get ());
		auto* application = new PVeloraLiveApplication;
		// The time views' preferences join a manager once a process (the
		// program's one run); each run of this test has a manager of its own.
		PTimeView::registerPreferences ();
		application->setQuitAfterStartup (true);
		application->run ();
		ASSERT_FALSE (application->didStartupFail ());
		EXPECT_EQ (isPopupToolboxOnRightClick (), 0) << "run " << run;
		EXPECT_TRUE (PTimeView::isLocateOnEmptyClick ()) << "run " << run;
		application->release ();
		GPreferenceManager::install (previous);
		EXPECT_EQ (isPopupToolboxOnRightClick (), 1) << "put back with the application";
		EXPECT_FALSE (PTimeView::isLocateOnEmptyClick ());
		std::ifstream file (scope.settings () / "Defaults.xml");
		const std::string stored ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
		EXPECT_TRUE (std::regex_search (
		    stored, std::regex ("value=\"GEditor\"/>((?!</member>)[\\s\\S])*name=\"Popup Toolbox\" value=\"0\"")))
		    << "run " << run;
		EXPECT_TRUE (std::regex_search (stored, std::regex ("value=\"PTimeView\"/>((?!</member>)[\\s\\S])*"
		                                                    "name=\"Locate When Clicked in Empty Space\" value=\"1\"")))
		    << "run " << run;
	}
}

// Network messaging is off until the user turns it on: a run of the
// program makes no messenger and opens no socket, and the General page
// offers the switch, off.
TEST (LiveApplicationNetwork, ARunOpensNoSocketUnlessTheSettingIsOn)
{
	LiveProgramScope scope;
	NetworkStreamsOn streams; // the program's start-up hook, which this scope sets aside
	auto preferences = adoptPtr (new GPreferenceManager);
	GPreferenceManager* previous = GPreferenceManager::install (preferences.get ());
	const int32 socketsBefore = SysSocket::openedCount ();
	auto* application = new PVeloraLiveApplication;
	application->setQuitAfterStartup (true);
	application->run ();
	ASSERT_FALSE (application->didStartupFail ());
	EXPECT_EQ (SysSocket::openedCount (), socketsBefore);
	EXPECT_EQ (NMessenger::instance (), nullptr);
	EXPECT_FALSE (PNetworkMessaging::isEnabled ());
	{
		auto dialog = IPtr<GPreferenceEditor>::adopt (new GPreferenceEditor (preferences.get (), 0));
		std::vector<GTreeEntry*> rows;
		dialog->collectRows (rows);
		UControl* networkSwitch = nullptr;
		for (GTreeEntry* row : rows)
		{
			dialog->selectEntry (row);
			if (UView* page = dialog->getCurrentPage (); page && dialog->getHeaderText () == String (u"General"))
				for (int32 i = 0; i < page->countChildren (); i++)
					if (page->getChildAt (i)->getName () == String (u"Find other instances on the local network"))
						networkSwitch = FCast<UControl> (page->getChildAt (i));
		}
		ASSERT_NE (networkSwitch, nullptr);
		EXPECT_EQ (networkSwitch->getValue ()->getValue (), 0);
		EXPECT_EQ (SysSocket::openedCount (), socketsBefore);
		// Turned on and applied (on loopback here), the messenger runs; off
		// again, it is gone.
		NMessengerSetup loopback;
		loopback.bindAddress = "127.0.0.9";
		loopback.messagePort = 0;
		loopback.broadcastPort = 0;
		loopback.broadcastTo = {"127.0.0.9"};
		loopback.hostName = "LIVE-TEST";
		PNetworkMessaging::setSetup (&loopback);
		networkSwitch->getValue ()->setValue (1);
		dialog->getButtonValue (GPreferenceEditor::kApply)->setValueAndNotify (1);
		EXPECT_TRUE (PNetworkMessaging::isEnabled ());
		ASSERT_NE (NMessenger::instance (), nullptr);
		EXPECT_TRUE (NMessenger::instance ()->isRunning ());
		EXPECT_GT (SysSocket::openedCount (), socketsBefore);
		// The choice is kept for the next start: the program's end stops
		// it without changing the choice, and the next start runs it again.
		auto keptChoice = [] {
			FDefaults* group = FDefaultPool::instance ().findGroup (PSequencerApplication::kSettingsGroup, 0, false);
			int32 kept = -1;
			return group && group->getInt ("Network Messaging", kept) ? kept : -1;
		};
		EXPECT_EQ (keptChoice (), 1);
		PNetworkMessaging::setEnabled (false);
		EXPECT_EQ (keptChoice (), 1);
		PNetworkMessaging::startIfChosen ();
		EXPECT_TRUE (PNetworkMessaging::isEnabled ()) << "started as the user left it";
		networkSwitch->getValue ()->setValue (0);
		dialog->getButtonValue (GPreferenceEditor::kApply)->setValueAndNotify (1);
		EXPECT_FALSE (PNetworkMessaging::isEnabled ());
		EXPECT_EQ (NMessenger::instance (), nullptr);
		EXPECT_EQ (keptChoice (), 0);
		PNetworkMessaging::startIfChosen ();
		EXPECT_FALSE (PNetworkMessaging::isEnabled ());
		PNetworkMessaging::setSetup (nullptr);
	}
	application->release ();
	GPreferenceManager::install (previous);
}

TEST (LiveApplication, TheWatchdogRemovesTheCrashMarker)
{
	LiveProgramScope scope;
	std::filesystem::create_directories (scope.settings ());
	std::ofstream (scope.settings () / "__crash__") << "";
	// The watchdog removes the marker as it starts; stopping it waits for it.
	delete new FCrashThread;
	auto* watchdog = new FCrashThread;
	watchdog->start ();
	delete watchdog;
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "__crash__"));
}

// A settings file that cannot be written at shut-down is told and makes the
// program's exit status 2.
TEST (LiveApplicationLostSettings, AFailedSettingsSaveIsTold)
{
	LiveProgramScope scope;
	auto* application = new PVeloraLiveApplication;
	application->setQuitAfterStartup (true);
	application->run ();
	ASSERT_FALSE (application->didStartupFail ());
	{
		// Files may not grow beyond a few bytes: the settings do not fit.
		vdtest::FileSizeLimit limit (16);
		application->release ();
	}
	EXPECT_FALSE (PSequencerApplication::didSaveSettings ());
	EXPECT_TRUE (liveHas (scope.steps, "settings"));
}

TEST (LiveApplicationFailedStart, SavesNothingAtShutDown)
{
	LiveProgramScope scope;
	scope.headless.platform ().setStartupFails (true);
	auto* application = new PVeloraLiveApplication;
	application->run ();
	EXPECT_TRUE (application->didStartupFail ());
	application->release ();
	for (const char* save : {"device list", "key commands", "settings"})
		EXPECT_FALSE (liveHas (scope.steps, save)) << save;
	EXPECT_FALSE (std::filesystem::exists (scope.settings () / "Defaults.xml"));
}

TEST (LiveApplication, OpensOnlyFilesWrittenByTheEdition)
{
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	struct Case
	{
		const char16* name;
		int32 number;
		bool opens;
		bool sameOrNewer;
	} cases[] = {{u"Velora Dozu", 100, true, false}, {u"Velora Dozu", 900, true, true},
	             {u"VELORA DOZU Studio", 400, true, true}, {u"Velora", 310, false, true},
	             {u"Velora", 400, false, true}, {u"Pellix", 150, false, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.name).text8 ());
		auto version = adoptPtr (new PAppVersion (c.name, u"1.x", c.number, u""));
		EXPECT_EQ (application->canLoadVersion (version.get ()), c.opens);
		EXPECT_EQ (application->isSameOrNewerVersion (version.get ()), c.sameOrNewer);
	}
	EXPECT_FALSE (application->canLoadVersion (nullptr));
}

TEST (LiveFeatureTable, HoldsTheEditionsRecordsInOrder)
{
	ASSERT_EQ (VXFeatureTable::count (), 167);
	const UFeature* records = VXFeatureTable::records ();
	EXPECT_STREQ (records[0].name, "PROJECT_ASSISTANT");
	EXPECT_STREQ (records[166].name, "MB_MINI_BROWSER");
	int32 nonZero = 0;
	for (int32 i = 0; i < VXFeatureTable::count (); i++)
		nonZero += records[i].value != 0 ? 1 : 0;
	EXPECT_EQ (nonZero, 18);
}

TEST (LiveSchemes, ProgressBarsAndCheckBoxesArePlacedAsTheSchemesSay)
{
	// (rect, moving, fraction) -> bar
	struct Case
	{
		Rect rect;
		bool moving;
		float fraction;
		Rect bar;
	} cases[] = {
	    {Rect (0, 0, 104, 20), false, 0.5f, Rect (2, 2, 52, 18)},
	    {Rect (0, 0, 104, 20), false, -1.f, Rect ()},
	    {Rect (0, 0, 104, 20), true, 0.f, Rect (2, 2, 2, 18)},
	    {Rect (0, 0, 104, 20), true, 0.5f, Rect (39, 2, 64, 18)},
	};
	for (const Case& c : cases)
		EXPECT_TRUE (PSequencerScheme::progressBarOf (c.rect, c.moving, c.fraction) == c.bar);
	EXPECT_TRUE (MediaBrowserScheme::checkBoxOf (Rect (0, 0, 20, 20), 12) == Rect (4, 4, 16, 16));

	// Group frames by the fill colour's code: bitmap, margins, title weight.
	struct Frame
	{
		uint32 code;
		const char* bitmap;
		int32 marginSet;
		bool bold;
	} frames[] = {{0xA0, "bmGroupFrameA0", 1, true}, {0xA5, "bmGroupFrameA5", 2, true},
	              {0x7F, "bmGroupFrameNoShadow7F", 1, false}, {0x85, "bmGroupFrame85", 2, false},
	              {0xA3, nullptr, 1, false}};
	for (const Frame& f : frames)
	{
		PSequencerDialogScheme2::GroupFrame frame = PSequencerDialogScheme2::groupFrameOf (f.code);
		EXPECT_EQ (frame.bitmap ? std::string (frame.bitmap) : std::string (), f.bitmap ? std::string (f.bitmap) : "");
		if (f.bitmap)
		{
			EXPECT_EQ (frame.marginSet, f.marginSet);
			EXPECT_EQ (frame.boldTitle, f.bold);
		}
	}
	// The dialog schemes answer "windowback" with the default's "dialogback".
	auto base = adoptPtr (new PSequencerScheme);
	base->setColor (18, UColor (uint32 (0xFF123456)), 0);
	auto dialog = adoptPtr (new PSequencerDialogScheme (base.get ()));
	EXPECT_EQ (dialog->getColor (17).getARGB (), 0xFF123456u);
}

namespace
{

// A parent scheme that counts the controls asked of it.
class LiveDialogSchemeParent : public UScheme
{
public:
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override
	{
		kinds.push_back (kind);
		return UScheme::createControl (kind, rect, style, value, text);
	}
	std::vector<int32> kinds;
};

} // namespace

TEST (LiveSchemes, TheDialogSchemeStandsOnItsParentWithTheSystemLabelColour)
{
	auto parent = adoptPtr (new LiveDialogSchemeParent);
	parent->setColor (17, UColor (uint32 (0xFF111111)), 0);
	parent->setColor (18, UColor (uint32 (0xFF222222)), 0);
	parent->setColor (20, UColor (uint32 (0xFF333333)), 0);
	parent->setColor (26, UColor (uint32 (0xFF444444)), 0);
	auto dialog = adoptPtr (new PSequencerDialogScheme (parent.get ()));
	EXPECT_TRUE (FCast<UDialogScheme> (dialog.get ()));
	EXPECT_EQ (dialog->getParent (), parent.get ());

	// Without a system scheme every colour is the parent's, 17 as its 18.
	IPtr<UScheme> previousSystem = IPtr<UScheme>::share (UScheme::getSystem ());
	UScheme::setSystem (nullptr);
	EXPECT_EQ (dialog->getColor (17).getARGB (), 0xFF222222u);
	EXPECT_EQ (dialog->getBrush (17).getColor ().getARGB (), 0xFF222222u);
	EXPECT_EQ (dialog->getColor (20).getARGB (), 0xFF333333u);
	EXPECT_EQ (dialog->getColor (26).getARGB (), 0xFF444444u);

	// "labelcolor" (colour, brush and pen) comes from the system scheme.
	auto system = adoptPtr (new UScheme);
	system->setColor (20, UColor (uint32 (0xFF555555)), 0);
	UScheme::setSystem (system.get ());
	EXPECT_EQ (dialog->getColor (20).getARGB (), 0xFF555555u);
	EXPECT_EQ (dialog->getBrush (20).getColor ().getARGB (), 0xFF555555u);
	EXPECT_EQ (dialog->getPen (20).color.getARGB (), 0xFF555555u);
	EXPECT_EQ (dialog->getColor (18).getARGB (), 0xFF222222u);

	// Fonts, sizes and named colours are the parent's.
	EXPECT_EQ (&dialog->getFont (1), &parent->getFont (1));
	parent->setSize (PSequencerScheme::kDialogInset, 6);
	EXPECT_EQ (dialog->getSize (PSequencerScheme::kDialogInset), 6);
	parent->setNamedColor ("progress-back", UColor (uint32 (0xFF666666)), 0);
	UColor named;
	EXPECT_TRUE (dialog->getNamedColor ("progress-back", named));
	EXPECT_EQ (named.getARGB (), 0xFF666666u);

	// Sliders are the base's; other controls the parent's.
	IPtr<UControl> slider = adoptPtr (dialog->createControl (5, URect (0, 0, 100, 20), 0x8, nullptr, nullptr));
	IPtr<UControl> button = adoptPtr (dialog->createControl (0, URect (0, 0, 80, 20), 0, nullptr, u"OK"));
	EXPECT_EQ (parent->kinds, std::vector<int32> {0});

	// A copy holds the parent itself.
	auto copy = adoptPtr (new PSequencerDialogScheme (*dialog));
	dialog.reset ();
	EXPECT_EQ (copy->getParent (), parent.get ());
	EXPECT_EQ (copy->getColor (17).getARGB (), 0xFF222222u);

	// The second dialog scheme stands on the dialog scheme.
	auto second = adoptPtr (new PSequencerDialogScheme2 (copy.get ()));
	EXPECT_EQ (second->getColor (17).getARGB (), 0xFF222222u);
	EXPECT_EQ (second->getColor (20).getARGB (), 0xFF555555u);
	EXPECT_EQ (second->getSize (PSequencerScheme::kScrollBarWidth), 12);
	EXPECT_EQ (second->getSize (PSequencerScheme::kDialogInset), 6);
	second.reset ();
	UScheme::setSystem (previousSystem.get ());
}

TEST (LiveAboutBox, BuildLineAndCredits)
{
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	IPtr<AboutScreenBuilder> splash = adoptPtr (AboutScreenBuilder::forSplash (application.get ()));
	IPtr<AboutScreenBuilder> about = adoptPtr (AboutScreenBuilder::forAbout (application.get ()));
	EXPECT_EQ (AboutScreenBuilder::forAbout (nullptr), nullptr);
	splash->composeBuildLine ();
	about->extraText.assign (u"Live");
	about->composeBuildLine ();
	// The date the library was built on, in the compiler's form ("Dec 31
	// 2026"): not this file's own, which an incremental build across
	// midnight compiles on another day.
	const std::u16string splashLine (splash->buildLine.text16 ());
	const std::u16string prefix (u"Version 1.1.1 (64 bit) - Built on ");
	ASSERT_EQ (splashLine.rfind (prefix, 0), 0u) << String (splash->buildLine.text16 ()).text8 ();
	const std::u16string date = splashLine.substr (prefix.size ());
	const std::string narrowDate (date.begin (), date.end ());
	EXPECT_TRUE (std::regex_match (narrowDate, std::regex ("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}"))) << narrowDate;
	EXPECT_EQ (std::u16string (about->buildLine.text16 ()),
	           u"Version 1.1.1 Build 15 (64 bit) - Built on " + date + u"  -  Live");
	EXPECT_EQ (std::u16string (about->titleText.text16 ()), u"About Velora Dozu 1.1");
	EXPECT_STREQ (about->getAnimationClassName (), "NoAnimation");

	// (document) -> headings and names
	struct Case
	{
		const char* xml;
		std::vector<std::string> entries;
	} cases[] = {
	    {"<about><group>Code<name>A</name><name>B</name></group><group> </group><group>Art<name/></group></about>",
	     {"Code", "A", "B", "Art", ""}},
	    {"<credits><group>Code<name>A</name></group></credits>", {}},
	    {"<about><group>Code", {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.xml);
		std::string text (c.xml);
		FMemoryStream stream (text.data (), int64 (text.size ()));
		std::vector<std::string> entries;
		for (const AboutCreditsGroup& group : readAboutCredits (&stream))
		{
			entries.push_back (String (group.heading).text8 ());
			for (const String& name : group.names)
				entries.push_back (String (name).text8 ());
		}
		EXPECT_EQ (entries, c.entries);
	}
	IPtr<UAboutDialog> dialog = adoptPtr (about->createDialog ());
	EXPECT_TRUE (dialog);
}

// At start-up the splash screen opens and stays the start-up window (a
// second call opens nothing, nor does the about box) until it closes; the
// about box opens on its own and is not remembered. The start-up status
// texts show in the splash.
TEST (LiveAboutBox, TheSplashOpensOnceAndClosesTheAboutBoxIsForgotten)
{
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	UDesktop* desktop = application->getController ()->getDesktop ();
	ASSERT_TRUE (desktop);
	const int32 windowsBefore = desktop->countWindows ();
	application->showAbout (true);
	UWindow* splash = application->getSplashWindow ();
	ASSERT_TRUE (splash);
	EXPECT_TRUE (splash->isOpen ());
	EXPECT_EQ (desktop->countWindows (), windowsBefore + 1);
	// The start-up's status texts reach the splash's status line; an empty
	// one leaves it.
	auto* dialog = FCast<UAboutDialog> (splash);
	ASSERT_TRUE (dialog && dialog->getStatusLabel ());
	application->showStartupStatus (u"Devices");
	EXPECT_EQ (std::u16string (dialog->getStatusLabel ()->getName ().text16 ()), u"Initializing: Devices");
	application->showStartupStatus (u"");
	EXPECT_EQ (std::u16string (dialog->getStatusLabel ()->getName ().text16 ()), u"Initializing: Devices");
	application->showAbout (true);
	application->showAbout (false);
	EXPECT_EQ (application->getSplashWindow (), splash);
	EXPECT_EQ (desktop->countWindows (), windowsBefore + 1) << "nothing more while the splash is up";
	application->closeSplash ();
	EXPECT_EQ (application->getSplashWindow (), nullptr);
	EXPECT_EQ (desktop->countWindows (), windowsBefore);

	application->showAbout (false);
	EXPECT_EQ (application->getSplashWindow (), nullptr);
	ASSERT_EQ (desktop->countWindows (), windowsBefore + 1);
	desktop->getWindowAt (desktop->countWindows () - 1)->doClose ();
	EXPECT_EQ (desktop->countWindows (), windowsBefore);
}

TEST (LiveApplication, QuitIsDisabledWhileAModalWindowRuns)
{
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	auto canQuit = [&] {
		FMessage message ("MenuCanSelect");
		message.setInt ("Tag", UApplication::kQuitTag);
		return application->handleMessage (&message);
	};
	EXPECT_EQ (canQuit (), 1);
	// Closing gives up the reference the window was made with.
	auto* dialog = new UModalDialog (URect (0, 0, 200, 100), 0, u"Dialog");
	dialog->open ();
	EXPECT_TRUE (application->isModalWindowUp ());
	EXPECT_EQ (canQuit (), 0);
	FMessage quit ("MenuSelect");
	quit.setInt ("Tag", UApplication::kQuitTag);
	EXPECT_EQ (application->handleMessage (&quit), 1);
	EXPECT_FALSE (application->getController ()->isQuitting ());
	dialog->doClose ();
	EXPECT_EQ (canQuit (), 1);
}

TEST (LiveApplication, ReleasesADocumentWhenItsProjectCloses)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	{
		auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
		MProject* open = MProject::instance ();
		ASSERT_TRUE (open);
		IPtr<FNPath> path = cliptest::nativePath (folder.file ("Live.vxpr"));
		{
			IPtr<PArrangement> document = projecttest::makeProject (2, folder.path ().string ());
			ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
		}
		EXPECT_EQ (open->countRoots (), 0);
		PArrangement* opened = application->readProject (path.get (), false, nullptr);
		ASSERT_TRUE (opened);
		EXPECT_EQ (open->countRoots (), 1);
		// Titled with its file's name (the main window's title shows it).
		EXPECT_EQ (String (opened->getTitle ()), String (u"Live"));
		EXPECT_EQ (open->getRoot (), opened->getRoot ());
		EXPECT_EQ (application->readProject (path.get (), false, nullptr), opened); // already open
		EXPECT_EQ (application->countHeldDocuments (), 1);
		EXPECT_TRUE (application->closeDocument (opened));
		EXPECT_EQ (open->countRoots (), 0);
		EXPECT_FALSE (application->closeDocument (opened));
		// Opened as a file of the document type; a project still open when
		// the application ends closes with it.
		EXPECT_TRUE (application->openFile (path.get (), nullptr));
		EXPECT_EQ (application->countHeldDocuments (), 1);
		// Another file goes into the open project's pool; one that is not
		// there is told once and opens nothing.
		const PPool::AlertHook previousAlert = PPool::setAlertHook (&projecttest::Dialogs::ask);
		EXPECT_FALSE (application->openFile (cliptest::nativePath (folder.file ("Live.txt")).get (), nullptr));
		PPool::setAlertHook (previousAlert);
		EXPECT_EQ (scope.dialogs.asked.size (), 1u);
		EXPECT_EQ (application->countHeldDocuments (), 1);
		scope.dialogs.asked.clear ();
	}
	EXPECT_TRUE (scope.dialogs.asked.empty ());
}

// A project whose folder another instance of the program holds is not
// opened here: the user is told once who holds it. Once that instance has
// let go it opens, and its folder is ours until the project closes.
TEST (LiveApplication, AProjectOpenInAnotherInstanceIsToldAndNotOpened)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	const std::filesystem::path lockFile = folder.path () / ProjectFolderLock::kFileName;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	IPtr<FNPath> path = cliptest::nativePath (folder.file ("Session.vxpr"));
	{
		IPtr<PArrangement> document = projecttest::makeProject (2, folder.path ().string ());
		ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
	}
	{
		// The other instance: its own lock on the folder's lock file.
		const int other = ::open (lockFile.c_str (), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
		ASSERT_GE (other, 0);
		ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);
		ASSERT_EQ (::write (other, "4242 studio-b\n", 14), 14);
		EXPECT_FALSE (application->openFile (path.get (), nullptr));
		EXPECT_EQ (application->countHeldDocuments (), 0);
		ASSERT_EQ (scope.dialogs.asked.size (), 1u);
		EXPECT_NE (scope.dialogs.asked[0].find (u"\"Session\" is open in another instance of Velora Dozu (process 4242 "
		                                        u"on studio-b)"),
		           std::u16string::npos);
		::close (other);
	}
	scope.dialogs.asked.clear ();
	PArrangement* opened = application->readProject (path.get (), false, nullptr);
	ASSERT_TRUE (opened);
	EXPECT_TRUE (scope.dialogs.asked.empty ());
	EXPECT_EQ (ProjectFolderLock::countHolds (folder.path ().string ()), 1);
	EXPECT_EQ (application->readProject (path.get (), false, nullptr), opened) << "already open: no second hold";
	EXPECT_EQ (ProjectFolderLock::countHolds (folder.path ().string ()), 1);
	EXPECT_TRUE (application->closeDocument (opened));
	EXPECT_EQ (ProjectFolderLock::countHolds (folder.path ().string ()), 0);
	EXPECT_FALSE (std::filesystem::exists (lockFile));
}

// The folder lock follows a project saved into another folder (Save As, a
// backup); a folder another instance holds is not written into, and the
// user is told once.
TEST (LiveApplication, AProjectSavedElsewhereTakesItsLockAlong)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	const std::filesystem::path first = folder.path () / "First", second = folder.path () / "Second",
	                            held = folder.path () / "Held";
	for (const auto& where : {first, second, held})
		std::filesystem::create_directories (where);
	IPtr<FNPath> path = cliptest::nativePath ((first / "Gig.vxpr").string ());
	{
		IPtr<PArrangement> document = projecttest::makeProject (2, first.string ());
		ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
	}
	PArrangement* opened = application->readProject (path.get (), false, nullptr);
	ASSERT_TRUE (opened);
	EXPECT_TRUE (std::filesystem::exists (first / ProjectFolderLock::kFileName));
	EXPECT_TRUE (application->saveDocument (opened, path.get ())) << "saved in place: the lock stays";
	EXPECT_EQ (ProjectFolderLock::countHolds (first.string ()), 1);

	EXPECT_TRUE (application->saveDocument (opened, cliptest::nativePath ((second / "Gig.vxpr").string ()).get ()));
	EXPECT_EQ (ProjectFolderLock::countHolds (second.string ()), 1);
	EXPECT_EQ (ProjectFolderLock::countHolds (first.string ()), 0);
	EXPECT_FALSE (std::filesystem::exists (first / ProjectFolderLock::kFileName));

	const int other = ::open ((held / ProjectFolderLock::kFileName).c_str (), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	ASSERT_GE (other, 0);
	ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);
	EXPECT_FALSE (application->saveDocument (opened, cliptest::nativePath ((held / "Gig.vxpr").string ()).get ()));
	::close (other);
	EXPECT_FALSE (std::filesystem::exists (held / "Gig.vxpr"));
	EXPECT_EQ (scope.dialogs.asked.size (), 1u);
	EXPECT_EQ (ProjectFolderLock::countHolds (second.string ()), 1) << "the lock stays where the project is";
	scope.dialogs.asked.clear ();
	EXPECT_TRUE (application->closeDocument (opened));
	EXPECT_FALSE (std::filesystem::exists (second / ProjectFolderLock::kFileName));
}

// Saved under another name the project is titled with the file it now
// lives in, as a read one is: after a Save As (the chosen path becomes the
// document's, then the save) or a save to another file the window said
// "Gig" while the engineer worked on the copy.
TEST (LiveApplication, AProjectSavedUnderAnotherNameIsTitledWithIt)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	IPtr<FNPath> path = cliptest::nativePath ((folder.path () / "Gig.vxpr").string ());
	{
		IPtr<PArrangement> document = projecttest::makeProject (2, folder.path ().string ());
		ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
	}
	PArrangement* opened = application->readProject (path.get (), false, nullptr);
	ASSERT_TRUE (opened);
	EXPECT_EQ (std::u16string (opened->getTitle ().text16 ()), u"Gig");
	EXPECT_TRUE (application->saveDocument (opened, path.get ()));
	EXPECT_EQ (std::u16string (opened->getTitle ().text16 ()), u"Gig") << "saved in place";

	IPtr<FNPath> copy = cliptest::nativePath ((folder.path () / "Copy.vxpr").string ());
	opened->setPath (copy.get ());
	EXPECT_TRUE (application->saveDocument (opened, nullptr));
	EXPECT_EQ (std::u16string (opened->getTitle ().text16 ()), u"Copy");
	EXPECT_TRUE (application->saveDocument (opened, cliptest::nativePath ((folder.path () / "Late Set.vxpr").string ()).get ()));
	EXPECT_EQ (std::u16string (opened->getTitle ().text16 ()), u"Late Set");
	EXPECT_TRUE (application->closeDocument (opened));
}

// The system ends the program while the project has changes and its file
// was written by another version: the save asks nothing (no one may be
// there to answer) and keeps that file, the project going to a new file
// beside it; the error output and the next start's alert say so, once. A
// save that fails keeps the changes in a recovery copy beside the file,
// and the project window then closes without its question.
TEST (LiveApplication, ATerminationSavesWithoutAskingAndTheNextStartTellsWhatHappened)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	IPtr<FNPath> path = cliptest::nativePath (folder.file ("Gig.vxpr"));
	{
		IPtr<PArrangement> document = projecttest::makeProject (2, folder.path ().string ());
		ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
	}
	const std::string before = vdtest::readFile (folder.file ("Gig.vxpr"));
	PArrangement* opened = application->readProject (path.get (), false, nullptr);
	ASSERT_TRUE (opened);
	ASSERT_EQ (application->getActiveDocument (), opened);
	IPtr<PAppVersion> other = projecttest::testVersion (u"Velora Dozu", 400);
	other->version.assign (u"Version 1.0");
	opened->setFileVersion (other.get ());
	opened->setModified ();
	ASSERT_TRUE (opened->hasUnsavedChanges (false));

	EXPECT_TRUE (application->prepareTermination ());
	EXPECT_TRUE (scope.dialogs.asked.empty ()) << "nothing asked";
	EXPECT_EQ (vdtest::readFile (folder.file ("Gig.vxpr")), before) << "the other version's file is kept";
	EXPECT_TRUE (std::filesystem::exists (folder.file ("Gig-01.vxpr"))) << "the project beside it";
	EXPECT_FALSE (opened->hasUnsavedChanges (false));
	EXPECT_FALSE (PSaveContext::current ().unattended) << "the next save is attended again";

	// The next start tells it once, over the main window: the report kept
	// in the settings is posted as the controller's notification and goes.
	FDefaults* group = FDefaultPool::instance ().findGroup (PSequencerApplication::kSettingsGroup, 0, false);
	const char16* kept = group ? group->getStringValue ("Termination Report") : nullptr;
	ASSERT_TRUE (kept);
	EXPECT_NE (std::string (String (kept).text8 ()).find ("\"Gig-01.vxpr\" beside its file"), std::string::npos);
	UController controller {1};
	FMessenger& messenger = *FMessenger::instance ();
	for (bool first : {true, false})
	{
		application->tellTerminationReport ();
		EXPECT_EQ (messenger.hasPending (static_cast<CmObject*> (&controller), "Notification"), first);
		messenger.removeMessages (static_cast<CmObject*> (&controller));
	}
	EXPECT_FALSE (group->getStringValue ("Termination Report"));

	// The save into the file fails (the disk full as it is written): the
	// changes go to the recovery copy beside it, nothing is asked, and the
	// project window is to close without its question.
	ProjectWriteFaults::hook () = [] (int32 stage, const char8* sibling) -> int32 {
		const bool backup = std::string (sibling).find (".autosave.") != std::string::npos;
		return stage == ProjectWriteFaults::kWritten && !backup ? ENOSPC : 0;
	};
	opened->setModified ();
	EXPECT_TRUE (application->prepareTermination ());
	ProjectWriteFaults::hook () = nullptr;
	EXPECT_TRUE (scope.dialogs.asked.empty ()) << "nothing asked";
	EXPECT_TRUE (std::filesystem::exists (folder.file ("Gig-01.bak"))) << "the recovery copy";
	EXPECT_TRUE (PSaveContext::current ().closeWithoutAsking);
	kept = group->getStringValue ("Termination Report");
	ASSERT_TRUE (kept);
	const std::string report (String (kept).text8 ());
	EXPECT_NE (report.find ("The project could not be saved, because:"), std::string::npos) << report;
	EXPECT_NE (report.find ("kept in the recovery copy \"Gig-01.bak\""), std::string::npos) << report;
	// The next start's heading says it was not saved (it said "saved").
	application->tellTerminationReport ();
	const std::vector<std::u16string> told = takePostedNotifications ();
	ASSERT_EQ (told.size (), 1u);
	EXPECT_EQ (told[0].find (u"When the system last ended the program, its project could not be saved:\nThe project "
	                         u"could not be saved, because:"),
	           0u)
	    << String (told[0].c_str ()).text8 ();
	messenger.removeMessages (static_cast<CmObject*> (&controller));
	EXPECT_FALSE (group->getStringValue ("Termination Report"));
	PSaveContext::current ().closeWithoutAsking = false;
	group->removeValue ("Termination Report");
	opened->clearModified ();
	EXPECT_TRUE (application->closeDocument (opened));
}

// What the program had told and not shown when the system ended it (an
// alert the termination closed unanswered, what was told after) is kept in
// the settings and told once at the next start, in one alert. Before, it
// went with the program, nowhere but the log.
TEST (LiveApplication, WhatATerminationLeftUntoldIsToldAtTheNextStart)
{
	LiveDocumentScope scope;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	FDefaults* group = FDefaultPool::instance ().findGroup (PSequencerApplication::kSettingsGroup, 0, true);
	ASSERT_TRUE (group);
	{
		UController controller {1};
		setEndingUnattended (true);
		UController::postNotification (u"Audio recording aborted. The Disk is full!\n");
		FMessenger::instance ()->dispatchPending ();
		UController::postNotification (u"Recording: takes wait for room.");
		EXPECT_TRUE (application->prepareTermination ());
		setEndingUnattended (false);
		EXPECT_TRUE (takeUntoldTexts ().empty ()) << "kept by the application";
	}
	const char16* kept = group->getStringValue ("Termination Untold");
	ASSERT_TRUE (kept);
	EXPECT_EQ (std::u16string (kept), u"Audio recording aborted. The Disk is full!\n\nRecording: takes wait for room.");

	UController controller {1};
	application->tellTerminationReport ();
	const std::vector<std::u16string> told = takePostedNotifications ();
	ASSERT_EQ (told.size (), 1u);
	EXPECT_NE (told[0].find (u"it had not yet shown you:\nAudio recording aborted. The Disk is full!\n\nRecording: "
	                         u"takes wait for room."),
	           std::u16string::npos)
	    << String (told[0].c_str ()).text8 ();
	EXPECT_FALSE (group->getStringValue ("Termination Untold")) << "told once";
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (&controller));
}

// A folder named where a project is asked for (the command line's): the one
// project right inside it opens; with none or several the user is told once
// that it is a folder, and nothing opens.
TEST (LiveApplication, AFolderOpensTheOneProjectItHoldsOrIsTold)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	const std::filesystem::path session = folder.path () / "Session";
	std::filesystem::create_directories (session / "Audio");
	std::ofstream (session / "Session-01.bak") << "backup";
	std::ofstream (session / "notes.txt") << "notes";
	auto folderPath = [] (const std::filesystem::path& where) {
		String text;
		text.assignUtf8 (where.c_str ());
		return adoptPtr (new FNPath (text.text16 (), FPath::kFile)); // as the command line names it
	};
	EXPECT_FALSE (application->openFile (folderPath (session).get (), nullptr));
	ASSERT_EQ (scope.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.dialogs.asked[0], u"\"Session\" is a folder, not a project: it holds no project file.");
	scope.dialogs.asked.clear ();
	{
		IPtr<PArrangement> document = projecttest::makeProject (2, session.string ());
		ASSERT_TRUE (application->writeProject (document.get (), cliptest::nativePath ((session / "Session.vxpr").string ()).get ()));
	}
	EXPECT_TRUE (application->openFile (folderPath (session).get (), nullptr));
	EXPECT_TRUE (scope.dialogs.asked.empty ());
	ASSERT_EQ (application->countHeldDocuments (), 1);
	std::filesystem::copy_file (session / "Session.vxpr", session / "Session Mix.vxpr");
	EXPECT_FALSE (application->openFile (folderPath (session).get (), nullptr));
	ASSERT_EQ (scope.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.dialogs.asked[0],
	           u"\"Session\" is a folder, not a project: it holds several project files. Open one of them.");
	EXPECT_EQ (application->countHeldDocuments (), 1);
	scope.dialogs.asked.clear ();
}

namespace {

/** Hears the open projects: each event with whether its root was locked
 * against edits then. */
class OpenListener : public FObject, public IProjectNotification, public IProjectOpenNotification
{
public:
	std::vector<std::string> heard;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IProjectNotification::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectNotification*> (this);
			return kResultOk;
		}
		if (IProjectOpenNotification::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectOpenNotification*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	void projectActivated (IProject2*) override {}
	void projectDeactivated (IProject2*) override {}
	void projectAdded (IProject2*) override { heard.push_back ("added"); }
	void projectRemoved (IProject2* project) override
	{
		auto* root = dynamic_cast<MRoot*> (project);
		heard.push_back (root && root->isEditLocked () ? "removed locked" : "removed");
	}
	int32 queryClose (IProject2*) override { return 0; }
	void projectOpened (IProject2* project) override
	{
		auto* root = dynamic_cast<MRoot*> (project);
		MProject* open = MProject::instance ();
		// Heard after the open: the root is the active one, unlocked.
		heard.push_back (root && open && open->getRoot () == root && !root->isEditLocked () ? "opened" : "opened early");
	}
};

} // namespace

// The open projects' listeners hear one open per project read, after it
// has finished; a revert locks the root it replaces until it closes.
TEST (LiveApplication, ListenersHearOneOpenAndARevertLocksTheRootItReplaces)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto listener = IPtr<OpenListener>::adopt (new OpenListener);
	{
		auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
		MProject* open = MProject::instance ();
		ASSERT_TRUE (open);
		open->addNotification (listener.get ());
		IPtr<FNPath> path = cliptest::nativePath (folder.file ("Heard.vxpr"));
		{
			IPtr<PArrangement> document = projecttest::makeProject (2, folder.path ().string ());
			ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
		}
		listener->heard.clear (); // the written project came and went
		PArrangement* opened = application->readProject (path.get (), false, nullptr);
		ASSERT_TRUE (opened);
		EXPECT_EQ (listener->heard, (std::vector<std::string> {"added", "opened"}));
		EXPECT_EQ (application->readProject (path.get (), false, nullptr), opened) << "already open";
		EXPECT_EQ (listener->heard.size (), 2u) << "no second open";
		listener->heard.clear ();
		PArrangement* reverted = application->readProject (path.get (), true, nullptr);
		ASSERT_TRUE (reverted);
		EXPECT_NE (reverted, opened);
		EXPECT_EQ (listener->heard, (std::vector<std::string> {"added", "removed locked", "opened"}));
		EXPECT_FALSE (reverted->getRoot ()->isEditLocked ());
		open->removeNotification (listener.get ());
	}
}

TEST (LiveApplication, FileOpenUnpacksAProjectPackAndOpensTheProjectInIt)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	MProject* open = MProject::instance ();
	ASSERT_TRUE (open);
	std::filesystem::create_directories (folder.path () / "source");
	std::filesystem::create_directories (folder.path () / "out");
	IPtr<PArrangement> written = projecttest::makeProject (2, folder.path ().string ());
	ASSERT_TRUE (application->writeProject (written.get (),
	                                        cliptest::nativePath (folder.file ("source/Song.korvathen-project")).get ()));
	const std::string pack = folder.file ("Song.korvathen-project-pack");
	{
		IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (*cliptest::nativePath (pack)));
		ASSERT_TRUE (archive->packFolder (*cliptest::nativePath (folder.file ("source"), FPath::kFolder),
		                                  FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
		archive->close ();
	}
	// Its registered type tells a pack from a resource file or a project.
	EXPECT_TRUE (cliptest::nativePath (pack)->getFileType ().matches (ProjectFile::packType ()));
	EXPECT_TRUE (application->canOpenFile (cliptest::nativePath (pack).get ()));

	// File / Open: the pack chosen in the open dialog, then the folder it
	// unpacks into; the project in it becomes the open project.
	HeadlessServices::queueFileDialogAnswer ({String (pack.c_str ()).text16 ()}, 1);
	HeadlessServices::queueFileDialogAnswer ({String (folder.file ("out").c_str ()).text16 ()}, 0);
	EXPECT_EQ (adoptPtr (new GAction ("File", "Open"))->interpret (true), 1);
	const std::vector<HeadlessServices::RecordedFileDialog>& dialogs = HeadlessServices::getFileDialogs ();
	ASSERT_EQ (dialogs.size (), 2u);
	EXPECT_EQ (dialogs[0].mode, FileDialogRequest::kOpenOne);
	EXPECT_EQ (dialogs[0].typeCount, 2) << "the project type and the pack";
	EXPECT_EQ (dialogs[0].defaultType, 0);
	EXPECT_EQ (dialogs[1].mode, FileDialogRequest::kChooseFolder);
	EXPECT_EQ (dialogs[1].title, u"Select extraction target folder");
	ASSERT_EQ (application->countHeldDocuments (), 1);
	ASSERT_TRUE (open->getRoot ());
	EXPECT_EQ (projecttest::trackNames (*open->getRoot ()), projecttest::trackNames (*written->getRoot ()));
	EXPECT_TRUE (std::filesystem::exists (folder.path () / "out" / "Song" / "Song.korvathen-project"));
	EXPECT_TRUE (scope.dialogs.asked.empty ());
}

TEST (LiveApplication, FailedOpensReleaseTheRecordingLockAndTheEditorGuard)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	{
		auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
		{
			IPtr<PArrangement> document = projecttest::makeProject (1, folder.path ().string ());
			IPtr<PAppVersion> foreign = projecttest::testVersion (u"Pellix", 500);
			ProjectWriteOptions options;
			options.version = foreign.get ();
			ASSERT_TRUE (writeProjectFile (*document, *cliptest::nativePath (folder.file ("Other.vxpr")), options));
		}
		std::ofstream (folder.file ("Broken.vxpr")) << "RIFF\x10\0\0\0VLRAjunkjunk";
		KpxPlugInfoManager* plugins = KpxPlugInfoManager::instance (true);
		ASSERT_TRUE (plugins);
		for (const char* name : {"Missing.vxpr", "Broken.vxpr", "Other.vxpr"})
		{
			SCOPED_TRACE (name);
			scope.dialogs.asked.clear ();
			EXPECT_FALSE (application->readProject (cliptest::nativePath (folder.file (name)).get (), false, nullptr));
			EXPECT_EQ (scope.dialogs.asked.size (), 1u);
			EXPECT_FALSE (recorder.getPreloadThread ().isSuspended ());
			EXPECT_FALSE (plugins->isEditorOpeningSuspended ());
			EXPECT_EQ (application->countHeldDocuments (), 0);
		}
	}
	KPXRecorder::setInstance (nullptr);
}

TEST (LiveApplication, NewProjectsGoIntoTheDefaultProjectLocation)
{
	LiveProgramScope scope;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	IPtr<FNPath> location = adoptPtr (application->getDefaultProjectLocation ());
	char8 home[FNPath::kNativePathSize];
	ASSERT_TRUE (SysFolders::get (SysFolders::kHome, home, sizeof (home)));
	EXPECT_EQ (std::string (String (location->fullPath ()).text8 ()),
	           std::string (home) + "/Music/Velora Dozu Projects");
	IPtr<FNPath> folder = adoptPtr (application->getDefaultProjectFolder ());
	EXPECT_EQ (String (folder->getName ()), String (u"Untitled"));
	std::filesystem::create_directories (std::string (home) + "/Music/Velora Dozu Projects/Untitled");
	IPtr<FNPath> next = adoptPtr (application->getDefaultProjectFolder ());
	EXPECT_EQ (String (next->getName ()), String (u"Untitled-01"));
	FDefaultPool::instance ().removeGroup (PSequencerApplication::kSettingsGroup, 0);
}

TEST (LiveApplication, AutoSaveOnTheIdleStepWritesBackupsButNeverTheProjectOrTheRecentList)
{
	LiveDocumentScope scope;
	vdtest::TempFolder& folder = scope.folder;
	{
		auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
		IPtr<FNPath> path = cliptest::nativePath (folder.file ("Live.vxpr"));
		IPtr<PArrangement> document = projecttest::makeProject (1, folder.path ().string ());
		ASSERT_TRUE (application->writeProject (document.get (), path.get ()));
		const int32 recent = GRecentDocumentPaths::instance ().countPaths ();
		std::ifstream in (folder.file ("Live.vxpr"), std::ios::binary);
		const std::string project ((std::istreambuf_iterator<char> (in)), {});
		in.close ();

		// The preference shows minutes: 0.5 stores 30000 ms.
		float minutes = 0.5f;
		application->updateAutoSavePreference (1001, minutes, true);
		EXPECT_EQ (application->autoSaveInterval, 30000);
		float files = 2.f;
		application->updateAutoSavePreference (1002, files, true);
		float on = 1.f;
		application->updateAutoSavePreference (1000, on, true);
		document->setModified ();
		HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
		platform.advance (100); // the mark starts
		platform.advance (30000);
		EXPECT_TRUE (std::filesystem::exists (folder.file ("Live.bak")));
		document->setModified ();
		platform.advance (30100);
		EXPECT_TRUE (std::filesystem::exists (folder.file ("Live-02.bak")));

		// Never while the transport plays.
		document->setModified ();
		std::filesystem::remove (folder.file ("Live-02.bak"));
		TGTransport::current ()->start ();
		platform.advance (60000);
		EXPECT_FALSE (std::filesystem::exists (folder.file ("Live-02.bak")));
		TGTransport::current ()->stop ();
		platform.advance (100);
		EXPECT_TRUE (std::filesystem::exists (folder.file ("Live-02.bak")));

		std::ifstream again (folder.file ("Live.vxpr"), std::ios::binary);
		EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (again)), {}), project);
		EXPECT_EQ (GRecentDocumentPaths::instance ().countPaths (), recent);
		EXPECT_EQ (document->getPath ()->fullPath (), path->fullPath ());
		// Switched off: no more backups.
		float off = 0.f;
		application->updateAutoSavePreference (1000, off, true);
		std::filesystem::remove (folder.file ("Live-02.bak"));
		document->setModified ();
		platform.advance (60000);
		EXPECT_FALSE (std::filesystem::exists (folder.file ("Live-02.bak")));
	}
	EXPECT_TRUE (scope.dialogs.asked.empty ());
}
