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
// Until the studio's port model exists, a pin keeps its connections itself
// (ports offering IAudioPort).
//
// Threads: shaping, pins, connections and resolveBuffers run on the main
// thread while processing of the unit is stopped; process runs on the audio
// thread (no allocation, no lock, no system call: device and pool buffers
// are bound when the buffers are resolved); fadeIn and fadeOut set single
// bytes from the thread that stops or starts processing.
#pragma once

#include "engine/bus/kpxopbus.h"

#include "core/iptr.h"

#include <atomic>
#include <vector>

class IAudioPort;
class KpxAudioClick;
class KpxOpTiroxBus;

//------------------------------------------------------------------------
/** One pin of a device bus: a port of one speaker, connected to ports of the
 * device layer. */
class KpxTiroxBusPin : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxTiroxBusPin, CmObject)

	enum Flags : int32
	{
		kInput = 0x1,
		kExclusive = 0x10,
		kDisabled = 0x20
	};

	KpxTiroxBusPin (KpxOpTiroxBus* owner, const char* defaultName, int32 speakerType);
	~KpxTiroxBusPin () override;

	/** "audio". */
	const char* getPortType () const { return "audio"; }
	/** The speaker's display name ("Speaker %d" for generic speakers). */
	const String& getDefaultName () const { return speakerName; }
	/** The bus name, " - " and the speaker name; the default name without a bus. */
	void getDisplayName (String& text) const;
	int32 getSpeaker () const { return speaker; }
	KpxOpTiroxBus* getOwner () const { return owner; }

	/** Adds a connection; a port offering IAudioPort is told the pin's speaker.
	 * False for null or a port already connected. */
	bool connect (FUnknown* port);
	bool disconnect (FUnknown* port);
	void disconnectAll ();
	int32 getConnectionCount () const { return static_cast<int32> (connections.size ()); }
	FUnknown* getConnection (int32 index) const;
	/** How many pins a port is connected to (main thread). */
	static int32 countPinsOn (FUnknown* port);
	/** The IAudioPort of the port connected first; null when none (reference added). */
	IAudioPort* getFirstAudioPort () const;

	void setEnabled (bool on);
	bool isEnabled () const { return (flags & kDisabled) == 0; }
	void setExclusive (bool on);
	bool isExclusive () const { return (flags & kExclusive) != 0; }
	bool isInput () const { return (flags & kInput) != 0; }
	int32 getFlags () const { return flags; }

private:
	KpxOpTiroxBus* owner;
	int32 speaker;
	String speakerName;
	String defaultName;
	int32 flags = 0;
	std::vector<IPtr<FUnknown>> connections;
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
	/** Takes every pin off its ports. */
	~KpxOpTiroxBus () override;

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
	void setPinsEnabled (bool on);
	void disconnectPins ();
	bool isInputBus () const { return (tiroxFlags & kInputBus) != 0; }
	int32 getTiroxFlags () const { return tiroxFlags; }

protected:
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

	/** Binds each pin's device buffer as input and a pool buffer as output. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Copies every connected channel; answers whether any pin is connected. Audio thread. */
	bool process () override;
	/** Live when the pin of that speaker has a connection. */
	bool isOutputLive (int32 bus, int32 speaker) override;
	bool isConnected () const { return connected; }

private:
	bool connected = false;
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

	/** Binds each pin's device buffer as output and a pool buffer per channel
	 * for the fades. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Adds the senders' block due now into the device buffers (see the
	 * notes); false when none came. Audio thread. */
	bool process () override;
	void fadeIn () override;
	void fadeOut () override;

	/** Levels of the click in channels 0 and 1. */
	void setClickLevels (float left, float right);
	void setClickEnabled (bool on) { clickEnabled = on; }
	bool isClickEnabled () const { return clickEnabled; }
	bool forwardsChildBuses () const { return forwardChildBuses; }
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
};
