/*
 * Picks the sample converter by feature bits and keeps one in a static pointer. A chosen variant
 * holds the generic converter as its fallback, and without SSE the generic one is returned itself.
 * init has to run before Instance.
 */
#include "optimaudio/staticintfloatconverter.h"
#include "optimaudio/intfloatconvertervariants.h"
#include "optimaudio/processorinfo.h"

IntFloatConverter* StaticIntFloatConverter::sIntFloatConverter = nullptr;

IntFloatConverter* createIntFloatConverter ()
{
	return createIntFloatConverter (ProcessorInfo ());
}

IntFloatConverter* createIntFloatConverter (const ProcessorInfo& cpu)
{
	auto* generic = new IntFloatConverterGeneric;
#if VD_OPTIMAUDIO_X86
	// The stronger feature comes first: with SSE and SSE2 both set the PIV variant is taken, with
	// SSE alone the PIII one.
	if (cpu.hasSSE2 ())
	{
		auto* variant = new IntFloatConverterPIV;
		variant->fallback = generic;
		return variant;
	}
	if (cpu.hasSSE ())
	{
		auto* variant = new IntFloatConverterPIII;
		variant->fallback = generic;
		return variant;
	}
#endif
	return generic;
}

void StaticIntFloatConverter::init ()
{
	releaseModule (sIntFloatConverter);
	sIntFloatConverter = createIntFloatConverter ();
}

void StaticIntFloatConverter::exit ()
{
	releaseModule (sIntFloatConverter);
}

IntFloatConverter* StaticIntFloatConverter::Instance ()
{
	if (!sIntFloatConverter)
		moduleMissing ("Instance", "staticintfloatconverter.h", "sIntFloatConverter");
	return sIntFloatConverter;
}
