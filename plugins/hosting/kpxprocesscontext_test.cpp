/*
 * Drives a KpxProcessContext holder on a single thread, first directly and then the way the engine
 * does. A holder fills nothing until followTransport has taken a snapshot of the current
 * transport; from then on update writes the record that getContext returns. Slice lists go a
 * separate way, through refreshSlices into a ring with a published index. The last test reaches
 * the holder through KpxEngineEnvironment, between the start-up and shutdown hooks.
 */
#include "plugins/hosting/kpxprocesscontext.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (KpxProcessContext, NothingWithoutATransport)
{
	ASSERT_EQ (TGTransport::current (), nullptr);
	KpxProcessContext holder;
	EXPECT_FALSE (holder.update (true, 0, 0, 48000., 1. / 48000.));
	EXPECT_EQ (holder.getContext ().state, 0u);
}

TEST (KpxProcessContext, FilledFromTheTransport)
{
	uitest::HeadlessScope scope;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	KpxProcessContext holder;
	EXPECT_FALSE (holder.update (true, 0, 0, 48000., 1. / 48000.)) << "no snapshot taken yet";
	holder.followTransport ();
	// In flags, 1 goes with the rates that run slightly under the counted fps and 2 with the drop
	// rates: 29.97 drop counts 30 and has both, 3.
	struct
	{
		int32 rateType;
		uint32 fps, flags;
	} rates[] = {{TTimeDomain::kFrames2997Drop, 30, 3}, {TTimeDomain::kFrames25, 25, 0},
	             {TTimeDomain::kFrames23976, 24, 1}, {TTimeDomain::kFrames30Drop, 30, 2}};
	for (auto& rate : rates)
	{
		transport->setFrameRateType (rate.rateType);
		ASSERT_TRUE (holder.update (true, 1234, 48000, 48000., 1. / 48000.));
		const Kpx::ProcessContext& c = holder.getContext ();
		EXPECT_EQ (c.framesPerSecond, rate.fps) << rate.rateType;
		EXPECT_EQ (c.frameRateFlags, rate.flags) << rate.rateType;
	}
	const Kpx::ProcessContext& c = holder.getContext ();
	EXPECT_TRUE (c.state & Kpx::ProcessContext::kPlaying); // forced
	EXPECT_EQ (c.state & 0xFF00u, 0xFF00u);                 // every valid bit
	EXPECT_EQ (c.systemTime, 1234);
	EXPECT_EQ (c.projectTimeSamples, 48000);
	EXPECT_GT (c.tempo, 0.);
	// One second in quarter notes at the tempo.
	EXPECT_NEAR (c.projectTimeMusic, c.tempo / 60., 1e-9);

	transport->setFrameRateType (TTimeDomain::kFrames25);
	// A frame has 80 subframes. At 25 fps a start of 1/25 s is one frame, so 80, and the sign
	// carries over.
	holder.setTimeCodeStart (1. / 25.);
	holder.update (false, 0, 0, 48000., 1. / 48000.);
	EXPECT_EQ (holder.getContext ().smpteOffsetSubframes, 80);
	holder.setTimeCodeStart (-1. / 25.);
	holder.update (false, 0, 0, 48000., 1. / 48000.);
	EXPECT_EQ (holder.getContext ().smpteOffsetSubframes, -80);
	EXPECT_FALSE (holder.getContext ().state & Kpx::ProcessContext::kPlaying);
}

TEST (KpxProcessContext, AdvanceMovesAPlayingRecordOnly)
{
	Kpx::ProcessContext source {};
	source.state = Kpx::ProcessContext::kPlaying;
	source.tempo = 120.;
	source.sampleRate = 44100.;
	source.projectTimeSamples = 1000;
	source.projectTimeMusic = 4.;
	source.barPositionMusic = 4.;
	source.timeSigNumerator = 4;
	Kpx::ProcessContext moved {};
	ASSERT_TRUE (KpxProcessContext::advance (source, moved, 0.5));
	// 0.5 s at 120 bpm is one quarter note, but the expected 0.99999999996 is 120 * 0.5 *
	// 0.016666666666. EXPECT_DOUBLE_EQ allows only a few units in the last place, so a more exact
	// 1 / 60 in advance would fail here.
	EXPECT_DOUBLE_EQ (moved.projectTimeMusic, 4. + 0.99999999996);
	EXPECT_EQ (moved.projectTimeSamples, 1000 + 22050);
	EXPECT_EQ (moved.barPositionMusic, 4.);

	// A cycle that ends inside the advance wraps back by its length.
	source.state |= Kpx::ProcessContext::kCycleActive;
	source.cycleStartMusic = 0.;
	source.cycleEndMusic = 4.5;
	// The position would reach 5, past the end at 4.5; less the cycle length of 4.5 that is 0.5.
	KpxProcessContext::advance (source, moved, 0.5);
	EXPECT_NEAR (moved.projectTimeMusic, 0.5, 1e-9);
	EXPECT_EQ (moved.barPositionMusic, 0.); // the bar before

	Kpx::ProcessContext stopped = source;
	stopped.state = 0;
	KpxProcessContext::advance (stopped, moved, 0.5);
	// moved still held the wrapped result before this call, so equal bytes show that advance
	// copies the whole record when it is not playing.
	EXPECT_EQ (std::memcmp (&moved, &stopped, sizeof (moved)), 0);
}

TEST (KpxProcessContext, SlicesArePublishedForTheAudioThread)
{
	uitest::HeadlessScope scope;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	KpxProcessContext holder;
	EXPECT_EQ (holder.getPublishedIndex (), -1);
	holder.waitForSlices (20); // none yet: returns after the time
	EXPECT_EQ (holder.mapPositionThroughSlices (2.), 2.);
	holder.refreshSlices (10.);
	EXPECT_EQ (holder.getPublishedIndex (), 0);
	holder.waitForSlices (5000); // at once
	holder.refreshSlices (10.5); // within 1.5 s and no play-order change: kept
	EXPECT_EQ (holder.getPublishedIndex (), 0);
	// The times run 12, 14 and so on up to 22, each 2 s after the last, so each call publishes a
	// new list and the index climbs from 0 to 6, taken modulo the ring size.
	for (int32 i = 1; i <= 6; i++)
		holder.refreshSlices (10. + 2. * i);
	EXPECT_EQ (holder.getPublishedIndex (), 6 % KpxProcessContext::kRingSize);
	EXPECT_FALSE (holder.isSliceDiscontinuity (22., 23.));
}

// The program's start-up hook makes the engine's holder: the root's blocks
// fill it and plug-ins read its record; the shutdown hook takes it away.
TEST (KpxProcessContext, TheProgramsStartUpInstallsTheEnginesHolder)
{
	uitest::HeadlessScope scope;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	// Leaves the engine without a holder, so the one used below can only come from the hook.
	ASSERT_EQ (KpxProcessContext::installForEngine (nullptr), nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "KpxProcessContext", 50));
	KpxEngineEnvironment& engine = KpxEngineEnvironment::current ();
	EXPECT_EQ (KpxProcessContext::engineRecord (), nullptr) << "no block yet";
	EXPECT_TRUE (engine.waitForProcessContext (5000)) << "a slice list is ready after the edit's wait";
	engine.updateProcessContext (false, 0, 4800, 48000., 1. / 48000.);
	// The later blocks fill the same record in place, so this pointer is read again after them.
	const Kpx::ProcessContext* record = KpxProcessContext::engineRecord ();
	ASSERT_NE (record, nullptr);
	EXPECT_FALSE (record->state & Kpx::ProcessContext::kPlaying);
	EXPECT_EQ (record->projectTimeSamples, 0) << "standing: the transport's position";
	engine.updateProcessContext (true, 0, 4800, 48000., 1. / 48000.);
	EXPECT_TRUE (record->state & Kpx::ProcessContext::kPlaying) << "offline";
	EXPECT_EQ (record->projectTimeSamples, 4800);

	// The transport device's time-code start reaches the record at the next
	// idle step: two frames at 25 fps.
	struct Link : ITransportDeviceLink
	{
		bool isRecordLocked () override { return false; }
		bool isRecordOn () override { return false; }
		bool isSyncActive () override { return false; }
		double getMaximumTime () override { return 1800.; }
		bool hasStartFlag () override { return false; }
		void getRequestedPosition (TTime&) override {}
		void setLinkedValue (double) override {}
		void refreshTimeFormats () override {}
		double getTimecodeOffset () override { return 2. / 25.; }
	} link;
	// link is local to this test, so the earlier link has to be put back before link goes out of
	// scope, or the transport would keep a dangling pointer.
	ITransportDeviceLink* previousLink = TGTransport::getDeviceLink ();
	TGTransport::setDeviceLink (&link);
	transport->setFrameRateType (TTimeDomain::kFrames25);
	engine.waitForProcessContext (0); // the edit's end does the idle step's work
	engine.updateProcessContext (false, 0, 0, 48000., 1. / 48000.);
	EXPECT_EQ (record->smpteOffsetSubframes, 160);
	TGTransport::setDeviceLink (previousLink);
	// Same name and number as at start-up, with false for the shutdown half. record belongs to the
	// holder taken away here and is not read afterwards.
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "KpxProcessContext", 50));
	EXPECT_EQ (KpxProcessContext::engineRecord (), nullptr);
	EXPECT_EQ (KpxProcessContext::installForEngine (nullptr), nullptr);
}
