// The active-context viewer: a thin strip above an editor that shows the
// contexts of the editor's edit unit as blocks along time, each where the
// context's container (the part or track being edited) lies in its parent
// context. The current context's block is drawn last, on top. A click on a
// block makes that context current; a press on a block's end (15 pixels)
// sizes the container through the size gesture of the time view; a double
// click asks the window to switch the track's edit mode ("SetTrackEditMode").
// The blocks are drawn and handled by MActiveContextImage. Main thread.
#pragma once

#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/mtimeview.h"

class MActiveContextViewer : public MTimeView
{
public:
	DECLARE_CMCLASS (MActiveContextViewer, MTimeView)

	explicit MActiveContextViewer (const URect& frame = URect ());
	MActiveContextViewer (const MActiveContextViewer& other) = default;

	void drawContent (UDrawPort& port, const URect& rect) override;
	void drawSelectionRange (UDrawPort& port, const URect& rect) override {}
	void drawEvents (UDrawPort& port, const URect& update) override;
	void drawSelectionOverlay (UDrawPort& port, const URect& rect) override {}
	/** A container's block: its span in its parent, the view's height less 2. */
	bool getEventRect (MEvent* event, MContext* context, URect& out) override;
	/** The first context in the unit's order whose editable container's
	 * block holds the point: (container, parent context). */
	bool findEventsAt (const UPoint& where, MEvent*& event, MContext*& context) override;
	bool getContextsTimeRange (double& start, double& end) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The unit's first context whose container is under the point. */
	MEditContext* contextAt (const UPoint& where);
	/** On a size handle of the context's block (15 pixels at either end, held
	 * inside the visible part; none for a size-locked container); left: the
	 * start handle. */
	bool onSizeHandle (MEditContext* context, const UPoint& where, bool& left);
};

class MActiveContextImage : public MEventImage
{
public:
	DECLARE_CMCLASS (MActiveContextImage, MEventImage)
	explicit MActiveContextImage (MTimeView* view = nullptr) : MEventImage (view) {}
	MActiveContextImage (const MActiveContextImage& other) = default;

	/** The block in the scheme's colour of the event, the name inside. */
	void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect, const URect& updateRect,
	           const URect& visibleRect, uint32 extraFlags = 0) override;
	/** A double click posts "SetTrackEditMode" (State 0, Tracks) to the
	 * window; a size handle starts the size gesture; elsewhere the context
	 * becomes current. Always a null manipulator otherwise. */
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	bool updateCursor (const UPoint& where) override;
};
