// Time code arriving on a read thread while the drop-out check runs in the
// transport's ticks on another.
#include "midi/sync/tmtcreader.h"

#include "midi/midi_testsupport.h"
#include "midi/sync/tmtcgenerator.h"

#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Sends codes without pause from a thread of its own until told to stop, so reader events overlap
// with the ticks of the test's thread.
class readerFeeder : public FThread
{
public:
	readerFeeder (LoopbackMidiBackend& loopback, uint32 source) : FThread ("Feeder"), loopback (loopback), source (source) {}
	int32 run () override
	{
		// Even frames from 0 to 998, 40 s of code, then a jump back to zero that breaks the steady
		// run.
		for (int32 frame = 0; !stopping.load (); frame = (frame + 2) % 1000)
		{
			const int64 f[7] = {0, 0, frame / 1500, (frame / 25) % 60, frame % 25, 0, 0};
			uint8 packet[16];
			for (int32 piece = 0; piece < 8; piece++)
			{
				packet[2 * piece] = 0xF1;
				packet[2 * piece + 1] = TMTCGenerator::quarterFrameData (f, piece, TTimeDomain::kFrames25);
			}
			// One packet holds all eight quarter frames of a code, in order.
			loopback.inject (source, 1000000000, packet, 16);
			sent.fetch_add (1);
		}
		return 0;
	}
	std::atomic<bool> stopping {false};
	std::atomic<int32> sent {0};

private:
	LoopbackMidiBackend& loopback;
	uint32 source;
};

} // namespace

// Mostly checks that the run ends without deadlock or crash; which state the reader reaches
// depends on timing and is not asserted.
TEST (TMtcReaderThreads, CodesOnTheReadThreadBesideTheTicks)
{
	miditest::SystemRig rig (false);
	const uint32 source = rig.loopback.addEndpoint (true, "Code", 11);
	rig.device->openPorts ();
	auto reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	reader->openPorts ();
	reader->setMonitor (true);
	reader->connectInputTo (rig.source (11));
	readerFeeder feeder (rig.loopback, source);
	ASSERT_TRUE (feeder.start ());
	for (int32 i = 0; i < 200; i++)
	{
		rig.transport.runUntil (rig.transport.now () + 0.04);
		reader->isLocked ();
		reader->getStatusText ();
	}
	// The ticks may be over before the feeder has got going, so wait for 50 codes.
	while (feeder.sent.load () < 50)
		FThread::sleep (1);
	feeder.stopping.store (true);
	feeder.join ();
	reader->closePorts ();
	EXPECT_GT (feeder.sent.load (), 0);
}
