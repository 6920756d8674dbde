// An audio channel's creation data read from crafted bytes: the format an
// imported track hands the channel made for it (a memory stream of the
// arrangement type and the channel count), applied to an audio channel of a
// mixer of its own with an input of each shape, then used as the program
// does: its arrangement, its time buffer, its stored form.
//
// Input: one mode byte (bit 0 big-endian), then the stream's bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <vector>

namespace audiochannelcreation_fuzz {

/** The scene; what it moves process-wide is put back when it goes. */
struct CreationScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXAudioChannel* channel = nullptr;

	CreationScene ()
	{
		mixer->createInputBusOfType (u"In Mono", ASpeakerArrangement::kMonoType, true);
		mixer->createInputBusOfType (u"In Stereo", ASpeakerArrangement::kStereo, true);
		channel = FCast<KPXAudioChannel> (mixer->createChannel (0, KPXChannel::kAudioChannel));
		root->resumeAllPending ();
	}
	~CreationScene ()
	{
		if (channel)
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
	CreationScene scene;
	if (!scene.channel)
		return 0;
	ASpeakerArrangement read;
	KPXAudioChannel::readCreationData (static_cast<CmObject*> (&in.stream), read);
	scene.channel->applyCreationData (static_cast<CmObject*> (&in.stream));
	scene.root->resumeAllPending ();
	ASpeakerArrangement shape;
	scene.channel->getArrangement (shape);
	shape.countSpeakers ();
	scene.channel->getTimeBuffer ().getChannelCount ();
	FAttributes stored;
	scene.channel->storeAttributes (stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// What the project accessor writes for the formats of an import, in both
	// byte orders, and generic channels.
	struct Format
	{
		int32 type;
		int32 count;
	};
	const Format formats[] = {{ASpeakerArrangement::kMonoType, 1}, {ASpeakerArrangement::kStereo, 2},
	                          {ASpeakerArrangement::k51, 6},      {-2, 4},
	                          {28, 12}};
	for (const Format& f : formats)
		for (uint8_t mode : {0, 1})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			KPXAudioChannel::writeCreationData (stream, f.type, f.count);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace audiochannelcreation_fuzz

VD_FUZZ_TARGET (audiochannelcreation, audiochannelcreation_fuzz::fuzzOne, audiochannelcreation_fuzz::writeSeeds)
