// The send pass: one run over the taps of many channel splitters in a row,
// instead of each splitter walking its own taps inside its block.
//
// The schedule lists, splitter by splitter and buffer set by buffer set,
// every input channel's source buffer with the tap targets it feeds (the
// buffers the taps' output patchers hand to their buses), in flat arrays
// made once on the main thread whenever the graph changes. A block then
// latches each splitter's tap requests, builds the gains from the taps'
// ramp state (the same state the splitter keeps: level, glide, hold) and
// runs the channel-splitter kernel over each source and its targets, then
// keeps the hold counts and publishes the taps' blocks as the splitter's own
// block does: the same samples bit for bit, the same fades and holds.
//
// A splitter in the schedule runs only its main path in its own block
// (passing, copying or metering its input), so only splitters whose main
// path leaves their input as it was are taken (the volume variants scale
// in place and keep their taps). Each such block also keeps the input in
// the pass's arena (the chain after the splitter may rewrite it in place),
// and the pass's rows read it from there. The pass runs after the blocks of
// its splitters and before anything reads their taps' buses; it runs the taps only of splitters whose block ran since the last
// pass (a channel that skipped its chain sends nothing, as in the
// splitter's own walk). A splitter whose buffers were resolved again after the schedule
// was made runs its own taps from the pass until the schedule is made anew,
// so a stale schedule never writes a buffer that moved.
//
// Threads: schedule, clear and the destructor run on the main thread inside
// a graph edit (no block of the splitters or the pass runs); the new
// schedule is published with one atomic exchange and the old one is freed
// once no call holds it. process runs on the audio thread that runs the
// splitters, setLevels on any thread (the automation's): neither
// allocates, takes a blocking lock or makes a system call.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <vector>

class KpxOpChannelSplitter;
class OptAudioprimitives;
class OptChannelSplitter;

class KpxSendPass
{
public:
	KpxSendPass ();
	/** Gives every splitter its taps back. Main thread, inside a graph edit. */
	~KpxSendPass ();
	KpxSendPass (const KpxSendPass&) = delete;
	KpxSendPass& operator= (const KpxSendPass&) = delete;

	/** Makes the schedule of the splitters' taps (buffers resolved) and
	 * publishes it: the splitters taken hand their taps to the pass, those of
	 * the last schedule left out run them again themselves. A splitter whose
	 * main path rewrites its input, one in another pass and null are left
	 * out. Answers how many splitters were taken. Main thread, inside a
	 * graph edit. */
	int32 schedule (const std::vector<KpxOpChannelSplitter*>& splitters);
	/** An empty schedule: every splitter runs its taps itself again. */
	void clear () { schedule ({}); }
	/** A splitter that goes leaves the schedule (its destructor calls it). */
	void forget (KpxOpChannelSplitter* splitter);

	/** The splitters scheduled, in the schedule's order. Main thread. */
	const std::vector<KpxOpChannelSplitter*>& getSplitters () const { return splitters; }
	/** Taps in the schedule: each splitter's taps in order, splitter after
	 * splitter (the order of setLevels). */
	int32 countSends () const { return sendCount; }

	/** The automation's step: stores the levels of the first count sends of
	 * the schedule (clamped to countSends), as each splitter's setTapLevel
	 * would. Any thread, also beside process and schedule (a level stored
	 * while a block runs waits for the next block): no allocation, no lock,
	 * no system call. */
	void setLevels (const float* levels, int32 count);
	/** One block of the taps of every scheduled splitter. Audio thread: no
	 * allocation, no lock, no system call. */
	void process ();

private:
	struct Schedule;
	/** Asks for the sources and targets of a group's rows in its
	 * splitter's buffer set. Audio thread. */
	static void prefetchRows (const Schedule& schedule, size_t group);
	/** One splitter's block of taps from the schedule's rows. Audio thread. */
	static void runGroup (const Schedule& schedule, size_t group, OptChannelSplitter* kernels,
	                      OptAudioprimitives* primitives, float** list, float* gains, float* steps);
	/** Uses the current schedule while the main thread cannot free it. */
	template <class F> void withSchedule (F&& use);

	std::atomic<Schedule*> current {nullptr};
	/** The calls of process and setLevels that hold a schedule now. */
	std::atomic<int32> inUse {0};
	std::vector<KpxOpChannelSplitter*> splitters;
	int32 sendCount = 0;
};
