#include "export/job/paudioexportbuscontroller.h"

#include "engine/testsupport/iochannelrig.h"

#include "audio/streams/aspeakerarrangement.h"
#include "framework/tree/gtree.h"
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
