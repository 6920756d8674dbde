/*
 * Picks the primitives module by feature bits and keeps one in a static pointer. A chosen variant
 * carries the generic module in a field, and without a matching feature the generic module itself
 * is returned. init has to run before Instance.
 */
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/optaudioprimitivesvariants.h"
#include "optimaudio/processorinfo.h"

OptAudioprimitives* StaticOptAudioPrimitives::sAudioPrimitives = nullptr;

OptAudioprimitives* createAudioPrimitives ()
{
	return createAudioPrimitives (ProcessorInfo ());
}

OptAudioprimitives* createAudioPrimitives (const ProcessorInfo& cpu)
{
	auto* generic = new OptAudioprimitivesGeneric;
#if VD_OPTIMAUDIO_X86
	// Tested before SSE because a processor with SSE3 normally reports SSE too and would otherwise
	// end at the PIII variant.
	if (cpu.hasSSE3 ())
	{
		auto* variant = new OptAudioprimitivesPrescott;
		variant->prescottGeneric = generic;
		return variant;
	}
	if (cpu.hasSSE ())
	{
		auto* variant = new OptAudioprimitivesPIII;
		variant->generic = generic;
		return variant;
	}
#endif
	return generic;
}

void StaticOptAudioPrimitives::init ()
{
	releaseModule (sAudioPrimitives);
	sAudioPrimitives = createAudioPrimitives ();
}

void StaticOptAudioPrimitives::exit ()
{
	releaseModule (sAudioPrimitives);
}

OptAudioprimitives* StaticOptAudioPrimitives::Instance ()
{
	if (!sAudioPrimitives)
		moduleMissing ("Instance", "staticaudioprimitives.h", "sAudioPrimitives");
	return sAudioPrimitives;
}
