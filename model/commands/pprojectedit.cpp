#include "model/commands/pprojectedit.h"

#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"

DEFINE_ABSTRACT_FCLASS (PProjectEdit, &CmObject::metaClass, 0);

PProjectEdit::~PProjectEdit ()
{
	if (pending)
		pending->release ();
}

int32 PProjectEdit::setEditMode (int32 newMode)
{
	if (newMode == mode)
		return MResult::kOk;
	if (pending && newMode != kImmediate && newMode != macroMode)
		return MResult::kInvalidArgument;
	mode = newMode;
	return MResult::kOk;
}

MMacroCommand* PProjectEdit::getPendingMacro (bool create)
{
	if (!pending && create)
	{
		pending = mode == kExecuteAndCollect ? new MMacroCommand (GActionState::kDone) : new MMacroCommand;
		macroMode = mode;
	}
	return pending;
}

MMacroCommand* PProjectEdit::takePendingMacro ()
{
	MMacroCommand* macro = pending;
	pending = nullptr;
	return macro;
}

void PProjectEdit::submitCommand (MCommand* command)
{
	if (!command)
		return;
	switch (mode)
	{
		case kImmediate:
			command->execute ();
			command->release ();
			break;
		case kExecuteAndCollect:
			command->execute ();
			getPendingMacro (true)->addCommand (command);
			break;
		default:
			getPendingMacro (true)->addCommand (command);
			break;
	}
}

void PProjectEdit::endEdit (MRoot* root, const char16* title)
{
	MMacroCommand* macro = takePendingMacro ();
	if (!macro)
		return;
	if (macroMode == kExecuteAndCollect)
		macro->recordDone (title, root);
	else if (macroMode == kCollect)
		macro->submit (title, root);
	macro->release ();
}

MMacroCommand* PProjectEdit::collectPostEdits (MRoot& root, MMacroCommand* into)
{
	MMacroCommand* result = into;
	// A listener may leave while it is asked: the list is copied.
	const std::vector<IProjectStorageNotification*> listeners (root.getStorageNotifications ());
	for (IProjectStorageNotification* listener : listeners)
	{
		IProjectEditHook* hook = nullptr;
		if (listener->queryInterface (IProjectEditHook::iid, reinterpret_cast<void**> (&hook)) != kResultOk || !hook)
			continue;
		IPtr<PProjectEdit> edit = IPtr<PProjectEdit>::adopt (new PProjectEdit);
		hook->collectPostEdit (static_cast<IProject2*> (&root), static_cast<FObject*> (edit.get ()));
		hook->release ();
		const int32 collectedIn = edit->getMacroMode ();
		IPtr<MMacroCommand> command = IPtr<MMacroCommand>::adopt (edit->takePendingMacro ());
		if (!command || command->countCommands () == 0)
			continue;
		if (collectedIn != kExecuteAndCollect &&
		    (!command->execute () || command->getState () == GActionState::kSilent))
			continue;
		if (!result)
			result = new MMacroCommand (GActionState::kDone);
		result->addCommand (command.detach ());
	}
	return result;
}
