/*
 * Exercises events, data nodes and event lists on the small test classes of the model's test
 * support and on two note classes of its own. Stored forms are checked by writing an object into a
 * memory stream, reading the bytes back as a new object and comparing; some cases patch the bytes
 * in between to imitate older or unknown data. The tree cases hang nodes and events under a test
 * root, change them and look at flags, counts and delivered messages. Each case builds its own
 * objects, and those that set a storage context do so through a scope object, which ends with its
 * block.
 */
#include "model/data/mevent.h"

#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/meventfilter.h"
#include "model/data/meventlist.h"
#include "model/data/mstoragecontext.h"
#include "model/modeltestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts the changes delivered to it.
struct ChangeCounter : FObject
{
	int32 changes = 0;
	void update (FUnknown* changed, int32 message) override
	{
		// Messages other than kChanged are left out, so the counter gives the number of change
		// deliveries and not of all updates.
		if (message == kChanged)
			changes++;
	}
};

// A note whose binary form cannot be written.
class MBrokenNote : public MTestNote
{
	DECLARE_CMCLASS (MBrokenNote, MTestNote)
public:
	using MTestNote::MTestNote;
	// Fails without writing anything itself, which gives the list test a write that breaks off at
	// a chosen element.
	bool store (FArchive&) override { return false; }
};
DEFINE_FCLASS (MBrokenNote, &MTestNote::metaClass, 0);

// An event whose setters log what they are given (the load must go through
// them: only classes whose setters are final take the times at once).
class MSetterLogNote : public MEvent
{
	DECLARE_CMCLASS (MSetterLogNote, MEvent)
public:
	// The assignment inside the call both keeps the value and logs it; std::to_string prints six
	// decimals, so 1.5 appears as "1.500000".
	void setStart (double value) override { log += "start " + std::to_string (start = value) + ";"; }
	double getStart () const override { return start; }
	void setLength (double value) override { log += "length " + std::to_string (length = value) + ";"; }
	double getLength () const override { return length; }
	void setOffset (double value) override { log += "offset " + std::to_string (offset = value) + ";"; }
	double getOffset () const override { return offset; }
	// Logs the call but keeps no node. getChildNode thus stays null, and a stored record of this
	// class holds no content, which is the case where the load is to pass a null node.
	bool setChildNode (MDataNode* node) override
	{
		log += node ? "node;" : "no node;";
		return true;
	}
	int32 getOrderMode () const override { return kOrderByStart; }

	// Open to the test, which can fill a source object without going through the setters and their
	// log.
	double start = 0, length = 0, offset = 0;
	std::string log;
};
DEFINE_FCLASS (MSetterLogNote, &MEvent::metaClass, 0);

// The object's archived bytes. The writer's block ends before the bytes are taken, so whatever its
// destructor still does to the stream is included. The check is an EXPECT because the fatal gtest
// macros cannot be used in a function that returns a value.
std::vector<uint8> archiveOf (CmObject* object)
{
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (object));
	}
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

// Makes a new object from archived bytes. The stream stands at its end after the write and has to
// be rewound first. The result takes over the reference of the object read and is null when that
// is no T, so callers assert it before use.
template <class T> IPtr<T> readBack (const std::vector<uint8>& bytes)
{
	FMemoryStream stream;
	stream.writeBytes (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return IPtr<T>::adopt (FCast<T> (reader.readObject (T::kFClassName)));
}

} // namespace

TEST (MEvent, CopiesDropSelectionRecordAndGroupFlags)
{
	MTestNote note (1., 2.);
	note.setFlags (0xFFFF);
	note.setInt (0x6E696147, 4);
	note.setInt (0x6C727443, 5, 2); // not copied
	auto copy = IPtr<MEvent>::adopt (note.createCopy (MEvent::kFullCopy));
	ASSERT_TRUE (copy);
	// 0x405 is kSelected, kRecordEnabled and kGrouped together, so 0xFFFF becomes 0xFBFA. The bit
	// 0x8000, which has no name among the flags, is copied as well.
	EXPECT_EQ (copy->getFlags (), 0xFFFFu & ~0x405u);
	EXPECT_TRUE (copy->hasAttribute (0x6E696147));
	EXPECT_FALSE (copy->hasAttribute (0x6C727443));
	EXPECT_EQ (copy->getParentNode (), nullptr);
	// 7 is none of the copy kinds, and the answer is null rather than a full copy.
	EXPECT_EQ (note.createCopy (7), nullptr);

	// Flags that make up the lock and the edit rules.
	struct Case
	{
		uint32 flags;
		bool canMove, canSize, mutableEvent, locked;
		int32 editLock;
	};
	// The two partial locks count as locked and yet leave canMove and canSize true; of the lock
	// bits just kLocked stops a move, and even that leaves sizing allowed. Record enabling stops
	// both but not isMutable, which looks at 0x4000 and 0x100 alone.
	for (Case c : {Case {0, true, true, true, false, 0}, Case {MEvent::kPositionLocked, true, true, true, true, 1},
	               Case {MEvent::kLengthLocked, true, true, true, true, 2},
	               Case {MEvent::kLocked, false, true, false, true, 4},
	               Case {MEvent::kNotMovable | MEvent::kNotSizable, false, false, true, false, 0},
	               Case {MEvent::kRecordEnabled, false, false, true, false, 0}})
	{
		SCOPED_TRACE (c.flags);
		note.setFlags (c.flags);
		EXPECT_EQ (note.canMove (), c.canMove);
		// An event with no child node moves as its flags say.
		EXPECT_EQ (note.isMovableByFlags (), c.canMove);
		EXPECT_EQ (note.canSize (), c.canSize);
		EXPECT_EQ (note.isMutable (), c.mutableEvent);
		EXPECT_EQ (note.isLocked (), c.locked);
		EXPECT_EQ (note.getEditLock (), c.editLock);
	}
	note.setFlags (0);
	// 7 has all three lock bits set, which spread to 0x8, 0x40 and 0x4000, together 0x4048.
	note.setEditLock (7);
	EXPECT_EQ (note.getFlags (), (uint32)MEvent::kLockBits);
	EXPECT_TRUE (note.isKind ("TRACK") == note.isKind ("track"));
	MTestTrack track;
	EXPECT_TRUE (track.isKind ("TrAcK"));
	EXPECT_FALSE (track.isKind ("part"));
}

TEST (MEvent, BinaryFormMasksFlagsAndLoadingOrsThem)
{
	MTestNote note (1.5, 2., MEvent::kOrderByStart);
	note.setFlags (0x7FFF);
	note.offset = -0.5;
	auto loaded = readBack<MTestNote> (archiveOf (&note));
	ASSERT_TRUE (loaded);
	// 0x7FFF holds every bit of the persistent mask and also 0x1, 0x4 and 0x400; without these
	// three it is 0x7BFA.
	EXPECT_EQ (loaded->getFlags (), 0x7BFAu);
	EXPECT_EQ (loaded->getStart (), 1.5);
	EXPECT_EQ (loaded->getLength (), 2.);
	EXPECT_EQ (loaded->getOffset (), -0.5);

	// Loading keeps bits that are set already.
	MTestNote plain (0., 1.);
	plain.setFlags (0);
	std::vector<uint8> bytes = archiveOf (&plain);
	FMemoryStream stream;
	stream.writeBytes (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
	FNewArchive reader (&stream, false);
	// The load goes into an existing object here, so the class header, which readObject would
	// otherwise consume, must be read by hand before the body.
	ASSERT_NE (reader.readClassHeader (), nullptr);
	MTestNote target;
	target.setFlags (MEvent::kSelected);
	ASSERT_TRUE (target.load (reader));
	// The stored flags are 0 and the target had 0x1: combined by OR they give 0x1, while an
	// assignment would have cleared the selection.
	EXPECT_EQ (target.getFlags (), (uint32)MEvent::kSelected);
}

TEST (MEvent, ALoadGivesTheTimesToSettersThatAreNotFinal)
{
	MSetterLogNote note;
	note.start = 1.5;
	note.length = 2.;
	note.offset = 0.25;
	auto loaded = readBack<MSetterLogNote> (archiveOf (&note));
	ASSERT_TRUE (loaded);
	// The order matters as much as the values: start, length, offset, then the null node for a
	// record without content.
	EXPECT_EQ (loaded->log, "start 1.500000;length 2.000000;offset 0.250000;no node;");
}

TEST (MEvent, TheEventsAttributeListFollowsOnlyFromItsOwnStoredVersion)
{
	// A note class of version 0 over an event part of version 1: the list is read.
	MTestNote note (1., 1.);
	note.setInt (0x6E696147, 9);
	std::vector<uint8> bytes = archiveOf (&note);
	auto current = readBack<MTestNote> (bytes);
	ASSERT_TRUE (current);
	ASSERT_NE (current->findAttribute (0x6E696147), nullptr);
	EXPECT_EQ (current->findAttribute (0x6E696147)->getInt (), 9);

	// The event part stored as version 0 (an older file): no list follows,
	// whatever the note's own version; the bytes left are skipped.
	const std::string name = "MEvent";
	std::string text (bytes.begin (), bytes.end ());
	// The zero byte after the name keeps the search from stopping at a longer class name that
	// begins with the same letters. With 6 letters and that zero, the version lies at at + 7 and
	// at + 8; clearing both bytes gives 0 in either byte order.
	size_t at = text.find (name + '\0');
	ASSERT_NE (at, std::string::npos);
	bytes[at + name.size () + 1] = 0;
	bytes[at + name.size () + 2] = 0; // int16 version 1 -> 0
	auto older = readBack<MTestNote> (bytes);
	ASSERT_TRUE (older);
	// The list's bytes are still in the record, so a count of 0 shows that the version decides and
	// not the data found there. The start comes earlier in the form and is read as before.
	EXPECT_EQ (older->countAttributes (), 0);
	EXPECT_EQ (older->getStart (), 1.);
}

TEST (MEvent, AttributeFormNamesAndOmits)
{
	MTestNote note (2., 3.);
	note.setFlags (MEvent::kMuted | MEvent::kSelected);
	note.setInt (0x6E696147, 4);           // "Gain"
	note.setInt (0xFFFFFFFF, 5);           // no valid name
	note.setInt (0x6C727443, 6, 1);        // never in attribute sets
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (note.storeAttributes (*set));
	int64 flags = 0;
	EXPECT_TRUE (set->getInt64 ("Flags", flags));
	EXPECT_EQ (flags, MEvent::kMuted);
	EXPECT_FALSE (set->hasAttribute ("Offset"));
	// The set hands out a reference that belongs to the caller, hence the release after the
	// checks.
	FAttributes* additional = FCast<FAttributes> (set->getObject ("Additional Attributes"));
	ASSERT_NE (additional, nullptr);
	EXPECT_TRUE (additional->hasAttribute ("Gain"));
	// A key whose bytes make no usable name is written as its unsigned decimal number behind a
	// prefix, from which the load below gets the same key back.
	EXPECT_TRUE (additional->hasAttribute ("IntID:4294967295"));
	EXPECT_FALSE (additional->hasAttribute ("Ctrl"));
	additional->release ();

	MTestNote back;
	// Values that differ from the stored ones: the missing "Offset" must replace 9 by 0, whereas
	// the selection must survive, since flags are combined and not replaced.
	back.offset = 9.;
	back.setFlags (MEvent::kSelected);
	ASSERT_TRUE (back.loadAttributes (*set));
	EXPECT_EQ (back.getFlags (), (uint32)(MEvent::kMuted | MEvent::kSelected));
	EXPECT_EQ (back.getStart (), 2.);
	EXPECT_EQ (back.getOffset (), 0.); // no "Offset": 0
	ASSERT_NE (back.findAttribute (0xFFFFFFFF), nullptr);
	EXPECT_EQ (back.findAttribute (0xFFFFFFFF)->getInt (), 5);

	// With the event fields excluded only the node and the additional attributes travel.
	MStorageContextScope scope (MStorageContext::kExcludeEventFields, 0, 0);
	// The scope above lasts to the end of the test, so the checks of the complete form have to
	// come before it.
	auto reduced = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (note.storeAttributes (*reduced));
	EXPECT_FALSE (reduced->hasAttribute ("Start"));
	EXPECT_FALSE (reduced->hasAttribute ("Flags"));
	EXPECT_TRUE (reduced->hasAttribute ("Additional Attributes"));
}

TEST (MEvent, SplitLimitsAndEditability)
{
	MTestRoot root;
	auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Take"));
	auto* part = new MTestPart (4., 6., content.get ());
	ASSERT_TRUE (root.getChildNode ()->insertChild (part));
	auto* note = new MTestNote (1., 2.);
	note->snap = 0.5;
	ASSERT_TRUE (content->insertChild (note));
	MContext top (&root);
	// The contexts are chained: the part starts at 4, so the note at local 1 with length 2 spans 5
	// to 7 in global time.
	MContext partContext (&top, part);

	double minStart, maxStart, minEnd, maxEnd;
	// The qualified call runs the base's version even if the test part overrides it. The part
	// spans 4 to 10, and the minimum length of 0.0001 must remain: the start may go up to 10 -
	// 0.0001 and the end down to 4 + 0.0001.
	ASSERT_TRUE (part->MEvent::getEditLimits (top, true, minStart, maxStart, minEnd, maxEnd));
	EXPECT_EQ (minStart, 0.);
	EXPECT_DOUBLE_EQ (maxStart, 9.9999);
	EXPECT_DOUBLE_EQ (minEnd, 4.0001);
	EXPECT_EQ (maxEnd, 8640000.);

	MEvent* first = nullptr;
	MEvent* second = nullptr;
	// 5 and 7 are the note's own edges and 4.5 lies before it; a cut there would leave an empty
	// piece or miss the note.
	for (double at : {5., 7., 4.5})
		EXPECT_FALSE (note->split (partContext, first, second, at)) << at;
	EXPECT_EQ (first, nullptr);
	// Global 5.5 is local 1.5. The first piece runs from 1 to 1.5, the second from 1.5 to 3, and
	// its offset of 0.5 makes up for the later start.
	ASSERT_TRUE (note->split (partContext, first, second, 5.5));
	EXPECT_EQ (first->getStart (), 1.);
	EXPECT_DOUBLE_EQ (first->getLength (), 0.5);
	EXPECT_DOUBLE_EQ (second->getStart (), 1.5);
	EXPECT_DOUBLE_EQ (second->getLength (), 1.5);
	EXPECT_DOUBLE_EQ (second->getOffset (), 0.5); // content stays in place
	EXPECT_EQ (second->getSnapPosition (), 0.);
	EXPECT_EQ (first->getSnapPosition (), 0.5);
	// The pieces were made for the caller and sit in no list, so both references are given back
	// here; the note itself is still in its node.
	first->release ();
	second->release ();

	// Content being recorded is not editable; record-enabled events never are.
	EXPECT_TRUE (part->isEditable ());
	// Nothing on the part changes here; the answer comes from the root's list of what is being
	// recorded, and clearing that list makes the part editable again.
	root.recording.push_back (part);
	EXPECT_FALSE (part->isEditable ());
	EXPECT_FALSE (part->isFullyEditable ());
	root.recording.clear ();
	EXPECT_TRUE (part->isEditable ());
	part->setFlag4 (true);
	EXPECT_FALSE (part->isEditable ());
	part->setFlag4 (false);
}

TEST (MEvent, DescendantsAreFoundDepthFirstOrByLevels)
{
	// part(A) holds part(B) and note 3; part(B) holds notes 1 and 2.
	auto outerContent = IPtr<MPartNode>::adopt (new MPartNode);
	auto innerContent = IPtr<MPartNode>::adopt (new MPartNode);
	MTestPart outer (0., 10., outerContent.get ());
	auto* inner = new MTestPart (0., 5., innerContent.get ());
	ASSERT_TRUE (outerContent->insertChild (inner));
	ASSERT_TRUE (outerContent->insertChild (new MTestNote (3., 1.)));
	ASSERT_TRUE (innerContent->insertChild (new MTestNote (1., 1.)));
	ASSERT_TRUE (innerContent->insertChild (new MTestNote (2., 1.)));
	struct Notes : MEventFilter
	{
		// Parts are rejected but still searched, otherwise the notes inside the inner part would
		// not be found. The outer event is a part too and so is not in the result itself.
		bool accept (MEvent* event) const override { return !event->isPart (); }
	} notes;
	for (bool depthFirst : {true, false})
	{
		SCOPED_TRACE (depthFirst);
		CmLinkedList found;
		EXPECT_TRUE (outer.collectDescendants (notes, found, depthFirst));
		std::vector<double> starts;
		for (int32 i = 0; i < found.size (); i++)
			starts.push_back (static_cast<MEvent*> (found.at (i))->getStart ());
		// Depth first descends into the inner part before note 3; by levels
		// note 3 (a child of the outer part) comes first.
		EXPECT_EQ (starts, depthFirst ? (std::vector<double> {1., 2., 3.}) : (std::vector<double> {3., 1., 2.}));
		EXPECT_EQ (outer.findDescendant (notes, depthFirst)->getStart (), depthFirst ? 1. : 3.);
	}
}

TEST (MDataNode, ChangesAreDeferredAndDeliveredInOnePass)
{
	MTestRoot root;
	auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Take"));
	auto* track = new MTestTrack;
	track->setChildNode (content.get ());
	ASSERT_TRUE (root.getChildNode ()->insertChild (track));
	// Delivers what building the tree has left pending, so that the counter, added afterwards,
	// sees just the changes made below.
	root.deliver (*UpdateHandler::instance ());
	ChangeCounter counter;
	content->addDependent (&counter);

	// Two writes: nothing reaches the dependent until the root delivers.
	EXPECT_EQ (content->getFlags () & MDataNode::kKeepsContextList, (uint32)MDataNode::kKeepsContextList);
	ASSERT_TRUE (content->insertChild (new MTestNote (1., 1.)));
	auto* recorded = new MTestNote (2., 1.);
	recorded->setFlag4 (true);
	ASSERT_TRUE (content->insertChild (recorded));
	EXPECT_EQ (counter.changes, 0);
	EXPECT_NE (content->getChanges () & MDataNode::kChildVisible, 0u);
	EXPECT_EQ (track->changedFrom, 1.);
	// The changed span joins both notes, 1 to 2 and 2 to 3, including the one that is record
	// enabled.
	EXPECT_EQ (track->changedTo, 3.);
	// Setting the name it already has is no change and answers false.
	EXPECT_FALSE (content->setName (u"Take"));
	EXPECT_TRUE (content->setName (u"Take 2"));
	// Two inserted notes and a new name end in one delivery: the dependent is called once, the
	// pending bits are cleared and the track's changed span is reset.
	EXPECT_EQ (root.deliver (*UpdateHandler::instance ()), 1);
	EXPECT_EQ (counter.changes, 1);
	EXPECT_EQ (content->getChanges (), 0u);
	EXPECT_EQ (std::count (track->messages.begin (), track->messages.end (), "UpdateDone"), 1);
	EXPECT_EQ (track->changedTo, -1.);
	EXPECT_FALSE (content->holdsUpdateContexts ());

	// A record-enabled child raises 0x2 and 0x10 but no visible change.
	{
		// The accessor's block closes before the changes are looked at and delivered, so the write
		// access has ended by then.
		MListAccessor writer (static_cast<MListNode*> (content.get ()), MAccessor::kWrite);
		ASSERT_TRUE (writer.remove (recorded));
	}
	EXPECT_EQ (content->getChanges () & 0x13u, (uint32)(MDataNode::kChildChanged | MDataNode::kChildAddedOrRemoved));
	// Removal hands the node's reference to the caller, who has to release the note.
	recorded->release ();
	root.deliver (*UpdateHandler::instance ());
	EXPECT_EQ (counter.changes, 2);

	// A quiet root lets the node finish its change at once.
	root.quiet = true;
	ASSERT_TRUE (content->setName (u"Take 3"));
	EXPECT_EQ (content->getChanges (), 0u);
	EXPECT_EQ (root.deliver (*UpdateHandler::instance ()), 0);
	root.quiet = false;
	// The counter is a local declared after the content and is destroyed before it, so it must be
	// taken off the node's dependents while both exist.
	content->removeDependent (&counter);
}

TEST (MDataNode, InstancesPrioritiesAndCopies)
{
	MTestRoot root;
	auto trackContent = IPtr<MPartNode>::adopt (new MPartNode);
	auto shared = IPtr<MPartNode>::adopt (new MPartNode);
	auto* track = new MTestTrack;
	track->setChildNode (trackContent.get ());
	ASSERT_TRUE (root.getChildNode ()->insertChild (track));
	auto* first = new MTestPart (0., 1., shared.get ());
	auto* second = new MTestPart (2., 1., shared.get ());
	ASSERT_TRUE (trackContent->insertChild (first));
	ASSERT_TRUE (trackContent->insertChild (second));
	// The node is the content of two parts, and the track holding them stands in the tree once: 1
	// + 1 = 2.
	EXPECT_EQ (shared->countInstances (), 2);
	ASSERT_TRUE (trackContent->removeChild (second));
	shared->markChanged (MDataNode::kInstancesChanged); // drops the cached count
	EXPECT_EQ (shared->countInstances (), 1);
	second->release ();

	// A priority below -2^30 renumbers every child from 0, equal ones sharing.
	auto node = IPtr<MListNode>::adopt (new MListNode);
	std::vector<MTestNote*> notes;
	// The first value is one below -2^30, just past the limit. In order of size the four values
	// become 0, 1, 1 and 2, and the next free priority is the largest plus one, 3.
	for (int32 priority : {-1073741825, 7, 7, 100})
	{
		notes.push_back (new MTestNote (notes.size (), 1., MEvent::kOrderByPriority));
		notes.back ()->priority = priority;
		ASSERT_TRUE (node->insertChild (notes.back ()));
	}
	node->updatePriorityRange ();
	EXPECT_EQ (notes[0]->priority, 0);
	EXPECT_EQ (notes[1]->priority, 1);
	EXPECT_EQ (notes[2]->priority, 1);
	EXPECT_EQ (notes[3]->priority, 2);
	EXPECT_EQ (node->getMaxPriority (), 2);
	EXPECT_EQ (node->nextPriority (), 3);
	EXPECT_EQ (node->getMinPriority (), 0);

	// Copies take 0x4 and 0x8 from their source only.
	MDataNode plain;
	EXPECT_EQ (plain.getFlags (), (uint32)MDataNode::kKeepsContextList);
	// A new node has this flag set, so clearing it in the source shows that the copy takes the
	// source's state and not the default. Of the two flags set next, kEditSolo stays behind.
	plain.setFlags (MDataNode::kKeepsContextList, false);
	plain.setFlags (MDataNode::kKeepApart | MDataNode::kEditSolo, true);
	MDataNode copy (plain);
	EXPECT_EQ (copy.getFlags (), (uint32)MDataNode::kKeepApart);
}

TEST (MDataNode, DuplicatingFormRefersToTracksItWroteAndNothingElse)
{
	MTestRoot root;
	MDataNode node (u"Musical");
	node.setDomain (TTimeDomain (root.tempo.get (), root.signature.get ()));
	std::vector<uint8> bytes;
	{
		MStorageContextScope scope (0, 0, MStorageContext::kDuplicating);
		bytes = vdtest::storeBody (node, kLittleEndian);
		MDataNode same;
		ASSERT_TRUE (vdtest::loadBody (same, bytes));
		// Compares pointers: the loaded domain refers to the very track of the root, not to a copy
		// of it.
		EXPECT_EQ (same.getDomain ().getTempoTrack (), root.tempo.get ());
		EXPECT_EQ (same.getName (), FString (u"Musical"));
	}
	// Once that scope ended, the same identities name nothing.
	MStorageContextScope scope (0, 0, MStorageContext::kDuplicating);
	MDataNode stranger;
	// The result of the load is left open; what counts is that the same bytes, read in a new scope
	// of the same kind, yield no tempo track.
	vdtest::loadBody (stranger, bytes);
	EXPECT_EQ (stranger.getDomain ().getTempoTrack (), nullptr);
}

TEST (MEventList, StoresCountsLoadsAndCopies)
{
	// A failed write on the third of five patches the count to 3.
	MEventList list;
	list.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < 5; i++)
		list.append (i == 2 ? new MBrokenNote (i) : new MTestNote (i));
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		EXPECT_FALSE (writer.writeObject (&list));
	}
	std::string text (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
	size_t at = text.find (std::string ("MEventList") + '\0');
	ASSERT_NE (at, std::string::npos);
	int32 count = 0;
	// The count follows the 10 letters of the name and its zero byte (11), the version (2) and the
	// body length (4), so it starts at at + 17. It is copied out because that position need not be
	// aligned for an int32. The element that failed is included: two were written before it.
	std::memcpy (&count, &text[at + 11 + 2 + 4], 4); // name, version, body length
	EXPECT_EQ (count, 3);

	MEventList empty;
	auto emptyBack = readBack<MEventList> (archiveOf (&empty));
	ASSERT_TRUE (emptyBack);
	EXPECT_EQ (emptyBack->size (), 0);

	// Loading skips an event of an unknown class and keeps the others.
	MEventList mixed;
	mixed.ownership = CmContainer::kOwns;
	mixed.append (new MTestNote (1.));
	mixed.append (new MTestPart (2., 1.));
	mixed.append (new MTestNote (3.));
	std::vector<uint8> bytes = archiveOf (&mixed);
	std::string all (bytes.begin (), bytes.end ());
	// Changing one letter keeps the record's length, so the sizes around it still fit while the
	// name no longer belongs to a known class.
	bytes[all.find ("MTestPart")] = 'X';
	auto back = readBack<MEventList> (bytes);
	ASSERT_TRUE (back);
	ASSERT_EQ (back->size (), 2);
	EXPECT_EQ (static_cast<MEvent*> (back->getFirst ())->getStart (), 1.);
	EXPECT_EQ (static_cast<MEvent*> (back->getLast ())->getStart (), 3.);

	// Copies hold clones: the source keeps its events and their links.
	{
		// The copy ends with its block and frees the clones it owns. The checks after it would
		// fail if it had taken over the source's events, as an event's links can serve one list at
		// a time.
		MEventList copy (mixed);
		EXPECT_EQ (copy.ownership, CmContainer::kOwns);
		ASSERT_EQ (copy.size (), 3);
		EXPECT_NE (copy.getFirst (), mixed.getFirst ());
	}
	EXPECT_EQ (mixed.size (), 3);
	EXPECT_EQ (static_cast<MEvent*> (mixed.getFirst ()->getNext ())->getStart (), 2.);
	// The copy of a borrowing list owns its clones (nothing else holds them).
	MEventList borrowing;
	MTestNote loose (4.);
	borrowing.append (&loose);
	{
		MEventList copy (borrowing);
		EXPECT_EQ (copy.ownership, CmContainer::kOwns);
	}
	// The note is a local declared after the list and goes first, so the list has to let go of it
	// before the test ends.
	borrowing.removeAll ();
}
