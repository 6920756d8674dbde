/*
 * Picks a module by the processor's feature bits and keeps one in a static pointer. The generic
 * module is made first, and a faster variant takes it into its own field, so callers hold one
 * pointer either way. init has to run before Instance.
 */
#include "optimaudio/staticaudiodsp.h"
#include "optimaudio/optaudiodspvariants.h"
#include "optimaudio/processorinfo.h"

OptAudioDSP* StaticOptAudioDSP::sAudioDSP = nullptr;

OptAudioDSP* createAudioDSP ()
{
	return createAudioDSP (ProcessorInfo ());
}

OptAudioDSP* createAudioDSP (const ProcessorInfo& cpu)
{
	auto* generic = new OptAudioDSPGeneric;
#if VD_OPTIMAUDIO_X86
	if (cpu.isPIVClass ())
	{
		auto* variant = new OptAudioDSPPIV;
		variant->generic = generic;
		return variant;
	}
	// isPIVClass answers false, so this bit alone decides between the PIII variant and the generic
	// module.
	if (cpu.hasSSE ())
	{
		auto* variant = new OptAudioDSPPIII;
		variant->generic = generic;
		return variant;
	}
#endif
	return generic;
}

void StaticOptAudioDSP::init ()
{
	releaseModule (sAudioDSP);
	sAudioDSP = createAudioDSP ();
}

void StaticOptAudioDSP::exit ()
{
	releaseModule (sAudioDSP);
}

OptAudioDSP* StaticOptAudioDSP::Instance ()
{
	if (!sAudioDSP)
		moduleMissing ("Instance", "staticaudiodsp.h", "sAudioDSP");
	return sAudioDSP;
}
