#include "audioformats/files/audioimagefile.h"

#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "components/applicationservices.h"
#include "core/flockobject.h"
#include "core/iptr.h"
#include "objects/cmtime.h"
#include "storage/farchive.h"
#include "storage/ffilestream.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fpathplace.h"
#include "storage/uprogresshook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (AudioImageFile, &CmObject::metaClass, 0);

namespace {

constexpr int64 kMaxHeaderFrames = 2147483647;
constexpr int32 kBuildBlockFrames = 16384;

FNFileSystem& files ()
{
	return FNFileSystem::instance ();
}

/** Puts the value (its reference taken over) into the slot under the lock,
 * then releases what the slot held outside it. */
template <class T>
void replaceLocked (FLock& lock, T*& slot, T* value)
{
	T* old = nullptr;
	{
		FGuard guard (lock);
		old = slot;
		slot = value;
	}
	if (old)
		old->release ();
}

std::u16string textOf (const ConstString& s)
{
	const char16* t = s.text16 ();
	return t ? std::u16string (t) : std::u16string ();
}

std::u16string fullText (const FPath& path)
{
	String s;
	path.getFullPath (s);
	return textOf (s);
}

std::u16string withoutSlash (std::u16string t)
{
	while (t.size () > 1 && t.back () == u'/')
		t.pop_back ();
	return t;
}

std::u16string parentOf (const std::u16string& folder)
{
	const size_t at = folder.find_last_of (u'/');
	return at == std::u16string::npos ? std::u16string () : folder.substr (0, at);
}

std::u16string lastComponent (const std::u16string& folder)
{
	const size_t at = folder.find_last_of (u'/');
	return at == std::u16string::npos ? folder : folder.substr (at + 1);
}

std::string utf8Of (const std::u16string& text)
{
	String s (text.c_str ());
	s.toMultiByte (65001);
	return s.text8 () ? std::string (s.text8 ()) : std::string ();
}

bool fileExists (const FPath& path)
{
	return files ().fileExists (path);
}

void putBE16 (uint8* p, int16 v)
{
	p[0] = uint8 (uint16 (v) >> 8);
	p[1] = uint8 (v);
}

void putBE32 (uint8* p, int32 v)
{
	for (int i = 0; i < 4; i++)
		p[i] = uint8 (uint32 (v) >> (24 - 8 * i));
}

int16 getBE16 (const uint8* p)
{
	return int16 (uint16 (p[0] << 8 | p[1]));
}

int32 getBE32 (const uint8* p)
{
	return int32 (uint32 (p[0]) << 24 | uint32 (p[1]) << 16 | uint32 (p[2]) << 8 | uint32 (p[3]));
}

int64 readBytes (FStream& stream, void* buffer, int64 count)
{
	return stream.readRaw (buffer, count);
}

int64 fileLength (FStream& stream)
{
	if (auto* file = FCast<FFileStream> (&stream))
		return file->getSize ();
	const int64 here = stream.tell ();
	const int64 end = stream.seek (0, IBStream::kSeekEnd);
	stream.seek (here, IBStream::kSeekSet);
	return end;
}

FNPath* sharedWorkingFolder = nullptr;

} // namespace

//------------------------------------------------------------------------------------------------
// Header

bool PeakFileHeader::isValid () const
{
	return std::memcmp (magic, "PIFF", 4) == 0 && formatMark == 1 && version <= 200 && channels > 0 &&
	       framesPerEntry > 0;
}

void PeakFileHeader::toBytes (uint8 b[kPeakHeaderSize]) const
{
	std::memset (b, 0, kPeakHeaderSize);
	std::memcpy (b, magic, 4);
	putBE16 (b + 4, formatMark);
	putBE16 (b + 6, version);
	putBE32 (b + 8, dataOffset);
	putBE32 (b + 12, channels);
	putBE32 (b + 16, frames);
	putBE32 (b + 20, framesPerEntry);
	putBE32 (b + 24, reserved);
	putBE32 (b + 28, pathHash);
	std::memcpy (b + 32, pathText, 64);
}

void PeakFileHeader::fromBytes (const uint8 b[kPeakHeaderSize])
{
	std::memcpy (magic, b, 4);
	formatMark = getBE16 (b + 4);
	version = getBE16 (b + 6);
	dataOffset = getBE32 (b + 8);
	channels = getBE32 (b + 12);
	frames = getBE32 (b + 16);
	framesPerEntry = getBE32 (b + 20);
	reserved = getBE32 (b + 24);
	pathHash = getBE32 (b + 28);
	std::memcpy (pathText, b + 32, 64);
	pathText[63] = 0;
}

bool PeakFileHeader::read (FStream& stream)
{
	uint8 b[kPeakHeaderSize];
	if (readBytes (stream, b, kPeakHeaderSize) != kPeakHeaderSize)
		return false;
	fromBytes (b);
	return true;
}

bool PeakFileHeader::write (FStream& stream) const
{
	uint8 b[kPeakHeaderSize];
	toBytes (b);
	return stream.writeRaw (b, kPeakHeaderSize) == kPeakHeaderSize;
}

PeakFileHeader PeakFileHeader::forStream (AudioStream* stream, const FPath* alternative)
{
	PeakFileHeader h;
	if (!stream)
		return h;
	h.channels = stream->getChannelCount ();
	h.frames = int32 (std::min<int64> (stream->getFrameCount (), kMaxHeaderFrames));
	const FPath* path = alternative ? alternative : stream->getStreamPath ();
	if (!path)
		return h;
	const std::u16string full = fullText (*path);
	const std::string full8 = utf8Of (full);
	if (full8.size () <= 63)
		std::memcpy (h.pathText, full8.data (), full8.size ());
	else
	{
		const std::string name8 = utf8Of (textOf (path->getName ()));
		if (name8.size () <= 63)
		{
			std::memcpy (h.pathText, name8.data (), name8.size ());
			h.pathHash = int32 (peakPathHash (path->getFolder ().text16 ()));
		}
		else
			h.pathHash = int32 (peakPathHash (full.c_str ()));
	}
	return h;
}

void swapPeakHeader (uint8 header[kPeakHeaderSize])
{
	std::swap (header[4], header[5]);
	std::swap (header[6], header[7]);
	for (int at = 8; at < 32; at += 4)
	{
		std::swap (header[at], header[at + 3]);
		std::swap (header[at + 1], header[at + 2]);
	}
}

const FFileType& getPeakFileType ()
{
	static FFileType* type = [] {
		auto* t = new FFileType (u"Audio Image File", u"PIFF", u"peak", u"peak", u"application/x-peak");
		FFileType::registerFileType (t);
		return t;
	}();
	return *type;
}

uint32 peakPathHash (const char16* text)
{
	uint32 v = 0, s = 0;
	for (const char16* c = text; c && *c; c++)
	{
		if (*c == u'/')
		{
			s += v;
			v = 0;
		}
		else
			v = 2 * v + uint32 (toLowerChar16 (*c));
	}
	return s + v;
}

//------------------------------------------------------------------------------------------------
// Naming and finding

bool isForeignAudioPath (const FPath& peakFolder, const FPath& audioPath)
{
	const std::u16string f = withoutSlash (textOf (audioPath.getFolder ()));
	const std::u16string p = withoutSlash (fullText (peakFolder));
	if (f == p)
		return false;
	if (lastComponent (f) != u"Audio")
		return true;
	return parentOf (f) != parentOf (p);
}

FNPath* peakPathFor (AudioStream* stream, const FPath& folder, const FPath* alternative)
{
	const FPath* audio = alternative ? alternative : (stream ? stream->getStreamPath () : nullptr);
	if (!audio)
		return nullptr;
	String base;
	audio->getNameWithoutExtension (base, false);
	std::u16string name = textOf (base);
	if (isForeignAudioPath (folder, *audio))
	{
		const int64 hash = int32 (peakPathHash (fullText (*audio).c_str ()));
		char digits[24];
		std::snprintf (digits, sizeof digits, "%02lld", static_cast<long long> (hash < 0 ? -hash : hash));
		for (const char* d = digits; *d; d++)
			name += char16 (*d);
	}
	name += u".peak";
	if (name.size () > 1024)
		name.erase (1, name.size () - 1024);
	auto* path = new FNPath (String (name.c_str ()), folder, FPath::kFile);
	path->setFileType (getPeakFileType ());
	path->makeLegalName (u'_');
	return path;
}

bool peakFileMatches (const FPath& peakPath, AudioStream* stream, const FPath* alternative)
{
	if (!stream)
		return false;
	FStream* file = files ().openStream (peakPath, kStreamRead, nullptr);
	if (!file)
		return false;
	PeakFileHeader found;
	const bool read = found.read (*file);
	files ().closeStream (file);
	if (!read || !found.isValid ())
		return false;
	FNPath folder;
	folder.setPath (peakPath.getFolder (), FPath::kFolder);
	auto test = [&] (const FPath* audio, const PeakFileHeader& expected) {
		if (std::memcmp (found.magic, expected.magic, 4) != 0 || found.version != expected.version ||
		    found.channels != expected.channels || found.frames != expected.frames)
			return false;
		if (!audio || !isForeignAudioPath (folder, *audio))
			return true;
		return found.pathHash == expected.pathHash && strcasecmp (found.pathText, expected.pathText) == 0;
	};
	if (test (stream->getStreamPath (), PeakFileHeader::forStream (stream)))
		return true;
	return alternative && test (alternative, PeakFileHeader::forStream (stream, alternative));
}

AudioImageFile* findAudioImageFile (AudioStream* stream, const FPath& folder, const FPath* alternative)
{
	FNPath* first = peakPathFor (stream, folder);
	if (!first)
		return nullptr;
	AudioImageFile* image = nullptr;
	if (fileExists (*first) && peakFileMatches (*first, stream))
		image = new AudioImageFile (stream, first, true);
	else if (alternative)
	{
		FNPath* second = peakPathFor (stream, folder, alternative);
		if (second && fileExists (*second) && peakFileMatches (*second, stream, alternative))
		{
			image = new AudioImageFile (stream, second, true);
			// The peak file takes the name of the audio it now belongs to.
			FNPath* stored = image->getStoredPath ();
			if (files ().renameElement (*stored, first->getName ().text16 ()))
				image->rewriteStoredHeader ();
		}
		if (second)
			second->release ();
	}
	first->release ();
	return image;
}

bool adoptStoredPeakFile (AudioImageFile* image, AudioStream* stream, const FPath& folder, const FPath* alternative)
{
	if (!image || !image->getWorkingPath () || image->getStoredPath ())
		return false;
	AudioImageFile* found = findAudioImageFile (stream, folder, alternative);
	if (!found)
		return false;
	image->setStoredPath (found->getStoredPath ());
	found->release ();
	return true;
}

void setPeakWorkingFolder (FNPath* folder)
{
	if (folder)
		folder->addRef ();
	if (sharedWorkingFolder)
		sharedWorkingFolder->release ();
	sharedWorkingFolder = folder;
}

//------------------------------------------------------------------------------------------------
// AudioImageFile

AudioImageFile::AudioImageFile (AudioStream* s, FNPath* stored, bool test) : stream (s), storedPath (stored)
{
	if (stream)
		stream->addRef ();
	if (storedPath)
		storedPath->addRef ();
	if (test)
		checkStoredFile ();
}

AudioImageFile::AudioImageFile (const AudioImageFile& other)
: CmObject (other),
  stream (other.stream),
  storedPath (other.storedPath),
  dataOffset (other.dataOffset),
  pairCount (other.getPairCount ()),
  framesPerEntry (other.framesPerEntry),
  currentWriter (other.getCurrentWriter ()),
  flags (other.getFlags ())
{
	if (stream)
		stream->addRef ();
	if (storedPath)
		storedPath->addRef ();
	// A copy keeps its own working file, so destroying either leaves the
	// other's peaks in place.
	if (other.workingPath && ensureWorkingPath ())
	{
		FStream* from = files ().openStream (*other.workingPath, kStreamRead, nullptr);
		FStream* to = from ? files ().createStream (*workingPath, kStreamWrite, nullptr) : nullptr;
		bool copied = from && to;
		std::vector<uint8> chunk (65536);
		for (int64 got = 0; copied && (got = readBytes (*from, chunk.data (), int64 (chunk.size ()))) > 0;)
			copied = to->writeRaw (chunk.data (), got) == got;
		if (from)
			files ().closeStream (from);
		if (to)
			copied = files ().closeStream (to) && copied;
		if (!copied)
			setPairCount (0);
	}
	AudioImageCache* shared = const_cast<AudioImageFile&> (other).getCache ();
	cache = shared;
}

AudioImageFile::~AudioImageFile ()
{
	closeRecordingReader ();
	setCache (nullptr);
	removeWorkingFile ();
	if (storedPath)
		storedPath->release ();
	if (stream)
		stream->release ();
}

void AudioImageFile::setFlag (int32 flag, bool on)
{
	if (on)
		flags.fetch_or (flag);
	else
		flags.fetch_and (~flag);
}

AudioImageCache* AudioImageFile::getCache ()
{
	FGuard guard (cacheLock);
	if (cache)
		cache->addRef ();
	return cache;
}

void AudioImageFile::setCache (AudioImageCache* newCache)
{
	if (newCache)
		newCache->addRef ();
	replaceLocked (cacheLock, cache, newCache);
}

void AudioImageFile::forgetWriter (AudioImageWriter* writer)
{
	AudioImageWriter* expected = writer;
	if (currentWriter.compare_exchange_strong (expected, nullptr))
		closeRecordingReader ();
}

void AudioImageFile::closeRecordingReader ()
{
	// The writer may end on the recorder's thread while the main thread
	// draws: only the pointer changes under the lock; a pass holding the
	// reader keeps it until it is done.
	replaceLocked (readerLock, recordingReader, static_cast<IAudioImageAccessor*> (nullptr));
}

int64 AudioImageFile::expectedPairs ()
{
	if (!stream || framesPerEntry == 0)
		return 0;
	const int64 frames = stream->getFrameCount ();
	return (frames + framesPerEntry - 1) / framesPerEntry * stream->getChannelCount ();
}

bool AudioImageFile::needsUpdate ()
{
	return stream && framesPerEntry != 0 && !stream->isModified () && getPairCount () < expectedPairs ();
}

bool AudioImageFile::checkStoredFile ()
{
	if (!stream)
		return false;
	if (!storedPath || !fileExists (*storedPath))
	{
		setFlag (kStoredExists, false);
		return false;
	}
	setFlag (kStoredExists, true);
	CmTime peakModified, peakCreated, audioModified, audioCreated;
	FPath* audio = stream->getStreamPath ();
	if (audio && files ().getDates (*storedPath, peakModified, peakCreated) &&
	    files ().getDates (*audio, audioModified, audioCreated) && peakModified.compare (&audioModified) < 0)
	{
		setFlag (kStoredOlder, true);
		return false;
	}
	FStream* file = files ().openStream (*storedPath, kStreamRead, nullptr);
	if (!file)
		return false;
	PeakFileHeader h;
	const bool read = h.read (*file);
	const int64 length = fileLength (*file);
	files ().closeStream (file);
	const int64 frames = std::min<int64> (stream->getFrameCount (), kMaxHeaderFrames);
	if (!read || !h.isValid () || h.frames != frames || h.channels != stream->getChannelCount () ||
	    h.dataOffset < kPeakHeaderSize || h.dataOffset > length)
	{
		setFlag (kStoredUnfit, true);
		return false;
	}
	// Sizes from disk are checked against the file before anything uses them.
	const int64 entries = (int64 (h.frames) + h.framesPerEntry - 1) / h.framesPerEntry;
	if (length - h.dataOffset != entries * h.channels * 8)
	{
		setFlag (kStoredUnfit, true);
		return false;
	}
	framesPerEntry = uint32 (h.framesPerEntry);
	dataOffset = uint32 (h.dataOffset);
	setPairCount ((length - h.dataOffset) / 8);
	return true;
}

void AudioImageFile::setStoredPath (FNPath* path)
{
	closeRecordingReader ();
	if (path)
		path->addRef ();
	if (storedPath)
		storedPath->release ();
	storedPath = path;
	if (workingPath)
		setFlag (kStoredExists, storedPath && fileExists (*storedPath));
	else
		checkStoredFile ();
}

bool AudioImageFile::ensureWorkingPath ()
{
	if (workingPath)
		return true;
	FNPath* folder = nullptr;
	if (sharedWorkingFolder)
		folder = new FNPath (*sharedWorkingFolder);
	else // the system's temporary folder, the one the controller names too
		folder = new FNPath (u"Peak", FNPath::kTemporaryItems, FPath::kFolder, nullptr, false);
	FNPath* path = peakPathFor (stream, *folder);
	folder->release ();
	if (!path)
		return false;
	path->makeUnique ();
	workingPath = path;
	return true;
}

bool AudioImageFile::resetWorkingPath ()
{
	if (workingPath)
		return true;
	if (!ensureWorkingPath ())
		return false;
	setPairCount (0);
	setCache (nullptr);
	return true;
}

FNPath* AudioImageFile::currentPeakPath () const
{
	return workingPath ? workingPath : storedPath;
}

FStream* AudioImageFile::openPeakFile (bool forWriting)
{
	FNPath* path = currentPeakPath ();
	if (!path)
		return nullptr;
	return files ().openStream (*path, forWriting ? kStreamReadWrite : kStreamRead, nullptr);
}

bool AudioImageFile::writeHeader (FStream& out)
{
	out.seek (0, IBStream::kSeekSet);
	return PeakFileHeader::forStream (stream).write (out);
}

bool AudioImageFile::build (int64 startEntry, int64 entries, FStream* output, UProgressHook* hook,
                            const std::atomic<bool>* cancel)
{
	auto accessor = adoptPtr (openFloatReader (stream));
	if (!accessor)
		return false;
	const int32 channels = stream->getChannelCount ();
	if (channels < 1)
		return false;
	const int64 start = startEntry * framesPerEntry;
	int64 remaining = std::min (entries * int64 (framesPerEntry), std::max<int64> (0, stream->getFrameCount () - start));
	if (accessor->setPosition (start) != start)
		return false;
	std::vector<float> samples;
	try
	{
		samples.resize (size_t (channels) * kBuildBlockFrames);
	}
	catch (...)
	{
		setFlag (kBuildFailed, true);
		return false;
	}
	auto writer = adoptPtr (new AudioImageWriter (this, output, int16 (channels), startEntry * channels));
	if (hook)
	{
		hook->begin ();
		hook->setMinimum (0);
		hook->setMaximum (int32 (std::min<int64> (remaining, INT32_MAX)));
		hook->setValue (0);
		if (FPath* audio = stream->getStreamPath ())
		{
			String text (translateSourceText (u"Updating Image on \"%s\""));
			std::u16string filled = textOf (text);
			const size_t at = filled.find (u"%s");
			if (at != std::u16string::npos)
				filled.replace (at, 2, textOf (audio->getName ()));
			hook->setText (filled.c_str ());
		}
		else
			hook->setText (translateSourceText (u"Update Image"));
	}
	bool failed = false;
	while (remaining > 0)
	{
		const int32 want = int32 (std::min<int64> (remaining, kBuildBlockFrames));
		const int32 got = accessor->readFrames (want, samples.data ());
		if (got <= 0 || (cancel && cancel->load ()))
		{
			// An end of the audio before the expected frames counts as a
			// failure; a cancelled build does not (it runs again later).
			if (got <= 0)
				setFlag (kBuildFailed, true);
			failed = true;
			break;
		}
		remaining -= got;
		writer->addSamples (samples.data (), got);
		if (hook)
			hook->advance (got);
	}
	if (hook)
		hook->end ();
	if (failed)
	{
		setPairCount (0);
		return false;
	}
	return writer->finish ();
}

bool AudioImageFile::buildIfNeeded (UProgressHook* hook, const std::atomic<bool>* cancel)
{
	if (!stream || framesPerEntry == 0 || stream->isModified () || getPairCount () >= expectedPairs ())
		return true;
	if (flags.fetch_or (kBusy) & kBusy)
		return false;
	setFlag (kBuildFailed, false);
	struct Done
	{
		AudioImageFile* image;
		~Done () { image->setFlag (kBusy, false); }
	} done{this};
	if (!storedPath && !ensureWorkingPath ())
	{
		setFlag (kBuildFailed, true);
		return false;
	}
	setPairCount (0);
	FNPath* target = currentPeakPath ();
	FStream* out = files ().createStream (*target, kStreamReadWrite, nullptr);
	if (!out)
	{
		setFlag (kBuildFailed, true);
		return false;
	}
	const int64 entries = (stream->getFrameCount () + framesPerEntry - 1) / framesPerEntry;
	// The writer closes the file when it finishes; closing it here again only
	// gives back this reference.
	const bool built = build (0, entries, out, hook, cancel);
	files ().closeStream (out);
	if (!built)
	{
		closeRecordingReader ();
		files ().deleteFile (*target);
		setPairCount (0);
		setFlag (kBuildFailed, true);
		return false;
	}
	if (!workingPath)
		setFlag (kStoredExists, true);
	return true;
}

bool AudioImageFile::update (bool preferStored, int64 start, int64 count, bool shift, UProgressHook* hook)
{
	if (preferStored)
	{
		if (switchToStoredFile ())
		{
			setCache (nullptr);
			return true;
		}
	}
	else if (!ensureWorkingPath ())
		return false;
	if (!workingPath && !ensureWorkingPath ())
		return false;
	if (flags.fetch_or (kBusy) & kBusy)
		return false;
	struct Done
	{
		AudioImageFile* image;
		~Done () { image->setFlag (kBusy, false); }
	} done{this};
	UProgressHook ownHook;
	if (!hook && (count >= 2646001 || count <= -2646001))
		hook = &ownHook;

	FStream* file = files ().openStream (*workingPath, kStreamReadWrite, nullptr);
	if (!file)
	{
		file = files ().createStream (*workingPath, kStreamReadWrite, nullptr);
		bool copied = file != nullptr;
		if (copied && storedPath)
			if (FStream* from = files ().openStream (*storedPath, kStreamRead, nullptr))
			{
				std::vector<uint8> chunk (65536);
				for (int64 got = 0; copied && (got = readBytes (*from, chunk.data (), int64 (chunk.size ()))) > 0;)
					copied = file->writeRaw (chunk.data (), got) == got;
				files ().closeStream (from);
			}
		if (!copied)
		{
			if (file)
				files ().closeStream (file);
			return false;
		}
	}
	const int64 ch = stream ? stream->getChannelCount () : 0;
	if (ch < 1)
	{
		files ().closeStream (file);
		return false;
	}
	const int64 t = start / int64 (framesPerEntry);
	const int64 u = count / int64 (framesPerEntry);
	if (shift)
	{
		const int64 pairs = getPairCount ();
		const int64 from = u < 0 ? (t - u) * ch : t * ch;
		const int64 to = u < 0 ? t * ch : (t + u) * ch;
		const int64 tail = std::max<int64> (0, pairs - from);
		std::vector<uint8> moved;
		try
		{
			moved.resize (size_t (tail * 8));
		}
		catch (...)
		{
			files ().closeStream (file);
			return false;
		}
		file->seek (dataOffset + from * 8, IBStream::kSeekSet);
		const int64 got = tail ? readBytes (*file, moved.data (), tail * 8) : 0;
		file->seek (dataOffset + to * 8, IBStream::kSeekSet);
		if (got > 0)
			file->writeRaw (moved.data (), got);
		if (auto* f = FCast<FFileStream> (file))
			f->truncate (dataOffset + to * 8 + std::max<int64> (0, got));
		if (u < 0)
		{
			setPairCount (std::max<int64> (0, pairs + u * ch));
			setCache (nullptr);
			files ().closeStream (file);
			return true;
		}
		setPairCount (expectedPairs ());
	}
	const int64 n = (start + count + framesPerEntry - 1) / framesPerEntry - t;
	if (n > 0)
	{
		if (getPairCount () != 0)
			setPairCount (std::max<int64> (0, getPairCount () - n * ch));
		const bool built = build (t, n, file, hook, nullptr);
		files ().closeStream (file);
		if (!built)
			return false;
	}
	else
		files ().closeStream (file);
	setCache (nullptr);
	return true;
}

bool AudioImageFile::copyFrom (AudioImageFile* other)
{
	if (!stream || framesPerEntry == 0 || stream->isModified () || getPairCount () >= expectedPairs ())
		return true;
	if ((!storedPath && !workingPath) || !other || other->getPairCount () != expectedPairs ())
		return false;
	FNPath* target = currentPeakPath ();
	FNPath* source = other->currentPeakPath ();
	if (source && fpath::samePlace (target, source))
	{
		// Two images of the same whole file share its stored peak file:
		// writing the copy would first empty the very file it reads.
		setPairCount (other->getPairCount ());
		dataOffset = other->dataOffset;
		setFlag (kStoredExists, true);
		return true;
	}
	FStream* out = files ().createStream (*target, kStreamWrite, nullptr);
	if (!out)
	{
		setFlag (kBuildFailed, true);
		return false;
	}
	FStream* in = source ? files ().openStream (*source, kStreamRead, nullptr) : nullptr;
	if (!in)
	{
		files ().closeStream (out);
		closeRecordingReader ();
		files ().deleteFile (*target);
		return false;
	}
	std::vector<uint8> chunk (65536);
	bool copied = true;
	for (int64 got = 0; copied && (got = readBytes (*in, chunk.data (), int64 (chunk.size ()))) > 0;)
		copied = out->writeRaw (chunk.data (), got) == got;
	files ().closeStream (in);
	copied = writeHeader (*out) && copied;
	copied = files ().closeStream (out) && copied;
	if (!copied)
	{
		closeRecordingReader ();
		files ().deleteFile (*target);
		return false;
	}
	setPairCount (other->getPairCount ());
	dataOffset = other->dataOffset;
	if (!workingPath)
		setFlag (kStoredExists, true);
	return true;
}

bool AudioImageFile::storeToArchive (FArchive& archive)
{
	const int64 bytes = getPairCount () * 8;
	if (workingPath && bytes > 0 && bytes < (int64 (1) << 31))
		if (FStream* in = files ().openStream (*workingPath, kStreamRead, nullptr))
		{
			FStream* out = archive.getStream ();
			out->writeInt32 (int32 (framesPerEntry));
			out->writeInt16 (int16 (200));
			out->writeInt16 (int16 (1));
			out->writeInt32 (int32 (bytes));
			in->seek (dataOffset, IBStream::kSeekSet);
			std::vector<uint8> chunk (65536);
			int64 left = bytes;
			while (left > 0)
			{
				const int64 got = readBytes (*in, chunk.data (), std::min<int64> (left, int64 (chunk.size ())));
				if (got <= 0)
					break;
				out->writeRaw (chunk.data (), got);
				left -= got;
			}
			// A peak file shorter than its count still gives the record its length.
			for (std::fill (chunk.begin (), chunk.end (), uint8 (0)); left > 0; left -= std::min<int64> (left, 65536))
				out->writeRaw (chunk.data (), std::min<int64> (left, 65536));
			files ().closeStream (in);
		}
	return archive.checkStatus () == 0;
}

bool AudioImageFile::loadFromArchive (FArchive& archive)
{
	FStream* in = archive.getStream ();
	int32 perEntry = 0, bytes = 0;
	int16 version = 0, mark = 0;
	if (!in->readInt32 (perEntry) || !in->readInt16 (version) || version != 200 || !in->readInt16 (mark) ||
	    mark != 1 || !in->readInt32 (bytes))
		return false;
	setFlag (kBuildFailed, false);
	if (bytes < 0 || perEntry <= 0 || !ensureWorkingPath ())
		return false;
	FStream* out = files ().createStream (*workingPath, kStreamWrite, nullptr);
	if (!out)
		return false;
	writeHeader (*out);
	dataOffset = uint32 (out->tell ());
	// The length comes from outside: copy in pieces and stop at the first short read.
	std::vector<uint8> chunk (65536);
	int64 left = bytes;
	while (left > 0)
	{
		const int64 want = std::min<int64> (left, int64 (chunk.size ()));
		const int64 got = readBytes (*in, chunk.data (), want);
		if (got > 0)
			out->writeRaw (chunk.data (), got);
		if (got != want)
			break;
		left -= got;
	}
	const bool closed = files ().closeStream (out);
	if (left == 0 && closed)
	{
		framesPerEntry = uint32 (perEntry);
		setPairCount (bytes / 8);
	}
	return archive.checkStatus () == 0 && left == 0;
}

bool AudioImageFile::rewriteStoredHeader ()
{
	if (!stream || !(getFlags () & kStoredExists) || !storedPath)
		return false;
	FStream* out = files ().openStream (*storedPath, kStreamReadWrite, nullptr);
	if (!out)
	{
		if (!fileExists (*storedPath))
			setFlag (kStoredExists, false);
		return false;
	}
	const bool written = writeHeader (*out);
	return files ().closeStream (out) && written;
}

bool AudioImageFile::renameStoredFile (const String& newName)
{
	closeRecordingReader ();
	if (!storedPath || !files ().renameElement (*storedPath, newName.text16 ()))
		return false;
	return rewriteStoredHeader ();
}

void AudioImageFile::renameStoredToMatch ()
{
	if (!storedPath || !stream)
		return;
	FNPath folder;
	folder.setPath (storedPath->getFolder (), FPath::kFolder);
	FNPath* wanted = peakPathFor (stream, folder);
	if (!wanted)
		return;
	if (!wanted->isEqual (storedPath))
	{
		if ((getFlags () & kStoredExists) && !needsUpdate () && fileExists (*storedPath))
		{
			if (files ().renameElement (*storedPath, wanted->getName ().text16 ()))
				rewriteStoredHeader ();
		}
		else
			storedPath->setName (wanted->getName ());
	}
	wanted->release ();
}

bool AudioImageFile::switchToStoredFile ()
{
	const int32 f = getFlags ();
	if (!workingPath || !(f & kStoredExists) || (f & kBuildFailed) || !storedPath)
		return false;
	closeRecordingReader ();
	files ().deleteFile (*workingPath);
	workingPath->release ();
	workingPath = nullptr;
	setPairCount (expectedPairs ());
	return true;
}

void AudioImageFile::discardImage ()
{
	closeRecordingReader ();
	setPairCount (0);
	setCache (nullptr);
}

void AudioImageFile::removeWorkingFile ()
{
	closeRecordingReader ();
	if (!workingPath)
		return;
	files ().deleteFile (*workingPath);
	workingPath->release ();
	workingPath = nullptr;
}

void AudioImageFile::removeFiles ()
{
	closeRecordingReader ();
	removeWorkingFile ();
	if ((getFlags () & kStoredExists) && storedPath)
	{
		if (fileExists (*storedPath))
			files ().deleteFile (*storedPath);
		setFlag (kStoredExists, false);
		storedPath->release ();
		storedPath = nullptr;
	}
	setPairCount (0);
}

//------------------------------------------------------------------------------------------------
// Writers and readers handed out

AudioImageWriter* AudioImageFile::createRecordingWriter ()
{
	if (getCurrentWriter () || !stream || !storedPath)
		return nullptr;
	FStream* out = files ().createStream (*storedPath, kStreamReadWrite, nullptr);
	if (!out)
		return nullptr;
	setFlag (kStoredExists, true);
	setPairCount (0);
	auto* writer = new AudioImageWriter (this, out, int16 (stream->getChannelCount ()), 0);
	out->release (); // the writer holds its own reference and closes the file
	currentWriter.store (writer);
	return writer;
}

IAudioImageAccessor* AudioImageFile::createAccessor (double framesPerPixel)
{
	if (getPairCount () == 0)
		return nullptr;
	const bool overview = framesPerPixel >= double (getOverviewFramesPerEntry ());
	if (getCurrentWriter ())
	{
		// While recording: the overview without any lock, or the peak file
		// through a stream of the reader's own.
		if (overview)
			if (AudioImageCache* c = getCache ())
			{
				auto* reader = new AudioImageCacheAccessor (c);
				c->release ();
				return reader;
			}
		return keptRecordingReader ();
	}
	closeRecordingReader ();
	if (overview)
		if (AudioImageCache* c = getCache ())
			return c;
	FStream* file = openPeakFile (false);
	if (!file)
	{
		setPairCount (0);
		setCache (nullptr);
		return nullptr;
	}
	if (!overview)
		return new AudioImageAccessor (this, file);
	const bool built = buildCache (file);
	files ().closeStream (file);
	AudioImageCache* c = built ? getCache () : nullptr;
	return c;
}

IAudioImageAccessor* AudioImageFile::keptRecordingReader ()
{
	{
		FGuard guard (readerLock);
		if (recordingReader)
		{
			// Pairs below the published count never change, and the reader
			// refills past what it holds, so it shows the newest pairs.
			recordingReader->addRef ();
			return recordingReader;
		}
	}
	IAudioImageAccessor* fresh = createFileAccessor ();
	if (!fresh)
		return nullptr;
	FGuard guard (readerLock);
	// Kept only while the take records (the writer may have ended meanwhile).
	if (!recordingReader && getCurrentWriter ())
	{
		fresh->addRef ();
		recordingReader = fresh;
	}
	return fresh;
}

IAudioImageAccessor* AudioImageFile::createFileAccessor ()
{
	if (getPairCount () == 0)
		return nullptr;
	FStream* file = openPeakFile (false);
	if (!file)
	{
		setPairCount (0);
		return nullptr;
	}
	return new AudioImageAccessor (this, file);
}

IAudioImageAccessor* AudioImageFile::createRangeAccessor (int64 firstPair, int64 lastPair)
{
	if (getPairCount () == 0 || lastPair < firstPair)
		return nullptr;
	FStream* file = openPeakFile (false);
	if (!file)
	{
		setPairCount (0);
		setCache (nullptr);
		return nullptr;
	}
	return new AudioImageAccessor (this, file, firstPair, lastPair);
}

bool AudioImageFile::buildCache (FStream* file)
{
	const int32 channels = stream ? stream->getChannelCount () : 0;
	if (channels < 1 || framesPerEntry == 0)
		return false;
	const int64 k = std::max<int64> (1, getOverviewFramesPerEntry () / framesPerEntry);
	const int64 pairs = getPairCount ();
	auto fresh = adoptPtr (new AudioImageCache ());
	fresh->prepare (getOverviewFramesPerEntry (), pairs / k + channels);
	bool own = false;
	if (!file)
	{
		file = openPeakFile (false);
		own = file != nullptr;
		if (!file)
			return false;
	}
	file->addRef ();
	{
		AudioImageAccessor reader (this, file);
		for (int32 c = 0; c < channels; c++)
		{
			PeakPair group;
			int64 inGroup = 0, entry = 0;
			for (int64 i = c; i < pairs; i += channels)
			{
				PeakPair p;
				if (!reader.getPeak (i, p))
					p = {};
				group.positive = std::max (group.positive, p.positive);
				group.negative = std::max (group.negative, p.negative);
				if (++inGroup == k)
				{
					fresh->reservePairs ((entry + 1) * channels);
					fresh->storePair (entry * channels + c, group);
					entry++;
					inGroup = 0;
					group = {};
				}
			}
		}
	}
	if (own)
		files ().closeStream (file);
	setCache (fresh.get ());
	return true;
}
