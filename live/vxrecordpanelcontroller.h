// The record panel "VXRecordPanel": the floating window from which the
// engineer starts, stops and locks a recording, watches the remaining
// record time, the armed tracks, the record folder and the clock, and types
// the record metadata the take naming uses.
//
// VXRecordPanelController binds the panel's values to the transport, the
// audio system (KpxDeck), the mixer and the shared record data. It hears
// them as their dependent and the UI controller's idle steps: the transport
// tells its changes from its own threads through posted changes, so the
// record state is only marked there and refreshed at the next "Idle".
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/controllers/fcontroller.h"

class CmDate;
class KpxDeck;
class TGTransport;
class UValueContainer;
class VXRecordData;

class VXRecordPanelController : public FController
{
public:
	DECLARE_CMCLASS (VXRecordPanelController, FController)

	enum Tags : int32
	{
		kCloseTag = 1000,
		kRecordTag = 1001,
		kRemainingWarningTag = 1002,
		kRecordingTracksTag = 1003,
		kRecordFolderTag = 1004,
		kGotoEndTag = 1005,
		kDateTimeTag = 1006,
		kProductionTag = 1007,
		kArtistTag = 1008,
		kEngineerTag = 1009,
		kDirectorTag = 1010,
		kProductionInFileNameTag = 1011,
		kArtistInFileNameTag = 1012,
		kArtistInSubFolderTag = 1013,
		kLockTag = 1014,
		// What the panel shows at a glance beside the values above: the
		// remaining record time as text ("2 h 35 min", "--" while the audio
		// system cannot tell) and the record state ("Stopped",
		// "Recording", "Recording Locked").
		kRemainingTimeTag = 1015,
		kRecordStateTag = 1016,
		// What the take files' broadcast-wave header cuts of the record
		// data (its description holds 256 bytes, its originator 32); empty
		// while all of it fits. The iXML chunk keeps the texts whole.
		kRecordDataNoteTag = 1017,
	};
	enum Flags : int32
	{
		kRefreshRecordState = 1 << 0, ///< at the next "Idle"
		kLockWhenRecording = 1 << 1,  ///< "Lock Record": lock once the transport records
	};
	/** Below this many minutes left the warning shows. */
	static constexpr int32 kWarningMinutes = 6;

	/** The record data is shared (a reference); null makes the metadata
	 * values do nothing. */
	explicit VXRecordPanelController (VXRecordData* recordData = nullptr);
	VXRecordPanelController (const VXRecordPanelController& other);
	~VXRecordPanelController () override;

	/** Its own values; "projectTime" the transport device's "time"; then a
	 * value of the audio system, the mixer device, the transport device by
	 * that name. */
	UValue* findValue (const char8* name) override;
	/** "marker": the marker panel controller; null while the project has
	 * no marker panel to offer. */
	FUnknown* getObject (const char8* name) override;
	/** "Idle", "Interpret" of the transport commands and "Record Enable All
	 * Tracks", "MsgCloseRequest", "TD Mouse Down", "GetToolTip" of the
	 * warning lamp; else the base. */
	int32 handleControllerMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;

	UValueContainer& getValues () const { return *values; }
	int32 getFlags () const { return flags; }

	//--- Refreshing (also used at construction)
	void refreshAudioSystemValues ();
	void refreshRecordState ();
	void refreshDateTime ();
	void refreshMetadata ();
	/** "recordState" from the record and lock switches. */
	void refreshStateText ();
	/** The remaining record time in the audio system's words ("2 h  05 m",
	 * "0 h  35 m"), "--" when unknown (KpxRecordTime::kUnknown or
	 * negative). */
	static String remainingTimeText (int32 minutes);
	/** The warning lamp's tip, true to the lamp: lit, "Less than 6 minutes
	 * left: 0 h  05 m"; dark, the time left ("17 h  12 m of record time
	 * left", or that it is not known) and when the lamp lights. */
	static String warningTipText (bool lit, const String& remaining);
	/** "recordDataNote": what of the description (production, artist,
	 * director) and of the engineer the broadcast-wave header cuts; empty
	 * when both fit. */
	static String recordDataNoteText (VXRecordData& data);

	/** The date and time the clock shows; tests drive it. Null: the system's.
	 * The program leaves it unset: without one the clock is the system's. */
	using ClockSource = void (*) (CmDate& date, int32& hour, int32& minute, int32& second);
	static void setClockSource (ClockSource source);

private:
	void valueChanged (int32 tag);
	void applyLock ();
	void setMetadataText (int32 tag);
	void setMetadataFlag (int32 tag);
	int32 interpretTransportCommand (const String& name);
	static void performCommand (const char8* category, const char8* name);
	static bool commandNames (FMessage* message, String& category, String& name);

	UValueContainer* values = nullptr; ///< owned
	VXRecordData* recordData = nullptr;  ///< a reference
	IController* markerController = nullptr; ///< a reference

	/** A marker panel controller on the active project's marker track and
	 * the main window's time editor of that project; null without them. */
	IController* makeMarkerController ();
	int32 flags = 0;
};
