// Image views: a view that shows one bitmap out of a list, sized to the view
// unscaled, scaled (optionally keeping the aspect ratio), repeated, cut by
// margins into three or nine parts (repeated, or stretched through parts
// shared process-wide), or scaled to snapped sizes. Skins make them through
// createImage from the style words of an image element ("scale" 1,
// "hrepeat" 2, "vrepeat" 4, "hrepeatmargin" 8, "vrepeatmargin" 16,
// "animate" 40, "tiledmargin" 128, "tiledborder" 256, "hcachescale" 512,
// "vcachescale" 1024, "keepaspect" 65536). An image can follow a value (an
// integer selects the bitmap by index, a bitmap value supplies the bitmap)
// and pass its mouse events to a message target. Main thread.
#pragma once

#include "ui/graphics/ucachedbitmap.h"
#include "ui/views/uview.h"

#include <vector>

class UBitmap;
class UDrawPort;
class UFilmStrip;
class UFilmStripAnimation;
class UValue;

class UImage : public UView
{
public:
	DECLARE_CMCLASS (UImage, UView)

	UImage () = default;
	/** With a bitmap: a frame under 1 pixel wide or high takes its size, and
	 * the bitmap is shown (index 0). */
	UImage (const URect& size, UBitmap* bitmap);
	/** count resource bitmaps numbered from firstResourceId (each given the
	 * owner), index 0 shown. */
	UImage (const URect& size, int32 firstResourceId, int32 count, void* resourceOwner);
	/** The same bitmaps (shared), value, target, mode and flags. */
	UImage (const UImage& other);
	~UImage () override;

	/** The entry at index (none outside the list) becomes current;
	 * redraws when that changes it. */
	virtual void selectBitmap (int32 index);
	/** The current bitmap leaves the list; the new one is appended and
	 * shown. Null only redraws. */
	virtual void setBitmap (UBitmap* bitmap);
	virtual void removeAllBitmaps ();
	/** Follows the value (a bitmap value's bitmap, else its integer as the
	 * index); the same value changes nothing. */
	virtual void setValue (UValue* value);
	/** Appends (a reference taken) and shows index 0 when none is shown;
	 * false for null. */
	bool addBitmap (UBitmap* bitmap);
	/** addBitmap of a new resource bitmap of that number and owner. */
	bool addResourceBitmap (int32 resourceId, void* resourceOwner);

	UBitmap* getBitmap () const { return current; }
	int32 countBitmaps () const { return int32 (bitmaps.size ()); }
	UValue* getValue () const { return value; }
	void setDrawMode (int32 mode) { drawMode = mode; }
	int32 getDrawMode () const { return drawMode; }
	/** Receives "MouseDown", "MouseUp" and "MouseMove" (borrowed). */
	void setMessageTarget (CmObject* target) { messageTarget = target; }
	int32 getFlags () const { return flags; }

	void updateFrom (CmObject* sender, int32 message) override;
	/** The bitmap's visible part unscaled at the view's origin. */
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	/** Whether a message target is set. */
	bool acceptsMouse () const { return messageTarget != nullptr; }

protected:
	UBitmap* current = nullptr;
	std::vector<UBitmap*> bitmaps;
	CmObject* messageTarget = nullptr;
	UValue* value = nullptr;
	int32 drawMode = 0;
	int32 flags = 0;

	/** The current bitmap changed (the scaled-margin image cuts its parts). */
	virtual void currentChanged () {}
	void sendMouse (const char8* id, const UPoint& where);
};

/** The whole bitmap into the client rectangle; with "keepaspect" (0x10000)
 * fitted and centred. */
class UScaledImage : public UImage
{
public:
	DECLARE_CMCLASS (UScaledImage, UImage)
	static constexpr int32 kKeepAspect = 0x10000;

	UScaledImage () = default;
	UScaledImage (const URect& size, UBitmap* bitmap, int32 flags);
	void draw (const URect& area) override;
	void clientSizeChanged (const URect& oldClient) override;
};

/** Fill mode 4 with flags 2 and 4, mode 0 with 2 only, else mode 1. */
class URepeatedImage : public UImage
{
public:
	DECLARE_CMCLASS (URepeatedImage, UImage)
	URepeatedImage () = default;
	URepeatedImage (const URect& size, UBitmap* bitmap, int32 flags);
	void draw (const URect& area) override;
};

/** The images drawn by one fill mode with margins. */
class UMarginImage : public UImage
{
public:
	DECLARE_CMCLASS (UMarginImage, UImage)
	UMarginImage () = default;
	/** A nine-part type keeps margins 18 when the four given add up to 0. */
	UMarginImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins, int32 fillMode);
	void draw (const URect& area) override;
	void updateClientRect () override;
	const URect& getMargins () const { return margins; }
	int32 getFillMode () const { return fillMode; }

protected:
	URect margins;
	int32 fillMode = 0;
};

/** Fill mode 2: left part, middle repeated, right part, in one row. */
class URepeatedHorizontalMarginImage : public UMarginImage
{
public:
	DECLARE_CMCLASS (URepeatedHorizontalMarginImage, UMarginImage)
	URepeatedHorizontalMarginImage () = default;
	URepeatedHorizontalMarginImage (const URect& size, UBitmap* bitmap, int32 flags, const URect& margins)
	: UMarginImage (size, bitmap, flags, margins, 2)
	{
	}
};

/** Fill mode 3: top part, middle repeated, bottom part, in one column. */
class URepeatedVerticalMarginImage : public UMarginImage
{
public:
	DECLARE_CMCLASS (URepeatedVerticalMarginImage, UMarginImage)
	URepeatedVerticalMarginImage () = default;
	URepeatedVerticalMarginImage (const URect& size, UBitmap* bitmap, int32 flags, const URect& margins)
	: UMarginImage (size, bitmap, flags, margins, 3)
	{
	}
};

/** Fill mode 5: nine parts, edges and centre repeated. */
class UTiledMarginImage : public UMarginImage
{
public:
	DECLARE_CMCLASS (UTiledMarginImage, UMarginImage)
	UTiledMarginImage () = default;
	UTiledMarginImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins)
	: UMarginImage (size, bitmap, type, margins, 5)
	{
	}
};

/** Fill mode 6: nine parts without the centre. */
class UTiledBorderImage : public UMarginImage
{
public:
	DECLARE_CMCLASS (UTiledBorderImage, UMarginImage)
	UTiledBorderImage () = default;
	UTiledBorderImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins)
	: UMarginImage (size, bitmap, type, margins, 6)
	{
	}
};

/** Nine parts: corners unscaled, the five others cut once per bitmap and
 * margins into a process-wide cache shared by every view showing them, and
 * stretched. */
class UScaledMarginImage : public UImage
{
public:
	DECLARE_CMCLASS (UScaledMarginImage, UImage)
	UScaledMarginImage () = default;
	UScaledMarginImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins);
	UScaledMarginImage (const UScaledMarginImage& other);
	~UScaledMarginImage () override;

	void setBitmap (UBitmap* bitmap) override;
	void removeAllBitmaps () override;
	void draw (const URect& area) override;
	void updateClientRect () override;

	/** Entries of the part cache (tests). */
	static int32 countCachedParts ();
	/** The use count of a part of the cache; 0 when absent. */
	static int32 partUseCount (UBitmap* source, const URect& part);

protected:
	void currentChanged () override;

private:
	URect margins;
	UBitmap* partsSource = nullptr;
	UBitmap* parts[5] = {};

	void giveBackParts ();
	void fetchParts ();
};

/** A scaled copy whose width (snap 9) or height (snap 10) follows the view,
 * rounded up to the next multiple of 32 above it, drawn with fill mode 0. */
class USnapScaledImage : public UImage
{
public:
	DECLARE_ABSTRACT_CMCLASS (USnapScaledImage, UImage)
	USnapScaledImage (const URect& size, UBitmap* bitmap, int32 snapFlags);
	void draw (const URect& area) override;
	/** The size the copy is made at for the current client rectangle. */
	UPoint getTargetSize () const;

private:
	int32 snapFlags;
	UScaledBitmapPtr scaled;
};

/** An image that animates a film strip: bit 0 of its flags starts the
 * animation when the view opens or attaches while visible; a bound value
 * of 0 stops it (and redraws), any other value starts it. Without a film
 * strip it draws as a plain image. "AnimationDone" goes on to the message
 * target. */
class UAnimatedImage : public UImage
{
public:
	DECLARE_ABSTRACT_CMCLASS (UAnimatedImage, UImage)

	/** A film strip gets an animation (UFilmStripAnimation,
	 * ui/graphics/uanimation.h) with the repeat and direction bits of
	 * playMode. */
	UAnimatedImage (const URect& size, UBitmap* bitmap, int32 flags, UValue* value, int32 playMode);
	~UAnimatedImage () override;

	void setAutoStart (bool on);
	bool isAutoStart () const { return (flags & 1) != 0; }
	UFilmStripAnimation* getAnimation () const { return animation; }
	/** The old animation is stopped and released; the new one referenced. */
	void setAnimation (UFilmStripAnimation* newAnimation);
	void startAnimation ();
	/** Stops and redraws. */
	void stopAnimation ();

	void setValue (UValue* newValue) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool open () override;
	bool close () override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	UFilmStripAnimation* animation = nullptr;
};

/** A new image view for a skin image type (see the header's words). */
UImage* createImage (const URect& size, UBitmap* bitmap, int32 type, const URect& margins);
