// UKnob: the rotary control. A round view whose handle turns through 270
// degrees (or a whole circle: "alphaDial" or a wrap-around value) and sets
// the control's value from the mouse's angle (circular), from the angle the
// mouse turns (relative circular) or from a straight movement (linear). The
// process-wide knob mode (knobMode, ui/app/uknobmode.h) picks the tracking;
// "linear" forces it, Shift swaps circular and relative circular (and makes
// linear drags ten times finer), Option toggles linear. One drag is one
// beginEdit ... endEdit (true). Option alone, or a left click with
// "popup-slider", opens a vertical popup slider for the value instead.
//
// The looks: the base knob draws a grey circle and a line handle;
// UAnimatedKnob shows the film-strip frame of its value; UBitmapKnob draws a
// background bitmap and a handle bitmap (placed on a circle, or rotated to
// the value's angle with "rotate-handle") and with "showvalue" the value's
// text. URingKnob (uringknob.h) draws a coloured ring.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

#include <memory>

class UBitmap;
class UDrawPort;
class UFilmStrip;
class UScaledBitmapPtr;

class UKnob : public UControl
{
public:
	DECLARE_CMCLASS (UKnob, UControl)

	enum Style : uint32
	{
		kPopupSlider = 0x2,
		kAlphaDial = 0x4,
		kInvert = 0x8,
		kLinear = 0x10,
		kNoDraw = 0x20,
		kSizable = 0x40,
		kShaped = 0x80,
		kNoBackground = 0x80,
		kRotateHandle = 0x100,
		kShowValue = 0x200,
	};

	/** A UIntValue 0..100. */
	UKnob ();
	/** The radius is half the rectangle's width; null makes a UIntValue
	 * 0..100. */
	UKnob (const URect& rect, uint32 style, UValue* value);
	/** Same value, style, radius and last handle point; not tracking, a drag
	 * state of its own. */
	UKnob (const UKnob& other);
	/** Puts back a window a running drag made inactive. */
	~UKnob () override;

	/** A horizontal "Wheel" steps like a vertical one. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override { return tracking; }
	bool onMouseLeave (const UPoint& where) override { return !tracking; }
	/** Ends a drag whose button was let go outside every window. */
	void desktopNotify (const int32& nowMs) override;
	/** Within the circle of half the client width around the client centre. */
	bool hitTest (const UPoint& where) const override;
	/** Ends a running drag first. */
	bool detached (UView* oldParent) override;

	//--- The look (derived knobs replace these)
	/** Repaints what the handle covered. */
	virtual void eraseHandle (UDrawPort& port, bool force);
	/** The circle; force asks a bitmap knob for its background even with
	 * "no-background". */
	virtual void drawBody (UDrawPort& port, bool force);
	/** The handle for the value at the point; keeps the point. */
	virtual void drawHandle (UDrawPort& port, const UPoint& point);
	/** Target size of the knob's images (bitmap, film-strip, ring knobs). */
	virtual void setImageSize (const UPoint& size) {}

	//--- Mapping
	/** The value 0..1 of a local point (display terms, before "invert"). */
	float pointToValue (const UPoint& point) const;
	/** The handle point of the value's display position. */
	void valueToPoint (UPoint& point, UValue* v) const;
	/** The value angle in radians clockwise from 12 o'clock. */
	double valueAngle (float position) const;
	/** The value's normalised position, 1 - it with "invert". */
	float getDisplayPosition (UValue* v) const;
	/** Sets the value from a display position, notifying its target. */
	void setDisplayPosition (UValue* v, float position) const;
	/** "alphaDial" or a wrap-around value. */
	bool isFullCircle () const;

	int32 getRadius () const { return radius; }
	const UPoint& getLastHandlePoint () const { return lastHandlePoint; }
	bool isTracking () const { return tracking; }

protected:
	struct KnobDragState;

	UPoint lastHandlePoint {-1, -1};
	int32 radius = 0;
	bool tracking = false;
	std::unique_ptr<KnobDragState> drag;

	/** Mode, anchor and start of a drag at the point; opens the edit. */
	float prepareDrag (const UPoint& point);
	/** One step of a drag to the point (else to the mouse position). */
	void trackMouse (const UPoint* at = nullptr);
	void endTracking ();
	/** Opens the vertical popup slider beside the knob. */
	void openPopup ();
	/** The modifiers as the controller reports them now. */
	static int32 knobModifiers ();
	void restoreSavedWindow ();
};

class UAnimatedKnob : public UKnob
{
public:
	DECLARE_CMCLASS (UAnimatedKnob, UKnob)

	UAnimatedKnob ();
	/** The film strip's own size is the target size. */
	UAnimatedKnob (const URect& rect, uint32 style, UValue* value, UFilmStrip* filmStrip);
	UAnimatedKnob (const UAnimatedKnob& other);
	~UAnimatedKnob () override;

	/** "shaped": a click on a pixel of alpha below 50 is not taken. */
	bool onMouseDown (const UPoint& where) override;
	/** "sizable": the strip follows a square of the new client width. */
	void clientSizeChanged (const URect& oldClient) override;
	void eraseHandle (UDrawPort& port, bool force) override {}
	void drawBody (UDrawPort& port, bool force) override {}
	/** The frame of the value at (0, 0). */
	void drawHandle (UDrawPort& port, const UPoint& point) override;
	void setImageSize (const UPoint& size) override;
	/** The strip as drawn (the scaled copy at another size), or null. */
	UFilmStrip* getFilmStrip () const;

private:
	std::unique_ptr<UScaledBitmapPtr> filmStrip;
};

class UBitmapKnob : public UKnob
{
public:
	DECLARE_CMCLASS (UBitmapKnob, UKnob)

	UBitmapKnob ();
	/** The background is required, the handle optional; both keep their
	 * own size as the target size. */
	UBitmapKnob (const URect& rect, uint32 style, UValue* value, UBitmap* handle, UBitmap* background,
	             const UPoint& offset);
	UBitmapKnob (const UBitmapKnob& other);
	~UBitmapKnob () override;

	/** A value change drops the rotated handle ("rotate-handle"). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "sizable": the images follow a square of the new client width. */
	void clientSizeChanged (const URect& oldClient) override;
	void eraseHandle (UDrawPort& port, bool force) override;
	void drawBody (UDrawPort& port, bool force) override;
	void drawHandle (UDrawPort& port, const UPoint& point) override;
	void setImageSize (const UPoint& size) override;

	/** The rotation the handle bitmap gets for a display position, degrees
	 * counterclockwise (0..360). */
	static float handleRotation (float position);
	int32 getHandleInset () const { return handleInset; }
	/** The rotated handle made for the current value, or null. */
	UBitmap* getRotatedHandle () const { return rotatedHandle; }

protected:
	std::unique_ptr<UScaledBitmapPtr> handle;
	std::unique_ptr<UScaledBitmapPtr> background;
	UBitmap* rotatedHandle = nullptr;
	UPoint offset;
	int32 handleInset = 0;
	bool sameSize = false;

	UBitmap* handleImage () const;
	UBitmap* backgroundImage () const;
	void dropRotatedHandle ();
	/** The handle rotated to the value's angle, made when missing. */
	UBitmap* makeRotatedHandle ();
	/** The handle bitmap's drawing (placement and "showvalue"). */
	void drawBitmapHandle (UDrawPort& port, const UPoint& point);
};

/** The image a holder shows: its source at the source's own size, else the
 * scaled copy (borrowed), or null. */
UBitmap* knobHolderImage (UScaledBitmapPtr* holder);
