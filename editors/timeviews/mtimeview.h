// MTimeView: the time view that shows events. It is a PTimeView (time
// scale, cursor, grid, range selection), an MEditUnit (the edit contexts
// whose events it shows, the current one first) and ISelectionTimes (the
// start and end of its selection).
//
// The view does not know where an event lies: derived views give the
// geometry (getEventRect, getEventExtentRect); the look and the clicks of
// events come from the view's event image (MEventImage), which may take
// over the view's look-ups through its hooks. The view supplies the rest:
// walking the events of its contexts in the order of their start, drawing
// the visible ones (three loops by the view flags), finding the event under
// a point and the events inside a rectangle, its selection (an event
// selection, or a range selection while the range tool is current),
// bracketing every change of it and telling other views once, posted
// ("Selection Changed"), when it changed.
//
// The contexts a view draws and hit-tests are the edit unit's; a derived
// view whose rows each show another context (the project window's event
// area, one per track) answers countViewContexts / getViewContextAt.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/timeedit/plinearmap.h"
#include "editors/timeedit/ptimeview.h"
#include "model/edit/meditunit.h"

#include <utility>
#include <vector>

class CmContainer;
class GAction;
class MAccessor;
class MContext;
class MEditContext;
class MDataNode;
class MRoot;
class MRootLink;
class MEvent;
class MEventImage;
class MEventOverlapData;

/** The start and end of a view's selection, global seconds. */
class ISelectionTimes
{
public:
	virtual ~ISelectionTimes () = default;
	virtual bool getSelectionTimes (double& start, double& end) = 0;
};

class MTimeView : public PTimeView, public MEditUnit, public ISelectionTimes
{
public:
	DECLARE_CMCLASS (MTimeView, PTimeView)

	/** Bits of the viewer flag word beside PTimeView's. */
	enum EventViewFlags : int32
	{
		kSelectionShown = 0x20,      ///< selected events show as selected (PTimeView::kObjectsSettled)
		kSelectionChanged = 0x100,   ///< PTimeView::kInfoDue
		kManipulatorOpen = 0x2000,   ///< the last manipulator did not finish with 3: no names on selected events
		kFeedbackDrawing = 0x8000,   ///< a drag feedback draws dragged events through the image
		kFeedbackRowsMoved = 0x10000, ///< ... and they changed rows
		kSimpleDrawing = 0x40000,
		kLayeredDrawing = 0x80000,   ///< drawn in the overlap order; the front-most event is hit
		kDataColors = 0x100000,      ///< events in the skin's data colours
		kRulerOnActivation = 0x200000,
		kChildView = 0x400000,       ///< inside another viewer: its selection, snapper and contexts
		kLocateOnStop = 0x1000000,
		kQuietSelection = 0x2000000, ///< the next selection change is not broadcast
	};

	explicit MTimeView (const URect& frame = URect (), MEditContext* context = nullptr);
	/** One of its contexts edits the root. */
	bool rangeEditsRoot (MRoot* root) const override;
	MTimeView (const MTimeView& other);
	~MTimeView () override;

	//--- CmObject, UView, GViewer, PTimeView
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Selection Changed" from another view showing one of its contexts
	 * refreshes the selection (2, onContextListChanged); the rest as a time
	 * view. */
	int32 handleMessage (FMessage* message) override;
	/** The contexts of another view's changed selection: when one of this
	 * view's contexts shows the data of one of them, the selection drops
	 * what it cached, the view redraws, is flagged as changed and its next
	 * selection change is not broadcast again; true then. */
	virtual bool onContextListChanged (CmContainer* contexts);
	void draw (const URect& area) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	GSelection* getSelection () override;
	GSelection* createSelectionList () override;
	void selectionWillChange (GSelection* selection) override;
	void selectionDidChange (GSelection* selection) override;
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	CmObject* findObjectAt (const UPoint& where) override;
	bool collectObjectsInRect (const URect& rect, CmContainer& list) override;
	bool getObjectRect (CmObject* object, URect& out) override;
	bool getSelectionRect (GSelection* selection, URect& out) override;
	bool snapManipulationPoint (UPoint& where, GManipulator* manipulator) override;
	/** Without a vertical scale: a y above the first context row or between
	 * one row's bottom and the next row's top (an entry with no row of
	 * events, a collapsed folder, stands there). */
	bool getRangeRowGap (int32 y, int32& rowBelow) override;
	void selectObjectsAt (int32 x) override;
	const UColor& getDefaultColor () override;
	void updateInfoDisplay () override;
	bool isSnapOn () override;
	PTimeSnapper* getSnapper () override;

	//--- MEditUnit
	UView* getView () const override { return const_cast<MTimeView*> (this); }
	/** Makes the context current (as addContext). */
	bool activateContext (MEditContext* context) override;
	MEditContext* findContext (MEvent* event, int32 options = 0) const override;
	void beginSelectionChange (GSelection* selection) override { selectionWillChange (selection); }
	void endSelectionChange (GSelection* selection) override { selectionDidChange (selection); }

	//--- ISelectionTimes
	bool getSelectionTimes (double& start, double& end) override;

	//--- Event view operations
	bool belongsToCurrentContext (CmObject* object);
	/** The context becomes current; an edit controller is told of it. */
	virtual bool addContext (MEditContext* context);
	/** True at once when current, false when not held; else current, the
	 * view redrawn and, asked to, scrolled so that the context shows. */
	virtual bool activateContext (MEditContext* context, bool scrollIntoView);
	/** A child view asks the enclosing event view. */
	virtual MEditContext* findEventContext (MEvent* event, int32 flags = 0) const;
	/** The event edge (start, end or snap position, global seconds) nearest
	 * to u over every context, time 0 the first candidate; selected events
	 * skipped when asked. False when no event was seen. */
	virtual bool findNearestEventEdge (double& out, bool skipSelected, double u);
	/** The next (or previous) event start or end whose pixel lies beyond
	 * the time's: the earlier (later) of the two; forward without one the
	 * time itself, backward 0. */
	virtual bool findNextEventEdge (bool forward, double t, double& out);
	/** The nearest next (previous) edge over the sibling event views (on a
	 * pixel other than the time's); the time itself without one. */
	double findNextEventTime (bool forward, double t);
	/** "Cut Head" / "Cut Tail": the candidates of the selection trimmed at
	 * the range's start (end) or the cursor, as one undoable step; -1 when
	 * nothing could be cut. */
	int32 cutHeadOrTail (bool head, bool testOnly);
	/** "Audio" / "Open Fade Editors": the fade editors of the first chosen
	 * audio event with a fade, one per fade it has (fade-in, fade-out). -1
	 * without such an event. */
	int32 openFadeEditors (bool testOnly);
	/** "Audio" / "Open Crossfade Editor": the crossfade editor of the
	 * crossfades of the chosen audio events (an event's crossfade into its
	 * next partner; a chosen right partner brings its left event's). -1
	 * without a chosen crossfade. */
	int32 openCrossfadeEditor (bool testOnly);
	/** "Audio" / "Open Event Info": the info panel of the first chosen audio
	 * event (its file name, description, start, length, snap point, volume,
	 * fades, transposition and fine tune). -1 without a chosen audio event. */
	int32 openEventInfo (bool testOnly);
	/** The "Audio" commands that open an editor on the chosen events (the
	 * three above): the view's answer; 0 for any other command. */
	int32 openEventEditorFor (const GAction& action, bool testOnly);
	/** The snapper's reference offset for a dragged edge (0 the snap
	 * position, 1 the start, 2 the end): the snapped edge minus the edge, so
	 * that a grid-relative snapper keeps the edge's distance to the grid. */
	void setEdgeSnapReference (MEvent* event, int32 y, CmObject* manipulator, int32 edge);
	/** The gestures' actions: "Size" and "Split" (mtimeviewedits.cpp); 0
	 * for others. */
	int32 interpretEventEdit (GAction* action, bool perform);
	/** Sizes the action's events as one step "Size Events": 1 done, 0
	 * nothing changed, -1 no candidate. */
	virtual int32 sizeEvents (GAction* action);
	/** Splits the action's events at the point as one step "Split". */
	virtual int32 splitEvents (GAction* action);
	/** Shift held at a drop: a pack of one object (no transfer matrix)
	 * dropped on an event is offered to the edit methods of the event's
	 * context (an audio track's put a dropped clip in place of the take's
	 * audio), as one step "Replace Media": 2 taken, 0 anything else. */
	int32 dropOnEvent (const UPoint& where, UDragPack* pack);
	/** A "Nudge" action on a range selection: "Left", "Right", "Start
	 * Left", "Start Right", "End Left", "End Right" by the snap step times
	 * "Repeat" (0: once); 1 done (or possible), -1 not handled. */
	int32 nudgeRange (GAction* action, bool checkOnly);
	/** A range widens to cover the event (select only); an event selection
	 * takes the event or lets it go. */
	void selectEventOrRange (MEvent* event, bool select);
	/** The arrow keys on an event selection of the current context: the
	 * nearest unselected event left or right selected alone, or with
	 * extend the selection grown (or, against its direction, shrunk by the
	 * edge added last); no selection selects the first event. */
	void selectAdjacentEvent (bool toRight, bool extend, bool locate);
	/** An event selection lets go of every event of the view's contexts. */
	void deselectViewEvents ();
	/** Scrolls the event into view. */
	void revealEvent (MEvent* event);
	/** Where the selection moved to: nothing here (derived views may move
	 * the transport). */
	virtual void locateToEvent (MEvent* event) {}
	/** The view's "Edit" and "Transport" commands; 0 for others. */
	int32 interpretTimeViewCommand (FMessage* message, bool perform);
	/** The transport commands on the selection's times ("Locators to
	 * Selection", "Loop Selection", "Locate Selection", "Locate Selection
	 * End"): 1 possible or done, -1 without a selection or part, 0 for
	 * any other command. */
	int32 selectionTransport (const ConstString& name, bool perform);
	/** With grid snapping for the drag: the snapper's modes (none in its
	 * shuffle mode), else the scale's grid; false when nothing snaps. */
	bool snapTime (TTime& time, int32 y, CmObject* dragData, int32 mode) override;
	/** The row offset of the view at a global time, for views whose rows
	 * depend on the time (0 here: rows stand still). */
	virtual int32 getRowOffsetAt (double seconds) { return 0; }
	/** A new iterator over the context's events in the order of their
	 * start (the image's hook first); the caller releases it. */
	virtual MAccessor* createEventIterator (int32 flags, MContext* context);
	virtual void forwardToImage (CmObject* target);
	virtual void drawContent (UDrawPort& port, const URect& rect);
	virtual void drawOverlay (UDrawPort& port, const URect& rect) {}
	virtual void drawGrid (UDrawPort& port, const URect& rect);
	virtual void drawSelectionRange (UDrawPort& port, const URect& rect);
	virtual void drawEvents (UDrawPort& port, const URect& update);
	virtual void drawSelectionOverlay (UDrawPort& port, const URect& rect);
	virtual void forwardToImage2 (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
	                              const URect& updateRect, const URect& visibleRect, uint32 extraFlags = 0);
	MEventImage* getEventImage () const { return eventImage; }
	/** Releases the current image; the caller's reference passes to the view. */
	virtual void setEventImage (MEventImage* image);
	virtual void invalidateChangedContexts ();
	/** The rectangles a growing take's change redraws on the context's row
	 * (the stretch it grew over, its name's box while that is shortened):
	 * false where its change is anything else or its picture outside them
	 * may change (another event near it, a button, a fade, a badge, hover). */
	bool collectGrownRects (int32 index, std::vector<URect>& rects);
	virtual const UColor& getMutedSelectionColor ();
	/** The event's rectangle in the context: the image's hook answers 0.
	 * Derived views give the real geometry. */
	virtual bool getEventRect (MEvent* event, MContext* context, URect& out);
	/** 10 and 11 pixels: how far beyond an update rectangle events are
	 * looked for (a row view's own, where wider, for its row's events). */
	virtual bool getEventInset (int32& left, int32& right);
	virtual bool getEventExtentRect (MEvent* event, MContext* context, const URect& eventRect, URect& out)
	{
		return false;
	}
	/** The front-most (layered) or last event under the point, with edges. */
	virtual bool findEventsAt (const UPoint& where, MEvent*& event, MContext*& context);
	virtual bool findEventStartingAt (MContext* context, MEvent*& event, double time);
	virtual bool getSelectionTimes (GSelection* selection, double& start, double& end);
	virtual bool getContextsTimeRange (double& start, double& end);
	virtual bool collectContextsOfKind (int32 kind, CmContainer& list);
	/** Posts "Selection Changed" once (unless one change is to be quiet). */
	virtual void broadcastSelectionChange ();
	/** The selection's times, else those of the contexts. */
	virtual bool getSelectionTimesOrContext (double& start, double& end);
	/** The sizing mode: 0 free here (the sizing manipulators come later). */
	virtual int32 isSizeMode () { return 0; }

	//--- The contexts drawn and hit-tested
	virtual int32 countViewContexts () const { return countContexts (); }
	virtual MEditContext* getViewContextAt (int32 index) const { return getContextAt (index); }
	/** The rectangle every event of the context lies in (a derived view's
	 * row); false when the context's events may lie anywhere. Hit tests
	 * pass over a context whose rectangle misses the point. */
	virtual bool getViewContextRect (int32 index, URect& out) const { return false; }
	/** A number the view changes whenever a row's rectangle may have
	 * changed (heights, order, scroll, zoom, the contexts shown), read
	 * after countViewContexts: hit tests keep the rows' rectangles while it
	 * and the model's revision stay. 0 (the default): nothing is kept, the
	 * rectangles are asked on every hit test. */
	virtual uint64 getViewLayoutRevision () const { return 0; }
	/** The longest event of the context in its local time, measured on first
	 * use and kept until the model changes or the view draws: hit tests
	 * start that far before the point. */
	double getLongestEventLength (MEditContext* context);

	/** The time of pixel x in global seconds (0 without scale). */
	double timeAt (int32 x) const;
	/** The pixel of a global time (0 without scale). */
	int32 pixelAt (double seconds) const;

	MEventOverlapData* getOverlapData () const { return overlapData; }
	int32 getSelectToolOption () const { return selectToolOption; }
	bool hasFlag (int32 bit) const { return hasViewerFlag (bit); }
	void setFlag (int32 bit, bool on) { setViewerFlag (bit, on); }
	/** The enclosing event view of a child view, or null. */
	MTimeView* getEnclosingEventView () const;
	bool isChildView () const { return hasViewerFlag (kChildView); }

	/** The part of the view the user sees (its visible rectangle; a row
	 * view answers its area's). */
	virtual void getShownRect (URect& out) const { getVisibleRect (out); }
	/** Whether an event whose start lies left of the shown part writes its
	 * name at the shown part's left edge (a long take scrolled into keeps
	 * its name readable). A view that answers true redraws that edge when
	 * it scrolls sideways (its pixels are copied). */
	virtual bool pinsEventNames () const { return false; }
	/** The view that draws the context's events in this view's place (a
	 * track's row view in a track area), or null: this view draws them. */
	virtual MTimeView* getContextView (int32 index) { return nullptr; }
	/** One context's events in the loop the view's flags choose. */
	void drawContextEvents (UDrawPort& port, MEditContext* context, const URect& update, double left, double right,
	                        const URect& visible);
	/** The event drawing of one context (the default loop). */
	void drawEventsOfContext (UDrawPort& port, MEditContext* context, const URect& update, double left, double right,
	                          const URect& visible);
	void drawEventsOfContextByOverlap (UDrawPort& port, MEditContext* context, const URect& update, double left,
	                                   double right, const URect& visible);
	void drawEventsSimply (UDrawPort& port, MEditContext* context, const URect& update, double left, double right,
	                       const URect& visible);

protected:
	MEventImage* eventImage = nullptr; ///< counted
	MEventOverlapData* overlapData = nullptr; ///< owned
	std::vector<std::pair<MEditContext*, double>> longestEvents; ///< of getLongestEventLength
	/** The event edges of every context (global seconds, sorted) with their
	 * events, for findNearestEventEdge. Kept while the model's revision
	 * stays (any edit raises it at once, before its delivery, and so do
	 * the unit's contexts joining, leaving or turning and a context's node
	 * changing); read again after. */
	struct EdgeIndex
	{
		int32 count = 0; ///< the contexts indexed
		uint64 revision = 0;
		bool valid = false;
		std::vector<double> times;
		std::vector<MEvent*> events;
	};
	EdgeIndex edgeIndex;
	const EdgeIndex& currentEdgeIndex ();
	/** One view context's events in the order of its iterator (of start)
	 * with their local starts and ends and the longest, for findEventsAt:
	 * a binary search in the row under the point. Kept by the rule of the
	 * edge index (the model's revision, the same context and data node). */
	struct EventRow
	{
		MEditContext* context = nullptr;
		MDataNode* node = nullptr;
		uint64 revision = 0;
		bool valid = false;
		std::vector<MEvent*> events;
		std::vector<double> starts;
		std::vector<double> ends;
		/** Each event's root (of its own node) where the event keeps the
		 * plain rule of editability (not record-enabled, not being
		 * recorded), read once per model revision; null with a false
		 * plainRule where the event answers by a rule of its own. */
		std::vector<MRootLink*> roots;
		std::vector<uint8> plainRule;
		double longest = 0.;
		/** The events' rectangles (one holding no point where the view gave
		 * none), kept under the view's layout revision and the scale's
		 * linear map, with their lefts and the greatest right up to each;
		 * where the lefts keep the row's order a hit test searches them. */
		std::vector<URect> rects;
		std::vector<int32> lefts;
		std::vector<int32> rightReach;
		bool leftsInOrder = false;
		bool rectsValid = false;
		uint64 rectLayout = 0;
		PTimeLinearMap rectMap;
	};
	std::vector<EventRow> eventRows; ///< by view context index
	/** The view contexts' rectangles under one layout revision and model
	 * revision: the bounded rows by top (with the running maximum of their
	 * bottoms), the unbounded ones apart. */
	struct RowRects
	{
		uint64 layout = 0;
		uint64 model = 0;
		int32 count = -1;
		std::vector<URect> rects; ///< by row, of the bounded ones
		std::vector<int32> byTop; ///< the bounded rows, by top
		std::vector<int32> reach; ///< the greatest bottom up to each of byTop
		std::vector<int32> tops; ///< the top of each of byTop
		std::vector<int32> unbounded; ///< rows whose events may lie anywhere
		std::vector<char> bounded; ///< by row: it has a rectangle
	};
	RowRects rowRects;
	/** The rows' rectangles (of the count) under the layout revision (not 0)
	 * and the model's revision, renewed when either changed. */
	const RowRects& keptRowRects (int32 count, uint64 layout);
	std::vector<int32> hitRows; ///< scratch of findEventsAt
	std::vector<MEvent*> hitCandidates; ///< scratch of a layered findEventsAt
	/** The row (brought up to date first) with its event rectangles kept
	 * under the layout revision and the scale's map. */
	const EventRow& keptEventRects (int32 index, MEditContext* context, uint64 layout, const PTimeLinearMap& map);
	/** The row with its rectangles, as kept when the revisions, the context,
	 * its node and the map still hold; renewed otherwise. */
	const EventRow& keptRow (int32 index, MEditContext* context, uint64 layout, const PTimeLinearMap& map,
	                         uint64 revision);
	/** The rows (of the count) whose rectangle holds the point or that have
	 * none, in row order. */
	void collectRowsAt (int32 count, const UPoint& where, std::vector<int32>& out);
	/** The rows (of the count) whose rectangle meets the area or that have
	 * none, in row order. */
	void collectRowsIn (int32 count, const URect& area, std::vector<int32>& out);
	std::vector<int32> drawnRows; ///< scratch of drawEvents
	const EventRow& currentEventRow (int32 index, MEditContext* context);
	/** Hands every event of the context's event iterator to visit. */
	template <typename Visit> void visitEvents (MEditContext* context, Visit&& visit);
	IPtr<UScale> contextRows; ///< the range's rows without a vertical scale

	/** The rows of a range selection: the vertical scale, else the rows of
	 * the view's contexts (brought up to date), else none. */
	UScale* rangeRowLayout ();
	int32 selectToolOption = 0;
	/** Bit 0: the selection grows to the right; bit 1: that direction holds. */
	uint8 navigationState = 0;

	bool editable (MEvent* event) const;
	/** editable of the row's k-th event, reading the root it keeps. */
	static bool editableInRow (const EventRow& row, size_t k);
	/** Whether a context takes part in a hit test of the current tool. */
	bool takesPart (MEditContext* context, bool selectTool) const;
	void locateToSelection ();
	/** An object selection's part of a change: the selection-shown flag set
	 * as given and its rectangle redrawn; false for a range selection. */
	bool redrawObjectSelection (GSelection* which, bool shown);
};

/** The info view of the view's time edit controller when open (none yet). */
UView* getOpenInfoView (MTimeView* view);
