// UWindowManagerController: the controller the organizer's skin template
// ("WindowLayoutManager") is built for. It owns the named values the
// template binds (buttons "newWorkspace", "removeWorkspace",
// "activateWorkspace", "newLayout", "removeLayout", "restoreLayout",
// "workspace2layout", "layout2workspace", "ok"; options "useIDs",
// "keepOpen", "projectLayouts", "autoInstantiateLayouts"), builds the two
// tables when the template asks for the views "workspaceList" and
// "layoutList", titles the label "layoutsTitle", and carries out the
// buttons on the window manager. It is a dependent of the manager while it
// lives, so every change of the manager refreshes the tables.
//
// UWindowManagerDef: the definition of one table (workspaces or the current
// layout list): columns "#", "Name", "Locked" and, for workspaces, "ID";
// double clicks and Return activate a row, a click in "Locked" toggles the
// locks of the selected rows, a click in "ID" (while the manager uses
// layout IDs) picks the ID from a popup menu, names are edited in place.
//
// The table and label pointers are borrowed: the views belong to the
// organizer window. Main thread only.
#pragma once

#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/umatrixview.h"

class ULabel;
class UWindow;

class UWindowManagerController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UWindowManagerController, UValueContainer)

	enum Tag : int32
	{
		kNewWorkspace = 0,
		kRemoveWorkspace = 1,
		kActivateWorkspace = 2,
		kNewLayout = 3,
		kRemoveLayout = 4,
		kRestoreLayout = 5,
		kUseIDs = 6,
		kKeepOpen = 7,
		kProjectLayouts = 8,
		kOk = 9,
		kLayoutToWorkspace = 10,
		kWorkspaceToLayout = 11,
		kAutoInstantiate = 12,
	};

	UWindowManagerController ();
	/** The same table and label pointers, copies of the values. */
	UWindowManagerController (const UWindowManagerController& other);
	~UWindowManagerController () override;

	/** "workspaceList" and "layoutList": the tables (the caller's
	 * reference); other names go to the container. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** Remembers and titles the label "layoutsTitle". */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** The manager's changes refresh the tables; the values act by tag. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The number of workspaces, or of layouts in the current list. */
	static int32 countRows (bool workspaces);
	/** A table of the rows with the active workspace or current layout
	 * selected (the caller's reference). */
	UMatrixView* createTable (const URect& size, bool workspaces);
	/** Redraws a table whose row count is right, else sets the count and
	 * clears the selection. */
	static void refreshList (UMatrixView* table);

	UMatrixView* getWorkspaceTable () const { return workspaceTable; }
	UMatrixView* getLayoutTable () const { return layoutTable; }
	ULabel* getTitleLabel () const { return titleLabel; }

	/** The desktop window whose controller is this controller, or null. */
	UWindow* findOrganizerWindow ();
	/** Closes the organizer window in a later main-loop pass. */
	void closeOrganizer ();

private:
	UMatrixView* workspaceTable = nullptr;
	UMatrixView* layoutTable = nullptr;
	ULabel* titleLabel = nullptr;
	/** The manager this controller listens to (a reference, so it leaves
	 * the very manager it joined). */
	FObject* listenedTo = nullptr;

	void showTitle ();
	/** Selects row p of the table, shows its name cell and edits the name. */
	void editNewRow (UMatrixView* table, int32 row);
};

class UWindowManagerDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UWindowManagerDef, UMatrixDef)

	enum Column : int32
	{
		kNumberColumn = 0,
		kNameColumn = 1,
		kLockedColumn = 2,
		kIdColumn = 3,
	};
	/** Tags of the in-place name editors: this plus the row. */
	static constexpr int32 kNameEditTag = 1000;

	explicit UWindowManagerDef (bool workspaces = false);
	UWindowManagerDef (const UWindowManagerDef& other) = default;

	bool isWorkspaces () const { return workspaces; }
	void setKeepOpen (UValue* value) { keepOpen = value; }

	/** A committed name editor renames its row. */
	void updateFrom (CmObject* sender, int32 message) override;
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Clicks (and keyboard edit requests, byKeyboard) by column. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	/** Return and Enter activate the first selected row; Escape closes the
	 * organizer. */
	bool handleKey (const UKeyCode& key) override;
	/** The row's name; whether it is not empty. */
	bool getRowText (int32 row, String& text) override;

	/** Activates the workspace or applies the layout, then closes the
	 * organizer unless it is kept open. */
	void activateRow (int32 row);
	/** Edits the row's name in a text field over the cell. */
	void editName (const URect& cell, int32 row);

private:
	UValue* keepOpen = nullptr; ///< the controller's "keepOpen" (borrowed)
	bool workspaces = false;

	void closeOrganizer ();
	void chooseId (const URect& cell, int32 row);
};
