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

/** Filters of one order fed the same sample. Same threads as the filter.
 *
 * A bank of biquads none of which is sparse (the equaliser's bands) keeps
 * its coefficients and partial sums band beside band instead of in the
 * filters, so that one sample runs through every band in one loop the
 * compiler vectorises across the bands; it computes what the filters would,
 * operation for operation. */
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
	double takeOutput (int32 i);
	bool isReady (int32 i) const;
	void reset (int32 i);
	void resetAll ();
	void setState (int32 i, const double* values);
	std::vector<double> getState (int32 i) const;
	/** The filters in reverse order. */
	void destroy ();

	int32 getCount () const { return int32 (filters.size ()); }
	/** Whether the bands run side by side (dense biquads only). */
	bool runsBandsSideBySide () const { return sideBySide; }

private:
	void takeFilterOutputs (double* out);

	std::vector<SparseIirFilter> filters;
	// Side by side: per band its coefficients, the partial sums of the next
	// two outputs, the slot the next sample overwrites (what getState shows
	// last), the output and its ready flag.
	bool sideBySide = false;
	std::vector<double> b0, b1, b2, a1, a2, next1, next2, spent, outputs;
	std::vector<uint8> ready;
};

// Inline: a caller's sample loop takes the bands' loop in.
inline void SparseIirFilterBank::process (double x)
{
	if (!sideBySide)
	{
		for (SparseIirFilter& f : filters)
			f.process (x);
		return;
	}
	const size_t n = filters.size ();
	const double* __restrict c0 = b0.data ();
	const double* __restrict c1 = b1.data ();
	const double* __restrict c2 = b2.data ();
	const double* __restrict d1 = a1.data ();
	const double* __restrict d2 = a2.data ();
	double* __restrict s1 = next1.data ();
	double* __restrict s2 = next2.data ();
	double* __restrict last = spent.data ();
	double* __restrict out = outputs.data ();
	for (size_t i = 0; i < n; i++)
	{
		// SparseIirFilter::process's biquad, the slots named.
		const double y = s1[i] + x * c0[i];
		s1[i] = s2[i] + (x * c1[i] - y * d1[i]);
		s2[i] = x * c2[i] - y * d2[i];
		last[i] = y;
		out[i] = y;
	}
	// Plain loops over a few bands: a library call per sample (memset,
	// memmove) cost more than the bands themselves.
	uint8* flags = ready.data ();
	for (size_t i = 0; i < n; i++)
		flags[i] = 1;
}

inline void SparseIirFilterBank::takeOutputs (double* out)
{
	if (!sideBySide)
	{
		takeFilterOutputs (out);
		return;
	}
	const size_t n = filters.size ();
	const double* from = outputs.data ();
	uint8* flags = ready.data ();
	for (size_t i = 0; i < n; i++)
	{
		out[i] = from[i];
		flags[i] = 0;
	}
}
