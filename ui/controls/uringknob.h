// URingKnob: a knob drawn as a coloured ring (an arc from the start of the
// range, or from 12 o'clock with "centered", to the value) around an inner
// disc, over an optional background and under an optional overlay, with an
// optional film strip and handle bitmap. With a left and a right value it
// shows and edits a range: either end can be dragged alone, the range body
// moves the main value, a click elsewhere on the ring moves the nearer end
// there. Option redirects a drag to the alternative value. With "rollover"
// the ring shows a hover form (shortened arc and a pale mark at the value).
//
// Unlike the other knobs every drag runs in a local loop inside the
// mouse-down call until the button is released, with the dragged values in
// one edit bracket each. The ring is rendered once into a cached image and
// only rendered again after a change of a watched value, of the ring
// colour value, of the image size or of the hover state.
//
// Main thread only.
#pragma once

#include "ui/controls/uknob.h"
#include "ui/graphics/ucolor.h"

class UColorValue;

class URingKnob : public UBitmapKnob
{
public:
	DECLARE_CMCLASS (URingKnob, UBitmapKnob)

	enum RingStyle : uint32
	{
		kRollover = 0x400,
		kCentered = 0x800,
	};

	/** Drag modes of dispatchDrag. */
	enum DragMode : int32
	{
		kDragJump = 0,       ///< the value first jumps to the mouse (unless Option), then turns
		kDragEnd = 1,        ///< an end of the range turns
		kDragBody = 2,       ///< the range body: turns, the alternative linearly
		kDragInner = 3,      ///< inside the disc: by the knob mode
		kDragInnerRange = 4, ///< inside the disc of a range knob: by the knob mode
	};

	URingKnob ();
	/** Observes left and right (range mode needs both); "rollover" adds a
	 * hover pad over the knob. */
	URingKnob (const URect& rect, UValue* value, UValue* left, UValue* right, UValue* alternative, uint32 style,
	           UBitmap* overlay, UBitmap* handle, UBitmap* background, UBitmap* filmStrip);
	URingKnob (const URingKnob& other);
	~URingKnob () override;

	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	void clientSizeChanged (const URect& oldClient) override;
	/** The cached ring image over the client rectangle. */
	void drawBody (UDrawPort& port, bool force) override;
	/** The film strip's frame, then the handle bitmap (if any). */
	void drawHandle (UDrawPort& port, const UPoint& point) override;
	void setImageSize (const UPoint& size) override;

	/** Pixels > 0: the inner disc's diameter for a knob as wide as the
	 * client; the radii follow. */
	void setInnerSize (int32 pixels);
	void setBackColor (const UColor& color) { backColor = color; dropRing (); }
	void setRingColor (const UColor& color) { ringColor = color; dropRing (); }
	void setReverseColor (const UColor& color) { reverseColor = color; dropRing (); }
	/** Observed; its colour replaces the ring colour. Null clears. */
	void setRingColorValue (UColorValue* colorValue);

	/** Runs one drag of value (other under Option) in the mode. */
	void dispatchDrag (UValue* v, UValue* other, int32 mode);

	/** The ring's angle of a display position (radians, 0 at 3 o'clock,
	 * clockwise). */
	static double ringAngle (float position);
	/** The filled arcs the ring shows now: (start, sweep) pairs with their
	 * colour. */
	struct Arc
	{
		double start;
		double sweep;
		UColor color;
	};
	int32 getArcs (Arc out[3]) const;

	bool isSingle () const { return single; }
	bool isHovered () const;
	int32 getInnerRadius () const { return innerRadius; }
	int32 getInnerPercent () const { return innerPercent; }
	UValue* getHoverValue () const { return hoverValue; }
	UBitmap* getRingImage () const { return ringImage; }
	/** The film strip's target size. */
	UPoint getFilmStripSize () const;

private:
	UValue* leftValue = nullptr;
	UValue* rightValue = nullptr;
	UValue* altValue = nullptr;
	UColorValue* ringColorValue = nullptr;
	UValue* hoverValue = nullptr;
	std::unique_ptr<UScaledBitmapPtr> overlay;
	std::unique_ptr<UScaledBitmapPtr> filmStrip;
	UBitmap* ringImage = nullptr;
	UColor backColor {0};
	UColor ringColor {19};
	UColor reverseColor {13};
	int32 innerRadius = 0;
	int32 innerPercent = 75;
	bool single = true;

	void holdValues ();
	void dropRing ();
	void updateRadii ();
	void renderRing ();
	void addHoverPad ();
	/** The drag loops, while the button is held: the target (other under
	 * Option) turns with the mouse (the alternative moves linearly when
	 * asked), or moves linearly. */
	void trackCircular (UValue* v, UValue* other, bool linearAlternative);
	void trackLinear (UValue* v, UValue* other);
	void runDragLoop (UValue* v, UValue* other, bool circular, bool linearAlternative);
};
