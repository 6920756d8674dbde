// The studio's stored data read from crafted bytes, as a project or the
// settings hand them over: the first byte chooses the form.
//   0: a project's older binary device data (count, then ID and body per
//      entry), read into a studio with a stored device "Mixer" and then
//      written in the attribute form;
//   1: a project's attribute form (XML document, root "Devices"), read and
//      written again (absent devices' state kept);
//   2: the saved device list, attribute form (root "StudioSetup"), and
//   3: its older binary form (a count and class names);
//   4: a host preset bank's binary form and
//   5: its attribute form (root "PresetBank"), each written again.
// Host banks look for their lists below a settings folder that does not
// exist, so nothing outside is read or written.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/presets/phostpresets.h"
#include "devices/studio/pstudio.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"
#include "storage/sysfolders.h"

#include <string>
#include <vector>

namespace storeddevices_fuzz {

constexpr const char8* kProjectRoot = "Devices";
constexpr const char8* kSetupRoot = "StudioSetup";
constexpr const char8* kBankRoot = "PresetBank";
constexpr const char* kNoFolder = "/nonexistent/vd-fuzz-settings";

void useBank (PHostPresets& bank)
{
	bank.countAllPresets ();
	int32 local = 0;
	bank.findBankOfPreset (0, local);
	FAttributes again;
	bank.storeAttributes (again);
	FMemoryStream written;
	FSimpleArchive writer (&written, true);
	bank.store (writer);
}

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
	const uint8_t form = data[0] % 6;
	if (form >= 4)
	{
		SysFolders::setOverride (SysFolders::kPreferences, kNoFolder);
		auto bank = IPtr<PHostPresets>::adopt (new PHostPresets);
		if (form == 4)
		{
			FSimpleArchive reader (&stream, false);
			if (bank->load (reader))
				useBank (*bank);
		}
		else
		{
			auto document = IPtr<FAttributes>::adopt (new FAttributes);
			if (FXmlArchive (&stream, FXmlArchive::kRead).readSet (kBankRoot, *document) &&
			    bank->loadAttributes (*document))
				useBank (*bank);
		}
		bank = nullptr;
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		return 0;
	}
	switch (form)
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
		// The mixer's body cut to its half, so that its load fails: the
		// entry after it is still read.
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
			if (std::string (id) == "Mixer")
				body.setSize (body.getSize () / 2);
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
	{
		SysFolders::setOverride (SysFolders::kPreferences, kNoFolder);
		auto bank = IPtr<PHostPresets>::adopt (new PHostPresets (u"Strip", "Strip", 2));
		FMemoryStream binary;
		{
			FSimpleArchive writer (&binary, true);
			bank->store (writer);
		}
		seeds.push_back (tagged (4, binary));
		FAttributes document;
		bank->storeAttributes (document);
		FMemoryStream xml;
		FXmlArchive (&xml, FXmlArchive::kWrite).writeSet (kBankRoot, document);
		seeds.push_back (tagged (5, xml));
		bank = nullptr;
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
	}
}

} // namespace storeddevices_fuzz

VD_FUZZ_TARGET (storeddevices, storeddevices_fuzz::fuzzOne, storeddevices_fuzz::writeSeeds)
