/*
 * Drives the updater through a test project: nodes change, macros are recorded, tracks are removed
 * or numbered, and the outcome is read from the root, the history and the nodes. Deferred work is
 * run by hand, with flushDeferred for a pass and an Idle message for recorded macros. A check
 * placed before that call therefore sees the waiting state, and one placed after it sees the
 * result. The helpers at the top play the listeners that count changes, log messages or add a
 * command to a step.
 */
#include "model/root/mrootupdater.h"

#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/pprojectedit.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** Counts the changes a node announces. */
struct Watcher : CmObject
{
	int32 heard = 0;
	// Sender and message are ignored, so one watcher attached to two nodes counts the sum of both.
	void updateFrom (CmObject*, int32) override { heard++; }
};

/** A part that logs the messages it is sent. */
class LoggedPart : public MTestPart
{
public:
	// The temporary reference to the new node ends once the base constructor has returned; from
	// then on the node lives through the part.
	LoggedPart (double start, double length) : MTestPart (start, length, IPtr<MPartNode>::adopt (new MPartNode (u"L")).get ()) {}
	int32 handleMessage (FMessage* message) override
	{
		messages.push_back (message->getId ());
		return 1;
	}
	LoggedPart* clone () const override { return new LoggedPart (*this); }
	std::vector<std::string> messages;
};

/** A storage listener that is a post-edit hook: every recorded step gets a
 * note inserted into its list. */
class NoteHook : public FObject, public IProjectStorageNotification, public IProjectEditHook
{
public:
	explicit NoteHook (MListNode* list) : list (list) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// The hook interface is answered here with a counted pointer; other interfaces go to
		// FObject.
		if (IProjectEditHook::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectEditHook*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	// The counting methods come in through several bases; these overrides send them all to the one
	// count in FObject.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	void projectWillStore (IProject2*) override {}
	void collectPostEdit (IProject2*, FUnknown* edit) override
	{
		// Counted before the test below, so calls gives the number of steps announced, not of
		// notes added.
		calls++;
		FObject* object = nullptr;
		edit->queryInterface (FObject::iid, reinterpret_cast<void**> (&object));
		// The query's reference is given back at once; the pointer stays usable because the
		// caller's edit keeps the object alive during this call.
		object->release ();
		if (PProjectEdit* projectEdit = FCast<PProjectEdit> (object); projectEdit && enabled)
			projectEdit->submitCommand (new MInsertCommand (new MTestNote (700, 1), list));
	}
	MListNode* list;
	int32 calls = 0;
	bool enabled = true;
};

} // namespace

// Both inserts go into the part's node, but the track's node above it announces a change too, so
// each pass adds two to the watcher: 2 after the first, 4 after the resumed one.
TEST (MRootUpdater, ABurstOfChangesIsOnePassAndSuspendedUpdatesWait)
{
	Project p;
	ASSERT_TRUE (p.root->activate ());
	MTestPart* part = p.put (p.trackA, newPart (0, 4, u"P"));
	// Delivers the changes made by the setup before the watcher is attached, so that they are not
	// counted.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	IPtr<Watcher> watcher = adoptPtr (new Watcher);
	part->getChildNode ()->addDependent (watcher.get ());
	p.trackA->getChildNode ()->addDependent (watcher.get ());

	part->getChildNode ()->insertChild (new MTestNote (1, 1));
	part->getChildNode ()->insertChild (new MTestNote (2, 1));
	EXPECT_EQ (p.root->getUpdater ()->countPending (), 1) << "queued once";
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (p.root->hasPendingUpdates ());
	EXPECT_EQ (watcher->heard, 2) << "the part's node and its track's node, once each";

	p.root->setLiveUpdates (false);
	part->getChildNode ()->insertChild (new MTestNote (3, 1));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (p.root->hasPendingUpdates ()) << "suspended: the change waits";
	EXPECT_EQ (watcher->heard, 2);
	p.root->setLiveUpdates (true);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (p.root->hasPendingUpdates ());
	EXPECT_EQ (watcher->heard, 4);
	// The watcher is declared after the project and so destroyed before it; the nodes must not
	// keep it as a dependent.
	part->getChildNode ()->removeDependent (watcher.get ());
	p.trackA->getChildNode ()->removeDependent (watcher.get ());
}

// Both calls to getRecordMacro return the same macro and each counts as a holder, so it takes two
// releases before the macro is queued and the history stops being busy.
TEST (MRootUpdater, RecordingIsOneStepOnTheNextIdle)
{
	Project p;
	ASSERT_TRUE (p.root->activate ());
	MMacroCommand* macro = p.root->getRecordMacro (true);
	MMacroCommand* second = p.root->getRecordMacro (false);
	ASSERT_EQ (macro, second);
	EXPECT_TRUE (p.history ()->isBusy ());
	IPtr<MTestPart> take = IPtr<MTestPart>::adopt (newPart (1, 5, u"Take"));
	macro->executeAndAdd (new MInsertCommand (handed (take), p.list (p.trackA)));
	EXPECT_EQ (macro->countCommands (), 0) << "the open macro is new: nothing ran";
	macro->addCommand (new MInsertCommand (handed (take), p.list (p.trackA)));
	// The command is run by hand because recording enters the macro as a step already performed;
	// adding it does not run it.
	ASSERT_TRUE (macro->getCommand (0)->execute ());
	EXPECT_FALSE (take->isEditable ()) << "content being recorded is not editable";

	p.root->releaseRecordMacro (second);
	EXPECT_EQ (p.root->getUpdater ()->countQueuedCommands (), 0) << "one holder is left";
	p.root->releaseRecordMacro (macro);
	EXPECT_EQ (p.root->getUpdater ()->countQueuedCommands (), 1);
	EXPECT_FALSE (p.history ()->isBusy ());
	EXPECT_TRUE (take->isEditable ());
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr);

	IPtr<FMessage> idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	// Only this message moves the queued macro into the history; until then there is nothing to
	// undo.
	p.root->handleMessage (idle.get ());
	ASSERT_NE (p.history ()->getUndoAction (), nullptr);
	EXPECT_EQ (std::u16string (p.history ()->getUndoAction ()->getTitle ().text16 ()), u"Record");
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (take->getParentNode (), nullptr);

	// An empty macro handed back is released without a step.
	MMacroCommand* empty = p.root->getRecordMacro (true);
	p.root->releaseRecordMacro (empty);
	EXPECT_EQ (p.root->getUpdater ()->countQueuedCommands (), 0);
}

TEST (MRootUpdater, TheHistoryHookTestsConstraintsAddsFollowUpsAndGrowsTheProject)
{
	Project p;
	ASSERT_TRUE (p.root->activate ());
	LoggedPart* part = p.put (p.trackA, new LoggedPart (0, 4));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	IPtr<NoteHook> hook = adoptPtr (new NoteHook (p.list (p.trackB)));
	p.root->addStorageNotification (hook.get ());

	// A note far beyond the end: the step's changed node is the part's.
	IPtr<MInsertCommand> insert = adoptPtr (new MInsertCommand (new MTestNote (900, 5), FCast<MListNode> (part->getChildNode ())));
	ASSERT_TRUE (insert->submit (u"Insert", p.root.get ()));
	EXPECT_EQ (part->messages, (std::vector<std::string> {MRoot::kTestConstraints}));
	EXPECT_EQ (hook->calls, 1);
	EXPECT_EQ (p.list (p.trackB)->countChildren (), 1) << "the hook's command ran";
	// The hook's note starts at 700 and lasts 1, so the content ends at 701 and the length becomes
	// 711. The note at 900 sits in a part only 4 long and does not count; otherwise the length
	// would be 915.
	EXPECT_EQ (p.root->getLength (), 711.) << "grown to the content end (the hook's note) plus 10 s";
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.list (p.trackB)->countChildren (), 0) << "the follow-up is part of the step";
	p.root->removeStorageNotification (hook.get ());
}

// Two steps are recorded, one on each track. Removing track A drops the step that refers to its
// list and keeps the other, so undo cannot reach into a removed track.
TEST (MRootUpdater, RemovingTracksLeavesNoStepThatNamesThem)
{
	Project p;
	MTestPart* a = p.put (p.trackA, newPart (0, 2, u"A1"));
	MTestPart* b = p.put (p.trackB, newPart (0, 2, u"B1"));
	ASSERT_TRUE (adoptPtr (new MMoveInsideCommand (a, p.list (p.trackA), 0, -1, 5))->submit (u"On A", p.root.get ()));
	p.wait ();
	ASSERT_TRUE (adoptPtr (new MMoveInsideCommand (b, p.list (p.trackB), 0, -1, 5))->submit (u"On B", p.root.get ()));
	CmArray tracks;
	tracks.add (p.trackA);
	p.root->removeTracks (tracks);
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), 1);
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	EXPECT_EQ (std::u16string (p.history ()->getUndoAction ()->getTitle ().text16 ()), u"On B");
	EXPECT_FALSE (p.root->isRemovingTracks ());
}

// With two lists shown, B (key 9) is numbered 1, then A and C, which share bucket 0, get 2 and 3
// in track order. With one list the keys do not matter and the order is 1, 2, 3.
TEST (MRootUpdater, TracksAreNumberedByTheirTrackListWhenSeveralAreShown)
{
	struct Lists : FObject, IRootTrackLists
	{
		int32 count = 2;
		tresult queryInterface (const TUID _iid, void** obj) override
		{
			if (IRootTrackLists::iid.equals (_iid))
			{
				addRef ();
				*obj = static_cast<IRootTrackLists*> (this);
				return kResultOk;
			}
			return FObject::queryInterface (_iid, obj);
		}
		uint32 addRef () override { return FObject::addRef (); }
		uint32 release () override { return FObject::release (); }
		int32 countTrackLists () override { return count; }
	};
	Project p;
	MTrackEvent* c = p.addTrack (u"C");
	p.trackA->setInt (MSetTrackListCommand::kTrackListKey, 0);
	p.trackB->setInt (MSetTrackListCommand::kTrackListKey, 9);
	c->setInt (MSetTrackListCommand::kTrackListKey, 12); // out of range: bucket 0
	IPtr<Lists> lists = adoptPtr (new Lists);
	// Lists reaches FUnknown through two bases, so the cast names the one to use; a plain
	// conversion to FUnknown would be ambiguous.
	p.root->extension = static_cast<FObject*> (lists.get ());
	const struct
	{
		int32 lists;
		std::vector<int32> numbers; // of A, B, C
	} cases[] = {{2, {2, 1, 3}}, {1, {1, 2, 3}}};
	for (const auto& n : cases)
	{
		lists->count = n.lists;
		p.root->numberTracks ();
		EXPECT_EQ ((std::vector<int32> {p.trackA->getTrackRecord ()->getTrackNumber (), p.trackB->getTrackRecord ()->getTrackNumber (),
		                                c->getTrackRecord ()->getTrackNumber ()}),
		           n.numbers)
		    << n.lists;
	}
	// The lists object is destroyed before the project, so the root must let go of the pointer
	// first.
	p.root->extension = nullptr;
}

TEST (MRootUpdater, EditSoloMarksTheNodesOfTheContextsOnly)
{
	Project p;
	IPtr<MEditContext> context = p.context (p.trackA);
	CmArray contexts;
	contexts.add (context.get ());
	p.root->setEditSolo (true, &contexts);
	EXPECT_TRUE (p.root->isEditSolo ());
	EXPECT_TRUE (p.trackA->getChildNode ()->getFlags () & MDataNode::kEditSolo);
	EXPECT_FALSE (p.trackB->getChildNode ()->getFlags () & MDataNode::kEditSolo);
	// Switching off needs no contexts: the mark set through the earlier list is cleared without
	// it.
	p.root->setEditSolo (false, nullptr);
	EXPECT_FALSE (p.trackA->getChildNode ()->getFlags () & MDataNode::kEditSolo);
}
