// The history window's controller and its table of steps.
//
// GActionProcessorController shows one history (GActionProcessor): it holds
// the history with a reference and depends on it, keeps the selected branch
// (-1: the active one) and the window's values (the filter menu, Activate
// Selected, Remove Inactive, the undo-branches switch and the undo and redo
// pulses), and tells its dependents (the table) what changed: 1000 the
// selection, 1001 the history's shape, 1002 the filter, 1 anything else.
// While the history runs a multi-step operation it holds back; the
// operation's end (1004) brings one update.
//
// GActionProcessorDef is the table: the steps of the shown branch's path
// that pass the filter, the done ones counted; a click on a row undoes or
// redoes, one step at a time inside one multi-step operation, until every
// row above it is done and the row itself and those below are undone.
//
// The window ("Edit History") is built from the skin's "UndoRedoDialog",
// or from the built-in templates added to the skin when it has none: the
// table ("matrix") over the branch map ("branches", GActionBranchView in
// gactionbranchview.h) shown while undo branches are on, the filter menu
// only with registered filters. showHistory brings an open window of the
// same history to the front instead of opening a second one.
//
// History filters are registered process-wide (registerFilterItem); nothing
// in the program registers one, so the filter menu appears only for a
// caller that does.
//
// Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controls/umatrixview.h"

#include <vector>

class CmObjectFilter;
class GAction;
class GActionProcessor;
class UStringListValue;
class UStringValue;
class UValue;
class UView;
struct UKeyCode;

/** An entry of the process-wide list of history filters. */
class GActionFilterItem : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionFilterItem, CmObject)

	GActionFilterItem (CmObjectFilter* filter, bool owned, const char16* title);
	~GActionFilterItem () override;

	CmObjectFilter* getFilter () const { return filter; }
	const String& getTitle () const { return title; }

private:
	CmObjectFilter* filter = nullptr;
	bool owned = false;
	String title;
};

class GActionProcessorController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionProcessorController, FController)

	enum Tags : int32
	{
		kFilterList = 100,
		kActivateSelected = 101,
		kRemoveInactive = 102,
		kBranchesEnabled = 103,
		kPerformUndo = 104,
		kPerformRedo = 105,
	};
	enum Changes : int32
	{
		kOtherChange = 1,
		kSelectionChanged = 1000,
		kStructureChanged = 1001,
		kFilterChanged = 1002,
	};

	/** Holds the history (may be null) and owns the filter (may be null). */
	GActionProcessorController (GActionProcessor* history, CmObjectFilter* filter);
	~GActionProcessorController () override;

	/** The "Edit History" command: the open window of this history comes to
	 * the front, else a new one opens (the window keeps the controller).
	 * False when no window could be made. */
	static bool showHistory (GActionProcessor* history, UView* parent);
	/** Builds the template (null: "UndoRedoDialog", added to the skin from
	 * the built-in text when missing) into a panel window titled after the
	 * parent's title, owned by the parent's window or the desktop. */
	bool openWindow (UView* parent, const char8* templateName);
	/** The built-in templates of the window. */
	static const char8* getBuiltInSkinText ();

	GActionProcessor* getProcessor () const { return history; }
	/** Exchanges the history; with notify the states are updated and 1001
	 * sent. */
	void setProcessor (GActionProcessor* newHistory, bool notify);

	/** The selected branch, -1 for the active one. */
	int32 getSelectedBranch () const { return selectedBranch; }
	/** Stores n (the active branch as -1); when it changed, the states are
	 * updated and 1000 sent. */
	void setSelectedBranch (int32 n);
	/** The selected branch, else the active one (0 without history). */
	int32 getShownBranch () const;
	bool isShowingActiveBranch () const;
	/** The own filter, else the registry entry chosen in "filterList". */
	CmObjectFilter* getCurrentFilter () const;

	/** Enables Activate Selected and Remove Inactive, sets the branches
	 * switch. */
	void updateStates ();

	UValue* findValue (const char8* name) override;
	/** "hasFilters", "showBranches". */
	bool hasFeature (const char8* name) const;
	bool testCondition (const char8* name) override { return hasFeature (name); }
	/** "matrix": the table; "branches": the branch map in a scroll view. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "ModelCompare" with this history as "Model" answers 1. */
	int32 handleControllerMessage (FMessage* message) override;
	/** The history's changes and the values' changes. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Appends an item to the process-wide filter list. */
	static void registerFilterItem (CmObjectFilter* filter, bool owned, const char16* title);
	static int32 countFilterItems ();
	/** Empties the process-wide filter list (tests). */
	static void removeFilterItems ();

private:
	GActionProcessor* history = nullptr; ///< counted
	CmObjectFilter* filter = nullptr;    ///< owned
	int32 selectedBranch = -1;
	UStringListValue* filterList = nullptr; ///< counted, or null
	std::vector<UValue*> values;            ///< counted, by tag from 101

	UValue* valueOf (int32 tag) const;
	void attach (GActionProcessor* newHistory);
	void detach ();
	/** The alert before inactive branches go; false for Cancel. */
	static bool confirmBranchRemoval ();
};

class GActionProcessorDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionProcessorDef, UMatrixDef)

	/** Holds the controller and depends on it; the rows are built. */
	explicit GActionProcessorDef (GActionProcessorController* controller);
	~GActionProcessorDef () override;

	/** The shown path's steps that pass the filter; true when the done
	 * count or the number of rows changed. */
	bool rebuildRows ();
	int32 countRows () const { return int32 (rows.size ()); }
	GAction* getRowAction (int32 row) const;
	/** The index of the last done row, -1 when none is done. */
	int32 getLastDoneRow () const { return lastDone; }

	/** A click on the row (-1 or beyond the last: the empty row below):
	 * undoes or redoes until the row and all below it are undone, the rows
	 * above done; nothing unless the active branch is shown. True when
	 * handled. */
	bool clickRow (int32 row);
	/** Up Arrow (12) pulses "performUndo", Down Arrow (14) "performRedo",
	 * without modifiers and while the active branch is shown; both are
	 * consumed whenever there is a controller. */
	bool onKey (int32 virtualKey, int32 modifiers);
	/** True: rebuilds. */
	void refresh (bool rebuild);

	/** The column's text of a row's step ("#", "Action", "Time", "State",
	 * "Details"); false for a row without step or an empty description. */
	bool getCellText (int32 column, int32 row, String& text) const;
	/** Texts in the table's font, done steps in colour 1, others grey; then
	 * the done/undone line while the active branch is shown. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A cell whose text its column cuts (a long action title) has the
	 * whole text as its tip; the column widths stay the table's. */
	bool hasCellTips () const override { return true; }
	bool getCellTip (int32 column, int32 row, String& text) override;
	/** A press on a cell: "Details" with edit (or a double click) opens the
	 * description editor; otherwise the done/undone line follows the mouse
	 * (clickRow) until the button goes up. */
	bool onCellClick (const UPoint& where, int32 column, int32 row, bool edit);
	bool handleMouseDown (const UPoint& where) override;
	bool handleKey (const UKeyCode& key) override;
	/** Opens the description editor on the row's "Details" cell. */
	bool editDescription (int32 row);
	void setupColors () override { updateColors (); }
	/** The table colours from the scheme's "mbResultMv..." names. */
	void updateColors ();
	/** The client may take the focus too. */
	void setView (UMatrixView* newView) override;
	void focusChanged (bool gained) override;

	void updateFrom (CmObject* sender, int32 message) override;

	/** The rows changed; the table redraws (tests count them). */
	int32 countRebuilds () const { return rebuilds; }

private:
	GActionProcessorController* controller = nullptr; ///< counted
	std::vector<GAction*> rows;                       ///< counted
	int32 lastDone = -1;
	int32 rebuilds = 0;
	UStringValue* description = nullptr; ///< counted; the open editor's value
	int32 editedRow = -1;

	void clearRows ();
	/** The row under a point of the client, -1 for the empty last row. */
	int32 trackedRow (const UPoint& where) const;
	void endEditing ();
};
