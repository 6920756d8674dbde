#include "framework/edit/gtool.h"

#include "framework/commands/geditmodifiers.h"
#include "framework/edit/gdragmodifiercallback.h"
#include "framework/edit/edittestsupport.h"
#include "platform/headless/headlessservices.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/ucursor.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace {

// Restores the process-wide edit-modifier pool.
class ModifierPoolScope
{
public:
	ModifierPoolScope () : saved (GEditModifierPool::instance ()) { clear (); }
	~ModifierPoolScope ()
	{
		clear ();
		for (int32 i = 0; i < saved.countModifierSets (); i++)
			GEditModifierPool::instance ().addModifiers (static_cast<GEditModifiers*> (saved.getModifiers (i)->clone ()));
	}
	static void clear ()
	{
		GEditModifierPool& pool = GEditModifierPool::instance ();
		while (pool.countModifierSets () > 0)
			pool.removeModifiers (pool.getModifiers (0));
	}

private:
	GEditModifierPool saved;
};

class ToolTest : public ::testing::Test
{
protected:
	ViewerRig rig;
	ModifierPoolScope pool;
	Box* a = nullptr;
	Box* b = nullptr;
	Box* c = nullptr;

	void SetUp () override
	{
		a = rig.viewer->addBox (URect (10, 10, 50, 30));
		b = rig.viewer->addBox (URect (60, 10, 100, 30));
		c = rig.viewer->addBox (URect (110, 10, 150, 30));
	}
	GSelection& selection () { return *rig.viewer->getSelection (); }
	std::vector<CmObject*> selected ()
	{
		std::vector<CmObject*> out;
		CmIterator* it = selection ().newIterator ();
		while (!it->done ())
			out.push_back (it->next ());
		delete it;
		return out;
	}
	void selectAll ()
	{
		selection ().add (a);
		selection ().add (b);
		selection ().add (c);
	}
};

// Remembers the "ToolConfigure" messages a view hears.
class ConfigureView : public UView
{
public:
	std::vector<int64> tags;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("ToolConfigure") && message->getCmObject ("Tool"))
			tags.push_back (message->getInt ("OptionTag"));
		return 0;
	}
};

} // namespace

TEST (ToolOptions, ConfigureTheBoundViewAndStepByIndex)
{
	auto view = adoptPtr (new ConfigureView);
	GTool tool;
	tool.setView (view.get ());
	EXPECT_EQ (view->tags, (std::vector<int64>{0})) << "a fresh tool reports tag 0";
	tool.addOption (u"Fine", 5);
	tool.addOption (u"Coarse", 3);
	EXPECT_EQ (tool.getOptionTag (), 5) << "the first option sets the tag";
	EXPECT_EQ (tool.getOptionIndex (), 0);
	tool.setOption (3);
	EXPECT_EQ (view->tags.back (), 3);
	EXPECT_EQ (tool.getOptionIndex (), 1);
	EXPECT_TRUE (tool.hasOption (u"Coarse", 3));
	EXPECT_FALSE (tool.hasOption (u"coarse", 3)) << "names compare exactly";
	EXPECT_FALSE (tool.hasOption (u"Coarse", 5));
	tool.setOptionIndex (7);
	EXPECT_EQ (tool.getOptionTag (), 3) << "outside the list nothing happens";
	tool.setOptionIndex (0);
	EXPECT_EQ (tool.getOptionTag (), 5);
	tool.setOption (-1);
	const size_t heard = view->tags.size ();
	tool.setView (view.get ());
	EXPECT_EQ (view->tags.size (), heard) << "no option: nothing is configured";

	// A copy keeps options and tag but is unbound.
	GTool copy (tool);
	EXPECT_EQ (copy.getView (), nullptr);
	EXPECT_EQ (copy.countOptions (), 2);
	EXPECT_EQ (copy.getOptionTag (), -1);

	// Tools that switch modes keep them by position.
	GTool modes ("Range Tool", 2);
	EXPECT_EQ (modes.countModes (), 2);
	modes.setMode (5);
	EXPECT_EQ (modes.getMode (), 1);
	EXPECT_STREQ (modes.getName (), "Range Tool");
}

TEST_F (ToolTest, SizeToolCursorNamesOneEdge)
{
	struct Case
	{
		int32 flags;
		Point where;
		const char* cursor;
	} cases[] = {
	    {1 | 4, {15, 20}, "size-vertical"}, // left half: the left edge
	    {1 | 4, {45, 20}, "size-vertical"}, // right half: the right edge
	    {1 | 4, {200, 150}, "arrow"},       // empty space
	    {1 | 2, {15, 20}, "arrow"},         // two edges
	    {8, {45, 25}, "size-vertical"},
	};
	for (const Case& k : cases)
	{
		GSizeTool tool (rig.viewer, k.flags);
		EXPECT_EQ (tool.getCursor (UPoint (k.where.x, k.where.y)), UCursor::getCursor (k.cursor))
		    << k.flags << " at " << k.where.x;
	}
	GSizeTool tool (rig.viewer, 1 | 4);
	EXPECT_EQ (tool.edgeAt (UPoint (15, 20)), 1);
	EXPECT_EQ (tool.edgeAt (UPoint (45, 20)), 4);
}

TEST_F (ToolTest, SelectToolClicksAndRubberBands)
{
	auto tool = adoptPtr (new GSelectTool);
	rig.viewer->setTool (tool.get ());

	// A press in empty space empties the selection and the band selects.
	selection ().add (c);
	rig.drag ({{5, 5}, {40, 20}, {70, 25}});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a, b}));
	EXPECT_TRUE (rig.viewer->clicked.empty ());

	// With shift the band keeps what was selected; one caught box is noted.
	rig.hold (1);
	rig.drag ({{105, 5}, {130, 20}});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a, b, c}));
	EXPECT_EQ (rig.viewer->clicked, (std::vector<CmObject*>{c}));

	// A shift-click on a selected box deselects it.
	rig.click ({70, 20});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a, c}));

	// A command band toggles what it catches.
	rig.hold (4);
	rig.drag ({{5, 5}, {130, 25}});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{b}));

	// Escape during a band selects nothing.
	rig.hold (0);
	rig.drag ({{5, 5}, {130, 25}}, true);
	EXPECT_TRUE (selected ().empty ()) << "the press emptied it; the cancelled band added nothing";
}

// A plain click on one of three selected boxes keeps the three until the
// press turns out to be no drag, then leaves that one; shift-clicking or
// pressing into empty space with shift changes nothing else.
TEST_F (ToolTest, PlainClickOnOneOfThreeSelected)
{
	auto tool = adoptPtr (new GSelectTool);
	rig.viewer->setTool (tool.get ());
	selectAll ();
	rig.click ({70, 20});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{b}));
	rig.click ({70, 20});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{b})) << "a click on the only selected box keeps it";
	rig.click ({20, 20});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a}));
	rig.hold (1);
	rig.drag ({{200, 150}, {205, 152}});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a})) << "shift in empty space keeps the selection";
}

TEST (DragModifiers, NamedMasks)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	ModifierPoolScope pool;
	EXPECT_EQ (getDragCopyModifier (), 2);
	EXPECT_EQ (getDragSharedCopyModifier (), 3);
	EXPECT_EQ (getDragConstraintModifier (), 4);
	registerDragModifiers (8, 9, 1);
	EXPECT_EQ (getDragCopyModifier (), 8);
	EXPECT_EQ (getDragConstraintModifier (), 1);

	EXPECT_FALSE (isSelectToolModifier ("Lasso")) << "no set";
	setSelectToolModifier ("Lasso", 0);
	controller.setModifiers (0);
	EXPECT_FALSE (isSelectToolModifier ("Lasso")) << "mask 0 with nothing held";
	setSelectToolModifier ("Lasso", 6);
	controller.setModifiers (6);
	EXPECT_TRUE (isSelectToolModifier ("Lasso"));
	controller.setModifiers (7);
	EXPECT_FALSE (isSelectToolModifier ("Lasso")) << "the mask must equal the held keys";

	GDragModifierCallback callback (2, 3, 4);
	EXPECT_TRUE (callback.isCopy (2));
	EXPECT_TRUE (callback.isCopy (1)) << "a bit of the shared copy";
	EXPECT_FALSE (callback.isCopy (4));
	EXPECT_TRUE (callback.isConstrained (4 | 1));
	EXPECT_FALSE (callback.isConstrained (1));
	GDragModifierCallback none (0, 0, 0);
	EXPECT_FALSE (none.isCopy (7));
	EXPECT_FALSE (none.isConstrained (7));

	URect rect;
	toolButtonRect (nullptr, rect);
	EXPECT_EQ (rect, URect (0, 0, 30, 30));
}

// A double click on a box with two others selected sends "Open" with
// "ClickedObject" to the window (here: the viewer hears it through its
// window's handler); with the box alone selected "Object".
TEST_F (ToolTest, DoubleClickOpens)
{
	auto tool = adoptPtr (new GSelectTool);
	rig.viewer->setTool (tool.get ());
	struct OpenListener : FController
	{
		std::vector<CmObject*> clicked;
		std::vector<CmObject*> objects;
		int32 handleControllerMessage (FMessage* message) override
		{
			if (message->hasId ("Interpret"))
				if (auto* action = FCast<GAction> (message->getCmObject ("Action")); action && action->getName () == "Open")
				{
					clicked.push_back (action->getObjectAttribute ("ClickedObject"));
					objects.push_back (action->getObjectAttribute ("Object"));
					return 1;
				}
			return 0;
		}
	};
	auto listener = adoptPtr (new OpenListener);
	rig.window->setController (listener.get ());
	auto doubleClick = [&] (Point where) {
		int32 delay = 0;
		for (int32 count : {1, 2})
			for (HeadlessEvent::Kind kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
			{
				HeadlessEvent event;
				event.kind = kind;
				event.clickCount = count;
				event.where = Point (where.x + 100, where.y + 100);
				rig.scope.platform ().postEvent (event, delay);
				delay += 60;
			}
		rig.scope.platform ().runTicks (60);
	};
	selectAll ();
	doubleClick ({70, 20});
	ASSERT_EQ (listener->clicked.size (), 1u);
	EXPECT_EQ (listener->clicked[0], b);
	EXPECT_EQ (listener->objects[0], nullptr);
	selection ().removeAll ();
	doubleClick ({20, 20});
	ASSERT_EQ (listener->objects.size (), 2u);
	EXPECT_EQ (listener->objects[1], a);
	rig.window->setController (nullptr);
}

// A plain drag on one of three selected boxes drags all three: the system
// drag gets the selection, from the viewer.
TEST_F (ToolTest, PlainDragDragsTheSelection)
{
	auto tool = adoptPtr (new GSelectTool);
	rig.viewer->setTool (tool.get ());
	selectAll ();
	const size_t before = HeadlessServices::getDrags ().size ();
	rig.drag ({{70, 20}, {75, 22}, {120, 80}, {160, 120}});
	ASSERT_EQ (HeadlessServices::getDrags ().size (), before + 1);
	EXPECT_EQ (HeadlessServices::getDrags ().back ().source, rig.viewer);
	EXPECT_EQ (selected ().size (), 3u) << "a drag keeps the selection";
}
