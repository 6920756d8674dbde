// The flat schedule: a block of the whole graph as a list of sample kernels
// over fixed buffers (clear, copy, scale, add, sum), in the order the units
// run. The root makes it at a rebuild, after the units resolved their
// buffers, when a unit it runs alone describes its block that way
// (KpxProcessUnit::appendFlatSteps; the others keep their own blocks, see
// below); then a block is that list, run in order, without asking the
// units that gave kernels or their operators: no dispatch per unit, no
// flag of a unit raised or lowered.
//
// Fusing: a buffer of a unit's pool that one kernel writes and one later
// kernel alone reads is skipped where the two compose without a new
// rounding: a copy into a buffer that is then scaled becomes one scale, and
// the sum of buffers each scaled from a source becomes a scale of the first
// source into the sum and an add of every later one, in the sum's order
// (where the scales come in another order, as the units of a schedule for
// workers do, all of them at the sum's place: kSumScaled).
// Every sample comes out as the units' own kernels give it, bit for bit:
// each kernel is the audio primitive the operator runs, and the rounding
// steps stay the same (a product, then an add into the running sum).
//
// Units without such a form keep their own blocks inside the list: a run of
// them is one step of the units' own way (the root's step table, with its
// paired and compact steps and its prefetch), so one unit that is more than
// kernels leaves the rest of the graph flat. Fusing never reaches across
// such a step: it may read or write any buffer a kernel before it touched.
//
// Settings a block reads (an operator's gain) are read through pointers at
// every block. A setting under which the list would not be the operator's
// block (a gain's meter switched on) is a guard: while one is raised, the
// units run their own way.
//
// Threads: made on the main thread while the graph is stopped; run on the
// device thread (no allocation, no lock, no system call).
#pragma once

#include "engine/graph/kpxprocessnode.h"

#include "core/ftypes.h"

#include <atomic>
#include <vector>

class KpxFlatSchedule
{
public:
	enum Kind : uint8
	{
		kClear,     ///< to = 0
		kCopy,      ///< to = from
		kScale,     ///< to = from * gain
		kAddScaled, ///< to += from * gain (the product rounded, then the add)
		kMix,       ///< to = the sum of the inputs in order
		kMixAdd,    ///< to += the sum of the inputs in order
		kSumScaled, ///< to = each input times its gain (null is 1), added in order
		kUnits,     ///< the units' own blocks: count steps of the step table from first
	};
	struct Step
	{
		Kind kind = kClear;
		/** kMix, kMixAdd, kSumScaled: the inputs' count; kUnits: the table's steps. */
		int32 count = 0;
		/** kUnits: the first step of the table. */
		int32 first = 0;
		const float* from = nullptr;
		/** kMix, kMixAdd, kSumScaled: the inputs (in the schedule's own list). */
		const float* const* froms = nullptr;
		/** kSumScaled: the inputs' gains, read at every block. */
		const float* const* gains = nullptr;
		float* to = nullptr;
		/** kScale, kAddScaled: the gain, read at every block; null is 1. */
		const float* gain = nullptr;
	};

	// ---- building (main thread, graph stopped) ----
	void addClear (float* to);
	void addCopy (const float* from, float* to);
	void addScale (const float* from, float* to, const float* gain);
	void addScaled (const float* from, float* to, const float* gain);
	void addMix (const float* const* inputs, int32 count, float* to, bool add = false);
	/** Step first of the root's step table runs its units' own way (next to
	 * the step before it, one step with it). */
	void addUnits (int32 first);
	/** What was built so far, to go back to when a unit declines after it
	 * appended some of its kernels. */
	struct Mark
	{
		size_t steps, inputs, guards, privates;
	};
	Mark mark () const { return {steps.size (), inputs.size (), guards.size (), privates.size ()}; }
	void rollback (const Mark& to);
	/** While the flag is raised, run answers false (the units' own way). */
	void addGuard (const std::atomic<bool>* raised);
	/** Marks a buffer as one of a unit's pool: only the graph's kernels read
	 * it, and every block writes it before reading it, so fusing may skip it. */
	void addPrivate (const float* buffer);
	/** Fuses the kernels (see the notes), then fixes the input lists. */
	void finish ();

	// ---- the block (device thread) ----
	/** Runs the kernels over frames samples; false (nothing run) while a guard
	 * is raised. Audio thread: no allocation, no lock, no system call. */
	bool run (int32 frames) const;
	/** The same with the units' steps (kUnits) run from the table as
	 * KpxProcessUnit::runSteps runs them (epoch, position, compact). Audio
	 * thread: no allocation, no lock, no system call. */
	bool run (int32 frames, const KpxProcessUnit::Step* table, const std::atomic<uint32>& epoch, int64 position,
	          bool compact) const;

	const std::vector<Step>& getSteps () const { return steps; }
	int32 countSteps () const { return static_cast<int32> (steps.size ()); }
	/** Kernels the fusing removed. */
	int32 countFused () const { return fused; }
	/** The kernels left (steps other than the units' own). */
	int32 countKernels () const;
	/** The table's steps run their units' own way. */
	int32 countUnitSteps () const;

private:
	std::vector<Step> steps;
	/** The inputs of the sums; a step's froms is an offset into it until
	 * finish makes it a pointer. */
	std::vector<const float*> inputs;
	/** Beside inputs: the gains of a kSumScaled's inputs (null elsewhere). */
	std::vector<const float*> inputGains;
	std::vector<size_t> inputOffsets; ///< per step
	std::vector<const std::atomic<bool>*> guards;
	std::vector<const float*> privates;
	int32 fused = 0;

	void fuse ();
};
