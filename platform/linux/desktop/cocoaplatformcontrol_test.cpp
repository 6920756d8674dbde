// Native controls on a real display (skips without one): check boxes, radio
// buttons, push buttons, scroll bars and progress bars follow their values
// both ways; a control cut by its parent shows the right part; the control
// size steps down and is kept for the window.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/linux/desktop/cocoaplatformcontrol.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/uscrollbar.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

class ControlTarget : public CmObject
{
public:
	std::vector<int32> values;
	void updateFrom (CmObject* sender, int32) override
	{
		if (auto* value = FCast<UValue> (sender))
			values.push_back (value->getValue ());
	}
};

struct NativeControlTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	IPtr<uitest::TestWindow> window;
	IPtr<ControlTarget> target;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
		UpdateHandler::instance ();
		target = IPtr<ControlTarget>::adopt (new ControlTarget);
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		scope.reset ();
	}
	void open ()
	{
		ASSERT_TRUE (openOnScreen (window.get (), false));
		pumpFor (100);
	}
	void makeWindow ()
	{
		window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kWindowStyle, u"controls"));
	}
	IPtr<UIntValue> boundValue (int32 min, int32 max)
	{
		auto value = IPtr<UIntValue>::adopt (new UIntValue (min, max));
		value->setTarget (target.get (), 3, false);
		return value;
	}
	static CocoaPlatformControl* nativeOf (UPlatformControl* control)
	{
		return static_cast<CocoaPlatformControl*> (control->getWidget ());
	}
	void clickOn (GtkWidget* widget)
	{
		GdkWindow* gdk = gtk_widget_get_window (widget);
		gint x = 0, y = 0;
		gdk_window_get_origin (gdk, &x, &y);
		GtkAllocation a;
		gtk_widget_get_allocation (widget, &a);
		runTool ({"xdotool", "mousemove", std::to_string (x + a.x + 8), std::to_string (y + a.y + a.height / 2),
		          "click", "1"});
		pumpFor (100);
	}
	Point contentPosition (GtkWidget* widget)
	{
		gint x = 0, y = 0;
		gtk_widget_translate_coordinates (widget, platformWindowOf (window.get ())->getContentView (), 0, 0, &x, &y);
		return Point (x, y);
	}
};

} // namespace

TEST_F (NativeControlTest, CheckBoxesAndRadioButtonsFollowTheirValuesBothWays)
{
	makeWindow ();
	auto checkValue = boundValue (0, 1);
	auto radioValue = boundValue (0, 1);
	auto* check = new UPlatformCheckBox (URect (20, 20, 200, 44), checkValue.get (), u"Monitor");
	auto* radio = new UPlatformRadioButton (URect (20, 60, 200, 84), radioValue.get (), u"Stereo");
	window->addView (check);
	window->addView (radio);
	open ();
	CocoaPlatformControl* nativeCheck = nativeOf (check);
	CocoaPlatformControl* nativeRadio = nativeOf (radio);
	ASSERT_NE (nativeCheck, nullptr);
	ASSERT_EQ (nativeCheck->getKind (), CocoaPlatformControl::kCheckBox);
	ASSERT_EQ (nativeRadio->getKind (), CocoaPlatformControl::kRadioButton);
	GtkWidget* box = nativeCheck->getNative ();
	GtkWidget* button = nativeRadio->getNative ();
	ASSERT_TRUE (GTK_IS_CHECK_BUTTON (box));
	EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (box)), "Monitor");
	EXPECT_FALSE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (box)));
	EXPECT_EQ (contentPosition (box), Point (20, 20));

	// Native to framework: on sets the maximum, off the minimum; the
	// radio button always the maximum.
	clickOn (box);
	ASSERT_TRUE (pumpUntil ([&] { return checkValue->getValue () == 1; }));
	clickOn (box);
	ASSERT_TRUE (pumpUntil ([&] { return checkValue->getValue () == 0; }));
	EXPECT_EQ (target->values, (std::vector<int32>{1, 0}));
	clickOn (button);
	ASSERT_TRUE (pumpUntil ([&] { return radioValue->getValue () == 1; }));
	clickOn (button);
	pumpFor (100);
	EXPECT_EQ (radioValue->getValue (), 1) << "a radio button stays on";

	// Framework to native. A value's change reaches its control at the
	// loop's next pass: the program's loop ticks (a pass each), this test's
	// pumping passes only after an event, and on a loaded machine none came
	// within the wait. So the wait ticks as the program's loop does.
	auto ticking = [&] (auto done) {
		return pumpUntil ([&] {
			scope->platform ().runTickStep ();
			return done ();
		});
	};
	check->getValue ()->setValue (1);
	EXPECT_TRUE (ticking ([&] { return gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (box)); }))
	    << "the check box follows its value";
	radio->getValue ()->setValue (0);
	EXPECT_TRUE (ticking ([&] { return !gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (button)); }))
	    << "the radio button follows its value";
	const size_t heard = target->values.size ();
	check->setEnabled (false);
	EXPECT_FALSE (gtk_widget_get_sensitive (box));
	EXPECT_EQ (target->values.size (), heard) << "the widget following the value tells no target";
	check->setName (u"Listen");
	EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (box)), "Listen");
}

TEST_F (NativeControlTest, PushButtonsScrollBarsAndProgressBarsByKind)
{
	makeWindow ();
	auto value = boundValue (0, 40);
	auto* control = new UPlatformControl (URect (20, 20, 220, 40), u"Record", value.get (), 0);
	window->addView (control);
	open ();
	Rect rect (20, 20, 220, 40);

	// A push button sets its maximum on every click.
	auto button = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (control, rect, CocoaPlatformControl::kPushButton));
	pumpFor (100);
	ASSERT_TRUE (GTK_IS_BUTTON (button->getNative ()));
	EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (button->getNative ())), "Record");
	clickOn (button->getNative ());
	ASSERT_TRUE (pumpUntil ([&] { return value->getValue () == 40; }));
	clickOn (button->getNative ());
	ASSERT_TRUE (pumpUntil ([&] { return target->values.size () == 2; }));
	EXPECT_EQ (target->values, (std::vector<int32>{40, 40}));
	button = nullptr;

	// A scroll bar moves by the line and page steps of a plain value (1 and
	// 5) and to the position dragged to.
	value->setValue (10);
	auto bar = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (control, rect, CocoaPlatformControl::kScrollBar));
	GtkWidget* scroller = bar->getNative ();
	ASSERT_TRUE (GTK_IS_SCROLLBAR (scroller));
	EXPECT_EQ (gtk_orientable_get_orientation (GTK_ORIENTABLE (scroller)), GTK_ORIENTATION_HORIZONTAL);
	EXPECT_EQ (gtk_range_get_value (GTK_RANGE (scroller)), 10.0);
	struct Case
	{
		GtkScrollType scroll;
		double position;
		int32 expected;
	};
	const Case cases[] = {
	    {GTK_SCROLL_STEP_FORWARD, 0, 11}, {GTK_SCROLL_STEP_BACKWARD, 0, 10}, {GTK_SCROLL_PAGE_FORWARD, 0, 15},
	    {GTK_SCROLL_PAGE_BACKWARD, 0, 10}, {GTK_SCROLL_JUMP, 27.8, 27},     {GTK_SCROLL_END, 0, 40},
	    {GTK_SCROLL_START, 0, 0},
	};
	for (const Case& c : cases)
	{
		gboolean handled = FALSE;
		g_signal_emit_by_name (scroller, "change-value", c.scroll, c.position, &handled);
		EXPECT_TRUE (handled);
		EXPECT_EQ (value->getValue (), c.expected) << c.scroll;
		EXPECT_EQ (gtk_range_get_value (GTK_RANGE (scroller)), (double)c.expected) << "the widget follows";
	}
	auto empty = boundValue (5, 5);
	control->setValue (empty.get ());
	bar->updateValue (nullptr);
	EXPECT_FALSE (gtk_widget_get_sensitive (scroller)) << "minimum equals maximum";
	bar = nullptr;

	// A progress bar shows the normalized position.
	auto range = boundValue (0, 200);
	range->setValue (50);
	control->setValue (range.get ());
	auto progress = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (control, rect, CocoaPlatformControl::kProgressBar));
	EXPECT_DOUBLE_EQ (gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (progress->getNative ())), 0.25);
	range->setValue (200);
	progress->updateValue (nullptr);
	EXPECT_DOUBLE_EQ (gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (progress->getNative ())), 1.0);
	progress = nullptr;

	// Any other class: a container without a widget.
	EXPECT_EQ (nativeOf (control)->getKind (), CocoaPlatformControl::kPlain);
	EXPECT_EQ (nativeOf (control)->getNative (), nullptr);
	EXPECT_NE (nativeOf (control)->getContainer (), nullptr);
}

TEST_F (NativeControlTest, AControlCutByItsParentShowsItsVisiblePartInPlace)
{
	makeWindow ();
	auto* parent = new UView (URect (40, 40, 240, 140));
	window->addView (parent);
	auto value = boundValue (0, 1);
	// 30 pixels out on the left, 10 above.
	auto* check = new UPlatformCheckBox (URect (-30, -10, 150, 20), value.get (), u"Cut");
	check->setSizeMode (0);
	parent->addView (check);
	open ();
	CocoaPlatformControl* native = nativeOf (check);
	ASSERT_NE (native, nullptr);
	const URect& frame = check->getFrame ();
	EXPECT_EQ (native->getContainerRect (), Rect (40, 40, 40 + frame.right, 40 + frame.bottom))
	    << "the container covers the visible part only";
	// The widget's corner stays where the control's is: up and left of the
	// container by the cut.
	EXPECT_EQ (contentPosition (native->getNative ()), Point (40 + frame.left, 40 + frame.top));
	const int32 placed = native->countPlacements ();
	check->moved ();
	EXPECT_EQ (native->countPlacements (), placed) << "an unchanged place is not set again";

	// Scrolled fully out: nothing shows.
	check->setFrame (URect (-400, 0, -250, 30), true);
	EXPECT_TRUE (native->getContainerRect ().isEmpty ());
	EXPECT_FALSE (gtk_widget_get_child_visible (native->getContainer ()));
}

TEST_F (NativeControlTest, TheFirstControlThatDoesNotFitMakesTheWindowsControlsSmaller)
{
	makeWindow ();
	auto value = boundValue (0, 1);
	auto* tight = new UPlatformControl (URect (20, 20, 120, 32), u"A rather long title", value.get (), 0);
	window->addView (tight);
	open ();
	auto first = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (tight, Rect (20, 20, 120, 32), CocoaPlatformControl::kCheckBox));
	EXPECT_GT (first->getControlSize (), CocoaPlatformControl::kRegular);
	auto* entry = window->findAttribute ("CocoaControlSize");
	ASSERT_NE (entry, nullptr);
	EXPECT_EQ (entry->getInt (), first->getControlSize ());
	// A later, roomy control takes the window's size at once.
	auto later = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (tight, Rect (20, 60, 400, 120), CocoaPlatformControl::kCheckBox));
	EXPECT_EQ (later->getControlSize (), first->getControlSize ());
	// A help button is 25 x 25 and stores nothing.
	window->removeAttribute ("CocoaControlSize");
	auto help = IPtr<CocoaPlatformControl>::adopt (
	    new CocoaPlatformControl (tight, Rect (20, 60, 400, 120), CocoaPlatformControl::kHelpButton));
	EXPECT_EQ (help->getContainerRect (), Rect (20, 60, 45, 85));
	EXPECT_FALSE (window->hasAttribute ("CocoaControlSize"));
}

// A scroll bar's scroller shows the bar's page size as its knob and acts
// through the bar: its page and line steps, the knob's place, the ends.
TEST_F (NativeControlTest, ScrollBarsActThroughTheBar)
{
	makeWindow ();
	auto value = IPtr<UScrollValue>::adopt (new UScrollValue);
	value->setMax (300);
	value->setPageSize (100);
	value->setLineStep (7);
	value->setPageStep (90);
	value->setTarget (target.get (), 3, false);
	auto* bar = new UScrollBar (URect (20, 20, 35, 220), UScrollBar::kVertical, value.get ());
	window->addView (bar);
	open ();
	ASSERT_NE (nativeOf (bar), nullptr);
	GtkWidget* scroller = nativeOf (bar)->getNative ();
	ASSERT_TRUE (GTK_IS_SCROLLBAR (scroller));
	EXPECT_EQ (gtk_orientable_get_orientation (GTK_ORIENTABLE (scroller)), GTK_ORIENTATION_VERTICAL);
	GtkAdjustment* adjustment = gtk_range_get_adjustment (GTK_RANGE (scroller));
	EXPECT_EQ (gtk_adjustment_get_page_size (adjustment), 100.0);
	EXPECT_EQ (gtk_adjustment_get_upper (adjustment), 400.0);
	struct Case
	{
		GtkScrollType scroll;
		double position;
		int32 expected;
	};
	const Case cases[] = {
	    {GTK_SCROLL_PAGE_FORWARD, 0, 90}, {GTK_SCROLL_STEP_FORWARD, 0, 97}, {GTK_SCROLL_STEP_BACKWARD, 0, 90},
	    {GTK_SCROLL_JUMP, 150.4, 150},     {GTK_SCROLL_END, 0, 300},         {GTK_SCROLL_START, 0, 0},
	};
	for (const Case& c : cases)
	{
		gboolean handled = FALSE;
		g_signal_emit_by_name (scroller, "change-value", c.scroll, c.position, &handled);
		EXPECT_TRUE (handled);
		EXPECT_EQ (value->getValue (), c.expected) << c.scroll;
		EXPECT_EQ (gtk_range_get_value (GTK_RANGE (scroller)), (double)c.expected) << "the widget follows";
	}
	value->setTarget (nullptr, 0, false);
}
