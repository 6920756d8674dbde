#include "live/pveloraliveapplication.h"

#include "components/hostbehaviour.h"

#include "editors/timeviews/paudioeventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/pveloraeventimagescheme.h"
#include "app/application/aboutscreenbuilder.h"
#include "ui/app/uaboutdialog.h"

#include "app/application/psequencerscheme.h"
#include "app/project/pappversion.h"
#include "app/project/projectfile.h"
#include "app/project/autosave.h"
#include "app/project/parrangement.h"
#include "components/fdefaults.h"
#include "components/applicationservices.h"
#include "core/fthread.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/valueformat.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "devices/mixer/pmixervaluesynchronizer.h"
#include "devices/studio/paudiodevice.h"
#include "devices/studio/pstudio.h"
#include "engine/devicelayer/jackdriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxtimebuffer.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/edit/geditcontroller.h"
#include "live/mediabrowserscheme.h"
#include "live/vxfeaturetable.h"
#include "live/vxaudioporthandler.h"
#include "live/vxmaincontroller.h"
#include "live/vxmtccontroller.h"
#include "live/vxprogramseams.h"
#include "live/vxprojectcommands.h"
#include "live/vxtakejournal.h"
#include "live/vxrecorddata.h"
#include "pool/ppool.h"
#include "live/vxrecordnamehandler.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/meterbitmapprovider.h"
#include "editors/meters/ppmtranslator.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/transport/transportdevice.h"
#include "live/vxsettingscontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PVeloraLiveApplication, &PSequencerApplication::metaClass, 1);

namespace {

const char16* liveTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

/** Tells once that the file named cannot be read and the open project
 * stays: the lead line, the file's name, the verdict. */
void tellOpenProjectStays (const char8* lead, FNPath& file)
{
	String name;
	file.getNameWithoutExtension (name, false);
	String text (liveTr (lead));
	text.append (u"\n");
	text.append (name);
	text.append (u"\n");
	text.append (liveTr ("The open project stays as it is."));
	runAlert (text.text16 (), 0);
}

/** Where the folder chooser of new projects starts ("Project Dir" of the
 * application's settings group). */
constexpr const char8* kLiveProjectDirKey = "Project Dir";
/** What the last unattended save at a termination reported (removed once
 * told). */
constexpr const char8* kTerminationReportKey = "Termination Report";
/** What the program had told and not shown yet when the system ended it
 * (an alert's texts closed unanswered, those waiting behind it), one
 * paragraph each; removed once told. */
constexpr const char8* kTerminationUntoldKey = "Termination Untold";
/** Set beside the report when the termination's save failed (its heading
 * says so). */
constexpr const char8* kTerminationUnsavedKey = "Termination Unsaved";

/** The splash and about texts: standard colour 3 ("Gray 10"), light on the
 * pictures' dark band. */
constexpr int32 kAboutTextColor = 3;

/** Inside the main window step: the port handler hears the port registry
 * and the buses are built from the audio ports. */
ONE_TIME_STARTUP (liveAudioPortSetup, "VXPortSetup", 100)
{
	if (UApplication* application = UApplication::getCurrent ())
		application->showStartupStatus (liveTr ("Audio Setup"));
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
	{
		ports->setListening (true);
		ports->updateBuses (true);
	}
	if (KpxProcessRoot* root = KpxProcessRoot::instance ())
		root->resumeAllPending ();
	return true;
}

} // namespace

PVeloraLiveApplication::PVeloraLiveApplication () : PSequencerApplication (kProductName)
{
	autoSaveEnabled = false;
	showSaveProgress = true;
	usePoolCacheFile = false;
	PSequencerScheme::afterSchemes () = [] { MediaBrowserScheme::instance (); };
	// Reloads under the play position are neither retried at the end of the
	// data nor cross-faded in this edition.
	crossfadeOnReloadBefore = KPXTimeBuffer::isCrossfadeOnReload ();
	KPXTimeBuffer::setCrossfadeOnReload (false);
	// A click in the empty part of the track rows locates the transport.
	// Both switches below are preferences: put back once the settings
	// were written, so that they store the user's choice, not the
	// framework's default.
	restoreAfterSettings ([previous = PTimeView::isLocateOnEmptyClick ()] { PTimeView::setLocateOnEmptyClick (previous); });
	PTimeView::setLocateOnEmptyClick (true);
	previousFollowFormat = PTimeScale::isFollowingGlobalDisplayFormat ();
	previousTimeGrid = PTimeView::isTimeGridShown ();
	// Fades are not edited in this edition: the waveforms still follow them.
	previousFadeEditingDisabled = PAudioEventImage::isFadeEditingDisabled ();
	PAudioEventImage::setFadeEditingDisabled (true);
	// A plain right click on the event area opens the context menu of the
	// edit commands; the tool popup comes with a modifier key held (the
	// preference "Popup Toolbox on right Click", off unless the user's
	// settings turn it on).
	restoreAfterSettings ([previous = isPopupToolboxOnRightClick ()] { setPopupToolboxOnRightClick (previous); });
	setPopupToolboxOnRightClick (0);
	// Waveforms in dark shades of the event colours.
	previousDataColorMode = getDataColorMode ();
	setDataColorMode (0);
	takeJournal = std::make_unique<VXTakeJournal> ();
	if (didStartupFail ())
		return;
	VXProgramSeams::install ();
	// Only the edition's own command table: the key commands are not read
	// from the settings, and other modules' tables are refused.
	GCommandManager& commands = GCommandManager::instance ();
	previousCommandFlags = commands.getFlags ();
	commands.setFlags (GCommandManager::kPersistent, false);
	commands.setFlags (GCommandManager::kLocked, true);
	// The skin's condition words of the edition.
	UIWizard& wizard = UIWizard::instance ();
	for (const char8* word : {"velora", "velora-live"})
		if (!wizard.isFlagDefined (word))
			wizard.addDefine (word);
}

PVeloraLiveApplication::~PVeloraLiveApplication ()
{
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		ports->setListening (false);
	if (recordListener)
		if (TGTransport* transport = TGTransport::current ())
		{
			transport->removeRecordListener (this);
			transport->stopClock ();
		}
	recordListener = false;
	if (editionTimer)
	{
		editionTimer->stop ();
		std::exchange (editionTimer, nullptr)->release ();
	}
	if (mtcController)
		if (TransportDevice* device = TransportDevice::instance ())
			device->removeController (mtcController.get ());
	mtcController = nullptr;
	recordNameHandler = nullptr;
	if (PSequencerScheme::afterSchemes ())
		PSequencerScheme::afterSchemes () = nullptr;
	MediaBrowserScheme::releaseInstance ();
	VXProgramSeams::remove ();
	KPXTimeBuffer::setCrossfadeOnReload (crossfadeOnReloadBefore);
	PAudioEventImage::setFadeEditingDisabled (previousFadeEditingDisabled);
	PTimeScale::setFollowGlobalDisplayFormat (previousFollowFormat);
	PTimeView::setTimeGridShown (previousTimeGrid);
	setDataColorMode (previousDataColorMode);
	if (installedEventScheme && peekEventImageScheme () == installedEventScheme)
		setEventImageScheme (nullptr);
	PSeqEventImageScheme::setLiveMode (previousLiveMode);
	GCommandManager::instance ().setFlags (GCommandManager::kLocked, (previousCommandFlags & GCommandManager::kLocked) != 0);
}

bool& PVeloraLiveApplication::startsTransportClock ()
{
	static bool starts = true;
	return starts;
}

PVeloraLiveApplication* PVeloraLiveApplication::current ()
{
	return dynamic_cast<PVeloraLiveApplication*> (UApplication::getCurrent ());
}

//------------------------------------------------------------------------
void PVeloraLiveApplication::initialize ()
{
	if (isQuitRequested ())
		return;
	// The port handler's output mode is kept with the settings.
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		FDefaultPool::instance ().addAutoSaver (ports);
	PSequencerApplication::initialize ();
	if (didStartupFail ())
		return;
	// Every editor shows the transport's display format; the edition's
	// time views draw the time grid (its event image scheme asks for it).
	PTimeScale::setFollowGlobalDisplayFormat (true);
	PTimeView::setTimeGridShown (true);
	// The edition's look of events: its colours, the sequencer's scheme in
	// its live mode.
	previousLiveMode = PSeqEventImageScheme::isLiveMode ();
	PSeqEventImageScheme::setLiveMode (true);
	installedEventScheme = new PVeloraEventImageScheme;
	setEventImageScheme (installedEventScheme);
	// Punching in switches a running cycle off; monitoring follows the
	// tape machine.
	if (TGTransport* transport = TGTransport::current ())
		transport->setCycleRecordAllowed (false);
	if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->setAutoMonitoringMode (KpxDeck::kTapemachineStyle);
	// The edition's feature table has no device panels: "Show Panel" and
	// the panels' commands are refused, their items disabled, and one
	// carried out by its key says why nothing opens.
	if (PStudio* studio = PStudio::current ())
		studio->setPanelsOffered (!isFeatureDisabled ("DEVICE_PANELS"),
		                          liveTr ("Device panels are not available in this edition."));
	installMeterColors ();
}

void PVeloraLiveApplication::installMeterColors ()
{
	MeterBitmapProvider* provider = MeterBitmapProvider::instance ();
	if (!provider || !PeakMeterTranslatorFast::instance ())
		return;
	// From the top: red over orange at -1 dB, orange over green at -18 dB,
	// green to the bottom.
	const float top = float (1.0 - meterLevelFromDb (1001, -1.0));
	const float middle = float (1.0 - meterLevelFromDb (1001, -18.0));
	auto* set = new CBreakPointSet (1001);
	set->append (new CDualColorBreakPoint (UColor (0xFFFF2F00u), UColor (0xFFFFA346u), 0, top));
	set->append (new CDualColorBreakPoint (UColor (0xFFFFA346u), UColor (0xFF4BE600u), 0, middle));
	set->append (new CDualColorBreakPoint (UColor (0xFF4BE600u), UColor (0xFF4BE600u), 0, 1.0f));
	provider->getDefinition ().addSet (set);
}

void PVeloraLiveApplication::createMixer ()
{
	PStudio* studio = PStudio::current ();
	if (!studio || KPXMixerDevice::getInstance ())
		return;
	// A first start prefers the JACK server's ports; without a server (or
	// libjack) the mixer opens the dummy driver quietly.
	PTiroxManager* manager = PTiroxManager::instance ();
	FDefaults* stored = FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, false);
	const char8* storedName = stored ? stored->getString8 ("DeviceName") : nullptr;
	jackWanted = manager && manager->hasDriver ("JACK") && (!storedName || String (storedName) == String ("JACK"));
	if (manager && !storedName && manager->hasDriver ("JACK"))
		manager->selectDevice ("JACK", true);
	// Hidden, fixed and stored with the project: the mix (the input and
	// output channels, the defaults, the rack) is saved and reopened with
	// it; a project without that state leaves the mixer as it is.
	auto* mixer = new KPXMixerDevice (KpxProcessRoot::instance ());
	if (!studio->addDevice (mixer, PStudio::kHiddenDevice | PStudio::kFixed | PStudio::kStoredWithProject))
		mixer->release ();
	else
	{
		mixer->registerPanels (studio); // none in this edition: the commands open its windows
		// "CPU Overload" is told while recording, when the user asked for it
		// ("Warn on Processing Overloads").
		mixer->setOverloadWarningQuery (&KPXMixerDevice::warnsOfOverloads);
		// A device that monitors in hardware (the dummy driver's matrix)
		// gives the mixer its direct-monitoring root now; the device setup's
		// "Direct Monitoring" switch hands the inputs to it.
		mixer->updateDirectMonitoringRoot ();
	}
	// The device new audio tracks are put on.
	if (!studio->findDeviceByClass ("PAudioTrackDevice"))
	{
		auto* audio = new PAudioTrackDevice;
		if (!studio->addDevice (audio, 0x102))
			audio->release ();
	}
}

void PVeloraLiveApplication::tellWhenJackIsMissing ()
{
	if (!jackWanted)
		return;
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* current = manager ? manager->getCurrentDevice () : nullptr;
	if (current && current->getLayerDevice () && String (current->getName ()) == String ("JACK"))
		return;
	// Once, over the main window, from the main loop's first pass. A server
	// that is there but wedged (it held the open past its limit) is told
	// as such: starting another would not help.
	if (Tirox::JackDriver::wasLastOpenUnanswered ())
		UController::postNotification (
		    liveTr ("The JACK server does not answer: the dummy driver was taken, and it records no outside audio. "
		            "Restart JACK, then choose it in Settings."));
	else
		UController::postNotification (
		    liveTr ("No JACK server is running: the dummy driver was taken, and it records no outside audio. Start "
		            "JACK, then choose it in Settings."));
}

void PVeloraLiveApplication::showAbout (bool asSplash)
{
	// A run that ends at start-up has nobody to see a splash screen, and
	// would only wait out its minimum time.
	if (getSplashWindow () || (asSplash && quitAfterStartup))
		return;
	IPtr<AboutScreenBuilder> builder =
	    adoptPtr (asSplash ? AboutScreenBuilder::forSplash (this) : AboutScreenBuilder::forAbout (this));
	if (!builder)
		return;
	builder->buildLinePos = Point (8, 40);
	builder->titlePos = Point (8, 22);
	builder->textColor = UColor (kAboutTextColor);
	builder->font = UFont (2, 12);
	// The credits on the picture's panel, above the two text lines.
	builder->creditsBand = Point (40, 172);
	IPtr<UBitmapResource> picture = adoptPtr (createSplashBitmap (asSplash));
	if (picture && picture->getWidth () > 0)
		builder->setPicture (picture.get ());
	const String title = asSplash ? String (getTitle ()) : builder->titleText;
	UAboutDialog* dialog = builder->createDialog ();
	if (!dialog)
		return;
	// Named in the window list and by the window manager: the program's
	// name for the splash screen, "About ..." for the about box.
	dialog->setTitle (title.text16 ());
	// An open window holds itself: closing gives up the reference it was
	// made with. The splash stays remembered until it closes; the about box
	// is forgotten once shown.
	dialog->open ();
	if (asSplash)
		setSplashWindow (dialog);
}

UBitmapResource* PVeloraLiveApplication::createSplashBitmap (bool splash)
{
	return new UBitmapResource (splash ? splashBitmapId : aboutBitmapId, nullptr);
}

void PVeloraLiveApplication::openMainWindow ()
{
	if (!didStartupFail ())
		createMixer ();
	PSequencerApplication::openMainWindow ();
	if (didStartupFail ())
		return;
	if (TGTransport* transport = TGTransport::current (); transport && !recordListener)
	{
		transport->addRecordListener (this);
		recordListener = true;
		// The transport's "Timer" thread ticks from now on (its commands,
		// punches and positions).
		if (startsTransportClock ())
			transport->startClock ();
	}
	// The takes are named from the record data; the transport panel binds
	// the time-code controller's values (no time-code source to start with).
	if (!recordNameHandler)
		recordNameHandler = adoptPtr (new VXRecordNameHandler (adoptPtr (new VXRecordData).get ()));
	if (!mtcController)
	{
		mtcController = adoptPtr (new VXMtcController);
		if (TransportDevice* device = TransportDevice::instance ())
			device->addController (mtcController.get ());
	}
	if (!editionTimer)
		editionTimer = createTimer (this, kTimerPeriodMs);
	// Events of grouped tracks correspond within half a second.
	if (MEditGroupHandler* groups = MEditGroupHandler::instance ())
		groups->setTolerance (0.5);
	int32 editMode = 0;
	if (FDefaults* edit = FDefaultPool::instance ().findGroup ("Edit", 0, false); edit && edit->getInt ("Global Edit Mode", editMode))
		setGlobalEditMode (editMode != 0);
	// The mixer's selected channels follow each other's edits from now on.
	setLinkMode (PMixerValueSynchronizer::kSelectedChannels);
	createMainWindow ();
	tellWhenJackIsMissing ();
	tellTerminationReport ();
}

void PVeloraLiveApplication::createMainWindow ()
{
	auto controller = adoptPtr (new VXMainController);
	IPtr<UBaseView> view = adoptPtr (UIWizard::current ().createTemplateView ("VXMainWindow", controller.get ()));
	if (!view)
		return;
	UWindow* window = view->setWindowType (UBaseView::kDocument, false, false);
	if (!window)
		return;
	window->setStyle (UWindow::kMenu, true);
	// The skin's "MenuBar" draws the application's menu bar atop the window
	// and makes it the window's; a skin without one leaves the bar to the
	// platform, so the menus are there in any case.
	if (!window->getMenuBar ())
		if (UController* ui = UController::instance ())
			window->setMenuBar (ui->getMenuBar ());
	if (UDesktop* desktop = UDesktop::instance ())
	{
		const Rect& area = desktop->getMainWorkArea ();
		if (!area.isEmpty ())
			window->setFrame (URect (area), true);
		desktop->setMainWindow (window);
	}
	controller->updateWindowTitle (window);
	window->open ();
}

bool PVeloraLiveApplication::openSettingsDialog ()
{
	// One dialog: the shown one comes to the front; one its close box only
	// hid is built anew over the current project and settings.
	if (UWindow* open = VXProjectCommands::frontToolWindow ("VXSettingsController"))
		return VXProjectCommands::takeKeys (open) != nullptr;
	IPtr<VXSettingsController> controller = adoptPtr (VXSettingsController::createForCurrentProject ());
	IPtr<UBaseView> view = adoptPtr (UIWizard::current ().createTemplateView ("VXSettingsDialog", controller.get ()));
	if (!view)
		return false;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* owner = desktop ? desktop->getMainWindow () : nullptr;
	return VXProjectCommands::takeKeys (view->setWindowType (UBaseView::kPanel, true, true, owner)) != nullptr;
}

VXMainController* PVeloraLiveApplication::getMainController () const
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->getMainWindow () : nullptr;
	return window ? dynamic_cast<VXMainController*> (window->getController ()) : nullptr;
}

bool PVeloraLiveApplication::isRecordingNow ()
{
	return KPXMixerDevice::isRecordingNow ();
}

namespace {
PVeloraLiveApplication::TakesLostAtQuit& takesLostAtQuitSource ()
{
	static PVeloraLiveApplication::TakesLostAtQuit source = &KPXRecorder::takesLostAtQuit;
	return source;
}
} // namespace

PVeloraLiveApplication::TakesLostAtQuit PVeloraLiveApplication::setTakesLostAtQuit (TakesLostAtQuit source)
{
	return std::exchange (takesLostAtQuitSource (), source ? source : &KPXRecorder::takesLostAtQuit);
}

void PVeloraLiveApplication::tellRefusedWhileRecording (const char16* text)
{
	tellHostNotice (kRecordingRefusalKey, text, true);
}

void PVeloraLiveApplication::closeRefusalOnceStopped ()
{
	// What the take refused holds no more once it ended: the notice goes
	// (the user may now do what it refused), never left for the next take
	// to seem to speak of. Looked at only while it shows.
	UWindow* refusal = findNotice (kRecordingRefusalKey);
	if (refusal && !isRecordingNow ())
		refusal->close ();
}

bool PVeloraLiveApplication::canQuit (bool forced)
{
	// Takes being kept elsewhere: the quit that asked for it goes on once
	// they are; another asked meanwhile (a termination too) waits.
	if (keepingTakes)
		return false;
	if (!forced && isRecordingNow ())
	{
		// Told after the refusal (a quit asked for from a menu or a key
		// returns first), and the recording goes on.
		tellRefusedWhileRecording (liveTr ("A recording is running. Stop it before you quit."));
		return false;
	}
	// Takes of a removed record folder waiting for room would go with the
	// program: asked about; a quit the system forces keeps them elsewhere.
	if (!forced && !askAboutWaitingTakes (true))
		return false;
	if (forced)
		keepWaitingTakes ();
	return PSequencerApplication::canQuit (forced);
}

namespace {

/** Whether the folder (or, where it is not there yet, the nearest folder
 * it would be made in) is one this program may write into on a disk with
 * room for the bytes and a margin. Nothing is made. */
bool folderHasRoom (std::filesystem::path folder, int64 bytes)
{
	std::error_code error;
	while (!std::filesystem::exists (folder, error) && folder.has_parent_path () && folder.parent_path () != folder)
		folder = folder.parent_path ();
	if (!std::filesystem::is_directory (folder, error))
		return false;
	// Asked as the pool asks a record folder: the file system layer's
	// answers (a volume that does not answer has no room here).
	String wide;
	wide.assignUtf8 (folder.string ().c_str ());
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFolder));
	FNFileSystem& files = FNFileSystem::instance ();
	uint64 freeBytes = 0;
	if (!files.isWritable (*native) || !files.getVolumeSpace (*native, &freeBytes, nullptr))
		return false;
	constexpr uint64 kMargin = uint64 (1) << 20;
	return freeBytes >= uint64 (bytes) + kMargin;
}

} // namespace

std::string PVeloraLiveApplication::folderToKeepTakesIn (int64 bytes)
{
	std::vector<std::filesystem::path> candidates;
	if (auto* document = dynamic_cast<PArrangement*> (getActiveDocument ()); document && document->getPath ())
	{
		char8 buffer[FNPath::kNativePathSize] = {};
		if (document->getPath ()->getNativePath (buffer))
			candidates.push_back (std::filesystem::path (buffer).parent_path () / kKeptTakesFolder);
	}
	if (IPtr<FNPath> settings = IPtr<FNPath>::adopt (FNPath::getWellKnownFolder (FNPath::kApplicationPreferences)))
	{
		char8 buffer[FNPath::kNativePathSize] = {};
		if (settings->getNativePath (buffer))
			candidates.push_back (std::filesystem::path (buffer) / kKeptTakesFolder);
	}
	for (const std::filesystem::path& folder : candidates)
		if (folderHasRoom (folder, bytes))
			return folder.string ();
	return {};
}

namespace {

/** "1.2 GB of 4.0 GB copied", "350.0 MB of 900.0 MB copied", in the
 * program's own byte sizes (formatByteSize with one decimal). */
String copiedOf (int64 copied, int64 bytes)
{
	String copiedText, bytesText;
	formatByteSize (copiedText, double (copied), 1, true);
	formatByteSize (bytesText, double (bytes), 1, true);
	String amounts (copiedText);
	amounts.append (u" of ");
	amounts.append (bytesText.text16 ());
	String result (liveTr ("%s copied"));
	result.replaceText (u"%s", amounts.text16 (), true);
	return result;
}

} // namespace

bool PVeloraLiveApplication::keepWaitingTakes (std::string* keptIn)
{
	// A keep under way (a quit or a close asked while it copies) ends
	// first: the one asked then is refused.
	if (keepingTakes)
		return false;
	int64 bytes = 0;
	if (KpxChannelRecord::listTakesAwaitingRoom (&bytes).empty ())
		return true;
	const std::string folder = folderToKeepTakesIn (bytes);
	if (keptIn)
		*keptIn = folder;
	if (folder.empty ())
		return false;
	// The copies (and a try of them on the worker, waited for first) run
	// on a thread of their own: gigabytes take a minute or more (2 GB took
	// 4.4 s here). The user sees why the program does not answer and, once
	// a second, how far the copies are; nothing acts meanwhile (the popup's
	// modal session keeps every window from input, and a quit or a close
	// asked meanwhile is refused: keepingTakes). This waits for the copies
	// whatever comes meanwhile (a termination's bound ending the loop): the
	// takes' only bytes are those the descriptors reach.
	String busy (liveTr ("Keeping the takes waiting for room in \"%s\"..."));
	String where;
	where.assignUtf8 (folder.c_str ());
	busy.replaceText (u"%s", where.text16 (), true);
	IHostBehaviour* host = hostBehaviour ();
	if (host)
		host->showBusy (busy.text16 ());
	keepingTakes.store (true, std::memory_order_release);
	KpxChannelRecord::KeepProgress progress;
	std::vector<KpxChannelRecord::KeptTake> keptTakes;
	std::atomic<bool> copied {false};
	std::thread copier ([&] {
		keptTakes = KpxChannelRecord::keepTakesAwaitingRoomIn (folder, &progress);
		copied.store (true, std::memory_order_release);
	});
	auto shownAt = std::chrono::steady_clock::now ();
	std::u16string shown;
	while (!copied.load (std::memory_order_acquire))
	{
		FThread::sleep (10);
		const auto now = std::chrono::steady_clock::now ();
		if (!host || now - shownAt < std::chrono::seconds (1))
			continue;
		shownAt = now;
		String text (busy);
		text.append (u" ");
		text.append (copiedOf (progress.copied.load (std::memory_order_relaxed),
		                       progress.bytes.load (std::memory_order_relaxed))
		                 .text16 ());
		if (shown != text.text16 ())
		{
			shown = text.text16 ();
			host->showBusy (text.text16 ());
		}
	}
	copier.join ();
	keepingTakes.store (false, std::memory_order_release);
	if (host)
		host->endBusy ();
	std::vector<std::pair<std::string, std::string>> moved;
	for (const KpxChannelRecord::KeptTake& take : keptTakes)
		moved.emplace_back (take.path, take.kept);
	// The project's clips of those takes play them where they were kept (a
	// save stores it so), and their journal lines name them there.
	auto* document = dynamic_cast<PArrangement*> (getActiveDocument ());
	if (MRoot* root = document ? document->getRoot () : nullptr)
		for (const auto& [path, kept] : moved)
			VXTakeJournal::pointClipsAt (*root, path, kept);
	if (takeJournal)
		takeJournal->takesKept (document, moved);
	return KpxChannelRecord::listTakesAwaitingRoom ().empty ();
}

bool PVeloraLiveApplication::askAboutWaitingTakes (bool quit)
{
	if (keepingTakes)
		return false; // the quit or close that keeps them goes on after the copies
	if (const std::vector<std::string> writing = KpxChannelRecord::listRewritesUnderWay (); !writing.empty ())
	{
		String text (liveTr (quit ? "The takes of the removed record folder %s are still being written into it again. "
		                            "Quit once they are written."
		                          : "The takes of the removed record folder %s are still being written into it again. "
		                            "Close the project once they are written."));
		String folders;
		folders.assignUtf8 (KPXRecorder::foldersNamed (writing).c_str ());
		text.replaceText (u"%s", folders.text16 (), true);
		runAlert (text.text16 (), liveTr ("OK"));
		return false;
	}
	// How many wait, their folders and the room they need.
	std::string detail;
	int32 takes = 0;
	if (!takesLostAtQuitSource () (detail, &takes))
		return true;
	int64 bytes = 0;
	KpxChannelRecord::listTakesAwaitingRoom (&bytes);
	const std::string keep = folderToKeepTakesIn (bytes);
	String text (liveTr (takes == 1 ? "1 take of the removed record folder %s waits for room on its disk: free that "
	                                  "room and it is written there."
	                                : "%n takes of the removed record folder %s wait for room on its disk: free that "
	                                  "room and they are written there."));
	const std::string count = std::to_string (takes);
	text.replaceText (u"%n", std::u16string (count.begin (), count.end ()).c_str (), true);
	String names;
	names.assignUtf8 (detail.c_str ());
	text.replaceText (u"%s", names.text16 (), true);
	text.append (u"\n");
	if (keep.empty ())
	{
		// Nowhere to keep them: nothing the user answers may lose them.
		text.append (liveTr (quit ? "No other folder has room to keep them: free that room before you quit."
		                          : "No other folder has room to keep them: free that room before you close the project."));
		runAlert (text.text16 (), liveTr ("OK"));
		return false;
	}
	String where;
	where.assignUtf8 (keep.c_str ());
	String then (liveTr (quit ? "If you quit now, they are kept in \"%s\" and placed on their tracks the next time the "
	                            "project opens."
	                          : "If you close the project now, they are kept in \"%s\" and placed on their tracks the "
	                            "next time it opens."));
	then.replaceText (u"%s", where.text16 (), true);
	text.append (then.text16 ());
	const int32 answer = runAlert (text.text16 (), liveTr (quit ? "Don't Quit" : "Don't Close"),
	                               liveTr (quit ? "Keep Them and Quit" : "Keep Them and Close"));
	if (answer != 2)
		return false;
	std::string keptIn;
	if (keepWaitingTakes (&keptIn))
		return true;
	// The disk of the folder filled meanwhile: those left still wait.
	String failed (liveTr ("Not every take could be kept in \"%s\": those left still wait for room."));
	String folder;
	folder.assignUtf8 (keptIn.c_str ());
	failed.replaceText (u"%s", folder.text16 (), true);
	runAlert (failed.text16 (), liveTr ("OK"));
	return false;
}

//------------------------------------------------------------------------
FNPath* PVeloraLiveApplication::chooseProjectFolder ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	IPtr<FNPath> start;
	if (const char16* text = group ? group->getStringValue (kLiveProjectDirKey) : nullptr)
		start = adoptPtr (new FNPath (text, FPath::kFolder));
	FNFileSystem& files = FNFileSystem::instance ();
	for (;;)
	{
		FNPath* folder = files.selectFolder (liveTr ("Select Project Folder"), start.get ());
		if (!folder)
			return nullptr;
		if (files.isWritable (*folder))
		{
			// A disk with room for only a few minutes of takes is taken
			// only when the user says so.
			const PPool::FolderRoom room = PPool::checkRecordingRoom (*folder);
			if (room == PPool::FolderRoom::kTake)
				return folder;
			folder->release ();
			if (room == PPool::FolderRoom::kCancel)
				return nullptr;
			continue;
		}
		// A write-protected folder cannot hold the project or its takes.
		String text (liveTr ("The folder \"%s\" is write protected. Please choose another one."));
		text.replaceText (u"%s", folder->getName ().text16 (), true);
		runAlert (text.text16 (), 0);
		folder->release ();
	}
}

GDocument* PVeloraLiveApplication::newDocument (int32 flags)
{
	MProject* open = MProject::instance ();
	if (!open || open->isSwitching ())
		return nullptr;
	IPtr<FNPath> folder = adoptPtr (chooseProjectFolder ());
	if (!folder)
		return nullptr;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setString (kLiveProjectDirKey, folder->fullPath ().text16 ());
	// The project's file lies in its folder and is named after it.
	String name (folder->getName ());
	name.toWideString ();
	name.append (u".vxpr");
	auto file = adoptPtr (new FNPath (ConstString (name.text16 ()), *folder, FPath::kFile));
	file->makeUnique ();
	String fileName;
	file->getNameWithoutExtension (fileName, false);
	auto document = adoptPtr (new PArrangement (folder.get ()));
	{
		UController* controller = UController::instance ();
		if (controller)
			controller->setWaitCursor (true);
		const bool opened = openNewProject (document.get (), fileName.text16 ());
		if (controller)
			controller->setWaitCursor (false);
		if (!opened)
			return nullptr;
	}
	// The folder names the production.
	if (VXRecordData* data = getRecordData ())
	{
		String production (folder->getName ());
		data->setProduction (production);
		data->postChange ();
	}
	// One mono track per input of the audio interface.
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		ports->createDefaultTracks (*document->getRoot ());
	// Written at once: the project is in the recent list, and closing or
	// quitting before the first take loses nothing. A folder that takes no
	// file (a read-only medium, a full disk) was told by the write; the
	// project it cannot hold is not kept.
	if (!writeProject (document.get (), document->getPath ()))
	{
		document->clearModified (); // nothing to ask about: it is in no file
		if (VXMainController* main = getMainController ())
			main->closeProject ();
		closeDocument (document.get ());
		return nullptr;
	}
	return document.get ();
}

GDocument* PVeloraLiveApplication::openDocument (FNPath* path, bool revert)
{
	VXMainController* main = getMainController ();
	if (main && isRecordingNow ())
	{
		// The open project stays with its takes still being written; told
		// once, and the recording goes on.
		tellRefusedWhileRecording (revert ? liveTr ("A recording is running. Stop it before you revert the project.")
		                                  : liveTr ("A recording is running. Stop it before you open a project."));
		return nullptr;
	}
	// The open project is closed only once the file has been read in full
	// (readyToSwitchTo). A saved version whose record no longer reads (gone,
	// of another program) is refused before anything is asked.
	if (revert && main && path && !readDocumentVersion (path))
	{
		tellOpenProjectStays ("The saved version of this project cannot be read:", *path);
		return nullptr;
	}
	// Another project: nothing closes before the user chose its file and it
	// has been read as a project of this program. A cancelled choice, or a
	// file that is damaged or of another program, left no project at all
	// (the open one was closed first).
	IPtr<FNPath> chosen = IPtr<FNPath>::share (path);
	const bool projectOpen = main && MProject::instance () && MProject::instance ()->getRoot ();
	if (!revert && projectOpen)
	{
		if (!chosen)
		{
			chosen = IPtr<FNPath>::adopt (chooseProjectFile ());
			if (!chosen)
				return nullptr;
		}
		// A project pack holds no version record of its own: it is unpacked
		// and read as it comes.
		const bool pack = chosen->getFileType ().getShortExtension ().compare (
		                      ProjectFile::packType ().getShortExtension ()) == 0;
		if (!pack && !readDocumentVersion (chosen.get ()))
		{
			tellOpenProjectStays ("This file cannot be opened as a project:", *chosen);
			return nullptr;
		}
	}
	const bool wasSwitching = std::exchange (switchingProject, main != nullptr);
	GDocument* opened = PSequencerApplication::openDocument (chosen.get (), revert);
	switchingProject = wasSwitching;
	return opened;
}

bool PVeloraLiveApplication::readyToSwitchTo (PArrangement& document, bool revert)
{
	VXMainController* main = getMainController ();
	if (!switchingProject || !main)
		return true;
	// A revert the user confirmed discards the open project's changes: the
	// close asks nothing. (Its "Save" would write them over the file just
	// read, and then show the older version read before.)
	PSaveContext& context = PSaveContext::current ();
	const bool withoutAsking = std::exchange (context.closeWithoutAsking, context.closeWithoutAsking || revert);
	const bool closed = main->closeProject ();
	context.closeWithoutAsking = withoutAsking;
	return closed;
}

bool PVeloraLiveApplication::tellProjectUnreadable (FNPath& file, bool revert)
{
	const bool projectOpen = MProject::instance () && MProject::instance ()->getRoot ();
	if (!switchingProject || !getMainController () || !projectOpen)
		return false;
	tellOpenProjectStays (revert ? "The saved version of this project cannot be read:"
	                             : "This file cannot be opened as a project:",
	                      file);
	return true;
}

void PVeloraLiveApplication::projectRead (PArrangement* document)
{
	// The takes of a recording the program did not finish (it was killed or
	// crashed) go onto their tracks now.
	if (takeJournal)
		takeJournal->recover (document);
	// The next take's file a program stopped between takes left prepared
	// (no frame, nothing names it) goes.
	VXTakeJournal::removeLeftPreparedTakes (document);
}

void PVeloraLiveApplication::pointMovedMedia (PArrangement& document)
{
	if (takeJournal)
		takeJournal->pointKeptTakes (document);
}

bool PVeloraLiveApplication::saveDocument (GDocument* document, FNPath* path)
{
	// Saved under another file (Save As): the journal of the former one
	// follows the document.
	auto* arrangement = dynamic_cast<PArrangement*> (document);
	char8 former[FNPath::kNativePathSize] = {};
	if (!arrangement || !arrangement->getFilePlace () || !arrangement->getFilePlace ()->getNativePath (former))
		former[0] = 0;
	const bool saved = PSequencerApplication::saveDocument (document, path);
	char8 now[FNPath::kNativePathSize] = {};
	if (saved && takeJournal && former[0] && arrangement->getFilePlace () &&
	    arrangement->getFilePlace ()->getNativePath (now) && std::string (now) != former)
		takeJournal->moved (arrangement, former);
	if (saved && takeJournal)
		takeJournal->update (arrangement);
	return saved;
}

//------------------------------------------------------------------------
void PVeloraLiveApplication::loadEditionResources ()
{
	loadFeatureTable (VXFeatureTable::records (), VXFeatureTable::count ());
	PArrangement::silentSetupChanges () = true;
}

bool PVeloraLiveApplication::canLoadVersion (PAppVersion* version)
{
	return version && version->application.contains (ConstString (u"Velora Dozu"), 1);
}

bool PVeloraLiveApplication::isSameOrNewerVersion (PAppVersion* version)
{
	if (PSequencerApplication::isSameOrNewerVersion (version))
		return true;
	return version && version->application.contains (ConstString (u"Velora"), 1) && version->internalNumber == 310;
}

bool PVeloraLiveApplication::postDropIn ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage ("OnDropIn"));
	return true;
}

bool PVeloraLiveApplication::requestSave ()
{
	savePending.store (true);
	return true;
}

bool PVeloraLiveApplication::punchIn (double)
{
	postDropIn ();
	return true;
}

bool PVeloraLiveApplication::punchOut (double)
{
	requestSave ();
	return true;
}

//------------------------------------------------------------------------
void PVeloraLiveApplication::onTimer (Timer* timer)
{
	if (timer != editionTimer)
		return;
	timerStep ();
}

void PVeloraLiveApplication::timerStep ()
{
	UController* controller = getController ();
	if (!controller || controller->isQuitting () || controller->isInModalLoop () || controller->isInIdleStep ())
		return;
	if (takeJournal)
		takeJournal->update (dynamic_cast<PArrangement*> (getActiveDocument ()));
	saveIfPending ();
	closeRefusalOnceStopped ();
	UDesktop* desktop = controller->getDesktop ();
	if (!desktop)
		return;
	int32 count = desktop->countWindows ();
	bool allHidden = count > 0;
	for (int32 i = 0; i < count; i++)
		if (UWindow* window = desktop->getWindowAt (i); window && window->isVisible ())
			allHidden = false;
	if (allHidden)
	{
		desktop->closeAllWindows ();
		count = desktop->countWindows ();
	}
	if (count == 0)
		UController::postQuit ();
}

bool PVeloraLiveApplication::isRecordingFinishing ()
{
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->isRecording ())
		return true;
	MProject* open = MProject::instance ();
	if (open && open->isSwitching ())
		return true;
	if (KPXRecorder* recorder = KPXRecorder::instance ();
	    recorder && (recorder->isAnyChannelRecording () || recorder->countPendingStops () > 0 ||
	                 recorder->getPendingDropCount () > 0))
		return true;
	// Takes still being placed into the project.
	auto* document = dynamic_cast<PArrangement*> (getActiveDocument ());
	if (MRoot* root = document ? document->getRoot () : nullptr)
		if (MMacroCommand* macro = root->getRecordMacro (false))
		{
			root->releaseRecordMacro (macro);
			return true;
		}
	return false;
}

void PVeloraLiveApplication::saveIfPending ()
{
	if (!savePending.load ())
		return;
	TGTransport* transport = TGTransport::current ();
	if ((transport && transport->getPlayState () >= TGTransport::kStarted) || isRecordingFinishing ())
		return;
	auto* document = dynamic_cast<PArrangement*> (getActiveDocument ());
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!document || !document->getPath () || !root || !document->hasUnsavedChanges (false))
	{
		savePending.store (false);
		return;
	}
	if (root->isClosing ())
	{
		savePending.store (false);
		return;
	}
	savePending.store (false);
	saveDocument (document, document->getPath ());
}

bool PVeloraLiveApplication::prepareTermination ()
{
	// A running recording ends as the record panel's switch ends it; the
	// record lock guards against a stray click, not against the system
	// ending the program: it is let go first (the transport refuses to
	// stop while it holds, and the locked panel lets go once the recording
	// has stopped).
	if (isRecordingNow ())
	{
		if (TransportDevice* device = TransportDevice::instance ())
		{
			device->releaseRecordLock ();
			device->setRecord (false);
			device->stop ();
		}
		return false;
	}
	if (isRecordingFinishing ())
		return false;
	// Takes of a removed record folder waiting for room are kept elsewhere
	// before the save, so that it stores their clips where they are kept
	// (the forced quit after it keeps any left).
	keepWaitingTakes ();
	// The project is kept as after every take: saved into its own file, so
	// that nothing waits for an answer no one may give. The save asks
	// nothing: a file it must not write over is kept and the project goes
	// to a new file beside it; a save that fails leaves the changes in a
	// recovery copy beside the file (the takes of a recording stay in
	// their journal too) and the project window closes without its
	// question. What happened goes to the error output and to the alert of
	// the next start. One without a file is asked about as at Quit.
	auto* document = dynamic_cast<PArrangement*> (getActiveDocument ());
	MRoot* root = document ? document->getRoot () : nullptr;
	if (document && document->getPath () && root && !root->isClosing () && document->hasUnsavedChanges (false))
	{
		savePending.store (false);
		PSaveContext& context = PSaveContext::current ();
		context.unattended = true;
		context.unattendedReport = String ();
		const bool saved = saveDocument (document, document->getPath ());
		// Not into its file: the changes go to a recovery copy beside it
		// (the auto save's newest backup), unattended as well.
		IPtr<FNPath> backup = saved ? IPtr<FNPath> () : AutoSave::getBackupPath (*document, false);
		const bool recovered =
		    backup && AutoSave::saveBackup (*document, *backup, autoSaveFiles, [this] (PArrangement& project, FNPath& path) {
			    return saveDocument (&project, &path);
		    });
		context.unattended = false;
		String report (std::exchange (context.unattendedReport, String ()));
		report.toWideString ();
		if (!saved)
		{
			if (report.isEmpty ())
				report.assign (liveTr ("The project could not be saved."));
			String kept (recovered ? liveTr ("Its changes were kept in the recovery copy \"%s\" beside it.")
			                       : liveTr ("Its changes could not be kept in any file."));
			kept.toWideString ();
			if (recovered)
				kept.replaceText (u"%s", String (backup->getName ()).text16 (), true);
			report.append (u"\n");
			report.append (kept);
			// Nobody is there to answer the project window's question.
			context.closeWithoutAsking = true;
		}
		if (!report.isEmpty ())
			keepTerminationReport (report);
		if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true); group && !report.isEmpty ())
			group->setInt (kTerminationUnsavedKey, saved ? 0 : 1);
	}
	keepUntoldAtTermination ();
	return true;
}

void PVeloraLiveApplication::keepUntoldAtTermination ()
{
	// Nobody answers now: what was told and not shown yet (the abort of a
	// recording on a full disk whose alert the termination closed, what
	// waited behind it) is kept for the next start, as the save's report.
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	// A text the save's report tells already (the stop's save failed on the
	// full disk as the termination's did) is told there once.
	const char16* report = group ? group->getStringValue (kTerminationReportKey) : nullptr;
	const std::u16string reported = report ? report : u"";
	std::vector<std::u16string> texts = takeUntoldTexts ();
	std::erase_if (texts, [&reported] (const std::u16string& text) { return reported.find (text) != std::u16string::npos; });
	const std::u16string untold = joinedTold (texts);
	if (untold.empty ())
		return;
	String line (untold.c_str ());
	line.toMultiByte (kCodePageUTF8);
	std::fprintf (stderr, "velora-dozu: ended by the system before it was shown: %s\n", line.text8 ());
	if (group)
	{
		const char16* earlier = group->getStringValue (kTerminationUntoldKey);
		std::u16string all = earlier && *earlier ? std::u16string (earlier) + u"\n\n" + untold : untold;
		group->setString (kTerminationUntoldKey, all.c_str ());
	}
}

void PVeloraLiveApplication::keepTerminationReport (const String& report)
{
	String line (report);
	line.toMultiByte (kCodePageUTF8);
	std::fprintf (stderr, "velora-dozu: ended by the system: %s\n", line.text8 ());
	// Written with the settings as the program ends; told at the next start.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setString (kTerminationReportKey, report.text16 ());
}

void PVeloraLiveApplication::tellTerminationReport ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
	const char16* kept = group ? group->getStringValue (kTerminationReportKey) : nullptr;
	const char16* untold = group ? group->getStringValue (kTerminationUntoldKey) : nullptr;
	if ((!kept || !*kept) && (!untold || !*untold))
		return;
	String text;
	text.toWideString ();
	if (kept && *kept)
	{
		// Its save failed: the heading says so (the report tells why and
		// where the changes were kept).
		text.append (group->getIntValue (kTerminationUnsavedKey) != 0
		                 ? liveTr ("When the system last ended the program, its project could not be saved:\n")
		                 : liveTr ("When the system last ended the program, its project was saved without asking:\n"));
		text.append (kept);
	}
	// Told then and not shown before the program ended: shown now.
	if (untold && *untold)
	{
		if (!text.isEmpty ())
			text.append (u"\n\n");
		text.append (liveTr ("When the system last ended the program, it had not yet shown you:\n"));
		text.append (untold);
	}
	group->removeValue (kTerminationReportKey);
	group->removeValue (kTerminationUntoldKey);
	group->removeValue (kTerminationUnsavedKey);
	// Once, over the main window, from the main loop's first pass.
	UController::postNotification (text.text16 ());
}
