// Stored buses from project files: a bus read from crafted bytes in its
// binary form or as an XML attribute document (with child buses), then
// used as the engine uses it: copied, shaped, resolved and processed
// without senders, and stored again. Device buses also read their stored
// connections (port IDs, or the older entries that name a device and a port
// index); ports they name that are missing get alias ports in the port
// registry, which go again once the bus is gone.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 a device
// input bus, bit 3 a device output bus), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/testsupport/busbinaryform.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

namespace busforms_fuzz {

constexpr const char8* kRootName = "Bus";

void use (KpxOpBus& bus)
{
	auto copy = IPtr<KpxOpBus>::adopt (bus.clone ());
	bus.getConnectionCount ();
	bus.getSenderAt (0);
	for (int32 i = 0; i < bus.getChildBusCount (); i++)
		bus.containsBus (bus.getChildBus (i));
	KpxBufferPool pool;
	pool.prepare (16, 0, false);
	bus.setBlockSize (16, 16);
	bus.resolveBuffers (&pool);
	bus.clearOutputs ();
	bus.exceedsLevel (0.5f);
	FAttributes again;
	bus.storeAttributes (again);
	vdfuzz::exerciseSet (again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	// Loading moves the process-wide bus-ID counter, and the kernels are the
	// program's: both are put back afterwards.
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	{
		auto bus = IPtr<KpxOpBus>::adopt (
		    (mode & 4) ? static_cast<KpxOpBus*> (new KpxOpTiroxInputBus)
		               : (mode & 8) ? static_cast<KpxOpBus*> (new KpxOpTiroxOutputBus) : new KpxOpBus);
		if (mode & 2)
		{
			auto record = IPtr<FAttributes>::adopt (new FAttributes);
			{
				FXmlArchive reader (&stream, FXmlArchive::kRead);
				reader.readSet (kRootName, *record);
			}
			bus->loadAttributes (*record);
		}
		else
		{
			FNewArchive archive (&stream, false);
			bus->load (archive);
		}
		use (*bus);
	}
	// Alias ports left without connections leave the registry.
	FMessenger::instance ()->dispatchPending ();
	KpxOpBus::setBusIdCounter (counter);
	if (madePrimitives)
		stopPrimitiveModules ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	using namespace SpeakerType;
	EngineTest::BusForm form;
	form.busId = 1000012;
	form.busType = 14;
	form.input = {kLeft, kRight, kCenter, kLfe, kLeftSurround, kRightSurround};
	form.output = form.input;
	form.name = "Group";
	EngineTest::BusForm child;
	child.input = {kLeft, kRight};
	child.output = child.input;
	child.name = "";
	child.tail = {0, 7};
	form.children = {child, child};
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		EngineTest::writeBusForm (writer, form);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	const int32 counter = KpxOpBus::getBusIdCounter ();
	{
		KpxOpBus bus ("Group", 14);
		ASpeakerArrangement surround (ASpeakerArrangement::k51);
		bus.applyArrangements (surround, surround);
		ASpeakerArrangement front;
		front.appendSpeaker (kLeft);
		front.appendSpeaker (kRight);
		bus.createChildBus ("front", front);
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		bus.storeAttributes (*record);
		const uint8_t xmlMode = 2;
		FMemoryStream stream;
		stream.writeRaw (&xmlMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *record);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	// Device buses with their connections: the older binary entries, the
	// port IDs and the older attribute entries.
	EngineTest::BusForm device;
	device.busType = 10;
	device.input = device.output = {kLeft, kRight};
	device.name = "In";
	{
		const uint8_t deviceMode = 4;
		FMemoryStream stream;
		stream.writeRaw (&deviceMode, 1);
		FNewArchive writer (&stream, true);
		EngineTest::writeBusForm (writer, device);
		EngineTest::writeLegacyPins (writer, {{4, 3, 0, "device-uid"}, {3, 1, 1, nullptr}});
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		KpxOpTiroxOutputBus bus ("Main");
		ASpeakerArrangement stereo;
		stereo.appendSpeaker (kLeft);
		stereo.appendSpeaker (kRight);
		bus.applyArrangements (stereo, stereo);
		for (bool older : {false, true})
		{
			auto record = IPtr<FAttributes>::adopt (new FAttributes);
			bus.KpxOpBus::storeAttributes (*record);
			if (older)
			{
				auto entry = IPtr<FAttributes>::adopt (new FAttributes);
				entry->setInt ("Device Port Index", 2);
				entry->setInt ("Speaker Index", 1);
				entry->storeObject ("Speaker Arrangement", &stereo);
				entry->setString ("Audio Device UID", String ("device-uid"));
				record->addSubAttributes ("Connections", entry.detach ());
			}
			else
			{
				record->addString8 ("Connections", "O|Card|Out 1");
				record->addString8 ("Connections", "");
			}
			const uint8_t xmlMode = 2 | 8;
			FMemoryStream stream;
			stream.writeRaw (&xmlMode, 1);
			FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *record);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	}
	KpxOpBus::setBusIdCounter (counter);
}

} // namespace busforms_fuzz

VD_FUZZ_TARGET (busforms, busforms_fuzz::fuzzOne, busforms_fuzz::writeSeeds)
