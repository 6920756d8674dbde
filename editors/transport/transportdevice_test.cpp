#include "editors/transport/transportdevice.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "core/updatehandler.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/** Counts its announcements. */
class DeviceCountingTimeValue : public TTimeValue
{
public:
	using TTimeValue::TTimeValue;
	int32 changes = 0;
	void notifyChanged (int32 message) override { changes++; }
};

std::string deviceTextOf (TTimeValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

/** No stored choice of the second display's format while it lives; the
 * stored one (or none) put back after. */
struct NoStoredSecondFormat
{
	FDefaults* group = TransportDevice::settings ();
	int32 stored = 0;
	bool hadStored = false;
	NoStoredSecondFormat ()
	{
		if (!group)
			return;
		hadStored = group->getInt ("TimeType2", stored);
		group->removeValue ("TimeType2");
	}
	~NoStoredSecondFormat ()
	{
		if (group && hadStored)
			group->setInt ("TimeType2", stored);
		else if (group)
			group->removeValue ("TimeType2");
	}
	NoStoredSecondFormat (const NoStoredSecondFormat&) = delete;
	NoStoredSecondFormat& operator= (const NoStoredSecondFormat&) = delete;
};

/** The shared update handler, else one of the test's own. */
struct DeviceUpdates
{
	IPtr<UpdateHandler> own;
	DeviceUpdates ()
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	}
	void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
};

} // namespace

TEST (TransportDevice, ItsOffsetsShowInEveryTimeValue)
{
	DeviceUpdates updates;
	transporttest::Rig rig;
	ASSERT_EQ (TTimeValueBase::getDisplayLink (), nullptr);
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	EXPECT_EQ (TransportDevice::instance (), device.get ());
	EXPECT_EQ (TTimeValueBase::getDisplayLink (), static_cast<ITimeDisplayLink*> (device.get ()));
	EXPECT_STREQ (device->getName (), "Transport");
	EXPECT_EQ (device->getValueByPath ("timeFormat"), device->getTimeFormat ());

	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	auto position = IPtr<DeviceCountingTimeValue>::adopt (new DeviceCountingTimeValue (TTime (secondsDomain, 5.), true));
	auto absolute = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 5.), false));
	absolute->setOption1 (true);
	auto bars = IPtr<TTimeValue>::adopt (new TTimeValue (TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks), false));
	position->setFollowTransportFormat (true);

	// The display time offset is the project start minus the display offset.
	struct Case
	{
		double start, offset;
		int32 barOffset;
		const char* position;
		const char* bars;
	};
	const Case cases[] = {
	    {0., 0., 0, "0:00:05.000", "1.01.01.000"},
	    {3600., 0., 0, "1:00:05.000", "1.01.01.000"},
	    {3600., 3600., 4, "0:00:05.000", "5.01.01.000"},
	    {0., 10., 1, "-1 23:59:55.000", "2.01.01.000"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.position);
		device->setProjectStart (TTime (secondsDomain, c.start));
		position->changes = 0;
		device->setDisplayOffset (TTime (secondsDomain, c.offset));
		device->setBarOffset (c.barOffset);
		updates.flush ();
		EXPECT_EQ (position->changes, 1) << "the values that follow the format hear of it";
		EXPECT_DOUBLE_EQ (device->getDisplayTimeOffset ().seconds (), c.start - c.offset);
		EXPECT_EQ (deviceTextOf (*position), c.position);
		EXPECT_EQ (deviceTextOf (*absolute), "0:00:05.000") << "absolute values show no offset";
		EXPECT_EQ (deviceTextOf (*bars), c.bars);
	}
	// A new project start alone (the time code set at the cursor) moves the
	// display offset as well: the values that follow the format hear of it
	// (the position and the locators showed the old time code until they
	// moved).
	position->changes = 0;
	device->setProjectStart (TTime (secondsDomain, 7200.));
	updates.flush ();
	EXPECT_EQ (position->changes, 1) << "a new start is announced";
	EXPECT_EQ (deviceTextOf (*position), "1:59:55.000");
	position->changes = 0;
	device->setProjectStart (TTime (secondsDomain, 7200.));
	updates.flush ();
	EXPECT_EQ (position->changes, 0) << "the same start again is no change";

	// The offset converts into the asking time's domain.
	device->setProjectStart (TTime (secondsDomain, 2.));
	device->setDisplayOffset (TTime (secondsDomain, 0.));
	TTime frames (TTimeDomain (TTimeDomain::kFrames25, 0.), 0.);
	device->getDisplayOffset (frames);
	EXPECT_DOUBLE_EQ (frames.getValue (), 50.);

	// The primary format: a change sets the transport's display format, and
	// the values that follow it show in it.
	TTimeFormatValue* format = device->getTimeFormat ();
	device->setProjectStart (TTime (secondsDomain, 0.));
	device->clearTouched ();
	format->setValueAndNotify (2); // samples
	updates.flush ();
	EXPECT_EQ (rig.transport->getDisplayDomain ().getType (), TTimeDomain::kSamples);
	EXPECT_TRUE (device->isTouched ());
	EXPECT_EQ (deviceTextOf (*position), std::to_string ((int)(5. * rig.transport->getSampleRate ())));
	format->setValueAndNotify (0);
	EXPECT_EQ (rig.transport->getDisplayDomain ().getType (), TTimeDomain::kSeconds);

	// A second device is no second instance nor link; the first one's going
	// leaves no link behind and ends following.
	{
		auto second = IPtr<TransportDevice>::adopt (new TransportDevice);
		EXPECT_EQ (TransportDevice::instance (), device.get ());
	}
	EXPECT_EQ (TTimeValueBase::getDisplayLink (), static_cast<ITimeDisplayLink*> (device.get ()));
	device = nullptr;
	EXPECT_EQ (TransportDevice::instance (), nullptr);
	EXPECT_EQ (TTimeValueBase::getDisplayLink (), nullptr);
	EXPECT_FALSE (position->isFollowingTransportFormat ());
	EXPECT_EQ (deviceTextOf (*position), "0:00:05.000");
}

// The transport keys: each command, from the state the previous ones left,
// asks the transport for what the user pressed; "CanInterpret" only answers.
TEST (TransportDevice, TransportKeysStartStopAndRecord)
{
	DeviceUpdates updates;
	transporttest::Rig rig;
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	transporttest::EventLog log;
	rig.transport->addRecordListener (&log);
	auto send = [&] (const char8* category, const char8* name, bool perform) {
		auto action = IPtr<GAction>::adopt (new GAction (category, name));
		auto message = IPtr<FMessage>::adopt (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return device->handleMessage (message.get ());
	};
	EXPECT_EQ (send ("Transport", "Record", false), 1);
	EXPECT_EQ (send ("Transport", "No Such Transport Command", true), 0);
	EXPECT_EQ (send ("Edit", "Record", true), 0);
	rig.runUntil (1.5);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStopped) << "nothing was performed";

	struct Case
	{
		const char8* command;
		int32 state;
		bool recording;
		bool recordOn;
	};
	const Case cases[] = {
	    {"Start", TGTransport::kRunning, false, false},
	    {"StartStop", TGTransport::kStopped, false, false},
	    {"StartStop", TGTransport::kRunning, false, false},
	    {"Record", TGTransport::kRunning, true, true},  // punches in while running
	    {"Record", TGTransport::kRunning, false, false}, // punches out, runs on
	    {"Stop", TGTransport::kStopped, false, false},
	    {"Record", TGTransport::kRunning, true, true}, // stopped: starts where it stands
	    {"Stop", TGTransport::kStopped, false, false},  // punches out and stops
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.command);
		EXPECT_EQ (send ("Transport", c.command, true), 1);
		rig.runUntil (rig.now () + 1.0);
		updates.flush (); // as the main loop delivers the transport's notices
		// A stop leaves the transport located where it stopped.
		EXPECT_EQ (rig.transport->getPlayState () >= TGTransport::kStarted, c.state == TGTransport::kRunning);
		EXPECT_EQ (rig.transport->isRecording (), c.recording);
		EXPECT_EQ (device->isRecordOn (), c.recordOn);
	}
	int32 punchIns = 0, punchOuts = 0;
	for (const std::string& event : log.events)
	{
		punchIns += event.rfind ("punch in", 0) == 0 ? 1 : 0;
		punchOuts += event.rfind ("punch out", 0) == 0 ? 1 : 0;
	}
	EXPECT_EQ (punchIns, 2);
	EXPECT_EQ (punchOuts, 2);
	rig.transport->removeRecordListener (&log);
}

// The record key right after a locate (before the transport's tick ran it)
// records from the located position, not from where the transport stood.
TEST (TransportDevice, RecordAfterALocateStartsThere)
{
	transporttest::Rig rig;
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	transporttest::EventLog log;
	rig.transport->addRecordListener (&log);
	rig.transport->locate (TTime (secondsDomain, 1.0));
	rig.runUntil (rig.now () + 0.5);
	rig.transport->locate (TTime (secondsDomain, 5.0));
	device->setRecord (true);
	rig.runUntil (rig.now () + 1.0);
	EXPECT_TRUE (rig.transport->isRecording ());
	EXPECT_GE (rig.transport->getPositionSeconds (), 5.0);
	ASSERT_FALSE (log.events.empty ());
	EXPECT_EQ (log.events.front (), "punch in 5000");
	device->setRecord (false);
	rig.transport->stop ();
	rig.runUntil (rig.now () + 0.5);
	rig.transport->removeRecordListener (&log);
}

// The locator values start at the transport's locators; a user edit sets
// both on the transport, and while it records the edit snaps back.
TEST (TransportDevice, LocatorValuesSetTheTransportsCycle)
{
	transporttest::Rig rig;
	rig.transport->setCycle (TTime (secondsDomain, 2.0), TTime (secondsDomain, 6.0));
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	TTimeValue* left = device->getCycleValue (TransportDevice::kCycleLeftTag);
	TTimeValue* right = device->getCycleValue (TransportDevice::kCycleRightTag);
	ASSERT_TRUE (left && right);
	EXPECT_EQ (device->getCycleValue (4032), nullptr);
	EXPECT_EQ (device->getValueByPath ("cycleLeftTime"), left);
	EXPECT_EQ (device->getValueByPath ("cycleRightTime"), right);
	EXPECT_DOUBLE_EQ (left->getTime ().seconds (), 2.0);
	EXPECT_DOUBLE_EQ (right->getTime ().seconds (), 6.0);

	left->setTimeAndNotify (TTime (secondsDomain, 3.0));
	right->setTimeAndNotify (TTime (secondsDomain, 9.5));
	EXPECT_DOUBLE_EQ (rig.transport->getLeftLocator ().seconds (), 3.0);
	EXPECT_DOUBLE_EQ (rig.transport->getRightLocator ().seconds (), 9.5);
	EXPECT_TRUE (device->isTouched ());
	// A plain set (no target) leaves the transport alone.
	left->setTime (TTime (secondsDomain, 1.0));
	EXPECT_DOUBLE_EQ (rig.transport->getLeftLocator ().seconds (), 3.0);
	left->setTimeAndNotify (TTime (secondsDomain, 3.0));

	device->setRecord (true);
	rig.runUntil (rig.now () + 1.0);
	ASSERT_TRUE (rig.transport->isRecording ());
	left->setTimeAndNotify (TTime (secondsDomain, 4.0));
	EXPECT_DOUBLE_EQ (left->getTime ().seconds (), 3.0) << "snapped back while recording";
	EXPECT_DOUBLE_EQ (rig.transport->getLeftLocator ().seconds (), 3.0);
	device->setCycle (TTime (secondsDomain, 0.5), TTime (secondsDomain, 1.5));
	EXPECT_DOUBLE_EQ (rig.transport->getRightLocator ().seconds (), 9.5);
	device->setRecord (false);
	rig.transport->stop ();
	rig.runUntil (rig.now () + 0.5);
	// Set by the ruler's drag (or Locators to Selection) they are the
	// project's to save as well; the same range again changes nothing.
	device->clearTouched ();
	device->setCycle (TTime (secondsDomain, 0.5), TTime (secondsDomain, 1.5));
	EXPECT_DOUBLE_EQ (left->getTime ().seconds (), 0.5);
	EXPECT_DOUBLE_EQ (right->getTime ().seconds (), 1.5);
	EXPECT_TRUE (device->isTouched ()) << "a drawn range is saved";
	device->clearTouched ();
	device->setCycle (TTime (secondsDomain, 0.5), TTime (secondsDomain, 1.5));
	EXPECT_FALSE (device->isTouched ()) << "nothing changed";

	// Locators the transport moves itself come back with its change message.
	rig.transport->setCycle (TTime (secondsDomain, 7.0), TTime (secondsDomain, 11.0));
	EXPECT_DOUBLE_EQ (left->getTime ().seconds (), 0.5);
	rig.transport->applyMusicalLocators (); // not musical: only the message
	EXPECT_DOUBLE_EQ (left->getTime ().seconds (), 7.0);
	EXPECT_DOUBLE_EQ (right->getTime ().seconds (), 11.0);
}

// Punch in and out at the locators as the engineer sets them: the locators
// by their keys where the transport stood, both punch switches on, played
// from zero: the transport punches in at the left locator and out at the
// right one by itself.
TEST (TransportDevice, PunchSwitchesRecordBetweenTheLocatorsSetByTheirKeys)
{
	DeviceUpdates updates;
	transporttest::Rig rig;
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	transporttest::EventLog log;
	rig.transport->addRecordListener (&log);
	auto send = [&] (const char8* name) {
		auto action = IPtr<GAction>::adopt (new GAction ("Transport", name));
		auto message = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (device->handleMessage (message.get ()), 1) << name;
		rig.runUntil (rig.now () + 0.1);
		updates.flush ();
	};
	rig.transport->locate (TTime (secondsDomain, 1.0));
	rig.runUntil (rig.now () + 0.2);
	send ("Set Left Locator");
	rig.transport->locate (TTime (secondsDomain, 2.0));
	rig.runUntil (rig.now () + 0.2);
	send ("Set Right Locator");
	EXPECT_EQ (rig.transport->getLeftLocator ().seconds (), 1.0);
	EXPECT_EQ (rig.transport->getRightLocator ().seconds (), 2.0);
	EXPECT_EQ (rig.transport->getPunchInTime (), 1.0);
	EXPECT_EQ (rig.transport->getPunchOutTime (), 2.0);
	for (const char8* name : {"punchIn", "punchOut"})
		if (auto* value = device->getValueByPath (name))
			value->setValueAndNotify (1);
	updates.flush ();
	EXPECT_TRUE (rig.transport->isPunchInEnabled ());
	EXPECT_TRUE (rig.transport->isPunchOutEnabled ());
	rig.transport->locate (TTime (secondsDomain, 0.0));
	rig.runUntil (rig.now () + 0.2);
	log.clear ();
	send ("Start");
	rig.runUntil (rig.now () + 3.0);
	EXPECT_EQ (log.count ("punch in " + transporttest::EventLog::text (1.0)), 1) << testing::PrintToString (log.events);
	EXPECT_EQ (log.count ("punch out " + transporttest::EventLog::text (2.0)), 1)
	    << testing::PrintToString (log.events);
	send ("Stop");
	rig.transport->removeRecordListener (&log);
}

// Attached without a stored choice, the second position display shows the
// timecode beside the first one's seconds (the same numbers twice told the
// engineer nothing); a stored choice wins.
TEST (TransportDevice, TheSecondDisplayShowsAnotherFormatUnlessOneIsStored)
{
	transporttest::Rig rig;
	NoStoredSecondFormat none;
	FDefaults* group = none.group;
	ASSERT_NE (group, nullptr);
	{
		auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
		auto* second = FCast<TTimeFormatValue> (device->getValueByPath ("timeFormat2"));
		ASSERT_NE (second, nullptr);
		device->openPorts ();
		EXPECT_EQ (second->getValue (), 1) << "timecode";
		EXPECT_EQ (second->getDomain ().getType (), rig.transport->getFrameRateType ());
		device->closePorts ();
		group->setInt ("TimeType2", TTimeDomain::kSamples);
		device->openPorts ();
		EXPECT_EQ (second->getValue (), 2) << "the stored samples";
		device->closePorts ();
	}
}

// The first display given the second one's format (the ruler's menu chose
// Timecode beside a second display in timecode): the two exchange, so the
// second shows the format the first left, never the same numbers twice
// (both read the same timecode, and Exchange Time Formats did nothing).
TEST (TransportDevice, TheFirstDisplayTakingTheSecondsFormatExchangesThem)
{
	transporttest::Rig rig;
	NoStoredSecondFormat none;
	ASSERT_NE (none.group, nullptr);
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	auto* first = FCast<TTimeFormatValue> (device->getValueByPath ("timeFormat"));
	auto* second = FCast<TTimeFormatValue> (device->getValueByPath ("timeFormat2"));
	auto* position2 = FCast<TTimeValue> (device->getValueByPath ("time2"));
	ASSERT_TRUE (first && second && position2);
	device->openPorts ();
	first->setValueAndNotify (0);
	second->setValueAndNotify (1);
	struct Case
	{
		int32 chosen, first, second;
	};
	// 0 seconds, 1 timecode, 2 samples.
	const Case cases[] = {{1, 1, 0}, {2, 2, 0}, {0, 0, 2}, {0, 0, 2}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.chosen);
		first->setValueAndNotify (c.chosen);
		EXPECT_EQ (first->getValue (), c.first);
		EXPECT_EQ (second->getValue (), c.second);
		EXPECT_EQ (position2->getTime ().getDomain ().getType (), second->getDomain ().getType ());
	}
	// The same where a project's setup gives the format (a project saved in
	// samples opened beside a second display in samples).
	device->setDisplayFormat (TTimeDomain::kSamples);
	EXPECT_EQ (first->getValue (), 2);
	EXPECT_EQ (second->getValue (), 0);
	device->closePorts ();
}

// The second display shows the position in the project's own frame rate
// and sample rate: a project that sets another rate once the device is
// attached (every new project at 30 fps) is shown in it, not in the rate
// the transport had at the attach (the bar showed 25 fps frames beside the
// status line's "30 fps").
TEST (TransportDevice, TheSecondDisplayFollowsTheProjectsFrameRate)
{
	DeviceUpdates updates;
	transporttest::Rig rig;
	NoStoredSecondFormat none;
	ASSERT_NE (none.group, nullptr);
	const int32 rate = rig.transport->getFrameRateType ();
	{
		auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
		auto* second = FCast<TTimeValue> (device->getValueByPath ("time2"));
		ASSERT_NE (second, nullptr);
		device->openPorts ();
		rig.transport->setFrameRateType (TTimeDomain::kFrames25);
		FCast<TTimeValue> (device->getValueByPath ("time"))->setSeconds (true, 4.5);
		updates.flush ();
		struct Case
		{
			int32 frameType;
			const char* shown;
		};
		// 4.5 s: 12.5 frames at 25 fps, 15 at 30, 12 at 24.
		const Case cases[] = {{TTimeDomain::kFrames30, "0:00:04:15"},
		                      {TTimeDomain::kFrames24, "0:00:04:12"},
		                      {TTimeDomain::kFrames25, "0:00:04:12"}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE (c.shown);
			device->setFrameRate (c.frameType);
			updates.flush ();
			EXPECT_EQ (second->getTime ().getDomain ().getType (), c.frameType);
			EXPECT_EQ (deviceTextOf (*second), c.shown);
		}
		// In samples, a new sample rate of the project shows at once.
		const double sampleRate = rig.transport->getSampleRate ();
		FCast<TTimeFormatValue> (device->getValueByPath ("timeFormat2"))->setValueAndNotify (2);
		rig.transport->setSampleRate (48000.);
		updates.flush ();
		EXPECT_EQ (deviceTextOf (*second), "216000");
		rig.transport->setSampleRate (sampleRate);
		device->closePorts ();
	}
	rig.transport->setFrameRateType (rate);
}
