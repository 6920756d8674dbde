#include "editors/transport/twindspeedpreference.h"

#include "editors/transport/transportdevice.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

namespace {

struct WindRig
{
	IPtr<UpdateHandler> own;
	IPtr<TransportDevice> device;
	WindRig ()
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		device = IPtr<TransportDevice>::adopt (new TransportDevice);
	}
	~WindRig () { FDefaultPool::instance ().removeGroup (TWindspeedPreference::kSettingsGroup, 0); }
};

} // namespace

// The zoom steers the wind speed in adjust-to-zoom mode, with a floor of 4;
// "Fixed" applied hands the speed factor to the device; the speed box is
// enabled only while fixed.
TEST (WindSpeedOptions, ApplyingSetsTheDeviceAndZoomFollowsOnlyInAdjustMode)
{
	WindRig r;
	r.device->setZoomSpeed (0.01);
	EXPECT_DOUBLE_EQ (r.device->getWindSpeed (), 4) << "2.5 is below the floor";
	r.device->setZoomSpeed (0.1);
	EXPECT_DOUBLE_EQ (r.device->getWindSpeed (), 25);

	auto preference = adoptPtr (new TWindspeedPreference (r.device.get ()));
	UpdateHandler::instance ()->flushDeferred (nullptr); // as the main loop does before a click
	EXPECT_EQ (preference->getAdjustToZoom ()->getValue (), 1);
	EXPECT_EQ (preference->getSpeedFactor ()->getValue (), 4);
	EXPECT_FALSE (preference->getSpeedFactor ()->isEnabled ());
	preference->getFixed ()->setValueAndNotify (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (preference->getAdjustToZoom ()->getValue (), 0) << "one switch at a time";
	EXPECT_TRUE (preference->getSpeedFactor ()->isEnabled ());
	preference->getSpeedFactor ()->setValue (10);
	preference->getFastWindFactor ()->setValue (6);
	preference->apply ();
	EXPECT_EQ (r.device->getWindSpeedMode (), 0);
	EXPECT_DOUBLE_EQ (r.device->getWindSpeed (), 10);
	EXPECT_DOUBLE_EQ (r.device->getFastWindFactor (), 6);
	r.device->setZoomSpeed (1.0);
	EXPECT_DOUBLE_EQ (r.device->getWindSpeed (), 10) << "fixed: the zoom does not steer";

	// A new page reads the device again; reset gives adjust to zoom and 4s.
	auto again = adoptPtr (new TWindspeedPreference (r.device.get ()));
	EXPECT_EQ (again->getFixed ()->getValue (), 1);
	EXPECT_EQ (again->getSpeedFactor ()->getValue (), 10);
	again->resetToDefault ();
	again->apply ();
	EXPECT_EQ (r.device->getWindSpeedMode (), 1);
	EXPECT_DOUBLE_EQ (r.device->getFastWindFactor (), 4);
}

// Settings without a built view carry the device's numbers as
// floating-point attributes; read back they give their integer parts,
// clamped to 2..50; the defaults group round trip applies them.
TEST (WindSpeedOptions, StoredSettingsReadBackAsClampedIntegers)
{
	WindRig r;
	r.device->setWindSpeedMode (0);
	r.device->setWindSpeed (12.7);
	r.device->setFastWindFactor (3.2);
	auto preference = adoptPtr (new TWindspeedPreference (r.device.get ()));
	FAttributes stored;
	ASSERT_TRUE (preference->storeAttributes (stored));
	double fix = 0;
	ASSERT_TRUE (stored.getDouble ("FixSpeed", fix));
	EXPECT_DOUBLE_EQ (fix, 12.7);
	int64 mode = -1;
	ASSERT_TRUE (stored.getInt64 ("Mode", mode));
	EXPECT_EQ (mode, 0);

	struct Case
	{
		int64 mode;
		double fix, fast;
		int32 speed, fastWind, adjust;
	};
	const Case cases[] = {
	    {0, 12.7, 3.2, 12, 3, 0},  // integer parts
	    {0, 500, -7, 50, 2, 0},    // clamped
	    {0, 1e300, 1e-300, 50, 2, 0},
	    {1, 30, 9, 4, 9, 1},       // adjust to zoom: the speed factor is 4
	};
	for (const Case& c : cases)
	{
		FAttributes a;
		a.setInt ("Mode", c.mode);
		a.setFloat ("FixSpeed", c.fix);
		a.setFloat ("FastWindFactor", c.fast);
		auto read = adoptPtr (new TWindspeedPreference (r.device.get ()));
		ASSERT_TRUE (read->loadAttributes (a));
		EXPECT_EQ (read->getSpeedFactor ()->getValue (), c.speed) << c.fix;
		EXPECT_EQ (read->getFastWindFactor ()->getValue (), c.fastWind) << c.fast;
		EXPECT_EQ (read->getAdjustToZoom ()->getValue (), c.adjust);
	}

	// Saved into "WindSpeedOptions" and loaded by another: applied to the device.
	preference->getSpeedFactor ()->setValue (20);
	preference->save ();
	r.device->setWindSpeed (5);
	auto loaded = adoptPtr (new TWindspeedPreference (r.device.get ()));
	loaded->load ();
	EXPECT_DOUBLE_EQ (r.device->getWindSpeed (), 12) << "stored without a view: the device's 12.7, cut";
	EXPECT_EQ (r.device->getWindSpeedMode (), 0);
	EXPECT_DOUBLE_EQ (r.device->getFastWindFactor (), 3);
}
