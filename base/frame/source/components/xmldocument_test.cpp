/*
 * Tests the document tree by loading short texts from memory, saving them and comparing the bytes.
 * The load and save helpers reduce a round trip to input and expected output, with the fixed start
 * of a saved document held in kHeader. Other tests edit and copy a tree by hand with its reference
 * counts, make loads and saves fail, and have xmllint check the output when it is installed.
 */
#include "components/xmldocument.h"

#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/xmllint.h"

#include "vdtest/textstream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace Xml;

using vdtest::streamOf;

bool load (Document& document, const std::string& text)
{
	FMemoryStream* stream = streamOf (text);
	bool ok = document.load (stream);
	stream->release ();
	return ok;
}

std::string save (Document& document, bool reindent)
{
	FMemoryStream stream;
	EXPECT_TRUE (document.save (&stream, reindent));
	return vdtest::textOf (stream);
}

// Must match the header in Document::save byte for byte, or the exact comparisons below fail.
const std::string kHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string utf8 (const String& text)
{
	String copy (text);
	copy.toMultiByte (65001);
	return copy.text8 ();
}

TEST (XmlDocument, LoadsTheTreeAndWritesItBackExactly)
{
	Document document;
	const std::string text = "<a x=\"1\">hi<!--c--><b/></a>";
	ASSERT_TRUE (load (document, "<!--before-->" + text + "<!--after-->"));
	Element* a = document.getRootElement ();
	ASSERT_NE (a, nullptr);
	EXPECT_EQ (utf8 (a->getName ()), "a");
	ASSERT_EQ (a->countAttributes (), 1);
	EXPECT_EQ (utf8 (a->findAttribute (u"x")->getValue ()), "1");
	EXPECT_EQ (a->findAttribute (u"X"), nullptr);
	ASSERT_EQ (a->countChildren (), 3);
	auto* data = FCast<ElementData> (a->childAt (0));
	ASSERT_NE (data, nullptr);
	EXPECT_EQ (std::string (data->getData ()), "hi");
	EXPECT_EQ (utf8 (FCast<Comment> (a->childAt (1))->getName ()), "c");
	auto* b = FCast<Element> (a->childAt (2));
	ASSERT_NE (b, nullptr);
	EXPECT_EQ (b->getParent (), a);
	EXPECT_EQ (b->countChildren (), 0);
	EXPECT_TRUE (a->childAt (1)->isTypeOf ("Node"));

	// The comments around the root are gone; nothing follows the root.
	EXPECT_EQ (save (document, false), kHeader + text);
}

TEST (XmlDocument, WritingEscapesWhatAReaderWouldChange)
{
	Document document;
	// The references reach the tree as plain characters, CR included, and are escaped anew on
	// saving. The apostrophe needs no escape between double quotes, and an element without content
	// comes back in the short form.
	ASSERT_TRUE (load (document, "<a v=\"&lt;&quot;'&#9;&#10;\xC3\xA9\">1 &amp; 2 &lt; 3&#13;<e></e></a>"));
	EXPECT_EQ (save (document, false),
	           kHeader + "<a v=\"&lt;&quot;'&#9;&#10;\xC3\xA9\">1 &amp; 2 &lt; 3&#13;<e/></a>");
}

TEST (XmlDocument, ReindentingPlacesChildrenOnLines)
{
	Document compact;
	// There is no white space to drop here, so the end tag stays on the line of the last child.
	ASSERT_TRUE (load (compact, "<a><b/></a>"));
	EXPECT_EQ (save (compact, true), kHeader + "<a>\n\t<b/></a>");

	Document indented;
	// The white space before the end tags of a and b is dropped and replaced, which puts both on
	// lines of their own.
	ASSERT_TRUE (load (indented, "<a>\n  <b>\n    <c/>\n  </b>\n  <!--n-->\n</a>"));
	EXPECT_EQ (save (indented, true), kHeader + "<a>\n\t<b>\n\t\t<c/>\n\t</b>\n\t<!--n-->\n</a>");
}

TEST (XmlDocument, TextOfAnElement)
{
	Document document;
	// The text inside b belongs to a child element and is not collected; the spaces around word
	// are trimmed.
	ASSERT_TRUE (load (document, "<a>  word <b>inner</b>\n\t</a>"));
	// Character data is kept as read, in as many nodes as the parser gave.
	Element* a = document.getRootElement ();
	String text;
	EXPECT_TRUE (a->getText (text));
	EXPECT_EQ (utf8 (text), "word");

	Element empty (u"e", nullptr);
	String nothing;
	EXPECT_FALSE (empty.getText (nothing));
}

TEST (XmlDocument, FailedLoadLeavesNoRoot)
{
	Document document;
	ASSERT_TRUE (load (document, "<a/>"));
	// The old root is dropped before the parse, so the mismatched end tag costs the earlier
	// document as well.
	EXPECT_FALSE (load (document, "<a><b></a>"));
	EXPECT_EQ (document.getRoot (), nullptr);
	EXPECT_FALSE (load (document, ""));

	// Nesting beyond the limit is refused instead of exhausting the stack.
	std::string deep;
	// The loop runs to the limit inclusive, giving 513 nested elements, one more than allowed.
	for (int32 i = 0; i <= Document::kMaxDepth; i++)
		deep += "<d>";
	for (int32 i = 0; i <= Document::kMaxDepth; i++)
		deep += "</d>";
	EXPECT_FALSE (load (document, deep));
	EXPECT_EQ (document.getRoot (), nullptr);

	FMemoryStream stream;
	EXPECT_FALSE (document.save (&stream, false));
}

TEST (XmlDocument, ANameThatWouldNotReadBackIsRefused)
{
	// In an ISO-8859-1 document the parser takes the micro sign as a name
	// character, in UTF-8 (what save writes) it does not: such a document is
	// refused at load, not stored in a form that no longer reads. Other
	// non-ASCII names load and write back.
	const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
	Document document;
	EXPECT_FALSE (load (document, latin1 + "<r><m\xB5/></r>"));
	EXPECT_EQ (document.getRoot (), nullptr);
	EXPECT_FALSE (load (document, latin1 + "<r a\xB5='1'/>"));

	// The micro sign stands in a value here, where it is plain text. The bytes E9, E8 and B5 each
	// become two bytes in UTF-8.
	ASSERT_TRUE (load (document, latin1 + "<r\xE9 n\xE8='\xB5'/>"));
	const std::string written = save (document, false);
	EXPECT_EQ (written, kHeader + "<r\xC3\xA9 n\xC3\xA8=\"\xC2\xB5\"/>");
	Document again;
	EXPECT_TRUE (load (again, written));
}

TEST (XmlDocument, EditingAndCopying)
{
	auto* root = new Element (u"r", nullptr);
	auto* first = new Element (u"first", root);
	auto* note = new Comment (u"note");
	auto* attribute = new Attribute (u"k", u"v");
	root->addChild (first);
	root->addChild (note);
	root->addAttribute (attribute);
	EXPECT_FALSE (root->insertChildAt (2, first)); // only before an existing child
	// The list is now note, first, note and holds two references to the same comment.
	EXPECT_TRUE (root->insertChildAt (0, note));
	EXPECT_EQ (root->countChildren (), 3);

	Element copy (*root);
	EXPECT_EQ (copy.getParent (), nullptr);
	ASSERT_EQ (copy.countChildren (), 3);
	EXPECT_NE (copy.childAt (1), first);
	EXPECT_EQ (FCast<Element> (copy.childAt (1))->getParent (), &copy);
	EXPECT_EQ (utf8 (copy.findAttribute (u"k")->getValue ()), "v");

	root->removeChild (note); // the first occurrence
	EXPECT_EQ (root->childAt (0), first);
	// Index 1 is the second note; with it gone the count is 1, so the same index then fails.
	EXPECT_TRUE (root->removeChildAt (1));
	EXPECT_FALSE (root->removeChildAt (1));
	root->removeAttribute (attribute);
	EXPECT_EQ (root->countAttributes (), 0);
	// Only the creation reference is left once the list has let go, so this release brings the
	// count to 0.
	EXPECT_EQ (attribute->release (), 0u);
	note->release ();
	first->release ();

	Document document (root);
	root->release ();
	EXPECT_EQ (save (document, false), kHeader + "<r><first/></r>");
}

TEST (XmlDocument, AShortWriteFailsTheSave)
{
	Document document;
	ASSERT_TRUE (load (document, "<a k=\"v\"><b>text</b><!--c--></a>"));
	const int64 full = (int64)save (document, false).size ();
	// Stops the stream after each possible number of bytes short of the full text; the bytes that
	// fitted stay written.
	for (int64 limit = 0; limit < full; limit++)
	{
		vdtest::OneWayStream sink ({}, limit);
		EXPECT_FALSE (document.save (&sink, false)) << limit;
		EXPECT_EQ ((int64)sink.written.size (), limit);
	}
	vdtest::OneWayStream enough ({}, full);
	EXPECT_TRUE (document.save (&enough, false));
}

TEST (XmlDocument, OutputPassesAnIndependentParser)
{
	std::string tool = vdtest::findXmllint ();
	if (tool.empty ())
		GTEST_SKIP () << "xmllint is not installed";
	Document document;
	ASSERT_TRUE (load (document, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE r>\n"
	                             "<r a='x\"y&amp;' b=\"&#10;\">\n<!-- c -->\n<![CDATA[<raw>]]>\xE9<k/>\n</r>"));
	vdtest::TempFolder folder;
	std::string path = folder.file ("out.xml");
	std::string written = save (document, true);
	// The temporary stream is closed at the end of this statement, before xmllint opens the file;
	// binary mode keeps LF from being translated.
	std::ofstream (path, std::ios::binary) << written;
	EXPECT_EQ (vdtest::runXmllint (tool, path), 0) << written;

	// And it reads back to the same text.
	Document again;
	ASSERT_TRUE (load (again, written));
	// Saved without re-indenting, since the indentation read back is already part of the tree.
	EXPECT_EQ (save (again, false), written);
}

} // namespace
