#include "midi/tempo/ttaptempo.h"

#include "midi/devices/pmididevices.h"
#include "midi/midi_testsupport.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "devices/studio/pstudio.h"
#include "transport/tgtransport.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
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

TEST (TapTempo, NoteOnsFromTheMergedMidiInputTap)
{
	struct MergedGroupScope
	{
		~MergedGroupScope () { FDefaultPool::instance ().removeGroup ("All MIDI Inputs", 0); }
	} group;
	miditest::SystemRig rig (false);
	if (TGTransport::current () != rig.transport.transport.get ())
		GTEST_SKIP () << "another transport is current";
	const uint32 keys = rig.loopback.addEndpoint (true, "Keys", 11);
	const uint32 pads = rig.loopback.addEndpoint (true, "Pads", 12);
	rig.device->openPorts ();
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (100.f));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	rig.transport.transport->setTracks (tempo.get (), signature.get ());

	IPtr<PStudio> studio = IPtr<PStudio>::adopt (new PStudio);
	auto* merged = new PMergedMidiInput;
	ASSERT_TRUE (studio->addDevice (merged, 0));
	merged->openPorts ();
	PPort* mergedOutput = merged->getMergedOutput ();

	auto value = IPtr<ReportingTapValue>::adopt (new ReportingTapValue (TapTempoProvider::kMidiNotes, int16 (0), false));
	value->setEnabled (true);
	TapTempoProvider* provider = value->getProvider ();
	ASSERT_NE (provider->getMidiInput (), nullptr);
	EXPECT_STREQ (provider->getMidiInput ()->getName ().text8 (), "TempoCalculator");
	EXPECT_TRUE (PPort::isConnectedTo (provider->getMidiInput (), mergedOutput));

	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	// Each message arrives on a source at the clock's time and taps when the
	// decoupled input hands it over at the next idle step.
	auto send = [&] (uint32 source, double t, uint8 status, uint8 velocity) {
		rig.transport.tickAt (t);
		const uint8 bytes[] = {status, 60, velocity};
		rig.loopback.inject (source, miditest::SystemRig::ns (t), bytes, 3);
		provider->getMidiInput ()->handleMessage (idle.get ());
	};
	send (keys, 10.0, 0x90, 100);
	send (keys, 10.2, 0x90, 0);  // velocity 0: no tap
	send (pads, 10.3, 0x80, 64); // note off: no tap
	send (pads, 10.5, 0x91, 90); // another source, another channel
	EXPECT_TRUE (value->reports.empty ());
	send (keys, 11.0, 0x90, 100);
	ASSERT_EQ (value->reports.size (), 1u) << "the third tap reports in 4/4";
	EXPECT_FLOAT_EQ (value->reports.back (), 120.f);
	send (pads, 11.5, 0x9F, 1);
	EXPECT_FLOAT_EQ (value->reports.back (), 120.f);
	EXPECT_FLOAT_EQ ((float)value->getLastTempo (), 120.f);

	// Disabling closes the input: the merged output keeps no connection to it
	// and further notes reach nothing.
	value->setEnabled (false);
	EXPECT_EQ (provider->getMidiInput (), nullptr);
	EXPECT_EQ (mergedOutput->countConnections (), 0);
	const size_t reports = value->reports.size ();
	rig.transport.tickAt (12.);
	const uint8 note[] = {0x90, 60, 100};
	rig.loopback.inject (keys, miditest::SystemRig::ns (12.), note, 3);
	EXPECT_EQ (value->reports.size (), reports);

	// Without the merged input in the studio the provider taps by keys only.
	merged->closePorts ();
	studio->removeAllDevices ();
	value->setEnabled (true);
	EXPECT_EQ (provider->getMidiInput (), nullptr);
	value->setEnabled (false);
	rig.transport.transport->setTracks (nullptr, nullptr);
}

// The keys come through the host's keyboard hooks (the user interface's
// controller) while the provider runs with kKeyboard: they tap, and are
// taken before the views unless they pass on; stopped, it hooks no more.
TEST (TapTempo, KeysReachTheProviderThroughTheHost)
{
	uitest::HeadlessScope headless;
	UController controller {0};
	{
		TapRig rig (4, 4);
		ASSERT_TRUE (rig.usable ());
		ASSERT_TRUE (controller.hasKeyboardHook (rig.provider));
		UKeyCode key {};
		key.character = 'a';
		for (double t : {10., 10.5, 11.})
		{
			rig.provider->now = t;
			EXPECT_TRUE (controller.dispatchKeyDown (key)) << t;
			controller.dispatchKeyUp (key);
		}
		ASSERT_FALSE (rig.value->reports.empty ());
		EXPECT_FLOAT_EQ (rig.value->reports.back (), 120.f);
		rig.value->setEnabled (false);
		EXPECT_FALSE (controller.hasKeyboardHook (rig.provider));
		rig.value->setProviderFlags (TapTempoProvider::kMidiNotes);
		rig.value->setEnabled (true);
		EXPECT_FALSE (controller.hasKeyboardHook (rig.provider)) << "MIDI notes alone hook no keys";
		rig.value->setEnabled (false);
	}
}
