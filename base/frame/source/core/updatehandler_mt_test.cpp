// The update handler under several threads.
#include "core/iptr.h"
#include "core/threadsignal.h"
#include "core/updatehandler.h"
#include "core/updatehandler_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

using namespace uhtest;
using Log = std::vector<std::string>;

namespace
{

// A dependent removed on another thread while a delivery is under way is not
// called by that delivery once removeDependent has returned: in a short copy
// (scanned) and in a long one (indexed at the removal).
TEST (UpdateHandlerThreads, RemovalOnAnotherThreadBlanksTheDeliveryUnderWay)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	for (const int others : {1, 40})
	{
		SCOPED_TRACE (others);
		Log log;
		std::mutex logLock;
		Watched object;
		Recorder a{"a", log};
		std::vector<std::unique_ptr<Recorder>> rest;
		a.logLock = &logLock;
		ThreadSignal inA, removed;
		a.action = [&]
		{
			inA.signal ();
			removed.wait ();
		};
		object.addDependent (&a);
		for (int i = 0; i < others; i++)
		{
			rest.push_back (std::make_unique<Recorder> ("b" + std::to_string (i), log));
			rest.back ()->logLock = &logLock;
			object.addDependent (rest.back ().get ());
		}

		std::thread remover (
		    [&]
		    {
			    inA.wait ();
			    for (int i = 0; i < others; i += 2) // every other one, the first among them
				    object.removeDependent (rest[size_t (i)].get ());
			    removed.signal ();
		    });
		object.notifyChanged (1);
		remover.join ();
		Log expected{"a:1"};
		for (int i = 1; i < others; i += 2)
			expected.push_back ("b" + std::to_string (i) + ":1");
		EXPECT_EQ (log, expected);
		object.removeDependent (&a);
		for (int i = 1; i < others; i += 2)
			object.removeDependent (rest[size_t (i)].get ());
	}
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
