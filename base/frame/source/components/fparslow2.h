// FParslow2: the conforming XML reader, a thin object around the expat
// library. It reads an IBStream in pieces of 32 KiB, lets expat parse them and
// hands element starts and ends, character data and comments (all UTF-8) to
// an INewXmlHandler. Unlike the forgiving tokenizer FParslow it reports
// well-formedness errors with expat's message and a line number, reads every
// encoding expat knows, and can stop, suspend and resume.
//
// XmlHandler is the common base of handler classes, with an object stack.
//
// A parser and its handler belong to one thread at a time; handler calls are
// nested inside parse or resume on that thread. Not for the audio thread
// (reads streams, allocates).
#pragma once

#include "components/inewparslow.h"
#include "objects/cmarray.h"

class String;

/** The expat-based parser; creatable by the INewParslow ID (no handler, no
 * encoding name). A clone continues the same parse: both share one expat
 * parser, freed with the last of them. */
class FParslow2 : public CmObject, public INewParslow
{
public:
	DECLARE_CMCLASS (FParslow2, CmObject)

	/** The size of the pieces read from the stream. */
	static constexpr int32 kPieceSize = 32768;
	/** Expat's code for data after the document element: the document itself
	 * was complete, and the stream is put back to the first byte after it. */
	static constexpr int32 kJunkAfterDocumentElement = 9;
	/** Expat's code for a parse ended by stop. */
	static constexpr int32 kParsingAborted = 35;

	/** Takes a reference to the handler (may be null); encoding: the name of
	 * the encoding to use instead of the document's declaration, or null. */
	explicit FParslow2 (INewXmlHandler* handler = nullptr, const char* encoding = nullptr);
	/** Continues other's parse with the same handler (its own reference). */
	FParslow2 (const FParslow2& other);
	FParslow2& operator= (const FParslow2&) = delete;
	~FParslow2 () override;

	// FUnknown: the INewParslow ID answers the interface face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// INewParslow
	/** Releases the current handler and keeps the new one (a reference). */
	bool setHandler (INewXmlHandler* handler) override;
	/** Reads the stream piece by piece until the document ends: true when it
	 * parsed (or the handler suspended it), false on an error (the code is
	 * kept for getErrorText; the stream stays where reading stopped). Data
	 * after the document element is no error: the stream is put back to its
	 * first byte, so further data may follow the document. */
	bool parse (IBStream* stream) override;
	/** From a handler: ends the parse for good (parse then answers false with
	 * kParsingAborted). On a finished parser it records expat's error. */
	bool stop () override;
	/** From a handler: the parse returns true and can be resumed. Records
	 * expat's error on a suspended or finished parser; always true. */
	bool suspend () override;
	/** Continues a suspended parse with the data buffered, then with the rest
	 * of the stream as parse does. False (expat's "parser not suspended")
	 * when it is not suspended. */
	bool resume (IBStream* stream) override;
	/** Back to the initial state with that encoding (or none); false only
	 * while a parse is running (expat cannot be reset from its handler). */
	bool reset (const char* encoding) override;
	/** The encoding used instead of the document's declaration (null: the
	 * declaration decides). False while a parse runs or is suspended. */
	bool setEncoding (const char* encoding) override;
	/** "Xml Error: <expat's message> \r\nLine: <line>"; false when no error
	 * is recorded. */
	bool getErrorText (IStringResult* result) override;

	/** Expat's error code of the last operation (0 none). */
	int32 getErrorCode () const;
	/** The line of the error (from 1); one less for kParsingAborted. */
	int64 getErrorLine () const;
	/** The error text as getErrorText writes it; empty without an error. */
	bool formatErrorText (String& out) const;
	/** The handler events go to (no reference added). */
	INewXmlHandler* currentHandler () const;

private:
	struct Shared;

	bool readPieces (IBStream* stream);
	/** After an expat error: true when it was data after the document (the
	 * stream is put back), false otherwise. */
	bool finishWithError (IBStream* stream);
	void installCallbacks ();

	Shared* shared;
	INewXmlHandler* handler = nullptr;
};

/** The base of handler classes: four operations that do nothing, and an
 * owning stack of objects for subclasses (push inserts at the front, pop
 * removes and releases the front one). */
class XmlHandler : public CmObject, public INewXmlHandler
{
public:
	DECLARE_CMCLASS (XmlHandler, CmObject)

	XmlHandler ();
	XmlHandler (const XmlHandler& other);
	XmlHandler& operator= (const XmlHandler&) = delete;

	// FUnknown: the INewXmlHandler ID answers the handler face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// INewXmlHandler
	void startElement (INewParslow* parser, const char* name, const char** attributes) override {}
	void endElement (INewParslow* parser, const char* name) override {}
	void characterData (INewParslow* parser, const char* text, int32 length) override {}
	void comment (INewParslow* parser, const char* text) override {}

	/** Takes over the caller's reference. */
	bool push (CmObject* object);
	/** Removes and releases the front object; false when there is none. */
	bool pop ();
	CmObject* top () const { return stack.at (0); }
	int32 depth () const { return stack.size (); }

protected:
	CmArray stack;
};
