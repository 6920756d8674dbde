// The audio-system device (see the header).
#include "mixer/audiosystem/kpxdeck.h"

#include "audioformats/files/audioblockcache.h"

#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "storage/fpathplace.h"

#include "engine/bus/kpxopbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "mixer/audiosystem/kpxdeckrecordlink.h"
#include "engine/record/kpxrecorder.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/samplerates.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "core/flock.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/updatehandler.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "framework/preferences/gpreference.h"
#include "values/uvalue.h"
#include "values/uvaluecontainer.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

DEFINE_ABSTRACT_FCLASS (KpxDeck, &PAudioDevice::metaClass, 1);

namespace {

std::atomic<KpxDeck*> theDeck {nullptr};

bool isMessage (FMessage* message, const char8* id)
{
	return message && std::strcmp (message->getId (), id) == 0;
}

FDefaults* settingsGroup ()
{
	return FDefaultPool::instance ().findGroup (KpxDeck::kSettingsGroup, 0, true);
}

/** Whole seconds, as the recording time shows them. */
int64 wholeSeconds (double seconds)
{
	return static_cast<int64> (std::round (seconds));
}

} // namespace

/** The engine's default environment asks the deck for the pre-record time
 * (10 seconds without one); installed as the program loads, so every
 * binary that links the deck answers with it. */
[[maybe_unused]] const bool preRecordSourceInstalled = [] {
	KpxEngineEnvironment::setPreRecordSource ([] {
		KpxDeck* deck = KpxDeck::getInstance ();
		return deck ? deck->getPreRecordSeconds () : 10.0;
	});
	return true;
}();

// Made before the device-layer manager (priority 25), in the studio with
// device flags 0x102, when a studio exists; the studio opens its ports.
ONE_TIME_STARTUP (createDeckHook, "KpxDeckPreInit", 0)
{
	if (PStudio* studio = PStudio::current (); studio && !theDeck)
	{
		auto* deck = new KpxDeck;
		deck->createProgramRecorder ();
		if (!studio->addDevice (deck, 0x102))
			deck->release ();
	}
	return true;
}

// The older settings keys are carried over once at start-up.
ONE_TIME_STARTUP (migrateDeckSettingsHook, "KpxDeck", 50)
{
	KpxDeck::installPreferences ();
	KpxDeck::migrateSettings ();
	return true;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

namespace {

void tellLegacyDriver (const char* format, const char8* name)
{
	if (hasApplication ())
	{
		String text;
		text.format (String (getTranslatedLiteral (format)).text8 (), name);
		addApplicationWarning (text.text16 ());
	}
}

/** The older mixer state's stored driver: switched to only when a driver of
 * that name is installed and nothing records (a switch would end the takes);
 * a refusal is told in the load's messages. Main thread. */
bool switchToLegacyDriver (const char8* name)
{
	KpxDeck* deck = KpxDeck::getInstance ();
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!deck || !manager || !name || !*name)
		return false;
	if (PTiroxDevice* current = manager->getCurrentDevice ())
		if (std::strcmp (current->getName (), name) == 0)
			return true;
	bool installed = false;
	for (int32 i = 0; i < manager->countDrivers () && !installed; i++)
		installed = manager->getDriverName (i) && std::strcmp (manager->getDriverName (i), name) == 0;
	if (!installed)
	{
		tellLegacyDriver ("The audio driver \"%s\" of this project is not installed.", name);
		return false;
	}
	if (deck->isRecording ())
	{
		tellLegacyDriver ("The audio driver \"%s\" of this project was not selected while recording.", name);
		return false;
	}
	return deck->switchDriver (name, true);
}

} // namespace

KpxDeck::KpxDeck (KpxProcessRoot* root) : PAudioDevice ("KPX Multitrack"), processRoot (root)
{
	recordLocked = new UValue;
	previous = theDeck.load ();
	theDeck.store (this);
	previousLegacySwitcher = KPXMixerDevice::setLegacyDriverSwitcher (&switchToLegacyDriver);
}

tresult KpxDeck::queryInterface (const TUID iid, void** obj)
{
	if (IChannelAllocator::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IChannelAllocator*> (this);
		return kResultOk;
	}
	if (IAudioDevice::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioDevice*> (this);
		return kResultOk;
	}
	if (IAudioDeviceManager::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioDeviceManager*> (this);
		return kResultOk;
	}
	return PAudioDevice::queryInterface (iid, obj);
}

FUnknown* KpxDeck::createChannel (int32 kind, const char16* name)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (kind != 1 || !mixer)
		return nullptr;
	KPXChannel* channel = mixer->createChannel (mixer->getAudioChannelCount () + 1, KPXChannel::kAudioChannel);
	if (!channel)
		return nullptr;
	flags |= kAudioChannelAdded;
	if (auto* audio = FCast<KPXAudioChannel> (channel))
		audio->setTrackName (name);
	auto* face = static_cast<FObject*> (static_cast<KPXChannel*> (channel));
	face->addRef ();
	return face;
}

void KpxDeck::removeChannel (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
	{
		if (unknown)
			unknown->release ();
		return;
	}
	object->release ();
	auto* channel = FCast<KPXChannel> (object);
	if (auto* audio = FCast<KPXAudioChannel> (channel))
	{
		// A prepared file nobody recorded into goes with the channel.
		audio->getRecord ().discardRecordFile (false);
	}
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (mixer && channel)
		mixer->removeChannel (channel);
	// An audio channel gone (its track deleted): the block cache keeps the
	// unused files' blocks and the pooled blocks the channels left need, and
	// gives the rest back (main thread).
	if (mixer && FCast<KPXAudioChannel> (channel))
		setBlockCacheLimit (mixer->getAudioChannelCount ());
	unknown->release ();
}

// The mixer's idle step, run as an idle client beside the deck's (before
// it, as the one step ran them): under an alert the deck's step opened, the
// controller leaves the deck out of the alert's own steps (it is on the
// stack), and with the mixer's step inside the deck's the meters stood
// still and the stop's graph edit stood the engine still until the alert
// was answered. Main thread.
struct KpxDeck::MixerStep : CmObject
{
	int32 handleMessage (FMessage* message) override
	{
		if (!isMessage (message, "Idle"))
			return 0;
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			mixer->idle ();
		return 1;
	}
};

KpxDeck::~KpxDeck ()
{
	KPXMixerDevice::setLegacyDriverSwitcher (previousLegacySwitcher);
	// Dependents (a record panel kept after the application quit finds no
	// deck to leave) must not reach the next deck made at this address.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
	startProgramRecorder (false);
	releaseTransportClock ();
	recordLink = nullptr;
	programRecorder = nullptr;
	attachProjects (false);
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->setAudioDevice (nullptr);
	if (theDeck.load () == this)
		theDeck.store (previous);
	if (syncClock)
		std::exchange (syncClock, nullptr)->release ();
	recordLocked->release ();
}

// A recording starts only once no graph edit stands the root still: the
// ends of edits open at the record key (the port handler's bus assignment,
// a channel's set-up) are paid at the main loop's next idle step, and under
// load that came up to a second after the punch-in, every take opening with
// that much silence. Only while the device runs: otherwise no frame is
// lost. Clock thread; atomics only.
struct KpxDeck::RecordStartHold : IRecordStartHold
{
	std::atomic<KpxProcessRoot*> root {nullptr};
	bool holdsRecordStart () override
	{
		KpxProcessRoot* r = root.load (std::memory_order_acquire);
		return r && r->getEditDepth () > 0 && !r->isOffline () && KpxEngineEnvironment::current ().isDeviceRunning ();
	}
};

KpxDeck* KpxDeck::getInstance ()
{
	return theDeck.load (std::memory_order_acquire);
}

KpxProcessRoot* KpxDeck::root () const
{
	return processRoot ? processRoot : KPXMixerDevice::currentProcessRoot ();
}

void KpxDeck::change (int32 code)
{
	changes.push_back (code);
	postChange (code);
}

int32 KpxDeck::countChanges (int32 code) const
{
	return static_cast<int32> (std::count (changes.begin (), changes.end (), code));
}

bool KpxDeck::openPorts ()
{
	if (PTiroxManager* manager = PTiroxManager::instance ())
	{
		setSampleRate (true, getHardwareSampleRate (), getHardwarePullFactor ());
		manager->setAudioDevice (this);
	}
	loadSettings ();
	if (KpxProcessRoot* r = root ())
		r->markGraphChanged ();
	startProgramEngine ();
	startProgramRecorder (true);
	return true;
}

void KpxDeck::startProgramEngine ()
{
	KpxProcessRoot* r = KpxProcessRoot::instance ();
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	if (!r || r != root () || r->isOffline () || !environment.isDeviceRunning ())
		return;
	// Until activated the root has no block size: every callback only moved
	// its clock, nothing was processed and no take received a frame.
	const double rate = environment.getSampleRate ();
	const int32 frames = environment.getBlockSize (rate);
	if (rate > 0 && frames > 0 && (r->getBlockSize () != frames || r->getSampleRate () != rate))
	{
		if (r->getBlockSize () > 0)
			r->deactivate ();
		r->activate ();
		r->resumeAllPending ();
	}
	// The edit the root is born in ends once, when no other edit is owed.
	if (engineStarted != r)
	{
		engineStarted = r;
		if (r->getEditDepth () > 0 && r->getPendingEnds () == 0)
			r->endGraphEdit ();
	}
	if (TGTransport* transport = TGTransport::current (); transport && !keepsTransportTime)
	{
		transport->setReferenceClock (&r->getTimer ());
		if (!recordStartHold)
			recordStartHold = std::make_unique<RecordStartHold> ();
		recordStartHold->root.store (r, std::memory_order_release);
		transport->setRecordStartHold (recordStartHold.get ());
		keepsTransportTime = true;
	}
	applyTransportRate ();
}

void KpxDeck::applyTransportRate ()
{
	// Times of day pass between the transport's rate and a file's (a take's
	// time reference, a clip's origin): the transport runs at the device's.
	if (TGTransport* transport = TGTransport::current ())
		if (const double rate = getEffectiveSampleRate (); rate > 0 && transport->getSampleRate () != rate)
			transport->setSampleRate (rate);
}

void KpxDeck::releaseTransportClock ()
{
	if (!keepsTransportTime)
		return;
	keepsTransportTime = false;
	if (TGTransport* transport = TGTransport::current ())
	{
		transport->setRecordStartHold (nullptr);
		transport->setReferenceClock (nullptr);
	}
}

void KpxDeck::createProgramRecorder ()
{
	if (programRecorder || KPXRecorder::instance ())
		return;
	programRecorder = std::make_unique<KPXRecorder> ();
	recordLink = std::make_unique<KpxDeckRecordLink> (*this, *programRecorder);
	KPXRecorder::setInstance (programRecorder.get ());
	applyRecorderSettings ();
}

void KpxDeck::applyRecorderSettings ()
{
	if (!programRecorder)
		return;
	recordLink->applySettings ();
	programRecorder->settings.sampleRate = getEffectiveSampleRate ();
	programRecorder->settings.nominalRate = sampleRate;
	applyTransportRate ();
}

void KpxDeck::startProgramRecorder (bool on)
{
	if (!programRecorder)
		return;
	// The idle step ("Idle") comes from the host's idle clients: the
	// mixer's first, then the deck's.
	IHostBehaviour* controller = hostBehaviour ();
	auto* self = static_cast<CmObject*> (static_cast<FObject*> (this));
	if (controller && idleClient)
	{
		controller->removeIdleClient (mixerStep.get ());
		controller->removeIdleClient (self);
	}
	idleClient = on && controller;
	if (idleClient)
	{
		if (!mixerStep)
			mixerStep = adoptPtr (new MixerStep);
		controller->addIdleClient (mixerStep.get ());
		controller->addIdleClient (self);
	}
	if (on)
	{
		applyRecorderSettings ();
		programRecorder->startEngine ();
	}
	else
		programRecorder->stopEngine ();
}

bool KpxDeck::closePorts ()
{
	startProgramRecorder (false);
	releaseRecordFiles ();
	releaseTransportClock ();
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->setAudioDevice (nullptr);
	return true;
}

//------------------------------------------------------------------------
// Rate
//------------------------------------------------------------------------

double KpxDeck::getHardwareSampleRate () const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	const double rate = manager ? manager->getSampleRate () : 44100.0;
	return rate > 0 ? rate : 44100.0;
}

double KpxDeck::getHardwarePullFactor () const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager ? manager->getPullFactor () : 1.0;
}

bool KpxDeck::isSampleRateSupported (double rate) const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return !manager || manager->isSampleRateSupported (rate);
}

bool KpxDeck::isPullFactorSupported (double pull) const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return !manager || manager->isPullFactorSupported (pull);
}

bool KpxDeck::isExternallyClocked () const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->isExternallyClocked ();
}

void KpxDeck::setSampleRate (bool apply, double rate, double pull)
{
	if (!(rate > 0))
		return;
	const double before = getEffectiveSampleRate ();
	if (apply)
		if (PTiroxManager* manager = PTiroxManager::instance ())
			if (manager->getSampleRate () != rate || manager->getPullFactor () != pull)
				manager->setSampleRateAndPull (rate, pull);
	pullFactor = pull;
	const bool nominalChanged = rate != sampleRate;
	if (nominalChanged)
	{
		sampleRate = rate;
		recordTime.setFlag (KpxRecordTime::kRecordTimeStale, true);
	}
	recordTime.setFormat (bitDepth, sampleRate, pullFactor);
	applyRecorderSettings ();
	if (nominalChanged)
		prepareTakesAnew ();
	if (getEffectiveSampleRate () != before)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			mixer->refreshRouting (true);
	change (kSampleRateChanged);
}

void KpxDeck::onSampleRateToBeSet ()
{
	if (getHardwareSampleRate () == sampleRate && getHardwarePullFactor () == pullFactor)
	{
		change (kSampleRateChanged);
		return;
	}
	// No project document yet: the project takes the hardware's rate.
	if (!activeProject || !activeProject->getDocument ())
	{
		setSampleRate (true, getHardwareSampleRate (), getHardwarePullFactor ());
		return;
	}
	// The project's rate goes to the new driver when it can run at it.
	if (!isExternallyClocked () && isSampleRateSupported (sampleRate) && isPullFactorSupported (pullFactor))
	{
		setSampleRate (true, sampleRate, pullFactor);
		return;
	}
	// The driver runs at a rate the project cannot have: left unasked, the
	// takes held the hardware's samples in files stating the project's rate
	// (played too slow or too fast by every other program). Asked once the
	// driver is in place: the manager is opening it now.
	askSampleRateOnce ();
	change (kSampleRateChanged);
}

void KpxDeck::askSampleRateOnce ()
{
	if (isExternallyClocked ())
		return;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (this), new FMessage (kAskSampleRateMessage), true);
}

void KpxDeck::askPostedSampleRateQuestion ()
{
	MRoot* project = activeProject;
	if (askingSampleRate || !project || !project->getDocument () || isExternallyClocked ())
		return;
	if (getHardwareSampleRate () == sampleRate && getHardwarePullFactor () == pullFactor)
		return;
	if (rateQuestionAnswered (project, getHardwareSampleRate (), getHardwarePullFactor ()))
		return;
	// A project being opened is asked once its open is over: the reader
	// clears the project's changed mark at its end (the open's project
	// switch delivers posted messages), and the adopted rate's went with
	// it: Quit asked nothing and the next opening asked again.
	if (MProject* projects = MProject::instance (); projects && projects->isOpening ())
	{
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<FObject*> (this), new FMessage (kAskSampleRateMessage), true, 4);
		return;
	}
	// In front of the main window: a project opened at the start is loaded
	// before its window opens, and a question shown first went behind it.
	// Waited for a few seconds of passes at most (a host without windows).
	IHostBehaviour* host = questionHandler ? nullptr : hostBehaviour ();
	if (host && !host->findWindowOfType (0) && rateQuestionWaits < 100)
	{
		rateQuestionWaits++;
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<FObject*> (this), new FMessage (kAskSampleRateMessage), true, 4);
		return;
	}
	rateQuestionWaits = 0;
	onSampleRateChanged ();
}

void KpxDeck::onSampleRateChanged ()
{
	const double hardwareRate = getHardwareSampleRate ();
	const double hardwarePull = getHardwarePullFactor ();
	if (hardwareRate == sampleRate && hardwarePull == pullFactor)
	{
		change (kSampleRateChanged);
		return;
	}
	MRoot* project = activeProject;
	if (!project || !project->getDocument ())
	{
		setSampleRate (true, hardwareRate, hardwarePull);
		return;
	}
	if (isExternallyClocked ())
	{
		change (kSampleRateChanged);
		return;
	}
	// The driver's notice comes again while the question shows (its modal
	// loop delivers it: a driver switch sends it beside the posted
	// question): a second question went on top of the first, asked twice
	// for one switch. Asked again, if at all, once the one shown is
	// answered; the same rates answered already are not asked again.
	if (askingSampleRate)
	{
		askSampleRateOnce ();
		change (kSampleRateChanged);
		return;
	}
	if (rateQuestionAnswered (project, hardwareRate, hardwarePull))
	{
		change (kSampleRateChanged);
		return;
	}
	auto question = adoptPtr (createSampleRateQuestion (hardwareRate, hardwarePull, sampleRate, pullFactor));
	rateAskedFor = project;
	rateAskedHardware = hardwareRate * hardwarePull;
	rateAskedProject = sampleRate * pullFactor;
	// The alert's modal loop delivers posted messages: none asks again
	// meanwhile.
	askingSampleRate = true;
	const int32 answer =
	    questionHandler ? questionHandler (questionContext, *question) : askSampleRateQuestion (*question);
	askingSampleRate = false;
	if (answer == kAdjustProject)
	{
		// The rates agree now: a later mismatch is asked anew.
		rateAskedFor = nullptr;
		setSampleRate (true, hardwareRate, hardwarePull);
		// The project's document copies the device's rate into its setup.
		if (auto* document = dynamic_cast<CmObject*> (project->getDocument ()))
		{
			auto message = adoptPtr (new FMessage ("Sample Rate Changed"));
			document->handleMessage (message.get ());
		}
	}
	change (kSampleRateChanged);
}

bool KpxDeck::rateQuestionAnswered (const MRoot* project, double hardwareRate, double hardwarePull) const
{
	return rateAskedFor == project && rateAskedHardware == hardwareRate * hardwarePull &&
	       rateAskedProject == sampleRate * pullFactor;
}

void KpxDeck::setQuestionHandler (QuestionHandler handler, void* context)
{
	questionHandler = handler;
	questionContext = context;
}

UValueContainer* KpxDeck::createSampleRateQuestion (double hardwareRate, double hardwarePull, double projectRate,
                                                   double projectPull)
{
	auto* question = new UValueContainer;
	auto rateText = [] (double rate) {
		// Thousands and the rest of the whole rate: 44100 is "44.100 kHz".
		const int64 whole = std::isfinite (rate) ? int64 (std::clamp (rate, -1e15, 1e15)) : 0;
		char text[48];
		std::snprintf (text, sizeof text, "%lld.%03lld kHz", (long long)(whole / 1000), (long long)std::llabs (whole % 1000));
		return String (text);
	};
	auto pullText = [] (double pull) {
		String text;
		getPullFactorNameFor (pull, text);
		return text;
	};
	question->addStringValue (nullptr, 100, "qdrvSR");
	question->addStringValue (nullptr, 101, "qdrvPF");
	question->addStringValue (nullptr, 102, "projectSR");
	question->addStringValue (nullptr, 103, "projectPF");
	question->addStringValue (nullptr, 104, "question");
	question->setString (100, rateText (hardwareRate).text16 ());
	question->setString (101, pullText (hardwarePull).text16 ());
	question->setString (102, rateText (projectRate).text16 ());
	question->setString (103, pullText (projectPull).text16 ());
	question->setString (104, getTranslatedLiteral ("Do you want to adjust the Project Settings, or allow the Project "
	                                                "to run at the\ndifferent Sample Rate?"));
	return question;
}

int32 KpxDeck::askSampleRateQuestion (UValueContainer& question)
{
	IHostBehaviour* host = hostBehaviour ();
	const int32 button =
	    host ? host->askWithForm ("QDRVSampleRateChanged", static_cast<IController*> (&question),
	                              getTranslatedLiteral ("Adjust Project Settings"),
	                              getTranslatedLiteral ("Allow different Sample Rates"))
	         : 0;
	if (button == 0)
		return kNotAsked;
	return button == 1 ? kAdjustProject : kAllowDifferentRates;
}

int32 KpxDeck::checkSampleRate (bool compareWithHardware, String* text, double rate) const
{
	const char8* warning = nullptr;
	if (isExternallyClocked ())
	{
		if (getHardwareSampleRate () != rate)
			warning = "Warning: Sample rate does not match external word clock.";
	}
	else if (!isSampleRateSupported (rate))
		warning = "Warning: Sample rate is not supported by the audio hardware.";
	else if (compareWithHardware && getHardwareSampleRate () != rate)
		warning = "Warning: Sample rate does not match the sample rate of the audio hardware.";
	if (text)
		text->assign (warning ? getTranslatedLiteral (warning) : u"");
	return warning ? 1 : 0;
}

int32 KpxDeck::checkPullFactor (bool compareWithHardware, String* text, double pull) const
{
	const char8* warning = nullptr;
	if (!isExternallyClocked ())
	{
		if (!isPullFactorSupported (pull))
			warning = "Warning: Pull factor is not supported by the audio hardware.";
		else if (compareWithHardware && getHardwarePullFactor () != pull)
			warning = "Warning: Pull factor does not match the pull factor of the audio hardware.";
	}
	if (text)
		text->assign (warning ? getTranslatedLiteral (warning) : u"");
	return warning ? 1 : 0;
}

//------------------------------------------------------------------------
// Drivers
//------------------------------------------------------------------------

bool KpxDeck::switchDriver (const char8* name, bool showErrors)
{
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager)
		return false;
	TGTransport* transport = TGTransport::current ();
	const bool wasRunning = transport && transport->getPlayState () == TGTransport::kRunning;
	if (wasRunning)
		transport->stop ();
	// The transport's requests are held off while the driver changes; a
	// lock someone keeps longer than the bound fails the switch instead of
	// hanging the program.
	FLock* commands = transport ? &transport->getCommandLock () : nullptr;
	bool held = !commands;
	for (int32 waited = 0; commands && !held; waited++)
	{
		held = commands->tryLock ();
		if (!held && waited >= kCommandLockWaitMs)
			break;
		if (!held)
			FThread::sleep (1);
	}
	String error;
	PTiroxDevice* opened = held ? manager->selectDevice (name, true, &error) : nullptr;
	if (!held)
		error.assign (getTranslatedLiteral ("The transport is busy."));
	if (held && commands)
		commands->unlock ();
	if (opened)
	{
		if (transport && wasRunning)
			transport->start ();
		return true;
	}
	if (showErrors)
	{
		String text;
		if (!error.isEmpty ())
			text.assign (error);
		else if (name)
		{
			std::u16string shown = getTranslatedLiteral ("Audio Engine Error: Could not activate QDRV Driver %s.");
			const String wide (name);
			if (const size_t at = shown.find (u"%s"); at != std::u16string::npos)
				shown.replace (at, 2, wide.text16 ());
			text.assign (shown.c_str ());
		}
		if (!text.isEmpty ())
			runAlert (text.text16 ());
	}
	return false;
}

int32 KpxDeck::selectDriver (const char16* displayName, bool showErrors)
{
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager || !displayName)
		return 1;
	const ConstString wanted (displayName);
	for (int32 i = 0; i < manager->countDrivers (); i++)
	{
		const char16* shown = manager->getDriverDisplayName (i);
		if (!shown || wanted.compare (ConstString (shown)) != 0)
			continue;
		const char8* name = manager->getDriverName (i);
		PTiroxDevice* current = manager->getCurrentDevice ();
		if (current && name && std::strcmp (current->getName (), name) == 0)
			return 0;
		return switchDriver (name, showErrors) ? 0 : 1;
	}
	return 1;
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------

void KpxDeck::loadSettings ()
{
	FDefaults* group = settingsGroup ();
	KpxProcessRoot* r = root ();
	if (!group)
	{
		if (r)
		{
			r->setReserveCpu (false);
			r->setMultiprocessing (false);
			r->setPowerAssertion (false);
		}
		return;
	}
	int32 value = 0;
	if (group->getInt ("RecordShiftSamples", value))
		recordShiftSamples = value;
	if (group->getInt ("RecordLatencyCompensation", value))
		setFlag (kRecordLatencyCompensation, value != 0);
	if (group->getInt ("SupportBigger4GBRecordedFile", value))
		recordTime.setLargeRecordFiles (value != 0);
	if (group->getInt ("ReleaseHardware", value))
		setFlag (kReleaseHardware, value != 0);
	if (group->getInt ("PreRecordMilliseconds", value))
		setPreRecordSeconds (value / 1000.0);
	if (group->getInt ("AudioBoost", value))
		setAudioBoost (value != 0);
	if (KPXRecorder* recorder = KPXRecorder::instance (); recorder && group->getInt ("PreloadSeconds", value))
		recorder->setPreloadSeconds (value);
	if (!r)
		return;
	if (group->getInt ("ReserveCPU", value))
		r->setReserveCpu (value != 0);
	// Loading always starts on one processor: the user switches the workers
	// on again for this run.
	r->setMultiprocessing (false);
	group->removeValue ("MultiProcessing");
	r->setPowerAssertion (group->getInt ("DisableCpuEnergySaving", value) && value != 0);
}

void KpxDeck::storeSettings ()
{
	FDefaults* group = settingsGroup ();
	if (!group)
		return;
	group->setInt ("RecordShiftSamples", recordShiftSamples);
	group->setInt ("RecordLatencyCompensation", (flags & kRecordLatencyCompensation) ? 1 : 0);
	group->setInt ("SupportBigger4GBRecordedFile", (recordTime.getFlags () & KpxRecordTime::kLargeRecordFiles) ? 1 : 0);
	group->setInt ("ReleaseHardware", (flags & kReleaseHardware) ? 1 : 0);
	group->setInt ("PreRecordMilliseconds", static_cast<int32> (std::round (preRecordSeconds * 1000.0)));
	group->setInt ("AudioBoost", (flags & kAudioBoost) ? 1 : 0);
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		group->setInt ("PreloadSeconds", static_cast<int32> (std::round (recorder->getPreloadSeconds ())));
	if (KpxProcessRoot* r = root ())
	{
		group->setInt ("MultiProcessing", r->isMultiprocessing () ? 1 : 0);
		group->setInt ("ReserveCPU", r->isReserveCpu () ? 1 : 0);
		group->setInt ("DisableCpuEnergySaving", r->isPowerAssertion () ? 1 : 0);
	}
}

void KpxDeck::migrateSettings ()
{
	FDefaults* group = settingsGroup ();
	if (!group)
		return;
	int32 value = 0;
	if (group->getInt ("PreloadAmount", value))
	{
		// The older setting counted two seconds fewer; a stored value near
		// the integer's end keeps to the range instead of overflowing.
		group->setInt ("PreloadSeconds", static_cast<int32> (std::min<int64> (int64 (value) + 2, INT32_MAX)));
		group->removeValue ("PreloadAmount");
	}
	if (group->getInt ("InputLatency", value))
	{
		group->setInt ("RecordShiftSamples", value);
		group->removeValue ("InputLatency");
	}
}

void KpxDeck::setPreRecordSeconds (double seconds)
{
	if (!std::isfinite (seconds))
		return;
	seconds = std::clamp (seconds, 0.0, getMaxPreRecordSeconds ());
	if (seconds == preRecordSeconds)
		return;
	preRecordSeconds = seconds;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
	{
		KpxProcessRoot* r = root ();
		if (r)
			r->beginGraphEdit ();
		for (int32 i = 0; i < mixer->getInputChannelCount (); i++)
			mixer->getInputChannel (i)->prepareRecorder ();
		if (r)
			r->markGraphChanged ();
	}
	// The next takes start with the new pre-record.
	applyRecorderSettings ();
	change (kPreRecordChanged);
}

bool KpxDeck::setBitDepth (int32 bits)
{
	if (bits == bitDepth)
		return true;
	bitDepth = bits;
	recordTime.setFormat (bitDepth, sampleRate, pullFactor);
	applyRecorderSettings ();
	prepareTakesAnew ();
	change (kBitDepthChanged);
	return true;
}

void KpxDeck::setAudioBoost (bool on)
{
	setFlag (kAudioBoost, on);
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->setAudioBoost (on);
	updatePriority ();
}

void KpxDeck::updatePriority ()
{
	if (PStudio* studio = PStudio::current ())
	{
		auto message = adoptPtr (new FMessage ("UpdatePriority"));
		message->setInt ("level", 1);
		studio->broadcastMessage (message.get ());
	}
	if (KpxProcessRoot* r = root ())
		r->updateThreadPriorities ();
}

void KpxDeck::setApplicationActive (bool active)
{
	if (((flags & kApplicationActive) != 0) == active)
		return;
	if (flags & kReleaseHardware)
	{
		PTiroxManager* manager = PTiroxManager::instance ();
		TGTransport* transport = TGTransport::current ();
		if (active)
		{
			if (manager)
				manager->setHardwareActive (false);
			if (transport)
				transport->locate (transport->getPosition ());
			if ((flags & kTransportWasRunning) && transport)
				transport->start ();
			setFlag (kTransportWasRunning, false);
		}
		else
		{
			// A recording keeps the hardware: leaving would end its takes.
			const bool playing = transport && transport->getPlayState () >= TGTransport::kStarted;
			if (!(playing && (transport->isRecording () || isRecording ())))
			{
				setFlag (kTransportWasRunning, playing);
				if (playing)
					transport->stop ();
				if (manager)
					manager->setHardwareActive (true);
			}
		}
	}
	setFlag (kApplicationActive, active);
}

void KpxDeck::activateSync ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager)
		return;
	TGTransport* transport = TGTransport::current ();
	const double samples = transport ? transport->getPositionSeconds () * getEffectiveSampleRate () : 0.0;
	FUnknown* clock = manager->activateSync (true, static_cast<int64> (std::round (samples)));
	if (syncClock)
		syncClock->release ();
	syncClock = clock;
	if (syncClock)
		syncClock->addRef ();
}

void KpxDeck::deactivateSync ()
{
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->activateSync (false, 0);
	if (syncClock)
		std::exchange (syncClock, nullptr)->release ();
}

const char16* KpxDeck::getCurrentDriverName () const
{
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* current = manager ? manager->getCurrentDevice () : nullptr;
	return current ? current->getDisplayName ().text16 () : nullptr;
}

tresult KpxDeck::setHostHook (void* hook)
{
	if (hostHook && hook)
		return kInvalidArgument;
	hostHook = hook;
	return kResultOk;
}

int32 KpxDeck::countAudioDrivers ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager ? manager->countDrivers () : 0;
}

const char16* KpxDeck::getAudioDriverName (int32 index)
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && index >= 0 && index < manager->countDrivers () ? manager->getDriverDisplayName (index) : nullptr;
}

void KpxDeck::recordStateChanged (KpxChannelRecord& channel)
{
	updateMonitoring (channel);
	recordTime.setFlag (KpxRecordTime::kRecordTimeStale, true);
	change (kRecordStateChanged);
}

int32 KpxDeck::readEditionLimit (const char8* name)
{
	const int32 value = KpxEditionFeatures::getValue (name);
	return value < 0 ? kMaxEditionLimit : std::min (value, kMaxEditionLimit);
}

int32 KpxDeck::getRemainingChannels (int32 kind) const
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	auto left = [mixer] (const char8* feature, int32 mixerKind) {
		return readEditionLimit (feature) - (mixer ? mixer->getChannelCountOfKind (mixerKind) : 0);
	};
	switch (kind)
	{
		case 1: return left ("kMaxAudioChannels", KPXChannel::kAudioChannel);
		case 4: return left ("kMaxGroupChannels", KPXChannel::kGroupChannel);
		case 5: return left ("kMaxFxChannels", KPXChannel::kEffectChannel);
		case 6: return left ("kMaxTetherChannels", KPXChannel::kTetherChannel);
		case 7: return left ("kMaxSynthChannels", KPXChannel::kSynthChannel);
		default: return 0;
	}
}

//------------------------------------------------------------------------
// Record time
//------------------------------------------------------------------------

void KpxDeck::setRecordFolder (FNPath* folder)
{
	recordTime.setRecordFolder (folder);
	if (KPXRecorder* recorder = KPXRecorder::instance ())
	{
		char8 text[1024] = {};
		recorder->settings.folder = folder && folder->getNativePath (text) ? std::string (text) : std::string ();
	}
	prepareTakesAnew ();
	change (kRecordFolderChanged);
}

bool KpxDeck::moveRecordPaths (const FNPath& oldFolder, const FNPath& newFolder)
{
	char8 from[FNPath::kNativePathSize] = {}, to[FNPath::kNativePathSize] = {};
	std::string moved;
	if (!oldFolder.getNativePath (from) || !newFolder.getNativePath (to) || !findMovedRecordFolder (from, to, moved))
		return false;
	setRecordFolderPath (moved);
	return true;
}

bool KpxDeck::findMovedRecordFolder (const std::string& from, const std::string& to, std::string& moved) const
{
	FNPath* folder = recordTime.getRecordFolder ();
	char8 current[FNPath::kNativePathSize] = {};
	return folder && folder->getNativePath (current) && fpath::rebase (current, from, to, moved);
}

void KpxDeck::setRecordFolderPath (const std::string& native)
{
	FNPath* folder = recordTime.getRecordFolder ();
	auto path = adoptPtr (folder ? new FNPath (*folder) : new FNPath (FPath::kFolder));
	path->setNativePath (native.c_str ());
	setRecordFolder (path.get ());
}

void KpxDeck::prepareTakesAnew ()
{
	// A prepared take file is made again in the new folder, type and format;
	// a running take keeps its own to its end.
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		for (int32 i = 0; i < recorder->getChannelCount (); i++)
			if (KpxChannelRecord* channel = recorder->getChannel (i); !channel->isRecording ())
				channel->resetTakes ();
}

void KpxDeck::setChannelCollector (ChannelCollector function, void* context)
{
	collector = function;
	collectorContext = context;
}

void KpxDeck::setAbortHandler (AbortHandler handler, void* context)
{
	abortHandler = handler;
	abortContext = context;
}

void KpxDeck::collectChannels (std::vector<KpxRecordChannel>& channels)
{
	if (collector)
	{
		collector (collectorContext, channels);
		return;
	}
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
	{
		KPXChannel* channel = mixer->getAudioChannel (i);
		ASpeakerArrangement input;
		channel->getInputArrangement (input);
		UValue* armed = channel->getValueByPath ("recordEnable");
		channels.push_back ({nullptr, input.countSpeakers (), armed && armed->getValue () > 0});
	}
}

void KpxDeck::updateRecordTime (bool checkAbort)
{
	std::vector<KpxRecordChannel> channels;
	collectChannels (channels);
	const int32 before = recordTime.getRemainingMinutes ();
	const bool abort = recordTime.update (channels, checkAbort);
	if (recordTime.getRemainingMinutes () != before)
		change (kRemainingRecordTimeChanged);
	if (!abort)
		return;
	const char16* text = getTranslatedLiteral ("Audio recording aborted. The Disk is full!\n");
	if (abortHandler)
		abortHandler (abortContext, text);
	else
		runAlert (text);
}

int32 KpxDeck::countRecordTracks ()
{
	std::vector<KpxRecordChannel> channels;
	collectChannels (channels);
	return static_cast<int32> (
	    std::count_if (channels.begin (), channels.end (), [] (const KpxRecordChannel& c) { return c.armed; }));
}

bool KpxDeck::isRecordLocked () const
{
	return recordLocked->getValue () > 0;
}

void KpxDeck::setRecordLocked (bool on)
{
	recordLocked->setValueAndNotify (on ? 1 : 0);
}

UValue* KpxDeck::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "recordLocked") == 0)
		return recordLocked;
	return PDevice::getValueByPath (path);
}

int32 KpxDeck::recordStartStop (bool started, double time)
{
	return recordTime.recordStartStop (started, time);
}

bool KpxDeck::isRecordTimeExhausted ()
{
	// Off the main thread (the transport's command thread carrying out a
	// punch-in) the figure alone is read: collecting the mixer's channels
	// and reading the disk there ran beside the main thread's edits of
	// them, and wrote the figure from two threads. The idle step keeps it
	// fresh (a stale one at once, a refusing one every second), and no
	// punch-in waits for the disk.
	if (std::this_thread::get_id () != mainThread)
		return recordTime.isRecordTimeExhausted ();
	// A refusal reads the disk again first: room made since the last reading
	// (a take moved off the disk while nothing recorded) counts at once, and
	// no Record is refused as "The Disk is full!" on a figure of minutes ago.
	if ((recordTime.getFlags () & KpxRecordTime::kRecordTimeStale) || recordTime.isRecordTimeExhausted ())
		updateRecordTime (false);
	return recordTime.isRecordTimeExhausted ();
}

//------------------------------------------------------------------------
// Record file types
//------------------------------------------------------------------------

namespace {

struct RecordFileType
{
	const char8* name;
	const char16* extension;
};
constexpr RecordFileType kRecordFileTypes[KpxDeck::kRecordFileTypeCount] = {
    {"AIFF File", u"aif"}, {"Wave File", u"wav"}, {"Wave64 File", u"w64"}};

} // namespace

const char8* KpxDeck::getRecordFileTypeName (int32 index)
{
	return index >= 0 && index < kRecordFileTypeCount ? kRecordFileTypes[index].name : nullptr;
}

const char16* KpxDeck::getRecordFileTypeExtension (int32 index)
{
	return index >= 0 && index < kRecordFileTypeCount ? kRecordFileTypes[index].extension : nullptr;
}

namespace {

/** The registered audio file type of a record file type; null when none is. */
FFileType* registeredRecordFileType (int32 index)
{
	if (index < 0 || index >= KpxDeck::kRecordFileTypeCount)
		return nullptr;
	const ConstString wanted (kRecordFileTypes[index].extension);
	for (int32 i = 0; i < getAudioFileTypeCount (); i++)
		if (FFileType* type = getAudioFileType (i); type && type->getShortExtension ().compare (wanted, -1, 1) == 0)
			return type;
	return nullptr;
}

} // namespace

bool KpxDeck::canRecordFileType (int32 index)
{
	return registeredRecordFileType (index) != nullptr;
}

FFileType* KpxDeck::getRecordFileType () const
{
	return registeredRecordFileType (recordFileTypeIndex);
}

void KpxDeck::collectRecordFileTypes (std::vector<FFileType*>& types) const
{
	for (int32 index = 0; index < kRecordFileTypeCount; index++)
		if (FFileType* type = registeredRecordFileType (index))
			types.push_back (type);
}

void KpxDeck::releaseRecordFiles ()
{
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		for (int32 i = 0; i < recorder->getChannelCount (); i++)
			if (KpxChannelRecord* channel = recorder->getChannel (i); channel && !channel->isRecording ())
				channel->discardRecordFile (false);
}

bool KpxDeck::setRecordFileType (int32 index, bool showErrors)
{
	if (index < 0 || index >= kRecordFileTypeCount || index == recordFileTypeIndex)
		return false;
	if (!canRecordFileType (index))
	{
		// Choosing it would leave every take without a file: refused.
		if (showErrors)
		{
			std::u16string text = getTranslatedLiteral ("Recordings cannot be written as %s yet.");
			const String name (getTranslatedLiteral (kRecordFileTypes[index].name));
			if (const size_t at = text.find (u"%s"); at != std::u16string::npos)
				text.replace (at, 2, name.text16 ());
			runAlert (text.c_str ());
		}
		return false;
	}
	recordFileTypeIndex = index;
	prepareTakesAnew ();
	return true;
}

//------------------------------------------------------------------------
// Messages and the idle step
//------------------------------------------------------------------------

//------------------------------------------------------------------------
// Suspension
//------------------------------------------------------------------------

int32 KpxDeck::suspend (bool stopTransport)
{
	const bool first = suspendDepth++ == 0;
	if (first)
		setFlag (kTransportWasRunning, false);
	// A level asking for the stop stops a playing transport, also inside
	// levels that let it play; the outermost end restarts it.
	TGTransport* transport = TGTransport::current ();
	// Started counts: within its start latency it is about to play.
	const bool running = stopTransport && transport && transport->getPlayState () >= TGTransport::kStarted &&
	                     !transport->isRecording () && !isRecording ();
	if (running && transport->stop ())
		setFlag (kTransportWasRunning, true);
	if (!first)
		return suspendDepth;
	KPXRecorder::holdLoads (true);
	// The channels let go of the files they play from (the audio channels'
	// segments, every freeze player's file), no load running meanwhile.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		for (int32 i = 0; i < mixer->countAllChannels (); i++)
			if (KPXChannel* channel = mixer->getChannel (i))
				channel->updateFreeze ();
	return suspendDepth;
}

int32 KpxDeck::resume ()
{
	if (suspendDepth == 0 || --suspendDepth > 0)
		return suspendDepth;
	if (getFlags () & kTransportWasRunning)
	{
		setFlag (kTransportWasRunning, false);
		if (TGTransport* transport = TGTransport::current ())
		{
			transport->locate (transport->getPosition ());
			transport->start ();
		}
	}
	KPXRecorder::holdLoads (false);
	return suspendDepth;
}

//------------------------------------------------------------------------
// Automatic monitoring
//------------------------------------------------------------------------

int32 KpxDeck::decideMonitoring (int32 mode, bool armed, bool monitoring, bool recording, bool running)
{
	switch (mode)
	{
		case kManualMonitoring: return -1;
		case kWhileRecordEnabled: return armed ? 2 : 0;
		case kWhileRecordRunning: return recording ? 2 : 0;
		case kTapemachineStyle:
			// An unarmed channel the user left alone stays alone.
			if (!armed && !monitoring)
				return -1;
			return recording || (armed && !running) ? 2 : 0;
		default: return 0;
	}
}

void KpxDeck::updateMonitoring (KpxChannelRecord& channel)
{
	TGTransport* transport = TGTransport::current ();
	const bool running = transport && transport->getPlayState () == TGTransport::kRunning;
	const bool recording = (channel.isRecording () && !channel.hasState (KpxChannelRecord::kStopRequested)) ||
	                       channel.hasState (KpxChannelRecord::kStartRequested);
	const int32 current = channel.getMonitorMode ();
	const int32 wanted =
	    decideMonitoring (autoMonitoringMode, channel.getRecordEnable () > 0, current == 2, recording, running);
	if (wanted >= 0 && wanted != current)
		channel.setMonitorMode (wanted);
}

void KpxDeck::updateAllMonitoring ()
{
	KPXRecorder* recorder = KPXRecorder::instance ();
	for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
		updateMonitoring (*recorder->getChannel (i));
}

void KpxDeck::setAutoMonitoringMode (int32 mode)
{
	autoMonitoringMode = mode;
	updateAllMonitoring ();
}

void KpxDeck::idle (double eternalTime)
{
	// The program's recorder starts and stops its takes here, on the main
	// thread, after the transport punched.
	if (programRecorder)
		programRecorder->idle ();
	// A new audio channel: the pooled blocks the audio files read through
	// are sized for the channels there are now (never on the audio thread).
	if (flags & kAudioChannelAdded)
	{
		flags &= ~kAudioChannelAdded;
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			reserveBlockCache (mixer->getAudioChannelCount ());
	}
	if (!projectLink && MProject::instance ())
		attachProjects (true);
	if (activeProject && activeProject != folderResolvedFor && activeProject->getWorkingDirectoryPath ())
		resolveRecordFolder (*activeProject);
	TGTransport* transport = TGTransport::current ();
	const bool running = transport && transport->getPlayState () == TGTransport::kRunning;
	bool decide = monitoringDue.exchange (false, std::memory_order_acq_rel);
	if (running != transportWasRunning)
	{
		transportWasRunning = running;
		decide = decide || (transport && transport->getTransportMode () != 1);
	}
	if (decide && autoMonitoringMode != kManualMonitoring)
		updateAllMonitoring ();
	// Scrubbing follows the transport's mode here, on the main thread: the
	// transport tells its listeners on its own threads.
	const bool scrubbing = transport && transport->getTransportMode () == ITransport::kShuttle;
	if (scrubbing != transportWasScrubbing)
	{
		transportWasScrubbing = scrubbing;
		scrubbing ? beginScrub () : endScrub ();
	}
	// Tracks made or removed, an input given or taken away and an arming
	// changed without the recorder's callback (a project closed and another
	// opened, a track left without input) change what the remaining time
	// counts: a project reopened with nothing armed showed the time of the
	// eight tracks armed in the one closed before it. A look copies every
	// channel's input shape: four a second are enough for what the panel
	// shows (the clock going back looks at once). Paced by the record
	// time's clock: the transport's eternal time stands still while it is
	// stopped, and a new project's tracks made at its locate were never
	// looked at again.
	const int64 lookNow = recordTime.getClockMilliseconds ();
	if (lookNow < channelsLookedAt || lookNow >= channelsLookedAt + kChannelLookMs)
	{
		channelsLookedAt = lookNow;
		idleChannels.clear ();
		collectChannels (idleChannels);
		CountedChannels counted {static_cast<int32> (idleChannels.size ()), 0, 0};
		for (const KpxRecordChannel& channel : idleChannels)
		{
			counted.width += channel.channels;
			counted.armed += channel.armed ? 1 : 0;
		}
		if (!(counted == countedChannels))
		{
			countedChannels = counted;
			recordTime.setFlag (KpxRecordTime::kRecordTimeStale, true);
		}
	}
	if (recordTime.isUpdateDue ())
		updateRecordTime (true);
	if (recordTime.takeFlags (KpxRecordTime::kRecordingTimeChanged))
		change (kRecordingTimeChanged);
	if (isRecording ())
	{
		const double current = recordTime.getCurrentSeconds ();
		const double total = recordTime.getTotalSeconds ();
		recordTime.setCurrentTime (eternalTime);
		recordTime.takeFlags (KpxRecordTime::kRecordingTimeChanged);
		const double elapsed = recordTime.getCurrentSeconds ();
		if (elapsed > 0 && (wholeSeconds (elapsed) != wholeSeconds (current) ||
		                    wholeSeconds (total + elapsed) != wholeSeconds (total + current)))
			change (kRecordingTimeChanged);
	}
}

int32 KpxDeck::handleMessage (FMessage* message)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* r = root ();
	if (isMessage (message, "Idle"))
	{
		// The mixer's idle step (the deferred graph edits end there, so the
		// engine runs again after every edit, and the meters move) is an
		// idle client of its own beside the deck's (MixerStep).
		TGTransport* transport = TGTransport::current ();
		idle (transport ? transport->getEternalTime () : 0.0);
		return 1;
	}
	if (isMessage (message, "SyncActivate"))
	{
		activateSync ();
		return 1;
	}
	if (isMessage (message, "SyncDeactivate"))
	{
		deactivateSync ();
		return 1;
	}
	if (isMessage (message, "overloadDetected") || isMessage (message, "resyncRequested"))
		return mixer ? mixer->handleMessage (message) : 0;
	if (isMessage (message, "sampleRateChanged"))
	{
		onSampleRateChanged ();
		startProgramEngine ();
		return 1;
	}
	if (isMessage (message, "Tirox Started"))
	{
		startProgramEngine ();
		return PDevice::handleMessage (message);
	}
	if (isMessage (message, "Sample Rate to be set"))
	{
		onSampleRateToBeSet ();
		return 1;
	}
	if (isMessage (message, kAskSampleRateMessage))
	{
		askPostedSampleRateQuestion ();
		return 1;
	}
	if (isMessage (message, "tiroxStopped") || isMessage (message, "blockSizeChanged") ||
	    isMessage (message, "Tirox Stopped"))
	{
		if (isMessage (message, "blockSizeChanged"))
			startProgramEngine ();
		if (mixer)
			mixer->refreshRouting ();
		return 1;
	}
	if (isMessage (message, "latencyChanged"))
	{
		// A rebuild would cut the takes: the latency follows after recording.
		if (!isRecording () && r)
			r->requestRebuild ();
		return 1;
	}
	if (isMessage (message, "Update Monitoring Activation"))
	{
		if (mixer)
			mixer->updateDirectMonitoringRoot ();
		return 1;
	}
	if (isMessage (message, "deviceWasReset") && mixer)
		KpxEngineEnvironment::current ().markRoutingChanged (4);
	return PAudioDevice::handleMessage (message);
}

//------------------------------------------------------------------------
// Scrubbing (main thread)
//------------------------------------------------------------------------

void KpxDeck::setScrubVolume (double volume)
{
	scrubVolume.store (float (std::clamp (volume, 0.0, 1.0)), std::memory_order_relaxed);
}

void KpxDeck::beginScrub ()
{
	setScrubbing (true);
}

void KpxDeck::endScrub ()
{
	setScrubbing (false);
}

void KpxDeck::setScrubbing (bool on)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	for (int32 i = 0; i < mixer->countAllChannels (); i++)
	{
		KPXChannel* channel = mixer->getChannel (i);
		if (!channel)
			continue;
		if (!scrubWithInserts)
			channel->saveInsertBypass (on);
		if (auto* audio = FCast<KPXAudioChannel> (channel))
			audio->setPlayMode (on ? KPXAudioChannel::kPlayScrub : KPXAudioChannel::kPlayNormal);
	}
}

//------------------------------------------------------------------------
// Preferences (main thread)
//------------------------------------------------------------------------

void KpxDeck::onPreferenceValue (UValue* preference, int32 pass)
{
	KpxDeck* deck = getInstance ();
	if (!deck)
		return;
	const bool write = pass == 1;
	const int32 value = preference->getValue ();
	switch (preference->getTag ())
	{
		case kScrubVolumePreference:
			if (write)
				deck->setScrubVolume (std::clamp (value, 0, 1000) / 1000.0);
			else
				preference->setValue (int32 (deck->getScrubVolume () * 1000.f));
			break;
		case kScrubQualityPreference:
			if (write)
				deck->setHighQualityScrub (value);
			else
				preference->setValue (deck->getHighQualityScrub ());
			break;
		case kScrubWithInsertsPreference:
			if (write)
				deck->setScrubWithInserts (value);
			else
				preference->setValue (deck->getScrubWithInserts ());
			break;
		case kAutoMonitoringPreference:
			if (write)
				deck->setAutoMonitoringMode (std::clamp (value, int32 (kManualMonitoring), int32 (kTapemachineStyle)));
			else
				preference->setValue (deck->getAutoMonitoringMode ());
			break;
		case kPreRecordPreference:
			// Seconds, only through a real-number value; kept in the device's
			// own settings ("PreRecordMilliseconds"), not by the preferences.
			if (auto* seconds = FCast<UFloatValue> (preference))
			{
				if (write)
					deck->setPreRecordSeconds (seconds->getFloat ());
				else
					seconds->setFloat (float (deck->getPreRecordSeconds ()));
			}
			break;
		case kLargeRecordFilesPreference:
			if (write)
				deck->setLargeRecordFiles (value == 1);
			else
				preference->setValue ((deck->recordTime.getFlags () & KpxRecordTime::kLargeRecordFiles) != 0 ? 1 : 0);
			break;
		default:
			break;
	}
}

void KpxDeck::installPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	struct Entry
	{
		int32 tag;
		const char8* title;
		const char8* section;
		const char8* key;
		int32 pathKind; ///< 0 Transport/Scrub, 1 KPX, 2 Record/Audio
		int32 type;
	};
	const Entry entries[] = {
	    {kScrubVolumePreference, "Scrub Volume", "KpxDeck", "Scrub Volume", 0, GPreferenceValue::kNumberBox},
	    {kScrubQualityPreference, "Use High Quality Scrub Mode", "KpxDeck", "Scrub Quality Mode", 0, GPreferenceValue::kCheckBox},
	    {kScrubWithInsertsPreference, "Use Inserts While Scrubbing", "KpxDeck", "Scrub With Inserts Mode", 0, GPreferenceValue::kCheckBox},
	    {kAutoMonitoringPreference, "Auto Monitoring", "KpxDeck", "Auto Monitoring", 1, GPreferenceValue::kOptionMenu},
	    {kPreRecordPreference, "Audio Pre-Record Seconds", nullptr, nullptr, 2, GPreferenceValue::kNumberBox},
	    {kLargeRecordFilesPreference, "When Recording Wave Files larger than 4GB", "Audio Record",
	     "Support Bigger 4GB Record File", 2, GPreferenceValue::kOptionMenu},
	};
	for (const Entry& entry : entries)
	{
		std::vector<String> path;
		if (entry.pathKind == 0)
			path = {String (getTranslatedLiteral ("Transport")), String (getTranslatedLiteral ("Scrub"))};
		else if (entry.pathKind == 1)
			path = {String ("KPX")};
		else
			path = {String (getTranslatedLiteral ("Record")), String (getTranslatedLiteral ("Audio"))};
		// The pre-record time is a real number of seconds, 0 to the most the
		// device takes, with one decimal.
		UValue* value = nullptr;
		if (entry.tag == kPreRecordPreference)
		{
			auto* seconds = new UFloatValue (0.f, float (getMaxPreRecordSeconds ()));
			seconds->setPrecision (1);
			value = seconds;
		}
		// The list preferences show their items in words, not numbers.
		else if (entry.tag == kAutoMonitoringPreference || entry.tag == kLargeRecordFilesPreference)
		{
			auto* items = new UStringListValue;
			if (entry.tag == kAutoMonitoringPreference)
				for (const char8* item : {"Manual", "While Record Enabled", "While Record Running", "Tapemachine Style"})
					items->appendString (getTranslatedLiteral (item));
			else
				for (const char8* item : {"Split Files", "Use RF64 Format"})
					items->appendString (getTranslatedLiteral (item));
			value = items;
		}
		auto preference = IPtr<GPreferenceValue>::adopt (
		    new GPreferenceValue (entry.type, getTranslatedLiteral (entry.title), onPreferenceValue, entry.tag, value));
		if (entry.section)
			preference->setKey (entry.section, entry.key);
		manager->addPreference (preference.get (), path);
	}
}
