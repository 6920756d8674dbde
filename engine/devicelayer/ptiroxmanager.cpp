#include "engine/devicelayer/ptiroxmanager.h"

#include "engine/bus/kpxdevicebufferswitch.h"
#include "engine/devicelayer/ikpxdirectmonitoring.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/tirox.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxengineenvironment.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "core/classfactory.h"
#include "core/ftimer.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/istringresult.h"
#include "core/onetimeprocedure.h"
#include "core/stringobject.h"
#include "ports/pportregistry.h"
#include "engine/record/kpxrecorder.h"
#include "timing/iglobaltransport.h"

#include <cstring>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PTiroxManager, &PDevice::metaClass, 0);

namespace {

PTiroxManager* programManager = nullptr;

PTiroxManager::RemovedDeviceDialog removedDeviceDialog = nullptr;
void* removedDeviceContext = nullptr;

constexpr const char8* kNoDriver = "null";
/** Posted to the manager itself: its "text" is the device's return. */
constexpr const char8* kDeviceIsBack = "tiroxDeviceIsBack";

bool equalNames (const char8* a, const char8* b)
{
	return a && b && std::strcmp (a, b) == 0;
}

} // namespace

// Made after the port registry has read the port setup (priority 0), so the
// device's ports come up with the user's names. The studio that opens it
// (openPorts) is a later step of the program.
ONE_TIME_STARTUP (createTiroxManagerHook, "PTiroxManager", 25)
{
	if (!programManager)
		new PTiroxManager ();
	return true;
}

ONE_TIME_SHUTDOWN (releaseTiroxManagerHook, "PTiroxManager", 25)
{
	if (programManager)
	{
		programManager->closePorts ();
		programManager->release ();
	}
	return true;
}

//------------------------------------------------------------------------
// The engine's questions about the device manager
//------------------------------------------------------------------------

namespace
{
/** The device layer behind the manager: the program's device-layer
 * manager's current device, asked anew on every call. */
class TiroxMonitoringDevice : public IKpxDirectMonitoringDevice
{
public:
	/** The identity the matrix knows a port by. */
	static FUnknown* portUnknown (PPort* port)
	{
		return port ? static_cast<FUnknown*> (static_cast<FObject*> (port)) : nullptr;
	}
	static PTiroxDevicePort* portOf (FUnknown* port)
	{
		return port ? FCast<PTiroxDevicePort> (static_cast<FObject*> (port)) : nullptr;
	}
	static int32 pinOf (FUnknown* port)
	{
		int32 index = -1;
		PTiroxDevicePort* device = portOf (port);
		return device && device->getChannelIndex (index) ? index : -1;
	}
	void setDirectMonitoringGain (FUnknown* input, FUnknown* output, float gain) override
	{
		const int32 in = pinOf (input), out = pinOf (output);
		if (PTiroxManager* manager = PTiroxManager::instance (); manager && in >= 0 && out >= 0)
			manager->setDirectMonitoringGain (in, out, gain);
	}
	double commitDirectMonitoring () override
	{
		PTiroxManager* manager = PTiroxManager::instance ();
		return manager ? manager->commitDirectMonitoring () : 0.0;
	}
	void collectDirectMonitoringPorts (std::vector<IPtr<FUnknown>>& inputs, std::vector<IPtr<FUnknown>>& outputs) override
	{
		PTiroxManager* manager = PTiroxManager::instance ();
		PTiroxDevice* device = manager && manager->hasMonitoringMatrix () ? manager->getCurrentDevice () : nullptr;
		// The capture pins' ports bring the inputs, the playback pins' take
		// the outputs.
		for (int32 i = 0; device && device->getCapturePort (i); i++)
			inputs.push_back (IPtr<FUnknown>::share (portUnknown (device->getCapturePort (i))));
		for (int32 i = 0; device && device->getPlaybackPort (i); i++)
			outputs.push_back (IPtr<FUnknown>::share (portUnknown (device->getPlaybackPort (i))));
	}
	bool canDirectMonitor (FUnknown* port) override { return pinOf (port) >= 0; }
};
} // namespace

bool KpxEngineEnvironment::isDeviceRunning ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->isRunning ();
}

int32 KpxEngineEnvironment::getBlockSize (double sampleRate)
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager ? manager->getBlockSize () : PTiroxManager::kDefaultBlockSize;
}

int32 KpxEngineEnvironment::getPriorityQuery ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager ? manager->getProcessLevel () : 0;
}

void KpxEngineEnvironment::setWorkerMode (int32 mode)
{
	workerMode.store (mode);
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->setWorkerMode (mode);
}

const char* KpxEngineEnvironment::getDeviceName ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* device = manager ? manager->getCurrentDevice () : nullptr;
	return device ? device->getName () : "";
}

bool KpxEngineEnvironment::supportsDirectMonitoring ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->supportsDirectMonitoring ();
}

IKpxDirectMonitoringDevice* KpxEngineEnvironment::getDirectMonitoringDevice ()
{
	static TiroxMonitoringDevice device;
	return &device;
}

bool KpxEngineEnvironment::isDirectMonitoringOn ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->hasMonitoringMatrix () && manager->isDirectMonitoringOn ();
}

double KpxEngineEnvironment::getSampleRate ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager ? manager->getEffectiveSampleRate () : PTiroxManager::kDefaultSampleRate;
}

//------------------------------------------------------------------------
// PTiroxManager
//------------------------------------------------------------------------

PTiroxManager* PTiroxManager::instance ()
{
	return programManager;
}

void PTiroxManager::setRemovedDeviceDialog (RemovedDeviceDialog dialog, void* context)
{
	removedDeviceDialog = dialog;
	removedDeviceContext = context;
}

PTiroxManager::PTiroxManager (FComponentRegistry* registry) : PDevice ("Tirox Manager", u"KPX Audio System")
{
	if (!programManager)
		programManager = this;
	showStartupStatus (u"TIROX");
	FComponentRegistry& components = registry ? *registry : *FComponentRegistry::instance ();
	layerComponent = IPtr<FUnknown>::adopt (
	    components.createInstance (nullptr, Tirox::Layer::kCategory, Tirox::Layer::kName));
	if (!layerComponent)
	{
		showStartupStatus (u"TIROX-Failed (the audio device layer is missing)");
		return;
	}
	Tirox::IDeviceManager* face = nullptr;
	if (layerComponent->queryInterface (Tirox::IDeviceManager::iid.toTUID (), reinterpret_cast<void**> (&face)) ==
	        kResultOk &&
	    face)
		layer = IPtr<Tirox::IDeviceManager>::adopt (face);
	if (layer)
	{
		layer->setMessageReceiver (static_cast<IMessageReceiver*> (this));
		layer->initialize (nullptr);
	}
}

// The watch's timer, a platform timer, ticks on inside a modal run from its
// own firing: the firing's pass may deliver the message of the device's end,
// and the removed-device dialog opened there looks for the return on it.
struct PTiroxManager::ReturnWatch final : ITimerCallback
{
	explicit ReturnWatch (PTiroxManager& owner) : owner (owner), timer (createTimer (this, 1000)) {}
	~ReturnWatch ()
	{
		if (timer)
		{
			timer->stop ();
			timer->release ();
		}
	}
	// A tick inside a modal run from the look itself (an alert of the
	// device's choice) looks no further: the look under way goes on.
	void onTimer (Timer*) override
	{
		if (!watching || looking)
			return;
		looking = true;
		owner.tryReturn ();
		looking = false;
	}

	PTiroxManager& owner;
	Timer* timer;
	bool watching = true;
	bool looking = false;
};

PTiroxManager::~PTiroxManager ()
{
	while (countChildren () > 0)
	{
		auto* device = FCast<PTiroxDevice> (getChild (0));
		if (device && device->getLayerDevice () && layer)
			layer->closeDevice (device->getLayerDevice ());
		FNode* child = getChild (0);
		removeChild (child);
		child->release ();
	}
	delete std::exchange (returnWatch, nullptr);
	FMessenger::instance ()->removeMessages (static_cast<IMessageReceiver*> (this));
	if (layer)
	{
		layer->setMessageReceiver (nullptr);
		layer->terminate ();
	}
	layer = nullptr;
	layerComponent = nullptr;
	if (programManager == this)
		programManager = nullptr;
}

tresult PTiroxManager::queryInterface (const TUID iid, void** obj)
{
	if (Tirox::IDeviceManager::iid.equals (iid))
		return Tirox::handOut (layer.get (), obj);
	if (IMessageReceiver::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IMessageReceiver*> (this);
		return kResultOk;
	}
	return PDevice::queryInterface (iid, obj);
}

PTiroxDevice* PTiroxManager::getDeviceAt (int32 index) const
{
	return FCast<PTiroxDevice> (getChild (index));
}

PTiroxDevice* PTiroxManager::getCurrentDevice () const
{
	return getDeviceAt (0);
}

//------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------

void PTiroxManager::setProcessor (Tirox::IProcessor* processor)
{
	processorSet = processor;
	if (layer)
		layer->setProcessor (processor);
}

void PTiroxManager::removeProcessor (Tirox::IProcessor* processor)
{
	if (processor && processor == processorSet)
		setProcessor (nullptr);
}

bool PTiroxManager::isRunning ()
{
	return layer && layer->isRunning ();
}

int32 PTiroxManager::getProcessLevel ()
{
	return layer ? layer->getProcessLevel () : 0;
}

bool PTiroxManager::setAudioBoost (bool on)
{
	if (!layer)
		return false;
	layer->setAudioBoost (on);
	return true;
}

void PTiroxManager::setWorkerMode (int32 mode)
{
	if (layer)
		layer->setWorkerMode (mode);
}

int32 PTiroxManager::countDrivers ()
{
	return layer ? layer->countDrivers () : 0;
}

const char8* PTiroxManager::getDriverName (int32 index)
{
	return layer ? layer->getDriverName (index) : nullptr;
}

const char16* PTiroxManager::getDriverDisplayName (int32 index)
{
	return layer ? layer->getDriverDisplayName (index) : nullptr;
}

bool PTiroxManager::hasDriver (const char8* name)
{
	for (int32 i = 0; name && i < countDrivers (); i++)
		if (equalNames (getDriverName (i), name))
			return true;
	return false;
}

double PTiroxManager::getSampleRate ()
{
	const double rate = layer ? layer->getSampleRate () : 0;
	return rate > 0 ? rate : kDefaultSampleRate;
}

int32 PTiroxManager::getBlockSize ()
{
	const int32 size = layer ? layer->getBlockSize () : 0;
	return size > 0 ? size : kDefaultBlockSize;
}

bool PTiroxManager::isSampleRateSupported (double rate)
{
	return layer ? layer->isSampleRateSupported (rate) : getEffectiveSampleRate () == rate;
}

double PTiroxManager::getPullFactor ()
{
	PTiroxDevice* device = getCurrentDevice ();
	return device ? device->getPullFactor () : 1.0;
}

bool PTiroxManager::isPullFactorSupported (double factor)
{
	PTiroxDevice* device = getCurrentDevice ();
	return !device || !device->getLayerDevice () || device->isPullFactorSupported (factor);
}

bool PTiroxManager::isExternallyClocked ()
{
	PTiroxDevice* device = getCurrentDevice ();
	return device && device->isExternallyClocked ();
}

bool PTiroxManager::setSampleRateAndPull (double rate, double factor)
{
	PTiroxDevice* device = getCurrentDevice ();
	if (!layer || !device)
		return false;
	const bool pulled = device->setPullFactor (factor);
	return layer->setSampleRate (rate) == kResultOk && pulled;
}

void PTiroxManager::updateProcessing ()
{
	if (layer)
		layer->updateProcessing ();
}

bool PTiroxManager::supportsDirectMonitoring ()
{
	Tirox::IDevice* device = layer ? layer->getOpenDevice (0) : nullptr;
	return device && device->supportsDirectMonitoring ();
}

namespace {
IPtr<Tirox::IMonitoringMatrix> monitoringMatrixOf (Tirox::IDeviceManager* layer)
{
	Tirox::IDevice* device = layer ? layer->getOpenDevice (0) : nullptr;
	Tirox::IMonitoringMatrix* matrix = nullptr;
	if (device && device->queryInterface (Tirox::IMonitoringMatrix::iid, reinterpret_cast<void**> (&matrix)) == kResultOk)
		return IPtr<Tirox::IMonitoringMatrix>::adopt (matrix);
	return {};
}
} // namespace

bool PTiroxManager::hasMonitoringMatrix ()
{
	return monitoringMatrixOf (layer.get ()) != nullptr;
}

void PTiroxManager::setDirectMonitoringGain (int32 inputPin, int32 outputPin, float gain)
{
	if (IPtr<Tirox::IMonitoringMatrix> matrix = monitoringMatrixOf (layer.get ()))
		matrix->setMonitoringGain (inputPin, outputPin, gain);
}

double PTiroxManager::commitDirectMonitoring ()
{
	IPtr<Tirox::IMonitoringMatrix> matrix = monitoringMatrixOf (layer.get ());
	if (!matrix)
		return 0.0;
	const int64 heard = matrix->commitMonitoring ();
	return heard < 0 ? -1.0 : double (heard) * 1e-9;
}

bool PTiroxManager::isDirectMonitoringOn ()
{
	Tirox::IDevice* device = layer ? layer->getOpenDevice (0) : nullptr;
	return device && device->getDirectMonitoring ();
}

double PTiroxManager::getLayerTime ()
{
	int64 nanoseconds = 0;
	if (!layer || layer->getTime (nanoseconds) != kResultOk)
		return 0;
	return static_cast<double> (static_cast<float> (nanoseconds) * 1e-9f);
}

bool PTiroxManager::hasSyncSupport ()
{
	PTiroxDevice* device = getCurrentDevice ();
	return device && device->hasSyncInterface ();
}

FUnknown* PTiroxManager::activateSync (bool on, int64 offset)
{
	PTiroxDevice* device = getCurrentDevice ();
	return device ? device->activateSync (on, offset) : nullptr;
}

PTiroxDevice* PTiroxManager::findDeviceByName (const char8* name) const
{
	for (int32 i = 0; name && i < countChildren (); i++)
		if (PTiroxDevice* device = getDeviceAt (i); device && equalNames (device->getName (), name))
			return device;
	return nullptr;
}

PTiroxDevice* PTiroxManager::findDeviceByLayerDevice (Tirox::IDevice* layerDevice) const
{
	for (int32 i = 0; layerDevice && i < countChildren (); i++)
		if (PTiroxDevice* device = getDeviceAt (i); device && device->getLayerDevice () == layerDevice)
			return device;
	return nullptr;
}

void PTiroxManager::setHardwareActive (bool on)
{
	if (layer)
		layer->setHardwareActive (on);
	sendUpdateMonitoring ();
}

//------------------------------------------------------------------------
// The layer and the driver
//------------------------------------------------------------------------

void PTiroxManager::sendMessage (const char8* id)
{
	if (!audioDevice)
		return;
	auto message = IPtr<FMessage>::adopt (new FMessage (id));
	audioDevice->handleMessage (message.get ());
}

bool PTiroxManager::startLayer ()
{
	if (!layer || layer->isRunning ())
		return false;
	if (layer->start () != kResultOk)
		return false;
	sendMessage ("Tirox Started");
	return true;
}

bool PTiroxManager::stopLayer (int32 flag)
{
	if (!layer || !layer->isRunning ())
		return false;
	if (layer->stop (flag) != kResultOk)
		return false;
	sendMessage ("Tirox Stopped");
	return true;
}

void PTiroxManager::sendBlockSizeChanged ()
{
	sendMessage ("blockSizeChanged");
}

void PTiroxManager::sendUpdateMonitoring ()
{
	sendMessage ("Update Monitoring Activation");
}

void PTiroxManager::commitDeviceChange ()
{
	updateProcessing ();
	sendUpdateMonitoring ();
	if (active)
	{
		sendBlockSizeChanged ();
		startLayer ();
	}
}

void PTiroxManager::removeDevice (PTiroxDevice* device)
{
	if (removeChild (device))
		device->release ();
}

bool PTiroxManager::closeDevice (PTiroxDevice* device)
{
	if (!device)
		return false;
	bool closed = true;
	if (Tirox::IDevice* layerDevice = device->getLayerDevice ())
	{
		closed = layer && layer->closeDevice (layerDevice) == kResultOk;
		device->setLayerDevice (nullptr);
	}
	removeDevice (device);
	return closed;
}

PTiroxDevice* PTiroxManager::selectDevice (const char8* name, bool replace, String* errorText)
{
	if (!layer)
		return nullptr;
	const double oldRate = getSampleRate ();
	const double oldPull = getPullFactor ();
	PTiroxDevice* previous = replace ? getCurrentDevice () : nullptr;
	if (previous && previous->getLayerDevice () &&
	    (equalNames (previous->getName (), name) || (equalNames (previous->getName (), kNoDriver) && !name)))
		return previous;
	// The buses on the previous device's ports stop before its pins go, and
	// read the pins of the device that follows (or none) before the stream
	// starts again: released before every commitDeviceChange below.
	KpxDeviceBufferSwitch held (previous);
	bool previousClosed = false;
	if (previous && previous->getLayerDevice ())
	{
		previous->storeSettings ();
		stopLayer (1);
		if (layer->closeDevice (previous->getLayerDevice ()) != kResultOk)
		{
			held.release ();
			commitDeviceChange ();
			return nullptr;
		}
		previous->setLayerDevice (nullptr);
		previousClosed = true;
	}

	PTiroxDevice* result = nullptr;
	if (name)
	{
		auto error = IPtr<StringObject>::adopt (new StringObject);
		Tirox::IDevice* layerDevice = layer->openDevice (name, error.get ());
		if (!layerDevice)
		{
			if (errorText)
				errorText->assign (*error);
			if (previousClosed)
				if (Tirox::IDevice* again = layer->openDevice (previous->getName (), nullptr))
				{
					previous->setLayerDevice (again);
					previous->rebuildAllPorts ();
				}
			held.release ();
			commitDeviceChange ();
			return nullptr;
		}
		const char16* title = u"";
		for (int32 i = 0; i < countDrivers (); i++)
			if (equalNames (getDriverName (i), name))
			{
				title = getDriverDisplayName (i);
				break;
			}
		result = new PTiroxDevice (name, title, layerDevice);
		if (previous)
		{
			// While a take records (its frames still being written after
			// the device went), no port is paired by its place.
			KPXRecorder* recorder = KPXRecorder::instance ();
			result->adoptConnections (previous, !(recorder && recorder->isAnyChannelRecording ()));
			if (previous->getLayerDevice ())
				layer->closeDevice (previous->getLayerDevice ());
			previous->setLayerDevice (nullptr);
			removeDevice (previous);
		}
		insertChild (result, 0);
		PPortRegistry::instance ()->checkMissingPorts (false, "audio");
	}
	else if (previous)
	{
		previous->keepAliases ();
		if (previous->getLayerDevice ())
			layer->closeDevice (previous->getLayerDevice ());
		previous->setLayerDevice (nullptr);
		removeDevice (previous);
	}

	held.hold (result); // the connections it took over
	held.release ();
	if (!previous || getSampleRate () != oldRate || getPullFactor () != oldPull)
		sendMessage ("Sample Rate to be set");
	commitDeviceChange ();
	return result;
}

bool PTiroxManager::reopenDevices (int32 index)
{
	if (!layer)
		return false;
	bool opened = false;
	for (int32 i = 0; i < countChildren (); i++)
	{
		if (index >= 0 && i != index)
			continue;
		PTiroxDevice* device = getDeviceAt (i);
		if (!device)
			continue;
		if (!device->getLayerDevice ())
			if (Tirox::IDevice* layerDevice = layer->openDevice (device->getName (), nullptr))
			{
				device->setLayerDevice (layerDevice);
				device->rebuildAllPorts ();
				opened = true;
			}
		device->loadSettings ();
	}
	if (!opened)
		return false;
	PPortRegistry::instance ()->checkMissingPorts (false, "audio");
	commitDeviceChange ();
	return true;
}

void PTiroxManager::openStoredDevice ()
{
	if (!layer || layer->countOpenDevices () != 0 || countDrivers () == 0)
		return;
	String stored;
	FDefaultPool& defaults = FDefaultPool::instance ();
	if (FDefaults* group = defaults.findGroup (kSettingsGroup, 0, false))
	{
		if (const char8* text = group->getString8 ("DeviceName"))
			stored.assign (text);
	}
	else if (FDefaults* legacy = defaults.findGroup ("KPX Multitrack", 0, false))
	{
		if (const char16* text = legacy->getStringValue ("QdrvDriver"))
			stored.assign (text);
		legacy->removeValue ("QdrvDriver");
		legacy->removeValue ("AudioPriority");
	}
	if (equalNames (stored.text8 (), kNoDriver))
		return;
	String tried (hasDriver (stored.text8 ()) ? stored.text8 () : getDriverName (0));
	String why;
	PTiroxDevice* opened = selectDevice (tried.text8 (), true, &why);
	if (!opened)
	{
		if (!equalNames (tried.text8 (), getDriverName (0)))
			opened = selectDevice (getDriverName (0), true);
		else if (countDrivers () >= 2)
			opened = selectDevice (getDriverName (1), true);
	}
	if (opened && (stored.isEmpty () || equalNames (opened->getName (), stored.text8 ())))
		return;
	// A silent fall-back would record takes without the audio the user
	// expects from the stored driver: say which driver runs instead.
	String text (u"The audio driver \"");
	text.append (stored.isEmpty () ? tried : stored);
	text.append (u"\" could not be opened.");
	// Why, in the driver's words (a server that does not answer is no
	// server that is missing).
	if (!why.isEmpty ())
	{
		text.append (u" ");
		text.append (why);
	}
	if (opened)
	{
		text.append (u" The driver \"");
		text.append (opened->getDisplayName ());
		text.append (equalNames (opened->getName (), "Dummy") ? u"\" is used instead: it records no outside audio."
		                                                       : u"\" is used instead.");
	}
	else
		text.append (u" No audio driver is open.");
	tellUser (text.text16 ());
}

void PTiroxManager::tellUser (const char16* text)
{
	runAlert (text);
}

void PTiroxManager::handleDeviceRemoved (PTiroxDevice* device)
{
	if (!layer || !device)
		return;
	// A recording stops where the device's audio ended: every take is
	// finished with the frames it received (no more will come).
	bool wasRecording = false;
	if (KPXRecorder* recorder = KPXRecorder::instance (); recorder && recorder->isAnyChannelRecording ())
	{
		wasRecording = true;
		recorder->reportDeviceLost ();
	}
	device->setLayerDevice (nullptr);
	device->releasePins (); // the buses let go of its buffers first
	sendBlockSizeChanged ();
	const int32 index = indexOfChild (device);
	String name (device->getName ());
	if (!removedDeviceDialog || wasRecording)
	{
		// Nobody answers, or a recording ended with the device: the device
		// stays closed with its ports until it comes back (it is looked for
		// every second, and a "registeredDeviceArrived" opens it too) or
		// another driver is chosen. A recording's end is told in an alert
		// that waits for nothing: the takes are finished and the project
		// saved while it shows, never behind the dialog's modal run.
		String text (kDeviceTextStart);
		text.append (device->getDisplayName ());
		text.append (wasRecording ? kDeviceGoneDuringTake : kDeviceRemoved);
		text.append (u" Its connections are kept until it is back.");
		// Looked for while the alert shows (its modal run ticks the watch's
		// timer): a server started again meanwhile is found at once, and
		// its return joins the alert's message (one cause, told once),
		// not only after the alert was answered.
		watchForReturn ();
		tellUser (text.text16 ());
		return;
	}
	// While the dialog shows, the device is looked for (the dialog closes
	// once it is back), also when the message came in the pass of the
	// watch's own firing: its timer ticks on inside the dialog's modal run.
	// The watch may replace the device, so it is held.
	IPtr<PTiroxDevice> held = IPtr<PTiroxDevice>::share (device);
	watchForReturn ();
	for (;;)
	{
		int32 driverIndex = -1;
		removedDialogRuns = true;
		const int32 answer = removedDeviceDialog (removedDeviceContext, device, index, driverIndex);
		removedDialogRuns = false;
		if (!returnToTell.isEmpty ())
		{
			// Back while the dialog showed: the old device (and its ports)
			// goes first, then the return is told.
			held = nullptr;
			tellReturn (std::exchange (returnToTell, String ()));
			return;
		}
		if (device->getLayerDevice () || answer == 0 || indexOfChild (device) < 0)
			return;
		const char8* chosen = getDriverName (driverIndex);
		if (equalNames (chosen, name.text8 ()))
		{
			if (reopenDevices (index))
				return;
			continue; // the same driver again: show the dialog again
		}
		selectDevice (chosen, true);
		return;
	}
}

void PTiroxManager::watchForReturn ()
{
	if (!returnWatch)
		returnWatch = new ReturnWatch (*this);
	returnWatch->watching = true;
}

void PTiroxManager::tryReturn ()
{
	// Only the current device, while it is away; another driver chosen
	// meanwhile ends the watch. The timer stays (a tick costs nothing).
	PTiroxDevice* device = getCurrentDevice ();
	if (!device || device->getLayerDevice ())
	{
		returnWatch->watching = false;
		return;
	}
	// A probe first (a closed server answers at once); then the driver is
	// chosen again as a user would in the settings: a device of its own,
	// the old one's connections taken over, the engine bound to it anew.
	String name (device->getName ());
	String title (device->getDisplayName ());
	Tirox::IDevice* probe = layer ? layer->openDevice (name.text8 (), nullptr) : nullptr;
	if (!probe)
		return;
	layer->closeDevice (probe); // the layer held it alone
	if (!selectDevice (name.text8 (), true))
		return;
	returnWatch->watching = false;
	String text (kDeviceTextStart);
	text.append (title);
	text.append (kDeviceBack);
	if (removedDialogRuns)
		returnToTell = text; // told once the dialog has closed
	else
		tellReturn (text);
}

void PTiroxManager::tellReturn (const String& text)
{
	auto* message = new FMessage (kDeviceIsBack);
	message->setText ("text", text.text16 ());
	FMessenger::instance ()->post (static_cast<IMessageReceiver*> (this), message);
}

bool PTiroxManager::openControlPanel (PTiroxDevice* device)
{
	Tirox::IDevice* layerDevice = device ? device->getLayerDevice () : nullptr;
	if (panelOpen || !layerDevice)
		return false;
	if (IGlobalTransport* transport = IGlobalTransport::current ())
		transport->stop ();
	// The panel is modal to the user: the dialog it was opened from (the
	// window in a modal loop), else the window in front, takes no input
	// meanwhile.
	IHostBehaviour* host = hostBehaviour ();
	CmObject* front = host ? host->disableFrontWindow () : nullptr;
	panelOpen = true;
	const bool shown = layerDevice->showControlPanel () == kResultOk;
	panelOpen = false;
	if (host)
		host->enableWindow (front);
	// A driver without a panel of its own (ours have none on this
	// platform): the button says so instead of doing nothing.
	if (!shown)
	{
		String text (u"The audio device \"");
		text.append (device->getDisplayName ());
		text.append (u"\" has no control panel.");
		tellUser (text.text16 ());
	}
	return shown;
}

void PTiroxManager::stopAndCloseAll ()
{
	stopLayer (1);
	while (countChildren () > 0)
	{
		if (auto* device = getDeviceAt (0))
			closeDevice (device);
		else
		{
			FNode* child = getChild (0);
			removeChild (child);
			child->release ();
		}
	}
}

bool PTiroxManager::openPorts ()
{
	if (!layer)
		return false;
	openStoredDevice ();
	startLayer ();
	active = true;
	return true;
}

bool PTiroxManager::closePorts ()
{
	active = false;
	stopAndCloseAll ();
	return true;
}

void PTiroxManager::reset ()
{
	for (int32 i = 0; i < countChildren (); i++)
		if (PTiroxDevice* device = getDeviceAt (i))
			device->reset ();
	if (active)
		startLayer ();
}

void PTiroxManager::storeSettings ()
{
	if (!layer)
		return;
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (group)
	{
		PTiroxDevice* device = getCurrentDevice ();
		group->setString8 ("DeviceName", device ? device->getName () : kNoDriver);
		group->setInt ("ProcessLevel", getProcessLevel ());
	}
	for (int32 i = 0; i < countChildren (); i++)
		if (PTiroxDevice* device = getDeviceAt (i))
			device->storeSettings ();
}

//------------------------------------------------------------------------
// Notifications of the layer
//------------------------------------------------------------------------

void PTiroxManager::forward (IMessage* message)
{
	if (!audioDevice || !message)
		return;
	FObject* object = nullptr;
	if (message->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return;
	if (auto* fmessage = FCast<FMessage> (object))
		audioDevice->handleMessage (fmessage);
	object->release ();
}

int32 PTiroxManager::receiveMessage (IMessage* message)
{
	if (!message)
		return 1;
	if (message->hasId ("deviceWasRemoved"))
	{
		Tirox::IDevice* gone = nullptr;
		if (FUnknown* object = message->getObject ("devicePointer"))
			if (object->queryInterface (Tirox::IDevice::iid.toTUID (), reinterpret_cast<void**> (&gone)) == kResultOk &&
			    gone)
				gone->release (); // the message holds it
		if (PTiroxDevice* device = findDeviceByLayerDevice (gone))
			handleDeviceRemoved (device);
		return 1;
	}
	if (message->hasId (kDeviceIsBack))
	{
		FMessage* fmessage = FMessage::fromUnknown (message);
		// Good news: with the information sign, not a failure's warning.
		if (const char16* text = fmessage ? fmessage->getText ("text") : nullptr)
			runAlert (text, AlertKind::kInformation);
		return 1;
	}
	if (message->hasId ("registeredDeviceArrived"))
	{
		reopenDevices (-1);
		return 1;
	}
	if (message->hasId ("tiroxStopped"))
		startLayer ();
	else if (message->hasId ("deviceWasReset"))
	{
		int64 index = -1;
		message->getInt ("deviceIndex", index);
		if (PTiroxDevice* device = getDeviceAt (static_cast<int32> (index)))
		{
			device->rebuildAllPorts ();
			updateProcessing ();
			sendUpdateMonitoring ();
		}
	}
	forward (message);
	return 1;
}
