#include "audio/clips/paudioimage.h"

#include "audio/clips/audioimageflags.h"
#include "audio/clips/iaudioimagepainter.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/updatehandler.h"
#include "objects/cmbuffer.h"
#include "model/context/iwarpcontext.h"
#include "model/math/minterpolator.h"
#include "transport/time/ttimedomain.h"
#include "transport/transport_testsupport.h"
#include "core/rect.h"
#include "ui/graphics/ubitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace audiotest;

namespace {

/** The height of column x's pair as a share of full scale (the line a
 * column of it draws spans half its positive and half its negative peak). */
double reachOf (const PAudioImage::DrawingRead& read, int32 x)
{
	return (read.pairs[size_t (x) * read.channels * 2] + read.pairs[size_t (x) * read.channels * 2 + 1]) / 2.;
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
	// height of the column read tells which source it came from.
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
		PAudioImage::DrawingRead read;
		ASSERT_EQ (image->readForDrawing (Rect (0, 0, 19, c.laneHeight), 3, 0, nullptr, c.framesPerPixel,
		                                  c.allowCoarse, false, read),
		           PAudioImage::kPeakColumns);
		ASSERT_EQ (read.columns, 20);
		EXPECT_EQ (read.firstColumn, 0);
		EXPECT_EQ (reachOf (read, 10) > 0.6, c.peakFile) << reachOf (read, 10);
	}
	// Contours read a column more on each side (one only at the start), the
	// envelope a run-in of up to 10 before and 10 after.
	const struct
	{
		uint32 flags;
		int32 first, columns, firstColumn;
	} reads[] = {
	    {AudioImageFlags::kOutline, 3, 22, 1},
	    {AudioImageFlags::kOutline, 0, 21, 0},
	    {AudioImageFlags::kEnvelope, 30, 40, 10},
	    {AudioImageFlags::kEnvelope, 4, 34, 4},
	    {AudioImageFlags::kEnvelope | AudioImageFlags::kOutline, 30, 42, 11},
	};
	for (const auto& r : reads)
	{
		PAudioImage::DrawingRead read;
		ASSERT_EQ (image->readForDrawing (Rect (0, 0, 19, 40), r.first, r.flags, nullptr, 300., true, false, read),
		           PAudioImage::kPeakColumns);
		EXPECT_EQ (read.columns, r.columns) << r.flags << " from " << r.first;
		EXPECT_EQ (read.firstColumn, r.firstColumn) << r.flags << " from " << r.first;
	}
	// Below a frame per pixel the sample view is drawn, or nothing without it.
	PAudioImage::DrawingRead read;
	EXPECT_EQ (image->readForDrawing (Rect (0, 0, 19, 40), 0, 0, nullptr, 0.5, true, false, read),
	           PAudioImage::kSampleView);
	EXPECT_EQ (image->readForDrawing (Rect (0, 0, 19, 40), 0, AudioImageFlags::kNoSampleView, nullptr, 0.5, false,
	                                  false, read),
	           PAudioImage::kNoDrawing)
	    << "no samples, and readImage answers false below a frame";
	EXPECT_EQ (image->readForDrawing (Rect (0, 0, 19, 40), 0, 0, nullptr, 0.5, true, true, read),
	           PAudioImage::kPeakColumns)
	    << "the peak file alone interpolates between its peaks";
	// The sample view's samples: from two frames before the first column.
	PAudioImage::SampleRead samples;
	ASSERT_TRUE (image->readSamplesForDrawing (100, 20, nullptr, 0.5, samples));
	EXPECT_EQ (samples.firstFrame, 48);
	EXPECT_EQ (samples.frames, 14);
	EXPECT_EQ (samples.channels, 1);
}

namespace {

/** Counts the drawings that reach it. */
struct CountingPainter : IAudioImagePainter
{
	int32 calls = 0;
	bool draw (PAudioImage&, UDrawDevice&, const URect&, int32, const AudioImageStyle&, IWarpContext*, double, bool,
	           bool) override
	{
		return ++calls > 0;
	}
	void drawPlaceholder (UDrawDevice&, const URect&, int32, bool) override { calls++; }
	bool drawPeaks (UDrawDevice&, const URect&, const float*, int32, int32, int32, const AudioImageStyle&) override
	{
		return ++calls > 0;
	}
	bool drawSamples (PAudioImage&, UDrawDevice&, const URect&, int32, const AudioImageStyle&, IWarpContext*,
	                  double) override
	{
		return ++calls > 0;
	}
	bool drawCrossfade (UDrawDevice&, const URect&, const AudioCrossfade&, const AudioImageStyle&, double) override
	{
		return ++calls > 0;
	}
	bool drawCrossfadePeaks (UDrawDevice&, const URect&, const AudioCrossfade&, const float*, const float*, int32,
	                         const AudioImageStyle&) override
	{
		return ++calls > 0;
	}
	bool drawPeaksWithPortPen (UDrawDevice&, const URect&, const float*, int32, int32, int32, uint32, double) override
	{
		return ++calls > 0;
	}
	bool drawDisplayData (UDrawDevice&, const CmBuffer&, const URect&, int32, float) override { return ++calls > 0; }
};

} // namespace

// The image reads; the painter draws. Without one (a program that installed
// none) the drawing methods draw nothing and say so; with one, each reaches
// it (those with a style are the editors' tests').
TEST_F (ImageTest, TheDrawingMethodsReachThePainterOrDrawNothing)
{
	auto image = builtImage ("painted.tsta", 20000);
	auto bitmap = adoptPtr (new UBitmap (UPoint (8, 8), 0));
	auto* device = new UOffscreen (bitmap.get ());
	const URect rect (0, 0, 7, 8);
	const float pairs[4] = {};
	CmBuffer data;
	const auto drawAll = [&] () {
		int32 drawn = 0;
		drawn += PAudioImage::drawPeaksWithPortPen (*device, rect, pairs, 2, 1, 0, 1, 1.);
		drawn += image->drawDisplayData (*device, data, rect, 0);
		image->drawPlaceholder (*device, rect, 0, false);
		return drawn;
	};
	IAudioImagePainter* before = PAudioImage::setPainter (nullptr);
	EXPECT_EQ (drawAll (), 0);
	CountingPainter counting;
	EXPECT_EQ (PAudioImage::setPainter (&counting), nullptr);
	EXPECT_EQ (drawAll (), 2);
	EXPECT_EQ (counting.calls, 3) << "the placeholder too";
	EXPECT_EQ (PAudioImage::setPainter (before), &counting);
	device->release ();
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
	PAudioImage::DrawingRead read;
	for (int32 i = 0; i < 5; i++)
		EXPECT_EQ (image->readForDrawing (Rect (0, 0, 399, 30), 0, 0, nullptr, 300., true, false, read),
		           PAudioImage::kPlaceholder);
	EXPECT_EQ (PAudioImage::countConstructionJobs (), 1) << "one job however often it is drawn";
	EXPECT_TRUE (image->isUnderConstruction ());
	EXPECT_TRUE (PAudioImage::isConstructionPaused ());
	EXPECT_FALSE (PAudioImage::drainConstruction ()) << "nothing is built while recording";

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
	ASSERT_EQ (image->readForDrawing (Rect (0, 0, 399, 30), 0, 0, nullptr, 300., true, false, read),
	           PAudioImage::kPeakColumns)
	    << "peaks, no placeholder";
	EXPECT_GT (reachOf (read, 100), 0.);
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
	PAudioImage::DrawingRead read;
	EXPECT_EQ (image->readForDrawing (Rect (0, 0, 299, 30), 0, 0, nullptr, 300., true, false, read),
	           PAudioImage::kErrorPlaceholder);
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
