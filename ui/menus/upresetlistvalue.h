// Preset choices as a value: UPresetListValue offers the presets of one
// preset list (its own level) for an object that stores and restores its
// settings through IPresetStorage. Its integer is the index of the current
// preset (-1 none); choosing an index applies that preset to the object.
// After the presets come the entries of its hooks (UPresetControllerHook:
// "Save Preset...", "Remove Preset", "Rename Preset"), one separator position
// before each hook's block. The list's sub-lists are not offered.
//
// Main thread only, like every value.
#pragma once

#include "ui/values/uintvalue.h"

#include "core/funknown.h"

#include <vector>

class FAttributes;
class FPresetList;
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

/** Action entries a preset list value offers after its presets. */
class IPresetValueHook
{
public:
	virtual ~IPresetValueHook () = default;
	virtual int32 countEntries () = 0;
	virtual const char16* getEntryTitle (int32 index) = 0;
	virtual void performEntry (int32 index, UPresetListValue& value) = 0;
};

class UPresetListValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UPresetListValue, UIntValue)

	/** The presets of the list for the owner, stored and restored through the
	 * storage (neither counted; the list is kept with a reference). */
	UPresetListValue (CmObject* owner = nullptr, FPresetList* list = nullptr, IPresetStorage* storage = nullptr);
	~UPresetListValue () override;

	/** Takes over the hook (deleted with the value). */
	void addHook (IPresetValueHook* hook);
	FPresetList* getPresetList () const { return list; }
	int32 countPresets () const;

	/** A preset index makes it current and applies it (the same index applies
	 * it again); a hook entry performs it and leaves the current index. */
	void setValue (int32 index) override;
	int32 getValue () override { return current; }
	int32 getMin () override { return -1; }
	int32 getMax () override;
	/** The preset's name ("Preset %d" for an empty one), the empty text for
	 * none, "~-~" or the hook's title for an action position. */
	void toString (String& text) override;
	/** The first preset of that exact name, else -1. */
	void fromString (const char16* text) override;
	/** "MenuSelect" with "Tag" sets the value to the tag; every message is
	 * handled. */
	int32 handleMessage (FMessage* message) override;
	void setEmptyText (const char16* text);

	/** Stores the owner's state as a preset: under the name given, else one
	 * asked for (title null: "Type In Preset Name"). An equal name asks
	 * whether to overwrite (a read-only one cannot be). False when nothing
	 * was stored. */
	bool storePreset (const char16* title = nullptr, const char16* name = nullptr);
	/** The current preset removed (a fixed preset is not); false without one. */
	bool removePreset ();
	bool getPresetName (String& out) const;
	/** Renames the current preset to the name given, else one asked for;
	 * false for none, a fixed preset or a name already taken. */
	bool renamePreset (const char16* name = nullptr);
	bool isPresetWritable () const;
	/** A new menu (the caller's reference): one item per preset (tag the
	 * index, this value the target, the current one checked), then each
	 * hook's block after a separator. */
	UMenu* buildPresetMenu ();

private:
	CmObject* owner;
	FPresetList* list;
	IPresetStorage* storage;
	int32 current = -1;
	String emptyText;
	std::vector<IPresetValueHook*> hooks;

	void applyCurrent ();
	/** -1 the name is free, n >= 0 overwrite preset n, -2 refused, -3 ask
	 * again. */
	int32 checkName (const String& name, bool askOverwrite);
	/** The hook and entry of an action position; false for a separator. */
	bool findHookEntry (int32 index, int32& hook, int32& entry) const;
};

/** "Save Preset..." (or "Save Preset"), "Remove Preset", "Rename Preset". */
class UPresetControllerHook : public IPresetValueHook
{
public:
	explicit UPresetControllerHook (bool ellipsis = true) : ellipsis (ellipsis) {}
	int32 countEntries () override { return 3; }
	const char16* getEntryTitle (int32 index) override;
	void performEntry (int32 index, UPresetListValue& value) override;

private:
	bool ellipsis;
};
