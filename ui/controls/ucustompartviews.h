// The views of custom parts: the row of part views that drags its own parts
// (mode 0) and the palette of kinds (mode 1). See ucustompart.h.
//
// Main thread only.
#pragma once

#include "ui/controls/ucustompart.h"
#include "ui/views/uview.h"

//------------------------------------------------------------------------
/** The row of part views (mode 0): drags its own parts to reorder them
 * (over another part), to remove them (out of the row) and to put them back
 * (entering over a part). Other drags are refused. */
class UPartCollectionPopupTypeView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPartCollectionPopupTypeView, UView)

	/** The controller is borrowed (it outlives its view). */
	UPartCollectionPopupTypeView (const URect& rect, UCustomPartController* controller);
	~UPartCollectionPopupTypeView () override;

	/** During a drag the dragged part's view is framed in "select". */
	void draw (const URect& area) override;
	/** A part view under the point whose click becomes a drag is dragged;
	 * otherwise the view's click. */
	bool onMouseDown (const UPoint& where) override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;

	/** The drag of the part from the point (offset of the grab), as a
	 * click that became a drag runs it. */
	void dragPart (CustomPart* part, const UPoint& where);
	CustomPart* getDraggedPart () const { return draggedPart; }
	/** The part view at the point (client coordinates) other than the
	 * dragged part's, or null. */
	UView* findPartView (const UPoint& where, bool otherThanDragged) const;

private:
	UCustomPartController* controller;        ///< borrowed
	CustomPartCollection* dragCopy = nullptr; ///< the parts held while a drag runs
	CustomPart* draggedPart = nullptr;        ///< borrowed, while a drag runs

	bool isOwnDrag (UDragPack* pack) const;
};

/** The palette of kinds (mode 1): one image per kind in centred rows, the
 * scheme's margin apart; a kind dragged out of it goes as a part. */
class UCustomPartPalette : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCustomPartPalette, UView)

	/** Lays the kinds' images out and takes the height of the rows. */
	UCustomPartPalette (const URect& rect, UCustomPartController* controller, int32 margin = -1);

	/** A black frame, then the images. */
	void draw (const URect& area) override;
	/** The image under the point, when the click becomes a drag, is
	 * dragged as its part; handled. Else not handled. */
	bool onMouseDown (const UPoint& where) override;
	/** Keeps its own layout. */
	void sizeToFit (int32, int32) override {}
};

