#include "model/commands/mreplacecommand.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/parts/mvirtualgroup.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

std::vector<std::pair<double, double>> spans (MDataNode* node)
{
	std::vector<std::pair<double, double>> out;
	for (int32 i = 0; i < node->countChildren (); i++)
		out.emplace_back (node->childAt (i)->getStart (), node->childAt (i)->getEnd ());
	return out;
}

using Spans = std::vector<std::pair<double, double>>;

} // namespace

TEST (MSplitCommand, SplitsAtSeveralTimesExactlyBothWays)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (0, 10));
	note->setSelected (true);
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	IPtr<MSplitCommand> split = adoptPtr (new MSplitCommand (note, context.get (), 6));
	split->addSplitTime (3);
	split->addSplitTime (6);
	ASSERT_TRUE (split->execute ());
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 3}, {3, 6}, {6, 10}}));
	EXPECT_EQ (split->countNewEvents (), 3) << "only the final pieces enter the node";
	EXPECT_FALSE (split->getNewEvent (2)->isSelected ()) << "two times: no piece selected";
	const Bytes after = p.bytes ();
	ASSERT_TRUE (split->unexecute ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (split->redoIt ());
	EXPECT_EQ (p.bytes (), after);

	// One time: the right piece of a selected event is selected.
	MTestNote* other = p.put (p.trackB, new MTestNote (0, 4));
	other->setSelected (true);
	IPtr<MEditContext> contextB = p.context (p.trackB);
	IPtr<MSplitCommand> once = adoptPtr (new MSplitCommand (other, contextB.get (), 1));
	ASSERT_TRUE (once->execute ());
	EXPECT_TRUE (once->getNewEvent (1)->isSelected ());
}

TEST (MSplitCommand, ASplitAtTheEdgeFailsAndTheMacroRollsBack)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (2, 4));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	macro->addCommand (new MInsertCommand (new MTestNote (8, 1), p.list (p.trackA)));
	macro->addCommand (new MSplitCommand (note, context.get (), 2));
	EXPECT_FALSE (macro->submit (u"Split", p.root.get ()));
	EXPECT_EQ (p.bytes (), before);
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr);
}

TEST (MReplaceCommand, SplittingAGroupAtATimeLeavesOneGroupPerSegment)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 10));
	MTestNote* b = p.put (p.trackB, new MTestNote (0, 10));
	MTestNote* c = p.put (p.trackB, new MTestNote (20, 2));
	IPtr<MVGroupCreateCommand> group = adoptPtr (new MVGroupCreateCommand (p.root.get ()));
	for (MTestNote* member : {a, b, c})
		group->addEvent (member);
	ASSERT_TRUE (group->execute ());
	MEvent* oldGroup = group->getGroup ();

	IPtr<MEditContext> contextA = p.context (p.trackA), contextB = p.context (p.trackB);
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	macro->addCommand (new MSplitCommand (a, contextA.get (), 4));
	macro->addCommand (new MSplitCommand (b, contextB.get (), 4));
	// A member the time does not cross stands in as a copy of itself.
	macro->addCommand (new MSplitCommand (c, contextB.get (), 4));
	ASSERT_TRUE (macro->submit (u"Split", p.root.get ()));
	MReplaceCommand::flushPending ();

	// [0, 4] holds the left pieces, [4, 1e50] the right pieces and c.
	EXPECT_FALSE (p.root->hasVirtualGroup (oldGroup));
	std::vector<int32> sizes;
	for (CmIDLink* link = p.root->getVirtualGroups ().getFirst (); link; link = link->getNext ())
		sizes.push_back (static_cast<MEvent*> (link)->countChildren ());
	EXPECT_EQ (sizes, (std::vector<int32> {2, 3}));
	MEvent* left = p.list (p.trackA)->childAt (0);
	MEvent* right = p.list (p.trackA)->childAt (1);
	EXPECT_NE (p.root->findVirtualGroupOf (left), p.root->findVirtualGroupOf (right));
	EXPECT_EQ (p.root->findVirtualGroupOf (right), p.root->findVirtualGroupOf (p.list (p.trackB)->childAt (2)));
	EXPECT_EQ (c->getParentNode (), nullptr);
	EXPECT_FALSE (p.root->findVirtualGroupOf (left)->hasAttribute (MReplaceCommand::kGroupBeginKey));

	// Undo brings the old group back with its members.
	ASSERT_TRUE (p.history ()->undo ());
	MReplaceCommand::flushPending ();
	EXPECT_TRUE (p.root->hasVirtualGroup (oldGroup));
	EXPECT_EQ (p.root->findVirtualGroupOf (a), oldGroup);
	EXPECT_EQ (p.root->getVirtualGroups ().size (), 1);
}

TEST (MRemoveOverlapsPostCommand, NewEventsCutOrRemoveWhatTheyCover)
{
	struct Case
	{
		const char* name;
		Spans older;
		std::pair<double, double> placed;
		uint16 flags;
		Spans result;
	};
	const Case cases[] = {
	    {"over the middle", {{0, 10}}, {4, 6}, 0, {{0, 4}, {4, 6}, {6, 10}}},
	    {"covering", {{4, 6}}, {0, 10}, 0, {{0, 10}}},
	    {"the later older one first", {{0, 6}, {3, 9}}, {5, 10}, 0, {{0, 3}, {3, 5}, {5, 10}}},
	    {"nothing overlapped", {{0, 2}}, {5, 6}, 0, {{0, 2}, {5, 6}}},
	};
	for (const Case& c : cases)
	{
		Project p;
		for (const auto& span : c.older)
			p.put (p.trackA, new MTestNote (span.first, span.second - span.first));
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		auto* placed = new MTestNote (c.placed.first, c.placed.second - c.placed.first);
		IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
		macro->addCommand (new MInsertCommand (placed, p.list (p.trackA)));
		auto* post = new MRemoveOverlapsPostCommand (context.get (), placed);
		post->setCommandFlags (post->getCommandFlags () | c.flags);
		macro->addCommand (post);
		ASSERT_TRUE (macro->submit (u"Paste", p.root.get ())) << c.name;
		EXPECT_EQ (spans (p.list (p.trackA)), c.result) << c.name;
		const Bytes after = p.bytes ();
		ASSERT_TRUE (p.history ()->undo ()) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
		ASSERT_TRUE (p.history ()->redo ()) << c.name;
		EXPECT_EQ (p.bytes (), after) << c.name;
	}
}

TEST (MRemoveOverlapsPostCommand, ListedUntouchedEventsOnlyClaimTheirRanges)
{
	Project p;
	MTestNote* first = p.put (p.trackA, new MTestNote (0, 6));
	MTestNote* second = p.put (p.trackA, new MTestNote (4, 6));
	IPtr<MEditContext> context = p.context (p.trackA);
	IPtr<MRemoveOverlapsPostCommand> post = adoptPtr (new MRemoveOverlapsPostCommand (context.get (), first));
	post->addEvent (second);
	post->setCommandFlags (MCommand::kOwning | MRemoveOverlapsPostCommand::kListedUntouched);
	ASSERT_TRUE (post->execute ());
	EXPECT_EQ (post->getState (), GActionState::kSilent);
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 6}, {4, 10}}));
}

TEST (MShuffleMoveCommand, MovesTheEventsFromTheAnchorOn)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 1));
	MTestNote* anchor = p.put (p.trackA, new MTestNote (2, 1));
	p.put (p.trackA, new MTestNote (2, 1));
	p.put (p.trackA, new MTestNote (5, 1));
	for (int32 include : {0, 1})
	{
		const Bytes before = p.bytes ();
		IPtr<MShuffleMoveCommand> shuffle = adoptPtr (new MShuffleMoveCommand (p.list (p.trackA), anchor, include, 10));
		ASSERT_TRUE (shuffle->execute ());
		EXPECT_EQ (anchor->getStart (), include ? 12 : 2) << include;
		EXPECT_EQ (a->getStart (), 0);
		EXPECT_EQ (p.list (p.trackA)->childAt (3)->getStart (), 15) << include;
		ASSERT_TRUE (shuffle->unexecute ());
		EXPECT_EQ (p.bytes (), before) << include;
	}
}
