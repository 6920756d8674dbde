// Test support: a solo manager of the test's own, installed for a scope;
// the one installed before is put back as the scope ends.
#pragma once

#include "transport/solo/psolomanager.h"

namespace solotest {

struct ManagerScope
{
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);

	ManagerScope () = default;
	ManagerScope (const ManagerScope&) = delete;
	ManagerScope& operator= (const ManagerScope&) = delete;
	~ManagerScope () { PSoloManager::install (previous == &manager ? nullptr : previous); }
};

} // namespace solotest
