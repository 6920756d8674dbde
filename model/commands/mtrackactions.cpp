/*
 * Applies one time edit to each eligible track during a traversal. visit filters the tracks,
 * builds a child context and calls perform, whose overrides forward to the edit methods of the
 * track's container. Those add commands to the shared preparer or, in a check, only answer whether
 * the edit is possible.
 */
#include "model/commands/mtrackactions.h"

#include "core/iptr.h"

#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmcontainer.h"

int32 MTrackAction::visit (MEvent* event, MContext* context, int32)
{
	if (!event || !event->isTrack ())
		return kStopList;
	if (MTrackEvent* track = FCast<MTrackEvent> (event); track && track->isFolderTrack ())
		return kContinue;
	if (event->isLocked ())
		return kSkip;
	if (filter && !filter->matches (event))
		return kContinue;
	if (!context)
		return kSkip;
	IPtr<MContext> child = IPtr<MContext>::adopt (new MContext (context, event));
	lastResult = perform (*child);
	if (!checkOnly && !lastResult)
		refused = true;
	// Check with true, or edit with false: both sides are equal and the walk stops. Otherwise it
	// goes on without entering the track.
	return lastResult == checkOnly ? kStop : kSkip;
}

namespace
{

MEditMethods& methodsOf (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

} // namespace

bool MInsertTimeAction::perform (MContext& context)
{
	// Counted again when the root changes; with a null root, on each call.
	if (const void* project = context.getRoot (); !spansOf || project != spansOf)
	{
		spans = MTransferSpans::fromSeconds (context, start, length);
		spansOf = project;
	}
	if (bars)
		return methodsOf (context).insertBars (preparer, context, spans, checkOnly, option, *bars);
	return methodsOf (context).insertTime (preparer, context, spans, checkOnly, option, nullptr);
}

bool MDeleteTimeAction::perform (MContext& context)
{
	if (bars)
		return methodsOf (context).deleteBars (preparer, context, checkOnly, option, start, length, *bars);
	return methodsOf (context).deleteTime (preparer, context, checkOnly, option, nullptr, start, length);
}

bool MDeleteRangeAction::perform (MContext& context)
{
	return methodsOf (context).deleteRange (preparer, context, checkOnly, nullptr, option, start, length);
}

bool MSplitRangeAction::perform (MContext& context)
{
	return methodsOf (context).splitRange (preparer, context, checkOnly, option, nullptr, start, length);
}
