// The controller behind the transport's tempo section: the tempo at the play
// position ("tempo"), whether tempos are slowed down ("rehearsalTempo") and
// whether the tempo track is on ("masterOn"), and how their edits become
// operations of the transport's tempo track. Main thread.
#pragma once

#include "values/uvaluecontainer.h"

#include <functional>

class ITempoTrack;
class UFloatValue;

class TDeviceTempoController : public UValueContainer
{
	DECLARE_ABSTRACT_CMCLASS (TDeviceTempoController, UValueContainer)
public:
	enum Tags : int32
	{
		kTempo = 4026,
		kRehearsalTempo = 4027,
		kMasterOn = 4028,
	};

	/** touched marks the transport device's node as changed (the device's
	 * side; may be empty). */
	explicit TDeviceTempoController (std::function<void ()> touched = {});

	/** "tempo" takes the track's tempo at the position; nothing without a track. */
	void showTempo (ITempoTrack* track, double ticks);
	/** "tempo" takes the tempo (read from the track by the caller). */
	void showTempo (float bpm);
	/** "masterOn", "tempo" and, for the project's tempo track while the
	 * transport's is not in rehearsal mode, "rehearsalTempo" from the track. */
	void updateFromTrack (ITempoTrack* track, double ticks);

	/** Edits by tag: a tempo (only in rehearsal mode, above 0) becomes the
	 * rehearsal tempo; the slow-down switch scales the shown tempo by 0.75
	 * in rehearsal mode, else slows the map down; "masterOn" switches the
	 * tempo track (with the command key held it opens the tempo track
	 * instead). Without a tempo track the first two change nothing. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::function<void ()> touched;
	UFloatValue* tempoValue = nullptr; // "tempo", owned by the container (asked at every idle step)
};
