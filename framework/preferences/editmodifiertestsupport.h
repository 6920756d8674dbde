// Test helper of the edit modifiers: for its scope the process-wide pool is
// empty and the page switch off, as at start (with a preference manager of
// the test's installed, when given one); at the end the pool's sets, the
// switch and the manager before are put back.
#pragma once

#include "framework/commands/geditmodifiers.h"
#include "framework/preferences/gpreference.h"

namespace modifiertest {

class PoolScope
{
public:
	/** Keeps the installed preference manager. */
	PoolScope () { GEditModifierPool::resetProcessState (); }
	explicit PoolScope (GPreferenceManager* manager)
	    : previousManager (GPreferenceManager::install (manager)), installedOne (true)
	{
		GEditModifierPool::resetProcessState ();
	}
	~PoolScope ()
	{
		GEditModifierPool::resetProcessState ();
		for (int32 i = 0; i < saved.countModifierSets (); i++)
			GEditModifierPool::instance ().addModifiers (new GEditModifiers (*saved.getModifiers (i)));
		if (pageWasOn)
			GEditModifierPool::enablePreferencePage ();
		if (installedOne)
			GPreferenceManager::install (previousManager);
	}
	PoolScope (const PoolScope&) = delete;
	PoolScope& operator= (const PoolScope&) = delete;

private:
	GEditModifierPool saved {GEditModifierPool::instance ()};
	bool pageWasOn = GEditModifierPool::isPreferencePageEnabled ();
	GPreferenceManager* previousManager = nullptr;
	bool installedOne = false;
};

} // namespace modifiertest
