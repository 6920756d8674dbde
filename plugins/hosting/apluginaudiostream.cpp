#include "plugins/hosting/apluginaudiostream.h"

#include "audioformats/streams/audioaccessor.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "objects/cmdelegatingunknown.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxclass.h"

#include <cstring>

KPX_DEFINE_CLASS (APluginAudioStream, CmObject, &AudioStream::metaClass);

namespace {

// Plug-ins make the creator by its interface's ID.
MetaClass creatorById (
    nullptr,
    [] () -> FUnknown* {
	    auto* stream = new APluginAudioStream;
	    return static_cast<Kpx::IPlugAudioStreamCreator*> (stream);
    },
    Kpx::IPlugAudioStreamCreator::iid.toTUID (), nullptr, 1);

FUnknown* wrapSource (CmDelegatingUnknown* object, FPluginComponent*, FUnknown*)
{
	FUnknown* stream = APluginAudioStream::wrapPluginAudioSource (static_cast<CmObject*> (object));
	if (stream)
		object->release (); // the stream holds the source now
	return stream;
}

OneTimeProcedure wrapperHook (
    true,
    [] () {
	    FComponentRegistry::addWrapperForInterface (Kpx::IPluginAudioSource::iid, wrapSource);
	    return true;
    },
    "PlugAudioAccessStream", 50);

} // namespace

APluginAudioStream::APluginAudioStream (Kpx::IPluginAudioSource* source) : source (source)
{
	if (source)
		kpxGuard ([&] { source->addRef (); }, "addRef");
}

APluginAudioStream::APluginAudioStream (const APluginAudioStream& other) : AudioStream (other), source (other.source)
{
	if (source)
		kpxGuard ([&] { source->addRef (); }, "addRef");
}

APluginAudioStream::~APluginAudioStream ()
{
	if (source)
		kpxGuard ([&] { source->release (); }, "release");
}

tresult APluginAudioStream::queryInterface (const TUID iid, void** obj)
{
	if (std::memcmp (iid, Kpx::IPlugAudioStreamCreator::iid.toTUID (), 16) == 0)
	{
		addRef ();
		*obj = static_cast<Kpx::IPlugAudioStreamCreator*> (this);
		return kResultOk;
	}
	return AudioStream::queryInterface (iid, obj);
}

FUnknown* APluginAudioStream::wrapPluginAudioSource (FUnknown* object)
{
	Kpx::IPluginAudioSource* found = nullptr;
	tresult result = kNoInterface;
	if (!object || !kpxGuard ([&] { result = object->queryInterface (Kpx::IPluginAudioSource::iid.toTUID (),
	                                                                 (void**)&found); }) ||
	    result != kResultOk || !found)
		return nullptr;
	auto* stream = new APluginAudioStream (found);
	kpxGuard ([&] { found->release (); }, "release");
	return static_cast<CmObject*> (stream);
}

template <class T> T APluginAudioStream::askFormat (T (IAudioStream::*query) (), T fallback)
{
	if (!source)
		return fallback;
	IAudioStream* format = nullptr;
	tresult result = kNoInterface;
	if (!kpxGuard ([&] { result = source->queryInterface (IAudioStream::iid.toTUID (), (void**)&format); }) ||
	    result != kResultOk || !format)
		return fallback;
	T value = fallback;
	kpxGuard ([&] { value = (format->*query) (); }, "format");
	kpxGuard ([&] { format->release (); }, "release");
	return value;
}

int32 APluginAudioStream::getFrameFormat ()
{
	return askFormat (&IAudioStream::getFrameFormat, 0);
}

int32 APluginAudioStream::getFrameSize ()
{
	return askFormat (&IAudioStream::getFrameSize, 2);
}

int32 APluginAudioStream::getByteOrder ()
{
	return askFormat (&IAudioStream::getByteOrder, 0);
}

int32 APluginAudioStream::getChannelCount ()
{
	return askFormat (&IAudioStream::getChannelCount, 1);
}

float APluginAudioStream::getSampleRate ()
{
	return askFormat (&IAudioStream::getSampleRate, 1.f);
}

int64 APluginAudioStream::getFrameCount ()
{
	return askFormat (&IAudioStream::getFrameCount, (int64)0);
}

int32 APluginAudioStream::getSampleFormat ()
{
	return askFormat (&IAudioStream::getSampleFormat, 1);
}

int32 APluginAudioStream::getSampleSize ()
{
	return askFormat (&IAudioStream::getSampleSize, 16);
}

AudioAccessStream* APluginAudioStream::openAccessStream (int32 mode)
{
	if (!source)
		return nullptr;
	Kpx::IPluginAudioAccess* access = nullptr;
	kpxGuard ([&] { access = source->openAccess ((mode & (2 | 8)) ? 1 : 0); }, "openAccess");
	if (!access)
		return nullptr;
	return new PlugAudioAccessStream (this, access);
}

FUnknown* APluginAudioStream::createAccessor (Kpx::IPluginAudioSource* given)
{
	// The new source is counted before the old one goes (they may be one).
	if (given)
		kpxGuard ([&] { given->addRef (); }, "addRef");
	if (source)
		kpxGuard ([&] { source->release (); }, "release");
	source = given;
	AudioAccessStream* access = openAccessStream (10);
	if (!access)
		return nullptr;
	auto* accessor = new AudioAccessor (access, true, true);
	return static_cast<IAudioStreamAccessor*> (accessor);
}

//------------------------------------------------------------------------------------------------
// PlugAudioAccessStream

PlugAudioAccessStream::PlugAudioAccessStream (APluginAudioStream* owner, Kpx::IPluginAudioAccess* access)
: AudioAccessStream (owner), access (access)
{
	owner->addRef ();
}

PlugAudioAccessStream::~PlugAudioAccessStream ()
{
	kpxGuard ([&] { access->release (); }, "release");
	stream->release ();
}

int32 PlugAudioAccessStream::read (int32 count, void* buffer)
{
	int32 frames = -1;
	kpxGuard ([&] { frames = access->readFrames (count, buffer); }, "readFrames");
	return frames > count ? count : frames; // never more than asked
}

int32 PlugAudioAccessStream::write (int32 count, const void* buffer)
{
	int32 frames = -1;
	kpxGuard ([&] { frames = access->writeFrames (count, buffer); }, "writeFrames");
	return frames > count ? count : frames;
}

int64 PlugAudioAccessStream::seek (int64 frame)
{
	int64 at = -1;
	kpxGuard ([&] { at = access->setPosition (frame); }, "setPosition");
	return at;
}

int64 PlugAudioAccessStream::tell ()
{
	int64 at = -1;
	kpxGuard ([&] { at = access->getPosition (); }, "getPosition");
	return at;
}

bool PlugAudioAccessStream::isWorking ()
{
	tresult status = kResultFalse;
	kpxGuard ([&] { status = access->getStatus (); }, "getStatus");
	return status == kResultOk;
}
