// Device ports from project and settings files: a port read from crafted bytes
// in its binary form (inside a project's object archive) or its settings read
// from an XML attribute document ("Port Setup"), then named, identified,
// queried and stored again, while it stays connected to a peer.
//
// The XML form also feeds a port descriptor (what a project keeps of a
// connected port), which is matched against the port and stored again, and
// its "PortDescriptors" list the registry's project descriptors.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML settings form), then
// the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportregistry.h"
#include "devices/ports/pportquery.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace portforms_fuzz {

constexpr const char8* kRootName = "PortSetup";

void use (PPort& port)
{
	String text;
	port.getDisplayName (text);
	port.getDisplayNameText ();
	PPortID id;
	if (port.getPortID (id))
	{
		String part;
		portIDDevicePart (id, part);
		portIDPortPart (id, part);
	}
	PPortQuery query (PPortQuery::kBothDirections, "audio");
	query.visibility = PPortQuery::kAnyVisibility;
	query.requireKinds ("system").excludeKinds ("alias");
	query.matches (&port);
	FAttributes settings;
	port.storeSettings (settings);
	FMemoryStream again;
	FNewArchive writer (&again, true);
	port.store (writer);
	vdfuzz::exercise (&port);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
	auto* port = new PMultiOutput (nullptr, "In 1");
	device->addOutput (port);
	auto peer = IPtr<PPort>::adopt (new PMultiInput (nullptr, "peer"));
	port->connectBoth (peer.get ());
	if (mode & 2)
	{
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *record);
		}
		port->loadSettings (*record);
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		if (descriptor->loadAttributes (*record))
		{
			descriptor->matches (port);
			FAttributes again;
			descriptor->storeAttributes (again);
			descriptor->setFromPort (port);
		}
		// A project's descriptor list read into the registry, then forgotten.
		PPortRegistry::instance ()->loadProjectDescriptors (*record);
		PPortRegistry::instance ()->clearProjectDescriptors ();
	}
	else
	{
		FNewArchive archive (&stream, false);
		port->load (archive);
	}
	use (*port);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
	auto* port = new PMultiOutput (nullptr, "In 1");
	device->addOutput (port);
	auto a = IPtr<PPort>::adopt (new PMultiInput (nullptr, "a"));
	auto b = IPtr<PPort>::adopt (new PInput (nullptr, u"b \u00E9"));
	port->connectBoth (a.get ());
	port->connectBoth (b.get ());
	port->setUserName (u"Vocal \u00E9");
	port->setVisible (false);
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		port->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	const uint8_t xmlMode = 2;
	auto record = IPtr<FAttributes>::adopt (new FAttributes);
	port->storeSettings (*record);
	PPortDescriptor descriptor;
	descriptor.setFromPort (port);
	descriptor.storeAttributes (*record);
	record->storeObjectInSubList ("PortDescriptors", &descriptor, true);
	FMemoryStream stream;
	stream.writeRaw (&xmlMode, 1);
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *record);
	seeds.push_back (vdfuzz::bytesOf (stream));
}

} // namespace portforms_fuzz

VD_FUZZ_TARGET (portforms, portforms_fuzz::fuzzOne, portforms_fuzz::writeSeeds)
