// Delegating bitmaps that change how their delegate is drawn or cut:
//
// - UDynamicBitmap: a nine-part image. A centre rectangle cuts the delegate
//   into three columns and three rows; the corners keep their size, edges
//   and centre stretch (or repeat, with hrepeat 1 and vrepeat 2) to fill any
//   destination. Skins declare them as "dbitmap" resources.
// - UAnimatedBitmap: an animation draws in its place while one is attached.
// - UBitmapSection: one rectangle of the delegate, scaled without ever
//   sampling pixels outside it.
// - ScopedBitmapOpacity: a bitmap's opacity changed for a scope.
//
// Main thread.
#pragma once

#include "ui/graphics/ubitmap.h"

/** The animation that draws in an animated bitmap's place (its
 * drawAnimation; ui/graphics/uanimation.h). */
class UAnimation;

class UDynamicBitmap : public UDelegatedBitmap
{
public:
	DECLARE_CMCLASS (UDynamicBitmap, UDelegatedBitmap)

	enum RepeatFlags : int32
	{
		kRepeatHorizontally = 1, ///< skin word "hrepeat"
		kRepeatVertically = 2,   ///< skin word "vrepeat"
	};

	/** The delegate's size is read now; center is in its pixels. */
	UDynamicBitmap (UBitmap* delegate, int32 repeatFlags, const URect& center);
	UDynamicBitmap (const UDynamicBitmap& other);

	/** The nine pieces into the destination (see udynamicbitmap.cpp). */
	bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode) override;

	const URect& getCenter () const { return center; }
	int32 getRepeatFlags () const { return repeatFlags; }

private:
	URect center;
	int32 repeatFlags = 0;
	bool repeatHorizontally = false;
	bool repeatVertically = false;
};

class UAnimatedBitmap : public UDelegatedBitmap
{
public:
	DECLARE_CMCLASS (UAnimatedBitmap, UDelegatedBitmap)

	explicit UAnimatedBitmap (UBitmap* delegate) : UDelegatedBitmap (delegate) {}
	/** Shares delegate and animation. */
	UAnimatedBitmap (const UAnimatedBitmap& other) : UDelegatedBitmap (other), animation (other.animation) {}

	/** The animation's picture while it draws one, else the delegate. */
	bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode) override;

	/** Borrowed; the animation executor attaches it and it stays. */
	void setAnimation (UAnimation* value) { animation = value; }
	UAnimation* getAnimation () const { return animation; }

private:
	UAnimation* animation = nullptr;
};

class UBitmapSection : public UDelegatedBitmap
{
public:
	DECLARE_CMCLASS (UBitmapSection, UDelegatedBitmap)

	UBitmapSection (UBitmap* delegate, const URect& section);
	UBitmapSection (const UBitmapSection& other) : UBitmapSection (other.delegate, other.section) {}

	int32 getWidth () const override { return section.getWidth (); }
	int32 getHeight () const override { return section.getHeight (); }
	UPoint getPixelOrigin () const override { return UPoint (section.left, section.top); }
	/** The delegate's extract of the rectangle moved by the section's origin. */
	UBitmap* extract (const URect& rect) override;
	bool copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode) override;
	/** The moved source drawn 1:1 when the sizes agree, else cut out first
	 * and scaled; false when the cut fails. */
	bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode) override;

	const URect& getSection () const { return section; }

private:
	URect section;

	URect moved (const URect& rect) const;
};

/** Sets a bitmap's opacity for its scope (a reference held) and puts the
 * remembered one back when it differs from the current one. */
class ScopedBitmapOpacity
{
public:
	ScopedBitmapOpacity (UBitmap* bitmap, float opacity);
	~ScopedBitmapOpacity ();
	ScopedBitmapOpacity (const ScopedBitmapOpacity&) = delete;
	ScopedBitmapOpacity& operator= (const ScopedBitmapOpacity&) = delete;

private:
	UBitmap* bitmap;
	float savedOpacity;
};
