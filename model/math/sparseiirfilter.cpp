#include "model/math/sparseiirfilter.h"

#include <algorithm>

bool SparseIirFilter::init (int32 newOrder, const double* a, const double* b)
{
	destroy ();
	// One slot per coefficient: an order below 1 has no room for its output.
	if (newOrder < 1 || !a || !b)
		return false;
	order = newOrder;
	const size_t n = size_t (order) + 1;
	feedback.assign (a, a + n);
	feedforward.assign (b, b + n);
	for (int32 k = 0; k <= order; k++)
	{
		if (feedback[size_t (k)] != 0.)
			feedbackIndexes.push_back (k);
		if (feedforward[size_t (k)] != 0.)
			feedforwardIndexes.push_back (k);
	}
	sparse = int32 (feedbackIndexes.size () + feedforwardIndexes.size ()) < order;
	state.assign (n, 0.);
	position = 0;
	output = 0.;
	outputReady = false;
	return true;
}

void SparseIirFilter::reset ()
{
	std::fill (state.begin (), state.end (), 0.);
	output = 0.;
	position = 0;
	outputReady = false;
}

void SparseIirFilter::setState (const double* values)
{
	std::copy (values, values + state.size (), state.begin ());
	position = 0;
}

std::vector<double> SparseIirFilter::getState () const
{
	std::vector<double> out (state.size ());
	for (size_t k = 0; k < state.size (); k++)
		out[k] = state[(size_t (position) + k) % state.size ()];
	return out;
}

void SparseIirFilter::destroy ()
{
	state = {};
	feedback = {};
	feedforward = {};
	feedbackIndexes = {};
	feedforwardIndexes = {};
	order = 0;
	position = 0;
	output = 0.;
	sparse = outputReady = false;
}

bool SparseIirFilterBank::init (int32 count, int32 order, const double* const* feedback,
                                const double* const* feedforward)
{
	destroy ();
	if (count < 0 || (count > 0 && (!feedback || !feedforward)))
		return false;
	filters.resize (size_t (count));
	for (int32 i = 0; i < count; i++)
		if (!filters[size_t (i)].init (order, feedback[i], feedforward[i]))
		{
			destroy ();
			return false;
		}
	return true;
}

void SparseIirFilterBank::process (double x)
{
	for (SparseIirFilter& f : filters)
		f.process (x);
}

void SparseIirFilterBank::takeOutputs (double* out)
{
	for (size_t i = 0; i < filters.size (); i++)
		out[i] = filters[i].takeOutput ();
}

std::vector<double> SparseIirFilterBank::takeOutputs ()
{
	std::vector<double> out (filters.size ());
	takeOutputs (out.data ());
	return out;
}

void SparseIirFilterBank::resetAll ()
{
	for (SparseIirFilter& f : filters)
		f.reset ();
}

void SparseIirFilterBank::destroy ()
{
	for (size_t i = filters.size (); i-- > 0;)
		filters[i].destroy ();
	filters.clear ();
}
