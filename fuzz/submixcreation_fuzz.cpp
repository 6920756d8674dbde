// The creation data of a group or effect-return track read from crafted
// bytes: the memory stream a device track hands the channel made for it
// (int32 arrangement type, -2 for generic channels; int32 channel count;
// for an effect return an int32 plug-in number), applied to a group and an
// effect-return channel of a mixer of their own, then used as the program
// does: the bus's shape, the routing to the default output, the stored form.
//
// Input: one mode byte (bit 0 big-endian), then the stream's bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxsubmixchannels.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <cstdlib>
#include <vector>

namespace submixcreation_fuzz {

/** The scene; what it moves process-wide is put back when it goes. */
struct SubmixScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	std::vector<KPXChannel*> channels;

	SubmixScene ()
	{
		for (int32 kind : {KPXChannel::kGroupChannel, KPXChannel::kEffectChannel})
			if (KPXChannel* channel = mixer->createChannel (0, kind))
				channels.push_back (channel);
		root->resumeAllPending ();
	}
	~SubmixScene ()
	{
		for (KPXChannel* channel : channels)
			mixer->removeChannel (channel);
		root->resumeAllPending ();
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	SubmixScene scene;
	for (KPXChannel* channel : scene.channels)
	{
		channel->applyCreationData (static_cast<CmObject*> (&in.stream));
		scene.root->resumeAllPending ();
		KpxOpBus* bus = channel->getInputBus ();
		if (!bus)
			std::abort ();
		if (const ASpeakerArrangement* shape = bus->getInputConnection (0))
			if (shape->countSpeakers () > KPXGroupChannel::kMaxCreationChannels)
				std::abort (); // a stored count must stay bounded
		FAttributes stored;
		channel->storeAttributes (stored);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// What the project accessor writes for a track's format (the audio
	// channel's writer: type and count), with and without a plug-in number.
	struct Format
	{
		int32 type;
		int32 count;
		int32 plugin; ///< -1: none written
	};
	const Format formats[] = {{ASpeakerArrangement::kStereo, 2, -1}, {-2, 6, -1}, {ASpeakerArrangement::k51, 6, 2},
	                          {-2, 1, 0}};
	for (const Format& f : formats)
		for (uint8_t mode : {0, 1})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			KPXAudioChannel::writeCreationData (stream, f.type, f.count);
			if (f.plugin >= 0)
				stream.writeInt32 (f.plugin);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace submixcreation_fuzz

VD_FUZZ_TARGET (submixcreation, submixcreation_fuzz::fuzzOne, submixcreation_fuzz::writeSeeds)
