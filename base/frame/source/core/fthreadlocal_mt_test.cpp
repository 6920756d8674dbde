/*
 * Checks per-thread storage with real threads, then an object that serves as its own lock. Counted
 * raises an outside counter when it dies, which shows the moment the last reference went. The
 * storage tests adopt their own reference and hand the object to set, so an object lives until
 * both are given up.
 */
#include "core/flockobject.h"
#include "core/fthreadlocal.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

// Counts its destructions.
struct Counted : FObject
{
	std::atomic<int>& destroyed;
	explicit Counted (std::atomic<int>& d) : destroyed (d) {}
	~Counted () override { destroyed++; }
};

TEST (FThreadLocal, EachThreadHasItsOwnValueReleasedWhenTheThreadEnds)
{
	std::unique_ptr<FThreadLocal> local (FThreadLocal::make ());
	ASSERT_NE (local, nullptr);
	std::atomic<int> destroyed{0};
	auto mine = IPtr<Counted>::adopt (new Counted (destroyed));
	EXPECT_TRUE (local->set (mine.get ()));

	// Starts non-null, so the null seen later must have come from the other thread's get.
	FUnknown* seenByOther = mine.get ();
	std::thread (
	    [&]
	    {
		    seenByOther = local->get ();
		    // This reference ends with the lambda; the slot's is then the last and goes at thread
		    // exit.
		    auto theirs = IPtr<Counted>::adopt (new Counted (destroyed));
		    local->set (theirs.get ());
	    })
	    .join ();
	EXPECT_EQ (seenByOther, nullptr);
	EXPECT_EQ (destroyed.load (), 1) << "the other thread's value went with its thread";
	EXPECT_EQ (local->get (), mine.get ());

	// Setting the same value again must not destroy it; replacing releases it.
	EXPECT_TRUE (local->set (mine.get ()));
	EXPECT_TRUE (local->set (nullptr));
	// The slot has let go, but mine still holds the object.
	EXPECT_EQ (destroyed.load (), 1);
	mine = nullptr;
	EXPECT_EQ (destroyed.load (), 2);
}

TEST (FThreadLocal, WithoutKeyNothingIsStored)
{
	FThreadLocal local;
	std::atomic<int> destroyed{0};
	auto value = IPtr<Counted>::adopt (new Counted (destroyed));
	EXPECT_FALSE (local.set (value.get ()));
	EXPECT_EQ (local.get (), nullptr);
	EXPECT_TRUE (local.create ());
	EXPECT_TRUE (local.set (value.get ()));
	// Cleared by hand, because deleting the key would leave this thread's reference unreleased.
	EXPECT_TRUE (local.set (nullptr));
}

TEST (FLockObject, IsAnObjectAndALock)
{
	auto object = IPtr<FLockObject>::adopt (new FLockObject);
	EXPECT_STREQ (object->getClassName (), "FLockObject");
	EXPECT_TRUE (object->isTypeOf ("FObject"));
	ILock& lock = *object;
	FGuard hold (lock);
	bool taken = true;
	// Tried from a second thread while hold has the lock; taken starts true, so only a failed try
	// makes it false.
	std::thread ([&] { taken = object->tryLock (); }).join ();
	EXPECT_FALSE (taken);
}

} // namespace
