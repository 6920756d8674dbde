// The instrument unit's edits are bounded: while the audio side holds the
// unit past the edit's limit the change is not made, counted and told
// (once); once the unit is free again the same change goes through.
#include "engine/channel/kpxprocesssynth.h"

#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace {

/** An instrument unit whose busy flag a test can hold up, as a block that
 * never ends would. */
class HeldSynth : public KpxProcessSynth
{
public:
	using KpxProcessSynth::KpxProcessSynth;
	void hold (bool on)
	{
		held = on;
		setBusy (on);
	}
	/** What it produced is never read while held. */
	bool isDrained () override { return !held && KpxProcessSynth::isDrained (); }
	bool held = false;
};

} // namespace

TEST (InstrumentUnit, AnEditTheAudioSideDoesNotLetThroughIsBoundedAndTold)
{
	DrivenRoot rig;
	ASpeakerArrangement stereo;
	stereo.setType (1);
	auto* instrument = rig.own (new KpxOpEffect ("Synth"));
	instrument->setOutputBusCount (1);
	instrument->setOutputArrangement (0, stereo);
	auto* bus = rig.own (new KpxOpBus ("SynthChannel"));
	bus->applyArrangements (stereo, stereo);
	rig.edit ();
	auto* unit = rig.own (new HeldSynth ("Synth", instrument));
	rig.root->addChild (unit);
	rig.commit ();
	ASSERT_EQ (unit->countOutputs (), 1);

	unit->hold (true);
	unit->connectOutput (0, bus);
	EXPECT_EQ (unit->getOutputTarget (0), nullptr) << "not changed while held";
	unit->connectOutput (0, bus);
	EXPECT_EQ (unit->countEditTimeouts (), 2);
	unit->hold (false);
	unit->connectOutput (0, bus);
	EXPECT_EQ (unit->getOutputTarget (0), bus);
	EXPECT_EQ (unit->countEditTimeouts (), 2);
	rig.root->resumeAllPending ();
	unit->connectOutput (0, nullptr);
	rig.root->resumeAllPending ();
}
