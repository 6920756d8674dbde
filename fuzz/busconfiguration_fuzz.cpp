// Stored bus configurations and bus channels read from crafted bytes: the
// attribute set of one direction's buses (names, arrangements, pins by port
// ID or by device and index, child buses, the default index), read in its
// binary or XML form and applied to a mixer that has a stereo input and a
// stereo output bus already (kept or replaced); or the mixer state's list
// of input or output bus channels in their binary form. Then the
// configuration is stored again and every channel goes.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// inputs, bit 3 keep the existing buses, bit 4 the binary channel list),
// then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxiochannel.h"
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

namespace busconfiguration_fuzz {

constexpr const char8* kRootName = "BusConfiguration";

/** A mixer of its own on an idle root with a stereo input and output bus
 * and a 5.1 output; everything process-wide it moves is put back. */
struct BusScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	BusScene ()
	{
		mixer->createInputBusOfType (u"Stereo In", ASpeakerArrangement::kStereo, false);
		mixer->createOutputBusOfType (u"Stereo Out", ASpeakerArrangement::kStereo, false);
		mixer->createOutputBusOfType (u"Surround", ASpeakerArrangement::k51, false);
	}
	~BusScene ()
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
	const uint8_t mode = in.mode;
	const bool inputs = (mode & 4) != 0;
	FMemoryStream& stream = in.stream;
	BusScene scene;
	if (mode & 16)
	{
		FNewArchive reader (&stream, false);
		inputs ? scene.mixer->loadInputBusChannels (reader) : scene.mixer->loadOutputBusChannels (reader);
	}
	else
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		if (mode & 2)
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *set);
		}
		else
		{
			FNewArchive embedding (&stream, false);
			FBinArchive reader (&stream, FBinArchive::kRead, &embedding);
			reader.readTopLevelSet (*set);
		}
		scene.mixer->applyBusConfiguration (*set, inputs, (mode & 8) != 0);
	}
	scene.root->resumeAllPending ();
	auto again = IPtr<FAttributes>::adopt (new FAttributes);
	scene.mixer->storeBusConfiguration (*again, inputs);
	vdfuzz::exerciseSet (*again);
	scene.mixer->getDefaultInputBus (false);
	scene.mixer->getDefaultOutputBus (false);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (bool inputs : {false, true})
	{
		BusScene scene;
		// A mono bus and a child of two speakers to store as well.
		KPXChannel* channel = inputs ? scene.mixer->getInputChannel (0) : scene.mixer->getOutputChannel (1);
		scene.mixer->addChildBus (channel, u"Front", ASpeakerArrangement (ASpeakerArrangement::kStereo));
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		scene.mixer->storeBusConfiguration (*set, inputs);
		// An older connection entry and a port ID that is no port path.
		auto extra = adoptPtr (new FAttributes);
		extra->setText16 ("BusName", u"Older");
		extra->setInt ("SpeakerArr", ASpeakerArrangement::kMonoType);
		auto older = adoptPtr (new FAttributes);
		older->setText8 ("AudioDevice", "Dummy");
		older->setInt ("PortIndex", 0);
		older->setInt ("Speaker", 0);
		extra->addSubAttributes ("Connections", older.detach ());
		auto notAPath = adoptPtr (new FAttributes);
		notAPath->setText16 ("PortId", u"system:capture_1");
		notAPath->setInt ("Speaker", 0);
		extra->addSubAttributes ("Connections", notAPath.detach ());
		set->addSubAttributes ("Busses", extra.detach ());
		for (uint8_t mode : {0, 1, 2, 8})
		{
			const uint8_t withKind = mode | (inputs ? 4 : 0);
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, withKind);
			if (mode & 2)
				FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
			else
				FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (*set);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
		// The binary channel list: a count, then each channel's body.
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, 16 | (inputs ? 4 : 0));
		FNewArchive writer (&stream, true);
		const int32 count = inputs ? scene.mixer->getInputChannelCount () : scene.mixer->getOutputChannelCount ();
		stream.writeInt32 (count);
		for (int32 i = 0; i < count; i++)
			(inputs ? scene.mixer->getInputChannel (i) : scene.mixer->getOutputChannel (i))->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace busconfiguration_fuzz

VD_FUZZ_TARGET (busconfiguration, busconfiguration_fuzz::fuzzOne, busconfiguration_fuzz::writeSeeds)
