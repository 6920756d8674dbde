// The key-command editor: the controller of the modal dialog built from the
// skin template "KeyCommands" (GCommandManager::openEditor), in which the
// user browses every command by category, assigns keys (moving a key another
// command has after asking), removes and resets keys, finds commands by text
// or by key, edits macros, stores and loads key-command presets and
// alternative sets and imports key-command files. It edits the manager in
// place: there is no cancel; "ok" writes the settings file "Key Commands".
//
// Made without a template name it serves a window another part builds from
// its own template: the live edition's panel "KeyCommandList", which holds
// the editor's template, or the view "keyCommandList" alone (a read-only
// tree of the categories and commands that have keys). In such a window
// "ok" closes the window, and File / Key Commands brings it to the front.
//
// Alerts, questions and the file selector go through GCommandDialogs (the
// UIServices slots). Main thread.
#pragma once

#include "core/fstring.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/udialogcontroller.h"
#include "ui/menus/upresetlistvalue.h"

#include <string>
#include <vector>

class GCommand;
class GCommandInformer;
class GCommandManager;
class GMacroCommandInformer;
class GTreeEntry;
class GTreeView;
class GTreeViewer;
class UKeyCodeEdit;
class UPresetController;
class UStringList;
class URect;
class UView;
class FAttributes;
struct UKeyCode;

class GCommandEditController : public UDialogController, public IPresetStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (GCommandEditController, UDialogController)

	enum Tags : int32
	{
		kOk = 1,
		kResetAll = 10000,
		kExpandAll,
		kCollapseAll,
		kAssignedCommand,
		kFindCommandFromKey,
		kRemoveKeyCommand,
		kAssignKeyCommand,
		kResetCurrent,
		kSearchText,
		kSearch,
		kStorageFilter,
		kImportKeyFile,
		kStoreAlternateSet,
		kDeleteAlternateSet,
		kLoadAlternateSet,
		kKeyListSelection,
		kShowMacros,
		kNewMacro,
		kDeleteMacro,
		kAddToMacro,
		kAltKeySetSelection,
	};
	/** New macros are "New Command", then "New Command 01" and on up to this
	 * number; past it no macro is made. */
	static constexpr int32 kMaxMacroNumber = 999;

	/** Edits the manager (borrowed; it outlives the controller). */
	explicit GCommandEditController (GCommandManager& manager, const char8* templateName = nullptr);
	~GCommandEditController () override;

	/** Runs the editor modally when the current skin has the template
	 * "KeyCommands"; false without it. */
	static bool openEditor (GCommandManager& manager);

	/** The lines of a plain list: a category's title, then "  <command>
	 * <keys>" for each of its commands with key commands. */
	static void collectKeyCommandLines (const GCommandManager& manager, std::vector<String>& lines);

	GCommandManager& getCommandManager () const { return manager; }
	bool isModified () const { return modified; }

	//--- What the skin builder and the dialog ask
	/** "macroCommands": the manager's macros are on; false for other names. */
	bool evaluateCondition (const char8* name);
	/** "Preset": the preset controller (made on first request); else null. */
	FUnknown* getSubController (const char8* name);
	/** Remembers the views named "showMacros" and "macroControls". */
	void onViewCreated (UView* view, const std::string& name);
	/** Once the template is built: macro controls that sit in a parent
	 * remember it and are taken out (they start hidden). */
	void onViewsCreated ();
	/** The dialog's events: "Before Open" (alternative sets, the whole
	 * command tree, the last command selected; answers 0), "Before Close"
	 * (the selection becomes the last command, the views are let go),
	 * "MsgWindowSized" (detached macro controls follow) and "Interpret" of
	 * File / Key Commands (the dialog closes; a window of its own comes to
	 * the front, while a closed, hidden one leaves the command to whoever
	 * opens the window). 1 when handled, else 0. */
	int32 handleEvent (FMessage* message);
	/** The key commands as a preset's data (storeKeyCommands; the caller's
	 * reference), or null when that stores nothing. */
	FAttributes* storePreset ();

	//--- IController: the slots call the operations above
	UValue* findValue (const char8* name) override;
	/** The views of the editor's names ("commandTree", "keyCommandList",
	 * "keyList", "keyInput", "macroView", "altKeySetList"); null for others. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** onViewCreated with the element's name; the view stays. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** onViewsCreated after each template. */
	void notify (CmObject* view, CmObject* templateElement) override;
	bool testCondition (const char8* name) override { return evaluateCondition (name); }
	/** getSubController, else the named objects. */
	FUnknown* getObject (const char8* name) override;
	/** handleEvent, else the dialog controller's handling. */
	int32 handleControllerMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;

	//--- The editor's operations (the buttons call them)
	GCommand* getSelectedCommand () const;
	/** Selects and reveals the command in the command tree. */
	bool selectCommand (const char8* category, const char8* name);
	void assignKey ();
	void removeSelectedKey ();
	void resetSelectedCommand ();
	void resetAll ();
	/** The next command whose title (or category) matches "searchText". */
	bool search ();
	void findCommandFromKey ();
	/** The new macro, or null (macros off, or every numbered name taken). */
	GCommand* newMacro ();
	void addToMacro ();
	void deleteFromMacros ();
	bool importKeyFile ();
	/** Asks for a name and stores the key commands (storeKeyCommands) as
	 * the alternative set of that name. */
	bool storeAlternativeSet ();
	/** Ends the modal run, or closes the window the editor is the
	 * controller of (the live edition's panel). */
	void closeEditor ();
	void showMacroControls (bool show);
	/** The dialog window's client changed from oldClient to client: macro
	 * controls taken out follow it as an attached child would. */
	void followWindowSize (const URect& client, const URect& oldClient);
	void setStoreColumnShown (bool shown);
	/** The whole manager, or with the Store column shown only the checked
	 * commands and macros (false when none is checked). */
	bool storeKeyCommands (FAttributes& attributes);
	/** Refills the key list and the assigned-command text; the tree redrawn. */
	void refresh ();
	/** Rebuilds both trees from the manager. */
	void refreshTrees ();

	//--- For tests and hosts
	GTreeViewer* getCommandViewer () const;
	GTreeViewer* getMacroViewer () const;
	UStringList* getKeyList () const;
	UKeyCodeEdit* getKeyInput () const;
	UView* getMacroControls () const;
	UStringList* getAlternativeSetList () const;

	// IPresetStorage
	FAttributes* createPresetAttributes (CmObject* object) override { return storePreset (); }
	bool restorePreset (CmObject* object, CmObject* data) override;

private:
	GCommandManager& manager;
	UPresetController* presetController = nullptr; // counted
	// The dialog's views are watched, not held: a view that goes clears its
	// pointer. The macro controls are held only while taken out; as they
	// hold this controller, they are let go when their parent goes.
	GuardPtr<UView> showMacrosView;
	GuardPtr<UView> macroControls;
	UView* macroControlsParent = nullptr; // borrowed; we are its dependent
	GuardPtr<UStringList> keyList;
	GuardPtr<UStringList> altKeySetList;
	GuardPtr<UKeyCodeEdit> keyInput; // we are its dependent
	GuardPtr<GTreeViewer> commandViewer; // we are its dependent
	GuardPtr<GTreeViewer> macroViewer;
	GCommandInformer* commandInformer = nullptr;    // counted
	GMacroCommandInformer* macroInformer = nullptr; // counted
	bool holdingMacroControls = false;
	int32 macroBand = 0;          // height taken from the parent while the controls are away
	int32 macroBottomMargin = 8;  // below the macro controls, as the template has it
	bool modified = false;

	void addValues ();
	void fillKeyList ();
	void updateAssignedCommand ();
	/** The buttons are on only with something to work on: "assignKeyCommand"
	 * while a key is typed and a command selected, "findCommandFromKey" while
	 * a key is typed, "removeKeyCommand" while a key of the command is
	 * chosen, "resetCurrent" while a command is selected, "loadAlternateSet"
	 * and "deleteAlternateSet" while a key set is chosen. */
	void updateButtonsEnabled ();
	/** With the macro controls away and the dialog in its window: the
	 * parent (and with it the window) loses the controls' band. */
	void removeMacroBand ();
	void fillAlternativeSets ();
	GTreeEntry* selectedMacroEntry () const;
	void keyTextOf (const UKeyCode& key, String& text) const;
	void forgetViews ();
	void releaseMacroControls ();
};
