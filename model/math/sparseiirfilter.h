// SparseIirFilter: a recursive filter of any order, one double sample at a
// time, in transposed direct form over a circular state buffer; when most
// coefficients are zero it visits only the non-zero ones (comb and echo-like
// structures). SparseIirFilterBank runs filters of one order on one input.
#pragma once

#include "core/ftypes.h"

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
