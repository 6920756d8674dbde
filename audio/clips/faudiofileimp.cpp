/*
 * Puts the interfaces IAudioFile and IAudioAccessor in front of the audio streams. FAudioFileImp
 * holds one counted stream, which comes from the constructor, setStream or setClip, or is made on
 * demand by ensureStream. Format and length are read from that stream but set on the audio file
 * behind it, which can be another object when the stream is a cluster. createWriter and
 * createAccessor hand out a FAudioAccImp, which moves the frames through an AudioAccessor and
 * belongs to the caller.
 */
#include "audio/clips/faudiofileimp.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiocluster.h"
#include "core/iptr.h"
#include "storage/archiveobjects.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <cstring>
#include <vector>

MetaClass FAudioFileImp::metaClass ("FAudioFileImp", nullptr, nullptr, nullptr, 0);
MetaClass FAudioAccImp::metaClass ("FAudioAccImp", nullptr, nullptr, nullptr, 0);

namespace {

FUnknown* createAudioFileFace ()
{
	return static_cast<IAudioFile*> (new FAudioFileImp);
}
MetaClass audioFileFaceRecord (nullptr, createAudioFileFace, IAudioFile::iid.toTUID (), nullptr, 0);

// Sample format codes by width: 0 up to 8 bits, 2 for 32, else 1.
int32 sampleFormatFor (int32 bits)
{
	return bits <= 8 ? 0 : bits == 32 ? 2 : 1;
}

// The bits a record asks for: its sample bits, else its frame size in bits.
int32 bitsOf (const AudioFormatInfo& format)
{
	// A one-channel record with sampleBits 0 and frameSize 3 gives 24. With neither set the answer
	// is 0, which both setFormat methods take as leaving the width alone.
	return format.sampleBits > 0 ? format.sampleBits : format.frameSize * 8;
}

} // namespace

//------------------------------------------------------------------------------------------------
// FAudioFileImp
//------------------------------------------------------------------------------------------------

FAudioFileImp::FAudioFileImp (AudioStream* stream) : stream (stream)
{
	if (stream)
		stream->addRef ();
}

FAudioFileImp::~FAudioFileImp ()
{
	if (stream)
		stream->release ();
}

tresult FAudioFileImp::queryInterface (const TUID iid, void** obj)
{
	if (IAudioFile::iid.equals (iid) || FUnknown::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioFile*> (this);
		return kResultOk;
	}
	if (stream && stream->queryInterface (iid, obj) == kResultOk)
		return kResultOk;
	*obj = nullptr;
	return kNoInterface;
}

// The reference that new returns is the one the destructor releases, so none is added. After
// preparePath or getFormat an empty object therefore holds a file without a path.
void FAudioFileImp::ensureStream ()
{
	if (!stream)
		stream = new AudioFile (nullptr, true);
}

AudioFile* FAudioFileImp::audioFile () const
{
	return stream ? stream->getAudioFile () : nullptr;
}

tresult FAudioFileImp::setStream (FUnknown* object)
{
	auto* newStream = object ? FCast<AudioStream> (asCmObject (object)) : nullptr;
	if (!newStream)
		return kResultFalse;
	// Counted before the old one is released, so setting the stream already held cannot destroy
	// it.
	newStream->addRef ();
	if (stream)
		stream->release ();
	stream = newStream;
	return kResultOk;
}

tresult FAudioFileImp::setClip (FUnknown* object)
{
	auto* clip = object ? FCast<PAudioClip> (asCmObject (object)) : nullptr;
	if (!clip || !clip->getCluster ())
		return kResultFalse;
	return setStream (static_cast<FObject*> (clip->getCluster ()));
}

tresult FAudioFileImp::createClip (FUnknown** clip)
{
	if (!clip)
		return kInvalidArgument;
	*clip = nullptr;
	if (!stream)
		return kResultFalse;
	AudioFile* file = audioFile ();
	// Only a stream that is itself the audio file gets a clip; one that merely leads to a file, as
	// a cluster does, is refused.
	if (!file || static_cast<AudioStream*> (file) != stream)
		return kResultFalse;
	*clip = static_cast<FObject*> (new PAudioClip (stream));
	return kResultOk;
}

// Works on the given path, or on the stream's own in place when object is null. A negative
// formatIndex leaves name and type untouched, 0 completes them, any other index fails. A given
// path reaches the stream only on success, though an empty name may have been filled in by then.
tresult FAudioFileImp::preparePath (FUnknown* object, int32 formatIndex)
{
	ensureStream ();
	FNPath* given = nullptr;
	if (object)
	{
		given = FCast<FNPath> (asCmObject (object));
		if (!given)
			return kInvalidArgument;
	}
	FNPath* named = given ? given : FCast<FNPath> (stream->getStreamPath ());
	tresult result = kResultOk;
	if (named && formatIndex >= 0)
	{
		if (named->getName ().isEmpty ())
			named->setName (ConstString ("Audio"));
		if (formatIndex != 0)
			result = kResultFalse;
		else if (FFileType* type = getAudioFileTypeForFormat (0))
		{
			// Type and extension go in first, because makeUnique has to compare the finished file
			// name.
			named->setFileType (*type);
			named->setExtension (true);
			named->makeUnique ();
		}
		else
			result = kResultFalse;
	}
	if (given && result == kResultOk)
		stream->setPath (given);
	return result;
}

tresult FAudioFileImp::getPath (FUnknown** out, int32* kind)
{
	if (!stream)
		return 5;
	if (kind)
	{
		// kind is filled in even when there is no path and the call answers kResultFalse. Handlers
		// are told apart by class name, so renaming one of these two classes would turn its answer
		// into -1.
		AudioFile* file = audioFile ();
		AudioFileHandler* handler = file ? file->getHandler () : nullptr;
		if (!file)
			*kind = 1;
		else if (handler && std::strcmp (handler->getClassName (), "AIFFFileHandler") == 0)
			*kind = 1;
		else if (handler && std::strcmp (handler->getClassName (), "WaveFileHandler") == 0)
			*kind = 0;
		else
			*kind = -1;
	}
	FPath* path = stream->getStreamPath ();
	if (out)
	{
		*out = path ? static_cast<FObject*> (path) : nullptr;
		if (path)
			path->addRef ();
	}
	return path ? kResultOk : kResultFalse;
}

tresult FAudioFileImp::getFormat (AudioFormatInfo* format)
{
	if (!format)
		return kInvalidArgument;
	ensureStream ();
	format->sampleRate = stream->getSampleRate ();
	format->channelCount = stream->getChannelCount ();
	format->frameSize = stream->getFrameSize ();
	format->sampleBits = stream->getSampleSize ();
	return kResultOk;
}

tresult FAudioFileImp::setFormat (const AudioFormatInfo* format)
{
	AudioFile* file = audioFile ();
	if (!file)
		return kResultFalse;
	if (!format)
		return kInvalidArgument;
	// Fields that are not above 0 keep the file's present value, so a record may change just one
	// of them. The sample format follows from the width: 24 bits sets code 1, 32 sets code 2.
	if (format->sampleRate > 0)
		file->setSampleRate (float (format->sampleRate));
	if (format->channelCount > 0)
		file->setChannelCount (format->channelCount);
	int32 bits = bitsOf (*format);
	if (bits > 0)
	{
		file->setSampleSize (bits);
		file->setSampleFormat (sampleFormatFor (bits));
	}
	return kResultOk;
}

tresult FAudioFileImp::getFrameCount (int64* frames)
{
	if (!stream)
		return kResultFalse;
	if (frames)
		*frames = stream->getFrameCount ();
	return kResultOk;
}

tresult FAudioFileImp::setFrameCount (int64 frames)
{
	AudioFile* file = audioFile ();
	if (!file)
		return kResultFalse;
	file->setFrameCount (frames);
	// A cluster keeps a segment length of its own, which has to follow the file's new length.
	if (auto* cluster = FCast<AudioCluster> (stream))
		cluster->syncFirstSegmentLength ();
	return kResultOk;
}

tresult FAudioFileImp::isSwapped (int32* swapped)
{
	AudioFile* file = audioFile ();
	if (!file)
		return kResultFalse;
	if (swapped)
		*swapped = file->getByteOrder () != 1 ? 1 : 0;
	return kResultOk;
}

tresult FAudioFileImp::createWriter (IAudioAccessor** writer)
{
	AudioFile* file = audioFile ();
	if (!file || !writer)
		return kResultFalse;
	*writer = nullptr;
	// Opens the audio file itself, past a cluster in front of it; createAccessor goes through the
	// stream as held.
	AudioAccessStream* sampleStream = file->openSampleStream (kAudioOpenReadWrite);
	if (!sampleStream)
		return kResultFalse;
	auto* accessor = new FAudioAccImp (sampleStream);
	if (!accessor->isOpen ())
	{
		accessor->release ();
		return kResultFalse;
	}
	*writer = accessor;
	return kResultOk;
}

tresult FAudioFileImp::createAccessor (bool write, IAudioAccessor** out)
{
	if (!stream || !out)
		return kResultFalse;
	*out = nullptr;
	auto* accessor = new FAudioAccImp (stream, write ? kAudioOpenReadWrite : kAudioOpenRead);
	if (!accessor->isOpen ())
	{
		accessor->release ();
		return kResultFalse;
	}
	*out = accessor;
	return kResultOk;
}

tresult FAudioFileImp::writeBitDepthCopy (FUnknown* targetObject, const AudioFormatInfo* format)
{
	auto* target = targetObject ? FCast<FNPath> (asCmObject (targetObject)) : nullptr;
	if (!target || !format)
		return kInvalidArgument;
	if (!stream)
		return kResultFalse;
	int64 frames = stream->getFrameCount ();
	if (frames < 0)
		return kResultOk;
	uint64 freeBytes = 0;
	// A volume whose free space cannot be read counts as full, and the copy is refused.
	if (!FNFileSystem::instance ().getVolumeSpace (*target, &freeBytes, nullptr))
		freeBytes = 0;
	if (freeBytes < uint64 (frames) * uint64 (std::max (stream->getSampleSize (), 0)) / 8 + 1048576)
		return kResultFalse;

	// "take" becomes "take-24bit" with the target type's extension, unique.
	String name;
	if (FPath* source = stream->getStreamPath ())
		source->getNameWithoutExtension (name, false);
	String suffix;
	suffix.format ("-%dbit", format->sampleBits);
	name.append (suffix);
	auto copyPath = adoptPtr (new FNPath (*target));
	copyPath->setName (name);
	copyPath->setExtension (true);
	copyPath->makeUnique ();

	auto copy = adoptPtr (new AudioFile (copyPath.get (), true));
	copy->setSampleRate (float (format->sampleRate));
	copy->setChannelCount (format->channelCount);
	copy->setSampleSize (format->sampleBits);
	copy->setSampleFormat (1);
	AudioAccessStream* sampleStream = copy->createSampleStream (kAudioOpenReadWrite);
	if (!sampleStream)
		return kResultFalse;
	bool ok = true;
	{
		// The braces end the reader and the writer before removeFile is reached on failure.
		AudioAccessor reader (stream, kAudioOpenRead, true);
		AudioAccessor writer (sampleStream, true, true);
		// A copy without a reader or a writer would stay an empty file.
		ok = reader.isOpen () && writer.isOpen ();
		// The writer accepts frames in the reader's layout, so the buffer is passed on as it was
		// read.
		writer.setFormatFrom (static_cast<IAudioStreamAccessor*> (&reader));
		constexpr int32 kBlock = 16384;
		std::vector<uint8> buffer (size_t (kBlock) * size_t (std::max<int16> (reader.getFrameSize (), 1)));
		// 40000 frames go as 16384, 16384 and 7232. With no frames the loop is skipped and the
		// copy stays without audio.
		for (int64 done = 0; ok && done < frames;)
		{
			int32 want = int32 (std::min<int64> (kBlock, frames - done));
			int32 got = reader.readFrames (want, buffer.data ());
			if (got < 1)
			{
				ok = false;
				break;
			}
			// The last block carries the flush flag, whether it reaches the end or the source ran
			// short; a short block therefore has to end the loop. Any answer from 1 up counts as
			// written.
			ok = writer.writeFrames (got, buffer.data (), done + got >= frames || got < want) >= 1;
			done += got;
			if (got < want)
				break;
		}
	}
	if (!ok)
	{
		copy->removeFile (false);
		return kResultFalse;
	}
	return kResultOk;
}

//------------------------------------------------------------------------------------------------
// FAudioAccImp
//------------------------------------------------------------------------------------------------

FAudioAccImp::FAudioAccImp (AudioAccessStream* sampleStream) : accessor (new AudioAccessor (sampleStream, true, true))
{
}

// The stream may fail to open in this mode and the constructor does not report it, so
// createAccessor asks isOpen () before handing the object out.
FAudioAccImp::FAudioAccImp (AudioStream* stream, int32 mode) : accessor (new AudioAccessor (stream, mode, true))
{
}

FAudioAccImp::~FAudioAccImp ()
{
	accessor->release ();
}

tresult FAudioAccImp::queryInterface (const TUID iid, void** obj)
{
	if (IAudioAccessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioAccessor*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

tresult FAudioAccImp::getFormat (AudioFormatInfo* format)
{
	if (!format)
		return kInvalidArgument;
	format->sampleRate = accessor->getSampleRate ();
	format->channelCount = accessor->getChannelCount ();
	format->frameSize = accessor->getFrameSize ();
	format->sampleBits = accessor->getBitsPerSample ();
	return kResultOk;
}

tresult FAudioAccImp::setFormat (const AudioFormatInfo* format)
{
	if (!format)
		return kInvalidArgument;
	if (format->sampleRate > 0)
		accessor->setSampleRate (float (format->sampleRate));
	if (format->channelCount > 0)
		accessor->setChannelCount (int16 (format->channelCount));
	int32 bits = bitsOf (*format);
	if (bits > 0)
	{
		accessor->setBitsPerSample (int16 (bits));
		accessor->setSampleFormat (sampleFormatFor (bits));
		// Needs the channel count set above. Bits are rounded up to whole bytes: 24 bits in stereo
		// make 3 * 2 = 6 bytes, 12 bits 2 * 2 = 4.
		accessor->setFrameSize (int16 ((bits + 7) / 8 * accessor->getChannelCount ()));
	}
	return kResultOk;
}

tresult FAudioAccImp::readFrames (int32 frames, void* buffer, int32* count)
{
	int32 answer = accessor->readFrames (frames, buffer);
	if (count)
		*count = answer;
	// A short read is still a success, so the caller has to go by count; kResultFalse means
	// nothing came.
	return answer > 0 ? kResultOk : kResultFalse;
}

tresult FAudioAccImp::writeFrames (int32 frames, void* buffer, int32 reserved, int32* count)
{
	// Stricter than reading: 900 of 1000 frames is kResultFalse, with 900 in count. The flush flag
	// stays false, as further blocks may follow.
	int32 answer = accessor->writeFrames (frames, buffer, false);
	if (count)
		*count = answer;
	return answer < frames ? kResultFalse : kResultOk;
}

tresult FAudioAccImp::setPosition (int64 frame, int64* reached)
{
	int64 at = accessor->setPosition (frame);
	if (reached)
		*reached = at;
	return at != frame ? kResultFalse : kResultOk;
}

tresult FAudioAccImp::getPosition (int64* frame)
{
	if (frame)
		*frame = accessor->getPosition ();
	return kResultOk;
}
