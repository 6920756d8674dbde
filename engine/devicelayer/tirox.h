// The audio device layer's interfaces: the device manager (a component of
// category "Tirox" and name "Device Manager"), the devices it opens and their
// pins. The program's device-layer manager (PTiroxManager) is the only user;
// the layer calls the engine only through Tirox::IProcessor, once per block on
// its own thread.
//
// Results: 0 (kResultOk) means success unless an operation says otherwise.
// Everything here runs on the main thread, except where a comment says so.
// Operations keep their order.
#pragma once

#include "engine/devicelayer/tiroxprocessor.h"

class IMessageReceiver;
class IStringResult;

namespace Tirox {

/** Directions of pins. */
enum PinDirection : int32
{
	kCapture = 0, ///< brings audio into the program
	kPlayback = 1 ///< takes audio out of it
};

/** One channel of a device. */
class IPin : public FUnknown
{
public:
	/** Whether anything is connected to the pin; an inactive pin may be left
	 * out of the copies. */
	virtual void setActive (bool active) = 0;
	/** The 32-bit float samples of the current block; the pointer stays the
	 * same while the device runs with the same block size. Any thread. */
	virtual float* getBuffer () = 0;
	/** Unique within its device; part of the port IDs made from it. */
	virtual const char8* getName () = 0;
	virtual const char16* getDisplayName () = 0;

	static constexpr FUID iid{0x8D2F6A41, 0x3C7E4B95, 0xA0D6E21F, 0x7B4C9358};

protected:
	~IPin () = default;
};

/** A pin's channel on its device's hardware. */
class IPinChannel : public FUnknown
{
public:
	/** Valid when 0 or more. */
	virtual int32 getChannelIndex () = 0;

	static constexpr FUID iid{0x1E5A9C07, 0x6F3B42D8, 0x93C4A7E0, 0x5D2B8F16};

protected:
	~IPinChannel () = default;
};

/** Where a device takes an external-sync object (or null to drop it). */
class ISyncInterface : public FUnknown
{
public:
	virtual tresult attach (FUnknown* syncObject) = 0;

	static constexpr FUID iid{0x6C0B4E93, 0x27A1455F, 0xB8E3D096, 0x4A7F21C5};

protected:
	~ISyncInterface () = default;
};

/** An opened driver. */
class IDevice : public FUnknown
{
public:
	virtual int32 countPins (int32 direction) = 0;
	/** No reference added; null outside. */
	virtual IPin* getPin (int32 direction, int32 index) = 0;
	/** Modal; kResultFalse when the driver has no panel. */
	virtual tresult showControlPanel () = 0;
	/** Samples; 0 when known. */
	virtual tresult getLatencies (int64& input, int64& output) = 0;
	/** Null when the driver takes no sync object. No reference added. */
	virtual ISyncInterface* getSyncInterface () = 0;
	virtual int32 countClockSources () = 0;
	/** 0 when known. */
	virtual tresult getClockSourceName (int32 index, IStringResult* name) = 0;
	virtual int32 getClockSource () = 0;
	virtual tresult setClockSource (int32 index) = 0;
	/** 0 when the driver knows its clock state. */
	virtual tresult getExternallyClocked (bool& clocked) = 0;
	virtual bool supportsDirectMonitoring () = 0;
	virtual tresult setDirectMonitoring (bool on) = 0;
	virtual bool getDirectMonitoring () = 0;
	virtual bool isPullFactorSupported (double factor) = 0;
	virtual double getPullFactor () = 0;
	virtual bool setPullFactor (double factor) = 0;

	static constexpr FUID iid{0x4B81D3E6, 0x0A9F4C72, 0x8E5B36A1, 0xC7D0942F};

protected:
	~IDevice () = default;
};

/** The layer: its drivers, the opened devices and the processing. */
class IDeviceManager : public FUnknown
{
public:
	/** Once after creation (context: the program's interface container, may
	 * be null); terminate before the last release. */
	virtual tresult initialize (FUnknown* context) = 0;
	virtual tresult terminate () = 0;

	/** Starts the callbacks of the open device: 0 when running. */
	virtual tresult start () = 0;
	/** Stops them and waits for the last one (flag 1): 0 when stopped. */
	virtual tresult stop (int32 flag) = 0;
	virtual bool isRunning () = 0;
	virtual void setHardwareActive (bool active) = 0;

	virtual int32 countDrivers () = 0;
	/** Null for an unknown index. */
	virtual const char16* getDriverDisplayName (int32 index) = 0;
	virtual const char8* getDriverName (int32 index) = 0;

	/** The opened device (the layer keeps it; no reference for the caller),
	 * or null with the reason written into the error receiver. */
	virtual IDevice* openDevice (const char8* driverName, IStringResult* error) = 0;
	/** Rebuilds the device after a change of its settings. */
	virtual tresult resetDevice (IDevice* device) = 0;
	/** 0 when closed. */
	virtual tresult closeDevice (IDevice* device) = 0;
	virtual int32 countOpenDevices () = 0;
	/** No reference added. */
	virtual IDevice* getOpenDevice (int32 index) = 0;
	/** Applies a changed device or port set. */
	virtual tresult updateProcessing () = 0;

	virtual bool canDirectMonitor (IPin* input, IPin* output) = 0;
	virtual tresult setDirectMonitorRoute (IPin* input, IPin* output, int32 level) = 0;
	/** The layer's clock (CLOCK_MONOTONIC nanoseconds). */
	virtual tresult getTime (int64& nanoseconds) = 0;

	/** The processor called once per block on the layer's thread (a
	 * reference is held; null: none). */
	virtual tresult setProcessor (IProcessor* processor) = 0;
	virtual tresult setAudioBoost (bool on) = 0;
	virtual int32 getProcessLevel () = 0;
	/** 0 while the engine's real-time workers run, -1 when they are off. */
	virtual tresult setWorkerMode (int32 mode) = 0;

	/** Notifications arrive here as FMessages, on the main thread. */
	virtual tresult setMessageReceiver (IMessageReceiver* receiver) = 0;
	virtual int32 getBlockSize () = 0;

	virtual bool isSampleRateSupported (double rate) = 0;
	virtual double getSampleRate () = 0;
	/** 0 when set. */
	virtual tresult setSampleRate (double rate) = 0;

	static constexpr FUID iid{0xE27C5B90, 0x41D84A6E, 0x9F0B73C2, 0x58A61D3B};

protected:
	~IDeviceManager () = default;
};

/** Answers a query with an object held elsewhere: a reference added for the
 * caller, or kNoInterface (null) when there is none. */
template <class Face> tresult handOut (Face* face, void** obj)
{
	*obj = face;
	if (!face)
		return kNoInterface;
	face->addRef ();
	return kResultOk;
}

} // namespace Tirox
