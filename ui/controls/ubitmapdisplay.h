// Bitmap-drawn displays of a value.
//
// UBitmapDisplay shows the frame of a bitmap strip that belongs to its
// value's integer (frames side by side with 0x4, else stacked), greyed
// (0x1) or not at all (0x2) while the value is disabled, with an overlay
// centred on top (the active overlay while the value is not 0), and blinks
// with 0x8: while the value is not 0 the frame alternates with frame 0
// every 350 ms.
//
// UDrawnScale shows its value as a bar that grows in whole steps, from the
// bottom (0x1) or from the left, with an optional second value drawn as a
// marker one step long (a peak), and is dragged by the user when editable
// (0x2; Shift moves a tenth as far). UBitmapScale draws the same bar from an
// "on" bitmap for the lit part and an "off" bitmap for the rest, both scaled
// to the view with 0x4; without its on bitmap it draws as a UDrawnScale.
// The meters of the channel strips derive from UBitmapScale.
//
// A strip, range or extent with nothing in it draws nothing and drags
// nothing (no division by an empty range or a zero-sized view).
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucachedbitmap.h"

class UBitmap;
class UTimer;

class UBitmapDisplay : public UControl
{
public:
	DECLARE_CMCLASS (UBitmapDisplay, UControl)

	enum Styles : uint32
	{
		kGrayWhenDisabled = 0x1,
		kHideWhenDisabled = 0x2,
		kHorizontalStrip = 0x4,
		kBlink = 0x8,
	};
	static constexpr int32 kBlinkInterval = 350;

	UBitmapDisplay () = default;
	/** The bitmaps get a reference each; a null value makes the control's
	 * default value. */
	UBitmapDisplay (const URect& size, UValue* value, UBitmap* strip, uint32 style, UBitmap* overlay = nullptr,
	                UBitmap* activeOverlay = nullptr);
	/** Its own references to the bitmaps; not blinking, no timer. */
	UBitmapDisplay (const UBitmapDisplay& other);
	UBitmapDisplay& operator= (const UBitmapDisplay&) = delete;
	~UBitmapDisplay () override;

	/** Each keeps the new bitmap and redraws the view when it is shown in an
	 * open window. */
	void setOverlay (UBitmap* bitmap);
	void setActiveOverlay (UBitmap* bitmap);
	UBitmap* getStrip () const { return strip; }
	void setOverlayOffset (const UPoint& offset) { overlayOffset = offset; }
	const UPoint& getOverlayOffset () const { return overlayOffset; }
	bool isBlinkOn () const { return blinkOn; }
	bool isBlinking () const { return blinkTimer != nullptr; }

	/** With kBlink, a change of the value starts (not 0) or ends (0) the
	 * blinking; then the control's handling. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" is taken without a change; "Timer" flips the blink phase. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool isInteractive () const override { return false; }

private:
	UPoint overlayOffset;
	UBitmap* strip = nullptr;
	UBitmap* overlay = nullptr;
	UBitmap* activeOverlay = nullptr;
	bool blinkOn = false;
	UTimer* blinkTimer = nullptr;

	void replaceBitmap (UBitmap*& slot, UBitmap* bitmap);
};

class UDrawnScale : public UControl
{
public:
	DECLARE_CMCLASS (UDrawnScale, UControl)

	enum Styles : uint32
	{
		kVertical = 0x1,
		kEditable = 0x2,
		kScaleBitmaps = 0x4, ///< UBitmapScale: both bitmaps follow the view's size
	};
	/** Named colours of the lit and unlit parts. */
	static constexpr int32 kLitColor = 16;
	static constexpr int32 kUnlitColor = 0;

	UDrawnScale () = default;
	/** The second value (may be null) is watched, not counted. */
	UDrawnScale (const URect& size, UValue* value, UValue* secondValue, uint32 style);
	/** Watches the same second value. */
	UDrawnScale (const UDrawnScale& other);
	UDrawnScale& operator= (const UDrawnScale&) = delete;
	~UDrawnScale () override;

	/** The bar's length is a multiple of the step (1 at least). */
	void setStep (int32 pixels) { step = pixels < 1 ? 1 : pixels; }
	int32 getStep () const { return step; }
	UValue* getSecondValue () const { return secondValue; }
	/** The value's normalized position, 0..1; derived scales (the level
	 * meters) map their values through a meter law instead. */
	virtual float getLevel () const;
	/** The second value's position, 0 without one. */
	virtual float getSecondLevel () const;
	/** The second level when last drawn. */
	float getLastSecondLevel () const { return lastSecondLevel; }

	bool isEditable () const { return (style & kEditable) != 0; }
	bool isInteractive () const override { return isEditable (); }

	/** A change of the second value redraws at once; its going is
	 * forgotten. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" is taken without a change. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	/** Drags the value while a button is held (editable and enabled only). */
	bool onMouseDown (const UPoint& where) override;

	/** The filled part of a bar of w x h at a level, in whole steps. */
	static URect litRect (float level, int32 w, int32 h, int32 step, bool vertical);
	/** The one-step marker at a level, cut at the bar's end; empty at 0. */
	static URect markerRect (float level, int32 w, int32 h, int32 step, bool vertical);

protected:
	int32 step = 1;
	UValue* secondValue = nullptr;
	float lastSecondLevel = 0;

	bool isVertical () const { return (style & kVertical) != 0; }
	void watchSecondValue (UValue* second);
};

class UBitmapScale : public UDrawnScale
{
public:
	DECLARE_CMCLASS (UBitmapScale, UDrawnScale)

	UBitmapScale () : onBitmap (nullptr), offBitmap (nullptr) {}
	/** Each bitmap (may be null) is kept by its scaled descriptor; with
	 * kScaleBitmaps both are sized to the view at once. */
	UBitmapScale (const URect& size, UValue* value, uint32 style, UBitmap* on, UBitmap* off, const UPoint& offOffset);
	UBitmapScale (const URect& size, UValue* value, UValue* secondValue, uint32 style, UBitmap* on, UBitmap* off,
	              const UPoint& offOffset);
	/** Descriptors of its own over the same bitmaps; the same second value. */
	UBitmapScale (const UBitmapScale& other);
	UBitmapScale& operator= (const UBitmapScale&) = delete;
	~UBitmapScale () override;

	/** Vertical: the y where the lit part begins; horizontal: the x where it
	 * ends. Measured on the on bitmap's (scaled) size, else on the view. */
	int32 getLevelEdge ();
	/** The on bitmap as drawn (scaled when asked; borrowed), or null. */
	UBitmap* getOnBitmap ();
	UBitmap* getOffBitmap ();
	const UPoint& getOffOffset () const { return offOffset; }

	void draw (const URect& area) override;
	/** With kScaleBitmaps both bitmaps are made again for the new size. */
	void clientSizeChanged (const URect& oldClient) override;

private:
	UScaledBitmapPtr onBitmap;
	UScaledBitmapPtr offBitmap;
	UPoint offOffset;

	void sizeBitmapsTo (int32 w, int32 h);
};
