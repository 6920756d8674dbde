#include "framework/preferences/gpreference.h"

#include "components/fdefaults.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (GPreference, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPrefBoolValue, &GPreference::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPreferenceValue, &GPreference::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPreferenceManager, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// GPreference
//------------------------------------------------------------------------

GPreference::GPreference (const char16* text)
{
	if (text)
		title.assign (text);
}

void GPreference::setKey (const char8* newSection, const char8* newKey)
{
	section.assign (newSection ? newSection : "");
	key.assign (newKey ? newKey : "");
}

//------------------------------------------------------------------------
// GPrefBoolValue
//------------------------------------------------------------------------

GPrefBoolValue::GPrefBoolValue (const char16* text, std::atomic<bool>* flag) : GPreference (text), flag (flag) {}

void GPrefBoolValue::setKey (const char8* newSection, const char8* newKey)
{
	GPreference::setKey (newSection, newKey);
	FDefaults* group = FDefaultPool::instance ().findGroup (section.text8 (), 0, true);
	if (!group || key.isEmpty ())
		return;
	group->setIntIfAbsent (key.text8 (), getValue () ? 1 : 0);
	int32 stored = 0;
	if (flag && group->getInt (key.text8 (), stored))
		flag->store (stored != 0, std::memory_order_release);
}

void GPrefBoolValue::setValue (bool on)
{
	if (flag)
		flag->store (on, std::memory_order_release);
	if (section.isEmpty () || key.isEmpty ())
		return;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (section.text8 (), 0, true))
		group->setInt (key.text8 (), on ? 1 : 0);
}

bool GPrefBoolValue::getValue () const
{
	return flag && flag->load (std::memory_order_acquire);
}

//------------------------------------------------------------------------
// GPreferenceValue
//------------------------------------------------------------------------

GPreferenceValue::GPreferenceValue (int32 tag, const char16* text, Callback callback)
: GPreference (text), tag (tag), callback (callback)
{
}

void GPreferenceValue::setValue (int32 newValue)
{
	value = newValue;
	store ();
	if (callback)
		callback (*this, 1);
}

void GPreferenceValue::read ()
{
	if (callback)
		callback (*this, 0);
}

void GPreferenceValue::setKey (const char8* newSection, const char8* newKey)
{
	GPreference::setKey (newSection, newKey);
	FDefaults* group = key.isEmpty () ? nullptr : FDefaultPool::instance ().findGroup (section.text8 (), 0, true);
	int32 stored = 0;
	if (group && group->getInt (key.text8 (), stored))
	{
		value = stored;
		if (callback)
			callback (*this, 1);
		return;
	}
	read ();
	store ();
}

void GPreferenceValue::store () const
{
	if (section.isEmpty () || key.isEmpty ())
		return;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (section.text8 (), 0, true))
		group->setInt (key.text8 (), value);
}

//------------------------------------------------------------------------
// GPreferenceManager
//------------------------------------------------------------------------

namespace
{
GPreferenceManager* installedManager = nullptr;
}

GPreferenceManager::~GPreferenceManager ()
{
	for (Entry& entry : entries)
		entry.preference->release ();
}

void GPreferenceManager::addPreference (GPreference* preference, const std::vector<String>& categoryPath)
{
	if (!preference)
		return;
	std::vector<String> path;
	for (const String& name : categoryPath)
		if (!name.isEmpty ())
			path.push_back (name);
	// Every prefix of the path is an entry of the tree.
	for (size_t depth = 1; depth <= path.size (); depth++)
	{
		std::vector<String> prefix (path.begin (), path.begin () + static_cast<std::ptrdiff_t> (depth));
		if (std::find (categories.begin (), categories.end (), prefix) == categories.end ())
			categories.push_back (prefix);
	}
	preference->addRef ();
	entries.push_back ({preference, path});
}

GPreference* GPreferenceManager::getPreference (int32 index) const
{
	return index >= 0 && index < countPreferences () ? entries[static_cast<size_t> (index)].preference : nullptr;
}

std::vector<String> GPreferenceManager::getCategoryPath (const GPreference* preference) const
{
	for (const Entry& entry : entries)
		if (entry.preference == preference)
			return entry.path;
	return {};
}

GPreference* GPreferenceManager::findPreference (const char8* section, const char8* key) const
{
	for (const Entry& entry : entries)
		if (entry.preference->getSection () == ConstString (section) && entry.preference->getKey () == ConstString (key))
			return entry.preference;
	return nullptr;
}

GPreferenceManager* GPreferenceManager::instance ()
{
	return installedManager;
}

GPreferenceManager* GPreferenceManager::install (GPreferenceManager* manager)
{
	GPreferenceManager* before = installedManager;
	installedManager = manager;
	return before;
}
