// The send pass in the root's schedule: one unit that runs the taps of the
// channels' post splitters (sends, output slots and studio sends on the post
// splitter) in one flat pass (KpxSendPass) after the channels' blocks.
//
// Each scheduled post splitter runs only its main path in its channel's
// block and keeps its input for the pass (the main output patcher after it,
// the panner and output splitter, may rewrite that input in place); the
// pass then feeds every tap from the kept input and publishes the taps'
// blocks. The unit's inputs are the channels it takes, and every unit that
// reads a bus one of their post-splitter taps feeds runs after it
// (runsBefore), so the order holds on the workers too (a barrier after the
// channels, one after the pass).
//
// Which channels: every channel of the root whose post splitter has a
// connected tap and keeps its input, unless another such channel, or a
// reader of its own taps, lies upstream of it (an effect channel fed by
// other channels' sends runs its taps itself: one pass cannot come both
// before and after it). The root's switch (KpxProcessRoot::setSendPass,
// off by default: the program runs the splitters' own walks, measured
// faster through the root) turns the pass on or off at the next rebuild.
//
// Installed by the channel layer: the first process channel that joins a
// root gives the root its pass (KpxProcessRoot::setScheduleStage), so the
// program's root has one as soon as it has a channel.
//
// Threads: planSchedule, finishSchedule and the look-ups run on the main
// thread while the graph is stopped; process on the audio thread that the
// schedule gives it (no allocation, no lock, no system call).
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include <memory>
#include <vector>

class KpxOpChannelSplitter;
class KpxProcessChannel;
class KpxProcessRoot;
class KpxSendPass;

class KpxProcessSendPass : public KpxProcessUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessSendPass, KpxProcessUnit)

	KpxProcessSendPass ();
	/** Gives every splitter its taps back. */
	~KpxProcessSendPass () override;

	/** The root's pass: the one it has, else a new one installed. Main
	 * thread, inside a graph edit. */
	static KpxProcessSendPass* install (KpxProcessRoot& root);

	/** Chooses the channels (see the notes) from the root's units; the last
	 * schedule is cleared, so the units resume with their own taps. */
	void planSchedule () override;
	/** Makes the pass's schedule of the chosen post splitters. */
	void finishSchedule () override;
	/** Units that read a bus the chosen taps feed. */
	bool runsBefore (const KpxProcessUnit& unit) const override;

	/** The channels chosen at the last build that are still the root's. */
	int32 getInputUnitCount () const override { return static_cast<int32> (channels.size ()); }
	KpxProcessUnit* getInputUnit (int32 index) const override;

	/** One block of every scheduled splitter's taps. Audio thread: no
	 * allocation, no lock, no system call. */
	bool process () override;

	/** The flat pass (for tests and benchmarks). */
	KpxSendPass& getPass () const { return *pass; }
	/** The splitters the last schedule took. Main thread. */
	int32 countScheduled () const;

private:
	std::unique_ptr<KpxSendPass> pass;
	std::vector<KpxProcessChannel*> channels;
	std::vector<KpxOpChannelSplitter*> planned;
	std::vector<const KpxProcessUnit*> readers; // sorted
};
