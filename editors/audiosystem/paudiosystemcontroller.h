// PAudioSystemController: the audio system's part of a settings dialog and
// the device-layer manager's setup page (the view "Setup" of the class
// "PTiroxManager", template "AudioSystemSetup"). It offers the drivers of
// the device layer ("qdrvDriver", 100: choosing another asks "Do you want
// to switch the QDRV driver?" and switches at once), the driver's control
// panel, reset and device setup buttons (101, 102, 123: enabled while there
// is a device; the setup runs PTiroxDeviceSetupController's dialog), the
// standard sample rates the current driver supports ("selectSampleRate",
// 107) and the block sizes it can run ("blockSize", 122: 16 to 8192 frames
// for the dummy driver; a driver whose block size its server decides, such
// as JACK, shows its current one, disabled). It shows the hardware's
// latencies ("(Multiple Devices)" with two devices or more), rate and pull
// factor and the prefetch displays (no prefetching here: "n/a", disabled),
// and edits the engine settings of the audio-system device: audio priority
// (boost), hardware release, preload, multiprocessing, energy saving (the
// processing root's power assertion), record latency compensation, record
// shift and pre-record time; "resetExpertOptions" puts them back to their
// defaults. "dummySignal" (124) chooses what the dummy driver's inputs
// deliver ("Silent", its default; "Position Counter", what tests read back;
// "Test Tone", a take that shows as a waveform), enabled while the dummy
// driver runs; "dummyInputs" (125) how many inputs it has (2, 8, 16, 32 or
// 64, and a stored count besides those), enabled while it runs. The rate,
// the block size, the dummy signal and inputs and the engine
// settings are only kept
// until the dialog sends "apply" (or "Apply"). An owner (borrowed) hears
// change 1 after an edit and 102 after a driver switch. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"

#include <vector>

class PAudioSystemController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioSystemController, FController)

	enum Tag : int32
	{
		kDriver = 100,
		kDriverPanel = 101,
		kResetDriver = 102,
		kReleaseHardware = 103,
		kInputLatency = 104,
		kOutputLatency = 105,
		kSampleRateText = 106,
		kSampleRate = 107,
		kAudioPriority = 108,
		kPreload = 109,
		kMultiProcessing = 110,
		kRecordLatencyCompensation = 111,
		kRecordShift = 112,
		kPreRecordTime = 113,
		kResetExpertOptions = 115,
		kDisableCpuEnergySaving = 116,
		kPullFactor = 117,
		kRunningState = 118,
		kPrefetchMode = 119,
		kPrefetchCycles = 120,
		kPrefetchLatency = 121,
		kBlockSize = 122,
		kDeviceSetup = 123,
		kDummySignal = 124,
		kDummyInputs = 125,
	};
	/** What the owner hears. */
	enum Change : int32
	{
		kSettingEdited = 1,
		kDriverSwitched = 102,
	};

	/** The choices as the program's device-layer manager offers them now. */
	PAudioSystemController ();

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "canSetMaximumCpuPower": the power manager can; "hasProject": a
	 * project is active; "PREFETCHING" and everything else: false. */
	bool testCondition (const char8* name) override;
	/** "Idle": the displays again (answers 0: others hear it too);
	 * "apply" / "Apply": apply, answer 1; everything else the base's. */
	int32 handleControllerMessage (FMessage* message) override;
	/** The user's edits: another driver (asked, then switched at once),
	 * the control panel and reset buttons, "resetExpertOptions" (the
	 * engine settings' defaults, applied only on "apply"); an engine
	 * setting's edit is told to the owner. */
	void updateFrom (CmObject* sender, int32 changeKind) override;
	/** The latencies, the hardware rate, the pull factor, the running state
	 * and the driver buttons again. */
	void refreshDisplays ();

	/** The object told of edits and driver switches (borrowed; null: none). */
	void setOwner (CmObject* object) { owner = object; }

	/** Applies a changed rate (through the audio-system device, to the
	 * hardware) and a changed block size (the dummy driver's setting, the
	 * device rebuilt), and the engine settings. True when everything chosen
	 * took effect. */
	bool apply ();
	/** Switches to the driver at the index of "qdrvDriver" (the user's
	 * question answered "Switch"), errors shown; true when it opened. */
	bool switchDriver (int32 index);
	/** The engine settings into the audio-system device, the recorder and
	 * the processing root (those that exist). */
	void applyEngineSettings ();

	static constexpr int32 kMinPreloadSeconds = 2;
	static constexpr int32 kMaxPreloadSeconds = 6;
	static constexpr int32 kMaxRecordShift = 100000;

	/** The standard rates (Hz) a driver may offer, in order. */
	static const std::vector<double>& standardRates ();
	/** The block sizes the named driver can run (empty: only its own). */
	static std::vector<int32> blockSizesOf (const char8* driverName);

	UValueContainer& getValues () { return values; }

	/** Registers the device-layer manager's setup view ("PTiroxManager" /
	 * "Setup": the template "AudioSystemSetup" with a controller of its own)
	 * with the component registry. The start-up hook "PAudioSystemController"
	 * (50) calls it. */
	static void registerSetupView ();

private:
	/** The drivers, rates and block sizes the manager offers now. */
	void fillChoices ();
	void tellOwner (int32 change);

	UValueContainer values;
	CmObject* owner = nullptr; ///< borrowed
	std::vector<double> rates;      ///< the entries of "selectSampleRate"
	std::vector<int32> blockSizes;  ///< the entries of "blockSize"
	std::vector<int32> inputCounts; ///< the entries of "dummyInputs"
	int32 shownDriver = -1;
	int32 shownRate = -1;
	int32 shownBlockSize = -1;
	int32 shownSignal = -1;
	int32 shownInputs = -1;
};
