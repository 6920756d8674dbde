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

class UValue;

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
	void convert (UValue* target, int32 direction) const;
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
	void setFlag (bool on);

	std::atomic<bool>* flag;
};

//------------------------------------------------------------------------
/** The preferences tree: preferences by category path. The process-wide
 * manager exists only while the application installs one. */
class GPreferenceManager : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreferenceManager, CmObject)

	GPreferenceManager () = default;
	~GPreferenceManager () override;

	/** Registers the preference (the manager takes a reference) under the
	 * category path (outermost first, null-terminated entries left out),
	 * making the missing path entries. */
	void addPreference (GPreference* preference, const std::vector<String>& categoryPath);
	int32 countPreferences () const { return static_cast<int32> (entries.size ()); }
	GPreference* getPreference (int32 index) const;
	/** The category path of a registered preference; empty when unknown. */
	std::vector<String> getCategoryPath (const GPreference* preference) const;
	/** The preference stored under the section and key; null when none. */
	GPreference* findPreference (const char8* section, const char8* key) const;
	/** Category paths known to the tree, each once, in the order they appeared. */
	const std::vector<std::vector<String>>& getCategories () const { return categories; }

	/** GPreference::save, GPreference::load of every preference, in order. */
	void saveAll ();
	void loadAll ();
	/** The mirrored value of the value preference at the path: category
	 * titles, then the preference's name; borrowed, null when none. */
	UValue* findValue (const std::vector<String>& path) const;
	/** The value of a skin's "pref:" name: pieces split at ":" (trimmed,
	 * empty ones dropped), "pref" dropped, each other piece translated;
	 * at most 19 pieces. Borrowed; null without a manager or a match. */
	static UValue* findPrefValue (const char8* name);

	/** The process-wide manager; null unless installed. */
	static GPreferenceManager* instance ();
	/** Installs a manager (null: none) and answers the one before; the caller
	 * keeps both alive. */
	static GPreferenceManager* install (GPreferenceManager* manager);

private:
	struct Entry
	{
		GPreference* preference;
		std::vector<String> path;
	};
	std::vector<Entry> entries;
	std::vector<std::vector<String>> categories;
};
