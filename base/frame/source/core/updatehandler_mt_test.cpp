// The update handler under several threads.
#include "core/iptr.h"
#include "core/threadsignal.h"
#include "core/updatehandler.h"
#include "core/updatehandler_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace uhtest;
using Log = std::vector<std::string>;

namespace
{

// A dependent removed on another thread while a delivery is under way is not
// called by that delivery once removeDependent has returned.
TEST (UpdateHandlerThreads, RemovalOnAnotherThreadBlanksTheDeliveryUnderWay)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	Log log;
	std::mutex logLock;
	Watched object;
	Recorder a{"a", log}, b{"b", log};
	a.logLock = b.logLock = &logLock;
	ThreadSignal inA, removed;
	a.action = [&]
	{
		inA.signal ();
		removed.wait ();
	};
	object.addDependent (&a);
	object.addDependent (&b);

	std::thread remover (
	    [&]
	    {
		    inA.wait ();
		    object.removeDependent (&b);
		    removed.signal ();
	    });
	object.notifyChanged (1);
	remover.join ();
	EXPECT_EQ (log, (Log{"a:1"}));
	object.removeDependent (&a);
}

// Deliveries, registrations and flushes on several threads at once.
TEST (UpdateHandlerThreads, ConcurrentUseKeepsEveryDependentAccountedFor)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	struct Counter : FObject
	{
		std::atomic<int> updates{0};
		void update (FUnknown*, int32) override { updates++; }
	};
	FObject objects[4]; // onChangeDone does nothing: safe from any thread
	Counter steady, coming[4];
	for (auto& o : objects)
		o.addDependent (&steady);

	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back (
		    [&, t]
		    {
			    for (int i = 0; i < 500; i++)
			    {
				    FObject& o = objects[(t + i) % 4];
				    o.addDependent (&coming[t]);
				    o.notifyChanged (1);
				    o.postChange (3);
				    o.removeDependent (&coming[t]);
				    if (i % 50 == 0)
					    handler->flushDeferred (nullptr);
			    }
		    });
	for (auto& th : threads)
		th.join ();
	handler->flushDeferred (nullptr);
	for (int t = 0; t < 4; t++)
		EXPECT_GE (coming[t].updates.load (), 500) << "each thread's own notification reached its own dependent";
	EXPECT_GE (steady.updates.load (), 2000);
	for (auto& o : objects)
		o.removeDependent (nullptr);
}

} // namespace
