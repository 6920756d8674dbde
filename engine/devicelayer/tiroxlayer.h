// Our audio device layer: the component of category "Tirox" and name
// "Device Manager" that the device-layer manager creates. It lists its
// drivers (driver 0, the dummy driver, always; the JACK driver where libjack
// loads), opens one device at a time, starts and stops its callbacks and
// hands each block to the engine's processor.
//
// Threads: everything is main-thread work except the devices' callbacks
// (Layer::runProcessor and what a driver does around it), which run on the
// driver's audio thread: they copy pins and call the processor, and allocate
// nothing, take no blocking lock and make no system call. Notifications of a
// driver (a server that stopped, a new block size or rate) reach the
// manager as posted FMessages, delivered on the main thread.
#pragma once

#include "engine/devicelayer/runningstream.h"
#include "engine/devicelayer/tirox.h"
#include "engine/graph/kpxrealtimescope.h"

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/iptr.h"

#include <atomic>
#include <memory>
#include <vector>

class FComponentRegistry;
class FMessage;

namespace Tirox {

class BufferPin;
class Layer;
class LayerDevice;

/** The time a device's callbacks take, for load figures (queried from its
 * IDevice where the driver measures it). Any thread. */
class ICycleTime : public FUnknown
{
public:
	/** Callbacks measured so far and the nanoseconds they took in all. */
	virtual void getCycleTime (int64& cycles, int64& nanoseconds) = 0;

	static constexpr FUID iid{0x7C34E0A9, 0x18D54B62, 0x9F2A6E03, 0xB5C1478D};

protected:
	~ICycleTime () = default;
};

/** One driver of the layer. */
class Driver
{
public:
	virtual ~Driver () = default;
	/** Unique among the drivers; stored as the chosen driver's name. */
	virtual const char8* getName () const = 0;
	virtual const char16* getDisplayName () const = 0;
	/** A new device (one reference for the caller), or null with the reason
	 * in error. Main thread. */
	virtual LayerDevice* open (Layer& layer, String& error) = 0;
};

/** Adds into a device's playback pins after the processor ran, every
 * block: the previewer's output, which plays beside the engine. */
class PlaybackTap
{
public:
	/** After the processor. Device thread: allocates nothing, takes no
	 * blocking lock, makes no system call, throws nothing. */
	virtual void addPlayback (LayerDevice& device, int32 frames) = 0;

protected:
	~PlaybackTap () = default;
};

/** A device that mixes its own inputs into its own outputs (hardware
 * direct monitoring), queried from its IDevice. Main thread; the stream may
 * run meanwhile. */
class IMonitoringMatrix : public FUnknown
{
public:
	/** Stages a cell: the input pin reaches the output pin with the linear
	 * gain (0 removes it). Pins outside the device are ignored. */
	virtual void setMonitoringGain (int32 inputPin, int32 outputPin, float gain) = 0;
	virtual float getMonitoringGain (int32 inputPin, int32 outputPin) = 0;
	/** Applies the staged cells from the next block on, all in one block;
	 * the host time (nanoseconds) at which they are heard, or -1 when the
	 * device could not take them within its bound (its thread stuck): nothing
	 * changed, the cells stay staged for the next commit. */
	virtual int64 commitMonitoring () = 0;

	static constexpr FUID iid{0x3B7E21C4, 0x5AD04F98, 0x8E1C6F03, 0xA94D27B5};

protected:
	~IMonitoringMatrix () = default;
};

/** A device some driver opened: its pins, its stream and its answers. The
 * IDevice answers here are those of a device without clock choices, latency
 * reports, sync or direct monitoring; drivers override what they know. */
class LayerDevice : public FObject, public IDevice
{
public:
	DECLARE_FCLASS (LayerDevice, FObject)

	LayerDevice (Layer& layer, const char8* driverName);
	~LayerDevice () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IDevice
	int32 countPins (int32 direction) override;
	IPin* getPin (int32 direction, int32 index) override;
	tresult showControlPanel () override { return kResultFalse; }
	tresult getLatencies (int64& input, int64& output) override;
	ISyncInterface* getSyncInterface () override { return nullptr; }
	int32 countClockSources () override { return 1; }
	tresult getClockSourceName (int32 index, IStringResult* name) override;
	int32 getClockSource () override { return 0; }
	tresult setClockSource (int32 index) override { return index == 0 ? kResultOk : kInvalidArgument; }
	tresult getExternallyClocked (bool& clocked) override;
	bool supportsDirectMonitoring () override { return false; }
	tresult setDirectMonitoring (bool on) override { return on ? kNotImplemented : kResultOk; }
	bool getDirectMonitoring () override { return false; }
	bool isPullFactorSupported (double factor) override { return factor == 1.0; }
	double getPullFactor () override { return 1.0; }
	bool setPullFactor (double factor) override { return factor == 1.0; }

	// ---- the stream (main thread) ----
	/** Starts the callbacks; true when running. */
	virtual bool startStream () = 0;
	/** Stops them and waits for the last one. */
	virtual void stopStream () = 0;
	virtual bool isStreaming () const = 0;
	virtual double getSampleRate () const = 0;
	virtual bool isSampleRateSupported (double rate) const = 0;
	/** True when the device runs at the rate afterwards. */
	virtual bool setSampleRate (double rate) = 0;
	virtual int32 getBlockSize () const = 0;
	/** Applies changed settings; the pins may change. Stopped. */
	virtual bool resetDevice () { return true; }
	/** Takes what changed in the device (its block size) into the callbacks. */
	virtual bool updateProcessing () { return true; }
	/** Being closed: stop everything and let go of outside resources. */
	virtual void close () { stopStream (); }

	const char8* getDriverName () const { return driverName.text8 (); }
	/** The pin's own object; null outside. */
	BufferPin* pinAt (int32 direction, int32 index) const;
	/** The pins' buffers for a block of frames. Device thread: reads the
	 * tables the pins' changes (main thread, stream stopped) keep. */
	DeviceBuffers getDeviceBuffers (int32 frames) const
	{
		DeviceBuffers block {buffers[kCapture].data (), static_cast<int32> (buffers[kCapture].size ()),
		                     buffers[kPlayback].data (), static_cast<int32> (buffers[kPlayback].size ()), frames};
		block.streamEpoch = streamEpoch.load (std::memory_order_acquire);
		return block;
	}
	/** The stream's epoch (DeviceBuffers::streamEpoch). Any thread. */
	uint32 getStreamEpoch () const { return streamEpoch.load (std::memory_order_acquire); }
	/** Publishes this device's latency, block size and rate in the state
	 * (RunningStream) when it is the layer's open device. Main thread. */
	void publishStream (RunningStream::State state);

protected:
	/** Appends a pin of the direction (the device takes the reference). */
	void addPin (int32 direction, BufferPin* pin);
	void removeAllPins ();
	/** Every driver calls it where its stream starts (not when it runs
	 * already): the blocks after it are of a new epoch, so the engine tells
	 * the jump of the position across the stop from a dropout. Main thread,
	 * before the first block of the new stream. Epochs are counted for the
	 * process, so another device's stream never has the epoch of the last. */
	void beginStreamEpoch ();
	/** Every driver calls it where its stream stops: the running stream
	 * published at its start is published stopped (a flush of a stream
	 * player returns at once: nothing will play). Main thread. */
	void endStreamEpoch ();

	Layer& layer;
	String driverName;
	std::vector<BufferPin*> pins[2]; ///< one reference each
	std::vector<float*> buffers[2];  ///< the pins' buffers, in pin order
	std::atomic<uint32> streamEpoch {0};
};

/** The layer. One per program (the component's cardinality is 1). */
class Layer : public FObject, public IDeviceManager
{
public:
	DECLARE_FCLASS (Layer, FObject)

	static constexpr const char8* kCategory = "Tirox";
	static constexpr const char8* kName = "Device Manager";

	Layer ();
	~Layer () override;

	/** Registers the component (idempotent per registry). Main thread. */
	static void registerComponent (FComponentRegistry& registry);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IDeviceManager
	tresult initialize (FUnknown* context) override;
	tresult terminate () override;
	tresult start () override;
	tresult stop (int32 flag) override;
	bool isRunning () override;
	void setHardwareActive (bool active) override { hardwareActive = active; }
	int32 countDrivers () override { return static_cast<int32> (drivers.size ()); }
	const char16* getDriverDisplayName (int32 index) override;
	const char8* getDriverName (int32 index) override;
	IDevice* openDevice (const char8* driverName, IStringResult* error) override;
	tresult resetDevice (IDevice* device) override;
	tresult closeDevice (IDevice* device) override;
	int32 countOpenDevices () override { return device ? 1 : 0; }
	IDevice* getOpenDevice (int32 index) override;
	tresult updateProcessing () override;
	bool canDirectMonitor (IPin* input, IPin* output) override { return false; }
	tresult setDirectMonitorRoute (IPin* input, IPin* output, int32 level) override { return kNotImplemented; }
	tresult getTime (int64& nanoseconds) override;
	tresult setProcessor (IProcessor* processor) override;
	tresult setAudioBoost (bool on) override;
	int32 getProcessLevel () override { return audioBoost ? 1 : 0; }
	tresult setWorkerMode (int32 mode) override;
	tresult setMessageReceiver (IMessageReceiver* receiver) override;
	int32 getBlockSize () override;
	bool isSampleRateSupported (double rate) override;
	double getSampleRate () override;
	tresult setSampleRate (double rate) override;

	/** Adds a driver at the index (negative: last). Main thread. */
	void addDriver (std::unique_ptr<Driver> driver, int32 index = -1);
	/** The open device; null when none. */
	LayerDevice* getDevice () const { return device; }
	/** The processor the device's blocks go to; null when none. */
	IProcessor* getProcessor () const { return processor.load (std::memory_order_acquire); }
	int32 getWorkerMode () const { return workerMode; }
	bool isHardwareActive () const { return hardwareActive; }

	/** One block of frames on the device's audio thread: hands it to the
	 * processor, then to the playback tap; cycleElapsed and unseenFrames as
	 * in DeviceBuffers. No allocation, no lock, no system call. */
	void runProcessor (int64 systemTime, int64 devicePosition, LayerDevice& from, int32 frames, int64 cycleElapsed = 0,
	                   int64 unseenFrames = 0)
	{
		// The tap's part too is the audio thread's (the tests' traps count it).
		KpxRealtimeScope scope;
		if (IProcessor* current = processor.load (std::memory_order_acquire))
		{
			DeviceBuffers buffers = from.getDeviceBuffers (frames);
			buffers.cycleElapsed = cycleElapsed;
			buffers.unseenFrames = unseenFrames;
			current->processBuffers (systemTime, devicePosition, buffers);
		}
		// Counted in before the tap is read, so setPlaybackTap sees a block
		// that may still call the tap it takes out (both sequentially
		// consistent); two atomic operations, no wait.
		tapBlocks.fetch_add (1, std::memory_order_seq_cst);
		if (PlaybackTap* tap = playbackTap.load (std::memory_order_seq_cst))
			tap->addPlayback (from, frames);
		tapBlocks.fetch_sub (1, std::memory_order_release);
	}
	/** Installs the tap (null: none) while the stream runs on: no stop, no
	 * restart of the device (a preview must not cut the recorders' runs).
	 * Taking one out waits until no block calls it any longer, so its owner
	 * may free it as soon as this returns; the caller keeps it alive until
	 * then. Main thread. */
	void setPlaybackTap (PlaybackTap* tap);
	PlaybackTap* getPlaybackTap () const { return playbackTap.load (std::memory_order_acquire); }

	/** Posts a notification to the receiver (taking the message's
	 * reference); dropped without a receiver. Not for the audio thread. */
	void post (FMessage* message);
	/** The device tells the layer its server or hardware went away: it is
	 * closed and "deviceWasRemoved" posted. Main thread. */
	void deviceRemoved (LayerDevice* device);

private:
	/** The open device's stream published again (its settings changed). */
	void republish ();

	std::vector<std::unique_ptr<Driver>> drivers;
	LayerDevice* device = nullptr;                 ///< the open device, one reference
	std::atomic<IProcessor*> processor {nullptr};  ///< one reference
	std::atomic<PlaybackTap*> playbackTap {nullptr}; ///< borrowed
	std::atomic<int32> tapBlocks {0};                ///< blocks between counting in and out of the tap
	IMessageReceiver* receiver = nullptr;          ///< borrowed: the manager
	int32 workerMode = -1;
	bool audioBoost = false;
	bool hardwareActive = true;
	bool initialized = false;
};

} // namespace Tirox
