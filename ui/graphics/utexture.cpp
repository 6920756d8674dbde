/*
 * Fills view backgrounds with skin bitmaps. A UTextureView holds a reference to a texture and,
 * when drawn, hands it the whole client rectangle plus the area to repaint. Tiled and scaled
 * textures first ask findOrigin where the view lies in its reference view, which is how siblings
 * with a common reference continue one picture; the image texture needs no reference view.
 * Textures come from createTexture, or from UTextureImageView, which makes its own. Skin files
 * reach this code through a view constructor registered during static initialisation.
 */
#include "ui/graphics/utexture.h"

#include "core/iptr.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"

#include <algorithm>
#include <cstdlib>

DEFINE_FCLASS (UTextureView, &UView::metaClass, 0);
DEFINE_FCLASS (UTextureImageView, &UTextureView::metaClass, 0);

namespace
{

// Rectangles that do not meet give a right edge left of the left one, or a bottom above the top,
// so callers test isEmpty before using the result.
URect textureOverlap (const URect& a, const URect& b)
{
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

// The remainder in 0 .. m - 1, also for negative values.
int32 textureWrap (int32 v, int32 m)
{
	// C++ remainders take the sign of the dividend: -10 % 100 is -10, which becomes 90 here. The
	// divisor must be positive.
	int32 r = v % m;
	return r < 0 ? r + m : r;
}

} // namespace

//--- UTexture -------------------------------------------------------------------

UTexture::UTexture (UBitmap* bitmap, int32 align, uint16 alpha) : bitmap (bitmap), align (align), alpha (alpha)
{
	if (bitmap)
		bitmap->addRef ();
}

UTexture::~UTexture ()
{
	if (bitmap)
		bitmap->release ();
}

// On false the origin may already have been changed and the size is not set, so callers use
// neither.
bool UTexture::findOrigin (UView* view, int32 align, UPoint& origin, UPoint& size)
{
	origin = UPoint (0, 0);
	if (!view)
		return false;
	if (align == kAlignClient)
	{
		size = UPoint (view->getWidth (), view->getHeight ());
		return true;
	}
	if (align >= kAlignParent && align <= kAlignAncestor8)
	{
		UView* reference = view;
		// The code itself is the number of steps up. For a view at (-10, 4) in a parent at (20,
		// 10), code 2 gives the origin (10, 14).
		for (int32 level = 0; level < align && reference->getParent (); level++)
		{
			reference->clientToParent (origin);
			reference = reference->getParent ();
		}
		size = UPoint (reference->getWidth (), reference->getHeight ());
		return true;
	}
	if (align == kAlignWindow)
	{
		UWindow* window = view->getWindow ();
		if (!window)
			return false;
		view->localToWindow (origin);
		size = UPoint (window->getWidth (), window->getHeight ());
		return true;
	}
	if (align == kAlignMonitor || align == kAlignGlobal)
	{
		view->localToScreen (origin);
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop)
			return false;
		if (align == kAlignGlobal)
		{
			size = UPoint (desktop->getFrame ().getWidth (), desktop->getFrame ().getHeight ());
			return true;
		}
		// The view's top-left corner picks the monitor, even if most of the view lies on another
		// one. The origin is then made relative to that monitor's corner.
		int32 monitor = desktop->getMonitorAt (origin);
		Rect r;
		if (monitor < 0 || !desktop->getMonitorRect (monitor, false, r))
			return false;
		origin.x -= r.left;
		origin.y -= r.top;
		size = UPoint (r.getWidth (), r.getHeight ());
		return true;
	}
	return false;
}

void UImageTexture::draw (UDrawDevice& port, UView*, const URect& client, const URect& update)
{
	if (!bitmap)
		return;
	// The bitmap sits at the client's top-left in its own size, and the update only selects a part
	// of it: a 100 x 20 bitmap with the update (10, 5, 40, 50) draws (10, 5, 40, 20).
	URect image (client.left, client.top, client.left + bitmap->getWidth (), client.top + bitmap->getHeight ());
	URect part = textureOverlap (image, update);
	if (part.isEmpty ())
		return;
	// Declared before the draw call so that the opacity is in force for it. Of alpha only the low
	// byte counts: 255 gives 1.0.
	ScopedBitmapOpacity opacity (bitmap, (alpha & 0xFF) / 255.0f);
	URect source (part.left - image.left, part.top - image.top, part.right - image.left, part.bottom - image.top);
	port.drawBitmapRect (bitmap, source, part, 0);
}

void UTiledTexture::draw (UDrawDevice& port, UView* view, const URect& client, const URect& update)
{
	UPoint origin, size;
	if (!bitmap || !findOrigin (view, align, origin, size))
		return;
	int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
	// The code below divides by both sizes and steps its loops by them, so neither may be zero.
	if (w < 1 || h < 1)
		return;
	// The tiles that meet the client area and the update (the port clips
	// anyway; this keeps a partial repaint from walking the whole view).
	URect area = textureOverlap (client, update);
	if (area.isEmpty ())
		return;
	ScopedBitmapOpacity opacity (bitmap, (alpha & 0xFF) / 255.0f);
	// How far into a tile the view's corner falls: the origin -10 with tiles 100 wide gives 90, so
	// the first tile starts at -90.
	int32 gx = textureWrap (origin.x, w), gy = textureWrap (origin.y, h);
	// First tile: (-gx, -gy); skip whole rows and columns before the area.
	int32 firstLeft = -gx + ((area.left + gx) / w) * w;
	// Integer division rounds towards zero, so with a negative sum the tile can start right of the
	// area. With w 10, gx 3 and area.left -15 it comes out at -13, and one step back gives -23,
	// whose tile covers -15.
	if (firstLeft > area.left)
		firstLeft -= w;
	int32 top = -gy + ((area.top + gy) / h) * h;
	if (top > area.top)
		top -= h;
	for (; top < area.bottom; top += h)
		for (int32 left = firstLeft; left < area.right; left += w)
		{
			URect tile (left, top, left + w, top + h);
			URect part = textureOverlap (tile, area);
			if (part.isEmpty ())
				continue;
			// The cut tile moved to bitmap coordinates. Source and target have equal sizes, so
			// tiles are never stretched.
			URect source (part.left - left, part.top - top, part.right - left, part.bottom - top);
			port.drawBitmapRect (bitmap, source, part, 0);
		}
}

void UScaleTexture::draw (UDrawDevice& port, UView* view, const URect& client, const URect& update)
{
	UPoint origin, size;
	if (!bitmap || !findOrigin (view, align, origin, size) || size.x == 0 || size.y == 0)
		return;
	int32 bw = bitmap->getWidth (), bh = bitmap->getHeight ();
	if (bw < 1 || bh < 1)
		return;
	// Reference units per bitmap pixel. The zero test on the size above keeps the divisions below
	// valid.
	double sx = double (size.x) / bw, sy = double (size.y) / bh;
	// The client rectangle in bitmap pixels: a 100 x 20 bitmap over a 200 x 100 window has factors
	// 2 and 5, so a view on the right half shows 50 to 100 across and 0 to 20 down. The whole
	// client is used, not the update, so the rounding is the same for every partial repaint.
	URect source (int32 ((client.left + origin.x) / sx), int32 ((client.top + origin.y) / sy),
	              int32 ((client.right + origin.x) / sx), int32 ((client.bottom + origin.y) / sy));
	source.left = std::max (source.left, 0);
	source.top = std::max (source.top, 0);
	// Limiting right and bottom from below by left and top gives an empty source, not an inverted
	// one, for a view wholly beyond its reference.
	source.right = std::max (std::min (source.right, bw), source.left);
	source.bottom = std::max (std::min (source.bottom, bh), source.top);
	ScopedBitmapOpacity opacity (bitmap, (alpha & 0xFF) / 255.0f);
	port.drawBitmapRect (bitmap, source, client, 0);
}

UTexture* createTexture (UBitmap* bitmap, int32 style, int32 align, uint16 alpha)
{
	if (!bitmap)
		return nullptr;
	if (style & UTexture::kTiled)
		return new UTiledTexture (bitmap, align, alpha);
	if (style & UTexture::kScale)
		return new UScaleTexture (bitmap, align, alpha);
	return nullptr;
}

UTexture* createTexture (const char8* textureName, const char8* alphaText, const char8* alignText,
                         const char8* styleText)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	UBitmap* bitmap = skin && textureName ? skin->getBitmap (textureName) : nullptr;
	if (!bitmap)
		return nullptr;
	// A missing or empty text means opaque, but atoi returns 0 for text that does not start with a
	// number, which means fully transparent.
	int32 alpha = alphaText && *alphaText ? std::atoi (alphaText) : 255;
	int32 align = alignText ? int32 (findStyleWord (alignText, SkinWords::kTextureAlignment)) : 0;
	int32 style = styleText ? int32 (parseStyleWords (styleText, SkinWords::kTextureStyle)) : 0;
	return createTexture (bitmap, style, align, uint16 (alpha));
}

//--- Views ------------------------------------------------------------------------

UTextureView::UTextureView (const URect& frame, UTexture* texture) : UView (frame), texture (texture)
{
	if (texture)
		texture->addRef ();
}

// The copy shares the same texture object, so it needs a reference of its own to match the release
// in its destructor.
UTextureView::UTextureView (const UTextureView& other) : UView (other), texture (other.texture)
{
	if (texture)
		texture->addRef ();
}

UTextureView::~UTextureView ()
{
	if (texture)
		texture->release ();
}

void UTextureView::draw (const URect& area)
{
	if (texture)
	{
		// The port lives only in this block, so it is gone before the base class draws.
		UDrawPort port (this);
		texture->draw (port, this, URect (0, 0, getWidth (), getHeight ()), area);
	}
	UView::draw (area);
}

UTextureImageView::UTextureImageView (const URect& frame, UBitmap* bitmap, uint16 alpha) : UTextureView (frame)
{
	// No addRef here: the view keeps the reference that comes with the new object, and the base
	// destructor releases it.
	if (bitmap)
		texture = new UImageTexture (bitmap, 0, alpha);
}

//--- Skin coordinates --------------------------------------------------------------

USkinCoord::USkinCoord (const char8* coordName, int32 fallback) : name (coordName ? coordName : ""), defaultValue (fallback)
{
	// Must come before skinChanged, which reads the name through text8.
	name.toMultiByte ();
	skinChanged ();
}

void USkinCoord::skinChanged ()
{
	// Starting from the default keeps a value of the previous skin from surviving when the new
	// skin lacks the name.
	value = defaultValue;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
	{
		int32 defined = 0;
		if (skin->getDefine (name.text8 (), defined))
			value = defined;
	}
}

//--- The skin's "texture" view -------------------------------------------------------

namespace
{

UView* makeTextureView (UIWizard& wizard, FViewNode* node, IController*, UValue*, const URect& rect)
{
	// The cast is unchecked and relies on this function being registered for kTagTexture alone.
	auto* textureNode = static_cast<FTextureNode*> (node);
	UIDescription* skin = wizard.getDescription ();
	UBitmap* bitmap = skin ? skin->getBitmap (textureNode->bitmap.c_str ()) : nullptr;
	if (!bitmap)
		return nullptr;
	// Holds the factory's reference until the function returns. The view adds its own, so
	// afterwards the view alone keeps the texture alive.
	auto texture = IPtr<UTexture>::adopt (
	    createTexture (bitmap, int32 (textureNode->style), int32 (textureNode->alignment), uint16 (textureNode->alpha)));
	if (!texture)
		return nullptr;
	return new UTextureView (rect, texture.get ());
}

// The constant exists for its initialiser, which registers the constructor during static
// initialisation.
const bool textureRegistered = registerSkinViewConstructor (kTagTexture, makeTextureView);

} // namespace
