/*
 * Turns mouse presses in a time view into changes of its PRangeSelection. Hovering sets zone flags
 * from the pointer's place relative to the range; createManipulator recomputes them at the press
 * and then opens an object, starts a data drag or returns a manipulator with mode bits. The
 * manipulator's run calls setUp to fix one end of the range, then follows the mouse with the
 * other, and finishManipulation writes the final times and rows. The range's notify switch is off
 * from createManipulator until finishManipulation. A second range is swapped with the view's own
 * and parked in the view's attributes on leaving.
 */
#include "editors/timeedit/prangeselecttool.h"
#include "editors/timeedit/pwindowupdatescope.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "framework/actions/gaction.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gviewer.h"
#include "model/data/prangeselection.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/uwindow.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

DEFINE_FCLASS (PRangeSelectTool, &GTool::metaClass, 1);
DEFINE_FCLASS (PRangeSelectManipulator, &GManipulator::metaClass, 1);

namespace {

constexpr int32 kRangeShift = 1;
constexpr const char8* kStoredB = "StoredSelection B";

int32 rangeToolModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

GEditModifiers* rangeToolSet (const char16* name)
{
	return GEditModifierPool::instance ().findModifiers (name);
}

// Reads the "Drag & Drop" set, not the tool's own "Range Tool" set. A missing set gives 0, which
// callers treat as no modifier assigned.
int32 rangeDragModifier (const char8* action)
{
	GEditModifiers* set = rangeToolSet (u"Drag & Drop");
	return set ? set->getModifier (action) : 0;
}

/** Redraws the union of the range's rectangle before and after a step. */
void rangeRedrawChange (UView* view, const URect& before, PRangeSelection* range)
{
	// Both rectangles are needed: a shrinking range leaves its old area to repaint, a growing one
	// its new area. An empty one is left out, so it cannot stretch the union. The invalidated area
	// is also wider than the range, by 1 pixel on the left and at least 3 on the right.
	URect after;
	range->getRect (after);
	URect both = before;
	if (both.isEmpty ())
		both = after;
	else if (!after.isEmpty ())
		both = URect (std::min (before.left, after.left), std::min (before.top, after.top),
		              std::max (before.right, after.right) + 1, std::max (before.bottom, after.bottom));
	if (!both.isEmpty ())
		view->invalidateRect (URect (both.left - 1, both.top, both.right + 3, both.bottom));
}

/** The rows first to last (from row 0); none when last lies above first:
 * a range with both ends in one gap between rows. */
void placeRows (PRangeSelection* range, int32 first, int32 last)
{
	// A first row of -1 is raised to 0, but last is not. A range lying wholly above row 0 arrives
	// as 0 to -1 and so still selects no row.
	first = std::max (first, 0);
	if (last >= first)
	{
		range->setTracks (first, last);
		return;
	}
	range->clearRows ();
	range->changed ();
}

} // namespace

//------------------------------------------------------------------------
// PRangeSelectTool
//------------------------------------------------------------------------
PRangeSelectTool::PRangeSelectTool (UView* view) : GTool ("Range Tool", 2)
{
	this->view = view;
	selectionKinds = GSelection::kTimeRange;
}

// The copy shares the same second range object with the original instead of cloning it, so a swap
// made through one tool changes the contents the other sees. The extra reference pairs with the
// release in the destructor.
PRangeSelectTool::PRangeSelectTool (const PRangeSelectTool& other)
    : GTool (other), rangeFlags (other.rangeFlags), secondRange (other.secondRange)
{
	if (secondRange)
		secondRange->addRef ();
}

PRangeSelectTool::~PRangeSelectTool ()
{
	if (secondRange)
		secondRange->release ();
}

const char16* PRangeSelectTool::getDefaultTitle ()
{
	return translateText16 (u"Range Selection");
}

UBitmap* PRangeSelectTool::getIcon ()
{
	if (UBitmap* icon = skinIcon ("bmRangeXTool"))
		return icon;
	// The base class's icon comes second and "bmRangeIcon" is used only when both earlier choices
	// give null.
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmRangeIcon");
}

// Null when the view is no GViewer or its selection is of another kind, so callers test the result
// before use.
PRangeSelection* PRangeSelectTool::viewRange () const
{
	auto* viewer = FCast<GViewer> (view);
	return viewer ? FCast<PRangeSelection> (viewer->getSelection ()) : nullptr;
}

//--- Modifiers
int32 PRangeSelectTool::getModifier (const char8* name)
{
	GEditModifiers* set = rangeToolSet (u"Range Tool");
	return set ? set->getModifier (name) : 0;
}

bool PRangeSelectTool::isModifierHeld (const char8* name)
{
	// The comparison is exact, not a bit test: with a mask of 1, held modifiers of 3 do not match.
	// A mask of 0 means unassigned and must not match a press without modifiers.
	const int32 mask = getModifier (name);
	return mask != 0 && mask == rangeToolModifiers ();
}

void PRangeSelectTool::setModifier (const char8* name, int32 mask)
{
	GEditModifiers* set = rangeToolSet (u"Range Tool");
	if (!set)
	{
		set = new GEditModifiers (u"Range Tool");
		GEditModifierPool::instance ().addModifiers (set);
	}
	set->setModifier (name, mask);
}

void PRangeSelectTool::registerModifiers (int32 excludeMask, int32 fullVerticalMask)
{
	auto* set = new GEditModifiers (u"Range Tool");
	set->setModifier ("Exclude Row", excludeMask);
	set->setModifier ("Select Full Vertical", fullVerticalMask);
	GEditModifierPool::instance ().addModifiers (set);
}

//--- Hover
void PRangeSelectTool::hover (const UPoint& where, bool inside)
{
	if (inside)
		mouseMoved (where);
	else
		// Gone from the view: no edge or inside of its range lies under the
		// mouse, and the cursor asked elsewhere (the ruler's) is the plain one.
		rangeFlags &= ~(kInside | kNearSide | kNearTopBottom);
}

void PRangeSelectTool::mouseMoved (const UPoint& where)
{
	PRangeSelection* range = viewRange ();
	if (!range)
		return;
	const int32 before = rangeFlags;
	URect r;
	// The pixel edges are read only from a range that has a state; the test is repeated on each
	// hover because scrolling or zooming can move them without the range changing.
	if (range->getState () != PRangeSelection::kEmpty)
	{
		r.left = range->getLeftPixel ();
		r.right = range->getRightPixel ();
		range->getVerticalBounds (r.top, r.bottom);
	}
	const int32 m = rangeToolModifiers ();
	// With a draggable range and Shift alone, all zones are cleared, so a Shift-press near an edge
	// extends the range in times and rows instead of sizing that one edge.
	if ((rangeFlags & kDragsRange) && m == kRangeShift)
		rangeFlags &= ~(kInside | kNearSide | kNearTopBottom);
	else
	{
		rangeFlags &= ~(kInside | kNearSide | kNearTopBottom);
		const int32 x = where.x, y = where.y;
		if (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2)
		{
			// For edges at 100 and 200 the side zones are x 98 to 102 and 198 to 201, since the
			// outer test already excludes 202. Sides are tested before top and bottom, so a corner
			// sizes the times. When a narrow range puts both sides in reach, nearRight wins and
			// the end is the one marked in kEndMoves, which setUp later reads for edge snapping.
			const bool nearLeft = x >= r.left - 2 && x <= r.left + 2;
			const bool nearRight = x >= r.right - 2 && x <= r.right + 2;
			if (nearLeft || nearRight)
			{
				rangeFlags |= kNearSide;
				range->setFlag (PRangeSelection::kEndMoves, nearRight);
			}
			else if (range->hasRowLayout () &&
			         (std::abs (y - r.top) <= 2 || std::abs (y - r.bottom) <= 2))
				rangeFlags |= kNearTopBottom;
			else if (m != kRangeShift && r.contains (where) &&
			         (!range->hasRowLayout () || range->isAllTracks () || range->isTrackSelectedAt (y)))
				rangeFlags |= kInside;
		}
	}
	// The cursor is set only when a flag changed, which spares a call for each pixel of movement.
	// The flags must be up to date first because getCursor decides from them.
	if (rangeFlags != before && view)
		view->setCursor (getCursor (where));
}

UCursor* PRangeSelectTool::getCursor (const UPoint& where)
{
	// The hand appears only where a drag could start. With either drawing modifier held exactly,
	// the beam shows even inside the range.
	if ((rangeFlags & kDragsRange) && (rangeFlags & kInside))
	{
		const int32 m = rangeToolModifiers ();
		const int32 exclude = getModifier ("Exclude Row");
		const int32 full = getModifier ("Select Full Vertical");
		if ((exclude != 0 && m == exclude) || (full != 0 && m == full))
			return UCursor::getCursor ("beam");
		return UCursor::getCursor ("movehand");
	}
	if (rangeFlags & kNearSide)
		return UCursor::getCursor ("size-horizontal");
	if (rangeFlags & kNearTopBottom)
		return UCursor::getCursor ("size-vertical");
	return UCursor::getCursor ("beam");
}

//--- Press
GManipulator* PRangeSelectTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	auto* range = viewer ? FCast<PRangeSelection> (viewer->getSelection ()) : nullptr;
	if (!range)
		return nullptr;
	// The zones of the press point on the range as it is now: the last hover
	// may have seen a range emptied since (Select None by key, an undo) with
	// the pointer at rest, and its edge would size a range that is gone.
	mouseMoved (where);
	const int32 m = rangeToolModifiers ();
	UController* controller = UController::instance ();
	// A double click is waited for only over an object.
	if (!(rangeFlags & (kNearSide | kNearTopBottom)) && (m == 0 || m == kRangeShift) && controller &&
	    viewer->findObjectAt (where) && controller->isDoubleClick ())
	{
		doubleClick (viewer, range, where, m);
		return nullptr;
	}
	// detectDrag is asked last, after the cheap flag tests. If it reports no drag, control falls
	// through and the press draws a new range like one outside.
	if ((rangeFlags & kDragsRange) && (rangeFlags & kInside) && controller && controller->detectDrag ())
	{
		dragRange (viewer, range, m);
		return nullptr;
	}
	// Notification stays off for the whole gesture. finishManipulation turns it on again, so the
	// two must stay paired.
	range->setNotify (false);
	int32 mode = 0;
	const int32 exclude = getModifier ("Exclude Row");
	if (rangeFlags & kNearSide)
		mode = PRangeSelectManipulator::kExtend | PRangeSelectManipulator::kTimesOnly;
	else if (rangeFlags & kNearTopBottom)
		mode = PRangeSelectManipulator::kExtend | PRangeSelectManipulator::kRowsOnly;
	else if (exclude != 0 && m == exclude)
	{
		// The plain numbers are sums of Mode bits: 5 is kExtend with kTimesOnly, 9 is kExtend with
		// kToggleRow, and 11 adds kRowsOnly to 9. A range of zero pixel width toggles a row and
		// keeps its times; a wider one toggles when the press lies between its sides, and
		// otherwise only its times are extended.
		if (range->getState () == PRangeSelection::kEmpty)
			mode = 5;
		else
		{
			const int32 l = range->getLeftPixel ();
			const int32 r = range->getRightPixel ();
			mode = l == r ? 11 : (where.x >= l && where.x <= r ? 9 : 5);
		}
	}
	else
		mode = m == kRangeShift ? PRangeSelectManipulator::kExtend : 0;
	return new PRangeSelectManipulator (viewer, where, range->getRowLayout (), mode);
}

// Takes the object's times and rows as the range, or adds them to it with Shift. If the range
// already matches both, the object is opened instead. False means that no object or no rectangle
// was found and nothing changed.
bool PRangeSelectTool::doubleClick (GViewer* viewer, PRangeSelection* range, const UPoint& where, int32 m)
{
	CmObject* object = viewer->findObjectAt (where);
	URect rect;
	if (!object || !viewer->getObjectRect (object, rect))
		return false;
	bool open = false;
	{
		PWindowUpdateScope updates (viewer);
		viewer->selectionWillChange (range);
		range->setFlag (PRangeSelection::kAllTracks, false);
		TTime left (range->getStartDomain (), 0.), right (range->getStartDomain (), 0.);
		auto message = adoptPtr (new FMessage ("Get Object Times"));
		// The message carries pointers to the local times, which the viewer's handler may fill in.
		// Unless it answers with 1, the object's left and right pixels are converted through the
		// time scale instead.
		message->setObject ("Left", &left, false);
		message->setObject ("Right", &right, false);
		message->setObject ("Object", object, false);
		const bool answered = viewer->handleMessage (message.get ()) == 1;
		// Going one pixel inward keeps an object that exactly fills its rows from also counting
		// the neighbouring row at a shared border.
		const int32 a = range->rowAt (rect.top + 1);
		const int32 b = range->rowAt (rect.bottom - 1);
		const int32 lastRow = std::max (range->countLayoutRows () - 1, 0);
		if (m == kRangeShift && range->hasRowLayout ())
		{
			range->selectRow (std::min (a, lastRow), true);
			range->selectRow (std::min (b, lastRow), true);
		}
		if (!answered)
			if (auto* timeView = FCast<PTimeView> (viewer); timeView && timeView->getTimeScale ())
			{
				timeView->getTimeScale ()->pixelToTime (rect.left, left);
				timeView->getTimeScale ()->pixelToTime (rect.right, right);
			}
		if (m == kRangeShift)
			range->extend (left, right);
		else
		{
			TTime s, e;
			range->getRange (s, e);
			// Both times and both outer rows must match before the click counts as a request to
			// open. This is why a first double click selects and a second one on the same object
			// opens it.
			if (s.isEqual (left) && e.isEqual (right) && range->getFirstTrack () == a && range->getLastTrack () == b)
				open = true;
			else
			{
				range->clearRows ();
				// The loop runs at least once: if b is smaller than first, the upper limit becomes
				// first and a single row is selected. With a = 2 and b = 4 it selects rows 2, 3
				// and 4.
				const int32 first = std::max (a, 0);
				for (int32 row = first; row <= std::max (b, first); row++)
					range->selectRow (row, true);
				range->changed ();
				range->select (left, right);
			}
		}
		viewer->selectionDidChange (range);
	}
	// Opening waits until the block above has ended, so the update scope is closed and the
	// selection change reported before the viewer handles the action.
	if (open)
	{
		auto action = adoptPtr (new GAction ("Edit", "Open"));
		action->setObjectAttribute ("Object", object, false);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		viewer->handleMessage (message.get ());
	}
	return true;
}

// Runs the range as a drag pack in place of a manipulator. Without a row layout the drag is held
// to the horizontal; with one it may go both ways, and copying by modifier depends on
// kDragMayCopy.
void PRangeSelectTool::dragRange (GViewer* viewer, PRangeSelection* range, int32 m)
{
	int32 options = 0;
	IModifierCallback* callback = nullptr;
	if (range->hasRowLayout ())
	{
		options = UDragPack::kOptionVertical | UDragPack::kOptionHorizontal;
		if (rangeFlags & kDragMayCopy)
			options |= UDragPack::kOptionCopyByModifier;
		const bool hasSet = rangeToolSet (u"Drag & Drop") != nullptr;
		const int32 constrain = rangeDragModifier ("Constraint Direction");
		// One shared bit is enough here: a constrain mask of 6 with m = 2 gives 2, so the drag
		// starts constrained.
		if (hasSet && m != 0 && (m & constrain) != 0)
			options |= UDragPack::kOptionForceConstrain;
		if (hasSet)
			callback = new PTimeRangeDragModifierCallback (rangeDragModifier ("Copy"), constrain);
	}
	else
		options = UDragPack::kOptionHorizontal | UDragPack::kOptionForceConstrain;
	auto pack = adoptPtr (new UDragPack (range, viewer, options));
	if (callback)
		pack->setModifierCallback (callback);
	URect rect;
	if (viewer->getSelectionRect (range, rect))
		pack->setDragRect (rect);
	pack->doDrag ();
}

//--- Settling
bool PRangeSelectTool::finishManipulation (GManipulator* manipulator)
{
	PRangeSelection* range = viewRange ();
	if (!view || !range)
		return false;
	auto* drag = FCast<PRangeSelectManipulator> (manipulator);
	if (!drag)
		return GTool::finishManipulation (manipulator);
	// The anchor may lie after the pointer's time, so the two are sorted before select. An anchor
	// at 8 and a current time of 3 give t1 = 3 and t2 = 8, with kEndMoves off because the start
	// was the moving side.
	const bool endMoved = drag->getAnchorTime ().isLessOrEqual (drag->getCurrentTime ());
	range->setFlag (PRangeSelection::kEndMoves, endMoved);
	TTime t1 (endMoved ? drag->getAnchorTime () : drag->getCurrentTime ());
	TTime t2 (endMoved ? drag->getCurrentTime () : drag->getAnchorTime ());
	range->setFlag (PRangeSelection::kShading, true);
	const int32 mode = drag->getMode ();
	if (mode & PRangeSelectManipulator::kToggleRow)
		range->setFlag (PRangeSelection::kEndMoves, false);
	// Toggled rows were already written by setUp, and writing the span from anchor row to current
	// row here would replace them with one block. In mode 11 neither this block nor the next runs,
	// so setUp's result stands.
	if (!(mode & (PRangeSelectManipulator::kTimesOnly | PRangeSelectManipulator::kToggleRow)))
	{
		placeRows (range, drag->getTopRow (), drag->getBottomRow ());
		// The fixed side is remembered so that a later Shift-press knows which row to keep; setUp
		// reads kAnchorTop for that.
		range->setFlag (PRangeSelection::kAnchorTop, drag->isAnchoredAtTop ());
	}
	if (!(mode & PRangeSelectManipulator::kRowsOnly))
	{
		range->select (t1, t2);
		if (t1.isEqual (t2))
			if (auto* viewer = FCast<GViewer> (view))
				viewer->selectionDidChange (range);
	}
	// Notification returns only after rows and times are both in place. kEndMoves describes a
	// running gesture and is reset with it.
	range->setNotify (true);
	range->setFlag (PRangeSelection::kEndMoves, false);
	return true;
}

//--- Range B
bool PRangeSelectTool::toggleStoredSelection ()
{
	PRangeSelection* range = viewRange ();
	if (!range)
		return false;
	auto* timeView = FCast<PTimeView> (view);
	// A copy parked by setView is looked up only while no second range exists. Cloning the view's
	// range first gives an object of the right kind, which restoreFrom then fills.
	if (!secondRange && timeView)
		if (auto* stored = FCast<PStoredRangeSelection> (timeView->getObject (kStoredB, "PStoredRangeSelection")))
		{
			secondRange = static_cast<PRangeSelection*> (range->clone ());
			secondRange->restoreFrom (*stored);
		}
	rangeFlags ^= kShowsB;
	if (secondRange)
	{
		// Shading is hidden before the swap, while the range still has the contents it was drawn
		// from, and shown again afterwards with the new ones.
		range->hideShading ();
		range->swapContents (*secondRange);
		URect rect;
		auto* viewer = FCast<GViewer> (view);
		if (viewer && viewer->isCurrentViewer () && range->getRect (rect))
			view->makeRectVisible (URect (rect.left - 30, rect.top - 30, rect.right + 30, rect.bottom + 30), 0);
		range->showShading ();
		range->changed ();
	}
	else
	{
		// On the first toggle without a parked range, B starts as a copy of A, so the selected
		// span stays the same until one of them is edited.
		secondRange = static_cast<PRangeSelection*> (range->clone ());
		range->showShading ();
	}
	return true;
}

void PRangeSelectTool::setView (UView* newView)
{
	// The parking and the checks below read the member view as the old view, so the base call has
	// to come last.
	if (!newView && secondRange)
		if (auto* old = FCast<PTimeView> (view))
			old->setAttributeObject (kStoredB, new PStoredRangeSelection (*secondRange), 1);
	if (newView && !view && getOptionTag () != 0)
		if (auto* timeView = FCast<PTimeView> (newView))
		{
			// A tool arriving with a nonzero option tag shows B only if the view holds a parked
			// range. Otherwise the tag falls back to 0, and the first range tool of the edit
			// controller is given option 0 too, unless that is this tool.
			if (timeView->getObject (kStoredB, "PStoredRangeSelection"))
				rangeFlags |= kShowsB;
			else
			{
				optionTag = 0;
				if (GEditUnitController* edit = timeView->getEditController ())
					for (int32 i = 0; i < edit->countTools (); i++)
						if (auto* first = FCast<PRangeSelectTool> (edit->getTool (i)))
						{
							if (first != this)
								first->setOption (0);
							break;
						}
			}
		}
	GTool::setView (newView);
}

//------------------------------------------------------------------------
// PRangeSelectManipulator
//------------------------------------------------------------------------
PRangeSelectManipulator::PRangeSelectManipulator (UView* view, const UPoint& start, UScale* rowLayout, int32 mode)
    : GManipulator (view, start, view && FCast<GViewer> (view) ? FCast<GViewer> (view)->getSelection () : nullptr),
      mode (mode), rowLayout (rowLayout)
{
}

// Row 0 stands for every y when rows play no part: without a layout, with all tracks selected, or
// in global editing.
int32 PRangeSelectManipulator::rowAt (PRangeSelection* range, int32 y) const
{
	if (!rowLayout || range->hasFlag (PRangeSelection::kAllTracks) || PRangeSelection::isGlobalEditing ())
		return 0;
	int32 row = 0;
	rowLayout->findTab (y, row);
	return row;
}

int32 PRangeSelectManipulator::spotAt (PRangeSelection* range, int32 y) const
{
	// The gap is asked for first because rowAt would assign a y between rows to some row. With row
	// 3 below the gap the result is 5, between row 2 (spot 4) and row 3 (spot 6). Two ends at spot
	// 5 give top row 3 and bottom row 2, hence none.
	int32 below = 0;
	if (rowLayout && !range->hasFlag (PRangeSelection::kAllTracks) && !PRangeSelection::isGlobalEditing ())
		if (auto* timeView = FCast<PTimeView> (view); timeView && timeView->getRangeRowGap (y, below))
			return 2 * below - 1;
	return 2 * rowAt (range, y);
}

// Leaves out unchanged when there is no time scale, so callers pass in a time that is already
// valid.
void PRangeSelectManipulator::timeAt (PRangeSelection* range, const UPoint& where, TTime& out)
{
	auto* timeView = FCast<PTimeView> (view);
	PTimeScale* scale = timeView ? timeView->getTimeScale () : nullptr;
	if (!scale)
		return;
	scale->pixelToTime (where.x, out);
	timeView->snapTime (out, where.y, this, 0);
}

// Applies the press itself and leaves anchor and anchorRow at the end that stays fixed, so that
// run only has to move the other one.
bool PRangeSelectManipulator::setUp (PRangeSelection* range)
{
	auto* timeView = FCast<PTimeView> (view);
	if (timeView)
		if (PTimeSnapper* snapper = timeView->getSnapper ())
		{
			snapper->clearReferenceOffset ();
			// The edge snap must read kEndMoves, set by the last hover step, before the flag is
			// cleared just below.
			if ((mode & kExtend) && !(mode & kRowsOnly))
				timeView->prepareEdgeSnap (range->hasFlag (PRangeSelection::kEndMoves), start);
		}
	range->setFlag (PRangeSelection::kEndMoves, false);
	range->setFlag (PRangeSelection::kSkipSettleHook, true);
	anchor = TTime (range->getStartDomain (), 0.);
	current = anchor;
	timeAt (range, start, anchor);
	current = anchor;
	// start.x moves to the pixel of the snapped time. The sideways test in the loop further down
	// is therefore measured from there, not from the raw press.
	if (timeView && timeView->getTimeScale ())
		timeView->getTimeScale ()->timeToPixel (anchor, start.x);
	auto* viewer = FCast<GViewer> (view);
	TTime s, e;
	range->getRange (s, e);
	anchorRow = spotAt (range, start.y);
	if (!(mode & kExtend))
	{
		if (viewer)
			viewer->selectionWillChange (range);
		range->setFlag (PRangeSelection::kAllTracks, PRangeSelectTool::isModifierHeld ("Select Full Vertical"));
		// The spot is taken again because spotAt depends on kAllTracks, which the line before may
		// have changed.
		anchorRow = spotAt (range, start.y);
		range->setFlag (PRangeSelection::kListenersQuiet, true);
		range->clearRows ();
		if (anchorRow % 2 == 0) // a press in a gap between rows selects none
			range->selectRow (std::max (anchorRow / 2, 0), true);
		range->setFlag (PRangeSelection::kListenersQuiet, false);
		range->select (anchor, anchor);
		return true;
	}
	// A range without length whose time equals the press has no nearer end to choose. It grows
	// from its remembered row, top or bottom by kAnchorTop, instead of from the row pressed.
	if (s.isEqual (e) && s.isEqual (anchor) && !(mode & kToggleRow))
	{
		range->hideShading ();
		anchorRow = 2 * (range->hasFlag (PRangeSelection::kAnchorTop) ? range->getFirstTrack () : range->getLastTrack ());
		current = anchor;
		return true;
	}
	bool rowsHandled = false;
	if (rowLayout && !(mode & kTimesOnly) && (!range->isAllTracks () || (mode & kToggleRow)))
	{
		rowsHandled = true;
		PWindowUpdateScope updates (view);
		URect before;
		range->getRect (before);
		if (mode & kToggleRow)
		{
			// All tracks is a flag, not a list of rows, so one row cannot be taken out of it. With
			// 5 rows it is first written out as rows 0 to 4, after which the pressed one can be
			// switched off.
			if (range->isAllTracks ())
			{
				range->setTracks (0, std::max (range->countLayoutRows () - 1, 0));
				range->setFlag (PRangeSelection::kAllTracks, false);
			}
			const int32 row = std::min (range->rowAt (start.y), std::max (range->countLayoutRows () - 1, 0));
			if (anchorRow % 2 == 0) // a gap between rows toggles none
				range->selectRow (row, !range->isRowSelected (row));
			range->changed ();
		}
		else if (range->getFirstTrack () < 0)
		{
			// No rows yet (a range drawn in a gap): the press's row alone.
			range->setFlag (PRangeSelection::kListenersQuiet, true);
			placeRows (range, (anchorRow + 1) >> 1, anchorRow >> 1);
			range->setFlag (PRangeSelection::kListenersQuiet, false);
		}
		else
		{
			const int32 first = range->getFirstTrack ();
			const int32 last = range->getLastTrack ();
			const int32 spot = anchorRow;
			bool fixTop = false;
			// The row farther from the press stays fixed. For rows 2 to 6 and a press at spot 12,
			// the distances are 0 to the last and 8 to the first, so the top is fixed and the
			// bottom moves.
			if (mode & kRowsOnly)
				fixTop = first == last || std::abs (2 * last - spot) < std::abs (2 * first - spot);
			else
				fixTop = range->hasFlag (PRangeSelection::kAnchorTop);
			// With row 2 fixed, a spot of 9 ends the range at row 4; with row 6 fixed, a spot of 5
			// starts it at row 3.
			const int32 fixed = fixTop ? first : last;
			// An end in a gap between rows reaches the row beside it on the
			// fixed row's side.
			const int32 row = spot % 2 == 0 ? spot / 2 : (spot < 2 * fixed ? (spot + 1) >> 1 : spot >> 1);
			range->setFlag (PRangeSelection::kListenersQuiet, true);
			range->setTracks (std::min (fixed, row), std::max (fixed, row));
			range->setFlag (PRangeSelection::kListenersQuiet, false);
			// Rows followed in run are measured from the fixed row, not from the row that was
			// pressed.
			anchorRow = 2 * fixed;
			range->changed ();
		}
		rangeRedrawChange (view, before, range);
	}
	const bool inside = rowsHandled && s.isLessOrEqual (anchor) && anchor.isLessOrEqual (e);
	if (mode & kRowsOnly)
	{
		current = anchor;
		return true;
	}
	if (inside)
	{
		// Only the rows change unless the pointer then moves sideways. The
		// rows follow in run's loop; steps taken here are the gesture's own
		// (GManipulator::trackMouse): the point that moved sideways is run's
		// first step, and a release here ends the gesture with the times as
		// they were.
		UPoint where (start);
		bool cancelled = false;
		for (;;)
		{
			if (!trackMouse (view, where, cancelled, false))
			{
				// The old start and end become anchor and current, so finishManipulation selects
				// the same times again and only the row change remains.
				anchor.assign (s);
				current.assign (e);
				releasedInSetUp = true;
				releasePoint = where;
				return true;
			}
			// Snapping works on a copy, because run needs the raw pointer position. With start.x
			// at 100, snapped positions from 98 to 102 count as not moved.
			UPoint snapped (where);
			if (timeView)
				timeView->snapPoint (snapped, this);
			if (snapped.x < start.x - 2 || snapped.x > start.x + 2)
			{
				handedOver = true;
				handedPoint = where;
				break;
			}
		}
	}
	URect before;
	range->getRect (before);
	range->setFlag (PRangeSelection::kListenersQuiet, true);
	// The end nearer the press moves to it and the other becomes the anchor, while current keeps
	// the press time. For a range from 2 to 10, a press at 5 gives 5 to 10 with the anchor at 10,
	// and a press at 8 gives 2 to 8 with the anchor at 2. A tie moves the start.
	if (e.isLess (anchor))
	{
		range->select (s, anchor);
		anchor.assign (s);
	}
	else if (anchor.isLess (s))
	{
		range->select (anchor, e);
		anchor.assign (e);
	}
	else if (anchor.seconds () - s.seconds () <= e.seconds () - anchor.seconds ())
	{
		range->select (anchor, e);
		anchor.assign (e);
	}
	else
	{
		range->select (s, anchor);
		anchor.assign (s);
	}
	range->setFlag (PRangeSelection::kListenersQuiet, false);
	rangeRedrawChange (view, before, range);
	return true;
}

bool PRangeSelectManipulator::run ()
{
	auto* viewer = FCast<GViewer> (view);
	auto* range = viewer ? FCast<PRangeSelection> (viewer->getSelection ()) : nullptr;
	if (!range)
		return false;
	// Holds a reference for the whole gesture, so the range outlives the loop even if the viewer's
	// selection is replaced meanwhile.
	auto keep = sharePtr (range);
	if (!setUp (range))
		return false;
	UActiveWindowScope activation (view);
	URect visible;
	view->getVisibleRect (visible);
	setResult (start, kStarting, true);
	currentRow = spotAt (range, start.y);
	// In the modes that leave rows alone, both ends get the same spot, so the row comparison in
	// the loop finds no change.
	if (!(mode & kExtend) || (mode & (kTimesOnly | kToggleRow)))
		currentRow = (mode & (kTimesOnly | kToggleRow)) ? anchorRow : currentRow;
	TTime previous (current);
	int32 previousRow = currentRow;
	// The point setUp's loop read last is this loop's first step: the one
	// that moved sideways, or the release's (the rows alone then).
	UPoint where (handedOver ? handedPoint : releasedInSetUp ? releasePoint : start);
	// A handed point gives one pass without calling trackMouse. After a release in setUp that is
	// the only pass, and it may change rows but not times.
	bool handed = handedOver || releasedInSetUp;
	bool cancelled = false;
	// Escape does not end a range selection: the range stays as drawn.
	while (std::exchange (handed, false) || (!releasedInSetUp && trackMouse (view, where, cancelled, false)))
	{
		if (!visible.contains (where) && view->makePointVisible (where, 0))
			view->getVisibleRect (visible);
		if (!(mode & kRowsOnly) && !releasedInSetUp)
			timeAt (range, where, current);
		if (!(mode & (kTimesOnly | kToggleRow)))
			currentRow = spotAt (range, where.y);
		setResult (where, kMoving, true);
		URect before;
		range->getRect (before);
		bool moved = false;
		if (rowLayout && !range->isAllTracks () && currentRow != previousRow)
		{
			// Rows are set quietly because the select or changed call below follows for the same
			// step, after both rows and times are known.
			range->setFlag (PRangeSelection::kListenersQuiet, true);
			placeRows (range, getTopRow (), getBottomRow ());
			range->setFlag (PRangeSelection::kListenersQuiet, false);
			moved = true;
		}
		if (!current.isEqual (previous))
		{
			range->setFlag (PRangeSelection::kShading, true);
			range->setFlag (PRangeSelection::kEndMoves, anchor.isLessOrEqual (current));
			const bool ordered = anchor.isLessOrEqual (current);
			range->select (ordered ? anchor : current, ordered ? current : anchor);
			moved = true;
		}
		else if (moved)
			range->changed ();
		if (moved)
			rangeRedrawChange (view, before, range);
		previous = current;
		previousRow = currentRow;
	}
	setResult (where, kFinished, true);
	// Clears the flag that setUp raised, before finishManipulation makes its final calls on the
	// range.
	range->setFlag (PRangeSelection::kSkipSettleHook, false);
	return true;
}
