// Deliveries on a read thread while the main thread connects, disconnects
// and destroys the ports they pass through.
#include "midi/midi_testsupport.h"

#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

/** Forwards what it receives out of its own output port, like the merged input. */
class portsForwarder : public IMidiEventReceiver
{
public:
	IPtr<PMidiOutput> output = IPtr<PMidiOutput>::adopt (new PMidiOutput (nullptr, "Forward", nullptr));
	int32 receiveMidiEvent (int32, PMidiEvent* event) override
	{
		output->sendEvent (event->asUnknown ());
		return 0;
	}
};

class portsInjector : public FThread
{
public:
	portsInjector (LoopbackMidiBackend& loopback, uint32 source) : FThread ("Injector"), loopback (loopback), source (source) {}
	int32 run () override
	{
		const uint8 packet[] = {0x90, 60, 100, 0x80, 60, 0, 0xF8, 0xF0, 0x01, 0xF7};
		while (!stopping.load ())
		{
			loopback.inject (source, 1000000000, packet, (int32)sizeof packet);
			injected.fetch_add (1);
		}
		return 0;
	}
	std::atomic<bool> stopping {false};
	std::atomic<int32> injected {0};

private:
	LoopbackMidiBackend& loopback;
	uint32 source;
};

} // namespace

TEST (MidiRouting, DeliveriesNeverReachAHalfLinkedOrFreedPort)
{
	miditest::SystemRig rig (false);
	const uint32 source = rig.loopback.addEndpoint (true, "Keys", 11);
	rig.device->openPorts ();
	PMidiInSocket* socket = rig.source (11);
	ASSERT_NE (socket, nullptr);

	portsForwarder forwarder;
	auto first = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "First", nullptr, &forwarder, 0));
	socket->connectBoth (first.get ());

	portsInjector injector (rig.loopback, source);
	ASSERT_TRUE (injector.start ());
	for (int32 round = 0; round < 300; round++)
	{
		// Listeners come and go behind the forwarder and on the socket itself.
		miditest::Recorder recorder;
		auto behind = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Behind", nullptr, &recorder, 0));
		forwarder.output->connectBoth (behind.get ());
		auto direct = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Direct", nullptr, &recorder, 0));
		socket->connectBoth (direct.get ());
		if (round % 3 == 0)
			direct->disconnectAll ();
		behind = nullptr; // destroyed while connected: it leaves first
		direct = nullptr;
		(void)recorder;
	}
	while (injector.injected.load () < 100)
		FThread::sleep (1);
	injector.stopping.store (true);
	injector.join ();
	socket->disconnectAll ();
	EXPECT_GT (injector.injected.load (), 0);
}
