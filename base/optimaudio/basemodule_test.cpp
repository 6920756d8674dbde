/*
 * Checks which variant each module factory picks for given processor features, and how the static
 * holders create, hand out and release their modules. The factory checks pass in made-up feature
 * flags, so they do not depend on the machine running them. The holder checks work on static
 * pointers shared by the whole program, so each test that fills them empties them again before it
 * ends.
 */
#include "optimaudio/primitivemodules.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/staticaudiodsp.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"
#include "optimaudio/staticintfloatconverter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Default construction already identifies the running processor; just the two feature words are
// replaced, the rest stays real.
ProcessorInfo withFeatures (uint32 ecx, uint32 edx)
{
	ProcessorInfo p;
	p.featureFlagsEcx = ecx;
	p.featureFlagsEdx = edx;
	return p;
}

// The level is read before release, since the module must not be used afterwards.
template <class Module>
int32 levelOf (Module* (*factory) (const ProcessorInfo&), const ProcessorInfo& p)
{
	Module* m = factory (p);
	const int32 level = m->getOptimizationLevel ();
	EXPECT_EQ (m->getReserved (), 0);
	m->release (); // a variant releases its generic object with itself (the leak checker watches)
	return level;
}

TEST (PrimitiveModules, FactoriesPickTheFastestVariantTheProcessorReports)
{
	struct Case
	{
		const char* name;
		uint32 ecx, edx;
		int32 primitives, dsp, splitter, converter;
	};
	const uint32 sse = ProcessorInfo::kEdxSSE, sse2 = ProcessorInfo::kEdxSSE2, sse3 = ProcessorInfo::kEcxSSE3;
#if VD_OPTIMAUDIO_X86
	// SSE lifts all four modules to level 1, SSE2 takes the converter to 2, and SSE3 takes the
	// primitives to 2.
	const Case cases[] = {
	    {"SSE3, SSE2 and SSE", sse3, sse | sse2, 2, 1, 1, 2},
	    {"SSE2 and SSE", 0, sse | sse2, 1, 1, 1, 2},
	    {"SSE only", 0, sse, 1, 1, 1, 1},
	    {"nothing", 0, 0, 0, 0, 0, 0},
	};
#else
	// Without the vector variants the flags must make no difference: level 0 even with all three
	// set.
	const Case cases[] = {{"any", sse3, sse | sse2, 0, 0, 0, 0}};
#endif
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const ProcessorInfo p = withFeatures (c.ecx, c.edx);
		EXPECT_EQ (levelOf<OptAudioprimitives> (createAudioPrimitives, p), c.primitives);
		EXPECT_EQ (levelOf<OptAudioDSP> (createAudioDSP, p), c.dsp);
		EXPECT_EQ (levelOf<OptChannelSplitter> (createOptChannelSplitter, p), c.splitter);
		EXPECT_EQ (levelOf<IntFloatConverter> (createIntFloatConverter, p), c.converter);
	}
}

TEST (PrimitiveModules, ProcessorIdentification)
{
	ProcessorInfo p;
	EXPECT_FALSE (p.isPIVClass ());
#if VD_OPTIMAUDIO_X86
	EXPECT_EQ (std::strlen (p.vendor), 12u);
	EXPECT_GE (p.highestLeaf, 1);
	EXPECT_TRUE (p.hasSSE () && p.hasSSE2 ()) << "every x86-64 processor has them";
	const ProcessorInfo again;
	EXPECT_EQ (std::strcmp (p.vendor, again.vendor), 0);
	EXPECT_EQ (p.featureFlagsEdx, again.featureFlagsEdx);
	// Clearing the word first proves that identify fills it in again rather than leaving the old
	// value.
	p.featureFlagsEdx = 0;
	EXPECT_EQ (p.identify (), 0);
	EXPECT_EQ (p.featureFlagsEdx, again.featureFlagsEdx);
#else
	EXPECT_STREQ (p.vendor, "undetermined");
#endif
}

TEST (PrimitiveModules, HoldersKeepOneModuleBetweenInitAndExit)
{
	StaticOptAudioPrimitives::exit (); // without a module: nothing happens
	EXPECT_EQ (StaticOptAudioPrimitives::sAudioPrimitives, nullptr);

	StaticOptAudioPrimitives::init ();
	StaticOptAudioPrimitives::init (); // the first module is released (the leak checker watches)
	StaticOptChannelSplitter::init ();
	StaticOptAudioDSP::init ();
	StaticIntFloatConverter::init ();
	EXPECT_EQ (StaticOptAudioPrimitives::Instance (), StaticOptAudioPrimitives::sAudioPrimitives);
	EXPECT_EQ (StaticOptChannelSplitter::Instance (), StaticOptChannelSplitter::sOptChannelSplitter);
	EXPECT_EQ (StaticOptAudioDSP::Instance (), StaticOptAudioDSP::sAudioDSP);
	EXPECT_EQ (StaticIntFloatConverter::Instance (), StaticIntFloatConverter::sIntFloatConverter);
	// The factory makes a second converter here, so levels are compared, not pointers.
	EXPECT_EQ (StaticIntFloatConverter::Instance ()->getOptimizationLevel (),
	           levelOf<IntFloatConverter> (createIntFloatConverter, ProcessorInfo ()))
	    << "the fastest variant this processor supports";

	StaticOptAudioPrimitives::exit ();
	StaticOptChannelSplitter::exit ();
	StaticOptAudioDSP::exit ();
	StaticIntFloatConverter::exit ();
	EXPECT_EQ (StaticOptAudioPrimitives::sAudioPrimitives, nullptr);
	EXPECT_EQ (StaticIntFloatConverter::sIntFloatConverter, nullptr);
}

TEST (PrimitiveModules, StartAndStopCreateAndReleaseAllFour)
{
	EXPECT_TRUE (startPrimitiveModules ());
	EXPECT_NE (StaticOptAudioPrimitives::sAudioPrimitives, nullptr);
	EXPECT_NE (StaticOptChannelSplitter::sOptChannelSplitter, nullptr);
	EXPECT_NE (StaticOptAudioDSP::sAudioDSP, nullptr);
	EXPECT_NE (StaticIntFloatConverter::sIntFloatConverter, nullptr);
	EXPECT_TRUE (stopPrimitiveModules ());
	EXPECT_EQ (StaticOptAudioPrimitives::sAudioPrimitives, nullptr);
	EXPECT_EQ (StaticOptChannelSplitter::sOptChannelSplitter, nullptr);
	EXPECT_EQ (StaticOptAudioDSP::sAudioDSP, nullptr);
	EXPECT_EQ (StaticIntFloatConverter::sIntFloatConverter, nullptr);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST (PrimitiveModulesDeathTest, UsingAModuleThatDoesNotExistStopsTheProgram)
{
	// Empties the holder whatever ran before; with no module in it this does nothing.
	StaticIntFloatConverter::exit ();
	// The statement runs in a child process whose stderr must match. The pattern follows the order
	// moduleMissing prints: function, file, pointer name.
	EXPECT_DEATH (StaticIntFloatConverter::Instance (), "Instance.*staticintfloatconverter.*sIntFloatConverter");
	// This holder is not emptied first, so the check relies on no earlier test leaving a module in
	// it.
	EXPECT_DEATH (StaticOptAudioPrimitives::Instance (), "sAudioPrimitives");
}

} // namespace
