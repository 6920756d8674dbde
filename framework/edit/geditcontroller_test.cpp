/*
 * Drives an edit controller with messages, commands and direct calls, and compares what its units,
 * viewers, tools, menus and window do with tables of expected outcomes. Scripted units and viewers
 * write what they hear to a log, so the order of delivery is tested as well as the final answer.
 * Small rigs build an editor with units and tools; their smart pointers keep the objects alive
 * while raw pointers serve as short names. Commands, skins, preferences, the toolbox opener and
 * the popup flag are shared beyond a single editor, so the tests that touch them set up scope
 * objects or put the former state back before they end.
 */
#include "framework/edit/geditcontroller.h"

#include "framework/commands/commandtestsupport.h"
#include "framework/edit/edittestsupport.h"
#include "framework/edit/gtoolpanel.h"
#include "framework/preferences/gpreference.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "ui/controls/uradiogroup.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uiwizard.h"
#include "vdtest/tempfolder.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace edittest;

namespace {

/** A unit that records the messages it hears and answers as told. */
class ScriptedUnit : public GEditUnitController
{
public:
	// The log is borrowed and may be null, in which case the unit answers without recording. A
	// caller that passes one must keep it alive as long as the unit.
	ScriptedUnit (std::vector<std::string>* log, const char* who) : log (log), who (who) {}
	// The copy writes to the same log under the same name, because the pointer is copied and not
	// the list.
	ScriptedUnit* clone () const override { return new ScriptedUnit (*this); }

	std::vector<std::string>* log;
	std::string who;
	// Given for messages other than "CanInterpret". In the routing test 1 and -1 end the round,
	// while 0 and 2 let the next unit hear the message.
	int32 answer = 0;
	int32 canAnswer = 0; ///< the answer to "CanInterpret"
	bool refusesClose = false;
	std::string title;
	std::vector<std::string> activations;
	int32 stored = 0; ///< what its attributes hold

	int32 handleControllerMessage (FMessage* message) override
	{
		// Recorded before the answer is chosen, so a message the unit turns down with 0 still
		// shows up in the log.
		if (log)
			log->push_back (who + ":" + message->getId ());
		// Kept apart from the general answer so that a test can make a command available without
		// also claiming to have performed it.
		if (message->hasId ("CanInterpret"))
			return canAnswer;
		return answer;
	}
	bool canClose () override { return !refusesClose; }
	bool getTitle (String& text) override
	{
		// Without a title the text stays untouched and the caller hears that this unit has none.
		if (title.empty ())
			return false;
		text.assign (title.c_str ());
		return true;
	}
	void activated (bool active) override
	{
		// Noted before the base class acts, so the list keeps the order in which the calls
		// arrived.
		activations.push_back (active ? "on" : "off");
		GEditUnitController::activated (active);
	}
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("Stored", stored);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		// Starts at -1, which differs from the 0 the tests reset to and from the 4 and 9 they
		// store. If the read leaves it alone, the failed load is visible.
		int64 value = -1;
		attributes.getInt64 ("Stored", value);
		stored = int32 (value);
		return true;
	}
};

// Adds nothing to the base class; the tests create their editors through it.
class RoutingEditor : public GEditController
{
};

/** Tools of distinct classes for the tool list. */
class EcToolA : public GTool
{
public:
	// The editor's list takes one tool per class, so the three tools need class records of their
	// own; a shared one would make them count as duplicates.
	DECLARE_CMCLASS (EcToolA, GTool)
	EcToolA () : GTool ("Tool A", 3) {}
	EcToolA (const EcToolA& other) = default;
};
class EcToolB : public GTool
{
public:
	DECLARE_CMCLASS (EcToolB, GTool)
	EcToolB () : GTool ("Tool B", 1) {}
	EcToolB (const EcToolB& other) = default;
};
class EcToolC : public GTool
{
public:
	DECLARE_CMCLASS (EcToolC, GTool)
	EcToolC () : GTool ("Tool C", 1) {}
	EcToolC (const EcToolC& other) = default;
};
// These definitions complete the declarations inside the classes and name GTool as the parent. The
// class name is also what indexOfToolClass is asked for, as with "EcToolC".
DEFINE_FCLASS (EcToolA, &GTool::metaClass, 1);
DEFINE_FCLASS (EcToolB, &GTool::metaClass, 1);
DEFINE_FCLASS (EcToolC, &GTool::metaClass, 1);

// Sends a message that carries an action of the given category and name, and returns the editor's
// answer. The action is declared before the message, so it is released after the message that
// refers to it.
int32 sendEditorAction (GEditController& editor, const char8* id, const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	auto message = adoptPtr (new FMessage (id));
	message->setObject ("Action", action.get (), false);
	return editor.handleMessage (message.get ());
}

// Sends a bare message without an action, for ids that need nothing but their name.
int32 sendEditor (GEditController& editor, const char8* id)
{
	auto message = adoptPtr (new FMessage (id));
	return editor.handleMessage (message.get ());
}

// The log comes first among the members because the units hold its address: members are destroyed
// in reverse order, so the log outlives them. For the same reason the struct must not be copied,
// since the copy's units would still write to the old log.
struct EditorWithUnits
{
	std::vector<std::string> log;
	IPtr<RoutingEditor> editor = adoptPtr (new RoutingEditor);
	IPtr<ScriptedUnit> firstUnit = adoptPtr (new ScriptedUnit (&log, "first"));
	IPtr<ScriptedUnit> secondUnit = adoptPtr (new ScriptedUnit (&log, "second"));
	ScriptedUnit* first = firstUnit.get ();
	ScriptedUnit* second = secondUnit.get ();

	EditorWithUnits ()
	{
		// The order matters: the unit added first becomes active and is therefore asked first
		// until another one is activated.
		editor->addUnitController (first);
		editor->addUnitController (second);
	}
};

} // namespace

// The editor's own handlers come first; then the active unit, then the
// others in order, a 2 letting the rest hear the message.
TEST (EditController, RoutesMessagesToTheActiveUnitThenTheOthers)
{
	struct Case
	{
		int32 firstAnswer;
		int32 secondAnswer;
		bool secondActive;
		const char8* id;
		int32 expected;
		// The expected log, in order of delivery; a unit missing here must not have been asked.
		std::vector<std::string> heard;
	};
	// In the row 2/1 the first unit's 2 lets the second hear the message, yet the result is 2 and
	// not 1: the first answer other than 0 counts. In the row with the second unit active, that
	// one is asked first and declines with 0, then the first answers 1. In the last row nobody
	// takes the "Interpret" beyond sharing it, so the editor performs it and answers 1.
	const Case cases[] = {
	    {1, 1, false, "Custom", 1, {"first:Custom"}},
	    {-1, 1, false, "Custom", -1, {"first:Custom"}},
	    {0, 1, false, "Custom", 1, {"first:Custom", "second:Custom"}},
	    {0, 0, false, "Custom", 0, {"first:Custom", "second:Custom"}},
	    {2, 1, false, "Custom", 2, {"first:Custom", "second:Custom"}},
	    {1, 0, true, "Custom", 1, {"second:Custom", "first:Custom"}},
	    {2, 0, false, "Interpret", 1, {"first:Interpret", "second:Interpret"}},
	};
	for (const Case& c : cases)
	{
		EditorWithUnits rig;
		rig.first->answer = c.firstAnswer;
		rig.second->answer = c.secondAnswer;
		if (c.secondActive)
			rig.editor->activateUnitController (rig.second);
		// Emptied after activation, so that anything heard while setting up does not mix with the
		// message under test.
		rig.log.clear ();
		// "Interpret" is about an action and needs one attached; the other ids go out bare.
		const int32 answer = std::string (c.id) == "Interpret" ? sendEditorAction (*rig.editor, c.id, "Edit", "Any")
		                                                       : sendEditor (*rig.editor, c.id);
		EXPECT_EQ (answer, c.expected) << c.firstAnswer << "/" << c.secondAnswer;
		EXPECT_EQ (rig.log, c.heard) << c.firstAnswer << "/" << c.secondAnswer;
	}

	// The editor's own messages never reach the units.
	EditorWithUnits rig;
	// Would be a valid answer too, so the results alone prove nothing here; the empty log shows
	// that the 1 came from the editor itself.
	rig.first->answer = 1;
	for (const char8* id : {"MsgWindowSizeStart", "MsgWindowSizeEnd", "MsgWindowized"})
		EXPECT_EQ (sendEditor (*rig.editor, id), 1) << id;
	EXPECT_TRUE (rig.log.empty ());
	// One refusing unit is enough for -1, even though the first unit agrees. The editor asks
	// through canClose and not by passing the message on: the log is not cleared again, and the
	// comparison at the end has no close request in it.
	rig.second->refusesClose = true;
	EXPECT_EQ (sendEditor (*rig.editor, "MsgCloseRequest"), -1);
	rig.second->refusesClose = false;
	EXPECT_EQ (sendEditor (*rig.editor, "MsgCloseRequest"), 1);
	// Manipulation brackets and "Before Open" go to every unit, answers ignored.
	rig.first->answer = -1;
	// The first unit now answers -1, which would end the round for an ordinary message, yet the
	// second still hears this one and the editor returns 1.
	EXPECT_EQ (sendEditor (*rig.editor, "Before Open"), 1);
	EXPECT_EQ (sendEditor (*rig.editor, "Begin Manipulation"), 1);
	EXPECT_EQ (rig.log, (std::vector<std::string>{"first:Before Open", "second:Before Open", "first:Begin Manipulation",
	                                               "second:Begin Manipulation"}));
}

// An "Interpret" every unit only shared (2) is performed and recorded by the
// editor's history when its action is new.
TEST (EditController, SharedInterpretGoesToTheHistory)
{
	EditorWithUnits rig;
	// The second unit keeps its default 0, so the one answer other than 0 is the shared 2.
	rig.first->answer = 2;
	auto processor = adoptPtr (new GActionProcessor);
	// The local pointer gives back one reference at the end of the test; this second one is for
	// the editor that receives the processor next.
	processor->addRef ();
	rig.editor->setActionProcessor (processor.get ());
	auto action = adoptPtr (new GAction ("Edit", "Any"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (rig.editor->handleMessage (message.get ()), 1);
	// The test still holds the action after the message, so its state can be read: a value other
	// than 0 shows that it was really performed and not just answered with 1.
	EXPECT_NE (action->getState (), 0) << "the history performed it";

	// The flag wins over a processor that is already set: the getter returns null although one was
	// handed over above.
	rig.editor->setFlags (GEditController::kNoActionProcessor);
	EXPECT_EQ (rig.editor->getActionProcessor (), nullptr);
}

// The first unit becomes active; a removed active unit gives way to the
// first one left, and only the units still listed hear it.
TEST (EditController, UnitsActivateAndLeave)
{
	EditorWithUnits rig;
	EXPECT_EQ (rig.editor->getActiveUnitController (), rig.first);
	EXPECT_FALSE (rig.editor->addUnitController (rig.first)) << "listed once";
	EXPECT_FALSE (rig.editor->activateUnitController (rig.first)) << "already active";
	// Activation may start at the unit too; it goes through the editor, which is why the first
	// unit is told that it lost its place.
	EXPECT_TRUE (rig.second->activate ());
	EXPECT_TRUE (rig.second->isActive ());
	// The "on" dates from being added to an empty editor, the "off" from the second unit's
	// activation.
	EXPECT_EQ (rig.first->activations, (std::vector<std::string>{"on", "off"}));

	// Removing the active unit clears its link to the editor and makes the first active again,
	// whose list grows to on, off, on. The removed unit's list stays at its single "on".
	EXPECT_TRUE (rig.editor->removeUnitController (rig.second));
	EXPECT_EQ (rig.second->getEditController (), nullptr);
	EXPECT_EQ (rig.second->activations, (std::vector<std::string>{"on"})) << "a removed unit is not told off";
	EXPECT_EQ (rig.editor->getActiveUnitController (), rig.first);
	EXPECT_EQ (rig.first->activations.back (), "on");
	EXPECT_FALSE (rig.editor->removeUnitController (rig.second));
	EXPECT_FALSE (rig.second->activate ()) << "no edit controller";
}

// A frame and its unit borrow each other: whichever goes first clears the
// other's pointer (AddressSanitizer sees any use of the gone one).
TEST (EditFrame, FrameAndUnitForgetEachOtherWhicheverGoesFirst)
{
	{
		auto unit = adoptPtr (new ScriptedUnit (nullptr, "unit"));
		// A plain pointer holding the one reference, so that release below really ends the frame
		// while the unit lives on. Creating the frame is enough to register it as the unit's view.
		auto* frame = new GEditFrame (URect (0, 0, 100, 100), unit.get ());
		EXPECT_EQ (unit->getView (), frame);
		frame->release ();
		EXPECT_EQ (unit->getView (), nullptr);
	}
	{
		// The roles are swapped here: the unit has the plain pointer and ends first, while the
		// frame stays held.
		auto* unit = new ScriptedUnit (nullptr, "unit");
		auto frame = adoptPtr (new GEditFrame (URect (0, 0, 100, 100), unit));
		unit->release ();
		EXPECT_EQ (frame->getEditUnitController (), nullptr);
		// The frame reaches the editor through its unit, so with the unit gone this must be null
		// as well and must not follow the old pointer.
		EXPECT_EQ (frame->getEditController (), nullptr);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		EXPECT_EQ (frame->handleMessage (message.get ()), 0);
	}
	// A copy of a frame does not register, and forgets the unit too.
	auto* unit = new ScriptedUnit (nullptr, "unit");
	auto frame = adoptPtr (new GEditFrame (URect (0, 0, 100, 100), unit));
	// The copy refers to the same unit, but the unit's view remains the original frame.
	auto copy = adoptPtr (static_cast<GEditFrame*> (frame->clone ()));
	EXPECT_EQ (unit->getView (), frame.get ());
	EXPECT_EQ (copy->getEditUnitController (), unit);
	auto other = adoptPtr (static_cast<GEditFrame*> (frame->clone ()));
	// Ends the second copy at once. If its destructor cleared the unit's view without checking
	// whose it is, the original frame would be forgotten here.
	other = nullptr;
	EXPECT_EQ (unit->getView (), frame.get ()) << "a copy's end leaves the frame registered";
	// The unit's end has to reach the copy too, although the unit does not name it as its view;
	// otherwise the copy would keep a pointer to a destroyed unit.
	unit->release ();
	EXPECT_EQ (copy->getEditUnitController (), nullptr);
	EXPECT_EQ (frame->getEditUnitController (), nullptr);
}

// "tool" is the tool value only when neither the window controller nor a
// unit has a value of that name.
TEST (EditController, ToolValueIsTheLastAnswerForTool)
{
	// Answers for "tool" with a value of its own, to show that a unit's value hides the editor's.
	class ToolValueUnit : public GEditUnitController
	{
	public:
		IPtr<UIntValue> own = adoptPtr (new UIntValue (0, 5));
		// The value stays owned by the unit; callers get a borrowed pointer that lasts as long as
		// the unit does.
		UValue* findValue (const char8* name) override { return std::string (name) == "tool" ? own.get () : nullptr; }
	};
	auto editor = adoptPtr (new RoutingEditor);
	auto plainUnit = adoptPtr (new GEditUnitController);
	editor->addUnitController (plainUnit.get ());
	// A unit that has no such value leaves the name to the editor's tool value.
	EXPECT_EQ (editor->findValue ("tool"), editor->getToolValue ());
	EXPECT_NE (editor->findValue ("window.close"), nullptr) << "the window controller's values";
	auto valueUnit = adoptPtr (new ToolValueUnit);
	ToolValueUnit* unit = valueUnit.get ();
	// This unit is added second and is not active, yet its value is found before the editor's own.
	editor->addUnitController (unit);
	EXPECT_EQ (editor->findValue ("tool"), unit->own.get ());
	EXPECT_EQ (editor->findValue ("nothing"), nullptr);
}

namespace {

/** An editor of two units: the first holds A and B, the second another A
 * (left out: one tool per class) and C. */
struct ToolRig
{
	IPtr<RoutingEditor> editor = adoptPtr (new RoutingEditor);
	IPtr<GEditUnitController> firstUnit = adoptPtr (new GEditUnitController);
	IPtr<GEditUnitController> secondUnit = adoptPtr (new GEditUnitController);
	GEditUnitController* first = firstUnit.get ();
	GEditUnitController* second = secondUnit.get ();
	// The tools are created with plain new and handed to the units with addTool; the rig itself
	// does not release them.
	EcToolA* a = new EcToolA;
	EcToolB* b = new EcToolB;
	EcToolA* secondA = new EcToolA;
	EcToolC* c = new EcToolC;

	// With twoUnits false the second unit still gets its tools but does not join the editor, which
	// then knows just A and B.
	explicit ToolRig (bool twoUnits = true)
	{
		// The units get their tools before they join, so the editor meets complete tool lists.
		first->addTool (a);
		first->addTool (b);
		second->addTool (secondA);
		second->addTool (c);
		editor->addUnitController (first);
		if (twoUnits)
			editor->addUnitController (second);
	}
	// The number of the current tool, counted from 0 in the editor's combined list.
	int32 index () const { return editor->getToolValue ()->getValue (); }
	// Calls the tool command directly, past the message routing. With checkOnly it asks whether
	// the command is possible and must leave the current tool alone.
	bool command (const char8* name, bool checkOnly = false)
	{
		auto action = adoptPtr (new GAction ("Tool", name));
		return editor->performToolCommand (action.get (), checkOnly);
	}
};

} // namespace

// The units' tools are numbered in one run: A is 0 and B is 1 from the first unit, the second
// unit's A is skipped, and C becomes 2. That makes 2 the highest value.
TEST (EditorTools, OneNumberedListOneToolPerClass)
{
	ToolRig rig;
	std::vector<GTool*> tools;
	// True asks for hidden tools as well; the call with false further down leaves them out.
	ASSERT_TRUE (rig.editor->collectTools (tools, true));
	EXPECT_EQ (tools, (std::vector<GTool*>{rig.a, rig.b, rig.c}));
	EXPECT_EQ (rig.editor->getToolValue ()->getMax (), 2);
	EXPECT_EQ (rig.editor->getCurrentTool (), rig.a);
	EXPECT_EQ (rig.first->getCurrentTool (), rig.a);
	EXPECT_EQ (rig.second->getCurrentTool (), rig.a) << "every unit gets the current tool";
	EXPECT_EQ (rig.editor->indexOfToolClass ("EcToolC"), 2);
	// An unknown class gives 0, which is also the number of the first tool, so the result alone
	// cannot tell a miss from a find.
	EXPECT_EQ (rig.editor->indexOfToolClass ("NoSuchTool"), 0);
	EXPECT_TRUE (rig.editor->hasToolChoice ());

	// Hidden tools keep their number but get no menu item.
	rig.b->setToolFlags (GTool::kHidden);
	tools.clear ();
	// B disappears from this list, but C's number in the editor stays 2. Positions in the visible
	// list are therefore not tool numbers.
	rig.editor->collectTools (tools, false);
	EXPECT_EQ (tools, (std::vector<GTool*>{rig.a, rig.c}));
	auto menu = adoptPtr (new UMenu);
	commandtest::ManagerScope commands;
	// Commands named like the tools are registered before the items are appended, within a manager
	// that belongs to this test.
	commands.manager.addCommand ("Tool", "Tool A");
	commands.manager.addCommand ("Tool", "Tool B");
	commands.manager.addCommand ("Tool", "Tool C");
	rig.editor->appendToolItems (menu.get ());
	ASSERT_EQ (menu->countItems (), 2);
	EXPECT_EQ (menu->getItem (1)->getTitle (), String (u"Tool C"));
}

// The tool commands: wrapping, numbers limited by the value, a tool's
// command name, and the current tool's key cycling its options.
TEST (EditorTools, CommandsCycleAndLimit)
{
	struct Case
	{
		int32 from;
		const char8* name;
		bool answer;
		int32 to;
	};
	// Numbers in command names count from 1: "Tool 2" selects index 1. "Tool 10" asks for index 9
	// and is limited to the last one, 2, while "Tool 0" and "Tool 11" are not commands and leave
	// the choice alone. "Next Tool" from 2 wraps to 0, "Previous Tool" from 0 to 2.
	const Case cases[] = {
	    {2, "Next Tool", true, 0},    {0, "Previous Tool", true, 2}, {0, "Next Tool", true, 1},
	    {0, "Tool 2", true, 1},       {0, "Tool 10", true, 2},       {1, "Tool C", true, 2},
	    {0, "Tool 11", false, 0},     {0, "Tool 0", false, 0},       {1, "Nothing", false, 1},
	};
	for (const Case& c : cases)
	{
		ToolRig rig;
		rig.editor->selectTool (c.from);
		// The check runs before the real call on the same rig. If it moved the tool, "Next Tool"
		// from 0 would end at 2 and not at the expected 1.
		EXPECT_EQ (rig.command (c.name, true), c.answer) << c.name;
		EXPECT_EQ (rig.command (c.name), c.answer) << c.name;
		EXPECT_EQ (rig.index (), c.to) << c.name << " from " << c.from;
		// The editor's choice must also have arrived at the unit, whether or not the command
		// changed anything.
		EXPECT_EQ (rig.first->getCurrentTool (), rig.editor->getCurrentTool ());
	}

	// One unit with a single tool: no choice; its key cycles its options.
	auto editor = adoptPtr (new RoutingEditor);
	auto unit = adoptPtr (new GEditUnitController);
	auto* only = new EcToolA;
	unit->addTool (only);
	editor->addUnitController (unit.get ());
	EXPECT_FALSE (editor->hasToolChoice ());
	auto next = adoptPtr (new GAction ("Tool", "Next Tool"));
	// Possible although there is nothing to switch to, because the command moves on to the tool's
	// next option. This check must not advance it: the first real call below has to give 1.
	EXPECT_TRUE (editor->performToolCommand (next.get (), true));
	// Tool A has the options 0, 1 and 2, so three calls from 0 give 1, 2 and then wrap to 0.
	for (int32 expected : {1, 2, 0})
	{
		EXPECT_TRUE (editor->performToolCommand (next.get (), false));
		EXPECT_EQ (only->getOptionIndex (), expected);
	}
	// "Popup Tools" counts as possible even for one tool, although hasToolChoice is false; an
	// unknown name in the same category is refused.
	EXPECT_EQ (sendEditorAction (*editor, "CanInterpret", "Tool", "Popup Tools"), 1);
	EXPECT_EQ (sendEditorAction (*editor, "CanInterpret", "Tool", "Unknown"), 0);
}

// Viewers that use tools get their own clones, kept in step with the
// options; the stored state restores a valid index and the options.
TEST (EditorTools, ViewersGetClonesAndStateRoundTrips)
{
	// Declared before the tools' rig and so destroyed after it: the window is still there when the
	// editor and its unit go.
	ViewerRig viewerRig;
	ToolRig rig (false);
	auto* frame = new GEditFrame (URect (0, 0, 300, 200), rig.first);
	auto* left = new BoxViewer (URect (0, 0, 100, 200));
	auto* right = new BoxViewer (URect (150, 0, 300, 200));
	// The flag is set before the viewer joins the frame and the window, because that is when the
	// viewer meets its unit and its own tool is made.
	left->setViewerFlags (GViewer::kOwnToolCopy);
	right->setViewerFlags (GViewer::kOwnToolCopy);
	auto* plain = new BoxViewer (URect (100, 0, 150, 200));
	frame->addView (left);
	frame->addView (right);
	frame->addView (plain);
	// The test has not called addViewer so far; being placed in the unit's frame and window is
	// what lists the three viewers.
	viewerRig.window->addView (frame);
	ASSERT_EQ (rig.first->countViewers (), 3);
	ASSERT_NE (left->getOwnTool (), nullptr);
	EXPECT_NE (left->getOwnTool (), rig.a);
	EXPECT_NE (left->getOwnTool (), right->getOwnTool ()) << "one clone each";
	EXPECT_EQ (plain->getOwnTool (), nullptr);
	// Adding a listed viewer again succeeds but does not list it twice, so the count stays 3.
	EXPECT_TRUE (rig.first->addViewer (left));
	EXPECT_EQ (rig.first->countViewers (), 3) << "listed once";

	// Applies to the current tool, A, and must reach the clones of both viewers too.
	rig.editor->setToolOption (2);
	EXPECT_EQ (left->getOwnTool ()->getOptionIndex (), 2);
	EXPECT_EQ (right->getOwnTool ()->getOptionIndex (), 2);

	auto attributes = adoptPtr (new FAttributes);
	// The stored state now holds index 1 together with option 2 for A, though A is no longer the
	// current tool.
	rig.editor->selectTool (1);
	ASSERT_TRUE (rig.editor->storeToolState (*attributes));
	// Both parts are changed before restoring, so that the expected 1 and 2 can come from nowhere
	// but the attributes.
	rig.editor->selectTool (0);
	rig.a->setOptionIndex (0);
	ASSERT_TRUE (rig.editor->restoreToolState (*attributes));
	EXPECT_EQ (rig.index (), 1);
	EXPECT_EQ (rig.a->getOptionIndex (), 2);
	// This editor has the two tools 0 and 1. A stored 7 falls back to 0 and is not limited to the
	// last tool, unlike the number in a "Tool 10" command.
	attributes->setInt ("SelectedToolIndex", 7);
	ASSERT_TRUE (rig.editor->restoreToolState (*attributes));
	EXPECT_EQ (rig.index (), 0) << "an index beyond the tools selects the first";
	auto empty = adoptPtr (new FAttributes);
	EXPECT_FALSE (rig.editor->restoreToolState (*empty));

	// Taken out of the window but not yet destroyed: the frame and its viewers are still looked at
	// below, and release then ends them.
	viewerRig.window->removeView (frame);
	EXPECT_EQ (rig.first->countViewers (), 0) << "detached viewers leave the unit";
	EXPECT_EQ (left->getEditController (), nullptr);
	frame->release ();
}

// A unit hands messages to its focus viewer, then the others; wheel and
// context menus never reach them.
TEST (EditUnit, MessagesGoToTheFocusViewerFirst)
{
	// Records its name and gives a fixed answer, so the log shows the order in which a unit asks
	// its viewers. The log is borrowed.
	class AnsweringViewer : public GViewer
	{
	public:
		AnsweringViewer (std::vector<std::string>* log, const char* who, int32 answer, bool focus)
		: GViewer (URect (0, 0, 10, 10)), log (log), who (who), answer (answer)
		{
			// Set in the constructor, before the viewer is added, so the unit can pick it as its
			// focus viewer.
			setWantsFocus (focus);
		}
		std::vector<std::string>* log;
		std::string who;
		int32 answer;
		int32 handleMessage (FMessage* message) override
		{
			log->push_back (who);
			return answer;
		}
	};
	struct Case
	{
		int32 focusAnswer;
		int32 otherAnswer;
		const char8* id;
		int32 expected;
		std::vector<std::string> heard;
	};
	// With 2 from the focus viewer the plain one hears the message too, and the result stays 2.
	// With 1 the round ends at once. "Wheel" and "ContextMenu" give 0 although both viewers would
	// answer 1, and the unit answers "Idle" itself with 1, so the log stays empty in these rows.
	const Case cases[] = {
	    {2, 1, "Custom", 2, {"focus", "plain"}}, {1, 0, "Custom", 1, {"focus"}},
	    {0, -1, "Custom", -1, {"focus", "plain"}}, {1, 1, "Wheel", 0, {}},
	    {1, 1, "ContextMenu", 0, {}},            {1, 1, "Idle", 1, {}},
	};
	for (const Case& c : cases)
	{
		std::vector<std::string> log;
		auto unit = adoptPtr (new GEditUnitController);
		auto plain = adoptPtr (new AnsweringViewer (&log, "plain", c.otherAnswer, false));
		auto focus = adoptPtr (new AnsweringViewer (&log, "focus", c.focusAnswer, true));
		// The plain viewer is added first, so a log that starts with "focus" proves that the wish
		// for focus decides and not the order of adding.
		unit->addViewer (plain.get ());
		unit->addViewer (focus.get ());
		EXPECT_EQ (unit->getFocusViewer (), focus.get ());
		auto message = adoptPtr (new FMessage (c.id));
		EXPECT_EQ (unit->handleMessage (message.get ()), c.expected) << c.id;
		EXPECT_EQ (log, c.heard) << c.id;
	}
	auto unit = adoptPtr (new GEditUnitController);
	auto message = adoptPtr (new FMessage ("Custom"));
	EXPECT_EQ (unit->handleMessage (message.get ()), 0) << "no viewers";
	auto a = adoptPtr (new GViewer);
	auto b = adoptPtr (new GViewer);
	unit->addViewer (a.get ());
	unit->addViewer (b.get ());
	// Both viewers are brought to the front in turn, so at least one of the calls has to move
	// something, whatever order adding them gave.
	EXPECT_TRUE (unit->bringViewerToFront (a.get ()));
	EXPECT_EQ (unit->getViewer (0), a.get ());
	EXPECT_TRUE (unit->bringViewerToFront (b.get ()));
	EXPECT_EQ (unit->getViewer (0), b.get ());
}

// Names map to keys: "Top" and "Bottom" stand for Home and End, and "Add " in front asks to
// extend. Case matters, so "left" is unknown, and "Add Top" has no extending form.
TEST (EditUnit, NavigationCommandNames)
{
	struct Case
	{
		const char8* name;
		bool known;
		int32 key;
		bool extend;
	};
	const Case cases[] = {
	    {"Left", true, kVKeyLeft, false},  {"Add Left", true, kVKeyLeft, true}, {"Add Down", true, kVKeyDown, true},
	    {"Top", true, kVKeyHome, false},   {"Bottom", true, kVKeyEnd, false},   {"left", false, -1, false},
	    {"Add Top", false, -1, false},
	};
	for (const Case& c : cases)
	{
		// The start values are chosen to expose a failure: for an unknown name the key must still
		// read -1, while extend must have been set to false.
		int32 key = -1;
		bool extend = true;
		EXPECT_EQ (parseNavigationCommand (c.name, key, extend), c.known) << c.name;
		EXPECT_EQ (key, c.key) << c.name;
		EXPECT_EQ (extend, c.extend) << c.name;
	}
}

namespace {

/** The context menu the editor adds to a menu that holds one item. */
IPtr<UMenu> contextMenuOf (GEditController& editor)
{
	auto menu = adoptPtr (new UMenu);
	// An item that is there beforehand gives the editor a reason to put a separator above what it
	// adds.
	menu->appendItem (u"Own", 1, nullptr);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (editor.handleMessage (message.get ()), 1);
	return menu;
}

} // namespace

// Without a menu bar the context menu lists the commands of every category
// but "File" the editor can perform: one as "Category - Title", several in a
// submenu.
TEST (EditController, ContextMenuFromTheCommandManager)
{
	uitest::HeadlessScope scope;
	commandtest::ManagerScope commands;
	commands.manager.addCommand ("File", "Open", u"Open");
	commands.manager.addCommand ("Edit", "Cut", u"Cut");
	commands.manager.addCommand ("Edit", "Copy", u"Copy");
	commands.manager.addCommand ("View", "Zoom", u"Zoom In");
	commands.manager.addCommand ("View", "Other", u"Other");
	// Offers four commands by name. "Open" is among them on purpose: its absence from the menu is
	// then due to its "File" category and not to the unit. "Other" is refused, which leaves "View"
	// with one usable command.
	class Performer : public ScriptedUnit
	{
	public:
		using ScriptedUnit::ScriptedUnit;
		int32 handleControllerMessage (FMessage* message) override
		{
			auto* action = FCast<GAction> (message->getCmObject ("Action"));
			if (!action || !message->hasId ("CanInterpret"))
				return 0;
			// Copied within the same expression, because the String is a temporary and its text
			// would not outlast the line.
			const std::string name (String (action->getName ()).text8 ());
			return name == "Cut" || name == "Copy" || name == "Zoom" || name == "Open" ? 1 : 0;
		}
	};
	auto editor = adoptPtr (new RoutingEditor);
	auto performer = adoptPtr (new Performer (nullptr, "performer"));
	editor->addUnitController (performer.get ());
	IPtr<UMenu> menu = contextMenuOf (*editor);
	// The four are "Own", the separator, the "Edit" submenu with Cut and Copy, and "View - Zoom
	// In" as a single line.
	ASSERT_EQ (menu->countItems (), 4);
	EXPECT_TRUE (menu->getItem (1)->isSeparator ());
	UMenu* edit = menu->getItem (2)->getSubMenu ();
	ASSERT_NE (edit, nullptr);
	EXPECT_EQ (edit->getTitle (), String (u"Edit"));
	EXPECT_EQ (edit->countItems (), 2);
	EXPECT_EQ (std::string (menu->getItem (3)->getTitle ().text8 ()), "View - Zoom In");

	// With this flag the message is still answered with 1, but the menu gets neither commands nor
	// a separator.
	editor->setFlags (GEditController::kNoContextCommands);
	auto bare = adoptPtr (new UMenu);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", bare.get (), false);
	EXPECT_EQ (editor->handleMessage (message.get ()), 1);
	EXPECT_EQ (bare->countItems (), 0);
}

// Menus of the application's menu bar are copied item by item through the
// editor's check; a "one2oneContext" menu goes whole, and an empty copy is
// dropped.
TEST (EditController, CopiesMenuCommandsTheEditorCanPerform)
{
	uitest::HeadlessScope scope;
	commandtest::ManagerScope commands;
	GCommand* cut = commands.manager.addCommand ("Edit", "Cut", u"Cut");
	GCommand* paste = commands.manager.addCommand ("Edit", "Paste", u"Paste");
	GCommand* open = commands.manager.addCommand ("File", "Open", u"Open");
	GCommand* zoom = commands.manager.addCommand ("View", "Zoom", u"Zoom");
	auto editor = adoptPtr (new RoutingEditor);
	auto held = adoptPtr (new ScriptedUnit (nullptr, "unit"));
	ScriptedUnit* unit = held.get ();
	// Every command asked about is possible, so what is left out below is missing because of its
	// category or because its item is hidden.
	unit->canAnswer = 1;
	editor->addUnitController (unit);

	auto source = adoptPtr (new UMenu (u"Edit"));
	source->appendItem (u"Cut", 0, cut);
	// Hidden but possible, to show that visibility in the source menu counts as well.
	source->appendItem (u"Paste", 0, paste)->setHidden (true);
	source->appendItem (u"Open", 0, open);
	auto* view = new UMenu (u"View");
	view->appendItem (u"Zoom", 0, zoom);
	source->appendItem (view);
	auto context = adoptPtr (new UMenu);
	bool needSeparator = false;
	copyMenuCommands (context.get (), source.get (), editor.get (), needSeparator, nullptr);
	// The "Edit" menu keeps just Cut and its submenu just Zoom, so both become single lines with
	// the menu's title in front.
	ASSERT_EQ (context->countItems (), 2);
	EXPECT_EQ (std::string (context->getItem (0)->getTitle ().text8 ()), "Edit - Cut")
	    << "one usable item, hidden and File left out";
	EXPECT_EQ (context->getItem (0)->getTarget (), cut);
	EXPECT_EQ (std::string (context->getItem (1)->getTitle ().text8 ()), "View - Zoom");

	// Two usable items of a submenu go into a submenu of its title.
	view->appendItem (u"Cut", 0, cut);
	auto twice = adoptPtr (new UMenu);
	copyMenuCommands (twice.get (), source.get (), editor.get (), needSeparator, nullptr);
	ASSERT_EQ (twice->countItems (), 2);
	UMenu* sub = twice->getItem (1)->getSubMenu ();
	ASSERT_NE (sub, nullptr);
	EXPECT_EQ (std::string (sub->getTitle ().text8 ()), "View");
	EXPECT_EQ (sub->countItems (), 2);

	auto whole = adoptPtr (new UMenu (u"Whole"));
	// The attribute keeps the menu as a submenu even with one item left: Open drops out as a
	// "File" command and Cut remains. The ordinary rule would have made the single line "Whole -
	// Cut".
	whole->setMenuAttribute ("one2oneContext", true);
	whole->appendItem (u"Cut", 0, cut);
	whole->appendItem (u"Open", 0, open);
	auto copied = adoptPtr (new UMenu);
	copyMenuCommands (copied.get (), whole.get (), editor.get (), needSeparator, nullptr);
	ASSERT_EQ (copied->countItems (), 1);
	ASSERT_NE (copied->getItem (0)->getSubMenu (), nullptr);
	EXPECT_EQ (copied->getItem (0)->getSubMenu ()->countItems (), 1);

	// The context menu takes them from the application's menu bar, after a
	// separator below what the menu holds already.
	UController controller (1);
	auto* bar = new UMenuBar;
	// The bar gets a clone, since the test keeps its own hold on the source menu.
	bar->appendMenu (static_cast<UMenu*> (source->clone ()));
	controller.setMenuBar (bar);
	IPtr<UMenu> menu = contextMenuOf (*editor);
	// "Own", the separator, "Edit - Cut" and the "View" submenu, which by now has two usable
	// items.
	ASSERT_EQ (menu->countItems (), 4);
	EXPECT_TRUE (menu->getItem (1)->isSeparator ());
	EXPECT_EQ (std::string (menu->getItem (2)->getTitle ().text8 ()), "Edit - Cut");
	ASSERT_NE (menu->getItem (3)->getSubMenu (), nullptr);
	controller.setMenuBar (nullptr); // releases the bar

	// With nothing possible any more, even the menu marked for whole copying must not leave an
	// empty submenu behind.
	unit->canAnswer = 0;
	auto none = adoptPtr (new UMenu);
	copyMenuCommands (none.get (), whole.get (), editor.get (), needSeparator, nullptr);
	EXPECT_EQ (none->countItems (), 0) << "an empty copy is dropped";
}

// The window: a root view with the toolbar on top (30 high when it has no
// height) and the unit view below; size limits; state stored per unit.
TEST (EditController, BuildsWindowToolbarAndStoresState)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	class WindowUnit : public ScriptedUnit
	{
	public:
		using ScriptedUnit::ScriptedUnit;
		// A height of 0 leaves the choice to the editor, which makes the toolbar 30 high and as
		// wide as the window.
		UView* createToolbar () override { return new UView (URect (0, 0, 10, 0)); }
		UView* createView (const URect& rect) override { return new UView (rect); }
		// The height is the first parameter and the width the second. The values differ, so a
		// mix-up would show in the size limits.
		bool getMinSize (int32& height, int32& width) override
		{
			height = 120;
			width = 200;
			return true;
		}
	};
	auto editor = adoptPtr (new RoutingEditor);
	auto held = adoptPtr (new WindowUnit (nullptr, "unit"));
	WindowUnit* unit = held.get ();
	unit->title = "Unit Title";
	editor->addUnitController (unit);
	// The window is 400 wide and 300 high. Inside the root view the coordinates start at 0: the
	// toolbar takes 0 to 30 and the unit's view the rest down to 300.
	auto window = adoptPtr (editor->createWindow (URect (50, 60, 450, 360), 0));
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getFrame (), URect (50, 60, 450, 360));
	EXPECT_EQ (window->getName (), String (u"Unit Title"));
	UView* root = window->getFirstChild ();
	ASSERT_NE (root, nullptr);
	UView* toolbar = GEditController::findToolbar (root);
	ASSERT_NE (toolbar, nullptr);
	EXPECT_EQ (toolbar->getFrame (), URect (0, 0, 400, 30));
	ASSERT_NE (unit->getView (), nullptr);
	EXPECT_EQ (unit->getView ()->getFrame (), URect (0, 30, 400, 300));
	EXPECT_EQ (editor->getWindow (), window.get ());

	// The minimum size comes back in the corner fields: the height 120 in top and the width 200 in
	// left.
	URect limits (0, 0, 400, 300);
	EXPECT_TRUE (editor->getSizeLimits (limits));
	EXPECT_EQ (limits.top, 120);
	EXPECT_EQ (limits.left, 200);

	// Installing again replaces the toolbar; the content moves with it.
	EXPECT_TRUE (editor->installToolbar (new UView (URect (0, 0, 10, 50)), root));
	// A toolbar that brings its own height keeps it, and the content's top follows from 30 to 50.
	EXPECT_EQ (GEditController::findToolbar (root)->getFrame ().getHeight (), 50);
	EXPECT_EQ (unit->getView ()->getFrame ().top, 50);
	// Null removes the toolbar, and the content moves up to fill the space from 0.
	EXPECT_TRUE (editor->installToolbar (nullptr, root));
	EXPECT_EQ (GEditController::findToolbar (root), nullptr);
	EXPECT_EQ (unit->getView ()->getFrame ().top, 0);

	// Each unit is one item of the "Controller" sub-list.
	auto otherUnit = adoptPtr (new ScriptedUnit (nullptr, "other"));
	ScriptedUnit* other = otherUnit.get ();
	editor->addUnitController (other);
	// Different numbers per unit, so that a state handed to the wrong unit would be noticed.
	unit->stored = 4;
	other->stored = 9;
	auto attributes = adoptPtr (new FAttributes);
	EXPECT_TRUE (editor->storeAttributes (*attributes));
	// Cleared so that the 4 and 9 below must come from the attributes.
	unit->stored = other->stored = 0;
	EXPECT_TRUE (editor->loadAttributes (*attributes));
	EXPECT_EQ (unit->stored, 4);
	EXPECT_EQ (other->stored, 9);
	EXPECT_TRUE (editor->loadAttributes (*attributes)) << "the sub-list is read from its start again";
	EXPECT_EQ (other->stored, 9);

	// A window's stored state carries the same through IViewStorage.
	auto viewState = adoptPtr (new FAttributes);
	// The same state travels through the storage interface. The view argument is null here, so the
	// units' state must not depend on it.
	IViewStorage* storage = editor.get ();
	storage->saveViewState (nullptr, *viewState);
	unit->stored = other->stored = 0;
	storage->restoreViewState (nullptr, *viewState);
	EXPECT_EQ (unit->stored, 4);
	EXPECT_EQ (other->stored, 9);
}

// A link needs a scheme, a colon, two slashes and something behind them. A host without a dot
// passes, one that ends in a dot does not, and neither does a text that starts with a colon or is
// empty.
TEST (EditController, LinkTexts)
{
	struct Case
	{
		const char16* text;
		bool link;
	};
	const Case cases[] = {
	    {u"http://www.example.com", true}, {u"http://localhost", true}, {u"mailto:someone", false},
	    {u"http://", false},               {u"http://host.", false},    {u":http://host", false},
	    {u"", false},                      {u"file:///a/b.txt", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ (isLinkText (c.text), c.link) << String (c.text).text8 ();
}

namespace {

// Kept outside the tests because the opener is a plain function and cannot carry a list of its
// own; ToolboxScope empties it at the start.
std::vector<std::string> openedToolboxes;

// Stands in for the real opener and notes the cause. The pending state is read during the call,
// since it is already over when the editor returns.
void recordToolbox (GEditController*, bool rightClick)
{
	openedToolboxes.push_back (std::string (rightClick ? "right" : "command") + (isToolboxPending () ? "+pending" : ""));
}

/** Installs the recording opener and puts the editor flags back. */
struct ToolboxScope
{
	uitest::HeadlessScope scope;
	UController controller {1};
	// Read while the members are initialised, which is before the constructor's body replaces the
	// opener; read later, it would save the recorder itself.
	GEditController::ToolPopupOpener saved = GEditController::getToolPopupOpener ();
	ToolboxScope ()
	{
		openedToolboxes.clear ();
		GEditController::setToolPopupOpener (recordToolbox);
	}
	// The opener and the flags outlive a single editor, so without this later tests would run with
	// the recorder and a changed flag.
	~ToolboxScope ()
	{
		GEditController::setToolPopupOpener (saved);
		resetEditorFlags ();
	}
};

} // namespace

// A right click opens the toolbox when the held keys are none exactly while
// the popup-toolbox flag is set; context menus reaching the editor meanwhile
// are cancelled. Without a choice of tools it never opens.
TEST (EditorTools, RightClickOpensTheToolboxByTheFlag)
{
	ToolboxScope toolbox;
	struct Case
	{
		int32 flag;
		int32 modifiers;
		bool opens;
	};
	// The toolbox opens when "no keys held" and "flag set" agree. Flag 1 without keys opens it and
	// with Shift does not; flag 0 without keys does not, but with Command it does.
	const Case cases[] = {{1, 0, true}, {1, kShiftModifier, false}, {0, 0, false}, {0, kCommandModifier, true}};
	for (const Case& c : cases)
	{
		ToolRig rig;
		setPopupToolboxOnRightClick (c.flag);
		toolbox.controller.setModifiers (c.modifiers);
		openedToolboxes.clear ();
		const int32 answer = sendEditor (*rig.editor, "RightMouseClick");
		EXPECT_EQ (answer, c.opens ? 1 : 0) << c.flag << "/" << c.modifiers;
		// The toolbox is pending during the opener's call, and the check after it shows that this
		// ends with the message.
		EXPECT_EQ (openedToolboxes, c.opens ? std::vector<std::string>{"right+pending"} : std::vector<std::string>{});
		EXPECT_FALSE (isToolboxPending ());
	}
	// Back to no keys and flag 1, the combination that opened the toolbox above, so that the
	// single tool is the one reason left for the 0.
	toolbox.controller.setModifiers (0);
	setPopupToolboxOnRightClick (1);
	auto lone = adoptPtr (new RoutingEditor);
	auto unit = adoptPtr (new GEditUnitController);
	unit->addTool (new EcToolA);
	lone->addUnitController (unit.get ());
	openedToolboxes.clear ();
	EXPECT_EQ (sendEditor (*lone, "RightMouseClick"), 0) << "one tool: no choice";
	EXPECT_TRUE (openedToolboxes.empty ());
	// The explicit command opens the toolbox even for one tool. It carries no "+pending" mark, as
	// that state belongs to the right click.
	EXPECT_EQ (sendEditorAction (*lone, "Interpret", "Tool", "Popup Tools"), 1);
	EXPECT_EQ (openedToolboxes, (std::vector<std::string>{"command"}));
}

// The skin's "toolGroup" is a radio group over the tool value with one
// switch per tool, the first visible one on the "left" bitmap, the last on
// "right", the others on "middle", a quarter of the bitmap high; a hidden
// tool's switch is empty. Without "ToolBarSwitches" there is no group.
TEST (EditorTools, ToolGroupFromTheSkin)
{
	uitest::HeadlessScope scope;
	vdtest::TempFolder temp;
	UIWizard wizard;
	// Writes a small skin folder with three bitmaps and a "Panel" template and loads it into the
	// wizard. The two variants differ in whether "ToolBarSwitches" is present.
	auto load = [&] (bool withSwitches) {
		const std::filesystem::path folder = temp.path () / (withSwitches ? "With" : "Without");
		std::filesystem::create_directories (folder);
		// The widths differ so that a switch's width tells which bitmap it uses. With a height of
		// 40, a quarter gives switches 10 high.
		const std::pair<const char*, int32> images[] = {{"l.png", 16}, {"m.png", 20}, {"r.png", 24}};
		for (const auto& [name, width] : images)
		{
			FNPath image;
			image.setNativePath ((folder / name).string ().c_str ());
			EXPECT_TRUE (uitest::filledBitmap (width, 40, 0xFF336699u)->saveToFile (image));
		}
		// The stream is a temporary and closes at the end of this statement, so the file is
		// complete before the wizard reads it.
		std::ofstream ((folder / "skin.xml").string (), std::ios::trunc)
		    << R"(<skin><resources><bitmap name="L" path="l.png"/><bitmap name="M" path="m.png"/>)"
		    << R"(<bitmap name="R" path="r.png"/>)"
		    << (withSwitches ? R"(<propertycollection name="ToolBarSwitches"><property name="left" value="L"/>)"
		                       R"(<property name="middle" value="M"/><property name="right" value="R"/></propertycollection>)"
		                     : "")
		    << R"(</resources><templates><template name="Panel"><view name="toolGroup" width="200" height="30"/>)"
		    << "</template></templates></skin>";
		String error, context;
		FNPath path;
		path.setNativePath (folder.string ().c_str ());
		EXPECT_TRUE (wizard.loadSkinFromPath (path, error, context)) << error.text8 ();
	};
	ToolRig rig;
	// Hidden before the panel is built, since the group chooses its bitmaps while it is being
	// created.
	rig.b->setToolFlags (GTool::kHidden);
	load (true);
	auto panel = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", rig.editor.get ()));
	ASSERT_NE (panel, nullptr);
	ASSERT_EQ (panel->countChildren (), 1);
	auto* group = FCast<URadioGroup> (panel->getChildAt (0));
	ASSERT_NE (group, nullptr);
	// The hidden B keeps its empty switch, so a switch's position remains equal to the tool's
	// number, and C is found at 2.
	ASSERT_EQ (group->countChildren (), 3) << "one switch per tool, one per class";
	const URect first (group->getChildAt (0)->getFrame ());
	const URect hidden (group->getChildAt (1)->getFrame ());
	const URect last (group->getChildAt (2)->getFrame ());
	EXPECT_EQ (first.getWidth (), 16);
	EXPECT_EQ (first.getHeight (), 10);
	EXPECT_TRUE (hidden.isEmpty ()) << "a hidden tool's switch";
	// C is the last visible tool and gets the "right" bitmap, 24 wide; 20 would mean it had been
	// taken for a middle one.
	EXPECT_EQ (last.getWidth (), 24) << "the last visible switch";
	auto* button = FCast<GToolButton> (group->getChildAt (2));
	ASSERT_NE (button, nullptr);
	EXPECT_EQ (button->getTool (), rig.c);

	load (false);
	auto plain = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", rig.editor.get ()));
	ASSERT_NE (plain, nullptr);
	// Looks at whatever children there are: the template may still produce a view, but it must not
	// be a radio group.
	for (UView* child : plain->getChildren ())
		EXPECT_EQ (FCast<URadioGroup> (child), nullptr);
}

// The popup-toolbox flag is a preference under "Editing" / "Tools", kept in
// "GEditor" / "Popup Toolbox"; without a preference manager nothing is added.
TEST (EditorTools, PopupToolboxPreference)
{
	commandtest::ManagerScope commands;
	uitest::HeadlessScope scope;
	registerEditorPreferences (); // no manager: nothing happens
	auto manager = adoptPtr (new GPreferenceManager);
	// Install returns the manager that was there before, null included, so that it can be put back
	// at the end.
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	registerEditorPreferences ();
	// The path is a list of names that ends with a null pointer.
	const char16* path[] = {u"Editing", u"Tools", u"Popup Toolbox on right Click", nullptr};
	auto* preference = dynamic_cast<GPrefBoolValue*> (manager->findPreference (path));
	ASSERT_NE (preference, nullptr);
	EXPECT_TRUE (preference->getFlag ()) << "on at start";
	// Set through the plain function and read through the preference, to prove that both share one
	// value and not two copies.
	setPopupToolboxOnRightClick (0);
	EXPECT_FALSE (preference->getFlag ()) << "the preference is the flag";
	resetEditorFlags ();
	EXPECT_EQ (isPopupToolboxOnRightClick (), 1);
	manager->setCommandsEnabled (false);
	// Puts the earlier manager back while the local one is still alive, so the installed pointer
	// does not outlast its object.
	GPreferenceManager::install (before);
}
