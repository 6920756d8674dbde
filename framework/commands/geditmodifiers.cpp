#include "framework/commands/geditmodifiers.h"

#include <cstring>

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

void GEditModifierPool::addModifiers (GEditModifiers* set)
{
	if (set)
		sets.push_back (set);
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
