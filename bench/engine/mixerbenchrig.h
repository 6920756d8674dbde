// The rig of the mixer benchmarks (engine/mixer_bench.cpp,
// engine/trackchannels_bench.cpp): a mixer on an active root that is not
// running. Header only.
#pragma once

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/kpxmixerdevice.h"

namespace MixerBench {

/** A mixer on an active root that is not running. */
struct Rig : EngineTest::OperatorRig
{
	KPXMixerDevice* mixer = nullptr;
	Rig ()
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
	}
	~Rig ()
	{
		mixer->release ();
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
};

} // namespace MixerBench
