// Test support for bitmaps: reading a pixel as stored and making bitmaps of
// one colour or of given pixels. Tests only; main thread.
#pragma once

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"

#include <string>
#include <utility>
#include <vector>

namespace uitest
{

/** The stored (premultiplied) 0xAARRGGBB word; 0 outside the bitmap. */
inline uint32 pixelAt (UBitmap& bitmap, int32 x, int32 y)
{
	UBitmapAccess access (bitmap.getPlatformBitmap (), Graphics::kReadPremultiplied);
	uint8* row = access.getRow (y);
	return row && x >= 0 && x < access.getWidth () ? reinterpret_cast<uint32*> (row)[x] : 0;
}

/** A bitmap of one straight ARGB colour. */
inline IPtr<UBitmap> filledBitmap (int32 w, int32 h, uint32 argb)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h), 0));
	bitmap->colorize (UColor (argb), 0);
	return bitmap;
}

/** A bitmap of stored (premultiplied) words, row by row. */
inline IPtr<UBitmap> bitmapOfWords (int32 w, int32 h, const std::vector<uint32>& words)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h), 0));
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kWritePremultiplied);
	for (int32 y = 0; y < access.getHeight (); y++)
		for (int32 x = 0; x < w; x++)
			reinterpret_cast<uint32*> (access.getRow (y))[x] = words[size_t (y * w + x)];
	return bitmap;
}

inline std::string rectText (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

/** A bitmap of a size without pixels that records what it is asked to draw
 * ("0,0,10,10 > 5,5,15,15"; the mode appended when not 0). */
class RecordingBitmap : public UBitmap
{
public:
	RecordingBitmap (int32 width, int32 height) { size = UPoint (width, height); }

	std::vector<std::string> calls;
	std::vector<std::string> take () { return std::exchange (calls, {}); }

	bool draw (UPhysicalDrawDevice*, const URect& source, const URect& destination, int16 mode) override
	{
		calls.push_back (rectText (source) + " > " + rectText (destination) +
		                 (mode ? " " + std::to_string (mode) : std::string ()));
		return true;
	}
};

} // namespace uitest
