#include "audioformats/files/broadcastchunk.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/attributetestsupport.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "storage/fmemorystream.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

using Dovrel::PAttributes;

namespace {

std::vector<uint8> bodyOf (PAttributes& set, int64 size = -1)
{
	FMemoryStream stream;
	stream.byteOrder = kLittleEndian;
	ABroadcastChunkHandler (&set).writeChunk (&stream, size);
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

bool readBody (PAttributes& set, std::vector<uint8> body)
{
	FMemoryStream stream (body.data (), int64 (body.size ()));
	stream.byteOrder = kLittleEndian;
	return ABroadcastChunkHandler (&set).readChunk (&stream, int64 (body.size ()));
}

int16 int16At (const std::vector<uint8>& b, size_t at)
{
	return int16 (b[at] | (b[at + 1] << 8));
}

struct BroadcastTest : ::testing::Test
{
	vdtest::TimeZone zone {"UTC"};
	PAttributes set;
};

} // namespace

TEST_F (BroadcastTest, EmptySetGivesTheMinimalBody)
{
	std::vector<uint8> body = bodyOf (set);
	ASSERT_EQ (body.size (), 802u);
	EXPECT_EQ (ABroadcastChunkHandler (&set).getChunkSize (), 802);
	EXPECT_EQ (int16At (body, 346), 2); // version
	for (size_t field = 412; field < 422; field += 2)
		EXPECT_EQ (int16At (body, field), 0x7fff);
	for (size_t i = 0; i < 346; i++)
		ASSERT_EQ (body[i], 0) << i;
	for (size_t i = 422; i < 802; i++)
		ASSERT_EQ (body[i], 0) << i;
}

TEST_F (BroadcastTest, FieldsRoundTripThroughTheBody)
{
	attrs::setText16 (&set, "AudioBWFDescription", String ().assign (u"Konzert \u00e4"), 0);
	// An originator beyond what an 8-bit code page holds (CJK, an emoji).
	attrs::setText16 (&set, "MediaAuthor", String ().assign (u"\u9332\u97F3 \U0001F3A4"), 0);
	attrs::setText16 (&set, "AudioBWFOrigRef", String ().assign (u"REF"), 2);
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	attrs::setFloat (&set, "AudioOriginTime", 3600.5, 2);
	attrs::setFloat (&set, "AudioBWFLoudnessValue", -23.0, 2);
	attrs::setFloat (&set, "AudioBWFLoudnessRange", 7.25, 2);
	set.set ("AudioMUID", FVariant ("060A2B340101010501010D"), 2);
	CmDate date (7, 5, 2011);
	attrs::setInt (&set, "AudioRecordDate", CmTime (date, 13, 4, 59).getValue (), 2);
	std::string history (300, 'h');
	attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign (history.c_str ()), 2);

	std::vector<uint8> body = bodyOf (set);
	ASSERT_EQ (body.size (), 902u);
	EXPECT_EQ (std::string ((const char*)&body[256], 12), std::string ("\xE9\x8C\xB2\xE9\x9F\xB3 \xF0\x9F\x8E\xA4\0", 12));
	EXPECT_EQ (std::string ((const char*)&body[320], 10), "2011:05:07");
	EXPECT_EQ (std::string ((const char*)&body[330], 8), "13:04:59");
	uint32 low = body[338] | body[339] << 8 | body[340] << 16 | uint32 (body[341]) << 24;
	EXPECT_EQ (low, 172824000u);
	EXPECT_EQ (int16At (body, 412), -2300);

	PAttributes back;
	attrs::setFloat (&back, "AudioSampleRate", 48000.0, 2);
	ASSERT_TRUE (readBody (back, body));
	EXPECT_EQ (audiotest::attributeText (back, "AudioBWFDescription"), "Konzert \xc3\xa4");
	EXPECT_EQ (audiotest::attributeText (back, "MediaAuthor"), "\xE9\x8C\xB2\xE9\x9F\xB3 \xF0\x9F\x8E\xA4");
	EXPECT_EQ (audiotest::attributeText (back, "AudioBWFCodingHistory"), history);
	double origin = 0, loudness = 0, range = 0;
	EXPECT_TRUE (attrs::getFloat (&back, "AudioOriginTime", origin));
	EXPECT_DOUBLE_EQ (origin, 3600.5);
	EXPECT_TRUE (attrs::getFloat (&back, "AudioBWFLoudnessValue", loudness));
	EXPECT_DOUBLE_EQ (loudness, -23.0);
	EXPECT_TRUE (attrs::getFloat (&back, "AudioBWFLoudnessRange", range));
	EXPECT_DOUBLE_EQ (range, 7.25);
	String umid;
	EXPECT_TRUE (attrs::getText (&back, "AudioMUID", umid));
	EXPECT_STREQ (umid.text8 (), "060A2B340101010501010D0000000000"); // at least 16 bytes
	int64 recorded = 0;
	ASSERT_TRUE (attrs::getInt (&back, "AudioRecordDate", recorded));
	CmTime time;
	time.setValue (uint32 (recorded));
	EXPECT_EQ (time.toDate ().year (), 2011);
	EXPECT_EQ (time.hours (), 13);
	EXPECT_EQ (time.seconds (), 59);
}

// A text longer than its field is cut before the first character that
// does not fit whole, so the field holds whole UTF-8 characters: 11 CJK
// characters (33 bytes) leave 10 in the originator's 32 bytes; an emoji
// across the end goes whole; ASCII fills the field to its last byte.
TEST_F (BroadcastTest, ALongTextIsCutBeforeACharacterThatDoesNotFitWhole)
{
	struct Case
	{
		const char16* text;
		const char* field; ///< the bytes the 32-byte field holds
	};
	const std::u16string ascii (40, u'e');
	const Case cases[] = {
	    {u"\u5408\u5531\u56E3\u5408\u5531\u56E3\u5408\u5531\u56E3\u5408\u5531",
	     "\xE5\x90\x88\xE5\x94\xB1\xE5\x9B\xA3\xE5\x90\x88\xE5\x94\xB1\xE5\x9B\xA3\xE5\x90\x88\xE5\x94\xB1\xE5"
	     "\x9B\xA3\xE5\x90\x88"},
	    {u"Sound engineer of the late set \U0001F3A4", "Sound engineer of the late set "},
	    {ascii.c_str (), "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.field);
		PAttributes written;
		attrs::setText16 (&written, "MediaAuthor", String ().assign (c.text), 0);
		std::vector<uint8> body = bodyOf (written);
		const std::string field ((const char*)&body[256], 32);
		EXPECT_EQ (field.substr (0, field.find ('\0')), c.field);
		PAttributes back;
		ASSERT_TRUE (readBody (back, body));
		EXPECT_EQ (audiotest::attributeText (back, "MediaAuthor"), c.field);
	}
}

TEST_F (BroadcastTest, RewritingInPlaceKeepsTheChunkSize)
{
	attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign (std::string (250, 'x').c_str ()), 2);
	EXPECT_EQ (bodyOf (set, 802).size (), 802u); // cut to the room the chunk has
	EXPECT_EQ (bodyOf (set, 900).size (), 900u);
}

TEST_F (BroadcastTest, LoudnessFieldsRoundHalvesAwayAndReadOnlyValidRanges)
{
	struct Case
	{
		double value;
		int16 field;
	} cases[] = {{-0.125, -13}, {0.125, 13}, {-23.004, -2300}, {1000.0, 32767}};
	for (const Case& c : cases)
	{
		attrs::setFloat (&set, "AudioBWFLoudnessValue", c.value, 2);
		EXPECT_EQ (int16At (bodyOf (set), 412), c.field) << c.value;
	}

	std::vector<uint8> body = bodyOf (set);
	auto put = [&] (size_t at, int16 v) {
		body[at] = uint8 (v);
		body[at + 1] = uint8 (uint16 (v) >> 8);
	};
	put (412, -2300);
	put (414, -100); // a negative range is refused
	PAttributes back;
	readBody (back, body);
	double v = 0;
	EXPECT_TRUE (attrs::getFloat (&back, "AudioBWFLoudnessValue", v));
	EXPECT_FALSE (back.has ("AudioBWFLoudnessRange"));
	put (346, 1); // version 1: loudness fields do not count
	PAttributes old;
	readBody (old, body);
	EXPECT_FALSE (old.has ("AudioBWFLoudnessValue"));
}

TEST_F (BroadcastTest, TimeReferenceWithoutRateWaitsInSamples)
{
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	attrs::setFloat (&set, "AudioOriginTime", 10.0, 2);
	PAttributes back;
	readBody (back, bodyOf (set));
	int64 samples = 0;
	EXPECT_TRUE (attrs::getInt (&back, "TempAttrOriginTimeSamples", samples));
	EXPECT_EQ (samples, 480000);
	EXPECT_FALSE (back.has ("AudioOriginTime"));
}

TEST_F (BroadcastTest, ShortAndHugeBodiesAreHandled)
{
	std::vector<uint8> body = bodyOf (set);
	body.resize (400);
	PAttributes back;
	EXPECT_FALSE (readBody (back, body)); // less than the fixed part
	EXPECT_EQ (back.count (), 0);

	// A stated size far beyond the stream reads what is there.
	attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign ("A=PCM,F=48000"), 2);
	std::vector<uint8> full = bodyOf (set);
	FMemoryStream stream (full.data (), int64 (full.size ()));
	stream.byteOrder = kLittleEndian;
	PAttributes huge;
	EXPECT_TRUE (ABroadcastChunkHandler (&huge).readChunk (&stream, int64 (1) << 40));
	EXPECT_EQ (audiotest::attributeText (huge, "AudioBWFCodingHistory"), "A=PCM,F=48000");
	EXPECT_FALSE (ABroadcastChunkHandler (&huge).readChunk (nullptr, 802));
}

TEST_F (BroadcastTest, DatesOfOtherWritersAreReadAndUnreadableOnesKeptAsWritten)
{
	struct Case
	{
		const char* date; ///< the 10 date bytes
		const char* time; ///< the 8 time bytes
		int32 year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0; ///< year 0: no record date
	} cases[] = {
	    {"2023:11:05", "14:03:27", 2023, 11, 5, 14, 3, 27},
	    {"2023-11-05", "14-03-27", 2023, 11, 5, 14, 3, 27},
	    {"2023/11/05", "14.03.27", 2023, 11, 5, 14, 3, 27},
	    {"2023_11_05", "14 03 27", 2023, 11, 5, 14, 3, 27},
	    {"2023.1.5", "", 2023, 1, 5, 0, 0, 0},
	    {"1999-12-31", "23:59:59", 1999, 12, 31, 23, 59, 59},
	    {"05.11.2023", "07:03:00", 0}, // day first: the year would be 5
	    {"2023-02-30", "12:00:00", 0}, // no such day
	    {"2041-01-01", "12:00:00", 0}, // beyond what a record date holds
	    {"2023-11-05", "25:00:00", 0}, // no such time
	    {"2023-11-05", "7h03", 0},
	    {"2023--11-5", "12:00:00", 0},
	    {"", "12:00:00", 0}, // a time without a date: never today's
	    {"yesterday", "", 0},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> body = bodyOf (set);
		std::memcpy (&body[320], c.date, std::strlen (c.date));
		std::memcpy (&body[330], c.time, std::strlen (c.time));
		PAttributes read;
		ASSERT_TRUE (readBody (read, body));
		int64 value = 0;
		bool has = attrs::getInt (&read, "AudioRecordDate", value);
		EXPECT_EQ (has, c.year != 0) << c.date << " " << c.time;
		if (has)
		{
			CmTime time;
			time.setValue (uint32 (value));
			CmDate date = time.toDate ();
			EXPECT_EQ (date.year () * 10000 + date.month () * 100 + date.day (), c.year * 10000 + c.month * 100 + c.day)
			    << c.date;
			EXPECT_EQ (time.hours () * 10000 + time.minutes () * 100 + time.seconds (),
			           c.hours * 10000 + c.minutes * 100 + c.seconds)
			    << c.time;
		}

		// Rewritten in place: our form of a date we read, else the file's bytes.
		attrs::setText16 (&read, "AudioBWFDescription", String ().assign ("new"), 0);
		FMemoryStream stream;
		stream.byteOrder = kLittleEndian;
		stream.writeRaw (body.data (), int64 (body.size ()));
		stream.rewind ();
		ABroadcastChunkHandler (&read).writeChunk (&stream, int64 (body.size ()));
		std::vector<uint8> after (stream.getData (), stream.getData () + stream.getSize ());
		ASSERT_EQ (after.size (), body.size ());
		EXPECT_EQ (std::string ((const char*)after.data (), 3), "new");
		std::string stamp ((const char*)&after[320], 18);
		if (has)
		{
			char expected[32];
			std::snprintf (expected, sizeof expected, "%04d:%02d:%02d%02d:%02d:%02d", c.year, c.month, c.day, c.hours,
			               c.minutes, c.seconds);
			EXPECT_EQ (stamp, std::string (expected, 18)) << c.date;
		}
		else
			EXPECT_EQ (stamp, std::string ((const char*)&body[320], 18)) << c.date;
	}
}

// 4 April 2027 is the Sunday CmTime's own daylight-saving period starts at
// 2:00: Berlin's clock (on summer time since 28 March) reads 02:xx then, an
// hour CmTime's encoding cannot hold. A take's stamp names the clock as it
// read, in the fields, the reference and when read back, the hours around
// it as before; a date set since is written as set.
TEST_F (BroadcastTest, AStampInTheHourCmTimeCannotHoldNamesTheClock)
{
	zone.set ("Europe/Berlin");
	struct Case
	{
		int32 utcHour;       ///< on 4 April 2027 (-1: 23:00 on the 3rd)
		const char* fields;  ///< OriginationDate and OriginationTime
		bool keepsClock;     ///< "AudioRecordClock" beside the record date
	} cases[] = {
	    {-1, "2027:04:0401:30:00", false},
	    {0, "2027:04:0402:30:00", true},
	    {1, "2027:04:0403:30:00", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.fields);
		// 2027-04-04 00:00 UTC.
		const int64 moment = 1806796800 + int64 (c.utcHour) * 3600 + 1800;
		PAttributes stamped;
		attrs::setText16 (&stamped, "AudioBWFOrigRef", String ().assign ("CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR"), 2);
		setBroadcastRecordMoment (&stamped, broadcastMomentAt (moment), broadcastClockAt (moment));
		EXPECT_EQ (stamped.has ("AudioRecordClock"), c.keepsClock);
		std::vector<uint8> body = bodyOf (stamped);
		EXPECT_EQ (std::string ((const char*)&body[320], 18), c.fields);
		String reference;
		ASSERT_TRUE (attrs::getText (&stamped, "AudioBWFOrigRef", reference));
		EXPECT_EQ (std::string (reference.text8 ()).substr (17, 6), std::string (c.fields + 10, 2) + "3000");

		// Read back and written again: the same reading.
		PAttributes read;
		ASSERT_TRUE (readBody (read, body));
		EXPECT_TRUE (read.has ("AudioRecordDate"));
		EXPECT_EQ (read.has ("AudioRecordClock"), c.keepsClock);
		EXPECT_EQ (std::string ((const char*)&bodyOf (read)[320], 18), c.fields);

		// A date set since goes its own way.
		CmTime earlier (1, 30, 0);
		setBroadcastRecordDate (&stamped, CmDate (4, 4, 2027), &earlier);
		EXPECT_FALSE (stamped.has ("AudioRecordClock"));
		EXPECT_EQ (std::string ((const char*)&bodyOf (stamped)[320], 18), "2027:04:0401:30:00");
	}
}
