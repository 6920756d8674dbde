// Bitmaps of the user interface loaded from outside bytes (skin packages,
// embedded images): any bytes give either no pixels or a bitmap that draws
// in every mode, copies, cuts out and scales.
//
// Input: a mode byte (the drawing mode, the cut-out corner), then the bytes
// of one image file.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "ui/graphics/ubitmap.h"

namespace bitmap_fuzz
{

int loadOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	uint8_t mode = input.byte ();
	vdfuzz::Bytes image = input.rest ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeBytes (image.data (), static_cast<int64> (image.size ()));
	stream->seek (0, IBStream::kSeekSet);
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (stream.get ()));
	if (!bitmap->isValid ())
		return 0;
	// Up to 2048 × 2048: what a skin holds. Larger images decode (the decoder's
	// own limits are tested beside it) but draw and scale for seconds under
	// the fuzzer's instrumentation, each taken for a hang.
	if (int64 (bitmap->getWidth ()) * bitmap->getHeight () > int64 (2048) * 2048)
		return 0;
	// What the program does next: draw it in a mode, cut a part out, scale.
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (24, 24), 0));
	{
		UOffscreen device (target.get ());
		const int16 modes[] = {UBitmap::kNormal, UBitmap::kWhiteTransparent, UBitmap::kGreyed,
		                       UBitmap::kWhiteTransparentGreyed};
		URect whole (0, 0, bitmap->getWidth (), bitmap->getHeight ());
		device.drawBitmapRect (bitmap.get (), whole, URect (0, 0, 24, 24), modes[mode & 3]);
		device.drawBitmap (bitmap.get (), UPoint (mode >> 4, mode >> 4), UBitmap::kNormal);
	}
	int32 corner = (mode >> 2) & 3;
	IPtr<UBitmap> part = IPtr<UBitmap>::adopt (bitmap->extract (URect (corner, corner, corner + 8, corner + 8)));
	const int32 wanted[2] = {1 + (mode & 15), 1 + (mode >> 4)};
	IPtr<UBitmap> scaled = IPtr<UBitmap>::adopt (bitmap->createScaled (wanted, mode & 1));
	return 0;
}

// A small bitmap with white, half-transparent and opaque pixels, written by
// our own encoders, behind a few mode bytes.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (9, 7), 0));
	{
		UBitmapAccess access (bitmap->getPlatformBitmap (), 2);
		for (int32 y = 0; y < access.getHeight (); y++)
			for (int32 x = 0; x < access.getWidth (); x++)
			{
				uint8* p = access.getRow (y) + x * 4;
				uint8 value = uint8 ((x + y) & 1 ? 255 : x * 20);
				p[access.redIndex] = p[access.greenIndex] = p[access.blueIndex] = value;
				p[access.alphaIndex] = uint8 (y < 3 ? 255 : 128);
			}
	}
	for (uint8_t mode : {0x00, 0x13, 0x26, 0x35})
		vdfuzz::appendEncodedImages (bitmap->getPlatformBitmap (), seeds, vdfuzz::Bytes {mode});
}

} // namespace bitmap_fuzz

VD_FUZZ_TARGET (bitmap, bitmap_fuzz::loadOne, bitmap_fuzz::writeSeeds)
