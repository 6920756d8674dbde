// What paints a waveform image. The image (PAudioImage) keeps the peak
// data and the geometry: which columns a drawing reads, from the samples,
// the peak file or its coarse level, the lanes, the samples at close zoom;
// the painter puts them on a draw device. The editors' painter
// (editors/timeviews/paudioimagepainter.h) is installed by the start-up
// hook "PAudioImagePainter"; without one the image's drawing methods draw
// nothing and answer false.
//
// Main thread only, as all drawing.
#pragma once

#include "core/ftypes.h"

class CmBuffer;
class IWarpContext;
class PAudioImage;
class UDrawDevice;
class URect;
struct AudioCrossfade;
struct AudioImageStyle;

/** One method per drawing method of PAudioImage, with its arguments (and
 * the image for the image's own). */
class IAudioImagePainter
{
public:
	virtual bool draw (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first,
	                   const AudioImageStyle& style, IWarpContext* warp, double framesPerPixel, bool allowCoarse,
	                   bool peakFileOnly) = 0;
	virtual void drawPlaceholder (UDrawDevice& port, const URect& rect, int32 first, bool error) = 0;
	virtual bool drawPeaks (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns, int32 channels,
	                        int32 firstColumn, const AudioImageStyle& style) = 0;
	virtual bool drawSamples (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first,
	                          const AudioImageStyle& style, IWarpContext* warp, double framesPerPixel) = 0;
	virtual bool drawCrossfade (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
	                            const AudioImageStyle& style, double framesPerPixel) = 0;
	virtual bool drawCrossfadePeaks (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
	                                 const float* pairsA, const float* pairsB, int32 channels,
	                                 const AudioImageStyle& style) = 0;
	virtual bool drawPeaksWithPortPen (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns,
	                                   int32 channels, int32 firstColumn, uint32 flags, double gain) = 0;
	virtual bool drawDisplayData (UDrawDevice& port, const CmBuffer& data, const URect& rect, int32 x,
	                              float gain) = 0;

protected:
	~IAudioImagePainter () = default;
};
