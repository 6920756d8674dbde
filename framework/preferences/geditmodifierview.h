// The view of the preference page "Tool Modifiers": on the left the list of
// the edit-modifier sets of the pool it edits, on the right the table of the
// chosen set's actions and their modifier keys (PToolActionDef), below the
// list a display of the modifier keys held right now and the "Assign"
// button, beside them a short instruction. The user holds the wanted keys,
// sees them in the display and presses "Assign": the selected action gets
// them (after a question when another action of the set has them).
//
// Ownership: the pool is borrowed (the page's working copy; the page lets go
// of it before it releases the copy); the controls are subviews. While the
// view is in a window it listens to the desktop, whose idle tick calls
// desktopNotify; that compares the controller's modifier keys with the ones
// last seen. A copy builds controls of its own on its frame and edits the
// same pool. Main thread only.
#pragma once

#include "ui/views/uview.h"

class GEditModifierPool;
class PToolActionDef;
class UControl;
class UMatrixView;
class UStringList;
class UTextDisplay;
class UValue;

class GEditModifierView : public UView
{
public:
	DECLARE_CMCLASS (GEditModifierView, UView)

	/** The tags of the set list's value and the "Assign" button's value. */
	static constexpr int32 kSetListTag = 1000;
	static constexpr int32 kAssignTag = 1001;

	/** Builds the controls on the rectangle (in view coordinates from 0, 0)
	 * and shows the pool's first set. */
	GEditModifierView (const URect& rect, GEditModifierPool* pool);
	/** Its own controls, the same pool and the modifier keys last seen. */
	GEditModifierView (const GEditModifierView& other);
	~GEditModifierView () override;

	GEditModifierPool* getPool () const { return pool; }
	/** Edits another pool (null: none): the set list is filled again and
	 * the table shows its first set. */
	void setPool (GEditModifierPool* newPool);

	UStringList* getSetList () const { return setList; }
	UMatrixView* getTable () const { return table; }
	PToolActionDef* getTableDefinition () const { return definition; }
	UTextDisplay* getModifierDisplay () const { return display; }
	UControl* getAssignButton () const { return assignButton; }
	/** The modifier keys the display shows (1 Shift, 2 Option, 4 Command,
	 * 8 Control). */
	int32 getLastModifiers () const { return lastModifiers; }

	/** The set list's value (tag 1000, a row): the table shows that set;
	 * the button's value (tag 1001): the modifier keys last seen go to the
	 * selected action; the edited pool: the table is redrawn. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Shows the controller's modifier keys when they changed. */
	void desktopNotify (const int32& nowMs) override;
	/** Listens to the desktop while in a window. */
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	GEditModifierPool* pool = nullptr; ///< borrowed
	UStringList* setList = nullptr;    ///< a subview
	PToolActionDef* definition = nullptr; ///< the table's
	UMatrixView* table = nullptr;      ///< a subview
	UTextDisplay* display = nullptr;   ///< a subview
	UControl* assignButton = nullptr;  ///< a subview
	UValue* assignValue = nullptr;     ///< counted
	int32 lastModifiers = 0;

	void build ();
	void fillSetList ();
	void showSelectedSet ();
};
