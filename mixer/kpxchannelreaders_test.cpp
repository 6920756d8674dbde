// A channel or bus taken away while others read from it and the engine
// runs: every reader lets go in the edit that takes it away, whatever
// order the callers go in; a reader left without a source reads silence
// and shows No Bus.
#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "core/fmessenger.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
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
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.destroyAheadOfItsReaders (input); }},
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

// A track recording from an input that is destroyed mid-take: the take
// ends with the input's last frame (its file whole up to there) at the
// next idle step, the track then on No Bus and disarmed; the engine runs
// on meanwhile.
TEST (ChannelReaders, AnInputDestroyedMidTakeEndsTheTakeWhole)
{
	constexpr double rate = 48000;
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	{
		recordtest::PositionTransport transport;
		ASSERT_TRUE (transport.current);
		AudioChannelRig rig;
		rig.recorder.settings.sampleRate = rig.recorder.settings.nominalRate = rate;
		rig.recorder.settings.sampleSize = 32;
		rig.recorder.settings.folder = folder.path ().string ();
		KPXAudioChannel& channel = *rig.channel;
		KPXInputChannel* input = addMonoInput (rig, u"In");
		ASSERT_NE (input, nullptr);
		channel.getInputBusValue ().setValueAndNotify (input->getRecorder ()->getBusId ());
		rig.root->resumeAllPending ();
		channel.getRecord ().setRecordName ("Vox");
		channel.getValueByPath ("recordEnable")->setValueAndNotify (1);
		ASSERT_EQ (channel.getRecord ().getRecordEnable (), 1);
		auto now = [&] { return double (rig.driver.getDevicePosition ()) / rate; };
		auto runUntil = [&] (double time) {
			while (now () < time)
			{
				rig.step (16);
				rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
				transport.position = now ();
				rig.recorder.idle ();
			}
		};
		runUntil (0.5);
		rig.recorder.startRecording (0.5);
		rig.recorder.idle ();
		runUntil (1.0);
		ASSERT_TRUE (channel.getRecord ().isRecording ());
		rig.destroyAheadOfItsReaders (input);
		// The take stops at the next idle step, not inside the removal's
		// edit and hold; the track reads silence meanwhile.
		EXPECT_TRUE (channel.getRecord ().isRecording ());
		EXPECT_EQ (channel.getTrackSource ()->getRecorder (), nullptr);
		rig.step (4);
		{
			// The idle step, the disk writer running beside it as in the
			// program (the stop waits for it).
			std::atomic<bool> writing {true};
			std::thread writer ([&] {
				while (writing.load ())
				{
					rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
					std::this_thread::sleep_for (std::chrono::milliseconds (1));
				}
			});
			FMessenger::instance ()->dispatchPending ();
			writing.store (false);
			writer.join ();
		}
		rig.root->resumeAllPending ();
		runUntil (1.5);
		EXPECT_EQ (channel.getRecordInput (), nullptr);
		EXPECT_EQ (channel.getInputBusValue ().getValue (), KPXBusValue::kNoBus);
		EXPECT_EQ (channel.getValueByPath ("recordEnable")->getValue (), 0);
		EXPECT_FALSE (channel.getRecord ().isRecording ());
		const std::vector<std::string>& takes = channel.getRecord ().getFinishedTakes ();
		ASSERT_EQ (takes.size (), 1u);
		recordtest::TakeCheck check = recordtest::checkTake (takes[0], 0);
		EXPECT_EQ (check.error, "");
		// Up to the removal at 1 s, nothing after it.
		EXPECT_GE (check.frames, int64 (0.5 * rate));
		EXPECT_LE (check.frames, int64 (rate) + 256);
		EXPECT_EQ (check.exact, check.frames);
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}
