#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/mainloop.h"
#include "core/updatehandler.h"
#include "core/updatehandler_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

// The sanitizer builds tell every allocation to a hook: a test can count
// what a task left allocated.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_TEST_COUNTS_ALLOCATIONS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define VD_TEST_COUNTS_ALLOCATIONS 1
#endif
#if VD_TEST_COUNTS_ALLOCATIONS
#include <sanitizer/allocator_interface.h>

#include <atomic>
#else
#define VD_TEST_COUNTS_ALLOCATIONS 0
#endif

using namespace uhtest;
using Log = std::vector<std::string>;

namespace
{

class UpdateHandlerTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		ASSERT_EQ (UpdateHandler::current (), static_cast<IUpdateHandler*> (handler.get ()));
	}

	IPtr<UpdateHandler> handler;
	Log log;
	Watched object;
	Recorder a{"a", log}, b{"b", log}, c{"c", log};
};

TEST_F (UpdateHandlerTest, RefusesNullArguments)
{
	EXPECT_EQ (handler->addDependent (nullptr, &a), kResultFalse);
	EXPECT_EQ (handler->addDependent (&object, nullptr), kResultFalse);
	EXPECT_EQ (handler->removeDependent (nullptr, nullptr), kResultFalse);
	EXPECT_EQ (handler->triggerChange (nullptr, 1), kResultFalse);
	EXPECT_EQ (handler->deferChange (nullptr, 1), kResultFalse);
	EXPECT_EQ (handler->cancelDeferred (nullptr), kResultFalse);
	EXPECT_EQ (handler->flushDeferred (nullptr), kResultOk);
	EXPECT_EQ (handler->removeDependent (&object, nullptr), kResultOk);
	EXPECT_EQ (handler->removeDependent (nullptr, &a), kResultOk);
}

TEST_F (UpdateHandlerTest, AnswersBothInterfaces)
{
	void* face = nullptr;
	ASSERT_EQ (handler->queryInterface (IUpdateManager::iid, &face), kResultOk);
	EXPECT_EQ (face, static_cast<IUpdateManager*> (handler.get ()));
	static_cast<IUpdateManager*> (face)->release ();
	ASSERT_EQ (handler->queryInterface (IUpdateHandler::iid, &face), kResultOk);
	EXPECT_EQ (face, static_cast<IUpdateHandler*> (handler.get ()));
	static_cast<IUpdateHandler*> (face)->release ();
	EXPECT_TRUE (handler->isTypeOf ("FObject"));
	EXPECT_STREQ (handler->getClassName (), "UpdateHandler");
}

TEST_F (UpdateHandlerTest, WithoutDependentsTheChangeIsDoneAtOnceExceptDestroyed)
{
	EXPECT_EQ (handler->triggerChange (&object, 1), kResultFalse);
	object.postChange (5);
	object.notifyChanged (IDependent::kDestroyed);
	object.postChange (IDependent::kDestroyed);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (object.changesDone, (std::vector<int32>{1, 5}));
	EXPECT_TRUE (log.empty ());
}

TEST_F (UpdateHandlerTest, ImmediateDeliveryInRegistrationOrderThenChangeDone)
{
	object.addDependent (&a);
	object.addDependent (&b);
	object.addDependent (&a); // no duplicate check: told twice
	a.action = [&] { log.push_back (std::to_string (object.changesDone.size ())); };
	EXPECT_EQ (handler->triggerChange (&object, 7), kResultOk);
	EXPECT_EQ (log, (Log{"a:7", "0", "b:7", "a:7", "0"}));
	EXPECT_EQ (object.changesDone, (std::vector<int32>{7}));

	log.clear ();
	EXPECT_EQ (handler->notify (&object, 8, true), kResultOk);
	EXPECT_EQ (object.changesDone.size (), 1u) << "the caller calls onChangeDone itself";
}

TEST_F (UpdateHandlerTest, DeferredChangesAreStoredOncePerMessageInPostingOrder)
{
	object.addDependent (&a);
	object.addDependent (&b);
	object.postChange (1);
	object.postChange (1);
	object.postChange (3);
	EXPECT_TRUE (log.empty ());
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"a:1", "b:1", "a:3", "b:3"}));
	EXPECT_EQ (object.changesDone, (std::vector<int32>{1, 3}));
	log.clear ();
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (log.empty ());
}

TEST_F (UpdateHandlerTest, DependentRemovedDuringImmediateDeliveryIsNotCalled)
{
	object.addDependent (&a);
	object.addDependent (&b);
	object.addDependent (&c);
	a.action = [&] { object.removeDependent (&b); };
	object.notifyChanged (1);
	EXPECT_EQ (log, (Log{"a:1", "c:1"}));
}

TEST_F (UpdateHandlerTest, DependentRemovedDuringDeferredDeliveryIsNotCalled)
{
	Watched other;
	object.addDependent (&a);
	object.addDependent (&b);
	other.addDependent (&b);
	a.action = [&] { handler->removeDependent (nullptr, &b); }; // from every object
	object.postChange (1);
	other.postChange (6);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"a:1"}));
	EXPECT_EQ (other.changesDone, (std::vector<int32>{6})) << "nothing was cancelled; other had no dependent left";
}

TEST_F (UpdateHandlerTest, AnObjectWhoseLastReferenceADependentDropsOutlivesItsDeferredDelivery)
{
	// An owner that lets its member go while it hears of the member's change
	// (a project root freed inside its own update pass): the member is still
	// finished (onChangeDone) and freed only after its delivery.
	struct Counted : Watched
	{
		bool* freed;
		explicit Counted (bool* freed) : freed (freed) {}
		~Counted () override
		{
			*freed = true;
			if (IUpdateHandler* current = UpdateHandler::current ())
				current->removeDependent (this, nullptr);
		}
	};
	bool freed = false;
	auto* member = new Counted (&freed);
	member->addDependent (&a);
	a.action = [&] {
		EXPECT_FALSE (freed);
		member->release (); // the owner's reference, the last one
	};
	member->postChange (1);
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (freed);
	EXPECT_EQ (log, (Log{"a:1"}));
}

TEST_F (UpdateHandlerTest, RemovingAllDependentsOfAnObjectDuringDeliveryStopsIt)
{
	object.addDependent (&a);
	object.addDependent (&b);
	a.action = [&] { handler->removeDependent (&object, nullptr); };
	object.notifyChanged (1);
	EXPECT_EQ (log, (Log{"a:1"}));
}

// Every one of many dependents lets go during the delivery it hears, some
// taking later ones with them (those are skipped, both copies of one added
// twice), some earlier ones (told already), one from every object; one comes
// back during it (told from the next delivery on). Immediate and deferred
// deliveries tell exactly what a plain model of the copy tells.
TEST_F (UpdateHandlerTest, ManyDependentsLettingGoDuringADeliveryAreSkippedExactly)
{
	for (const bool deferred : {false, true})
	{
		SCOPED_TRACE (deferred ? "deferred" : "immediate");
		const int32 n = 3000;
		std::vector<std::unique_ptr<Recorder>> many;
		for (int32 i = 0; i < n; i++)
			many.push_back (std::make_unique<Recorder> (std::to_string (i), log));
		std::vector<int32> order; // the copy the delivery makes
		for (int32 i = 0; i < n; i++)
			order.push_back (i);
		for (int32 i = 0; i < n; i += 100)
			order.push_back (i); // added twice
		for (int32 i : order)
			object.addDependent (many[size_t (i)].get ());
		Watched other;
		other.addDependent (many[1600].get ());

		// What each one does when told: its removals, in order (-1 comes back).
		auto actionsOf = [&] (int32 i) {
			std::vector<int32> removes{i};
			if (i % 7 == 3 && i + 5 < n)
				removes.push_back (i + 5);
			if (i % 11 == 0 && i > 0)
				removes.push_back (i - 1);
			if (i == 1500)
				removes.push_back (1600); // from every object
			if (i == 1000)
				removes.push_back (-1); // dependent 0 comes back
			return removes;
		};
		for (int32 i = 0; i < n; i++)
			many[size_t (i)]->action = [&, i] {
				for (int32 r : actionsOf (i))
				{
					if (r < 0)
						object.addDependent (many[0].get ());
					else if (r == 1600)
						handler->removeDependent (nullptr, many[1600].get ());
					else
						object.removeDependent (many[size_t (r)].get ());
				}
			};

		Log expected;
		std::vector<bool> gone (size_t (n), false);
		for (int32 i : order)
		{
			if (gone[size_t (i)])
				continue;
			expected.push_back (std::to_string (i) + ":1");
			for (int32 r : actionsOf (i))
				if (r >= 0)
					gone[size_t (r)] = true;
		}
		log.clear ();
		if (deferred)
		{
			object.postChange (1);
			handler->flushDeferred (nullptr);
		}
		else
			object.notifyChanged (1);
		ASSERT_EQ (log, expected);

		for (auto& d : many)
			d->action = nullptr;
		log.clear ();
		object.notifyChanged (2);
		other.notifyChanged (3);
		EXPECT_EQ (log, (Log{"0:2"})) << "only the one that came back is left";
		object.removeDependent (many[0].get ());
	}
}

TEST_F (UpdateHandlerTest, ChangesPostedDuringAFlushGoOutInTheSameFlush)
{
	Watched other;
	object.addDependent (&a);
	other.addDependent (&b);
	a.action = [&] { other.postChange (4); };
	object.postChange (1);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"a:1", "b:4"}));
}

TEST_F (UpdateHandlerTest, FlushDuringADeliveryKeepsThatObjectsChangesForLater)
{
	Watched other;
	object.addDependent (&a);
	other.addDependent (&b);
	object.postChange (2);
	other.postChange (3);
	a.action = [&] { handler->flushDeferred (nullptr); };
	object.notifyChanged (1);
	// Inside a's update: object's queued change waits, other's goes out.
	EXPECT_EQ (log, (Log{"a:1", "b:3"}));
	a.action = nullptr;
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"a:1", "b:3", "a:2"}));
}

TEST_F (UpdateHandlerTest, FlushOfOneObjectLeavesTheOthersQueued)
{
	Watched other;
	object.addDependent (&a);
	other.addDependent (&b);
	other.postChange (1);
	object.postChange (2);
	object.postChange (3);
	handler->flushDeferred (&object);
	EXPECT_EQ (log, (Log{"a:2", "a:3"}));
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"a:2", "a:3", "b:1"}));
}

TEST_F (UpdateHandlerTest, RemovingTheLastDependentCancelsQueuedChanges)
{
	object.addDependent (&a);
	object.addDependent (&b);
	object.postChange (1);
	object.removeDependent (&a);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"b:1"})) << "one of two removed: the change stays";

	log.clear ();
	object.postChange (1);
	object.removeDependent (&b);
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (log.empty ());

	object.addDependent (&a);
	object.postChange (1);
	EXPECT_EQ (handler->cancelDeferred (&object), kResultOk);
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (log.empty ());
}

#if VD_TEST_COUNTS_ALLOCATIONS
namespace
{
std::atomic<bool> countingAllocations {false};
std::atomic<int64_t> allocationsLeft {0};
void countAllocation (const volatile void*, size_t)
{
	if (countingAllocations.load (std::memory_order_relaxed))
		allocationsLeft++;
}
void countFree (const volatile void*)
{
	if (countingAllocations.load (std::memory_order_relaxed))
		allocationsLeft--;
}
} // namespace

// Pairs added and removed again leave the dependents' records behind until
// they have doubled; dropIdleRecords lets them go at once, so a task that
// let go of every pair it added leaves nothing allocated (the fuzz runs'
// leak check asks that of every input).
TEST_F (UpdateHandlerTest, IdleRecordsDroppedLeaveNothingAllocated)
{
	ASSERT_EQ (UpdateHandler::instance (), handler.get ());
	static const bool hooked = __sanitizer_install_malloc_and_free_hooks (&countAllocation, &countFree) != 0;
	ASSERT_TRUE (hooked);
	auto addAndRemove = [] {
		Watched objects[3];
		std::vector<std::unique_ptr<Recorder>> dependents;
		Log quiet;
		for (int32 i = 0; i < 5; i++)
			dependents.push_back (std::make_unique<Recorder> ("d", quiet));
		allocationsLeft = 0;
		countingAllocations = true;
		for (Watched& watched : objects)
			for (auto& dependent : dependents)
				watched.addDependent (dependent.get ());
		for (Watched& watched : objects)
			for (auto& dependent : dependents)
				watched.removeDependent (dependent.get ());
		UpdateHandler::dropIdleRecords ();
		countingAllocations = false;
	};
	addAndRemove (); // the tables grow their buckets once
	addAndRemove ();
	EXPECT_EQ (allocationsLeft.load (), 0);
}
#endif

TEST_F (UpdateHandlerTest, AnObjectThatGoesTellsItsDependentsAndLeavesNothingBehind)
{
	ASSERT_EQ (UpdateHandler::instance (), handler.get ());
	const std::string gone = std::to_string (IDependent::kDestroyed);
	Watched other, lone;
	other.addDependent (&c);
	object.addDependent (&a);
	object.addDependent (&b);
	object.postChange (1);
	other.postChange (2);
	// Never depended on: nothing told, the others' pairs and changes kept.
	UpdateHandler::objectGoes (&lone);
	EXPECT_TRUE (log.empty ());
	UpdateHandler::objectGoes (&object);
	EXPECT_EQ (log, (Log{"a:" + gone, "b:" + gone}));
	log.clear ();
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"c:2"})) << "the gone object's change dropped, the other's delivered";
	log.clear ();
	object.notifyChanged (3);
	EXPECT_TRUE (log.empty ()) << "no pair of the gone object is left";
	EXPECT_TRUE (lone.changesDone.empty ());
	other.removeDependent (&c);
}

TEST_F (UpdateHandlerTest, CancellingOneObjectKeepsTheOthersQueuedInOrder)
{
	Watched second, third;
	object.addDependent (&a);
	second.addDependent (&b);
	third.addDependent (&c);
	object.postChange (1);
	second.postChange (2);
	object.postChange (3);
	third.postChange (4);
	second.postChange (2); // queued once
	EXPECT_EQ (handler->cancelDeferred (&object), kResultOk);
	EXPECT_EQ (handler->cancelDeferred (&object), kResultOk); // nothing left: no walk
	object.postChange (5);                                    // queued again after the cancel
	handler->flushDeferred (&third);
	EXPECT_EQ (log, (Log{"c:4"}));
	third.postChange (6);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (Log{"c:4", "b:2", "a:5", "c:6"}));
	object.removeDependent (&a);
	second.removeDependent (&b);
	third.removeDependent (&c);
}

// Many queued objects: the count table grows, and cancelling some of them
// (entries moved back over the holes) leaves every other one's changes
// queued once, in order, and cancellable.
TEST_F (UpdateHandlerTest, ManyQueuedObjectsCancelAndDeliverInOrder)
{
	constexpr int32 kObjects = 300;
	std::vector<Watched> objects (kObjects);
	for (Watched& watched : objects)
		watched.addDependent (&a);
	for (int32 round = 0; round < 2; round++) // the second round is queued already
		for (int32 i = 0; i < kObjects; i++)
			objects[size_t (i)].postChange (i);
	for (int32 i = 0; i < kObjects; i += 3)
		EXPECT_EQ (handler->cancelDeferred (&objects[size_t (i)]), kResultOk);
	objects[1].postChange (1000); // a second message of one object
	handler->flushDeferred (&objects[4]);
	Log expected{"a:4"};
	EXPECT_EQ (log, expected);
	handler->flushDeferred (nullptr);
	for (int32 i = 1; i < kObjects; i++)
		if (i % 3 != 0 && i != 4)
			expected.push_back ("a:" + std::to_string (i));
	expected.push_back ("a:1000");
	EXPECT_EQ (log, expected);
	// Nothing is left queued: a second flush tells nobody.
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log.size (), expected.size ());
	for (Watched& watched : objects)
		watched.removeDependent (&a);
}

TEST_F (UpdateHandlerTest, NullObjectRemovesTheDependentFromEveryObject)
{
	Watched other;
	object.addDependent (&a);
	other.addDependent (&a);
	other.addDependent (&b);
	handler->removeDependent (nullptr, &a);
	object.notifyChanged (1);
	other.notifyChanged (2);
	EXPECT_EQ (log, (Log{"b:2"}));
}

// Objects whose addresses share a bucket keep apart.
TEST_F (UpdateHandlerTest, ObjectsInOneBucketKeepTheirOwnDependents)
{
	std::vector<Watched> objects (64);
	for (size_t i = 0; i < objects.size (); i++)
		objects[i].addDependent (i % 2 ? &a : &b);
	objects[10].notifyChanged (1);
	objects[11].notifyChanged (2);
	EXPECT_EQ (log, (Log{"b:1", "a:2"}));
	for (auto& o : objects)
		o.removeDependent (nullptr);
}

// Every dependent is told, however many there are.
TEST_F (UpdateHandlerTest, EveryOneOfManyDependentsIsTold)
{
	const int n = 10241;
	std::vector<std::unique_ptr<Recorder>> many;
	for (int i = 0; i < n; i++)
	{
		many.push_back (std::make_unique<Recorder> ("d", log));
		object.addDependent (many.back ().get ());
	}
	object.notifyChanged (1);
	EXPECT_EQ (log.size (), static_cast<size_t> (n));
	handler->removeDependent (&object, nullptr);
}

// Many dependents let go one by one, from the front, the back and the
// middle, some added twice: the rest are told in the order they came, a
// twice-added one twice, and the last to go cancels the queued change.
TEST_F (UpdateHandlerTest, ManyDependentsLettingGoKeepTheOthersInOrder)
{
	const int n = 200;
	std::vector<std::unique_ptr<Recorder>> many;
	for (int i = 0; i < n; i++)
		many.push_back (std::make_unique<Recorder> (std::to_string (i), log));
	for (int i = 0; i < n; i++)
		object.addDependent (many[size_t (i)].get ());
	object.addDependent (many[7].get ());
	object.addDependent (many[150].get ());
	std::vector<bool> gone (size_t (n), false);
	for (int i = 0; i < n; i += 3)
		gone[size_t (i)] = true; // 0, 3, ... from the front
	for (int i = n - 1; i > n - 40; i--)
		gone[size_t (i)] = true; // a stretch from the back, last first
	gone[150] = true;            // added twice: both go
	for (int i = n - 1; i >= 0; i--)
		if (gone[size_t (i)] && i >= n - 40)
			object.removeDependent (many[size_t (i)].get ());
	for (int i = 0; i < n; i++)
		if (gone[size_t (i)] && i < n - 40)
			object.removeDependent (many[size_t (i)].get ());
	object.notifyChanged (1);
	Log expected;
	for (int i = 0; i < n; i++)
		if (!gone[size_t (i)])
			expected.push_back (std::to_string (i) + ":1");
	expected.push_back ("7:1");
	EXPECT_EQ (log, expected);

	log.clear ();
	object.postChange (2);
	for (int i = 0; i < n; i++)
		if (!gone[size_t (i)])
			object.removeDependent (many[size_t (i)].get ());
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (log.empty ());
	EXPECT_EQ (handler->triggerChange (&object, 3), kResultFalse);
}

TEST (UpdateHandlerLifetime, DestroyingTheSharedHandlerLeavesNone)
{
	UpdateHandler* shared = UpdateHandler::instance ();
	ASSERT_NE (shared, nullptr);
	EXPECT_EQ (UpdateHandler::instance (), shared);
	EXPECT_EQ (UpdateHandler::current (), static_cast<IUpdateHandler*> (shared));

	IPtr<UpdateHandler> second = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	EXPECT_EQ (UpdateHandler::current (), static_cast<IUpdateHandler*> (shared)) << "the first one stays";
	second = nullptr;

	shared->release ();
	EXPECT_EQ (UpdateHandler::current (), nullptr);
	Watched object;
	object.notifyChanged (1);
	EXPECT_EQ (object.changesDone, (std::vector<int32>{1}));
}

// The registry and the main loop reach the shared handler; each test lets it go
// again so that later tests in the same process start without one.
TEST (UpdateHandlerLifetime, RegistryHandsOutTheSharedHandler)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IUpdateHandler::iid.toTUID ());
	ASSERT_NE (made, nullptr);
	UpdateHandler* shared = UpdateHandler::instance ();
	EXPECT_EQ (made, static_cast<IUpdateHandler*> (shared));
	made->release ();
	shared->release ();
	EXPECT_EQ (UpdateHandler::current (), nullptr);
}

TEST (UpdateHandlerLifetime, MainLoopPassDeliversDeferredChanges)
{
	UpdateHandler* shared = UpdateHandler::instance ();
	Log log;
	Watched object;
	Recorder a{"a", log};
	object.addDependent (&a);
	object.postChange (1);
	EXPECT_TRUE (log.empty ());
	MainLoop::pass ();
	EXPECT_EQ (log, (Log{"a:1"}));
	object.removeDependent (&a);
	shared->release ();
}

// Removals leave holes that deliveries pass over and that close up once
// they outnumber the dependents; a long run finds its entries through an
// index. Against a plain list, through adds (copies of one dependent too),
// removals of a pair, of a dependent from every object, and removals during
// a delivery: every delivery tells the same dependents in the same order.
TEST_F (UpdateHandlerTest, ManyRemovalsKeepTheOrderOfTheRest)
{
	Watched other;
	std::vector<std::unique_ptr<Recorder>> pool;
	for (int32 i = 0; i < 60; i++)
		pool.push_back (std::make_unique<Recorder> ("d" + std::to_string (i), log));
	std::vector<Recorder*> model; // the object's dependents, in order
	std::mt19937 random (7);
	auto removeFromModel = [&] (Recorder* d) { std::erase (model, d); };
	auto check = [&] (int32 step) {
		log.clear ();
		object.notifyChanged (1);
		Log expected;
		for (Recorder* d : model)
			expected.push_back (d->name + ":1");
		ASSERT_EQ (log, expected) << "after step " << step;
	};
	for (Recorder* d : {pool[0].get (), pool[1].get ()})
		other.addDependent (d);
	for (int32 step = 0; step < 3000; step++)
	{
		Recorder* d = pool[random () % pool.size ()].get ();
		const uint32 what = random () % 10;
		if (what < 5 || model.size () < 4)
		{
			object.addDependent (d);
			model.push_back (d);
		}
		else if (what < 9)
		{
			object.removeDependent (d);
			removeFromModel (d);
		}
		else
		{
			handler->removeDependent (nullptr, d); // from every object
			removeFromModel (d);
		}
		if (step % 97 == 0)
			check (step);
	}
	check (3000);

	// A removal during a delivery: the removed one, later in the order, is
	// not told; the ones after it are.
	ASSERT_GE (model.size (), 3u);
	ASSERT_NE (model.front (), model.back ());
	Recorder* first = model.front ();
	Recorder* last = model.back ();
	first->action = [&] { object.removeDependent (last); };
	log.clear ();
	object.notifyChanged (2);
	first->action = nullptr;
	removeFromModel (last);
	Log expected;
	for (Recorder* d : model)
		expected.push_back (d->name + ":2");
	EXPECT_EQ (log, expected);
	check (3001);
	for (auto& d : pool)
		handler->removeDependent (nullptr, d.get ());
	log.clear ();
	object.notifyChanged (3);
	other.notifyChanged (3);
	EXPECT_TRUE (log.empty ());
}

// Dependents of many objects come and go by pair, by object and from every
// object at once, over and over (the handler's record of each dependent's
// objects outgrows and sweeps itself): every object tells what it holds, in
// the order added, and a dependent removed from every object is told by
// none, however often it came and went before.
TEST_F (UpdateHandlerTest, DependentsOfManyObjectsComeAndGoAndEachObjectKeepsItsOrder)
{
	std::vector<Watched> objects (12);
	std::vector<std::unique_ptr<Recorder>> pool;
	for (int32 i = 0; i < 8; i++)
		pool.push_back (std::make_unique<Recorder> ("d" + std::to_string (i), log));
	std::vector<std::vector<Recorder*>> model (objects.size ());
	std::mt19937 random (11);
	auto check = [&] (int32 step) {
		for (size_t o = 0; o < objects.size (); o++)
		{
			log.clear ();
			objects[o].notifyChanged (int32 (o));
			Log expected;
			for (Recorder* d : model[o])
				expected.push_back (d->name + ":" + std::to_string (o));
			ASSERT_EQ (log, expected) << "object " << o << " after step " << step;
		}
	};
	for (int32 step = 0; step < 4000; step++)
	{
		const size_t o = random () % objects.size ();
		Recorder* d = pool[random () % pool.size ()].get ();
		const uint32 what = random () % 20;
		if (what < 11)
		{
			objects[o].addDependent (d);
			model[o].push_back (d);
		}
		else if (what < 17)
		{
			objects[o].removeDependent (d);
			std::erase (model[o], d);
		}
		else if (what < 19)
		{
			handler->removeDependent (nullptr, d);
			for (auto& held : model)
				std::erase (held, d);
		}
		else
		{
			handler->removeDependent (&objects[o], nullptr);
			model[o].clear ();
		}
		if (step % 101 == 0)
			check (step);
	}
	check (4000);
	for (auto& d : pool)
		handler->removeDependent (nullptr, d.get ());
	log.clear ();
	for (Watched& watched : objects)
		EXPECT_EQ (handler->triggerChange (&watched, 1), kResultFalse) << "nobody is left";
	EXPECT_TRUE (log.empty ());
}

} // namespace
