// Images between gdk-pixbuf (decoders and encoders, straight alpha, bytes
// R, G, B, A) and Cairo image surfaces (premultiplied ARGB32), and decoding
// of outside bytes. Internal to the drawing back end; main thread.
#pragma once

#include "platform/graphics/graphicstypes.h"

#include <functional>
#include <string>

namespace Graphics
{

/** A new ARGB32 surface with the pixbuf's pixels premultiplied; null for a
 * pixbuf of another layout or larger than the back end can hold. */
cairo_surface_t* surfaceFromPixbuf (const GdkPixbuf* pixbuf);

/** A new pixbuf of the surface's pixels: straight RGBA, or RGB when
 * withAlpha is false (the colours as composed over black). Null for an
 * unusable surface. */
GdkPixbuf* pixbufFromSurface (cairo_surface_t* surface, bool withAlpha);

/** Reads up to count bytes into buffer; answers the number read, 0 at the
 * end or on failure. */
using ByteReader = std::function<int32 (uint8* buffer, int32 count)>;

/** Decodes the bytes the reader gives, in any format the installed decoders
 * know, into a new image surface. Null for data that is not an image, is
 * damaged, larger than kMaxImageSide on a side or holds more than
 * kMaxImagePixels; error then says why. */
cairo_surface_t* decodeImage (const ByteReader& read, std::string& error);

/** Largest side of a decoded image (Cairo's limit). */
constexpr int32 kMaxImageSide = 32767;
/** Most pixels of a decoded image (8192 × 8192, 256 MB as ARGB): a few
 * hundred bytes of a crafted file otherwise asked for gigabytes. */
constexpr int64 kMaxImagePixels = int64 (8192) * 8192;

} // namespace Graphics
