// PAudioSystemController: the audio system's part of a settings dialog. It
// offers the drivers of the device layer ("qdrvDriver", 100), the standard
// sample rates the current driver supports ("selectSampleRate", 107) and the
// block sizes it can run ("blockSize", 122: 16 to 8192 frames for the dummy
// driver; a driver whose block size its server decides, such as JACK, shows
// its current one, disabled). It shows the hardware's latencies and rate and
// edits the engine settings of the audio-system device: audio priority
// (boost), hardware release, preload, multiprocessing, energy saving (the
// processing root's power assertion), record latency compensation, record
// shift and pre-record time; "resetExpertOptions" puts them back to their
// defaults. Choices are only kept until the dialog sends
// "apply" (or "Apply"): then a new driver is opened, else the rate and the
// block size are applied, and the engine settings in every case. Main thread.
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
		kRunningState = 118,
		kBlockSize = 122,
	};

	/** The choices as the program's device-layer manager offers them now. */
	PAudioSystemController ();

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "apply" / "Apply": apply, answer 1; everything else the base's. */
	int32 handleControllerMessage (FMessage* message) override;
	/** "resetExpertOptions" switched on: the engine settings' defaults
	 * (applied only on "apply"). */
	void updateFrom (CmObject* sender, int32 changeKind) override;
	/** The latencies, the hardware rate and the running state again. */
	void refreshDisplays ();

	/** Opens the chosen driver when it is another one; otherwise applies a
	 * changed rate (through the audio-system device, to the hardware) and a
	 * changed block size (the dummy driver's setting, the device rebuilt).
	 * True when everything chosen took effect. */
	bool apply ();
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

private:
	UValueContainer values;
	std::vector<double> rates;      ///< the entries of "selectSampleRate"
	std::vector<int32> blockSizes;  ///< the entries of "blockSize"
	int32 shownDriver = -1;
	int32 shownRate = -1;
	int32 shownBlockSize = -1;
};
