// Preferences: settings the user changes in the preferences window, each
// stored under a settings section and key of the defaults store and shown
// under a category path of the preferences tree.
//
// A boolean preference mirrors one process-wide flag: the flag is what the
// program reads (the engine reads it on its real-time threads, without a
// lock, so the flag is an atomic), the preference keeps it and the defaults
// store in step.
//
// Threads: everything here runs on the main thread; only the mirrored flag
// may be read anywhere.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <atomic>
#include <vector>

//------------------------------------------------------------------------
/** One preference: a title, and the section and key it is stored under. */
class GPreference : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreference, CmObject)

	explicit GPreference (const char16* title = nullptr);

	/** Sets the settings section and key the preference is stored under. */
	virtual void setKey (const char8* section, const char8* key);

	const String& getTitle () const { return title; }
	const String& getSection () const { return section; }
	const String& getKey () const { return key; }

protected:
	String title;
	String section;
	String key;
};

//------------------------------------------------------------------------
/** A boolean preference mirroring a process-wide flag. */
class GPrefBoolValue : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPrefBoolValue, GPreference)

	/** The flag must outlive the preference. */
	GPrefBoolValue (const char16* title, std::atomic<bool>* flag);

	/** Takes the section's group of the defaults store (version 0, created
	 * when absent); a key the group lacks gets the flag's current value, a
	 * stored value becomes the flag's. */
	void setKey (const char8* section, const char8* key) override;
	/** Sets the flag and, once a key is set, the stored value. */
	void setValue (bool on);
	bool getValue () const;

private:
	std::atomic<bool>* flag;
};

//------------------------------------------------------------------------
/** A preference whose setting another module keeps: an integer entry with a
 * tag and a callback. The callback is called with pass 0 to read the
 * module's setting into the entry (assignValue) and with pass 1 after the
 * entry changed, to apply it. */
class GPreferenceValue : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (GPreferenceValue, GPreference)

	using Callback = void (*) (GPreferenceValue& preference, int32 pass);

	GPreferenceValue (int32 tag, const char16* title, Callback callback);

	int32 getTag () const { return tag; }
	int32 getValue () const { return value; }
	/** Sets the entry without storing it or calling back (the reading pass). */
	void assignValue (int32 newValue) { value = newValue; }
	/** Sets the entry, stores it under the key once one is set and calls
	 * back with pass 1. */
	void setValue (int32 newValue);
	/** Calls back with pass 0: the entry shows the module's setting. */
	void read ();

	/** Takes the section's group of the defaults store (version 0, created
	 * when absent): a stored value becomes the entry's and is applied (pass
	 * 1); without one the entry reads the module's setting (pass 0), which
	 * is stored. */
	void setKey (const char8* section, const char8* key) override;

private:
	void store () const;

	int32 tag;
	int32 value = 0;
	Callback callback;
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
