/*
 * Swaps the history numbers stored in two clips and marks both as changed; no earlier value is
 * saved, because running the same swap again restores the numbers, which undo and redo rely on.
 */
#include "audio/commands/mcliphistorynumswitchcommand.h"

#include "audio/clips/pmediadescriptor.h"

DEFINE_COMMAND_CLASS (MClipHistoryNumSwitchCommand, &MCommand::metaClass, 0);

MClipHistoryNumSwitchCommand::MClipHistoryNumSwitchCommand (PMediaDescriptor* newClip, PMediaDescriptor* oldClip)
: newClip (newClip), oldClip (oldClip)
{
}

bool MClipHistoryNumSwitchCommand::doIt ()
{
	if (!newClip || !oldClip)
		return true;
	// With 7 on the new clip and 3 on the old, one run leaves 3 and 7, the next 7 and 3.
	const int32 number = newClip->getHistoryNumber ();
	newClip->setHistoryNumber (oldClip->getHistoryNumber ());
	oldClip->setHistoryNumber (number);
	for (PMediaDescriptor* clip : {newClip, oldClip})
	{
		clip->markChanged (0x3);
		clip->notifyChanged (1);
	}
	return true;
}

void MClipHistoryNumSwitchCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	for (PMediaDescriptor* clip : {newClip, oldClip})
	{
		if (!clip)
			continue;
		if (nodes)
			nodes->add (clip);
		const CmLinkedList& users = clip->getUsers ();
		for (int32 i = 0; events && i < users.size (); i++)
			events->add (users.at (i));
	}
}
