// A one-hour stereo take's waveform drawn from its peak file into a
// 1,600-pixel view at five zooms (the whole take, then closer down to a
// peak per pixel), by the waveform image (reading its peak file or its
// overview, column lines through the line batch), against a plain Cairo
// loop over the same peaks held in memory: per column the maxima of its
// peaks, one vertical line per column and lane, one stroke. Ratio: the
// image's time over Cairo's. The image reads, the editors' painter draws.
#include "audio/clips/paudioimage.h"
#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "editors/timeviews/audioimagestyle.h"
#include "editors/timeviews/paudioimagepainter.h"
#include "optimaudio/staticintfloatconverter.h"
#include "storage/fnpath.h"
#include "ui/graphics/ubitmap.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kWidth = 1600;
constexpr int32 kHeight = 120;
constexpr int32 kChannels = 2;
constexpr int64 kFrames = int64 (48000) * 3600;
/** Frames per pixel: the whole hour, then closer. */
constexpr double kZooms[] = {double (kFrames) / kWidth, 16384., 4096., 1024., 256.};

struct Take
{
	IPtr<audiotest::MemoryAudioStream> stream;
	IPtr<AudioImageFile> peaks;
	IPtr<PAudioImage> image;
	std::vector<PeakPair> pairs; ///< the peak file's pairs, for the peer

	Take ()
	{
		StaticIntFloatConverter::init ();
		// The program's painter, as its start-up installs it.
		PAudioImage::setPainter (&PAudioImagePainter::instance ());
		stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, kChannels, 16)));
		stream->frames = kFrames;
		const std::string name = (std::filesystem::temp_directory_path () / "vd-waveform-bench.peak").string ();
		auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
		{
			// The hour as the recorder hands it over, a second at a time: a
			// tone whose level swells and falls.
			auto writing = adoptPtr (new AudioImageFile (stream.get (), path.get (), false));
			AudioImageWriter* writer = writing->createRecordingWriter ();
			std::vector<float> block (48000 * kChannels);
			for (int64 at = 0; at < kFrames; at += 48000)
			{
				const double level = 0.1 + 0.8 * std::fabs (std::sin (double (at) / 48000. * 0.05));
				for (int32 f = 0; f < 48000; f++)
					for (int32 c = 0; c < kChannels; c++)
						block[size_t (f * kChannels + c)] = float (level * std::sin (f * (0.01 + 0.005 * c)));
				writer->addSamples (block.data (), 48000);
			}
			writer->finish ();
			writer->release ();
		}
		peaks = adoptPtr (new AudioImageFile (stream.get (), path.get (), true));
		image = adoptPtr (new PAudioImage (stream.get (), peaks.get ()));
		auto reader = adoptPtr (peaks->createFileAccessor ());
		pairs.resize (size_t (peaks->getPairCount ()));
		for (int64 i = 0; reader && i < int64 (pairs.size ()); i++)
			reader->getPeak (i, pairs[size_t (i)]);
	}
	~Take () { StaticIntFloatConverter::exit (); }
};

Take& take ()
{
	static Take t;
	return t;
}

AudioImageStyle benchStyle ()
{
	AudioImageStyle style (AudioImageStyle::kCenterLine | AudioImageStyle::kBody, 1.);
	style.waveformPen = UPen (UColor (0xFF203040));
	return style;
}

void BM_ImageDrawsTheHour (benchmark::State& state)
{
	Take& t = take ();
	const double zoom = kZooms[state.range (0)];
	auto bitmap = adoptPtr (new UBitmap (UPoint (kWidth, kHeight), 0));
	auto* device = new UOffscreen (bitmap.get ());
	const AudioImageStyle style = benchStyle ();
	int32 first = 0;
	for (auto _ : state)
	{
		// Scrolled a little each time, as a view being played through.
		first = (first + 37) % std::max (1, int32 (double (kFrames) / zoom) - kWidth + 1);
		benchmark::DoNotOptimize (t.image->draw (*device, URect (0, 0, kWidth - 1, kHeight), first, style, nullptr, zoom, true));
	}
	device->release ();
}

void BM_CairoDrawsTheHour (benchmark::State& state)
{
	Take& t = take ();
	const double zoom = kZooms[state.range (0)];
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	cairo_set_line_width (cr, 1.);
	const int64 blocks = int64 (t.pairs.size ()) / kChannels;
	const double lane = double (kHeight) / kChannels;
	int32 first = 0;
	for (auto _ : state)
	{
		first = (first + 37) % std::max (1, int32 (double (kFrames) / zoom) - kWidth + 1);
		cairo_set_source_rgb (cr, 0.12, 0.19, 0.25);
		for (int32 c = 0; c < kChannels; c++)
		{
			const double centre = lane * c + lane / 2;
			cairo_move_to (cr, 0, centre + 0.5);
			cairo_line_to (cr, kWidth, centre + 0.5);
		}
		for (int32 x = 0; x < kWidth; x++)
		{
			const int64 from = int64 (std::llround ((first + x) * zoom / 256.));
			const int64 to = std::max (from + 1, int64 (std::llround ((first + x + 1) * zoom / 256.)));
			for (int32 c = 0; c < kChannels; c++)
			{
				float high = 0, low = 0;
				for (int64 b = from; b < std::min (to, blocks); b++)
				{
					high = std::max (high, t.pairs[size_t (b * kChannels + c)].positive);
					low = std::max (low, t.pairs[size_t (b * kChannels + c)].negative);
				}
				if (high == 0 && low == 0)
					continue;
				const double centre = lane * c + lane / 2;
				cairo_move_to (cr, x + 0.5, std::floor (centre - high * lane / 2));
				cairo_line_to (cr, x + 0.5, std::floor (centre + low * lane / 2) + 1);
			}
		}
		cairo_stroke (cr);
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
}

} // namespace

BENCHMARK (BM_ImageDrawsTheHour)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CairoDrawsTheHour)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
