// The parser plug-in loaded by the stand-in host and driven as a script
// drives it: its nine handlers, the two list shapes, property references and
// the stream parse in idle steps.
#include "xtras/parslow/xtra.h"
#include "xtras/testhost/testhost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace moa;
using testhost::Host;
using testhost::Library;

namespace {

// Handler numbers as the host passes them with a call. The values follow from position, 0 for kNew
// up to 8 for kParseByteArray, so an entry put in the middle would shift the later ones and make
// the tests call the wrong handlers.
enum : MoaLong
{
	kNew = 0,
	kParseString,
	kParseURL,
	kDoneParsing,
	kIgnoreWhitespace,
	kGetError,
	kMakeList,
	kMakePropList,
	kParseByteArray,
};

// Gives each test its own host, loaded library and plug-in object. The fixture owns one reference
// on object and one on script, and TearDown turns every leftover block, stream, client or value
// into a failure, so a test must release what it makes.
struct Instance : ::testing::Test
{
	// Declared before library, so it is destroyed after it: members go in reverse order.
	Host host;
	Library library;
	IMoaUnknown* object = nullptr;
	IMoaMmXScript* script = nullptr;

	// An ASSERT that fails returns at once and leaves the later pointers null. The test body is
	// then skipped but TearDown still runs, which is why it checks both pointers.
	void SetUp () override
	{
		std::string error;
		ASSERT_TRUE (library.load (PARSLOW_LIBRARY, &error)) << error;
		ASSERT_EQ (library.make (host, parslow::kClassId, &object), kNoErr);
		ASSERT_EQ (library.getInterface (object, ids::scriptInterface, reinterpret_cast<void**> (&script)), kNoErr);
	}
	void TearDown () override
	{
		// Null when set-up failed or when a test has already released the interface itself and
		// cleared the pointer.
		if (script)
			script->release ();
		if (object)
			object->release ();
		// The checks come after both releases, since a living instance would hold the library and
		// count in the host's totals. The unload comes last because the query before it needs the
		// library loaded.
		EXPECT_TRUE (library.canUnload ());
		EXPECT_EQ (host.serviceReferences (), 0);
		EXPECT_EQ (host.liveBlocks (), 0);
		EXPECT_EQ (host.registeredClients (), 0);
		EXPECT_EQ (host.openStreams (), 0);
		// Integers are passed to handlers without a release throughout the tests, and this still
		// has to be 0; strings, byte arrays and references have to be released by the test that
		// made them.
		EXPECT_EQ (host.liveValues (), 0);
		EXPECT_TRUE (library.unload ());
	}

	/** Calls a handler; the result described (and released). */
	std::string call (MoaLong handler, std::vector<MoaMmValue> args = {}, MoaError* code = nullptr)
	{
		MoaMmValue result;
		MoaError err = testhost::callHandler (script, handler, args, &result);
		// With a code pointer the caller judges the error; without one, any error fails the test
		// here, named by handler number.
		if (code)
			*code = err;
		else
			EXPECT_EQ (err, kNoErr) << handler;
		// The description is taken first, because the value is given up on the next line and the
		// returned text has to outlive it.
		std::string text = host.describe (result);
		host.release (result);
		return text;
	}
	std::string parse (const std::string& text)
	{
		// The string is released before the error is asked for, so neither the tree nor the error
		// text may depend on the caller's value. The answer is "<void>" after a parse without
		// error, else the quoted message.
		MoaMmValue s = host.string (text);
		call (kParseString, {s});
		host.release (s);
		return call (kGetError);
	}
	IMoaMmPropertyReference* reference ()
	{
		// The caller owns the reference and must release it. EXPECT does not stop the test, so a
		// failed query returns the null set here.
		IMoaMmPropertyReference* r = nullptr;
		EXPECT_EQ (library.getInterface (object, ids::propertyReference, reinterpret_cast<void**> (&r)), kNoErr);
		return r;
	}
	/** A property of a reference, described; the code to *code. */
	std::string property (IMoaMmPropertyReference* r, const char* name, std::vector<MoaMmValue> indices = {},
	                      MoaError* code = nullptr)
	{
		MoaMmValue out;
		// The size of the vector is the index count, so no indices means a plain property read.
		// Unlike call, a missing code pointer does not make an error fail here; it shows up in the
		// described value.
		MoaError err = r->getProperty (host.intern (name), static_cast<MoaLong> (indices.size ()), indices.data (), &out);
		if (code)
			*code = err;
		std::string text = host.describe (out);
		host.release (out);
		return text;
	}
};

TEST (ParslowLibrary, RegistersItsClassMessageTableAndEntries)
{
	// No instance is made in this test: registration has to work from the loaded library and a
	// host alone.
	Host host;
	Library library;
	std::string error;
	ASSERT_TRUE (library.load (PARSLOW_LIBRARY, &error)) << error;
	ASSERT_EQ (library.classes.size (), 1u);
	EXPECT_EQ (library.classes[0].interfaceCount, 5);
	ASSERT_EQ (library.registerAll (host), kNoErr);
	ASSERT_EQ (host.registry.size (), 4u);
	EXPECT_TRUE (sameID (host.registry[0].iid, ids::scriptInterface));
	EXPECT_TRUE (sameID (host.registry[1].iid, parslow::kParslowInterface));
	EXPECT_TRUE (sameID (host.registry[2].iid, ids::notificationClient));
	EXPECT_TRUE (sameID (host.registry[3].iid, ids::propertyReference));
	auto& dict = host.registry[0].dictionary;
	EXPECT_EQ (dict.at ("safeForShockwave"), (std::pair<MoaLong, std::string> (6, std::string (1, '\1'))));
	const std::string& table = dict.at ("msgTable").second;
	EXPECT_EQ (dict.at ("msgTable").first, 9);
	// Searching backwards from position 0 can match at the very start or not at all, so a result
	// of 0 means that the table begins with this text.
	EXPECT_EQ (table.rfind ("xtra Parslow -- version 11.5.0.r595\nnew object me\n-- Parslow Xtra --\nparseString object me, "
	                        "string data -- parses the buffer\n",
	                        0),
	           0u);
	EXPECT_TRUE (table.ends_with ("parseByteArray object me, ByteArray byteArrayXML -- parses the byteArray created from a "
	                              "XML file\n"));
	// Strictly less, so at most 873 characters, which leaves one byte of the room for a
	// terminating zero.
	EXPECT_LT (table.size (), parslow::kRegistrationRoom);
	EXPECT_EQ (host.liveBlocks (), 0);
	EXPECT_TRUE (library.unload ());
}

TEST_F (Instance, ParsesStringsAndTellsErrors)
{
	EXPECT_FALSE (library.canUnload ()) << "an instance is alive";
	EXPECT_EQ (call (kDoneParsing), "0");
	EXPECT_EQ (call (kMakeList), "[:]") << "before any parse";
	// Lines count from 1 and columns from 0. On the second line "<b>" takes columns 0 to 2 and
	// "</" columns 3 and 4, so the mismatched name starts at column 5.
	EXPECT_EQ (parse ("<a>\n<b></a>"), "\"mismatched tag at line 2, column 5\"");
	EXPECT_EQ (call (kDoneParsing), "1");
	EXPECT_EQ (call (kMakeList), "[:]");
	EXPECT_EQ (parse ("<a/>"), "<void>") << "no error leaves the result as the host set it";
	// A string is read as UTF-8 whatever its declaration names.
	EXPECT_EQ (parse ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>"), "<void>");
	// Read as ISO-8859-1, the two bytes C3 A9 would be two characters and come out as four bytes
	// of UTF-8. They come back unchanged, so the declared encoding was passed over.
	EXPECT_EQ (call (kMakePropList), "[#name: \"a\", #attributes: [:], #child: [], #chardata: \"\xc3\xa9\"]");
	// A number outside the handler table is no error: call would fail the test on any code but
	// kNoErr.
	EXPECT_EQ (call (42), "<void>");
	EXPECT_EQ (call (kNew), "<void>");
}

TEST_F (Instance, BuildsBothListShapes)
{
	EXPECT_EQ (parse ("<?pi data?><a x=\"1\">hi<b/></a>"), "<void>");
	// This shape starts at the root above the document element, so the processing instruction in
	// front of <a> is in it. Its keys are strings, and children stand under their own names among
	// the "!" entries.
	EXPECT_EQ (call (kMakeList),
	           "[\"ROOT OF XML DOCUMENT\": [\"!ATTRIBUTES\": [:], \"!PROCINST\": [\"NAME\": \"pi\", \"TEXT\": \"data\"], "
	           "\"a\": [\"!ATTRIBUTES\": [\"x\": \"1\"], \"!CHARDATA\": \"hi\", \"b\": [\"!ATTRIBUTES\": [:]]]]]");
	// This shape starts at the document element, so the leading instruction is absent. Keys are
	// symbols, and the text comes after the child list although "hi" precedes <b/> in the source.
	EXPECT_EQ (call (kMakePropList), "[#name: \"a\", #attributes: [#x: \"1\"], #child: [[#name: \"b\", #attributes: [:], "
	                                 "#child: []]], #chardata: \"hi\"]");
}

TEST_F (Instance, AttributeKeysStayRightPastTheNamesTheBuilderRemembers)
{
	// Ten names on the first element (more than the build keeps symbols for),
	// then the earliest and latest again, and names that share a prefix.
	std::string first = "<b";
	std::string expected = "[#name: \"a\", #attributes: [:], #child: [[#name: \"b\", #attributes: [";
	for (int i = 0; i < 10; i++)
	{
		first += " n" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
		// The first name takes no comma: i = 0 adds "#n0" and i = 1 adds ", #n1". Source and
		// expected text grow in the same loop so that they cannot drift apart.
		expected += (i ? ", #n" : "#n") + std::to_string (i) + ": \"" + std::to_string (i) + "\"";
	}
	// n9 and n0 are the last and first names of the element before. n is a prefix of n0, and n00
	// begins with it, so a lookup that compared part of a name would give one of them the wrong
	// symbol.
	expected += "], #child: []], [#name: \"c\", #attributes: [#n9: \"x\", #n0: \"y\", #n: \"z\", #n00: \"w\"], "
	            "#child: []]]]";
	// Taken before the parse and compared after the build, so a key or list that the builder fails
	// to release shows up as a higher count.
	const int before = host.liveValues ();
	EXPECT_EQ (parse ("<a>" + first + "/><c n9=\"x\" n0=\"y\" n=\"z\" n00=\"w\"/></a>"), "<void>");
	EXPECT_EQ (call (kMakePropList), expected);
	EXPECT_EQ (host.liveValues (), before);
}

TEST_F (Instance, IgnoreWhitespaceAppliesToTheNextParseAndTheBuilders)
{
	const std::string text = "<a> <b>x</b>\n</a>";
	parse (text);
	// The setting has not been touched yet, so this is the default: the blank between <a> and <b>
	// and the newline before </a> are left out.
	EXPECT_EQ (call (kMakePropList), "[#name: \"a\", #attributes: [:], #child: [[#name: \"b\", #attributes: [:], #child: "
	                                 "[], #chardata: \"x\"]]]");
	// An argument of 0 keeps whitespace. The text has to be parsed again for it to show.
	call (kIgnoreWhitespace, {host.integer (0)});
	parse (text);
	// Both whitespace runs now appear, each as its own entry in document order. The newline of the
	// source comes out as a carriage return.
	EXPECT_EQ (call (kMakeList), "[\"ROOT OF XML DOCUMENT\": [\"!ATTRIBUTES\": [:], \"a\": [\"!ATTRIBUTES\": [:], "
	                             "\"!CHARDATA\": \" \", \"b\": [\"!ATTRIBUTES\": [:], \"!CHARDATA\": \"x\"], "
	                             "\"!CHARDATA\": \"\r\"]]]");
	// Without an argument the handler turns ignoring on again. No parse follows, so the next list
	// comes from the same tree and the builder itself must leave the whitespace out.
	call (kIgnoreWhitespace);
	EXPECT_EQ (call (kMakeList), "[\"ROOT OF XML DOCUMENT\": [\"!ATTRIBUTES\": [:], \"a\": [\"!ATTRIBUTES\": [:], "
	                             "\"b\": [\"!ATTRIBUTES\": [:], \"!CHARDATA\": \"x\"]]]]");
}

TEST_F (Instance, ParsesByteArraysWithTheirDeclaredEncoding)
{
	// Byte A4 is the euro sign in ISO-8859-15 but the currency sign in ISO-8859-1. The expected E2
	// 82 AC is the euro sign in UTF-8, so the declaration was honoured and told apart from its
	// close relative.
	MoaMmValue bytes = host.byteArray ("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\xa4</a>");
	call (kParseByteArray, {bytes});
	host.release (bytes);
	EXPECT_EQ (call (kDoneParsing), "1");
	EXPECT_EQ (call (kMakePropList), "[#name: \"a\", #attributes: [:], #child: [], #chardata: \"\xe2\x82\xac\"]");

	// An empty array parses as an empty document.
	MoaMmValue empty = host.byteArray ("");
	call (kParseByteArray, {empty});
	host.release (empty);
	EXPECT_EQ (call (kGetError), "\"no element found at line 1, column 0\"");

	// A length the array cannot back is the host's failure: no document, not done.
	MoaMmValue lying = host.byteArray ("<a/>", 100);
	MoaError err = kNoErr;
	call (kParseByteArray, {lying}, &err);
	host.release (lying);
	EXPECT_EQ (err, testhost::kErrBounds);
	// The parse before had ended with "1". The refused call has to reset that, so that a script
	// does not take the older result for this one.
	EXPECT_EQ (call (kDoneParsing), "0");
	EXPECT_EQ (call (kMakeList), "[:]");

	call (kParseByteArray, {host.integer (3)}, &err);
	EXPECT_EQ (err, kErrBadParam);
}

TEST_F (Instance, AnswersNodePropertiesThroughReferences)
{
	// Taken while the instance has no document. It can be made all the same, and each property
	// read then answers kErrNoNode.
	IMoaMmPropertyReference* before = reference ();
	MoaError err = kNoErr;
	EXPECT_EQ (property (before, "name", {}, &err), "<void>");
	EXPECT_EQ (err, kErrNoNode);
	parse ("<doc k=\"v\" m=\"w\"><p>one</p><?t d?><q/></doc>");
	IMoaMmPropertyReference* root = reference ();
	EXPECT_EQ (property (root, "name"), "\"ROOT OF XML DOCUMENT\"");
	EXPECT_EQ (property (root, "type"), "#element");
	MoaLong count = 0;
	EXPECT_EQ (root->countOf (host.intern ("child"), &count), kNoErr);
	EXPECT_EQ (count, 1);

	MoaMmValue docValue;
	MoaMmValue one = host.integer (1);
	ASSERT_EQ (root->getProperty (host.intern ("child"), 1, &one, &docValue), kNoErr);
	// The pointer is borrowed from docValue and not released on its own; it stays usable until
	// docValue is released at the end of the test. The same holds for p and text below.
	IMoaMmPropertyReference* doc = host.referenceOf (docValue);
	ASSERT_NE (doc, nullptr);
	EXPECT_EQ (property (doc, "name"), "\"doc\"");
	EXPECT_EQ (property (doc, "attributeName", {host.integer (2)}), "\"m\"");
	MoaMmValue key = host.string ("k");
	MoaMmValue missing = host.string ("zz");
	EXPECT_EQ (property (doc, "attributeValue", {key}), "\"v\"");
	// An attribute that is not there gives void without an error, unlike an index outside the
	// range.
	EXPECT_EQ (property (doc, "attributeValue", {missing}, &err), "<void>");
	EXPECT_EQ (err, kNoErr);
	// Two indices are a range with both ends included, answered as a list: 1 to 2 gives both
	// attribute values.
	EXPECT_EQ (property (doc, "attributeValue", {host.integer (1), host.integer (2)}), "[\"v\", \"w\"]");
	EXPECT_EQ (property (doc, "child", {host.integer (1), host.integer (3)}), "[<ref>, <ref>, <ref>]");

	struct Refusal
	{
		const char* property;
		std::vector<MoaMmValue> indices;
		MoaError code;
	};
	// <doc> has three children and indices count from 1, so 0 and 4 lie just outside each end. The
	// other rows cover an index of the wrong type, a missing index, one too many and an unknown
	// name.
	const Refusal refusals[] = {
	    {"child", {host.integer (0)}, kErrIndexOutOfRange},
	    {"child", {host.integer (4)}, kErrIndexOutOfRange},
	    {"child", {key}, kErrIndexType},
	    {"child", {}, kErrIndexing},
	    {"name", {host.integer (1)}, kErrIndexing},
	    {"colour", {}, kErrUnknownProperty},
	};
	for (const Refusal& r : refusals)
	{
		property (doc, r.property, r.indices, &err);
		EXPECT_EQ (err, r.code) << r.property;
	}
	// For a known property the answer is the read-only code, not kNoErr, so a caller has to tell
	// the two error codes apart.
	EXPECT_EQ (doc->isKnownProperty (host.intern ("name"), &one), kErrPropertyReadOnly);
	EXPECT_EQ (doc->isKnownProperty (host.intern ("colour"), &one), kErrUnknownProperty);

	// A text node: its text; child counts 0; a processing instruction: target and data.
	MoaMmValue pValue;
	ASSERT_EQ (doc->itemAt (host.intern ("child"), 1, &one, &pValue), kNoErr);
	IMoaMmPropertyReference* p = host.referenceOf (pValue);
	MoaMmValue textValue;
	ASSERT_EQ (p->itemAt (host.intern ("child"), 1, &one, &textValue), kNoErr);
	IMoaMmPropertyReference* text = host.referenceOf (textValue);
	EXPECT_EQ (property (text, "text"), "\"one\"");
	EXPECT_EQ (property (text, "type"), "#text");
	EXPECT_EQ (text->countOf (host.intern ("child"), &count), kNoErr);
	EXPECT_EQ (count, 0);
	EXPECT_EQ (property (doc, "child", {host.integer (2)}).substr (0, 5), "<ref>");

	// makeSubList: the list shape from the node.
	MoaMmCallInfo info;
	info.selector = host.intern ("makeSubList");
	ASSERT_EQ (p->callMethod (&info), kNoErr);
	EXPECT_EQ (host.describe (info.result), "[\"p\": [\"!ATTRIBUTES\": [:], \"!CHARDATA\": \"one\"]]");
	host.release (info.result);
	info.selector = host.intern ("other");
	EXPECT_EQ (p->callMethod (&info), kErrUnknownMethod);

	// A reference taken before a new parse answers from the old document.
	parse ("<other/>");
	// The instance now holds the new document, so the old tree must be kept alive by the
	// references into it.
	EXPECT_EQ (property (doc, "name"), "\"doc\"");
	IMoaMmPropertyReference* fresh = reference ();
	EXPECT_EQ (property (fresh, "name"), "\"ROOT OF XML DOCUMENT\"");
	fresh->release ();

	// Releasing these values also ends doc, p and text. The references before and root came
	// straight from the interface query and need their own releases.
	for (MoaMmValue* v : {&docValue, &pValue, &textValue, &key, &missing})
		host.release (*v);
	before->release ();
	root->release ();
}

/** A file of the test's own, removed at the end. */
struct TempFile
{
	std::string path;
	explicit TempFile (const std::string& text)
	{
		// mkstemp writes the chosen name over the six X characters, so this has to be a writable
		// array and not a pointer to a literal.
		char name[] = "/tmp/parslow-XXXXXX";
		int fd = mkstemp (name);
		close (fd);
		path = name;
		// The stream is a temporary, destroyed at the end of this statement, so the text is
		// flushed and the file closed before the constructor returns.
		std::ofstream (path, std::ios::binary) << text;
	}
	~TempFile () { std::remove (path.c_str ()); }
};

TEST_F (Instance, ParsesAFileInIdleStepsAndCallsTheCompletionHandler)
{
	std::string text = "<list>";
	for (int i = 0; i < 200; i++)
		text += "<item n=\"" + std::to_string (i) + "\">" + std::to_string (i * i) + "</item>\n";
	text += "</list>";
	TempFile file (text);
	// The text is 5157 bytes, so pieces of 257 bytes take 21 reads. The test asks for more than 10
	// steps, enough to show that the work is spread over idle time.
	host.setStreamChunk (257);
	MoaMmValue location = host.string (file.path);
	MoaMmValue handler = host.symbol ("parsed");
	MoaMmValue argument = host.string ("me");
	call (kParseURL, {location, handler, argument});
	EXPECT_EQ (host.registeredClients (), 1);
	int steps = 0;
	// The limit of 1000 makes a parse that never ends fail the test rather than hang it.
	while (call (kDoneParsing) == "0" && steps < 1000)
	{
		// Checked while the parse still reports "0": the completion handler must not run before
		// the end.
		EXPECT_TRUE (host.handlerCalls.empty ());
		host.idle ();
		steps++;
	}
	EXPECT_GT (steps, 10);
	ASSERT_EQ (host.handlerCalls.size (), 1u);
	EXPECT_EQ (host.handlerCalls[0].handler, "parsed");
	EXPECT_EQ (host.handlerCalls[0].args, std::vector<std::string> {"\"me\""});
	EXPECT_EQ (call (kGetError), "<void>");
	// The idle client has to be gone as soon as the parse ends, not just when the instance goes.
	EXPECT_EQ (host.registeredClients (), 0);
	// The last item, with 199 * 199 = 39601, proves that the final piece reached the tree.
	EXPECT_NE (call (kMakePropList).find ("[#name: \"item\", #attributes: [#n: \"199\"], #child: [], #chardata: \"39601\"]"),
	           std::string::npos);
	for (MoaMmValue* v : {&location, &handler, &argument})
		host.release (*v);
}

TEST_F (Instance, TheThreeParseHandlersAgreeOnATableOfDocuments)
{
	// Each document through parseString, parseByteArray and parseURL (in
	// pieces of 7 bytes, so that tokens and characters straddle idle steps).
	// A string passes over the declaration; the other two honour it.
	// A stream that fails keeps the tree its earlier pieces built.
	struct Case
	{
		const char* text;
		const char* propList;
		const char* error;
	};
	// The error column holds what getError describes, quotes included. Columns count from 0 over
	// the text: in the duplicate case the second "a" is the tenth character, hence column 9, and
	// "<r><s>" ends after six characters, hence column 6.
	const Case cases[] = {
	    {"<a x=\"1\">hi<b/></a>", "[#name: \"a\", #attributes: [#x: \"1\"], #child: [[#name: \"b\", #attributes: [:], #child: []]], "
	                               "#chardata: \"hi\"]", "<void>"},
	    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xc3\xa9\xe6\x97\xa5 &amp; &#x263A;</r>",
	     "[#name: \"r\", #attributes: [:], #child: [], #chardata: \"\xc3\xa9\xe6\x97\xa5 & \xe2\x98\xba\"]", "<void>"},
	    {"<r><![CDATA[<x>]]><!-- c --><?p d?></r>",
	     "[#name: \"r\", #attributes: [:], #child: [], #chardata: \"<x>\", #procinst: [#name: \"p\", #text: \"d\"]]", "<void>"},
	    {"<r><s>", "[:]", "\"no element found at line 1, column 6\""},
	    {"<r a=\"1\" a=\"2\"/>", "[:]", "\"duplicate attribute at line 1, column 9\""},
	    {"<r>&undefined;</r>", "[:]", "\"undefined entity at line 1, column 3\""},
	};
	host.setStreamChunk (7);
	for (const Case& c : cases)
	{
		EXPECT_EQ (parse (c.text), c.error) << c.text;
		EXPECT_EQ (call (kMakePropList), c.propList) << "string: " << c.text;

		MoaMmValue bytes = host.byteArray (c.text);
		call (kParseByteArray, {bytes});
		host.release (bytes);
		EXPECT_EQ (call (kGetError), c.error) << c.text;
		EXPECT_EQ (call (kMakePropList), c.propList) << "byte array: " << c.text;

		TempFile file (c.text);
		MoaMmValue location = host.string (file.path);
		call (kParseURL, {location});
		host.release (location);
		for (int i = 0; i < 100 && call (kDoneParsing) == "0"; i++)
			host.idle ();
		// The same message as for the whole text, so positions must count from the start of the
		// document and not from the start of a 7-byte piece.
		EXPECT_EQ (call (kGetError), c.error) << c.text;
		// A failed stream keeps what its earlier pieces built.
		if (std::string (c.error) == "<void>")
		{
			EXPECT_EQ (call (kMakePropList), c.propList) << "URL: " << c.text;
		}
	}
}

TEST_F (Instance, URLParsesThatFail)
{
	// An empty location.
	MoaError err = kNoErr;
	MoaMmValue nothing = host.string ("");
	call (kParseURL, {nothing}, &err);
	host.release (nothing);
	EXPECT_EQ (err, kErrEmptyLocation);
	// The refused call still counts as an ended parse with an error text, so a script that polls
	// and ignores the code does not wait for ever.
	EXPECT_EQ (call (kDoneParsing), "1");
	EXPECT_EQ (call (kGetError), "\"no location given to parse\"");

	// A file that is not there: the host's code.
	MoaMmValue nowhere = host.string ("/nonexistent/parslow.xml");
	call (kParseURL, {nowhere}, &err);
	host.release (nowhere);
	EXPECT_EQ (err, testhost::kErrNoFile);
	EXPECT_EQ (host.openStreams (), 0);

	// A location too long for the buffer is refused, not opened cut short.
	MoaMmValue longPath = host.string ("/" + std::string (5000, 'a'));
	call (kParseURL, {longPath}, &err);
	host.release (longPath);
	EXPECT_EQ (err, kErrPathTooLong);

	// A file that ends inside the document element, polled without a handler.
	TempFile cut ("<a><b>text</b>");
	MoaMmValue location = host.string (cut.path);
	call (kParseURL, {location});
	for (int i = 0; i < 10 && call (kDoneParsing) == "0"; i++)
		host.idle ();
	EXPECT_EQ (call (kDoneParsing), "1");
	// "<a><b>text</b>" has 14 characters, so the missing end tag is reported at column 14, where
	// the file stops.
	EXPECT_EQ (call (kGetError), "\"no element found at line 1, column 14\"");

	// An empty file is no document either.
	TempFile empty ("");
	MoaMmValue emptyLocation = host.string (empty.path);
	call (kParseURL, {emptyLocation});
	// One idle step is enough here: the first read already finds the end.
	host.idle ();
	EXPECT_EQ (call (kDoneParsing), "1");
	EXPECT_EQ (call (kGetError), "\"no element found at line 1, column 0\"");

	// A handler that cannot be called.
	TempFile good ("<a/>");
	MoaMmValue goodLocation = host.string (good.path);
	MoaMmValue handler = host.symbol ("gone");
	host.failHandlerCalls (true);
	call (kParseURL, {goodLocation, handler});
	for (int i = 0; i < 10 && call (kDoneParsing) == "0"; i++)
		host.idle ();
	// The document itself is well formed, so this text comes from the failed handler call alone.
	EXPECT_EQ (call (kGetError), "\"the completion handler could not be called\"");
	for (MoaMmValue* v : {&location, &emptyLocation, &goodLocation})
		host.release (*v);
}

TEST_F (Instance, ASecondURLParseWhileStreamingIsRefusedAndEndingTheInstanceStopsIt)
{
	// With 5007 bytes in pieces of 100, the stream is far from its end after the two idle steps
	// below.
	TempFile file ("<a>" + std::string (5000, 'x') + "</a>");
	host.setStreamChunk (100);
	MoaMmValue location = host.string (file.path);
	call (kParseURL, {location});
	host.idle ();
	MoaError err = kNoErr;
	call (kParseURL, {location}, &err);
	EXPECT_EQ (err, kErrBusy);
	// A string parse meanwhile: the stream keeps its own document.
	parse ("<b/>");
	host.idle ();
	// The string parse has replaced the instance's document, yet the stream goes on: its client
	// stays registered.
	EXPECT_EQ (host.registeredClients (), 1);
	host.release (location);
	// Ends the script instance in mid-stream while object is still held, so the stream and its
	// idle client must be given up here rather than at the last release. The pointer is cleared so
	// that TearDown does not release it again.
	script->release ();
	script = nullptr;
	EXPECT_EQ (host.registeredClients (), 0);
	EXPECT_EQ (host.openStreams (), 0);
}

TEST_F (Instance, OutOfMemoryIsTheHostsCodeOrTheErrorText)
{
	std::string text = "<a>";
	for (int i = 0; i < 500; i++)
		text += "<b>" + std::to_string (i) + "</b>";
	text += "</a>";
	MoaMmValue s = host.string (text);
	// Each number is how many allocations still succeed before the host refuses, so the failure
	// strikes at different depths of the parse.
	for (int allowed : {0, 2, 5, 9})
	{
		host.failAllocationsAfter (allowed);
		MoaError err = kNoErr;
		call (kParseString, {s}, &err);
		// The limit is lifted before the results are asked for, so that these calls do not run
		// into it themselves.
		host.failAllocationsAfter (-1);
		EXPECT_TRUE (err == kErrOutOfMem || call (kGetError) == "\"out of memory while parsing\"") << allowed;
		// Whichever way the failure is told, no half-built tree may be left to see.
		EXPECT_EQ (call (kMakeList), "[:]") << allowed;
	}
	host.release (s);
}

TEST_F (Instance, AStreamParseOutOfMemoryEndsItAndVoidsTheReferencesIntoItsTree)
{
	std::string text = "<a>";
	for (int i = 0; i < 3000; i++)
		text += "<b>some longer text " + std::to_string (i) + "</b>";
	TempFile file (text + "</a>");
	// The text is about 83,000 bytes, so it takes five pieces. One idle step builds part of the
	// tree and leaves work on which the refused allocation can strike.
	host.setStreamChunk (20000);
	// allowed 0: the read buffer is refused; 1: the pool's next block.
	for (int allowed : {0, 1})
	{
		MoaMmValue location = host.string (file.path);
		call (kParseURL, {location});
		host.release (location);
		host.idle ();
		// Points into the unfinished tree, so the failure that follows has to deal with a
		// reference that is still held.
		IMoaMmPropertyReference* partial = reference ();
		EXPECT_EQ (property (partial, "name"), "\"ROOT OF XML DOCUMENT\"");
		host.failAllocationsAfter (allowed);
		host.idle ();
		host.failAllocationsAfter (-1);
		for (int i = 0; i < 10 && call (kDoneParsing) == "0"; i++)
			host.idle ();
		EXPECT_EQ (call (kGetError), "\"out of memory while parsing\"") << allowed;
		MoaError err = kNoErr;
		property (partial, "name", {}, &err);
		// When the pool runs out the tree is thrown away, and the held reference must answer
		// kErrNoNode rather than reach into it. For a refused read buffer the test leaves the
		// answer open.
		if (allowed == 1)
		{
			EXPECT_EQ (err, kErrNoNode);
			EXPECT_EQ (call (kMakeList), "[:]");
		}
		partial->release ();
	}
}

TEST_F (Instance, TheOwnInterfaceParsesTextForOtherPlugins)
{
	void* own = nullptr;
	ASSERT_EQ (library.getInterface (object, parslow::kParslowInterface, &own), kNoErr);
	// The untyped pointer is first read as the base interface, then cast down to the plug-in's
	// own, whose calls lie beyond the base.
	auto* parslow = static_cast<parslow::IMoaParslow*> (static_cast<IMoaUnknown*> (own));
	EXPECT_EQ (parslow->parseText ("<a><b/></a>"), kNoErr);
	EXPECT_EQ (parslow->parseText ("<a>"), kNoErr) << "a parse error is not the call's";
	EXPECT_EQ (parslow->parseStream (nullptr, nullptr, nullptr, nullptr), kNoErr);
	parslow->release ();
}

TEST (ParslowCreation, NeedsTheValueAndTextConversionServices)
{
	for (const MoaID& id : {ids::valueService, ids::textConversion})
	{
		// A new host for each round, so that one service is missing at a time and the counts start
		// from zero.
		Host host;
		host.withholdService (id);
		parslow::ParslowXtra* xtra = nullptr;
		EXPECT_EQ (parslow::ParslowXtra::create (host.callback (), host.memory (), &xtra), kErrNoService);
		EXPECT_EQ (xtra, nullptr);
		// Creation may have obtained the other service before it met the missing one, so a failure
		// has to hand back what it already holds, and the object's memory with it.
		EXPECT_EQ (host.serviceReferences (), 0);
		EXPECT_EQ (host.liveBlocks (), 0);
	}
}

} // namespace
