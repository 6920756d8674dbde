// Cross-hair cursor: a vertical and/or horizontal line through the mouse
// position across a view's visible part, each framed by a semi-transparent
// mask band. It draws on the view's overlay window, so the view itself is
// never redrawn for it: every update erases the two bands drawn last and
// draws the new ones. UCrossHairMover connects mouse events to a cursor;
// UCrossHairView is a view with its own cursor; UCrossHairSettings are the
// process-wide settings a cursor reads when set up (stored as attributes
// and in the defaults). Main thread only.
#pragma once

#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/upen.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

class FAttributes;
class FDefaults;
class UOverlayDrawing;

/** The process-wide cross-hair settings. */
class UCrossHairSettings
{
public:
	static constexpr int32 kMinMaskWidth = 1;
	static constexpr int32 kMaxMaskWidth = 3;

	static bool getShowVertical ();
	static void setShowVertical (bool on);
	static bool getShowHorizontal ();
	static void setShowHorizontal (bool on);
	/** 1..3: the band is 2 w - 1 pixels wide. */
	static int32 getMaskWidth ();
	static void setMaskWidth (int32 width);
	/** 0xAARRGGBB. */
	static uint32 getMaskColor ();
	static void setMaskColor (uint32 argb);
	static uint32 getLineColor ();
	static void setLineColor (uint32 argb);
	/** 0 solid, 1 dotted. */
	static int32 getLineStyle ();
	static void setLineStyle (int32 style);
	/** The built-in settings: vertical on, horizontal off, width 2, named
	 * colours 4 and 0, solid. */
	static void reset ();

	/** "Enabled V", "Enabled H", "MaskWidth", "LineStyle", "UserMaskColor",
	 * "UserLineColor". */
	static void storeAttributes (FAttributes& attributes);
	/** Each key present replaces its setting; numbers from outside are kept
	 * within their ranges, and a colour without alpha gets alpha 0xFF. */
	static void loadAttributes (FAttributes& attributes);
	/** The defaults group "UCrossHairCursor": "Show Cursor V", "Show Cursor
	 * H", "Mask Width", "Mask Color", "Line Color", "Line Style". */
	static void writeDefaults (FDefaults& defaults);
	static void readDefaults (FDefaults& defaults);
};

/** The band width value of the settings editor: 1..3 shown as 1, 3, 5 (the
 * band in pixels); a typed n becomes (n - 1) / 2 + 1, 1 for no number. */
class CCursorWidthValue : public UIntValue
{
public:
	DECLARE_CMCLASS (CCursorWidthValue, UIntValue)
	CCursorWidthValue () : UIntValue (1, 3) {}
	CCursorWidthValue (const CCursorWidthValue& other) = default;
	void toString (String& text) override;
	void fromString (const char16* text) override;
};

class UCrossHairCursor : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCrossHairCursor, CmObject)

	enum LinesOff : int32
	{
		kHorizontalOff = 0x1,
		kVerticalOff = 0x2,
	};
	/** The two bands of a position (view coordinates). */
	struct Area
	{
		URect horizontal;
		URect vertical;
	};

	/** The view is not counted (it owns the cursor or outlives it). */
	UCrossHairCursor (UView* view, int32 linesOff);
	/** The overlay restores what it covered. */
	~UCrossHairCursor () override;

	/** Pen, brush, mask width and the lines switched off from the settings
	 * (lines off only accumulate). */
	virtual void applyPreferences ();
	virtual void show ();
	virtual void hide ();
	/** The same point changes nothing; shown, erases and draws again. */
	virtual void moveTo (const UPoint& where);
	/** Nothing: the overlay keeps its drawing over a redrawn view. */
	virtual void viewDrawn (const URect& area) {}
	virtual void getArea (Area& area) const;
	/** Erases the bands drawn last; when shown draws the new ones. */
	virtual void update ();

	bool intersects (const URect& rect) const;
	bool isShown () const { return shown; }
	const UPoint& getPosition () const { return position; }
	int32 getLinesOff () const { return linesOff; }
	int32 getMaskWidth () const { return maskWidth; }
	const UPen& getPen () const { return pen; }
	const UBrush& getBrush () const { return brush; }
	UOverlayDrawing* getOverlay () const { return overlay; }

private:
	UPoint position;
	UView* view;
	bool shown = false;
	int32 linesOff;
	UPen pen;
	UBrush brush;
	int32 maskWidth = 0;
	UOverlayDrawing* overlay; ///< owned
};

/** Mouse events to a cursor (counted; null: every operation does nothing). */
class UCrossHairMover
{
public:
	explicit UCrossHairMover (UCrossHairCursor* cursor = nullptr);
	virtual ~UCrossHairMover ();
	UCrossHairMover (const UCrossHairMover&) = delete;
	UCrossHairMover& operator= (const UCrossHairMover&) = delete;

	virtual void viewDrawn (const URect& area);
	virtual void mouseMoved (const UPoint& where);
	/** Moves, then shows. */
	virtual void mouseEntered (const UPoint& where);
	virtual void mouseLeft ();
	/** The point unchanged; subclasses transform it. */
	virtual UPoint mapPoint (const UPoint& where) { return where; }

	UCrossHairCursor* getCrossHairCursor () const { return cursor; }
	/** Takes a reference of the new cursor, releases the old. */
	void setCrossHairCursor (UCrossHairCursor* newCursor);

protected:
	UCrossHairCursor* cursor = nullptr;
};

/** A view with a cross-hair cursor of its own (no lines off). */
class UCrossHairView : public UView, public UCrossHairMover
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCrossHairView, UView)
	explicit UCrossHairView (const URect& frame);
	~UCrossHairView () override;

	/** The subviews, then the cursor is told. */
	void draw (const URect& area) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
};
