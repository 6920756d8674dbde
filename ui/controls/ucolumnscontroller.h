// The column chooser ("Choose Columns"): a modal dialog built from a skin
// template the program holds as text, in which the user shows, hides,
// reorders and sizes the columns of a UColumnList.
//
// UColumnsController is the dialog's controller. It edits either the
// caller's list itself, keeping a backup that "cancel" puts back (the column
// header's way: every change shows in the table at once), or a copy that
// "ok" copies onto the caller's list. Its values: "up" 100, "down" 101,
// "show" 102, "hide" 103, "ok" 1, "cancel" -1 (pressed buttons) and "width"
// 104 (0..10000, the selected column's width). It builds the template's view
// "columns": a matrix with one row per column of the edited list, hidden
// ones included, in list order, whose cells UColumnsDef draws (a box with a
// cross for a visible column, the title).
//
// Ownership: the controller holds both lists (counted) and is a dependent of
// the edited one; the matrix belongs to the dialog's view tree, the
// controller keeps a reference so a matrix that outlives the dialog's run
// is never reached through a stale pointer. The definition knows its
// controller by plain pointer, cleared when the controller goes.
//
// Main thread only.
#pragma once

#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/umatrixview.h"

class UColumn;
class UColumnList;
class UColumnsController;

/** The chooser's table: row r is the edited list's column at position r;
 * matrix column 0 the visibility box, column 1 the title. */
class UColumnsDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UColumnsDef, UMatrixDef)

	explicit UColumnsDef (UColumnsController* controller = nullptr) : controller (controller) {}
	/** A copy belongs to no controller. */
	UColumnsDef (const UColumnsDef& other) : UMatrixDef (other) {}

	void setController (UColumnsController* newController) { controller = newController; }
	UColumnsController* getController () const { return controller; }

	/** Column 0: a 13 x 13 box (the scheme's element 7) centred in the cell
	 * with a cross inset by 3 when the column is visible, in scheme colour
	 * 13 (hideable) or 21 (not hideable); column 1: the display title, left
	 * aligned. Nothing for a row without a column. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A click in the box, or a double click elsewhere, toggles the row's
	 * column. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** The selection moved to the row: the buttons follow it. */
	void rowSelected (int32 row) override;

private:
	UColumnsController* controller = nullptr;

	UColumn* columnAt (int32 row) const;
};

class UColumnsController : public UValueContainer
{
public:
	DECLARE_CMCLASS (UColumnsController, UValueContainer)

	/** Value tags. */
	enum Tags : int32
	{
		kTagOk = 1,
		kTagCancel = -1,
		kTagUp = 100,
		kTagDown = 101,
		kTagShow = 102,
		kTagHide = 103,
		kTagWidth = 104,
	};

	/** The matrix's style: vertical scroll bar, border, row selection, one
	 * row at a time, a row always selected, a click selects that row only. */
	static constexpr uint64 kMatrixStyle = 0x2E00012;
	/** The dialog's template, registered with the skin before each run. */
	static constexpr const char8* kTemplateName = "chooseColumnsDlg";
	static const char8* const kTemplateText;

	/** editOriginal: the list itself is edited, a copy kept as backup;
	 * else a copy is edited. */
	UColumnsController (UColumnList& list, bool editOriginal);
	/** A controller over the same caller's list in the same mode, with a
	 * fresh backup or copy and no matrix. */
	UColumnsController (const UColumnsController& other);
	~UColumnsController () override;

	bool editsOriginal () const { return editOriginal; }
	UColumnList* getEditedList () const { return editedList; }
	/** The backup (editing the original) or the caller's list. */
	UColumnList* getOtherList () const { return otherList; }
	UMatrixView* getMatrixView () const { return matrixView; }

	/** The matrix's first selected row; -1 without a matrix. */
	int32 getSelectedRow () const;
	/** "width" takes the row's column width; "show" is enabled for a hidden
	 * column, "hide" for a visible one, "up" and "down" for a movable one
	 * not at the top or the bottom. */
	void updateButtons (int32 row);
	/** Flips a hideable column's visibility; the buttons follow. */
	void toggleColumn (int32 row);

	//--- IController
	/** "columns", the first time: the matrix over the edited list. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The template has its own OK and Cancel buttons. */
	bool testCondition (const char8* name) override;
	/** The values' changes, and the edited list's (the matrix repaints). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "MsgCloseRequest" (Escape, the close box) ends the dialog, the list
	 * as edited: the dialog holds only the template's view, whose close
	 * would just hide the window and leave its modal loop running, so the
	 * controller closes it. */
	int32 handleControllerMessage (FMessage* message) override;

private:
	bool editOriginal;
	UColumnList* editedList = nullptr; ///< counted, this a dependent
	UColumnList* otherList = nullptr;  ///< counted
	UMatrixView* matrixView = nullptr; ///< counted
	UColumnsDef* definition = nullptr; ///< the matrix's (it owns it)

	void setUp (UColumnList& list);
	void moveSelection (int32 step);
	void closeDialog (bool confirmed);
};

/** Registers the chooser's template with the current skin (once) and runs
 * it as a modal dialog over the controller. True when it was closed with
 * OK; false when cancelled, closed otherwise or not built. */
bool runChooseColumnsDialog (UColumnsController& controller);
