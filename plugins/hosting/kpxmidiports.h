// The MIDI ports of a hosted processor: one KpxMidiInput per event input bus
// and one KpxMidiOutput per event output bus of the plug-in (type "midi",
// port index = bus index), named after the device and the bus. They carry
// the bus's index and channel count and whether they belong to an
// instrument slot; the engine's MIDI transfer into the plug-in's event
// lists binds to them.
//
// Events cross the ports through single-producer, single-consumer rings of
// fixed size (KpxMidiEventRing, made with the port): the MIDI side pushes
// into an input port and the audio thread takes them into the block's event
// list; the audio thread sends the plug-in's output events into an output
// port and the MIDI side takes them.
//
// Threads: the main thread (names, activation, binding); the rings as their
// operations say.
#pragma once

#include "devices/ports/pport.h"
#include "objects/tringbuffer.h"

#include <atomic>
#include <memory>
#include <mutex>

class KpxParameterChanges;
namespace Kpx {
struct Event;
class IEventList;
} // namespace Kpx

/** Events in order, one writer thread and one reader thread; a full ring
 * drops what comes. Neither side allocates, locks or calls the system (the
 * shared lock-free ring of values; it holds kCapacity - 1 events). */
class KpxMidiEventRing
{
public:
	static constexpr int32 kCapacity = 1024;

	KpxMidiEventRing ();
	~KpxMidiEventRing ();
	KpxMidiEventRing (const KpxMidiEventRing&) = delete;
	KpxMidiEventRing& operator= (const KpxMidiEventRing&) = delete;

	/** Writer side; false when the ring is full (the event is dropped). */
	bool push (const Kpx::Event& event);
	/** Reader side; false when empty. */
	bool pop (Kpx::Event& event);
	/** Reader side: drops what waits. */
	void clear ();

private:
	TRingBuffer<Kpx::Event> events;
};

/** What a MIDI input's controllers drive, per MIDI channel: a parameter ID
 * (or -1) for controllers 0..127, channel pressure (128) and pitch bend
 * (129), as the controller assigns them, and the program-change parameter
 * with its step count (steps below 1: none). Made on the main thread when
 * the port is bound; read by the MIDI side. */
struct KpxMidiControllerTable
{
	static constexpr int32 kChannels = 16;
	static constexpr int32 kChannelPressure = 128;
	static constexpr int32 kPitchBend = 129;
	static constexpr int32 kControllers = 130;
	int32 ids[kChannels][kControllers];
	int32 programId[kChannels];
	int32 programSteps[kChannels];

	KpxMidiControllerTable ();
	/** Whether anything is assigned at all. */
	bool isEmpty () const;
};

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
	KpxMidiInput (const KpxMidiInput& other);

	const char8* getType () const override { return "midi"; }
	int32 getBusIndex () const { return busIndex; }
	int32 getChannelCount () const { return channelCount; }
	bool isInstrument () const { return instrument; }
	/** Whether the audio thread takes the port's events (else it drops
	 * them). Any thread: the main thread switches it while blocks run. */
	bool isActiveInput () const { return active.load (std::memory_order_relaxed); }
	void setActiveInput (bool on) { active.store (on, std::memory_order_relaxed); }
	/** The controller index the port is bound to (-1: unbound). */
	int32 getBinding () const { return binding; }
	void bind (int32 controllerIndex) { binding = controllerIndex; }
	bool hasPortFlag (uint32 bit) const { return (portFlags & bit) != 0; }
	void setPortFlag (uint32 bit, bool on) { portFlags = on ? (portFlags | bit) : (portFlags & ~bit); }

	/** An event for the plug-in's next block (its sample offset within that
	 * block). The MIDI side's one delivering thread; false when full. */
	bool pushEvent (const Kpx::Event& event);
	/** The waiting events into the block's list, their bus index set to the
	 * port's and offsets clamped into the block (0 .. samples - 1); the
	 * number taken. Audio thread: no allocation, no lock, no system call. */
	int32 takeEvents (Kpx::IEventList& into, int32 samples);
	/** Drops the waiting events and controller changes (an inactive port).
	 * Audio thread. */
	void dropEvents ();

	/** Replaces what the controllers drive (null: nothing). Main thread; the
	 * MIDI side keeps the table it took until its next message. */
	void setControllerTable (std::shared_ptr<const KpxMidiControllerTable> table);
	std::shared_ptr<const KpxMidiControllerTable> getControllerTable () const;
	/** A MIDI message from a connected MIDI port (a PMidiEvent): notes and
	 * polyphonic pressure become events of the next block, assigned
	 * controllers, channel pressure, pitch bend and program changes become
	 * changes of their parameters; kEventTaken for what the port used. The
	 * MIDI side's one delivering thread (the rings' single writer). */
	int32 receiveEvent (FUnknown* event) override;
	/** A change of a parameter for the next block; false when full. MIDI
	 * side. */
	bool pushControllerChange (int32 parameterId, double normalized);
	/** The waiting controller changes into the block's changes, one queue
	 * per parameter, each change at offset 0 in the order they came (the
	 * last is the value; a queue's ninth point replaces its eighth); the
	 * number taken. Audio thread: no allocation, no lock, no system
	 * call. */
	int32 takeControllerChanges (KpxParameterChanges& into);

private:
	struct ControllerChange
	{
		int32 id;
		double value;
	};
	std::shared_ptr<KpxMidiEventRing> ring = std::make_shared<KpxMidiEventRing> (); ///< a copy gets its own
	std::shared_ptr<TRingBuffer<ControllerChange>> changes =
	    std::make_shared<TRingBuffer<ControllerChange>> (KpxMidiEventRing::kCapacity); ///< a copy gets its own
	// Main thread writes, MIDI side reads; the lock only guards the pointer
	// copy (neither side holds it for more, and the audio thread never
	// takes it).
	mutable std::mutex controllersLock;
	std::shared_ptr<const KpxMidiControllerTable> controllers;
	int32 busIndex = 0;
	int32 channelCount = 16;
	int32 binding = -1;
	uint32 portFlags = 0;
	bool instrument = false;
	std::atomic<bool> active {true};
};

class KpxMidiOutput : public PMultiOutput
{
public:
	DECLARE_CMCLASS (KpxMidiOutput, PMultiOutput)

	KpxMidiOutput () = default;
	KpxMidiOutput (CmObject* device, const char8* name, int32 index, int32 channels);
	KpxMidiOutput (const KpxMidiOutput& other);

	const char8* getType () const override { return "midi"; }
	int32 getBusIndex () const { return busIndex; }
	int32 getChannelCount () const { return channelCount; }
	/** One of the plug-in's output events. Audio thread; false when full. */
	bool sendEvent (const Kpx::Event& event) { return ring->push (event); }
	/** The next sent event. The MIDI side's one reading thread. */
	bool takeEvent (Kpx::Event& event) { return ring->pop (event); }

private:
	std::shared_ptr<KpxMidiEventRing> ring = std::make_shared<KpxMidiEventRing> (); ///< a copy gets its own
	int32 busIndex = 0;
	int32 channelCount = 16;
};
