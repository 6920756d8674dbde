#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxiochannel.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/root/mrootupdater.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kTakeRate = 48000;

} // namespace

TEST (AudioChannelTake, LandsOnItsTrackAsClipAndEventInOneUndoStep)
{
	struct Case
	{
		double preRecord;
		double punchIn, punchOut;
		int32 shift; ///< samples the input arrives late
	};
	const Case cases[] = {{0, 1.0, 3.0, 0}, {0.25, 1.5, 2.5, 0}, {0, 1.0, 2.0, 128}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.preRecord);
		vdtest::TempFolder folder;
		const bool waveRegistered = registerWaveFileHandler ();
		commandtest::Project project;
		DeviceTransport transport;
		MAudioTrack::setRecordTransport (&transport);
		MAudioTrack::setAudioRecordMode (0);
		auto* track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Vox");
		ASSERT_TRUE (project.root->getTrackList ()->insertChild (track));
		{
			AudioChannelRig rig (c.preRecord);
			rig.recorder.settings.sampleRate = rig.recorder.settings.nominalRate = kTakeRate;
			rig.recorder.settings.sampleSize = 32;
			rig.recorder.settings.folder = folder.path ().string ();
			rig.recorder.settings.preRecordSeconds = c.preRecord;
			rig.recorder.settings.inputLatency = c.shift;
			KPXAudioChannel& channel = *rig.channel;

			// The channel records the first input channel's recorder bus and
			// hands its takes to the track.
			KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
			auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
			ASSERT_NE (input, nullptr);
			channel.replaceInputBus (input->getRecorder ());
			rig.root->resumeAllPending ();
			EXPECT_EQ (channel.getRecord ().getInputBus (), input->getRecorder ());
			track->getAudioTrack ()->setDevice (static_cast<FObject*> (static_cast<KPXChannel*> (&channel)));
			EXPECT_EQ (channel.getRecordTarget (), static_cast<IAudioRecorder*> (track->getAudioTrack ()));
			channel.getRecord ().setRecordName ("Vox");
			channel.getRecord ().setRecordEnable (1);
			ASSERT_TRUE (channel.getRecord ().prepareRecordFile ());

			auto now = [&] { return double (rig.driver.getDevicePosition ()) / kTakeRate; };
			/** Blocks and passes up to a time; idle steps between them. */
			auto runUntil = [&] (double time, bool idle) {
				while (now () < time)
				{
					rig.step (16);
					rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
					transport.position = now ();
					if (idle)
						rig.recorder.idle ();
				}
			};
			runUntil (c.punchIn - 0.5, true);
			rig.recorder.startRecording (c.punchIn);
			rig.recorder.idle ();
			EXPECT_TRUE (track->getAudioTrack ()->isRecording ());
			// Whether the clip's file is there is asked while it records, and
			// asked anew once the take is done ("PostRecord").
			PAudioClip* recording = nullptr;
			for (int32 i = 0; i < track->getChildNode ()->countChildren (); i++)
				if (auto* e = FCast<MAudioEvent> (track->getChildNode ()->childAt (i)))
					recording = e->getClip ();
			ASSERT_NE (recording, nullptr);
			recording->isOnline ();
			EXPECT_NE (recording->getDescriptorFlags () & PMediaDescriptor::kChecked, 0u);
			// The transport punches out just ahead of the out point: the
			// passes write up to it, then the idle step closes the take.
			runUntil (c.punchOut - 0.05, true);
			rig.recorder.stopRecording (c.punchOut);
			runUntil (c.punchOut + 0.2, false);
			rig.recorder.idle ();
			EXPECT_FALSE (track->getAudioTrack ()->isRecording ());
			EXPECT_EQ (recording->getDescriptorFlags () & PMediaDescriptor::kChecked, 0u);
			track->getAudioTrack ()->setDevice (nullptr);

			// The take file holds the input from the pre-record to the stop,
			// taken that much later as the input arrives late.
			EXPECT_EQ (channel.getRecord ().getTakeLatency (), c.shift);
			const std::vector<std::string>& takes = channel.getRecord ().getFinishedTakes ();
			ASSERT_EQ (takes.size (), 1u);
			recordtest::TakeCheck check = recordtest::checkTake (takes[0], 0);
			EXPECT_EQ (check.error, "");
			EXPECT_EQ (check.frames, int64 ((c.punchOut - c.punchIn + c.preRecord) * kTakeRate));
			EXPECT_EQ (check.exact, check.frames);
			EXPECT_EQ (check.first, int64 ((c.punchIn - c.preRecord) * kTakeRate) + c.shift);
		}

		// One event over the take's clip, from the punch-in to the punch-out,
		// its audio starting the pre-record into the file.
		MDataNode* node = track->getChildNode ();
		auto events = [&] {
			std::vector<MAudioEvent*> out;
			for (int32 i = 0; i < node->countChildren (); i++)
				if (auto* e = FCast<MAudioEvent> (node->childAt (i)))
					out.push_back (e);
			return out;
		};
		ASSERT_EQ (events ().size (), 1u);
		auto context = project.context (track);
		MAudioEvent* event = events ()[0];
		EXPECT_NEAR (context->getGlobalStart (event), c.punchIn, 1e-6);
		EXPECT_NEAR (context->getGlobalEnd (event), c.punchOut, 1e-6);
		EXPECT_NEAR (context->getGlobalOffset (event), c.preRecord, 1e-6);
		ASSERT_NE (event->getClip (), nullptr);
		EXPECT_EQ (event->getClip ()->getFrameCount (), int64 ((c.punchOut - c.punchIn + c.preRecord) * kTakeRate));

		project.root->getUpdater ()->recordQueuedCommands (*project.root);
		ASSERT_TRUE (project.history ()->undo ());
		EXPECT_EQ (events ().size (), 0u);
		ASSERT_TRUE (project.history ()->redo ());
		EXPECT_EQ (events ().size (), 1u);
		MAudioTrack::setRecordTransport (nullptr);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
}
