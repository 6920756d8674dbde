// PArrangement: the project document. It owns the project's data root
// (MRoot) and its setup (PArrangeSetup), keeps author, company and project
// title, the version record of the file it was read from, the project
// layouts and the media metadata, and the bookkeeping of saves and auto
// saves. The root reaches it as its IRootDocument (title, path, length,
// sample rate and size); the engine as its IAudioSetup.
//
// Binary form (class version 3), the root "Arrangement1" of a project file:
// the root and the setup as objects, then author, company and project title
// as archive strings. Version 2 files also hold a window layout, which is
// kept in the root's attribute 'WLay'. Attribute form, the root "Project"
// of the XML form: "Data Root" (a reference), the sub-set "Setup", and
// "Author", "Company" and "Def-Title" when not empty.
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "framework/documents/gdocument.h"
#include "model/root/mrootservices.h"

#include <vector>

class FAttributes;
class FMessage;
class FUnknown;
class MListNode;
class MMacroCommand;
class MEvent;
class MRoot;
class PAppVersion;
class PArrangeSetup;
namespace Dovrel {
class PAttributes;
}

/** What the engine asks of a project's setup. */
class IAudioSetup
{
public:
	virtual double getEffectiveSampleRate () = 0;
	virtual double getSampleRate () = 0;
	virtual int32 getSampleSize () = 0;
	virtual double getMaxVolumeGain () = 0;
	virtual bool applySetup () = 0;

protected:
	~IAudioSetup () = default;
};

/** The process-wide state of the save in progress (main thread). */
struct PSaveContext
{
	bool autoSaving = false;
	bool templateSaving = false;
	/** The system error of the last failed auto save (0: the project could
	 * not be written at all). */
	int32 autoSaveError = 0;
	/** A save no one may be there to answer (the system ends the program):
	 * no question is asked and no alert shown. A file this program did not
	 * write, or may not write, is kept and the project goes to a new file
	 * beside it; what happened, and why a save failed, is added to
	 * unattendedReport (a line each) for the caller to tell. */
	bool unattended = false;
	String unattendedReport;
	/** Set when the system ends the program and a project's changes could
	 * not be saved into its file: nobody is there to answer, so the
	 * project window closes without asking (what happened is told at the
	 * next start). */
	bool closeWithoutAsking = false;
	/** Adds a line to unattendedReport. */
	void reportUnattended (const String& line);
	static PSaveContext& current ();
};

class PArrangement : public GDocument, public IRootDocument, public IAudioSetup
{
public:
	DECLARE_ABSTRACT_CMCLASS (PArrangement, GDocument)

	/** Document flags. */
	enum Flags : int32
	{
		kUnsavedAfterAutoSave = 0x1,
		kAutoSaveFailed = 0x2, ///< a failed auto save was told (until one succeeds)
		kConversionPending = 0x4,
		/** The project folder was made for this document: closing the project
		 * window removes it again when nothing was put into it. */
		kFolderCreated = 0x8,
		/** Opened from another folder than it was saved in (moved or
		 * copied): the new place and working directory are kept only by a
		 * save, so until one the project counts as unsaved (and a copy is
		 * not asked about on every open). */
		kRelocated = 0x10,
	};
	/** The root attribute that keeps the window layout of version 2 files ("WLay"). */
	static constexpr int32 kWindowLayoutId = 0x79614C57;
	/** The root attribute that keeps a closed document's path ("PATH"). */
	static constexpr int32 kPathId = 0x48544150;
	static constexpr const char8* kSettingsGroup = "Arrangement";
	static constexpr const char8* kConvertOldAutomation = "Convert Old Automation";

	/** The blank document the class registry makes before a read: no root,
	 * no setup, empty texts. */
	PArrangement ();
	/** A new project in the folder (may be null): setup with the stored
	 * defaults when a folder is given, a new root, the next free
	 * "Untitled" title, the default author and company; the root joins the
	 * open projects. A folder that does not exist is created. */
	explicit PArrangement (FNPath* projectFolder);
	~PArrangement () override;

	// ---- CmObject ----
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Sample Rate Changed" and "Convert Old Automation" (1); other
	 * messages are not handled (0). */
	int32 handleMessage (FMessage* message) override;

	// ---- GDocument ----
	void setTitle (const char16* text) override { GDocument::setTitle (text); }
	const String& getTitle () const override { return GDocument::getTitle (); }
	/** The root's track list hears of it, the pool gets the project path. */
	void setPath (FNPath* newPath) override;
	/** The working folder, plus the title as file name unless it is untitled. */
	void getDefaultPath (FNPath& out) const;
	void clearModified () override;
	/** Save is always offered. */
	bool canSave () const { return true; }
	bool activate () override;
	bool deactivate () override;
	/** A document without a root is not a project. */
	bool isValid () override { return root != nullptr; }
	/** The window of the component "ProjectWindow" with this document; null
	 * for a flag, or while no such component is registered. */
	CmObject* createWindow (int32 flags) override;

	// ---- IRootDocument ----
	void lengthChanged (MRoot& root) override;
	bool getFilePath (FString& path) override;
	/** The document itself: its project window is the one whose model it is
	 * (the marker window's and the crossfade editor's selections, and the
	 * range moves' undo, reach the window through it). */
	FUnknown* getWindowModel () override;
	bool getTitle (FString& title) override;
	void setTitle16 (const char16* title) { setTitle (title); }
	bool getProjectExtension (FString& extension) override;
	double getNominalSampleRate () override { return getSampleRate (); }
	int32 getBitDepth () override { return getSampleSize (); }
	bool getAuthorAndCompany (FString& author, FString& company) override;
	bool getTimeSetup (double& startSeconds, double& lengthSeconds, double& pullFactor, int32& frameType) override;
	/** An older project's pending conversion is posted to run once the
	 * root's activation is through. */
	void activate (MRoot&) override;
	void deactivate (MRoot&) override {}

	// ---- IAudioSetup ----
	double getEffectiveSampleRate () override;
	double getSampleRate () override;
	int32 getSampleSize () override;
	double getMaxVolumeGain () override;
	/** applySetup (false, false). */
	bool applySetup () override;
	/** Pushes the setup into the running system: the pan law to the mixer,
	 * record file type, sample size and project rate to the audio-system
	 * device, frame rate, display format and film speed to the transport.
	 * From the dialog the root takes the setup's length and a running
	 * transport locates back and starts again (unless the rate changed).
	 * False without setup or root. */
	/** The transport device's share of the setup: the project's length,
	 * start, frame rate and time format (also when the project becomes the
	 * active one); not counted as a change of the device. */
	void applyTransportSetup ();
	/** Tells that the project's length, as set in the setup, ends before
	 * its events do (applySetup asks as the dialog changes the length). */
	void tellLengthShorterThanContent ();
	/** The setup's stereo pan law and fader range to the mixer (also when
	 * the project becomes the active one); pan codes outside the table leave
	 * the mixer's law; every fader keeps its gain under the new range. */
	void applyMixerSetup ();
	/** The audio system's share that the takes depend on: the record file
	 * type and sample size (also when the project becomes the active one). */
	void applyRecordFormat ();
	/** The project's rate and pull factor to the audio-system device (also
	 * when the project becomes the active one): the hardware follows where
	 * it may and can (not externally clocked, both supported); where it
	 * cannot (a JACK server keeps its own rate) the device runs at the
	 * project's rate and, unless the rate was picked in the setup dialog,
	 * the user is asked, once, whether the project takes the hardware's. */
	void applyProjectRate (bool fromDialog);
	bool applySetup (bool fromDialog, bool keepPositionsAsked);
	/** After the project's rate changed from the previous one: every event
	 * keeps its sample position (its start, and outside sample-domain lists
	 * its length and offset, scaled by old over new effective rate), asked
	 * first and recorded as "Adjust Event Positions" (the history cleared
	 * before), or at once without a step while setup changes are silent. */
	void convertSampleRate (float previousRate, double previousPull);
	/** The project's start moved by timeChange seconds (previous start minus
	 * new start, each less its display offset): asked first, every event of
	 * every track but the tempo and signature tracks keeps its time-code
	 * position, recorded with the start's change as one step "Modify
	 * project offset". A bar change alone is only asked about; nothing
	 * happens without content or while setup changes are silent. */
	void shiftContentForOffsets (int32 barChange, bool keepPositionsAsked, double timeChange);
	/** While set (the live edition), applying never shifts content and asks
	 * no questions. Process-wide, main thread. */
	static bool& silentSetupChanges ();

	// ---- project ----
	MRoot* getRoot () const { return root; }
	PArrangeSetup* getArrangeSetup () const { return setup; }
	void assignUntitledTitle ();
	/** Unsaved changes: the modified flag, the root's or (while active) the
	 * studio's; without sinceAutoSave also changes an auto save covered and
	 * a new place the project was opened from (kRelocated). */
	bool hasUnsavedChanges (bool sinceAutoSave);
	/** Every unsaved change, the undoable edits of the root included: an
	 * inserted or moved event lets "Save" write. */
	bool hasChangesToSave () override { return hasUnsavedChanges (false); }
	/** The running system's frame rate, display format, length and sample
	 * size into the setup (only while the root is the active project). */
	bool syncSetupFromSystem ();
	/** The application name of the file's version record; false without one. */
	bool getCreatorName (String& name) const;
	PAppVersion* getFileVersion () const { return fileVersion; }
	/** Shares the record (null drops it). */
	void setFileVersion (PAppVersion* version);
	/** The media attributes, made empty on first use; with refresh filled
	 * first (fillMetadata). Borrowed. */
	Dovrel::PAttributes* getMetadata (bool refresh);
	void fillMetadata ();
	/** Keeps the set with a reference of its own (null drops it). */
	void setMetadata (Dovrel::PAttributes* set);
	FAttributes* getProjectLayouts () const { return projectLayouts; }
	/** Takes over the caller's reference (null drops them). */
	void setProjectLayouts (FAttributes* set);
	int32 getDocumentFlags () const { return documentFlags; }
	void setDocumentFlag (int32 flag, bool on) { documentFlags = on ? (documentFlags | flag) : (documentFlags & ~flag); }
	/** Milliseconds of AutoSave::milliseconds (64 bits: never wraps); 0
	 * until the first idle step or save. */
	int64 getAutoSaveMark () const { return autoSaveMark; }
	void setAutoSaveMark (int64 ms) { autoSaveMark = ms; }
	/** The project file it was last read from or saved into (not a backup,
	 * an auto save or a template): where its working directory went with
	 * its file, a save into another folder takes the project's folder along
	 * (projectio). Null for a project never read nor saved. Borrowed. */
	FNPath* getFilePlace () const { return filePlace; }
	/** Keeps a copy of the path (null: none). */
	void setFilePlace (const FNPath* path);

	// ---- device folders ----
	/** The integer attribute of a device folder track: its kind's folder id
	 * (and, inside the instruments folder, a slot's number). */
	static constexpr uint32 kFolderKey = 0x46766544; // its bytes in memory spell "DevF"
	/** The attribute every device folder carries with the value 20 ("FixH"). */
	static constexpr uint32 kFixedHeightKey = 0x48786946;
	/** The folder id of a device kind (1 to 8), else 0. */
	static uint32 deviceFolderId (int32 kind);
	/** The untranslated folder name of a device kind, else null. */
	static const char8* deviceFolderName (int32 kind);
	/** A folder track with a positive folder attribute. */
	static bool isDeviceFolder (MEvent* track);
	/** The kind's folder track, or null (kinds outside 1 to 8, no root). A
	 * folder of an older project, marked by an attribute whose id is the
	 * folder id, is converted; a folder whose name differs is renamed. */
	MEvent* findDeviceFolder (int32 kind);
	/** A new folder track for the kind inserted at the end of the root's
	 * track list: through the macro when given (run later), else at once.
	 * Null for kinds outside 1 to 8 or without a root. */
	MEvent* createDeviceFolder (int32 kind, MMacroCommand* macro);
	/** The list a device track of the kind belongs into: the kind's folder
	 * (found, else made at once), else the root's track list. Instrument
	 * slots get no sub-folders yet. */
	MListNode* getDeviceTrackList (int32 kind, FUnknown* device);

	/** The conversion of an older project's automation, when it is pending
	 * and the root is the active project (once). */
	void runPendingConversion ();
	/** An older project just read: marks the conversion pending (it runs
	 * when the project is activated) and renames its device links now. */
	void convertOldDeviceLinks ();

	/** Asks whether the tracks of these names, whose devices could not be
	 * connected, go; true removes them. */
	using UnconnectedTracksQuestion = bool (*) (const std::vector<String>& names);
	/** The installed question (a list dialog of 450 by 250 by default). */
	static UnconnectedTracksQuestion& unconnectedTracksQuestion ();
	/** Only for the active project: the tracks that name a device by a path
	 * or a port without being connected are listed and, when the user
	 * agrees, removed, executed directly (not recorded for undo). Answers
	 * how many tracks went. */
	int32 removeUnconnectedTracks ();
	/** The device kind of a studio node: mixer channels by their kind (group
	 * 1, input and output 3, instrument 4, Tether 6, effect return 7),
	 * effect plug-ins of slot kind 2 (2) and 8 (instrument, 5), MIDI devices
	 * 8, plug-in devices 9, anything else 0. */
	static int32 deviceKindOf (FUnknown* node);
	/** "CreateAutomation": an automation track of the message's
	 * "DeviceNode" (an effect of kind 2 stands for the mixer channel above
	 * it) in its kind's list, before the first track of a channel that lies
	 * later in the mixer; one undoable step "Add Track" except for
	 * instruments (4, 5), which are inserted at once. -1 without a device
	 * of a kind, 0 while the root's history is busy, else 1. */
	int32 createAutomationTrack (FMessage& message);
	/** "GetFreezeParams": with "Device" the range of that device's tracks'
	 * events ("Start", "End"; refused when empty), else "End" the end of the
	 * project's last event; "Path" the working folder (borrowed) and
	 * "MaxEnd" the project's length. -1 without a root or working folder. */
	int32 answerFreezeParams (FMessage& message);

	String author;
	String company;
	String projectTitle;

private:
	void linkRoot ();
	void afterStore (bool clean);

	int64 autoSaveMark = 0;
	FNPath* filePlace = nullptr; ///< owned
	PAppVersion* fileVersion = nullptr;
	MRoot* root = nullptr;
	PArrangeSetup* setup = nullptr;
	FAttributes* projectLayouts = nullptr;
	Dovrel::PAttributes* metadata = nullptr;
	int32 documentFlags = 0;
};
