// The XML reader and writer as module interfaces: code that knows only the
// interface IDs creates them through the class registry (the IDs double as
// class IDs) and receives parse events through a plain handler.
#pragma once

#include "core/funknown.h"

class IParslow2;

/** Receives the events of an IParslow parse. Not reference-counted: the
 * caller keeps it alive while the parser uses it. Operations keep this order. */
class IXmlContentHandler
{
public:
	/** An element's start tag with its attributes (8-bit texts, document
	 * order). False stops the parse. */
	virtual bool startElement (IParslow2* parser, const char* name, int32 count, const char** names,
	                           const char** values, bool isEmpty, void* context) = 0;
	/** An element's end tag. False stops the parse. */
	virtual bool endElement (IParslow2* parser, const char* name, void* context) = 0;
	/** Raw character data; a call with length 0 ends each run. */
	virtual void characters (IParslow2* parser, const char* text, int32 length, void* context) = 0;

protected:
	~IXmlContentHandler () = default;
};

/** The XML reader. Operations keep this order. Results: 0 success, 1 failed,
 * 2 invalid argument, 5 no handler set. */
class IParslow : public FUnknown
{
public:
	/** Sets the stream (an FStream behind the interface) and the handler. */
	virtual tresult open (FUnknown* stream, IXmlContentHandler* handler) = 0;
	virtual tresult parse (void* context) = 0;
	/** Stops the running parse: reason 1 as an unexpected tag, else as
	 * malformed data. */
	virtual tresult abort (int32 reason) = 0;
	/** The innermost open element's name (8-bit), or an empty text. */
	virtual tresult getCurrentElementName (const char** name) = 0;

	static constexpr FUID iid {0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IParslow () = default;
};

/** IParslow with the whitespace and root options and stream syncing.
 * Operations keep this order. */
class IParslow2 : public IParslow
{
public:
	virtual tresult setWhitespaceIsText (bool state) = 0;
	virtual tresult setStopAfterRoot () = 0;
	/** Moves the stream back over the bytes read ahead but not consumed. */
	virtual tresult syncStreamPosition () = 0;

	static constexpr FUID iid {0x2537E8B9, 0xF40C4885, 0x8FFD8E5D, 0x5FE6C312};

protected:
	~IParslow2 () = default;
};

/** The XML writer. Operations keep this order. Results: 0 success, 1 failed. */
class IXmlWriter : public FUnknown
{
public:
	/** An FStream behind the interface, or null; always 0. */
	virtual tresult setStream (FUnknown* stream) = 0;
	virtual tresult startElement (const char* name, int32 count, const char** names, const char** values,
	                              bool isEmpty) = 0;
	/** 1 when no element is open or the innermost one has another name. */
	virtual tresult endElement (const char* name) = 0;
	/** Each LF-separated segment as a line at the current depth; 1 for length 0. */
	virtual tresult writeText (const char* text, int32 length) = 0;

	static constexpr FUID iid {0xB17ED555, 0xCA824F33, 0xAF3AE93C, 0x6B7260B7};

protected:
	~IXmlWriter () = default;
};
