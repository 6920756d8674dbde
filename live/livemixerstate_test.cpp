// The mix saved with the project in the running live application: the
// input and output channels' faders and the default output come back when
// the saved project is opened again, and a device whose state fails to
// store fails the save, keeps the old file and is named in the alert; the
// Devices menu's commands save the mix into a settings file and load it.
#include "live/livedummytestsupport.h"

#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxchannelvalues.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "editors/mixerstrip/kpxmenucontrols.h"
#include "framework/actions/gaction.h"
#include "framework/documents/gdocument.h"
#include "storage/fnpath.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

/** A device stored with the project whose state never stores. */
class LiveBrokenDevice : public PDevice
{
public:
	DECLARE_CMCLASS (LiveBrokenDevice, PDevice)

	LiveBrokenDevice () : PDevice ("Broken", u"Tape Deck") {}
	LiveBrokenDevice (const LiveBrokenDevice&) = default;
	bool storeAttributes (FAttributes&) override { return false; }
};
DEFINE_DEVICE_CLASS (LiveBrokenDevice, &PDevice::metaClass, 0);

float liveGainOf (KPXChannel* channel) { return channel ? channel->getVolumeValue ().getGain () : -1.f; }

std::string liveFileBytes (const FNPath& path)
{
	char8 native[FNPath::kNativePathSize];
	path.getNativePath (native);
	std::ifstream in (native, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

bool liveAsked (livetest::MainRun& run, const char16* text)
{
	for (const std::u16string& asked : run.dialogs.asked)
		if (asked.find (text) != std::u16string::npos)
			return true;
	return false;
}

} // namespace

TEST (LiveMixerStateStage, Run)
{
	if (!std::getenv ("VD_MIXER_STATE_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerState, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Mix");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	IPtr<FNPath> file;
	KPXMixerDevice* mixer = nullptr;
	int32 defaultOutput = -1;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !mixer || mixer->getInputChannelCount () < 2 ||
		    mixer->getOutputChannelCount () < 1)
			return false;
		file = sharePtr (document->getPath ());
		// The engineer's mix: the second input down, the main output down.
		mixer->getInputChannel (1)->getVolumeValue ().setGain (0.25f);
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
		for (int32 i = 0; i < mixer->getOutputChannelCount (); i++)
			if (mixer->getOutputChannel (i) == mixer->getDefaultOutputChannel ())
				defaultOutput = i;
		EXPECT_GE (defaultOutput, 0);
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		if (run.application->getActiveDocument ())
			return false;
		// Moved while no project is open; the saved mix comes back with it.
		mixer->getInputChannel (1)->getVolumeValue ().setGain (1.f);
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (1.f);
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		return true;
	});
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		if (!document)
			return false;
		EXPECT_NEAR (liveGainOf (mixer->getInputChannel (1)), 0.25f, 1e-4f);
		EXPECT_NEAR (liveGainOf (mixer->getOutputChannel (0)), 0.5f, 1e-4f);
		EXPECT_NEAR (liveGainOf (mixer->getInputChannel (0)), 1.f, 1e-4f);
		EXPECT_EQ (mixer->getDefaultOutputChannel (), mixer->getOutputChannel (defaultOutput));

		// The mix in a settings file of its own, from the Devices menu's
		// commands, and back.
		const std::string settings = folder + "/Concert Mix.kpq";
		run.chooser.answers = {settings};
		EXPECT_GT (GAction ("Mixer", "File: Save All Mixer Settings").interpret (true), 0);
		std::ifstream written (settings, std::ios::binary);
		std::string head (12, '\0');
		written.read (head.data (), 12);
		EXPECT_EQ (head.substr (0, 4), "RIFF");
		EXPECT_EQ (head.substr (8, 4), "KPMQ");
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (1.f);
		run.chooser.answers = {settings};
		EXPECT_GT (GAction ("Mixer", "File: Load All Mixer Settings").interpret (true), 0);
		EXPECT_NEAR (liveGainOf (mixer->getOutputChannel (0)), 0.5f, 1e-4f);

		// A device whose state does not store: the save fails, the file
		// stays as it was, the alert names the device.
		const std::string before = liveFileBytes (*file);
		auto* broken = new LiveBrokenDevice;
		PStudio* studio = PStudio::current ();
		EXPECT_TRUE (studio && studio->addDevice (broken, PStudio::kHiddenDevice | PStudio::kStoredWithProject));
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (0.125f);
		EXPECT_FALSE (run.application->saveDocument (document, file.get ()));
		EXPECT_EQ (liveFileBytes (*file), before);
		EXPECT_TRUE (liveAsked (run, u"The device \"Tape Deck\" could not store its state."));
		EXPECT_TRUE (liveAsked (run, u"The previous version of the project has been left unchanged."));
		if (studio)
			studio->removeStudioDevice (broken);
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveMixerState, TheMixComesBackWithTheProjectAndAFailedDeviceFailsTheSave)
{
	livetest::runStage ("VD_MIXER_STATE_STAGE", "1", "LiveMixerStateStage.Run");
}

namespace {

/** The bus menus in the view and its subviews. */
int32 liveBusMenus (UView* view)
{
	if (!view)
		return 0;
	int32 count = dynamic_cast<KPXChannelBusMenuControl*> (view) ? 1 : 0;
	for (int32 i = 0; i < view->countChildren (); i++)
		count += liveBusMenus (view->getChildAt (i));
	return count;
}

} // namespace

// The mixer's meter section shows a track's output bus by name; input and
// output channels have none, and show no field for one (it read "Output 0").
TEST (LiveMixerStrips, OnlyChannelsWithAnOutputBusShowItsField)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Strips")};
	livetest::useSteppedDummy (2, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || mixer->getInputChannelCount () < 1 || mixer->getOutputChannelCount () < 1 ||
		    mixer->getAudioChannelCount () < 1)
			return false;
		struct Case
		{
			const char8* what;
			KPXChannel* channel;
			int32 menus;
		} const cases[] = {
		    {"track", mixer->getAudioChannel (0), 1},
		    {"input", mixer->getInputChannel (0), 0},
		    {"output", mixer->getOutputChannel (0), 0},
		};
		for (const Case& c : cases)
		{
			auto* strip = dynamic_cast<UView*> (c.channel->createStrip (KPXChannel::kMeterSection));
			EXPECT_TRUE (strip) << c.what;
			EXPECT_EQ (liveBusMenus (strip), c.menus) << c.what;
			if (strip)
				strip->release ();
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}
