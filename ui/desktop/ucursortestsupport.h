// Test support: writes cursor files (".cur") of given image sizes, so tests
// and the fuzz seeds read files that our own code made.
#pragma once

#include "core/ftypes.h"

#include <vector>

namespace uitest {

struct CursorImage
{
	uint8 width = 32;
	uint8 height = 32;
	uint16 hotX = 0;
	uint16 hotY = 0;
	uint8 fill = 0; ///< every mask byte
};

/** A cursor file of the images, type 2 (cursor) unless given; each image's
 * data is a 48-byte header and palette and two masks of width*height/8. */
inline std::vector<uint8> writeCursorFile (const std::vector<CursorImage>& images, uint16 type = 2)
{
	std::vector<uint8> bytes;
	auto put = [&] (uint32 value, int count) {
		for (int i = 0; i < count; i++)
			bytes.push_back (uint8 (value >> (8 * i)));
	};
	put (0, 2);
	put (type, 2);
	put ((uint32)images.size (), 2);
	uint32 offset = 6 + 16 * (uint32)images.size ();
	for (const CursorImage& image : images)
	{
		uint32 size = 48 + 2 * (image.width * image.height / 8);
		put (image.width, 1);
		put (image.height, 1);
		put (2, 1);
		put (0, 1);
		put (image.hotX, 2);
		put (image.hotY, 2);
		put (size, 4);
		put (offset, 4);
		offset += size;
	}
	for (const CursorImage& image : images)
	{
		put (40, 4); // header size; the rest of the header and palette are zero
		bytes.resize (bytes.size () + 44, 0);
		bytes.resize (bytes.size () + 2 * (image.width * image.height / 8), image.fill);
	}
	return bytes;
}

} // namespace uitest
