// Preferences: settings the user changes in the preferences window, each
// stored under a settings section and key of the defaults store and shown
// under a category path of the preferences tree.
//
// A value preference mirrors a value of the program (the mirrored value) and
// keeps three values apart: the default snapshot taken at construction, the
// mirrored (applied) value, and the editor value the preferences window
// edits while it shows the preference. Edits reach the program only when the
// window applies them; cancelling drops the editor value.
//
// A boolean preference mirrors one process-wide flag: the flag is what the
// program reads (the engine reads it on its real-time threads, without a
// lock, so the flag is an atomic).
//
// Threads: everything here runs on the main thread; only the mirrored flag
// may be read anywhere.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <atomic>
#include <vector>

class CmContainer;
class URect;
class UValue;
class UView;

//------------------------------------------------------------------------
/** One preference: a name, a category, and the section and key it is
 * stored under. The base of custom preference pages. */
class GPreference : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreference, CmObject)

	explicit GPreference (const char16* name = nullptr);
	explicit GPreference (const char8* name);

	virtual void setName (const char16* text);
	virtual const String& getName () const { return name; }
	/** Puts the default back (value preferences: into the editor value). */
	virtual void resetToDefault () {}
	/** Hands the edited value to the program. */
	virtual void apply () {}
	/** The preference's row or page in the preferences window at the
	 * rectangle's position (the caller's reference); none here. */
	virtual UView* createView (const URect& rect) { return nullptr; }
	/** Drops what the window's view of the preference held. */
	virtual void releaseView () {}
	virtual bool hasValue () const { return false; }
	virtual void setCategory (const char8* text);
	virtual const String& getCategory () const { return category; }
	/** Assigns the section and key; value preferences also register their
	 * value in the defaults store and answer whether they stored. */
	virtual bool setKey (const char8* section, const char8* key);
	/** Section immediately followed by key; false (out untouched) without a key. */
	virtual bool getFullKey (String& out) const;
	/** No section (never in the defaults store), the key assigned. */
	virtual void setKeyInDefaultSection (const char8* key);
	/** Writes the program's setting to the defaults store. */
	virtual void save () {}
	/** Reads the stored setting into the program. */
	virtual void load () {}
	/** "Preference/" + section + "/" + key (no section part when empty); the
	 * help identifier of the preference's view. False without a key. */
	virtual bool getKeyPath (String& out) const;

	const String& getSection () const { return section; }
	const String& getKey () const { return key; }
	bool isTouched () const { return touched != 0; }
	void setTouched (bool state) { touched = state ? 1 : 0; }

protected:
	/** The section's group of the defaults store (created when missing);
	 * null without section or key, or when the pool refuses. */
	class FDefaults* findGroup () const;

	String name;
	String category;
	String section;
	String key;
	uint8 touched = 0;
};

//------------------------------------------------------------------------
/** A preference mirroring a value of the program, shown as one control
 * chosen by the type code. The converter moves the setting between the
 * program and a value: direction 0 reads the program's setting into the
 * value, direction 1 applies the value to the program; it tells the
 * preferences it serves apart by the value's tag. */
class GPreferenceValue : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreferenceValue, GPreference)

	using Converter = void (*) (UValue* value, int32 direction);

	enum Type : int32
	{
		kCheckBox = 0,
		kTextField,
		kOptionMenu,
		kNumberBox,
		kSlider,
		kFramedSlider,
		kPushButton,
		kPassword,
	};
	static constexpr int32 kDefaultTag = 10000;
	static constexpr int32 kEditorTag = 20000;

	/** Takes over the caller's reference to the value (null: made by type).
	 * With a converter the value's target becomes the preference with the
	 * tag and the converter reads the program's setting; then the default
	 * snapshot is cloned from it. */
	GPreferenceValue (int32 type, const char16* name, Converter convert, int32 id, UValue* value);
	/** Without converter: the value keeps the target its creator gave it. */
	GPreferenceValue (int32 type, const char16* name, UValue* value);
	~GPreferenceValue () override;

	/** Replaces the converter; with one, the mirrored value's target becomes
	 * the preference with the tag and the converter reads the setting. */
	void setConverter (Converter convert, int32 tag);
	void setUnit (const char16* text);
	const String& getUnit () const { return unit; }
	void setCommandTitle (const char16* text);
	const String& getCommandTitle () const { return commandTitle; }

	int32 getType () const { return type; }
	bool isPushButton () const { return type == kPushButton; }
	/** The mirrored value (the program's, applied state); borrowed. */
	UValue* getValue () const { return value; }
	UValue* getDefaultValue () const { return defaultValue; }
	/** The value the window edits; null while the window does not show it. */
	UValue* getEditorValue () const { return editorValue; }
	/** Makes the editor value when missing (a clone, target the preference
	 * with tag 20000), reads the program's setting into the mirrored value
	 * and copies it into the editor value; the start of the window's view. */
	virtual UValue* createEditorValue ();
	/** Steps a check box or option menu (wrapping from the maximum to the
	 * minimum) and answers the new value; -1 while the window edits it or
	 * for other types. */
	int32 cycleValue ();

	bool hasValue () const override { return true; }
	/** Makes the editor value (createEditorValue) and the row of the type:
	 * check box, text field, option menu, number box (the unit shown with
	 * the text kinds and the number box), slider with end labels, framed
	 * slider with its text, push button, password field; widths follow the
	 * wide layout. Null for a type outside 0..7. */
	UView* createView (const URect& rect) override;
	void apply () override;
	void resetToDefault () override;
	void releaseView () override;
	bool setKey (const char8* section, const char8* key) override;
	void save () override;
	void load () override;
	/** Preset form: the editor value's attribute form while it exists, else
	 * the mirrored value's (read from the program first). */
	bool storeAttributes (FAttributes& attributes) override;
	/** Into the editor value while it exists, else into the mirrored value,
	 * which is then applied. */
	bool loadAttributes (FAttributes& attributes) override;
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	/** Calls the converter (subclasses may answer otherwise). */
	virtual void convert (UValue* target, int32 direction) const;
	/** How the mirrored value is stored: 0 integer, 1 float, 2 text. */
	int32 storageKind () const;

	UValue* defaultValue = nullptr;
	UValue* value = nullptr;
	UValue* editorValue = nullptr;
	int32 type;
	Converter converter = nullptr;
	String unit;
	String commandTitle;
};

//------------------------------------------------------------------------
/** A check-box preference mirroring a process-wide flag. */
class GPrefBoolValue : public GPreferenceValue
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPrefBoolValue, GPreferenceValue)

	/** The flag must outlive the preference. */
	GPrefBoolValue (const char16* name, std::atomic<bool>* flag);

	bool getFlag () const;
	/** Called after a change from the preferences window or a preset really
	 * changed the flag (not at load): where the program shows the setting,
	 * the handler has it redrawn. */
	void setChangeHandler (void (*handler) ()) { changeHandler = handler; }

	UValue* createEditorValue () override;
	/** Stores the flag as integer when the group has no value of the key. */
	bool setKey (const char8* section, const char8* key) override;
	void save () override;
	void load () override;
	/** Preset form: integer "State", 0 or 1. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	/** Answers whether the flag changed. */
	bool setFlag (bool on);
	void setFlagAndTell (bool on);

	std::atomic<bool>* flag;
	void (*changeHandler) () = nullptr;
};

/** Every open window that is not a modal dialog redraws: a change handler
 * for a display setting that any window may show. */
void invalidateOpenWindows ();

//------------------------------------------------------------------------
/** A preference mirroring a path of the program (counted), with the default
 * copied at construction. Resetting puts the default into the program at
 * once; the settings and presets hold the path's own forms. The path
 * selector of the preferences window is not part of this program, so apply
 * has nothing to take. */
class GPathPreference : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPathPreference, GPreference)

	GPathPreference (const char16* name, class FNPath* path);
	~GPathPreference () override;

	class FNPath* getPath () const { return path; }
	class FNPath* getDefaultPath () const { return defaultPath; }

	bool hasValue () const override { return true; }
	/** A path selector (folder, label on top) showing a copy of the
	 * program's path, as wide as the rect; the preference keeps a counted
	 * reference until releaseView. */
	UView* createView (const URect& rect) override;
	/** The selector's path becomes the program's. */
	void apply () override;
	/** The default path becomes the program's at once, and the selector's. */
	void resetToDefault () override;
	void releaseView () override;
	/** The selector's view while it exists (borrowed), else null. */
	class UPathSelectorView* getView () const { return selector; }
	/** True when the group holds a path under the key; else stores a copy
	 * of the program's path. */
	bool setKey (const char8* section, const char8* key) override;
	void save () override;
	/** A path stored under the key is copied into the program's. */
	void load () override;
	/** The selector's path while it is shown, else the program's. */
	bool storeAttributes (FAttributes& attributes) override;
	/** While the selector is shown it goes back to the program's path (the
	 * attributes are not read); else the program's path reads them. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	class FNPath* path;
	class FNPath* defaultPath;
	class UPathSelectorView* selector = nullptr; ///< counted while shown
};

//------------------------------------------------------------------------
/** The preferences: a tree of folders (entries without object, titled) and
 * preferences (entries holding them, titled with their names), every
 * entry's children kept sorted. The manager hooks them into loading and
 * saving of the defaults store, makes commands of check boxes and option
 * menus (category "Preferences", while commands are enabled), stores and
 * restores them as presets (its attribute form) and answers the skins'
 * "pref:" names. The program installs one at start-up; every user tests
 * for it and skips while none is installed. */
class GPreferenceManager : public CmObject
{
public:
	DECLARE_CMCLASS (GPreferenceManager, CmObject)

	GPreferenceManager ();
	/** Shares the tree (a reference of its own) and the switches. */
	GPreferenceManager (const GPreferenceManager& other);
	~GPreferenceManager () override;
	GPreferenceManager& operator= (const GPreferenceManager&) = delete;

	/** Files the preference under the folder path (titles, null-ended),
	 * creating missing folders; with commands enabled and without noCommand
	 * a check box or option menu gets its command. Takes over the caller's
	 * reference in every case (released on failure). */
	bool addPreference (GPreference* preference, const char16* const* path, const char8* category = nullptr,
	                    bool noCommand = false);
	/** The same with the folder titles in a vector (empty ones left out);
	 * this form adds a reference of its own (the caller keeps its one). */
	bool addPreference (GPreference* preference, const std::vector<String>& categoryPath);

	/** The entry at the path (titles; a preference's name counts as its
	 * title), created as folders when asked; the root for an empty path. */
	class GTreeEntry* findPath (const char16* const* path, bool create);
	/** The object of the entry at the path; null when none. */
	GPreference* findPreference (const char16* const* path);
	/** The preferences directly in the folder at the path; true when the
	 * container then holds one. */
	bool collectPreferences (const char16* const* path, CmContainer& container);
	class GTree* getTree () const { return tree; }

	int32 countPreferences () const { return static_cast<int32> (entries.size ()); }
	/** In the order they were added. */
	GPreference* getPreference (int32 index) const;
	/** The folder path of a filed preference; empty when unknown. */
	std::vector<String> getCategoryPath (const GPreference* preference) const;
	/** The preference stored under the section and key; null when none. */
	GPreference* findPreference (const char8* section, const char8* key) const;
	/** Folder paths, each once, in the order they appeared. */
	const std::vector<std::vector<String>>& getCategories () const { return categories; }
	/** GPreference::save, GPreference::load of every preference, tree order. */
	void saveAll ();
	void loadAll ();
	/** The mirrored value of the value preference at the path: folder
	 * titles, then the preference's name; borrowed, null when none. */
	UValue* findValue (const std::vector<String>& path) const;
	/** The value of a skin's "pref:" name: pieces split at ":" (trimmed,
	 * empty ones dropped), "pref" dropped, each other piece translated;
	 * at most 19 pieces. Borrowed; null without a manager or a match. */
	static UValue* findPrefValue (const char8* name);

	//--- Switches
	void setPresetsEnabled (bool on) { presetsEnabled = on; }
	bool arePresetsEnabled () const { return presetsEnabled; }
	/** Presets store only marked rows (entry flag 0x4). */
	void setStoreMarkedOnly (bool on) { storeMarkedOnly = on; }
	bool isStoreMarkedOnly () const { return storeMarkedOnly; }
	/** Joins (on) or leaves (off) the command manager's handlers. */
	void setCommandsEnabled (bool on);
	bool areCommandsEnabled () const { return commandsEnabled; }

	/** "CanInterpret" and "Interpret" of actions of category "Preferences":
	 * the preference whose command title is the action's name steps and a
	 * popup message tells the new state. */
	int32 handleMessage (FMessage* message) override;
	/** Preset form: each preference with a full key as a set under that key
	 * (only marked rows while store-marked-only is on). */
	bool storeAttributes (FAttributes& attributes) override;
	/** Every preference whose set is there reads it and is touched. */
	bool loadAttributes (FAttributes& attributes) override;
	/** Runs the preferences dialog modally on the row focused at its last
	 * close, or on the row whose path (titles joined by "-", the root left
	 * out) is given. True. */
	virtual bool openEditor (const char16* path);

	/** The process-wide manager; null unless installed. */
	static GPreferenceManager* instance ();
	/** Installs a manager (null: none) and answers the one before; the caller
	 * keeps both alive. The installed manager also answers the user
	 * interface's choice preferences (UIServices::addChoicePreference). */
	static GPreferenceManager* install (GPreferenceManager* manager);

	/** The wide layout of the preferences rows (East Asian languages). */
	static bool isWideLayout ();
	static void setWideLayout (bool on);

private:
	struct Entry
	{
		GPreference* preference; ///< borrowed: the tree holds it
		std::vector<String> path;
	};
	class GTree* tree;
	bool presetsEnabled = false;
	bool storeMarkedOnly = false;
	bool commandsEnabled = false;
	std::vector<Entry> entries;
	std::vector<std::vector<String>> categories;

	void makeCommand (GPreferenceValue* preference, const char16* folderTitle);
	template <class Visit> void forEachPreference (Visit visit) const;
};

/** Serves the skins' "pref:" names (GPreferenceManager::findPrefValue). */
class GPreferenceValueAccessor : public CmObject
{
public:
	DECLARE_CMCLASS (GPreferenceValueAccessor, CmObject)
	/** The mirrored value of the name (borrowed); null. */
	virtual UValue* getValue (const char8* name);
	/** The process-wide one, made on first use. */
	static GPreferenceValueAccessor& instance ();
};
