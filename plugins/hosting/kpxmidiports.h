// The MIDI ports of a hosted processor: one KpxMidiInput per event input bus
// and one KpxMidiOutput per event output bus of the plug-in (type "midi",
// port index = bus index), named after the device and the bus. They carry
// the bus's index and channel count and whether they belong to an
// instrument slot; the engine's MIDI transfer into the plug-in's event
// lists binds to them.
//
// Threads: the main thread (names, activation, binding).
#pragma once

#include "devices/ports/pport.h"

class KpxMidiInput : public PMultiInput
{
public:
	DECLARE_CMCLASS (KpxMidiInput, PMultiInput)

	enum Flags : uint32
	{
		kStaysActive = 0x20, ///< left alone when the device switches off
	};

	KpxMidiInput () = default;
	KpxMidiInput (CmObject* device, const char8* name, int32 index, int32 channels, bool instrument);
	KpxMidiInput (const KpxMidiInput& other) = default;

	const char8* getType () const override { return "midi"; }
	int32 getBusIndex () const { return busIndex; }
	int32 getChannelCount () const { return channelCount; }
	bool isInstrument () const { return instrument; }
	bool isActiveInput () const { return active; }
	void setActiveInput (bool on) { active = on; }
	/** The controller index the port is bound to (-1: unbound). */
	int32 getBinding () const { return binding; }
	void bind (int32 controllerIndex) { binding = controllerIndex; }
	bool hasPortFlag (uint32 bit) const { return (portFlags & bit) != 0; }
	void setPortFlag (uint32 bit, bool on) { portFlags = on ? (portFlags | bit) : (portFlags & ~bit); }

private:
	int32 busIndex = 0;
	int32 channelCount = 16;
	int32 binding = -1;
	uint32 portFlags = 0;
	bool instrument = false;
	bool active = true;
};

class KpxMidiOutput : public PMultiOutput
{
public:
	DECLARE_CMCLASS (KpxMidiOutput, PMultiOutput)

	KpxMidiOutput () = default;
	KpxMidiOutput (CmObject* device, const char8* name, int32 index, int32 channels);
	KpxMidiOutput (const KpxMidiOutput& other) = default;

	const char8* getType () const override { return "midi"; }
	int32 getBusIndex () const { return busIndex; }
	int32 getChannelCount () const { return channelCount; }

private:
	int32 busIndex = 0;
	int32 channelCount = 16;
};
