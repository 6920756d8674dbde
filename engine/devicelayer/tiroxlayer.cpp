#include "engine/devicelayer/tiroxlayer.h"

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/jackdriver.h"
#include "engine/devicelayer/tiroxpin.h"

#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/imessage.h"
#include "core/istringresult.h"
#include "core/onetimeprocedure.h"

#include <cstring>
#include <thread>

namespace Tirox {

MetaClass LayerDevice::metaClass ("Tirox::LayerDevice", nullptr, nullptr, nullptr, 0);
MetaClass Layer::metaClass ("Tirox::Layer", nullptr, nullptr, nullptr, 0);

//------------------------------------------------------------------------
// LayerDevice
//------------------------------------------------------------------------

LayerDevice::LayerDevice (Layer& layer, const char8* driverName) : layer (layer), driverName (driverName) {}

LayerDevice::~LayerDevice ()
{
	removeAllPins ();
}

void LayerDevice::beginStreamEpoch ()
{
	// One count for the process: a device opened after another starts an
	// epoch the root has not seen either.
	static std::atomic<uint32> epochs {0};
	streamEpoch.store (epochs.fetch_add (1, std::memory_order_acq_rel) + 1, std::memory_order_release);
	// Producers on other threads (the stream player's) read the stream's
	// latency, block size and rate from the record, not from the device.
	publishStream (RunningStream::kRunning);
}

void LayerDevice::endStreamEpoch ()
{
	publishStream (RunningStream::kStopped);
}

void LayerDevice::publishStream (RunningStream::State state)
{
	// A device the layer let go of (being closed) or never took publishes
	// nothing: the layer publishes that it has none.
	if (layer.getDevice () != this)
		return;
	RunningStream stream;
	stream.state = state;
	stream.epoch = getStreamEpoch ();
	stream.blockSize = getBlockSize ();
	stream.sampleRate = getSampleRate () * getPullFactor ();
	int64 input = 0, output = 0;
	if (getLatencies (input, output) == kResultOk)
		stream.outputLatency = output;
	RunningStream::publish (stream);
}

tresult LayerDevice::queryInterface (const TUID iid, void** obj)
{
	if (IDevice::iid.equals (iid))
	{
		FObject::addRef ();
		*obj = static_cast<IDevice*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

int32 LayerDevice::countPins (int32 direction)
{
	return direction == kCapture || direction == kPlayback ? static_cast<int32> (pins[direction].size ()) : 0;
}

BufferPin* LayerDevice::pinAt (int32 direction, int32 index) const
{
	if (direction != kCapture && direction != kPlayback)
		return nullptr;
	return index >= 0 && index < static_cast<int32> (pins[direction].size ()) ? pins[direction][index] : nullptr;
}

IPin* LayerDevice::getPin (int32 direction, int32 index)
{
	BufferPin* pin = pinAt (direction, index);
	return pin ? static_cast<IPin*> (pin) : nullptr;
}

tresult LayerDevice::getLatencies (int64& input, int64& output)
{
	input = 0;
	output = 0;
	return kResultOk;
}

tresult LayerDevice::getClockSourceName (int32 index, IStringResult* name)
{
	if (index != 0 || !name)
		return kInvalidArgument;
	name->assignText ("Internal");
	return kResultOk;
}

tresult LayerDevice::getExternallyClocked (bool& clocked)
{
	clocked = false;
	return kResultOk;
}

void LayerDevice::addPin (int32 direction, BufferPin* pin)
{
	if (pin && (direction == kCapture || direction == kPlayback))
	{
		pins[direction].push_back (pin);
		buffers[direction].push_back (pin->getBuffer ());
	}
}

void LayerDevice::removeAllPins ()
{
	for (auto& list : pins)
	{
		for (BufferPin* pin : list)
			pin->release ();
		list.clear ();
	}
	for (auto& list : buffers)
		list.clear ();
}

//------------------------------------------------------------------------
// Layer
//------------------------------------------------------------------------

namespace {

FUnknown* createLayer (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<IDeviceManager*> (new Layer);
}

} // namespace

// The layer is there before the device-layer manager (priority 25) asks
// for it.
ONE_TIME_STARTUP (registerTiroxLayerHook, "TiroxLayer", 0)
{
	Layer::registerComponent (*FComponentRegistry::instance ());
	return true;
}

void Layer::registerComponent (FComponentRegistry& registry)
{
	if (!registry.findByName (kCategory, kName))
		registry.registerClass (kCategory, kName, 1, createLayer);
}

Layer::Layer () = default;

Layer::~Layer ()
{
	terminate ();
}

tresult Layer::queryInterface (const TUID iid, void** obj)
{
	if (IDeviceManager::iid.equals (iid))
	{
		FObject::addRef ();
		*obj = static_cast<IDeviceManager*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

tresult Layer::initialize (FUnknown* context)
{
	if (initialized)
		return kResultFalse;
	initialized = true;
	RunningStream::publish ({.state = RunningStream::kNoDevice});
	drivers.push_back (std::make_unique<DummyDriver> ());
	// A machine without libjack offers the dummy driver alone.
	if (auto jack = JackDriver::create ())
		drivers.push_back (std::move (jack));
	return kResultOk;
}

tresult Layer::terminate ()
{
	if (device)
		closeDevice (device);
	if (IProcessor* old = processor.exchange (nullptr))
		old->release ();
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	receiver = nullptr;
	drivers.clear ();
	if (initialized)
		RunningStream::publish ({}); // no layer speaks any more
	initialized = false;
	return kResultOk;
}

void Layer::addDriver (std::unique_ptr<Driver> driver, int32 index)
{
	if (!driver)
		return;
	if (index < 0 || index >= countDrivers ())
		drivers.push_back (std::move (driver));
	else
		drivers.insert (drivers.begin () + index, std::move (driver));
}

tresult Layer::start ()
{
	if (!device)
		return kResultFalse;
	return device->isStreaming () || device->startStream () ? kResultOk : kResultFalse;
}

tresult Layer::stop (int32 flag)
{
	if (device)
		device->stopStream ();
	return kResultOk;
}

bool Layer::isRunning ()
{
	return device && device->isStreaming ();
}

const char16* Layer::getDriverDisplayName (int32 index)
{
	return index >= 0 && index < countDrivers () ? drivers[index]->getDisplayName () : nullptr;
}

const char8* Layer::getDriverName (int32 index)
{
	return index >= 0 && index < countDrivers () ? drivers[index]->getName () : nullptr;
}

IDevice* Layer::openDevice (const char8* driverName, IStringResult* error)
{
	auto fail = [&] (const char8* reason) -> IDevice* {
		if (error)
			error->assignText (reason);
		return nullptr;
	};
	if (!driverName)
		return fail ("No driver was named.");
	if (device)
		return fail ("Another audio device is open; close it first.");
	for (auto& driver : drivers)
	{
		if (std::strcmp (driver->getName (), driverName) != 0)
			continue;
		String reason;
		device = driver->open (*this, reason);
		if (!device)
			return fail (reason.isEmpty () ? "The driver could not be opened." : reason.text8 ());
		device->publishStream (device->isStreaming () ? RunningStream::kRunning : RunningStream::kStopped);
		return device;
	}
	String reason;
	reason.format ("There is no audio driver named \"%s\".", driverName);
	return fail (reason.text8 ());
}

tresult Layer::resetDevice (IDevice* which)
{
	if (!device || which != static_cast<IDevice*> (device))
		return kInvalidArgument;
	const bool running = device->isStreaming ();
	device->stopStream ();
	const bool done = device->resetDevice ();
	if (running)
		device->startStream ();
	republish ();
	return done ? kResultOk : kResultFalse;
}

tresult Layer::closeDevice (IDevice* which)
{
	if (!device || which != static_cast<IDevice*> (device))
		return kInvalidArgument;
	LayerDevice* closing = device;
	device = nullptr;
	RunningStream::publish ({.state = RunningStream::kNoDevice});
	closing->close ();
	closing->release ();
	return kResultOk;
}

tresult Layer::updateProcessing ()
{
	const bool done = !device || device->updateProcessing ();
	republish (); // a new block size taken into the running stream
	return done ? kResultOk : kResultFalse;
}

void Layer::republish ()
{
	if (device)
		device->publishStream (device->isStreaming () ? RunningStream::kRunning : RunningStream::kStopped);
}

IDevice* Layer::getOpenDevice (int32 index)
{
	return index == 0 && device ? static_cast<IDevice*> (device) : nullptr;
}

tresult Layer::getTime (int64& nanoseconds)
{
	nanoseconds = hostTimeNanoseconds ();
	return kResultOk;
}

tresult Layer::setProcessor (IProcessor* newProcessor)
{
	// The callback reads the pointer without a lock: it is swapped only while
	// no block runs, so the old one is never released under a callback.
	const bool running = isRunning ();
	if (running)
		device->stopStream ();
	if (newProcessor)
		newProcessor->addRef ();
	if (IProcessor* old = processor.exchange (newProcessor, std::memory_order_acq_rel))
		old->release ();
	if (running)
		device->startStream ();
	return kResultOk;
}

void Layer::setPlaybackTap (PlaybackTap* tap)
{
	// Swapped under the running stream: stopping it for the swap began a new
	// epoch of the stream, which cut every recorder's ring at the first
	// preview and left a gap in the monitoring. A block counted in before
	// the swap may still call the old tap: it is waited for (a block's
	// length at most; the device thread takes no lock here).
	PlaybackTap* old = playbackTap.exchange (tap, std::memory_order_seq_cst);
	if (!old || old == tap)
		return;
	while (tapBlocks.load (std::memory_order_seq_cst) != 0)
		std::this_thread::yield ();
}

tresult Layer::setAudioBoost (bool on)
{
	audioBoost = on;
	return kResultOk;
}

tresult Layer::setWorkerMode (int32 mode)
{
	workerMode = mode;
	return kResultOk;
}

tresult Layer::setMessageReceiver (IMessageReceiver* newReceiver)
{
	if (receiver && receiver != newReceiver)
		FMessenger::instance ()->removeMessages (receiver);
	receiver = newReceiver;
	return kResultOk;
}

int32 Layer::getBlockSize ()
{
	return device ? device->getBlockSize () : 0;
}

bool Layer::isSampleRateSupported (double rate)
{
	return device && device->isSampleRateSupported (rate);
}

double Layer::getSampleRate ()
{
	return device ? device->getSampleRate () : 0;
}

tresult Layer::setSampleRate (double rate)
{
	if (!device || !device->isSampleRateSupported (rate))
		return kInvalidArgument;
	if (device->getSampleRate () == rate)
		return kResultOk;
	if (!device->setSampleRate (rate))
		return kResultFalse;
	republish ();
	auto* message = new FMessage ("sampleRateChanged");
	post (message);
	return kResultOk;
}

void Layer::post (FMessage* message)
{
	if (!message)
		return;
	if (!receiver)
	{
		message->release ();
		return;
	}
	FMessenger::instance ()->post (receiver, message);
}

void Layer::deviceRemoved (LayerDevice* gone)
{
	if (!gone || gone != device)
		return;
	// The message holds the device until the manager has matched it.
	auto* message = new FMessage ("deviceWasRemoved");
	message->setObject ("devicePointer", static_cast<IDevice*> (gone));
	closeDevice (gone);
	post (message);
}

} // namespace Tirox
