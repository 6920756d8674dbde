/*
 * Checks iXML in two layers: the tree that text is parsed into and written from, and the handler
 * that maps tree elements to attributes and back. The helpers wrap strings in memory streams, so
 * the tests can state documents as literals and search the result as text. Round trips build a
 * chunk from one attribute set and apply it to a fresh one, which shows what survives. Where
 * xmllint is found, it also judges whether a written document is well-formed; without it those
 * checks are skipped. The last test goes through the interface with raw buffers instead of
 * streams.
 */
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/attributetestsupport.h"
#include "audioformats/files/ixmlchunk.h"
#include "audioformats/files/ixmltree.h"
#include "core/cmrational.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"
#include "vdtest/xmllint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

using Dovrel::PAttributes;

namespace {

// The stream works on a local copy that ends with this call, so the returned tree must not depend
// on it. The caller owns the tree and adopts it; null means that no tree came out of the text.
AIXmlAttributes* parse (const std::string& text)
{
	std::string copy = text;
	FMemoryStream stream (copy.data (), int64 (copy.size ()));
	return readIXmlTree (stream);
}

std::string write (const AIXmlAttributes& root)
{
	FMemoryStream stream;
	AIXmlWriter writer (&stream);
	EXPECT_TRUE (writer.writeDocument (root));
	return std::string ((const char*)stream.getData (), size_t (stream.getSize ()));
}

std::string textAt (const AIXmlAttributes& root, const char8* path)
{
	FVariant v = root.getPath (path);
	return v.kind () == FVariant::kString8 ? v.string8 : "<none>";
}

// A null old chunk reaches the handler as a null stream, which is a different case from an old
// chunk with no bytes. The returned stream is adopted here, and its content is copied out before
// it goes.
std::string build (PAttributes& set, const std::string* old = nullptr)
{
	AIXmlHandler handler (&set);
	std::string copy = old ? *old : "";
	FMemoryStream oldStream (copy.data (), int64 (copy.size ()));
	IPtr<FMemoryStream> body = adoptPtr (handler.buildChunk (old ? &oldStream : nullptr));
	EXPECT_TRUE (body);
	return body ? std::string ((const char*)body->getData (), size_t (body->getSize ())) : "";
}

// Expects the chunk to be readable, so a document that should be refused cannot be tested through
// this helper.
void applyText (PAttributes& set, const std::string& text)
{
	std::string copy = text;
	FMemoryStream stream (copy.data (), int64 (copy.size ()));
	EXPECT_TRUE (AIXmlHandler (&set).readChunk (stream));
}

} // namespace

TEST (IXmlTree, ReadsListsLeavesAndWritesTheChunkLayout)
{
	auto root = adoptPtr (parse ("<BWFXML><PROJECT>P</PROJECT><SCENE>1</SCENE><SCENE>2</SCENE>\n  "
	                             "<NOTE>a &amp; b\nc</NOTE><EMPTY></EMPTY>"
	                             "<TRACK_LIST><TRACK><NAME>x</NAME></TRACK><TRACK><NAME>y</NAME></TRACK>"
	                             "<TRACK><NAME>z</NAME></TRACK></TRACK_LIST></BWFXML>trailing chunk bytes"));
	ASSERT_TRUE (root);
	EXPECT_EQ (textAt (*root, "PROJECT"), "P");
	// Of the repeated SCENE leaves, the path lookup gives the last one.
	EXPECT_EQ (textAt (*root, "SCENE"), "2");
	EXPECT_EQ (textAt (*root, "NOTE"), "a & b\nc");
	// The element is there but has no text, and its value comes back as an empty variant, not as
	// an empty string.
	EXPECT_TRUE (root->getPath ("EMPTY").isEmpty ());
	// Repeated elements with children come back as one list object, so a path to TRACK yields all
	// three tracks at once. The text behind the closing root tag does not disturb the parse.
	FVariant tracks = root->getPath ("TRACK_LIST/TRACK");
	ASSERT_EQ (tracks.kind (), FVariant::kObject);
	auto* trackList = FCast<CmLinkedList> (asCmObject (tracks.object));
	ASSERT_TRUE (trackList);
	EXPECT_EQ (trackList->size (), 3);

	auto small = adoptPtr (parse ("<BWFXML><PROJECT>P &amp; Q</PROJECT></BWFXML>"));
	// The ampersand was decoded on reading and has to be escaped again. Lines end in CR LF, and
	// children are indented by a tab.
	EXPECT_EQ (write (*small), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n"
	                           "\t<PROJECT>P &amp; Q</PROJECT>\r\n</BWFXML>\r\n");
	// A root without children yields no tree, so there is nothing to adopt.
	EXPECT_EQ (parse ("<BWFXML></BWFXML>"), nullptr);
}

TEST (IXmlTree, PathsCreateAndRemoveNodes)
{
	AIXmlAttributes root;
	EXPECT_TRUE (root.setPath ("BEXT/BWF_UMID", FVariant ("00")));
	// An integer is refused as a leaf's value. It must leave no X node either: BEXT would then
	// still have a child after the removal below, and the root would not end up empty.
	EXPECT_FALSE (root.setPath ("BEXT/X", FVariant (int64 (3))));
	EXPECT_EQ (textAt (root, "BEXT/BWF_UMID"), "00");
	EXPECT_TRUE (root.removePath ("BEXT/BWF_UMID"));
	EXPECT_EQ (root.countChildren (), 0); // BEXT went with its last child
}

TEST (IXmlTree, DeepNestingStopsTheParse)
{
	// None of the 2000 elements is closed. The parse has to give up on the nesting but keep what
	// it read before, here PROJECT.
	std::string deep = "<BWFXML><PROJECT>P</PROJECT>";
	for (int i = 0; i < 2000; i++)
		deep += "<A>";
	auto root = adoptPtr (parse (deep));
	ASSERT_TRUE (root);
	EXPECT_EQ (textAt (*root, "PROJECT"), "P");
}

TEST (IXmlChunk, ReadingMapsRowsAndKeepsPresentValues)
{
	vdtest::TimeZone zone ("UTC");
	PAttributes set;
	// The time reference in the chunk counts samples, so the rate has to be in the set before the
	// chunk is read for the origin to come out in seconds.
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	// Already present, so the 12 in the chunk must not replace it; the scene is absent and gets
	// filled in.
	attrs::setText16 (&set, "AudioTake", String ().assign ("7"), 0);
	attrs::setInt (&set, "AudioChannels", 2, 2);
	applyText (set, "<?xml version=\"1.0\"?><BWFXML><TAKE>12</TAKE><SCENE>S1</SCENE>"
	            "<SPEED><MASTER_SPEED>30000/1001</MASTER_SPEED></SPEED>"
	            "<BEXT><BWF_TIME_REFERENCE_LOW>1000</BWF_TIME_REFERENCE_LOW>"
	            "<BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH>"
	            "<BWF_ORIGINATION_DATE>2011-05-07</BWF_ORIGINATION_DATE>"
	            "<BWF_ORIGINATION_TIME>13:04:59</BWF_ORIGINATION_TIME>"
	            "<BWF_LOUDNESS_VALUE>-23.00</BWF_LOUDNESS_VALUE></BEXT>"
	            "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
	            "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><FUNCTION>LEFT</FUNCTION><NAME>Kick</NAME></TRACK>"
	            "<TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><FUNCTION>odd</FUNCTION></TRACK></TRACK_LIST>"
	            "<KORVATHEN><ATTR_LIST><ATTR><TYPE>int</TYPE><NAME>MyValue</NAME><FLAGS>0</FLAGS><VALUE>7</VALUE>"
	            "</ATTR><ATTR><TYPE>int</TYPE><NAME>AudioSampleSize</NAME><VALUE>8</VALUE></ATTR></ATTR_LIST>"
	            "</KORVATHEN></BWFXML>");
	EXPECT_EQ (audiotest::attributeText (set, "AudioTake"), "7");
	EXPECT_EQ (audiotest::attributeText (set, "AudioScene"), "S1");
	double rate = 0, origin = 0;
	EXPECT_TRUE (attrs::getFloat (&set, "MediaFrameRate", rate));
	// 30000 / 1001 is taken as an exact fraction, not rounded to 29.97.
	EXPECT_NEAR (rate, 29.97002997, 1e-8);
	EXPECT_TRUE (attrs::getFloat (&set, "AudioOriginTime", origin));
	// The high word counts units of 2^32: 1 * 4294967296 + 1000 samples at 48000 Hz give about
	// 89478.51 seconds.
	EXPECT_DOUBLE_EQ (origin, (4294967296.0 + 1000) / 48000);
	// The sample count is a step on the way to the origin time and must not stay behind in the
	// set.
	EXPECT_FALSE (set.has ("TempAttrOriginTimeSamples"));
	int64 value = 0;
	EXPECT_TRUE (attrs::getInt (&set, "MyValue", value));
	EXPECT_EQ (value, 7);
	EXPECT_FALSE (set.has ("AudioSampleSize")); // the format never comes from the vendor section
	EXPECT_EQ (attrs::flagsOf (&set, "AudioRecordDate") & 0x8, 0);

	auto* list = FCast<CmArray> (asCmObject (attrs::getObject (&set, "AudioChannelList")));
	ASSERT_TRUE (list);
	ASSERT_EQ (list->size (), 2);
	int32 type = 0;
	EXPECT_TRUE (FCast<FAttributes> (list->at (0))->getInt32 ("ChannelType", type));
	EXPECT_EQ (type, 1);
	EXPECT_TRUE (FCast<FAttributes> (list->at (1))->getInt32 ("ChannelType", type));
	EXPECT_EQ (type, -2);

	PAttributes mono;
	attrs::setInt (&mono, "AudioChannels", 1, 2);
	// Three tracks against a channel count of 1 give no channel list.
	applyText (mono, "<BWFXML><TRACK_LIST><TRACK/><TRACK/><TRACK/></TRACK_LIST></BWFXML>");
	EXPECT_FALSE (mono.has ("AudioChannelList"));
}

// Builds over an old chunk and checks three fates of its elements: one that no attribute here
// supplies is kept, a mapped one is replaced, and the vendor section is made anew. The result is
// then read into an empty set.
TEST (IXmlChunk, WritingKeepsForeignElementsAndRoundTrips)
{
	vdtest::TimeZone zone ("UTC");
	PAttributes set;
	attrs::setText16 (&set, "AudioNotes", String ().assign ("a < b & c"), 0);
	attrs::setText16 (&set, "MediaProjectName", String ().assign (u"Proj\u00e9t"), 0);
	attrs::setFloat (&set, "MediaFrameRate", 29.97, 0);
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	attrs::setFloat (&set, "AudioOriginTime", 3600.0, 2);
	attrs::setFloat (&set, "AudioBWFLoudnessValue", -23.004, 2);
	attrs::setInt (&set, "MyValue", 7, 0);
	// A value that is an object, to show that the vendor section carries more than numbers and
	// text.
	set.set ("Signature", FVariant (static_cast<FObject*> (new CmRational (3, 4)), true), 0);
	attrs::setInt (&set, "ChunkIXML", 1, 9);
	std::string old = "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.61</IXML_VERSION><NOTE>old</NOTE>"
	                  "<KORVATHEN><X>stale</X></KORVATHEN></BWFXML>";
	std::string body = build (set, &old);
	// The body comes out with an even length.
	EXPECT_EQ (body.size () % 2, 0u);
	EXPECT_NE (body.find ("<IXML_VERSION>1.61</IXML_VERSION>"), std::string::npos);
	EXPECT_NE (body.find ("<NOTE>a &lt; b &amp; c</NOTE>"), std::string::npos);
	// The rounded 29.97 is recognised and written as the exact fraction.
	EXPECT_NE (body.find ("<MASTER_SPEED>30000/1001</MASTER_SPEED>"), std::string::npos);
	// 3600 seconds * 48000 = 172800000 samples, which fits into the low word.
	EXPECT_NE (body.find ("<BWF_TIME_REFERENCE_LOW>172800000</BWF_TIME_REFERENCE_LOW>"), std::string::npos);
	// Loudness is written with two decimals, so -23.004 becomes -23.00 and reads back as -23.0
	// below.
	EXPECT_NE (body.find ("<BWF_LOUDNESS_VALUE>-23.00</BWF_LOUDNESS_VALUE>"), std::string::npos);
	EXPECT_EQ (body.find ("stale"), std::string::npos);
	EXPECT_EQ (body.find ("ChunkIXML"), std::string::npos);
	EXPECT_EQ (body.find ("AudioSampleRate"), std::string::npos);

	vdtest::TempFolder folder;
	std::string path = folder.path ().string () + "/chunk.xml";
	{
		// The block closes the stream, which puts the whole text on disk before xmllint opens the
		// file.
		std::ofstream out (path, std::ios::binary);
		out << body;
	}
	std::string lint = vdtest::findXmllint ();
	if (!lint.empty ())
	{
		EXPECT_EQ (vdtest::runXmllint (lint, path), 0);
	}

	PAttributes back;
	applyText (back, body);
	EXPECT_EQ (audiotest::attributeText (back, "AudioNotes"), "a < b & c");
	EXPECT_EQ (audiotest::attributeText (back, "MediaProjectName"), "Proj\xc3\xa9t");
	int64 value = 0;
	EXPECT_TRUE (attrs::getInt (&back, "MyValue", value));
	auto* signature = FCast<CmRational> (asCmObject (attrs::getObject (&back, "Signature")));
	ASSERT_TRUE (signature);
	// The fraction must return unreduced to a number: 3/4 keeps its denominator.
	EXPECT_EQ (signature->getDenominator (), 4);
	double loudness = 0;
	EXPECT_TRUE (attrs::getFloat (&back, "AudioBWFLoudnessValue", loudness));
	EXPECT_DOUBLE_EQ (loudness, -23.0);

	// An attribute marked removed takes its element (and an emptied parent) away.
	PAttributes removed (Dovrel::PAttributes::kKeepEmpty);
	attrs::setText16 (&removed, "AudioMUID", String ().assign ("00"), 2);
	std::string withUmid = build (removed);
	EXPECT_NE (withUmid.find ("<BWF_UMID>"), std::string::npos);
	// The bit 0x20 marks the attribute as removed while it stays in the set. The chunk written
	// before serves as the old one, so the element has to be taken out of existing text, not
	// merely left unwritten.
	removed.setFlags ("AudioMUID", 0x20 | 2);
	std::string without = build (removed, &withUmid);
	// BWF_UMID was the sole child of BEXT, so the parent must go too.
	EXPECT_EQ (without.find ("BEXT"), std::string::npos);
}

// The texts typed into a recording's metadata reach the iXML of every take:
// characters XML 1.0 has no place for (control characters but tab, line feed
// and carriage return, U+FFFE, U+FFFF) would make the whole document
// unreadable to other programs. They are written as U+FFFD; the rest stays,
// and the document stays well-formed for xmllint.
TEST (IXmlChunk, TextsWithCharactersXmlForbidsStayWellFormed)
{
	struct Case
	{
		const char8* name;
		const char16* text;
		std::string expected; ///< UTF-8, as read back
	} cases[] = {
	    {"a control character", u"Live\u0001Set", "Live\xef\xbf\xbdSet"},
	    {"an escape sequence copied from a terminal", u"Band \u001b[0m", "Band \xef\xbf\xbd[0m"},
	    {"tab and line feed are XML's", u"A\tB\nC", "A\tB\nC"},
	    {"the noncharacters U+FFFE and U+FFFF", u"x\uFFFEy\uFFFFz", "x\xef\xbf\xbdy\xef\xbf\xbdz"},
	    {"letters beyond ASCII and markup", u"Zo\u00eb \u6771\u4eac <live> & more", "Zo\xc3\xab \xe6\x9d\xb1\xe4\xba\xac <live> & more"},
	};
	vdtest::TempFolder folder;
	const std::string lint = vdtest::findXmllint ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		PAttributes set;
		attrs::setText16 (&set, "AudioBWFDescription", String ().assign (c.text), 0);
		const std::string body = build (set);
		// Without xmllint the round trip below is still checked.
		if (!lint.empty ())
		{
			const std::string path = folder.path ().string () + "/chunk.xml";
			{
				// Each case overwrites the same file, and the inner block closes it before xmllint
				// reads it.
				std::ofstream out (path, std::ios::binary | std::ios::trunc);
				out << body;
			}
			EXPECT_EQ (vdtest::runXmllint (lint, path), 0) << body;
		}
		PAttributes back;
		applyText (back, body);
		// Just the forbidden character is exchanged: of the terminal sequence, U+001B turns into
		// U+FFFD (EF BF BD in UTF-8) and the "[0m" behind it stays.
		EXPECT_EQ (audiotest::attributeText (back, "AudioBWFDescription"), c.expected);
	}
}

TEST (IXmlChunk, FloatsBeyondTheIntegersWriteTheRangesEnd)
{
	// A vendor attribute of float type read into an integer row: written
	// again, the value takes the 64-bit range's end (NaN 0) instead of an
	// undefined cast.
	struct Case
	{
		// The expected words are the two unsigned halves of the 64-bit result. The largest value
		// is 0x7FFFFFFFFFFFFFFF, so high 2147483647 and low 4294967295; the smallest is
		// 0x8000000000000000, so high 2147483648 and low 0. An ordinary 12.9 loses its fraction.
		const char* value;
		const char* low;
		const char* high;
	} cases[] = {{"1e300", "4294967295", "2147483647"},
	             {"-1e300", "0", "2147483648"},
	             {"12.9", "12", "0"}};
	for (const Case& c : cases)
	{
		PAttributes set;
		applyText (set, std::string ("<BWFXML><KORVATHEN><ATTR_LIST><ATTR><TYPE>float</TYPE>"
		                             "<NAME>TempAttrOriginTimeSamples</NAME><VALUE>") +
		                    c.value + "</VALUE></ATTR></ATTR_LIST></KORVATHEN></BWFXML>");
		double read = 0;
		// The set has no sample rate, and the attribute must still be there as a float after
		// reading; otherwise the build below would not meet the conversion at all.
		ASSERT_TRUE (attrs::getFloat (&set, "TempAttrOriginTimeSamples", read)) << c.value;
		std::string body = build (set);
		// The trailing "<" makes the whole number match, so 12 is not found in 12.9 or 123.
		EXPECT_NE (body.find (std::string ("<BWF_TIME_REFERENCE_LOW>") + c.low + "<"), std::string::npos)
		    << c.value << body;
		EXPECT_NE (body.find (std::string ("<BWF_TIME_REFERENCE_HIGH>") + c.high + "<"), std::string::npos)
		    << c.value << body;
	}
}

TEST (IXmlChunk, FrameRatesAndTrackFunctions)
{
	struct Case
	{
		double rate;
		// 29.97 and 23.976 map to fractions over 1001, and a whole 25 goes over 1. 48.0 is written
		// over 10000 and not reduced: 48 * 10000 = 480000.
		const char* text;
	} cases[] = {{29.97, "30000/1001"}, {25.0, "25/1"}, {23.976, "24000/1001"}, {48.0, "480000/10000"}};
	for (const Case& c : cases)
	{
		char8 text[32];
		ixmlFrameRateText (c.rate, text);
		EXPECT_STREQ (text, c.text);
	}
	EXPECT_STREQ (ixmlTrackFunction (1), "L-MIX");
	EXPECT_STREQ (ixmlTrackFunction (3), "C-LCRS");
	EXPECT_STREQ (ixmlTrackFunction (-1), "M-MID_SIDE");
	// A code without a name gives null, so callers have to test the result before using it as
	// text.
	EXPECT_EQ (ixmlTrackFunction (99), nullptr);
}

TEST (IXmlChunk, InterfaceAnswersItsCodes)
{
	auto handler = adoptPtr (new AIXmlHandler);
	PAttributes set;
	Dovrel::IXmlHandler* face = nullptr;
	ASSERT_EQ (handler->queryInterface (Dovrel::IXmlHandler::iid, (void**)&face), kResultOk);
	// A null text is refused even though the length says 4.
	EXPECT_EQ (face->read (nullptr, 4, &set), kInvalidArgument);
	const char text[] = "<BWFXML><SCENE>9</SCENE></BWFXML>";
	// The length leaves out the literal's terminator, which is not part of the document.
	EXPECT_EQ (face->read (text, int32 (sizeof text - 1), &set), kResultOk);
	EXPECT_EQ (audiotest::attributeText (set, "AudioScene"), "9");
	void* bytes = nullptr;
	int32 length = 0;
	// Both outputs are required; the missing length is refused before the valid call below.
	EXPECT_EQ (face->write (&bytes, nullptr, &set), kInvalidArgument);
	// The set still holds the scene read above, so this writes back what the first call brought
	// in.
	EXPECT_EQ (face->write (&bytes, &length, &set), kResultOk);
	ASSERT_TRUE (bytes);
	// The string is built from pointer and length, so the block needs no terminator.
	EXPECT_NE (std::string ((const char*)bytes, size_t (length)).find ("<SCENE>9</SCENE>"), std::string::npos);
	// The block belongs to the caller and is released with free, not delete.
	std::free (bytes);
	// Gives back the reference from queryInterface; the handler's own is dropped by its smart
	// pointer.
	face->release ();
}
