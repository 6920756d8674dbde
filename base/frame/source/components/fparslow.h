// FParslow: the system's own forgiving XML reader. It cuts the bytes of a
// stream into tokens, keeps a stack of the open element names and reports
// elements, character data and comments to a subclass. It is not validating
// and not namespace-aware: it accepts unclosed elements at the end of input
// and markup-like text inside an element, drops CDATA sections and document
// type declarations, and decodes references only in attribute values
// (character data is handed over raw; decodeText decodes it on request).
//
// Start tags and the white space between them are read straight from the
// read buffer when they lie wholly in it (the usual case); the byte-wise
// token reader takes everything else, with the same results. A tag's name
// and attributes are collected in an XmlTag the parser reuses, so reading a
// tag allocates nothing once the parse has met as long a tag before.
//
// The entity table it decodes with is shared with the XML writer
// (components/fxmlwriter.h), which escapes with the same names, so whatever
// the system writes, including its non-standard entities, reads back.
#pragma once

#include "components/ixml.h"
#include "core/fstring.h"
#include "objects/cmobject.h"

#include <atomic>
#include <memory>
#include <vector>

class CmArray;
class FStream;

/** One attribute of a tag: the name and the decoded value. The value is
 * 16-bit text only when the parser converts high bytes (kParslowWideHighValues). */
class FXmlAttribute : public CmObject
{
public:
	DECLARE_CMCLASS (FXmlAttribute, CmObject)

	FXmlAttribute () = default;
	FXmlAttribute (const FXmlAttribute& other) = default;

	FString name;
	FString value;
};

/** One start tag as the parser read it: the element name and the attributes
 * in document order, names as written and values with their references
 * decoded (8-bit, each zero-terminated). It belongs to the parser and is
 * valid during the startTag call only. */
class XmlTag
{
public:
	const char8* getName () const { return text.get (); }
	int32 getNameLength () const { return nameLength; }
	int32 count () const { return (int32)attributes.size (); }
	const char8* nameAt (int32 i) const { return text.get () + attributes[(size_t)i].name; }
	int32 nameLengthAt (int32 i) const { return attributes[(size_t)i].nameLength; }
	const char8* valueAt (int32 i) const { return text.get () + attributes[(size_t)i].value; }
	int32 valueLengthAt (int32 i) const { return attributes[(size_t)i].valueLength; }
	/** A decoded reference gave a byte of 0x80 or above. */
	bool hasHighReferenceAt (int32 i) const { return attributes[(size_t)i].highByte; }
	/** A reference to a character above 255 was decoded (as UTF-8). */
	bool hasWideReferenceAt (int32 i) const { return attributes[(size_t)i].wideReference; }

private:
	friend class FParslow;
	struct Attribute
	{
		int32 name, nameLength, value, valueLength;
		bool highByte, wideReference;
	};
	void reset (const char8* name, int32 length);
	/** Appends an attribute, decoding the value's references (when it may
	 * have any). */
	void add (const char8* name, int32 nameLength, const char8* value, int32 valueLength, bool latin1,
	          bool mayHaveReferences = true);
	/** Appends the bytes and a zero; answers where they start. */
	int32 append (const char8* bytes, int32 length);

	// The name, then each attribute's name and value, each followed by a zero.
	std::unique_ptr<char8[]> text;
	int32 used = 0;
	int32 capacity = 0;
	std::vector<Attribute> attributes;
	int32 nameLength = 0;
};

/** One row of the entity table. */
struct XmlEntity
{
	uint8 macRoman;   ///< the byte in the Mac OS Roman encoding (255 when it has none)
	uint8 latin1;     ///< the byte in ISO 8859-1
	const char8* name;
	bool written;     ///< the writer escapes this byte with the name
};

/** The 130 rows of the entity table, searched in row order. */
const XmlEntity* xmlEntityTable (int32& count);

/** The XML reader. A parser belongs to one thread at a time and takes no
 * lock; it is not for the audio thread (it reads streams and allocates). */
class FParslow
{
public:
	enum Options : int32
	{
		kParslowDeliverComments = 0x01,
		kParslowBackslashEscapes = 0x02,
		kParslowSplitNestedComments = 0x04,
		kParslowWhitespaceIsText = 0x08,
		kParslowStopAfterRoot = 0x10,
		kParslowWideHighValues = 0x20,
		kParslowLatin1Entities = 0x40,
	};

	enum Errors : int32
	{
		kNoError = 0,
		kMalformed = 1,       ///< "Xml data malformed!"
		kUnexpectedTag = 2,   ///< "Unexpected tag or invalid attributes!"
		kUnexpectedEnd = 3,   ///< "Unexpected end of file!"
		kTooFewAttributes = 4,
		kUnexpectedTagOnly = 5,
	};

	/** decodeText option bits. */
	enum DecodeOptions : int32
	{
		kDecodeLineBreaksAsSpace = 0x01,
		kDecodeReferences = 0x02,
	};

	static constexpr int32 kBufferSize = 4096;
	static constexpr int32 kMaxAttributeName = 47;
	static constexpr int32 kMaxAttributeValue = 2047;
	/** parse calls nested deeper than this fail as malformed data. */
	static constexpr int32 kMaxNestedParses = 200;

	/** The stream may be null (set one with setStream); a reference is held.
	 * Reading is buffered in 4096-byte blocks either way. */
	FParslow (FStream* stream, bool buffered);
	virtual ~FParslow ();
	FParslow (const FParslow&) = delete;
	FParslow& operator= (const FParslow&) = delete;

	/** An element's start tag. False stops parsing with kUnexpectedTag unless
	 * an error is set already. Called while skipping too, then with a null
	 * context. By default the attributes become FXmlAttribute objects (with
	 * kParslowWideHighValues applied) for startElement; readers that take
	 * the tag as it is override this instead. */
	virtual bool startTag (const XmlTag& tag, bool isEmpty, void* context);
	/** The start tag for readers of FXmlAttribute objects (document order;
	 * they belong to the parser and are reused after the call). */
	virtual bool startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context) { return true; }
	/** An element's end tag; false stops parsing with kUnexpectedTag. Not
	 * called while skipping. */
	virtual bool endElement (const char8* name, void* context) { return true; }
	/** Raw character data (not terminated); after the last piece of one run
	 * a call with length 0 follows. Not called while skipping. */
	virtual void characters (const char8* text, int32 length, void* context) {}
	/** A comment's text (terminated); isLast false for a piece cut off
	 * because the comment buffer was full. */
	virtual void comment (const char8* text, void* context, bool isLast) {}

	/** Runs the parse loop from the current position: true when no error is
	 * set at its end. Called from inside startElement it parses that
	 * element's content and returns when the element closes. */
	bool parse (void* context);
	/** From inside startElement: consumes the current element's content
	 * (nested start tags are reported with a null context). */
	void skipElement ();

	/** Replaces the stream (a reference is held); the read buffer is emptied. */
	void setStream (FStream* stream);
	FStream* getStream () const { return stream; }

	const char16* getErrorText () const;
	/** "Line %d" with the line number (from 1). */
	void getLineText (String& out) const;
	/** The innermost open element's name, or an empty text; valid until an
	 * element opens or closes. */
	const char8* getCurrentElementName () const;
	int32 countOpenElements () const { return (int32)openStarts.size (); }
	/** Bytes read from the stream but not consumed yet. */
	int64 countUnconsumed () const;

	/** Decodes raw character data into out (room for length bytes): leading
	 * blanks dropped, each line break (a CR/LF pair counts once) written as a
	 * newline (or a space with kDecodeLineBreaksAsSpace) and the blanks at the
	 * start of the next line dropped; with kDecodeReferences, character and
	 * entity references (Mac OS Roman column) become their byte, character
	 * references above 255 their UTF-8 bytes. Answers the bytes written (no
	 * terminator). */
	static int32 decodeText (int32 options, char8* out, const char8* text, int32 length);
	/** Decodes the references in a zero-terminated value in place: "&#xH;",
	 * "&#D;" and entity names. Values 1 to 255 become that byte, characters
	 * above 255 their UTF-8 bytes (wideReference is then set); references to
	 * 0, surrogates, values beyond Unicode and unknown names stay as they are.
	 * highByte is set when a decoded byte is 0x80 or above. Answers the new
	 * length. */
	static int32 decodeEntities (char8* value, bool& highByte, bool latin1, bool* wideReference = nullptr);

	int32 options = 0;
	int32 error = kNoError;
	int32 line = 0;
	bool stop = false;
	bool skipping = false;
	int32 codePage = 0;

protected:
	enum Token : int32;

	// ---- byte input ----
	/** The next byte, 0 at the end of input (a zero byte also ends it). The
	 * usual case, a byte in the buffer and none put back, costs no call. */
	uint8 readChar ()
	{
		if (readPos < bufferFill && pushedBack.empty ())
			return buffer[readPos++];
		return readCharSlow ();
	}
	uint8 readCharSlow ();
	/** Puts a byte read last back (0 is ignored). Any number may be put back. */
	void unreadChar (uint8 c)
	{
		if (c != 0 && pushedBack.empty () && readPos > 0 && buffer[readPos - 1] == c)
			readPos--;
		else
			unreadCharSlow (c);
	}
	void unreadCharSlow (uint8 c);
	/** The next byte without taking it; false at the end of input. */
	bool peekChar (uint8& c);
	bool refill ();

	Token nextToken (char8* token, int32& length, bool inTag);
	/** Reads one line break after c (a CR/LF pair counts once); counts it. */
	void takeLineBreak (uint8 c);

	void readStartTag (const char8* token, void* context);
	bool readAttribute (const char8* token, XmlTag& tag);
	/** Reports a start tag read (pushing the name of an element with content)
	 * and gives the tag back. */
	void finishStartTag (XmlTag& tag, bool isEmpty, void* context);
	/** name: the bytes after "</" up to and including the ">". */
	void readEndTag (const char8* name, int32 length, void* context);
	// ---- reading from the buffer ----
	/** Takes the blanks (unless they are text) and line breaks at the read
	 * position that lie wholly in the buffer. */
	void skipWhiteInBuffer ();
	/** Reads the start or end tag at the read position when it lies wholly
	 * in the buffer and reads without error; else false and nothing taken,
	 * for the token reader to read it. */
	bool readTagInBuffer (void* context, bool& isEndTag);
	XmlTag& takeTag ();
	void giveBackTag (XmlTag& tag);
	void pushOpenElement (const char8* name, int32 length);
	const char8* innermostName (int32& length) const;
	void readText (const char8* token, int32 length, void* context);
	void readDeclaration ();
	enum CommentMarker : int32
	{
		kNoMarker,
		kCloseMarker, ///< "-->"
		kNestMarker,  ///< "<!--"
	};
	CommentMarker readCommentMarker (uint8 c);
	/** Reads a comment up to its "-->"; collect: delivers its text. */
	void readComment (void* context, bool collect);
	/** The next byte of a construct that must be closed; false (and
	 * kUnexpectedEnd) at the end of input. */
	bool readInside (uint8& c);
	void skipCData ();
	void skipDoctype ();
	FXmlAttribute* takePooledAttribute ();
	void recycleAttributes (CmArray& list);

	FStream* stream = nullptr;
	// The names of the open elements, each followed by a zero, and where
	// each starts.
	std::vector<char8> openNames;
	std::vector<int32> openStarts;
	std::vector<XmlTag*> spareTags; // owned
	std::vector<FXmlAttribute*> attributePool;
	std::vector<CmArray*> spareAttributeLists; // empty, each held once
	std::vector<uint8> pushedBack;
	uint8 buffer[kBufferSize];
	int32 bufferFill = 0;
	int32 readPos = 0;
	int32 nestedParses = 0;
	bool atEnd = false;
};


/** FParslow as a reference-counted component with the IParslow2 face; its
 * events go to a plain IXmlContentHandler. The count may change on any
 * thread; a parse belongs to one thread. */
class FPlugParslow : public FParslow, public IParslow2
{
public:
	/** Tags with more attributes than this fail the parse. */
	static constexpr int32 kMaxHandlerAttributes = 50;

	FPlugParslow (FStream* stream = nullptr, bool buffered = true) : FParslow (stream, buffered) {}

	// FUnknown: the FUnknown, IParslow and IParslow2 IDs answer the IParslow2 face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	// IParslow
	tresult open (FUnknown* stream, IXmlContentHandler* handler) override;
	tresult parse (void* context) override;
	tresult abort (int32 reason) override;
	tresult getCurrentElementName (const char** name) override;
	// IParslow2
	tresult setWhitespaceIsText (bool state) override;
	tresult setStopAfterRoot () override;
	tresult syncStreamPosition () override;

	// FParslow
	bool startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context) override;
	bool endElement (const char8* name, void* context) override;
	void characters (const char8* text, int32 length, void* context) override;

private:
	~FPlugParslow () override = default;

	std::atomic<int32> referenceCount {1};
	IXmlContentHandler* handler = nullptr;
};
