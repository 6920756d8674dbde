#include "model/tempo/tdevicetempocontroller.h"

#include "core/iptr.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrack.h"
#include "transport/tgtransport.h"
#include "ui/app/uitestsupport.h"
#include "values/ufloatvalue.h"

#include <gtest/gtest.h>

namespace {

// An active root: its tempo track is the transport's.
struct DeviceTempoRig
{
	uitest::HeadlessScope scope;
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTempoTrackEvent* track = nullptr;
	int32 touches = 0;
	IPtr<TDeviceTempoController> controller =
	    IPtr<TDeviceTempoController>::adopt (new TDeviceTempoController ([this] () { touches++; }));

	DeviceTempoRig ()
	{
		root->activate ();
		track = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	}
	~DeviceTempoRig () { root->deactivate (); }
	bool usable () const { return TGTransport::current () == transport.get () && track; }
	UFloatValue* tempo () { return FCast<UFloatValue> (controller->findValue ("tempo")); }
};

} // namespace

TEST (TDeviceTempoController, EditsBecomeTempoTrackOperations)
{
	DeviceTempoRig rig;
	if (!rig.usable ())
		GTEST_SKIP () << "another transport is current";
	rig.controller->updateFromTrack (rig.track, 0.);
	EXPECT_EQ (rig.controller->getIntValue (TDeviceTempoController::kMasterOn), 1);
	EXPECT_FLOAT_EQ (rig.tempo ()->getFloat (), 120.f);

	// With the tempo track on, a tempo edit changes nothing; the slow-down
	// switch slows the map down.
	rig.tempo ()->setFloatAndNotify (90.f);
	EXPECT_FLOAT_EQ (rig.track->getRehearsalTempo (), 120.f);
	rig.controller->findValue ("rehearsalTempo")->setValueAndNotify (1);
	EXPECT_TRUE (rig.track->isSlowedDown ());
	rig.controller->findValue ("rehearsalTempo")->setValueAndNotify (0);
	EXPECT_FALSE (rig.track->isSlowedDown ());

	// Switching the track off: rehearsal mode, and the device's node is touched.
	rig.controller->findValue ("masterOn")->setValueAndNotify (0);
	EXPECT_TRUE (rig.track->isRehearsalMode ());
	EXPECT_EQ (rig.touches, 1);
	rig.tempo ()->setFloatAndNotify (100.f);
	EXPECT_FLOAT_EQ (rig.track->getRehearsalTempo (), 100.f);

	// In rehearsal mode slowing down scales the shown tempo, which becomes
	// the rehearsal tempo, and locks the tempo field.
	rig.controller->findValue ("rehearsalTempo")->setValueAndNotify (1);
	EXPECT_FLOAT_EQ (rig.track->getRehearsalTempo (), 75.f);
	EXPECT_FALSE (rig.controller->isEnabled (TDeviceTempoController::kTempo));
	rig.controller->findValue ("rehearsalTempo")->setValueAndNotify (0);
	EXPECT_FLOAT_EQ (rig.track->getRehearsalTempo (), 100.f);
	EXPECT_TRUE (rig.controller->isEnabled (TDeviceTempoController::kTempo));
	rig.tempo ()->setFloatAndNotify (0.f); // below the value's range: held at 1
	EXPECT_FLOAT_EQ (rig.track->getRehearsalTempo (), 1.f);
}
