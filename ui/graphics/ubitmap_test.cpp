/*
 * Checks bitmaps through their public calls: empty sizes, drawing, copies and cut-outs, pixel
 * edits, delegation and loading. The drawing tests send calls through a real device whose back end
 * notes them as text lines, and compare those lines; the others read single pixels as 0xAARRGGBB
 * values. The images are solid fills, so one pixel can stand for the whole. The loading test
 * encodes its PNG data on the spot and writes its own resource files, so it needs no stored
 * images.
 */
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"

#include "core/iptr.h"
#include "platform/linux/graphics/bitmapcodec.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"

#include <fstream>
#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace
{

uint32 pixel (UBitmap& bitmap, int32 x, int32 y)
{
	return uitest::pixelAt (bitmap, x, y);
}

IPtr<UBitmap> filled (int32 w, int32 h, uint32 argb)
{
	return uitest::filledBitmap (w, h, argb);
}

// A device drawing into a recording back end.
struct Recorder
{
	// adopt takes over the reference that a new object starts with, so neither needs a release by
	// hand. The back end is declared first and therefore destroyed last, after the device that was
	// given a plain pointer to it.
	IPtr<uitest::RecordingBackEnd> backEnd = IPtr<uitest::RecordingBackEnd>::adopt (new uitest::RecordingBackEnd);
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	Recorder () { device->setBackEnd (backEnd.get ()); }
};

// The bytes of a PNG file of the bitmap, written by our own encoder.
std::string pngOf (UBitmap& bitmap)
{
	// The result is an empty string when no codec answers to public.png or when writing fails, so
	// a caller has to test for that before using the bytes.
	std::vector<IPtr<Graphics::QuartzBitmapCodec>> codecs;
	Graphics::QuartzBitmapCodec::collect (codecs);
	for (auto& codec : codecs)
		if (ConstString (codec->getTypeIdentifier ()).compare (ConstString ("public.png")) == 0)
		{
			FMemoryStream stream;
			auto encoder = IPtr<Graphics::IBitmapEncoder>::adopt (codec->createEncoder ());
			encoder->addBitmap (bitmap.getPlatformBitmap (), nullptr);
			// The string is built with an explicit size because PNG data contains zero bytes, at
			// which a plain C string would end.
			if (encoder->writeToStream (&stream) == kResultOk)
				return std::string (reinterpret_cast<const char*> (stream.getData ()), size_t (stream.getSize ()));
		}
	return {};
}

} // namespace

TEST (Bitmap, EmptySizesHaveNoPixels)
{
	// One side of zero or less empties both: UPoint (0, 10) reports height 0, not 10.
	for (UPoint size : {UPoint (0, 10), UPoint (10, 0), UPoint (-3, 4)})
	{
		UBitmap bitmap (size, 0);
		EXPECT_FALSE (bitmap.isValid ());
		EXPECT_EQ (bitmap.getWidth (), 0);
		EXPECT_EQ (bitmap.getHeight (), 0);
		Recorder r;
		EXPECT_FALSE (bitmap.draw (r.device.get (), URect (0, 0, 1, 1), URect (0, 0, 1, 1), 0));
		// A false result alone would not show that nothing was sent, so the recorded calls are
		// checked too.
		EXPECT_TRUE (r.backEnd->calls.empty ());
		EXPECT_EQ (bitmap.extract (URect (0, 0, 1, 1)), nullptr);
		const int32 to[2] = {5, 5};
		EXPECT_EQ (bitmap.createScaled (to, 0), nullptr);
		EXPECT_FALSE (bitmap.colorize (UColor (12), 0));
	}
}

TEST (Bitmap, BlendChoosesCopyScaleOrCutOut)
{
	auto bitmap = filled (10, 10, 0xFFFF0000);
	Recorder r;
	// Opacity 0 counts as success although nothing is sent, unlike an empty bitmap, whose draw
	// answers false.
	EXPECT_TRUE (bitmap->drawBlend (r.device.get (), URect (0, 0, 10, 10), URect (0, 0, 10, 10), 0.0));
	EXPECT_TRUE (r.backEnd->calls.empty ()) << "opacity 0 draws nothing";
	// Source and destination are both 20 x 20, so this is a plain copy, cut down to the 10 x 10
	// pixels that exist.
	r.device->drawBitmapRect (bitmap.get (), URect (0, 0, 20, 20), URect (5, 5, 25, 25), 0);
	// A destination of another size than the source, 40 x 40 against 10 x 10, is recorded as
	// drawImage.
	r.device->drawBitmapRect (bitmap.get (), URect (0, 0, 10, 10), URect (0, 0, 40, 40), 0);
	// Cutting out a part while scaling records the same line as the call before, since the source
	// rectangle does not appear in it.
	r.device->drawBitmapRect (bitmap.get (), URect (0, 0, 5, 5), URect (0, 0, 40, 40), 0);
	// Alpha is given in 255ths: 51 / 255 = 0.2, the opacity in the fourth line.
	r.device->drawBitmapAlpha (bitmap.get (), URect (0, 0, 10, 10), URect (1, 2, 11, 12), 51);
	r.device->drawBitmap (bitmap.get (), UPoint (3, 4), 0);
	EXPECT_EQ (r.backEnd->take (), (Lines {"drawBitmap 0,0,10,10 5,5 1", "drawImage 0,0,40,40 1", "drawImage 0,0,40,40 1",
	                                       "drawBitmap 0,0,10,10 1,2 0.2", "drawBitmap 0,0,10,10 3,4 1"}));
}

TEST (Bitmap, CopiesAndCutOutsHaveTheirOwnPixels)
{
	auto bitmap = filled (4, 4, 0xFF0000FF);
	bitmap->setOpacity (0.5);
	// Copying works the opacity into the pixels: 255 x 0.5 = 127.5 arrives as 0x80. The copy's own
	// opacity starts again at 1.0, otherwise drawing it would apply the half twice.
	UBitmap copy (*bitmap);
	EXPECT_EQ (copy.getOpacity (), 1.0);
	EXPECT_EQ (pixel (copy, 1, 1) >> 24, 0x80u) << "the opacity is in the copied pixels";
	// Right and bottom are exclusive, so the part is 3 - 1 = 2 wide and 4 - 1 = 3 high.
	IPtr<UBitmap> part = IPtr<UBitmap>::adopt (bitmap->extract (URect (1, 1, 3, 4)));
	ASSERT_TRUE (part);
	EXPECT_EQ (part->getWidth (), 2);
	EXPECT_EQ (part->getHeight (), 3);
	// Clearing the original afterwards proves the copy has storage of its own; shared pixels would
	// turn to 0 with it.
	bitmap->clear ();
	EXPECT_EQ (pixel (*bitmap, 1, 1), 0u);
	EXPECT_NE (pixel (copy, 1, 1), 0u);
	const int32 half[2] = {2, 2};
	IPtr<UBitmap> scaled = IPtr<UBitmap>::adopt (copy.createScaled (half, 0));
	ASSERT_TRUE (scaled);
	EXPECT_EQ (scaled->getWidth (), 2);
	const int32 big[2] = {400, 400}, small[2] = {100, 100};
	// The filled source is a temporary that lets go at the end of this statement, so the result
	// must be backed by a reference of its own. The size asked for equals the present one, which
	// still has to give a usable bitmap.
	auto large = IPtr<UBitmap>::adopt (filled (400, 400, 0xFF00FF00)->createScaled (big, 0));
	IPtr<UBitmap> reduced = IPtr<UBitmap>::adopt (large->createScaled (small, 0));
	ASSERT_TRUE (reduced);
	EXPECT_EQ (reduced->getWidth (), 100);
	EXPECT_EQ (pixel (*reduced, 50, 50), 0xFF00FF00u);
}

TEST (Bitmap, PixelEdits)
{
	auto bitmap = filled (3, 1, 0xFFFFFFFF);
	Recorder r;
	// Drawing with kWhiteTransparent edits the bitmap itself, not just what reaches the device.
	bitmap->draw (r.device.get (), URect (0, 0, 3, 1), URect (0, 0, 3, 1), UBitmap::kWhiteTransparent);
	EXPECT_EQ (pixel (*bitmap, 0, 0), 0u) << "white made transparent";
	// Mode 0 replaces the alpha along with the colour: the pixels were 0 and become opaque white.
	bitmap->colorize (UColor (0xFFFFFFFFu), 0);
	bitmap->draw (r.device.get (), URect (0, 0, 3, 1), URect (0, 0, 3, 1), UBitmap::kWhiteTransparent);
	EXPECT_EQ (pixel (*bitmap, 0, 0), 0xFFFFFFFFu) << "only once: later white stays";

	auto c = filled (2, 1, 0xFF102030);
	c->scaleAlpha (0.5);
	// 255 x 0.5 = 127.5 is cut to 127, where copying with an opacity gives 128.
	EXPECT_EQ (pixel (*c, 0, 0) >> 24, 127u);
	UColor tint (0x8000, 0, 0, 0x8000); // half-transparent dark red
	c->colorize (tint, 1);
	EXPECT_EQ (pixel (*c, 0, 0) >> 24, 127u) << "mode 1 keeps the alpha";
	// Works on the alpha left by the steps before: half of 127 is 63.5, cut to 63.
	c->colorize (tint, 2);
	EXPECT_EQ (pixel (*c, 0, 0) >> 24, 63u) << "mode 2 scales it by the colour's";
}

TEST (Bitmap, GreyedDrawingLandsHalfTransparentAndGrey)
{
	auto source = filled (2, 2, 0xFFFF0000);
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (2, 2), 0));
	{
		// The inner block ends the device before the target is read, so drawing is complete by
		// then.
		UOffscreen device (target.get ());
		device.drawBitmapRect (source.get (), URect (0, 0, 2, 2), URect (0, 0, 2, 2), UBitmap::kGreyed);
	}
	uint32 p = pixel (*target, 0, 0);
	EXPECT_EQ (p >> 24, 127u);
	EXPECT_LT ((p >> 16) & 0xFF, 127u) << "red moved towards grey";
	// The source has no green at all, so a value above 0 can only come from the greying.
	EXPECT_GT ((p >> 8) & 0xFF, 0u);
	EXPECT_EQ (pixel (*source, 0, 0), 0xFFFF0000u) << "the source is untouched";
}

TEST (Bitmap, DelegatesShowTheirDelegate)
{
	auto bitmap = filled (6, 5, 0xFF00FF00);
	bitmap->setOpacity (0.25);
	auto shown = IPtr<UDelegatedBitmap>::adopt (new UDelegatedBitmap (bitmap.get ()));
	// Size, platform bitmap and opacity are answered by the delegate, while isValid and
	// getBaseBitmap speak for the wrapper. A wrapper that shows a good picture can therefore still
	// answer false to isValid.
	EXPECT_EQ (shown->getWidth (), 6);
	EXPECT_EQ (shown->getPlatformBitmap (), bitmap->getPlatformBitmap ());
	EXPECT_EQ (shown->getOpacity (), 0.25);
	EXPECT_EQ (shown->getDelegate (), bitmap.get ());
	EXPECT_EQ (shown->getBaseBitmap (), shown.get ());
	EXPECT_FALSE (shown->isValid ()) << "its own pixels stay none";
	// The clone refers to the delegate itself and not to the wrapper, so it still answers height 5
	// once the wrapper is gone.
	IPtr<UDelegatedBitmap> clone = IPtr<UDelegatedBitmap>::adopt (shown->clone ());
	shown = nullptr;
	EXPECT_EQ (clone->getHeight (), 5);
	// Without a delegate the wrapper behaves like an empty bitmap.
	shown = IPtr<UDelegatedBitmap>::adopt (new UDelegatedBitmap);
	EXPECT_EQ (shown->getWidth (), 0);
	Recorder r;
	EXPECT_FALSE (shown->draw (r.device.get (), URect (0, 0, 1, 1), URect (0, 0, 1, 1), 0));
}

TEST (Bitmap, LoadsFromStreamsFilesAndResources)
{
	uitest::HeadlessScope scope;
	auto original = filled (7, 3, 0xFF336699);
	std::string png = pngOf (*original);
	ASSERT_FALSE (png.empty ());

	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeBytes (png.data (), int64 (png.size ()));
	// Writing moved the position to the end, so the stream is rewound for the loader to read from
	// the first byte.
	stream->seek (0, IBStream::kSeekSet);
	UBitmap fromStream (stream.get ());
	ASSERT_TRUE (fromStream.isValid ());
	EXPECT_EQ (fromStream.getWidth (), 7);
	EXPECT_EQ (pixel (fromStream, 6, 2), 0xFF336699u);

	auto garbage = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	// 12 is the length of the text without its closing zero byte.
	garbage->writeBytes ("not an image", 12);
	garbage->seek (0, IBStream::kSeekSet);
	EXPECT_FALSE (UBitmap (garbage.get ()).isValid ());

	std::filesystem::path resources = scope.programFolder () / "Resources";
	std::filesystem::create_directories (resources);
	std::ofstream (resources / "BMP00007.png", std::ios::binary) << png;
	std::ofstream (resources / "a file.png", std::ios::binary) << png;
	auto path = IPtr<FNPath>::adopt (new FNPath);
	path->setNativePath ((resources / "a file.png").string ().c_str ());
	EXPECT_EQ (UBitmap (*path).getHeight (), 3);

	UController controller (1);
	// Number 7 is padded to five digits in lower case. Only the upper-case file exists at this
	// point, so the lower-case one must not be written before this check.
	UBitmapResource wrongCase (7, nullptr);
	EXPECT_FALSE (wrongCase.isValid ()) << "BMP00007 is not bmp00007";
	std::ofstream (resources / "bmp00007.png", std::ios::binary) << png;
	UBitmapResource found (7, nullptr);
	EXPECT_TRUE (found.isValid ());
	EXPECT_EQ (found.number, 7);
	EXPECT_EQ (UBitmapResource::resourceName (42), "bmp00042");
}
