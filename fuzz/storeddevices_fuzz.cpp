// The studio's stored data read from crafted bytes, as a project or the
// settings hand them over: the first byte chooses the form.
//   0: a project's older binary device data (count, then ID and body per
//      entry), read into a studio with a stored device "Mixer" and then
//      written in the attribute form;
//   1: a project's attribute form (XML document, root "Devices"), read and
//      written again (absent devices' state kept);
//   2: the saved device list, attribute form (root "StudioSetup"), and
//   3: its older binary form (a count and class names).
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace {

constexpr const char8* kProjectRoot = "Devices";
constexpr const char8* kSetupRoot = "StudioSetup";

void writeBack (PStudio& studio)
{
	FAttributes again;
	studio.writeStoredDevicesToAttributes (again);
	FMemoryStream written;
	FXmlArchive (&written, FXmlArchive::kWrite).writeSet (kProjectRoot, again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	std::vector<uint8_t> bytes (data + 1, data + size);
	FMemoryStream stream (bytes.data (), static_cast<int64> (bytes.size ()));
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	auto* mixer = new PDevice ("Mixer", u"Mixer");
	studio->addDevice (mixer, PStudio::kFixed | PStudio::kStoredWithProject);
	switch (data[0] % 4)
	{
		case 0:
		{
			FSimpleArchive reader (&stream, false);
			studio->readStoredDevicesFromArchive (reader);
			writeBack (*studio);
			break;
		}
		case 1:
		{
			auto document = IPtr<FAttributes>::adopt (new FAttributes);
			if (FXmlArchive (&stream, FXmlArchive::kRead).readSet (kProjectRoot, *document))
			{
				studio->readStoredDevicesFromAttributes (*document);
				writeBack (*studio);
				// A device of a kept entry's ID arrives and takes the state.
				studio->openDevices ();
				if (PMissingDeviceData* entry = studio->getMissingDevice (0))
					studio->addDevice (new PDevice (entry->getName ().text8 ()), PStudio::kStoredWithProject);
			}
			break;
		}
		case 2:
		{
			auto document = IPtr<FAttributes>::adopt (new FAttributes);
			if (FXmlArchive (&stream, FXmlArchive::kRead).readSet (kSetupRoot, *document))
			{
				PStudioSetup setup;
				setup.loadAttributes (*document);
				FAttributes again;
				setup.storeAttributes (again);
			}
			break;
		}
		default:
		{
			FSimpleArchive reader (&stream, false);
			PStudioSetup setup;
			setup.load (reader);
			break;
		}
	}
	studio->closeDevices ();
	studio->removeAllDevices ();
	return 0;
}

vdfuzz::Bytes tagged (uint8_t form, FMemoryStream& stream)
{
	vdfuzz::Bytes out = vdfuzz::bytesOf (stream);
	out.insert (out.begin (), form);
	return out;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	{
		FMemoryStream stream;
		FSimpleArchive archive (&stream, true);
		stream.writeInt32 (2);
		for (const char* id : {"Mixer", "Gone"})
		{
			writeStringToArchive (ConstString (id), archive);
			FMemoryStream body;
			PDevice device (id, u"Mixer");
			FSimpleArchive inner (&body, true);
			device.store (inner);
			body.store (archive);
		}
		seeds.push_back (tagged (0, stream));
	}
	{
		auto studio = IPtr<PStudio>::adopt (new PStudio);
		studio->setFlag (PStudio::kNoPortDescriptors, true);
		studio->addDevice (new PDevice ("Mixer", u"Mixer"), PStudio::kStoredWithProject);
		FAttributes project;
		auto kept = IPtr<FAttributes>::adopt (new FAttributes);
		kept->setInt ("Level", 3);
		project.addString8 ("StoredDevices", "Gone");
		project.setObject ("Gone", kept.detach (), true);
		studio->readStoredDevicesFromAttributes (project);
		FAttributes again;
		studio->writeStoredDevicesToAttributes (again);
		FMemoryStream stream;
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kProjectRoot, again);
		seeds.push_back (tagged (1, stream));
		studio->removeAllDevices ();
	}
	{
		PStudioSetup setup;
		setup.addItem (new PStudioSetupItem ("Device Class", "Synth"));
		setup.addItem (new PStudioSetupItem ("Remote Devices", "Controller"));
		FAttributes document;
		setup.storeAttributes (document);
		FMemoryStream stream;
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kSetupRoot, document);
		seeds.push_back (tagged (2, stream));
	}
	{
		FMemoryStream stream;
		FSimpleArchive archive (&stream, true);
		stream.writeInt32 (2);
		writeStringToArchive (ConstString ("Synth"), archive);
		writeStringToArchive (ConstString ("Sampler"), archive);
		seeds.push_back (tagged (3, stream));
	}
}

} // namespace

VD_FUZZ_TARGET (storeddevices, fuzzOne, writeSeeds)
