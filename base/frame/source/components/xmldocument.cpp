/*
 * Loads an XML document into a tree of nodes and writes that tree back as UTF-8. Document::load
 * runs a DocumentParser, whose callbacks hang elements, text and comments under the current
 * element, then takes the finished root from it. Document::save writes a fixed header and has the
 * root write itself; an element writes its attributes and children in turn, and a failed write
 * ends the chain with false. Lists and documents hold a counted reference to what they contain,
 * while an element's link to its parent is uncounted.
 */
#include "components/xmldocument.h"

#include "components/fxmlwriter.h"
#include "core/textcodec.h"
#include "storage/fmemorystream.h"
#include "storage/ibstream.h"

#include <cstring>
#include <string>

namespace Xml {

namespace {

bool isXmlWhite (uint8 c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

/** 16-bit text from UTF-8 bytes (length -1: up to the terminator). */
void assignUtf8 (String& out, const char8* bytes, int32 length = -1)
{
	out.assign (bytes ? bytes : "", length);
	if (!out.toWideString (kCodePageUTF8))
		out.toWideString (kCodePageDefault);
}

/** The text as 16-bit (an 8-bit text is taken in the system's encoding). */
String wideCopy (const ConstString& text)
{
	String copy (text);
	if (!copy.isWide ())
		copy.toWideString (kCodePageDefault);
	return copy;
}

bool writeBytes (IBStream* stream, const void* bytes, int64 count)
{
	if (!stream)
		return false;
	// Nothing to write counts as success without a call to the stream, so empty character data
	// does not fail a save.
	if (count == 0)
		return true;
	if (count > 0x7FFFFFFF)
		return false;
	int32 written = 0;
	return stream->write (bytes, (int32)count, &written) == kResultOk && written == (int32)count;
}

bool writeBuffer (IBStream* stream, const Buffer& buffer)
{
	return writeBytes (stream, buffer.getAddress (), buffer.getFillSize ());
}

/** The name as UTF-8 into the buffer. */
void putUtf8 (Buffer& buffer, const String& text)
{
	String copy (text);
	copy.toMultiByte (kCodePageUTF8);
	buffer.put (copy.text8 ());
}

/** A new character-data node of LF and depth TABs. */
ElementData* newIndentation (int32 depth)
{
	// One byte more than the depth, all TABs, of which the first becomes the LF: depth 2 gives LF
	// TAB TAB. The caller owns the creation reference.
	std::vector<char8> bytes ((size_t)depth + 1, '\t');
	bytes[0] = '\n';
	auto* data = new ElementData;
	data->setData (bytes.data (), (int32)bytes.size ());
	return data;
}

} // namespace

// ---- Node ----

void Node::setName (const ConstString& text)
{
	name = wideCopy (text);
}

// ---- Element ----

Element::Element (const ConstString& text, Element* parent) : Node (text), parent (parent)
{
}

Element::Element (const Element& other) : Node (other), parent (nullptr)
{
	for (Attribute* attribute : other.attributes)
	{
		auto* copy = new Attribute (*attribute);
		addAttribute (copy);
		copy->release ();
	}
	for (Node* child : other.children)
	{
		Node* copy = nullptr;
		if (auto* element = FCast<Element> (child))
		{
			// The nested copy recurses through the whole subtree and comes back without a parent,
			// so the link is set here.
			auto* elementCopy = new Element (*element);
			elementCopy->parent = this;
			copy = elementCopy;
		}
		else if (auto* comment = FCast<Comment> (child))
			copy = new Comment (*comment);
		else if (auto* data = FCast<ElementData> (child))
			copy = new ElementData (*data);
		if (copy)
		{
			addChild (copy);
			copy->release ();
		}
	}
}

Element::~Element ()
{
	for (Node* child : children)
		child->release ();
	for (Attribute* attribute : attributes)
		attribute->release ();
}

Node* Element::childAt (int32 index) const
{
	return index >= 0 && index < countChildren () ? children[(size_t)index] : nullptr;
}

void Element::addChild (Node* node)
{
	if (!node)
		return;
	node->addRef ();
	children.push_back (node);
}

bool Element::insertChildAt (int32 index, Node* node)
{
	// An index equal to the count is refused: with two children, 0 and 1 are valid, and appending
	// is left to addChild.
	if (!node || index < 0 || index >= countChildren ())
		return false;
	node->addRef ();
	children.insert (children.begin () + index, node);
	return true;
}

void Element::removeChild (Node* node)
{
	// Compares pointers, not names, and stops at the first hit, so a node added twice keeps its
	// second place and that reference.
	for (size_t i = 0; i < children.size (); i++)
		if (children[i] == node)
		{
			removeChildAt ((int32)i);
			return;
		}
}

bool Element::removeChildAt (int32 index)
{
	if (index < 0 || index >= countChildren ())
		return false;
	Node* node = children[(size_t)index];
	children.erase (children.begin () + index);
	node->release ();
	return true;
}

Attribute* Element::attributeAt (int32 index) const
{
	return index >= 0 && index < countAttributes () ? attributes[(size_t)index] : nullptr;
}

void Element::addAttribute (Attribute* attribute)
{
	if (!attribute)
		return;
	attribute->addRef ();
	attributes.push_back (attribute);
}

void Element::removeAttribute (Attribute* attribute)
{
	for (size_t i = 0; i < attributes.size (); i++)
		if (attributes[i] == attribute)
		{
			attributes.erase (attributes.begin () + (ptrdiff_t)i);
			attribute->release ();
			return;
		}
}

Attribute* Element::findAttribute (const ConstString& text) const
{
	String wanted = wideCopy (text);
	for (Attribute* attribute : attributes)
		if (attribute->getName ().compare (wanted) == 0)
			return attribute;
	return nullptr;
}

bool Element::getText (String& out) const
{
	// The bytes of the text nodes are joined before the conversion, so a UTF-8 character split
	// between two nodes still converts as one.
	std::string bytes;
	for (Node* child : children)
		if (auto* data = FCast<ElementData> (child))
			if (!data->isWhitespace ())
				bytes.append (data->getData (), (size_t)data->getLength ());
	if (!bytes.empty ())
	{
		String text;
		assignUtf8 (text, bytes.data (), (int32)bytes.size ());
		out.append (text);
	}
	// Trims the whole of out, including what the caller had in it before the call.
	out.trim ();
	return !out.isEmpty ();
}

void Element::formatIndentation (int32 depth)
{
	bool removedWhitespace = false;
	for (size_t i = 0; i < children.size (); i++)
	{
		Node* child = children[i];
		auto* element = FCast<Element> (child);
		if (element || FCast<Comment> (child))
		{
			// The new node goes in at i and moves the child to i + 1; the increment below follows
			// it, so the loop goes on behind the child and does not meet it twice.
			ElementData* indentation = newIndentation (depth + 1);
			children.insert (children.begin () + (ptrdiff_t)i, indentation); // takes the new reference
			i++;
			if (element)
				element->formatIndentation (depth + 1);
		}
		else if (auto* data = FCast<ElementData> (child))
		{
			if (data->isWhitespace ())
			{
				children.erase (children.begin () + (ptrdiff_t)i);
				data->release ();
				// At i = 0 this wraps round to the largest size_t, and the loop's increment brings
				// it back to 0, where the next child now stands. Unsigned arithmetic defines both
				// steps.
				i--;
				removedWhitespace = true;
			}
			else
				removedWhitespace = false;
		}
	}
	// An element whose children carried no white space gets no line end before its end tag; one
	// with trailing white space gets it back as LF and depth TABs.
	if (removedWhitespace)
		children.push_back (newIndentation (depth));
}

bool Element::write (IBStream* stream) const
{
	Buffer tag;
	tag.put ('<');
	putUtf8 (tag, name);
	if (!writeBuffer (stream, tag))
		return false;
	for (Attribute* attribute : attributes)
		if (!writeBytes (stream, " ", 1) || !attribute->write (stream))
			return false;
	if (children.empty ())
		return writeBytes (stream, "/>", 2);
	if (!writeBytes (stream, ">", 1))
		return false;
	for (Node* child : children)
		if (!child->write (stream))
			return false;
	tag.setFillSize (0);
	tag.put ("</");
	putUtf8 (tag, name);
	tag.put ('>');
	return writeBuffer (stream, tag);
}

// ---- Attribute ----

Attribute::Attribute (const ConstString& text, const ConstString& valueText) : Node (text)
{
	setValue (valueText);
}

void Attribute::setValue (const ConstString& text)
{
	value = wideCopy (text);
}

bool Attribute::write (IBStream* stream) const
{
	Buffer escaped;
	if (!appendEscaped16 (escaped, name.text16 ()))
		return false;
	escaped.put ("=\"");
	Buffer valueBytes;
	if (!appendEscaped16 (valueBytes, value.text16 ()))
		return false;
	// A reader normalises raw TAB, LF and CR in an attribute value to blanks;
	// references keep them.
	const auto* bytes = static_cast<const char8*> (valueBytes.getAddress ());
	// This pass comes after the escaping, which would otherwise turn the ampersand of these
	// references into text.
	for (uint32 i = 0; i < valueBytes.getFillSize (); i++)
	{
		switch (bytes[i])
		{
		case '\t': escaped.put ("&#9;"); break;
		case '\n': escaped.put ("&#10;"); break;
		case '\r': escaped.put ("&#13;"); break;
		default: escaped.put (bytes[i]); break;
		}
	}
	escaped.put ('"');
	return writeBuffer (stream, escaped);
}

// ---- ElementData ----

// The buffer is sized exactly: a document holds many small runs of text.
ElementData::ElementData ()
{
	// The terminator is stored even for no text, because getLength subtracts one from the fill
	// size: without it an empty node would report -1.
	data.setCapacity (1);
	data.put ('\0');
}

ElementData::ElementData (const ElementData& other) : Node (other), data (other.data)
{
}

void ElementData::setData (const void* bytes, int32 length)
{
	if (!bytes || length < 0)
		length = 0;
	data.setFillSize (0);
	data.setCapacity ((uint32)length + 1);
	if (length > 0)
		data.put (bytes, (uint32)length);
	data.put ('\0');
}

const char8* ElementData::getData () const
{
	return static_cast<const char8*> (data.getAddress ());
}

bool ElementData::isWhitespace () const
{
	const char8* bytes = getData ();
	for (int32 i = 0; i < getLength (); i++)
		if (!isXmlWhite ((uint8)bytes[i]))
			return false;
	return true;
}

bool ElementData::write (IBStream* stream) const
{
	Buffer escaped;
	const char8* bytes = getData ();
	const int32 length = getLength ();
	int32 run = 0;
	// Copies unescaped stretches in one piece; run is the first byte not yet copied. For a<b the
	// hit at i = 1 puts a and the reference and sets run to 2, and the put after the loop adds b.
	// Other bytes leave the switch through continue, which advances this loop.
	for (int32 i = 0; i < length; i++)
	{
		const char8* reference = nullptr;
		switch (bytes[i])
		{
		case '&': reference = "&amp;"; break;
		case '<': reference = "&lt;"; break;
		case '>': reference = "&gt;"; break;
		case '"': reference = "&quot;"; break;
		case '\r': reference = "&#13;"; break; // a raw CR would read back as LF
		default: continue;
		}
		escaped.put (bytes + run, (uint32)(i - run));
		escaped.put (reference);
		run = i + 1;
	}
	escaped.put (bytes + run, (uint32)(length - run));
	return writeBuffer (stream, escaped);
}

// ---- Comment ----

bool Comment::write (IBStream* stream) const
{
	String text ("<!--");
	text.toWideString ();
	text.append (name);
	text.append (u"-->");
	return writeText (text, stream);
}

// ---- Document ----

Document::Document (Node* root) : root (root)
{
	if (root)
		root->addRef ();
}

Document::~Document ()
{
	if (root)
		root->release ();
}

Element* Document::getRootElement () const
{
	return FCast<Element> (root);
}

void Document::setRoot (Node* node)
{
	// The new node is referenced before the old one is released, so passing the current root again
	// cannot destroy it in between.
	if (node)
		node->addRef ();
	if (root)
		root->release ();
	root = node;
}

bool Document::load (IBStream* stream)
{
	setRoot (nullptr);
	auto* reader = new DocumentParser;
	// Takes over the parser's reference directly; going through setRoot would add a second one
	// that nobody releases.
	if (reader->parse (stream))
		root = reader->takeRoot ();
	const bool checkNames = reader->hasNonAsciiNames ();
	reader->release ();
	if (root && checkNames)
	{
		// The parser takes a few characters (such as U+00B5) as name
		// characters in an ISO-8859-1 document and not in UTF-8, the only
		// form save writes: a document whose names would not read back is
		// refused here rather than stored and lost on the next load. Plain
		// ASCII names always read back, so only other names pay for this.
		FMemoryStream written;
		auto* again = new DocumentParser;
		// Written without the header: XML data with neither a byte order mark nor an encoding
		// declaration is read as UTF-8, the form under test. Writing leaves the stream at its end,
		// hence the rewind before the parse.
		bool readsBack = root->write (&written);
		written.rewind ();
		readsBack = readsBack && again->parse (&written);
		again->release ();
		if (!readsBack)
			setRoot (nullptr);
	}
	return root != nullptr;
}

bool Document::save (IBStream* stream, bool reindent)
{
	if (!root)
		return false;
	static const char8 header[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
	if (!writeBytes (stream, header, (int64)sizeof (header) - 1))
		return false;
	// This changes the tree in memory and not just the output. It follows the header, so a failed
	// header write leaves the tree as it was.
	if (reindent)
		if (Element* element = getRootElement ())
			element->formatIndentation (0);
	return root->write (stream);
}

// ---- DocumentParser ----

DocumentParser::DocumentParser () = default;

DocumentParser::~DocumentParser ()
{
	if (root)
		root->release ();
}

tresult DocumentParser::queryInterface (const TUID _iid, void** obj)
{
	if (INewXmlHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<INewXmlHandler*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool DocumentParser::parse (IBStream* stream)
{
	parser.setHandler (static_cast<INewXmlHandler*> (this));
	// tooDeep is tested separately, so a tree cut off at the depth limit fails whatever the
	// stopped parser reports.
	bool ok = parser.parse (stream) && !tooDeep;
	// The parser holds this handler: break the cycle once the parse is over.
	parser.setHandler (nullptr);
	if (!ok && root)
	{
		root->release ();
		root = nullptr;
	}
	return ok;
}

Element* DocumentParser::takeRoot ()
{
	Element* taken = root;
	root = nullptr;
	current = nullptr;
	return taken;
}

void DocumentParser::startElement (INewParslow*, const char* elementName, const char** attributePairs)
{
	if (done)
		return;
	// The first element has depth 1, so 512 nested elements pass and the 513th ends the parse.
	if (++depth > Document::kMaxDepth)
	{
		tooDeep = true;
		done = true;
		parser.stop ();
		return;
	}
	auto nonAscii = [] (const char* name) {
		for (; *name; name++)
			if ((uint8)*name >= 0x80)
				return true;
		return false;
	};
	// Once set, the flag stays set for the parse. Values are not tested, so non-ASCII text in them
	// does not cost the second parse in Document::load.
	nonAsciiNames = nonAsciiNames || nonAscii (elementName);
	String text;
	assignUtf8 (text, elementName);
	auto* element = new Element (text, current);
	for (const char** pair = attributePairs; pair && pair[0] && pair[1]; pair += 2)
	{
		nonAsciiNames = nonAsciiNames || nonAscii (pair[0]);
		String attributeName, attributeValue;
		assignUtf8 (attributeName, pair[0]);
		assignUtf8 (attributeValue, pair[1]);
		auto* attribute = new Attribute (attributeName, attributeValue);
		element->addAttribute (attribute);
		attribute->release ();
	}
	// The root has no parent list, so the parser keeps its creation reference until takeRoot; a
	// later element is left to its parent's list.
	if (!root)
		root = element; // keeps the creation reference
	else if (current)
	{
		current->addChild (element);
		element->release ();
	}
	current = element;
}

void DocumentParser::endElement (INewParslow*, const char*)
{
	depth--;
	if (!current)
		return;
	// At the root's end tag current stays on it and done shuts out later events; below the root,
	// an end tag moves the insertion point up one level.
	if (current == root)
		done = true;
	else
		current = current->getParent ();
}

void DocumentParser::characterData (INewParslow*, const char* text, int32 length)
{
	if (done || !current)
		return;
	auto* data = new ElementData;
	data->setData (text, length);
	current->addChild (data);
	data->release ();
}

void DocumentParser::comment (INewParslow*, const char* text)
{
	// Before the root starts current is null and after it ends done is set, so comments outside
	// the root are dropped.
	if (done || !current)
		return;
	String converted;
	assignUtf8 (converted, text);
	auto* node = new Comment (converted);
	current->addChild (node);
	node->release ();
}

// ---- text ----

bool writeText (const ConstString& text, IBStream* stream)
{
	String bytes (text);
	if (bytes.isWide ())
		bytes.toMultiByte (kCodePageUTF8);
	// The length is read after the conversion and counts bytes: a single U+00E9 has become two.
	return writeBytes (stream, bytes.text8 (), bytes.length ());
}

} // namespace Xml
