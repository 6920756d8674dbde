#include "framework/commands/geditmodifiers.h"

#include "core/onetimeprocedure.h"
#include "framework/preferences/geditmodifierpreference.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"

#include <cstring>
#include <utility>

DEFINE_FCLASS (GEditModifiers, &CmObject::metaClass, 0);
DEFINE_FCLASS (GEditModifierPool, &CmObject::metaClass, 0);

GEditModifiers::GEditModifiers (const char16* text)
{
	name.assign (text ? text : u"");
}

int32 GEditModifiers::getModifier (const char8* action) const
{
	if (!action)
		return 0;
	for (const Entry& entry : entries)
		if (entry.action == action)
			return entry.mask;
	return 0;
}

bool GEditModifiers::setModifier (const char8* action, int32 mask)
{
	if (!action)
		return false;
	for (Entry& entry : entries)
		if (entry.action == action)
		{
			entry.mask = mask;
			return true;
		}
	entries.push_back ({action, mask});
	return true;
}

int32 GEditModifiers::getModifierAt (int32 index) const
{
	return index >= 0 && index < countModifiers () ? entries[size_t (index)].mask : 0;
}

bool GEditModifiers::setModifierAt (int32 index, int32 mask)
{
	if (index < 0 || index >= countModifiers ())
		return false;
	entries[size_t (index)].mask = mask;
	return true;
}

const char8* GEditModifiers::getModifierName (int32 index) const
{
	return index >= 0 && index < countModifiers () ? entries[size_t (index)].action.c_str () : nullptr;
}

bool GEditModifiers::hasDuplicateModifiers () const
{
	for (size_t i = 0; i < entries.size (); i++)
		for (size_t j = i + 1; j < entries.size (); j++)
			if (entries[i].mask != 0 && entries[i].mask == entries[j].mask)
				return true;
	return false;
}

bool GEditModifiers::storeAttributes (FAttributes& attributes)
{
	for (const Entry& entry : entries)
	{
		String text (entry.mask == 0 ? "none" : UController::formatModifierNames (entry.mask));
		attributes.setText16 (entry.action.c_str (), text.text16 ());
	}
	return true;
}

bool GEditModifiers::loadAttributes (FAttributes& attributes)
{
	const std::vector<Entry> before = entries;
	for (Entry& entry : entries)
	{
		String text;
		if (!attributes.getString (entry.action.c_str (), text))
			continue;
		text.toMultiByte ();
		// "none" holds no modifier name, so it reads as 0 like any text
		// without one.
		entry.mask = UController::parseModifierNames (text.text8 ());
	}
	// A file that gives two actions the same keys would make a gesture
	// ambiguous: the set keeps what it had.
	if (hasDuplicateModifiers ())
		entries = before;
	return true;
}

GEditModifierPool::GEditModifierPool (const GEditModifierPool& other) : CmObject (other)
{
	for (GEditModifiers* set : other.sets)
		sets.push_back (new GEditModifiers (*set));
}

GEditModifierPool::~GEditModifierPool ()
{
	for (GEditModifiers* set : sets)
		set->release ();
}

GEditModifierPool& GEditModifierPool::instance ()
{
	// Lives as long as the process: sets registered by start-up hooks are
	// asked for until the end.
	static GEditModifierPool* pool = new GEditModifierPool;
	return *pool;
}

GEditModifiers* GEditModifierPool::findModifiers (const char16* text) const
{
	if (!text)
		return nullptr;
	String key (text);
	for (GEditModifiers* set : sets)
		if (set->getName () == key)
			return set;
	return nullptr;
}

namespace {

GEditModifierPool* gBackup = nullptr;
bool gPageEnabled = false;

bool releaseBackupHook ()
{
	GEditModifierPool::releaseBackup ();
	return true;
}
OneTimeProcedure gBackupRelease (false, releaseBackupHook, "GEditModifierPreference", 50);

} // namespace

void GEditModifierPool::addModifiers (GEditModifiers* set)
{
	if (!set)
		return;
	// The first set of the process-wide pool brings the page that edits them.
	if (this == &instance () && sets.empty () && gPageEnabled)
		registerEditModifierPreference ();
	if (this == &instance () && !uiServices ().getEditModifier)
		uiServices ().getEditModifier = [] (const char8* setName, const char8* action, int32& mask) {
			return instance ().lookUpModifier (setName, action, mask);
		};
	sets.push_back (set);
}

bool GEditModifierPool::lookUpModifier (const char8* setName, const char8* action, int32& mask) const
{
	if (!setName || !action)
		return false;
	String name (setName);
	name.toWideString ();
	GEditModifiers* set = findModifiers (name.text16 ());
	if (!set)
		return false;
	for (int32 i = 0; i < set->countModifiers (); i++)
		if (const char8* name = set->getModifierName (i); name && std::strcmp (name, action) == 0)
		{
			mask = set->getModifierAt (i);
			return true;
		}
	return false;
}

bool GEditModifierPool::storeAttributes (FAttributes& attributes)
{
	for (GEditModifiers* set : sets)
	{
		String name (set->getName ());
		name.toMultiByte ();
		attributes.storeObject (name.text8 (), set);
	}
	return true;
}

bool GEditModifierPool::loadAttributes (FAttributes& attributes)
{
	for (GEditModifiers* set : sets)
	{
		String name (set->getName ());
		name.toMultiByte ();
		if (attributes.getSubAttributes (name.text8 ()))
			attributes.loadObject (name.text8 (), set);
	}
	return true;
}

GEditModifierPool* GEditModifierPool::backup ()
{
	return gBackup;
}

void GEditModifierPool::takeBackup ()
{
	if (!gBackup)
		gBackup = new GEditModifierPool (instance ());
}

void GEditModifierPool::releaseBackup ()
{
	if (gBackup)
		std::exchange (gBackup, nullptr)->release ();
}

void GEditModifierPool::enablePreferencePage ()
{
	gPageEnabled = true;
}

bool GEditModifierPool::isPreferencePageEnabled ()
{
	return gPageEnabled;
}

void GEditModifierPool::resetProcessState ()
{
	GEditModifierPool& pool = instance ();
	while (pool.countModifierSets () > 0)
		pool.removeModifiers (pool.getModifiers (0));
	releaseBackup ();
	gPageEnabled = false;
	uiServices ().getEditModifier = nullptr;
}

void enableEditModifierPreference ()
{
	GEditModifierPool::enablePreferencePage ();
}

bool GEditModifierPool::removeModifiers (GEditModifiers* set)
{
	for (auto it = sets.begin (); it != sets.end (); ++it)
		if (*it == set)
		{
			sets.erase (it);
			set->release ();
			return true;
		}
	return false;
}

GEditModifiers* GEditModifierPool::getModifiers (int32 index) const
{
	return index >= 0 && index < countModifierSets () ? sets[size_t (index)] : nullptr;
}
