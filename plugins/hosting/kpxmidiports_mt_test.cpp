// The MIDI event rings of the hosted processor's ports between two threads:
// the MIDI side pushes while the audio side takes, every event arrives once
// and in order (ThreadSanitizer checks the hand-over); an input port is
// switched on and off by the main thread while the audio side reads it.
#include "plugins/hosting/kpxmidiports.h"

#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "core/iptr.h"
#include "midi/events/pmidievent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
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

// Controller messages from the MIDI side while the main thread replaces the
// controller table and the audio side takes the changes: each change taken
// is one that was sent to the assigned parameter, and the last one taken is
// the last one sent.
TEST (KpxMidiEventRingMt, ControllerChangesWhileTheTableIsReplaced)
{
	auto port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	auto table = std::make_shared<KpxMidiControllerTable> ();
	table->ids[0][7] = 3;
	port->setControllerTable (table);
	constexpr int32 kMessages = 20000;
	std::atomic<bool> sent {false};
	std::thread midi ([&] {
		for (int32 i = 0; i < kMessages; i++)
		{
			auto message = adoptPtr (new PMidiEvent (0xB0, 7, (uint8)(i % 128)));
			while (port->receiveEvent (static_cast<CmObject*> (message.get ())) != PPort::kEventTaken)
				std::this_thread::yield (); // the ring is full
		}
		sent.store (true, std::memory_order_release);
	});
	std::thread main ([&] {
		for (int32 i = 0; !sent.load (std::memory_order_acquire); i++)
			port->setControllerTable (i % 2 ? table : std::make_shared<KpxMidiControllerTable> (*table));
	});
	auto changes = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	changes->resize (2);
	bool valid = true;
	double last = -1;
	for (bool done = false; !done;)
	{
		done = sent.load (std::memory_order_acquire); // one more pass after the last message
		changes->clear ();
		if (port->takeControllerChanges (*changes) == 0)
		{
			std::this_thread::yield ();
			continue;
		}
		Kpx::IParamValueQueue* queue = changes->getParameterData (0);
		valid = valid && changes->getParameterCount () == 1 && queue && queue->getParameterId () == 3u;
		for (int32 p = 0; queue && p < queue->getPointCount (); p++)
		{
			int32 offset = 0;
			queue->getPoint (p, offset, last);
			valid = valid && offset == 0 && std::abs (last * 127 - std::round (last * 127)) < 1e-9;
		}
	}
	midi.join ();
	main.join ();
	EXPECT_TRUE (valid);
	EXPECT_DOUBLE_EQ (last, ((kMessages - 1) % 128) / 127.0);
}

// The MIDI side queues while the audio side fills blocks and the transport's
// thread stops now and then: nobody waits on the audio side (a busy queue
// answers nothing due), every note-on arrives at most once and in time
// order, and none is lost (the pool never fills here).
TEST (KpxMidiEventListMt, QueueFillAndFlushAcrossThreads)
{
	auto port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	constexpr int32 kEvents = 50000;
	std::atomic<bool> done {false};
	std::thread midi ([&] {
		for (int32 i = 0; i < kEvents; i++)
		{
			Kpx::Event event {};
			event.type = Kpx::Event::kNoteOnEvent;
			event.noteOn.noteId = i;
			event.noteOn.velocity = 1.f;
			while (port->countQueued () > 1000) // below a block list's room
				std::this_thread::yield ();
			port->queueEventAt (event, i);
		}
		done.store (true);
	});
	std::thread transport ([&] {
		while (!done.load ())
		{
			port->flushPendingEvents ();
			std::this_thread::yield ();
		}
	});
	KpxEventList events;
	int64 start = 0;
	int32 last = -1;
	bool ordered = true;
	int32 seen = 0;
	while (!done.load () || port->countQueued () > 0)
	{
		events.clear ();
		port->fillEventList (events, start, 256);
		start += 256;
		Kpx::Event event {};
		for (int32 i = 0; i < events.getEventCount (); i++)
			if (events.getEvent (i, event) == kResultOk && event.type == Kpx::Event::kNoteOnEvent)
			{
				ordered = ordered && event.noteOn.noteId > last;
				last = event.noteOn.noteId;
				seen++;
			}
		if (start > kEvents)
			start = kEvents; // then everything queued is due

	}
	midi.join ();
	transport.join ();
	EXPECT_TRUE (ordered);
	EXPECT_LE (seen, kEvents);
	EXPECT_EQ (port->countLostEvents (), 0);
}
