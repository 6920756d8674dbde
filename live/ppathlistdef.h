// PPathListDef: the matrix definition of the start view's list: "New
// Project..." first, a separator when there are recent projects, then the
// application's recent documents, newest first. When two entries have the
// same file name every row also shows its folder. A project file's label is
// its name without the extension, drawn bold in font 8 of the scheme. A
// double click or Return / Enter posts "MsgPerformSelectedPathAction" to the
// owner. SpecialPath entries stand for actions ("New") or the separator
// ("~-~", no action). The view owns the definition; it tells the owner
// when the view lets it go (change kind 2).
//
// Main thread.
#pragma once

#include "core/iptr.h"
#include "storage/fpath.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/ufont.h"

#include <string>
#include <vector>

class GApplication;
class VXStartupController;

class SpecialPath : public FPath
{
public:
	DECLARE_CMCLASS (SpecialPath, FPath)

	static constexpr const char16* kSeparatorName = u"~-~";

	SpecialPath () = default;
	SpecialPath (const char16* title, const char8* action) : FPath (ConstString (title), ConstString (u""), kFile), action (action ? action : "") {}
	SpecialPath (const SpecialPath& other) = default;

	const std::string& getAction () const { return action; }
	bool isSeparator () const { return getName () == ConstString (kSeparatorName); }

private:
	std::string action;
};

class PPathListDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPathListDef, UMatrixDef)

	/** The list of the application's recent documents (rebuilt at once);
	 * owner receives "MsgPerformSelectedPathAction" (not counted). */
	PPathListDef (GApplication* application, VXStartupController* owner);
	PPathListDef (const PPathListDef&) = delete;
	PPathListDef& operator= (const PPathListDef&) = delete;

	/** The entries anew from the recent documents; a selected entry stays
	 * selected where it moved (the first row when it left). */
	void rebuild ();
	/** Whether the entries are the recent documents as they are now, in
	 * their order (a path moved or replaced keeps the count). */
	bool followsRecent () const;
	int32 countEntries () const { return int32 (entries.size ()); }
	FPath* getEntry (int32 row) const;
	int32 getSpecialCount () const { return specialCount; }
	bool showsFolders () const { return showFolders; }
	/** What the row shows: a project file's name without its extension,
	 * another file's whole name. */
	void getLabel (int32 row, String& label) const;
	/** The row's folder without a trailing "/" (empty for special entries). */
	void getFolderText (int32 row, String& text) const;
	/** The widest label in the list font (bold) plus 20, or plus 100 when
	 * the folders show; 0 for no entries. */
	int32 measureWidth () const;
	/** The width of a list view that needs `needed` in a skin rectangle of
	 * `width`: the skin's width when it is enough, else the needed width,
	 * at most 600. */
	static int32 fitWidth (int32 width, int32 needed);
	/** The owner is gone (its destructor). */
	void forgetOwner () { owner = nullptr; }
	VXStartupController* getOwner () const { return owner; }
	/** Posts "MsgPerformSelectedPathAction" to the owner. */
	void postPerform ();

	// ---- UMatrixDef ----
	/** The separator's line (colour 10, 3 pixels in from the left, 8 from
	 * the right), else the label (bold, 3 pixels in) and, while folders
	 * show, the folder 10 pixels after it in font 11, shortened to fit. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A double click on a row posts the action. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** Return or Enter without modifiers post the action; Up and Down
	 * step over the separator. */
	bool handleKey (const UKeyCode& key) override;
	/** A view: its row height the font size + 8, scroll step one row, the
	 * rows, at the top. None: the owner hears it (change kind 2). */
	void setView (UMatrixView* newView) override;
	/** Shown: the list takes the keyboard focus (Return works at once). */
	void viewAttached (bool attached) override;
	const UFont& getFont () const { return font; }

private:
	GApplication* application;
	std::vector<IPtr<FPath>> entries;
	bool showFolders = false;
	VXStartupController* owner;
	UFont font;
	int32 specialCount = 0;
};
