// The painter of waveform images: lanes, column lines, contours, shading,
// envelope mode, the sample view, crossfades, the placeholders and the clip
// viewers' display data, drawn from what the image (PAudioImage) reads. The
// start-up hook "PAudioImagePainter" installs the one instance as the
// images' painter (PAudioImage::setPainter).
//
// Main thread only.
#pragma once

#include "audio/clips/iaudioimagepainter.h"

class PAudioImagePainter : public IAudioImagePainter
{
public:
	/** The program's painter, the one the start-up hook installs. */
	static PAudioImagePainter& instance ();

	bool draw (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
	           IWarpContext* warp, double framesPerPixel, bool allowCoarse, bool peakFileOnly) override;
	void drawPlaceholder (UDrawDevice& port, const URect& rect, int32 first, bool error) override;
	bool drawPeaks (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns, int32 channels,
	                int32 firstColumn, const AudioImageStyle& style) override;
	bool drawSamples (PAudioImage& image, UDrawDevice& port, const URect& rect, int32 first,
	                  const AudioImageStyle& style, IWarpContext* warp, double framesPerPixel) override;
	bool drawCrossfade (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
	                    const AudioImageStyle& style, double framesPerPixel) override;
	bool drawCrossfadePeaks (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
	                         const float* pairsA, const float* pairsB, int32 channels,
	                         const AudioImageStyle& style) override;
	bool drawPeaksWithPortPen (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns,
	                           int32 channels, int32 firstColumn, uint32 flags, double gain) override;
	bool drawDisplayData (UDrawDevice& port, const CmBuffer& data, const URect& rect, int32 x, float gain) override;
};
