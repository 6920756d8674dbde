// An older project converted with the program's own conversion mixer over
// a real mixer: two instrument channels, two effect returns (a reverb and a
// chorus in their first insert slots) and an output channel; the edition's
// instrument rack has no slots, so the instrument tracks cannot convert and
// the user is told how many went.
#include "app/project/pconversionmixer.h"

#include "app/project/oldprojectconversion.h"
#include "app/project/projecttestsupport.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessenger.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/slottestdevice.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;

/** Alerts are kept and answer their first button. */
struct ConversionAlerts
{
	// Static because the handler is a plain function without an object to write to; each new
	// ConversionAlerts empties it.
	static inline std::vector<std::string> texts;
	static int32 keep (const char16* message, const char16*, const char16*, const char16*, int32)
	{
		texts.emplace_back (String (message).text8 ());
		return 1;
	}
	// The initializer installs the handler and keeps the one it replaced, which the destructor
	// puts back.
	AlertHandler before = setAlertHandler (&ConversionAlerts::keep);
	ConversionAlerts () { texts.clear (); }
	~ConversionAlerts () { setAlertHandler (before); }
};

std::string conversionText (const String& text)
{
	// Works on a copy because toMultiByte converts the string in place. Null text becomes "", as a
	// std::string must not be built from a null pointer.
	String copy (text);
	copy.toMultiByte (kCodePageUTF8);
	return copy.text8 () ? copy.text8 () : "";
}

/** Where each track lies: (folder, device name, path), in list order. */
void collectPlaces (MDataNode* list, const std::string& folder, std::vector<std::vector<std::string>>& out)
{
	// Folders themselves are not reported, only the tracks in them. A track in nested folders is
	// listed under the innermost one, and a track at the top level under the folder name passed
	// in, here "".
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MTrackEvent> (list->childAt (i)))
		{
			if (auto* inner = FCast<MFolderTrack> (track))
			{
				collectPlaces (inner->getChildNode (), conversionText (String (inner->getNodeName ())), out);
				continue;
			}
			const MTrackConnection& connection = track->getTrackRecord ()->getConnection ();
			// A track without a connected object gets an empty device name, which the test later
			// uses to leave it out of its map.
			const std::string device =
			    connection.connectedObject ? conversionText (PConversionMixer::instance ().getName (connection.connectedObject)) : "";
			out.push_back ({folder, device, conversionText (String (connection.deviceName))});
		}
}

// Adds a device track to the root's own track list as an older project would hold it: connected by
// a path alone, or by type and number when the path is empty.
MDeviceTrackEvent* oldTrack (MRoot& root, int16 type, const char* path, int32 number = 0)
{
	MTrackConnection connection (path);
	connection.type = type;
	connection.channelId = number;
	auto* track = new MDeviceTrackEvent (&root, connection, 0);
	root.getTrackList ()->insertChild (track);
	return track;
}

struct ConversionMixerTest : ::testing::Test, EngineTest::DrivenRoot
{
	// PConversionMixer is never handed this mixer; it finds it through
	// KPXMixerDevice::getInstance.
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	std::vector<IPtr<EngineTest::SlotTestDevice>> effects;

	void TearDown () override
	{
		// The shared conversion mixer outlives the test, so the channels it took are let go before
		// the mixer is released. The plug-ins go after the mixer whose slots refer to them, and
		// the engine stops last.
		PConversionMixer::instance ().reset ();
		mixer->release ();
		effects.clear ();
		stop ();
	}
	// Makes an effect channel with a named plug-in in its first insert slot. The channel itself
	// gets no name here, which is why the test later finds it as "FX 1" or "FX 2" and not as
	// "Reverb" or "Chorus".
	KPXChannel* effectReturn (const char16* plugin)
	{
		KPXChannel* channel = mixer->createChannel (0, KPXChannel::kEffectChannel);
		auto device = IPtr<EngineTest::SlotTestDevice>::adopt (new EngineTest::SlotTestDevice);
		device->setDisplayName (plugin);
		channel->getInsertFolder ()->getSlot (0)->setDevice (device.get (), true);
		// The fixture's own reference keeps the device alive until TearDown has released the
		// mixer.
		effects.push_back (device);
		return channel;
	}
};

} // namespace

TEST_F (ConversionMixerTest, AnOlderProjectConvertsWithTheProgramsMixer)
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	ConversionAlerts alerts;
	// The previous conversion mixer is kept and put back at the end of the test.
	OldProjects::IConversionMixer* previousMixer = std::exchange (OldProjects::conversionMixer (), &PConversionMixer::instance ());
	KPXChannel* synth1 = mixer->createChannel (0, KPXChannel::kSynthChannel);
	synth1->setDisplayName (u"Synth 01");
	KPXChannel* synth2 = mixer->createChannel (0, KPXChannel::kSynthChannel);
	synth2->setDisplayName (u"Piano");
	effectReturn (u"Reverb");
	effectReturn (u"Chorus");
	mixer->createOutputBus (u"Stereo Out", ASpeakerArrangement (ASpeakerArrangement::kStereo), false);

	PConversionMixer& conversion = PConversionMixer::instance ();
	ASSERT_EQ (conversion.countInstrumentChannels (), 2);
	// The rack may be missing altogether, which has to count as no slots.
	EXPECT_EQ (conversion.countInstrumentSlots (), mixer->getInstrumentRack () ? mixer->getInstrumentRack ()->count () : 0);
	ASSERT_EQ (conversion.countPendingEffectReturns (), 2);
	// Pending returns come in the mixer's channel order, so index 1 is the second one made, the
	// chorus.
	EXPECT_EQ (conversionText (conversion.getFirstInsertName (conversion.getPendingEffectReturn (1))), "Chorus");
	ASSERT_NE (conversion.getOutputChannel (), nullptr);

	IPtr<PArrangement> old = makeProject (0, folder.path ().string ());
	MRoot& root = *old->getRoot ();
	oldTrack (root, 0, "KPX Mixer");
	oldTrack (root, 0, "KPX Mixer\\Channels\\synth 01");      // the first instrument channel, by name
	oldTrack (root, 4, "", 0x6000001);                         // the second, by its port number
	oldTrack (root, 0, "KPX Effects\\Sends\\Reverb 1");        // the reverb's effect return
	oldTrack (root, 0, "KPX Effects\\Master Inserts\\Limiter"); // the master inserts: the mixer track
	oldTrack (root, 0, "KPX Effects\\KPX Synths\\Synth1");     // no instrument slots: cannot convert
	IPtr<PAppVersion> version = testVersion (u"Velora Dozu", 150);
	ProjectWriteOptions write;
	write.version = version.get ();
	const std::string file = folder.file ("Old.vxpr");
	ASSERT_TRUE (writeProjectFile (*old, *cliptest::nativePath (file), write));
	// The source document is let go, so everything checked from here on comes from the file.
	old = nullptr;

	ProjectReadOptions read;
	// Accepts whatever version the file carries, so that reading does not stop at the version
	// check.
	read.canLoadVersion = [] (PAppVersion*) { return true; };
	IPtr<PArrangement> document = readProjectFile (*cliptest::nativePath (file), read);
	ASSERT_TRUE (document);
	ASSERT_TRUE (scope.project.setActiveRoot (document->getRoot ()));
	// The queued messages have to be delivered before the result is looked at; the pending flag
	// must be clear by then.
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (document->getDocumentFlags () & PArrangement::kConversionPending, 0);

	std::vector<std::vector<std::string>> placed;
	collectPlaces (document->getRoot ()->getTrackList (), "", placed);
	// Keyed by device name, so a later track on the same device would replace an earlier one.
	std::map<std::string, std::vector<std::string>> byDevice;
	for (const auto& place : placed)
		if (!place[1].empty ())
			byDevice[place[1]] = place;
	// Each channel in its folder, the chorus with a track made for it, the
	// mixer track on the output channel.
	ASSERT_EQ (byDevice.count ("Synth 01"), 1u);
	// These counts are asserted before the map is indexed: operator[] would add an empty entry for
	// a missing name, and reading its element 0 would be out of range.
	ASSERT_EQ (byDevice.count ("Piano"), 1u);
	ASSERT_EQ (byDevice.count ("FX 1"), 1u);
	ASSERT_EQ (byDevice.count ("FX 2"), 1u);
	ASSERT_EQ (byDevice.count ("Stereo Out"), 1u);
	EXPECT_EQ (byDevice["Synth 01"][0], "KPX Instruments");
	EXPECT_EQ (byDevice["Piano"][0], "KPX Instruments");
	EXPECT_EQ (byDevice["FX 1"][0], "FX Channels");
	// The stored device name is no longer the old "KPX Effects" path.
	EXPECT_EQ (byDevice["FX 1"][2], "KPX Multitrack");
	EXPECT_EQ (byDevice["FX 2"][0], "FX Channels");
	EXPECT_EQ (byDevice["Stereo Out"][0], "Input/Output Channels");
	// Both returns are taken, the reverb by its old track and the chorus by the track made for it.
	EXPECT_EQ (conversion.countPendingEffectReturns (), 0);
	// Nothing old is left, and what could not convert was told once.
	for (const auto& place : placed)
	{
		EXPECT_NE (place[2], "KPX Effects\\KPX Synths\\Synth1");
		EXPECT_NE (place[2], "KPX Effects\\Master Inserts\\Limiter");
	}
	ASSERT_EQ (alerts.texts.size (), 1u);
	EXPECT_NE (alerts.texts[0].find ("older project"), std::string::npos);
	// The message ends with the number of lost tracks. Of the six old tracks only the one on
	// "Synth1" found no counterpart, hence 1.
	EXPECT_EQ (alerts.texts[0].back (), '1');

	// A second activation converts nothing more and tells nothing.
	document->runPendingConversion ();
	EXPECT_EQ (alerts.texts.size (), 1u);
	OldProjects::conversionMixer () = previousMixer;
}

TEST (ConversionMixer, AnswersNothingWithoutAMixer)
{
	// The test depends on no mixer being alive, so each fixture that makes one has to release it
	// in TearDown.
	ASSERT_EQ (KPXMixerDevice::getInstance (), nullptr);
	PConversionMixer& conversion = PConversionMixer::instance ();
	EXPECT_EQ (conversion.countInstrumentChannels (), 0);
	EXPECT_EQ (conversion.countInstrumentSlots (), 0);
	EXPECT_EQ (conversion.countPendingEffectReturns (), 0);
	EXPECT_EQ (conversion.getInstrumentChannel (0), nullptr);
	EXPECT_EQ (conversion.getSlotInstrument (0), nullptr);
	EXPECT_EQ (conversion.getPendingEffectReturn (0), nullptr);
	EXPECT_EQ (conversion.getOutputChannel (), nullptr);
	EXPECT_TRUE (conversion.getName (nullptr).isEmpty ());
	EXPECT_TRUE (conversion.getFirstInsertName (nullptr).isEmpty ());
}
