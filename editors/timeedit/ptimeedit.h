// Time editing: the time scale of an editor, the unit controllers that edit
// a project along time, the time edit controller of an editor window and
// the plain time views (frame, time view, overview).
//
// It holds only what the project window uses until the full time
// editors arrive: a scale with start, end, zoom and its grid-type value; a
// snapper with its mode; the range tool's two modes; unit controllers with
// their edit contexts; a time edit controller with its "Show Info", "Show
// Status" and "Show Overview" values, its auto-scroll and snap values, its
// ruler and scroll strip areas and the document window it builds with the
// overview and status view. Main thread only.
#pragma once

#include "framework/edit/geditcontroller.h"
#include "ui/views/uview.h"

class GActionProcessor;
class MEditContext;
class MEvent;
class MRoot;
class UValue;

/** What an editor shows along time: seconds from start to end, drawn at
 * zoom pixels per second after a left offset. */
class PTimeScale : public CmObject
{
public:
	DECLARE_CMCLASS (PTimeScale, CmObject)

	enum Flags : int32
	{
		kRecompute = 0x8, ///< the display format changed: texts are made again
		kInactive = 0x20, ///< the project it shows is not the active one
	};

	PTimeScale () = default;
	/** Shares nothing: a copy gets its own grid-type value when asked. */
	PTimeScale (const PTimeScale& other);
	~PTimeScale () override;

	double getStart () const { return start; }
	double getEnd () const { return end; }
	/** Start and end in seconds; an end before the start becomes the start. */
	void setRange (double start, double end);
	double getZoom () const { return zoom; }
	/** Pixels per second; not finite or not positive is ignored. */
	void setZoom (double value);
	int32 getLeftOffset () const { return leftOffset; }
	void setLeftOffset (int32 value) { leftOffset = value; }
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
	int32 getDisplayFormat () const { return displayFormat; }
	void setDisplayFormat (int32 format) { displayFormat = format; }

	/** The grid-type value (owned), made when asked. */
	UValue* getGridType (bool create);
	/** The zoom as a value (owned; its changes set the zoom). */
	UValue* getZoomValue ();

	/** Tells the dependents (change 1). */
	void changed () { notifyChanged (1); }

private:
	double start = 0.;
	double end = 60.;
	double zoom = 10.;
	int32 leftOffset = 0;
	int32 flags = 0;
	int32 displayFormat = 0;
	UValue* gridType = nullptr;
	UValue* zoomValue = nullptr;
};

class GEditUnitController;

/** Snaps positions for a unit controller (borrowed); its mode value is owned. */
class PSnapper : public CmObject
{
public:
	DECLARE_CMCLASS (PSnapper, CmObject)

	explicit PSnapper (GEditUnitController* unit = nullptr);
	PSnapper (const PSnapper& other);
	~PSnapper () override;

	GEditUnitController* getUnitController () const { return unit; }
	UValue* getModeValue () const { return modeValue; }

private:
	GEditUnitController* unit = nullptr;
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

/** The base of the time editors' unit controllers. */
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

/** The controller of a time editor window: its time scale (owned), the
 * action processor of what it edits (one reference) and its snapper (one
 * reference). */
class PTimeEditController : public GEditController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeEditController, GEditController)

	PTimeEditController ();
	~PTimeEditController () override;

	PTimeScale* getTimeScale () const { return timeScale; }
	GActionProcessor* getActionProcessor () const { return actionProcessor; }
	void setActionProcessor (GActionProcessor* processor);
	PSnapper* getSnapper () const { return snapper; }
	void setSnapper (PSnapper* value);
	bool hasZoomLocate () const { return zoomLocate; }
	void setZoomLocate (bool on) { zoomLocate = on; }

	/** The ruler area (the caller's reference) for the rect with the ruler
	 * options; the first one made becomes the main view. */
	virtual UView* createRulerArea (const URect& rect, int32 options);
	/** The horizontal scroll strip (the caller's reference) for the rect. */
	virtual UView* createScrollStrip (const URect& rect);
	/** The view the editor shows along time (the ruler), borrowed; or null. */
	UView* getMainView () const { return mainView.get (); }
	/** The scale's range is that of what the editor shows; the base keeps it. */
	virtual void refreshTimeRange () {}

protected:
	PTimeScale* timeScale = nullptr;
	GActionProcessor* actionProcessor = nullptr;
	PSnapper* snapper = nullptr;
	GuardPtr<UView> mainView;
	bool zoomLocate = false;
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

/** A view along time on a scale (one reference). */
class PTimeView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeView, UView)
	PTimeView (const URect& rect, PTimeScale* scale);
	~PTimeView () override;

	PTimeScale* getTimeScale () const { return timeScale; }

protected:
	PTimeScale* timeScale = nullptr;
};

/** A time view over the whole project of an editor (borrowed). */
class PTimeOverview : public PTimeView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTimeOverview, PTimeView)
	PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale);

	PTimeEditController* getEditController () const { return editController; }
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
/** "Auto Select Events under Cursor": the time editors select the events
 * under the cursor as it moves. Process-wide. */
bool& autoSelectEventsUnderCursor ();
