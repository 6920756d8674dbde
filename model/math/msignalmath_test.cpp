// Envelope followers, the mean buffer, the window filter and the sparse IIR
// filters, each against its closed form or a plain reference loop.
#include "model/math/meanbuffer.h"
#include "model/math/menvelopefollower.h"
#include "model/math/mwindowfilter.h"
#include "model/math/sparseiirfilter.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

TEST (MEnvelopeFollower, AttackReleaseAndKinds)
{
	MAbsEnvelopeFollower peak;
	peak.setTimes (100, 1000);
	// The coefficient is the 100th root of 0.01, so 100 steps of a constant input leave 1 percent
	// of the distance: the envelope goes from 0 to 0.99 in the loop below. The constant is a float
	// widened to double, and the expected value has to be formed the same way.
	EXPECT_FLOAT_EQ (peak.attackCoefficient, float (std::exp (std::log (double (0.01f)) / 100)));
	for (int32 i = 0; i < 100; i++)
		peak.process (-1.f);
	EXPECT_NEAR (peak.envelope, 0.99f, 2e-6f);
	// An input equal to the envelope uses release and changes nothing.
	const float held = peak.envelope;
	peak.process (held);
	EXPECT_EQ (peak.envelope, held);
	// A clone continues from the same envelope.
	IPtr<MAbsEnvelopeFollower> copy = adoptPtr (peak.clone ());
	copy->process (0.f);
	peak.process (0.f);
	EXPECT_EQ (copy->envelope, peak.envelope);
	EXPECT_LT (peak.envelope, held);

	MAbsEnvelopeFollower instant;
	// Times of 0 give a coefficient of 0, so nothing of the old envelope is kept and it jumps to
	// the input's absolute value, upward and downward alike.
	instant.setTimes (0, 0);
	EXPECT_EQ (instant.attackCoefficient, 0.f);
	instant.process (0.75f);
	EXPECT_EQ (instant.envelope, 0.75f);
	instant.process (-0.25f);
	EXPECT_EQ (instant.envelope, 0.25f);

	MRmsEnvelopeFollower rms;
	rms.setTimes (10, 10);
	// This follower holds the mean square without taking a root, so -0.5 settles at 0.25. 2000
	// steps are 200 times the attack time, which leaves no measurable distance.
	for (int32 i = 0; i < 2000; i++)
		rms.process (-0.5f);
	EXPECT_FLOAT_EQ (rms.envelope, 0.25f);
	EXPECT_TRUE (rms.isTypeOf ("MEnvelopeFollower"));
}

TEST (meanBuffer, MeansWrapFillResizeDrop)
{
	// The second argument is the decay factor; 0 gives the plain mean of the held values rather
	// than forgetting them.
	meanBuffer ring (4, 0.f);
	EXPECT_EQ (ring.getMean (), 0.f);
	// A slot that was not written yet reads as -1.
	EXPECT_EQ (ring.at (0), -1.f);
	for (float v : {1.f, 2.f, 3.f, 4.f, 5.f})
		ring.add (v);
	EXPECT_EQ (ring.getMean (), 3.5f);  // 2, 3, 4, 5
	EXPECT_EQ (ring.at (0), 5.f);       // wrapped onto slot 0
	for (int32 i = 0; i < 1000; i++)    // many wraps: the running sum stays exact
		ring.add (float (i % 7));
	// Only the last four inputs remain: 996 % 7 = 2, followed by 3, 4 and 5, so the mean is 14 / 4
	// = 3.5.
	EXPECT_FLOAT_EQ (ring.getMean (), (float (996 % 7) + float (997 % 7) + float (998 % 7) + float (999 % 7)) / 4);

	meanBuffer filled (3, 0.f);
	// Asking for more entries than the ring holds stops the count at the capacity.
	filled.fill (10, 2.f);
	EXPECT_EQ (filled.getCount (), 3u);
	EXPECT_EQ (filled.getMean (), 2.f);

	meanBuffer two (5, 0.f);
	two.add (2.f);
	two.add (4.f);
	// Resizing keeps the count and the mean but not the single values: 2 and 4 both become their
	// mean, 3.
	two.resize (3);
	EXPECT_EQ (two.getCapacity (), 3u);
	EXPECT_EQ (two.getCount (), 2u);
	EXPECT_EQ (two.getMean (), 3.f);
	EXPECT_EQ (two.at (0), 3.f);
	EXPECT_EQ (two.at (1), 3.f);
	meanBuffer zero (5, 0.f);
	// The capacity does not go below 1.
	zero.resize (0);
	EXPECT_EQ (zero.getCapacity (), 1u);

	meanBuffer dropped (4, 0.f);
	for (float v : {1.f, 2.f, 3.f})
		dropped.add (v);
	// The oldest value goes first, leaving 2 and 3.
	dropped.drop (1);
	EXPECT_EQ (dropped.getCount (), 2u);
	EXPECT_EQ (dropped.getMean (), 2.5f);
	dropped.drop (5);  // more than held: empty
	EXPECT_EQ (dropped.getCount (), 0u);
	EXPECT_EQ (dropped.getMean (), 0.f);

	// Decay: sum and weights both forget by the factor.
	meanBuffer decaying (8, 0.5f);
	// After 1 and 2 the sum is 1 * 0.5 + 2 = 2.5 and the weights are 1 * 0.5 + 1 = 1.5.
	decaying.add (1.f);
	decaying.add (2.f);
	EXPECT_FLOAT_EQ (decaying.getMean (), (1.f * 0.5f + 2.f) / 1.5f);
	IPtr<meanBuffer> copy = adoptPtr (decaying.clone ());
	copy->add (4.f);
	EXPECT_FLOAT_EQ (decaying.getMean (), (1.f * 0.5f + 2.f) / 1.5f);  // its own ring
}

TEST (MWindowFilter, TablesMatchTheirClosedForms)
{
	struct Case
	{
		int32 type;
		std::vector<double> expected;
	} fives[] = {
	    {MWindowFilter::kRectangular, {1, 1, 1, 1, 1}},
	    {MWindowFilter::kHamming, {0.08, 0.54, 1.0, 0.54, 0.08}},
	    {MWindowFilter::kHann, {0, 0.5, 1, 0.5, 0}},
	    {MWindowFilter::kTriangular, {0, 0.5, 1, 0.5, 0}},
	    {MWindowFilter::kBlackman, {0, 0.34, 1, 0.34, 0}},
	    {MWindowFilter::kBlackmanHarris, {6e-5, 0.21747, 1, 0.21747, 6e-5}},
	};
	// Five entries sit at 0, a quarter, a half, three quarters and a full turn, so the cosines are
	// 1, 0 or -1 and the values can be worked by hand. Blackman at a quarter turn is 0.42 - 0 -
	// 0.08 = 0.34.
	for (const Case& c : fives)
	{
		MWindowFilter filter (c.type, 5);
		ASSERT_EQ (filter.tableLength (), 5);
		for (int32 i = 0; i < 5; i++)
			EXPECT_NEAR (filter.at (i), c.expected[size_t (i)], 1e-12) << c.type << " at " << i;
	}
	// A long Blackman-Harris table against its formula, symmetric.
	MWindowFilter long4 (MWindowFilter::kBlackmanHarris, 1001);
	for (int32 i = 0; i < 1001; i += 50)
	{
		// The divisor is the length less one, which puts the last entry on a full turn and makes
		// entries i and 1000 - i equal.
		const double x = 2 * std::numbers::pi * i / 1000;
		EXPECT_NEAR (long4.at (i), 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x),
		             1e-15);
		EXPECT_NEAR (long4.at (i), long4.at (1000 - i), 1e-15);
	}
	// One entry: 1 instead of a division by zero; unknown types stay 0.
	EXPECT_EQ (MWindowFilter (MWindowFilter::kHann, 1).at (0), 1.);
	EXPECT_EQ (MWindowFilter (9, 4).at (2), 0.);
	EXPECT_EQ (MWindowFilter (MWindowFilter::kHann, 0).tableLength (), 0);
}

TEST (MWindowFilter, ApplyRebuildsOnANewCount)
{
	MWindowFilter filter;
	EXPECT_EQ (filter.getSize (), 2048);
	EXPECT_EQ (filter.getWindowType (), MWindowFilter::kHamming);
	std::vector<float> block (5, 2.f);
	// The count of 5 differs from the 2048 the table was built for, so it is rebuilt before
	// multiplying: 2 * 0.08 = 0.16 at the edge and 2 * 1 in the middle.
	EXPECT_TRUE (filter.apply (block.data (), block.data (), 5));  // in place
	EXPECT_EQ (filter.getSize (), 5);
	EXPECT_FLOAT_EQ (block[0], 0.16f);
	EXPECT_FLOAT_EQ (block[2], 2.f);
	filter.setWindowTypeField (MWindowFilter::kHann);  // the table follows only at a rebuild
	std::vector<float> out (5);
	// The count is still 5, so no rebuild happens and the Hamming table is applied a second time;
	// a Hann table would give 0 here.
	filter.apply (block.data (), out.data (), 5);
	EXPECT_FLOAT_EQ (out[0], float (0.08) * 0.16f);
	// setWindowType compares with the field, which already says Hann, and returns false. Putting
	// another type into the field first makes the next call see a change and rebuild.
	EXPECT_FALSE (filter.setWindowType (MWindowFilter::kHann));
	filter.setWindowTypeField (MWindowFilter::kRectangular);
	EXPECT_TRUE (filter.setWindowType (MWindowFilter::kHann));
	EXPECT_EQ (filter.at (0), 0.);
	std::vector<float> empty;
	// An empty vector's data pointer may be null, so a count of 0 has to succeed without reading
	// it.
	EXPECT_TRUE (filter.apply (empty.data (), empty.data (), 0));
}

// Plain direct form: y[n] = sum b_k x[n-k] - sum a_k y[n-k].
std::vector<double> iirDirectForm (const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& x)
{
	std::vector<double> y (x.size ());
	for (size_t n = 0; n < x.size (); n++)
	{
		double sum = 0;
		// The k <= n test takes every sample before the first as 0.
		for (size_t k = 0; k < b.size () && k <= n; k++)
			sum += b[k] * x[n - k];
		// Starts at 1 because a[0] is taken to be 1 and is not divided out.
		for (size_t k = 1; k < a.size () && k <= n; k++)
			sum -= a[k] * y[n - k];
		y[n] = sum;
	}
	return y;
}

TEST (SparseIirFilter, MatchesTheDirectForm)
{
	SparseIirFilter first;
	// This is y[n] = x[n] + 0.5 * y[n-1], so an impulse gives 1, 0.5, 0.25 and so on. Powers of
	// two are exact in a double, which allows the exact comparison below.
	const double a1[] = {1, -0.5}, b1[] = {1, 0};
	ASSERT_TRUE (first.init (1, a1, b1));
	EXPECT_FALSE (first.isSparse ());
	std::vector<double> impulse (8, 0.);
	impulse[0] = 1;
	for (size_t n = 0; n < impulse.size (); n++)
		EXPECT_EQ (first.process (impulse[n]), std::ldexp (1., -int (n)));

	SparseIirFilter comb;
	std::vector<double> a10 (11, 0.), b10 (11, 0.);
	a10[0] = 1;
	b10[0] = 1;
	// With only taps 0 and 10 set, the impulse comes back once at half size, ten samples later.
	b10[10] = 0.5;
	ASSERT_TRUE (comb.init (10, a10.data (), b10.data ()));
	EXPECT_TRUE (comb.isSparse ());
	std::vector<double> longImpulse (25, 0.);
	longImpulse[0] = 1;
	for (size_t n = 0; n < longImpulse.size (); n++)
		EXPECT_EQ (comb.process (longImpulse[n]), n == 0 ? 1. : n == 10 ? 0.5 : 0.) << n;

	// Random filters of several orders, dense and sparse, against the plain
	// loop over a random signal.
	std::mt19937 random (7);
	std::uniform_real_distribution<double> uniform (-1, 1);
	std::vector<double> signal (300);
	for (double& v : signal)
		v = uniform (random);
	for (int32 order : {1, 2, 3, 7, 16})
		for (bool thin : {false, true})
		{
			std::vector<double> a (size_t (order) + 1, 0.), b (size_t (order) + 1, 0.);
			a[0] = 1;
			for (int32 k = 0; k <= order; k++)
			{
				// Thin filters keep every fifth feed-forward tap and the last one, but just the
				// last feedback tap, so long runs of zeros have to be stepped over correctly.
				if (!thin || k % 5 == 0 || k == order)
					b[size_t (k)] = uniform (random);
				// Each feedback coefficient stays within 0.9 / order, so their absolute sum stays
				// within 0.9. That keeps the filter stable, and rounding differences cannot grow
				// past the tolerance over 300 samples.
				if (k > 0 && (!thin || k == order))
					a[size_t (k)] = uniform (random) * 0.9 / order;
			}
			SparseIirFilter filter;
			ASSERT_TRUE (filter.init (order, a.data (), b.data ()));
			std::vector<double> expected = iirDirectForm (a, b, signal);
			for (size_t n = 0; n < signal.size (); n++)
				ASSERT_NEAR (filter.process (signal[n]), expected[n], 1e-9) << order << (thin ? " thin" : "") << " at " << n;
		}
}

TEST (SparseIirFilter, StateFlagsAndBank)
{
	SparseIirFilter filter;
	const double a[] = {1, -0.25, 0.1}, b[] = {0.5, 0.2, 0.1};
	EXPECT_FALSE (filter.init (0, a, b));
	ASSERT_TRUE (filter.init (2, a, b));
	filter.process (1);
	filter.process (0.5);
	const double values[] = {3, 4, 5};
	filter.setState (values);
	EXPECT_EQ (filter.getState (), (std::vector<double> {3, 4, 5}));
	// From state 3, 4, 5 the output is 3 + 0.5 * 1 = 3.5. Entry 1 then moves to entry 0 and gains
	// 0.2 * 1 + 0.25 * 3.5, giving 5.075.
	filter.process (1);
	// Entry 0 is the next output's partial sum.
	std::vector<double> state = filter.getState ();
	EXPECT_DOUBLE_EQ (state[0], 4 + 0.2 - 3.5 * -0.25);
	EXPECT_TRUE (filter.isReady ());
	double out = 0;
	// Taking the output clears the ready flag until the next sample is processed.
	filter.takeOutput (out);
	EXPECT_EQ (out, 3.5);
	EXPECT_FALSE (filter.isReady ());
	filter.process (0);
	EXPECT_TRUE (filter.isReady ());
	filter.reset ();
	EXPECT_EQ (filter.getState (), (std::vector<double> {0, 0, 0}));

	SparseIirFilterBank bank;
	const double a2[] = {1, 0.5, 0}, b2[] = {2, 0, 0};
	const double* as[] = {a, a2};
	const double* bs[] = {b, b2};
	ASSERT_TRUE (bank.init (2, 2, as, bs));
	bank.process (1);
	EXPECT_TRUE (bank.isReady (1));
	// One input feeds both bands, so from zero state they give 0.5 * 1 and 2 * 1. The call clears
	// the flags of both.
	EXPECT_EQ (bank.takeOutputs (), (std::vector<double> {0.5, 2}));
	EXPECT_FALSE (bank.isReady (0));
	bank.process (0);
	// The second band gives 2 * 0 - 0.5 * 2 = -1.
	EXPECT_EQ (bank.takeOutput (1), -1);
	bank.resetAll ();
	EXPECT_EQ (bank.getState (0), (std::vector<double> {0, 0, 0}));
	const double* missing[] = {a, nullptr};
	// A null coefficient pointer fails the call and leaves the bank empty; the two bands set up
	// before are gone.
	EXPECT_FALSE (bank.init (2, 2, missing, bs));
	EXPECT_EQ (bank.getCount (), 0);
}

} // namespace

TEST (SparseIirFilterBank, BandsSideBySideGiveTheFiltersOwnResults)
{
	// Dense biquads run band beside band; a sparse one (a single feed-forward
	// tap) keeps the bank on its filters. Either way every output and state
	// equals the lone filter's, bit for bit, across a state set midway; so
	// do a second bank's taken in the same call as the sample (whole and
	// part groups: nothing written past the last band).
	const double a0[] = {1, -1.6, 0.8}, b0[] = {0.2, 0.3, 0.1};
	const double a1[] = {1, 0.3, -0.2}, b1[] = {1.1, -0.4, 0.25};
	const double sparseA[] = {0, 0, 0}, sparseB[] = {0, 0, 0.5}; // a0 is never read
	struct Case
	{
		const char* name;
		std::vector<const double*> as, bs;
		bool sideBySide;
	};
	const Case cases[] = {
	    {"dense biquads", {a0, a1, a0}, {b0, b1, b1}, true},
	    {"dense biquads over two groups", {a0, a1, a0, a1, a0, a1}, {b0, b1, b1, b0, b0, b1}, true},
	    {"with a sparse one", {a0, sparseA}, {b0, sparseB}, false},
	};
	std::mt19937 random (3);
	std::uniform_real_distribution<double> uniform (-1, 1);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const int32 count = int32 (c.as.size ());
		SparseIirFilterBank bank, fused;
		ASSERT_TRUE (bank.init (count, 2, c.as.data (), c.bs.data ()));
		ASSERT_TRUE (fused.init (count, 2, c.as.data (), c.bs.data ()));
		EXPECT_EQ (bank.runsBandsSideBySide (), c.sideBySide);
		std::vector<SparseIirFilter> alone ((size_t)count);
		for (int32 i = 0; i < count; i++)
			ASSERT_TRUE (alone[size_t (i)].init (2, c.as[size_t (i)], c.bs[size_t (i)]));
		const double state[] = {0.25, -0.5, 0.75};
		std::vector<double> outputs ((size_t)count);
		// One guard value past the last band.
		std::vector<double> fusedOutputs ((size_t)count + 1);
		for (int32 n = 0; n < 200; n++)
		{
			// By now every band holds history from random input, so setting band 1 alone also
			// shows that its neighbours keep their own state.
			if (n == 100)
			{
				bank.setState (1, state);
				fused.setState (1, state);
				alone[1].setState (state);
			}
			const double x = uniform (random);
			bank.process (x);
			bank.takeOutputs (outputs.data ());
			// Written again before each call, so a write past the last band is caught at the
			// sample that caused it.
			fusedOutputs[size_t (count)] = 99;
			fused.processAndTakeOutputs (x, fusedOutputs.data ());
			ASSERT_EQ (fusedOutputs[size_t (count)], 99) << "at " << n;
			for (int32 i = 0; i < count; i++)
			{
				// process advances the lone filter by this sample, so it has to run before the
				// states are compared below. The comparison is exact, so a change in the order of
				// the bank's arithmetic can fail it.
				ASSERT_EQ (outputs[size_t (i)], alone[size_t (i)].process (x)) << "band " << i << " at " << n;
				ASSERT_EQ (bank.getState (i), alone[size_t (i)].getState ()) << "band " << i << " at " << n;
				ASSERT_EQ (fusedOutputs[size_t (i)], outputs[size_t (i)]) << "band " << i << " at " << n;
				ASSERT_EQ (fused.getState (i), bank.getState (i)) << "band " << i << " at " << n;
				EXPECT_FALSE (bank.isReady (i));
				EXPECT_FALSE (fused.isReady (i));
			}
		}
		// Clears one band only; band 1 must still match its lone filter.
		bank.reset (0);
		EXPECT_EQ (bank.getState (0), (std::vector<double> {0, 0, 0}));
		EXPECT_EQ (bank.getState (1), alone[1].getState ());
	}
}
