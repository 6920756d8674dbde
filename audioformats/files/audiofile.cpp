/*
 * Implements an audio file object that keeps its format and metadata in an attribute set and
 * leaves samples and headers to a handler. A registry filled at start-up maps file types to
 * handler factories, and createHandler picks the record for the path. The format getters go
 * through ensureHeader, which reads the header on first need under one lock shared by all files.
 * Attribute edits set kHeaderDirty, and finishIfDirty later has the handler write them. The state
 * bits decide which of these steps still run. The store and load pairs archive the format beside
 * the path, so a project can still describe a file whose header cannot be read.
 */
#include "audioformats/files/audiofile.h"

#include "audioformats/files/audioblockcache.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/flock.h"
#include "core/fuid.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fpath.h"
#include "storage/fstream.h"
#include "storage/uprogresshook.h"

#include <cmath>
#include <cstring>

DEFINE_FCLASS (AMetaHandler, &CmObject::metaClass, 0);
// AudioFile has several FUnknown bases: the record hands out the FObject.
MetaClass AudioFile::metaClass (
    "AudioFile", [] () -> FUnknown* { return static_cast<FObject*> (new AudioFile); }, nullptr,
    &AudioStream::metaClass, 0);

namespace {

// Nameless records: other modules create files and readers by these IDs and
// receive the matching face.
FUnknown* createAudioFileCreator ()
{
	// The format counts as known from the start: this object describes a file still to be written,
	// so its getters look for no header.
	return static_cast<IAudioFileCreator*> (new AudioFile (nullptr, true));
}

FUnknown* createAudioFileReader ()
{
	// Here the format is unknown: once setPath has found a handler, the first format getter reads
	// the header.
	return static_cast<IAudioFileReader*> (new AudioFile (nullptr, false));
}

MetaClass audioFileCreatorRecord (nullptr, createAudioFileCreator, IAudioFileCreator::iid.toTUID (), nullptr, 0);
MetaClass audioFileReaderRecord (nullptr, createAudioFileReader, IAudioFileReader::iid.toTUID (), nullptr, 0);

} // namespace

using Dovrel::PAttributes;

namespace {

// ---- the registry of audio file types ----

CmArray& registry ()
{
	// Filled at start-up on the main thread, read-only afterwards; released
	// at exit with the process.
	static CmArray* records = [] {
		auto* array = new CmArray (0, 10);
		array->ownership = CmContainer::kOwns;
		return array;
	}();
	return *records;
}

AMetaHandler* recordAt (int32 index)
{
	// No range check: callers loop up to the size or check the index first, as getAudioFileType
	// does.
	return static_cast<AMetaHandler*> (registry ().at (index));
}

bool matchesType (AMetaHandler* record, const FFileType& type)
{
	// An unset type matches nothing, so a path without a type goes on to the extension search in
	// findRecord.
	return record->fileType && type.isSet () && record->fileType->matches (type);
}

// The record for a path: by the path's type, else by extension, else by
// the content detectors of the file-type list.
AMetaHandler* findRecord (FPath& path)
{
	const FFileType& type = path.getFileType ();
	int32 n = registry ().size ();
	// The first match wins, which is why preferred records are kept at the front.
	for (int32 i = 0; i < n; i++)
		if (matchesType (recordAt (i), type))
			return recordAt (i);
	String extension;
	if (path.getExtension (extension) && !extension.isEmpty ())
		for (int32 i = 0; i < n; i++)
			if (FFileType* t = recordAt (i)->fileType)
				if (extension.compare (t->getShortExtension (), -1, 1) == 0 ||
				    extension.compare (t->getLongExtension (), -1, 1) == 0)
					return recordAt (i);
	// The probes run only when type and extension have found nothing, as they may have to look
	// into the file.
	for (int32 i = 0; i < n; i++)
		if (recordAt (i)->probe && recordAt (i)->probe (&path))
			return recordAt (i);
	FStream* stream = FNFileSystem::instance ().openStream (path, kAudioOpenRead, nullptr);
	// A file that cannot be opened cannot be detected either and gets no record.
	if (!stream)
		return nullptr;
	FFileType* detected = FFileType::detectFromContent (stream);
	FNFileSystem::instance ().closeStream (stream);
	if (detected)
		for (int32 i = 0; i < n; i++)
			if (recordAt (i)->fileType && recordAt (i)->fileType->matches (*detected))
				return recordAt (i);
	return nullptr;
}

FLock& headerLock ()
{
	// One lock for the lazy header reads of all files.
	static FLock* lock = new FLock;
	return *lock;
}

// When off, load and loadAttributes take over the archived format and leave the header to the
// first getter that needs it.
bool readOnLoad = true;
// Borrowed from the caller of setLoadProgressHook; loadAttributes reports to it and asks it
// whether to stop.
UProgressHook* loadProgressHook = nullptr;
AudioWriteAccessorFactory writeAccessorFactory = nullptr;

constexpr int32 kTransientFlag = 0x100;

// Beside the format keys, what a header read derives from them or states
// with them: a metadata rewrite takes all of them from the file.
constexpr const char8* kDerivedLayoutKeys[] = {"AudioChannelList",    "MediaDuration",
                                               "AudioBitRate",        "Codec Attributes",
                                               "AudioRF64FileFormat", "AudioWAVForceAlignment"};

} // namespace

bool registerAudioFileType (FFileType* type, AudioHandlerFactory factory, bool (*probe) (FPath*), int32 flags)
{
	auto* record = new AMetaHandler (flags, type, factory, probe);
	// Of two preferred records for one type the later one stands first and is found by findRecord.
	// The others are found in the order of their registration.
	if (flags & AMetaHandler::kPreferred)
		registry ().insertAt (0, record);
	else
		registry ().add (record);
	return true;
}

void unregisterAudioFileType (FFileType* type)
{
	// Runs backwards because a removal moves the later records down. The pointer is compared, so
	// the caller must pass the object it registered, not an equal type.
	for (int32 i = registry ().size () - 1; i >= 0; i--)
		if (recordAt (i)->fileType == type)
			registry ().removeAt (i);
}

int32 getAudioFileTypeCount ()
{
	return registry ().size ();
}

FFileType* getAudioFileType (int32 index)
{
	AMetaHandler* record = index >= 0 && index < registry ().size () ? recordAt (index) : nullptr;
	return record ? record->fileType : nullptr;
}

bool collectAudioFileTypes (TArray<FFileType*>& types, int32 include, int32 exclude)
{
	for (int32 i = 0; i < registry ().size (); i++)
	{
		AMetaHandler* record = recordAt (i);
		// One of the include bits is enough, while a single exclude bit rules a record out;
		// include 0 asks for nothing. A record with flags 14 passes for include 4, but not for
		// include 4 with exclude 8.
		if ((include == 0 || (record->flags & include) != 0) && (record->flags & exclude) == 0)
			types.add (record->fileType);
	}
	// Tells whether the array holds anything, which includes types it held before the call.
	return types.count () > 0;
}

bool isAudioFilePath (FPath* path, bool probe)
{
	if (!path)
		return false;
	// Narrower than findRecord: neither the extensions nor the content detectors are tried, so a
	// path refused here may still get a handler.
	const FFileType& type = path->getFileType ();
	for (int32 i = 0; i < registry ().size (); i++)
		if (matchesType (recordAt (i), type) || (probe && recordAt (i)->probe && recordAt (i)->probe (path)))
			return true;
	return false;
}

void formatChunkList (const AudioChunkRecord* records, int32 count, String& text, bool swap)
{
	for (int32 i = 0; i < count; i++)
	{
		char8 bytes[4];
		std::memcpy (bytes, &records[i].id, 4);
		char8 name[5] = {};
		int32 length = 0;
		for (int32 k = 0; k < 4; k++)
		{
			// The ID is taken byte by byte as it lies in memory. With swap the bytes are read
			// backwards, so ATAD comes out as DATA.
			char8 c = bytes[swap ? 3 - k : k];
			// Bytes outside printable ASCII are dropped. At most four characters are kept, so the
			// zeroed fifth byte ends the name.
			if (uint8 (c) >= 32 && uint8 (c) < 127)
				name[length++] = c;
		}
		String entry;
		// The size is cut to its low 32 bits to fit the format: 0x100000010 shows as 10.
		entry.format ("[%s: %X]", name, unsigned (uint64 (records[i].size) & 0xFFFFFFFFu));
		text.append (entry);
	}
}

void setAudioWriteAccessorFactory (AudioWriteAccessorFactory factory)
{
	writeAccessorFactory = factory;
}

void setReadHeaderOnLoad (bool state)
{
	readOnLoad = state;
}

bool getReadHeaderOnLoad ()
{
	return readOnLoad;
}

//------------------------------------------------------------------------------------------------
// AudioFile
//------------------------------------------------------------------------------------------------

AudioFile::AudioFile (FPath* path, bool formatKnown) : attributes (new PAttributes), path (path)
{
	if (path)
		path->addRef ();
	// The defaults go in before the handler is made, because its factory receives this object and
	// can already ask for attributes.
	resetAttributes (false);
	if (path)
		createHandler ();
	if (formatKnown)
		state |= kFormatKnown;
}

AudioFile::AudioFile (const AudioFile& other)
: AudioStream (other), state (other.state.load ()), attributes (new PAttributes), loopCapacity (other.loopCapacity),
  loops (other.loops), savedFrames (other.savedFrames), savedChannels (other.savedChannels),
  savedRate (other.savedRate)
{
	// The state is copied with the attributes, so a copy of a file whose header was read does not
	// read it again.
	attributes->copyFrom (*other.attributes, false);
	if (other.path)
	{
		path = other.path->clone ();
		storeFilePath ();
		// A handler is made for one file object, so the copy gets its own instead of sharing the
		// other's.
		createHandler ();
	}
}

AudioFile::~AudioFile ()
{
	destroyHandler ();
	// A temporary file is deleted with its object, unless an archive refers to it by now or it is
	// known to be missing. The handler is gone by this point.
	if (path && hasStateFlag (kTemporary) && !hasStateFlag (kArchived) && !hasStateFlag (kMissing))
		FNFileSystem::instance ().deleteFile (*path);
	if (path)
		path->release ();
	attributes->release ();
	// Block buffers are kept per file object. They must go with it, as a later object could be
	// allocated at the same address.
	forgetBlockBuffers (this);
}

// Can be called again at no cost: an existing handler is kept. A failure changes nothing, so a
// later call searches anew.
bool AudioFile::createHandler ()
{
	if (handler)
		return true;
	if (!path)
		return false;
	AMetaHandler* record = findRecord (*path);
	if (!record || !record->factory)
		return false;
	handler = record->factory (this);
	if (!handler)
		return false;
	// A path without a type of its own takes the record's, so the next findRecord succeeds in its
	// first loop without probing the file again.
	if (!path->getStoredFileType ().isSet () && record->fileType)
		path->setFileType (*record->fileType);
	setFlagBits (kReadOnly, (record->flags & AMetaHandler::kCanWrite) == 0);
	return true;
}

void AudioFile::destroyHandler ()
{
	if (handler)
		handler->release ();
	handler = nullptr;
}

void AudioFile::markDirty ()
{
	// While a header is read the handler uses the same setters, and what it sets comes from the
	// file and is no edit.
	if (!hasStateFlag (kReadingHeader))
		state |= kHeaderDirty;
}

// False means that the file is missing or has no handler. A read that fails in this very call sets
// kMissing but still answers true, so callers that need a readable file test the state afterwards,
// as open and openSampleStream do.
bool AudioFile::ensureHeader ()
{
	if (state & kMissing)
		return false;
	// Answers without the lock once the format is known. The same bit is tested again below, since
	// another thread may have finished the read while this one waited.
	if (state & kFormatKnown)
		return true;
	FGuard guard (headerLock ());
	if (!handler)
		return false;
	// A dirty header is not read here, as the read would replace the edits;
	// readHeaderBeforeRewrite merges the two later. kReadingHeader stops a nested read.
	if (state & (kReadingHeader | kFormatKnown | kMissing | kHeaderDirty))
		return true;
	if (handler->readHeader ())
	{
		state |= kFormatKnown;
		updateFrameSize ();
	}
	else
		state |= kMissing;
	return true;
}

// ---- attribute helpers ----

int64 AudioFile::intOr (const char8* key, int64 fallback)
{
	FVariant value;
	if (attributes->get (key, &value) != 0)
		return fallback;
	// Numbers of either kind are converted, a float by cutting its fraction (44100.7 gives 44100).
	// Text and objects give the fallback, as a missing key does.
	int64 result = value.kind () == FVariant::kInteger ? value.intValue
	               : value.kind () == FVariant::kFloat ? int64 (value.floatValue)
	                                                   : fallback;
	value.clear ();
	return result;
}

double AudioFile::floatOr (const char8* key, double fallback)
{
	FVariant value;
	if (attributes->get (key, &value) != 0)
		return fallback;
	double result = value.kind () == FVariant::kFloat     ? value.floatValue
	                : value.kind () == FVariant::kInteger ? double (value.intValue)
	                                                      : fallback;
	value.clear ();
	return result;
}

// This and the next two functions store without touching kHeaderDirty; marking an edit is left to
// their callers.
void AudioFile::setInt (const char8* key, int64 value, int32 keyFlags)
{
	attributes->set (key, FVariant (value), keyFlags);
}

void AudioFile::setFloat (const char8* key, double value, int32 keyFlags)
{
	attributes->set (key, FVariant (value), keyFlags);
}

// Takes over one reference to the object. Callers pass a new object or a clone, or add a reference
// first as setObjectAttribute does.
void AudioFile::storeObject (const char8* key, CmObject* object, int32 keyFlags)
{
	attributes->set (key, FVariant (static_cast<FUnknown*> (static_cast<FObject*> (object)), true), keyFlags);
}

void AudioFile::storeFilePath ()
{
	// The attribute holds a clone, so it can come to differ from path; writeMetadataChunks
	// compares the two to notice a moved file.
	if (path)
		storeObject (AudioKeys::kFilePath, path->clone (), 10);
}

// ---- AudioStream ----

bool AudioFile::open ()
{
	if (state & kInvalid)
		return false;
	if (auto* native = path ? FCast<FNPath> (path) : nullptr)
	{
		if (!native->isAbsolute ())
			return false;
		// A file once found missing is looked up on disk again, so open succeeds after it has come
		// back. Without the clearing of kMissing below, ensureHeader would refuse to read it.
		if ((state & kMissing) && !FNFileSystem::instance ().fileExists (*path))
			return false;
	}
	state &= int16 (~kMissing);
	createHandler ();
	ensureHeader ();
	// Checked after the header read: a header that states no frame size, or fewer than 8 bits a
	// sample, leaves nothing to stream.
	return handler && !(state & (kInvalid | kMissing)) && intOr (AudioKeys::kFrameSize, 0) >= 1 &&
	       intOr (AudioKeys::kSampleSize, 0) >= 8;
}

bool AudioFile::setPath (FPath* newPath)
{
	// Compares pointers, not locations. It also keeps the release below from dropping the path
	// that is about to be set.
	if (newPath == path)
		return true;
	if (path)
		path->release ();
	path = newPath;
	if (path)
		path->addRef ();
	storeFilePath ();
	// The new path may be of another type, so the old handler cannot stay.
	destroyHandler ();
	createHandler ();
	// The new file's header has to be read, so the format is unknown again and the old file's
	// missing and invalid marks go. The attributes themselves stay until that read. The result is
	// true even when no handler was found.
	state &= int16 (~(kFormatKnown | kHeaderDirty | kMissing | kInvalid));
	return true;
}

AudioAccessStream* AudioFile::createSampleStream (int32 mode)
{
	if (!createHandler ())
		return nullptr;
	// For a file about to be written the attributes define the format. Marking it known keeps the
	// getters from reading a header that does not exist yet, or an old one that is being replaced.
	state |= kFormatKnown;
	updateFrameSize ();
	state &= int16 (~(kHeaderDirty | kMissing));
	AudioAccessStream* stream = handler->openAccessStream (mode);
	// The ID is made once the stream exists, so a failed creation leaves the attributes without
	// one.
	if (stream)
		ensureUMID ();
	return stream;
}

AudioAccessStream* AudioFile::openSampleStream (int32 mode)
{
	// Unlike createSampleStream this makes no handler: one must exist already. Writing to a
	// read-only type is refused before the file is touched.
	if (!handler || (isReadOnly () && (mode & kAudioOpenWriteBit)))
		return nullptr;
	// Gives a file marked missing another try, as ensureHeader would otherwise refuse it at once.
	state &= int16 (~kMissing);
	if (!(state & kFormatKnown) && (!ensureHeader () || !handler))
		return nullptr;
	// Needed even though ensureHeader has answered true, since a read that just failed shows only
	// in the state.
	if (state & (kMissing | kInvalid))
		return nullptr;
	AudioAccessStream* stream = handler->openBlockStream (mode);
	if (stream)
	{
		// A stream that writes states the header as it closes. One that only
		// reads (playback) writes nothing: a header edit waiting for its
		// write stays marked, or the edit would never reach the file.
		if (mode & kAudioOpenWriteBit)
			state &= int16 (~kHeaderDirty);
		updateFrameSize ();
	}
	else
		state |= kMissing;
	return stream;
}

bool AudioFile::removeFile (bool toTrash)
{
	if (!path)
		return false;
	// To the trash when asked: an audio file removed from a project can be
	// got back from there.
	FNFileSystem& files = FNFileSystem::instance ();
	if (toTrash ? files.moveToTrash (*path) : files.deleteFile (*path))
	{
		// Otherwise the destructor would delete whatever stands at this path later.
		state &= int16 (~kTemporary);
		return true;
	}
	// A file that is gone anyway counts as removed; false means that it is still there.
	return !FNFileSystem::instance ().fileExists (*path);
}

int32 AudioFile::getFrameFormat ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kFrameFormat, 0));
}

int32 AudioFile::getFrameSize ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kFrameSize, AudioStream::getFrameSize ()));
}

int32 AudioFile::getByteOrder ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kByteOrder, 0));
}

int32 AudioFile::getChannelCount ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kChannels, 0));
}

float AudioFile::getSampleRate ()
{
	ensureHeader ();
	return float (floatOr (AudioKeys::kSampleRate, AudioStream::getSampleRate ()));
}

int64 AudioFile::getFrameCount ()
{
	ensureHeader ();
	return intOr (AudioKeys::kFrameCount, 0);
}

int32 AudioFile::getSampleFormat ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kSampleFormat, AudioStream::getSampleFormat ()));
}

int32 AudioFile::getSampleSize ()
{
	ensureHeader ();
	return int32 (intOr (AudioKeys::kSampleSize, AudioStream::getSampleSize ()));
}

float AudioFile::getBitRate ()
{
	ensureHeader ();
	// Serves files whose header states no bit rate. With 4 bytes a frame at 48000 Hz it is 4 *
	// 48000 * 8 = 1536000 bits a second.
	double fallback = double (getFrameSize ()) * getSampleRate () * 8.0;
	return float (floatOr (AudioKeys::kBitRate, fallback));
}

bool AudioFile::getSpeakerArrangement (ASpeakerArrangement& arrangement)
{
	ensureHeader ();
	arrangement.removeAll ();
	FVariant value;
	// Stays true only while each entry names its speaker type. One entry without a type gives up
	// the whole list for the base class's arrangement, while an empty list stands and gives no
	// speakers.
	bool listed = false;
	if (attributes->get (AudioKeys::kChannelList, &value) == 0 && value.kind () == FVariant::kObject)
		if (auto* list = value.object ? FCast<CmArray> (asCmObject (value.object)) : nullptr)
		{
			listed = true;
			for (int32 i = 0; i < list->size () && listed; i++)
			{
				auto* channel = FCast<FAttributes> (list->at (i));
				int32 type = 0;
				if (channel && channel->getInt32 (AudioKeys::kChannelType, type))
					arrangement.appendSpeaker (type);
				else
					listed = false;
			}
		}
	value.clear ();
	if (!listed)
		AudioStream::getSpeakerArrangement (arrangement);
	return true;
}

// ---- setters ----

bool AudioFile::setSampleRate (float rate)
{
	double current = floatOr (AudioKeys::kSampleRate, 44100.0);
	// The handler hears of a change before the new rate is stored and gets both values. During a
	// header read the rate is just taken over.
	if (current != rate && !hasStateFlag (kReadingHeader))
	{
		markDirty ();
		if (handler)
			handler->sampleRateChanged (current, rate);
	}
	setFloat (AudioKeys::kSampleRate, rate, 2);
	return true;
}

bool AudioFile::setSampleFormat (int32 code)
{
	setInt (AudioKeys::kSampleFormat, code, 1);
	return true;
}

bool AudioFile::setSampleSize (int32 bits)
{
	// Setting the size already held marks nothing, so it causes no rewrite of the header.
	if (intOr (AudioKeys::kSampleSize, AudioStream::getSampleSize ()) != bits)
		markDirty ();
	setInt (AudioKeys::kSampleSize, bits, 2);
	// The frame size is derived from sample size and channel count, so each setter of one of the
	// two brings it up to date.
	updateFrameSize ();
	return true;
}

bool AudioFile::setChannelCount (int32 count)
{
	// A first count is taken as it is. After that only a positive, different count is, and it
	// drops the channel list, which describes the speakers of the old count.
	if (!attributes->has (AudioKeys::kChannels) || (intOr (AudioKeys::kChannels, 0) != count && count > 0))
	{
		markDirty ();
		setInt (AudioKeys::kChannels, count, 2);
		attributes->remove (AudioKeys::kChannelList);
	}
	updateFrameSize ();
	return true;
}

bool AudioFile::setFrameCount (int64 frames)
{
	if (intOr (AudioKeys::kFrameCount, -1) != frames)
		markDirty ();
	// A count held already changes in place, as a write raises it: a take's
	// stream sets it where the disk held fewer frames (a full disk, on the
	// writer or the worker thread) while the main thread reads it.
	if (!attributes->storeInteger (AudioKeys::kFrameCount, frames, 2))
		setInt (AudioKeys::kFrameCount, frames, 2);
	return true;
}

void AudioFile::raiseFrameCount (int64 frames)
{
	// Asked by every write of a take (hundreds of takes, each written every
	// few tens of milliseconds): the name is looked up once, not three times.
	switch (attributes->raiseInteger (AudioKeys::kFrameCount, frames, 2))
	{
	case Dovrel::PAttributes::kRaised: markDirty (); return;
	case Dovrel::PAttributes::kKept: return;
	case Dovrel::PAttributes::kNotInteger: break;
	}
	// No count yet (or one of another kind): as a write always had it.
	int64 held = 0;
	// Without an integer the value stays 0, so any positive count gets set. A count already held
	// is not lowered.
	getIntAttribute (AudioKeys::kFrameCount, held);
	if (held < frames)
		setFrameCount (frames);
}

void AudioFile::updateFrameSize ()
{
	int64 bits = intOr (AudioKeys::kSampleSize, 0);
	// A sample takes whole bytes, rounded up: 20 bits give (20 + 7) / 8 = 3 bytes, and two
	// channels make a frame of 6. As a derived value it does not mark the header dirty.
	int64 size = (bits + 7) / 8 * intOr (AudioKeys::kChannels, 0);
	if (intOr (AudioKeys::kFrameSize, -1) != size)
		setInt (AudioKeys::kFrameSize, size, 1);
}

// Stores the count and one list entry for each speaker, in order, for getSpeakerArrangement to
// read back. It does not mark the header dirty; updateSpeakerArrangement does so when the
// arrangement really differs.
void AudioFile::setSpeakerArrangement (const ASpeakerArrangement& arrangement)
{
	setInt (AudioKeys::kChannels, arrangement.countSpeakers (), 2);
	attributes->remove (AudioKeys::kChannelList);
	auto* list = new CmArray (0, 10);
	list->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < arrangement.countSpeakers (); i++)
	{
		auto* channel = new FAttributes;
		channel->setInt (AudioKeys::kChannelType, arrangement.getSpeakerType (i));
		list->add (channel);
	}
	storeObject (AudioKeys::kChannelList, list, 2);
}

void AudioFile::updateSpeakerArrangement (const ASpeakerArrangement& arrangement)
{
	ASpeakerArrangement current;
	getSpeakerArrangement (current);
	if (current.differs (arrangement))
	{
		setSpeakerArrangement (arrangement);
		markDirty ();
	}
}

// Hands out the live set, borrowed. Changes a caller makes through it do not pass markDirty.
Dovrel::IAttributes* AudioFile::getMediaAttributes ()
{
	// Taken before the read: when this call is the one that reads the header, the media type is
	// put back afterwards in case the read has replaced the set.
	bool known = hasStateFlag (kFormatKnown);
	ensureHeader ();
	if (!known)
		attributes->set (AudioKeys::kMediaType, FVariant ("Audio"), 2);
	return attributes;
}

bool AudioFile::setChunkEnabled (const char8* name, bool on)
{
	// The names are compared exactly, case included. Null or another name answers false and
	// changes nothing.
	const char8* key = nullptr;
	if (name && std::strcmp (name, "BWF") == 0)
		key = AudioKeys::kChunkBroadcast;
	else if (name && std::strcmp (name, "IXML") == 0)
		key = AudioKeys::kChunkIXML;
	else
		return false;
	// The handlers write a chunk whose marker is present: off removes it (a
	// marker of 0 still wrote the chunk).
	if (on)
		setInt (key, 1, 9);
	else
		removeAttribute (key);
	return true;
}

bool AudioFile::isWritable ()
{
	createHandler ();
	return handler && handler->canWrite ();
}

// Answers 0 for a usable file, 1 without a handler, 2 when invalid, 4 when missing and 8 when the
// handler cannot read. The first that applies in the order below is given, so a missing file
// without a handler answers 4.
int32 AudioFile::getUsability ()
{
	ensureHeader ();
	if (state & kInvalid)
		return 2;
	if (state & kMissing)
		return 4;
	if (!handler)
		return 1;
	return handler->canRead () ? 0 : 8;
}

bool AudioFile::writeMetadataChunks ()
{
	if (!handler)
		return false;
	setChunkEnabled ("IXML", true);
	// A file moved meanwhile: its attributes name the new location.
	FVariant value;
	if (attributes->get (AudioKeys::kFilePath, &value) == 0 && value.kind () == FVariant::kObject)
	{
		auto* stored = value.object ? FCast<FPath> (asCmObject (value.object)) : nullptr;
		if (stored && (!path || !stored->isEqual (path)))
		{
			// Cloned because setPath stores the path attribute anew, which could free the object
			// that stored points to. setPath takes its own reference, hence the release.
			FPath* moved = stored->clone ();
			setPath (moved);
			moved->release ();
		}
	}
	value.clear ();
	// After a move the format counts as unknown, so this reads the header at the new location and
	// lays the metadata held here over it.
	if (!handler || !readHeaderBeforeRewrite ())
		return false;
	// Remembers whether the ID was made just now. If the write fails it is taken back, so the
	// object does not name an ID that the file lacks.
	bool generated = ensureUMID ();
	bool done = handler->finishFile ();
	if (!done && generated)
		attributes->remove (AudioKeys::kMUID);
	return done;
}

int32 AudioFile::getFileTypeCount ()
{
	return getAudioFileTypeCount ();
}

bool AudioFile::getFileType (int32 index, FFileType& type)
{
	FFileType* registered = getAudioFileType (index);
	if (!registered)
		return false;
	type = *registered;
	return true;
}

bool AudioFile::setPathFromObject (FUnknown* object)
{
	// Any object that is not a path is refused and leaves the present one in place.
	auto* newPath = object ? FCast<FPath> (asCmObject (object)) : nullptr;
	return newPath && setPath (newPath);
}

IAudioStreamAccessor* AudioFile::createWriteAccessor ()
{
	// Tested before the stream is created, so that without a factory no file is started on disk.
	if (!writeAccessorFactory)
		return nullptr;
	AudioAccessStream* stream = createSampleStream (kAudioOpenReadWrite);
	return stream ? writeAccessorFactory (this, stream) : nullptr;
}

tresult AudioFile::queryInterface (const TUID iid, void** obj)
{
	// Each interface is a different base with its own address. The cast to the exact base has to
	// happen before the pointer becomes a void pointer.
	void* face = nullptr;
	if (Dovrel::IMedium::iid.equals (iid))
		face = static_cast<Dovrel::IMedium*> (this);
	else if (IAudioFileCreator::iid.equals (iid))
		face = static_cast<IAudioFileCreator*> (this);
	else if (IAudioFileReader::iid.equals (iid))
		face = static_cast<IAudioFileReader*> (this);
	if (!face)
		return AudioStream::queryInterface (iid, obj);
	// The caller receives a reference of its own. IDs not known here go to the base class.
	addRef ();
	*obj = face;
	return kResultOk;
}

AudioFile& AudioFile::assign (const AudioFile& other)
{
	// Assigning a file to itself would otherwise release the path and then clone it.
	if (&other == this)
		return *this;
	if (path)
		path->release ();
	path = other.path ? other.path->clone () : nullptr;
	destroyHandler ();
	attributes->copyFrom (*other.attributes, false);
	state = other.state.load ();
	loopCapacity = other.loopCapacity;
	loops = other.loops;
	if (path)
	{
		storeFilePath ();
		createHandler ();
	}
	return *this;
}

void AudioFile::setFormatFromDescription (const AudioStreamFormat& format)
{
	state |= kHeaderDirty;
	// A zero in the description means not stated and leaves the attribute alone.
	if (format.sampleRate != 0)
		setFloat (AudioKeys::kSampleRate, format.sampleRate, 2);
	if (format.sampleSize != 0)
	{
		int32 bits = format.sampleSize;
		// 32 bits give sample format 2, other sizes above 8 give 1, and 8 or fewer give 0. A
		// 24-bit stereo description therefore stores format 1 and a frame of 2 * 24 / 8 = 6 bytes.
		setInt (AudioKeys::kSampleFormat, bits == 32 ? 2 : bits > 8 ? 1 : 0, 1);
		setInt (AudioKeys::kSampleSize, bits, 2);
		setInt (AudioKeys::kFrameSize, int64 (format.channelCount) * bits / 8, 1);
	}
	// Comes last because it derives the frame size again from the new sample size, with whole
	// bytes for a sample: 20-bit stereo gives 5 in the line above and 6 here.
	if (format.channelCount != 0)
		setChannelCount (format.channelCount);
}

void AudioFile::resetFormatAttributeFlags ()
{
	for (const char8* key : {AudioKeys::kByteOrder, AudioKeys::kFrameFormat, AudioKeys::kFrameSize,
	                         AudioKeys::kSampleFormat, AudioKeys::kSampleSize})
		if (attributes->has (key))
			attributes->setFlags (key, 1);
}

void AudioFile::clearFormatAttributes ()
{
	// Without these keys the getters answer their fallbacks, such as 0 for the byte order. The
	// sample format stays.
	for (const char8* key : {AudioKeys::kByteOrder, AudioKeys::kFrameFormat, AudioKeys::kFrameSize, AudioKeys::kSampleSize})
		attributes->remove (key);
}

bool AudioFile::setUMIDIfMissing (const char8* text)
{
	// An ID once held is kept, and ensureUMID respects it too. False covers a null text as well.
	if (!text || attributes->has (AudioKeys::kMUID))
		return false;
	attributes->set (AudioKeys::kMUID, FVariant (text), 2);
	return true;
}

void AudioFile::setBitRate (float bitsPerSecond)
{
	setFloat (AudioKeys::kBitRate, bitsPerSecond, 2);
	markDirty ();
}

int32 AudioFile::importAttributeList (const CmContainer& records)
{
	// Marks the header dirty even while a header is read: the list replaces
	// what the header said.
	state |= kHeaderDirty;
	// The result counts the records of the list, including those skipped below for being of
	// another class.
	int32 n = records.size ();
	for (int32 i = 0; i < n; i++)
	{
		auto* record = FCast<Dovrel::PStringIDMediaAttribute> (records.at (i));
		if (!record)
			continue;
		const char8* name = record->getKey ();
		switch (record->getKind ())
		{
			case FAttributeValue::kInteger: setIntAttribute (name, record->getRawInt (), false); break;
			case FAttributeValue::kFloat: setFloatAttribute (name, record->getRawFloat (), false); break;
			case FAttributeValue::kText:
				if (record->isText16 ())
					setString16Attribute (name, record->getText16 (), false);
				else
					setString8Attribute (name, record->getText8 (), false);
				break;
			case FAttributeValue::kObject:
			case FAttributeValue::kInterface:
			{
				CmObject* object = record->getObjectValue ();
				if (!object && record->getInterfaceValue ())
					object = asCmObject (record->getInterfaceValue ());
				// The set gets a clone, so it shares no object with the list. setObjectAttribute
				// takes its own reference, so the local one is released.
				CmObject* copy = object ? object->clone () : nullptr;
				setObjectAttribute (name, copy, false);
				if (copy)
					copy->release ();
				break;
			}
			default: break;
		}
	}
	return n;
}

int32 AudioFile::exportAttributes (FStringIDAttributeList& list)
{
	int32 n = attributes->count ();
	int32 written = 0;
	for (int32 i = 0; i < n; i++)
	{
		FVariant value;
		const char8* key = attributes->getAt (i, nullptr, &value);
		if (!key)
		{
			value.clear ();
			continue;
		}
		switch (value.kind ())
		{
			case FVariant::kInteger: list.setInt (key, value.intValue); break;
			case FVariant::kFloat: list.setFloat (key, value.floatValue); break;
			case FVariant::kString8: list.setString (key, value.string8); break;
			case FVariant::kString16: list.setString (key, value.string16); break;
			case FVariant::kObject:
				// An object of this class family is cloned, so later changes here do not reach the
				// list. Any other interface has no clone to offer and is shared instead.
				if (CmObject* object = value.object ? asCmObject (value.object) : nullptr)
					list.setAttributeObject (key, object->clone (), 1);
				else if (value.object)
				{
					FAttributeValue* entry = list.entryFor (key, 0);
					entry->setInterface (value.object, FAttributeValue::kShared);
				}
				break;
			default: break;
		}
		value.clear ();
		// Counts each attribute that has a key, also one of a kind that the switch passes over.
		written++;
	}
	return written;
}

bool AudioFile::setIntAttribute (const char8* key, int64 value, bool flag)
{
	FVariant current;
	// Value and kind must both be equal: an integer 5 over a held float 5.0 is a change and is
	// stored. True means that something changed and the header is now dirty.
	bool same = attributes->get (key, &current) == 0 && current.kind () == FVariant::kInteger &&
	            current.intValue == value;
	current.clear ();
	if (same)
		return false;
	setInt (key, value, flag ? 1 : 0);
	markDirty ();
	return true;
}

bool AudioFile::getIntAttribute (const char8* key, int64& value)
{
	FVariant current;
	// Strict where intOr converts: a float or a text fails, and value is left as it was.
	bool ok = attributes->get (key, &current) == 0 && current.kind () == FVariant::kInteger;
	if (ok)
		value = current.intValue;
	current.clear ();
	return ok;
}

bool AudioFile::setFloatAttribute (const char8* key, double value, bool flag)
{
	FVariant current;
	// NaN equals nothing, itself included, so storing it counts as a change each time.
	bool same = attributes->get (key, &current) == 0 && current.kind () == FVariant::kFloat &&
	            current.floatValue == value;
	current.clear ();
	if (same)
		return false;
	setFloat (key, value, flag ? 1 : 0);
	markDirty ();
	return true;
}

bool AudioFile::getFloatAttribute (const char8* key, double& value)
{
	FVariant current;
	bool ok = attributes->get (key, &current) == 0 && current.kind () == FVariant::kFloat;
	if (ok)
		value = current.floatValue;
	current.clear ();
	return ok;
}

bool AudioFile::setString8Attribute (const char8* key, const char8* text, bool flag)
{
	String old;
	// Compares as text, whatever kind is held: an integer 5 already equals the text 5 and stays an
	// integer. A null text skips the comparison and is stored.
	if (text && getStringAttribute (key, old) && old == ConstString (text))
		return false;
	attributes->set (key, FVariant (text), flag ? 1 : 0);
	markDirty ();
	return true;
}

bool AudioFile::setString16Attribute (const char8* key, const char16* text, bool flag)
{
	String old;
	if (text && getStringAttribute (key, old) && old == ConstString (text))
		return false;
	attributes->set (key, FVariant (text), flag ? 1 : 0);
	markDirty ();
	return true;
}

bool AudioFile::setTextAttribute (const char8* key, const char16* text, bool flag)
{
	String old;
	if (text && getStringAttribute (key, old) && old == ConstString (text))
		return false;
	attributes->set (key, FVariant (text), flag ? 1 : 0);
	markDirty ();
	return true;
}

namespace {

// The text of a key held in that width, borrowed from the set (valid while
// the attribute is unchanged); null otherwise.
template <class Char>
const Char* borrowedText (PAttributes& set, const char8* key, uint16 kind, const Char* FVariant::* member)
{
	FVariant value;
	bool ok = set.get (key, &value) == 0 && value.kind () == kind;
	const Char* text = ok ? value.*member : nullptr;
	value.clear ();
	return text;
}

} // namespace

const char16* AudioFile::getText16Attribute (const char8* key)
{
	// No conversion: text held in 8 bits gives null here, and getStringAttribute serves a caller
	// that takes either width.
	return borrowedText (*attributes, key, FVariant::kString16, &FVariant::string16);
}

const char8* AudioFile::getText8Attribute (const char8* key)
{
	return borrowedText (*attributes, key, FVariant::kString8, &FVariant::string8);
}

bool AudioFile::setObjectAttribute (const char8* key, CmObject* object, bool flag)
{
	// Null does not clear a held object; removeAttribute does that.
	if (!object && attributes->has (key))
		return true;
	if (object)
	{
		// storeObject takes over a reference, so one is added and the caller keeps its own.
		object->addRef ();
		storeObject (key, object, flag ? 1 : 0);
	}
	markDirty ();
	return true;
}

// The result is borrowed: a caller that keeps it beyond the life of the attribute must add a
// reference.
CmObject* AudioFile::getObjectAttribute (const char8* key)
{
	FVariant value;
	CmObject* object = nullptr;
	if (attributes->get (key, &value) == 0 && value.kind () == FVariant::kObject && value.object)
		object = asCmObject (value.object);
	// The set keeps its own reference: the object lives while the key holds it.
	value.clear ();
	return object;
}

bool AudioFile::getStringAttribute (const char8* key, String& out)
{
	FVariant current;
	if (attributes->get (key, &current) != 0)
		return false;
	bool ok = true;
	switch (current.kind ())
	{
		case FVariant::kString8: out.assign (current.string8); break;
		case FVariant::kString16: out.assign (current.string16); break;
		case FVariant::kInteger: out.format ("%lld", (long long)current.intValue); break;
		// Six significant digits: 1234567.0 reads 1.23457e+06, while 48000.0 reads 48000. Objects
		// fail and leave out untouched.
		case FVariant::kFloat: out.format ("%g", current.floatValue); break;
		default: ok = false;
	}
	current.clear ();
	return ok;
}

bool AudioFile::hasAttribute (const char8* key)
{
	return attributes->has (key);
}

bool AudioFile::removeAttribute (const char8* key)
{
	bool had = attributes->has (key);
	attributes->remove (key);
	// Marks the header dirty even when the key was not there; the result tells whether it was.
	markDirty ();
	return had;
}

double AudioFile::getOriginTime ()
{
	return floatOr (AudioKeys::kOriginTime, 0.0);
}

// True only when an ID was made in this call, which lets writeMetadataChunks undo its own ID and
// no other.
bool AudioFile::ensureUMID ()
{
	if (attributes->has (AudioKeys::kMUID))
		return false;
	FUID id;
	id.generate ();
	char text[FUID::kStringSize] = {};
	id.toString (text);
	attributes->set (AudioKeys::kMUID, FVariant (text), 6);
	return true;
}

void AudioFile::resetAttributes (bool keepFormat)
{
	FVariant archive;
	// The archive path survives both kinds of reset: it is read before the set is cleared and put
	// back afterwards.
	bool hadArchive = attributes->get (AudioKeys::kArchivePath, &archive) == 0;
	if (keepFormat)
	{
		// The format keys wait in a second set, with their flags, while the real one is cleared.
		PAttributes kept;
		for (const char8* key : AudioKeys::kFormatKeys)
		{
			FVariant value;
			int32 keyFlags = 0;
			if (attributes->get (key, &value) == 0)
			{
				attributes->getFlags (key, &keyFlags);
				kept.set (key, value, keyFlags);
			}
			value.clear ();
		}
		attributes->clear ();
		attributes->copyFrom (kept, true);
	}
	else
		attributes->clear ();
	if (hadArchive)
		attributes->set (AudioKeys::kArchivePath, archive, 1);
	archive.clear ();
	attributes->set (AudioKeys::kMediaType, FVariant ("Audio"), 2);
	if (path)
	{
		storeFilePath ();
		attributes->set (AudioKeys::kFileName, FVariant (path->getName ().text16 ()), 8);
	}
	if (!keepFormat)
	{
		// The defaults describe 16-bit mono at 44.1 kHz with no frames. The frame size of 2 is
		// what updateFrameSize would derive: (16 + 7) / 8 * 1.
		setInt (AudioKeys::kByteOrder, 0, 1);
		setInt (AudioKeys::kFrameCount, 0, 2);
		setFloat (AudioKeys::kSampleRate, 44100.0, 2);
		setInt (AudioKeys::kFrameFormat, 0, 1);
		setInt (AudioKeys::kFrameSize, 2, 1);
		setInt (AudioKeys::kSampleFormat, 1, 1);
		setInt (AudioKeys::kSampleSize, 16, 2);
		setInt (AudioKeys::kChannels, 1, 2);
		// With a capacity of 0 addLoop refuses every loop until the capacity is raised.
		loopCapacity = 0;
		loops.removeAll ();
		state &= int16 (~kEncoded);
	}
}

void AudioFile::resetKeepFormat ()
{
	resetAttributes (true);
	markDirty ();
}

void AudioFile::copyFormatFrom (AudioStream& source, bool allAttributes)
{
	markDirty ();
	// A source backed by a file passes on attributes and loops; any other stream is asked for its
	// five format values one by one.
	if (AudioFile* other = source.getAudioFile ())
	{
		createHandler ();
		// The call also has the other file read its header, if it still must, before its
		// attributes are copied below.
		if (other->getLoopCount () > 0)
		{
			loopCapacity = other->loopCapacity;
			loops = other->loops;
		}
		attributes->clear ();
		if (allAttributes)
			attributes->copyFrom (*other->attributes, false);
		else if (handler)
			handler->collectStoredAttributes (*other->attributes);
		// The set was cleared and may now name the source's file, so this file's own path is
		// stored over it.
		storeFilePath ();
	}
	else
	{
		setFloat (AudioKeys::kSampleRate, source.getSampleRate (), 2);
		setInt (AudioKeys::kFrameFormat, source.getFrameFormat (), 1);
		setInt (AudioKeys::kSampleFormat, source.getSampleFormat (), 1);
		setInt (AudioKeys::kFrameSize, source.getFrameSize (), 1);
		setInt (AudioKeys::kSampleSize, source.getSampleSize (), 2);
	}
	// Done last for both kinds of source, as it sets the channel count together with the speaker
	// list.
	ASpeakerArrangement arrangement;
	if (source.getSpeakerArrangement (arrangement))
		setSpeakerArrangement (arrangement);
}

// ---- loops ----

int32 AudioFile::getLoopCount ()
{
	ensureHeader ();
	// The list is flat, a start and an end for each entry, so six values are three entries. The
	// mirror copy of a first loop is an entry too.
	return loops.count () / 2;
}

bool AudioFile::getLoop (int32 index, int64& start, int64& end)
{
	ensureHeader ();
	if (loopCapacity == 0 || index < 0)
		return false;
	// With kMirroredLoop the first loop fills entries 0 and 1, so later indexes move up by one:
	// index 1 reads entry 2, which is values 4 and 5.
	int32 at = (state & kMirroredLoop) && index >= 1 ? index + 1 : index;
	if (2 * at + 1 >= loops.count ())
		return false;
	start = loops.at (2 * at);
	end = loops.at (2 * at + 1);
	return true;
}

bool AudioFile::addLoop (int64 start, int64 end)
{
	if (loops.count () / 2 >= loopCapacity)
		return false;
	// Decided before the loop is added, because the list is no longer empty afterwards. Only the
	// first loop is doubled.
	bool mirror = (state & kMirroredLoop) && loops.count () == 0;
	loops.add (start);
	loops.add (end);
	if (mirror)
	{
		loops.add (start);
		loops.add (end);
	}
	markDirty ();
	return true;
}

bool AudioFile::setLoop (int32 index, int64 start, int64 end)
{
	if (index < 0)
		return false;
	int32 at = (state & kMirroredLoop) && index >= 1 ? index + 1 : index;
	if (2 * at + 1 >= loops.count ())
		return false;
	bool changed = loops.at (2 * at) != start || loops.at (2 * at + 1) != end;
	loops.at (2 * at) = start;
	loops.at (2 * at + 1) = end;
	// The copy in entry 1 has to follow the first loop, or the two would differ.
	if ((state & kMirroredLoop) && index == 0 && loops.count () >= 4)
	{
		changed = changed || loops.at (2) != start || loops.at (3) != end;
		loops.at (2) = start;
		loops.at (3) = end;
	}
	if (changed)
		markDirty ();
	return true;
}

bool AudioFile::removeLoop (int32 index)
{
	if (index < 0 || index >= loops.count () / 2)
		return false;
	// The end goes first; removing the start first would move the end down to the start's place.
	// The index counts stored entries.
	loops.removeAt (2 * index + 1);
	loops.removeAt (2 * index);
	return true;
}

bool AudioFile::removeLoopRange (int64 start, int64 end)
{
	// Removes the first entry with exactly this start and end; further equal ones stay.
	for (int32 i = 0; 2 * i + 1 < loops.count (); i++)
		if (loops.at (2 * i) == start && loops.at (2 * i + 1) == end)
			return removeLoop (i);
	return false;
}

bool AudioFile::checkExists ()
{
	if (!path)
		return false;
	bool exists = FNFileSystem::instance ().fileExists (*path);
	// Sets the mark both ways, so a file that has come back counts as present again.
	setStateFlag (kMissing, !exists);
	return exists;
}

// True means that the header was written. False covers a header with nothing to write as well as a
// failure, so the two cannot be told apart by the result. Force skips the dirty and modified
// checks, but a handler is still needed.
bool AudioFile::finishIfDirty (bool force)
{
	if (!handler)
		return false;
	if (isModified () && !force)
		return false;
	if (!force && !(state & kHeaderDirty))
		return false;
	if (!readHeaderBeforeRewrite ())
		return false;
	// A header that could not be finished stays dirty and is reported.
	if (!handler->finishFile ())
		return false;
	state &= int16 (~kHeaderDirty);
	return true;
}

bool AudioFile::readHeaderBeforeRewrite ()
{
	// Rewriting a header that was never read would replace its metadata by
	// empty attributes (with header reading on load switched off): read it
	// first, keeping the metadata changed meanwhile. How the samples lie
	// (format, layout, length) is always the file's own: before the read the
	// object holds only the defaults of a reset or the values a project
	// stored, and writing those back would make the file another one (a
	// 48 kHz stereo take stated as 44.1 kHz mono with no frames).
	if (state & kFormatKnown)
		return true;
	// Copied before the read, which fills the same set. What remains after the removals is the
	// metadata alone, and it is laid back over the header's values.
	PAttributes changed;
	changed.copyFrom (*attributes, true);
	for (const char8* key : AudioKeys::kFormatKeys)
		changed.remove (key);
	for (const char8* key : kDerivedLayoutKeys)
		changed.remove (key);
	FGuard guard (headerLock ());
	// A failed read forbids the rewrite: both callers stop here instead of writing attributes that
	// never met the file.
	if (!handler || !handler->readHeader ())
		return false;
	state |= kFormatKnown;
	attributes->copyFrom (changed, true);
	return true;
}

int64 AudioFile::getMaxFrameCount ()
{
	return handler ? handler->getMaxDataSize () : 0;
}

bool AudioFile::isPlainPCM ()
{
	ensureHeader ();
	return !(state & kEncoded);
}

bool AudioFile::testFlag0100 ()
{
	ensureHeader ();
	return (state & 0x0100) != 0;
}

void AudioFile::setLoadProgressHook (UProgressHook* hook)
{
	loadProgressHook = hook;
}

bool AudioFile::completeTimeAttributes (PAttributes& set)
{
	FVariant rate;
	// Needs a float rate other than 0, as it is the divisor below. Otherwise the set is left
	// unchanged.
	if (set.get (AudioKeys::kSampleRate, &rate) != 0 || rate.kind () != FVariant::kFloat || rate.floatValue == 0)
	{
		rate.clear ();
		return false;
	}
	FVariant value;
	if (set.get (AudioKeys::kOriginSamples, &value) == 0)
	{
		// The origin in samples is replaced by one in seconds: 96000 samples at 48000 Hz become
		// 2.0.
		double samples = value.kind () == FVariant::kInteger ? double (value.intValue) : value.floatValue;
		set.remove (AudioKeys::kOriginSamples);
		set.set (AudioKeys::kOriginTime, FVariant (samples / rate.floatValue), 2);
	}
	value.clear ();
	// The frame count stays beside the duration made from it: 24000 frames at 48000 Hz last 0.5
	// seconds.
	if (set.get (AudioKeys::kFrameCount, &value) == 0 && value.kind () == FVariant::kInteger)
		set.set (AudioKeys::kDuration, FVariant (double (value.intValue) / rate.floatValue), 2);
	value.clear ();
	return true;
}

// ---- persistence ----

bool AudioFile::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// load reads these fields in the same order and widths; five numbers (18 bytes) come first,
	// then the path object.
	stream->writeInt64 (intOr (AudioKeys::kFrameCount, 0));
	stream->writeInt16 (int16 (intOr (AudioKeys::kSampleSize, 0)));
	stream->writeInt16 (int16 (intOr (AudioKeys::kFrameSize, 0)));
	stream->writeInt16 (int16 (getChannelCount ()));
	stream->writeFloat (float (floatOr (AudioKeys::kSampleRate, 0.0)));
	archive.writeObject (path);
	// From here on an archive refers to the file, so the destructor no longer deletes it even if
	// it is temporary.
	state |= kArchived;
	return archive.checkStatus () == 0;
}

bool AudioFile::load (FArchive& archive)
{
	destroyHandler ();
	state = 0;
	FStream* stream = archive.getStream ();
	int64 frames = 0;
	int16 sampleSize = 0, frameSize = 0, channels = 1;
	float rate = 44100.f;
	stream->readInt64 (frames);
	stream->readInt16 (sampleSize);
	stream->readInt16 (frameSize);
	stream->readInt16 (channels);
	stream->readFloat (rate);
	if (path)
		path->release ();
	path = FCast<FPath> (archive.readObject ("FPath"));
	// A negative channel count is no format: the record is refused once it
	// has been read to its end.
	if (channels < 0)
		return false;
	// What the archive recorded is kept apart from the header's values, with -1 for a frame count
	// and 0 for a rate that is not known.
	savedFrames = frames > 0 ? frames : -1;
	savedChannels = channels;
	savedRate = rate > 0 ? rate : 0.f;
	state |= kArchived;
	createHandler ();
	if (readOnLoad)
		ensureHeader ();
	// The header wins over the archive when it could be read. The archived numbers stand in when
	// reading is switched off or the file is missing.
	if (!readOnLoad || (state & (kMissing | kInvalid)))
	{
		setInt (AudioKeys::kChannels, channels, 2);
		setInt (AudioKeys::kFrameCount, frames, 2);
		setFloat (AudioKeys::kSampleRate, rate, 2);
		setInt (AudioKeys::kSampleSize, sampleSize, 2);
		setInt (AudioKeys::kFrameSize, frameSize, 1);
	}
	storeFilePath ();
	state &= int16 (~kHeaderDirty);
	return true;
}

bool AudioFile::storeAttributes (FAttributes& record)
{
	// The path object itself (not a nested set of its fields), so that
	// loading gets the path back.
	if (path)
	{
		// The record takes over a reference, so one is added and the object keeps its own.
		path->addRef ();
		record.setObject ("FPath", path, true);
	}
	record.setInt ("FrameCount", intOr (AudioKeys::kFrameCount, 0));
	record.setInt ("Sample Size", intOr (AudioKeys::kSampleSize, 0));
	record.setInt ("Frame Size", intOr (AudioKeys::kFrameSize, 0));
	// Either the speakers or the bare count are stored; loadAttributes takes the count from the
	// arrangement when there is one.
	if (attributes->has (AudioKeys::kChannelList))
	{
		ASpeakerArrangement arrangement;
		getSpeakerArrangement (arrangement);
		record.storeObject ("SpeakerArr", &arrangement);
	}
	else
		record.setInt ("Channels", getChannelCount ());
	record.setFloat ("Rate", floatOr (AudioKeys::kSampleRate, 0.0));
	// Two codes share one number, the sample format in the upper half: 2 and 1 give 2 * 65536 + 1
	// = 131073, which loadAttributes splits again.
	record.setInt ("Format", intOr (AudioKeys::kSampleFormat, 0) * 65536 + intOr (AudioKeys::kFrameFormat, 0));
	record.setInt ("ByteOrder", intOr (AudioKeys::kByteOrder, 0));
	record.setInt ("DataOffset", handler ? handler->getDataOffset () : 0);
	FVariant archivePath;
	if (attributes->get (AudioKeys::kArchivePath, &archivePath) == 0 && archivePath.kind () == FVariant::kObject)
		if (CmObject* object = archivePath.object ? asCmObject (archivePath.object) : nullptr)
		{
			object->addRef ();
			record.setObject (AudioKeys::kArchivePath, object, true);
		}
	archivePath.clear ();
	state |= kArchived;
	return true;
}

bool AudioFile::loadAttributes (FAttributes& record)
{
	destroyHandler ();
	state = 0;
	if (loadProgressHook)
	{
		loadProgressHook->advance (1);
		// Canceling leaves the object without a handler and with its state cleared, but with its
		// old path.
		if (loadProgressHook->isCanceled ())
			return false;
	}
	if (path)
		path->release ();
	path = FCast<FPath> (record.getObject ("FPath", "FPath"));
	if (path && loadProgressHook)
		loadProgressHook->setText (path->getName ().text16 ());
	int64 frames = 0, sampleSize = 16, frameSize = 2, byteOrder = 0, format = 0;
	float rate = 44100.f;
	record.getInt64 ("FrameCount", frames);
	record.getInt64 ("Sample Size", sampleSize);
	record.getInt64 ("Frame Size", frameSize);
	record.getFloat ("Rate", rate);
	record.getInt64 ("ByteOrder", byteOrder);
	record.getInt64 ("Format", format);
	ASpeakerArrangement arrangement;
	bool hasArrangement = record.getSubAttributes ("SpeakerArr") && record.loadObject ("SpeakerArr", &arrangement);
	int64 channels = 1;
	const bool hasChannels = record.getInt64 ("Channels", channels);
	// The count sizes arrangements and frames: a record naming more channels
	// than a format holds (or fewer than none) is refused, not built.
	if (channels < 0 || channels > AudioStreamFormat::kMaxChannels ||
	    (hasArrangement && arrangement.countSpeakers () > AudioStreamFormat::kMaxChannels))
		return false;
	savedFrames = frames > 0 ? frames : -1;
	// 0 means that the record names no channels. The local variable cannot show this, as it starts
	// at 1.
	savedChannels = hasArrangement ? arrangement.countSpeakers () : hasChannels ? int32 (channels) : 0;
	// Read a second time from 0, because rate starts at 44100 and would hide that the record has
	// none.
	float recordedRate = 0.f;
	record.getFloat ("Rate", recordedRate);
	savedRate = recordedRate > 0 ? recordedRate : 0.f;
	createHandler ();
	if (readOnLoad)
		ensureHeader ();
	if (!readOnLoad || (state & (kMissing | kInvalid)))
	{
		setInt (AudioKeys::kFrameCount, frames, 2);
		setFloat (AudioKeys::kSampleRate, rate, 2);
		// The lower half is the frame format and the upper half the sample format: 131073 gives 1
		// and 2.
		setInt (AudioKeys::kFrameFormat, format & 0xFFFF, 1);
		setInt (AudioKeys::kSampleFormat, (format >> 16) & 0xFFFF, 1);
		setInt (AudioKeys::kSampleSize, sampleSize, 2);
		setInt (AudioKeys::kFrameSize, frameSize, 1);
		setInt (AudioKeys::kByteOrder, byteOrder, 1);
		if (hasArrangement)
			setSpeakerArrangement (arrangement);
		else
		{
			// With a bare count a channel list from earlier contents must go, or
			// getSpeakerArrangement would still answer it.
			setInt (AudioKeys::kChannels, channels, 2);
			attributes->remove (AudioKeys::kChannelList);
		}
	}
	storeFilePath ();
	if (CmObject* archivePath = record.getObject (AudioKeys::kArchivePath))
		storeObject (AudioKeys::kArchivePath, archivePath, 1);
	state &= int16 (~kHeaderDirty);
	state |= kArchived;
	return true;
}
