// The mode bits of a waveform drawing (the flags of the editors'
// AudioImageStyle, which takes them from here): the image reads by them
// too, since a style decides which columns a drawing needs (one more on
// each side for contours, a run-in for the envelope, the samples or not).
#pragma once

#include "core/ftypes.h"

struct AudioImageFlags
{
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
};
