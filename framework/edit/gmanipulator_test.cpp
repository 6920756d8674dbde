#include "framework/edit/gmanipulator.h"

#include "framework/commands/geditmodifiers.h"
#include "framework/edit/edittestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/ucrosshaircursor.h"

#include <functional>
#include <gtest/gtest.h>

using namespace edittest;

namespace {

// A tool whose manipulator the test makes.
class MakerTool : public GTool
{
public:
	std::function<GManipulator* (GViewer*, const UPoint&)> make;
	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override { return make (viewer, where); }
};

// Boxed text next to the pointer; counts its drawings.
class CountingFeedback : public IStringFeedback
{
public:
	int32* draws;
	explicit CountingFeedback (int32* draws) : draws (draws) {}
	bool getText (UView*, const UPoint&, String& text) override
	{
		++*draws;
		text.assign (u"1.2.3");
		return true;
	}
};

class ManipulatorTest : public ::testing::Test
{
protected:
	ViewerRig rig;
	IPtr<MakerTool> tool = adoptPtr (new MakerTool);

	void SetUp () override { rig.viewer->setTool (tool.get ()); }
	void TearDown () override
	{
		GEditModifierPool& pool = GEditModifierPool::instance ();
		while (GEditModifiers* set = pool.findModifiers (u"Size Objects"))
			pool.removeModifiers (set);
	}
	// A scripted gesture: each step moves (or presses, or releases) and may
	// change the held modifiers first.
	struct Step
	{
		HeadlessEvent::Kind kind;
		Point where;
		int32 modifiers = -1;
	};
	void play (std::vector<Step> steps)
	{
		int32 delay = 0;
		for (const Step& step : steps)
		{
			if (step.modifiers >= 0)
			{
				HeadlessEvent event;
				event.kind = HeadlessEvent::kModifiers;
				event.key.state = HeadlessKeys::nativeModifierFlags (uint8 (step.modifiers));
				rig.scope.platform ().postEvent (event, delay);
			}
			HeadlessEvent event;
			event.kind = step.kind;
			event.where = Point (step.where.x + 100, step.where.y + 100);
			rig.scope.platform ().postEvent (event, delay);
			delay += 20;
		}
		rig.scope.platform ().runTicks (int32 (steps.size ()) + 40);
	}
};

} // namespace

// Flags 0 keep the point inside the visible part; 0x06 free both axes.
TEST_F (ManipulatorTest, DirectManipulationKeepsInsideUnlessFreed)
{
	for (int32 flags : {0, 0x06})
	{
		tool->make = [flags] (GViewer* viewer, const UPoint& where) {
			return new GDirectManipulator (viewer, where, flags, nullptr);
		};
		rig.viewer->moves.clear ();
		rig.drag ({{50, 50}, {120, 60}, {350, 260}});
		ASSERT_FALSE (rig.viewer->moves.empty ());
		const UPoint expected = flags ? UPoint (350, 260) : UPoint (300, 200);
		EXPECT_EQ (rig.viewer->moves.back (), expected) << "flags " << flags;
		EXPECT_EQ (rig.viewer->moves.front (), UPoint (50, 50));
	}
}

// With 0x10, pressing command during a free drag locks the dominant axis at
// that moment until the key goes up.
TEST_F (ManipulatorTest, ConstraintLocksTheDominantAxisWhileHeld)
{
	tool->make = [] (GViewer* viewer, const UPoint& where) {
		return new GDirectManipulator (viewer, where, GDirectManipulator::kConstrain, nullptr);
	};
	play ({{HeadlessEvent::kMouseDown, {50, 50}},
	       {HeadlessEvent::kMouseMove, {60, 52}},
	       {HeadlessEvent::kMouseMove, {90, 60}, 4},
	       {HeadlessEvent::kMouseMove, {95, 150}},
	       {HeadlessEvent::kMouseMove, {97, 160}, 0},
	       {HeadlessEvent::kMouseUp, {97, 160}}});
	// The key change is a step of its own: the point it finds is locked at
	// once, and freed again when the key goes up.
	const std::vector<UPoint> expected = {UPoint (50, 50), UPoint (60, 52),  UPoint (60, 50), UPoint (90, 50),
	                                      UPoint (95, 50), UPoint (95, 150), UPoint (97, 160)};
	std::vector<UPoint> moves;
	for (const UPoint& p : rig.viewer->moves)
		if (moves.empty () || !(moves.back () == p))
			moves.push_back (p);
	EXPECT_EQ (moves, expected);
}

// A size drag sends "Size" only for a changed rectangle; Escape (with
// 0x100) applies nothing but the press still counts and the viewer hears
// that the manipulation finished.
TEST_F (ManipulatorTest, SizeSendsOnlyChangedRectangles)
{
	const URect box (50, 50, 100, 80);
	int32 flags = 0;
	tool->make = [&] (GViewer* viewer, const UPoint& where) {
		return new GSizeManipulator (viewer, where, flags, box, URect (0, 0, 300, 200), nullptr);
	};
	struct Case
	{
		std::vector<Point> path;
		bool escape;
		int32 flags;
		int32 newRight; ///< -1: no action
	} cases[] = {
	    {{{100, 60}}, false, 0, -1},                       // released where pressed
	    {{{100, 60}, {140, 60}, {100, 60}}, false, 0, -1}, // there and back
	    {{{100, 60}, {140, 70}}, false, 0, 140},           // y stays at the anchor
	    {{{100, 60}, {400, 60}}, false, 0, 400},           // the rectangle follows the raw pointer ...
	    {{{100, 60}, {400, 60}}, false, 0x80, 300},        // ... unless the limit comes first
	    {{{100, 60}, {140, 60}}, true, 0x100, -1},         // cancelled
	    {{{100, 60}, {140, 60}}, true, 0, 140},            // Escape does not cancel without 0x100
	};
	for (const Case& c : cases)
	{
		flags = GSizeManipulator::kRight | c.flags;
		rig.viewer->actions.clear ();
		rig.viewer->messages.clear ();
		rig.drag (c.path, c.escape);
		if (c.newRight < 0)
			EXPECT_TRUE (rig.viewer->actions.empty ()) << c.path.size ();
		else
		{
			ASSERT_EQ (rig.viewer->actions.size (), 1u);
			EXPECT_EQ (rig.viewer->actions[0].name, "Size");
			EXPECT_EQ (rig.viewer->actions[0].newSize, URect (50, 50, c.newRight, 80));
			EXPECT_EQ (rig.viewer->actions[0].maxSize, URect (0, 0, 300, 200));
		}
		EXPECT_EQ (std::count (rig.viewer->messages.begin (), rig.viewer->messages.end (), "ManipulatorFinished"), 1);
	}
}

// With the common-position modifier held every frame follows the pointer
// and the action reports it with the common limit.
TEST_F (ManipulatorTest, SizeWithCommonPosition)
{
	auto* set = new GEditModifiers (u"Size Objects");
	set->setModifier ("Common Position", 2);
	GEditModifierPool::instance ().addModifiers (set);
	Box* object = rig.viewer->addBox (URect (50, 50, 100, 80));
	Box* other = rig.viewer->addBox (URect (50, 100, 120, 130));
	rig.viewer->getSelection ()->add (object);
	rig.viewer->getSelection ()->add (other);
	tool->make = [&] (GViewer* viewer, const UPoint& where) {
		auto* sizer = new GSizeManipulator (viewer, where,
		                                    GSizeManipulator::kRight | GSizeManipulator::kSizeSelection |
		                                        GSizeManipulator::kLimitFirst,
		                                    object->rect, URect (0, 0, 300, 200), object);
		sizer->setCommonLimitRect (URect (0, 0, 250, 200));
		return sizer;
	};
	rig.hold (2);
	rig.drag ({{100, 60}, {260, 60}});
	ASSERT_EQ (rig.viewer->actions.size (), 1u);
	EXPECT_EQ (rig.viewer->actions[0].commonPosition, 1);
	EXPECT_EQ (rig.viewer->actions[0].maxSize, URect (0, 0, 250, 200));
	EXPECT_EQ (rig.viewer->actions[0].newSize.right, 250);
	EXPECT_EQ (rig.viewer->actions[0].object, object);
}

// A line drawn from right to left starts at its left end; a click draws
// none.
TEST_F (ManipulatorTest, LineIsReportedLeftToRight)
{
	tool->make = [] (GViewer* viewer, const UPoint& where) { return new GLineManipulator (viewer, where); };
	rig.drag ({{200, 40}, {150, 60}, {80, 90}});
	ASSERT_EQ (rig.viewer->actions.size (), 1u);
	EXPECT_EQ (rig.viewer->actions[0].name, "LineManipulation");
	EXPECT_EQ (rig.viewer->actions[0].start, UPoint (80, 90));
	EXPECT_EQ (rig.viewer->actions[0].end, UPoint (200, 40));
	rig.click ({30, 30});
	EXPECT_EQ (rig.viewer->actions.size (), 1u);
}

// The crosshair hook hides only a crosshair it showed itself.
TEST_F (ManipulatorTest, CrossHairHookLeavesAnEarlierCrossHair)
{
	UCrossHairSettings::reset ();
	auto draw = adoptPtr (new GDrawTool);
	rig.viewer->setTool (draw.get ());
	rig.drag ({{50, 50}, {80, 60}});
	EXPECT_EQ (rig.viewer->getCrossHair (), nullptr) << "shown by the hook, hidden at the end";
	rig.viewer->showCrossHair (UPoint (10, 10), nullptr, true, true, false);
	ASSERT_NE (rig.viewer->getCrossHair (), nullptr);
	rig.drag ({{50, 50}, {80, 60}});
	ASSERT_NE (rig.viewer->getCrossHair (), nullptr) << "shown before, still shown";
	rig.viewer->hideCrossHair (true);
}

// Drawn feedback is erased before every redraw and once at the end; the
// overlay keeps nothing of it afterwards.
TEST_F (ManipulatorTest, DrawFeedbackIsErasedAfterTheManipulation)
{
	int32 draws = 0;
	GDrawFeedbackManipHook* hook = nullptr;
	tool->make = [&] (GViewer* viewer, const UPoint& where) {
		auto* direct = new GDirectManipulator (viewer, where, 0, nullptr);
		hook = new GDrawFeedbackManipHook (new CountingFeedback (&draws), true);
		hook->addRef (); // the test looks at it after the manipulator went
		direct->addHook (hook);
		return direct;
	};
	rig.drag ({{50, 50}, {80, 60}, {90, 70}});
	ASSERT_NE (hook, nullptr);
	EXPECT_EQ (draws, 3) << "start and two moves";
	EXPECT_TRUE (hook->getDrawnArea ().isEmpty ());
	hook->release ();
}

// The boxed text starts inside its box by the margin the box grew by, not
// on its left edge (where the first figure touched the frame and lost a
// column to it).
TEST_F (ManipulatorTest, AStringFeedbackKeepsItsMarginBeforeTheText)
{
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.viewer->setDrawDevice (device.get ());
	int32 draws = 0;
	CountingFeedback feedback (&draws);
	URect drawn;
	{
		UDrawPort port (rig.viewer);
		ASSERT_TRUE (feedback.draw (rig.viewer, UPoint (10, 10), port, drawn));
	}
	std::string frame, text;
	for (const std::string& call : device->take ())
	{
		if (call.rfind ("frameRect ", 0) == 0)
			frame = call.substr (10);
		if (call.rfind ("drawString 1.2.3 ", 0) == 0)
			text = call.substr (17);
	}
	ASSERT_FALSE (frame.empty ());
	// The text's rectangle is the framed box, left-aligned 5 pixels in.
	EXPECT_EQ (text, frame + " 1 5");
	rig.viewer->setDrawDevice (nullptr);
}

// A gesture loop of its own over trackMouse: records every point it is
// given, may snap the point (as the editors' loops do), and may let the
// pointer's state run ahead of the queue once it reaches a point.
class LoopManipulator : public GManipulator
{
public:
	std::vector<UPoint> seen;
	int32 grid = 0;
	UPoint lagAt {-1, -1};
	HeadlessEventHandler* platform = nullptr;
	LoopManipulator (UView* view, const UPoint& where) : GManipulator (view, where, nullptr) {}
	bool run () override
	{
		UPoint point (start);
		bool cancelled = false;
		while (GManipulator::trackMouse (view, point, cancelled) && seen.size () < 100)
		{
			seen.push_back (point);
			// The button is found up while its release still waits.
			if (point == lagAt)
				platform->setMouseButtons (0);
			if (grid > 0)
				point = UPoint (point.x / grid * grid + 1, point.y / grid * grid + 1);
		}
		return !cancelled;
	}
};

// The loop's last step is where the button went up, also when the motion
// before the release lags behind the pointer's state; a loop that snaps
// its point still ends at the release, after one last step.
TEST_F (ManipulatorTest, TrackMouseEndsWithTheReleasePoint)
{
	struct Case
	{
		bool lag;
		int32 grid;
	};
	for (const Case& c : {Case {false, 0}, Case {true, 0}, Case {false, 25}, Case {true, 25}})
	{
		LoopManipulator* made = nullptr;
		tool->make = [&] (GViewer* viewer, const UPoint& where) {
			auto* loop = new LoopManipulator (viewer, where);
			loop->grid = c.grid;
			loop->platform = &rig.scope.platform ();
			if (c.lag)
				loop->lagAt = UPoint (120, 60);
			loop->addRef ();
			made = loop;
			return loop;
		};
		rig.drag ({{50, 50}, {120, 60}, {200, 80}});
		ASSERT_NE (made, nullptr);
		SCOPED_TRACE (testing::Message () << "lag " << c.lag << " grid " << c.grid);
		ASSERT_FALSE (made->seen.empty ());
		EXPECT_LT (made->seen.size (), 100u) << "the loop ran on";
		EXPECT_EQ (made->seen.back (), UPoint (200, 80));
		// Found up at (120, 60): one last step, the release's own point.
		if (c.lag)
		{
			const std::vector<UPoint> expected = {UPoint (50, 50), UPoint (120, 60), UPoint (200, 80)};
			EXPECT_EQ (made->seen, expected);
		}
		made->release ();
	}
}

// Every manipulator kind ends where the button went up, also when the
// toolkit lags: the pointer's state is found up while the last motion and
// the release still wait in the queue. Each kind's own result shows it.
TEST_F (ManipulatorTest, EveryManipulatorEndsWhereTheButtonWentUp)
{
	struct Kind
	{
		const char* name;
		std::function<GManipulator* (GViewer*, const UPoint&)> make;
		std::function<UPoint (GManipulator*)> reached; ///< the end its result shows
	};
	const URect box (50, 40, 100, 90);
	const std::vector<Kind> kinds = {
	    {"direct",
	     [] (GViewer* viewer, const UPoint& where) {
		     return new GDirectManipulator (viewer, where, GDirectManipulator::kFreeX | GDirectManipulator::kFreeY,
		                                    nullptr);
	     },
	     [this] (GManipulator*) { return rig.viewer->moves.empty () ? UPoint () : rig.viewer->moves.back (); }},
	    {"select",
	     [] (GViewer* viewer, const UPoint& where) { return new GSelectManipulator (viewer, where, nullptr); },
	     [] (GManipulator* m)
	     {
		     URect rect;
		     static_cast<GSelectManipulator*> (m)->getRect (rect);
		     return UPoint (rect.right, rect.bottom);
	     }},
	    {"size",
	     [box] (GViewer* viewer, const UPoint& where)
	     {
		     return new GSizeManipulator (viewer, where, GSizeManipulator::kRight | GSizeManipulator::kBottom, box,
		                                  URect (0, 0, 300, 200), nullptr);
	     },
	     [] (GManipulator* m)
	     {
		     URect rect;
		     static_cast<GSizeManipulator*> (m)->getNewRect (rect);
		     return UPoint (rect.right, rect.bottom);
	     }},
	    {"line", [] (GViewer* viewer, const UPoint& where) { return new GLineManipulator (viewer, where); },
	     [] (GManipulator* m) { return static_cast<GLineManipulator*> (m)->getCurrentPoint (); }},
	};
	for (const Kind& kind : kinds)
		for (bool lag : {false, true})
		{
			SCOPED_TRACE (testing::Message () << kind.name << (lag ? ", lagging" : ""));
			GManipulator* made = nullptr;
			tool->make = [&] (GViewer* viewer, const UPoint& where)
			{
				made = kind.make (viewer, where);
				made->addRef ();
				return made;
			};
			rig.viewer->moves.clear ();
			if (lag)
				rig.scope.platform ().lagReleaseAfterMotionTo (Point (220, 160));
			rig.drag ({{40, 30}, {120, 60}, {200, 80}});
			ASSERT_NE (made, nullptr);
			EXPECT_EQ (kind.reached (made), UPoint (200, 80));
			EXPECT_EQ (made->getState (), GManipulator::kFinished);
			made->release ();
		}
}
