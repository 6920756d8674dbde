// The studio channel (kind 12): the cue feed of one studio. Its input bus
// "Studio" (taking the display name) receives three sources of which one is
// selected at a time: the external inputs (the dispatcher "Ext. Xor"), the
// studio's own cue mix (its foldback channel) and the main mix. It mixes the
// talkback signal in, dims the cue feed while talkback reaches it and ends
// in its own device output unit (the studio's outputs).
//
// Values: the source switches "inputExtReturnProxy", "inputAuxProxy" and
// "inputMixProxy" are aliases the control-room device binds to the output-
// slot switches of the source channels; exactly one stays on outside the
// device's rewiring (switching one on switches the others off, switching
// the last one off switches the cue mix on). "inputMergerProxy" (talkback
// reaches this studio) is bound to the talkback channel's slot;
// "inputMergerSelected" says the studio takes part in talkback;
// "volumeMerger" is the talkback level. The device's "talkbackDim" and
// "talkback" are borrowed (the studio is their dependent and forgets them
// when they go).
//
// The dim acts on the channel's input filter: while talkback reaches the
// studio the filter's gain takes the talkback dim (quantised to what the
// filter's gain can hold, stored back into the dim value), and returns to
// unity when talkback leaves. Without an input filter the dim does nothing.
// The talkback level is the gain of the control chain's listen/talkback
// merger (whose bus the talkback channel's slot for this studio feeds) and
// of the studio's direct-monitoring node. The mix converter stands in the
// downmix stage ahead of the merger, in the studio's arrangement.
//
// The six command values ("commandCopyLevels" ... "commandAdjustLevels",
// tags 4127 to 4132) and the context menu run the control-room device's
// studio-send operations for this studio alone.
//
// Graph edits: the output unit and the downmix stage change inside graph
// edits of the process root. Every gain the engine reads is a parameter of
// a hosted processor or a node; nothing here runs on the audio thread.
//
// Threads: main thread only.
#pragma once

#include "controlroom/kpxmonitoringchannels.h"

class KpxCtrlInputFilter;
class UMenu;

class KpxStudioChannel : public KPXChannel, public Kpx::IIOChannel
{
public:
	DECLARE_CMCLASS (KpxStudioChannel, KPXChannel)
	/** Its input filter is its own (KpxMonitorInputFilter). */
	bool hasOwnStages () const override { return true; }

	enum Tags : int32
	{
		kVolumeMergerTag = 4121,
		kInputMergerProxyTag = 4122,
		kInputMergerSelectedTag = 4123,
		kInputExtReturnProxyTag = 4124,
		kInputMixProxyTag = 4125,
		kInputAuxProxyTag = 4126,
		kCopyLevelsTag = 4127,
		kCopyPanTag = 4128,
		kResetSendsTag = 4129,
		kEnableSendsTag = 4130,
		kDisableSendsTag = 4131,
		kAdjustLevelsTag = 4132,
	};
	/** The source switches in the order of the meter proxies. */
	enum Source : int32
	{
		kExternalSource = 0,
		kAuxSource = 1,
		kMixSource = 2,
	};

	KpxStudioChannel ();
	/** A studio of the device (its parent: the device's studio commands and
	 * features) on the arrangement type (28 counts as 15). */
	KpxStudioChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index, int32 arrangementType);
	/** The values; no output unit, converter, input filter, node or
	 * borrowed values (copies are not used by the control room). */
	KpxStudioChannel (const KpxStudioChannel& other);
	~KpxStudioChannel () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return KPXChannel::addRef (); }
	uint32 release () override { return KPXChannel::release (); }

	//--- Values
	UAliasValue& getSourceValue (int32 source) { return *sources[source]; }
	UAliasValue& getInputMergerProxy () { return mergerProxy; }
	UValue& getInputMergerSelected () { return talkbackSelected; }
	KPXVolumeValue& getTalkbackLevel () { return talkbackLevel; }
	UIntValue& getInputConfigValue () { return inputConfig; }
	/** Set by the control-room device while it wires its channels: the
	 * source switches change without the exclusive rule meanwhile. */
	void setRewiring (bool on) { rewiring = on; }
	bool isRewiring () const { return rewiring; }
	/** The talkback merger's input: the bus of the control chain's
	 * listen/talkback merger (the talkback channel's output slot for this
	 * studio sends there); null without a control chain. */
	KpxOpBus* getMergerInput () const;
	KpxCtrlInputFilter* getInputFilter () const { return inputFilter.get (); }
	KpxCtrlInternalEffect* getMixConverter () const { return mixConverter; }
	KpxProcessTiroxOutputs* getOutputUnit () const { return outputs.getUnit (); }
	KpxDirectMonitoringGainNode* getStudioMonitorNode () const { return studioNode.get (); }
	/** The studio's parent control room; null outside one. */
	KpxControlRoomDevice* getControlRoom () const;

	//--- Commands
	/** Runs the command of the tag (4127 to 4132) for this studio; false
	 * without a parent control room or for another tag. */
	bool runCommand (int32 tag);
	/** "ContextMenu" appends the studio-send submenu to the message's
	 * "Menu"; "MenuSelect" runs the command of its "Tag". */
	int32 handleMessage (FMessage* message) override;
	/** The submenu: a separator, then one titled with the channel's name. */
	void appendContextMenu (UMenu& menu);

	//--- The node
	const PParameterTable* getParameterTable () const override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "solo", "recordEnable", "monitor", "writeEnable", "readEnable",
	 * "selected" give none; "inputConfig" refreshed; the command values and
	 * the meter proxies by name; then the mixer channel's. */
	UValue* getValueByPath (const char8* path) override;
	/** "laststudio", "isStudio<n>", "hasReturns", "hasTalkback",
	 * "hasPhones", "hasSource" (false), "studioChannel" (true). */
	bool queryFeature (const char8* name) override;
	/** "device": the parent device's controller; "inserts": the inserts
	 * folder's; else the mixer channel's. */
	FUnknown* getComponentByName (const char8* name) override;
	/** Type 28 counts as 15; then the converter's bypass follows whether the
	 * input equals the output bus's arrangement. */
	void setInputArrangementType (int32 type) override;
	/** The output unit goes first (inside a graph edit), then the rest. */
	void removeProcessing () override;
	bool canConnectTo (KpxOpBus* bus) const override;
	/** The normal strip (4097) from the skin template
	 * "KPXControlRoomStudioChannel"; other kinds as the mixer channel's. */
	CmObject* createView (int32 kind) override;
	using KPXChannel::createView;
	/** No panner: the downmix stage takes the position. */
	bool hasPannerPosition () const override { return false; }

	//--- Direct monitoring: the base's nodes and the studio's gain node (the
	// talkback level) under the mixer's root.
	void attachDirectMonitoring () override;
	void detachDirectMonitoring () override;
	void updateDirectMonitoring () override;
	void resetDirectMonitoring () override;
	/** The talkback path: what the merger input (or a bus inside it) takes
	 * reaches the studio's outputs through the talkback level's node. */
	void routeDirectMonitoring (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth) override;
	void monitoringStreamsInto (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth) override;

	//--- Kpx::IIOChannel (and Kpx::IChannel's descriptor: the device bus)
	bool isInput () override { return false; }
	tresult fillBusDescriptor (FUnknown* descriptor) override { return outputs.fillDescriptor (descriptor); }
	tresult applyBusDescriptor (FUnknown* descriptor) override { return outputs.applyDescriptor (descriptor); }
	const char8* getTag () override;

private:
	void construct ();
	void bindOwnValues ();
	void borrowDeviceValues (KpxControlRoomDevice* device);
	void forgetDeviceValue (CmObject* sender);
	void onSourceChanged (UAliasValue* sender);
	void onMergerChanged ();
	void applyTalkbackDim ();
	void refreshInputConfig ();
	int32 studioPosition () const;

	KpxMonitorOutputs outputs;
	KpxCtrlInternalEffect* mixConverter = nullptr; ///< counted; the channel that made it owns it
	KpxMonitorInputFilter inputFilter;             ///< the copy's holds none
	KpxHeldMonitoringNode studioNode; ///< under the root it joined
	UAliasValue extReturnProxy;
	UAliasValue mixProxy;
	UAliasValue auxProxy;
	UAliasValue mergerProxy;
	KPXVolumeValue talkbackLevel;
	UValue talkbackSelected;
	KPXVolumeValue* talkbackDim = nullptr; ///< borrowed: the device's
	UValue* talkbackSwitch = nullptr;      ///< borrowed: the device's
	UAliasValue* sources[3] {&extReturnProxy, &auxProxy, &mixProxy};
	UValueProxy meterProxies[3];
	UValue commands[6];
	UIntValue inputConfig {0, 1};
	bool rewiring = false;
};
