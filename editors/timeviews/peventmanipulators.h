// The mouse gestures on events in an event time view (MTimeView): sizing
// one or many events by an edge (PSizeEventManipulator: a live preview, then
// one "Size" action the view performs as one undoable step), moving the
// border two adjacent events share (PDirectSizeEventManipulator: one step
// "Size Events" of its own), slipping the content of events inside their
// borders (PSlipEventManipulator: one step "Slip Event") and dragging out
// copies to the right of the selection (PRepeatEventManipulator: one
// "Repeat" action with the count). Each shows a text beside the mouse
// through a GStringFeedbackManipHook.
//
// Every gesture sets the root's dragging flag for its duration, changes the
// model outside the undo history while the mouse moves, puts back every
// value it changed before it returns, and ends in exactly one recorded
// command or one action to the view; a cancel (Escape) restores everything
// and records nothing. A gesture holds counted references to its view and
// its events' contexts and root across its loop, so that a close posted
// meanwhile cannot leave it dangling.
//
// Edit groups (MEditGroupHandler) bring an event's partners on the group's
// other tracks along: the border drag's listed events' and, when the
// grabbed event is not selected, the slip's. No container reports a preview
// edit state, so the preview runs on the events themselves.
//
// Main thread only; the loops run nested in the viewer's mouse-down call.
#pragma once

#include "core/iptr.h"
#include "framework/edit/gmanipulator.h"

#include <vector>

class MContext;
class MEditContext;
class MEvent;
class MRoot;
class MTimeView;
class TTime;

/** Draws the text of an IStringFeedback beside the mouse (a draw-feedback
 * hook with the feedback as its one owned entry). */
class GStringFeedbackManipHook : public GDrawFeedbackManipHook
{
public:
	DECLARE_CMCLASS (GStringFeedbackManipHook, GDrawFeedbackManipHook)

	/** Takes over the feedback. */
	explicit GStringFeedbackManipHook (IStringFeedback* feedback = nullptr)
	: GDrawFeedbackManipHook (feedback, feedback != nullptr)
	{}
	GStringFeedbackManipHook (const GStringFeedbackManipHook& other) = default;
};

/** The events a slip is moving, process-wide: other parts hold back while
 * an event is listed. Borrowed; emptied when the slip ends. */
class ManipulatedEvents : public FObject
{
public:
	DECLARE_FCLASS (ManipulatedEvents, FObject)

	/** Made on first request, released at exit (or by reset). */
	static ManipulatedEvents* instance ();
	/** Drops the instance (tests restore the process state with it). */
	static void reset ();

	void add (MEvent* event);
	bool contains (MEvent* event) const;
	void removeAll () { events.clear (); }
	int32 count () const { return int32 (events.size ()); }

private:
	std::vector<MEvent*> events;
};

/** "<position> (Length: <length>)" of an edge being sized. */
class PSizingStringFeedback : public IStringFeedback
{
public:
	PSizingStringFeedback (MEvent* event, bool sizingStart) : event (event), sizingStart (sizingStart) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	MEvent* event;
	bool sizingStart;
	MContext* context = nullptr; ///< found on first use; the view holds it
};

/** "<position> (Length: <length>)" of an event being drawn from its start
 * (global seconds). */
class PCreationStrFeedback : public IStringFeedback
{
public:
	explicit PCreationStrFeedback (double start) : start (start) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	double start;
};

/** A time as compact text in the view's display format, while a gesture
 * moves that time (the snap point of an audio event). It reads the time it
 * is given on every draw: the gesture owns the time and outlives the
 * feedback's use. Only for time views (MTimeView). */
class PTimeStringFeedback : public IStringFeedback
{
public:
	explicit PTimeStringFeedback (const TTime& time) : time (time) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

	/** The time converted into the view's display domain, as compact text;
	 * false (text untouched) for a view that is no time view. */
	static bool timeText (UView* view, const TTime& time, String& text);

private:
	const TTime& time;
};

//------------------------------------------------------------------------
/** One event sized along with the grabbed one: its values at the press. */
struct PEventContextAssoc
{
	MEvent* event = nullptr; ///< borrowed (the view's selection keeps it)
	IPtr<MContext> context;
	double start = 0.;
	double offset = 0.;
	double length = 0.;
	double delta = 0.; ///< this event's edge minus the grabbed one, seconds
};

/** Sizes the grabbed event's edge and, with kSizeSelection, every selected
 * event along (each keeping its distance to the grabbed edge unless
 * "Common Position" is held). The first 20 events follow live; beyond 20
 * only the grabbed one. */
class PSizeEventManipulator : public GSizeManipulator
{
public:
	DECLARE_CMCLASS (PSizeEventManipulator, GSizeManipulator)

	PSizeEventManipulator () = default;
	/** sizeEvents: the size commands (else the move commands); the context
	 * is the view's for the event when null. */
	PSizeEventManipulator (MTimeView* view, const UPoint& start, int32 flags, const URect& rect, const URect& limit,
	                       MEvent* event, bool sizeEvents, MContext* context = nullptr);
	PSizeEventManipulator (const PSizeEventManipulator& other);

	/** The drag: live preview, then everything put back (the "Size"
	 * action of finish performs the change); false when cancelled. */
	bool manipulate ();
	bool run () override { return manipulate (); }
	void getNewRect (URect& out) const override { out = tracked; }

	/** The grabbed event and its context. */
	bool firstEntry (MEvent*& event, MContext*& context) const;
	int32 countEntries () const { return int32 (entries.size ()); }
	/** The live preview's limit (20). */
	static constexpr int32 kLiveLimit = 20;

private:
	URect tracked;
	std::vector<PEventContextAssoc> entries;
	double anchor = 0.; ///< the grabbed edge at the press, seconds
	bool sizeEvents = true;

	MTimeView* timeView () const;
	void restore ();
};

//------------------------------------------------------------------------
/** Moves the border adjacent events share: the ends of the end list and the
 * starts of the start list, live, as one step "Size Events". */
class PDirectSizeEventManipulator : public GDirectManipulator
{
public:
	DECLARE_CMCLASS (PDirectSizeEventManipulator, GDirectManipulator)

	PDirectSizeEventManipulator () = default;
	PDirectSizeEventManipulator (MTimeView* view, const UPoint& start, bool sizeEvents, double borderTime);
	PDirectSizeEventManipulator (const PDirectSizeEventManipulator& other);
	~PDirectSizeEventManipulator () override;

	void addEndEvent (MEvent* event, MContext* context) { add (event, context, false); }
	void addStartEvent (MEvent* event, MContext* context) { add (event, context, true); }
	/** The edit-group partners of the listed events, each on the same
	 * edge's list (MEditGroupHandler; none while edit groups are off). */
	void addGroupedEvents ();
	int32 countEvents () const { return int32 (listed.size ()); }

	bool run () override;
	/** Applies one phase (1 start, 2 move, 3 end) at the point. */
	bool onDirectManipulation (const UPoint& where, int32 phase);

private:
	struct Listed
	{
		IPtr<MEvent> event;
		IPtr<MContext> context;
		bool start = false;   ///< the event's start lies on the border
		double edgeOffset = 0.; ///< its edge minus the border
		double lowest = 0.;   ///< the lowest and highest time its edge may take
		double highest = 0.;
		double initialStart = 0.;
		double initialLength = 0.;
		double initialOffset = 0.;
	};
	std::vector<Listed> listed;
	double border = 0.;
	double lastBorder = -10.;
	bool sizeEvents = true;
	bool ran = false;

	void add (MEvent* event, MContext* context, bool start);
	MTimeView* timeView () const;
};

//------------------------------------------------------------------------
/** One slipped event: its offset at the press and its slip range (global
 * lengths before its start). No event: the record is unusable. */
struct PSlipEventAssoc
{
	MEvent* event = nullptr; ///< borrowed; none: unusable
	IPtr<MEditContext> context;
	double offset = 0.;       ///< the event's own offset
	double globalOffset = 0.; ///< as a global length before the start
	double lowest = 0.;
	double highest = 0.;

	/** The record of the event in the context; unusable when the event has
	 * no slip range (lowest not below highest). */
	static PSlipEventAssoc prepare (MEvent* event, MEditContext* context);
};

/** Slips the content of the grabbed event (and the other unlocked selected
 * events) inside their borders, held to each event's slip range. */
class PSlipEventManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PSlipEventManipulator, GManipulator)

	PSlipEventManipulator () = default;
	PSlipEventManipulator (MTimeView* view, const UPoint& start, MEvent* event);
	PSlipEventManipulator (const PSlipEventManipulator& other) = default;

	/** The drag and its one step "Slip Event"; false when nothing can slip. */
	bool manipulate ();
	bool run () override { return manipulate (); }
	bool finish () override { return true; }
	MEvent* getEvent () const { return event; }

private:
	MEvent* event = nullptr; ///< borrowed
};

/** The slipped event's offset as a time relative to the event. */
class PSlipStringFeedback : public IStringFeedback
{
public:
	explicit PSlipStringFeedback (MEvent* event) : event (event) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	MEvent* event;
};

//------------------------------------------------------------------------
/** Drags out copies of the selection to its right; the release sends one
 * "Edit"/"Repeat" action with "RepeatCount" (and "SharedCopies" 1 while
 * Shift is held). */
class PRepeatEventManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PRepeatEventManipulator, GManipulator)

	PRepeatEventManipulator () = default;
	PRepeatEventManipulator (MTimeView* view, const UPoint& start, MEvent* event);
	PRepeatEventManipulator (const PRepeatEventManipulator& other) = default;

	/** The rubber band out to the right; false when cancelled. */
	bool manipulate ();
	bool run () override { return manipulate (); }
	bool finish () override;

	int32 getCount () const { return count; }
	bool isShared () const { return shared; }
	/** Copies for a mouse x right of a selection spanning [left, right]:
	 * one as soon as x passes the right edge, one more per full width; a
	 * selection narrower than a pixel counts as one pixel wide. */
	static int32 countAt (int32 x, int32 left, int32 right);

private:
	MEvent* event = nullptr; ///< borrowed
	int32 count = 0;
	bool shared = false;
};

/** "Repeat Count: N" ("[Shared] Repeat Count: N"). */
class PRepeatStringFeedback : public IStringFeedback
{
public:
	explicit PRepeatStringFeedback (PRepeatEventManipulator* manipulator) : manipulator (manipulator) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	PRepeatEventManipulator* manipulator;
};
