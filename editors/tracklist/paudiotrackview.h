// The audio track's pieces of a track-area row: its time view
// (PAudioTrackView, a PTrackView: the track's events drawn through the
// audio event image, waveforms and takes, in the overlap order), its
// header (PAudioTrackControls: the skin's "AudioTrackControls" on the
// track's PAudioTrackController, dimmed while the track is disabled) and
// the factory that makes both for one track (AudioTrackEditUnitFactory,
// the category "EditUnit Factory" of "MAudioTrackEvent"). The project
// window's track area (PTrackViewList) draws each audio track's row
// through the row's view; its header column (PTrackControlList) builds the
// row's header through the factory. Main thread.
#pragma once

#include "editors/timeviews/mtimeview.h"
#include "editors/tracklist/editunitfactory.h"
#include "editors/tracklist/ieditunit.h"
#include "editors/tracklist/ptrackcontrols.h"

class MAudioTrackEvent;
class MLaneTrackEvent;
class PTrackViewList;

/** The time view of one track's row inside a track area: it shares the
 * area's time scale, takes the geometry of its events from the area and
 * has the area redraw it. The area drives it through its edit-unit face
 * (IEditUnit, answered by queryInterface); the kinds' rows override the
 * face's operations. */
class PTrackView : public MTimeView, public IEditUnit
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackView, MTimeView)

	/** Bits of the view flag word a row keeps for its kind. */
	enum RowOptions : int32
	{
		kRowOption8000 = 0x8000,
		kRowOption10000 = 0x10000,
		kUnitMarked = 0x800000, ///< the row is drawn in the overlap order
	};

	/** On the track's edit context in the area (borrowed; the area keeps
	 * the context), the area borrowed. */
	PTrackView (MEvent* track, PTrackViewList* area);
	~PTrackView () override;

	MEvent* getTrack () const { return track; }
	PTrackViewList* getArea () const { return area; }
	/** The area lets go of its views before it goes. */
	void setArea (PTrackViewList* newArea);
	/** The row's context as the area shows it now (for drawing). */
	void setRowContext (MEditContext* context) { rowContext = context; }

	/** The row's events within the update, as the view's flags and image
	 * draw them. */
	void drawRow (UDrawPort& port, const URect& update, double left, double right, const URect& visible);
	/** What the track kind shows in its row under the events (the row's
	 * rectangle in the area, the update): the area calls it for every row
	 * with a view, over the grid; nothing here. */
	virtual void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) {}
	/** The event's rectangle when the track kind shapes its events itself
	 * (the row's rectangle in the area given); false (the default): the
	 * area's span of the event over the row. */
	virtual bool getRowEventRect (MEvent* event, MContext* context, const URect& row, URect& out) { return false; }
	/** A click the track kind handles itself in its row (the area's point),
	 * or null (the default): the area's handling. */
	virtual GManipulator* createRowManipulator (GTool* tool, const UPoint& where) { return nullptr; }
	/** A command the area offers the row after its own operations declined
	 * it ("Interpret", or only asked with checkOnly, which changes nothing):
	 * 1 handled (or available), 5 or 6 handled for every track of the row's
	 * class (work items may go on the message's action, which the area
	 * then performs as one step), -1 refused, 0 not the row's. A plain row
	 * takes none: the area is the edit unit of every row. */
	virtual int32 interpretRowCommand (FMessage* message, bool checkOnly) { return 0; }

	//--- FUnknown: IEditUnit besides the time view's interfaces
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MTimeView::addRef (); }
	uint32 release () override { return MTimeView::release (); }
	/** The row's edit-unit face of a factory's edit unit (borrowed: the
	 * factory keeps the row), or null when it is no row. */
	static IEditUnit* unitOf (MEditUnit* editUnit);

	//--- IEditUnit: what a plain row answers
	void activateUnit (bool active) override {}
	void invalidateUnit () override { invalidate (); }
	int32 getUnitIndexBase () override { return -1; }
	int32 getUnitRange (int32 y, int32& index) override { return index = 0; }
	int32 getUnitSubRange (int32 index, int32& y) override { return y = 0; }
	bool isTrackUnit () override { return true; }
	/** Its own mark, or the event display's overlap order for every view. */
	bool isUnitMarked () override;
	/** The context the area shows the row with, else the edit unit's. */
	MEditContext* getUnitContext () override;
	bool containsUnitContext (MEditContext* context) override;
	void setSelectionShown (bool shown) override { setViewerFlag (kSelectionShown, shown); }
	FUnknown* getUnitExtra () override { return nullptr; }
	void setOption8000 (bool on) override { setViewerFlag (kRowOption8000, on); }
	void setOption10000 (bool on) override { setViewerFlag (kRowOption10000, on); }
	bool canBeDropTarget () override { return true; }
	IEditUnit* getRelatedUnit (int32 which) override { return nullptr; }
	/** Over the events of the row's context: the first one's start, the
	 * largest end (a point event's start); false without events. */
	bool getEventsRange (double& start, double& end) override;
	MTimeView* getUnitTimeView () override { return this; }
	/** Whether the view flag (a row option, kSelectionShown) is set. */
	bool hasRowOption (int32 bit) const { return hasViewerFlag (bit); }
	/** A plain row keeps nothing of its own. */
	void storeUnitState (FAttributes& attributes) override {}
	void loadUnitState (FAttributes& attributes) override {}

	//--- MTimeView: the row as the area lays it out
	int32 countViewContexts () const override { return rowContext ? 1 : 0; }
	MEditContext* getViewContextAt (int32 index) const override { return index == 0 ? rowContext : nullptr; }
	bool getEventRect (MEvent* event, MContext* context, URect& out) override;
	/** The area's visible part. */
	void getShownRect (URect& out) const override;
	/** As the area. */
	bool pinsEventNames () const override;
	/** Its own tool, else the area's: the row lies outside the view tree
	 * (the area draws it), so the tool the area's presses use decides the
	 * zones its events show (size handles, the takes button). */
	GTool* getTool () const override;
	/** The area redraws (a finished waveform build, for one). */
	bool invalidateRect (const URect& rect) override;

private:
	MEvent* track = nullptr;       ///< borrowed: the area's row holds it
	PTrackViewList* area = nullptr; ///< borrowed
	MEditContext* rowContext = nullptr;
};

/** The view of an audio track's row: layered drawing and the overlap data
 * of the covered ranges, through its own PAudioEventImage. It takes no
 * drags of its own (the area does). */
class PAudioTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioTrackView, PTrackView)

	static constexpr int32 kOverlapOption = 2;

	PAudioTrackView (MAudioTrackEvent* track, PTrackViewList* area);
	/** A lane of an audio track: drawn as the track's row is, over the
	 * lane's own events (the lane's context filters them). */
	PAudioTrackView (MLaneTrackEvent* lane, PTrackViewList* area);
};

/** Makes the row view of a lane track (its events drawn as audio takes)
 * and its header (the skin's "LaneTrackControls", the lane's name). */
class LaneTrackEditUnitFactory : public EditUnitFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (LaneTrackEditUnitFactory, EditUnitFactory)

	explicit LaneTrackEditUnitFactory (MLaneTrackEvent* lane) : lane (lane) {}
	~LaneTrackEditUnitFactory () override;
	/** The class "MLaneTrackEvent" of the category "EditUnit Factory". */
	static bool registerComponents ();

	MEditUnit* getEditUnit (bool create, UView* parent) override;
	MTimeView* getTrackView () override;
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;
	/** A lane has no in-place editor. */
	bool acceptsEditState (int32 editState) override { return editState == 0; }

private:
	MLaneTrackEvent* lane = nullptr; ///< borrowed: the row holds it
	PAudioTrackView* view = nullptr; ///< one reference
};

/** The header of an audio track's row: dimmed (a translucent fill over the
 * whole header, the skin colour "trackDisableDimmer" at 0.75) while the
 * track is disabled. */
class PAudioTrackControls : public PTrackControls
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioTrackControls, PTrackControls)

	/** The built view on the controller; dimmed as the track is disabled
	 * (no redraw). */
	PAudioTrackControls (UView* content, PTrackController* controller);

	bool isDimmed () const { return (state & kDimmed) != 0; }
	/** The dimmer image over the whole header (following its size) or
	 * none; nothing when the state is already that. */
	void setDimmed (bool dimmed, bool redraw);

	/** "ContextMenu": the base's items and a separator; "MenuSelect" tags
	 * 5000 and 5001 consumed; "Disable/Enable Track" (category "Audio")
	 * answered without changing the track; else the base's answer. */
	int32 handleMessage (FMessage* message) override;

	/** Whether the track is disabled: our tracks have no such state, so
	 * none is. */
	static bool isTrackDisabled (MEvent* track);

private:
	enum StateBits : uint32
	{
		kDimmed = 0x1,
	};
	uint32 state = 0;
};

/** Makes an audio track's row view (one, kept) and its headers. */
class AudioTrackEditUnitFactory : public EditUnitFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioTrackEditUnitFactory, EditUnitFactory)

	explicit AudioTrackEditUnitFactory (MAudioTrackEvent* track);
	~AudioTrackEditUnitFactory () override;

	/** The class "MAudioTrackEvent" of the category "EditUnit Factory" (the
	 * start-up hook "PAudioTrackView" calls it); remove takes it back. */
	static bool registerComponents ();
	static void unregisterComponents ();

	/** The row view in the area (made on the first call); none with create
	 * set. */
	MEditUnit* getEditUnit (bool create, UView* parent) override;
	/** The row view (a reference for the caller), or null before it is
	 * made. */
	MTimeView* getTrackView () override;
	/** The row view in the area, made on first request (borrowed). */
	PAudioTrackView* getRowView (PTrackViewList* area);
	/** The skin's "AudioTrackControls" on the track's controller, wrapped
	 * in a PAudioTrackControls; null when the skin has no such view. */
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;

private:
	MAudioTrackEvent* track = nullptr; ///< borrowed: the row holds it
	PAudioTrackView* view = nullptr;   ///< one reference
};
