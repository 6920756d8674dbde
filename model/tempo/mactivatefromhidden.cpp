/*
 * Makes a newly inserted marker track the current one and, when the hidden track it replaces has
 * children, puts that one at the end of the track list. The free function checks whether an action
 * really inserts the given track, then runs the command and adds it to that action. The command
 * keeps its nested insertion so that undo takes back exactly what was done.
 */
#include "model/tempo/mactivatefromhidden.h"

#include "framework/actions/gaction.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"

DEFINE_COMMAND_CLASS (MActivateFromHiddenCommand, &MMacroCommand::metaClass, 0);

MActivateFromHiddenCommand::MActivateFromHiddenCommand (MRoot* root, MEvent* previousTrack, MEvent* newTrack)
: root (root), previousTrack (IPtr<MEvent>::share (previousTrack)), newTrack (newTrack)
{
}

// The insertion is not copied, so a copy starts as a command that has inserted nothing.
MActivateFromHiddenCommand::MActivateFromHiddenCommand (const MActivateFromHiddenCommand& other)
: MMacroCommand (other), root (other.root), previousTrack (other.previousTrack), newTrack (other.newTrack)
{
}

MActivateFromHiddenCommand::~MActivateFromHiddenCommand () = default;

bool MActivateFromHiddenCommand::doIt ()
{
	if (!root || !previousTrack || !newTrack)
		return false;
	MDataNode* content = previousTrack->getChildNode ();
	MTrackList* list = root->getTrackList ();
	if (content && content->countChildren () > 0 && list)
	{
		// The insertion takes over a reference of its own.
		auto made = IPtr<MInsertTrackCommand>::adopt (
		    new MInsertTrackCommand (IPtr<MEvent> (previousTrack).detach (), list, -1));
		// Only an insertion that succeeded is kept, since undo unexecutes whatever is stored; the
		// switch below happens either way.
		if (made->execute ())
			insertion = made;
	}
	root->setMarkerTrack (newTrack);
	return true;
}

bool MActivateFromHiddenCommand::undoIt ()
{
	if (!root || !previousTrack || !newTrack)
		return false;
	if (insertion)
	{
		// Dropped after unexecuting, because a redo runs doIt again and makes a new insertion.
		insertion->unexecute ();
		insertion = nullptr;
	}
	root->setMarkerTrack (previousTrack.get ());
	return true;
}

void MActivateFromHiddenCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (events && previousTrack)
		events->add (previousTrack.get ());
	if (insertion)
		insertion->collectAffected (nodes, events);
}

void activateOverHiddenMarkerTrack (MEvent* track, GAction* action)
{
	MDataNode* node = track ? track->getParentNode () : nullptr;
	MRoot* root = node ? MCommandSupport::rootOf (node) : nullptr;
	MEvent* current = root ? root->getMarkerTrack () : nullptr;
	// A current track with a parent is not hidden, so nothing has to be brought back.
	if (!action || !current || current == track || current->getParentNode ())
		return;
	bool inserts = false;
	for (int32 i = 0; i < action->countTargets () && !inserts; i++)
	{
		auto* command = MCommand::fromTarget<MCommand> (action->getTarget (i));
		CmArray found;
		if (command)
			command->collectKind (MInsertTrackCommand::kFClassName, found);
		for (int32 k = 0; k < found.size () && !inserts; k++)
		{
			auto* insert = FCast<MInsertTrackCommand> (static_cast<CmObject*> (found.at (k)));
			inserts = insert && insert->getTrack () == track;
		}
	}
	if (!inserts)
		return;
	auto command = IPtr<MActivateFromHiddenCommand>::adopt (new MActivateFromHiddenCommand (root, current, track));
	// Executed before it is added, so the action receives only a command that is already done.
	if (command->execute ())
		action->addTarget (command.get (), true);
}
