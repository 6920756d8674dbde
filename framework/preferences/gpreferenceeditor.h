// The preferences dialog: the tree of folders and preference pages on the
// left, the selected row's page on the right under a header with its path,
// and the buttons OK, Cancel, Apply and Defaults. With presets on, a row
// under the tree and the page offers the preset list "Configurations" of
// the manager's preset form (the option menu, Store, Rename, Delete) and the
// check box "Store marked preferences only", which switches the mark mode:
// a header of "Preferences" and "Store" over the tree, whose second column
// shows the marked rows.
//
// Rows are the entries below the root that are folders (flag 0x200: the
// folders and the preferences without a value); value preferences appear on
// their folder's page. Each visited row builds its page once per dialog and
// keeps it. Opening clears every preference's touched mark; building a view
// marks the preference touched; OK and Apply apply the touched ones (OK also
// saves every preference and writes the defaults file); Cancel applies
// nothing. Closing releases every preference's view and the kept pages,
// clears the touched marks, remembers the focused row ("FocusEntry" of the
// group "PreferenceEditor") and turns the store-marked-only switch off, so
// after a run no preference has a view or a touched mark, whatever button
// ended it.
//
// GTreePrefInformer adapts the preference tree to the dialog's tree view
// and draws the mark column of the mark mode.
//
// Main thread only.
#pragma once

#include "framework/tree/gtreeinformer.h"
#include "ui/controls/utaggedbuttons.h"
#include "ui/views/umodaldialog.h"

#include <map>
#include <vector>

class GPreferenceManager;
class GTree;
class GTreeEntry;
class GTreeView;
class UPresetListValue;
class UTextDisplay;
class UValue;

class GTreePrefInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GTreePrefInformer, GTreeInformer)

	/** 0x1 no renaming, 0x4 no dragging, 0x10 no cell editing. */
	static constexpr int32 kEditorFlags = 21;

	explicit GTreePrefInformer (GTree* tree) : GTreeInformer (tree, kEditorFlags) {}

	/** A preference's name; null for other objects. */
	const char16* getObjectName (CmObject* object) override;
	/** Column 1: the check mark of a marked entry (an unmarked one stays
	 * empty); other columns draw as usual. */
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Column 1 toggles the entry's mark; the folder rows below it (with a
	 * modifier key held, of the whole tree) take the new mark. */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
};

class GPreferenceEditor : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreferenceEditor, UModalDialog)

	enum Tags : int32
	{
		kApply = 1000,
		kDefaults = 1001,
		kStore = 1002,
		kRename = 1003,
		kDelete = 1004,
		kMarkedOnly = 1005,
	};

	/** The dialog on the manager's tree; row -1: the row focused at the
	 * last close. */
	GPreferenceEditor (GPreferenceManager* manager, int32 row);
	~GPreferenceEditor () override;

	/** The rows in depth-first order (root excluded): entries with children
	 * or flag 0x200. */
	void collectRows (std::vector<GTreeEntry*>& rows) const;
	/** Shows the row's page (built on the first visit). */
	void selectEntry (GTreeEntry* entry);
	GTreeEntry* getCurrentEntry () const { return currentEntry; }
	UView* getCurrentPage () const { return currentPage; }
	const String& getHeaderText () const { return headerText; }
	/** The page kept for the entry (borrowed), or null. */
	UView* getKeptPage (GTreeEntry* entry) const;
	/** The button's value of the tag (borrowed), or null. */
	UValue* getButtonValue (int32 tag) const;
	/** The presets of the manager's form in "Configurations" (borrowed);
	 * null without presets. */
	UPresetListValue* getPresetValue () const { return presetValue; }
	GTreeView* getTreeView () const { return treeView; }
	bool isMarkMode () const { return markMode; }
	void setMarkMode (bool on);

	/** The page of an entry: a preference's own view, or a folder's value
	 * preferences ordered by category (exact comparison, tree order within
	 * one); null when there is nothing to show. */
	UView* createPage (GTreeEntry* entry, const URect& rect);

	/** The tree view's selection and the buttons. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** An "Interpret" of "File"/"Preferences" closes the dialog. */
	int32 handleMessage (FMessage* message) override;

private:
	GPreferenceManager* manager = nullptr; ///< counted
	GTree* tree = nullptr;                 ///< counted
	GTreePrefInformer* informer = nullptr; ///< counted
	GTreeView* treeView = nullptr;         ///< a subview
	CmObject* treeViewer = nullptr;        ///< the viewer it depends on
	UView* pageFrame = nullptr;            ///< a subview
	UTextDisplay* header = nullptr;        ///< a subview
	UView* currentPage = nullptr;
	GTreeEntry* currentEntry = nullptr;
	String headerText;
	std::map<GTreeEntry*, UView*> pages; ///< counted
	UTaggedButtons buttons;
	UPresetListValue* presetValue = nullptr; ///< counted
	UValue* markedOnly = nullptr;            ///< counted; the check box's value
	bool markMode = false;
	int32 minimumWidth = 500; ///< the narrowest client width, the preset row's need included

	/** The preset row: label, option menu, Store, Rename, Delete and the
	 * mark switch, in a frame from top. */
	void buildPresetRow (int32 top, int32 height, int32 margin);
	/** Rename and Delete on only while a writable preset is chosen. */
	void updatePresetButtons ();
	void applyTouched ();
	void resetSelected ();
	template <class Visit> void forEachPreference (Visit visit) const;
};
