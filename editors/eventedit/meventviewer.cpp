/*
 * Finds the context for a row and time, moves the selection by rows as one undoable step and picks
 * the feedback shown while something is dragged over the view. The row hooks here answer that
 * nothing is known, and the context lookup accepts that answer: a context with unknown rows
 * matches any row. A vertical move collects the selected events, computes a target row for each
 * and commits the commands together. A drag gets its feedback object on entry; the label code
 * later asks a move feedback where its first copy lies, else it uses the time under the pointer.
 */
#include "editors/eventedit/meventviewer.h"

#include "core/fmessage.h"
#include "editors/eventedit/mevfeedback.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gselection.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gtool.h"
#include "ui/translation/utranslator.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "ui/dnd/udragpack.h"

#include <algorithm>

DEFINE_FCLASS (MEventViewer, &MTimeView::metaClass, 1);

MEventViewer::MEventViewer (const URect& frame, MEditContext* context) : MTimeView (frame, context)
{
	setWantsFocus (true);
}

// Only the two bit sets are taken over. The copy starts without a direct feedback or a label
// ruler, since the ruler's hook still points at the other view.
MEventViewer::MEventViewer (const MEventViewer& other)
: MTimeView (other), options (other.options), viewFlags (other.viewFlags)
{
}

MEventViewer::~MEventViewer ()
{
	// The ruler borrows this view as its hook: it lets go first.
	if (PTimeScaleView* ruler = labelRuler.get (); ruler && ruler->getTimeScaleHook () == this)
		ruler->setTimeScaleHook (nullptr);
}

//------------------------------------------------------------------------
// Rows and contexts
//------------------------------------------------------------------------
bool MEventViewer::getRowAt (int32 y, int32& row)
{
	return false;
}

bool MEventViewer::getRowTop (int32 row, int32& y)
{
	return false;
}

bool MEventViewer::getContextRows (MEditContext* context, int32& first, int32& last)
{
	first = last = 0;
	return false;
}

namespace
{

// The span is half open: a container from 1 s to 3 s holds 1 s but not 3 s, so where two
// containers touch, only the later one claims the shared time.
bool containerSpans (MEditContext* context, double time)
{
	double start = 0., end = 0.;
	if (!context)
		return false;
	MEvent* container = context->getContainer ();
	MContext* parent = context->getParent ();
	if (!container || !parent)
		return true; // a top-level context spans every time
	start = parent->getGlobalStart (container);
	end = parent->getGlobalEnd (container);
	return time >= start && time < end;
}

double containerStart (MEditContext* context)
{
	MEvent* container = context ? context->getContainer () : nullptr;
	MContext* parent = context ? context->getParent () : nullptr;
	return container && parent ? parent->getGlobalStart (container) : 0.;
}

} // namespace

// The first match in list order wins, and unlike getContext there is no fallback: between two
// containers the answer is null.
MEditContext* MEventViewer::findContextAt (int32 row, double time)
{
	for (int32 i = 0; i < countContexts (); i++)
		if (MEditContext* context = getContextAt (i); context && getContextRow (context) == row &&
		                                              containerSpans (context, time))
			return context;
	return nullptr;
}

// Prefers the given or current context if it fits, then the container starting last at or before
// the time, then the earliest one. With containers at 1-3 s and 4-5 s on the row, 3.5 s gives the
// first, and so does 0.5 s; with exact both times give null.
MEditContext* MEventViewer::getContext (int32 row, double time, MEditContext* given, bool exact, bool all)
{
	// With one context or none, row, time and exact are not checked, so a result here does not
	// prove a hit.
	if (countContexts () <= 1)
		return MEditUnit::getContext ();
	auto holdsRow = [&] (MEditContext* context) {
		int32 first = 0, last = 0;
		return !getContextRows (context, first, last) || (row >= first && row <= last);
	};
	// This context is accepted without asking takesPart, unlike those in the loop.
	MEditContext* asked = given ? given : MEditUnit::getContext ();
	if (asked && holdsRow (asked) && containerSpans (asked, time))
		return asked;
	MEditContext* latest = nullptr;
	MEditContext* earliest = nullptr;
	for (int32 i = 0; i < countContexts (); i++)
	{
		MEditContext* context = getContextAt (i);
		if (!context || !holdsRow (context) || (!all && !takesPart (context, true)))
			continue;
		if (exact && !containerSpans (context, time))
			continue;
		// Both comparisons are strict, so among equal starts the first in the list is kept.
		const double start = containerStart (context);
		if (start <= time && (!latest || start > containerStart (latest)))
			latest = context;
		if (!earliest || start < containerStart (earliest))
			earliest = context;
	}
	return latest ? latest : earliest;
}

int32 MEventViewer::getTargetRow (MEvent* event, MEditContext* context, int32 delta)
{
	return event ? event->getVertical () + delta : delta;
}

int32 MEventViewer::movedRow (MEvent* event, int32 delta, bool timeMoved, double oldGlobal, double newGlobal)
{
	// Row plus offset changes by exactly delta. From row 2 with delta 1, an old offset of 5 and a
	// new one of 3 give 2 + 1 + 5 - 3 = 5.
	int32 row = (event ? event->getVertical () : 0) + delta;
	if (timeMoved && hasTimeDependentRows ())
		row += getRowOffsetAt (oldGlobal) - getRowOffsetAt (newGlobal);
	return row;
}

//------------------------------------------------------------------------
// Vertical moves
//------------------------------------------------------------------------
int32 MEventViewer::moveVertically (int32 delta, const char16* title)
{
	GSelection* selection = getSelection ();
	if (delta == 0 || !selection || selection->getKind () == 0 || selection->count () == 0)
		return 0;
	MEditCandidateList candidates (0, 50);
	if (!collectEventsInRange (candidates, selection))
		return 0;
	// A derived viewer may adjust the delta for the whole set here, even to 0, so it is tested
	// again.
	delta = getRowDelta (candidates, delta);
	if (delta == 0 || candidates.count () == 0 || isVerticalMoveLocked ())
		return 0;
	MRoot* root = getContextRoot ();
	if (!root)
		return 0;
	MCommandPreparer preparer (root);
	const int32 maxRow = getMaxRow ();
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* event = candidates.getEvent (i);
		MEditContext* context = candidates.getContext (i);
		const int32 target = getTargetRow (event, context, delta);
		// Only the event that would leave the rows stays: with rows 0 and 2 and a delta of -1, the
		// first stays and the second goes to row 1.
		if (target < 0 || (maxRow >= 0 && target > maxRow))
			continue;
		if (auto* node = context ? context->getDataNode () : nullptr)
			preparer.addCommand (new MVerticalCommand (event, node, target));
	}
	// When no event can move, nothing is committed and the history gets no empty step.
	if (preparer.isEmpty ())
		return 0;
	const bool done = preparer.commit (title ? title : translateText16 (u"Move Vertically"));
	// The rectangle is read after the commit, so the view scrolls to the new rows.
	URect rect;
	if (done && getSelectionRect (selection, rect))
	{
		rect.inset (-5);
		makeRectVisible (rect, 0);
	}
	return done ? 1 : 0;
}

bool MEventViewer::getDragFeedbackText (const UPoint& where, UDragPack* pack, String& text)
{
	return dragFeedbackText (*this, where, pack, text);
}

bool MEventViewer::dragFeedbackText (MTimeView& view, const UPoint& where, UDragPack* pack, String& text)
{
	PTimeScale* scale = view.getTimeScale ();
	if (!pack || !scale)
		return false;
	double seconds = view.timeAt (where.x);
	// The copy's start can differ from the pointer's time: an event at 1 s grabbed at 1.5 s and
	// dragged 2 s shows 3 s, not 3.5 s.
	if (auto* moving = dynamic_cast<MEVMoveFeedback*> (pack->getFeedback ()); moving && moving->countCopies () > 0)
	{
		const MEVMoveFeedback::Copy& first = moving->getCopy (0);
		seconds = first.context->getGlobalStart (first.copy.get ());
	}
	text = timeviewmodel::positionText (scale->getTimeDomain (), std::max (0., seconds));
	return !text.isEmpty ();
}

void MEventViewer::drawSelectionOverlay (UDrawPort& port, const URect& rect)
{
	MTimeView::drawSelectionOverlay (port, rect);
	if (directFeedback)
		directFeedback->drawCopies (port);
}

//------------------------------------------------------------------------
// Drag and drop
//------------------------------------------------------------------------
bool MEventViewer::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if (!pack)
		return false;
	GDragFeedback* feedback = nullptr;
	GSelection* selection = getSelection ();
	if (pack->isSourceView (this))
	{
		if (!selection || selection->getKind () != GSelection::kObjects)
			return MTimeView::onDragEnter (where, pack);
		// Shuffling is tested before the event count, so its line also appears for more than 20
		// events. Otherwise 20 events still show copies and 21 the outline.
		auto* snapper = FCast<PSnapper> (getSnapper ());
		if (snapper && snapper->getMode () == PSnapper::kShuffle)
			feedback = new MEVShuffleFeedback (this, pack);
		else if (selection->count () > kMaxMoveFeedbackEvents || hasOption (kOutlineFeedback))
			return MTimeView::onDragEnter (where, pack);
		else
			feedback = new MEVMoveFeedback (this, pack);
	}
	else
	{
		// A drag that began in a view enclosing this one is refused here.
		for (UView* up = getParent (); up; up = up->getParent ())
			if (pack->isSourceView (up))
				return false;
		feedback = new MEVInsertFeedback (this, pack);
	}
	if (GEditController* editor = getParentEditController ())
		editor->setManipulating (true);
	if (showsCrossHairDuringDrag ())
		feedback->setFlags (feedback->getFlags () | GDragFeedback::kCrossHair);
	pack->setFeedback (feedback);
	return true;
}
