// MEventViewer: the general editor view for the events of edit contexts. A
// time view (MTimeView) that answers the edit commands of the "Edit",
// "Nudge", "Color" and "Navigate" categories as "Interpret" / "CanInterpret"
// messages with a GAction (above 0 handled or enabled, 0 disabled, -1 not
// handled: the chain goes on; a query never performs), moves events by rows,
// chooses the drag feedback of its own drags (mevfeedback.h) and turns drops
// into one undoable step each.
//
// Rows: a row is the vertical place of an event inside its context
// (MEvent::getVertical). The row hooks (getRowAt, getRowTop, getMaxRow,
// getContextRows) belong to derived viewers; this one knows no rows.
//
// Every edit gathers its changes in one MCommandPreparer on the current
// context's root and commits them as one step of the root's history.
//
// Main thread only.
#pragma once

#include "editors/timeedit/itimescalehook.h"
#include "editors/timeviews/mtimeview.h"
#include "ui/base/guardptr.h"

class FMessage;
class GAction;
class GSelection;
class MCommandPreparer;
class MDistinctMoveCommand;
class MEditCandidateList;
class MTransferMatrix;

class MEventViewer : public MTimeView, public ITimeScaleHook
{
public:
	DECLARE_CMCLASS (MEventViewer, MTimeView)

	/** The option bits: the owner sets them, the viewer reads them (it clears
	 * kIgnoreNextChange itself). */
	enum Options : uint32
	{
		kIgnoreNextChange = 0x2,   ///< the next root change that would refresh the selection is ignored
		kDistinctPositions = 0x4,  ///< at most one event at a position
		kVerticalMoveLocked = 0x8,
		kNoRangeEditing = 0x10,
		kGrowContainers = 0x40,    ///< moves enlarge the containers to fit their contents
		kNoVerticalPaging = 0x80,
		kInvertedVertical = 0x100, ///< row numbers grow upwards
		kLockCommands = 0x200,     ///< "Lock" / "Unlock" answered enabled
		kOutlineFeedback = 0x400,  ///< own drags show the outline, not the events
		kNudgeEnabled = 0x800,
	};
	/** The view flags the owner sets (the viewer only reads them). */
	enum ViewFlags : uint32
	{
		kPositionsOnly = 0x1,     ///< events count by their start only
		kStacking = 0x2,          ///< "Move to Front" / "Move to Back" work
		kTimeDependentRows = 0x4, ///< the row under a point depends on the time there
		kContextBounds = 0x8,     ///< context bounds, the no-event background and labels drawn
		kAllRows = 0x10,          ///< range operations cover every row
	};
	uint32 getViewFlags () const { return viewFlags; }
	void setViewFlags (uint32 bits) { viewFlags = bits; }
	bool hasViewFlag (uint32 bit) const { return (viewFlags & bit) != 0; }
	bool hasTimeDependentRows () const { return hasViewFlag (kTimeDependentRows); }

	/** More dragged events than this show the plain outline. */
	static constexpr int32 kMaxMoveFeedbackEvents = 20;

	explicit MEventViewer (const URect& frame = URect (), MEditContext* context = nullptr);
	MEventViewer (const MEventViewer& other);
	~MEventViewer () override;

	uint32 getOptions () const { return options; }
	void setOptions (uint32 bits) { options = bits; }
	bool hasOption (uint32 bit) const { return (options & bit) != 0; }
	void setOption (uint32 bit, bool on) { options = on ? (options | bit) : (options & ~bit); }
	void setVerticalMoveLocked (bool on) { setOption (kVerticalMoveLocked, on); }
	void setDistinctPositions (bool on) { setOption (kDistinctPositions, on); }

	//--- CmObject, UView, GViewer, MTimeView
	int32 handleMessage (FMessage* message) override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	/** The time the dragged material lands at, in the scale's format: the
	 * first dragged event's new start for a drag of the own events, else
	 * the time under the point. */
	bool getDragFeedbackText (const UPoint& where, UDragPack* pack, String& text) override;
	/** The drag's label in the view's ruler format: where the first copy of
	 * a move feedback lands, else the time under the point. */
	static bool dragFeedbackText (MTimeView& view, const UPoint& where, UDragPack* pack, String& text);
	/** A move feedback drawn straight on the view (not on the overlay) draws
	 * its copies with every redraw, over the events. */
	void drawSelectionOverlay (UDrawPort& port, const URect& rect) override;
	/** The move feedback shown straight on the view (not counted; the
	 * feedback clears it when hidden or gone), or null. */
	void setDirectFeedback (class MEVMoveFeedback* feedback) { directFeedback = feedback; }
	class MEVMoveFeedback* getDirectFeedback () const { return directFeedback; }

	//--- Row hooks (derived viewers give the rows)
	/** The row at y; false where there is none. */
	virtual bool getRowAt (int32 y, int32& row);
	/** The top of the row; y left alone when unknown. */
	virtual bool getRowTop (int32 row, int32& y);
	/** The highest row, -1 without a limit. */
	virtual int32 getMaxRow () { return -1; }
	/** The first and last row of the context; false (0, 0) when unknown. */
	virtual bool getContextRows (MEditContext* context, int32& first, int32& last);
	/** The context whose row is the row and whose container spans the time
	 * (global seconds), else null. */
	virtual MEditContext* findContextAt (int32 row, double time);
	/** The context for a row and time (see the design notes); exact: only a
	 * container spanning the time. */
	virtual MEditContext* getContext (int32 row, double time, MEditContext* given = nullptr, bool exact = false,
	                                  bool all = false);
	using MEditUnit::getContext;
	virtual int32 getPageStep () { return 10; }
	virtual bool isVerticalMoveLocked () { return hasOption (kVerticalMoveLocked); }
	virtual bool hasDistinctPositions () { return hasOption (kDistinctPositions); }
	virtual int32 getTargetRow (MEvent* event, MEditContext* context, int32 delta);
	virtual int32 getRowDelta (MEditCandidateList& candidates, int32 delta) { return delta; }
	/** The row an event lands on when moved by delta rows from its row, as
	 * the move and the move feedback compute it: its row plus delta,
	 * corrected by the time-dependent row offsets when the time moved. */
	int32 movedRow (MEvent* event, int32 delta, bool timeMoved, double oldGlobal, double newGlobal);
	/** Where a drop at x puts a shuffled block of the context's events (in
	 * the context's time): the edge of the event nearest x; a move first
	 * takes the block out (a later edge comes its length closer), copies go
	 * in beside the originals. The drop and the shuffle feedback's line
	 * count the same. */
	double shuffleDropTime (MEditContext* context, const std::vector<MEvent*>& events, bool copy, int32 x) const;

	/** Moves the selected events by rows as one step (title, else "Move
	 * Vertically"); events whose target row is negative or above the
	 * maximum stay. */
	virtual int32 moveVertically (int32 delta, const char16* title);

	//--- The command table ("Interpret" performs, "CanInterpret" only asks)
	/** interpretAction's answer for what goes on to the time view. */
	static constexpr int32 kPassOn = -1000;
	/** Above 0 handled or enabled, 0 disabled, -1 not handled, kPassOn. */
	int32 interpretAction (GAction* action, bool query);
	/** Selects every event of the contexts (a range: their whole span), or
	 * empties the selection; 0 without a selection. */
	virtual int32 selectAll (bool select);
	int32 selectEqualVertical (bool query);

	//--- Edit operations (meventvieweredits.cpp); each edit is one step
	int32 glue (GAction* action, bool query);
	/** "Split at Cursor" (loop false) and "Split Loop". */
	int32 splitAtCursor (GAction* action, bool query, bool loop);
	int32 deleteEvents (GAction* action, bool query);
	int32 cutToClipboard (GAction* action, bool query);
	int32 copyToClipboard (GAction* action, bool query);
	/** count 0: the action's "RepeatCount", else asked in the dialog. */
	int32 repeatEvents (GAction* action, bool query, int32 count);
	int32 duplicateEvents (GAction* action, bool query) { return repeatEvents (action, query, 1); }
	int32 moveToCursor (GAction* action, bool query);
	int32 changeStacking (GAction* action, bool query, bool toFront);
	int32 pasteAtCursor (GAction* action, bool query, bool insertTime);
	int32 selectInLoop (GAction* action, bool query);
	/** Copies the candidates per context through its edit methods into
	 * result (copies with their contexts); whether any was made. */
	bool copyCandidates (int32 copyMode, MEditCandidateList& source, MEditCandidateList& result);

	//--- Moves (meventviewermove.cpp)
	/** A drop of the own events ("Move" / "Duplicate" with "Origin" and
	 * "Destination"): -1 queried or a refused shuffle, 0 nothing, 1 a
	 * macro committed, 2 a distinct move submitted. */
	int32 moveCopyEvents (GAction* action, bool query);
	/** "Nudge" actions on an event selection: 1 done (always for a query),
	 * -1 refused or nothing to nudge. */
	int32 nudgeEvents (GAction* action, bool query);

	//--- Drops from elsewhere (meventviewerdrops.cpp)
	/** A pack from elsewhere is taken when it carries a transfer matrix,
	 * another edit view's selection of events or objects a context takes. */
	bool acceptsDrop (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	/** The material of a pack from elsewhere as a new transfer matrix (the
	 * caller's reference), or null. */
	MTransferMatrix* newDropMatrix (UDragPack* pack);
	/** The material placed on the rows under the point at the snapped time
	 * as one step "Insert" (an event selection emptied first): 2 done, 0
	 * nothing (Shift held, nothing to place, nothing placed). */
	int32 dropForeign (const UPoint& where, UDragPack* pack);
	/** Gathers into the macro the insertion of the matrix at the row and
	 * global time: one track (or media alone) into the viewer's context at
	 * the row, several each into the context at its row offset from that
	 * one's (tracks without one stay out); flags are the transfer flags.
	 * False when nothing could be placed or an insertion failed. */
	bool placeTransferData (MTransferMatrix& matrix, class MMacroCommand* macro, int32 row, int32 flags,
	                        int32 copyMode, double time, double* outTime = nullptr);

	//--- Range operations (meventviewerranges.cpp)
	int32 moveCopyRange (GAction* action, bool query);
	/** "Split Range", "Cut Time", "Delete Time", "InsertSilence", "Crop
	 * Range", "Cut", "Delete" on a range selection. */
	int32 editRange (GAction* action, bool query);
	/** The program's word on an edit of time refused because an event across
	 * the time lies in a crossfade there (the track list's time edits say
	 * it too): once, in the transient message. */
	static void tellTimeInsideCrossfade ();
	/** The same for time inserted where a locked event may not be cut or
	 * moved (MEditMethods::insertTimeHeldByLock). */
	static void tellTimeHeldByLock ();

	//--- Where the edits look
	/** The time edit controller's cursor (global seconds); 0 without one. */
	virtual double getCursorSeconds ();
	/** The transport's cycle (global seconds); false without a transport. */
	virtual bool getLoopSeconds (double& left, double& right);
	/** The count of copies asked in the "Repeat Events" dialog; below 1
	 * when cancelled. */
	virtual int32 askRepeatCount ();

	//--- Context bounds and labels (meventviewerbounds.cpp), drawn while the
	//--- kContextBounds view flag is set
	/** The pixels of the context's container span in its parent; false
	 * without a container, a parent or a scale. */
	bool getContextSpan (MEditContext* context, int32& left, int32& right) const;
	/** Outside the current context's span (and rows) the skin's "no event
	 * here" fill, over the other contexts' areas the "inactive" fill and a
	 * frame. */
	bool drawBackground (UDrawPort& port, const URect& rect) override;
	/** The ruler of the window shows the current context's labels through
	 * this hook (the window's owner installs it). */
	ITimeScaleHook* getTimeScaleHook () { return this; }
	/** The label of the current context's start (which 0) or end (1) in the
	 * ruler's coordinates and its text; false while there is none (no
	 * span, the flag clear, a size-locked or a track container: a track
	 * spans the project and is not sized). */
	bool getContextLabel (PTimeScaleView* ruler, int32 which, URect& out, String* text = nullptr);
	virtual void drawContextLabels (UDrawPort& port, PTimeScaleView* ruler);
	/** "pointhand" over a label: true. */
	bool updateMouseCursor (PTimeScaleView* ruler, const UPoint& where) override;
	/** A press on a label sizes the context's container from that end. */
	virtual bool onContextLabelMouseDown (PTimeScaleView* ruler, const UPoint& where);
	void drawOverScale (UDrawPort& port, PTimeScaleView* ruler) override { drawContextLabels (port, ruler); }
	bool mouseDown (PTimeScaleView* ruler, const UPoint& where) override
	{
		return onContextLabelMouseDown (ruler, where);
	}
	void attach (PTimeScaleView* ruler) override;
	void detach (PTimeScaleView* ruler) override;
	/** The ruler that shows the labels, or null. */
	PTimeScaleView* getLabelRuler () const;

protected:
	uint32 options = 0;
	uint32 viewFlags = 0;
	class MEVMoveFeedback* directFeedback = nullptr;
	GuardPtr<PTimeScaleView> labelRuler;
	/** The labels shown last (ruler coordinates), repainted when they move. */
	URect shownLabels[2];
};
