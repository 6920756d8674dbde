// The bitmap filters of the drawing back end on any pixels and parameters:
// skins hand them images and numbers from outside. Every filter either makes
// no output (result 4) or a bitmap whose pixels can be read; none may divide
// by zero, loop for ever or allocate without bound.
//
// Input: the filter (a byte, modulo the number of filters), the bitmap's
// width and height (a byte each, 1 to 32), how many parameters follow (a
// byte, at most 8); each parameter is its index (a byte), its kind (a byte:
// float, integer, vector, matrix, bitmap) and eight bytes of value (a double
// or an integer, most significant first). The rest are the bitmap's stored
// (premultiplied, possibly invalid) pixel bytes, repeated to fill it.
#include "fuzzobjects.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "platform/graphics/graphicsvector.h"
#include "platform/graphics/igraphics.h"

#include <cmath>
#include <cstring>

namespace bitmapfilters_fuzz
{

using namespace Graphics;

double doubleOf (uint64_t bits)
{
	double value;
	std::memcpy (&value, &bits, sizeof value);
	return value;
}

/** Vector sizes are kept small: a legitimate large size asks for gigabytes,
 * which is the caller's to decide, not the fuzzer's. */
double smallSide (double value)
{
	return std::isfinite (value) && std::fabs (value) > 300.0 ? std::fmod (value, 300.0) : value;
}

IPtr<IBitmap> makeBitmap (IBitmapFactory* bitmaps, int32 width, int32 height, const vdfuzz::Bytes& bytes)
{
	auto bitmap = IPtr<IBitmap>::adopt (bitmaps->createBitmap ({double (width), double (height)}));
	if (!bitmap || bytes.empty ())
		return bitmap;
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kWritePremultiplied));
	size_t next = 0;
	for (int32 y = 0; y < height; y++)
	{
		auto* row = static_cast<uint8*> (access->getScanline (uint32 (y)));
		for (int32 i = 0; i < width * 4; i++)
			row[i] = bytes[next++ % bytes.size ()];
	}
	return bitmap;
}

int filterOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	auto factory = IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
	IBitmapFilterFactory* filters = factory->getBitmapFilterFactory ();
	const char8* name = filters->getFilterName (input.byte () % filters->countFilters ());
	auto filter = IPtr<IBitmapFilter>::adopt (filters->createFilter (name));
	int32 width = 1 + input.byte () % 32, height = 1 + input.byte () % 32;
	int32 count = input.byte () % 9;
	struct Setting
	{
		uint8 index, kind;
		uint64_t bits;
	};
	Setting settings[8];
	for (int32 i = 0; i < count; i++)
	{
		settings[i].index = input.byte ();
		settings[i].kind = input.byte ();
		settings[i].bits = uint64_t (input.u32 ()) << 32 | input.u32 ();
	}
	auto bitmap = makeBitmap (factory->getBitmapFactory (), width, height, input.rest ());
	filter->setParameter ("Bitmap", FVariant (static_cast<FUnknown*> (bitmap.get ()), false));
	for (int32 i = 0; i < count; i++)
	{
		const Setting& s = settings[i];
		const char8* parameter = filter->getParameterName (s.index % filter->countParameters (false), false);
		switch (s.kind % 5)
		{
			case 0: filter->setParameter (parameter, FVariant (doubleOf (s.bits))); break;
			case 1: filter->setParameter (parameter, FVariant (int64 (s.bits))); break;
			case 2:
			{
				auto vector = IPtr<Vector>::adopt (
				    new Vector (smallSide (doubleOf (s.bits)), smallSide (doubleOf (s.bits >> 17 | s.bits << 47))));
				filter->setParameter (parameter, FVariant (static_cast<IVector*> (vector.get ()), false));
				break;
			}
			case 3:
			{
				auto matrix = IPtr<TransformMatrixObject>::adopt (new TransformMatrixObject);
				filter->setParameter (parameter, FVariant (static_cast<ITransformMatrix*> (matrix.get ()), false));
				break;
			}
			default:
				filter->setParameter (parameter, FVariant (static_cast<FUnknown*> (bitmap.get ()), false));
				break;
		}
	}
	FVariant output;
	if (filter->getParameter ("Bitmap", output, true) != kResultOk)
		return 0;
	// Read what came out, the way a caller draws it.
	void* face = nullptr;
	if (output.object && output.object->queryInterface (IBitmap::iid, &face) == kResultOk)
	{
		auto result = IPtr<IBitmap>::adopt (static_cast<IBitmap*> (face));
		SizeD outputSize = result->getSize ();
		auto access = IPtr<IBitmapPixelAccessor>::adopt (result->createPixelAccess (kReadStraight));
		uint32 sum = 0;
		for (int32 y = 0; access && y < int32 (outputSize.height); y++)
		{
			auto* row = static_cast<const uint8*> (access->getScanline (uint32 (y)));
			for (int32 i = 0; i < int32 (outputSize.width) * 4; i++)
				sum += row[i];
		}
		(void)sum;
	}
	return 0;
}

void appendU64 (vdfuzz::Bytes& bytes, uint64_t value)
{
	for (int32 shift = 56; shift >= 0; shift -= 8)
		bytes.push_back (uint8_t (value >> shift));
}

uint64_t bitsOf (double value)
{
	uint64_t bits;
	std::memcpy (&bits, &value, sizeof bits);
	return bits;
}

// Every filter on a small gradient, once with its defaults and once with one
// parameter changed.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto factory = IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
	IBitmapFilterFactory* filters = factory->getBitmapFilterFactory ();
	vdfuzz::Bytes pixels;
	for (int32 i = 0; i < 16; i++)
	{
		uint8 alpha = uint8 (i * 17);
		pixels.insert (pixels.end (), {uint8 (alpha / 3), uint8 (alpha / 2), alpha, alpha});
	}
	for (int32 index = 0; index < filters->countFilters (); index++)
	{
		vdfuzz::Bytes plain {uint8 (index), 5, 4, 0};
		plain.insert (plain.end (), pixels.begin (), pixels.end ());
		seeds.push_back (plain);
		vdfuzz::Bytes changed {uint8 (index), 7, 3, 1, 1, 0};
		appendU64 (changed, bitsOf (0.3));
		changed.insert (changed.end (), pixels.begin (), pixels.end ());
		seeds.push_back (changed);
	}
}

} // namespace bitmapfilters_fuzz

VD_FUZZ_TARGET (bitmapfilters, bitmapfilters_fuzz::filterOne, bitmapfilters_fuzz::writeSeeds)
