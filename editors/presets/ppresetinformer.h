// Preset banks in tree views: PPresetInformerBase shows device nodes, banks
// and presets (PBrowsePreset entries) and gives the entry functions the
// popup preset browser uses to recall a preset and mark the current one.
// PDeviceBankInformer is the editable variant of the "Patch Bank Editor"
// (editors/presets/ppresetbankeditor.h): it renames banks and presets,
// removes presets of one bank, and keeps an edit switch (off when the
// node's bank keeps its name, until the user turns editing on).
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "framework/tree/gtreeinformer.h"

#include <functional>
#include <map>

class PDeviceNode;
class PPresetBank;

//------------------------------------------------------------------------
/** Device nodes, their banks and the banks' presets as a tree over a root
 * object (a node, or a bank). */
class PPresetInformerBase : public GTreeInformer
{
public:
	DECLARE_CMCLASS (PPresetInformerBase, GTreeInformer)

	/** The bank editor's informer flags. */
	static constexpr int32 kBankEditorFlags = 0;
	/** The popup browser's. */
	static constexpr int32 kBrowserFlags = kNoRename | kNoDrag;

	PPresetInformerBase () = default;
	/** A tree of its own over the root (the entries take their objects). */
	PPresetInformerBase (CmObject* root, int32 informerFlags);
	/** The same tree, with a reference of its own. */
	PPresetInformerBase (const PPresetInformerBase& other) = default;

	//--- The tree
	/** A node's display name, a bank's name, a preset's name, a text's
	 * text; else none. */
	const char16* getObjectName (CmObject* object) override;
	/** "bmDevtreePresetSlotOpen" for a bank, "bmDevtreePresetOpen" for a
	 * preset, from the skin's bitmaps; no icon for the others. */
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override;
	/** Nodes and banks may have children. */
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	/** A node: its bank; a bank: its sub-banks, then one PBrowsePreset per
	 * own preset. */
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	/** A node: yes; a bank: sub-banks (or, unless folders only, presets). */
	int32 hasChildObjects (CmObject* object, bool foldersOnly) override;
	/** One column "Patch Banks", 100 wide; none for a folder view. */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;

	/** Adds the bank's sub-banks to the list, in order, each referenced. */
	static void collectSubBanks (CmContainer& list, PPresetBank* bank);

	//--- Entries
	/** The nearest device node of the entry and its ancestors (null when
	 * none). */
	virtual PDeviceNode* ownerDevice (GTreeEntry* entry);
	/** The nearest bank of the entry and its ancestors. */
	PPresetBank* bankOfEntry (GTreeEntry* entry);
	/** A preset entry's bank recalls it into the owner device. */
	bool selectPresetOfEntry (GTreeEntry* entry);
	/** A preset entry shows the owner device's current preset (its preset
	 * choice's number, else the bank's current index). */
	bool isCurrentPresetEntry (GTreeEntry* entry);
	/** The entry of the first viewer's current or first selected row. */
	GTreeEntry* getSelectedEntry (int32* count = nullptr);

private:
	/** The banks' names as asked last, one text per bank (the answers of
	 * getObjectName stay valid while another bank is asked). */
	std::map<const CmObject*, String> bankNames;
};

//------------------------------------------------------------------------
/** The bank editor's informer: renames, removes and accepts drops while
 * editing is on. */
class PDeviceBankInformer : public PPresetInformerBase
{
public:
	DECLARE_CMCLASS (PDeviceBankInformer, PPresetInformerBase)

	/** The viewer options set while editing is off. */
	static constexpr int32 kReadOnlyFlags = kNoRename | kNoDrag | kNoEdit;

	PDeviceBankInformer () = default;
	/** Editing starts off when a bank of the root node keeps its name. */
	explicit PDeviceBankInformer (CmObject* root);
	PDeviceBankInformer (const PDeviceBankInformer& other) = default;

	bool isEditEnabled () const { return editEnabled; }
	/** The flag and the read-only viewer options. */
	void setEditEnabled (bool on);

	/** Names typed here become folders and preset files: false (and why,
	 * as text) for an empty name, "." and "..", and a name with a path
	 * separator ("/", "\\", ":") or a control character. */
	static bool isUsableName (const String& name, String* why = nullptr);
	/** Who tells the user why a rename failed (the bank editor); none:
	 * nobody is told. */
	void setFailureReporter (std::function<void (const String&)> reporter) { report = std::move (reporter); }

	/** A bank's renameBank or the preset's renamePreset in its parent
	 * bank, for a usable name; on success the topmost node above the bank
	 * hears a change, else the reporter is told why. */
	bool renameObject (GTreeEntry* entry, const char16* text) override;
	bool canRename (CmObject* object) override { return editEnabled; }
	/** -1 while editing is off, for entries of different parents, or when
	 * no removable preset was among them; 1 when the bank removed them. */
	int32 removeEntries (CmContainer& entries) override;
	bool insertObjects (CmContainer& objects, GTreeEntry* entry) override { return false; }
	bool acceptsDrop (CmObject* dragged, CmObject* target) override { return editEnabled; }
	/** A deferred change to the dependents (the bank editor). */
	void selectionChanged (CmObject* viewer, int32 message) override;

private:
	bool editEnabled = true;
	std::function<void (const String&)> report;

	void tell (const String& text);
};
