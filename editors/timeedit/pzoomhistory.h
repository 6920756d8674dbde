// The zoom history of a time editor: zooming and scrolling are no model
// changes and stay out of the project's undo history; instead each time
// edit controller keeps a short stack of view states (the visible range and
// the main view's vertical zoom and scroll), recorded just before a zoom
// command. Going back to a state swaps it with the current one, so undo and
// redo are the same swap. Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "transport/time/ttime.h"

#include <deque>

class PTimeEditController;
class UScale;

/** A command on a time editor's view; the controller is borrowed and must
 * outlive the command (its history goes with it). */
class PZoomCommand : public CmObject
{
public:
	explicit PZoomCommand (PTimeEditController* controller = nullptr) : controller (controller) {}
	PZoomCommand (const PZoomCommand& other) = default;

	PTimeEditController* getController () const { return controller; }
	virtual void doIt () = 0;
	virtual void undoIt () = 0;
	virtual void redoIt () { doIt (); }

protected:
	PTimeEditController* controller = nullptr;
};

/** One view state: the visible range and the vertical snapshot (owned,
 * may be null). Recording takes the controller's current state. */
class PZoomUndoCommand : public PZoomCommand
{
public:
	DECLARE_CMCLASS (PZoomUndoCommand, CmObject)

	explicit PZoomUndoCommand (PTimeEditController* controller = nullptr);
	/** The same times, the same snapshot (a reference of its own). */
	PZoomUndoCommand (const PZoomUndoCommand& other);
	~PZoomUndoCommand () override;

	const TTime& getLeftTime () const { return leftTime; }
	const TTime& getRightTime () const { return rightTime; }
	UScale* getVerticalSnapshot () const { return snapshot; }

	/** Swaps the stored state with the controller's current one. */
	void doIt () override;
	void undoIt () override { doIt (); }

private:
	TTime leftTime;
	TTime rightTime;
	UScale* snapshot = nullptr;

	/** The controller's visible range and the active main time view's
	 * vertical state (a new reference, or null). */
	void capture (TTime& left, TTime& right, UScale*& vertical) const;
};

/** Undo and redo stacks of zoom commands (one reference each), the undo
 * stack held to a limit (-1: unlimited). */
class PZoomHistory : public CmObject
{
public:
	DECLARE_CMCLASS (PZoomHistory, CmObject)

	explicit PZoomHistory (int32 limit = 20) : limit (limit) {}
	/** Copies of both stacks' commands and the limit. */
	PZoomHistory (const PZoomHistory& other);
	~PZoomHistory () override;

	int32 getLimit () const { return limit; }
	/** Null is ignored; otherwise push. */
	void record (PZoomCommand* command);
	/** Takes a reference, trims the oldest entries beyond the limit and
	 * empties the redo stack. */
	void push (PZoomCommand* command);
	/** The command's doIt, then push; null is ignored. */
	void doAndRecord (PZoomCommand* command);
	void undo ();
	void redo ();
	bool hasUndo () const { return !undoStack.empty (); }
	bool hasRedo () const { return !redoStack.empty (); }
	int32 countUndo () const { return (int32)undoStack.size (); }
	int32 countRedo () const { return (int32)redoStack.size (); }
	/** The newest undo entry, or null. */
	PZoomCommand* peekUndo () const { return undoStack.empty () ? nullptr : undoStack.front (); }
	void clear ();

private:
	std::deque<PZoomCommand*> undoStack; ///< newest first, a reference each
	std::deque<PZoomCommand*> redoStack;
	int32 limit = 20;
};
