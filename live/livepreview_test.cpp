// Auditioning in the running live application (headless, the program's own
// start-up hooks, the stepped dummy driver): a file the pool's previewer
// plays sounds through the mixer's channel "Preview" into the main output,
// its meter moving; once played out the preview stops by itself and gives
// the channel back; a looping one ends when the transport starts.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/streams/iaudiopreviewer.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "engine/preview/kpxpreviewer.h"
#include "framework/actions/gaction.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

void previewStep (int32 blocks)
{
	if (Tirox::IDummyControl* device = livetest::steppedDummy ())
		std::thread ([device, blocks] { device->step (blocks); }).join ();
}

} // namespace

TEST (LivePreviewStage, Run)
{
	if (!std::getenv ("VD_PREVIEW_STAGE"))
		GTEST_SKIP () << "a stage of LivePreview, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Preview");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100);
	IPtr<PAudioClip> clip;
	KPXPreviewer* previewer = nullptr;
	int64 fedAtStart = 0;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!MProject::instance () || !mixer || !mixer->getMainOutputBus ())
			return false;
		// Half a second at a steady level, as a file the pool shows.
		const std::filesystem::path file = std::filesystem::path (folder) / "Audition.wav";
		livetest::writeMonoWave (file, 44100, 22050, [] (uint32) { return uint16 (16000); });
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (file.string ().c_str ());
		clip = adoptPtr (new PAudioClip (path.get ()));
		previewer = KPXPreviewer::getInstance ();
		EXPECT_TRUE (previewer->preview (static_cast<CmObject*> (clip.get ()), 0, 0, true));
		EXPECT_TRUE (mixer->isPreviewActive ()) << "the preview opened the channel \"Preview\"";
		KPXPreviewAudioChannel* channel = mixer->getPreviewChannel ();
		EXPECT_TRUE (channel && channel->getOutputBus () == mixer->getMainOutputBus ());
		fedAtStart = channel ? channel->countFedBlocks () : 0;
		return true;
	});
	run.script.add ([&] {
		// Blocks play until the channel's meter shows the file.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXPreviewAudioChannel* channel = mixer ? mixer->getPreviewChannel () : nullptr;
		KpxMeterFloatValue* maximum = channel ? &channel->getPeakValue () : nullptr; // the highest level so far
		if (!maximum || maximum->getFloat () <= 0.f)
		{
			previewStep (8);
			return false;
		}
		EXPECT_GT (channel->countFedBlocks (), fedAtStart);
		EXPECT_NEAR (maximum->getFloat (), 16000.f / 32768.f, 0.02f) << "the file's level through the channel";
		return true;
	});
	run.script.add ([&] {
		// Played out: the preview stops by itself and gives the channel back.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (previewer->getState () & IAudioPreviewer2::kPlaying)
		{
			previewStep (16);
			return false;
		}
		EXPECT_FALSE (mixer && mixer->isPreviewActive ());
		// Again, looping, and the transport started: the preview (whose
		// listener does not let it play beside the transport) ends.
		previewer->setLoop (true);
		EXPECT_TRUE (previewer->preview (static_cast<CmObject*> (clip.get ()), 0, 0, true));
		EXPECT_TRUE (mixer && mixer->isPreviewActive () && mixer->getPreviewStopsOnTransportStart ());
		auto start = adoptPtr (new GAction ("Transport", "Start"));
		EXPECT_GT (start->interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		if (previewer->getState () & IAudioPreviewer2::kPlaying)
		{
			previewStep (8);
			return false;
		}
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_FALSE (mixer && mixer->isPreviewActive ());
		previewer->setLoop (false);
		previewer->release ();
		previewer = nullptr;
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		TGTransport* transport = TGTransport::current ();
		if (transport && transport->getRequestedState () == TGTransport::kRunning)
		{
			previewStep (4);
			return false;
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LivePreview, AFilePreviewPlaysThroughThePreviewChannelIntoTheMainOutput)
{
	livetest::runStage ("VD_PREVIEW_STAGE", "1", "LivePreviewStage.Run");
}
