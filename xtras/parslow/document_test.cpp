// The document tree and loader, and the encoding additions, on the stand-in
// host's memory and text conversion.
#include "xtras/parslow/document.h"
#include "xtras/parslow/encoding.h"
#include "xtras/parslow/navigator.h"
#include "xtras/parslow/resources.h"
#include "xtras/testhost/testhost.h"

#include <gtest/gtest.h>

#include <string>

using namespace parslow;
using namespace moa;

namespace {

/** A parse of one text into a fresh document. */
struct Parse
{
	// Parses small XML texts and compares the resulting trees, error texts and host allocations
	// with the expected ones. Parse is the shared fixture: it takes the conversion service and a
	// document from the host, runs a loader over its own copy of the text and hands everything
	// back in its destructor, where the count of live host blocks shows leaks. The pool and
	// pseudo-encoding tests work below it, directly on xmlPool and on the parser functions.
	testhost::Host host;
	IMoaTextConversion* service = nullptr;
	xmlDocument* document = nullptr;
	xmlLoader* loader = nullptr;
	bool ok = false;

	Parse ()
	{
		host.callback ()->queryService (&ids::textConversion, reinterpret_cast<void**> (&service));
		document = xmlDocument::create (host.memory ());
	}
	Parse (const std::string& text, bool ignoreWhitespace = true, bool skipDeclaration = false) : Parse ()
	{
		run (text, ignoreWhitespace, skipDeclaration);
	}
	bool run (const std::string& text, bool ignoreWhitespace = true, bool skipDeclaration = false)
	{
		// The loader keeps only a pointer to the input, so the text is held here for as long as
		// the loader lives.
		keep = text;
		loader = xmlLoader::create (host.memory (), host.callback (), keep.data (), static_cast<int32_t> (keep.size ()), service);
		loader->setIgnoreWhitespace (ignoreWhitespace);
		loader->setSkipDeclaration (skipDeclaration);
		// false means that no more input follows, so the whole text is parsed as one final piece.
		ok = loader->parseInto (document, false);
		return ok;
	}
	// The loader goes before the document and the service it was used with, and the live blocks
	// are counted only after all three are given back. A test that sets loader itself relies on
	// this cleanup too.
	~Parse ()
	{
		xmlLoader::destroy (loader);
		document->release ();
		service->release ();
		EXPECT_EQ (host.liveBlocks (), 0);
	}
	std::string error () const
	{
		char text[128];
		loader->describeError (text, sizeof (text));
		return text;
	}
	// The first element under the pseudo-root, skipping processing instructions before it; null
	// when a failed parse left no root.
	xmlElement* top () const
	{
		for (int32_t i = 0; document->root && i < document->root->childCount; i++)
			if (document->root->children[i]->getType () == xmlItem::kElement)
				return static_cast<xmlElement*> (document->root->children[i]);
		return nullptr;
	}
	std::string keep;
};

// Answers a marker for null or another node type, so a wrong node fails the comparison instead of
// being cast to a text.
std::string textOf (xmlItem* item)
{
	return item && item->getType () == xmlItem::kText ? static_cast<xmlText*> (item)->text : "<not text>";
}

TEST (Loader, BuildsTheTreeInDocumentOrder)
{
	Parse p ("<?first a?><a x=\"1\" y=\"2\">one<b/>two &amp; three<c>\n</c></a><?last b?>");
	ASSERT_TRUE (p.ok) << p.error ();
	xmlElement* root = p.document->root;
	EXPECT_STREQ (root->name, "ROOT OF XML DOCUMENT");
	ASSERT_EQ (root->childCount, 3);
	EXPECT_EQ (root->childAt (0)->getType (), xmlItem::kProcInst);
	EXPECT_STREQ (static_cast<xmlProcInst*> (root->childAt (0))->target, "first");
	EXPECT_STREQ (static_cast<xmlProcInst*> (root->childAt (2))->data, "b");
	xmlElement* a = p.top ();
	ASSERT_NE (a, nullptr);
	EXPECT_STREQ (a->attributeNameAt (1), "y");
	EXPECT_STREQ (a->attributeValue ("x"), "1");
	EXPECT_EQ (a->attributeValue ("z"), nullptr);
	// Text, element, text: not merged across the element; the pieces around
	// the entity reference are one text. The whitespace-only text of c went.
	ASSERT_EQ (a->childCount, 4);
	EXPECT_EQ (textOf (a->childAt (0)), "one");
	EXPECT_EQ (textOf (a->childAt (2)), "two & three");
	EXPECT_EQ (static_cast<xmlElement*> (a->childAt (3))->childCount, 0);
	EXPECT_EQ (a->childAt (-1), nullptr);
	EXPECT_EQ (a->childAt (4), nullptr);
	EXPECT_EQ (a->attributeNameAt (2), nullptr);
	// The document-order chain runs through every node once.
	int n = 0;
	for (xmlItem* i = root; i; i = i->next)
		n++;
	// The eight are the pseudo-root, the first instruction, a, its text, b, the second text, c and
	// the last instruction; the line feed in c was unlinked at its end tag.
	EXPECT_EQ (n, 8);
	EXPECT_EQ (p.document->last, root->childAt (2));
}

TEST (Loader, AWideElementKeepsItsChildrenAndTheDocumentOrder)
{
	// Each b follows a blank text and one more precedes the end tag, so a holds 40,001 children
	// until its end tag removes 20,001 of them. This exercises both the growth of the children
	// array and the single clean-up pass.
	std::string text = "<a>";
	for (int i = 0; i < 20000; i++)
		text += "\n  <b n=\"" + std::to_string (i) + "\"/>";
	text += "\n</a>";
	Parse p (text);
	ASSERT_TRUE (p.ok);
	xmlElement* a = p.top ();
	ASSERT_EQ (a->childCount, 20000);
	EXPECT_STREQ (static_cast<xmlElement*> (a->childAt (19999))->attributeValue ("n"), "19999");
	// The chain runs root, a, then every b, with no whitespace text left in it.
	int n = 0;
	// Since b has no children of its own, the chain after a must match its children array index by
	// index.
	for (xmlItem* i = a->next; i; i = i->next, n++)
		ASSERT_EQ (i, a->childAt (n));
	EXPECT_EQ (n, 20000);
	EXPECT_EQ (p.document->last, a->childAt (19999));
}

TEST (Loader, LineEndsBecomeOneCarriageReturn)
{
	// Holds the three kinds of line end: CR LF, LF alone and CR alone.
	Parse p ("<a>1\r\n2\n3\r4</a>");
	ASSERT_TRUE (p.ok);
	EXPECT_EQ (textOf (p.top ()->childAt (0)), "1\r2\r3\r4");
}

TEST (Loader, WhitespaceOnlyTextStaysWhenNotIgnored)
{
	Parse kept ("<a> \n\t<b/></a>", false);
	ASSERT_TRUE (kept.ok);
	EXPECT_EQ (kept.top ()->childCount, 2);
	Parse dropped ("<a> \n\t<b/></a>", true);
	ASSERT_TRUE (dropped.ok);
	EXPECT_EQ (dropped.top ()->childCount, 1);
	// The blank text came before b, so removing it leaves b as the last node of the chain.
	EXPECT_EQ (dropped.document->last, dropped.top ()->childAt (0));
}

TEST (Loader, ReportsParserErrorsWithLineAndColumn)
{
	struct Case
	{
		const char* text;
		int code;
		const char* message;
	};
	// Lines count from 1 and columns from 0. In the second case the wrong end tag is reported at
	// column 5, after the three characters of the b tag and the two that open the end tag; in the
	// fourth, column 30 is where the encoding name begins.
	const Case cases[] = {
	    {"", 3, "no element found at line 1, column 0"},
	    {"<a>\n<b></a>", 7, "mismatched tag at line 2, column 5"},
	    {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", 21,
	     "error in processing external entity reference at line 1, column 57"},
	    {"<?xml version=\"1.0\" encoding=\"NO-SUCH-ENCODING\"?><a/>", 18, "unknown encoding at line 1, column 30"},
	    {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 19, nullptr},
	};
	for (const Case& c : cases)
	{
		Parse p (c.text);
		EXPECT_FALSE (p.ok) << c.text;
		EXPECT_EQ (p.loader->lastError (), c.code) << c.text;
		// A null message means that only the error code is checked.
		if (c.message)
		{
			EXPECT_EQ (p.error (), c.message);
		}
		EXPECT_EQ (p.document->root, nullptr) << "a failed first step leaves no root";
	}
}

TEST (Loader, ANullDocumentIsRefused)
{
	Parse p;
	p.keep = "<a/>";
	p.loader = xmlLoader::create (p.host.memory (), p.host.callback (), p.keep.data (), 4, p.service);
	// The refusal comes before the parser runs, so the text is the loader's own and carries no
	// line or column.
	EXPECT_FALSE (p.loader->parseInto (nullptr, false));
	EXPECT_EQ (p.error (), "Null xmlDocument passed in\n");
}

TEST (Loader, RunningOutOfMemoryLeavesAnEmptyDocument)
{
	std::string big = "<a>";
	for (int i = 0; i < 2000; i++)
		big += "<item n=\"" + std::to_string (i) + "\">text</item>";
	big += "</a>";
	// xmlPool::create alone needs three host allocations, so the smallest limits fail there and
	// larger ones while nodes are made. Both ways must give the same message and leave neither
	// pool nor root.
	for (int allowed : {0, 1, 3, 8, 20})
	{
		Parse p;
		p.keep = big;
		p.loader = xmlLoader::create (p.host.memory (), p.host.callback (), p.keep.data (),
		                              static_cast<int32_t> (p.keep.size ()), p.service);
		ASSERT_NE (p.loader, nullptr);
		// Set after the loader exists, so that the failures fall into the parse step.
		p.host.failAllocationsAfter (allowed);
		EXPECT_FALSE (p.loader->parseInto (p.document, false)) << allowed;
		EXPECT_EQ (p.error (), "out of memory while parsing") << allowed;
		EXPECT_EQ (p.document->pool, nullptr);
		EXPECT_EQ (p.document->root, nullptr);
		p.host.failAllocationsAfter (-1);
	}
}

TEST (ErrorText, IsTerminatedAndCutAtAWholeCharacter)
{
	char out[6];
	// The text has seven bytes and five fit beside the terminator. A cut there would split the
	// three-byte character, so the result ends after the two-byte one, at four bytes.
	copyText (out, sizeof (out), "ab\xc3\xa9\xe6\x97\xa5");
	EXPECT_STREQ (out, "ab\xc3\xa9");
	copyText (out, 4, "ab\xe6\x97\xa5");
	EXPECT_STREQ (out, "ab");
	copyText (out, sizeof (out), "abcdefgh");
	EXPECT_STREQ (out, "abcde");
	// With a null callback a text is still found, here cut to five bytes; the id 999 below gives
	// an empty one.
	lookupString (nullptr, 1021, out, sizeof (out));
	EXPECT_STREQ (out, "error");
	lookupString (nullptr, 999, out, sizeof (out));
	EXPECT_STREQ (out, "");
}

TEST (Pool, GrowsBlocksAndKeepsAlignment)
{
	testhost::Host host;
	xmlPool* pool = xmlPool::create (host.memory (), 64);
	ASSERT_NE (pool, nullptr);
	void* a = pool->allocate (5);
	void* b = pool->allocate (3);
	// With 8-byte pointers 5 is rounded up to 8, so b starts 8 bytes after a.
	EXPECT_EQ (static_cast<char*> (b) - static_cast<char*> (a), 8);
	// An exact fit starts a new block; a large request doubles the block size.
	pool->allocate (48);
	EXPECT_EQ (pool->blockCount (), 2u);
	// 100 is rounded to 104, more than the 64-byte block size, which therefore doubles once to
	// 128.
	pool->allocate (100);
	EXPECT_EQ (pool->blockSize (), 128u);
	// Each request fills a block of its own, so with the three blocks already there the pool holds
	// 43 and its block list must grow from 8 to 64 entries.
	for (int i = 0; i < 40; i++)
		ASSERT_NE (pool->allocate (128), nullptr);
	// Refused by the size limit before rounding could wrap it to a small number.
	EXPECT_EQ (pool->allocate (SIZE_MAX - 1), nullptr);
	xmlPool::destroy (pool);
	EXPECT_EQ (host.liveBlocks (), 0);
}

TEST (Encodings, DeclaredEncodingsGoThroughTheService)
{
	// "Shift_JIS" in mixed case is asked for upper-cased; its names and texts decode.
	std::string sjis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><\x93\xfa \x96\x7b=\"\x8c\xea\">\x83\x65\x83\x58\x83\x67</\x93\xfa>";
	Parse p (sjis);
	ASSERT_TRUE (p.ok) << p.error ();
	// Must stop the test when empty, because back on an empty container is undefined.
	ASSERT_FALSE (p.host.acceptedEncodings.empty ());
	EXPECT_EQ (p.host.acceptedEncodings.back (), "SHIFT_JIS");
	EXPECT_STREQ (p.top ()->name, "\xe6\x97\xa5");
	EXPECT_STREQ (p.top ()->attributeValue ("\xe6\x9c\xac"), "\xe8\xaa\x9e");
	EXPECT_EQ (textOf (p.top ()->childAt (0)), "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");

	// A single-byte encoding: high bytes are name characters.
	Parse mac ("<?xml version=\"1.0\" encoding=\"x-mac-roman\"?><\x8e\x8f>\x8a</\x8e\x8f>");
	ASSERT_TRUE (mac.ok) << mac.error ();
	EXPECT_STREQ (mac.top ()->name, "\xc3\xa9\xc3\xa8");
	EXPECT_EQ (textOf (mac.top ()->childAt (0)), "\xc3\xa4");

	// utf-8 in lower case is the parser's own.
	Parse utf8 ("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xc3\xa9</a>");
	ASSERT_TRUE (utf8.ok);
	EXPECT_TRUE (utf8.host.acceptedEncodings.empty ());

	// A declared name of 128 bytes or more is unknown without asking.
	Parse longName ("<?xml version=\"1.0\" encoding=\"" + std::string (128, 'A') + "\"?><a/>");
	EXPECT_EQ (longName.loader->lastError (), 18);
	EXPECT_TRUE (longName.host.acceptedEncodings.empty ());

	// A byte the encoding cannot decode ends the parse with an error.
	Parse bad ("<?xml version=\"1.0\" encoding=\"EUC-KR\"?><a>\xff\xff</a>");
	EXPECT_FALSE (bad.ok);
}

TEST (Encodings, SkippingTheDeclarationReadsTheDetectedEncoding)
{
	std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>";
	Parse skipped (text, true, true);
	ASSERT_TRUE (skipped.ok) << skipped.error ();
	// The two bytes are one UTF-8 character when the declaration is skipped. When it is honoured
	// below, each byte is a character of its own, so the text becomes two characters of two bytes
	// each.
	EXPECT_EQ (textOf (skipped.top ()->childAt (0)), "\xc3\xa9");
	Parse honoured (text, true, false);
	ASSERT_TRUE (honoured.ok);
	EXPECT_EQ (textOf (honoured.top ()->childAt (0)), "\xc3\x83\xc2\xa9");

	// Builds little-endian UTF-16 by hand: the byte order mark, then each ASCII character followed
	// by a zero byte. The declared Shift_JIS contradicts these bytes, so the parse can succeed
	// only if the declaration is skipped.
	std::string utf16 = std::string ("\xff\xfe", 2);
	for (char c : std::string ("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>z</a>"))
		utf16 += std::string (1, c) + std::string (1, '\0');
	Parse wide (utf16, true, true);
	ASSERT_TRUE (wide.ok) << wide.error ();
	EXPECT_EQ (textOf (wide.top ()->childAt (0)), "z");
}

TEST (Encodings, TheLingoStringPseudoEncodingFollowsTheSystemScript)
{
	testhost::Host host;
	IMoaTextConversion* service = nullptr;
	host.callback ()->queryService (&ids::textConversion, reinterpret_cast<void**> (&service));
	// Parses without a loader or document, giving the protocol name to createParser. Answers 0 or
	// the parser's error code, which has to be read before the parser is freed.
	auto parseAs = [&] (const char* protocol, const std::string& text) {
		ParserAdditions additions;
		XML_Parser parser = createParser (protocol, &additions, service);
		int code = XML_Parse (parser, text.data (), static_cast<int> (text.size ()), XML_TRUE) == XML_STATUS_OK
		               ? 0
		               : XML_GetErrorCode (parser);
		freeParser (parser, &additions);
		return code;
	};
	// The chosen script is state that lasts beyond this call: it decides the name and the decoding
	// in the following parses until it is chosen again.
	chooseSystemEncodingFor (kScriptRoman);
	EXPECT_STREQ (lingoStringEncodingName (), "X-MAC-ROMAN");
	EXPECT_EQ (parseAs ("X-LINGO-STRING", "<\x8e>\x8a</\x8e>"), 0);
	chooseSystemEncodingFor (kScriptJapanese);
	EXPECT_STREQ (lingoStringEncodingName (), "SHIFT_JIS");
	EXPECT_EQ (parseAs ("x-lingo-string", "<a>\x83\x65</a>"), 0);
	chooseSystemEncodingFor (kScriptKorean);
	EXPECT_STREQ (lingoStringEncodingName (), "EUC-KR");
	// No encoding belongs to this script, so the pseudo-encoding has no name and the parse ends as
	// unknown encoding, code 18.
	chooseSystemEncodingFor (7);
	EXPECT_EQ (lingoStringEncodingName (), nullptr);
	EXPECT_EQ (parseAs ("X-LINGO-STRING", "<a/>"), 18);
	// A refused protocol name falls back to detection.
	EXPECT_EQ (parseAs ("NO-SUCH-ENCODING", "<a/>"), 0);
	// Puts the system's own script back, so that later tests do not run with the one chosen last
	// here.
	chooseSystemEncodingFor (systemScript ());
	service->release ();
}

TEST (Navigator, WalksTheDocument)
{
	Parse p ("<a k=\"v\"><b>t</b><c/></a>");
	ASSERT_TRUE (p.ok);
	xmlNavigator nav (p.document);
	EXPECT_TRUE (nav.hasDocument ());
	EXPECT_STREQ (nav.name (), "ROOT OF XML DOCUMENT");
	ASSERT_NE (nav.moveToChild (0), nullptr);
	EXPECT_STREQ (nav.name (), "a");
	EXPECT_EQ (nav.attributeCount (), 1);
	EXPECT_STREQ (nav.attributeValue ("k", "d"), "v");
	EXPECT_STREQ (nav.attributeValue ("q", "d"), "d");
	EXPECT_EQ (nav.attributeNameAt (1), nullptr);
	// Index 2 is past the two children; the move answers null and the navigator stays on a, as the
	// next check shows.
	EXPECT_EQ (nav.moveToChild (2), nullptr);
	EXPECT_EQ (nav.childCount (), 2);
	// Follows document order, not siblings: from a to b, then to the text inside b. A text has no
	// name and answers -1 for its child count.
	nav.moveNext ();
	nav.moveNext ();
	EXPECT_STREQ (nav.charData (), "t");
	EXPECT_EQ (nav.name (), nullptr);
	EXPECT_EQ (nav.childCount (), -1);
	// Three moves lead from the text through b and a to the pseudo-root; the fourth has no parent
	// to go to and stays there.
	nav.moveToParent ();
	nav.moveToParent ();
	nav.moveToParent ();
	nav.moveToParent ();
	EXPECT_STREQ (nav.name (), "ROOT OF XML DOCUMENT");
	int visited = 0;
	xmlNavigator::walkTree (p.document->root, [&] (xmlItem*) { return ++visited; });
	// The five are the pseudo-root, a, b, its text and c.
	EXPECT_EQ (visited, 5);
}

} // namespace
