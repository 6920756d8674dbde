#include "export/job/paudioexportbuscontroller.h"

#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/updatehandler.h"
#include "export/job/exportprojectface.h"
#include "framework/tree/gtree.h"
#include "model/data/iprojectobject.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiregistries.h"
#include "core/fvariant.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A mixer with a main output and three groups, named for the filter. */
struct BusTreeScene
{
	EngineTest::IOChannelRig rig {2};
	KPXChannel* output = nullptr;
	KPXChannel* drums = nullptr;
	KPXChannel* outro = nullptr;
	KPXChannel* keys = nullptr;

	BusTreeScene ()
	{
		rig.mixer->createOutputBusOfType (u"Main Out", ASpeakerArrangement::kStereo, true);
		output = rig.mixer->getOutputChannel (0);
		drums = named (u"Drums");
		outro = named (u"OUTRO Bus");
		keys = named (u"Keys");
	}
	KPXChannel* named (const char16* name)
	{
		KPXChannel* channel = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
		channel->setDisplayName (name);
		return channel;
	}
};

GTreeEntry* busTestEntryOf (PAudioExportBusController& tree, const CmObject* match)
{
	GTreeIterator it (tree.getTree (), GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = it.next ())
		if (entry->getObject () == match)
			return entry;
	return nullptr;
}

GTreeEntry* busTestEntryOf (PAudioExportBusController& tree, KPXChannel* channel)
{
	return busTestEntryOf (tree, tree.getInformer ().findNode (channel));
}

GTreeEntry* busTestKindEntry (PAudioExportBusController& tree, int32 kind)
{
	for (GTreeEntry* entry = tree.getTree ().getRoot ()->getFirstChild (); entry; entry = entry->getNextSibling ())
		if (auto* node = FCast<AEChannelTypeNode> (entry->getObject ()); node && node->getKind () == kind)
			return entry;
	return nullptr;
}

std::vector<KPXChannel*> busTestChosen (PAudioExportBusController& tree)
{
	std::vector<KPXChannel*> channels;
	tree.collectSelectedChannels (channels);
	return channels;
}

/** The tree's view in an open headless window. */
struct BusTreeViewScene
{
	uitest::HeadlessScope headless;
	BusTreeScene scene;
	PAudioExportBusController tree;
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 400), 0, u"Export"));
	GTreeView* view = nullptr;
	GTreeViewer* viewer = nullptr;

	BusTreeViewScene ()
	{
		view = FCast<GTreeView> (static_cast<FObject*> (tree.createView ("BusSelectorView", URect (0, 0, 300, 300))));
		if (!view)
			return;
		window->addView (view);
		window->open ();
		viewer = view->getTreeViewer ();
		flush ();
	}
	~BusTreeViewScene ()
	{
		if (window->isOpen ())
			window->doClose ();
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
	std::vector<std::u16string> rows ()
	{
		std::vector<std::u16string> out;
		for (int32 row = 0;; row++)
		{
			RowPosition position (row);
			if (!viewer->locateRow (position))
				return out;
			out.emplace_back (tree.getTree ().getEntryName (position.entry));
		}
	}
	/** A press on the row at x (the check box column spans 0 to 20). */
	bool click (GTreeEntry* entry, int32 x)
	{
		RowPosition position (entry);
		EXPECT_TRUE (viewer->locateRow (position));
		return viewer->onMouseDown (UPoint (x, viewer->rowToY (position.row) + 4));
	}
};

} // namespace

TEST (ExportChannelTree, SevenKindsInOrderWithTheMixersChannels)
{
	BusTreeScene scene;
	PAudioExportBusController tree;
	std::vector<std::u16string> titles;
	std::vector<int32> kinds;
	for (GTreeEntry* entry = tree.getTree ().getRoot ()->getFirstChild (); entry; entry = entry->getNextSibling ())
	{
		auto* node = FCast<AEChannelTypeNode> (entry->getObject ());
		ASSERT_NE (node, nullptr);
		titles.emplace_back (node->getName ().text16 ());
		kinds.push_back (node->getKind ());
	}
	EXPECT_EQ (kinds, (std::vector<int32> {8, 2, 6, 4, 3, 5, 1}));
	EXPECT_EQ (titles.front (), u"Output Channels");
	EXPECT_EQ (titles.back (), u"Audio Channels");
	GTreeEntry* groups = busTestKindEntry (tree, 2);
	ASSERT_NE (groups, nullptr);
	EXPECT_EQ (groups->countChildren (), 3);
	EXPECT_EQ (busTestEntryOf (tree, scene.drums)->getParentEntry (), groups);
	// An empty kind stays in the tree but is never listed.
	GTreeEntry* effects = busTestKindEntry (tree, 6);
	ASSERT_NE (effects, nullptr);
	EXPECT_FALSE (tree.getInformer ().acceptEntry (effects));
	tree.getInformer ().setFilterText (String ("FX"));
	EXPECT_FALSE (tree.getInformer ().acceptEntry (effects));
	// Single mode by default; without a key nothing is restored, so nothing
	// is chosen until a caller chooses.
	EXPECT_TRUE (busTestChosen (tree).empty ());
	tree.setSingleChannel (nullptr);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
	EXPECT_EQ (tree.getInformer ().getEntryTitle (tree.getInformer ().findNode (scene.keys)), String ("Keys"));
	EXPECT_FALSE (tree.checkCondition ("somethingElse"));
}

TEST (ExportChannelTree, TheFilterShowsMatchesTheirKindAndTheChoice)
{
	BusTreeScene scene;
	PAudioExportBusController tree;
	AEBusTreeInformer& informer = tree.getInformer ();
	informer.setMultiSelect (true);
	tree.selectChannel (scene.keys);
	struct Case
	{
		const char* filter;
		KPXChannel* channel;
		bool listed;
	};
	const Case cases[] = {
	    {"", scene.drums, true},      {"out", scene.output, true},  // its kind's title matches
	    {"out", scene.outro, true},   // its own name, in another case
	    {"out", scene.drums, false},  {"out", scene.keys, true},    // marked
	    {"drum", scene.drums, true},  {"drum", scene.outro, false}, {"group", scene.drums, true},
	};
	for (const Case& c : cases)
	{
		informer.setFilterText (String (c.filter));
		EXPECT_EQ (informer.acceptEntry (busTestEntryOf (tree, c.channel)), c.listed) << c.filter;
	}
	// A kind shows while one of its channels does.
	informer.setFilterText (String ("drum"));
	EXPECT_TRUE (informer.acceptEntry (busTestKindEntry (tree, 2)));
	EXPECT_FALSE (informer.acceptEntry (busTestKindEntry (tree, 8)));
	// The value "filter" sets the text.
	tree.setTextWithTarget (PAudioExportBusController::kFilterTag, u"keys", true);
	EXPECT_EQ (informer.getFilterText (), String ("keys"));
}

TEST (ExportChannelTree, AKindsCheckBoxSetsAndClearsItsListedChannels)
{
	BusTreeScene scene;
	PAudioExportBusController tree;
	AEBusTreeInformer& informer = tree.getInformer ();
	informer.setMultiSelect (true);
	GTreeEntry* groups = busTestKindEntry (tree, 2);
	EXPECT_EQ (informer.getCheckState (groups), 0);
	informer.onEntryClick (groups, 1, {groups}, 0);
	EXPECT_EQ (informer.getCheckState (groups), 1);
	EXPECT_EQ (busTestChosen (tree), (std::vector<KPXChannel*> {scene.drums, scene.outro, scene.keys}));
	informer.onEntryClick (groups, 1, {groups}, 0);
	EXPECT_TRUE (busTestChosen (tree).empty ());

	// Partly marked: mixed, and a click marks all.
	tree.selectChannel (scene.drums);
	EXPECT_EQ (informer.getCheckState (groups), 2);
	informer.onEntryClick (groups, 1, {groups}, 0);
	EXPECT_EQ (informer.getCheckState (groups), 1);

	// Channels the filter hides keep their marks.
	informer.onEntryClick (groups, 1, {groups}, 0);
	informer.setFilterText (String ("keys"));
	informer.onEntryClick (groups, 1, {groups}, 0);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.keys});
	informer.setFilterText (String (""));

	// Space on a row acts as its check box on every selected row; clicks
	// elsewhere do nothing.
	GTreeEntry* drums = busTestEntryOf (tree, scene.drums);
	GTreeEntry* output = busTestEntryOf (tree, scene.output);
	EXPECT_TRUE (informer.onEntryKey (drums, AEBusTreeInformer::kSpaceKey, {drums, output}));
	EXPECT_EQ (busTestChosen (tree), (std::vector<KPXChannel*> {scene.output, scene.drums, scene.keys}));
	EXPECT_FALSE (informer.onEntryKey (drums, 8, {drums}));
	informer.onEntryClick (drums, 0, {drums}, 0);
	EXPECT_EQ (busTestChosen (tree).size (), 3u);
	EXPECT_EQ (informer.getCheckState (drums), 1);

	// Single mode: a click on a channel chooses it, one on a kind nothing;
	// kinds show no box.
	informer.setMultiSelect (false);
	tree.setSingleChannel (scene.output);
	informer.onEntryClick (groups, 1, {groups}, 0);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
	informer.onEntryClick (drums, 0, {drums}, 1);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.drums});
	EXPECT_EQ (informer.getCheckState (groups), -1);
	EXPECT_EQ (informer.getCheckState (output), 0);
}

TEST (ExportChannelTree, ARemovedChannelLeavesTheTreeAndTheChoice)
{
	BusTreeScene scene;
	PAudioExportBusController tree;
	tree.setSingleChannel (scene.drums);
	tree.selectChannel (scene.drums);
	ASSERT_TRUE (scene.rig.mixer->removeChannel (scene.drums));
	tree.syncWithMixer ();
	EXPECT_EQ (tree.getInformer ().findNode (scene.drums), nullptr);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
	tree.setMultiSelect (1);
	EXPECT_TRUE (busTestChosen (tree).empty ());

	// A channel made after the tree is found when it is chosen.
	KPXChannel* late = scene.named (u"Late");
	tree.selectChannel (late);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {late});
	// Deselecting the single choice moves it to the tree's first channel.
	tree.setMultiSelect (0);
	tree.setSingleChannel (late);
	tree.deselectChannel (late);
	EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
}

TEST (ExportChannelTree, TheChoiceIsKeptUnderTheKey)
{
	BusTreeScene scene;
	FAttributes root;
	{
		PAudioExportBusController tree ("PAudioExport");
		tree.setSingleChannel (scene.outro);
		tree.selectChannel (scene.keys);
		tree.selectChannel (scene.output);
		tree.storeSelection (root);
	}
	String single;
	ASSERT_TRUE (root.getString ("PAudioExportChannel", single));
	String path;
	scene.outro->getPath (path);
	EXPECT_EQ (single, path);
	auto list = IPtr<CmObject>::adopt (root.getObject ("PAudioExportMultiChannels"));
	ASSERT_NE (FCast<CmArray> (list.get ()), nullptr);
	EXPECT_EQ (FCast<CmArray> (list.get ())->size (), 2);

	PAudioExportBusController restored ("PAudioExport");
	restored.restoreSelection (root);
	EXPECT_EQ (busTestChosen (restored), std::vector<KPXChannel*> {scene.outro});
	restored.setMultiSelect (1);
	EXPECT_EQ (busTestChosen (restored), (std::vector<KPXChannel*> {scene.output, scene.keys}));

	// No marks: the list goes, the single choice stays.
	restored.getInformer ().deselectAll ();
	restored.storeSelection (root);
	EXPECT_FALSE (root.hasAttribute ("PAudioExportMultiChannels"));
	EXPECT_TRUE (root.hasAttribute ("PAudioExportChannel"));

	// Without a key nothing is read or written.
	FAttributes untouched;
	untouched.setString ("PAudioExportChannel", path);
	PAudioExportBusController keyless;
	keyless.storeSelection (untouched);
	keyless.restoreSelection (untouched);
	EXPECT_TRUE (busTestChosen (keyless).empty ());
	EXPECT_FALSE (untouched.hasAttribute ("PAudioExportMultiChannels"));
}

TEST (ExportChannelTree, TheViewListsKindsAndChannelsBesideTheirCheckBoxes)
{
	BusTreeViewScene s;
	ASSERT_NE (s.viewer, nullptr);
	EXPECT_EQ (s.tree.createView ("OtherView", URect (0, 0, 10, 10)), nullptr);
	// The check box column shows first, the title column after it.
	UColumnList* columns = s.viewer->getColumnList ();
	ASSERT_NE (columns, nullptr);
	ASSERT_EQ (columns->countVisible (), 2);
	EXPECT_EQ (columns->getVisibleColumnNumber (0), 1);
	EXPECT_EQ (columns->getVisibleColumnNumber (1), 0);
	EXPECT_EQ (s.viewer->columnNumberAt (5), 1);
	EXPECT_EQ (s.viewer->columnNumberAt (40), 0);
	// No root row; kinds without channels are not listed.
	EXPECT_EQ (s.rows (), (std::vector<std::u16string> {u"Output Channels", u"Main Out", u"Group Channels", u"Drums",
	                                                    u"OUTRO Bus", u"Keys"}));
	EXPECT_TRUE (s.viewer->getFlags () & GTreeViewerBase::kHideRoot);
	EXPECT_TRUE (s.viewer->getFlags () & GTreeViewerBase::kNoIcons);

	// The modes give the viewer's row selection its rule.
	const int32 single = s.viewer->getFlags ();
	EXPECT_FALSE (single & GTreeViewerBase::kMultiSelect);
	EXPECT_TRUE (single & GTreeViewerBase::kAllExpanded);
	s.tree.setMultiSelect (1);
	EXPECT_TRUE (s.viewer->getFlags () & GTreeViewerBase::kMultiSelect);
	EXPECT_FALSE (s.viewer->getFlags () & GTreeViewerBase::kAllExpanded);

	// The filter lists fewer rows; the choice stays listed.
	s.tree.selectChannel (s.scene.keys);
	s.tree.setTextWithTarget (PAudioExportBusController::kFilterTag, u"drum", true);
	EXPECT_EQ (s.rows (), (std::vector<std::u16string> {u"Group Channels", u"Drums", u"Keys"}));
	s.tree.setTextWithTarget (PAudioExportBusController::kFilterTag, u"", true);
	s.tree.deselectChannel (s.scene.keys);

	// Renaming a channel renames its row.
	s.scene.drums->setDisplayName (u"Kit");
	s.flush ();
	EXPECT_EQ (s.rows ()[3], u"Kit");
}

TEST (ExportChannelTree, ClicksAndSpaceInTheViewChooseChannels)
{
	BusTreeViewScene s;
	ASSERT_NE (s.viewer, nullptr);
	int32 heard = 0;
	struct Listener : CmObject
	{
		int32* count = nullptr;
		void updateFrom (CmObject*, int32 message) override { *count += message == kChanged; }
	};
	auto listener = adoptPtr (new Listener);
	listener->count = &heard;
	s.tree.addDependent (listener.get ());
	s.tree.setMultiSelect (1);
	heard = 0;
	GTreeEntry* drums = busTestEntryOf (s.tree, s.scene.drums);
	GTreeEntry* keys = busTestEntryOf (s.tree, s.scene.keys);
	GTreeEntry* groups = busTestKindEntry (s.tree, 2);

	// A press on a channel's box marks it; on its title it only selects the row.
	s.click (drums, 5);
	EXPECT_EQ (busTestChosen (s.tree), std::vector<KPXChannel*> {s.scene.drums});
	EXPECT_EQ (heard, 1);
	s.click (keys, 60);
	EXPECT_EQ (busTestChosen (s.tree), std::vector<KPXChannel*> {s.scene.drums});
	EXPECT_TRUE (s.viewer->getTreeSelection ()->contains (keys));
	// Space acts as the box of the focus row.
	EXPECT_TRUE (s.viewer->onKeyDown (UKeyCode (0, kVKeySpace)));
	EXPECT_EQ (busTestChosen (s.tree), (std::vector<KPXChannel*> {s.scene.drums, s.scene.keys}));
	// A kind's box: its channels all on with one change heard, then all off.
	s.click (groups, 5);
	EXPECT_EQ (busTestChosen (s.tree), (std::vector<KPXChannel*> {s.scene.drums, s.scene.outro, s.scene.keys}));
	heard = 0;
	s.click (groups, 5);
	EXPECT_TRUE (busTestChosen (s.tree).empty ());
	EXPECT_EQ (heard, 1);

	// Single mode: the box of a channel makes it the choice, a kind's nothing.
	s.tree.setMultiSelect (0);
	s.click (keys, 5);
	EXPECT_EQ (busTestChosen (s.tree), std::vector<KPXChannel*> {s.scene.keys});
	s.click (groups, 5);
	EXPECT_EQ (busTestChosen (s.tree), std::vector<KPXChannel*> {s.scene.keys});
	s.tree.removeDependent (listener.get ());
}

TEST (ExportChannelTree, TheCheckBoxesAreDrawnInTheSecondColumnByState)
{
	BusTreeViewScene s;
	ASSERT_NE (s.viewer, nullptr);
	AEBusTreeInformer& informer = s.tree.getInformer ();
	informer.setMultiSelect (true);
	s.tree.selectChannel (s.scene.drums);
	// The pixels of a 20 x 16 cell drawn for the entry in the column.
	auto draw = [&] (GTreeEntry* entry, int32 column) {
		auto canvas = uitest::filledBitmap (20, 16, 0xFFFFFFFFu);
		UOffscreen device (canvas.get (), s.viewer);
		UDrawPort port (s.viewer);
		EXPECT_TRUE (informer.drawEntry (entry, port, URect (0, 0, 20, 16), column, 0));
		return canvas;
	};
	// The 13-pixel box is centred (3, 1 to 16, 14), framed in grey; a
	// checked box carries a black mark inside, a mixed one a paler one.
	auto count = [] (UBitmap& bitmap, uint32 argb) {
		int32 n = 0;
		for (int32 y = 4; y < 11; y++)
			for (int32 x = 6; x < 13; x++)
				n += uitest::pixelAt (bitmap, x, y) == argb;
		return n;
	};
	auto on = draw (busTestEntryOf (s.tree, s.scene.drums), 1);
	auto off = draw (busTestEntryOf (s.tree, s.scene.keys), 1);
	auto mixed = draw (busTestKindEntry (s.tree, 2), 1);
	auto title = draw (busTestEntryOf (s.tree, s.scene.drums), 0);
	EXPECT_EQ (uitest::pixelAt (*off, 3, 8), 0xFFA0A0A0u) << "the frame";
	EXPECT_EQ (uitest::pixelAt (*off, 1, 8), 0xFFFFFFFFu) << "outside the box";
	EXPECT_GT (count (*on, 0xFF000000u), 0);
	EXPECT_EQ (count (*off, 0xFF000000u), 0);
	EXPECT_EQ (count (*mixed, 0xFF000000u), 0);
	EXPECT_NE (uitest::pixelAt (*mixed, 9, 7), uitest::pixelAt (*off, 9, 7)) << "the mixed mark";
	EXPECT_EQ (uitest::pixelAt (*title, 3, 8), 0xFFFFFFFFu) << "no box in the title column";
	// Single mode draws no box for a kind.
	informer.setMultiSelect (false);
	auto kindSingle = draw (busTestKindEntry (s.tree, 2), 1);
	EXPECT_EQ (uitest::pixelAt (*kindSingle, 3, 8), 0xFFFFFFFFu);
}

TEST (ExportChannelTree, ChannelsLeavingTheMixerLeaveTheView)
{
	BusTreeViewScene s;
	ASSERT_NE (s.viewer, nullptr);
	s.tree.setSingleChannel (s.scene.outro);
	GTreeEntry* outro = busTestEntryOf (s.tree, s.scene.outro);
	s.click (outro, 60);
	ASSERT_EQ (s.viewer->getFocus (), outro);
	// The channels go as the project's channels go: through the mixer's
	// change messages the view forgets their rows and the focus.
	for (KPXChannel* channel : {s.scene.drums, s.scene.outro, s.scene.keys})
		ASSERT_TRUE (s.scene.rig.mixer->removeChannel (channel));
	s.flush ();
	EXPECT_EQ (s.viewer->getFocus (), nullptr);
	EXPECT_EQ (s.rows (), (std::vector<std::u16string> {u"Output Channels", u"Main Out"}));
	EXPECT_EQ (busTestChosen (s.tree), std::vector<KPXChannel*> {s.scene.output});
	ASSERT_TRUE (s.scene.rig.mixer->removeChannel (s.scene.output));
	s.flush ();
	EXPECT_TRUE (s.rows ().empty ());
	EXPECT_TRUE (busTestChosen (s.tree).empty ());
}

TEST (ExportChannelTree, TheBrowserSchemeGoesToTheSelectorsView)
{
	uitest::HeadlessScope headless;
	BusTreeScene scene;
	PAudioExportBusController tree;
	auto frame = adoptPtr (new UBaseView (URect (0, 0, 100, 100), 0, u"frame"));
	UScheme* before = frame->getScheme ();
	// Without the browser scheme in the skin the view keeps its own.
	tree.onViewCreated (frame.get (), "ExportAudioBusSelector");
	EXPECT_EQ (frame->getScheme (), before);
	auto browser = adoptPtr (new UScheme);
	ASSERT_TRUE (registerScheme ("mediabrowser", browser.get ()));
	tree.onViewCreated (frame.get (), "SomethingElse");
	EXPECT_EQ (frame->getScheme (), before);
	tree.onViewCreated (frame.get (), "ExportAudioBusSelector");
	EXPECT_EQ (frame->getScheme (), browser.get ());
	frame->setScheme (nullptr);
	forgetScheme (browser.get ());
}

TEST (ExportChannelTree, RootsKeepTheirOwnChoice)
{
	BusTreeScene scene;
	IPtr<MProject> project = IPtr<MProject>::adopt (new MProject);
	MProject* previous = MProject::install (project.get ());
	auto first = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto second = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	project->addRoot (first.get ());
	ASSERT_TRUE (project->setActiveRoot (first.get ()));
	auto has = [] (MRoot* root, const char8* name) {
		IPtr<IProjectObject2> face = exportProjectFace (static_cast<IProject2*> (root));
		FVariant value;
		return face && face->getAttribute (name, value) == kResultOk;
	};
	{
		PAudioExportBusController tree ("PAudioExport");
		// Without a stored choice the first output is chosen.
		EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
		tree.setSingleChannel (scene.keys);
		tree.selectChannel (scene.drums);
		// A root added later is watched too; leaving the first stores its choice.
		project->addRoot (second.get ());
		ASSERT_TRUE (project->setActiveRoot (second.get ()));
		EXPECT_TRUE (has (first.get (), "PAudioExportChannel"));
		EXPECT_TRUE (has (first.get (), "PAudioExportMultiChannels"));
		EXPECT_FALSE (has (second.get (), "PAudioExportChannel"));
		// The second root starts from the first output; its marks stay as
		// they were (a restore only adds the listed ones).
		EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.output});
		tree.getInformer ().deselectAll ();
		// Storing a root that is not the current one changes nothing there.
		tree.projectWillStore (static_cast<IProject2*> (first.get ()));
		EXPECT_TRUE (has (first.get (), "PAudioExportMultiChannels"));
		tree.projectWillStore (static_cast<IProject2*> (second.get ()));
		EXPECT_TRUE (has (second.get (), "PAudioExportChannel"));
		EXPECT_FALSE (has (second.get (), "PAudioExportMultiChannels"));
		// Back on the first root its choice comes back.
		ASSERT_TRUE (project->setActiveRoot (first.get ()));
		EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.keys});
		tree.setMultiSelect (1);
		EXPECT_EQ (busTestChosen (tree), std::vector<KPXChannel*> {scene.drums});
		// No marks: leaving the root removes the list and keeps the single choice.
		tree.getInformer ().deselectAll ();
		ASSERT_TRUE (project->setActiveRoot (second.get ()));
		EXPECT_FALSE (has (first.get (), "PAudioExportMultiChannels"));
		EXPECT_TRUE (has (first.get (), "PAudioExportChannel"));
		project->removeRoot (second.get ());
	}
	project->removeRoot (first.get ());
	first->applyPendingUpdates ();
	second->applyPendingUpdates ();
	MProject::install (previous);
}
