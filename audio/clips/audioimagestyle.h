// How a waveform is drawn: pens, colours, gain and mode bits of one drawing
// of a PAudioImage (the event images of the time views fill it from an
// event's colours, the clip viewers and fade editors use simpler ones).
#pragma once

#include "ui/graphics/ucolor.h"
#include "ui/graphics/upen.h"

class MInterpolator;

struct AudioImageStyle
{
	/** Mode bits of flags. */
	enum Flags : uint32
	{
		kCenterLine = 0x1,
		kHalfLevelLines = 0x2,
		kSeparatorLines = 0x4,
		kSampleDots = 0x8,         ///< beyond 6 pixels per sample
		kOutline = 0x10,           ///< contours instead of (or, with kBody, besides) column lines
		kBody = 0x20,              ///< with kOutline: column lines plus contours
		kSplines = 0x40,           ///< the sample view may interpolate
		kShading = 0x80,           ///< amplitude-shaded background
		kNoLines = 0x100,          ///< only the shading
		kNoSampleView = 0x200,     ///< peaks at every zoom
		kEnvelope = 0x400,         ///< one smoothed contour pair of all channels
		kInvertedShading = 0x800,  ///< louder columns take more of the waveform colour
		kMutedEvent = 0x1000,      ///< carried for the callers; the drawing does not read it
	};

	AudioImageStyle (uint32 flags, double gain) : gain (gain), flags (flags) {}
	AudioImageStyle (const AudioImageStyle& other) = default;
	AudioImageStyle& operator= (const AudioImageStyle& other) = default;

	bool has (uint32 bit) const { return (flags & bit) != 0; }
	/** Outline drawing without the column lines. */
	bool isOutlineOnly () const { return has (kOutline) && !has (kBody); }

	UPen waveformPen {0};
	UPen outlinePen {0};
	UColor zeroLineColor {0};
	UColor backgroundColor {0};
	int32 halfLevelColorIndex = 7;
	int32 separatorColorIndex = 0;
	int32 sampleDotColorIndex = 18;
	double gain;
	double smoothingBase = -1.;
	int32 verticalOffset = 0;
	/** Not owned; its value at a column's x multiplies the amplitude there. */
	MInterpolator* volumeCurve = nullptr;
	uint32 flags;
};
