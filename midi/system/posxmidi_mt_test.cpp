// Input events reused from the socket's pools (system exclusive and channel
// events) while another thread still holds and lets go of the events it was
// handed.
#include "midi/midi_testsupport.h"
#include "midi/system/posxmidi.h"

#include "core/flock.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <utility>

namespace {

/** Message i: 0xF0, its number in two bytes, 20 bytes of it, 0xF7. */
std::vector<uint8> poolMessage (int32 i)
{
	std::vector<uint8> bytes {0xF0, (uint8)(i & 0x7F), (uint8)((i >> 7) & 0x7F)};
	for (int32 k = 0; k < 20; k++)
		bytes.push_back ((uint8)((i + k) & 0x7F));
	bytes.push_back (0xF7);
	return bytes;
}

/** Channel event i: a note on of key and velocity from its number. */
std::vector<uint8> poolNote (int32 i)
{
	return {0x90, (uint8)(i & 0x7F), (uint8)(((i >> 7) & 0x3F) | 0x40)};
}

bool isPoolMessage (PMidiEvent* event)
{
	if (event->getStatus () == 0x90)
		return event->getSysexSize () == 0 && (event->getData2 () & 0x40) != 0;
	if (event->getSysexSize () != 24)
		return false;
	const uint8* bytes = event->getSysexData ();
	const int32 i = bytes[1] | (bytes[2] << 7);
	const std::vector<uint8> expected = poolMessage (i);
	return std::equal (expected.begin (), expected.end (), bytes);
}

/** Checks each message on the read thread and hands it to the main thread. */
class poolHolder : public IMidiEventReceiver
{
public:
	int32 receiveMidiEvent (int32, PMidiEvent* event) override
	{
		if (!isPoolMessage (event))
			bad.fetch_add (1);
		event->addRef ();
		FGuard guard (lock);
		held.push_back ({event, event->getEventId ()});
		return 0;
	}
	/** The event and its id as it arrived (a renewal gives a new one). */
	PMidiEvent* takeOne (int32& id)
	{
		FGuard guard (lock);
		if (held.empty ())
			return nullptr;
		auto [event, arrived] = held.front ();
		held.pop_front ();
		id = arrived;
		return event;
	}
	FLock lock;
	std::deque<std::pair<PMidiEvent*, int32>> held;
	std::atomic<int32> bad {0};
};

class poolInjector : public FThread
{
public:
	poolInjector (LoopbackMidiBackend& loopback, uint32 source) : FThread ("Injector"), loopback (loopback), source (source) {}
	int32 run () override
	{
		for (int32 i = 0; i < kMessages; i++)
		{
			const std::vector<uint8> message = poolMessage (i);
			loopback.inject (source, 1000000000, message.data (), (int32)message.size ());
			const std::vector<uint8> note = poolNote (i);
			loopback.inject (source, 1000000000, note.data (), (int32)note.size ());
		}
		done.store (true);
		return 0;
	}
	static constexpr int32 kMessages = 4000;
	std::atomic<bool> done {false};

private:
	LoopbackMidiBackend& loopback;
	uint32 source;
};

} // namespace

TEST (POSXMidi, PooledInputIsReusedOnlyOnceEveryHolderLetItGo)
{
	miditest::SystemRig rig (false);
	const uint32 source = rig.loopback.addEndpoint (true, "Keys", 11);
	rig.device->openPorts ();
	POSXMidiInSocket* socket = rig.source (11);
	ASSERT_NE (socket, nullptr);
	poolHolder holder;
	auto input = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Holder", nullptr, &holder, 0));
	ASSERT_TRUE (socket->connectBoth (input.get ()));

	poolInjector injector (rig.loopback, source);
	ASSERT_TRUE (injector.start ());
	int32 delivered = 0;
	int32 bad = 0;
	for (;;)
	{
		const bool finished = injector.done.load ();
		int32 id = 0;
		PMidiEvent* event = holder.takeOne (id);
		if (!event)
		{
			if (finished)
				break;
			FThread::sleep (0);
			continue;
		}
		// Still intact while held here: the pool gave it to nobody else.
		bad += isPoolMessage (event) && event->getEventId () == id ? 0 : 1;
		event->release ();
		delivered++;
	}
	injector.join ();
	socket->disconnectAll ();
	EXPECT_EQ (holder.bad.load () + bad, 0);
	EXPECT_EQ (delivered + (int32)socket->countLostSysex () + (int32)socket->countLostEvents (),
	           2 * poolInjector::kMessages);
	EXPECT_GT (delivered, PSysexInputPool::kMessages);
}

// Destinations come and go while the clock task hands the out-sockets
// their events: the walk never meets a list changed under it.
TEST (POSXMidi, DestinationsComeAndGoWhileTheClockTaskWalksTheSockets)
{
	miditest::SystemRig rig;
	std::atomic<bool> running {true};
	std::atomic<int32> walks {0};
	std::thread clock ([&] {
		while (running.load ())
		{
			rig.device->wake (1.0);
			walks.fetch_add (1);
		}
	});
	for (int32 round = 0; round < 40; round++)
	{
		std::vector<uint32> made;
		for (int32 i = 0; i < 12; i++)
			made.push_back (rig.loopback.addEndpoint (false, "Synth", 1000 + i));
		rig.followSetup ();
		for (uint32 handle : made)
			rig.loopback.removeEndpoint (handle);
		rig.followSetup ();
	}
	running.store (false);
	clock.join ();
	EXPECT_GT (walks.load (), 0);
	EXPECT_EQ (rig.device->countInputs (), 0);
}
