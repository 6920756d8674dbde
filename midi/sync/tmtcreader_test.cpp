/*
 * Tests the reader's locking, drop-out, relocating, rate texts and spoken states against a real
 * transport with a simulated clock. Two rigs drive it: readerRig passes events straight to
 * receiveMidiEvent, while loopReaderRig sends them through a loopback port, so that port names and
 * timing take part. Both install readerDeviceLink, which records what the reader shows, tells and
 * requests in place of the transport device. The frame numbers in the tests are counts at 25
 * frames per second, and a code is two frames further than the one before.
 */
#include "midi/sync/tmtcreader.h"

#include "midi/midi_testsupport.h"
#include "midi/sync/tmtcgenerator.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "transport/time/ttimevalue.h"
#include "core/fmessage.h"
#include "devices/ports/pportregistry.h"
#include "transport/time/ttimedomain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using miditest::SystemRig;

/** The transport device's side for the reader: settings, shown texts and
 * requested positions. Installed for its lifetime. */
class readerDeviceLink : public ITransportDeviceLink
{
public:
	std::map<std::string, int32> settings;
	std::vector<std::string> shown;
	std::vector<std::string> told; ///< also in shown
	std::vector<double> requested;
	double offset = 0;

	// Puts itself in place of the current link and gives the former one back at the end, so tests
	// do not affect each other.
	readerDeviceLink () : previous (TGTransport::getDeviceLink ()) { TGTransport::setDeviceLink (this); }
	~readerDeviceLink () { TGTransport::setDeviceLink (previous); }

	bool isRecordLocked () override { return false; }
	bool isRecordOn () override { return false; }
	bool isSyncActive () override { return false; }
	double getMaximumTime () override { return 86400; }
	bool hasStartFlag () override { return false; }
	void getRequestedPosition (TTime& position) override {}
	void setLinkedValue (double) override {}
	void refreshTimeFormats () override {}
	double getTimecodeOffset () override { return offset; }
	// Keys a test has not set give the reader's own default, so the tests also check those
	// defaults. A value set in mid-test counts from the reader's next query.
	int32 getSyncSetting (const char8* key, int32 defaultValue) override
	{
		auto it = settings.find (key);
		return it == settings.end () ? defaultValue : it->second;
	}
	// Only records the position; the transport stays where it is.
	void requestPosition (const TTime& position, bool) override { requested.push_back (position.seconds ()); }
	void showDisplayMessage (const char16* text) override { shown.push_back (String (text).text8 ()); }
	void tellUser (const char16* text, int32) override
	{
		told.push_back (String (text).text8 ());
		showDisplayMessage (text);
	}

private:
	ITransportDeviceLink* previous;
};

// Calls the reader on the test's own thread, with no port between. The link is declared after the
// system and before the reader, so it outlives the reader and goes before the system.
struct readerRig
{
	SystemRig rig {false};
	readerDeviceLink link;
	IPtr<TMtcReader> reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	double clock = 5.0;

	// A chasing reader is switched on by the message the program uses, a listening one by
	// setMonitor; either way the ports are opened first.
	explicit readerRig (bool chase = true)
	{
		rig.device->openPorts ();
		reader->openPorts ();
		if (chase)
		{
			auto activate = IPtr<FMessage>::adopt (new FMessage ("SyncActivate"));
			reader->handleMessage (activate.get ());
		}
		else
			reader->setMonitor (true);
	}
	// Runs before the members go, so the reader's wake task is removed while the transport still
	// exists.
	~readerRig () { reader->closePorts (); }
	/** Eight quarter frames of one time code, 1/100 s apart. */
	void code (int32 hours, int32 minutes, int32 seconds, int32 frames, int32 type = TTimeDomain::kFrames25)
	{
		const int64 f[7] = {0, hours, minutes, seconds, frames, 0, 0};
		for (int32 piece = 0; piece < 8; piece++)
			quarter (TMTCGenerator::quarterFrameData (f, piece, type));
	}
	void quarter (uint8 data)
	{
		auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0xF1, data, 0));
		// The reader takes the time of piece 0 from here. This clock is separate from the
		// transport's, which does not move on while codes are fed.
		event->setStart (clock);
		clock += 0.01;
		reader->receiveMidiEvent (0, event.get ());
	}
	void sysex (std::vector<uint8> bytes)
	{
		auto event = IPtr<PSysexEvent>::adopt (new PSysexEvent (bytes.data (), (int32)bytes.size ()));
		reader->receiveMidiEvent (0, event.get ());
	}
	/** Codes two frames apart from a frame count at 25 fps. */
	void run (int32 startFrame, int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			// Splits a frame count into a code: 273 is 10 s and 23 frames; 1500 frames make a
			// minute and 90000 an hour.
			const int32 f = startFrame + 2 * i;
			code (f / 90000, (f / 1500) % 60, (f / 25) % 60, f % 25);
		}
	}
	TGTransport& transport () { return *rig.transport.transport; }
};

} // namespace

// Follows the count with LockFrames at 8. Code 250 is dropped and 252 arms the counter; 254, 256
// and 258 bring it to 2. The jump to 265 sets it back to 8, and 267 to 273 take it to zero.
TEST (TMtcReader, LocksAfterLockFramesOfSteadyCodeAndStartsTheTransport)
{
	readerRig r;
	EXPECT_EQ (r.reader->getState (), TMtcReader::kIdle);
	r.run (250, 1); // after activation the sequence counts as broken: ignored
	EXPECT_EQ (r.reader->getState (), TMtcReader::kIdle);
	r.run (252, 1);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kLocking) << "the first moving code";
	r.run (254, 3);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kLocking) << "6 of 8 frames";
	r.code (0, 0, 10, 15); // frame 265, not two on: the count starts again
	r.run (267, 3);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kLocking);
	r.run (273, 1);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kLocked);
	EXPECT_EQ (r.transport ().getRequestedState (), TGTransport::kRunning) << "chasing: started at the code";
	EXPECT_EQ (r.link.shown.back (), "Lock 25");
	EXPECT_NEAR (r.reader->getReceivedSeconds (), 273. / 25., 1e-9);

	// A broken sequence drops the next complete code.
	readerRig b;
	// Code 250 is dropped and 252 arms the counter. Piece 4 after piece 2 then marks the sequence
	// as broken, so code 256 is given up although its own eight pieces are complete.
	b.run (250, 2);
	b.quarter (0x00);
	b.quarter (0x10);
	b.quarter (0x20);
	b.quarter (0x40); // piece 3 missing
	b.run (256, 1);
	EXPECT_EQ (b.reader->getState (), TMtcReader::kLocking) << "nothing counted since the first moving code";
}

TEST (TMtcReader, DropsOutStandsStillAndPlacesTheTransport)
{
	readerRig r;
	// Six codes are the shortest run that locks: one dropped after activation, one to arm the
	// counter and four steps of two frames.
	r.run (250, 6);
	ASSERT_EQ (r.reader->getState (), TMtcReader::kLocked);
	// Ten 0.04 s wake-ups without a code: out.
	r.rig.transport.runUntil (r.rig.transport.now () + 0.35);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kLocked);
	// 0.35 s has room for nine wake-ups at most; this step brings the tenth, which drops the lock.
	r.rig.transport.runUntil (r.rig.transport.now () + 0.1);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kIdle);
	EXPECT_EQ (r.link.shown.back (), "Lost MIDI time code: no MTC Input is chosen.")
	    << "the chase it had started was lost";

	// A standing code: the 16th repeat relocates to two frames before it.
	r.rig.transport.host.advance (1000000000); // past the inhibit time
	// The first code jumps here from frame 260 and counts as moving, so 17 codes make 16 repeats.
	for (int32 i = 0; i < 17; i++)
		r.code (0, 0, 20, 0);
	ASSERT_EQ (r.link.requested.size (), 1u);
	// Frame 500 less two is 498, or 19.92 s.
	EXPECT_NEAR (r.link.requested[0], 20. - 2. / 25., 1e-9);

	// A full frame while idle and standing places the transport at once; an
	// MMC locate to 21 hours is read as 21 hours; a command cut off by the
	// message's end is left alone.
	r.sysex ({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20 | 1, 2, 3, 4, 0xF7});
	ASSERT_EQ (r.link.requested.size (), 2u);
	// The hours byte 0x21 is 25 frames and one hour, so the code reads 01:02:03:04, which is
	// 3723.16 s.
	EXPECT_NEAR (r.link.requested[1], 3600 + 120 + 3 + 4. / 25., 1e-9);
	// 0x20 | 21 is 0x35: rate code 1 and 21 hours. Reading the whole byte as hours would give 53.
	r.sysex ({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x20 | 21, 0, 0, 0, 0, 0xF7});
	ASSERT_EQ (r.link.requested.size (), 3u);
	EXPECT_NEAR (r.link.requested[2], 21. * 3600, 1e-6);
	// Its length byte claims 127 bytes where only three follow, so nothing may be requested.
	r.sysex ({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x7F, 0x01, 0x05, 0xF7});
	r.sysex ({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0x00, 0x44, 0x06, 0x01, 0x20 | 2, 0, 0, 0, 0, 0xF7});
	EXPECT_EQ (r.link.requested.size (), 4u) << "a stop command, then a locate to 2 hours";
}

// The project's rate comes first in the text and the code's second. "ND" and "D" take the place of
// numbers when both count 30 and differ only in dropping frames.
TEST (TMtcReader, RateTextsNameTheMismatch)
{
	struct Case
	{
		int32 project;
		int32 codeType;
		const char* text;
	};
	const Case cases[] = {{TTimeDomain::kFrames30, TTimeDomain::kFrames30Drop, "ND <> D"},
	                      {TTimeDomain::kFrames30Drop, TTimeDomain::kFrames30, "D <> ND"},
	                      {TTimeDomain::kFrames30, TTimeDomain::kFrames25, "30 <> 25"}};
	for (const Case& c : cases)
	{
		readerRig r;
		r.transport ().setFrameRateType (c.project);
		// The third code in a row with a foreign rate brings the text, so four are enough. No flag
		// is set, so the project keeps its rate.
		for (int32 i = 0; i < 4; i++)
			r.code (0, 0, 1, 2 * i, c.codeType);
		ASSERT_FALSE (r.link.shown.empty ());
		EXPECT_EQ (r.link.shown.back (), c.text) << c.project;
	}
	// A reader that only listens has nothing to compare for and shows the incoming rate alone.
	readerRig monitor (false);
	monitor.transport ().setFrameRateType (TTimeDomain::kFrames30);
	for (int32 i = 0; i < 4; i++)
		monitor.code (0, 0, 1, 2 * i, TTimeDomain::kFrames25);
	EXPECT_EQ (monitor.link.shown.back (), "25 FPS");
}

// Generator and reader share one transport, so the reader only monitors: a chase would start and
// stop the very transport that produces its code.
TEST (TMtcReader, LocksToTheGeneratorsStreamThroughTheLoopback)
{
	SystemRig rig (false);
	const uint32 destination = rig.loopback.addEndpoint (false, "Loop Out", 22);
	const uint32 source = rig.loopback.addEndpoint (true, "Loop In", 11);
	rig.loopback.wire (destination, source);
	rig.device->openPorts ();
	// Names the loopback destination as the generator's output through the stored port list,
	// before the generator is made.
	std::vector<PPort*> ports {rig.destination (22)};
	PPortRegistry::instance ()->storePortList (ports, "Transport", "MTCSendPorts");
	auto generator = IPtr<TMTCGenerator>::adopt (new TMTCGenerator);
	generator->openPorts ();
	auto reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	reader->connectInputTo (rig.source (11));
	reader->openPorts ();
	reader->setMonitor (true);
	reader->connectInputTo (rig.source (11));

	rig.transport.transport->locate (TTime (secondsDomain, 60.0));
	rig.transport.runUntil (1.2);
	rig.transport.transport->start ();
	rig.transport.runUntil (3.0);
	EXPECT_EQ (reader->getState (), TMtcReader::kLocked);
	// The transport starts at 60 s and runs for 1.8 s, so the last code read must lie between
	// these bounds.
	EXPECT_GT (reader->getReceivedSeconds (), 60.0);
	EXPECT_LT (reader->getReceivedSeconds (), 62.5);
	reader->closePorts ();
	generator->closePorts ();
	// Stored choices live in the process-wide defaults and would be found by later tests.
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, false))
		group->removeValue ("MTCSendPorts");
	FDefaultPool::instance ().removeGroup ("MTC Reader", 0);
}

TEST (TMtcReader, PositionObjectsCountInTheProjectRate)
{
	transporttest::Rig rig;
	// Set before the object is made, because its constructor reads the project's rate.
	rig.transport->setFrameRateType (TTimeDomain::kFrames30);
	const MetaClass* meta = ClassFactory::instance ()->findByName ("TMtcPosition");
	ASSERT_NE (meta, nullptr);
	// Made by its class name, which also checks that the class is registered with the factory.
	auto position = IPtr<TMtcPosition>::adopt (static_cast<TMtcPosition*> (static_cast<CmObject*> (meta->createInstance ())));
	EXPECT_EQ (position->getValue ()->getTime ().getType (), TTimeDomain::kFrames30);
	auto copy = IPtr<TMtcPosition>::adopt (position->clone ());
	EXPECT_EQ (copy->getValue (), position->getValue ()) << "copies share the value";
}

namespace {

/** A chasing reader listening to the loopback source "Loop In", chosen as
 * the user chooses it (the stored choice), fed quarter frames through the
 * loopback back end. */
struct loopReaderRig
{
	SystemRig rig {false};
	uint32 source = rig.loopback.addEndpoint (true, "Loop In", 11);
	readerDeviceLink link;
	IPtr<TMtcReader> reader = IPtr<TMtcReader>::adopt (new TMtcReader);

	// Without a chosen input the reader has no port name, which brings the other wording of the
	// texts. The choice follows the activation, so the reader has to learn the name afterwards.
	explicit loopReaderRig (bool chooseInput = true)
	{
		rig.device->openPorts ();
		reader->openPorts ();
		auto activate = IPtr<FMessage>::adopt (new FMessage ("SyncActivate"));
		reader->handleMessage (activate.get ());
		if (chooseInput)
			reader->applyPortChoice (rig.source (11), nullptr);
	}
	// Also removes the stored port choice, so the next test starts without an input.
	~loopReaderRig ()
	{
		reader->closePorts ();
		FDefaultPool::instance ().removeGroup ("MTC Reader", 0);
	}
	/** Codes two frames apart from a frame count at 25 fps, each code's
	 * eight quarter frames sent through the loopback as the clock runs. */
	void run (int32 startFrame, int32 count)
	{
		// The callback moves the transport's clock between the messages, so wake-ups happen while
		// the code arrives, unlike in readerRig.
		rig.sendTimeCode (source, startFrame, count, [this] (double seconds) { runFor (seconds); });
	}
	void runFor (double seconds) { rig.transport.runUntil (rig.transport.now () + seconds); }
	// Counts exact matches among all shown texts. Texts passed to tellUser are included, as the
	// link records them there too.
	size_t timesShown (const std::string& text) { return (size_t)std::count (link.shown.begin (), link.shown.end (), text); }
	TGTransport& transport () { return *rig.transport.transport; }
};

const std::string kWaiting = "Waiting for MIDI time code on Loop In: none is arriving.";
const std::string kLost = "Lost MIDI time code on Loop In: none is arriving.";

} // namespace

TEST (TMtcReader, PlayWithNoTimeCodeArrivingIsToldOnceAndLockClearsIt)
{
	loopReaderRig r;
	// Two seconds hold about 50 wake-ups, twice what a wait needs, so only the standing transport
	// keeps the reader quiet.
	r.runFor (2.0);
	EXPECT_EQ (r.timesShown (kWaiting), 0u) << "standing, nothing was asked of the source";

	r.transport ().start (); // Play with sync on: the transport runs on its own clock
	r.runFor (1.5);
	ASSERT_EQ (r.timesShown (kWaiting), 1u);
	r.runFor (3.0);
	EXPECT_EQ (r.timesShown (kWaiting), 1u) << "once per wait";
	EXPECT_EQ (r.transport ().getRequestedState (), TGTransport::kRunning);

	r.run (250, 6);
	ASSERT_EQ (r.reader->getState (), TMtcReader::kLocked);
	EXPECT_EQ (r.link.shown.back (), "Lock 25") << "the lock replaces the word";

	// Lost mid-play: the chase drops out, stops the transport and says why.
	r.runFor (1.0);
	EXPECT_EQ (r.reader->getState (), TMtcReader::kIdle);
	EXPECT_EQ (r.timesShown (kLost), 1u);
	EXPECT_EQ (r.link.shown.back (), kLost);
	EXPECT_NE (r.transport ().getRequestedState (), TGTransport::kRunning);
	// While the transport stands, the reader forgets that it has told a loss but leaves the words
	// on the display. That lets the next Play be told as a new wait.
	r.runFor (2.0);
	EXPECT_EQ (r.timesShown (kLost), 1u);
	EXPECT_EQ (r.timesShown (kWaiting), 1u) << "stopped: no new wait";

	// A second Play is a new wait, told again.
	r.transport ().start ();
	r.runFor (1.5);
	EXPECT_EQ (r.timesShown (kWaiting), 2u);
	// "Lock 25" is missing here because the rate is only shown; the lock is told in words since a
	// wait had been told before it.
	const std::vector<std::string> told {kWaiting, "Locked to MIDI time code on Loop In.", kLost, kWaiting};
	EXPECT_EQ (r.link.told, told) << "each told in the program's transient message too";
}

TEST (TMtcReader, FreeRunningLossAndAMissingInputAreToldInWords)
{
	{
		loopReaderRig r;
		r.link.settings["TimecodeFlags"] = 2; // free run: the transport runs on without code
		r.run (250, 6);
		ASSERT_EQ (r.reader->getState (), TMtcReader::kLocked);
		// The loss is told after ten quiet wake-ups, but with this flag neither the lock nor the
		// transport ends.
		r.runFor (2.0);
		EXPECT_EQ (r.transport ().getRequestedState (), TGTransport::kRunning) << "runs on by its own clock";
		EXPECT_EQ (r.timesShown (kLost), 1u);
		r.runFor (2.0);
		EXPECT_EQ (r.timesShown (kLost), 1u);
		// The reader is still locked, so the first complete code is enough to arm the next
		// telling; the jump from frame 260 does not matter.
		r.run (400, 2); // the code is back: a later loss is told anew
		r.runFor (2.0);
		EXPECT_EQ (r.timesShown (kLost), 2u);
		EXPECT_EQ (r.reader->getState (), TMtcReader::kLocked);
	}
	{
		// No input is chosen, so the text names the missing choice instead of a silent port.
		loopReaderRig r (false);
		r.transport ().start ();
		r.runFor (1.5);
		ASSERT_FALSE (r.link.shown.empty ());
		EXPECT_EQ (r.link.shown.back (), "Waiting for MIDI time code: no MTC Input is chosen.");
	}
}
