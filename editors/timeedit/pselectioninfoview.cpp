/*
 * Shows the values of an editor's selection in one line and swaps the line's content as the
 * selection changes. The outer view holds one child at a time: an event view, a range view or a
 * label, and the selection setters drop the old child before adding the new one. The event view
 * gets a controller from the component registry by the first event's class, lets it build a view
 * from a template and scrolls that view inside a clipping child. Messages and change notices go
 * from the outer view to its content and from there to the controller.
 */
#include "editors/timeedit/pselectioninfoview.h"

#include "audio/events/maudioeventcontroller.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/prangeselectioncontroller.h"
#include "editors/timeedit/pwindowupdatescope.h"
#include "framework/edit/gselection.h"
#include "model/data/meventcontroller.h"
#include "model/data/mobjectbehind.h"
#include "model/data/mrelativetimevalue.h"
#include "model/context/meditcontext.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uskincolor.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <functional>
#include <memory>

DEFINE_ABSTRACT_FCLASS (PInfoView, &UFrame::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PEventInfoView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PSelectionInfoView, &PInfoView::metaClass, 1);

namespace {

constexpr FUID kAudioInfoControllerId{0x2D7A41C6, 0x93E84B05, 0xA1F6C27D, 0x58B3E914};

/** Every text display below the view, depth first. */
void infoLineEachDisplay (UView* view, const std::function<void (UTextDisplay&)>& visit)
{
	for (UView* child : view->getChildren ())
	{
		if (auto* display = FCast<UTextDisplay> (child))
			visit (*display);
		// The walk goes on below a display as well, so a display nested in another one is visited
		// too.
		infoLineEachDisplay (child, visit);
	}
}

// Counts by walking a new iterator, so each call costs a pass over the selection. A null selection
// or a null iterator counts as 0.
int32 infoLineCount (GSelection* selection)
{
	if (!selection)
		return 0;
	int32 count = 0;
	std::unique_ptr<CmIterator> it (selection->newSelectionIterator ());
	while (it && !it->done ())
	{
		it->next ();
		count++;
	}
	return count;
}

// The iterator is gone on return and no reference is taken: the result is borrowed. Null for an
// empty selection.
CmObject* infoLineFirst (GSelection* selection)
{
	if (!selection)
		return nullptr;
	std::unique_ptr<CmIterator> it (selection->newSelectionIterator ());
	return it && !it->done () ? it->next () : nullptr;
}

/** The value colours, made once on first use (their skin names kept). */
const UColor& infoLineColor (bool more)
{
	static USkinColor one ("infoLineOneSelected", UColor (0xFFFFFFFFu));
	static USkinColor several ("infoLineMoreSelected", UColor (0xFFFFA500u));
	USkinColor& chosen = more ? several : one;
	chosen.update ();
	return chosen;
}

// The new controller's first reference goes to the caller, who must release it, as
// PEventInfoView's constructor does.
FUnknown* makeAudioInfoController (FUnknown* object, FComponentDescription*, int64)
{
	auto* controller = new MAudioEventController;
	controller->setSkinTemplate ("InfoLineAudioEvent");
	return static_cast<FObject*> (controller);
}

} // namespace

//------------------------------------------------------------------------
// PInfoView
//------------------------------------------------------------------------
PInfoView::PInfoView (const URect& rect) : UFrame (rect, 0, nullptr)
{
	// A virtual call made while UFrame is being constructed would not reach this class's override,
	// so the client rectangle is set here.
	updateClientRect ();
}

void PInfoView::updateClientRect ()
{
	client = URect (0, 0, getFrame ().getWidth (), getFrame ().getHeight ());
}

bool PInfoView::setTimeDomain (const TTimeDomain& domain)
{
	timeDomain = domain;
	return true;
}

bool PInfoView::setRangeSelection (PRangeSelection* range, bool force)
{
	if (range == rangeSelection && !force)
		return true;
	rangeSelection = range;
	eventSelection = nullptr;
	return false;
}

bool PInfoView::setEventSelection (GSelection* selection, MEditUnit* unit)
{
	eventSelection = selection;
	rangeSelection = nullptr;
	return false;
}

void PInfoView::clearSelection ()
{
	eventSelection = nullptr;
	rangeSelection = nullptr;
}

//------------------------------------------------------------------------
// PEventInfoView
//------------------------------------------------------------------------
PEventInfoView::PEventInfoView (const URect& rect, GSelection* selection, MEditUnit* unit)
: UView (rect), root (unit ? unit->getContextRoot () : nullptr)
{
	setWantsFocus (true);
	CmObject* first = infoLineFirst (selection);
	// Null for an empty selection and for a first object that is no event (a track, say).
	auto* event = dynamic_cast<MEvent*> (first);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// Each early return leaves this view childless, which setEventSelection takes as the sign to
	// show a label instead.
	if (!event || !unit || !registry)
		return;
	if (FUnknown* made = registry->createForObject (event, "MultiEventController"))
	{
		// sharePtr takes a reference of its own, so the one that came with the new object is
		// released. If the cast gives null, the release still runs and the single-event controller
		// below gets its turn.
		controller = sharePtr (FCastUnknown<MEventController> (made));
		made->release ();
		if (controller)
			controller->setSelection (selection, unit);
	}
	// The fallback edits the first event alone and needs its context: without one in the unit no
	// controller is made.
	if (!controller)
		if (MEditContext* context = unit->findContext (event))
			if (FUnknown* made = registry->createForObject (event, "EventController"))
			{
				controller = sharePtr (FCastUnknown<MEventController> (made));
				made->release ();
				if (controller)
				{
					controller->setEvent (event);
					controller->setContext (context);
				}
			}
	if (!controller)
		return;
	CmObject* built = controller->createTemplateView ();
	auto* view = built ? FCast<UView> (static_cast<FObject*> (built)) : nullptr;
	if (!view)
	{
		// What was built is no view, so its reference is given back here.
		if (built)
			built->release ();
		return;
	}
	// The template's width is the line's least: its fields were laid out
	// for it. The line follows the view's height; its width placeLine's.
	// It lies in a clipping view that fills this one, as a scroll view's
	// target does (UView::makeRectVisible counts on that).
	minimumWidth = view->getFrame ().getWidth ();
	clip = new UView (getClientRect ());
	clip->setSizeMode (0xF00);
	addView (clip);
	// The frame is never narrower than the template: with a template of 400, a view of 300 gets a
	// line of 400 and a view of 500 a line of 500.
	URect frame = clip->getClientRect ();
	frame.right = frame.left + std::max (frame.getWidth (), minimumWidth);
	view->setFrame (frame, false);
	// Attached at top and bottom only, so a change of the clipping view's width leaves the line's
	// width to placeLine.
	view->setSizeMode (UView::kAttachTop | UView::kAttachBottom);
	clip->addView (view);
	placeLine ();
	// Registered last, so the early returns above have nothing to undo. The destructor tests for
	// the line to match this.
	if (root)
		root->addDependent (this);
}

UView* PEventInfoView::getLine () const
{
	return clip ? clip->getFirstChild () : nullptr;
}

// A line of 400 in a view of 300 goes on to the right while the offset is below 100.
bool PEventInfoView::continuesRight () const
{
	return clip && scrollOffset < minimumWidth - clip->getClientRect ().getWidth ();
}

void PEventInfoView::placeLine ()
{
	UView* line = getLine ();
	if (!line)
		return;
	const URect& area = clip->getClientRect ();
	// At least the area's width, so the clamp's upper bound below is never negative, as std::clamp
	// requires.
	const int32 width = std::max (area.getWidth (), minimumWidth);
	const bool before[2] = {continuesLeft (), continuesRight ()};
	// Every offset passes through here: a line of 400 in a view of 300 turns 280 into 100 and a
	// negative value into 0.
	scrollOffset = std::clamp (scrollOffset, 0, width - area.getWidth ());
	URect frame = line->getFrame ();
	// Scrolling moves the line's frame to the left under the clipping view: offset 40 puts a line
	// of 400 at -40 to 360.
	frame.left = area.left - scrollOffset;
	frame.right = frame.left + width;
	if (frame != line->getFrame ())
		line->setFrame (frame, true);
	// An edge that starts or stops going on is drawn anew (its fade lies
	// over the line, which a move alone may leave in place).
	if (before[0] != continuesLeft () || before[1] != continuesRight ())
		invalidate ();
}

tresult PEventInfoView::queryInterface (const TUID _iid, void** obj)
{
	if (IScrollView::iid.equals (_iid))
	{
		// The pointer handed out carries a reference, which the caller releases. The cast matters:
		// IScrollView is a second base, and its address can differ from the object's.
		addRef ();
		*obj = static_cast<IScrollView*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

bool PEventInfoView::makeVisible (const URect& rect, int32)
{
	if (!getLine ())
		return false;
	const int32 shown = clip->getClientRect ().getWidth ();
	const int32 most = std::max (0, minimumWidth - shown);
	// The wanted span clear of the fades; at the line's ends the offset's
	// clamp takes the room back (no fade there).
	const int32 wantLeft = rect.left - kEdgeFade, wantRight = rect.right + kEdgeFade;
	const int32 left = scrollOffset, right = scrollOffset + shown;
	int32 offset = scrollOffset;
	// Moves only when both ends of the wanted span lie off to the same side; a span that covers
	// the whole view stays put. With 200 pixels shown at offset 0, a field at 150 to 190 wants 122
	// to 218 and gives offset 18. A field at 120 to 380 wants 92 to 408, more than the view holds,
	// and is shown from 92.
	if (wantLeft < left && wantRight < right)
		offset = wantLeft;
	else if (wantLeft > left && wantRight > right)
		offset = wantRight - wantLeft > shown ? wantLeft : wantRight - shown;
	// Less than a fade from an end goes to that end: the field's label
	// (left of it) and the line's first or last field come along.
	if (offset != scrollOffset && offset < kEdgeFade && wantRight <= shown)
		offset = 0;
	else if (offset != scrollOffset && offset > most - kEdgeFade && wantLeft >= most)
		offset = most;
	const int32 before = scrollOffset;
	setScrollOffset (offset);
	// Compared after the clamp, so a wish beyond the line's end that changes nothing answers
	// false.
	return scrollOffset != before;
}

bool PEventInfoView::scrollByPage (int32 direction)
{
	if (!getLine () || (direction != 1 && direction != -1))
		return false;
	// Leaving out both fades keeps what lay under one in clear sight after the step: a view of 200
	// pages by 144. The lower bound of 1 keeps the direction right in a view narrower than two
	// fades.
	const int32 page = std::max (1, clip->getClientRect ().getWidth () - 2 * kEdgeFade);
	const int32 before = scrollOffset;
	setScrollOffset (scrollOffset + direction * page);
	return scrollOffset != before;
}

bool PEventInfoView::onMouseDown (const UPoint& where)
{
	const URect& area = getClientRect ();
	if (where.y >= 0 && where.y < area.getHeight ())
	{
		// The arrows lie over the fields, so they are tested before UView can pass the click to a
		// child.
		if (continuesLeft () && where.x >= 0 && where.x < kEdgeArrow)
		{
			scrollByPage (-1);
			return true;
		}
		if (continuesRight () && where.x >= area.getWidth () - kEdgeArrow && where.x < area.getWidth ())
		{
			scrollByPage (1);
			return true;
		}
	}
	return UView::onMouseDown (where);
}

void PEventInfoView::draw (const URect& area)
{
	UView::draw (area);
	if (continuesLeft ())
		drawEdge (true);
	if (continuesRight ())
		drawEdge (false);
}

void PEventInfoView::drawEdge (bool left)
{
	// Made once on first use (their skin names kept), as the line's
	// other colours.
	static USkinColor back ("infoLineBackColor", UColor (0xFF1F2227u));
	static USkinColor arrow ("infoLineArrow", UColor (0xFFAEB6C0u));
	back.update ();
	arrow.update ();
	const URect& area = getClientRect ();
	UDrawPort port (this);
	// The fade: the background over the line, opaque at the edge and
	// clearing inwards in steps of two pixels.
	constexpr int32 kStep = 2;
	// The colour's own alpha is cut off, since each strip below sets its own.
	const uint32 rgb = back.getARGB () & 0x00FFFFFFu;
	for (int32 at = 0; at < kEdgeFade; at += kStep)
	{
		// Opaque for the outer 14 pixels, then falling: 145 at 20 and 36 at 26, the last strip.
		const int32 opaque = at < kEdgeArrow ? 255 : 255 * (kEdgeFade - at) / (kEdgeFade - kEdgeArrow);
		port.setBrush (UBrush (UColor ((uint32 (opaque) << 24) | rgb)));
		const int32 x = left ? area.left + at : area.right - at - kStep;
		port.drawRect (URect (x, area.top, x + kStep, area.bottom));
	}
	// The arrow: a triangle in the opaque part, pointing the way the line
	// goes on.
	const int32 middle = (area.top + area.bottom) / 2;
	const int32 half = std::min (5, std::max (2, area.getHeight () / 4));
	const int32 tip = left ? area.left + 3 : area.right - 3;
	const int32 base = left ? tip + half + 1 : tip - half - 1;
	UPolygon triangle;
	triangle.setStart (tip, middle);
	triangle.addPoint (base, middle - half);
	triangle.addPoint (base, middle + half);
	port.setBrush (UBrush (arrow));
	port.fillPolygon (triangle);
}

// Callers may pass a value out of range, as the wheel and paging do: placeLine clamps it to the
// line.
void PEventInfoView::setScrollOffset (int32 offset)
{
	scrollOffset = offset;
	placeLine ();
}

void PEventInfoView::clientSizeChanged (const URect& oldClient)
{
	// The clipping view follows first (size mode 0xF00), then the line.
	UView::clientSizeChanged (oldClient);
	// A wider view can pull the offset back: a line of 400 at offset 40 goes to 20 when the view
	// grows to 380, and to 0 at 600.
	placeLine ();
}

PEventInfoView::~PEventInfoView ()
{
	// Undoes addDependent, which the constructor reaches only once a line is in place.
	if (root && getLine ())
		root->removeDependent (this);
}

// Reaches both kinds of time value; fields with other values, such as a name, are left alone.
void PEventInfoView::setTimeDomain (const TTimeDomain& domain)
{
	timeDomain = domain;
	infoLineEachDisplay (this, [&domain] (UTextDisplay& display) {
		if (auto* time = FCast<TTimeValue> (display.getValue ()))
			time->setDomain (domain);
		else if (auto* relative = FCast<MRelativeTimeValue> (display.getValue ()))
			relative->setDomain (domain);
	});
}

void timeDisplaysFollowTransportFormat (UView* view)
{
	if (!view)
		return;
	infoLineEachDisplay (view, [] (UTextDisplay& display) {
		if (auto* time = FCast<TTimeValue> (display.getValue ()))
			time->setFollowTransportFormat (true);
		else if (auto* relative = FCast<MRelativeTimeValue> (display.getValue ()))
			relative->setFollowTransportFormat (true);
	});
}

void PEventInfoView::followTransportFormat ()
{
	timeDisplaysFollowTransportFormat (this);
}

void PEventInfoView::updateFrom (CmObject* sender, int32 message)
{
	// A null sender is kept out, as it would compare equal to a track pointer that is null.
	if (root && sender)
	{
		const bool signature = sender == static_cast<CmObject*> (root->getSignatureTrack ());
		if (sender == static_cast<CmObject*> (root) || sender == root->getTempoTrack () || signature)
			infoLineEachDisplay (this, [&] (UTextDisplay& display) {
				// Relative times are handed the root whichever track sent the change. Plain times
				// only announce a change, and only for the signature, which bars and beats depend
				// on.
				if (auto* relative = FCast<MRelativeTimeValue> (display.getValue ()))
					relative->updateFrom (root, message);
				else if (signature && FCast<TTimeValue> (display.getValue ()))
					display.getValue ()->notifyChanged (1);
			});
	}
	// The controller hears each message, whoever sent it, after the displays.
	if (controller)
		controller->updateFrom (sender, message);
}

int32 PEventInfoView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
	{
		const int32 overflow = clip ? std::max (0, minimumWidth - clip->getClientRect ().getWidth ()) : 0;
		if (overflow == 0)
			return 0;
		// A notch moves the line by 40 pixels: up or left towards its
		// start, down or right towards its end.
		constexpr double kNotch = 40.0;
		const double distance = message->getFloat ("Distance");
		// Axis 2 counts the other way round: a distance of -1 on axis 1 and of 1 on axis 2 both
		// add 40 to the offset.
		const double moved = message->getInt ("Axis") == 2 ? distance : -distance;
		setScrollOffset (scrollOffset + int32 (moved * kNotch));
		// Taken even when the line already stands at its end, so the wheel does not pass to
		// another view while the line overflows.
		return 1;
	}
	if (message && message->hasId ("invalid"))
	{
		if (controller)
			controller->handleMessage (message);
		infoLineEachDisplay (this, [] (UTextDisplay& display) {
			if (UValue* value = display.getValue ())
				value->notifyChanged (1);
		});
		return 1;
	}
	return UView::handleMessage (message);
}

//------------------------------------------------------------------------
// PSelectionInfoView
//------------------------------------------------------------------------
PSelectionInfoView::PSelectionInfoView (const URect& rect) : PInfoView (rect) {}

void PSelectionInfoView::dropContent ()
{
	if (UView* content = getContent ())
	{
		// Removing the view leaves its reference with us, and the release gives it up. A pointer
		// got from getContent earlier is not to be used after this unless its holder took a
		// reference.
		removeView (content);
		content->release ();
	}
}

void PSelectionInfoView::showLabel (const char16* text)
{
	URect area = getClientRect ();
	area.left += 6;
	// The label keeps the translated text, so getLabelText returns that and not the constant.
	auto* label = new ULabel (area, translateText16 (text), ULabel::kAlignLeft, 0);
	label->setSizeMode (0xF00);
	addView (label);
}

String PSelectionInfoView::getLabelText () const
{
	auto* label = FCast<ULabel> (getContent ());
	return label ? String (label->getName ()) : String ();
}

bool PSelectionInfoView::setTimeDomain (const TTimeDomain& domain)
{
	// The base stores the domain for content built later; of the content now shown, only an event
	// view is told.
	PInfoView::setTimeDomain (domain);
	if (auto* events = FCast<PEventInfoView> (getContent ()))
		events->setTimeDomain (domain);
	return true;
}

void PSelectionInfoView::refreshColors (GSelection* selection, bool force)
{
	if (!selection)
	{
		selectedCount = 0;
		return;
	}
	const int32 previous = selectedCount;
	selectedCount = infoLineCount (selection);
	// True for 1 to 2 and 3 to 1, false for 2 to 3. It is also false for the first single object
	// (-1 to 1), so a caller with new content must pass force.
	const bool crossed = (previous <= 1 && selectedCount > 1) || (previous > 1 && selectedCount <= 1);
	UView* content = getContent ();
	if (!content || selectedCount < 1 || !(crossed || force))
		return;
	const UColor& color = infoLineColor (selectedCount > 1);
	infoLineEachDisplay (content, [&color] (UTextDisplay& display) {
		// Works on a copy of the display's font, so all but the colour stays as the template set
		// it.
		UFont font (display.getFont ());
		font.setColor (color);
		display.setFont (font);
	});
}

bool PSelectionInfoView::setEventSelection (GSelection* selection, MEditUnit* unit)
{
	auto* events = FCast<PEventInfoView> (getContent ());
	MEventController* ctrl = events ? events->getController () : nullptr;
	// The content can stay only if the first object is the one already shown and no range is set.
	if (!rangeSelection && selection && firstSelected && infoLineFirst (selection) == firstSelected)
	{
		const int32 n = infoLineCount (selection);
		// One against several always rebuilds: 1 to 2 and 3 to 1 do, 2 to 3 does not.
		const bool crossing = (selectedCount == 1 && n > 1) || (selectedCount >= 2 && n == 1);
		// The stored pointer was just found equal to the given selection's first object, so it is
		// live and may be read here.
		auto* first = dynamic_cast<MEvent*> (firstSelected);
		// A controller that edits this event in a context is kept only if the unit finds the same
		// context for the event; another context means a rebuild.
		if (!crossing && (!ctrl || !ctrl->getContext () || ctrl->getEvent () != first ||
		                  (unit && first && ctrl->getContext () == static_cast<MContext*> (unit->findContext (first)))))
		{
			eventSelection = selection;
			refreshColors (selection, true);
			return false;
		}
	}
	// A count of 0 means the empty label already stands, so it is not built again. After
	// clearSelection the count is -1 and this test does not hold.
	if (!rangeSelection && selectedCount == 0 && infoLineCount (selection) == 0)
		return false;
	eventSelection = selection;
	rangeSelection = nullptr;
	firstSelected = infoLineFirst (selection);
	// Lives until the function returns, so dropping, adding and colouring all happen within one
	// scope.
	PWindowUpdateScope updates (this);
	dropContent ();
	const int32 count = infoLineCount (selection);
	if (count > 0)
	{
		auto* made = new PEventInfoView (getClientRect (), selection, unit);
		// No child means that no controller or no view was found.
		if (made->getFirstChild ())
		{
			made->setSizeMode (0xF00);
			addView (made);
			made->setTimeDomain (timeDomain);
			if (followsTransport)
				made->followTransportFormat ();
		}
		else
		{
			// It was never added to this view, so releasing it is enough.
			made->release ();
			showLabel (count == 1 ? kUnknownObject : kMultipleObjects);
		}
	}
	else
		showLabel (kNoObject);
	// Forced, because new displays carry the template's colours even when the count did not cross,
	// as from one single object to another.
	refreshColors (selection, true);
	invalidate ();
	return false;
}

bool PSelectionInfoView::setRangeSelection (PRangeSelection* range, bool force)
{
	// The content is asked for too: in a new view both ranges are null, yet the label still has to
	// be made.
	if (range == rangeSelection && !force && getContent ())
		return true;
	rangeSelection = range;
	eventSelection = nullptr;
	firstSelected = nullptr;
	PWindowUpdateScope updates (this);
	dropContent ();
	if (UView* view = range ? PRangeSelectionController::createInfoLineView (range) : nullptr)
	{
		URect frame = view->getFrame ();
		frame.moveTo (Point (6, std::max (0, (getClientRect ().getHeight () - frame.getHeight ()) / 2)));
		view->setFrame (frame, false);
		addView (view);
	}
	else
		showLabel (kNoObject);
	invalidate ();
	// True after a rebuild too, where the base answers false.
	return true;
}

void PSelectionInfoView::clearSelection ()
{
	PInfoView::clearSelection ();
	PWindowUpdateScope updates (this);
	dropContent ();
	showLabel (kNoObject);
	firstSelected = nullptr;
	selectedCount = -1;
	invalidate ();
}

void PSelectionInfoView::updateFrom (CmObject* sender, int32 message)
{
	if (UView* content = getContent ())
		content->updateFrom (sender, message);
}

int32 PSelectionInfoView::handleMessage (FMessage* message)
{
	// The content's answer goes back unchanged, so a wheel it has no use for still reads as not
	// handled.
	if (UView* content = getContent ())
		return content->handleMessage (message);
	return UView::handleMessage (message);
}

void PSelectionInfoView::draw (const URect& area)
{
	{
		// The inner block ends the draw port before UView::draw goes on to the children. The
		// colour has the same skin name as the one in drawEdge, so the fades run into this
		// background.
		static USkinColor back ("infoLineBackColor", UColor (0xFF1F2227u));
		back.update ();
		UDrawPort port (this);
		port.setBrush (UBrush (back));
		port.drawRect (area);
	}
	UView::draw (area);
}

bool PSelectionInfoView::registerInfoControllers ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// The first name must match the one PEventInfoView's constructor asks the registry for, or the
	// factory is not found.
	return registry->registerClass ("MultiEventController", "MAudioEvent", 2147483647, makeAudioInfoController,
	                                reinterpret_cast<const char*> (kAudioInfoControllerId.toTUID ()));
}

VD_ONE_TIME_HOOK (true, pselectioninfoviewHook, "PSelectionInfoView", 50)
{
	return PSelectionInfoView::registerInfoControllers ();
}
