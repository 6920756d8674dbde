// The control room's stored state read from crafted bytes into a fresh
// control-room device: the attribute form (binary or XML set, also one that
// holds the older binary form as a memory stream "ControlRoomDevice") and
// the older binary form read through an archive. The device then stores its
// attribute form again, captures a preset and restores it.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form of the set,
// bit 2 the older binary form instead of a set), then the bytes.
#include "attributesetinput.h"

#include "controlroom/kpxcontrolroomchannel.h"
#include "engine/bus/kpxopbus.h"
#include "controlroom/kpxcontrolroomdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace controlroomstate_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto device = IPtr<KpxControlRoomDevice>::adopt (new KpxControlRoomDevice);
	if (in.mode & 4)
	{
		FSimpleArchive archive (&in.stream, false);
		device->load (archive);
	}
	else
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		vdfuzz::readModeSet (in, "ControlRoom", *set);
		device->loadAttributes (*set);
	}
	FAttributes stored;
	device->storeAttributes (stored);
	if (auto preset = IPtr<FAttributes>::adopt (device->createPresetAttributes (device.get ())))
		device->restorePreset (device.get (), preset.get ());
	for (int32 i = 0; KPXChannel* channel = device->getChannelInOrder (i); i++)
		channel->getProcessGain ();
	device->removeAllChannels (false);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto device = IPtr<KpxControlRoomDevice>::adopt (new KpxControlRoomDevice);
	device->createChannel (KpxControlRoomDevice::kListen, u"Listen", ASpeakerArrangement::kStereo);
	KPXChannel* room = device->createChannel (KpxControlRoomDevice::kControlRoom, u"Control Room", 1);
	FAttributes form;
	device->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "ControlRoom", form));
	for (uint8_t order : {0, 1})
	{
		// The older binary form: a control room, then a refused talkback.
		FMemoryStream body;
		body.byteOrder = order ? kBigEndian : kLittleEndian;
		{
			FSimpleArchive writer (&body, true);
			body.writeInt32 (1);
			ASpeakerArrangement stereo;
			stereo.setType (ASpeakerArrangement::kStereo);
			stereo.store (writer);
			room->store (writer);
			body.writeInt32 (0);
			body.writeInt32 (1);
			stereo.store (writer);
			for (int32 i = 0; i < 4; i++)
				body.writeInt32 (0);
		}
		FMemoryStream seed;
		vdfuzz::beginModeSeed (seed, static_cast<uint8_t> (order | 4));
		seed.writeInt32 (0);
		seed.writeInt32 (static_cast<int32> (body.getSize ()));
		seed.writeRaw (body.getData (), body.getSize ());
		seeds.push_back (vdfuzz::bytesOf (seed));
	}
	device->removeAllChannels (false);
}

} // namespace controlroomstate_fuzz

VD_FUZZ_TARGET (controlroomstate, controlroomstate_fuzz::fuzzOne, controlroomstate_fuzz::writeSeeds)
