// The device layer's port records from older settings: a device's port block
// (version, size, 300 bytes, then counted records of its output and input
// ports) read from crafted bytes into a device with two ports each way, the
// records of ports it lacks read into stand-ins; then the ports are named,
// described and their settings stored again, while connected to a peer.
//
// Input: one mode byte (bit 0 big-endian, bit 1 a lone port record instead
// of the block), then the bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "devices/ports/pportdescriptor.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <vector>

namespace tiroxports_fuzz {

constexpr int32 kFrames = 16;

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	std::vector<float> buffer (kFrames, 0.f);
	auto device = IPtr<PTiroxDevice>::adopt (new PTiroxDevice ("Card"));
	for (const char8* name : {"In 1", "In 2"})
		device->addCapturePin (name, buffer.data (), false);
	for (const char8* name : {"Out 1", "Out 2"})
		device->addPlaybackPin (name, buffer.data (), false);
	auto peer = IPtr<PPort>::adopt (new PMultiInput (nullptr, "peer"));
	device->getCapturePort (0)->connectBoth (peer.get ());
	{
		FNewArchive archive (&in.stream, false);
		if (in.mode & 2)
			device->getCapturePort (1)->load (archive);
		else
			device->load (archive);
	}
	for (int32 i = 0; i < 2; i++)
		for (PTiroxDevicePort* port : {device->getCapturePort (i), device->getPlaybackPort (i)})
		{
			String text;
			port->getDisplayName (text);
			port->getRoleName ();
			FAttributes settings;
			port->storeSettings (settings);
			PPortDescriptor descriptor;
			descriptor.setFromPort (port);
			descriptor.matches (port, true);
			vdfuzz::exercise (port);
		}
	return 0;
}

/** A port record as older versions wrote it. */
bool writeRecord (FArchive& archive, int32 role, const char16* userName, bool visible)
{
	FStream* stream = archive.getStream ();
	ASpeakerArrangement arrangement (ASpeakerArrangement::kStereo);
	return stream->writeInt32 (0) && arrangement.store (archive) && stream->writeInt32 (role) &&
	       stream->writeInt32 (0) && writeStringToArchive (String (userName), archive) &&
	       stream->writeInt32 (visible ? 1 : 0);
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t mode : {0, 1, 2})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive archive (&stream, true);
		if (mode & 2)
			writeRecord (archive, 1, u"Left \u00E9", true);
		else
		{
			stream.writeInt32 (0x20000);
			const int64 sizeAt = stream.tell ();
			stream.writeInt32 (0);
			const std::vector<char> skipped (300, 0);
			stream.writeRaw (skipped.data (), static_cast<int64> (skipped.size ()));
			stream.writeInt32 (3); // one record more than the device has
			writeRecord (archive, 1, u"Vox", true);
			writeRecord (archive, 2, u"", false);
			writeRecord (archive, 3, u"Spare", true);
			stream.writeInt32 (1);
			writeRecord (archive, 1, u"Mains", true);
			const int64 end = stream.tell ();
			stream.seek (sizeAt, 0);
			stream.writeInt32 (static_cast<int32> (end - sizeAt));
			stream.seek (end, 0);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace tiroxports_fuzz

VD_FUZZ_TARGET (tiroxports, tiroxports_fuzz::fuzzOne, tiroxports_fuzz::writeSeeds)
