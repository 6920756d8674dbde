// The time view base: the viewer with a horizontal time axis from which the
// time-based views derive (event views, rulers, the overview, the track
// views). It maps x to time through the editor's shared time scale, may
// map rows to y through a vertical scale with its own zoom, fills its
// background, draws the time grid and the range selection, shows the
// transport position cursor (an overlay, PCursor) and the mouse-position
// line, scrolls and zooms by wheel, snaps times and points, selects the
// objects under the cursor as it moves (throttled) and interprets the
// vertical zoom and navigation commands.
//
// The three process-wide preferences of time views live here: "Auto Select
// Events under Cursor", "Cursor Width" and "Locate When Clicked in Empty
// Space", and the time-view grid option.
//
// Main thread only.
#pragma once

#include "framework/edit/gviewer.h"
#include "model/data/irangeselectionview.h"
#include "transport/time/ttime.h"
#include "ui/graphics/ubrush.h"

class FMessage;
class GManipulator;
class PCursor;
class PTimeEditController;
class PTimeScale;
class PTimeSnapper;
class UDrawPort;
class UScale;
class UValue;
class UZoomValue;

class PTimeView : public GViewer, public IRangeSelectionView
{
public:
	DECLARE_CMCLASS (PTimeView, GViewer)

	/** Bits of the viewer flag word. */
	enum TimeViewFlags : int32
	{
		kAutoSelects = 0x8,     ///< takes part in the automatic selection under the cursor
		kCursorShown = 0x10,    ///< the position cursor is shown
		kObjectsSettled = 0x20, ///< cleared while an object selection changes
		kMouseLineShown = 0x40, ///< the mouse-position line is shown
		kMouseLineFixed = 0x80, ///< pointer moves leave the mouse line alone
		kInfoDue = 0x100,       ///< an info-display update is due
		kAutoSelectDue = 0x200, ///< an automatic selection under the cursor is due
		kAnalysisDue = 0x400,   ///< an "AnalyseDisplay" message is due
		kAnalyses = 0x800,      ///< the view sends "AnalyseDisplay" messages
	};
	/** Milliseconds between two automatic selections (and analyses). */
	static constexpr int32 kThrottleMs = 61;
	static constexpr int32 kNoPixel = -100000;

	explicit PTimeView (const URect& frame = URect ());
	PTimeView (const PTimeView& other);
	~PTimeView () override;

	//--- CmObject, UView, GViewer
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	UBrush* getBackground () const override { return const_cast<UBrush*> (&background); }
	bool onMouseMove (const UPoint& where) override;
	void desktopNotify (const int32& nowMs) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	void setEditController (GEditUnitController* controller) override;
	void selectionWillChange (GSelection* selection) override;
	void selectionDidChange (GSelection* selection) override;
	bool snapPoint (UPoint& where, GManipulator* manipulator) override;
	/** A range selection's rectangle (empty for an empty one); false for
	 * other selections. Null means the view's own selection. */
	bool getSelectionRect (GSelection* selection, URect& out) override;

	//--- Time view operations
	virtual bool snapManipulationPoint (UPoint& where, GManipulator* manipulator);
	virtual UScale* getVerticalScale () const { return verticalScale; }
	/** A y between the range's rows, in space that shows no row: the row
	 * below the gap. None here: every y is on a row. */
	virtual bool getRangeRowGap (int32 /*y*/, int32& /*rowBelow*/) { return false; }
	/** Counted; the view becomes its dependent and owner view. True. */
	virtual bool setVerticalScale (UScale* scale);
	virtual UZoomValue* getVerticalZoomValue () const;
	virtual PTimeScale* getTimeScale () const { return timeScale; }
	/** Counted. True. */
	virtual bool setTimeScale (PTimeScale* scale);
	/** The scale never zooms out beyond the view; the view as wide as the
	 * scale's range. True when its width changed. */
	virtual bool fitScaleToWidth ();
	/** The grid in the grid style while the time-view grid option is on. */
	virtual bool drawTimeGrid (UDrawPort& port, const URect& rect);
	virtual bool drawBackground (UDrawPort& port, const URect& rect) { return true; }
	virtual bool drawRangeSelection (UDrawPort& port, const URect& rect);
	/** Copies the brush; the view keeps it instead of its scheme's. */
	virtual void setBackgroundBrush (const UBrush& brush)
	{
		background = brush;
		ownBackground = true;
	}
	virtual void showCursor (bool show);
	virtual void setCursorPixel (int32 x, bool redraw);
	virtual void placeCursor (const URect& update, int32 x);
	virtual void showMouseLine (bool show);
	virtual void setMouseLinePixel (int32 x, bool redraw);
	/** The vertical extent of the mouse line: the view's height here. */
	virtual void getLineExtent (int32& top, int32& bottom);
	virtual void drawSelectionInRect (const URect& rect, int32 x);
	/** Selects the objects in the column x, unless they are the selection. */
	virtual void selectObjectsAt (int32 x);
	virtual const UColor& getDefaultColor ();
	virtual void updateInfoDisplay () {}
	/** The info line is refreshed at the next tick. */
	void requestInfoUpdate () { setViewerFlag (kInfoDue, true); }
	virtual bool isSnapOn ();
	virtual PTimeSnapper* getSnapper ();
	/** The scale's quantize step in the time's own domain; false for 0. */
	virtual bool getSnapStep (TTime& time);
	virtual bool querySnapStep (TTime& time) { return getSnapStep (time); }
	virtual bool snapTime (TTime& time, int32 y, CmObject* dragData, int32 mode);
	/** y becomes the top of its row of the vertical scale. */
	virtual bool snapVertical (int32& y, CmObject* dragData);
	virtual bool snapTimeToGrid (TTime& time, int32 mode);
	/** The span gets 20 pixels of margin above and below. */
	virtual bool zoomVerticallyToSpan (int32 top, int32 bottom);
	virtual bool applyVerticalScale (CmObject* scale);
	/** A new scale (the caller's) of the vertical zoom and scroll position. */
	virtual bool createVerticalScale (UScale*& out);
	virtual bool getSelectionBounds (URect& out);
	virtual bool setSelectionBounds (const URect& rect);
	virtual bool collectObjectsInRangeSelection (CmContainer& list);
	/** The owning edit controller when it is a time edit controller. */
	virtual PTimeEditController* getTimeEditController () const;
	virtual bool isSnapActiveFor (CmObject* manipulator);
	virtual void finishAutoSelection ();

	//--- IRangeSelectionView
	bool rangeTimeToPixel (const TTime& time, int32& x) const override;
	bool rangePixelToTime (int32 x, TTime& time) const override;
	bool rangeScaleStart (TTime& start) const override;
	int32 rangeViewHeight () const override { return getHeight (); }
	int32 rangeViewWidth () const override { return getWidth (); }
	void rangeSelectionPainted (const URect& rect) override { setSelectionBounds (rect); }
	bool rangeVisibleRect (URect& out) const override;
	void rangeRedraw (const URect& rect) override { redrawRect (rect); }
	void rangeInvalidate (const URect& rect) override { invalidateRect (rect); }
	bool rangeCollect (CmContainer& list) override { return collectObjectsInRangeSelection (list); }
	FStringIDAttributeList* rangeAttributes () override { return this; }
	/** The current tool is a range tool that shows its range B. */
	bool rangeShowsSecond () const override;
	void rangeSelectionSettled (PRangeSelection* selection) override { rangeSelectionChanged (selection); }
	/** With a time edit controller that follows the transport. */
	void rangeFollowCycle (const TTime& start, const TTime& end) override;
	/** The hook for a settled range selection: nothing here. */
	virtual void rangeSelectionChanged (PRangeSelection* selection) {}
	/** A range tool replaced by another keeps its range in the view's
	 * attributes (the next range selection starts from it). */
	void setTool (GTool* tool) override;

	//--- Further operations
	/** Before a range edge is dragged: the snapper's reference offset. */
	void prepareEdgeSnap (bool atEnd, const UPoint& where);
	/** "Wheel": plain (axis 0 or 1 without Shift or Command) and its
	 * distance; false without a message. */
	static bool readWheel (FMessage* message, bool& plain, double& distance);

	int32 getGridStyle () const { return gridStyle; }
	void setGridStyle (int32 style) { gridStyle = style; }
	int32 getCursorPixel () const { return cursorPixel; }
	int32 getMouseLinePixel () const { return mouseLinePixel; }
	PCursor* getCursor () const { return cursor; }
	const URect& getStoredSelectionBounds () const { return selectionBounds; }

	//--- Process-wide settings
	/** 1 to 4 pixels (2). */
	static int32 getCursorWidth ();
	/** Held within 1 to 4; a change redraws every time view. */
	static void setCursorWidth (int32 width);
	static bool isAutoSelectUnderCursor ();
	static void setAutoSelectUnderCursor (bool on);
	static bool isLocateOnEmptyClick ();
	static void setLocateOnEmptyClick (bool on);
	/** Option 1 of the time-view option word: the time grid is drawn. */
	static bool isTimeGridShown ();
	static void setTimeGridShown (bool on);
	/** Every setting back to its default (tests, a new application). */
	static void resetSettings ();
	/** The three preferences (the start-up hook "PTimeView"); true. */
	static bool registerPreferences ();
	/** Direction 0 reads the cursor width into the value, 1 applies it. */
	static void cursorWidthChanged (UValue* value, int32 direction);

protected:
	int32 gridStyle = 1;
	PTimeScale* timeScale = nullptr; ///< counted
	UScale* verticalScale = nullptr; ///< counted, observed
	URect selectionBounds;
	UBrush background;
	bool ownBackground = false; ///< set by setBackgroundBrush: not the scheme's
	int32 cursorPixel = kNoPixel;
	int32 mouseLinePixel = kNoPixel;
	PCursor* cursor = nullptr; ///< owned
	uint64 auxiliaryWord = 0;
	uint32 lastAutoSelectTick = 0;
	uint32 lastAnalysisTick = 0;
	CmObject* auxiliaryObject = nullptr; ///< counted

	bool hasViewerFlag (int32 bit) const { return (viewerFlags & bit) != 0; }
	void setViewerFlag (int32 bit, bool on) { viewerFlags = on ? (viewerFlags | bit) : (viewerFlags & ~bit); }
	/** The strip from x - w/2 to x + (w + 1)/2 over top..bottom. */
	static URect cursorStrip (int32 x, int32 top, int32 bottom);
	/** The strip from x - 5 to x + 5 over the visible height, clipped;
	 * redrawn unless empty. */
	void redrawLineStrip (int32 x);
	/** Before (done false) and after a change of the selection: the range's
	 * shading or the settled mark, and the selection's area redrawn. */
	void selectionChanging (GSelection* selection, bool done);
	int32 handleWheel (FMessage* message);
	int32 interpretCommand (FMessage* message, bool perform);
	/** Brush 22 of the view's scheme, unless a brush was set. */
	void takeSchemeBackground ();
	/** The first direct child that is a time view, or null. */
	PTimeView* firstTimeViewChild () const;
};
