/*
 * Checks parts, groups and their content nodes by storing, reloading, splitting and joining small
 * event trees built from test classes. The shared fixture puts two parts over one content node,
 * and its big-endian bytes are compared with a hand-built record list, read back, and then damaged
 * at one reference. Split and join run in a context under a root, so positions can be compared as
 * global times. Ownership shapes the set-up: inserting hands the caller's reference to the node,
 * so the raw pointers used afterwards are borrowed, and a child that is removed again has to be
 * released by the test.
 */
#include "model/parts/mpartevent.h"

#include "model/context/mcontext.h"
#include "model/modelarchive_testsupport.h"
#include "model/modeltestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <vector>

namespace {

using vdtest::Bytes;
using namespace modeltest;

IPtr<MPartNode> newNode (const char16* name)
{
	// The pointer adopts the reference that comes with the new object, so the caller is its sole
	// owner until a part or accessor shares it.
	return IPtr<MPartNode>::adopt (new MPartNode (name));
}

// Inserts a new note; the node takes the reference.
MTestNote* addPartNote (MDataNode& node, double start, double length)
{
	auto* note = new MTestNote (start, length);
	// EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so do
	// not compile in a function that returns one.
	EXPECT_TRUE (node.insertChild (note));
	return note;
}

// The part takes its own hold on the content, so the caller's pointer to the content node stays
// valid and still has to be released by its owner.
MTestPart* addPart (MDataNode& node, double start, double length, MDataNode* content)
{
	auto* part = new MTestPart (start, length, content);
	EXPECT_TRUE (node.insertChild (part));
	return part;
}

// A snapshot of borrowed pointers in child order; a null node gives an empty list, so the size
// check in the caller fails instead of the test crashing.
std::vector<MEvent*> partChildrenOf (MDataNode* node)
{
	std::vector<MEvent*> out;
	for (int32 i = 0; node && i < node->countChildren (); i++)
		out.push_back (node->childAt (i));
	return out;
}

// A track node with two parts that share one content node of two notes.
struct SharedFixture
{
	IPtr<MPartNode> track = newNode (u"Track");
	IPtr<MPartNode> take = newNode (u"Take");
	MTestPart* first = nullptr;
	MTestPart* second = nullptr;

	SharedFixture ()
	{
		MTestNote* note = addPartNote (*take, 0.5, 0.25);
		// Of these flags the stored record carries 0x4002, two bits for three flags set, which
		// shows that the mask applies to notes as well.
		note->setFlags (MEvent::kMuted | MEvent::kSelected | MEvent::kLocked);
		note->setInt (0x6E696147, 7); // 'Gain'
		note->setInt (0x6C727443, 99, 1); // not in attribute sets: never stored
		addPartNote (*take, 1.0, 0.5)->offset = 0.125;
		first = addPart (*track, 2., 4., take.get ());
		first->setVertical (3);
		first->setFlags (0x7FFF);
		// The copy starts out with the first part's fields, vertical value 3 included, and refers
		// to the same node; the start has to be moved from 2 to 8 to tell the two apart.
		second = static_cast<MTestPart*> (first->createCopy (MEvent::kSharedCopy));
		second->setStart (8.);
		EXPECT_TRUE (track->insertChild (second));
	}
};

} // namespace

TEST (MPartEvent, SharedContentIsStoredOnceBigEndianByteForByte)
{
	// The expected bytes are built record by record in storing order. The positions returned by
	// open serve twice: to close the record, and as the value by which a later record refers to an
	// object already written.
	SharedFixture fixture;
	const std::vector<uint8> stored = storeBigEndian (fixture.track.get ());

	Records expected;
	const int32 trackAt = expected.open (&MPartNode::metaClass);
	expected.add (vdtest::join ({name16 ("Track"), storedSeconds (), vdtest::be32 (2)}));
	{
		const int32 partAt = expected.open (&MTestPart::metaClass);
		// Flags masked to 0x7BFA, start, length, offset; then the content node.
		expected.add (vdtest::join ({vdtest::be16 (0x7BFA), beDouble (2.), beDouble (4.), beDouble (0.)}));
		const int32 takeAt = expected.open (&MPartNode::metaClass);
		expected.add (vdtest::join ({name16 ("Take"), storedSeconds (), vdtest::be32 (2)}));
		const int32 noteAt = expected.open (&MTestNote::metaClass);
		// The attribute count is 1 although the note was given two: the one with value 99 is left
		// out and the one with value 7 stays.
		expected.add (vdtest::join ({vdtest::be16 (0x4002), beDouble (0.5), beDouble (0.25), beDouble (0.), vdtest::be32 (0),
		                             vdtest::be32 (1), vdtest::be32 (0x6E696147), vdtest::be16 (1), vdtest::be64 (7)}));
		expected.close (noteAt);
		const int32 secondNoteAt = expected.open (&MTestNote::metaClass);
		expected.add (vdtest::join ({vdtest::be16 (0), beDouble (1.), beDouble (0.5), beDouble (0.125), vdtest::be32 (0),
		                             vdtest::be32 (0)}));
		expected.close (secondNoteAt);
		// The content node's record lies inside that of the first part, so it is closed before the
		// part's attributes are added.
		expected.close (takeAt);
		// The vertical value travels as the attribute 'Vert'.
		expected.add (vdtest::join ({vdtest::be32 (1), vdtest::be32 (0x74726556), vdtest::be16 (1), vdtest::be64 (3)}));
		expected.close (partAt);

		const int32 copyAt = expected.open (&MTestPart::metaClass);
		expected.add (vdtest::join ({vdtest::be16 (0x7BFA), beDouble (8.), beDouble (4.), beDouble (0.),
		                             vdtest::be32 (takeAt), // the shared node: a reference
		                             vdtest::be32 (1), vdtest::be32 (0x74726556), vdtest::be16 (1), vdtest::be64 (3)}));
		expected.close (copyAt);
	}
	expected.close (trackAt);
	EXPECT_EQ (stored, expected.bytes);
	// Storing changed nothing: the vertical value is no attribute of the part.
	EXPECT_FALSE (fixture.first->hasAttribute (MPartEvent::kVerticalKey));
}

TEST (MPartEvent, SharedContentReadsBackEqualAndCountsTwoInstances)
{
	SharedFixture fixture;
	// Both the stored bytes and the loaded tree are independent of the fixture, so the checks
	// below see what the archive carried and not the original objects.
	IPtr<MPartNode> loaded = loadBigEndian<MPartNode> (storeBigEndian (fixture.track.get ()));
	ASSERT_TRUE (loaded);

	std::vector<MEvent*> parts = partChildrenOf (loaded.get ());
	ASSERT_EQ (parts.size (), 2u);
	for (MEvent* part : parts)
	{
		EXPECT_EQ (part->getParentNode (), loaded.get ());
		EXPECT_EQ (part->getFlags (), 0x7BFAu);
		EXPECT_EQ (part->getVertical (), 3);
		EXPECT_EQ (part->getLength (), 4.);
		EXPECT_FALSE (part->hasAttribute (MPartEvent::kVerticalKey));
	}
	EXPECT_EQ (parts[0]->getStart (), 2.);
	EXPECT_EQ (parts[1]->getStart (), 8.);
	MDataNode* take = parts[0]->getChildNode ();
	ASSERT_NE (take, nullptr);
	// Pointer identity matters here: two equal but separate nodes would pass the name check, yet
	// an edit through one part would no longer show in the other.
	EXPECT_EQ (parts[1]->getChildNode (), take);
	EXPECT_EQ (take->getUsers ().size (), 2);
	EXPECT_EQ (take->getName (), FString (u"Take"));

	std::vector<MEvent*> notes = partChildrenOf (take);
	ASSERT_EQ (notes.size (), 2u);
	EXPECT_EQ (notes[0]->getFlags (), 0x4002u);
	EXPECT_EQ (notes[0]->getStart (), 0.5);
	EXPECT_EQ (notes[0]->getLength (), 0.25);
	ASSERT_NE (notes[0]->findAttribute (0x6E696147), nullptr);
	EXPECT_EQ (notes[0]->findAttribute (0x6E696147)->getInt (), 7);
	EXPECT_FALSE (notes[0]->hasAttribute (0x6C727443));
	EXPECT_EQ (notes[1]->getOffset (), 0.125);

	// In a tree the shared content stands in two places.
	MTestRoot root;
	// The holder puts the loaded track under a root, since instances are counted by the places an
	// object has in a tree.
	auto holder = IPtr<MTestPart>::adopt (new MTestPart (0., 100., loaded.get ()));
	MDataNode* rootNode = root.getChildNode ();
	ASSERT_TRUE (rootNode->insertChild (holder.get ()));
	// The node took over one reference while the smart pointer still counts on its own, so a
	// second one is added; the release after removeChild balances it.
	holder->addRef ();
	// One place for the track times two parts using the take gives 2, and a note inside the take
	// has the same count; the track itself is used by the holder alone and gives 1.
	EXPECT_EQ (take->countInstances (), 2);
	EXPECT_EQ (notes[0]->countInstances (), 2);
	EXPECT_EQ (loaded->countInstances (), 1);
	EXPECT_EQ (take->getRoot (), &root);
	ASSERT_TRUE (rootNode->removeChild (holder.get ()));
	holder->release ();
}

TEST (MPartEvent, StoredListsReferringToMissingOrForeignObjectsFailToLoad)
{
	SharedFixture fixture;
	std::vector<uint8> bytes = storeBigEndian (fixture.track.get ());
	// The second part's node reference, pointed at the first note's length
	// field instead of the node's: a note where a node belongs.
	Records probe;
	probe.open (&MPartNode::metaClass);
	probe.add (vdtest::join ({name16 ("Track"), storedSeconds (), vdtest::be32 (2)}));
	probe.open (&MTestPart::metaClass);
	// Placeholder for the part's flags (2 bytes) and three doubles (24 bytes). Only the length
	// counts, since the probe exists to find the positions of the take and the first note.
	probe.add (Bytes (2 + 24, 0));
	const int32 takeAt = probe.open (&MPartNode::metaClass);
	probe.add (vdtest::join ({name16 ("Take"), storedSeconds (), vdtest::be32 (2)}));
	const int32 noteAt = probe.open (&MTestNote::metaClass);
	const Bytes reference = vdtest::be32 (takeAt);
	// The search starts at the first note, behind the take's own header, and looks for the four
	// bytes that hold the take's position.
	auto found = std::search (bytes.begin () + noteAt, bytes.end (), reference.begin (), reference.end ());
	ASSERT_NE (found, bytes.end ());

	struct Case
	{
		const char* what;
		int32 tag;
	};
	// The three tags fail in different ways: an object that exists but has the wrong class, a
	// position inside the data where no object begins, and one past the end.
	for (Case c : {Case {"a note where a node belongs", noteAt}, Case {"a position nothing was read at", 7},
	               Case {"beyond the archive", 0x7FFFFFF0}})
	{
		SCOPED_TRACE (c.what);
		std::vector<uint8> crafted = bytes;
		Bytes tag = vdtest::be32 (c.tag);
		// The iterator belongs to the untouched bytes, so it is turned into an offset before it is
		// applied to the copy.
		std::copy (tag.begin (), tag.end (), crafted.begin () + (found - bytes.begin ()));
		IPtr<MPartNode> loaded = loadBigEndian<MPartNode> (crafted);
		// The list keeps what it could read: the broken part is dropped,
		// never linked to an object that is no node.
		ASSERT_TRUE (loaded);
		std::vector<MEvent*> parts = partChildrenOf (loaded.get ());
		// The first part was complete, content included, before the damaged reference was reached,
		// so it survives with both notes.
		ASSERT_EQ (parts.size (), 1u);
		EXPECT_EQ (parts[0]->getStart (), 2.);
		EXPECT_EQ (parts[0]->getChildNode ()->countChildren (), 2);
	}
}

TEST (MPartEvent, SplitKeepsEveryEventAndJoinRestoresThem)
{
	MTestRoot root;
	IPtr<MPartNode> content = newNode (u"Content");
	// Note times are relative to the part, which starts at 10, so the cut at 12 falls at 2 in
	// these figures.
	addPartNote (*content, 0., 1.);         // left
	addPartNote (*content, 1.5, 1.);        // across 2: split
	addPartNote (*content, 2. - 5e-6, 0.5); // starts within 1e-5 before: right
	addPartNote (*content, 1., 1. + 5e-6);  // crosses by less than 1e-5: left, whole
	addPartNote (*content, 3., 0.5);        // right
	MTestPart* part = addPart (*root.getChildNode (), 10., 4., content.get ());

	MContext context (&root);
	MEvent* left = nullptr;
	MEvent* right = nullptr;
	// Outside the open span: nothing made.
	EXPECT_FALSE (part->split (context, left, right, 10.));
	// The end is excluded like the start: 10 + 4 = 14 would leave a right half without length.
	EXPECT_FALSE (part->split (context, left, right, 14.));
	EXPECT_EQ (left, nullptr);
	ASSERT_TRUE (part->split (context, left, right, 12.));
	// Both halves arrive with a reference for the caller, and adopting them frees them even when a
	// later assertion ends the test.
	auto leftPart = IPtr<MEvent>::adopt (left);
	auto rightPart = IPtr<MEvent>::adopt (right);
	EXPECT_EQ (left->getStart (), 10.);
	EXPECT_EQ (left->getLength (), 2.);
	EXPECT_EQ (right->getStart (), 12.);
	EXPECT_EQ (right->getLength (), 2.);
	EXPECT_NE (left->getChildNode (), content.get ());

	// Each half gets a context of its own below the root's, so that a child's time is offset by
	// the half it lies in: a note at 1 in the left half reads as 11.
	MContext leftContext (&context, left);
	MContext rightContext (&context, right);
	struct Piece
	{
		double start, end;
	};
	auto globalPieces = [] (MContext& c, MEvent* half) {
		std::vector<Piece> out;
		for (MEvent* e : partChildrenOf (half->getChildNode ()))
			out.push_back ({c.getGlobalStart (e), c.getGlobalEnd (e)});
		return out;
	};
	std::vector<Piece> l = globalPieces (leftContext, left);
	std::vector<Piece> r = globalPieces (rightContext, right);
	// Five notes become six pieces, because the one from 1.5 to 2.5 is cut into 1.5 to 2 on the
	// left and 2 to 2.5 on the right.
	ASSERT_EQ (l.size (), 3u);
	ASSERT_EQ (r.size (), 3u);
	EXPECT_DOUBLE_EQ (l[0].start, 10.);
	EXPECT_DOUBLE_EQ (l[1].start, 11.);
	EXPECT_NEAR (l[1].end, 12. + 5e-6, 1e-9); // kept whole
	EXPECT_DOUBLE_EQ (l[2].start, 11.5);
	EXPECT_DOUBLE_EQ (l[2].end, 12.);
	EXPECT_NEAR (r[0].start, 12. - 5e-6, 1e-9);
	EXPECT_DOUBLE_EQ (r[1].start, 12.);
	EXPECT_DOUBLE_EQ (r[1].end, 12.5);
	EXPECT_DOUBLE_EQ (r[2].start, 13.);
	// The source stays as it was.
	EXPECT_EQ (content->countChildren (), 5);

	// Joining the halves again (either way round) gives one part with all of it.
	for (bool reversed : {false, true})
	{
		SCOPED_TRACE (reversed);
		// The receiver need not be the earlier part: in both directions the result has to start at
		// 10 and last 4.
		auto joined = IPtr<MEvent>::adopt (reversed ? right->mergeWith (context, left) : left->mergeWith (context, right));
		ASSERT_TRUE (joined);
		EXPECT_EQ (joined->getStart (), 10.);
		EXPECT_EQ (joined->getLength (), 4.);
		MContext joinedContext (&context, joined.get ());
		std::vector<Piece> all = globalPieces (joinedContext, joined.get ());
		ASSERT_EQ (all.size (), 6u);
		// The first half's child across the cut ends at the cut; the rest ascend.
		for (size_t i = 1; i < all.size (); i++)
			EXPECT_LE (all[i - 1].start, all[i].start);
	}
	// Parts of another class or without content are not joined.
	MTestTrack track;
	EXPECT_EQ (left->mergeWith (context, &track), nullptr);
	MTestPart empty (0., 1.);
	EXPECT_EQ (left->mergeWith (context, &empty), nullptr);
	// Removing the part hands back the reference that insertChild took over, hence the release
	// that follows.
	root.getChildNode ()->removeChild (part);
	part->release ();
}

TEST (MGroupEvent, LoadNeedsContentAndDropsStoredVirtualGroups)
{
	// A group with content and one virtual group holding a member.
	IPtr<MPartNode> tracks = newNode (u"Tracks");
	MTestNote* member = addPartNote (*tracks, 0., 1.);
	auto group = IPtr<MGroupEvent>::adopt (new MGroupEvent);
	group->setChildNode (tracks.get ());
	IPtr<MPartNode> groupContent = newNode (u"Group");
	auto virtualGroup = new MTestPart (0., 1., groupContent.get ());
	(void)member;
	// The group takes over the reference from new, which is why the pointer was not adopted; the
	// refused second call takes nothing.
	ASSERT_TRUE (group->addVirtualGroup (virtualGroup));
	EXPECT_FALSE (group->addVirtualGroup (virtualGroup));

	IPtr<MGroupEvent> loaded = loadBigEndian<MGroupEvent> (storeBigEndian (group.get ()));
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->getVirtualGroups ().size (), 0);
	// The one child is the note in the group's content node, which shows that dropping the virtual
	// groups leaves the rest of the record readable.
	EXPECT_EQ (loaded->countChildren (), 1);

	auto bare = IPtr<MGroupEvent>::adopt (new MGroupEvent);
	// Storing a group without a node still yields bytes; it is the load that refuses them.
	EXPECT_FALSE (loadBigEndian<MGroupEvent> (storeBigEndian (bare.get ())));
}

TEST (MPartNode, WriteAccessTellsTheRecordingTrack)
{
	MTestRoot root;
	IPtr<MPartNode> content = newNode (u"Take");
	auto* track = new MTestTrack;
	IPtr<MPartNode> trackContent = newNode (u"Track");
	track->setChildNode (trackContent.get ());
	ASSERT_TRUE (root.getChildNode ()->insertChild (track));
	MTestPart* part = addPart (*trackContent, 0., 4., content.get ());
	part->setFlag4 (true);
	// Messages from the set-up are dropped, so that what is found below comes from the accessors.
	track->messages.clear ();
	{
		// The block releases the reader before the check, so its creation and its end are both
		// covered.
		IPtr<MAccessor> reader = IPtr<MAccessor>::adopt (content->newAccessor (MAccessor::kRead));
	}
	EXPECT_TRUE (track->messages.empty ());
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (content->newAccessor (MAccessor::kWrite));
	}
	// Counts this one message and tolerates others; sending it twice for a single accessor would
	// fail.
	EXPECT_EQ (std::count (track->messages.begin (), track->messages.end (), "WriteAccessInRecord"), 1);
	root.deliver (*UpdateHandler::instance ());
}
