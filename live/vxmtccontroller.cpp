/*
 * Links a switch value to the studio's time-code reader and moves the project start to the time
 * that reader receives. The controller finds the reader once, at construction, and copies its
 * monitoring state into the switch; later changes travel the other way, from the switch through
 * updateFrom to the reader. The free function looks the reader up anew on each call, so it needs
 * no controller.
 */
#include "live/vxmtccontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "devices/studio/pstudio.h"
#include "editors/transport/transportdevice.h"
#include "midi/sync/tmtcreader.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/tgtransport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/uvalue.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

MetaClass VXMtcController::metaClass (
    "VXMtcController", [] () -> FUnknown* { return static_cast<CmObject*> (new VXMtcController); }, nullptr,
    &FController::metaClass, 0);

TMtcReader* VXMtcController::findReader ()
{
	PStudio* studio = PStudio::current ();
	return studio ? dynamic_cast<TMtcReader*> (studio->findDeviceById (kReaderName)) : nullptr;
}

VXMtcController::VXMtcController () : values (new UValueContainer), reader (findReader ())
{
	values->addBoolValue (this, kEnableTag, "enableMTC");
	values->setIntValue (kEnableTag, reader && reader->isMonitoring () ? 1 : 0);
}

// The copy gets a container of its own because each destructor releases one; the reader is
// borrowed, so sharing the pointer is enough.
VXMtcController::VXMtcController (const VXMtcController& other)
: FController (other), values (new UValueContainer (*other.values)), reader (other.reader)
{
}

VXMtcController::~VXMtcController ()
{
	values->release ();
}

UValue* VXMtcController::findValue (const char8* name)
{
	if (name && reader && std::strcmp (name, "receivingTimecode") == 0)
		return reader->getValueByPath ("receivingTimecode");
	return values->findValue (name);
}

void VXMtcController::updateFrom (CmObject* sender, int32 message)
{
	// The sender is matched by identity, so a change of any other value never reaches the reader.
	if (message != UValueFlags::kValueChanged || !reader || sender != static_cast<CmObject*> (values->findValueByTag (kEnableTag)))
		return;
	reader->setMonitor (values->getIntValue (kEnableTag) > 0);
}

bool syncProjectStartToTimecode (bool queryOnly, bool force)
{
	MProject* projects = MProject::instance ();
	MRoot* root = projects ? projects->getRoot () : nullptr;
	auto* document = root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
	TMtcReader* reader = VXMtcController::findReader ();
	if (!document || !reader || !document->getArrangeSetup ())
		return false;
	// Force skips only the lock check; the document, its setup and the reader are still required.
	if (!force && reader->getState () != TMtcReader::kLocked)
		return false;
	if (queryOnly)
		return true;

	// A code may land between the reads: two equal reads are taken as they
	// are, else a third read 7 ms on.
	double position = reader->getReceivedSeconds ();
	std::this_thread::sleep_for (std::chrono::milliseconds (7));
	if (reader->getReceivedSeconds () != position)
	{
		std::this_thread::sleep_for (std::chrono::milliseconds (7));
		position = reader->getReceivedSeconds ();
	}
	// The code read is the time of day the project start takes (the
	// transport device's time-code offset is that project start itself).

	const TTime start (secondsDomain, position);
	PArrangeSetup* setup = document->getArrangeSetup ();
	// The distance counts in both directions: with code at 10.0 s, a start of 10.1 s stays, while
	// 10.3 s or 9.7 s becomes 10.0 s.
	if (std::fabs (setup->start.seconds () - position) >= kTimecodeStartTolerance)
	{
		setup->start = start;
		if (TransportDevice* transportDevice = TransportDevice::instance ())
			transportDevice->setProjectStart (start);
		document->postChange ();
	}
	// True also when the start was close enough to stay, so the result does not tell whether it
	// moved.
	return true;
}
