// The audio-system device "KPX Multitrack": the one device between the
// device layer (through PTiroxManager), the processing root, the mixer and
// the transport. It keeps the project's sample rate and pull factor, the
// engine and record settings (settings group "KPX Multitrack"), follows the
// device layer's messages, switches drivers, and keeps the record time
// (KpxRecordTime) with the recorder's callbacks.
//
// One per process (getInstance). Main thread, except recordStartStop (the
// thread that starts and stops recordings; atomic adds only), and
// getInstance with the scrub volume and quality, which the audio channels
// read on the audio threads (atomics).
#pragma once

#include "core/iptr.h"
#include "devices/studio/paudiodevice.h"
#include "audioformats/streams/iaudiochannel.h"
#include "mixer/audiosystem/kpxrecordtime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FMessage;
class KPXMixerDevice;
class KpxChannelRecord;
class KPXRecorder;
class KpxDeckRecordLink;
class MRoot;
class FNPath;
class UValue;
class KpxProcessRoot;
class PTiroxManager;
class UValueContainer;

/** The audio-system device's hook for one caller (kept, not used by the
 * device). Operations in this order after FUnknown's. Main thread. */
class IAudioDevice : public FUnknown
{
public:
	/** kInvalidArgument when a hook is held and another (not null) is
	 * offered; else the hook is kept (null clears it), kResultOk. */
	virtual tresult setHostHook (void* hook) = 0;

	static constexpr FUID iid {0xFACE7BD8, 0x48CE417A, 0x966A5849, 0x4C6A892B};

protected:
	~IAudioDevice () = default;
};

/** The audio drivers of the audio-system device. Operations in this order
 * after FUnknown's. Main thread. */
class IAudioDeviceManager : public FUnknown
{
public:
	/** kResultOk when the driver of the display name is (or became) the
	 * current one; kResultFalse otherwise (told when showErrors). */
	virtual tresult selectAudioDriver (const char16* displayName, bool showErrors) = 0;
	/** The current driver's display name; null without one. */
	virtual const char16* getCurrentAudioDriverName () = 0;
	virtual int32 countAudioDrivers () = 0;
	/** The index-th driver's display name; null outside the list. */
	virtual const char16* getAudioDriverName (int32 index) = 0;

	static constexpr FUID iid {0x20B123ED, 0xD6774C66, 0x88FB6BA6, 0xA3714FC0};

protected:
	~IAudioDeviceManager () = default;
};

class KpxDeck : public PAudioDevice, public IChannelAllocator, public IAudioDevice, public IAudioDeviceManager
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDeck, PAudioDevice)

	/** IChannelAllocator, IAudioDevice and IAudioDeviceManager besides the
	 * device's interfaces. */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PAudioDevice::addRef (); }
	uint32 release () override { return PAudioDevice::release (); }
	/** Kind 1: a new audio channel of the mixer named after the track (its
	 * record name too), made while recordings are locked out; null for
	 * other kinds or without a mixer. */
	FUnknown* createChannel (int32 kind, const char16* name) override;
	/** The channel leaves the mixer; a prepared take file not recorded into is deleted. */
	void removeChannel (FUnknown* channel) override;

	static constexpr const char8* kSettingsGroup = "KPX Multitrack";

	/** Flags (besides those of the record time, which it keeps itself). */
	enum Flags : uint32
	{
		kAudioChannelAdded = 0x0001,
		kTransportWasRunning = 0x0002,
		kAudioBoost = 0x0004,
		kApplicationActive = 0x0010,
		kPostRecordingCall = 0x0040,
		kReleaseHardware = 0x0100,
		kRecordLatencyCompensation = 0x0200,
	};
	/** Changes the device sends. */
	enum Changes : int32
	{
		kRemainingRecordTimeChanged = 100,
		kRecordingTimeChanged = 101,
		kRecordFolderChanged = 102,
		kPreRecordChanged = 103,
		kSampleRateChanged = 104,
		kBitDepthChanged = 105,
		kRecordStateChanged = 106,
	};

	/** Builds the device (on the root given, else the program's) and makes
	 * it the process-wide one. */
	explicit KpxDeck (KpxProcessRoot* root = nullptr);
	~KpxDeck () override;
	KpxDeck (const KpxDeck&) = delete;
	/** Any thread (the device's scrub settings are atomics). */
	static KpxDeck* getInstance ();

	//--- Start and stop
	/** Takes the hardware's rate, registers with the device-layer manager
	 * (which then forwards the layer's messages here), loads the settings. */
	bool openPorts () override;
	/** Leaves the manager. */
	bool closePorts () override;

	//--- Rate
	double getSampleRate () const override { return sampleRate; }
	double getPullFactor () const override { return pullFactor; }
	/** Rate times pull factor: the rate the engine runs at. */
	double getEffectiveSampleRate () const { return sampleRate * pullFactor; }
	double getHardwareSampleRate () const override;
	double getHardwarePullFactor () const override;
	bool isSampleRateSupported (double rate) const override;
	bool isPullFactorSupported (double pull) const override;
	bool isExternallyClocked () const override;
	/** A rate of 0 or below does nothing; with apply the hardware is asked
	 * for rate and pull when they differ; change 104. */
	void setSampleRate (bool apply, double rate, double pull) override;
	/** The manager opens a driver: the same rate and pull change nothing
	 * (change 104); without an active project with a document the
	 * hardware's are taken; otherwise the project's go to the hardware when
	 * it is not externally clocked and supports them, else change 104. */
	void onSampleRateToBeSet ();
	/** The hardware's rate changed under the project: the same rate and
	 * pull change nothing (change 104); without an active project with a
	 * document the hardware's are taken silently; an externally clocked
	 * device keeps the project's (change 104); otherwise the user is asked:
	 * "Adjust Project Settings" takes the hardware's rate and pull and sends
	 * "Sample Rate Changed" to the project's document, the other answer (or
	 * no view) keeps the project's; change 104 in every case. */
	void onSampleRateChanged ();
	/** The sample-rate question's values (the caller's reference): strings
	 * "qdrvSR" (100) and "projectSR" (102), the rates as "%d.%03d kHz";
	 * "qdrvPF" (101) and "projectPF" (103), the pull factors' names;
	 * "question" (104), the translated question. */
	static UValueContainer* createSampleRateQuestion (double hardwareRate, double hardwarePull, double projectRate,
	                                                  double projectPull);
	/** Answers of the question: 0 not asked (no view), 1 "Adjust Project
	 * Settings", 2 "Allow different Sample Rates". */
	enum SampleRateAnswer : int32
	{
		kNotAsked = 0,
		kAdjustProject = 1,
		kAllowDifferentRates = 2,
	};
	/** Who answers the question (tests); null: the skin's view
	 * "QDRVSampleRateChanged" with the values as its controller in a modal
	 * alert (askSampleRateQuestion). */
	using QuestionHandler = int32 (*) (void* context, UValueContainer& question);
	void setQuestionHandler (QuestionHandler handler, void* context);
	/** Posted to the deck by askSampleRateOnce; its delivery asks. */
	static constexpr const char8* kAskSampleRateMessage = "Ask Sample Rate";
	/** A project opened, or a driver opened under one, at a rate the
	 * hardware cannot run (a JACK server keeps its own): the question of
	 * onSampleRateChanged, asked at a later pass of the main loop (the
	 * driver's opening and the project's loading done, in front of the main
	 * window once it shows), once for that project and those rates however
	 * often it is posted, never for an externally clocked device nor for a
	 * project no longer active. */
	void askSampleRateOnce ();
	/** The alert with the skin's view; kNotAsked when the skin has none. */
	static int32 askSampleRateQuestion (UValueContainer& question);
	/** 0 fine; 1 with the warning in the text. */
	int32 checkSampleRate (bool compareWithHardware, String* text, double rate) const override;
	int32 checkPullFactor (bool compareWithHardware, String* text, double pull) const override;

	//--- Drivers
	/** Opens the named driver in place of the current one while the
	 * transport's requests are held off (bounded); an error is shown when
	 * asked. True on success. */
	bool switchDriver (const char8* name, bool showErrors);
	/** 0 when the display name is the current driver's or the switch to it
	 * worked; 1 when no driver has it or the switch failed. */
	int32 selectDriver (const char16* displayName, bool showErrors);
	/** How long a switch waits for the transport's requests to be held off. */
	static constexpr int32 kCommandLockWaitMs = 2000;
	/** The current driver's display name; null without one. */
	const char16* getCurrentDriverName () const;
	/** The hook a caller keeps with the device (not used by it): 2
	 * (kInvalidArgument) when one is held and another (not null) is
	 * offered, else stored (null clears it) and 0. */
	tresult setHostHook (void* hook) override;
	void* getHostHook () const { return hostHook; }
	//--- IAudioDeviceManager: the device layer's drivers by display name
	tresult selectAudioDriver (const char16* displayName, bool showErrors) override
	{
		return selectDriver (displayName, showErrors) == 0 ? kResultOk : kResultFalse;
	}
	const char16* getCurrentAudioDriverName () override { return getCurrentDriverName (); }
	int32 countAudioDrivers () override;
	const char16* getAudioDriverName (int32 index) override;

	//--- Engine and record settings
	void loadSettings ();
	void storeSettings ();
	/** The studio's call before it writes its device list (at quit):
	 * storeSettings, so the engine settings last to the next start. */
	void saveSettings () override { storeSettings (); }
	/** The older keys "PreloadAmount" and "InputLatency" carried over. */
	static void migrateSettings ();
	double getPreRecordSeconds () const { return preRecordSeconds; }
	/** Within 0 and 60 s; the input channels' recorders are sized again
	 * inside a graph edit; change 103. */
	void setPreRecordSeconds (double seconds);
	static double getMaxPreRecordSeconds () { return 60.0; }
	int32 getBitDepth () const override { return bitDepth; }
	/** The same depth changes nothing; otherwise change 105. True. */
	bool setBitDepth (int32 bits) override;
	int32 getRecordShiftSamples () const { return recordShiftSamples; }
	void setRecordShiftSamples (int32 samples) { recordShiftSamples = samples; }
	void setAudioBoost (bool on);
	/** Every studio device hears "UpdatePriority" ("level" 1), then the
	 * processing root applies its threads' priority again. */
	void updatePriority ();
	/** The application came to the front (or left it): with "ReleaseHardware"
	 * on, leaving releases the hardware (a playing transport stopped and
	 * remembered), coming back takes it again and restarts that transport. */
	void setApplicationActive (bool active);
	/** The transport follows an outside clock: the device layer is told the
	 * transport's position in samples ("SyncActivate" does the same), and
	 * keeps the clock the layer answers; off lets it go ("SyncDeactivate").
	 * The audio boost stays as it was. */
	void activateSync ();
	void deactivateSync ();
	/** The clock the device layer answered the last activateSync with (null: none). */
	FUnknown* getSyncClock () const { return syncClock; }
	/** The processing root its engine settings belong to: the one it was
	 * built on, else the mixer's current one (null without either). */
	KpxProcessRoot* getProcessRoot () const { return root (); }
	uint32 getFlags () const { return flags; }
	void setFlag (uint32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
	/** WAVE takes beyond 4 GB (RF64) unless the record folder's volume
	 * cannot hold them; the WAVE writer is told. */
	bool isLargeRecordFileAllowed () const { return recordTime.isLargeRecordFileAllowed (); }
	bool setLargeRecordFiles (bool on) { return recordTime.setLargeRecordFiles (on); }
	/** An edition's count: 0 when missing; a negative value means "no
	 * limit" and reads as the bound (4096), which bounds every value. */
	static int32 readEditionLimit (const char8* name);
	static constexpr int32 kMaxEditionLimit = 4096;
	/** How many channels of an allocator kind may still be made (1 audio,
	 * 4 group, 5 effect, 6 tether, 7 instrument; others 0). */
	int32 getRemainingChannels (int32 kind) const override;

	//--- Record time and the recorder's callbacks
	KpxRecordTime& getRecordTime () { return recordTime; }
	/** The folder takes a reference (null: none); the recorder's default
	 * folder follows and its channels prepare their next take there;
	 * change 102. */
	void setRecordFolder (FNPath* folder);
	/** A folder renamed or moved: a record folder inside the old one (by
	 * whole components) follows it to the new one; a running take keeps its
	 * file to its end. False when the record folder lies elsewhere. */
	bool moveRecordPaths (const FNPath& oldFolder, const FNPath& newFolder);
	/** Where the record folder goes when the folder from (native) moves to
	 * to: asked while from is still on the disk, so a record folder named
	 * through a link into it is known by the folder's identity
	 * (fpath::rebase). False when it lies elsewhere. */
	bool findMovedRecordFolder (const std::string& from, const std::string& to, std::string& moved) const;
	/** setRecordFolder with the native path, the folder's other state kept. */
	void setRecordFolderPath (const std::string& native);
	bool relocateRecordPaths (const FNPath& oldFolder, const FNPath& newFolder) override
	{
		return moveRecordPaths (oldFolder, newFolder);
	}
	/** Recomputes the remaining minutes from the mixer's audio channels (or
	 * the collector's); a disk that is full while recording aborts through
	 * the abort handler with "Audio recording aborted. The Disk is full!". */
	void updateRecordTime (bool checkAbort);
	/** A recording started or stopped (seconds); answers the count before. Any thread. */
	int32 recordStartStop (bool started, double time);
	/** On the main thread a stale time, or one that would refuse, is
	 * recomputed first; then whether less than 2 minutes are left. On any
	 * other thread (a punch-in on the transport's) the figure the idle step
	 * keeps is read, atomically. */
	bool isRecordTimeExhausted ();
	/** Who collects the channels the record time counts (tests, the track
	 * side); null: the mixer's audio channels. */
	using ChannelCollector = void (*) (void* context, std::vector<KpxRecordChannel>& channels);
	void setChannelCollector (ChannelCollector collector, void* context);
	/** Who stops the recordings when the disk is full; null: an alert. */
	using AbortHandler = void (*) (void* context, const char16* text);
	void setAbortHandler (AbortHandler handler, void* context);
	/** Record file types: 0 AIFF, 1 WAVE (the default), 2 Wave64. */
	static constexpr int32 kRecordFileTypeCount = 3;
	static const char8* getRecordFileTypeName (int32 index);
	/** The type's file extension ("aif", "wav", "w64"), or null outside the list. */
	static const char16* getRecordFileTypeExtension (int32 index);
	/** Whether a writer for the type is registered. */
	static bool canRecordFileType (int32 index);
	int32 getRecordFileTypeIndex () const override { return recordFileTypeIndex; }
	/** The registered audio file type of the current index; null when none is. */
	FFileType* getRecordFileType () const override;
	/** The registered type of each record file type that can be written. */
	void collectRecordFileTypes (std::vector<FFileType*>& types) const override;
	/** Every channel of the program's recorder lets go of its prepared take
	 * file; a running take keeps its file to its end (closing it would cut
	 * the take). */
	void releaseRecordFiles () override;
	/** False outside the list, for the current index (nothing refreshed),
	 * and for a type no writer is registered for (the user is told when
	 * showErrors); otherwise the type is taken. */
	bool setRecordFileType (int32 index, bool showErrors) override;
	/** Answers whether channels are recording now. */
	bool isRecording () const override { return recordTime.countRecordingChannels () > 0; }
	/** A channel's arming changed (the recorder's callback, main thread):
	 * the automatic monitoring decides for it, the record time is due again
	 * and change 106 goes out. */
	void recordStateChanged (KpxChannelRecord& channel);
	/** The audio channels that are armed for recording (those the record
	 * time counts). */
	int32 countRecordTracks ();
	/** The record lock (value "recordLocked"): while it is on, the
	 * transport device neither stops nor switches record off. */
	bool isRecordLocked () const;
	void setRecordLocked (bool on);
	/** "recordLocked", else the device's. */
	UValue* getValueByPath (const char8* path) override;

	//--- Scrubbing
	/** The gain of scrub playback, 0..1 (0.5; the preference "Scrub Volume"
	 * shows it times 1000). Read by the audio channels on the audio threads. */
	float getScrubVolume () const { return scrubVolume.load (std::memory_order_relaxed); }
	/** Clamped into 0..1. */
	void setScrubVolume (double volume);
	/** 1 (the default): scrub playback interpolates with the spline kernel;
	 * 0 with the quadratic one. Read on the audio threads. */
	int32 getHighQualityScrub () const { return highQualityScrub.load (std::memory_order_relaxed); }
	void setHighQualityScrub (int32 on) { highQualityScrub.store (on, std::memory_order_relaxed); }
	/** On: the inserts keep playing while scrubbing (0). */
	int32 getScrubWithInserts () const { return scrubWithInserts; }
	void setScrubWithInserts (int32 on) { scrubWithInserts = on; }
	/** The transport began scrubbing: every audio channel plays in scrub
	 * mode; unless the inserts stay, every mixer channel first bypasses its
	 * inserts, remembering their state. */
	void beginScrub ();
	/** Back: the inserts as they were, the audio channels in normal mode. */
	void endScrub ();

	//--- Preferences
	/** Tags of the device's preferences. */
	enum PreferenceTag : int32
	{
		kScrubVolumePreference = 0,
		kScrubQualityPreference = 1,
		kAutoMonitoringPreference = 2,
		kPreRecordPreference = 3,
		kScrubWithInsertsPreference = 4,
		kLargeRecordFilesPreference = 5,
	};
	/** The conversion of every device preference, told apart by its tag:
	 * pass 0 shows the device's state in the entry, pass 1 writes the entry
	 * into the device ("Scrub Volume" 0..1000 is the volume times 1000,
	 * truncated; the switches 0 or 1; the monitoring mode 0..3; the large
	 * record files 0 "Split Files", 1 "Use RF64 Format"). Nothing without
	 * the device. */
	static void onPreferenceValue (UValue* preference, int32 pass);
	/** Registers the preferences with the preference manager when there is
	 * one (the start-up hook "KpxDeck" does, before the settings migrate). */
	static void installPreferences ();

	//--- Suspension for file work (main thread; nested)
	/** A level that asks stops a running transport (and remembers it); the
	 * first level holds the recorder's loads and lets the audio channels
	 * drop the files they play from; answers the new depth. A transport that records
	 * is never stopped and its takes go on being written: stopping would end
	 * them, and file work never touches a file being recorded. */
	int32 suspend (bool stopTransport) override;
	/** The last level lets the recorder's loads go and restarts a transport
	 * the suspension stopped, where it stands; the new depth. */
	int32 resume () override;
	/** The file-operation bracket: suspend and resume. */
	int32 beginFileOperation (bool stopTransport) { return suspend (stopTransport); }
	int32 endFileOperation () { return resume (); }
	int32 getSuspendDepth () const { return suspendDepth; }

	//--- The project's record folder (main thread; kpxdeckproject.cpp)
	/** The project's choice: none for an edit-locked project; its stored
	 * "recordDir" (relative ones against the project folder) when that
	 * folder exists; else its "Audio" folder, made when missing (a folder
	 * that can be neither found nor made leaves the record folder as it
	 * was). Nothing without a project folder. */
	void resolveRecordFolder (MRoot& project);
	/** The same for a project given as an object; nothing for another object. */
	void resolveRecordFolder (FObject* project) override;
	/** Before the active project stores: a record folder inside the project
	 * folder (other than its "Audio" folder) is kept as a relative
	 * "recordDir"; any other leaves none. */
	void projectWillStore (MRoot& project);
	/** The active project's "Audio" folder while a record folder is set; null otherwise. */
	FNPath* getDefaultRecordFolder () const;
	/** Back to the project's choice without its "recordDir"; false without
	 * an active project. */
	bool resetRecordFolder ();
	FNPath* getRecordFolder () const;
	/** The active project the device follows (the program's open projects
	 * tell it through its project link); null: none. */
	MRoot* getActiveProject () const { return activeProject; }
	void projectActivated (MRoot* project);
	void projectDeactivated (MRoot* project);
	/** Starts (or stops) hearing the program's open projects; the idle step
	 * starts it once the open projects exist. On takes the active project. */
	void attachProjects (bool on);

	//--- Automatic monitoring (main thread)
	enum AutoMonitoring : int32
	{
		kManualMonitoring = 0,
		kWhileRecordEnabled = 1,
		kWhileRecordRunning = 2,
		kTapemachineStyle = 3,
	};
	int32 getAutoMonitoringMode () const { return autoMonitoringMode; }
	/** Stores the mode and decides for every channel of the program's recorder. */
	void setAutoMonitoringMode (int32 mode);
	/** The mode's decision for a channel: -1 leaves it, else the monitor
	 * mode it gets (0 off, 2 on). running: the transport runs. */
	static int32 decideMonitoring (int32 mode, bool armed, bool monitoring, bool recording, bool running);
	/** Applies the decision to one channel. */
	void updateMonitoring (KpxChannelRecord& channel);
	/** Applies it to every channel of the program's recorder. */
	void updateAllMonitoring ();
	/** A channel started or stopped recording (any thread): the next idle
	 * step decides for every channel. */
	void requestMonitoringUpdate () { monitoringDue.store (true, std::memory_order_release); }

	//--- The program's recorder
	/** Makes the program's recorder (KPXRecorder::instance) with its link
	 * to this device, once: the start-up hook does it for the program's
	 * device (tests bring recorders of their own). While the ports are open
	 * its engine runs (preload thread, the transport's record listener) and
	 * its drop tasks run at this device's idle step (an idle client of
	 * the UI controller while the ports are open); its rates and sample
	 * size follow the device. */
	void createProgramRecorder ();
	KPXRecorder* getProgramRecorder () const { return programRecorder.get (); }

	//--- The program's engine
	/** Runs the program's root (KpxProcessRoot::instance) at the device
	 * layer's rate and block size while the device layer runs: activated at
	 * that format the first time (and the edit it was born in ended once
	 * nothing else is owed) and again when the format changed. The
	 * transport keeps time by the root's clock (its reference clock), so
	 * punch-in and punch-out times and the device's sample positions are
	 * on one clock. openPorts and the layer's start, block size and rate
	 * messages call it. Other roots (tests bring their own) are left alone.
	 * Main thread. */
	void startProgramEngine ();

	//--- Messages and the idle step
	/** The device layer's messages, forwarded by the manager, and "Idle". */
	int32 handleMessage (FMessage* message) override;
	/** The record time when due, change 101 when a whole second moved;
	 * the automatic monitoring when asked for or when the transport
	 * started or stopped (not while it is driven from outside); beginScrub
	 * when the transport entered its shuttle mode, endScrub when it left it. */
	void idle (double eternalTime);
	/** Changes posted so far (tests). */
	int32 countChanges (int32 code) const;

private:
	std::unique_ptr<KPXRecorder> programRecorder;
	std::unique_ptr<KpxDeckRecordLink> recordLink;
	bool idleClient = false;
	/** The mixer's idle step as an idle client of its own, added before the
	 * deck's: an alert the deck's step opens (a recording its disk stopped,
	 * told while its takes finish) runs the other idle clients but never
	 * the one on the stack, and the meters, the ends of deferred graph
	 * edits (the engine's processing) and the load meter are the mixer's. */
	struct MixerStep;
	IPtr<MixerStep> mixerStep;
	KpxProcessRoot* engineStarted = nullptr; ///< the root whose birth edit was ended
	bool keepsTransportTime = false;         ///< the transport's reference clock is the root's
	/** Holds a recording's start while the root stands still for a graph
	 * edit (installed in the transport with the reference clock). */
	struct RecordStartHold;
	std::unique_ptr<RecordStartHold> recordStartHold;
	void releaseTransportClock ();
	void applyRecorderSettings ();
	/** Every channel not recording makes its next take's file again (main thread). */
	void prepareTakesAnew ();
	/** The current transport runs at the device's effective rate. */
	void applyTransportRate ();
	void startProgramRecorder (bool on);

	KpxProcessRoot* processRoot = nullptr;
	double sampleRate = 44100.0;
	double pullFactor = 1.0;
	int32 bitDepth = 16;
	int32 recordFileTypeIndex = 1;
	double preRecordSeconds = 10.0;
	int32 recordShiftSamples = 0;
	uint32 flags = kApplicationActive | kRecordLatencyCompensation;
	KpxRecordTime recordTime;
	ChannelCollector collector = nullptr;
	void* collectorContext = nullptr;
	AbortHandler abortHandler = nullptr;
	QuestionHandler questionHandler = nullptr;
	/** The project and effective rates (hardware's, project's) the question
	 * was last asked for: a second post for the same mismatch asks nothing. */
	MRoot* rateAskedFor = nullptr;
	double rateAskedHardware = 0.0;
	double rateAskedProject = 0.0;
	bool askingSampleRate = false;
	int32 rateQuestionWaits = 0; ///< passes waited for the main window
	void askPostedSampleRateQuestion ();
	/** The question was answered for this project and these rates. */
	bool rateQuestionAnswered (const MRoot* project, double hardwareRate, double hardwarePull) const;
	void* questionContext = nullptr;
	void* abortContext = nullptr;
	std::vector<int32> changes;
	KpxDeck* previous = nullptr;
	bool (*previousLegacySwitcher) (const char8*) = nullptr; ///< the older mixer state's driver switcher before this deck
	int32 autoMonitoringMode = kManualMonitoring;
	int32 suspendDepth = 0;
	MRoot* activeProject = nullptr; ///< borrowed between activation and deactivation
	/** The project whose record folder was chosen with its folder known (a
	 * new project gets its folder after it became active). */
	MRoot* folderResolvedFor = nullptr;
	UValue* recordLocked = nullptr; ///< owned
	FObject* projectLink = nullptr;  ///< counted; hears the open projects
	mutable IPtr<FNPath> defaultFolder;
	std::atomic<bool> monitoringDue {false};
	bool transportWasRunning = false;
	bool transportWasScrubbing = false;
	std::atomic<float> scrubVolume {0.5f};
	std::atomic<int32> highQualityScrub {1};
	int32 scrubWithInserts = 0;
	void* hostHook = nullptr;        ///< borrowed, kept for its caller
	FUnknown* syncClock = nullptr;   ///< one reference, from the device layer

	KpxProcessRoot* root () const;
	void change (int32 code);
	void collectChannels (std::vector<KpxRecordChannel>& channels);
	/** What the remaining time last counted: the channels, their widths
	 * and the armed ones (a change by any path makes it stale). */
	struct CountedChannels
	{
		int32 channels = -1;
		int32 width = 0;
		int32 armed = 0;
		bool operator== (const CountedChannels&) const = default;
	};
	CountedChannels countedChannels;
	static constexpr int64 kChannelLookMs = 250;
	/** The record time's clock (ms) at the last look: the transport's eternal
	 * time stands still while it is stopped, so it cannot pace the looks. */
	int64 channelsLookedAt = INT64_MIN;
	/** The thread that made the deck (the program's main thread). */
	std::thread::id mainThread = std::this_thread::get_id ();
	std::vector<KpxRecordChannel> idleChannels; ///< the idle step's look, kept for its capacity
	void setScrubbing (bool on);
};
