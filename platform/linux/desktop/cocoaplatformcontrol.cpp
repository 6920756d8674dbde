/*
 * Puts a GTK widget behind a framework control and keeps the two in step. The constructor finds
 * the window, makes the widget, hangs it in a container and ends with setRect and updateValue,
 * which also serve later changes. Input runs the other way: a GTK signal enters a static handler,
 * reaches clicked or scrolled, changes the framework's value and comes back through updateValue.
 * While the counter updating is above 0 the widget is being set from the value, and signals are
 * ignored. The text size is shared through a window attribute, so the order in which controls are
 * placed matters.
 */
#include "platform/linux/desktop/cocoaplatformcontrol.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktoptext.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uscrollbar.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

#include <gtk/gtk.h>

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (CocoaPlatformControl, &CmObject::metaClass, 1);

namespace
{

// Key of the window attribute through which adaptControlSize hands the size one widget took to the
// widgets after it.
constexpr const char* kControlSizeAttribute = "CocoaControlSize";
constexpr int32 kHelpButtonSide = 25;
constexpr uint32 kIndeterminateStyle = 4;

// Steps of scroll bars whose value is no scroll value: line, page, visible.
constexpr int32 kPlainLineStep = 1;
constexpr int32 kPlainPageStep = 5;
// Added to the maximum as the adjustment's upper end, because GTK lets a value reach only upper
// minus page size: 0 to 40 gives an upper end of 41 and a last position of 40.
constexpr int32 kPlainVisibleSize = 1;

// The theme's size, small and mini: smaller text and padding, as style
// classes of one provider of the screen.
constexpr const char* kControlSizeClasses[] = {"", "vd-small", "vd-mini"};
// The descendant selectors reach the label inside a button; the zero minimum sizes lift the
// theme's own, without which a smaller font alone might not make the widget shorter.
constexpr const char* kControlSizeCss =
    ".vd-small, .vd-small * { font-size: 11px; padding: 1px 6px; min-height: 0; min-width: 0; } "
    ".vd-small check, .vd-small radio { min-width: 12px; min-height: 12px; padding: 0; margin: 0 4px 0 0; } "
    ".vd-mini, .vd-mini * { font-size: 9px; padding: 0 3px; min-height: 0; min-width: 0; } "
    ".vd-mini check, .vd-mini radio { min-width: 9px; min-height: 9px; padding: 0; margin: 0 3px 0 0; }";

void platformControlInstallSizes ()
{
	// The style rules belong to the screen, not to a widget, so one installation serves every
	// control of the process.
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	DesktopPlatform::addScreenStyle (kControlSizeCss);
}


} // namespace

// The first match wins. "UHelpButton" is tested only inside the "UTextButton" branch, so a help
// button has to be of both types to be found. No control, or an unlisted class, gives kPlain.
CocoaPlatformControl::Kind CocoaPlatformControl::kindOf (UControl* control)
{
	if (!control)
		return kPlain;
	if (control->isTypeOf ("UTextEditorView"))
		return kTextEditor;
	if (control->isTypeOf ("UScrollBar"))
		return kScrollBar;
	if (control->isTypeOf ("UTextButton"))
		return control->isTypeOf ("UHelpButton") ? kHelpButton : kPushButton;
	if (control->isTypeOf ("UPlatformCheckBox"))
		return kCheckBox;
	if (control->isTypeOf ("UPlatformProgressBar"))
		return kProgressBar;
	if (control->isTypeOf ("UPlatformRadioButton"))
		return kRadioButton;
	return kPlain;
}

// The order matters: makeNative looks at window to settle who owns the widget, setRect measures
// the widget, and updateValue needs it to exist. Without a usable window there is no container,
// and the widget lives unshown but still follows the value. A kind of 0 or more overrides the
// class.
CocoaPlatformControl::CocoaPlatformControl (UControl* framework, const Rect& windowRect, int32 asked)
: control (framework), kind (asked >= 0 ? asked : kindOf (framework))
{
	UWindow* frameworkWindow = control ? control->getWindow () : nullptr;
	IPlatformWindow* platform = frameworkWindow ? frameworkWindow->getPlatformWindow () : nullptr;
	window = platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	// A window without a content view counts as no window, so the later steps need to test only
	// one pointer.
	if (!window || !window->getContentView ())
		window = nullptr;
	makeNative ();
	if (window)
	{
		container = gtk_fixed_new ();
		// Starts with no width or height at the control's corner; setRect below gives the
		// container its real place before it is shown.
		containerRect = Rect (windowRect.left, windowRect.top, windowRect.left, windowRect.top);
		window->addNativeChild (container, containerRect);
		if (native)
		{
			gtk_fixed_put (GTK_FIXED (container), native, 0, 0);
			gtk_widget_show (native); // a hidden widget measures nothing
		}
	}
	Rect r (windowRect);
	if (kind == kHelpButton)
		r = Rect (r.left, r.top, r.left + kHelpButtonSide, r.top + kHelpButtonSide);
	setRect (r);
	if (container)
		gtk_widget_show (container);
	// The argument is not read: updateValue asks the control for its value.
	updateValue (nullptr);
}

// Signals are cut first, so that taking the widget down cannot call into an object half destroyed.
// A widget in a container goes with it; one without a container is held by the reference taken in
// makeNative or adoptNative, which is dropped here.
CocoaPlatformControl::~CocoaPlatformControl ()
{
	if (native)
		g_signal_handlers_disconnect_by_data (native, this);
	if (radioOff)
		g_object_unref (radioOff);
	if (container)
		gtk_widget_destroy (container); // with the widget in it
	else if (native)
		g_object_unref (native);
}

tresult CocoaPlatformControl::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformControl::iid.equals (_iid))
	{
		// Each interface is a base with its own address inside the object, hence the casts; the
		// caller receives a reference it has to release.
		addRef ();
		*obj = static_cast<IPlatformControl*> (this);
		return kResultOk;
	}
	if (IPlatformControlMetrics::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlatformControlMetrics*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Makes the widget and connects its signals, leaving native null for kPlain and kTextEditor; a
// text editor's widget can come later through adoptNative.
void CocoaPlatformControl::makeNative ()
{
	std::string title = control ? DesktopText::utf8 (control->getName ().text16 ()) : std::string ();
	switch (kind)
	{
		case kScrollBar:
		{
			const URect& frame = control->getFrame ();
			// The frame's shape is a fallback for controls that are no UScrollBar: 200 x 20 lies
			// flat, and so does a square. A real bar's own answer replaces it.
			GtkOrientation orientation =
			    frame.getHeight () > frame.getWidth () ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
			if (auto* bar = FCast<UScrollBar> (control))
				orientation = bar->isVertical () ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
			// A page of 1 in a range of 0 to 1 leaves nothing to scroll until updateValue sets the
			// real range.
			native = gtk_scrollbar_new (orientation, gtk_adjustment_new (0, 0, 1, 1, 1, 1));
			// This signal carries the scroll a user asks for before the range has moved, which
			// lets scrolled decide the outcome.
			g_signal_connect (native, "change-value", G_CALLBACK (onChangeValue), this);
			break;
		}
		case kPushButton:
			native = gtk_button_new_with_label (title.c_str ());
			g_signal_connect (native, "clicked", G_CALLBACK (onClicked), this);
			break;
		case kHelpButton:
			native = gtk_button_new_from_icon_name ("help-browser", GTK_ICON_SIZE_SMALL_TOOLBAR);
			g_signal_connect (native, "clicked", G_CALLBACK (onClicked), this);
			break;
		case kCheckBox:
			native = gtk_check_button_new_with_label (title.c_str ());
			g_signal_connect (native, "clicked", G_CALLBACK (onClicked), this);
			break;
		case kRadioButton:
			// A lone radio button cannot be switched off: an unshown partner
			// in its group is active while it is off.
			native = gtk_radio_button_new_with_label (nullptr, title.c_str ());
			// The partner is never put into a container, so its floating reference is sunk here
			// and released in the destructor.
			radioOff = GTK_WIDGET (g_object_ref_sink (gtk_radio_button_new_from_widget (GTK_RADIO_BUTTON (native))));
			g_signal_connect (native, "clicked", G_CALLBACK (onClicked), this);
			break;
		case kProgressBar:
			native = gtk_progress_bar_new ();
			break;
		default: return;
	}
	// Keys belong to the framework: no widget takes GTK's focus.
	gtk_widget_set_can_focus (native, FALSE);
	gtk_widget_set_focus_on_click (native, FALSE);
	if (!window)
		g_object_ref_sink (native); // never shown: ours alone
}

// The constructor has already placed the container, but with no widget in it. This adds the widget
// and runs the placing again. Without a container the reference is sunk instead, for the
// destructor to release.
void CocoaPlatformControl::adoptNative (GtkWidget* widget)
{
	native = widget;
	if (!container)
	{
		g_object_ref_sink (native);
		return;
	}
	gtk_fixed_put (GTK_FIXED (container), native, 0, 0);
	gtk_widget_show (native);
	// Copied first because controlRect is cleared below. The cleared rectangle makes setRect see a
	// new size, and the zero count keeps it from returning early.
	Rect r (controlRect);
	placements = 0; // placed anew with the widget
	controlRect = Rect ();
	setRect (r);
}

//------------------------------------------------------------------------
// IPlatformControl
//------------------------------------------------------------------------
void CocoaPlatformControl::setTitle (const char16* title)
{
	// GTK's check and radio buttons are buttons too and pass this test. The help button is left
	// out because a label would take the place of its icon.
	if (!title || !native || !GTK_IS_BUTTON (native) || kind == kHelpButton)
		return;
	gtk_button_set_label (GTK_BUTTON (native), DesktopText::utf8 (title).c_str ());
	if (controlSize != kRegular)
		applyControlSize (controlSize); // the new label gets the size's text
}

void CocoaPlatformControl::setEnabled (bool state)
{
	if (native)
		gtk_widget_set_sensitive (native, state);
}

// Sets the widget from the control's current value; the parameter is ignored, so callers may pass
// null. Without a widget, control or value nothing changes.
void CocoaPlatformControl::updateValue (UValue*)
{
	if (!native || !control)
		return;
	UValue* value = control->getValue ();
	if (!value)
		return;
	// Switching a toggle button from code emits "clicked" just as a user's click does; the count
	// makes onClicked drop it. Cases must leave by break, not return, or the count stays up and
	// the widget goes deaf.
	updating++;
	switch (kind)
	{
		case kPushButton:
		case kHelpButton:
		{
			GtkStyleContext* style = gtk_widget_get_style_context (native);
			if (control->isDefault ())
				gtk_style_context_add_class (style, "suggested-action");
			else
				gtk_style_context_remove_class (style, "suggested-action");
			break;
		}
		case kCheckBox: gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (native), value->getValue () != 0); break;
		// Switching on the partner makes GTK switch this button off, since one button of a group
		// is active at a time.
		case kRadioButton:
			if (value->getValue () != 0)
				gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (native), TRUE);
			else
				gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (radioOff), TRUE);
			break;
		case kProgressBar:
			// Each update moves the pulse one step, so an indeterminate bar advances only as often
			// as it is updated. Otherwise the share of the range is shown: 50 in 0 to 200 gives
			// 0.25.
			if ((control->getStyle () & kIndeterminateStyle) != 0)
				gtk_progress_bar_pulse (GTK_PROGRESS_BAR (native));
			else
				gtk_progress_bar_set_fraction (GTK_PROGRESS_BAR (native),
				                               std::clamp ((double)value->getNormalized (), 0.0, 1.0));
			break;
		case kScrollBar:
		{
			const int32 minimum = value->getMin ();
			const int32 maximum = value->getMax ();
			GtkAdjustment* adjustment = gtk_range_get_adjustment (GTK_RANGE (native));
			if (auto* bar = FCast<UScrollBar> (control))
			{
				// The bar's own state: its page size makes the knob's share.
				const UScrollBar::ScrollerState state = bar->getScrollerState ();
				gtk_widget_set_sensitive (native, state.enabled ? TRUE : FALSE);
				if (!state.enabled)
				{
					// The page fills the whole range, so the knob has nowhere to go.
					gtk_adjustment_configure (adjustment, 0, 0, 1, 1, 1, 1);
					break;
				}
				// The page is added to the maximum so that the value can still reach the maximum:
				// with 300 and a page of 100 the upper end is 400, the knob takes a quarter and
				// stops at 300. At least 1 keeps the knob's share above zero.
				const double page = std::max (bar->getScrollPageSize (), 1);
				gtk_adjustment_configure (adjustment, value->getValue (), minimum, (double)maximum + page,
				                          bar->getScrollLineStep (), bar->getScrollPageStep (), page);
				break;
			}
			// An empty range such as 5 to 5 has no position to show, so the widget is greyed out.
			if (maximum == minimum)
			{
				gtk_widget_set_sensitive (native, FALSE);
				gtk_adjustment_configure (adjustment, 0, 0, 1, 1, 1, 1);
				break;
			}
			gtk_widget_set_sensitive (native, TRUE);
			gtk_adjustment_configure (adjustment, value->getValue (), minimum, (double)maximum + kPlainVisibleSize,
			                          kPlainLineStep, kPlainPageStep, kPlainVisibleSize);
			break;
		}
		default: break;
	}
	updating--;
	gtk_widget_queue_draw (native);
}

// Places the control at a rectangle in window coordinates: clips it to the parent's visible area,
// moves the container there, then shifts the widget inside by what was cut off. Does nothing
// without a container.
void CocoaPlatformControl::setRect (const Rect& asked)
{
	if (!control || !container)
		return;
	Rect r (asked);
	if (kind == kHelpButton)
		r = Rect (r.left, r.top, r.left + kHelpButtonSide, r.top + kHelpButtonSide);
	// The part of the control the parent's visible area leaves.
	Rect visible (r);
	if (UView* parent = control->getParent ())
	{
		// The visible area comes in the parent's coordinates; only its corner is converted, and
		// the size is carried over. A control from 10, 30 to 190, 60 under a clip starting at 40,
		// 40 leaves 40, 40 to 190, 60, and the widget goes to -30, -10 in the container.
		URect area;
		parent->getVisibleRect (area);
		UPoint corner (area.left, area.top);
		parent->localToWindow (corner);
		Rect clip (corner.x, corner.y, corner.x + area.getWidth (), corner.y + area.getHeight ());
		visible = Rect (std::max (r.left, clip.left), std::max (r.top, clip.top), std::min (r.right, clip.right),
		                std::min (r.bottom, clip.bottom));
		// A control wholly outside gives crossed edges, such as left 40 and right -210; they are
		// closed to an empty rectangle, which hides the container below.
		if (visible.right < visible.left)
			visible.right = visible.left;
		if (visible.bottom < visible.top)
			visible.bottom = visible.top;
	}
	// Both comparisons need the old rectangles, so they come before the assignments. The offset
	// counts by itself: a control scrolled behind its clip can leave the container unchanged while
	// the widget has to move.
	const bool sized = r.getWidth () != controlRect.getWidth () || r.getHeight () != controlRect.getHeight ();
	const bool offsetChanged = r.left - visible.left != controlRect.left - containerRect.left ||
	                           r.top - visible.top != controlRect.top - containerRect.top;
	controlRect = r;
	if (visible == containerRect && !sized && !offsetChanged && placements > 0)
		return;
	placements++;
	containerRect = visible;
	window->placeNativeChild (container, visible);
	// Hides an empty container without touching its own shown state, so it returns by itself when
	// part of the control is visible again.
	gtk_widget_set_child_visible (container, !visible.isEmpty ());
	if (native)
	{
		// The widget keeps its size; cut at the top or left, it moves up or
		// left by the cut.
		gtk_widget_set_size_request (native, std::max (r.getWidth (), 1), std::max (r.getHeight (), 1));
		gtk_fixed_move (GTK_FIXED (container), native, r.left - visible.left, r.top - visible.top);
	}
	// Comes last because fitting reads the new controlRect. A mere move cannot change whether the
	// widget fits.
	if (sized)
		adaptControlSize ();
}

void CocoaPlatformControl::invalidateRect (const Rect&)
{
	// Redraws the whole container; the rectangle passed in is not used.
	if (container)
		gtk_widget_queue_draw (container);
}

void CocoaPlatformControl::takeFocus ()
{
	// FALSE adds the flag to the states already set instead of replacing them.
	if (native)
		gtk_widget_set_state_flags (native, GTK_STATE_FLAG_FOCUSED, FALSE);
}

void CocoaPlatformControl::releaseFocus ()
{
	if (native)
		gtk_widget_unset_state_flags (native, GTK_STATE_FLAG_FOCUSED);
}

// Answers for the button kinds only and leaves rect untouched otherwise. The result keeps the
// control's corner and takes the widget's natural size at its present control size.
bool CocoaPlatformControl::getPreferredRect (Rect& rect)
{
	if (!native || (kind != kPushButton && kind != kHelpButton && kind != kCheckBox && kind != kRadioButton))
		return false;
	GtkRequisition minimum;
	GtkRequisition natural;
	gint widthRequest = 0;
	gint heightRequest = 0;
	gtk_widget_get_size_request (native, &widthRequest, &heightRequest);
	// setRect's size request would count as a minimum, and the widget would then never measure
	// smaller than its frame. It is lifted for the measurement and put back.
	gtk_widget_set_size_request (native, -1, -1);
	gtk_widget_get_preferred_size (native, &minimum, &natural);
	gtk_widget_set_size_request (native, widthRequest, heightRequest);
	if (kind == kHelpButton)
		natural.width = natural.height = kHelpButtonSide;
	rect = Rect (controlRect.left, controlRect.top, controlRect.left + natural.width, controlRect.top + natural.height);
	return true;
}

//------------------------------------------------------------------------
// Control size
//------------------------------------------------------------------------
void CocoaPlatformControl::applyControlSize (int32 size)
{
	// Clamped because the size may come from the window's attribute and indexes
	// kControlSizeClasses: a stored 7 becomes kMini.
	controlSize = std::clamp (size, (int32)kRegular, (int32)kMini);
	if (!native)
		return;
	platformControlInstallSizes ();
	GtkStyleContext* style = gtk_widget_get_style_context (native);
	// The old size's class goes first, so that a widget carries at most one; kRegular's empty name
	// means no class.
	for (const char* name : kControlSizeClasses)
		if (*name)
			gtk_style_context_remove_class (style, name);
	if (controlSize != kRegular)
		gtk_style_context_add_class (style, kControlSizeClasses[controlSize]);
}

// Chooses the text size for the widget's frame. A size stored in the window wins even if this
// widget does not fit at it. Progress bars and text editors neither take nor store one.
void CocoaPlatformControl::adaptControlSize ()
{
	if (!native || !control || kind == kProgressBar || kind == kTextEditor)
		return;
	UWindow* frameworkWindow = control->getWindow ();
	if (frameworkWindow && frameworkWindow->hasAttribute (kControlSizeAttribute))
	{
		auto* entry = frameworkWindow->findAttribute (kControlSizeAttribute);
		int32 stored = entry ? (int32)entry->getInt () : 0;
		if (stored != controlSize)
			applyControlSize (stored);
		return;
	}
	// Down from the theme's size while the widget is larger than its frame.
	for (;;)
	{
		// Each pass measures at the present size with the request lifted. The loop starts from
		// controlSize and only goes smaller; at kMini it ends whether the widget fits or not.
		gint widthRequest = 0;
		gint heightRequest = 0;
		gtk_widget_get_size_request (native, &widthRequest, &heightRequest);
		gtk_widget_set_size_request (native, -1, -1);
		GtkRequisition minimum;
		GtkRequisition natural;
		gtk_widget_get_preferred_size (native, &minimum, &natural);
		gtk_widget_set_size_request (native, widthRequest, heightRequest);
		// A scroll bar stretches along its length, so only its thickness counts: in a frame of 15
		// x 200 the smaller side of its minimum size is compared with 15.
		const bool fits = kind == kScrollBar ? std::min (minimum.width, minimum.height) <=
		                                           std::min (controlRect.getWidth (), controlRect.getHeight ())
		                                     : natural.width <= controlRect.getWidth () &&
		                                           natural.height <= controlRect.getHeight ();
		if (fits || controlSize == kMini)
			break;
		applyControlSize (controlSize + 1);
	}
	// A widget that fits at once stores kRegular too, which holds later, tighter ones at that
	// size.
	if (kind != kHelpButton && frameworkWindow)
		frameworkWindow->setInt (kControlSizeAttribute, controlSize);
}

//------------------------------------------------------------------------
// Actions
//------------------------------------------------------------------------
void CocoaPlatformControl::onClicked (GtkWidget*, void* data)
{
	auto* self = static_cast<CocoaPlatformControl*> (data);
	if (self->updating > 0)
		return; // the widget follows the value
	guardCallback ("control", [self] {
		// The value's listeners may drop the control, and with it this object; the reference keeps
		// it alive until clicked returns.
		auto keep = IPtr<CocoaPlatformControl>::share (self);
		self->clicked ();
	});
}

void CocoaPlatformControl::clicked ()
{
	if (!control || !control->isTypeOf ("UPlatformControl"))
		return;
	UValue* value = control->getValue ();
	if (!value)
		return;
	// Held across the notification, since updateValue still uses both afterwards.
	auto keepControl = IPtr<UControl>::share (control);
	auto keepValue = IPtr<UValue>::share (value);
	// The widget cannot take the focus itself, so the click moves the framework's focus to the
	// control.
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setFocusView (control);
	int32 next = value->getMax ();
	// GTK flips a toggle button before this handler runs, so the state read here is already the
	// new one.
	if (kind == kCheckBox && !gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (native)))
		next = value->getMin ();
	// Notifies even if the value stays the same, so a push button already at its maximum still
	// reports each click.
	value->setValueAndNotify (next);
	updateValue (value);
}

// Returning TRUE stops GTK's default handler, which would otherwise move the range itself.
int CocoaPlatformControl::onChangeValue (GtkWidget*, int scrollType, double position, void* data)
{
	auto* self = static_cast<CocoaPlatformControl*> (data);
	return guardCallback ("scroll bar", (int)TRUE, [&] {
		auto keep = IPtr<CocoaPlatformControl>::share (self);
		return self->scrolled (scrollType, position) ? TRUE : FALSE;
	});
}

// Turns GTK's scroll type into a part of the bar or, for a plain value, into a new number. Every
// path returns true, so even a scroll that is ignored goes no further.
bool CocoaPlatformControl::scrolled (int scrollType, double position)
{
	if (!control || kind != kScrollBar || updating > 0)
		return true;
	UValue* value = control->getValue ();
	if (!value)
		return true;
	auto keepControl = IPtr<UControl>::share (control);
	auto keepValue = IPtr<UValue>::share (value);
	const int32 current = value->getValue ();
	const int32 minimum = value->getMin ();
	const int32 maximum = value->getMax ();
	if (auto* bar = FCast<UScrollBar> (control))
	{
		// Every platform's scroller acts through the bar.
		UScrollBar::ScrollerPart part = UScrollBar::kNoPart;
		double knob = 0;
		switch ((GtkScrollType)scrollType)
		{
			case GTK_SCROLL_STEP_BACKWARD:
			case GTK_SCROLL_STEP_UP:
			case GTK_SCROLL_STEP_LEFT: part = UScrollBar::kDecrementLine; break;
			case GTK_SCROLL_STEP_FORWARD:
			case GTK_SCROLL_STEP_DOWN:
			case GTK_SCROLL_STEP_RIGHT: part = UScrollBar::kIncrementLine; break;
			case GTK_SCROLL_PAGE_BACKWARD:
			case GTK_SCROLL_PAGE_UP:
			case GTK_SCROLL_PAGE_LEFT: part = UScrollBar::kDecrementPage; break;
			case GTK_SCROLL_PAGE_FORWARD:
			case GTK_SCROLL_PAGE_DOWN:
			case GTK_SCROLL_PAGE_RIGHT: part = UScrollBar::kIncrementPage; break;
			case GTK_SCROLL_JUMP:
				part = UScrollBar::kKnob;
				// The bar takes the knob's place as a share of the range: 150.4 in 0 to 300 is
				// about 0.501. An empty range gives 0 instead of a division by zero.
				knob = maximum > minimum ? (position - minimum) / (double (maximum) - minimum) : 0;
				break;
			// Leaves knob at 0, the start of the range.
			case GTK_SCROLL_START: part = UScrollBar::kKnob; break;
			case GTK_SCROLL_END:
				part = UScrollBar::kKnob;
				knob = 1;
				break;
			default: break;
		}
		bar->hitScroller (part, knob);
		updateValue (value);
		return true;
	}
	int32 next = current;
	switch ((GtkScrollType)scrollType)
	{
		case GTK_SCROLL_STEP_BACKWARD:
		case GTK_SCROLL_STEP_UP:
		case GTK_SCROLL_STEP_LEFT: next = current - kPlainLineStep; break;
		case GTK_SCROLL_STEP_FORWARD:
		case GTK_SCROLL_STEP_DOWN:
		case GTK_SCROLL_STEP_RIGHT: next = current + kPlainLineStep; break;
		case GTK_SCROLL_PAGE_BACKWARD:
		case GTK_SCROLL_PAGE_UP:
		case GTK_SCROLL_PAGE_LEFT: next = current - kPlainPageStep; break;
		case GTK_SCROLL_PAGE_FORWARD:
		case GTK_SCROLL_PAGE_DOWN:
		case GTK_SCROLL_PAGE_RIGHT: next = current + kPlainPageStep; break;
		// Clamped before the conversion, so a drag past the end stays in range; the fraction is
		// cut off, and 27.8 becomes 27.
		case GTK_SCROLL_JUMP: next = (int32)std::clamp (position, (double)minimum, (double)maximum); break;
		case GTK_SCROLL_START: next = minimum; break;
		case GTK_SCROLL_END: next = maximum; break;
		default: break;
	}
	// Unlike a click, a scroll that changes nothing tells no target.
	if (next != current)
		value->setValueAndNotify (next);
	// Runs even without a change, to bring the knob to the whole number the value holds.
	updateValue (value);
	return true; // the widget follows the value, not GTK's own arithmetic
}
