// Scrubbing beside a running driver: the device thread advances the
// transport's scrub clock and an audio channel plays its loaded audio at the
// clock's position, while the main thread moves the clock (speeds, jumps, a
// control's scrub, a stop) and changes the device's scrub volume and quality.
// The audio thread allocates nothing meanwhile.
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/streams/testaudiostream.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"

#include <gtest/gtest.h>

using namespace EngineTest;

// Played samples are never compared here. The test passes if no allocation is trapped after the
// first block and the clock is seen to move in at least one round.
TEST (AudioChannelScrubThreads, TheClockMovesWhileTheDeviceThreadPlays)
{
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	auto owner = IPtr<KPXMixerDevice>::adopt (new KPXMixerDevice (rig.root));
	KPXMixerDevice* mixer = owner.get ();
	auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (0, KPXChannel::kAudioChannel));
	ASSERT_NE (channel, nullptr);
	rig.root->resumeAllPending ();

	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 1, 32, 2), 48000));
	auto* samples = reinterpret_cast<float*> (stream->data.data ());
	// Frame f holds (f + 1) / 2^20, so even frame 0 is non-zero, and each value is exact in a
	// float.
	for (int32 f = 0; f < 48000; f++)
		samples[f] = float (f + 1) / float (1 << 20);
	auto playlist = adoptPtr (new Playlist);
	playlist->segments = {makeSegment (stream.get (), 0, 48000, 0)};
	channel->setPlaylist (playlist.get ());
	// Every jump below lands inside this range: setPosition goes from 5000 to 28400, scrubTo from
	// 10300 to 13900.
	ASSERT_TRUE (channel->getTimeBuffer ().fill (0, 40000));
	channel->setPlayMode (KPXAudioChannel::kPlayScrub);

	KpxDeck deck (rig.root);
	// Made before current () is asked, so that a current transport exists even when no other test
	// left one.
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	TGTransport* current = TGTransport::current ();
	const double rateBefore = current->getSampleRate ();
	current->setSampleRate (48000);
	auto clock = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	TScrubClockProvider* previousClock = TScrubClockProvider::getTransportClock ();
	TScrubClockProvider::setTransportClock (clock.get ());

	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	while (rig.driver.countBlocks () < 1)
		FThread::sleep (1);
	// Whatever was allocated up to the first block is dropped from the count.
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	bool moved = false;
	// The differing periods (2, 3, 4 and 5) mix the settings: round 7 has volume 0.5, high quality
	// on and a scrubTo to frame 10700.
	for (int32 round = 0; round < 40; round++)
	{
		clock->modeChanged (round % 3 == 0);
		deck.setScrubVolume ((round % 5) / 4.0);
		deck.setHighQualityScrub (round & 1);
		clock->setPosition ((5000 + 600 * round) / 48000.0, true);
		// Read after the jump, so that setPosition itself does not count as movement.
		const double at = clock->getPositionSamples ();
		if (round % 4 == 3)
			clock->scrubTo (true, -1, (10000 + 100 * round) / 48000.0, round & 1 ? 0.6 : -0.6);
		else
		{
			// Set twice to cover both this block's speed and the last one's.
			clock->setSpeed (round & 1 ? 1.5 : -0.75);
			clock->setSpeed (round & 1 ? 1.5 : -0.75);
		}
		const int64 blocks = rig.driver.countBlocks ();
		while (rig.driver.countBlocks () < blocks + 3)
			FThread::sleep (1);
		moved = moved || clock->getPositionSamples () != at;
		clock->stopScrub (true);
	}
	// The device thread must end before the count is read and the clock, playlist and channel are
	// taken away.
	rig.driver.stop ();
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	EXPECT_TRUE (moved) << "the device thread advanced the clock";

	TScrubClockProvider::setTransportClock (previousClock);
	current->setSampleRate (rateBefore);
	channel->setPlaylist (nullptr);
	mixer->removeAllChannels ();
	rig.root->resumeAllPending ();
}
