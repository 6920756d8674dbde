#include "framework/edit/gviewer.h"

#include "framework/commands/geditmodifiers.h"
#include "framework/edit/gdragfeedback.h"
#include "framework/edit/edittestsupport.h"
#include "framework/edit/geditcontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/ucrosshaircursor.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace {

class RangeSelection : public GSelectionList
{
public:
	using GSelectionList::GSelectionList;
	RangeSelection* clone () const override { return new RangeSelection (*this); }
	int32 getKind () const override { return kTimeRange; }
};

// Counts the selections it made and the will-change calls.
class CountingViewer : public BoxViewer
{
public:
	using BoxViewer::BoxViewer;
	int32 made = 0;
	int32 willChange = 0;
	GSelection* createSelectionList () override
	{
		made++;
		return new GSelectionList (this);
	}
	void selectionWillChange (GSelection*) override { willChange++; }
};

// A tracking that ends refused (as after Escape).
class RefusedManipulator : public GManipulator
{
public:
	using GManipulator::GManipulator;
	RefusedManipulator* clone () const override { return new RefusedManipulator (*this); }
	bool run () override { return false; }
	bool finish () override
	{
		ADD_FAILURE () << "a refused manipulation is not applied";
		return true;
	}
};

class KindTool : public GTool
{
public:
	explicit KindTool (int32 kinds, bool nothingToDo = false) : nothingToDo (nothingToDo) { selectionKinds = kinds; }
	bool nothingToDo;
	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override
	{
		if (nothingToDo)
			return new GNullManipulator (false);
		return new RefusedManipulator (viewer, where, nullptr);
	}
};

class TestUnit : public GEditUnitController
{
public:
	TestUnit* clone () const override { return new TestUnit (*this); }
};

class TestEditor : public GEditController
{
};

} // namespace

TEST (Viewer, PressesNeedAToolAndAManipulator)
{
	ViewerRig rig;
	EXPECT_FALSE (rig.viewer->onMouseDown (UPoint (10, 10))) << "no tool anywhere up the chain";
	auto plain = adoptPtr (new GTool);
	rig.viewer->setTool (plain.get ());
	EXPECT_FALSE (rig.viewer->onMouseDown (UPoint (10, 10))) << "a tool that makes no manipulator";
	auto idle = adoptPtr (new KindTool (0, true));
	rig.viewer->setTool (idle.get ());
	EXPECT_FALSE (rig.viewer->onMouseDown (UPoint (10, 10))) << "nothing to do";
	EXPECT_TRUE (rig.viewer->wantsFocus ()) << "a viewer with a tool takes the focus";

	// A refused manipulation is a handled press; the view still hears the end.
	auto refusing = adoptPtr (new KindTool (0));
	rig.viewer->setTool (refusing.get ());
	EXPECT_EQ (plain->getView (), nullptr) << "the old tool is unbound";
	EXPECT_TRUE (rig.viewer->onMouseDown (UPoint (10, 10)));
	EXPECT_EQ (rig.viewer->messages.back (), "ManipulatorFinished");
	EXPECT_TRUE (rig.viewer->actions.empty ());

	// A nested viewer uses the outer viewer's tool and shows no crosshair.
	auto* inner = new BoxViewer (URect (10, 10, 100, 100));
	rig.viewer->addView (inner);
	EXPECT_EQ (inner->getTool (), refusing.get ());
	EXPECT_FALSE (inner->onMouseEnter (UPoint (5, 5)));
	inner->showCrossHair (UPoint (5, 5), nullptr, false, false, false);
	EXPECT_EQ (inner->getCrossHair (), nullptr);
}

// A tool for range selections replaces an object selection once; a tool of
// the same kind keeps it.
TEST (Viewer, ToolChangeReplacesASelectionOfTheWrongKind)
{
	ViewerRig rig;
	auto* viewer = new CountingViewer (URect (0, 0, 50, 50));
	rig.window->addView (viewer);
	Box* box = viewer->addBox (URect (0, 0, 10, 10));
	viewer->getSelection ()->add (box);
	auto objects = adoptPtr (new KindTool (GSelection::kObjects));
	viewer->setTool (objects.get ());
	EXPECT_EQ (viewer->getSelection ()->count (), 1);
	auto ranges = adoptPtr (new KindTool (GSelection::kTimeRange));
	viewer->setTool (ranges.get ());
	EXPECT_EQ (viewer->willChange, 1);
	EXPECT_EQ (viewer->made, 2);
	EXPECT_EQ (viewer->getSelection ()->count (), 0);
	auto any = adoptPtr (new KindTool (0));
	viewer->setTool (any.get ());
	EXPECT_EQ (viewer->made, 2);
}

// A drop of a drag that started in the viewer becomes Move or Duplicate by
// the held keys (the constraint bits taken out first).
TEST (Viewer, DropsBecomeMoveOrDuplicate)
{
	ViewerRig rig;
	struct Case
	{
		int32 modifiers;
		const char* name;
		int32 result;
		int64 lightCopy;
	} cases[] = {
	    {0, "Move", 1, 0},      {2, "Duplicate", 2, 0}, {3, "Duplicate", 2, 1},
	    {6, "Duplicate", 2, 0}, {1, "Move", 1, 0},      {4, "Move", 1, 0},
	};
	rig.controller.setMouseDown (Point (150, 150), 1);
	for (const Case& c : cases)
	{
		rig.viewer->actions.clear ();
		auto pack = adoptPtr (new UDragPack (rig.viewer->getSelection (), rig.viewer, 0));
		pack->setDragRect (URect (40, 40, 60, 60)); // grabbed 10 pixels right of its left edge
		rig.hold (c.modifiers);
		EXPECT_EQ (rig.viewer->dropPack (UPoint (80, 90), pack.get ()), c.result) << c.modifiers;
		ASSERT_EQ (rig.viewer->actions.size (), 1u);
		EXPECT_EQ (rig.viewer->actions[0].name, c.name) << c.modifiers;
		EXPECT_EQ (rig.viewer->actions[0].lightCopy, c.lightCopy) << c.modifiers;
		EXPECT_EQ (rig.viewer->actions[0].origin, UPoint (40, 50));
		EXPECT_EQ (rig.viewer->actions[0].destination, UPoint (70, 90));
	}
	rig.hold (0);

	// Held to horizontal movement the destination keeps the origin's y; with
	// viewer flag 0x2 a drop above the top stops at 0; a refused action or a
	// pack from elsewhere drops nothing.
	auto pack = adoptPtr (new UDragPack (rig.viewer->getSelection (), rig.viewer, 0));
	pack->setDragRect (URect (50, 50, 60, 60));
	pack->setFlag (UDragPack::kHorizontalActive, true);
	rig.viewer->actions.clear ();
	rig.viewer->dropPack (UPoint (80, 90), pack.get ());
	EXPECT_EQ (rig.viewer->actions[0].destination, UPoint (80, 50));
	pack->setFlag (UDragPack::kHorizontalActive, false);
	pack->setDragRect (URect (40, 40, 60, 60)); // grabbed 10, 10 inside
	rig.viewer->setViewerFlags (GViewer::kDropGrabY);
	rig.viewer->actions.clear ();
	rig.viewer->dropPack (UPoint (80, 5), pack.get ());
	EXPECT_EQ (rig.viewer->actions[0].origin, UPoint (40, 40));
	EXPECT_EQ (rig.viewer->actions[0].destination, UPoint (70, 0));
	rig.viewer->answer = 0;
	EXPECT_EQ (rig.viewer->dropPack (UPoint (80, 90), pack.get ()), 0);
	auto elsewhere = adoptPtr (new UDragPack (rig.viewer->getSelection (), rig.window.get (), 0));
	EXPECT_EQ (rig.viewer->dropPack (UPoint (80, 90), elsewhere.get ()), 0);
}

// A drag entering the viewer it started in gets the viewer's feedback: the
// dragged rectangle follows the pointer with the grab point under it, kept on the
// start's row while held to horizontal movement, erased when it leaves;
// with showsCrossHairDuringDrag the crosshair comes and goes with it.
TEST (Viewer, DragFeedbackFollowsThePointer)
{
	ViewerRig rig;
	struct CrossViewer : BoxViewer
	{
		using BoxViewer::BoxViewer;
		bool showsCrossHairDuringDrag () override { return true; }
	};
	auto* viewer = new CrossViewer (URect (0, 0, 300, 200));
	rig.window->addView (viewer);
	rig.controller.setMouseDown (Point (150, 150), 1); // (50, 50) in the viewer
	auto pack = adoptPtr (new UDragPack (viewer->getSelection (), viewer, 0));
	pack->setDragRect (URect (40, 30, 80, 60));
	ASSERT_TRUE (viewer->onDragEnter (UPoint (50, 50), pack.get ()));
	auto* feedback = dynamic_cast<GDragFeedback*> (pack->getFeedback ());
	ASSERT_NE (feedback, nullptr);
	EXPECT_EQ (feedback->getGrabOffset (), UPoint (10, 0)) << "x only without viewer flag 0x2";
	EXPECT_EQ (feedback->getFlags (), GDragFeedback::kCrossHair);
	feedback->show (pack.get (), viewer);
	feedback->move (pack.get (), viewer, UPoint (120, 90));
	EXPECT_EQ (feedback->getPosition (), UPoint (110, 90));
	EXPECT_EQ (feedback->getDrawnArea (), URect (108, 68, 152, 102)) << "the grab point stays under the pointer";
	EXPECT_NE (viewer->getCrossHair (), nullptr);
	pack->setFlag (UDragPack::kHorizontalActive, true);
	feedback->move (pack.get (), viewer, UPoint (130, 150));
	EXPECT_EQ (feedback->getPosition (), UPoint (120, 50)) << "the start's row";
	feedback->hide (pack.get (), viewer);
	EXPECT_TRUE (feedback->getDrawnArea ().isEmpty ());
	EXPECT_EQ (viewer->getCrossHair (), nullptr);
	pack->setFeedback (nullptr);
}

// Showing the crosshair in one viewer of a unit shows the vertical line at
// the same window x in the siblings; hiding goes to all.
TEST (Viewer, CrossHairsMirrorAcrossTheUnit)
{
	ViewerRig rig;
	auto editor = adoptPtr (new TestEditor);
	auto unit = adoptPtr (new TestUnit);
	editor->addUnitController (unit.get ());
	auto* frame = new GEditFrame (URect (0, 0, 300, 200), unit.get ());
	auto* left = new BoxViewer (URect (0, 0, 100, 200));
	auto* right = new BoxViewer (URect (150, 0, 300, 200));
	frame->addView (left);
	frame->addView (right);
	rig.window->addView (frame);
	ASSERT_EQ (left->getEditController (), unit.get ());
	ASSERT_EQ (unit->countViewers (), 2);
	left->showCrossHair (UPoint (40, 30), nullptr, false, false, false);
	ASSERT_NE (right->getCrossHair (), nullptr);
	EXPECT_EQ (right->getCrossHair ()->getPosition (), UPoint (-110, 30));
	EXPECT_EQ (right->getCrossHair ()->getLinesOff (), UCrossHairCursor::kHorizontalOff);
	left->hideCrossHair (false);
	EXPECT_EQ (right->getCrossHair (), nullptr);

	// The unit's current tool goes to viewers that want their own copy.
	right->setViewerFlags (GViewer::kOwnToolCopy);
	auto tool = adoptPtr (new GSelectTool);
	editor->setCurrentTool (tool.get ());
	ASSERT_NE (right->getOwnTool (), nullptr);
	EXPECT_NE (right->getOwnTool (), tool.get ());
	EXPECT_EQ (right->getOwnTool ()->getView (), right);
	EXPECT_EQ (left->getOwnTool (), nullptr);
	rig.window->removeView (frame);
	EXPECT_EQ (unit->countViewers (), 0) << "detached viewers leave the unit";
	EXPECT_EQ (left->getEditController (), nullptr);
	frame->release ();
}

// Shift pressed while the pointer rests in the viewer goes into the tool at
// once, through the controller's route of the keys (the viewer under the
// mouse hears a modifier key without the focus, so its cursor and
// crosshair follow the key with no motion); over another window it changes
// nothing.
TEST (Viewer, ModifierKeysGoIntoTheTool)
{
	struct HoverTool : GSelectTool
	{
		int32 hovers = 0;
		void hover (const UPoint&, bool) override { hovers++; }
	};
	ViewerRig rig;
	auto tool = adoptPtr (new HoverTool);
	rig.viewer->setTool (tool.get ());
	ASSERT_FALSE (rig.viewer->hasFocus ());
	HeadlessEvent move;
	move.kind = HeadlessEvent::kMouseMove;
	move.where = Point (150, 150);
	rig.scope.platform ().postEvent (move);
	rig.scope.platform ().runTicks (3);
	const int32 hovered = tool->hovers;
	rig.controller.dispatchKeyDown (UKeyCode (0, kVKeyShift, kShiftModifier));
	EXPECT_EQ (tool->getModifiers (), 1);
	EXPECT_EQ (tool->hovers, hovered + 1) << "the tool looks again where the mouse rests";
	rig.controller.dispatchKeyDown (UKeyCode (0, kVKeyOption, kShiftModifier | kOptionModifier));
	EXPECT_EQ (tool->getModifiers (), 3);
	rig.controller.dispatchKeyUp (UKeyCode (0, kVKeyShift, kOptionModifier));
	EXPECT_EQ (tool->getModifiers (), 2);
	EXPECT_EQ (tool->hovers, hovered + 3);
	rig.viewer->onKeyDown (UKeyCode (u'a', 54));
	EXPECT_EQ (tool->getModifiers (), 2) << "a key with a character is no modifier";

	move.where = Point (900, 900);
	rig.scope.platform ().postEvent (move);
	rig.scope.platform ().runTicks (3);
	const int32 before = tool->getModifiers ();
	rig.controller.dispatchKeyDown (UKeyCode (0, kVKeyCommand, kCommandModifier));
	EXPECT_EQ (tool->getModifiers (), before);
}

// The edit controller collects one tool per class (hidden ones left out of
// the visible list but keeping their number) and answers the tool commands;
// choosing the current tool again steps its option, wrapping; asking
// changes nothing.
TEST (EditController, ToolCommands)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto editor = adoptPtr (new TestEditor);
	auto first = adoptPtr (new TestUnit);
	auto second = adoptPtr (new TestUnit);
	auto* select = new GSelectTool;
	select->addOption (u"Objects", 0);
	select->addOption (u"Lasso", 1);
	auto* draw = new GDrawTool;
	auto* hidden = new GLineTool;
	hidden->setToolFlags (GTool::kHidden);
	first->addTool (select);
	first->addTool (draw);
	second->addTool (new GSelectTool); // a second of the same class
	second->addTool (hidden);
	second->addTool (new GSizeTool);
	editor->addUnitController (first.get ());
	editor->addUnitController (second.get ());
	std::vector<GTool*> tools;
	ASSERT_TRUE (editor->collectTools (tools, false));
	ASSERT_EQ (tools.size (), 3u);
	EXPECT_EQ (tools[0], select);
	EXPECT_STREQ (tools[2]->getName (), "Size Tool");
	tools.clear ();
	editor->collectTools (tools, true);
	EXPECT_EQ (tools.size (), 4u);
	EXPECT_EQ (editor->getCurrentTool (), select) << "the first tool once the units are added";

	auto send = [&] (const char8* name, bool perform = true) {
		auto action = adoptPtr (new GAction ("Tool", name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return editor->handleMessage (message.get ());
	};
	EXPECT_EQ (send ("Next Tool"), 1);
	EXPECT_EQ (editor->getCurrentTool (), draw);
	EXPECT_EQ (send ("Previous Tool"), 1);
	EXPECT_EQ (send ("Previous Tool"), 1);
	EXPECT_STREQ (editor->getCurrentTool ()->getName (), "Size Tool") << "wraps";
	EXPECT_EQ (send ("Tool 2", false), 1);
	EXPECT_STREQ (editor->getCurrentTool ()->getName (), "Size Tool") << "asking changes nothing";
	EXPECT_EQ (send ("Tool 2"), 1);
	EXPECT_EQ (editor->getCurrentTool (), draw);
	EXPECT_EQ (send ("Tool 4"), 1);
	EXPECT_STREQ (editor->getCurrentTool ()->getName (), "Size Tool") << "numbers count hidden tools";
	EXPECT_EQ (send ("Select Tool"), 1);
	EXPECT_EQ (editor->getCurrentTool (), select);
	EXPECT_EQ (select->getOptionIndex (), 0);
	send ("Select Tool");
	EXPECT_EQ (select->getOptionIndex (), 1) << "the current tool again: its next option";
	send ("Select Tool");
	EXPECT_EQ (select->getOptionIndex (), 0) << "wrapping to the first";
	EXPECT_EQ (send ("Curve Tool"), 1) << "a hidden tool keeps its command";
	EXPECT_EQ (editor->getCurrentTool (), hidden);
	auto pick = adoptPtr (new FMessage ("Select Tool"));
	pick->setInt ("Index", 1);
	EXPECT_EQ (editor->handleMessage (pick.get ()), 1);
	EXPECT_EQ (editor->getCurrentTool (), draw);
}
