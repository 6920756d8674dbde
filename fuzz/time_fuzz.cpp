// Times from projects and settings: a TTime read from crafted bytes in its
// binary form (as a body or as an object record) or its attribute form (an
// XML attribute document), then converted into every kind of domain, split
// into display fields and joined again, and stored once more.
//
// Typed time texts: the bytes as 16-bit text parsed into a time value of
// every display format and option set, formatted and parsed again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an object record, bit 2 the
// attribute form, bit 3 a typed text), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimecomponents.h"
#include "transport/time/ttimevalue.h"
#include "transport/time/tsimplesignaturetrack.h"

#include <cstring>
#include <vector>

namespace time_fuzz {

constexpr const char8* kRootName = "Fuzz";

// Every display format (types 0 to 16) with every option that changes the
// text, with subframes shown and hidden: parsed, formatted, parsed again.
void parseText (const char16* text)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (5, 8));
	const int32 savedOptions = getTimeDisplayOptions ();
	for (int32 type = 0; type <= 16; type++)
	{
		const TTimeDomain domain = TTimeDomain::isMusicalType (type)
		                               ? TTimeDomain (tempo.get (), signature.get (), type)
		                               : TTimeDomain (type, type == TTimeDomain::kSamples ? 48000. : 0.);
		for (int32 options : {0, 0x01 | 0x08, 0x04 | 0x20, 0x04 | 0x08 | 0x10})
			for (int32 display : {0, 1, 3})
			{
				setTimeDisplayOptions (display);
				auto value = IPtr<TTimeValue>::adopt (new TTimeValue (domain, (options & 0x10) != 0));
				value->setOption1 ((options & 0x01) != 0);
				value->setLength ((options & 0x04) != 0);
				value->setCompact ((options & 0x08) != 0);
				value->setNoSubframes ((options & 0x20) != 0);
				value->fromString (text);
				String shown;
				value->toString (shown);
				value->fromString (shown.text16 ());
				value->increment ();
			}
	}
	setTimeDisplayOptions (savedOptions);
	TTime time (secondsDomain, 0.);
	time.fromText (text);
}

void use (TTime& time)
{
	auto tempo = IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
	tempo->addEntry (new TTempoTab (90.f, 2., 1920., 0));
	tempo->addEntry (new TTempoTab (150.f, 6., 7000., 1));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (7, 8));
	const TTimeDomain domains[] = {
	    secondsDomain,
	    TTimeDomain (TTimeDomain::kSamples, 48000.),
	    TTimeDomain (TTimeDomain::kFrames2997Drop, 0.),
	    TTimeDomain (TTimeDomain::kFeet35mm, 0.),
	    TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks),
	    TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kBars),
	};
	for (const TTimeDomain& domain : domains)
	{
		TTime converted (domain, time);
		TTimeComponents fields (converted);
		int32 first = 0, last = 0;
		fields.getVisibleRange (false, first, last);
		fields.step (0, 1);
		fields.toTime (converted);
		time.isLess (converted);
	}
	TTimeComponents own (time);
	own.toTime (time);
	vdfuzz::exercise (&time);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	if (mode & 8)
	{
		const int64 length = in.body.length ();
		std::vector<char16> text (size_t (length + 1) / 2 + 1, 0);
		memcpy (text.data (), in.body.data (), size_t (length) & ~size_t (1));
		parseText (text.data ());
		return 0;
	}
	if (mode & 4)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *set);
		}
		TTime time;
		time.loadAttributes (*set);
		use (time);
		return 0;
	}
	FNewArchive archive (&stream, false);
	if (mode & 2)
	{
		if (CmObject* object = archive.readObject ("TTime"))
		{
			if (auto* time = FCast<TTime> (object))
				use (*time);
			object->release ();
		}
		return 0;
	}
	TTime time;
	time.load (archive);
	use (time);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (100.f));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (3, 4));
	TTime times[] = {
	    TTime (TTimeDomain::kSeconds, 0., 3661.5),
	    TTime (TTimeDomain::kSamples, 44100., -88200.),
	    TTime (TTimeDomain::kFrames2997Drop, 0., 17982.),
	    TTime (tempo.get (), signature.get (), 2500.5),
	};
	for (uint8_t mode : {0, 1, 2, 3})
		for (TTime& time : times)
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			FNewArchive writer (&stream, true);
			if (mode & 2)
				writer.writeObject (&time);
			else
				time.store (writer);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	const uint8_t attributeMode = 4;
	for (TTime& time : times)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		time.storeAttributes (*set);
		FMemoryStream stream;
		stream.writeRaw (&attributeMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	for (const char16* text : {u"1 23:59:58.000", u"-5.3.2.10", u"12+05:2", u"00:01:00;02.40", u"99999999999999999999999", u"12'05", u"-0012", u"1:02:03.04.10"})
	{
		vdfuzz::Bytes seed (1, 8);
		for (const char16* p = text; *p; p++)
		{
			seed.push_back ((uint8_t)(*p & 0xFF));
			seed.push_back ((uint8_t)(*p >> 8));
		}
		seeds.push_back (seed);
	}
}

} // namespace time_fuzz

VD_FUZZ_TARGET (time, time_fuzz::fuzzOne, time_fuzz::writeSeeds)
