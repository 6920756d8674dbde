/*
 * Both commands ask MReplaceCommand for the events its recent replacements brought in, keep them
 * in events and change them directly, with nothing recorded for undo. Setting snap points also
 * selects the replacements and clears the pending list, while setting priorities leaves that list
 * alone; so priorities have to run first when both are wanted. Each ends in kSilent after a
 * successful do.
 */
#include "audio/commands/ppostcommands.h"

#include "audio/events/maudioevent.h"
#include "model/commands/mreplacecommand.h"
#include "model/nodes/mlistnode.h"
#include "model/context/iwarpcontext.h"
#include "model/context/mcontext.h"

DEFINE_COMMAND_CLASS (PSetSyncPointPostCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PPrioritizeRecentReplacesCommand, &MCommand::metaClass, 0);

PSetSyncPointPostCommand::PSetSyncPointPostCommand (MContext* context, double offset)
: offset (offset), context (context)
{
}

PSetSyncPointPostCommand::PSetSyncPointPostCommand (const PSetSyncPointPostCommand& other)
: MCommand (other), offset (other.offset), context (other.context)
{
	for (int32 i = 0; i < other.events.size (); i++)
		events.add (other.events.at (i));
}

bool PSetSyncPointPostCommand::doIt ()
{
	// A repeated do starts from an empty list and does not gather the same events twice.
	events.removeAll ();
	if (!context || !MReplaceCommand::findReplacements (nullptr, events))
		return false;
	for (int32 i = 0; i < events.size (); i++)
	{
		auto* event = FCast<MAudioEvent> (events.at (i));
		if (!event)
			continue;
		// The event's own time runs in the context of the event itself.
		auto inside = IPtr<MContext>::adopt (new MContext (context, event));
		const double global = context->getGlobalStart (event) + offset;
		double local = inside->toLocalTime (global);
		if (IWarpContext* warp = inside->getTimeWarp ())
			local = warp->warp (local);
		event->setClipSnapPoint (local);
	}
	// Selecting needs the pending list, so it comes before the flush that empties it.
	MReplaceCommand::selectReplacements (nullptr);
	MReplaceCommand::flushPending ();
	setState (GActionState::kSilent);
	return true;
}

PPrioritizeRecentReplacesCommand::PPrioritizeRecentReplacesCommand (const PPrioritizeRecentReplacesCommand& other)
: MCommand (other)
{
	for (int32 i = 0; i < other.events.size (); i++)
		events.add (other.events.at (i));
}

bool PPrioritizeRecentReplacesCommand::doIt ()
{
	events.removeAll ();
	if (!MReplaceCommand::findReplacements (nullptr, events))
		return false;
	auto* first = events.size () > 0 ? FCast<MAudioEvent> (events.at (0)) : nullptr;
	int32 priority = first ? first->getPriority () : 0;
	for (int32 i = 0; i < events.size (); i++)
		if (auto* event = FCast<MEvent> (events.at (i)))
		{
			event->setPriority (priority);
			// Counts on from the value the event reports back: a first priority of 5 gives 5, 6,
			// 7.
			priority = event->getPriority () + 1;
		}
	setState (GActionState::kSilent);
	return true;
}
