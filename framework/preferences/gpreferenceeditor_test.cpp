#include "framework/preferences/gpreferenceeditor.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "components/fpresetlist.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/upresetoptionmenu.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

/** A preference that records what the dialog asks of it. */
class RecordingPreference : public GPreference
{
public:
	RecordingPreference (const char16* name, bool value, std::vector<std::string>* log, int32 viewHeight = 20)
	: GPreference (name), value (value), viewHeight (viewHeight), log (log)
	{
	}

	bool hasValue () const override { return value; }
	UView* createView (const URect& rect) override
	{
		record ("view");
		if (viewHeight <= 0)
			return nullptr;
		return new UView (URect (rect.left, rect.top, rect.right, rect.top + viewHeight));
	}
	void releaseView () override {}
	void apply () override { record ("apply"); }
	void resetToDefault () override { record ("reset"); }
	void save () override { record ("save"); }

private:
	bool value;
	int32 viewHeight;
	std::vector<std::string>* log;

	void record (const char* what) { log->push_back (String (getName ()).text8 () + std::string (" ") + what); }
};

struct PreferenceEditorTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GPreferenceManager> manager = adoptPtr (new GPreferenceManager);
	std::vector<std::string> log;

	PreferenceEditorTest ()
	{
		UpdateHandler::instance ();
		// Audio: Latency (category "b"), Buffer ("a"), Mode ("b"); Audio-Ports
		// is a page of its own; Editing holds no value preference.
		add (u"Latency", true, {u"Audio"}, "b");
		add (u"Buffer", true, {u"Audio"}, "a");
		add (u"Mode", true, {u"Audio"}, "b");
		add (u"Ports", false, {u"Audio"}, nullptr);
		add (u"Grid", false, {u"Editing", u"Snap"}, nullptr, 0);
	}

	void add (const char16* name, bool value, std::vector<const char16*> path, const char8* category,
	          int32 viewHeight = 20)
	{
		path.push_back (nullptr);
		ASSERT_TRUE (manager->addPreference (new RecordingPreference (name, value, &log, viewHeight), path.data (),
		                                     category));
	}

	GTreeEntry* entryAt (std::vector<const char16*> path)
	{
		path.push_back (nullptr);
		return manager->findPath (path.data (), false);
	}

	/** Opens a dialog (its creation reference goes when it closes). */
	IPtr<GPreferenceEditor> open (int32 row)
	{
		auto* raw = new GPreferenceEditor (manager.get (), row);
		auto dialog = IPtr<GPreferenceEditor>::share (raw);
		raw->open ();
		return dialog;
	}
	/** Presses the button of the tag; OK (1) and Cancel (-1) are the
	 * standard row's, whose values report by tag. */
	void press (GPreferenceEditor& dialog, int32 tag)
	{
		if (tag == 1 || tag == -1)
		{
			auto standard = adoptPtr (new UValue);
			standard->setTag (tag);
			standard->setValue (1);
			dialog.updateFrom (standard.get (), 1);
			return;
		}
		UValue* value = dialog.getButtonValue (tag);
		ASSERT_NE (value, nullptr) << tag;
		value->setValueAndNotify (1);
	}
	std::vector<std::string> takeLog () { return std::exchange (log, {}); }
};

} // namespace

// Rows are the folders and the value-less preferences; a folder's page
// lists its value preferences by category (tree order within one), built
// once per dialog; a folder without any shows the placeholder.
TEST_F (PreferenceEditorTest, PagesAreBuiltOnceInCategoryOrder)
{
	auto dialog = open (0);
	std::vector<GTreeEntry*> rows;
	dialog->collectRows (rows);
	ASSERT_EQ (rows.size (), 5u); // Audio, Ports, Editing, Snap, Grid
	EXPECT_EQ (dialog->getCurrentEntry (), entryAt ({u"Audio"}));
	EXPECT_EQ (dialog->getHeaderText (), String (u"Audio"));
	EXPECT_EQ (takeLog (), (std::vector<std::string> {"Buffer view", "Latency view", "Mode view"}));
	UView* audioPage = dialog->getCurrentPage ();
	ASSERT_NE (audioPage, nullptr);
	EXPECT_EQ (audioPage->countChildren (), 3);
	// The tree marks the row of the page shown, from the opening on.
	auto* viewer = dialog->getTreeView () ? dialog->getTreeView ()->getTreeViewer () : nullptr;
	ASSERT_NE (viewer, nullptr);
	EXPECT_EQ (viewer->getFocus (), entryAt ({u"Audio"}));

	dialog->selectEntry (entryAt ({u"Audio", u"Ports"}));
	EXPECT_EQ (dialog->getHeaderText (), String (u"Audio-Ports"));
	EXPECT_EQ (viewer->getFocus (), entryAt ({u"Audio", u"Ports"}));
	EXPECT_EQ (takeLog (), (std::vector<std::string> {"Ports view"}));
	dialog->selectEntry (entryAt ({u"Editing"}));
	EXPECT_NE (FCast<UTextDisplay> (dialog->getCurrentPage ()), nullptr) << "the placeholder";
	dialog->selectEntry (entryAt ({u"Editing", u"Snap", u"Grid"}));
	EXPECT_EQ (takeLog (), (std::vector<std::string> {"Grid view"})) << "no view: the placeholder";
	EXPECT_NE (FCast<UTextDisplay> (dialog->getCurrentPage ()), nullptr);
	EXPECT_EQ (dialog->getHeaderText (), String (u"Editing-Snap-Grid"));

	dialog->selectEntry (entryAt ({u"Audio"}));
	EXPECT_EQ (dialog->getCurrentPage (), audioPage) << "kept";
	EXPECT_TRUE (takeLog ().empty ());
	press (*dialog, -1);
	scope.platform ().runTicks (2);
}

// Apply applies the touched preferences and keeps the dialog open; OK
// applies, saves every preference and closes; Cancel applies nothing. After
// a run no preference is touched, and the next dialog opens on the row
// focused at the last close.
TEST_F (PreferenceEditorTest, ApplyOkCancelAndTheRememberedRow)
{
	{
		auto dialog = open (0);
		dialog->selectEntry (entryAt ({u"Audio", u"Ports"}));
		takeLog ();
		press (*dialog, GPreferenceEditor::kApply);
		EXPECT_EQ (takeLog (), (std::vector<std::string> {"Latency apply", "Buffer apply", "Mode apply", "Ports apply"}));
		EXPECT_TRUE (dialog->isOpen ());
		press (*dialog, 1);
		scope.platform ().runTicks (2);
		EXPECT_FALSE (dialog->isOpen ());
		const std::vector<std::string> okLog = takeLog ();
		EXPECT_EQ (okLog.front (), "Latency apply");
		EXPECT_NE (std::find (okLog.begin (), okLog.end (), "Grid save"), okLog.end ()) << "every preference saved";
	}
	for (int32 i = 0; i < manager->countPreferences (); i++)
		EXPECT_FALSE (manager->getPreference (i)->isTouched ());

	auto dialog = open (-1);
	EXPECT_EQ (dialog->getCurrentEntry (), entryAt ({u"Audio", u"Ports"})) << "the row of the last close";
	takeLog ();
	press (*dialog, -1);
	scope.platform ().runTicks (2);
	EXPECT_TRUE (takeLog ().empty ()) << "Cancel applies nothing";
	dialog.reset ();

	auto beyond = open (99);
	EXPECT_EQ (beyond->getCurrentEntry (), entryAt ({u"Audio"})) << "beyond the last row: the first";
	press (*beyond, -1);
	scope.platform ().runTicks (2);
}

// Defaults resets a folder's value preferences; the "Preferences" command
// closes an open dialog; the mark column toggles the rows below.
TEST_F (PreferenceEditorTest, DefaultsTheCommandAndMarks)
{
	auto dialog = open (0);
	takeLog ();
	press (*dialog, GPreferenceEditor::kDefaults);
	EXPECT_EQ (takeLog (), (std::vector<std::string> {"Latency reset", "Buffer reset", "Mode reset"}));
	EXPECT_EQ (dialog->getButtonValue (GPreferenceEditor::kMarkedOnly), nullptr) << "no presets, no mark switch";

	GTreeInformer* informer = nullptr;
	GTreePrefInformer marks (manager->getTree ());
	informer = &marks;
	GTreeEntry* editing = entryAt ({u"Editing"});
	EXPECT_FALSE (informer->editCell (editing, URect (), 0, nullptr, 0)) << "only the mark column";
	EXPECT_TRUE (informer->editCell (editing, URect (), 1, nullptr, 0));
	EXPECT_TRUE (editing->testFlag (GTreeEntry::kMarked));
	EXPECT_TRUE (entryAt ({u"Editing", u"Snap"})->testFlag (GTreeEntry::kMarked)) << "the rows below follow";
	EXPECT_FALSE (entryAt ({u"Audio"})->testFlag (GTreeEntry::kMarked));
	EXPECT_EQ (String (marks.getObjectName (entryAt ({u"Audio", u"Ports"})->getObject ())), String (u"Ports"));

	const int32 width = dialog->getFrame ().getWidth ();
	dialog->setMarkMode (true);
	EXPECT_TRUE (manager->isStoreMarkedOnly ());
	EXPECT_EQ (dialog->getFrame ().getWidth (), width + 35);
	dialog->setMarkMode (false);
	EXPECT_EQ (dialog->getFrame ().getWidth (), width);

	auto action = adoptPtr (new GAction ("File", "Preferences"));
	FMessage interpret ("Interpret");
	interpret.setObject ("Action", action.get (), false);
	EXPECT_EQ (dialog->handleMessage (&interpret), 1);
	scope.platform ().runTicks (2);
	EXPECT_FALSE (dialog->isOpen ());
	dialog.reset ();
	EXPECT_FALSE (manager->isStoreMarkedOnly ());
}

// The manager runs the dialog modally, on the row of a given path.
TEST_F (PreferenceEditorTest, TheManagerOpensTheDialogOnAPath)
{
	GTreeEntry* shown = nullptr;
	int32 timer = 0;
	timer = scope.platform ().addTimer (30, [&] {
		scope.platform ().removeTimer (timer);
		UDesktop* d = UDesktop::instance ();
		auto* dialog = d ? FCast<GPreferenceEditor> (d->findWindow (UWindowClassFilter ("GPreferenceEditor"))) : nullptr;
		ASSERT_NE (dialog, nullptr);
		shown = dialog->getCurrentEntry ();
		UWindow::postClose (dialog);
	});
	EXPECT_TRUE (manager->openEditor (u"Audio-Ports"));
	EXPECT_EQ (shown, entryAt ({u"Audio", u"Ports"}));
}

// With presets on, a row under the main part holds the preset menu over
// "Configurations", Store, Rename, Delete and the mark switch, whose box
// turns the mark mode and its two-column header on and off.
TEST_F (PreferenceEditorTest, ThePresetRowStoresPresetsAndSwitchesTheMarkMode)
{
	manager->setPresetsEnabled (true);
	auto dialog = open (0);
	std::function<UPresetOptionMenu* (UView*)> findMenu = [&] (UView* view) -> UPresetOptionMenu* {
		if (auto* menu = FCast<UPresetOptionMenu> (static_cast<CmObject*> (view)))
			return menu;
		for (int32 i = 0; i < view->countChildren (); i++)
			if (UPresetOptionMenu* found = findMenu (view->getChildAt (i)))
				return found;
		return nullptr;
	};
	UPresetOptionMenu* menu = findMenu (dialog.get ());
	ASSERT_NE (menu, nullptr);
	UPoint menuTop, treeBottom (0, dialog->getTreeView ()->getHeight ());
	menu->localToWindow (menuTop);
	dialog->getTreeView ()->localToWindow (treeBottom);
	EXPECT_GT (menuTop.y, treeBottom.y) << "the preset row lies under the tree";
	for (int32 tag : {GPreferenceEditor::kStore, GPreferenceEditor::kRename, GPreferenceEditor::kDelete,
	                  GPreferenceEditor::kMarkedOnly})
		EXPECT_NE (dialog->getButtonValue (tag), nullptr) << tag;
	UPresetListValue* presets = dialog->getPresetValue ();
	ASSERT_NE (presets, nullptr);
	String shown;
	presets->toString (shown);
	EXPECT_EQ (shown, String (u"No Preset")) << "words, not a dash, while no preset is chosen";
	FPresetList* list = presets->getPresetList ();
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (String (list->getName ().text16 ()), String (u"Configurations"));
	const int32 before = presets->countPresets ();

	struct Namer : IPresetNameCallback
	{
		bool getNewPresetName (UPresetListValue&, String& name) override
		{
			name.assign (u"Studio A");
			return true;
		}
	} namer;
	presets->setNameCallback (&namer);
	auto enabled = [&] (int32 tag) { return dialog->getButtonValue (tag)->isEnabled (); };
	EXPECT_TRUE (enabled (GPreferenceEditor::kStore));
	EXPECT_FALSE (enabled (GPreferenceEditor::kRename)) << "No Preset: nothing to rename";
	EXPECT_FALSE (enabled (GPreferenceEditor::kDelete)) << "No Preset: nothing to delete";
	press (*dialog, GPreferenceEditor::kStore);
	EXPECT_EQ (presets->countPresets (), before + 1);
	String name;
	ASSERT_TRUE (presets->getPresetName (name));
	EXPECT_EQ (name, String (u"Studio A"));
	EXPECT_TRUE (enabled (GPreferenceEditor::kRename)) << "the stored preset is chosen";
	EXPECT_TRUE (enabled (GPreferenceEditor::kDelete));
	// Chosen in the menu: No Preset, then the stored one again.
	const int32 stored = presets->getValue ();
	presets->setValueAndNotify (-1);
	scope.platform ().runTicks (2); // the change reaches the dialog deferred
	EXPECT_FALSE (enabled (GPreferenceEditor::kDelete)) << "No Preset chosen";
	presets->setValueAndNotify (stored);
	scope.platform ().runTicks (2);
	EXPECT_TRUE (enabled (GPreferenceEditor::kDelete)) << "a preset chosen";
	press (*dialog, GPreferenceEditor::kDelete);
	EXPECT_EQ (presets->countPresets (), before);
	EXPECT_FALSE (enabled (GPreferenceEditor::kRename)) << "the chosen preset is gone";
	EXPECT_FALSE (enabled (GPreferenceEditor::kDelete));
	presets->setNameCallback (nullptr);

	// The box switches the mark mode: a header "Preferences" | "Store".
	GTreeView* tree = dialog->getTreeView ();
	ASSERT_NE (tree, nullptr);
	const int32 width = dialog->getFrame ().getWidth ();
	dialog->getButtonValue (GPreferenceEditor::kMarkedOnly)->setValueAndNotify (1);
	EXPECT_TRUE (dialog->isMarkMode ());
	EXPECT_TRUE (manager->isStoreMarkedOnly ());
	EXPECT_EQ (dialog->getFrame ().getWidth (), width + 35);
	ASSERT_NE (tree->getTitleView (), nullptr);
	UColumnList* columns = tree->getViewer ()->getColumnList ();
	ASSERT_NE (columns, nullptr);
	ASSERT_EQ (columns->count (), 2);
	EXPECT_EQ (String (columns->columnAt (0)->getTitle ()), String (u"Preferences"));
	EXPECT_EQ (String (columns->columnAt (1)->getTitle ()), String (u"Store"));
	EXPECT_EQ (columns->columnAt (1)->getWidth (), 35);
	dialog->getButtonValue (GPreferenceEditor::kMarkedOnly)->setValueAndNotify (0);
	EXPECT_FALSE (dialog->isMarkMode ());
	EXPECT_EQ (tree->getTitleView (), nullptr);
	EXPECT_EQ (dialog->getFrame ().getWidth (), width);
	press (*dialog, -1);
	scope.platform ().runTicks (2);
}

// Whichever page opens first, a small one or one taller than the dialog, the
// preset row lies between the main part and the bottom row of buttons, and
// no two of the dialog's own controls overlap.
TEST_F (PreferenceEditorTest, ThePresetRowAndTheButtonsNeverOverlap)
{
	add (u"Tall", false, {u"Audio"}, nullptr, 700);
	manager->setPresetsEnabled (true);
	int32 tallRow = -1;
	{
		auto dialog = open (0);
		std::vector<GTreeEntry*> rows;
		dialog->collectRows (rows);
		for (size_t i = 0; i < rows.size (); i++)
			if (rows[i] == entryAt ({u"Audio", u"Tall"}))
				tallRow = int32 (i);
		press (*dialog, -1);
		scope.platform ().runTicks (2);
	}
	ASSERT_GE (tallRow, 0);
	for (const bool tallFirst : {false, true})
	{
		SCOPED_TRACE (tallFirst ? "the tall page first" : "the tall page second");
		auto dialog = open (tallFirst ? tallRow : 0);
		if (!tallFirst)
			dialog->selectEntry (entryAt ({u"Audio", u"Tall"}));
		// The dialog's controls in window coordinates, the tree's and the
		// page header aside.
		std::vector<URect> controls;
		std::function<void (UView*)> collect = [&] (UView* view) {
			if (view == dialog->getTreeView () || FCast<UTextDisplay> (static_cast<CmObject*> (view)))
				return;
			if (FCast<UControl> (static_cast<CmObject*> (view)))
			{
				UPoint origin;
				view->localToWindow (origin);
				controls.push_back (URect (origin.x, origin.y, origin.x + view->getWidth (), origin.y + view->getHeight ()));
				return;
			}
			for (int32 i = 0; i < view->countChildren (); i++)
				collect (view->getChildAt (i));
		};
		collect (dialog.get ());
		ASSERT_GE (controls.size (), 8u); // Store, Rename, Delete, the switch, Apply, Defaults, OK, Cancel
		UPoint pageBottom (0, dialog->getCurrentPage ()->getHeight ());
		dialog->getCurrentPage ()->localToWindow (pageBottom);
		const URect& client = dialog->getClientRect ();
		for (size_t i = 0; i < controls.size (); i++)
		{
			EXPECT_GE (controls[i].top, pageBottom.y) << i << " under the page";
			EXPECT_LE (controls[i].bottom, client.getHeight ()) << i << " inside the dialog";
			EXPECT_LE (controls[i].right, client.getWidth ()) << i << " inside the dialog";
			for (size_t j = i + 1; j < controls.size (); j++)
			{
				const URect& a = controls[i];
				const URect& b = controls[j];
				const bool overlap = std::min (a.right, b.right) > std::max (a.left, b.left) &&
				                     std::min (a.bottom, b.bottom) > std::max (a.top, b.top);
				EXPECT_FALSE (overlap) << i << " and " << j << " overlap";
			}
		}
		press (*dialog, -1);
		scope.platform ().runTicks (2);
	}
}

// The dialog opens tall enough for its whole tree: the last folder's rows
// are shown, not cut off below the tree's edge.
TEST_F (PreferenceEditorTest, TheTreeIsShownWhole)
{
	for (const char16* folder : {u"Record", u"Transport", u"General", u"Metronome", u"Sync", u"Video"})
		for (const char16* page : {u"Audio", u"Scrub", u"Options", u"Ports"})
			add (page, false, {folder}, nullptr);
	auto dialog = open (0);
	GTreeViewer* viewer = dialog->getTreeView ()->getTreeViewer ();
	ASSERT_NE (viewer, nullptr);
	ASSERT_GT (viewer->countRows (), 30);
	EXPECT_GE (dialog->getTreeView ()->getHeight (), viewer->countRows () * viewer->getRowHeight ());
	// Every row and every name fits: no scroll bar with nothing to scroll.
	EXPECT_EQ (dialog->getTreeView ()->getStyle () & (UScrollView::kHScroll | UScrollView::kVScroll), 0u);
	press (*dialog, -1);
	scope.platform ().runTicks (2);
}
