// The signature track in the project window's track list: its row view
// (PSignatureTrackView: every signature change as a flag with its
// numerator/denominator at its bar, labels that would overlap spread over
// rows, the bar numbers along the row's bottom; Option- or Command-click on
// an empty bar adds a signature there as one step "Add Signature"; a drag
// moves the signature and every other selected one by whole bars,
// PSigTrackMoveManip) and the factory the list finds under
// "MSignatureTrackEvent". Main thread.
#pragma once

#include "editors/timeviews/meventimage.h"
#include "editors/tracklist/ptrackviewfactory.h"
#include "framework/edit/gmanipulator.h"

#include <unordered_map>
#include <vector>

class MSignatureTrackEvent;
class MTimeSignatureEvent;
class UWindow;

class PSignatureTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PSignatureTrackView, PTrackView)

	static constexpr int32 kRowHeight = 20;

	PSignatureTrackView (MSignatureTrackEvent* track, PTrackViewList* area);

	/** Lays the label rows out and draws the bar numbers. */
	void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) override;
	/** The flag: from the bar's line to the label's end + 24, from its label
	 * row down to the row's bottom. */
	bool getRowEventRect (MEvent* event, MContext* context, const URect& row, URect& out) override;
	/** Option or Command held on an empty bar: a signature there (the one
	 * that holds there now, as a change to edit), one step "Add Signature";
	 * nothing on a locked track. */
	GManipulator* createRowManipulator (GTool* tool, const UPoint& where) override;

	/** "n/d". */
	static String labelOf (MTimeSignatureEvent* signature);
	/** Rows for a row of that height: (height - 2) / 20 when that leaves
	 * at least 40 pixels, else 1; a label overlapping the one before goes a
	 * row further down (modulo the rows). */
	void layoutRows (UDrawPort* port, int32 height);
	int32 rowOf (MEvent* signature) const;
	/** Adds a signature at the model bar (false when one is there or the
	 * track is locked); the new one is selected alone in the area. */
	bool addSignatureAt (int64 bar);
	/** The area's selection holds the event alone (changed between the
	 * area's will-change and did-change; nothing when it already does). */
	static void selectAlone (PTrackViewList* area, MEvent* event);
	/** The model bar whose bar line lies nearest to the area's x (at least
	 * 0); -1 without tempo or signature track. */
	int64 barNearest (int32 x) const;

	/** The bar a signature shows at while it is dragged (-1: its own). */
	int64 getShownBar (MEvent* signature) const;
	void setDragBar (MEvent* signature, int64 bar)
	{
		dragBars[signature] = bar;
		layoutKey = LayoutKey ();
	}
	void clearDragBars ()
	{
		dragBars.clear ();
		layoutKey = LayoutKey ();
	}
	/** The label's width as last laid out (-1: not laid out). */
	int32 laidOutWidth (const MEvent* signature) const;

	/** Layouts made afresh (tests). */
	int32 countLayouts () const { return layouts; }

private:
	// Laid out once per state of the model (its revision), zoom, scroll and
	// height; a draw of the same state lays out nothing. While signatures
	// are dragged every draw lays out.
	struct LayoutKey
	{
		uint64 revision = ~uint64 (0);
		double left = 0.;
		double right = 0.;
		int32 height = -1;
		bool measured = false;
		bool operator== (const LayoutKey& other) const = default;
	};
	std::unordered_map<const MEvent*, int64> dragBars;
	std::unordered_map<const MEvent*, int32> rows;
	std::unordered_map<const MEvent*, int32> widths;
	LayoutKey layoutKey;
	int32 layouts = 0;
	std::unordered_map<int64, int32> numberWidths; ///< the bar numbers' widths in the label font
	int32 widthOf (MTimeSignatureEvent* signature, UDrawPort* port);
	void drawBarNumbers (UDrawPort& port, const URect& row, const URect& update);
};

/** Draws a signature's flag and label in the event's colours. */
class PSignatureEventImage : public MEventImage
{
public:
	DECLARE_CMCLASS (PSignatureEventImage, MEventImage)

	explicit PSignatureEventImage (MTimeView* viewer = nullptr) : MEventImage (viewer) {}

	void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect, const URect& updateRect,
	           const URect& visibleRect, uint32 extraFlags) override;
	bool hasSizeHandles () const override { return false; }
	bool hasDefaultHandles () const override { return false; }

	/** The in-place editor: a popup over the signature's flag (20 high, 5
	 * narrower) whose text field edits the signature controller's
	 * "signature" value ("n/d"; Return commits it as one step "Modify
	 * Signature", Escape or a click elsewhere leaves it), run as the
	 * running popup until it closes. False when the event is no signature
	 * of a shown row or has no controller. */
	bool openEditor (MEvent* event, MContext* context);
	/** The last editor's popup, closed or not (borrowed; tests). */
	static UWindow* getLastEditor ();
};

/** A drag of signatures by whole bars in the signature row: the grabbed
 * signature (selected alone unless it was selected) and every other
 * selected, unlocked one of the track follow the pointer by the same bars,
 * never onto bar 0 nor onto a bar a staying signature holds (they skip on
 * to the next free bar); the row shows them where they would land and the
 * pointer's box the grabbed one's bar ("Bar: %d", as the user counts
 * bars). The release submits one step "Move Signature"; Escape or a
 * release at the start bar changes nothing. */
class PSigTrackMoveManip : public GManipulator
{
public:
	DECLARE_CMCLASS (PSigTrackMoveManip, GManipulator)

	struct EditCandidate
	{
		MTimeSignatureEvent* event = nullptr; ///< not counted
		int64 bar = 0;                        ///< when the drag began
	};

	PSigTrackMoveManip () = default;
	/** The area (the view), the press point, the row and the grabbed
	 * signature (the latter two borrowed). */
	PSigTrackMoveManip (UView* area, const UPoint& where, PSignatureTrackView* row, MTimeSignatureEvent* grabbed);
	PSigTrackMoveManip (const PSigTrackMoveManip& other) = default;

	/** The drag; false (nothing more to apply: the step is submitted here). */
	bool run () override;

	MTimeSignatureEvent* getGrabbed () const { return grabbed; }
	PSignatureTrackView* getRow () const { return row; }
	const std::vector<EditCandidate>& getCandidates () const { return candidates; }
	/** The shift last applied, in bars. */
	int64 getShift () const { return shift; }
	/** The grabbed signature (selected alone unless it was selected) and
	 * the other selected, movable ones of the track; run collects them. */
	void collectCandidates ();

private:
	PSignatureTrackView* row = nullptr;    ///< borrowed
	MTimeSignatureEvent* grabbed = nullptr; ///< borrowed
	std::vector<EditCandidate> candidates;
	int64 shift = 0;
};

/** The drag's picture of the moved signatures: each candidate, in bar
 * order, drawn through the row's event image at the bar it would land on,
 * clipped to the area's visible part; the drawn area is the union of
 * their flags. Nothing without a time view, an event image or candidates. */
class PSigManipFeedback : public IDrawManipFeedback
{
public:
	explicit PSigManipFeedback (PSigTrackMoveManip* manipulator) : manipulator (manipulator) {}
	bool draw (UView* view, const UPoint& where, UDrawPort& port, URect& drawn) override;

private:
	PSigTrackMoveManip* manipulator; ///< not counted
};

/** The drag's box: "Bar: %d" of the grabbed signature's shown bar + 1 +
 * the transport's bar offset. */
class PSigManipStringFeedback : public IStringFeedback
{
public:
	explicit PSigManipStringFeedback (PSigTrackMoveManip* manipulator) : manipulator (manipulator) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	PSigTrackMoveManip* manipulator; ///< not counted
};

/** The factory of the signature track: the row PSignatureTrackView and the
 * header "SignatureTrackControls" of the skin (its name). */
class SignatureTrackEditUnitFactory : public PTrackViewFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (SignatureTrackEditUnitFactory, PTrackViewFactory)
	using PTrackViewFactory::PTrackViewFactory;

	bool acceptsEditState (int32 editState) override { return editState != 1; }
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;

	static bool registerComponent ();

protected:
	PTrackView* makeRowView (PTrackViewList* area) override;
};
