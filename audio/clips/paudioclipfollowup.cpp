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
#include "audio/events/maudioevent.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mevent.h"
#include "model/data/mobjectbehind.h"
#include "model/nodes/mlistnode.h"
#include "objects/cmarray.h"

#include <cstring>
#include <map>
#include <memory>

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

// The events that play the clip follow the frames inserted or removed at
// S (N removed, D the clip's growth), in global time through the edit
// context of the node that holds each event (one context per node for the
// whole test).
void followEvents (PAudioClip& clip, int64 s, int64 n, int64 d, std::vector<IPtr<MCommand>>& followUp)
{
	auto* root = dynamic_cast<MRoot*> (clip.getRoot ());
	if (!root || clip.getUsers ().size () == 0)
		return;
	const double rate = root->getSampleRate ();
	if (!(rate > 0))
		return;
	std::vector<MEvent*> users;
	{
		std::unique_ptr<CmIterator> it (clip.getUsers ().newIterator ());
		while (!it->done ())
			if (auto* event = FCast<MAudioEvent> (it->next ()))
				users.push_back (event);
	}
	std::map<MDataNode*, IPtr<MEditContext>> contexts;
	const double delta = double (d) / rate;
	for (MEvent* event : users)
	{
		MDataNode* parent = event->getParentNode ();
		auto* list = parent ? FCast<MListNode> (parent) : nullptr;
		if (!list)
			continue;
		IPtr<MEditContext>& context = contexts[parent];
		if (!context)
			context = IPtr<MEditContext>::adopt (root->getEditContextFor (parent, true));
		if (!context)
			continue;
		const double gs = context->getGlobalStart (event), ge = context->getGlobalEnd (event);
		const double origin = context->getGlobalContentOrigin (event);
		const double rangeStart = origin + double (s) / rate, rangeEnd = origin + double (s + n) / rate;
		if (ge <= rangeStart)
			continue;
		if (rangeEnd < gs)
		{
			// Everything the event plays lies behind the edit: its offset follows.
			const double offset = context->toLocalLengthBefore (event, context->getGlobalOffset (event) + delta);
			if (offset != event->getOffset ())
				followUp.push_back (adoptPtr<MCommand> (new MOffsetCommand (event, list, offset)));
		}
		else if (rangeStart <= gs - 0.001 || rangeEnd >= ge + 0.001)
		{
			// The edit reaches over an edge: the event keeps what audio is left.
			double minStart = 0, maxStart = 0, minEnd = 0, maxEnd = 0;
			event->getEditLimits (*context, true, minStart, maxStart, minEnd, maxEnd);
			if (maxEnd >= ge)
				continue;
			if (maxEnd < gs)
				followUp.push_back (adoptPtr<MCommand> (new MRemoveCommand (event, list)));
			else
				followUp.push_back (adoptPtr<MCommand> (new MLengthCommand (event, list, context->toLocalLength (event, maxEnd - gs))));
		}
		else
		{
			// The edit lies inside the event: its end moves by the change.
			const double end = ge + delta;
			if (end <= gs)
				followUp.push_back (adoptPtr<MCommand> (new MRemoveCommand (event, list)));
			else
				followUp.push_back (adoptPtr<MCommand> (new MLengthCommand (event, list, context->toLocalLength (event, end - gs))));
		}
	}
}

bool isNoteSegment (MEvent* event)
{
	return event->isTypeOf ("Flowmere::NoteSegmentEvent");
}

} // namespace

void PAudioClip::onPostRecord ()
{
	// A split's old take hears this once the worker let go of its file: the
	// user's edits held back meanwhile go into it now.
	if (heldEdits && !isFileFinishingElsewhere ())
		writeHeldEdits ();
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
	// The medium's dependents hear of the action first; their answers do
	// not change what follows.
	testDependentConstraints (action);
	PAudioCommand* command = findAudioCommand (*this, *action);
	if (!command)
		return 1;
	const int64 s = command->getStartFrame (), n = command->getFrameCount ();
	const int64 d = (command->getAudioFlags () & PAudioCommand::kNoRenumber) ? 0 : command->getLengthChange ();

	std::vector<IPtr<MCommand>> followUp;
	// The audio events that play the clip, unless the edit stretched time.
	if (d != 0 && action->getIntAttribute ("Time Stretched") == 0)
		followEvents (*this, s, n, d, followUp);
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
