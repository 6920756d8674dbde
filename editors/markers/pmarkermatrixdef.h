// The table behind every marker list view: the rows of a marker track's
// shared FilteredMarkerList, drawn by column (">" arrow, ID, Position, End,
// Length, Row Count, Description, then the catalogue's attributes), edited
// in place with each finished edit one undoable command of the project, the
// three selections (view, list, project) kept in step, and the arrow on the
// marker the transport stands at, the view following it while it moves.
//
// Main thread only: the transport device tells it the position from its
// idle step.
#pragma once

#include "core/iptr.h"
#include "transport/tgtransport.h"
#include "ui/controls/umatrixview.h"

class FilteredMarkerList;
class MCommand;
class MMarkerEvent;
class MMarkerTrackEvent;
class PMarkerAttributeSettings;
class PTimeScale;
class TTimeDomain;
class MRoot;
class UColumnList;
class UWindow;
class UValue;

class PMarkerMatrixDef : public UMatrixDef, public ITransportDisplay
{
public:
	DECLARE_CMCLASS (PMarkerMatrixDef, UMatrixDef)

	/** Edit tags of the standard columns (attribute columns edit with their number). */
	enum EditTags : int32
	{
		kIdTag = 1001,
		kPositionTag = 1002,
		kEndTag = 1003,
		kLengthTag = 1004,
		kDescriptionTag = 1006,
	};

	PMarkerMatrixDef () = default;
	/** Joins the transport's displays and follows its cycle-on-locate value;
	 * the track's list is taken (a reference each). Follow transport on. */
	PMarkerMatrixDef (MMarkerTrackEvent* track, PTimeScale* timeFormat, bool syncSelection, bool deviceBackground);
	PMarkerMatrixDef (const PMarkerMatrixDef& other);
	~PMarkerMatrixDef () override;

	/** Ignored for null or the same track; takes the new track's list. */
	void setTrack (MMarkerTrackEvent* track);
	MMarkerTrackEvent* getTrack () const { return track.get (); }
	FilteredMarkerList* getList () const { return list.get (); }
	/** The track's shared list through the marker-list accessor, or null. */
	static FilteredMarkerList* findMarkerList (MMarkerTrackEvent* track);

	/** 0 all, 1 position markers, 2 cycle markers; ignored when unchanged. */
	void setTypeFilter (int32 kind);
	int32 getTypeFilter () const { return typeFilter; }
	void setFollowTransport (bool on) { followTransport = on; }
	bool isFollowingTransport () const { return followTransport; }
	/** Switched on, the list takes the project's selection at once. */
	void setSyncSelection (bool on);
	bool isSyncingSelection () const { return syncProjectSelection; }
	/** With sync selection, the list takes the project's selection. */
	void syncSelection ();

	/** The marker whose row shows the arrow. */
	MMarkerEvent* getCurrentMarker () const { return currentMarker; }
	/** Recomputes the current marker at the position; redraws and scrolls
	 * (follow transport, no cell being edited) when it changed. */
	void positionChanged (double seconds);
	void displayTime (double seconds) override { positionChanged (seconds); }
	void updateCurrentRow ();
	/** Locates the transport to the marker (a range marker with a modifier
	 * held only sets the cycle; "setCycleOnLocateMarker" also sets it). */
	void locateTo (MMarkerEvent* marker);
	/** Makes the row the only selected one (through the view when there is one). */
	void selectOnlyRow (int32 row);
	/** Refresh after a change: current marker, editing ended, row count. */
	void refresh ();

	// ---- UMatrixDef ----
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** The cell's in-place editor, a toggle or a locate by column; false
	 * where the cell is not editable from the keyboard. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	void setupColors () override;
	void rowSelected (int32 row) override;
	void rowDeselected (int32 row) override;
	bool isRowSelected (int32 row) override;
	bool selectAll () override;
	bool deselectAll () override;
	bool getRowText (int32 row, String& text) override;
	void setView (UMatrixView* view) override;

	// ---- CmObject ----
	/** Changes of the track, list, time format, cycle value, columns; the end
	 * of an in-place edit commits it. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Selection Changed" syncs the selection. */
	int32 handleMessage (FMessage* message) override;

	/** The project's window (the one whose model is the root's document), or null. */
	static UWindow* projectWindowOf (MRoot* root);
	/** The value that an edit of the tag commits (tests finish edits through it). */
	void commitEdit (UValue* value);
	MMarkerEvent* getEditedMarker () const { return editedMarker.get (); }

private:
	IPtr<MMarkerTrackEvent> track;
	IPtr<FilteredMarkerList> list;
	IPtr<PTimeScale> timeFormat;
	IPtr<UValue> cycleOnLocate;
	IPtr<MMarkerEvent> editedMarker;
	IPtr<UColumnList> viewColumns; ///< the view's columns, followed for sort changes
	MMarkerEvent* currentMarker = nullptr;
	MMarkerEvent* pinnedMarker = nullptr;
	int32 typeFilter = 0;
	bool followTransport = true;
	bool syncProjectSelection = false;
	bool deviceBackground = false;
	bool registered = false;
	bool selfSelecting = false;

	PMarkerAttributeSettings* settings () const;
	const TTimeDomain& displayDomain () const;
	MMarkerEvent* markerAt (int32 row) const;
	void computeCurrent (double seconds);
	void pushSelectionToProject ();
	void editAttribute (const URect& cell, int32 column, int32 row, bool byKeyboard);
	void editText (const URect& cell, const char16* text, int32 tag);
	void editTime (const URect& cell, double seconds, int32 tag, bool length);
	bool startsTogether (MMarkerEvent* a, MMarkerEvent* b) const;
	void submit (MCommand* command, const char8* title);
};
