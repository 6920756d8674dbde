// Textures: a view's background filled with a skin bitmap so that
// neighbouring views share one continuous pattern. A tiled texture repeats
// the bitmap on a grid anchored at a reference view (the view itself, an
// ancestor, the window, the monitor or the desktop); a scaled texture
// stretches the bitmap over the reference view, each view showing its own
// part of one picture; an image texture draws the bitmap once, unscaled.
// UTextureView draws only its texture; USkinCoord is an integer defined by
// the current skin that follows skin changes.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/uskindependent.h"
#include "ui/views/uview.h"

class UBitmap;
class UDrawDevice;

class UTexture : public FObject
{
public:
	/** Reference views ("align" words client, parent, ancestor2 to
	 * ancestor8, window, monitor, global). */
	enum Align : int32
	{
		kAlignClient = 0,
		kAlignParent = 1,
		kAlignAncestor8 = 8,
		kAlignWindow = 9,
		kAlignMonitor = 10,
		kAlignGlobal = 11,
	};
	/** Style bits ("style" words). */
	enum Style : int32
	{
		kTiled = 1,
		kScale = 2,
	};

	/** The bitmap with a reference of its own; the low byte of alpha is
	 * the opacity. */
	UTexture (UBitmap* bitmap, int32 align, uint16 alpha);
	~UTexture () override;
	UTexture (const UTexture&) = delete;
	UTexture& operator= (const UTexture&) = delete;

	/** Draws into the port for the view: client rectangle and update
	 * rectangle in the view's client coordinates. */
	virtual void draw (UDrawDevice& port, UView* view, const URect& client, const URect& update) = 0;

	UBitmap* getBitmap () const { return bitmap; }
	int32 getAlign () const { return align; }
	uint16 getAlpha () const { return alpha; }

	/** The view's client top-left in the reference view's coordinates and
	 * that view's size; false for a code without a reference. */
	static bool findOrigin (UView* view, int32 align, UPoint& origin, UPoint& referenceSize);

protected:
	UBitmap* bitmap;
	int32 align;
	uint16 alpha;
};

class UImageTexture : public UTexture
{
public:
	using UTexture::UTexture;
	void draw (UDrawDevice& port, UView* view, const URect& client, const URect& update) override;
};

class UTiledTexture : public UTexture
{
public:
	using UTexture::UTexture;
	void draw (UDrawDevice& port, UView* view, const URect& client, const URect& update) override;
};

class UScaleTexture : public UTexture
{
public:
	using UTexture::UTexture;
	void draw (UDrawDevice& port, UView* view, const URect& client, const URect& update) override;
};

/** A new texture (the caller's reference): tiled with style bit 1, else
 * scaled with bit 2, else none. Null without a bitmap. */
UTexture* createTexture (UBitmap* bitmap, int32 style, int32 align, uint16 alpha);
/** From attribute texts: the current skin's bitmap named by "texture",
 * "alpha" (default 255), "align" and "style" words; null without a skin or
 * the bitmap. */
UTexture* createTexture (const char8* textureName, const char8* alphaText, const char8* alignText,
                         const char8* styleText);

class UTextureView : public UView
{
public:
	DECLARE_CMCLASS (UTextureView, UView)

	/** The texture with a reference of its own (null: none). */
	explicit UTextureView (const URect& frame = URect (), UTexture* texture = nullptr);
	UTextureView (const UTextureView& other);
	~UTextureView () override;

	UTexture* getTexture () const { return texture; }
	/** The texture, then the subviews. */
	void draw (const URect& area) override;

protected:
	UTexture* texture = nullptr;
};

class UTextureImageView : public UTextureView
{
public:
	DECLARE_CMCLASS (UTextureImageView, UTextureView)

	/** An image texture of the bitmap (code 0). */
	UTextureImageView (const URect& frame = URect (), UBitmap* bitmap = nullptr, uint16 alpha = 255);
	UTextureImageView (const UTextureImageView& other) : UTextureView (other) {}
};

/** An integer the current skin defines by name (its "define"), else the
 * default; looked up again on every skin change. */
class USkinCoord : public ISkinDependent
{
public:
	USkinCoord (const char8* name, int32 defaultValue);
	void skinChanged () override;
	int32 get () const { return value; }
	operator int32 () const { return value; }

	String name;
	int32 value = 0;
	int32 defaultValue = 0;
};
