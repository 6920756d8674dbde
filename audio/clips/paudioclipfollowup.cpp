// The follow-up of an audio edit: when an action that holds an audio command
// of a clip is recorded, the clip's children placed in frames of its audio
// (markers, regions) and its sync point follow the inserted or removed
// frames, through commands run as one macro that joins the action, so one
// undo takes back the edit and its consequences. Main thread, while the
// action is recorded.
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"

#include "audio/clips/pmediaattribcommand.h"
#include "audio/commands/paudiocommand.h"
#include "framework/actions/gaction.h"
#include "core/fmessage.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mevent.h"
#include "model/data/mobjectbehind.h"
#include "model/nodes/mlistnode.h"
#include "objects/cmarray.h"

#include <cstring>

namespace {

// The first audio command of the action that edits the clip. The action
// remembers whether it holds audio commands at all, so later clips of the
// same action skip the search when it holds none.
PAudioCommand* findAudioCommand (PAudioClip& clip, GAction& action)
{
	const int64 known = action.getIntAttribute ("HasAudioCommands");
	if (known < 0)
		return nullptr;
	bool any = false;
	PAudioCommand* found = nullptr;
	for (int32 i = 0; i < action.countTargets () && !found; i++)
	{
		MCommand* command = MCommand::fromTarget<MCommand> (action.getTarget (i));
		if (!command)
			continue;
		CmArray commands (0, 10);
		if (auto* audio = FCast<PAudioCommand> (command))
			commands.add (audio);
		else
			command->collectKind ("PAudioCommand", commands);
		for (int32 j = 0; j < commands.size () && !found; j++)
			if (auto* audio = FCast<PAudioCommand> (commands.at (j)))
			{
				any = true;
				if (audio->getClip () == &clip)
					found = audio;
			}
	}
	if (known == 0)
		action.setIntAttribute ("HasAudioCommands", any ? 1 : -1);
	return found;
}

bool isNoteSegment (MEvent* event)
{
	return event->isTypeOf ("Flowmere::NoteSegmentEvent");
}

} // namespace

void PAudioClip::onPostRecord ()
{
	descriptorFlags &= ~kChecked;
	if (image && image->getPeakFile () && image->buildIfNeeded ())
	{
		markChanged (kImageChanged);
		notifyChanged ();
	}
}

int32 PAudioClip::handleMessage (FMessage* message)
{
	if (message && std::strcmp (message->getId (), "PostRecord") == 0)
	{
		onPostRecord ();
		return 1;
	}
	if (!message || std::strcmp (message->getId (), "TestConstraints") != 0)
		return PMediaDescriptor::handleMessage (message);
	auto* action = FCastUnknown<GAction> (message->getObject ("Action"));
	if (!action)
		return 0;
	PAudioCommand* command = findAudioCommand (*this, *action);
	if (!command)
		return 1;
	const int64 s = command->getStartFrame (), n = command->getFrameCount ();
	const int64 d = (command->getAudioFlags () & PAudioCommand::kNoRenumber) ? 0 : command->getLengthChange ();

	std::vector<IPtr<MCommand>> followUp;
	// The clip's children, compared in 32-bit frames as they are stored.
	if (n != 0 || d != 0)
	{
		const int32 start = int32 (s), removedEnd = int32 (s + n);
		for (int32 i = 0; i < countChildren (); i++)
		{
			MEvent* child = childAt (i);
			if (!child)
				continue;
			const int32 at = int32 (child->getStart ());
			if (at <= start)
			{
				if (child->getLength () <= 0 || child->isTypeOf ("MHitPointEvent") || isNoteSegment (child))
					continue;
				const int32 end = int32 (child->getStart () + child->getLength ());
				if (end >= start - d)
					followUp.push_back (adoptPtr<MCommand> (new MLengthCommand (child, this, child->getLength () + double (d))));
				else if (end > start)
					followUp.push_back (adoptPtr<MCommand> (new MRemoveCommand (child, this)));
			}
			else if (d != 0 && !isNoteSegment (child))
			{
				if (at < removedEnd)
					followUp.push_back (adoptPtr<MCommand> (new MRemoveCommand (child, this)));
				else
					followUp.push_back (adoptPtr<MCommand> (new MSimpleMoveCommand (child, this, child->getStart () + double (d))));
			}
		}
	}
	// The sync point: behind the edit it moves with it, inside the removed
	// frames to their start.
	const int64 sync = getSyncPoint ();
	if (s < sync)
		followUp.push_back (adoptPtr<MCommand> (createSyncPointCommand (sync > s + n ? sync + d : s)));

	if (followUp.empty ())
		return 1;
	auto macro = adoptPtr (new MMacroCommand);
	for (IPtr<MCommand>& step : followUp)
		macro->addCommand (step.detach ());
	// Only a follow-up that changed something joins the action.
	if (macro->execute () && macro->getState () != GActionState::kSilent)
		action->addTarget (macro.get (), true);
	return 1;
}
