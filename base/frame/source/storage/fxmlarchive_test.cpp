/*
 * Checks the XML form that FXmlArchive gives attribute sets and root lists, down to the byte, and
 * how it reads such documents back, damaged ones included. Two helpers carry much of the work:
 * written turns a set into the bytes of a document through a memory stream, and xmlReadBack parses
 * a string into a new set and can hand out the read error. Round trips chain the two, while tests
 * of the reading rules feed hand-written documents to the second alone. Tests of roots, failing
 * streams and refused documents drive an archive directly, because they need the archive or stream
 * that the helpers keep to themselves. Streams and objects are reference counted, so what a test
 * creates with new is released, adopted or handed to a set.
 */
#include "storage/fxmlarchive.h"

#include "components/fparslow.h"
#include "components/fxmlwriter.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/onewaystream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/xmllint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vdtest::AttrPoint;

// Lines end in a lone carriage return, here and in the expected documents below; a line feed in
// its place would fail the byte comparisons.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r";

// The root name defaults to the one xmlReadBack expects, so the two can be chained without naming
// it.
std::string written (FAttributes& set, const char* root = "Test")
{
	// The inner block ends the archive's life before the bytes are taken, and the bytes are copied
	// into the string before the stream that owns them is released.
	auto* stream = new FMemoryStream;
	{
		FXmlArchive archive (stream, FXmlArchive::kWrite);
		// An EXPECT, not an ASSERT: the ASSERT macros return without a value, which a function
		// returning a string can't do. After a failed write the caller still gets whatever bytes
		// the stream holds.
		EXPECT_TRUE (archive.writeSet (root, set));
	}
	std::string bytes (reinterpret_cast<const char*> (stream->getData ()), (size_t)stream->getSize ());
	stream->release ();
	return bytes;
}

// Reads the document into a new set; null when the read fails.
IPtr<FAttributes> xmlReadBack (const std::string& document, const char* root = "Test", int32* error = nullptr)
{
	auto* stream = new FMemoryStream;
	stream->writeRaw (document.data (), (int64)document.size ());
	// Writing leaves the position at the end of the data; without the rewind the reader would
	// start there and find no document.
	stream->rewind ();
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	FXmlArchive archive (stream, FXmlArchive::kRead);
	bool ok = archive.readSet (root, *set);
	// The error is handed out apart from the result because a read can fail with error 0, as an
	// empty document without a root element does.
	if (error)
		*error = archive.getReadError ();
	stream->release ();
	return ok ? set : IPtr<FAttributes> ();
}

TEST (FXmlArchive, SetDocumentBytes)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("a", 1);
	set->setFloat ("b", 2.5);
	EXPECT_EQ (written (*set), kDeclaration + "<Test>\r"
	                                          "   <int name=\"a\" value=\"1\"/>\r"
	                                          "   <float name=\"b\" value=\"2.5\"/>\r"
	                                          "</Test>\r");

	// The last argument true hands the caller's reference to the set, so point is not released
	// here.
	auto* point = new AttrPoint (5, 6);
	set->clear ();
	set->setObject ("o", point, true);
	// The same letter takes two forms. In 8-bit text the byte E9 becomes the reference &#xe9;,
	// while in 16-bit text U+00E9 is written as its UTF-8 bytes C3 A9 and the element is marked
	// wide="true", which tells the reader which kind to restore.
	set->setText8 ("t", "$<\xE9");
	set->setText16 ("w", u"\u00E9\"");
	EXPECT_EQ (written (*set), kDeclaration + "<Test>\r"
	                                          "   <obj class=\"AttrPoint\" name=\"o\" ID=\"1\">\r"
	                               "      <int name=\"x\" value=\"5\"/>\r"
	                               "      <int name=\"y\" value=\"6\"/>\r"
	                               "   </obj>\r"
	                               "   <string name=\"t\" value=\"&dollar;&lt;&#xe9;\"/>\r"
	                               "   <string name=\"w\" value=\"\xC3\xA9&quot;\" wide=\"true\"/>\r"
	                               "</Test>\r");
}

// Numbers are written as the C library's "%lld" and "%.50g" write them, and
// every byte of an 8-bit text as the writer's entity or character reference
// or as itself, whatever the length of the runs between them, at every depth.
TEST (FXmlArchive, NumbersAndEscapedBytesAreWrittenExactly)
{
	// The values sit where the printed form changes: "%.50g" writes 1e49 in plain digits but 1e50
	// with an exponent, and -0 must keep its sign. The smallest subnormal, the smallest normal and
	// the largest finite double mark the ends of the range, and 9007199254740993 has no double of
	// its own and becomes 9007199254740992.
	std::vector<double> doubles = {0.,      -0.,     0.5,    -2.5,    0.1,     1e-5,    1e-7,   123456.789, 1e49,
	                               1e50,    1e300,   -1e-300, 4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
	                               9007199254740993., 0.55000000000000004, 1. / 3};
	// A fixed start value and wrapping unsigned arithmetic give the same bit patterns on each run,
	// so a failure can be repeated. Taken as doubles they spread over the whole exponent range;
	// infinities and NaNs are left out.
	uint64 bits = 0x9E3779B97F4A7C15ULL;
	for (int i = 0; i < 500; i++)
	{
		bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
		double value = 0;
		std::memcpy (&value, &bits, sizeof (value));
		if (std::isfinite (value))
			doubles.push_back (value);
	}
	const int64 integers[] = {0, 1, -1, 480, INT64_MAX, INT64_MIN, 1234567890123LL};
	std::string text;
	// Each byte value follows a run of c % 7 plain letters: 9 comes after two, 14 after none.
	// Escapes thus occur next to each other and after runs of up to six letters. Zero is left out
	// because it would end the C string.
	for (int c = 1; c < 256; c++)
		text.append (size_t (c % 7), 'a').push_back (char (c));
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	// The numbers go into a nested set so that they are written one level deeper than the text,
	// with six blanks of indentation instead of three.
	auto* inner = new FAttributes;
	std::string expected = kDeclaration + "<Test>\r";
	std::string innerLines;
	for (size_t i = 0; i < doubles.size (); i++)
	{
		const std::string name = "f" + std::to_string (i);
		inner->appendFloat (name.c_str (), doubles[i]);
		// Room enough for "%.50g": a sign, 50 digits, a point and an exponent such as e-308 take
		// 57 characters.
		char number[128];
		std::snprintf (number, sizeof (number), "%.50g", doubles[i]);
		innerLines += "      <float name=\"" + name + "\" value=\"" + number + "\"/>\r";
	}
	for (int64 v : integers)
	{
		// Appending keeps the earlier entries of the same name, so the integers give one line
		// each, in this order.
		inner->appendInt ("i", v);
		innerLines += "      <int name=\"i\" value=\"" + std::to_string ((long long)v) + "\"/>\r";
	}
	// A set stored as an object is written as a member element, without class or ID, unlike the
	// obj element of other objects.
	set->appendObjectEntry ("n", inner, true);
	expected += "   <member name=\"n\">\r" + innerLines + "   </member>\r";
	set->appendText8 ("t", text.c_str ());
	std::string escaped;
	// Walking the text as unsigned char keeps bytes from 0x80 up positive; as a signed char E9
	// would be -23 and miss the range check below.
	for (unsigned char c : text)
	{
		// The order of the cases matters: a named entity wins, then a byte from 0x80 up becomes a
		// hexadecimal reference, and what is left stands for itself. So '<' gives &lt;, E9 gives
		// &#xe9; and 'a' stays 'a'.
		char reference[16];
		if (const char8* entity = xmlWriteEntity (c))
			std::snprintf (reference, sizeof (reference), "&%s;", entity);
		else if (c >= 0x80)
			std::snprintf (reference, sizeof (reference), "&#x%x;", unsigned (c));
		else
			reference[0] = char (c), reference[1] = 0;
		escaped += reference;
	}
	// The numbers must match from the first byte on. The text is only searched for, so this test
	// does not depend on whether it is written as an attribute or as content.
	const std::string written8 = written (*set);
	ASSERT_EQ (written8.substr (0, expected.size ()), expected);
	EXPECT_NE (written8.find (escaped), std::string::npos) << "the escaped text";
}

// The two kinds of root differ in the document: a root object is listed by ID and its body follows
// at document level, while root attributes are written in place inside the root element and get no
// ID.
TEST (FXmlArchive, RootsDocumentBytesAndReadBack)
{
	auto* stream = new FMemoryStream;
	// Both objects live on the stack, outside the archive's block, so they outlast the archive
	// that is given their addresses.
	AttrPoint version (1, 2), pool (3, 4);
	{
		FXmlArchive archive (stream, FXmlArchive::kWrite);
		archive.addRootObject ("Version", &version);
		archive.addRootAttributes ("Pool", &pool);
		EXPECT_TRUE (archive.writeRoots ("Doc"));
	}
	std::string bytes (reinterpret_cast<const char*> (stream->getData ()), (size_t)stream->getSize ());
	EXPECT_EQ (bytes, kDeclaration + "<Doc>\r"
	                                 "   <rootObjects>\r"
	                                 "      <root name=\"Version\" ID=\"1\"/>\r"
	                      "      <root name=\"Pool\">\r"
	                      "         <int name=\"x\" value=\"3\"/>\r"
	                      "         <int name=\"y\" value=\"4\"/>\r"
	                      "      </root>\r"
	                      "   </rootObjects>\r"
	                      "\r"
	                      "   <obj class=\"AttrPoint\" ID=\"1\">\r"
	                      "      <int name=\"x\" value=\"1\"/>\r"
	                      "      <int name=\"y\" value=\"2\"/>\r"
	                      "   </obj>\r"
	                      "\r"
	                      "</Doc>\r");

	stream->rewind ();
	FXmlArchive reader (stream, FXmlArchive::kRead);
	ASSERT_TRUE (reader.readRoots ("Doc"));
	// getRootObject hands its caller a reference, which adopt takes over without adding another.
	// loadRootAttributes below instead fills an object the caller already has.
	auto versionRead = IPtr<CmObject>::adopt (reader.getRootObject ("Version", "AttrPoint"));
	ASSERT_TRUE (versionRead);
	EXPECT_EQ (static_cast<AttrPoint*> (versionRead.get ())->y, 2);
	AttrPoint poolRead;
	EXPECT_TRUE (reader.loadRootAttributes ("Pool", &poolRead));
	EXPECT_EQ (poolRead.x, 3);
	stream->release ();
}

// Covers both places a text can be stored, attribute and element content, for both text kinds.
// Besides the value, the kind has to survive, and writing the result again has to give the same
// bytes.
TEST (FXmlArchive, ValuesReadBackExactly)
{
	const std::string longAscii (3000, 'a');
	const std::string exactly2047 (2047, 'b');
	// Blanks, tabs and line ends stand at both ends of the text because content is surrounded by
	// the document's own line ends and indentation; the reader has to tell the two apart. The loop
	// takes the text past the length at which it becomes content.
	std::u16string longWide = u"  \tleading blanks, a line end\r\nand the end \r\n";
	while (longWide.size () < 2100)
		longWide += u"\u00E9\u20AC<&> ";
	longWide += u"  \n";

	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setFloat ("f", 0.1);
	// Written as a subtraction because 9223372036854775808 does not fit a long long, so the
	// minimum can't be spelled as one negated literal.
	set->setInt ("big", -9223372036854775807LL - 1);
	set->setText8 ("ascii", "plain");
	set->setText8 ("2047", exactly2047.c_str ());
	set->setText8 ("2048", std::string (2048, 'c').c_str ());
	set->setText8 ("long8", (" $\n" + longAscii + "\r ").c_str ());
	set->setText16 ("wide", u"\u00E9 \u4E2D");
	set->setText16 ("longWide", longWide.c_str ());
	set->setText16 ("empty", u"");
	set->addString ("list", u"short");
	set->addString ("list", longWide.c_str ());

	const std::string document = written (*set);
	// Short texts stay attributes; longer ones (by their escaped bytes) are content.
	EXPECT_NE (document.find ("<string name=\"2047\" value=\""), std::string::npos);
	// The limit lies between these two: 2047 bytes still fit the value attribute, 2048 move into
	// the element's content.
	EXPECT_NE (document.find ("<string name=\"2048\">\r"), std::string::npos);
	// Fifty significant digits of the double nearest 0.1; the fiftieth is a zero, which "%g"
	// drops, so 49 are seen. Such a string reads back to the same double.
	EXPECT_NE (document.find ("<float name=\"f\" value=\"0.1000000000000000055511151231257827021181583404541\"/>"),
	           std::string::npos);

	auto read = xmlReadBack (document);
	ASSERT_TRUE (read);
	double f = 0;
	EXPECT_TRUE (read->getDouble ("f", f));
	EXPECT_EQ (f, 0.1);
	EXPECT_EQ (read->getInt64Value ("big"), -9223372036854775807LL - 1);
	struct
	{
		const char* name;
		std::string text8;
	} eightBit[] = {{"ascii", "plain"}, {"2047", exactly2047}, {"2048", std::string (2048, 'c')},
	                {"long8", " $\n" + longAscii + "\r "}};
	for (auto& c : eightBit)
	{
		SCOPED_TRACE (c.name);
		FStringIDAttribute* entry = read->findEntry (c.name);
		ASSERT_TRUE (entry);
		// Plain ASCII has no wide mark and comes back as 8-bit text, from an attribute and from
		// content alike.
		EXPECT_FALSE (entry->isText16 ());
		EXPECT_EQ (std::string (read->getValueText8 (c.name)), c.text8);
	}
	struct
	{
		const char* name;
		std::u16string text16;
	} sixteenBit[] = {{"wide", u"\u00E9 \u4E2D"}, {"longWide", longWide}, {"empty", u""}};
	for (auto& c : sixteenBit)
	{
		SCOPED_TRACE (c.name);
		FStringIDAttribute* entry = read->findEntry (c.name);
		ASSERT_TRUE (entry);
		EXPECT_TRUE (entry->isText16 ());
		EXPECT_EQ (std::u16string (read->getValueText16 (c.name)), c.text16);
	}
	// The two strings added under one name come back in the order they were added, the short one
	// from an attribute and the long one from content.
	String item;
	EXPECT_TRUE (read->nextString ("list", item));
	EXPECT_EQ (std::u16string (item.text16 ()), u"short");
	EXPECT_TRUE (read->nextString ("list", item));
	EXPECT_EQ (std::u16string (item.text16 ()), longWide);

	// Written again, the document is the same.
	EXPECT_EQ (written (*read), document);
}

// Numbers read as the C library reads them: integers from the first position
// at which one reads, doubles from the start up to a comma, rounded alike
// whatever form they have.
TEST (FXmlArchive, NumbersReadAsTheCLibraryReadsThem)
{
	// Text before the first number is skipped and text after it ignored, so "x12" and "12x" both
	// give 12, and text without a number gives 0. Values out of range stop at the limit of the
	// type: 18446744073709551615 is INT64_MAX as a signed value but fits the unsigned ID exactly.
	struct
	{
		const char* text;
		int64 integer;
		uint64 id;
	} integers[] = {
	    {"42", 42, 42},
	    {"-9223372036854775808", INT64_MIN, 9223372036854775808ULL}, // strtoull negates
	    {"123456789012345678", 123456789012345678LL, 123456789012345678ULL},
	    {"1234567890123456789", 1234567890123456789LL, 1234567890123456789ULL},
	    {"99999999999999999999", INT64_MAX, UINT64_MAX},
	    {"18446744073709551615", INT64_MAX, UINT64_MAX},
	    {"-0", 0, 0},
	    {"+5", 5, 5},
	    {" 12", 12, 12},
	    {"x12", 12, 12},
	    {"12x", 12, 12},
	    {"-", 0, 0},
	    {"", 0, 0},
	};
	for (auto& c : integers)
	{
		SCOPED_TRACE (c.text);
		// The same text is read as a named value and as a list item, which have to agree.
		auto read = xmlReadBack ("<Test><int name=\"i\" value=\"" + std::string (c.text) + "\"/><list name=\"l\" type=\"int\"><item value=\"" +
		                      c.text + "\"/></list></Test>");
		ASSERT_TRUE (read);
		EXPECT_EQ (read->getInt64Value ("i"), c.integer);
		int64 item = 0;
		EXPECT_TRUE (read->nextInt64 ("l", item));
		EXPECT_EQ (item, c.integer);
		// Object IDs are unsigned: a reference under an ID that reads as 0 is dropped.
		auto refs = xmlReadBack ("<Test><obj name=\"o\" ID=\"" + std::string (c.text) + "\"/></Test>");
		// Whether the entry exists shows if the ID was read as zero: "-0", "-" and the empty text
		// leave the set empty, while "x12" keeps its reference.
		ASSERT_TRUE (refs);
		EXPECT_EQ (refs->countAttributes (), c.id != 0 ? 1 : 0);
	}

	// The list holds close decisions. 2.4703282292062328e-324 lies just above half the smallest
	// subnormal and rounds up to it, while the same number ending in 27 lies just below and
	// becomes 0. 1.7976931348623159e308 overflows to infinity, and "1,5" is cut at the comma and
	// gives 1.
	std::vector<std::string> doubles = {"0.5", "-0", "1,5", ",5", "1e400", "-1e400", "4.9e-324", "2.4703282292062328e-324",
	                                    "2.4703282292062327e-324", "2.2250738585072011e-308", "9007199254740993",
	                                    "1.7976931348623157e308", "1.7976931348623159e308", "0x1p3", " 2", "+2", "x1", "1.",
	                                    ".5", "5e", "1e+5", "1E-5", "nan", "inf", "1.2.3", "1--2", "",
	                                    "0.1000000000000000055511151231257827021181583404541",
	                                    "123456789012345678901234567890123456789012345678901234567890e-40"};
	uint64 bits = 0x9E3779B97F4A7C15ULL;
	for (int i = 0; i < 2000; i++)
	{
		bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
		double value = 0;
		std::memcpy (&value, &bits, sizeof (value));
		if (!std::isfinite (value))
			continue;
		char text[80];
		// Seventeen digits are enough to identify any double; the fifty-digit form, used for odd
		// i, makes the reader round a much longer number to the same value.
		std::snprintf (text, sizeof (text), i % 2 ? "%.50g" : "%.17g", value);
		doubles.push_back (text);
	}
	for (const std::string& text : doubles)
	{
		SCOPED_TRACE (text);
		auto read = xmlReadBack ("<Test><float name=\"f\" value=\"" + text + "\"/></Test>");
		ASSERT_TRUE (read);
		FStringIDAttribute* entry = read->findEntry ("f");
		ASSERT_TRUE (entry);
		// Without a comma find returns npos, and substr then takes the whole text.
		const std::string number = text.substr (0, text.find (','));
		char* end = nullptr;
		double expected = std::strtod (number.c_str (), &end);
		if (end == number.c_str ())
			expected = 0;
		const double got = entry->getRawFloat ();
		// Bits are compared, not values: == would take -0 for 0 and would fail for "nan", which
		// never equals itself.
		EXPECT_EQ (std::memcmp (&got, &expected, sizeof (got)), 0) << got << " " << expected;
	}
}

// The text kind is not kept here: a character reference above ASCII makes the reader store 16-bit
// text, although the set that was written held 8-bit text. Only ASCII text makes the round trip
// unchanged in kind.
TEST (FXmlArchive, EightBitTextWithHighBytesComesBackWide)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setText8 ("t", "$<\xE9");
	auto read = xmlReadBack (written (*set));
	ASSERT_TRUE (read);
	ASSERT_TRUE (read->findEntry ("t")->isText16 ());
	// The byte is decoded with the system's 8-bit encoding (Mac OS Roman: E9 is "È").
	EXPECT_EQ (std::u16string (read->getValueText16 ("t")), u"$<\u00C8");
}

// A line holds 32 bytes as 64 hexadecimal digits after two tabs, whatever the nesting.
// Thirty-three bytes therefore need a second line for the last one, 32 * 7 + 1 = 225, written E1.
// A block of size 0 still gets an element, but no data line.
TEST (FXmlArchive, BinaryBlocks)
{
	uint8 bytes[33];
	for (int i = 0; i < 33; i++)
		bytes[i] = (uint8)(i * 7 + 1);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->putBinary ("b", bytes, 33, true);
	set->putBinary ("none", bytes, 0, true);
	const std::string document = written (*set);
	EXPECT_NE (document.find ("   <bin name=\"b\">\r\t\t01080F161D242B323940474E555C636A71787F868D949BA2A9B0B7BEC5CCD3DA\r"
	                          "\t\tE1\r   </bin>\r   <bin name=\"none\">\r   </bin>\r"),
	           std::string::npos);
	auto read = xmlReadBack (document);
	ASSERT_TRUE (read);
	ASSERT_EQ (read->getBinaryDataSize ("b"), 33);
	EXPECT_EQ (std::memcmp (read->getBinaryData ("b"), bytes, 33), 0);
	EXPECT_EQ (read->getBinaryDataSize ("none"), 0);

	// Lower-case digits are accepted and blanks and line ends between digits skipped. The single
	// digit at the end makes no whole byte and is dropped, which leaves 0A and FF.
	auto lower = xmlReadBack ("<Test><bin name=\"h\">0a Ff\r\n 1</bin></Test>");
	ASSERT_TRUE (lower);
	ASSERT_EQ (lower->getBinaryDataSize ("h"), 2);
	EXPECT_EQ (std::memcmp (lower->getBinaryData ("h"), "\x0A\xFF", 2), 0);
}

TEST (FXmlArchive, ListsAndSharedObjects)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->addInt ("ints", 7);
	set->addFloat ("floats", -0.5);
	auto* nested = new FAttributes;
	nested->setInt ("n", 1);
	set->addSubAttributes ("sets", nested);
	auto* shared = new AttrPoint (8, 9);
	set->appendObject ("objects", shared, true);
	// Each append with true takes over one reference. The second append of the same object needs
	// one of its own, or the set would give back more references than it was handed.
	shared->addRef ();
	set->appendObject ("objects", shared, true);
	set->setObject ("empty", new FIntList, true);

	const std::string document = written (*set);
	// An object in a list is written as its ID, and both entries refer to ID 1. The integer list
	// can't produce this line, since its item is 7.
	EXPECT_NE (document.find ("      <item value=\"1\"/>\r"), std::string::npos);
	// A list without items is not written at all, so after reading the attribute is absent, not an
	// empty list.
	EXPECT_EQ (document.find ("\"empty\""), std::string::npos);

	auto read = xmlReadBack (document);
	ASSERT_TRUE (read);
	int64 i = 0;
	double f = 0;
	EXPECT_TRUE (read->nextInt64 ("ints", i));
	EXPECT_EQ (i, 7);
	EXPECT_TRUE (read->nextFloat ("floats", f));
	EXPECT_EQ (f, -0.5);
	auto sub = IPtr<FAttributes>::adopt (read->nextSubAttributes ("sets"));
	ASSERT_TRUE (sub);
	EXPECT_EQ (sub->getInt64Value ("n"), 1);
	auto first = IPtr<CmObject>::adopt (read->nextObject ("objects"));
	auto second = IPtr<CmObject>::adopt (read->nextObject ("objects"));
	ASSERT_TRUE (first);
	// Both entries must lead to one object, not to two equal copies: sharing survives the round
	// trip.
	EXPECT_EQ (first.get (), second.get ());
	EXPECT_EQ (static_cast<AttrPoint*> (first.get ())->x, 8);
	EXPECT_FALSE (read->hasAttribute ("empty"));
}

TEST (FXmlArchive, CopiesMadeForOneRecordAreNotTakenForAnother)
{
	// Each holder's record hands out a fresh copy that is freed once written;
	// the next copy gets the same address. Each must be written as itself,
	// not as a reference to the object the address belonged to before.
	FAttributes set;
	// The values differ so that a mix-up shows: a copy taken for an earlier one would read back
	// with the earlier holder's x.
	for (int64 x : {1, 2, 3})
		set.appendObject ("holders", new vdtest::AttrCopyHolder (x), true);
	auto read = xmlReadBack (written (set));
	ASSERT_TRUE (read);
	for (int64 x : {1, 2, 3})
	{
		auto holder = IPtr<CmObject>::adopt (read->nextObject ("holders", "AttrCopyHolder"));
		ASSERT_TRUE (holder);
		EXPECT_EQ (static_cast<vdtest::AttrCopyHolder*> (holder.get ())->x, x);
	}
}

// Objects are numbered as they are first met, not known by their addresses:
// two sets of the same contents in other objects give the same document, and
// a document read back and written again gives itself (references to a
// shared object and to one written at document level included).
TEST (FXmlArchive, TheSameContentsGiveTheSameDocument)
{
	// Builds one object listed twice, a second object beside it, and eight nested sets with a new
	// object and one more reference to the shared one at the bottom. The last setObject passes
	// false because no reference is handed over there.
	auto make = [] {
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		auto* shared = new AttrPoint (1, 2);
		set->appendObject ("points", shared, true);
		shared->addRef ();
		set->appendObject ("points", shared, true);
		set->appendObject ("points", new AttrPoint (3, 4), true);
		FAttributes* level = set.get ();
		for (int i = 1; i < 9; i++)
		{
			auto* member = new FAttributes;
			level->setObject ("m", member, true);
			level = member;
		}
		level->setObject ("deep", new AttrPoint (5, 6), true);
		level->setObject ("again", shared, false);
		return set;
	};
	// Both sets are alive at the same time, so their objects can't have the same addresses; any
	// dependence on addresses or their order could show up as a difference.
	IPtr<FAttributes> first = make (), second = make ();
	const std::string document = written (*first);
	EXPECT_EQ (written (*second), document);
	// The shared object is the first one met and so gets ID 1, the number its list items carry.
	EXPECT_NE (document.find ("<item value=\"1\"/>"), std::string::npos) << document;
	auto read = xmlReadBack (document);
	ASSERT_TRUE (read);
	EXPECT_EQ (written (*read), document) << "read back and written again";
}

// Holds a chain of nested sets eight levels deep with an object at the bottom.
TEST (FXmlArchive, DeepObjectsAreWrittenAtDocumentLevel)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	FAttributes* level = set.get ();
	// Seven nested members below the set put the object on the eighth level, hence the indentation
	// of 8 * 3 = 24 blanks expected below.
	for (int i = 1; i < 8; i++)
	{
		auto* member = new FAttributes;
		level->setObject ("m", member, true);
		level = member;
	}
	auto* deep = new AttrPoint (4, 2);
	level->setObject ("deep", deep, true);
	const std::string document = written (*set);
	const std::string indent (24, ' ');
	EXPECT_NE (document.find (indent + "<obj name=\"deep\" ID=\"1\"/>\r"), std::string::npos);
	// At that depth only a reference is written in place. The body with its class follows after a
	// blank line, indented as a direct child of the root, so the reader meets the reference before
	// the object it stands for.
	EXPECT_NE (document.find ("\r\r   <obj class=\"AttrPoint\" ID=\"1\">\r"), std::string::npos);

	auto read = xmlReadBack (document);
	ASSERT_TRUE (read);
	FAttributes* walk = read.get ();
	for (int i = 1; i < 8; i++)
		walk = walk->getSubAttributes ("m");
	auto object = IPtr<CmObject>::adopt (walk->getObject ("deep", "AttrPoint"));
	ASSERT_TRUE (object);
	EXPECT_EQ (static_cast<AttrPoint*> (object.get ())->x, 4);
}

// Each case gives a document, the error it must produce and, when it reads, one fact about the
// resulting set. In this table error 1 stands for a foreign root element, 2 for a refused element
// or attribute inside the root, and 3 for a document that ends before its elements are closed.
TEST (FXmlArchive, ReaderRules)
{
	struct
	{
		const char* name;
		std::string document;
		int32 error; // -1: reads without error but fails (no root)
		// Either "count=N" for the number of entries or "name=N" for an integer value; empty where
		// the read fails and there is no set to look at.
		const char* check;
	} cases[] = {
	    {"number from the first readable position", "<Test><int name=\"i\" value=\"x42\"/></Test>", 0, "i=42"},
	    {"int without name stores nothing", "<Test><int value=\"1\"/></Test>", 0, "count=0"},
	    {"unknown list type and its items", "<Test><list name=\"l\" type=\"bool\"><item value=\"1\"/></list></Test>", 0,
	     "count=0"},
	    {"unknown element inside a member", "<Test><member name=\"m\"><what/></member></Test>", 2, ""},
	    {"unknown element at document level", "<Other/>", 1, ""},
	    {"a second root element is accepted", "<Test/><Test><int name=\"i\" value=\"3\"/></Test>", 0, "i=3"},
	    {"no root element", "", -1, ""},
	    {"members of one name replace", "<Test><member name=\"m\"/><member name=\"m\"/></Test>", 0, "count=1"},
	    {"ints of one name append", "<Test><int name=\"i\" value=\"1\"/><int name=\"i\" value=\"2\"/></Test>", 0,
	     "count=2"},
	    {"an object item with ID 0", "<Test><list name=\"l\" type=\"obj\"><item value=\"0\"/></list></Test>", 2, ""},
	    {"an int item with content", "<Test><list name=\"l\" type=\"int\"><item value=\"1\"></item></list></Test>", 2,
	     ""},
	    {"an empty member does not swallow what follows",
	     "<Test><member name=\"m\"/><int name=\"after\" value=\"5\"/></Test>", 0, "after=5"},
	    {"a root set in a set document is skipped",
	     "<Test><root name=\"r\"><int name=\"i\" value=\"1\"/></root></Test>", 0, "count=0"},
	    // Cut short: the end tags missing (a file written in part).
	    {"a root never closed", "<Test><int name=\"i\" value=\"1\"/>", 3, ""},
	    {"a member never closed", "<Test><member name=\"m\"><int name=\"i\" value=\"1\"/>", 3, ""},
	    {"a list never closed", "<Test><list name=\"l\" type=\"int\"><item value=\"1\"/>", 3, ""},
	    // Mangled attribute names: the tag is refused, not passed over.
	    {"a name with a <", "<Test><int n<ame=\"i\" value=\"1\"/></Test>", 2, ""},
	    {"a quoted name", "<Test><int \"name\"=\"i\" value=\"1\"/></Test>", 2, ""},
	    {"a name with an &", "<Test><int na&me=\"i\" value=\"1\"/></Test>", 2, ""},
	    {"a name starting with a digit", "<Test><int 1name=\"i\" value=\"1\"/></Test>", 2, ""},
	    {"an empty name", "<Test><int =\"i\" value=\"1\"/></Test>", 2, ""},
	    {"a name with a slash", "<Test><int name=\"i\" va/lue=\"1\"/></Test>", 2, ""},
	    {"a mangled name on the root", "<Test ver'sion=\"1\"><int name=\"i\" value=\"1\"/></Test>", 2, ""},
	    {"names of letters, digits, dots, hyphens and colons",
	     "<Test><int name=\"i\" value=\"7\" x-1.a:b=\"\" _u=\"\"/></Test>", 0, "i=7"},
	};
	for (auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		int32 error = 0;
		auto read = xmlReadBack (c.document, "Test", &error);
		// The marker -1 expects the archive to report 0 and the read to fail all the same, so the
		// error alone does not tell success from failure.
		EXPECT_EQ (error, c.error < 0 ? 0 : c.error);
		EXPECT_EQ ((bool)read, c.error == 0);
		if (!read)
			continue;
		std::string check = c.check;
		// rfind with position 0 can only match at the start, which makes it a test for the prefix;
		// the number begins after its six characters.
		if (check.rfind ("count=", 0) == 0)
			EXPECT_EQ (read->countAttributes (), std::stoi (check.substr (6)));
		else
		{
			size_t eq = check.find ('=');
			EXPECT_EQ (read->getInt64Value (check.substr (0, eq).c_str ()), std::stoll (check.substr (eq + 1)));
		}
	}
}

TEST (FXmlArchive, DeeplyNestedDocumentsFailInsteadOfExhaustingTheStack)
{
	// The limit comes from the parser, not from this test: a depth below kMaxNestedParses has to
	// be read, any other refused with kMalformed. At 100000 levels, a reader that recursed without
	// a limit could run out of stack.
	for (int depth : {150, 100000})
	{
		SCOPED_TRACE (depth);
		std::string document = "<Test>";
		for (int i = 0; i < depth; i++)
			document += "<member name=\"m\">";
		document += "<int name=\"i\" value=\"1\"/>";
		for (int i = 0; i < depth; i++)
			document += "</member>";
		document += "</Test>";
		int32 error = 0;
		auto read = xmlReadBack (document, "Test", &error);
		EXPECT_EQ ((bool)read, depth < FParslow::kMaxNestedParses);
		EXPECT_EQ (error, read ? 0 : FParslow::kMalformed);
	}
}

// An object record whose stored attributes lead back to itself, directly or
// through another record, would hold itself and never be freed: references
// inside such a cycle stay without target; the others resolve.
TEST (FXmlArchive, ReferenceCyclesBetweenObjectRecordsAreCut)
{
	// Record a refers to itself, and b and c refer to each other, b to an ID that is defined only
	// after it. Entry d points into the second cycle from outside without being part of it.
	auto read = xmlReadBack ("<Test>"
	                      "<obj name=\"a\" class=\"AttrPoint\" ID=\"1\"><obj name=\"self\" ID=\"1\"/></obj>"
	                      "<obj name=\"b\" class=\"AttrPoint\" ID=\"2\"><obj name=\"to c\" ID=\"3\"/></obj>"
	                      "<obj name=\"c\" class=\"AttrPoint\" ID=\"3\"><obj name=\"to b\" ID=\"2\"/></obj>"
	                      "<obj name=\"d\" ID=\"2\"/></Test>");
	ASSERT_TRUE (read);
	// Looks at the stored entries themselves, since it is the placeholder and its target that
	// matter: a record is an FXmlInstance with a set of its own, in which a reference stays an
	// FXmlReference.
	auto storedReference = [&] (const char* record, const char* name) {
		auto* instance = FCast<FXmlInstance> (read->findEntry (record)->getObjectValue ());
		return FCast<FXmlReference> (instance->getAttributes ()->findEntry (name)->getObjectValue ());
	};
	EXPECT_EQ (storedReference ("a", "self")->getTarget (), nullptr);
	EXPECT_EQ (storedReference ("b", "to c")->getTarget (), nullptr);
	EXPECT_EQ (storedReference ("c", "to b")->getTarget (), nullptr);
	// Cutting the cycle must not affect d: it resolves to the very record stored under b, not to a
	// copy.
	auto* outside = FCast<FXmlReference> (read->findEntry ("d")->getObjectValue ());
	EXPECT_EQ (outside->getTarget (), read->findEntry ("b")->getObjectValue ());
}

TEST (FXmlArchive, ReferencesAndRootIDs)
{
	// An undefined reference stays a placeholder without target; a reference
	// inside a member that a later member of the same name replaces is safe.
	auto read = xmlReadBack ("<Test><member name=\"m\"><obj name=\"r\" ID=\"77\"/></member>"
	                      "<member name=\"m\"><obj name=\"r\" ID=\"78\"/></member>"
	                      "<obj name=\"u\" ID=\"99\"/></Test>");
	ASSERT_TRUE (read);
	// A reference without a definition does not fail the read; asking for its object simply gives
	// null.
	EXPECT_EQ (read->getObject ("u"), nullptr);
	EXPECT_EQ (read->getSubAttributes ("m")->getObject ("r"), nullptr);

	auto* stream = new FMemoryStream;
	const std::string roots = "<Doc><rootObjects><root name=\"v\" ID=\"-1\"/></rootObjects></Doc>";
	stream->writeRaw (roots.data (), (int64)roots.size ());
	stream->rewind ();
	{
		// The probe reaches the stored root entry through rootObjects, so that the placeholder can
		// be examined; getRootObject would only show that it resolves to nothing.
		struct RootsProbe : FXmlArchive
		{
			using FXmlArchive::FXmlArchive;
			FAttributes* roots () const { return rootObjects; }
		} archive (stream, FXmlArchive::kRead);
		ASSERT_TRUE (archive.readRoots ("Doc"));
		auto* placeholder = FCast<FXmlReference> (archive.roots ()->findEntry ("v")->getObjectValue ());
		ASSERT_TRUE (placeholder);
		// The ID keeps 32 bits, so "-1" becomes 4294967295, which is 2^32 - 1, and is not taken
		// for the missing ID 0.
		EXPECT_EQ (placeholder->getID (), 4294967295u);
		EXPECT_FALSE (archive.getRootObject ("v")); // no definition: resolves to nothing
	}
	stream->release ();
}

TEST (FXmlArchive, FailedWritesAreReported)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("a", 1);
	set->setObject ("broken", new vdtest::ArcBroken, true); // no attribute form
	auto* memory = new FMemoryStream;
	{
		FXmlArchive archive (memory, FXmlArchive::kWrite);
		EXPECT_FALSE (archive.writeSet ("Test", *set));
	}
	memory->release ();

	// With the object gone the set can be written again, so the failures below come from the
	// stream alone.
	set->removeAttribute ("broken");
	// The whole document takes 83 bytes: 39 for the declaration, 7 for the start tag, 29 for the
	// integer and 8 for the end tag. The limits stop it before the first byte, within the
	// declaration and within the integer's line. writeSet itself must return false, so a failure
	// noticed only when the archive is destroyed would come too late.
	for (int64 limit : {0, 10, 60})
	{
		SCOPED_TRACE (limit);
		auto* full = new vdtest::OneWayStream ({}, limit);
		{
			FXmlArchive archive (full, FXmlArchive::kWrite);
			EXPECT_FALSE (archive.writeSet ("Test", *set));
		}
		full->release ();
	}
}

// Uses an independent parser, so an error shared by this writer and its reader would still show.
// The set mixes markup characters in a name and in values, a byte above ASCII, a text long enough
// to become content, an object, a list and a block.
TEST (FXmlArchive, DocumentsAreWellFormedForXmllint)
{
	const std::string tool = vdtest::findXmllint ();
	if (tool.empty ())
		GTEST_SKIP () << "xmllint is not installed";
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("a & b", 1);
	set->setText8 ("text", "quotes \" and 'apostrophes' <tags> \xE9");
	set->setText16 ("wide", u"\u00E9\u4E2D & <");
	set->setText16 ("long", std::u16string (3000, u'x').c_str ());
	set->setObject ("point", new AttrPoint (1, 2), true);
	set->addString ("list", u"item");
	uint8 bytes[3] = {1, 2, 3};
	set->putBinary ("bin", bytes, 3, true);
	vdtest::TempFolder folder;
	// The temporary file stream is destroyed at the end of this statement, which flushes and
	// closes the file before xmllint opens it.
	std::ofstream (folder.file ("set.xml"), std::ios::binary) << written (*set);
	EXPECT_EQ (vdtest::runXmllint (tool, folder.file ("set.xml")), 0);
}

} // namespace


// A refused document leaves nothing behind: the set read into keeps only
// what it held before, a roots read makes no root lists.
TEST (FXmlArchive, ARefusedDocumentIsNotTakenInPart)
{
	// The integer is complete before the cut and only the member and the root lack their end tags,
	// so a reader that stored values as it met them would already have put "a" into the set.
	const std::string cut = kDeclaration + "<Test>\r   <int name=\"a\" value=\"1\"/>\r   <member name=\"m\">\r";
	auto* stream = new FMemoryStream;
	stream->writeRaw (cut.data (), (int64)cut.size ());
	stream->rewind ();
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("kept", 5);
	{
		FXmlArchive archive (stream, FXmlArchive::kRead);
		EXPECT_FALSE (archive.readSet ("Test", *set));
		EXPECT_EQ (archive.getReadError (), 3);
	}
	// The entry from before the read is still the only one: "a" was not added and "kept" was not
	// cleared.
	EXPECT_EQ (set->countAttributes (), 1);
	EXPECT_EQ (set->getInt64Value ("kept"), 5);

	// The cut comes right after the start tag of the root Pool, at a point where its name is
	// already known but the element is not closed.
	const std::string roots = kDeclaration + "<Test>\r   <rootObjects>\r      <root name=\"Pool\">\r";
	stream->release ();
	stream = new FMemoryStream;
	stream->writeRaw (roots.data (), (int64)roots.size ());
	stream->rewind ();
	{
		FXmlArchive archive (stream, FXmlArchive::kRead);
		EXPECT_FALSE (archive.readRoots ("Test"));
		auto pool = IPtr<FAttributes>::adopt (new FAttributes);
		// The return value must be false even though the document names Pool: after a failed
		// readRoots there is no root under that name to load from.
		EXPECT_FALSE (archive.loadRootAttributes ("Pool", pool.get ())) << "the root set read in part";
	}
	stream->release ();
}
