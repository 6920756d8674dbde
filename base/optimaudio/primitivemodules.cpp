#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudiodsp.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"
#include "optimaudio/staticintfloatconverter.h"

#include "core/onetimeprocedure.h"

bool startPrimitiveModules ()
{
	StaticOptAudioPrimitives::init ();
	StaticOptChannelSplitter::init ();
	StaticOptAudioDSP::init ();
	StaticIntFloatConverter::init ();
	return true;
}

bool stopPrimitiveModules ()
{
	StaticOptAudioPrimitives::exit ();
	StaticOptChannelSplitter::exit ();
	StaticOptAudioDSP::exit ();
	StaticIntFloatConverter::exit ();
	return true;
}

// The modules exist whenever audio processing can run: created by the first
// start-up stage, released by the shut-down hooks.
ONE_TIME_STARTUP (startPrimitiveModulesHook, "KpxProcessRoot", 0)
{
	return startPrimitiveModules ();
}

ONE_TIME_SHUTDOWN (stopPrimitiveModulesHook, "KpxProcessRoot", 50)
{
	return stopPrimitiveModules ();
}
