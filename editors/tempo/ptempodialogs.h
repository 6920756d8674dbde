// The controllers of two tempo dialogs, run through their values and tags
// (a skin binds controls to the values by name): the dialog that scales the
// tempo between two positions to a new length or end, and the one that
// confirms deriving clips' musical definition from the tempo, with its two
// remembered options. Main thread.
#pragma once

#include "transport/time/ttime.h"
#include "ui/controllers/udialogcontroller.h"

class FDefaultPool;
class MTempoTrackEvent;

/** "Process Tempo": the left and right positions in musical time
 * ("LeftPPQ", "RightPPQ") and in the chosen format ("LeftTime",
 * "RightTime"), the current length, a new length, a new end time, the
 * format ("TimeFormat", remembered in "ProcessTempoDefaults") and the scale
 * factor ("Scaler", 0.2 to 5); "Process" applies the factor to the tempo
 * track between the positions, "Exit" closes. The positions are the
 * opener's selection when it gives one, else the transport's locators.
 * Differences of times are taken in the format's units. Its template is
 * "Process Tempo", drawn with the process-wide delegating scheme. */
class ProcessTempoDialog : public UDialogController
{
	DECLARE_ABSTRACT_CMCLASS (ProcessTempoDialog, UDialogController)
public:
	enum Tags : int32
	{
		kLeftPPQ = 0,
		kRightPPQ,
		kLeftTime,
		kRightTime,
		kCurrentLength,
		kCurrentStart,
		kNewLength,
		kNewEndTime,
		kTimeFormat,
		kScaler,
		kProcess,
		kExit,
	};
	static constexpr const char8* kGroup = "ProcessTempoDefaults";

	ProcessTempoDialog (MTempoTrackEvent* track, FDefaultPool* pool);
	~ProcessTempoDialog () override;

	/** Creates the group with "TimeFormat" 1 where absent. */
	static void installDefaults (FDefaultPool& pool);

	/** The positions of a selection of at least two events (ticks), in
	 * place of the locators; refreshes. */
	void setSelection (double leftTicks, double rightTicks);
	/** Positions, values and the factor anew. */
	void refresh ();

	double getLeftTicks () const { return left.getValue (); }
	double getRightTicks () const { return right.getValue (); }
	float getFactor ();
	bool isClosed () const { return closed; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	void refreshPartial ();
	const TTimeDomain& formatDomain ();
	double inFormat (const TTime& time);
	void setFactor (double factor);

	MTempoTrackEvent* track; // held with a reference
	FDefaultPool* pool;
	TTime left;
	TTime right;
	bool hasSelection = false;
	double selectionLeft = 0;
	double selectionRight = 0;
	bool closed = false;
};

/** "writeDestination" (tag 0) and "setAllTracksToMusicalTimebase" (tag 1)
 * are 0 or 1 and remembered in the settings group
 * "SetDefinitionFromTempoSettings"; "ok" (2) writes them and closes, "cancel"
 * (3) closes without writing; "selectedClipsString" and
 * "conflictedEventsString" hold the caller's texts. Its template is
 * "SetDefinitionFromTempoDialog", drawn with the dialog scheme. */
class PSetDefinitionFromTempoDialog : public UDialogController
{
	DECLARE_ABSTRACT_CMCLASS (PSetDefinitionFromTempoDialog, UDialogController)
public:
	enum Tags : int32
	{
		kWriteDestination = 0,
		kAllTracksMusical = 1,
		kOk = 2,
		kCancel = 3,
	};
	static constexpr const char8* kGroup = "SetDefinitionFromTempoSettings";

	/** Loads the stored options from the pool's group when it exists (each
	 * only when stored); without a pool the value defaults stay. */
	PSetDefinitionFromTempoDialog (const char16* selectedClips, const char16* conflictedEvents,
	                               FDefaultPool* pool = &defaultPool ());

	/** Creates the group with "WriteDestinationValue" 0 and
	 * "SetAllTracksToMusicalTimebaseValue" 1 where they are absent. */
	static void installDefaults (FDefaultPool& pool);
	static FDefaultPool& defaultPool ();

	bool isWriteDestination () { return getIntValue (kWriteDestination) == 1; }
	bool isAllTracksMusical () { return getIntValue (kAllTracksMusical) == 1; }
	bool isConfirmed () { return getIntValue (kOk) == 1; }
	bool isClosed () const { return closed; }
	/** Both options into the settings group (nothing without a pool). */
	void storeOptions ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	FDefaultPool* pool;
	bool closed = false;
};
