#include "live/vxprogramseams.h"

#include "app/project/projectio.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "editors/devices/paliasportcontroller.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "editors/tracklist/ptracklist.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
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
#include <string_view>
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
	ToldPlaceJudge toldPlace = nullptr;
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

/** Where a told text belongs: a recording its disk stopped tells its
 * abort, then the takes that wait for room (or were written again or lost
 * at the stop), then the stop's save that failed on the same disk. Its
 * texts tell one alert, in that order, whichever came first; any other
 * text has a cause of its own (none), and waits its turn. By the translated
 * literals' beginnings (up to their detail). */
ToldPlace seamsToldPlace (const std::u16string& text)
{
	struct Literal
	{
		const char8* literal;
		int32 rank;
	};
	static constexpr Literal kStop[] = {
	    {KPXRecorder::kDiskFullMessage, 0},
	    {KPXRecorder::kDiskFullStopQueuedMessage, 0},
	    {KpxChannelRecord::kDiskWriteErrorMessage, 0},
	    {KPXRecorder::kUnfinishedTakeMessage, 1},
	    {KPXRecorder::kUnfinishedTakesMessage, 1},
	    {KPXRecorder::kRemovedFolderNoRoomMessage, 1},
	    {KPXRecorder::kRemovedFolderLostMessage, 1},
	    {KPXRecorder::kRemovedFolderMessage, 1},
	    {kProjectSaveFailedMessage, 2},
	};
	for (const Literal& each : kStop)
	{
		const char16* translated = seamsTr (each.literal);
		std::u16string_view start = translated ? translated : u"";
		start = start.substr (0, start.find (u"%s"));
		while (!start.empty () && (start.back () == u'\n' || start.back () == u' '))
			start.remove_suffix (1);
		if (!start.empty () && text.starts_with (start))
			return {"recording stopped by its disk", each.rank};
	}
	// The audio device gone, and back: a server started again while the
	// gone alert waits for its answer says so in that alert (one alert, the
	// end first), not in a second one after it.
	const std::u16string_view start = PTiroxManager::kDeviceTextStart;
	if (text.starts_with (start))
	{
		const std::u16string_view rest = std::u16string_view (text).substr (start.size ());
		if (rest.find (PTiroxManager::kDeviceGoneDuringTake) != std::u16string_view::npos ||
		    rest.find (PTiroxManager::kDeviceRemoved) != std::u16string_view::npos)
			return {"audio device away", 0};
		if (rest.ends_with (PTiroxManager::kDeviceBack))
			return {"audio device away", 1};
	}
	return {};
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
	// What a recording's stop on its disk tells comes in one alert, the
	// abort first; other texts wait their turn.
	before.toldPlace = setToldPlaceJudge (&seamsToldPlace);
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
	setToldPlaceJudge (before.toldPlace);
	PTrackListCollection::channelOfTrack () = std::move (before.channelOfTrack);
	// The registry and the manager keep no previous dialog: none is
	// installed before ours.
	PPortRegistry::setMissingPortsDialog (nullptr, nullptr);
	PTiroxManager::setRemovedDeviceDialog (nullptr, nullptr);
	KpxIOBusMatrixInformer::setRoutingOwner (nullptr);
}
