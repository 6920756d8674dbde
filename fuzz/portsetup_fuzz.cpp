// The settings file "Port Setup" read from crafted bytes: the XML attribute
// document (root "PortSetup") with its remembered settings of "system" ports
// and the user's ID mappings, applied to the port registry, then used as the
// program uses them: a port registered under a remembered ID takes its
// settings, a missing ID resolves through a mapping (mappings may chain or
// loop), and the setup is written again.
//
// Input: the document's bytes. The registry's setup is emptied afterwards.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace portsetup_fuzz {

constexpr const char8* kRootName = "PortSetup";

/** A port of the device layer's kind, whose settings the registry keeps. */
class SystemPort : public PMultiOutput
{
public:
	SystemPort (const char8* name) : PMultiOutput (nullptr, name) {}
	SystemPort* clone () const override { return new SystemPort (*this); }
	const char8* getType () const override { return "audio"; }
	const char8* getKind () const override { return "system"; }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	std::vector<uint8_t> bytes (data, data + size);
	FMemoryStream stream (bytes.data (), static_cast<int64> (bytes.size ()));
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		if (!reader.readSet (kRootName, *document))
			return 0;
	}
	registry->applyPortSetup (*document);
	{
		// Ports named by the remembered settings and mappings come and go.
		auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
		// Mappings may chain and loop: every source and destination is
		// resolved, the walk must end.
		for (int32 i = 0; i < registry->countIDMappings (); i++)
		{
			String id (registry->mappingAt (i)->sourceID);
			registry->findOrResolvePort (id);
			String destination (registry->mappingAt (i)->destinationID);
			registry->findMappedPort (destination);
		}
		auto* port = new SystemPort ("In 1");
		device->addOutput (port, true);
		String text;
		port->getDisplayName (text);
		vdfuzz::exercise (port);
		FAttributes again;
		registry->makePortSetup (again);
		FMemoryStream written;
		FXmlArchive (&written, FXmlArchive::kWrite).writeSet (kRootName, again);
	}
	registry->clearPortSetup ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	{
		auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
		auto* port = new SystemPort ("In 1");
		device->addOutput (port, true);
		port->setUserName (u"Vocal \u00E9");
		port->setVisible (false);
		registry->storePortSettings (port);
		registry->addIDMapping (String ("I|Old|In 1"), String ("I|Card|In 1"));
		registry->makePortSetup (*document);
	}
	registry->clearPortSetup ();
	FMemoryStream stream;
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *document);
	seeds.push_back (vdfuzz::bytesOf (stream));

	// Mappings that chain (A to B to the card) and loop (X to Y to X).
	auto chained = IPtr<FAttributes>::adopt (new FAttributes);
	registry->addIDMapping (String ("I|Old|A"), String ("I|Old|B"));
	registry->addIDMapping (String ("I|Old|B"), String ("I|Card|In 1"));
	registry->addIDMapping (String ("I|Old|X"), String ("I|Old|Y"));
	registry->addIDMapping (String ("I|Old|Y"), String ("I|Old|X"));
	registry->makePortSetup (*chained);
	registry->clearPortSetup ();
	FMemoryStream loops;
	FXmlArchive (&loops, FXmlArchive::kWrite).writeSet (kRootName, *chained);
	seeds.push_back (vdfuzz::bytesOf (loops));
}

} // namespace portsetup_fuzz

VD_FUZZ_TARGET (portsetup, portsetup_fuzz::fuzzOne, portsetup_fuzz::writeSeeds)
