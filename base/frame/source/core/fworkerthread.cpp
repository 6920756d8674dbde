#include "core/fworkerthread.h"

#include "core/funknown.h"

namespace
{

std::atomic<FWorkerThread*> processWorker {nullptr};

using Job = FJobQueue::Job;

// After a job ran: disposes and frees it when it is still the current one (a
// terminate or finishCurrentJob may have taken it meanwhile).
void retireJob (FLock& lock, Job* job, Job*& current)
{
	FGuard guard (lock);
	if (current != job)
		return;
	job->work->dispose ();
	FJobQueue::freeJob (job);
	current = nullptr;
}

// The end of terminate seen from another thread: waits for the worker thread;
// when the join fails, the running job is disposed and the thread cancelled.
void joinOrCancel (FThread& thread, FLock& lock, Job*& current)
{
	if (thread.join (1000))
		return;
	{
		FGuard guard (lock);
		if (current)
		{
			current->work->dispose ();
			FJobQueue::freeJob (current);
			current = nullptr;
		}
	}
	thread.cancel ();
}

// Sets stop, aborts the running job and aborts and disposes the queued ones.
void stopAndAbort (std::atomic<bool>& stop, std::atomic<bool>& paused, FLock& lock, FJobQueue& queue, Job*& current)
{
	stop.store (true);
	paused.store (false);
	FGuard guard (lock);
	if (current)
		current->work->abort ();
	queue.abortAll ();
}

} // namespace

//------------------------------------------------------------------------
// FJobQueue
//------------------------------------------------------------------------

FJobQueue::Job* FJobQueue::newJob (FWorkClass* work, int64 argument, FUnknown* key)
{
	if (key)
		key->addRef ();
	return new Job {work, argument, key};
}

void FJobQueue::freeJob (Job* job)
{
	if (job->key)
		job->key->release ();
	delete job;
}

void FJobQueue::abortAndFree (Job* job)
{
	job->work->abort ();
	job->work->dispose ();
	freeJob (job);
}

void FJobQueue::pushFront (Job* job)
{
	job->previous = nullptr;
	job->next = head;
	if (head)
		head->previous = job;
	else
		tail = job;
	head = job;
	queued++;
}

void FJobQueue::pushBack (Job* job)
{
	job->next = nullptr;
	job->previous = tail;
	if (tail)
		tail->next = job;
	else
		head = job;
	tail = job;
	queued++;
}

void FJobQueue::unlink (Job* job)
{
	if (job->previous)
		job->previous->next = job->next;
	else
		head = job->next;
	if (job->next)
		job->next->previous = job->previous;
	else
		tail = job->previous;
	job->previous = job->next = nullptr;
	queued--;
}

FJobQueue::Job* FJobQueue::popFront ()
{
	Job* job = head;
	if (job)
		unlink (job);
	return job;
}

FJobQueue::Job* FJobQueue::find (FUnknown* key) const
{
	for (Job* job = head; job; job = job->next)
		if (job->key == key)
			return job;
	return nullptr;
}

void FJobQueue::abortAll ()
{
	while (Job* job = popFront ())
		abortAndFree (job);
}

void FJobQueue::clear ()
{
	while (Job* job = popFront ())
		freeJob (job);
}

//------------------------------------------------------------------------
// FWorkerThread
//------------------------------------------------------------------------

FWorkerThread::FWorkerThread (const char* name, int32 level)
: FThread (name ? name : "Worker Thread"), level (level)
{
	setPriority (level); // only stored: there is no thread yet
	FWorkerThread* none = nullptr;
	processWorker.compare_exchange_strong (none, this);
}

FWorkerThread::~FWorkerThread ()
{
	FWorkerThread* self = this;
	processWorker.compare_exchange_strong (self, nullptr);
	// A thread still running would go on using this object: stop it first.
	if (handle && !isCurrentThread ())
	{
		stopRequested.store (true);
		paused.store (false);
		wakeSignal.signal ();
		resumeSignal.signal ();
		join ();
	}
	FGuard guard (queueLock);
	queue.clear ();
	if (current)
		FJobQueue::freeJob (current);
	current = nullptr;
}

FWorkerThread* FWorkerThread::instance ()
{
	return processWorker.load ();
}

int32 FWorkerThread::countQueued ()
{
	FGuard guard (queueLock);
	return queue.count ();
}

bool FWorkerThread::enqueue (FWorkClass* work, int64 argument, bool first)
{
	if (!work)
		return false;
	Job* job = FJobQueue::newJob (work, argument, nullptr);
	// The lock is held to the end: once linked, the job may run and even end
	// the worker, which waits for this lock before it deletes itself.
	FGuard guard (queueLock);
	if (first)
		queue.pushFront (job);
	else
		queue.pushBack (job);
	if (notStarted.exchange (false))
	{
		setPriority (level);
		if (!start ())
		{
			// No thread: hand the job back rather than keep it for ever.
			notStarted.store (true);
			queue.unlink (job);
			FJobQueue::freeJob (job);
			return false;
		}
	}
	wakeSignal.signal ();
	return true;
}

bool FWorkerThread::addJob (FWorkClass* work, int64 argument)
{
	return enqueue (work, argument, false);
}

bool FWorkerThread::addJobFirst (FWorkClass* work, int64 argument)
{
	return enqueue (work, argument, true);
}

void FWorkerThread::pause ()
{
	if (!paused.load ())
	{
		resumeSignal.reset ();
		paused.store (true);
	}
}

void FWorkerThread::resume ()
{
	if (paused.exchange (false))
		resumeSignal.signal ();
}

void FWorkerThread::finishCurrentJob (bool dispose)
{
	FGuard guard (queueLock);
	if (!current)
		return;
	current->work->abort ();
	if (dispose)
	{
		current->work->dispose ();
		FJobQueue::freeJob (current);
	}
	else
		queue.pushFront (current);
	current = nullptr;
}

int32 FWorkerThread::run ()
{
	while (!stopRequested.load ())
	{
		while (paused.load () && !stopRequested.load ())
			resumeSignal.wait ();
		Job* job;
		{
			FGuard guard (queueLock);
			job = stopRequested.load () ? nullptr : queue.popFront ();
			current = job;
		}
		if (job)
		{
			job->work->execute (job->argument); // no lock held
			retireJob (queueLock, job, current);
		}
		else if (!stopRequested.load ())
			wakeSignal.wait ();
	}
	if (deleteOnExit.load ())
	{
		// terminate was called from one of our own jobs. An adder still
		// inside addJob holds the queue lock: wait for it to leave.
		queueLock.lock ();
		queueLock.unlock ();
		delete this;
	}
	return 0;
}

void FWorkerThread::stopAndAbortAll ()
{
	stopAndAbort (stopRequested, paused, queueLock, queue, current);
	wakeSignal.signal ();
	resumeSignal.signal ();
}

void FWorkerThread::terminate ()
{
	stopAndAbortAll ();
	if (isCurrentThread ())
	{
		// Joining our own thread cannot succeed: the loop ends after this job
		// and deletes the worker itself.
		deleteOnExit.store (true);
		return;
	}
	joinOrCancel (*this, queueLock, current);
	delete this;
}

//------------------------------------------------------------------------
// FPreferWorkerThread
//------------------------------------------------------------------------

FPreferWorkerThread::FPreferWorkerThread (const char* name) : FThread (name ? name : "Prefer Worker Thread") {}

FPreferWorkerThread::~FPreferWorkerThread ()
{
	if (handle && !isCurrentThread ())
	{
		stopRequested.store (true);
		paused.store (false);
		wakeSignal.signal ();
		join ();
	}
	FGuard guard (listLock);
	queue.clear ();
	if (current)
		FJobQueue::freeJob (current);
	current = nullptr;
}

int32 FPreferWorkerThread::countQueued ()
{
	FGuard guard (listLock);
	return queue.count ();
}

bool FPreferWorkerThread::addJob (FWorkClass* work, FUnknown* key, int64 argument)
{
	if (!work)
		return false;
	// Held to the end, as in FWorkerThread::addJob.
	FGuard guard (listLock);
	if (key && queue.find (key))
		return false;
	Job* job = FJobQueue::newJob (work, argument, key);
	queue.pushBack (job);
	if (notStarted.exchange (false))
	{
		setPriority (0);
		if (!start ())
		{
			notStarted.store (true);
			queue.unlink (job);
			FJobQueue::freeJob (job);
			return false;
		}
	}
	if (!paused.load () && !current)
		wakeSignal.signal ();
	return true;
}

bool FPreferWorkerThread::prefer (FUnknown* key)
{
	if (!key)
		return false;
	FGuard guard (listLock);
	if (current && current->key == key)
		return true;
	Job* job = queue.find (key);
	if (!job)
		return false;
	if (job != queue.front ())
	{
		queue.unlink (job);
		queue.pushFront (job);
	}
	return true;
}

void FPreferWorkerThread::cancelAll ()
{
	paused.store (false);
	{
		FGuard guard (listLock);
		if (current)
			current->work->abort ();
		queue.abortAll ();
	}
	wakeSignal.signal ();
}

void FPreferWorkerThread::pause ()
{
	{
		FGuard guard (listLock);
		if (current)
			current->work->abort ();
	}
	paused.store (true);
}

void FPreferWorkerThread::resume ()
{
	if (paused.exchange (false))
		wakeSignal.signal ();
}

int32 FPreferWorkerThread::run ()
{
	while (!stopRequested.load ())
	{
		while (paused.load () && !stopRequested.load ())
		{
			wakeSignal.wait ();
			wakeSignal.reset ();
		}
		Job* job;
		{
			FGuard guard (listLock);
			job = stopRequested.load () ? nullptr : queue.popFront ();
			current = job;
		}
		if (job)
		{
			job->work->execute (job->argument); // no lock held
			retireJob (listLock, job, current);
			if (!paused.load ())
				continue;
		}
		if (!stopRequested.load ())
		{
			wakeSignal.wait ();
			wakeSignal.reset ();
		}
	}
	if (deleteOnExit.load ())
	{
		listLock.lock ();
		listLock.unlock ();
		delete this;
	}
	return 0;
}

void FPreferWorkerThread::stopAndAbortAll ()
{
	stopAndAbort (stopRequested, paused, listLock, queue, current);
	wakeSignal.signal ();
}

void FPreferWorkerThread::terminate ()
{
	stopAndAbortAll ();
	if (isCurrentThread ())
	{
		deleteOnExit.store (true);
		return;
	}
	joinOrCancel (*this, listLock, current);
	delete this;
}
