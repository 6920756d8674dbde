#include "transport/ttaptempo.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "transport/tgtransport.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "ui/base/ukeycode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reports as the value's target hears them.
class ReportingTapValue : public TTapTempoValue
{
public:
	using TTapTempoValue::TTapTempoValue;
	std::vector<float> reports;
	void notifyTarget () override { reports.push_back (getFloat ()); }
};

// A provider on the test's clock.
class ClockedProvider : public TapTempoProvider
{
public:
	using TapTempoProvider::TapTempoProvider;
	double now = 0;
	double clockTime () override { return now; }
};

struct TapRig
{
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (100.f));
	IPtr<TSimpleSignatureTrack> signature;
	IPtr<ReportingTapValue> value = IPtr<ReportingTapValue>::adopt (new ReportingTapValue (int16 (3), int16 (0), false));
	ClockedProvider* provider = nullptr;

	TapRig (int16 num, int16 den)
	    : signature (IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (num, den)))
	{
		transport->setTracks (tempo.get (), signature.get ());
		provider = new ClockedProvider (value.get (), TapTempoProvider::kMidiNotes | TapTempoProvider::kKeyboard, 0, false);
		value->setProvider (provider);
		value->setEnabled (true);
	}
	bool usable () const { return TGTransport::current () == transport.get (); }
	void tapAt (double t)
	{
		provider->now = t;
		provider->receiveNote (0x90, 60, 100);
	}
};

} // namespace

TEST (TapTempo, TapsOfTheSignaturesBeatGiveATempoOnceABarIsIn)
{
	struct Case
	{
		int16 num, den;
		double interval;
		int32 taps;
		int32 firstReport; // the tap that reports first (1-based)
		float tempo;
	};
	const Case cases[] = {
	    {4, 4, 0.5, 5, 3, 120.f},  // the count starts at 1 and reaches 4 with the third tap
	    {6, 8, 0.25, 6, 5, 120.f}, // eighths: 120 / (0.25 x 4)
	    {3, 4, 0.4, 4, 2, 150.f},
	    {1, 4, 0.5, 3, 2, 120.f},  // a one-beat bar: nothing before an interval exists
	    {1, 1, 2.0, 3, 2, 120.f},  // a whole-note beat: no division by zero
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.num << "/" << c.den);
		TapRig rig (c.num, c.den);
		if (!rig.usable ())
			GTEST_SKIP () << "another transport is current";
		EXPECT_EQ (rig.value->getFloat (), 100.f); // enabling shows the transport's tempo
		int32 reportedAt = 0;
		for (int32 i = 1; i <= c.taps; i++)
		{
			rig.tapAt (10. + c.interval * i);
			if (!rig.value->reports.empty () && reportedAt == 0)
				reportedAt = i;
		}
		EXPECT_EQ (reportedAt, c.firstReport);
		ASSERT_FALSE (rig.value->reports.empty ());
		for (float reported : rig.value->reports)
			EXPECT_FLOAT_EQ (reported, c.tempo);
		EXPECT_FLOAT_EQ ((float)rig.value->getLastTempo (), c.tempo);
	}
}

TEST (TapTempo, BrokenRhythmsStartOverAndReportZero)
{
	TapRig rig (4, 4);
	if (!rig.usable ())
		GTEST_SKIP () << "another transport is current";
	for (double t : {1.0, 1.5, 2.0})
		rig.tapAt (t);
	ASSERT_EQ (rig.value->reports.size (), 1u);
	rig.tapAt (5.0); // a pause over 2.5 s
	EXPECT_EQ (rig.value->reports.back (), 0.f);

	for (double t : {6.0, 6.5, 7.0})
		rig.tapAt (t);
	EXPECT_FLOAT_EQ (rig.value->reports.back (), 120.f);
	rig.tapAt (7.1); // sooner than 0.2 s
	EXPECT_EQ (rig.value->reports.back (), 0.f);

	// Velocity 0 and other messages are no taps; any channel's note-on is.
	const size_t before = rig.value->reports.size ();
	rig.provider->now = 8.;
	EXPECT_EQ (rig.provider->receiveNote (0x90, 60, 0), 0);
	rig.provider->receiveNote (0x80, 60, 64);
	rig.provider->receiveNote (0xB0, 64, 127);
	for (double t : {9.0, 9.5})
		rig.tapAt (t);
	rig.provider->now = 10.;
	rig.provider->receiveNote (0x95, 61, 1);
	EXPECT_EQ (rig.value->reports.size (), before + 1);

	// Keys tap too, and are taken unless they pass on.
	UKeyCode key {};
	rig.provider->now = 10.5;
	EXPECT_TRUE (rig.provider->onKeyDown (key));
	EXPECT_FLOAT_EQ (rig.value->reports.back (), 120.f);
	rig.value->setPassKeysOn (true);
	rig.provider->now = 11.;
	EXPECT_FALSE (rig.provider->onKeyDown (key));

	// Idle: more than 4 s after the last of at least four taps, back to 0.
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	rig.provider->now = 14.;
	EXPECT_EQ (rig.provider->handleMessage (idle.get ()), 1);
	EXPECT_FLOAT_EQ (rig.value->reports.back (), 120.f);
	rig.provider->now = 15.5;
	rig.provider->handleMessage (idle.get ());
	EXPECT_EQ (rig.value->reports.back (), 0.f);

	rig.value->setEnabled (false);
	EXPECT_FALSE (rig.provider->isActive ());
	EXPECT_EQ (rig.value->getStartTempo (), 0.);
}
