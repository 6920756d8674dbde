#include "model/commands/mpostcommands.h"

#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/math/mranges.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"

#include <algorithm>

DEFINE_COMMAND_CLASS (MRemoveOverlapsPostCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveRangePostCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShuffleMoveCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShuffleMoveVCommand, &MMacroCommand::metaClass, 0);

namespace
{

bool listedIn (const std::vector<IPtr<MEvent>>& list, MEvent* event)
{
	return std::any_of (list.begin (), list.end (), [event] (const IPtr<MEvent>& e) { return e.get () == event; });
}

} // namespace

// ---- MRemoveOverlapsPostCommand ----

MRemoveOverlapsPostCommand::MRemoveOverlapsPostCommand (MContext* context, MEvent* event)
    : context (IPtr<MContext>::share (context))
{
	addEvent (event);
}

void MRemoveOverlapsPostCommand::addEvent (MEvent* event)
{
	if (event)
		listed.push_back (IPtr<MEvent>::share (event));
}

void MRemoveOverlapsPostCommand::plan ()
{
	MContext& where = *context;
	MListNode* list = FCast<MListNode> (where.getDataNode ());
	MRanges claimed;
	for (const IPtr<MEvent>& event : listed)
		claimed.addRange (where.getGlobalStart (event.get ()), where.getGlobalEnd (event.get ()), 0.);

	std::vector<IPtr<MEvent>> candidates, older;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list ? list->newAccessor (MAccessor::kRead) : nullptr);
		double low = 0., high = 0.;
		if (accessor && claimed.getBounds (low, high))
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				const double start = where.getGlobalStart (event);
				const double end = where.getGlobalEnd (event);
				if (start > high)
					break;
				if (end <= low || !claimed.intersectsSpan (start, end))
					continue;
				if (listedIn (listed, event))
				{
					if (hasCommandFlag (kListedReversed))
						candidates.insert (candidates.begin (), IPtr<MEvent>::share (event));
					else
						candidates.push_back (IPtr<MEvent>::share (event));
				}
				else
					older.push_back (IPtr<MEvent>::share (event));
			}
	}
	// Older events after the listed ones, the latest first.
	candidates.insert (candidates.end (), older.rbegin (), older.rend ());

	MRanges occupied;
	for (const IPtr<MEvent>& candidate : candidates)
	{
		MEvent* original = candidate.get ();
		const double s = where.getGlobalStart (original);
		const double e = where.getGlobalEnd (original);
		if (hasCommandFlag (kListedUntouched) && listedIn (listed, original))
		{
			occupied.addRange (s, e, 0.);
			continue;
		}
		// The crossfade zones of audio events are kept out of the cuts once
		// audio events report their crossfade partners.
		std::vector<IPtr<MEvent>> pieces;
		IPtr<MEvent> current = IPtr<MEvent>::share (original);
		auto inPieces = [&pieces] (MEvent* event) { return listedIn (pieces, event); };
		auto dropFromPieces = [&pieces] (MEvent* event) {
			pieces.erase (std::remove_if (pieces.begin (), pieces.end (),
			                              [event] (const IPtr<MEvent>& p) { return p.get () == event; }),
			              pieces.end ());
		};
		bool removed = false;
		for (int32 r = 0; r < occupied.count (); r++)
		{
			double d = 0., f = 0.;
			occupied.getRange (r, d, f);
			MEvent* first = nullptr;
			MEvent* second = nullptr;
			if (s < d && d < e)
			{
				const bool selected = current->isSelected ();
				if (current->split (where, first, second, d))
				{
					IPtr<MEvent> left = IPtr<MEvent>::adopt (first), right = IPtr<MEvent>::adopt (second);
					left->setSelected (selected);
					pieces.push_back (left);
				}
				if (f < e && current->split (where, first, second, f))
				{
					IPtr<MEvent> left = IPtr<MEvent>::adopt (first), right = IPtr<MEvent>::adopt (second);
					right->setSelected (selected);
					pieces.push_back (right);
				}
				if (inPieces (current.get ()))
					dropFromPieces (current.get ());
				if (!pieces.empty ())
					current = pieces.back ();
			}
			else if (d <= s && f >= e)
			{
				if (pieces.empty () && !removed)
				{
					addCommand (new MRemoveCommand (original, list));
					removed = true;
				}
			}
			else if (s < f && f < e)
			{
				const bool selected = current->isSelected ();
				if (current->split (where, first, second, f))
				{
					IPtr<MEvent> left = IPtr<MEvent>::adopt (first), right = IPtr<MEvent>::adopt (second);
					if (inPieces (current.get ()))
						dropFromPieces (current.get ());
					right->setSelected (selected);
					pieces.push_back (right);
					current = right;
				}
			}
		}
		if (!pieces.empty () && !removed)
		{
			auto* replace = new MReplaceCommand (list, original, nullptr);
			for (const IPtr<MEvent>& piece : pieces)
				replace->addNewEvent (piece.get ());
			addCommand (replace);
		}
		occupied.addRange (s, e, 0.);
	}
}

bool MRemoveOverlapsPostCommand::doIt ()
{
	if (getState () == GActionState::kNew && context && !listed.empty ())
		plan ();
	listed.clear ();
	context = nullptr;
	return MMacroCommand::doIt ();
}

// ---- MRemoveRangePostCommand ----

MRemoveRangePostCommand::MRemoveRangePostCommand (MContext* context, double start, double length)
    : context (IPtr<MContext>::share (context)), start (start), length (length)
{
}

bool MRemoveRangePostCommand::doIt ()
{
	if (getState () == GActionState::kNew && context)
	{
		MRoot* root = FCast<MRoot> (context->getRoot ());
		{
			MCommandPreparer preparer (root, this, false);
			if (MEvent* container = context->getContainer ())
				if (MEditMethods* methods = container->getEditMethods ())
					methods->deleteRange (preparer, *context, false, nullptr, false, start, length);
		}
		context = nullptr;
	}
	return MMacroCommand::doIt ();
}

// ---- shuffle moves ----

MShuffleMoveCommand::MShuffleMoveCommand (MListNode* list, MEvent* anchor, int32 includeAnchor, double delta)
    : list (IPtr<MListNode>::share (list)), delta (delta), anchor (IPtr<MEvent>::share (anchor)),
      includeAnchor (includeAnchor)
{
}

bool MShuffleMoveCommand::doIt ()
{
	if (getState () == GActionState::kNew && list && anchor)
	{
		const double from = anchor->getStart ();
		std::vector<MCommand*> moves;
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
			if (!accessor)
				return false;
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				if (event->getStart () >= from && (event != anchor.get () || includeAnchor))
					moves.push_back (new MMoveInsideCommand (event, list.get (), event->getPriority (), -1,
					                                         event->getStart () + delta));
			}
		}
		for (MCommand* move : moves)
			addCommand (move);
		anchor = nullptr;
	}
	return MMacroCommand::doIt ();
}

MShuffleMoveVCommand::MShuffleMoveVCommand (MListNode* list, MEvent* excluded, double from, double delta)
    : list (IPtr<MListNode>::share (list)), from (from), delta (delta)
{
	addExcluded (excluded);
}

void MShuffleMoveVCommand::addExcluded (MEvent* event)
{
	if (event)
		excluded.push_back (IPtr<MEvent>::share (event));
}

bool MShuffleMoveVCommand::doIt ()
{
	if (getState () == GActionState::kNew && list)
	{
		std::vector<MCommand*> moves;
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
			if (!accessor)
				return false;
			while (!accessor->isDone ())
			{
				MEvent* event = accessor->next ();
				if (event->getStart () >= from && !listedIn (excluded, event))
					moves.push_back (new MMoveInsideCommand (event, list.get (), event->getPriority (), -1,
					                                         event->getStart () + delta));
			}
		}
		for (MCommand* move : moves)
			addCommand (move);
		excluded.clear ();
	}
	return MMacroCommand::doIt ();
}
