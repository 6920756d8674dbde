// SparseIirFilter: a recursive filter of any order, one double sample at a
// time, in transposed direct form over a circular state buffer; when most
// coefficients are zero it visits only the non-zero ones (comb and echo-like
// structures). SparseIirFilterBank runs filters of one order on one input.
#pragma once

#include "core/ftypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

/** y[n] = sum b_k x[n-k] - sum_{k>=1} a_k y[n-k]; a0 is taken as 1 (never
 * read). Sparse when fewer than order coefficients (a0 counted) are
 * non-zero. Each processed sample raises the ready flag; taking the output
 * clears it.
 *
 * Threads: init allocates (set-up thread); process, takeOutput, reset and
 * setState run on any one thread at a time, the audio thread included: they
 * allocate nothing, lock nothing and make no system call. */
class SparseIirFilter
{
public:
	/** Orders below 1, or missing coefficients, are refused (false). */
	bool init (int32 order, const double* feedback, const double* feedforward);
	double process (double x);
	bool isReady () const { return outputReady; }
	double takeOutput ()
	{
		outputReady = false;
		return output;
	}
	void takeOutput (double& out) { out = takeOutput (); }
	void reset ();
	/** order + 1 partial sums; the position becomes 0. */
	void setState (const double* values);
	/** The partial sums from the current position round: entry k is what the
	 * output k samples ahead has received so far. */
	std::vector<double> getState () const;
	void destroy ();

	int32 getOrder () const { return order; }
	bool isSparse () const { return sparse; }

private:
	std::vector<double> state;
	double output = 0.;
	int32 order = 0;
	std::vector<double> feedback;
	std::vector<double> feedforward;
	std::vector<int32> feedbackIndexes;
	std::vector<int32> feedforwardIndexes;
	int32 position = 0;
	bool sparse = false;
	bool outputReady = false;
};

// Inline, always: the bank's loop and the callers' sample loops take it in.
// A call left in a sample loop, however rarely taken, makes the compiler keep
// the loop's accumulators in memory (no vector register survives a call).
[[gnu::always_inline]] inline double SparseIirFilter::process (double x)
{
	const int32 slots = order + 1;
	double* s = state.data ();
	const int32 p = position;
	auto slot = [&] (int32 k) { return p + k >= slots ? p + k - slots : p + k; };
	const double* b = feedforward.data ();
	const double* a = feedback.data ();
	double y = 0.;
	if (!sparse && order == 2)
	{
		// The biquad, the common case, without loops.
		const int32 p1 = p == 2 ? 0 : p + 1;
		const int32 p2 = p == 0 ? 2 : p - 1;
		s[p] += x * b[0];
		y = s[p];
		s[p1] += x * b[1] - y * a[1];
		s[p2] = x * b[2] - y * a[2];
	}
	else if (!sparse)
	{
		s[p] += x * b[0];
		y = s[p];
		// Two runs, up to the end of the buffer and from its start, so that
		// the inner loops need no wrap test.
		const int32 firstRun = std::min (order - 1, slots - 1 - p);
		for (int32 k = 1; k <= firstRun; k++)
			s[p + k] += x * b[k] - y * a[k];
		for (int32 k = firstRun + 1; k < order; k++)
			s[p + k - slots] += x * b[k] - y * a[k];
		s[slot (order)] = x * b[order] - y * a[order];
	}
	else
	{
		// The slot output last time becomes the farthest one.
		s[slot (order)] = 0.;
		for (int32 k : feedforwardIndexes)
			s[slot (k)] += x * b[k];
		y = s[p];
		for (int32 k : feedbackIndexes)
			if (k != 0) // a0 is taken as 1
				s[slot (k)] -= y * a[k];
	}
	position = p + 1 == slots ? 0 : p + 1;
	output = y;
	outputReady = true;
	return y;
}

/** Filters of one order fed the same sample. Same threads as the filter.
 *
 * A bank of biquads none of which is sparse (the equaliser's bands) keeps
 * its coefficients and partial sums band beside band instead of in the
 * filters, four bands to a group (the last group filled with silent bands),
 * each field of a group its four bands in a row: one sample runs through a
 * group in straight-line code the compiler turns into packed arithmetic,
 * and the group's fields share a cache line or two. It computes what the
 * filters would, operation for operation (packed lanes round as single
 * ones), so the results are the filters' own bit for bit. */
class SparseIirFilterBank
{
public:
	/** Filter i gets feedback[i] and feedforward[i]; false when any is
	 * refused (the bank is then empty). */
	bool init (int32 count, int32 order, const double* const* feedback, const double* const* feedforward);
	void process (double x);
	/** out[i] = filter i's output; each ready flag cleared. */
	void takeOutputs (double* out);
	/** process (x) then takeOutputs (out) in one pass: each group's outputs
	 * go to out as it makes them, so a caller summing them every sample
	 * reads them once from where they were written. The same results,
	 * states and flags as the two calls. */
	void processAndTakeOutputs (double x, double* out);
	std::vector<double> takeOutputs ();
	double takeOutput (int32 i);
	bool isReady (int32 i) const;
	void reset (int32 i);
	void resetAll ();
	void setState (int32 i, const double* values);
	std::vector<double> getState (int32 i) const;
	/** The filters in reverse order. */
	void destroy ();

	int32 getCount () const { return count; }
	/** Whether the bands run side by side (dense biquads only). */
	bool runsBandsSideBySide () const { return sideBySide; }

	static constexpr int32 kGroupBands = 4;

private:
	// Side by side: per band its coefficients, the partial sums of the next
	// two outputs and the output, which is also the slot the next sample
	// overwrites (what getState shows last) unless a state was set since.
	// A field is a vector of the group's bands (the compilers' vector
	// extension: packed registers where the target has them, lane by lane
	// where it has not; aligned, so the arithmetic takes its operands
	// straight from memory).
	struct alignas (64) Group
	{
		double b0[kGroupBands], b1[kGroupBands], b2[kGroupBands], a1[kGroupBands], a2[kGroupBands];
		double next1[kGroupBands], next2[kGroupBands], output[kGroupBands];
	};
	Group& groupOf (int32 i) { return groups[size_t (i / kGroupBands)]; }
	/** One sample through a group's four bands; their outputs also to y4. */
	static void runGroup (Group& g, double x, double* y4);
	const Group& groupOf (int32 i) const { return groups[size_t (i / kGroupBands)]; }

	std::vector<SparseIirFilter> filters;
	bool sideBySide = false;
	int32 count = 0;
	std::vector<Group> groups;
	// Side by side, the flags by sample number: a sample counts one up, so
	// that it raises every band's ready flag and spends every set state in
	// one store. A band is ready unless taken at this sample (all at once or
	// it alone); its spent slot is a set state when set at this sample.
	static constexpr uint64 kNever = ~uint64 (0);
	uint64 samples = 0;
	uint64 allTakenAt = 0;
	std::vector<uint64> takenAt, stateSetAt;
	// The spent slots of set states (a sample stores its output once).
	std::vector<double> spentValues;
};

// Inline, always (see SparseIirFilter::process): a caller's sample loop
// takes the bands' loop in.
[[gnu::always_inline]] inline void SparseIirFilterBank::runGroup (Group& g, double x, double* y4)
{
	for (int32 i = 0; i < kGroupBands; i++)
	{
		const double y = g.next1[i] + x * g.b0[i];
		g.next1[i] = g.next2[i] + (x * g.b1[i] - y * g.a1[i]);
		g.next2[i] = x * g.b2[i] - y * g.a2[i];
		g.output[i] = y;
		y4[i] = y;
	}
}

[[gnu::always_inline]] inline void SparseIirFilterBank::process (double x)
{
	if (!sideBySide)
	{
		for (SparseIirFilter& f : filters)
			f.process (x);
		return;
	}
	for (Group& g : groups)
	{
		double y4[kGroupBands]; // not read: the compiler drops it
		runGroup (g, x, y4);
	}
	samples++;
}

[[gnu::always_inline]] inline void SparseIirFilterBank::processAndTakeOutputs (double x, double* out)
{
	if (!sideBySide)
	{
		for (size_t i = 0, n = filters.size (); i < n; i++)
		{
			filters[i].process (x);
			out[i] = filters[i].takeOutput ();
		}
		return;
	}
	// The group's outputs stay in registers for out: a whole group one
	// fixed-size copy, the bands of a last group short of four one by one
	// (tests of constants, so that nothing makes them go through memory).
	int32 first = 0;
	for (Group& g : groups)
	{
		double y4[kGroupBands];
		runGroup (g, x, y4);
		static_assert (kGroupBands == 4);
		if (first + kGroupBands <= count)
			std::memcpy (out + first, y4, sizeof y4);
		else
		{
			if (first + 1 <= count)
				out[first] = y4[0];
			if (first + 2 <= count)
				out[first + 1] = y4[1];
			if (first + 3 <= count)
				out[first + 2] = y4[2];
		}
		first += kGroupBands;
	}
	samples++;
	allTakenAt = samples;
}

[[gnu::always_inline]] inline void SparseIirFilterBank::takeOutputs (double* out)
{
	if (!sideBySide)
	{
		for (size_t i = 0, n = filters.size (); i < n; i++)
			out[i] = filters[i].takeOutput ();
		return;
	}
	// Whole groups one fixed-size copy each (packed moves, no library call),
	// then the rest of the last.
	const Group* g = groups.data ();
	int32 i = 0;
	for (; i + kGroupBands <= count; i += kGroupBands, g++)
		std::memcpy (out + i, g->output, sizeof g->output);
	for (int32 k = 0; i + k < count; k++)
		out[i + k] = g->output[k];
	allTakenAt = samples;
}
