/*
 * Exercises the panner processor and its edit controller directly, with no host between: gain
 * rules, stored state, bus arrangements, audio blocks, silence marks, settled blocks, allocation
 * and registration. The fixture owns one initialized processor per test, and its helpers assert
 * that each set-up call succeeds. PannerBlock supplies the sample memory and the process structure
 * for a block, with prefilled outputs so that untouched samples can be told apart. PannerFeatures
 * puts an application with a chosen balance-only feature in place for one scope. Within a test the
 * processor keeps its arrangement, state and gains from step to step, so the order of the steps is
 * part of what is checked.
 */
#include "plugins/builtin/kpxplugpanner.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/plugininstance.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each TEST_F, so no arrangement, state or gain passes from
// one test to another.
struct KpxPlugPannerBlocks : ::testing::Test
{
	// True only when this fixture started the primitive modules. TearDown stops them in that case
	// alone and leaves modules that were already there running.
	bool madePrimitives = false;
	IPtr<Kpx::KpxPlugPanner> panner;

	void SetUp () override
	{
		// The short-circuit matters: when the primitives exist already, startPrimitiveModules is
		// not called and the flag stays false.
		madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
		panner = IPtr<Kpx::KpxPlugPanner>::adopt (new Kpx::KpxPlugPanner);
		ASSERT_EQ (panner->initialize (nullptr), kResultOk);
	}
	void TearDown () override
	{
		// The reverse of SetUp: the processor is terminated and let go before the primitive
		// modules stop.
		panner->terminate ();
		panner = nullptr;
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	// An ASSERT inside a helper ends only the helper. The calling test goes on with the failure
	// recorded, so later failures in the same test may be consequences of this one.
	void arrange (Kpx::SpeakerArrangement in, Kpx::SpeakerArrangement out)
	{
		// The call can write the arrangement it settled on through its pointers, which is why it
		// gets the addresses of the local copies. A proposal that is narrowed answers kResultFalse
		// and would fail here, so tests use this helper only with arrangements that are taken as
		// proposed.
		ASSERT_EQ (panner->setBusArrangements (&in, 1, &out, 1), kResultOk);
	}
	void setup (int32 maxBlock, double rate = 44100.)
	{
		Kpx::ProcessSetup setup {0, 0, maxBlock, 0, rate};
		ASSERT_EQ (panner->setupProcessing (setup), kResultOk);
	}
	void setState (float pan, float pan2, int32 law, int32 mode, int32 bypass)
	{
		FMemoryStream stream;
		Kpx::writePannerState (&stream, {pan, pan2, law, mode, bypass});
		// Writing leaves the position behind the record, so the stream goes back to its start
		// before setState reads it.
		stream.rewind ();
		ASSERT_EQ (panner->setState (&stream), kResultOk);
	}
};

/** Buffers of one block: inputs filled with given values, outputs with 9. */
struct PannerBlock
{
	std::vector<std::vector<float>> inChannels, outChannels;
	std::vector<float*> inPointers, outPointers;
	Kpx::AudioBusBuffers in {}, out {};
	Kpx::ProcessData data {};

	// The bus structures point into this object's vectors and data points at its in and out
	// members. A copied block would still refer to the first one, so tests build each block in
	// place.
	PannerBlock (std::vector<float> inputs, int32 outputs, int32 samples)
	{
		// Each element of inputs makes one channel filled with that value: {0.5f, 0.25f} with 8
		// samples gives two input channels of 8 samples.
		for (float v : inputs)
			inChannels.emplace_back ((size_t)samples, v);
		for (int32 c = 0; c < outputs; c++)
			outChannels.emplace_back ((size_t)samples, 9.f);
		for (auto& c : inChannels)
			inPointers.push_back (c.data ());
		for (auto& c : outChannels)
			outPointers.push_back (c.data ());
		in.numChannels = (int32)inChannels.size ();
		in.channelBuffers32 = inPointers.data ();
		out.numChannels = outputs;
		out.channelBuffers32 = outPointers.data ();
		data.numSamples = samples;
		// There is one bus each way in each block. A test that needs parameter changes sets
		// data.inputParameterChanges itself after construction.
		data.numInputs = data.numOutputs = 1;
		data.inputs = &in;
		data.outputs = &out;
	}
	float at (int32 channel, int32 sample) const { return outChannels[(size_t)channel][(size_t)sample]; }
};

// The feature applies while the object lives, so it has to be built before the setState or
// controller initialization that should see it.
struct PannerFeatures
{
	struct App : UApplication
	{
		App () : UApplication (1, "Panner Features") {}
	};
	IPtr<App> application = IPtr<App>::adopt (new App);
	explicit PannerFeatures (float onlyBalance)
	{
		const UFeature table[] = {{"ONLY_STEREO_BALANCE", onlyBalance}};
		application->setFeatures (table, 1);
	}
};

} // namespace

// The gain functions are called on the class, without a processor: mode, law and position alone
// decide the result, so no fixture is needed.
TEST (KpxPlugPanner, GainsFollowTheLaws)
{
	struct Case
	{
		int32 mode, law;
		float p, left, right;
	};
	// Worked out in float, as the expected gains are: a quarter of the way over a quarter circle
	// gives a cosine of about 0.92388 and a sine of about 0.38268.
	const float cosQuarter = std::cos ((float)(0.25 * M_PI * 0.5));
	const float sinQuarter = std::sin ((float)(0.25 * M_PI * 0.5));
	// Law 1 is linear on both sides of its centre band. At 0.25 the right gain is 0.25 * 1.4142135
	// = 0.35355338 and the left is 1 - 0.25 * 0.58578646 = 0.8535534; at 0.75 the two values
	// change sides. The 0 dB rule keeps the near side at 1 and gives the far side twice its
	// distance: position 0.25 gives 1 and 0.5, and 0.9 gives 0.2 and 1.
	const Case cases[] = {
	    // the centre band of law 1
	    {4, 1, 0.5f, 0.70710677f, 0.70710677f},
	    {4, 1, 0.4999f, 0.70710677f, 0.70710677f},
	    {4, 1, 0.5001f, 0.70710677f, 0.70710677f},
	    {4, 1, 0.25f, 0.8535534f, 0.35355338f},
	    {4, 1, 0.75f, 1.4142135f * 0.25f, 0.58578646f * 0.75f + 0.41421354f},
	    // edges under every law
	    {4, 0, 0.f, 1.f, 0.f},
	    {4, 1, 0.f, 1.f, 0.f},
	    {4, 2, 0.f, 1.f, 0.f},
	    {4, 3, 0.f, 1.f, 0.f},
	    {4, 4, 0.f, 1.f, 0.f},
	    {4, 0, 1.f, 0.f, 1.f},
	    {4, 1, 1.f, 0.f, 1.f},
	    {4, 2, 1.f, 0.f, 1.f},
	    {4, 3, 1.f, 0.f, 1.f},
	    {4, 4, 1.f, -4.371139e-8f, 1.f},
	    // centres and quarter points
	    {4, 0, 0.5f, 0.5f, 0.5f},
	    {4, 0, 0.25f, 0.75f, 0.25f},
	    {4, 2, 0.5f, 1.f, 1.f},
	    {4, 2, 0.75f, 0.5f, 1.f},
	    {4, 3, 0.5f, 0.59460354f, 0.59460354f},
	    {4, 3, 0.25f, 1.f - 0.8107929f * 0.25f, 1.1892071f * 0.25f},
	    {4, 4, 0.5f, 0.70710677f, 0.70710677f},
	    {4, 4, 0.25f, cosQuarter, sinQuarter},
	    {4, 7, 0.25f, 1.f, 0.5f}, // an unknown law takes the 0 dB rule
	    // balance takes the 0 dB rule whatever the law
	    {2, 0, 0.25f, 1.f, 0.5f},
	    {2, 1, 0.25f, 1.f, 0.5f},
	    {2, 4, 0.25f, 1.f, 0.5f},
	    {2, 3, 0.9f, 2.f * (1.f - 0.9f), 1.f},
	};
	for (const Case& c : cases)
	{
		Kpx::PanGains g = Kpx::KpxPlugPanner::computePanGains (c.mode, c.law, c.p);
		// The comparison allows four units in the last place, not a fixed distance. That is why
		// law 4 at position 1 expects -4.371139e-8: half pi rounded to float lies a little above
		// the true value, so its cosine is slightly negative, and 0 would not match.
		EXPECT_FLOAT_EQ (g.left, c.left) << "mode " << c.mode << " law " << c.law << " p " << c.p;
		EXPECT_FLOAT_EQ (g.right, c.right) << "mode " << c.mode << " law " << c.law << " p " << c.p;
	}
	// Laws 0 to 3 are continuous into the centre band.
	for (int32 law : {0, 1, 3})
	{
		// The position 0.4998 is just beyond 0.4999, which still gives the exact centre gain in
		// the table above. Under law 1 the right gain there is about 0.70682 against 0.70711 at
		// the centre, well within the tolerance of 0.001.
		float c = Kpx::KpxPlugPanner::centreGain (law);
		Kpx::PanGains g = Kpx::KpxPlugPanner::computePanGains (4, law, 0.4998f);
		EXPECT_NEAR (g.left, c, 1e-3f) << law;
		EXPECT_NEAR (g.right, c, 1e-3f) << law;
	}
}

TEST_F (KpxPlugPannerBlocks, StateRecordAndShortRecords)
{
	FMemoryStream stream;
	ASSERT_EQ (panner->getState (&stream), kResultOk);
	// Five fields of four bytes each: pan at 0, pan2 at 4, law at 8, mode at 12 and bypass at 16.
	// The byte checks below rely on these offsets.
	ASSERT_EQ (stream.getSize (), 20);
	const uint8* bytes = (const uint8*)stream.getData ();
	EXPECT_EQ (bytes[8], 1); // law 1, little-endian
	EXPECT_EQ (bytes[12], 2); // balance
	EXPECT_EQ (panner->getState (nullptr), kInvalidArgument);
	EXPECT_EQ (panner->setState (nullptr), kInvalidArgument);

	// 12 bytes: pan, pan2, law kept; mode and bypass 0.
	FMemoryStream whole;
	// Mode and bypass are both 1 in the full record. Cutting it after 12 bytes drops them, so the
	// zeros expected below come from the short read and not from the record.
	Kpx::writePannerState (&whole, {0.25f, 0.75f, 3, 1, 1});
	FMemoryStream shortRecord (whole.getData (), 12);
	ASSERT_EQ (panner->setState (&shortRecord), kResultOk);
	Kpx::PannerState s = panner->getPannerState ();
	EXPECT_EQ (s.pan, 0.25f);
	EXPECT_EQ (s.pan2, 0.75f);
	EXPECT_EQ (s.panLaw, 3);
	EXPECT_EQ (s.stereoMode, 0);
	EXPECT_EQ (s.bypass, 0);
	// No arrangement was set in this test, so this is the mode under the processor's initial
	// layout. The stereo mode read from the record counts at once, without a process call in
	// between.
	EXPECT_EQ (panner->getProcessMode (), Kpx::KpxPlugPanner::kDual);

	{
		// With the feature on, the same 12 bytes read differently: the mode becomes balance and
		// pan goes to the centre, while pan2 keeps its stored 0.75. The inner scope ends the
		// feature before the next step.
		PannerFeatures balanceOnly (1.f);
		FMemoryStream again (whole.getData (), 12);
		ASSERT_EQ (panner->setState (&again), kResultOk);
		EXPECT_EQ (panner->getPannerState ().stereoMode, 2);
		EXPECT_EQ (panner->getPannerState ().pan, 0.5f);
		EXPECT_EQ (panner->getPannerState ().pan2, 0.75f);
	}

	// A stored mode outside the three stereo modes processes as balance.
	setState (0.5f, 0.5f, 1, 57, 0);
	EXPECT_EQ (panner->getProcessMode (), Kpx::KpxPlugPanner::kBalance);
}

TEST_F (KpxPlugPannerBlocks, ArrangementsChooseTheMode)
{
	struct Case
	{
		Kpx::SpeakerArrangement in, out;
		tresult result;
		// The output arrangement found after the call. It differs from the proposal in just the
		// rows that answer kResultFalse.
		Kpx::SpeakerArrangement taken;
		int32 mode;
	};
	// kResultFalse here still changes the layout: mono with 0x3F proposed leaves out at 0x4 and
	// the processor in mode 6. Mode 2 for stereo to stereo is the balance mode of the untouched
	// initial state.
	const Case cases[] = {
	    {0x80000, 0x3F, kResultFalse, 0x4, 6}, // 5.1 output narrowed to the centre
	    {0x80000, 0xB, kResultFalse, 0x3, 4},  // left, right, LFE to left and right
	    {0x80000, 0x3, kResultOk, 0x3, 4},
	    {0x80000, 0xC, kResultOk, 0xC, 4},     // centre and LFE accepted as a pair
	    {0x80000, 0x4, kResultOk, 0x4, 6},
	    {0x3, 0x3, kResultOk, 0x3, 2},
	    {0x3, 0x80000, kResultOk, 0x80000, 8},
	    {0x3, 0x3F, kResultOk, 0x3F, 7},
	    {0x3F, 0x80000, kResultOk, 0x80000, 9},
	    {0x3F, 0x3F, kResultOk, 0x3F, 7},
	};
	// The rows share one processor, so each row also shows that its mode follows from its own
	// arrangement and not from the one before.
	for (const Case& c : cases)
	{
		Kpx::SpeakerArrangement in = c.in, out = c.out;
		EXPECT_EQ (panner->setBusArrangements (&in, 1, &out, 1), c.result) << std::hex << c.in << " " << c.out;
		EXPECT_EQ (out, c.taken) << std::hex << c.in << " " << c.out;
		EXPECT_EQ (panner->getProcessMode (), c.mode) << std::hex << c.in << " " << c.out;
	}
	// Two input buses are refused and nothing changes.
	Kpx::SpeakerArrangement two[2] = {0x80000, 0x80000}, stereo = 0x3;
	EXPECT_EQ (panner->setBusArrangements (two, 2, &stereo, 1), kResultFalse);
	Kpx::SpeakerArrangement got = 0;
	panner->getBusArrangement (Kpx::kInput, 0, got);
	// 0x3F is the input of the table's last row, which the refused call left in place.
	EXPECT_EQ (got, 0x3F);
	// No output bus leaves no layout.
	EXPECT_EQ (panner->setBusArrangements (&stereo, 1, nullptr, 0), kResultOk);
	EXPECT_EQ (panner->getProcessMode (), Kpx::KpxPlugPanner::kNoLayout);

	// Rates that are not positive numbers leave no ramp.
	for (auto [block, rate, ramp] :
	     {std::tuple {512, 44100., 440}, {256, 44100., 256}, {1, 44100., 0}, {30, 44100., 28}, {512, 0., 0},
	      {512, std::nan (""), 0}, {-5, 48000., 0}})
	{
		// For a positive block limit the expected ramp is a multiple of four no longer than the
		// block: 30 gives 28 and 1 gives 0. At 44100 a block of 512 is long enough for the full
		// 440 samples, while 256 cuts the ramp to 256.
		setup (block, rate);
		EXPECT_EQ (panner->getRampLength (), ramp) << block;
	}
}

TEST_F (KpxPlugPannerBlocks, MonoPansThroughTheRampAndJumpsAtTheNextBlock)
{
	arrange (0x80000, 0x3);
	setup (512);
	// Activating first puts the gains at the centre. The state set afterwards moves only the
	// target, so the block below has to ramp towards it.
	panner->setActive (true); // centre, law 1
	setState (0.f, 0.5f, 1, 2, 0);
	PannerBlock block ({1.f}, 2, 64);
	ASSERT_EQ (panner->process (block.data), kResultOk);
	const float c = 0.70710677f;
	// The step is spread over the full ramp of 440 samples although the block has only 64. Left
	// rises by about 0.000666 per sample and ends the block near 0.7497, far from its target of 1.
	// The step is divided in double and then narrowed to float.
	const float stepL = (float)(((double)1.f - (double)c) / 440.0);
	const float stepR = (float)(((double)0.f - (double)c) / 440.0);
	float l = c, r = c;
	// The input is 1, so each output sample is the gain itself. Adding the step again and again
	// carries the float rounding along from sample to sample.
	for (int32 i = 0; i < 64; i++, l += stepL, r += stepR)
	{
		ASSERT_FLOAT_EQ (block.at (0, i), l) << i;
		ASSERT_FLOAT_EQ (block.at (1, i), r) << i;
	}
	EXPECT_EQ (block.out.silenceFlags, 0u);
	// The rest of the change is a jump: the next block starts at the target.
	PannerBlock next ({0.5f}, 2, 64);
	ASSERT_EQ (panner->process (next.data), kResultOk);
	EXPECT_EQ (next.at (0, 0), 0.5f);
	EXPECT_EQ (next.at (1, 0), 0.f);

	// With bypass on, law 0 gives half level on both sides.
	setState (0.f, 0.5f, 0, 2, 1);
	PannerBlock ramped ({0.8f}, 2, 16);
	ASSERT_EQ (panner->process (ramped.data), kResultOk); // ramps from full left
	// Left starts at gain 1 and moves towards 0.5 by 0.5 / 440 per sample, so sample 1 is still
	// near 0.799. Starting at the target would give 0.4.
	EXPECT_GT (ramped.at (0, 1), 0.4f);
	PannerBlock bypassed ({0.8f}, 2, 16);
	ASSERT_EQ (panner->process (bypassed.data), kResultOk);
	for (int32 i = 0; i < 16; i++)
	{
		// The stored pan is hard left, but bypass uses the centre gains of law 0: 0.8 * 0.5 = 0.4
		// on both sides.
		EXPECT_EQ (bypassed.at (0, i), 0.4f);
		EXPECT_EQ (bypassed.at (1, i), 0.4f);
	}
}

TEST_F (KpxPlugPannerBlocks, StereoModesAndFolds)
{
	// A queue for parameter 101 at 0.3 gives the combined mode.
	KpxParameterChanges changes;
	changes.resize (4);
	int32 index = 0;
	changes.addParameterData (Kpx::KpxPlugPanner::kStereoModeId, index)->addPoint (0, 0.3, index);
	changes.addParameterData (Kpx::KpxPlugPanner::kPanId, index)->addPoint (0, 0.0, index);
	changes.addParameterData (Kpx::KpxPlugPanner::kPan2Id, index)->addPoint (3, 1.0, index);
	arrange (0x3, 0x3);
	// setProcessing restarts the gains. Without it they would move from their earlier values, and
	// exact results could not be expected within eight samples.
	panner->setProcessing (true);
	PannerBlock block ({0.5f, 0.25f}, 2, 8);
	block.data.inputParameterChanges = &changes;
	ASSERT_EQ (panner->process (block.data), kResultOk);
	EXPECT_EQ (panner->getProcessMode (), Kpx::KpxPlugPanner::kCombined);
	EXPECT_EQ (panner->getPannerState ().stereoMode, 1);
	// left input fully left, right input fully right under law 1
	EXPECT_FLOAT_EQ (block.at (0, 7), 0.5f);
	EXPECT_FLOAT_EQ (block.at (1, 7), 0.25f);

	// Balance at 0.25: the left side stays, the right at half.
	setState (0.25f, 0.5f, 1, 2, 0);
	panner->setProcessing (true);
	PannerBlock balance ({0.5f, 0.5f}, 2, 8);
	ASSERT_EQ (panner->process (balance.data), kResultOk);
	EXPECT_EQ (balance.at (0, 3), 0.5f);
	EXPECT_EQ (balance.at (1, 3), 0.25f);

	// Stereo folded to mono with law 0 at the centre.
	arrange (0x3, 0x80000);
	setState (0.5f, 0.5f, 0, 2, 0);
	panner->setProcessing (true);
	PannerBlock fold ({0.5f, 0.25f}, 1, 8);
	ASSERT_EQ (panner->process (fold.data), kResultOk);
	// Law 0 gives 0.5 to each side at the centre: 0.5 * 0.5 + 0.25 * 0.5 = 0.375.
	EXPECT_EQ (fold.at (0, 5), 0.375f);

	// Six channels averaged into one.
	arrange (0x3F, 0x80000);
	PannerBlock average ({1.f, 2.f, 3.f, 0.f, 0.f, 0.f}, 1, 8);
	ASSERT_EQ (panner->process (average.data), kResultOk);
	// The three zero channels count in the divisor: (1 + 2 + 3) / 6 = 1.
	EXPECT_FLOAT_EQ (average.at (0, 2), 1.f);
	EXPECT_EQ (average.out.silenceFlags, 0u);
}

// The settled block: once a gain mode's block has run and nothing moved its
// gains, processSettled gives what process gives, bit for bit, over varying
// samples (the mode's constant loop alone); a parameter change, a reset, a
// state, an arrangement or a set-up in between, or a mode without gains,
// answers false and writes nothing until a full block settled the gains.
TEST_F (KpxPlugPannerBlocks, SettledBlocksGiveTheFullBlocksSamples)
{
	struct Case
	{
		const char* what;
		Kpx::SpeakerArrangement in, out;
		Kpx::PannerState state;
		// Whether the arrangement leads to a mode with gains; without gains processSettled is
		// expected to refuse each time.
		bool settles;
	};
	const Case cases[] = {
	    {"mono to stereo at the centre, -3 dB", 0x80000, 0x3, {0.5f, 0.5f, 1, 2, 0}, true},
	    {"mono to stereo hard left, equal power", 0x80000, 0x3, {0.f, 0.5f, 4, 2, 0}, true},
	    {"mono to stereo bypassed", 0x80000, 0x3, {0.3f, 0.5f, 0, 2, 1}, true},
	    {"stereo balance off the centre", 0x3, 0x3, {0.3f, 0.5f, 1, 2, 0}, true},
	    {"stereo balance at the centre, 0 dB (unity)", 0x3, 0x3, {0.5f, 0.5f, 2, 2, 0}, true},
	    {"stereo dual, both pans off the centre", 0x3, 0x3, {0.2f, 0.9f, 3, 0, 0}, true},
	    {"stereo combined", 0x3, 0x3, {0.7f, 0.1f, 1, 1, 0}, true},
	    {"stereo folded to mono", 0x3, 0x80000, {0.35f, 0.5f, 4, 2, 0}, true},
	    {"mono through: no gains", 0x80000, 0x80000, {0.5f, 0.5f, 1, 2, 0}, false},
	    {"six channels averaged: no gains", 0x3F, 0x80000, {0.5f, 0.5f, 1, 2, 0}, false},
	};
	// The phase runs on from block to block, and the channel shifts both phase and level. Samples
	// kept from another block or taken from the wrong channel would therefore not compare equal.
	auto samplesOf = [] (int32 block, int32 channel, int32 i) {
		return float (std::sin ((block * 64 + i) * 0.37 + channel)) * (channel + 1.5f);
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		arrange (c.in, c.out);
		setup (64, 48000.);
		setState (c.state.pan, c.state.pan2, c.state.panLaw, c.state.stereoMode, c.state.bypass);
		// Activation and the restart come last, so that arrangement, rate and state are all in
		// force when the gains are set from them.
		panner->setActive (true);
		panner->setProcessing (true);
		const int32 ins = c.in == 0x80000 ? 1 : c.in == 0x3 ? 2 : 6, outs = c.out == 0x80000 ? 1 : 2;
		auto fill = [&] (PannerBlock& block, int32 b) {
			for (int32 ch = 0; ch < ins; ch++)
				for (int32 i = 0; i < 64; i++)
					block.inChannels[(size_t)ch][(size_t)i] = samplesOf (b, ch, i);
		};
		// The reference: every block the full one (the first settles the reset).
		std::vector<std::vector<float>> full;
		PannerBlock first (std::vector<float> ((size_t)ins, 0.f), outs, 64);
		fill (first, 0);
		ASSERT_EQ (panner->process (first.data), kResultOk);
		// One full block after the restart is enough to settle a mode with gains, since no ramp is
		// left to run.
		EXPECT_EQ (panner->isSettled (), c.settles);
		for (int32 b = 1; b < 4; b++)
		{
			PannerBlock block (std::vector<float> ((size_t)ins, 0.f), outs, 64);
			fill (block, b);
			if (b == 2)
			{
				// Settled: the same samples as the full block of the same input.
				PannerBlock settled (std::vector<float> ((size_t)ins, 0.f), outs, 64);
				fill (settled, b);
				// processSettled takes bare channel pointers and counts, with no ProcessData, so
				// parameter changes and silence flags cannot reach it.
				const tresult answer =
				    panner->processSettled (settled.inPointers.data (), ins, settled.outPointers.data (), outs, 64);
				ASSERT_EQ (answer, c.settles ? kResultTrue : kResultFalse);
				if (!c.settles)
				{
					for (const auto& channel : settled.outChannels)
						EXPECT_EQ (std::count (channel.begin (), channel.end (), 9.f), 64) << "nothing written";
					continue;
				}
				// The full block runs second, on the same input. If processSettled had moved a
				// gain, the comparison below would fail.
				ASSERT_EQ (panner->process (block.data), kResultOk);
				// Comparing bytes also tells 0 from -0, which a float comparison would treat as
				// equal.
				for (int32 ch = 0; ch < outs; ch++)
					EXPECT_EQ (std::memcmp (block.outChannels[(size_t)ch].data (), settled.outChannels[(size_t)ch].data (),
					                        64 * sizeof (float)),
					           0)
					    << "output " << ch;
			}
			else
				ASSERT_EQ (panner->process (block.data), kResultOk);
		}
		if (!c.settles)
			continue;
		// Whatever may move the gains leaves the settled block until a full
		// block ran: a change handed in, a reset, a state, a set-up.
		PannerBlock probe (std::vector<float> ((size_t)ins, 0.25f), outs, 64);
		// One probe serves all these calls. When a call answers false, the samples in it are still
		// those of the last call that succeeded.
		auto settledNow = [&] {
			return panner->processSettled (probe.inPointers.data (), ins, probe.outPointers.data (), outs, 64) == kResultTrue;
		};
		// The state move keeps the case's stereo mode but changes pan, law and bypass. Moves stay
		// in force for the rounds after them: from the second on, pan is 0.1 under law 1, and from
		// the third on the rate is 44100.
		const std::function<void ()> moves[] = {
		    [&] { panner->setProcessing (true); },
		    [&] { setState (0.1f, 0.5f, 1, c.state.stereoMode, 0); },
		    [&] { setup (64, 44100.); },
		    [&] { panner->setActive (true); },
		    [&] { arrange (c.in, c.out); },
		};
		for (const auto& move : moves)
		{
			// This full block settles whatever the previous move left open, so that each move
			// starts from a settled processor.
			PannerBlock settle (std::vector<float> ((size_t)ins, 0.25f), outs, 64);
			ASSERT_EQ (panner->process (settle.data), kResultOk);
			ASSERT_TRUE (settledNow ());
			move ();
			EXPECT_FALSE (settledNow ());
			EXPECT_EQ (std::count (probe.outChannels[0].begin (), probe.outChannels[0].end (), 9.f), 0)
			    << "the last settled block's samples stay";
		}
		// A full block with a pan change ramps to the new gains; the settled
		// block after it is at those gains, as the full block would be.
		KpxParameterChanges changes;
		changes.resize (2);
		int32 index = 0;
		// The state move above switched bypass off, so this pan change reaches the gains in the
		// bypassed case as well.
		changes.addParameterData (Kpx::KpxPlugPanner::kPanId, index)->addPoint (0, 0.8, index);
		PannerBlock moved (std::vector<float> ((size_t)ins, 0.25f), outs, 64);
		moved.data.inputParameterChanges = &changes;
		ASSERT_EQ (panner->process (moved.data), kResultOk);
		ASSERT_TRUE (settledNow ());
		PannerBlock reference (std::vector<float> ((size_t)ins, 0.25f), outs, 64);
		ASSERT_EQ (panner->process (reference.data), kResultOk);
		for (int32 ch = 0; ch < outs; ch++)
			EXPECT_EQ (reference.outChannels[(size_t)ch], probe.outChannels[(size_t)ch]);
	}
}

TEST_F (KpxPlugPannerBlocks, SilenceIsAnsweredWithoutComputing)
{
	arrange (0x80000, 0x3);
	PannerBlock silent ({0.5f}, 2, 8);
	// Bit 0 marks input channel 0 as silent although its samples are 0.5. Zeros in the output
	// therefore show that the mark decides and not the samples.
	silent.in.silenceFlags = 1;
	ASSERT_EQ (panner->process (silent.data), kResultOk);
	EXPECT_EQ (silent.at (0, 4), 0.f);
	EXPECT_EQ (silent.at (1, 4), 0.f);
	// The silent answer sets the 19 lowest bits, not just the two that belong to the channels of
	// this block.
	EXPECT_EQ (silent.out.silenceFlags, 0x7FFFFu);

	// One silent channel of a stereo pair does not silence the other.
	arrange (0x3, 0x3);
	panner->setProcessing (true);
	PannerBlock half ({0.f, 0.5f}, 2, 8);
	half.in.silenceFlags = 1;
	ASSERT_EQ (panner->process (half.data), kResultOk);
	EXPECT_EQ (half.at (1, 4), 0.5f);
	EXPECT_EQ (half.out.silenceFlags, 0u);

	// Channel by channel: each output follows its own input's mark.
	arrange (0x3, 0x3F);
	PannerBlock through ({0.f, 0.5f}, 6, 8);
	through.in.silenceFlags = 1;
	ASSERT_EQ (panner->process (through.data), kResultOk);
	EXPECT_EQ (through.at (0, 4), 0.f);
	EXPECT_EQ (through.at (1, 4), 0.5f);
	EXPECT_EQ (through.at (5, 4), 0.f);
	// 0x3D is binary 111101. Channel 0 follows its silent input, channels 2 to 5 have no input,
	// and only channel 1 carries sound.
	EXPECT_EQ (through.out.silenceFlags, 0x3Du);

	// Missing buffers.
	PannerBlock none ({0.5f}, 2, 8);
	// Without input buffers the block succeeds with silent output. Without output buffers there is
	// nowhere to write, and the answer is kResultFalse.
	none.in.channelBuffers32 = nullptr;
	ASSERT_EQ (panner->process (none.data), kResultOk);
	EXPECT_EQ (none.at (1, 0), 0.f);
	none.out.channelBuffers32 = nullptr;
	EXPECT_EQ (panner->process (none.data), kResultFalse);
	PannerBlock narrow ({0.5f, 0.5f}, 1, 8);
	arrange (0x3, 0x3);
	EXPECT_EQ (panner->process (narrow.data), kResultFalse); // one output channel for a stereo mode
}

TEST_F (KpxPlugPannerBlocks, BlocksAllocateNothing)
{
	// Without the trap the count would be 0 whatever process does, so its absence has to fail the
	// test before anything is measured.
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	arrange (0x80000, 0x3);
	setup (256);
	KpxParameterChanges changes;
	changes.resize (4);
	PannerBlock block ({0.5f}, 2, 256);
	block.data.inputParameterChanges = &changes;
	// The block and its queues are prepared before the count is reset, so the count covers the
	// loop alone.
	EngineTest::resetTrappedAllocations ();
	{
		KpxRealtimeScope audioThread;
		for (int32 i = 0; i < 50; i++)
		{
			changes.clear ();
			int32 index = 0;
			// Filling the queue is inside the scope too, so it may not allocate either. Pan steps
			// from 0.0 to 0.9 and starts over, so each block brings a value other than the last.
			changes.addParameterData (Kpx::KpxPlugPanner::kPanId, index)->addPoint (0, (i % 10) / 10.0, index);
			panner->process (block.data);
		}
	}
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
}

TEST (KpxPlugPanner, RegisteredAsASpatialModule)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// The start-up hooks do not run in this binary: register and remove.
	const bool registered = !registry->findById (Kpx::kPannerProcessorClassId.toTUID ());
	if (registered)
	{
		ASSERT_TRUE (registerPannerProcessorClass ());
		ASSERT_TRUE (registerPannerControllerClass ());
	}
	FComponentDescription* description = registry->findById (Kpx::kPannerProcessorClassId.toTUID ());
	ASSERT_NE (description, nullptr);
	EXPECT_EQ (String (description->subCategories), String ("Spatial"));
	EXPECT_EQ (String (description->version), String ("1.0.0.0"));
	EXPECT_EQ (String (description->sdkVersion), String ("KPX 3.5.1"));

	auto* component = KpxAudioComponent::createFromClass (Kpx::kPannerProcessorClassId);
	ASSERT_NE (component, nullptr);
	ASSERT_TRUE (component->initialize ());
	FUID controllerId;
	// The controller is created below from the class the component names, so the link between the
	// two classes is checked along with each class.
	ASSERT_TRUE (component->getControllerClassId (controllerId));
	EXPECT_EQ (controllerId, Kpx::kPannerControllerClassId);
	component->release ();
	auto* controller = KpxEditController::createFromClass (controllerId);
	ASSERT_NE (controller, nullptr);
	EXPECT_TRUE (controller->initialize ());
	controller->release ();
	if (registered)
	{
		registry->removeById (Kpx::kPannerProcessorClassId.toTUID ());
		registry->removeById (Kpx::kPannerControllerClassId.toTUID ());
	}
}

namespace {

// The zeroed buffer gives an empty string when the controller writes no text.
std::u16string pannerTextOf (Kpx::EditController& controller, Kpx::ParamID id, double value)
{
	Kpx::String128 text = {};
	controller.getParamStringByValue (id, value, text);
	return std::u16string (text);
}

// Initializes the controller at once, so a PannerFeatures that should count must exist before this
// call. The caller terminates the controller.
IPtr<Kpx::KpxPlugCtrlerPanner> makePannerController ()
{
	auto controller = IPtr<Kpx::KpxPlugCtrlerPanner>::adopt (new Kpx::KpxPlugCtrlerPanner);
	controller->initialize (nullptr);
	return controller;
}

} // namespace

TEST (KpxPlugCtrlerPanner, ParametersInOrderWithTheirFlags)
{
	for (float balanceOnly : {0.f, 1.f})
	{
		PannerFeatures features (balanceOnly);
		auto controller = makePannerController ();
		ASSERT_EQ (controller->getParameterCount (), 5);
		const Kpx::ParamID ids[] = {0, 3, 101, 100, 13};
		// flagsOn belongs to the run with the feature at 0 and flagsOff to the run with it at 1.
		// Balance alone takes bit 0 from ids 3 and 100 and leaves the other entries as they are.
		const int32 flagsOn[] = {1, 1, 0, 0x10001, 0}, flagsOff[] = {1, 0, 0, 0x10000, 0};
		const double values[] = {0.5, 0.5, 1.0, 0.0, 0.5};
		for (int32 i = 0; i < 5; i++)
		{
			Kpx::ParameterInfo info {};
			ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
			EXPECT_EQ (info.id, ids[i]) << i;
			EXPECT_EQ (info.flags, balanceOnly != 0.f ? flagsOff[i] : flagsOn[i]) << i;
			EXPECT_EQ (controller->getParamNormalized (ids[i]), values[i]) << i;
		}
		controller->terminate ();
	}
}

TEST (KpxPlugCtrlerPanner, TextsBothWays)
{
	auto controller = makePannerController ();
	struct Shown
	{
		Kpx::ParamID id;
		double value;
		const char16_t* text;
	};
	// Pan texts count from the centre in steps of 0.005: (0.5 - 0.25) * 200 = 50 gives L50. The
	// stereo mode goes to the nearest of three: 0.74 doubled is 1.48 and gives mode 1, while 0.75
	// gives 1.5 and rounds up to mode 2.
	const Shown shown[] = {
	    {0, 0.25, u"L50"}, {0, 0.0, u"L"},     {0, 0.5, u"C"},      {0, 0.995, u"R99"}, {3, 1.0, u"R"},
	    {13, 1.0, u"Equal Power"}, {13, 0.75, u"-4.5dB"}, {13, 0.0, u"-6dB"},
	    {101, 0.74, u"Stereo Combined Panner"}, {101, 0.75, u"Stereo Balance Panner"},
	    {101, 0.0, u"Stereo Dual Panner"},
	};
	for (const Shown& s : shown)
		EXPECT_EQ (pannerTextOf (*controller, s.id, s.value), std::u16string (s.text)) << s.id << " " << s.value;

	struct Read
	{
		const char16_t* text;
		double value;
	};
	// The way back divides by 200: L30 is 0.5 - 30 / 200 = 0.35. A minus sign means left, small
	// letters and a decimal comma are read, and R250 is held at 1.0.
	const Read reads[] = {{u"c", 0.5},   {u"L30", 0.35}, {u"-30", 0.35}, {u"R30", 0.65}, {u"30", 0.65},
	                      {u"L", 0.0},   {u"R", 1.0},    {u"R250", 1.0}, {u"l12,5", 0.4375}};
	for (const Read& r : reads)
	{
		// -1 lies outside the range, so a call that succeeds without writing a value would show.
		double value = -1;
		EXPECT_EQ (controller->getParamValueByString (0, (const char16*)r.text, value), kResultOk);
		EXPECT_DOUBLE_EQ (value, r.value) << std::string (r.text, r.text + std::char_traits<char16_t>::length (r.text));
	}
	double value = 0.3;
	// Parameter 13 does not read this text, and the failed call must leave the caller's value at
	// 0.3.
	EXPECT_EQ (controller->getParamValueByString (13, (const char16*)u"0dB", value), kResultFalse);
	EXPECT_EQ (value, 0.3);
	// The two conversions are not inverses of each other: normalized 1.0 stays 1.0 as a plain
	// value, while plain 2 becomes 1.0.
	EXPECT_EQ (controller->normalizedParamToPlain (101, 1.0), 1.0);
	EXPECT_EQ (controller->plainParamToNormalized (101, 2), 1.0);
	controller->terminate ();
}

TEST (KpxPlugCtrlerPanner, MirrorsTheProcessorState)
{
	FMemoryStream record;
	Kpx::writePannerState (&record, {0.25f, 0.75f, 3, 1, 1});
	for (float balanceOnly : {0.f, 1.f})
	{
		PannerFeatures features (balanceOnly);
		auto controller = makePannerController ();
		// One record serves both rounds, so it is read from the start each time.
		record.rewind ();
		ASSERT_EQ (controller->setComponentState (&record), kResultOk);
		// Stored indexes become fractions of their range: mode 1 of 0 to 2 is 0.5, and law 3 of 0
		// to 4 is 0.75. With balance only, mode and pan are replaced just as the processor does
		// for the same record, so both sides agree.
		EXPECT_EQ (controller->getParamNormalized (101), balanceOnly != 0.f ? 1.0 : 0.5);
		EXPECT_EQ (controller->getParamNormalized (0), balanceOnly != 0.f ? 0.5 : 0.25);
		EXPECT_EQ (controller->getParamNormalized (3), 0.75);
		EXPECT_EQ (controller->getParamNormalized (13), 0.75);
		EXPECT_EQ (controller->getParamNormalized (100), 1.0);
		EXPECT_EQ (controller->setComponentState (nullptr), kInvalidArgument);
		controller->terminate ();
	}
}
