// A channel or bus taken away while others read from it and the engine
// runs: every reader lets go in the edit that takes it away, whatever
// order the callers go in; a reader left without a source reads silence
// and shows No Bus.
#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/testsupport/audiochannelrig.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace EngineTest;

namespace {

KPXInputChannel* addMonoInput (AudioChannelRig& rig, const char16* name)
{
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (name, ASpeakerArrangement::kMonoType, true);
	return FCast<KPXInputChannel> (rig.inputOf (in));
}

/** The reader takes the input's recorder through its input value and
 * monitors it; the engine runs a few blocks. */
void readAndMonitor (AudioChannelRig& rig, KPXAudioChannel& reader, KPXInputChannel& input)
{
	reader.getInputBusValue ().setValueAndNotify (input.getRecorder ()->getBusId ());
	rig.root->resumeAllPending ();
	ASSERT_EQ (reader.getRecordInput (), input.getRecorder ());
	reader.getValueByPath ("monitor")->setValueAndNotify (1);
	rig.root->resumeAllPending ();
	rig.step (8);
}

} // namespace

// However the input goes, its readers (a track, the preview channel) are on
// No Bus once it has gone, the engine running on meanwhile.
TEST (ChannelReaders, AnInputThatGoesLeavesEveryReaderOnNoBusWhateverTheOrder)
{
	struct Case
	{
		const char* what;
		bool preview; ///< the preview channel reads it, not the track
		std::function<void (AudioChannelRig&, KPXInputChannel*)> remove;
	};
	const Case cases[] = {
	    {"its buses out of the collection, then destroyed before the tracks are routed anew", false,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) {
		     IPtr<KPXChannel> held = IPtr<KPXChannel>::share (input);
		     rig.mixer->getBusCollection ().removeBus (input->getOwnInputBus ());
		     rig.mixer->getBusCollection ().removeBus (input->getOutputBus ());
		     rig.mixer->removeChannel (input);
		     rig.root->beginGraphEdit ();
		     held = nullptr;
		     rig.root->markGraphChanged ();
	     }},
	    {"removed by the mixer (the bus removed, an added input undone)", false,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.mixer->removeChannel (input); }},
	    {"removed by the mixer while the preview channel reads it", true,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.mixer->removeChannel (input); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		AudioChannelRig rig;
		KPXInputChannel* input = addMonoInput (rig, u"In");
		ASSERT_NE (input, nullptr);
		KPXAudioChannel* reader = c.preview ? rig.mixer->getPreviewChannel () : rig.channel;
		readAndMonitor (rig, *reader, *input);
		c.remove (rig, input);
		rig.root->resumeAllPending ();
		rig.step (8);
		EXPECT_EQ (reader->getRecordInput (), nullptr);
		EXPECT_EQ (reader->getTrackSource ()->getRecorder (), nullptr);
		EXPECT_EQ (reader->getInputBusValue ().getValue (), KPXBusValue::kNoBus);
		EXPECT_EQ (reader->getValueByPath ("monitor")->getValue (), 0) << "nothing left to monitor";
		// It takes another input as ever.
		KPXInputChannel* next = addMonoInput (rig, u"Next");
		ASSERT_NE (next, nullptr);
		readAndMonitor (rig, *reader, *next);
		EXPECT_EQ (reader->getTrackSource ()->getRecorder (), next->getRecorder ());
		reader->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		rig.root->resumeAllPending ();
	}
}

// A track deleted while it reads an input leaves the input's recorder unit
// listing none of it: the bus's usage and the engine's schedule read only
// units that are there.
TEST (ChannelReaders, ATrackDeletedWhileItReadsIsNoLongerListedByTheInput)
{
	AudioChannelRig rig;
	KPXInputChannel* input = addMonoInput (rig, u"In");
	ASSERT_NE (input, nullptr);
	readAndMonitor (rig, *rig.channel, *input);
	KpxProcessRecorder* unit = input->getRecorderUnit ();
	ASSERT_EQ (unit->getOutputUnitCount (), 1);
	rig.mixer->removeChannel (std::exchange (rig.channel, nullptr));
	rig.root->resumeAllPending ();
	rig.step (8);
	EXPECT_EQ (unit->getOutputUnitCount (), 0);
	EXPECT_EQ (KPXBusCollection::getBusUsage (input->getRecorder ()) & 1, 0);
}
