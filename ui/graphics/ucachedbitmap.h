// Cached bitmaps: one derivation of one source bitmap (scaled, woven into a
// size by a fill mode, desaturated, coloured, tinted, shifted in hue,
// saturation and luminance), made on request and shared through the
// processed-bitmap pool under the source and a key text that spells the
// derivation out ("scale-40-40-1"), so a hundred knobs of one size share one
// bitmap. UCachedBitmapPtr is the member controls embed: it holds the
// derived bitmap it handed out and gives it back to the pool when it goes.
// Main thread.
#pragma once

#include "ui/base/ugeometry.h"
#include "ui/graphics/ucolor.h"

#include <string>

class UBitmap;

class UCachedBitmap
{
public:
	enum Kind : int32
	{
		kScaled = 0,
		kWoven = 1,
		kDesaturated = 2,
		kColored = 3,
		kTinted = 4,
		kAdjusted = 5,
	};

	/** A reference to the source; its size, scale mode 1, no margins, colour
	 * named colour 24 with mode 1, no tint, no shifts. */
	UCachedBitmap (UBitmap* source, int32 kind);
	UCachedBitmap (const UCachedBitmap&) = delete;
	UCachedBitmap& operator= (const UCachedBitmap&) = delete;
	virtual ~UCachedBitmap ();

	/** The derived bitmap with one reference for the caller; null without a
	 * source, for an unknown kind or when it cannot be made. */
	virtual UBitmap* getBitmap ();
	/** The key text of the derivation. */
	std::string getKey () const;

	UBitmap* getSource () const { return source; }
	void setSource (UBitmap* newSource);

	int32 kind;
	UPoint size;
	int32 scaleMode = 1;
	int32 fillMode = 0;
	URect margins;
	float desaturation[2] = {0, 0};
	UColor color {24};
	int32 colorMode = 1;
	UColor tintColor;
	float tintAmount = 0;
	int32 hueShift = 0;
	int32 saturationShift = 0;
	int32 luminanceShift = 0;

protected:
	UBitmap* source = nullptr;
};

/** The member form: keeps the bitmap last handed out (held) and gives it
 * back to the pool when replaced or destroyed. */
class UCachedBitmapPtr : public UCachedBitmap
{
public:
	using UCachedBitmap::UCachedBitmap;
	~UCachedBitmapPtr () override;

	/** The derivation now (held, borrowed); recomputed when asked to. */
	UBitmap* get ();
	/** Gives the held bitmap back (the next get derives again). */
	void reset ();
	UBitmap* getHeld () const { return held; }

protected:
	UBitmap* held = nullptr;
};

/** A scaled copy of a source that is kept while the requested size stays. */
class UScaledBitmapPtr : public UCachedBitmapPtr
{
public:
	explicit UScaledBitmapPtr (UBitmap* source) : UCachedBitmapPtr (source, kScaled) {}
	/** The copy of that size (borrowed), derived again when the size changed. */
	UBitmap* getScaled (int32 width, int32 height);
};

//--- Derivations (each answers as getBitmap: a reference for the caller) ---
UBitmap* getScaledBitmap (UBitmap* source, int32 width, int32 height, int32 scaleMode);
UBitmap* getWovenBitmap (UBitmap* source, int32 width, int32 height, int32 fillMode, const URect& margins);
UBitmap* getDesaturatedBitmap (UBitmap* source, float grayFactor, float alphaFactor);
UBitmap* getColoredBitmap (UBitmap* source, const UColor& color, int32 mode);
UBitmap* getTintedBitmap (UBitmap* source, const UColor& color, float amount);
UBitmap* getAdjustedBitmap (UBitmap* source, int32 hue, int32 saturation, int32 luminance);

//--- Key texts
std::string scaledBitmapKey (int32 width, int32 height, int32 scaleMode);
std::string wovenBitmapKey (int32 width, int32 height, int32 fillMode, const URect& margins);
std::string desaturatedBitmapKey (float grayFactor, float alphaFactor);
std::string coloredBitmapKey (const UColor& color, int32 mode);
std::string tintedBitmapKey (const UColor& color, float amount);
std::string adjustedBitmapKey (int32 hue, int32 saturation, int32 luminance);
/** A number as "%lf" with trailing zeros removed, one digit kept after the
 * point ("0.5", "1.0"). */
std::string keyNumber (double value);

/** Draws the source into the whole target by the fill mode and margins. */
void renderBitmapByMode (UBitmap* source, UBitmap* target, int32 fillMode, const URect& margins);
