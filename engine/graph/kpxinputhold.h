// The device input the root keeps while it stands still.
//
// A graph edit (a track added or removed, an input changed, an insert or a
// send) stops the root's processing for the edit's own work, while the device
// goes on delivering blocks. Every such block's input is kept here, in
// order, with the clock it came with; when processing restarts the root
// feeds the kept blocks through the new graph before the live ones, at the
// engine positions they would have had (a few blocks per device callback
// until it caught up), so every recorder writes them in place and a take
// loses nothing. The blocks are kept, never processed meanwhile: the graph
// is being changed.
//
// The ring is made on the main thread for a channel count, a block size and
// a hold limit (frames), and is never resized: a ring of other dimensions is
// a new ring. The device thread alone writes and reads it afterwards (the
// root hands it over through an atomic pointer, see KpxProcessRoot).
// Device thread: hold, front, pop and clear allocate nothing, take no lock
// and make no system call (plain copies into the preallocated slots).
#pragma once

#include "core/ftypes.h"

#include <vector>

class KpxInputHold
{
public:
	/** What a kept block came with: its device position and the clock the
	 * root read in its callback (the clock's sample time, whether it was
	 * valid under its tie then, its tie and the device frames skipped so
	 * far), and the engine position it takes. */
	struct Block
	{
		int64 enginePosition = 0;
		int64 devicePosition = 0;
		int64 clock = 0;
		int64 tiedClock = -1; ///< -1: the clock was not valid under a tie
		int64 samplePosition = 0; ///< what the root's getSamplePosition said then
		bool clockValid = false;
		uint32 tie = 0;
		uint32 clockTie = 0;
		int64 skippedFrames = 0; ///< the clock's device frames skipped, any cause
		int64 lostFrames = 0;    ///< of them, the running device's dropouts
		uint32 restarts = 0;     ///< the device's stream restarts so far
		int64 restartFrames = 0; ///< the frames they skipped
	};

	/** Slots for holdFrames of input (rounded up to whole blocks) plus the
	 * live block of the callback that catches up. Main thread. */
	KpxInputHold (int32 channels, int32 blockSize, int32 holdFrames);
	KpxInputHold (const KpxInputHold&) = delete;
	KpxInputHold& operator= (const KpxInputHold&) = delete;

	int32 getChannels () const { return channels; }
	int32 getBlockSize () const { return blockSize; }
	int32 getCapacity () const { return capacity; }
	int32 count () const { return used; }
	bool isEmpty () const { return used == 0; }

	/** Keeps a block of up to getChannels () capture buffers of getBlockSize
	 * frames each (channels not given are kept silent). False when the ring
	 * is full or the block does not fit it: nothing is kept, and the block
	 * is lost as it was before the hold. The last slot is the live block's
	 * (live: the block of a callback that catches up). Device thread. */
	bool hold (float* const* captures, int32 count, int32 frames, const Block& block, bool live = false);
	/** The oldest kept block and its samples (channel c at c * block size).
	 * Only while not empty. Device thread. */
	const Block& front () const { return blocks[static_cast<size_t> (head)]; }
	const float* frontSamples () const { return samples.data () + static_cast<size_t> (head) * slotFloats (); }
	/** Copies the oldest block's samples into the capture buffers (as many
	 * channels as given). Device thread. */
	void copyFront (float* const* captures, int32 count) const;
	void pop ();
	/** Forgets every kept block. Device thread (or the main thread while it
	 * owns the ring). */
	void clear () { head = used = 0; }

	/** Blocks that did not fit since the ring was made (tests, figures). */
	int64 countOverflows () const { return overflows; }

private:
	int32 channels;
	int32 blockSize;
	int32 capacity;
	int32 head = 0;
	int32 used = 0;
	int64 overflows = 0;
	std::vector<float> samples;
	std::vector<Block> blocks;

	size_t slotFloats () const { return static_cast<size_t> (channels) * static_cast<size_t> (blockSize); }
};
