// Stored routing memories and side-chain states of mixer channels read from
// crafted bytes: the attribute set a channel keeps of what routed into its
// input bus (the device paths of the channels, one set per child bus), read
// in its binary or XML form, then applied as the mixer applies it: restored
// onto a group bus with a child bus (channels found by their device path
// take the bus as their output), or handed to the group channel as its
// side-chain state; then the routing is stored again and the channels'
// outputs are detached when the bus goes.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// side-chain state), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

namespace mixerrouting_fuzz {

constexpr const char8* kRootName = "Routing";

/** A mixer of its own on an idle root: a group channel reading a stereo
 * group bus with a left child bus, and two audio channels. Everything
 * process-wide it moves is put back when it goes. */
struct RoutingScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* group = nullptr;
	KPXChannel* audio[2] = {};
	IPtr<KpxOpBus> bus;

	RoutingScene ()
	{
		group = KPXChannel::create (KPXChannel::kGroupChannel, "Group 1", KPXChannelConfig ());
		mixer->addChannel (group);
		bus = adoptPtr (new KpxOpBus ("Group 1", KpxBusType::kGroup));
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		bus->applyArrangements (stereo, stereo);
		bus->createChildBus ("Left", ASpeakerArrangement (ASpeakerArrangement::kMonoType));
		group->replaceInputBus (bus.get ());
		mixer->getBusCollection ().addBus (bus.get ());
		const char8* names[] = {"Audio 1", "Audio 2"};
		for (int32 i = 0; i < 2; i++)
		{
			audio[i] = KPXChannel::create (KPXChannel::kAudioChannel, names[i], KPXChannelConfig ());
			mixer->addChannel (audio[i]);
		}
	}
	~RoutingScene ()
	{
		bus = nullptr;
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	/** What the program stores: the routing into the bus, or the channel's
	 * side-chain state. The caller's reference; null when nothing routes. */
	FAttributes* store (bool sideChain) const
	{
		return sideChain ? group->getSideChainState () : KpxOpBus::storeRoutingToBus (bus.get ());
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;
	auto memory = IPtr<FAttributes>::adopt (new FAttributes);
	if (mode & 2)
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		reader.readSet (kRootName, *memory);
	}
	else
	{
		FNewArchive embedding (&stream, false);
		FBinArchive reader (&stream, FBinArchive::kRead, &embedding);
		reader.readTopLevelSet (*memory);
	}
	RoutingScene scene;
	if (mode & 4)
		scene.group->setSideChainState (memory.get ());
	else
		KpxOpBus::restoreRoutingToBus (scene.bus.get (), memory.get ());
	if (auto again = IPtr<FAttributes>::adopt (scene.store ((mode & 4) != 0)))
		vdfuzz::exerciseSet (*again);
	// The bus goes: nothing may route into it afterwards.
	scene.mixer->getBusCollection ().removeBus (scene.bus.get ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (bool sideChain : {false, true})
	{
		RoutingScene scene;
		scene.audio[0]->getOutputBusValue ().setValueAndNotify (scene.bus->getBusId ());
		scene.audio[1]->getOutputBusValue ().setValueAndNotify (scene.bus->getChildBus (0)->getBusId ());
		auto memory = IPtr<FAttributes>::adopt (scene.store (sideChain));
		if (!memory)
			continue;
		for (uint8_t mode : {0, 1, 2})
		{
			const uint8_t withKind = mode | (sideChain ? 4 : 0);
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, withKind);
			if (mode & 2)
				FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *memory);
			else
				FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (*memory);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	}
}

} // namespace mixerrouting_fuzz

VD_FUZZ_TARGET (mixerrouting, mixerrouting_fuzz::fuzzOne, mixerrouting_fuzz::writeSeeds)
