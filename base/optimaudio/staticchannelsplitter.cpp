/*
 * Picks the channel splitter by the SSE bit and keeps one in a static pointer, which init replaces
 * and exit releases. The generic splitter is created in either case.
 */
#include "optimaudio/staticchannelsplitter.h"
#include "optimaudio/optchannelsplittervariants.h"
#include "optimaudio/processorinfo.h"

OptChannelSplitter* StaticOptChannelSplitter::sOptChannelSplitter = nullptr;

OptChannelSplitter* createOptChannelSplitter ()
{
	return createOptChannelSplitter (ProcessorInfo ());
}

OptChannelSplitter* createOptChannelSplitter (const ProcessorInfo& cpu)
{
	auto* generic = new OptChannelSplitterGeneric;
#if VD_OPTIMAUDIO_X86
	if (cpu.hasSSE ())
	{
		// The caller receives just the variant, so the generic splitter is reachable only through
		// this field from here on.
		auto* variant = new OptChannelSplitterPIII;
		variant->generic = generic;
		return variant;
	}
#endif
	return generic;
}

void StaticOptChannelSplitter::init ()
{
	releaseModule (sOptChannelSplitter);
	sOptChannelSplitter = createOptChannelSplitter ();
}

void StaticOptChannelSplitter::exit ()
{
	releaseModule (sOptChannelSplitter);
}
