#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/iochannelrig.h"
#include "mixer/testsupport/legacymixerstate.h"
#include "mixer/testsupport/slottestdevice.h"
#include "devices/studio/pstudio.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using EngineTest::LegacyMixerState;
using Plugin = LegacyMixerState::Plugin;

/** Identifiers starting "51" are installed; the placeholder registrar makes
 * any other one loadable as a placeholder, but those starting "71". */
struct Plugins
{
	static inline std::set<std::string> placeholders;
	static PDeviceNode* make (const char8* identifier, int32, String& name)
	{
		name.assign (identifier + 2);
		const std::string text (identifier);
		if (text.rfind ("51", 0) != 0 && !placeholders.count (text))
			return nullptr;
		return new EngineTest::SlotTestDevice;
	}
	static bool registerMissing (const char8* identifier, bool)
	{
		if (std::string (identifier).rfind ("71", 0) == 0)
			return false;
		placeholders.insert (identifier);
		return true;
	}
	KpxSlotPluginFactory factory = setKpxSlotPluginFactory (&Plugins::make);
	KpxSlotMissingRegistrar registrar = setKpxSlotMissingRegistrar (&Plugins::registerMissing);
	Plugins () { placeholders.clear (); }
	~Plugins ()
	{
		setKpxSlotPluginFactory (factory);
		setKpxSlotMissingRegistrar (registrar);
	}
};

struct Application : UApplication
{
	Application () : UApplication (1, "Legacy Mixer Test")
	{
		// An edition with effect returns, inserts and device pins.
		static const UFeature features[] = {{"kMaxFxChannels", 8.f},      {"kNumInsertsFx", 8.f},
		                                    {"kNumMasterInsertsFx", 8.f}, {"kNumSynthFx", 0.f},
		                                    {"kMaxTiroxInputPins", -1.f}, {"kMaxTiroxOutputPins", -1.f}};
		setFeatures (features, int32 (sizeof features / sizeof features[0]));
		setCollectWarnings (true);
	}
};

struct LegacyMixerTest : ::testing::Test
{
	Application application;
	EngineTest::IOChannelRig rig {8};
	Plugins plugins;
	static inline std::vector<std::string> switched;
	KPXMixerDevice::LegacyDriverSwitcher switcher =
	    KPXMixerDevice::setLegacyDriverSwitcher ([] (const char8* name) {
		    switched.push_back (name);
		    return true;
	    });
	LegacyMixerTest () { switched.clear (); }
	~LegacyMixerTest () override { KPXMixerDevice::setLegacyDriverSwitcher (switcher); }

	/** Loads the state; whether it loaded and whether the trailer follows. */
	std::pair<bool, bool> load (const LegacyMixerState& state)
	{
		auto stream = state.write ();
		FSimpleArchive archive (stream.get (), false);
		int32 word = 0;
		stream->readInt32 (word);
		const bool loaded = rig.mixer->loadLegacyState (archive, word);
		int32 trailer = 0;
		return {loaded, stream->readInt32 (trailer) && trailer == LegacyMixerState::kTrailer};
	}
	std::string nameOf (KPXChannel* channel) { return channel ? String (channel->getDisplayName ()).text8 () : ""; }
	std::vector<std::string> warnings ()
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < application.countWarnings (); i++)
			out.push_back (String (application.getWarning (i)).text8 ());
		return out;
	}
};

} // namespace

// A whole state: the effect returns with their plug-ins (a missing one as
// a placeholder, told once), the main output's inserts in their slots, the
// buses of the block (the first stereo output takes the first name, the
// others are made), the effect return routed to its stored output, the
// stored driver switched to, and the reading ends where the state ends.
TEST_F (LegacyMixerTest, EffectReturnsMasterInsertsAndBusesImport)
{
	LegacyMixerState state;
	state.fx = {{0, "51Reverb"}, {0, "61Echo"}, {0, "Error"}};
	state.master = {{1, "51Limiter"}};
	state.inputs = {{0, 1, "Studio In"}, {0, 1, "Studio In R"}};
	state.outputs = {{1, 1, "Main Out"}, {1, 1, "Main Out R"}, {1, 1, "Alt Out"}, {1, 1, "Alt Out R"}};
	state.fxOutputs = {2};
	const auto [loaded, atEnd] = load (state);
	EXPECT_TRUE (loaded);
	EXPECT_TRUE (atEnd);

	ASSERT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 2);
	KPXChannel* reverb = rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 0);
	KPXChannel* echo = rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 1);
	EXPECT_EQ (nameOf (reverb), "FX 1-Reverb");
	EXPECT_EQ (nameOf (echo), "FX 2-Echo");
	EXPECT_NE (reverb->getInsertFolder ()->getSlot (0)->getSlotDevice (), nullptr);
	EXPECT_NE (echo->getInsertFolder ()->getSlot (0)->getSlotDevice (), nullptr); // the placeholder
	EXPECT_EQ (Plugins::placeholders, std::set<std::string> {"61Echo"});
	EXPECT_EQ (warnings (), std::vector<std::string> {"The plug-in \"Echo\" could not be found for FX Channel \"2\"!"});

	KPXChannel* main = rig.mixer->getOutputChannel (0);
	ASSERT_NE (main, nullptr);
	EXPECT_EQ (nameOf (main), "Main Out");
	EXPECT_NE (main->getInsertFolder ()->getSlot (1)->getSlotDevice (), nullptr);
	EXPECT_EQ (main->getInsertFolder ()->getSlot (0)->getSlotDevice (), nullptr);
	KPXChannel* alt = rig.mixer->getOutputChannel (1);
	ASSERT_NE (alt, nullptr);
	EXPECT_EQ (nameOf (alt), "Alt Out");
	EXPECT_EQ (rig.mixer->getOutputChannel (2), nullptr);
	ASSERT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kInputChannel), 1);
	EXPECT_EQ (nameOf (rig.mixer->getInputChannel (0)), "Studio In");
	EXPECT_EQ (reverb->getOutputBus (), alt->getInputBus ());
	EXPECT_EQ (switched, std::vector<std::string> {"Legacy Driver"});
}

// The edge cases of the form, each from a fresh mixer.
TEST_F (LegacyMixerTest, TheFirstFormAndFailingRecordsStopAndKeepWhatWasMade)
{
	// A first word of 3: the first form, three effect returns and no count word.
	{
		LegacyMixerState state;
		state.word = 3;
		state.fx = {{0, "51A"}, {0, "51B"}, {0, "51C"}};
		const auto [loaded, atEnd] = load (state);
		EXPECT_TRUE (loaded);
		EXPECT_TRUE (atEnd);
		EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 3);
	}
	rig.mixer->removeAllChannels ();
	// A bus block whose first input entry is an output: no buses, no
	// routing, but the driver was switched.
	{
		switched.clear ();
		LegacyMixerState state;
		state.inputs = {{1, 1, "Wrong"}, {1, 1, "Wrong R"}};
		const auto [loaded, atEnd] = load (state);
		EXPECT_TRUE (loaded);
		EXPECT_TRUE (atEnd);
		EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kInputChannel), 0);
		EXPECT_EQ (switched.size (), 1u);
	}
	rig.mixer->removeAllChannels ();
	application.clearWarnings ();
	// More master inserts than the edition has: the whole load fails, told
	// once; the effect return made before stays.
	{
		LegacyMixerState state;
		state.fx = {{0, "51Kept"}};
		state.master.assign (size_t (KpxEditionFeatures::getCount ("kNumMasterInsertsFx") + 1), Plugin {0, "51X"});
		EXPECT_FALSE (load (state).first);
		EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 1);
		EXPECT_EQ (warnings ().size (), 1u);
	}
	rig.mixer->removeAllChannels ();
	// A state size past the stream's end and a slot past 32 fail without
	// reading beyond the bytes there are.
	for (Plugin bad : {Plugin {0, "51Big", 1, {1, 2}, 0x0fffffff}, Plugin {33, "51Slot"}})
	{
		LegacyMixerState state;
		state.fx = {bad};
		EXPECT_FALSE (load (state).first);
		EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 0);
	}
}

// The program reaches the older state through the studio: an older
// project's device setup holds the mixer's body under its ID, and the
// studio hands it to the mixer's binary load, whose first word chooses the
// form. The words of a later binary layout are refused, told once, and
// change nothing.
TEST_F (LegacyMixerTest, AnOlderProjectsDeviceSetupReachesTheMixer)
{
	auto studio = adoptPtr (new PStudio);
	rig.mixer->addRef (); // the studio's reference
	ASSERT_TRUE (studio->addDevice (rig.mixer, PStudio::kHiddenDevice | PStudio::kStoredWithProject));
	auto setupOf = [&] (FMemoryStream& body) {
		auto setup = adoptPtr (new FMemoryStream);
		FSimpleArchive archive (setup.get (), true);
		setup->writeInt32 (1);
		writeStringToArchive (ConstString (rig.mixer->getName ()), archive);
		body.store (archive);
		return setup;
	};
	LegacyMixerState state;
	state.fx = {{0, "51Reverb"}, {0, "51Echo"}};
	EXPECT_TRUE (studio->restoreProjectDevices (setupOf (*state.write ()).get (), nullptr));
	EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 2);
	EXPECT_TRUE (warnings ().empty ());

	for (int32 word : {KPXMixerDevice::kLegacyStateLimit, KPXMixerDevice::kLegacyStateLimit + 1,
	                   KPXMixerDevice::kLegacyStateLimit + 2})
	{
		application.clearWarnings ();
		FMemoryStream body;
		body.writeInt32 (word);
		body.writeInt32 (0);
		EXPECT_FALSE (studio->restoreProjectDevices (setupOf (body).get (), nullptr)) << word;
		EXPECT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 2) << word;
		EXPECT_EQ (warnings (), std::vector<std::string> {
		                            "The mixer settings of this project are in a form this version cannot read."})
		    << word;
	}
	EXPECT_TRUE (studio->removeStudioDevice (rig.mixer));
}

// A stored surround output: an output channel of its own, stereo in this
// edition (no "SURROUND"), named after its type, its buses after the stored
// name, with the main output's inserts read again into it; fewer than three
// speakers make none. A missing insert plug-in is told once (with a
// placeholder in its slot or, when none can be made, without), not again
// for the surround channel. The reading ends where the state ends either way.
TEST_F (LegacyMixerTest, ASurroundOutputGetsAChannelWithTheMainInserts)
{
	const std::string stereo = String (ASpeakerArrangement (ASpeakerArrangement::kStereo).getTypeName ()).text8 ();
	auto surroundChannel = [&] () -> KPXChannel* {
		for (int32 i = 0; KPXChannel* output = rig.mixer->getOutputChannel (i); i++)
			if (nameOf (output) == stereo)
				return output;
		return nullptr;
	};
	for (const int32 speakers : {2, 6})
	{
		SCOPED_TRACE (speakers);
		LegacyMixerState state;
		Plugins::placeholders.clear (); // the gate missing again
		state.master = {{1, "51Limiter"}, {2, "61Gate"}, {3, "71Comp"}};
		state.outputs = {{1, 1, "Main Out"}, {1, 1, "Main Out R"}};
		state.surroundSpeakers = speakers;
		const size_t toldBefore = warnings ().size ();
		const auto [loaded, atEnd] = load (state);
		EXPECT_TRUE (loaded);
		EXPECT_TRUE (atEnd);
		const std::vector<std::string> told = warnings ();
		EXPECT_EQ (std::vector<std::string> (told.begin () + std::ptrdiff_t (toldBefore), told.end ()),
		           (std::vector<std::string> {"The plug-in \"Gate\" could not be found for Master Insert \"3\"!",
		                                      "The plug-in \"Comp\" could not be found for Master Insert \"4\"!"}))
		    << "told once, with a placeholder or without";
		KPXChannel* main = rig.mixer->getOutputChannel (0);
		ASSERT_NE (main, nullptr);
		EXPECT_EQ (nameOf (main), "Main Out");
		EXPECT_NE (main->getInsertFolder ()->getSlot (1)->getSlotDevice (), nullptr);
		KPXChannel* surround = surroundChannel ();
		if (speakers < 3)
		{
			EXPECT_EQ (surround, nullptr) << "fewer than three speakers make no channel";
			continue;
		}
		ASSERT_NE (surround, nullptr);
		ASpeakerArrangement shape;
		surround->getInputArrangement (shape);
		EXPECT_EQ (shape.countSpeakers (), 2) << "stereo in an edition without surround";
		ASSERT_NE (surround->getOutputBus (), nullptr);
		EXPECT_STREQ (surround->getOutputBus ()->getName ().text8 (), "Surround Out");
		EXPECT_NE (surround->getInsertFolder ()->getSlot (1)->getSlotDevice (), nullptr) << "the main inserts again";
		EXPECT_EQ (surround->getInsertFolder ()->getSlot (0)->getSlotDevice (), nullptr);
	}
}

// Files of the older form, written once by the older form's writer of these
// tests (LegacyMixerState) and checked in, so a change of that writer never
// changes what is read here. Words are little-endian; a text is its byte
// count (the zero included), then the bytes; a plug-in record is its slot
// (int32), identifier, two int16 0, on (int16 1), state size (int32 3) and
// the state bytes 01 02 03. The bus block is 152 bytes of head ("suBv" at
// 0, version 1, input and output counts at 8 and 12, effect-output count at
// 20, their int16 outputs from 24, the driver name "Legacy Driver" at 56),
// then 32 bytes per bus: kind (int16: 0 input, 1 output), flags (int16 1)
// and the name at 8. Every file ends with the word 0x7EADBEEF, after the
// state.
//
// "mixer-first-form.bin" (245 bytes): the first word 3 is the first form,
// whose effect returns carry no count word: three records (51A, 51B, 51C),
// a master-insert count of 0, a bus block of no buses, no surround output
// (int16 0); the block's driver is still switched to.
//
// "mixer-levels-form.bin" (403 bytes): the word 0x54320002; the effect
// return count 1 and its record (51Reverb); one master insert (51Limiter in slot 1), an empty instrument
// rack (0), an unused value and the mixer volume as archived values, two
// output levels (0x100, 0x80: the first goes to the stereo main output, the
// second would go to a next one), a bus block of two inputs ("Studio In",
// "Studio In R") and two outputs ("Main Out", "Main Out R"), no surround.
//
// "mixer-last-form.bin" (745 bytes): the word 0x54320006; two effect
// returns (51Reverb; 61Echo, not installed), the three words 2, 7, 8, one
// master insert behind its int16 1 and int32 0 (51Limiter in slot 1), the
// int32 0 of the form, an empty rack, the two values, no levels, a bus
// block of two inputs and four outputs ("Main Out", "Main Out R", "Alt
// Out", "Alt Out R") with the first effect return on output 2, a surround
// output (int16 1, then an FMemoryStream object holding a six-speaker
// arrangement named "Surround Out"), and the two later int16 0.
TEST_F (LegacyMixerTest, FixtureFilesOfEachFormLoad)
{
	auto load = [this] (const char* name) -> std::pair<bool, bool> {
		std::ifstream file (std::string (VD_ENGINE_TEST_DATA) + "/" + name, std::ios::binary);
		const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
		EXPECT_FALSE (bytes.empty ()) << name;
		auto stream = adoptPtr (new FMemoryStream);
		stream->write (bytes.data (), int32 (bytes.size ()), nullptr);
		stream->seek (0, 0);
		FSimpleArchive archive (stream.get (), false);
		int32 word = 0;
		stream->readInt32 (word);
		const bool loaded = rig.mixer->loadLegacyState (archive, word);
		int32 trailer = 0;
		const bool atEnd = stream->readInt32 (trailer) && trailer == LegacyMixerState::kTrailer &&
		                   stream->tell () == stream->getSize ();
		return {loaded, atEnd};
	};
	{
		SCOPED_TRACE ("the first form");
		EXPECT_EQ (load ("mixer-first-form.bin"), std::make_pair (true, true));
		ASSERT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 3);
		EXPECT_EQ (nameOf (rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 2)), "FX 3-C");
		EXPECT_EQ (switched, std::vector<std::string> {"Legacy Driver"}) << "the block without buses";
	}
	rig.mixer->removeAllChannels ();
	switched.clear ();
	{
		SCOPED_TRACE ("the form with output levels");
		EXPECT_EQ (load ("mixer-levels-form.bin"), std::make_pair (true, true));
		ASSERT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 1);
		EXPECT_EQ (nameOf (rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 0)), "FX 1-Reverb");
		KPXChannel* main = rig.mixer->getOutputChannel (0);
		ASSERT_NE (main, nullptr);
		EXPECT_EQ (nameOf (main), "Main Out");
		EXPECT_NE (main->getInsertFolder ()->getSlot (1)->getSlotDevice (), nullptr);
		EXPECT_EQ (nameOf (rig.mixer->getInputChannel (0)), "Studio In");
		UValue* volume = main->getParameterValue (PDeviceNode::kVolumeTag);
		ASSERT_NE (volume, nullptr);
		EXPECT_EQ (volume->getValue (), 0x100) << "the first stored level";
		EXPECT_EQ (switched, std::vector<std::string> {"Legacy Driver"});
	}
	rig.mixer->removeAllChannels ();
	switched.clear ();
	{
		SCOPED_TRACE ("the last form");
		EXPECT_EQ (load ("mixer-last-form.bin"), std::make_pair (true, true));
		ASSERT_EQ (rig.mixer->getChannelCountOfKind (KPXChannel::kEffectChannel), 2);
		KPXChannel* reverb = rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 0);
		EXPECT_EQ (nameOf (reverb), "FX 1-Reverb");
		EXPECT_EQ (nameOf (rig.mixer->getChannelOfKind (KPXChannel::kEffectChannel, 1)), "FX 2-Echo");
		EXPECT_EQ (Plugins::placeholders, std::set<std::string> {"61Echo"});
		KPXChannel* alt = rig.mixer->getOutputChannel (1);
		ASSERT_NE (alt, nullptr);
		EXPECT_EQ (nameOf (alt), "Alt Out");
		EXPECT_EQ (reverb->getOutputBus (), alt->getInputBus ());
		KPXChannel* surround = rig.mixer->getOutputChannel (2);
		ASSERT_NE (surround, nullptr);
		ASSERT_NE (surround->getOutputBus (), nullptr);
		EXPECT_STREQ (surround->getOutputBus ()->getName ().text8 (), "Surround Out");
		EXPECT_NE (surround->getInsertFolder ()->getSlot (1)->getSlotDevice (), nullptr);
		EXPECT_EQ (switched, std::vector<std::string> {"Legacy Driver"});
	}
}
