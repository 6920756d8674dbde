#include "components/fparslow2.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/istringresult.h"
#include "storage/ibstream.h"

#include <expat.h>

#include <cstring>
#include <string>

// Two FUnknown bases: the created object is handed out as its FObject.
MetaClass FParslow2::metaClass (
    "FParslow2", [] () -> FUnknown* { return static_cast<FObject*> (new FParslow2); }, nullptr,
    &CmObject::metaClass, 0);
MetaClass XmlHandler::metaClass (
    "XmlHandler", [] () -> FUnknown* { return static_cast<FObject*> (new XmlHandler); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

FUnknown* createNewParslow ()
{
	return static_cast<INewParslow*> (new FParslow2);
}

MetaClass newParslowRecord (nullptr, createNewParslow, INewParslow::iid.toTUID (), nullptr, 0);

} // namespace

// The expat parser shared by a parser and its clones. The object that runs
// parse or resume puts itself in as expat's user data first, so events reach
// the handler of whoever drives the parse.
struct FParslow2::Shared
{
	XML_Parser parser = nullptr;
	int32 references = 1;
	int64 bytesFed = 0;     ///< bytes handed to expat since it was created or reset
	bool finalGiven = false; ///< the final (empty) piece was handed over
	bool junkAccepted = false; ///< the last error was data after the document, taken as success
	std::string encoding;
	bool hasEncoding = false;
};

namespace {

FParslow2* parserOf (void* userData)
{
	return static_cast<FParslow2*> (userData);
}

} // namespace

namespace {

// The four callbacks forward to the handler with the parser's interface face.
// The handler is held for the call, so it may replace itself meanwhile.
struct ExpatCallbacks
{
	static INewXmlHandler* hold (INewXmlHandler* handler)
	{
		if (handler)
			handler->addRef ();
		return handler;
	}

	static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
	{
		FParslow2* self = parserOf (userData);
		if (INewXmlHandler* handler = hold (self->currentHandler ()))
		{
			handler->startElement (self, name, attributes);
			handler->release ();
		}
	}
	static void XMLCALL endElement (void* userData, const XML_Char* name)
	{
		FParslow2* self = parserOf (userData);
		if (INewXmlHandler* handler = hold (self->currentHandler ()))
		{
			handler->endElement (self, name);
			handler->release ();
		}
	}
	static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
	{
		FParslow2* self = parserOf (userData);
		if (INewXmlHandler* handler = hold (self->currentHandler ()))
		{
			handler->characterData (self, text, (int32)length);
			handler->release ();
		}
	}
	static void XMLCALL comment (void* userData, const XML_Char* text)
	{
		FParslow2* self = parserOf (userData);
		if (INewXmlHandler* handler = hold (self->currentHandler ()))
		{
			handler->comment (self, text);
			handler->release ();
		}
	}
};

} // namespace

FParslow2::FParslow2 (INewXmlHandler* handler, const char* encoding) : shared (new Shared), handler (handler)
{
	if (handler)
		handler->addRef ();
	if (encoding)
	{
		shared->encoding = encoding;
		shared->hasEncoding = true;
	}
	// No namespace processing: names arrive as written.
	shared->parser = XML_ParserCreate (encoding);
	installCallbacks ();
}

FParslow2::FParslow2 (const FParslow2& other) : CmObject (other), shared (other.shared), handler (other.handler)
{
	shared->references++;
	if (handler)
		handler->addRef ();
}

FParslow2::~FParslow2 ()
{
	if (--shared->references == 0)
	{
		if (shared->parser)
			XML_ParserFree (shared->parser);
		delete shared;
	}
	if (handler)
		handler->release ();
}

void FParslow2::installCallbacks ()
{
	if (!shared->parser)
		return;
	XML_SetUserData (shared->parser, this);
	XML_SetElementHandler (shared->parser, ExpatCallbacks::startElement, ExpatCallbacks::endElement);
	XML_SetCharacterDataHandler (shared->parser, ExpatCallbacks::characterData);
	XML_SetCommentHandler (shared->parser, ExpatCallbacks::comment);
}

tresult FParslow2::queryInterface (const TUID _iid, void** obj)
{
	if (INewParslow::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<INewParslow*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool FParslow2::setHandler (INewXmlHandler* newHandler)
{
	if (newHandler)
		newHandler->addRef ();
	if (handler)
		handler->release ();
	handler = newHandler;
	return true;
}

bool FParslow2::parse (IBStream* stream)
{
	if (!shared->parser)
		return false;
	shared->junkAccepted = false;
	addRef (); // a handler may drop the last reference to this parser
	XML_SetUserData (shared->parser, this);
	bool result = readPieces (stream);
	release ();
	return result;
}

bool FParslow2::readPieces (IBStream* stream)
{
	for (;;)
	{
		void* piece = XML_GetBuffer (shared->parser, kPieceSize);
		if (!piece)
			return false;
		int32 count = 0;
		if (!stream || stream->read (piece, kPieceSize, &count) != kResultOk)
		{
			// A short read is the last piece; a failed one counts as none.
			if (count < 0 || count > kPieceSize)
				count = 0;
		}
		const bool isFinal = count == 0;
		shared->bytesFed += count;
		if (isFinal)
			shared->finalGiven = true;
		switch (XML_ParseBuffer (shared->parser, count, isFinal))
		{
		case XML_STATUS_ERROR: return finishWithError (stream);
		case XML_STATUS_SUSPENDED: return true;
		default:
			if (isFinal)
				return true;
		}
	}
}

bool FParslow2::finishWithError (IBStream* stream)
{
	if (XML_GetErrorCode (shared->parser) != XML_ERROR_JUNK_AFTER_DOC_ELEMENT)
		return false;
	// The document was complete. The junk's index counts from the first byte
	// handed to expat, which was at the stream position where parsing began:
	// moving back from the end of what was read puts the stream on it.
	const int64 junkIndex = XML_GetCurrentByteIndex (shared->parser);
	if (junkIndex > 0 && stream && junkIndex <= shared->bytesFed)
		stream->seek (junkIndex - shared->bytesFed, IBStream::kSeekCur, nullptr);
	shared->junkAccepted = true;
	return true;
}

bool FParslow2::stop ()
{
	if (!shared->parser)
		return false;
	return XML_StopParser (shared->parser, XML_FALSE) == XML_STATUS_OK;
}

bool FParslow2::suspend ()
{
	if (shared->parser)
		XML_StopParser (shared->parser, XML_TRUE);
	return true;
}

bool FParslow2::resume (IBStream* stream)
{
	if (!shared->parser)
		return false;
	shared->junkAccepted = false;
	addRef ();
	XML_SetUserData (shared->parser, this);
	bool result;
	switch (XML_ResumeParser (shared->parser))
	{
	case XML_STATUS_ERROR: result = finishWithError (stream); break;
	case XML_STATUS_SUSPENDED: result = true; break;
	default: result = shared->finalGiven ? true : readPieces (stream); break;
	}
	release ();
	return result;
}

bool FParslow2::reset (const char* encoding)
{
	if (!shared->parser)
		return false;
	XML_ParsingStatus status;
	XML_GetParsingStatus (shared->parser, &status);
	if (status.parsing == XML_PARSING)
		return false;
	if (!XML_ParserReset (shared->parser, encoding))
		return false;
	shared->bytesFed = 0;
	shared->finalGiven = false;
	shared->junkAccepted = false;
	shared->hasEncoding = encoding != nullptr;
	shared->encoding = encoding ? encoding : "";
	installCallbacks ();
	return true;
}

bool FParslow2::setEncoding (const char* encoding)
{
	if (!shared->parser)
		return false;
	XML_ParsingStatus status;
	XML_GetParsingStatus (shared->parser, &status);
	if (status.parsing == XML_PARSING || status.parsing == XML_SUSPENDED)
		return false;
	// Expat keeps the pointer it is given: it must live as long as the parser.
	shared->hasEncoding = encoding != nullptr;
	shared->encoding = encoding ? encoding : "";
	return XML_SetEncoding (shared->parser, shared->hasEncoding ? shared->encoding.c_str () : nullptr) ==
	       XML_STATUS_OK;
}

int32 FParslow2::getErrorCode () const
{
	if (!shared->parser || shared->junkAccepted)
		return 0;
	return (int32)XML_GetErrorCode (shared->parser);
}

int64 FParslow2::getErrorLine () const
{
	if (!shared->parser)
		return 0;
	int64 line = (int64)XML_GetCurrentLineNumber (shared->parser);
	if (getErrorCode () == kParsingAborted)
		line--;
	return line;
}

bool FParslow2::formatErrorText (String& out) const
{
	const int32 code = getErrorCode ();
	if (code == 0)
	{
		out.assign ("");
		return false;
	}
	// Every code gets a text, also those of expat versions newer than this
	// code: expat knows its own messages.
	const XML_LChar* message = XML_ErrorString ((XML_Error)code);
	out.format ("Xml Error: %s \r\nLine: %lld", message ? message : "unknown error", (long long)getErrorLine ());
	return true;
}

bool FParslow2::getErrorText (IStringResult* result)
{
	String text;
	if (!formatErrorText (text))
		return false;
	if (result)
		result->assignText (text.text8 ());
	return true;
}

INewXmlHandler* FParslow2::currentHandler () const
{
	return handler;
}

// ---- XmlHandler ----

XmlHandler::XmlHandler () : stack (0, 10)
{
	stack.ownership = CmContainer::kOwns;
}

XmlHandler::XmlHandler (const XmlHandler& other) : CmObject (other), stack (other.stack)
{
}

tresult XmlHandler::queryInterface (const TUID _iid, void** obj)
{
	if (INewXmlHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<INewXmlHandler*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool XmlHandler::push (CmObject* object)
{
	return stack.insertAt (0, object);
}

bool XmlHandler::pop ()
{
	return stack.removeAt (0);
}
