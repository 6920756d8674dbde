#include "audio/clips/paudioimage.h"

#include "audio/clips/audioimagestyle.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/updatehandler.h"
#include "model/context/iwarpcontext.h"
#include "model/math/minterpolator.h"
#include "transport/time/ttimedomain.h"
#include "transport/transport_testsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace audiotest;

namespace {

constexpr uint32 kInk = 0xFFFF0000;  // waveform pen
constexpr uint32 kPaper = 0xFFFFFFFF; // background

/** A white ARGB32 bitmap with an offscreen device on it. */
struct Canvas
{
	IPtr<UBitmap> bitmap;
	UOffscreen* device;
	Canvas (int32 w, int32 h) : bitmap (uitest::filledBitmap (w, h, kPaper)), device (new UOffscreen (bitmap.get ())) {}
	~Canvas () { device->release (); }
	uint32 at (int32 x, int32 y) const { return uitest::pixelAt (*bitmap, x, y); }
	/** The rows of column x in the ink, as [top, bottom] (-1, -1 for none). */
	std::pair<int32, int32> inkRows (int32 x) const
	{
		int32 top = -1, bottom = -1;
		for (int32 y = 0; y < bitmap->getHeight (); y++)
			if (at (x, y) == kInk)
			{
				if (top < 0)
					top = y;
				bottom = y;
			}
		return {top, bottom};
	}
};

AudioImageStyle inkStyle (uint32 flags, double gain = 1.)
{
	AudioImageStyle style (flags, gain);
	style.waveformPen = UPen (UColor (kInk));
	style.outlinePen = UPen (UColor (kInk));
	style.zeroLineColor = UColor (0xFF00FF00);
	return style;
}

/** Every byte of the peak file's pairs set to one value. */
void fillPairs (const FPath& peakFile, float value)
{
	String native;
	peakFile.getFullPath (native);
	native.toMultiByte (65001);
	std::fstream file (native.text8 (), std::ios::in | std::ios::out | std::ios::binary);
	file.seekg (0, std::ios::end);
	const auto size = int64 (file.tellg ());
	file.seekp (kPeakHeaderSize);
	for (int64 at = kPeakHeaderSize; at + 4 <= size; at += 4)
		file.write (reinterpret_cast<const char*> (&value), 4);
}

struct ImageTest : ::testing::Test
{
	PeakScope scope;
	transporttest::Rig rig;

	ImageTest () { PAudioImage::stopConstructorThread (); }
	~ImageTest () override
	{
		PAudioImage::stopConstructorThread ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}

	/** A mono image whose stored peak file is built. */
	IPtr<PAudioImage> builtImage (const char* name, int64 frames, int32 channels = 1)
	{
		auto file = writePeakTestFile (pathAt (scope.folder.file (name)).get (), frames, channels);
		auto peak = pathAt (scope.folder.file (std::string (name) + ".peak"));
		auto image = adoptPtr (new PAudioImage (file.get (), peak.get ()));
		EXPECT_TRUE (image->buildIfNeeded ());
		return image;
	}
};

} // namespace

TEST_F (ImageTest, TheZoomAndTheLaneHeightChooseSamplesOrThePeakFile)
{
	// The peak file says 0.9 everywhere; the samples reach about 0.3: the
	// height of the drawn column tells which source was read.
	auto image = builtImage ("source.tsta", 200000);
	fillPairs (*image->getPeakFile ()->getStoredPath (), 0.9f);
	const struct
	{
		double framesPerPixel;
		int32 laneHeight;
		bool allowCoarse;
		bool peakFile;
	} cases[] = {
	    {256., 100, false, true}, {255.9, 100, false, false}, {46., 12, true, true},  {45., 12, true, false},
	    {86., 16, true, true},    {85., 16, true, false},     {100., 20, true, true}, {80., 20, true, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.framesPerPixel) + " at " + std::to_string (c.laneHeight));
		Canvas canvas (20, c.laneHeight);
		ASSERT_TRUE (image->draw (*canvas.device, URect (0, 0, 19, c.laneHeight), 3, inkStyle (0), nullptr,
		                          c.framesPerPixel, c.allowCoarse));
		const auto [top, bottom] = canvas.inkRows (10);
		ASSERT_GE (top, 0);
		const double reach = double (bottom - top + 1) / c.laneHeight;
		EXPECT_EQ (reach > 0.6, c.peakFile) << reach;
	}
	// Below a frame per pixel the sample view is drawn, or nothing without it.
	Canvas canvas (20, 40);
	EXPECT_TRUE (image->draw (*canvas.device, URect (0, 0, 19, 40), 0, inkStyle (0), nullptr, 0.5, true));
	EXPECT_FALSE (image->draw (*canvas.device, URect (0, 0, 19, 40), 0, inkStyle (AudioImageStyle::kNoSampleView),
	                           nullptr, 0.5, false)) << "no samples, and readImage answers false below a frame";
	EXPECT_TRUE (image->drawFromPeakFile (*canvas.device, URect (0, 0, 19, 40), 0, inkStyle (0), nullptr, 0.5))
	    << "the peak file alone interpolates between its peaks";
}

TEST_F (ImageTest, ScrolledScansKeepTheColumnsTheyHadAndReadTheRest)
{
	// Columns kept from the last scan at the zoom equal a fresh scan's, on
	// either side of the kept range, past it and at another zoom.
	auto kept = builtImage ("kept.tsta", 60000, 2);
	int n = 0;
	const struct
	{
		int32 first, count;
		double framesPerPixel;
	} scans[] = {{100, 400, 30.}, {300, 400, 30.}, {50, 300, 30.}, {40, 700, 30.}, {5000, 20, 30.}, {300, 400, 31.5}};
	for (const auto& scan : scans)
	{
		SCOPED_TRACE (std::to_string (scan.first) + " + " + std::to_string (scan.count));
		std::vector<float> a (size_t (scan.count) * 4, -1.f), b (a.size (), -2.f);
		ASSERT_TRUE (kept->scanSamples (a.data (), scan.first, scan.count, nullptr, scan.framesPerPixel));
		auto other = builtImage (("fresh" + std::to_string (n++) + ".tsta").c_str (), 60000, 2);
		ASSERT_TRUE (other->scanSamples (b.data (), scan.first, scan.count, nullptr, scan.framesPerPixel));
		EXPECT_EQ (a, b);
	}
}

TEST_F (ImageTest, PeakColumnsTakeTheirBlocksAndInterpolateAtTheLastPeak)
{
	auto image = builtImage ("columns.tsta", 256 * 40, 2);
	const auto expected = expectedPeaks (256 * 40, 2);
	// One block per column: each column is its block's pair.
	std::vector<float> pairs (10 * 2 * 2);
	ASSERT_TRUE (image->readPeakFile (pairs.data (), 5, 10, nullptr, 256.));
	for (int32 x = 0; x < 10; x++)
		for (int32 c = 0; c < 2; c++)
		{
			EXPECT_FLOAT_EQ (pairs[size_t (x * 2 + c) * 2], expected[size_t ((5 + x) * 2 + c)].positive);
			EXPECT_FLOAT_EQ (pairs[size_t (x * 2 + c) * 2 + 1], expected[size_t ((5 + x) * 2 + c)].negative);
		}
	// Four blocks per column: their maxima.
	ASSERT_TRUE (image->readPeakFile (pairs.data (), 2, 3, nullptr, 1024.));
	float high = 0;
	for (int32 b = 8; b < 12; b++)
		high = std::max (high, expected[size_t (b * 2)].positive);
	EXPECT_FLOAT_EQ (pairs[4 * 0 + 0 + 0], expected[16].positive >= 0 ? pairs[0] : 0); // column 0 read
	EXPECT_FLOAT_EQ (pairs[0], high);
	// Closer than a peak at the last block: that peak again, never past it.
	ASSERT_TRUE (image->readPeakFile (pairs.data (), 39 * 2, 2, nullptr, 128.));
	EXPECT_FLOAT_EQ (pairs[0], expected[39 * 2].positive);
	EXPECT_FLOAT_EQ (pairs[4], expected[39 * 2].positive);
	// Columns past the stored peaks are silent.
	ASSERT_TRUE (image->readPeakFile (pairs.data (), 45, 2, nullptr, 256.));
	EXPECT_EQ (pairs[0], 0.f);
	EXPECT_EQ (pairs[1], 0.f);
}

namespace {

/** Column 0 of a 10-frame zoom takes the whole file: every position from
 * 10 frames on maps to the file's end. */
class WholeFileWarp : public FObject, public IWarpContext
{
public:
	explicit WholeFileWarp (double frames) : frames (frames) {}
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	double warp (double position) override { return position / frames * 10.; }
	double unwarp (double position) override { return std::min (position / 10., 1.) * frames; }
	void setDomain (const TTimeDomain&) override {}
	void getDomain (TTimeDomain& domain) override { domain = TTimeDomain (TTimeDomain::kSamples, 44100.); }

private:
	double frames;
};

} // namespace

// A warp map giving one column the whole file: the scan reads it in
// chunks (never in one buffer of its frames) and still finds a peak far
// past the first chunk; the plain zoom keeps its columns to their frames.
TEST_F (ImageTest, AColumnOverTheWholeFileIsScannedInChunks)
{
	constexpr int64 kFrames = 200000;
	auto path = pathAt (scope.folder.file ("spike.tsta"));
	{
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (44100.f);
		std::vector<int16> samples (size_t (kFrames), 0);
		samples[150000] = 29491; // 0.9, far past any chunk of the first column
		samples[25] = -3277;     // -0.1 in the third column of the plain zoom
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		stream->write (int32 (kFrames), samples.data ());
		stream->close ();
		stream->release ();
	}
	auto file = adoptPtr (new AudioFile (path.get ()));
	auto peak = pathAt (scope.folder.file ("spike.tsta.peak"));
	auto image = adoptPtr (new PAudioImage (file.get (), peak.get ()));
	ASSERT_TRUE (image->buildIfNeeded ());

	float plain[6] = {};
	ASSERT_TRUE (image->readImage (plain, 0, 3, nullptr, false, 10.));
	EXPECT_EQ (plain[0] + plain[1] + plain[2] + plain[3], 0.f);
	EXPECT_NEAR (plain[5], 0.1f, 1e-3) << "the negative peak's magnitude";

	auto warp = adoptPtr (new WholeFileWarp (double (kFrames)));
	float warped[6] = {};
	ASSERT_TRUE (image->readImage (warped, 0, 3, warp.get (), false, 10.));
	EXPECT_NEAR (warped[0], 0.9f, 1e-3) << "the first column holds the whole file's peak";
	EXPECT_NEAR (warped[1], 0.1f, 1e-3);
	EXPECT_EQ (warped[2] + warped[3] + warped[4] + warped[5], 0.f) << "past the file's end: silence";
}

TEST_F (ImageTest, OneBuildPerImageShowsThePlaceholderAndWaitsForTheRecording)
{
	// Recording when the builder is made: it is paused at once.
	ASSERT_TRUE (rig.transport->punchIn (1.));
	auto file = writePeakTestFile (pathAt (scope.folder.file ("late.tsta")).get (), 100000, 1);
	auto peak = pathAt (scope.folder.file ("late.peak"));
	auto image = adoptPtr (new PAudioImage (file.get (), peak.get ()));
	EXPECT_FALSE (image->isComplete ());
	Canvas canvas (400, 30);
	for (int32 i = 0; i < 5; i++)
		EXPECT_TRUE (image->draw (*canvas.device, URect (0, 0, 399, 30), 0, inkStyle (0), nullptr, 300., true))
		    << "the placeholder counts as drawn";
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 1) << "one job however often it is drawn";
	EXPECT_TRUE (image->isUnderConstruction ());
	EXPECT_TRUE (PAudioImage::isConstructionPaused ());
	EXPECT_FALSE (PAudioImage::drainConstruction ()) << "nothing is built while recording";
	bool text = false;
	for (int32 x = 0; x < 400 && !text; x++)
		for (int32 y = 0; y < 30 && !text; y++)
			text = canvas.at (x, y) != kPaper && canvas.at (x, y) != kInk;
	EXPECT_TRUE (text) << "the placeholder's text is drawn";

	// The drop of a queued job clears its mark: the next prepare queues again.
	image->cancelConstruction ();
	EXPECT_FALSE (image->isUnderConstruction ());
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 0);
	EXPECT_FALSE (image->prepare ());
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 1);

	// The recording stops: the builder resumes, the image is complete and
	// its dependents hear of it through a deferred change.
	ASSERT_TRUE (rig.transport->punchOut (2.));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (PAudioImage::isConstructionPaused ());
	ASSERT_TRUE (PAudioImage::drainConstruction ());
	EXPECT_TRUE (image->isComplete ());
	EXPECT_TRUE (image->prepare ());
	Canvas drawn (400, 30);
	ASSERT_TRUE (image->draw (*drawn.device, URect (0, 0, 399, 30), 0, inkStyle (0), nullptr, 300., true));
	EXPECT_GE (drawn.inkRows (100).first, 0) << "peaks, no placeholder";
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 0);
}

TEST_F (ImageTest, AFailedBuildShowsTheErrorFromThenOn)
{
	// Audio claiming twice the frames it holds: the build ends early and fails.
	struct ShortStream : MemoryAudioStream
	{
		using MemoryAudioStream::MemoryAudioStream;
		int64 getFrameCount () override { return frames * 2; }
	};
	auto stream = adoptPtr (new ShortStream (streamFormat (44100.f, 1, 16), 50000));
	auto image = adoptPtr (new PAudioImage (stream.get (), static_cast<FNPath*> (nullptr)));
	EXPECT_FALSE (image->prepare ());
	ASSERT_TRUE (PAudioImage::drainConstruction ());
	EXPECT_FALSE (image->isComplete ());
	EXPECT_TRUE (image->getPeakFile ()->getFlags () & AudioImageFile::kBuildFailed);
	EXPECT_FALSE (image->prepare ()) << "no new build for a failed peak file";
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 0);
	Canvas canvas (300, 30);
	EXPECT_TRUE (image->draw (*canvas.device, URect (0, 0, 299, 30), 0, inkStyle (0), nullptr, 300., true));
	EXPECT_EQ (canvas.inkRows (50).first, -1) << "a text, not a waveform";
	bool text = false;
	for (int32 x = 0; x < 300 && !text; x++)
		for (int32 y = 0; y < 30 && !text; y++)
			text = canvas.at (x, y) != kPaper;
	EXPECT_TRUE (text);
}

TEST_F (ImageTest, LivePeaksDrawWhatIsWrittenAndCompleteTheFileOnClose)
{
	auto file = writePeakTestFile (pathAt (scope.folder.file ("take.tsta")).get (), 0, 1);
	auto peak = pathAt (scope.folder.file ("take.peak"));
	auto image = adoptPtr (new PAudioImage (file.get (), peak.get ()));
	ASSERT_TRUE (image->openWriter ());
	EXPECT_FALSE (image->openWriter ()) << "one writer";
	std::vector<float> block (256 * 8, 0.5f);
	ASSERT_TRUE (image->getWriter ()->addSamples (block.data (), 256 * 8));
	EXPECT_EQ (image->getLiveFrameCount (), 256 * 8);
	std::vector<float> pairs (20 * 2);
	ASSERT_TRUE (image->readPeaks (0, 20, false, pairs.data (), nullptr, 256.));
	EXPECT_FLOAT_EQ (pairs[7 * 2], 0.5f) << "written so far";
	EXPECT_EQ (pairs[12 * 2], 0.f) << "the waveform ends where the peaks end";
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 0) << "a recorded file is never built meanwhile";
	EXPECT_TRUE (image->closeWriter (false));
	EXPECT_FALSE (image->closeWriter (false)) << "no writer left";
}

TEST (WaveformDrawing, LanesLevelsAndVolumeAsTheEdgeCases)
{
	// One mono column of full scale in a 100-pixel lane, and a silent one.
	std::vector<float> pairs = {1.f, 1.f, 0.f, 0.f, 0.5f, 0.5f};
	{
		Canvas canvas (3, 100);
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
		Canvas canvas (3, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 2, 100), pairs.data (), 3, 1, 0, style);
		EXPECT_EQ (canvas.inkRows (0), std::make_pair (25, 75));
	}
	{
		// Three channels in 100 pixels: lanes of 33, the last row in none.
		std::vector<float> three = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
		Canvas canvas (1, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 0, 100), three.data (), 1, 3, 0, inkStyle (0));
		EXPECT_EQ (canvas.at (0, 0), kInk);
		EXPECT_EQ (canvas.at (0, 98), kInk);
		EXPECT_EQ (canvas.at (0, 99), kPaper);
	}
	{
		// A loud first channel stays in its lane: the second, silent, keeps
		// its rows.
		std::vector<float> two = {1.f, 1.f, 0.f, 0.f};
		Canvas canvas (1, 100);
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 0, 100), two.data (), 1, 2, 0, inkStyle (0, 3.));
		EXPECT_EQ (canvas.inkRows (0), std::make_pair (0, 49));
	}
	// Half-level lines: 25 pixels from the centre at gain 1; on the lane's
	// edges (not drawn) at gain 2.
	for (const auto& [gain, drawn] : {std::pair (1., true), std::pair (2., false)})
	{
		Canvas canvas (4, 100);
		AudioImageStyle style = inkStyle (AudioImageStyle::kHalfLevelLines, gain);
		style.halfLevelColorIndex = 0;
		PAudioImage::drawPeaks (*canvas.device, URect (0, 0, 3, 100), nullptr, 0, 1, 0, style);
		EXPECT_EQ (canvas.at (1, 25) == 0xFF000000, drawn) << gain;
		EXPECT_EQ (canvas.at (1, 75) == 0xFF000000, drawn) << gain;
	}
}

TEST (WaveformDrawing, CrossfadesCombineThePairsByTheirFades)
{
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
		Canvas canvas (3, 100);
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
