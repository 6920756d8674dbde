// The event info window's keys as the controller routes them: Escape closes
// it while it is in front; with a modifier, or with another window in
// front, the key goes on.
#include "editors/timeviews/paudioeventinfopanel.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"

#include <gtest/gtest.h>

TEST (AudioEventInfoPanel, EscapeInFrontClosesIt)
{
	uitest::HeadlessScope scope;
	UController ui {1}; // its idle step delivers the posted close
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	auto* panel = new PAudioEventInfoPanel (URect (300, 240, 500, 400));
	auto keep = sharePtr (panel);
	ASSERT_TRUE (panel->open ()); // the creation reference becomes the open window's own
	scope.platform ().runTicks (2);
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	struct Case
	{
		const char* what;
		bool inFront;
		uint8 modifiers;
		bool closes;
	} cases[] = {
	    {"another window in front", false, 0, false},
	    {"Shift+Escape", true, kShiftModifier, false},
	    {"Escape in front", true, 0, true},
	};
	for (const Case& c : cases)
	{
		panel->activate (c.inFront);
		ASSERT_EQ (desktop->getActiveWindow () == panel, c.inFront) << c.what;
		escape.modifiers = c.modifiers;
		EXPECT_EQ (ui.dispatchKeyDown (escape), c.closes) << c.what;
		ui.dispatchKeyUp (escape);
		scope.platform ().runTicks (2); // a close is posted
		EXPECT_EQ (panel->isOpen (), !c.closes) << c.what;
	}
	// Closed, it hears no more keys.
	panel->activate (true);
	escape.modifiers = 0;
	EXPECT_FALSE (ui.dispatchKeyDown (escape));
}
