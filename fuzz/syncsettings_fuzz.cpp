// The synchronisation settings from crafted bytes: an attribute set (bit 1:
// XML, else binary) taken as the settings group "Transport" that the
// synchronisation setup and the transport device read: the time-code
// source, machine control and slave names, the lock, drop-out and inhibit
// times, the flags, the MTC offset and the two send-port lists
// ("MTCSendPorts", "MCLSendPorts", read through the port registry). The
// dialog is made on a device made from them, its values checked against
// their ranges, its send-port lists made, a choice changed, and the dialog
// cancelled: the group must come back as it was, byte for byte.
//
// Input: one mode byte (bit 0 big-endian), then the bytes.
#include "attributesetinput.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/ports/pportregistry.h"
#include "editors/transport/pmidiportselector.h"
#include "editors/transport/transportdevice.h"
#include "editors/transport/tsyncdialog.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace syncsettings_fuzz {

std::string groupBytes (FDefaults& group)
{
	FAttributes a;
	group.storeAttributes (a);
	FMemoryStream stream;
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Transport", a);
	return std::string (reinterpret_cast<const char*> (stream.getData ()), size_t (stream.getSize ()));
}

void checkRange (TSyncDialog& dialog, const char8* name, int32 low, int32 high)
{
	UValue* value = dialog.findValue (name);
	if (!value || value->getValue () < low || value->getValue () > high)
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	IPtr<UpdateHandler> own;
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	IPtr<TGTransport> transport;
	if (!TGTransport::current ())
		transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, "Transport", *set);
	FDefaultPool::instance ().removeGroup ("Transport", 0);
	FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, true);
	if (!group)
		return 0;
	group->loadAttributes (*set);
	std::vector<PPort*> ports;
	for (const char8* key : {"MTCSendPorts", "MCLSendPorts"})
	{
		ports.clear ();
		PPortRegistry::instance ()->loadPortList (ports, "Transport", key);
	}
	{
		auto device = adoptPtr (new TransportDevice);
		if ((device->getLockValue () & 1) != 0 || device->getLockValue () < 0 || device->getLockValue () > 200)
			std::abort ();
		const std::string before = groupBytes (*group);
		auto dialog = adoptPtr (new TSyncDialog (device.get ()));
		const std::pair<int32, int32> groups[] = {{TSyncDialog::kSourceNone, TSyncDialog::kSourcePacelink},
		                                          {TSyncDialog::kMachineNone, TSyncDialog::kMachinePacelink},
		                                          {TSyncDialog::kSlaveNone, TSyncDialog::kSlavePacelink}};
		for (const auto& [first, last] : groups)
		{
			int32 on = 0;
			for (int32 tag = first; tag <= last; ++tag)
				if (UValue* v = dialog->findValueByTag (tag); v && v->getValue () != 0)
					++on;
			if (on != 1)
				std::abort (); // exactly one choice of each group
		}
		// The dialog's send-port lists read the stored lists as their views
		// do: what they show as chosen is one of the ports they list.
		for (bool clock : {false, true})
		{
			PMidiPortSelectionDef* list = dialog->getSendPorts (clock, true);
			if (!list || list->chosenPorts ().size () > size_t (list->countPorts ()))
				std::abort ();
			list->toggle (list->countPorts ()); // no such row: nothing changes
			if (list->wasEdited ())
				std::abort ();
		}
		checkRange (*dialog, "synclockframes", 0, 200);
		checkRange (*dialog, "syncdropoutframes", 3, 1000);
		checkRange (*dialog, "syncinhibitmsecs", 0, 2000);
		if (auto* offset = FCast<TTimeValue> (dialog->findValue ("MtcTimecodeOffset")))
			if (!std::isfinite (offset->getSeconds ()))
				std::abort ();
		dialog->findValue ("syncnone")->setValueAndNotify (1);
		dialog->findValue ("synclockframes")->setValueAndNotify (11);
		dialog->close (false);
		if (groupBytes (*group) != before)
			std::abort ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	FDefaultPool::instance ().removeGroup ("Transport", 0);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<UpdateHandler> own;
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	FDefaultPool::instance ().removeGroup ("Transport", 0);
	TSyncDialog::declareDefaults ();
	FDefaults* group = FDefaultPool::instance ().findGroup ("Transport", 0, true);
	group->setString8 ("TimecodeSource", "MTC Reader");
	group->setString8 ("MachineControl", "MMC Master");
	group->setString8 ("MachineSlave", "MIDI");
	group->setFloat ("MtcTimecodeOffset", 3600.5);
	group->setInt ("LockFrames", 5);
	std::vector<PPort*> none;
	PPortRegistry::instance ()->storePortList (none, "Transport", "MTCSendPorts");
	FAttributes a;
	group->storeAttributes (a);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Transport", a));
	FDefaultPool::instance ().removeGroup ("Transport", 0);
}

} // namespace syncsettings_fuzz

VD_FUZZ_TARGET (syncsettings, syncsettings_fuzz::fuzzOne, syncsettings_fuzz::writeSeeds)
