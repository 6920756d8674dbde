// The process-wide biquad kernel module and its factory.
#pragma once

#include "optimaudio/optaudiodsp.h"

class ProcessorInfo;

// A new module of the fastest variant this processor supports; the caller owns
// it and gives it back with release. Main thread.
OptAudioDSP* createAudioDSP ();
// The same for the processor described by cpu (tests and benchmarks).
OptAudioDSP* createAudioDSP (const ProcessorInfo& cpu);

// Holder of the module; static members only, never instantiated.
class StaticOptAudioDSP
{
public:
	StaticOptAudioDSP () = delete;
	~StaticOptAudioDSP () = delete;

	// Releases the present module, if any, and creates a new one. Main thread, no audio running.
	static void init ();
	// Releases the module, if any. Main thread, no audio running.
	static void exit ();
	// The module; stops the program when none exists. Any thread, real-time safe.
	static OptAudioDSP* Instance ();

	static OptAudioDSP* sAudioDSP;
};
