// SparseIirFilter: a recursive filter of any order, one double sample at a
// time, in transposed direct form over a circular state buffer; when most
// coefficients are zero it visits only the non-zero ones (comb and echo-like
// structures). SparseIirFilterBank runs filters of one order on one input.
#pragma once

#include "core/ftypes.h"

#include <algorithm>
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

// Inline: the bank's loop and the callers' sample loops take it in.
inline double SparseIirFilter::process (double x)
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

/** Filters of one order fed the same sample. Same threads as the filter. */
class SparseIirFilterBank
{
public:
	/** Filter i gets feedback[i] and feedforward[i]; false when any is
	 * refused (the bank is then empty). */
	bool init (int32 count, int32 order, const double* const* feedback, const double* const* feedforward);
	void process (double x);
	/** out[i] = filter i's output; each ready flag cleared. */
	void takeOutputs (double* out);
	std::vector<double> takeOutputs ();
	double takeOutput (int32 i) { return filters[size_t (i)].takeOutput (); }
	bool isReady (int32 i) const { return filters[size_t (i)].isReady (); }
	void reset (int32 i) { filters[size_t (i)].reset (); }
	void resetAll ();
	void setState (int32 i, const double* values) { filters[size_t (i)].setState (values); }
	std::vector<double> getState (int32 i) const { return filters[size_t (i)].getState (); }
	/** The filters in reverse order. */
	void destroy ();

	int32 getCount () const { return int32 (filters.size ()); }

private:
	std::vector<SparseIirFilter> filters;
};
