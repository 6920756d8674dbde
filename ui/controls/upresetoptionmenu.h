// The front ends of a preset list value (ui/menus/upresetlistvalue.h):
// UPresetOptionMenu shows the current preset and lists the presets (sub-lists
// as submenus) and renames the current preset in place on an Option-click;
// UPresetView is a framed panel with that menu and "Store" and "Remove"
// buttons; UOrganizePresetsDialog renames and deletes the presets of a list
// on a working copy and writes the copy back on OK.
//
// Main thread only.
#pragma once

#include "ui/controls/uoptionmenu.h"
#include "ui/views/umodaldialog.h"

#include <vector>

class FPreset;
class FPresetList;
class UPresetListValue;
class UStringList;
class UTextEdit;

class UPresetOptionMenu : public UOptionMenu
{
public:
	DECLARE_CMCLASS (UPresetOptionMenu, UOptionMenu)

	UPresetOptionMenu () = default;
	/** An option menu over the value (a reference of its own) with an empty
	 * title. */
	UPresetOptionMenu (const URect& size, uint32 style, UValue* value);
	/** A copy starts without an in-place editor. */
	UPresetOptionMenu (const UPresetOptionMenu& other) : UOptionMenu (other) {}
	~UPresetOptionMenu () override;

	/** Over a preset list value: Option on a writable current preset edits
	 * its name in place; a list with sub-lists pops up the preset menu at the
	 * control's top-left corner; otherwise the option menu's popup. */
	bool onMouseDown (const UPoint& where) override;
	/** The in-place editor's end renames the current preset to its text. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The in-place editor while a rename runs (borrowed), or null. */
	UTextEdit* getRenameEditor () const { return renameEditor; }

private:
	UTextEdit* renameEditor = nullptr; ///< a subview, exactly while renaming

	UPresetListValue* presetValue () const;
	void endRename ();
};

class UPresetView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPresetView, UView)

	static constexpr int32 kStoreTag = 1000;
	static constexpr int32 kRemoveTag = 1001;

	/** A "Presets" frame at the point with the preset menu over a new preset
	 * list value (the object, the application pool's in-memory list of the
	 * name) and the "Store" and "Remove" buttons, in a row or a column. */
	UPresetView (const UPoint& topLeft, CmObject* object, const char16* listName, bool horizontal);

	UPresetOptionMenu* getPresetMenu () const { return menu; }
	/** "Store" stores a preset, "Remove" removes the current one. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	CmObject* object = nullptr;       ///< whose presets (borrowed)
	UPresetOptionMenu* menu = nullptr; ///< a subview of the frame
};

class UOrganizePresetsDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UOrganizePresetsDialog, UModalDialog)

	enum Tags : int32
	{
		kOkTag = 96547,
		kCancelTag = 96548,
		kRenameTag = 96549,
		kDeleteTag = 96550,
	};

	/** A 180 x 250 dialog ("Organize Presets" without a title) listing the
	 * names of the list's own presets on a working copy; without a list only
	 * the standard buttons. The caller runs it. */
	explicit UOrganizePresetsDialog (FPresetList* list, const char16* title = nullptr);
	~UOrganizePresetsDialog () override;

	UStringList* getNameList () const { return names; }
	FPresetList* getWorkingCopy () const { return copy; }
	/** Rename asks for the first selected row's name; Delete removes every
	 * selected row (and the writable presets behind them) from the copy; OK
	 * writes the copy back into the list and closes; Cancel closes. Rename
	 * and Delete are greyed while no row is selected (the list's selection
	 * changes come here too). */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	struct Pair
	{
		FPreset* original; ///< in the list
		FPreset* working;  ///< in the copy
	};
	FPresetList* list = nullptr;      ///< borrowed
	FPresetList* copy = nullptr;      ///< the working copy, counted
	UStringList* names = nullptr;     ///< a subview
	std::vector<Pair> pairs;          ///< the presets as the dialog opened
	std::vector<FPreset*> rows;       ///< the copy's preset of each shown row
	UControl* renameButton = nullptr; ///< a subview, greyed without a selection
	UControl* deleteButton = nullptr; ///< a subview, greyed without a selection

	static int32 positionIn (FPresetList& presets, const FPreset* item);
	void writeBack ();
	bool hasSelectedRow () const;
	void updateButtons ();
};
