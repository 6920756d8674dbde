// Writing XML text line by line: the escaping routines every XML writer of
// the system uses, FXmlWriter (one tag per line, TAB indentation, CR LF line
// ends, creatable by the IXmlWriter ID) and XmlStreamWriter (a small value
// writer over an IBStream). Numbers are always written in the C locale.
#pragma once

#include "components/ixml.h"
#include "core/buffer.h"
#include "objects/cmobject.h"

#include <vector>

class CmArray;
class ConstString;
class FStream;
class IBStream;
class String;

/** Appends the text escaped to the buffer (no terminator). xmlOnly: "&", "<",
 * ">" and the double quote become references, every other byte is copied.
 * Full: each byte of the write table becomes its entity ("$" "&dollar;",
 * LF "&nl;", ...), any other byte of 0x80 or above "&#x%x;". False for null. */
bool appendEscaped8 (Buffer& buffer, const char8* text, bool xmlOnly);
/** The four XML characters replaced by their references, then converted to
 * UTF-8 ("?" for what UTF-8 cannot take). False for null or a failed
 * conversion; true for an empty text. */
bool appendEscaped16 (Buffer& buffer, const char16* text);
/** printf-style formatting in the C locale into out (capacity bytes with the
 * terminator); answers the length written. */
int32 xmlFormat (char8* out, int32 capacity, const char8* templ, ...) __attribute__ ((format (printf, 3, 4)));
/** The entity name the writer uses for a byte, or null. */
const char8* xmlWriteEntity (uint8 byte);

/** The line-oriented XML writer. One thread at a time; no lock. Writes
 * nothing and fails while it has no stream. */
class FXmlWriter : public CmObject, public IXmlWriter
{
public:
	DECLARE_CMCLASS (FXmlWriter, CmObject)

	enum Options : int32
	{
		kSkipEmptyAttributes = 0x01,
		kEscapeAttributeValues = 0x02,
	};

	explicit FXmlWriter (FStream* stream = nullptr, int32 options = 0);
	/** The same stream (its own reference), open elements, options and line. */
	FXmlWriter (const FXmlWriter& other);
	FXmlWriter& operator= (const FXmlWriter&) = delete;
	~FXmlWriter () override;

	// FUnknown
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IXmlWriter
	tresult setStream (FUnknown* stream) override;
	tresult startElement (const char* name, int32 count, const char** names, const char** values,
	                      bool isEmpty) override;
	tresult endElement (const char* name) override;
	tresult writeText (const char* text, int32 length) override;

	/** Tabs for the indentation, the text, CR LF; an empty text writes
	 * nothing and succeeds. False as soon as a write falls short. */
	virtual bool writeLine (const char8* text, int32 indent);
	/** "<name attr="value" ...>" (pushed) or "<name .../>"; FXmlAttribute
	 * elements in list order. */
	bool writeStartTag (const char8* name, CmArray& attributes, bool isEmpty);
	/** "<!-- text -->" with the text trimmed; nothing for a blank text. */
	bool writeComment (const char8* text);
	bool writeNewline ();

	int32 getDepth () const;
	int32 getOptions () const { return options; }
	void setOptions (int32 value) { options = value; }

private:
	bool writeBytes (const void* bytes, int64 count);

	FStream* stream = nullptr;
	std::vector<String> openElements;
	int32 options;
	Buffer line;
};

/** The small writer of the XML meta information of plug-in preset files and
 * pitch marks: TAB indentation, CR LF line ends, no failure reporting.
 * One thread at a time. */
class XmlStreamWriter
{
public:
	/** Holds one reference to the stream. */
	explicit XmlStreamWriter (IBStream* stream);
	~XmlStreamWriter ();
	XmlStreamWriter (const XmlStreamWriter&) = delete;
	XmlStreamWriter& operator= (const XmlStreamWriter&) = delete;

	/** withEncoding: the line becomes the UTF-8 byte order mark and
	 * <?xml version="1.0" encoding="utf-8"?>; else <?xml version="1.0"?> is
	 * appended to it. Then flushed at depth 0. */
	void writeHeader (bool withEncoding);
	void startElement (const char8* name, bool isEmpty);
	void beginStartTag (const char8* name);
	void addAttributeDouble (const char8* name, double value);
	void addAttributeUnsigned (const char8* name, uint64 value);
	void addAttributeSigned (const char8* name, int64 value);
	void addAttributeText16 (const char8* name, const char16* value);
	void addAttributeText8 (const char8* name, const char8* value);
	void endStartTag (bool isEmpty);
	void endElement (const char8* name, bool endInline);
	void writeInt (int64 value);
	void writeDouble (double value);
	void writeText8 (const char8* text);
	void writeText16 (const char16* text);
	void writeComment8 (const char8* text);
	void writeComment16 (const char16* text);

	int32 getDepth () const { return depth; }
	/** Set before a start tag whose content is a short value written inline. */
	bool inlineContent = false;

private:
	void flushLine (int32 indent);
	void beginAttribute (const char8* name);
	void write (const void* bytes, int32 count);

	IBStream* stream;
	int32 depth = 0;
	Buffer line;
};
