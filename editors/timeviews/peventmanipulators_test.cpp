// The event gestures scripted through a headless window with the select
// tool: press, moves, release, Escape and modifiers mid-drag. Sizing one and
// many events live and as one undo step, the border of adjacent events, the
// slip held to its range, the repeat's action, the split with the scissors,
// and the feedback texts.
#include "editors/timeviews/peventmanipulators.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcontroller.h"
#include "audio/events/mfade.h"
#include "components/fcomponentregistry.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "editors/timeedit/prangeselecttool.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/paudioeventimage.h"
#include "editors/timeviews/paudioeventmanipulators.h"
#include "editors/timeviews/paudioimagepainter.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/data/prangeselection.h"
#include "model/data/meditmethods.h"
#include "model/parts/mpartevent.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

/** A part with an offset inside a slip range of [0, 2] s. */
class SlipPart : public MTestPart
{
public:
	SlipPart (double start, double length, double offset) : MTestPart (start, length, nullptr), offset (offset)
	{
		node = adoptPtr (new MPartNode (u"slip"));
		setChildNode (node.get ());
	}
	void setOffset (double value) override { offset = value; }
	double getOffset () const override { return offset; }
	bool getOffsetLimits (MContext& context, double& min, double& max) override
	{
		min = 0.;
		max = 2.;
		return true;
	}

private:
	double offset;
	IPtr<MPartNode> node;
};

/** A part whose edit methods make notes: events can be drawn into it. */
class NoteMethods : public MEditMethods
{
public:
	MEvent* createEvent (MContext&) override { return new MTestNote (0, 0); }
};

class DrawPart : public MTestPart
{
public:
	using MTestPart::MTestPart;
	MEditMethods* getEditMethods () override
	{
		static NoteMethods methods;
		return &methods;
	}
};

/** Calls back at every state of the gesture. */
class Probe : public GManipulationHook
{
public:
	std::function<void (GManipulator*, int32)> call;
	void onManipulation (GManipulator* manipulator, const UPoint& where) override
	{
		if (call)
			call (manipulator, manipulator->getState ());
	}
	int32 getType () override { return 0; }
};

/** Hands every manipulator the probe. */
class ProbedImage : public MEventImage
{
public:
	using MEventImage::MEventImage;
	std::function<void (GManipulator*, int32)> probe;
	std::string made; ///< the class of the last manipulator
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override
	{
		GManipulator* m = MEventImage::createManipulator (tool, where);
		made = m ? m->getClassName () : "";
		if (m && probe)
		{
			auto* hook = new Probe;
			hook->call = probe;
			m->addHook (hook);
		}
		return m;
	}
};

/** Rows of 40 pixels per context at 10 pixels a second; records the
 * actions it is sent. */
class GestureView : public MTimeView
{
public:
	explicit GestureView (PTimeScale* scale) : MTimeView (URect (0, 0, 600, 200))
	{
		setTimeScale (scale);
		image = new ProbedImage (this);
		setEventImage (image);
	}
	~GestureView () override { setTimeScale (nullptr); }

	ProbedImage* image = nullptr;
	std::vector<MEditContext*> rows;
	std::vector<std::string> actions;
	std::vector<int64> repeatCounts, sharedCopies;

	int32 countViewContexts () const override { return int32 (rows.size ()); }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		auto row = std::find (rows.begin (), rows.end (), context);
		if (row == rows.end ())
			return false;
		const int32 top = int32 (row - rows.begin ()) * 40;
		const auto left = int32 (context->getGlobalStart (event) * 10. + 0.5);
		const auto right = int32 (context->getGlobalEnd (event) * 10. + 0.5);
		out = URect (left, top + 1, std::max (right, left + 1), top + 39);
		return true;
	}
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("Interpret"))
			if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			{
				actions.push_back (action->getName ().text8 ());
				if (action->getName () == ConstString ("Repeat"))
				{
					repeatCounts.push_back (action->getIntAttribute ("RepeatCount"));
					sharedCopies.push_back (action->getIntAttribute ("SharedCopies"));
					return 1;
				}
			}
		return MTimeView::handleMessage (message);
	}
};

struct GestureRig
{
	uitest::HeadlessScope headless;
	commandtest::Project project;
	UController controller{1};
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 700, 300), 0, u"Gestures"));
	IPtr<GSelectTool> tool = adoptPtr (new GSelectTool);
	GestureView* view = nullptr;
	IPtr<MEditContext> a = project.context (project.trackA);
	IPtr<MEditContext> b = project.context (project.trackB);
	std::vector<GEditModifiers*> sets;

	GestureRig ()
	{
		resetEventDisplaySettings ();
		addModifiers (u"Size Objects", {{"Repeat Event", 2}, {"Common Position", 4}, {"Disable Snapping", 0}});
		addModifiers (u"Select Tool", {{"Split Event", 2}, {"Slip Event", 6}});
		scale->setEnd (TTime (secondsDomain, 60.));
		scale->setUnitsPerPixel (0.1);
		view = new GestureView (scale.get ());
		view->addContext (b.get ());
		view->addContext (a.get ());
		view->rows = {a.get (), b.get ()};
		window->addView (view);
		view->setTool (tool.get ());
		window->open ();
		window->redraw ();
	}
	~GestureRig ()
	{
		if (window->isOpen ())
			window->doClose ();
		for (GEditModifiers* set : sets)
			GEditModifierPool::instance ().removeModifiers (set);
		setEventImageOptions (0);
		resetEventDisplaySettings ();
		ManipulatedEvents::reset ();
	}
	void addModifiers (const char16* name, std::vector<std::pair<const char8*, int32>> entries)
	{
		auto* set = new GEditModifiers (name);
		for (auto& [action, mask] : entries)
			set->setModifier (action, mask);
		GEditModifierPool::instance ().addModifiers (set);
		sets.push_back (set);
	}
	Point screen (int32 x, int32 y)
	{
		UPoint p (x, y);
		view->localToScreen (p);
		return Point (p.x, p.y);
	}
	/** Press at the first point, move through the rest, release (or Escape
	 * before the release); held goes down before the press, later joins it
	 * before the last move. */
	void drag (const std::vector<UPoint>& points, bool escape = false, uint32 held = 0, uint32 later = 0)
	{
		HeadlessEventHandler& p = headless.platform ();
		int32 t = 0;
		auto modifiers = [&] (uint32 state) {
			HeadlessEvent mod;
			mod.kind = HeadlessEvent::kModifiers;
			mod.key.state = state;
			p.postEvent (mod, t += 5);
		};
		HeadlessEvent hover;
		hover.kind = HeadlessEvent::kMouseMove;
		hover.where = screen (points.front ().x, points.front ().y);
		p.postEvent (hover, t += 5);
		for (size_t i = 0; i < points.size (); i++)
		{
			if (held && i == 0)
				modifiers (held);
			if (later && i > 0 && i + 1 == points.size ())
				modifiers (held | later);
			HeadlessEvent e;
			e.kind = i == 0 ? HeadlessEvent::kMouseDown : HeadlessEvent::kMouseMove;
			e.where = screen (points[i].x, points[i].y);
			p.postEvent (e, t += 20);
		}
		if (escape)
		{
			HeadlessKeyEvent key;
			key.keysym = 0xFF1B;
			p.postKey (key, true, t += 20);
		}
		HeadlessEvent up;
		up.kind = HeadlessEvent::kMouseUp;
		up.where = screen (points.back ().x, points.back ().y);
		p.postEvent (up, t += 20);
		if (held || later)
			modifiers (0);
		p.advance (t + 200);
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
	/** A part on track A over the first minute shown as the third row,
	 * the view's current context. */
	IPtr<MEditContext> addPartRow (DrawPart*& part)
	{
		part = project.put (project.trackA, new DrawPart (0, 60, adoptPtr (new MPartNode (u"part")).get ()));
		IPtr<MEditContext> context = project.context (part);
		view->rows.push_back (context.get ());
		view->addContext (context.get ());
		return context;
	}
	void select (std::vector<MEvent*> events)
	{
		GSelection* selection = view->getSelection ();
		selection->removeAll ();
		for (MEvent* event : events)
			selection->add (event);
	}
};

double endOf (MEvent* event)
{
	return event->getStart () + event->getLength ();
}

} // namespace

// An edge follows the mouse live; the release leaves one step that undo
// takes back to the stored bytes; Escape puts everything back and records
// nothing. The feedback names the edge and the length while it is dragged.
TEST (EventGestures, SizingOneEventIsLiveAndOneUndoStep)
{
	struct Case
	{
		const char* what;
		std::vector<UPoint> path;
		bool escape;
		double start, end; ///< after the gesture
	} cases[] = {
	    {"end right", {UPoint (57, 35), UPoint (65, 35), UPoint (80, 35)}, false, 3., 8.3},
	    {"start left", {UPoint (33, 35), UPoint (25, 35), UPoint (10, 35)}, false, 0.7, 6.},
	    {"end cancelled", {UPoint (57, 35), UPoint (80, 35)}, true, 3., 6.},
	    {"released where pressed", {UPoint (57, 35)}, false, 3., 6.},
	};
	for (const Case& c : cases)
	{
		GestureRig rig;
		MTestPart* event = rig.project.put (rig.project.trackA, commandtest::newPart (3, 3, u"take"));
		const auto stored = rig.project.bytes ();
		const int32 before = rig.steps ();
		std::vector<double> live;
		std::vector<std::string> texts;
		rig.view->image->probe = [&] (GManipulator* m, int32 state) {
			if (state != GManipulator::kMoving)
				return;
			live.push_back (c.path.front ().x < 40 ? event->getStart () : endOf (event));
			String text;
			PSizingStringFeedback feedback (event, c.path.front ().x < 40);
			feedback.getText (rig.view, UPoint (), text);
			texts.push_back (text.text8 ());
		};
		rig.drag (c.path, c.escape);
		EXPECT_EQ (rig.view->image->made, "PSizeEventManipulator") << c.what;
		EXPECT_NEAR (event->getStart (), c.start, 1e-9) << c.what;
		EXPECT_NEAR (endOf (event), c.end, 1e-9) << c.what;
		const bool changed = c.start != 3. || c.end != 6.;
		EXPECT_EQ (rig.steps (), before + (changed ? 1 : 0)) << c.what;
		EXPECT_FALSE (rig.project.root->getRootFlags () & MRoot::kDragging) << c.what;
		if (c.path.size () > 2)
		{
			ASSERT_FALSE (live.empty ()) << c.what;
			EXPECT_NE (live.front (), live.back ()) << c.what << ": the edge moved while dragging";
			ASSERT_FALSE (texts.empty ());
			EXPECT_NE (texts.back ().find ("(Length: "), std::string::npos) << texts.back ();
		}
		if (changed)
		{
			rig.project.history ()->undo ();
			EXPECT_EQ (rig.project.bytes (), stored) << c.what;
		}
		else
			EXPECT_EQ (rig.project.bytes (), stored) << c.what;
	}
}

// With the Delete Overlaps switch on, what a sized event now covers on its
// track goes in the same undo step; off, the overlap stays.
TEST (EventGestures, SizingOverAnotherEventRemovesTheOverlapWhenAsked)
{
	for (bool remove : {false, true})
	{
		GestureRig rig;
		MEditMethods::bindDeleteOverlaps (&remove);
		MTestPart* event = rig.project.put (rig.project.trackA, commandtest::newPart (3, 3, u"take"));
		MTestPart* later = rig.project.put (rig.project.trackA, commandtest::newPart (7, 3, u"later"));
		const auto stored = rig.project.bytes ();
		const int32 before = rig.steps ();
		rig.drag ({UPoint (57, 35), UPoint (65, 35), UPoint (80, 35)});
		EXPECT_NEAR (endOf (event), 8.3, 1e-9) << remove;
		EXPECT_EQ (rig.steps (), before + 1) << remove;
		// What is left of "later" on the track.
		double coveredFrom = 1e9;
		MListNode* list = rig.project.list (rig.project.trackA);
		for (int32 i = 0; i < list->countChildren (); i++)
			if (MEvent* each = list->childAt (i); each != event)
				coveredFrom = std::min (coveredFrom, each->getStart ());
		if (remove)
			EXPECT_GE (coveredFrom, 8.3 - 1e-9) << "the covered part of the later event is gone";
		else
			EXPECT_NEAR (later->getStart (), 7., 1e-9) << "the overlap stays";
		rig.project.history ()->undo ();
		EXPECT_EQ (rig.project.bytes (), stored) << remove;
		MEditMethods::bindDeleteOverlaps (nullptr);
	}
}

// The selected events are sized along, keeping their distance to the
// grabbed edge; with Common Position held mid-drag every edge lands on the
// same time. More than 20 events are sized by the plain resize: nothing
// follows live, all are sized at the release.
TEST (EventGestures, SizingManyEventsKeepsOrCommonsTheirEdges)
{
	{
		GestureRig rig;
		MTestPart* one = rig.project.put (rig.project.trackA, commandtest::newPart (3, 3, u"one"));
		MTestPart* two = rig.project.put (rig.project.trackB, commandtest::newPart (2, 2, u"two"));
		rig.select ({one, two});
		const auto stored = rig.project.bytes ();
		rig.drag ({UPoint (57, 35), UPoint (70, 35), UPoint (80, 35)});
		EXPECT_NEAR (endOf (one), 8.3, 1e-9);
		EXPECT_NEAR (endOf (two), 6.3, 1e-9);
		rig.project.history ()->undo ();
		EXPECT_EQ (rig.project.bytes (), stored);
		rig.project.history ()->redo ();

		// Common Position (Command) goes down mid-drag.
		rig.drag ({UPoint (80, 35), UPoint (85, 35), UPoint (100, 35)}, false, 0, kNativeControl);
		EXPECT_NEAR (endOf (one), 10.3, 1e-9);
		EXPECT_NEAR (endOf (two), 10.3, 1e-9);
	}
	{
		GestureRig rig;
		std::vector<MEvent*> events;
		for (int32 i = 0; i < 21; i++)
			events.push_back (rig.project.put (rig.project.trackA, commandtest::newPart (3 + i * 0.01, 3, nullptr)));
		rig.select (events);
		bool anyLive = false;
		rig.view->image->probe = [&] (GManipulator*, int32 state) {
			anyLive = anyLive || (state == GManipulator::kMoving && endOf (events[0]) != 6.);
		};
		// The front-most of the stack is grabbed.
		MEvent* grabbed = nullptr;
		MContext* context = nullptr;
		ASSERT_TRUE (rig.view->findEventsAt (UPoint (60, 35), grabbed, context));
		std::vector<double> ends;
		for (MEvent* event : events)
			ends.push_back (endOf (event));
		const auto right = int32 (endOf (grabbed) * 10. + 0.5);
		rig.drag ({UPoint (right - 3, 35), UPoint (80, 35), UPoint (90, 35)});
		EXPECT_EQ (rig.view->image->made, "GSizeManipulator");
		EXPECT_FALSE (anyLive);
		const double moved = endOf (events[0]) - ends[0];
		EXPECT_GT (moved, 2.5);
		for (size_t i = 0; i < events.size (); i++)
			EXPECT_NEAR (endOf (events[i]) - ends[i], moved, 1e-6) << i;
	}
}

// The border of two adjacent events moves both edges; Escape restores both.
TEST (EventGestures, BorderDragMovesBothEdgesAsOneStep)
{
	for (bool escape : {false, true})
	{
		GestureRig rig;
		setEventImageOption (kEventBorderSizing, true);
		MTestPart* left = rig.project.put (rig.project.trackA, commandtest::newPart (1, 2, u"left"));
		MTestPart* right = rig.project.put (rig.project.trackA, commandtest::newPart (3, 2, u"right"));
		const auto stored = rig.project.bytes ();
		const int32 before = rig.steps ();
		rig.drag ({UPoint (30, 10), UPoint (35, 10), UPoint (40, 10)}, escape);
		EXPECT_EQ (rig.view->image->made, "PDirectSizeEventManipulator");
		if (escape)
		{
			EXPECT_EQ (rig.project.bytes (), stored);
			EXPECT_EQ (rig.steps (), before);
			continue;
		}
		EXPECT_NEAR (endOf (left), 4., 1e-9);
		EXPECT_NEAR (right->getStart (), 4., 1e-9);
		EXPECT_NEAR (endOf (right), 5., 1e-9);
		EXPECT_EQ (rig.steps (), before + 1);
		rig.project.history ()->undo ();
		EXPECT_EQ (rig.project.bytes (), stored);
	}
}

// A slip moves the content by the mouse (right: the offset falls), held to
// the slip range; a locked selected event stays; Escape restores; the
// slipped events are listed only while the slip runs.
TEST (EventGestures, SlipIsHeldToItsRangeAndSkipsLockedEvents)
{
	GestureRig rig;
	auto* slipped = rig.project.put (rig.project.trackA, new SlipPart (2, 3, 1.));
	auto* along = rig.project.put (rig.project.trackB, new SlipPart (2, 3, 1.5));
	auto* locked = rig.project.put (rig.project.trackB, new SlipPart (6, 2, 1.));
	locked->setFlags (locked->getFlags () | MEvent::kPositionLocked);
	rig.select ({slipped, along, locked});
	int32 listed = 0;
	rig.view->image->probe = [&] (GManipulator*, int32 state) {
		if (state == GManipulator::kMoving)
			listed = std::max (listed, ManipulatedEvents::instance ()->count ());
	};
	const int32 before = rig.steps ();
	// Option and Command: the slip.
	rig.drag ({UPoint (30, 20), UPoint (35, 20), UPoint (37, 20)}, false, kNativeAlt | kNativeControl);
	EXPECT_EQ (rig.view->image->made, "PSlipEventManipulator");
	EXPECT_NEAR (slipped->getOffset (), 0.3, 1e-9);
	EXPECT_NEAR (along->getOffset (), 0.8, 1e-9);
	EXPECT_EQ (locked->getOffset (), 1.);
	EXPECT_EQ (listed, 2);
	EXPECT_EQ (ManipulatedEvents::instance ()->count (), 0);
	EXPECT_EQ (rig.steps (), before + 1);

	// Far to the left: held at the range's top; then Escape. (The history
	// merges size steps of one event made within its merge window.)
	rig.project.wait ();
	rig.drag ({UPoint (30, 20), UPoint (-100, 20)}, false, kNativeAlt | kNativeControl);
	EXPECT_NEAR (slipped->getOffset (), 2., 1e-9);
	rig.drag ({UPoint (30, 20), UPoint (45, 20)}, true, kNativeAlt | kNativeControl);
	EXPECT_NEAR (slipped->getOffset (), 2., 1e-9);
	EXPECT_EQ (rig.steps (), before + 2);

	String text;
	PSlipStringFeedback feedback (slipped);
	EXPECT_TRUE (feedback.getText (rig.view, UPoint (), text));
	EXPECT_FALSE (text.isEmpty ());
}

namespace
{

struct GroupApplication : UApplication
{
	GroupApplication () : UApplication (1, "Groups") {}
};

/** Every track of the project one edit group while the scope lives. */
struct WholeProjectGroup
{
	IPtr<GroupApplication> application = adoptPtr (new GroupApplication);
	WholeProjectGroup ()
	{
		const UFeature features[] = {{"EDIT_GROUPS", 1.f}};
		application->setFeatures (features, 1);
		MEditGroupHandler::instance ()->setWholeProject (true);
	}
	~WholeProjectGroup () { MEditGroupHandler::instance ()->setWholeProject (false); }
};

} // namespace

// Edit groups: an unselected event slipped takes its partner on the other
// track along; a border drag moves the partners' border too; both as one
// step.
TEST (EventGestures, EditGroupPartnersSlipAndSizeAlong)
{
	{
		WholeProjectGroup groups;
		GestureRig rig;
		auto* slipped = rig.project.put (rig.project.trackA, new SlipPart (2, 3, 1.));
		auto* partner = rig.project.put (rig.project.trackB, new SlipPart (2, 3, 1.5));
		auto* other = rig.project.put (rig.project.trackB, new SlipPart (6, 2, 1.));
		const int32 before = rig.steps ();
		rig.drag ({UPoint (30, 20), UPoint (35, 20), UPoint (37, 20)}, false, kNativeAlt | kNativeControl);
		EXPECT_EQ (rig.view->image->made, "PSlipEventManipulator");
		EXPECT_NEAR (slipped->getOffset (), 0.3, 1e-9);
		EXPECT_NEAR (partner->getOffset (), 0.8, 1e-9) << "the partner slips along";
		EXPECT_EQ (other->getOffset (), 1.) << "an event of another span stays";
		EXPECT_EQ (rig.steps (), before + 1);
	}
	WholeProjectGroup groups;
	GestureRig rig;
	setEventImageOption (kEventBorderSizing, true);
	MTestPart* left = rig.project.put (rig.project.trackA, commandtest::newPart (1, 2, u"left"));
	MTestPart* right = rig.project.put (rig.project.trackA, commandtest::newPart (3, 2, u"right"));
	MTestPart* leftB = rig.project.put (rig.project.trackB, commandtest::newPart (1, 2, u"left B"));
	MTestPart* rightB = rig.project.put (rig.project.trackB, commandtest::newPart (3, 2, u"right B"));
	const auto stored = rig.project.bytes ();
	rig.drag ({UPoint (30, 10), UPoint (35, 10), UPoint (40, 10)});
	EXPECT_EQ (rig.view->image->made, "PDirectSizeEventManipulator");
	for (MTestPart* ended : {left, leftB})
		EXPECT_NEAR (endOf (ended), 4., 1e-9);
	for (MTestPart* started : {right, rightB})
		EXPECT_NEAR (started->getStart (), 4., 1e-9);
	rig.project.history ()->undo ();
	EXPECT_EQ (rig.project.bytes (), stored);
}

// Each full selection width past the right edge adds a copy, the first as
// soon as the mouse passes it; Shift (down mid-drag) asks for shared
// copies; Escape or a release left of the edge sends nothing.
TEST (EventGestures, RepeatCountsCopiesAndSendsOneAction)
{
	struct Count
	{
		int32 x, left, right, copies;
	} counts[] = {{50, 30, 50, 0}, {51, 30, 50, 1}, {69, 30, 50, 1}, {70, 30, 50, 2}, {20, 30, 50, 0},
	              {40, 40, 40, 0}, {41, 40, 40, 2}, {43, 40, 40, 4}};
	for (const Count& c : counts)
		EXPECT_EQ (PRepeatEventManipulator::countAt (c.x, c.left, c.right), c.copies) << c.x << " " << c.left;

	GestureRig rig;
	MTestPart* event = rig.project.put (rig.project.trackA, commandtest::newPart (2, 2, u"loop"));
	rig.drag ({UPoint (37, 35), UPoint (50, 35), UPoint (85, 35)}, false, kNativeAlt);
	EXPECT_EQ (rig.view->image->made, "PRepeatEventManipulator");
	ASSERT_EQ (rig.view->repeatCounts.size (), 1u);
	EXPECT_EQ (rig.view->repeatCounts[0], 3);
	EXPECT_EQ (rig.view->sharedCopies[0], 0);
	rig.drag ({UPoint (37, 35), UPoint (62, 35), UPoint (65, 35)}, false, kNativeAlt, kNativeShift);
	EXPECT_EQ (rig.view->image->made, "PRepeatEventManipulator");
	ASSERT_EQ (rig.view->repeatCounts.size (), 2u);
	EXPECT_EQ (rig.view->sharedCopies[1], 1);
	rig.drag ({UPoint (37, 35), UPoint (85, 35)}, true, kNativeAlt);
	rig.drag ({UPoint (37, 35), UPoint (30, 35)}, false, kNativeAlt);
	EXPECT_EQ (rig.view->repeatCounts.size (), 2u);
	EXPECT_EQ (event->getLength (), 2.);
}

// Option-click splits the event under the point and the selected events
// it crosses, each once, as one step; equal parts cut at every multiple
// of the first part's length.
TEST (EventGestures, SplitsAtThePointAndInEqualParts)
{
	GestureRig rig;
	MTestPart* first = rig.project.put (rig.project.trackA, commandtest::newPart (1, 4, u"first"));
	MTestPart* crossed = rig.project.put (rig.project.trackB, commandtest::newPart (2, 4, u"crossed"));
	rig.project.put (rig.project.trackB, commandtest::newPart (9, 1, u"apart"));
	rig.select ({first, crossed});
	const int32 before = rig.steps ();
	rig.drag ({UPoint (30, 20)}, false, kNativeAlt);
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_EQ (commandtest::starts (rig.project.list (rig.project.trackA)), (std::vector<double>{1, 3}));
	EXPECT_EQ (commandtest::starts (rig.project.list (rig.project.trackB)), (std::vector<double>{2, 3, 9}));
}

TEST (EventGestures, SplitsInEqualParts)
{
	GestureRig parts;
	MTestPart* whole = parts.project.put (parts.project.trackA, commandtest::newPart (0, 3, u"whole"));
	MContext* context = parts.a.get ();
	EXPECT_TRUE (parts.view->getEventImage ()->splitAt (whole, context, UPoint (10, 20), true, false, false));
	EXPECT_EQ (commandtest::starts (parts.project.list (parts.project.trackA)), (std::vector<double>{0, 1, 2}));
}

// The repeat feedback names the count, shared or not.
TEST (EventGestures, RepeatFeedbackNamesTheCount)
{
	PRepeatEventManipulator repeat;
	PRepeatStringFeedback feedback (&repeat);
	String text;
	EXPECT_TRUE (feedback.getText (nullptr, UPoint (), text));
	EXPECT_EQ (std::string (text.text8 ()), "Repeat Count: 0");
}

// Option-drag on an empty spot draws a note from the press to the release
// as one step "Create Event"; where a note already starts nothing is made;
// Escape makes nothing.
TEST (EventGestures, DrawnEventsSpanTheDragAsOneStep)
{
	GestureRig rig;
	DrawPart* part = nullptr;
	IPtr<MEditContext> context = rig.addPartRow (part);
	MListNode* notes = rig.project.list (part);
	const int32 before = rig.steps ();
	rig.drag ({UPoint (100, 100), UPoint (120, 100), UPoint (150, 100)}, false, kNativeAlt);
	ASSERT_EQ (notes->countChildren (), 1);
	EXPECT_NEAR (notes->childAt (0)->getStart (), 10., 1e-9);
	EXPECT_NEAR (notes->childAt (0)->getLength (), 5., 1e-9);
	EXPECT_EQ (rig.steps (), before + 1);

	rig.drag ({UPoint (100, 100), UPoint (130, 100)}, false, kNativeAlt);
	rig.drag ({UPoint (300, 100), UPoint (330, 100)}, true, kNativeAlt);
	EXPECT_EQ (notes->countChildren (), 1);
	EXPECT_EQ (rig.steps (), before + 1);

	String text;
	PCreationStrFeedback feedback (10.);
	EXPECT_TRUE (feedback.getText (rig.view, UPoint (150, 100), text));
	EXPECT_NE (std::string (text.text8 ()).find ("(Length: "), std::string::npos) << text.text8 ();
}

// A covered take comes to the front, the front-most goes to the back, each
// as one step of new priorities; the takes menu lists the takes in the
// event's rectangle (a nameless one as "Event N") and its choice brings
// that take to the front. (The history merges priority steps of one event
// made within its merge window.)
TEST (EventGestures, TakesComeToFrontAndGoToBack)
{
	GestureRig rig;
	rig.view->setFlag (MTimeView::kLayeredDrawing, true);
	DrawPart* part = nullptr;
	IPtr<MEditContext> context = rig.addPartRow (part);
	auto* first = rig.project.put (part, new MTestNote (1, 4));
	auto* second = rig.project.put (part, new MTestNote (2, 4));
	first->priority = 1;
	second->priority = 2;
	MEventImage* image = rig.view->getEventImage ();
	EXPECT_TRUE (image->canComeToFront (first, context.get ()));
	EXPECT_FALSE (image->canComeToFront (second, context.get ()));
	EXPECT_TRUE (image->canGoToBack (second, context.get ()));
	const int32 before = rig.steps ();
	EXPECT_TRUE (image->toggleFront (first, context.get ()));
	EXPECT_GT (first->priority, second->priority);
	EXPECT_EQ (rig.steps (), before + 1);
	rig.project.wait ();
	EXPECT_TRUE (image->toggleFront (first, context.get ()));
	EXPECT_LT (first->priority, second->priority);
	EXPECT_EQ (rig.steps (), before + 2);
	rig.project.history ()->undo ();
	EXPECT_GT (first->priority, second->priority);

	auto menu = adoptPtr (image->buildTakesMenu (second, context.get (), true));
	ASSERT_TRUE (menu);
	ASSERT_EQ (menu->countItems (), 4); // two takes, the separator, the remove item
	std::vector<std::string> titles;
	int32 firstTag = 0;
	for (int32 i = 0; i < 2; i++)
	{
		titles.push_back (menu->getItem (i)->getTitle ().text8 ());
		if (!menu->getItem (i)->isChecked ())
			firstTag = menu->getItem (i)->getTag ();
	}
	EXPECT_EQ (titles, (std::vector<std::string>{"Event 1", "Event 2"}));
	for (int32 i : {0, 1, 3})
		EXPECT_TRUE (menu->getItem (i)->updateEnabled ()) << "can be chosen: " << i;
	EXPECT_FALSE (image->canChooseTake (102)) << "no third take listed";
	const int32 firstPriority = first->priority;
	EXPECT_EQ (image->chooseTake (firstTag == 100 ? 101 : 100), 1) << "the menu's own take changes nothing";
	EXPECT_EQ (first->priority, firstPriority);
	EXPECT_EQ (image->chooseTake (firstTag), 1);
	EXPECT_GT (first->priority, second->priority);
	EXPECT_EQ (image->chooseTake (120), -1);
}

namespace
{

constexpr FUID kWheelControllerId {0x3D51A8C2, 0x7E6B4F10, 0x9C2E5A47, 0xB18D06F3};

/** The selection's controller of audio events ("MultiEventController", as
 * the info line registers it) while the scope lives. */
struct AudioControllerScope
{
	static FUnknown* make (FUnknown*, FComponentDescription*, int64)
	{
		return static_cast<FObject*> (new MAudioEventController);
	}
	AudioControllerScope ()
	{
		FComponentRegistry::instance ()->registerClass ("MultiEventController", "MAudioEvent", 2147483647, make,
		                                                reinterpret_cast<const char*> (kWheelControllerId.toTUID ()));
	}
	~AudioControllerScope ()
	{
		FComponentRegistry::instance ()->removeById (reinterpret_cast<const char*> (kWheelControllerId.toTUID ()));
	}
};

/** An audio track as the third row with a 4-second event at 2 s (48 kHz,
 * lengths in frames) under a PAudioEventImage. */
struct AudioRig
{
	AudioControllerScope controllers;
	GestureRig rig;
	IPtr<MEditContext> context;
	IPtr<AudioMemoryStream> memory = adoptPtr (new AudioMemoryStream);
	IPtr<PAudioClip> clip;
	MAudioEvent* event = nullptr;
	bool fadeEditingWas = PAudioEventImage::isFadeEditingDisabled ();

	AudioRig ()
	{
		auto* track = new MAudioTrackEvent (rig.project.root.get (), MTrackConnection (), u"Take");
		EXPECT_TRUE (rig.project.root->getTrackList ()->insertChild (track));
		context = rig.project.context (track);
		rig.view->rows.push_back (context.get ());
		rig.view->addContext (context.get ());
		rig.view->image = nullptr;
		rig.view->setEventImage (new PAudioEventImage (rig.view));
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (48000 * 10, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		event = new MAudioEvent (clip.get ());
		event->setStart (2.);
		event->setLength (48000. * 4.);
		EXPECT_TRUE (track->getChildNode ()->insertChild (event));
		PAudioEventImage::setFadeEditingDisabled (false);
	}
	~AudioRig ()
	{
		PAudioEventImage::setFadeEditingDisabled (fadeEditingWas);
		PAudioEventImage::setWheelEditing (false);
	}
	double seconds (double frames) { return frames / 48000.; }
	/** The take's waveform drawn by its event image into drawRect of the
	 * event's rectangle, the view's first 600 x 200 pixels visible. */
	void drawWaveform (PAudioEventImage* image, const URect& eventRect, const URect& drawRect)
	{
		MEventDrawState state (event, context.get (), image);
		state.eventRect = state.dataRect = eventRect;
		state.visibleRect = state.updateRect = URect (0, 0, 600, 200);
		AudioFadeGeometry g;
		g.event = event;
		g.context = context.get ();
		UDrawPort port (rig.view);
		image->drawWaveform (event, context.get (), port, state, drawRect, g);
	}
	/** B at 5 s, 4 s long, on the same lane, linked as the take's next
	 * crossfade partner (null when it could not be inserted). */
	MAudioEvent* addCrossfadePartner ()
	{
		auto* b = new MAudioEvent (clip.get ());
		b->setStart (5.);
		b->setLength (48000. * 4.);
		if (!event->getParentNode ()->insertChild (b))
			return nullptr;
		event->linkCrossfadePartner (b);
		return b;
	}
	void wheel (double distance)
	{
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setInt ("Axis", 0);
		message->setFloat ("Distance", distance);
		rig.view->handleMessage (message.get ());
	}
};

} // namespace

// The fade-in handle (the data rectangle's top 8 pixels at the fade's end)
// drags the fade as one step; Escape restores it; with fade editing off
// (the live edition) there is no handle.
TEST (AudioGestures, FadeDragsAreOneStepAndOffWhenFadeEditingIs)
{
	AudioRig a;
	ASSERT_NE (a.context->getGlobalStart (a.event), 0.);
	EXPECT_NEAR (a.context->getGlobalStart (a.event), 2., 1e-9);
	const int32 before = a.rig.steps ();
	a.rig.drag ({UPoint (22, 85), UPoint (30, 85), UPoint (42, 85)});
	EXPECT_NEAR (a.seconds (a.event->getFadeInLength ()), 2., 1e-6);
	EXPECT_EQ (a.rig.steps (), before + 1);
	EXPECT_FALSE (a.rig.project.root->getRootFlags () & MRoot::kDragging);
	a.rig.project.history ()->undo ();
	EXPECT_NEAR (a.event->getFadeInLength (), 0., 1e-9);

	// Past the event's end: held at its length.
	a.rig.project.wait ();
	a.rig.drag ({UPoint (22, 85), UPoint (200, 85)});
	EXPECT_NEAR (a.seconds (a.event->getFadeInLength ()), 4., 1e-6);
	a.rig.project.history ()->undo ();

	a.rig.drag ({UPoint (22, 85), UPoint (40, 85)}, true);
	EXPECT_EQ (a.event->getFadeInLength (), 0.);

	PAudioEventImage::setFadeEditingDisabled (true);
	a.rig.drag ({UPoint (22, 85), UPoint (40, 85)});
	EXPECT_EQ (a.event->getFadeInLength (), 0.);

	PFadeManipulator fade (a.rig.view, UPoint (22, 85), true, a.event, a.context.get ());
	auto copy = adoptPtr (static_cast<PFadeManipulator*> (fade.clone ()));
	EXPECT_STREQ (copy->getClassName (), "PFadeManipulator");
	EXPECT_TRUE (copy->isFadeOut ());
	EXPECT_EQ (copy->countCandidates (), 1);
	EXPECT_NEAR (copy->getMaxGrow (), fade.getMaxGrow (), 1e-12);
}

// The volume handle drags the volume as one step "Volume", held at +24 dB;
// Escape restores it; the wheel over the selected event changes it by 1 dB
// a unit and a wheel distance that is not finite changes nothing.
TEST (AudioGestures, VolumeDragsAndTheWheelHoldTheRange)
{
	AudioRig a;
	const int32 before = a.rig.steps ();
	a.rig.drag ({UPoint (40, 84), UPoint (40, 90), UPoint (40, 101)});
	EXPECT_LT (a.event->getVolume (), 0.6f);
	EXPECT_GT (a.event->getVolume (), 0.4f);
	EXPECT_EQ (a.rig.steps (), before + 1);
	a.rig.project.history ()->undo ();
	EXPECT_FLOAT_EQ (a.event->getVolume (), 1.f);

	// The drag ends at the image that started it: a volume drag is accepted
	// as it is; another manipulator is not the image's to finish.
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	auto volume = adoptPtr (image->createManipulator (a.rig.tool.get (), UPoint (40, 84)));
	ASSERT_NE (FCast<PVolumeManipulator> (volume.get ()), nullptr);
	EXPECT_EQ (volume->getCompletion (), static_cast<GInterpreter*> (image));
	EXPECT_TRUE (image->interpret (volume.get ()));
	PFadeManipulator fade (a.rig.view, UPoint (22, 85), false, a.event, a.context.get ());
	EXPECT_FALSE (image->interpret (&fade));

	a.rig.project.wait ();
	a.rig.drag ({UPoint (40, 84), UPoint (40, -300), UPoint (40, -900)});
	EXPECT_NEAR (PVolumeManipulator::toDb (a.event->getVolume ()), 24., 1e-4);
	a.rig.project.history ()->undo ();
	a.rig.drag ({UPoint (40, 84), UPoint (40, 110)}, true);
	EXPECT_FLOAT_EQ (a.event->getVolume (), 1.f);

	String text;
	PVolumeStringFeedback feedback (a.event);
	EXPECT_TRUE (feedback.getText (a.rig.view, UPoint (), text));
	EXPECT_NE (std::string (text.text8 ()).find (" dB  (Diff.: "), std::string::npos) << text.text8 ();

	PAudioEventImage::setWheelEditing (true);
	a.rig.select ({a.event});
	a.rig.drag ({UPoint (40, 100)}); // the mouse rests over the event
	a.rig.select ({a.event});
	const int32 wheeled = a.rig.steps ();
	a.wheel (2.);
	EXPECT_NEAR (PVolumeManipulator::toDb (a.event->getVolume ()), 2., 1e-4);
	EXPECT_EQ (a.rig.steps (), wheeled + 1) << "a wheel turn is one step";
	a.wheel (NAN);
	a.wheel (INFINITY);
	EXPECT_NEAR (PVolumeManipulator::toDb (a.event->getVolume ()), 2., 1e-4);
	a.wheel (1e300); // far past any step count: held at +24 dB
	EXPECT_NEAR (PVolumeManipulator::toDb (a.event->getVolume ()), 24., 1e-3);
	a.wheel (-1e300);
	EXPECT_NEAR (PVolumeManipulator::toDb (a.event->getVolume ()), -60., 1e-3);
	// The turns of the wheel merge into the one volume step: undo gives
	// back the volume before the first.
	EXPECT_EQ (a.rig.steps (), wheeled + 1);
	a.rig.project.history ()->undo ();
	EXPECT_FLOAT_EQ (a.event->getVolume (), 1.f);
}

namespace
{

/** A tool whose press moves the rig's audio event's snap point. */
class SnapTool : public GTool
{
public:
	MAudioEvent* event = nullptr;
	MContext* context = nullptr;
	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override
	{
		return new PSnapPointManipulator (FCast<MTimeView> (viewer), where, event, context);
	}
};

} // namespace

// The snap point follows the mouse in the clip and lands as one step "Move
// Snap Point"; Escape puts it back; a move back to the start records
// nothing.
TEST (AudioGestures, SnapPointMovesAsOneStep)
{
	AudioRig a;
	auto tool = adoptPtr (new SnapTool);
	tool->event = a.event;
	tool->context = a.context.get ();
	a.rig.view->setTool (tool.get ());
	const double initial = a.event->getClipSnapPoint (false);
	const int32 before = a.rig.steps ();
	a.rig.drag ({UPoint (30, 100), UPoint (35, 100), UPoint (40, 100)});
	EXPECT_NEAR (a.seconds (a.event->getClipSnapPoint (false)), 2., 1e-3);
	EXPECT_EQ (a.rig.steps (), before + 1);
	a.rig.project.history ()->undo ();
	EXPECT_EQ (a.event->getClipSnapPoint (false), initial);
	a.rig.project.wait ();
	a.rig.drag ({UPoint (30, 100), UPoint (45, 100)}, true);
	a.rig.drag ({UPoint (20, 100), UPoint (45, 100), UPoint (20, 100)});
	EXPECT_EQ (a.event->getClipSnapPoint (false), initial);
	EXPECT_EQ (a.rig.steps (), before);
	a.rig.view->setTool (a.rig.tool.get ());
}

// The fade geometry of two crossfaded events (A at 2 s, B at 5 s, 4 s
// each, 10 pixels a second): of two partners on one lane the one of higher
// priority, and of equal priority the right-hand one, keeps the crossfade;
// partners on other lanes both keep it; a crossfade locked to the overlap
// ends B's fade-in at A's end, an asymmetric one keeps each event's fades;
// the drag feedback keeps only dragged partners.
TEST (AudioFades, CrossfadeGeometryKeepsOnePartnerPerOverlap)
{
	AudioRig a;
	MAudioEvent* b = a.addCrossfadePartner ();
	ASSERT_NE (b, nullptr);
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	const URect rectA (20, 81, 60, 119), rectB (50, 81, 90, 119);
	auto geometry = [&] (MAudioEvent* event, const URect& rect, bool filter = false, bool ignore = false) {
		AudioFadeGeometry g;
		g.event = event;
		g.context = a.context.get ();
		image->computeFadeGeometry (g, a.rig.view, rect, filter, ignore);
		return g;
	};
	const struct
	{
		int32 priorityA, priorityB, laneB;
		bool asymmetric;
		bool aKeepsNext, bKeepsPrevious;
		int32 aFadeOutStart, bFadeInEnd, bFadeOutStart, bPreviousFadeOutStart;
	} cases[] = {
	    {1, 1, 0, false, false, true, 50, 60, 90, 50}, // the right-hand event draws it
	    {2, 1, 0, false, true, false, 50, 60, 90, 50}, // A in front
	    {1, 2, 0, false, false, true, 50, 60, 90, 50}, // B in front
	    {1, 1, 1, false, true, true, 50, 60, 90, 50},  // other lanes: both
	    {1, 1, 0, true, false, true, 60, 50, 90, 60},  // each keeps its own fades
	};
	for (const auto& c : cases)
	{
		a.event->setPriority (c.priorityA);
		b->setPriority (c.priorityB);
		b->setLane (c.laneB);
		a.event->setFlag2Clear (!c.asymmetric);
		const AudioFadeGeometry ga = geometry (a.event, rectA);
		const AudioFadeGeometry gb = geometry (b, rectB);
		const int32 row = int32 (&c - cases);
		EXPECT_TRUE (ga.hasEvent ()) << row;
		EXPECT_EQ (ga.nextPartner != nullptr, c.aKeepsNext) << row;
		EXPECT_EQ (gb.previousPartner != nullptr, c.bKeepsPrevious) << row;
		EXPECT_EQ (ga.nextStartX, 50) << row;
		EXPECT_EQ (gb.previousEndX, 60) << row;
		EXPECT_EQ (ga.fadeOutStartX, c.aFadeOutStart) << row;
		EXPECT_EQ (gb.fadeInEndX, c.bFadeInEnd) << row;
		EXPECT_EQ (gb.fadeOutStartX, c.bFadeOutStart) << row;
		if (gb.previousPartner)
		{
			EXPECT_EQ (gb.previousFadeOutStartX, c.bPreviousFadeOutStart) << row;
		}
		EXPECT_FALSE (ga.previousPartner) << row;
	}
	a.event->setPriority (1);
	b->setPriority (1);
	b->setLane (0);
	a.event->setFlag2Clear (true);

	// Drag feedback: an undragged partner is left out, with its fades; a
	// dragged one stays whatever the priorities.
	a.rig.select ({a.event});
	AudioFadeGeometry dragged = geometry (a.event, rectA, true, true);
	EXPECT_FALSE (dragged.nextPartner);
	EXPECT_EQ (dragged.fadeOutStartX, 60);
	a.rig.select ({a.event, b});
	dragged = geometry (a.event, rectA, true, true);
	EXPECT_EQ (dragged.nextPartner, b);
	EXPECT_EQ (dragged.fadeOutStartX, 50);

	AudioFadeGeometry none;
	image->computeFadeGeometry (none, a.rig.view, rectA, false, false);
	EXPECT_FALSE (none.hasEvent ());
	EXPECT_FALSE (none.nextPartner || none.previousPartner);
	a.rig.select ({});
}

// The curve an event's waveform is scaled with: a linear fade alone (each
// crossfade partner has one) scales its own stretch and leaves the rest of
// the take at 1; with both fades each scales its own end. (A lone linear
// fade ran on past its end: the partners of a crossfade were drawn clipped
// at full height.)
TEST (AudioFades, WaveformCurveScalesOnlyTheFadesStretch)
{
	AudioRig a;
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	// 10 pixels a second: the event from 20 to 60, its clip from 20.
	const URect rect (20, 81, 60, 119);
	const struct
	{
		bool in, out;
		double x, value;
	} cases[] = {
	    {true, false, 25., 0.5},  // half the fade-in
	    {true, false, 45., 1.},   // past the fade-in's end
	    {true, false, 59., 1.},   // the take's end
	    {false, true, 21., 1.},   // the take's start, before the fade-out
	    {false, true, 35., 1.},   // before the fade-out
	    {false, true, 55., 0.5},  // half the fade-out
	    {true, true, 25., 0.5},   // both: each its own end
	    {true, true, 40., 1.},
	    {true, true, 55., 0.5},
	};
	for (const auto& c : cases)
	{
		const int32 row = int32 (&c - cases);
		a.event->setFadeIn (c.in ? new MFadeIn (MFade::createLinearFadeInCurve (48000.)) : nullptr);
		a.event->setFadeOut (c.out ? new MFadeOut (MFade::createLinearFadeOutCurve (48000.)) : nullptr);
		AudioFadeGeometry g;
		g.event = a.event;
		g.context = a.context.get ();
		auto curve = adoptPtr (image->makeWaveformCurve (a.event, a.context.get (), *a.rig.scale, g, rect, 20.,
		                                                 48000 * 10, 4800.));
		ASSERT_TRUE (curve) << row;
		EXPECT_NEAR (curve->getValue (c.x), c.value, 1e-9) << row;
	}
	// Neither a fade nor an envelope: no curve, the waveform as it is.
	a.event->setFadeIn (nullptr);
	a.event->setFadeOut (nullptr);
	AudioFadeGeometry g;
	g.event = a.event;
	g.context = a.context.get ();
	EXPECT_FALSE (adoptPtr (image->makeWaveformCurve (a.event, a.context.get (), *a.rig.scale, g, rect, 20., 48000 * 10,
	                                                  4800.)));
}

// The waveform is scaled where the fades play (the audio collector's
// rule): a crossfade locked to the overlap fades both takes over the
// overlap, whatever lengths they keep, so neither take is faded outside
// it; an asymmetric one fades each take over its own length inside the
// region, at its own volume beside its fade. (The locked takes kept their
// stored fades: B was drawn fading past A's end, A before B's start.)
TEST (AudioFades, CrossfadeWaveformsFadeWherePlaybackFades)
{
	AudioRig a;
	MAudioEvent* b = a.addCrossfadePartner ();
	ASSERT_NE (b, nullptr);
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	// 10 pixels a second: A from 20 to 60, B from 50 to 90; the overlap 50 to 60.
	const URect rectA (21, 81, 59, 119), rectB (51, 81, 89, 119);
	auto fades = [&] (double outA, double inB) {
		a.event->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (48000. * outA)));
		b->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (48000. * inB)));
	};
	auto waveform = [&] (MAudioEvent* event, const URect& rect, double x) {
		AudioFadeGeometry g;
		g.event = event;
		g.context = a.context.get ();
		const double clipX = event == b ? 50. : 20.;
		auto curve = adoptPtr (
		    image->makeWaveformCurve (event, a.context.get (), *a.rig.scale, g, rect, clipX, 48000 * 10, 4800.));
		return curve ? curve->getValue (x) : -1.;
	};
	auto region = [&] (MAudioEvent* event, bool fadeOut, double x) {
		AudioFadeGeometry g;
		g.event = event;
		g.context = a.context.get ();
		auto curve = adoptPtr (image->makeCrossfadeCurve (event, a.context.get (), *a.rig.scale, g, fadeOut, 51., 60.,
		                                                  20., 48000 * 10, 4800.));
		return curve ? curve->getValue (x) : -1.;
	};

	// Locked, both takes keeping 2-second fades: the overlap alone fades.
	fades (2., 2.);
	a.event->setFlag2Clear (true);
	EXPECT_NEAR (waveform (b, rectB, 65.), 1., 1e-9);  // past A's end
	EXPECT_NEAR (waveform (b, rectB, 80.), 1., 1e-9);
	EXPECT_NEAR (waveform (a.event, rectA, 45.), 1., 1e-9); // before B's start
	EXPECT_NEAR (waveform (a.event, rectA, 30.), 1., 1e-9);
	// Both halves over the same pixels: linear fades add up to 1.
	for (double x : {50., 53., 55.5, 58., 60.})
		EXPECT_NEAR (region (b, false, x) + region (a.event, true, x), 1., 1e-9) << x;
	EXPECT_NEAR (region (b, false, 60.), 1., 1e-9);       // B's fade-in ends at A's end
	EXPECT_NEAR (region (a.event, true, 50.), 1., 1e-9);  // A's fade-out starts at B's start

	// Asymmetric, half-second fades: each fades over its own stretch, at
	// full level beside it; a take at twice the volume crossfades at it.
	fades (0.5, 0.5);
	a.event->setFlag2Clear (false);
	EXPECT_NEAR (region (a.event, true, 52.), 1., 1e-9); // before A's fade-out (55)
	EXPECT_NEAR (region (b, false, 58.), 1., 1e-9);      // after B's fade-in (55)
	EXPECT_NEAR (region (a.event, true, 58.), 0.4, 1e-9);
	EXPECT_NEAR (region (b, false, 52.), 0.4, 1e-9);
	a.event->setVolume (2.f);
	EXPECT_NEAR (region (a.event, true, 52.), 2., 1e-6);
	a.event->setVolume (1.f);
	// A muted take adds nothing to the region.
	a.event->setMuted (true);
	EXPECT_EQ (region (a.event, true, 52.), 0.);
	a.event->setMuted (false);
}

// An outer fade that reaches into a crossfade's own fade is drawn where it
// plays: its curve stays on its own stretch and shows only beside the
// crossfade, from the level it has there (playback leaves out the part the
// crossfade plays over). The curve was squeezed onto the stretch the
// crossfade left, starting at full level.
TEST (AudioFades, AnOuterFadeInACrossfadeIsDrawnWhereItPlays)
{
	AudioRig a;
	MAudioEvent* b = a.addCrossfadePartner ();
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_TRUE (b && image);
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	a.rig.window->setDrawDevice (device.get ());
	// 10 pixels a second: A from 20 to 60, B from 50 to 90, an asymmetric
	// crossfade over the overlap (A's fade-out and B's fade-in, 1 second).
	a.event->setFlag2Clear (false);
	a.event->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (48000.)));
	b->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (48000.)));
	// The y at column x of the polyline drawn from column from (-1: none
	// drawn from there, or it does not reach x).
	auto curveAt = [&] (MAudioEvent* event, int32 left, int32 from, int32 x) {
		MEventDrawState state (event, a.context.get (), image);
		state.eventRect = state.dataRect = URect (left, 81, left + 40, 119);
		state.visibleRect = URect (0, 0, 600, 200);
		state.updateRect = state.visibleRect;
		state.flags = MEventDrawState::kCurvesShown;
		UDrawPort port (a.rig.view);
		device->take ();
		image->drawContent (event, a.context.get (), port, state);
		const std::string prefix = "drawPolyline " + std::to_string (from) + ",";
		const std::string at = (x == from ? prefix : " " + std::to_string (x) + ",");
		for (const std::string& call : device->take ())
			if (call.rfind (prefix, 0) == 0)
			{
				const size_t found = call.find (at);
				return found == std::string::npos ? -1. : std::stod (call.substr (found + at.size ()));
			}
		return -1.;
	};
	// The drawn rectangle is 82 to 119: a fade at full level draws at 82,
	// at silence at 119. The outer fades last 3.5 s, so each reaches 5
	// pixels into the overlap: laid over its own 34 pixels, a linear fade
	// is 5/34 on its way where the crossfade hands over.
	const double handedOver = 119. - 37. * (29. / 34.);
	// B's fade-out from 55 is heard from A's end at 60.
	b->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (48000. * 3.5)));
	EXPECT_NEAR (curveAt (b, 50, 60, 60), handedOver, 1.);
	EXPECT_NEAR (curveAt (b, 50, 60, 89), 119., 1.);
	// A's fade-in up to 55 shows up to B's start at 50, where the crossfade
	// region begins.
	a.event->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (48000. * 3.5)));
	EXPECT_NEAR (curveAt (a.event, 20, 21, 21), 119., 1.);
	EXPECT_NEAR (curveAt (a.event, 20, 21, 50), handedOver, 1.);
	EXPECT_EQ (curveAt (a.event, 20, 21, 51), -1.);
	// Without the overlap each fade keeps its own stretch, as before.
	b->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (48000. * 2.)));
	EXPECT_NEAR (curveAt (b, 50, 70, 70), 82., 1.);
	a.rig.window->setDrawDevice (nullptr);
}

namespace
{

class ZoomingEditor : public PTimeEditController
{
public:
	using PTimeEditController::PTimeEditController;
};

} // namespace

// "Quick Zoom" on: while the editor zooms the take shows no waveform (none
// is read, no peak build is queued) and a refresh is asked for, so that
// the waveform comes back when the zoom settles; off, or not zooming, the
// waveform is drawn. (The preference was offered and did nothing.)
TEST (AudioFades, QuickZoomLeavesTheWaveformOutWhileZooming)
{
	AudioRig a;
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	auto editor = adoptPtr (new ZoomingEditor);
	a.rig.scale->setController (editor.get ());
	std::atomic<bool>& quickZoom = *PTimeEditController::preferenceFlag (1);
	const bool quickZoomWas = quickZoom.load ();
	IAudioImagePainter* painterWas = PAudioImage::setPainter (&PAudioImagePainter::instance ());
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	a.rig.window->setDrawDevice (device.get ());
	auto draw = [&] { a.drawWaveform (image, URect (20, 81, 60, 119), URect (21, 82, 59, 119)); };
	const struct
	{
		bool quick, zooming, drawn;
	} cases[] = {
	    {false, false, true},
	    {false, true, true},
	    {true, false, true},
	    {true, true, false},
	};
	for (const auto& c : cases)
	{
		const int32 row = int32 (&c - cases);
		quickZoom = c.quick;
		editor->setZooming (c.zooming);
		device->take ();
		draw ();
		const std::vector<std::string> calls = device->take ();
		const bool drawn = std::any_of (calls.begin (), calls.end (),
		                                [] (const std::string& call) { return call.rfind ("setClipRect", 0) != 0; });
		EXPECT_EQ (drawn, c.drawn) << row; // the waveform, or its placeholder
		const bool asked = (editor->getControllerFlags () & PTimeEditController::kRefreshDuringZoom) != 0;
		EXPECT_EQ (asked, !c.drawn) << row;
		editor->setZooming (false);
	}
	quickZoom = quickZoomWas;
	a.rig.window->setDrawDevice (nullptr);
	PAudioImage::setPainter (painterWas);
	a.rig.scale->setController (nullptr);
}

// Zoomed in to the samples, an event's waveform follows "Interpolate Audio
// Waveforms": on, a curve through the samples (one polyline per lane); off,
// the steps. (The painter drew curves only for a style that allows them,
// which the event image must give it.)
TEST (AudioFades, TheSampleViewOfAnEventFollowsInterpolateAudioWaveforms)
{
	AudioRig a;
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	struct Restore
	{
		bool interpolate = PAudioImage::getInterpolateWaveforms ();
		IAudioImagePainter* painter = PAudioImage::setPainter (&PAudioImagePainter::instance ());
		~Restore ()
		{
			PAudioImage::setInterpolateWaveforms (interpolate);
			PAudioImage::setPainter (painter);
		}
	} restore;
	// The take's waveform image, its peaks built from a file of samples.
	audiotest::PeakScope peaks;
	auto file = audiotest::writePeakTestFile (audiotest::pathAt (peaks.folder.file ("take.tsta")).get (), 48000, 1, 48000.f);
	auto wave = adoptPtr (new PAudioImage (file.get (), audiotest::pathAt (peaks.folder.file ("take.peak")).get ()));
	ASSERT_TRUE (wave->buildIfNeeded ());
	a.clip->setImage (wave.get ());
	a.event->setStart (0.);
	a.rig.scale->setUnitsPerPixel (1. / 480000.); // 10 pixels a sample
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	a.rig.window->setDrawDevice (device.get ());
	auto polylines = [&] {
		device->take ();
		a.drawWaveform (image, URect (0, 81, 600, 119), URect (0, 82, 600, 119));
		const std::vector<std::string> calls = device->take ();
		return std::count_if (calls.begin (), calls.end (),
		                      [] (const std::string& call) { return call.rfind ("drawPolyline ", 0) == 0; });
	};
	PAudioImage::setInterpolateWaveforms (true);
	EXPECT_EQ (polylines (), 1) << "a curve through the samples";
	PAudioImage::setInterpolateWaveforms (false);
	EXPECT_EQ (polylines (), 0) << "steps";
	a.rig.window->setDrawDevice (nullptr);
}

// Over the waveform: the fade curve and, with the select tool's emphasis,
// the fade handle; none of it while fade editing is off (the waveform
// still fades), on an event under 20 pixels high, or in the plain data
// colours. The snap point at the start shows only as the box of a
// selected event in an editor view.
TEST (AudioFades, FadesAndHandlesDrawOnlyWhereTheyCanBeEdited)
{
	AudioRig a;
	a.event->setFadeInLength (48000.); // one second: 20 to 30 pixels
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	a.rig.window->setDrawDevice (device.get ());
	auto drawn = [&] (uint32 flags) {
		MEventDrawState state (a.event, a.context.get (), image);
		state.eventRect = URect (20, 81, 60, 119);
		state.dataRect = URect (20, 81, 60, 119);
		state.visibleRect = URect (0, 0, 600, 200);
		state.updateRect = state.visibleRect;
		state.flags = flags;
		UDrawPort port (a.rig.view);
		device->take ();
		image->drawContent (a.event, a.context.get (), port, state);
		return device->take ();
	};
	auto has = [] (const std::vector<std::string>& calls, const std::string& prefix) {
		return std::any_of (calls.begin (), calls.end (),
		                    [&] (const std::string& call) { return call.rfind (prefix, 0) == 0; });
	};
	const uint32 shown = MEventDrawState::kCurvesShown | MEventDrawState::kSelectToolEmphasis;
	std::vector<std::string> calls = drawn (shown);
	EXPECT_TRUE (has (calls, "drawPolyline ")) << "the fade-in curve";
	EXPECT_TRUE (has (calls, "fillPolygon 30,82 38,82 30,90")) << "the fade-in handle at its end";
	calls = drawn (MEventDrawState::kCurvesShown);
	EXPECT_FALSE (has (calls, "fillPolygon ")) << "handles only with the select tool's emphasis";
	EXPECT_TRUE (has (calls, "drawPolyline "));
	for (uint32 extra : {uint32 (MEventDrawState::kLow), uint32 (0)})
	{
		if (extra == 0)
			PAudioEventImage::setFadeEditingDisabled (true);
		calls = drawn (shown | extra);
		EXPECT_FALSE (has (calls, "fillPolygon ")) << extra;
		EXPECT_FALSE (has (calls, "drawPolyline ")) << extra;
	}
	PAudioEventImage::setFadeEditingDisabled (false);
	a.rig.view->setFlag (MTimeView::kDataColors, true);
	EXPECT_FALSE (has (drawn (shown), "drawPolyline "));
	a.rig.view->setFlag (MTimeView::kDataColors, false);
	a.rig.window->setDrawDevice (nullptr);

	int32 x = 0, top = 0, bottom = 0;
	URect box;
	const URect rect (21, 82, 59, 119);
	EXPECT_FALSE (image->getSnapPointRects (a.event, a.context.get (), rect, x, top, bottom, box));
	a.rig.select ({a.event});
	a.rig.view->setFlag (MTimeView::kSelectionShown, true);
	ASSERT_TRUE (image->getSnapPointRects (a.event, a.context.get (), rect, x, top, bottom, box));
	EXPECT_EQ (x, 20);
	EXPECT_EQ (box, URect (20, 93, 34, 107));
	EXPECT_EQ (top, 82);
	EXPECT_EQ (bottom, 119);
	EXPECT_FALSE (image->getSnapPointRects (a.event, a.context.get (), URect (21, 82, 59, 100), x, top, bottom, box))
	    << "no box at 27 pixels or less";
	a.rig.select ({});
}

// A range nudges by the view's snap step ("Repeat" times), its start or
// end alone, and is held at 0; the arrow keys move an event selection to
// the next event, and with Shift grow it and shrink it again by the event
// added last.
TEST (EventNavigation, RangeNudgesAndTheArrowKeysMoveTheSelection)
{
	GestureRig rig;
	TTime step (secondsDomain, 0.);
	ASSERT_TRUE (rig.view->getSnapStep (step));
	const double s = step.seconds ();
	auto tool = adoptPtr (new PRangeSelectTool);
	rig.view->setTool (tool.get ());
	auto* range = FCast<PRangeSelection> (rig.view->getSelection ());
	ASSERT_NE (range, nullptr);
	auto nudge = [&] (const char8* name, int64 repeat) {
		auto action = adoptPtr (new GAction ("Nudge", name));
		if (repeat)
			action->setIntAttribute ("Repeat", repeat);
		return rig.view->nudgeRange (action.get (), false);
	};
	auto times = [&] {
		TTime a, b;
		range->getRange (a, b);
		return std::vector<double>{a.seconds (), b.seconds ()};
	};
	range->select (TTime (secondsDomain, 10. * s), TTime (secondsDomain, 20. * s));
	EXPECT_EQ (nudge ("Left", 0), 1);
	EXPECT_EQ (times (), (std::vector<double>{9. * s, 19. * s}));
	EXPECT_EQ (nudge ("Right", 4), 1);
	EXPECT_EQ (times (), (std::vector<double>{13. * s, 23. * s}));
	EXPECT_EQ (nudge ("Start Right", 20), 1) << "past the end: the two are ordered";
	EXPECT_EQ (times (), (std::vector<double>{23. * s, 33. * s}));
	EXPECT_EQ (nudge ("End Left", 0), 1);
	EXPECT_EQ (times (), (std::vector<double>{23. * s, 32. * s}));
	EXPECT_EQ (nudge ("Sideways", 0), -1);
	range->select (TTime (secondsDomain, 0.), TTime (secondsDomain, 5. * s));
	EXPECT_EQ (nudge ("Left", 0), 1);
	EXPECT_EQ (times (), (std::vector<double>{0., 4. * s})) << "the start held at 0";
	rig.view->setTool (rig.tool.get ());

	MTestPart* one = rig.project.put (rig.project.trackA, commandtest::newPart (1, 1, u"one"));
	MTestPart* two = rig.project.put (rig.project.trackA, commandtest::newPart (3, 1, u"two"));
	MTestPart* three = rig.project.put (rig.project.trackA, commandtest::newPart (5, 1, u"three"));
	rig.view->activateContext (rig.a.get ());
	GSelection* selection = rig.view->getSelection ();
	auto selected = [&] {
		std::vector<bool> out;
		for (MEvent* e : {static_cast<MEvent*> (one), static_cast<MEvent*> (two), static_cast<MEvent*> (three)})
			out.push_back (selection->contains (e));
		return out;
	};
	rig.view->selectAdjacentEvent (true, false, false);
	EXPECT_EQ (selected (), (std::vector<bool>{true, false, false})) << "none selected: the first";
	rig.view->selectAdjacentEvent (true, false, false);
	EXPECT_EQ (selected (), (std::vector<bool>{false, true, false}));
	rig.view->selectAdjacentEvent (true, true, false);
	EXPECT_EQ (selected (), (std::vector<bool>{false, true, true}));
	rig.view->selectAdjacentEvent (false, true, false);
	EXPECT_EQ (selected (), (std::vector<bool>{false, true, false})) << "the event added last goes";
	rig.view->selectAdjacentEvent (false, false, false);
	EXPECT_EQ (selected (), (std::vector<bool>{true, false, false}));
	rig.view->selectAdjacentEvent (false, false, false);
	EXPECT_EQ (selected (), (std::vector<bool>{false, false, false})) << "nothing before the first";
}

// The nudge values perform their "Nudge" commands; the ten commands have
// no keys here.
TEST (EventNavigation, NudgeValuesNameTheirCommands)
{
	EXPECT_STREQ (PNudgeController::commandOfTag (8), "Up More");
	EXPECT_STREQ (PNudgeController::commandOfTag (0), "Start Left");
	EXPECT_EQ (PNudgeController::commandOfTag (10), nullptr);
	int32 count = 0;
	const GCommandRecord* table = PNudgeController::commandTable (count);
	ASSERT_EQ (count, 10);
	EXPECT_STREQ (table[8].name, "Up More");
	for (int32 i = 0; i < count; i++)
		EXPECT_EQ (table[i].virtualKey, 0) << table[i].name;
	PNudgeController* nudge = PNudgeController::instance ();
	ASSERT_NE (nudge->findValue ("moveUpMore"), nullptr);
	EXPECT_EQ (nudge->findValue ("moveUpMore")->getTag (), 8);
	nudge->updateFrom (nudge->findValue ("moveUpMore"), 0); // performs "Nudge" / "Up More": nobody takes it here
	PNudgeController::releaseInstance ();
}

namespace
{

void hoverAt (GestureRig& rig, int32 x, int32 y)
{
	HeadlessEvent move;
	move.kind = HeadlessEvent::kMouseMove;
	move.where = rig.screen (x, y);
	rig.headless.platform ().postEvent (move, 5);
	rig.headless.platform ().advance (60);
}

UCursor* currentCursor ()
{
	return UDesktop::instance () ? UDesktop::instance ()->getCurrentCursor () : nullptr;
}

} // namespace

// The cursor names the zone under the mouse: an event's size handle sizes
// sideways, an audio event's fade handle too and its volume handle
// upwards; with fade editing off the volume handle is no zone.
TEST (EventGestures, CursorsFollowTheZones)
{
	AudioRig a;
	UCursor* sideways = UCursor::getCursor ("size-horizontal");
	UCursor* upwards = UCursor::getCursor ("size-vertical");
	ASSERT_NE (sideways, nullptr);
	ASSERT_NE (upwards, nullptr);
	MTestPart* part = a.rig.project.put (a.rig.project.trackA, commandtest::newPart (3, 3, u"take"));
	a.rig.select ({part});
	hoverAt (a.rig, 300, 150); // the mouse enters the view
	hoverAt (a.rig, 57, 35);
	EXPECT_EQ (currentCursor (), sideways) << "the end's size handle";
	hoverAt (a.rig, 22, 85);
	EXPECT_EQ (currentCursor (), sideways) << "the fade-in handle";
	hoverAt (a.rig, 40, 84);
	EXPECT_EQ (currentCursor (), upwards) << "the volume handle";
	PAudioEventImage::setFadeEditingDisabled (true);
	hoverAt (a.rig, 45, 10);
	hoverAt (a.rig, 40, 84);
	EXPECT_NE (currentCursor (), upwards) << "no volume handle with fade editing off";
}

// A press on the snap point's box of a selected take (an editor view, the
// take over 27 pixels high) moves the snap point, the line keeping its
// distance to the pointer, as one step; beside the pointer the snap point's
// time shows as compact text in the view's format (no text for a view that
// is no time view). The cursor over the box is the sideways one.
TEST (AudioGestures, TheSnapPointBoxMovesTheSnapPointWithItsTimeBeside)
{
	AudioRig a;
	GSelection* selection = a.rig.view->getSelection ();
	ASSERT_NE (selection, nullptr);
	a.rig.view->selectionWillChange (selection);
	selection->add (a.event);
	a.rig.view->selectionDidChange (selection);
	auto* image = FCast<PAudioEventImage> (a.rig.view->getEventImage ());
	ASSERT_NE (image, nullptr);
	URect rect, data;
	ASSERT_TRUE (a.rig.view->getEventRect (a.event, a.context.get (), rect));
	ASSERT_TRUE (MEventImageScheme::getInstance ()->getDataRect (rect, data));
	int32 lineX = 0, lineTop = 0, lineBottom = 0;
	URect box;
	ASSERT_TRUE (image->getSnapPointRects (a.event, a.context.get (),
	                                       URect (data.left + 1, data.top + 1, data.right - 1, data.bottom), lineX,
	                                       lineTop, lineBottom, box));
	ASSERT_FALSE (box.isEmpty ());
	const UPoint grab (box.left + 6, (box.top + box.bottom) / 2);
	hoverAt (a.rig, 300, 150); // the mouse enters the view
	hoverAt (a.rig, grab.x, grab.y);
	EXPECT_EQ (currentCursor (), UCursor::getCursor ("size-horizontal")) << "the snap point moves sideways";

	auto manipulator = adoptPtr (image->createManipulator (a.rig.tool.get (), grab));
	auto* snap = FCast<PSnapPointManipulator> (manipulator.get ());
	ASSERT_NE (snap, nullptr);
	EXPECT_EQ (snap->getOffset ().x, lineX - grab.x);
	EXPECT_EQ (snap->getOffset ().y, 0);
	String text;
	ASSERT_TRUE (PTimeStringFeedback::timeText (a.rig.view, snap->getFeedbackTime (), text));
	EXPECT_EQ (text, String (u"2.000"));
	auto plain = adoptPtr (new UView (URect (0, 0, 10, 10)));
	String untouched (u"x");
	EXPECT_FALSE (PTimeStringFeedback::timeText (plain.get (), snap->getFeedbackTime (), untouched));
	EXPECT_EQ (untouched, String (u"x"));
	// Off the box the press is the take's own (a move), not the snap point's.
	auto other = adoptPtr (image->createManipulator (a.rig.tool.get (), UPoint (box.right + 6, grab.y)));
	EXPECT_EQ (FCast<PSnapPointManipulator> (other.get ()), nullptr);
	// With fade editing off (the live edition) no box is drawn, so none
	// takes the press either.
	PAudioEventImage::setFadeEditingDisabled (true);
	auto hidden = adoptPtr (image->createManipulator (a.rig.tool.get (), grab));
	EXPECT_EQ (FCast<PSnapPointManipulator> (hidden.get ()), nullptr);
	PAudioEventImage::setFadeEditingDisabled (false);

	const int32 before = a.rig.steps ();
	a.rig.drag ({grab, UPoint (grab.x + 10, grab.y), UPoint (grab.x + 15, grab.y)});
	EXPECT_NEAR (a.context->eventOffsetToGlobal (a.event, a.event->getSnapPoint ()), 3.5, 1e-3);
	EXPECT_NEAR (a.event->getStart (), 2., 1e-9);
	EXPECT_EQ (a.rig.steps (), before + 1);
}

// Over the event area the modifiers held and the zone under the mouse
// decide both the cursor shown and the manipulator a press of the select
// tool reaches; a press on an event's body with nothing held reaches none
// (the tool selects and moves by itself).
TEST (EventGestures, ThePressReachesTheZoneUnderTheCursorShown)
{
	GestureRig rig;
	DrawPart* part = nullptr;
	IPtr<MEditContext> partRow = rig.addPartRow (part); // y 80-120, the view's current context
	auto* take = rig.project.put (rig.project.trackA, new SlipPart (3, 3, 1.)); // x 30-60, y 1-39
	rig.select ({take});
	const int32 option = 2, optionCommand = 6; // the rig's "Split Event" and "Slip Event"
	const struct
	{
		const char* what;
		UPoint where;
		int32 held;
		const char8* cursor; ///< null: the tool's own
		const char* made;    ///< empty: no manipulator
	} cases[] = {
	    {"the end's size handle", UPoint (57, 35), 0, "size-horizontal", "PSizeEventManipulator"},
	    {"the start's size handle", UPoint (32, 35), 0, "size-horizontal", "PSizeEventManipulator"},
	    {"slipping the take's content", UPoint (45, 15), optionCommand, "slipEvent", "PSlipEventManipulator"},
	    {"drawing in the part's empty area", UPoint (300, 100), option, "pencil", "GNullManipulator"},
	    {"the take's body", UPoint (45, 15), 0, nullptr, ""},
	};
	for (const auto& c : cases)
	{
		rig.controller.setModifiers (c.held);
		MEventImage* image = rig.view->getEventImage ();
		image->updateCursor (c.where);
		UCursor* expected = c.cursor ? UCursor::getCursor (c.cursor) : rig.tool->getCursor (c.where);
		EXPECT_EQ (currentCursor (), expected) << c.what;
		const int32 drawn = rig.project.list (part)->countChildren ();
		auto made = adoptPtr (image->createManipulator (rig.tool.get (), c.where));
		// The part's notes are placed by a click (they have no length to draw).
		EXPECT_EQ (rig.project.list (part)->countChildren (), drawn + (c.where.y > 80 ? 1 : 0)) << c.what;
		EXPECT_EQ (std::string (made ? made->getClassName () : ""), c.made) << c.what;
	}
	rig.controller.setModifiers (0);
}

// The pencil's cross-hair (Option over an empty area) is transient: the
// next cursor shown anywhere else (a size handle, a slip, the arrow over
// an event's body, or the empty area with Option let go) switches it off;
// the scissors switch it on again.
TEST (EventGestures, ThePencilsCrossHairGoesWithTheNextOtherCursor)
{
	GestureRig rig;
	DrawPart* part = nullptr;
	IPtr<MEditContext> partRow = rig.addPartRow (part); // y 80-120, the view's current context
	auto* take = rig.project.put (rig.project.trackA, new SlipPart (3, 3, 1.)); // x 30-60, y 1-39
	rig.select ({take});
	const int32 option = 2, optionCommand = 6; // the rig's "Split Event" and "Slip Event"
	const struct
	{
		const char* what;
		UPoint where;
		int32 held;
		bool crossHair;
	} cases[] = {
	    {"the end's size handle", UPoint (57, 35), 0, false},
	    {"slipping the take's content", UPoint (45, 15), optionCommand, false},
	    {"the take's body", UPoint (45, 15), 0, false},
	    {"the empty area, Option let go", UPoint (300, 100), 0, false},
	    {"splitting the take", UPoint (45, 15), option, true},
	};
	MEventImage* image = rig.view->getEventImage ();
	for (const auto& c : cases)
	{
		rig.controller.setModifiers (option);
		image->updateCursor (UPoint (300, 100));
		ASSERT_EQ (currentCursor (), UCursor::getCursor ("pencil")) << c.what;
		ASSERT_TRUE (rig.tool->wantsCrossHair ()) << c.what;
		rig.controller.setModifiers (c.held);
		image->updateCursor (c.where);
		EXPECT_EQ (rig.tool->wantsCrossHair (), c.crossHair) << c.what;
	}
	rig.controller.setModifiers (0);
}
