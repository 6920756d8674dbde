/*
 * Lets callers outside the model edit a project through interface pointers. Each edit method casts
 * its arguments, builds a command or a prepared macro and submits it; the edit mode then decides
 * whether it is run, collected for one undo step, or both. endEdit closes such a step and hands
 * the collected macro to the root. collectPostEdits gives storage listeners an edit object of
 * their own and gathers what they add. QbiCommand wraps a foreign command so that it can take part
 * in the same steps.
 */
#include "model/commands/pprojectedit.h"

#include "core/fvariant.h"
#include "core/hostservices.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/mtrackactions.h"
#include "model/context/meditcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mobjectbehind.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (PProjectEdit, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PProjectEditInfo, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (QbiCommand, &MCommand::metaClass, 0);

namespace
{

// Edit objects made through the class registry by their interface IDs.
FUnknown* newProjectEdit ()
{
	// The cast fixes which base the FUnknown pointer comes from; it is the same interface that
	// queryInterface hands out.
	return static_cast<IProjectEdit2*> (new PProjectEdit);
}
MetaClass projectEditById (nullptr, &newProjectEdit, IProjectEdit::iid.toTUID (), nullptr, 0);
MetaClass projectEdit2ById (nullptr, &newProjectEdit, IProjectEdit2::iid.toTUID (), nullptr, 0);
MetaClass projectEditInfoById (
    nullptr, [] () -> FUnknown* { return static_cast<IProjectEditInfo*> (new PProjectEditInfo); },
    IProjectEditInfo::iid.toTUID (), nullptr, 0);

/** The track list an edit context shows, or null. */
MTrackList* trackListOf (MEditContext* context)
{
	// A context that shows some other node gives null as well, which the track methods report as
	// an invalid argument.
	return context ? FCast<MTrackList> (context->getDataNode ()) : nullptr;
}

} // namespace

tresult PProjectEdit::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectEdit::iid.equals (_iid) || IProjectEdit2::iid.equals (_iid))
	{
		// One pointer answers both IDs, which holds only as long as IProjectEdit2 extends
		// IProjectEdit. The added reference belongs to the caller.
		addRef ();
		*obj = static_cast<IProjectEdit2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

PProjectEdit::~PProjectEdit ()
{
	// The pending macro is owned through a raw pointer. An edit that was never finished is dropped
	// here without being submitted.
	if (pending)
		pending->release ();
}

tresult PProjectEdit::setEditMode (int32 newMode)
{
	if (newMode == mode)
		return MResult::kOk;
	if (newMode < kCollect || newMode > kImmediate)
		return MResult::kInvalidArgument;
	// A macro's starting state is fixed when it is created, so a macro begun in one collecting
	// mode cannot go on in the other. Begun in kCollect, it allows a switch to kImmediate and back
	// to kCollect, but kExecuteAndCollect is refused until the macro has been taken.
	if (pending && newMode != kImmediate && newMode != macroMode)
		return MResult::kInvalidArgument;
	mode = newMode;
	return MResult::kOk;
}

MMacroCommand* PProjectEdit::getPendingMacro (bool create)
{
	if (!pending && create)
	{
		// In kExecuteAndCollect the commands have already run when they are added, so the macro
		// starts as done; otherwise a later submit would run them again. The pointer returned is
		// borrowed.
		pending = mode == kExecuteAndCollect ? new MMacroCommand (GActionState::kDone) : new MMacroCommand;
		macroMode = mode;
	}
	return pending;
}

MMacroCommand* PProjectEdit::takePendingMacro ()
{
	// The reference passes to the caller, and the next collected command starts a new macro.
	MMacroCommand* macro = pending;
	pending = nullptr;
	return macro;
}

bool PProjectEdit::submitCommand (MCommand* command)
{
	if (!command)
		return false;
	// Takes over the caller's reference. Each path that does not detach it releases the command on
	// return, also after a failure.
	IPtr<MCommand> held = IPtr<MCommand>::adopt (command);
	if (mode == kCollect)
	{
		// Nothing runs yet: true means only that the command was collected, and a failure can
		// first show when the edit is finished.
		getPendingMacro (true)->addCommand (held.detach ());
		return true;
	}
	// A command that failed undid itself (or never changed anything): it
	// has no place in the step, whose undo would run it backwards.
	const bool done = command->execute ();
	// A silent command succeeded without changing anything, so it is reported as done but left out
	// of the undo step. In kImmediate the command is released after it ran, and no macro records
	// it.
	if (done && mode == kExecuteAndCollect && command->getState () != GActionState::kSilent)
		getPendingMacro (true)->addCommand (held.detach ());
	return done;
}

bool PProjectEdit::finishEdit (MRoot* root, const char16* title)
{
	// Taken before anything else, so the edit object is ready for a new step whatever the outcome.
	IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (takePendingMacro ());
	if (!macro)
		return true;
	// The current mode decides: a switch to 2 discards what was pending.
	if (mode == kExecuteAndCollect)
		return macro->countCommands () == 0 || macro->recordDone (title, root);
	// Here the commands run for the first time. A macro that ends up silent changed nothing, which
	// is not a failure.
	if (mode == kCollect)
		return macro->submit (title, root) || macro->getState () == GActionState::kSilent;
	return true;
}

// ---- IProjectEdit2 ----

tresult PProjectEdit::endEdit (FUnknown* root, const char16* title)
{
	return finishEdit (FCastUnknown<MRoot> (root), title) ? MResult::kOk : MResult::kFailed;
}

tresult PProjectEdit::insertObject (FUnknown* contextObject, FUnknown* object)
{
	auto* context = FCastUnknown<MEditContext> (contextObject);
	auto* event = FCastUnknown<MEvent> (object);
	if (!context || !event)
		return MResult::kInvalidArgument;
	if (event->isTrack ())
	{
		MTrackList* list = trackListOf (context);
		if (!list)
			return MResult::kInvalidArgument;
		event->addRef (); // the command's own, taken over by it
		// No track stands at index -1, so the track is appended.
		return submitResult (new MInsertTrackCommand (event, list, -1));
	}
	MEvent* container = context->getContainer ();
	MEditMethods* methods = container ? container->getEditMethods () : nullptr;
	// The order matters: adoptEvent is reached only when there are edit methods, a node to insert
	// into and an accepted object.
	if (!methods || !context->getDataNode () || !methods->canAccept (object, *context) ||
	    !methods->adoptEvent (*context, event))
		return MResult::kInvalidArgument;
	// Added only after the checks, since the command takes over this reference and a refusal above
	// would leave it unreleased.
	event->addRef ();
	return submitResult (new MInsertCommand (event, context->getDataNode ()));
}

tresult PProjectEdit::removeObject (FUnknown* contextObject, FUnknown* object)
{
	auto* context = FCastUnknown<MEditContext> (contextObject);
	auto* event = FCastUnknown<MEvent> (object);
	if (!context || !event)
		return MResult::kInvalidArgument;
	if (event->isTrack ())
	{
		MTrackList* list = trackListOf (context);
		return list ? submitResult (new MRemoveTrackCommand (event, list)) : MResult::kInvalidArgument;
	}
	MDataNode* node = context->getDataNode ();
	// The remove commands take a reference of their own, so none is added here as it is for
	// insertion.
	return node ? submitResult (new MRemoveCommand (event, node)) : MResult::kInvalidArgument;
}

tresult PProjectEdit::moveObject (FUnknown* sourceObject, FUnknown* destinationObject, FUnknown* object)
{
	auto* source = FCastUnknown<MEditContext> (sourceObject);
	auto* destination = FCastUnknown<MEditContext> (destinationObject);
	auto* event = FCastUnknown<MEvent> (object);
	if (!source || !destination || !event)
		return MResult::kInvalidArgument;
	MCommandPreparer preparer (FCast<MRoot> (source->getRoot ()));
	// The event's present start is passed on, so it changes its container but not its time.
	preparer.moveEvent (event, source, destination, 0, event->getStart ());
	MMacroCommand* macro = preparer.getMacro ();
	// Submitting uses up one reference, and the preparer still holds its own until it goes at the
	// end of this method.
	macro->addRef ();
	return submitResult (macro);
}

tresult PProjectEdit::moveTrack (FUnknown* contextObject, FUnknown* trackObject, int32 index)
{
	MTrackList* list = trackListOf (FCastUnknown<MEditContext> (contextObject));
	auto* track = FCastUnknown<MTrackEvent> (trackObject);
	if (!list || !track)
		return MResult::kInvalidArgument;
	return submitResult (new MMoveTrackCommand (track, list, index));
}

tresult PProjectEdit::copyRange (FUnknown* rootObject, FUnknown** matrix, double start, double end)
{
	auto* root = FCastUnknown<MRoot> (rootObject);
	if (!root || !matrix)
		return MResult::kInvalidArgument;
	// When the copy fails the caller's pointer is set to null; with invalid arguments it is left
	// untouched.
	MTransferMatrix* made = root->copyToTransfer (0, 2, start, end);
	*matrix = made ? static_cast<FObject*> (made) : nullptr;
	return made ? MResult::kOk : MResult::kFailed;
}

tresult PProjectEdit::pasteTransfer (FUnknown* rootObject, FUnknown* matrixObject, uint32 options, double time)
{
	auto* root = FCastUnknown<MRoot> (rootObject);
	auto* matrix = FCastUnknown<MTransferMatrix> (matrixObject);
	if (!root || !matrix)
		return MResult::kInvalidArgument;
	// Adopted, so the early return below releases the macro; detach later hands that same
	// reference to the submission.
	IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// Nothing pasted is a failure the caller hears of, not an empty success.
	if (!root->pasteTransfer (macro.get (), *matrix, (int32)translatePasteOptions (options), 2, time))
		return MResult::kFailed;
	return submitResult (macro.detach ());
}

uint32 PProjectEdit::translatePasteOptions (uint32 options)
{
	// Pairs of public bit and internal bit. Options 0x12 are 0x2 and 0x10, which give 0x10 and
	// 0x800, together 0x810. Bits are read from options and written to result, so a translated
	// 0x10 is not translated again. Bits outside the table are dropped.
	static constexpr uint32 kMap[][2] = {{0x1, 0x1},    {0x2, 0x10},    {0x4, 0x80},
	                                     {0x8, 0x100}, {0x10, 0x800}, {0x20, 0x1000}};
	uint32 result = 0;
	for (const auto& bit : kMap)
		if (options & bit[0])
			result |= bit[1];
	return result;
}

namespace
{

/** Runs the action over every track of the root (the free tempo, signature
 * and marker tracks too) and hands the prepared macro over (a reference). */
MMacroCommand* prepareOverTracks (MRoot& root, MCommandPreparer& preparer, MTrackAction& action)
{
	root.traverse (action, true, true);
	MMacroCommand* macro = preparer.getMacro ();
	macro->addRef ();
	return macro;
}

} // namespace

tresult PProjectEdit::insertTime (FUnknown* rootObject, double start, double length)
{
	auto* root = FCastUnknown<MRoot> (rootObject);
	if (!root)
		return MResult::kInvalidArgument;
	MCommandPreparer preparer (root);
	MInsertTimeAction action (preparer, start, length, false, true);
	return submitResult (prepareOverTracks (*root, preparer, action));
}

tresult PProjectEdit::deleteTime (FUnknown* rootObject, bool removeTime, double start, double end)
{
	auto* root = FCastUnknown<MRoot> (rootObject);
	if (!root)
		return MResult::kInvalidArgument;
	MCommandPreparer preparer (root);
	if (removeTime)
	{
		// The interface gives an end, the action wants a length: start 4 and end 10 become a
		// length of 6. This branch closes the gap, while the range action below leaves later
		// events where they are.
		MDeleteTimeAction action (preparer, start, end - start, false, true);
		return submitResult (prepareOverTracks (*root, preparer, action));
	}
	MDeleteRangeAction action (preparer, start, end - start, false, false);
	return submitResult (prepareOverTracks (*root, preparer, action));
}

tresult PProjectEdit::performCommand (FUnknown* command)
{
	// An object that does not offer IQbiCommand still gets a wrapper, whose doIt then answers
	// false, so the submission fails.
	return submitResult (new QbiCommand (command));
}

MMacroCommand* PProjectEdit::collectPostEdits (MRoot& root, MMacroCommand* into)
{
	// May be null. A macro is then made only once a listener has contributed something, so null
	// comes back when there was nothing to add.
	MMacroCommand* result = into;
	// A listener may leave while it is asked: the list is copied.
	const std::vector<IProjectStorageNotification*> listeners (root.getStorageNotifications ());
	for (IProjectStorageNotification* listener : listeners)
	{
		IProjectEditHook* hook = nullptr;
		if (listener->queryInterface (IProjectEditHook::iid, reinterpret_cast<void**> (&hook)) != kResultOk || !hook)
			continue;
		// A fresh edit object for each hook keeps the mode and the pending macro of one listener
		// away from the next.
		IPtr<PProjectEdit> edit = IPtr<PProjectEdit>::adopt (new PProjectEdit);
		hook->collectPostEdit (static_cast<IProject2*> (&root), static_cast<FObject*> (edit.get ()));
		hook->release ();
		const int32 collectedIn = edit->getMacroMode ();
		IPtr<MMacroCommand> command = IPtr<MMacroCommand>::adopt (edit->takePendingMacro ());
		if (!command || command->countCommands () == 0)
			continue;
		// Commands collected in kExecuteAndCollect have run already, and a second run would apply
		// them twice. The others run here, and those that fail or change nothing are left out.
		if (collectedIn != kExecuteAndCollect &&
		    (!command->execute () || command->getState () == GActionState::kSilent))
			continue;
		// Starts as done because each command added to it has been executed by now.
		if (!result)
			result = new MMacroCommand (GActionState::kDone);
		result->addCommand (command.detach ());
	}
	return result;
}

// ---- PProjectEditInfo ----

tresult PProjectEditInfo::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectEditInfo::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProjectEditInfo*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult PProjectEditInfo::getInfo (const char8* key, FVariant& value)
{
	// Only this key is known; for any other, or for null, the value is left as it was.
	if (!key || std::strcmp (key, "automation-follows-events") != 0)
		return MResult::kInvalidArgument;
	value.clear ();
	value = FVariant ((int64)(MEditMethods::automationFollowsEvents () ? 1 : 0));
	return MResult::kOk;
}

// ---- QbiCommand ----

QbiCommand::QbiCommand (FUnknown* wrapped)
{
	// A successful query gives the reference that the destructor releases. After a failed one the
	// pointer is null, and doIt, undoIt and redoIt answer false.
	if (wrapped && wrapped->queryInterface (IQbiCommand::iid, reinterpret_cast<void**> (&command)) != kResultOk)
		command = nullptr;
}

QbiCommand::QbiCommand (const QbiCommand& other) : MCommand (other), command (other.command)
{
	// The copy shares the wrapped command instead of cloning it, so it needs a reference of its
	// own for its destructor.
	if (command)
		command->addRef ();
}

QbiCommand::~QbiCommand ()
{
	if (command)
		command->release ();
}

bool QbiCommand::doIt ()
{
	return command && command->doIt () == kResultOk;
}

bool QbiCommand::undoIt ()
{
	return command && command->undoIt () == kResultOk;
}

bool QbiCommand::redoIt ()
{
	// Forwarded as a call of its own, so the wrapped command can treat a redo differently from a
	// first run.
	return command && command->redoIt () == kResultOk;
}

void QbiCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (!events || !command)
		return;
	// The wrapped command reports through a host list. Entries that are not events are skipped,
	// and nodes gets nothing from here.
	IPtr<UHostList> list = IPtr<UHostList>::adopt (new UHostList);
	command->getAffected (static_cast<IList*> (list.get ()));
	for (int32 i = 0; i < list->getCount (); i++)
		if (MEvent* event = FCastUnknown<MEvent> (list->getAt (i)))
			events->add (event);
}

// ---- MNegativeIdentityFilter ----

bool MNegativeIdentityFilter::accept (MEvent* event) const
{
	// The container holds the events to leave out, so an empty one lets each event pass.
	return !container.contains (event);
}
