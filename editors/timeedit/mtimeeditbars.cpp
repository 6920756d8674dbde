// The time edit controller's bar snapping (ranges and the scroll position)
// and the filtered history of an editor of parts. Main thread.
#include "editors/timeedit/ptimeedit.h"

#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gfilteredactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttime.h"

namespace {

/** The actions of the root's history that concern the controller's window. */
class MTimeEditorActionFilter : public CmObjectFilter
{
public:
	explicit MTimeEditorActionFilter (const MTimeEditController& edit) : edit (edit) {}
	bool matches (CmObject* object) const override { return object && edit.isShowing (object); }

private:
	const MTimeEditController& edit; // the filter lives inside the controller's history
};

/** The root's signature track, when the scale shows musical time (its
 * zoom counts in ticks). */
ISignatureTrack* barsOfScale (PTimeScale* scale, MRoot* root)
{
	if (!scale || !root || !scale->isMusicalLinear ())
		return nullptr;
	return root->getSignatureTrackInterface ();
}

} // namespace

bool MTimeEditController::snapRangeToBars (TTime& start, TTime& end, int32 mode, const TTime* anchor,
                                           bool toMinimumBar)
{
	MRoot* project = getRoot ();
	ISignatureTrack* signature = barsOfScale (getTimeScale (), project);
	if (!signature)
		return false;
	// Times in ticks are read and written as they are; others convert
	// through the project's musical domain (made only for them).
	TTimeDomain ticks;
	bool haveTicks = false;
	auto musical = [&] () -> const TTimeDomain& {
		if (!haveTicks)
			ticks = TTimeDomain (project->getTempoTrackInterface (), signature);
		haveTicks = true;
		return ticks;
	};
	auto read = [&] (const TTime& time) {
		return time.getType () == TTimeDomain::kTicks ? time.getValue () : musical ().valueOf (time);
	};
	auto write = [&] (TTime& time, double value) {
		if (time.getType () == TTimeDomain::kTicks)
			time.setValue (value);
		else
			time.assign (TTime (musical (), value));
	};
	const double from = read (start);
	const double to = read (end);
	SignatureBarInfo first, last;
	if (!signature->ticksToBar (first, from) || !signature->ticksToBar (last, to))
		return false;

	if (toMinimumBar)
	{
		const double barLength =
		    first.denominator != 0 ? double (1920 / first.denominator * first.numerator) : 1920.;
		if (to - from >= barLength)
			return true;
		double begin = from + 0.5 * (to - from) - 0.5 * barLength;
		if (anchor)
		{
			// The anchor keeps its relative place in the widened range.
			const double at = read (*anchor);
			begin = to > from ? at - (at - from) / (to - from) * barLength : at - 0.5 * barLength;
		}
		write (start, begin);
		write (end, begin + barLength);
		return true;
	}

	int64 firstBar = first.bar;
	int64 barAfter = last.bar;
	switch (mode)
	{
		case 0: // cover
			barAfter = double (last.barStart) == to ? last.bar : last.bar + 1;
			break;
		case 1: // the inner bars
			if (last.bar == first.bar)
				barAfter = first.bar + 1;
			else if (last.bar == first.bar + 1)
			{
				// Of two bars the one holding the position.
				const double at = read (getCursorTime ());
				firstBar = at >= double (last.barStart) && at < double (last.barEnd) ? last.bar : first.bar;
				barAfter = firstBar + 1;
			}
			else if (from > double (first.barStart))
				firstBar = first.bar + 1;
			break;
		case 2: // the nearest lines
			if (double (first.barEnd) - from <= from - double (first.barStart))
				firstBar = first.bar + 1;
			if (double (last.barEnd) - to <= to - double (last.barStart))
				barAfter = last.bar + 1;
			if (barAfter <= firstBar)
				barAfter = firstBar + 1;
			break;
		default: break;
	}
	write (start, signature->barToTicks (firstBar, 0, 0.));
	write (end, signature->barToTicks (barAfter, 0, 0.));
	return true;
}

int32 MTimeEditController::snapScrollPosition (int32 position, int32 mode)
{
	const int32 busy = kBusy | kRangeHook;
	if ((getControllerFlags () & busy) == busy)
		return position;
	PTimeScale* scale = getTimeScale ();
	MRoot* project = getRoot ();
	ISignatureTrack* signature = barsOfScale (scale, project);
	if (!signature)
		return position;
	const TTimeDomain ticks (project->getTempoTrackInterface (), signature);
	TTime at (ticks, 0.);
	scale->pixelToTime (position, at);
	const double value = at.getValue ();
	SignatureBarInfo bar;
	if (!signature->ticksToBar (bar, value))
		return position;
	double line = double (bar.barStart);
	if (mode == 2 || (mode == 0 && double (bar.barEnd) - value <= value - double (bar.barStart)))
		line = double (bar.barEnd);
	int32 x = position;
	if (!scale->timeToPixel (TTime (ticks, line), x))
		return position;
	return x;
}

GActionProcessorBase* MTimeEditController::getActionProcessor ()
{
	if (!historyFiltered)
	{
		MEditContext* primary = getContext (0);
		MRoot* project = getRoot ();
		if (primary && primary->getParent () && project && project->getActionProcessor ())
		{
			historyFiltered = true;
			setActionProcessor (
			    new GFilteredActionProcessor (project->getActionProcessor (), new MTimeEditorActionFilter (*this)));
		}
	}
	return PTimeEditController::getActionProcessor ();
}
