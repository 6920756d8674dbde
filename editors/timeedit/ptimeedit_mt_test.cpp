// The time edit controller where the transport's thread meets it: stops
// heard by its auto-scroll listener on other threads while the main thread
// reads and changes the suspension; only the main thread ends it, and stops
// still queued when the editor goes are dropped.
#include "editors/timeedit/ptimeedit.h"

#include "core/fmessenger.h"
#include "editors/timeedit/timeedittestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using timeedittest::EditorRig;

TEST (TimeEditControllerThreads, StopsOnOtherThreadsEndTheSuspensionOnTheMainThread)
{
	EditorRig rig;
	ASSERT_EQ (rig.device.listeners.size (), 1u);
	ITransport* listener = rig.device.listeners.front ();
	auto suspend = adoptPtr (new FMessage ("SuspendAutoScroll"));
	rig.device.playState = TGTransport::kRunning;
	rig.editor->handleMessage (suspend.get ());
	ASSERT_TRUE (rig.editor->isAutoScrollSuspended ());

	std::atomic<int> started {0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back ([&] {
			started++;
			for (int i = 0; i < 200; i++)
				listener->stop ();
		});
	// The main thread keeps suspending and reading while the stops arrive;
	// what it delivers ends the suspension here, never on their threads.
	while (started.load () < 4)
		std::this_thread::yield ();
	for (int i = 0; i < 200; i++)
	{
		rig.editor->handleMessage (suspend.get ());
		(void) rig.editor->isAutoScrollSuspended ();
		if (i % 20 == 0)
			FMessenger::instance ()->dispatchPending ();
	}
	for (std::thread& thread : threads)
		thread.join ();
	FMessenger::instance ()->dispatchPending ();
	// Once more from one thread, after the others are all delivered.
	rig.editor->handleMessage (suspend.get ());
	ASSERT_TRUE (rig.editor->isAutoScrollSuspended ());
	std::thread one ([&] { listener->stop (); });
	one.join ();
	EXPECT_TRUE (rig.editor->isAutoScrollSuspended ()) << "posted, not done on the stopping thread";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (rig.editor->isAutoScrollSuspended ());
	EXPECT_EQ (rig.editor->getAutoScrollValue ()->getValue (), 1);

	// Stops still queued when the editor and its listener go are dropped.
	std::thread late ([&] {
		for (int i = 0; i < 50; i++)
			listener->stop ();
	});
	late.join ();
	rig.editor = nullptr;
	EXPECT_TRUE (rig.device.listeners.empty ());
	FMessenger::instance ()->dispatchPending ();
}
