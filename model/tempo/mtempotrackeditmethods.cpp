// The tempo track's edit methods: inserted and deleted time keep the tempo
// curve outside the range and mend it at the seams.
#include "model/tempo/mtempotrack.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/tempo/mmusicalcommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kNear = 0.0001; // ticks

std::vector<IPtr<MTempoEvent>> tempoEventsOf (MTempoTrackEvent& track)
{
	std::vector<IPtr<MTempoEvent>> out;
	MTempoTrackNode* node = track.getTempoNode ();
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MTempoEvent* event = node->tempoEventAt (i))
			out.push_back (IPtr<MTempoEvent>::share (event));
	return out;
}

bool isNear (double a, double b)
{
	return std::fabs (a - b) < kNear;
}

void insertTempo (MCommandPreparer& preparer, MDataNode* node, double ticks, float bpm, int32 type)
{
	auto* event = new MTempoEvent (MTempoEvent::secondsPerQuarterOf (std::max (1.f, bpm)), 0., ticks, type);
	preparer.addCommand (new MInsertCommand (event, node));
}

} // namespace

MTempoTrackEditMethods& MTempoTrackEditMethods::instance ()
{
	static MTempoTrackEditMethods methods;
	return methods;
}

MEditMethods* MTempoTrackEvent::getEditMethods ()
{
	return &MTempoTrackEditMethods::instance ();
}

bool MTempoTrackEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                         bool checkOnly, bool keep, MAccessor* accessor)
{
	auto* track = FCast<MTempoTrackEvent> (context.getContainer ());
	if (!(spans.secondLength > 0.) || !track || !track->getTempoNode ())
		return false;
	MDataNode* node = track->getTempoNode ();
	const double e = context.toLocalTime (spans.secondStart);
	const double f = context.toLocalTime (spans.secondStart + spans.secondLength);
	const double length = f - e;
	MTempoEvent* atInsert = nullptr;
	MTempoEvent* firstMoved = nullptr;
	for (const IPtr<MTempoEvent>& held : tempoEventsOf (*track))
	{
		MTempoEvent* event = held.get ();
		const double at = event->getPosition ();
		if (isNear (at, e))
			atInsert = event;
		else if (at > e && event->canMove ())
		{
			if (checkOnly)
				return true;
			preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, at + length));
			if (!firstMoved)
				firstMoved = event;
		}
	}
	if (checkOnly)
		return false;
	// The inserted time plays at the tempo of the insert point; a ramp that
	// crossed it goes on after the gap.
	if (firstMoved && firstMoved->getType () == 1)
	{
		if (atInsert)
		{
			if (atInsert->canMove ())
			{
				preparer.addCommand (new MMoveInsideCommand (atInsert, node, 0, -1, atInsert->getPosition () + length));
				insertTempo (preparer, node, e, atInsert->getTempo (), 0);
			}
			else
				insertTempo (preparer, node, f, atInsert->getTempo (), 0);
		}
		else
		{
			const float tempo = track->getTempoAt (e);
			insertTempo (preparer, node, e, tempo, 1);
			insertTempo (preparer, node, f, tempo, 0);
		}
	}
	return true;
}

bool MTempoTrackEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                         MAccessor* accessor, double start, double length)
{
	auto* track = FCast<MTempoTrackEvent> (context.getContainer ());
	if (!(length > 0.) || !track || !track->getTempoNode ())
		return false;
	MTempoTrackNode* node = track->getTempoNode ();
	const double l = context.toLocalTime (start);
	const double m = context.toLocalTime (start + length);
	const double shift = m - l;
	MTempoEvent* atStart = nullptr;
	MTempoEvent* atEnd = nullptr;
	MTempoEvent* firstTouched = nullptr;
	std::vector<MTempoEvent*> removed, moved;
	for (const IPtr<MTempoEvent>& held : tempoEventsOf (*track))
	{
		MTempoEvent* event = held.get ();
		if (!event->canMove ())
			continue;
		const double at = event->getPosition ();
		if (isNear (at, m) || at > m)
		{
			if (checkOnly)
				return true;
			if (isNear (at, m))
			{
				atEnd = event;
				removed.push_back (event);
			}
			else
				moved.push_back (event);
		}
		else if (isNear (at, l) || at > l)
		{
			if (checkOnly)
				return true;
			if (isNear (at, l))
				atStart = event;
			removed.push_back (event);
		}
		else
			continue;
		if (!firstTouched)
			firstTouched = event;
	}
	if (checkOnly)
		return false;
	if (!firstTouched)
		return true;
	// Read before the edit: the tempo that held at both ends.
	const float endTempo = atEnd ? atEnd->getTempo () : track->getTempoAt (m);
	const float startTempo = atStart ? atStart->getTempo () : track->getTempoAt (l);
	const int32 firstType = firstTouched->getType ();
	for (MTempoEvent* event : removed)
		preparer.addCommand (new MRemoveCommand (event, node));
	for (MTempoEvent* event : moved)
		preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, event->getPosition () - shift));
	if (firstType == 0)
	{
		if (std::fabs (l) < kNear)
		{
			if (MTempoEvent* first = node->tempoEventAt (0))
				preparer.addCommand (new MSetTempoCommand (first, node, endTempo));
		}
		else
			insertTempo (preparer, node, l, endTempo, 0);
	}
	else
	{
		// A ramp led into the cut: it ends on the tempo it had there.
		insertTempo (preparer, node, l - kNear, startTempo, 1);
		insertTempo (preparer, node, l + kNear, endTempo, 0);
	}
	return true;
}
