/*
 * Holds 32-bit images in memory and hands them out as Cairo surfaces, Cairo contexts or raw rows.
 * A bitmap begins with a zeroed buffer, a referenced image or an icon source; the last two get a
 * buffer at the first createPixelAccess. Accessors hold their bitmap, turn the shared buffer to
 * straight alpha while they live if their mode asks, and may mark it changed on release, after
 * which getNativeImage builds a new surface. The buffer is reference counted, so bitmap and
 * surfaces can go in any order.
 */
#include "qbitmap.h"

#include "core/alignedalloc.h"
#include "quartzgraphicspath.h"

#include <atomic>
#include <cairo.h>
#include <cstring>

namespace Graphics
{

/** The pixel buffer: shared by the bitmap and every surface made on it, freed
 * with the last of them. */
class PixelBlock
{
public:
	static PixelBlock* create (uint64 size)
	{
		uint8* data = nullptr;
		try
		{
			data = static_cast<uint8*> (alignedAlloc (static_cast<int64> (size), 16));
		}
		catch (...)
		{
			return nullptr;
		}
		if (!data)
			return nullptr;
		std::memset (data, 0, size);
		return new PixelBlock (data);
	}
	void retain () { refs.fetch_add (1, std::memory_order_relaxed); }
	void release ()
	{
		// Acquire-release makes every holder's writes visible to the one that frees the block;
		// adding can be relaxed because whoever adds already holds a reference.
		if (refs.fetch_sub (1, std::memory_order_acq_rel) == 1)
			delete this;
	}
	static void releaseFromSurface (void* block) { static_cast<PixelBlock*> (block)->release (); }

	uint8* const data;

private:
	explicit PixelBlock (uint8* data) : data (data) {}
	~PixelBlock () { alignedFree (data); }
	std::atomic<int32> refs{1};
};

namespace
{

const cairo_user_data_key_t kBlockKey{};

} // namespace

void unpremultiplyPixels (uint8* buffer, int32 width, int32 height, uint64 rowBytes)
{
	for (int32 y = 0; y < height; y++)
	{
		auto* row = reinterpret_cast<uint32*> (buffer + uint64 (y) * rowBytes);
		for (int32 x = 0; x < width; x++)
		{
			uint32 p = row[x];
			uint32 a = p >> 24;
			if (a == 255)
				continue;
			if (a == 0)
			{
				row[x] = 0;
				continue;
			}
			// Example with alpha 64: 32 becomes (32 × 255 + 32) / 64 = 128, and premultiplyPixels
			// brings 128 back to 32.
			row[x] = (a << 24) | (unpremultiplyChannel ((p >> 16) & 0xFF, a) << 16) |
			         (unpremultiplyChannel ((p >> 8) & 0xFF, a) << 8) | unpremultiplyChannel (p & 0xFF, a);
		}
	}
}

void premultiplyPixels (uint8* buffer, int32 width, int32 height, uint64 rowBytes)
{
	for (int32 y = 0; y < height; y++)
	{
		auto* row = reinterpret_cast<uint32*> (buffer + uint64 (y) * rowBytes);
		for (int32 x = 0; x < width; x++)
		{
			uint32 p = row[x];
			uint32 a = p >> 24;
			if (a == 255)
				continue;
			row[x] = (a << 24) | (premultiplyChannel ((p >> 16) & 0xFF, a) << 16) |
			         (premultiplyChannel ((p >> 8) & 0xFF, a) << 8) | premultiplyChannel (p & 0xFF, a);
		}
	}
}

//------------------------------------------------------------------------
// QBitmap

uint64 QBitmap::rowBytesForWidth (double width)
{
	if (!(width > 0) || width > kMaxSide)
		return 0;
	uint64 bytes = static_cast<uint64> (width * 4);
	// Adding 15 and clearing the low four bits rounds up: width 10.9 gives 43 bytes, then 58, then
	// 48; an exact multiple stays.
	return (bytes + 15) & ~uint64 (15);
}

QBitmap* QBitmap::createBitmapOfSize (double width, double height)
{
	if (!(height >= 1) || height > kMaxSide || !(width >= 1) || width > kMaxSide)
		return nullptr;
	auto* bitmap = new QBitmap (width, height);
	if (!bitmap->allocateBuffer ())
	{
		bitmap->release ();
		return nullptr;
	}
	return bitmap;
}

QBitmap* QBitmap::createBitmapFromImage (cairo_surface_t* image)
{
	if (!image || cairo_surface_status (image) != CAIRO_STATUS_SUCCESS ||
	    cairo_surface_get_type (image) != CAIRO_SURFACE_TYPE_IMAGE)
		return nullptr;
	auto* bitmap = new QBitmap (cairo_image_surface_get_width (image), cairo_image_surface_get_height (image));
	bitmap->image = cairo_surface_reference (image);
	return bitmap;
}

QBitmap::~QBitmap ()
{
	if (image)
		cairo_surface_destroy (image);
	if (block)
		block->release ();
}

tresult QBitmap::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmap> (this, _iid, obj) || answerInterface<IQuartzBitmap> (this, _iid, obj) ||
	    answerInterface<IQuartzBitmapDrawer> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

SizeD QBitmap::getSize ()
{
	return {width, height};
}

uint8* QBitmap::getBuffer () const
{
	return block ? block->data : nullptr;
}

bool QBitmap::allocateBuffer ()
{
	rowBytes = rowBytesForWidth (width);
	int32 rows = static_cast<int32> (height);
	if (rowBytes == 0 || rows < 1 || height > kMaxSide)
		return false;
	// Multiplied in 64 bits: the largest bitmap, 131072 bytes × 32767 rows, needs 4294836224
	// bytes, more than an int32 holds.
	block = PixelBlock::create (rowBytes * uint64 (rows));
	return block != nullptr;
}

cairo_surface_t* QBitmap::createSurfaceOnBuffer () const
{
	cairo_surface_t* surface =
	    cairo_image_surface_create_for_data (block->data, CAIRO_FORMAT_ARGB32, static_cast<int> (width),
	                                         static_cast<int> (height), static_cast<int> (rowBytes));
	if (cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS)
	{
		// Each surface takes its own reference on the block, which Cairo gives back through
		// releaseFromSurface when the surface dies.
		block->retain ();
		if (cairo_surface_set_user_data (surface, &kBlockKey, block, &PixelBlock::releaseFromSurface) !=
		    CAIRO_STATUS_SUCCESS)
			block->release ();
	}
	return surface;
}

void QBitmap::fillBufferIfNeeded ()
{
	if (block || !image || !allocateBuffer ())
		return;
	cairo_surface_t* target = createSurfaceOnBuffer ();
	cairo_t* context = cairo_create (target);
	cairo_set_source_surface (context, image, 0, 0);
	// SOURCE replaces the target's pixels, alpha included, instead of blending. The image stays in
	// place and changed stays false, so getNativeImage goes on returning the original until the
	// bitmap is marked changed.
	cairo_set_operator (context, CAIRO_OPERATOR_SOURCE);
	cairo_paint (context);
	cairo_destroy (context);
	cairo_surface_destroy (target);
}

IBitmapPixelAccessor* QBitmap::createPixelAccess (int32 mode)
{
	fillBufferIfNeeded ();
	if (!block)
		return nullptr;
	return new QuartzBitmapPixelAccess (this, mode);
}

void QBitmap::beginStraight ()
{
	// Only the first straight accessor converts: a second one must not divide
	// the values again.
	if (straightAccessors++ == 0)
	{
		SizeD size = getSize ();
		unpremultiplyPixels (block->data, static_cast<int32> (size.width), static_cast<int32> (size.height), rowBytes);
	}
}

// Must pair with beginStraight. The buffer turns premultiplied again only when the last straight
// accessor goes; until then, anything else reading it sees straight values.
void QBitmap::endStraight ()
{
	if (--straightAccessors == 0)
	{
		SizeD size = getSize ();
		premultiplyPixels (block->data, static_cast<int32> (size.width), static_cast<int32> (size.height), rowBytes);
	}
}

// The surface is borrowed: after a change the next call drops it for a new one, so a caller that
// keeps it must add a reference. Null for a bitmap with neither image nor buffer.
cairo_surface_t* QBitmap::getNativeImage ()
{
	if (image && !changed)
		return image;
	if (block)
	{
		if (image)
			cairo_surface_destroy (image);
		image = createSurfaceOnBuffer ();
		changed = false;
	}
	return image;
}

// Needs an existing buffer, so an image or icon bitmap must have had createPixelAccess called
// first. Drawing through the context does not set changed; a writing accessor held alongside does
// that on release.
cairo_t* QBitmap::getNativeContext ()
{
	if (!block)
		return nullptr;
	cairo_surface_t* surface = createSurfaceOnBuffer ();
	cairo_t* context = cairo_create (surface);
	cairo_surface_destroy (surface); // the context keeps it
	return context;
}

void QBitmap::drawInto (cairo_t* context, const RectD& rect, double alpha)
{
	cairo_surface_t* source = getNativeImage ();
	if (!source || !context)
		return;
	int w = cairo_image_surface_get_width (source);
	int h = cairo_image_surface_get_height (source);
	// An empty or NaN rectangle would give cairo_scale a zero or invalid factor, which puts the
	// context in a lasting error state.
	if (w < 1 || h < 1 || !(rect.width > 0) || !(rect.height > 0))
		return;
	cairo_save (context);
	cairo_translate (context, rect.left, rect.top);
	bool scaled = rect.width != w || rect.height != h;
	if (scaled)
		cairo_scale (context, rect.width / w, rect.height / h);
	cairo_set_source_surface (context, source, 0, 0);
	// Edges stay sharp instead of fading into transparency, when the bitmap
	// is scaled and when the context is (a high-density surface).
	cairo_pattern_set_extend (cairo_get_source (context), CAIRO_EXTEND_PAD);
	// PAD repeats the edge pixels without end, so the paint must be clipped to the image's own
	// rectangle.
	cairo_rectangle (context, 0, 0, w, h);
	cairo_clip (context);
	if (alpha >= 1.0)
		cairo_paint (context);
	else
		cairo_paint_with_alpha (context, alpha);
	cairo_restore (context);
}

//------------------------------------------------------------------------
// QuartzBitmapPixelAccess

QuartzBitmapPixelAccess::QuartzBitmapPixelAccess (QBitmap* bitmap, int32 mode)
    : bitmap (bitmap), buffer (bitmap->getBuffer ()), rowBytes (bitmap->getRowBytes ()), mode (mode)
{
	bitmap->addRef ();
	if ((mode & 1) == 0)
		bitmap->beginStraight ();
}

QuartzBitmapPixelAccess::~QuartzBitmapPixelAccess ()
{
	if ((mode & 1) == 0)
		bitmap->endStraight ();
	// kReadStraight marks the bitmap changed as well, because straight access converts the buffer
	// in place.
	if (mode != kReadPremultiplied)
		bitmap->markChanged ();
	// Last, as this may destroy the bitmap.
	bitmap->release ();
}

tresult QuartzBitmapPixelAccess::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapPixelAccessor> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

int32 QuartzBitmapPixelAccess::getPixelFormat ()
{
	return kNativeByteOrder == kLittleEndian ? kPixelBGRA : kPixelARGB;
}

void* QuartzBitmapPixelAccess::getScanline (uint32 row)
{
	if (bitmap->getSize ().height > row)
		return buffer + uint64 (row) * rowBytes;
	return nullptr;
}

//------------------------------------------------------------------------
// MacOSXIcon

MacOSXIcon* MacOSXIcon::createIconBitmap (IIconSource* icon)
{
	// The source is kept as a plain pointer and plotted later, so it must outlive the bitmap.
	return new MacOSXIcon (icon);
}

tresult MacOSXIcon::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IMacOSXIcon> (this, _iid, obj))
		return kResultOk;
	return QBitmap::queryInterface (_iid, obj);
}

SizeD MacOSXIcon::getSize ()
{
	return image ? SizeD{width, height} : SizeD{512, 512};
}

void MacOSXIcon::fillBufferIfNeeded ()
{
	if (block || !icon || !allocateBuffer ())
		return;
	cairo_surface_t* target = createSurfaceOnBuffer ();
	cairo_t* context = cairo_create (target);
	icon->plot (context, {0, 0, width, height});
	cairo_destroy (context);
	cairo_surface_destroy (target);
}

void MacOSXIcon::drawInto (cairo_t* context, const RectD& rect, double alpha)
{
	// Once pixels exist they may have been written to, so they are drawn instead of the icon.
	if (image || block)
		return QBitmap::drawInto (context, rect, alpha);
	if (!icon || !context)
		return;
	// Plotted straight into the target: sharp at any size.
	if (alpha >= 1.0)
	{
		cairo_save (context);
		icon->plot (context, rect);
		cairo_restore (context);
		return;
	}
	// The icon is drawn whole into a group and faded once; fading its shapes one by one would let
	// overlaps show through. The group saves and restores the context itself.
	cairo_push_group (context);
	icon->plot (context, rect);
	cairo_pop_group_to_source (context);
	cairo_paint_with_alpha (context, alpha);
}

} // namespace Graphics
