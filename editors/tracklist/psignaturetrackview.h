// The signature track in the project window's track list: its row view
// (PSignatureTrackView: every signature change as a flag with its
// numerator/denominator at its bar, labels that would overlap spread over
// rows, the bar numbers along the row's bottom; Option- or Command-click on
// an empty bar adds a signature there as one step "Add Signature") and the
// factory the list finds under "MSignatureTrackEvent". Main thread.
#pragma once

#include "editors/timeviews/meventimage.h"
#include "editors/tracklist/ptrackviewfactory.h"

#include <unordered_map>

class MSignatureTrackEvent;
class MTimeSignatureEvent;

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
	 * track is locked). */
	bool addSignatureAt (int64 bar);

private:
	std::unordered_map<const MEvent*, int32> rows;
	std::unordered_map<const MEvent*, int32> widths;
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
