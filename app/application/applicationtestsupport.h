#pragma once

// Test support: what a test that runs an application needs to give back.

#include "components/fdefaults.h"
#include "core/iptr.h"

namespace apptest {

/** Keeps the process-wide settings pool across an application run: a copy
 * of its state is taken here, and given back at the end, after the run's
 * shut-down closed it. Made before the application and ended after it, so
 * tests that follow in the same process find the pool as they would alone. */
struct SettingsPoolScope
{
	IPtr<FDefaultPool> saved = IPtr<FDefaultPool>::adopt (new FDefaultPool (FDefaultPool::instance ()));

	SettingsPoolScope () = default;
	~SettingsPoolScope () { FDefaultPool::instance ().restore (*saved); }
	SettingsPoolScope (const SettingsPoolScope&) = delete;
	SettingsPoolScope& operator= (const SettingsPoolScope&) = delete;
};

} // namespace apptest
