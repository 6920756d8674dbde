// MCurveView draws one interpolator scaled into its client area (background,
// the curve as a polyline of one vertex per pixel column, a round handle on
// each point); MCurveEditor adds mouse editing: grab a point and drag it,
// click away from the points to add one, drag a point out of the view to
// delete it, the first and last point pinned to the edges unless freed.
//
// Two curves: the model (the caller's, read by the rest of the program) and
// a working copy, a clone of the model whose x and y range is the client
// area in pixels (y upwards: the screen row of a value v is H - v). Drawing
// and hit tests use the working copy; every edit goes to both.
// Main thread only; the editor's mouse loop runs inside its mouse-down.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class MInterpolator;
class UDrawDevice;

class MCurveView : public UView
{
public:
	DECLARE_CMCLASS (MCurveView, UView)

	/** Bits of curveFlags. */
	enum CurveFlags : int16
	{
		kEndPointsEditable = 0x1, ///< the first and last point can be grabbed
		kShowHandles = 0x2,       ///< handles drawn (set by the constructor)
		kAddPoints = 0x4,         ///< a click away from every point adds one
	};

	MCurveView ();
	/** frameStyle: 0 none, 1 a black frame at the client area's edge, 2 and
	 * more the scheme's frame with the client area inset by 2 pixels. The
	 * working copy is a clone of the model on (0, W) x (0, H). */
	MCurveView (const URect& frame, MInterpolator* model, int32 backgroundColor, int32 frameStyle);
	/** Frame, colour, style and flags; the same model and working copy. */
	MCurveView (const MCurveView& other);
	MCurveView& operator= (const MCurveView&) = delete;
	~MCurveView () override;

	/** reclone: the working copy is cloned from the model again; then its
	 * range becomes the client area and it is recalculated. */
	void rebuildWorkingCurve (bool reclone);
	/** The port reset, the client area filled with the background colour
	 * (framed in black for frame style 1). */
	void drawBackground (UDrawDevice& port);
	/** The polyline and the handles of the grabbable points. */
	void drawCurve (UDrawDevice& port);

	MInterpolator* getModel () const { return model.get (); }
	MInterpolator* getWorkingCurve () const { return workingCurve.get (); }
	int16 getCurveFlags () const { return curveFlags; }
	void setCurveFlags (int16 flags) { curveFlags = flags; }
	int32 getFrameStyle () const { return frameStyle; }

	//--- UView
	void draw (const URect& area) override;
	bool drawFrame (URect& area) override;
	void updateClientRect () override;
	void clientSizeChanged (const URect& oldClient) override;
	//--- CmObject
	/** The model changed: the working copy is cloned again, the view
	 * invalidated (when in a window) and its dependents told (message 1). */
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	void setModel (MInterpolator* newModel);
	bool grabbable (int32 index, int32 count) const;

	IPtr<MInterpolator> workingCurve;
	int32 backgroundColor = 1;
	int32 frameStyle = 0;
	int16 curveFlags = kShowHandles;
	IPtr<MInterpolator> model;
	/** The model's changes reach updateFrom only while set (cleared while
	 * the editor changes the model itself). */
	bool followModel = true;
};

class MCurveEditor : public MCurveView
{
public:
	DECLARE_CMCLASS (MCurveEditor, MCurveView)

	MCurveEditor () = default;
	MCurveEditor (const URect& frame, MInterpolator* model, int32 backgroundColor, int32 frameStyle);
	/** The view's copy and the three editor fields. */
	MCurveEditor (const MCurveEditor& other) = default;

	/** A non-zero mode also makes the end points editable (never clears it);
	 * bit 0x2 frees their value (their x stays at the ends). */
	void setEndPointMode (int16 mode);
	int16 getEndPointMode () const { return endPointMode; }
	void setMinPointCount (int16 count) { minPointCount = count; }
	int32 getDraggedIndex () const { return draggedIndex; }

	/** The grabbable point horizontally nearest p (the left one of two
	 * equally near): its index when nearer than 16 pixels; else -1 with
	 * addPoints, the nearest point's index without. -1 with no grabbable
	 * point. (The view's own hitTest is the area test.) */
	int32 hitTestPoint (const UPoint& p) const;
	/** Adds a point at p (client pixels) or moves the dragged one there, in
	 * both curves; the end points keep their x (and, without mode bit 0x2,
	 * their value). A point refused (its x taken) changes nothing. */
	void movePoint (const UPoint& p, bool add);

	/** Grab, add, drag and delete until the button is released, between
	 * "Begin Manipulation" and "End Manipulation" to the window. */
	bool onMouseDown (const UPoint& where) override;

private:
	void sendToWindow (const char8* id);
	void removeDraggedPoint ();

	int32 draggedIndex = 0;
	int16 endPointMode = 0;
	int16 minPointCount = 2;
};
