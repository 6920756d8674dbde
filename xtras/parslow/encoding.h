// What the plug-in adds to the XML parser: encodings the parser does not know
// decoded through the host's text conversion, the pseudo-encoding
// "X-LINGO-STRING" (the encoding of the host's script strings here), a
// switch that makes the parser pass over the XML declaration, and the choice
// of the system encoding.
#pragma once

#include "xtras/interface/moa.h"

#include <expat.h>

namespace parslow {

/** System scripts as the platform numbers them. */
enum SystemScript : int
{
	kScriptRoman = 0,
	kScriptJapanese = 1,
	kScriptKorean = 3,
};

/** The system script of this machine: from the locale (LC_ALL, LC_CTYPE or
 * LANG), Japanese for "ja", Korean for "ko", Roman otherwise. */
int systemScript ();

/** Fills the system encoding's state and name once (state 0 only). */
void chooseSystemEncoding ();
/** Chooses again for the given script (tests; they choose the machine's again after). */
void chooseSystemEncodingFor (int script);
/** The chosen system encoding name ("X-MAC-ROMAN", "SHIFT_JIS", "EUC-KR"), or null. */
const char* lingoStringEncodingName ();

/** What one parser carries beside expat's state. */
struct ParserAdditions
{
	moa::IMoaTextConversion* service = nullptr; ///< counted
	bool skipDeclaration = false;
	bool started = false;
	/** The encoding the service decodes for this parser (each parser keeps its own). */
	char encodingName[52] = {};
};

/** A parser with the additions. The starting encoding follows the
 * protocol name: none or "UTF-16" detect UTF-8 or UTF-16, "UTF-8" is
 * expat's, "X-LINGO-STRING" is the system encoding (unknown without one),
 * any other the service's when it accepts it (else detected). Null when
 * expat cannot make one. */
XML_Parser createParser (const char* protocolEncoding, ParserAdditions* additions, moa::IMoaTextConversion* service);
/** Frees the parser and gives up the service. */
void freeParser (XML_Parser parser, ParserAdditions* additions);

/** Hands the parser the service (a reference is kept until it is freed). */
void setTextConverter (ParserAdditions* additions, moa::IMoaTextConversion* service);
/** While set, the XML declaration is neither checked for its encoding nor applied. */
void setSkipXmlDeclaration (ParserAdditions* additions, bool skip);

/** Before the first bytes reach the parser: applies the skip switch (the
 * text is read as the UTF-8 or UTF-16 its first bytes show). */
void beforeFirstParse (XML_Parser parser, ParserAdditions* additions, const char* bytes, int length);

/** Upper-cases a to z in place. */
void foldUpper (char* text);

} // namespace parslow
