// The conforming XML reader as module interfaces: INewParslow (the parser,
// creatable by its ID through the class registry) and INewXmlHandler (the
// receiver of its events). All texts are UTF-8.
#pragma once

#include "core/funknown.h"

class IBStream;
class IStringResult;
class INewParslow;

/** Receives the events of an INewParslow parse, nested inside the parse or
 * resume call, on its thread. Operations keep this order. */
class INewXmlHandler : public FUnknown
{
public:
	/** attributes: names and values alternating, ending with a null entry. */
	virtual void startElement (INewParslow* parser, const char* name, const char** attributes) = 0;
	virtual void endElement (INewParslow* parser, const char* name) = 0;
	/** Not terminated; one run of text may arrive in several calls. */
	virtual void characterData (INewParslow* parser, const char* text, int32 length) = 0;
	/** Terminated. */
	virtual void comment (INewParslow* parser, const char* text) = 0;

	static constexpr FUID iid {0x8BC2E9B8, 0x99104B12, 0xAB3540EA, 0x0F9DD7E1};

protected:
	~INewXmlHandler () = default;
};

/** The parser. Operations keep this order; see FParslow2 for their rules. */
class INewParslow : public FUnknown
{
public:
	virtual bool setHandler (INewXmlHandler* handler) = 0;
	virtual bool parse (IBStream* stream) = 0;
	virtual bool stop () = 0;
	virtual bool suspend () = 0;
	virtual bool resume (IBStream* stream) = 0;
	virtual bool reset (const char* encoding) = 0;
	virtual bool setEncoding (const char* encoding) = 0;
	virtual bool getErrorText (IStringResult* result) = 0;

	static constexpr FUID iid {0xF36C8ED3, 0x96534BCC, 0xB627E1B8, 0x4951078F};

protected:
	~INewParslow () = default;
};
