// The transport device's stored forms and its "Transport" settings read
// from crafted bytes: the binary form (mode bit 2), or an attribute set
// (bit 1: XML, else binary) taken as the device's attribute form and as the
// settings group the device reads when it is made and opened. Then the
// device is stored again both ways.
//
// Input: one mode byte (bit 0 big-endian), then the bytes.
#include "attributesetinput.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/transport/transportdevice.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "transport/tgtransport.h"

#include <vector>

namespace transportdevice_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	IPtr<TGTransport> transport;
	if (!TGTransport::current ())
		transport = IPtr<TGTransport>::adopt (new TGTransport);
	{
		IPtr<TransportDevice> device;
		if (in.mode & 4)
		{
			device = IPtr<TransportDevice>::adopt (new TransportDevice);
			FNewArchive archive (&in.stream, false);
			device->load (archive);
		}
		else
		{
			auto set = IPtr<FAttributes>::adopt (new FAttributes);
			vdfuzz::readModeSet (in, "Transport", *set);
			if (FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, true))
				group->loadAttributes (*set);
			device = IPtr<TransportDevice>::adopt (new TransportDevice);
			device->readSettings ();
			device->loadAttributes (*set);
			FDefaultPool::instance ().removeGroup ("Transport", 0);
		}
		FMemoryStream out;
		FNewArchive writer (&out, true);
		device->store (writer);
		FAttributes attributes;
		device->storeAttributes (attributes);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<TGTransport> transport;
	if (!TGTransport::current ())
		transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	device->setCycleSeconds (2, 6);
	device->setPreRollSeconds (1.5);
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, 4);
		FNewArchive archive (&stream, true);
		device->store (archive);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	device->storeAttributes (*set);
	set->setInt ("TimeType", 3);
	set->setInt ("LockFrames", 4);
	set->setInt ("machallowcycle", 0);
	set->setInt ("RecordMode", 7);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Transport", *set));
}

} // namespace transportdevice_fuzz

VD_FUZZ_TARGET (transportdevice, transportdevice_fuzz::fuzzOne, transportdevice_fuzz::writeSeeds)
