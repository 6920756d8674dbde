#include "editors/timeviews/meventimagescheme.h"

#include "core/fstring.h"
#include "core/singleton.h"
#include "editors/eventedit/meditsettings.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/peventcolors.h"
#include "editors/timeviews/pnodesizing.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/meventoverlapdata.h"
#include "framework/edit/gtool.h"
#include "model/context/mcontext.h"
#include "model/context/moverlaporder.h"
#include "model/data/mevent.h"
#include "model/data/mmodelrevision.h"
#include "model/math/mranges.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskincolor.h"
#include "ui/graphics/utextshortening.h"
#include "ui/graphics/utexture.h"

#include <algorithm>
#include <vector>

namespace
{

MEventImageScheme* currentEventImageScheme = nullptr;
int32 eventDataColorMode = 1;

/** A process-wide skin colour: made on first use, released at exit; after
 * the release its fallback answers. */
const UColor& schemeSkinColorIn (FObject*& slot, const char8* name, int fallback)
{
	if (!slot)
	{
		if (singletonsReleased ())
		{
			static UColor late;
			late = UColor (fallback);
			return late;
		}
		slot = new USkinColor (name, fallback);
		registerSingleton (&slot);
	}
	return *static_cast<USkinColor*> (slot);
}

FObject* selectionColorSlot = nullptr;
FObject* selectionMuteColorSlot = nullptr;
FObject* mutedBackColorSlot = nullptr;

/** The skin bitmaps of this module (made on first use, released at exit). */
UBitmap* schemeSkinBitmap (FObject*& slot, const char8* name)
{
	if (!slot)
	{
		if (singletonsReleased ())
			return nullptr;
		slot = new USkinBitmap (name);
		registerSingleton (&slot);
	}
	auto* bitmap = static_cast<USkinBitmap*> (slot);
	return bitmap->getWidth () > 0 ? bitmap : nullptr;
}

FObject* normalShaderSlot = nullptr;
FObject* selectShaderSlot = nullptr;

/** The two name fonts, copied from the UI scheme once. */
FObject* nameFontSlots[2] = {};

UFont* schemeNameFont (bool small)
{
	FObject*& slot = nameFontSlots[small ? 1 : 0];
	if (!slot)
	{
		if (singletonsReleased ())
			return nullptr;
		auto* font = new UFont;
		if (UScheme* scheme = UScheme::getCurrent ())
			*font = scheme->getFont (small ? 6 : 5);
		slot = font;
		registerSingleton (&slot);
	}
	return static_cast<UFont*> (slot);
}

USkinCoord& trackRowHeightCoord ()
{
	static USkinCoord coord ("trackRowHeight", 20);
	return coord;
}

/** Fills and tinted copies keyed by their colour, made once per colour;
 * drawing asks them for every event, so nothing is made per event. */
class SchemeBitmapCache : public FObject
{
public:
	struct Entry
	{
		const UBitmap* source;
		uint32 argb;
		UBitmap* bitmap;
	};
	std::vector<Entry> entries;

	~SchemeBitmapCache () override
	{
		for (Entry& entry : entries)
			if (entry.bitmap)
				entry.bitmap->release ();
	}
	static SchemeBitmapCache* get ()
	{
		static FObject* slot = nullptr;
		if (!slot)
		{
			if (singletonsReleased ())
				return nullptr;
			slot = new SchemeBitmapCache;
			registerSingleton (&slot);
		}
		return static_cast<SchemeBitmapCache*> (slot);
	}
	template <class Make> UBitmap* find (const UBitmap* source, uint32 argb, Make make)
	{
		for (const Entry& entry : entries)
			if (entry.source == source && entry.argb == argb)
				return entry.bitmap;
		entries.push_back ({source, argb, make ()});
		return entries.back ().bitmap;
	}
};

/** The name band: one rectangle of the event's colour at 75 % (what a
 * 75 % bitmap of the colour tiled over it would show). */
void fillNameBand (UDrawPort& port, const UColor& back, const URect& band)
{
	UColor translucent (back);
	translucent.alpha = uint16 ((((back.alpha >> 8) * 3 + 2) / 4) << 8);
	port.setBrush (UBrush (translucent));
	port.drawRect (band);
}

/** A state bitmap in the text colour. */
UBitmap* tintedStateBitmap (UBitmap* source, const UColor& tint)
{
	SchemeBitmapCache* cache = SchemeBitmapCache::get ();
	if (!cache || !source)
		return source;
	return cache->find (source, tint.getARGB (), [&] () -> UBitmap* {
		auto* copy = new UBitmap (*source);
		copy->tint (tint, 1.f);
		return copy;
	});
}

URect intersectRects (const URect& a, const URect& b)
{
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

/** An event's siblings in its list, by start (their list's own time),
 * each with its place in the list and the longest sibling's length: the
 * siblings meeting an event's time are found by a search instead of a walk
 * of the whole list, once per named event drawn (a track of 100 takes was
 * 100 look-ups a name, 10,000 events 1,000,000 a draw). Kept for one list
 * and context while the model's revision holds; drawing is on the main
 * thread only. */
struct SiblingIndex
{
	struct Entry
	{
		double start;
		double end;
		MEvent* event;
		int32 place;
	};
	const void* list = nullptr;
	MContext* context = nullptr;
	uint64 revision = 0;
	std::vector<Entry> byStart;
	double longest = 0.;

	/** The index of the event's list; built again where asked (an event
	 * of a list with no parent node is not told apart by its list). */
	static SiblingIndex& of (MEvent* event, MContext* context, bool again = false)
	{
		static SiblingIndex index;
		const void* list = event->getParentNode ();
		const uint64 now = modelRevision ();
		if (!again && index.list == list && index.context == context && index.revision == now &&
		    !index.byStart.empty ())
			return index;
		index.list = list;
		index.context = context;
		index.revision = now;
		index.byStart.clear ();
		index.longest = 0.;
		MEvent* first = event;
		while (MEvent* previous = FCast<MEvent> (first->getPrevious ()))
			first = previous;
		int32 place = 0;
		for (MEvent* e = first; e; e = FCast<MEvent> (e->getNext ()))
		{
			const double start = e->getStart ();
			const double end = context->getLocalEnd (e);
			index.byStart.push_back ({start, end, e, place++});
			index.longest = std::max (index.longest, end - start);
		}
		std::stable_sort (index.byStart.begin (), index.byStart.end (),
		                  [] (const Entry& a, const Entry& b) { return a.start < b.start; });
		return index;
	}
};

/** The events stacked above this one across its name's row (a take
 * recorded over part of another) decide where its name goes: one that
 * hides the name's start moves the name to its right edge, where the
 * take is seen again (one after another when several do); the first one
 * that begins further right ends the name (`MEventDrawState::nameLimit`,
 * answered). name is the name box, moved in place. Takes keep their list
 * by priority, not by start: the siblings meeting the event's time are
 * found in the list's index by start, and each is placed by its place in
 * the list. */
int32 coveredNameLimit (MTimeView* view, MEvent* event, MContext* context, URect& name)
{
	int32 limit = MEventDrawState::kNoNameLimit;
	if (!view || !event || !context)
		return limit;
	if (!event->getPrevious () && !event->getNext ())
		return limit;
	const MOverlapOrder& order = MOverlapOrder::current ();
	const int32 textLeft = name.left + 4;
	std::vector<std::pair<int32, int32>> covers; // left and right on the name's row
	auto over = [&] (MEvent* other) {
		URect rect;
		if (event->isCrossfadePartner (other) || !view->getEventRect (other, context, rect) ||
		    rect.top >= name.bottom || rect.bottom <= name.top || rect.right <= textLeft)
			return;
		covers.emplace_back (rect.left, rect.right);
	};
	auto settle = [&] () {
		std::sort (covers.begin (), covers.end ());
		int32 left = name.left;
		for (const auto& [coverLeft, coverRight] : covers)
		{
			if (coverRight <= left + 4)
				continue;
			if (coverLeft <= left + 4)
			{
				// It hides where the text would start: the name starts
				// past it, as a name starts past the event's own edge.
				left = std::max (left, coverRight + 1);
				continue;
			}
			limit = coverLeft;
			break;
		}
		const int32 by = left - name.left;
		name.left += by;
		name.right += by;
		return limit;
	};
	// Siblings compare in their list's own time: no conversion per neighbour.
	const double start = event->getStart ();
	const double end = context->getLocalEnd (event);
	using Entry = SiblingIndex::Entry;
	const SiblingIndex* index = &SiblingIndex::of (event, context);
	std::vector<Entry>::const_iterator first;
	int32 own = -1;
	auto place = [&] () {
		// Every sibling meeting [start, end) starts after start - longest.
		const double from = start - index->longest - MEventOverlapData::kTolerance;
		first = std::lower_bound (index->byStart.begin (), index->byStart.end (), from,
		                          [] (const Entry& e, double t) { return e.start < t; });
		for (auto it = first; it != index->byStart.end () && it->start <= start; ++it)
			if (it->event == event)
				return it->place;
		return -1;
	};
	own = place ();
	if (own < 0)
	{
		index = &SiblingIndex::of (event, context, true);
		own = place ();
		if (own < 0)
			return limit;
	}
	for (auto it = first; it != index->byStart.end () && it->start < end - MEventOverlapData::kTolerance; ++it)
	{
		if (it->event == event || it->end <= start + MEventOverlapData::kTolerance)
			continue;
		// One starting with it and neither above the other is drawn after
		// it when it follows in the list.
		const bool above = it->place > own ? order.isBelow (event, it->event) || order.isTie (event, it->event)
		                                   : order.isBelow (event, it->event);
		if (above)
			over (it->event);
	}
	return settle ();
}

} // namespace

//------------------------------------------------------------------------
// The current scheme
//------------------------------------------------------------------------
MEventImageScheme* MEventImageScheme::getInstance ()
{
	if (!currentEventImageScheme)
		currentEventImageScheme = new MEventImageScheme;
	return currentEventImageScheme;
}

void setEventImageScheme (MEventImageScheme* scheme)
{
	if (scheme == currentEventImageScheme)
		return;
	delete std::exchange (currentEventImageScheme, scheme);
}

MEventImageScheme* peekEventImageScheme ()
{
	return currentEventImageScheme;
}

int32 getDataColorMode ()
{
	return eventDataColorMode;
}

void setDataColorMode (int32 mode)
{
	eventDataColorMode = mode;
}

const UColor& getSelectionColor ()
{
	return schemeSkinColorIn (selectionColorSlot, "mtvSelectionColor", 12);
}

const UColor& getSelectionMuteColor ()
{
	return schemeSkinColorIn (selectionMuteColorSlot, "mtvSelectionMuteColor", 13);
}

const UColor& getMutedBackColor ()
{
	return schemeSkinColorIn (mutedBackColorSlot, "mtvMutedBackColor", 6);
}

const UColor& eventSkinColor (FObject*& slot, const char8* name, int fallbackIndex)
{
	return schemeSkinColorIn (slot, name, fallbackIndex);
}

int32 getTrackRowHeight ()
{
	return trackRowHeightCoord ().get ();
}

//------------------------------------------------------------------------
// The default scheme
//------------------------------------------------------------------------
bool MEventImageScheme::isLight (const UColor& color)
{
	return (0.299 * color.red + 0.587 * color.green + 0.114 * color.blue) / 65536. > 0.5;
}

UColor MEventImageScheme::textColorFor (const MEventDrawState& state)
{
	const bool light = isLight (state.color (MEventDrawState::kBackColor));
	return UColor (!light && !state.has (MEventDrawState::kMuted) ? 1 : 0);
}

UColor MEventImageScheme::getEventColor (MEvent* event, MContext* context)
{
	UColor own;
	if (findEventObjectColor (own, event, context) && (own.red || own.green || own.blue))
		return own;
	return getDefaultEventColor ();
}

UColor MEventImageScheme::getDefaultEventColor ()
{
	if (drawPasses > 0 && passDefaultKnown)
		return passDefault;
	UColor found (7);
	if (UScheme* scheme = UScheme::getCurrent ())
	{
		UColor skin;
		if (scheme->getNamedColor ("eventBackDefault", skin))
			found = skin;
	}
	if (drawPasses > 0)
	{
		passDefault = found;
		passDefaultKnown = true;
	}
	return found;
}

void MEventImageScheme::beginDrawPass ()
{
	if (drawPasses++ == 0)
		passDefaultKnown = false;
}

void MEventImageScheme::endDrawPass ()
{
	if (drawPasses > 0 && --drawPasses == 0)
		passDefaultKnown = false;
}

void MEventImageScheme::computeColors (MEventDrawState& state)
{
	using S = MEventDrawState;
	const bool muted = state.has (S::kMuted);
	const bool selected = state.has (S::kSelected);
	MTimeView* view = state.image ? state.image->getViewer () : nullptr;
	const bool dataColors = view && view->hasFlag (MTimeView::kDataColors);
	state.color (S::kBackColor) = muted ? UColor (9) : getEventColor (state.event, state.context);
	state.color (S::kFrameColor) = UColor (selected ? (muted ? 13 : 12) : (muted ? 7 : 9));
	state.color (S::kInnerFrameColor) = UColor (5);
	state.color (S::kLightColor) = UColor (7);
	state.color (S::kDataFillColor) = UColor (dataColors || muted ? 9 : 31);
	state.color (S::kDataLineColor) = UColor (dataColors ? 9 : 0);
	state.color (S::kCurveColor) = UColor (selected ? 12 : 0);
	state.color (S::kHandleColor) = UColor (selected ? 12 : 0);
	state.color (S::kTextColor) = textColorFor (state);
}

bool MEventImageScheme::getDataRect (const URect& eventRect, URect& out)
{
	out = URect (eventRect.left, eventRect.top + 1, eventRect.right, eventRect.bottom - 2);
	return true;
}

bool MEventImageScheme::drawsEventData (MEvent* event)
{
	return !(event && event->isPart ());
}

bool MEventImageScheme::beginEvent (UDrawPort& port, MEventDrawState& state)
{
	using S = MEventDrawState;
	const bool muted = state.has (S::kMuted);
	if (state.has (S::kSelected))
		port.setPen (UPen (muted ? getSelectionMuteColor () : getSelectionColor ()));
	else if (muted)
	{
		const UColor* pen = getMutedPenColor ();
		port.setPen (pen ? UPen (*pen) : UPen (7));
	}
	else
		port.setPen (UPen (0));
	port.frameRect (state.eventRect);
	const URect inner (state.eventRect.left + 1, state.eventRect.top + 1, state.eventRect.right - 1,
	                   state.eventRect.bottom - 1);
	if (inner.getWidth () < 1)
		return false;
	port.setBrush (UBrush (muted ? getMutedBackColor () : state.color (S::kBackColor)));
	port.drawRect (inner);
	return true;
}

namespace {

/** Whether a name fits a box of the room's width whole, judged as the
 * shortener judges it: below 90 pixels by letters, every digit measured as
 * the font's widest, so that takes whose names differ only in their
 * numbers stay whole or shorten alike (a font's narrow "1"s kept
 * "Track 001_01" whole beside "Trck002_01"). The width is the name's. */
bool nameFitsWhole (UDrawDevice& port, const char16* name, int32 width, int32 room)
{
	if (width > room)
		return false;
	return room >= 90 || getEvenDigitWidth (port, name) <= room;
}

} // namespace

int32 fitEventName (UDrawDevice& port, String& name, int32 left, int32 right)
{
	// A name that fits stays whole, judged as the shortener judges it (a
	// narrow box by letters: its even digits decide).
	const int32 whole = port.getStringWidth (name.text16 ());
	if (nameFitsWhole (port, name.text16 (), whole, right - left))
		return whole;
	// Shortened as the info line shortens the take's name (its "fit-string"
	// field), to the whole name box: a part of the event redrawn alone
	// (the cursor's strip) gives the same text as the whole.
	shortenText (port, name, URect (left, 0, right, 1), kShortenByWidth);
	return port.getStringWidth (name.text16 ());
}

void MEventImageScheme::drawEvent (UDrawPort& port, MEventDrawState& state)
{
	using S = MEventDrawState;
	URect clip;
	port.getClipRect (clip);
	const URect& r = state.eventRect;
	if (state.has (S::kNameShown))
	{
		// A take stacked over part of this one hides what lies under it:
		// the name keeps to the part that is seen.
		const int32 nameRight = std::min (r.right - 2 - state.bitmapWidth, state.nameLimit - 2);
		URect box = intersectRects (URect (r.left + 2, r.top + 2, nameRight, r.bottom - 2), clip);
		if (!box.isEmpty ())
		{
			port.setClipRect (box);
			if (state.nameFont)
			{
				URect band = intersectRects (intersectRects (state.nameRect, state.updateRect), state.visibleRect);
				if (!band.isEmpty ())
					fillNameBand (port, state.color (S::kBackColor), band);
				port.setFont (*state.nameFont);
			}
			const char16* name = state.event ? state.event->getNodeName () : nullptr;
			if (name && *name && nameRight > state.nameRect.left + 4)
			{
				// A name that fits is drawn as it is (no copy per event).
				int32 width = port.getStringWidth (name);
				if (nameFitsWhole (port, name, width, nameRight - (state.nameRect.left + 4)))
					port.drawString (name, state.nameRect, kTextLeft, 4);
				else
				{
					String shown (name);
					width = fitEventName (port, shown, state.nameRect.left + 4, nameRight);
					port.drawString (shown.text16 (), state.nameRect, kTextLeft, 4);
				}
				state.textRect = state.nameRect;
				state.textRect.right = state.nameRect.left + width;
			}
		}
	}
	if (state.bitmapWidth != 0)
	{
		port.setClipRect (intersectRects (r, clip));
		const URect strip (r.right - 2 - state.bitmapWidth, r.top + 2, r.right - 2, r.top + 19);
		const URect band = intersectRects (strip, state.visibleRect);
		if (!band.isEmpty ())
			fillNameBand (port, state.color (S::kBackColor), band);
		int32 right = r.right - 2;
		for (int32 i = 0; i < state.bitmaps.count; i++)
		{
			UBitmap* bitmap = state.bitmaps.items[i];
			const int32 width = bitmap->getWidth ();
			UBitmap* shown = tintedStateBitmap (bitmap, state.color (S::kTextColor));
			port.drawBitmap (shown, UPoint (right - width, r.top + 2), 0);
			right -= width;
		}
	}
	port.setClipRect (clip);
}

void MEventImageScheme::drawOverlapEntry (UDrawPort& port, MEventDrawState& state, const MRanges& ranges)
{
	if (ranges.isEmpty ())
		return;
	const bool plain = usesPlainOverlapStyle ();
	URect band = state.dataRect;
	if (plain)
	{
		band.left += 1;
		band.right -= 1;
		port.setBrush (UBrush (9));
	}
	else
	{
		band.left += 2;
		band.right -= 1;
		band.top += 2;
		band.bottom -= 2;
	}
	band = intersectRects (band, state.updateRect);
	UBitmap* shader = state.has (MEventDrawState::kSelected) ? schemeSkinBitmap (selectShaderSlot, "bmOverlapEventSelectShader")
	                                                          : schemeSkinBitmap (normalShaderSlot, "bmOverlapEventNormalShader");
	for (int32 i = 0; i < ranges.count (); i++)
	{
		double from = 0., to = 0.;
		if (!ranges.getRange (i, from, to))
			continue;
		URect span (std::max (band.left, int32 (from)), band.top, std::min (band.right, int32 (to)), band.bottom);
		if (span.isEmpty ())
			continue;
		if (plain)
			port.drawRect (intersectRects (span, state.updateRect));
		else if (shader)
			drawBitmapTiledAligned (port, shader, span, UPoint (0, 0));
	}
}

bool MEventImageScheme::getSizeHandleRect (const URect& eventRect, int32 side, URect& out)
{
	constexpr int32 kBox = 10;
	const int32 left = side == 1 ? eventRect.left : eventRect.right - kBox;
	out = URect (left + 1, eventRect.bottom - kBox + 1, left + kBox - 1, eventRect.bottom - 1);
	const int32 size = out.getWidth ();
	return eventRect.getHeight () >= 2 * size && eventRect.getWidth () > 2 * size;
}

void MEventImageScheme::drawSizeHandle (UDrawPort& port, MEventDrawState& state, const URect& rect)
{
	port.setBrush (UBrush (state.has (MEventDrawState::kMuted) ? getSelectionMuteColor () : getSelectionColor ()));
	port.drawRect (rect);
}

bool MEventImageScheme::collectEventBitmaps (MEvent* event, MContext* context, MEventBitmapList& list)
{
	if (!event)
		return false;
	if (event->isLocked () || timeviewmodel::contextRefusesEdits (context, event))
		list.add (MEventImage::getStateBitmap ("bmEventLocked"));
	if (timeviewmodel::isSharedData (event))
		list.add (MEventImage::getStateBitmap ("bmEventShared"));
	if (event->getFlags () & MEvent::kGrouped)
		list.add (MEventImage::getStateBitmap ("bmEventGrouped"));
	return !list.isEmpty ();
}

//------------------------------------------------------------------------
// Preparing the draw state
//------------------------------------------------------------------------
int32 pinnedNameLeft (const URect& eventRect, const URect& visibleRect)
{
	if (!visibleRect.isEmpty () && visibleRect.left > eventRect.left && visibleRect.left < eventRect.right)
		return visibleRect.left;
	return eventRect.left;
}

void prepareEventDrawState (MEventDrawState& state, MEventImageScheme* scheme, const URect& eventRect,
                            const URect& updateRect, const URect& visibleRect)
{
	using S = MEventDrawState;
	MEvent* event = state.event;
	MEventImage* image = state.image;
	MTimeView* view = image ? image->getViewer () : nullptr;
	state.eventRect = eventRect;
	if (state.eventRect.getWidth () < 1)
		state.eventRect.right = state.eventRect.left + 1;
	state.updateRect = updateRect;
	state.visibleRect = visibleRect;
	const URect& r = state.eventRect;

	state.set (S::kSpecialEvent, event && event->testFlag4 ());
	const bool eventSelected = event && event->isSelected ();
	state.set (S::kSelected, view && view->hasFlag (MTimeView::kSelectionShown) && eventSelected);

	const int32 height = r.getHeight ();
	const int32 width = r.getWidth ();
	state.set (S::kSmall, height < getTrackRowHeight () - 2);
	state.set (S::kLow, height < 20);
	state.set (S::kNarrow, width < 8);

	const char16* name = event ? event->getNodeName () : nullptr;
	if (getEventDisplaySetting (kShowEventNames) && name && *name)
		if (UFont* font = schemeNameFont (state.has (S::kSmall)))
		{
			state.nameFont = font;
			URect bounds;
			font->getStringBounds (name, bounds);
			state.set (S::kNameShown, true);
			const int32 left = view && view->pinsEventNames () ? pinnedNameLeft (r, visibleRect) : r.left;
			state.nameRect = URect (left + 1, r.top + 1, left + 1 + bounds.getWidth () + 8, r.top + 1 + 18);
			state.nameLimit = coveredNameLimit (view, event, state.context, state.nameRect);
		}

	state.bitmapWidth = 0;
	if (scheme->collectEventBitmaps (event, state.context, state.bitmaps))
	{
		int32 sum = 0;
		for (int32 i = 0; i < state.bitmaps.count; i++)
			sum += state.bitmaps.items[i]->getWidth ();
		state.bitmapWidth = 4 + sum;
	}

	state.set (S::kHasDataRect, scheme->getDataRect (r, state.dataRect));
	state.set (S::kMuted, (event && event->isMuted ()) || state.has (S::kForceMuted));

	const bool hoverHighlight = image && image->isHoverHighlight ();
	const bool hovered = hoverHighlight ? r == image->getHoverRect () : true;
	state.set (S::kHovered, hovered);
	const bool hoverRedraw = image && image->isHoverRedraw ();
	state.set (S::kMouseInView, hoverRedraw ? (image->getHoverState () & 1) != 0 : true);

	const bool accepted = !timeviewmodel::contextRefusesEvent (state.context, event);
	state.set (S::kAccepted, accepted);
	if (accepted)
	{
		state.set (S::kCurvesShown, timeviewmodel::showsVolumeCurvesAlways () || (hoverHighlight && hovered) || eventSelected);
		state.set (S::kHandlesAllowed, !(hoverHighlight && !hovered));
		GTool* tool = view ? view->getTool () : nullptr;
		const bool selectTool = tool && tool->isTypeOf ("GSelectTool");
		if (state.has (S::kHandlesAllowed) && !state.has (S::kLow))
		{
			const bool marked = hoverHighlight ? hovered : eventSelected;
			const int32 toolFlags = tool ? tool->getToolFlags () : 0;
			state.set (S::kSizeHandles, marked && (toolFlags & timeviewmodel::kToolSizesEvents) &&
			                               timeviewmodel::isEditableAt (event, state.context));
			state.set (S::kTakesButton, marked && image && image->hasTakesZone () && (toolFlags & timeviewmodel::kToolTakes));
			if (marked && image && image->hasSplitZone () && (toolFlags & timeviewmodel::kToolSplit))
				state.set (S::kSplitZone, true);
			if (marked && image && image->hasMuteZone () && (toolFlags & timeviewmodel::kToolMute))
				state.set (S::kMuteButton, true);
			if (marked && image && image->hasRepeatHandle () && (toolFlags & timeviewmodel::kToolRepeat))
				state.set (S::kRepeatHandle, true);
			if ((getEventImageOptions () & kEventFrontZone) && selectTool)
				state.set (S::kFrontButton, (getEventImageOptions () & kEventHoverRedraw) ? hovered : eventSelected);
			if (state.has (S::kCurvesShown) && selectTool)
				state.set (S::kSelectToolEmphasis, (hoverHighlight && hovered) || eventSelected);
		}
	}
	state.set (S::kSelectedEditing, view && view->hasFlag (MTimeView::kManipulatorOpen) && eventSelected);

	MEventOverlapData* overlap = view ? view->getOverlapData () : nullptr;
	const int32 overlapMode = getEventDisplaySetting (kOverlapDisplayMode);
	state.set (S::kOverlapsShown, state.has (S::kHasDataRect) && !state.has (S::kSpecialEvent) && overlap &&
	                                 overlap->isDrawing () &&
	                                 (overlapMode == 1 || (overlapMode == 2 && state.has (S::kMouseInView))));

	if (state.has (S::kNameShown))
	{
		bool shown = !(height < 18 || width < 20);
		if (state.has (S::kSpecialEvent))
			shown = true;
		if (state.has (S::kSelectedEditing))
			shown = false;
		state.set (S::kNameShown, shown);
	}

	scheme->computeColors (state);
	if (state.nameFont)
		state.nameFont->setColor (state.color (S::kTextColor));
}

int32 getEventCoverState (MEventImage* image, MEvent* event, MContext* context, MRanges* out)
{
	if (!out || !image || !image->isCoverable (event, context))
		return 0;
	MTimeView* view = image->getViewer ();
	MEventOverlapData* overlap = view ? view->getOverlapData () : nullptr;
	if (!overlap || !overlap->isDrawing ())
		return 0;
	if (overlap->getMode () > 1)
	{
		const OverlapSpans* covered = overlap->getCoveredRanges ();
		if (!covered || covered->isEmpty ())
			return 0;
		for (int32 i = 0; i < covered->count (); i++)
		{
			double from = 0., to = 0.;
			if (covered->getRange (i, from, to))
				out->addRange (from, to, 0.);
		}
		return out->containsSpan (context->getGlobalStart (event), context->getGlobalEnd (event), 0.) ? 2 : 1;
	}
	return computeCoverState (image, false, event, context, out);
}
