// Editing a device node's preset banks.
//
// PPresetBankEditController is the "Patch Bank Editor": the tree of the
// node's banks with a command menu ("Create Bank", "New Folder", "New
// Preset", "Add Multiple Presets"), an "Enable Edit" switch, and an area
// that hosts the editor a bank hands out for the selected preset
// (PPresetEditController; no bank kind of this program hands one out yet),
// with an "Undo" button for its changes; without an editor the area says
// why ("Choose a preset to edit it.", "This preset has no editor of its
// own."). It opens from a device's preset
// choice (its menu's last entry, "Patch Bank Editor...").
//
// Names typed here become bank folders and preset files: a name with a
// path separator, a control character, or one that is "." or ".." (a name
// that would leave the bank's folder) is refused and the user told why; a
// store, new folder or rename that fails leaves the tree as it was and
// says so once.
//
// Main thread.
#pragma once

#include "editors/presets/ppresetinformer.h"
#include "framework/edit/geditcontroller.h"
#include "values/fcontroller.h"

class GTreeView;
class PDeviceNode;
class PPresetBank;
class UMenu;
class UMenuValue;
class UOptionMenu;
class UValue;
class UView;
class UWindow;

//------------------------------------------------------------------------
/** The base of a preset's editor, which its bank hands out. */
class PPresetEditController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPresetEditController, FController)

	PPresetEditController ();
	PPresetEditController (PPresetBank* bank, int32 index);
	PPresetEditController (const PPresetEditController& other);
	~PPresetEditController () override;

	PPresetBank* getBank () const { return bank; }
	int32 getIndex () const { return index; }
	bool isEditEnabled () const { return editEnabled; }
	/** Non-zero while there are changes not stored. */
	UValue* getModifiedValue () const { return modified; }

	using FController::createView;
	/** The editor's view for the rectangle (the caller's reference). */
	virtual UView* createView (const URect& rect) = 0;
	virtual void closeEditor () = 0;
	virtual void undoChanges () = 0;
	/** Turning editing off undoes what is not stored. True. */
	virtual bool setEditEnabled (bool on);

protected:
	PPresetBank* bank = nullptr; ///< not counted
	int32 index = -1;
	bool editEnabled = false;
	UValue* modified = nullptr; ///< owned
};

//------------------------------------------------------------------------
/** The "Patch Bank Editor". */
class PPresetBankEditController : public GEditUnitController
{
public:
	DECLARE_CMCLASS (PPresetBankEditController, GEditUnitController)

	enum Commands : int32
	{
		kCreateBankTag = 3000,
		kNewFolderTag = 3002,
		kNewPresetTag = 3003,
		kAddMultiplePresetsTag = 3004,
	};
	static constexpr int32 kHeaderHeight = 24;
	static constexpr const char8* kTemplateName = "PatchBankEditor";

	PPresetBankEditController () = default;
	/** Edits the banks of the root (a device node); no views yet. */
	explicit PPresetBankEditController (CmObject* root);
	/** The base part and the root; informer, views, editor and values are
	 * made by the copy's own createView. */
	PPresetBankEditController (const PPresetBankEditController& other);
	~PPresetBankEditController () override;

	/** Opens the editor of the node's banks as a window of its own, or
	 * brings the open one of that node to the front; null without banks. */
	static UWindow* openWindow (PDeviceNode* node);
	/** The open editor of the node's banks, null when none. */
	static PPresetBankEditController* findOpen (PDeviceNode* node);

	CmObject* getRoot () const { return root; }
	PDeviceBankInformer* getInformer () const { return informer; }
	GTreeView* getTreeView () const { return treeView; }
	UView* getEditorArea () const { return editorArea; }
	PPresetEditController* getPresetEditor () const { return presetEditor; }
	UValue* getEditSwitch () const { return editSwitch; }
	UValue* getUndoValue () const { return undoValue; }
	UOptionMenu* getCommandMenu () const { return commandMenu; }
	UView* getUndoButton () const { return undoButton; }
	bool isEditOn () const;

	/** "Patch Bank Editor". */
	bool getTitle (String& title) override;
	/** The edit frame over the skin's template "PatchBankEditor" (its
	 * "commandMenu", "enableEdit", "undo", and the views "bankTree" and
	 * "editorArea" made here); without it the tree with its header
	 * (command menu, "Enable Edit") on the left third, the editor area with
	 * its header ("Undo") on the right, a movable border between. */
	UView* createView (const URect& rect) override;
	/** "commandMenu", "enableEdit", "undo". */
	UValue* findValue (const char8* name) override;
	/** The template's "bankTree" and "editorArea". */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The command menu "Commands" (the caller's reference): its last three
	 * entries enabled only for one selected entry within a bank. */
	UMenu* buildCommandMenu ();
	/** A command's action (see the tags); true when it is known. */
	bool performCommand (int32 tag);

	void updateFrom (CmObject* sender, int32 message) override;
	/** "ContextMenu" and "MenuSelect" while editing is on; the rest to the
	 * base. */
	int32 handleControllerMessage (FMessage* message) override;

	/** The check of a name typed here: false (and why, as text) for an
	 * empty name, a path separator or control character, "." and "..". */
	static bool isUsableName (const String& name, String* why = nullptr);

	//--- What the user is asked and told (tests answer in place of a user)
	/** Asks for a name; false when cancelled. */
	virtual bool askName (const char16* title, const char16* label, String& name);
	/** Tells a failure once, as a warning. */
	virtual void tellFailure (const String& text);

protected:
	CmObject* root = nullptr;                      ///< counted
	PDeviceBankInformer* informer = nullptr;       ///< counted; the controller is a dependent
	GTreeView* treeView = nullptr;                 ///< inside the frame
	UView* editorArea = nullptr;                   ///< inside the frame
	PPresetEditController* presetEditor = nullptr; ///< counted
	UValue* editSwitch = nullptr;                  ///< owned
	UValue* undoValue = nullptr;                   ///< owned
	UMenuValue* commandValue = nullptr;            ///< owned: the command menu's value
	UOptionMenu* commandMenu = nullptr;            ///< inside the frame (the layout without template)
	UView* undoButton = nullptr;                   ///< inside the frame
	UMenu* menuOfCommands = nullptr;               ///< counted: the command menu's current menu

	void makeValues ();
	void buildLayout (UView* frame, int32 width, int32 height);
	void closePresetEditor ();
	void followSelection ();
	/** Says in the empty editor area why it is empty: a preset to choose,
	 * or the chosen one has no editor of its own. */
	void showEditorHint (bool presetChosen);
	void applyEditSwitch ();
	void refreshBankEntry (PPresetBank* bank);
	bool newFolder (PPresetBank* bank);
	bool newPreset (PPresetBank* bank, PDeviceNode* device);
	void addContextItems (UMenu* menu);
	void setUndoEnabled (bool on);
};
