// The transport device: the user-facing half of the transport, a device of
// the studio named "Transport". The global transport runs the clock, the
// play states, the locators and punch points; this device holds what the
// user sees and sets (buttons, positions, locators, punch, rolls, cycle,
// click and count-in, record modes, time formats, marker buttons, MIDI
// activity), turns every press and command of the category "Transport" into
// orders, keeps its values in step with the transport, and manages the
// outside control (a time-code source, a machine control, remote clients).
// It is the time values' display link, the transport's device link and the
// metronome's switches.
#pragma once

#include "devices/ports/pdevice.h"
#include "editors/metronome/tmetronome.h"
#include "editors/transport/itransportdevice.h"
#include "transport/tgtransport.h"
#include "transport/ttransportdisplays.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"

#include <atomic>
#include <thread>
#include <vector>

class FDefaults;
class GAction;
class GCommandManager;
class IController;
class IMarkerTrack;
class IShuttleClockProvider;
class TDeviceTempoController;
class TQbiSlave;
class TSignatureValue;
class TTimeDomainValue;
class TTimeFormatValue;
class TTimeProxyValue;
class UAlphaValue;
class UIntValue;
class UMenuValue;
class UStringListValue;
struct GCommandRecord;
struct UKeyCode;

/** What a machine-control driver does for the device: winding and the
 * machine's own refresh. Borrowed; main thread. */
class IMachineControlClient
{
public:
	/** Winds at the speed (0 ends it); true when the machine took it. */
	virtual bool wind (double speed) = 0;
	/** Reads the machine's state again. */
	virtual void refresh () = 0;

protected:
	~IMachineControlClient () = default;
};

/** The UI controller's modifier keys for the device and its tempo
 * controller. */
class UControllerDelegator : public CmObject, public IKeyboardModifierProvider
{
public:
	DECLARE_ABSTRACT_CMCLASS (UControllerDelegator, CmObject)
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	int32 getModifiers () override;
	void setModifiers (int32 modifiers) override;
};

/** One process-wide device, made by the start-up hook "TransportDevice"
 * (priority 50), which adds it to the studio with the flags 770. Main thread
 * only; what the transport's timer thread and the MIDI threads ask through
 * the device link and the metronome's switches reads atomics. */
class TransportDevice : public PDevice,
                        public ITimeDisplayLink,
                        public ITransportDevice2,
                        public IProjectTimeProvider,
                        public ITransportDeviceLink,
                        public IMetronomeSwitches
{
	DECLARE_ABSTRACT_CMCLASS (TransportDevice, PDevice)
public:
	enum Tags : int32
	{
		kMarkerWindowTag = 0,
		kReturnToZeroTag = 1,
		kGotoEndTag = 2,
		kGotoNextMarkerTag = 3,
		kGotoPrevMarkerTag = 4,
		kStepBarTag = 5,
		kStepBackBarTag = 6,
		kMarkerButton1Tag = 1200, ///< to 1214
		kToLeftLocatorTag = 1300,
		kToRightLocatorTag = 1301,
		kSetLeftLocatorTag = 1302,
		kSetRightLocatorTag = 1303,
		kMarkerButtonLTag = 1304,
		kMarkerButtonRTag = 1305,
		kStartTag = 4015,
		kStopTag = 4016,
		kForwardTag = 4017,
		kRewindTag = 4018,
		kRecordTag = 4019,
		kPunchInTag = 4020,
		kPunchOutTag = 4021,
		kCycleTag = 4022,
		kTimeTag = 4023,
		kDisplayTimeTag = 4024,
		kTimeFormatTag = 4025,
		kSignatureTag = 4027,
		kPunchInTimeTag = 4028,
		kPunchOutTimeTag = 4029,
		kCycleLeftTag = 4030,
		kCycleRightTag = 4031,
		kPreRollTag = 4032,
		kPostRollTag = 4033,
		kSyncActiveTag = 4034,
		kEditModeTag = 4036,
		kUsePreRollTag = 4037,
		kUsePostRollTag = 4038,
		kNudgeUpTag = 4096,
		kNudgeDownTag = 4097,
		kMessageTag = 4098,
		kMetronomeOnTag = 4099,
		kPrecountOnTag = 4100,
		kTime2Tag = 4101,
		kTimeFormat2Tag = 4102,
		kTimeDomainTag = 4103,
		kTimeDomain2Tag = 4104,
		kSwapTimeFormatsTag = 4105,
		kMidiRecordModeTag = 4106,
		kMidiCycleRecordModeTag = 4107,
		kRecordFromLeftLocatorTag = 4108,
		kMidiInActivityTag = 4109,
		kMidiOutActivityTag = 4110,
		kFastRewindTag = 4111,
		kFastForwardTag = 4112,
		kOneButtonRecordTag = 4115,
		kRecordLockTag = 4116,
		kSetCycleOnLocateMarkerTag = 4117,
		kAudioRecordModeTag = 4118,
		kMidiRecordModesCombinedTag = 4119,
		kCycleMirrorTag = 4120,
		kJogTag = 4121,
		kShuttleTag = 4122,
		kLocateMarkerMenuTag = 4123,
		kPrerollingTag = 4124,
	};
	/** Why a locate is made. */
	enum LocateReason : int32
	{
		kLocateCommand = 0,
		kLocateInterface = 1,
		kLocateSetup = 6,
		kLocateNudge = 9,
	};
	enum NudgeKind : int32
	{
		kNudgeDisplayUnit = 0,
		kNudgeFrame = 1,
		kNudgeBar = 2,
	};
	/** Machine-control flags ("machallowcycle" ... "machsendshuttle"). */
	enum MachineFlags : int32
	{
		kMachineAllowCycle = 1,
		kMachineFollowsJog = 2,
		kMachineFollowsMouse = 4,
		kMachineSendStill = 8,
		kMachineSendShuttle = 16,
	};
	/** Time-code flags ("TimecodeFlags"). */
	enum TimecodeFlags : int32
	{
		kApplyDetectedFrameRate = 1,
		kKeepRecordingWithoutSync = 4,
	};
	/** The binary form's versions. */
	static constexpr int32 kVersion0 = 0x54320000;
	static constexpr int32 kVersion1 = 0x54320001;
	/** hidden, fixed, stored with the project. */
	static constexpr int32 kStudioFlags = 770;
	static constexpr int32 kCommandCount = 100;

	TransportDevice ();
	TransportDevice (const TransportDevice&) = delete;
	~TransportDevice () override;

	/** The process-wide device, or null. */
	static TransportDevice* instance ();
	/** The 100 records of the category "Transport". */
	static const GCommandRecord* commandRecords ();
	/** "Insert Cycle Marker" is never available (the marker track takes no
	 * cycle marker from a command): GCommand::kNeverAvailable, and when performed the user is told
	 * in a popup message. Every window that hears the command answers it so. */
	static int32 refuseCycleMarkerInsert (bool perform);
	/** Registers the records whose names the manager does not know yet (a
	 * name another table registered keeps that table's keys); nothing while
	 * the manager is locked. */
	static void registerCommands (GCommandManager& manager);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

	// ---- ITransportDevice2 ----
	/** Without a machine-control client: press start, answer playing. */
	bool start () override;
	/** Clears the machine cycle; presses stop. Refused (false) while the
	 * record lock is on and the transport records. */
	bool stop () override;
	bool isPlaying () override { return playing; }
	bool onOwnerThread () const { return std::this_thread::get_id () == ownerThread; }
	/** Presses record; switching off is ignored under the record lock. */
	void setRecord (bool on) override;
	bool isRecordOn () override;
	double getPositionSeconds () override;
	void locateSeconds (double seconds) override { locate (TTime (secondsDomain, seconds), kLocateCommand); }
	double getDisplayPositionSeconds () override;
	void requestPositionSeconds (double seconds) override { requestPosition (TTime (secondsDomain, seconds), false); }
	void setCycleSeconds (double left, double right) override
	{
		setCycle (TTime (secondsDomain, left), TTime (secondsDomain, right), false);
	}
	double getLeftLocatorSeconds () override;
	double getRightLocatorSeconds () override;
	/** Switching on is ignored while a one-button recording is armed. */
	void setCycleOn (bool on) override;
	/** False while a machine-control client runs the cycle. */
	bool isCycleOn () override;
	double getPreRollSeconds () override;
	void setPreRollSeconds (double seconds) override;
	bool isUsePreRoll () override;
	void setUsePreRoll (bool on) override;
	double getPostRollSeconds () override;
	void setPostRollSeconds (double seconds) override;
	bool isUsePostRoll () override;
	void setUsePostRoll (bool on) override;
	bool isAutoPunchIn () override;
	void setAutoPunchIn (bool on) override;
	bool isAutoPunchOut () override;
	void setAutoPunchOut (bool on) override;
	bool isSyncActive () override;
	/** Activates or deactivates sync with the time-code source and the
	 * machine control; answers true. */
	bool setSyncActive (bool on) override;
	IValue2* getValueInterfaceByPath (const char8* path) override;
	/** Borrowed: a display leaves the list as it goes (a null one is
	 * ignored). */
	void addTransportDisplay (ITransportDisplay* display) override;
	void removeTransportDisplay (ITransportDisplay* display) override;
	void addQbiClient (ITransportSlaveClient* client) override;
	int32 removeQbiClient (ITransportSlaveClient* client) override;
	int32 countTransportDisplays () const { return displays.count (); }
	int32 countQbiSlaves () const { return (int32)slaves.size (); }

	// ---- IProjectTimeProvider ----
	double getProjectPosition () override;
	double getEternalTime () override;

	// ---- positions and locates ----
	/** Reasons: 0 commands, markers and buttons; 1 an interface; 6 a
	 * project setup change; 9 nudges and steps. */
	void locate (const TTime& time, int32 reason);
	void locateKeepPlaying (const TTime& time);
	/** An edited position: the display shows it, the transport follows 2 s
	 * later while stopped (a start before then starts there). Any thread:
	 * from another thread it is posted to the main thread. */
	void requestPosition (const TTime& time, bool force) override;
	void requestPositionIdle ();
	/** Ignored while recording. Gives the transport both locators (left
	 * first) and copies its locators back into the locator and punch
	 * values; with start, cycle on and a start from the left locator. */
	void setCycle (const TTime& left, const TTime& right, bool start = false);
	/** direction +1 or -1. Ignored while recording or outside mode 0. */
	void nudge (int32 direction, int32 kind);
	void locateToMarker (int32 n);
	void locateToCycleMarker (int32 n);
	void recallCycleMarker (int32 n);
	void followCycleMarker (double seconds);
	/** The bar start the signature gives for the time, plus one beat. */
	TTime alignToBar (const TTime& time);
	/** Playing, winding either way or a wind pending. */
	bool isRunning () const { return playing || windingForward || windingBackward || windPending; }

	TTime getPositionTime () const;
	TTime getRequestedPositionTime () const;
	TTime getCycleLeftTime () const;
	TTime getCycleRightTime () const;
	TTime getPreRollTime () const;
	TTime getPostRollTime () const;
	TTime getPunchInTime () const;
	TTime getPunchOutTime () const;
	double getPositionMaximum () const;
	/** The maximum of the position and display-position values. */
	void setMaximumTime (double seconds);
	const TTime& getStartPosition () const { return startPosition; }

	bool isEditModeOn () const;
	bool isReturnToStartOnStop () const { return isOn (kReturnToStartOnStop); }
	int32 getDisplayDomainType () const;
	int32 getAudioRecordMode () const;
	int32 getMidiRecordMode () const;
	bool isPrerolling () const;
	void setPrerolling (bool on);
	bool isCountingIn () const { return countIn; }
	bool isWindingForward () const { return windingForward; }
	bool isWindingBackward () const { return windingBackward; }

	// ---- scrubbing with the mouse (the editors' scrub tool; main thread) ----
	/** Starts a scrub at the time: the position goes there (a running
	 * transport stops first) and the transport enters shuttle mode, in which
	 * the shuttle provider's position is the play position and the engine
	 * plays at its speed. Refused (false) while recording, counting in or
	 * armed to record, under a machine control or an outside clock. */
	bool beginMouseScrub (const TTime& at);
	/** The mouse stands at the time: the provider is sent towards it at a
	 * speed that closes the distance in kMouseScrubReach seconds (at most
	 * kMaxMouseScrubSpeed times normal speed either way, 0 once there), and
	 * the display position follows the provider. Nothing outside a scrub. */
	void mouseScrubTo (const TTime& target);
	/** Ends the scrub: the provider stops, the transport leaves shuttle mode
	 * and the position is the time. Nothing outside a scrub. */
	void endMouseScrub (const TTime& at);
	bool isMouseScrubbing () const { return mouseScrubbing; }
	static constexpr double kMouseScrubReach = 0.1;
	static constexpr double kMaxMouseScrubSpeed = 4.;
	/** Whether the audio system's record lock or "recordLock" is on. */
	static bool isRecordLockOn ();
	/** Both locks off at once (the audio system's and "recordLock"): the
	 * system ends the program, and a lock guards against a stray click,
	 * never against that. Owner thread. */
	void releaseRecordLock ();
	/** While a take records a gesture that would move the position (a ruler
	 * click, a typed position, Home or End, the locator and marker keys, a
	 * nudge, a wind) is refused: the take runs on where it is. Whether the
	 * gesture is refused; when it is, tellPositionKept. Owner thread. */
	bool refuseLocateWhileRecording ();
	/** Tells kPositionKeptText on the status line, once a burst: refusals
	 * less than kRefusalBurstMilliseconds apart (a held key's repeats, a
	 * click after click) are one burst and told once. Owner thread. */
	void tellPositionKept ();
	static constexpr const char8* kPositionKeptText =
	    "The position stays where the recording runs: stop the recording first.";
	static constexpr int32 kRefusalBurstMilliseconds = 1500;
	static constexpr int32 kPositionKeptMilliseconds = 5000;

	// ---- the values (owned; found by key with getValueByPath) ----
	UValue* getParameterValue (int32 tag) override;
	/** The locators ("cycleLeftTime" 4030, "cycleRightTime" 4031); null
	 * for another tag. */
	TTimeValue* getCycleValue (int32 tag) const;
	TTimeValue* getPositionValue () const { return position; }
	TTimeValue* getDisplayPositionValue () const { return displayPosition; }
	TTimeFormatValue* getTimeFormat () const { return timeFormat; }
	UAlphaValue* getJogValue () const { return jog; }
	UIntValue* getShuttleValue () const { return shuttle; }
	TDeviceTempoController* getTempoController () const { return tempoController; }

	// ---- offsets ----
	/** The project start time minus the display offset. */
	TTime getDisplayTimeOffset () const;
	/** Re-activates sync when it was on; dependents hear change 1. */
	void setProjectStart (const TTime& start);
	const TTime& getProjectStart () const { return projectStart; }
	void setDisplayOffset (const TTime& offset);
	const TTime& getDisplayOffsetTime () const { return displayOffset; }
	void setBarOffset (int32 bars);
	int32 getBarOffset () override { return barOffset; }
	/** The time plus the project start. */
	TTime addTimeOffset (const TTime& time) const;
	/** The time minus the project start, wrapped into one day when its
	 * domain has a day length (time code). */
	TTime removeTimeOffset (const TTime& time) const;
	bool isSetupLocked () const { return setupLocked; }
	void setSetupLocked (bool on) { setupLocked = on; }

	// ---- formats ----
	void setFrameRate (int32 type);
	void setDisplayFormat (int32 type);
	/** A frame-rate type read in time code, applied on the next idle tick;
	 * answers whether it equals the stored one. */
	bool setPendingFrameRate (int32 type);

	// ---- messages and activity ----
	/** Posts "DisplayMessage" with the text to the target. */
	static void postDisplayMessage (CmObject* target, const char16* text);
	/** Any thread. */
	void noteMidiIn (int32 level);
	void noteMidiOut (int32 level);

	// ---- what it works with ----
	/** Counted; the same one again changes nothing; null follows the active
	 * project again. */
	void setMarkerProvider (IMarkerTrack* markers);
	/** The installed marker track, else the active project's; or null. */
	IMarkerTrack* getMarkerProvider () const;
	/** Where start, stop and locate go; null: the transport's own. */
	void setTransportInterface (ITransport* target);
	ITransport* getTransportInterface () const { return commandTarget; }
	void setMachineControl (IMachineControlClient* client);
	void setMetronome (TMetronome* metronome);
	/** Null installs the default provider again. */
	void setShuttleClockProvider (IShuttleClockProvider* provider);
	IShuttleClockProvider* getShuttleClockProvider () const { return shuttleProvider; }
	/** With sync running it is switched off and on again around the
	 * change (a running transport stops); with sync off the source is
	 * only taken. */
	void setTimecodeSource (PDevice* device);
	PDevice* getTimecodeSource () const { return timecodeSource; }
	PDevice* getMachineControlDevice () const { return machineControl; }
	/** The studio device machine-control messages go to (borrowed). */
	void setMachineControlDevice (PDevice* device) { machineControl = device; }
	void setTimecodeFlags (int32 flags)
	{
		timecodeFlags = flags;
		syncSettings[3] = flags;
	}
	int32 getTimecodeFlags () const { return timecodeFlags; }
	/** The lock value: twice the lock frames ("LockFrames" stores frames and
	 * is doubled on reading); an odd value loses its lowest bit. */
	int32 getLockValue () const { return lockFrames; }
	void setLockValue (int32 value)
	{
		lockFrames = value & ~1;
		syncSettings[1] = lockFrames;
	}
	int32 getDropOutFrames () const { return dropOutFrames; }
	void setDropOutFrames (int32 frames)
	{
		dropOutFrames = frames;
		syncSettings[0] = frames;
	}
	int32 getInhibitMilliseconds () const { return inhibitMilliseconds; }
	void setInhibitMilliseconds (int32 ms)
	{
		inhibitMilliseconds = ms;
		syncSettings[2] = ms;
	}
	void setMachineControlFlags (int32 flags) { machineFlags = flags; }
	/** Forgets a cycle the machine control was running. */
	void resetMachineCycle () { machineCycleState = 0; }
	/** Takes the time-code source and machine control the settings name;
	 * sync is switched off and on again (stopping a running transport)
	 * only while it runs and its devices changed. */
	void reloadSyncDevices ();
	void rerouteCycle ();
	void saveMachineControlFlags ();
	int32 getMachineControlFlags () const { return machineFlags; }
	int32 getMachineCycleState () const { return machineCycleState; }
	void setModifierProvider (IKeyboardModifierProvider* provider);
	void setWindSpeed (double speed) { windSpeed = speed; }
	void setFastWindFactor (double factor) { fastWindFactor = factor; }
	void setWindSpeedMode (int32 mode) { windSpeedMode = mode; }
	/** In adjust-to-zoom mode the wind speed is max (4, zoom x 250). */
	void setZoomSpeed (double zoom);
	/** The active time editor's zoom in seconds per pixel (the wind speed
	 * follows it in adjust-to-zoom mode). */
	void setEditorZoom (double secondsPerPixel) { setZoomSpeed (secondsPerPixel); }
	double getEditorZoom () const { return zoomSpeed; }
	double getWindSpeed () const { return windSpeed; }
	double getFastWindFactor () const { return fastWindFactor; }
	/** 1 adjust to zoom, 0 fixed. */
	int32 getWindSpeedMode () const { return windSpeedMode; }

	// ---- preferences of the category "Transport" (process-wide) ----
	enum Preference : int32
	{
		kReturnToStartOnStop = 0,
		kDeactivatePunchInOnStop = 1,
		kStopAfterAutoPunchOut = 2,
		kStopPlaybackWhileWinding = 3,
	};
	/** The switch the preference keeps (for the whole process: the
	 * preferences tree holds it). */
	static std::atomic<bool>& preference (int32 which);
	static bool isOn (int32 which) { return preference (which).load (); }

	// ---- extra controllers of the transport panel ----
	void addController (IController* controller);
	void removeController (IController* controller);
	int32 countControllers () const { return (int32)controllers.size (); }
	IController* getControllerAt (int32 index) const;

	// ---- the reactions ----
	/** A change of one of the device's values, by its tag. */
	void onValueChanged (int32 tag);
	/** The idle step ("Idle"). */
	void idle ();
	void restoreAfterLoad ();
	void applyRecordState ();
	void updateButtons ();
	void startCountIn ();
	void stopCountIn ();
	void machineCycleStep ();
	/** Presses a value: on, and its target hears it. */
	void press (int32 tag, bool on = true);
	/** Keeps the value on while the key is held (a key-triggered command),
	 * else toggles it. */
	void windWhileKeyHeld (int32 tag, const UKeyCode* key);
	/** Runs the view component "SyncDialog" ("TransportDevice") made with the
	 * device as context when it is a dialog; false when none opened. */
	bool openSyncDialog ();
	bool openMetronomeSetup ();

	// ---- CmObject and PDevice ----
	/** "Interpret" and "CanInterpret" of the category "Transport", "Idle",
	 * "EndEdit", "DisplayMessage", "UpdateValue"; else the device node. */
	int32 handleMessage (FMessage* message) override;
	/** The followed transport's notices come straight to its reaction (its
	 * identity is kept); everything else goes through updateFrom. */
	void update (FUnknown* changed, int32 message) override;
	void updateFrom (CmObject* sender, int32 message) override;
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** A project that brings no transport settings of its own (a new one):
	 * the position and both locators at zero, the cycle, the punch switches
	 * and the rolls off, as after a start; the last project's would place
	 * its first take where the old one stopped, or punch it out at once. */
	void initDefaults () override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	const PParameterTable* getParameterTable () const override;
	UValue* getValueByPath (const char8* path) override;
	bool openPorts () override;
	bool closePorts () override;
	void saveSettings () override;

	// ---- ITimeDisplayLink ----
	void getDisplayOffset (TTime& offset) override;
	const TTimeDomain* getDisplayDomain () override;
	FObject* getTimeFormatObject () override;

	// ---- ITransportDeviceLink (any thread where it says so: atomics) ----
	bool isRecordLocked () override;
	double getMaximumTime () override { return maximumSeconds.load (); }
	bool hasStartFlag () override { return false; }
	void getRequestedPosition (TTime& out) override;
	void setLinkedValue (double value) override;
	void refreshTimeFormats () override;
	void noteMidiOutActivity (int32 level) override { noteMidiOut (level); }
	void noteMidiInActivity (int32 level) override { noteMidiIn (level); }
	double getTimecodeOffset () override { return projectStartSeconds.load (); }
	bool isWinding () override { return winding.load (); }
	bool isWindingThroughSyncMaster () override { return machineWinding.load (); }
	int32 getSyncSetting (const char8* key, int32 defaultValue) override;
	/** Posted to the main thread (as is requestPosition from another
	 * thread). */
	void setFrameRateType (int32 type) override;
	double getJogFactor () override { return 1.; }
	void showDisplayMessage (const char16* text) override;
	/** The status text, and the program's transient message (posted). */
	void tellUser (const char16* text, int32 durationMs) override;

	// ---- IMetronomeSwitches (any thread: atomics) ----
	bool isMetronomeOn () override { return clickOn.load (); }
	bool isPrecountOn () override { return precountSwitch.load (); }
	double getPrerollTime () override { return preRollSeconds.load (); }
	double getPostrollTime () override { return postRollSeconds.load (); }

	/** Reads the "Transport" settings as construction and opening do. */
	void readSettings ()
	{
		readConstructionSettings ();
		readAttachSettings ();
	}
	/** The settings group "Transport" (null when the store is closed). */
	static FDefaults* settings ();

private:
	friend struct TransportDeviceTable;

	void createValues ();
	void keepValue (UValue* value);
	void readConstructionSettings ();
	void readAttachSettings ();
	void resolveRecordModes (int32 changedTag);
	void announceTimeValues ();
	void readCycleFromTransport ();
	void transportChanged ();
	void refreshFromEngine ();
	void startPressed ();
	void stopPressed ();
	void recordPressedReaction ();
	void windReaction (int32 tag);
	void endWind (bool forward);
	void positionEdited ();
	void oneButtonRecord ();
	void cycleReaction ();
	void syncReaction ();
	void markerLocate (bool next);
	void setMarker (int32 n);
	void leaveShuttleMode ();
	/** Mirrors the values into the atomics, or, inside a reaction, once at
	 * its end (see AtomicsBatch). */
	void syncAtomics ();
	/** A switch's state: the device's switches are plain UValues (made in
	 * createValues), so their flag is read without the virtual call. */
	static bool isLit (const UValue* value) { return (value->getFlags () & UValueFlags::kState) != 0; }
	/** Mirrors them now, inside a reaction too. */
	void publishAtomics ();
	/** Runs the transport's queued orders here, the mirrors published first
	 * (the orders read them through the device link). */
	void runQueuedCommands (TGTransport* t);
	/** Prerolling's light and its mirror. */
	void lightPrerolling (bool on);
	/** Reactions nest (a press presses other values, a reaction runs the
	 * transport's orders, which notify again): the mirrors are written once,
	 * as the outermost ends, rather than by every button refresh on the
	 * way. */
	struct AtomicsBatch
	{
		TransportDevice& device;
		explicit AtomicsBatch (TransportDevice& d) : device (d) { device.reactionDepth++; }
		~AtomicsBatch ()
		{
			if (--device.reactionDepth == 0 && device.atomicsDue)
				device.publishAtomics ();
		}
		AtomicsBatch (const AtomicsBatch&) = delete;
		AtomicsBatch& operator= (const AtomicsBatch&) = delete;
	};
	bool commandKeyHeld () const;
	bool anyModifierHeld () const;
	bool shiftHeld () const;
	void clearModifierState ();
	bool isValue (CmObject* sender) const;
	void setOff (int32 tag);
	void setOnOff (int32 tag, bool on);
	bool valueOn (int32 tag);
	int32 interpretCommand (FMessage* message, bool perform);
	/** Checks the asking menu item and the first item of the main and the
	 * controller's menu bar that carries the tag and runs no other command. */
	bool checkMenuItem (GAction* action, int32 tag, bool on);
	void sendMetronome (const char8* id, int32 state = -1);
	void tellMetronomeSwitches ();
	void applyFrameRateToDomains (int32 type);
	void requestDue (bool& consumed);
	void dropSlaves ();

	// Values. Owned; their target is the device and their tag their table tag.
	UValue* startValue = nullptr;
	UValue* stopValue = nullptr;
	UValue* forward = nullptr;
	UValue* rewind = nullptr;
	UValue* fastForward = nullptr;
	UValue* fastRewind = nullptr;
	UValue* returnToZero = nullptr;
	UValue* gotoEnd = nullptr;
	UValue* gotoNextMarker = nullptr;
	UValue* gotoPrevMarker = nullptr;
	UValue* record = nullptr;
	UValue* oneButtonRecordValue = nullptr;
	UValue* nudgeUp = nullptr;
	UValue* nudgeDown = nullptr;
	UValue* stepBar = nullptr;
	UValue* stepBackBar = nullptr;
	UValue* punchIn = nullptr;
	UValue* punchOut = nullptr;
	UValue* cycle = nullptr;
	TTimeValue* position = nullptr;
	TTimeProxyValue* position2 = nullptr;
	TTimeValue* displayPosition = nullptr;
	TTimeValue* punchInTime = nullptr;
	TTimeValue* punchOutTime = nullptr;
	TTimeValue* cycleLeft = nullptr;
	TTimeValue* cycleRight = nullptr;
	TPrerollValue* preRoll = nullptr;
	TPrerollValue* postRoll = nullptr;
	TTimeFormatValue* timeFormat = nullptr;
	TTimeFormatValue* timeFormat2 = nullptr;
	TTimeDomainValue* timeDomain = nullptr;
	TTimeDomainValue* timeDomain2 = nullptr;
	UValue* swapTimeFormats = nullptr;
	TSignatureValue* signature = nullptr;
	UValue* syncActive = nullptr;
	UStringValue* message = nullptr;
	UValue* metronomeOn = nullptr;
	UValue* precountOn = nullptr;
	UValue* editMode = nullptr;
	UValue* usePreRoll = nullptr;
	UValue* usePostRoll = nullptr;
	UValue* recordLock = nullptr;
	UStringListValue* audioRecordMode = nullptr;
	UStringListValue* midiRecordMode = nullptr;
	UStringListValue* midiCycleRecordMode = nullptr;
	UStringValue* midiRecordModesCombined = nullptr;
	UValue* recordFromLeftLocator = nullptr;
	UIntValue* midiInActivity = nullptr;
	UIntValue* midiOutActivity = nullptr;
	UValue* markerButtonL = nullptr;
	UValue* markerButtonR = nullptr;
	UValue* markerButtons[15] = {};
	UValue* markerWindow = nullptr;
	UValue* setCycleOnLocateMarker = nullptr;
	UValue* locatorPulses[4] = {};
	UValue* cycleMirror = nullptr;
	UAlphaValue* jog = nullptr;
	UIntValue* shuttle = nullptr;
	UValue* prerolling = nullptr;
	UMenuValue* locateMarkerMenu = nullptr; // made on the first request
	// The clock tick of the last refused locate (tellPositionKept), and
	// whether one was refused yet.
	uint32 lastLocateRefusal = 0;
	bool locateRefused = false;
	std::vector<UValue*> allValues; // every value above, in the order made
	// Look-ups of the reactions (each value once): by tag and by address.
	static constexpr int32 kMaxTag = kPrerollingTag + 1;
	std::vector<UValue*> valuesByTag = std::vector<UValue*> (size_t (kMaxTag), nullptr);
	// Every press asks whether its sender is one of these: an open-addressed
	// table of their addresses (a power of two in size, at most half full).
	std::vector<const CmObject*> valueSlots;
	size_t valueCount = 0;
	void addValueSlot (const CmObject* value);

	// Times and offsets.
	TTime startPosition {secondsDomain, 0.};
	TTime lastRequested {secondsDomain, 0.};
	TTime projectStart {secondsDomain, 0.};
	TTime displayOffset {secondsDomain, 0.};
	int32 barOffset = 0;
	int32 pendingFrameRate = -1;
	double requestDeadline = 0;
	double shuttleStartDeadline = 0;
	double shuttleStopDeadline = 0;
	double windSpeed = 4;
	double fastWindFactor = 4;
	int32 windSpeedMode = 1;
	double zoomSpeed = 1;
	double lastShownSeconds = -1;
	bool forceRefresh = true;
	bool tempoRefreshPending = true; // the tempo controller reads the track's modes too
	/** The tempo and the signature at the shown position, kept while the
	 * position stays inside the stretch where its track gives them and the
	 * track's edit count stays (a count is never handed out twice, so a
	 * track made where an older one stood does not match): a playing
	 * transport's idle step asks them at every tick. */
	struct ShownTempo
	{
		ITempoTrack* track = nullptr;
		uint32 edits = 0;
		double from = 0, to = 0;
		float tempo = 120.f;
		float at (ITempoTrack* tempoTrack, double ticks);
	} shownTempo;
	struct ShownSignature
	{
		ISignatureTrack* track = nullptr;
		uint32 edits = 0;
		double from = 0, to = 0;
		int32 numerator = 0, denominator = 0;
		void at (ISignatureTrack* signatureTrack, double ticks, int32& n, int32& d);
	} shownSignature;

	// Running flags.
	bool playing = false;
	bool recording = false;
	bool windingForward = false;
	bool windingBackward = false;
	bool countIn = false;
	bool windPending = false;
	bool startRequested = false;
	bool recordPressed = false;
	/** While the device hands the transport a locate of its own (its
	 * position's notice): the transport's old place is no outside locate. */
	bool locatePending = false;
	bool oneButtonArmed = false;
	bool machineWind = false;
	bool shuttleStarted = false;
	bool mouseScrubbing = false;
	bool portsOpen = false; ///< between openPorts and closePorts
	bool editGesture = false;
	bool gestureWasRunning = false;
	bool handlingRecordPress = false;
	/** Record pressed while stopped with sync active and the transport its
	 * own command target: the take waits for the time code to start the
	 * transport (its tick punches in while record is lit), so the record
	 * light stays lit meanwhile. Stop, Record off or sync off give it up. */
	bool recordWaitsForSync = false;
	bool fromDeviceLocate = false;
	bool setupLocked = false;

	// Outside control.
	int32 machineCycleState = 0;
	int32 dropOutFrames = 10;
	int32 lockFrames = 16; ///< the lock value: twice the frames (8 frames)
	int32 inhibitMilliseconds = 500;
	int32 timecodeFlags = 0;
	int32 machineFlags = 31;

	IShuttleClockProvider* shuttleProvider = nullptr;
	ITransport* commandTarget = nullptr;
	IMarkerTrack* installedMarkers = nullptr; // counted
	TMetronome* metronome = nullptr;
	PDevice* timecodeSource = nullptr;
	PDevice* machineControl = nullptr;
	IMachineControlClient* machineClient = nullptr;
	TDeviceTempoController* tempoController = nullptr; // owned
	IKeyboardModifierProvider* modifierProvider = nullptr; // counted
	TGTransport* followed = nullptr;
	FUnknown* followedIdentity = nullptr; // what the update handler names it by
	void follow (TGTransport* transport);
	void followedChanged (int32 message);
	int32 reactionDepth = 0; // reactions under way: the mirrors wait for the outermost
	bool atomicsDue = false;

	TTransportDisplayList displays; // borrowed, each leaves as it goes
	std::vector<IController*> controllers;    // a reference each
	std::vector<TQbiSlave*> slaves;           // owned

	// Mirrors for other threads.
	std::atomic<bool> recordOnAtomic {false};
	std::atomic<bool> prerollingLit {false}; // the transport's punch-in asks only then
	std::atomic<bool> recordLockAtomic {false};
	std::atomic<bool> syncOn {false};
	std::atomic<bool> clickOn {false};
	std::atomic<bool> precountSwitch {false};
	std::atomic<double> preRollSeconds {0};
	std::atomic<double> postRollSeconds {0};
	std::atomic<double> maximumSeconds {1800};
	std::atomic<double> projectStartSeconds {0};
	std::atomic<double> requestedSeconds {0};
	std::atomic<bool> winding {false};
	std::atomic<bool> machineWinding {false};
	std::atomic<int32> midiInLevel {0};
	std::atomic<int32> midiOutLevel {0};
	std::atomic<int32> syncSettings[4] = {10, 16, 500, 0};
	std::thread::id ownerThread;
};
