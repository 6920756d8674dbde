/*
 * Checks the check box's space key and its width fitting on the headless platform. The first test
 * calls onKeyDown directly, for boxes in modal dialogs and for one in an ordinary window. The
 * second opens a real window, because the widget that supplies the preferred width is made on
 * attaching.
 */
#include "ui/controls/uplatformcheckbox.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "values/uintvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

TEST (UPlatformCheckBox, SpaceTogglesInModalDialogsOnly)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	const UKeyCode space (u' ', kVKeySpace);
	struct Case
	{
		// The case 2, 5, 3, 2 starts between the ends: 3 is not the minimum, so the box goes to 2,
		// not to 5.
		int32 min, max, start, after;
	} cases[] = {{0, 1, 0, 1}, {0, 1, 1, 0}, {2, 5, 3, 2}, {2, 5, 2, 5}};
	for (const Case& c : cases)
	{
		auto dialog = adoptPtr (new UModalDialog (URect (0, 0, 200, 100), 0, u"Dialog"));
		auto value = adoptPtr (new UIntValue (c.min, c.max));
		value->setValue (c.start);
		auto* box = new UPlatformCheckBox (URect (10, 10, 40, 30), value.get (), u"Loop");
		dialog->addView (box);
		EXPECT_TRUE (box->onKeyDown (space));
		EXPECT_EQ (value->getValue (), c.after) << c.min << ".." << c.max << " at " << c.start;
		// A key other than space must be left unconsumed even inside the dialog.
		EXPECT_FALSE (box->onKeyDown (UKeyCode (u'a', 0)));
	}
	// In an ordinary window the space bar is not the box's.
	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 200, 100)));
	auto* box = new UPlatformCheckBox (URect (10, 10, 40, 30), nullptr, u"Loop");
	window->addView (box);
	ASSERT_NE (box->getValue (), nullptr) << "a value of its own";
	EXPECT_FALSE (box->onKeyDown (space));
	EXPECT_EQ (box->getValue ()->getValue (), 0);
	EXPECT_TRUE (box->wantsFocus ());
}

TEST (UPlatformCheckBox, FitsItsWidthToTheWidgetWhileItHasATitle)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	// sharePtr adds a reference to the one from new, so the window object outlasts doClose.
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 200)));
	auto* titled = new UPlatformCheckBox (URect (10, 10, 100, 30), nullptr, u"Loop");
	auto* untitled = new UPlatformCheckBox (URect (10, 40, 100, 60), nullptr, nullptr);
	window->addView (titled);
	window->addView (untitled);
	EXPECT_EQ (titled->getFrame (), URect (10, 10, 100, 30)) << "no widget yet";
	window->open ();
	// The right edge becomes 10 + 18 = 28, where 18 is the headless widget's preferred width.
	EXPECT_EQ (titled->getFrame (), URect (10, 10, 28, 30)) << "the widget's preferred width, height kept";
	EXPECT_EQ (untitled->getFrame (), URect (10, 40, 100, 60)) << "an empty title keeps the frame";
	window->doClose ();
}
