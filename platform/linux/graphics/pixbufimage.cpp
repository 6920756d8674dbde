#include "pixbufimage.h"

#include "qbitmap.h"

#include <algorithm>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vector>

namespace Graphics
{

cairo_surface_t* surfaceFromPixbuf (const GdkPixbuf* pixbuf)
{
	if (!pixbuf || gdk_pixbuf_get_colorspace (pixbuf) != GDK_COLORSPACE_RGB ||
	    gdk_pixbuf_get_bits_per_sample (pixbuf) != 8)
		return nullptr;
	int channels = gdk_pixbuf_get_n_channels (pixbuf);
	bool alpha = gdk_pixbuf_get_has_alpha (pixbuf);
	int width = gdk_pixbuf_get_width (pixbuf), height = gdk_pixbuf_get_height (pixbuf);
	if (channels != (alpha ? 4 : 3) || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
		return nullptr;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (surface);
		return nullptr;
	}
	cairo_surface_flush (surface);
	const guint8* source = gdk_pixbuf_read_pixels (pixbuf);
	int sourceStride = gdk_pixbuf_get_rowstride (pixbuf);
	uint8* target = cairo_image_surface_get_data (surface);
	int targetStride = cairo_image_surface_get_stride (surface);
	for (int y = 0; y < height; y++)
	{
		const guint8* s = source + size_t (y) * size_t (sourceStride);
		auto* t = reinterpret_cast<uint32*> (target + size_t (y) * size_t (targetStride));
		for (int x = 0; x < width; x++, s += channels)
		{
			uint32 a = alpha ? s[3] : 255;
			if (a == 255)
				t[x] = 0xFF000000u | (uint32 (s[0]) << 16) | (uint32 (s[1]) << 8) | s[2];
			else
				t[x] = (a << 24) | (premultiplyChannel (s[0], a) << 16) | (premultiplyChannel (s[1], a) << 8) |
				       premultiplyChannel (s[2], a);
		}
	}
	cairo_surface_mark_dirty (surface);
	return surface;
}

GdkPixbuf* pixbufFromSurface (cairo_surface_t* surface, bool withAlpha)
{
	if (!surface || cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS ||
	    cairo_surface_get_type (surface) != CAIRO_SURFACE_TYPE_IMAGE)
		return nullptr;
	int width = cairo_image_surface_get_width (surface), height = cairo_image_surface_get_height (surface);
	if (width < 1 || height < 1)
		return nullptr;
	cairo_surface_t* argb = surface;
	cairo_format_t format = cairo_image_surface_get_format (surface);
	if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
	{
		argb = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
		cairo_t* cr = cairo_create (argb);
		cairo_set_source_surface (cr, surface, 0, 0);
		cairo_paint (cr);
		cairo_destroy (cr);
	}
	cairo_surface_flush (argb);
	bool opaqueSource = format == CAIRO_FORMAT_RGB24;
	GdkPixbuf* pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, withAlpha, 8, width, height);
	if (pixbuf)
	{
		const uint8* source = cairo_image_surface_get_data (argb);
		int sourceStride = cairo_image_surface_get_stride (argb);
		guint8* target = gdk_pixbuf_get_pixels (pixbuf);
		int targetStride = gdk_pixbuf_get_rowstride (pixbuf);
		int channels = withAlpha ? 4 : 3;
		for (int y = 0; y < height; y++)
		{
			auto* s = reinterpret_cast<const uint32*> (source + size_t (y) * size_t (sourceStride));
			guint8* t = target + size_t (y) * size_t (targetStride);
			for (int x = 0; x < width; x++, t += channels)
			{
				uint32 p = s[x];
				uint32 a = opaqueSource ? 255 : p >> 24;
				uint32 c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
				for (int i = 0; i < 3; i++)
				{
					uint32 v = c[i];
					if (withAlpha && a != 255)
						v = unpremultiplyChannel (v, a);
					t[i] = guint8 (v);
				}
				if (withAlpha)
					t[3] = guint8 (a);
			}
		}
	}
	if (argb != surface)
		cairo_surface_destroy (argb);
	return pixbuf;
}

namespace
{

struct LoadGuard
{
	bool tooLarge = false;
	bool tooManyPixels = false;
	static void onSizePrepared (GdkPixbufLoader* loader, gint width, gint height, gpointer data)
	{
		auto* guard = static_cast<LoadGuard*> (data);
		guard->tooManyPixels = int64 (width) * int64 (height) > kMaxImagePixels;
		if (width > kMaxImageSide || height > kMaxImageSide || width < 1 || height < 1 || guard->tooManyPixels)
		{
			guard->tooLarge = true;
			// No size at all: the decoders stop before they allocate (one
			// pixel still made the BMP decoder allocate the whole image).
			gdk_pixbuf_loader_set_size (loader, 0, 0);
		}
	}
};

// A BMP file states the size of its info header, where its pixels start and
// how many palette entries it has before anything else, and the loader
// grows its buffer to what they say before it reads them: a few hundred
// bytes asked for gigabytes. The largest info header is 124 bytes (version
// 5); the pixels of a file we can show start well within a megabyte (the
// headers, a palette and any gap a writer leaves); an image of at most 8
// bits a pixel has at most 256 palette entries, any other no more than that
// megabyte holds.
constexpr uint32 kMaxBmpInfoHeader = 124;
constexpr uint32 kMaxBmpPixelOffset = 1024 * 1024;
constexpr uint32 kMaxBmpPaletteEntries = 256;

uint32 littleEndian32 (const uint8* bytes)
{
	return uint32 (bytes[0]) | uint32 (bytes[1]) << 8 | uint32 (bytes[2]) << 16 | uint32 (bytes[3]) << 24;
}

/** False for the first bytes of a BMP file whose header sizes no image we
 * can show has. */
bool bmpSizesPlausible (const uint8* bytes, int32 count)
{
	if (count < 2 || bytes[0] != 'B' || bytes[1] != 'M')
		return true;
	if (count >= 14 && littleEndian32 (bytes + 10) > kMaxBmpPixelOffset)
		return false;
	if (count < 18)
		return true;
	const uint32 infoHeader = littleEndian32 (bytes + 14);
	if (infoHeader > kMaxBmpInfoHeader)
		return false;
	// From the 40-byte header on: bits a pixel at 28, palette entries at 46.
	// An image of more than 8 bits a pixel has no palette the loader reads,
	// yet a count of more entries than could lie before its pixels is no
	// image's either (whatever a loader makes of it).
	if (infoHeader < 40 || count < 50)
		return true;
	const uint32 bitsPerPixel = uint32 (bytes[28]) | uint32 (bytes[29]) << 8;
	const uint32 entries = littleEndian32 (bytes + 46);
	return entries <= (bitsPerPixel <= 8 ? kMaxBmpPaletteEntries : kMaxBmpPixelOffset / 4);
}

} // namespace

cairo_surface_t* decodeImage (const ByteReader& read, std::string& error)
{
	error.clear ();
	GdkPixbufLoader* loader = gdk_pixbuf_loader_new ();
	LoadGuard guard;
	g_signal_connect (loader, "size-prepared", G_CALLBACK (&LoadGuard::onSizePrepared), &guard);
	GError* failure = nullptr;
	std::vector<uint8> chunk (65536);
	bool any = false, ok = true, damaged = false;
	while (ok && !guard.tooLarge)
	{
		int32 count = read (chunk.data (), static_cast<int32> (chunk.size ()));
		if (count <= 0)
			break;
		if (!any && !bmpSizesPlausible (chunk.data (), count))
		{
			damaged = true;
			break;
		}
		any = true;
		ok = gdk_pixbuf_loader_write (loader, chunk.data (), size_t (count), &failure);
	}
	bool closed = gdk_pixbuf_loader_close (loader, ok ? &failure : nullptr);
	cairo_surface_t* surface = nullptr;
	if (damaged)
		error = "The image's header states sizes no image has.";
	else if (guard.tooLarge && guard.tooManyPixels)
		error = "The image holds more than " + std::to_string (kMaxImagePixels) + " pixels.";
	else if (guard.tooLarge)
		error = "The image is larger than " + std::to_string (kMaxImageSide) + " pixels on a side.";
	else if (!any)
		error = "There is no image data.";
	else if (!ok || !closed)
		error = failure && failure->message ? failure->message : "The image data cannot be decoded.";
	else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf (loader))
	{
		surface = surfaceFromPixbuf (pixbuf);
		if (!surface)
			error = "The image has a pixel layout that cannot be shown.";
	}
	else
		error = "The image data cannot be decoded.";
	if (failure)
		g_error_free (failure);
	g_object_unref (loader);
	return surface;
}

} // namespace Graphics
