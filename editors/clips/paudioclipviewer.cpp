// The clip viewer: a frame range of a clip's waveform across its width.
#include "editors/clips/paudioclipviewer.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

DEFINE_FCLASS (PAudioClipViewer, &UView::metaClass, 0);

namespace {

// The standard colour of the waveform, and the dimmer one of the audio
// under a shaped waveform.
constexpr int32 kClipViewerColour = 9;
constexpr int32 kUnshapedColour = 11; // "gray90", dimmer than 9 on the dark views

} // namespace

PAudioClipViewer::PAudioClipViewer (const URect& frame, PAudioClip* clip) : UView (frame)
{
	frameCount = clip ? int32 (std::min<int64> (clip->getFrameCount (), INT32_MAX)) : 0;
	setClip (clip);
}

PAudioClipViewer::PAudioClipViewer (const PAudioClipViewer& other)
: UView (other), startFrame (other.startFrame), frameCount (other.frameCount), verticalZoom (other.verticalZoom),
  columns (other.columns)
{
	if (other.clip)
	{
		clip = other.clip;
		clip->addRef ();
		clip->addDependent (this);
	}
}

PAudioClipViewer::~PAudioClipViewer ()
{
	forgetDisplayData ();
	setClip (nullptr);
}

void PAudioClipViewer::forgetDisplayData ()
{
	columns.setCapacity (0);
}

void PAudioClipViewer::setClip (PAudioClip* newClip)
{
	forgetDisplayData ();
	if (clip)
	{
		clip->removeDependent (this);
		clip->release ();
	}
	clip = newClip;
	if (clip)
	{
		clip->addRef ();
		clip->addDependent (this);
	}
}

void PAudioClipViewer::setStartFrame (int32 frame)
{
	if (frame == startFrame)
		return;
	forgetDisplayData ();
	startFrame = frame;
	invalidate ();
}

void PAudioClipViewer::setFrameCount (int32 frames)
{
	if (frames == frameCount)
		return;
	forgetDisplayData ();
	frameCount = frames;
	invalidate ();
}

void PAudioClipViewer::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == clip)
	{
		if (clip->getChanges () & PAudioClip::kRangeChanged)
		{
			forgetDisplayData ();
			invalidate ();
		}
		return;
	}
	UView::updateFrom (sender, message);
}

bool PAudioClipViewer::attached (UView* newParent)
{
	bool result = UView::attached (newParent);
	forgetDisplayData ();
	return result;
}

void PAudioClipViewer::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	UDrawPort port (this);
	drawWaveform (port, URect (0, 0, getWidth (), getHeight ()), 0);
}

void PAudioClipViewer::draw (const URect& area)
{
	// Column x at pixel x, whatever part is drawn: drawn from the part's
	// left edge, a partial redraw shifted the waveform there.
	UDrawPort port (this);
	drawWaveform (port, area, area.left);
}

PAudioImage* PAudioClipViewer::displayData ()
{
	if (!clip)
		return nullptr;
	PAudioImage* image = clip->getWaveformImage (false);
	if (!image)
		return nullptr;
	if (columns.getFillSize () == 0)
	{
		// The frames per column are those of the view's width; the cache
		// holds ten columns more (the frames after the range), so a drawing
		// reaching past the right edge has columns to draw. A failed
		// computation leaves the cache empty.
		const int32 width = std::max (getWidth (), 1);
		const int64 frames = std::llround (double (frameCount) * double (width + 10) / double (width));
		if (!image->computeDisplayData (startFrame, frames, width + 10, columns))
			forgetDisplayData ();
	}
	return image;
}

bool PAudioClipViewer::drawWaveform (UDrawPort& port, const URect& update, int32 offset)
{
	PAudioImage* image = displayData ();
	if (!image)
		return false;
	URect rect (update.left, 0, update.right + 1, getHeight ());
	port.setPenColor (kClipViewerColour);
	if (columns.getFillSize () > 0)
		image->drawDisplayData (port, columns, rect, rect.left - offset, verticalZoom);
	return true;
}

bool PAudioClipViewer::drawShapedWaveform (UDrawPort& port, const URect& update, const std::vector<float>& gains)
{
	PAudioImage* image = displayData ();
	if (!image)
		return false;
	const uint32 bytes = columns.getFillSize ();
	if (bytes == 0)
		return true;
	const URect rect (update.left, 0, update.right + 1, getHeight ());
	port.setPenColor (kUnshapedColour);
	image->drawDisplayData (port, columns, rect, 0, verticalZoom);
	CmBuffer shaped;
	if (!shaped.setCapacity (bytes))
		return true;
	const auto* from = static_cast<const float*> (columns.getAddress ());
	auto* to = static_cast<float*> (shaped.getAddress ());
	const size_t count = bytes / PAudioImage::kBytesPerColumn;
	for (size_t x = 0; x < count; x++)
	{
		const float gain = x < gains.size () && std::isfinite (gains[x]) ? std::clamp (gains[x], 0.f, 1.f) : 1.f;
		to[2 * x] = from[2 * x] * gain;
		to[2 * x + 1] = from[2 * x + 1] * gain;
	}
	shaped.setFillSize (bytes);
	port.setPenColor (kClipViewerColour);
	image->drawDisplayData (port, shaped, rect, 0, verticalZoom);
	return true;
}
