// The waveform painter. Its pictures are held pixel for pixel: every
// drawing path of the image (pairs in each style, the image's own reads at
// peak and sample zoom, the crossfades, the port's pen, the clip viewers'
// display data) draws into a bitmap whose words are hashed; the hashes are
// those the drawing gave when the audio library still drew them itself, so
// a change of the code that draws them must leave every pixel as it was.
#include "editors/timeviews/paudioimagepainter.h"

#include "audio/clips/paudioimage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeviews/audioimagestyle.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/math/minterpolator.h"
#include "objects/cmbuffer.h"
#include "transport/transport_testsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

using namespace audiotest;

namespace {

constexpr int32 kPictureWidth = 64;
constexpr int32 kPictureHeight = 48;

/** FNV-1a over the bitmap's stored words, row by row. */
uint64 pictureHash (UBitmap& bitmap)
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
std::vector<float> swingingPairs (int32 columns, int32 channels)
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

AudioImageStyle pictureStyle (uint32 flags, double gain)
{
	AudioImageStyle style (flags, gain);
	style.waveformPen = UPen (UColor (0xFF2060C0));
	style.outlinePen = UPen (UColor (0xFFC03010));
	style.zeroLineColor = UColor (0xFF10A040);
	style.backgroundColor = UColor (0xFFB0C8E0);
	return style;
}

IPtr<MLinearInterpolator> pictureRamp (double from, double to)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->addPoint (MPoint (0, from));
	curve->addPoint (MPoint (1, to));
	curve->setRange (0, kPictureWidth, 0, 1);
	curve->recalculate ();
	return curve;
}

/** The painter installed for a test, the previous one put back after. */
struct AudioImagePainterScope
{
	IAudioImagePainter* previous = PAudioImage::setPainter (&PAudioImagePainter::instance ());
	~AudioImagePainterScope () { PAudioImage::setPainter (previous); }
};

struct WaveformPictures : ::testing::Test
{
	AudioImagePainterScope painter;
	PeakScope scope;
	transporttest::Rig rig;

	WaveformPictures () { PAudioImage::stopConstructorThread (); }
	~WaveformPictures () override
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
		auto bitmap = uitest::filledBitmap (kPictureWidth, kPictureHeight, 0xFFFFFFFF);
		auto* device = new UOffscreen (bitmap.get ());
		EXPECT_TRUE (draw (*device));
		device->release ();
		return pictureHash (*bitmap);
	}
};

struct HeldPicture
{
	const char* name;
	uint64 hash;
};

void expectHeldPictures (const std::vector<HeldPicture>& expected, const std::vector<uint64>& drawn)
{
	ASSERT_EQ (expected.size (), drawn.size ());
	const uint64 blank = WaveformPictures::picture ([] (UDrawDevice&) { return true; });
	for (size_t i = 0; i < drawn.size (); i++)
	{
		EXPECT_NE (drawn[i], blank) << expected[i].name << " drew nothing";
		EXPECT_EQ (drawn[i], expected[i].hash) << expected[i].name << ": 0x" << std::hex << drawn[i];
	}
}

} // namespace

TEST_F (WaveformPictures, PairsInEveryStyleKeepTheirPixels)
{
	const URect rect (2, 3, kPictureWidth - 3, kPictureHeight - 2);
	const int32 columns = rect.right - rect.left + 3;
	auto curve = pictureRamp (1., 0.3);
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
		const auto pairs = swingingPairs (columns, c.channels);
		AudioImageStyle style = pictureStyle (c.flags, c.gain);
		style.smoothingBase = c.smoothing;
		style.verticalOffset = c.offset;
		if (c.curve)
			style.volumeCurve = curve.get ();
		drawn.push_back (picture ([&] (UDrawDevice& port) {
			return PAudioImage::drawPeaks (port, rect, pairs.data (), columns, c.channels, 1, style);
		}));
	}
	// The port's pen: the clip viewers' simple style.
	const auto mono = swingingPairs (columns, 1);
	drawn.push_back (picture ([&] (UDrawDevice& port) {
		port.setPen (UPen (UColor (0xFF803080)));
		return PAudioImage::drawPeaksWithPortPen (port, rect, mono.data (), columns, 1, 0, AudioImageStyle::kCenterLine,
		                                          1.);
	}));
	expectHeldPictures ({{"columns", 0xc6e34199db42642dull},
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

TEST_F (WaveformPictures, TheImagesOwnReadsKeepTheirPixels)
{
	auto mono = builtImage ("mono.tsta", 120000, 1);
	auto stereo = builtImage ("stereo.tsta", 120000, 2);
	const URect rect (0, 0, kPictureWidth - 1, kPictureHeight);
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
		const AudioImageStyle style = pictureStyle (c.flags, 1.);
		drawn.push_back (picture ([&] (UDrawDevice& port) {
			return c.peakFileOnly ? c.image->drawFromPeakFile (port, rect, c.first, style, nullptr, c.framesPerPixel)
			                      : c.image->draw (port, rect, c.first, style, nullptr, c.framesPerPixel, c.allowCoarse);
		}));
	}
	// The clip viewers' display data.
	CmBuffer data;
	ASSERT_TRUE (mono->computeDisplayData (1000, 60000, kPictureWidth - 4, data));
	drawn.push_back (picture ([&] (UDrawDevice& port) {
		port.setPen (UPen (UColor (0xFF204020)));
		return mono->drawDisplayData (port, data, URect (0, 2, kPictureWidth, kPictureHeight - 2), 2, 1.5f);
	}));
	expectHeldPictures ({{"body at 300", 0x1e7e6d1499326325ull},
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

// A take being recorded redraws the stretch it grew over: the painter reads
// only the columns within the port's clip (and one either side), and the
// pixels there are those the whole take's read gives, at every zoom and in
// every style (contours keep the whole read); the rest is left alone.
TEST_F (WaveformPictures, ATakeBeingRecordedDrawsTheClippedColumnsAsAWholeDrawing)
{
	auto file = writePeakTestFile (pathAt (scope.folder.file ("take.tsta")).get (), 0, 2);
	auto image = adoptPtr (new PAudioImage (file.get (), pathAt (scope.folder.file ("take.peak")).get ()));
	ASSERT_TRUE (image->openWriter ());
	std::vector<float> samples (size_t (60000) * 2);
	for (size_t i = 0; i < samples.size (); i++)
		samples[i] = float (std::sin (double (i / 2) * 0.0031 + double (i % 2)) * (0.3 + 0.6 * ((i / 900) % 5) / 4.));
	ASSERT_TRUE (image->getWriter ()->addSamples (samples.data (), 60000));
	const URect rect (0, 0, kPictureWidth - 1, kPictureHeight);
	const struct
	{
		uint32 flags;
		int32 first;
		double framesPerPixel;
		URect clip;
	} cases[] = {
	    {AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 5, 300., URect (21, 0, 30, kPictureHeight)},
	    {AudioImageStyle::kOutline | AudioImageStyle::kBody, 7, 300., URect (40, 10, 44, 40)},
	    {AudioImageStyle::kOutline, 0, 200., URect (0, 0, 3, kPictureHeight)},
	    {AudioImageStyle::kOutline, 2, 90., URect (kPictureWidth - 6, 0, kPictureWidth, kPictureHeight)},
	    {AudioImageStyle::kShading | AudioImageStyle::kHalfLevelLines, 3, 400., URect (12, 0, 13, kPictureHeight)},
	    {AudioImageStyle::kCenterLine | AudioImageStyle::kBody | AudioImageStyle::kShading, 0, 120.,
	     URect (30, 0, 38, kPictureHeight)},
	    {AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 4, 60., URect (50, 5, 53, 30)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "flags " << c.flags << " at " << c.framesPerPixel);
		const AudioImageStyle style = pictureStyle (c.flags, 1.);
		// The whole take's read drawn through the clip (as before the
		// narrowing: the offscreen device's clipped lines are its own), and
		// the image's drawing through it.
		auto drawing = [&] (bool wholeRead) {
			auto bitmap = uitest::filledBitmap (kPictureWidth, kPictureHeight, 0xFFFFFFFF);
			auto* device = new UOffscreen (bitmap.get ());
			device->setClipRect (c.clip);
			PAudioImage::DrawingRead read;
			if (wholeRead)
			{
				EXPECT_EQ (image->readForDrawing (rect, c.first, style.flags, nullptr, c.framesPerPixel, true, false, read),
				           PAudioImage::kPeakColumns);
				EXPECT_TRUE (PAudioImagePainter::instance ().drawPeaks (*device, rect, read.pairs, read.columns,
				                                                        read.channels, read.firstColumn, style));
			}
			else
				EXPECT_TRUE (image->draw (*device, rect, c.first, style, nullptr, c.framesPerPixel, true));
			device->release ();
			return bitmap;
		};
		auto whole = drawing (true);
		auto clipped = drawing (false);
		int32 differing = 0, drawnOutside = 0, inked = 0;
		for (int32 y = 0; y < kPictureHeight; y++)
			for (int32 x = 0; x < kPictureWidth; x++)
			{
				const uint32 pixel = uitest::pixelAt (*clipped, x, y);
				if (x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom)
				{
					differing += pixel != uitest::pixelAt (*whole, x, y);
					inked += pixel != 0xFFFFFFFFu;
				}
				else
					drawnOutside += pixel != 0xFFFFFFFFu;
			}
		EXPECT_EQ (differing, 0);
		EXPECT_EQ (drawnOutside, 0);
		EXPECT_GT (inked, 0) << "the clip holds some of the waveform";
	}
	EXPECT_TRUE (image->closeWriter (false));
}

TEST_F (WaveformPictures, CrossfadesKeepTheirPixels)
{
	auto a = builtImage ("a.tsta", 120000, 2);
	auto b = builtImage ("b.tsta", 90000, 2);
	auto mono = builtImage ("m.tsta", 90000, 1);
	auto out = pictureRamp (1., 0.), in = pictureRamp (0., 1.);
	const URect rect (1, 0, kPictureWidth - 2, kPictureHeight);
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
		const AudioImageStyle style = pictureStyle (c.flags, 1.);
		drawn.push_back (picture (
		    [&] (UDrawDevice& port) { return drawCrossfade (port, rect, region, style, c.framesPerPixel); }));
	}
	expectHeldPictures ({{"summed", 0xf8c9db2ad66dcfc5ull},
	                 {"outlines one over the other", 0x31e857d10939049cull},
	                 {"shaded body and contours", 0xda4c4be31207812dull},
	                 {"mono and stereo apart", 0x7e05f014bf701bdull}},
	                drawn);
}

namespace {

constexpr uint32 kPainterInk = 0xFFFF0000;   // waveform pen
constexpr uint32 kPainterPaper = 0xFFFFFFFF; // background

/** A white ARGB32 bitmap with an offscreen device on it. */
struct PainterCanvas
{
	IPtr<UBitmap> bitmap;
	UOffscreen* device;
	PainterCanvas (int32 w, int32 h)
	: bitmap (uitest::filledBitmap (w, h, kPainterPaper)), device (new UOffscreen (bitmap.get ()))
	{
	}
	~PainterCanvas () { device->release (); }
	uint32 at (int32 x, int32 y) const { return uitest::pixelAt (*bitmap, x, y); }
	/** The rows of column x in the ink, as [top, bottom] (-1, -1 for none). */
	std::pair<int32, int32> inkRows (int32 x) const
	{
		int32 top = -1, bottom = -1;
		for (int32 y = 0; y < bitmap->getHeight (); y++)
			if (at (x, y) == kPainterInk)
			{
				if (top < 0)
					top = y;
				bottom = y;
			}
		return {top, bottom};
	}
	/** Anything but paper and ink: the placeholder's text. */
	bool hasText () const
	{
		for (int32 x = 0; x < bitmap->getWidth (); x++)
			for (int32 y = 0; y < bitmap->getHeight (); y++)
				if (at (x, y) != kPainterPaper && at (x, y) != kPainterInk)
					return true;
		return false;
	}
};

AudioImageStyle inkStyle (uint32 flags, double gain = 1.)
{
	AudioImageStyle style (flags, gain);
	style.waveformPen = UPen (UColor (kPainterInk));
	style.outlinePen = UPen (UColor (kPainterInk));
	style.zeroLineColor = UColor (0xFF00FF00);
	return style;
}

} // namespace

TEST (WaveformDrawing, LanesLevelsAndVolumeAsTheEdgeCases)
{
	AudioImagePainterScope painter;
	// One mono column of full scale in a 100-pixel lane, and a silent one.
	std::vector<float> pairs = {1.f, 1.f, 0.f, 0.f, 0.5f, 0.5f};
	{
		PainterCanvas canvas (3, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 2, 100), pairs.data (), 3, 1, 0, inkStyle (0));
		EXPECT_EQ (canvas.inkRows (0), std::make_pair (0, 99)) << "full scale reaches both edges of the lane";
		EXPECT_EQ (canvas.inkRows (1).first, -1) << "a silent column draws no line";
		EXPECT_EQ (canvas.inkRows (2), std::make_pair (25, 75));
	}
	{
		// A volume curve halves the amplitude.
		auto curve = adoptPtr (new MLinearInterpolator);
		curve->addPoint (MPoint (0, 0.5));
		curve->addPoint (MPoint (1, 0.5));
		curve->setRange (0, 10, 0, 1);
		curve->recalculate ();
		AudioImageStyle style = inkStyle (0);
		style.volumeCurve = curve.get ();
		PainterCanvas canvas (3, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 2, 100), pairs.data (), 3, 1, 0, style);
		EXPECT_EQ (canvas.inkRows (0), std::make_pair (25, 75));
	}
	{
		// Three channels in 100 pixels: lanes of 33, the last row in none.
		std::vector<float> three = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
		PainterCanvas canvas (1, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 0, 100), three.data (), 1, 3, 0, inkStyle (0));
		EXPECT_EQ (canvas.at (0, 0), kPainterInk);
		EXPECT_EQ (canvas.at (0, 98), kPainterInk);
		EXPECT_EQ (canvas.at (0, 99), kPainterPaper);
	}
	{
		// A loud first channel stays in its lane: the second, silent, keeps
		// its rows.
		std::vector<float> two = {1.f, 1.f, 0.f, 0.f};
		PainterCanvas canvas (1, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 0, 100), two.data (), 1, 2, 0, inkStyle (0, 3.));
		EXPECT_EQ (canvas.inkRows (0), std::make_pair (0, 49));
	}
	// Half-level lines: 25 pixels from the centre at gain 1; on the lane's
	// edges (not drawn) at gain 2.
	for (const auto& [gain, drawn] : {std::pair (1., true), std::pair (2., false)})
	{
		PainterCanvas canvas (4, 100);
		AudioImageStyle style = inkStyle (AudioImageStyle::kHalfLevelLines, gain);
		style.halfLevelColorIndex = 0;
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 3, 100), nullptr, 0, 1, 0, style);
		EXPECT_EQ (canvas.at (1, 25) == 0xFF000000, drawn) << gain;
		EXPECT_EQ (canvas.at (1, 75) == 0xFF000000, drawn) << gain;
	}
}

TEST (WaveformDrawing, CrossfadesCombineThePairsByTheirFades)
{
	AudioImagePainterScope painter;
	auto constant = [] (double k) {
		auto curve = adoptPtr (new MLinearInterpolator);
		curve->addPoint (MPoint (0, k));
		curve->addPoint (MPoint (1, k));
		curve->setRange (-10, 10, 0, 1);
		curve->recalculate ();
		return curve;
	};
	const struct
	{
		float a[2], b[2];
		double fadeA, fadeB;
		std::pair<int32, int32> rows; ///< ink rows of the middle column; -1 for none
	} cases[] = {
	    {{0.5f, 0.f}, {0.f, 0.5f}, 1., 1., {-1, -1}},   // opposite halves cancel
	    {{0.5f, 0.5f}, {0.5f, 0.5f}, 0.5, 0.5, {25, 75}}, // summed by the fades
	    {{1.f, 0.f}, {0.f, 0.f}, 0.5, 1., {25, 50}},     // only A: its half
	    {{0.f, 0.f}, {0.f, 1.f}, 1., 0.5, {50, 75}},     // only B's negative side
	};
	for (const auto& c : cases)
	{
		auto curveA = constant (c.fadeA), curveB = constant (c.fadeB);
		AudioCrossfade region;
		region.curveA = curveA.get ();
		region.curveB = curveB.get ();
		std::vector<float> pairsA, pairsB;
		for (int32 i = 0; i < 3; i++)
		{
			pairsA.insert (pairsA.end (), {c.a[0], c.a[1]});
			pairsB.insert (pairsB.end (), {c.b[0], c.b[1]});
		}
		PainterCanvas canvas (3, 100);
		ASSERT_TRUE (PAudioImage::drawCrossfadePeaks (*canvas.device, URect (1, 0, 1, 100), region, pairsA.data (),
		                                              pairsB.data (), 1, inkStyle (0)));
		const auto rows = canvas.inkRows (1);
		if (c.rows.first < 0)
			EXPECT_EQ (rows.first, -1);
		else
		{
			EXPECT_NEAR (rows.first, c.rows.first, 1);
			EXPECT_NEAR (rows.second, c.rows.second, 1);
		}
	}
}

// The placeholders are texts along the lane: while a build is queued
// (recording pauses the builder) and after a failed build.
TEST_F (WaveformPictures, ThePlaceholdersAreTextsNotWaveforms)
{
	ASSERT_TRUE (rig.transport->punchIn (1.));
	auto file = writePeakTestFile (pathAt (scope.folder.file ("late.tsta")).get (), 100000, 1);
	auto peak = pathAt (scope.folder.file ("late.peak"));
	auto late = adoptPtr (new PAudioImage (file.get (), peak.get ()));
	PainterCanvas queued (400, 30);
	EXPECT_TRUE (late->draw (*queued.device, URect (0, 0, 399, 30), 0, inkStyle (0), nullptr, 300., true))
	    << "the placeholder counts as drawn";
	EXPECT_TRUE (late->isUnderConstruction ());
	EXPECT_EQ (queued.inkRows (100).first, -1);
	EXPECT_TRUE (queued.hasText ());
	late->cancelConstruction ();
	ASSERT_TRUE (rig.transport->punchOut (2.));
	UpdateHandler::instance ()->flushDeferred (nullptr); // the builder hears the recording stopped

	// Audio claiming twice the frames it holds: the build ends early and fails.
	struct ShortStream : MemoryAudioStream
	{
		using MemoryAudioStream::MemoryAudioStream;
		int64 getFrameCount () override { return frames * 2; }
	};
	auto stream = adoptPtr (new ShortStream (streamFormat (44100.f, 1, 16), 50000));
	auto failed = adoptPtr (new PAudioImage (stream.get (), static_cast<FNPath*> (nullptr)));
	EXPECT_FALSE (failed->prepare ());
	ASSERT_TRUE (PAudioImage::drainConstruction ());
	PainterCanvas error (300, 30);
	EXPECT_TRUE (failed->draw (*error.device, URect (0, 0, 299, 30), 0, inkStyle (0), nullptr, 300., true));
	EXPECT_EQ (error.inkRows (50).first, -1) << "a text, not a waveform";
	EXPECT_TRUE (error.hasText ());
}

TEST (WaveformDrawing, TheStartUpInstallsThePainter)
{
	IAudioImagePainter* before = PAudioImage::setPainter (nullptr);
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PAudioImagePainter", 50));
	EXPECT_EQ (PAudioImage::getPainter (), &PAudioImagePainter::instance ());
	EXPECT_TRUE (OneTimeProcedure::runRegistered (false, "PAudioImagePainter", 50));
	EXPECT_EQ (PAudioImage::getPainter (), nullptr);
	PAudioImage::setPainter (before);
}

// "Interpolate Audio Waveforms" on and a style that allows it: the sample
// view draws one curve through the samples instead of steps: closer than 2
// pixels a sample a line through them at their frames, beyond it a spline
// through the middles of their frames, evaluated at every column, passing
// through each sample and between them on the way to the next (the file's
// samples rise by the same step a frame, so halfway is the average). Off,
// or without the style's leave, the steps stay. (The preference was kept
// and changed nothing.)
TEST_F (WaveformPictures, TheInterpolatedSampleViewPassesThroughTheSamples)
{
	auto image = builtImage ("interpolated.tsta", 12000, 1);
	// The preference is process-wide: put back however the test ends.
	struct Restore
	{
		bool was = PAudioImage::getInterpolateWaveforms ();
		~Restore () { PAudioImage::setInterpolateWaveforms (was); }
	} restore;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	const URect rect (0, 0, kPictureWidth - 1, kPictureHeight);
	// The drawn polylines' points, (x, y) each.
	auto polylines = [&] (uint32 flags, double framesPerPixel) {
		device->take ();
		EXPECT_TRUE (image->drawSamples (*device, rect, 10000, pictureStyle (flags, 1.), nullptr, framesPerPixel));
		std::vector<std::vector<std::pair<double, double>>> lines;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawPolyline ", 0) == 0)
			{
				std::vector<std::pair<double, double>>& points = lines.emplace_back ();
				std::istringstream in (call.substr (13));
				std::string point;
				while (in >> point)
					points.emplace_back (std::stod (point), std::stod (point.substr (point.find (',') + 1)));
			}
		return lines;
	};
	// Lane centre 24, 24 pixels to full scale.
	auto yOf = [] (double value) { return 24. - value * 24.; };
	auto sample = [] (int64 frame) { return double (peakTestSample (frame, 0)) / 32768.; };

	PAudioImage::setInterpolateWaveforms (true);
	// 10 pixels a sample from frame 1000 at x 0: the middles at 5, 15, ...
	auto lines = polylines (AudioImageStyle::kSplines, 0.1);
	ASSERT_EQ (lines.size (), 1u);
	ASSERT_EQ (lines[0].size (), size_t (kPictureWidth + 1)) << "every column from left - 1 to right";
	EXPECT_EQ (lines[0].front ().first, -1.);
	auto at = [&] (int32 x) { return lines[0][size_t (x + 1)].second; };
	EXPECT_NEAR (at (5), yOf (sample (1000)), 1e-3);
	EXPECT_NEAR (at (15), yOf (sample (1001)), 1e-3);
	EXPECT_NEAR (at (10), yOf ((sample (1000) + sample (1001)) / 2.), 1e-3);
	EXPECT_NE (at (10), at (5)) << "no step between the samples";
	// 4 pixels a sample for 3: a line through the samples at their frames.
	lines = polylines (AudioImageStyle::kSplines, 0.75);
	ASSERT_EQ (lines.size (), 1u);
	for (const auto& [x, y] : lines[0])
		EXPECT_NEAR (y, yOf (sample (std::llround ((x + 10000.) * 0.75))), 1e-3) << x;
	// Steps: with the preference off, or without the style's leave.
	EXPECT_TRUE (polylines (AudioImageStyle::kCenterLine, 0.1).empty ());
	PAudioImage::setInterpolateWaveforms (false);
	EXPECT_TRUE (polylines (AudioImageStyle::kSplines, 0.1).empty ());
}

// A program that installed no painter draws no waveform: every drawing
// method answers false and leaves the bitmap as it was.
TEST_F (WaveformPictures, WithoutAPainterNothingIsDrawn)
{
	auto image = builtImage ("unpainted.tsta", 20000, 1);
	const URect rect (0, 0, kPictureWidth - 1, kPictureHeight);
	const auto pairs = swingingPairs (kPictureWidth, 1);
	const AudioImageStyle style = pictureStyle (AudioImageStyle::kCenterLine, 1.);
	AudioCrossfade region;
	region.imageA = region.imageB = image.get ();
	auto curve = pictureRamp (1., 0.);
	region.curveA = region.curveB = curve.get ();
	CmBuffer data;
	ASSERT_TRUE (image->computeDisplayData (0, 20000, kPictureWidth, data));
	IAudioImagePainter* before = PAudioImage::setPainter (nullptr);
	auto bitmap = uitest::filledBitmap (kPictureWidth, kPictureHeight, 0xFFFFFFFF);
	const uint64 blank = pictureHash (*bitmap);
	auto* port = new UOffscreen (bitmap.get ());
	EXPECT_FALSE (image->draw (*port, rect, 0, style, nullptr, 100., true));
	EXPECT_FALSE (image->drawFromPeakFile (*port, rect, 0, style, nullptr, 100.));
	EXPECT_FALSE (image->drawSamples (*port, rect, 0, style, nullptr, 0.5));
	EXPECT_FALSE (PAudioImage::drawPeaks (*port, rect, pairs.data (), kPictureWidth, 1, 0, style));
	EXPECT_FALSE (PAudioImage::drawCrossfadePeaks (*port, rect, region, pairs.data (), pairs.data (), 1, style));
	EXPECT_FALSE (drawCrossfade (*port, rect, region, style, 100.));
	EXPECT_FALSE (image->drawDisplayData (*port, data, rect, 0));
	image->drawPlaceholder (*port, rect, 0, true);
	port->release ();
	EXPECT_EQ (pictureHash (*bitmap), blank);
	PAudioImage::setPainter (before);
}
