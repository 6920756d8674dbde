// Readers of translation files. Two formats: the XML format of
// "translation.xml" (UTF-8, read by the conforming XML reader) and an older
// tag format in 8-bit text (Windows-1252, Shift-JIS X0213 for Japanese
// translations) with a small reader of its own. Both hand what they find to
// an ITranslationReceiver: one call per language and per translation.
// Everything delivered before an error stays delivered. Main thread (or
// any one thread at a time: the readers keep no shared state).
#pragma once

#include "components/fparslow2.h"
#include "core/fstring.h"
#include "ui/translation/itranslator.h"

#include <string>

/** One read: the receiver, the bytes, whether language names are taken,
 * and back the error text and line of a failure. */
struct TranslationReadRequest
{
	ITranslationReceiver* receiver = nullptr;
	const void* data = nullptr;
	int32 size = 0;
	bool takeLanguageNames = false;
	String errorText;
	int32 errorLine = 0;
};

/** Chooses the format, reads, and on failure shows the error text in an
 * alert when asked. True when the read succeeded. */
bool parseTranslationData (TranslationReadRequest& request, bool showAlerts);

/** True when the bytes are read as the XML format: more than 3 bytes that
 * begin with the UTF-8 byte-order mark or declare encoding="utf-8" (any
 * case) within their first 127 bytes. */
bool isXmlTranslationData (const void* data, int32 size);

/** "\n" and "\t" (backslash and letter) become a newline and a tab; any
 * other backslash stays. */
void replaceTranslationEscapes (String& text);

/** The handler of the XML format. States: 0 outside, 1 in the language
 * table, 2 in a language, 3 in the string table, 4 in a string. */
class UTranslationXmlHandlerNew : public XmlHandler
{
public:
	UTranslationXmlHandlerNew (ITranslationReceiver* receiver, bool takeLanguageNames);

	void startElement (INewParslow* parser, const char* name, const char** attributes) override;
	void endElement (INewParslow* parser, const char* name) override;
	void characterData (INewParslow* parser, const char* text, int32 length) override;

	int32 getState () const { return state; }

private:
	ITranslationReceiver* receiver;
	bool takeLanguageNames;
	int32 state = 0;
	std::string bytes;
	std::string languageCode;
	String key;
	bool hasKey = false;
	String text;
};

/** The reader of the older tag format. */
class UTranslationParserOld
{
public:
	/** Elements nest at most this deep; deeper data fails the read. */
	static constexpr int32 kMaxDepth = 200;
	/** The token buffer of one element: names, values and texts fit in one
	 * byte less. */
	static constexpr int32 kTokenSize = 32000;

	UTranslationParserOld (ITranslationReceiver* receiver, const void* data, int32 size, bool takeLanguageNames);

	/** Reads everything; false at the first error (errorText, errorLine). */
	bool parse (bool showErrors);

	const String& getErrorText () const { return errorText; }
	int32 getErrorLine () const { return errorLine; }
	int32 countStrings () const { return strings; }
	int32 countTranslations () const { return translations; }

private:
	ITranslationReceiver* receiver;
	const uint8* start;
	const uint8* end;
	const uint8* pos;
	bool takeLanguageNames;
	const char8* error = nullptr;
	String errorText;
	int32 errorLine = 0;
	bool inLanguageTable = false;
	bool inStringTable = false;
	bool raw = false;
	std::string language;
	std::string stringKey;
	bool hasStringKey = false;
	int32 strings = 0;
	int32 translations = 0;
	int32 depth = 0;

	int32 current () const { return pos < end ? *pos : 0; }
	bool atEnd () const { return pos >= end; }
	bool startsWith (const char* text) const;
	void skipWhiteSpace ();
	bool fail (const char8* message);

	bool parseContent (const char8* endTag);
	bool handleElement ();
	bool handleText (const std::string& textBytes);
	bool readName (std::string& name);
	bool readAttributeValue (std::string& value);
	bool readText (std::string& textBytes);
	/** After a backslash: the character an escape stands for (the escape
	 * read), or the backslash itself. */
	uint8 readEscape ();
	void formatError ();
	int32 lineAt (const uint8* position) const;
};
