/*
 * Lets plug-in codecs serve as audio file formats: a codec found by file type is wrapped in a
 * handler, and the handler opens streams that pass frames through the codec's decoder or encoder.
 * The file's attribute set is the shared channel: the codec receives it on open and finalize, and
 * channel count, length and rate are read back from it. A codec must be initialized before it
 * makes anything, and a stream must close its decoder or encoder before its byte stream. Calls on
 * the codec interfaces run through the guarded helpers, so an exception turns into a failure
 * value. The settings classes at the end keep a codec's options in the defaults and offer its
 * editor view.
 */
#include "audioformats/files/audiofilehandlerplug.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiocodectypes.h"
#include "audioformats/files/audiofile.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/interfacecontainer.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/archiveobjects.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <cstring>

DEFINE_FCLASS (AudioFileHandlerPlug, &AudioFileHandler::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (AudioCodecSettings, &CmObject::metaClass, 0);
DEFINE_FCLASS (AudioPlugCodecSettings, &AudioCodecSettings::metaClass, 0);

namespace {

// The view factory a codec's settings object may answer: its first
// operation makes a view by name.
class ICodecViewFactory : public FUnknown
{
public:
	// Binary contract with the plug-in: this must stay the first virtual function after those of
	// FUnknown, as a call reaches it by its place in the table. A view answered here carries a
	// reference that the receiver has to release or pass on.
	virtual tresult createView (const char8* name, FUnknown** view) = 0;
	static constexpr FUID iid{0x53D29FE8, 0xED00400B, 0x9E6D4DD8, 0x0444B116};

protected:
	// Protected and not virtual, so nobody can delete an object through this interface; its life
	// ends through release.
	~ICodecViewFactory () = default;
};

// Runs a call into a codec: whatever it throws becomes the fallback, so a
// faulty plug-in fails its operation instead of taking the program down.
template <class Call, class Result> Result guarded (Call call, Result fallback)
{
	// Result is deduced from both the fallback and nothing else in the call, so the fallback's
	// type decides what is returned. That is why callers write tresult (kResultFalse) or a cast
	// null pointer: a bare nullptr would deduce std::nullptr_t, to which a codec's pointer does
	// not convert.
	try
	{
		return call ();
	}
	catch (...)
	{
		return fallback;
	}
}

template <class Call> void guardedVoid (Call call)
{
	try
	{
		call ();
	}
	catch (...)
	{
	}
}

// Accepts null. The pointer comes by value, so a caller that keeps it in a member must clear or
// replace that member itself.
void releaseGuarded (FUnknown* object)
{
	if (object)
		guardedVoid ([&] { object->release (); });
}

FNFileSystem& plugFileSystem ()
{
	return FNFileSystem::instance ();
}

// Picks the IBStream base of the stream, the face codecs work with. No reference is added; the
// stream must outlive the codec's use of it.
IBStream* byteFace (FStream& stream)
{
	return static_cast<IBStream*> (&stream);
}

// Answers a borrowed pointer into the file, without a reference; null only for a null file.
Dovrel::IAttributes* plugAttributesOf (AudioFile* file)
{
	return file ? static_cast<Dovrel::IAttributes*> (&file->getAttributes ()) : nullptr;
}

// The most channels and frames a codec may state for a file.
constexpr int64 kPlugMaxChannels = 1024;

} // namespace

//------------------------------------------------------------------------------------------------
// AudioFileHandlerPlug
//------------------------------------------------------------------------------------------------

AudioFileHandlerPlug::AudioFileHandlerPlug (const AudioFileHandlerPlug& other)
: AudioFileHandler (other), codec (other.codec), component (other.component)
{
	// The copy points to the same codec and component, so it needs references of its own: the
	// destructor releases both.
	if (codec)
		guardedVoid ([&] { codec->addRef (); });
	if (component)
		guardedVoid ([&] { component->addRef (); });
}

AudioFileHandlerPlug::~AudioFileHandlerPlug ()
{
	// The codec is terminated while its reference is still held, then released; the component it
	// came from goes last.
	if (codec)
		guardedVoid ([&] { codec->terminate (); });
	releaseGuarded (codec);
	releaseGuarded (component);
}

// Initializes first and stores the pointers only on success, so after a failure the handler holds
// no codec and its destructor has nothing to terminate. The handler adds its own references and
// the caller keeps, and must release, the ones it passed. Meant for a handler without a codec:
// earlier pointers would be overwritten without a release.
bool AudioFileHandlerPlug::attachCodec (IAudioFileCodec* newCodec, FUnknown* newComponent)
{
	if (!newCodec)
		return false;
	FUnknown* context = &InterfaceContainer::instance ();
	if (guarded ([&] { return newCodec->initialize (context); }, tresult (kResultFalse)) != kResultOk)
		return false;
	guardedVoid ([&] { newCodec->addRef (); });
	if (newComponent)
		guardedVoid ([&] { newComponent->addRef (); });
	codec = newCodec;
	component = newComponent;
	return true;
}

// Answers 0 without a codec or when the call throws, which makes both canWrite and canRead false.
int32 AudioFileHandlerPlug::getCodecFlags ()
{
	return codec ? guarded ([&] { return codec->getFlags (); }, int32 (0)) : 0;
}

bool AudioFileHandlerPlug::canWrite ()
{
	return (getCodecFlags () & kCodecWritable) != 0;
}

// Tests random access, not reading as such: parseHeader and openBlockStream do not ask it, while
// the decoding stream turns a false answer into kNoRandomAccess and then refuses seeks away from
// its position.
bool AudioFileHandlerPlug::canRead ()
{
	return (getCodecFlags () & kCodecRandomAccess) != 0;
}

// Puts the path object under "FilePath" so the codec finds it when it opens or finalizes. Needs a
// file; without a path the set stays as it is. Callers run it right before handing the set to a
// codec.
void AudioFileHandlerPlug::storeFilePath ()
{
	Dovrel::IAttributes* set = plugAttributesOf (file);
	FPath* path = file->getStreamPath ();
	if (!path)
		return;
	FUnknown* object = static_cast<FObject*> (path);
	// The same object is already stored: leaving here keeps repeated calls from adding one more
	// reference each time.
	if (attrs::getObject (set, "FilePath") == object)
		return;
	object->addRef ();
	attrs::setObject (set, "FilePath", object, 0);
}

// The decoder comes with a reference that the caller must release; null when there is no codec, it
// makes none or it throws. makeEncoder follows the same rule.
IAudioCodecDecoder* AudioFileHandlerPlug::makeDecoder ()
{
	return codec ? guarded ([&] { return codec->createDecoder (); }, static_cast<IAudioCodecDecoder*> (nullptr))
	             : nullptr;
}

IAudioCodecEncoder* AudioFileHandlerPlug::makeEncoder ()
{
	return codec ? guarded ([&] { return codec->createEncoder (); }, static_cast<IAudioCodecEncoder*> (nullptr))
	             : nullptr;
}

// Opens a temporary decoder just to let it fill the attribute set, closes it, then checks and
// normalises what it stated. A key the codec leaves out is not an error; only a value that is
// present and unusable rejects the file. Checking goes on after a failure, so with several bad
// values getHeaderError holds the message of the last one.
bool AudioFileHandlerPlug::parseHeader (FStream& stream)
{
	setHeaderError ("");
	IAudioCodecDecoder* decoder = makeDecoder ();
	if (!decoder)
	{
		setHeaderError ("The codec made no decoder.");
		return false;
	}
	Dovrel::IAttributes* set = plugAttributesOf (file);
	file->resetAttributes (false);
	// Comes after the reset, so the path is in the set when the decoder opens.
	storeFilePath ();
	bool ok = guarded ([&] { return decoder->open (byteFace (stream), set); }, tresult (kResultFalse)) == kResultOk;
	if (ok)
	{
		guardedVoid ([&] { decoder->close (); });
		// What the codec states is checked like any header's values.
		FVariant channels;
		int64 count = 0, frames = 0;
		double rate = 0;
		if (set->get ("AudioChannels", &channels) == 0)
		{
			// A value of another kind counts as 0 and is rejected below. An integer 2 is passed to
			// the file as two channels, 1025 is refused.
			count = channels.type == FVariant::kInteger ? channels.intValue : 0;
			if (count < 1 || count > kPlugMaxChannels)
			{
				setHeaderError ("The codec states no usable channel count.");
				ok = false;
			}
			else
				file->setChannelCount (int32 (count));
		}
		channels.clear ();
		// The length and rate as the file keeps them: an integer count and a
		// float rate, whatever kind the codec used.
		FVariant value;
		if (set->get ("MediaFrameCount", &value) == 0)
		{
			// The float limit lies below the largest int64 (about 9.22e18), so the conversion
			// cannot overflow, and NaN fails the comparisons. A float of 44100.7 is stored as the
			// integer 44100; a negative length is refused.
			bool usable = value.type == FVariant::kInteger ? value.intValue >= 0
			              : value.type == FVariant::kFloat ? value.floatValue >= 0 && value.floatValue < 9.0e18
			                                               : false;
			frames = !usable ? -1 : value.type == FVariant::kInteger ? value.intValue : int64 (value.floatValue);
			if (!usable)
			{
				setHeaderError ("The codec states no usable length.");
				ok = false;
			}
			else
				set->set ("MediaFrameCount", FVariant (frames), 2);
		}
		value.clear ();
		if (set->get ("AudioSampleRate", &value) == 0)
		{
			// An integer rate is widened, so 48000 is stored back as 48000.0; other kinds become 0
			// and fail the test below.
			rate = value.type == FVariant::kFloat ? value.floatValue
			       : value.type == FVariant::kInteger ? double (value.intValue)
			                                          : 0.0;
			// Written as a negated range so that NaN, for which both comparisons are false, is
			// refused as well.
			if (!(rate > 0 && rate < 1e7))
			{
				setHeaderError ("The codec states no usable sample rate.");
				ok = false;
			}
			else
				set->set ("AudioSampleRate", FVariant (rate), 2);
		}
		value.clear ();
	}
	else
		setHeaderError ("The codec does not read this file.");
	// Reached on success and failure alike, so the temporary decoder is released on both paths.
	releaseGuarded (decoder);
	if (!ok)
		return false;
	// The file's state is touched only once the header has been accepted.
	if (getCodecFlags () & kCodecEncoded)
		file->setStateFlag (AudioFile::kEncoded, true);
	file->clearFormatAttributes ();
	AudioFile::completeTimeAttributes (file->getAttributes ());
	return true;
}

// Serves decoding only: a mode with the write bit answers null before anything is opened. The
// uncached bit is removed from the mode given to the file system.
AudioAccessStream* AudioFileHandlerPlug::openBlockStream (int32 mode)
{
	FPath* path = file->getStreamPath ();
	if ((mode & kAudioOpenWriteBit) || !path)
		return nullptr;
	FStream* stream = plugFileSystem ().openStream (*path, mode & ~kAudioOpenUncachedBit, nullptr);
	if (!stream)
		return nullptr;
	IAudioCodecDecoder* decoder = makeDecoder ();
	storeFilePath ();
	if (decoder && guarded ([&] { return decoder->open (byteFace (*stream), plugAttributesOf (file)); },
	                        tresult (kResultFalse)) == kResultOk)
	{
		file->clearFormatAttributes ();
		// The stream takes over the byte stream and adds its own reference to the open decoder, so
		// the local reference is dropped right after and the byte stream is not closed here.
		auto* access = new AudioPlugCodecStream (file, stream, decoder);
		releaseGuarded (decoder);
		return access;
	}
	// Reached when no decoder was made or it refused the file; nothing has taken over the byte
	// stream yet, so it is closed here.
	releaseGuarded (decoder);
	plugFileSystem ().closeStream (stream);
	return nullptr;
}

AudioAccessStream* AudioFileHandlerPlug::openAccessStream (int32 mode)
{
	FPath* path = file->getStreamPath ();
	if (!path)
		return nullptr;
	FStream* stream = plugFileSystem ().createStream (*path, mode & ~kAudioOpenUncachedBit, nullptr);
	if (!stream)
		return nullptr;
	// Starts the length at zero before the encoder sees the set; AudioPlugCodecStream::write then
	// raises it with each block taken.
	file->getAttributes ().set (AudioKeys::kFrameCount, FVariant (int64 (0)), 2);
	IAudioCodecEncoder* encoder = makeEncoder ();
	storeFilePath ();
	if (encoder && guarded ([&] { return encoder->open (byteFace (*stream), plugAttributesOf (file)); },
	                        tresult (kResultFalse)) == kResultOk)
	{
		file->clearFormatAttributes ();
		auto* access = new AudioPlugCodecStream (file, stream, encoder);
		releaseGuarded (encoder);
		return access;
	}
	releaseGuarded (encoder);
	plugFileSystem ().closeStream (stream);
	return nullptr;
}

// Works with a fresh encoder that is never opened, only asked to finalize, since a stream's own
// encoder is gone once its codecs were released. False when none can be made or it does not answer
// kResultOk.
bool AudioFileHandlerPlug::finalizeHeader (FStream& stream)
{
	IAudioCodecEncoder* encoder = makeEncoder ();
	if (!encoder)
		return false;
	storeFilePath ();
	// Holds the stream for the length of the call, so that a reference the codec gives up
	// meanwhile does not end it.
	stream.addRef ();
	bool ok = guarded ([&] { return encoder->finalize (byteFace (stream), plugAttributesOf (file)); },
	                   tresult (kResultFalse)) == kResultOk;
	stream.release ();
	releaseGuarded (encoder);
	return ok;
}

void AudioFileHandlerPlug::collectStoredAttributes (Dovrel::PAttributes& source)
{
	AudioFileHandler::collectStoredAttributes (source);
	if (!codec)
		return;
	IAudioCodecSettings* settings =
	    guarded ([&] { return codec->createSettings (); }, static_cast<IAudioCodecSettings*> (nullptr));
	if (!settings)
		return;
	// The codec's settings object acts as a filter: it loads the source set and then writes what
	// it keeps into the file's attributes. Both steps share one guard, so if loading throws,
	// nothing is written out.
	guardedVoid ([&] {
		settings->setSettings (&source);
		settings->getSettings (plugAttributesOf (file));
	});
	releaseGuarded (settings);
}

// Answers the codec's own status, or 1 when it has no status interface or throws. The separate
// null test covers a codec that reports success yet leaves the pointer unset.
int32 AudioFileHandlerPlug::getCodecStatus ()
{
	IAudioCodecStatus* status = nullptr;
	if (!codec || guarded ([&] { return codec->queryInterface (IAudioCodecStatus::iid, (void**)&status); },
	                       tresult (kNoInterface)) != kResultOk ||
	    !status)
		return 1;
	int32 result = guarded ([&] { return status->getStatus (); }, int32 (1));
	releaseGuarded (status);
	return result;
}

// Answers 0 when text was filled in, otherwise 1 with text left as it was; an empty message counts
// as none.
int32 AudioFileHandlerPlug::getCodecStatusText (String& text)
{
	IAudioCodecStatus* status = nullptr;
	if (!codec || guarded ([&] { return codec->queryInterface (IAudioCodecStatus::iid, (void**)&status); },
	                       tresult (kNoInterface)) != kResultOk ||
	    !status)
		return 1;
	// The message stays within the buffer whatever the codec writes.
	char8 buffer[512] = {};
	bool given = guarded ([&] { return status->getStatusText (buffer, int32 (sizeof buffer)); },
	                      tresult (kResultFalse)) == kResultOk;
	releaseGuarded (status);
	// Ends the text at index 511 even if the codec filled the whole buffer, so strlen below finds
	// an end.
	buffer[sizeof buffer - 1] = 0;
	if (!given || !buffer[0])
		return 1;
	attrs::fromUtf8 (buffer, int32 (std::strlen (buffer)), text);
	return 0;
}

// Does nothing when the codec lacks the status interface; the caller is not told.
void AudioFileHandlerPlug::setCodecOption (bool on)
{
	IAudioCodecStatus* status = nullptr;
	if (codec && guarded ([&] { return codec->queryInterface (IAudioCodecStatus::iid, (void**)&status); },
	                      tresult (kNoInterface)) == kResultOk &&
	    status)
	{
		guardedVoid ([&] { status->setOption (on); });
		releaseGuarded (status);
	}
}

// Finds the codec record by the path's file type, creates the component, asks it for the codec
// interface and attaches both to a new handler. Null when any of these steps fails; otherwise the
// caller receives the handler's first reference.
AudioFileHandler* createCodecFileHandler (AudioFile* file)
{
	FPath* path = file ? file->getStreamPath () : nullptr;
	APlugMetaHandler* record = path ? findCodecFileType (path->getFileType ()) : nullptr;
	if (!record)
		return nullptr;
	FUnknown* instance = FComponentRegistry::instance ()->createInstanceById (nullptr, record->classId.toTUID ());
	if (!instance)
		return nullptr;
	IAudioFileCodec* codec = nullptr;
	guarded ([&] { return instance->queryInterface (IAudioFileCodec::iid, (void**)&codec); }, tresult (kNoInterface));
	AudioFileHandlerPlug* handler = nullptr;
	if (codec)
	{
		handler = new AudioFileHandlerPlug (file);
		if (!handler->attachCodec (codec, instance))
		{
			// The refused codec was not stored, so destroying the handler here does not terminate
			// it.
			handler->release ();
			handler = nullptr;
		}
	}
	// An attached handler holds references of its own, so the two local ones are released whatever
	// the outcome.
	releaseGuarded (codec);
	releaseGuarded (instance);
	return handler;
}

//------------------------------------------------------------------------------------------------
// AudioPlugCodecStream
//------------------------------------------------------------------------------------------------

AudioPlugCodecStream::AudioPlugCodecStream (AudioFile* file, FStream* byteStream, IAudioCodecDecoder* decoder)
: AudioFileAccessStream (file, byteStream), decoder (decoder)
{
	if (decoder)
		guardedVoid ([&] { decoder->addRef (); });
	// Asked once, when the stream is made: the flag settles for the stream's whole life whether
	// seek may move.
	AudioFileHandler* handler = file ? file->getHandler () : nullptr;
	if (handler && !handler->canRead ())
		streamFlags |= kNoRandomAccess;
}

AudioPlugCodecStream::AudioPlugCodecStream (AudioFile* file, FStream* byteStream, IAudioCodecEncoder* encoder)
: AudioFileAccessStream (file, byteStream), encoder (encoder)
{
	if (encoder)
		guardedVoid ([&] { encoder->addRef (); });
}

AudioPlugCodecStream::~AudioPlugCodecStream ()
{
	releaseCodecs ();
}

// Closes each codec object before releasing it and clears the member, so the second run, from the
// destructor after close, finds nothing left to do.
void AudioPlugCodecStream::releaseCodecs ()
{
	if (encoder)
	{
		streamFlags |= kEncoderClosed;
		guardedVoid ([&] { encoder->close (); });
		releaseGuarded (encoder);
		encoder = nullptr;
	}
	if (decoder)
	{
		guardedVoid ([&] { decoder->close (); });
		releaseGuarded (decoder);
		decoder = nullptr;
	}
}

// Answers the frames decoded, which may be fewer than asked, or a negative value on failure;
// position moves only by frames delivered. With 512 asked, an answer of 300 advances it by 300,
// while 600 gives -1 and leaves it alone.
int32 AudioPlugCodecStream::read (int32 count, void* buffer)
{
	if (!decoder || count < 0 || !buffer)
		return -1;
	int32 got = guarded ([&] { return decoder->read (buffer, count); }, int32 (-1));
	// More than asked for means the codec wrote past the caller's block:
	// counted as a failure, never as frames.
	if (got > count)
		return -1;
	if (got > 0)
		position += got;
	return got;
}

// Answers the frames the encoder took. If 512 are handed over and the codec claims 700, 512 are
// counted. The file's frame count follows position after each successful block, so the two stay
// equal while writing.
int32 AudioPlugCodecStream::write (int32 count, const void* buffer)
{
	if (!byteStream || !encoder || count < 0 || !buffer)
		return -1;
	int32 taken = guarded ([&] { return encoder->write (buffer, count); }, int32 (-1));
	if (taken > count)
		taken = count; // never more than were handed over
	if (taken > 0)
	{
		position += taken;
		owner->getAttributes ().set (AudioKeys::kFrameCount, FVariant (position), 2);
	}
	return taken;
}

// Answers the position actually in force, so a caller must compare it with the frame it asked for:
// a failed decoder seek and any move on an encoding stream return the old position. Only a missing
// byte stream or a codec without random access gives -1.
int64 AudioPlugCodecStream::seek (int64 frame)
{
	if (!byteStream)
		return -1;
	// Tested before the random access flag, so seeking to the current frame succeeds on a
	// sequential codec too.
	if (frame == position)
		return position;
	if (streamFlags & kNoRandomAccess)
		return -1;
	if (!decoder)
		return position;
	int64 reached = guarded ([&] { return decoder->seek (frame); }, int64 (-1));
	if (reached < 0)
		return position;
	// Takes the frame the codec reports, which may differ from the one requested.
	position = reached;
	return position;
}

// The order matters: a codec may still use the byte stream while it closes, and the base close
// ends that stream.
bool AudioPlugCodecStream::close ()
{
	releaseCodecs ();
	return AudioFileAccessStream::close ();
}

//------------------------------------------------------------------------------------------------
// AudioCodecSettings, AudioPlugCodecSettings
//------------------------------------------------------------------------------------------------

namespace {

// Saving and restoring both build the group name here, so they meet in the same group. Prefix
// "Export" and name "Abc" give Export\Abc; a null prefix gives \Abc.
String settingsGroupName (const char8* prefix, const String& name)
{
	String group;
	group.assign (prefix ? prefix : "");
	group.append ("\\");
	group.append (name);
	return group;
}

} // namespace

bool AudioCodecSettings::saveToDefaults (const char8* prefix)
{
	String groupName = settingsGroupName (prefix, name);
	String utf8;
	attrs::toUtf8 (groupName, utf8);
	FDefaults* group = FDefaultPool::instance ().findGroup (utf8.text8 (), 0, true);
	auto* values = new Dovrel::PAttributes;
	// On success the new set is handed to the group; without a group, or when the settings cannot
	// be stored, it is released here instead.
	if (group && storeSettings (values))
		group->setObject ("codecSettings", values);
	else
		values->release ();
	return true;
}

bool AudioCodecSettings::restoreFromDefaults (const char8* prefix)
{
	String groupName = settingsGroupName (prefix, name);
	String utf8;
	attrs::toUtf8 (groupName, utf8);
	FDefaults* group = FDefaultPool::instance ().findGroup (utf8.text8 (), 0, false);
	// A missing group, a missing object or one of another type all end as null values, and the
	// answer is then false with the settings unchanged.
	CmObject* object = group ? group->getObject ("codecSettings", "Dovrel::PAttributes") : nullptr;
	auto* values = object ? FCast<Dovrel::PAttributes> (object) : nullptr;
	return values && loadSettings (values);
}

AudioPlugCodecSettings::AudioPlugCodecSettings (const AudioPlugCodecSettings& other)
: AudioCodecSettings (other), settingsObject (other.settingsObject), component (other.component)
{
	// The copy shares the codec's settings object, so changes made through one are seen by the
	// other; each holds its own references for its destructor.
	if (settingsObject)
		guardedVoid ([&] { settingsObject->addRef (); });
	if (component)
		guardedVoid ([&] { component->addRef (); });
}

AudioPlugCodecSettings::~AudioPlugCodecSettings ()
{
	releaseGuarded (settingsObject);
	releaseGuarded (component);
}

// Takes over the caller's references without adding any, unlike attachCodec. The old objects are
// released first, so passing one that is already held requires a further reference to it.
void AudioPlugCodecSettings::attach (IAudioCodecSettings* settings, FUnknown* owner)
{
	releaseGuarded (settingsObject);
	releaseGuarded (component);
	settingsObject = settings;
	component = owner;
}

// Named from this side: storing asks the codec's object to write its values into the set, and
// loadSettings hands the set back to it.
bool AudioPlugCodecSettings::storeSettings (Dovrel::IAttributes* attributes)
{
	return settingsObject && attributes &&
	       guarded ([&] { return settingsObject->getSettings (attributes); }, tresult (kResultFalse)) == kResultOk;
}

bool AudioPlugCodecSettings::loadSettings (Dovrel::IAttributes* attributes)
{
	return settingsObject && attributes &&
	       guarded ([&] { return settingsObject->setSettings (attributes); }, tresult (kResultFalse)) == kResultOk;
}

CmObject* AudioPlugCodecSettings::createEditorView ()
{
	ICodecViewFactory* factory = nullptr;
	if (!settingsObject ||
	    guarded ([&] { return settingsObject->queryInterface (ICodecViewFactory::iid, (void**)&factory); },
	             tresult (kNoInterface)) != kResultOk ||
	    !factory)
		return nullptr;
	FUnknown* view = nullptr;
	// The result code is not looked at; whether a view was filled in decides.
	guarded ([&] { return factory->createView ("Settings", &view); }, tresult (kResultFalse));
	releaseGuarded (factory);
	CmObject* object = view ? asCmObject (view) : nullptr;
	// Only a UView is passed on, along with the reference createView gave; any other object is
	// released below and null answered.
	if (object && object->isTypeOf ("UView"))
		return object; // the caller's reference
	releaseGuarded (view);
	return nullptr;
}

// Initializes a codec just long enough to obtain its settings object, then terminates it. The
// result keeps that object and the component alive by itself and belongs to the caller. Null when
// the type has no codec, the codec does not start or it offers no settings.
AudioPlugCodecSettings* createCodecSettings (const FFileType& type)
{
	APlugMetaHandler* record = findCodecFileType (type);
	if (!record)
		return nullptr;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* instance = registry->createInstanceById (nullptr, record->classId.toTUID ());
	if (!instance)
		return nullptr;
	IAudioFileCodec* codec = nullptr;
	guarded ([&] { return instance->queryInterface (IAudioFileCodec::iid, (void**)&codec); }, tresult (kNoInterface));
	AudioPlugCodecSettings* result = nullptr;
	FUnknown* context = &InterfaceContainer::instance ();
	if (codec && guarded ([&] { return codec->initialize (context); }, tresult (kResultFalse)) == kResultOk)
	{
		IAudioCodecSettings* settings =
		    guarded ([&] { return codec->createSettings (); }, static_cast<IAudioCodecSettings*> (nullptr));
		if (settings)
		{
			result = new AudioPlugCodecSettings;
			// This name becomes the last part of the defaults group, so it decides where the
			// settings are saved and found again.
			if (const char8* name = registry->getNameById (record->classId.toTUID ()))
				result->name.assign (name);
			// attach takes over a reference, and the local one is still released at the end, so
			// the component needs this second one.
			instance->addRef ();
			result->attach (settings, instance);
		}
		guardedVoid ([&] { codec->terminate (); });
	}
	releaseGuarded (codec);
	releaseGuarded (instance);
	return result;
}
