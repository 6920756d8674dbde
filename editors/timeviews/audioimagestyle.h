// How a waveform is drawn: pens, colours, gain and mode bits of one drawing
// of a PAudioImage (the event images of the time views fill it from an
// event's colours, the clip viewers and fade editors use simpler ones);
// the painter (paudioimagepainter.h) draws by it.
#pragma once

#include "audio/clips/audioimageflags.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/upen.h"

class MInterpolator;

/** The mode bits of flags are AudioImageFlags' (the image reads them too). */
struct AudioImageStyle : AudioImageFlags
{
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
