/*
 * Checks the filter factory, the shared parameter rules and the seven built-in filters, from
 * building a small bitmap to reading back the output's pixels. Fixture makes the factory, filters
 * and input bitmaps; setFloat and setObject feed a filter, outputOf asks for its result and
 * wordsOf turns a bitmap into 32-bit words. Input words are straight, while the expected words of
 * the colour and scaling tests are premultiplied. outputOf returns a borrowed pointer, so a test
 * must read it before the next accepted parameter change. Pixels are checked as exact words,
 * within a small tolerance, or by a hash of the whole output.
 */
#include "bitmapfilter.h"
#include "core/iptr.h"
#include "platform/graphics/graphicsvector.h"
#include "platform/graphics/igraphics.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Graphics;

namespace
{

// One factory for each test. The members are initialised in the order declared, so the factory
// must stay ahead of the filter factory that is fetched from it.
struct Fixture
{
	IPtr<IFactory> factory = IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
	IBitmapFilterFactory* filters = factory->getBitmapFilterFactory ();

	IPtr<IBitmapFilter> make (const char* name) { return IPtr<IBitmapFilter>::adopt (filters->createFilter (name)); }

	/** A bitmap of straight ARGB words, row by row. */
	IPtr<IBitmap> bitmap (int32 width, int32 height, const std::vector<uint32>& words)
	{
		auto made = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({double (width), double (height)}));
		BitmapFilterImplementation::PixelWalk walk (made.get (), kWriteStraight);
		// The words run row by row: in a bitmap 3 wide, word 4 belongs to row 1, column 1, which
		// starts 4 bytes into that row.
		for (int32 y = 0; y < height; y++)
			for (int32 x = 0; x < width; x++)
				walk.put (walk.row (y) + 4 * x, words[size_t (y * width + x)]);
		return made;
	}
};

std::vector<uint32> wordsOf (IBitmap* bitmap, int32 mode = kReadStraight)
{
	// A null bitmap gives a walk of 0 x 0 and so an empty list, which callers see as a wrong size
	// instead of a crash.
	BitmapFilterImplementation::PixelWalk walk (bitmap, mode);
	std::vector<uint32> words;
	for (int32 y = 0; y < walk.getHeight (); y++)
		for (int32 x = 0; x < walk.getWidth (); x++)
			words.push_back (walk.word (walk.row (y) + 4 * x));
	return words;
}

tresult setFloat (IBitmapFilter* filter, const char* name, double value)
{
	return filter->setParameter (name, FVariant (value));
}

tresult setObject (IBitmapFilter* filter, const char* name, FUnknown* object)
{
	// The false marks the reference as borrowed for the call; the caller keeps its own.
	return filter->setParameter (name, FVariant (object, false));
}

/** The output "Bitmap" (borrowed), or null with the result. */
IBitmap* outputOf (IBitmapFilter* filter, tresult* result = nullptr)
{
	FVariant value;
	tresult got = filter->getParameter ("Bitmap", value, true);
	if (result)
		*result = got;
	if (got != kResultOk || value.kind () != FVariant::kObject)
		return nullptr;
	void* face = nullptr;
	value.object->queryInterface (IBitmap::iid, &face);
	auto* bitmap = static_cast<IBitmap*> (face);
	// The filter keeps the output, so this reference can go at once; the pointer then lasts until
	// the next accepted setParameter.
	if (bitmap)
		bitmap->release ();
	return bitmap;
}

/** The filter run on one row of pixels (straight words): the output's
 * premultiplied words, as stored. */
std::vector<uint32> runOn (Fixture& f, IBitmapFilter* filter, const std::vector<uint32>& pixels)
{
	auto input = f.bitmap (int32 (pixels.size ()), 1, pixels);
	EXPECT_EQ (kResultOk, setObject (filter, "Bitmap", input.get ()));
	IBitmap* output = outputOf (filter);
	return output ? wordsOf (output, kReadPremultiplied) : std::vector<uint32> {};
}

} // namespace

TEST (BitmapFilterFactory, ListsTheBuiltInNamesInOrderAndFindsThemByExactName)
{
	Fixture f;
	ASSERT_TRUE (f.filters);
	EXPECT_EQ (f.filters, f.factory->getBitmapFilterFactory ());
	const char* names[] = {"AdjustHSL", "Desaturate", "ReplaceColor", "Tint", "Mirror", "Rotate", "PNMScale"};
	ASSERT_EQ (7, f.filters->countFilters ());
	for (int32 i = 0; i < 7; i++)
	{
		EXPECT_STREQ (names[i], f.filters->getFilterName (i));
		EXPECT_TRUE (f.make (names[i])) << names[i];
	}
	EXPECT_STREQ ("", f.filters->getFilterName (-1));
	EXPECT_STREQ ("", f.filters->getFilterName (7));
	for (const char* unknown : {"adjusthsl", "Blur", "", "CIGaussianBlur"})
		EXPECT_FALSE (f.make (unknown)) << unknown;
	EXPECT_EQ (nullptr, f.filters->createFilter (nullptr));
}

TEST (BitmapFilterFactory, KeepsTheFirstCreatorOfANameAndUnregistersByName)
{
	Fixture f;
	// The lambda captures nothing, so it can count only through a variable with static storage.
	static int32 calls;
	calls = 0; // a static: counted from none in every run of the test
	BitmapFilterCreator counting = [] (const char8*, FUnknown*) -> IBitmapFilter* {
		calls++;
		return nullptr;
	};
	// The name is taken, so the built-in creator stays; the zero calls after the next make prove
	// that it was the one used.
	EXPECT_EQ (kResultFalse, f.filters->registerFilter (counting, "Tint"));
	EXPECT_TRUE (f.make ("Tint"));
	EXPECT_EQ (0, calls);
	EXPECT_EQ (kResultOk, f.filters->registerFilter (counting, "Counting"));
	EXPECT_EQ (8, f.filters->countFilters ());
	// The creator returns null, so no filter comes out; only the count shows that it ran.
	EXPECT_FALSE (f.make ("Counting"));
	EXPECT_EQ (1, calls);
	EXPECT_EQ (kResultOk, f.filters->unregisterFilter ("Counting"));
	EXPECT_EQ (kResultFalse, f.filters->unregisterFilter ("Counting"));
	EXPECT_EQ (7, f.filters->countFilters ());
}

TEST (BitmapFilter, DescribesItsParametersByNameAndType)
{
	Fixture f;
	struct Case
	{
		const char* filter;
		std::vector<const char*> inputs;
		std::vector<int32> types;
	};
	// Type 0 is a float, 1 an integer, 2 a bitmap and 3 a vector. Colours are integers, and
	// switches such as horizontal or extend are floats.
	const Case cases[] = {
	    {"AdjustHSL", {"Bitmap", "hueOffset", "saturationShift", "luminanceShift"}, {2, 0, 0, 0}},
	    {"Desaturate", {"Bitmap", "grayFactor", "alphaFactor"}, {2, 0, 0}},
	    {"ReplaceColor", {"Bitmap", "colorToReplace", "replaceColor"}, {2, 1, 1}},
	    {"Tint", {"Bitmap", "color", "factor"}, {2, 1, 0}},
	    {"Mirror", {"Bitmap", "horizontal", "vertical"}, {2, 0, 0}},
	    {"Rotate", {"Bitmap", "angle", "center", "interpolation", "extend"}, {2, 0, 3, 0, 0}},
	    {"PNMScale", {"Bitmap", "destinationSize"}, {2, 3}},
	};
	for (const Case& c : cases)
	{
		auto filter = f.make (c.filter);
		ASSERT_EQ (int32 (c.inputs.size ()), filter->countParameters (false)) << c.filter;
		for (size_t i = 0; i < c.inputs.size (); i++)
		{
			EXPECT_STREQ (c.inputs[i], filter->getParameterName (int32 (i), false)) << c.filter;
			EXPECT_EQ (c.types[i], filter->getParameterType (int32 (i), false)) << c.filter << " " << i;
		}
		EXPECT_STREQ ("", filter->getParameterName (int32 (c.inputs.size ()), false));
		EXPECT_EQ (kFilterUnknown, filter->getParameterType (-1, false));
		EXPECT_EQ (1, filter->countParameters (true));
		EXPECT_STREQ ("Bitmap", filter->getParameterName (0, true));
		EXPECT_EQ (nullptr, filter->getParameterName (1, true));
		EXPECT_EQ (kFilterBitmap, filter->getParameterType (0, true));
		EXPECT_EQ (kFilterUnknown, filter->getParameterType (1, true));
	}
	// The defaults as they read back.
	auto tint = f.make ("Tint");
	FVariant value;
	ASSERT_EQ (kResultOk, tint->getParameter ("color", value, false));
	EXPECT_EQ (FVariant::kInteger, value.kind ());
	// The colour reads as positive 4294901760: stored in 64 bits, its set top bit is no sign.
	EXPECT_EQ (0xFFFF0000, value.intValue);
	auto rotate = f.make ("Rotate");
	ASSERT_EQ (kResultOk, rotate->getParameter ("center", value, false));
	ASSERT_EQ (FVariant::kObject, value.kind ());
	void* face = nullptr;
	ASSERT_EQ (kResultOk, value.object->queryInterface (IVector::iid, &face));
	auto center = IPtr<IVector>::adopt (static_cast<IVector*> (face));
	EXPECT_EQ (2, center->getDimension ());
	EXPECT_EQ (0.5, center->getX ());
	EXPECT_EQ (0.5, center->getY ());
	value.clear ();
	// Wrong case first, then an input name asked for as an output; outputs know only Bitmap.
	EXPECT_EQ (kInvalidArgument, rotate->getParameter ("Angle", value, false));
	EXPECT_EQ (kInvalidArgument, rotate->getParameter ("angle", value, true));
}

TEST (BitmapFilter, RefusesUnknownNamesAndMistypedValuesAndKeepsTheStoredOnes)
{
	Fixture f;
	auto filter = f.make ("Rotate");
	auto vector = IPtr<Vector>::adopt (new Vector (0.25, 0.75));
	auto matrix = IPtr<TransformMatrixObject>::adopt (new TransformMatrixObject);
	auto bitmap = f.bitmap (1, 1, {0xFF000000});
	struct Case
	{
		const char* name;
		FVariant value;
	};
	// Kind and interface are checked apart: the integer for angle and the float for center fail on
	// the kind, while the matrix for center is an object like the vector and fails only on the
	// interface.
	const Case refused[] = {
	    {"angle", FVariant (int64 (1))},                                     // integer for a float
	    {"Angle", FVariant (0.5)},                                           // names are case-sensitive
	    {"Bitmap", FVariant (static_cast<IVector*> (vector.get ()), false)}, // a vector is no bitmap
	    {"Bitmap", FVariant (static_cast<FUnknown*> (nullptr), false)},
	    {"center", FVariant (static_cast<IBitmap*> (bitmap.get ()), false)}, // a bitmap is no vector
	    {"center", FVariant (static_cast<ITransformMatrix*> (matrix.get ()), false)},
	    {"center", FVariant (0.5)},
	    {nullptr, FVariant (0.5)},
	};
	for (const Case& c : refused)
		EXPECT_EQ (kInvalidArgument, filter->setParameter (c.name, c.value)) << (c.name ? c.name : "null");
	// The refused 0.5 for Angle must not have reached angle, which still holds its default.
	FVariant angle;
	filter->getParameter ("angle", angle, false);
	EXPECT_EQ (FVariant::kFloat, angle.kind ());
	EXPECT_EQ (0.0, angle.floatValue);
	EXPECT_EQ (kResultOk, setObject (filter.get (), "center", static_cast<IVector*> (vector.get ())));
	EXPECT_EQ (kFilterVector, filter->getParameterType (2, false));
}

TEST (BitmapFilter, MakesTheOutputOnceAndAgainAfterEveryAcceptedChange)
{
	Fixture f;
	auto filter = f.make ("Desaturate");
	tresult result = kResultOk;
	EXPECT_EQ (nullptr, outputOf (filter.get (), &result));
	EXPECT_EQ (kNativeObjectMissing, result);
	auto input = f.bitmap (2, 1, {0xFF102030, 0x80FFFFFF});
	ASSERT_EQ (kResultOk, setObject (filter.get (), "Bitmap", input.get ()));
	IBitmap* first = outputOf (filter.get ());
	ASSERT_TRUE (first);
	// Desaturate makes a new bitmap even with its defaults, unlike AdjustHSL, which passes the
	// input through.
	EXPECT_NE (input.get (), first);
	EXPECT_EQ (first, outputOf (filter.get ()));
	// Even the same value discards the output.
	first->addRef ();
	// Holding the first output keeps its address taken; once it was freed, the second bitmap could
	// land on it and the pointers would compare equal.
	auto kept = IPtr<IBitmap>::adopt (first);
	EXPECT_EQ (kResultOk, setFloat (filter.get (), "grayFactor", 1.0));
	IBitmap* second = outputOf (filter.get ());
	ASSERT_TRUE (second);
	EXPECT_NE (first, second);
	// The words are copied out now, because the next setFloat releases the bitmap behind second.
	std::vector<uint32> before = wordsOf (second);
	EXPECT_EQ (kResultOk, setFloat (filter.get (), "grayFactor", 2.0));
	EXPECT_NE (before, wordsOf (outputOf (filter.get ())));
	FVariant other;
	EXPECT_EQ (kInvalidArgument, filter->getParameter ("Result", other, true));
}

TEST (BitmapFilter, FiltersWithoutAGraphicsFactoryMakeNoOutput)
{
	Fixture f;
	// Without a context the filter is made but holds no factory. The fixture serves only to make
	// the input bitmap.
	auto filter = IPtr<IBitmapFilter>::adopt (BitmapFilterImplementation::createBuiltinFilter ("Mirror", nullptr));
	ASSERT_TRUE (filter);
	auto input = f.bitmap (1, 1, {0xFF000000});
	ASSERT_EQ (kResultOk, setObject (filter.get (), "Bitmap", input.get ()));
	tresult result = kResultOk;
	EXPECT_EQ (nullptr, outputOf (filter.get (), &result));
	EXPECT_EQ (kNativeObjectMissing, result);
}

TEST (ColourFilters, GiveTheExactBytes)
{
	Fixture f;
	// A filter, the parameters that differ from its defaults, straight input words and the
	// premultiplied words expected back.
	struct Case
	{
		const char* filter;
		std::vector<std::pair<const char*, FVariant>> parameters;
		std::vector<uint32> input;
		std::vector<uint32> expected;
	};
	// The bytes can be worked out by hand. Desaturate takes a third of grayFactor times the sum of
	// the three colours: 0x1E + 0x3C + 0x5A is 180, and a third is 60, 0x3C. With grayFactor 3,
	// white gives 765, which wraps to 765 - 512 = 253, 0xFD. With both factors at 0.5, alpha is
	// 127.5, cut to 0x7F, and grey is 255 × 0.25 = 63.75, cut to 0x3F. Half-covered white comes
	// back from Tint as 0x80808080 because the result is read premultiplied.
	const Case cases[] = {
	    // Exact colour (alpha included) swapped; transparent black stays.
	    {"ReplaceColor", {}, {0xFF000000, 0x00000000, 0xFF000001}, {0xFF808080, 0x00000000, 0xFF000001}},
	    {"ReplaceColor",
	     {{"colorToReplace", FVariant (int64 (0xFF112233))}, {"replaceColor", FVariant (int64 (0xFF445566))}},
	     {0xFF112233, 0xFE112233},
	     {0xFF445566, 0xFE112233}},
	    // Grey is trunc (k × sum), alpha trunc (alpha × factor); both wrap.
	    {"Desaturate", {}, {0xFF1E3C5A, 0xFFFFFFFF}, {0xFF3C3C3C, 0xFFFFFFFF}},
	    {"Desaturate", {{"grayFactor", FVariant (3.0)}}, {0xFFFFFFFF}, {0xFFFDFDFD}},
	    {"Desaturate",
	     {{"grayFactor", FVariant (0.5)}, {"alphaFactor", FVariant (0.5)}},
	     {0xFFFFFFFF, 0xFF000000},
	     {0x7F3F3F3F, 0x7F000000}},
	    // A turn of +120 degrees: red becomes green, lightness index 127 maps
	    // to 127/255.
	    {"AdjustHSL", {{"hueOffset", FVariant (0.5 + 1.0 / 3.0)}}, {0xFFFF0000, 0x00000000}, {0xFF00FE00, 0x00000000}},
	    // Half a turn either way: red becomes cyan.
	    {"AdjustHSL", {{"hueOffset", FVariant (0.0)}}, {0xFFFF0000}, {0xFF00FEFE}},
	    {"AdjustHSL", {{"hueOffset", FVariant (1.0)}}, {0xFFFF0000}, {0xFF00FEFE}},
	    // No saturation left: grey of the pixel's lightness.
	    {"AdjustHSL", {{"saturationShift", FVariant (0.0)}}, {0xFFFF0000}, {0xFF7F7F7F}},
	    // Full lightening: white.
	    // Full lightening: index trunc (0.50196 × 255) = 127 maps to 0.78795.
	    {"AdjustHSL", {{"luminanceShift", FVariant (1.0)}}, {0xFF808080, 0xFFFFFFFF}, {0xFFC8C8C8, 0xFFFEFEFE}},
	    // A pixel whose luminance equals the tint's keeps it; blue is never 0.
	    {"Tint", {}, {0xFFFF0000}, {0xFFFF0001}},
	    {"Tint", {}, {0x80FFFFFF, 0xFF000000}, {0x80808080, 0xFF000001}},
	    {"Tint", {{"factor", FVariant (0.0)}}, {0xFF102000, 0xFF123456}, {0xFF102001, 0xFF123456}},
	    {"Tint",
	     {{"color", FVariant (int64 (0xFF0000FF))}},
	     {0xFF808080, 0xFFFF0000},
	     {0xFF6F6FFF, 0xFF4343FF}},
	};
	for (const Case& c : cases)
	{
		auto filter = f.make (c.filter);
		for (const auto& [name, value] : c.parameters)
			ASSERT_EQ (kResultOk, filter->setParameter (name, value)) << c.filter << " " << name;
		std::vector<uint32> got = runOn (f, filter.get (), c.input);
		// Without an output the list is empty and the loop below would compare nothing, so the
		// sizes are checked first.
		ASSERT_EQ (c.expected.size (), got.size ()) << c.filter;
		for (size_t i = 0; i < got.size (); i++)
			EXPECT_EQ (c.expected[i], got[i]) << c.filter << " pixel " << i << std::hex << " got " << got[i];
	}
}

TEST (ColourFilters, AdjustHslPassesTheInputThroughAndKeepsAlphaAboveTheColours)
{
	Fixture f;
	auto filter = f.make ("AdjustHSL");
	auto input = f.bitmap (1, 1, {0xFF336699});
	ASSERT_EQ (kResultOk, setObject (filter.get (), "Bitmap", input.get ()));
	EXPECT_EQ (input.get (), outputOf (filter.get ()));

	// Premultiplied pixels stay valid whatever the shift: alpha never falls
	// below the largest colour byte.
	std::vector<uint32> pixels;
	// 63 pixels with alpha 4, 8, up to 252; the wrapping multiplication scatters the colour bytes.
	for (uint32 i = 1; i < 64; i++)
		pixels.push_back ((i * 4) << 24 | (i * 0x9E3779B9u & 0xFFFFFF));
	for (double hue : {0.0, 0.3, 0.9})
		for (double luminance : {0.0, 0.5, 1.0})
		{
			setFloat (filter.get (), "hueOffset", hue);
			setFloat (filter.get (), "luminanceShift", luminance);
			setFloat (filter.get (), "saturationShift", 1.0);
			auto row = f.bitmap (int32 (pixels.size ()), 1, pixels);
			setObject (filter.get (), "Bitmap", row.get ());
			for (uint32 w : wordsOf (outputOf (filter.get ()), kReadPremultiplied))
			{
				// A premultiplied colour byte above alpha would stand for more than full
				// intensity: with alpha 0x40, 0x41 is already too much.
				uint32 largest = std::max ({(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF});
				EXPECT_GE (w >> 24, largest) << std::hex << w;
			}
		}
}

TEST (ColourFilters, AdjustHslReducesEveryHueAngleAndRefusesOnesThatAreNotFinite)
{
	Fixture f;
	auto filter = f.make ("AdjustHSL");
	const std::vector<uint32> pixels = {0xFF336699, 0x80402010, 0xFFFF0000};
	setFloat (filter.get (), "saturationShift", 0.7);
	// Computed with the default hue offset. The offsets below are 1.5, -2.5 and 250.5, whole turns
	// away from the neutral 0.5, so the same bytes must come out.
	auto reference = runOn (f, filter.get (), pixels);
	ASSERT_EQ (reference.size (), pixels.size ());
	// Whole turns of hue offset (one offset unit is a turn) change nothing;
	// far-off angles are reduced at once and still colour every pixel.
	for (double turns : {1.0, -3.0, 250.0})
	{
		setFloat (filter.get (), "hueOffset", 0.5 + turns);
		EXPECT_EQ (runOn (f, filter.get (), pixels), reference) << turns;
	}
	for (double offset : {1e6, 1e15, -1e300})
	{
		setFloat (filter.get (), "hueOffset", offset);
		// Only the pixel count is checked: near 1e15 doubles lie 0.125 apart, so what part of a
		// turn is left depends on rounding.
		EXPECT_EQ (runOn (f, filter.get (), pixels).size (), pixels.size ()) << offset;
	}
	// Offsets whose angle overflows, or that are no number, make no output.
	for (double offset : {1e307, -1e307, std::numeric_limits<double>::infinity (), std::nan ("")})
	{
		// 1e307 is finite, but at 360 degrees a turn it gives 3.6e309, beyond the largest double
		// of about 1.8e308. The -1e300 above gives -3.6e302 and stays in range.
		setFloat (filter.get (), "hueOffset", offset);
		tresult result = kResultOk;
		auto input = f.bitmap (3, 1, pixels);
		setObject (filter.get (), "Bitmap", input.get ());
		EXPECT_EQ (nullptr, outputOf (filter.get (), &result)) << offset;
		EXPECT_EQ (kNativeObjectMissing, result);
	}
}

TEST (ColourFilters, TintWithBlackMakesNoOutput)
{
	Fixture f;
	auto filter = f.make ("Tint");
	// Opaque black is an integer like any other colour and is accepted; only when the output is
	// asked for does its luminance of 0 leave nothing to make.
	ASSERT_EQ (kResultOk, filter->setParameter ("color", FVariant (int64 (0xFF000000))));
	auto input = f.bitmap (1, 1, {0xFF808080});
	ASSERT_EQ (kResultOk, setObject (filter.get (), "Bitmap", input.get ()));
	tresult result = kResultOk;
	EXPECT_EQ (nullptr, outputOf (filter.get (), &result));
	EXPECT_EQ (kNativeObjectMissing, result);
	// Non-finite factors write some byte and never fail.
	ASSERT_EQ (kResultOk, filter->setParameter ("color", FVariant (int64 (0xFF00FF00))));
	for (double factor : {std::numeric_limits<double>::infinity (), std::nan (""), 1e300})
	{
		setFloat (filter.get (), "factor", factor);
		EXPECT_TRUE (outputOf (filter.get ())) << factor;
	}
}

TEST (GeometricFilters, MirrorFlipsRowsAndColumns)
{
	Fixture f;
	// Pixels numbered 1 to 6 in the blue byte, 3 to a row, so the expected lists show where each
	// one went.
	const std::vector<uint32> input = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
	struct Case
	{
		double horizontal, vertical;
		std::vector<uint32> expected;
	};
	// The first case turns 1 2 3 into 3 2 1 within each row, the second swaps the rows, and the
	// third does both, which reverses the whole list. 0.5 already counts as on.
	const Case cases[] = {
	    {1.0, 0.0, {0xFF000003, 0xFF000002, 0xFF000001, 0xFF000006, 0xFF000005, 0xFF000004}},
	    {0.0, 0.5, {0xFF000004, 0xFF000005, 0xFF000006, 0xFF000001, 0xFF000002, 0xFF000003}},
	    {0.5, 1.0, {0xFF000006, 0xFF000005, 0xFF000004, 0xFF000003, 0xFF000002, 0xFF000001}},
	};
	for (const Case& c : cases)
	{
		auto filter = f.make ("Mirror");
		setFloat (filter.get (), "horizontal", c.horizontal);
		setFloat (filter.get (), "vertical", c.vertical);
		auto bitmap = f.bitmap (3, 2, input);
		setObject (filter.get (), "Bitmap", bitmap.get ());
		EXPECT_EQ (c.expected, wordsOf (outputOf (filter.get ()))) << c.horizontal << " " << c.vertical;
	}
	auto filter = f.make ("Mirror");
	// Just below 0.5 the switch is off. With vertical left at its default nothing is mirrored, so
	// the input itself comes back.
	setFloat (filter.get (), "horizontal", 0.49);
	auto bitmap = f.bitmap (3, 2, input);
	setObject (filter.get (), "Bitmap", bitmap.get ());
	EXPECT_EQ (bitmap.get (), outputOf (filter.get ()));
}

TEST (GeometricFilters, RotateTurnsAboutTheCentreAndExtendsOnRequest)
{
	Fixture f;
	std::vector<uint32> pixels (100 * 50, 0xFF0000FF);
	pixels[0] = 0xFFFF0000; // top-left corner red
	struct Case
	{
		double angle;
		bool extend;
		double width, height;
	};
	// Angles are parts of a full turn, so 0.25 is a quarter and swaps the sides when extend is
	// set; without extend the size stays 100 x 50. For an eighth, the turned picture spans (100 +
	// 50) × 0.7071 = 106.07 each way, and the sides come out as 105 and 106.
	for (Case c : {Case {0.25, true, 50, 100}, Case {0.25, false, 100, 50}, Case {0.5, true, 100, 50},
	               Case {0.125, true, 105, 106}})
	{
		auto filter = f.make ("Rotate");
		setFloat (filter.get (), "angle", c.angle);
		setFloat (filter.get (), "extend", c.extend ? 1.0 : 0.0);
		auto input = f.bitmap (100, 50, pixels);
		setObject (filter.get (), "Bitmap", input.get ());
		IBitmap* output = outputOf (filter.get ());
		ASSERT_TRUE (output) << c.angle;
		EXPECT_EQ ((SizeD {c.width, c.height}), output->getSize ()) << c.angle << " " << c.extend;
	}
	// A quarter turn with extend: source (column c, row r) lands near output
	// (r, 100 - c); at most the one edge row is missed.
	std::vector<uint32> marked (100 * 50, 0xFF0000FF);
	// Column 60 of row 10, which the quarter turn should bring to column 10, row 100 - 60 = 40.
	marked[10 * 100 + 60] = 0xFFFF0000;
	auto filter = f.make ("Rotate");
	setFloat (filter.get (), "angle", 0.25);
	setFloat (filter.get (), "extend", 1.0);
	auto input = f.bitmap (100, 50, marked);
	setObject (filter.get (), "Bitmap", input.get ());
	std::vector<uint32> words = wordsOf (outputOf (filter.get ()));
	ASSERT_EQ (size_t (50 * 100), words.size ());
	int32 red = 0, transparent = 0;
	for (size_t i = 0; i < words.size (); i++)
	{
		transparent += words[i] == 0;
		if (words[i] == 0xFFFF0000)
		{
			red++;
			EXPECT_NEAR (10, int32 (i % 50), 1);
			EXPECT_NEAR (40, int32 (i / 50), 1);
		}
	}
	EXPECT_EQ (1, red);
	EXPECT_LE (transparent, 100);

	// Without extend the corners that leave the square are cut off and stay
	// transparent; interpolation blends the edges towards transparency.
	auto square = f.bitmap (10, 10, std::vector<uint32> (100, 0xFFFFFFFF));
	auto cut = f.make ("Rotate");
	setFloat (cut.get (), "angle", 0.125);
	setObject (cut.get (), "Bitmap", square.get ());
	// Pixel 0 is 4.5 × 1.414 = 6.36 from the middle along the diagonal. After an eighth of a turn
	// an edge midpoint lies that way, only 5 out, so there is nothing to sample.
	EXPECT_EQ (0u, wordsOf (outputOf (cut.get ()))[0]);
	// Word 55 is row 5, column 5, next to the centre, and stays covered at any angle.
	EXPECT_EQ (0xFFFFFFFFu, wordsOf (outputOf (cut.get ()))[55]);
	setFloat (cut.get (), "interpolation", 1.0);
	setFloat (cut.get (), "angle", 0.0);
	// At angle 0 the samples must fall exactly on the pixels; half a pixel off, the edges would
	// already blend with transparency.
	EXPECT_EQ (std::vector<uint32> (100, 0xFFFFFFFF), wordsOf (outputOf (cut.get ()), kReadPremultiplied));
	setFloat (cut.get (), "angle", 0.01);
	std::vector<uint32> blended = wordsOf (outputOf (cut.get ()), kReadPremultiplied);
	EXPECT_EQ (0xFFu, blended[55] >> 24);
	uint32 lowest = 0xFF;
	// Words 0 to 9 are the top row and 90 to 99 the bottom row; the lowest alpha of both tells
	// whether any edge was blended.
	for (int32 i = 0; i < 10; i++)
		lowest = std::min ({lowest, blended[size_t (i)] >> 24, blended[size_t (90 + i)] >> 24});
	EXPECT_LT (lowest, 0xFFu); // edge samples beyond the image count as transparent
}

TEST (GeometricFilters, RotateWithoutACentreOrWithANonFiniteAngleMakesNoOutput)
{
	Fixture f;
	auto input = f.bitmap (4, 4, std::vector<uint32> (16, 0xFF000000));
	// Also a finite angle whose turn overflows, and a centre beyond every
	// coordinate; in place or extended, interpolated or not.
	auto beyond = IPtr<Vector>::adopt (new Vector (0.5, 1e308));
	for (double extend : {0.0, 1.0})
		for (double interpolation : {0.0, 1.0})
			for (double angle : {std::numeric_limits<double>::infinity (), std::nan (""), 1e308, 0.25})
			{
				// The centre counts in parts of the size: 1e308 of 4 rows is 4e308, past the
				// largest double, and turning by 1e308 overflows likewise.
				auto filter = f.make ("Rotate");
				setFloat (filter.get (), "angle", angle);
				setFloat (filter.get (), "extend", extend);
				setFloat (filter.get (), "interpolation", interpolation);
				if (angle == 0.25)
					setObject (filter.get (), "center", static_cast<IVector*> (beyond.get ()));
				setObject (filter.get (), "Bitmap", input.get ());
				tresult result = kResultOk;
				EXPECT_EQ (nullptr, outputOf (filter.get (), &result)) << angle << " " << extend;
				EXPECT_EQ (kNativeObjectMissing, result);
			}
	// Huge centres sample nothing and leave the output transparent.
	auto filter = f.make ("Rotate");
	// 4 × 1e300 is still finite, so unlike above an output is made; its samples just lie too far
	// from the source pixels to pick any up.
	auto far = IPtr<Vector>::adopt (new Vector (1e300, -1e300));
	setObject (filter.get (), "center", static_cast<IVector*> (far.get ()));
	setFloat (filter.get (), "angle", 0.1);
	setObject (filter.get (), "Bitmap", input.get ());
	setFloat (filter.get (), "interpolation", 1.0);
	EXPECT_EQ (std::vector<uint32> (16, 0), wordsOf (outputOf (filter.get ())));
}

TEST (GeometricFilters, PnmScaleAveragesAreasInFixedPoint)
{
	Fixture f;
	struct Case
	{
		int32 width, height;
		std::vector<uint32> input;
		double toWidth, toHeight;
		std::vector<uint32> expected;
	};
	// Half red and half blue gives (255 + 0) / 2 = 127.5 in either colour, cut to 0x7F, while
	// alpha averages 255 and 255 and stays full.
	const Case cases[] = {
	    // The same size copies.
	    {2, 1, {0xFF102030, 0xFF402010}, 2, 1, {0xFF102030, 0xFF402010}},
	    // Two opaque pixels into one: the average, truncated.
	    {2, 1, {0xFFFF0000, 0xFF0000FF}, 1, 1, {0xFF7F007F}},
	    // Rows as well as columns.
	    {1, 2, {0xFFFF0000, 0xFF0000FF}, 1, 1, {0xFF7F007F}},
	    // Transparent stays transparent black.
	    {2, 2, {0, 0, 0, 0}, 1, 1, {0}},
	    // Doubling repeats each pixel.
	    {2, 1, {0xFFFF0000, 0xFF0000FF}, 4, 1, {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}},
	};
	for (const Case& c : cases)
	{
		auto filter = f.make ("PNMScale");
		auto size = IPtr<Vector>::adopt (new Vector (c.toWidth, c.toHeight));
		ASSERT_EQ (kResultOk, setObject (filter.get (), "destinationSize", static_cast<IVector*> (size.get ())));
		auto input = f.bitmap (c.width, c.height, c.input);
		setObject (filter.get (), "Bitmap", input.get ());
		IBitmap* output = outputOf (filter.get ());
		ASSERT_TRUE (output);
		EXPECT_EQ ((SizeD {c.toWidth, c.toHeight}), output->getSize ());
		std::vector<uint32> got = wordsOf (output, kReadPremultiplied);
		EXPECT_EQ (c.expected, got) << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
	}

	// Default 200 × 200 whatever the input; opaque areas keep their colour.
	auto filter = f.make ("PNMScale");
	// 200 / 37 is about 5.4, so some output pixels mix two source columns. The sources all have
	// the same colour, so a difference of 1 can come only from the fixed-point shares; alpha has
	// to be exact.
	auto input = f.bitmap (37, 23, std::vector<uint32> (37 * 23, 0xFF336699));
	setObject (filter.get (), "Bitmap", input.get ());
	IBitmap* output = outputOf (filter.get ());
	ASSERT_TRUE (output);
	EXPECT_EQ ((SizeD {200, 200}), output->getSize ());
	for (uint32 w : wordsOf (output, kReadPremultiplied))
	{
		ASSERT_EQ (0xFFu, w >> 24);
		ASSERT_NEAR (0x33, int32 ((w >> 16) & 0xFF), 1);
		ASSERT_NEAR (0x66, int32 ((w >> 8) & 0xFF), 1);
		ASSERT_NEAR (0x99, int32 (w & 0xFF), 1);
	}
}

TEST (GeometricFilters, PnmScaleReducesFarAndKeepsEachHalfWhereItWas)
{
	// Red first half, blue second half, along the reduced side. The shares
	// the scaler gives each source row or column were truncated: below
	// 1/4,096 of an output pixel the scaler never ended, near it the second
	// output pixel repeated the last source row.
	struct Case
	{
		int32 width, height, toWidth, toHeight;
		bool alongRows;
	};
	// In units of 1/4,096, 8200 rows into 2 give each source row a share of 4096 × 2 / 8200 =
	// 0.999, 5000 rows 1.64 and 30000 rows 0.27. Counted as 1 instead of 1.64, 5000 rows would
	// fill just 5000 / 4096 = 1.22 output rows, not 2.
	const Case cases[] = {
	    {1, 8200, 1, 2, true},   // share below one unit: never ended
	    {8200, 2, 2, 1, false},  // the same along a row
	    {1, 5000, 1, 2, true},   // share of 1.6 units truncated to 1
	    {3, 30000, 3, 2, true},  // steps of 16 after the first
	};
	Fixture f;
	for (const Case& c : cases)
	{
		std::vector<uint32> words (size_t (c.width) * size_t (c.height));
		for (int32 y = 0; y < c.height; y++)
			for (int32 x = 0; x < c.width; x++)
			{
				// The colours change exactly halfway, at row 2500 of 5000 for example, where the
				// two output pixels meet, so neither mixes red and blue.
				bool first = c.alongRows ? y < c.height / 2 : x < c.width / 2;
				words[size_t (y) * size_t (c.width) + size_t (x)] = first ? 0xFFFF0000 : 0xFF0000FF;
			}
		auto filter = f.make ("PNMScale");
		auto size = IPtr<Vector>::adopt (new Vector (c.toWidth, c.toHeight));
		setObject (filter.get (), "destinationSize", static_cast<IVector*> (size.get ()));
		auto input = f.bitmap (c.width, c.height, words);
		setObject (filter.get (), "Bitmap", input.get ());
		IBitmap* output = outputOf (filter.get ());
		ASSERT_TRUE (output) << c.width << "x" << c.height;
		std::vector<uint32> got = wordsOf (output, kReadPremultiplied);
		for (int32 y = 0; y < c.toHeight; y++)
			for (int32 x = 0; x < c.toWidth; x++)
			{
				bool first = c.alongRows ? y < c.toHeight / 2 : x < c.toWidth / 2;
				uint32 w = got[size_t (y * c.toWidth + x)];
				SCOPED_TRACE (::testing::Message () << c.width << "x" << c.height << " to " << c.toWidth << "x"
				                                    << c.toHeight << " at " << x << "," << y);
				EXPECT_EQ (0xFFu, w >> 24);
				EXPECT_NEAR (first ? 255 : 0, int32 ((w >> 16) & 0xFF), 1);
				EXPECT_NEAR (first ? 0 : 255, int32 (w & 0xFF), 1);
			}
	}
}

TEST (GeometricFilters, PnmScaleToAnUnusableSizeMakesNoOutput)
{
	Fixture f;
	auto input = f.bitmap (2, 2, std::vector<uint32> (4, 0xFF000000));
	const double inf = std::numeric_limits<double>::infinity ();
	for (auto [w, h] : {std::pair {0.0, 10.0}, std::pair {10.0, 0.0}, std::pair {inf, 10.0}, std::pair {10.0, inf},
	                    std::pair {std::nan (""), 1.0}, std::pair {-5.0, 5.0}, std::pair {40000.0, 1.0}})
	{
		// setParameter checks only that the value is a vector, so these sizes are accepted and
		// refused when the output is made. NaN compares false with every bound, and 40000 is
		// beyond the bitmap limit.
		auto filter = f.make ("PNMScale");
		auto size = IPtr<Vector>::adopt (new Vector (w, h));
		setObject (filter.get (), "destinationSize", static_cast<IVector*> (size.get ()));
		setObject (filter.get (), "Bitmap", input.get ());
		tresult result = kResultOk;
		EXPECT_EQ (nullptr, outputOf (filter.get (), &result)) << w << " x " << h;
		EXPECT_EQ (kNativeObjectMissing, result);
	}
}

TEST (GraphicsVector, SettersTellDependentsAndTheMatrixCopiesInAndOut)
{
	auto vector = IPtr<Vector>::adopt (new Vector);
	EXPECT_EQ (0, vector->getDimension ());
	vector->setDimension (4);
	vector->setX (1), vector->setY (2), vector->setZ (3), vector->setW (4);
	EXPECT_EQ (4, vector->getDimension ());
	EXPECT_EQ (10.0, vector->getX () + vector->getY () + vector->getZ () + vector->getW ());
	EXPECT_STREQ ("Vector", vector->getClassName ());

	auto matrix = IPtr<TransformMatrixObject>::adopt (new TransformMatrixObject);
	TransformMatrix m;
	EXPECT_EQ (kResultOk, matrix->getMatrix (m));
	EXPECT_TRUE (m.isIdentity ());
	// m is the test's own matrix: the new tX reaches the object only through setMatrix, and back
	// reads it out again.
	m.tX = 5;
	matrix->setMatrix (m);
	TransformMatrix back;
	matrix->getMatrix (back);
	EXPECT_EQ (m, back);
	EXPECT_STREQ ("TransformMatrixObject", matrix->getClassName ());
}

TEST (GeometricFilters, FastPathsKeepEveryPixel)
{
	// Speed work on the scaler and the rotation changes no pixel: outputs of
	// mixed-opacity noise (every alpha, transparent and opaque runs), pinned
	// by their hash, for reductions, enlargements, one axis alone, a far
	// reduction in steps and turns with and without interpolation.
	Fixture f;
	// The seed is fixed and the unsigned arithmetic wraps, so each run builds the same picture and
	// the pinned hashes stay comparable.
	auto noise = [] (int32 width, int32 height) {
		std::vector<uint32> words (size_t (width) * size_t (height));
		uint32 state = 0x12345678u;
		for (uint32& w : words)
		{
			state = state * 1664525u + 1013904223u;
			// The top three bits choose the kind of pixel: 0 is wholly transparent, 1 is made
			// opaque, and 2 to 7 take whatever alpha the mixed bits hold.
			const uint32 kind = state >> 29;
			w = kind == 0 ? 0u : kind == 1 ? (state | 0xFF000000u) : (state ^ (state >> 7));
		}
		return words;
	};
	auto hashOf = [] (const std::vector<uint32>& words) {
		// The bytes go in one by one from blue up to alpha, and the multiplication after each
		// makes the order count, so moved pixels show as well as changed ones.
		uint64 h = 1469598103934665603ull;
		for (uint32 w : words)
			for (int32 b = 0; b < 4; b++)
				h = (h ^ ((w >> (8 * b)) & 0xFF)) * 1099511628211ull;
		return h;
	};
	// A scaling with the hash its premultiplied output must have. 97 into 40 is a fractional
	// reduction, 64 into 32 a whole one, and 50 into 123 an enlargement.
	struct ScaleCase
	{
		int32 width, height, toWidth, toHeight;
		uint64 hash;
	} scales[] = {
	    {97, 61, 40, 23, 2488879451114340774ull},  {64, 64, 32, 32, 4289992021946651277ull},
	    {50, 30, 123, 77, 5906785822004842634ull}, {300, 7, 17, 7, 14169020430686225836ull},
	    {7, 300, 7, 19, 2611459290725928760ull},   {5000, 3, 2, 3, 721811385557619804ull},
	    {128, 96, 32, 24, 13709795200603231090ull}, {256, 40, 128, 10, 16060828174893147098ull},
	    {8, 256, 4, 16, 10406682457909993779ull},
	};
	auto checkScale = [&] (const ScaleCase& c, const std::vector<uint32>& picture, const char* what) {
		auto filter = f.make ("PNMScale");
		auto size = IPtr<Vector>::adopt (new Vector (c.toWidth, c.toHeight));
		setObject (filter.get (), "destinationSize", static_cast<IVector*> (size.get ()));
		auto input = f.bitmap (c.width, c.height, picture);
		setObject (filter.get (), "Bitmap", input.get ());
		IBitmap* output = outputOf (filter.get ());
		// ASSERT leaves only this lambda, so the remaining cases still run.
		ASSERT_TRUE (output);
		EXPECT_EQ (c.hash, hashOf (wordsOf (output, kReadPremultiplied)))
		    << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight << " (" << what << ")";
	};
	for (const ScaleCase& c : scales)
		checkScale (c, noise (c.width, c.height), "noise");
	// Mostly opaque pictures (the common case, which whole-number
	// reductions take in vector code) with clear rows and half-covered
	// columns: every byte value of every channel in opaque runs.
	auto areas = [] (int32 width, int32 height) {
		std::vector<uint32> words (size_t (width) * size_t (height));
		uint32 state = 0x9E3779B9u;
		for (int32 y = 0; y < height; y++)
			for (int32 x = 0; x < width; x++)
			{
				// The state moves on for clear pixels too, so the value at a place does not depend
				// on the kinds of the pixels before it.
				state = state * 1664525u + 1013904223u;
				uint32& w = words[size_t (y) * size_t (width) + size_t (x)];
				// Rows 0 to 4 of each 37 are clear, and below them columns 0 to 6 of each 53 are
				// half covered, with colour bytes of at most 0x7F under an alpha of 0x80.
				if (y % 37 < 5)
					w = 0;
				else if (x % 53 < 7)
					w = 0x80000000u | ((state >> 8) & 0x7F7F7Fu);
				else
					w = 0xFF000000u | (state >> 8);
			}
		return words;
	};
	// Each side shrinks by a whole number or stays: 512 x 64 into 32 x 4 is 16 both ways, 255 x 66
	// into 85 x 33 is 3 and 2, and 200 x 100 into 100 x 100 halves the width alone.
	const ScaleCase opaque[] = {
	    {256, 256, 128, 128, 3652631100463751733ull}, {256, 128, 64, 32, 6306437880638150267ull},
	    {512, 64, 32, 4, 1956612458026363561ull},     {300, 90, 100, 30, 17342808093509225242ull},
	    {1024, 48, 512, 24, 7486949325412885646ull},  {4096, 32, 16, 2, 10702363190460207621ull},
	    {200, 100, 100, 100, 219902487179559034ull},  {100, 200, 100, 100, 7007523554332021168ull},
	    {255, 66, 85, 33, 1942359185937499170ull},
	};
	for (const ScaleCase& c : opaque)
		checkScale (c, areas (c.width, c.height), "opaque areas");
	struct RotateCase
	{
		double angle;
		bool interpolation, extend;
		uint64 hash;
	} turns[] = {
	    {0.125, true, true, 11853951117493527382ull},
	    {0.3, true, false, 6830992490427642039ull},
	    {0.125, false, true, 13209369892752850404ull},
	    {-0.01, true, false, 1165031863306176346ull},
	};
	for (const RotateCase& c : turns)
	{
		auto filter = f.make ("Rotate");
		setFloat (filter.get (), "angle", c.angle);
		setFloat (filter.get (), "interpolation", c.interpolation ? 1.0 : 0.0);
		setFloat (filter.get (), "extend", c.extend ? 1.0 : 0.0);
		// Both sides are odd, so the middle of the picture, 30.5 by 23.5, is the centre of a
		// pixel.
		auto input = f.bitmap (61, 47, noise (61, 47));
		setObject (filter.get (), "Bitmap", input.get ());
		IBitmap* output = outputOf (filter.get ());
		ASSERT_TRUE (output);
		EXPECT_EQ (c.hash, hashOf (wordsOf (output, kReadPremultiplied))) << c.angle << " " << c.interpolation;
	}
}
