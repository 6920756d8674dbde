// The engine's clock as the transport's reference clock: the core's clock
// test that needs the transport above the core.
#include "engine/graph/kpxprocesstimer.h"

#include "transport/transport_testsupport.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

TEST (ClockOfTheTransport, KeepsItsTimesBeforeAndOnceTheDeviceRuns)
{
	auto timer = adoptPtr (new KpxProcessTimer);
	timer->setSampleRate (48000);
	transporttest::Rig rig (false);
	rig.transport->setReferenceClock (timer.get ());
	// Stream second 2.0 plays at system second 1.0: the same before the
	// device's first block and once the clock follows the device.
	timer->setReference (1.0, 2.0);
	for (bool deviceRuns : {false, true})
	{
		if (deviceRuns)
			timer->update (1500000000, 1000, 480);
		EXPECT_EQ (timer->isValid (), deviceRuns);
		EXPECT_DOUBLE_EQ (rig.transport->playTimeOf (1.5), 2.5) << deviceRuns;
		EXPECT_DOUBLE_EQ (rig.transport->hostTimeOf (2.5), 1.5) << deviceRuns;
	}
	rig.transport->setReferenceClock (nullptr);
}
