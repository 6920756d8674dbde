// The track mixer's stored forms read from crafted bytes: the device's
// binary form (window set 0, the count of further sets, the sets, the
// presets), one window set's binary form, or the device's attribute form,
// into a track mixer that watches a mixer of two channels in a studio of its
// own. What was read is then used as the program does: the path keys are
// resolved against the studio, turned into paths again, and every form is
// stored again.
//
// Input: one mode byte (bit 0 big-endian; bit 1 the attribute form in XML
// under the root "TrackMixer"; else bit 2 a single window set instead of the
// device), then the bytes.
#include "attributesetinput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/builtin/ptrackmixerdevice.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/studio/pstudio.h"
#include "storage/fattributes.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace trackmixerforms_fuzz {

/** The scene; everything process-wide it moves is put back when it goes. */
struct TrackMixerScene
{
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	PTrackMixerDevice* device = new PTrackMixerDevice;
	KPXChannel* channels[2] {};

	TrackMixerScene ()
	{
		studio->addDevice (mixer, PStudio::kHiddenDevice | PStudio::kStoredWithProject);
		const char8* names[2] = {"Audio 1", "Group 1"};
		const int32 kinds[2] = {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel};
		for (int32 i = 0; i < 2; i++)
		{
			channels[i] = KPXChannel::create (kinds[i], names[i], KPXChannelConfig::forKind (kinds[i]));
			mixer->addChannel (channels[i]);
		}
		root->resumeAllPending ();
		studio->addDevice (device, 0x302);
		device->openPorts ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	~TrackMixerScene ()
	{
		device->closePorts ();
		studio->removeAllDevices ();
		studio = nullptr;
		root->release ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
		FMessenger::instance ()->dispatchPending ();
	}
	/** What the program does with a set it read. */
	void use (PTrackMixerAttributesSet& set)
	{
		set.setLoading (false);
		for (KPXChannel* channel : channels)
			set.getInt (channel, PTrackMixerAttributesSet::kViewType, 0);
		set.getInt (device, PTrackMixerAttributesSet::kDisplayFilter, 0);
		set.convertKeysToPaths ();
		auto copy = adoptPtr (static_cast<PTrackMixerAttributesSet*> (set.clone ()));
		FAttributes stored;
		copy->storeAttributes (stored);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	TrackMixerScene scene;
	if (in.mode & 2)
	{
		FAttributes set;
		vdfuzz::readModeSet (in, "TrackMixer", set);
		scene.device->loadAttributes (set);
	}
	else if (in.mode & 4)
	{
		FSimpleArchive reader (&in.stream, false);
		scene.device->getWindowSet (0)->load (reader);
	}
	else
	{
		FSimpleArchive reader (&in.stream, false);
		scene.device->load (reader);
	}
	scene.use (*scene.device->getWindowSet (0));
	FMemoryStream again;
	FSimpleArchive writer (&again, true);
	scene.device->store (writer);
	FAttributes stored;
	scene.device->storeAttributes (stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	TrackMixerScene scene;
	PTrackMixerAttributesSet* set = scene.device->getWindowSet (0);
	set->setInt (scene.device, PTrackMixerAttributesSet::kDisplayFilter, 0x3F);
	set->setInt (scene.device, PTrackMixerAttributesSet::kExtendedMode, 3);
	set->setInt (scene.channels[0], PTrackMixerAttributesSet::kViewType, 4);
	set->setInt (scene.channels[1], PTrackMixerAttributesSet::kCanHide, 1);
	for (uint8_t mode : {0, 1, 4, 5})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FSimpleArchive writer (&stream, true);
		if (mode & 4)
			set->store (writer);
		else
			scene.device->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	FAttributes attributes;
	scene.device->storeAttributes (attributes);
	for (uint8_t mode : {2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "TrackMixer", attributes));
}

} // namespace trackmixerforms_fuzz

VD_FUZZ_TARGET (trackmixerforms, trackmixerforms_fuzz::fuzzOne, trackmixerforms_fuzz::writeSeeds)
