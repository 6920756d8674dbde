// Mixer-settings files read from crafted bytes: the whole file checked and
// its chunks applied to a mixer with a stereo input, two audio channels and
// a stereo output (all, or the selected ones into the selected ones), then
// written again.
//
// Input: one mode byte (bit 0 the selected channels: the second and the
// last are selected), then the file's bytes (always big-endian).
#include "streaminput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fmemorystream.h"

#include <vector>

namespace mixersettings_fuzz {

/** The scene; everything process-wide it moves is put back when it goes. */
struct SettingsScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	SettingsScene ()
	{
		mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, false);
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, false);
		mixer->createChannel (1, KPXChannel::kAudioChannel);
		mixer->createChannel (2, KPXChannel::kAudioChannel);
		root->resumeAllPending ();
		setMixerChannelSelected (mixer->getChannel (1), true, false);
		setMixerChannelSelected (mixer->getChannel (3), true, false);
	}
	~SettingsScene ()
	{
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	SettingsScene scene;
	String refusal;
	scene.mixer->readSettingsFile (in.stream, (in.mode & 1) != 0, refusal);
	scene.root->resumeAllPending ();
	auto again = adoptPtr (new FMemoryStream);
	scene.mixer->writeSettingsFile (*again, false);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	SettingsScene scene;
	scene.mixer->getChannel (1)->getVolumeValue ().setGain (0.25f);
	for (uint8_t mode : {0, 1})
	{
		auto file = adoptPtr (new FMemoryStream);
		scene.mixer->writeSettingsFile (*file, mode == 1);
		vdfuzz::Bytes seed {mode};
		auto* bytes = reinterpret_cast<const uint8_t*> (file->getData ());
		seed.insert (seed.end (), bytes, bytes + file->getSize ());
		seeds.push_back (seed);
	}
	scene.root->resumeAllPending ();
}

} // namespace mixersettings_fuzz

VD_FUZZ_TARGET (mixersettings, mixersettings_fuzz::fuzzOne, mixersettings_fuzz::writeSeeds)
