// Worker threads: job order, pausing, termination, preferred jobs and many
// producers at once.
#include "core/fworkerthread.h"
#include "core/fobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What happened to the jobs, in order.
class Journal
{
public:
	void note (const std::string& entry)
	{
		std::lock_guard<std::mutex> hold (mutex);
		entries.push_back (entry);
	}
	std::vector<std::string> get ()
	{
		std::lock_guard<std::mutex> hold (mutex);
		return entries;
	}
	std::string joined (const char* prefix)
	{
		std::string out;
		for (const std::string& e : get ())
			if (e.rfind (prefix, 0) == 0)
				out += e.substr (std::strlen (prefix)) + " ";
		return out;
	}

private:
	std::mutex mutex;
	std::vector<std::string> entries;
};

// A job that notes its calls; with a gate it blocks in execute until opened
// (or aborted).
class NotingWork : public FWorkClass
{
public:
	NotingWork (Journal& journal, std::string name, ThreadSignal* gate = nullptr)
	: journal (journal), name (std::move (name)), gate (gate)
	{
	}
	void execute (int64 argument) override
	{
		journal.note ("started " + name);
		if (gate)
			while (!aborted.load () && !gate->wait (5))
				;
		journal.note ("exec " + name);
	}
	void dispose () override
	{
		journal.note ("dispose " + name);
		delete this;
	}
	void abort () override
	{
		aborted.store (true);
		journal.note ("abort " + name);
	}

private:
	Journal& journal;
	std::string name;
	ThreadSignal* gate;
	std::atomic<bool> aborted {false};
};

// Waits until the journal holds the entry (the worker runs on its own).
bool waitFor (Journal& journal, const std::string& entry)
{
	for (int32 i = 0; i < 2000; i++)
	{
		for (const std::string& e : journal.get ())
			if (e == entry)
				return true;
		FThread::sleep (1);
	}
	return false;
}

class WorkerTest : public ::testing::Test
{
protected:
	void SetUp () override { FThread::setRealtimeAllowed (false); }
	void TearDown () override { FThread::setRealtimeAllowed (true); }
};

TEST_F (WorkerTest, FirstJobStartsTheThreadAtTheStoredLevelAndBecomesTheProcessWorker)
{
	bool wasFree = FWorkerThread::instance () == nullptr;
	auto* worker = new FWorkerThread (nullptr, 1);
	if (wasFree)
	{
		EXPECT_EQ (FWorkerThread::instance (), worker);
	}
	EXPECT_STREQ (worker->getName ().text8 (), "Worker Thread");
	EXPECT_FALSE (worker->isStarted ()) << "no thread before the first job";
	Journal journal;
	EXPECT_TRUE (worker->addJob (new NotingWork (journal, "a"), 0));
	EXPECT_TRUE (worker->isStarted ());
	EXPECT_EQ (worker->getPriority (), 1);
	EXPECT_TRUE (waitFor (journal, "dispose a"));
	worker->terminate ();
	if (wasFree)
	{
		EXPECT_EQ (FWorkerThread::instance (), nullptr);
	}
	EXPECT_EQ (journal.joined ("exec "), "a ");
}

TEST_F (WorkerTest, JobsRunInOrderAndAddJobFirstJumpsTheQueue)
{
	auto* worker = new FWorkerThread ("order");
	Journal journal;
	ThreadSignal gate;
	worker->addJob (new NotingWork (journal, "long", &gate), 0);
	ASSERT_TRUE (waitFor (journal, "started long"));
	for (int32 i = 0; i < 10; i++)
		worker->addJob (new NotingWork (journal, std::to_string (i)), i);
	worker->addJobFirst (new NotingWork (journal, "first"), 0);
	gate.signal ();
	ASSERT_TRUE (waitFor (journal, "dispose 9"));
	EXPECT_EQ (journal.joined ("exec "), "long first 0 1 2 3 4 5 6 7 8 9 ");
	worker->terminate ();
}

TEST_F (WorkerTest, PauseLetsTheRunningJobFinishAndHoldsTheRest)
{
	auto* worker = new FWorkerThread ("pause");
	Journal journal;
	ThreadSignal gate;
	worker->addJob (new NotingWork (journal, "running", &gate), 0);
	ASSERT_TRUE (waitFor (journal, "started running"));
	worker->addJob (new NotingWork (journal, "next"), 0);
	worker->pause ();
	gate.signal ();
	ASSERT_TRUE (waitFor (journal, "dispose running"));
	FThread::sleep (20);
	EXPECT_EQ (journal.joined ("exec "), "running ") << "no job starts while paused";
	worker->resume ();
	EXPECT_TRUE (waitFor (journal, "dispose next"));
	worker->terminate ();
}

TEST_F (WorkerTest, TerminateAbortsAndDisposesQueuedJobsWithoutRunningThem)
{
	auto* worker = new FWorkerThread ("terminate");
	Journal journal;
	ThreadSignal gate;
	worker->addJob (new NotingWork (journal, "running", &gate), 0);
	ASSERT_TRUE (waitFor (journal, "started running"));
	for (const char* name : {"q1", "q2", "q3"})
		worker->addJob (new NotingWork (journal, name), 0);
	worker->terminate (); // aborts the gate of the running job as well
	EXPECT_EQ (journal.joined ("exec "), "running ");
	EXPECT_EQ (journal.joined ("dispose "), "q1 q2 q3 running ");
	std::vector<std::string> entries = journal.get ();
	for (const char* name : {"q1", "q2", "q3"})
	{
		auto abortAt = std::find (entries.begin (), entries.end (), std::string ("abort ") + name);
		auto disposeAt = std::find (entries.begin (), entries.end (), std::string ("dispose ") + name);
		EXPECT_TRUE (abortAt < disposeAt) << name << ": abort comes before dispose";
	}
}

// A job that terminates its own worker.
class TerminatingWork : public FWorkClass
{
public:
	TerminatingWork (FWorkerThread* worker, std::atomic<bool>& disposed) : worker (worker), disposed (disposed) {}
	void execute (int64) override { worker->terminate (); }
	void dispose () override
	{
		disposed.store (true);
		delete this;
	}

private:
	FWorkerThread* worker;
	std::atomic<bool>& disposed;
};

TEST_F (WorkerTest, TerminateFromOwnJobEndsTheWorkerWithoutDeadlock)
{
	auto* worker = new FWorkerThread ("self");
	std::atomic<bool> disposed {false};
	worker->addJob (new TerminatingWork (worker, disposed), 0);
	for (int32 i = 0; i < 2000 && !disposed.load (); i++)
		FThread::sleep (1);
	EXPECT_TRUE (disposed.load ());
	FThread::sleep (10); // the thread deletes the worker on its way out (checked by the sanitizers)
}

// Counts executions and disposals per job.
class CountingWork : public FWorkClass
{
public:
	CountingWork (std::atomic<int32>* executed, std::atomic<int32>* disposed) : executed (executed), disposed (disposed) {}
	void execute (int64 index) override { executed[index].fetch_add (1); }
	void dispose () override
	{
		disposed->fetch_add (1);
		delete this;
	}

private:
	std::atomic<int32>* executed;
	std::atomic<int32>* disposed;
};

TEST_F (WorkerTest, ManyProducersEveryJobRunsAndIsDisposedOnce)
{
	constexpr int32 kProducers = 4, kJobs = 500;
	auto* worker = new FWorkerThread ("stress");
	std::vector<std::atomic<int32>> executed (kProducers * kJobs);
	std::atomic<int32> disposed {0};
	std::vector<std::thread> producers;
	for (int32 p = 0; p < kProducers; p++)
		producers.emplace_back (
		    [&, p]
		    {
			    for (int32 j = 0; j < kJobs; j++)
			    {
				    int64 index = p * kJobs + j;
				    if (j % 7 == 0)
					    worker->addJobFirst (new CountingWork (executed.data (), &disposed), index);
				    else
					    worker->addJob (new CountingWork (executed.data (), &disposed), index);
				    if (j % 50 == 0)
				    {
					    worker->pause ();
					    worker->resume ();
				    }
			    }
		    });
	for (std::thread& t : producers)
		t.join ();
	for (int32 i = 0; i < 5000 && disposed.load () < kProducers * kJobs; i++)
		FThread::sleep (1);
	worker->terminate ();
	EXPECT_EQ (disposed.load (), kProducers * kJobs);
	for (int32 i = 0; i < kProducers * kJobs; i++)
		ASSERT_EQ (executed[i].load (), 1) << i;
}

TEST_F (WorkerTest, PreferWorkerRefusesASecondQueuedJobOfAKey)
{
	auto* worker = new FPreferWorkerThread ();
	EXPECT_STREQ (worker->getName ().text8 (), "Prefer Worker Thread");
	Journal journal;
	ThreadSignal gate;
	FObject blocker, key;
	worker->addJob (new NotingWork (journal, "running", &gate), &blocker, 0);
	ASSERT_TRUE (waitFor (journal, "started running"));
	EXPECT_TRUE (worker->addJob (new NotingWork (journal, "k1"), &key, 0));
	auto* refused = new NotingWork (journal, "k2");
	EXPECT_FALSE (worker->addJob (refused, &key, 0));
	refused->dispose (); // still ours
	gate.signal ();
	ASSERT_TRUE (waitFor (journal, "dispose k1"));
	EXPECT_TRUE (worker->addJob (new NotingWork (journal, "k3"), &key, 0)) << "accepted again once run";
	ASSERT_TRUE (waitFor (journal, "dispose k3"));
	worker->terminate ();
	EXPECT_EQ (journal.joined ("exec "), "running k1 k3 ");
	key.addRef ();
	EXPECT_EQ (key.release (), 1u) << "the worker gave its key references back";
}

TEST_F (WorkerTest, PreferMovesAQueuedJobToTheFront)
{
	auto* worker = new FPreferWorkerThread ("prefer");
	Journal journal;
	ThreadSignal gate;
	FObject running, a, b, c, unknown;
	worker->addJob (new NotingWork (journal, "running", &gate), &running, 0);
	ASSERT_TRUE (waitFor (journal, "started running"));
	worker->addJob (new NotingWork (journal, "a"), &a, 0);
	worker->addJob (new NotingWork (journal, "b"), &b, 0);
	worker->addJob (new NotingWork (journal, "c"), &c, 0);
	EXPECT_TRUE (worker->prefer (&running)) << "the running job";
	EXPECT_TRUE (worker->prefer (&c));
	EXPECT_FALSE (worker->prefer (&unknown));
	gate.signal ();
	ASSERT_TRUE (waitFor (journal, "dispose b"));
	EXPECT_EQ (journal.joined ("exec "), "running c a b ");
	worker->terminate ();
}

TEST_F (WorkerTest, PreferWorkerCancelAllDisposesTheQueueAndKeepsWorking)
{
	auto* worker = new FPreferWorkerThread ("cancel");
	Journal journal;
	ThreadSignal gate;
	FObject key;
	worker->addJob (new NotingWork (journal, "running", &gate), 0);
	ASSERT_TRUE (waitFor (journal, "started running"));
	worker->addJob (new NotingWork (journal, "q1"), &key, 0);
	worker->addJob (new NotingWork (journal, "q2"), 0);
	worker->cancelAll (); // also aborts the running job, which ends its wait
	ASSERT_TRUE (waitFor (journal, "dispose running"));
	EXPECT_EQ (journal.joined ("dispose "), "q1 q2 running ");
	key.addRef ();
	EXPECT_EQ (key.release (), 1u);
	worker->addJob (new NotingWork (journal, "after"), 0);
	EXPECT_TRUE (waitFor (journal, "dispose after"));
	worker->terminate ();
	EXPECT_EQ (journal.joined ("exec "), "running after ");
}

} // namespace
