// The MIDI ports of a hosted processor: one KpxMidiInput per event input bus
// and one KpxMidiOutput per event output bus of the plug-in (type "midi",
// port index = bus index), named after the device and the bus. They carry
// the bus's index and channel count and whether they belong to an
// instrument slot; the engine's MIDI transfer into the plug-in's event
// lists binds to them.
//
// Events reach an input port's time-ordered queue (KpxMidiEventList, a
// fixed pool made with the port) at sample positions: a received MIDI
// message's host time becomes the plug-in's sample position through the
// clock the audio thread publishes every block, so the plug-in sees it at
// its exact offset; the audio thread takes what is due into the block's
// event list and releases nothing (the events are values in the pool). A
// transport stop drops what is queued but re-issues the pending note-offs
// once. The audio thread sends the plug-in's output events into an output
// port's ring (KpxMidiEventRing) and the main thread sends them on through
// the port (deliverPending). Events lost on either way (a full queue or
// ring) are counted, for the device to tell once.
//
// Threads: the main thread (names, activation, binding); the rings as their
// operations say.
#pragma once

#include "devices/ports/pport.h"
#include "plugins/hosting/kpxmidieventlist.h"
#include "plugins/hosting/kpxnoteexpressionvalue.h"
#include "core/iptr.h"
#include "transport/itransport.h"
#include "objects/tringbuffer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

class KpxMidiInput : public PMultiInput,
                     public KpxMidiEventList,
                     public ITransport,
                     public INoteExpressionInfo,
                     public IKeyswitchInfo
{
public:
	DECLARE_CMCLASS (KpxMidiInput, PMultiInput)

	/** INoteExpressionInfo and IKeyswitchInfo, then the port's faces. */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PMultiInput::addRef (); }
	uint32 release () override { return PMultiInput::release (); }

	enum Flags : uint32
	{
		kStaysActive = 0x20, ///< left alone when the device switches off
	};
	/** Flag of the note-offs a flush re-issued (Kpx::Event::flags). */
	static constexpr uint16 kFlushedNoteOff = 0x2000;

	KpxMidiInput () = default;
	/** With a device: listens to the global transport (a stop flushes). */
	KpxMidiInput (CmObject* device, const char8* name, int32 index, int32 channels, bool instrument);
	/** A copy has a queue of its own, empty, and listens as the original. */
	KpxMidiInput (const KpxMidiInput& other);
	~KpxMidiInput () override;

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

	/** An event for the plug-in's next block at its sample offset there.
	 * MIDI side; false when the queue is full (the event is counted lost). */
	bool pushEvent (const Kpx::Event& event);
	/** An event at a sample position of the plug-in's blocks (below the
	 * next block's start: at its offset 0). MIDI side; retries while the
	 * audio thread is inside; false when the queue is full (counted
	 * lost). */
	bool queueEventAt (const Kpx::Event& event, int64 samplePosition);
	/** The sample position of a host time (seconds) by the clock of the last
	 * block (setBlockClock); before any block, the next block's start. Any
	 * thread. */
	int64 samplePositionOf (double hostSeconds) const;
	/** The clock of the block about to be filled: its first sample position,
	 * its host time (nanoseconds; 0: unknown) and the sample rate. Audio
	 * thread. */
	void setBlockClock (int64 startSample, int64 hostNanoseconds, double sampleRate);
	/** The events due before startSample + samples into the block's list,
	 * in time order, bus index set to the port's, offset = position -
	 * startSample (0 for what was due earlier), channels above the bus's
	 * count moved to its last; the number given. A full list keeps the rest
	 * out (counted lost). Audio thread: no allocation, no lock, no system
	 * call, releases nothing. */
	int32 fillEventList (Kpx::IEventList& into, int64 startSample, int32 samples);
	/** fillEventList for the block after the last filled one. Audio thread. */
	int32 takeEvents (Kpx::IEventList& into, int32 samples);
	/** Drops the waiting events and controller changes (an inactive port).
	 * Audio thread. */
	void dropEvents ();
	/** A transport stop: every queued event goes except the pending
	 * note-offs, which are queued again at once (one per pending note-off,
	 * in order, with its note ID and flag kFlushedNoteOff), and the resting
	 * controller values (controller 0, channel pressure 0, pitch bend at
	 * the centre). Once only until the next block is filled; before any
	 * block only empties. Not on the audio thread. */
	void flushPendingEvents ();
	/** Events lost on the way into the plug-in (full queue, full list).
	 * Any thread. */
	int64 countLostEvents () const { return countLost (); }

	/** Replaces what the controllers drive (null: nothing). Main thread; the
	 * MIDI side keeps the table it took until its next message. */
	void setControllerTable (std::shared_ptr<const KpxMidiControllerTable> table);
	std::shared_ptr<const KpxMidiControllerTable> getControllerTable () const;
	/** A MIDI message from a connected MIDI port (a PMidiEvent): notes and
	 * polyphonic pressure become events at the sample position of their
	 * time (a note-on with a length also its note-off at its end, unless
	 * it must have none), assigned controllers, channel pressure, pitch
	 * bend and program changes become changes of their parameters;
	 * kEventTaken for what the port used. The MIDI side's delivering
	 * threads. */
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

	/** "SoloOn" / "SoloOff" from a connected source (a MIDI track whose
	 * solo changed): an instrument's input solos every channel the
	 * instrument's outputs feed, through the solo manager; "SoloOff" first
	 * asks the connected sources to count themselves in ("SoloCount") and
	 * releases nothing while another still holds the solo. Any other
	 * message, or an input of no instrument in the mixer's rack, goes to the
	 * port. Main thread. */
	int32 handleMessage (FMessage* message) override;
	/** The events "SendEvent" posted ("Event", a PEvent) whose three
	 * seconds have passed are received now (without a time); the number
	 * delivered. "Idle" and the device's idle step run it. Main thread. */
	int32 deliverDelayedEvents ();
	int32 countDelayedEvents () const { return (int32)delayedEvents.size (); }
	/** How long "SendEvent" holds an event back: three seconds (tests
	 * shorten it). */
	void setSendEventDelay (uint32 milliseconds) { sendEventDelayMs = milliseconds; }

	// ---- note expressions and key switches (main thread) ----
	/** The value of a note-expression type of a channel, made on first
	 * ask and kept (borrowed by the caller; null when the plug-in has no
	 * such type). */
	KpxNoteExpressionValue* getNoteExpressionValue (int16 channel, uint32 typeId);
	/** A new value of the type (the caller's reference): the tuning type's
	 * steps are semitones; null when the plug-in describes no such type. */
	KpxNoteExpressionValue* createNoteExpressionValue (int16 channel, uint32 typeId);
	/** Lets every kept value go. */
	void clearNoteExpressionValues ();
	/** The plug-in's answers for the port's event bus: from the device's
	 * controller, counts 0 and false without one. */
	int32 getNoteExpressionCount (int16 channel) override;
	bool getNoteExpressionInfo (int16 channel, int32 index, Kpx::NoteExpressionTypeInfo& info) override;
	bool getNoteExpressionStringByValue (int16 channel, uint32 typeId, double normalized, String& text) override;
	bool getNoteExpressionValueByString (int16 channel, uint32 typeId, const char16* text,
	                                     double& normalized) override;
	bool findNoteExpressionInfo (int16 channel, uint32 typeId, Kpx::NoteExpressionTypeInfo& info,
	                             int32* index) override;
	int32 getKeyswitchCount (int16 channel) override;
	bool getKeyswitchInfo (int16 channel, int32 index, Kpx::KeyswitchInfo& info) override;

	// ---- ITransport (the transport's thread) ----
	bool start () override { return true; }
	bool stop () override;
	bool locate (const TTime&) override { return true; }
	bool setCycle (const TTime&, const TTime&) override { return true; }

private:
	struct ControllerChange
	{
		int32 id;
		double value;
	};
	void listenToTransport ();
	/** One due event into the plug-in's list at its offset in the block
	 * (channel clamped, bus set): 1 when the list took it, else 0 and it
	 * is counted lost. Audio thread. */
	int32 giveEvent (Kpx::IEventList& into, Kpx::Event& event, int64 offset, int32 samples);
	Kpx::INoteExpressionController* noteExpressionController () const;
	Kpx::IKeyswitchController* keyswitchController () const;

	/** Events posted with "SendEvent" and their due times (the UI
	 * controller's milliseconds), in order; a reference each. Main thread. */
	std::vector<std::pair<uint32, IPtr<CmObject>>> delayedEvents;
	uint32 sendEventDelayMs = 3000;
	/** Per (channel, type identifier); a reference each. */
	std::map<std::pair<int16, uint32>, IPtr<KpxNoteExpressionValue>> noteExpressionValues;

	std::shared_ptr<TRingBuffer<ControllerChange>> changes =
	    std::make_shared<TRingBuffer<ControllerChange>> (KpxMidiEventRing::kCapacity); ///< a copy gets its own
	// Main thread writes, MIDI side reads; the lock only guards the pointer
	// copy (neither side holds it for more, and the audio thread never
	// takes it).
	mutable std::mutex controllersLock;
	std::shared_ptr<const KpxMidiControllerTable> controllers;
	// The block clock: written by the audio thread under a sequence count,
	// read by the MIDI side.
	std::atomic<uint32> clockSequence {0};
	std::atomic<int64> clockSample {0};
	std::atomic<int64> clockNanoseconds {0};
	std::atomic<double> clockRate {0};
	std::atomic<int64> nextBlockStart {0};
	std::atomic<bool> filledOnce {false};
	std::atomic<bool> flushing {false};
	bool listening = false;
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
	/** One of the plug-in's output events. Audio thread; false when full
	 * (counted lost). */
	bool sendEvent (const Kpx::Event& event);
	/** The next sent event. The MIDI side's one reading thread. */
	bool takeEvent (Kpx::Event& event);
	/** Events the full ring kept out. Any thread. */
	int64 countLostEvents () const { return lost->load (std::memory_order_acquire); }
	/** Sends the waiting plug-in events on through the port as MIDI
	 * messages (sendPluginEvent, each at the host time of its sample by the
	 * clock of the block that made it); the number sent. The ring's one
	 * reading thread (the main thread's idle step). */
	int32 deliverPending ();
	/** One plug-in event as a MIDI message through the port: notes (with
	 * a length, or marked to have no automatic note-off), system exclusive,
	 * and the legacy controller records (128 channel pressure, 129 pitch
	 * bend, 130 program change, 131 polyphonic pressure, 0..127 controllers)
	 * at a host time in seconds (below 0: now). False when nothing was made
	 * or the port is disabled. */
	bool sendPluginEvent (const Kpx::Event& event, double hostSeconds, double secondsPerSample);
	/** The clock of the block whose events follow: its first sample position
	 * and host time, and the rate. Audio thread. */
	void setBlockClock (int64 startSample, int64 hostNanoseconds, double sampleRate);
	bool isSending () const { return sending; }

private:
	struct Outgoing
	{
		Kpx::Event event;
		double hostSeconds; ///< of the block's first sample; below 0: unknown
		double secondsPerSample;
	};
	std::shared_ptr<TRingBuffer<Outgoing>> ring =
	    std::make_shared<TRingBuffer<Outgoing>> (KpxMidiEventRing::kCapacity); ///< a copy gets its own
	std::shared_ptr<std::atomic<int64>> lost = std::make_shared<std::atomic<int64>> (0);
	double blockHostSeconds = -1;
	double blockSecondsPerSample = 1.0 / 44100.0;
	int32 busIndex = 0;
	int32 channelCount = 16;
	bool sending = false;
};
