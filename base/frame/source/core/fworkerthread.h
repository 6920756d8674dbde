// Worker threads: a thread that runs small jobs one after the other away from
// the main thread (releasing heavy objects, building waveform images, sending
// network messages). A job is a work object plus a 64-bit argument.
#pragma once

#include "core/flock.h"
#include "core/fthread.h"
#include "core/threadsignal.h"

#include <atomic>

class FUnknown;

/** The work of one job. The worker calls execute on its own thread, then
 * dispose exactly once (after the work ran, or when it was aborted before it
 * could run). abort is called with the worker's queue lock held: it must only
 * set a flag that a long execute polls. */
class FWorkClass
{
public:
	virtual void execute (int64 argument) = 0;
	/** Destroys the work object (or hands it back to its owner). */
	virtual void dispose () = 0;
	/** The job will not run, or is cancelled while it runs. Nothing by default. */
	virtual void abort () {}

protected:
	virtual ~FWorkClass () = default;
};

/** The face of a worker that other code hands jobs to. */
class IWorkerThread
{
public:
	virtual bool addJob (FWorkClass* work, int64 argument) = 0;
	virtual void terminate () = 0;
	virtual void pause () = 0;
	virtual void resume () = 0;

protected:
	virtual ~IWorkerThread () = default;
};

/** The job records of a worker in their order: each a work object, its
 * argument and a requester key (a counted object or null). Not locked here:
 * the worker's lock guards it. */
class FJobQueue
{
public:
	struct Job
	{
		FWorkClass* work;
		int64 argument;
		FUnknown* key; ///< one reference held while the record lives
		Job* previous = nullptr;
		Job* next = nullptr;
	};

	FJobQueue () = default;
	FJobQueue (const FJobQueue&) = delete;
	FJobQueue& operator= (const FJobQueue&) = delete;
	/** Frees the records left (their work objects are not called). */
	~FJobQueue () { clear (); }

	/** A new record (a reference added to the key). */
	static Job* newJob (FWorkClass* work, int64 argument, FUnknown* key);
	/** Frees the record and releases its key; the work object is not called. */
	static void freeJob (Job* job);
	/** Aborts, disposes and frees the record. */
	static void abortAndFree (Job* job);

	void pushFront (Job* job);
	void pushBack (Job* job);
	Job* popFront ();
	void unlink (Job* job);
	/** The first queued job of the key; null for none. */
	Job* find (FUnknown* key) const;
	/** abortAndFree of every queued job, from the front. */
	void abortAll ();
	/** freeJob of every queued job. */
	void clear ();
	int32 count () const { return queued; }
	Job* front () const { return head; }

private:
	Job* head = nullptr;
	Job* tail = nullptr;
	int32 queued = 0;
};

/** The first-in-first-out worker. Its thread starts with the first job and
 * sleeps while the queue is empty. Any thread may add jobs, pause and resume;
 * jobs run one at a time on the worker's thread. Adding a job allocates one
 * small record and takes the queue lock only for the link (blocking: never on
 * the audio thread).
 *
 * Workers live on the heap: terminate ends the thread and deletes the object.
 * The first worker constructed is the process-wide one (instance). */
class FWorkerThread : public FThread, public IWorkerThread
{
public:
	/** name null: "Worker Thread". The level applies once the thread starts. */
	explicit FWorkerThread (const char* name = nullptr, int32 level = 0);
	/** Stops and joins a thread still running (waiting for its current job),
	 * then frees the queued records without calling their work objects:
	 * only terminate aborts and disposes queued jobs. */
	~FWorkerThread () override;

	/** The process-wide worker (the first one constructed), or null. */
	static FWorkerThread* instance ();

	/** Appends a job and wakes the thread, starting it on the first job.
	 * False only when the thread could not be started; the job is then taken
	 * back and the caller still owns the work. */
	bool addJob (FWorkClass* work, int64 argument) override;
	/** The same, at the front of the queue. */
	virtual bool addJobFirst (FWorkClass* work, int64 argument);
	/** Aborts and disposes every queued job, aborts the running one, waits for
	 * the thread and deletes this object. Called from one of the worker's own
	 * jobs, it does all that except waiting: the thread deletes the object
	 * when that job returns. Callers must not use the worker afterwards. */
	void terminate () override;
	/** The running job finishes; no further job starts until resume. */
	void pause () override;
	void resume () override;

	/** Aborts the running job and, with dispose, disposes it at once;
	 * without, puts it back at the front of the queue to run again. */
	void finishCurrentJob (bool dispose);

	bool isPaused () const { return paused.load (); }
	/** Jobs waiting in the queue (the running one not counted). */
	int32 countQueued ();

protected:
	int32 run () override;

private:
	using Job = FJobQueue::Job;

	bool enqueue (FWorkClass* work, int64 argument, bool first);
	// Sets stop, aborts and disposes the queue, aborts the running job.
	void stopAndAbortAll ();

	ThreadSignal wakeSignal;
	ThreadSignal resumeSignal;
	FLock queueLock {"FWorkerThread"};
	FJobQueue queue;
	std::atomic<bool> notStarted {true};
	std::atomic<bool> stopRequested {false};
	std::atomic<bool> paused {false};
	std::atomic<bool> deleteOnExit {false};
	int32 level;
	Job* current = nullptr;
};

/** A worker whose jobs belong to requesters (keys: counted objects, or null).
 * A key has at most one queued job, and a requester can move its job to the
 * front (prefer). Same threading rules as FWorkerThread. */
class FPreferWorkerThread : public FThread, public IWorkerThread
{
public:
	/** name null: "Prefer Worker Thread". */
	explicit FPreferWorkerThread (const char* name = nullptr);
	/** As FWorkerThread's: stops and joins the thread; queued records are
	 * freed and their keys released, their work objects not called. */
	~FPreferWorkerThread () override;

	/** A job without key. */
	bool addJob (FWorkClass* work, int64 argument) override { return addJob (work, nullptr, argument); }
	/** False when a job of this key is already queued (nothing added), or
	 * when the thread could not be started. Adds a reference to the key. */
	bool addJob (FWorkClass* work, FUnknown* key, int64 argument);
	/** True when the key's job is running; moves a queued job of the key to
	 * the front (true); false when the key has no job. */
	bool prefer (FUnknown* key);
	/** Aborts, disposes and removes every queued job (keys released); the
	 * running job is aborted and stays with the worker. Clears pause. */
	virtual void cancelAll ();
	void terminate () override;
	/** Aborts the running job, then pauses. */
	void pause () override;
	void resume () override;

	bool isPaused () const { return paused.load (); }
	int32 countQueued ();

protected:
	int32 run () override;

private:
	using Job = FJobQueue::Job;

	void stopAndAbortAll ();

	ThreadSignal wakeSignal;
	FLock listLock {"FPreferWorkerThread"};
	FJobQueue queue;
	std::atomic<bool> notStarted {true};
	std::atomic<bool> stopRequested {false};
	std::atomic<bool> paused {false};
	std::atomic<bool> deleteOnExit {false};
	Job* current = nullptr;
};
