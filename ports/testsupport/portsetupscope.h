// The port registry's remembered settings of "system" ports, emptied for a
// test and put back afterwards. Header only, for tests.
#pragma once

#include "ports/pportregistry.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

/** The port registry's remembered port settings and mappings, emptied for
 * a test and put back afterwards. Ports leave their settings there by ID when
 * they go (the speaker each last carried, among others), and the next test's
 * ports of the same names would take them up: declare the scope before the
 * ports, so that it puts back after they are gone. Every engine test rig
 * (EngineTest::IOChannelRig) holds one as its first base. */
struct PortSetupScope
{
	IPtr<FAttributes> saved = adoptPtr (new FAttributes);
	bool any = PPortRegistry::instance ()->makePortSetup (*saved);
	PortSetupScope () { PPortRegistry::instance ()->clearPortSetup (); }
	~PortSetupScope ()
	{
		if (any)
			PPortRegistry::instance ()->applyPortSetup (*saved);
		else
			PPortRegistry::instance ()->clearPortSetup ();
	}
	PortSetupScope (const PortSetupScope&) = delete;
	PortSetupScope& operator= (const PortSetupScope&) = delete;
};

