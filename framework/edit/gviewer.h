// Viewers: the base of every view in which the user edits objects with the
// mouse (tree and folder viewers, time views, track views, event editors).
// A GViewer is a UView with a tool (framework/edit/gtool.h), a selection
// (framework/edit/gselection.h), an edit-unit controller
// (framework/edit/geditcontroller.h) and a crosshair. A press becomes a
// manipulation (framework/edit/gmanipulator.h) run to its end inside
// onMouseDown; modifier keys go into the tool; drags that started in the
// viewer come back as "Move" or "Duplicate" actions sent to the viewer as
// "Interpret". Everything that depends on the kind of object shown (hit
// tests, rectangles, applying a move, accepting a drop) is a hook whose base
// answers false, null or nothing.
//
// A viewer inside another viewer leaves mouse enter and leave and drags from
// elsewhere to the outer one and shows no crosshair of its own; a press
// lets the outermost viewer under the point make the manipulator.
//
// Main thread only; nothing is locked.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/views/uview.h"

class GEditController;
class GEditUnitController;
class GDirectManipulator;
class GManipulator;
class GSelection;
class GTool;
class UCrossHairCursor;

class GViewer : public UView
{
public:
	DECLARE_CMCLASS (GViewer, UView)

	enum ViewerFlags : int32
	{
		kOwnToolCopy = 0x1,   ///< registration gives the viewer a copy of the unit's tool
		kDropGrabY = 0x2,     ///< a drop subtracts the vertical grab offset too
		kFullRowSelect = 0x8, ///< folder viewer: full-width selected rows
		kAnnounceEntry = 0x10, ///< tree viewers announce the entry a click selects
	};

	GViewer ();
	explicit GViewer (const URect& frame);
	/** Shares no tool, selection or crosshair with the original. */
	GViewer (const GViewer& other);
	~GViewer () override;

	int32 getViewerFlags () const { return viewerFlags; }
	void setViewerFlags (int32 bits) { viewerFlags = bits; }

	//--- UView
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override { return false; }
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onFocusGained () override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override { return acceptsDrop (where, pack); }
	/** 0 nothing, 1 moved, 2 copied (as a bool: whether anything happened;
	 * the pack's drop result carries the number). */
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

	//--- Edit unit
	virtual GEditUnitController* getEditController () const { return editUnit; }
	/** Stores it and passes it to every direct subview that is a viewer. */
	virtual void setEditController (GEditUnitController* controller);
	virtual GEditController* getParentEditController () const;

	//--- Selection
	/** Takes over the caller's reference. */
	virtual void setSelection (GSelection* selection);
	/** Made by createSelectionList on first request. */
	virtual GSelection* getSelection ();
	virtual GSelection* createSelectionList ();
	/** A single object standing for the selection in a drag (the caller's
	 * reference), or null. */
	virtual CmObject* getDragData (GSelection* selection) { return nullptr; }
	virtual void selectionWillChange (GSelection* selection) {}
	virtual void selectionDidChange (GSelection* selection) {}

	//--- Manipulation
	/** The outermost viewer under the point among the subviews makes it. */
	virtual GManipulator* createManipulator (GTool* tool, const UPoint& where);
	virtual bool performManipulation (GManipulator* manipulator) { return false; }
	virtual void manipulationStep (GManipulator* manipulator, const UPoint& where) {}
	virtual bool applyDirectManipulation (GDirectManipulator* manipulator, const UPoint& where,
	                                      const UPoint& previous)
	{
		return false;
	}
	virtual bool snapPoint (UPoint& where, GManipulator* manipulator) { return true; }
	virtual CmObject* findObjectAt (const UPoint& where) { return nullptr; }
	/** Adds the objects inside the rectangle to list (borrowed). */
	virtual bool collectObjectsInRect (const URect& rect, CmContainer& list) { return false; }
	/** The object may also be a UDragPack. */
	virtual bool getObjectRect (CmObject* object, URect& out) { return false; }
	virtual bool getSelectionRect (GSelection* selection, URect& out) { return false; }
	virtual void scrollToDragObject (UDragPack* pack, bool horizontal, bool vertical);
	/** Scrolls the object's rectangle into view along the axes asked for;
	 * false when the viewer gives no rectangle for it. */
	virtual bool revealObject (CmObject* object, bool horizontal, bool vertical);
	virtual void noteClickedObject (CmObject* object, bool fromPress) {}

	//--- Drops
	virtual bool acceptsDropObject (const UPoint& where, CmObject* object) { return false; }
	virtual bool acceptsDrop (const UPoint& where, UDragPack* pack);
	virtual bool getDragFeedbackText (const UPoint& where, UDragPack* pack, String& text) { return false; }
	virtual bool adjustDragOrigin (const UPoint& where, UDragPack* pack, UPoint& out) { return false; }
	/** The drop as the number: 0 nothing, 1 moved, 2 copied. */
	int32 dropPack (const UPoint& where, UDragPack* pack);
	enum DropKind : int32
	{
		kDropMoves = 0,
		kDropCopies = 1,
		kDropSharedCopies = 2,
	};
	/** What a drop of the own selection does with the modifier keys held
	 * now (the constraint key aside): the drop and any feedback that shows
	 * a copy otherwise than a move ask the same. */
	static int32 heldDropKind ();
	/** Hands a selection dragged from another viewer on as its objects. */
	bool fillDragPackFromSelection (UDragPack* pack);

	//--- Tool
	/** The own tool, else the nearest enclosing viewer's. */
	virtual GTool* getTool () const;
	virtual void setTool (GTool* tool);
	GTool* getOwnTool () const { return tool; }

	//--- Crosshair
	virtual void invalidateFeedback (const URect& rect);
	virtual void updateCrossHair (const UPoint& where);
	virtual bool snapCrossHairPoint (UPoint& where, CmObject* data);
	virtual bool isCrossHairEnabled ();
	virtual bool showsCrossHairDuringDrag () { return false; }
	void showCrossHair (const UPoint& where, CmObject* data, bool hideHorizontal, bool quiet, bool hideVertical);
	void moveCrossHair (const UPoint& where, CmObject* data, bool quiet);
	void hideCrossHair (bool quiet);
	bool getCrossHairPosition (UPoint& out) const;
	UCrossHairCursor* getCrossHair () const { return crossHair; }

	/** No unit controller, no current viewer in it, or this one. */
	bool isCurrentViewer () const;

protected:
	/** What a press does with the tool: the viewer's manipulator
	 * (createManipulator), else the tool's own, run to its end and its
	 * result applied; false when neither made one (or no tool). */
	bool runToolPress (GTool* pressTool, const UPoint& where);

	GTool* tool = nullptr;           ///< counted
	GSelection* selection = nullptr; ///< counted
	GEditUnitController* editUnit = nullptr;
	int32 viewerFlags = 0;
	UCrossHairCursor* crossHair = nullptr; ///< owned

	/** Whether an ancestor is a viewer. */
	bool isNested () const;
	/** The held modifier of a modifier key event (0 for other keys). */
	int32 modifierOfKey (const UKeyCode& key) const;
	/** Sets or clears a modifier bit of the own tool and runs the hover step
	 * when it changed. */
	void trackModifierKey (const UKeyCode& key, bool down);
};

/** The first ancestor of the view, starting with its parent, that is a
 * viewer; null when none. */
GViewer* findEnclosingViewer (const UView* view);

/** The frame of an edit unit: a viewer attached below it (and no viewer
 * between) registers with its unit controller; a click or a context menu
 * in it makes its unit the active one. The frame and its unit borrow each
 * other: the frame registers as the unit's view and unregisters when it
 * goes; a unit that goes first clears the frame's pointer. */
class GEditFrame : public UView
{
public:
	DECLARE_CMCLASS (GEditFrame, UView)

	GEditFrame () = default;
	/** Registers as the unit's view (nothing without a unit). */
	explicit GEditFrame (const URect& frame, GEditUnitController* unit = nullptr);
	/** The view and the unit pointer; the copy does not register. */
	GEditFrame (const GEditFrame& other) = default;
	~GEditFrame () override;

	GEditUnitController* getEditUnitController () const;
	void setEditUnitController (GEditUnitController* controller);
	/** The unit's edit controller, or null. */
	GEditController* getEditController () const;
	/** The first viewer of the unit whose visible rectangle holds the mouse
	 * position it reports; null without a window. */
	GViewer* getViewerAtMouse () const;

	/** "ContextMenu" activates the unit; every message answers 0. */
	int32 handleMessage (FMessage* message) override;
	bool onMouseDown (const UPoint& where) override;

private:
	GuardPtr<GEditUnitController> unit; ///< not counted; null once the unit went
};
