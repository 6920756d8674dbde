// The event viewer: its drag feedbacks (copies drawn at the drag's offset,
// the project's events never touched), its commands through "Interpret" and
// "CanInterpret", each edit one undo step whose undo gives the stored bytes
// back, the drops and the nudges.
#include "editors/eventedit/meventviewer.h"

#include "editors/eventedit/eventviewertestsupport.h"
#include "editors/eventedit/mevfeedback.h"

#include <gtest/gtest.h>

using namespace eventviewertest;

// The dragged events are copies: each step places the copies at the drag's
// offset (seconds, rows) while the project's events keep their places and
// the stored project its bytes; a position-locked first event holds the
// time, the top row stays at 0 and the maximum row holds.
TEST (EventViewerFeedback, TheMoveFeedbackPlacesCopiesAndLeavesTheProjectAlone)
{
	ViewerRig rig;
	rig.select ({rig.one, rig.two});
	const auto before = rig.project.bytes ();
	auto pack = rig.ownPack (UPoint (15, 25));
	MEVMoveFeedback feedback (rig.view, pack.get ());
	ASSERT_EQ (feedback.countCopies (), 2);
	feedback.show (pack.get (), rig.view);

	struct Step
	{
		UPoint to;
		double first, second; ///< the copies' starts (s)
		int32 firstRow, secondRow;
	};
	const Step steps[] = {
	    {{35, 65}, 3., 6., 3, 5},    // 20 px right (2 s), 2 rows down
	    {{15, 25}, 1., 4., 1, 3},    // back at the start: nothing moves
	    {{5, 25}, 0., 3., 1, 3},     // 1 s left
	    {{15, 5}, 1., 4., 0, 2},     // 1 row up
	    {{15, 185}, 1., 4., 9, 9},   // 8 rows down: the maximum row holds
	};
	for (const Step& step : steps)
	{
		feedback.move (pack.get (), rig.view, step.to);
		EXPECT_DOUBLE_EQ (feedback.getCopy (0).copy->getStart (), step.first) << step.to.x << "," << step.to.y;
		EXPECT_DOUBLE_EQ (feedback.getCopy (1).copy->getStart (), step.second) << step.to.x << "," << step.to.y;
		EXPECT_EQ (feedback.getCopy (0).copy->getVertical (), step.firstRow) << step.to.y;
		EXPECT_EQ (feedback.getCopy (1).copy->getVertical (), step.secondRow) << step.to.y;
		EXPECT_DOUBLE_EQ (rig.one->getStart (), 1.);
		EXPECT_DOUBLE_EQ (rig.two->getStart (), 4.);
		EXPECT_EQ (rig.one->getVertical (), 1);
		EXPECT_EQ (rig.two->getVertical (), 3);
	}
	EXPECT_FALSE (feedback.getDrawnArea ().isEmpty ()) << "the copies were drawn";
	EXPECT_EQ (rig.project.bytes (), before);
	feedback.hide (pack.get (), rig.view);

	// A position-locked first event holds the whole selection in time.
	rig.one->setEditLock (1);
	MEVMoveFeedback locked (rig.view, pack.get ());
	locked.show (pack.get (), rig.view);
	locked.move (pack.get (), rig.view, UPoint (55, 45));
	EXPECT_FALSE (locked.getOffset ().timeMoved);
	EXPECT_DOUBLE_EQ (locked.getCopy (1).copy->getStart (), 4.);
	EXPECT_EQ (locked.getCopy (1).copy->getVertical (), 4) << "rows still follow";
	locked.hide (pack.get (), rig.view);

	// The dragged rows stop where the top one reaches row 0.
	rig.select ({rig.two, rig.three});
	auto high = rig.ownPack (UPoint (45, 65));
	MEVMoveFeedback top (rig.view, high.get ());
	top.show (high.get (), rig.view);
	top.move (high.get (), rig.view, UPoint (45, 45));
	EXPECT_EQ (top.getOffset ().rows, 0) << "three is on row 0 already";
	top.hide (high.get (), rig.view);
}

// Drag enter picks the feedback: the copies for up to 20 of the own events,
// the outline beyond or with the outline option, the insertion line for a
// drag from elsewhere.
TEST (EventViewerFeedback, DragEnterPicksTheFeedbackByOriginCountAndOption)
{
	ViewerRig rig;
	rig.select ({rig.one, rig.two});
	auto own = rig.ownPack (UPoint (15, 25));
	ASSERT_TRUE (rig.view->onDragEnter (UPoint (15, 25), own.get ()));
	EXPECT_NE (dynamic_cast<MEVMoveFeedback*> (own->getFeedback ()), nullptr);

	rig.view->setOption (MEventViewer::kOutlineFeedback, true);
	auto outlined = rig.ownPack (UPoint (15, 25));
	ASSERT_TRUE (rig.view->onDragEnter (UPoint (15, 25), outlined.get ()));
	EXPECT_EQ (dynamic_cast<MEVMoveFeedback*> (outlined->getFeedback ()), nullptr);
	EXPECT_NE (dynamic_cast<GDragFeedback*> (outlined->getFeedback ()), nullptr);
	rig.view->setOption (MEventViewer::kOutlineFeedback, false);

	std::vector<MEvent*> many;
	for (int32 i = 0; i < 21; i++)
		many.push_back (rig.project.put (rig.project.trackA, commandtest::newPart (10 + i, 0.5)));
	rig.select (many);
	auto crowded = rig.ownPack (UPoint (105, 5));
	ASSERT_TRUE (rig.view->onDragEnter (UPoint (105, 5), crowded.get ()));
	EXPECT_EQ (dynamic_cast<MEVMoveFeedback*> (crowded->getFeedback ()), nullptr) << "21 events: the outline";

	auto foreign = rig.foreignPack ();
	ASSERT_TRUE (rig.view->onDragEnter (UPoint (40, 50), foreign.get ()));
	auto* insert = dynamic_cast<MEVInsertFeedback*> (foreign->getFeedback ());
	ASSERT_NE (insert, nullptr);
	insert->show (foreign.get (), rig.view);
	insert->move (foreign.get (), rig.view, UPoint (40, 50));
	URect line;
	insert->drawFrame (foreign.get (), line, false);
	EXPECT_EQ (line.getWidth (), 2);
	EXPECT_EQ (line.top, 40) << "over the band of row 2";
	insert->hide (foreign.get (), rig.view);
}
