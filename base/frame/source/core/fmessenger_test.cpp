/*
 * Drives one messenger from a single thread through delayed and unique posts, withdrawal,
 * suspension, nested passes, receivers by name and groups. Receivers write a line into a shared
 * log for what they get, and the fixture adds "|" after a pass, so comparing the whole log checks
 * who got what, in which order and in which pass. Ownership is checked beside it: a test keeps a
 * second reference to a message and reads its count to see whether the messenger has let go. The
 * last test leaves the fixture and runs the shared instance through the main loop, together with
 * deferred changes.
 */
#include "core/fmessenger.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/mainloop.h"
#include "core/updatehandler_testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "vdtest/countedref.h"

namespace {

using Log = std::vector<std::string>;

// Logs "name:id" for every message it handles; runs an optional action with
// the message; answers result.
class Receiver : public CmObject
{
public:
	Receiver (std::string name, Log& log) : name (std::move (name)), log (&log) {}
	int32 handleMessage (FMessage* message) override
	{
		// Logged before the action runs, so whatever the action gets delivered from inside itself
		// stands later in the log.
		log->push_back (name + ":" + (message ? message->getId () : "null"));
		if (action)
			action (message);
		return result;
	}

	std::string name;
	Log* log;
	std::function<void (FMessage*)> action;
	// What sendNow and sendTo hand back to their caller; a test sets another value to tell a
	// handler's answer from the 0 of an unknown name.
	int32 result = 1;
};

// A CmObject that also takes messages through IMessageReceiver.
class InterfaceReceiver : public Receiver, public IMessageReceiver
{
public:
	using Receiver::Receiver;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IMessageReceiver::iid.equals (_iid))
		{
			// The pointer handed out carries a reference, which the asker has to release; the
			// delivery test checks the count afterwards.
			addRef ();
			*obj = static_cast<IMessageReceiver*> (this);
			return kResultOk;
		}
		return Receiver::queryInterface (_iid, obj);
	}
	// Both bases declare the reference methods. These overrides serve the two of them and keep one
	// count, that of Receiver, whichever base pointer is used.
	uint32 addRef () override { return Receiver::addRef (); }
	uint32 release () override { return Receiver::release (); }
	int32 receiveMessage (IMessage* message) override
	{
		// Worded differently from handleMessage, so the log shows which of the two routes a
		// delivery took.
		log->push_back (name + " via interface:" + (message ? message->getId () : "null"));
		return 1;
	}
};

// Neither a CmObject nor a message receiver.
class PlainUnknown : public FUnknown
{
public:
	// Answers no to any interface, including the ones a delivery could go through, and clears the
	// pointer as a failed query must.
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// A fixed count: the object lives on the test's stack and must not delete itself when
	// references are dropped.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
};

// A message with the caller's reference for posting, and one kept by the test.
FMessage* tracked (const char8* id, IPtr<FMessage>& keep)
{
	// The new message starts with one reference and share adds a second, so the count is 2 while
	// the messenger holds its part. A count of 1 afterwards means the messenger has released it.
	auto* message = new FMessage (id);
	keep = IPtr<FMessage>::share (message);
	return message;
}

class FMessengerTest : public ::testing::Test
{
protected:
	// Runs passes, each ending its part of the log with "|".
	void passes (int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			messenger.dispatchPending ();
			log.push_back ("|");
		}
	}

	// Declared before the receivers, which store its address: members are built in this order and
	// destroyed in reverse, so the log outlives them.
	Log log;
	FMessenger messenger;
	Receiver a {"a", log};
	Receiver b {"b", log};
};

TEST_F (FMessengerTest, DelaysCountPassesAndLaterPostsOvertake)
{
	// A delay of 2 lets two passes go by. "Late" is posted first but arrives in the third pass,
	// after "First" and "Second" in pass one and "Meanwhile" in pass two; the fourth pass finds
	// nothing.
	messenger.post (&a, new FMessage ("Late"), false, 2);
	messenger.post (&a, new FMessage ("First"));
	messenger.post (&b, new FMessage ("Second"));
	EXPECT_TRUE (messenger.hasPending ());
	passes (1);
	messenger.post (&a, new FMessage ("Meanwhile"));
	passes (3);
	EXPECT_EQ (log, (Log {"a:First", "b:Second", "|", "a:Meanwhile", "|", "a:Late", "|", "|"}));
	EXPECT_FALSE (messenger.hasPending ());
}

TEST_F (FMessengerTest, UniquePostsDropEqualWaitingMessages)
{
	IPtr<FMessage> kept;
	messenger.post (&a, new FMessage ("Idle"), true);
	messenger.post (&a, tracked ("Idle", kept), true);
	EXPECT_EQ (vdtest::refCount (kept.get ()), 1u) << "the dropped message is released";
	messenger.post (&a, new FMessage ("idle"), true); // another ID: case matters
	messenger.post (&b, new FMessage ("Idle"), true); // another target
	messenger.post (&b, new FMessage ("Idle"));       // not unique
	passes (1);
	// Five posts give four deliveries: a message is dropped when it was posted as unique and one
	// with the same target and the same ID already waits.
	EXPECT_EQ (log, (Log {"a:Idle", "a:idle", "b:Idle", "b:Idle", "|"}));
}

TEST_F (FMessengerTest, UniquePostDuringPassIgnoresTheDeliveryQueue)
{
	// The second "Idle" already sits in the delivery queue when the first
	// handler posts another: that one is queued for the next pass.
	a.action = [&] (FMessage* message) {
		// Just the message with n = 1 posts another. The others carry no n, so the handler does
		// not keep feeding itself.
		if (message->getInt ("n") == 1)
			messenger.post (&a, new FMessage ("Idle"), true);
	};
	auto* first = new FMessage ("Idle");
	first->setInt ("n", 1);
	messenger.post (&a, first);
	messenger.post (&a, new FMessage ("Idle"));
	passes (2);
	// Pass one delivers the two that were queued before it; the unique post made meanwhile is kept
	// and comes in pass two.
	EXPECT_EQ (log, (Log {"a:Idle", "a:Idle", "|", "a:Idle", "|"}));
}

TEST_F (FMessengerTest, RemovalByTargetAndFilter)
{
	IPtr<FMessage> kept;
	messenger.post (&a, new FMessage ("Idle"));
	messenger.post (&a, tracked ("Action", kept), false, 3);
	messenger.post (&a, new FMessage ("Idle"), false, 1);
	messenger.post (&b, new FMessage ("Idle"));

	// The filter is an object of its own that was never posted: entries are matched by message ID,
	// not by identity. It takes out both "Idle" entries of this target, the delayed one too, and
	// leaves "Action".
	IPtr<FMessage> filter = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	messenger.removeMessages (&a, filter.get ());
	EXPECT_TRUE (messenger.hasPending (&a, "Action"));
	EXPECT_FALSE (messenger.hasPending (&a, "Idle"));
	EXPECT_TRUE (messenger.hasPending (nullptr, "Idle"));
	messenger.removeMessages (&a);
	EXPECT_FALSE (messenger.hasPending (&a));
	EXPECT_EQ (vdtest::refCount (kept.get ()), 1u) << "removed entries release their messages";
	// "Action" with its delay of 3 would be due in the fourth pass, so five passes would show an
	// entry that had survived its removal.
	passes (5);
	EXPECT_EQ (log, (Log {"b:Idle", "|", "|", "|", "|", "|"}));
}

// Null has two meanings here: for removal and unique posts it stands for the entries that have no
// target, while for hasPending it matches any target.
TEST_F (FMessengerTest, NullTargetIsNoWildcardForRemovalOrUniquePosts)
{
	messenger.post (&a, new FMessage ("Idle"));
	messenger.post (&b, new FMessage ("Idle"), false, 1);
	IPtr<FMessage> targetless, dropped;
	// Two "Idle" entries wait already, but they have targets. They do not make this unique post a
	// duplicate, so it is queued and its count stays at 2.
	messenger.post (nullptr, tracked ("Idle", targetless), true);
	EXPECT_EQ (vdtest::refCount (targetless.get ()), 2u) << "queued: no entry without a target waited";
	messenger.post (nullptr, tracked ("Idle", dropped), true);
	EXPECT_EQ (vdtest::refCount (dropped.get ()), 1u) << "dropped: one without a target waits now";

	IMessenger* face = &messenger;
	face->cancel (nullptr, nullptr);
	EXPECT_EQ (vdtest::refCount (targetless.get ()), 1u) << "the entry without a target is withdrawn";
	EXPECT_TRUE (messenger.hasPending (&a, "Idle"));
	EXPECT_TRUE (messenger.hasPending (&b, "Idle"));
	// The same rule through the class's own method: no entry without a target is left, so this
	// call withdraws nothing and the two posts below still arrive.
	messenger.removeMessages (nullptr);
	EXPECT_TRUE (messenger.hasPending (nullptr, "Idle")) << "queries still take null for any target";
	passes (2);
	EXPECT_EQ (log, (Log {"a:Idle", "|", "b:Idle", "|"}));
}

TEST_F (FMessengerTest, HandlersMayRemoveEntriesOfTheRunningPass)
{
	// When this runs, one "Idle" for b is already in the running pass and the other still waits
	// out its delay. Removal has to reach both; the second pass would show the delayed one.
	a.action = [&] (FMessage*) { messenger.removeMessages (&b); };
	messenger.post (&a, new FMessage ("Close"));
	messenger.post (&b, new FMessage ("Idle"));
	messenger.post (&b, new FMessage ("Idle"), false, 1);
	passes (2);
	EXPECT_EQ (log, (Log {"a:Close", "|", "|"}));
}

TEST_F (FMessengerTest, QueriesSeeBothQueuesButTheBareQueryOnlyThePosted)
{
	std::vector<bool> seen;
	a.action = [&] (FMessage*) {
		// False although "Idle" is undelivered: the pass has taken both entries out of the posted
		// queue, and the query without arguments looks at that queue alone. The next two queries
		// name a target or an ID and also find what the pass still holds.
		seen.push_back (messenger.hasPending ());
		seen.push_back (messenger.hasPending (&b));
		seen.push_back (messenger.hasPending (nullptr, "Idle"));
		seen.push_back (messenger.hasPending (&b, "Other"));
	};
	messenger.post (&a, new FMessage ("Go"));
	messenger.post (&b, new FMessage ("Idle"));
	passes (1);
	EXPECT_EQ (seen, (std::vector<bool> {false, true, true, false}));
}

TEST_F (FMessengerTest, SuspendedPassesDeliverNothingAndCountNoDelay)
{
	messenger.post (&a, new FMessage ("Now"));
	messenger.post (&a, new FMessage ("Next"), false, 1);
	// The setter returns the former state: false here, and true when the suspension is lifted
	// below. A caller can use that to restore what it found.
	EXPECT_FALSE (messenger.setDispatchSuspended (true));
	EXPECT_TRUE (messenger.isDispatchSuspended ());
	passes (3);
	messenger.post (&b, new FMessage ("Posted while suspended"));
	EXPECT_TRUE (messenger.setDispatchSuspended (false));
	// The three suspended passes did not use up the delay of "Next". The first pass after resuming
	// delivers what was due, and "Next" follows one pass later.
	passes (2);
	EXPECT_EQ (log, (Log {"|", "|", "|", "a:Now", "b:Posted while suspended", "|", "a:Next", "|"}));
}

TEST_F (FMessengerTest, NestedPassContinuesWithTheWaitingEntries)
{
	a.action = [&] (FMessage* message) {
		if (message->hasId ("Modal"))
		{
			messenger.post (&b, new FMessage ("Inner"));
			// The outer pass is still inside this handler with "Outer" undelivered. The nested
			// pass takes that one first and then the newly posted "Inner", so the outer pass finds
			// nothing left when it goes on.
			messenger.dispatchPending ();
		}
	};
	messenger.post (&a, new FMessage ("Modal"));
	messenger.post (&b, new FMessage ("Outer"));
	passes (1);
	EXPECT_EQ (log, (Log {"a:Modal", "b:Outer", "b:Inner", "|"}));
}

TEST_F (FMessengerTest, DeliveryPrefersTheReceiverInterface)
{
	InterfaceReceiver both ("both", log);
	PlainUnknown plain;
	IPtr<FMessage> toPlain;
	IPtr<FMessage> toNobody;
	// The receiver has two bases that lead to FUnknown, so the cast picks one. It picks the
	// CmObject side on purpose: the messenger has to ask for the receiver interface itself.
	messenger.post (static_cast<CmObject*> (&both), new FMessage ("Hello"));
	messenger.post (&plain, tracked ("Lost", toPlain));
	messenger.post (nullptr, tracked ("Lost", toNobody));
	passes (1);
	EXPECT_EQ (log, (Log {"both via interface:Hello", "|"}));
	EXPECT_EQ (vdtest::refCount (toPlain.get ()), 1u) << "undeliverable entries are released as if delivered";
	EXPECT_EQ (vdtest::refCount (toNobody.get ()), 1u);
	EXPECT_EQ (vdtest::refCount (&both), 1u) << "the receiver interface is released after delivery";
}

TEST_F (FMessengerTest, InterfaceFaceTakesOnlyMessages)
{
	IMessenger* face = nullptr;
	ASSERT_EQ (messenger.queryInterface (IMessenger::iid.toTUID (), (void**)&face), kResultOk);
	ASSERT_EQ (face, static_cast<IMessenger*> (&messenger));

	IPtr<CmObject> notMessage = IPtr<CmObject>::adopt (new Receiver ("x", log));
	// A refused object stays with the caller, unlike an accepted message, whose reference passes
	// to the messenger. The count of 1 below is the test's own reference.
	EXPECT_EQ (face->post (&a, notMessage.get ()), kInvalidArgument);
	EXPECT_EQ (vdtest::refCount (notMessage.get ()), 1u) << "the caller keeps what was refused";
	EXPECT_EQ (face->post (&a, nullptr), kInvalidArgument);

	IPtr<FMessage> kept;
	// A message is accepted through its interface here and as a plain FObject in the next line;
	// both have to be recognised as the same kind of thing.
	EXPECT_EQ (face->post (&a, tracked ("Via face", kept)->asInterface ()), kResultOk);
	EXPECT_EQ (face->post (&a, static_cast<FObject*> (new FMessage ("Idle"))), kResultOk);
	EXPECT_EQ (face->hasPendingFor (&a), kResultOk);
	EXPECT_EQ (face->hasPendingFor (&b), kResultFalse);
	IPtr<FMessage> filter = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	EXPECT_EQ (face->cancel (&a, filter->asInterface ()), kResultOk);
	passes (1);
	EXPECT_EQ (log, (Log {"a:Via face", "|"}));
	EXPECT_EQ (vdtest::refCount (kept.get ()), 1u);

	messenger.post (&a, new FMessage ("One"));
	messenger.post (&a, new FMessage ("Two"));
	// An object that is no message cannot filter by ID, so the call acts as if no filter was given
	// and withdraws both "One" and "Two".
	EXPECT_EQ (face->cancel (&a, notMessage.get ()), kResultOk) << "no message: no filter";
	EXPECT_EQ (face->hasPendingFor (&a), kResultFalse);
}

TEST_F (FMessengerTest, WaitingMessagesGoWithTheMessenger)
{
	IPtr<FMessage> kept;
	{
		// Destroyed at the end of the block with a delayed and a due entry, a registered name and
		// a group still in place. No pass has run, so the log must stay empty and the kept message
		// must fall back to one reference.
		FMessenger local;
		local.post (&a, tracked ("Never", kept), false, 5);
		local.post (&a, new FMessage ("Never"));
		local.registerReceiver ("a", &a);
		local.addToGroup (local.newGroup (), &b);
	}
	EXPECT_EQ (vdtest::refCount (kept.get ()), 1u);
	EXPECT_TRUE (log.empty ());
}

// ---- receivers by name ----

struct Forwarded
{
	// Static because the messenger takes a plain function pointer, which cannot carry an object.
	// The list outlives a test, so its user clears it first.
	static inline std::vector<std::string> names;
	static void forward (const char8* name, FMessage* message)
	{
		names.push_back (std::string (name) + ":" + message->getId ());
	}
};

TEST_F (FMessengerTest, NamedReceivers)
{
	EXPECT_TRUE (messenger.registerReceiver ("Mixer", &a));
	EXPECT_FALSE (messenger.registerReceiver ("Mixer", &b)) << "a name is taken once";
	EXPECT_TRUE (messenger.registerReceiver ("Transport", &b));
	EXPECT_FALSE (messenger.registerReceiver (nullptr, &b));
	EXPECT_FALSE (messenger.registerReceiver ("Nobody", nullptr));

	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Ping"));
	// An unusual answer, to show that sendTo returns the handler's own result and not a mere
	// success flag.
	a.result = -1;
	EXPECT_EQ (messenger.sendTo ("Mixer", message.get ()), -1);
	EXPECT_EQ (messenger.sendTo ("mixer", message.get ()), 0) << "names are case-sensitive";
	EXPECT_EQ (messenger.sendNow (&b, message.get ()), 1);
	EXPECT_EQ (vdtest::refCount (message.get ()), 1u) << "sending leaves the message with the caller";

	IPtr<FMessage> lost;
	EXPECT_FALSE (messenger.postTo ("Nobody", tracked ("Lost", lost)));
	EXPECT_EQ (vdtest::refCount (lost.get ()), 1u) << "a post to nobody releases the message";
	EXPECT_TRUE (messenger.postTo ("Transport", new FMessage ("Later")));
	// Withdrawn again by the unregistering that follows, before a pass could deliver it; the
	// "Later" for "Transport" stays and arrives.
	EXPECT_TRUE (messenger.postTo ("Mixer", new FMessage ("Later")));
	EXPECT_TRUE (messenger.unregisterReceiver ("Mixer"));
	EXPECT_FALSE (messenger.unregisterReceiver ("Mixer"));
	EXPECT_EQ (messenger.sendTo ("Mixer", message.get ()), 0);
	passes (1);
	EXPECT_EQ (log, (Log {"a:Ping", "b:Ping", "b:Later", "|"})) << "unregistering withdraws the receiver's posts";
	EXPECT_TRUE (messenger.registerReceiver ("Mixer", &b)) << "a released name can be taken again";
}

TEST_F (FMessengerTest, NetworkForwardOnlyWhenAskedAndInstalled)
{
	messenger.registerReceiver ("Remote", &a);
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Sync"));
	messenger.sendTo ("Remote", message.get (), true); // nothing installed: local only
	Forwarded::names.clear ();
	FMessenger::setNetworkForward (&Forwarded::forward);
	messenger.sendTo ("Remote", message.get (), false);
	messenger.sendTo ("Remote", message.get (), true);
	// No receiver has this name here, so nothing is forwarded either: "Absent" is missing from the
	// recorded names.
	messenger.sendTo ("Absent", message.get (), true);
	messenger.postTo ("Remote", new FMessage ("Posted"), true);
	// The forward is shared by all messengers, so it is taken out again before other tests run.
	// The names are compared before the pass below, which shows that a post is forwarded at once
	// and not on delivery.
	FMessenger::setNetworkForward (nullptr);
	EXPECT_EQ (Forwarded::names, (std::vector<std::string> {"Remote:Sync", "Remote:Posted"}));
	passes (1);
	EXPECT_EQ (log, (Log {"a:Sync", "a:Sync", "a:Sync", "a:Posted", "|"}));
}

TEST_F (FMessengerTest, Groups)
{
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Tick"));
	EXPECT_FALSE (messenger.sendToGroup (1, message.get ())) << "no group was ever made";
	EXPECT_EQ (messenger.newGroup (), 1);
	EXPECT_EQ (messenger.newGroup (), 2);
	// Members are served in the order they were added: b joins before a, and the log has "b:Tick"
	// before "a:Tick".
	EXPECT_TRUE (messenger.addToGroup (1, &b));
	EXPECT_TRUE (messenger.addToGroup (1, &a));
	EXPECT_TRUE (messenger.addToGroup (2, &a));
	EXPECT_FALSE (messenger.addToGroup (3, &a));
	// Groups are numbered from 1, so 0 is refused just like the number 3 that was not given out
	// yet.
	EXPECT_FALSE (messenger.addToGroup (0, &a));
	EXPECT_FALSE (messenger.sendToGroup (3, message.get ())) << "a missing group is not reported as sent";

	EXPECT_TRUE (messenger.sendToGroup (1, message.get ()));
	EXPECT_EQ (vdtest::refCount (message.get ()), 1u);
	IPtr<FMessage> posted;
	EXPECT_TRUE (messenger.postToGroup (1, tracked ("Tock", posted)));
	EXPECT_EQ (vdtest::refCount (posted.get ()), 1u) << "members get clones; the message itself is released";
	IPtr<FMessage> lost;
	EXPECT_FALSE (messenger.postToGroup (7, tracked ("Lost", lost)));
	EXPECT_EQ (vdtest::refCount (lost.get ()), 1u);
	passes (1);

	EXPECT_TRUE (messenger.removeFromGroup (1, &b));
	EXPECT_FALSE (messenger.removeFromGroup (1, &b));
	EXPECT_TRUE (messenger.sendToGroup (1, message.get ()));
	EXPECT_TRUE (messenger.removeGroup (1));
	// Removing group 1 moved the second group down to number 1, so there is no group 2 any more. A
	// group number kept by a caller is good only until an earlier group is removed.
	EXPECT_FALSE (messenger.removeGroup (2));
	EXPECT_TRUE (messenger.sendToGroup (1, message.get ())) << "the second group is now the first";
	EXPECT_EQ (log, (Log {"b:Tick", "a:Tick", "b:Tock", "a:Tock", "|", "a:Tick", "a:Tick"}));
}

TEST_F (FMessengerTest, MemberLeavingItsGroupDuringSendIsSafe)
{
	messenger.newGroup ();
	messenger.addToGroup (1, &a);
	messenger.addToGroup (1, &b);
	a.action = [&] (FMessage*) { messenger.removeGroup (1); };
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Tick"));
	EXPECT_TRUE (messenger.sendToGroup (1, message.get ()));
	// The group vanishes while its first member is being served, so the second is not reached; the
	// send still counts as done.
	EXPECT_EQ (log, (Log {"a:Tick"}));
}

TEST_F (FMessengerTest, MembersChangingTheGroupDuringSendMissNoOne)
{
	struct Case
	{
		const char* what;
		Receiver* actor;
		Receiver* removed;
		Log expected;
	};
	Receiver c ("c", log);
	// Removing a member moves the later ones down by one. When a at index 0 removes itself, b
	// moves to index 0, and a loop that simply went on to index 1 would skip it. A member removed
	// before its turn gets nothing, as in the last case.
	const Case cases[] = {
	    {"the first leaves", &a, &a, {"a:Tick", "b:Tick", "c:Tick"}},
	    {"the middle one leaves", &b, &b, {"a:Tick", "b:Tick", "c:Tick"}},
	    {"an earlier one is removed", &b, &a, {"a:Tick", "b:Tick", "c:Tick"}},
	    {"a later one is removed", &a, &b, {"a:Tick", "c:Tick"}},
	};
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Tick"));
	for (const Case& test : cases)
	{
		SCOPED_TRACE (test.what);
		FMessenger local;
		int32 group = local.newGroup ();
		for (Receiver* member : {&a, &b, &c})
			local.addToGroup (group, member);
		Receiver* removed = test.removed;
		test.actor->action = [&] (FMessage*) { local.removeFromGroup (group, removed); };
		log.clear ();
		EXPECT_TRUE (local.sendToGroup (group, message.get ()));
		// The action refers to the messenger of this round, which ends with the block, while the
		// receiver lives on into the next case.
		test.actor->action = nullptr;
		EXPECT_EQ (log, test.expected);
	}
}

// ---- the process-wide messenger ----

TEST (SharedMessenger, MainLoopPassDeliversMessagesBeforeDeferredChanges)
{
	FMessenger* shared = FMessenger::instance ();
	ASSERT_NE (shared, nullptr);
	FUnknown* byId = ClassFactory::instance ()->createInstance (IMessenger::iid.toTUID ());
	EXPECT_EQ (byId, static_cast<IMessenger*> (shared));
	// The factory answers with the shared instance itself and a reference for the caller, which is
	// given back here.
	byId->release ();

	// A handler of the test's own, so that no process-wide one outlives it.
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	ASSERT_EQ (UpdateHandler::current (), static_cast<IUpdateHandler*> (handler.get ()));
	Log log;
	uhtest::Watched watched;
	uhtest::Recorder recorder ("change", log);
	watched.addDependent (&recorder);
	Receiver receiver ("message", log);
	// A change deferred by a message handler goes out in the same pass.
	receiver.action = [&] (FMessage*) { watched.postChange (7); };
	// Deferred before the message is posted, yet logged after it: the loop's pass delivers
	// messages first and then sends the deferred changes, including the 7 that the handler adds on
	// the way.
	watched.postChange (5);
	shared->post (&receiver, new FMessage ("Idle"));
	MainLoop::pass ();
	// Unhooked while both objects still exist; the recorder is declared later and so is destroyed
	// before the object it watches.
	watched.removeDependent (&recorder);
	EXPECT_EQ (log, (Log {"message:Idle", "change:5", "change:7"}));
}

} // namespace
