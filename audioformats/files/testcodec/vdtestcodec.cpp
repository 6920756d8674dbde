// A small codec plug-in module for the tests of codec file handlers, loaded
// as an outside module (see vdtestcodec.h).
#include "vdtestcodec.h"

#include "audioformats/files/iaudiocodec.h"
#include "components/imodulefactory.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ibstream.h"
#include "storage/pfiletyperecord.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

// Class IDs are 16 raw bytes and may hold zeros, so the whole length is compared with memcmp; a
// string compare would stop at the first zero.
bool sameId (const char* a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

bool is (const TUID iid, const FUID& face)
{
	return std::memcmp (iid, face.toTUID (), 16) == 0;
}

// Reference counting for the objects of this module. The count starts at 1, so whoever calls new
// owns one reference and has to release it; the release that reaches 0 deletes the object.
template <class Base> class Counted : public Base
{
public:
	uint32 addRef () override { return ++count; }
	uint32 release () override
	{
		// The decrement's own result is kept in a local: once the object is deleted, or another
		// thread has counted on, the member can no longer be read for the return value.
		const uint32 left = --count;
		if (left == 0)
			delete this;
		return left;
	}
	virtual ~Counted () = default;

protected:
	std::atomic<uint32> count {1};
};

// Answers FUnknown and the one interface given, with a reference taken for the caller. For another
// ID the caller's pointer becomes null. It serves classes with a single interface; Codec and
// Factory answer for several and write their own.
#define ANSWER(Face)                                                                                                   \
	tresult queryInterface (const TUID iid, void** obj) override                                                        \
	{                                                                                                                  \
		if (is (iid, FUnknown::iid) || is (iid, Face::iid))                                                             \
		{                                                                                                              \
			this->addRef ();                                                                                           \
			*obj = static_cast<Face*> (this);                                                                          \
			return kResultOk;                                                                                          \
		}                                                                                                              \
		*obj = nullptr;                                                                                                \
		return kNoInterface;                                                                                           \
	}

// Gives 0 for a missing set, a missing key and a value of another type alike, so a number stored
// as a float reads as 0 here.
int64 intOf (Dovrel::IAttributes* set, const char8* key)
{
	FVariant value;
	return set && set->get (key, &value) == 0 && value.type == FVariant::kInteger ? value.intValue : 0;
}

double floatOf (Dovrel::IAttributes* set, const char8* key)
{
	FVariant value;
	return set && set->get (key, &value) == 0 && value.type == FVariant::kFloat ? value.floatValue : 0;
}

// A short read counts as a failure, so a header cut off inside a number is refused. The bytes go
// straight into the int32, which matches the little-endian file on a little-endian machine.
bool readInt (IBStream* s, int32& v)
{
	int32 got = 0;
	return s->read (&v, 4, &got) == kResultOk && got == 4;
}

bool writeInt (IBStream* s, int32 v)
{
	int32 put = 0;
	return s->write (&v, 4, &put) == kResultOk && put == 4;
}

// Keeps the stream's pointer without taking a reference, so the stream has to live until close,
// after which read and seek answer -1.
class Decoder : public Counted<IAudioCodecDecoder>
{
public:
	explicit Decoder (bool lies) : lies (lies) {}
	ANSWER (IAudioCodecDecoder)

	tresult open (IBStream* s, Dovrel::IAttributes* set) override
	{
		char magic[4] = {};
		int32 got = 0, rate = 0, frames = 0;
		s->seek (0, IBStream::kSeekSet, nullptr);
		// The checks run in the file's order: 4 bytes of magic and three int32 make the 16 header
		// bytes, which leave the stream at the first frame.
		if (s->read (magic, 4, &got) != kResultOk || got != 4 || std::memcmp (magic, "TCDC", 4) != 0 ||
		    !readInt (s, channels) || !readInt (s, rate) || !readInt (s, frames))
			return kResultFalse;
		// Set only once the whole header was read, so a new decoder whose open failed still
		// answers -1 to read and seek.
		stream = s;
		set->set ("AudioChannels", FVariant (int64 (channels)), 2);
		set->set ("AudioSampleRate", FVariant (double (rate)), 2);
		set->set ("MediaFrameCount", FVariant (int64 (frames)), 2);
		set->set ("AudioSampleFormat", FVariant (int64 (1)), 1);
		return kResultOk;
	}
	tresult reset () override { return kResultOk; }
	int32 read (void* buffer, int32 count) override
	{
		if (!stream || channels <= 0)
			return -1;
		int32 got = 0;
		// Frames are 16-bit, so 100 stereo frames ask for 400 bytes; when 398 arrive, the division
		// gives the 99 whole frames.
		stream->read (buffer, count * channels * 2, &got);
		// The lying decoder claims one frame more than asked for, whatever arrived, but never asks
		// the stream for more bytes than the buffer was meant to hold.
		return lies ? count + 1 : got / (channels * 2);
	}
	int64 seek (int64 frame) override
	{
		int64 reached = -1;
		// Samples begin behind the 16 header bytes: frame 10 of a stereo file lies at 16 + 10 * 2
		// * 2 = 56.
		if (!stream || stream->seek (16 + frame * channels * 2, IBStream::kSeekSet, &reached) != kResultOk)
			return -1;
		return frame;
	}
	void close () override { stream = nullptr; }

private:
	IBStream* stream = nullptr;
	int32 channels = 0;
	bool lies;
};

// Writes the header with a frame count of 0 in open and the samples in write; finalize then puts
// the count in. finalize works on the stream it is handed, not the kept one, so it does not depend
// on close.
class Encoder : public Counted<IAudioCodecEncoder>
{
public:
	explicit Encoder (bool throws) : throws (throws) {}
	ANSWER (IAudioCodecEncoder)

	tresult open (IBStream* s, Dovrel::IAttributes* set) override
	{
		// Thrown before the stream is kept or touched, so the file gets no bytes from this
		// encoder.
		if (throws)
			throw std::runtime_error ("the rogue codec cannot write");
		stream = s;
		channels = int32 (intOf (set, "AudioChannels"));
		int32 put = 0;
		// The chain stops at its first failure, and the channel count is tested first: without a
		// positive one nothing is written.
		return channels > 0 && s->write ("TCDC", 4, &put) == kResultOk && writeInt (s, channels) &&
		               writeInt (s, int32 (floatOf (set, "AudioSampleRate"))) && writeInt (s, 0)
		           ? kResultOk
		           : kResultFalse;
	}
	tresult finalize (IBStream* s, Dovrel::IAttributes* set) override
	{
		// The frame count lies at 12, behind the magic, the channels and the rate of 4 bytes each.
		// It comes from the attributes; write keeps no count of its own.
		return s->seek (12, IBStream::kSeekSet, nullptr) == kResultOk &&
		               writeInt (s, int32 (intOf (set, "MediaFrameCount")))
		           ? kResultOk
		           : kResultFalse;
	}
	int32 write (const void* buffer, int32 count) override
	{
		int32 put = 0;
		if (!stream)
			return -1;
		stream->write (buffer, count * channels * 2, &put);
		return put / (channels * 2);
	}
	void close () override { stream = nullptr; }

private:
	IBStream* stream = nullptr;
	int32 channels = 0;
	bool throws;
};

// The quality belongs to the object, not to the codec: each new settings object starts at 5 again.
class Settings : public Counted<IAudioCodecSettings>
{
public:
	ANSWER (IAudioCodecSettings)

	tresult getSettings (Dovrel::IAttributes* set) override
	{
		set->set ("TestCodecQuality", FVariant (int64 (quality)), 0);
		return kResultOk;
	}
	tresult setSettings (Dovrel::IAttributes* set) override
	{
		FVariant value;
		// A missing key or a value that is no integer is refused and the former quality stays.
		if (set->get ("TestCodecQuality", &value) != 0 || value.type != FVariant::kInteger)
			return kResultFalse;
		quality = int32 (value.intValue);
		return kResultOk;
	}

private:
	int32 quality = 5;
};

// Has two interface bases, each with its own addRef and release. The overrides below send both to
// the one count in Counted, so the object lives as long as a reference through either interface
// does.
class Codec : public Counted<IAudioFileCodec>, public IAudioCodecStatus
{
public:
	explicit Codec (bool rogue) : rogue (rogue) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		// FUnknown is answered with the IAudioFileCodec pointer each time, so that callers can
		// compare object identity.
		if (is (iid, FUnknown::iid) || is (iid, IAudioFileCodec::iid))
		{
			addRef ();
			*obj = static_cast<IAudioFileCodec*> (this);
			return kResultOk;
		}
		// The rogue codec inherits the status interface too but denies it here, which is how it
		// appears to have no status.
		if (!rogue && is (iid, IAudioCodecStatus::iid))
		{
			addRef ();
			*obj = static_cast<IAudioCodecStatus*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return Counted<IAudioFileCodec>::addRef (); }
	uint32 release () override { return Counted<IAudioFileCodec>::release (); }

	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
	tresult getFileType (PFileTypeSpec* type) override
	{
		type->kind = rogue ? 0x524F4755 : 0x54434443;
		// The last byte of the array is not written: the text ends there only if the caller
		// cleared the record or the text is shorter.
		std::strncpy (type->extension, rogue ? "rogue" : "tcdc", sizeof type->extension - 1);
		std::strncpy (type->description, rogue ? "Rogue Audio" : "Test Codec Audio", sizeof type->description - 1);
		return kResultOk;
	}
	IAudioCodecEncoder* createEncoder () override { return new Encoder (rogue); }
	IAudioCodecDecoder* createDecoder () override { return new Decoder (rogue); }
	// Null for the rogue codec, so a caller has to test the pointer before using it.
	IAudioCodecSettings* createSettings () override { return rogue ? nullptr : new Settings; }
	int32 getFlags () override { return rogue ? 0x06 : 0x2E; }

	void setOption (bool) override {}
	int32 getStatus () override { return 1; }
	tresult getStatusText (char8* text, int32 size) override
	{
		std::strncpy (text, "The test codec's disk is full", size_t (size));
		return kResultOk;
	}

private:
	bool rogue;
};

struct ClassEntry
{
	FUID id;
	const char* name;
};

// The position here is the class index the factory answers for. The bounds in Factory are a
// literal 2, so a further entry needs those and createInstance changed as well.
const ClassEntry classes[] = {{vdtestcodec::goodCodecId, "Test Codec"}, {vdtestcodec::rogueCodecId, "Rogue Codec"}};

// Copies at most size - 1 characters and ends with a zero, so size must be at least 1; 64 leaves
// room for 63. The cast through unsigned char keeps bytes above 0x7F from turning into 0xFFxx.
void widen (char16* out, const char* in, size_t size)
{
	size_t i = 0;
	for (; i + 1 < size && in[i]; i++)
		out[i] = (char16)(unsigned char)in[i];
	out[i] = 0;
}

class Factory : public Counted<IModuleFactory3>
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (is (iid, FUnknown::iid) || is (iid, IModuleFactory::iid) || is (iid, IModuleFactory2::iid) ||
		    is (iid, IModuleFactory3::iid))
		{
			addRef ();
			*obj = static_cast<IModuleFactory3*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	tresult getFactoryInfo (ModuleFactoryInfo* info) override
	{
		std::strncpy (info->vendor, "Test Vendor", sizeof (info->vendor) - 1);
		info->flags = ModuleFactoryInfo::kUnicodeClasses;
		return kResultOk;
	}
	int32 countClasses () override { return 2; }
	tresult getClassInfo (int32 index, ModuleClassInfo* info) override
	{
		if (index < 0 || index >= 2)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = 0;
		std::strncpy (info->category, "AudioFileHandler", sizeof (info->category) - 1);
		std::strncpy (info->name, classes[index].name, sizeof (info->name) - 1);
		return kResultOk;
	}
	tresult getClassInfo2 (int32 index, ModuleClassInfo2* info) override
	{
		// The shared leading fields are filled through the cast, which relies on ModuleClassInfo2
		// beginning with the layout of ModuleClassInfo.
		if (getClassInfo (index, reinterpret_cast<ModuleClassInfo*> (info)) != kResultOk)
			return kInvalidArgument;
		std::strncpy (info->version, "1.0", sizeof (info->version) - 1);
		return kResultOk;
	}
	tresult getClassInfoUnicode (int32 index, ModuleClassInfoW* info) override
	{
		if (index < 0 || index >= 2)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = 0;
		std::strncpy (info->category, "AudioFileHandler", sizeof (info->category) - 1);
		widen (info->name, classes[index].name, 64);
		widen (info->version, "1.0", 64);
		return kResultOk;
	}
	tresult createInstance (const char* cid, const char* iid, void** obj) override
	{
		*obj = nullptr;
		// The cast to IAudioFileCodec picks one of Codec's two paths to FUnknown; a direct
		// conversion would be ambiguous.
		FUnknown* object = nullptr;
		if (sameId (cid, vdtestcodec::goodCodecId))
			object = static_cast<IAudioFileCodec*> (new Codec (false));
		else if (sameId (cid, vdtestcodec::rogueCodecId))
			object = static_cast<IAudioFileCodec*> (new Codec (true));
		if (!object)
			return kInvalidArgument;
		// A granted query raises the count from 1 to 2 and the release brings it back to 1, the
		// caller's reference. A refused one leaves it at 1, and the release deletes the codec.
		const tresult result = object->queryInterface (iid, obj);
		object->release ();
		return result;
	}
	tresult setHostContext (FUnknown*) override { return kResultOk; }
};

} // namespace

extern "C" {

__attribute__ ((visibility ("default"))) bool bundleEntry (void* bundle)
{
	return bundle != nullptr;
}

// Makes a new factory at each call, with its one reference belonging to the caller. C linkage and
// default visibility let a host find the function by its plain name.
__attribute__ ((visibility ("default"))) IModuleFactory* GetPluginFactory ()
{
	return new Factory;
}

__attribute__ ((visibility ("default"))) void bundleExit () {}
}
