/*
 * Follows the native widget of a platform control through its life, using the records the headless
 * platform keeps of each widget. The first test goes from a closed window through open, changes
 * and removal. The second covers a window that does not activate and a platform that supplies no
 * widgets.
 */
#include "ui/controls/uplatformcontrol.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeadlessServices::findPlatformControl;
using uitest::TestWindow;
using Log = std::vector<std::string>;

namespace {

class PlatformControlTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	IPtr<TestWindow> makeWindow (uint32 style = UWindow::kWindowStyle)
	{
		return adoptPtr (new TestWindow (URect (100, 100, 400, 300), style, u"W"));
	}
};

} // namespace

TEST_F (PlatformControlTest, WidgetLivesWhileAttachedToAnOpenWindow)
{
	auto value = adoptPtr (new UIntValue (0, 10));
	auto* control = new UPlatformControl (URect (20, 30, 80, 50), u"Native", value.get (), 0);
	control->setEnabled (false);
	value->setValue (4); // before the widget: read at creation
	auto window = makeWindow ();
	window->addView (control);
	EXPECT_EQ (findPlatformControl (control), nullptr) << "no widget in a window that is not open";

	// Closing the window gives up one reference; this extra one leaves the smart pointer's own
	// intact, so the object is still valid at the end of the test.
	window->addRef ();
	ASSERT_TRUE (window->open ());
	const HeadlessServices::RecordedControl* widget = findPlatformControl (control);
	ASSERT_NE (widget, nullptr);
	EXPECT_EQ (widget->kind, "control");
	EXPECT_EQ (widget->value, 4);
	EXPECT_FALSE (widget->enabled);
	// The value is handed over first and the disabled state after it; an enabled control would log
	// the value alone.
	EXPECT_EQ (widget->log, (Log{"value", "disable"}));
	// The rectangle is relative to the window, so the window's own position of 100, 100 does not
	// show in it.
	EXPECT_EQ (widget->rect, Rect (20, 30, 80, 50));
	// The size comes from the frame: 80 - 20 = 60 wide and 50 - 30 = 20 high.
	EXPECT_EQ (widget->preferredSize, Point (60, 20));
	EXPECT_EQ (widget->title, u"Native");

	// Same state: no call; a new state, title and value reach the widget.
	control->setEnabled (false);
	// The count stays at the two entries from creation, because setEnabled returns early on an
	// unchanged state.
	EXPECT_EQ (widget->log.size (), 2u);
	control->setEnabled (true);
	EXPECT_TRUE (widget->enabled);
	control->setName (u"Renamed");
	EXPECT_EQ (widget->title, u"Renamed");
	value->setValue (7);
	scope.platform ().runTicks (2); // deferred changes arrive with the idle step
	EXPECT_EQ (widget->value, 7);
	control->onFocusGained ();
	EXPECT_TRUE (widget->focused);
	control->onFocusLost ();
	EXPECT_FALSE (widget->focused);
	control->setFrame (URect (25, 30, 85, 60), true);
	EXPECT_EQ (widget->rect, Rect (25, 30, 85, 60));

	// Detached: the widget goes; renaming changes only the view.
	ASSERT_TRUE (window->removeView (control)); // its reference comes back to us
	EXPECT_EQ (HeadlessServices::countPlatformControls (), 0);
	control->setName (u"Alone");
	EXPECT_EQ (control->getName ().compare (ConstString (u"Alone")), 0);
	control->release ();
	window->doClose ();
}

TEST_F (PlatformControlTest, NoActivateWindowsAndMissingWidgets)
{
	auto* control = new UPlatformControl (URect (0, 0, 40, 20), u"N", nullptr, 0);
	// Set beforehand, so that the false expected below can only come from attaching.
	control->setWantsFocus (true);
	auto window = makeWindow (UWindow::kWindowStyle | UWindow::kNoActivate);
	window->addView (control);
	window->addRef ();
	ASSERT_TRUE (window->open ());
	EXPECT_FALSE (control->wantsFocus ()) << "a noactivate window never gives it the focus";
	EXPECT_NE (findPlatformControl (control), nullptr);
	window->doClose ();
	EXPECT_EQ (HeadlessServices::countPlatformControls (), 0);

	// From here on creating a widget yields null, which makes attached answer false while the
	// window itself still opens.
	HeadlessServices::setPlatformControlsAvailable (false);
	auto* inert = new UPlatformControl (URect (0, 0, 40, 20), u"I", nullptr, 0);
	auto other = makeWindow ();
	other->addView (inert);
	other->addRef ();
	ASSERT_TRUE (other->open ());
	EXPECT_FALSE (inert->isAttached ()) << "without a widget the control stays detached";
	// With no widget these calls change only the view and must not fail.
	inert->setName (u"Still safe");
	inert->setEnabled (false);
	other->doClose ();
}
