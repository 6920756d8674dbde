// Choosing a device's preset: a text box shows the current preset of its
// node (the node's plug-in when it holds one: the preset target) and, when
// clicked, offers the presets: a popup menu for a flat bank of at most 30
// presets (submenus per sub-bank, then the bank's own presets), the popup
// browser for larger or nested banks (a tree of banks and presets, filtered
// by a text shared by every browser, with the active preset marked).
// Choosing sets the choice value as a user edit, so the node recalls the
// preset. The browser is the skin template "PopupPresetBrowser" (its
// "tree" view made by the choice, its "filter" edit bound to the shared
// filter text), or a plain tree view when the skin has no such template.
//
// Main thread.
#pragma once

#include "core/ftimer.h"
#include "editors/presets/ppresetinformer.h"
#include "framework/tree/gtree.h"
#include "values/icontroller.h"
#include "ui/controls/uvaluebox.h"

class PDeviceNode;
class GTreeView;
class PPresetBank;
class UMenu;
class UPopupWindow;

//------------------------------------------------------------------------
/** One preset in the browser's tree. */
class PBrowsePreset : public CmObject
{
public:
	DECLARE_CMCLASS (PBrowsePreset, CmObject)

	PBrowsePreset (PPresetBank* bank = nullptr, const String& name = String (), int32 index = 0)
	: bank (bank), name (name), index (index)
	{
	}
	PBrowsePreset (const PBrowsePreset& other) = default;

	/** Same bank and index. */
	bool isEqual (const CmObject* other) const override;

	PPresetBank* bank; ///< not counted
	String name;
	int32 index;       ///< within its bank
};

//------------------------------------------------------------------------
/** The browser's tree of banks and presets of one preset target. */
class PPresetChoiceInformer : public PPresetInformerBase, public ITimerCallback
{
public:
	DECLARE_CMCLASS (PPresetChoiceInformer, PPresetInformerBase)

	/** A selection is followed this long after it settled. */
	static constexpr uint32 kSelectionDelayMs = 200;

	explicit PPresetChoiceInformer (PDeviceNode* target = nullptr);
	PPresetChoiceInformer (const PPresetChoiceInformer& other);
	/** Stops the timer and withdraws its posted messages. */
	~PPresetChoiceInformer () override;

	PDeviceNode* getPresetTarget () const { return target; }
	/** The bank the tree shows (the target's). */
	PPresetBank* getTopBank () const;

	/** The one filter text of every browser (kept between popups). */
	static const String& getFilterText ();
	/** A new text (case-sensitive) refreshes the tree and selects the
	 * active preset; true when it changed. */
	bool setFilter (const char16* text);
	static void resetFilterText ();
	/** A name contains the filter text, case ignored. */
	static bool matchesFilter (const String& name);

	/** The n-th preset of the bank the filter counts, as a new object (the
	 * caller's reference), or null. */
	PBrowsePreset* getFilteredPreset (PPresetBank* bank, int32 n);
	int32 countFilteredPresets (PPresetBank* bank);
	/** The banks below the top that match (with a reference each). */
	void collectMatchingBanks (CmContainer& list, PPresetBank* bank);
	/** The entry's preset is the target's current one. */
	bool isActivePreset (CmObject* object);
	/** The preset target (the tree's root is its bank). */
	PDeviceNode* ownerDevice (GTreeEntry* entry) override { return target; }

	//--- The tree
	const char16* getObjectName (CmObject* object) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	int32 hasChildObjects (CmObject* object, bool foldersOnly) override;
	bool canDrag (CmObject* object, bool copy) override { return false; }
	bool canRename (CmObject* object) override { return false; }
	/** A preset recalls (the active one only closes the popup); a bank
	 * toggles its expansion. */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;

	/** The filter edit's value (a text value) changed. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Expands the tree (only the path of the active preset with an empty
	 * filter) and makes the active preset (else the first entry) current in
	 * every viewer; with wantFocus the viewers take the focus on the next
	 * delivery of posted messages ("WantFocus"). */
	void selectActive (bool wantFocus);
	/** "WantFocus": every viewer takes the keyboard focus. */
	int32 handleMessage (FMessage* message) override;
	/** Once the selection has rested 200 ms its first entry is followed: a
	 * preset that is not active is recalled, a bank expanded. */
	void selectionChanged (CmObject* viewer, int32 message) override;
	void onTimer (Timer* timer) override;
	bool isSelectionPending () const { return selectionPending; }

	/** Set by the choice while its browser is open. */
	void setPopup (UPopupWindow* window) { popup = window; }
	void closePopup ();

private:
	PDeviceNode* target = nullptr; ///< not counted
	UPopupWindow* popup = nullptr;
	Timer* timer = nullptr;        ///< counted while it runs
	bool selectionPending = false;

	void stopTimer ();

	bool bankMatchesAsWhole (PPresetBank* bank) const;
};

//------------------------------------------------------------------------
/** Accepts the entry that shows the informer's active preset. */
class ActivePresetFilter : public GTreeFilter
{
public:
	explicit ActivePresetFilter (PPresetChoiceInformer& informer) : informer (informer) {}
	bool accept (GTreeEntry* entry) const override;

private:
	PPresetChoiceInformer& informer;
};

//------------------------------------------------------------------------
class PPresetChoice : public UValueBox, public IController
{
public:
	DECLARE_CMCLASS (PPresetChoice, UValueBox)

	/** Banks larger than this, or with sub-banks, open the browser. */
	static constexpr int32 kMenuLimit = 30;
	/** No menu item is the current preset. */
	static constexpr int32 kNoInitialItem = -99999999;
	static constexpr int32 kBrowserWidth = 230;
	/** The style word "double-click": a double click edits the current
	 * preset's name (when its bank renames). */
	static constexpr uint32 kDoubleClickRename = 0x800;
	/** The menu's last entry, "Patch Bank Editor...": the bank editor of
	 * the preset target. */
	static constexpr int32 kBankEditorTag = 0x7FFF0000;

	PPresetChoice () = default;
	PPresetChoice (const URect& frame, uint32 style, PDeviceNode* node);
	PPresetChoice (const PPresetChoice& other);
	~PPresetChoice () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValueBox::addRef (); }
	uint32 release () override { return UValueBox::release (); }

	/** The node's plug-in when it holds one, else the node. */
	PDeviceNode* getPresetTarget () const;
	PPresetBank* getPresetBank () const;
	/** The target's choice value, else an empty text value. */
	void bindValue ();
	/** Opens the menu or the browser (see the file comment). */
	void openChoice (const UPoint& where);
	static bool needsBrowser (PPresetBank* bank);
	/** The menu of the bank (the caller's reference): tags from 1, submenus
	 * first; the initial item is the current preset's (kNoInitialItem). */
	UMenu* buildPresetMenu (int32& initialTag);
	/** A separator and "Patch Bank Editor..." at the menu's end. */
	static void appendBankEditorEntry (UMenu* menu);
	/** The preset index of a menu tag; -1 when none. */
	int32 presetOfTag (int32 tag);
	/** The chosen menu tag: a preset recalled, or the bank editor opened. */
	void applyMenuChoice (int32 tag);
	/** Opens the bank editor of a preset target: the editors' window
	 * (editors/presets/ppresetbankeditor.h), installed at start-up. */
	using BankEditorOpener = void (*) (PDeviceNode* target);
	/** Installs the opener and answers the one before (null: the entry
	 * opens nothing). Main thread. */
	static BankEditorOpener setBankEditorOpener (BankEditorOpener opener);
	/** The browser's rectangle below the point, on a screen of that height. */
	static URect browserFrame (const UPoint& where, int32 screenHeight);
	/** The device nodes' sub-view maker (PDeviceNode::setSubViewMaker, by
	 * the start-up hook "PPresetChoiceMaker"): a skin control named
	 * "Presets" of the class "PresetChoice" becomes a choice of the node;
	 * null for anything else. */
	static CmObject* makeSubView (PDeviceNode* node, CmObject* element, CmObject* description);
	/** Opens the popup browser at the point (screen coordinates). */
	void openBrowser (const UPoint& where);
	PPresetChoiceInformer* getInformer ();
	UPopupWindow* getBrowserWindow () const { return browser; }
	/** The tree view of the browser last built; null before. */
	GTreeView* getBrowserTree () const { return browserTree; }

	/** Outside the client area: the value box's; a disabled choice value:
	 * nothing; a double click with kDoubleClickRename on a renamable preset:
	 * its name is edited (the commit renames it); else openChoice. */
	bool onMouseDown (const UPoint& where) override;
	/** Whether the current preset's bank renames it. */
	bool canRenameCurrent () const;

	//--- IController: the browser template's "tree" and "filter"
	int32 handleMessage (FMessage* message) override { return UValueBox::handleMessage (message); }
	/** "filter": the browser's filter text (its target the informer);
	 * "bankEditor": the browser's button that opens the bank editor. */
	UValue* findValue (const char8* name) override;
	/** The bank editor button: the browser closes, the editor opens. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool testCondition (const char8* name) override { return false; }
	FUnknown* getObject (const char8* name) override { return nullptr; }
	bool setObject (FUnknown* object, const char8* name, bool owned) override { return false; }
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void notify (CmObject* view, CmObject* templateElement) override {}

private:
	PDeviceNode* node = nullptr;              ///< not counted
	PPresetChoiceInformer* informer = nullptr; ///< counted
	UPopupWindow* browser = nullptr;          ///< counted: the last browser opened
	UValue* filterValue = nullptr;            ///< counted
	UValue* editorButton = nullptr;           ///< owned, made when asked for
	GTreeView* browserTree = nullptr;         ///< inside the browser

	void releaseInformer ();
	void releaseBrowser ();
};
