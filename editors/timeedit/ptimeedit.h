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

#include "editors/timeedit/prangeselecttool.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "editors/timeedit/pzoomhistory.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gviewer.h"
#include "transport/itransport.h"
#include "transport/tgtransport.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/views/uview.h"

#include <atomic>
#include <vector>

class FDefaults;
class GAction;
class GCommandManager;
struct GCommandRecord;
class GActionProcessor;
class CmContainer;
class MEditContext;
class String;
class PTimeEditController;
class PTimeScaleView;
class UIntValue;
class MContext;
class MEvent;
class MRoot;
class TTimeValue;
class UScrollValue;
class UScrollView;
class UValue;
class UWindow;

/** The snapper of the project window's editor: eight snap modes that
 * combine the time grid, the edges of the events of the unit's event time
 * view and the position cursor, each candidate taken only within 20 pixels.
 * Its mode value (owned, tag 1000, only with an owner) lists the modes by
 * name; a change sets the scale's grid flag. Main thread only. */
class PSnapper : public PTimeSnapper
{
public:
	DECLARE_CMCLASS (PSnapper, PTimeSnapper)

	enum Mode : int32
	{
		kGrid,
		kGridRelative,
		kEvents,
		kShuffle,
		kMagneticCursor,
		kGridCursor,
		kEventsCursor,
		kGridEventsCursor,
		kModeCount
	};
	static constexpr int32 kModeTag = 1000;
	/** A candidate is taken within this many pixels (both ends included). */
	static constexpr int32 kSnapPixels = 20;

	explicit PSnapper (GEditUnitController* unit = nullptr);
	PSnapper (const PSnapper& other);
	~PSnapper () override;

	/** The untranslated name of a mode ("Grid" ... "Events + Grid +
	 * Cursor"), null outside. */
	static const char8* modeName (int32 mode);
	int32 getMode () const;

	void updateFrom (CmObject* sender, int32 message) override;
	/** The integer "Mode". */
	bool storeAttributes (FAttributes& attributes) override;
	/** "Mode" when present, held within the modes. */
	bool loadAttributes (FAttributes& attributes) override;
	bool snapTime (TTime& time, CmObject* dragData, int32 mode) override;
	bool snapPixel (int32& x, CmObject* dragData) override;
	bool isSnapSuppressed () override;
	/** The snap-to-zero-crossing switch is on. */
	bool isSnapActive (CmObject* dragData) override;
	void setReferenceTime (const TTime& time) override;
	void clearReferenceOffset () override { referenceOffset.setValue (0.); }
	UValue* getModeValue () const override { return modeValue; }

private:
	UValue* modeValue = nullptr;
	TTime referenceOffset;

	PTimeEditController* controller () const;
	/** The event time view: the main view when it is one, else the first
	 * of the unit's views. */
	class MTimeView* eventView () const;
	/** What one snap asks again and again, found once: the controller, its
	 * scale, the event view and the pixel of the time snapped. */
	struct SnapStep;
	/** Whether the candidate (seconds) lies within the snap distance of the
	 * time snapped. */
	bool passes (SnapStep& step, double candidate) const;
	bool eventCandidate (const SnapStep& step, CmObject* dragData, double& out) const;
	double cursorCandidate (const SnapStep& step, CmObject* dragData) const;
	static bool draggedLength (class MTimeView* view, CmObject* dragData, double& length);
	static void gridSnap (const SnapStep& step, TTime& time, int32 mode);
	void applyGridFlag ();
};

/** The base of the time editors' unit controllers: it keeps the time
 * views of its unit in step with the time edit controller's scale, cursor
 * and mouse line, publishes "editingMode" and "nudge" to skins, and builds
 * the unit's views (the ruler of a skin node "TimeScale", the scroll area of
 * a time view). Its views are borrowed. */
class PEditUnitController : public GEditUnitController
{
public:
	DECLARE_CMCLASS (PEditUnitController, GEditUnitController)

	enum UnitFlags : int32
	{
		kUnitFlag1 = 0x1,  ///< the unit keeps the scale's option 1 clear
		kOwnFrame = 0x2,   ///< the unit's content goes into the editor's frame (ruler and strip around it)
		kNoActivate = 0x4, ///< the unit may not be activated
	};
	enum Tags : int32
	{
		kEditingModeTag = 1005,
	};
	/** Bits of addTimeView. */
	enum TimeViewFlags : int32
	{
		kVerticalBar = 0x1,
		kVerticalZoom = 0x2,
		kShortZoom = 0x4,
		kFixedSize = 0x8,
		kNoScreenCopy = 0x10,
	};

	PEditUnitController ();
	/** The base's copy, the flags, the edit mode and the same editing-mode
	 * value (a reference of its own). */
	PEditUnitController (const PEditUnitController& other);
	~PEditUnitController () override;

	int32 getUnitFlags () const { return unitFlags; }
	void setUnitFlags (int32 bits) { unitFlags = bits; }
	int32 getEditMode () const { return editMode; }
	UValue* getEditingModeValue () const { return editingMode; }

	/** The base handler: nothing handled (0). */
	int32 handleControllerMessage (FMessage* message) override;
	/** "Editor Broadcast" answers 2 without reaching the views. */
	int32 handleMessage (FMessage* message) override;
	/** The time conversion of the base: the times unchanged; true. */
	virtual bool getContextOrigin (double& start, double& end) { return true; }
	/** A change of a time scale reaches every time view, which redraws; the
	 * editing-mode value sets the edit mode. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "editingMode", else the base. */
	UValue* findValue (const char8* name) override;
	/** "nudge": the process-wide nudge controller when there is one. */
	FUnknown* getObject (const char8* name) override;
	/** False with kNoActivate, else as the base. */
	bool activate () override;
	bool canActivate () const { return (unitFlags & kNoActivate) == 0; }
	/** The ruler of a skin node "TimeScale"; other nodes go to the base. */
	UView* createCustomView (const char8* name, CmObject* element) override;

	//--- What the time edit controller asks of its units (defaults here)
	virtual UView* createFrame (const URect& rect, int32 leftInset, int32 rightEdge) { return nullptr; }
	virtual UView* createTopLeftView (const URect& rect) { return nullptr; }
	virtual UView* createBottomLeftView (const URect& rect) { return nullptr; }
	virtual UView* createTopRightView (const URect& rect) { return nullptr; }
	virtual UView* createBottomRightView (const URect& rect) { return nullptr; }
	virtual UView* createPane (const URect& rect, bool& alwaysShow) { return nullptr; }
	virtual UView* createInfoView (const URect& rect) { return nullptr; }
	/** The view's selection changed since its last pass (its info line is
	 * due); nothing here. */
	virtual void selectionInfoDue (PTimeView* view) {}
	using GEditUnitController::createStatusView;
	virtual UView* createStatusView (const URect& rect) { return nullptr; }
	virtual int32 getLeftColumnWidth () { return 0; }
	virtual int32 getRightColumnWidth () { return 0; }
	virtual int32 reservedHook () { return 100; }
	/** Keeps the unit's time area aligned when another unit's insets moved. */
	virtual void shiftWorkArea (int32 left, int32 right);
	/** 0 and false: no content. */
	virtual bool getContentStart (TTime& time);
	/** 10 s and false. */
	virtual bool getContentEnd (TTime& time);
	/** The time the unit focuses on; false here. */
	virtual bool getFocusTime (TTime& time) { return false; }
	/** Where the cursor should go; false here (it stays). */
	virtual bool getPreferredPosition (TTime& time) { return false; }
	/** Every time view fits its width and takes the controller's pixels;
	 * its position line is placed again whatever changed (a zoom, a new
	 * start or width); a refitted view redraws whole when asked. The one
	 * place that moves the line after a re-layout. */
	virtual void updateCursors (bool redraw);
	virtual bool hasUnitTime () { return false; }
	virtual bool ignoresUnitTime () { return false; }
	virtual bool toUnitTime (const TTime& time, TTime& out);
	virtual bool fromUnitTime (const TTime& time, TTime& out);
	virtual void setEditMode (int32 mode) { editMode = mode; }

	/** Watches the view; a viewer joins the unit. A time view of a time edit
	 * controller fits its width to the scale, takes the controller's cursor
	 * and mouse-line pixels and shows its cursor. */
	void addView (UView* view);
	/** Every time view of the unit moves its cursor (its mouse line). */
	void placeCursors (int32 x, bool redraw);
	void placeMouseLines (int32 x, bool redraw);
	void showMouseLines (bool show);
	/** Every view takes the controller's cursor pixel, hears "Update Times"
	 * and redraws. */
	void updateTimes ();
	/** Hands the desktop tick to every time view of the unit. */
	void notifyTimeViews (int32 now);
	/** The scroll area of a time view in the frame (bits of TimeViewFlags):
	 * a scroll view around it, bound to the controller's scroll value, and
	 * the vertical zoom slider when asked. The scroll view, or null. */
	UScrollView* addTimeView (UView* frame, PTimeView* timeView, const URect& rect, int32 flags);

protected:
	int32 unitFlags = 0;
	int32 editMode = 0;
	UIntValue* editingMode = nullptr; ///< owned, shared by copies
};
/** The value of a unit controller's context list ("contextList"): its
 * index is the current context, its range follows the list (0 to the count
 * less one) and its text is the node name of the container event of the
 * context at the index. The list is borrowed from its unit controller. */
class MContextListValue : public UIntValue
{
public:
	DECLARE_CMCLASS (MContextListValue, UIntValue)

	explicit MContextListValue (const std::vector<MEditContext*>* list = nullptr);
	/** Shares the list. */
	MContextListValue (const MContextListValue& other) = default;

	/** The number of contexts less one (0 without a list). */
	int32 getMax () override;
	/** Constrained to the list's range. */
	void setValue (int32 value) override;
	/** The container's node name; empty without such a context. */
	void toString (String& text) override;

private:
	const std::vector<MEditContext*>* list = nullptr;
};

/** The controller of one edit unit of an editor window: it holds the edit
 * contexts the editor edits (one reference each, in every constructor),
 * keeps its time views' edit units and its owning time edit controller's
 * list in step with them, publishes the context list ("contextList") and
 * the switch to edit the active context only ("editActiveOnly"), and
 * answers the ranges the owner zooms to. Main thread only. */
class MEditUnitController : public PEditUnitController
{
public:
	DECLARE_CMCLASS (MEditUnitController, PEditUnitController)

	MEditUnitController ();
	/** On one context (ignored when null). */
	explicit MEditUnitController (MEditContext* context);
	/** On every edit context the container iterates, in order. */
	explicit MEditUnitController (const CmContainer& contexts);
	/** The base and the same contexts (references of its own); the values
	 * and the event object are made anew on request, never shared. */
	MEditUnitController (const MEditUnitController& other);
	~MEditUnitController () override;

	//--- Contexts
	/** Appends everywhere (the owner, the list, every time view); false for
	 * null or a context held already. */
	bool addContext (MEditContext* context);
	/** Takes the context out everywhere. The context-list value keeps
	 * pointing at the same current context: removing one at or before its
	 * index moves it back and announces a change. False when not held. */
	bool removeContext (MEditContext* context);
	/** In front of the context at the index (appended without one); the
	 * context-list value moves on with the current context. */
	bool insertContext (int32 index, MEditContext* context);
	/** The context becomes current: the context-list value's index and every
	 * time view that holds it. */
	void setCurrentContext (MEditContext* context);
	/** All but the current one (from the last on), then the current one. */
	void removeAllContexts ();
	/** Adds, then removes (the first remaining context becoming current when
	 * the current one goes) inside one batch of window updates; false when
	 * both are empty. */
	bool replaceContexts (const std::vector<MEditContext*>& removed, const std::vector<MEditContext*>& added);
	/** Drops the contexts whose container event is locked or left the
	 * project; closes the editor when none is left. True when the contexts
	 * changed (or the editor closes). */
	virtual bool validateContexts ();
	/** A hook with the contexts validateContexts is about to add. */
	virtual void contextsAdded (std::vector<MEditContext*>& contexts) {}
	const std::vector<MEditContext*>& getContextList () const { return contexts; }
	int32 countContexts () const { return (int32)contexts.size (); }
	MEditContext* getContextAt (int32 index) const;
	/** The current context of the active time view, else the first context. */
	MEditContext* getCurrentContext () const;
	/** The owning time edit controller's root, else the root of the active
	 * time view's unit, else of the first context; null without one. */
	MRoot* getContextRoot () const;
	int32 countEditContexts () const { return countContexts (); }
	MEditContext* getEditContext (int32 index) const { return getContextAt (index); }

	//--- Values and objects
	/** "contextList" and "editActiveOnly" (made on first request), else the base. */
	UValue* findValue (const char8* name) override;
	/** "event": the event object; else the base. */
	FUnknown* getObject (const char8* name) override;
	void setEventObject (FUnknown* object);
	UValue* getContextListValue ();
	UValue* getEditActiveOnlyValue ();
	/** The context-list value selects the active view's context; the switch
	 * reaches every time view's unit. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "EditActiveContextOnly" while the unit has no owning controller (the
	 * owner keeps it otherwise), written only when on. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- Ranges and the window
	/** The current context's range in its own domain; false without one. */
	virtual bool getEventRange (TTime& start, TTime& end);
	/** The earliest start and latest end of the time views' selections. */
	bool getSelectionRange (TTime& start, TTime& end);
	/** 0 and true. */
	virtual bool getDataStart (TTime& time);
	/** The root's end (start plus length); true also without a root. */
	virtual bool getDataEnd (TTime& time);
	/** Whether the object concerns this unit (for the history filter); false here. */
	virtual bool isShowing (CmObject* object) { return false; }
	/** Where the cursor belongs when it lies outside the current context
	 * (the middle of the context, in its domain) while the context is at
	 * least partly in view; false otherwise (the cursor stays). */
	bool getPreferredPosition (TTime& time) override;
	/** The place of a context among the unit's in project order: before
	 * the first on the same track starting later or on a later track. */
	int32 getInsertIndex (MEditContext* context) const;
	/** Contexts on the selected events of the class (at most maximum when
	 * above 0; locked containers and events outside their context passed
	 * over) replace those on other events. False when none is selected. */
	bool openContextsFor (class GSelection* selection, const char8* className, int32 maximum);
	/** Posts "closeWindow" to the owner's window. */
	virtual void closeEditor ();
	/** The current context's container name, then up to five of the others
	 * in cyclic order in parentheses (" ..." when more remain). */
	bool getTitle (String& title) override;
	void setShowPartBorders (bool on);
	bool showsPartBorders () const { return partBorders; }

protected:
	/** The owner when it is a time edit controller. */
	class MTimeEditController* getTimeEditOwner () const;
	/** Every time view among the unit's views. */
	template <class F> void forEachTimeView (F f) const;

private:
	std::vector<MEditContext*> contexts; ///< one reference each
	MContextListValue* contextListValue = nullptr; ///< owned, on request
	UValue* editActiveOnlyValue = nullptr;         ///< owned, on request
	FUnknown* eventObject = nullptr;               ///< counted
	bool partBorders = false;

	int32 indexOf (const MEditContext* context) const;
};

/** Ends a suspension of its controller's auto scroll when the transport
 * stops. The transport may call it on its own thread: the stop is posted to
 * the main thread. The controller is borrowed (it owns the listener). */
class PAutoScrollTransportListener : public CmObject, public ITransport
{
public:
	DECLARE_CMCLASS (PAutoScrollTransportListener, CmObject)

	explicit PAutoScrollTransportListener (PTimeEditController* controller = nullptr);
	PAutoScrollTransportListener (const PAutoScrollTransportListener& other);
	/** Leaves the transport; queued stops for it are dropped. */
	~PAutoScrollTransportListener () override;

	PTimeEditController* getController () const { return controller; }
	void forgetController () { controller = nullptr; }

	bool start () override { return false; }
	/** Any thread: posts "TransportStopped" to itself. */
	bool stop () override;
	bool locate (const TTime& position) override { return false; }
	bool setCycle (const TTime& left, const TTime& right) override { return true; }
	/** "TransportStopped" ends the controller's suspension. */
	int32 handleMessage (FMessage* message) override;

private:
	PTimeEditController* controller = nullptr;
	bool listening = false;
};

/** The controller of a time editor window: its time scale (owned, the
 * controller its owner and dependent), the values of the visible range
 * (scroll, left and right time), auto scroll and its suspension, the mouse
 * time, the zoom history, the ruler and the frame views it builds. It is an
 * idle client of the user-interface controller and a display of the
 * transport device (unless independent of the transport) while it lives.
 * Main thread only. */
class PTimeEditController : public GEditController, public ITransportDisplay, public IScrollSnapper
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeEditController, GEditController)

	enum ControllerFlags : int32
	{
		kBusy = 0x1,                  ///< the controller is changing the zoom or the visible range
		kScrollMode = 0x2,            ///< auto scroll keeps no margin; the ruler scrolls to the cursor
		kTransportIndependent = 0x4,  ///< not driven by the transport; cursor at 0
		kManipulating = 0x8,          ///< a manipulation is running
		kManipulationSuspends = 0x10, ///< auto scroll may be suspended while stopped
		kSuspended = 0x20,            ///< auto scroll is suspended
		kOpening = 0x40,              ///< the window is opening
		kZoomGesture = 0x80,          ///< a zoom gesture is running
		kRefreshDuringZoom = 0x100,   ///< a refresh is due while the gesture runs
		kRefreshAfterZoom = 0x200,    ///< a refresh is due after a zoom
		kNoInfoView = 0x400,
		kSingleUnit = 0x800,          ///< the editor has exactly one edit unit
		kResizing = 0x1000,
		kMaximized = 0x2000,
		kZoomMemory = 0x4000,         ///< the zoom strip has the zoom memory
		kRelayoutDue = 0x8000,        ///< the idle step lays out again (set by an editor whose reach moved)
		kZoomUndoRecent = 0x10000,    ///< a zoom undo step was recorded less than 1000 ms ago
		kUserScrolling = 0x20000,
		kSnapTransport = 0x40000,     ///< positions from the transport snap to the grid
		kRangeHook = 0x80000,         ///< the range hook is consulted after zooming
		kScrollSnapper = 0x100000,    ///< the scroll value uses the controller as its snapper
		kCursorOutside = 0x200000,
		kRangeHookArgument = 0x400000,
		kNoZoomMemory = 0x800000,     ///< the zoom is not stored in layouts and settings
		kNoStatusView = 0x1000000,
		kNoFormatSetting = 0x2000000, ///< the display format is not stored in the settings
	};
	enum Tags : int32
	{
		kHorizontalScrollTag = 1000,
		kTimeRangeTag = 1001,
		kTimeRangeTag2 = 1002,
		kAutoScrollTag = 1003,
		kSnapTag = 1004,
		kEditingModeTag = 1005,
		kMouseTimeTag = 1500,
		kShowOverviewTag = 1501,
		kShowStatusTag = 1502,
		kSuspendedTag = 1504,
		kShowInfoTag = 20000,
		kPreviewTag = 20001,
		kPreviewLoopTag = 20002,
	};
	static constexpr double kZoomInFactor = 0.8333333333333334;
	static constexpr double kZoomOutFactor = 1.2;
	/** Pixels one arrow of the time scroll bar (or a line command) moves
	 * the ruler and the time views, whatever their width: a fifth of the
	 * view skipped whole seconds of a take at a working zoom. */
	static constexpr int32 kTimeLineStep = 16;

	PTimeEditController ();
	/** Shares what the original owns (its values, scale, ruler, snapper,
	 * history) would leave the copy pointing at freed objects once the
	 * original goes: the copy makes its own, with the original's state. */
	PTimeEditController (const PTimeEditController& other);
	~PTimeEditController () override;

	//--- Parts
	PTimeScale* getTimeScale () const { return timeScale; }
	/** The ruler (counted), stored by createRuler; or null. */
	PTimeScaleView* getRuler () const { return ruler; }
	PTimeSnapper* getSnapper () const { return snapper; }
	void setSnapper (PTimeSnapper* value);
	/** The snap switch ("SnapOnOff"): set by the editor that owns a snapper. */
	UValue* getSnapSwitch () const { return snapSwitch; }
	void setSnapSwitch (UValue* value);
	bool isSnapOn () const;
	bool isManipulating () const { return (controllerFlags & kManipulating) != 0; }
	PZoomHistory* getZoomHistory () const { return zoomHistory; }
	UView* getFrameContainer () const { return frameContainer.get (); }
	UView* getInfoView () const { return infoView.get (); }
	UView* getOverviewView () const { return overviewView.get (); }
	UView* getStatusView () const { return statusView.get (); }
	UView* getZoomStrip () const { return scrollStrip.get (); }
	int32 getLeftInset () const { return leftInset; }
	int32 getRightInset () const { return rightInset; }

	int32 getControllerFlags () const { return controllerFlags; }
	void setControllerFlag (int32 flag, bool on)
	{
		controllerFlags = on ? (controllerFlags | flag) : (controllerFlags & ~flag);
	}
	bool isTransportIndependent () const { return (controllerFlags & kTransportIndependent) != 0; }
	void setScrollMode (bool on) { setControllerFlag (kScrollMode, on); }
	bool isScrollMode () const { return (controllerFlags & kScrollMode) != 0; }
	void setRangeHookFlag (bool on) { setControllerFlag (kRangeHookArgument, on); }
	void setManipulationSuspends (bool on);

	//--- Values
	UScrollValue* getHorizontalScrollValue () const { return horizontalScroll; }
	TTimeValue* getLeftTimeValue () const { return leftTime; }
	TTimeValue* getRightTimeValue () const { return rightTime; }
	UValue* getAutoScrollValue () const { return autoScroll; }
	UValue* getManipulateSuspendsValue () const { return manipulateSuspends; }
	/** Made on first request (tag 1504). */
	UValue* getSuspendedValue ();
	/** Made on first request from the settings ("Show Status", "Show
	 * Overview", "Show Info"); the info value only when create is set. */
	UValue* getShowStatusValue ();
	UValue* getShowOverviewValue ();
	UValue* getShowInfoValue (bool create);
	/** The values of the skins (see the table in the notes), else the base. */
	UValue* findValue (const char8* name) override;
	/** The settings group of the editor: its own settings name's. */
	virtual FDefaults* getEditorSettings () { return getSettings (); }

	//--- Frame (built once per window)
	/** The frame view (createFrameView). */
	UView* createUnitView (const URect& size) override { return createFrameView (size); }
	/** The frame of views: status line, info line, overview, ruler row with
	 * its corner views, the unit's content and the zoom strip. */
	virtual UView* createFrameView (const URect& size);
	/** The container of the ruler (the caller's reference); the new ruler
	 * becomes the controller's. Flags: 1 frame, 2 menu, 4 grid, 8
	 * transparent, 16 bitmap fonts, 32 alternative look, 64 no screen copy. */
	virtual UView* createRuler (const URect& rect, int32 flags);
	/** The container of the horizontal scroll bar and the zoom slider. */
	virtual UView* createZoomStrip (const URect& rect);
	UView* getZoomSlider () const { return zoomSlider.get (); }
	void windowSized (const URect& oldSize, const URect& newSize) override { frameResized (oldSize, newSize); }
	virtual void frameResized (const URect& oldRect, const URect& newRect);
	virtual UView* createInfoView (const URect& rect);
	virtual UView* createStatusView (const URect& rect);

	//--- Units
	bool addUnitController (GEditUnitController* unit) override;
	/** A unit that may not be activated is refused. */
	bool activateUnitController (GEditUnitController* unit) override;
	/** True when any unit reported a content start (86400 s otherwise). */
	bool getEarliestContentStart (TTime& time);
	/** True when any unit reported a content end (0 otherwise). */
	bool getLatestContentEnd (TTime& time);
	/** The scale's range from the units' content; cursor and mouse pixels
	 * again. */
	virtual void updateScaleRange ();
	/** The scroll view that holds the ruler, else the first that holds a
	 * view of a unit; null without one. */
	UScrollView* findScrollView () const;
	/** Every unit's views brought up to date with the visible range. */
	void updateAllUnits ();

	//--- Visible range and zoom
	/** The times at the left and right edge of the scroll view's visible
	 * area; false without a scroll view. */
	virtual bool getVisibleRange (TTime& left, TTime& right);
	/** Zooms and scrolls so that left to right fills the visible width
	 * (moved apart by a twentieth each with addMargin, kept inside the
	 * scale's range); false without a scroll view, for an empty, reversed
	 * or non-finite range. */
	virtual bool setVisibleRange (const TTime& left, const TTime& right, bool notify, bool addMargin, int32 hookMode);
	virtual bool zoomAroundByFactor (const TTime& anchor, bool notify, bool centre, bool hookFlag, double factor);
	/** The new zoom around the anchor: centred, else the anchor keeps its
	 * screen position. An anchor outside the visible range becomes its
	 * middle unless it is kept. */
	virtual bool zoomAround (const TTime& anchor, bool notify, bool centre, bool hookFlag, bool keepAnchor,
	                         double unitsPerPixel);
	/** Centred on the mouse time while it is enabled, else a unit's focus
	 * time, else the cursor time. */
	virtual bool zoomTo (bool notify, int32 hookFlag, double unitsPerPixel);
	/** Zoom In (x 0.8333...) or Out (x 1.2); one undo step per burst. */
	virtual void zoomStep (bool zoomIn);
	/** Subclasses answer true to have the range re-fitted. */
	virtual bool rangeHook (const TTime& left, const TTime& right, int32 mode, const TTime* anchor, bool flag)
	{
		return false;
	}
	virtual bool getStartTime (TTime& out) const;
	virtual bool getEndTime (TTime& out) const;
	/** The scale's range; true. */
	virtual bool getTimeRange (TTime& start, TTime& end);
	/** What "Zoom Full" shows: the scale's whole range here. */
	virtual bool getDataRange (TTime& start, TTime& end) { return getTimeRange (start, end); }
	/** How far its views may zoom out, when not to the scale's end (their
	 * widest zoom shows the scale's start to this end); false here. */
	virtual bool getZoomOutEnd (TTime& end) { return false; }
	/** The scale's range, the units' cursors, the time values; an
	 * overview pane whose span is no longer the scale's refits it ("Update
	 * Times"), so the strip always spans what the editor reaches. */
	virtual void layoutChanged (bool notify);
	/** The whole range when it is narrower than the view; re-fitted with
	 * the range hook. */
	virtual bool fitContent ();
	/** A zoom gesture starts or ends; its end refreshes the units when a
	 * refresh became due meanwhile. */
	virtual void setZooming (bool on);
	virtual bool isZooming () const;
	/** A refresh of the units: during a gesture at most every 300 ms, else
	 * 200 ms after the last zoom. */
	void requestRefresh ();
	/** -1 is the fully zoomed-out state. */
	virtual void setZoomFactor (const TTime& secondsPerPixel);
	/** Records the current view state (Zoom In/Out once per burst). */
	void pushZoomUndo ();
	void pushZoomUndoOnce ();
	void clearZoomHistory ();
	/** The visible range and the active main view's vertical state of a
	 * zoom undo step. */
	void restoreZoomState (const TTime& start, const TTime& end, CmObject* vertical);

	//--- Auto scroll and cursor
	virtual void setAutoScroll (bool on);
	void suspendAutoScroll (bool on);
	bool isAutoScrollSuspended () const { return (controllerFlags & kSuspended) != 0; }
	virtual void setTransportIndependent (bool on);
	virtual void manipulationChanged (bool running);
	void setManipulating (bool on) override { manipulationChanged (on); }
	/** The position cursor of every unit (and auto scroll); nothing when the
	 * pixel is the same, unless forced. */
	virtual void setPosition (const TTime& time, bool force);
	/** From the transport device (ITransportDisplay). */
	virtual void transportPositionChanged (double seconds);
	void displayTime (double seconds) override { transportPositionChanged (seconds); }
	/** The scroll position unchanged. */
	virtual int32 snapScrollPosition (int32 position, int32 direction) { return position; }
	int32 snap (int32 position, int32 mode) override { return snapScrollPosition (position, mode); }
	/** Cycle playback and the left locator's pixel within the rect's span. */
	bool isLeftLocatorVisible (const URect& rect) const;
	const TTime& getCursorTime () const { return cursorTime; }
	int32 getCursorPixel () const { return cursorPixel; }
	int32 getMouseLinePixel () const { return mouseLinePixel; }

	//--- Mouse time
	TTimeValue* getMouseTimeValue () const { return mouseTime; }
	bool isMouseTimeEnabled () const;
	void getMouseTime (TTime& time) const;
	virtual void setMouseTimeEnabled (bool on);
	/** Moves the mouse line of every unit to the time's pixel (nothing when
	 * the pixel is the same). */
	void setMouseTime (const TTime& time);
	/** Clamped into the scale's range, stored in the mouse-time value. */
	void setMouseTimeValue (const TTime& time);

	//--- Idle, messages, settings and layouts
	virtual void idle (int32 now);
	bool setActive (bool active) override;
	int32 handleControllerMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	virtual void loadSettings (FDefaults& settings);
	virtual void storeSettings (FDefaults& settings);
	/** The defaults of the settings where none exist (and the scale's). */
	static void registerDefaults (FDefaults& settings, bool withScale);
	/** Every window of the desktop hears "timeEditorInvalid"; one
	 * "redrawWindow" is posted to the desktop. */
	static void invalidateTimeEditors ();
	/** The command table (count records) and the commands of it the
	 * manager does not know yet (nothing while it is locked); the start-up
	 * hook "PTimeEditController" and the live edition's call it. */
	static const GCommandRecord* commandRecords (int32& count);
	static void registerCommands (GCommandManager& manager);
	/** "Stationary Cursors" and "Quick Zoom" under "PTimeEditor"; true. */
	static bool registerPreferences ();

	/** A skin define, else the fallback; the scheme's metric 6 (the strip
	 * height, the ruler menu's and the bars' width; 15 without one). */
	static int32 skinDefine (const char8* name, int32 fallback);
	static int32 schemeMetric ();
	/** The tick of the last zoom and of the last zoom undo step, for the
	 * whole program. */
	static uint32 lastZoomTick ();
	/** The process-wide preferences: 0 "Stationary Cursors", 1 "Quick
	 * Zoom" (both off at start). */
	static std::atomic<bool>* preferenceFlag (int32 which);

protected:
	int32 cursorPixel = -1000;
	TTime cursorTime;
	/** A page to the cursor (or a stationary cursor's scroll) the scroll's
	 * range cut short (a position located past the editor's reach): taken
	 * again once the idle step has laid the editor out to the new reach. */
	bool pageCutShort = false;
	int32 mouseLinePixel = -1000;
	TTimeValue* mouseTime = nullptr;      ///< owned, tag 1500
	UValue* autoScroll = nullptr;         ///< owned, tag 1003
	UValue* suspendedValue = nullptr;     ///< owned, tag 1504, on request
	PAutoScrollTransportListener* transportListener = nullptr; ///< owned
	UValue* manipulateSuspends = nullptr; ///< owned
	UValue* snapSwitch = nullptr;         ///< counted
	UValue* showInfo = nullptr;           ///< owned, on request
	UValue* showOverview = nullptr;
	UValue* showStatus = nullptr;
	UValue* preview = nullptr;
	UValue* previewLoop = nullptr;
	TTimeValue* publishedMouseTime = nullptr;
	PTimeScale* timeScale = nullptr;      ///< owned
	PTimeScaleView* ruler = nullptr;      ///< counted
	PTimeSnapper* snapper = nullptr;      ///< counted
	UScrollValue* horizontalScroll = nullptr; ///< owned, tag 1000
	TTimeValue* leftTime = nullptr;       ///< owned, tag 1001
	TTimeValue* rightTime = nullptr;      ///< owned, tag 1001
	PZoomHistory* zoomHistory = nullptr;  ///< owned
	GuardPtr<UView> frameContainer;
	GuardPtr<UView> infoView;             ///< a reference while not shown
	GuardPtr<UView> overviewView;
	GuardPtr<UView> statusView;
	GuardPtr<UView> scrollStrip;
	GuardPtr<UView> zoomSlider;
	GuardPtr<UView> corners[4];           ///< top left, bottom left, top right, bottom right
	int32 leftInset = 0;
	int32 rightInset = 0;
	int32 controllerFlags = 0;
	bool idleClient = false;
	bool displayRegistered = false;

	/** The units that are time edit units, in order. */
	template <class F> void forEachUnit (F f) const
	{
		for (int32 i = 0; i < countUnitControllers (); i++)
			if (auto* unit = FCast<PEditUnitController> (getUnitController (i)))
				f (unit);
	}
	/** The collected updates of the controller's window: started here
	 * (answers true) unless it collected already. */
	bool beginCollecting ();
	void endCollecting (bool started, bool redraw);
	/** The end of a zoom or range change: the changes delivered (notify),
	 * the collected updates ended, the busy mark cleared, the tick kept. */
	void finishZoom (bool started, bool notify);
	void refreshUnits ();
	/** The visible span of the ruler in its own coordinates and the auto
	 * scroll margin; false without a ruler. */
	bool rulerSpan (int32& left, int32& right, int32& margin) const;
	/** Page mode's scroll for the cursor at x outside the ruler's span:
	 * moved left, it comes M pixels inside the right edge, else M inside
	 * the left; false where the scroll's range held it short of that. */
	bool pageTo (int32 x, bool movedLeft, int32 left, int32 right, int32 margin);
	void tellEditorZoom ();
	void registerDisplay (bool on);
	void createValues ();
	void releaseValues ();
	UValue* makeVisibility (UValue*& slot, const char8* key, int32 tag, int32 fallback);
	void visibilityChanged (UValue* value, int32 tag);
	int32 interpretCommand (FMessage* message, bool perform);
	int32 workAreaInsets (FMessage* message);
	int32 nudgeLoopRange (bool left, bool perform);
	int32 nudgeCursor (GAction* action, bool perform);
	int32 stepRulerFormat (GAction* action);
	void beforeOpen ();
	void releaseHiddenPanes ();
	void setVisibilityFromLayout (FAttributes& attributes, const char8* name, UValue* value);
};

/** The time edit controller of a project: it edits a root (borrowed). Its
 * switches and settings live in the main unit's settings group; the zoom is
 * the project window's to keep ("DataZoom"). */
class MTimeEditController : public PTimeEditController
{
public:
	DECLARE_ABSTRACT_CMCLASS (MTimeEditController, PTimeEditController)

	enum Flags : int32
	{
		kEmbedded = 0x4, ///< an editor embedded in another window (the live main window's)
		/** The scale reaches only as far as the project goes (the project
		 * window's): see followedEnd. */
		kFollowsProject = 0x8,
	};
	/** What the transport does, for followedEnd. */
	enum TransportRun : int32
	{
		kTransportStopped = 0,
		kTransportPlaying = 1,
		kTransportRecording = 2,
	};

	/** Tags of its switches. */
	enum SwitchTags : int32
	{
		kSoloTag = 1001,
		kPartBordersTag = 1003,
	};

	explicit MTimeEditController (MRoot* root = nullptr);
	/** Releases every context and switch. */
	~MTimeEditController () override;

	/** The project root of the primary context, else the root it was made for. */
	MRoot* getRoot () const;
	/** The controller of the window when it is a time edit controller. */
	static MTimeEditController* ofWindow (UWindow* window);

	//--- The contexts of all its unit controllers (one reference each; the
	//--- first is the primary context)
	bool addContext (MEditContext* context);
	/** In front of before; before the primary context means at the end.
	 * False for null, a context held already or a before not held. */
	bool insertContext (MEditContext* context, MEditContext* before);
	bool removeContext (MEditContext* context);
	int32 countContexts () const { return (int32)contexts.size (); }
	MEditContext* getContext (int32 index) const;
	/** The context becomes the primary one; false when it is not held. */
	bool moveContextToFront (MEditContext* context);
	/** One of its contexts has the context's container event. */
	bool hasContextFor (MContext* context) const;
	/** A unit controller brings its contexts along and takes them away. */
	bool addUnitController (GEditUnitController* unit) override;
	bool removeUnitController (GEditUnitController* unit) override;
	/** The "contextList" proxy follows the newly active unit. */
	bool activateUnitController (GEditUnitController* unit) override;
	/** The active unit controller's selection range; false without one. */
	bool getSelectionRange (TTime& start, TTime& end);
	/** An event or data node concerns this window: a tempo event always, a
	 * context's container or event list, else what a unit controller shows. */
	bool isShowing (CmObject* object) const;

	//--- Switches, commands and settings
	/** "soloButton", "showPartBorders", "editActiveOnly", "contextList"
	 * (a proxy of the active unit's context list; made on first request),
	 * else the base. */
	UValue* findValue (const char8* name) override;
	UValue* getSoloValue ();
	UValue* getPartBordersValue ();
	UValue* getEditActiveOnlyValue ();
	/** "Edit"/"Solo" and "Edit Active Part Only" toggle their switches,
	 * "Open/Close Editor" (Return) closes an editor of parts or opens the
	 * selection's editor;
	 * "Zoom to Selection" (-1 without a selection range) and "Zoom to
	 * Event" zoom with one undo step, "Zoom Cycle Marker N" to that cycle
	 * marker (1 also without one); "ModelCompare" answers 1 for a context's container ("Model") or any of
	 * "Models"; the rest goes to the base. */
	int32 handleControllerMessage (FMessage* message) override;
	/** Only while the window manager captures or applies a layout:
	 * "Solo", "EditActiveContextOnly" and "ShowPartBorders" (each written
	 * only when its switch exists and is on). */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Solo Editor", "Show Part Border" and "ActiveContext Only" besides
	 * the base's keys. */
	void loadSettings (FDefaults& settings) override;
	void storeSettings (FDefaults& settings) override;
	/** With exactly one edit unit controller its group; else
	 * "MTimeEditController", version 0. */
	bool getSettingsName (String& name, int32& version) override;
	/** The start-up hook "MTimeEditController": the group
	 * "MTimeEditController" version 0 with "ActiveContext Only" 0 where
	 * absent, and the preferences "Delete Overlaps", "Link Editors" and
	 * "Parts Get Track Names" (page "Editing", kept in "PEventEdit") that
	 * mirror the process-wide editing switches. True. */
	static bool registerStartup ();
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	/** The base's visibility values (on when absent for the info line, off
	 * for the others) and auto scroll; the snap switch made on demand. */
	UValue* getShowInfo () { return getShowInfoValue (true); }
	UValue* getShowStatus () { return getShowStatusValue (); }
	UValue* getShowOverview () { return getShowOverviewValue (); }
	UValue* getAutoScroll () { return getAutoScrollValue (); }
	UValue* getSnapOnOff ();

	/** The overview frame when one was made; borrowed (the view tree owns it). */
	UView* getOverviewFrame () const { return overviewView.get (); }
	FDefaults* getEditorSettings () override;

	/** The scale follows the root: from 0 to the root's length; with
	 * kFollowsProject to followedEnd of the root's content. */
	void updateScaleRange () override;
	/** Following its project: the project's length (its content's end
	 * when that lies beyond), so that the views zoom out as far as before
	 * while the scale reaches only as far as the project goes. */
	bool getZoomOutEnd (TTime& end) override;
	/** Following its project, the reach is taken again for the views' width
	 * first (a window that grew would else have its short range zoomed in
	 * on to fill it); then the base. */
	bool fitContent () override;
	/** Where the scale of an editor that follows its project ends (seconds).
	 * Stopped: the root's margin (MRoot::kContentMargin) past the content's
	 * end or the position, whichever is later. Playing: the previous end
	 * (never below the content's end plus the margin), once the position
	 * comes within the margin of it the position plus MRoot::kRecordMargin.
	 * Recording: as the root grows, the position plus MRoot::kRecordAhead
	 * once it comes within MRoot::kRecordMargin of the end. Never past the
	 * project's length, unless the content reaches beyond it. */
	static double followedEnd (double previous, double contentEnd, double position, int32 run, double length);
	/** (kFollowsProject) the scale's end follows the project: the
	 * content's end again after a change of the root's history or content
	 * (at most every 200 ms), the transport's position always, a reach that
	 * moved marking the re-layout due (kRelayoutDue); then the base's step;
	 * and it reaches at least a little past one view's width at its zoom,
	 * so that a short project is never zoomed in on by force (zoomed out
	 * past its end, the view shows the time after it; zoomed in and
	 * scrolled, it stops at the end). */
	void idle (int32 now) override;
	/** The main unit's content over the rect, with the status view above and
	 * the overview (of the skin define "overview.h", 38 pixels) below it
	 * while their values are on. */
	UWindow* buildDocumentWindow (const URect& rect) override;
	/** While "Show Overview" is on: the main unit's overview frame across
	 * the parent's bottom (the skin define "overview.h", 38 pixels, above
	 * the given bottom), following the parent's left, right and bottom
	 * edges, and kept as this controller's overview frame so that the
	 * project's changes reach it. Null (nothing added) when it is off or
	 * the unit has no overview. */
	UView* addOverviewFrame (UView* parent, int32 width, int32 bottom);

	void updateFrom (CmObject* sender, int32 message) override;

	//--- Bars and the history
	/** In a musical scale with the root's signature track only (else false,
	 * nothing changed). toMinimumBar widens a range shorter than one bar
	 * (of the start's signature) to exactly one, the anchor keeping its
	 * relative place (centred without one). Otherwise both edges go to bar
	 * lines: mode 0 covers the range, 1 keeps the inner bars (of two bars
	 * the one holding the position), 2 takes the nearest lines (at least one
	 * bar). The results keep the callers' domains. */
	bool snapRangeToBars (TTime& start, TTime& end, int32 mode, const TTime* anchor, bool toMinimumBar);
	/** In a musical scale (and not while busy with the range hook): the
	 * pixel of the bar line after (mode 2), at (1) or nearest to (0, the
	 * next on a tie) the position; else the position. */
	int32 snapScrollPosition (int32 position, int32 mode) override;
	/** An editor of parts (its primary context lies inside another) shows
	 * only the actions that concern its contexts (isShowing): a filtered
	 * view of the root's history, made on first request. Otherwise the
	 * base's history. */
	GActionProcessorBase* getActionProcessor () override;
	/** One zoom undo step, then the range inside one batch of updates. */
	void zoomToRange (const TTime& start, const TTime& end, bool margin);
	/** The earliest start and latest end of what the units' time views
	 * show (their contexts' containers); else the scale's range. Following
	 * its project: from 0 to followedEnd (the content and its margin). */
	bool getDataRange (TTime& start, TTime& end) override;
	/** The view placed on the active unit's current context at the zoom
	 * (seconds per pixel; -1 the current one), centred on the transport
	 * when it lies in the context past the first view; no undo step.
	 * Nothing off the transport or without such a unit. */
	bool showContext (double zoom);

private:
	MRoot* root = nullptr;
	int32 flags = 0;
	bool historyFiltered = false;
	UValue* snapOnOff = nullptr;
	std::vector<MEditContext*> contexts; ///< one reference each
	UValue* soloValue = nullptr;          ///< owned, tag 1001
	UValue* partBordersValue = nullptr;   ///< owned, tag 1003
	UValue* editActiveOnlyValue = nullptr; ///< owned, tag 0
	class UValueProxy* contextListProxy = nullptr; ///< owned, on request
	//--- kFollowsProject: the root watched (compared only), its history and
	//--- updater (one reference each, this controller their dependent)
	MRoot* watchedRoot = nullptr;
	IPtr<CmObject> watchedHistory;
	IPtr<CmObject> watchedUpdater;
	double contentEnd = -1.;  ///< the root's content end (seconds); below 0 when due
	double followed = 0.;     ///< the end followedEnd gave last
	bool contentChanged = false;
	uint32 contentTick = 0;   ///< when the content end was taken

	/** Watches the project's history and updater (another root: the old ones
	 * let go, the content end due). */
	void watchProject (MRoot* project);
	void unwatchProject ();
	/** followedEnd for the project now (its content end taken when due). */
	double projectReach (MRoot& project);
	/** How far the scale reaches for the locators: the later one and the
	 * margin, within the project's length (0 with both at the start). */
	double locatorReach (MRoot& project);
	/** The reach (and the locators' reach), and at least a twentieth more than the view's width at
	 * its zoom (within the length); with stationary cursors, half a view and a twentieth past the
	 * position (30 s more while the transport runs). */
	double shownReach (MRoot& project);

	template <class F> void forEachEditUnit (F f) const;
	/** The proxy follows the active unit's context list. */
	void pointContextList ();
	int32 indexOf (const MEditContext* context) const;
	void contextAdded (MEditContext* context, bool wasEmpty);
	/** A switch of the settings group: its stored integer, else the fallback. */
	int32 settingOf (const char8* key, int32 fallback);
	void releaseSwitch (UValue*& value);
	int32 interpretSwitch (GAction* action, bool perform);
	/** "Open/Close Editor": closes an editor inside another (or off the
	 * transport, or owned by a window), else performs "Edit"/"Open". 1. */
	int32 openOrCloseEditor (GAction* action);
	/** "Zoom to Selection" (and "... Horizontally"), "Zoom to Event" and
	 * "Zoom Cycle Marker N"; 0 for other commands. */
	int32 interpretZoom (GAction* action, bool perform);
};

/** The frame of a unit of a time editor: it tells the time edit controller
 * when its time area changes width or moves its left edge. */
class PTimeEditFrame : public GEditFrame
{
public:
	DECLARE_CMCLASS (PTimeEditFrame, GEditFrame)

	PTimeEditFrame () = default;
	PTimeEditFrame (const URect& rect, GEditUnitController* unit) : GEditFrame (rect, unit) {}
	PTimeEditFrame (const PTimeEditFrame& other) = default;

	GEditUnitController* getUnitController () const { return getEditUnitController (); }
	/** The child's new frame; "WorkArea Insets" for the time area's left
	 * edge (window open), the controller's layout for a new width. */
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
};

/** A thin strip above a time editor: the editor's whole range across its
 * width and, as a shaded zone, the part the editor shows. Dragging the zone
 * scrolls the editor, dragging its edges (lower half) zooms it, dragging an
 * empty part draws a new zone, a click centres the zone on the time. The
 * controller is borrowed; its left and right time values are held with a
 * reference each (the overview is their dependent). Main thread only. */
class PTimeOverview : public PTimeView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeOverview, PTimeView)

	/** Hit codes of the zone. */
	enum ZoneHit : int32
	{
		kNoHit = -1,
		kMoveZone = 2,
		kLeftEdge = 4,
		kRightEdge = 8,
	};

	PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale);
	~PTimeOverview () override;

	PTimeEditController* getOverviewController () const { return editController; }
	PTimeEditController* getController () const { return editController; }
	/** The root the editor edits, or null. */
	MRoot* getProjectRoot () const;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Update Times" refits the scale. */
	int32 handleMessage (FMessage* message) override;
	/** The background and range selection, the overlay, the zone. */
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool attached (UView* parent) override;

	/** The cursor of the zone hit at the point. */
	virtual void updateMouseCursor (const UPoint& where);
	bool drawRangeSelection (UDrawPort& port, const URect& rect) override;
	/** For subclasses: drawn between the range and the zone. */
	virtual void drawOverlay (UDrawPort& port, const URect& rect) {}
	virtual void drawZone (UDrawPort& port);
	/** The controller's scale range across the width. */
	virtual void fitScale ();
	/** The zone's rectangle: the pixels of the left and right time values. */
	URect getZoneRect () const;
	/** The hit code at the point and the zone rectangle. */
	int32 hitZone (const UPoint& where, URect& zone) const;

	/** The process-wide range-selection colours (0xAARRGGBB): A for the
	 * event views, B for the fill of the range in the overview. */
	static uint32 getRangeSelectionColorA ();
	static uint32 getRangeSelectionColorB ();

private:
	PTimeEditController* editController = nullptr;
	TTimeValue* leftValue = nullptr;  ///< counted
	TTimeValue* rightValue = nullptr; ///< counted

	bool timeOf (int32 x, TTime& out) const;
	void showRange (const TTime& left, const TTime& right);
};

/** The global snap-to-zero-crossing switch of the audio editors (a check
 * value made on first use and kept to the end, so skins may keep binding
 * it); the defaults keep it ("ostraval" / "ostraval"). */
UValue* getSnapToZeroCrossing ();
