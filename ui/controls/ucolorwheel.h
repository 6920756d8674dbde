// The continuous colour pickers, on the hue, luminance and saturation model
// of UColor (0..255 each).
//
// UColorHueSatControl and UColorLumControl are controls on a colour value:
// dragging changes the value in one edit bracket with the mouse pointer
// hidden. The wheel draws a colour-circle bitmap with a margin for its
// cursor; the luminance bar paints the value's hue and saturation from
// light (top) to dark.
//
// UHueSatSelectorView and ULumSelectorView are plain views that tell their
// window "HLS Change" ("Hue", "Sat", with "Lum" from the bar, "Sender")
// while dragged; the colour setup dialog keeps them in step.
//
// UColorFadeView shows the gradient between two entries of a colour set and
// follows the set.
//
// Each shows its position with a sprite, made when attached to a window and
// dropped when detached. Hue 0 lies straight up and grows counter-clockwise
// (64 left, 128 down, 191 right). Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/controls/uimage.h"
#include "ui/graphics/ucolor.h"

class UBitmap;
class UColorSet;
class UColorValue;
class USprite;

/** The wheel's geometry inside a w x h area shifted by the margin. */
struct UColorWheelGeometry
{
	int32 w = 0, h = 0, margin = 0;

	UPoint pointFromHueSat (int32 hue, int32 saturation) const;
	/** True when the point lies on or inside the wheel. */
	bool hueSatFromPoint (const UPoint& point, int32& hue, int32& saturation) const;
};

class UColorHueSatControl : public UControl
{
public:
	DECLARE_CMCLASS (UColorHueSatControl, UControl)

	UColorHueSatControl () = default;
	/** Sized to the wheel plus the cursor's margin on every side. */
	UColorHueSatControl (const URect& size, UColorValue* value, UBitmap* wheel, UBitmap* cursor);
	UColorHueSatControl (const UColorHueSatControl& other);
	UColorHueSatControl& operator= (const UColorHueSatControl&) = delete;
	~UColorHueSatControl () override;

	void pointFromHueSat (int32 hue, int32 saturation, UPoint& point) const;
	bool hueSatFromPoint (const UPoint& point, int& hue, int& saturation) const;
	int32 getMargin () const { return margin; }
	int32 getHue () const { return hue; }
	int32 getSaturation () const { return saturation; }
	USprite* getCursorSprite () const { return cursorSprite; }
	UBitmap* getCursorBitmap () const { return cursorBitmap; }

	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool attached (UView* parent) override;
	bool detached (UView* parent) override;

private:
	int32 margin = 6;
	UBitmap* wheelBitmap = nullptr;
	UBitmap* cursorBitmap = nullptr;
	USprite* cursorSprite = nullptr;
	int32 hue = 0, saturation = 0, luminance = 0;

	UColorWheelGeometry geometry () const;
};

class UColorLumControl : public UControl
{
public:
	DECLARE_CMCLASS (UColorLumControl, UControl)

	UColorLumControl () = default;
	/** With a cursor bitmap as wide as it, margins of half its height. */
	UColorLumControl (const URect& size, UColorValue* value, UBitmap* cursor);
	UColorLumControl (const UColorLumControl& other);
	UColorLumControl& operator= (const UColorLumControl&) = delete;
	~UColorLumControl () override;

	int32 luminanceFromPosition (int32 y) const;
	int32 positionFromLuminance (int32 luminance) const;
	int32 getMargin () const { return margin; }
	int32 getLuminance () const { return luminance; }
	USprite* getCursorSprite () const { return cursorSprite; }
	UBitmap* getCursorBitmap () const { return cursorBitmap; }

	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool attached (UView* parent) override;
	bool detached (UView* parent) override;

private:
	int32 margin = 1;
	UBitmap* cursorBitmap = nullptr;
	USprite* cursorSprite = nullptr;
	int32 hue = 0, saturation = 0, luminance = 0;
};

class UHueSatSelectorView : public UImage
{
public:
	DECLARE_CMCLASS (UHueSatSelectorView, UImage)

	UHueSatSelectorView () = default;
	/** Without a bitmap the wheel is painted at luminance 130. */
	UHueSatSelectorView (const URect& size, UBitmap* bitmap);
	UHueSatSelectorView (const UHueSatSelectorView& other);
	UHueSatSelectorView& operator= (const UHueSatSelectorView&) = delete;
	~UHueSatSelectorView () override;

	bool hueSatFromPoint (const UPoint& point, int& hue, int& saturation) const;
	void setHueSat (int32 h, int32 s)
	{
		hue = h;
		saturation = s;
	}
	int32 getHue () const { return hue; }
	int32 getSaturation () const { return saturation; }
	/** The cursor to the current hue and saturation. */
	void updateCursor ();
	USprite* getCursorSprite () const { return cursorSprite; }

	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool attached (UView* parent) override;
	bool detached (UView* parent) override;

private:
	int32 hue = 0, saturation = 0;
	USprite* cursorSprite = nullptr;

	UColorWheelGeometry geometry () const { return UColorWheelGeometry {getWidth (), getHeight (), 0}; }
};

class ULumSelectorView : public UView
{
public:
	DECLARE_CMCLASS (ULumSelectorView, UView)

	ULumSelectorView () = default;
	explicit ULumSelectorView (const URect& size) : UView (size) {}
	ULumSelectorView (const ULumSelectorView& other);
	ULumSelectorView& operator= (const ULumSelectorView&) = delete;
	~ULumSelectorView () override;

	int32 hue = 0, saturation = 0, luminance = 0;
	/** The cursor to the row of the current luminance. */
	void updateCursor ();
	USprite* getCursorSprite () const { return cursorSprite; }

	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool attached (UView* parent) override;
	bool detached (UView* parent) override;

private:
	USprite* cursorSprite = nullptr;
};

class UColorFadeView : public UView
{
public:
	DECLARE_CMCLASS (UColorFadeView, UView)

	UColorFadeView () = default;
	/** A reference to the set, whose dependent it becomes. */
	UColorFadeView (const URect& size, UColorSet* set, int32 fromIndex, int32 toIndex);
	UColorFadeView (const UColorFadeView& other);
	UColorFadeView& operator= (const UColorFadeView&) = delete;
	~UColorFadeView () override;

	const UColor& getFromColor () const { return fromColor; }
	const UColor& getToColor () const { return toColor; }

	/** A change of the set reads both colours again and redraws. */
	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;

private:
	UColorSet* colorSet = nullptr;
	int32 fromIndex = 0, toIndex = 0;
	UColor fromColor, toColor;

	void watch (UColorSet* set);
};
