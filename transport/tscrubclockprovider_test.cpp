#include "timing/tscrubclockprovider.h"

#include "core/fmessage.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

TEST (TScrubClockProvider, SpeedsMoveThePositionInSubBlocks)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (48000);
	auto provider = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);

	// A tiny speed only sets the speed; it does not start scrubbing.
	provider->scrubTo (false, -1, 2.0, 0.0005);
	EXPECT_DOUBLE_EQ (provider->getSpeed (), 0.0005);
	EXPECT_DOUBLE_EQ (provider->getPosition (), 0.);

	// Scrubbing from a control: the block of 100 samples walks 32, 32, 32
	// and 4 samples with the speed rising in equal steps from 0 to 1.
	provider->scrubTo (true, -1, 1.0, 1.0);
	EXPECT_FALSE (provider->isStopped ());
	provider->setSpeed (0);
	provider->setSpeed (1.0);
	double step = 0;
	EXPECT_EQ (provider->blockStep (100, step), 32);
	EXPECT_DOUBLE_EQ (step, 0.25);
	provider->advancePosition (100);
	EXPECT_DOUBLE_EQ (provider->getPositionSamples (), 48000. + 32 * 0.25 + 32 * 0.5 + 32 * 0.75 + 4 * 1.0);
	EXPECT_EQ (provider->blockStep (20, step), 20);
	EXPECT_DOUBLE_EQ (step, 1.0);

	// Backwards past 0: the position stays at 0.
	provider->setPosition (0.0001, true);
	provider->setSpeed (-1);
	provider->setSpeed (-1);
	provider->advancePosition (512);
	EXPECT_DOUBLE_EQ (provider->getPositionSamples (), 0.);
}

// A wind (a speed set by hand, not from a control) moves the position
// unramped, each block whole at its speed; it is no rest: whatever reads
// the clock's state (the transport's display, the players) sees it moving
// until the wind stops.
TEST (TScrubClockProvider, AWindIsNoRest)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (48000);
	auto provider = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	EXPECT_TRUE (provider->isStopped ()) << "a new clock rests";
	provider->scrubTo (false, -1, 1.0, 4.0);
	EXPECT_FALSE (provider->isStopped ()) << "winding";
	EXPECT_FALSE (provider->rampsBlocks ()) << "a wind plays its blocks whole";
	EXPECT_TRUE (provider->isVariableSpeed ());
	provider->advance (100);
	EXPECT_DOUBLE_EQ (provider->getPositionSamples (), 48000. + 400.);
	EXPECT_FALSE (provider->isStopped ()) << "still winding after a block";
	provider->stopScrub (false);
	EXPECT_TRUE (provider->isStopped ()) << "the wind stopped";
	EXPECT_DOUBLE_EQ (provider->getSpeed (), 0.);
	// A scrub from a control ramps its blocks and is no rest either.
	provider->scrubTo (true, -1, 1.0, 0.5);
	EXPECT_FALSE (provider->isStopped ());
	EXPECT_TRUE (provider->rampsBlocks ());
}

TEST (TScrubClockProvider, JogLawClampsAndHoldSlowsToAStop)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (48000);
	auto provider = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	provider->modeChanged (true);
	// A fling faster than the gain allows: clamped to full speed each way.
	provider->applyLaw (0, 5.0, rig.now (), 25., 0.4, 3500.);
	provider->advance (256);
	provider->applyLaw (0, -50.0, rig.now () + 0.04, 25., 0.4, 3500.);
	// Blocks follow the history smoothly towards the asked speed.
	double last = provider->getSpeed ();
	for (int32 i = 0; i < 200; i++)
	{
		rig.host.advance (5333333); // one block of 256 samples
		provider->advance (256);
		const double now = provider->getSpeed ();
		EXPECT_LE (std::fabs (now), 1.0 + 1e-9);
		EXPECT_LT (std::fabs (now - last), 0.5) << "no jump from one block to the next (" << i << ")";
		last = now;
	}
	EXPECT_LT (provider->getSpeed (), 0.) << "going backwards";
	// Holding drives the ramp into slowing down and to rest.
	provider->setRunHint (true);
	for (int32 i = 0; i < 400 && !provider->isStopped (); i++)
	{
		rig.host.advance (5333333);
		provider->advance (256);
	}
	EXPECT_DOUBLE_EQ (provider->getSpeed (), 0.);
	EXPECT_TRUE (provider->isStopped ());
}

TEST (TScrubClockProvider, AMouseThatRestsEndsTheScrub)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (48000);
	auto provider = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	provider->setPosition (3.0, true);
	provider->trackMouse (0.5);
	rig.host.advance (50000000);
	provider->trackMouse (0.5);
	EXPECT_FALSE (provider->isStopped ());
	EXPECT_NEAR (provider->getPosition (), 3.0, 1e-9);
	rig.host.advance (150000000);
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	provider->handleMessage (idle.get ());
	provider->stopScrub (true);
	EXPECT_TRUE (provider->isStopped ());
	EXPECT_DOUBLE_EQ (provider->getSpeed (), 0.);
}

// The jog value counts turns the shorter way round, one unit per step.
TEST (UAlphaValue, CountsTurnsTheShorterWayRound)
{
	struct Row
	{
		int32 from, to;
		float turns;
	};
	const Row rows[] = {{990, 10, 0.02f}, {10, 990, -0.02f}, {500, 1000, 0.5f}, {500, 0, -0.5f}, {100, 350, 0.25f}};
	for (const Row& row : rows)
	{
		UAlphaValue jog;
		jog.setMax (1000);
		jog.setValue (row.from);
		jog.takeTurns ();
		jog.setValue (row.to);
		EXPECT_NEAR (jog.takeTurns (), row.turns, 1e-6) << row.from << " to " << row.to;
		EXPECT_EQ (jog.getTurns (), 0.f);
	}
	UAlphaValue jog;
	jog.setMax (1000);
	jog.setValue (999);
	jog.takeTurns ();
	jog.increment ();
	jog.stepUp (3);
	EXPECT_NEAR (jog.takeTurns (), 4.f / 1000, 1e-6) << "each unit once";
	EXPECT_TRUE (jog.isWrapping ());
}

// The default provider winds along the transport's clock, never below 0,
// answers the transport's position when stopped and keeps its speed for a
// start at speed 0.
TEST (DefaultShuttleClockProvider, WindsAlongTheClock)
{
	transporttest::Rig rig;
	DefaultShuttleClockProvider& provider = DefaultShuttleClockProvider::instance ();
	struct Row
	{
		double speed, after, expected;
	};
	const Row rows[] = {{4, 0.5, 12}, {-4, 3, 0}};
	for (const Row& row : rows)
	{
		provider.scrubTo (false, -1, 10, row.speed);
		rig.runUntil (rig.now () + row.after);
		EXPECT_NEAR (provider.getPosition (), row.expected, 1e-9);
	}
	provider.scrubTo (false, -1, 1, 0);
	EXPECT_EQ (provider.getSpeed (), -4) << "speed 0 keeps the speed";
	EXPECT_FALSE (provider.isStopped ());
	EXPECT_FALSE (provider.acceptsLocate ()) << "takes no locate";
	provider.stopScrub (false);
	EXPECT_TRUE (provider.isStopped ());
	EXPECT_EQ (provider.getPosition (), rig.transport->getPositionSeconds ());
	provider.setSpeed (1);
}
