// An editor of 64 audio tracks, each a one-minute take, zoomed and
// scrolled: the event time view draws every row through the audio event
// image (frame, background, name and the clip's waveform from its peak
// file) into a 1,600 x 2,560 offscreen at four zooms, scrolled on each
// drawing, against Cairo drawing the same rectangles and, per column, the
// maxima of the same peaks held in memory (and, at the closest zoom, where
// the view draws the samples, the same columns' sample maxima). Ratio: the
// view's time over Cairo's.
#include "core/iptr.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/paudioeventimage.h"
#include "editors/timeviews/pveloraeventimagescheme.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "optimaudio/staticintfloatconverter.h"
#include "storage/fnpath.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// All benchmarks here share one project, made on the first call of project(): it writes a WAV
// take, lays it on every track, builds the peaks and copies them, with the sample maxima, into
// memory for the Cairo peers. Each timed loop then moves the start by the same step and redraws
// all rows. The view finds its rectangles through the time scale and its row list, while the peers
// compute the same geometry from the constants, so a change to the row layout has to be made in
// both.
constexpr int kTracks = 64;
constexpr int kRow = 40;
constexpr int kWidth = 1600;
constexpr int kHeight = kTracks * kRow;
constexpr double kSeconds = 60.;
constexpr double kRate = 48000.;
/** Pixels per second: the whole take in the view, then closer. */
constexpr double kZooms[] = {kWidth / kSeconds, 100., 400., 1600.};

// Widens each char to one char16_t without decoding, which leaves ASCII text as it is. The caller
// gets an owned reference.
IPtr<FNPath> pathOf (const std::string& s, int16 kind = FPath::kFile)
{
	return adoptPtr (new FNPath (std::u16string (s.begin (), s.end ()).c_str (), kind));
}

// A view whose row number is simply the position of a context in rows, which serves as both the
// context index and the vertical place. The pointers in rows are not owned, so the contexts have
// to outlive the view.
class BenchAudioRows : public MTimeView
{
public:
	explicit BenchAudioRows (PTimeScale* scale) : MTimeView (URect (0, 0, kWidth, kHeight))
	{
		setTimeScale (scale);
		setEventImage (new PAudioEventImage (this));
	}
	// Detaches the view from the time scale, which the view's owner holds separately.
	~BenchAudioRows () override { setTimeScale (nullptr); }

	std::vector<MEditContext*> rows;
	double pixelsPerSecond = kZooms[0];
	double scroll = 0; ///< seconds at the view's left edge

	int32 countViewContexts () const override { return int32 (rows.size ()); }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	// Finds the row by a linear search and leaves out untouched when the context is not in the
	// list. Left and right come from the time scale, so they move with zoom and scroll and may lie
	// outside the view. One pixel stays free above and below: row 2 spans 81 to 119 within its
	// band of 80 to 120.
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		const auto found = std::find (rows.begin (), rows.end (), context);
		if (found == rows.end ())
			return false;
		const int32 row = int32 (found - rows.begin ());
		int32 left = 0, right = 0;
		getTimeScale ()->timeToPixel (TTime (secondsDomain, context->getGlobalStart (event)), left);
		getTimeScale ()->timeToPixel (TTime (secondsDomain, context->getGlobalEnd (event)), right);
		out = URect (left, row * kRow + 1, right, row * kRow + kRow - 1);
		return true;
	}
	bool getViewContextRect (int32 index, URect& out) const override
	{
		out = URect (0, index * kRow, kWidth, index * kRow + kRow);
		return true;
	}
};

// Members are destroyed in reverse order, so the view goes before the scale and the contexts it
// points to, and the root goes last. Keep this order when adding fields.
struct BenchProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<IPtr<MEditContext>> contexts;
	IPtr<PTimeScale> scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	IPtr<BenchAudioRows> view;
	std::vector<PeakPair> peaks; ///< the take's peaks, for the peer
	/** The take's sample maxima per column at the closest zoom, for the peer
	 * that draws the picture the view draws there (it scans the samples). */
	std::vector<float> columnHigh, columnLow;

	BenchProject ()
	{
		StaticIntFloatConverter::init ();
		registerWaveFileHandler ();
		// A fixed folder under the system's temporary directory. Creating "Peak" also creates its
		// parent, where the take is written, and the peak folder is set before any clip builds its
		// image.
		const auto folder = std::filesystem::temp_directory_path () / "vd-audiotracks-bench";
		std::filesystem::create_directories (folder / "Peak");
		setPeakWorkingFolder (pathOf ((folder / "Peak").string (), FPath::kFolder).get ());
		const std::string name = (folder / "take.wav").string ();
		{
			auto file = adoptPtr (new AudioFile (pathOf (name).get (), true));
			file->setChannelCount (1);
			file->setSampleSize (16);
			file->setSampleRate (float (kRate));
			AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
			std::vector<int16> block (48000);
			// 48,000 frames at 1,600 pixels per second give 30 frames a column. The take's
			// 2,880,000 frames fill 96,000 columns, and the extra entry leaves room for rounding.
			const int64 perColumn = int64 (kRate / kZooms[3]);
			columnHigh.assign (size_t (kSeconds * kRate / double (perColumn)) + 1, 0.f);
			columnLow.assign (columnHigh.size (), 0.f);
			int64 frame = 0;
			for (int second = 0; second < int (kSeconds); second++)
			{
				// The level changes each second between 0.1 and 0.9, so the waveform differs along
				// the take. The largest sample is about 28,800, which fits in an int16.
				const double level = 0.1 + 0.8 * std::fabs (std::sin (second * 0.3));
				for (int i = 0; i < 48000; i++)
				{
					block[size_t (i)] = int16 (32000. * level * std::sin (i * 0.05));
					const float value = float (block[size_t (i)]) / 32768.f;
					// The frame counter runs on across the seconds, so columns are counted from
					// the start of the take and not of the block.
					const size_t column = size_t (frame++ / perColumn);
					columnHigh[column] = std::max (columnHigh[column], value);
					// The low side is kept as a positive size: a sample of -16384 gives 0.5. A
					// column without negative samples stays at 0.
					columnLow[column] = std::max (columnLow[column], -value);
				}
				stream->write (48000, block.data ());
			}
			// The stream is closed and released, and the file reference dropped with the block,
			// before the clips below open the same path.
			stream->close ();
			stream->release ();
		}
		root->setLength (kSeconds + 10.);
		for (int t = 0; t < kTracks; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			// Each track gets its own clip object, though all refer to the one file.
			auto clip = adoptPtr (new PAudioClip (pathOf (name).get ()));
			if (PAudioImage* image = clip->getWaveformImage (true))
				image->buildIfNeeded ();
			auto* event = new MAudioEvent (clip.get ());
			event->setNodeName (u"Take");
			event->setStart (0);
			// The length is given in frames, 60 * 48,000 = 2,880,000, while the view asks the
			// context for seconds.
			event->setLength (kSeconds * kRate);
			track->getChildNode ()->insertChild (event);
			contexts.push_back (IPtr<MEditContext>::adopt (root->createEditContext (track, false)));
			// All tracks play the same take, so the first one's peaks serve for every row. They
			// are read after buildIfNeeded above. If there is no image or no reader, peaks stays
			// empty and the peer draws only a flat centre line.
			if (t == 0)
				if (PAudioImage* image = clip->getWaveformImage (false))
					if (auto reader = adoptPtr (image->getPeakFile ()->createFileAccessor ()))
					{
						peaks.resize (size_t (image->getPeakFile ()->getPairCount ()));
						for (size_t i = 0; i < peaks.size (); i++)
							reader->getPeak (int64 (i), peaks[i]);
					}
		}
		scale->setEnd (TTime (secondsDomain, kSeconds + 10.));
		view = IPtr<BenchAudioRows>::adopt (new BenchAudioRows (scale.get ()));
		// Both lists are filled in the same order, so the row number agrees with the order in
		// which the view received its contexts.
		for (auto& context : contexts)
		{
			view->addContext (context.get ());
			view->rows.push_back (context.get ());
		}
		setEventImageScheme (new PVeloraEventImageScheme);
	}
	// Undoes the process-wide settings made in the constructor. The object is a function's static,
	// so this runs at program exit, and the body runs before the members are destroyed.
	~BenchProject ()
	{
		setEventImageScheme (nullptr);
		setPeakWorkingFolder (nullptr);
		StaticIntFloatConverter::exit ();
	}
};

// The setup is costly and happens once, on the first call. The benchmarks call this ahead of their
// timed loops, so it is not measured.
BenchProject& project ()
{
	static BenchProject made;
	return made;
}

void BM_AudioTrackViewsZoomAndScroll (benchmark::State& state)
{
	BenchProject& p = project ();
	const double pps = kZooms[state.range (0)];
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	p.view->setDrawDevice (device.get ());
	p.scale->setUnitsPerPixel (1. / pps);
	// The seconds the start can move while the view stays filled. At 100 pixels per second 16
	// seconds are visible, which leaves 44; at the first zoom the whole take fits and nothing is
	// left, up to rounding.
	const double span = std::max (0., kSeconds - kWidth / pps);
	double at = 0;
	const URect area (0, 0, kWidth, kHeight);
	for (auto _ : state)
	{
		// Each drawing moves on by 0.37 seconds, 37 pixels at the second zoom, and wraps at span.
		// The peers use the same step, so they draw the same positions.
		at = span > 0 ? std::fmod (at + 0.37, span) : 0;
		// Must precede drawEvents, since getEventRect reads the scale.
		p.scale->setStart (TTime (secondsDomain, at));
		UDrawPort port (p.view.get ());
		p.view->drawEvents (port, area);
	}
	// The view outlives this function, but the bitmap and device do not, so they are detached
	// here.
	p.view->setDrawDevice (nullptr);
}
// The argument is an index into kZooms, so the range has to stay within its four entries.
BENCHMARK (BM_AudioTrackViewsZoomAndScroll)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

void BM_CairoTrackRowsZoomAndScroll (benchmark::State& state)
{
	BenchProject& p = project ();
	const double pps = kZooms[state.range (0)];
	const double framesPerPixel = kRate / pps;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	const double span = std::max (0., kSeconds - kWidth / pps);
	const int64 blocks = int64 (p.peaks.size ());
	double at = 0;
	for (auto _ : state)
	{
		at = span > 0 ? std::fmod (at + 0.37, span) : 0;
		cairo_t* cr = cairo_create (surface);
		cairo_set_line_width (cr, 1.);
		const double left = -at * pps;
		// With at kept below span the take covers the full width, so the frame runs from 0 to
		// 1600.
		const double right = std::min (double (kWidth), (kSeconds - at) * pps);
		for (int t = 0; t < kTracks; t++)
		{
			const double top = t * kRow + 1, bottom = t * kRow + kRow - 1;
			cairo_set_source_rgb (cr, 0.17, 0.29, 0.41);
			// The half-pixel offsets centre the one-pixel line on whole pixels, which keeps it
			// sharp. The fill below is inset by one pixel and so stays inside the frame.
			cairo_rectangle (cr, std::max (left, 0.) + 0.5, top + 0.5, right - std::max (left, 0.) - 1, bottom - top - 1);
			cairo_stroke (cr);
			cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
			cairo_rectangle (cr, std::max (left, 0.) + 1, top + 1, right - std::max (left, 0.) - 2, bottom - top - 2);
			cairo_fill (cr);
			cairo_set_source_rgb (cr, 0.05, 0.08, 0.11);
			const double centre = (top + bottom) / 2, half = (bottom - top) / 2 - 1;
			for (int x = 0; x < int (right); x++)
			{
				const double frame = (at * pps + x) * framesPerPixel;
				const int64 from = int64 (frame / 256.);
				// A column takes at least one block even when it is narrower than 256 frames. At
				// the first zoom a column spans 1,800 frames and column 0 reads blocks 0 to 6; at
				// 400 pixels per second it spans 120, and column 1 reads block 0 alone.
				const int64 to = std::max (from + 1, int64 ((frame + framesPerPixel) / 256.));
				float high = 0, low = 0;
				// The clamp to blocks keeps the last columns from reading past the end of the
				// peaks.
				for (int64 b = from; b < std::min (to, blocks); b++)
				{
					high = std::max (high, p.peaks[size_t (b)].positive);
					low = std::max (low, p.peaks[size_t (b)].negative);
				}
				cairo_move_to (cr, x + 0.5, std::floor (centre - high * half));
				// The added pixel keeps silence visible: in row 0 the centre is 20, and zero peaks
				// draw from 20 to 21.
				cairo_line_to (cr, x + 0.5, std::floor (centre + low * half) + 1);
			}
			// The columns gather in one path and are stroked once per row.
			cairo_stroke (cr);
		}
		cairo_destroy (cr);
		cairo_surface_flush (surface);
	}
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_CairoTrackRowsZoomAndScroll)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// At the closest zoom (30 frames a column, below the peak file's 256-frame
// blocks) the view draws each column's sample maxima, a finer picture than
// the peaks give: Cairo drawing the same rectangles and those maxima, held
// in memory, is the peer that draws what the view draws there.
void BM_CairoTrackRowsFromSamplesScrolled (benchmark::State& state)
{
	BenchProject& p = project ();
	const double pps = kZooms[3];
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	const double span = std::max (0., kSeconds - kWidth / pps);
	const int64 columns = int64 (p.columnHigh.size ());
	double at = 0;
	for (auto _ : state)
	{
		at = span > 0 ? std::fmod (at + 0.37, span) : 0;
		cairo_t* cr = cairo_create (surface);
		cairo_set_line_width (cr, 1.);
		// Rounds the scroll to a whole column so that the stored maxima can be used unchanged:
		// 0.37 seconds is column 592, which starts at frame 17,760.
		const int64 firstColumn = std::llround (at * pps);
		const double right = std::min (double (kWidth), (kSeconds - at) * pps);
		for (int t = 0; t < kTracks; t++)
		{
			const double top = t * kRow + 1, bottom = t * kRow + kRow - 1;
			cairo_set_source_rgb (cr, 0.17, 0.29, 0.41);
			cairo_rectangle (cr, 0.5, top + 0.5, right - 1, bottom - top - 1);
			cairo_stroke (cr);
			cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
			cairo_rectangle (cr, 1, top + 1, right - 2, bottom - top - 2);
			cairo_fill (cr);
			cairo_set_source_rgb (cr, 0.05, 0.08, 0.11);
			const double centre = (top + bottom) / 2, half = (bottom - top) / 2 - 1;
			// The second condition ends the row where the stored columns end, whatever the
			// rounding above gives.
			for (int x = 0; x < int (right) && firstColumn + x < columns; x++)
			{
				const float high = p.columnHigh[size_t (firstColumn + x)];
				const float low = p.columnLow[size_t (firstColumn + x)];
				cairo_move_to (cr, x + 0.5, std::floor (centre - high * half));
				cairo_line_to (cr, x + 0.5, std::floor (centre + low * half) + 1);
			}
			cairo_stroke (cr);
		}
		cairo_destroy (cr);
		cairo_surface_flush (surface);
	}
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_CairoTrackRowsFromSamplesScrolled)->Unit (benchmark::kMillisecond);

} // namespace
