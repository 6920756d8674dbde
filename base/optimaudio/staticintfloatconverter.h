// The process-wide sample converter and its factory.
#pragma once

#include "optimaudio/intfloatconverter.h"

class ProcessorInfo;

// A new converter of the fastest variant this processor supports; the caller
// owns it and gives it back with release. Main thread.
IntFloatConverter* createIntFloatConverter ();
// The same for the processor described by cpu (tests and benchmarks).
IntFloatConverter* createIntFloatConverter (const ProcessorInfo& cpu);

// Holder of the converter; static members only, never instantiated.
class StaticIntFloatConverter
{
public:
	StaticIntFloatConverter () = delete;
	~StaticIntFloatConverter () = delete;

	// Releases the present converter, if any, and creates a new one. Main thread, no audio running.
	static void init ();
	// Releases the converter, if any. Main thread, no audio running.
	static void exit ();
	// The converter; stops the program when none exists. Any thread, real-time safe.
	static IntFloatConverter* Instance ();

	static IntFloatConverter* sIntFloatConverter;
};
