/*
 * Sets up recursive filters and banks of them, and reads, sets and clears their state between
 * samples. A bank decides once, in init, whether its bands run in their own filters or side by
 * side in groups; every per-band call then branches on sideBySide, because only the chosen form
 * holds live state. In groups, ready flags and set states are not stored as such but follow from
 * comparing sample numbers.
 */
#include "model/math/sparseiirfilter.h"

#include <algorithm>

bool SparseIirFilter::init (int32 newOrder, const double* a, const double* b)
{
	// Emptying first matters twice: a refused call leaves an empty filter, and the index lists
	// below are appended to.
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
	// With order 8, non-zero a0, b0 and b8 count 3, which is sparse; a biquad is sparse only with
	// at most one non-zero coefficient.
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
	// Entry 0 is the next output's sum, the order getState returns, so a saved state can be put
	// back whatever the position was.
	position = 0;
}

std::vector<double> SparseIirFilter::getState () const
{
	std::vector<double> out (state.size ());
	// With order 2 and position 1 the slots are read 1, 2, 0.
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

bool SparseIirFilterBank::init (int32 newCount, int32 order, const double* const* feedback,
                                const double* const* feedforward)
{
	destroy ();
	if (newCount < 0 || (newCount > 0 && (!feedback || !feedforward)))
		return false;
	filters.resize (size_t (newCount));
	for (int32 i = 0; i < newCount; i++)
		if (!filters[size_t (i)].init (order, feedback[i], feedforward[i]))
		{
			// One refused filter empties the whole bank, so no partly built bank remains.
			destroy ();
			return false;
		}
	count = newCount;
	sideBySide = order == 2 && count > 0 &&
	             std::none_of (filters.begin (), filters.end (), [] (const SparseIirFilter& f) { return f.isSparse (); });
	if (sideBySide)
	{
		// The silent bands filling the last group have all coefficients 0:
		// their sums stay 0, never a denormal.
		groups.assign (size_t ((count + kGroupBands - 1) / kGroupBands), Group {});
		// All marks equal the sample count, so no band is ready before the first sample.
		samples = allTakenAt = 0;
		takenAt.assign (size_t (count), 0);
		stateSetAt.assign (size_t (count), kNever);
		spentValues.assign (size_t (count), 0.);
		for (int32 i = 0; i < count; i++)
		{
			// Band 5 is lane 1 of group 1.
			Group& g = groupOf (i);
			const int32 k = i % kGroupBands;
			g.b0[k] = feedforward[i][0];
			g.b1[k] = feedforward[i][1];
			g.b2[k] = feedforward[i][2];
			g.a1[k] = feedback[i][1];
			g.a2[k] = feedback[i][2];
		}
	}
	return true;
}

double SparseIirFilterBank::takeOutput (int32 i)
{
	if (!sideBySide)
		return filters[size_t (i)].takeOutput ();
	takenAt[size_t (i)] = samples;
	return groupOf (i).output[i % kGroupBands];
}

bool SparseIirFilterBank::isReady (int32 i) const
{
	if (!sideBySide)
		return filters[size_t (i)].isReady ();
	// Both marks are needed: after sample 5, taking band 2 alone sets only its own mark to 5 and
	// leaves the others ready.
	return allTakenAt != samples && takenAt[size_t (i)] != samples;
}

void SparseIirFilterBank::reset (int32 i)
{
	if (!sideBySide)
	{
		filters[size_t (i)].reset ();
		return;
	}
	Group& g = groupOf (i);
	const int32 k = i % kGroupBands;
	g.next1[k] = g.next2[k] = g.output[k] = 0.;
	// Marks the band as taken, which clears its ready flag without touching its neighbours.
	takenAt[size_t (i)] = samples;
	stateSetAt[size_t (i)] = kNever;
}

void SparseIirFilterBank::setState (int32 i, const double* values)
{
	if (!sideBySide)
	{
		filters[size_t (i)].setState (values);
		return;
	}
	Group& g = groupOf (i);
	const int32 k = i % kGroupBands;
	g.next1[k] = values[0];
	g.next2[k] = values[1];
	// The next sample overwrites this slot, so the value is kept only for getState to return.
	spentValues[size_t (i)] = values[2];
	stateSetAt[size_t (i)] = samples;
}

std::vector<double> SparseIirFilterBank::getState (int32 i) const
{
	if (!sideBySide)
		return filters[size_t (i)].getState ();
	const Group& g = groupOf (i);
	const int32 k = i % kGroupBands;
	// True until the next sample counts on; from then the band's latest output is the spent slot.
	// kNever matches no sample count reached in practice.
	const bool set = stateSetAt[size_t (i)] == samples;
	return {g.next1[k], g.next2[k], set ? spentValues[size_t (i)] : g.output[k]};
}

std::vector<double> SparseIirFilterBank::takeOutputs ()
{
	std::vector<double> out (static_cast<size_t> (count));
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
	count = 0;
	groups = {};
	samples = allTakenAt = 0;
	takenAt = {};
	stateSetAt = {};
	spentValues = {};
}
