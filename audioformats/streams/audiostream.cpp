/*
 * Supplies what follows from a stream's path and format getters, and pairs the start and end of
 * sample access. Equality, order, file type and relocation rest on getStreamPath, so a stream
 * without a path gets the fallback answers. beginSampleStream takes a reference on the stream for
 * a sample stream it hands out, and endSampleStream has to be called once for each to give it
 * back.
 */
#include "audioformats/streams/audiostream.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/farchive.h"
#include "storage/fnpath.h"
#include "storage/fnpathmapper.h"
#include "storage/fpath.h"

DEFINE_ABSTRACT_FCLASS (AudioStream, &CmObject::metaClass, 0);

tresult AudioStream::queryInterface (const TUID iid, void** obj)
{
	if (IAudioStream::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioStream*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

bool AudioStream::isEqual (const CmObject* other) const
{
	auto* stream = FCast<AudioStream> (const_cast<CmObject*> (other));
	if (!stream)
		return false;
	// A stream without a path equals nothing here, not even itself.
	FPath* mine = getStreamPath ();
	FPath* theirs = stream->getStreamPath ();
	return mine && theirs && mine->isEqual (theirs);
}

int32 AudioStream::compare (const CmObject* other) const
{
	auto* stream = FCast<AudioStream> (const_cast<CmObject*> (other));
	if (!stream)
		return 0;
	FPath* mine = getStreamPath ();
	FPath* theirs = stream->getStreamPath ();
	return mine && theirs ? mine->compare (theirs) : 0;
}

bool AudioStream::load (FArchive& archive)
{
	return archive.checkStatus () == 0;
}

bool AudioStream::relocate (const FNPathMapper& mapper, bool force)
{
	// A stream that opens is left alone unless forced; false means the path was not replaced.
	bool opened = open ();
	if (opened && !force)
		return false;
	FPath* path = getStreamPath ();
	if (!path || !FCast<FNPath> (path))
		return false;
	FNPath* replacement = mapper.locate (*path, !opened);
	if (!replacement)
		return false;
	setPath (replacement);
	// Gives back the reference that came with the result of locate, once setPath has used it.
	replacement->release ();
	return true;
}

void AudioStream::setModified (bool state)
{
	setFlagBits (kModified, state);
}

IPath2* AudioStream::getPathInterface () const
{
	FPath* path = getStreamPath ();
	return path ? static_cast<IPath2*> (path) : nullptr;
}

int32 AudioStream::getSampleSize ()
{
	int32 channels = getChannelCount ();
	// A 6-byte stereo frame gives 6 / 2 * 8 = 24 bits; without channels the answer is 0 instead of
	// a division by zero.
	return channels < 1 ? 0 : (getFrameSize () / channels) * 8;
}

float AudioStream::getBitRate ()
{
	return float (getSampleRate () * getFrameSize () * 8.0);
}

bool AudioStream::getSpeakerArrangement (ASpeakerArrangement& arrangement)
{
	switch (int32 channels = getChannelCount ())
	{
		case 1: arrangement.setType (0); break;
		case 2: arrangement.setType (1); break;
		case 4: arrangement.setType (11); break;
		case 5: arrangement.setType (14); break;
		case 6: arrangement.setType (15); break;
		case 8: arrangement.setType (22); break;
		default: arrangement.setGenericChannels (channels); break;
	}
	return true;
}

AudioStreamFormat AudioStream::getFormat ()
{
	AudioStreamFormat format;
	format.sampleRate = getSampleRate ();
	format.frameSize = int16 (getFrameSize ());
	format.sampleSize = int16 (getSampleSize ());
	format.sampleFormat = getSampleFormat ();
	format.frameFormat = getFrameFormat ();
	format.channelCount = int16 (getChannelCount ());
	format.byteOrder = getByteOrder ();
	return format;
}

const FFileType* AudioStream::getFileType () const
{
	FPath* path = getStreamPath ();
	return path ? &path->getFileType () : nullptr;
}

AudioAccessStream* AudioStream::beginSampleStream (int32 mode)
{
	if (!open ())
		return nullptr;
	if (isReadOnly () && (mode & kAudioOpenWriteBit))
		return nullptr;
	AudioAccessStream* sampleStream = openSampleStream (mode);
	if (sampleStream)
		addRef ();
	return sampleStream;
}

bool AudioStream::endSampleStream (AudioAccessStream* sampleStream)
{
	if (!sampleStream)
		return false;
	// Fetched before release, which may end the sample stream's life. The stream's own reference
	// goes last: when a stream is its own sample stream, that reference may be what keeps both
	// alive.
	AudioStream* stream = sampleStream->getStream ();
	bool closed = sampleStream->close ();
	sampleStream->release ();
	if (stream)
		stream->release ();
	return closed;
}
