// Xml::Document: a whole XML document in memory as a tree of reference-counted
// nodes (elements with ordered attributes and children, runs of character
// data, comments), read with the expat-based parser FParslow2 and written back
// as UTF-8 text, optionally re-indented.
//
// Written documents start with the UTF-8 byte order mark and the declaration
// <?xml version="1.0" encoding="utf-8"?> and one LF; no line end follows the
// root element. Processing instructions and the document type declaration are
// not kept; CDATA sections come back as character data.
//
// Nodes belong to one thread at a time; nothing here locks. Not for the audio
// thread.
#pragma once

#include "components/inewparslow.h"
#include "components/fparslow2.h"
#include "core/buffer.h"
#include "core/fstring.h"

#include <vector>

class IBStream;

namespace Xml {

class Attribute;

/** The base of the four node kinds: a name (16-bit text) and a writer. */
class Node : public FObject
{
public:
	DECLARE_FCLASS (Node, FObject)

	const String& getName () const { return name; }
	void setName (const ConstString& text);
	/** Writes the node as UTF-8 text; false when a write fails or falls short. */
	virtual bool write (IBStream* stream) const = 0;

protected:
	Node () = default;
	explicit Node (const ConstString& text) { setName (text); }
	Node (const Node& other) : FObject (other), name (other.name) {}

	String name;
};

/** An element: ordered attributes and children, each held with one
 * reference. The parent is not counted; it is set only when the element is
 * created (by the reader or a deep copy), not by addChild. */
class Element : public Node
{
public:
	DECLARE_FCLASS (Element, Node)

	Element (const ConstString& name, Element* parent);
	/** A deep copy without a parent: attributes, elements, comments and
	 * character data; children of other classes are left out. */
	Element (const Element& other);
	Element& operator= (const Element&) = delete;
	~Element () override;

	Element* getParent () const { return parent; }

	int32 countChildren () const { return (int32)children.size (); }
	/** No reference added; null outside the list. */
	Node* childAt (int32 index) const;
	/** Appends the node (a reference added); null is ignored. */
	void addChild (Node* node);
	/** Inserts before the child at index (0..count-1, a reference added). */
	bool insertChildAt (int32 index, Node* node);
	/** Removes and releases that very node; nothing when it is no child. */
	void removeChild (Node* node);
	bool removeChildAt (int32 index);

	int32 countAttributes () const { return (int32)attributes.size (); }
	Attribute* attributeAt (int32 index) const;
	/** Appends the attribute (a reference added); null is ignored. */
	void addAttribute (Attribute* attribute);
	/** Removes and releases that very attribute. */
	void removeAttribute (Attribute* attribute);
	/** The first attribute of the name (case-sensitive); no reference added. */
	Attribute* findAttribute (const ConstString& name) const;

	/** Appends the text of the direct character-data children that hold more
	 * than white space, then trims white space at both ends of out; true
	 * when out is not empty. */
	bool getText (String& out) const;
	/** Puts every element and comment child on a line of its own, indented by
	 * depth + 1 TABs, dropping whitespace-only character data; when the last
	 * character data looked at was such white space, the end tag goes on a
	 * line of its own at depth TABs. Recursive. */
	void formatIndentation (int32 depth);

	bool write (IBStream* stream) const override;

private:
	Element* parent;
	std::vector<Node*> children;
	std::vector<Attribute*> attributes;
};

/** An attribute: its name and value. */
class Attribute : public Node
{
public:
	DECLARE_FCLASS (Attribute, Node)

	Attribute (const ConstString& name, const ConstString& value);
	Attribute (const Attribute& other) : Node (other), value (other.value) {}
	Attribute& operator= (const Attribute&) = delete;

	const String& getValue () const { return value; }
	void setValue (const ConstString& text);
	/** name="value", both escaped; TAB, LF and CR in the value are written as
	 * character references so that they read back unchanged. */
	bool write (IBStream* stream) const override;

private:
	String value;
};

/** A run of character data: the bytes as read (UTF-8), with a zero byte
 * kept after them that is not part of their length. */
class ElementData : public Node
{
public:
	DECLARE_FCLASS (ElementData, Node)

	ElementData ();
	ElementData (const ElementData& other);
	ElementData& operator= (const ElementData&) = delete;

	void setData (const void* bytes, int32 length);
	const char8* getData () const;
	int32 getLength () const { return (int32)data.getFillSize () - 1; }
	/** Every byte a TAB, LF, CR or space (also for no bytes). */
	bool isWhitespace () const;
	/** The bytes escaped ("&", "<", ">", the double quote, and CR as a
	 * character reference); bytes of 0x80 and above pass unchanged. */
	bool write (IBStream* stream) const override;

private:
	Buffer data;
};

/** A comment; its text is the node's name. */
class Comment : public Node
{
public:
	DECLARE_FCLASS (Comment, Node)

	explicit Comment (const ConstString& text) : Node (text) {}
	Comment (const Comment& other) : Node (other) {}
	Comment& operator= (const Comment&) = delete;

	/** "<!--", the text, "-->"; the text is not escaped. */
	bool write (IBStream* stream) const override;
};

/** A document: its root node (one reference) or none. */
class Document : public FObject
{
public:
	DECLARE_FCLASS (Document, FObject)

	/** Takes a reference to the root (may be null). */
	explicit Document (Node* root = nullptr);
	Document (const Document&) = delete;
	Document& operator= (const Document&) = delete;
	~Document () override;

	Node* getRoot () const { return root; }
	/** The root when it is an element. */
	Element* getRootElement () const;
	/** Takes a reference to the new root and releases the old one. */
	void setRoot (Node* node);

	/** Reads a document from the stream's position: true when it has a root
	 * afterwards. A failed read leaves the document without a root (the
	 * reason is not kept). Data after the root element is left in the stream. */
	bool load (IBStream* stream);
	/** Writes the byte order mark, the declaration and LF, then the root
	 * (re-indented first when reindent is set and it is an element). False
	 * without a root or when a write fails; what was written stays. */
	bool save (IBStream* stream, bool reindent);

	/** Elements nested deeper than this fail the read (the tree's writer and
	 * destructor recurse once per level). */
	static constexpr int32 kMaxDepth = 512;

private:
	Node* root;
};

/** Turns the events of one FParslow2 parse into an element tree. Lives for
 * one load; after the root element ends it ignores every further event. */
class DocumentParser : public FObject, public INewXmlHandler
{
public:
	DECLARE_FCLASS (DocumentParser, FObject)

	DocumentParser ();
	DocumentParser (const DocumentParser&) = delete;
	DocumentParser& operator= (const DocumentParser&) = delete;
	~DocumentParser () override;

	// FUnknown: the INewXmlHandler ID answers the handler face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// INewXmlHandler
	void startElement (INewParslow* parser, const char* name, const char** attributes) override;
	void endElement (INewParslow* parser, const char* name) override;
	void characterData (INewParslow* parser, const char* text, int32 length) override;
	void comment (INewParslow* parser, const char* text) override;

	/** Parses the stream; true when the parse succeeded. */
	bool parse (IBStream* stream);
	/** The root element read (the caller takes over its reference), or null. */
	Element* takeRoot ();
	/** True once an element or attribute name held a non-ASCII character. */
	bool hasNonAsciiNames () const { return nonAsciiNames; }

private:
	FParslow2 parser;
	Element* root = nullptr;
	Element* current = nullptr;
	int32 depth = 0;
	bool done = false;
	bool tooDeep = false;
	bool nonAsciiNames = false;
};

/** Writes 16-bit text as UTF-8 and 8-bit text as it is, in one write; true
 * when the stream took every byte. */
bool writeText (const ConstString& text, IBStream* stream);

} // namespace Xml
