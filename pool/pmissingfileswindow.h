// The window of the missing-files panel, "Resolve Missing Files": a modal
// dialog laid out as a form (UFormLayouter) on the dialog scheme. The label
// "Missing Files:" and the buttons Close (tag 1999, the default), Search
// (2002), Folder (2001) and Locate (2000) on one line above the list of the
// files still missing (one full path a row, PMissingListDef over the panel's
// rows; a path too wide keeps the file's name), which follows the window's
// size. Locate asks for the file in the open dialog, Folder for a folder
// that holds it (then its subfolders, three levels deep, behind the
// cancellable "Scanning Subdirectories"), Search runs the file finder for
// its name; the folder chosen is remembered under "Search Default Path".
// Every resolution re-points the media of the file and is tried at once on
// the other rows (PMissingFilesPanel); the window closes when no row is
// left. Cancelled dialogs change nothing.
//
// PMissingFilesWindow::run is the runner the program gives the pool
// (PPool::setMissingFilesRunner). Main thread only.
#pragma once

#include "ui/controls/umatrixview.h"
#include "ui/views/umodaldialog.h"

class FNPath;
class PMissingFilesPanel;
class UControl;

/** The rows of the list: the missing path's full text, 3 pixels in; a path
 * wider than the row keeps its first folders and the file's name. */
class PMissingListDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMissingListDef, UMatrixDef)

	/** The panel is borrowed: the window that shows the list keeps it. */
	explicit PMissingListDef (PMissingFilesPanel& panel) : panel (panel) {}

	/** Tells the view the number of rows (the panel's count). */
	void refresh ();
	/** The row's full path (its name when the path has no full text);
	 * false for a row without path. */
	bool getCellText (int32 row, String& text) const;

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool getRowText (int32 row, String& text) override { return getCellText (row, text); }
	void setView (UMatrixView* newView) override;

private:
	PMissingFilesPanel& panel;
};

class PMissingFilesWindow : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMissingFilesWindow, UModalDialog)

	enum Tags : int32
	{
		kCloseTag = 1999,
		kLocateTag = 2000,
		kFolderTag = 2001,
		kSearchTag = 2002,
	};
	enum Modes : int32
	{
		kSearchMode = 0,
		kLocateMode = 1,
		kFolderMode = 2,
	};
	/** The key of the folder the dialogs start in ("Default Paths"). */
	static constexpr const char8* kDefaultPathKey = "Search Default Path";

	/** The panel is borrowed and outlives the window. */
	PMissingFilesWindow (const URect& size, PMissingFilesPanel& panel);

	PMissingFilesPanel& getPanel () const { return panel; }
	UMatrixView* getList () const { return list; }
	/** The button of the tag (a subview), or null. */
	UControl* getButton (int32 tag) const;

	/** Locate, Folder or Search for the first selected row (row 0 when none
	 * is selected); the window closes when no row is left. */
	void resolveSelected (int32 mode);
	/** The buttons' presses: 1999 closes, 2000 to 2002 resolve. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The pool's runner: the window at its place, run modally. */
	static void run (PMissingFilesPanel& panel);

private:
	PMissingFilesPanel& panel;
	UMatrixView* list = nullptr;        ///< a subview
	PMissingListDef* definition = nullptr; ///< the list's

	/** The chosen file or folder (the caller's reference), null when
	 * cancelled; the folder it lies in is remembered. */
	FNPath* askForPath (int32 mode, const String& name);
	void rowsChanged ();
};
