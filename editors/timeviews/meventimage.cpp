/*
 * Draws the events of a time view and decides what the pointer does over them: which cursor shows
 * and which manipulator a press starts. Drawing fills a MEventDrawState and lets MEventImageScheme
 * paint it. Hit tests take the event's rectangle from the viewer and the zone inside it from the
 * same scheme, so picture and pointer share one geometry. updateCursor and createManipulator are
 * built on these hit tests. Option bits, display settings and state bitmaps are shared by all
 * images; startup loads the bitmaps and shutdown drops them together with the scheme.
 */
#include "editors/timeviews/meventimage.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/meventoverlapdata.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "framework/preferences/gpreference.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/math/mranges.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/udrawport.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

DEFINE_FCLASS (MEventImage, &CmObject::metaClass, 1);
MetaClass MEventImageValues::metaClass ("MEventImageValues", nullptr, nullptr, nullptr, 0);

namespace
{

// Bits read through eventImageOptionOn and in draw. setEventImageOption changes one bit in a
// single atomic step, so two callers changing different bits do not undo each other.
std::atomic<uint32> eventImageOptions{0};

// The member initialisers double as the defaults that resetEventDisplaySettings puts back.
struct EventDisplaySettings
{
	int32 showNames = 1;
	int32 setting124 = 1;
	int32 overlapMode = 2;
	int32 value126 = 12;
	int32 patternOpacity = 128;
} eventDisplaySettings;

// Maps a setting's tag to its storage, so reading and writing share one table. An unknown tag
// gives null, which the getter turns into 0 and the setter ignores.
int32* eventDisplaySlot (int32 tag)
{
	switch (tag)
	{
		case kShowEventNames: return &eventDisplaySettings.showNames;
		case kEventSetting124: return &eventDisplaySettings.setting124;
		case kOverlapDisplayMode: return &eventDisplaySettings.overlapMode;
		case kEventValueSetting: return &eventDisplaySettings.value126;
		case kPatternOpacity: return &eventDisplaySettings.patternOpacity;
		default: return nullptr;
	}
}

/** Every event view of the desktop redraws. */
void invalidateEventViews ()
{
	// Without a desktop there is nothing to redraw, so settings can be changed before the user
	// interface exists.
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	CmLinkedList views;
	// The views are collected by class name; the cast below relies on the list holding nothing but
	// views.
	desktop->collectViewsOfClass ("MTimeView", views, true);
	std::unique_ptr<CmIterator> it (views.newIterator ());
	while (!it->done ())
		static_cast<UView*> (it->next ())->invalidate ();
}

/** The state bitmaps, loaded by the start-up hook, kept for the run. */
constexpr const char8* kStateBitmapNames[] = {"bmEventLocked", "bmEventShared", "bmEventGrouped",
                                              "bmEventTransposeLocked"};
// In the order of kStateBitmapNames; startup and getStateBitmap use one index for both arrays, so
// a new name needs a larger array and larger loop bounds.
USkinBitmap* eventStateBitmaps[4] = {};

// Held as FObject because registerSingleton takes the address of such a pointer.
// setEventDisplaySetting tests it directly, to avoid creating the values just to update them.
FObject* eventImageValuesSlot = nullptr;

/** The hatch of covered ranges: Gray 20 at half. */
UBitmapFill* coverHatchFill ()
{
	// Created on first use and registered as a singleton. Once the singletons are released no new
	// one is made and the result is null, so draw tests it before filling.
	static FObject* slot = nullptr;
	if (!slot)
	{
		if (singletonsReleased ())
			return nullptr;
		slot = new UBitmapFill (64, 64, UColor (4), 0.5f);
		registerSingleton (&slot);
	}
	return static_cast<UBitmapFill*> (slot);
}

int32 eventImageModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

// Rectangles that do not meet give a negative size: spans 0 to 10 and 20 to 30 give left 20 and
// right 10, a width of -10. draw therefore tests the hatch for a positive width and height.
URect clipRects (const URect& a, const URect& b)
{
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

// Without a view or a scale the answer is 0, which cannot be told from a real time of 0.
double secondsAtPixel (MTimeView* view, int32 x)
{
	PTimeScale* scale = view ? view->getTimeScale () : nullptr;
	if (!scale)
		return 0.;
	TTime time (secondsDomain, 0.);
	scale->pixelToTime (x, time);
	return time.seconds ();
}

// The inverse of secondsAtPixel, also answering 0 without a scale.
int32 pixelOfSeconds (MTimeView* view, double seconds)
{
	PTimeScale* scale = view ? view->getTimeScale () : nullptr;
	int32 x = 0;
	if (scale)
		scale->timeToPixel (TTime (secondsDomain, seconds), x);
	return x;
}

} // namespace

//------------------------------------------------------------------------
// Options and settings
//------------------------------------------------------------------------
uint32 getEventImageOptions ()
{
	return eventImageOptions.load ();
}

namespace
{
bool eventImageOptionOn (uint32 bit)
{
	return (getEventImageOptions () & bit) != 0;
}
} // namespace

void setEventImageOptions (uint32 options)
{
	eventImageOptions.store (options);
}

void setEventImageOption (uint32 bit, bool on)
{
	if (on)
		eventImageOptions.fetch_or (bit);
	else
		eventImageOptions.fetch_and (~bit);
}

int32 getEventDisplaySetting (int32 tag)
{
	const int32* slot = eventDisplaySlot (tag);
	return slot ? *slot : 0;
}

void setEventDisplaySetting (int32 tag, int32 value)
{
	int32* slot = eventDisplaySlot (tag);
	if (!slot)
		return;
	// The two switches are reduced to 0 or 1 before the comparison: a 5 given while 1 is stored
	// counts as no change and causes no redraw.
	if (tag == kShowEventNames || tag == kEventSetting124)
		value = value != 0 ? 1 : 0;
	if (*slot == value)
		return;
	*slot = value;
	// The setting and value 0 of MEventImageValues mirror each other. MEventImageValues::set
	// writes the slot directly instead of calling back here, so the two cannot recurse.
	if (tag == kEventValueSetting && eventImageValuesSlot)
		MEventImageValues::instance ()->set (0, value);
	invalidateEventViews ();
}

void resetEventDisplaySettings ()
{
	// No redraw is asked for here, unlike in setEventDisplaySetting.
	eventDisplaySettings = EventDisplaySettings ();
	eventImageOptions.store (0);
}

namespace
{
/** The preference's value: direction 0 reads the setting, 1 applies. */
void showEventNamesChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	// Any direction other than 0 applies the value, and a real change then redraws the views.
	if (direction == 0)
		value->setValue (getEventDisplaySetting (kShowEventNames));
	else
		setEventDisplaySetting (kShowEventNames, value->getValue ());
}
} // namespace

VD_ONE_TIME_HOOK (true, meventimageStartupHook, "MEventImageScheme", 50)
{
	return MEventImage::startup ();
}

VD_ONE_TIME_HOOK (false, meventimageShutdownHook, "MEventImageScheme", 50)
{
	return MEventImage::shutdown ();
}

bool MEventImage::startup ()
{
	// A slot that is already filled is skipped, so a second call does not leak the bitmaps of the
	// first.
	for (int32 i = 0; i < 4; i++)
		if (!eventStateBitmaps[i])
			eventStateBitmaps[i] = new USkinBitmap (kStateBitmapNames[i]);
	// Without a preference manager the check box is left out and startup still succeeds.
	if (GPreferenceManager* manager = GPreferenceManager::instance ())
	{
		auto* names = new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral ("Show Event Names"),
		                                    &showEventNamesChanged, kShowEventNames, new UIntValue (0, 1));
		names->setKey ("Event Image", "Show Names");
		manager->addPreference (names, {String (getTranslatedLiteral ("Event Display"))});
		names->release ();
	}
	return true;
}

bool MEventImage::shutdown ()
{
	// The slot is cleared before the release, so it does not keep a dangling pointer;
	// getStateBitmap answers null from then on and startup could load the bitmaps again.
	for (USkinBitmap*& bitmap : eventStateBitmaps)
		if (bitmap)
			std::exchange (bitmap, nullptr)->release ();
	setEventImageScheme (nullptr);
	return true;
}

UBitmap* MEventImage::getStateBitmap (const char8* name)
{
	// Null stands for an unknown name, a bitmap not loaded, and one whose width is 0, so callers
	// need a single test. The name itself must not be null, since strcmp reads it.
	for (int32 i = 0; i < 4; i++)
		if (eventStateBitmaps[i] && strcmp (name, kStateBitmapNames[i]) == 0)
			return eventStateBitmaps[i]->getWidth () > 0 ? eventStateBitmaps[i] : nullptr;
	return nullptr;
}

//------------------------------------------------------------------------
// The display values
//------------------------------------------------------------------------
MEventImageValues* MEventImageValues::instance ()
{
	// The object is made on first use and its slot registered for release at the end of the run.
	// After that release the result is null, so late callers have to test it.
	if (!eventImageValuesSlot)
	{
		if (singletonsReleased ())
			return nullptr;
		eventImageValuesSlot = new MEventImageValues;
		registerSingleton (&eventImageValuesSlot);
	}
	return static_cast<MEventImageValues*> (eventImageValuesSlot);
}

MEventImageValues::MEventImageValues ()
{
	// One start number per index; raising kCount needs a further entry here, else the new value
	// starts at 0.
	constexpr int32 kStarts[kCount] = {0, -65, 100, 100, -65, -30};
	for (int32 i = 0; i < kCount; i++)
	{
		values[i] = new UIntValue (-255, 255);
		values[i]->setValue (kStarts[i]);
	}
}

MEventImageValues::~MEventImageValues ()
{
	// Gives up the references created in the constructor. The pointers handed out by getValue are
	// borrowed and must not be released by their users.
	for (UIntValue*& value : values)
		std::exchange (value, nullptr)->release ();
}

UIntValue* MEventImageValues::getValue (int32 index) const
{
	// An index outside 0 to kCount - 1 gives null; get then answers 0 and set does nothing.
	return index >= 0 && index < kCount ? values[index] : nullptr;
}

int32 MEventImageValues::get (int32 index) const
{
	UIntValue* value = getValue (index);
	return value ? value->getValue () : 0;
}

void MEventImageValues::set (int32 index, int32 number)
{
	UIntValue* value = getValue (index);
	// An equal number ends here, so neither the value object nor the setting is written again.
	if (!value || value->getValue () == number)
		return;
	value->setValue (number);
	// Index 0 is the one value with a counterpart among the display settings; its slot is written
	// directly, without going through setEventDisplaySetting.
	if (index == 0)
		if (int32* slot = eventDisplaySlot (kEventValueSetting))
			*slot = number;
}

//------------------------------------------------------------------------
// The image
//------------------------------------------------------------------------
MEventImage::MEventImage (MTimeView* viewer) : viewer (viewer) {}

// splitOverlay is not taken over: the destructor releases it, so a pointer shared by two images
// would be released twice.
MEventImage::MEventImage (const MEventImage& other) : CmObject (other), viewer (other.viewer), toolDelegate (other.toolDelegate)
{
}

MEventImage::~MEventImage ()
{
	if (splitOverlay)
		std::exchange (splitOverlay, nullptr)->release ();
}

// A choice without a "MenuItem" object is answered with -1 and chooses nothing. A null message and
// other ids go on to the base class.
int32 MEventImage::handleMessage (FMessage* message)
{
	// The takes menu's choices; they ask before the menu shows them.
	if (message && message->hasId ("MenuSelect"))
		return message->getCmObject ("MenuItem") ? chooseTake (int32 (message->getInt ("Tag"))) : -1;
	if (message && message->hasId ("MenuCanSelect"))
		return canChooseTake (int32 (message->getInt ("Tag"))) ? 1 : 0;
	return CmObject::handleMessage (message);
}

// These answers read the shared option bits at each call, so a changed bit counts from the next
// mouse move or press, for existing images too.
bool MEventImage::isHoverRedraw () const { return eventImageOptionOn (kEventHoverRedraw); }
bool MEventImage::isHoverHighlight () const { return eventImageOptionOn (kEventHoverHighlight); }
bool MEventImage::hasSplitZone () const { return eventImageOptionOn (kEventSplitZone); }
bool MEventImage::hasRepeatHandle () const { return eventImageOptionOn (kEventRepeatHandle); }
bool MEventImage::hasMuteZone () const { return eventImageOptionOn (kEventMuteZone); }
bool MEventImage::hasNameZone () const { return eventImageOptionOn (kEventNameZone); }
bool MEventImage::hasTakesZone () const { return eventImageOptionOn (kEventTakesZone); }
bool MEventImage::hasBorderSizing () const { return eventImageOptionOn (kEventBorderSizing); }

bool MEventImage::isEditModifierHeld (const char8* name)
{
	return isSelectToolModifier (name);
}

// Judges the context the viewer is showing, not that of an event under the pointer; isTakesContext
// does the latter.
bool MEventImage::isPartContext () const
{
	MEditContext* current = viewer ? viewer->getContext () : nullptr;
	MEvent* container = current ? current->getContainer () : nullptr;
	return container && container->isPart ();
}

bool MEventImage::findEvent (const UPoint& where, MEvent*& event, MContext*& context) const
{
	// Both results are cleared first, so a caller may ignore the answer and test event instead, as
	// updateCursor does.
	event = nullptr;
	context = nullptr;
	return viewer && viewer->findEventsAt (where, event, context) && event;
}

//------------------------------------------------------------------------
// Drawing one event
//------------------------------------------------------------------------
void MEventImage::draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                        const URect& updateRect, const URect& visibleRect, uint32 extraFlags)
{
	using S = MEventDrawState;
	// Paints in layers: the scheme's beginEvent, overlap spans, the event's content, the scheme's
	// drawEvent, the hatch over covered ranges, then buttons and handles. Later layers lie on top,
	// so the order of the steps is part of the look.
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	MEventDrawState state (event, context, this);
	// The extra flags go in before prepareEventDrawState, so they are already set when it works
	// out the rest of the state.
	state.flags |= extraFlags;
	prepareEventDrawState (state, scheme, eventRect, updateRect, visibleRect);
	if (state.has (S::kHidden))
		return;

	// Covered ranges: only asked for when something can cover the event.
	MRanges covered;
	// Fills covered with time ranges in seconds; the cover code is used again below to hold back
	// the hatch, the takes button and the size handles.
	const int32 cover = getEventCoverState (this, event, context, &covered);
	// Cleared first, so the flag depends on the test below alone. It is set when a covered range
	// touches the time span of the front zone, ends included: a zone from 10 to 12 s counts as
	// covered by a range from 12 to 15 s.
	state.set (S::kFrontCovered, false);
	if ((getEventImageOptions () & kEventFrontZone) && state.has (S::kFrontButton) && cover != 0)
	{
		URect front;
		if (scheme->getFrontZoneRect (state.eventRect, front))
		{
			const double from = secondsAtPixel (viewer, front.left);
			const double to = secondsAtPixel (viewer, front.right);
			for (int32 i = 0; i < covered.count (); i++)
			{
				double start = 0., end = 0.;
				if (covered.getRange (i, start, end) && end >= from && start <= to)
					state.set (S::kFrontCovered, true);
			}
		}
	}

	// Kept until the last line, which puts the caller's clip back whatever the scheme set in
	// between.
	URect clip;
	port.getClipRect (clip);
	if (!scheme->beginEvent (port, state))
		return;

	// The overlap row is looked up by the top edge of the event's rectangle, so that edge has to
	// agree with the rows stored in the overlap data.
	if (state.has (S::kOverlapsShown) && viewer)
		if (MEventOverlapData* overlap = viewer->getOverlapData ())
			if (const MOverlapData* row = overlap->findRow (state.eventRect.top); row && !row->spans.isEmpty ())
				scheme->drawOverlapEntry (port, state, row->spans);

	if (state.has (S::kHasDataRect))
	{
		// The content is held to the data rectangle within the current clip. The clip is restored
		// before drawEvent, which may paint outside the data rectangle.
		URect previous;
		port.getClipRect (previous);
		port.setClipRect (clipRects (state.dataRect, previous));
		drawContent (event, context, port, state);
		port.setClipRect (previous);
	}

	scheme->drawEvent (port, state);

	if (cover != 0)
		for (int32 i = 0; i < covered.count (); i++)
		{
			double start = 0., end = 0.;
			if (!covered.getRange (i, start, end))
				continue;
			// Covered times become pixels over the event's full height. The hatch is cut to the
			// update rectangle, and a range outside it leaves no positive size and is skipped.
			URect hatch (pixelOfSeconds (viewer, start), state.eventRect.top, pixelOfSeconds (viewer, end),
			             state.eventRect.bottom);
			hatch = clipRects (hatch, updateRect);
			if (hatch.getWidth () > 0 && hatch.getHeight () > 0)
				if (UBitmapFill* fill = coverHatchFill ())
					fill->fillUpdate (port, hatch, clipRects (hatch, visibleRect));
		}

	// Cover limits the controls by degrees: any cover removes the size handles, while the takes
	// button goes only with code 2. A position lock also removes the takes button, and kLow
	// removes both buttons but not the handles.
	if (state.has (S::kHandlesAllowed))
	{
		URect zone;
		if (state.has (S::kTakesButton) && cover != 2 && !(event->getFlags () & MEvent::kPositionLocked) &&
		    offersTakesButton (event, context) && !state.has (S::kLow) && scheme->getTakesZoneRect (state.eventRect, zone) &&
		    zone.intersects (visibleRect))
			scheme->drawTakesZone (port, state, zone);
		if (state.has (S::kFrontButton) && offersFrontButton (event, context) && !state.has (S::kLow) &&
		    scheme->getFrontZoneRect (state.eventRect, zone) && zone.intersects (visibleRect))
			scheme->drawFrontZone (port, state, zone);
		if (state.has (S::kSizeHandles) && hasSizeHandles () && cover == 0)
			for (int32 side = 1; side <= 2; side++)
				if (hasSizeHandle (event, side) && scheme->getSizeHandleRect (state.eventRect, side, zone) &&
				    zone.intersects (visibleRect))
					scheme->drawSizeHandle (port, state, zone);
		drawExtras (port, state);
	}
	scheme->endEvent (port, state);
	port.setClipRect (clip);
}

//------------------------------------------------------------------------
// Zones
//------------------------------------------------------------------------
bool MEventImage::getSizeHandleRect (const URect& eventRect, int32 side, URect& out)
{
	return MEventImageScheme::getInstance ()->getSizeHandleRect (eventRect, side, out);
}

bool MEventImage::getSplitZoneRect (const URect& eventRect, URect& out)
{
	return MEventImageScheme::getInstance ()->getSplitZoneRect (eventRect, out);
}

void MEventImage::drawSplitZone (UDrawPort& port, MEventDrawState& state)
{
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	URect zone;
	if (scheme->getSplitZoneRect (state.eventRect, zone) && zone.intersects (state.visibleRect))
		scheme->drawSplitZone (port, state, zone);
}

bool MEventImage::getNameRect (const URect& eventRect, URect& out)
{
	// The left edge is moved into view before the scheme places the name, so the name stays
	// readable when the event starts off screen: with an event from -200 and a view from 0, the
	// name is placed from 0.
	URect shown = eventRect;
	if (viewer)
	{
		URect visible;
		viewer->getShownRect (visible);
		shown.left = std::max (shown.left, visible.left);
	}
	return MEventImageScheme::getInstance ()->getNameRect (shown, out);
}

namespace
{
/** The zone tests' common part: the event's rectangle and the scheme's
 * zone of it hold the point. */
template <class ZoneOf>
bool pointInEventZone (MTimeView* viewer, const UPoint& where, MEvent* event, MContext* context, ZoneOf zoneOf)
{
	// An event its context refuses has no zones. The scheme is asked last, once the viewer has
	// given the event a rectangle.
	if (!viewer || !event || !context || timeviewmodel::contextRefusesEvent (context, event))
		return false;
	URect rect;
	if (!viewer->getEventRect (event, context, rect))
		return false;
	URect zone;
	return zoneOf (MEventImageScheme::getInstance (), rect, zone) && zone.contains (where);
}
} // namespace

bool MEventImage::hitRepeatHandle (const UPoint& where, MEvent* event, MContext* context)
{
	return pointInEventZone (viewer, where, event, context,
	                         [] (MEventImageScheme* s, const URect& r, URect& z) { return s->getRepeatHandleRect (r, z); });
}

bool MEventImage::hitMuteZone (const UPoint& where, MEvent* event, MContext* context)
{
	return pointInEventZone (viewer, where, event, context,
	                         [] (MEventImageScheme* s, const URect& r, URect& z) { return s->getMuteZoneRect (r, z); });
}

bool MEventImage::hitTakesZone (const UPoint& where, MEvent* event, MContext* context)
{
	// Repeats draw's conditions on the position lock and offersTakesButton, so a press is not
	// taken by a button those conditions keep off the screen. Change them in both places.
	if (!event || (event->getFlags () & MEvent::kPositionLocked) || !viewer ||
	    !viewer->hasFlag (MTimeView::kLayeredDrawing) || !offersTakesButton (event, context))
		return false;
	return pointInEventZone (viewer, where, event, context,
	                         [] (MEventImageScheme* s, const URect& r, URect& z) { return s->getTakesZoneRect (r, z); });
}

bool MEventImage::hitFrontZone (const UPoint& where, MEvent* event, MContext* context)
{
	if (!offersFrontButton (event, context))
		return false;
	return pointInEventZone (viewer, where, event, context,
	                         [] (MEventImageScheme* s, const URect& r, URect& z) { return s->getFrontZoneRect (r, z); });
}

bool MEventImage::isTakesContext (MEvent* event, MContext* context)
{
	// True inside a part, whatever the track, and otherwise on a lane track. isCoverable gives the
	// same answer.
	if (!event || !context)
		return false;
	MEvent* container = context->getContainer ();
	if (container && container->isPart ())
		return true;
	// A lane's row: its takes are the ones comped.
	MEvent* owner = context->getTrackEvent ();
	MTrackLink* link = owner ? owner->getTrackLink () : nullptr;
	return link && link->isLaneTrack ();
}

bool MEventImage::isCoverable (MEvent* event, MContext* context)
{
	return isTakesContext (event, context);
}

//------------------------------------------------------------------------
// Sizing edges
//------------------------------------------------------------------------
int32 MEventImage::hitTestSizeEdge (MContext* context, MEvent* event, const UPoint& where, URect* outEventRect)
{
	// Answers 0 for no edge, 1 for the left and 2 for the right one. Codes 5 and 6 also mean left
	// and right, but the grip is not at the event's real edge: the edge is scrolled out of view or
	// lies under another event.
	if (!viewer || !event || !context)
		return 0;
	// A context that is not a MEditContext skips the test for belonging to the viewer; the other
	// refusals still apply.
	auto* edit = dynamic_cast<MEditContext*> (context);
	if (timeviewmodel::contextRefusesEvent (context, event) || (edit && !viewer->containsContext (edit)) ||
	    !timeviewmodel::isEditableAt (event, context))
		return 0;
	// A position-locked event can be sized only in size mode 0.
	if (viewer->isSizeMode () != 0 && (event->getFlags () & MEvent::kPositionLocked))
		return 0;
	URect rect;
	if (!viewer->getEventRect (event, context, rect))
		return 0;
	// Written before the edges are tested, so the caller gets the rectangle even when the answer
	// is 0.
	if (outEventRect)
		*outEventRect = rect;
	URect visible;
	viewer->getShownRect (visible);

	URect handle;
	if (getSizeHandleRect (rect, 1, handle))
	{
		// If the event starts left of the view, the handle is moved to the view's edge and reports
		// 5. With an event from -40 and a view from 0, the grip sits at 0.
		int32 code = 1;
		if (rect.left < visible.left)
		{
			handle.moveTo (UPoint (visible.left, handle.top));
			code = 5;
		}
		if (handle.contains (where))
			return code;
		// Looks for a neighbour lying over the left edge by probing one handle width inside the
		// event, at mid height. If there is one, the strip just right of its end serves as the
		// grip: with a handle 8 wide and a neighbour ending at 100, x from 102 to 107 answers 5.
		if (where.y >= handle.top && where.y < handle.bottom)
		{
			MEvent* other = nullptr;
			MContext* otherContext = nullptr;
			URect otherRect;
			if (viewer->findEventsAt (UPoint (rect.left + handle.getWidth (), (rect.top + rect.bottom) / 2), other,
			                          otherContext) &&
			    other && other != event && !timeviewmodel::isPointEvent (other) &&
			    viewer->getEventRect (other, otherContext, otherRect) && where.x > otherRect.right + 1 &&
			    where.x < otherRect.right + handle.getWidth ())
				return 5;
		}
	}
	if (getSizeHandleRect (rect, 2, handle))
	{
		// The mirror of the left side: an end beyond the view moves the handle to the view's right
		// border and reports 6.
		int32 code = 2;
		if (rect.right > visible.right)
		{
			handle.moveTo (UPoint (visible.right - handle.getWidth (), handle.top));
			code = 6;
		}
		if (handle.contains (where))
			return code;
		// Here the neighbour is sought 10 pixels inside the right edge, and the grip is the strip
		// left of its start: with a handle 8 wide and a neighbour starting at 200, x from 193 to
		// 198 answers 6.
		if (where.y >= handle.top && where.y < handle.bottom)
		{
			MEvent* other = nullptr;
			MContext* otherContext = nullptr;
			URect otherRect;
			if (viewer->findEventsAt (UPoint (rect.right - 10, (rect.top + rect.bottom) / 2), other, otherContext) &&
			    other && other != event && !timeviewmodel::isPointEvent (other) &&
			    viewer->getEventRect (other, otherContext, otherRect) &&
			    where.x > otherRect.left - handle.getWidth () && where.x < otherRect.left - 1)
				return 6;
		}
	}
	// Events under 21 pixels in width or height get a second chance along their bottom 10 pixels,
	// where the handle rectangles gave no hit.
	if ((rect.getWidth () < 21 || rect.getHeight () < 21) && where.y >= rect.bottom - 10)
	{
		double minStart = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
		// If the start has no room to move, the whole bottom strip sizes the end, and the other
		// way round. The start is tested first, so with both fixed the answer is 2.
		if (event->getEditLimits (*context, true, minStart, maxStart, minEnd, maxEnd))
		{
			if (std::fabs (maxStart - minStart) < 1e-4)
				return 2;
			if (std::fabs (maxEnd - minEnd) < 1e-4)
				return 1;
		}
		// A narrow event gives 18 percent of its width to each edge, cut to whole pixels: width 20
		// gives 3, width 5 gives 0, leaving just the edge pixel itself. The right edge is tested
		// first and wins where both match.
		const int32 zone = rect.getWidth () < 21 ? int32 (rect.getWidth () * 0.18) : 2;
		if (where.x >= rect.right - zone && where.x <= rect.right)
			return 2;
		if (where.x >= rect.left && where.x <= rect.left + zone)
			return 1;
	}
	return 0;
}

int32 MEventImage::hitSizeZone (const UPoint& where)
{
	if (!viewer)
		return 0;
	// A selection of another kind than objects, such as a range, turns edge sizing off; having no
	// selection does not.
	if (GSelection* selection = viewer->getSelection (); selection && selection->getKind () != GSelection::kObjects)
		return 0;
	MEvent* event = nullptr;
	MContext* context = nullptr;
	if (!findEvent (where, event, context) || timeviewmodel::isPointEvent (event))
		return 0;
	return hitTestSizeEdge (context, event, where, nullptr);
}

bool MEventImage::hitAdjacentBorder (const UPoint& where, MEvent*& left, MEvent*& right, MContext*& context)
{
	// Finds two events that meet under the pointer: first the one starting there, then, going
	// backwards, one that ends where it starts. The two come as a pair or not at all, but context
	// may be set even when the answer is false.
	left = right = nullptr;
	context = nullptr;
	if (!viewer || viewer->hasFlag (MTimeView::kSimpleDrawing))
		return false;
	MEditContext* current = viewer->getContext ();
	context = current;
	if (!current)
		return false;
	MAccessor* iterator = viewer->createEventIterator (0, current);
	if (!iterator)
		return false;
	// Starts the search 6 pixels left of the pointer instead of at the first event. The iterator
	// works in the context's local time, hence the conversion.
	iterator->seek (current->toLocalTime (secondsAtPixel (viewer, where.x - 6)));
	auto usable = [&] (MEvent* e) { return e && timeviewmodel::isEditableAt (e, current) && !e->testFlag4 (); };
	while (!iterator->isDone () && !right)
	{
		MEvent* event = iterator->next ();
		URect rect;
		if (!usable (event) || !viewer->getEventRect (event, current, rect))
			continue;
		// Relies on events coming in order of their start: once one begins more than 6 pixels
		// right of the pointer, no later one can match.
		if (rect.left > where.x + 6)
			break;
		// The start has to be within 2 pixels of the pointer, and the pointer within the event's
		// height.
		if (std::abs (rect.left - where.x) < 3 && where.y >= rect.top && where.y < rect.bottom)
			right = event;
	}
	if (right)
	{
		iterator->setCurrent (right);
		iterator->previous ();
		const double start = current->getGlobalStart (right);
		// Walks back until an event ends within 0.01 of the right one's start, in global time, and
		// lies in the pointer's row. Others are passed over, since longer or stacked events can
		// come in between.
		while (!left)
		{
			MEvent* event = iterator->previous ();
			if (!event)
				break;
			URect rect;
			if (usable (event) && std::fabs (current->getGlobalEnd (event) - start) < 0.01 &&
			    viewer->getEventRect (event, current, rect) && where.y >= rect.top && where.y < rect.bottom)
				left = event;
		}
	}
	// The iterator belongs to this method; the loops above leave by break and not by return, so
	// this release is reached.
	iterator->release ();
	if (!left)
		right = nullptr;
	return left != nullptr;
}

//------------------------------------------------------------------------
// Mouse and cursor
//------------------------------------------------------------------------
bool MEventImage::onMouseMove (const UPoint& where)
{
	const bool answer = updateCursor (where);
	if (!viewer)
		return answer;
	// The cross-hair belongs to the enclosing viewer if there is one. The point then goes through
	// window coordinates, because the two views have different origins.
	if (GViewer* outer = findEnclosingViewer (viewer))
	{
		UPoint inOuter = where;
		viewer->localToWindow (inOuter);
		outer->windowToLocal (inOuter);
		outer->updateCrossHair (inOuter);
	}
	else
		viewer->updateCrossHair (where);
	return answer;
}

bool MEventImage::onMouseLeave (const UPoint& where)
{
	GTool* tool = viewer ? viewer->getTool () : nullptr;
	// Clears a sizing state left from the last move, so the tool does not come back with a size
	// cursor; this has to precede getCursor, which is asked next.
	if (tool && tool->getToolFlags () & timeviewmodel::kToolSizesEvents)
		tool->setCursorType (0);
	if (tool && viewer)
		viewer->setCursor (tool->getCursor (where));
	return true;
}

bool MEventImage::updateCursor (const UPoint& where)
{
	// The checks run in order of priority and the first that applies returns true. False means
	// that no zone applied and the tool's own cursor was set, or that there is no tool.
	GTool* tool = viewer ? viewer->getTool () : nullptr;
	if (!tool)
		return false;
	const int32 mask = eventImageModifiers ();
	const bool selectTool = timeviewmodel::isSelectTool (tool);
	const bool rangeTool = timeviewmodel::isRangeTool (tool);
	const bool keepsState = (tool->getToolFlags () & timeviewmodel::kToolSizesEvents) != 0;
	auto set = [this] (const char8* name) {
		viewer->setCursorByName (name);
		return true;
	};
	// The transient cross-hair belongs to the pencil and the scissors: any
	// other answer switches it off, else it stays drawn over the arrow, a
	// size or a slip cursor once Option or the split modifier is let go or
	// the pointer moves on.
	struct CrossHairOnReturn
	{
		// The destructor runs at each return below this point, so a branch that wants the
		// cross-hair sets shown before it returns.
		GTool* tool;
		bool shown = false;
		~CrossHairOnReturn () { tool->setTransientCrossHair (shown); }
	} crossHair {tool};
	MEvent* event = nullptr;
	MContext* context = nullptr;
	bool split = false;
	if (selectTool)
	{
		// Needs modifier 4 alone, while the pencil below accepts 2 along with others.
		if (isPartContext () && mask == 4)
			return set ("speaker");
		findEvent (where, event, context);
		split = event && context && isEditModifierHeld ("Split Event");
	}
	if (selectTool && !event && (mask & 2))
	{
		// A cursor set by name bypasses the tool's cursor type. The type therefore goes to 6,
		// which the sizing step further down does not use; that step sets 0, 1 or 5.
		if (keepsState)
			tool->setCursorType (6);
		set ("pencil");
		crossHair.shown = true;
		return true;
	}
	if (rangeTool)
		findEvent (where, event, context);
	if ((selectTool || rangeTool) && event && isEditModifierHeld ("Slip Event") && allowsSlip (event, context))
	{
		if (keepsState)
			tool->setCursorType (6);
		return set ("slipEvent");
	}
	if (keepsState && viewer->getSelection () && viewer->getSelection ()->getKind () == GSelection::kObjects)
	{
		// Simple drawing has no size zones, so the code stays 0 and the type returns to 0.
		const int32 code = viewer->hasFlag (MTimeView::kSimpleDrawing) ? 0 : hitSizeZone (where);
		const int32 repeat = getSizeObjectsModifier ("Repeat Event");
		// Type 5 needs the right edge itself and exactly the repeat modifier. A right edge that
		// answers 6 gives the plain sizing type 1 even with the modifier held.
		const int32 state = code == 2 && repeat != 0 && repeat == tool->getModifiers () ? 5 : code != 0 ? 1 : 0;
		// The cursor is set only when setCursorType answers true; over an edge the method returns
		// true either way, which keeps the later checks from replacing the cursor.
		if (tool->setCursorType (state))
		{
			if (state == 1)
				set (viewer->isSizeMode () == 2 ? "curWarpContent" : "size-horizontal");
			else
				viewer->setCursor (tool->getCursor (where));
		}
		if (code != 0)
			return true;
	}
	if (split)
	{
		if (keepsState)
			tool->setCursorType (6);
		// Falls back to the second name if the first cursor cannot be set.
		if (!viewer->setCursorByName ("curMoveScissors"))
			viewer->setCursorByName ("scissor");
		crossHair.shown = true;
		return true;
	}
	if (selectTool && (getEventImageOptions () & kEventFrontZone) && hitFrontZone (where, event, context))
		return set ("pointhand");
	if (hasTakesZone () && (tool->getToolFlags () & timeviewmodel::kToolTakes) && hitTakesZone (where, event, context))
		return set ("pointhand");
	MEvent* leftEvent = nullptr;
	MEvent* rightEvent = nullptr;
	MContext* borderContext = nullptr;
	if (selectTool && hasBorderSizing () && hitAdjacentBorder (where, leftEvent, rightEvent, borderContext))
		return set ("split-horizontal");
	viewer->setCursor (tool->getCursor (where));
	return false;
}

//------------------------------------------------------------------------
// Tool dispatch
//------------------------------------------------------------------------
GManipulator* MEventImage::createManipulator (GTool* tool, const UPoint& where)
{
	// Returns the first manipulator that claims the press, or null if none does. A
	// GNullManipulator is returned where the press is already dealt with, so that it is not taken
	// for an unclaimed one.
	if (!tool || !viewer)
		return nullptr;
	const int32 mask = eventImageModifiers ();
	const bool selectTool = timeviewmodel::isSelectTool (tool);
	const bool rangeTool = timeviewmodel::isRangeTool (tool);
	MEvent* event = nullptr;
	MContext* context = nullptr;
	if (selectTool)
	{
		findEvent (where, event, context);
		// If no draw manipulator comes back, the press goes on to the later checks.
		if (!event && (mask & 2))
			if (GManipulator* drawn = createDrawManipulator (tool, where, mask))
				return drawn;
		if (event && isEditModifierHeld ("Split Event"))
		{
			UController* controller = UController::instance ();
			// Splits on a click only. When a drag is detected, the press falls through, so the
			// same modifier can still lead to slipping or sizing.
			if (controller && !controller->detectDrag ())
			{
				splitAt (event, context, where, false, true, !isPartContext ());
				return new GNullManipulator (true);
			}
		}
	}
	if (tool->isTypeOf ("GDrawTool"))
		if (GManipulator* drawn = createDrawManipulator (tool, where, mask))
			return drawn;
	if (tool->isTypeOf ("GLineTool"))
		return new GNullManipulator (false);
	if (rangeTool && !event)
		findEvent (where, event, context);
	if ((selectTool || rangeTool) && event && isEditModifierHeld ("Slip Event") && allowsSlip (event, context))
		return createSlipManipulator (tool, where);
	// Comes before the front and takes zones, so where a size handle overlaps one of them the
	// handle wins.
	if (GManipulator* sizing = createSizeManipulator (tool, where))
		return sizing;
	if (selectTool && (getEventImageOptions () & kEventFrontZone) && hitFrontZone (where, event, context))
	{
		// The front button and the takes menu act at the press itself; the null manipulator just
		// uses up the rest of the gesture.
		toggleFront (event, context);
		return new GNullManipulator (true);
	}
	if (hasTakesZone () && (tool->getToolFlags () & timeviewmodel::kToolTakes) && hitTakesZone (where, event, context))
	{
		showTakesMenu (event, context);
		return new GNullManipulator (true);
	}
	MEvent* leftEvent = nullptr;
	MEvent* rightEvent = nullptr;
	MContext* borderContext = nullptr;
	// Tested last, so a shared border is offered only where no size handle or button has taken the
	// press.
	if (selectTool && hasBorderSizing () && hitAdjacentBorder (where, leftEvent, rightEvent, borderContext))
		return createBorderManipulator (tool, where, leftEvent, rightEvent, borderContext);
	return nullptr;
}
