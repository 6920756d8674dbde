// The event viewer: its drag feedbacks (copies drawn at the drag's offset,
// the project's events never touched), its commands through "Interpret" and
// "CanInterpret", each edit one undo step whose undo gives the stored bytes
// back, the drops and the nudges.
#include "editors/eventedit/meventviewer.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"

#include "editors/eventedit/eventviewertestsupport.h"
#include "editors/eventedit/mactivecontextviewer.h"
#include "editors/eventedit/mevfeedback.h"
#include "editors/timeedit/prangeselecttool.h"
#include "framework/edit/gtool.h"
#include "editors/timeviews/timeviewmodel.h"
#include "model/data/prangeselection.h"
#include "editors/eventedit/peventeditor.h"
#include "components/fdefaults.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescaleview.h"
#include "storage/fattributes.h"
#include "objects/cmarray.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/dnd/udatapackage.h"
#include "ui/views/uscrollview.h"
#include "ui/controls/ubitmapscrollbar.h"
#include "values/uscrollvalue.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/graphics/livetranslatortestsupport.h"
#include "ui/translation/translationregistries.h"
#include "editors/timeviews/meventimagescheme.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "model/data/meditmethods.h"
#include "model/data/mobjectbehind.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "framework/actions/gactionprocessor.h"
#include "model/data/mtransfermatrix.h"
#include "model/commands/mattributecommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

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
	auto* moving = dynamic_cast<MEVMoveFeedback*> (own->getFeedback ());
	ASSERT_NE (moving, nullptr);
	// The label names where the first dragged event lands.
	moving->show (own.get (), rig.view);
	moving->move (own.get (), rig.view, UPoint (35, 25));
	EXPECT_EQ (moving->getLabel (), timeviewmodel::positionText (rig.scale->getTimeDomain (), 3.));
	EXPECT_FALSE (moving->getLabel ().isEmpty ());
	moving->hide (own.get (), rig.view);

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

// "CanInterpret" answers as the command table gives and never changes the
// project; a message the viewer does not know goes to the time view, and
// "Move Events Prepare" stops here; Undo and Redo go on to the application.
TEST (EventViewerCommands, QueriesAnswerByTheTableAndNeverPerform)
{
	ViewerRig rig;
	rig.select ({rig.one, rig.two});
	const auto before = rig.project.bytes ();
	struct Case
	{
		const char8* category;
		const char8* name;
		uint32 options;
		uint32 viewFlags;
		int32 answer;
	};
	const Case cases[] = {
	    {"Edit", "Select All", 0, 0, 1},
	    {"Edit", "Select None", 0, 0, 1},
	    {"Edit", "Lock", 0, 0, 0},
	    {"Edit", "Unlock", MEventViewer::kLockCommands, 0, 1},
	    {"Edit", "Delete", 0, 0, 1},
	    {"Edit", "Cut", 0, 0, 1},
	    {"Edit", "Copy", 0, 0, 1},
	    {"Edit", "Repeat", 0, 0, 1},
	    {"Edit", "Repeat", MEventViewer::kDistinctPositions, 0, 0},
	    {"Edit", "Duplicate", 0, 0, 1},
	    {"Edit", "Move to Cursor", 0, 0, 1},
	    {"Edit", "Move to Cursor", MEventViewer::kDistinctPositions, 0, -1},
	    {"Edit", "Move to Front", 0, 0, 0},
	    {"Edit", "Move to Back", 0, MEventViewer::kStacking, 1},
	    {"Edit", "Size", 0, 0, -1},
	    {"Edit", "Split", 0, 0, -1},
	    {"Edit", "Split", 0, MEventViewer::kPositionsOnly, 0},
	    {"Edit", "Split at Cursor", 0, MEventViewer::kPositionsOnly, 0},
	    {"Edit", "Glue", 0, 0, 1},
	    {"Edit", "Select Equal Vertical", 0, 0, 1},
	    {"Edit", "Select Equal Vertical", MEventViewer::kVerticalMoveLocked, 0, -1},
	    {"Edit", "Move", 0, 0, -1},
	    {"Edit", "No Such Edit", 0, 0, -1},
	    {"Nudge", "Left", 0, 0, 0},
	    {"Nudge", "Left", MEventViewer::kNudgeEnabled, 0, 1},
	    {"Navigate", "Up", 0, 0, 1},
	    {"Color", "Apply", 0, 0, 1},
	    // Not the editor's: closing its window, the transport, the
	    // project's commands go on to the application.
	    {"File", "Close", 0, 0, 0},
	    // Undo and Redo are the history's (the window's, current while it
	    // is in front), never the selection's.
	    {"Edit", "Undo", 0, 0, 0},
	    {"Edit", "Redo", 0, 0, 0},
	    {"Transport", "Start", 0, 0, 0},
	    {"Project", "Add Marker", 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		rig.view->setOptions (c.options | MEventViewer::kInvertedVertical);
		rig.view->setViewFlags (c.viewFlags);
		EXPECT_EQ (rig.send (c.category, c.name, false), c.answer) << c.category << " / " << c.name;
	}
	EXPECT_EQ (rig.project.bytes (), before);
	EXPECT_EQ (rig.steps (), 0);
	EXPECT_TRUE (rig.one->isSelected ()) << "a query leaves the selection";

	auto prepare = adoptPtr (new FMessage ("Move Events Prepare"));
	EXPECT_EQ (rig.view->handleMessage (prepare.get ()), -1);
	rig.select ({});
	EXPECT_EQ (rig.send ("Edit", "Select None", false), 0);
	EXPECT_EQ (rig.send ("Edit", "Delete", false), 0);
	EXPECT_EQ (rig.send ("Edit", "Select None", true), 2);
	EXPECT_EQ (rig.send ("Edit", "Select All", true), 1);
	EXPECT_EQ (rig.view->getSelection ()->count (), 3);
}

// Each edit is one undo step; undo gives the stored project back byte for
// byte.
TEST (EventViewerCommands, EachEditIsOneUndoStepAndUndoRestoresTheBytes)
{
	struct Case
	{
		const char8* category;
		const char8* name;
		void (*setup) (ViewerRig&, GAction&);
	};
	const Case cases[] = {
	    {"Edit", "Delete", nullptr},
	    {"Edit", "Cut", nullptr},
	    {"Edit", "Duplicate", nullptr},
	    {"Edit", "Repeat", [] (ViewerRig&, GAction& a) { a.setIntAttribute ("RepeatCount", 3); }},
	    {"Edit", "Move to Cursor", [] (ViewerRig& r, GAction&) { r.view->cursor = 20.; }},
	    {"Edit", "Split at Cursor", [] (ViewerRig& r, GAction&) { r.view->cursor = 2.; }},
	    {"Edit", "Split Loop", [] (ViewerRig& r, GAction&) { r.view->loopLeft = 1.5, r.view->loopRight = 4.5; }},
	    {"Edit", "Glue",
	     [] (ViewerRig& r, GAction& a) {
		     r.two->setVertical (1);
		     a.setObjectAttribute ("Object", r.one, false);
		     a.setObjectAttribute ("Point", new UPoint (20, 30), true);
	     }},
	    {"Edit", "Split",
	     [] (ViewerRig& r, GAction& a) {
		     auto* objects = new CmArray;
		     objects->add (r.one);
		     a.setObjectAttribute ("Objects", objects, true);
		     a.setObjectAttribute ("Point", new UPoint (20, 30), true);
		     a.setIntAttribute ("No Snap", 1);
	     }},
	    {"Edit", "Size",
	     [] (ViewerRig& r, GAction& a) {
		     a.setObjectAttribute ("Object", r.one, false);
		     a.setObjectAttribute ("OldSize", new URect (10, 21, 30, 39), true);
		     a.setObjectAttribute ("NewSize", new URect (10, 21, 35, 39), true);
		     a.setIntAttribute ("No Snapping", 1);
	     }},
	    {"Nudge", "Up", [] (ViewerRig& r, GAction&) { r.view->setOption (MEventViewer::kNudgeEnabled, true); }},
	    {"Navigate", "Down", nullptr},
	};
	for (const Case& c : cases)
	{
		ViewerRig rig;
		rig.select ({rig.one, rig.two});
		auto action = adoptPtr (new GAction (c.category, c.name));
		if (c.setup)
			c.setup (rig, *action);
		const auto before = rig.project.bytes ();
		EXPECT_GT (rig.send (action.get (), true), 0) << c.name;
		EXPECT_EQ (rig.steps (), 1) << c.name;
		EXPECT_NE (rig.project.bytes (), before) << c.name << " changed nothing";
		ASSERT_TRUE (rig.project.history ()->undo ()) << c.name;
		EXPECT_EQ (rig.project.bytes (), before) << c.name;
	}
}

// Drops move and copy the own events: by time and rows within the context,
// between contexts by the rows the viewer gives them, copies with shared
// data selected alone; a distinct-positions viewer swaps cleanly and
// returns a displaced event on undo.
TEST (EventViewerDrops, MovesAndCopiesWithinAndBetweenContexts)
{
	{
		ViewerRig rig;
		rig.select ({rig.one, rig.two});
		auto move = rig.drop ("Move", UPoint (15, 25), UPoint (35, 65));
		EXPECT_EQ (rig.send (move.get (), true), 1);
		EXPECT_DOUBLE_EQ (rig.one->getStart (), 3.);
		EXPECT_DOUBLE_EQ (rig.two->getStart (), 6.);
		EXPECT_EQ (rig.one->getVertical (), 3);
		EXPECT_EQ (rig.two->getVertical (), 5);
		EXPECT_EQ (rig.steps (), 1);
		auto still = rig.drop ("Move", UPoint (15, 25), UPoint (15, 25));
		EXPECT_EQ (rig.send (still.get (), true), 0) << "the same place does nothing";

		rig.select ({rig.three});
		const int32 count = rig.project.list (rig.project.trackA)->countChildren ();
		auto copy = rig.drop ("Duplicate", UPoint (75, 5), UPoint (125, 5));
		copy->setIntAttribute ("LightCopy", 1);
		EXPECT_EQ (rig.send (copy.get (), true), 1);
		ASSERT_EQ (rig.project.list (rig.project.trackA)->countChildren (), count + 1);
		EXPECT_DOUBLE_EQ (rig.three->getStart (), 7.) << "the original stays";
		GSelection* selection = rig.view->getSelection ();
		ASSERT_EQ (selection->count (), 1);
		auto* made = FCast<MEvent> (selection->at (0));
		ASSERT_NE (made, nullptr);
		EXPECT_NE (made, rig.three);
		EXPECT_DOUBLE_EQ (made->getStart (), 12.);
		EXPECT_EQ (made->getChildNode (), rig.three->getChildNode ()) << "a light copy shares the data";
	}
	{
		// Two contexts, five rows each: a row past the first context's last
		// lands in the second one.
		ViewerRig rig;
		IPtr<MEditContext> b = rig.project.context (rig.project.trackB);
		rig.view->addContext (b.get ());
		rig.view->activateContext (rig.a.get (), false);
		rig.view->contextRows = {{rig.a.get (), 0}, {b.get (), 5}};
		rig.select ({rig.two});
		const auto before = rig.project.bytes ();
		// The feedback shows the copy in the context the drop would put it in.
		auto pack = rig.ownPack (UPoint (45, 65));
		MEVMoveFeedback feedback (rig.view, pack.get ());
		feedback.show (pack.get (), rig.view);
		feedback.move (pack.get (), rig.view, UPoint (45, 125));
		ASSERT_EQ (feedback.countCopies (), 1);
		EXPECT_EQ (feedback.getCopy (0).drawContext.get (), b.get ());
		EXPECT_EQ (feedback.getCopy (0).copy->getVertical (), 1);
		feedback.hide (pack.get (), rig.view);
		auto across = rig.drop ("Move", UPoint (45, 65), UPoint (45, 125));
		EXPECT_EQ (rig.send (across.get (), true), 1);
		EXPECT_EQ (rig.two->getParentNode (), rig.project.list (rig.project.trackB));
		EXPECT_EQ (rig.two->getVertical (), 1) << "row 6 of the view is the second row of B";
		ASSERT_TRUE (rig.project.history ()->undo ());
		EXPECT_EQ (rig.project.bytes (), before);
	}
	{
		ViewerRig rig;
		rig.view->setDistinctPositions (true);
		rig.select ({rig.one});
		const auto before = rig.project.bytes ();
		// "one" lands on "two"'s start (4 s): two is displaced.
		auto onto = rig.drop ("Move", UPoint (15, 25), UPoint (45, 25));
		EXPECT_EQ (rig.send (onto.get (), true), 2);
		EXPECT_DOUBLE_EQ (rig.one->getStart (), 4.);
		EXPECT_EQ (rig.two->getParentNode (), nullptr) << "displaced";
		ASSERT_TRUE (rig.project.history ()->undo ());
		EXPECT_EQ (rig.project.bytes (), before);
		EXPECT_EQ (rig.two->getParentNode (), rig.project.list (rig.project.trackA));
	}
}

// Shuffle editing duplicates the selection as one block where the
// feedback's line stands: the copies end to end from the edge of the event
// nearest the line (on the rows the line's row change gives), the later events
// making room for all of them once, nothing overlapping; one undo step
// gives the stored bytes back.
TEST (EventViewerDrops, ShuffledCopiesGoInAsOneBlockWhereTheLineStands)
{
	struct Case
	{
		const char* what;
		UPoint to;
		std::vector<double> starts; ///< the track's events after the drop
		double copyOne, copyTwo;    ///< where the copies of one and two start
		int32 rowOne, rowTwo;
	};
	// one 1-3 s (row 1), two 4-5 s (row 3), three 7-9 s (row 0).
	const Case cases[] = {
	    {"onto three's first half", {80, 25}, {1., 4., 7., 9., 10.}, 7., 9., 1, 3},
	    {"and two rows down", {80, 65}, {1., 4., 7., 9., 10.}, 7., 9., 3, 5},
	    {"before one", {12, 25}, {1., 3., 4., 7., 10.}, 1., 3., 1, 3},
	    {"before one, a row up", {12, 5}, {1., 3., 4., 7., 10.}, 1., 3., 0, 2},
	};
	for (const Case& c : cases)
	{
		ViewerRig rig;
		ShuffleEditor shuffling (rig);
		rig.select ({rig.one, rig.two});
		const auto before = rig.project.bytes ();
		const UPoint press (15, 25);

		// The feedback, the copy key held: the line where the first copy
		// lands, on the row it takes.
		auto pack = rig.ownPack (press);
		rig.controller.setModifiers (getDragCopyModifier ());
		ASSERT_TRUE (rig.view->onDragEnter (press, pack.get ()));
		auto* line = dynamic_cast<MEVShuffleFeedback*> (pack->getFeedback ());
		ASSERT_NE (line, nullptr) << c.what;
		// The drop's points are the pointer's less the grab, as a drop gives them.
		const UPoint grab = line->getGrabOffset ();
		line->move (pack.get (), rig.view, c.to);
		URect shown;
		line->drawFrame (pack.get (), shown, false);
		rig.view->onDragLeave (c.to, pack.get ());
		rig.controller.setModifiers (0);

		auto copy = rig.drop ("Duplicate", UPoint (press.x - grab.x, press.y), UPoint (c.to.x - grab.x, c.to.y));
		EXPECT_EQ (rig.send (copy.get (), true), 1) << c.what;
		EXPECT_EQ (rig.steps (), 1) << c.what;
		MListNode* list = rig.project.list (rig.project.trackA);
		std::vector<std::pair<double, double>> spans;
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			MEvent* event = list->childAt (i);
			spans.emplace_back (event->getStart (), event->getStart () + event->getLength ());
		}
		std::sort (spans.begin (), spans.end ());
		std::vector<double> starts;
		for (size_t i = 0; i < spans.size (); i++)
		{
			starts.push_back (spans[i].first);
			EXPECT_GE (spans[i].first, i > 0 ? spans[i - 1].second - 1e-9 : 0.) << c.what << ": nothing overlaps";
		}
		EXPECT_EQ (starts, c.starts) << c.what;
		GSelection* selection = rig.view->getSelection ();
		ASSERT_EQ (selection->count (), 2) << c.what << ": the copies alone are selected";
		auto* first = FCast<MEvent> (selection->at (0));
		auto* second = FCast<MEvent> (selection->at (1));
		ASSERT_TRUE (first && second);
		if (first->getStart () > second->getStart ())
			std::swap (first, second);
		EXPECT_NE (first, rig.one);
		EXPECT_DOUBLE_EQ (first->getStart (), c.copyOne) << c.what;
		EXPECT_DOUBLE_EQ (second->getStart (), c.copyTwo) << c.what << ": end to end";
		EXPECT_EQ (first->getVertical (), c.rowOne) << c.what;
		EXPECT_EQ (second->getVertical (), c.rowTwo) << c.what;
		EXPECT_EQ (shown.top / 20, c.rowOne) << c.what << ": the line's row is the first copy's";
		EXPECT_EQ (shown.left + 1, rig.view->pixelAt (c.copyOne)) << c.what << ": the line where the copies land";

		ASSERT_TRUE (rig.project.history ()->undo ());
		EXPECT_EQ (rig.project.bytes (), before) << c.what;
	}
}

// Shuffling, the line stands where the drop puts the dragged block, for a
// move and a copy alike: the held keys make the drop one or the other, and
// the line follows them (a key pressed while the pointer rests moves it).
// A copy goes in at the edge nearest the drop; a move takes its block out
// first, so a later edge comes the block's length closer.
TEST (EventViewerDrops, TheShuffleLineStandsWhereTheBlockLands)
{
	struct Case
	{
		const char* what;
		bool copy;
		UPoint to;
		double lands; ///< where the first of the dropped events starts
	};
	// one 1-3 s and two 4-5 s dragged (3 s of block), three 7-9 s stays.
	const Case cases[] = {
	    {"moved onto three's first half", false, {80, 25}, 4.},
	    {"copied onto three's first half", true, {80, 25}, 7.},
	    {"moved past three", false, {100, 25}, 6.},
	    {"copied past three", true, {100, 25}, 9.},
	    {"moved near the start", false, {12, 25}, 0.},
	    {"copied near the start", true, {12, 25}, 1.},
	};
	for (const Case& c : cases)
	{
		ViewerRig rig;
		ShuffleEditor shuffling (rig);
		rig.select ({rig.one, rig.two});
		const UPoint press (15, 25);
		auto pack = rig.ownPack (press);
		ASSERT_TRUE (rig.view->onDragEnter (press, pack.get ()));
		auto* line = dynamic_cast<MEVShuffleFeedback*> (pack->getFeedback ());
		ASSERT_NE (line, nullptr) << c.what;
		line->move (pack.get (), rig.view, c.to);
		if (c.copy)
		{
			// The copy key pressed with the pointer at rest: the line moves.
			rig.controller.setModifiers (getDragCopyModifier ());
			UPoint unused;
			EXPECT_TRUE (line->computePosition (pack.get (), c.to, unused)) << c.what;
		}
		URect shown;
		line->drawFrame (pack.get (), shown, false);
		rig.view->onDragLeave (c.to, pack.get ());

		EXPECT_EQ (rig.view->dropPack (rig.screen (c.to), pack.get ()), c.copy ? 2 : 1) << c.what;
		rig.controller.setModifiers (0);
		GSelection* selection = rig.view->getSelection ();
		ASSERT_EQ (selection->count (), 2) << c.what;
		double earliest = 1e9;
		for (int32 i = 0; i < selection->count (); i++)
			if (auto* event = FCast<MEvent> (selection->at (i)))
			{
				EXPECT_EQ (event != rig.one && event != rig.two, c.copy) << c.what;
				earliest = std::min (earliest, event->getStart ());
			}
		EXPECT_DOUBLE_EQ (earliest, c.lands) << c.what;
		EXPECT_EQ (shown.left + 1, rig.view->pixelAt (c.lands)) << c.what << ": the line where the block landed";
	}
	{
		// Copied past the context's rows: into the next context, at the
		// edge of its event nearest the drop (2.5 s), not of the first's.
		ViewerRig rig;
		ShuffleEditor shuffling (rig);
		IPtr<MEditContext> b = rig.project.context (rig.project.trackB);
		MTestPart* other = rig.project.put (rig.project.trackB, commandtest::newPart (1.5, 1, u"other"));
		rig.view->addContext (b.get ());
		rig.view->activateContext (rig.a.get (), false);
		rig.view->contextRows = {{rig.a.get (), 0}, {b.get (), 5}};
		rig.select ({rig.two});
		const UPoint press (45, 65), to (40, 125);
		auto pack = rig.ownPack (press);
		ASSERT_TRUE (rig.view->onDragEnter (press, pack.get ()));
		auto* line = dynamic_cast<MEVShuffleFeedback*> (pack->getFeedback ());
		ASSERT_NE (line, nullptr);
		rig.controller.setModifiers (getDragCopyModifier ());
		line->move (pack.get (), rig.view, to);
		URect shown;
		line->drawFrame (pack.get (), shown, false);
		rig.view->onDragLeave (to, pack.get ());
		EXPECT_EQ (rig.view->dropPack (rig.screen (to), pack.get ()), 2);
		rig.controller.setModifiers (0);
		GSelection* selection = rig.view->getSelection ();
		ASSERT_EQ (selection->count (), 1);
		auto* made = FCast<MEvent> (selection->at (0));
		ASSERT_NE (made, nullptr);
		EXPECT_EQ (made->getParentNode (), rig.project.list (rig.project.trackB));
		EXPECT_DOUBLE_EQ (made->getStart (), 2.5);
		EXPECT_DOUBLE_EQ (other->getStart (), 1.5);
		EXPECT_EQ (shown.left + 1, rig.view->pixelAt (2.5)) << "the line where the copy landed";
	}
}

// Nudges: by grid steps left and right (the whole selection stops at 0), by
// rows up and down, a position-locked event never moves and does not stop
// the others; each one step "Nudge".
TEST (EventViewerNudge, GridStepsRowsAndTheFloor)
{
	ViewerRig rig;
	rig.view->setOption (MEventViewer::kNudgeEnabled, true);
	rig.select ({rig.one, rig.two});
	// One grid distance: from a grid position to the next.
	TTime a (secondsDomain, 0.), b (secondsDomain, 1e-6);
	rig.scale->snapToGrid (b, 2, true);
	const double grid = b.seconds () - a.seconds ();
	ASSERT_GT (grid, 0.);
	EXPECT_EQ (rig.send ("Nudge", "Right", true), 1);
	const double moved = rig.one->getStart () - 1.;
	EXPECT_NEAR (moved, grid, 1e-9) << "one grid distance";
	EXPECT_NEAR (rig.two->getStart (), 4. + moved, 1e-9) << "the others by the same distance";
	EXPECT_EQ (rig.steps (), 1);
	auto repeat = adoptPtr (new GAction ("Nudge", "Left"));
	repeat->setIntAttribute ("Repeat", 100000);
	EXPECT_EQ (rig.send (repeat.get (), true), 1);
	EXPECT_DOUBLE_EQ (rig.one->getStart (), 0.) << "held at the earliest time";
	EXPECT_NEAR (rig.two->getStart (), 3., 1e-9) << "moved by the same distance";
	EXPECT_EQ (rig.send ("Nudge", "Left", true), -1) << "at the floor nothing moves";

	rig.two->setEditLock (1);
	EXPECT_EQ (rig.send ("Nudge", "Right", true), 1);
	EXPECT_NEAR (rig.one->getStart (), grid, 1e-9);
	EXPECT_NEAR (rig.two->getStart (), 3., 1e-9) << "position-locked";

	EXPECT_EQ (rig.send ("Nudge", "Down", true), 1);
	EXPECT_EQ (rig.one->getVertical (), 2) << "rows grow downwards here";
	EXPECT_EQ (rig.send ("Nudge", "Up More", true), 1);
	EXPECT_EQ (rig.one->getVertical (), 2) << "ten rows up would pass row 0: that event stays";
	rig.view->setVerticalMoveLocked (true);
	EXPECT_EQ (rig.send ("Nudge", "Up", true), -1);
}

namespace
{

/** Edit methods that count what they were asked and what they did. */
class CountingMethods : public MEditMethods
{
public:
	int32 asked = 0, done = 0;
	int32 interpretCommand (MEditUnit&, GAction& action, bool checkOnly) override
	{
		if (action.getCategory () != ConstString ("Audio"))
			return 0;
		(checkOnly ? asked : done)++;
		return 1;
	}
};

class MethodsViewer : public RowViewer
{
public:
	using RowViewer::RowViewer;
	mutable CountingMethods methods;
	MEditMethods* getEditMethods (MEvent*) const override { return &methods; }
};

} // namespace

// A command of the context's edit methods (the audio table's fades) is
// carried out on "Interpret" and only asked on "CanInterpret": the viewer
// asked on both, answered the fade as done and left the take as it was.
// The editors opened on chosen takes stay the view's.
TEST (EventViewerCommands, TheEditMethodsCarryOutWhatTheyAreGiven)
{
	ViewerRig rig;
	auto* viewer = new MethodsViewer (rig.scale.get ());
	viewer->addContext (rig.a.get ());
	rig.window.addView (viewer);
	auto action = adoptPtr (new GAction ("Audio", "Fade In to Cursor"));
	for (bool perform : {false, true, true})
	{
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (viewer->handleMessage (message.get ()), 1);
	}
	EXPECT_EQ (viewer->methods.asked, 1);
	EXPECT_EQ (viewer->methods.done, 2);
	// The editors opened on the chosen takes are the view's own (the audio
	// table refuses them): not a take chosen here, so none opens.
	auto editors = adoptPtr (new GAction ("Audio", "Open Fade Editors"));
	auto message = adoptPtr (new FMessage ("CanInterpret"));
	message->setObject ("Action", editors.get (), false);
	EXPECT_EQ (viewer->handleMessage (message.get ()), -1);
	EXPECT_EQ (viewer->methods.asked, 1) << "the view answered, not the methods";
}

// The stored editor contexts: one set per context with the container's
// persistent ID; restored in order, passing over unknown IDs and locked
// containers. The editor window opens on the contexts and is known as one.
TEST (EventEditorWindow, StoredContextsReopenOnTheSameEventsAndTheWindowOpens)
{
	ViewerRig rig;
	IPtr<MEditContext> b = rig.project.context (rig.project.trackB);
	FAttributes state;
	ASSERT_TRUE (storeEditorContexts (rig.project.root.get (), {b.get (), rig.a.get ()}, state));
	EXPECT_EQ (state.countList ("ContextList"), 2);
	auto restored = restoreEditorContexts (rig.project.root.get (), state, true);
	ASSERT_EQ (restored.size (), 2u);
	EXPECT_EQ (restored[0]->getContainer (), rig.project.trackB);
	EXPECT_EQ (restored[1]->getContainer (), rig.project.trackA);

	auto unknown = adoptPtr (new FAttributes);
	unknown->setInt ("EventID", 9999);
	state.addSubAttributes ("ContextList", unknown.get ());
	unknown->addRef ();
	rig.project.trackB->setEditLock (4);
	restored = restoreEditorContexts (rig.project.root.get (), state, true);
	ASSERT_EQ (restored.size (), 1u) << "the locked track and the unknown ID are passed over";
	EXPECT_EQ (restored[0]->getContainer (), rig.project.trackA);
	EXPECT_FALSE (storeEditorContexts (rig.project.root.get (), {}, state));

	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get (), b.get ()});
	ASSERT_NE (window, nullptr);
	EXPECT_TRUE (isEventEditorWindow (window));
	MTimeEditController* edit = eventEditorControllerOf (window);
	ASSERT_NE (edit, nullptr);
	EXPECT_EQ (edit->countContexts (), 2);
	EXPECT_EQ (edit->getContext (0), rig.a.get ()) << "the first context is current";
	PEventEditorViewer* viewer = eventEditorViewerOf (window);
	ASSERT_NE (viewer, nullptr);
	EXPECT_NE (FCast<GSelectTool> (viewer->getTool ()), nullptr) << "the mouse selects and drags events";
	EXPECT_NE (edit->getCurrentTool (), viewer->getTool ()) << "the viewer holds a copy of its own";
	EXPECT_GE (viewer->getRowHeight (), PEventEditorViewer::kRowHeight);
	EXPECT_LT (viewer->getHeight () - 2 * viewer->getRowHeight (), 2) << "the rows share the height: no empty band below";
	EXPECT_FALSE (isEventEditorWindow (&rig.window));
	window->doClose (); // the window's own reference goes with it
}

// The editor's Undo and Redo (the window's history, current while it is
// in front) take back and repeat a step on its track: a move of "one" on
// track A, recorded in the project's history as the editor's drags are.
// A step on a track the editor does not show stays out of its Undo.
TEST (EventEditorWindow, UndoInTheEditorTakesBackAStepOnItsTrack)
{
	ViewerRig rig;
	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	MTimeEditController* edit = eventEditorControllerOf (window);
	ASSERT_NE (edit, nullptr);
	GActionProcessorBase* history = edit->getActionProcessor ();
	ASSERT_NE (history, nullptr);
	EXPECT_EQ (window->getActionProcessor (), static_cast<FUnknown*> (history)) << "the window's, current in front";
	MListNode* listA = rig.project.list (rig.project.trackA);
	ASSERT_TRUE (adoptPtr (new MMoveCommand (rig.one, listA, listA, rig.one->getPriority (), 6.))
	                 ->submit (u"Move Events", rig.project.root.get ()));
	ASSERT_NEAR (rig.one->getStart (), 6., 1e-9);
	ASSERT_NE (history->getUndoAction (), nullptr) << "the move is the editor's to undo";
	EXPECT_TRUE (history->undo ());
	EXPECT_NEAR (rig.one->getStart (), 1., 1e-9);
	EXPECT_TRUE (history->redo ());
	EXPECT_NEAR (rig.one->getStart (), 6., 1e-9);

	MTestPart* onB = rig.project.put (rig.project.trackB, commandtest::newPart (2, 1, u"b"));
	MListNode* listB = rig.project.list (rig.project.trackB);
	ASSERT_TRUE (adoptPtr (new MMoveCommand (onB, listB, listB, onB->getPriority (), 8.))
	                 ->submit (u"Move Events", rig.project.root.get ()));
	EXPECT_TRUE (history->undo ()) << "the editor's own step, past the other track's";
	EXPECT_NEAR (rig.one->getStart (), 1., 1e-9);
	EXPECT_NEAR (onB->getStart (), 8., 1e-9);
	window->doClose ();
}

// The editor opens at a size to work in, whatever its rows: the default
// for one track, within the work area; the size it was closed at comes
// back, one kept on a larger screen shrinks into the work area.
TEST (EventEditorWindow, OpensAtAUsableSizeAndKeepsTheSizeItWasClosedAt)
{
	ViewerRig rig;
	FDefaultPool::instance ().removeGroup (kEventEditorSettings, 0);
	const URect area (UDesktop::instance ()->getDefaultWindowArea ());
	auto clientOf = [] (UWindow* window) {
		URect client;
		window->getClientSize (client);
		return UPoint (client.getWidth (), client.getHeight ());
	};
	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	const UPoint first = clientOf (window);
	EXPECT_EQ (first, eventEditorSize (1, area));
	EXPECT_GE (first.y, 300) << "a single track's editor is no strip";
	EXPECT_LE (window->getFrame ().bottom, area.bottom);
	PEventEditorViewer* viewer = eventEditorViewerOf (window);
	ASSERT_NE (viewer, nullptr);
	EXPECT_EQ (viewer->getRowHeight (), viewer->getHeight ()) << "its one row fills it";

	window->setSize (UPoint (640, 360));
	const UPoint resized = clientOf (window);
	window->doClose ();
	window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (clientOf (window), resized);
	window->doClose ();

	FDefaultPool::instance ().findGroup (kEventEditorSettings, 0, true)->setObject ("Size", new UPoint (5000, 4000));
	const UPoint clamped = eventEditorSize (1, area);
	EXPECT_LE (area.left + kEventEditorLeft + clamped.x, area.right);
	EXPECT_LE (area.top + kEventEditorTop + clamped.y, area.bottom);
	FDefaultPool::instance ().removeGroup (kEventEditorSettings, 0);
}

// The viewer scrolls sideways in a scroll view of its own, on the
// controller's scroll value as the ruler: a shown range puts the takes
// under the ruler's times, the wheel with Shift moves them on, and a take
// whose start is scrolled off writes its name at the viewer's left edge
// (as the track area does). Grown taller, the rows still share the height.
namespace
{

/** An editor window on track A: its controller, viewer and the viewer's
 * scroll view (null when one is missing). */
struct OpenedEditor
{
	UWindow* window = nullptr;
	MTimeEditController* edit = nullptr;
	PEventEditorViewer* viewer = nullptr;
	UScrollView* scroller = nullptr;

	explicit OpenedEditor (ViewerRig& rig) : window (openEventEditorWindow (rig.project.root.get (), {rig.a.get ()}))
	{
		edit = eventEditorControllerOf (window);
		viewer = eventEditorViewerOf (window);
		scroller = viewer ? FCast<UScrollView> (viewer->findScrollView (3)) : nullptr;
	}
	bool complete () const { return window && edit && viewer && scroller; }
};

} // namespace

TEST (EventEditorWindow, TheViewerScrollsWithTheRulerAndKeepsATakesNameInView)
{
	ViewerRig rig;
	OpenedEditor opened (rig);
	ASSERT_TRUE (opened.complete ()) << "the viewer scrolls";
	auto [window, edit, viewer, scroller] = opened;
	EXPECT_EQ (scroller->getHorizontalValue (), edit->getHorizontalScrollValue ()) << "with the ruler";

	// 2 to 4 s shown: "one" (1-3 s) starts left of the view, reaches into it.
	ASSERT_TRUE (edit->setVisibleRange (TTime (secondsDomain, 2.), TTime (secondsDomain, 4.), true, false, 0));
	URect shown;
	viewer->getShownRect (shown);
	EXPECT_NEAR (shown.left, viewer->pixelAt (2.), 2);
	// The active-context strip above scrolls with it.
	auto* unit = dynamic_cast<PEditUnitController*> (edit->getUnitController (0));
	ASSERT_NE (unit, nullptr);
	MActiveContextViewer* strip = nullptr;
	for (int32 i = 0; i < unit->countViews () && !strip; i++)
		strip = FCast<MActiveContextViewer> (unit->getView (i));
	ASSERT_NE (strip, nullptr);
	URect stripShown;
	strip->getShownRect (stripShown);
	EXPECT_EQ (stripShown.left, shown.left) << "the strip's blocks under the ruler's times";
	URect take;
	ASSERT_TRUE (viewer->getEventRect (rig.one, rig.a.get (), take));
	ASSERT_LT (take.left, shown.left);
	ASSERT_GT (take.right, shown.left);
	EXPECT_TRUE (viewer->pinsEventNames ());
	MEventDrawState state (rig.one, rig.a.get (), viewer->getEventImage ());
	prepareEventDrawState (state, MEventImageScheme::getInstance (), take, shown, shown);
	ASSERT_TRUE (state.has (MEventDrawState::kNameShown));
	EXPECT_EQ (state.nameRect.left, shown.left + 1) << "the name at the viewer's left edge";

	// A step of the horizontal wheel (Shift and the wheel) scrolls later by
	// a tenth of the view.
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setInt ("Axis", 2);
	wheel->setFloat ("Distance", 1.f);
	const int32 before = edit->getHorizontalScrollValue ()->getValue ();
	EXPECT_EQ (viewer->handleMessage (wheel.get ()), 1);
	EXPECT_EQ (edit->getHorizontalScrollValue ()->getValue (), before + scroller->getVisibleWidth () / 10);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	FMessenger::instance ()->dispatchPending ();
	URect further;
	viewer->getShownRect (further);
	EXPECT_EQ (further.left, shown.left + scroller->getVisibleWidth () / 10);
	EXPECT_EQ (further.getWidth (), shown.getWidth ());

	window->setSize (UPoint (window->getFrame ().getWidth (), window->getFrame ().getHeight () + 200));
	EXPECT_EQ (viewer->getHeight (), scroller->getVisibleHeight ()) << "no empty band below the rows";
	EXPECT_EQ (viewer->getRowHeight (), viewer->getHeight ());
	window->doClose ();
}

// One arrow of the editor's scroll bar (a line command) moves the ruler and
// the takes 16 pixels at any zoom and width: a fifth of the view skipped
// seconds of a take. H zooms in past the samples (a sample of 48 kHz wider
// than eight pixels) down to the scale's own bound, G out to the whole
// range in view, each end holding under a further press.
TEST (EventEditorWindow, AnArrowStepsSixteenPixelsAndTheZoomReachesPastTheSamples)
{
	ViewerRig rig;
	OpenedEditor opened (rig);
	ASSERT_TRUE (opened.complete ());
	auto [window, edit, viewer, scroller] = opened;
	auto* value = FCast<UScrollValue> (edit->getHorizontalScrollValue ());
	ASSERT_NE (value, nullptr);
	PTimeScale* scale = edit->getTimeScale ();
	auto lineStepAfter = [&] () {
		UpdateHandler::instance ()->flushDeferred (nullptr);
		return value->getLineStep ();
	};
	struct Case
	{
		double left, right;
		int32 extraWidth;
	};
	for (const Case& c : {Case {0., 60., 0}, Case {2., 4., 0}, Case {2., 2.01, 300}})
	{
		window->setSize (UPoint (window->getFrame ().getWidth () + c.extraWidth, window->getFrame ().getHeight ()));
		ASSERT_TRUE (edit->setVisibleRange (TTime (secondsDomain, c.left), TTime (secondsDomain, c.right), true, false, 0));
		EXPECT_EQ (lineStepAfter (), PTimeEditController::kTimeLineStep) << c.left << " to " << c.right << " s";
		const int32 before = value->getValue ();
		EXPECT_TRUE (scroller->scrollByLine (1));
		EXPECT_EQ (value->getValue (), before + PTimeEditController::kTimeLineStep);
		if (UView* strip = edit->getZoomStrip ())
		{
			if (UView* bar = strip->getChildAt (0))
			{
				if (auto* arrows = FCast<UBitmapScrollBar> (bar))
				{
					EXPECT_EQ (arrows->getLineStep (), PTimeEditController::kTimeLineStep) << "the strip's arrows";
				}
			}
		}
	}
	// Narrowed, the editor stays where it was deep in the take: the ruler
	// is refitted with the viewer, so its scroll view keeps the range.
	const int32 deep = value->getValue ();
	ASSERT_GT (deep, 100000);
	window->setSize (UPoint (window->getFrame ().getWidth () - 200, window->getFrame ().getHeight ()));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_GT (value->getValue (), deep - 200) << "not back at the first width's end";

	const double samplePixels = 8. / 48000.;
	double previous = scale->getUnitsPerPixel ();
	int32 steps = 0;
	for (; steps < 400; steps++)
	{
		edit->zoomStep (true);
		if (scale->getUnitsPerPixel () == previous)
			break;
		previous = scale->getUnitsPerPixel ();
	}
	EXPECT_LT (steps, 400) << "the zoom in ends somewhere";
	EXPECT_LT (scale->getUnitsPerPixel (), samplePixels / 8.) << "well past eight pixels a sample";
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), scale->getLowerBound ());
	for (steps = 0; steps < 400; steps++)
	{
		edit->zoomStep (false);
		if (scale->getUnitsPerPixel () == previous)
			break;
		previous = scale->getUnitsPerPixel ();
	}
	EXPECT_LT (steps, 400);
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), scale->getMaxUnitsPerPixel ());
	TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	EXPECT_NEAR (left.seconds (), 0., 1e-6);
	const double range = scale->getEnd ().seconds () - scale->getStart ().seconds ();
	EXPECT_NEAR (scale->getUnitsPerPixel () * scroller->getVisibleWidth (), range, range / 100.)
	    << "zoomed out, the whole range fills the viewer";
	window->doClose ();
}

namespace {

/** The custom menu bar view among the window's views, or null. */
UCustomMenuBar* customBarIn (UView* view)
{
	if (auto* bar = FCast<UCustomMenuBar> (view))
		return bar;
	for (int32 i = 0; i < view->countChildren (); i++)
		if (UCustomMenuBar* bar = customBarIn (view->getChildAt (i)))
			return bar;
	return nullptr;
}

/** A new application bar for the controller holding an "Audio" menu of
 * that title with those commands; the menu. */
UMenu* setApplicationAudioMenu (UController& controller, const char16* title, std::initializer_list<const char16*> items)
{
	auto* application = new UMenuBar; // the controller's from here on
	auto* audio = new UMenu (title);
	audio->setName (kEventEditorMenu);
	for (const char16* item : items)
		audio->appendItem (new UCommandMenuItem (item, 0, nullptr));
	application->addMenu (audio);
	controller.setMenuBar (application);
	return audio;
}

} // namespace

// The editor window has a menu bar of its own over its ruler: a copy of the
// application's "Audio" menu (its commands act on the window in front, so
// there on the editor's takes), the window's bar for its keys. Without that
// menu the editor has no bar and the ruler stands at the top.
TEST (EventEditorWindow, ItsOwnBarHoldsACopyOfTheApplicationsAudioMenu)
{
	ViewerRig rig;
	UMenu* audio = setApplicationAudioMenu (rig.controller, u"Audio", {u"Fade In to Cursor", u"Fade Editors..."});
	UMenuBar* application = rig.controller.getMenuBar ();
	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	UMenuBar* own = window->getMenuBar ();
	ASSERT_NE (own, nullptr) << "the window's bar: F10 and Alt reach it";
	EXPECT_NE (own, application);
	UMenu* copy = own->findMenuByName (kEventEditorMenu);
	ASSERT_NE (copy, nullptr);
	EXPECT_NE (copy, audio);
	ASSERT_EQ (copy->countItems (), 2);
	EXPECT_EQ (copy->getItem (1)->getTitle (), String (u"Fade Editors..."));
	PTimeScaleView* ruler = eventEditorControllerOf (window)->getRuler ();
	ASSERT_NE (ruler, nullptr);
	UPoint top (0, 0);
	ruler->localToWindow (top);
	EXPECT_GE (top.y, 20) << "the ruler below the bar";
	window->doClose ();

	rig.controller.setMenuBar (nullptr);
	window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getMenuBar (), nullptr);
	top = UPoint (0, 0);
	eventEditorControllerOf (window)->getRuler ()->localToWindow (top);
	EXPECT_LT (top.y, 4);
	window->doClose ();
}

// The editor's bar follows the application's "Audio" menu at a language
// switch: the copy made as the window opened kept the titles and items of
// that moment. A switch while one of its menus is open takes the new copy
// once the popup is over; the live translator's titles show on its buttons.
TEST (EventEditorWindow, ItsBarFollowsTheApplicationsMenuAtALanguageSwitch)
{
	ViewerRig rig;
	UMenu* audio = setApplicationAudioMenu (rig.controller, u"Audio", {u"Fade In to Cursor"});
	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get ()});
	ASSERT_NE (window, nullptr);
	UCustomMenuBar* view = customBarIn (window);
	ASSERT_NE (view, nullptr);
	auto copyShown = [&] { return view->getMenuBar () ? view->getMenuBar ()->findMenuByName (kEventEditorMenu) : nullptr; };
	ASSERT_NE (copyShown (), nullptr);

	// The application's menu translated for the new language.
	audio->setTitle (u"Ton");
	audio->getItem (0)->setTitle (u"Einblenden bis Cursor");
	LanguageDependents::notifyAll ();
	ASSERT_NE (copyShown (), nullptr);
	EXPECT_EQ (copyShown ()->getTitle (), String (u"Ton"));
	ASSERT_EQ (copyShown ()->countItems (), 1);
	EXPECT_EQ (copyShown ()->getItem (0)->getTitle (), String (u"Einblenden bis Cursor"));
	EXPECT_EQ (window->getMenuBar (), view->getMenuBar ()) << "the window's bar, for its keys, is the new one";
	EXPECT_NE (copyShown (), audio);

	// Rebuilt, one item more; the switch comes while a menu of the bar is
	// open: the open copy stays until its popup is over.
	setApplicationAudioMenu (rig.controller, u"Ton", {u"Einblenden bis Cursor", u"Ausblenden ab Cursor"});
	UMenu* open = copyShown ();
	view->setOpenMenu (open);
	LanguageDependents::notifyAll ();
	EXPECT_EQ (copyShown (), open);
	view->setOpenMenu (nullptr);
	for (int32 pass = 0; pass < 3; pass++)
		FMessenger::instance ()->dispatchPending ();
	ASSERT_NE (copyShown (), nullptr);
	EXPECT_EQ (copyShown ()->countItems (), 2);

	// The live translator's titles on the buttons.
	{
		const uitest::LiveTranslatorScope live ({{u"Ton", u"Klang"}});
		LanguageDependents::notifyAll ();
	}
	UMenuBarButton* button = view->findButtonOf (copyShown ());
	ASSERT_NE (button, nullptr);
	EXPECT_EQ (String (button->getName ()).text8 (), std::string ("Klang"));
	window->doClose ();
	rig.controller.setMenuBar (nullptr);
}

// Events dragged in from another edit view land in the editor on the band
// under the pointer at the snapped time, as one step "Insert" that undo
// takes back to the stored bytes; a selection over two tracks keeps the
// tracks' distance from the band it lands on; a pack of nothing a track
// takes is refused.
TEST (EventEditorWindow, EventsFromAnotherViewLandOnTheBandsUnderThePointerAsOneStep)
{
	ViewerRig rig;
	IPtr<MEditContext> b = rig.project.context (rig.project.trackB);
	MTestPart* onB = rig.project.put (rig.project.trackB, commandtest::newPart (2, 1, u"b"));
	UWindow* window = openEventEditorWindow (rig.project.root.get (), {rig.a.get (), b.get ()});
	ASSERT_NE (window, nullptr);
	PEventEditorViewer* editor = eventEditorViewerOf (window);
	ASSERT_NE (editor, nullptr);
	MListNode* listA = rig.project.list (rig.project.trackA);
	MListNode* listB = rig.project.list (rig.project.trackB);
	auto startsOf = [] (MListNode* list) {
		std::vector<double> out = commandtest::starts (list);
		std::sort (out.begin (), out.end ());
		return out;
	};

	// "one" (1-3 s on track A) onto track B's band at 20 s.
	rig.select ({rig.one});
	auto pack = adoptPtr (new UDragPack (rig.view->getSelection (), rig.view, 0));
	const UPoint onBandB (editor->pixelAt (20.), editor->getRowHeight () + 10);
	EXPECT_TRUE (editor->acceptsDrop (onBandB, pack.get ()));
	TTime landing (secondsDomain, 20.);
	editor->snapTime (landing, onBandB.y, editor, 0);
	const auto before = rig.project.bytes ();
	const int32 steps = rig.steps ();
	const auto startsA = startsOf (listA);
	ASSERT_TRUE (editor->onDrop (onBandB, pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 2);
	EXPECT_EQ (rig.steps (), steps + 1);
	EXPECT_EQ (startsOf (listA), startsA) << "the source track keeps its events";
	const std::vector<double> landedB = startsOf (listB);
	ASSERT_EQ (landedB.size (), 2u);
	EXPECT_NEAR (landedB[1], landing.seconds (), 1e-9);
	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.project.bytes (), before);

	// "one" on A and "b" on B, seen by one view, dropped on A's band at 30 s:
	// each track's copy stays on its own track, 1 s apart as they were.
	// (A view of both tracks giving them rows 0 and 1, as the track list does.)
	struct TrackRows : RowViewer
	{
		using RowViewer::RowViewer;
		MEditContext* second = nullptr;
		int32 getContextRow (MEditContext* context) const override { return context == second ? 1 : 0; }
	};
	auto* both = new TrackRows (rig.scale.get ());
	both->second = b.get ();
	both->addContext (rig.a.get ());
	both->addContext (b.get ());
	rig.window.addView (both);
	GSelection* picked = both->getSelection ();
	picked->add (rig.one);
	picked->add (onB);
	pack = adoptPtr (new UDragPack (picked, both, 0));
	const UPoint onBandA (editor->pixelAt (30.), 10);
	TTime at (secondsDomain, 30.);
	editor->snapTime (at, onBandA.y, editor, 0);
	ASSERT_TRUE (editor->onDrop (onBandA, pack.get ()));
	const std::vector<double> afterA = startsOf (listA);
	const std::vector<double> afterB = startsOf (listB);
	ASSERT_EQ (afterA.size (), startsA.size () + 1);
	ASSERT_EQ (afterB.size (), 2u);
	EXPECT_NEAR (afterA.back (), at.seconds (), 1e-9);
	EXPECT_NEAR (afterB.back (), at.seconds () + 1., 1e-9);
	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.project.bytes (), before);

	// Nothing a track takes: refused, nothing recorded.
	auto nothing = adoptPtr (new GAction ("Edit", "Nothing"));
	auto foreign = adoptPtr (new UDragPack (nothing.get (), rig.elsewhere, 0));
	EXPECT_FALSE (editor->acceptsDrop (onBandA, foreign.get ()));
	EXPECT_FALSE (editor->onDrop (onBandA, foreign.get ()));
	EXPECT_EQ (rig.steps (), steps);
	window->doClose ();
}

// With Shift held, one object dropped on an event is offered to the edit
// methods of the event's context: taken, it is one step "Replace Media"
// that undo takes back to the stored bytes; not on an event, with several
// objects, a transfer matrix or methods that refuse it, nothing happens.
TEST (EventViewerDrops, ShiftOffersOneObjectToTheEventUnderIt)
{
	// Methods that take a GAction named "Clip" by moving the event a row.
	struct Methods : MEditMethods
	{
		bool replaceMedia (MCommandPreparer& preparer, MEvent* event, FUnknown* media) override
		{
			auto* action = FCastUnknown<GAction> (media);
			if (!action || action->getName () != ConstString ("Clip"))
				return false;
			offered = event;
			preparer.addCommand (new MVerticalCommand (event, event->getParentNode (), event->getVertical () + 1));
			return true;
		}
		MEvent* offered = nullptr;
	};
	struct Viewer : RowViewer
	{
		using RowViewer::RowViewer;
		Methods* methods = nullptr;
		MEditMethods* getEditMethods (MEvent* event) const override { return methods; }
	};
	ViewerRig rig;
	Methods methods;
	auto* view = new Viewer (rig.scale.get ());
	view->methods = &methods;
	view->addContext (rig.a.get ());
	rig.window.addView (view);
	rig.controller.setModifiers (1);
	const UPoint onOne (20, 25); // "one": 1-3 s on row 1
	auto clip = adoptPtr (new GAction ("Media", "Clip"));
	const auto before = rig.project.bytes ();
	const int32 steps = rig.steps ();

	struct Case
	{
		const char* what;
		UPoint where;
		const char8* name;
		bool twoObjects;
		int32 answer;
	};
	const Case cases[] = {
	    {"beside every event", UPoint (55, 25), "Clip", false, 0},
	    {"refused by the methods", onOne, "Other", false, 0},
	    {"two objects", onOne, "Clip", true, 0},
	};
	for (const Case& c : cases)
	{
		auto object = adoptPtr (new GAction ("Media", c.name));
		IDataPackage* package = createDataPackage ();
		package->addObject (object.get ());
		if (c.twoObjects)
			package->addObject (clip.get ());
		auto pack = adoptPtr (new UDragPack (package, rig.elsewhere, 0));
		EXPECT_EQ (view->dropOnEvent (c.where, pack.get ()), c.answer) << c.what;
		EXPECT_EQ (rig.steps (), steps) << c.what;
	}
	auto matrix = adoptPtr (new MTransferMatrix);
	auto matrixPack = adoptPtr (new UDragPack (matrix.get (), rig.elsewhere, 0));
	EXPECT_EQ (view->dropOnEvent (onOne, matrixPack.get ()), 0) << "a transfer matrix is placed, not offered";

	auto pack = adoptPtr (new UDragPack (clip.get (), rig.elsewhere, 0));
	ASSERT_TRUE (view->onDrop (onOne, pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 2);
	EXPECT_EQ (methods.offered, rig.one);
	EXPECT_EQ (rig.one->getVertical (), 2);
	EXPECT_EQ (rig.steps (), steps + 1);
	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.project.bytes (), before);
	rig.controller.setModifiers (0);
}

// Context bounds: the current context's span in pixels, its labels on the
// ruler at its start and end (none while the flag is clear, for a
// size-locked container or a track, which spans the project), the hand
// cursor over them; the ruler lets go of the viewer when the viewer goes.
TEST (EventViewerBounds, SpanLabelsAndTheRulersHook)
{
	ViewerRig rig;
	IPtr<MEditContext> inOne = rig.project.context (rig.one); // 1-3 s
	IPtr<MEditContext> inTwo = rig.project.context (rig.two); // 4-5 s
	auto* parts = new RowViewer (rig.scale.get ());
	parts->appendContext (inOne.get ());
	parts->appendContext (inTwo.get ());
	parts->contextRows = {{inOne.get (), 0}, {inTwo.get (), 5}};
	rig.window.addView (parts);
	auto* ruler = new PTimeScaleView (URect (0, 0, 600, 20));
	ruler->setTimeScale (rig.scale.get ());
	rig.window.addView (ruler);
	ruler->setTimeScaleHook (parts->getTimeScaleHook ());
	EXPECT_EQ (parts->getLabelRuler (), ruler);

	int32 left = 0, right = 0;
	ASSERT_TRUE (parts->getContextSpan (inOne.get (), left, right));
	EXPECT_EQ (left, parts->pixelAt (1.));
	EXPECT_EQ (right, parts->pixelAt (3.));
	ASSERT_TRUE (parts->getContextSpan (rig.a.get (), left, right)) << "a track spans the project";
	EXPECT_EQ (left, parts->pixelAt (0.));
	URect start, end;
	EXPECT_FALSE (parts->getContextLabel (ruler, 0, start)) << "without the bounds flag";
	parts->setViewFlags (MEventViewer::kContextBounds);
	String text;
	ASSERT_TRUE (parts->getContextLabel (ruler, 0, start, &text));
	ASSERT_TRUE (parts->getContextLabel (ruler, 1, end));
	EXPECT_EQ (text, String (u"one"));
	EXPECT_EQ (start.left, parts->pixelAt (1.));
	EXPECT_EQ (end.right, parts->pixelAt (3.) + 1);
	EXPECT_EQ (start.bottom, 21);
	EXPECT_EQ (start.getWidth (), end.getWidth ()) << "both as wide as the name and its margins";
	EXPECT_TRUE (parts->updateMouseCursor (ruler, UPoint (start.left + 2, start.top + 2)));
	EXPECT_FALSE (parts->updateMouseCursor (ruler, UPoint (start.left + 2, start.top - 2)));
	EXPECT_FALSE (parts->onContextLabelMouseDown (ruler, UPoint (end.left - 30, end.top + 2))) << "off the labels";

	// Another current context, a size-locked one and a track: their labels.
	parts->MTimeView::activateContext (inTwo.get (), false);
	ASSERT_TRUE (parts->getContextLabel (ruler, 0, start, &text));
	EXPECT_EQ (text, String (u"two"));
	rig.two->setEditLock (2);
	EXPECT_FALSE (parts->getContextLabel (ruler, 0, start)) << "size-locked";
	rig.two->setEditLock (0);
	rig.view->setViewFlags (MEventViewer::kContextBounds);
	EXPECT_FALSE (rig.view->getContextLabel (ruler, 0, start)) << "a track spans the project";

	// The background over black: clear inside the current context ("two",
	// 4-5 s on rows 5 to 9), filled beside it, "one"'s area filled twice.
	parts->setViewFlags (MEventViewer::kContextBounds);
	auto bitmap = adoptPtr (new UBitmap (UPoint (600, 200), 0));
	auto device = adoptPtr (new UOffscreen (bitmap.get ()));
	parts->setDrawDevice (device.get ());
	{
		UDrawPort port (parts);
		port.setBrush (UBrush (UColor (0xFF000000u)));
		port.drawRect (URect (0, 0, 600, 200));
		EXPECT_TRUE (parts->drawBackground (port, URect (0, 0, 600, 200)));
	}
	parts->setDrawDevice (nullptr);
	device = nullptr;
	{
		UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
		auto at = [&] (int32 x, int32 y) { return reinterpret_cast<const uint32*> (access.getRow (y))[x]; };
		const uint32 black = at (45, 150);
		EXPECT_EQ (black & 0xFFFFFFu, 0u) << "inside the current context";
		EXPECT_NE (at (100, 150), black) << "right of its span";
		EXPECT_NE (at (45, 50), black) << "above its rows";
		EXPECT_NE (at (20, 50), at (100, 50)) << "the other context's area is marked";
	}

	ASSERT_TRUE (rig.window.removeView (parts));
	parts->release ();
	EXPECT_EQ (ruler->getTimeScaleHook (), nullptr) << "the viewer let the ruler go";
	ruler->setTimeScale (nullptr);
}

// The active-context strip: a block per context where its container lies
// in its parent, the current one found first under the point; a click makes
// a context current; no handles on a size-locked container.
TEST (ActiveContextViewer, BlocksHitTestsClicksAndHandles)
{
	ViewerRig rig;
	IPtr<MEditContext> inOne = rig.project.context (rig.one);   // 1-3 s
	IPtr<MEditContext> inTwo = rig.project.context (rig.two);   // 4-5 s
	auto* strip = new MActiveContextViewer (URect (0, 0, 600, 20));
	strip->setTimeScale (rig.scale.get ());
	strip->appendContext (inOne.get ());
	strip->appendContext (inTwo.get ());
	rig.window.addView (strip);
	URect block;
	ASSERT_TRUE (strip->getEventRect (rig.one, inOne->getParent (), block));
	EXPECT_EQ (block, URect (10, 0, 30, 18));
	EXPECT_EQ (strip->contextAt (UPoint (20, 5)), inOne.get ());
	EXPECT_EQ (strip->contextAt (UPoint (45, 5)), inTwo.get ());
	EXPECT_EQ (strip->contextAt (UPoint (35, 5)), nullptr);
	bool left = false;
	EXPECT_TRUE (strip->onSizeHandle (inOne.get (), UPoint (11, 5), left));
	EXPECT_TRUE (left);
	EXPECT_TRUE (strip->onSizeHandle (inOne.get (), UPoint (29, 5), left));
	EXPECT_FALSE (left) << "the end handle";
	EXPECT_FALSE (strip->onSizeHandle (inOne.get (), UPoint (31, 5), left)) << "beyond the block";
	rig.one->setEditLock (2);
	EXPECT_FALSE (strip->onSizeHandle (inOne.get (), UPoint (11, 5), left)) << "size-locked";
	auto image = IPtr<GManipulator>::adopt (strip->getEventImage ()->createManipulator (nullptr, UPoint (45, 5)));
	EXPECT_NE (image, nullptr);
	EXPECT_EQ (strip->getContext (), inTwo.get ()) << "the click made it current";
	strip->setTimeScale (nullptr);
}

// Range edits on a range selection from 1.5 s to 4.5 s over every row: each
// one step, undo giving the stored bytes back; "Delete" leaves an empty
// range at its start; a range drop moves what lay in it.
TEST (EventViewerRanges, EachRangeEditIsOneUndoStep)
{
	const char8* names[] = {"Split Range", "Delete Time", "Cut Time", "InsertSilence", "Crop Range", "Delete", "Cut"};
	for (const char8* name : names)
	{
		ViewerRig rig;
		auto tool = adoptPtr (new PRangeSelectTool);
		rig.view->setTool (tool.get ());
		auto* range = FCast<PRangeSelection> (rig.view->getSelection ());
		ASSERT_NE (range, nullptr) << name;
		range->setAllTracks (true);
		range->select (TTime (secondsDomain, 1.5), TTime (secondsDomain, 4.5));
		const auto before = rig.project.bytes ();
		EXPECT_EQ (rig.send ("Edit", name, false), 1) << name;
		EXPECT_EQ (rig.project.bytes (), before) << name << ": the query changed the project";
		EXPECT_EQ (rig.send ("Edit", name, true), 1) << name;
		EXPECT_EQ (rig.steps (), 1) << name;
		EXPECT_NE (rig.project.bytes (), before) << name << " changed nothing";
		if (std::string (name) == "Delete")
		{
			TTime start, end;
			range->getRange (start, end);
			EXPECT_DOUBLE_EQ (end.seconds (), start.seconds ()) << "an empty range at the start";
			EXPECT_DOUBLE_EQ (start.seconds (), 1.5);
		}
		ASSERT_TRUE (rig.project.history ()->undo ()) << name;
		EXPECT_EQ (rig.project.bytes (), before) << name;
		rig.view->setTool (nullptr);
	}
	{
		ViewerRig rig;
		auto tool = adoptPtr (new PRangeSelectTool);
		rig.view->setTool (tool.get ());
		auto* range = FCast<PRangeSelection> (rig.view->getSelection ());
		range->setAllTracks (true);
		range->select (TTime (secondsDomain, 4.), TTime (secondsDomain, 5.));
		const auto before = rig.project.bytes ();
		auto move = rig.drop ("Move", UPoint (45, 65), UPoint (200, 65));
		EXPECT_EQ (rig.send (move.get (), true), 1);
		EXPECT_EQ (rig.steps (), 1);
		EXPECT_NE (rig.project.bytes (), before);
		TTime start, end;
		range->getRange (start, end);
		EXPECT_NEAR (start.seconds (), 20., 1e-9) << "the range's start lands on the drop time";
		ASSERT_TRUE (rig.project.history ()->undo ());
		EXPECT_EQ (rig.project.bytes (), before);
		rig.view->setTool (nullptr);
	}
}

// Split at Cursor and Split Loop in an editor of a part that starts later
// than the project's start cut at the cursor's and the locators' places in
// the project, wherever the part lies.
TEST (EventViewerRanges, SplitAtCursorInsideALaterPartCutsAtTheCursor)
{
	for (const bool loop : {false, true})
	{
		ViewerRig rig;
		MTestPart* outer = rig.put (10, 10, 0, u"outer");
		MTestPart* inner = rig.project.put (outer, commandtest::newPart (1, 4, u"inner"));
		IPtr<MEditContext> inside = rig.project.context (outer);
		rig.view->removeContext (rig.a.get ());
		rig.view->addContext (inside.get ());
		rig.view->cursor = 12.;
		rig.view->loopLeft = 12., rig.view->loopRight = 13.;
		EXPECT_EQ (rig.send ("Edit", loop ? "Split Loop" : "Split at Cursor", true), 2) << loop;
		MDataNode* node = outer->getChildNode ();
		ASSERT_EQ (node->countChildren (), loop ? 3 : 2) << loop << ": the inner part cut";
		std::vector<double> starts;
		for (int32 i = 0; i < node->countChildren (); i++)
			starts.push_back (inside->getGlobalStart (node->childAt (i)));
		std::sort (starts.begin (), starts.end ());
		EXPECT_DOUBLE_EQ (starts[1], 12.) << loop;
		if (loop)
		{
			EXPECT_DOUBLE_EQ (starts[2], 13.);
		}
		(void)inner;
	}
}

// Split at Cursor with a selected take whose cut falls inside its crossfade
// cannot split it (the split would drop the piece in the crossfade): the
// take was passed over untold while another selected part split. Now the
// whole split is refused and told once; with only the part selected it
// splits as ever.
TEST (EventViewerRanges, SplitAtCursorOverASelectedCrossfadeIsRefusedAndTold)
{
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const bool takeSelected : {true, false})
	{
		told.clear ();
		ViewerRig rig;
		MTestPart* four = rig.put (5, 2, 2, u"four");
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (size_t (44100 * 10), 100);
		memory->write (int32 (frames.size ()), frames.data ());
		auto clip = adoptPtr (new PAudioClip (memory.get ()));
		// Takes 2-6 s and 5-9 s, crossfaded over 5-6 s.
		MAudioEvent* takes[2] = {new MAudioEvent (clip.get ()), new MAudioEvent (clip.get ())};
		for (int32 i = 0; i < 2; i++)
		{
			takes[i]->setStart (i == 0 ? 2. : 5.);
			takes[i]->setLength (44100. * 4.);
			rig.project.put (rig.project.trackA, takes[i]);
		}
		takes[0]->linkCrossfadePartner (takes[1]);
		if (takeSelected)
			rig.select ({four, takes[0]});
		else
			rig.select ({four});
		rig.view->cursor = 5.5;
		const auto before = rig.project.bytes ();
		EXPECT_EQ (rig.send ("Edit", "Split at Cursor", true), takeSelected ? -1 : 2) << takeSelected;
		ASSERT_EQ (told.size (), takeSelected ? 1u : 0u) << takeSelected;
		if (takeSelected)
		{
			EXPECT_NE (told[0].find (u"inside a crossfade"), std::u16string::npos);
			EXPECT_EQ (rig.project.bytes (), before) << "nothing changed";
			EXPECT_EQ (rig.steps (), 0);
		}
		else
			EXPECT_EQ (rig.steps (), 1) << "the part split";
	}
}

// Time inserted on a range is one step for every context or none: a split
// at the time made while a later event may not move (its position locked)
// left the split's tail moved and the rest behind it standing, answered as
// done. Now the whole step is refused and the project stays as it was.
// Deleted time alike: it moved the locked part earlier.
TEST (EventViewerRanges, InsertedOrDeletedTimeIsRefusedWholeWhereAnEventCannotMove)
{
	const struct
	{
		const char* what;
		const char8* command;
		bool lockTwo;
		int32 answer;
		double one, two, three; // the three parts' starts afterwards
	} cases[] = {
	    {"nothing locked", "InsertSilence", false, 1, 1., 5., 8.},
	    {"the part after the time locked", "InsertSilence", true, -1, 1., 4., 7.},
	    {"nothing locked, deleted", "Delete Time", false, 1, 1., 3., 6.},
	    {"the part after the time locked, deleted", "Delete Time", true, -1, 1., 4., 7.},
	};
	// The refusal is told once, by the lock (it was a silent nothing).
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const auto& c : cases)
	{
		told.clear ();
		ViewerRig rig;
		auto tool = adoptPtr (new PRangeSelectTool);
		rig.view->setTool (tool.get ());
		auto* range = FCast<PRangeSelection> (rig.view->getSelection ());
		ASSERT_NE (range, nullptr);
		range->setAllTracks (true);
		range->select (TTime (secondsDomain, 2.), TTime (secondsDomain, 3.));
		if (c.lockTwo)
			rig.two->setEditLock (1);
		const auto before = rig.project.bytes ();
		EXPECT_EQ (rig.send ("Edit", c.command, true), c.answer) << c.what;
		EXPECT_EQ (rig.steps (), c.answer == 1 ? 1 : 0) << c.what;
		if (c.answer != 1)
		{
			EXPECT_EQ (rig.project.bytes (), before) << c.what << ": nothing changed";
		}
		EXPECT_DOUBLE_EQ (rig.one->getStart (), c.one) << c.what;
		EXPECT_DOUBLE_EQ (rig.two->getStart (), c.two) << c.what;
		EXPECT_DOUBLE_EQ (rig.three->getStart (), c.three) << c.what;
		EXPECT_EQ (told.size (), c.answer == 1 ? 0u : 1u) << c.what;
		if (!told.empty ())
		{
			EXPECT_NE (told[0].find (u"is locked"), std::u16string::npos) << c.what;
		}
		rig.view->setTool (nullptr);
	}
}
