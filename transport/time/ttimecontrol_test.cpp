/*
 * Puts three controls on one shared time value in a headless window and checks what they show and
 * when they edit. Setting the value, or typing into the editable control, has to appear in the
 * text of the display-only one. The steps depend on each other, since each one starts from the
 * time left by the step before.
 */
#include "transport/time/ttimecontrol.h"

#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string timeControlText (TTimeControl& control)
{
	String text;
	control.getText (text);
	text.toMultiByte ();
	return text.text8 () ? text.text8 () : "";
}

} // namespace

// The control shows the value's text and follows it; display-only it never
// edits; editable, typed text goes through the value's parser.
TEST (TimeControl, ShowsTheValueAndEditsOnlyWhenAllowed)
{
	// Declared first, so it is destroyed last, after the window and the values.
	uitest::HeadlessScope scope;
	UController controller {0};
	UpdateHandler::instance ();
	auto value = adoptPtr (new TTimeValue (secondsDomain, false));
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 65.25));
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Times"));
	auto* shown = new TTimeControl (URect (10, 10, 150, 30), TTimeControl::kDisplayOnly | 0x1, value.get ());
	auto* edited = new TTimeControl (URect (10, 40, 150, 60), 0, value.get ());
	window->addView (shown);
	window->addView (edited);
	window->open ();

	EXPECT_EQ (shown->getFrame (), URect (10, 10, 150, 30)) << "the given rectangle, not one fitted to the text";
	EXPECT_EQ (shown->getAlignment (), UTextDisplay::kAlignRight);
	// 65.25 seconds is one minute and 5.25 seconds.
	EXPECT_EQ (timeControlText (*shown), "0:01:05.250");
	// Nothing is called on the control itself; 3723.5 is 3600 + 2 * 60 + 3.5.
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 3723.5));
	EXPECT_EQ (timeControlText (*shown), "1:02:03.500");

	EXPECT_FALSE (shown->wantsFocus ());
	EXPECT_FALSE (shown->isInteractive ());
	EXPECT_FALSE (shown->beginEdit ());
	EXPECT_FALSE (shown->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (HeadlessServices::findTextEdit (shown), nullptr);

	// Partial input aligns to the finest field: "2:30" is 2.030 seconds.
	EXPECT_TRUE (edited->wantsFocus ());
	ASSERT_TRUE (edited->beginEdit ());
	edited->commitText (u"2:30");
	edited->endEdit (false, false);
	// Read from the value, not the control, to prove that the edit reached it: 2 seconds and 30
	// thousandths.
	EXPECT_DOUBLE_EQ (value->getSeconds (), 2.03);
	EXPECT_EQ (timeControlText (*shown), "0:00:02.030");
	// The same control could edit a moment ago, so the refusal comes from the value's state and
	// not from its style.
	value->setEnabled (false);
	EXPECT_FALSE (edited->beginEdit ());
	value->setEnabled (true);

	// Only time values bind; "auto text" names a zero value "Auto".
	auto text = adoptPtr (new UStringValue);
	edited->setValue (text.get ());
	// The refused text value must leave the earlier binding in place, not clear it.
	EXPECT_EQ (edited->getValue (), value.get ());
	auto* automatic = new TTimeControl (URect (10, 70, 150, 90), TTimeControl::kAutoText, value.get ());
	window->addView (automatic);
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 0));
	EXPECT_EQ (timeControlText (*automatic), "Auto");
	// A value other than 0 brings the normal text back, although the style bit is still set.
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 4));
	EXPECT_EQ (timeControlText (*automatic), "0:00:04.000");
	window->doClose ();
}
