#include "core/fworkerthread.h"

#include "core/funknown.h"

#include <new>

namespace
{
std::atomic<FWorkerThread*> processWorker {nullptr};
}

//------------------------------------------------------------------------
// FWorkerThread
//------------------------------------------------------------------------

struct FWorkerThread::Job
{
	FWorkClass* work;
	int64 argument;
	Job* previous = nullptr;
	Job* next = nullptr;
};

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
	while (Job* job = unlinkFront ())
		delete job;
	delete current;
	current = nullptr;
}

FWorkerThread* FWorkerThread::instance ()
{
	return processWorker.load ();
}

void FWorkerThread::linkFront (Job* job)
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

void FWorkerThread::linkBack (Job* job)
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

void FWorkerThread::unlink (Job* job)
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

FWorkerThread::Job* FWorkerThread::unlinkFront ()
{
	Job* job = head;
	if (job)
		unlink (job);
	return job;
}

int32 FWorkerThread::countQueued ()
{
	FGuard guard (queueLock);
	return queued;
}

bool FWorkerThread::enqueue (FWorkClass* work, int64 argument, bool first)
{
	if (!work)
		return false;
	Job* job = new Job {work, argument};
	// The lock is held to the end: once linked, the job may run and even end
	// the worker, which waits for this lock before it deletes itself.
	FGuard guard (queueLock);
	if (first)
		linkFront (job);
	else
		linkBack (job);
	if (notStarted.exchange (false))
	{
		setPriority (level);
		if (!start ())
		{
			// No thread: hand the job back rather than keep it for ever.
			notStarted.store (true);
			unlink (job);
			delete job;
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
		delete current;
	}
	else
		linkFront (current);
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
			job = stopRequested.load () ? nullptr : unlinkFront ();
			current = job;
		}
		if (job)
		{
			job->work->execute (job->argument); // no lock held
			FGuard guard (queueLock);
			if (current == job)
			{
				job->work->dispose ();
				delete job;
				current = nullptr;
			}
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
	stopRequested.store (true);
	paused.store (false);
	{
		FGuard guard (queueLock);
		if (current)
			current->work->abort ();
		while (Job* job = unlinkFront ())
		{
			job->work->abort ();
			job->work->dispose ();
			delete job;
		}
	}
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
	if (!join (1000))
	{
		{
			FGuard guard (queueLock);
			if (current)
			{
				current->work->dispose ();
				delete current;
				current = nullptr;
			}
		}
		cancel ();
	}
	delete this;
}

//------------------------------------------------------------------------
// FPreferWorkerThread
//------------------------------------------------------------------------

struct FPreferWorkerThread::Job
{
	FWorkClass* work;
	FUnknown* key;
	int64 argument;
	Job* previous = nullptr;
	Job* next = nullptr;
};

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
	while (Job* job = head)
	{
		unlink (job);
		if (job->key)
			job->key->release ();
		delete job;
	}
	if (current)
	{
		if (current->key)
			current->key->release ();
		delete current;
		current = nullptr;
	}
}

void FPreferWorkerThread::unlink (Job* job)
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

void FPreferWorkerThread::linkFront (Job* job)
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

FPreferWorkerThread::Job* FPreferWorkerThread::findQueued (FUnknown* key)
{
	for (Job* job = head; job; job = job->next)
		if (job->key == key)
			return job;
	return nullptr;
}

int32 FPreferWorkerThread::countQueued ()
{
	FGuard guard (listLock);
	return queued;
}

bool FPreferWorkerThread::addJob (FWorkClass* work, FUnknown* key, int64 argument)
{
	if (!work)
		return false;
	// Held to the end, as in FWorkerThread::addJob.
	FGuard guard (listLock);
	if (key && findQueued (key))
		return false;
	Job* job = new Job {work, key, argument};
	if (key)
		key->addRef ();
	job->previous = tail;
	if (tail)
		tail->next = job;
	else
		head = job;
	tail = job;
	queued++;
	if (notStarted.exchange (false))
	{
		setPriority (0);
		if (!start ())
		{
			notStarted.store (true);
			unlink (job);
			if (key)
				key->release ();
			delete job;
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
	Job* job = findQueued (key);
	if (!job)
		return false;
	if (job != head)
	{
		unlink (job);
		linkFront (job);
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
		while (Job* job = head)
		{
			unlink (job);
			job->work->abort ();
			job->work->dispose ();
			if (job->key)
				job->key->release ();
			delete job;
		}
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
			job = stopRequested.load () ? nullptr : head;
			if (job)
				unlink (job);
			current = job;
		}
		if (job)
		{
			job->work->execute (job->argument); // no lock held
			FGuard guard (listLock);
			if (current == job)
			{
				job->work->dispose ();
				if (job->key)
					job->key->release ();
				delete job;
				current = nullptr;
			}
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
	stopRequested.store (true);
	paused.store (false);
	{
		FGuard guard (listLock);
		if (current)
			current->work->abort ();
		while (Job* job = head)
		{
			unlink (job);
			job->work->abort ();
			job->work->dispose ();
			if (job->key)
				job->key->release ();
			delete job;
		}
	}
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
	if (!join (1000))
	{
		{
			FGuard guard (listLock);
			if (current)
			{
				current->work->dispose ();
				if (current->key)
					current->key->release ();
				delete current;
				current = nullptr;
			}
		}
		cancel ();
	}
	delete this;
}
