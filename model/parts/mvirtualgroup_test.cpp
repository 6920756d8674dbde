/*
 * Exercises groups of events through the owning event and the node it holds: joining and leaving,
 * selection, filtered walks, copies and a round trip through an archive. Each test builds its own
 * group of three notes, so the tests share no state. Membership shows on two sides, in the group's
 * list and in the flag on the note, and the flag is what makes a second group refuse an event.
 */
#include "model/parts/mvirtualgroup.h"

#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/modeltestsupport.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

namespace {

// The notes are declared before the group, so the group is destroyed first and gives up its
// references while the fixture still holds the notes.
struct Members
{
	IPtr<MTestNote> a = IPtr<MTestNote>::adopt (new MTestNote (0, 1));
	IPtr<MTestNote> b = IPtr<MTestNote>::adopt (new MTestNote (1, 1));
	IPtr<MTestNote> c = IPtr<MTestNote>::adopt (new MTestNote (2, 1));
	IPtr<MVirtualGroupEvent> group = IPtr<MVirtualGroupEvent>::adopt (new MVirtualGroupEvent (u"Drums"));
	Members ()
	{
		for (MTestNote* member : {a.get (), b.get (), c.get ()})
			EXPECT_TRUE (group->getChildNode ()->insertChild (member));
	}
};

struct RejectB : MEventFilter
{
	MEvent* b;
	explicit RejectB (MEvent* b) : b (b) {}
	bool accept (MEvent* event) const override { return event != b; }
};

} // namespace

TEST (MVirtualGroup, MembershipIsMarkedAndAnEventJoinsOneGroupOnly)
{
	Members m;
	MDataNode* group = m.group->getChildNode ();
	EXPECT_TRUE (m.a->getFlags () & MEvent::kGrouped);
	EXPECT_FALSE (group->insertChild (m.a.get ())) << "twice";
	EXPECT_EQ (group->countChildren (), 3);

	IPtr<MVirtualGroupEvent> other = IPtr<MVirtualGroupEvent>::adopt (new MVirtualGroupEvent (u"Other"));
	// The flag tells that a is in some group, not in which one, so a group that does not hold a
	// refuses it as well.
	EXPECT_FALSE (other->getChildNode ()->insertChild (m.a.get ()));
	EXPECT_TRUE (group->removeChild (m.a.get ()));
	EXPECT_FALSE (m.a->getFlags () & MEvent::kGrouped);
	EXPECT_FALSE (group->removeChild (m.a.get ()));
	EXPECT_TRUE (other->getChildNode ()->insertChild (m.a.get ()));

	// Selecting the group event selects every member.
	m.group->setSelected (true);
	EXPECT_TRUE (m.b->isSelected ());
	EXPECT_TRUE (m.c->isSelected ());
	// By now a has moved to the other group, so this selection must pass it by.
	EXPECT_FALSE (m.a->isSelected ());
}

TEST (MVirtualGroup, AFilteredAccessorCountsIndexesAndWalksTheAcceptedMembers)
{
	Members m;
	// Declared before the accessor that is given its address, so the filter outlives it.
	RejectB filter (m.b.get ());
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (m.group->newChildAccessor (MAccessor::kUnlocked));
	accessor->setFilter (&filter);
	EXPECT_EQ (accessor->count (), 2);
	EXPECT_EQ (accessor->at (0), m.a.get ());
	EXPECT_EQ (accessor->at (1), m.c.get ());
	EXPECT_EQ (accessor->indexOf (m.b.get ()), 0) << "a rejected member counts as the one before it";
	// c is the third member but the second accepted one, as the rejected b takes up no index.
	EXPECT_EQ (accessor->indexOf (m.c.get ()), 1);
	std::vector<MEvent*> walked;
	for (accessor->first (); !accessor->isDone ();)
		walked.push_back (accessor->next ());
	EXPECT_EQ (walked, (std::vector<MEvent*> {m.a.get (), m.c.get ()}));
	for (accessor->last (); !accessor->isDone ();)
		walked.push_back (accessor->previous ());
	// The forward walk is still in the vector: its 2 entries and 2 from the backward walk make 4,
	// and index 2 is where the backward walk began.
	EXPECT_EQ (walked.size (), 4u);
	EXPECT_EQ (walked[2], m.c.get ());
	IPtr<MTestNote> outsider = IPtr<MTestNote>::adopt (new MTestNote (9, 1));
	EXPECT_EQ (accessor->indexOf (outsider.get ()), -1);
	EXPECT_TRUE (accessor->removeAll ());
	EXPECT_EQ (m.group->getChildNode ()->countChildren (), 1) << "only the accepted members go";
}

TEST (MVirtualGroup, CopiesShareTheGroupOrStartAnEmptyOne)
{
	Members m;
	m.group->setInt (0x31323334, 7);
	IPtr<MEvent> empty = IPtr<MEvent>::adopt (m.group->createCopy (MEvent::kCopyWithoutContent));
	EXPECT_EQ (empty->countChildren (), 0);
	EXPECT_EQ (std::u16string (empty->getNodeName ()), u"Drums");
	EXPECT_TRUE (empty->hasAttribute (0x31323334));
	for (int32 kind : {MEvent::kFullCopy, MEvent::kSharedCopy})
	{
		IPtr<MEvent> shared = IPtr<MEvent>::adopt (m.group->createCopy (kind));
		EXPECT_EQ (shared->getChildNode (), m.group->getChildNode ()) << kind;
	}
}

TEST (MVirtualGroup, StoredMembersAreReferencesAndRejoinWhenRead)
{
	IPtr<MPartNode> list = IPtr<MPartNode>::adopt (new MPartNode (u"List"));
	Members m;
	list->insertChild (m.a.get ());
	m.a->addRef ();
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		// One writer takes both objects, list first, so that a, met again as a member, can refer
		// to the record already written. The reads below must keep this order.
		ASSERT_TRUE (writer.writeObject (list.get ()));
		ASSERT_TRUE (writer.writeObject (m.group.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<CmObject> readList = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	IPtr<MVirtualGroupEvent> readGroup = IPtr<MVirtualGroupEvent>::adopt (FCast<MVirtualGroupEvent> (reader.readObject (nullptr)));
	ASSERT_TRUE (readList && readGroup);
	// b and c are not in the list; they come back through the group's own record.
	ASSERT_EQ (readGroup->countChildren (), 3);
	MEvent* first = readGroup->getChildNode ()->childAt (0);
	EXPECT_EQ (first, static_cast<MListNode*> (readList.get ())->childAt (0)) << "the same event, read once";
	EXPECT_TRUE (first->getFlags () & MEvent::kGrouped);
	EXPECT_EQ (std::u16string (readGroup->getNodeName ()), u"Drums");
}
