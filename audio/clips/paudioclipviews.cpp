#include "audio/clips/paudioclipviews.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audioformats/files/audiofile.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "model/data/meventfilter.h"
#include "storage/archiveobjects.h"
#include "storage/fnpath.h"
#include "ui/graphics/udrawport.h"

#include <cstring>

// Accessors are made for a clip: no factory.
MetaClass MAudioClipAccessor::metaClass ("MAudioClipAccessor", nullptr, nullptr, &MListAccessor::metaClass, 0);
MetaClass PathToAudioClipConverter::metaClass (
    "PathToAudioClipConverter", [] () -> FUnknown* { return static_cast<FObject*> (new PathToAudioClipConverter); },
    nullptr, &ObjectConverter::metaClass, 0);
DEFINE_FCLASS (PAudioClipViewer, &UView::metaClass, 0);

namespace {

OneTimeProcedure converterStartup (true, PathToAudioClipConverter::registerConverter, "PathToAudioClipFilter", 50);

// The standard colour of the waveform.
constexpr int32 kWaveformColour = 9;

bool isOneOf (const char* name, std::initializer_list<const char*> names)
{
	for (const char* n : names)
		if (name && std::strcmp (name, n) == 0)
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------------------------------

MAudioClipAccessor::MAudioClipAccessor (PAudioClip* clip, uint32 mode, const MEventFilter* filter)
: MListAccessor (clip, mode)
{
	if (filter)
		setFilter (filter);
}

//------------------------------------------------------------------------------------------------

int32 PathToAudioClipConverter::canConvert (FUnknown* object, const char* className)
{
	CmObject* source = object ? asCmObject (object) : nullptr;
	if (isOneOf (className, {"PAudioClip", "PMediaDescriptor", "MListNode", "MDataNode", "CmObject"}))
	{
		auto* native = source ? FCast<FNPath> (source) : nullptr;
		return native && isAudioFilePath (native, true) ? 0 : 1;
	}
	if (isOneOf (className, {"FNPath", "FPath"}))
	{
		auto* clip = source ? FCast<PAudioClip> (source) : nullptr;
		return clip && clip->getContentPath (0) ? 0 : 1;
	}
	return 1;
}

FUnknown* PathToAudioClipConverter::convert (FUnknown* object, const char* className)
{
	CmObject* source = object ? asCmObject (object) : nullptr;
	if (isOneOf (className, {"PAudioClip", "PMediaDescriptor", "MListNode", "MDataNode", "CmObject"}))
	{
		auto* native = source ? FCast<FNPath> (source) : nullptr;
		return native ? static_cast<FObject*> (new PAudioClip (native)) : nullptr;
	}
	if (isOneOf (className, {"FNPath", "FPath"}))
	{
		auto* clip = source ? FCast<PAudioClip> (source) : nullptr;
		auto* native = clip ? FCast<FNPath> (clip->getContentPath (0)) : nullptr;
		return native ? static_cast<FObject*> (new FNPath (*native)) : nullptr;
	}
	return nullptr;
}

bool PathToAudioClipConverter::registerConverter ()
{
	if (Converter* registry = Converter::instance ())
		registry->addConverter (new PathToAudioClipConverter);
	return true;
}

//------------------------------------------------------------------------------------------------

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
	UDrawPort port (this);
	drawWaveform (port, area, 0);
}

bool PAudioClipViewer::drawWaveform (UDrawPort& port, const URect& update, int32 offset)
{
	if (!clip)
		return false;
	PAudioImage* image = clip->getWaveformImage (false);
	if (!image)
		return false;
	URect rect (update.left, 0, update.right + 1, getHeight ());
	port.setPenColor (kWaveformColour);
	if (columns.getFillSize () == 0)
	{
		// A failed computation leaves the cache empty.
		if (!image->computeDisplayData (startFrame, frameCount, getWidth () + 10, columns))
			forgetDisplayData ();
	}
	if (columns.getFillSize () > 0)
		image->drawDisplayData (port, columns, rect, rect.left - offset, verticalZoom);
	return true;
}
