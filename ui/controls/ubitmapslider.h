// UBitmapSlider: the skinned slider. A USlider whose background and handle
// are bitmaps of the skin: the background shows the value offset, scaled,
// tiled (three-slice), split into a lit and an unlit image (plain,
// reversed, centred) or as segments; the handle may carry the value's text
// ("showvalue") and a light-strip bar in the strip colour. Tracking,
// mapping, keys and wheel are the slider's. A disabled bitmap slider is
// dimmed (black at 40 %) and draws no handle.
//
// UMultiHandleBitmapSlider holds several handle bitmaps and shows the one
// its selector values choose: one selector's integer value, or the bit mask
// of the selectors whose value is above 0.
//
// Main thread only.
#pragma once

#include "ui/controls/uslider.h"

#include <vector>

class UBitmap;

class UBitmapSlider : public USlider
{
public:
	DECLARE_CMCLASS (UBitmapSlider, USlider)

	UBitmapSlider ();
	/** The slider on the style without "scale" (0x800000, which is the plain
	 * slider's "no-background"); both bitmaps counted (either may be null). */
	UBitmapSlider (const URect& rect, uint32 style, UValue* value, UBitmap* handle, UBitmap* background,
	               const UPoint& offset);
	UBitmapSlider (const UBitmapSlider& other);
	~UBitmapSlider () override;

	/** Only redraws the whole view. */
	void clientSizeChanged (const URect& oldClient) override;
	void drawBackground (UDrawPort& port, const URect& area) override;
	void drawHandle (UDrawPort& port, const URect& handle) override;
	/** The slider's bar, 2 px narrower across the track on both sides with a
	 * handle bitmap (a horizontal bar keeps 2 px). */
	void getBarRect (const URect& handle, URect& bar) const override;

	void setStripColor (const UColor& color) { stripColor = color; }
	const UColor& getStripColor () const { return stripColor; }
	UBitmap* getHandleBitmap () const { return handleBitmap; }
	UBitmap* getBackgroundBitmap () const { return background; }
	bool isScaled () const { return scale; }
	/** The split point of a split background for a display position. */
	int32 getSplitPoint (float position) const;

protected:
	UBitmap* background = nullptr;
	UBitmap* handleBitmap = nullptr;
	UPoint offset;
	UColor stripColor;
	bool scale = false;

	void initBitmapLook ();
	void drawSplit (UDrawPort& port, float position);
	void drawTiled (UDrawPort& port);
};

class UMultiHandleBitmapSlider : public UBitmapSlider
{
public:
	DECLARE_CMCLASS (UMultiHandleBitmapSlider, UBitmapSlider)

	UMultiHandleBitmapSlider ();
	/** The handle bitmap is entry 0 and selected. */
	UMultiHandleBitmapSlider (const URect& rect, uint32 style, UValue* value, UBitmap* handle, UBitmap* background,
	                          const UPoint& offset);
	/** The same bitmaps and selectors (references and dependencies of its
	 * own). */
	UMultiHandleBitmapSlider (const UMultiHandleBitmapSlider& other);
	~UMultiHandleBitmapSlider () override;

	/** A selector's change selects the handle of the new state; a selector
	 * that goes is dropped. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Appends a bitmap (null is ignored); false when not added. */
	virtual bool addHandleBitmap (UBitmap* bitmap);
	/** Observes and appends the value, then selects for the state. */
	virtual void addSelector (UValue* selector);
	/** A valid index selects that bitmap (when the slider has a handle);
	 * anything else changes nothing. */
	virtual void selectHandle (int32 index);

	/** One selector: its value; else the mask of selectors above 0. */
	int32 getSelectorState () const;
	int32 countHandleBitmaps () const { return int32 (handles.size ()); }

private:
	std::vector<UBitmap*> handles;  ///< counted
	std::vector<UValue*> selectors; ///< counted, observed
};

/** Covers the area with the one black fill at 40 % opacity that disabled
 * bitmap and range sliders share. */
void drawDisabledSliderDimming (UDrawPort& port, const URect& area);
