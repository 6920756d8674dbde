#include "model/nodes/mlistnode.h"

#include "model/data/meditmethods.h"
#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "model/modeltestsupport.h"
#include "model/nodes/marraynode.h"
#include "model/parts/mpartevent.h"
#include "objects/cmarray.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Spec
{
	double start;
	int32 mode;
	int32 priority = 0;
	int32 vertical = 0;
};

MTestNote* makeNote (const Spec& spec)
{
	auto* note = new MTestNote (spec.start, 1., spec.mode);
	note->priority = spec.priority;
	note->vertical = spec.vertical;
	return note;
}

std::vector<MEvent*> childrenOf (MDataNode& node)
{
	std::vector<MEvent*> out;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node.newAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
		out.push_back (accessor->next ());
	return out;
}

// Accepts events whose start is a whole number.
struct WholeStarts : MEventFilter
{
	bool accept (MEvent* event) const override { return event->getStart () == (double)(int64)event->getStart (); }
};

// A note that has work to do when attached: it logs its start and the root.
class AttachLogNote : public MTestNote
{
	DECLARE_CMCLASS (AttachLogNote, MTestNote)
public:
	using MTestNote::MTestNote;
	bool isRootLeaf () const override { return false; }
	void attachToRoot (MRootLink* root) override
	{
		log ().push_back ({getStart (), root});
		MTestNote::attachToRoot (root);
	}
	static std::vector<std::pair<double, MRootLink*>>& log ()
	{
		static std::vector<std::pair<double, MRootLink*>> entries;
		return entries;
	}
};

IPtr<MListNode> storedAndLoaded (MListNode& node)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (&node));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
}

} // namespace

DEFINE_FCLASS (AttachLogNote, &MTestNote::metaClass, 0);

TEST (MListNode, InsertionOrdersByStartThenByTheNewEventsMode)
{
	struct Case
	{
		const char* what;
		std::vector<Spec> existing;
		Spec inserted;
		int32 expectedPosition;
		int32 expectedPriority;
	};
	using M = MEvent::OrderMode;
	const Case cases[] = {
	    {"earlier than the first child goes first", {{1, M::kOrderByStart}, {2, M::kOrderByStart}}, {0.5, M::kOrderByStart}, 0, 0},
	    {"later than the last goes last", {{1, M::kOrderByStart}, {2, M::kOrderByStart}}, {3, M::kOrderByStart}, 2, 0},
	    {"between", {{1, M::kOrderByStart}, {2, M::kOrderByStart}}, {1.5, M::kOrderByStart}, 1, 0},
	    {"by start only: after the equal ones", {{1, M::kOrderByStart}, {1, M::kOrderByStart}, {2, M::kOrderByStart}},
	     {1, M::kOrderByStart}, 2, 0},
	    {"by priority: lower goes before", {{1, M::kOrderByPriority, 5}, {1, M::kOrderByPriority, 9}}, {1, M::kOrderByPriority, 7}, 1, 7},
	    {"by priority: a clash is renumbered to the top of its run",
	     {{1, M::kOrderByPriority, 0}, {1, M::kOrderByPriority, 4}, {2, M::kOrderByPriority, 0}},
	     {1, M::kOrderByPriority, 0}, 2, 5},
	    {"by vertical value: before existing equal values",
	     {{1, M::kOrderByVertical, 0, 1}, {1, M::kOrderByVertical, 0, 3}}, {1, M::kOrderByVertical, 0, 1}, 0, 0},
	    {"by vertical value: after lower values", {{1, M::kOrderByVertical, 0, 1}, {1, M::kOrderByVertical, 0, 3}},
	     {1, M::kOrderByVertical, 0, 2}, 1, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto node = IPtr<MListNode>::adopt (new MListNode);
		std::vector<MEvent*> before;
		for (const Spec& spec : c.existing)
		{
			before.push_back (makeNote (spec));
			ASSERT_TRUE (node->insertChild (before.back ()));
		}
		MEvent* inserted = makeNote (c.inserted);
		ASSERT_TRUE (node->insertChild (inserted));
		std::vector<MEvent*> after = childrenOf (*node);
		ASSERT_EQ (after.size (), before.size () + 1);
		EXPECT_EQ (after[c.expectedPosition], inserted);
		EXPECT_EQ (inserted->getPriority (), c.expectedPriority);
		after.erase (after.begin () + c.expectedPosition);
		EXPECT_EQ (after, before); // the others keep their order
		EXPECT_EQ (inserted->getParentNode (), node.get ());
	}
}

TEST (MListNode, AnEventStandsInOneListOnly)
{
	auto node = IPtr<MListNode>::adopt (new MListNode);
	auto other = IPtr<MListNode>::adopt (new MListNode);
	MEvent* note = makeNote ({1, MEvent::kOrderByStart});
	ASSERT_TRUE (node->insertChild (note));
	note->addRef ();
	EXPECT_FALSE (node->insertChild (note));
	EXPECT_FALSE (other->insertChild (note));
	note->release ();
	EXPECT_EQ (node->countChildren (), 1);
	EXPECT_EQ (other->countChildren (), 0);
	auto stranger = IPtr<MTestNote>::adopt (new MTestNote (1.));
	EXPECT_FALSE (node->removeChild (stranger.get ()));
	ASSERT_TRUE (node->removeChild (note));
	EXPECT_EQ (note->getParentNode (), nullptr);
	note->release ();
}

TEST (MListNode, SeekIndexHoldsEveryTwoHundredthChildAndSeeksAgree)
{
	for (int32 size : {200, 201, 1000})
	{
		SCOPED_TRACE (size);
		auto node = IPtr<MListNode>::adopt (new MListNode);
		// Inserted in a scrambled order; starts 0, 0.5, 1, ... with pairs of equal starts.
		for (int32 i = 0; i < size; i++)
			ASSERT_TRUE (node->insertChild (new MTestNote (((i * 7919) % size) / 2 * 0.5)));
		MListAccessor accessor (node.get (), MAccessor::kRead);
		accessor.seek (1.);
		EXPECT_EQ (node->countSeekIndex (), size > 200 ? (size - 1) / 200 + 1 : 0);
		std::vector<MEvent*> all = childrenOf (*node);
		for (size_t i = 1; i < all.size (); i++)
			ASSERT_LE (all[i - 1]->getStart (), all[i]->getStart ());

		for (double time : {-5., 0., 0.25, 10., 10.1, 49.5, 1e9})
		{
			SCOPED_TRACE (time);
			// Expected: an element starting at the time, else the last one
			// before it, else the first.
			MEvent* expected = all.front ();
			for (MEvent* e : all)
				if (e->getStart () <= time)
					expected = e;
			accessor.last ();
			accessor.seek (time);
			ASSERT_FALSE (accessor.isDone ());
			EXPECT_EQ (accessor.current ()->getStart (), expected->getStart ());
		}
		// A change makes the index stale; the next seek rebuilds it.
		ASSERT_TRUE (node->insertChild (new MTestNote (0.25)));
		EXPECT_TRUE (node->isSeekIndexStale ());
		accessor.seek (0.3);
		EXPECT_FALSE (node->isSeekIndexStale ());
		EXPECT_EQ (accessor.current ()->getStart (), 0.25);
	}
}

TEST (MListNode, SeekIndexStaysStaleWhileTheUserRecords)
{
	auto node = IPtr<MPartNode>::adopt (new MPartNode);
	for (int32 i = 0; i < 300; i++)
		ASSERT_TRUE (node->insertChild (new MTestNote (i)));
	MTestPart part (0., 300., node.get ());
	part.setFlag4 (true);
	MListAccessor accessor (node.get (), MAccessor::kRead);
	accessor.seek (250.);
	EXPECT_TRUE (node->isSeekIndexStale ());
	EXPECT_EQ (accessor.current ()->getStart (), 250.);
	part.setFlag4 (false);
	accessor.seek (251.);
	EXPECT_EQ (node->countSeekIndex (), 2);
}

TEST (MListNode, FilteredCountAndIndexAgree)
{
	auto node = IPtr<MListNode>::adopt (new MListNode);
	for (double start : {0.5, 1., 1.5, 2., 3., 3.5})
		ASSERT_TRUE (node->insertChild (new MTestNote (start)));
	WholeStarts filter;
	MListAccessor accessor (node.get (), MAccessor::kRead);
	accessor.setFilter (&filter);
	ASSERT_EQ (accessor.count (), 3);
	EXPECT_EQ (accessor.at (0)->getStart (), 1.);
	EXPECT_EQ (accessor.at (accessor.count () - 1)->getStart (), 3.);
	EXPECT_EQ (accessor.at (3), nullptr);
	EXPECT_EQ (accessor.at (-1), nullptr);
	EXPECT_EQ (accessor.indexOf (accessor.at (1)), 1);
	// Walking sees only accepted events, both ways.
	std::vector<double> forwards, backwards;
	for (accessor.first (); !accessor.isDone ();)
		forwards.push_back (accessor.next ()->getStart ());
	for (accessor.last (); !accessor.isDone ();)
		backwards.push_back (accessor.previous ()->getStart ());
	EXPECT_EQ (forwards, (std::vector<double> {1., 2., 3.}));
	EXPECT_EQ (backwards, (std::vector<double> {3., 2., 1.}));
	EXPECT_EQ (node->childAt (6), nullptr);
}

TEST (MListNode, LoadKeepsTheStoredOrderAndSkipsUnknownClasses)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Lane"));
	for (double start : {3., 1., 2.})
	{
		// Linked by hand in an unsorted order (as an old file may hold them);
		// the middle one of another class.
		MEvent* event = start == 1. ? static_cast<MEvent*> (new MTestPart (start, 1.)) : new MTestNote (start);
		ASSERT_TRUE (const_cast<CmIDLinkedList&> (node->getChildren ()).append (event));
		event->setParentNode (node.get ());
	}
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	// The class of the middle note renamed to one nobody knows.
	std::string bytes (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
	stream.rewind ();
	{
		FNewArchive reader (&stream, false);
		auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
		ASSERT_TRUE (loaded);
		std::vector<MEvent*> children = childrenOf (*loaded);
		ASSERT_EQ (children.size (), 3u);
		EXPECT_EQ (children[0]->getStart (), 3.);
		EXPECT_EQ (children[1]->getStart (), 1.);
		EXPECT_EQ (children[2]->getStart (), 2.);
		EXPECT_TRUE (loaded->isSeekIndexStale ());
	}
	// A list with an event of a class nobody knows keeps the others, and so
	// does one with a record of a known class that is no event (the list
	// links what it reads without testing its class again).
	const size_t at = bytes.find ("MTestPart");
	ASSERT_NE (at, std::string::npos);
	for (const char* renamed : {"XTestPart", "MListNode"})
	{
		SCOPED_TRACE (renamed);
		std::string altered = bytes;
		altered.replace (at, std::strlen (renamed), renamed);
		FMemoryStream crafted;
		crafted.writeBytes (altered.data (), (int64)altered.size ());
		crafted.rewind ();
		FNewArchive reader (&crafted, false);
		auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
		ASSERT_TRUE (loaded);
		std::vector<MEvent*> children = childrenOf (*loaded);
		ASSERT_EQ (children.size (), 2u);
		EXPECT_EQ (children[0]->getStart (), 3.);
		EXPECT_EQ (children[1]->getStart (), 2.);
		EXPECT_EQ (children[0]->getParentNode (), loaded.get ());
	}
}

// An event may hold a later event of its own list as an object of its
// attributes (a crossfade's left event holds its right partner): the later
// one is then written inside the earlier one, and the list's own record of
// it refers back to that. It is the list's event all the same and loads
// into its place; a second record of it, or a record of an event another
// list holds already, stays refused.
TEST (MListNode, AnEventWrittenInsideAnEarlierOneLoadsIntoItsList)
{
	constexpr int32 kPartnerKey = 0x74657374; // 'test'
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Lane"));
	auto* first = new MTestNote (1., 4.);
	auto* second = new MTestNote (4., 4.);
	ASSERT_TRUE (node->insertChild (first));
	ASSERT_TRUE (node->insertChild (second));
	ASSERT_TRUE (first->setAttributeObject (kPartnerKey, second, 2));
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	stream.rewind ();
	{
		FNewArchive reader (&stream, false);
		auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
		ASSERT_TRUE (loaded);
		std::vector<MEvent*> children = childrenOf (*loaded);
		ASSERT_EQ (children.size (), 2u);
		EXPECT_EQ (children[0]->getStart (), 1.);
		EXPECT_EQ (children[1]->getStart (), 4.);
		EXPECT_EQ (children[1]->getParentNode (), loaded.get ());
		EXPECT_EQ (children[0]->getObject (kPartnerKey), children[1]);
		children[0]->setAttributeObject (kPartnerKey, nullptr, 2);
	}

	// Records by hand after the list: its two events again (linked in the
	// list read already: refused), then an event with a later one inside
	// it, the later one, and the later one once more (refused).
	auto* third = new MTestNote (8., 1.);
	auto* fourth = new MTestNote (9., 1.);
	auto more = IPtr<MListNode>::adopt (new MListNode (u"More"));
	ASSERT_TRUE (more->insertChild (third));
	ASSERT_TRUE (more->insertChild (fourth));
	ASSERT_TRUE (third->setAttributeObject (kPartnerKey, fourth, 2));
	FMemoryStream records;
	{
		FNewArchive writer (&records, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
		for (MEvent* record : {static_cast<MEvent*> (first), static_cast<MEvent*> (second),
		                       static_cast<MEvent*> (third), static_cast<MEvent*> (fourth),
		                       static_cast<MEvent*> (fourth)})
			ASSERT_TRUE (MEventRecords::writeRecord (writer, record));
	}
	first->setAttributeObject (kPartnerKey, nullptr, 2);
	third->setAttributeObject (kPartnerKey, nullptr, 2);
	records.rewind ();
	FNewArchive reader (&records, false);
	auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
	ASSERT_TRUE (loaded);
	auto list = IPtr<MListNode>::adopt (new MListNode (u"Read"));
	std::vector<double> taken;
	ASSERT_TRUE (MEventRecords::readRecords (reader, 5, [&] (MEvent* event) {
		taken.push_back (event->getStart ());
		EXPECT_TRUE (list->insertChild (event));
	}));
	EXPECT_EQ (taken, (std::vector<double> {8., 9.}));
	EXPECT_EQ (childrenOf (*loaded).size (), 2u);
	childrenOf (*loaded)[0]->setAttributeObject (kPartnerKey, nullptr, 2);
	childrenOf (*list)[0]->setAttributeObject (kPartnerKey, nullptr, 2);
}

TEST (MListNode, StoredBytesOfAListOfEventsStayPinned)
{
	// Two notes and a flag, big-endian as in project files: a faster reader
	// or writer must not move a byte.
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Lane"));
	ASSERT_TRUE (node->insertChild (new MTestNote (1.5, 2.25)));
	auto* second = new MTestNote (4., 0.5);
	second->setFlags (0x10);
	ASSERT_TRUE (node->insertChild (second));
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	const std::vector<uint8> stored = vdtest::bytesOf (stream);
	EXPECT_EQ (vdtest::hexOf (stored),
	          "FFFFFFFE0000000A4D446174614E6F6465000000FFFFFFFE00000009436D4F626A656374000000FFFFFFFF0000000A4D"
	          "4C6973744E6F6465000000000000A4000000084C616E6500EFBBBF000000013FF000000000000000000002FFFFFFFE00"
	          "0000074D4576656E74000001FFFFFFFE00000009436D49444C696E6B000000FFFFFFFF0000000A4D546573744E6F7465"
	          "0000000000002200003FF80000000000004002000000000000000000000000000000000000000000008000007F000000"
	          "22001040100000000000003FE000000000000000000000000000000000000000000000");

	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
	ASSERT_TRUE (loaded);
	FMemoryStream again;
	again.byteOrder = kBigEndian;
	{
		FNewArchive writer (&again, true);
		ASSERT_TRUE (writer.writeObject (loaded.get ()));
	}
	EXPECT_EQ (vdtest::bytesOf (again), stored);
}

// A memory stream's window lets events load their fixed fields, an absent
// node and an empty attribute list straight from its bytes; a stream without
// a window reads them value by value. Both read the same list: events with
// and without flags, offset, attributes and a node of their own.
TEST (MListNode, AListLoadsTheSameWithAndWithoutAStreamWindow)
{
	constexpr int32 kGainKey = 0x6E696147; // 'Gain'
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Lane"));
	ASSERT_TRUE (node->insertChild (new MTestNote (1., 2.)));
	auto* flagged = new MTestNote (2., 0.5);
	flagged->setFlags (MEvent::kMuted | MEvent::kNotSizable);
	flagged->offset = -0.25;
	ASSERT_TRUE (node->insertChild (flagged));
	auto* withAttribute = new MTestNote (3., 1.);
	withAttribute->setInt (kGainKey, 7);
	ASSERT_TRUE (node->insertChild (withAttribute));
	auto content = IPtr<MListNode>::adopt (new MListNode (u"Content"));
	ASSERT_TRUE (content->insertChild (new MTestNote (0.5, 0.5)));
	ASSERT_TRUE (node->insertChild (new MTestPart (4., 2., content.get ())));
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	const std::vector<uint8> stored = vdtest::bytesOf (stream);

	const auto check = [&] (FStream& in) {
		FNewArchive reader (&in, false);
		auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
		ASSERT_TRUE (loaded);
		std::vector<MEvent*> children = childrenOf (*loaded);
		ASSERT_EQ (children.size (), 4u);
		EXPECT_EQ (children[1]->getFlags (), (uint32)(MEvent::kMuted | MEvent::kNotSizable));
		EXPECT_EQ (children[1]->getOffset (), -0.25);
		ASSERT_NE (children[2]->findAttribute (kGainKey), nullptr);
		EXPECT_EQ (children[2]->findAttribute (kGainKey)->getInt (), 7);
		EXPECT_EQ (children[0]->getChildNode (), nullptr);
		ASSERT_NE (children[3]->getChildNode (), nullptr);
		EXPECT_EQ (childrenOf (*children[3]->getChildNode ()).size (), 1u);
		FMemoryStream again;
		again.byteOrder = kBigEndian;
		{
			FNewArchive writer (&again, true);
			ASSERT_TRUE (writer.writeObject (loaded.get ()));
		}
		EXPECT_EQ (vdtest::bytesOf (again), stored);
	};
	stream.rewind ();
	check (stream);
	vdtest::OneWayStream windowless (stored);
	windowless.byteOrder = kBigEndian;
	check (windowless);
}

// A loaded list of events that have nothing to attach (notes) is attached
// without a walk over them; every event that has something to do is still
// attached and taken off, in list order, as is a node linked after the load.
TEST (MListNode, ALoadedListAttachesTheEventsThatNeedItInOrder)
{
	struct Case
	{
		const char* what;
		std::vector<int> kinds; // 0 a note, 1 a logging note, 2 a part with content
		bool partAfterLoad;
	};
	const Case cases[] = {
	    {"notes only", {0, 0, 0}, false},
	    {"notes, then a part linked after the load", {0, 0}, true},
	    {"notes among events that attach", {0, 1, 0, 2, 1, 0}, false},
	    {"events that attach only", {1, 2}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto node = IPtr<MListNode>::adopt (new MListNode (u"Lane"));
		std::vector<double> logged;
		for (size_t i = 0; i < c.kinds.size (); i++)
		{
			const double start = (double)i;
			if (c.kinds[i] == 2)
			{
				auto content = IPtr<MListNode>::adopt (new MListNode (u"Content"));
				ASSERT_TRUE (content->insertChild (new MTestNote (0., 1.)));
				ASSERT_TRUE (node->insertChild (new MTestPart (start, 1., content.get ())));
				continue;
			}
			if (c.kinds[i] == 1)
				logged.push_back (start);
			ASSERT_TRUE (node->insertChild (c.kinds[i] == 1 ? new AttachLogNote (start, 1.) : new MTestNote (start, 1.)));
		}
		IPtr<MListNode> loaded = storedAndLoaded (*node);
		ASSERT_TRUE (loaded);
		if (c.partAfterLoad)
		{
			auto content = IPtr<MListNode>::adopt (new MListNode (u"Late"));
			ASSERT_TRUE (loaded->insertChild (new MTestPart (100., 1., content.get ())));
		}
		std::vector<MDataNode*> contents;
		for (MEvent* event : childrenOf (*loaded))
			if (MDataNode* content = event->getChildNode ())
				contents.push_back (content);

		AttachLogNote::log ().clear ();
		{
			MTestRoot root;
			loaded->setRoot (&root);
			EXPECT_EQ (loaded->getRoot (), &root);
			for (MDataNode* content : contents)
				EXPECT_EQ (content->getRoot (), &root);
			std::vector<std::pair<double, MRootLink*>> expected;
			for (double start : logged)
				expected.push_back ({start, &root});
			EXPECT_EQ (AttachLogNote::log (), expected);

			AttachLogNote::log ().clear ();
			loaded->setRoot (nullptr);
			for (MDataNode* content : contents)
				EXPECT_EQ (content->getRoot (), nullptr);
			for (auto& entry : expected)
				entry.second = nullptr;
			EXPECT_EQ (AttachLogNote::log (), expected);
		}
		AttachLogNote::log ().clear ();
	}
}

TEST (MListNode, AWalkForTracksPassesByALoadedListOnlyWhileItHoldsRootLeaves)
{
	auto notes = IPtr<MListNode>::adopt (new MListNode (u"Notes"));
	ASSERT_TRUE (notes->insertChild (new MTestNote (1., 1.)));
	ASSERT_TRUE (notes->insertChild (new MTestNote (2., 1.)));
	EXPECT_TRUE (notes->mayHoldTracks ()); // built, not loaded
	IPtr<MListNode> loaded = storedAndLoaded (*notes);
	ASSERT_TRUE (loaded);
	EXPECT_FALSE (loaded->mayHoldTracks ());

	// A group of one track whose content is the loaded list.
	auto tracks = IPtr<MListNode>::adopt (new MListNode (u"Tracks"));
	auto* outer = new MTestTrack;
	outer->setChildNode (loaded.get ());
	ASSERT_TRUE (tracks->insertChild (outer));
	MGroupEvent group;
	group.setChildNode (tracks.get ());
	CmArray found;
	group.collectTracks (found, true);
	EXPECT_EQ (found.size (), 1);

	// A track linked into the list since (at its head, where a walk for
	// tracks looks): walked again, and found.
	auto* inner = new MTestTrack;
	ASSERT_TRUE (loaded->insertChild (inner));
	EXPECT_TRUE (loaded->mayHoldTracks ());
	CmArray again;
	group.collectTracks (again, true);
	ASSERT_EQ (again.size (), 2);
	EXPECT_EQ (again.at (1), static_cast<CmObject*> (inner));
	// A list that held a track loads as one that may hold tracks.
	IPtr<MListNode> reloaded = storedAndLoaded (*loaded);
	ASSERT_TRUE (reloaded);
	EXPECT_TRUE (reloaded->mayHoldTracks ());
	group.setChildNode (nullptr);
}

TEST (MListNode, StoredCountsBeyondTheStreamFailBeforeAnythingIsSized)
{
	auto node = IPtr<MListNode>::adopt (new MListNode);
	ASSERT_TRUE (node->insertChild (new MTestNote (1.)));
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	std::string bytes (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
	// The body: empty name, seconds domain (type 1, period 1.0), count 1.
	const std::string body = std::string (4, '\0') + std::string ("\x01\0\0\0", 4) + std::string (6, '\0') +
	                         std::string ("\xF0\x3F", 2) + std::string ("\x01\0\0\0", 4);
	const size_t at = bytes.find (body);
	ASSERT_NE (at, std::string::npos);
	for (int32 value : {0x7FFFFFFF, 2, -1})
	{
		SCOPED_TRACE (value);
		std::string crafted = bytes;
		std::memcpy (&crafted[at + 16], &value, 4);
		FMemoryStream in;
		in.writeBytes (crafted.data (), (int64)crafted.size ());
		in.rewind ();
		FNewArchive reader (&in, false);
		auto loaded = IPtr<CmObject>::adopt (reader.readObject ("MListNode"));
		EXPECT_FALSE (loaded);
	}
}

TEST (MListNode, ActivatingAVersionTwiceRestoresChildrenAndName)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Take 1"));
	MEvent* first = makeNote ({1, MEvent::kOrderByStart});
	ASSERT_TRUE (node->insertChild (first));
	ASSERT_EQ (node->addVersion (u"Take 2", false, nullptr), 0);
	ASSERT_EQ (node->addVersion (u"Take 3", true, &MEditMethods::standard ()), 1);
	EXPECT_FALSE (node->activateVersion (2));
	EXPECT_EQ (node->getVersionName (2), nullptr);

	ASSERT_TRUE (node->activateVersion (0));
	EXPECT_EQ (node->getName (), FString (u"Take 2"));
	EXPECT_EQ (node->countChildren (), 0);
	EXPECT_EQ (first->getParentNode (), nullptr);
	ASSERT_TRUE (node->activateVersion (0));
	EXPECT_EQ (node->getName (), FString (u"Take 1"));
	EXPECT_EQ (childrenOf (*node), std::vector<MEvent*> {first});
	EXPECT_EQ (first->getParentNode (), node.get ());

	// The version with content holds a copy, not the event itself.
	ASSERT_TRUE (node->activateVersion (1));
	std::vector<MEvent*> copy = childrenOf (*node);
	ASSERT_EQ (copy.size (), 1u);
	EXPECT_NE (copy[0], first);
	EXPECT_EQ (copy[0]->getStart (), 1.);
	EXPECT_EQ (copy[0]->getParentNode (), node.get ());

	// A copy of the node copies children and versions, never relinking them.
	MListNode duplicate (*node);
	EXPECT_EQ (duplicate.countVersions (), 2);
	ASSERT_EQ (duplicate.countChildren (), 1);
	EXPECT_NE (duplicate.childAt (0), copy[0]);
	EXPECT_EQ (copy[0]->getParentNode (), node.get ());
}

TEST (MArrayNode, AccessorCasesOfTheArray)
{
	auto node = IPtr<MArrayNode>::adopt (new MArrayNode);
	{
		MArrayAccessor empty (node.get (), MAccessor::kRead);
		empty.seek (3.);
		EXPECT_TRUE (empty.isDone ());
	}
	MEvent* a = makeNote ({1, MEvent::kOrderByPriority, 9});
	MEvent* b = makeNote ({1, MEvent::kOrderByPriority, 1}); // equal start: arrival order whatever the mode
	ASSERT_TRUE (node->insertChild (a));
	for (double time : {-1., 1., 7.})
	{
		MArrayAccessor one (node.get (), MAccessor::kRead);
		one.seek (time);
		EXPECT_EQ (one.current (), a);
	}
	ASSERT_TRUE (node->insertChild (b));
	MEvent* c = makeNote ({3, MEvent::kOrderByStart});
	MEvent* d = makeNote ({0, MEvent::kOrderByStart});
	ASSERT_TRUE (node->insertChild (c));
	ASSERT_TRUE (node->insertChild (d));
	EXPECT_EQ (childrenOf (*node), (std::vector<MEvent*> {d, a, b, c}));

	MArrayAccessor accessor (node.get (), MAccessor::kWrite);
	// Seeking from three events on is a binary search that ignores the filter.
	struct Odd : MEventFilter
	{
		bool accept (MEvent* event) const override { return event->getStart () == 3.; }
	} onlyThree;
	accessor.setFilter (&onlyThree);
	accessor.seek (1.5);
	EXPECT_EQ (accessor.current ()->getStart (), 1.);
	accessor.setFilter (nullptr);
	// Halfway between two events: the earlier.
	EXPECT_EQ (accessor.findNearest (2.), b);
	EXPECT_EQ (accessor.findNearest (2.5), c);
	auto twin = IPtr<MTestNote>::adopt (new MTestNote (3.));
	EXPECT_TRUE (accessor.containsEqual (twin.get ()));
	twin->start = 3.5;
	EXPECT_FALSE (accessor.containsEqual (twin.get ()));

	accessor.first ();
	accessor.next ();
	ASSERT_EQ (accessor.current (), a);
	ASSERT_TRUE (accessor.removeCurrent ());
	EXPECT_EQ (accessor.current (), b);
	EXPECT_EQ (a->getParentNode (), nullptr);
	a->release (); // removal hands the node's reference over
	ASSERT_TRUE (accessor.removeAll ());
	EXPECT_EQ (accessor.count (), 0);
	EXPECT_EQ (node->countChildren (), 0);
}

TEST (MArrayNode, StoredArraysReadBackInStoredOrder)
{
	auto node = IPtr<MArrayNode>::adopt (new MArrayNode (u"Tempo"));
	for (double start : {2., 0., 1.})
		ASSERT_TRUE (node->insertChild (new MTestNote (start)));
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (node.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto loaded = IPtr<MArrayNode>::adopt (FCast<MArrayNode> (reader.readObject ("MArrayNode")));
	ASSERT_TRUE (loaded);
	std::vector<MEvent*> children = childrenOf (*loaded);
	ASSERT_EQ (children.size (), 3u);
	for (int32 i = 0; i < 3; i++)
	{
		EXPECT_EQ (children[i]->getStart (), (double)i);
		EXPECT_EQ (children[i]->getParentNode (), loaded.get ());
	}
	EXPECT_EQ (loaded->getName (), FString (u"Tempo"));
}

TEST (MListNode, LongRunsOfMovesKeepTheOrderThroughTheInsertionIndex)
{
	// 2,000 children (the insertion index in use), each moved on in turn by
	// less and more than its neighbours' spacing, then all moved back from
	// the last: the list stays sorted and keeps every child.
	MListNode node;
	std::vector<MEvent*> events;
	for (int32 i = 0; i < 2000; i++)
	{
		events.push_back (makeNote ({i * 1., 0}));
		ASSERT_TRUE (node.insertChild (events.back ()));
	}
	auto moveTo = [&node] (MEvent* event, double start) {
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node.newAccessor (MAccessor::kWrite));
		ASSERT_TRUE (accessor->remove (event));
		static_cast<MTestNote*> (event)->start = start;
		ASSERT_TRUE (accessor->insert (event));
	};
	auto expectSorted = [&node] {
		std::vector<MEvent*> children = childrenOf (node);
		ASSERT_EQ (children.size (), 2000u);
		for (size_t i = 1; i < children.size (); i++)
			ASSERT_LE (children[i - 1]->getStart (), children[i]->getStart ()) << i;
	};
	for (int32 i = 0; i < 2000; i++)
		moveTo (events[size_t (i)], i + (i % 3 == 0 ? 40.5 : 2.25));
	expectSorted ();
	for (int32 i = 2000; i-- > 0;)
		moveTo (events[size_t (i)], i * 1.);
	expectSorted ();
	EXPECT_EQ (childrenOf (node), events);
}
