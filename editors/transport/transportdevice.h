// The transport device: the user-facing half of the transport, a device of
// the studio named "Transport". The global transport runs the clock; this
// device keeps what the user sees and sets about it. So far it holds the
// display offsets (project start, display offset, bar offset) and the
// primary time format, and serves time values as their display link.
#pragma once

#include "devices/ports/pdevice.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"

#include <vector>

class IController;
class TGTransport;
class TTimeFormatValue;

/** One process-wide device. Made by the start-up hook "TransportDevice",
 * which adds it to the studio (fixed, hidden, stored with the project). It
 * installs itself as the time values' display link while it lives, so time
 * values add its display time offset to clock formats and its bar offset to
 * Bars+Beats, and values that follow the transport's format follow its
 * "timeFormat" value. Main thread. */
class TransportDevice : public PDevice, public ITimeDisplayLink
{
	DECLARE_ABSTRACT_CMCLASS (TransportDevice, PDevice)
public:
	enum Tags : int32
	{
		kTimeFormatTag = 4025,
		kCycleLeftTag = 4030,
		kCycleRightTag = 4031,
	};
	/** The flags the studio adds it with: hidden, fixed, stored with the
	 * project. */
	static constexpr int32 kStudioFlags = 770;

	/** "Transport"; the primary format shows the global transport's display
	 * domain. Becomes the process-wide device and the display link when none
	 * is installed. */
	TransportDevice ();
	TransportDevice (const TransportDevice&) = delete;
	/** Stops being the process-wide device and the display link; values
	 * following its format hear that it goes. */
	~TransportDevice () override;

	/** The process-wide device, or null. */
	static TransportDevice* instance ();

	// ---- running and recording ----
	/** Record on: while the transport plays it punches in; stopped, it
	 * starts where it stands and punches in. Record off while recording
	 * punches out. Switching off is ignored while the audio system's record
	 * lock ("recordLocked") is on. */
	void setRecord (bool on);
	bool isRecordOn () const { return recordOn; }
	/** Stops the transport and switches record off; refused (false) while
	 * the record lock is on. */
	bool stop ();
	/** Moves the transport to the time (the reason is the caller's: 0 a
	 * plain locate). */
	void locate (const TTime& time, int32 reason);
	/** Whether the audio system's record lock is on. */
	static bool isRecordLockOn ();
	/** Starts the transport where it stands. */
	void start ();
	/** Whether the transport runs or a start is asked for. */
	static bool isPlaying ();

	// ---- transport commands ----
	/** "Interpret" and "CanInterpret" of the category "Transport": "Start",
	 * "Stop", "StartStop" (start while stopped, else stop) and "Record"
	 * (ignored while both the record lock and record are on, else record
	 * toggled). Other messages go to the device node. */
	int32 handleMessage (FMessage* message) override;

	// ---- extra controllers of the transport panel ----
	/** Controllers the transport panel's skin may bind by name (a
	 * reference each). */
	void addController (IController* controller);
	void removeController (IController* controller);
	int32 countControllers () const { return (int32)controllers.size (); }
	IController* getControllerAt (int32 index) const;

	// ---- locators ----
	/** The locators "cycleLeftTime" (tag 4030, "Cycle Left") and
	 * "cycleRightTime" (4031, "Cycle Right"), seconds; null for another tag.
	 * They start at the global transport's locators. A user edit sets both
	 * locators on the transport (left first); while it records, the edit
	 * snaps back to the transport's locator. A change message of the
	 * transport (which it sends when it moves its locators itself) copies
	 * its locators into them. */
	TTimeValue* getCycleValue (int32 tag) const;
	/** Ignored while recording: gives the transport both locators, then
	 * copies its locators back into the two values (their dependents hear
	 * it, their target does not). */
	void setCycle (const TTime& left, const TTime& right);

	// ---- offsets ----
	/** The project start time minus the display offset: what every shown
	 * time but bar positions adds. */
	TTime getDisplayTimeOffset () const;
	/** Dependents hear change 1. */
	void setProjectStart (const TTime& start);
	const TTime& getProjectStart () const { return projectStart; }
	/** The second term of the display time offset; time values are
	 * announced again. */
	void setDisplayOffset (const TTime& offset);
	const TTime& getDisplayOffsetTime () const { return displayOffset; }
	/** Added to the bars field; time values are announced again. */
	void setBarOffset (int32 bars);
	int32 getBarOffset () override { return barOffset; }
	/** While set (a synchronisation in progress), the project's setup and
	 * time code are not to be changed. */
	bool isSetupLocked () const { return setupLocked; }
	void setSetupLocked (bool on) { setupLocked = on; }

	/** The primary display format (tag 4025). */
	TTimeFormatValue* getTimeFormat () const { return timeFormat; }

	// ---- ITimeDisplayLink ----
	/** The display time offset, converted into the out time's domain. */
	void getDisplayOffset (TTime& offset) override;
	/** The global transport's display domain (null without a transport). */
	const TTimeDomain* getDisplayDomain () override;
	/** The primary format value: time values that follow the transport's
	 * format are its dependents. */
	FObject* getTimeFormatObject () override;

	// ---- PDevice ----
	/** The primary format takes the global transport's display domain. */
	bool openPorts () override;
	/** "timeFormat" by its key, else as the device node. */
	UValue* getValueByPath (const char8* path) override;
	/** A change of the primary format: when it differs from the global
	 * transport's display format, the transport takes it and the device is
	 * marked touched. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	void announceTimeValues ();
	/** The values take the transport's locators. */
	void readCycleFromTransport ();

	TTimeFormatValue* timeFormat = nullptr; // owned
	TTimeValue* cycleLeft = nullptr;        // owned
	TTimeValue* cycleRight = nullptr;       // owned
	TGTransport* followed = nullptr;        // the transport it is a dependent of
	TTime projectStart {secondsDomain, 0.};
	TTime displayOffset {secondsDomain, 0.};
	int32 barOffset = 0;
	bool recordOn = false;
	std::vector<IController*> controllers; // a reference each
	bool setupLocked = false;
};
