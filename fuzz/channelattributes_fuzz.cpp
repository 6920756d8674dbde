// A mixer channel's attribute form read from crafted bytes: an audio
// channel, a group and an output channel of the edition's set-up in a mixer
// of their own read the set in a reader mode with load options, run their
// processing update and store the form again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form under the root
// "Channel", else the binary top-level set; bits 2 and 3 the reader mode;
// bit 4 "processing only", bit 5 "keep identity"; bits 6 and 7 the channel:
// audio, group, output, audio), then the set.
#include "attributesetinput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

#include <vector>

namespace channelattributes_fuzz {

/** The scene; everything process-wide it moves is put back when it goes. */
struct ChannelScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const int32 options = KPXChannel::getLoadOptions ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* channels[3] {};

	ChannelScene ()
	{
		const int32 kinds[3] = {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kOutputChannel};
		const char8* names[3] = {"Audio 1", "Group 1", "Out 1"};
		for (int32 i = 0; i < 3; i++)
		{
			channels[i] = KPXChannel::create (kinds[i], names[i], KPXChannelConfig::forKind (kinds[i]));
			mixer->addChannel (channels[i]);
		}
		root->resumeAllPending ();
	}
	~ChannelScene ()
	{
		KPXChannel::setLoadOptions (options);
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	ChannelScene scene;
	FAttributes set;
	vdfuzz::readModeSet (in, "Channel", set);
	const int32 mode = (in.mode >> 2) & 3;
	int32 options = 0;
	if (in.mode & 0x10)
		options |= KPXChannel::kLoadProcessingOnly;
	if (in.mode & 0x20)
		options |= KPXChannel::kLoadKeepIdentity;
	KPXChannel::setLoadOptions (options);
	KPXChannel* channel = scene.channels[((in.mode >> 6) & 3) % 3];
	channel->loadAttributesMode (set, mode);
	channel->updateProcessing ();
	scene.root->resumeAllPending ();
	FAttributes stored;
	channel->storeAttributes (stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// What each channel writes, in both codecs, read back in every mode.
	for (int32 which = 0; which < 3; which++)
	{
		ChannelScene scene;
		KPXChannel* channel = scene.channels[which];
		channel->setDisplayName (u"Lead Vox");
		channel->getSoloValue ().setValue (1);
		channel->getMuteValue ().setValue (1);
		channel->getMonitorModeValue ().setValue (1);
		channel->setLinkedPanner (true);
		FAttributes set;
		channel->storeAttributes (set);
		for (uint8_t readerMode = 0; readerMode < 4; readerMode++)
			for (uint8_t codec : {0, 2})
			{
				const uint8_t mode = static_cast<uint8_t> (codec | (readerMode << 2) | (which << 6) | (readerMode == 3 ? 0x10 : 0));
				seeds.push_back (vdfuzz::modeSetSeed (mode, "Channel", set));
			}
	}
}

} // namespace channelattributes_fuzz

VD_FUZZ_TARGET (channelattributes, channelattributes_fuzz::fuzzOne, channelattributes_fuzz::writeSeeds)
