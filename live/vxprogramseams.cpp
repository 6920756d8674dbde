#include "live/vxprogramseams.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "editors/devices/paliasportcontroller.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "editors/tracklist/ptracklist.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "editors/audiosystem/ptiroxunpluggeddialog.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"
#include "pool/pmissingfilespanel.h"
#include "pool/pmissingfileswindow.h"
#include "pool/ppoolconvertoptionsdialog.h"
#include "pool/ppool.h"
#include "ui/app/ualert.h"
#include "components/applicationservices.h"

#include <functional>
#include <utility>
#include <vector>

namespace
{

struct SeamsBefore
{
	bool installed = false;
	PPool::InsertTarget insertTarget = nullptr;
	PPool::MissingFilesRunner missingFiles = nullptr;
	PPool::ConvertOptionsRunner convertOptions = nullptr;
	PStudio::AlertFunction studioAlert = nullptr;
	KPXMixerDevice::RefusalTeller mixerRefusal = nullptr;
	std::function<PMixerChannel* (MEvent*)> channelOfTrack;
};

SeamsBefore& seamsBefore ()
{
	static SeamsBefore before;
	return before;
}

const char16* seamsTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

/** The pool's "Insert": the main window when it shows the pool's project
 * (its project view's arrange controller inserts the clips); else the clips
 * stay in the pool. */
void seamsInsertIntoProjectWindow (MRoot& root, FMessage* message)
{
	PVeloraLiveApplication* application = PVeloraLiveApplication::current ();
	VXMainController* main = application ? application->getMainController () : nullptr;
	if (main && main->getCurrentRoot () == &root)
		main->handleMessage (message);
}

void seamsStudioAlert (const String& format, const String& argument)
{
	String text;
	text.formatWide (format.text16 (), argument.text16 ());
	runAlert (text.text16 (), 0, seamsTr ("OK"));
}

} // namespace

void VXProgramSeams::install ()
{
	SeamsBefore& before = seamsBefore ();
	if (before.installed)
		return;
	before.installed = true;
	before.insertTarget = PPool::setInsertTarget (&seamsInsertIntoProjectWindow);
	before.missingFiles = PPool::setMissingFilesRunner (&PMissingFilesWindow::run);
	before.convertOptions = PPool::setConvertOptionsRunner (&PPoolConvertOptionsDialog::run);
	before.studioAlert = PStudio::setAlertFunction (&seamsStudioAlert);
	// A settings load the recording refuses is told as the program's other
	// refusals are: in their notice, which leaves the stop key its take.
	before.mixerRefusal = KPXMixerDevice::setRecordingRefusalTeller (&PVeloraLiveApplication::tellRefusedWhileRecording);
	PPortRegistry::setMissingPortsDialog (&PAliasPortController::runMissingPortsDialog, nullptr);
	PTiroxManager::setRemovedDeviceDialog (&PTiroxUnpluggedDialogController::runRemovedDeviceDialog, nullptr);
	// The mixer follows the track lists' selection: each audio track's
	// channel.
	before.channelOfTrack = std::exchange (PTrackListCollection::channelOfTrack (), [] (MEvent* track) -> PMixerChannel* {
		return VXMainController::channelOfTrack (track);
	});
	// The port handler owns the buses: the connections window shows them
	// and says where their ports are chosen.
	KpxIOBusMatrixInformer::setRoutingOwner (
	    seamsTr ("In this edition the inputs and outputs follow the audio interface's ports in order: choose the "
	             "ports used and the output mode in Settings, under Ports."));
}

void VXProgramSeams::remove ()
{
	SeamsBefore& before = seamsBefore ();
	if (!before.installed)
		return;
	before.installed = false;
	PPool::setInsertTarget (before.insertTarget);
	PPool::setMissingFilesRunner (before.missingFiles);
	PPool::setConvertOptionsRunner (before.convertOptions);
	PStudio::setAlertFunction (before.studioAlert);
	KPXMixerDevice::setRecordingRefusalTeller (before.mixerRefusal);
	PTrackListCollection::channelOfTrack () = std::move (before.channelOfTrack);
	// The registry and the manager keep no previous dialog: none is
	// installed before ours.
	PPortRegistry::setMissingPortsDialog (nullptr, nullptr);
	PTiroxManager::setRemovedDeviceDialog (nullptr, nullptr);
	KpxIOBusMatrixInformer::setRoutingOwner (nullptr);
}
