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
	sideBySide = order == 2 && count > 0 &&
	             std::none_of (filters.begin (), filters.end (), [] (const SparseIirFilter& f) { return f.isSparse (); });
	if (sideBySide)
	{
		const size_t n = size_t (count);
		for (std::vector<double>* column : {&b0, &b1, &b2, &a1, &a2, &next1, &next2, &spent, &outputs})
			column->assign (n, 0.);
		ready.assign (n, 0);
		for (size_t i = 0; i < n; i++)
		{
			b0[i] = feedforward[i][0];
			b1[i] = feedforward[i][1];
			b2[i] = feedforward[i][2];
			a1[i] = feedback[i][1];
			a2[i] = feedback[i][2];
		}
	}
	return true;
}

double SparseIirFilterBank::takeOutput (int32 i)
{
	if (!sideBySide)
		return filters[size_t (i)].takeOutput ();
	ready[size_t (i)] = 0;
	return outputs[size_t (i)];
}

bool SparseIirFilterBank::isReady (int32 i) const
{
	return sideBySide ? ready[size_t (i)] != 0 : filters[size_t (i)].isReady ();
}

void SparseIirFilterBank::reset (int32 i)
{
	if (!sideBySide)
	{
		filters[size_t (i)].reset ();
		return;
	}
	const size_t k = size_t (i);
	next1[k] = next2[k] = spent[k] = outputs[k] = 0.;
	ready[k] = 0;
}

void SparseIirFilterBank::setState (int32 i, const double* values)
{
	if (!sideBySide)
	{
		filters[size_t (i)].setState (values);
		return;
	}
	const size_t k = size_t (i);
	next1[k] = values[0];
	next2[k] = values[1];
	spent[k] = values[2];
}

std::vector<double> SparseIirFilterBank::getState (int32 i) const
{
	if (!sideBySide)
		return filters[size_t (i)].getState ();
	const size_t k = size_t (i);
	return {next1[k], next2[k], spent[k]};
}

void SparseIirFilterBank::takeFilterOutputs (double* out)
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
	for (int32 i = 0; i < getCount (); i++)
		reset (i);
}

void SparseIirFilterBank::destroy ()
{
	for (size_t i = filters.size (); i-- > 0;)
		filters[i].destroy ();
	filters.clear ();
	sideBySide = false;
	for (std::vector<double>* column : {&b0, &b1, &b2, &a1, &a2, &next1, &next2, &spent, &outputs})
		*column = {};
	ready = {};
}
