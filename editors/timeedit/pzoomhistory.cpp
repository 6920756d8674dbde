/*
 * Keeps a time editor's zoom states as commands on an undo and a redo stack, so that zoom changes
 * can be stepped back and forth. A PZoomUndoCommand holds one state, the visible time range and a
 * vertical scale, and swaps it with the editor's current state when done. The history moves
 * commands between its stacks, newest at the front, and owns one reference to each.
 */
#include "editors/timeedit/pzoomhistory.h"

#include "editors/timeedit/ptimeedit.h"
#include "ui/controls/uscale.h"

DEFINE_FCLASS (PZoomUndoCommand, &CmObject::metaClass, 1);
DEFINE_FCLASS (PZoomHistory, &CmObject::metaClass, 1);

namespace {

/** The main view of the controller's active unit when it is a time view. */
PTimeView* zoomHistoryMainView (PTimeEditController* controller)
{
	GEditUnitController* unit = controller ? controller->getActiveUnitController () : nullptr;
	if (!unit)
		return nullptr;
	for (int32 i = 0; i < unit->countViews (); i++)
		if (auto* view = FCast<PTimeView> (unit->getView (i)))
			return view;
	return nullptr;
}

} // namespace

//------------------------------------------------------------------------
PZoomUndoCommand::PZoomUndoCommand (PTimeEditController* owner) : PZoomCommand (owner)
{
	// The state is taken at construction, so the command must be created before the zoom it is
	// meant to reverse.
	capture (leftTime, rightTime, snapshot);
}

// Copies share the scale, each with its own reference; doIt replaces the pointer, so one copy's
// swap leaves the other's pointer alone.
PZoomUndoCommand::PZoomUndoCommand (const PZoomUndoCommand& other)
: PZoomCommand (other), leftTime (other.leftTime), rightTime (other.rightTime), snapshot (other.snapshot)
{
	if (snapshot)
		snapshot->addRef ();
}

PZoomUndoCommand::~PZoomUndoCommand ()
{
	if (snapshot)
		snapshot->release ();
}

void PZoomUndoCommand::capture (TTime& left, TTime& right, UScale*& vertical) const
{
	vertical = nullptr;
	// Without a controller the times stay as passed in and the scale is null.
	if (!controller)
		return;
	controller->getVisibleRange (left, right);
	if (PTimeView* view = zoomHistoryMainView (controller))
		view->createVerticalScale (vertical);
}

void PZoomUndoCommand::doIt ()
{
	if (!controller)
		return;
	TTime left (leftTime), right (rightTime);
	UScale* current = nullptr;
	// Must precede the restore, or the state being left would be lost.
	capture (left, right, current);
	controller->restoreZoomState (leftTime, rightTime, snapshot);
	// The captured state takes the stored one's place, in its own domains.
	leftTime.assign (left);
	rightTime.assign (right);
	if (snapshot)
		snapshot->release ();
	snapshot = current;
}

//------------------------------------------------------------------------
PZoomHistory::PZoomHistory (const PZoomHistory& other) : CmObject (other), limit (other.limit)
{
	// The clone's initial reference becomes the stack's, hence no addRef.
	for (PZoomCommand* command : other.undoStack)
		undoStack.push_back (static_cast<PZoomCommand*> (command->clone ()));
	for (PZoomCommand* command : other.redoStack)
		redoStack.push_back (static_cast<PZoomCommand*> (command->clone ()));
}

PZoomHistory::~PZoomHistory ()
{
	clear ();
}

void PZoomHistory::record (PZoomCommand* command)
{
	if (command)
		push (command);
}

void PZoomHistory::push (PZoomCommand* command)
{
	if (!command)
		return;
	command->addRef ();
	undoStack.push_front (command);
	// A limit of -1 means unbounded. With a limit of 2, a third push releases the oldest command,
	// at the back.
	while (limit != -1 && (int32)undoStack.size () > limit)
	{
		undoStack.back ()->release ();
		undoStack.pop_back ();
	}
	// A new command starts a new branch, so the undone ones can no longer be redone.
	for (PZoomCommand* undone : redoStack)
		undone->release ();
	redoStack.clear ();
}

void PZoomHistory::doAndRecord (PZoomCommand* command)
{
	if (!command)
		return;
	command->doIt ();
	push (command);
}

void PZoomHistory::undo ()
{
	if (undoStack.empty ())
		return;
	PZoomCommand* command = undoStack.front ();
	undoStack.pop_front ();
	command->undoIt ();
	// The reference travels with the pointer, so no count changes here or in redo.
	redoStack.push_front (command);
}

void PZoomHistory::redo ()
{
	if (redoStack.empty ())
		return;
	PZoomCommand* command = redoStack.front ();
	redoStack.pop_front ();
	command->redoIt ();
	undoStack.push_front (command);
}

void PZoomHistory::clear ()
{
	for (PZoomCommand* command : undoStack)
		command->release ();
	for (PZoomCommand* command : redoStack)
		command->release ();
	undoStack.clear ();
	redoStack.clear ();
}
