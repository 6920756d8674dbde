/*
 * Follows one tracer through idle, start, two reads and stop, with the pointer set by hand on the
 * headless platform. Each onMouseMove call stands for the event the registry would deliver.
 */
#include "ui/desktop/umousetracer.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

TEST (UMouseTracer, MeasuresMotionAgainstTheParkPointWhileActive)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
	ASSERT_TRUE (window->open ());
	UMouseTracer tracer;
	scope.platform ().setMousePosition (Point (150, 150));
	EXPECT_FALSE (tracer.onMouseMove (window.get ())) << "inactive: not handled";
	// Starts at (9, 9) to show that a failed read writes zeros.
	UPoint delta (9, 9);
	EXPECT_FALSE (tracer.getDelta (delta));
	EXPECT_EQ (delta, UPoint (0, 0));

	// Switched on beforehand so that both the clearing by start and the restoring by stop are
	// visible.
	controller.setInModalLoop (true);
	tracer.start (window.get ());
	ASSERT_TRUE (tracer.isActive ());
	EXPECT_FALSE (controller.isInModalLoop ());
	Rect monitor;
	UDesktop::instance ()->getMonitorRect (UDesktop::instance ()->getMainMonitor (), false, monitor);
	EXPECT_EQ (tracer.getParkPoint (), UPoint (monitor.getWidth () / 2, monitor.getHeight () / 2));
	EXPECT_FALSE (tracer.getDelta (delta)) << "no movement yet";

	// Two movements between reads: the later one's distance from the origin.
	scope.platform ().setMousePosition (Point (160, 145));
	EXPECT_TRUE (tracer.onMouseMove (window.get ()));
	scope.platform ().setMousePosition (Point (170, 140));
	EXPECT_TRUE (tracer.onMouseMove (window.get ()));
	EXPECT_TRUE (tracer.getDelta (delta));
	// The origin is still the pointer's place at start, (150, 150), so 170 - 150 = 20 and 140 -
	// 150 = -10. Adding up both movements would give 30 and -15.
	EXPECT_EQ (delta, UPoint (20, -10));
	Point pointer;
	scope.platform ().getMousePosition (pointer);
	EXPECT_EQ (pointer, Point (tracer.getParkPoint ().x, tracer.getParkPoint ().y)) << "parked again";

	scope.platform ().setMousePosition (Point (tracer.getParkPoint ().x + 5, tracer.getParkPoint ().y));
	tracer.onMouseMove (window.get ());
	EXPECT_TRUE (tracer.getDelta (delta));
	EXPECT_EQ (delta, UPoint (5, 0)) << "measured from the park point now";

	tracer.stop ();
	EXPECT_FALSE (tracer.isActive ());
	EXPECT_TRUE (controller.isInModalLoop ()) << "restored";
	// The tracer is a local object, so the registry must not keep pointing at it.
	EXPECT_EQ (UEventHandlerRegistry::sEventHandler, nullptr);
	controller.setInModalLoop (false);
}
