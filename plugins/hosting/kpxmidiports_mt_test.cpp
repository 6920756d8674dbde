// The MIDI event rings of the hosted processor's ports between two threads:
// the MIDI side pushes while the audio side takes, every event arrives once
// and in order (ThreadSanitizer checks the hand-over); an input port is
// switched on and off by the main thread while the audio side reads it.
#include "plugins/hosting/kpxmidiports.h"

#include "plugins/sdk/kpxinterfaces.h"

#include <gtest/gtest.h>

#include <thread>

TEST (KpxMidiEventRingMt, EventsArriveOnceAndInOrderAcrossThreads)
{
	KpxMidiEventRing ring;
	constexpr int32 kEvents = 200000;
	std::thread producer ([&ring] {
		for (int32 i = 0; i < kEvents;)
		{
			Kpx::Event event {};
			event.sampleOffset = i;
			if (ring.push (event))
				i++;
			else
				std::this_thread::yield ();
		}
	});
	int32 next = 0;
	bool ordered = true;
	Kpx::Event event {};
	while (next < kEvents)
	{
		if (!ring.pop (event))
		{
			std::this_thread::yield ();
			continue;
		}
		ordered = ordered && event.sampleOffset == next;
		next++;
	}
	producer.join ();
	EXPECT_TRUE (ordered);
	EXPECT_FALSE (ring.pop (event));
}

TEST (KpxMidiEventRingMt, InputSwitchedWhileTheAudioSideTakesOrDrops)
{
	KpxMidiInput port;
	constexpr int32 kSwitches = 20000;
	std::thread audio ([&port] {
		for (int32 i = 0; i < kSwitches; i++)
			if (!port.isActiveInput ())
				port.dropEvents ();
	});
	for (int32 i = 0; i < kSwitches; i++)
		port.setActiveInput ((i & 1) != 0);
	audio.join ();
	EXPECT_TRUE (port.isActiveInput ());
}
