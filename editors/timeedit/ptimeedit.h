// Time editing: the unit controllers that edit a project along time, the
// time edit controller of an editor window and its frame, and the time
// overview. The scale is editors/timeedit/ptimescale.h, the time view base
// editors/timeedit/ptimeview.h.
//
// The controller holds what its scale and time views ask of it: the visible
// range and zooming around an anchor, the deferred refresh of a zoom
// gesture, the cursor and mouse-line pixels it hands its units, the mouse
// time, the snap switch and snapper, the horizontal scroll value, and the
// idle step that gives every time view its desktop tick. The project window
// uses its "Show Info", "Show Status" and "Show Overview" values, its
// auto-scroll value, its ruler and scroll strip areas and the document
// window it builds with the overview and status view. Main thread only.
#pragma once

#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "framework/edit/geditcontroller.h"
#include "ui/views/uview.h"

class GActionProcessor;
class MEditContext;
class MEvent;
class MRoot;
class TTimeValue;
class UScrollValue;
class UScrollView;
class UValue;

/** The snapper of the project window's editor: the base snapper with its
 * mode value (owned). */
class PSnapper : public PTimeSnapper
{
public:
	DECLARE_CMCLASS (PSnapper, PTimeSnapper)

	explicit PSnapper (GEditUnitController* unit = nullptr);
	PSnapper (const PSnapper& other);
	~PSnapper () override;

	UValue* getModeValue () const override { return modeValue; }

private:
	UValue* modeValue = nullptr;
};

/** The range selection tool: mode 0 selects ranges on tracks, mode 1 over
 * all tracks. */
class PRangeSelectTool : public GTool
{
public:
	DECLARE_CMCLASS (PRangeSelectTool, GTool)
	PRangeSelectTool () : GTool ("Range Tool", 2) {}
	PRangeSelectTool (const PRangeSelectTool& other) = default;
};

/** The base of the time editors' unit controllers: it keeps the time
 * views of its unit in step with the time edit controller's scale, cursor
 * and mouse line. */
class PEditUnitController : public GEditUnitController
{
public:
	DECLARE_CMCLASS (PEditUnitController, GEditUnitController)

	PEditUnitController () = default;
	PEditUnitController (const PEditUnitController& other) = default;

	/** The base handler: nothing handled (0). */
	int32 handleControllerMessage (FMessage* message) override { return 0; }
	/** The time conversion of the base: the times unchanged; true. */
	virtual bool getContextOrigin (double& start, double& end) { return true; }
	/** A change of a time scale reaches every time view, which redraws. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Watches the view; a viewer joins the unit. A time view of a time edit
	 * controller fits its width to the scale, takes the controller's cursor
	 * and mouse-line pixels and shows its cursor. */
	void addView (UView* view);
	/** The time the unit focuses on; false here. */
	virtual bool getFocusTime (TTime& time) { return false; }
	/** Every time view of the unit moves its cursor (its mouse line). */
	void placeCursors (int32 x, bool redraw);
	void placeMouseLines (int32 x, bool redraw);
	void showMouseLines (bool show);
	/** Every time view fits its width; one that changed takes the
	 * controller's pixels (and redraws when asked). */
	void updateCursors (bool redraw);
	/** Every view takes the controller's cursor pixel, hears "Update Times"
	 * and redraws. */
	void updateTimes ();
	/** Hands the desktop tick to every time view of the unit. */
	void notifyTimeViews (int32 now);
};
/** A unit controller that edits a project through edit contexts (one
 * reference each). */
class MEditUnitController : public PEditUnitController
{
public:
	DECLARE_CMCLASS (MEditUnitController, PEditUnitController)

	MEditUnitController () = default;
	/** On one context (a reference of its own). */
	explicit MEditUnitController (MEditContext* context);
	MEditUnitController (const MEditUnitController& other);
	~MEditUnitController () override;

	void addEditContext (MEditContext* context);
	int32 countEditContexts () const { return (int32)contexts.size (); }
	MEditContext* getEditContext (int32 index) const;
	/** The project root the first context edits, or null. */
	MRoot* getContextRoot () const;

private:
	std::vector<MEditContext*> contexts;
};

/** The controller of a time editor window: its time scale (owned, the
 * controller its owner and dependent), the action processor of what it
 * edits (one reference), its snapper and snap switch (one reference each),
 * the horizontal scroll value and the mouse-time value (owned). It is an
 * idle client of the user-interface controller while it lives. */
class PTimeEditController : public GEditController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeEditController, GEditController)

	enum ControllerFlags : int32
	{
		kBusy = 0x1,                  ///< the controller is changing the zoom or the visible range
		kScrollMode = 0x2,            ///< auto scroll keeps no margin
		kTransportIndependent = 0x4,  ///< not driven by the transport; cursor at 0
		kZoomGesture = 0x80,          ///< a zoom gesture is running
		kRefreshDuringZoom = 0x100,   ///< a refresh is due while the gesture runs
		kRefreshAfterZoom = 0x200,    ///< a refresh is due after a zoom
	};
	enum Tags : int32
	{
		kHorizontalScrollTag = 1000,
		kMouseTimeTag = 1500,
	};

	PTimeEditController ();
	~PTimeEditController () override;

	PTimeScale* getTimeScale () const { return timeScale; }
	GActionProcessor* getActionProcessor () const { return actionProcessor; }
	void setActionProcessor (GActionProcessor* processor);
	PTimeSnapper* getSnapper () const { return snapper; }
	void setSnapper (PTimeSnapper* value);
	/** The snap switch ("SnapOnOff"): set by the editor that owns a snapper. */
	UValue* getSnapSwitch () const { return snapSwitch; }
	void setSnapSwitch (UValue* value);
	/** The snap switch exists and is on. */
	bool isSnapOn () const;
	bool hasZoomLocate () const { return zoomLocate; }
	void setZoomLocate (bool on) { zoomLocate = on; }

	int32 getControllerFlags () const { return controllerFlags; }
	void setControllerFlag (int32 flag, bool on)
	{
		controllerFlags = on ? (controllerFlags | flag) : (controllerFlags & ~flag);
	}
	bool isTransportIndependent () const { return (controllerFlags & kTransportIndependent) != 0; }
	void setScrollMode (bool on) { setControllerFlag (kScrollMode, on); }
	bool isScrollMode () const { return (controllerFlags & kScrollMode) != 0; }

	/** The ruler area (the caller's reference) for the rect with the ruler
	 * options; the first one made becomes the main view. */
	virtual UView* createRulerArea (const URect& rect, int32 options);
	/** The horizontal scroll strip (the caller's reference) for the rect. */
	virtual UView* createScrollStrip (const URect& rect);
	/** The view the editor shows along time (the ruler), borrowed; or null. */
	UView* getMainView () const { return mainView.get (); }
	/** The scale's range is that of what the editor shows; the base keeps it. */
	virtual void refreshTimeRange () {}

	//--- Visible range and zoom
	/** The scroll position in scale pixels (tag 1000, maximum 1000000). */
	UScrollValue* getHorizontalScrollValue () const { return horizontalScroll; }
	/** The scroll view that holds the main view, else the first that holds
	 * a view of a unit; null without one. */
	UScrollView* findScrollView () const;
	/** The times at the left and right edge of the scroll view's visible
	 * area; false without a scroll view. */
	virtual bool getVisibleRange (TTime& left, TTime& right);
	/** Zooms and scrolls so that left to right fills the visible width
	 * (moved apart by a twentieth each with addMargin, kept inside the
	 * scale's range); false without a scroll view or for an empty range. */
	virtual bool setVisibleRange (const TTime& left, const TTime& right, bool notify, bool addMargin, int32 hookMode);
	/** The new zoom around the anchor: centred, else the anchor keeps its
	 * screen position. An anchor outside the visible range becomes its
	 * middle unless it is kept. True. */
	virtual bool zoomAround (const TTime& anchor, bool notify, bool centre, bool hookFlag, bool keepAnchor,
	                         double unitsPerPixel);
	bool zoomAroundByFactor (const TTime& anchor, bool notify, bool centre, bool hookFlag, double factor);
	/** Centred on the mouse time while it is enabled, else a unit's focus
	 * time, else the cursor time. */
	virtual bool zoomTo (bool notify, int32 hookFlag, double unitsPerPixel);
	/** A zoom gesture starts or ends; its end refreshes the units when a
	 * refresh became due meanwhile. */
	virtual void setZooming (bool on);
	virtual bool isZooming () const;
	/** A refresh of the units: during a gesture at most every 300 ms, else
	 * 200 ms after the last zoom. */
	void requestRefresh ();
	/** The scale's range from the editor, the units' time views fitted. */
	virtual void layoutChanged (bool notify);
	/** Every unit's views brought up to date with the visible range. */
	void updateAllUnits ();

	//--- Cursor and mouse line
	const TTime& getCursorTime () const { return cursorTime; }
	int32 getCursorPixel () const { return cursorPixel; }
	int32 getMouseLinePixel () const { return mouseLinePixel; }
	/** The mouse time of the editor (tag 1500, disabled at first). */
	TTimeValue* getMouseTimeValue () const { return mouseTime; }
	bool isMouseTimeEnabled () const;
	void getMouseTime (TTime& time) const;
	/** Moves the mouse line of every unit to the time's pixel (nothing
	 * when the pixel is the same). */
	void setMouseTime (const TTime& time);
	/** The cursor of every unit at the time's pixel; nothing when the pixel
	 * is the same, unless forced. */
	virtual void setPosition (const TTime& time, bool force);

	//--- Idle step
	/** Every time view hears the tick; a deferred refresh becomes due. */
	virtual void idle (int32 now);
	/** "Idle" runs the idle step with the controller's tick. */
	int32 handleMessage (FMessage* message) override;
	/** A change of the scale goes to every unit; the scroll value's change
	 * redraws the units. */
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	PTimeScale* timeScale = nullptr;
	GActionProcessor* actionProcessor = nullptr;
	PTimeSnapper* snapper = nullptr;
	UValue* snapSwitch = nullptr;
	GuardPtr<UView> mainView;
	bool zoomLocate = false;
	int32 controllerFlags = 0;
	int32 cursorPixel = -1000;
	TTime cursorTime;
	int32 mouseLinePixel = -1000;
	TTimeValue* mouseTime = nullptr;
	UScrollValue* horizontalScroll = nullptr;
	bool idleClient = false;

	/** The units that are time edit units, in order. */
	template <class F> void forEachUnit (F f) const;
	/** The collected updates of the controller's window: started here
	 * (answers true) unless it collected already. */
	bool beginCollecting ();
	void endCollecting (bool started, bool redraw);
	/** The end of a zoom or range change: the changes delivered (notify),
	 * the collected updates ended, the busy mark cleared, the tick kept. */
	void finishZoom (bool started, bool notify);
	void refreshUnits ();
};

/** The time edit controller of a project: it edits a root (borrowed). */
class MTimeEditController : public PTimeEditController
{
public:
	DECLARE_ABSTRACT_CMCLASS (MTimeEditController, PTimeEditController)

	enum Tags : int32
	{
		kShowOverviewTag = 1501,
		kShowStatusTag = 1502,
		kShowInfoTag = 20000,
	};
	enum Flags : int32
	{
		kEmbedded = 0x4, ///< an editor embedded in another window (the live main window's)
	};

	explicit MTimeEditController (MRoot* root = nullptr);
	~MTimeEditController () override;

	MRoot* getRoot () const { return root; }
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	/** "Show Info", "Show Status" and "Show Overview": made on demand, their
	 * state read from the main unit's settings group (on when absent for
	 * the info line, off for the others). Owned. */
	UValue* getShowInfo ();
	UValue* getShowStatus ();
	UValue* getShowOverview ();
	UValue* getAutoScroll ();
	UValue* getSnapOnOff ();

	/** The overview frame when one was made; borrowed (the view tree owns it). */
	UView* getOverviewFrame () const { return overviewFrame.get (); }
	/** The status view when one was made; borrowed. */
	UView* getStatusView () const { return statusView.get (); }

	/** The scale follows the root: from 0 to the root's length. */
	void refreshTimeRange () override;
	/** The main unit's content over the rect, with the status view above and
	 * the overview (of the skin define "overview.h", 38 pixels) below it
	 * while their values are on. */
	UWindow* buildDocumentWindow (const URect& rect) override;

	UValue* findValue (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UValue* makeSwitch (UValue*& slot, const char8* key, int32 tag, bool defaultOn);

	MRoot* root = nullptr;
	int32 flags = 0;
	UValue* showInfo = nullptr;
	UValue* showStatus = nullptr;
	UValue* showOverview = nullptr;
	UValue* autoScroll = nullptr;
	UValue* snapOnOff = nullptr;
	GuardPtr<UView> overviewFrame;
	GuardPtr<UView> statusView;
};

/** The frame of a time editor: the content of the unit controller (borrowed). */
class PTimeEditFrame : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeEditFrame, UView)
	PTimeEditFrame (const URect& rect, GEditUnitController* unit) : UView (rect), unit (unit) {}
	GEditUnitController* getUnitController () const { return unit; }

private:
	GEditUnitController* unit = nullptr;
};

/** A time view over the whole project of an editor (borrowed). */
class PTimeOverview : public PTimeView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeOverview, PTimeView)
	PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale);

	PTimeEditController* getOverviewController () const { return editController; }
	/** The scale spans the project: 0 to the root's length. */
	virtual void fitToProject ();
	/** The root the editor edits, or null. */
	MRoot* getProjectRoot () const;

private:
	PTimeEditController* editController = nullptr;
};

/** The global snap-to-zero-crossing switch of the audio editors (a check
 * value made on first use, kept to the end). */
UValue* getSnapToZeroCrossing ();
