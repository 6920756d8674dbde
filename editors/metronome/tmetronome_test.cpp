/*
 * Drives a metronome on a manually clocked transport and compares the clicks it logs with
 * positions worked out by hand. A test builds a MetronomeRig, which clears the stored settings,
 * then writes the settings it needs, opens the ports and runs the clock forward. The clicks land
 * in a vector in the order they were emitted, and the tests index into that order. The settings
 * store and the switches pointer are shared by the whole process, so only one rig may exist at a
 * time and its destructor puts both back.
 */
#include "editors/metronome/tmetronome.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/tempo/msignaturetrack.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttime.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One logged click; position is in samples, so 0.5 s at 44.1 kHz is 22050.
struct MetronomeClick
{
	bool countIn;
	bool accent;
	int64 position;
};

/** A metronome that logs its clicks instead of handing them to the engine. */
class LoggingMetronome : public TMetronome
{
public:
	std::vector<MetronomeClick> clicks;

protected:
	void emitClick (bool countIn, bool accent, int64 samplePosition) override
	{
		clicks.push_back ({countIn, accent, samplePosition});
	}
};

/** The transport device's switches as the test sets them. */
class MetronomeSwitchStandIn : public IMetronomeSwitches
{
public:
	// Both start switched on, and tests change them before the ports open.
	bool click = true;
	bool precount = true;
	bool isMetronomeOn () override { return click; }
	bool isPrecountOn () override { return precount; }
};

// Removes the settings so that the next metronome starts from its defaults. The group is looked up
// without creating it, and a missing group leaves nothing to do. A test that stores a further key
// has to add it to this list, or the value leaks into the tests after it.
void clearMetronomeSettings ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, false))
		for (const char8* key : {"MidiClick", "Channel", "HighNote", "HighVelocity", "LowNote", "LowVelocity",
		                         "AudioClick", "Precount", "PrecountBars", "UseSignatureOption", "SignatureN",
		                         "SignatureD", "UseCountBase", "CountBaseN", "CountBaseD", "InPlay", "InRecord",
		                         "prerollClickMode", "prerollClicks", "useHighBeep", "prerollInterval"})
			group->removeValue (key);
}

/** A transport on the manual clock at 44.1 kHz with the metronome open and
 * activated by the switches. */
struct MetronomeRig
{
	transporttest::Rig rig;
	MetronomeSwitchStandIn switches;
	IPtr<LoggingMetronome> metronome;

	// The settings are cleared here, so a test must write its own after construction and before
	// open. With null tracks the tests reckon with 4/4 at 120 bpm. The tracks are passed as plain
	// pointers, and the caller keeps them alive longer than the rig.
	explicit MetronomeRig (ITempoTrack* tempo = nullptr, ISignatureTrack* signature = nullptr)
	{
		clearMetronomeSettings ();
		rig.transport->setSampleRate (44100.);
		rig.transport->setTracks (tempo, signature);
		TMetronome::setSwitches (&switches);
		metronome = IPtr<LoggingMetronome>::adopt (new LoggingMetronome);
	}
	// The ports close while the transport and the switches still exist. The static switches
	// pointer is reset last of the two, because the object it points to dies with this rig.
	~MetronomeRig ()
	{
		metronome->closePorts ();
		metronome = nullptr;
		TMetronome::setSwitches (nullptr);
		clearMetronomeSettings ();
	}
	// Kept apart from the constructor to leave room for writing settings first.
	void open () { metronome->openPorts (); }
	TGTransport& transport () { return *rig.transport; }
	// Hands over a message without arguments and returns the metronome's answer, which is 1 or -1
	// for "IsPrecountActive".
	int32 send (const char8* id)
	{
		auto message = IPtr<FMessage>::adopt (new FMessage (id));
		return metronome->handleMessage (message.get ());
	}
};

} // namespace

TEST (TMetronome, ClicksFallOnTheGridOfTheTempoAndSignatureTracks)
{
	struct Case
	{
		const char* name;
		float secondTempo;      // from tick 1920 (0: none)
		int16 secondNumerator;  // from bar 1 (0: none)
		int16 numerator, denominator;
		int32 countBaseD;       // 0: click on the beat
		double locateSeconds;
		// Must be ascending and not empty: the last entry sets how long the transport runs.
		std::vector<double> seconds; // the first clicks, in project seconds
		std::vector<int> accents;    // indices of the accented ones
	};
	// At 120 bpm a quarter lasts 0.5 s and an eighth 0.25 s. A 6/8 bar is therefore 6 x 0.25 = 1.5
	// s long and the second accent has index 6. Located at 0.3 s, the first click is the beat at
	// 0.5 s, and the bar start at 2 s comes at index 3.
	const Case cases[] = {
	    {"4/4 at 120", 0, 0, 4, 4, 0, 0, {0, 0.5, 1, 1.5, 2, 2.5}, {0, 4}},
	    {"6/8 steps eighths", 0, 0, 6, 8, 0, 0, {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5}, {0, 6}},
	    {"count base 1/8 in 4/4", 0, 0, 4, 4, 8, 0, {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}, {0, 8}},
	    {"located between beats", 0, 0, 4, 4, 0, 0.3, {0.5, 1, 1.5, 2, 2.5}, {3}},
	    {"located on a beat", 0, 0, 4, 4, 0, 1.5, {1.5, 2, 2.5}, {1}},
	    // 120 bpm for the first bar (2 s), then 60: a beat is 1 s.
	    {"tempo change", 60, 0, 4, 4, 0, 0, {0, 0.5, 1, 1.5, 2, 3, 4, 5, 6}, {0, 4, 8}},
	    // 4/4 for bar 0, then 3/4: bars start at 0, 2 s and 3.5 s.
	    {"signature change", 0, 3, 4, 4, 0, 0, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}, {0, 4, 7}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto tempo = IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
		tempo->addEntry (new TTempoTab (120.f, 0, 0, 0));
		// The first bar has 4 x 480 = 1920 ticks and lasts 2 s at 120 bpm, so the second tempo is
		// entered with both figures.
		if (c.secondTempo > 0)
			tempo->addEntry (new TTempoTab (c.secondTempo, 2.0, 1920, 0));
		auto signature = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (c.numerator, c.denominator));
		// Tick 1920 is the start of bar 1 only while the first bar is four quarters long, as in
		// the row that uses it.
		if (c.secondNumerator)
			signature->setSignatureAt (1920, c.secondNumerator, c.denominator);
		MetronomeRig r (tempo.get (), signature.get ());
		// Written after the rig has cleared the store and before open reads it. A count base of
		// 1/8 is 240 ticks, or 0.25 s at 120 bpm.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, true); group && c.countBaseD)
		{
			group->setInt ("UseCountBase", 1);
			group->setInt ("CountBaseN", 1);
			group->setInt ("CountBaseD", c.countBaseD);
		}
		r.open ();
		ASSERT_TRUE (r.metronome->isActivated ());
		r.transport ().locate (TTime (secondsDomain, c.locateSeconds));
		r.rig.runUntil (1.1);
		r.transport ().start ();
		// The last click is given in project time from 0, so a case located further on gets more
		// running time than it needs. The extra half second lets the last click come out.
		r.rig.runUntil (1.1 + c.seconds.back () + 0.5);
		r.transport ().stop ();
		r.rig.runUntil (r.rig.now () + 0.05);

		const auto& clicks = r.metronome->clicks;
		// Further clicks may follow in the extra time, so more are allowed. Fewer would make the
		// loop below read past the end, hence the assertion.
		ASSERT_GE (clicks.size (), c.seconds.size ());
		// Eternal time equals project time from the locate on: the sample
		// position is project seconds x 44100, truncated.
		for (size_t i = 0; i < c.seconds.size (); i++)
		{
			SCOPED_TRACE (i);
			EXPECT_FALSE (clicks[i].countIn);
			EXPECT_EQ (clicks[i].position, (int64)(c.seconds[i] * 44100.));
			bool accented = false;
			for (int a : c.accents)
				accented = accented || a == (int)i;
			EXPECT_EQ (clicks[i].accent, accented);
		}
	}
}

TEST (TMetronome, ClicksFollowTheSwitchesAndTheAudioClickSetting)
{
	struct Case
	{
		bool clickSwitch;
		int32 audioClick;
		int32 inPlay;
		bool clicks;
	};
	// The first row has everything on and must click. The others turn off one condition each, and
	// that alone must silence the metronome.
	const Case cases[] = {{true, 1, 1, true}, {false, 1, 1, false}, {true, 0, 1, false}, {true, 1, 0, false}};
	for (const Case& c : cases)
	{
		MetronomeRig r;
		r.switches.click = c.clickSwitch;
		r.switches.precount = true; // keeps the metronome activated with the click switch off
		FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, true);
		group->setInt ("AudioClick", c.audioClick);
		group->setInt ("InPlay", c.inPlay);
		r.open ();
		r.transport ().locate (TTime (secondsDomain, 0));
		r.rig.runUntil (1.1);
		r.transport ().start ();
		r.rig.runUntil (3.0);
		// Only whether there were clicks is compared; 1.9 s from the start of a bar holds several
		// beats.
		EXPECT_EQ (!r.metronome->clicks.empty (), c.clicks)
		    << c.clickSwitch << " " << c.audioClick << " " << c.inPlay;
	}
}

TEST (TMetronome, CountsInBarsBeforeARecordStart)
{
	MetronomeRig r;
	r.open ();
	r.transport ().locate (TTime (secondsDomain, 8.0)); // the first beat of bar 4 at 120 bpm
	r.rig.runUntil (1.1);
	EXPECT_EQ (r.send ("IsPrecountActive"), 1);
	EXPECT_EQ (r.send ("CountIn"), 1);
	EXPECT_EQ (r.metronome->getState (), TMetronome::kCountingIn);
	const double end = r.metronome->getCountInEndClock ();
	// Two bars are 8 beats of 0.5 s. The end of the count-in lies a further 0.15 s and the
	// transport's latency after that.
	EXPECT_NEAR (end - r.rig.now (), 4.0 + 0.15 + r.transport ().getLatency (), 1e-9) << "two bars of 4/4 at 120: 4 s";
	// Long enough for the count-in and for the first two beats of the recording, at 8.0 and 8.5 s.
	r.rig.runUntil (r.rig.now () + 5.5);

	std::vector<MetronomeClick> countIn;
	for (const MetronomeClick& click : r.metronome->clicks)
		if (click.countIn)
			countIn.push_back (click);
	ASSERT_EQ (countIn.size (), 8u);
	for (size_t i = 0; i < countIn.size (); i++)
	{
		// Clicks 0 and 4 open the two count-in bars.
		EXPECT_EQ (countIn[i].accent, i == 0 || i == 4) << i;
		if (i > 0)
		{
			// Half a second is 22050 samples; cutting to whole samples can shift a distance by
			// one.
			EXPECT_NEAR ((double)(countIn[i].position - countIn[i - 1].position), 22050., 1.) << i;
		}
	}
	// The count-in hands over to recording: the transport starts at the
	// record position at the end of the count-in, and the beat clicks go on
	// from there on the grid.
	EXPECT_EQ (r.transport ().getPlayState (), TGTransport::kRunning);
	EXPECT_NEAR (r.transport ().hostTimeOf (8.0), end, 1e-6);
	EXPECT_EQ (r.metronome->getState (), TMetronome::kRunning);
	std::vector<MetronomeClick> beats;
	for (const MetronomeClick& click : r.metronome->clicks)
		if (!click.countIn)
			beats.push_back (click);
	ASSERT_GE (beats.size (), 2u);
	EXPECT_EQ (beats[0].position, (int64)(8.0 * 44100.));
	EXPECT_TRUE (beats[0].accent);
	EXPECT_EQ (beats[1].position, (int64)(8.5 * 44100.));
}

TEST (TMetronome, CountInStopAndCountInWithoutThePrecountSwitch)
{
	{
		// The two rigs live in separate blocks, so the first has restored the shared switches and
		// settings before the second sets them.
		MetronomeRig r;
		r.open ();
		r.transport ().locate (TTime (secondsDomain, 0));
		r.rig.runUntil (1.1);
		r.send ("CountIn");
		r.rig.runUntil (2.0);
		EXPECT_EQ (r.send ("CountInStop"), 1);
		EXPECT_EQ (r.metronome->getState (), TMetronome::kIdle);
		EXPECT_EQ (r.metronome->getLastBeat (), -1);
		const size_t heard = r.metronome->clicks.size ();
		// The count-in would have ended a little after 1.1 + 4.15 = 5.25 s, so by 6.0 a stop that
		// failed would show as clicks or a running transport.
		r.rig.runUntil (6.0);
		EXPECT_EQ (r.metronome->clicks.size (), heard) << "no clicks after the stop";
		EXPECT_NE (r.transport ().getPlayState (), TGTransport::kRunning);
	}
	{
		// Without the count-in switch, "CountIn" starts recording at once.
		MetronomeRig r;
		r.switches.precount = false;
		r.open ();
		r.transport ().locate (TTime (secondsDomain, 0));
		r.rig.runUntil (1.1);
		r.send ("CountIn");
		// The state changes within the message itself, before the clock has moved.
		EXPECT_EQ (r.metronome->getState (), TMetronome::kCountInDone);
		EXPECT_TRUE (r.metronome->clicks.empty ());
		r.rig.runUntil (2.0);
		EXPECT_EQ (r.transport ().getPlayState (), TGTransport::kRunning);
	}
}

TEST (TMetronome, SettingsLoadFromTheStoreWithTheirDefaults)
{
	MetronomeRig r;
	r.open ();
	EXPECT_EQ (r.metronome->midiChannel, 9);
	EXPECT_EQ (r.metronome->highVelocity, 100);
	EXPECT_EQ (r.metronome->lowVelocity, 80);
	EXPECT_EQ (r.metronome->precountBars, 2);
	// 480 ticks are one quarter, the default count base of 1/4.
	EXPECT_EQ (r.metronome->countBaseTicks (), 480);
	EXPECT_DOUBLE_EQ (r.metronome->prerollInterval, 1.0);

	FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, true);
	group->setInt ("Channel", 3);
	group->setInt ("PrecountBars", 1);
	group->setInt ("Precount", 0);
	group->setInt ("CountBaseN", 3);
	group->setInt ("CountBaseD", 8);
	group->setFloat ("prerollInterval", 0.5);
	// The metronome is already open, so it has to be told to read the store again.
	r.metronome->resetDevice ();
	EXPECT_EQ (r.metronome->midiChannel, 3);
	EXPECT_EQ (r.metronome->precountBars, 1);
	// An eighth is 240 ticks, so 3/8 is 720.
	EXPECT_EQ (r.metronome->countBaseTicks (), 720);
	EXPECT_DOUBLE_EQ (r.metronome->prerollInterval, 0.5);
	// The count-in switch of the rig is still on; the stored "Precount" of 0 is enough to turn the
	// answer to -1.
	EXPECT_EQ (r.send ("IsPrecountActive"), -1);

	r.metronome->setTickInPlayback (false);
	// Starts at 1 so that only a value really read can make it 0.
	int32 stored = 1;
	EXPECT_TRUE (group->getInt ("InPlay", stored));
	EXPECT_EQ (stored, 0);
	r.metronome->setClickLevel (64);
	// Whole-number division: 6400 / 127 gives 50, and 5120 / 127 gives 40 for the low click.
	EXPECT_EQ (r.metronome->highVelocity, 100 * 64 / 127);
	EXPECT_EQ (r.metronome->lowVelocity, 80 * 64 / 127);
}

TEST (TMetronome, ACycleJumpPutsTheNextClickOnTheGridAfterIt)
{
	MetronomeRig r;
	r.open ();
	// A cycle of 1.75 s at 120 bpm: the jump falls between two beats.
	r.transport ().setCycle (TTime (secondsDomain, 0), TTime (secondsDomain, 1.75));
	r.transport ().setCycleSwitch (true);
	r.transport ().locate (TTime (secondsDomain, 0));
	r.rig.runUntil (1.1);
	r.transport ().start ();
	r.rig.runUntil (6.0);
	// Positions go on rising over the jumps. At 1.75 s the project is back at 0, so a bar start
	// sounds there and the beats follow at 2.25, 2.75 and 3.25; the next jump is at 3.5. Indices
	// 0, 4 and 8 are these bar starts.
	const double eternal[] = {0, 0.5, 1, 1.5, 1.75, 2.25, 2.75, 3.25, 3.5, 4.0};
	const auto& clicks = r.metronome->clicks;
	ASSERT_GE (clicks.size (), std::size (eternal));
	for (size_t i = 0; i < std::size (eternal); i++)
	{
		EXPECT_EQ (clicks[i].position, (int64)(eternal[i] * 44100.)) << i;
		EXPECT_EQ (clicks[i].accent, i == 0 || i == 4 || i == 8) << i;
	}
}

TEST (TMetronome, InRecordAloneClicksFromThePunchInPoint)
{
	MetronomeRig r;
	FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, true);
	group->setInt ("InPlay", 0);
	group->setInt ("InRecord", 1);
	r.open ();
	r.transport ().setPunchInTime (TTime (secondsDomain, 2.0));
	r.transport ().setPunchInEnabled (true);
	r.transport ().locate (TTime (secondsDomain, 0));
	r.rig.runUntil (1.1);
	r.transport ().start ();
	r.rig.runUntil (5.0);
	const auto& clicks = r.metronome->clicks;
	ASSERT_GE (clicks.size (), 3u);
	// The beats at 0 to 1.5 s stay silent; 2.0 s opens bar 1 and is therefore accented.
	EXPECT_EQ (clicks[0].position, (int64)(2.0 * 44100.)) << "nothing before the punch-in point";
	EXPECT_TRUE (clicks[0].accent);
	EXPECT_EQ (clicks[1].position, (int64)(2.5 * 44100.));
	EXPECT_EQ (clicks[2].position, (int64)(3.0 * 44100.));
}

TEST (TMetronome, PrerollClickModeStartsWithoutClicksAndRecordsAtOnce)
{
	MetronomeRig r;
	FDefaultPool::instance ().findGroup ("Metronome", 0, true)->setInt ("prerollClickMode", 1);
	r.open ();
	r.transport ().locate (TTime (secondsDomain, 0));
	r.rig.runUntil (1.1);
	r.send ("CountIn");
	EXPECT_EQ (r.metronome->getState (), TMetronome::kCountInDone);
	// Well past the start of the transport, so the check below covers the running transport as
	// well as the count-in.
	r.rig.runUntil (4.0);
	EXPECT_EQ (r.transport ().getPlayState (), TGTransport::kRunning);
	EXPECT_TRUE (r.metronome->clicks.empty ());
}
