// The time-ordered queue of MIDI events between the threads that receive
// them (the MIDI read thread, the main thread, the transport's timer) and
// the audio thread that hands them to a plug-in once per block.
//
// Its nodes come from a fixed pool of kPoolSize made with the queue; the
// events are values in the nodes, so nothing is allocated or released after
// construction. Every operation first tries to enter the queue and gives up
// at once when another thread is inside: insert answers false (its callers
// retry), take answers false (the audio thread picks the events up in a
// later block). A full pool keeps the event out and counts it lost
// (countLost), so the owner can tell the user.
//
// Threads: any number may call the operations; at most one is inside at a
// time. Nothing here allocates, takes a lock or makes a system call.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include <atomic>
#include <memory>

class KpxMidiEventList
{
public:
	static constexpr int32 kPoolSize = 4096;
	/** take's limit that makes every queued event due. */
	static constexpr int64 kEverything = 0x7FFFFFFFFFFFFFFFll;

	struct Node
	{
		Node* next;
		Node* previous;
		int64 time; ///< sample position
		intptr_t data;
		const void* owner;
		uint8 tag;
		Kpx::Event event;
	};

	KpxMidiEventList ();
	virtual ~KpxMidiEventList ();
	KpxMidiEventList (const KpxMidiEventList&) = delete;
	KpxMidiEventList& operator= (const KpxMidiEventList&) = delete;

	/** Queues the event at a sample position after every event at or
	 * before it (equal times keep their order). False when another thread
	 * is inside (retry). With the pool used up the event is not queued,
	 * counted lost, and the answer is true. */
	virtual bool insert (const Kpx::Event& event, int64 time, intptr_t data = 0, uint8 tag = 0,
	                     const void* owner = nullptr);
	/** Takes the first eligible event due before the limit (time below it):
	 * with a tag only events of that tag, with an owner only that owner's
	 * (others are passed over); without either only the head. False when
	 * another thread is inside or nothing is due. */
	virtual bool take (int64 limit, Kpx::Event& event, int64& time, uint8 tag = 0, const void* owner = nullptr);
	/** An event takeDue hands out and its sample position. */
	struct Taken
	{
		Kpx::Event event;
		int64 time;
	};
	/** Takes the events due before the limit from the head, in order, up to
	 * room of them, entering the queue once: the count taken (0 also when
	 * another thread is inside). */
	int32 takeDue (int64 limit, Taken* into, int32 room);
	/** Empties the queue (when it can enter; false when another thread is
	 * inside). */
	virtual bool clear ();

	/** Events queued now. Any thread. */
	int32 countQueued () const { return queued.load (std::memory_order_acquire); }
	/** Events the full pool kept out since construction. Any thread. */
	int64 countLost () const { return lost.load (std::memory_order_acquire); }
	/** Counts events lost elsewhere on their way into the queue (a sender
	 * that gave up). Any thread. */
	void addLost (int64 events) { lost.fetch_add (events, std::memory_order_acq_rel); }

private:
	bool enter ();
	void leave ();
	void countIn (int32 events);
	void resetNodes ();

	std::unique_ptr<Node[]> nodes;
	Node* queueHead = nullptr;
	Node* queueTail = nullptr;
	Node* freeHead = nullptr;
	std::atomic<int32> busy {0};
	std::atomic<int32> queued {0};
	std::atomic<int64> lost {0};
};
