/*
 * Checks the three edit modes, the wrapper for commands from outside and the interface operations
 * against small projects with a real history. The tests follow one path: a command is submitted,
 * it runs at once or waits in the pending macro, finishing the edit turns the macro into a history
 * step, and undo shows what that step held. Result codes read as 0 for done, 2 for refused and 4
 * for ran and failed. OutsideCommand answers from plain fields, so a test can change the outcome
 * between two calls on the same object.
 */
#include "model/commands/pprojectedit.h"

#include "core/classfactory.h"
#include "core/fvariant.h"
#include "core/ihostservices.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/meditmethods.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** An outside command that answers what it is told and names one event. */
struct OutsideCommand : CmObject, IQbiCommand
{
	tresult doResult = 0, undoResult = 0, redoResult = 0;
	// Borrowed: no reference is taken, so the named object must outlive the command.
	FUnknown* affected = nullptr;
	int32 done = 0;

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IQbiCommand::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IQbiCommand*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	// Counts the run before answering, so a run that reports failure is counted too.
	tresult doIt () override { return done++, doResult; }
	tresult undoIt () override { return undoResult; }
	tresult redoIt () override { return redoResult; }
	tresult getAffected (FUnknown* list) override
	{
		IList* l = nullptr;
		// The list arrives as a bare FUnknown; the reference gained by asking for IList is given
		// back once the event is added.
		if (affected && list->queryInterface (IList::iid, (void**)&l) == kResultOk)
		{
			l->add (affected);
			l->release ();
		}
		return 0;
	}
};

// Goes through FObject to settle which FUnknown base is meant for an object that also inherits an
// interface.
FUnknown* unknown (FObject* object)
{
	return static_cast<FUnknown*> (object);
}

} // namespace

TEST (PProjectEdit, ModesDecideWhenCommandsRunAndWhatIsRecorded)
{
	// Mode changes while a macro is pending.
	{
		PProjectEdit edit;
		edit.submitCommand (new LogCommand);
		EXPECT_EQ (edit.setEditMode (1), 2);
		EXPECT_EQ (edit.getEditMode (), 0);
		EXPECT_EQ (edit.setEditMode (7), 2) << "no such mode";
		// Mode 2 is let through although a mode 0 macro is pending. The null root below is
		// harmless because dropping a macro records nothing.
		EXPECT_EQ (edit.setEditMode (2), 0);
		EXPECT_TRUE (edit.finishEdit (nullptr, u"Nothing")) << "mode 2 drops the pending macro";
	}
	const struct
	{
		int32 mode;
		bool ranAtOnce;
		int32 steps;
	} cases[] = {{0, false, 1}, {1, true, 1}, {2, true, 0}};
	// A fresh project for each mode keeps the counts apart. Mode 0 shows 0 notes before finishing
	// and 1 after, with one step; mode 2 shows 1 note both times and no step.
	for (const auto& c : cases)
	{
		Project p;
		IPtr<MEditContext> context = p.context (p.trackA);
		PProjectEdit edit;
		ASSERT_EQ (edit.setEditMode (c.mode), 0);
		EXPECT_TRUE (edit.submitCommand (new MInsertCommand (new MTestNote (1, 1), p.list (p.trackA))));
		EXPECT_EQ (p.list (p.trackA)->countChildren (), c.ranAtOnce ? 1 : 0) << c.mode;
		EXPECT_TRUE (edit.finishEdit (p.root.get (), u"Insert"));
		EXPECT_EQ (p.list (p.trackA)->countChildren (), 1) << c.mode;
		EXPECT_EQ (p.history ()->countUndoSteps (), c.steps) << c.mode;
		EXPECT_TRUE (edit.finishEdit (p.root.get (), u"Again")) << "nothing pending: nothing happens";
		EXPECT_EQ (p.history ()->countUndoSteps (), c.steps) << c.mode;
	}
}

TEST (PProjectEdit, FailedCommandsAreReportedAndNeverCollected)
{
	Project p;
	PProjectEdit edit;
	edit.setEditMode (1);
	std::vector<std::string> log;
	auto* failing = new LogCommand (&log, "bad");
	failing->failDo = true;
	EXPECT_FALSE (edit.submitCommand (failing));
	EXPECT_TRUE (edit.submitCommand (new MInsertCommand (new MTestNote (1, 1), p.list (p.trackA))));
	ASSERT_EQ (edit.getPendingMacro (false)->countCommands (), 1) << "only what ran joins the step";
	EXPECT_TRUE (edit.finishEdit (p.root.get (), u"Edit"));
	// Undoes the step that holds just the insertion. Had the failed command been collected as
	// well, its undo would add a second entry to the log.
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (log, (std::vector<std::string> {"bad.do"})) << "the failed command is never undone";

	// An outside command whose undo fails is reported as failing.
	auto outside = IPtr<OutsideCommand>::adopt (new OutsideCommand);
	outside->undoResult = 4;
	// Set to mode 1 despite its name, so the first command below is collected. The edit goes
	// without ending, and the project's history sees none of it.
	PProjectEdit immediate;
	immediate.setEditMode (1);
	EXPECT_EQ (immediate.performCommand (unknown (outside.get ())), 0);
	outside->doResult = 4;
	EXPECT_EQ (immediate.performCommand (unknown (outside.get ())), 4);
	// The wrapper is asked to undo without having run: it keeps no state of its own to check here
	// and passes on the wrapped answer, 4 as false and 0 as true.
	QbiCommand wrapper (unknown (outside.get ()));
	EXPECT_FALSE (wrapper.undoIt ());
	outside->undoResult = 0;
	EXPECT_TRUE (wrapper.undoIt ());
	outside->redoResult = 4;
	EXPECT_FALSE (wrapper.redoIt ());
	QbiCommand empty;
	EXPECT_FALSE (empty.doIt ());
	EXPECT_FALSE (empty.undoIt ());
	EXPECT_FALSE (empty.redoIt ());
}

TEST (PProjectEdit, OutsideCommandsAreHeldOnceByEachWrapperAndNameTheirEvents)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (1, 1));
	auto outside = IPtr<OutsideCommand>::adopt (new OutsideCommand);
	outside->affected = unknown (note);
	// Reads the reference count without changing it: one reference is added and the answer of the
	// matching release is the count left.
	auto count = [&] { return outside->addRef (), outside->release (); };
	const uint32 before = count ();
	{
		QbiCommand wrapper (unknown (outside.get ()));
		// The clone takes its own reference to the outside command, hence two more than before.
		// Asking the clone for events also shows that it carries the command along.
		IPtr<MCommand> copy = IPtr<MCommand>::adopt (wrapper.clone ());
		EXPECT_EQ (count (), before + 2);
		CmArray events;
		copy->collectAffected (nullptr, &events);
		EXPECT_EQ (events.size (), 1);
		EXPECT_EQ (events.at (0), note);
		EXPECT_TRUE (wrapper.isTypeOf ("MCommand", true));
	}
	// Both wrappers went with the inner scope and gave their references back.
	EXPECT_EQ (count (), before);
}

TEST (PProjectEdit, InterfaceOperationsBecomeCommands)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (5, 1));
	IPtr<MEditContext> tracks = p.context (p.root.get ());
	IPtr<MEditContext> inA = p.context (p.trackA);
	IPtr<MEditContext> inB = p.context (p.trackB);

	IPtr<IProjectEdit2> edit;
	{
		FUnknown* made = ClassFactory::instance ()->createInstance (IProjectEdit2::iid.toTUID ());
		ASSERT_NE (made, nullptr);
		edit = IPtr<IProjectEdit2>::adopt (static_cast<IProjectEdit2*> (made));
	}
	FUnknown* root = static_cast<IProject2*> (p.root.get ());
	auto contextFace = [] (MEditContext* c) { return static_cast<FUnknown*> (static_cast<IProjectContext*> (c)); };

	// Refused: a plain container accepts no foreign event, a track needs the track list.
	auto loose = IPtr<MTestNote>::adopt (new MTestNote (1, 1));
	EXPECT_EQ (edit->insertObject (contextFace (inA.get ()), unknown (loose.get ())), 2);
	// A track taken out of the list: its reference passes to the test.
	auto track = IPtr<MTrackEvent>::adopt (p.addTrack (u"C"));
	p.root->getTrackList ()->removeChild (track.get ());
	// A refused call must leave nothing in the pending macro, or the single step and the track
	// count checked at the end would differ.
	EXPECT_EQ (edit->insertObject (contextFace (inA.get ()), unknown (track.get ())), 2);
	EXPECT_EQ (edit->insertObject (nullptr, unknown (track.get ())), 2);

	EXPECT_EQ (edit->insertObject (contextFace (tracks.get ()), unknown (track.get ())), 0);
	EXPECT_EQ (edit->moveObject (contextFace (inA.get ()), contextFace (inB.get ()), unknown (note)), 0);
	// The new edit is in mode 0, so these commands wait for endEdit and then run in order. The
	// note at 5 to 6 moves to track B, and two units inserted at 0 put it at 7 to 8.
	EXPECT_EQ (edit->insertTime (root, 0, 2), 0);
	// With removeTime false the span from 0 to 1 is emptied but not closed up, so the note stays
	// at 7 to 8.
	EXPECT_EQ (edit->deleteTime (root, false, 0, 1), 0);
	EXPECT_EQ (edit->endEdit (root, u"Outside"), 0);
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), 3);
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{7, 8}}));
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	// One undo takes back all four operations, as they were recorded as one step.
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{5, 6}}));
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), 2);
}

TEST (PProjectEditInfo, AnswersTheAutomationSettingByItsExactKey)
{
	bool follows = true;
	MEditMethods::bindAutomationFollowsEvents (&follows);
	PProjectEditInfo info;
	// Starts at 7, a value the setting cannot give, to show that a refused key leaves the value
	// untouched.
	FVariant value (int64 (7));
	EXPECT_EQ (info.getInfo ("Automation-Follows-Events", value), 2);
	EXPECT_EQ (value.intValue, 7);
	EXPECT_EQ (info.getInfo ("automation-follows-events", value), 0);
	EXPECT_EQ (value.intValue, 1);
	// Unbinding also keeps the model from holding a pointer to the local variable after the test.
	// With nothing bound the setting reads as 0.
	MEditMethods::bindAutomationFollowsEvents (nullptr);
	EXPECT_EQ (info.getInfo ("automation-follows-events", value), 0);
	EXPECT_EQ (value.intValue, 0);
	EXPECT_EQ (PProjectEdit::translatePasteOptions (0x3F | 0x40), 0x1u | 0x10 | 0x80 | 0x100 | 0x800 | 0x1000);
}
