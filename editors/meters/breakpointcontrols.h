// Editing one break-point set on screen. CBreakPointSetControl holds one
// CBreakPointSlider per point, all stacked over the whole control, so each
// point shows as a draggable handle at its position; CBreakPointSetDisplay
// views preview the set; CBreakPointSetCoordinator sits between set, control
// and previews: it keeps the focused point, adds and removes points through
// posted messages ("create breakpoint", "remove breakpoint", "delete
// breakpoint"), keeps the set sorted, nudges the focused point and switches
// between the sets of the meter types. CColorBreakPointSetCoordinator edits
// the focused point's colour through a colour value and paints the set as
// the meter gradient.
//
// Main thread only. Messages are posted through the process-wide messenger
// and carried out from the main loop after the mouse handler returns.
#pragma once

#include "ui/controls/uslider.h"
#include "ui/views/uview.h"

#include <vector>

class CBreakPoint;
class CBreakPointSet;
class CBreakPointSetControl;
class CBreakPointSetDisplay;
class CmContainer;
class UColorValue;
class UDrawDevice;
class UDrawPort;

//------------------------------------------------------------------------
class CBreakPointSetCoordinator : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (CBreakPointSetCoordinator, CmObject)

	static constexpr const char8* kCreateBreakPoint = "create breakpoint";
	static constexpr const char8* kRemoveBreakPoint = "remove breakpoint";
	static constexpr const char8* kDeleteBreakPoint = "delete breakpoint";

	/** A reference to each given; the set links back. */
	CBreakPointSetCoordinator (CBreakPointSet* set, CmContainer* sets);
	/** Withdraws its queued messages, unlinks and releases the set, releases
	 * the sets. */
	~CBreakPointSetCoordinator () override;

	virtual CBreakPoint* createBreakPoint () = 0;
	/** Fills the shown set with its type's defaults. */
	virtual void resetDefaults () = 0;
	virtual void drawSet (UDrawDevice& device, const URect& rect) = 0;
	/** Every point selected exactly when it is the given one, then
	 * pointSelected. */
	virtual void selectPoint (CBreakPoint* point);
	/** Brings the point's slider to the top of the control. */
	virtual void pointSelected (CBreakPoint* point);
	/** Sorts when asked, redraws the displays, invalidates the control. */
	virtual void changed (bool resort);
	/** "create breakpoint", "remove breakpoint", "delete breakpoint". */
	int32 handleMessage (FMessage* message) override;

	CBreakPoint* focusedPoint () const;
	void selectNext ();
	void selectPrevious ();
	/** Not the last point, not a permanent one (the focus moves on first). */
	void removePoint (CBreakPoint* point);
	/** Every point (flags not asked), then the defaults and a refresh. */
	void removeAllPoints ();
	/** Sorts the points by position (equal ones keep to the pivot's right). */
	void sortSet ();
	/** Moves the focused point by steps of about one pixel of the control
	 * (ten with Shift held: shift true). */
	void nudge (int32 steps, bool shift);
	/** One slider per point, in list order, over the whole control. */
	void buildSliders ();
	void removeAllSliders ();
	/** Sliders built (when the control is in a window or there is none),
	 * the focused or first point selected, the displays invalidated. */
	void refresh ();
	/** The first set of the given type in the list becomes the shown one;
	 * nothing without a match. */
	void switchToMode (int32 mode);
	void selectMeterType (int32 mode) { switchToMode (mode); }
	/** Every point removed, then resetDefaults. */
	void resetSet () { removeAllPoints (); }
	/** Appends, selects and re-sorts. */
	void addPoint (CBreakPoint* point);
	/** Posts one of the messages to the coordinator. */
	void postCreate (int32 value);
	void postRemove (CBreakPoint* point);

	CBreakPointSet* getSet () const { return set; }
	CmContainer* getSets () const { return sets; }
	CBreakPointSetControl* getControl () const { return control; }
	void setControl (CBreakPointSetControl* value) { control = value; }
	void addDisplay (CBreakPointSetDisplay* display) { displays.push_back (display); }
	void removeDisplay (CBreakPointSetDisplay* display);

protected:
	CBreakPointSet* set = nullptr;
	CBreakPointSetControl* control = nullptr;
	std::vector<CBreakPointSetDisplay*> displays;
	CmContainer* sets = nullptr;

private:
	void rangeSort (int32 first, int32 last);
	void exchange (int32 a, int32 b);
	void detachSlider (CBreakPoint* point);
};

//------------------------------------------------------------------------
class CColorBreakPointSetCoordinator : public CBreakPointSetCoordinator
{
public:
	DECLARE_ABSTRACT_CMCLASS (CColorBreakPointSetCoordinator, CBreakPointSetCoordinator)

	static constexpr int32 kColorTag = 36825;

	/** The colour value (may be null) gets the coordinator as its target
	 * (tag 36825) and named colour 8, unannounced. */
	CColorBreakPointSetCoordinator (CBreakPointSet* set, UColorValue* colorValue, CmContainer* sets);
	~CColorBreakPointSetCoordinator () override;

	/** Both colours named colour 24, position 0, flags 0. */
	CBreakPoint* createBreakPoint () override;
	/** The meter gradient through the shared meter bitmap provider. */
	void drawSet (UDrawDevice& device, const URect& rect) override;
	/** Then the colour value shows the point's active colour. */
	void selectPoint (CBreakPoint* point) override;
	/** The colour value's change (code 1) recolours the focused point. */
	void updateFrom (CmObject* sender, int32 message) override;

	UColorValue* getColorValue () const { return colorValue; }

protected:
	UColorValue* colorValue = nullptr;
};

//------------------------------------------------------------------------
/** The column of point sliders; takes over its creator's reference to the
 * coordinator and registers with it. Keys: Tab (Shift-Tab) to the next
 * (previous) point, arrows nudge. */
class CBreakPointSetControl : public UControl
{
public:
	DECLARE_ABSTRACT_CMCLASS (CBreakPointSetControl, UControl)

	CBreakPointSetControl (const URect& frame, CBreakPointSetCoordinator* coordinator);
	~CBreakPointSetControl () override;

	bool onKeyDown (const UKeyCode& key) override;
	/** Attached to a window: the coordinator refreshes. */
	bool attached (UView* parent) override;
	CBreakPointSetCoordinator* getCoordinator () const { return coordinator; }

private:
	CBreakPointSetCoordinator* coordinator = nullptr;
};

//------------------------------------------------------------------------
/** A preview of the coordinator's set (registered with it while it lives). */
class CBreakPointSetDisplay : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (CBreakPointSetDisplay, UView)

	CBreakPointSetDisplay (const URect& frame, CBreakPointSetCoordinator* coordinator);
	~CBreakPointSetDisplay () override;

	/** Black, then the coordinator's drawSet over the whole view. */
	void draw (const URect& area) override;
	CBreakPointSetCoordinator* getCoordinator () const { return coordinator; }

protected:
	CBreakPointSetCoordinator* coordinator = nullptr;
};

//------------------------------------------------------------------------
/** The slider of one point: an integer value 0..10000 (0 at the top) whose
 * target is the point; the point draws the handle. */
class CBreakPointSlider : public USlider
{
public:
	DECLARE_ABSTRACT_CMCLASS (CBreakPointSlider, USlider)

	CBreakPointSlider (const URect& frame, CBreakPoint* point, CBreakPointSetCoordinator* coordinator);
	~CBreakPointSlider () override;

	/** Selects on the handle (the lower half picks a dual point's lower
	 * colour); Command removes, Option beside the handles of the first
	 * point creates; a fixed point is not dragged. */
	bool onMouseDown (const UPoint& where) override;
	void drawBackground (UDrawPort& port, const URect& area) override {}
	void drawHandle (UDrawPort& port, const URect& handle) override;

	CBreakPoint* getPoint () const { return point; }
	CBreakPointSetCoordinator* getCoordinator () const { return coordinator; }
	/** The point is going: the slider forgets it (and its value's target). */
	void setPointGone ();

private:
	CBreakPoint* point = nullptr;
	CBreakPointSetCoordinator* coordinator = nullptr;
};
