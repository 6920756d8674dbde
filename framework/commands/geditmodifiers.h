// Edit modifiers: which modifier keys change what an editing gesture does.
// Each tool family registers a named set of actions with their default keys
// (GEditModifiers) in the process-wide pool (GEditModifierPool) and asks the
// set for an action's keys when a gesture needs them. Modifier masks are the
// user interface's key bits: 1 Shift, 2 Option, 4 Command, 8 Control; 0
// means the action has no keys.
//
// Stored form (the settings file "Edit Modifiers", root "EditModifiers",
// written by the preference page): one nested set per pool set, named by the
// set, holding one text per action ("none", or the modifier names joined by
// "+", "Shift+Command"). Loading touches only sets and actions the pool
// already holds, and a set whose loaded masks would give two actions the same
// keys keeps the masks it had. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class FAttributes;

#include <string>
#include <vector>

class GEditModifiers : public CmObject
{
public:
	DECLARE_CMCLASS (GEditModifiers, CmObject)

	explicit GEditModifiers (const char16* name = nullptr);
	GEditModifiers (const GEditModifiers& other) = default;

	const String& getName () const { return name; }
	/** The mask of the action (names compare exactly), 0 without one. */
	int32 getModifier (const char8* action) const;
	/** Sets the action's mask, adding the action at the end when new; true. */
	bool setModifier (const char8* action, int32 mask);
	/** By position: 0 (getter) or false (setter) outside the entries. */
	int32 getModifierAt (int32 index) const;
	bool setModifierAt (int32 index, int32 mask);
	int32 countModifiers () const { return (int32)entries.size (); }
	/** The action's name at the position, or null. */
	const char8* getModifierName (int32 index) const;
	/** Two actions share a mask other than 0. */
	bool hasDuplicateModifiers () const;

	/** One text per action in order: "none" for 0, else the modifier names. */
	bool storeAttributes (FAttributes& attributes) override;
	/** The stored texts of known actions become their masks; a result with
	 * two equal non-zero masks puts every mask back as it was. True. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	struct Entry
	{
		std::string action;
		int32 mask;
	};
	String name;
	std::vector<Entry> entries;
};

class GEditModifierPool : public CmObject
{
public:
	DECLARE_CMCLASS (GEditModifierPool, CmObject)

	GEditModifierPool () = default;
	/** Clones of the other pool's sets. */
	GEditModifierPool (const GEditModifierPool& other);
	~GEditModifierPool () override;
	GEditModifierPool& operator= (const GEditModifierPool&) = delete;

	/** The process-wide pool (empty at start). */
	static GEditModifierPool& instance ();

	/** The first set of exactly that name, or null (borrowed). */
	GEditModifiers* findModifiers (const char16* name) const;
	/** Appends the set; the pool takes over the caller's reference. The
	 * first set of the process-wide pool also lets the user interface read
	 * the pool's masks (uiServices ().getEditModifier). */
	void addModifiers (GEditModifiers* set);
	/** The mask of the action of the set named so; false while the pool
	 * lacks that set or the set lacks that action (mask left alone). */
	bool lookUpModifier (const char8* setName, const char8* action, int32& mask) const;
	/** Takes the set out and releases it; false when the pool lacks it. */
	bool removeModifiers (GEditModifiers* set);
	GEditModifiers* getModifiers (int32 index) const;
	int32 countModifierSets () const { return (int32)sets.size (); }

	/** Each set as a nested set under its name. True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Each set of the pool reads the nested set of its name when there is
	 * one; sets the pool does not hold are ignored. True. */
	bool loadAttributes (FAttributes& attributes) override;

	//--- Process-wide state
	/** The copy of the process-wide pool taken the first time settings were
	 * loaded into it (the sets as the program registered them); null before. */
	static GEditModifierPool* backup ();
	/** Takes the backup when there is none yet. */
	static void takeBackup ();
	/** Releases the backup (the shut-down hook "GEditModifierPreference"). */
	static void releaseBackup ();
	/** Lets the first set added to the empty process-wide pool register the
	 * preference page "Tool Modifiers" (the application does so while it
	 * initializes). */
	static void enablePreferencePage ();
	static bool isPreferencePageEnabled ();
	/** For tests: empties the process-wide pool, releases the backup,
	 * clears the page switch and the user interface's look-up, as at start. */
	static void resetProcessState ();

private:
	std::vector<GEditModifiers*> sets;
};

/** Sets the page switch (GEditModifierPool::enablePreferencePage). */
void enableEditModifierPreference ();
