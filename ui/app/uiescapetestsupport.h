#pragma once
// Test support: Escape typed into a floating window in front and behind.
// Apart from uitestsupport.h, which nearly every test includes, for the
// controller and window headers it needs.

#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

namespace uitest {

/** Escape typed through the controller's routing: with the open window
 * not in front it stays open; in front (the controller's desktop's active
 * window) it closes, its close posted and delivered by two ticks. */
inline void expectEscapeClosesInFront (UController& controller, UWindow& window)
{
	const UKeyCode escape (0, kVKeyEscape, 0);
	auto press = [&] {
		const bool taken = controller.dispatchKeyDown (escape);
		controller.dispatchKeyUp (escape);
		HeadlessEventHandler::instance ().runTicks (2);
		return taken;
	};
	ASSERT_TRUE (window.isOpen ());
	window.activate (false);
	press ();
	EXPECT_TRUE (window.isOpen ()) << "another window in front";
	window.activate (true);
	ASSERT_EQ (controller.getDesktop ()->getActiveWindow (), &window);
	EXPECT_TRUE (press ());
	EXPECT_FALSE (window.isOpen ()) << "Escape in front";
}

} // namespace uitest
