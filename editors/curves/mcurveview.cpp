/*
 * Draws an interpolator as a curve and lets the mouse add, move and delete its points. Two curves
 * are kept: the shared model in its own value ranges, and a working clone scaled to the view's
 * pixels, which drawing and hit testing read. A change of the model arrives in updateFrom and
 * replaces the clone. The editor instead writes each drag step to both curves, and clears
 * followModel while it recalculates them so that its own change does not come back as a new clone.
 * Point indexes must therefore stay the same in both.
 */
#include "editors/curves/mcurveview.h"

#include "core/fmessage.h"
#include "framework/edit/gmanipulator.h"
#include "model/math/minterpolator.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"

#include <cmath>
#include <numbers>

DEFINE_FCLASS (MCurveView, &UView::metaClass, 0);
DEFINE_FCLASS (MCurveEditor, &MCurveView::metaClass, 0);

namespace {

constexpr int32 kBlack = 0;
constexpr int32 kWhite = 1;
constexpr int32 kHandleRadius = 3;
// Compared with the horizontal distance only, see hitTestPoint.
constexpr int32 kGrabDistance = 16;
// How far outside the view, in pixels, a point must be dragged before it is deleted.
constexpr int32 kDeleteMargin = 18;

// Pixel positions of points from outside (a loaded curve) are truncated into
// the int32 range instead of being converted undefined.
int32 pixelOf (double v)
{
	// The negated comparison is also true for NaN, which then becomes 0; a value such as -1e12
	// becomes INT32_MIN.
	if (!(v > -2147483648.0))
		return std::isnan (v) ? 0 : INT32_MIN;
	if (v >= 2147483647.0)
		return INT32_MAX;
	return int32 (v);
}

} // namespace

MCurveView::MCurveView () = default;

MCurveView::MCurveView (const URect& frame, MInterpolator* newModel, int32 background, int32 style)
: UView (frame), backgroundColor (background), frameStyle (style)
{
	// frameStyle is set only after the base constructor has run, so the client rectangle is worked
	// out here, before the working curve is scaled to its size.
	updateClientRect ();
	setModel (newModel);
	rebuildWorkingCurve (true);
	curveFlags |= kShowHandles;
}

MCurveView::MCurveView (const MCurveView& other)
: UView (other),
  workingCurve (other.workingCurve),
  backgroundColor (other.backgroundColor),
  frameStyle (other.frameStyle),
  curveFlags (other.curveFlags)
{
	// Goes through setModel so that the copy registers itself as a dependent of the shared model.
	setModel (other.model.get ());
}

MCurveView::~MCurveView ()
{
	// Unregisters the view; otherwise the model would go on notifying a destroyed object.
	setModel (nullptr);
}

// Swaps the model and the dependency together. The same model returns early, so the view is not
// registered twice. The working curve is not touched: the caller has to rebuild it.
void MCurveView::setModel (MInterpolator* newModel)
{
	if (newModel == model)
		return;
	// Done before the assignment below, which may release the last reference to the old model.
	if (model)
		model->removeDependent (this);
	model = sharePtr (newModel);
	if (model)
		model->addDependent (this);
}

// With reclone the points are taken from the model again; without it the present clone is only
// fitted to the new size. Without a model there is no working curve, and drawing and editing do
// nothing.
void MCurveView::rebuildWorkingCurve (bool reclone)
{
	if (reclone)
		workingCurve = model ? adoptPtr (model->clone ()) : IPtr<MInterpolator> ();
	if (!workingCurve)
		return;
	workingCurve->setRange (0, getWidth (), 0, getHeight ());
	workingCurve->recalculate ();
}

bool MCurveView::grabbable (int32 index, int32 count) const
{
	// Without kEndPointsEditable a curve of four points offers indexes 1 and 2, and a curve of two
	// points offers none.
	return (curveFlags & kEndPointsEditable) || (index > 0 && index < count - 1);
}

void MCurveView::drawBackground (UDrawDevice& port)
{
	port.setBrushColor (kWhite);
	port.setPenColor (kBlack);
	const URect area (0, 0, getWidth (), getHeight ());
	port.setBrushColor (backgroundColor);
	port.drawRect (area);
	if (frameStyle == 1)
	{
		port.setPenColor (kBlack);
		port.frameRect (area);
	}
}

void MCurveView::drawCurve (UDrawDevice& port)
{
	port.setBrushColor (kWhite);
	port.setPenColor (kBlack);
	if (!workingCurve)
		return;
	const int32 w = getWidth (), h = getHeight ();
	if (w > 0)
	{
		// The size asked for is twice the width, 600 for 300 columns, and is capped at 32000 to
		// fit int16.
		UPolygon line (int16 (std::min (2 * w, 32000)));
		// Curve values grow upwards and pixel rows downwards, hence h minus the value here and for
		// the handles.
		line.setStart (0, h - workingCurve->getValue (0));
		for (int32 i = 1; i < w; i++)
			line.addPoint (i, h - workingCurve->getValue (i));
		port.drawPolyline (line);
	}
	if (!(curveFlags & kShowHandles))
		return;
	port.setBrushColor (backgroundColor == 0 ? kWhite : kBlack);
	const int32 count = workingCurve->getPointCount ();
	for (int32 i = 0; i < count; i++)
	{
		// Handles appear only on points that can be dragged.
		if (!grabbable (i, count))
			continue;
		const MInterpolator::Point& p = workingCurve->getPoint (i);
		const int32 x = pixelOf (p.x), y = pixelOf (h - p.y);
		port.fillEllipse (URect (x - kHandleRadius, y - kHandleRadius, x + kHandleRadius, y + kHandleRadius), 0.f,
		                  float (2 * std::numbers::pi));
	}
}

void MCurveView::draw (const URect& area)
{
	UDrawPort port (this);
	drawBackground (port);
	port.setPenColor (kBlack);
	drawCurve (port);
}

bool MCurveView::drawFrame (URect& area)
{
	// Styles below 2 have no frame outside the client area; style 1 gets its line in
	// drawBackground.
	if (frameStyle < 2)
		return true;
	UScheme* scheme = getScheme ();
	if (!scheme)
		return true;
	UDrawPort port (this);
	port.activate ();
	scheme->drawListFrame (port, URect (0, 0, frame.getWidth (), frame.getHeight ()));
	return true;
}

void MCurveView::updateClientRect ()
{
	// From style 2 on, two pixels on each side are left for the frame that drawFrame paints: a
	// frame of 100 by 60 has a client area of 96 by 56.
	if (frameStyle < 2)
		UView::updateClientRect ();
	else
		client = URect (2, 2, frame.getWidth () - 2, frame.getHeight () - 2);
}

void MCurveView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	if (oldClient.getWidth () != getWidth () || oldClient.getHeight () != getHeight ())
		rebuildWorkingCurve (false);
}

void MCurveView::updateFrom (CmObject* sender, int32 message)
{
	// Changes made by the editor's own drag are skipped through followModel, and a model being
	// destroyed is not cloned.
	if (!model || sender != static_cast<CmObject*> (model.get ()) || !followModel || message == kDestroyed)
		return;
	rebuildWorkingCurve (true);
	if (hasFlag (kAttached))
		invalidate ();
	notifyChanged (kChanged);
}

//------------------------------------------------------------------------------------------------

MCurveEditor::MCurveEditor (const URect& frame, MInterpolator* newModel, int32 background, int32 style)
: MCurveView (frame, newModel, background, style)
{
}

void MCurveEditor::setEndPointMode (int16 mode)
{
	// A mode other than 0 makes the end points grabbable; bit 0x2 also frees their value, see
	// movePoint.
	endPointMode = mode;
	if (mode != 0)
		curveFlags |= kEndPointsEditable;
}

// Finds the point nearest in x; the height of the click does not count. With grabbable points at
// 10, 40 and 80, a click at 30 gives index 1. A click at 60 is 20 from both neighbours, beyond the
// grab distance: it gives -1 when points may be added, else index 1.
int32 MCurveEditor::hitTestPoint (const UPoint& p) const
{
	if (!workingCurve)
		return -1;
	const int32 count = workingCurve->getPointCount ();
	int32 nearest = -1;
	double nearestDistance = 0.;
	for (int32 i = 0; i < count; i++)
	{
		if (!grabbable (i, count))
			continue;
		// Whole pixels; the points are ordered, so the first point that is
		// not nearer ends the walk (the left one of a tie wins).
		const double distance = std::trunc (std::fabs (p.x - workingCurve->getPoint (i).x));
		if (nearest >= 0 && !(distance < nearestDistance))
			break;
		nearest = i;
		nearestDistance = distance;
	}
	if (nearest < 0)
		return -1;
	if (nearestDistance < kGrabDistance)
		return nearest;
	return (curveFlags & kAddPoints) ? -1 : nearest;
}

// Adds a point at p or moves the dragged one there, in both curves. The pixel position is
// converted twice: in a view of 200 by 100 over a model range of 0 to 400 by 0 to 200, (50, 25)
// becomes (100, 150) on the model and (50, 75) on the working curve.
void MCurveEditor::movePoint (const UPoint& p, bool add)
{
	if (!model || !workingCurve)
		return;
	const int32 w = getWidth (), h = getHeight ();
	// The conversion below divides by both sizes.
	if (w <= 0 || h <= 0)
		return;
	MInterpolator& m = *model;
	MPoint onModel (m.getXMin () + (m.getXMax () - m.getXMin ()) / w * p.x,
	                (m.getYMax () - m.getYMin ()) / h * (h - p.y) + m.getYMin ());
	MPoint onWorking (p.x, h - p.y);
	int32 index = -1;
	if (add)
	{
		index = m.addPoint (onModel);
		// The two curves stay one: a working copy that refuses what the
		// model took (pixel rounding) is cloned again.
		if (index >= 0 && workingCurve->addPoint (onWorking) != index)
			rebuildWorkingCurve (true);
	}
	else
	{
		const int32 i = draggedIndex;
		const int32 last = m.getPointCount () - 1;
		if (i < 0 || i > last)
			return;
		const bool freeValue = (endPointMode & 0x2) != 0;
		// The first point stays at the left edge and, unless bit 0x2 is set, at the lowest value.
		// The last point is held at the right edge and the highest value in the same way.
		if (i == 0)
		{
			onModel.x = m.getXMin ();
			onWorking.x = 0;
			if (!freeValue)
			{
				onModel.y = m.getYMin ();
				onWorking.y = 0;
			}
		}
		if (i == last)
		{
			onModel.x = m.getXMax ();
			onWorking.x = w;
			if (!freeValue)
			{
				onModel.y = m.getYMax ();
				onWorking.y = h;
			}
		}
		const MInterpolator::Point& current = m.getPoint (i);
		// A pinned end point often lands where it already is; returning here spares the
		// recalculation and the redraw.
		if (current.x == onModel.x && current.y == onModel.y)
			return;
		index = m.replacePoint (i, onModel);
		if (index >= 0 && (i >= workingCurve->getPointCount () || workingCurve->replacePoint (i, onWorking) != index))
			rebuildWorkingCurve (true);
	}
	if (index < 0)
		return;
	draggedIndex = index;
	// The model's own notification must not clone it again under the drag.
	followModel = false;
	workingCurve->recalculate ();
	m.recalculate ();
	invalidate ();
	followModel = true;
}

// Needs a valid draggedIndex and both curves. Setting the index to -1 at the end tells the
// tracking loop that no point is held, so a return to the view can pick up or add one.
void MCurveEditor::removeDraggedPoint ()
{
	followModel = false;
	workingCurve->removePoint (draggedIndex);
	workingCurve->recalculate ();
	model->removePoint (draggedIndex);
	model->recalculate ();
	invalidate ();
	followModel = true;
	draggedIndex = -1;
}

void MCurveEditor::sendToWindow (const char8* id)
{
	if (UWindow* window = getWindow ())
	{
		auto message = adoptPtr (new FMessage (id));
		window->handleMessage (message.get ());
	}
}

bool MCurveEditor::onMouseDown (const UPoint& where)
{
	if (!model || !workingCurve)
		return false;
	draggedIndex = hitTestPoint (where);
	const bool adding = draggedIndex < 0;
	// Refused before "Begin Manipulation" is sent, so the window gets no begin without an end.
	if (adding && !(curveFlags & kAddPoints))
		return false;
	const int32 w = getWidth (), h = getHeight ();
	URect dragLimit (0, 0, w, h);
	// In mode 0 the mouse position is held one pixel inside the left and right edges, so a point
	// is not placed on the x of an end point. At a width of 200, x runs from 1 to 199.
	if (endPointMode == 0)
	{
		dragLimit.left += 1;
		dragLimit.right -= 1;
	}
	// Between the drag limit and this larger rectangle a point is held at the edge; beyond it the
	// point is removed. At a width of 200 it spans -18 to 218.
	const URect deleteLimit (-kDeleteMargin, -kDeleteMargin, w + kDeleteMargin, h + kDeleteMargin);
	// Holds a reference to the view for the whole gesture, as members are still used after the
	// tracking loop and the messages.
	auto keep = sharePtr (this);
	sendToWindow ("Begin Manipulation");
	UPoint p (where);
	p.bound (dragLimit);
	movePoint (p, adding);
	UPoint last (p);
	// The gesture's step: it ends where the button went up, also when events
	// lag. Escape does not end the drag.
	UPoint mouse (where);
	bool cancelled = false;
	while (GManipulator::trackMouse (this, mouse, cancelled, false))
	{
		UPoint q (mouse);
		// Read anew at each step, since adding and deleting change it. Deletion below needs more
		// than minPointCount points and spares the first and last.
		const int32 count = model->getPointCount ();
		if (draggedIndex < 0)
		{
			if (deleteLimit.contains (q))
			{
				draggedIndex = hitTestPoint (q);
				if (draggedIndex < 0)
				{
					q.bound (dragLimit);
					movePoint (q, true);
					last = q;
				}
			}
		}
		else if (!deleteLimit.contains (q) && count > minPointCount && draggedIndex > 0 && draggedIndex < count - 1)
			removeDraggedPoint ();
		else
		{
			q.bound (dragLimit);
			// A step that stays on the same bounded position changes nothing and is skipped.
			if (!(q == last))
			{
				movePoint (q, false);
				last = q;
			}
		}
	}
	notifyChanged (kChanged);
	sendToWindow ("End Manipulation");
	return true;
}
