// Preset choices as a value: UPresetListValue offers the presets of one
// preset list and its sub-lists for an object. Its integer is the flat index
// of the current preset (-1 none): the list's own presets first, then those
// of its sub-lists breadth first. Choosing an index applies that preset to
// the object by the value's mode: 0 copies the preset object into the
// value's preset pointer, 1 loads the object's attributes from it, 2 hands
// it to an IPresetStorage. After the presets come the entries of its hooks
// (UPresetControllerHook: "Save Preset...", "Remove Preset", "Rename
// Preset"), one separator position before each hook's block.
//
// Main thread only, like every value.
#pragma once

#include "values/uintvalue.h"

#include "core/funknown.h"
#include "core/iptr.h"

#include <vector>

class FAttributes;
class FPresetList;
class FPresetPointer;
class UMenu;

/** The two operations of an object that can be preset: capture its state as
 * a preset's data, and restore it from one. */
class IPresetStorage
{
public:
	/** The caller's reference; null when nothing can be stored. */
	virtual FAttributes* createPresetAttributes (CmObject* object) = 0;
	virtual bool restorePreset (CmObject* object, CmObject* data) = 0;

protected:
	~IPresetStorage () = default;
};

class UPresetListValue;

/** Action entries a preset list value offers after its presets: a counted
 * object (the value holds a reference). */
class IPresetValueHook : public FUnknown
{
public:
	virtual int32 countEntries () = 0;
	virtual const char16* getEntryTitle (int32 index) = 0;
	virtual void performEntry (int32 index, UPresetListValue& value) = 0;

	static constexpr FUID iid{0x5D7CEF77, 0x3A1048BE, 0xB6E0C914, 0x9579F055};

protected:
	~IPresetValueHook () = default;
};

/** Names new presets without asking the user. */
class IPresetNameCallback
{
public:
	/** A name for the preset about to be stored into name; false refuses. */
	virtual bool getNewPresetName (UPresetListValue& value, String& name) = 0;

protected:
	~IPresetNameCallback () = default;
};

class UPresetListValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UPresetListValue, UIntValue)

	/** The low four bits of the flags. */
	enum Mode : int32
	{
		kCopyMode = 0,       ///< presets are copies of the pointed object
		kAttributesMode = 1, ///< presets are the object's attributes
		kStorageMode = 2,    ///< presets come from and go to an IPresetStorage
	};
	enum Options : int32
	{
		kModeMask = 0xF,
		kFolderMenu = 0x20,     ///< the menu nests sub-lists where they stand
		kNoFolderPrefix = 0x40, ///< a sub-list's preset shows its own name alone
	};

	/** Made by the class registry: no list, no current preset, an empty
	 * empty text. */
	UPresetListValue ();
	/** Mode 2: the presets of the list for the owner, stored and restored
	 * through the storage (neither counted; the list is kept with a
	 * reference); the option bits of the flags are kept. */
	UPresetListValue (CmObject* owner, FPresetList* list, IPresetStorage* storage, int32 flags = 0);
	/** Mode and options from the flags; the preset pointer points at the
	 * object (a reference) with this value as its owner, and the current
	 * preset is the first of the list's own presets equal to it. */
	UPresetListValue (CmObject* object, FPresetList* list, int32 flags);
	/** Shares the list (a reference of its own), the hooks, the callback,
	 * the storage and points at the same object; no dependents. */
	UPresetListValue (const UPresetListValue& other);
	UPresetListValue& operator= (const UPresetListValue&) = delete;
	~UPresetListValue () override;

	/** Takes over the caller's reference to the hook (copies share it). */
	void addHook (IPresetValueHook* hook);
	void setNameCallback (IPresetNameCallback* callback) { nameCallback = callback; }
	FPresetList* getPresetList () const { return list; }
	int32 getMode () const { return flags16 & kModeMask; }
	int32 getOptions () const { return flags16; }
	void setOptions (int32 options) { flags16 = (flags16 & kModeMask) | (options & ~kModeMask); }
	/** The object the presets are taken from and applied to (modes 0 and 1;
	 * borrowed), or null. */
	CmObject* getObject () const;
	/** Presets of every level. */
	int32 countPresets () const;
	/** The list holding the preset of the flat index and the preset's
	 * position there; false for a negative index or one past the last. */
	bool resolve (int32 index, FPresetList*& subList, int32& position) const;
	/** Presets before the sub-list's first one in flat order; -1 when the
	 * sub-list is not below the value's list. */
	int32 offsetOf (const FPresetList* subList) const;

	/** With updates off only stores the index; a preset index makes it
	 * current and applies it (the same index applies it again without a
	 * change message); a hook entry performs it and leaves the current
	 * index. */
	void setValue (int32 index) override;
	int32 getValue () override { return current; }
	/** -1, or 0 while updates are off. */
	int32 getMin () override;
	int32 getMax () override;
	/** The preset's name ("Preset %d" for an empty one; a sub-list's preset
	 * after "<sub-list> - " unless kNoFolderPrefix), the empty text for none,
	 * "~-~" or the hook's title for an action position. */
	void toString (String& text) override;
	/** The first preset (flat order) of that exact name, else -1. */
	void fromString (const char16* text) override;
	/** "MenuSelect" with "Tag" sets the value to the tag; every message is
	 * handled. */
	int32 handleMessage (FMessage* message) override;
	/** A change of the pointed object (modes 0 and 2, not over a file-backed
	 * list): the first own preset equal to it becomes current, or none. */
	void updateFrom (CmObject* sender, int32 message) override;
	void setEmptyText (const char16* text);

	/** Stores the object's state as a preset in the sub-list of the current
	 * preset (else the list): under the name given, else the callback's,
	 * else one asked for (title null: "Type In Preset Name"). An equal name
	 * asks whether to overwrite (a read-only one cannot be). The stored
	 * preset becomes current and is not applied. False when nothing was
	 * stored. */
	bool storePreset (const char16* title = nullptr, const char16* name = nullptr);
	/** The current preset removed and none current; false when there was
	 * none or the preset is read-only (then it stays in the list). */
	bool removePreset ();
	bool getPresetName (String& out) const;
	/** Renames the current preset to the name given, else one asked for;
	 * false for none, a fixed preset or a name already taken. */
	bool renamePreset (const char16* name = nullptr);
	bool isPresetWritable () const;
	/** A new menu (the caller's reference): sub-lists as submenus, one item
	 * per preset (tag the flat index, this value the target, the current one
	 * checked), then each hook's block after a separator. */
	UMenu* buildPresetMenu ();

private:
	CmObject* owner = nullptr;
	FPresetList* list = nullptr;
	IPresetStorage* storage = nullptr;
	IPresetNameCallback* nameCallback = nullptr;
	FPresetPointer* pointer = nullptr; ///< modes 0 and 1; owned
	int32 current = -1;
	int32 flags16 = kStorageMode;
	String emptyText;
	std::vector<IPtr<IPresetValueHook>> hooks;

	/** The value's list and its sub-lists in flat (breadth-first) order. */
	std::vector<FPresetList*> flatLists () const;
	void applyCurrent ();
	void applyObject (CmObject* preset);
	void findCurrentFromObject ();
	/** -1 the name is free, n >= 0 overwrite preset n, -2 refused, -3 ask
	 * again. */
	int32 checkName (FPresetList* subList, const String& name, bool askOverwrite);
	/** The hook and entry of an action position; false for a separator. */
	bool findHookEntry (int32 index, int32& hook, int32& entry) const;
	void appendFolderItems (UMenu& menu, FPresetList& level, int32& tag);
};

/** "Save Preset..." (or "Save Preset"), "Remove Preset", "Rename Preset". */
class UPresetControllerHook : public FObject, public IPresetValueHook
{
public:
	DECLARE_FCLASS (UPresetControllerHook, FObject)

	explicit UPresetControllerHook (bool ellipsis = true) : ellipsis (ellipsis) {}
	/** Answers IPresetValueHook, then as FObject. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	int32 countEntries () override { return 3; }
	const char16* getEntryTitle (int32 index) override;
	void performEntry (int32 index, UPresetListValue& value) override;

private:
	bool ellipsis;
};
