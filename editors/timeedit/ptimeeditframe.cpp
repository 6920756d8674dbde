// PTimeEditController: its messages and commands, the frame of views of its
// window (panes, ruler row, zoom strip), the start-up registration of the
// time editor's commands and preferences; the unit frame's resizing and the
// auto-scroll transport listener.
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/pzoommemory.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescaleview.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "components/applicationservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uscrollvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <cstring>

DEFINE_FCLASS (PTimeEditFrame, &GEditFrame::metaClass, 1);
DEFINE_FCLASS (PAutoScrollTransportListener, &CmObject::metaClass, 1);

namespace {


// The result can still be null when neither a current nor a default scheme exists, so callers test
// it before use.
UScheme* timeFrameScheme ()
{
	return UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
}


bool timeFrameIs (const ConstString& text, const char8* literal)
{
	return String (text) == String (literal);
}

/** The snapper's mode names and indices. */

/** Steps an integer value by one, wrapping at its ends. */
void timeFrameStepWrapping (UValue* value, bool up)
{
	// With a range of 0 to 7, stepping up from 7 gives 8, which exceeds the maximum and becomes 0;
	// stepping down from 0 gives -1 and becomes 7.
	const int32 now = value->getValue ();
	int32 next = up ? now + 1 : now - 1;
	if (next > value->getMax ())
		next = value->getMin ();
	if (next < value->getMin ())
		next = value->getMax ();
	value->setValueAndNotify (next);
}

} // namespace

// Without a skin description the fallback comes back untouched, so the frame can be laid out with
// the numbers given at the call sites.
int32 PTimeEditController::skinDefine (const char8* name, int32 fallback)
{
	int32 value = fallback;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine (name, value);
	return value;
}

// The thickness shared by the zoom strip's height, the bottom corners and the ruler's menu button.
// A missing scheme or a size of zero or less gives 15, so none of them collapses.
int32 PTimeEditController::schemeMetric ()
{
	UScheme* scheme = timeFrameScheme ();
	const int32 size = scheme ? scheme->getSize (6) : 0;
	return size > 0 ? size : 15;
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------
int32 PTimeEditController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Idle"))
	{
		// The first idle ends the opening phase. The base class still gets the message, but its
		// answer is dropped and the message counts as handled.
		controllerFlags &= ~kOpening;
		idle (int32 (UController::getTickCount ()));
		GEditController::handleControllerMessage (message);
		return 1;
	}
	if (message->hasId ("Before Open"))
	{
		beforeOpen ();
		return GEditController::handleControllerMessage (message);
	}
	if (message->hasId ("WillScroll") || message->hasId ("HorizontalScroll"))
	{
		// The flag stays set from the first scroll message until "ScrollDone" clears it, so both
		// messages have to arrive for the state to be right.
		controllerFlags |= kUserScrolling;
		return 1;
	}
	if (message->hasId ("ScrollDone"))
	{
		controllerFlags &= ~kUserScrolling;
		return 1;
	}
	if (message->hasId ("SuspendAutoScroll"))
	{
		suspendAutoScroll (true);
		return 1;
	}
	if (message->hasId ("timeEditorInvalid"))
	{
		// The sender may name the window to redraw; otherwise the editor's own window is used. The
		// info view is told separately, with an "invalid" message that lives only for this call.
		auto* window = FCast<UWindow> (message->getCmObject ("Window"));
		if (!window)
			window = getWindow ();
		if (window)
			window->invalidate ();
		if (UView* info = infoView.get ())
		{
			auto invalid = adoptPtr (new FMessage ("invalid"));
			info->handleMessage (invalid.get ());
		}
		return 1;
	}
	if (message->hasId ("Interpret") || message->hasId ("CanInterpret"))
	{
		// Both messages share one interpreter, "CanInterpret" with perform off. An answer of 1
		// means done or available, -1 means known but not available now; only 0, not one of ours,
		// goes on to the base class.
		const int32 answer = interpretCommand (message, message->hasId ("Interpret"));
		return answer != 0 ? answer : GEditController::handleControllerMessage (message);
	}
	if (message->hasId ("Before Close"))
	{
		// Settings are stored only on a real close. "Window Canceled" below releases the hidden
		// panes too but leaves the stored settings as they were.
		if (FDefaults* settings = getEditorSettings ())
			storeSettings (*settings);
		releaseHiddenPanes ();
		return GEditController::handleControllerMessage (message);
	}
	if (message->hasId ("Window Canceled"))
	{
		releaseHiddenPanes ();
		return GEditController::handleControllerMessage (message);
	}
	if (message->hasId ("WorkArea Insets"))
		return workAreaInsets (message);
	// One call serves both messages: the start sets the flag, the end clears it. The message then
	// still goes to the base class.
	if (message->hasId ("MsgWindowSizeStart") || message->hasId ("MsgWindowSizeEnd"))
		setControllerFlag (kResizing, message->hasId ("MsgWindowSizeStart"));
	else if (message->hasId ("MaximizeWindow") || message->hasId ("MinimizeWindow"))
		controllerFlags |= kMaximized;
	return GEditController::handleControllerMessage (message);
}

void PTimeEditController::beforeOpen ()
{
	// The scroll value gets this controller as its snapper only when the flag asks for it and the
	// value exists.
	if ((controllerFlags & kScrollSnapper) && horizontalScroll)
		horizontalScroll->setSnapper (this);
	if (isTransportIndependent ())
	{
		// An editor that doesn't follow the transport starts its cursor at zero seconds and pixel
		// 0 and registers no display.
		cursorPixel = 0;
		cursorTime.assign (TTime (secondsDomain, 0.));
	}
	else
	{
		registerDisplay (true);
		cursorTime.assign (ITimeEditTransport::get ().getPosition ());
		// The time must be assigned first, since the pixel is worked out from it and then handed
		// to every unit's cursors.
		timeScale->timeToPixel (cursorTime, cursorPixel);
		forEachUnit ([&] (PEditUnitController* unit) { unit->placeCursors (cursorPixel, false); });
	}
	// While a project's layouts are applied its stored state wins.
	UDesktop* desktop = UDesktop::instance ();
	UWindowManager* manager = UWindowManager::instance ();
	// Both conditions are needed: a layout is being applied and the window manager is transferring
	// state. In every other case the editor's own settings are loaded, before the layout below is
	// computed.
	const bool restoring = desktop && desktop->isApplyingLayout () && manager && manager->isTransferringState ();
	if (!restoring)
		if (FDefaults* settings = getEditorSettings ())
			loadSettings (*settings);
	layoutChanged (true);
	fitContent ();
}

// A pane without a parent is held by this controller alone, from createFrameView or from
// visibilityChanged, so nobody else would release it. A pane with a parent belongs to its
// container and is only forgotten here. The guards end up null, so a second call does nothing.
void PTimeEditController::releaseHiddenPanes ()
{
	for (GuardPtr<UView>* pane : {&infoView, &overviewView, &statusView})
	{
		UView* view = pane->get ();
		if (view && !view->getParent ())
			view->release ();
		*pane = nullptr;
	}
}

int32 PTimeEditController::workAreaInsets (FMessage* message)
{
	// A negative inset means "keep this side as it is". With insets of 100 and 0, a message
	// carrying 120 and -1 gives dl = 20 and dr = 0.
	int32 left = int32 (message->getInt ("InsetLeft"));
	int32 right = int32 (message->getInt ("InsetRight"));
	if (left < 0)
		left = leftInset;
	if (right < 0)
		right = rightInset;
	// Nothing changed, so the views stay put. The message is still answered as handled.
	if (left == leftInset && right == rightInset)
		return 1;
	const int32 dl = left - leftInset;
	const int32 dr = right - rightInset;
	// Moves the two vertical edges separately, so a view can be widened, narrowed or shifted. A
	// null view is ignored, which lets the calls below pass corners that were never created.
	auto move = [] (UView* view, int32 dLeft, int32 dRight) {
		if (!view)
			return;
		URect frame = view->getFrame ();
		frame.left += dLeft;
		frame.right += dRight;
		view->setFrame (frame, true);
	};
	if (ruler)
	{
		// The ruler sits inside a scroll view, so the row to move is not its parent but its third
		// ancestor. The walk stops at a missing parent and move then ignores the null.
		UView* container = ruler->getParent ();
		for (int32 i = 0; container && i < 2; i++)
			container = container->getParent ();
		move (container, dl, -dr);
	}
	move (scrollStrip.get (), dl, -dr);
	move (corners[2].get (), -dr, -dr);
	move (corners[3].get (), -dr, -dr);
	// The left corners start at 0 and end at the left inset, so only their right edge follows the
	// change.
	move (corners[0].get (), 0, dl);
	move (corners[1].get (), 0, dl);
	// The unit that sent the message already has its new frame. Shifting it again would apply the
	// change twice.
	auto* sender = FCast<GEditUnitController> (message->getCmObject ("Sender"));
	forEachUnit ([&] (PEditUnitController* unit) {
		if (unit != sender)
			unit->shiftWorkArea (dl, dr);
	});
	// The stored insets are replaced only after all deltas are used, and before the layout is
	// recomputed from the new work area.
	leftInset = left;
	rightInset = right;
	layoutChanged (true);
	fitContent ();
	return 1;
}

//------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------
int32 PTimeEditController::interpretCommand (FMessage* message, bool perform)
{
	// A message without an action can't be run or offered, hence -1 rather than 0. In the branches
	// below, perform false must change nothing and only report whether the command is available.
	auto* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return -1;
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return timeFrameIs (name, text); };
	if (timeFrameIs (category, "Edit"))
	{
		if (is ("Autoscroll"))
		{
			if (perform)
				setAutoScroll (autoScroll->getValue () == 0);
			return 1;
		}
		if (is ("Snap On/Off"))
		{
			if (perform && snapSwitch)
				snapSwitch->setValueAndNotify (snapSwitch->getValue () != 0 ? 0 : 1);
			return 1;
		}
		// Besides selecting the branch, next is the direction of the step: when it is false and
		// the branch is entered, the name was one of the two "Prev" commands.
		const bool next = is ("Select Next Grid Type") || is ("Select Next Snap Type");
		if (next || is ("Select Prev Grid Type") || is ("Select Prev Snap Type"))
		{
			const bool grid = is ("Select Next Grid Type") || is ("Select Prev Grid Type");
			// Grid commands step the time scale's snap value, snap commands the snapper's mode. If
			// the one needed is missing, the command is unavailable.
			UValue* value = grid ? static_cast<UValue*> (timeScale->hasSnapValue () ? timeScale->getSnapValue () : nullptr)
			                     : (snapper ? snapper->getModeValue () : nullptr);
			if (!value)
				return -1;
			if (perform)
				timeFrameStepWrapping (value, next);
			return 1;
		}
		const String text (name);
		if (text.startsWith (String ("Snap Type: ")))
		{
			if (perform)
				if (UValue* mode = snapper ? snapper->getModeValue () : nullptr)
				{
					// The rest of the name after the prefix is compared as a whole, so "Snap Type:
					// Grid Relative" looks for "Grid Relative" and doesn't stop at "Grid". A name
					// that matches no mode changes nothing.
					const String wanted (text.text8 () + std::strlen ("Snap Type: "));
					for (int32 i = 0; i < PSnapper::kModeCount; i++)
						if (wanted == String (PSnapper::modeName (i)))
							mode->setValueAndNotify (i);
				}
			return 1;
		}
		if (is ("Ruler Display Format"))
			return perform ? stepRulerFormat (action) : 1;
		if (is ("Ruler Mode: Time Linear") || is ("Ruler Mode: Bars+Beats Linear"))
		{
			if (perform && ruler && ruler->getTimeScale ())
			{
				PTimeScale* scale = ruler->getTimeScale ();
				// The zoom domain is set only when the scale isn't linear that way yet. The popup
				// appears in either case, so the user gets an answer even if nothing had to
				// change.
				if (is ("Ruler Mode: Time Linear") && !scale->isTimeLinear ())
					scale->setTimeZoomDomain ();
				else if (is ("Ruler Mode: Bars+Beats Linear") && !scale->isMusicalLinear ())
					scale->setMusicalZoomDomain ();
				showPopupMessage (String (action->getTitle ()).text16 (), 2200);
			}
			return 1;
		}
		return 0;
	}
	if (timeFrameIs (category, "Zoom"))
	{
		if (is ("Zoom In") || is ("Zoom Out"))
		{
			if (perform)
				zoomStep (is ("Zoom In"));
			return 1;
		}
		if (is ("Zoom Full"))
		{
			TTime start, end;
			// Without any data there is no range to show. The answer 0 passes the command on to
			// the base class instead of greying it here.
			if (!getDataRange (start, end))
				return 0;
			if (perform)
			{
				// The undo step has to be kept before the visible range changes, or undoing would
				// lead back to the new range.
				pushZoomUndo ();
				setVisibleRange (start, end, true, true, 0);
			}
			return 1;
		}
		if (is ("Zoom to Locators"))
		{
			// Locators that enclose no time give no range to show: greyed
			// (it was lit, kept a zoom undo and changed nothing).
			ITimeEditTransport& transport = ITimeEditTransport::get ();
			if (!(transport.getLeftLocator ().seconds () < transport.getRightLocator ().seconds ()))
				return -1;
			if (perform)
			{
				pushZoomUndo ();
				setVisibleRange (transport.getLeftLocator (), transport.getRightLocator (), true, true, 0);
			}
			return 1;
		}
		// The zoom history of this editor (the active one hears them).
		if (is ("Undo Zoom") || is ("Redo Zoom"))
		{
			const bool undo = is ("Undo Zoom");
			// Without a history, or with nothing left in the wanted direction, the command is
			// unavailable.
			if (!zoomHistory || !(undo ? zoomHistory->hasUndo () : zoomHistory->hasRedo ()))
				return -1;
			if (perform)
				undo ? zoomHistory->undo () : zoomHistory->redo ();
			return 1;
		}
		return 0;
	}
	if (timeFrameIs (category, "Nudge") && (is ("Loop Range Left") || is ("Loop Range Right")))
		return nudgeLoopRange (is ("Loop Range Left"), perform);
	if (timeFrameIs (category, "Transport") && String (name).contains (String ("Nudge Cursor")))
		return nudgeCursor (action, perform);
	if (timeFrameIs (category, "Editors"))
	{
		// A mere query reads the members as they are; only performing goes through the getters. A
		// null value means the command isn't available.
		UValue* value = nullptr;
		if (is ("Show/Hide Infoview"))
			value = perform ? getShowInfoValue (true) : showInfo;
		else if (is ("Show/Hide Overview"))
			value = perform ? getShowOverviewValue () : showOverview;
		else if (is ("Show/Hide Status Line"))
			value = perform ? getShowStatusValue () : showStatus;
		else
			return 0;
		if (!value)
			return -1;
		// Any positive value counts as shown, matching the test in visibilityChanged. Showing sets
		// the value's maximum rather than a fixed 1.
		if (perform)
			value->setValueAndNotify (value->getValue () > 0 ? 0 : value->getMax ());
		return 1;
	}
	return 0;
}

int32 PTimeEditController::stepRulerFormat (GAction* action)
{
	PTimeScale* scale = ruler ? ruler->getTimeScale () : nullptr;
	if (!scale)
		return 1;
	const int32 frames = PTimeScale::getTransportSource ().getFrameRateType ();
	// The cycle runs seconds, the transport's current frame rate, samples, then back to seconds.
	const int32 types[3] = {TTimeDomain::kSeconds, frames, TTimeDomain::kSamples};
	const TTimeDomain& shown = scale->getTimeDomain ();
	int32 found = -1;
	for (int32 i = 0; i < 3 && found < 0; i++)
	{
		const TTimeDomain candidate = types[i] == TTimeDomain::kSamples
		                                  ? TTimeDomain (TTimeDomain::kSamples, PTimeScale::getTransportSource ().getSampleRate ())
		                                  : TTimeDomain (types[i], 0.);
		// A ruler showing a different frame rate than the transport's still counts as being at the
		// timecode step, because the format kinds agree. Samples must match by their exact type.
		const bool sameKind = TTimeDomainValue::formatKindOf (types[i]) == TTimeDomainValue::formatKindOf (shown.getType ());
		if (types[i] == shown.getType () || (sameKind && candidate.getType () != TTimeDomain::kSamples))
			found = i;
	}
	// If the shown format is none of the three, found stays -1 and the index becomes 0, so the
	// cycle starts at seconds. From samples, index 2, it is 3 % 3 = 0, again seconds.
	const int32 next = types[(found + 1) % 3];
	scale->setDisplayFormat (next);
	String text (action->getTitle ());
	text.append (u": ");
	const int32 kind = TTimeDomainValue::formatKindOf (next);
	// Every timecode format is announced by the one word "Timecode"; the others by their domain's
	// name.
	text.append (kind == ITimeFormat::kTimecode ? getTranslatedLiteral ("Timecode") : getTimeDomainName (next));
	showPopupMessage (text.text16 (), 2200);
	return 1;
}

int32 PTimeEditController::nudgeLoopRange (bool left, bool perform)
{
	// The range can be nudged only where the ruler shows the locators and isn't in its loop range
	// mode. Otherwise the command is greyed.
	if (!ruler || !ruler->hasFlag (PTimeScaleView::kShowLocators) || ruler->hasFlag (PTimeScaleView::kLoopRange))
		return -1;
	if (!perform)
		return 1;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const TTimeDomain& display = timeScale->getTimeDomain ();
	double step = timeScale->getQuantizeStep ();
	if (left)
		step = -step;
	const TTime leftLocator = transport.getLeftLocator ();
	const TTime rightLocator = transport.getRightLocator ();
	// The step is counted in the ruler's display domain, so the left locator is converted there,
	// moved, and converted back to its own domain. The width is measured in that own domain and
	// the right locator is rebuilt from it, so the length is kept.
	const double newLeft = leftLocator.valueIn (display) + step;
	const TTimeDomain& own = leftLocator.getDomain ();
	const double width = rightLocator.valueIn (own) - leftLocator.getValue ();
	// Clamping only the start keeps the length at the left end. With everything in seconds,
	// locators at 1 and 3 and a step of 2 to the left, the start -1 becomes 0 and the end 2.
	const double start = std::max (0., TTimeDomain::convert (display, own, newLeft));
	transport.setCycle (TTime (own, start), TTime (own, start + width), false);
	return 1;
}

int32 PTimeEditController::nudgeCursor (GAction* action, bool perform)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	// The cursor isn't nudged while the transport runs or has a change pending, nor in an editor
	// that doesn't follow the transport. The command then passes on.
	if (isTransportIndependent () || transport.isRunning () || transport.hasPendingState ())
		return 0;
	const TTimeDomain& display = timeScale->getTimeDomain ();
	// If the transport shows another format than this ruler, only an action with a key command is
	// taken here; others are left to the base class.
	if (transport.getDisplayFormat () != display.getType () && action->getKeyCommand () == 0)
		return 0;
	const String name (action->getName ());
	const bool left = name.contains (String ("Left"));
	if (!left && !name.contains (String ("Right")))
		return 0;
	if (!perform)
		return 1;
	TTime position (display, transport.getPosition ());
	// Going left, the position is first moved back a little, by 1 in a musical domain, otherwise
	// by an eighth of the quantize step: 0.0625 for a step of 0.5. A cursor lying exactly on a
	// grid line thus leaves it before being quantized.
	if (left)
	{
		const double back = display.isMusical () ? 1. : 0.125 * timeScale->getQuantizeStep ();
		position.setValue (position.getValue () - back);
		timeScale->quantizeTime (position, 1);
	}
	else
		timeScale->quantizeTime (position, 2);
	transport.locate (position, 9);
	return 1;
}

//------------------------------------------------------------------------
// The frame of views
//------------------------------------------------------------------------
UView* PTimeEditController::createInfoView (const URect& rect)
{
	// The active unit supplies the pane. With no active unit, or one of another class, the result
	// is null and createFrameView leaves the pane out.
	auto* unit = FCast<PEditUnitController> (getActiveUnitController ());
	return unit ? unit->createInfoView (rect) : nullptr;
}

UView* PTimeEditController::createStatusView (const URect& rect)
{
	auto* unit = FCast<PEditUnitController> (getActiveUnitController ());
	return unit ? unit->createStatusView (rect) : nullptr;
}

void PTimeEditController::frameResized (const URect& oldRect, const URect& newRect)
{
	// A change of height alone doesn't alter the visible time span, so nothing is recomputed.
	if (oldRect.getWidth () == newRect.getWidth ())
		return;
	layoutChanged (true);
	fitContent ();
}

UView* PTimeEditController::createFrameView (const URect& size)
{
	FDefaults* settings = getEditorSettings ();
	const int32 rulerHeight = skinDefine ("rulerHeight", 20);
	const int32 metric = schemeMetric ();
	const int32 width = size.getWidth ();
	const int32 height = size.getHeight ();
	auto* container = new UBaseView (URect (0, 0, width, height), 14845, u"");
	frameContainer = container;
	// Recorded before the ruler gets a unit controller of its own further down, which raises the
	// count. The later test for a single unit therefore relies on this flag and not on the count.
	setControllerFlag (kSingleUnit, countUnitControllers () == 1);
	bool anyUnitFlag1 = false;
	forEachUnit ([&] (PEditUnitController* unit) {
		// The work area has to clear the widest side columns among the units, so each inset takes
		// the maximum.
		leftInset = std::max (leftInset, unit->getLeftColumnWidth ());
		rightInset = std::max (rightInset, unit->getRightColumnWidth ());
		anyUnitFlag1 = anyUnitFlag1 || (unit->getUnitFlags () & PEditUnitController::kUnitFlag1);
	});
	// Both ways of building a full frame end with this step, so the scale's option reflects all
	// units gathered above.
	auto finishScale = [&] () {
		timeScale->setFlag (PTimeScale::kOption1, !anyUnitFlag1);
		timeScale->setTimeZoomDomain ();
	};
	updateScaleRange ();
	auto shown = [settings] (const char8* key, int32 fallback) {
		int32 value = fallback;
		if (settings)
			settings->getInt (key, value);
		return !settings || value != 0;
	};
	int32 y = 0;
	// Shown panes are stacked from the top, and y moves to the bottom of each. With the default
	// heights and all panes shown, status ends at 18, info at 46 and overview at 84, and the ruler
	// row takes 84 to 104. A hidden pane is kept in its slot without a parent and takes up no
	// room.
	auto addPane = [&] (GuardPtr<UView>& slot, UView* pane, bool show) {
		if (!pane)
			return;
		slot = pane;
		if (show)
		{
			container->addView (pane);
			y = pane->getFrame ().bottom;
		}
	};
	if (!(controllerFlags & kNoStatusView))
		if (UView* status = createStatusView (URect (0, 0, width, skinDefine ("statusview.h", 18))))
		{
			status->setSizeMode (0x500);
			addPane (statusView, status, shown ("Show Status", 0));
		}
	if (!(controllerFlags & kNoInfoView))
		if (UView* info = createInfoView (URect (0, y, width, y + skinDefine ("infoview.h", 28))))
		{
			info->setSizeMode (0x500);
			addPane (infoView, info, shown ("Show Info", 1));
		}
	auto* first = FCast<PEditUnitController> (getUnitController (0));
	if (countUnitControllers () == 1)
	{
		GEditUnitController* single = getUnitController (0);
		// The unit builds one view for all the space left under the panes. It is set as the unit's
		// view only if the unit hasn't done so itself while creating it.
		auto wholeUnit = [&] () {
			if (UView* view = single->createView (URect (0, y, width, height)))
			{
				view->setSizeMode (0xF00);
				container->addView (view);
				if (!single->getView ())
					single->setView (view);
			}
		};
		// A single unit of another class gets the whole area, with no overview pane, ruler row or
		// zoom strip.
		if (!first)
		{
			wholeUnit ();
			return container;
		}
		// The unit can raise this while creating its pane, and the pane then appears whatever the
		// stored setting says.
		bool always = false;
		if (UView* pane = first->createPane (URect (0, y, width, y + skinDefine ("overview.h", 38)), always))
		{
			pane->setSizeMode (0x700);
			addPane (overviewView, pane, always || shown ("Show Overview", 0));
		}
		// A unit without its own frame fills the rest by itself, so the shared ruler, corners and
		// zoom strip below are skipped.
		if (!(first->getUnitFlags () & PEditUnitController::kOwnFrame))
		{
			wholeUnit ();
			finishScale ();
			return container;
		}
	}
	if (UView* rulerRow = createRuler (URect (leftInset, y, width - rightInset, y + rulerHeight), 6))
		container->addView (rulerRow);
	const int32 y2 = y + rulerHeight;
	if (ruler)
	{
		// The ruler is registered as a view of an extra unit, so loops over the units' views reach
		// it as well. createRuler depends on this when it takes an old ruler out.
		auto rulerUnit = adoptPtr (new PEditUnitController);
		rulerUnit->setUnitFlags (PEditUnitController::kNoActivate);
		addUnitController (rulerUnit.get ());
		rulerUnit->addView (ruler);
	}
	if (countUnitControllers () >= 1 && first && (controllerFlags & kSingleUnit))
	{
		if (UView* content = first->createFrame (URect (0, y2, width, height - metric), leftInset, width - rightInset))
		{
			content->setSizeMode (0xF00);
			container->addView (content);
		}
		// The corners are remembered by index, 0 and 1 at the left, 2 and 3 at the right, top
		// before bottom, so workAreaInsets can move them later.
		auto corner = [&] (int32 index, UView* view) {
			if (!view)
				return;
			corners[index] = view;
			container->addView (view);
		};
		if (leftInset > 0)
		{
			corner (0, first->createTopLeftView (URect (0, y, leftInset, y2)));
			corner (1, first->createBottomLeftView (URect (0, height - metric, leftInset, height)));
		}
		corner (2, first->createTopRightView (URect (width - rightInset, y, width, y2)));
		corner (3, first->createBottomRightView (URect (width - rightInset, height - metric, width, height)));
	}
	// The strip stops one pixel plus the scheme metric short of the right inset: at a width of
	// 800, no right inset and a metric of 15, it ends at 784.
	if (UView* strip = createZoomStrip (URect (leftInset, height - metric, width - rightInset - 1 - metric, height)))
		container->addView (strip);
	finishScale ();
	return container;
}

// The flags are bits: 1 puts the ruler in a frame, 2 adds the menu at the right, 4 draws ticks, 8
// makes it transparent, 32 takes the alternative colours, 64 turns off screen copying.
// createFrameView passes 6, which is menu and ticks.
UView* PTimeEditController::createRuler (const URect& rect, int32 flags)
{
	UView* container = (flags & 1) ? static_cast<UView*> (new UFrame (rect, UFrame::kFrameRect, u""))
	                               : new UView (rect, u"Ruler");
	const int32 metric = schemeMetric ();
	URect work (0, 0, container->getClientRect ().getWidth (), container->getClientRect ().getHeight ());
	if (flags & 2)
		work.right -= metric;
	// Bitmap fonts are not shipped: the plain ruler draws its labels.
	if (ruler)
	{
		// An earlier ruler must leave every unit before it is released, or a unit would go on
		// listing a dead view. The member is cleared before the release, so it never points at a
		// ruler being destroyed.
		for (int32 i = 0; i < countUnitControllers (); i++)
			if (GEditUnitController* unit = getUnitController (i))
				unit->removeView (ruler);
		std::exchange (ruler, nullptr)->release ();
	}
	ruler = new PTimeScaleView (URect (0, 0, work.getWidth (), work.getHeight ()));
	if (!isTransportIndependent ())
		ruler->showLocators (true);
	ruler->setTimeScale (timeScale);
	ruler->setFlag (PTimeScaleView::kDrawTicks, (flags & 4) != 0);
	if (flags & 8)
		ruler->setFlag (PTimeScaleView::kTransparent, true);
	UColor colour;
	UScheme* scheme = timeFrameScheme ();
	const bool alternative = (flags & 32) != 0;
	if (scheme && scheme->getNamedColor (alternative ? "rulerbackAlt" : "rulerback", colour))
		ruler->setBackgroundBrush (UBrush (colour));
	if (scheme && scheme->getNamedColor (alternative ? "rulerforeAlt" : "rulerfore", colour))
		ruler->setTextColour (colour);
	// Done after the ruler got its size, so only the scroll view around it reaches one pixel
	// further left.
	if (flags & 1)
		work.left -= 1;
	uint64 style = UScrollView::kTransparent;
	if (flags & 64)
		style |= UScrollView::kNoScreenCopy;
	// The member needs a reference beside the one handed to the scroll view. It is given back when
	// a later call replaces the ruler.
	ruler->addRef ();
	auto* scroller = new UScrollView (work, style, ruler, 0);
	scroller->setSizeMode (0x500);
	scroller->setLineStep (kTimeLineStep, 0);
	// The zoom strip's scroll bar uses this same value, which keeps the ruler and the bar in step.
	scroller->setHorizontalValue (horizontalScroll);
	container->addView (scroller);
	if (flags & 2)
	{
		const URect& client = container->getClientRect ();
		// The menu fills the strip cut from the work area's right side above, one pixel over at
		// top and bottom.
		auto* menu = new PTimeScaleMenu (URect (client.getWidth () - metric, -1, client.getWidth (), client.getHeight () + 1),
		                                 ruler);
		menu->setSizeMode (0x400);
		container->addView (menu);
		container->setSizeMode (0x500);
	}
	ruler->fitScaleToWidth ();
	return container;
}

UView* PTimeEditController::createZoomStrip (const URect& rect)
{
	auto* strip = new UView (rect, u"ZoomStrip");
	strip->setSizeMode (0xD00);
	scrollStrip = strip;
	// The gap exists only when the zoom presets are enabled. In a strip 400 wide with a gap of 16,
	// the bar takes 0 to 306, the presets' button 306 to 322 and the slider 322 to 400.
	const int32 gap = (controllerFlags & kZoomMemory) ? skinDefine ("zoomLocWidth", 16) : 0;
	const int32 width = rect.getWidth ();
	const int32 height = rect.getHeight ();
	UScheme* scheme = timeFrameScheme ();
	// Without a scheme no controls can be made; the empty strip is still returned and keeps its
	// place in the frame.
	if (!scheme)
		return strip;
	if (UControl* bar = scheme->createControl (4, URect (0, 0, std::max (0, width - 78 - gap), height), 0,
	                                           horizontalScroll, nullptr))
	{
		bar->setSizeMode (0xF00);
		strip->addView (bar);
	}
	if (UControl* slider = scheme->createControl (5, URect (width - 78, 0, width, height), 528,
	                                              timeScale->getZoomValue (), nullptr))
	{
		slider->setSizeMode (0xE00);
		strip->addView (slider);
		zoomSlider = slider;
	}
	// The zoom presets' button between the scroll bar and the slider.
	if (gap > 0)
	{
		auto* memory = new PZoomMemory (URect (std::max (0, width - 78 - gap), 0, width - 78, height), this);
		memory->setSizeMode (0xE00);
		strip->addView (memory);
	}
	return strip;
}

void PTimeEditController::visibilityChanged (UValue* value, int32 tag)
{
	UView* container = frameContainer.get ();
	// A tag that is neither info nor overview is taken to mean the status pane.
	UView* view = tag == kShowInfoTag ? infoView.get () : tag == kShowOverviewTag ? overviewView.get () : statusView.get ();
	if (!view || !container)
		return;
	const bool wanted = value->getValue () > 0;
	// Having a parent is what counts as being shown; no separate flag exists that could drift from
	// it. If the state is already right, the reference counts below must not be touched.
	const bool isShown = view->getParent () != nullptr;
	if (wanted == isShown)
		return;
	if (wanted)
	{
		URect frame = view->getFrame ();
		const int32 h = frame.getHeight ();
		int32 top = 0;
		if (UView* toolbar = findToolbar (container))
			top = toolbar->getFrame ().bottom;
		// Each call lowers top to the bottom of a pane that is shown and skips a hidden one. The
		// order is toolbar, status, info, overview: with a toolbar ending at 30 and a status pane
		// 18 high, info starts at 48.
		auto below = [&top] (UView* pane) {
			if (pane && pane->getParent ())
				top = pane->getFrame ().bottom;
		};
		if (tag == kShowOverviewTag)
		{
			below (statusView.get ());
			below (infoView.get ());
		}
		else if (tag == kShowInfoTag)
			below (statusView.get ());
		frame.top = top;
		frame.bottom = top + h;
		// The container may have changed its width while the pane was out of it, so status and
		// info take the current one.
		if (tag != kShowOverviewTag)
			frame.right = container->getFrame ().getWidth ();
		view->setFrame (frame, false);
		container->addView (view);
	}
	else
	{
		// The container gives up its reference on removal, so one is taken first or the pane would
		// be destroyed. It is handed back when the pane is added again, or dropped by
		// releaseHiddenPanes at closing.
		view->addRef ();
		container->removeView (view);
	}
	// Time views fill the info pane, so each is asked to send its data again once the pane appears
	// or goes.
	if (tag == kShowInfoTag)
		for (int32 i = 0; i < countUnitControllers (); i++)
			if (GEditUnitController* unit = getUnitController (i))
				for (int32 k = 0; k < unit->countViews (); k++)
					if (auto* timeView = FCast<PTimeView> (unit->getView (k)))
						timeView->requestInfoUpdate ();
}

//------------------------------------------------------------------------
// Start-up: commands and preferences
//------------------------------------------------------------------------
namespace {

// Names and categories must match the texts compared in interpretCommand, and whatever follows
// "Snap Type: " must equal a name from PSnapper::modeName. Some commands handled there, such as
// "Zoom Full", are not registered by this table.
constexpr GCommandRecord kTimeEditCommands[] = {
    {"Edit", "Autoscroll", 'f', 0, 0, nullptr, nullptr},
    {"Edit", "Snap On/Off", 'j', 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom In", 'h', 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Out", 'g', 0, 0, nullptr, nullptr},
    {"Zoom", "Undo Zoom", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Redo Zoom", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "Loop Range Left", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "Loop Range Right", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Next Grid Type", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Prev Grid Type", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Next Snap Type", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Select Prev Snap Type", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Grid", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Grid Relative", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Events", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Shuffle", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Magnetic Cursor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Grid + Cursor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Events + Cursor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Snap Type: Events + Grid + Cursor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Ruler Display Format", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Ruler Mode: Time Linear", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Ruler Mode: Bars+Beats Linear", 0, 0, 0, nullptr, nullptr},
};

} // namespace

const GCommandRecord* PTimeEditController::commandRecords (int32& count)
{
	// Computed from the array, so an added row is counted without further change.
	count = int32 (sizeof (kTimeEditCommands) / sizeof (kTimeEditCommands[0]));
	return kTimeEditCommands;
}

void PTimeEditController::registerCommands (GCommandManager& manager)
{
	if (manager.isLocked ())
		return;
	int32 count = 0;
	const GCommandRecord* records = commandRecords (count);
	// Rows are registered one at a time and only if the manager doesn't know the command yet, so a
	// repeated call adds nothing twice. The records live in static storage, so their addresses
	// stay valid.
	for (int32 i = 0; i < count; i++)
		if (!manager.findCommand (records[i].category, records[i].name))
			manager.registerCommandTable (&records[i], 1);
}

bool PTimeEditController::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// Having no preference manager is not a failure: start-up goes on without the two preferences.
	if (!manager)
		return true;
	const struct
	{
		const char8* name;
		const char8* page;
		const char8* category;
		int32 flag;
	} rows[] = {{"Stationary Cursors", "Transport", "Edit", 0}, {"Quick Zoom", "Editing", "General", 1}};
	for (const auto& row : rows)
	{
		// The title is translated, but the key below uses the untranslated name, so a stored
		// setting is found again after a change of language.
		auto* preference = new GPrefBoolValue (getTranslatedLiteral (row.name), preferenceFlag (row.flag));
		preference->setKey ("PTimeEditor", row.name);
		preference->setCategory (row.category);
		manager->addPreference (preference, {String (getTranslatedLiteral (row.page))});
		// Gives up the reference from creation once the manager has been handed the preference.
		preference->release ();
	}
	return true;
}

VD_ONE_TIME_HOOK (true, ptimeeditStartupHook, "PTimeEditController", 50)
{
	PTimeEditController::registerCommands (GCommandManager::instance ());
	return PTimeEditController::registerPreferences ();
}

//------------------------------------------------------------------------
// PTimeEditFrame
//------------------------------------------------------------------------
bool PTimeEditFrame::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	// Read before the base class applies the new frame; afterwards the old width would be lost and
	// the comparison at the end would find no change.
	const int32 before = child ? child->getFrame ().getWidth () : 0;
	const bool done = GEditFrame::setChildFrame (child, newFrame, invalidate);
	GEditUnitController* unit = getEditUnitController ();
	auto* owner = unit ? FCast<PTimeEditController> (static_cast<FObject*> (unit->getEditController ())) : nullptr;
	if (!owner || !child)
		return done;
	auto* scroller = FCast<UScrollView> (child);
	// Only a scroll view around a time view defines the work area, and only in an open window.
	// Frames set while the window is being built don't move the ruler and strip.
	if (scroller && FCast<PTimeView> (scroller->getClientView ()) && getWindow () && getWindow ()->isOpen ())
	{
		auto insets = adoptPtr (new FMessage ("WorkArea Insets"));
		// The child's left edge becomes the editor's left inset, while -1 keeps the right one.
		// Naming this unit as sender stops workAreaInsets from shifting it again.
		insets->setInt ("InsetLeft", newFrame.left);
		insets->setInt ("InsetRight", -1);
		insets->setObject ("Sender", unit, false);
		owner->handleMessage (insets.get ());
	}
	// A new width changes the visible time span even when the insets stay the same, so the layout
	// is recomputed here too.
	if (before != newFrame.getWidth ())
	{
		owner->layoutChanged (true);
		owner->fitContent ();
	}
	return true;
}

//------------------------------------------------------------------------
// PAutoScrollTransportListener
//------------------------------------------------------------------------
PAutoScrollTransportListener::PAutoScrollTransportListener (PTimeEditController* owner) : controller (owner)
{
	// Without an owner nothing is registered. The listening flag remembers this, so the destructor
	// removes only what was added.
	if (owner)
	{
		ITimeEditTransport::get ().addListener (this);
		listening = true;
	}
}

// Only the bases are copied. The copy doesn't take over the controller and doesn't add itself to
// the transport.
PAutoScrollTransportListener::PAutoScrollTransportListener (const PAutoScrollTransportListener& other)
: CmObject (other), ITransport (other)
{
}

PAutoScrollTransportListener::~PAutoScrollTransportListener ()
{
	if (listening)
		ITimeEditTransport::get ().removeListener (this);
	// A stop message may still be queued for this object. It is withdrawn here, or it would be
	// delivered to a destroyed listener.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (this);
}

bool PAutoScrollTransportListener::stop ()
{
	// The transport may stop on its own thread: the main thread ends the
	// suspension.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (this, new FMessage ("TransportStopped"), true);
	return true;
}

int32 PAutoScrollTransportListener::handleMessage (FMessage* message)
{
	if (message && message->hasId ("TransportStopped"))
	{
		// Arrives through the messenger after stop and lifts the suspension that
		// "SuspendAutoScroll" started in the controller. Without a controller the message is still
		// consumed.
		if (controller)
			controller->suspendAutoScroll (false);
		return 1;
	}
	return CmObject::handleMessage (message);
}
