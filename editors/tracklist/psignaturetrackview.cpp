/*
 * Draws a song's time signature changes as flags on a track list row, numbers the bars behind
 * them, and lets the user add, drag and edit those changes. Painting the backdrop lays out the
 * flags and caches their line and width; drawing and hit testing then read those caches. A drag
 * changes only the bars at which the view shows its flags, and the model is changed by one
 * submission when the mouse is let go. Adding a change inserts an event by command, then opens the
 * same in-place editor that a double click opens. Bars are counted from zero in the code and shown
 * from one, plus the transport's bar offset.
 */
#include "editors/tracklist/psignaturetrackview.h"

#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/data/mmodelrevision.h"
#include "model/data/mobjectbehind.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/transport/transportdevice.h"
#include "framework/edit/gmanipulator.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturemoves.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/utextedit.h"
#include "ui/views/uframe.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PSignatureTrackView, &PTrackView::metaClass, 1);
DEFINE_FCLASS (PSignatureEventImage, &MEventImage::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (SignatureTrackEditUnitFactory, &PTrackViewFactory::metaClass, 1);
DEFINE_FCLASS (PSigTrackMoveManip, &GManipulator::metaClass, 1);

namespace {

/** The decimal digits of value (a minus first when it is negative) written
 * backwards from end; answers where they begin. No format, no conversion:
 * every flag and bar number drawn writes one. */
char16* digitsBefore (char16* end, int64 value)
{
	// Negating in unsigned arithmetic also works for the lowest int64, whose positive value does
	// not fit an int64. For -12 rest becomes 12, and '2', '1' and '-' are written in that order,
	// each before the last.
	uint64 rest = value < 0 ? 0 - uint64 (value) : uint64 (value);
	do
		*--end = char16 (u'0' + rest % 10);
	while ((rest /= 10) > 0);
	if (value < 0)
		*--end = u'-';
	// The caller provides the terminator at end and enough room before it: an int64 takes up to 20
	// characters with its sign. Zero still writes one digit, as the loop body runs before its
	// test.
	return end;
}

constexpr FUID kSignatureTrackFactoryId{0x7E41C2A8, 0x5F934D1B, 0x8C27E0B4, 0x16D9A35F};

FUnknown* makeSignatureTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	// An object of another class gives a null result instead of a factory.
	auto* track = FCastUnknown<MSignatureTrackEvent> (object);
	return track ? static_cast<FObject*> (new SignatureTrackEditUnitFactory (track)) : nullptr;
}

const UFont& signatureLabelFont ()
{
	// The font is fetched once and then kept. While there is no current scheme the default font is
	// returned and taken stays false, so a later call tries again.
	static UFont font;
	static bool taken = false;
	if (!taken)
		if (UScheme* scheme = UScheme::getCurrent ())
		{
			font = scheme->getFont (2);
			taken = true;
		}
	return font;
}

// Takes a snapshot holding a reference to each signature, so callers can go through it without
// depending on the track's own list. A missing track or node gives an empty result.
std::vector<IPtr<MTimeSignatureEvent>> signaturesIn (MSignatureTrackEvent* track)
{
	std::vector<IPtr<MTimeSignatureEvent>> out;
	std::vector<MTimeSignatureEvent*> events;
	if (MSignatureTrackNode* node = track ? track->getSignatureNode () : nullptr)
		node->collectSignatures (events); // link by link: by index it walked the list for each
	out.reserve (events.size ());
	for (MTimeSignatureEvent* signature : events)
		out.push_back (IPtr<MTimeSignatureEvent>::share (signature));
	return out;
}

MRoot* signatureTrackRoot (MEvent* track)
{
	return track ? MCommandSupport::rootOf (track->getParentNode ()) : nullptr;
}

/** The global seconds of a model bar's line. */
bool secondsOfBar (MSignatureTrackEvent* track, int64 bar, double& seconds)
{
	MRoot* root = signatureTrackRoot (track);
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	// On failure seconds is left untouched. The callers rely on this: they fill in the event's own
	// start first and keep it if the bar cannot be converted.
	if (!track || !tempo)
		return false;
	seconds = tempo->ticksToSeconds (track->barToTicks (bar, 0, 0.));
	return true;
}

} // namespace

VD_ONE_TIME_HOOK (true, psignaturetrackviewHook, "PSignatureTrackView", 75)
{
	return SignatureTrackEditUnitFactory::registerComponent ();
}

//------------------------------------------------------------------------
PSignatureTrackView::PSignatureTrackView (MSignatureTrackEvent* track, PTrackViewList* area) : PTrackView (track, area)
{
	setName (u"SignatureTrackView");
	setEventImage (new PSignatureEventImage (this));
}

String PSignatureTrackView::labelOf (MTimeSignatureEvent* signature)
{
	// "n/d" in UTF-16 digits straight away: every flag drawn asks for it.
	char16 text[32];
	// The text is built from its end, so the denominator goes in first: for 6/8 the order is '8',
	// '/', '6'. The terminator must already be in place, as String reads up to it.
	char16* start = text + 31;
	*start = 0;
	start = digitsBefore (start, signature->getDenominator ());
	*--start = u'/';
	start = digitsBefore (start, signature->getNumerator ());
	return String (start);
}

int32 PSignatureTrackView::widthOf (MTimeSignatureEvent* signature, UDrawPort* port)
{
	// A width found here is reused until layoutRows clears the map. The port must already have the
	// label font set, or the width measured and kept would be that of another font.
	if (auto found = widths.find (signature); found != widths.end ())
		return found->second;
	const int32 width = port ? port->getStringWidth (labelOf (signature).text16 ()) : 24;
	// The 24 pixels used without a port are only an estimate and are not stored, so a later call
	// with a port still measures the real width.
	if (port)
		widths[signature] = width;
	return width;
}

int32 PSignatureTrackView::laidOutWidth (const MEvent* signature) const
{
	// Answers -1 for a signature that has not been measured, which tells the drawing code to
	// measure the label itself.
	auto found = widths.find (signature);
	return found == widths.end () ? -1 : found->second;
}

void PSignatureTrackView::layoutRows (UDrawPort* port, int32 height)
{
	// The times at pixels 0 and 1000 stand for scroll position and zoom: scrolling moves both,
	// zooming changes their distance. The port's presence is part of the key so that a layout made
	// with estimated widths is not reused once real ones can be measured.
	const LayoutKey now {modelRevision (), timeAt (0), timeAt (1000), height, port != nullptr};
	// While flags are being dragged their positions change without a new model revision, so the
	// key cannot vouch for the layout and it is redone on each call.
	if (dragBars.empty () && now == layoutKey)
		return;
	// A layout made during a drag is stored under a default key rather than the current one, so it
	// is not recorded as the layout of the model's own positions.
	layoutKey = dragBars.empty () ? now : LayoutKey ();
	layouts++;
	// Both maps are keyed by plain pointers, so they are emptied before refilling; entries of
	// removed signatures would otherwise remain.
	rows.clear ();
	widths.clear ();
	auto* track = FCast<MSignatureTrackEvent> (getTrack ());
	MRoot* root = signatureTrackRoot (track);
	auto context = IPtr<MEditContext>::adopt (root ? root->createEditContext (track, true) : nullptr);
	if (!context)
		return;
	// Must come before the loop, where widthOf measures with whatever font the port has.
	if (port)
		port->setFont (signatureLabelFont ());
	// Rows less than 42 pixels high put all flags on one line: at 41 the test is 39 > 39, which
	// fails. Higher rows get as many lines as fit.
	const int32 count = height - 2 > 39 ? (height - 2) / kRowHeight : 1;
	// Holds the right ends of earlier flags that the current run overlaps; its size is the current
	// depth.
	std::vector<int32> ends;
	int32 last = -1;
	for (const IPtr<MTimeSignatureEvent>& signature : signaturesIn (track))
	{
		double seconds = context->getGlobalStart (signature.get ());
		// A dragged flag is laid out where it is shown, not where the model still has it.
		if (const int64 shown = getShownBar (signature.get ()); shown >= 0)
			secondsOfBar (track, shown, seconds);
		const int32 x = pixelAt (seconds);
		// A flag starting before the previous one ends goes one level deeper; otherwise the levels
		// ending left of it are given up. With 24 pixel labels at x 10, 30 and 50, the ends are 40
		// and 60, so the depths are 0, 1 and 2. A flag at 100 then drops both ends and is back at
		// depth 0.
		if (x < last)
			ends.push_back (last);
		else
			while (!ends.empty () && ends.back () < x)
				ends.pop_back ();
		rows[signature.get ()] = int32 (ends.size ()) % count;
		// The 6 extra pixels make flags that nearly touch count as overlapping.
		last = x + widthOf (signature.get (), port) + 6;
	}
}

int32 PSignatureTrackView::rowOf (MEvent* signature) const
{
	// A signature that has not been laid out yet is put on the first line.
	auto found = rows.find (signature);
	return found == rows.end () ? 0 : found->second;
}

void PSignatureTrackView::drawBarNumbers (UDrawPort& port, const URect& row, const URect& update)
{
	auto* track = FCast<MSignatureTrackEvent> (getTrack ());
	MRoot* root = signatureTrackRoot (track);
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	if (!track || !tempo)
		return;
	TransportDevice* transport = TransportDevice::instance ();
	const int64 offset = transport ? transport->getBarOffset () : 0;
	UFont font (signatureLabelFont ());
	font.setColor (UColor (0xFF8A96A3u));
	port.setFont (font);
	// Every bar whose number fits: the next one where the last one's text
	// and 8 pixels end.
	const double leftSeconds = std::max (0., timeAt (update.left - 25));
	// The search starts 25 pixels left of the update area, so a number that begins outside it but
	// reaches in is drawn too. The time is kept from going below zero, and so is the bar.
	int64 bar = std::max<int64> (0, track->getBarAt (int64 (tempo->secondsToTicks (leftSeconds))));
	// The lowest value ensures that the first bar is not skipped by the overlap test.
	int32 lastRight = INT32_MIN;
	// The guard bounds the work of one paint to 10000 bars, counting those skipped for lack of
	// room.
	for (int32 guard = 0; guard < 10000; guard++, bar++)
	{
		const int32 x = pixelAt (tempo->ticksToSeconds (track->barToTicks (bar, 0, 0.)));
		if (x > update.right)
			break;
		if (x < lastRight)
			continue;
		// The number's digits straight into UTF-16: no format, no conversion.
		char16 text[24];
		text[23] = 0;
		// Bar 0 is shown as 1 when the offset is 0; an offset of -2 would show it as -1, which
		// digitsBefore can write.
		const int64 number = bar + offset + 1;
		const char16* digits = digitsBefore (text + 23, number);
		port.drawStringAt (digits, UPoint (x + 2, row.bottom - 3));
		// Widths are cached by the number shown, not by the bar, so they stay right when the bar
		// offset changes.
		auto width = numberWidths.find (number);
		if (width == numberWidths.end ())
			width = numberWidths.emplace (number, port.getStringWidth (digits)).first;
		lastRight = x + width->second + 8;
	}
}

void PSignatureTrackView::drawBackdrop (UDrawPort& port, const URect& row, const URect& update)
{
	if (!row.intersects (update))
		return;
	// This is the call that lays out with a port, giving rowOf, laidOutWidth and widthOf their
	// measured values. A row outside the update area keeps its previous layout.
	layoutRows (&port, row.getHeight ());
	drawBarNumbers (port, row, update);
}

// Gives the rectangle used to place and hit a flag. Without a port here, the width comes from the
// last layout or, failing that, from the 24 pixel estimate.
bool PSignatureTrackView::getRowEventRect (MEvent* event, MContext* context, const URect& row, URect& out)
{
	auto* signature = FCast<MTimeSignatureEvent> (event);
	if (!signature || !context)
		return false;
	double seconds = context->getGlobalStart (signature);
	if (const int64 shown = getShownBar (signature); shown >= 0)
		secondsOfBar (FCast<MSignatureTrackEvent> (getTrack ()), shown, seconds);
	const int32 left = pixelAt (seconds);
	// The upper limit keeps the flag's line inside the row, even if the layout was made for a
	// higher one.
	const int32 top = std::min (row.top + rowOf (signature) * kRowHeight + 1, row.bottom - kRowHeight);
	// The rectangle has to cover what draw paints: for a 30 pixel label it is 56 wide, while the
	// flag's tip is at 51. It runs down to the row's bottom because the flag's stem does.
	out = URect (left, top, left + 2 + widthOf (signature, nullptr) + 24, row.bottom - 1);
	return true;
}

bool PSignatureTrackView::addSignatureAt (int64 bar)
{
	auto* track = FCast<MSignatureTrackEvent> (getTrack ());
	MRoot* root = signatureTrackRoot (track);
	// Bar 0 is refused as well as a locked track, so a new change can start at the second bar at
	// the earliest.
	if (!track || !root || track->isLocked () || bar < 1)
		return false;
	for (const IPtr<MTimeSignatureEvent>& signature : signaturesIn (track))
		if (signature->getBar () == bar)
			return false;
	SignatureBarInfo info;
	// The new event copies the signature already in force at that bar, so adding it leaves the
	// metre as it was until the user edits it. If the lookup fails it starts as 4/4.
	const bool known = track->ticksToBar (info, std::trunc (track->barToTicks (bar, 0, 0.)));
	auto* made = new MTimeSignatureEvent (bar, known ? info.numerator : int16 (4), known ? info.denominator : int16 (4));
	// This extra reference keeps the event valid through the commit and for the selection below,
	// whatever the command does with its own.
	auto keep = IPtr<MTimeSignatureEvent>::share (made);
	MCommandPreparer preparer (root);
	preparer.addCommand (new MInsertCommand (made, track->getChildNode ()));
	if (!preparer.commit (translateText16 (u"Add Signature")))
		return false;
	// The new change is what the user works on now: selected alone, so the
	// info line shows it rather than what was selected before.
	selectAlone (getArea (), made);
	return true;
}

void PSignatureTrackView::selectAlone (PTrackViewList* area, MEvent* event)
{
	// Nothing is announced if the event is already the whole selection, which spares listeners a
	// change that is none.
	GSelection* selection = area ? area->getSelection () : nullptr;
	if (!selection || !event || (selection->count () == 1 && selection->contains (event)))
		return;
	// The two notifications must enclose the edit, so that listeners see the selection both before
	// and after it.
	area->selectionWillChange (selection);
	selection->removeAll ();
	selection->add (event);
	area->selectionDidChange (selection);
}

int64 PSignatureTrackView::getShownBar (MEvent* signature) const
{
	// Answers -1 for a signature that is not being dragged. Bars start at 0, so callers test for
	// >= 0.
	auto found = dragBars.find (signature);
	return found == dragBars.end () ? -1 : found->second;
}

// Goes from pixel to seconds to ticks, then finds the bar around that tick. Answers -1 when the
// track, the tempo track or the bar cannot be found; the drag loop skips such points.
int64 PSignatureTrackView::barNearest (int32 x) const
{
	auto* track = FCast<MSignatureTrackEvent> (getTrack ());
	MRoot* root = signatureTrackRoot (track);
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	if (!track || !tempo)
		return -1;
	const double ticks = tempo->secondsToTicks (std::max (0., timeAt (x)));
	SignatureBarInfo info;
	if (!track->ticksToBar (info, ticks))
		return -1;
	// The bar line nearer to the point: this bar's or the next one's.
	const double here = track->barToTicks (info.bar, 0, 0.);
	const double next = track->barToTicks (info.bar + 1, 0, 0.);
	// A point exactly halfway goes to the next bar: in a bar from tick 1920 to 3840, tick 2880 is
	// 960 from both lines and gives the later one.
	return ticks - here >= next - ticks ? info.bar + 1 : info.bar;
}

// Turns a mouse press on the row into an action. A null result leaves the press to the caller,
// while a null manipulator uses it up without any further effect.
GManipulator* PSignatureTrackView::createRowManipulator (GTool* tool, const UPoint& where)
{
	UController* controller = UController::instance ();
	PTrackViewList* area = getArea ();
	auto* track = FCast<MSignatureTrackEvent> (getTrack ());
	if (!tool || !area || !track || !controller)
		return nullptr;
	const bool selectTool = timeviewmodel::isSelectTool (tool);
	if (!selectTool && !timeviewmodel::isRangeTool (tool))
		return nullptr;
	const int32 modifiers = controller->getModifiers ();
	if (modifiers == 1) // Shift alone: nothing
		return new GNullManipulator (true);
	MEvent* hit = nullptr;
	MContext* context = nullptr;
	if (selectTool && area->findEventsAt (where, hit, context))
	{
		auto* signature = FCast<MTimeSignatureEvent> (hit);
		// With modifiers the area's selection clicks (adding, toggling).
		if (!signature || modifiers != 0)
			return nullptr;
		// An event that is already selected keeps the selection as it is, so that several selected
		// signatures can be dragged together by one of them.
		if (GSelection* selection = area->getSelection (); selection && !selection->contains (signature))
			selectAlone (area, signature);
		// Comes after the selection step on purpose: on a locked track signatures can still be
		// selected, but not dragged or edited.
		if (track->isLocked ())
			return new GNullManipulator (true);
		// The drag is tested before the double click, so a press that turns into a drag does not
		// open the editor.
		if (controller->detectDrag ())
		{
			if (signature->getFlags () & MEvent::kPositionLocked)
				return new GNullManipulator (false); // the first signature stays
			return new PSigTrackMoveManip (area, where, this, signature);
		}
		if (controller->isDoubleClick ())
			if (auto* image = FCast<PSignatureEventImage> (getEventImage ()))
				image->openEditor (signature, context);
		return new GNullManipulator (true);
	}
	// Reached on empty space, or anywhere with the range tool. Without one of these two modifiers
	// no signature is added.
	if (!(modifiers & (2 | 4)))
		return nullptr;
	MRoot* root = signatureTrackRoot (track);
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	if (tempo && !track->isLocked ())
	{
		SignatureBarInfo info;
		// Adding uses the bar that contains the click, not the nearest line as dragging does. If
		// addSignatureAt refuses the bar, no editor opens, but the click is still used up.
		if (track->ticksToBar (info, tempo->secondsToTicks (std::max (0., area->timeAt (where.x)))) &&
		    addSignatureAt (info.bar))
		{
			// The new change opens in the editor to be given its signature.
			MTimeSignatureEvent* added = nullptr;
			// addSignatureAt only reports success, so the new event is looked up by its bar, which
			// is unique since duplicates are refused.
			for (const IPtr<MTimeSignatureEvent>& signature : signaturesIn (track))
				if (signature->getBar () == info.bar)
					added = signature.get ();
			// The root needs no check here, as tempo could only be found through it.
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
			auto* image = FCast<PSignatureEventImage> (getEventImage ());
			if (added && context && image)
				image->openEditor (added, context.get ());
		}
	}
	return new GNullManipulator (true);
}

//------------------------------------------------------------------------
void PSignatureEventImage::draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                                 const URect& updateRect, const URect& visibleRect, uint32 extraFlags)
{
	using S = MEventDrawState;
	auto* signature = FCast<MTimeSignatureEvent> (event);
	if (!signature)
		return;
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	MEventDrawState state (event, context, this);
	state.flags |= extraFlags;
	prepareEventDrawState (state, scheme, eventRect, updateRect, visibleRect);
	if (state.has (S::kHidden))
		return;
	const String label = PSignatureTrackView::labelOf (signature);
	UFont font (signatureLabelFont ());
	font.setColor (state.color (S::kTextColor));
	port.setFont (font);
	auto* view = dynamic_cast<PSignatureTrackView*> (getViewer ());
	// Using the width from the layout keeps the flag in step with its line and rectangle and
	// avoids measuring on every paint. The port measures only when there is no such width.
	const int32 laidOut = view ? view->laidOutWidth (signature) : -1;
	const int32 W = laidOut >= 0 ? laidOut : port.getStringWidth (label.text16 ());
	const int32 L = eventRect.left, T = eventRect.top, B = eventRect.bottom;
	UPolygon flag;
	// The outline has a slanted right side: with L 100 and W 30 it reaches x 133 at the bottom and
	// 151 at the top. The last point closes it.
	flag.setStart (L, T);
	flag.addPoint (L, T + 18);
	flag.addPoint (L + W + 3, T + 18);
	flag.addPoint (L + W + 21, T);
	flag.addPoint (L, T);
	port.setBrush (UBrush (state.color (S::kBackColor)));
	port.fillPolygon (flag);
	port.setPen (UPen (state.color (S::kFrameColor)));
	port.framePolygon (flag);
	// The stem runs from the flag to near the row's bottom, so flags on different lines all mark
	// their bar line over the same height.
	port.moveTo (UPoint (L, T + 1));
	port.lineTo (UPoint (L, B - 2));
	port.drawString (label.text16 (), URect (L + 3, T + 1, L + W + 20, T + 18), kTextLeft, 0);
}

//------------------------------------------------------------------------
// PSigTrackMoveManip
//------------------------------------------------------------------------
PSigTrackMoveManip::PSigTrackMoveManip (UView* area, const UPoint& where, PSignatureTrackView* row,
                                        MTimeSignatureEvent* grabbed)
: GManipulator (area, where, nullptr), row (row), grabbed (grabbed)
{
	// Both feedbacks hold a pointer to this manipulator and read the row, the candidates and the
	// grabbed event from it while they draw.
	auto* hook = new GDrawFeedbackManipHook;
	hook->addFeedback (new PSigManipFeedback (this), true);
	hook->addFeedback (new PSigManipStringFeedback (this), true);
	addHook (hook);
}

// Decides which signatures move and notes the bar each one starts from. It must run before the
// drag loop, since shown positions are computed from these bars.
void PSigTrackMoveManip::collectCandidates ()
{
	candidates.clear ();
	auto* track = row ? FCast<MSignatureTrackEvent> (row->getTrack ()) : nullptr;
	auto* viewer = view ? FCast<MTimeView> (view) : nullptr;
	GSelection* selection = viewer ? viewer->getSelection () : nullptr;
	std::vector<MTimeSignatureEvent*> chosen;
	if (selection && selection->getKind () == GSelection::kObjects)
	{
		// Dragging a signature outside the selection makes it the selection, so that unrelated
		// selected events do not move with it.
		if (!selection->contains (grabbed))
		{
			viewer->selectionWillChange (selection);
			selection->removeAll ();
			selection->add (grabbed);
			viewer->selectionDidChange (selection);
		}
		for (int32 i = 0; i < selection->count (); i++)
			if (auto* signature = FCast<MTimeSignatureEvent> (selection->at (i)))
				chosen.push_back (signature);
	}
	else
		chosen.push_back (grabbed);
	// The chosen events pass through a filter before they become candidates; none may be left, in
	// which case run stops before tracking the mouse.
	for (MTimeSignatureEvent* signature : signaturemoves::movable (track, chosen))
		candidates.push_back ({signature, signature->getBar ()});
}

// Tracks the mouse, showing the flags at shifted bars, and submits one move at the end. It answers
// false on every path, so the result does not tell a completed move from a cancelled one.
bool PSigTrackMoveManip::run ()
{
	auto* track = row ? FCast<MSignatureTrackEvent> (row->getTrack ()) : nullptr;
	auto* viewer = view ? FCast<MTimeView> (view) : nullptr;
	if (!track || !viewer || !grabbed || track->isLocked ())
		return false;
	collectCandidates ();
	if (candidates.empty ())
		return false;
	std::vector<MTimeSignatureEvent*> moving;
	std::vector<int64> bars;
	for (const EditCandidate& c : candidates)
	{
		moving.push_back (c.event);
		bars.push_back (c.bar);
	}
	// Found once before the loop, which is enough because the model does not change while the
	// mouse is tracked.
	const std::set<int64> taken = signaturemoves::takenBars (track, moving);
	const int64 reference = grabbed->getBar ();
	setResult (start, kStarting, true);
	UPoint point = start;
	UPoint last = start;
	bool cancelled = false;
	shift = 0;
	while (GManipulator::trackMouse (view, point, cancelled))
	{
		const int64 bar = row->barNearest (point.x);
		if (bar < 0)
			continue;
		// The shift is measured from the grabbed signature and applied to all: grabbed at bar 5
		// with the mouse near bar 8 gives 3, so a companion from bar 9 is shown at 12.
		int64 d = bar - reference;
		// If no shift can be resolved, the flags and shift stay at the last accepted position, and
		// that is what a release at this point submits.
		if (!signaturemoves::resolveShift (bars, taken, d, 1))
			continue;
		const bool moved = d != shift || !(point == last);
		// Each shown bar is the starting bar plus the whole shift, not a step from the last
		// position, so going back to the start restores the original bars exactly.
		for (const EditCandidate& c : candidates)
			row->setDragBar (c.event, c.bar + d);
		shift = d;
		if (moved)
		{
			last = point;
			setResult (point, kMoving, true);
			view->invalidate ();
		}
	}
	setResult (point, kFinished, true);
	// The shown bars are cleared before anything is submitted, on cancel too, so the flags return
	// to the model's positions and cannot hide the result of the move.
	row->clearDragBars ();
	view->invalidate ();
	// A drag that ends where it began submits nothing, so no empty change is made.
	if (cancelled || shift == 0)
	{
		shift = 0;
		return false;
	}
	signaturemoves::submitMoves (track, moving, shift);
	return false;
}

bool PSigManipFeedback::draw (UView* view, const UPoint&, UDrawPort& port, URect& drawn)
{
	PSignatureTrackView* row = manipulator ? manipulator->getRow () : nullptr;
	auto* area = view ? FCast<MTimeView> (view) : nullptr;
	MEventImage* image = row ? row->getEventImage () : nullptr;
	auto* track = row ? FCast<MSignatureTrackEvent> (row->getTrack ()) : nullptr;
	MRoot* root = track ? signatureTrackRoot (track) : nullptr;
	if (!area || !image || !root || manipulator->getCandidates ().empty ())
		return false;
	auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	if (!context)
		return false;
	std::vector<MTimeSignatureEvent*> moved;
	for (const PSigTrackMoveManip::EditCandidate& c : manipulator->getCandidates ())
		moved.push_back (c.event);
	// Flags are painted from left to right, later ones over earlier ones, whatever order they were
	// selected in. The model's bars serve for this because one shift applies to all.
	std::stable_sort (moved.begin (), moved.end (), [] (MTimeSignatureEvent* a, MTimeSignatureEvent* b) {
		return a->getBar () < b->getBar ();
	});
	UPoint offset (0, 0);
	// The feedback paints in window coordinates while the area answers in its own, so this offset
	// is added to the visible part and to each flag.
	area->localToWindow (offset);
	URect visible;
	area->getVisibleRect (visible);
	visible = URect (visible.left + offset.x, visible.top + offset.y, visible.right + offset.x,
	                 visible.bottom + offset.y);
	URect savedClip;
	// The old clip is put back at the end only if there was one to read. The clip set in between
	// keeps dragged flags from painting outside the visible area.
	const bool hadClip = port.getClipRect (savedClip) == kResultOk;
	port.setClipRect (visible);
	drawn = URect ();
	for (MTimeSignatureEvent* signature : moved)
	{
		URect flag;
		if (!area->getEventRect (signature, context.get (), flag))
			continue;
		flag = URect (flag.left + offset.x, flag.top + offset.y, flag.right + offset.x, flag.bottom + offset.y);
		image->draw (signature, context.get (), port, flag, visible, visible);
		// The first flag sets the painted area and later ones extend it, so the empty rectangle at
		// the origin is not joined in.
		if (drawn.isEmpty ())
			drawn = flag;
		else
			drawn.unite (flag);
	}
	if (hadClip)
		port.setClipRect (savedClip);
	return true;
}

bool PSigManipStringFeedback::getText (UView*, const UPoint&, String& text)
{
	MTimeSignatureEvent* grabbed = manipulator ? manipulator->getGrabbed () : nullptr;
	PSignatureTrackView* row = manipulator ? manipulator->getRow () : nullptr;
	if (!grabbed)
		return false;
	const int64 shown = row ? row->getShownBar (grabbed) : -1;
	TransportDevice* transport = TransportDevice::instance ();
	// Shows the bar under the drag if there is one, else the event's own. A shown bar of 7 with no
	// offset reads as 8, matching the numbers drawn in the row.
	const int64 bar = (shown >= 0 ? shown : grabbed->getBar ()) + (transport ? transport->getBarOffset () : 0) + 1;
	// The translated text is no format: its "%d" is replaced by the number.
	std::u16string pattern (translateText16 (u"Bar: %d"));
	char8 number[24];
	std::snprintf (number, sizeof (number), "%lld", (long long)bar);
	std::u16string digits;
	// Digits and the minus sign are ASCII, so each character widens directly to one UTF-16 unit.
	for (const char8* c = number; *c; c++)
		digits.push_back (char16 (*c));
	// A translation without the placeholder still shows the bar, as the number is then added after
	// a space.
	if (const size_t at = pattern.find (u"%d"); at != std::u16string::npos)
		pattern.replace (at, 2, digits);
	else
		pattern += u" " + digits;
	text = String (pattern.c_str ());
	return true;
}

//------------------------------------------------------------------------
PTrackView* SignatureTrackEditUnitFactory::makeRowView (PTrackViewList* area)
{
	return new PSignatureTrackView (FCast<MSignatureTrackEvent> (getTrack ()), area);
}

PTrackControls* SignatureTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	// The entry's track comes first; the factory's own is used only when no entry is given.
	MEvent* shown = entry ? entry->getTrack () : getTrack ();
	if (!shown)
		return nullptr;
	// The local pointer owns the controller while the view is built, so it is released if the
	// template yields no view.
	auto controller = adoptPtr (new PTrackController (shown));
	UBaseView* built = UIWizard::current ().createTemplateView ("SignatureTrackControls",
	                                                            static_cast<IController*> (controller.get ()));
	return built ? new PTrackControls (built, controller.get ()) : nullptr;
}

bool SignatureTrackEditUnitFactory::registerComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// The class name given here is what the factory is registered under, so it has to follow the
	// track's class if that is renamed. The result is false without a registry.
	return registry &&
	       registry->registerClass ("EditUnit Factory", "MSignatureTrackEvent", 0x7FFFFFFF, makeSignatureTrackFactory,
	                                reinterpret_cast<const char*> (kSignatureTrackFactoryId.toTUID ()));
}

//------------------------------------------------------------------------
// The in-place editor
//------------------------------------------------------------------------
namespace {

// The last editor opened (one runs at a time, as the running popup). Never
// destroyed: a window outlives no desktop at exit.
IPtr<UPopupWindow>& openSignatureEditor ()
{
	static auto* popup = new IPtr<UPopupWindow>;
	return *popup;
}

} // namespace

UWindow* PSignatureEventImage::getLastEditor ()
{
	// The reference stays after the popup has closed, until another editor is opened, so a result
	// here does not mean that an editor is on screen.
	return openSignatureEditor ().get ();
}

// Opens a text field over the flag, bound directly to the signature's value, so there is no
// separate step here that copies the text back. Answers false if the value or the flag's rectangle
// cannot be found.
bool PSignatureEventImage::openEditor (MEvent* event, MContext* context)
{
	auto* signature = FCast<MTimeSignatureEvent> (event);
	auto* view = dynamic_cast<PSignatureTrackView*> (getViewer ());
	PTrackViewList* area = view ? view->getArea () : nullptr;
	if (!signature || !context || !area)
		return false;
	IPtr<MEventController> controller = IPtr<MEventController>::adopt (signature->getController ());
	if (!controller)
		return false;
	controller->setContext (context);
	UValue* value = controller->findValue ("signature");
	URect flag;
	if (!value || !area->getEventRect (signature, context, flag))
		return false;
	UPoint corner (flag.left, flag.top);
	// The popup is a window of its own and is placed in screen coordinates, so the flag's corner
	// is converted first.
	area->localToScreen (corner);
	// Narrow flags still get a usable field: a 10 pixel label has a 36 pixel rectangle, which
	// would leave 31, so 40 is used.
	const int32 width = std::max (flag.getWidth () - 5, 40);
	// The platform's entry takes the text's line with 1 pixel of padding
	// and of border above and below, centred on the field's rectangle, and
	// its line is taller than the font's metrics say: on the desktop the
	// label font's 14 pixels made a 21 pixel entry, which covered a 20
	// pixel popup's frame but for its corners while typing. The popup
	// leaves that entry 10 pixels over the metrics' height (3 to spare),
	// so the entry lies inside the 1 pixel frame.
	FontMetrics metrics;
	signatureLabelFont ().getMetrics (metrics);
	// A font 14 pixels high gives 24, the minimum, and one of 18 gives 28.
	const int32 height = std::max<int32> (24, metrics.height + 10);
	auto* popup = new UPopupWindow (URect (corner.x, corner.y, corner.x + width, corner.y + height),
	                                UWindow::kCloseOnEscape, area->getWindow ());
	popup->setController (static_cast<IController*> (controller.get ()));
	// The field is framed in the skin's focus colour, as a text field taking
	// the keys is: the plain frame brush is as dark as the row beneath it.
	UScheme* scheme = UScheme::getCurrent ();
	auto* frame = scheme ? new UFrame (URect (0, 0, width, height), UFrame::kFrameRect,
	                                   scheme->getColor (UScheme::kFocusColor), nullptr)
	                     : new UFrame (URect (0, 0, width, height), UFrame::kFrameRect, nullptr);
	// The field is inset by 1 pixel above and below and 4 at the sides, which leaves the frame
	// around it visible.
	auto* edit = new UTextEdit (URect (4, 1, width - 4, height - 1), UTextEdit::kCloseOnReturnEscape | 0x200, value, nullptr);
	// The popups' text colour: legible on their panel background in our skin.
	UFont font (signatureLabelFont ());
	if (scheme)
		font.setColor (scheme->getColor (13));
	edit->setFont (font);
	frame->addView (edit);
	popup->addView (frame);
	popup->setInitialFocusView (edit);
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	// Taking a second reference here keeps the popup for getLastEditor and lets go of the previous
	// editor's.
	openSignatureEditor () = IPtr<UPopupWindow>::share (popup);
	if (!popup->open ())
	{
		// Gives up the reference from creating the popup; the shared one above still holds the
		// object.
		popup->release ();
		return false;
	}
	// Run as the running popup, with the field editing: typing goes to it
	// until Return, Escape or a click elsewhere closes the popup.
	popup->activateWindow ();
	edit->takeFocus ();
	runPopupWindow (popup);
	return true;
}
