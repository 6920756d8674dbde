// The marker window: the controller of the skin window "MarkerPanel" that
// lists the markers of the project's current marker track in its
// "MarkerTable" (PMarkerMatrixDef) with buttons and menus to insert, remove
// and move markers, reassign IDs, choose the marker track, filter by kind
// and configure the columns. Every edit is one undoable step of the
// project. It follows the project when the current marker track or the
// names change, keeps its switches in the settings group "MarkerPanel", and
// passes project commands and undo on to the project window.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/controllers/fcontroller.h"

class FAttributes;
class FilteredMarkerList;
class MEvent;
class MMarkerTrackEvent;
class MRoot;
class PMarkerMatrixDef;
class PTimeScale;
class UValueContainer;
class UWindow;

class PMarkerPanelController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMarkerPanelController, FController)

	/** Value tags. */
	enum Tags : int32
	{
		kAddMarker = 100,
		kAddCycleMarker = 101,
		kRemoveMarker = 102,
		kMoveMarker = 103,
		kReassignMarker = 104,
		kReassignCycleMarker = 105,
		kFollowProject = 106,
		kTypeSelect = 107,
		kTrackSelect = 108,
		kConfigureAttributes = 109,
		kConfigureAttributesDetails = 110,
		kFunctionMenu = 111,
		kDetailsExpand = 112,
		kDetailsExpand2 = 113,
		kResetAllFilters = 114,
		kSyncProjectSelection = 116,
	};
	static constexpr const char8* kSettingsGroup = "MarkerPanel";
	static constexpr int32 kSettingsVersion = 6;

	/** The track (a marker track) and the time format, a reference each. */
	PMarkerPanelController (MEvent* markerTrack, PTimeScale* scale);
	~PMarkerPanelController () override;

	MEvent* getMarkerTrack () const;
	MRoot* getRoot () const { return root.get (); }
	PMarkerMatrixDef* getTableDefinition () const { return listDefinition.get (); }
	UValueContainer* getValues () const { return values.get (); }
	/** A new window from the skin template "MarkerPanel" (the caller's
	 * reference), titled, with the stored panel state; a plain panel when
	 * the skin has no template; null when none could be made. */
	UWindow* openWindow ();
	/** The window shown for the controller (announced or found). */
	UWindow* findWindow () const;

	UValue* findValue (const char8* name) override;
	/** "MarkerTable": the table of the track. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ModelCompare", "Insert Marker", "Insert Cycle Marker", "Selection
	 * Changed", "MsgWindowized", "MsgCloseRequest", and "Interpret" /
	 * "CanInterpret" of the project commands, undo and redo (handed to the
	 * project window) and of the transport's marker inserts ("Insert
	 * Cycle Marker" greyed and, performed, told as the transport does). */
	int32 handleControllerMessage (FMessage* message) override;

	/** Kind 1 a position marker at the transport's position with the lowest
	 * free ID, one step "Insert Marker", its Description opened for typing
	 * (not while the transport plays or records: the row is only chosen
	 * and shown);
	 * kind 2 (cycle marker) makes none; 0 follows the type menu. The type
	 * menu goes to "All" when it hides the kind. */
	bool insertMarker (int32 kind = 1);
	/** Whether a marker just inserted opens its Description for typing:
	 * only while the transport stands. While it plays or records the
	 * engineer's next keys are the transport's (Space to stop, Shift+M for
	 * the next marker), never a name typed on the fly. */
	static bool opensDescriptionOnInsert ();
	/** One step "Remove Marker" of the selected movable markers; none without. */
	bool removeSelectedMarkers ();
	/** The selected markers keep their distances, the earliest on the
	 * cursor: one step "Move Markers to Cursor"; none when nothing moves. */
	bool moveSelectedMarkersToCursor ();

	/** "Filter", "FollowProject", "DetailsExpandState",
	 * "DetailsExpand2State", "SyncProjectSelection". */
	void storeViewState (FAttributes& attributes);
	void restoreViewState (FAttributes& attributes);
	/** The window's title: the track's name, " - " and the project's name. */
	void updateTitle ();

	/** The panel state stored in the settings ("ValueAttributes" of the
	 * group), into the values; on a close request it is stored there. */
	void restorePanelState ();
	void storePanelState ();
	/** The start-up hook's defaults of the settings group. */
	static void ensureSettingsDefaults ();

private:
	IPtr<UValueContainer> values;
	IPtr<MMarkerTrackEvent> track;
	IPtr<PTimeScale> timeScale;
	IPtr<PMarkerMatrixDef> listDefinition;
	IPtr<MRoot> root; ///< held: the window may close after the project
	IPtr<FilteredMarkerList> watchedList; ///< the track's shared list, whose selection is heard
	UWindow* window = nullptr;

	void createValues ();
	void switchTrack (MMarkerTrackEvent* newTrack);
	/** Hears the track's node and its shared list's selection (or stops). */
	void followTrack (bool on);
	/** "Remove" and "Move to Cursor" act on the selected markers: enabled
	 * only while one is selected. */
	void updateSelectionButtons ();
};
