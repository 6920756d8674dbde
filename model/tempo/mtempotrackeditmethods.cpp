// The tempo track's edit methods: inserted and deleted time, copies and
// pastes keep the tempo curve outside the range and mend it at the seams.
#include "model/tempo/mtempotrack.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mstartblocks.h"
#include "model/data/mtransfermatrix.h"
#include "model/tempo/mmusicalcommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kNear = 0.0001;      // ticks
constexpr double kCopyNear = 0.001;   // ticks, for copies and pastes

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
	MTempoTrackNode* node = track->getTempoNode ();
	const double e = context.toLocalTime (spans.secondStart);
	const double f = context.toLocalTime (spans.secondStart + spans.secondLength);
	const double length = f - e;
	MTempoEvent* atInsert = nullptr;
	MTempoEvent* firstMoved = nullptr;
	// Every event after the insert moves on alike, which keeps their order:
	// one command moves them where they stand, unless one of them stays.
	std::vector<MTempoEvent*> moved;
	bool someStay = false;
	int32 unvisited = 0;
	// Borrowed, read off the array itself: nothing changes while the
	// commands are prepared. The walk starts a little before the events
	// near the insert (the array is sorted by position); in blocks
	// (MStartBlocks), a block after the first moved event, of no held
	// event, moves on whole without a visit.
	const MEventArray& events = node->getEvents ();
	CmObject* const* children = events.elements ();
	const int32 n = events.size ();
	MStartBlocks* blocks = node->getStartBlocks ();
	const double before = e - 2 * kNear;
	const int32 from = int32 (std::partition_point (children, children + n, [before] (CmObject* child) {
		                            return static_cast<MEvent*> (child)->getStart () < before;
	                            }) -
	                            children);
	auto gather = [&] (bool byBlocks) {
		atInsert = firstMoved = nullptr;
		moved.clear ();
		someStay = false;
		unvisited = 0;
		// Whether the rest of the first moved event's block holds no held
		// event (the track's first event, held, may stand before it).
		bool restFree = false;
		for (int32 i = from; i < n; i++)
		{
			auto* child = static_cast<MEvent*> (children[i]);
			// After the first moved event every event lies after the insert:
			// the rest of its block and every later block move on whole
			// where no event of theirs is held.
			MStartBlock* block = byBlocks && firstMoved && !someStay ? child->getStartBlock () : nullptr;
			if (block && block->first != child && block == firstMoved->getStartBlock () && restFree)
			{
				const int32 rest = MStartBlocks::countRestOfBlock (child);
				unvisited += rest;
				i += rest - 1;
				continue;
			}
			if (block && block->first == child && block->held == 0)
			{
				// This block and the next ones of no held event, asked by
				// themselves (the blocks cover the array in its order).
				const std::vector<MStartBlock*>& all = blocks->getBlocks ();
				size_t next = size_t (block->index);
				for (; next < all.size () && all[next]->held == 0; next++)
				{
					unvisited += all[next]->count;
					i += all[next]->count;
				}
				i--;
				continue;
			}
			MTempoEvent* event = MTempoTrackNode::tempoEventOf (child);
			if (!event)
				continue;
			const double at = event->getPosition ();
			if (isNear (at, e))
				atInsert = event;
			else if (at > e && !event->canMove ())
				someStay = true;
			else if (at > e)
			{
				if (checkOnly)
					return true;
				moved.push_back (event);
				if (!firstMoved)
				{
					firstMoved = event;
					restFree = byBlocks && MStartBlocks::isRestFree (event);
				}
			}
		}
		return false;
	};
	if (gather (blocks && !checkOnly))
		return true;
	// An event that stays after whole blocks were passed over: each moves by
	// its own command, so every one is visited.
	if (someStay && unvisited > 0)
		gather (false);
	if (checkOnly)
		return false;
	if (!someStay && moved.size () + size_t (unvisited) > 1)
	{
		auto* shift = new MShiftInPlaceCommand (node, length);
		shift->reserve (moved.size ());
		for (MTempoEvent* event : moved)
			shift->add (event, event->getPosition () + length, event->getPosition ());
		shift->addUnvisited (unvisited);
		preparer.addCommand (shift);
	}
	else
		for (MTempoEvent* event : moved)
			preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, event->getPosition () + length));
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

MTransferTrack* MTempoTrackEditMethods::copyRange (MContext& context, int32 flags, int32 mode, double start,
                                                  double length)
{
	auto* track = FCast<MTempoTrackEvent> (context.getContainer ());
	if (!(length > 0.) || !track || !track->getTempoNode ())
		return nullptr;
	const double s = context.toLocalTime (start);
	const double e = context.toLocalTime (start + length);
	auto near = [] (double a, double b) { return std::fabs (a - b) < kCopyNear; };
	bool startCovered = false, endCovered = false;
	MTempoEvent* next = nullptr;
	std::vector<MTempoEvent*> taken;
	for (const IPtr<MTempoEvent>& held : tempoEventsOf (*track))
	{
		MTempoEvent* event = held.get ();
		const double at = event->getPosition ();
		if (near (at, e))
		{
			taken.push_back (event);
			endCovered = true;
			break;
		}
		if (at > e)
		{
			next = event;
			break;
		}
		if (near (at, s))
		{
			startCovered = true;
			taken.push_back (event);
		}
		else if (at > s)
			taken.push_back (event);
	}
	auto* transfer = new MTransferTrack (context, 0, (flags & 8) == 0);
	if (!startCovered)
		transfer->addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (track->getTempoAt (s)), 0., 0., 0));
	for (MTempoEvent* event : taken)
	{
		auto* copy = new MTempoEvent (*event);
		copy->setPosition (event->getPosition () - s);
		copy->setEditLock (copy->getEditLock () & ~1);
		transfer->addEvent (copy);
	}
	if (!endCovered)
		transfer->addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (track->getTempoAt (e)), 0., e - s,
		                                     next ? next->getType () : 0));
	return transfer;
}

bool MTempoTrackEditMethods::pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
                                            const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted)
{
	if (pasted)
		*pasted = 0;
	auto* track = FCast<MTempoTrackEvent> (context.getContainer ());
	MEvent* container = context.getContainer ();
	if ((flags & 0x800) || !track || !track->getTempoNode () || (container && container->isLocked ()))
		return false;
	MTempoTrackNode* node = track->getTempoNode ();
	const double start = context.toLocalTime (spans.secondStart);
	const double length = spans.tickLength > 0. ? spans.tickLength
	                                            : context.toLocalTime (spans.secondStart + spans.secondLength) - start;
	const double end = start + length;
	const bool insert = (flags & 1) != 0;
	if (start < 0. || !(length > 0.))
		return false;
	auto near = [] (double a, double b) { return std::fabs (a - b) < kCopyNear; };

	// The copies, at their place in the track.
	std::vector<IPtr<MTempoEvent>> copies;
	for (int32 i = 0; i < transfer.countEvents (); i++)
		if (auto* event = FCast<MTempoEvent> (transfer.getEvent (i)))
		{
			auto copy = IPtr<MTempoEvent>::adopt (new MTempoEvent (*event));
			copy->setPosition (event->getPosition () + start);
			copy->setEditLock (copy->getEditLock () & ~1);
			if (copy->getPosition () < 0.)
				return false;
			copies.push_back (copy);
		}
	if (copies.empty ())
		return true;

	// The track around the span, read before the paste.
	MTempoEvent* atStart = nullptr;
	MTempoEvent* atEnd = nullptr;
	MTempoEvent* firstAfter = nullptr;
	std::vector<MTempoEvent*> moved, removed;
	for (const IPtr<MTempoEvent>& held : tempoEventsOf (*track))
	{
		MTempoEvent* event = held.get ();
		const double at = event->getPosition ();
		if (near (at, start))
		{
			atStart = event;
			if (insert && event->canMove ())
				moved.push_back (event);
			continue;
		}
		if (at < start)
			continue;
		if (!firstAfter)
			firstAfter = event;
		if (insert)
		{
			if (event->canMove ())
				moved.push_back (event);
			continue;
		}
		if (near (at, end))
		{
			atEnd = event;
			continue;
		}
		if (at > end)
			break;
		removed.push_back (event);
	}
	const float endTempo = track->getTempoAt (end);
	const float startTempo = track->getTempoAt (start);

	IPtr<MTempoEvent> copyAtStart, copyAtEnd;
	for (const IPtr<MTempoEvent>& copy : copies)
	{
		if (near (copy->getPosition (), start))
			copyAtStart = copy;
		if (near (copy->getPosition (), end))
			copyAtEnd = copy;
	}
	// A paste that changes nothing: jumps of the tempo that holds over the
	// whole span already.
	if (!insert && removed.empty () && (!firstAfter || firstAfter == atEnd || firstAfter->getType () == 0))
	{
		bool flat = std::fabs (startTempo - endTempo) < 1e-3f;
		for (const IPtr<MTempoEvent>& copy : copies)
			flat = flat && copy->getType () == 0 && std::fabs (copy->getTempo () - startTempo) < 1e-3f;
		if (flat)
			return true;
	}

	auto drop = [&copies] (const IPtr<MTempoEvent>& which) {
		copies.erase (std::remove (copies.begin (), copies.end (), which), copies.end ());
	};
	for (MTempoEvent* event : moved)
		preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, event->getPosition () + length));
	for (MTempoEvent* event : removed)
		preparer.addCommand (new MRemoveCommand (event, node));
	if (!insert && atEnd && copyAtEnd)
	{
		drop (copyAtEnd);
		copyAtEnd = nullptr;
	}
	// The start seam: the curve before the span stays as it was.
	if (atStart && !insert && copyAtStart)
	{
		if (!atStart->canMove ())
		{
			if (std::fabs (atStart->getTempo () - copyAtStart->getTempo ()) >= 1e-4f)
				preparer.addCommand (new MSetTempoCommand (atStart, node, copyAtStart->getTempo ()));
			drop (copyAtStart);
			copyAtStart = nullptr;
		}
		else if (atStart->getType () == 0)
		{
			preparer.addCommand (new MRemoveCommand (atStart, node));
			copyAtStart->setTypeValue (0);
		}
		else
		{
			// A ramp arriving at the start keeps its arrival; the pasted
			// tempo follows as a jump right after it.
			copyAtStart->setTypeValue (0);
			copyAtStart->setPosition (start + kCopyNear);
		}
	}
	else if (!atStart && firstAfter && firstAfter->getType () == 1)
		insertTempo (preparer, node, start, startTempo, 1);
	else if (copyAtStart && insert && atStart)
		copyAtStart->setTypeValue (0);
	// The end seam, settled before anything goes in: the tempo that held at
	// the end resumes there (in insert mode the event moved from the start
	// to the end carries its own tempo on).
	bool resumeAtEnd = !(insert ? atStart != nullptr : atEnd != nullptr);
	const float resume = insert ? startTempo : endTempo;
	if (insert && atStart && copyAtEnd)
	{
		if (copyAtEnd->getType () == 0)
			drop (copyAtEnd);
		else
			copyAtEnd->setPosition (end - kCopyNear);
	}
	else if (resumeAtEnd && copyAtEnd)
	{
		if (copyAtEnd->getType () == 0)
		{
			auto resumed = IPtr<MTempoEvent>::adopt (
			    new MTempoEvent (MTempoEvent::secondsPerQuarterOf (std::max (1.f, resume)), 0., end, 0));
			std::replace (copies.begin (), copies.end (), copyAtEnd, resumed);
			resumeAtEnd = false;
		}
		else
			copyAtEnd->setPosition (end - kCopyNear);
	}
	for (const IPtr<MTempoEvent>& copy : copies)
	{
		copy->addRef ();
		preparer.addCommand (new MInsertCommand (copy.get (), node));
		if (pasted)
			(*pasted)++;
	}
	if (resumeAtEnd)
		insertTempo (preparer, node, end, resume, 0);
	return true;
}
