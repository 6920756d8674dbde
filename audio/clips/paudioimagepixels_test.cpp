// Waveform pictures held pixel for pixel: every drawing path of the image
// (pairs in each style, the image's own reads at peak and sample zoom, the
// crossfades, the port's pen, the clip viewers' display data) draws into a
// bitmap whose words are hashed; the hashes are those the drawing gave when
// these pictures were first taken, so a change of the code that draws them
// must leave every pixel as it was.
#include "audio/clips/paudioimage.h"

#include "audio/clips/audioimagestyle.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/peaktestsupport.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/math/minterpolator.h"
#include "objects/cmbuffer.h"
#include "transport/transport_testsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace audiotest;

namespace {

constexpr int32 kWidth = 64;
constexpr int32 kHeight = 48;

/** FNV-1a over the bitmap's stored words, row by row. */
uint64 hashOf (UBitmap& bitmap)
{
	uint64 h = 14695981039346656037ull;
	for (int32 y = 0; y < bitmap.getHeight (); y++)
		for (int32 x = 0; x < bitmap.getWidth (); x++)
		{
			const uint32 word = uitest::pixelAt (bitmap, x, y);
			for (int shift = 0; shift < 32; shift += 8)
				h = (h ^ ((word >> shift) & 0xFF)) * 1099511628211ull;
		}
	return h;
}

/** Pairs of a few channels that swing and decay, with silent columns. */
std::vector<float> testPairs (int32 columns, int32 channels)
{
	std::vector<float> pairs (size_t (columns) * size_t (channels) * 2);
	for (int32 x = 0; x < columns; x++)
		for (int32 c = 0; c < channels; c++)
		{
			const bool silent = x % 11 == 5;
			const double swing = 0.5 + 0.45 * std::sin (x * 0.37 + c);
			pairs[(size_t (x) * channels + c) * 2] = silent ? 0.f : float (swing);
			pairs[(size_t (x) * channels + c) * 2 + 1] = silent ? 0.f : float (swing * (0.4 + 0.05 * (x % 7)));
		}
	return pairs;
}

AudioImageStyle colouredStyle (uint32 flags, double gain)
{
	AudioImageStyle style (flags, gain);
	style.waveformPen = UPen (UColor (0xFF2060C0));
	style.outlinePen = UPen (UColor (0xFFC03010));
	style.zeroLineColor = UColor (0xFF10A040);
	style.backgroundColor = UColor (0xFFB0C8E0);
	return style;
}

IPtr<MLinearInterpolator> rampCurve (double from, double to)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->addPoint (MPoint (0, from));
	curve->addPoint (MPoint (1, to));
	curve->setRange (0, kWidth, 0, 1);
	curve->recalculate ();
	return curve;
}

struct PixelTest : ::testing::Test
{
	PeakScope scope;
	transporttest::Rig rig;

	PixelTest () { PAudioImage::stopConstructorThread (); }
	~PixelTest () override
	{
		PAudioImage::stopConstructorThread ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}

	IPtr<PAudioImage> builtImage (const char* name, int64 frames, int32 channels)
	{
		auto file = writePeakTestFile (pathAt (scope.folder.file (name)).get (), frames, channels);
		auto peak = pathAt (scope.folder.file (std::string (name) + ".peak"));
		auto image = adoptPtr (new PAudioImage (file.get (), peak.get ()));
		EXPECT_TRUE (image->buildIfNeeded ());
		return image;
	}

	/** The hash of what draw leaves on a white bitmap. */
	static uint64 picture (const std::function<bool (UDrawDevice&)>& draw)
	{
		auto bitmap = uitest::filledBitmap (kWidth, kHeight, 0xFFFFFFFF);
		auto* device = new UOffscreen (bitmap.get ());
		EXPECT_TRUE (draw (*device));
		device->release ();
		return hashOf (*bitmap);
	}
};

struct Picture
{
	const char* name;
	uint64 hash;
};

void expectPictures (const std::vector<Picture>& expected, const std::vector<uint64>& drawn)
{
	ASSERT_EQ (expected.size (), drawn.size ());
	const uint64 blank = PixelTest::picture ([] (UDrawDevice&) { return true; });
	for (size_t i = 0; i < drawn.size (); i++)
	{
		EXPECT_NE (drawn[i], blank) << expected[i].name << " drew nothing";
		EXPECT_EQ (drawn[i], expected[i].hash) << expected[i].name << ": 0x" << std::hex << drawn[i];
	}
}

} // namespace

TEST_F (PixelTest, PairsInEveryStyleKeepTheirPixels)
{
	const URect rect (2, 3, kWidth - 3, kHeight - 2);
	const int32 columns = rect.right - rect.left + 3;
	auto curve = rampCurve (1., 0.3);
	const struct
	{
		uint32 flags;
		double gain;
		int32 channels;
		bool curve;
		double smoothing;
		int32 offset;
	} cases[] = {
	    {0, 1., 1, false, -1., 0},
	    {AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 1., 2, false, -1., 0},
	    {AudioImageStyle::kOutline, 1., 1, false, -1., 0},
	    {AudioImageStyle::kOutline, 0.7, 2, true, -1., 0},
	    {AudioImageStyle::kOutline | AudioImageStyle::kBody, 1.3, 1, false, -1., 2},
	    {AudioImageStyle::kOutline | AudioImageStyle::kBody | AudioImageStyle::kShading, 1., 2, false, -1., 0},
	    {AudioImageStyle::kShading | AudioImageStyle::kInvertedShading | AudioImageStyle::kNoLines, 1., 1, false, -1., 0},
	    {AudioImageStyle::kShading, 2., 3, true, -1., 0},
	    {AudioImageStyle::kEnvelope, 1., 2, false, -1., 0},
	    {AudioImageStyle::kEnvelope | AudioImageStyle::kCenterLine, 0.8, 1, true, 0.0001, 0},
	    {AudioImageStyle::kHalfLevelLines | AudioImageStyle::kSeparatorLines | AudioImageStyle::kCenterLine, 0.5, 3,
	     false, -1., 0},
	    {AudioImageStyle::kHalfLevelLines | AudioImageStyle::kSeparatorLines, 1., 2, true, -1., -3},
	};
	std::vector<uint64> drawn;
	for (const auto& c : cases)
	{
		const auto pairs = testPairs (columns, c.channels);
		AudioImageStyle style = colouredStyle (c.flags, c.gain);
		style.smoothingBase = c.smoothing;
		style.verticalOffset = c.offset;
		if (c.curve)
			style.volumeCurve = curve.get ();
		drawn.push_back (picture ([&] (UDrawDevice& port) {
			return PAudioImage::drawPeaks (port, rect, pairs.data (), columns, c.channels, 1, style);
		}));
	}
	// The port's pen: the clip viewers' simple style.
	const auto mono = testPairs (columns, 1);
	drawn.push_back (picture ([&] (UDrawDevice& port) {
		port.setPen (UPen (UColor (0xFF803080)));
		return PAudioImage::drawPeaksWithPortPen (port, rect, mono.data (), columns, 1, 0, AudioImageStyle::kCenterLine,
		                                          1.);
	}));
	expectPictures ({{"columns", 0xc6e34199db42642dull},
	                 {"centre line and body, stereo", 0x6b9c4bb95be46b95ull},
	                 {"outline", 0xf98b279f782a34bdull},
	                 {"outline with a curve, stereo", 0x6f7d5157d43b431cull},
	                 {"body and contours, offset", 0xf83327a87b2419cdull},
	                 {"body, contours and shading", 0xd34b5713bd83fd8full},
	                 {"inverted shading alone", 0x887029f9384a7bf4ull},
	                 {"shading of three lanes", 0xa3f3eb7dca8cc249ull},
	                 {"envelope, stereo", 0x343951616ad40fccull},
	                 {"envelope with a curve", 0x631d7dd66beb7d4ull},
	                 {"level and separator lines", 0x6119f0062f088fd5ull},
	                 {"lines with a negative offset", 0x6fb4c97620ddfaadull},
	                 {"the port's pen", 0x6336e8bdac9f6cccull}},
	                drawn);
}

TEST_F (PixelTest, TheImagesOwnReadsKeepTheirPixels)
{
	auto mono = builtImage ("mono.tsta", 120000, 1);
	auto stereo = builtImage ("stereo.tsta", 120000, 2);
	const URect rect (0, 0, kWidth - 1, kHeight);
	const struct
	{
		PAudioImage* image;
		uint32 flags;
		int32 first;
		double framesPerPixel;
		bool allowCoarse;
		bool peakFileOnly;
	} cases[] = {
	    {mono.get (), AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 5, 300., true, false},
	    {stereo.get (), AudioImageStyle::kOutline | AudioImageStyle::kBody, 7, 300., true, false},
	    {stereo.get (), AudioImageStyle::kOutline, 0, 40., true, false},
	    {mono.get (), AudioImageStyle::kEnvelope, 30, 500., true, false},
	    {stereo.get (), 0, 3, 20., false, false},
	    {mono.get (), AudioImageStyle::kShading, 2, 9000., true, false},
	    {stereo.get (), 0, 4, 400., true, true},
	    {mono.get (), AudioImageStyle::kSampleDots | AudioImageStyle::kCenterLine, 1000, 0.1, true, false},
	    {stereo.get (), AudioImageStyle::kHalfLevelLines, 300, 0.4, true, false},
	};
	std::vector<uint64> drawn;
	for (const auto& c : cases)
	{
		const AudioImageStyle style = colouredStyle (c.flags, 1.);
		drawn.push_back (picture ([&] (UDrawDevice& port) {
			return c.peakFileOnly ? c.image->drawFromPeakFile (port, rect, c.first, style, nullptr, c.framesPerPixel)
			                      : c.image->draw (port, rect, c.first, style, nullptr, c.framesPerPixel, c.allowCoarse);
		}));
	}
	// The clip viewers' display data.
	CmBuffer data;
	ASSERT_TRUE (mono->computeDisplayData (1000, 60000, kWidth - 4, data));
	drawn.push_back (picture ([&] (UDrawDevice& port) {
		port.setPen (UPen (UColor (0xFF204020)));
		return mono->drawDisplayData (port, data, URect (0, 2, kWidth, kHeight - 2), 2, 1.5f);
	}));
	expectPictures ({{"body at 300", 0x1e7e6d1499326325ull},
	                 {"contours at 300, stereo", 0x7eb47f4bd821725ull},
	                 {"outline at 40, from the start", 0xed80a7dd537ade8cull},
	                 {"envelope with its run-in", 0x865e3a8ebbdb0125ull},
	                 {"samples scanned at 20", 0x941f7d5df4ec4ecull},
	                 {"coarse level shaded", 0x1599f2f2097c3d65ull},
	                 {"the peak file alone", 0xf29457f368821725ull},
	                 {"sample view with dots", 0xd2d69202f44f3e4full},
	                 {"sample view, stereo", 0x82b335086b4a64b0ull},
	                 {"display data", 0x22e25bcd58a4f535ull}},
	                drawn);
}

TEST_F (PixelTest, CrossfadesKeepTheirPixels)
{
	auto a = builtImage ("a.tsta", 120000, 2);
	auto b = builtImage ("b.tsta", 90000, 2);
	auto mono = builtImage ("m.tsta", 90000, 1);
	auto out = rampCurve (1., 0.), in = rampCurve (0., 1.);
	const URect rect (1, 0, kWidth - 2, kHeight);
	const struct
	{
		PAudioImage* incoming;
		uint32 flags;
		double framesPerPixel;
	} cases[] = {
	    {b.get (), AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 200.},
	    {b.get (), AudioImageStyle::kOutline, 200.},
	    {b.get (), AudioImageStyle::kOutline | AudioImageStyle::kBody | AudioImageStyle::kShading, 150.},
	    {mono.get (), AudioImageStyle::kCenterLine, 200.},
	};
	std::vector<uint64> drawn;
	for (const auto& c : cases)
	{
		AudioCrossfade region;
		region.imageA = a.get ();
		region.curveA = out.get ();
		region.firstA = 40;
		region.imageB = c.incoming;
		region.curveB = in.get ();
		region.firstB = 3;
		const AudioImageStyle style = colouredStyle (c.flags, 1.);
		drawn.push_back (picture (
		    [&] (UDrawDevice& port) { return drawCrossfade (port, rect, region, style, c.framesPerPixel); }));
	}
	expectPictures ({{"summed", 0xf8c9db2ad66dcfc5ull},
	                 {"outlines one over the other", 0x31e857d10939049cull},
	                 {"shaded body and contours", 0xda4c4be31207812dull},
	                 {"mono and stereo apart", 0x7e05f014bf701bdull}},
	                drawn);
}
