// The process-wide audio primitives module and its factory.
#pragma once

#include "optimaudio/optaudioprimitives.h"

class ProcessorInfo;

// A new module of the fastest variant this processor supports; the caller owns
// it and gives it back with release. Main thread.
OptAudioprimitives* createAudioPrimitives ();
// The same for the processor described by cpu (tests and benchmarks build every
// variant a machine supports this way).
OptAudioprimitives* createAudioPrimitives (const ProcessorInfo& cpu);

// Holder of the module; static members only, never instantiated.
class StaticOptAudioPrimitives
{
public:
	StaticOptAudioPrimitives () = delete;
	~StaticOptAudioPrimitives () = delete;

	// Releases the present module, if any, and creates a new one. Main thread, no audio running.
	static void init ();
	// Releases the module, if any. Main thread, no audio running.
	static void exit ();
	// The module; stops the program when none exists. Any thread, real-time safe.
	static OptAudioprimitives* Instance ();

	static OptAudioprimitives* sAudioPrimitives;
};
