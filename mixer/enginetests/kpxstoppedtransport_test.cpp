// Tracks on the engine's clock as the program wires it (the transport's
// reference clock is the engine's): what they play while the transport
// plays, from which frame on after a start, and that they play nothing
// once it stands.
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
#include <vector>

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

TEST (StoppedTransport, PlayIsHeardFromTheStartPositionOnceTheStartLatencyEnds)
{
	// Located to 1 s inside a take and started: the engine's clock is tied
	// the start latency ahead, so the engine runs the 0.2 s before 1 s
	// first. None of those frames is heard: the first frame out is the
	// take's frame at 1 s, at the device frame the start was tied to, and
	// the take runs on from it frame by frame. The take's frames before
	// 1 s are 0.25, its frames from 1 s on a ramp up from 0.5.
	constexpr int64 kStart = 48000;
	constexpr int64 kLatencyFrames = 9600;
	auto take = [] (int64 frame) { return frame < kStart ? 0.25f : 0.5f + float (frame - kStart) * 1e-6f; };
	struct Case
	{
		const char* name;
		int64 tickOffset; ///< frames past a block's start the start is asked at
	} cases[] = {{"asked at a block's start", 0}, {"asked inside a block", 24}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		PlayingTracksRig rig (1, 4 * 48000, 1 << 18, kStandBlock, [&] (int32, int32 frame) { return take (frame); });
		transporttest::Rig transport;
		if (TGTransport::current () != transport.transport.get ())
			GTEST_SKIP () << "another transport is the program's";
		transport.transport->setReferenceClock (&rig.root->getTimer ());
		// The transport lets go of the rig's clock however the case ends.
		struct ClockBack
		{
			TGTransport& transport;
			~ClockBack () { transport.setReferenceClock (nullptr); }
		} clockBack {*transport.transport};
		rig.timer->clearReference ();
		auto tickAt = [&] (int64 frame) { transport.tickAt (double (frame) / PlayingTracksRig::kRate); };
		tickAt (rig.driver.getDevicePosition ());
		transport.transport->locate (TTime (secondsDomain, double (kStart) / PlayingTracksRig::kRate));
		tickAt (rig.driver.getDevicePosition ());
		rig.step (50);
		// The tick the start is tied by: its host time plus the latency is
		// when 1 s is to sound.
		const int64 tie = rig.driver.getDevicePosition () + c.tickOffset;
		tickAt (tie);
		transport.transport->start ();
		ASSERT_DOUBLE_EQ (transport.transport->getLatency (), 0.2);
		tickAt (tie);
		ASSERT_EQ (transport.transport->getPlayState (), TGTransport::kStarted);

		std::vector<float> heard;
		const int64 first = rig.driver.getDevicePosition ();
		for (int32 b = 0; b < 250; b++)
		{
			rig.step (1);
			const float* left = rig.driver.getOutputBuffer (0);
			heard.insert (heard.end (), left, left + kStandBlock);
			if (b % 8 == 7)
				tickAt (rig.driver.getDevicePosition ());
		}
		ASSERT_EQ (transport.transport->getPlayState (), TGTransport::kRunning);
		const auto loud = std::find_if (heard.begin (), heard.end (), [] (float v) { return v != 0.f; });
		ASSERT_NE (loud, heard.end ()) << "nothing played";
		const int64 at = first + (loud - heard.begin ());
		EXPECT_NEAR (double (at), double (tie + kLatencyFrames), 1.0) << "heard from device frame " << at;
		EXPECT_EQ (*loud, take (kStart)) << "the first frame heard is not the start position's";
		int64 wrong = 0;
		for (auto it = loud; it != heard.end (); ++it)
			wrong += *it != take (kStart + (it - loud));
		EXPECT_EQ (wrong, 0) << "frames after the first not the take's in order";
	}
}
