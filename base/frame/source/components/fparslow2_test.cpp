/*
 * Runs FParslow2 over in-memory streams and compares what a recording handler logged, the error
 * text and the stream position with expected values. Fixture ties a recorder, a stream and a
 * parser together; the tests drop their own handler reference early, so the recorder then lives
 * only as long as the parser holds it. To act in mid-parse, a test sets actAt and action before
 * parse, and the recorder calls the action from inside the start tag callback.
 */
#include "components/fparslow2.h"

#include "core/classfactory.h"
#include "core/stringobject.h"
#include "storage/fmemorystream.h"

#include "vdtest/textstream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vdtest::streamOf;

// Records every event as text: "<a x=1>", "</a>", "[text]", "{comment}".
// A hook may act on the parser at a chosen start tag.
class XmlRecorder : public XmlHandler
{
public:
	void startElement (INewParslow* parser, const char* name, const char** attributes) override
	{
		log += "<" + std::string (name);
		// Expat passes names and values in turn and ends the list with a null name, hence the step
		// of 2.
		for (const char** a = attributes; a[0]; a += 2)
			log += " " + std::string (a[0]) + "=" + a[1];
		log += ">";
		// Runs after the tag is logged, so the log shows the tag even when the action stops or
		// suspends the parse.
		if (actAt == name && action)
			action (parser);
	}
	void endElement (INewParslow*, const char* name) override { log += "</" + std::string (name) + ">"; }
	void characterData (INewParslow*, const char* text, int32 length) override
	{
		log += "[" + std::string (text, (size_t)length) + "]";
		// Counts calls, not characters: one run of text may arrive in several.
		pieces++;
	}
	void comment (INewParslow*, const char* text) override { log += "{" + std::string (text) + "}"; }

	std::string log;
	int32 pieces = 0;
	std::string actAt;
	void (*action) (INewParslow*) = nullptr;
};

struct Fixture
{
	explicit Fixture (const std::string& text) : stream (streamOf (text)), parser (handler) {}
	~Fixture () { stream->release (); }

	// Must stay declared before parser: members are initialised in this order, and the parser's
	// constructor takes its own reference to the handler.
	XmlRecorder* handler = new XmlRecorder;
	FMemoryStream* stream;
	FParslow2 parser;

	std::string error ()
	{
		StringObject text;
		return parser.getErrorText (&text) ? std::string (text.text8 ()) : std::string ("(none)");
	}
};

TEST (FParslow2, DeliversElementsAttributesTextAndComments)
{
	Fixture f ("<?xml version=\"1.0\"?><a x=\"1\" y='&lt;2'>hi<!--c--><b/>&#x263A;</a>");
	f.handler->release (); // the parser holds its own reference
	ASSERT_TRUE (f.parser.parse (f.stream));
	// The XML declaration leaves no event, the empty element gives a start and an end, and U+263A
	// arrives as three UTF-8 bytes.
	EXPECT_EQ (f.handler->log, "<a x=1 y=<2>[hi]{c}<b></b>[\xE2\x98\xBA]</a>");
	EXPECT_EQ (f.error (), "(none)");
	EXPECT_EQ (f.parser.getErrorCode (), 0);
}

TEST (FParslow2, DataAfterTheDocumentStaysInTheStream)
{
	// The stream does not start at 0: the junk's index counts from where
	// parsing began.
	std::string text = "PREFIX<a>x</a>\n<b/>TAIL";
	Fixture f (text);
	f.handler->release ();
	f.stream->seek (6, IBStream::kSeekSet, nullptr);
	ASSERT_TRUE (f.parser.parse (f.stream));
	int64 position = -1;
	f.stream->tell (&position);
	// Parsing starts at 6 and reads 17 bytes, up to 23. The junk's index is 9, so the parser seeks
	// by 9 - 17 = -8, to 15.
	EXPECT_EQ (position, (int64)text.find ("<b/>"));
	EXPECT_EQ (f.error (), "(none)");
}

TEST (FParslow2, ErrorsCarryExpatsMessageAndLine)
{
	struct Case
	{
		const char* text;
		const char* expected;
	} cases[] = {
	    {"", "Xml Error: no element found \r\nLine: 1"},
	    {"<a>\n<b></a>", "Xml Error: mismatched tag \r\nLine: 2"},
	    {"<a>\n\n&bogus;</a>", "Xml Error: undefined entity \r\nLine: 3"},
	};
	for (const Case& c : cases)
	{
		Fixture f (c.text);
		f.handler->release ();
		EXPECT_FALSE (f.parser.parse (f.stream)) << c.text;
		EXPECT_EQ (f.error (), c.expected) << c.text;
	}
}

TEST (FParslow2, NewerExpatCodesHaveTexts)
{
	// Entity expansion beyond expat's amplification limit is one of the
	// codes above 40.
	std::string bomb = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
	const char* previous = "a";
	std::string names[] = {"b", "c", "d", "e", "f", "g", "h"};
	for (const std::string& name : names)
	{
		bomb += "<!ENTITY " + name + " \"";
		// Each of the seven levels refers 20 times to the one before, so h would expand to 20^7
		// copies of a.
		for (int i = 0; i < 20; i++)
			bomb += std::string ("&") + previous + ";";
		bomb += "\">";
		// The pointer stays valid because the loop refers to the strings in names; iterating over
		// copies would leave it dangling.
		previous = name.c_str ();
	}
	bomb += "]><d>&h;</d>";
	Fixture f (bomb);
	f.handler->release ();
	EXPECT_FALSE (f.parser.parse (f.stream));
	EXPECT_GT (f.parser.getErrorCode (), 40);
	std::string text = f.error ();
	EXPECT_EQ (text.rfind ("Xml Error: ", 0), 0u) << text;
	// formatErrorText writes "unknown error" when expat has no message for a code.
	EXPECT_EQ (text.find ("unknown"), std::string::npos) << text;
}

TEST (FParslow2, LongTextArrivesInPieces)
{
	std::string text = "<a>" + std::string (100000, 'x') + "</a>";
	Fixture f (text);
	f.handler->release ();
	ASSERT_TRUE (f.parser.parse (f.stream));
	EXPECT_GT (f.handler->pieces, 1);
	// The tags take 7 characters and each piece adds two brackets: 4 pieces would give 100015.
	EXPECT_EQ (f.handler->log.size (), 100000 + 2 * f.handler->pieces + 7);
}

TEST (FParslow2, SuspendAndResume)
{
	Fixture f ("<a><b/><c/></a>");
	f.handler->release ();
	f.handler->actAt = "b";
	f.handler->action = [] (INewParslow* parser) { parser->suspend (); };
	// True here means suspended, not finished; parse answers the same for both.
	ASSERT_TRUE (f.parser.parse (f.stream));
	// Expat finishes the empty-element tag it stands in.
	EXPECT_EQ (f.handler->log, "<a><b></b>");
	// Encoding changes are refused while suspended.
	EXPECT_FALSE (f.parser.setEncoding ("UTF-8"));
	f.handler->action = nullptr;
	// All 15 bytes were buffered before the suspend. Resume parses the rest of them, then
	// readPieces hands over the empty final piece.
	ASSERT_TRUE (f.parser.resume (f.stream));
	EXPECT_EQ (f.handler->log, "<a><b></b><c></c></a>");
	// Not suspended any more.
	EXPECT_FALSE (f.parser.resume (f.stream));
	EXPECT_EQ (f.error ().rfind ("Xml Error: parser not suspended", 0), 0u);
}

TEST (FParslow2, StopEndsTheParseForGood)
{
	Fixture f ("<a>\n<b/><c/></a>");
	f.handler->release ();
	f.handler->actAt = "b";
	f.handler->action = [] (INewParslow* parser) { parser->stop (); };
	EXPECT_FALSE (f.parser.parse (f.stream));
	EXPECT_EQ (f.handler->log, "<a>[\n]<b></b>");
	EXPECT_EQ (f.parser.getErrorCode (), FParslow2::kParsingAborted);
	EXPECT_EQ (f.parser.getErrorLine (), 1); // one less for a stop
	// Stopping a finished parser records expat's error.
	EXPECT_FALSE (f.parser.stop ());
	EXPECT_EQ (f.error ().rfind ("Xml Error: parsing finished", 0), 0u);
	// A reset makes it usable again.
	ASSERT_TRUE (f.parser.reset (nullptr));
	f.handler->log.clear ();
	f.handler->action = nullptr;
	// Reset leaves the stream where reading stopped, at its end; without the rewind parse would
	// find no element.
	f.stream->rewind ();
	EXPECT_TRUE (f.parser.parse (f.stream));
	EXPECT_EQ (f.handler->log, "<a>[\n]<b></b><c></c></a>");
}

TEST (FParslow2, EncodingIsRefusedWhileParsing)
{
	Fixture f ("<a><b/></a>");
	f.handler->release ();
	f.handler->actAt = "b";
	// Static because action is a plain function pointer, so the lambda cannot capture. It starts
	// true, so an action that never ran would fail the check.
	static bool answer = true;
	f.handler->action = [] (INewParslow* parser) { answer = parser->setEncoding ("ISO-8859-1"); };
	ASSERT_TRUE (f.parser.parse (f.stream));
	EXPECT_FALSE (answer);

	// Before a parse, the given encoding overrides the declaration.
	FMemoryStream* latin = streamOf ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE9</a>");
	auto* handler = new XmlRecorder;
	FParslow2 parser (handler);
	EXPECT_TRUE (parser.setEncoding ("ISO-8859-1"));
	EXPECT_TRUE (parser.parse (latin));
	// A lone E9 byte is malformed UTF-8, so the declared encoding would fail; read as ISO-8859-1
	// it becomes C3 A9.
	EXPECT_EQ (handler->log, "<a>[\xC3\xA9]</a>");
	handler->release ();
	latin->release ();
}

TEST (FParslow2, CloneContinuesTheParseAndCreatedByInterfaceID)
{
	Fixture f ("<a><b/><c/></a>");
	f.handler->release ();
	f.handler->actAt = "b";
	f.handler->action = [] (INewParslow* parser) { parser->suspend (); };
	ASSERT_TRUE (f.parser.parse (f.stream));
	f.handler->action = nullptr;
	FParslow2* copy = f.parser.clone ();
	// The copy makes itself expat's user data before resuming, and its events reach the same
	// recorder through its own reference.
	ASSERT_TRUE (copy->resume (f.stream));
	EXPECT_EQ (f.handler->log, "<a><b></b><c></c></a>");
	copy->release ();

	FUnknown* created = ClassFactory::instance ()->createInstance (INewParslow::iid.toTUID ());
	ASSERT_NE (created, nullptr);
	// The cast fits because creation by this ID hands out the INewParslow base; creation by class
	// name hands out the FObject base instead.
	auto* parser = static_cast<INewParslow*> (created);
	FMemoryStream* stream = streamOf ("<x/>");
	EXPECT_TRUE (parser->parse (stream)); // no handler: parsed all the same
	stream->release ();
	parser->release ();
}

TEST (XmlHandler, StackOwnsItsObjects)
{
	XmlHandler handler;
	auto* first = new CmObject;
	auto* second = new CmObject;
	// Push takes over the first reference; this second one keeps the object alive after its pop,
	// so the last line can check the count.
	first->addRef ();
	handler.push (first);
	handler.push (second);
	EXPECT_EQ (handler.top (), second);
	EXPECT_TRUE (handler.pop ());
	EXPECT_EQ (handler.top (), first);
	EXPECT_TRUE (handler.pop ());
	EXPECT_FALSE (handler.pop ());
	EXPECT_EQ (first->release (), 0u); // the stack released its reference
}

} // namespace
