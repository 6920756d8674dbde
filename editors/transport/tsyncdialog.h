// TSyncDialog: the modal dialog "Project Synchronization Setup" and its
// controller. The user chooses where time code comes from (the time-code
// source), which machine the program controls (machine control), whether
// the program follows machine-control commands (machine slave), the lock,
// drop-out and inhibit times, the time-code flags, the machine-control
// options, the MIDI generators' options and the offset of incoming MIDI time
// code. Every change acts at once on the transport device, the studio's sync
// devices and the settings group "Transport"; OK applies and keeps it all,
// any other way out (Cancel, Esc, the close box) restores the snapshot taken
// when the dialog opened. "Start" and "Sync Active" act on the transport at
// once.
//
// The transport device makes the dialog through the component registry (the
// view component "SyncDialog" of the category "TransportDevice", registered
// by the start-up hook "TSyncDialog") and runs it (run: the skin's template
// "SyncDialog" in a standard dialog, through the skin builder of the
// UIServices). Choices whose device the studio lacks are disabled.
//
// ULockFrameValue holds the lock value: only even numbers (twice the lock
// frames), stepped by 2. "LockFrames" stores frames.
//
// Main thread only; the modal run keeps other windows from the settings.
#pragma once

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controllers/fcontroller.h"
#include "values/uintvalue.h"

#include <utility>
#include <vector>

class PDevice;
class TransportDevice;
class PMidiPortSelectionDef;
class TTimeValue;
class URect;
class UView;

class ULockFrameValue : public UIntValue
{
public:
	DECLARE_CMCLASS (ULockFrameValue, UIntValue)

	explicit ULockFrameValue (int32 min = 0, int32 max = 200) : UIntValue (min, max) {}
	ULockFrameValue (const ULockFrameValue& other) = default;

	/** The lowest bit is cleared. */
	void setValue (int32 value) override;
	/** Two down or up, the target told. */
	void decrement () override;
	void increment () override;
};

class TSyncDialog : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (TSyncDialog, FController)

	/** Value tags (the value names are in the source). */
	enum Tag : int32
	{
		kSourceNone = 1000, ///< 1000 to 1007: time-code sources
		kSourceMtc = 1001,
		kSourceDriver = 1004, ///< the audio driver's positioning protocol
		kSourcePacelink = 1007,
		kMachineNone = 1008, ///< 1008 to 1013: machine controls
		kMachineMmc = 1009,
		kMachinePacelink = 1013,
		kSlaveNone = 1014, ///< 1014 to 1017: machine slaves
		kSlaveMidi = 1015,
		kSlavePacelink = 1017,
		kLockFrames = 1018,
		kDropOutFrames = 1019,
		kInhibit = 1020,
		kAutoDetectRate = 1021,
		kFreeRun = 1022,
		kSlaveSimple = 1023,
		kMachineSimple = 1024,
		kSyncType = 1025,
		kMachineType = 1026,
		kSlaveType = 1027,
		kMtcOffset = 1028,
		kMtcFollows = 1029,
		kMclAlwaysStart = 1030,
		kMclFollows = 1031,
		kMclInStop = 1032,
		kStart = 1034,
		kSyncActive = 1035,
		kMachineFollowsMouse = 61000, ///< 61000 to 61004: machine-control options
		kMachineAllowCycle = 61004,
	};

	/** On the device (null: the program's), its values read from the
	 * device and the settings, the snapshot taken. */
	explicit TSyncDialog (TransportDevice* device = nullptr);
	TSyncDialog (const TSyncDialog& other) = delete;
	~TSyncDialog () override;

	/** The open dialog, or null. */
	static TSyncDialog* getOpen ();

	/** Runs the skin's template "SyncDialog" modally; on OK the settings are
	 * applied and kept, else the snapshot is restored. Whether it was
	 * shown. */
	bool run ();
	/** What the dialog's close does: OK keeps (applies), else restores. */
	void close (bool accepted);

	/** The values of the dialog by name ("syncmtc", "synclockframes" ...). */
	UValue* findValue (const char8* name) override;
	UValue* findValueByTag (int32 tag) const;
	void updateFrom (CmObject* sender, int32 message) override;
	bool testCondition (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	/** "SendMtcParams", "SendMclParams": the lists of MIDI outputs the MIDI
	 * time code and MIDI clock generators send to (made with their view);
	 * "SyncParams", "MachParams", "SlaveParams": the parameter view of the
	 * studio device the element's "device" attribute names
	 * (createParameterView); the rest as the base. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The device's parameter view of the kind the view name gives
	 * ("SyncParams" 101, "MachParams" 102, "SlaveParams" 103), else of
	 * kind 100, on the rectangle, kept among the dialog's parameter views
	 * (its apply sends them "Apply"); null for another name, a device the
	 * studio lacks or one with neither view (the caller's reference). */
	CmObject* createParameterView (const char8* viewName, const char8* deviceName, const URect& rect);
	int32 countParameterViews () const { return (int32)parameterViews.size (); }
	/** The generator's send-port list (MIDI clock or MIDI time code), made
	 * when asked to; null until made. */
	PMidiPortSelectionDef* getSendPorts (bool midiClock, bool make);

	/** Settings: "DropOutFrames", "LockFrames" (frames), "InhibitMilliseconds",
	 * "TimecodeFlags", the machine-control options; the device re-reads
	 * its source and machine control. */
	void applySettings ();
	const FAttributes& getSnapshot () const { return *snapshot; }
	int32 getSourceCode () const { return sourceCode; }
	int32 getMachineCode () const { return machineCode; }
	int32 getSlaveCode () const { return slaveCode; }

	/** The stored names of the codes: "None", "MTC Reader" ... */
	static const char8* storedName (int32 code);
	/** The code of a stored name in the group's range; the None code when
	 * no entry matches. */
	static int32 codeOfName (const char8* name, int32 first, int32 last);
	/** Declares the defaults of the group "Transport" and hands the
	 * generators' options to them (the start-up hook). */
	static void declareDefaults ();

private:
	TransportDevice* device = nullptr; ///< borrowed
	struct Entry
	{
		IPtr<UValue> value;
		const char8* name; ///< a literal
	};
	std::vector<Entry> values;
	IPtr<FAttributes> snapshot;
	IPtr<FDefaults> savedGroup; ///< the settings group as it was at opening
	std::vector<std::pair<const char8*, IPtr<FAttributes>>> deviceStates; ///< each sync device's attribute form
	UValue* syncActiveSource = nullptr; ///< the device's "syncActive", counted; we depend on it
	std::vector<IPtr<UView>> parameterViews; ///< the devices' panels in the dialog
	IPtr<PMidiPortSelectionDef> mtcSendPorts;
	IPtr<PMidiPortSelectionDef> mclSendPorts;
	int32 sourceCode = kSourceNone;
	int32 machineCode = kMachineNone;
	int32 slaveCode = kSlaveNone;
	bool closed = false;

	FDefaults* settings () const;
	PDevice* studioDevice (const char8* name) const;
	/** Whether the audio device layer's current device has a driver that
	 * offers positioning (its sync interface); false without a device. */
	static bool driverPositions ();
	UValue* add (UValue* value, const char8* name, int32 tag, int32 initial);
	void makeValues ();
	void selectCodes (int32 first, int32 last, int32 code);
	void takeSnapshot ();
	void restoreSnapshot ();
	void setTimecodeSource ();
	void setMachineControl ();
	void storeSlave ();
	void selectSlave (int32 code, bool onlyMidi);
	void handOptionsToGenerators ();
	void reloadDevices ();
	void setMachineBit (int32 bit, bool on);
	void sendTo (const char8* deviceName, const char8* message) const;
};

/** The start-up hook's registration: the view component "SyncDialog" of
 * "TransportDevice" makes a TSyncDialog on the device. */
void registerSyncDialog ();
