// The monitoring channels the control room builds: the control-room channel
// that feeds the listening speakers and the listen channel that gathers what
// the mixer's channels listen to.
//
// Signal path (one graph edit for every change of it):
//
//   main output channel -> its output slot 1 -> "ControlRoomChannel" bus
//   (kind 14)
//     -> control-room channel's control chain: input -> input filter (the
//        listen dim while the listen bus is heard; the slot's level when
//        the filter's module is absent) -> listen/talkback merger (+ what
//        its merger bus receives, at "volumeMerger") ->
//        inserts -> fader x main dim x talkback dim -> downmix (the mix
//        converter, after the fader) -> out
//   mixer channels' listen taps -> "Listen" bus -> listen channel
//     -> its output slot 1 (on while the listen input is) -> the control
//        room's merger bus; its output slot 2 -> the phones' merger bus
//
// The listen level is the merger's gain and the dims are gains of the
// parameter blocks, taps and the input filter's parameter the audio threads
// already read; the merger is the one operator of the control room's own
// that runs on the audio thread, and it allocates nothing, takes no lock
// and makes no system call.
//
// Values: the control-room channel's switches ("inputMixProxy",
// "inputExtReturnProxy", "inputMergerProxy", "inputMergerSelected",
// "enableAlertDim", "applyRefVolume") and its listen level ("volumeMerger")
// are parameters of its table ahead of the mixer channel's rows. The device
// values it follows (dims, reference level, talkback) belong to the
// control-room device, which it reaches as its parent.
//
// Threads: main thread only.
#pragma once

#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"

#include <vector>

class KpxControlRoomDevice;
class KpxCtrlInputFilter;
class KpxCtrlInternalEffect;

//------------------------------------------------------------------------
/** The input filter of a monitoring channel (a hosted KpxCtrlInputFilter,
 * when its module loads): its processor stands in the channel's chain as
 * the input filter, right after the input and ahead of the listen/talkback
 * merger, so a dim on it dims the channel's input and never what the
 * merger adds. Every change of the chain is one graph edit. Main thread. */
class KpxMonitorInputFilter
{
public:
	KpxMonitorInputFilter () = default;
	/** A copy owns no filter. */
	KpxMonitorInputFilter (const KpxMonitorInputFilter&) {}
	KpxMonitorInputFilter& operator= (const KpxMonitorInputFilter&) = delete;
	~KpxMonitorInputFilter ();

	/** Made, shaped to the arrangement, set up for the root's block and
	 * placed in the channel's chain; nothing when the module is absent or
	 * the channel has no chain. */
	void build (KPXChannel& channel, const ASpeakerArrangement& arrangement);
	/** The new arrangement: the processor leaves the chain, is reshaped and
	 * set up again, and comes back, in one edit. */
	void reshape (KPXChannel& channel, const ASpeakerArrangement& arrangement);
	/** Out of the channel's chain (when the channel still owns it), then
	 * unloaded and released. */
	void release (KPXChannel& channel);
	KpxCtrlInputFilter* get () const { return filter; }

private:
	void prepare ();
	KpxCtrlInputFilter* filter = nullptr; ///< counted
};

//------------------------------------------------------------------------
/** The control-room channel (kind 14). */
class KpxControlRoomChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxControlRoomChannel, KPXChannel)
	/** Its input filter is its own (KpxMonitorInputFilter). */
	bool hasOwnStages () const override { return true; }

	/** Parameter tags of the channel's own rows. */
	enum Tags : int32
	{
		kVolumeMergerTag = 4121,
		kInputMergerProxyTag = 4122,
		kInputMergerSelectedTag = 4123,
		kEnableAlertDimTag = 4124,
		kInputExtReturnProxyTag = 4125,
		kInputMixProxyTag = 4126,
		kApplyRefVolumeTag = 4128,
	};
	/** The upper limit of the listen level (+18 dB). */
	static constexpr float kMaxMergerGain = 7.9433f;

	/** A channel of the device (its parent); with processing it builds its
	 * chain and its own input bus "ControlRoomChannel" of the arrangement
	 * type (28 counts as 15). Node name "ControlRoomChannel" when none. */
	KpxControlRoomChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
	                       const char8* nodeName, bool withProcessing, int32 arrangementType);
	/** The values; the engine objects are shared with the original. */
	KpxControlRoomChannel (const KpxControlRoomChannel& other);
	~KpxControlRoomChannel () override;
	PDeviceNode* clone () const override { return new KpxControlRoomChannel (*this); }

	/** The fader gain, times the main dim while "enableAlertDim" is on and
	 * the talkback dim while the device's talkback is on. */
	float getProcessGain () override;
	/** Recomputes the output gain into the parameter block and resets the
	 * peaks unless the fader carries flag 0x400. */
	void updateOutputGain ();
	/** The listen dim while the listen input is on and some channel
	 * listens (the listen bus is heard), else unity. */
	float getInputDimGain ();
	/** The input filter that takes the listen dim; null without one. */
	KpxCtrlInputFilter* getInputFilter () const { return inputFilter.get (); }
	/** Applies the source switches, the listen level and the listen dim to
	 * the taps and channels that feed the control room. */
	void applySources ();

	/** The source switches, the listen input and the reference level. */
	UValue& getInputMixValue () { return inputMixProxy; }
	UValue& getInputExtReturnValue () { return inputExtReturnProxy; }
	UValue& getInputMergerValue () { return inputMergerProxy; }
	UValue& getInputMergerSelectedValue () { return inputMergerSelected; }
	UValue& getEnableAlertDimValue () { return enableAlertDim; }
	UValue& getApplyRefVolumeValue () { return applyRefVolume; }
	KPXVolumeValue& getVolumeMergerValue () { return volumeMerger; }
	/** The sources' meters the device ties: 1 the external input's,
	 * 2 the main mix's (the main output's "allMeter"); by path
	 * "inputVuProxy1" and "inputVuProxy2". At rest (0) while untied. */
	UValueProxy& getInputVuProxy (int32 n) { return inputVuProxies[n == 1 ? 0 : 1]; }
	float getRememberedLevel () const { return rememberedLevel; }
	/** Set by the device while it wires the sources: the source list does
	 * not react meanwhile. */
	void setWiring (bool on) { wiring = on; }

	/** The channel has no panner: its downmix stage takes the position. */
	bool hasPannerPosition () const override { return false; }
	/** Reshapes the input bus; type 28 counts as 15. */
	void setInputArrangementType (int32 type) override;

	/** The mix converter (a hosted processor of Kpx::kMixConverterClassId)
	 * in the downmix stage; null when the class is absent or not loaded. */
	KpxCtrlInternalEffect* getMixConverter () const { return mixConverter; }
	/** The converter's processor out of the downmix stage and back in with
	 * its current arrangements (its buses changed: 1027 and 1028). Each is
	 * one graph edit; nothing without a converter. The control chain mutes
	 * the channel from the one to the other. */
	virtual void detachMixConverter ();
	virtual void attachMixConverter ();
	/** The bus of the listen/talkback merger of the control chain, where the
	 * listen channel's output slot sends; null without a control chain. */
	KpxOpBus* getMergerInput () const;
	/** Where the converter stands in the control chain: after the fader for
	 * the control room (its output arrangement), after the merger for the
	 * phones (Stereo). */
	virtual int32 getDownmixPosition () const;
	virtual void getDownmixArrangement (ASpeakerArrangement& arrangement) const;
	/** The output slot of the source channels (main output, listen channel)
	 * that feeds this channel (the listen channel's: its merger): 0 for the
	 * control room, 1 for the phones. */
	virtual int32 getSourceSlot () const { return 0; }

	//--- Direct monitoring: the channel's own listen node (one gain, the
	// listen level "volumeMerger") joins the mixer's direct-monitoring root
	// beside the mixer channel's nodes and leaves the root it joined (held)
	// before it goes, also when the mixer went first. What the listen
	// channel sends into the merger reaches this channel's hardware targets
	// through the fader's node (the output gain with its dims) and the
	// listen node.
	void attachDirectMonitoring () override;
	void detachDirectMonitoring () override;
	/** The mixer channel's nodes with the output gain (dims included) on the
	 * fader's node and the listen level on the listen node; then the listen
	 * channel's routes into the merger are handed to the ports again. */
	void updateDirectMonitoring () override;
	void resetDirectMonitoring () override;
	/** The merger bus: this channel's hardware targets through the listen
	 * node; other buses reach nothing here. */
	void routeDirectMonitoring (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth) override;
	/** The merger input's paths: through the listen node to the streams
	 * entering this channel's fader. */
	void monitoringStreamsInto (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth) override;
	KpxDirectMonitoringGainNode* getListenNode () const { return listenNode.get (); }

	/** The input's name; with a converter in the chain the converter's
	 * output arrangement, after the merger input's name and "->" when the
	 * two differ (a 5.1 input heard in stereo reads "5.1->Stereo"). */
	void updateArrangementText (KpxSpeakerArrStringValue& text) override;

	/** Kind 14's commands of the category "Control Room" ("Interpret");
	 * 1 when it ran one, the rest to the mixer channel. */
	int32 handleMessage (FMessage* message) override;
	/** Runs one of the channel's commands by name; false for another name. */
	bool runCommand (const char8* name);

	//--- The node
	const PParameterTable* getParameterTable () const override;
	/** A kind's own rows ahead of its base's (the tables the monitoring
	 * channels build once). */
	static std::vector<PParameterRow> joinRows (const PParameterRow* own, int32 count, const PParameterTable* base);
	void updateFrom (CmObject* sender, int32 message) override;
	/** "solo", "recordEnable", "monitor", "writeEnable", "readEnable" and
	 * "selected" are none; then the own values, then the mixer channel's. */
	UValue* getValueByPath (const char8* path) override;
	/** The paths the monitoring channels without solo, recording, automation
	 * or selection give none for: "solo", "recordEnable", "monitor",
	 * "writeEnable", "readEnable", "selected". */
	static bool isMonitorHiddenPath (const char8* path);
	/** "hasReturns" and "hasStudio#..." from the device; "hasSource" false;
	 * "controlRoomChannel" true for kind 14 (not the phones). */
	bool queryFeature (const char8* name) override;
	/** The normal strip (4097) from the skin template
	 * "KPXControlRoomMasterChannel"; other kinds as the mixer channel's. */
	CmObject* createView (int32 kind) override;
	using KPXChannel::createView;

	KpxControlRoomDevice* getControlRoom () const;

	//--- Stored form: the mixer channel's, then the fader, the mute and the
	// channel's own values by their keys (gains for the two levels).
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

protected:
	/** Hands each switch of the stored form with its key, in the form's
	 * order: storing and loading walk the one list. */
	template <class F> void forEachStoredSwitch (F&& visit);
	void construct (bool withProcessing, int32 arrangementType);
	void onSourceSwitch (UValue* sender);
	void onApplyRefVolume ();
	void bindOwnValues ();
	/** "inputMergerSelected" (and the listen input) from the setting
	 * "<className>:ListenEnable" of the settings group; on when absent. */
	void readListenSetting (const char8* className);
	/** The converter hosted and set to the arrangement; placed in the
	 * downmix stage (placeMixConverter). None when the class is absent. */
	void createMixConverter (int32 arrangementType);
	/** The converter's processor into the control chain's downmix stage
	 * (the main output's operator slot without a control chain), set up for
	 * the root's block. */
	void placeMixConverter ();
	void prepareMixConverter ();

	UValue inputExtReturnProxy;
	UValue inputMixProxy;
	UValue inputMergerProxy;
	KPXVolumeValue volumeMerger;
	UValue inputMergerSelected;
	UValue enableAlertDim;
	UValue applyRefVolume;
	UIntValue inputConfig {0, 8};
	UValueProxy inputVuProxies[2]; ///< a copy is untied until the device wires it
	UValue* listenDisplay = nullptr; ///< the mixer's; the channel is its dependent
	KpxCtrlInternalEffect* mixConverter = nullptr; ///< counted; the channel that made it owns it
	bool ownsConverter = false;
	KpxMonitorInputFilter inputFilter;
	KpxHeldMonitoringNode listenNode; ///< a copy holds none
	float rememberedLevel = 1.f;
	bool applyingDim = false;
	bool wiring = false;
	bool settingFader = false;
};

//------------------------------------------------------------------------
/** The listen channel (kind 17): its own input bus "Listen" is where every
 * mixer channel's listen taps go; it has no main output but two output
 * slots: the first feeds the control room's listen/talkback merger, the
 * second the phones' (each switched by that channel's listen input). */
class KpxListenChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxListenChannel, KPXChannel)

	static constexpr int32 kListenKind = 17;

	KpxListenChannel (const char16* displayName, FNode* parent, int32 index, int32 arrangementType);
	KpxListenChannel (const KpxListenChannel& other) = default;
	~KpxListenChannel () override;
	PDeviceNode* clone () const override { return new KpxListenChannel (*this); }

	/** No parameters are listed (name and volume stay reachable by path). */
	int32 countParameters () override { return 0; }
	/** "solo", "recordEnable", "monitor", "writeEnable", "readEnable" and
	 * "selected" give none; then the mixer channel's. */
	UValue* getValueByPath (const char8* path) override;
};
