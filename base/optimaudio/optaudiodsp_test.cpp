#include "optimaudio/optaudiodspvariants.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticaudiodsp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const float P = 1e-9f, M = -1e-9f;

struct Memory
{
	float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Every variant, the PIV one included although the factory never picks it.
std::vector<ModuleRef<OptAudioDSP>> dspVariants ()
{
	auto modules = everyVariant<OptAudioDSP> (createAudioDSP);
#if VD_OPTIMAUDIO_X86
	auto* piv = new OptAudioDSPPIV;
	piv->generic = new OptAudioDSPGeneric;
	modules.emplace_back (piv);
#endif
	return modules;
}

// With a0 = 1 and the rest 0 a silent input yields the offsets themselves.
std::vector<float> offsets (OptAudioDSP& dsp, int count, Memory& mem)
{
	const std::vector<float> zeros (static_cast<size_t> (count), 0.f);
	std::vector<float> out (static_cast<size_t> (count), 5.f);
	dsp.filterBiquad (count, zeros.data (), out.data (), &mem.x1, &mem.x2, 1.f, 0.f, 0.f, 0.f, 0.f, &mem.y1, &mem.y2);
	return out;
}

TEST (OptAudioDSP, EachVariantLaysOutTheAntiDenormalOffsetItsOwnWay)
{
	for (auto& dsp : dspVariants ())
	{
		SCOPED_TRACE (variantName (*dsp));
		const int level = dsp->getOptimizationLevel ();
		Memory mem;
		EXPECT_EQ (offsets (*dsp, 5, mem), (std::vector<float> {P, M, P, M, P}));
		// The variant that adds the offset after the recursion keeps it out of the memory.
		EXPECT_EQ (mem.y1, level == 2 ? 0.f : P);
		EXPECT_EQ (mem.y2, level == 2 ? 0.f : M);
		Memory six;
		// The four-sample steps end a block of 4k + 2 on (-, +).
		EXPECT_EQ (offsets (*dsp, 6, six),
		           level == 1 ? (std::vector<float> {P, M, P, M, M, P}) : (std::vector<float> {P, M, P, M, P, M}));
		Memory seven;
		EXPECT_EQ (offsets (*dsp, 7, seven), (std::vector<float> {P, M, P, M, P, M, P}));

		// A count of 0 changes nothing; a count of 1 shifts the memory by one sample.
		Memory m {0.5f, 0.25f, 0.125f, 0.0625f};
		float in = 2.f, out = 7.f;
		dsp->filterBiquad (0, &in, &out, &m.x1, &m.x2, 1, 1, 1, 1, 1, &m.y1, &m.y2);
		EXPECT_EQ (out, 7.f);
		EXPECT_EQ (m.x1, 0.5f);
		dsp->filterBiquad (1, &in, &out, &m.x1, &m.x2, 0.5f, 0.25f, 0.125f, 0.5f, 0.25f, &m.y1, &m.y2);
		const float y = 0.5f * 2.f + 0.25f * 0.5f + 0.125f * 0.25f - 0.5f * 0.125f - 0.25f * 0.0625f;
		EXPECT_NEAR (out, y, 1e-6f);
		EXPECT_EQ (m.x1, 2.f);
		EXPECT_EQ (m.x2, 0.5f);
		if (level == 2)
			EXPECT_EQ (m.y1, out - P);
		else
			EXPECT_EQ (m.y1, out) << "the memory keeps the output the caller got";
		EXPECT_EQ (m.y2, 0.125f);
	}
}

TEST (OptAudioDSP, BlocksJoinWithoutASeam)
{
	std::vector<float> in (10);
	for (size_t i = 0; i < in.size (); i++)
		in[i] = (i % 3 == 0) ? 1.f : -0.5f;
	const float a0 = 0.3f, a1 = 0.2f, a2 = 0.1f, b1 = -0.4f, b2 = 0.15f;
	for (auto& dsp : dspVariants ())
	{
		SCOPED_TRACE (variantName (*dsp));
		Memory whole, parts;
		std::vector<float> one (10), split (10);
		dsp->filterBiquad (10, in.data (), one.data (), &whole.x1, &whole.x2, a0, a1, a2, b1, b2, &whole.y1, &whole.y2);
		// 6 = 4 + 2: the four-sample variant lays out the offsets of the first call otherwise.
		const int first = dsp->getOptimizationLevel () == 1 ? 8 : 6;
		dsp->filterBiquad (first, in.data (), split.data (), &parts.x1, &parts.x2, a0, a1, a2, b1, b2, &parts.y1,
		                   &parts.y2);
		dsp->filterBiquad (10 - first, in.data () + first, split.data () + first, &parts.x1, &parts.x2, a0, a1, a2, b1,
		                   b2, &parts.y1, &parts.y2);
		EXPECT_EQ (one, split);
		EXPECT_EQ (whole.y1, parts.y1);
		EXPECT_EQ (whole.y2, parts.y2);
		// In place gives the same.
		Memory inPlace;
		auto io = in;
		dsp->filterBiquad (10, io.data (), io.data (), &inPlace.x1, &inPlace.x2, a0, a1, a2, b1, b2, &inPlace.y1,
		                   &inPlace.y2);
		EXPECT_EQ (io, one);
	}
}

} // namespace
