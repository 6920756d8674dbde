// Device-layer buses: the audio of the device layer enters the graph through
// an input bus and leaves it through an output bus, one pin per speaker; a
// pin is connected to ports of the device layer, whose IAudioPort gives the
// device's own buffer for the block.
//
// - KpxOpTiroxInputBus copies the device's input buffers into buffers of its
//   own, so the channel can process in place without touching device memory.
// - KpxOpTiroxOutputBus adds the block of the channel that feeds it into the
//   device's output buffers (several buses on one port mix there), carries
//   out the root's one-slice fades and mixes the metronome click into its
//   first two channels.
//
// A pin is a port of the studio's port model (PPort) owned by its bus; the
// port it is connected to first (a device port, an alias port until the
// device returns) gives the device buffer through IAudioPort. A pin
// connected, dropped, enabled or disabled marks the mixer's routing changed.
//
// Threads: shaping, pins, connections and resolveBuffers run on the main
// thread while processing of the unit is stopped; process runs on the audio
// thread (no allocation, no lock, no system call: device and pool buffers
// are bound when the buffers are resolved); fadeIn and fadeOut set single
// bytes from the thread that stops or starts processing.
#pragma once

#include "engine/bus/kpxopbus.h"

#include "ports/pport.h"

#include "core/iptr.h"

#include <atomic>
#include <vector>

class IAudioPort;
class KpxAudioClick;
class KpxOpTiroxBus;
class KpxProcessChannel;
class PDevice;

namespace Kpx {
class IBusDescriptor;
}

//------------------------------------------------------------------------
/** One pin of a device bus: a port of one speaker, owned by its bus, with
 * the bus's direction (an input bus's pins are input ports). */
class KpxTiroxBusPin : public PPort
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxTiroxBusPin, PPort)

	/** defaultName: the port's name (the speaker table's name; null for
	 * generic speakers). */
	KpxTiroxBusPin (KpxOpTiroxBus* owner, const char* defaultName, int32 speakerType);
	KpxTiroxBusPin (const KpxTiroxBusPin& other) = default;
	/** A copy with the same owner, speaker and connections. */
	PPort* clone () const override { return new KpxTiroxBusPin (*this); }

	/** "audio". */
	const char8* getType () const override { return "audio"; }
	/** The speaker's display name ("Speaker %d" for generic speakers). */
	const String& getDefaultName () const override { return speakerName; }
	/** The bus name, " - " and the speaker name; a pin without a bus shows
	 * the port's display name. */
	void getDisplayName (String& text) const override;
	/** Nothing when the state matches; else the port's change and the
	 * routing is marked changed. */
	void setActive (bool active) override;
	/** The port's connect; then the routing is marked changed and a port
	 * offering IAudioPort is told the pin's speaker. */
	bool connect (PPort* other) override;
	/** Marks the routing changed, then the port's disconnect. */
	bool disconnect (PPort* other) override;

	int32 getSpeaker () const { return speaker; }
	/** The owner when it is a device bus. */
	KpxOpTiroxBus* getBus () const;
	/** The IAudioPort of the port connected first; null when none
	 * (reference added). */
	IAudioPort* getFirstAudioPort () const;
	void setExclusive (bool on) { setFlag (kExclusive, on); }
	/** How many pins a port is connected to (both sides; main thread). */
	static int32 countPinsOn (PPort* port);

private:
	int32 speaker;
	String speakerName;

	void markRoutingChanged () const;
};

//------------------------------------------------------------------------
/** The common base: owns the pins, one per speaker of the bus. */
class KpxOpTiroxBus : public KpxOpBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpTiroxBus, KpxOpBus)

	enum Flags : int32
	{
		kInputBus = 0x1,
		kExclusivePins = 0x2,
		kPinsDisabled = 0x8
	};
	KpxOpTiroxBus (const char* name = nullptr, int32 busType = KpxBusType::kPlain);
	/** Takes every pin off its ports, drops messages posted to the bus. */
	~KpxOpTiroxBus () override;
	/** A copy with the added fields and copies of the pins. */
	KpxOpTiroxBus* clone () const override;

	// ---- persistence (main thread) ----
	/** The bus's binary form, then the older connection entries (read only). */
	bool load (FArchive& archive) override;
	/** The bus's keys and "Connections": per pin the ID of the port connected
	 * first, or an empty text. */
	bool storeAttributes (FAttributes& attributes) override;
	void writeStoredEntries (FAttributeWriter& writer) override;
	/** The bus's keys (which build the pins), then "Connections": port IDs
	 * found in the port registry, or entries of the older form. */
	bool loadAttributes (FAttributes& attributes) override;

	/** Shapes the bus as a bus does and builds the pins from its output
	 * arrangement; false when the pins were built for another arrangement. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** The latency of the port connected first to the first pin. */
	int32 getDelay () override;
	/** Device buses have no child buses of their own. */
	int32 getChildBusCount () const override { return 0; }
	KpxOpChildBus* getChildBus (int32 index) const override { return nullptr; }
	KpxOpChildBus* createChildBus (const char* name, const ASpeakerArrangement& speakers) override { return nullptr; }
	void removeChildBus (KpxOpChildBus* child) override {}

	int32 getPinCount () const { return static_cast<int32> (pins.size ()); }
	KpxTiroxBusPin* getPin (int32 index) const;
	/** Builds the pins once from the first arrangement; true when they match it. */
	bool buildPins (const ASpeakerArrangement& arrangement);
	void setExclusivePins (bool on);
	/** Enables or disables every pin; pins built later follow. */
	void setPinsEnabled (bool on);
	/** Takes every pin off all its ports. */
	void disconnectPins ();
	/** The device of the port connected first, taking the pins in order;
	 * null when no pin is connected. */
	PDevice* getConnectedDevice () const;
	/** Builds the pins from the union of the description's speaker bits and
	 * connects pin i to the description's port i (or takes it off every
	 * port); false when the pins were built for another arrangement. */
	bool applyArrangement (Kpx::IBusDescriptor* description);
	/** Connects every pin to a port of the device, one port per pin: a free
	 * port of the pin's speaker, else any free port, else a shared one of
	 * its speaker whose first connection is not exclusive. Null takes every
	 * pin off its ports. */
	void connectToDevice (PDevice* device);
	/** The description of the bus: its pins and their ports, and (for a
	 * Kpx::BusDescriptor) its ID and child buses. */
	bool fillBusDescriptor (Kpx::IBusDescriptor* description);
	/** Connects the pin of a stored older entry: by speaker to the port of a
	 * device found by its unique ID (or the audio bay), else to the port the
	 * registry resolves when it appears. */
	void connectLegacyPin (int32 portIndex, int32 speakerIndex, bool hasUid, const char8* uid,
	                       const ASpeakerArrangement& arrangement);
	bool isInputBus () const { return (tiroxFlags & kInputBus) != 0; }
	int32 getTiroxFlags () const { return tiroxFlags; }
	/** The process channel the bus belongs to; null here. */
	virtual KpxProcessChannel* getOwningChannel () const { return nullptr; }

protected:
	/** The copy constructor of clone. */
	KpxOpTiroxBus (CopyTag, const KpxOpTiroxBus& other);

	int32 tiroxFlags;
	std::vector<IPtr<KpxTiroxBusPin>> pins;

	/** The arrangement the pins carry. */
	void getPinArrangement (ASpeakerArrangement& arrangement) const;
	/** The device buffer of pin i; null when it has none. */
	float* findDeviceBuffer (int32 pin) const;
};

//------------------------------------------------------------------------
/** Heads an input channel: copies the device input into its own buffers. */
class KpxOpTiroxInputBus : public KpxOpTiroxBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpTiroxInputBus, KpxOpTiroxBus)

	explicit KpxOpTiroxInputBus (const char* name = nullptr);
	KpxOpTiroxInputBus* clone () const override;

	/** Binds each pin's device buffer as input and a pool buffer as output. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Copies every connected channel; answers whether any pin is connected. Audio thread. */
	bool process () override;
	/** Live when the pin of that speaker has a connection. */
	bool isOutputLive (int32 bus, int32 speaker) override;
	bool isConnected () const { return connected; }

	/** The process channel that holds the bus. */
	KpxProcessChannel* getOwningChannel () const override;
	/** Child buses are the channel's recorder's (the target of its main
	 * output): none without a channel or target. */
	int32 getChildBusCount () const override;
	KpxOpChildBus* getChildBus (int32 index) const override;
	/** Only when the target is a recorder, whose unit then refreshes its buffers. */
	KpxOpChildBus* createChildBus (const char* name, const ASpeakerArrangement& speakers) override;
	void removeChildBus (KpxOpChildBus* child) override;

protected:
	KpxOpTiroxInputBus (CopyTag tag, const KpxOpTiroxInputBus& other);

	/** Whether any pin found a device buffer at the last resolve. */
	bool connected = false;

private:

	/** The channel's main output target; null without one. */
	KpxOpBus* getForwardTarget () const;
};

//------------------------------------------------------------------------
/** Ends an output channel: adds its block into the device outputs, with the
 * root's fades and the click. */
class KpxOpTiroxOutputBus : public KpxOpTiroxBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpTiroxOutputBus, KpxOpTiroxBus)

	explicit KpxOpTiroxOutputBus (const char* name = nullptr, bool forwardChildBuses = true);
	~KpxOpTiroxOutputBus () override;
	/** A copy: it gets its own mix buffers at its next resolveBuffers. */
	KpxOpTiroxOutputBus* clone () const override;

	/** Binds each pin's device buffer as output and a pool buffer per channel
	 * for the fades; then the child buses of its own alias those buffers. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Adds the senders' block due now into the device buffers (see the
	 * notes), then the child buses of its own (without forwarding) add
	 * theirs into the same buffers (not faded); false when none came.
	 * Audio thread: no allocation, lock or system call. */
	bool process () override;
	void fadeIn () override;
	void fadeOut () override;

	/** Levels of the click in channels 0 and 1. */
	void setClickLevels (float left, float right);
	void setClickEnabled (bool on) { clickEnabled = on; }
	bool isClickEnabled () const { return clickEnabled; }
	bool forwardsChildBuses () const { return forwardChildBuses; }

	/** With forwarding: the process channel of the first sender. */
	KpxProcessChannel* getOwningChannel () const override;
	/** With forwarding, child buses are the owning channel's source bus's
	 * (none without one); else the bus's own. */
	int32 getChildBusCount () const override;
	KpxOpChildBus* getChildBus (int32 index) const override;
	/** With forwarding, the channel refreshes its buffers afterwards. */
	KpxOpChildBus* createChildBus (const char* name, const ASpeakerArrangement& speakers) override;
	void removeChildBus (KpxOpChildBus* child) override;
	/** The click that sounds here; null: the program's. Main thread. */
	void setClick (KpxAudioClick* source) { click = source; }

private:
	KpxAudioClick* click = nullptr;
	std::vector<float*> mixBuffers;
	float clickLeftLevel = 1.f;
	float clickRightLevel = 1.f;
	bool clickEnabled = false;
	bool forwardChildBuses;
	std::atomic<uint8> fadeInPending {0};
	std::atomic<uint8> fadeOutPending {0};

protected:
	KpxOpTiroxOutputBus (CopyTag tag, const KpxOpTiroxOutputBus& other);

private:
	/** The owning channel's source bus; null without one. */
	KpxOpBus* getForwardTarget () const;
};
