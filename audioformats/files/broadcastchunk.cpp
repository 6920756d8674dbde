#include "audioformats/files/broadcastchunk.h"

#include "audioformats/files/attributeaccess.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "core/sysrandom.h"
#include "core/textcodec.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "storage/ffiletype.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

using namespace BroadcastKeys;

namespace {

constexpr int16 kLoudnessUnset = 0x7fff;
constexpr const char8* const kLoudnessKeys[5] = {kLoudnessValue, kLoudnessRange, kMaxTruePeak, kMaxMomentary,
                                                   kMaxShortTerm};

String& defaultText (int32 which)
{
	// Process-wide texts, changed on the main thread only.
	static String* texts = new String[3];
	return texts[which];
}

constexpr const char16* kReferenceTemplate = u"CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR";

/** The country of the environment's locale ("de_AT.UTF-8" gives "AT"); "ZZ"
 * (unknown) without one. */
std::u16string localeCountry ()
{
	for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
	{
		const char* value = std::getenv (name);
		if (!value || !*value)
			continue;
		const char* under = std::strchr (value, '_');
		if (under && std::isalpha ((unsigned char)under[1]) && std::isalpha ((unsigned char)under[2]))
			return {char16 (std::toupper ((unsigned char)under[1])), char16 (std::toupper ((unsigned char)under[2]))};
		break;
	}
	return u"ZZ";
}

/** Twelve digits that stay the same on this machine: a hash of its machine
 * ID (or its host name), never the ID itself. */
std::u16string machineSerial ()
{
	std::string id;
	if (std::FILE* f = std::fopen ("/etc/machine-id", "r"))
	{
		char line[128] = {};
		if (std::fgets (line, sizeof line, f))
			id = line;
		std::fclose (f);
	}
	if (id.empty ())
	{
		char host[256] = {};
		if (::gethostname (host, sizeof host - 1) == 0)
			id = host;
	}
	uint64 hash = 14695981039346656037ull;
	for (unsigned char c : id)
		hash = (hash ^ c) * 1099511628211ull;
	std::u16string digits;
	for (int32 i = 0; i < 12; i++, hash /= 10)
		digits += char16 (u'0' + hash % 10);
	return digits;
}

/** Fills the fields of a reference that still hold the template's letters:
 * country (CC) from the locale, organisation (OOO) from the originator's
 * first letters and digits, serial (N x 12) of this machine, and a new
 * random number (R x 9) for each stamp. Fields the user wrote stay. */
void fillReferenceFields (std::u16string& text, Dovrel::IAttributes* set)
{
	const std::u16string pattern (kReferenceTemplate);
	auto untouched = [&] (size_t at, size_t length) { return text.compare (at, length, pattern, at, length) == 0; };
	if (untouched (0, 2))
		text.replace (0, 2, localeCountry ());
	if (untouched (2, 3))
	{
		String originator;
		std::u16string code;
		if (attrs::getText (set, kOriginator, originator))
		{
			originator.toWideString (kCodePageUTF8);
			for (const char16* c = originator.text16 (); c && *c && code.size () < 3; c++)
				if (*c < 0x80 && std::isalnum (int (*c)))
					code += char16 (std::toupper (int (*c)));
		}
		code.resize (3, u'0');
		text.replace (2, 3, code);
	}
	if (untouched (5, 12))
		text.replace (5, 12, machineSerial ());
	if (untouched (23, 9))
	{
		uint8 bytes[9] = {};
		if (!sysRandomBytes (bytes, sizeof bytes))
			for (size_t i = 0; i < sizeof bytes; i++)
				bytes[i] = uint8 (std::rand ());
		for (size_t i = 0; i < sizeof bytes; i++)
			text[23 + i] = char16 (u'0' + bytes[i] % 10);
	}
}

// A text attribute as the UTF-8 bytes written into a field; empty when the
// attribute is absent or cannot be converted.
bool fieldText (Dovrel::IAttributes* set, const char8* key, String& out)
{
	FVariant value;
	if (!set || set->get (key, &value) != 0)
		return false;
	String text;
	bool ok = text.fromVariant (value);
	value.clear ();
	return ok && attrs::toUtf8 (text, out);
}

// The UTF-8 bytes up to the field's size, cut before a character that
// does not fit whole: cut inside one, the field ended in a broken sequence
// that readers show as garbage or refuse (a long CJK originator).
void copyField (char8* field, int32 size, const String& text)
{
	if (text.isEmpty () || !text.text8 ())
		return;
	const char8* bytes = text.text8 ();
	int32 count = std::min (size, text.length ());
	if (count < text.length ())
		while (count > 0 && (uint8 (bytes[count]) & 0xC0) == 0x80)
			count--;
	std::memcpy (field, bytes, size_t (count));
}

} // namespace

bool fitsBroadcastField (const String& text, int32 bytes)
{
	String utf8;
	return attrs::toUtf8 (text, utf8) && utf8.length () <= bytes;
}

namespace {

int16 loudnessToField (double v)
{
	double scaled = v * 100.0;
	scaled = scaled > 0 ? scaled + 0.5 : scaled - 0.5;
	// Values beyond the 16-bit range saturate instead of wrapping.
	scaled = std::clamp (scaled, -32768.0, 32767.0);
	return int16 (scaled);
}

// The fixed part, field by field.
struct Fixed
{
	char8 description[BroadcastFields::kDescriptionBytes] = {};
	char8 originator[BroadcastFields::kOriginatorBytes] = {};
	char8 reference[BroadcastFields::kReferenceBytes] = {};
	char8 date[10] = {};
	char8 time[8] = {};
	uint32 timeLow = 0;
	uint32 timeHigh = 0;
	uint16 version = 2;
	uint8 umid[64] = {};
	int16 loudness[5] = {kLoudnessUnset, kLoudnessUnset, kLoudnessUnset, kLoudnessUnset, kLoudnessUnset};
};

// The order of the loudness fields in the body: value, range, true peak,
// momentary, short term (the order of kLoudnessKeys).

bool writeFixed (FStream& s, const Fixed& f)
{
	static const uint8 reserved[180] = {};
	bool ok = s.writeRaw (f.description, 256) == 256 && s.writeRaw (f.originator, 32) == 32 &&
	          s.writeRaw (f.reference, 32) == 32 && s.writeRaw (f.date, 10) == 10 && s.writeRaw (f.time, 8) == 8 &&
	          s.writeInt32u (f.timeLow) && s.writeInt32u (f.timeHigh) && s.writeInt16u (f.version) &&
	          s.writeRaw (f.umid, 64) == 64;
	for (int16 l : f.loudness)
		ok = ok && s.writeInt16 (l);
	return ok && s.writeRaw (reserved, 180) == 180;
}

bool readFixed (FStream& s, Fixed& f)
{
	uint8 reserved[180];
	bool ok = s.readRaw (f.description, 256) == 256 && s.readRaw (f.originator, 32) == 32 &&
	          s.readRaw (f.reference, 32) == 32 && s.readRaw (f.date, 10) == 10 && s.readRaw (f.time, 8) == 8 &&
	          s.readInt32u (f.timeLow) && s.readInt32u (f.timeHigh) && s.readInt16u (f.version) &&
	          s.readRaw (f.umid, 64) == 64;
	for (int16& l : f.loudness)
		ok = ok && s.readInt16 (l);
	return ok && s.readRaw (reserved, 180) == 180;
}

// The field's bytes up to the first zero (at most size), as 16-bit text.
bool textOfField (const char8* field, int32 size, String& out)
{
	if (field[0] == 0)
		return false;
	int32 n = 0;
	while (n < size && field[n] != 0)
		n++;
	attrs::fromUtf8 (field, n, out);
	return true;
}

// Three numbers of a date or time field, joined by one separator each. We
// write ":", other writers "-", and the format allows any: every character
// that is neither a digit nor the end of the text separates. Leading spaces
// are skipped; what follows the third number is not looked at.
bool parseThree (const char8* field, int32 size, int32& a, int32& b, int32& c)
{
	int32 i = 0;
	while (i < size && field[i] == ' ')
		i++;
	int32* parts[3] = {&a, &b, &c};
	for (int32 k = 0; k < 3; k++)
	{
		if (k > 0)
		{
			if (i >= size || field[i] == 0 || (field[i] >= '0' && field[i] <= '9'))
				return false;
			i++;
		}
		int32 value = 0, digits = 0;
		for (; i < size && field[i] >= '0' && field[i] <= '9' && digits < 9; i++, digits++)
			value = value * 10 + (field[i] - '0');
		if (digits == 0)
			return false;
		*parts[k] = value;
	}
	return true;
}

bool isHexDigit (char8 c)
{
	return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int32 hexValue (char8 c)
{
	return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Hexadecimal digit pairs to bytes; nothing for an empty or odd text or any
// other character.
bool decodeHex (const String& text, std::vector<uint8>& out)
{
	out.clear ();
	String narrow (text);
	if (narrow.isWide () && !narrow.toMultiByte (kCodePageUTF8))
		return false;
	const char8* s = narrow.text8 ();
	int32 n = narrow.length ();
	if (!s || n == 0 || n % 2 != 0)
		return false;
	for (int32 i = 0; i < n; i++)
		if (!isHexDigit (s[i]))
			return false;
	for (int32 i = 0; i < n; i += 2)
		out.push_back (uint8 (hexValue (s[i]) * 16 + hexValue (s[i + 1])));
	return true;
}

/** The reading of a clock value (seconds since 1901, no correction). */
BroadcastClock clockOfRaw (uint32 raw)
{
	// Midnight reads on its own day whatever the period (it begins at 2:00
	// and ends at 1:00).
	CmTime midnight;
	midnight.setValue (raw - raw % 86400);
	const CmDate date = midnight.toDate ();
	const uint32 time = raw % 86400;
	return {date.year (), date.month (), date.day (), int32 (time / 3600), int32 (time / 60 % 60), int32 (time % 60)};
}

/** The clock value of what a CmTime value reads (0 where it does not fit). */
uint32 rawOfReading (const CmTime& value)
{
	const CmDate date = value.toDate ();
	if (date.getDayNumber () < CmDate::kDayNumber1901)
		return 0;
	const uint64 raw = uint64 (date.getDayNumber () - CmDate::kDayNumber1901) * 86400 +
	                   uint64 (value.hours () * 3600 + value.minutes () * 60 + value.seconds ());
	return raw > UINT32_MAX ? 0 : uint32 (raw);
}

// The origination date and time of a body as one record date. Only a date
// the fields name is taken: a date that is not understood (or one the
// record date cannot hold) gives none, never today's, so that a rewrite
// cannot put a date into the file that the file did not hold; the body's
// own bytes then stay as they are (writeChunk in place). So does a time
// that is not understood; an empty time is midnight. A reading in the hour
// CmTime's encoding cannot hold gives its value an hour early and the
// reading as clock (else 0), as a take's stamp keeps it.
bool readRecordDate (const char8 (&dateField)[10], const char8 (&timeField)[8], uint32& result, uint32& clock)
{
	clock = 0;
	if (dateField[0] == 0)
		return false;
	CmDate date;
	int32 y = 0, m = 0, d = 0;
	bool numeric = parseThree (dateField, 10, y, m, d);
	if (numeric)
	{
		// Years below 100 would be read as 19xx: not the file's date.
		if (y < 100 || !CmDate::isValidDate (d, m, y))
			return false;
		date = CmDate (d, m, y);
	}
	else
	{
		String localized;
		attrs::fromUtf8 (dateField, int32 (strnlen (dateField, 10)), localized);
		if (!date.parseLocalized (localized) || date.getDayNumber () == 0)
			return false;
		y = date.year ();
		m = date.month ();
		d = date.day ();
	}
	int32 h = 0, mi = 0, s = 0;
	if (timeField[0] != 0 && !parseThree (timeField, 8, h, mi, s))
	{
		String localized;
		attrs::fromUtf8 (timeField, int32 (strnlen (timeField, 8)), localized);
		CmTime parsed;
		if (!parsed.parseLocalized (localized))
			return false;
		h = parsed.hours ();
		mi = parsed.minutes ();
		s = parsed.seconds ();
	}
	CmTime value;
	if (!CmTime::fromLocalClock (value, date, h, mi, s))
		return false;
	// Written back, the value must give the same day (a clock time that
	// does not exist on that day is not worth a different date).
	CmDate back = value.toDate ();
	const bool same = back.year () == y && back.month () == m && back.day () == d && value.hours () == h &&
	                  value.minutes () == mi && value.seconds () == s;
	const uint64 raw = uint64 (date.getDayNumber () - CmDate::kDayNumber1901) * 86400 + uint64 (h * 3600 + mi * 60 + s);
	// The one hour that reads back an hour early on its own day.
	const bool held = !same && s < 60 && raw <= UINT32_MAX && rawOfReading (value) + 3600 == raw;
	if ((!same && !held) || value.getValue () == 0)
		return false;
	result = value.getValue ();
	if (held)
		clock = uint32 (raw);
	return true;
}

CmTime timeOfRecordDate (Dovrel::IAttributes* set, bool& present)
{
	int64 value = 0;
	present = attrs::getInt (set, kRecordDate, value);
	CmTime time;
	time.setValue (uint32 (value));
	return time;
}

bool registerBroadcastType ()
{
	getBroadcastWaveFileType ().setDescription (getTranslatedLiteral ("Broadcast Wave File"));
	const char16* name = currentApplicationName ();
	setDefaultBroadcastDescription (name ? name : u"");
	setDefaultBroadcastOriginator (name ? name : u"");
	setDefaultBroadcastReference (kReferenceTemplate);
	return true;
}

OneTimeProcedure broadcastStartup (true, registerBroadcastType, "ABroadcastAttrController", 50);

} // namespace

//------------------------------------------------------------------------------------------------
// ABroadcastChunkHandler
//------------------------------------------------------------------------------------------------

int32 ABroadcastChunkHandler::getChunkSize ()
{
	String history;
	int32 n = fieldText (attributes, kCodingHistory, history) ? history.length () : 0;
	return kFixedSize + std::max (n, kMinHistory);
}

bool ABroadcastChunkHandler::writeChunk (FStream* stream, int64 size)
{
	if (!stream)
		return false;
	Fixed f;
	String text;
	if (fieldText (attributes, kDescription, text))
		copyField (f.description, sizeof f.description, text);
	if (fieldText (attributes, kOriginator, text))
		copyField (f.originator, sizeof f.originator, text);
	if (fieldText (attributes, kOriginatorReference, text))
		copyField (f.reference, sizeof f.reference, text);

	bool hasDate = false;
	CmTime record = timeOfRecordDate (attributes, hasDate);
	if (!hasDate && attributes && attributes->has (kRecordDate))
		hasDate = true; // present with another kind: written as value 0
	if (hasDate)
	{
		const BroadcastClock clock = broadcastClockOf (attributes, record.getValue ());
		char8 buffer[32];
		std::snprintf (buffer, sizeof buffer, "%04d:%02d:%02d", clock.year, clock.month, clock.day);
		std::memcpy (f.date, buffer, 10);
		std::snprintf (buffer, sizeof buffer, "%02d:%02d:%02d", clock.hours, clock.minutes, clock.seconds);
		std::memcpy (f.time, buffer, 8);
	}
	else if (size != -1)
	{
		// Rewritten in place without a record date (the file's date was not
		// understood, or it had none): its date and time stay as they are.
		int64 start = stream->tell ();
		if (start >= 0 && stream->seek (start + 320, IBStream::kSeekSet) == start + 320)
		{
			char8 kept[18] = {};
			if (stream->readRaw (kept, 18) == 18)
			{
				std::memcpy (f.date, kept, 10);
				std::memcpy (f.time, kept + 10, 8);
			}
		}
		stream->seek (start, IBStream::kSeekSet);
	}

	if (attributes && attributes->has (kOriginTime))
	{
		double t = 0, rate = 44100.0;
		attrs::getFloat (attributes, kOriginTime, t);
		if (attributes->has (kSampleRate) && !attrs::getFloat (attributes, kSampleRate, rate))
			rate = 0;
		double samples = std::floor (rate * t + 0.5);
		// Negative or out-of-range references are no position: 0.
		uint64 reference = samples >= 0 && samples < 1.8e19 ? uint64 (samples) : 0;
		f.timeLow = uint32 (reference);
		f.timeHigh = uint32 (reference >> 32);
	}

	if (attributes && attributes->has (kUMID))
	{
		std::vector<uint8> umid;
		if (attrs::getText (attributes, kUMID, text) && decodeHex (text, umid))
			std::memcpy (f.umid, umid.data (), std::min<size_t> (umid.size (), 64));
	}

	for (int32 i = 0; i < 5; i++)
		if (attributes && attributes->has (kLoudnessKeys[i]))
		{
			double v = 0;
			f.loudness[i] = attrs::getFloat (attributes, kLoudnessKeys[i], v) ? loudnessToField (v) : 0;
		}

	f.version = 2;
	bool ok = writeFixed (*stream, f);

	String history;
	bool hasHistory = fieldText (attributes, kCodingHistory, history);
	int32 n = hasHistory ? history.length () : 0;
	int64 count = size == -1 ? std::max (n, kMinHistory) : size - kFixedSize;
	if (count > 0)
	{
		std::vector<char8> buffer (size_t (count) + 1, 0);
		if (n > 0)
			std::memcpy (buffer.data (), history.text8 (), size_t (std::min<int64> (n, count)));
		ok = stream->writeRaw (buffer.data (), count) == count && ok;
	}
	(void)ok; // a short write is the caller's to find (the stream reports it)
	return true;
}

bool ABroadcastChunkHandler::readChunk (FStream* stream, int64 size)
{
	if (!stream)
		return false;
	Fixed f;
	// A stated size below the fixed part still has the fixed part read: a
	// stream that ends before it sets nothing.
	if (!readFixed (*stream, f))
		return false;
	if (f.version <= 1)
		std::fill (std::begin (f.loudness), std::end (f.loudness), kLoudnessUnset);

	std::vector<char8> history;
	if (size > kFixedSize)
	{
		int64 wanted = std::min<int64> (size - kFixedSize, kMaxHistory);
		history.resize (size_t (wanted));
		int64 got = stream->readRaw (history.data (), wanted);
		history.resize (size_t (std::max<int64> (got, 0)));
	}

	String text;
	if (textOfField (f.description, 256, text))
		attrs::setText16 (attributes, kDescription, text, 0);
	if (textOfField (f.originator, 32, text))
		attrs::setText16 (attributes, kOriginator, text, 0);
	if (textOfField (f.reference, 32, text))
		attrs::setText16 (attributes, kOriginatorReference, text, 2);

	uint32 result = 0, clock = 0;
	if (readRecordDate (f.date, f.time, result, clock))
	{
		attrs::setInt (attributes, kRecordDate, int64 (result), 2);
		if (clock != 0)
			attrs::setInt (attributes, kRecordClock, int64 (clock), 2);
		else if (attributes)
			attributes->remove (kRecordClock);
	}

	uint64 reference = (uint64 (f.timeHigh) << 32) | f.timeLow;
	if (reference != 0)
	{
		if (!attributes || !attributes->has (kSampleRate))
			attrs::setInt (attributes, kOriginSamples, int64 (reference), 0);
		else
		{
			double rate = 0;
			attrs::getFloat (attributes, kSampleRate, rate);
			// A rate of 0 gives no time rather than an infinite one.
			attrs::setFloat (attributes, kOriginTime, rate != 0 ? double (reference) / rate : 0.0, 2);
		}
	}

	int32 k = 64;
	while (k > 0 && f.umid[k - 1] == 0)
		k--;
	if (k > 0)
	{
		int32 count = std::max (k, 16);
		std::string hex;
		static const char8 digits[] = "0123456789ABCDEF";
		for (int32 i = 0; i < count; i++)
		{
			hex += digits[f.umid[i] >> 4];
			hex += digits[f.umid[i] & 15];
		}
		if (attributes)
			attributes->set (kUMID, FVariant (hex.c_str ()), 2);
	}

	size_t historyLength = history.empty () ? 0 : strnlen (history.data (), history.size ());
	if (historyLength > 0)
	{
		attrs::fromUtf8 (history.data (), int32 (historyLength), text);
		attrs::setText16 (attributes, kCodingHistory, text, 2);
	}

	if (f.version > 1)
		for (int32 i = 0; i < 5; i++)
		{
			int16 v = f.loudness[i];
			bool range = i == 1;
			if (v != kLoudnessUnset && v <= 9999 && v >= (range ? 0 : -9999))
				attrs::setFloat (attributes, kLoudnessKeys[i], v / 100.0, 2);
		}
	return true;
}

//------------------------------------------------------------------------------------------------
// the originator reference and the record date
//------------------------------------------------------------------------------------------------

void stampBroadcastReferenceTime (Dovrel::IAttributes* set, const CmTime& time)
{
	String reference;
	if (!attrs::getText (set, kOriginatorReference, reference))
		return;
	reference.toWideString (kCodePageUTF8);
	if (reference.length () != 32)
		return;
	std::u16string text (reference.text16 (), 32);
	fillReferenceFields (text, set);
	int32 parts[3] = {time.hours (), time.minutes (), time.seconds ()};
	for (int32 i = 0; i < 3; i++)
	{
		text[size_t (17 + 2 * i)] = char16 (u'0' + parts[i] / 10 % 10);
		text[size_t (18 + 2 * i)] = char16 (u'0' + parts[i] % 10);
	}
	String stamped;
	stamped.assign (text.c_str ());
	attrs::setText16 (set, kOriginatorReference, stamped, 2);
}

BroadcastClock broadcastClockOf (Dovrel::IAttributes* set, uint32 value)
{
	CmTime time;
	time.setValue (value);
	int64 clock = 0;
	// The kept reading counts only while it is what the value was made
	// from: a date or time set since (the options panel) goes its own way.
	if (attrs::getInt (set, kRecordClock, clock) && clock > 0 && clock <= int64 (UINT32_MAX))
	{
		const BroadcastClock kept = clockOfRaw (uint32 (clock));
		CmTime made;
		if (CmTime::fromLocalClock (made, CmDate (kept.day, kept.month, kept.year), kept.hours, kept.minutes, kept.seconds) &&
		    made.getValue () == value)
			return kept;
	}
	const CmDate date = time.toDate ();
	return {date.year (), date.month (), date.day (), time.hours (), time.minutes (), time.seconds ()};
}

uint32 getBroadcastRecordClock (Dovrel::IAttributes* set)
{
	int64 clock = 0;
	return attrs::getInt (set, kRecordClock, clock) && clock > 0 && clock <= int64 (UINT32_MAX) ? uint32 (clock) : 0;
}

CmTime getBroadcastRecordTime (Dovrel::IAttributes* set, bool& present)
{
	return timeOfRecordDate (set, present);
}

void setBroadcastRecordDate (Dovrel::IAttributes* set, const CmDate& date, const CmTime* time)
{
	CmTime value = time ? CmTime (date, *time) : CmTime (date, 0, 0, 0);
	attrs::setInt (set, kRecordDate, int64 (value.getValue ()), 2);
	if (set)
		set->remove (kRecordClock);
	if (time)
		stampBroadcastReferenceTime (set, *time);
}

CmTime broadcastMomentAt (int64 unixSeconds)
{
	const time_t moment = time_t (unixSeconds);
	std::tm local {};
	if (int64 (moment) != unixSeconds || !localtime_r (&moment, &local))
	{
		// As CmTime::setNow: a moment the C library cannot convert reads as
		// the time value 1.
		const time_t fallback = 1;
		localtime_r (&fallback, &local);
	}
	const CmDate date (local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
	CmTime value;
	// Outside the stored range the plain constructor wraps, as the stored
	// format does.
	if (!CmTime::fromLocalClock (value, date, local.tm_hour, local.tm_min, local.tm_sec))
		value = CmTime (date, local.tm_hour, local.tm_min, local.tm_sec);
	return value;
}

uint32 broadcastClockAt (int64 unixSeconds)
{
	const time_t moment = time_t (unixSeconds);
	std::tm local {};
	if (int64 (moment) != unixSeconds || !localtime_r (&moment, &local))
		return 0;
	const CmDate date (local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
	if (date.getDayNumber () < CmDate::kDayNumber1901)
		return 0;
	const uint64 raw = uint64 (date.getDayNumber () - CmDate::kDayNumber1901) * 86400 +
	                   uint64 (local.tm_hour * 3600 + local.tm_min * 60 + std::min (local.tm_sec, 59));
	return raw > UINT32_MAX ? 0 : uint32 (raw);
}

CmTime broadcastMomentNow ()
{
	return broadcastMomentAt (int64 (std::time (nullptr)));
}

int64 broadcastSecondsBefore (double secondsBefore)
{
	// Whole seconds, as the fields hold them; never past the moment.
	const double before = std::isfinite (secondsBefore) ? std::clamp (secondsBefore, 0.0, 86400.0) : 0.0;
	return int64 (std::lround (before));
}

CmTime broadcastMomentBefore (int64 unixSeconds, double secondsBefore)
{
	return broadcastMomentAt (unixSeconds - broadcastSecondsBefore (secondsBefore));
}

void setBroadcastRecordMoment (Dovrel::IAttributes* set, const CmTime& moment, uint32 clock)
{
	attrs::setInt (set, kRecordDate, int64 (moment.getValue ()), 2);
	if (clock != 0 && clock != rawOfReading (moment))
	{
		// The hour CmTime's encoding cannot hold: the clock is kept beside
		// (and the fields are written from it while the two agree).
		attrs::setInt (set, kRecordClock, int64 (clock), 2);
		const BroadcastClock read = broadcastClockOf (set, moment.getValue ());
		stampBroadcastReferenceTime (set, CmTime (read.hours, read.minutes, read.seconds));
		return;
	}
	if (set)
		set->remove (kRecordClock);
	stampBroadcastReferenceTime (set, moment);
}

void fillBroadcastTexts (Dovrel::IAttributes* set)
{
	attrs::setText16 (set, kDescription, getDefaultBroadcastDescription (), 0);
	attrs::setText16 (set, kOriginator, getDefaultBroadcastOriginator (), 0);
}

void fillBroadcastDefaults (Dovrel::IAttributes* set)
{
	fillBroadcastTexts (set);
	attrs::setText16 (set, kOriginatorReference, getDefaultBroadcastReference (), 2);
	const int64 now = int64 (std::time (nullptr));
	setBroadcastRecordMoment (set, broadcastMomentAt (now), broadcastClockAt (now));
}

//------------------------------------------------------------------------------------------------
// module functions
//------------------------------------------------------------------------------------------------

void setDefaultBroadcastDescription (const char16* text)
{
	defaultText (0).assign (text ? text : u"");
}

void setDefaultBroadcastOriginator (const char16* text)
{
	defaultText (1).assign (text ? text : u"");
}

void setDefaultBroadcastReference (const char16* text)
{
	defaultText (2).assign (text ? text : u"");
}

const String& getDefaultBroadcastDescription ()
{
	return defaultText (0);
}

const String& getDefaultBroadcastOriginator ()
{
	return defaultText (1);
}

const String& getDefaultBroadcastReference ()
{
	String& reference = defaultText (2);
	if (reference.isEmpty ())
		reference.assign (kReferenceTemplate);
	return reference;
}

FFileType& getBroadcastWaveFileType ()
{
	static FFileType* type = [] {
		auto* t = new FFileType (u"Broadcast Wave File", u"WAVE", u"wav", u"wav", u"audio/wav");
		t->setTypeIdentifier (u"com.microsoft.waveform-audio");
		return t;
	}();
	return *type;
}

void formatTimeOfDay (const CmTime& time, String& out)
{
	out.format ("%02d:%02d:%02d", time.hours (), time.minutes (), time.seconds ());
}

void formatIsoDate (const CmDate& date, String& out)
{
	out.format ("%d-%02d-%02d", date.year (), date.month (), date.day ());
}
