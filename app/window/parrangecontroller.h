// PArrangeController: the controller of a project's time editor, the unit
// controller of the project window's MTimeEditController. It lays the
// window out (the track-control column with header, lists and footer; the
// event area with ruler, track view lists and scroll strip; the inspector at
// the far left; the overview frame and the status view), keeps the window's
// track lists in a collection the project root points to, remembers the
// window's view state in project layouts and in the settings group
// "PArrangeWindow", and answers the window's commands, values and
// notifications (the info line, the tool windows of the project, closing
// with the question to save, the notepad export).
//
// Embedding (the live main window): make an MTimeEditController on the
// root, a PArrangeController on an edit context of the root, add it as the
// unit controller, build its content with createView (rect), and send the
// edit controller "Before Open"; to close, send it "Before Close" and drop
// the views. openProjectWindow makes a window of its own instead.
//
// Main thread only. Device and document notifications arrive through the
// update handler on the main thread; "ActivateProject" is posted to itself.
#pragma once

#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "model/root/iproject.h"
#include "ui/desktop/iwindow.h"

#include <cmath>
#include <functional>
#include <string>

class FAttributes;
class FNPath;
class GAction;
class MTransferMatrix;
class PArrangement;
class PInspectorInfoView;
class PSelectionInfoView;
class PTrackList;
class PTrackListCollection;
class UStringValue;
class UValueContainer;
class USeparatorView;
class USkinElement;

class PArrangeController : public MEditUnitController, public IProjectNotification, public ICloseWindowNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (PArrangeController, MEditUnitController)

	/** Value tags. */
	enum Tags : int32
	{
		kActivateTag = 19999,
		kPoolButtonTag = 20000,
		kMarkerButtonTag = 20001,
		kShowInspectorTag = 20002,
		kDivideTrackListTag = 20003,
	};
	/** Tool window kinds of provideToolWindow. */
	enum ToolWindow : int32
	{
		kPoolWindow = 0,
		kMarkerWindow = 1,
		kTempoWindow = 2,
		kNotepadWindow = 5,
	};
	/** Modes of provideToolWindow. */
	enum ToolMode : int32
	{
		kProvide = 0,
		kShow = 1,
		kToggle = 2,
		kClose = 3,
	};

	static constexpr const char8* kSettingsGroup = "PArrangeWindow";
	static constexpr int32 kColumnWidth = 194;

	/** On an edit context of a project root (a reference of its own); the
	 * document is the root's. */
	explicit PArrangeController (MEditContext* context);
	~PArrangeController () override;

	// ---- FUnknown ----
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MEditUnitController::addRef (); }
	uint32 release () override { return MEditUnitController::release (); }

	PArrangement* getDocument () const { return document; }
	MRoot* getRoot () const;
	PTrackListCollection* getTrackLists () const { return trackLists; }
	/** The project window's time edit controller, or null. */
	MTimeEditController* getTimeEditController () const;

	// ---- layout ----
	void setEditController (GEditController* controller) override;
	UView* createView (const URect& rect) override;
	/** "Open Event Editor": an event editor on the tracks of the selected
	 * events, else on the selected tracks; 0 (disabled) with neither. */
	int32 openEventEditor (bool query);
	bool getMinSize (int32& height, int32& width) override;
	UView* createToolbar () override;
	bool getTitle (String& title) override;
	const char8* getWindowKey () override { return "projectwindow"; }
	bool getSettingsName (String& name, int32& version) override;
	bool canClose () override;
	/** The question before a project with changes closes: 1 "Save" (the
	 * default), 2 "Don't Save", 3 "Cancel", 0 the alert closed. */
	static int32 askToSave (PArrangement& document);
	UView* createOverview (const URect& rect) override;
	UView* createStatusView () override;
	/** The info line of the selected events or the range (a
	 * PSelectionInfoView the controller keeps watching). */
	UView* createInfoView (const URect& rect) override;
	/** The event view's selection reaches the info line. */
	void selectionInfoDue (PTimeView* view) override;
	PSelectionInfoView* getSelectionInfo () const;
	/** Embedded in the live main window: the info line shown at the top of
	 * the project view (the views below it move down) or taken out. */
	void showEmbeddedInfoLine (bool on);
	void restoreSettings (FDefaults& group) override;
	void storeSettings (FDefaults& group) override;
	UView* createCustomView (const char8* name, CmObject* description) override;
	bool hasCondition (const char8* name) override;
	bool getContextOrigin (double& start, double& end) override;

	void buildTrackLists (const URect& rect, PTimeScale* scale);
	PTrackList* findOrCreateTrackList (CmObject* description);
	int32 getUpperTrackListHeight () const;
	UView* getTrackControlsColumn () const { return trackControlsColumn.get (); }
	UView* getEventArea () const { return eventArea.get (); }
	PInspectorInfoView* getInspector () const;
	FAttributes* getInspectorState () const { return inspectorState; }
	UValue* getShowInspector () const { return showInspector; }
	int32 getTrackListHeight () const { return trackListHeight; }
	/** The frame views the layout made for the track lists, by list, in
	 * building order (tests read their rectangles). */
	struct ListViews
	{
		PTrackList* list = nullptr;
		GuardPtr<UView> controlScroll;
		GuardPtr<UView> viewScroll;
		GuardPtr<UView> divider;
	};
	const std::vector<ListViews>& getListViews () const { return listViews; }
	const std::vector<GuardPtr<UView>>& getListSeparators () const { return listSeparators; }

	// ---- state ----
	/** The window state in project layouts; only while layouts travel with
	 * projects, else the base's part alone. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// ---- commands, values, notifications ----
	int32 handleControllerMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The pool, marker or notepad window; see ToolMode. */
	UWindow* provideToolWindow (int32 kind, int32 mode);
	void updateInfoLine ();
	void updateInspector ();
	void updateWindowTitle ();
	int32 removeSelectedTracks (GAction* action, bool query);
	int32 removeEmptyTracks (GAction* action, bool query);
	void insertImportedClips (CmContainer& clips, bool selectedTrack);
	/** "Edit"/"Insert" with a "Transfer" matrix: its clips at "Time" (else
	 * the play position) plus each record's position, on new audio tracks
	 * named after the clips, or with "SelectedTrack" on the selected audio
	 * track; one undoable step. 0 without a matrix (not ours). */
	int32 insertTransfer (GAction* action, bool query);
	/** The command offered to the event area the user works in (its
	 * routing: selection commands, copy, paste, range edits, stacking and
	 * the edit unit's); 0 when it does not take it. */
	int32 editSelection (FMessage* message);
	int32 forwardToTrackLists (FMessage* message);
	int32 exportNotepadData (bool query);
	/** The open notepad's text becomes the project notepad's (storing reads
	 * it from the editor too); when it differs from what the notepad held,
	 * the document counts as changed, so that "Save" and the save question
	 * at closing see notes typed and nothing else. False when unchanged. */
	bool takeNotepadText ();
	/** Backs the document up to a folder with its media through the
	 * installed back-up (backUpHook): whether it succeeded. */
	bool backUpProject ();
	UValueContainer* getInfoValues () const { return infoValues; }
	/** "%d hours %02d mins" of the minutes left (empty when negative); the
	 * warning when the time is current and below 6 minutes. */
	static void formatRecordTime (int32 minutes, bool stale, String& text, bool& warning);
	/** The record time left as every window shows it: "%d hours %02d mins"
	 * (translated) of the minutes; empty when negative (not known). */
	static String recordTimeText (int32 minutes);
	/** "%3.3g kHz - %d Bit" of the rate (single precision) and sample size. */
	static void formatRecordFormat (float sampleRate, int32 bits, String& text);
	/** The pre-record time shown: seconds rounded half away from zero. */
	static int32 shownPreRecordSeconds (double seconds) { return (int32)std::lround (seconds); }

	// ---- IProjectNotification ----
	void projectActivated (IProject2* project) override;
	void projectDeactivated (IProject2* project) override;
	void projectAdded (IProject2*) override {}
	void projectRemoved (IProject2*) override {}
	int32 queryClose (IProject2*) override { return 0; }
	/** Withdraws the controller from the open projects' listeners (the
	 * embedding main window does so right away). */
	void withdrawProjectNotification ();

	// ---- ICloseWindowNotification ----
	void windowClosing (IWindow* window) override;

	/** The controller of the open project window of a root (the active root
	 * for null), or null. */
	static PArrangeController* findArrangeController (CmObject* root);
	/** The project window of a document (the caller's reference; the
	 * window keeps the edit controller and the context), or null when the
	 * object is not a project document. */
	static CmObject* openProjectWindow (CmObject* document, void* data);
	/** The start-up step: the creation function of "ProjectWindow" for
	 * "PArrangement" and the defaults of the settings group (values already
	 * there are kept). True. */
	static bool registerProjectWindow ();
	/** Hands the exported notepad file to the system (its default
	 * application); tests replace it and put it back. */
	static std::function<void (const FNPath& path)>& notepadOpener ();
	/** The back-up of the project to a folder, when one is installed: true
	 * when it succeeded. */
	static std::function<bool (PArrangeController& controller)>& backUpHook ();

private:
	void setInspectorShown (bool on);
	void applyStatusViewRule ();
	UValue* makeOwnedValue (UValue*& slot, int32 tag);
	void refreshEditors (bool activated);
	UView* addTemplate (UView* parent, const char8* name, int32 top, int32 width, uint32 sizeMode);
	void moveColumnSeparator (int32 delta);
	int32 interpretCommand (FMessage* message, GAction* action, bool query);
	UWindow* showToolWindow (UWindow* window, int32 mode, UValue* button);
	/** The project folder's empty subfolders removed, then the folder when
	 * it is empty; files are never deleted. */
	static void removeEmptyProjectFolder (const char8* folder);

	PArrangement* document = nullptr;  ///< borrowed; the controller is its dependent
	GuardPtr<UView> trackControlsColumn;
	GuardPtr<UView> eventArea;
	GuardPtr<UView> selectionInfo;
	IPtr<UView> hiddenInfo; ///< the embedded info line while hidden
	GuardPtr<UView> arrangeFrame; ///< the frame createView built (the inspector's host)
	PTrackListCollection* trackLists = nullptr;
	UValue* showInspector = nullptr;
	GuardPtr<UView> inspector;
	FAttributes* inspectorState = nullptr;
	GuardPtr<UView> separator;
	UValue* activateValue = nullptr;
	UValue* poolButton = nullptr;
	UValue* markerButton = nullptr;
	UStringValue* searchTracks = nullptr;
	UValueContainer* infoValues = nullptr;
	UValueContainer* ownValues = nullptr;
	int32 trackListHeight = -1;
	bool notificationRegistered = false;
	bool deckDependent = false;
	std::vector<ListViews> listViews;
	std::vector<GuardPtr<UView>> listSeparators;
	/** The marker windows this controller hears the closing of: it leaves
	 * them when it goes first (a window outliving it would tell a freed
	 * listener at its close, as the project's close does). */
	std::vector<GuardPtr<UView>> heardMarkerWindows;
};
