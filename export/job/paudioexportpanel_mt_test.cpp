/*
 * Runs the export dialog and its controller headless, from the command that opens the panel down
 * to single menu tags and messages. A scope object sets up display, skin, mixer and empty settings
 * for each test and closes a dialog left open at the end. Some tests open the real dialog and look
 * up its views with filters; the menu and command tests drive a bare controller instead. Dialogs
 * and popups that would wait for a user are answered by a queued answer or by a timer set
 * beforehand.
 */
#include "export/job/paudioexportpanel.h"

#include "export/job/paudioexportbuscontroller.h"
#include "export/job/paudioexportcontroller.h"
#include "export/job/paudioexportmenuvalue.h"
#include "export/job/presizegroupview.h"

#include "mixer/testsupport/iochannelrig.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/pooltestsupport.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"

#include "vdtest/tempfolder.h"
#include "core/updatehandler.h"
#include "editors/transport/ttimecontrol.h"
#include "ui/controls/ucustompart.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/upopupwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace PAudioExportTag;

namespace {

/** The headless platform, the shipped skin and a mixer with a main output. */
struct ExportDialogScope : uitest::HeadlessScope
{
	UController controller {1};
	UIWizard wizard;
	// A member initializer, so the wizard is already current when the rig and the constructor body
	// run; the one it replaces is kept for the destructor.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	EngineTest::IOChannelRig rig {2};

	ExportDialogScope ()
	{
		platform ().setDisplays ({Rect (0, 0, 1920, 1080)}, {Rect (0, 25, 1920, 1080)});
		std::ifstream file (std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml");
		const std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
		rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		// Settings left by an earlier test would change the results: a remembered window size, for
		// one, would replace the template's 780 by 400.
		FDefaultPool::instance ().removeGroup ("PAudioExport", 0);
	}
	~ExportDialogScope ()
	{
		// The dialog closes first, while the wizard and the rig still exist, as members are
		// destroyed only after this body. The settings group is removed after that because closing
		// writes the window size into it.
		closeExportDialog ();
		FDefaultPool::instance ().removeGroup ("PAudioExport", 0);
		UIWizard::setCurrent (previous);
	}
};

/** Finds the control that shows a value. */
struct ExportControlOnValue : UViewFilter
{
	using UViewFilter::matches;
	// Set this before each search: left null, the filter would match the first control that has no
	// value.
	UValue* value = nullptr;
	bool matches (UView* view) const override
	{
		auto* control = FCast<UControl> (view);
		return control && control->getValue () == value;
	}
};

UPoint exportDialogSize (UWindow* window)
{
	UPoint size;
	window->getSize (size);
	return size;
}

/** The tags of a menu's items, -1 for a separator, with the disabled ones negated past 100000. */
std::vector<int32> exportMenuTags (UMenu& menu)
{
	std::vector<int32> tags;
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		const int32 tag = item->isSeparator () ? -1 : item->getTag ();
		// A disabled item is reported as 100000 plus its tag, so a disabled item with tag 0 reads
		// 100000. A separator stays -1 whether it is enabled or not.
		tags.push_back (item->isEnabled () || tag == -1 ? tag : 100000 + tag);
	}
	return tags;
}

// Sends the controller a command the way the message system would: as an action wrapped in a
// message. "CanInterpret" only asks whether the command is known, "Interpret" carries it out; the
// result is the controller's own answer, 1 for taken and 0 for unknown.
int32 exportCommand (PAudioExportController& controller, const char8* name, bool perform)
{
	auto action = adoptPtr (new GAction ("Audio Export", name));
	auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
	message->setObject ("Action", action.get (), false);
	return controller.handleMessage (message.get ());
}

} // namespace

// Follows one dialog through opening, a second command, closing and opening again, comparing
// pointers to tell a reused panel from a new one.
TEST (ExportDialog, OpensHeadlessOnceAndGoesWithItsWindow)
{
	ExportDialogScope scope;
	ASSERT_TRUE (openAudioExportPanel ());
	PAudioExportPanel* panel = PAudioExportPanel::instance ();
	ASSERT_NE (panel, nullptr);
	UWindow* window = panel->getWindow ();
	ASSERT_NE (window, nullptr);
	EXPECT_TRUE (window->isOpen ());
	EXPECT_EQ (window->getName (), String (u"Export Audio Mixdown"));
	PAudioExportController* controller = panel->getController ();
	ASSERT_NE (controller, nullptr);
	EXPECT_TRUE (controller->isInitialised ());
	// Nothing has been chosen yet: the one output that the scope added is the selection a new
	// controller starts with.
	EXPECT_EQ (controller->getSelectedChannels (), std::vector<KPXChannel*> {scope.rig.mixer->getOutputChannel (0)});
	// The controller's own views: the resize group with the naming example
	// alone in it (its options button stands beside the group: inside, the
	// column put it on a row of its own).
	struct GroupFilter : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<PResizeGroupView> (view) != nullptr; }
	} groups;
	auto* group = FCast<PResizeGroupView> (window->findView (&groups, true));
	ASSERT_NE (group, nullptr);
	EXPECT_EQ (group->countChildren (), 1);
	// The range: display-only time controls on "startTime" and "endTime" that follow them.
	ExportControlOnValue times;
	for (const char8* name : {"startTime", "endTime"})
	{
		times.value = controller->findValue (name);
		auto* control = FCast<TTimeControl> (window->findView (&times, true));
		ASSERT_NE (control, nullptr) << name;
		EXPECT_TRUE (control->isDisplayOnly ());
		EXPECT_FALSE (control->wantsFocus ());
	}
	// The second argument is a length, not an end: 61.5 s plus 2.0 s ends at 63.5 s, which the
	// control shows as one minute and 3.5 seconds.
	controller->setExportRange (61.5, 2.0);
	times.value = controller->findValue ("endTime");
	String shown;
	FCast<TTimeControl> (window->findView (&times, true))->getText (shown);
	EXPECT_EQ (shown, String (u"0:01:03.500"));

	// A second command brings the same dialog up: no second controller.
	ASSERT_TRUE (openAudioExportPanel ());
	EXPECT_EQ (PAudioExportPanel::instance (), panel);
	EXPECT_EQ (panel->getController (), controller);

	// Closing the dialog takes the panel; the next command makes a new one.
	closeExportDialog ();
	// The local pointers to panel, window and controller are stale from here on, so only instance
	// () is asked.
	EXPECT_EQ (PAudioExportPanel::instance (), nullptr);
	// This dialog stays open; the scope's destructor closes it.
	ASSERT_TRUE (openAudioExportPanel ());
	ASSERT_NE (PAudioExportPanel::instance (), nullptr);
	EXPECT_TRUE (PAudioExportPanel::instance ()->getWindow ()->isOpen ());
}

// Checks that the tree shows the mixer's channels grouped by kind, and that presses on its boxes
// change the controller's selection, first with one channel to export and then with a file per
// channel.
TEST (ExportDialog, ShowsTheChannelTreeAndItsBoxesChooseChannels)
{
	ExportDialogScope scope;
	KPXChannel* output = scope.rig.mixer->getOutputChannel (0);
	KPXChannel* drums = scope.rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	drums->setDisplayName (u"Drums");
	ASSERT_TRUE (openAudioExportPanel ());
	UWindow* window = PAudioExportPanel::instance ()->getWindow ();
	PAudioExportController* controller = PAudioExportPanel::instance ()->getController ();
	PAudioExportBusController& channels = controller->getBusController ();
	struct TreeFilter : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<GTreeView> (view) != nullptr; }
	} trees;
	auto* view = FCast<GTreeView> (window->findView (&trees, true));
	ASSERT_NE (view, nullptr);
	GTreeViewer* viewer = view->getTreeViewer ();
	ASSERT_NE (viewer, nullptr);
	// View and controller must share one informer, otherwise a box ticked in the tree would not
	// show up in the selection the export reads.
	EXPECT_EQ (viewer->getInformer (), &channels.getInformer ());
	// Beside the options, below the filter that edits the tree's "filter".
	UPoint corner (0, 0);
	// Converts in place: the view's own origin goes in and its position in the window comes out.
	// 560 lies in the right part of the template's width of 780.
	view->localToWindow (corner);
	EXPECT_GE (corner.x, 560);
	ExportControlOnValue filterEdit;
	filterEdit.value = channels.findValue ("filter");
	ASSERT_NE (filterEdit.value, nullptr);
	EXPECT_NE (window->findView (&filterEdit, true), nullptr);

	// The project's channels under their kinds.
	std::vector<std::u16string> rows;
	// Returns the row of a channel, or -1 when it has none. It walks on after a match, so that
	// afterwards rows holds the names of the whole tree.
	auto rowOf = [&] (KPXChannel* channel) {
		rows.clear ();
		int32 found = -1;
		// The loop has no condition of its own; it ends when locateRow fails past the last row.
		// The position goes in with a row number and comes back with the entry.
		for (int32 row = 0;; row++)
		{
			RowPosition position (row);
			if (!viewer->locateRow (position))
				return found;
			rows.emplace_back (channels.getTree ().getEntryName (position.entry));
			if (position.entry->getObject () == channels.getInformer ().findNode (channel))
				found = row;
		}
	};
	const int32 drumsRow = rowOf (drums);
	// Headings count as rows too: from 0, "Out" is row 1 and "Drums" row 3.
	EXPECT_EQ (rows, (std::vector<std::u16string> {u"Output Channels", u"Out", u"Group Channels", u"Drums"}));
	const int32 outputRow = rowOf (output);
	// A press on a row's check box (the first column) chooses its channel.
	auto clickBox = [&] (int32 row) { return viewer->onMouseDown (UPoint (5, viewer->rowToY (row) + 4)); };
	// A row of -1 would send the press outside the list, so the test stops here instead.
	ASSERT_GE (drumsRow, 0);
	clickBox (drumsRow);
	// The press replaces the output that was selected by default: without a file per channel the
	// selection holds one channel.
	EXPECT_EQ (controller->getSelectedChannels (), std::vector<KPXChannel*> {drums});
	// With a file per channel every checked row is exported.
	controller->setIntValueAndNotifyByName ("MultiChannelExport", 1);
	// In this mode a press toggles. Drums was the selection before the switch, yet one press
	// leaves it chosen, so the earlier choice was not carried over as a tick.
	clickBox (drumsRow);
	clickBox (outputRow);
	// Output comes first although drums was pressed first: the list does not follow the order of
	// the presses.
	EXPECT_EQ (controller->getSelectedChannels (), (std::vector<KPXChannel*> {output, drums}));
	clickBox (drumsRow);
	EXPECT_EQ (controller->getSelectedChannels (), std::vector<KPXChannel*> {output});
}

// The folder field shows where the export writes: with "Use Project Audio
// Folder" chosen the project's audio folder (whole as its tip), the chosen
// folder again once the choice is undone; the chosen folder is kept.
TEST (ExportDialog, TheFolderFieldShowsTheFolderTheExportWritesTo)
{
	ExportDialogScope scope;
	pooltest::PoolScope pools;
	vdtest::TempFolder temp;
	const std::filesystem::path chosen = temp.path () / "Mixes";
	const std::filesystem::path projectFolder = temp.path () / "Gig";
	std::filesystem::create_directories (chosen);
	std::filesystem::create_directories (projectFolder);
	IPtr<MProject> project = IPtr<MProject>::adopt (new MProject);
	// Installing returns the project that was current before; it is put back at the end of the
	// test.
	MProject* previous = MProject::install (project.get ());
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto directory = adoptPtr (new FNPath (String (projectFolder.c_str ()).text16 (), FPath::kFolder));
	// The working directory is what the expected audio folder is derived from: "Gig" here gives
	// "Gig/Audio" below. It is set before the root becomes active.
	root->setWorkingDirectory (directory.get ());
	project->addRoot (root.get ());
	ASSERT_TRUE (project->setActiveRoot (root.get ()));
	{
		ASSERT_TRUE (openAudioExportPanel ());
		PAudioExportController* controller = PAudioExportPanel::instance ()->getController ();
		UWindow* window = PAudioExportPanel::instance ()->getWindow ();
		controller->setExportPath (String (chosen.c_str ()).text16 ());
		struct FolderField : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* view) const override
			{
				auto* field = FCast<UTextDisplay> (view);
				// The folder field has no name to search by, so the first text display with the
				// kFitPath style is taken for it.
				return field && (field->getStyle () & UTextDisplay::kFitPath) != 0;
			}
		} fields;
		auto* field = FCast<UTextDisplay> (window->findView (&fields, true));
		ASSERT_NE (field, nullptr);
		const std::u16string audio = String ((projectFolder / "Audio").c_str ()).text16 ();
		struct Case
		{
			int32 pool;
			std::u16string shown;
		};
		// Goes off, on and off again, so that the way back to the chosen folder is covered as well
		// as the way to the project's.
		const Case cases[] = {{0, String (chosen.c_str ()).text16 ()}, {1, audio}, {0, String (chosen.c_str ()).text16 ()}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE (c.pool);
			controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", c.pool);
			String shown, tip;
			field->getText (shown);
			field->getTooltip (tip, UPoint (2, 2));
			EXPECT_EQ (std::u16string (shown.text16 ()), c.shown);
			EXPECT_EQ (std::u16string (tip.text16 ()), c.shown);
			EXPECT_TRUE (field->getValue ()->isEnabled ()); // not greyed: it is where the file goes
			String path;
			controller->getText (kPath, path);
			// Only the display switches: the stored path stays the chosen folder in all three
			// cases, which is why it can come back.
			EXPECT_EQ (path, String (chosen.c_str ()));
		}
		// The test itself created only "Gig", so the "Audio" folder inside it was made while the
		// choice was on.
		EXPECT_TRUE (std::filesystem::is_directory (projectFolder / "Audio"));
		// Left, the project's folder is shown no more; back, it is again.
		controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", 1);
		String shown;
		// The notices are sent to the controller by hand; the root itself stays active. With the
		// choice still on, the field goes empty and does not fall back to the chosen folder.
		controller->projectDeactivated (static_cast<IProject2*> (root.get ()));
		field->getText (shown);
		EXPECT_TRUE (shown.isEmpty ()) << shown.text8 ();
		controller->projectActivated (static_cast<IProject2*> (root.get ()));
		field->getText (shown);
		EXPECT_EQ (std::u16string (shown.text16 ()), audio);
		// Closed before the root is removed, so that the dialog's controller is gone when the
		// project is taken apart.
		closeExportDialog ();
	}
	project->removeRoot (root.get ());
	root->applyPendingUpdates ();
	// Comes before the local project is released at the end of the function, so that no destroyed
	// project stays installed.
	MProject::install (previous);
}

// A wizard without a skin has no dialog template, so the view cannot be made and opening fails
// after the panel and its controller already exist.
TEST (ExportDialog, WithoutTheTemplateNothingOpens)
{
	ExportDialogScope scope;
	UIWizard empty;
	UIWizard::setCurrent (&empty);
	EXPECT_FALSE (openAudioExportPanel ());
	// The null shows that the failed opening took the panel down again, since the destructor is
	// what clears this pointer.
	EXPECT_EQ (PAudioExportPanel::instance (), nullptr);
	// The empty wizard is destroyed before the scope, so it must not stay current until then.
	UIWizard::setCurrent (&scope.wizard);
}

// Covers both sides of the remembered size: 900 by 520 is restored as it is, while 100 by 50 is
// raised to the template's 780 by 400.
TEST (ExportDialog, ComesBackAtItsSizeNeverSmallerThanTheTemplate)
{
	ExportDialogScope scope;
	ASSERT_TRUE (openAudioExportPanel ());
	UWindow* window = PAudioExportPanel::instance ()->getWindow ();
	const UPoint templateSize = exportDialogSize (window);
	EXPECT_EQ (templateSize, UPoint (780, 400));
	window->setSize (UPoint (900, 520));
	// Closing is what writes the size to the settings, so the group is looked up only afterwards.
	closeExportDialog ();
	FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, false);
	ASSERT_NE (group, nullptr);
	int32 width = 0;
	EXPECT_TRUE (group->getInt ("window width", width));
	EXPECT_EQ (width, 900);

	ASSERT_TRUE (openAudioExportPanel ());
	EXPECT_EQ (exportDialogSize (PAudioExportPanel::instance ()->getWindow ()), UPoint (900, 520));
	closeExportDialog ();

	group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, true);
	group->setInt ("window width", 100);
	group->setInt ("window height", 50);
	ASSERT_TRUE (openAudioExportPanel ());
	EXPECT_EQ (exportDialogSize (PAudioExportPanel::instance ()->getWindow ()), templateSize);
}

// Works on a bare controller without a dialog and calls beforePopup itself, which is the moment
// the menu is filled. Tag 15 chooses a path, 4 switches the project folder choice, 3 clears the
// recent folders, and 10000 plus an index picks a recent folder.
TEST (ExportOptionMenus, ThePathMenuListsTheRecentFolders)
{
	ExportDialogScope scope;
	auto controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	auto* menuValue = FCast<PAudioExportMenuValue> (controller->findValue ("ExportPathOptionsMenu"));
	ASSERT_NE (menuValue, nullptr);
	menuValue->beforePopup ();
	// Without recent folders the menu has just its two fixed items: no heading, no separators and
	// no item to clear the list.
	EXPECT_EQ (exportMenuTags (*menuValue->getMenu ()), (std::vector<int32> {15, 4}));

	auto* recent = FCast<UStringListValue> (controller->findValue ("RecentFolders"));
	ASSERT_NE (recent, nullptr);
	for (const char16* folder : {u"/e", u"/d", u"/c", u"/b", u"/a"})
		recent->appendString (folder);
	menuValue->beforePopup ();
	// The second filling replaces the first, so 15 and 4 appear once. The disabled item with tag 0
	// heads the folders, and item 4 is the first of them: "/a", the last one appended.
	EXPECT_EQ (exportMenuTags (*menuValue->getMenu ()),
	           (std::vector<int32> {15, 4, -1, 100000, 10000, 10001, 10002, 10003, 10004, -1, 3}));
	EXPECT_EQ (menuValue->getMenu ()->getItem (4)->getTitle (), String (u"/a"));

	// Choosing: a recent folder becomes the path and leaves the pool.
	controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", 1);
	// 10001 is index 1, so the second newest folder, "/b". Setting the value with notification
	// takes the same way as a user's choice in the menu.
	menuValue->setIntValue (10001, true);
	String path;
	controller->getText (kPath, path);
	EXPECT_EQ (path, String (u"/b"));
	EXPECT_EQ (controller->getIntValueByName ("AudioExportPathIsPool"), 0);
	struct Case
	{
		int32 tag;
		const char8* value;
		int32 expected;
	};
	// "Choose..." runs the path dialog (cancelled here) and is 0 again afterwards.
	const Case cases[] = {{4, "AudioExportPathIsPool", 1}, {4, "AudioExportPathIsPool", 0}, {15, "ChoosePath", 0}};
	for (const Case& c : cases)
	{
		controller->onOptionsMenu (c.tag);
		EXPECT_EQ (controller->getIntValueByName (c.value), c.expected) << c.tag;
	}
	controller->onOptionsMenu (3);
	EXPECT_EQ (recent->count (), 0);
	controller->onOptionsMenu (10000); // none left: nothing happens
	controller->getText (kPath, path);
	EXPECT_EQ (path, String (u"/b"));

	// The recent folders are kept in the settings, newest first.
	recent->appendString (u"/old");
	recent->appendString (u"/new");
	// The settings go straight from one controller to the other through this object, so what the
	// second one shows can only come from what the first one stored.
	FAttributes settings;
	controller->storeSettings (settings);
	auto fresh = adoptPtr (new PAudioExportController);
	fresh->createValues ();
	fresh->loadSettings (settings);
	auto* loaded = FCast<UStringListValue> (fresh->findValue ("RecentFolders"));
	ASSERT_EQ (loaded->count (), 2);
	EXPECT_EQ (String (loaded->getStringAt (0)), String (u"/new"));
}

// Runs the file dialog three times: once confirmed through a queued answer, then cancelled by a
// direct call and cancelled through the "ChoosePath" value.
TEST (ExportOptionMenus, ChooseRunsTheSaveDialogOnThePathAndName)
{
	ExportDialogScope scope;
	vdtest::TempFolder temp;
	const std::filesystem::path start = temp.path () / "start";
	const std::filesystem::path chosen = temp.path () / "chosen";
	std::filesystem::create_directories (start);
	std::filesystem::create_directories (chosen);
	auto controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	controller->setExportPath (String (start.c_str ()).text16 ());
	controller->setFileName (u"Mix");
	controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", 1);
	// The record of dialogs may already hold some from earlier tests, so the counts below are
	// taken relative to this one.
	const size_t before = HeadlessServices::getFileDialogs ().size ();

	// Confirmed: the chosen file's folder and its name without extension;
	// the pool is no longer the destination.
	HeadlessServices::queueFileDialogAnswer ({String ((chosen / "Live Take.wav").c_str ()).text16 ()});
	controller->onOptionsMenu (15);
	ASSERT_EQ (HeadlessServices::getFileDialogs ().size (), before + 1);
	const HeadlessServices::RecordedFileDialog& dialog = HeadlessServices::getFileDialogs ().back ();
	EXPECT_EQ (dialog.mode, (int32)UFileSelector::kSaveFile);
	EXPECT_EQ (dialog.title, std::u16string (u"Choose location and filename"));
	// The dialog starts in the stored path even though the project folder choice is on.
	EXPECT_EQ (dialog.startFolder, std::u16string (String (start.c_str ()).text16 ()));
	EXPECT_EQ (dialog.initialName, std::u16string (u"Mix"));
	String path, name;
	controller->getText (kPath, path);
	controller->getText (kFileName, name);
	EXPECT_EQ (path, String (chosen.c_str ()));
	EXPECT_EQ (name, String (u"Live Take"));
	EXPECT_EQ (controller->getIntValueByName ("AudioExportPathIsPool"), 0);
	EXPECT_EQ (controller->getIntValueByName ("ChoosePath"), 0);

	// Cancelled: nothing changes, also not the pool choice.
	controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", 1);
	// No answer is queued any more, which counts as cancelling.
	EXPECT_FALSE (controller->choosePath ());
	controller->getText (kPath, path);
	controller->getText (kFileName, name);
	EXPECT_EQ (path, String (chosen.c_str ()));
	EXPECT_EQ (name, String (u"Live Take"));
	controller->setIntValueAndNotifyByName ("ChoosePath", 1);
	EXPECT_EQ (controller->getIntValueByName ("AudioExportPathIsPool"), 1);
	// One confirmed and two cancelled dialogs make three.
	EXPECT_EQ (HeadlessServices::getFileDialogs ().size (), before + 3);
}

// "BatchNamingOptions" runs the naming popup over the scheme of the naming
// mode: its parts as a row, editing them changes the scheme and the example.
TEST (ExportNaming, ThePopupEditsTheSchemeOfTheNamingMode)
{
	ExportDialogScope scope;
	ASSERT_TRUE (openAudioExportPanel ());
	PAudioExportController* controller = PAudioExportPanel::instance ()->getController ();
	UWindow* dialog = PAudioExportPanel::instance ()->getWindow ();
	controller->setFileName (u"Gig");
	ASSERT_EQ (controller->getNamingParts (0), std::vector<int32> {PAudioExportPart::kName});
	bool ran = false;
	// The callback needs the timer's id to remove it, but addTimer returns the id only after the
	// callback was made. Sharing the number lets it be filled in afterwards.
	auto timer = std::make_shared<int32> (0);
	*timer = scope.platform ().addTimer (20, [&, timer] {
		// Removed first, so that the callback runs once even if the steps below let further timers
		// fire.
		scope.platform ().removeTimer (*timer);
		ran = true;
		auto* order = dynamic_cast<UCustomPartController*> (controller->getObject ("BatchNamingOrder"));
		ASSERT_NE (order, nullptr);
		EXPECT_EQ (order->getCollection (), controller->getNamingCollection (0));
		EXPECT_EQ (order->getMaxParts (), 5);
		ASSERT_NE (order->getHostView (), nullptr);
		EXPECT_EQ (order->getHostView ()->countChildren (), 1);
		UPopupWindow* popup = getRunningPopup ();
		ASSERT_NE (popup, nullptr);
		const Rect& frame = popup->getFrame ();
		const Rect& around = dialog->getFrame ();
		// Left plus right is twice the centre, which avoids halves: a difference of 1 is half a
		// unit, as rounding an odd width leaves.
		EXPECT_LE (std::abs ((frame.left + frame.right) - (around.left + around.right)), 1);
		order->findValue ("addPart")->setIntValue (1, true);
		// The row of parts is rebuilt by a deferred change, so without this flush the count could
		// still be 1.
		UpdateHandler::instance ()->flushDeferred (nullptr);
		EXPECT_EQ (order->getHostView ()->countChildren (), 2);
		// Ends the popup and with it the waiting call that opened it.
		closeRunningPopup ();
	});
	controller->setIntValueAndNotifyByName ("BatchNamingOptions", 1);
	EXPECT_TRUE (ran);
	// The controller of the parts exists only while the popup runs; inside the callback the same
	// name still gave an object.
	EXPECT_EQ (controller->getObject ("BatchNamingOrder"), nullptr);
	EXPECT_EQ (controller->getIntValueByName ("BatchNamingOptions"), 0);
	EXPECT_EQ (controller->getNamingParts (0), (std::vector<int32> {PAudioExportPart::kName, PAudioExportPart::kMixerIndex}));
	String example;
	controller->getTextByName ("BatchNamingExample", example);
	// Compares just the first 11 characters, "Gig - 0001.", which leaves the file extension open.
	// The test for null keeps std::string from being built on a null pointer.
	EXPECT_EQ (example.text8 () ? std::string (example.text8 ()).substr (0, 11) : "", "Gig - 0001.");

	// Without the template nothing opens and nothing changes.
	UIWizard empty;
	UIWizard::setCurrent (&empty);
	EXPECT_FALSE (controller->showNamingOptions ());
	EXPECT_EQ (controller->getObject ("BatchNamingOrder"), nullptr);
	UIWizard::setCurrent (&scope.wizard);
}

// Checks the file-name menu, the counter commands and the answer to a close request on a
// controller without a dialog.
TEST (ExportOptionMenus, TheFileNameMenuAndTheCommands)
{
	ExportDialogScope scope;
	auto controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	auto* menuValue = FCast<PAudioExportMenuValue> (controller->findValue ("ExportFileNameOptionsMenu"));
	ASSERT_NE (menuValue, nullptr);
	menuValue->beforePopup ();
	UMenu* menu = menuValue->getMenu ();
	EXPECT_EQ (exportMenuTags (*menu), (std::vector<int32> {1, 2}));
	EXPECT_FALSE (menu->getItem (1)->isChecked ());
	controller->onOptionsMenu (2);
	// The menu is filled again first, as the check mark is set when it is about to pop up. Item 1
	// is the one with tag 2, which switches "autoUpdateName".
	menuValue->beforePopup ();
	EXPECT_TRUE (menuValue->getMenu ()->getItem (1)->isChecked ());
	EXPECT_EQ (controller->getIntValueByName ("autoUpdateName"), 1);

	// The commands of "Audio Export".
	EXPECT_EQ (exportCommand (*controller, "Increase Counter Start Value", false), 1);
	EXPECT_EQ (exportCommand (*controller, "Increase Counter Start Value", true), 1);
	EXPECT_EQ (exportCommand (*controller, "Increase Counter Start Value", true), 1);
	EXPECT_EQ (controller->getIntValueByName ("CounterStart"), 2);
	EXPECT_EQ (exportCommand (*controller, "Reset Counter Start Value", true), 1);
	EXPECT_EQ (controller->getIntValueByName ("CounterStart"), 0);
	EXPECT_EQ (exportCommand (*controller, "No Such Command", false), 0);

	// Closing while an export runs cancels it and is refused.
	auto close = adoptPtr (new FMessage ("MsgCloseRequest"));
	EXPECT_EQ (controller->handleMessage (close.get ()), 1);
	controller->markExportStarted ();
	// The same message was answered with 1 before the export was marked as started; -1 is the
	// refusal, and it also sets "Cancel".
	EXPECT_EQ (controller->handleMessage (close.get ()), -1);
	EXPECT_EQ (controller->getIntValueByName ("Cancel"), 1);
	// Ends the started state before the controller is released.
	controller->markExportFinished ();
}
