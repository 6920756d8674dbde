// UBitmapScrollBar: a scroll bar drawn from the 16 part bitmaps of a bitmap
// collection (arrows with a normal and a pressed half, track, optional track
// end caps, a thumb of two caps and a middle) on a scroll value. It steps
// with its arrows and pages on its track with auto-repeat (500 ms, then
// every 20 ms) while the mouse is held, turns a page press into a thumb drag
// once the thumb reaches the mouse, drags its thumb, and tells its window
// "VerticalScroll" or "HorizontalScroll" when the user starts and
// "ScrollDone" when the user stops. A value without room to move fixes the
// thumb over the whole bar (only the arrows work); a bar too short for its
// arrows draws only the arrows, each over half of it; an unset page size
// gives the least thumb.
//
// Parts: 0/1 the vertical arrows, 2 the vertical track, 3 the thumb middle,
// 4/5 its caps, 6..11 the same across, 12/13 and 14/15 the track's end caps.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

class UBitmap;
class UBitmapCollection;
class UDrawPort;
class UScrollValue;

class UBitmapScrollBar : public UControl
{
public:
	DECLARE_CMCLASS (UBitmapScrollBar, UControl)

	enum Styles : uint32
	{
		kVertical = 0x1,
		kTrackCaps = 0x2,
		kTrackWhole = 0x4, ///< the track drawn once under the thumb
		kNoArrows = 0x8,
	};
	enum Part : int32
	{
		kNoPart = 0,
		kFirstArrow = 1,
		kSecondArrow = 2,
		kPageBack = 3,
		kPageForward = 4,
		kThumb = 5,
	};
	static constexpr int32 kFirstRepeatDelay = 500;
	static constexpr int32 kRepeatDelay = 20;

	UBitmapScrollBar () = default;
	/** The collection gets a reference; without a value the bar makes a
	 * scroll value. stretch: the thumb middle is stretched and the track
	 * repeated by the margin fill; else both are tiled. The frame is
	 * narrowed to the arrow bitmap's thickness. */
	UBitmapScrollBar (const URect& size, UBitmapCollection* parts, uint32 style, UScrollValue* value, bool stretch,
	                  int32 minMiddle, int32 drawMode);
	/** Its own reference to the same collection. */
	UBitmapScrollBar (const UBitmapScrollBar& other);
	UBitmapScrollBar& operator= (const UBitmapScrollBar&) = delete;
	~UBitmapScrollBar () override;

	/** The value's maximum - minimum. */
	int32 getRange () const;
	/** The thumb in view coordinates (the whole view when fixed); sets the
	 * thumb's length and whether it is fixed. */
	URect computeThumbRect ();
	/** The part a press at the point acts on (kNoPart: nothing). */
	int32 hitPart (const UPoint& where);

	int32 getArrowSize () const { return arrowSize; }
	int32 getThickness () const { return thickness; }
	int32 getTrackLength () const { return trackLength; }
	int32 getThumbLength () const { return thumbLength; }
	bool isThumbFixed () const { return thumbFixed; }
	bool isTooShort () const { return tooShort; }
	int32 getPressedPart () const { return pressedPart; }
	int32 getLineStep () const { return lineStep; }
	int32 getPageStep () const { return pageStep; }

	/** Takes the line and page steps of a scroll value, then the control's
	 * handling. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel": unit steps on ranges up to 149, else 1% of the range per unit
	 * of distance (0.2% with Shift); nothing while disabled or for a value
	 * of kind 1. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	void clientSizeChanged (const URect& oldClient) override;
	void updateClientRect () override;

protected:
	bool tileMiddle = true;
	bool thumbFixed = false;
	bool tooShort = false;
	bool vertical = false;
	int32 trackLength = 1;
	int32 minMiddle = 2;
	int32 drawMode = 0;
	int32 pressedPart = kNoPart;
	UBitmapCollection* parts = nullptr;
	int32 range = 1;
	int32 lineStep = 1;
	int32 pageStep = 5;
	int32 thumbLength = 0;
	int16 arrowSize = 0;
	int16 thickness = 0;
	int32 grab = 0;

	UBitmap* part (int32 index) const;
	int32 along (const UPoint& p) const { return vertical ? p.y : p.x; }
	int32 barLength () const { return vertical ? getHeight () : getWidth (); }
	void updateTrackLength ();
	URect arrowRect (int32 which, bool forHit) const;
	void drawArrow (UDrawPort& port, int32 which, const URect& area);
	void drawTrack (UDrawPort& port, const URect& thumb);
	void drawTrackPiece (UDrawPort& port, UBitmap* track, const URect& piece);
	void drawThumb (UDrawPort& port, const URect& thumb);
	void tileHorizontally (UDrawPort& port, UBitmap* bitmap, const URect& rect);
	void tileVertically (UDrawPort& port, UBitmap* bitmap, const URect& rect);
	/** The value one action step gives. */
	int32 stepValue (int32 action, const UPoint& mouse);
	void tellWindow (const char8* id);
};
