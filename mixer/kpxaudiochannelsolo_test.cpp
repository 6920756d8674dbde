#include "mixer/kpxaudiochannel.h"

#include "mixer/testsupport/audiochannelrig.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/commandtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

// The project's edit solo reaches the engine: the channels of tracks no
// editor shows play silence while it is on, and play again once it is off.
TEST (AudioChannel, EditSoloSilencesTheTracksNoEditorShows)
{
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	{
		cliptest::ClipFiles files;
		commandtest::Project project;
		auto clip = adoptPtr (new PAudioClip (files.wave ("solo.wav", 48000 * 2, 1000).get ()));
		MAudioTrackEvent* tracks[2] = {};
		for (auto*& track : tracks)
		{
			track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
			ASSERT_TRUE (project.root->getTrackList ()->insertChild (track));
			auto* event = new MAudioEvent (clip.get ());
			event->setLength (48000);
			project.put (track, event);
		}
		KPXAudioChannel* channels[2] = {rig.channel,
		                                FCast<KPXAudioChannel> (rig.mixer->createChannel (1, KPXChannel::kAudioChannel))};
		ASSERT_NE (channels[1], nullptr);
		rig.root->resumeAllPending ();
		for (int32 i = 0; i < 2; i++)
		{
			channels[i]->setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
			MAudioTrack* record = tracks[i]->getAudioTrack ();
			record->connect ();
			record->setDevice (static_cast<FObject*> (static_cast<KPXChannel*> (channels[i])));
		}
		/** The loudest sample each channel plays over the event's first 1000 frames. */
		auto loudest = [&] (int32 i) {
			std::vector<float> line (1000, -1.f);
			float* lines[1] = {line.data ()};
			EXPECT_EQ (channels[i]->readFrames (0, 1000, 1, lines), 1000);
			float peak = 0;
			for (float sample : line)
				peak = std::max (peak, std::abs (sample));
			return peak;
		};
		EXPECT_GT (loudest (0), 0.f);
		EXPECT_GT (loudest (1), 0.f);

		// An editor shows the first track and solos it.
		CmArray shown;
		auto context = project.context (tracks[0]);
		shown.add (context.get ());
		project.root->setEditSolo (true, &shown);
		EXPECT_GT (loudest (0), 0.f);
		EXPECT_EQ (loudest (1), 0.f) << "the track no editor shows is silent";

		project.root->setEditSolo (false, nullptr);
		EXPECT_GT (loudest (0), 0.f);
		EXPECT_GT (loudest (1), 0.f) << "solo off: every track plays again";

		for (int32 i = 0; i < 2; i++)
		{
			tracks[i]->getAudioTrack ()->setDevice (nullptr);
			tracks[i]->getAudioTrack ()->disconnect ();
		}
		rig.mixer->removeChannel (channels[1]);
		rig.root->resumeAllPending ();
	}
}
