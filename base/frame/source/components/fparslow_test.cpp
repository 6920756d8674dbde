/*
 * Feeds small XML documents to FParslow and compares what comes back with expected text, error
 * codes and line numbers. Recording subclasses and a handler turn each parser callback into a
 * piece of a log string, so the order of events is checked along with their content. One shared
 * table of documents is run twice, from a whole stream and from a stream that gives short reads.
 * Further tests cover size limits, nested parses, text decoding and the FPlugParslow component,
 * which is driven through a handler object.
 */
#include "components/fparslow.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include "vdtest/textstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vdtest::streamOf;

// Records every event as text: "<a x=1>" "<b/>" "[text]" "[]" (end of a run)
// "</a>" "{comment}" ("{comment~}" for a piece that is not the last).
class ParseRecorder : public FParslow
{
public:
	// The base starts without a stream and gets it through setStream. The local reference is given
	// up right after, so from then on the parser's hold on the stream keeps it alive until parse
	// runs.
	explicit ParseRecorder (const std::string& text, int32 parserOptions = 0) : FParslow (nullptr, true)
	{
		FMemoryStream* stream = streamOf (text);
		setStream (stream);
		stream->release ();
		options = parserOptions;
	}
	ParseRecorder (FStream* stream, int32 parserOptions) : FParslow (stream, true) { options = parserOptions; }

	bool startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context) override
	{
		log += "<";
		log += name;
		for (int32 i = 0; i < attributes.size (); i++)
		{
			auto* attribute = static_cast<FXmlAttribute*> (attributes.at (i));
			log += " ";
			log += attribute->name.text8 ();
			log += "=";
			// A wide value is logged as a fixed mark, because the log is 8-bit text and text8 ()
			// is meant for narrow values here.
			log += attribute->value.isWide () ? "(wide)" : attribute->value.text8 ();
		}
		log += isEmpty ? "/>" : ">";
		// Returning false makes parse fail with kUnexpectedTag, which RefusedElementsAndErrorTexts
		// relies on.
		return acceptElement;
	}
	bool endElement (const char8* name, void* context) override
	{
		log += "</" + std::string (name) + ">";
		return true;
	}
	void characters (const char8* text, int32 length, void* context) override
	{
		// The length decides how much is taken, not a terminator. A call with length 0 therefore
		// logs "[]", the mark for the end of a text run.
		log += "[" + std::string (text, (size_t)length) + "]";
	}
	void comment (const char8* text, void* context, bool isLast) override
	{
		log += "{" + std::string (text) + (isLast ? "}" : "~}");
	}

	std::string log;
	bool acceptElement = true;
};

// One row of the shared table: a document with its options, and the error code and event log it
// must give.
struct ParseCase
{
	const char* name;
	std::string input;
	int32 options;
	// 0 means parse must return true; another value means it must return false and leave this code
	// in parser.error. 3 is the code whose text is "Unexpected end of file!".
	int32 error;
	std::string log;
};

// Shared by the whole-stream and the piecewise test, so both are held to the same expectations.
// The list is built on the first call and handed out by reference.
const std::vector<ParseCase>& smallDocuments ()
{
	// Reading a row: in "<a>x<b/>y</a>" text begins with x, so the run goes on to </a> and gives
	// "[x<b/>y]" and then "[]". Input that stops inside text, as "<a>text" does, gives "[text]"
	// without the closing "[]". A row with an error still lists the events delivered before the
	// parser stopped. The row with a zero byte passes its length, 9, since a plain literal would
	// be cut at the zero.
	static const std::vector<ParseCase> cases = {
	    {"markup inside text is text up to the element's own end tag", "<a>x<b/>y</a>", 0, 0, "<a>[x<b/>y][]</a>"},
	    {"unclosed elements at the end are accepted", "<a><b>", 0, 0, "<a><b>"},
	    {"end inside text", "<a>text", 0, 3, "<a>[text]"},
	    {"end inside a comment", "<a><!-- open", 0, 3, "<a>"},
	    {"end inside CDATA", "<a><![CDATA[ x", 0, 3, "<a>"},
	    {"end inside a doctype", "<!DOCTYPE a [ <!ENTITY x \"y\"> ", 0, 3, ""},
	    {"leading blanks dropped, trailing kept", "<a>   x y  </a>", 0, 0, "<a>[x y  ][]</a>"},
	    {"blanks are text with the option", "<a> x</a>", FParslow::kParslowWhitespaceIsText, 0, "<a>[ x][]</a>"},
	    {"line break inside the declaration", "<?xml version=\"1.0\"\nencoding=\"utf-8\"?><a/>", 0, 1, ""},
	    {"blanks around = and single quotes", "<a x = 'v' y=\"w\"/>", 0, 0, "<a x=v y=w/>"},
	    {"references in attribute values",
	     "<a v=\"&lt;&#65;&#x42;&unknown;&amp\"/>", 0, 0, "<a v=<AB&unknown;&amp/>"},
	    {"character references above 255 decode to UTF-8",
	     "<a v=\"&#256;&#x263A;&#x1F600;\"/>", 0, 0, "<a v=\xC4\x80\xE2\x98\xBA\xF0\x9F\x98\x80/>"},
	    {"references to nothing stay", "<a v=\"&#0;&#xD800;&#x110000;&#99999999999;\"/>", 0, 0,
	     "<a v=&#0;&#xD800;&#x110000;&#99999999999;/>"},
	    {"the system's own entities", "<a v=\"&dollar;&circ;&grave;&nl;&cr;\"/>", 0, 0, "<a v=$^`\n\r/>"},
	    {"an end tag closes by the open name's length", "<a></ab>", 0, 0, "<a></a>"},
	    {"a mismatched end tag", "<a></b>", 0, 1, "<a>"},
	    {"an end tag with nothing open", "</a>", 0, 1, ""},
	    {"a blank inside an end tag", "<a></a >", 0, 1, "<a>"},
	    {"comments delivered with hyphens and <", "<a><!-- x - y < z --></a>", FParslow::kParslowDeliverComments, 0,
	     "<a>{ x - y < z }</a>"},
	    {"nested comments", "<!-- a <!-- b --> c --><x/>", FParslow::kParslowDeliverComments, 0, "{ a  b  c }<x/>"},
	    {"nested comments split", "<!-- a <!-- b --><x/>",
	     FParslow::kParslowDeliverComments | FParslow::kParslowSplitNestedComments, 0, "{ a }{ b }<x/>"},
	    {"comments skipped without the option", "<!-- a <!-- b --> c --><x/>", 0, 0, "<x/>"},
	    {"CDATA and doctype are dropped", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a><![CDATA[<x>]]></a>", 0, 0,
	     "<a></a>"},
	    {"an unchecked <! opener", "<!x>", 0, 1, ""},
	    {"a bad in-tag token", "<a / >", 0, 1, ""},
	    {"an attribute without a quote", "<a x=y>", 0, 1, ""},
	    {"stop after the root", "<a/><b/>", FParslow::kParslowStopAfterRoot, 0, "<a/><b/>"},
	    {"stop after the root with content", "<a></a><b/>", FParslow::kParslowStopAfterRoot, 0, "<a></a>"},
	    {"Latin-1 column", "<a v=\"&eacute;\"/>", FParslow::kParslowLatin1Entities, 0, "<a v=\xE9/>"},
	    {"Mac OS Roman column", "<a v=\"&eacute;&curren;\"/>", 0, 0, "<a v=\x8E\xDB/>"},
	    {"high bytes become wide text with the option", "<a v=\"&#xE9;\"/>", FParslow::kParslowWideHighValues, 0,
	     "<a v=(wide)/>"},
	    {"line breaks and blanks inside tags", "<a\r\n x='1'\n\r\t/>\r\n<b\ty = \"2\"\r>\n</b\n>", 0, 1, "<a x=1/><b y=2>"},
	    {"an attribute name runs to the =", "<a x y=\"1\"/>", 0, 1, ""},
	    {"a slash not closing the tag", "<a x=\"1\"/ >", 0, 1, ""},
	    {"an empty element name", "<>t</>", 0, 0, "<>[t][]</>"},
	    {"a zero byte ends the input", std::string ("<a/>\0<b/>", 9), 0, 0, "<a/>"},
	    {"backslash escapes", "<a x=\"1\\\"2\"/>", FParslow::kParslowBackslashEscapes, 0, "<a x=1\\\"2/>"},
	};
	return cases;
}

TEST (FParslow, EventsAndErrorsOfSmallDocuments)
{
	for (const ParseCase& c : smallDocuments ())
	{
		SCOPED_TRACE (c.name);
		ParseRecorder parser (c.input, c.options);
		// The return value and the error code must agree: true exactly when the row expects 0.
		EXPECT_EQ (parser.parse (nullptr), c.error == 0);
		EXPECT_EQ (parser.error, c.error);
		EXPECT_EQ (parser.log, c.log);
	}
}

// Hands out at most a few bytes per read, so that every tag, attribute and
// line break meets the end of the parser's read buffer somewhere.
class PiecewiseStream : public FMemoryStream
{
public:
	// Writing leaves the stream position at the end, so it is rewound; otherwise the first read
	// would find nothing.
	PiecewiseStream (const std::string& text, int64 piece) : piece (piece)
	{
		writeRaw (text.data (), (int64)text.size ());
		rewind ();
	}
	// A request for 100 bytes with a piece of 3 returns 3. The parser must ask again after a short
	// count instead of taking it for the end of the input.
	int64 readRaw (void* buffer, int64 size) override { return FMemoryStream::readRaw (buffer, std::min (size, piece)); }

	int64 piece;
};

TEST (FParslow, SmallDocumentsReadAlikeInAnyPieces)
{
	for (const ParseCase& c : smallDocuments ())
		for (int64 piece : {1, 2, 3, 5, 8})
		{
			// The piece size is part of the trace, since a row may fail at one size and pass at
			// the others.
			SCOPED_TRACE (std::string (c.name) + ", pieces of " + std::to_string (piece));
			auto* stream = new PiecewiseStream (c.input, piece);
			ParseRecorder parser (stream, c.options);
			stream->release ();
			EXPECT_EQ (parser.parse (nullptr), c.error == 0);
			EXPECT_EQ (parser.error, c.error);
			EXPECT_EQ (parser.log, c.log);
			// The table has no column for the line number and the count of open elements, so a
			// second parser reads the same input in one go and serves as the reference. Its own
			// result is not checked here, as the test above does that.
			ParseRecorder whole (c.input, c.options);
			whole.parse (nullptr);
			EXPECT_EQ (parser.line, whole.line);
			EXPECT_EQ (parser.countOpenElements (), whole.countOpenElements ());
		}
}

// Pins the longest accepted attribute name at 47 characters and the longest value at 2047. One
// more character ends the parse with error 1 instead of cutting the text.
TEST (FParslow, AttributeLimits)
{
	const std::string name47 (47, 'n'), name48 (48, 'n');
	const std::string value2047 (2047, 'v'), value2048 (2048, 'v');
	struct
	{
		std::string input;
		bool ok;
	} cases[] = {
	    {"<a " + name47 + "=\"x\"/>", true},
	    {"<a " + name48 + "=\"x\"/>", false},
	    {"<a x=\"" + value2047 + "\"/>", true},
	    {"<a x=\"" + value2048 + "\"/>", false},
	};
	for (auto& c : cases)
	{
		// The input's length tells the four cases apart: 56 and 57 for the names, 2056 and 2057
		// for the values.
		SCOPED_TRACE (c.input.size ());
		ParseRecorder parser (c.input);
		EXPECT_EQ (parser.parse (nullptr), c.ok);
		EXPECT_EQ (parser.error, c.ok ? 0 : 1);
	}
}

TEST (FParslow, DeclarationEncodingAndLineNumbers)
{
	ParseRecorder utf8 ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a/>");
	EXPECT_TRUE (utf8.parse (nullptr));
	// The encoding name is compared with regard to case: "utf-8" selects code page 65001, while
	// "UTF-8" below parses as well but leaves 0.
	EXPECT_EQ (utf8.codePage, 65001);

	ParseRecorder upper ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
	EXPECT_TRUE (upper.parse (nullptr));
	EXPECT_EQ (upper.codePage, 0);

	// CR LF, LF CR, lone CR and lone LF each count once; line breaks inside
	// text do not count.
	ParseRecorder lines ("<a>\r\n<b/>\n\r<c/>\r<d/>\n<e>x\ny</e></a>  </a>");
	// The last </a> has nothing open, so the parse stops there and the line can be read. Four line
	// breaks lie outside text, which takes the count from 1 to 5; the one between x and y adds
	// nothing.
	EXPECT_FALSE (lines.parse (nullptr));
	String text;
	lines.getLineText (text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"Line 5");
	EXPECT_EQ (std::u16string (lines.getErrorText ()), u"Xml data malformed!");
}

TEST (FParslow, RefusedElementsAndErrorTexts)
{
	ParseRecorder parser ("<a><b/></a>");
	parser.acceptElement = false;
	EXPECT_FALSE (parser.parse (nullptr));
	EXPECT_EQ (parser.error, FParslow::kUnexpectedTag);
	EXPECT_EQ (std::u16string (parser.getErrorText ()), u"Unexpected tag or invalid attributes!");
	// The code is set by hand to reach a text without needing a document that causes the error.
	parser.error = 3;
	EXPECT_EQ (std::u16string (parser.getErrorText ()), u"Unexpected end of file!");
	parser.error = 9;
	// An unknown code gives an empty text, not null; building the string from null would be
	// undefined.
	EXPECT_EQ (std::u16string (parser.getErrorText ()), u"");
}

// A reader that parses each element's content in a nested loop, the way the
// attribute reader does, and skips elements named "skip".
class NestingReader : public FParslow
{
public:
	explicit NestingReader (FStream* stream) : FParslow (stream, true) {}

	bool startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context) override
	{
		// The sign shows whether a context arrived: "+" for a pointer, "-" for null, which is what
		// elements inside a skipped one get.
		log += std::string (context ? "+" : "-") + name;
		// An empty element has no content to parse. While skipping, the parser itself runs through
		// the content, so a nested parse here would take that content away from it.
		if (isEmpty || skipping)
			return true;
		if (std::strcmp (name, "skip") == 0)
		{
			skipElement ();
			return true;
		}
		// Just the address matters: it is the non-null context that the children of this element
		// see.
		int marker = 0;
		// Returns once this element's end tag is consumed, so the "/" entry follows the last
		// child. A failure is passed up as this element's own refusal and so ends the outer parses
		// too.
		bool ok = parse (&marker);
		log += "/" + std::string (name);
		return ok;
	}
	void characters (const char8* text, int32 length, void* context) override { log += std::string (text, (size_t)length); }

	std::string log;
};

TEST (FParslow, NestedParsesAndSkipping)
{
	FMemoryStream* stream = streamOf ("<r><a><b/>t</a><skip><c>u</c></skip><d/></r>");
	NestingReader reader (stream);
	stream->release ();
	int top = 0;
	EXPECT_TRUE (reader.parse (&top));
	// r, a, b, skip and d are seen with a context. c lies inside skip and is logged with "-", and
	// its text u does not reach characters () at all.
	EXPECT_EQ (reader.log, "+r+a+bt/a+skip-c+d/r");
}

TEST (FParslow, LongTextAndCommentsComeInPieces)
{
	// A text longer than the token buffer reaches the element's end exactly.
	const std::string body (10000, 'x');
	ParseRecorder parser ("<a>" + body + "</a>");
	EXPECT_TRUE (parser.parse (nullptr));
	std::string joined;
	// Collects just the x's, so the test does not depend on where the text is cut into pieces,
	// only on nothing being lost or doubled.
	for (size_t i = 0; i < parser.log.size (); i++)
		if (parser.log[i] == 'x')
			joined += 'x';
	EXPECT_EQ (joined, body);

	ParseRecorder comments ("<!--" + std::string (5000, 'c') + "--><a/>", FParslow::kParslowDeliverComments);
	EXPECT_TRUE (comments.parse (nullptr));
	// 5000 characters arrive as 4094 and 906. The "~" shows that the first piece was announced as
	// not the last.
	EXPECT_EQ (comments.log, "{" + std::string (4094, 'c') + "~}{" + std::string (906, 'c') + "}<a/>");
}

TEST (FParslow, DecodeText)
{
	const std::string text = "  x &amp; y\r\n   z";
	char8 out[64];
	int32 n = FParslow::decodeText (3, out, text.data (), (int32)text.size ());
	// The result is the number of bytes written, and the string is built from that count. With 3
	// the reference is decoded and the line break with the blanks after it becomes one blank; with
	// 0 below the reference stays and CR LF becomes a single \n. Leading blanks go in both.
	EXPECT_EQ (std::string (out, (size_t)n), "x & y z");
	n = FParslow::decodeText (0, out, text.data (), (int32)text.size ());
	EXPECT_EQ (std::string (out, (size_t)n), "x &amp; y\nz");
	const std::string wide = "&#x20AC;&#8364;";
	n = FParslow::decodeText (2, out, wide.data (), (int32)wide.size ());
	// 0x20AC and 8364 are the same number, so the hexadecimal and the decimal form must give the
	// same three UTF-8 bytes.
	EXPECT_EQ (std::string (out, (size_t)n), "\xE2\x82\xAC\xE2\x82\xAC");
	const std::string tail = "a &b c&";
	n = FParslow::decodeText (2, out, tail.data (), (int32)tail.size ());
	EXPECT_EQ (std::string (out, (size_t)n), "a &b c");
}

// Characters above 255 written as references by other programs read back as
// those characters, in attribute values and in attribute documents.
TEST (FParslow, WideCharacterReferences)
{
	class Values : public FParslow
	{
	public:
		Values () : FParslow (nullptr, true) {}
		bool startElement (const char8*, CmArray& attributes, bool, void*) override
		{
			// The value is kept in a member so it can be examined after parse has returned. Index
			// 0 is read without a check, so this class suits only documents whose elements have an
			// attribute.
			value = static_cast<FXmlAttribute*> (attributes.at (0))->value;
			return true;
		}
		String value;
	} parser;
	FMemoryStream* stream = streamOf ("<a v=\"\xC3\xA9&#x263A;\"/>");
	parser.setStream (stream);
	stream->release ();
	parser.options = FParslow::kParslowWideHighValues;
	ASSERT_TRUE (parser.parse (nullptr));
	ASSERT_TRUE (parser.value.isWide ());
	EXPECT_EQ (std::u16string (parser.value.text16 ()), u"\u00E9\u263A"); // the raw byte is UTF-8 there

	const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Test>\r"
	                             "   <string name=\"w\" value=\"x&#x263A;&#8364;\" wide=\"true\"/>\r</Test>\r";
	FMemoryStream* input = streamOf (document);
	FAttributes set;
	FXmlArchive archive (input, FXmlArchive::kRead);
	EXPECT_TRUE (archive.readSet ("Test", set));
	input->release ();
	const char16* text = set.getValueText16 ("w");
	// An assertion that stops the test, because the next line builds a string from the pointer.
	ASSERT_NE (text, nullptr);
	EXPECT_EQ (std::u16string (text), u"x\u263A\u20AC");
}

// ---- the component face ----

class HandlerLog : public IXmlContentHandler
{
public:
	bool startElement (IParslow2* parser, const char* name, int32 count, const char** names, const char** values,
	                   bool isEmpty, void* context) override
	{
		log += "<" + std::string (name) + ":" + std::to_string (count) + ">";
		// The handler still returns true below, so it is the abort call alone that ends the parse.
		if (std::strcmp (name, "stop") == 0)
			parser->abort (1);
		return true;
	}
	bool endElement (IParslow2* parser, const char* name, void* context) override
	{
		log += "</" + std::string (name) + ">";
		return true;
	}
	void characters (IParslow2* parser, const char* text, int32 length, void* context) override {}

	std::string log;
};

TEST (FPlugParslow, CreatedByInterfaceIDAndDrivenThroughTheHandler)
{
	for (const FUID* id : {&IParslow::iid, &IParslow2::iid})
	{
		FUnknown* created = ClassFactory::instance ()->createInstance (id->toTUID ());
		ASSERT_NE (created, nullptr);
		IParslow2* parser = nullptr;
		// The query gives a reference of its own, so the one from createInstance can be released
		// while the parser stays in use.
		ASSERT_EQ (created->queryInterface (IParslow2::iid.toTUID (), (void**)&parser), kResultOk);
		created->release ();

		HandlerLog handler;
		EXPECT_EQ (parser->parse (nullptr), 5); // no handler yet
		// The missing stream is refused, yet the handler is kept from this call, which is why the
		// next one returns 1.
		EXPECT_EQ (parser->open (nullptr, &handler), kInvalidArgument);
		EXPECT_EQ (parser->open (nullptr, &handler), 1); // the handler is set already
		parser->release ();
	}

	FMemoryStream* stream = streamOf ("<a x=\"1\"><b/></a><c/>");
	auto* parser = new FPlugParslow;
	HandlerLog handler;
	ASSERT_EQ (parser->open (static_cast<IBStream*> (stream), &handler), kResultOk);
	stream->release ();
	parser->setStopAfterRoot ();
	EXPECT_EQ (parser->parse (nullptr), kResultOk);
	// b is empty and so has no end event, and c does not appear because the parse stops behind
	// </a>.
	EXPECT_EQ (handler.log, "<a:1><b:0></a>");
	// The stream is put back behind what was consumed.
	parser->syncStreamPosition ();
	// The start tag of a takes 9 bytes, <b/> 4 and </a> 4, so the position is 17, at the start of
	// <c/>. Without the sync the stream would stand wherever the parser's buffered reading had
	// left it.
	EXPECT_EQ (stream->tell (), 17);
	// Comes last: the test gave up its own reference to the stream after open, so tell () above
	// depends on the parser's.
	parser->release ();
}

TEST (FPlugParslow, AbortAndAttributeCountLimit)
{
	std::string many = "<a";
	// Builds 51 attributes with distinct names, a0 to a50. That is more than the component
	// accepts, and the element fails before the handler hears of it, hence the empty log.
	for (int i = 0; i < 51; i++)
		many += " a" + std::to_string (i) + "=\"v\"";
	many += "/>";
	struct
	{
		std::string input;
		int32 error;
		std::string log;
	} cases[] = {
	    {many, FParslow::kUnexpectedTag, ""},
	    {"<r><stop/><after/></r>", FParslow::kUnexpectedTag, "<r:0><stop:0>"},
	};
	for (auto& c : cases)
	{
		auto* parser = new FPlugParslow;
		FMemoryStream* stream = streamOf (c.input);
		HandlerLog handler;
		parser->open (static_cast<IBStream*> (stream), &handler);
		stream->release ();
		// The component reports a plain kResultFalse; the cause has to be read from its error
		// member.
		EXPECT_EQ (parser->parse (nullptr), kResultFalse);
		EXPECT_EQ (parser->error, c.error);
		EXPECT_EQ (handler.log, c.log);
		parser->release ();
	}
}

} // namespace

// Attribute values are taken from the read buffer in runs: a value that
// starts, ends or has its quote at any place around the buffer's end reads
// the same, a quote of the other kind is part of the value, and a zero byte
// inside a value is an error wherever it lies.
TEST (FParslow, AttributeValuesAcrossTheReadBuffer)
{
	// 1500 + 1 + 400 = 1901 characters, below the limit of 2047, so a failure cannot come from the
	// length. The apostrophe must not end a value opened with a double quote.
	const std::string value = std::string (1500, 'v') + "'" + std::string (400, 'w');
	// The value starts 9 bytes after the padding's length. 4087 puts its first character at offset
	// 4096, and 2186 puts its closing quote there; the neighbours fall just before and after.
	for (int32 padding : {4070, 4080, 4085, 4086, 4087, 4090, 4094, 2185, 2186, 2187})
	{
		SCOPED_TRACE (padding);
		const std::string head = "<a>" + std::string ((size_t)padding, ' ');
		ParseRecorder parser (head + "<b x=\"" + value + "\" y='1'/></a>");
		EXPECT_TRUE (parser.parse (nullptr)) << parser.error;
		EXPECT_TRUE (parser.log == "<a><b x=" + value + " y=1/></a>") << parser.log.substr (0, 40);

		std::string broken = head + "<b x=\"" + value + "\"/></a>";
		// The value begins 6 bytes behind head, after <b x=", so the zero replaces its character
		// 1000, well inside the run of v's.
		broken[head.size () + 6 + 1000] = 0;
		ParseRecorder zero (broken);
		EXPECT_FALSE (zero.parse (nullptr));
		EXPECT_EQ (zero.error, 1);
	}
}
