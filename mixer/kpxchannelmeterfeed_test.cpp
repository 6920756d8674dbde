#include "mixer/kpxchannelmeterfeed.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"
#include "engine/channel/kpxprocesschannel.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/** A stereo output channel and an input channel whose feeds run on a
 * virtual millisecond clock with peaks the test sets. */
struct MeterFeed : ::testing::Test
{
	EngineTest::IOChannelRig rig {2};
	int64 tick = 1000;
	std::vector<float> next {0.f, 0.f};

	KPXChannel* output ()
	{
		if (rig.mixer->getOutputChannelCount () == 0)
			rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		return rig.mixer->getOutputChannel (0);
	}
	KPXChannel* input ()
	{
		if (rig.mixer->getInputChannelCount () == 0)
			rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
		return rig.mixer->getInputChannel (0);
	}
	void drive (KpxChannelMeterFeed& feed)
	{
		feed.setClock ([this] { return tick; });
		feed.setPeakSource ([this] (int32 i) {
			const float peak = next[size_t (i)];
			next[size_t (i)] = 0.f;
			return peak;
		});
	}
	float level (KPXChannel* channel, int32 i) { return channel->getMeterLevels ().getLevelValue (i)->getFloatValue (); }
	float maximum (KPXChannel* channel, int32 i)
	{
		return channel->getMeterLevels ().getMaximumValue (i)->getFloatValue ();
	}
	float named (KPXChannel* channel, const char8* path) { return channel->getValueByPath (path)->getFloatValue (); }
};

} // namespace

TEST_F (MeterFeed, LevelsFallBackByTheRateAndSnapToZero)
{
	KPXChannel* channel = output ();
	KpxChannelMeterFeed feed (channel);
	ASSERT_EQ (feed.countQueues (), 2);
	drive (feed);
	next = {0.5f, 0.25f};
	tick += 25;
	ASSERT_TRUE (feed.updateMeters (false));
	EXPECT_EQ (level (channel, 0), 0.5f);
	EXPECT_EQ (level (channel, 1), 0.25f);
	EXPECT_EQ (named (channel, "allMeter"), 0.5f);
	// Every 25 ms a silent channel keeps 0.95 of its level (-18 dB a second)...
	float expected = 0.5f;
	for (int32 i = 0; i < 20; i++)
	{
		tick += 25;
		ASSERT_TRUE (feed.updateMeters (false));
		expected *= 0.95f;
		EXPECT_NEAR (level (channel, 0), expected, 1e-6f) << i;
	}
	// ...and an update sooner than 25 ms is skipped.
	tick += 10;
	EXPECT_FALSE (feed.updateMeters (false));
	// Below 1e-7 it is exactly 0.
	for (int32 i = 0; i < 400 && level (channel, 0) != 0.f; i++)
	{
		tick += 25;
		feed.updateMeters (false);
		ASSERT_TRUE (level (channel, 0) == 0.f || level (channel, 0) >= KpxChannelMeterFeed::kFloor);
	}
	EXPECT_EQ (level (channel, 0), 0.f);
}

// The mixer's meter step reads the clock once for all its channels: a feed
// handed that time updates, skips and falls back exactly as one reading it
// on its own clock; a clock of the feed's own wins over the step's time.
TEST_F (MeterFeed, TheStepsTimeMetersAsTheFeedsOwnClockWould)
{
	KPXChannel* channel = output ();
	KpxChannelMeterFeed own (channel), handed (channel);
	drive (own);
	float peak = 0.f;
	own.setPeakSource ([&peak] (int32) { return peak; });
	handed.setPeakSource ([&peak] (int32) { return peak; });
	struct Step
	{
		int64 advance;
		float peak;
		bool updates;
	};
	// Too soon, exactly due, a peak then silence falling back over steps
	// of several lengths.
	const Step steps[] = {{25, 0.5f, true}, {10, 0.9f, false}, {15, 0.f, true}, {24, 0.f, false},
	                      {1, 0.f, true},   {40, 0.1f, true}, {0, 0.7f, false}, {60, 0.f, true}};
	std::vector<float> ownLevels, handedLevels;
	for (const Step& step : steps)
	{
		tick += step.advance;
		peak = step.peak;
		EXPECT_EQ (own.updateMeters (false), step.updates) << tick;
		ownLevels.push_back (level (channel, 0));
		EXPECT_EQ (handed.updateMeters (false, tick), step.updates) << tick;
		handedLevels.push_back (level (channel, 0));
	}
	EXPECT_EQ (handedLevels, ownLevels);
	EXPECT_LT (ownLevels.back (), ownLevels[5]); // the silence fell back
	// The feed's own clock stands still: a later step's time changes nothing.
	EXPECT_FALSE (own.updateMeters (false, tick + 1000));
}

TEST_F (MeterFeed, HoldKeepsTheMaximaWithoutHoldTheyReadZero)
{
	KPXChannel* channel = output ();
	KpxChannelMeterFeed feed (channel);
	drive (feed);
	for (bool hold : {true, false})
	{
		SCOPED_TRACE (hold);
		next = {0.8f, 0.1f};
		tick += 1000;
		feed.updateMeters (hold);
		for (int32 i = 0; i < 5; i++)
		{
			tick += 25;
			feed.updateMeters (hold);
		}
		EXPECT_EQ (maximum (channel, 0), hold ? 0.8f : 0.f);
		EXPECT_EQ (named (channel, "allMeterMax"), hold ? 0.8f : 0.f);
	}
}

TEST_F (MeterFeed, ClipAtFullScaleOnInputsOnlyAndAResetKeepsPeakStill)
{
	struct Case
	{
		bool inputChannel;
		bool clips;
	};
	for (const Case& c : {Case {true, true}, Case {false, false}})
	{
		KPXChannel* channel = c.inputChannel ? input () : output ();
		KpxChannelMeterFeed feed (channel);
		drive (feed);
		next = {1.0f, 0.f};
		tick += 1000;
		feed.updateMeters (false);
		EXPECT_EQ (channel->getValueByPath ("clip")->getValue (), c.clips ? 1 : 0) << c.inputChannel;
		EXPECT_EQ (named (channel, "peak"), 1.0f);
	}
	KPXChannel* channel = output ();
	KpxChannelMeterFeed feed (channel);
	drive (feed);
	feed.resetPeak ();
	EXPECT_EQ (named (channel, "peak"), 0.f);
	next = {0.6f, 0.f};
	tick += 100; // within 250 ms of the reset
	feed.updateMeters (false);
	EXPECT_EQ (named (channel, "peak"), 0.f);
	next = {0.6f, 0.f};
	tick += 200;
	feed.updateMeters (false);
	EXPECT_EQ (named (channel, "peak"), 0.6f);
}

namespace {
int64 mixerTick = 0;
int64 readMixerTick ()
{
	return mixerTick;
}
} // namespace

// The mixer's idle step feeds every metering channel: the summed meter is
// the highest level of the channel's meters, and "Meter Hold" with its mode
// decides how long the maxima (and the summed maximum) stand: off not at
// all, on for the peak-hold time (3 s), on with the hold mode until a
// reset. Hold switched off takes the held peaks at once. All on one
// virtual clock: the mixer's and the channel's feed.
TEST_F (MeterFeed, TheIdleStepFeedsTheSummedMeterAndHoldsAsMeterHoldSays)
{
	KPXMixerDevice& mixer = *rig.mixer;
	KPXChannel* channel = input ();
	channel->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
	channel->updateMeterArrays ();
	ASSERT_EQ (channel->getMeterLevels ().countMeters (), 2);
	KpxChannelMeterFeed& feed = channel->getMeterFeed ();
	drive (feed);
	mixerTick = tick;
	mixer.setMeterClock (readMixerTick);
	UValue* hold = mixer.getParameterValue (KPXMixerDevice::kMeterHoldTag);
	UValue* forever = mixer.getParameterValue (KPXMixerDevice::kMeterHoldModeTag);
	ASSERT_TRUE (hold && forever);
	/** ms of idle steps 25 ms apart, silent unless a peak is given first. */
	auto run = [&] (int64 ms) {
		for (int64 t = 0; t < ms; t += 25)
		{
			tick += 25;
			mixerTick = tick;
			mixer.idle ();
		}
	};
	struct Case
	{
		const char* name;
		bool hold;
		bool forever;
		int64 after; ///< ms of silence after the peak
		bool held;   ///< the maxima still read the peak
	};
	const Case cases[] = {
	    {"hold off: no maxima", false, false, 500, false},
	    {"hold on: the peak stands within the hold time", true, false, 1500, true},
	    {"hold on: gone after the hold time", true, false, 6500, false},
	    {"hold forever: still there long after", true, true, 10000, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		hold->setValueAndNotify (0);
		forever->setValue (c.forever ? 1 : 0);
		hold->setValue (c.hold ? 1 : 0);
		run (100); // the hold's time starts
		next = {0.8f, 0.3f};
		run (25);
		run (1000); // the channel's latency passed: the peak shows
		EXPECT_GT (named (channel, "allMeter"), 0.f);
		EXPECT_EQ (named (channel, "allMeter"), std::max (level (channel, 0), level (channel, 1)))
		    << "the highest of the channel's levels";
		run (c.after - 1000);
		const float peak = c.held ? 0.8f : 0.f;
		if (c.hold && !c.held)
		{
			// Reset after the hold time: the maxima rise again only to the
			// fallen levels.
			EXPECT_LT (maximum (channel, 0), 0.8f);
			EXPECT_LT (named (channel, "allMeterMax"), 0.8f);
		}
		else
		{
			EXPECT_EQ (maximum (channel, 0), peak);
			EXPECT_EQ (maximum (channel, 1), c.held ? 0.3f : 0.f);
			EXPECT_EQ (named (channel, "allMeterMax"), peak);
		}
	}
	// Hold switched off (the command, as a key does it): the held peaks go
	// at once, before the next update.
	EXPECT_EQ (maximum (channel, 0), 0.8f);
	EXPECT_EQ (mixer.interpretCommand ("Meters: Hold Peaks", true), 1);
	EXPECT_EQ (hold->getValue (), 0);
	EXPECT_EQ (maximum (channel, 0), 0.f);
	EXPECT_EQ (named (channel, "allMeterMax"), 0.f);
	EXPECT_EQ (mixer.interpretCommand ("Meters: Hold Forever", true), 1);
	EXPECT_EQ (forever->getValue (), 0) << "the hold mode toggles";

	// "Meters: Fast Release": a silent channel keeps 0.9 of its level per
	// 25 ms (4 a second), off again 0.95 (2 a second).
	for (bool fast : {true, false})
	{
		SCOPED_TRACE (fast);
		if (fast)
			EXPECT_EQ (mixer.interpretCommand ("Meters: Fast Release", true), 1);
		else
			mixer.getValueByPath ("meterFast")->setValue (0);
		next = {0.8f, 0.f};
		run (1000);
		const float before = level (channel, 0);
		ASSERT_GT (before, 0.f);
		run (25);
		EXPECT_NEAR (level (channel, 0), before * (fast ? 0.9f : 0.95f), 1e-5f);
		EXPECT_EQ (channel->getMeterFalloff (), fast ? 4.f : 2.f);
	}
	mixer.setMeterClock (nullptr);
}

namespace {
/** An injector that answers "peak" with a value of its own. */
struct PeakInjector : IMixerChannelControllerInjector
{
	KpxMeterFloatValue peak;
	IController* getController (const char8*, PMixerChannel*) override { return nullptr; }
	UValue* getValue (const char8* path) override { return std::strcmp (path, "peak") == 0 ? &peak : nullptr; }
	bool hasFeature (const char8*) override { return false; }
};
} // namespace

// The feed runs for every channel at every tick: it finds "peak", "clip",
// "allMeter" and "allMeterMax" by path once and keeps them while what the
// channels answer for a path stands; an injector (or a controller) put in
// or taken out moves it to the new answer at the next update.
TEST_F (MeterFeed, TheValuesAreFoundByPathOnceUntilTheAnswersMayMove)
{
	KPXChannel* channel = output ();
	KpxChannelMeterFeed feed (channel);
	drive (feed);
	for (int32 update = 0; update < 5; update++)
	{
		next = {0.1f * float (update + 1), 0.f};
		tick += 100;
		ASSERT_TRUE (feed.updateMeters (true));
	}
	EXPECT_EQ (feed.countPathLookups (), 1);
	EXPECT_FLOAT_EQ (named (channel, "peak"), 0.5f);
	EXPECT_FLOAT_EQ (named (channel, "allMeter"), 0.5f);

	PeakInjector injector;
	IMixerChannelControllerInjector* before = PMixerChannel::getControllerInjector ();
	PMixerChannel::setControllerInjector (&injector);
	ASSERT_EQ (channel->getValueByPath ("peak"), &injector.peak);
	next = {0.7f, 0.f};
	tick += 100;
	feed.updateMeters (true);
	EXPECT_EQ (feed.countPathLookups (), 2);
	EXPECT_FLOAT_EQ (injector.peak.getFloatValue (), 0.7f) << "the new answer";
	PMixerChannel::setControllerInjector (before);
	next = {0.9f, 0.f};
	tick += 100;
	feed.updateMeters (true);
	EXPECT_EQ (feed.countPathLookups (), 3);
	EXPECT_FLOAT_EQ (named (channel, "peak"), 0.9f) << "the channel's own again";
	EXPECT_FLOAT_EQ (injector.peak.getFloatValue (), 0.7f);
}

// A channel silent since its levels fell to 0 queues and publishes
// nothing (most strips of a big session while nothing plays), its values
// reading the silence all the same; a peak shows at the next update as
// before, and a hold switched meanwhile, or levels dropped, publish again.
TEST_F (MeterFeed, ASilentChannelPublishesNothingUntilAPeakComes)
{
	KPXChannel* channel = output ();
	KpxChannelMeterFeed feed (channel);
	drive (feed);
	// Falls back until an update finds the channel quiet (its levels at
	// 0 in the feed: the values read 0 a little sooner).
	auto fallSilent = [&] (bool hold) {
		const int64 quiet = feed.countQuietSteps ();
		for (int32 i = 0; i < 2000 && feed.countQuietSteps () == quiet; i++)
		{
			tick += 25;
			feed.updateMeters (hold);
		}
		ASSERT_GT (feed.countQuietSteps (), quiet) << "quiet once fallen silent";
		EXPECT_EQ (level (channel, 0), 0.f);
		EXPECT_EQ (level (channel, 1), 0.f);
	};
	next = {0.5f, 0.f};
	tick += 25;
	ASSERT_TRUE (feed.updateMeters (false));
	fallSilent (false);
	const int64 before = feed.countQuietSteps ();
	for (int32 i = 0; i < 10; i++)
	{
		tick += 25;
		EXPECT_TRUE (feed.updateMeters (false));
	}
	EXPECT_EQ (feed.countQuietSteps (), before + 10) << "silent: nothing queued or published";
	EXPECT_EQ (maximum (channel, 0), 0.f);
	EXPECT_EQ (named (channel, "allMeter"), 0.f);

	// A peak again: shown at once, held with hold on.
	next = {0.f, 0.25f};
	tick += 25;
	ASSERT_TRUE (feed.updateMeters (true));
	EXPECT_EQ (level (channel, 1), 0.25f);
	EXPECT_EQ (maximum (channel, 1), 0.25f);
	EXPECT_EQ (named (channel, "allMeter"), 0.25f);

	// Fallen silent with hold on, then hold switched off: that update
	// publishes (the maxima read 0), the next is quiet again.
	fallSilent (true);
	EXPECT_EQ (maximum (channel, 1), 0.25f) << "held while hold is on";
	const int64 held = feed.countQuietSteps ();
	tick += 25;
	feed.updateMeters (false);
	EXPECT_EQ (feed.countQuietSteps (), held) << "hold changed: published";
	EXPECT_EQ (maximum (channel, 1), 0.f);
	tick += 25;
	feed.updateMeters (false);
	EXPECT_EQ (feed.countQuietSteps (), held + 1);

	// Levels dropped: the next update publishes the silence.
	feed.dropLevels ();
	tick += 25;
	feed.updateMeters (false);
	EXPECT_EQ (feed.countQuietSteps (), held + 1);
}
