// Manipulators: one press-drag-release of the mouse in a viewer
// (framework/edit/gviewer.h). The viewer's tool makes a GManipulator for the
// press; the viewer runs it (run tracks the mouse in a loop of its own on
// UController::trackStep until the button goes up or Escape cancels,
// showing feedback as it goes) and, when run accepts, asks for the result to
// be applied: the standard kinds build a GAction (category "Edit") and send
// it to the view as "Interpret" with the object "Action". An unchanged
// result sends nothing.
//
// Hooks (GManipulationHook) attach behaviour without subclassing: the
// crosshair that follows the pointer, drawn feedback (a text box next to
// the pointer). Every state change (1 start, 2 move, 3 end) reaches the
// hooks in the order they were added.
//
// Every tracking manipulator makes the view's window the active window
// while it tracks and gives the activation back when it ends.
//
// Main thread only; the loops run nested in the viewer's mouse-down call.
#pragma once

#include "components/fattributevalue.h"
#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

#include <vector>

class GManipulationHook;
class GManipulator;
class GViewer;
class UDrawPort;
class UOverlayDrawing;
class URubberBand;
class UView;

/** The completion callback of a manipulator: finishes it; true when it
 * handled the result. */
class GInterpreter
{
public:
	virtual bool interpret (GManipulator* manipulator) = 0;

protected:
	~GInterpreter () = default;
};

//------------------------------------------------------------------------
class GManipulator : public CmObject, public FStringIDAttributeList
{
public:
	DECLARE_CMCLASS (GManipulator, CmObject)

	enum State : int32
	{
		kStarting = 1,
		kMoving = 2,
		kFinished = 3,
	};
	enum ManipulatorFlags : int16
	{
		kTellsEditor = 0x1, ///< the editor hears that a manipulation runs
	};

	/** Nothing set: state 0, flags 0. */
	GManipulator ();
	/** State 1, flags 0x1. The view and context are not counted. */
	GManipulator (UView* view, const UPoint& start, CmObject* context);
	/** Copies attributes, fields and hooks (copies of their own). */
	GManipulator (const GManipulator& other);
	GManipulator& operator= (const GManipulator&) = delete;
	~GManipulator () override;

	//--- Virtual operations
	/** Tracks the mouse; true when the result is to be applied. The base
	 * has nothing to track. */
	virtual bool run () { return true; }
	/** Applies the result: the completion callback's answer here. */
	virtual bool finish ();
	virtual UView* getView () const { return view; }
	virtual void setView (UView* newView) { view = newView; }
	virtual bool isModifying () { return true; }
	virtual int32 getState () const { return state; }
	virtual bool isSnapping () { return true; }

	//--- Operations
	/** Stores the state; with notifyView the viewer hears manipulationStep;
	 * then every hook, in order. */
	void setResult (const UPoint& where, int32 newState, bool notifyView);
	/** Appends a hook; the manipulator takes over the caller's reference. */
	void addHook (GManipulationHook* hook);
	bool hasHookOfType (int32 type) const;
	int32 countHooks () const { return (int32)hooks.size (); }
	/** Calls the draw-feedback hooks with state 2 (show) or 3 (erase); the
	 * state is put back afterwards. */
	void refreshDrawFeedback (bool show, const UPoint& where);
	/** A port onto the overlay of the view (the manipulator's when null);
	 * the caller releases it. Null without window. */
	UDrawPort* beginOverlayDraw (UView* target);
	/** Erases a rectangle of that overlay. */
	void invalidateOverlay (const URect& rect, UView* target);

	GInterpreter* getCompletion () const { return completion; }
	void setCompletion (GInterpreter* callback) { completion = callback; }
	CmObject* getContext () const { return context; }
	const UPoint& getStartPoint () const { return start; }
	int16 getManipulatorFlags () const { return manipulatorFlags; }
	void setManipulatorFlags (int16 bits) { manipulatorFlags = bits; }
	/** The view as a viewer, or null. */
	GViewer* getViewer () const;

	//--- The steps of a tracking loop (every gesture's loop uses them)
	/** One tracking step of the controller while a mouse button is held on
	 * the view; the keys held are read anew. False when the loop ends. */
	static bool trackingStep (UView* view);
	/** The cancel key (Escape) waits. */
	static bool isCancelPending ();
	/** The modifier keys held (1 Shift, 2 Option, 4 Command). */
	static int32 heldModifiers ();
	/** One step of a gesture's loop: the mouse point (view coordinates)
	 * read; false when the button went up or Escape came (cancelled set,
	 * also for an Escape that came with the release). When the button is
	 * found up, the events still queued are taken first and, if the point
	 * where it went up is new, that point is one last step (true once);
	 * the next call ends the loop, whatever the loop did to the point.
	 * Without escapeCancels, Escape neither ends the loop nor sets
	 * cancelled. Every manipulator's loop steps here. */
	static bool trackMouse (UView* view, UPoint& point, bool& cancelled, bool escapeCancels = true);

protected:
	UView* view = nullptr;
	GInterpreter* completion = nullptr;
	CmObject* context = nullptr;
	UPoint start;
	std::vector<GManipulationHook*> hooks; ///< owned
	int32 state = 0;
	int16 manipulatorFlags = 0;
	UOverlayDrawing* overlay = nullptr; ///< owned, made on first use

	/** Sends the action to the view as "Interpret" ("Action"); the view's
	 * answer. */
	int32 sendAction (CmObject* action);
};

//------------------------------------------------------------------------
/** A press handled at mouse-down (accept) or with nothing to do. */
class GNullManipulator : public GManipulator, public GInterpreter
{
public:
	DECLARE_CMCLASS (GNullManipulator, GManipulator)

	explicit GNullManipulator (bool accept = false);
	GNullManipulator (const GNullManipulator& other);

	bool finish () override { return state > 0; }
	bool isModifying () override { return false; }
	virtual bool isAccepted () const { return state > 0; }
	bool interpret (GManipulator* manipulator) override { return state > 0; }
};

//------------------------------------------------------------------------
/** Follows the mouse point by point: the view applies each move. */
class GDirectManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (GDirectManipulator, GManipulator)

	enum Flags : int32
	{
		kAutoScroll = 0x01,
		kFreeY = 0x02,
		kFreeX = 0x04,
		kSnap = 0x08,
		kConstrain = 0x10,
		kNotifyView = 0x20,
		kNoEscape = 0x40,
	};

	GDirectManipulator () = default;
	GDirectManipulator (UView* view, const UPoint& start, int32 flags, CmObject* object);
	GDirectManipulator (const GDirectManipulator& other) = default;

	bool run () override;
	/** The view's applyDirectManipulation. */
	virtual bool moveTo (const UPoint& where, const UPoint& previous);

	CmObject* getObject () const { return object; }
	int32 getFlags () const { return flags; }
	bool isCancelled () const { return cancelled; }
	const UPoint& getOffset () const { return offset; }
	void setOffset (const UPoint& value) { offset = value; }

protected:
	CmObject* object = nullptr; ///< not counted
	int32 flags = 0;
	bool cancelled = false;
	UPoint offset;

	/** The snapped point when flag 0x08 asks for it. */
	void snap (UPoint& point);
};

//------------------------------------------------------------------------
/** Rubber-band selection. */
class GSelectManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (GSelectManipulator, GManipulator)

	GSelectManipulator () = default;
	/** A band anchored at the start point (mode 0x8028). */
	GSelectManipulator (GViewer* viewer, const UPoint& start, CmObject* selection);
	/** A band of its own. */
	GSelectManipulator (const GSelectManipulator& other);
	~GSelectManipulator () override;

	bool run () override;
	/** Selects what the band caught (command toggles). */
	bool finish () override;
	bool isModifying () override { return false; }
	virtual void getRect (URect& out) const;

protected:
	URubberBand* band = nullptr; ///< owned
};

//------------------------------------------------------------------------
/** Sizes an object (and, with flag 0x10, the selection) by an edge. */
class GSizeManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (GSizeManipulator, GManipulator)

	enum Flags : int32
	{
		kLeft = 0x01,
		kTop = 0x02,
		kRight = 0x04,
		kBottom = 0x08,
		kSizeSelection = 0x10,
		kAlternative = 0x20,
		kNeverSnap = 0x40,
		kLimitFirst = 0x80,
		kEscapeCancels = 0x100,
	};

	GSizeManipulator () = default;
	GSizeManipulator (UView* view, const UPoint& start, int32 flags, const URect& objectRect, const URect& limit,
	                  CmObject* object);
	GSizeManipulator (const GSizeManipulator& other) = default;

	bool run () override;
	/** Sends "Size" when the rectangle changed. */
	bool finish () override;
	bool isSnapping () override;
	virtual void getNewRect (URect& out) const { out = newRect; }
	virtual void getOldRect (URect& out) const { out = oldRect; }

	void setCommonLimitRect (const URect& rect) { commonLimit = rect; }
	/** Seconds; enables the limit. */
	void setLimitPosition (double seconds)
	{
		limitPosition = seconds;
		limitEnabled = true;
	}
	bool isLimitEnabled () const { return limitEnabled; }
	int32 getHorizontalDelta () const;
	int32 getVerticalDelta () const;
	int32 getFlags () const { return flags; }
	void setOffset (const UPoint& value) { offset = value; }
	/** Further objects sized along (borrowed), reported in the action. */
	void addAdditionalObject (CmObject* object) { additional.push_back (object); }

protected:
	int32 flags = 0;
	UPoint offset;
	UPoint anchor;
	URect oldRect;
	URect newRect;
	URect limit;
	URect commonLimit;
	double limitPosition = 0.;
	bool limitEnabled = false;
	CmObject* object = nullptr; ///< not counted
	std::vector<CmObject*> additional;

	/** The horizontal edge sized (kLeft, kRight or 0), the vertical one. */
	int32 horizontalEdge () const;
	int32 verticalEdge () const;
	/** The "Common Position" modifier is assigned and held. */
	static bool commonHeld ();
	void takeEdges (const UPoint& point);
};

//------------------------------------------------------------------------
/** Draws a line from the press to the release. */
class GLineManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (GLineManipulator, GManipulator)

	GLineManipulator () = default;
	GLineManipulator (UView* view, const UPoint& start);
	GLineManipulator (const GLineManipulator& other) = default;

	bool run () override;
	/** Sends "LineManipulation" when the line has a length. */
	bool finish () override;
	/** When true the line keeps the start's x. */
	virtual bool isVerticalOnly () { return false; }

	/** Of start and current point the one further left (start on a tie). */
	const UPoint& getLeftPoint () const;
	const UPoint& getRightPoint () const;
	const UPoint& getCurrentPoint () const { return current; }
	void setBounds (const URect& rect) { bounds = rect; }
	void setOffset (const UPoint& value) { offset = value; }

protected:
	UPoint current;
	UPoint offset;
	URect bounds;
};

//------------------------------------------------------------------------
class GManipulationHook : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GManipulationHook, CmObject)

	virtual void onManipulation (GManipulator* manipulator, const UPoint& where) = 0;
	/** The kind code (0 the standard hooks, 1 an editor's preview hook). */
	virtual int32 getType () = 0;
};

/** The crosshair follows the manipulation; one this hook showed goes at
 * the end, one shown before stays. */
class GCrossHairCursorManipHook : public GManipulationHook
{
public:
	DECLARE_CMCLASS (GCrossHairCursorManipHook, GManipulationHook)

	GCrossHairCursorManipHook (bool showVertical = true, bool showHorizontal = true)
	: showHorizontal (showHorizontal), showVertical (showVertical)
	{}
	GCrossHairCursorManipHook (const GCrossHairCursorManipHook& other) = default;

	void onManipulation (GManipulator* manipulator, const UPoint& where) override;
	int32 getType () override { return 0; }

protected:
	bool created = true;
	bool showHorizontal;
	bool showVertical;
};

/** Drawn feedback next to the pointer. No reference count: an owned
 * feedback is deleted with its entry. */
class IDrawManipFeedback
{
public:
	virtual ~IDrawManipFeedback () = default;
	/** Draws and reports the area covered (to erase later). */
	virtual bool draw (UView* view, const UPoint& where, UDrawPort& port, URect& drawn) = 0;
};

/** A feedback that is a boxed text. */
class IStringFeedback : public IDrawManipFeedback
{
public:
	bool draw (UView* view, const UPoint& where, UDrawPort& port, URect& drawn) override;
	virtual bool getText (UView* view, const UPoint& where, String& text) = 0;
};

class GDrawFeedbackEntry : public CmObject
{
public:
	DECLARE_CMCLASS (GDrawFeedbackEntry, CmObject)

	GDrawFeedbackEntry (IDrawManipFeedback* feedback = nullptr, bool owned = false)
	: feedback (feedback), owned (owned)
	{}
	/** A copy borrows the feedback: only the original deletes it. */
	GDrawFeedbackEntry (const GDrawFeedbackEntry& other) : CmObject (other), feedback (other.feedback), owned (false) {}
	~GDrawFeedbackEntry () override;

	IDrawManipFeedback* getFeedback () const { return feedback; }

private:
	IDrawManipFeedback* feedback;
	bool owned;
};

/** Draws its feedbacks on the overlay, erasing before every redraw and at
 * the end. */
class GDrawFeedbackManipHook : public GManipulationHook
{
public:
	DECLARE_CMCLASS (GDrawFeedbackManipHook, GManipulationHook)

	explicit GDrawFeedbackManipHook (IDrawManipFeedback* feedback = nullptr, bool owned = false);
	GDrawFeedbackManipHook (const GDrawFeedbackManipHook& other);
	~GDrawFeedbackManipHook () override;

	void addFeedback (IDrawManipFeedback* feedback, bool owned);
	void onManipulation (GManipulator* manipulator, const UPoint& where) override;
	int32 getType () override { return 0; }
	const URect& getDrawnArea () const { return drawn; }

private:
	URect drawn;
	std::vector<GDrawFeedbackEntry*> entries; ///< owned
};
