/*
 * Runs drags through the pack in a headless environment and checks what views, feedback objects
 * and observers hear, and in which order. Scripted views and feedbacks write to one shared log,
 * which tests compare as an exact sequence; observers count their calls or relay them to a
 * controller. Most tests play the platform themselves: a drag enters a window, takes steps, then
 * ends by a drop or an exit. The last test instead queues mouse events and lets the system drag
 * run them. Packs come either from the platform path, where the test holds no reference, or from
 * the program path, where it owns one.
 */
#include "ui/dnd/udragpack.h"
#include "ui/desktop/uoverlaywindow.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/uglobaldragobserverview.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

/** A view that records the drag calls it hears and answers as scripted. */
class DropTarget : public UView
{
public:
	// The log is held by reference and shared by several views, so that one sequence shows the
	// order of calls across them; it has to outlive every call that writes to it.
	DropTarget (const URect& frame, const char* name, Log& log) : UView (frame), tag (name), log (log) {}

	// With false the view still logs the entry but does not become the target, and the pack goes
	// on to the parent view.
	bool enters = true;
	bool accepts = true;
	bool drops = true;
	// Given away at the first entry that is not refused, then cleared: the pack owns the feedback
	// from there and deletes it, so a later entry must not hand over the same pointer.
	IDragFeedback* feedbackToGive = nullptr;
	std::vector<UPoint> overPoints;

	bool onDragEnter (const UPoint& where, UDragPack* pack) override
	{
		// Logged before the answer, so refused entries show in the expected sequences too.
		log.push_back (tag + ".enter");
		if (enters && feedbackToGive)
		{
			pack->setFeedback (feedbackToGive);
			feedbackToGive = nullptr;
		}
		return enters;
	}
	bool onDragOver (const UPoint& where, UDragPack* pack) override
	{
		// Steps go to their own list and not to the log, which keeps the log's sequence
		// independent of how many steps a test makes.
		overPoints.push_back (where);
		return accepts;
	}
	bool onDragLeave (const UPoint& where, UDragPack* pack) override
	{
		log.push_back (tag + ".leave");
		return true;
	}
	bool onDrop (const UPoint& where, UDragPack* pack) override
	{
		log.push_back (tag + ".drop");
		return drops;
	}
	int32 handleMessage (FMessage* message) override
	{
		// Agrees to "AllowDragConstrain" alone; any other message gets 0 and does not reach the
		// base class.
		return std::string (message->getId ()) == "AllowDragConstrain" ? 1 : 0;
	}

private:
	std::string tag;
	Log& log;
};

/** A feedback that records what the pack does with it. */
class RecordingFeedback : public IDragFeedback
{
public:
	RecordingFeedback (const char* name, Log& log) : tag (name), log (log) {}
	// The entry proves when the pack gives the feedback up, since no test deletes one itself.
	~RecordingFeedback () override { log.push_back (tag + ".deleted"); }
	void show (UDragPack*, UView*) override { log.push_back (tag + ".show"); }
	void hide (UDragPack*, UView*) override { log.push_back (tag + ".hide"); }
	void move (UDragPack*, UView*, const UPoint&) override { log.push_back (tag + ".move"); }
	// Differs from the base class, which answers true, so scrolling gives no reason to hide this
	// feedback.
	bool hidesWhileScrolling () override { return false; }

private:
	std::string tag;
	Log& log;
};

/** An observer that counts what it hears. */
class CountingObserver : public CmObject, public IGlobalDragObserver
{
public:
	DECLARE_ABSTRACT_CMCLASS (CountingObserver, CmObject)
	int32 started = 0, finished = 0, changed = 0;
	// The interface declares these three methods without a body; sending them to CmObject leaves
	// one reference count, whichever base a pointer is held through.
	tresult queryInterface (const TUID _iid, void** obj) override { return CmObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	void dragStarted (UDragPack*) override { started++; }
	void dragFinished (UDragPack*) override { finished++; }
	void dragPackChanged (UDragPack*) override { changed++; }
};
DEFINE_ABSTRACT_FCLASS (CountingObserver, &CmObject::metaClass, 0);

/** A window root of 200 x 200 with targets, a controller and a clean
 * observer list. */
struct DragScope : uitest::HeadlessScope
{
	// Declared before the window, so it is built first and destroyed last. Its mouse-down point
	// becomes the start point of packs made from a source view.
	UController controller {1};
	IPtr<uitest::TestWindowView> window = IPtr<uitest::TestWindowView>::adopt (
	    new uitest::TestWindowView (URect (0, 0, 200, 200)));
	Log log;

	// This root is never opened as a real window, so the shown flag is set by hand.
	DragScope () { window->setFlag (UView::kShown, true); }
	// Tests register observers without removing them. The list's reference keeps them alive after
	// the test's own pointer has gone, and without this call they would hear the drags of later
	// tests.
	~DragScope () { deleteGlobalDragObservers (); }

	// The frame is in the parent's coordinates. The pointer is borrowed while the view sits in its
	// parent; a test that removes the view must release it.
	DropTarget* addTarget (UView* parent, const URect& frame, const char* name)
	{
		auto* target = new DropTarget (frame, name, log);
		parent->addView (target);
		return target;
	}
};

// The result carries one reference, which the caller must adopt or pass to a pack that takes it
// over.
IDataSource* textPackage (const char* text)
{
	IDataPackage* package = createDataPackage ();
	package->setText (String (text));
	return package;
}

} // namespace

TEST (DragPacks, PlatformDragIsACopyAndEndsWithItsExit)
{
	DragScope scope;
	DropTarget* target = scope.addTarget (scope.window.get (), URect (10, 10, 100, 100), "t");
	auto observer = IPtr<CountingObserver>::adopt (new CountingObserver);
	registerGlobalDragObserver (observer.get ());

	auto data = IPtr<IDataSource>::adopt (textPackage ("x"));
	// No pack is current, so one is made for the platform. The test holds no reference to it: the
	// pointer is good only until the drag ends, and after the drop only the static getCurrent may
	// be asked.
	UDragPack* pack = UDragPack::dragEnter (data.get (), scope.window.get (), UPoint (20, 20));
	EXPECT_EQ (UDragPack::getCurrent (), pack);
	EXPECT_TRUE (pack->isExternal ());
	EXPECT_EQ (observer->started, 1);
	pack->dragUpdate (UPoint (20, 20), 0, false);
	EXPECT_EQ (pack->getTargetView (), target);
	EXPECT_TRUE (pack->isAccepted ());
	EXPECT_TRUE (pack->isCopy ());
	pack->dragUpdate (UPoint (30, 30), 0x4, false);
	EXPECT_TRUE (pack->isCopy ()) << "whatever the modifiers";
	ASSERT_FALSE (target->overPoints.empty ());
	// The target starts at (10, 10) in a window at the origin, so the screen point (30, 30)
	// reaches it as (20, 20).
	EXPECT_EQ (target->overPoints.back (), UPoint (20, 20)) << "target coordinates";

	EXPECT_EQ (pack->drop (UPoint (30, 30), -1), 1);
	EXPECT_EQ (observer->finished, 1);
	EXPECT_EQ (UDragPack::getCurrent (), nullptr) << "the platform pack ended with its exit";
	// The drop comes before the leave: the target hears the leave even when it has taken the data.
	EXPECT_EQ (scope.log, (Log {"t.enter", "t.drop", "t.leave"}));
}

TEST (DragPacks, TargetsRefusingEntryArePassedOverAndFeedbackBelongsToItsTarget)
{
	DragScope scope;
	DropTarget* outer = scope.addTarget (scope.window.get (), URect (0, 0, 100, 100), "outer");
	DropTarget* inner = scope.addTarget (outer, URect (10, 10, 50, 50), "inner");
	DropTarget* other = scope.addTarget (scope.window.get (), URect (120, 0, 200, 100), "other");
	inner->enters = false;
	outer->feedbackToGive = new RecordingFeedback ("f1", scope.log);
	other->feedbackToGive = new RecordingFeedback ("f2", scope.log);

	// A pack built by the program is current at once, so the dragEnter below takes this one
	// instead of making another. The test's own reference keeps it usable after the drop.
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (textPackage ("x"), scope.window.get (), 0));
	UDragPack::dragEnter (pack->getData (), scope.window.get (), UPoint (20, 20));
	// The point lies in both views. The inner one is asked first and refuses, so the outer one
	// becomes the target.
	pack->dragUpdate (UPoint (20, 20), 0, false);
	EXPECT_EQ (pack->getTargetView (), outer);
	pack->dragUpdate (UPoint (130, 20), 0, false);
	EXPECT_EQ (pack->getTargetView (), other);
	// The old target hears its leave while its feedback is still showing; the feedback is then
	// hidden and deleted, and only after that is the new view asked to enter.
	EXPECT_EQ (scope.log, (Log {"inner.enter", "outer.enter", "f1.show", "outer.leave", "f1.hide", "f1.deleted",
	                            "other.enter", "f2.show"}));

	// A target that goes drops out; the next step searches again.
	other->feedbackToGive = nullptr;
	scope.window->removeView (other);
	// Releases the reference left over from the removal. The pack must have dropped its target
	// pointer by the next step, or it would call a view that is gone.
	other->release ();
	pack->dragUpdate (UPoint (20, 20), 0, false);
	EXPECT_EQ (pack->getTargetView (), outer);

	// A refused drop answers 0 and ends the drag.
	outer->drops = false;
	EXPECT_EQ (pack->drop (UPoint (20, 20), 0), 0);
	EXPECT_EQ (pack->getTargetView (), nullptr);
}

// A target below the window's top keeps the drag as long as the pointer is
// over it (its lower part too): the feedback moves, nothing leaves or
// enters again; past its bottom edge the drag leaves it.
TEST (DragPacks, ATargetLowerInTheWindowKeepsTheDragDownToItsBottom)
{
	DragScope scope;
	DropTarget* target = scope.addTarget (scope.window.get (), URect (10, 100, 190, 190), "t");
	target->feedbackToGive = new RecordingFeedback ("f", scope.log);
	auto data = IPtr<IDataSource>::adopt (textPackage ("x"));
	UDragPack* pack = UDragPack::dragEnter (data.get (), scope.window.get (), UPoint (20, 110));
	pack->dragUpdate (UPoint (20, 110), 0, false);
	ASSERT_EQ (pack->getTargetView (), target);
	for (int32 y : {140, 170, 185})
		pack->dragUpdate (UPoint (20, y), 0, false);
	EXPECT_EQ (pack->getTargetView (), target);
	EXPECT_EQ (scope.log, (Log {"t.enter", "f.show", "f.move", "f.move", "f.move"}));
	ASSERT_FALSE (target->overPoints.empty ());
	// The last step (20, 185) less the target's origin (10, 100) gives (10, 85).
	EXPECT_EQ (target->overPoints.back (), UPoint (10, 85)) << "target coordinates";
	// y 195 is past the target's bottom at 190 but still inside the window of 200, so the target
	// is lost while the drag itself goes on.
	pack->dragUpdate (UPoint (20, 195), 0, false);
	EXPECT_EQ (pack->getTargetView (), nullptr);
	EXPECT_EQ (scope.log.back (), "f.deleted");
	// Having no target does not end the drag; the exit does, by releasing the reference taken on
	// entry.
	pack->dragExit (UPoint (20, 195));
	EXPECT_EQ (UDragPack::getCurrent (), nullptr);
}

TEST (DragPacks, CopyFollowsOptionAndFeedbackRedraws)
{
	DragScope scope;
	DropTarget* target = scope.addTarget (scope.window.get (), URect (0, 0, 100, 100), "t");
	target->feedbackToGive = new RecordingFeedback ("f", scope.log);
	auto pack = IPtr<UDragPack>::adopt (
	    new UDragPack (textPackage ("x"), scope.window.get (), UDragPack::kOptionCopyByModifier));
	UDragPack::dragEnter (pack->getData (), scope.window.get (), UPoint (20, 20));
	pack->dragUpdate (UPoint (20, 20), 0x2, false);
	EXPECT_TRUE (pack->isCopy ());
	pack->dragUpdate (UPoint (20, 20), 0x2, false);
	// The pointer rests at (20, 20) in all three steps and only the modifiers change in the last.
	// The size taken here makes sure the final f.move was written by that step and not by an
	// earlier one.
	size_t before = scope.log.size ();
	pack->dragUpdate (UPoint (20, 20), 0, false);
	EXPECT_FALSE (pack->isCopy ());
	ASSERT_GT (scope.log.size (), before);
	EXPECT_EQ (scope.log.back (), "f.move") << "the feedback redraws for the new mode";
	pack->dragExit (UPoint (20, 20));
}

TEST (DragPacks, ConstraintHoldsTheMovementToOneAxis)
{
	DragScope scope;
	DropTarget* target = scope.addTarget (scope.window.get (), URect (0, 0, 200, 200), "t");
	struct Case
	{
		const char* what;
		int32 options;
		int32 modifiers; // held during the steps
		UPoint step;
		UPoint expected; // where the target hears the step
	};
	// All movement is measured from the start point (50, 50). The step to (90, 55) goes 40 across
	// and 5 down, so y is held at 50; the step to (52, 90) goes 2 across and 40 down, so x is held
	// at 50. The target fills the window, so its coordinates equal the screen's.
	const Case cases[] = {
	    {"vertical, forced", UDragPack::kOptionVertical | UDragPack::kOptionForceConstrain, 0, UPoint (90, 80),
	     UPoint (50, 80)},
	    {"either axis, Command, mostly horizontal", UDragPack::kOptionVertical | UDragPack::kOptionHorizontal, 0x4,
	     UPoint (90, 55), UPoint (90, 50)},
	    {"either axis, Command, mostly vertical", UDragPack::kOptionVertical | UDragPack::kOptionHorizontal, 0x4,
	     UPoint (52, 90), UPoint (50, 90)},
	    {"either axis, no Command", UDragPack::kOptionVertical | UDragPack::kOptionHorizontal, 0, UPoint (90, 55),
	     UPoint (90, 55)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Must come before the pack is built, because the constructor takes the start point from
		// here.
		scope.controller.setMouseDown (Point (50, 50), 1);
		auto pack = IPtr<UDragPack>::adopt (new UDragPack (textPackage ("x"), target, c.options));
		UDragPack::dragEnter (pack->getData (), scope.window.get (), UPoint (50, 50));
		pack->dragUpdate (UPoint (50, 50), c.modifiers, false);
		pack->dragUpdate (c.step, c.modifiers, false);
		EXPECT_EQ (target->overPoints.back (), c.expected);
		if (c.modifiers)
		{
			// Releasing Command frees both axes.
			pack->dragUpdate (UPoint (95, 95), 0, false);
			EXPECT_EQ (target->overPoints.back (), UPoint (95, 95));
		}
		// Ends the drag of this case and gives back the reference of dragEnter before the next
		// case builds its own pack.
		pack->dragExit (c.step);
	}
}

TEST (DragPacks, DataObjectsAndTheSystemDrag)
{
	DragScope scope;
	auto observer = IPtr<CountingObserver>::adopt (new CountingObserver);
	registerGlobalDragObserver (observer.get ());
	auto text = IPtr<CmString>::adopt (new CmString ("obj"));
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (text.get (), scope.window.get (), 0));
	EXPECT_EQ (pack->countObjects (), 1);
	EXPECT_EQ (pack->getObject (0, "CmString"), text.get ());
	EXPECT_EQ (pack->getObject (0, "FPath"), nullptr);
	// Adopted because getObjectAs hands out a reference, unlike getObject above, whose result is
	// borrowed. A CmString already is a CmObject, so the object itself comes back unconverted.
	auto same = IPtr<CmObject>::adopt (pack->getObjectAs (0, "CmObject"));
	EXPECT_EQ (same.get (), text.get ());

	// The same data again leaves one reference.
	IDataSource* data = pack->getData ();
	// This extra reference is the one setData takes over and releases again, as the data is
	// already the pack's. The addRef and release pair below then reads the count: 1 to 2 and back
	// to 1.
	data->addRef ();
	pack->setData (data);
	data->addRef ();
	EXPECT_EQ (data->release (), 1u);

	HeadlessServices::setDragResult (3);
	EXPECT_EQ (pack->doDrag (), 3);
	ASSERT_EQ (HeadlessServices::getDrags ().size (), 1u);
	EXPECT_EQ (HeadlessServices::getDrags ()[0].source, scope.window.get ());
	// Asked again, since doDrag has put a converter around the package. The converter still
	// answers with the original object.
	auto* converter = dynamic_cast<UDataConverter*> (pack->getData ());
	ASSERT_TRUE (converter);
	EXPECT_EQ (converter->getObject (0), text.get ());

	// Replacing the data inside a window tells the observers.
	UDragPack::dragEnter (pack->getData (), scope.window.get (), UPoint (1, 1));
	pack->setData (textPackage ("y"));
	EXPECT_EQ (observer->changed, 1);
	pack->dragExit (UPoint (1, 1));
	// The cast chooses between the constructors for a data source and for an object; a bare
	// nullptr would fit both.
	UDragPack empty (static_cast<IDataSource*> (nullptr), nullptr, 0);
	EXPECT_EQ (empty.doDrag (), 0);
}

TEST (DragPacks, ObserverViewRelaysDragsToItsController)
{
	DragScope scope;
	struct Handler : FController
	{
		std::vector<std::string> heard;
		int32 handleMessage (FMessage* message) override
		{
			heard.push_back (message->getId ());
			return 1;
		}
	};
	auto handler = IPtr<Handler>::adopt (new Handler);
	auto* view = new UGlobalDragObserverView (URect (0, 0, 100, 100), handler.get ());
	scope.window->addView (view);
	view->attached (scope.window.get ());

	auto pack = IPtr<UDragPack>::adopt (new UDragPack (textPackage ("x"), scope.window.get (), 0));
	UDragPack::dragEnter (pack->getData (), scope.window.get (), UPoint (5, 5));
	pack->dragUpdate (UPoint (5, 5), 0, false);
	EXPECT_EQ (pack->drop (UPoint (5, 5), 0), 2);
	// Two sources mix here: the started and finished messages come from observing every drag, the
	// others from the view being the target. The finish is reported after the drop but before the
	// target's leave.
	EXPECT_EQ (handler->heard, (std::vector<std::string> {"GDOVDragStarted", "GDOVOnDragEnter", "GDOVOnDragInside",
	                                                      "GDOVOnDrop", "GDOVDragFinished", "GDOVOnDragLeave"}));

	// Detached, it hears no drag of the program; attached again, it does.
	view->detached (scope.window.get ());
	handler->heard.clear ();
	// With no window and a point far outside the view, nothing can reach it as a target; only its
	// role as an observer is tested.
	UDragPack::dragEnter (pack->getData (), nullptr, UPoint (500, 500));
	pack->dragExit (UPoint (500, 500));
	EXPECT_TRUE (handler->heard.empty ());
	view->attached (scope.window.get ());
	UDragPack::dragEnter (pack->getData (), nullptr, UPoint (500, 500));
	pack->dragExit (UPoint (500, 500));
	EXPECT_EQ (handler->heard, (std::vector<std::string> {"GDOVDragStarted", "GDOVDragFinished"}));
}

TEST (DragPacks, StandardFeedbackLabelStaysInsideTheView)
{
	DragScope scope;
	DropTarget* target = scope.addTarget (scope.window.get (), URect (0, 0, 150, 150), "t");
	UStandardDragFeedback feedback;
	feedback.setText (u"one\ntwo\nthree");
	feedback.drawLabel (target, UPoint (20, 10));
	const URect area = feedback.getDrawnArea ();
	// The label would begin above the view, so it is moved down to 0. Its left edge is the point's
	// 20 plus the default label offset of 2.
	EXPECT_EQ (area.top, 0) << "three lines above a point 10 pixels down start at the top edge";
	EXPECT_EQ (area.left, 22);
	EXPECT_GT (area.getHeight (), 0);
	EXPECT_TRUE (feedback.getOverlay ().getDirty ().containsRect (area)) << "drawn on the overlay";
	ASSERT_NE (feedback.getOverlay ().getOverlayWindow (), nullptr);
	// Emptied so that the check below sees only what hiding the label invalidates.
	scope.window->invalid.clear ();
	feedback.hide (nullptr, target);
	EXPECT_TRUE (feedback.getDrawnArea ().isEmpty ());
	EXPECT_TRUE (feedback.getOverlay ().getDirty ().isEmpty ()) << "erased from the overlay";
	EXPECT_TRUE (scope.window->invalid.empty ()) << "the view below is not drawn again";

	UStandardDragFeedback empty;
	// Without text there is nothing to draw, and the drawn area stays empty.
	empty.drawLabel (target, UPoint (20, 10));
	EXPECT_TRUE (empty.getDrawnArea ().isEmpty ());
}

// A drag resting near the bottom edge of a scroll view scrolls it a step
// (margin 20: the square around the mouse comes into view), and not for a
// target that refuses drag scrolling.
TEST (DragPacks, DragsNearAnEdgeScrollTheScrollView)
{
	DragScope scope;
	for (bool refuses : {false, true})
	{
		auto* view = new UScrollView (URect (0, 0, 200, 100), 0, nullptr, 0);
		scope.window->addView (view);
		// Ten times as high as the scroll view, which leaves room to scroll.
		auto* target = new DropTarget (URect (0, 0, 200, 1000), "rows", scope.log);
		view->setClientView (target);
		target->setFlag (UView::kNoDragScroll, refuses);
		scope.window->knowsMouse = true;
		// The same point as the drag's steps, so the window and the drag agree on where the mouse
		// rests.
		scope.window->mouse = UPoint (50, 95);
		auto data = IPtr<IDataSource>::adopt (textPackage ("take"));
		UDragPack* pack = UDragPack::dragEnter (data.get (), scope.window.get (), UPoint (50, 95));
		pack->dragUpdate (UPoint (50, 95), 0, false);
		EXPECT_EQ (view->getVerticalPosition (), 0) << "the step that finds the target does not scroll";
		pack->dragUpdate (UPoint (50, 95), 0, false);
		// The mouse at 95 plus the margin of 20 needs 115 to be visible, 15 more than the 100
		// shown. On the next step the mouse is over row 110, which needs 130, so the position
		// becomes 30. Each call scrolls once because repeat is false.
		EXPECT_EQ (view->getVerticalPosition (), refuses ? 0 : 15) << refuses;
		pack->dragUpdate (UPoint (50, 95), 0, false);
		EXPECT_EQ (view->getVerticalPosition (), refuses ? 0 : 30) << "resting there scrolls on";
		pack->dragExit (UPoint (50, 95));
		scope.window->removeView (view);
		view->release ();
	}
}

// Drags run in process on request: the queued moves and the release go to
// the drag, which enters and leaves the windows under the pointer and drops
// at the release; a release outside every window drops nothing.
TEST (DragPacks, InProcessDragsCrossWindowsAndDropAtTheRelease)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	Log log;
	// The windows span x 100 to 300 and 400 to 600; the gap between them serves the release
	// outside every window.
	auto left = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 300, 300), 0, u"Left"));
	auto right = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (400, 100, 600, 300), 0, u"Right"));
	auto* a = new DropTarget (URect (0, 0, 200, 200), "a", log);
	auto* b = new DropTarget (URect (0, 0, 200, 200), "b", log);
	left->addView (a);
	right->addView (b);
	left->open ();
	right->open ();
	HeadlessServices::setDragsRunInProcess (true);
	// Events have to be queued before doDrag, which returns only once the drag has met the
	// release. The rising times keep them in order.
	auto move = [&] (int32 x, int32 y, int32 at, HeadlessEvent::Kind kind = HeadlessEvent::kMouseMove) {
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x, y);
		scope.platform ().postEvent (e, at);
	};
	auto text = IPtr<CmString>::adopt (new CmString ("dragged"));
	{
		auto pack = IPtr<UDragPack>::adopt (new UDragPack (text.get (), a, 0));
		move (150, 150, 10);
		move (450, 150, 20);
		move (460, 160, 30, HeadlessEvent::kMouseUp);
		// The 1 is the answer of the drop on the right window's view, passed back through the
		// system drag.
		EXPECT_EQ (pack->doDrag (), 1);
	}
	EXPECT_EQ (log, (Log{"a.enter", "a.leave", "b.enter", "b.drop", "b.leave"}));
	EXPECT_EQ (scope.platform ().countQueuedEvents (), 0) << "the drag took every event";

	log.clear ();
	{
		auto pack = IPtr<UDragPack>::adopt (new UDragPack (text.get (), a, 0));
		move (150, 150, 10);
		// x 350 lies in the gap, so the first view is left, no other is entered and the release
		// finds no target.
		move (350, 150, 20, HeadlessEvent::kMouseUp);
		EXPECT_EQ (pack->doDrag (), 0) << "released between the windows";
	}
	EXPECT_EQ (log, (Log{"a.enter", "a.leave"}));
	left->doClose ();
	right->doClose ();
}
