/*
 * Exercises both candidate lists on notes built by hand, with contexts taken from a test project.
 * The first test follows pairs through adding, removing and moving between edit lists. The second
 * files events under contexts and then passes them from one kind of list to the other and back.
 * Each step builds on what the earlier ones left in the lists, so the expected counts hold only in
 * this order.
 */
#include "model/context/meditcandidates.h"

#include "model/commands/commandtestsupport.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

using namespace commandtest;

TEST (MEditCandidateList, KeepsPairsInOrderAndHoldsEventsWhenAsked)
{
	Project p;
	IPtr<MEditContext> context = p.context (p.trackA);
	auto a = IPtr<MTestNote>::adopt (new MTestNote (2, 1));
	auto b = IPtr<MTestNote>::adopt (new MTestNote (1, 1));
	MEditCandidateList list;
	list.add (a.get (), context.get ());
	list.add (b.get (), context.get ());
	list.add (a.get (), context.get ());
	EXPECT_EQ (list.count (), 3) << "no duplicate check";
	// The list is a, b, a here; removing a takes the pair at index 0 and leaves b, a.
	EXPECT_TRUE (list.remove (a.get ()));
	EXPECT_EQ (list.getEvent (0), b.get ());
	EXPECT_EQ (list.getEvent (1), a.get ()) << "only the first pair went";
	EXPECT_EQ (list.getEvent (2), nullptr);
	EXPECT_EQ (list.getContext (-1), nullptr);
	CmArray events;
	list.collectEvents (events);
	EXPECT_EQ (events.size (), 2);

	// A holding list keeps its events alive after the editor let go.
	MEvent* kept = new MTestNote (3, 1);
	auto holding = std::make_unique<MEditCandidateList> (MEditCandidateList::kHoldsEvents, 4);
	holding->add (kept, context.get ());
	// Gives up the reference from creation, so the next line reads an event that the list's own
	// reference keeps alive.
	kept->release ();
	EXPECT_EQ (holding->getEvent (0)->getStart (), 3);
	// Lists that differ in holding take nothing from each other.
	holding->takeAll (list, false);
	EXPECT_EQ (holding->count (), 1);
	EXPECT_EQ (list.count (), 2);
	MEditCandidateList other;
	other.add (b.get (), context.get ());
	list.takeAll (other, true);
	EXPECT_EQ (list.count (), 2) << "skipped: listed already";
	EXPECT_EQ (other.count (), 0) << "emptied all the same";
	// The list gives up its reference on the event here, so kept must not be used afterwards.
	holding.reset ();
}

TEST (MContextCandidateList, FilesEventsPerContextInOrderOfStart)
{
	Project p;
	IPtr<MEditContext> context = p.context (p.trackA);
	// A copy has the same content but another address, which is what separates the search by
	// identity from the one by equality below.
	IPtr<MEditContext> same = IPtr<MEditContext>::adopt (new MEditContext (*context));
	auto e2 = IPtr<MTestNote>::adopt (new MTestNote (2, 1));
	auto e1 = IPtr<MTestNote>::adopt (new MTestNote (1, 1));
	auto f1 = IPtr<MTestNote>::adopt (new MTestNote (1, 1));
	MContextCandidateList list;
	list.addInOrder (e2.get (), context.get (), false);
	list.addInOrder (e1.get (), context.get (), false);
	// The starts arrive as 2, 1, 1. The second event goes before the first, and the third goes
	// between them because an equal start does not displace the event already filed.
	list.addInOrder (f1.get (), context.get (), false);
	ASSERT_EQ (list.countAt (0), 3);
	EXPECT_EQ (list.getAt (0, 0), e1.get ());
	EXPECT_EQ (list.getAt (0, 1), f1.get ()) << "after the event of equal start";
	EXPECT_EQ (list.getAt (0, 2), e2.get ());
	EXPECT_EQ (list.getAt (0, 3), nullptr);

	list.add (e1.get (), same.get (), false);
	EXPECT_EQ (list.countContexts (), 2) << "by identity: an entry of its own";
	list.add (e1.get (), same.get (), true);
	EXPECT_EQ (list.countContexts (), 2) << "by equality: an existing entry";
	EXPECT_EQ (list.countEvents (), 5);

	// One event that is filed already and one new one: with skipExisting the five filed events
	// become six, and the edit list is emptied of both pairs.
	MEditCandidateList edits;
	edits.add (e1.get (), context.get ());
	auto g = IPtr<MTestNote>::adopt (new MTestNote (9, 1));
	edits.add (g.get (), context.get ());
	list.takeFromEditList (edits, true);
	EXPECT_EQ (list.countEvents (), 6) << "the event filed already is not filed again";
	EXPECT_EQ (edits.count (), 0);
	EXPECT_TRUE (list.contains (g.get ()));

	MEditCandidateList back;
	back.takeFromContextList (list, false);
	// Nothing is skipped this time, so e1 comes back three times, once for each time it was filed.
	EXPECT_EQ (back.count (), 6);
	EXPECT_EQ (list.countContexts (), 0);

	MEditCandidateList holding (MEditCandidateList::kHoldsEvents);
	holding.add (g.get (), context.get ());
	list.takeFromEditList (holding, false);
	EXPECT_EQ (holding.count (), 1) << "held events would lose their reference";
}
