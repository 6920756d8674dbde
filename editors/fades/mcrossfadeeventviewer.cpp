/*
 * Shows a crossfade as two lanes, the left event above and the right one below, and lets the mouse
 * drag its handles. Drawing and hit testing fetch the controller's first candidate afresh, turn
 * its events into global seconds and map these to pixels, so event positions are not kept between
 * calls. The mapping follows the editor's scale and scroll position if there are any, otherwise a
 * span fitted to the fades. Handles come from one place for drawing, hit testing and label
 * placing. Notifications from the controller, the project root and the axis cause redraws, while a
 * mouse press runs its whole drag inside one call.
 */
#include "editors/fades/mcrossfadeeventviewer.h"

#include "audio/clips/paudioclip.h"
#include "editors/clips/paudioclipviewer.h"
#include "audio/events/maudioevent.h"
#include "editors/fades/crossfadecandidates.h"
#include "editors/fades/crossfadedrag.h"
#include "editors/fades/mcrossfadeeditcontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "framework/edit/gmanipulator.h"
#include "values/uscrollvalue.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"

#include <algorithm>
#include <cmath>

namespace {

/** The current crossfade's parts, or false. */
bool currentCrossfade (MCrossfadeEditUnitController* controller, MEditContext*& context, MAudioEvent*& left,
                       MAudioEvent*& right)
{
	// On this early exit the three outputs are left untouched, so a caller may read them only
	// after a true result.
	if (!controller || controller->countCandidates () == 0)
		return false;
	// Only the front candidate is shown, whereas a drag is given the controller's whole list.
	PCFEditCandidate* first = controller->getCandidates ().front ();
	context = first->getContext ();
	left = first->getLeft ();
	right = first->getRight ();
	return context && left && right;
}

/** An event's times in global seconds. */
struct EventTimes
{
	// The two splice times hold -1 when the event has no such fade, and users test them with >= 0.
	double start, end, clipStart, clipEnd, fadeInEnd, fadeOutStart, inSplice, outSplice;
};

EventTimes eventTimes (MEditContext& context, MAudioEvent& event)
{
	EventTimes t;
	t.start = context.getGlobalStart (&event);
	t.end = context.getGlobalEnd (&event);
	const double fadeIn = context.toGlobalLength (&event, event.getFadeInLength ());
	const double fadeOut = context.toGlobalLength (&event, event.getFadeOutLength ());
	// This is where the clip's first frame would lie. An event at 1.5 s that starts 3 s into its
	// audio gives -1.5 s, and a clip of 10 s then ends at 8.5 s.
	t.clipStart = t.start - context.getGlobalOffset (&event);
	PAudioClip* clip = event.getClip ();
	// The fallback rate keeps the division below from meeting zero. Without a clip the event's own
	// length stands in for the clip's.
	const double rate = clip && clip->getSampleRate () > 0 ? clip->getSampleRate () : 44100.;
	t.clipEnd = t.clipStart + (clip ? double (clip->getFrameCount ()) / rate : t.end - t.start);
	t.fadeInEnd = t.start + fadeIn;
	t.fadeOutStart = t.end - fadeOut;
	// A splice is a fraction of its fade, counted forward from the start for a fade-in and back
	// from the end for a fade-out. A 0.5 s fade-in from 1.5 s with fraction 0.5 gives 1.75 s; a
	// 0.5 s fade-out to 2 s with 0.25 gives 1.875 s.
	t.inSplice = fadeIn > 0 ? t.start + fadeIn * event.getFadeInSplice () : -1.;
	t.outSplice = fadeOut > 0 ? t.end - fadeOut * event.getFadeOutSplice () : -1.;
	return t;
}

const UColor kViewBackground (0xFF101216u);
const UColor kLaneLine (0xFF2A2F36u);
const UColor kDimmed (0xB0101216u);
const UColor kFrameLight (0xFFB8C2CCu);
const UColor kFrameDark (0xFF5A636Du);
const UColor kCurve (0xFF4D9CFFu);
const UColor kSplice (0xFFF2B84Bu);
const UColor kHandleFill (0xFFEEF2F6u);
const UColor kLabel (0xFFD5DCE3u);
const UColor kLabelBacking (0xE0101216u);
constexpr int32 kLabelPad = 5;    ///< the text's inset in its backing
constexpr int32 kLabelHeight = 16;
constexpr int32 kLabelMargin = 3; ///< kept from the lane's edges and whatever crosses

} // namespace

DEFINE_ABSTRACT_FCLASS (MCrossfadeEventViewer, &UView::metaClass, 0);

MCrossfadeEventViewer::MCrossfadeEventViewer (const URect& frame, MCrossfadeEditUnitController* controller)
: UView (frame), controller (IPtr<MCrossfadeEditUnitController>::share (controller))
{
	// Each lane has a waveform viewer of its own, so the two clips need not be swapped in one
	// viewer at each drawing. The frame is only a starting size, which drawEvent replaces.
	for (IPtr<PAudioClipViewer>& waveform : waveforms)
		waveform = adoptPtr (new PAudioClipViewer (URect (0, 0, frame.getWidth (), frame.getHeight () / 2), nullptr));
	watchRoot ();
}

MCrossfadeEventViewer::MCrossfadeEventViewer (const MCrossfadeEventViewer& other)
: UView (other), controller (other.controller)
{
	// The copy shares the controller but not the waveform viewers, because drawing changes their
	// clip, range and frame. It also registers itself for notifications, as the registrations
	// belong to the other view.
	for (IPtr<PAudioClipViewer>& waveform : waveforms)
		waveform = adoptPtr (new PAudioClipViewer (URect (0, 0, other.getWidth (), other.getHeight () / 2), nullptr));
	watchRoot ();
}

MCrossfadeEventViewer::~MCrossfadeEventViewer ()
{
	// Undoes just the registrations that were made; a sender left holding this view would notify a
	// destroyed object.
	for (CmObject* watched : axisWatched)
		if (watched)
			watched->removeDependent (this);
	if (controller && watchingController)
		controller->removeDependent (this);
	if (watchedRoot)
		watchedRoot->removeDependent (this);
}

// Can be called again and again: the controller is registered with once, the axis as soon as there
// is one, and the project root whenever it changes. That is why updateFrom calls it before
// redrawing.
void MCrossfadeEventViewer::watchRoot ()
{
	if (controller && !watchingController)
	{
		controller->addDependent (this);
		watchingController = true;
	}
	// The editor's axis: a zoom or a scroll redraws.
	if (PTimeEditController* edit = axis (); edit && !axisWatched[0])
	{
		// The filled first slot marks the axis as registered, so later calls skip this block and
		// do not add the view twice.
		axisWatched[0] = edit->getTimeScale ();
		axisWatched[1] = edit->getHorizontalScrollValue ();
		for (CmObject* watched : axisWatched)
			if (watched)
				watched->addDependent (this);
	}
	// The root can differ from the one seen before, so the registration moves from the old root to
	// the new one; an unchanged root returns early.
	MRoot* root = controller ? controller->getRoot () : nullptr;
	if (root == watchedRoot)
		return;
	if (watchedRoot)
		watchedRoot->removeDependent (this);
	watchedRoot = root;
	if (watchedRoot)
		watchedRoot->addDependent (this);
}

void MCrossfadeEventViewer::updateFrom (CmObject* sender, int32 message)
{
	// The null check matters: a watched slot that is still empty would otherwise equal a null
	// sender.
	if (sender && (sender == watchedRoot || sender == controller.get () || sender == axisWatched[0] ||
	               sender == axisWatched[1]))
	{
		// A change of the project, another crossfade, or the audition moved.
		watchRoot ();
		invalidate ();
		return;
	}
	UView::updateFrom (sender, message);
}

// Fits the span used when the editor offers no axis, writing it from a const method. During a
// drag, or without a crossfade, the earlier span stays as it is.
void MCrossfadeEventViewer::fitAxis () const
{
	MEditContext* context;
	MAudioEvent *left, *right;
	if (frozen || !currentCrossfade (controller.get (), context, left, right))
		return;
	const EventTimes l = eventTimes (*context, *left);
	const EventTimes r = eventTimes (*context, *right);
	const double from = std::min (r.start, l.fadeOutStart);
	const double to = std::max (l.end, r.fadeInEnd);
	// The minimum keeps viewLength above zero, as timeToPixel divides by it. One width is added on
	// either side, so fades from 1.5 to 2 s give a start of 1 s and a length of 1.5 s, with the
	// fades in the middle third.
	const double w = std::max (to - from, 0.01);
	viewStart = from - w;
	viewLength = 3. * w;
}

// An edit controller without a ruler counts as no axis, and null makes both conversions fall back
// to the fitted span.
PTimeEditController* MCrossfadeEventViewer::axis () const
{
	MTimeEditController* edit = controller ? controller->getTimeEdit () : nullptr;
	return edit && edit->getRuler () ? edit : nullptr;
}

double MCrossfadeEventViewer::pixelToTime (int32 x) const
{
	if (PTimeEditController* edit = axis ())
	{
		// The view's left edge is the scroll position on the editor's scale.
		TTime time (secondsDomain, 0.);
		edit->getTimeScale ()->pixelToTime (x + edit->getHorizontalScrollValue ()->getValue (), time);
		return time.seconds ();
	}
	fitAxis ();
	const int32 w = std::max (getWidth (), 1);
	return viewStart + viewLength * double (x) / double (w);
}

int32 MCrossfadeEventViewer::timeToPixel (double seconds) const
{
	if (PTimeEditController* edit = axis ())
	{
		int32 x = 0;
		edit->getTimeScale ()->timeToPixel (TTime (secondsDomain, seconds), x);
		// The scroll position is subtracted here and added in pixelToTime, so both must change
		// together to stay each other's inverse. The 64-bit difference cannot overflow, and the
		// clamp leaves room for the small offsets that callers add.
		const int64 local = int64 (x) - edit->getHorizontalScrollValue ()->getValue ();
		return int32 (std::clamp<int64> (local, -30000, 30000));
	}
	fitAxis ();
	const int32 w = std::max (getWidth (), 1);
	// With a width of 900, a start of 1 s and a length of 1.5 s, a time of 1.5 s lands on pixel
	// 300 and 2 s on 600.
	const double x = (seconds - viewStart) / viewLength * double (w);
	return int32 (std::lround (std::clamp (x, -30000., 30000.)));
}

// Gives an empty rectangle when there is no crossfade, the mode has no handle, or the fade it
// belongs to is missing. The handles at a fade's outer start sit to the left of that time and the
// others to its right.
URect MCrossfadeEventViewer::handleRect (int32 mode) const
{
	MEditContext* context;
	MAudioEvent *left, *right;
	if (!currentCrossfade (controller.get (), context, left, right))
		return URect ();
	const int32 half = getHeight () / 2;
	const EventTimes l = eventTimes (*context, *left);
	const EventTimes r = eventTimes (*context, *right);
	auto at = [] (int32 x, int32 y) { return URect (x, y, x + kHandle, y + kHandle); };
	switch (mode)
	{
		case PCrossfadeDrag::kFadeOutStart: return at (timeToPixel (l.fadeOutStart) - kHandle, 0);
		case PCrossfadeDrag::kSizeLeftEnd:
			return l.outSplice >= 0 ? at (timeToPixel (l.outSplice), half - kHandle) : URect ();
		case PCrossfadeDrag::kLeftEnd: return at (timeToPixel (l.end), (half - kHandle) / 2);
		case PCrossfadeDrag::kRightStart: return at (timeToPixel (r.start) - kHandle, half + (half - kHandle) / 2);
		case PCrossfadeDrag::kSizeRightStart:
			return r.inSplice >= 0 ? at (timeToPixel (r.inSplice), 2 * half - kHandle) : URect ();
		case PCrossfadeDrag::kFadeInEnd: return at (timeToPixel (r.fadeInEnd), half);
		default: return URect ();
	}
}

// Gives one row per pixel column for each fade of the lane's event, with -1 where no curve runs.
// Both drawing and label placing use it, so a label avoids exactly the rows that get drawn.
MCrossfadeEventViewer::LaneCurves MCrossfadeEventViewer::laneCurves (bool upper) const
{
	LaneCurves curves;
	MEditContext* context;
	MAudioEvent *left, *right;
	if (!currentCrossfade (controller.get (), context, left, right))
		return curves;
	MAudioEvent* event = upper ? left : right;
	const int32 w = std::max (getWidth (), 0), half = getHeight () / 2;
	const int32 bottom = (upper ? 0 : half) + half;
	const EventTimes t = eventTimes (*context, *event);
	curves.in.assign (size_t (w), -1);
	curves.out.assign (size_t (w), -1);
	auto columns = [&] (std::vector<int32>& y, MInterpolator* curve, double from, double to) {
		const int32 fromX = timeToPixel (from), toX = timeToPixel (to);
		const int32 x0 = std::max (fromX, 0), x1 = std::min (toX, w - 1);
		// A fade that covers fewer than two visible columns gets no curve.
		if (!curve || x1 - x0 < 1)
			return;
		// Works on a clone, since the new ranges would otherwise rescale the event's own fade.
		IPtr<MInterpolator> copy = IPtr<MInterpolator>::adopt (curve->clone ());
		// The range uses the ends before clipping, so a fade that is partly out of view keeps its
		// shape: from -100 to 300, column 0 is already a quarter of the way in.
		copy->setXRange (double (fromX), double (toX));
		// Leaves room for the two-pixel pen. In an upper lane 100 high the values run from 0 to
		// 96, which gives rows 98 down to 2.
		copy->setYRange (0., double (half - 4));
		copy->recalculate ();
		for (int32 x = x0; x <= x1; x++)
			y[size_t (x)] = bottom - 2 - int32 (std::lround (copy->getValue (x)));
	};
	if (event->getFadeInLength () > 0)
		columns (curves.in, event->getFadeInCurve (), t.start, t.fadeInEnd);
	if (event->getFadeOutLength () > 0)
		columns (curves.out, event->getFadeOutCurve (), t.fadeOutStart, t.end);
	return curves;
}

String MCrossfadeEventViewer::laneName (bool upper) const
{
	String name (upper ? u"Fade Out: " : u"Fade In: ");
	MEditContext* context;
	MAudioEvent *left, *right;
	if (currentCrossfade (controller.get (), context, left, right))
		if (const char16* text = (upper ? left : right)->getNodeName ())
			name.append (text);
	return name;
}

URect MCrossfadeEventViewer::labelRect (bool upper, int32 textWidth) const
{
	MEditContext* context;
	MAudioEvent *left, *right;
	if (!currentCrossfade (controller.get (), context, left, right))
		return URect ();
	const int32 w = getWidth (), half = getHeight () / 2;
	const int32 top = upper ? 0 : half, bottom = top + half;
	const EventTimes t = eventTimes (*context, upper ? *left : *right);
	const int32 from = std::max (timeToPixel (t.start), 0) + kLabelMargin + 3;
	const int32 to = std::min (timeToPixel (t.end), w) - kLabelMargin;
	// An empty result means the event shows too little width or the lane is too low, and drawEvent
	// then leaves the name out.
	if (to <= from || half < kLabelHeight + 2 * kLabelMargin)
		return URect ();
	const int32 boxWidth = std::max (textWidth, 0) + 2 * kLabelPad;
	const int32 rows[2] = {top + kLabelMargin, bottom - kLabelMargin - kLabelHeight};
	// What the name must not meet, widened by the margin.
	const LaneCurves curves = laneCurves (upper);
	std::vector<URect> blocked;
	for (int32 mode = PCrossfadeDrag::kFadeOutStart; mode <= PCrossfadeDrag::kFadeInEnd; mode++)
		if (const URect handle = handleRect (mode); !handle.isEmpty ())
			blocked.push_back (handle);
	// A splice line blocks its column over the full height of the lane.
	for (double splice : {t.inSplice, t.outSplice})
		if (splice >= 0)
			blocked.push_back (URect (timeToPixel (splice), top, timeToPixel (splice) + 1, bottom));
	auto clear = [&] (const URect& box) {
		// Widening the box once stands for a margin around every obstacle: a box from 10 to 60 is
		// tested as 7 to 63. Edges that only touch do not count as an overlap with a handle or
		// splice line.
		URect wide (box.left - kLabelMargin, box.top - kLabelMargin, box.right + kLabelMargin, box.bottom + kLabelMargin);
		for (const URect& r : blocked)
			if (r.left < wide.right && wide.left < r.right && r.top < wide.bottom && wide.top < r.bottom)
				return false;
		for (const std::vector<int32>* fade : {&curves.in, &curves.out})
			for (int32 x = std::max (wide.left, 0); x < std::min (wide.right, int32 (fade->size ())); x++)
			{
				// The curve is two pixels wide; a steep one spans the rows
				// between a column and the next.
				const int32 y = (*fade)[size_t (x)];
				if (y < 0)
					continue;
				// With rows 20 and 60 in neighbouring columns, a box from row 30 to 46 is refused
				// although neither point lies inside it. A column without a right neighbour on the
				// curve is tested alone.
				const int32 next = x + 1 < int32 (fade->size ()) && (*fade)[size_t (x + 1)] >= 0 ? (*fade)[size_t (x + 1)] : y;
				if (std::max (y, next) + 1 >= wide.top && std::min (y, next) - 1 < wide.bottom)
					return false;
			}
		return true;
	};
	// Goes rightwards in steps of 8 pixels and tries the upper row before the lower one at each
	// step, so the name stays as far left as it can.
	for (int32 x = from; x + boxWidth <= to; x += 8)
		for (int32 y : rows)
			if (const URect box (x, y, x + boxWidth, y + kLabelHeight); clear (box))
				return box;
	// With no clear place, the name goes to the upper left and is cut at the event's visible end.
	return URect (from, rows[0], std::min (from + boxWidth, std::max (to, from + 1)), rows[0] + kLabelHeight);
}

int32 MCrossfadeEventViewer::modeAt (const UPoint& where, bool modifier) const
{
	MEditContext* context;
	MAudioEvent *left, *right;
	if (!currentCrossfade (controller.get (), context, left, right))
		return -1;
	// Handles are tested before the clip body, since they lie over it; where two overlap, the
	// lower mode wins. The loop relies on the handle modes being consecutive numbers.
	for (int32 mode = PCrossfadeDrag::kFadeOutStart; mode <= PCrossfadeDrag::kFadeInEnd; mode++)
	{
		const URect handle = handleRect (mode);
		if (!handle.isEmpty () && handle.contains (where))
			return mode;
	}
	const int32 half = getHeight () / 2;
	const EventTimes r = eventTimes (*context, *right);
	// The body can be grabbed in the lower lane only. With an odd height the last row belongs to
	// no lane here.
	if (where.y < half || where.y >= 2 * half)
		return -1;
	const int32 x = where.x;
	if (x >= timeToPixel (r.start) && x < timeToPixel (r.end))
		return modifier ? PCrossfadeDrag::kMoveRightEnd : PCrossfadeDrag::kMoveRight;
	// The right clip's audio outside the event carries the event's end; the
	// clip is hit up to a handle's width beyond either of its edges.
	if (x >= timeToPixel (r.clipStart) - kHandle && x < timeToPixel (r.clipEnd) + kHandle)
		return PCrossfadeDrag::kMoveRightEnd;
	return -1;
}

void MCrossfadeEventViewer::draw (const URect& area)
{
	UDrawPort port (this);
	const int32 w = getWidth (), h = getHeight ();
	port.setBrush (UBrush (kViewBackground));
	port.drawRect (URect (0, 0, w, h));
	fitAxis ();
	MEditContext* context;
	MAudioEvent *left, *right;
	const int32 half = h / 2;
	if (currentCrossfade (controller.get (), context, left, right))
	{
		drawEvent (port, left, true, area);
		drawEvent (port, right, false, area);
	}
	// Comes after the events so that their fills cannot cover the line; the cursor follows for the
	// same reason.
	port.setPen (UPen (kLaneLine, 1, false));
	int32 line[4] = {0, half, w, half};
	port.drawLines (line, 4);
	// The audition cursor, in the lanes of what is heard.
	if (controller)
		if (const double heard = controller->getPreviewTime (); heard >= 0.)
		{
			const int32 x = timeToPixel (heard);
			int32 top = 0, bottom = h;
			getVerticalRange (top, bottom);
			port.setPen (UPen (UColor (0xFFFFFFFFu), 1, false));
			int32 cursor[4] = {x, top, x, bottom};
			port.drawLines (cursor, 4);
		}
}

// Depends on the kind the controller reports and not on whether it is playing, so the lane is kept
// after an audition stops. Any other kind, or no controller, gives the full height.
void MCrossfadeEventViewer::getVerticalRange (int32& top, int32& bottom) const
{
	const int32 half = getHeight () / 2;
	top = 0;
	bottom = getHeight ();
	const int32 kind = controller ? controller->getPreviewKind () : 0;
	if (kind == MCrossfadeEditUnitController::kPreviewFadeOut)
		bottom = half;
	else if (kind == MCrossfadeEditUnitController::kPreviewFadeIn)
		top = half;
}

void MCrossfadeEventViewer::drawEvent (UDrawPort& port, MAudioEvent* event, bool upper, const URect& area)
{
	MEditContext* context;
	MAudioEvent *left, *right;
	if (!currentCrossfade (controller.get (), context, left, right))
		return;
	const int32 half = getHeight () / 2;
	const int32 top = upper ? 0 : half, bottom = top + half;
	const EventTimes t = eventTimes (*context, *event);
	const int32 clipLeft = timeToPixel (t.clipStart), clipRight = timeToPixel (t.clipEnd);
	const int32 startX = timeToPixel (t.start), endX = timeToPixel (t.end);
	// The clip's waveform over its whole extent; the audio outside the
	// event dimmed.
	const URect clipRect (clipLeft, top + 1, clipRight, bottom - 1);
	PAudioClipViewer* waveform = waveforms[upper ? 0 : 1].get ();
	if (event->getClip () && clipRect.getWidth () > 0)
	{
		if (waveform->getClip () != event->getClip ())
			waveform->setClip (event->getClip ());
		waveform->setVerticalZoom (float (controller->getDataZoom ()));
		const int32 visibleLeft = std::max (clipLeft, 0), visibleRight = std::min (clipRight, getWidth ());
		if (visibleRight > visibleLeft)
		{
			// Only the visible stretch of the clip, so the viewer stays small.
			const double rate = event->getClip ()->getSampleRate () > 0 ? event->getClip ()->getSampleRate () : 44100.;
			// The first frame is counted from the clip's start: a left edge at 1 s and a clip
			// starting at -1 s give frame 88200 at 44100. The clamps below keep both numbers
			// within int32 and the count at 1 or more.
			const int64 first = int64 ((pixelToTime (visibleLeft) - t.clipStart) * rate);
			const int64 count = int64 ((pixelToTime (visibleRight) - pixelToTime (visibleLeft)) * rate);
			waveform->setStartFrame (int32 (std::clamp<int64> (first, 0, INT32_MAX)));
			waveform->setFrameCount (int32 (std::clamp<int64> (count, 1, INT32_MAX)));
			waveform->setFrame (URect (0, 0, visibleRight - visibleLeft, half - 2), false);
			port.setBrush (UBrush (UColor (upper ? 0xFF1B232Cu : 0xFF1E2A24u)));
			port.drawRect (URect (startX, top + 1, endX, bottom - 1));
			UDrawPort shifted (port);
			// The shift goes onto a second port because everything drawn afterwards on the first
			// one uses the view's own coordinates.
			shifted.getTransform ().offsetX += visibleLeft;
			shifted.getTransform ().offsetY += top + 1;
			waveform->drawWaveform (shifted, URect (0, 0, visibleRight - visibleLeft, half - 2), 0);
		}
		port.setBrush (UBrush (kDimmed));
		if (startX > clipLeft)
			port.drawRect (URect (clipLeft, top + 1, startX, bottom - 1));
		if (clipRight > endX)
			port.drawRect (URect (endX, top + 1, clipRight, bottom - 1));
	}
	// The event's frame.
	port.setPen (UPen (kFrameLight, 1, false));
	// Four numbers make one line, so these eight are the left and the top edge.
	int32 lightEdges[8] = {startX, bottom - 1, startX, top + 1, startX, top + 1, endX - 1, top + 1};
	port.drawLines (lightEdges, 8);
	port.setPen (UPen (kFrameDark, 1, false));
	int32 darkEdges[8] = {startX + 1, bottom - 1, endX, bottom - 1, endX, bottom - 1, endX, top + 1};
	port.drawLines (darkEdges, 8);
	// The name on a backing, where no curve, splice line or handle runs;
	// drawn before them, so they stay whole where it has to meet one.
	UFont font (1, 10);
	font.setColor (kLabel);
	// The font has to be set before the name is measured below, or the backing would be sized for
	// another one.
	port.setFont (font);
	const String name = laneName (upper);
	const URect label = labelRect (upper, port.getStringWidth (name.text16 ()));
	if (!label.isEmpty ())
	{
		port.setBrush (UBrush (kLabelBacking));
		port.fillRoundRect (label, 3);
		port.drawString (name.text16 (), URect (label.left + kLabelPad, label.top, label.right - kLabelPad, label.bottom),
		                 kTextLeft, 0);
	}
	// The fades as curves over the lane, one point per pixel column.
	port.setPen (UPen (kCurve, 2, true));
	const LaneCurves curves = laneCurves (upper);
	for (const std::vector<int32>* fade : {&curves.in, &curves.out})
	{
		int32 x = 0;
		const int32 w = int32 (fade->size ());
		while (x < w)
		{
			while (x < w && (*fade)[size_t (x)] < 0)
				x++;
			if (x >= w)
				break;
			const int32 first = x;
			// There is room for the remaining columns, capped so that the number fits the int16
			// argument. Each unbroken run of columns becomes its own polyline, so a gap is not
			// bridged.
			UPolygon polyline (int16 (std::min (w - first + 2, 32000)));
			polyline.setStart (x, (*fade)[size_t (x)]);
			for (x++; x < w && (*fade)[size_t (x)] >= 0; x++)
				polyline.addPoint (x, (*fade)[size_t (x)]);
			if (x - first > 1)
				port.drawPolyline (polyline);
		}
	}
	// The splice points.
	port.setPen (UPen (kSplice, 1, false));
	for (double splice : {t.inSplice, t.outSplice})
		if (splice >= 0)
		{
			const int32 x = timeToPixel (splice);
			// Dashes of three pixels start every six rows, the last one cut off at the lane's
			// inner edge.
			for (int32 y = top + 2; y < bottom - 2; y += 6)
			{
				int32 dash[4] = {x, y, x, std::min (y + 3, bottom - 2)};
				port.drawLines (dash, 4);
			}
		}
	// The handles of this lane.
	port.setBrush (UBrush (kHandleFill));
	port.setPen (UPen (UColor (0xFF0B0C0Eu), 1, false));
	// Each lane draws only its own three handles, and does so last, so they stay visible over the
	// curves and splice lines.
	const int32 modes[3] = {upper ? (int32)PCrossfadeDrag::kFadeOutStart : (int32)PCrossfadeDrag::kRightStart,
	                        upper ? (int32)PCrossfadeDrag::kSizeLeftEnd : (int32)PCrossfadeDrag::kSizeRightStart,
	                        upper ? (int32)PCrossfadeDrag::kLeftEnd : (int32)PCrossfadeDrag::kFadeInEnd};
	for (int32 mode : modes)
	{
		const URect handle = handleRect (mode);
		if (handle.isEmpty ())
			continue;
		port.drawRect (handle);
		port.frameRect (handle);
	}
	(void)area;
}

bool MCrossfadeEventViewer::onMouseMove (const UPoint& where)
{
	// What a press here would drag: a handle resizes sideways, the right
	// event (or its clip) moves.
	const int32 mode = modeAt (where, false);
	// Both ways of moving the right event show the same cursor, so the hit test above can do
	// without the modifier keys. This range check must name the same first and last handle as the
	// loop in modeAt.
	if (mode >= PCrossfadeDrag::kFadeOutStart && mode <= PCrossfadeDrag::kFadeInEnd)
		setCursorByName ("size-horizontal");
	else if (mode >= 0)
		setCursorByName ("movehand");
	else
		restoreCursor ();
	return true;
}

bool MCrossfadeEventViewer::onMouseDown (const UPoint& where)
{
	UController* ui = UController::instance ();
	const bool modifier = ui && (ui->getModifiers () & (kCommandModifier | kOptionModifier)) != 0;
	const int32 mode = modeAt (where, modifier);
	if (mode < 0 || !controller)
		return false;
	// Holds a reference to the view for the whole drag, as the tracking loop and the controller
	// calls below could otherwise let it go while this method still runs.
	auto keep = sharePtr (this);
	// The span is fitted once and then frozen. If it followed the moving events, the same pixel
	// would mean another time at each step, and the distance from pressTime would be wrong.
	fitAxis ();
	frozen = true;
	controller->setManipulating (true);
	const double pressTime = pixelToTime (where.x);
	PCrossfadeDrag drag (controller->getCandidates (), mode, controller->getIntValueByName ("chainingMode"));
	bool cancelled = false;
	int32 lastX = where.x;
	UPoint q (where);
	while (GManipulator::trackMouse (this, q, cancelled))
	{
		if (q.x == lastX)
			continue;
		lastX = q.x;
		// Passes the whole distance from the press, not the step since the last call: pressed at
		// 1.5 s and now at 1.7 s gives 0.2 s. Vertical movement is skipped above because only the
		// time matters.
		drag.moveTo (pixelToTime (q.x) - pressTime);
		invalidate ();
	}
	// Runs for a cancelled drag too, with the flag telling the drag which way it ended.
	drag.finish (cancelled, controller->getRoot ());
	// Released before the zoom request and the redraw, so that the fitted span can follow the new
	// fade positions again. The manipulating state is ended here too, as the pair to the call
	// before the loop.
	frozen = false;
	controller->setManipulating (false);
	if (controller->getIntValueByName ("autoZoomToFade") >= 1)
		controller->requestZoom ();
	controller->updateValues ();
	invalidate ();
	return true;
}
