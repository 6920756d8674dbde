/*
 * Drives the clock generator through a loopback backend and compares the MIDI bytes and host times
 * it sends with computed values. The rig stores a send-port list, builds the generator and opens
 * it, so messages land in a list that each test reads back. Tests either run the simulated
 * transport, which calls the generator in turn, or call the generator's own locate, start and
 * stop. Each later check indexes from 0 again, so it relies on the previous read having emptied
 * the list.
 */
#include "midi/sync/tmclgenerator.h"

#include "midi/midi_testsupport.h"

#include "components/fdefaults.h"
#include "devices/ports/pportregistry.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using miditest::SystemRig;

/** A system device with one destination the generator sends to. */
struct mclRig
{
	// Declared first because the initialiser of destination already uses the loopback.
	SystemRig rig {false};
	uint32 destination = rig.loopback.addEndpoint (false, "Slave", 22);
	IPtr<TMCLGenerator> generator;

	explicit mclRig (float bpm = 120.f)
	{
		rig.device->openPorts ();
		// 120 bpm is what the rig plays without a track of its own, so only another tempo needs
		// one. The rig holds its own reference to that track.
		if (bpm != 120.f)
		{
			tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (bpm));
			rig.transport.transport->setTracks (tempo.get (), nullptr);
		}
		std::vector<PPort*> ports {rig.destination (22)};
		// The list has to be stored before the generator opens; the first test then checks that
		// the clock output is connected to port 22.
		PPortRegistry::instance ()->storePortList (ports, "Transport", "MCLSendPorts");
		generator = IPtr<TMCLGenerator>::adopt (new TMCLGenerator);
		generator->openPorts ();
	}
	~mclRig ()
	{
		generator->closePorts ();
		generator = nullptr;
		// The port list and the three switches live outside the rig, so they would leak into the
		// next test if they stayed set.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, false))
			group->removeValue ("MCLSendPorts");
		TMCLGenerator::setStartAlways (false);
		TMCLGenerator::setFollowsSong (false);
		TMCLGenerator::setClockInStop (false);
	}
	TGTransport& transport () { return *rig.transport.transport; }
	std::vector<LoopbackMidiBackend::Sent> sent () { return rig.loopback.takeSent (); }
	TTime ticks (double value) { return TTime (transport ().getMusicalDomain (), value); }
	IPtr<TSingleTempoTrack> tempo;
};

double mclSeconds (int64 ns)
{
	return (double)ns / 1e9;
}

} // namespace

TEST (TMCLGenerator, ClocksFollowPlayOnTheIdealGrid)
{
	mclRig r;
	ASSERT_TRUE (r.generator->isActive ());
	ASSERT_TRUE (PPort::isConnectedTo (r.generator->getClockOutput (), r.rig.destination (22)));
	r.transport ().locate (TTime (secondsDomain, 0));
	r.rig.transport.runUntil (1.1);
	auto sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xF2, 0, 0})) << "song position 0 at the locate";

	r.transport ().start ();
	r.rig.transport.runUntil (11.0);
	sent = r.sent ();
	// About 9.9 s of play at 48 clocks per second gives some 475 messages.
	ASSERT_GT (sent.size (), 400u);
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xFA})) << "from the song's start: Start";
	const double origin = r.transport ().hostTimeOf (0);
	EXPECT_NEAR (mclSeconds (sent[0].hostTime), origin, 1e-9);
	// 24 clocks per quarter at 120 bpm: 1/48 s apart, every one on the grid.
	double worst = 0;
	for (size_t k = 1; k < sent.size (); k++)
	{
		ASSERT_EQ (sent[k].bytes, (std::vector<uint8>{0xF8})) << k;
		// Index 0 is Start and index 1 the first clock, due at the same instant, hence k - 1.
		// Clock k = 25 lies 0.5 s later, one quarter note on.
		const double ideal = origin + (double)(k - 1) / 48.;
		worst = std::max (worst, std::fabs (mclSeconds (sent[k].hostTime) - ideal));
	}
	// Host times are whole nanoseconds, so the limit leaves room for rounding but not for drift
	// that adds up over ten seconds.
	EXPECT_LT (worst, 2e-9) << "worst deviation from the grid (s)";
	EXPECT_GT (mclSeconds (sent.back ().hostTime), 11.0) << "sent ahead of time";

	r.transport ().stop ();
	r.rig.transport.runUntil (11.2);
	sent = r.sent ();
	ASSERT_FALSE (sent.empty ());
	EXPECT_EQ (sent.back ().bytes, (std::vector<uint8>{0xFC}));
}

TEST (TMCLGenerator, LocatesSendSongPositionsOrMoveToBars)
{
	mclRig r;
	struct Case
	{
		bool startAlways;
		double ticks;
		// Song position counts sixteenths, 120 ticks each here. Tick 130 lies past the first, so
		// pointer 2 is sent and play resumes at tick 240; tick 480 is exactly 4 and stays.
		int32 pointer;   // -1: none sent
		double window;   // ticks
	};
	// With startAlways no pointer is sent and the start moves to the nearest bar of 1920 ticks:
	// 960 is exactly half and goes back to 0, while 970 goes on to 1920.
	const Case cases[] = {{false, 130, 2, 240}, {false, 480, 4, 480}, {false, 0, 0, 0},
	                      {true, 960, -1, 0},   {true, 970, -1, 1920}, {true, 1920, -1, 1920}};
	for (const Case& c : cases)
	{
		TMCLGenerator::setStartAlways (c.startAlways);
		r.generator->locate (r.ticks (c.ticks));
		auto sent = r.sent ();
		if (c.pointer < 0)
			EXPECT_TRUE (sent.empty ()) << c.ticks;
		else
		{
			ASSERT_EQ (sent.size (), 1u) << c.ticks;
			EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xF2, (uint8)c.pointer, 0})) << c.ticks;
		}
		// The start then stamps its message at the window's start.
		r.generator->start ();
		// The far limit brings the queued messages out without running the transport.
		r.rig.destination (22)->dispatchUntil (1e9);
		sent = r.sent ();
		ASSERT_FALSE (sent.empty ());
		// Start is expected from the song's beginning or with startAlways; a later position needs
		// Continue, which keeps the pointer just sent.
		const uint8 expected = c.window == 0 || c.startAlways ? 0xFA : 0xFB;
		EXPECT_EQ (sent[0].bytes[0], expected) << c.ticks;
		// At 120 bpm there are 960 ticks per second, so a window of 1920 is due at 2.0 s.
		EXPECT_NEAR (mclSeconds (sent[0].hostTime), r.transport ().hostTimeOf (c.window / 960.), 1e-9) << c.ticks;
		// Stopping purges the clocks still queued and stamps the next pointer.
		r.generator->stop ();
		EXPECT_EQ (r.rig.destination (22)->countQueued (), 0);
		// Drops what the stop has sent, so that the next case can count its own locate message
		// alone.
		r.sent ();
	}
	// Driven from outside, nothing at all.
	r.generator->setTransportMode (ITransport::kExternal);
	r.generator->locate (r.ticks (130));
	r.generator->start ();
	r.generator->stop ();
	EXPECT_TRUE (r.sent ().empty ());
}

TEST (TMCLGenerator, StoppedClockRunsAtTheCurrentTempo)
{
	// Set before the rig exists, so the generator finds the switch on when it opens; the rig's
	// destructor clears it again.
	TMCLGenerator::setClockInStop (true);
	mclRig r (100.f);
	r.rig.transport.runUntil (2.0);
	auto sent = r.sent ();
	ASSERT_GT (sent.size (), 30u);
	const double first = mclSeconds (sent[0].hostTime);
	for (size_t k = 0; k < sent.size (); k++)
	{
		EXPECT_EQ (sent[k].bytes, (std::vector<uint8>{0xF8}));
		// 60 s / (100 bpm * 24 clocks) = 0.025 s. The grid is measured from the first clock, as no
		// song position anchors it.
		EXPECT_NEAR (mclSeconds (sent[k].hostTime), first + (double)k * 0.025, 1e-6) << k;
	}
	EXPECT_GT (mclSeconds (sent.back ().hostTime), 2.0) << "reaching ahead of the last wake-up";
}

TEST (TMCLGenerator, FollowsTheSongThroughACycleJump)
{
	TMCLGenerator::setFollowsSong (true);
	mclRig r;
	TGTransport& transport = r.transport ();
	// Clocks fall every 20 ticks. A cycle end at 1930 lets the clock at 1920 through and keeps the
	// one at 1940 out, so the count before the jump is unambiguous: 1920 / 20 + 1 = 97.
	transport.setCycle (TTime (secondsDomain, 0), TTime (secondsDomain, transport.ticksToSeconds (1930)));
	transport.setCycleSwitch (true);
	transport.locate (TTime (secondsDomain, 0));
	r.rig.transport.runUntil (1.1);
	r.sent ();
	transport.start ();
	r.rig.transport.runUntil (3.5);
	auto sent = r.sent ();
	// Clocks at ticks 0 to 1920 of the first pass, then the jump.
	size_t jump = 0;
	while (jump < sent.size () && sent[jump].bytes != std::vector<uint8>{0xFC})
		jump++;
	// Proves both that a Stop was found and that the three messages after it can be indexed.
	ASSERT_LT (jump + 3, sent.size ());
	EXPECT_EQ (jump, 1u + 97u) << "Start and 97 clocks before the jump";
	const int64 last = sent[jump - 1].hostTime;
	// Stop, song position and Continue follow the last clock at 1, 2 and 3 ms, so a receiver gets
	// them in this order. The 2 ns allow for rounding.
	EXPECT_NEAR ((double)(sent[jump].hostTime - last), 1000000, 2);
	EXPECT_EQ (sent[jump + 1].bytes, (std::vector<uint8>{0xF2, 0, 0}));
	EXPECT_NEAR ((double)(sent[jump + 1].hostTime - last), 2000000, 2);
	EXPECT_EQ (sent[jump + 2].bytes, (std::vector<uint8>{0xFB}));
	EXPECT_NEAR ((double)(sent[jump + 2].hostTime - last), 3000000, 2);
	EXPECT_EQ (sent[jump + 3].bytes, (std::vector<uint8>{0xF8}));
	EXPECT_GT (sent[jump + 3].hostTime, sent[jump + 2].hostTime) << "the clocks go on after Continue";
}
