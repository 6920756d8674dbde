// The waveform painter: lanes, column lines, contours, shading, envelope
// mode, the sample view, crossfades and the placeholders, from what the
// image reads (PAudioImage::readForDrawing, readSamplesForDrawing).
#include "editors/timeviews/paudioimagepainter.h"

#include "audio/clips/paudioimage.h"
#include "audioformats/streams/audiostream.h"
#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "editors/timeviews/audioimagestyle.h"
#include "model/context/iwarpcontext.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "objects/cmbuffer.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ulinebatch.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Lanes = PAudioImage::Lanes;

Lanes layoutLanes (int32 channels, const URect& rect, const AudioImageStyle& style)
{
	return PAudioImage::layoutLanes (channels, rect, style.verticalOffset);
}

/** The part of a inside b (may be empty). */
URect laneClip (const URect& a, const URect& b)
{
	// Where the two don't meet, the result is inverted rather than zero-sized: rows 0 to 10
	// against 20 to 30 give top 20 and bottom 10.
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

// The curve is looked up by the port's x, not by the buffer column, so callers need to pass the
// pixel they draw at. Without a curve the factor is 1.
double curveAt (const AudioImageStyle& style, int32 x)
{
	return style.volumeCurve ? style.volumeCurve->getValue (double (x)) : 1.;
}

/** The lane decorations, drawn before every waveform. */
void drawLaneLines (UDrawDevice& port, const URect& rect, const AudioImageStyle& style, const Lanes& lanes)
{
	auto horizontal = [&] (int32 y) {
		port.moveTo (UPoint (rect.right, y));
		port.lineTo (UPoint (rect.left, y));
	};
	if (style.has (AudioImageStyle::kCenterLine))
	{
		port.setPen (UPen (style.zeroLineColor));
		for (int32 i = 0; i < lanes.count; i++)
		{
			// The style's vertical offset can push a lane's centre to its edge or beyond; only
			// lines strictly inside the lane are drawn.
			const int32 y = lanes.centre (i);
			if (y > lanes.laneTop (i) && y < lanes.laneTop (i) + lanes.height)
				horizontal (y);
		}
	}
	// The envelope sums all channels into one shape over the whole rectangle, so lines between or
	// within lanes would mean nothing there.
	if (style.has (AudioImageStyle::kEnvelope))
		return;
	if (style.has (AudioImageStyle::kSeparatorLines))
	{
		port.setPenColor (style.separatorColorIndex);
		for (int32 i = 1; i < lanes.count; i++)
			horizontal (lanes.laneTop (i));
	}
	if (style.has (AudioImageStyle::kHalfLevelLines))
	{
		port.setPenColor (style.halfLevelColorIndex);
		// The half-level lines move with the gain, as the waveform does. In a lane 100 high
		// centred at 50, gain 1 puts them at 25 and 75; gain 2 puts them at 0 and 100, on or past
		// the edges, where the test below drops them. A gain that is not positive counts as 1.
		const double g = style.gain > 0 && style.gain != 1 ? style.gain : 1.;
		for (int32 i = 0; i < lanes.count; i++)
		{
			const double c = lanes.centre (i);
			const double half = (lanes.height / 2.) * 0.5 * g;
			for (const int32 y : {int32 (std::ceil (c - half)), int32 (std::ceil (c + half))})
				if (y > lanes.laneTop (i) && y < lanes.laneTop (i) + lanes.height)
					horizontal (y);
		}
	}
}

// Scales red, green and blue by m, each held to 0..255, and makes the result opaque whatever alpha
// came in: a channel of 200 becomes 100 at 0.5 and 255 at 1.5.
uint32 scaledColour (uint32 argb, double m)
{
	auto channel = [&] (int shift) { return uint32 (std::clamp (double ((argb >> shift) & 0xFF) * m, 0., 255.)) << shift; };
	return 0xFF000000u | channel (16) | channel (8) | channel (0);
}

} // namespace

//------------------------------------------------------------------------------------------------
// The image's drawings
//------------------------------------------------------------------------------------------------

PAudioImagePainter& PAudioImagePainter::instance ()
{
	// Built on first use. The address stays the same for the whole run, which the shutdown step
	// relies on when it compares painters.
	static PAudioImagePainter painter;
	return painter;
}

// The image decides what can be drawn for this zoom and state, and the switch hands its answer to
// the matching method. False means that no waveform or placeholder was drawn.
bool PAudioImagePainter::draw (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first,
                               const AudioImageStyle& style, IWarpContext* warp, double framesPerPixel,
                               bool allowCoarse, bool peakFileOnly)
{
	// A take being recorded redraws the few columns it grew over (the time
	// view asks for no more): only the columns the port's clip holds are
	// read, and one more either side. Read for the whole visible take, its
	// peaks were a tenth of the main thread's time while 64 takes recorded.
	// Every column reads the same peaks however wide the read, and column
	// lines and shading draw each column alone, so the pixels within the
	// clip are those of the whole read. Contours (a muted take) and an
	// envelope join their columns into lines whose pixels depend on where
	// the lines begin: they keep the whole read, as recorded images do
	// (their sample scan keeps the columns of the last read for the next).
	constexpr int32 kClipMargin = 1;
	URect columns = rect;
	int32 from = first;
	URect clip;
	if (image.hasWriter () && !style.has (AudioImageStyle::kEnvelope) && !style.has (AudioImageStyle::kOutline) &&
	    port.getClipRect (clip) == kResultOk)
	{
		// The clip's right edge is exclusive while rect.right is itself a drawn column, hence the
		// -1. With rect 0 to 500, first 1000 and a clip from 200 to 210, columns 199 to 210 are
		// read, starting at image column 1199.
		const int32 left = std::max (rect.left, clip.left - kClipMargin);
		const int32 right = std::min (rect.right, clip.right - 1 + kClipMargin);
		// A clip that misses the rectangle gives left > right; the whole read then stands.
		if (left <= right)
		{
			// The image column has to move with the left edge, or the peaks would be drawn shifted
			// against their time.
			from += left - rect.left;
			columns.left = left;
			columns.right = right;
		}
	}
	PAudioImage::DrawingRead read;
	switch (image.readForDrawing (columns, from, style.flags, warp, framesPerPixel, allowCoarse, peakFileOnly, read))
	{
	case PAudioImage::kPlaceholder:
		// Placeholders and the sample view take the full rectangle with the original first column;
		// only the peak columns go with the narrowed pair.
		drawPlaceholder (port, rect, first, false);
		return true;
	case PAudioImage::kErrorPlaceholder:
		drawPlaceholder (port, rect, first, true);
		return true;
	case PAudioImage::kSampleView:
		return drawSamples (image, port, rect, first, style, warp, framesPerPixel);
	case PAudioImage::kPeakColumns:
		return drawPeaks (port, columns, read.pairs, read.columns, read.channels, read.firstColumn, style);
	case PAudioImage::kNoDrawing:
		break;
	}
	return false;
}

// The buffer holds, column by column, a pair of floats for each lane: the positive peak and the
// negative peak, the latter as a magnitude, so both grow away from the centre. firstColumn is the
// buffer column that lies at rect.left; a value of 1 means the buffer has one extra column before
// it, which the contours use to enter the rectangle with the right slope.
bool PAudioImagePainter::drawPeaks (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns,
                                    int32 channels, int32 firstColumn, const AudioImageStyle& style)
{
	const Lanes lanes = layoutLanes (channels, rect, style);
	drawLaneLines (port, rect, style, lanes);
	// Written so that a NaN gain also stops here. The lane lines are already drawn, and that
	// counts as success.
	if (!buffer || !(style.gain > 0) || columns <= 0)
		return true;
	const int32 n = lanes.count;
	// Pixels for a peak of 1: in a lane 100 high at gain 1, a peak of 0.5 reaches 25 pixels from
	// the centre.
	const double s = style.gain == 1 ? lanes.height * 0.5 : lanes.height * 0.5 * style.gain;
	URect saved;
	port.getClipRect (saved);
	auto pairOf = [&] (int32 column, int32 c, float& positive, float& negative) {
		// Columns outside the buffer read as silence, so the contours may ask for one past the
		// end. Peaks that are not finite count as silence too.
		if (column < 0 || column >= columns)
		{
			positive = negative = 0;
			return;
		}
		const float* p = buffer + (size_t (column) * n + c) * 2;
		positive = std::isfinite (p[0]) ? p[0] : 0.f;
		negative = std::isfinite (p[1]) ? p[1] : 0.f;
	};
	// Pixel rows far outside the lane are drawn clipped at its edge anyway.
	auto pixel = [] (double y) { return int32 (std::clamp (y, -1e6, 1e6)); };

	if (style.has (AudioImageStyle::kEnvelope))
	{
		// Fractions of the way to the new level covered per column. Release is held to 0.2..1 and
		// attack is four times that, at most 1, so the shape rises at least as fast as it falls:
		// release 0.2 gives attack 0.8, and from 0.25 on attack is 1.
		const double release = std::min (1., std::max (0.2, 1. / (style.smoothingBase * 8000.)));
		const double attack = std::min (1., std::max (0.2, 4. * release));
		port.setClipRect (laneClip (rect, saved));
		const double centre = rect.top + (rect.bottom - rect.top) / 2;
		const double envelopeScale = (rect.bottom - rect.top) * 0.5 * style.gain;
		ULineBatch batch (port);
		batch.setPen (style.waveformPen);
		bool started = false;
		double top = centre, bottom = centre;
		// Every buffer column is run through, including those left of the rectangle, so that the
		// smoothing has settled by the first visible one; the x test further down decides what is
		// drawn.
		for (int32 column = 0; column < columns; column++)
		{
			const int32 x = rect.left + column - firstColumn;
			double sumPositive = 0, sumNegative = 0;
			for (int32 c = 0; c < n; c++)
			{
				float positive, negative;
				pairOf (column, c, positive, negative);
				sumPositive += positive;
				sumNegative += negative;
			}
			// A silent column leaves a gap and doesn't touch the smoothed level, so the next sound
			// continues from where the last one stopped.
			if (sumPositive == 0 && sumNegative == 0)
				continue;
			const double k = curveAt (style, x);
			const double t = centre - sumPositive * envelopeScale * k;
			const double b = centre + sumNegative * envelopeScale * k;
			if (!started)
			{
				// The first sounding column sets the level directly; otherwise the envelope would
				// swell out of the centre line.
				top = t;
				bottom = b;
				started = true;
			}
			else
			{
				// Moving outward uses attack, moving back release. With attack 0.8 and release
				// 0.2, a top at 100 aiming for 50 goes to 60; aiming for 100 again, it returns
				// only to 68.
				top -= (top - t) * (t < top ? attack : release);
				bottom -= (bottom - b) * (b > bottom ? attack : release);
			}
			if (x >= rect.left && x <= rect.right)
				batch.addLine (x, pixel (top), x, pixel (bottom));
		}
		// The batch is emptied while the rectangle's clip is still set; lines left in it would be
		// drawn under the restored one.
		batch.flush ();
		port.setClipRect (saved);
		return true;
	}

	for (int32 lane = 0; lane < n; lane++)
	{
		// rect.right is a drawn column and the clip's right edge is exclusive, so the lane is one
		// wider.
		URect laneRect (rect.left, lanes.laneTop (lane), rect.right + 1, lanes.laneTop (lane) + lanes.height);
		// Column lines alone are held within the lane's rows, which gives the
		// pixels the lane's clip would (a clip per lane costs more than the
		// lines); contours and shading draw clipped.
		const bool columnsOnly = !style.has (AudioImageStyle::kOutline) && !style.has (AudioImageStyle::kShading);
		const int32 laneFirst = std::max (laneRect.top, saved.top);
		// The last row that may be drawn, inclusive, while the rectangles' bottoms are exclusive.
		const int32 laneLast = std::min (laneRect.bottom, saved.bottom) - 1;
		if (!columnsOnly)
			port.setClipRect (laneClip (laneRect, saved));
		const double centre = lanes.centre (lane);
		// Takes both the buffer column and the pixel: peaks are found by the first, the volume
		// curve by the second.
		auto topOf = [&] (int32 column, int32 x) {
			float positive, negative;
			pairOf (column, lane, positive, negative);
			return pixel (centre - positive * s * curveAt (style, x));
		};
		auto bottomOf = [&] (int32 column, int32 x) {
			float positive, negative;
			pairOf (column, lane, positive, negative);
			return pixel (centre + negative * s * curveAt (style, x));
		};
		// Shading fills each column over the lane's full height, so it has to come before the
		// lines or it would cover them.
		if (style.has (AudioImageStyle::kShading))
		{
			const uint32 base = style.has (AudioImageStyle::kInvertedShading) ? style.waveformPen.color.getARGB ()
			                                                                  : style.backgroundColor.getARGB ();
			for (int32 x = rect.left; x <= rect.right; x++)
			{
				const int32 column = x - rect.left + firstColumn;
				float positive, negative;
				pairOf (column, lane, positive, negative);
				// Silence gives 1, the full background colour, and louder columns get darker:
				// peaks of 0.8 on both sides at gain 1 give 0.2. Inverted shading turns this round
				// and scales the waveform colour instead, so the same column gets 0.8 and silence
				// 0.
				double m = 1 - 0.5 * style.gain * (positive + negative) * curveAt (style, x);
				if (style.has (AudioImageStyle::kInvertedShading))
					m = 1 - m;
				if (m > 0)
					port.setBrush (UBrush (UColor (scaledColour (base, std::min (m, 1.)))));
				else
					port.setBrushColor (0);
				port.drawRect (URect (x, lanes.laneTop (lane), x + 1, lanes.laneTop (lane) + lanes.height));
			}
		}
		if (!style.has (AudioImageStyle::kNoLines))
		{
			ULineBatch batch (port);
			const bool outline = style.has (AudioImageStyle::kOutline);
			// An outline style draws the column lines only if it also asks for the body.
			if (!outline || style.has (AudioImageStyle::kBody))
			{
				batch.setPen (style.waveformPen);
				for (int32 x = rect.left; x <= rect.right; x++)
				{
					const int32 column = x - rect.left + firstColumn;
					float positive, negative;
					pairOf (column, lane, positive, negative);
					// Silence draws no line, not even a dot at the centre; the centre line is a
					// style of its own.
					if (positive == 0 && negative == 0)
						continue;
					if (!columnsOnly)
					{
						batch.addLine (x, topOf (column, x), x, bottomOf (column, x));
						continue;
					}
					// A line covers its rows from the first to the last, both.
					const int32 t = topOf (column, x), b = bottomOf (column, x);
					// The ends are sorted first, since a negative curve value would swap them.
					// With lane rows 0 to 99, a line from -20 to 130 becomes 0 to 99. One from 105
					// to 120 lies wholly outside, becomes 105 to 99 and is dropped by the test
					// below.
					const int32 top = std::max (std::min (t, b), laneFirst);
					const int32 bottom = std::min (std::max (t, b), laneLast);
					if (top <= bottom && x >= saved.left && x < saved.right)
						batch.addLine (x, top, x, bottom);
				}
				batch.flush ();
			}
			if (outline)
			{
				batch.setPen (style.outlinePen);
				// If the buffer has a column before the rectangle, the contour starts there, and
				// the loop runs one past the right edge. The lines thus cross both edges at their
				// true slope, and the lane's clip cuts them off.
				const int32 from = firstColumn > 0 ? rect.left - 1 : rect.left;
				const int32 centreY = pixel (centre);
				for (int32 x = from + 1; x <= rect.right + 1; x++)
				{
					const int32 column = x - rect.left + firstColumn;
					batch.addLine (x - 1, topOf (column - 1, x - 1), x, topOf (column, x));
					batch.addLine (x - 1, bottomOf (column - 1, x - 1), x, bottomOf (column, x));
					// Without a body, each sounding column gets a short stub from either contour
					// towards the centre, up to 3 pixels and stopping at the centre row: with the
					// centre at 50, a top of 20 draws 20 to 23 and a top of 49 draws 49 to 50.
					if (!style.has (AudioImageStyle::kBody) && x <= rect.right)
					{
						float positive, negative;
						pairOf (column, lane, positive, negative);
						if (positive != 0 || negative != 0)
						{
							const int32 t = topOf (column, x), b = bottomOf (column, x);
							batch.addLine (x, t, x, std::min (t + 3, centreY));
							batch.addLine (x, b, x, std::max (b - 3, centreY));
						}
					}
				}
				batch.flush ();
			}
		}
	}
	// The clip belongs to the caller and has to leave as it came; contours and shading replaced it
	// for each lane.
	port.setClipRect (saved);
	return true;
}

bool PAudioImagePainter::drawPeaksWithPortPen (UDrawDevice& port, const URect& rect, const float* buffer,
                                               int32 columns, int32 channels, int32 firstColumn, uint32 flags,
                                               double gain)
{
	// For callers that have set a pen on the port rather than built a style: body, contour and
	// centre line all take that pen's colour.
	AudioImageStyle style (flags, gain);
	style.waveformPen = port.getPen ();
	style.outlinePen = port.getPen ();
	style.zeroLineColor = port.getPen ().color;
	return drawPeaks (port, rect, buffer, columns, channels, firstColumn, style);
}

void PAudioImagePainter::drawPlaceholder (UDrawDevice& port, const URect& rect, int32 first, bool error)
{
	const char16* text = translateSourceText (error ? u"Image construction error" : u"Image under construction...");
	if (UScheme* scheme = UScheme::getCurrent ())
		port.setFont (scheme->getFont (6));
	port.setPenColor (0);
	port.setBrushColor (0);
	// At least 1, so the step stays positive and the loop ends even if the text measures nothing.
	const int32 width = std::max (port.getStringWidth (text), 1);
	// Copies from the image's start on; those wholly left of the rectangle
	// are skipped by arithmetic, not drawn.
	int32 x = rect.left - first;
	const int32 step = width + 20;
	// Skips whole steps only, so the copy crossing the left edge is kept. With x -1000, a left
	// edge of 0 and a step of 150, x moves by 900 to -100.
	if (x + step < rect.left)
		x += ((rect.left - x) / step) * step;
	for (; x < rect.right; x += step)
		port.drawString (text, URect (x, rect.top, x + width, rect.bottom), kTextLeft, 0);
}

// Draws single samples, for zooms with less than one frame per pixel: as a curve when
// interpolation is on, otherwise as steps. An image still being written, one without a stream or a
// zoom outside the range gives false before anything is drawn.
bool PAudioImagePainter::drawSamples (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first,
                                      const AudioImageStyle& style, IWarpContext* warp, double framesPerPixel)
{
	AudioStream* stream = image.getStream ();
	if (image.hasWriter () || !stream || !(framesPerPixel > 0) || framesPerPixel >= 1)
		return false;
	const int32 channels = image.getChannelCount ();
	const Lanes lanes = layoutLanes (channels, rect, style);
	drawLaneLines (port, rect, style, lanes);
	// Nothing to show, but the lane lines are drawn, so this is a success with an empty waveform.
	if (!(style.gain > 0) || stream->getFrameCount () <= 0)
		return true;
	// "Interpolate Audio Waveforms" and a style that allows it: curves
	// through the samples, read with a longer run-in on each side.
	const bool interpolate = style.has (AudioImageStyle::kSplines) && PAudioImage::getInterpolateWaveforms ();
	PAudioImage::SampleRead read;
	if (!image.readSamplesForDrawing (first, rect.right - rect.left, warp, framesPerPixel, read, interpolate ? 4 : 2))
		return false;
	// Interleaved: the sample of channel c in frame k is at k * streamChannels + c, frame 0 being
	// firstFrame of the stream.
	const float* samples = read.samples;
	const int32 streamChannels = read.channels;
	const int32 got = read.frames;
	const int64 e = read.firstFrame;
	// Maps a frame to its place after warping. A result that is not finite becomes 0, because the
	// pixel conversions below are undefined for it.
	auto toWarped = [&] (double frame) {
		const double mapped = warp ? warp->warp (frame) : frame;
		return std::isfinite (mapped) ? mapped : 0.;
	};
	// Pixels per frame; above 1, as the zoom was tested at the top.
	const double p = 1. / framesPerPixel;
	URect saved;
	port.getClipRect (saved);
	UPen pen (style.outlinePen);
	pen.antialias = true;
	const double scale = (lanes.height / 2.) * style.gain;
	// Frame to port pixel: frame 10 at 4 pixels a frame is image pixel 40, and with first 30 and
	// rect.left 100 it lands at 110. Steps use this rounded form; the curves use exactXOf, which
	// keeps the fraction.
	auto xOf = [&] (int64 k) { return int32 (std::floor (toWarped (double (k)) * p)) + (rect.left - first); };
	auto exactXOf = [&] (int64 k) { return toWarped (double (k)) * p + double (rect.left - first); };
	// Five pixels wide around x, the rectangle's right and bottom being exclusive.
	auto dot = [&] (int32 x, double y) {
		const int32 top = int32 (std::clamp (y, -1e6, 1e6));
		port.fillEllipse (URect (x - 2, top - 2, x + 3, top + 3), 0.f, float (2 * M_PI));
	};
	for (int32 lane = 0; lane < lanes.count; lane++)
	{
		URect laneRect (rect.left, lanes.laneTop (lane), rect.right + 1, lanes.laneTop (lane) + lanes.height);
		port.setClipRect (laneClip (laneRect, saved));
		const double centre = lanes.centre (lane);
		// Lanes beyond the stream's channels repeat its last one, so two lanes over a mono stream
		// both show channel 0 and the index stays within the frame.
		const int32 c = std::min (lane, streamChannels - 1);
		auto valueOf = [&] (int32 k) { return double (samples[size_t (k) * streamChannels + c]); };
		if (interpolate)
		{
			// One process-wide polyline, grown as needed (main thread).
			static UPolygon line;
			// The polyline is kept between lanes and calls, so the points of the last one have to
			// go first.
			line.reset ();
			// Above two pixels a frame a spline is worth its cost; below that, straight lines
			// between the samples are drawn at the frames' starts.
			if (p > 2)
			{
				// A spline through the samples at the middles of their frames,
				// evaluated at every column.
				static MSpline spline;
				spline.removeAllPoints ();
				for (int32 k = 0; k < got; k++)
					spline.addPoint (MPoint (exactXOf (e + k) + p / 2., valueOf (k) * scale));
				// The spline is static too: its points, and the cursor left by the last lane's
				// pass, carry over unless reset. It is recalculated once all points are in and
				// before the first value is asked for.
				spline.recalculate ();
				spline.cursor = 0;
				// Starts one column left of the rectangle so that the line is already running when
				// it enters the clip. The volume curve is applied here, per column, and not to the
				// spline's points.
				for (int32 x = rect.left - 1; x <= rect.right; x++)
					line.addPoint (x, std::clamp (centre - spline.getValue (x) * curveAt (style, x), -1e6, 1e6));
			}
			else
				for (int32 k = 0; k < got; k++)
				{
					const double x = exactXOf (e + k);
					line.addPoint (x, std::clamp (centre - valueOf (k) * scale * curveAt (style, int32 (x)), -1e6, 1e6));
				}
			port.setPen (pen);
			if (line.countPoints () > 1)
				port.drawPolyline (line);
			// Dots are 5 pixels wide, so they appear only when frames are wide enough to keep them
			// apart.
			if (p > 6 && style.has (AudioImageStyle::kSampleDots))
			{
				port.setBrushColor (style.sampleDotColorIndex);
				for (int32 k = 0; k < got; k++)
				{
					// The middle of the frame, where the spline's points lie, so the dots sit on
					// the curve. The margin of 2 keeps dots that only partly reach into the
					// rectangle.
					const int32 x = int32 (std::floor (exactXOf (e + k) + p / 2.));
					if (x >= rect.left - 2 && x <= rect.right + 2)
						dot (x, centre - valueOf (k) * scale * curveAt (style, x));
				}
			}
			// The steps below are the other way to draw a lane, not an addition to the curve.
			continue;
		}
		ULineBatch batch (port);
		batch.setPen (pen);
		int32 previousY = 0;
		for (int32 k = 0; k < got; k++)
		{
			// Each sample is a level held from its frame's pixel to the next frame's; a vertical
			// line joins two levels that differ. The first frame has no predecessor, so it gets
			// none.
			const int32 x0 = xOf (e + k), x1 = xOf (e + k + 1);
			const double v = samples[size_t (k) * streamChannels + c];
			const int32 y = int32 (std::clamp (centre - v * scale * curveAt (style, x0), -1e6, 1e6));
			if (k > 0 && y != previousY)
				batch.addLine (x0, previousY, x0, y);
			batch.addLine (x0, y, x1, y);
			previousY = y;
		}
		batch.flush ();
		if (p > 6 && style.has (AudioImageStyle::kSampleDots))
		{
			port.setBrushColor (style.sampleDotColorIndex);
			for (int32 k = 0; k < got; k++)
			{
				// The middle of the step rather than its start, so the dot sits on the level it
				// marks.
				const int32 x = (xOf (e + k) + xOf (e + k + 1)) / 2;
				if (x < rect.left - 2 || x > rect.right + 2)
					continue;
				dot (x, centre - valueOf (k) * scale * curveAt (style, x));
			}
		}
	}
	port.setClipRect (saved);
	return true;
}

//------------------------------------------------------------------------------------------------
// Crossfades
//------------------------------------------------------------------------------------------------

bool PAudioImagePainter::drawCrossfadePeaks (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
                                             const float* pairsA, const float* pairsB, int32 channels,
                                             const AudioImageStyle& style)
{
	// rect.right counts as a column, and one more is kept on either side: a rectangle from 0 to 99
	// gives 102 columns, for x from -1 to 100. Both pair buffers need to hold this many, their
	// column 0 lying at rect.left - 1.
	const int32 columns = rect.right - rect.left + 3;
	auto curve = [] (MInterpolator* c, int32 x) {
		const double v = c->getValue (double (x));
		return std::isfinite (v) ? float (v) : 0.f;
	};
	// Kept between calls to save allocations; assign sets the size and clears what the last
	// crossfade left.
	static std::vector<float> combined;
	combined.assign (size_t (columns) * size_t (channels) * 2, 0.f);
	if (!style.isOutlineOnly ())
	{
		for (int32 i = 0; i < columns; i++)
		{
			const int32 x = rect.left - 1 + i;
			const float a = curve (crossfade.curveA, x), b = curve (crossfade.curveB, x);
			for (int32 c = 0; c < channels; c++)
			{
				const size_t at = (size_t (i) * channels + c) * 2;
				const float ap = pairsA[at], an = pairsA[at + 1], bp = pairsB[at], bn = pairsB[at + 1];
				float positive, negative;
				// When there is signal on both diagonals (A's positive or B's negative, and A's
				// negative or B's positive), the faded peaks simply add up. Peaks of 0.8 and 0.4
				// on both sides, each faded by 0.5, give 0.6 on both sides.
				if ((ap != 0 || bn != 0) && (an != 0 || bp != 0))
				{
					positive = ap * a + bp * b;
					negative = an * a + bn * b;
				}
				else
				{
					// One side of each is silent: what is left of the two.
					const float v = (ap != 0 || bn != 0) ? ap * a - bn * b : bp * b - an * a;
					// The difference goes to the side that wins, as a magnitude. With A only
					// positive at 0.8, B only negative at 0.6 and both curves at 0.5, v is 0.4 -
					// 0.3, so 0.1 is drawn above the centre and nothing below.
					positive = v > 0 ? v : 0.f;
					negative = v > 0 ? 0.f : -v;
				}
				combined[at] = positive;
				combined[at + 1] = negative;
			}
		}
		// The 1 tells drawPeaks that column 0 lies one pixel left of the rectangle.
		return drawPeaks (port, rect, combined.data (), columns, channels, 1, style);
	}
	// Outline styles: each waveform scaled by its own curve, one over the other.
	AudioImageStyle plain (style);
	// Shading would be filled a second time with B and cover A's contours.
	plain.flags &= ~uint32 (AudioImageStyle::kShading);
	// The fades are multiplied into the pairs below; a curve left in the style would scale them
	// again.
	plain.volumeCurve = nullptr;
	for (const auto& [pairs, fade] : {std::pair (pairsA, crossfade.curveA), std::pair (pairsB, crossfade.curveB)})
	{
		// Both passes share the buffer: each writes all of it and draws it before the next begins,
		// so B ends up on top.
		for (int32 i = 0; i < columns; i++)
		{
			const float k = curve (fade, rect.left - 1 + i);
			for (int32 c = 0; c < channels * 2; c++)
				combined[size_t (i) * channels * 2 + c] = pairs[size_t (i) * channels * 2 + c] * k;
		}
		drawPeaks (port, rect, combined.data (), columns, channels, 1, plain);
	}
	return true;
}

bool PAudioImagePainter::drawCrossfade (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
                                        const AudioImageStyle& style, double framesPerPixel)
{
	PAudioImage* a = crossfade.imageA;
	PAudioImage* b = crossfade.imageB;
	if (!a || !b || !crossfade.curveA || !crossfade.curveB || !(framesPerPixel > 0))
		return false;
	const int32 channels = a->getChannelCount ();
	// Pairs can be combined only channel by channel and only where peak columns exist. With
	// differing channel counts or less than one frame per pixel, each image goes through draw
	// instead, which picks the sample view where it applies.
	if (channels != b->getChannelCount () || framesPerPixel < 1)
	{
		// Each waveform on its own, scaled by its fade.
		AudioImageStyle own (style);
		own.volumeCurve = crossfade.curveA;
		const bool drawnA = draw (*a, port, rect, crossfade.firstA, own, crossfade.warpA, framesPerPixel, false, false);
		own.volumeCurve = crossfade.curveB;
		const bool drawnB = draw (*b, port, rect, crossfade.firstB, own, crossfade.warpB, framesPerPixel, false, false);
		// Both draws have already run as separate statements, so a success of A doesn't keep B
		// from being drawn.
		return drawnA || drawnB;
	}
	const int32 columns = rect.right - rect.left + 3;
	// Fewer than 3 means that rect.right lies left of rect.left.
	if (columns < 3)
		return false;
	std::vector<float> pairsA (size_t (columns) * channels * 2), pairsB (pairsA.size ());
	// Reads start one column early to match the extra column on the left. If either read fails,
	// nothing has been drawn yet and the caller gets false.
	if (!a->readImage (pairsA.data (), crossfade.firstA - 1, columns, crossfade.warpA, false, framesPerPixel) ||
	    !b->readImage (pairsB.data (), crossfade.firstB - 1, columns, crossfade.warpB, false, framesPerPixel))
		return false;
	return drawCrossfadePeaks (port, rect, crossfade, pairsA.data (), pairsB.data (), channels, style);
}

//------------------------------------------------------------------------------------------------
// The clip viewers' display data
//------------------------------------------------------------------------------------------------

bool PAudioImagePainter::drawDisplayData (UDrawDevice& port, const CmBuffer& data, const URect& rect, int32 x,
                                          float gain)
{
	// A gain that is unusable, zero included, counts as 1 here, whereas drawPeaks draws no
	// waveform for it.
	if (!(gain > 0.f) || !std::isfinite (gain))
		gain = 1.f;
	// An incomplete column at the end of the data is dropped by the division.
	int32 columns = int32 (data.getFillSize () / PAudioImage::kBytesPerColumn);
	if (columns <= 0)
		return false;
	const auto* values = static_cast<const float*> (data.getAddress ());
	int32 middle = (rect.top + rect.bottom) / 2;
	// At least 1, so even a rectangle one row high scales by something.
	int32 half = std::max ((rect.bottom - rect.top) / 2, 1);
	// x is where column 0 lies, and columns left of the rectangle are skipped: with rect.left 50
	// and x 30, drawing starts at column 20. Here rect.right is exclusive.
	for (int32 column = std::max (rect.left - x, 0); column < columns && x + column < rect.right; column++)
	{
		int32 top = middle - int32 (std::clamp (values[2 * column] * gain, 0.f, 1.f) * half);
		// The second value of a pair is signed here, not a magnitude as in drawPeaks, so
		// subtracting it moves down. With half 50 and gain 2, the pair 0.5 and -0.2 reaches from
		// 50 above the middle to 20 below it.
		int32 bottom = middle - int32 (std::clamp (values[2 * column + 1] * gain, -1.f, 0.f) * half);
		port.moveTo (UPoint (x + column, top));
		port.lineTo (UPoint (x + column, bottom));
	}
	return true;
}

ONE_TIME_STARTUP (installAudioImagePainter, "PAudioImagePainter", 50)
{
	// PAudioImage knows its painter only through this pointer, which is set at startup.
	PAudioImage::setPainter (&PAudioImagePainter::instance ());
	return true;
}

ONE_TIME_SHUTDOWN (removeAudioImagePainter, "PAudioImagePainter", 50)
{
	// Clears the pointer only if it still names this painter; one installed by someone else in the
	// meantime stays.
	if (PAudioImage::getPainter () == &PAudioImagePainter::instance ())
		PAudioImage::setPainter (nullptr);
	return true;
}
