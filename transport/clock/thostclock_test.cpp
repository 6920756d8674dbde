#include "timing/clock/thostclock.h"

#include "core/ftimer.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/platform/iplatformeventhandler.h"

#include <gtest/gtest.h>

// The system clock's tick count is the host's clock while a user interface
// hosts the transport (here the headless platform's virtual clock, which
// only its sleep moves on), else the monotonic clock.
TEST (TSystemHostClock, TheTickCountIsTheHostsClock)
{
	TSystemHostClock clock;
	{
		uitest::HeadlessScope headless;
		UController controller {0};
		const uint32 before = clock.tickCount ();
		EXPECT_EQ (before, UController::getTickCount ());
		PlatformClock::sleep (250);
		EXPECT_EQ (uint32 (clock.tickCount () - before), 250u);
	}
	const uint32 system = (uint32)systemMilliseconds ();
	EXPECT_LE (uint32 (clock.tickCount () - system), 1000u) << "no host: the monotonic clock";
}
