// The time overview of a time editor: the editor's whole range and the zone
// it shows, dragged to scroll and zoom.
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeviews/prangeselectionpainter.h"

#include "core/fmessage.h"
#include "framework/edit/gmanipulator.h"
#include "model/data/prangeselection.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uskincolor.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PTimeOverview, &PTimeView::metaClass, 1);

namespace {

constexpr uint32 kOverviewRangeColorA = 0xFF587D90;
constexpr uint32 kOverviewRangeColorB = 0xFF9DB8D2;

// Widens each 8-bit channel to 16 bits; times 0x101 repeats the byte, so 0xFF becomes 0xFFFF and
// 0x58 becomes 0x5858.
UColor overviewColor (uint32 argb)
{
	UColor colour;
	colour.alpha = uint16 (((argb >> 24) & 0xFF) * 0x101);
	colour.red = uint16 (((argb >> 16) & 0xFF) * 0x101);
	colour.green = uint16 (((argb >> 8) & 0xFF) * 0x101);
	colour.blue = uint16 ((argb & 0xFF) * 0x101);
	return colour;
}

/** The tracking loop of a press: the mouse's x while a button is down, the
 * last where it went up (also when events lag); Escape does not end it. */
template <class F> void overviewTrack (UView* view, F step)
{
	UPoint where;
	view->getMousePosition (where);
	bool cancelled = false;
	while (GManipulator::trackMouse (view, where, cancelled, false))
		step (where.x);
}

} // namespace

uint32 PTimeOverview::getRangeSelectionColorA ()
{
	return kOverviewRangeColorA;
}

uint32 PTimeOverview::getRangeSelectionColorB ()
{
	return kOverviewRangeColorB;
}

PTimeOverview::PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale)
: PTimeView (rect), editController (editController)
{
	setTimeScale (scale);
	if (editController)
	{
		leftValue = editController->getLeftTimeValue ();
		rightValue = editController->getRightTimeValue ();
	}
	// Each value is both referenced and observed: the reference keeps it alive for getZoneRect,
	// the dependency brings its changes to updateFrom. The destructor undoes both.
	for (TTimeValue* value : {leftValue, rightValue})
		if (value)
		{
			value->addRef ();
			value->addDependent (this);
		}
}

PTimeOverview::~PTimeOverview ()
{
	for (TTimeValue* value : {leftValue, rightValue})
		if (value)
		{
			// Unregister first, as the release may drop the last reference and end the value.
			value->removeDependent (this);
			value->release ();
		}
}

MRoot* PTimeOverview::getProjectRoot () const
{
	auto* timeEdit = FCast<MTimeEditController> (static_cast<FObject*> (editController));
	return timeEdit ? timeEdit->getRoot () : nullptr;
}

// Makes the view's own scale span the editor's whole range across the current width. A span of 100
// s over 200 pixels gives 0.5 s per pixel, converted to the scale's zoom domain. With no width or
// an empty span the previous zoom stays, which avoids a division by zero.
void PTimeOverview::fitScale ()
{
	PTimeScale* source = editController ? editController->getTimeScale () : nullptr;
	if (!timeScale || !source)
		return;
	timeScale->setStart (source->getStart ());
	timeScale->setEnd (source->getEnd ());
	const double span = source->getEnd ().seconds () - source->getStart ().seconds ();
	if (getWidth () > 0 && span > 0.)
		timeScale->setUnitsPerPixel (TTimeDomain::convert (secondsDomain, timeScale->getZoomDomain (), span) / getWidth ());
}

void PTimeOverview::updateFrom (CmObject* sender, int32 message)
{
	// A moved locator only shifts the zone, so a redraw is enough; the scale is refitted on
	// "Update Times" instead.
	if (sender && (sender == static_cast<CmObject*> (leftValue) || sender == static_cast<CmObject*> (rightValue)))
	{
		invalidate ();
		return;
	}
	PTimeView::updateFrom (sender, message);
}

int32 PTimeOverview::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Update Times"))
	{
		fitScale ();
		invalidate ();
		return 1;
	}
	return PTimeView::handleMessage (message);
}

bool PTimeOverview::attached (UView* parent)
{
	fitScale ();
	return PTimeView::attached (parent);
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void PTimeOverview::draw (const URect& area)
{
	// The order matters: drawRangeSelection also fills the background, so it comes first, and the
	// translucent zone goes last so that the selection shows through it.
	UDrawPort port (this);
	drawRangeSelection (port, area);
	drawOverlay (port, area);
	drawZone (port);
}

bool PTimeOverview::drawRangeSelection (UDrawPort& port, const URect& rect)
{
	static USkinColor back ("timeOverviewBackColor", 22);
	port.setBrush (UBrush (back));
	port.drawRect (rect);
	auto* range = FCast<PRangeSelection> (selection);
	if (!range)
		return false;
	UColor colour = overviewColor (kOverviewRangeColorB);
	paintRangeSelection (*range, port, rect, colour);
	return true;
}

URect PTimeOverview::getZoneRect () const
{
	// Stays an empty zone at x 0 when the scale or either value is missing.
	int32 left = 0, right = 0;
	if (timeScale && leftValue && rightValue)
	{
		timeScale->timeToPixel (leftValue->getTime (), left);
		timeScale->timeToPixel (rightValue->getTime (), right);
	}
	return URect (left, 0, right, getHeight ());
}

void PTimeOverview::drawZone (UDrawPort& port)
{
	if (!timeScale)
		return;
	URect zone = getZoneRect ();
	// Keeps a tiny zone visible: from 100 to 102 is drawn as 100 to 104. Only the drawing is
	// widened; hitZone uses the true edges.
	if (zone.right - zone.left <= 3)
		zone.right = zone.left + 4;
	static USkinColor fill ("timeOverviewZoneColor", 18);
	UColor colour (fill);
	// About 30% opaque, on a scale up to 65535.
	colour.alpha = 19660;
	port.setBrush (UBrush (colour));
	port.drawRect (zone);
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------
int32 PTimeOverview::hitZone (const UPoint& where, URect& zone) const
{
	zone = getZoneRect ();
	const int32 l = zone.left, r = zone.right;
	if (where.y > getHeight () / 2)
	{
		if (where.x < l + 8 && where.x < r)
			return kLeftEdge;
		if (where.x > r - 8 && where.x > l)
			return kRightEdge;
		return kMoveZone;
	}
	if (r - l <= 23 && where.x >= l - 4 && where.x <= r + 4)
		return kMoveZone;
	return kNoHit;
}

void PTimeOverview::updateMouseCursor (const UPoint& where)
{
	URect zone;
	const int32 code = hitZone (where, zone);
	setCursorByName (code == kMoveZone ? "movehand" : code == kLeftEdge || code == kRightEdge ? "size-horizontal" : "pencil");
}

bool PTimeOverview::onMouseMove (const UPoint& where)
{
	updateMouseCursor (where);
	return true;
}

// Without a scale the output is left untouched, so callers give it a starting value.
bool PTimeOverview::timeOf (int32 x, TTime& out) const
{
	return timeScale && timeScale->pixelToTime (x, out);
}

void PTimeOverview::showRange (const TTime& left, const TTime& right)
{
	if (editController)
		editController->setVisibleRange (left, right, true, false, 0);
}

bool PTimeOverview::onMouseDown (const UPoint& where)
{
	if (!timeScale || !editController)
		return false;
	URect zone;
	const int32 code = hitZone (where, zone);
	const int32 width = getWidth ();
	TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
	if (code < 1)
	{
		UController* controller = UController::instance ();
		if (controller && controller->detectDrag ())
		{
			// A band over the full height from the click's x.
			int32 endX = where.x;
			// Only the last x counts, so the range is set once, after the button is up. Ending on
			// the starting pixel changes nothing.
			overviewTrack (this, [&] (int32 x) { endX = x; });
			if (endX == where.x)
				return true;
			int32 a = std::min (where.x, endX), b = std::max (where.x, endX);
			if (a == b)
				b = a + 1;
			timeOf (a, left);
			timeOf (b, right);
			showRange (left, right);
			return true;
		}
		// A click centres the zone on the time.
		TTime at (secondsDomain, 0.), start (secondsDomain, 0.), end (secondsDomain, 0.);
		timeOf (where.x, at);
		editController->getStartTime (start);
		editController->getEndTime (end);
		// The zone keeps its length and is pushed back inside the range. With a range of 0 to 100
		// s and a span of 20 s, a click at 95 s gives 85 to 105, then 80 to 100; a click at 5 s
		// gives 0 to 20.
		const double span = rightValue->getTime ().seconds () - leftValue->getTime ().seconds ();
		double l = std::max (at.seconds () - span / 2., start.seconds ());
		double r = l + span;
		if (r > end.seconds ())
		{
			r = end.seconds ();
			l = r - span;
		}
		showRange (TTime (secondsDomain, l), TTime (secondsDomain, r));
		return true;
	}
	// A move counts from the press, so it starts without a jump. An edge starts from -1 instead,
	// so the first step already brings it to the mouse.
	int32 lastX = code == kMoveZone ? where.x : -1;
	int32 l = zone.left, r = zone.right;
	overviewTrack (this, [&] (int32 x) {
		if (x == lastX)
			return;
		if (code == kMoveZone)
		{
			// The width is taken before the shift so that hitting a border slides the zone and
			// never shrinks it: 10 to 50 moved by -15 becomes 0 to 40.
			const int32 w = r - l;
			l += x - lastX;
			r += x - lastX;
			if (l < 0)
			{
				l = 0;
				r = w;
			}
			if (r > width)
			{
				r = width;
				l = width - w;
			}
		}
		else if (code == kLeftEdge)
			l = std::max (0, std::min (x, r));
		else
			r = std::clamp (x, l, width);
		// Stores the mouse's x and not the limited zone, so after overshooting a border the zone
		// follows again as soon as the mouse turns back.
		lastX = x;
		timeOf (l, left);
		timeOf (r, right);
		showRange (left, right);
	});
	return true;
}
