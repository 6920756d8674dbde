/*
 * Builds a folder with two tracks in a test project, puts parts on them and checks the data row
 * over that folder: the blocks it computes, and what edits of a block do to the parts below. Edits
 * are gathered in a command preparer and read back from the track lists after its commit. Where a
 * test changes tracks, mode or folder state under an existing row, it rebuilds the row before
 * reading blocks again, unless the rebuild itself is under test. The display mode is shared by the
 * whole process, so the fixture resets it at the end.
 */
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mfolderpartcontroller.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/data/mtransfermatrix.h"
#include "core/onetimeprocedure.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"
#include "framework/preferences/gpreference.h"
#include "model/root/mproject.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A folder "F" with tracks X and Y in the project, and its data row. */
struct FolderRow : Project
{
	// Members initialise in declaration order, so the folder must stay above x and y: inFolder
	// inserts into it. X goes in first, which makes it child 0 and Y child 1; the copy and path
	// tests rely on those places.
	MFolderTrack* folder = addFolder ();
	MTrackEvent* x = inFolder (u"X");
	MTrackEvent* y = inFolder (u"Y");
	IPtr<MEditContext> folderContext = context (root.get ());
	// Empty until makeRow, so that a test can fill the tracks and collapse the folder before the
	// row exists.
	IPtr<MFolderDataTrack> data;

	MFolderTrack* addFolder ()
	{
		auto* made = new MFolderTrack (root.get (), u"F");
		EXPECT_TRUE (root->getTrackList ()->insertChild (made));
		return made;
	}
	// The local references to node and record end on return. The track itself goes into the
	// folder's child list, so callers get a plain pointer and release nothing.
	MTrackEvent* inFolder (const char16* name)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		auto* track = new MTrackEvent (node.get (), record.get ());
		EXPECT_TRUE (folder->getChildNode ()->insertChild (track));
		return track;
	}
	// The row builds its blocks in its constructor, so parts put on the tracks after this call
	// show up only after a rebuild. The row holds its own reference to the context, which is why
	// the local one may go.
	void makeRow ()
	{
		IPtr<MContext> context = IPtr<MContext>::adopt (new MContext (folderContext.get (), folder));
		data = IPtr<MFolderDataTrack>::adopt (new MFolderDataTrack (context.get ()));
	}
	// Spans are pairs of start and end, while newPart takes start and length: newPart (10, 1)
	// appears here as {10, 11}.
	Spans blocks () { return spans (data->getChildNode ()); }
	// A full rebuild computes the blocks anew, so fetch the block again after one instead of
	// keeping this pointer.
	MFolderDataEvent* block (int32 i) { return FCast<MFolderDataEvent> (data->getChildNode ()->childAt (i)); }
	~FolderRow ()
	{
		// The row goes first, while the folder and its tracks still exist and before the mode
		// changes under it.
		data.reset ();
		// Without this, a test that stops early in mode 1 would leave the tests after it without
		// any blocks.
		MFolderTrack::setFolderDataMode (0);
	}
};

} // namespace

TEST (MFolderDataTrack, BlocksSumUpOverlappingEventsOfEveryTrack)
{
	// Overlap alone does not join. {0, 10} and {9.5, 20} share half a second and stay two blocks,
	// while {4, 5} lies wholly inside {0, 10} and joins it. {1, 4} shares a second with both {0,
	// 2} and {3, 5}, so all three become {0, 5}.
	const struct
	{
		const char* name;
		Spans x, y;
		Spans blocks;
	} cases[] = {
	    {"touching events stay apart", {{0, 2}}, {{2, 4}}, {{0, 2}, {2, 4}}},
	    {"an event bridging two blocks joins them", {{0, 2}, {3, 5}}, {{1, 4}}, {{0, 5}}},
	    {"a slight overlap starts a block of its own", {{0, 10}}, {{9.5, 20}}, {{0, 10}, {9.5, 20}}},
	    {"an event inside a block joins it", {{0, 10}}, {{4, 5}}, {{0, 10}}},
	    {"nothing, no blocks", {}, {}, {}},
	};
	for (const auto& c : cases)
	{
		FolderRow p;
		for (auto [s, e] : c.x)
			p.put (p.x, newPart (s, e - s));
		for (auto [s, e] : c.y)
			p.put (p.y, newPart (s, e - s));
		p.makeRow ();
		EXPECT_EQ (p.blocks (), c.blocks) << c.name;
		// The row's constructor registers it with the folder; nothing in the fixture does so.
		EXPECT_EQ (p.folder->getDataTrack (), p.data.get ());
	}
	// Outside code asks a block for its members through its volatile face.
	FolderRow p;
	p.put (p.x, newPart (0, 2));
	p.put (p.y, newPart (1, 2));
	p.makeRow ();
	// queryInterface hands over a reference, given back by the release at the end. The members go
	// into a list of the caller's own, one from each track here.
	IVolatileEvent* face = nullptr;
	ASSERT_EQ (p.block (0)->queryInterface (IVolatileEvent::iid, (void**)&face), kResultOk);
	auto members = adoptPtr (new MContextCandidateList);
	EXPECT_TRUE (face->collectMembers (*members));
	EXPECT_EQ (members->countEvents (), 2);
	face->release ();
}

TEST (MFolderDataTrack, MuteSelectionModesAndHiddenTracks)
{
	FolderRow p;
	MTestPart* parts[5];
	// Even numbers go to X and odd ones to Y. The starts run from 0 to 2 in half seconds and each
	// part lasts 3, so neighbours share 2.5 seconds and all five fall into one block from 0 to 5.
	for (int i = 0; i < 5; i++)
		parts[i] = p.put (i % 2 ? p.y : p.x, newPart (i * 0.5, 3));
	// The qualified call runs MEvent's own setMuted on the part, without a command. A block counts
	// as muted by majority: two of five leave it unmuted, the third tips it.
	for (int i = 0; i < 2; i++)
		parts[i]->MEvent::setMuted (true);
	p.makeRow ();
	ASSERT_EQ (p.blocks ().size (), 1u);
	EXPECT_FALSE (p.block (0)->isMuted ()) << "two muted, three not";
	parts[2]->MEvent::setMuted (true);
	// With false only the mute states are refreshed; the blocks themselves stay.
	p.data->rebuild (false);
	EXPECT_TRUE (p.block (0)->isMuted ()) << "three muted, two not";

	// The selection follows the same member set through a rebuild.
	p.block (0)->setSelected (true);
	p.data->rebuild (true);
	EXPECT_TRUE (p.block (0)->isSelected ());
	// The new part covers 1 to 2, inside the block, so the block's span stays 0 to 5. Only its
	// member set changes, and that is enough to drop the selection.
	p.put (p.x, newPart (1, 1));
	p.data->rebuild (true);
	EXPECT_FALSE (p.block (0)->isSelected ()) << "another member set";

	// Modes: never; only while collapsed.
	MFolderTrack::setFolderDataMode (1);
	p.data->rebuild (true);
	EXPECT_TRUE (p.blocks ().empty ());
	// Mode 2 depends on the folder's state, and the fixture's folder starts out expanded, so the
	// row stays empty until the collapse below.
	MFolderTrack::setFolderDataMode (2);
	p.data->rebuild (true);
	EXPECT_TRUE (p.blocks ().empty ()) << "expanded";
	p.folder->setExpanded (false, true);
	p.data->rebuild (true);
	EXPECT_EQ (p.blocks ().size (), 1u);
	// Mode 0 shows data in either folder state, so the empty row below can come only from the
	// hidden tracks.
	MFolderTrack::setFolderDataMode (0);

	// A hidden track gives no blocks.
	p.y->setInt (MFolderDataTrack::kHiddenKey, 1);
	// Both tracks have to be hidden, since the parts of either one alone would still give a block.
	p.x->setInt (MFolderDataTrack::kHiddenKey, 1);
	p.data->rebuild (true);
	EXPECT_TRUE (p.blocks ().empty ());
}

TEST (MFolderDataTrack, EditsOfABlockReachItsMembers)
{
	FolderRow p;
	MTestPart* a = p.put (p.x, newPart (0, 2));
	MTestPart* b = p.put (p.y, newPart (1, 2));
	// Lies in a block of its own, so it shows that an edit of the first block leaves other events
	// of the same track alone.
	MTestPart* other = p.put (p.y, newPart (10, 1));
	p.makeRow ();
	ASSERT_EQ (p.blocks (), (Spans {{0, 3}, {10, 11}}));
	IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
	MEditMethods* methods = p.data->getEditMethods ();
	ASSERT_NE (methods, &MEditMethods::standard ());
	// Taken before the first edit, to be compared once both commits are undone.
	const Bytes before = p.bytes ();
	{
		MCommandPreparer preparer (p.root.get ());
		EXPECT_TRUE (methods->setMuted (preparer, *rowContext, p.block (0), true));
		ASSERT_TRUE (preparer.commit (u"Mute"));
	}
	EXPECT_TRUE (a->isMuted ());
	EXPECT_TRUE (b->isMuted ());
	EXPECT_FALSE (other->isMuted ());
	p.wait ();
	{
		MCommandPreparer preparer (p.root.get ());
		EXPECT_TRUE (methods->removeEvent (preparer, *rowContext, p.block (0)));
		ASSERT_TRUE (preparer.commit (u"Delete"));
	}
	EXPECT_EQ (p.list (p.x)->countChildren (), 0);
	EXPECT_EQ (spans (p.list (p.y)), (Spans {{10, 11}}));
	// One undo for each commit: the first brings the two deleted parts back, the second takes
	// their mute away.
	ASSERT_TRUE (p.history ()->undo ());
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);

	// Time edits run over the folder's tracks, not while it is expanded.
	MCommandPreparer refused (p.root.get ());
	// The folder is still expanded here, which alone makes the edit refuse; the same call succeeds
	// after the collapse.
	EXPECT_FALSE (methods->deleteTime (refused, *rowContext, false, true, nullptr, 0, 5));
	p.folder->setExpanded (false, true);
	{
		MCommandPreparer preparer (p.root.get ());
		// Deleting 0 to 5 removes what is left in that range and pulls the part at 10 back by five
		// seconds, to {5, 6}.
		EXPECT_TRUE (methods->deleteTime (preparer, *rowContext, false, true, nullptr, 0, 5));
		ASSERT_TRUE (preparer.commit (u"Delete Time"));
	}
	EXPECT_EQ (spans (p.list (p.y)), (Spans {{5, 6}}));
	EXPECT_FALSE (methods->trimToTime (refused, true, p.block (0), *rowContext, false, 1));
}

// A collapsed folder's time edit moves every track inside it, nested
// folders too: a part locked in position on any of them, from the time on,
// holds Delete Time and Insert Silence through the folder's row (and the
// folder's own context) as on the member's own row, so the refusal is told
// by the lock. A lock before the time holds neither; one across the time
// holds inserted time only when the part is locked against cuts too.
TEST (MFolderDataTrack, ALockOfATrackAtAnyDepthHoldsTheFoldersTimeEdits)
{
	// The time asked about is 3 in every case: a part at 6 lies after it, one at 1 ends at 2 and
	// lies before it, and one at 2.5 reaches across to 3.5.
	const struct
	{
		const char* what;
		bool nested;       // on Z, inside folder G inside F; else on X
		double start;      // the locked part's, a second long
		int32 lock;        // 1: position, 4: everything
		bool insertHeld, deleteHeld;
	} cases[] = {
	    {"on X after the time", false, 6., 1, true, true},
	    {"on nested Z after the time", true, 6., 1, true, true},
	    {"on nested Z before the time", true, 1., 1, false, false},
	    {"on nested Z across the time, locked whole", true, 2.5, 4, true, false},
	};
	for (const auto& c : cases)
	{
		FolderRow p;
		// An unlocked part after the time, so that the edit has something to move even when the
		// locked part lies before it.
		p.put (p.y, newPart (8, 1));
		MTrackEvent* holder = p.x;
		if (c.nested)
		{
			auto* inner = new MFolderTrack (p.root.get (), u"G");
			ASSERT_TRUE (p.folder->getChildNode ()->insertChild (inner)) << c.what;
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Z"));
			auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
			holder = new MTrackEvent (node.get (), record.get ());
			ASSERT_TRUE (inner->getChildNode ()->insertChild (holder)) << c.what;
		}
		MTestPart* locked = p.put (holder, newPart (c.start, 1));
		locked->setEditLock (c.lock);
		// Needed for a meaningful result: an expanded folder refuses time edits anyway, which
		// would look like a lock in the cases that expect none.
		p.folder->setExpanded (false, true);
		p.makeRow ();
		IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
		IPtr<MContext> folderContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.folder));
		for (MContext* context : {rowContext.get (), folderContext.get ()})
		{
			EXPECT_EQ (MEditMethods::insertTimeHeldByLock (*context, 3.), c.insertHeld) << c.what;
			EXPECT_EQ (MEditMethods::deleteTimeHeldByLock (*context, 3.), c.deleteHeld) << c.what;
		}
		// The edit itself refuses where the teller says so.
		MCommandPreparer preparer (p.root.get ());
		// Must be the exact opposite of the lock's answer. The preparer is never committed, so the
		// parts stay where they are.
		EXPECT_EQ (p.data->getEditMethods ()->deleteTime (preparer, *rowContext, false, true, nullptr, 3., 1.),
		           !c.deleteHeld)
		    << c.what;
	}
}

TEST (MFolderDataTrack, AFolderBlockDroppedMakesAFolderTrack)
{
	Project p;
	MFolderTrackConstructor constructor;
	// A bare block, in no row and without members, is enough for the constructor to accept it.
	auto block = IPtr<MFolderDataEvent>::adopt (new MFolderDataEvent);
	// The block reaches FUnknown through two bases, so the cast to FObject picks one; a direct
	// conversion would be ambiguous.
	IPtr<MEvent> made = IPtr<MEvent>::adopt (constructor.createTrack (static_cast<FObject*> (block.get ()), p.root.get ()));
	ASSERT_TRUE (made);
	EXPECT_TRUE (FCast<MFolderTrack> (made.get ()));
	auto note = IPtr<MTestNote>::adopt (new MTestNote (0, 1));
	EXPECT_FALSE (constructor.accepts (static_cast<FObject*> (note.get ()), p.root.get ()));
}

TEST (MFolderDataTrack, ABlockIsCopiedAndPastedThroughItsRow)
{
	FolderRow p;
	p.put (p.x, newPart (0, 2));
	p.put (p.y, newPart (1, 2));
	p.makeRow ();
	IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
	MEditMethods* methods = p.data->getEditMethods ();
	IPtr<MTransferTrack> copied = IPtr<MTransferTrack>::adopt (methods->copyRange (*rowContext, 0, 0, 0, 3));
	auto* folder = FCast<MTransferFolder> (copied.get ());
	ASSERT_TRUE (folder);
	ASSERT_EQ (folder->countChildren (), 2);
	// Each transfer track keeps the place of its child in the folder, so Y's carries row 1 and the
	// paste can find Y again.
	EXPECT_EQ (folder->getChild (1)->row, 1);
	{
		MCommandPreparer preparer (p.root.get ());
		// The copied range began at 0 and lands at 10. Each part keeps its offset within it: X's
		// goes to 10 and Y's, which started at 1, to 11.
		const MTransferSpans spans = MTransferSpans::fromSeconds (*rowContext, 10, 3);
		int32 pasted = 0;
		EXPECT_TRUE (methods->pasteTransfer (preparer, *rowContext, *copied, spans, 0, 0, &pasted));
		EXPECT_EQ (pasted, 2);
		ASSERT_TRUE (preparer.commit (u"Paste"));
	}
	EXPECT_EQ (spans (p.list (p.x)), (Spans {{0, 2}, {10, 12}}));
	EXPECT_EQ (spans (p.list (p.y)), (Spans {{1, 3}, {11, 13}}));
	// The paste only notes which range to select; the block gets selected when the row is next
	// rebuilt.
	p.data->rebuild (true);
	ASSERT_EQ (p.blocks (), (Spans {{0, 3}, {10, 13}}));
	EXPECT_TRUE (p.block (1)->isSelected ()) << "the pasted block";
	EXPECT_FALSE (p.block (0)->isSelected ());
}

TEST (MFolderDataTrack, GluingBlocksGluesTheirMembersTrackByTrack)
{
	FolderRow p;
	p.put (p.x, newPart (0, 2));
	p.put (p.x, newPart (5, 2));
	// Inside the first block only, so Y has one member among the two blocks while X has one in
	// each.
	p.put (p.y, newPart (0.5, 1));
	p.makeRow ();
	ASSERT_EQ (p.blocks (), (Spans {{0, 2}, {5, 7}}));
	IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
	CmArray blocks;
	blocks.add (p.block (0)), blocks.add (p.block (1));
	MCommandPreparer preparer (p.root.get ());
	EXPECT_TRUE (p.data->getEditMethods ()->glueEvents (preparer, blocks, *rowContext, false));
	ASSERT_TRUE (preparer.commit (u"Glue"));
	// Gluing closes the gap as well: {0, 2} and {5, 7} become one part from 0 to 7.
	EXPECT_EQ (spans (p.list (p.x)), (Spans {{0, 7}}));
	EXPECT_EQ (spans (p.list (p.y)), (Spans {{0.5, 1.5}})) << "a single member has nothing to glue";
}

TEST (MFolderDataTrack, ABlockEdgeMovesTheMembersAtIt)
{
	// The time is the new place of the edge: the end in the rows with flags 3, the start in the
	// row with 2. Both parts end at 4, so growing takes both to 6. An end at 0.5 falls before Y's
	// start at 1, so Y's part is removed. Y does not start at the block's start, but a new start
	// at 2 cuts into it, so it is trimmed to {2, 4} as well.
	const struct
	{
		const char* name;
		int32 flags;
		double time;
		Spans x, y;
	} cases[] = {
	    {"grow the end", 3, 6, {{0, 6}}, {{1, 6}}},
	    {"shrink the end", 3, 3, {{0, 3}}, {{1, 3}}},
	    {"shrink past a member: it goes", 3, 0.5, {{0, 0.5}}, {}},
	    {"shrink the start", 2, 2, {{2, 4}}, {{2, 4}}},
	};
	for (const auto& c : cases)
	{
		FolderRow p;
		p.put (p.x, newPart (0, 4));
		p.put (p.y, newPart (1, 3));
		p.makeRow ();
		ASSERT_EQ (p.blocks (), (Spans {{0, 4}}));
		IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
		MCommandPreparer preparer (p.root.get ());
		EXPECT_TRUE (p.data->getEditMethods ()->moveOrSizeEvent (c.flags, p.block (0), *rowContext, preparer, c.time)) << c.name;
		ASSERT_TRUE (preparer.commit (u"Size")) << c.name;
		EXPECT_EQ (spans (p.list (p.x)), c.x) << c.name;
		EXPECT_EQ (spans (p.list (p.y)), c.y) << c.name;
	}
}

TEST (MFolderDataTrack, ATrackPathMapsOntoTheFolderMakingWhatIsMissingOnce)
{
	FolderRow p;
	p.makeRow ();
	// The source: folder S holding tracks S0, S1 and folder SF with T and U.
	auto* source = new MFolderTrack (p.root.get (), u"S");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (source));
	auto addTo = [&] (MEvent* folder, MEvent* track) { EXPECT_TRUE (folder->getChildNode ()->insertChild (track)); return track; };
	auto plainTrack = [&] (const char16* name) {
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
		return new MTrackEvent (node.get (), record.get ());
	};
	// The order of insertion sets the places that are mapped: S0 is 0, S1 is 1 and SF is 2, while
	// the target folder has only places 0 and 1.
	addTo (source, plainTrack (u"S0"));
	MEvent* s1 = addTo (source, plainTrack (u"S1"));
	MEvent* sub = addTo (source, new MFolderTrack (p.root.get (), u"SF"));
	MEvent* deep = addTo (sub, new MFolderTrack (p.root.get (), u"T")); // copies without content
	MEvent* uncopyable = addTo (sub, plainTrack (u"U"));              // a plain track has no such copy

	MCommandPreparer preparer (p.root.get ());
	std::vector<IPtr<MFolderMapChache>> cache;
	// A track of the same class at the same place is reused as it is.
	IPtr<MEditContext> reused = IPtr<MEditContext>::adopt (mapTrackPath (p.data.get (), source, s1, preparer, cache));
	ASSERT_TRUE (reused);
	// S1 has place 1, where the target holds Y. Class and place decide, not the name, so Y is
	// taken and the preparer stays empty.
	EXPECT_EQ (reused->getContainer (), p.y);
	EXPECT_TRUE (preparer.isEmpty ());
	// Index 2 holds nothing: a folder named like SF and a copy of T are made, once.
	IPtr<MEditContext> made = IPtr<MEditContext>::adopt (mapTrackPath (p.data.get (), source, deep, preparer, cache));
	ASSERT_TRUE (made);
	// One entry for the folder SF on the first level and one for T inside it.
	EXPECT_EQ (cache.size (), 2u);
	IPtr<MEditContext> again = IPtr<MEditContext>::adopt (mapTrackPath (p.data.get (), source, deep, preparer, cache));
	ASSERT_TRUE (again);
	// The cache answers the second call, so the same edit does not make another SF or T.
	EXPECT_EQ (again->getContainer (), made->getContainer ());
	EXPECT_EQ (cache.size (), 2u);
	ASSERT_TRUE (preparer.commit (u"Paste"));
	ASSERT_EQ (p.folder->getChildNode ()->countChildren (), 3);
	MEvent* folderMade = p.folder->getChildNode ()->childAt (2);
	ASSERT_TRUE (FCast<MFolderTrack> (folderMade));
	EXPECT_EQ (String (folderMade->getNodeName ()), String (u"SF"));
	ASSERT_EQ (folderMade->getChildNode ()->countChildren (), 1);
	EXPECT_EQ (folderMade->getChildNode ()->childAt (0), made->getContainer ());
	EXPECT_EQ (String (made->getContainer ()->getNodeName ()), String (u"T"));

	// A source outside any folder track, or a track that cannot be made, gives nothing.
	EXPECT_EQ (mapTrackPath (p.data.get (), p.x, deep, preparer, cache), nullptr);
	// U has place 1 inside SF, where the target has nothing to reuse, and U gives no copy without
	// content to fill it.
	EXPECT_EQ (mapTrackPath (p.data.get (), source, uncopyable, preparer, cache), nullptr);
}

// The preference "Show Data on Folder Tracks" sets the process-wide mode,
// and a new mode rebuilds the data rows of the open projects at once.
TEST (MFolderDataTrack, TheModePreferenceRebuildsTheRowsOfOpenProjects)
{
	FolderRow p;
	IPtr<MProject> project = adoptPtr (new MProject);
	// Both installs replace a process-wide instance; the previous ones are kept so they can be put
	// back at the end.
	MProject* previousProject = MProject::install (project.get ());
	// The preference rebuilds rows of open projects, so the fixture's root has to belong to the
	// installed one.
	project->addRoot (p.root.get ());
	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* previousManager = GPreferenceManager::install (manager.get ());
	p.put (p.x, newPart (0, 2));
	p.makeRow ();
	ASSERT_EQ (p.blocks ().size (), 1u);

	ASSERT_TRUE (MFolderTrack::registerFolderDataPreference ());
	ASSERT_EQ (manager->countPreferences (), 1);
	auto* preference = FCast<GPreferenceValue> (manager->getPreference (0));
	ASSERT_TRUE (preference);
	EXPECT_EQ (std::u16string (preference->getName ().text16 ()), u"Show Data on Folder Tracks");
	auto* choices = FCast<UStringListValue> (preference->getValue ());
	ASSERT_TRUE (choices);
	std::vector<std::string> texts;
	for (int32 i = 0; i < choices->count (); i++)
		texts.emplace_back (String (choices->getStringAt (i)).text8 ());
	// The position of a text is the mode it sets: 0, 1 and 2 in this order.
	EXPECT_EQ (texts, (std::vector<std::string>{"Always Show Data", "Never Show Data", "Hide Data When Expanded"}));

	// The order matters, since each case starts from the mode the one before it left. The third
	// keeps mode 2 and changes only the folder's state, so applying the preference brings no
	// rebuild there.
	struct Case
	{
		int32 mode;
		bool collapsed;
		size_t blocks;
	} cases[] = {{1, false, 0}, {2, false, 0}, {2, true, 1}, {0, true, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.mode);
		p.folder->setExpanded (!c.collapsed, true);
		// As the preferences window applies an edited choice.
		UValue* edited = preference->createEditorValue ();
		ASSERT_TRUE (edited);
		edited->setValue (float (c.mode));
		preference->apply ();
		EXPECT_EQ (MFolderTrack::getFolderDataMode (), c.mode);
		if (c.mode == 2 && c.collapsed)
			p.data->rebuild (true); // the same mode again rebuilds nothing by itself
		EXPECT_EQ (p.blocks ().size (), c.blocks);
	}
	preference->releaseView ();
	GPreferenceManager::install (previousManager);
	// The root belongs to the fixture, which outlives this project, so it is taken out before the
	// project goes.
	project->removeRoot (p.root.get ());
	MProject::install (previousProject);
}

// The info line of a folder part: start, end and length stay read-only, and
// "muted" mutes what the part covers in the folder's tracks as one step; a
// part that may not change attributes is not muted.
TEST (MFolderPartController, ShowsReadOnlyTimesAndMutesTheContents)
{
	FolderRow p;
	MTestPart* a = p.put (p.x, newPart (0, 2));
	MTestPart* b = p.put (p.y, newPart (1, 2));
	p.makeRow ();
	ASSERT_EQ (p.blocks ().size (), 1u);
	IPtr<MContext> rowContext = IPtr<MContext>::adopt (new MContext (p.folderContext.get (), p.data.get ()));
	auto line = adoptPtr (new MFolderPartController (p.block (0), rowContext.get ()));
	for (const char8* name : {"start", "end", "length"})
		ASSERT_NE (line->findValue (name), nullptr) << name;
	UValue* muted = line->findValue ("muted");
	ASSERT_NE (muted, nullptr);
	// The base fills in the values for the block, and the folder's controller then disables the
	// three times.
	line->updateValues (MEventInfoController::kAllValues, p.block (0), rowContext.get ());
	for (const char8* name : {"start", "end", "length"})
		EXPECT_FALSE (line->findValue (name)->isEnabled ()) << name;
	EXPECT_TRUE (muted->isEnabled ());

	bool refused = false, done = false;
	EXPECT_EQ (line->createCommand (MEventInfoController::kStart, p.block (0), rowContext.get (), refused, done, nullptr,
	                                nullptr),
	           nullptr)
	    << "only muted applies to a folder part";
	// The wanted state is read from this value when the command is made; createCommand has no
	// argument for it.
	muted->setValue (1);
	auto macro = IPtr<MCommand>::adopt (
	    line->createCommand (MEventInfoController::kMuted, p.block (0), rowContext.get (), refused, done, nullptr, nullptr));
	ASSERT_TRUE (macro);
	auto* steps = FCast<MMacroCommand> (macro.get ());
	ASSERT_NE (steps, nullptr);
	// createCommand only gathers the steps. This second preparer takes them over and commits them,
	// and the parts are muted only then.
	MCommandPreparer commit (p.root.get (), steps);
	ASSERT_TRUE (commit.commit (u"Mute Events"));
	EXPECT_TRUE (a->isMuted ());
	EXPECT_TRUE (b->isMuted ());

	// The lock sits on the block, not on its parts, and is enough to stop the command from being
	// made.
	p.block (0)->setEditLock (4); // 0x4000
	EXPECT_EQ (line->createCommand (MEventInfoController::kMuted, p.block (0), rowContext.get (), refused, done, nullptr,
	                                nullptr),
	           nullptr)
	    << "an edit-locked folder part is not muted";
}
