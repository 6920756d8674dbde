// Threads: start gate, priority levels, join, naming and destruction.
#include "core/fthread.h"
#include "core/threadsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <pthread.h>

namespace
{

class ThreadTest : public ::testing::Test
{
protected:
	// Real-time is off by default here, so that started threads run time-sharing. A test that
	// needs the real-time mapping switches it on itself, and TearDown sets it on whatever the test
	// left.
	void SetUp () override { FThread::setRealtimeAllowed (false); }
	void TearDown () override { FThread::setRealtimeAllowed (true); }
};

// A thread whose body is a function given by the test.
class LambdaThread : public FThread
{
public:
	LambdaThread (const char* name, std::function<int32 (LambdaThread&)> body) : FThread (name), body (std::move (body))
	{
	}
	// Hands the thread object to the body, so that a test can ask it questions from inside its own
	// thread.
	int32 run () override { return body (*this); }

private:
	std::function<int32 (LambdaThread&)> body;
};

TEST_F (ThreadTest, PriorityStoredBeforeStartIsInForceWhenTheBodyRuns)
{
	int32 policy = -1, value = -1;
	bool current = false;
	LambdaThread t ("priority",
	                [&] (LambdaThread& self)
	                {
		                // Works inside the body because start has filled in the handle before it
		                // opens the gate.
		                current = self.isCurrentThread ();
		                SysThread::threadGetScheduling (SysThread::threadSelf (), policy, value);
		                return 0;
	                });
	// False means only that nothing was applied; the level is stored, and start picks it up.
	EXPECT_FALSE (t.setPriority (4)) << "no thread yet";
	ASSERT_TRUE (t.start ());
	// The captured variables are written by the other thread, so they may be read only after this
	// join.
	EXPECT_TRUE (t.join (1000));
	EXPECT_TRUE (current);
	EXPECT_FALSE (t.isCurrentThread ());
	EXPECT_EQ (t.getPriority (), 4);
	// Asks for the mapping instead of fixed numbers: with the fixture's switch off, level 4 means
	// time-sharing with value 0.
	int32 wantPolicy, wantValue;
	FThread::schedulingForLevel (4, wantPolicy, wantValue);
	EXPECT_EQ (policy, wantPolicy);
	EXPECT_EQ (value, wantValue);
}

TEST_F (ThreadTest, LevelsMapToSchedulingAndRealtimeCanBeSwitchedOff)
{
	struct Case
	{
		int32 level, policy, value;
	};
	const Case realtime[] = {{0, SysThread::kOther, 0},       {1, SysThread::kOther, 0},
	                         {2, SysThread::kOther, 0},       {3, SysThread::kRoundRobin, 35},
	                         {4, SysThread::kRoundRobin, 39}, {5, SysThread::kRoundRobin, 48},
	                         {9, SysThread::kOther, 0},       {-1, SysThread::kOther, 0}};
	for (bool allowed : {true, false})
	{
		FThread::setRealtimeAllowed (allowed);
		for (const Case& c : realtime)
		{
			SCOPED_TRACE (testing::Message () << "level " << c.level << " realtime " << allowed);
			int32 policy, value;
			// Only the mapping is computed. No thread is started, so the test needs no right to
			// real-time scheduling.
			FThread::schedulingForLevel (c.level, policy, value);
			EXPECT_EQ (policy, allowed ? c.policy : SysThread::kOther);
			EXPECT_EQ (value, allowed ? c.value : 0);
		}
	}
}

TEST_F (ThreadTest, RealtimeCeilingKeepsEveryLevelBelowTheAudioThread)
{
	// A sound server's client thread at priority N: our levels 5, 4, 3 at
	// most N, N - 1, N - 2, time-sharing below 1; none or 0 as said.
	struct Case
	{
		int32 ceiling, level3, level4, level5; ///< 0: time-sharing
	};
	// With ceiling 40 the caps are 40, 39 and 38 for levels 5, 4 and 3: level 5 drops from 48 to
	// 40, while 39 and 35 already fit. With ceiling 2, level 3 would get 0 and so turns
	// time-sharing.
	const Case cases[] = {{FThread::kNoCeiling, 35, 39, 48}, {0, 0, 0, 0}, {1, 0, 0, 1},  {2, 0, 1, 2},
	                      {5, 3, 4, 5},                      {40, 35, 39, 40}, {70, 35, 39, 48}};
	FThread::setRealtimeAllowed (true);
	for (const Case& c : cases)
	{
		// Read anew in each round, because the reset at the end of a round can move the generation
		// on too.
		const uint32 before = FThread::getSchedulingGeneration ();
		FThread::setRealtimeCeiling (c.ceiling);
		EXPECT_EQ (FThread::getRealtimeCeiling (), c.ceiling);
		const int32 want[3] = {c.level3, c.level4, c.level5};
		for (int32 level = 0; level <= 5; level++)
		{
			SCOPED_TRACE (testing::Message () << "ceiling " << c.ceiling << " level " << level);
			int32 policy, value;
			FThread::schedulingForLevel (level, policy, value);
			const int32 expected = level >= 3 ? want[level - 3] : 0;
			EXPECT_EQ (policy, expected > 0 ? SysThread::kRoundRobin : SysThread::kOther);
			EXPECT_EQ (value, expected);
		}
		// Sets the same value a second time. The count must still have grown by one at most, and
		// by none for kNoCeiling, which was in force already.
		FThread::setRealtimeCeiling (c.ceiling);
		EXPECT_EQ (FThread::getSchedulingGeneration (), before + (c.ceiling == FThread::kNoCeiling ? 0u : 1u))
		    << "each change moves the generation on, a repeat does not";
		// The ceiling is process-wide; left in place, it would change what later tests get for
		// levels 3 to 5.
		FThread::setRealtimeCeiling (FThread::kNoCeiling);
	}
	// A negative value other than kNoCeiling is no ceiling either.
	FThread::setRealtimeCeiling (-7);
	EXPECT_EQ (FThread::getRealtimeCeiling (), FThread::kNoCeiling);
}

TEST_F (ThreadTest, JoinNeverStartedAnswersAtOnceAndSecondJoinFindsNothing)
{
	FThread idle ("idle");
	EXPECT_TRUE (idle.join (-1));

	// The empty name also takes the path on which start sets no system name.
	LambdaThread t ("", [] (LambdaThread&) { return 7; });
	ASSERT_TRUE (t.start ());
	EXPECT_TRUE (t.join (-1));
	// The first join cleared the handle but left started set, and that is how join tells this case
	// from a thread never started.
	EXPECT_FALSE (t.join (-1));
	EXPECT_TRUE (t.isStarted ());
}

TEST_F (ThreadTest, LongNamesAreCutToTheSystemLimit)
{
	char seen[64] = {};
	LambdaThread t ("FSystemProcess Monitor Thread",
	                [&] (LambdaThread&)
	                {
		                // start sets the name before it opens the gate, so the body can read it at
		                // once.
		                pthread_getname_np (pthread_self (), seen, sizeof (seen));
		                return 0;
	                });
	ASSERT_TRUE (t.start ());
	t.join (-1);
	// Linux keeps 15 characters and a terminator, which ends this name just after the space. The
	// object keeps the full text.
	EXPECT_STREQ (seen, "FSystemProcess ");
	EXPECT_STREQ (t.getName ().text8 (), "FSystemProcess Monitor Thread");
}

TEST_F (ThreadTest, DeletingTheObjectFromItsOwnBodyIsSafe)
{
	ThreadSignal done;
	struct SelfDeleting : FThread
	{
		ThreadSignal& done;
		SelfDeleting (ThreadSignal& d) : FThread ("self delete"), done (d) {}
		int32 run () override
		{
			// The reference is fetched before the delete, since the member done goes away with the
			// object while the signal itself lives on in the test.
			ThreadSignal& signal = done;
			delete this;
			signal.signal ();
			return 0;
		}
	};
	auto* self = new SelfDeleting (done);
	// The object may be gone by the time start returns, so self is not used again.
	ASSERT_TRUE (self->start ());
	EXPECT_TRUE (done.wait (10000));
}

TEST_F (ThreadTest, DeletingARunningThreadFromOutsideDoesNotWait)
{
	ThreadSignal running, release, finished;
	auto* t = new LambdaThread ("detached",
	                            [&] (LambdaThread&)
	                            {
		                            // Deleting the thread object destroys this closure and its
		                            // captures while the body waits. The local references, bound
		                            // beforehand, are what the rest of the body uses.
		                            ThreadSignal& fin = finished;
		                            ThreadSignal& rel = release;
		                            running.signal ();
		                            rel.wait ();
		                            fin.signal ();
		                            return 0;
	                            });
	ASSERT_TRUE (t->start ());
	// Makes sure the body is under way, so that the delete meets a running thread.
	running.wait ();
	delete t; // must return while the body still waits
	release.signal ();
	// The thread is detached and cannot be joined; this signal is the sign that its body ran to
	// the end.
	EXPECT_TRUE (finished.wait (10000));
}

TEST_F (ThreadTest, ObserverHearsOfCreationAndDestruction)
{
	struct Observer : IThreadObserver
	{
		FThread* created = nullptr;
		FThread* destroyed = nullptr;
		void threadCreated (FThread* t) override { created = t; }
		void threadDestroyed (FThread* t) override { destroyed = t; }
	} observer;
	FThread::setThreadObserver (&observer);
	// Declared outside the block, so that the address can still be compared once the object is
	// gone.
	FThread* address;
	{
		// Never started: the observer hears of thread objects, not of system threads.
		FThread t ("observed");
		address = &t;
		EXPECT_EQ (observer.created, address);
		EXPECT_EQ (observer.destroyed, nullptr);
	}
	// The observer lives on this stack and is held as a plain pointer, so it must be uninstalled
	// before the test returns.
	FThread::setThreadObserver (nullptr);
	EXPECT_EQ (observer.destroyed, address);
}

TEST_F (ThreadTest, SleepZeroReturnsAndHostTimeAdvances)
{
	int64 before = hostTimeNanoseconds ();
	FThread::sleep (0);
	FThread::sleep (2);
	// 2 ms are 2,000,000 ns. There is no upper bound, as a busy system may wake the thread late.
	EXPECT_GE (hostTimeNanoseconds () - before, 2000000);
}

} // namespace
