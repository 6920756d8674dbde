// The image decoders behind the bitmap factory: any bytes handed to
// loadFromStream give either a bitmap whose pixels can be read and drawn, or
// null with a reason.
//
// Input: the bytes of one image file.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "storage/fmemorystream.h"

namespace imagedecoder_fuzz
{

using namespace Graphics;

IFactory* factory ()
{
	static IFactory* f = createPlatformGraphicsFactory ("default"); // kept for the process
	return f;
}

int decodeOne (const uint8_t* data, size_t size)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeBytes (data, static_cast<int64> (size));
	stream->seek (0, IBStream::kSeekSet);
	auto bitmap = IPtr<IBitmap>::adopt (factory ()->getBitmapFactory ()->loadFromStream (stream.get ()));
	if (!bitmap)
		return 0;
	// What the program does next: read the pixels, draw the bitmap scaled.
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadStraight));
		SizeD s = bitmap->getSize ();
		uint32 sum = 0;
		for (uint32 y = 0; access && y < uint32 (s.height); y++)
			for (int x = 0; x < int (s.width); x++)
				sum += static_cast<const uint32*> (access->getScanline (y))[x];
		volatile uint32 keep = sum;
		(void)keep;
	}
	auto target = IPtr<IBitmap>::adopt (factory ()->getBitmapFactory ()->createBitmap ({16, 16}));
	auto device = IPtr<IDrawDevice>::adopt (factory ()->createOffscreenDevice (target.get ()));
	device->drawImage (bitmap.get (), {0, 0, 16, 16}, 1.0);
	return 0;
}

// A small half-transparent gradient written by each of our encoders: PNG
// and JPEG, and the TIFF, BMP and icon files the screenshot tool writes and
// its Review and Bygone windows read back.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto bitmap = IPtr<IBitmap>::adopt (factory ()->getBitmapFactory ()->createBitmap ({8, 6}));
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWriteStraight));
		for (uint32 y = 0; y < 6; y++)
			for (uint32 x = 0; x < 8; x++)
				static_cast<uint32*> (access->getScanline (y))[x] = 0x80000000u | (x << 21) | (y << 13) | 0x40;
	}
	vdfuzz::appendEncodedImages (bitmap.get (), seeds, {}, true);
}

} // namespace imagedecoder_fuzz

VD_FUZZ_TARGET (imagedecoder, imagedecoder_fuzz::decodeOne, imagedecoder_fuzz::writeSeeds)
