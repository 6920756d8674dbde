// The process-wide channel splitter module and its factory.
#pragma once

#include "optimaudio/optchannelsplitter.h"

class ProcessorInfo;

// A new module of the fastest variant this processor supports; the caller owns
// it and gives it back with release. Main thread.
OptChannelSplitter* createOptChannelSplitter ();
// The same for the processor described by cpu (tests and benchmarks).
OptChannelSplitter* createOptChannelSplitter (const ProcessorInfo& cpu);

// Holder of the module; static members only, never instantiated.
class StaticOptChannelSplitter
{
public:
	StaticOptChannelSplitter () = delete;
	~StaticOptChannelSplitter () = delete;

	// Releases the present module, if any, and creates a new one. Main thread, no audio running.
	static void init ();
	// Releases the module, if any. Main thread, no audio running.
	static void exit ();
	// The module; stops the program when none exists. Any thread, real-time
	// safe (a load and a test, inline: the splitters' walks ask for it every
	// channel of every block).
	static OptChannelSplitter* Instance ()
	{
		if (!sOptChannelSplitter) [[unlikely]]
			moduleMissing ("Instance", "staticchannelsplitter.h", "sOptChannelSplitter");
		return sOptChannelSplitter;
	}

	static OptChannelSplitter* sOptChannelSplitter;
};
