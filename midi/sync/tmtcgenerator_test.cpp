/*
 * Checks the time code generator at two levels: the static byte builders against fixed values, and
 * a whole generator whose output a loopback backend records with host times. The rig stores the
 * port list and frame rate, then opens the generator; its play helper locates, runs and stops the
 * simulated transport and returns everything sent, with the locate's full frame in front.
 * mtcDecode joins eight quarter frames into a label again. The last test puts its own device link
 * in place to add an offset and simulate winding.
 */
#include "midi/sync/tmtcgenerator.h"

#include "midi/midi_testsupport.h"

#include "components/fdefaults.h"
#include "devices/ports/pportregistry.h"
#include "transport/time/ttimedomain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using miditest::SystemRig;

struct mtcRig
{
	// Has to come before destination, whose initialiser adds an endpoint to its loopback.
	SystemRig rig {false};
	uint32 destination = rig.loopback.addEndpoint (false, "Slave", 22);
	IPtr<TMTCGenerator> generator;

	explicit mtcRig (int32 frameRate = TTimeDomain::kFrames25)
	{
		rig.device->openPorts ();
		// The rate is set before the generator opens and before any locate, which is where the
		// generator reads it.
		rig.transport.transport->setFrameRateType (frameRate);
		std::vector<PPort*> ports {rig.destination (22)};
		PPortRegistry::instance ()->storePortList (ports, "Transport", "MTCSendPorts");
		generator = IPtr<TMTCGenerator>::adopt (new TMTCGenerator);
		generator->openPorts ();
	}
	~mtcRig ()
	{
		generator->closePorts ();
		generator = nullptr;
		// The registry entry and the song switch outlive the rig and would otherwise affect the
		// tests that follow.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, false))
			group->removeValue ("MTCSendPorts");
		TMTCGenerator::setFollowsSong (false);
	}
	TGTransport& transport () { return *rig.transport.transport; }
	std::vector<LoopbackMidiBackend::Sent> sent () { return rig.loopback.takeSent (); }
	/** Locates to a frame count of the project rate and plays for a while. */
	std::vector<LoopbackMidiBackend::Sent> play (double frames, double until)
	{
		const TTimeDomain domain (transport ().getFrameRateType (), 0.);
		// The frame count is turned into seconds at the project rate; the generator converts it
		// back and rounds down to a whole frame, which its small addend keeps from landing one too
		// low.
		transport ().locate (TTime (secondsDomain, TTime (domain, frames).seconds ()));
		// Lets the locate be handled while the transport still stands, so its full frame is sent
		// before the first quarter frame. The argument until is a point on the rig's clock, not a
		// duration.
		rig.transport.runUntil (rig.transport.now () + 0.1);
		transport ().start ();
		rig.transport.runUntil (until);
		transport ().stop ();
		rig.transport.runUntil (until + 0.05);
		return sent ();
	}
};

/** The time code label of eight quarter frames. */
struct mtcLabel
{
	int32 hours, minutes, seconds, frames, code;
};

// Needs eight messages from index at on, beginning with piece 0; the callers check the length
// first.
mtcLabel mtcDecode (const std::vector<LoopbackMidiBackend::Sent>& quarters, size_t at)
{
	int32 nibbles[8] = {};
	for (int32 i = 0; i < 8; i++)
	{
		const uint8 data = quarters[at + (size_t)i].bytes[1];
		EXPECT_EQ (data >> 4, i) << "pieces in order";
		nibbles[i] = data & 0x0F;
	}
	// Odd pieces hold the upper nibble. Piece 7 mixes two values: data 0x61 and 0x75 give hour 1 |
	// (1 << 4) = 17 and rate code 5 & 6 = 4.
	return {nibbles[6] | ((nibbles[7] & 1) << 4), nibbles[4] | (nibbles[5] << 4), nibbles[2] | (nibbles[3] << 4),
	        nibbles[0] | (nibbles[1] << 4), nibbles[7] & 0x06};
}

} // namespace

TEST (TMTCGenerator, MessageBytesFollowTheTables)
{
	// The label 17:05:30:12 with days in front. Hour 17 needs a fifth bit, so piece 7 has to carry
	// both that bit and the rate.
	const int64 seventeen[7] = {0, 17, 5, 30, 12, 0, 0};
	EXPECT_EQ (TMTCGenerator::quarterFrameData (seventeen, 7, TTimeDomain::kFrames30Drop), 0x75);
	EXPECT_EQ (TMTCGenerator::quarterFrameData (seventeen, 0, TTimeDomain::kFrames30Drop), 0x0C);
	// Piece 3 is the upper nibble of the seconds: 30 is 0x1E, which leaves 1 after the piece
	// number.
	EXPECT_EQ (TMTCGenerator::quarterFrameData (seventeen, 3, TTimeDomain::kFrames25), 0x31);
	uint8 full[10];
	TMTCGenerator::buildFullFrame (seventeen, TTimeDomain::kFrames25, full);
	EXPECT_EQ (std::vector<uint8> (full, full + 10),
	           (std::vector<uint8>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20 | 17, 5, 30, 12, 0xF7}));
	struct Rate
	{
		int32 type;
		uint8 code;
	};
	// MTC has only four rate codes, so 29.97 shares one with 30 and 23.976 with 24.
	for (Rate rate : {Rate {TTimeDomain::kFrames24, 0}, Rate {TTimeDomain::kFrames25, 2}, Rate {TTimeDomain::kFrames2997, 6},
	                  Rate {TTimeDomain::kFrames30, 6}, Rate {TTimeDomain::kFrames2997Drop, 4},
	                  Rate {TTimeDomain::kFrames30Drop, 4}, Rate {TTimeDomain::kFrames23976, 0}})
		EXPECT_EQ (TMTCGenerator::rateCode (rate.type), rate.code) << rate.type;
}

TEST (TMTCGenerator, QuarterFramesAtEveryRateLieOnTheGrid)
{
	for (int32 type : {(int32)TTimeDomain::kFrames24, (int32)TTimeDomain::kFrames25, (int32)TTimeDomain::kFrames2997,
	                   (int32)TTimeDomain::kFrames30, (int32)TTimeDomain::kFrames2997Drop,
	                   (int32)TTimeDomain::kFrames30Drop})
	{
		mtcRig r (type);
		const double rate = TTimeDomain::framesPerSecond (type);
		auto sent = r.play (0, 4.0);
		ASSERT_GT (sent.size (), 40u) << type;
		// The locate's full frame first.
		EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xF0, 0x7F, 0x7F, 0x01, 0x01,
		                                              (uint8)(TMTCGenerator::rateCode (type) << 4), 0, 0, 0, 0xF7}))
		    << type;
		// Without the full frame, index k is also the count of quarter frames since the origin.
		std::vector<LoopbackMidiBackend::Sent> quarters (sent.begin () + 1, sent.end ());
		const double origin = r.transport ().hostTimeOf (0);
		double worst = 0;
		for (size_t k = 0; k < quarters.size (); k++)
		{
			ASSERT_EQ (quarters[k].bytes.size (), 2u);
			ASSERT_EQ (quarters[k].bytes[0], 0xF1);
			// Quarter frame k is due k / (4 * rate) seconds after the origin, so at 25 fps number
			// 8 comes 80 ms later. Comparing with the origin rather than the neighbour exposes
			// accumulated error.
			worst = std::max (worst, std::fabs ((double)quarters[k].hostTime / 1e9 - (origin + (double)k / (4. * rate))));
		}
		EXPECT_LT (worst, 2e-9) << type;
		// Every eight pieces carry the label of their first frame, two frames on.
		for (size_t group = 0; group + 8 <= quarters.size () && group < 64; group += 8)
		{
			const mtcLabel label = mtcDecode (quarters, group);
			// Four quarter frames make one frame, so the group at 8 carries label 2. The last
			// group checked starts at 56 and carries 14, still inside the first second at each of
			// these rates.
			const int32 frame = (int32)(group / 4);
			const int32 fps = (int32)std::ceil (rate);
			EXPECT_EQ (label.frames, frame % fps) << type;
			EXPECT_EQ (label.seconds, frame / fps) << type;
			EXPECT_EQ (label.code, TMTCGenerator::rateCode (type)) << type;
		}
	}
}

TEST (TMTCGenerator, DropFrameLabelsSkipAtTheMinute)
{
	struct Case
	{
		double frames; // the frame count of the first label
		mtcLabel first, second;
	};
	// Drop-frame count 1798 is 00:00:59:28, and two frames on the label skips to 00:01:00:02. By
	// minute 9, 18 labels have been dropped: 599 * 30 + 28 - 18 = 17980. The tenth minute drops
	// none, so 00:10:00:00 follows.
	const Case cases[] = {{1798, {0, 0, 59, 28, 4}, {0, 1, 0, 2, 4}}, {17980, {0, 9, 59, 28, 4}, {0, 10, 0, 0, 4}}};
	for (const Case& c : cases)
	{
		mtcRig r (TTimeDomain::kFrames2997Drop);
		auto sent = r.play (c.frames, 2.0);
		// One full frame and two labels of eight pieces make 17 messages, the least that both
		// groups below need.
		ASSERT_GT (sent.size (), 17u);
		std::vector<LoopbackMidiBackend::Sent> quarters (sent.begin () + 1, sent.end ());
		for (auto [group, expected] : {std::pair<size_t, mtcLabel> {0, c.first}, {8, c.second}})
		{
			const mtcLabel label = mtcDecode (quarters, group);
			EXPECT_EQ (label.minutes, expected.minutes) << c.frames << " group " << group;
			EXPECT_EQ (label.seconds, expected.seconds) << c.frames << " group " << group;
			EXPECT_EQ (label.frames, expected.frames) << c.frames << " group " << group;
		}
	}
}

TEST (TMTCGenerator, LocatesSendFullFramesOncePerPosition)
{
	mtcRig r;
	// Called on the generator itself, so the count does not depend on how often the transport
	// locates.
	r.generator->locate (TTime (secondsDomain, 10.0));
	r.generator->locate (TTime (secondsDomain, 10.0));
	auto sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u) << "the same position within 2 s: one full frame";
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 10, 0, 0xF7}));
	r.generator->locate (TTime (secondsDomain, 12.5));
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].bytes[7], 12);
	// 12.5 s are 312.5 frames, rounded down to 312, which is 12 s and 12 frames.
	EXPECT_EQ (sent[0].bytes[8], 12) << "frame 12 of second 12 at 25 fps";
	// 2.1 s in nanoseconds, just past the 2000 ticks for which a repeated position is held back.
	r.rig.transport.host.advance (2100000000);
	r.generator->locate (TTime (secondsDomain, 12.5));
	EXPECT_EQ (r.sent ().size (), 1u) << "after 2 s the same position sends again";
	// Positions shown while the transport stands are located.
	r.generator->displayTime (20.0);
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].bytes[7], 20);
	// A repeated display stops at the comparison with the last one shown and never reaches locate.
	r.generator->displayTime (20.0);
	EXPECT_TRUE (r.sent ().empty ());
}

namespace {

/** A transport device with a time-code offset of one hour. */
class mtcOffsetLink : public ITransportDeviceLink
{
public:
	// Installs itself on construction and restores the former link on destruction, so such objects
	// have to be nested strictly.
	mtcOffsetLink () : previous (TGTransport::getDeviceLink ()) { TGTransport::setDeviceLink (this); }
	~mtcOffsetLink () { TGTransport::setDeviceLink (previous); }
	bool isRecordLocked () override { return false; }
	bool isRecordOn () override { return false; }
	bool isSyncActive () override { return false; }
	double getMaximumTime () override { return 86400; }
	bool hasStartFlag () override { return false; }
	void getRequestedPosition (TTime&) override {}
	void setLinkedValue (double) override {}
	void refreshTimeFormats () override {}
	double getTimecodeOffset () override { return 3600.; }
	bool isWinding () override { return winding; }
	bool winding = false;

private:
	ITransportDeviceLink* previous;
};

} // namespace

TEST (TMTCGenerator, OffsetsAddToTheCodeAndWindingSendsNoQuarterFrames)
{
	// Declared before the rig so that it is destroyed after it: the generator registers with this
	// link when it opens and leaves it when it closes.
	mtcOffsetLink link;
	// Read anew at each locate, so it only has to be set before the next one.
	FDefaultPool::instance ().setFloat ("Transport", "MtcTimecodeOffset", 10.0);
	mtcRig r;
	r.generator->locate (TTime (secondsDomain, 5.0));
	auto sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	// 3600 + 5 + 10 s is 01:00:15:00. The device's hour reaches the label through mtcTime, the
	// setting's 10 s only when the fields are built.
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20 | 1, 0, 15, 0, 0xF7}))
	    << "5 s + the device's hour + the setting's 10 s";
	// wake asks the link before each quarter frame, so setting the flag before the start covers
	// the whole run.
	link.winding = true;
	r.transport ().start ();
	r.rig.transport.runUntil (2.0);
	for (const auto& packet : r.sent ())
		EXPECT_NE (packet.bytes[0], 0xF1) << "winding: no quarter frames";
	// The rig removes only its port list, so this key has to be cleared here.
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, false))
		group->removeValue ("MtcTimecodeOffset");
}
