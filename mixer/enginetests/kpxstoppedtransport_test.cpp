// Tracks on the engine's clock as the program wires it (the transport's
// reference clock is the engine's): what they play while the transport
// plays, and that they play nothing once it stands.
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"

#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace EngineTest;

namespace {

constexpr int32 kStandBlock = 64;

/** The loudest sample of both output pins and of every channel's meter
 * over blocks blocks, the transport ticked at the device's time every
 * eighth block; the meters' peaks reset first. */
float loudestOver (PlayingTracksRig& rig, transporttest::Rig& transport, int32 blocks)
{
	for (KPXAudioChannel* channel : rig.channels)
		if (KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ())
			meter->resetPeaks ();
	float loudest = 0.f;
	for (int32 b = 0; b < blocks; b++)
	{
		rig.step (1);
		for (int32 pin = 0; pin < 2; pin++)
			for (int32 i = 0; i < kStandBlock; i++)
				loudest = std::max (loudest, std::fabs (rig.driver.getOutputBuffer (pin)[i]));
		if (b % 8 == 7)
			transport.tickAt (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate);
	}
	for (KPXAudioChannel* channel : rig.channels)
		if (KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ())
			loudest = std::max (loudest, meter->getPeak (0));
	return loudest;
}

} // namespace

TEST (StoppedTransport, TracksPlayNothingOnceTheTransportStands)
{
	// Two tracks, each a take of four seconds from project frame 0: the
	// engine time passes over them whether the transport plays or not.
	PlayingTracksRig rig (2, 4 * 48000, 1 << 18, kStandBlock, [] (int32 track, int32 frame) {
		return float (std::sin (frame * 0.01 * (track + 1)) * 0.5);
	});
	transporttest::Rig transport;
	if (TGTransport::current () != transport.transport.get ())
		GTEST_SKIP () << "another transport is the program's";
	transport.transport->setReferenceClock (&rig.root->getTimer ());
	rig.timer->clearReference ();
	auto tick = [&] { transport.tickAt (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate); };
	tick ();
	EXPECT_EQ (loudestOver (rig, transport, 100), 0.f) << "never played";

	transport.transport->start ();
	tick ();
	EXPECT_GT (loudestOver (rig, transport, 375), 0.1f) << "playing";

	for (bool inPlace : {true, false})
	{
		if (inPlace)
			transport.transport->stopInPlace ();
		else
		{
			// Played again from the start, then a plain stop.
			transport.transport->locate (TTime (secondsDomain, 0.0));
			tick ();
			transport.transport->start ();
			tick ();
			EXPECT_GT (loudestOver (rig, transport, 375), 0.1f) << "playing again";
			transport.transport->stop ();
		}
		tick ();
		ASSERT_LT (transport.transport->getPlayState (), TGTransport::kStarted) << inPlace;
		// A second, still over the takes: no track plays, no meter moves.
		EXPECT_EQ (loudestOver (rig, transport, 750), 0.f) << (inPlace ? "stopped in place" : "stopped");
	}
	transport.transport->setReferenceClock (nullptr);
}
