// The control room's monitoring channels besides the control-room and listen
// channels: the talkback input (kind 9), the external inputs (10) and their
// dispatcher "Ext. Xor" (11), the cue-mix bus of a studio (foldback, 13),
// the phones output (15), the output of one speaker set (16) and a second
// dispatcher class (stem sum, 18). The studio output (12) has its own file.
//
// Each is a mixer channel whose chain comes from its kind's record
// (KPXChannelConfig::forKind: no sends, studio sends, equaliser or
// compressor; an input filter; inserts only for talkback, studio and phones;
// one output slot for an external input and a foldback), with its every
// insert slot inactive, and an input bus of its own:
//
//   kind  input bus                            output side
//   9     device input bus, mono               recorder unit
//   10    device input bus, given arrangement  recorder unit
//   11/18 bus (kind 14) of the display name    none
//   13    bus (kind 14) of the display name    none
//   15    bus (kind 14), stereo                device output unit
//   16    "Bus" (kind 18), given arrangement   device output unit
//
// Every device-layer bus made here and every recorder bus has its ID
// retired (negative) and is left out of the mixer's bus lists; the recorder
// and device output buses get one child bus per speaker. Both bus choice
// values offer nothing (fixed routing): the control-room device wires these
// channels (it binds their switches and points their output slots).
//
// The control-room device of this edition creates none of these kinds from
// a stored tree; they are built directly (tests) and behave as here.
//
// Graph edits: building and releasing the units and buses runs inside graph
// edits of the process root (the channel operations take them). Nothing
// here runs on the audio thread.
//
// Threads: main thread only.
#pragma once

#include "controlroom/kpxcontrolroomchannel.h"
#include "mixer/kpxiochannel.h"

class ASpeakerArrangement;
class KpxControlRoomDevice;
class KpxCtrlInternalEffect;
class KpxOpTiroxBus;
class KpxProcessTiroxOutputs;

//------------------------------------------------------------------------
/** A device output unit a monitoring channel owns beside its process
 * channel (phones, studio): its bus is the channel's output bus. Only the
 * channel that built it takes it out again; a copy holds none. */
class KpxMonitorOutputs
{
public:
	KpxMonitorOutputs () = default;
	KpxMonitorOutputs (const KpxMonitorOutputs&) {}
	KpxMonitorOutputs& operator= (const KpxMonitorOutputs&) = delete;
	~KpxMonitorOutputs ();

	/** A unit of the name in the root, its bus hidden (KPXIOChannelBase::
	 * hideBus, a child bus per speaker) of the arrangement, made the
	 * channel's output bus and added to the mixer's bus collection. */
	void build (KPXChannel& channel, const char8* name, const ASpeakerArrangement& arrangement);
	/** Inside a graph edit: the bus leaves the collection, the unit the
	 * root; then it is forgotten. Nothing without a unit. */
	void release (KPXChannel& channel);
	KpxProcessTiroxOutputs* getUnit () const { return unit; }
	/** The unit's device bus; null without one. */
	KpxOpTiroxBus* getBus () const;
	/** The converter's "bypass" (when it has one and there is a unit): 1
	 * while the channel's input arrangement is the device bus's, else 0. */
	void applyBypassRule (KPXChannel& channel, KpxCtrlInternalEffect* converter) const;
	/** The unit's device bus (the channels accept it beside the base's). */
	bool isOwnBus (const KpxOpBus* bus) const;
	/** Kpx::IIOChannel's bus operations on the device bus: 0, or 1 without
	 * one (or when refused). */
	tresult fillDescriptor (FUnknown* descriptor) const;
	tresult applyDescriptor (FUnknown* descriptor);

private:
	KpxProcessTiroxOutputs* unit = nullptr; ///< counted
};

//------------------------------------------------------------------------
/** The talkback input (kind 9), taken from the device layer. */
class KpxTalkbackChannel : public KPXInputChannel
{
public:
	DECLARE_CMCLASS (KpxTalkbackChannel, KPXInputChannel)

	KpxTalkbackChannel ();
	KpxTalkbackChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index);
	KpxTalkbackChannel (const KpxTalkbackChannel& other) = default;

	/** "writeEnable", "readEnable", "selected" give none; then the input channel's. */
	UValue* getValueByPath (const char8* path) override;
	/** "talkbackChannel" true, "hasSource" false. */
	bool queryFeature (const char8* name) override;
	/** No part in hardware direct monitoring. */
	void attachDirectMonitoring () override {}
	void detachDirectMonitoring () override {}
	void updateDirectMonitoring () override {}
	void resetDirectMonitoring () override {}
};

//------------------------------------------------------------------------
/** One external input (kind 10), taken from the device layer. */
class KpxExternalReturnChannel : public KPXInputChannel
{
public:
	DECLARE_CMCLASS (KpxExternalReturnChannel, KPXInputChannel)

	KpxExternalReturnChannel ();
	KpxExternalReturnChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
	                          int32 arrangementType);
	KpxExternalReturnChannel (const KpxExternalReturnChannel& other) = default;

	UValue* getValueByPath (const char8* path) override;
	/** "returnChannel" true. */
	bool queryFeature (const char8* name) override;
	void attachDirectMonitoring () override {}
	void detachDirectMonitoring () override {}
	void updateDirectMonitoring () override {}
	void resetDirectMonitoring () override {}
};

//------------------------------------------------------------------------
/** What the dispatchers (11, 18) and the foldback channel (13) share: a bus
 * of their own (kind 14) that takes the display name and is renamed with
 * the channel (the bus values of every channel using it follow), no
 * parameters listed, left out of parameter path titles (node flag 0x2). */
class KpxMonitorBusChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxMonitorBusChannel, KPXChannel)

	/** No parameters are listed. */
	int32 countParameters () override { return 0; }
	/** "selected" (4000) gives none. */
	UValue* getParameterValue (int32 tag) override;
	/** A new name renames the input bus and refreshes the bus displays. */
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	KpxMonitorBusChannel () = default;
	KpxMonitorBusChannel (const char8* nodeName, const char16* displayName, FNode* parent, int32 index);
	KpxMonitorBusChannel (const KpxMonitorBusChannel& other) = default;
	/** Set-up with the kind's record and the own bus named busName, then
	 * given the display name. */
	void build (int32 channelKind, const char8* busName);
};

/** The common base of the dispatchers (kinds 11 and 18). */
class KpxDispatchBaseChannel : public KpxMonitorBusChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDispatchBaseChannel, KpxMonitorBusChannel)

protected:
	KpxDispatchBaseChannel () = default;
	/** The bus is named after the node name, then the display name. */
	KpxDispatchBaseChannel (const char8* nodeName, const char16* displayName, KpxControlRoomDevice* device,
	                        int32 index, int32 channelKind);
	KpxDispatchBaseChannel (const KpxDispatchBaseChannel& other) = default;
};

/** The dispatcher of the external inputs ("Ext. Xor", kind 11). */
class KpxExternalXorChannel : public KpxDispatchBaseChannel
{
public:
	DECLARE_CMCLASS (KpxExternalXorChannel, KpxDispatchBaseChannel)
	KpxExternalXorChannel () = default;
	KpxExternalXorChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index);
	KpxExternalXorChannel (const KpxExternalXorChannel& other) = default;
};

/** The second dispatcher class (kind 18); the device never creates one. */
class KpxStemSumChannel : public KpxDispatchBaseChannel
{
public:
	DECLARE_CMCLASS (KpxStemSumChannel, KpxDispatchBaseChannel)
	KpxStemSumChannel () = default;
	KpxStemSumChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index);
	KpxStemSumChannel (const KpxStemSumChannel& other) = default;
};

/** The cue-mix bus of one studio (kind 13, "FB-" and the studio's name):
 * its bus "FBChannel" takes the display name; one output slot. */
class KpxFoldbackChannel : public KpxMonitorBusChannel
{
public:
	DECLARE_CMCLASS (KpxFoldbackChannel, KpxMonitorBusChannel)
	KpxFoldbackChannel () = default;
	KpxFoldbackChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index);
	KpxFoldbackChannel (const KpxFoldbackChannel& other) = default;
};

//------------------------------------------------------------------------
/** The phones output (kind 15): a control-room channel of its own (sources,
 * listen input, dims, commands) on a stereo bus "ControlRoomChannel" that
 * takes the display name, feeding a device output unit; the listen input
 * starts as "KpxHeadphoneChannel:ListenEnable" of the settings group gives
 * (on when absent). Its mix converter stands in the downmix stage once and
 * is bypassed while the input's arrangement is the output bus's. */
class KpxHeadphoneChannel : public KpxControlRoomChannel, public Kpx::IIOChannel
{
public:
	DECLARE_CMCLASS (KpxHeadphoneChannel, KpxControlRoomChannel)

	KpxHeadphoneChannel ();
	KpxHeadphoneChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index);
	/** The values; neither the output unit nor the converter. */
	KpxHeadphoneChannel (const KpxHeadphoneChannel& other);
	~KpxHeadphoneChannel () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return KpxControlRoomChannel::addRef (); }
	uint32 release () override { return KpxControlRoomChannel::release (); }

	/** Type 28 counts as 15; then the converter's bypass follows whether
	 * the input equals the output bus's arrangement. */
	void setInputArrangementType (int32 type) override;
	/** The converter keeps its place: nothing for the phones. */
	void detachMixConverter () override {}
	void attachMixConverter () override {}
	/** The converter stands right after the listen/talkback merger, Stereo. */
	int32 getDownmixPosition () const override;
	void getDownmixArrangement (ASpeakerArrangement& arrangement) const override;
	/** The second output slots of the main output and listen channels feed the phones. */
	int32 getSourceSlot () const override { return 1; }
	/** The output unit goes first (inside a graph edit), then the rest. */
	void removeProcessing () override;
	/** The base's test, and the own device output bus. */
	bool canConnectTo (KpxOpBus* bus) const override;
	/** "phonesChannel" true; then the control-room channel's. */
	bool queryFeature (const char8* name) override;
	/** The normal strip (4097) from the skin template
	 * "KPXControlRoomPhonesChannel"; other kinds as the mixer channel's. */
	CmObject* createView (int32 kind) override;
	using KpxControlRoomChannel::createView;
	KpxProcessTiroxOutputs* getOutputUnit () const { return outputs.getUnit (); }

	//--- Kpx::IIOChannel (and Kpx::IChannel's descriptor: the device bus)
	bool isInput () override { return false; }
	tresult fillBusDescriptor (FUnknown* descriptor) override { return outputs.fillDescriptor (descriptor); }
	tresult applyBusDescriptor (FUnknown* descriptor) override { return outputs.applyDescriptor (descriptor); }
	const char8* getTag () override;

private:
	KpxMonitorOutputs outputs;
};

//------------------------------------------------------------------------
/** The output of one speaker set (kind 16): the output channel's "Bus" of
 * the given arrangement (named "Bus" whatever the channel is called) into a
 * hidden device output unit. Its one listed parameter is "inputEnableProxy"
 * (tag 4121, bound by the device to the control room's output-slot switch);
 * the channel's other tags stay reachable by tag. */
class KpxSpeakerOutChannel : public KPXOutputChannel
{
public:
	DECLARE_CMCLASS (KpxSpeakerOutChannel, KPXOutputChannel)

	static constexpr int32 kInputEnableProxyTag = 4121;

	KpxSpeakerOutChannel ();
	KpxSpeakerOutChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
	                      int32 arrangementType);
	KpxSpeakerOutChannel (const KpxSpeakerOutChannel& other);

	const PParameterTable* getParameterTable () const override;
	/** 4121 the proxy, other tags from the output channel's table. */
	UValue* getParameterValue (int32 tag) override;
	/** "volume", "mute", "solo", "writeEnable", "readEnable", "selected"
	 * give none; then the output channel's. */
	UValue* getValueByPath (const char8* path) override;
	/** "speakerChannel" true, "hasTarget" false. */
	bool queryFeature (const char8* name) override;
	/** The node's restore, then no insert sits ahead of the fader. */
	bool restoreSettings (FAttributes& attributes, int32 mode) override;
	UValueProxy& getInputEnableProxy () { return inputEnableProxy; }

private:
	UValueProxy inputEnableProxy;
};
