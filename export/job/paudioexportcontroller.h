// The export controller: every export option as a named value with its tag
// (what the dialog's skin binds to), the rules that tie the options to one
// another, the naming of files by scheme and counter, the stored settings,
// and the export procedure that checks the choices and runs the export job
// once. PAudioExportControllerNonUI is the same without a dialog: it neither
// reads nor writes settings, and callers set it up through its operations
// (the live edition's mixdown).
//
// Threads: main thread only.
#pragma once

#include "model/root/iproject.h"
#include "ui/controllers/uvaluecontainer.h"

#include <string>
#include <vector>

class CmArray;
class CustomPartCollection;
class FAttributes;
class FFileType;
class FNPath;
class FObject;
class KPXChannel;
class KPXMixerDevice;
class MRoot;
class PAudioExport;
class PAudioExportBusController;
class CommonAudioFileHandlerSettings;
class PPool;
class FMessage;
class IPartProviderController;
class UControl;
class UMenu;
class UProgressHook;
class UValue;
class TTimeValue;
class UWindow;

namespace PAudioExportTag {
enum : int32
{
	kFileFormat = 1,
	kCancel = 2,
	kDoAudioExport = 3,
	kPath = 4,
	kFileName = 5,
	kImportPool = 6,
	kImportAudioTrack = 7,
	kSplitChannels = 9,
	kSplitFileNameFormat = 10,
	kCloseAfterExport = 11,
	kSampleRate = 12,
	kBitDepth = 13,
	kPathIsPool = 14,
	kChoosePath = 15,
	kMonoExport = 16,
	kRealTime = 17,
	kUpdateDisplay = 18,
	kStartTime = 20,
	kEndTime = 21,
	kAutoUpdateName = 22,
	kExportRunning = 26,
	kProgress = 27,
	kMultiChannelExport = 29,
	kRemainingTime = 30,
	kProgressInfo = 31,
	kDivider = 32,
	kProjectAudioFolder = 33,
	kCreateNewProject = 34,
	kBatchNamingOptions = 35,
	kZeroPaddingCount = 36,
	kCounterStart = 37,
	kNamingExample = 38,
	kMarkerExport = 39,
	kChooseMarkers = 40,
	kCycleMarkerNames = 42,
	kTrigger = 43,
	kWasCanceled = 44,
	kStereoExport = 45,
	kPoolFolder = 46,
	kRecentFolders = 23,
	kFileNameMenu = 24,
	kPathMenu = 25,
	kCodecSettingsChanged = 49,
	kInsertBCWOption = 200,
	kInsertIXMLOption = 201,
};
} // namespace PAudioExportTag

/** Name parts of the naming schemes (their IDs). */
namespace PAudioExportPart {
enum : int32
{
	kName = 0,
	kMixerIndex = 1,
	kChannelType = 2,
	kChannelName = 3,
	kProjectName = 4,
	kCounter = 5,
	kCycleMarkerName = 6,
	kCycleMarkerId = 7,
	kCount = 8
};
} // namespace PAudioExportPart

/** What the application lends an export into a new project: the project
 * document lies above this layer. Both are null until the application
 * fills them; while they are, "createNewProject" makes nothing and says
 * so. Main thread. */
struct PAudioExportNewProject
{
	/** A new, unsaved project document in the folder (a reference for the
	 * caller; its root joins the open projects but does not become the
	 * active one) and its data root (borrowed); null when none can be made. */
	FObject* (*create) (FNPath* folder, MRoot*& root) = nullptr;
	/** Gives the document the file name (the application's project
	 * extension added) in its folder without saving it, makes its root the
	 * active project and opens its window; the application holds the
	 * document from then on. False with nothing changed when it cannot. */
	bool (*open) (FObject* document, const char16* fileName) = nullptr;
	static PAudioExportNewProject& current ();
};

/** Where the export controller finds the transport device's locator values
 * "Cycle Left" (tag 4030) and "Cycle Right" (tag 4031): the device lies
 * above this layer, so the application fills the seam while it lives. A
 * controller made while it is empty (or whose lookup answers no time value)
 * keeps the range it took from the transport's locators. Main thread. */
struct PAudioExportCycleValues
{
	enum Tags : int32
	{
		kCycleLeft = 4030,
		kCycleRight = 4031,
	};
	/** The device's value of the tag (borrowed), or null. */
	UValue* (*find) (int32 tag) = nullptr;
	static PAudioExportCycleValues& current ();
};

//------------------------------------------------------------------------
class PAudioExportController : public UValueContainer, public IProjectNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExportController, UValueContainer)

	static constexpr int32 kRateCount = 14;
	/** The rates "SampleRate" lists, index = list position. */
	static const float kSampleRates[kRateCount];
	/** Bits of "BitDepth" index i; 0 ends the table. */
	static const int32 kBitDepths[5];
	static constexpr int32 kNamingModes = 4;

	explicit PAudioExportController (bool noDialog = false);
	/** A copy owns what it holds: its values target the copy, it has a
	 * progress hook and a job of its own (none until asked), and the same
	 * choices and schemes. */
	PAudioExportController (const PAudioExportController& other);
	~PAudioExportController () override;
	PAudioExportController* clone () const override { return new PAudioExportController (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UValueContainer::addRef (); }
	uint32 release () override { return UValueContainer::release (); }

	// ---- the open projects (the dialog's controller) ----
	/** The project's "AudioExportPath" (when it names a folder) and
	 * "AudioExportFileName" come in; "TriggerAudioExport" is enabled. */
	void projectActivated (IProject2* project) override;
	/** Path and file name go into the project; "TriggerAudioExport" is disabled. */
	void projectDeactivated (IProject2* project) override;
	void projectAdded (IProject2*) override {}
	void projectRemoved (IProject2*) override {}
	int32 queryClose (IProject2*) override { return 0; }
	/** Path and file name into or out of a project's attributes. */
	void storeProjectPath (IProject2* project);
	void loadProjectPath (IProject2* project);

	/** Creates the values once (a second call does nothing); true. */
	bool createValues ();
	bool isInitialised () const { return initialised; }
	bool hasNoDialog () const { return noDialog; }
	/** True while stored settings are loaded (their values are set with
	 * notification, which never starts an export). */
	bool isLoadingSettings () const { return loadingSettings; }

	/** The change rules of the values (message 1). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Update Functions/Options Menu" (object "UMenuValue": the menu to
	 * refill), "MsgCloseRequest" (refused with -1 while an export runs,
	 * which it cancels), "Before Open" (the first time: the window is the
	 * dialog's, never smaller than its template, at the size remembered in
	 * the settings group "PAudioExport") and "Before Close" (that window's
	 * size remembered), the commands of the category "Audio Export"
	 * ("CanInterpret" and "Interpret"); the rest goes to the base. */
	int32 handleControllerMessage (FMessage* message) override;

	/** Views the dialog's skin names: "resizegroup" (a column of
	 * PResizeGroupView) and "FileFormatSettings" (a plain view holding the
	 * format's options view when it is less than 126 pixels high); other
	 * names: none. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The folder field ("AudioExportPath") is kept: while "Use Project
	 * Audio Folder" is chosen it shows "ProjectAudioFolder" instead, the
	 * folder the export writes to. Other views pass unchanged. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;

	// ---- the option menus ----
	/** "Set To Project Name" (1), "Auto Update Name" (2, checked while on). */
	void buildFileNameMenu (UMenu& menu);
	/** "Choose..." (15), "Use Project Audio Folder" (4, checked while on),
	 * then with recent folders: a separator, the heading "Recent Paths"
	 * (disabled), one item per folder (10000 + index), a separator and
	 * "Clear Recent Paths" (3). */
	void buildPathMenu (UMenu& menu);
	/** The tag chosen in either menu (10000 and above: a recent folder). */
	void onOptionsMenu (int32 tag);
	/** The active project root's name without its extension (the file
	 * name the dialog starts from and "Set To Project Name" gives); empty
	 * without a project. */
	static String projectFileName ();
	/** The audio folder of the active project's pool (made when missing),
	 * where "Use Project Audio Folder" writes; false without one. */
	static bool projectAudioFolder (String& path);
	/** The save-file dialog "Choose location and filename" on the path and
	 * file name: a confirmed choice sets "AudioExportPath" to the chosen
	 * file's folder and "AudioExportFileName" to its name without
	 * extension (true); a cancelled one changes nothing (false). */
	bool choosePath ();

	// ---- callers without a dialog ----
	/** "startTime" := start, "endTime" := start + length (seconds). */
	void setExportRange (double startSeconds, double lengthSeconds);
	void setFileName (const char16* text);
	void setExportPath (const char16* path);
	/** "SampleRate" := the index of the rate among the 14 (exact); false when absent. */
	bool setSampleRate (double rate);
	/** "BitDepth" := the index of the bits in {8, 16, 24, 32}; false when absent. */
	bool setBitDepth (int32 bits);
	/** "FileFormat" := the position of the type (by type code); false when absent. */
	bool selectFileType (uint32 typeCode);
	/** The same by the file type's equality (type code or extension). */
	bool selectFileType (const FFileType& type);
	/** The channels to export: the first becomes the single choice, every
	 * one is marked for an export of several channels (an empty list
	 * changes nothing). */
	void selectChannels (const std::vector<KPXChannel*>& channels);
	/** The chosen channels as the channel tree gives them: the single
	 * choice, or with "MultiChannelExport" every marked channel in tree
	 * order. */
	std::vector<KPXChannel*> getSelectedChannels ();
	void deselectChannel (KPXChannel* channel);
	/** The channel tree's mode: several channels (true) or one. */
	void setMultiChannelSelection (bool multi);
	/** Every mark off, then the mixer's selected channels marked. */
	void syncChannelSelection ();
	/** The channel tree (made on first use; with the settings key
	 * "PAudioExport" unless this is the variant without dialog). */
	PAudioExportBusController& getBusController ();
	/** The options of the selected file format (made with the values and
	 * on every format change, kept in the settings group
	 * "PAudioExport\<format name>" unless this is the variant without
	 * dialog); null without a format. */
	CommonAudioFileHandlerSettings* getFormatSettings () const { return formatSettings; }
	/** Runs the export procedure; 1. */
	int32 performExport ();

	// ---- the export procedure ----
	/** Checks the choices, runs the export job once, imports, advances the
	 * name. The checks' messages go through the alert hook. */
	void runExport ();
	/** The written files of the last export, in order (a failed or cancelled
	 * export leaves none). */
	const std::vector<std::string>& getWrittenFiles () const { return writtenFiles; }
	/** The job reports the files of a successful run (each placed at the
	 * run's "startTime"); with a new project they fill it (fillNewProject),
	 * and one that cannot be filled is dropped (told once). */
	void exportRunFinished (const std::vector<std::string>& files);
	/** One audio track per file of the run in the new project, named after
	 * its channel (with "splitChannels" a channel gives as many files as it
	 * has speakers), each with one event of a clip of the file at the run's
	 * start; the clips go into the new project's pool. False (what it added
	 * stays in the project about to be dropped) when a step fails. */
	bool fillNewProject (MRoot& root, const std::vector<std::string>& files);
	/** The export start of each written file, in the same order. */
	const std::vector<double>& getWrittenStarts () const { return writtenStarts; }
	/** The written files become clips of the pool, in the audio folder or
	 * its sub-folder named by "PoolFolder" (made when missing); false
	 * without a pool or when a file cannot become a clip (nothing is then
	 * added). Onto tracks (withTracks) the project window's edit controller
	 * gets one "Insert" action; false without a window or project. */
	bool importExportedFiles (PPool* pool, bool withTracks);
	/** Whether the last export succeeded (false also before any). */
	bool lastExportSucceeded () const { return lastSucceeded; }
	PAudioExport& getJob ();

	// ---- choices as the job reads them ----
	double getStartSeconds ();
	double getEndSeconds ();
	/** The chosen rate, or 0 (the engine's) while "SampleRate" is disabled. */
	double getChosenSampleRate ();
	/** The chosen bits, 32 while "SampleRate" is disabled. */
	int32 getChosenBitDepth ();
	FFileType* getSelectedFileType ();
	int32 countFileTypes () const { return static_cast<int32> (fileTypes.size ()); }
	bool isMonoExport ();
	bool isSplitChannels () { return getIntValue (PAudioExportTag::kSplitChannels) != 0; }
	bool isStereoExport () { return getIntValue (PAudioExportTag::kStereoExport) != 0; }
	bool isRealTime () { return getIntValue (PAudioExportTag::kRealTime) != 0; }
	void markExportStarted () { setIntValueAndNotify (PAudioExportTag::kExportRunning, 1); }
	void markExportFinished () { setIntValueAndNotify (PAudioExportTag::kExportRunning, 0); }
	/** The progress hook of a running export (the caller's in the variant
	 * without dialog, else one of the controller's). */
	UProgressHook* getProgressHook () const { return progressHook; }

	// ---- naming ----
	/** 1 with "MultiChannelExport" on, plus 2 with "MarkerExport" enabled and on. */
	int32 getNamingMode ();
	/** The scheme of a mode (0 to 3, clamped; the single scheme without
	 * dialog), owned by the controller, which hears its changes. */
	CustomPartCollection* getNamingCollection (int32 mode) const;
	/** The process-wide palette of a mode's parts (made on first use):
	 * mode 0 the parts 0 to 4, mode 1 also "Counter", modes 2 and 3 all
	 * eight; null outside 0 to 3. */
	static IPartProviderController* getNamingProvider (int32 mode);
	/** The part IDs of a mode's scheme, in order. */
	std::vector<int32> getNamingParts (int32 mode) const;
	/** The scheme of a mode made of these parts (IDs no part has are left out). */
	void setNamingParts (int32 mode, const std::vector<int32>& ids);
	/** The naming popup ("BatchNamingOptions"): the skin template
	 * "AudioExportNamingOptions" in a popup window centred on the dialog,
	 * its "BatchNamingOrder" a custom-part controller over the current
	 * mode's scheme and palette (at least 1 part, at most the palette's
	 * count or 5), run until it closes; false when the template builds
	 * nothing. */
	bool showNamingOptions ();
	/** The channel's file name without folder and extension; true. */
	bool buildFileName (KPXChannel* channel, String& name);
	/** True when every file of the coming export gets a name of its own. */
	bool checkUniqueNames (const std::vector<KPXChannel*>& channels);
	void resetCounter ();
	void incrementCounter () { counter++; }
	int32 getCounter () const { return counter; }
	void updateNamingExample ();
	/** "MultiChannelExport" changed (and once the values are made): the
	 * counter, its padding and the marker list are enabled as the naming
	 * mode needs them, the channel tree chooses one channel or several, the
	 * example follows. */
	void updateNamingMode ();
	/** The text of a channel kind in file names. */
	static const char* channelKindName (int32 kind);

	// ---- the chosen channels, per project ----
	/** Into a project root's attributes: "PAudioExportChannel" (the single
	 * choice's device path) and "PAudioExportMultiChannels" (every marked
	 * channel's path; removed when none is marked). */
	void storeSelection (FAttributes& rootAttributes);
	/** The single choice and the marks of the paths the attributes name;
	 * without a stored single channel the mixer's first output. Anything of
	 * another type is ignored. */
	void restoreSelection (FAttributes& rootAttributes);

	// ---- stored settings (group "PAudioExport") ----
	/** Every value under its name, and the naming schemes as "NamingOrder0".."3". */
	bool storeSettings (FAttributes& attributes);
	/** What the set holds; anything missing or of another type keeps the
	 * current value; schemes are read only when every part ID is known. */
	bool loadSettings (FAttributes& attributes);

protected:
	bool noDialog;
	bool initialised = false;
	bool exportBusy = false;
	bool loadingSettings = false;
	bool lastSucceeded = false;
	int32 counter = 0;
	PAudioExportBusController* busController = nullptr;
	CommonAudioFileHandlerSettings* formatSettings = nullptr;
	UWindow* dialogWindow = nullptr; ///< borrowed, from "Before Open" to "Before Close"
	bool listening = false;          ///< to the open projects (the dialog's controller)
	std::vector<FFileType*> fileTypes; ///< borrowed from the registry
	CustomPartCollection* naming[kNamingModes] = {}; ///< owned; one (index 0) without dialog
	std::vector<std::string> writtenFiles;
	std::vector<double> writtenStarts;
	UProgressHook* progressHook = nullptr;
	bool ownsHook = false;
	PAudioExport* job = nullptr;
	FObject* newProject = nullptr;  ///< during an export into a new project
	MRoot* newRoot = nullptr;       ///< borrowed from newProject
	TTimeValue* cycleLeft = nullptr;  ///< a reference; "startTime" follows it
	TTimeValue* cycleRight = nullptr; ///< a reference; "endTime" follows it
	UControl* folderField = nullptr;  ///< a reference: the dialog's folder field

	/** "ProjectAudioFolder" := the project's audio folder (while the
	 * choice is on), and the folder field shows the value of the folder
	 * the export writes to. */
	void showDestinationFolder ();

	/** Follows the transport device's cycle values (the copy's, or those
	 * the seam finds). */
	void followCycleValues (TTimeValue* left, TTimeValue* right);
	void leaveCycleValues ();
	void applyExclusiveOutputs (int32 tag);
	/** Keeps the old format's options and makes the selected format's. */
	void replaceFormatSettings ();
	void applyImportRules (int32 tag);
	void applyPoolFolderRule ();
	/** Channels the selected format cannot take are deselected. */
	bool checkChannelFormats ();
	void advanceFileName ();
	void makeNamingSchemes (const PAudioExportController* copyOf);
	/** The recent folders as a list of texts (the caller's reference); null without them. */
	CmArray* makeRecentFolderList ();
	/** A stored scheme replaces mode's when it is a scheme of known parts. */
	void takeNamingScheme (int32 mode, CmObject* stored);
	/** A stored list of texts becomes the recent folders. */
	void takeRecentFolders (CmObject* stored);
	/** Every value, the schemes ("NamingOrder0".."3") and "Recent Folders"
	 * into the settings group "PAudioExport" (the dialog's controller, when
	 * it goes). */
	void storeSettingsGroup ();
	/** The values made so far from the group (with their rules). */
	void loadSettingsGroupValues ();
	/** The recent folders and the schemes from the group. */
	void loadSettingsGroupObjects ();
	/** "Cancel", "doAudioExport", "ChoosePath", "BatchNamingOptions" and
	 * "TriggerAudioExport" back to 0 (after loading stored values). */
	void clearMomentaryValues ();
	/** Releases and forgets the new project. */
	void dropNewProject ();
	/** The active project's tempo (mode, value and events) and signature
	 * events into the new project. */
	void copyMusicalTracks (MRoot& target);
};

//------------------------------------------------------------------------
class PAudioExportControllerNonUI : public PAudioExportController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExportControllerNonUI, PAudioExportController)

	/** The caller's progress hook (borrowed), or null. Values are created at once. */
	explicit PAudioExportControllerNonUI (UProgressHook* hook = nullptr);
};
