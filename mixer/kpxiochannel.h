// Input and output channels: the two mixer channel kinds at the border to
// the device layer.
//
// - KPXInputChannel (kind 7) reads a device input bus (KpxOpTiroxInputBus,
//   one pin per speaker, ID 1000000 and above) and ends in a recorder bus
//   (KpxOpRecorder of bus kind 12, run by its own unit, ID 2000000 and
//   above): the bus audio tracks record and monitor from.
// - KPXOutputChannel (kind 8) owns a mixer-side bus of kind 18 that other
//   channels route to and ends in a device output bus run by its own unit
//   (KpxProcessTiroxOutputs).
//
// Both answer Kpx::IIOChannel: the query itself tells them from the other
// kinds, and the face describes or reshapes the device bus through a bus
// descriptor.
//
// Ownership: the channel that built the recorder unit (or the device
// outputs) takes it out of the graph when it goes. A copy (clone) holds a
// reference of its own to the same unit and only gives that back.
//
// Main thread; every graph change inside a graph edit of the root.
#pragma once

#include "mixer/kpxchannel.h"

class KpxOpRecorder;
class KpxOpTiroxBus;
class KpxOpTiroxInputBus;
class KpxOpTiroxOutputBus;
class KpxProcessRecorder;
class KpxProcessTiroxOutputs;
class KpxProcessUnit;

namespace Kpx {

/** What input and output channels offer beyond other channels. */
class IIOChannel : public FUnknown
{
public:
	/** True on an input channel. */
	virtual bool isInput () = 0;
	/** Fills a bus descriptor from the device bus: 0, or 1 without one. */
	virtual tresult fillBusDescriptor (FUnknown* descriptor) = 0;
	/** Reshapes and reconnects the device bus from a descriptor: 0, or 1
	 * when refused or without a device bus. */
	virtual tresult applyBusDescriptor (FUnknown* descriptor) = 0;
	/** The channel's tag as 8-bit text; empty when none. */
	virtual const char8* getTag () = 0;

	static constexpr FUID iid{0xB09737F0, 0xF7714233, 0x8FD4765B, 0xD3F2F35C};

protected:
	~IIOChannel () = default;
};

} // namespace Kpx

//------------------------------------------------------------------------
/** What both border kinds share: the face, the tag, hidden paths. */
class KPXIOChannelBase : public KPXChannel, public Kpx::IIOChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXIOChannelBase, KPXChannel)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return KPXChannel::addRef (); }
	uint32 release () override { return KPXChannel::release (); }

	//--- Kpx::IIOChannel
	tresult fillBusDescriptor (FUnknown* descriptor) override;
	tresult applyBusDescriptor (FUnknown* descriptor) override;
	const char8* getTag () override;
	void setTag (const char8* tag) { tagText.assign (tag ? tag : ""); }

	/** The bus at the device: the input bus of an input channel, the output
	 * bus of an output channel; null when it is no device bus. */
	virtual KpxOpTiroxBus* getDeviceBus () const = 0;
	/** The unit the channel built beside its process channel (the recorder
	 * or the device outputs); null without one. */
	KpxProcessUnit* getOwnUnit () const { return ownUnit; }
	/** Whether this channel (not a copy) takes the unit out of the graph. */
	bool ownsUnit () const { return unitOwner; }

	/** The process-wide creation counter both kinds number from (10000 + n
	 * inputs, 20000 + n outputs); answers n and moves it on. */
	static int32 nextChannelNumber ();

protected:
	KPXIOChannelBase (const char8* name, const char16* displayName, FNode* parent, int32 index);
	/** Shares the unit with a reference of its own (never its ownership). */
	KPXIOChannelBase (const KPXIOChannelBase& other);
	/** Gives the unit back (see removeOwnUnit) before the base goes. */
	~KPXIOChannelBase () override;

	/** The owner takes the unit out of the root inside a graph edit; a copy
	 * only drops its reference. */
	void removeOwnUnit ();
	/** The unit joins the root and the mixer's bus collection. */
	void adoptOwnUnit (KpxProcessUnit* unit);
	/** Paths none of the border channels offers. */
	static bool isHiddenPath (const char8* path, bool soloHidden);
	/** The bus's name from the channel's display name. */
	void nameBus (KpxOpBus* bus);

public:
	/** A bus of the control room's border channels: its ID retired
	 * (negative), left out of the mixer's bus lists (flag 1 cleared), shaped
	 * to the arrangement when it has a type or speakers, and with
	 * childPerSpeaker one child bus per speaker named after it. */
	static void hideBus (KpxOpBus* bus, const ASpeakerArrangement& arrangement, bool childPerSpeaker);

protected:

	KpxProcessUnit* ownUnit = nullptr; ///< counted
	bool unitOwner = false;
};

//------------------------------------------------------------------------
class KPXInputChannel : public KPXIOChannelBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXInputChannel, KPXIOChannelBase)

	/** See the file comment; without engine objects only the members are set
	 * (kinds built on this one make their own). */
	KPXInputChannel (const char8* nodeName, const char16* displayName, FNode* parent, int32 index,
	                 bool createEngineObjects);
	KPXInputChannel (const KPXInputChannel& other) = default;
	~KPXInputChannel () override;
	PDeviceNode* clone () const override { return new KPXInputChannel (*this); }

	/** Set-up with the record, then the device input bus (shaped to the
	 * arrangement type unless it is negative) and the recorder unit. Hidden
	 * (the control room's inputs): both buses are hidden (hideBus), the
	 * recorder with a child bus per speaker; else they take the input
	 * families' IDs. Once, from a constructor without engine objects. */
	void buildEngineObjects (const KPXChannelConfig& record, int32 arrangementType, bool hidden);
	/** A new device input bus named after the channel (the caller's reference). */
	KpxOpTiroxInputBus* createDeviceInputBus ();
	/** A new "recorder processor" unit whose operator is a "recorder bus" of
	 * kind 12 (the caller's reference). */
	static KpxProcessRecorder* createRecorderUnit ();
	KpxProcessRecorder* getRecorderUnit () const;
	/** The recorder bus (the output bus); null without one. */
	KpxOpRecorder* getRecorder () const;

	KpxOpBus* createOwnInputBus () override;
	KpxOpTiroxBus* getDeviceBus () const override;
	bool isInput () override { return true; }
	/** The base's test, and the own recorder bus (when the process channel
	 * does not depend on its unit). */
	bool canConnectTo (KpxOpBus* bus) const override;
	/** The base's, then a recorder's unit refreshes its buffers. */
	void setOutputBus (KpxOpBus* bus) override;
	/** Sizes the recorder's ring from the pre-record time. */
	void prepareRecorder () override;
	void removeProcessing () override;
	/** "solo", "recordEnable", "monitor", "inputBus", "outputBus",
	 * "mixerIndex" (so "source" and "target") give none; automation writing
	 * only with the edition's track-mixer inputs. */
	UValue* getValueByPath (const char8* path) override;
	bool setWriteEnabled (bool on, bool skipOwners) override;
	bool isWriteEnabled () override;
	/** "hasSolo" and "hasColor" are false. */
	bool queryFeature (const char8* name) override;
	/** A new name renames both buses and refreshes the bus displays. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The edition's "TRACKMIXER_INPUTS" (read at start-up). */
	static bool hasTrackMixerInputs ();
	static void setTrackMixerInputs (bool on);
};

//------------------------------------------------------------------------
class KPXOutputChannel : public KPXIOChannelBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXOutputChannel, KPXIOChannelBase)

	KPXOutputChannel (const char16* displayName, FNode* parent, int32 index, const char8* nodeName,
	                  bool createEngineObjects);
	KPXOutputChannel (const KPXOutputChannel& other) = default;
	~KPXOutputChannel () override;
	PDeviceNode* clone () const override { return new KPXOutputChannel (*this); }

	/** Set-up with the record, then the own "Bus" of kind 18 and the device
	 * output unit. Hidden (the control room's speaker sets): the own bus
	 * keeps the name "Bus" and takes the arrangement type, the device bus is
	 * hidden (hideBus) with a child bus per speaker. Once, from a
	 * constructor without engine objects. */
	void buildEngineObjects (const KPXChannelConfig& record, int32 arrangementType, bool hidden);
	/** A new "Bus" of kind 18 (the caller's reference). */
	static KpxOpBus* createOutputBus ();
	/** A new device-output unit of that name (the caller's reference). */
	static KpxProcessTiroxOutputs* createDeviceOutputs (const char8* name, bool forwardChildBuses);
	KpxProcessTiroxOutputs* getDeviceOutputs () const;

	KpxOpBus* createOwnInputBus () override { return createOutputBus (); }
	KpxOpTiroxBus* getDeviceBus () const override;
	bool isInput () override { return false; }
	/** The base's test, and the own device output bus. */
	bool canConnectTo (KpxOpBus* bus) const override;
	void setOutputBus (KpxOpBus* bus) override;
	void removeProcessing () override;
	UValue* getValueByPath (const char8* path) override;
	/** "hasColor" is false. */
	bool queryFeature (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
};
