/*
 * Pins down the exact bytes the XML writers and their escaping functions produce. The escaping
 * tests run small tables of input and expected output, and one sends the bytes from 1 to 255
 * through the reader and back. The writer tests mostly collect the output in a memory stream and
 * compare it as a whole, tabs and line ends included. The last test passes a document to xmllint,
 * where that tool is found.
 */
#include "components/fxmlwriter.h"

#include "components/fparslow.h"
#include "core/classfactory.h"
#include "core/fstring.h"
#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/xmllint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string bytesOf (const Buffer& buffer)
{
	return std::string (static_cast<const char*> (buffer.getAddress ()), buffer.getFillSize ());
}

std::string bytesOf (FMemoryStream& stream)
{
	return std::string (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
}

TEST (XmlEscaping, EightBitFullAndXmlOnly)
{
	// Rows of input, mode and result. The full mode names the line feed and the dollar sign and
	// numbers 0x8E, while xmlOnly copies these three bytes; the apostrophe is copied in both.
	struct
	{
		const char* text;
		bool xmlOnly;
		const char* expected;
	} cases[] = {
	    {"'$\x8E", false, "'&dollar;&#x8e;"},
	    {"a&b<c>d\"e'", false, "a&amp;b&lt;c&gt;d&quot;e'"},
	    {"^`\n\r\xFF", false, "&circ;&grave;&nl;&cr;&nbsp;"},
	    {"plain", false, "plain"},
	    {"", false, ""},
	    {"a&b<c>d\"e'$\x8E\n", true, "a&amp;b&lt;c&gt;d&quot;e'$\x8E\n"},
	};
	for (auto& c : cases)
	{
		SCOPED_TRACE (c.text);
		Buffer buffer;
		EXPECT_TRUE (appendEscaped8 (buffer, c.text, c.xmlOnly));
		EXPECT_EQ (bytesOf (buffer), c.expected);
	}
	Buffer buffer;
	EXPECT_FALSE (appendEscaped8 (buffer, nullptr, false));
}

TEST (XmlEscaping, WriteTableHoldsExactlyTheTenWrittenEntities)
{
	int32 written = 0;
	for (int32 byte = 0; byte < 256; byte++)
		if (xmlWriteEntity ((uint8)byte))
			written++;
	// The ten are those the full rows above show: ampersand, less, greater, double quote, dollar,
	// circumflex, grave, LF, CR and 0xFF.
	EXPECT_EQ (written, 10);
	EXPECT_STREQ (xmlWriteEntity ('$'), "dollar");
	EXPECT_STREQ (xmlWriteEntity (255), "nbsp");
	EXPECT_EQ (xmlWriteEntity (0xE9), nullptr);
}

TEST (XmlEscaping, SixteenBit)
{
	// The accented letter takes two UTF-8 bytes and the euro sign three; the lone surrogate has no
	// UTF-8 form and becomes a question mark.
	struct
	{
		const char16* text;
		const char* expected;
	} cases[] = {
	    {u"'\"", "'&quot;"},
	    {u"<a&b>\u00E9\u20AC", "&lt;a&amp;b&gt;\xC3\xA9\xE2\x82\xAC"},
	    {u"x\xD800y", "x?y"}, // a lone surrogate
	    {u"", ""},
	};
	for (auto& c : cases)
	{
		SCOPED_TRACE (c.expected);
		Buffer buffer;
		EXPECT_TRUE (appendEscaped16 (buffer, c.text));
		EXPECT_EQ (bytesOf (buffer), c.expected);
	}
	Buffer buffer;
	EXPECT_FALSE (appendEscaped16 (buffer, nullptr));
}

TEST (XmlEscaping, EverythingTheFullEscapingWritesReadsBack)
{
	// Every byte from 1 to 255 through the full escaping and back through the
	// reader's attribute decoding.
	std::string all;
	// Zero is left out because it would end the text.
	for (int byte = 1; byte < 256; byte++)
		all += (char)byte;
	Buffer escaped;
	appendEscaped8 (escaped, all.c_str (), false);
	std::string value = bytesOf (escaped);
	bool high = false;
	// Decoding works in place and answers the shorter length, so just the first n bytes of value
	// are compared.
	int32 n = FParslow::decodeEntities (value.data (), high, false);
	EXPECT_EQ (std::string (value.data (), (size_t)n), all);
	EXPECT_TRUE (high);
}

class WriterTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		stream = new FMemoryStream;
		// The writer takes its own reference to the stream, so TearDown gives back one for each
		// object created here.
		writer = new FXmlWriter (stream, FXmlWriter::kEscapeAttributeValues);
	}
	void TearDown () override
	{
		writer->release ();
		stream->release ();
	}

	FMemoryStream* stream;
	FXmlWriter* writer;
};

TEST_F (WriterTest, TagsLinesTextAndComments)
{
	const char* names[] = {"name", "empty", "price"};
	const char* values[] = {"a<b", "", "5$"};
	EXPECT_EQ (writer->startElement ("root", 3, names, values, false), kResultOk);
	EXPECT_EQ (writer->startElement ("item", 0, nullptr, nullptr, true), kResultOk);
	EXPECT_EQ (writer->writeText ("one\n\ntwo", 8), kResultOk);
	EXPECT_EQ (writer->writeText ("x", 0), kResultFalse);
	EXPECT_TRUE (writer->writeComment ("  note  "));
	EXPECT_TRUE (writer->writeComment (" \t "));
	EXPECT_EQ (writer->endElement ("other"), kResultFalse); // not the innermost: nothing written
	EXPECT_EQ (writer->getDepth (), 1);
	EXPECT_EQ (writer->endElement ("root"), kResultOk);
	EXPECT_EQ (writer->endElement ("root"), kResultFalse);
	EXPECT_EQ (bytesOf (*stream), "<root name=\"a&lt;b\" empty=\"\" price=\"5&dollar;\">\r\n"
	                              "\t<item/>\r\n"
	                              "\tone\r\n"
	                              "\ttwo\r\n"
	                              "\t<!-- note -->\r\n"
	                              "</root>\r\n");
}

TEST_F (WriterTest, EmptyAttributesLeftOutWithTheOption)
{
	// Replaces the whole option set, so escaping is off here; the values are empty and do not show
	// it.
	writer->setOptions (FXmlWriter::kSkipEmptyAttributes);
	const char* names[] = {"a", "b"};
	const char* values[] = {"", ""};
	writer->startElement ("x", 2, names, values, true);
	writer->startElement ("y", 2, names, values, false);
	EXPECT_EQ (bytesOf (*stream), "<x/>\r\n<y>\r\n");
}

TEST (FXmlWriter, FailsWithoutStreamAndOnShortWrites)
{
	auto* writer = new FXmlWriter;
	// Fails for lack of a stream. Being empty, the element is not pushed, so the depth of 1 below
	// comes from the second call alone.
	EXPECT_EQ (writer->startElement ("a", 0, nullptr, nullptr, true), kResultFalse);
	auto* full = new vdtest::OneWayStream ({}, 5);
	EXPECT_EQ (writer->setStream (static_cast<IBStream*> (full)), kResultOk);
	EXPECT_EQ (writer->startElement ("element", 0, nullptr, nullptr, false), kResultFalse);
	EXPECT_EQ (writer->getDepth (), 1); // the stack keeps what changed before the write
	full->release ();
	writer->release ();
}

TEST (FXmlWriter, CreatedByInterfaceIDAndCloned)
{
	FUnknown* created = ClassFactory::instance ()->createInstance (IXmlWriter::iid.toTUID ());
	ASSERT_NE (created, nullptr);
	IXmlWriter* face = nullptr;
	ASSERT_EQ (created->queryInterface (IXmlWriter::iid.toTUID (), (void**)&face), kResultOk);
	created->release ();
	auto* stream = new FMemoryStream;
	face->setStream (static_cast<IBStream*> (stream));
	const char* names[] = {"v"};
	// Shows that a writer made by ID escapes: without that option the byte would be written as it
	// is.
	const char* values[] = {"\xE9"};
	face->startElement ("a", 1, names, values, false);
	auto* writer = static_cast<FXmlWriter*> (face);
	FXmlWriter* copy = writer->clone ();
	// The copy took over the open element, so it can close what the original opened; both write to
	// the same stream.
	EXPECT_EQ (copy->endElement ("a"), kResultOk);
	EXPECT_EQ (bytesOf (*stream), "<a v=\"&#xe9;\">\r\n</a>\r\n");
	copy->release ();
	face->release ();
	stream->release ();
}

TEST (XmlStreamWriter, InlineValuesHeaderAndAttributes)
{
	auto* stream = new FMemoryStream;
	{
		XmlStreamWriter writer (stream);
		writer.startElement ("signature", false);
		for (const char* part : {"numerator", "denominator"})
		{
			// Set again in each round, because endElement with true switches it off before it
			// writes the line end.
			writer.inlineContent = true;
			writer.startElement (part, false);
			writer.writeInt (4);
			writer.endElement (part, true);
		}
		writer.endElement ("signature", false);
		writer.beginStartTag ("m");
		// 0.1 has no exact double. The expected text shows the nearest one to 50 significant
		// digits, of which the last is a zero that %g drops.
		writer.addAttributeDouble ("d", 0.1);
		writer.addAttributeSigned ("s", -3);
		// The largest 64-bit unsigned number; treated as signed it would come out as -1.
		writer.addAttributeUnsigned ("u", 18446744073709551615ull);
		writer.addAttributeText8 ("t", "$");
		writer.addAttributeText16 ("w", u"\"\u00E9");
		writer.endStartTag (true);
		writer.writeComment16 (u"\u00E9");
	}
	EXPECT_EQ (bytesOf (*stream), "<signature>\r\n"
	                              "\t<numerator>4</numerator>\r\n"
	                              "\t<denominator>4</denominator>\r\n"
	                              "</signature>\r\n"
	                              "<m d=\"0.1000000000000000055511151231257827021181583404541\" s=\"-3\" "
	                              "u=\"18446744073709551615\" t=\"&dollar;\" w=\"&quot;\xC3\xA9\"/>\r\n"
	                              "<!-- \xC3\xA9 -->\r\n");
	stream->release ();

	auto* headers = new FMemoryStream;
	{
		XmlStreamWriter writer (headers);
		writer.writeHeader (true);
		writer.beginStartTag ("x");
		writer.writeHeader (false); // appends to what the line holds
	}
	EXPECT_EQ (bytesOf (*headers), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<x<?xml version=\"1.0\"?>\r\n");
	headers->release ();
}

TEST (FXmlWriter, OutputIsWellFormedForXmllint)
{
	const std::string tool = vdtest::findXmllint ();
	if (tool.empty ())
		GTEST_SKIP () << "xmllint is not installed";
	vdtest::TempFolder folder;
	auto* stream = new FMemoryStream;
	{
		auto* writer = new FXmlWriter (stream, FXmlWriter::kEscapeAttributeValues);
		writer->writeLine ("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0);
		const char* names[] = {"text", "accent"};
		// XML itself predefines names just for the ampersand, the angle brackets and the two
		// quotes. A dollar sign or line feed would come out as an entity that needs a declaration,
		// so the values do without them; the bytes from 0x80 become numbers.
		const char* values[] = {"a<b & \"c\" 'd'", "\xE9\xA0"};
		writer->startElement ("root", 2, names, values, false);
		writer->startElement ("child", 2, names, values, true);
		writer->writeComment ("a comment");
		writer->endElement ("root");
		writer->release ();
	}
	// Binary mode keeps CR LF as written. The temporary file object closes at the end of the
	// statement, before xmllint reads the file.
	std::ofstream (folder.file ("w.xml"), std::ios::binary) << bytesOf (*stream);
	stream->release ();
	EXPECT_EQ (vdtest::runXmllint (tool, folder.file ("w.xml")), 0);
}

} // namespace
