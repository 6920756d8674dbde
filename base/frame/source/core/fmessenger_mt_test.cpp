// The messenger under several threads: posting from everywhere while the
// main thread delivers, and targets withdrawing themselves on other threads.
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/threadsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Counts what it gets; fails the test when it gets anything after it was
// declared gone. Its handler runs on the delivering thread only.
class Target : public CmObject
{
public:
	int32 handleMessage (FMessage* message) override
	{
		if (gone.load ())
			lateDeliveries++;
		if (onMessage)
			onMessage (message);
		received++;
		return 1;
	}
	std::atomic<bool> gone {false};
	std::atomic<int32> lateDeliveries {0};
	std::atomic<int32> received {0};
	std::function<void (FMessage*)> onMessage;
};

TEST (FMessengerThreads, PostsFromManyThreadsArriveOnceAndInOrder)
{
	constexpr int32 kThreads = 4;
	constexpr int32 kPerThread = 400;
	FMessenger messenger;
	Target target;
	Target other; // its messages are withdrawn by a thread of its own
	std::vector<int32> lastSeen (kThreads, -1);
	int32 outOfOrder = 0;
	target.onMessage = [&] (FMessage* message) {
		int32 thread = (int32)message->getInt ("thread");
		int32 sequence = (int32)message->getInt ("sequence");
		if (sequence <= lastSeen[thread])
			outOfOrder++;
		lastSeen[thread] = sequence;
	};

	std::atomic<int32> producersDone {0};
	std::vector<std::thread> threads;
	for (int32 t = 0; t < kThreads; t++)
		threads.emplace_back ([&, t] {
			for (int32 i = 0; i < kPerThread; i++)
			{
				auto* message = new FMessage ("Data");
				message->setInt ("thread", t);
				message->setInt ("sequence", i);
				messenger.post (&target, message);
				messenger.post (&other, new FMessage ("Noise"), i % 2 == 0, i % 3);
			}
			producersDone++;
		});
	threads.emplace_back ([&] {
		while (producersDone.load () < kThreads)
		{
			messenger.removeMessages (&other);
			messenger.hasPending (&target, "Data");
		}
	});

	// The main thread delivers until everything has arrived.
	while (target.received.load () < kThreads * kPerThread)
		messenger.dispatchPending ();
	for (auto& thread : threads)
		thread.join ();
	messenger.removeMessages (&other);
	EXPECT_EQ (target.received.load (), kThreads * kPerThread);
	EXPECT_EQ (outOfOrder, 0);
	EXPECT_FALSE (messenger.hasPending ());
}

TEST (FMessengerThreads, TargetRemovedDuringDeliveryGetsNothingAfterwards)
{
	FMessenger messenger;
	Target slow;
	Target leaving;
	ThreadSignal inPass;
	slow.onMessage = [&] (FMessage*) {
		inPass.signal ();
		// Give the remover time to block on the pass.
		std::this_thread::sleep_for (std::chrono::milliseconds (20));
	};
	messenger.post (&slow, new FMessage ("Work"));
	for (int32 delay = 0; delay < 6; delay++)
		messenger.post (&leaving, new FMessage ("Update"), false, delay);

	std::thread remover ([&] {
		inPass.wait ();
		messenger.removeMessages (&leaving);
		leaving.gone = true;
	});
	for (int32 pass = 0; pass < 8; pass++)
		messenger.dispatchPending ();
	remover.join ();
	for (int32 pass = 0; pass < 8; pass++)
		messenger.dispatchPending ();
	EXPECT_EQ (leaving.lateDeliveries.load (), 0);
	EXPECT_FALSE (messenger.hasPending (&leaving));
	EXPECT_EQ (slow.received.load (), 1);
}

TEST (FMessengerThreads, UnregisteringOnAnotherThreadWhilePostingByName)
{
	FMessenger messenger;
	Target named;
	ASSERT_TRUE (messenger.registerReceiver ("Named", &named));
	std::atomic<bool> stop {false};
	std::thread poster ([&] {
		while (!stop.load ())
			messenger.postTo ("Named", new FMessage ("Ping"));
	});
	std::thread unregisterer ([&] {
		while (named.received.load () < 50)
			std::this_thread::yield ();
		EXPECT_TRUE (messenger.unregisterReceiver ("Named"));
		named.gone = true;
	});
	while (!named.gone.load ())
		messenger.dispatchPending ();
	for (int32 pass = 0; pass < 20; pass++)
		messenger.dispatchPending ();
	stop = true;
	poster.join ();
	unregisterer.join ();
	messenger.dispatchPending ();
	EXPECT_EQ (named.lateDeliveries.load (), 0);
}

// A handler called by name on one thread queries the messenger while a
// handler of a delivery pass on another thread sends by name. Each waits a
// while for the other to be inside its handler too; with the locks taken in
// different orders the two threads would hold one lock each and wait for the
// other's for ever.
TEST (FMessengerThreads, SendingByNameDuringAPassOnAnotherThreadCannotDeadlock)
{
	constexpr int32 kMeetMs = 300;
	FMessenger messenger;
	Target named;
	Target plain;
	Target posted;
	ASSERT_TRUE (messenger.registerReceiver ("Named", &named));
	ASSERT_TRUE (messenger.registerReceiver ("Plain", &plain));
	ThreadSignal senderInHandler;
	ThreadSignal passInHandler;
	named.onMessage = [&] (FMessage*) {
		senderInHandler.signal ();
		passInHandler.wait (kMeetMs);
		messenger.hasPending (&named);
	};
	posted.onMessage = [&] (FMessage*) {
		passInHandler.signal ();
		senderInHandler.wait (kMeetMs);
		FMessage ping ("Ping");
		messenger.sendTo ("Plain", &ping);
	};
	messenger.post (&posted, new FMessage ("Go"));

	std::atomic<int32> finished {0};
	std::thread sender ([&] {
		FMessage call ("Call");
		messenger.sendTo ("Named", &call);
		finished++;
	});
	std::thread deliverer ([&] {
		messenger.dispatchPending ();
		finished++;
	});
	// A deadlock leaves both threads stuck on objects of this frame: end the
	// run loudly rather than hang.
	auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (20);
	while (finished.load () < 2)
	{
		if (std::chrono::steady_clock::now () > deadline)
		{
			std::fprintf (stderr, "deadlock between sending by name and a delivery pass\n");
			std::abort ();
		}
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	}
	sender.join ();
	deliverer.join ();
	EXPECT_EQ (named.received.load (), 1);
	EXPECT_EQ (posted.received.load (), 1);
	EXPECT_EQ (plain.received.load (), 1);
}

} // namespace
