// Older mixer states read from crafted bytes: a fresh mixer in a root of its
// own, in an edition with effect returns and inserts, loads the state through
// an archive (KPXMixerDevice::load, as the studio reads an older project's
// device setup) with a slot plug-in factory
// that makes a plain device for identifiers starting "51" and a placeholder
// registrar that makes every other identifier load as a placeholder; the
// stored driver goes to a switcher that only notes it. Then the mixer stores
// its channels' attribute forms.
//
// Input: one mode byte (bit 0 big-endian), then the state, its first word
// (the version or the first form's effect-return count) first.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/legacymixerstate.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fattributes.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"

#include <cstring>
#include <vector>

namespace legacymixer_fuzz {

PDeviceNode* makeDevice (const char8* identifier, int32, String& name)
{
	name.assign (identifier);
	return std::strncmp (identifier, "51", 2) == 0 || std::strncmp (identifier, "71", 2) == 0
	           ? new EngineTest::SlotTestDevice
	           : nullptr;
}

/** A placeholder: identifiers starting "7" (mended to "71") load afterwards. */
bool registerMissing (const char8* identifier, bool)
{
	return identifier && identifier[0] == '7';
}

bool noteDriver (const char8*)
{
	return false;
}

struct Edition : UApplication
{
	Edition () : UApplication (1, "Legacy Mixer Fuzz")
	{
		static const UFeature features[] = {{"kMaxFxChannels", 4.f}, {"kNumInsertsFx", 8.f},
		                                    {"kNumMasterInsertsFx", 8.f}, {"kNumSynthFx", 4.f}};
		setFeatures (features, int32 (sizeof features / sizeof features[0]));
		setCollectWarnings (true);
	}
};

/** The scene; everything process-wide it moves is put back when it goes. */
struct Scene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxSlotPluginFactory factory = setKpxSlotPluginFactory (&makeDevice);
	KpxSlotMissingRegistrar registrar = setKpxSlotMissingRegistrar (&registerMissing);
	KPXMixerDevice::LegacyDriverSwitcher switcher = KPXMixerDevice::setLegacyDriverSwitcher (&noteDriver);
	Edition edition;
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	~Scene ()
	{
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		KPXMixerDevice::setLegacyDriverSwitcher (switcher);
		setKpxSlotMissingRegistrar (registrar);
		setKpxSlotPluginFactory (factory);
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	Scene scene;
	FSimpleArchive archive (&in.stream, false);
	// The program's entry (the studio reading an older project's device
	// setup): the first word chooses the form.
	scene.mixer->load (archive);
	for (int32 kind = KPXChannel::kAudioChannel; kind <= KPXChannel::kOutputChannel; kind++)
		for (int32 i = 0; i < scene.mixer->getChannelCountOfKind (kind); i++)
		{
			FAttributes stored;
			scene.mixer->getChannelOfKind (kind, i)->storeAttributes (stored);
		}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	using State = EngineTest::LegacyMixerState;
	// Each version: effect returns (installed, placeholder, missing and an
	// "Error" record), master inserts, output levels and a bus block; the
	// newest with a surround output block.
	for (int32 word : {3, 0x54320001, 0x54320003, 0x54320005, 0x54320006})
		for (uint8_t mode : {0, 1})
		{
			State state;
			state.word = word;
			state.fx = {{0, "51Reverb"}, {0, "72Echo"}, {0, "Error"}};
			state.master = {{1, "51Limiter"}, {3, "9Gone"}};
			state.levels = {100, 200};
			state.inputs = {{0, 1, "In"}, {0, 1, "In R"}};
			state.outputs = {{1, 1, "Main"}, {1, 1, "Main R"}, {1, 1, "Alt"}, {1, 1, "Alt R"}};
			state.fxOutputs = {2, 0};
			// The newest form with a stored surround output.
			state.surroundSpeakers = word == 0x54320006 ? 6 : 0;
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			state.writeTo (stream);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace legacymixer_fuzz

VD_FUZZ_TARGET (legacymixer, legacymixer_fuzz::fuzzOne, legacymixer_fuzz::writeSeeds)
