// The ruler above a time editor (PTimeScaleView): the ticks and labels of
// its time scale, the cycle between the transport's locators (or an
// editor's own loop range) with a handle at each end; the mouse locates
// (zooming while it does), draws a new range, moves it, drags an end, opens
// the display-format menu on a context click and starts or stops playback
// on a double click. PTimeScaleMenu is the format button beside it.
// Main thread only.
#pragma once

#include "editors/timeedit/itimescalehook.h"

#include "editors/timeedit/ptimeview.h"
#include "ui/graphics/ucolor.h"

class PTimeEditController;
class TTimeValue;
class UMenu;

/** Draws one label text of a scale. */
class IStringDrawer
{
public:
	virtual void drawString (UDrawPort& port, const char16* text, const UPoint& where) = 0;

protected:
	~IStringDrawer () = default;
};


class PTimeScaleView : public PTimeView, public IStringDrawer
{
public:
	DECLARE_CMCLASS (PTimeScaleView, PTimeView)

	enum RulerFlags : int32
	{
		kOverLeftHandle = 0x4000,
		kOverRightHandle = 0x8000,
		kPencilZone = 0x10000,
		kMoveZone = 0x20000,
		kCustomTextColour = 0x40000,
		kShowLocators = 0x80000,
		kLoopRange = 0x100000,
		kHookHasMouse = 0x200000,
		kDrawTicks = 0x400000,
		kNoFormatMenu = 0x800000,
		kInverseAllowed = 0x1000000,
		kDarkBackground = 0x2000000,
		kTransparent = 0x1000,
		kHoverBits = kOverLeftHandle | kOverRightHandle | kPencilZone | kMoveZone,
	};
	/** What a press does. */
	enum Mode : int32
	{
		kLocate,
		kMoveRange,
		kDragLeft,
		kDragRight,
		kZoomDrag,
	};

	explicit PTimeScaleView (const URect& rect = URect ());
	PTimeScaleView (const PTimeScaleView& other);
	~PTimeScaleView () override;

	//--- Values and look
	/** Counted, depended on; nothing when both are unchanged. */
	void setLocatorValues (TTimeValue* left, TTimeValue* right);
	TTimeValue* getLeftValue () const { return leftValue; }
	TTimeValue* getRightValue () const { return rightValue; }
	/** The transport's locators shown (or dropped); not in loop-range mode. */
	void showLocators (bool on);
	/** Both values: the editor's own range; none: the locators again. */
	void setLoopRange (TTimeValue* left, TTimeValue* right, bool allowInverse);
	/** Borrowed; the old one hears detach, the new one attach. */
	void setTimeScaleHook (ITimeScaleHook* scaleHook);
	ITimeScaleHook* getTimeScaleHook () const { return scaleHook; }
	void setTextColour (const UColor& colour);
	const UColor& getTextColour () const { return textColour; }
	/** The colour its labels are drawn in: the text colour set, else black
	 * over a light background and white over a dark one. */
	UColor getLabelColour ();
	/** Dark (luminance not above 0.5) takes the light tick colours. */
	void setBackgroundBrush (const UBrush& brush) override;
	bool setTimeScale (PTimeScale* scale) override;
	bool hasFlag (int32 bit) const { return (viewerFlags & bit) != 0; }
	void setFlag (int32 bit, bool on) { setViewerFlag (bit, on); }
	int32 getFlags () const { return viewerFlags; }
	const UColor* getTickPalette () const { return tickPalette; }
	/** The handle size: the skin's "cycleHandleSize", 6 when absent. */
	static int32 getHandleSize ();

	//--- Times of the editor's unit
	bool toUnitTime (const TTime& time, TTime& out) const;
	bool fromUnitTime (const TTime& time, TTime& out) const;
	/** The pixels of both range ends (through toUnitTime); false without
	 * both values. */
	bool getRangePixels (int32& x1, int32& x2) const;
	/** Whether the range is drawn now (values present and shown). */
	bool isRangeShown () const;

	//--- Mouse and menu
	/** The display-format menu at the point (view coordinates). */
	void showFormatMenu (const UPoint& where);
	void trackMouse (const UPoint& where);
	/** The hover step at the point: zone bits and cursor. The cursor of a
	 * zone (a handle, the move or pencil zone) wins while the mouse is in
	 * it; elsewhere the cursor is the current tool's for the point (the
	 * tool a press here goes to, pressTool), the default without one. */
	void hover (const UPoint& where);
	/** The tool a press on the ruler goes to: the viewer's own, else the
	 * editor's current tool; null without either. */
	GTool* pressTool () const;

	//--- UView, viewer
	void draw (const URect& area) override;
	/** The scale hook first, then the editor's current tool through the
	 * viewer's press (createManipulator), else trackMouse: the select and
	 * range tools make nothing here (the ruler has no selection), so they
	 * locate and draw ranges as the ruler does; the scrub tool scrubs. */
	bool onMouseDown (const UPoint& where) override;
	/** On the editor's own scale (no parent) the viewer's manipulator;
	 * on a scale that follows another the ruler's own press (trackMouse),
	 * run here, and a manipulator that does nothing. */
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	/** None: the ruler selects nothing. */
	GSelection* createSelectionList () override { return nullptr; }
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	bool snapManipulationPoint (UPoint& where, GManipulator* manipulator) override;
	/** Draws the label unless it would be cut by the visible part's edges
	 * (while the ruler draws; any label otherwise). */
	void drawString (UDrawPort& port, const char16* text, const UPoint& where) override;
	/** Scrolled: the visible part is drawn anew. */
	void moved () override;

	/** "Zoom while Locating in Time Scale" (on at start). */
	static bool isZoomWhileLocating ();
	/** The program leaves it unset: its preference writes the same value
	 * itself, from the Preferences window and the stored settings. */
	static void setZoomWhileLocating (bool on);
	/** The preference (the start-up hook "PTimeScaleView"); true. */
	static bool registerPreferences ();

protected:
	UColor textColour;
	TTimeValue* leftValue = nullptr;  ///< counted, observed
	TTimeValue* rightValue = nullptr; ///< counted, observed
	UColor tickPalette[4];
	ITimeScaleHook* scaleHook = nullptr;
	bool dragging = false;            ///< temporary values are drawn
	TTime dragLeft;
	TTime dragRight;
	/** The visible part's edges while the ruler draws its labels. */
	static constexpr int32 kNoLabelEdge = -0x3FFFFFFF;
	int32 labelLeft = kNoLabelEdge;
	int32 labelRight = -kNoLabelEdge;

	/** Whether a label starting at left stands whole between the edges. */
	bool labelFits (UDrawPort& port, const char16* text, int32 left) const;

	PTimeEditController* rulerController () const;
	bool isLocal () const;
	bool rootFollowsTransport () const;
	void redrawRange ();
	UColor labelColourOver (const UColor& background) const;
	void adoptValue (TTimeValue*& slot, TTimeValue* value);
	void drawRange (UDrawPort& port, const URect& area, int32& x1, int32& x2, bool& inverse, bool& drawn);
	void drawHandles (UDrawPort& port, const URect& area, int32 x1, int32 x2, bool inverse);
	/** The time at x through the scale (and fromUnitTime). */
	TTime timeAt (int32 x) const;
	bool snapWhileDragging (bool editing) const;
	void finishEdit (Mode mode, const TTime& left, const TTime& right);
	void finishLocate (const TTime& time);
	void zoomDrag (const UPoint& where);
};

/** The format button beside the ruler: an up-down box (or, with the skin's
 * "bmPopupGhostButton", a switch) whose press opens the ruler's format menu
 * 80 pixels left of the button, just below it. The ruler is borrowed. */
class PTimeScaleMenu : public UView
{
public:
	DECLARE_CMCLASS (PTimeScaleMenu, UView)

	static constexpr int32 kButtonTag = 100;

	PTimeScaleMenu (const URect& rect = URect (), PTimeScaleView* ruler = nullptr);
	PTimeScaleMenu (const PTimeScaleMenu& other);

	PTimeScaleView* getRuler () const { return ruler.get (); }
	/** The menu's point in the ruler's coordinates. */
	UPoint menuPoint () const;
	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;

private:
	GuardPtr<PTimeScaleView> ruler;
};
