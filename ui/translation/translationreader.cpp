/*
 * Turns the bytes of a translation file into addLanguage and addTranslation calls on the request's
 * receiver. parseTranslationData picks the format from the first bytes. XML is driven by the
 * parser, whose callbacks move a small state machine, while the older format is read by
 * parseContent and handleElement calling each other for nested elements. Both paths remember the
 * current key and language in members, so text is delivered under whatever the enclosing tags set
 * last. The error text and line go back through the request.
 */
#include "ui/translation/translationreader.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "storage/fmemorystream.h"

#include <cstring>
#include <vector>

namespace
{

/** Bytes to 16-bit text in the encoding; false when they are not valid. */
bool decode (TextEncoding encoding, const std::string& bytes, String& out)
{
	// The extra unit keeps the buffer non-empty even for an empty string.
	std::vector<char16> units (bytes.size () + 1);
	int32 count = decodeText (encoding, bytes.data (), (int32)bytes.size (), units.data (), (int32)units.size ());
	// A failure leaves out as it was, so callers that ignore the result must pass a string that is
	// already empty.
	if (count < 0)
		return false;
	out.assign (units.data (), count, false);
	return true;
}

bool equalsIgnoringCase (const std::string& text, const char* other)
{
	size_t length = std::strlen (other);
	// Comparing the lengths first lets the loop index both texts; "JP" equals "jp", "jpn" does
	// not.
	if (text.size () != length)
		return false;
	for (size_t i = 0; i < length; i++)
		if (toLowerChar8 (text[i]) != toLowerChar8 (other[i]))
			return false;
	return true;
}

} // namespace

//------------------------------------------------------------------------
bool isXmlTranslationData (const void* data, int32 size)
{
	if (!data || size <= 3)
		return false;
	auto* bytes = static_cast<const uint8*> (data);
	if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
		return true;
	int32 window = size < 127 ? size : 127;
	int32 length = 0;
	// The search ends at the first zero byte, so a declaration behind one is not found.
	while (length < window && bytes[length] != 0)
		length++;
	static const char pattern[] = "encoding=\"utf-8\"";
	const int32 patternLength = (int32)sizeof (pattern) - 1;
	// The 16 characters of the pattern must lie wholly inside the window: with 127 bytes the last
	// start tried is 111. With fewer than 16 bytes the loop does not run.
	for (int32 at = 0; at + patternLength <= length; at++)
	{
		int32 i = 0;
		while (i < patternLength && toLowerChar8 ((char8)bytes[at + i]) == pattern[i])
			i++;
		if (i == patternLength)
			return true;
	}
	return false;
}

void replaceTranslationEscapes (String& text)
{
	if (text.findChar (0, (char16)'\\') < 0)
		return;
	String result;
	int32 length = text.length ();
	for (int32 i = 0; i < length; i++)
	{
		char16 c = text.charAt16 (i);
		// A doubled backslash is no escape here: of backslash, backslash, n the first is kept and
		// the other two become a newline. The length test keeps a backslash at the very end.
		if (c == '\\' && i + 1 < length && (text.charAt16 (i + 1) == 'n' || text.charAt16 (i + 1) == 't'))
		{
			char16 replaced = text.charAt16 (i + 1) == 'n' ? (char16)10 : (char16)9;
			result.append (&replaced, 1);
			i++;
			continue;
		}
		result.append (&c, 1);
	}
	text.take (result);
}

bool parseTranslationData (TranslationReadRequest& request, bool showAlerts)
{
	// Both results are reset first, so a request used again does not show the failure of an
	// earlier read.
	request.errorText.assign ("");
	request.errorLine = 0;
	bool ok = false;
	if (isXmlTranslationData (request.data, request.size))
	{
		// Locals go in reverse order, so the handler, declared first, outlasts the parser that was
		// given its pointer.
		auto handler = adoptPtr (new UTranslationXmlHandlerNew (request.receiver, request.takeLanguageNames));
		auto parser = adoptPtr (new FParslow2 (handler.get (), "UTF-8"));
		auto stream = adoptPtr (new FMemoryStream (const_cast<void*> (request.data), request.size));
		ok = parser->parse (stream.get ());
		if (!ok)
		{
			parser->formatErrorText (request.errorText);
			request.errorLine = (int32)parser->getErrorLine ();
		}
	}
	else
	{
		UTranslationParserOld parser (request.receiver, request.data, request.size, request.takeLanguageNames);
		// The reader is told not to raise an alert itself, because the common exit below does so
		// for both formats and the user would see two.
		ok = parser.parse (false);
		if (!ok)
		{
			request.errorText.assign (parser.getErrorText ());
			request.errorLine = parser.getErrorLine ();
		}
	}
	if (!ok && showAlerts)
		runAlert (request.errorText.text16 ());
	return ok;
}

//------------------------------------------------------------------------
// XML format
//------------------------------------------------------------------------
UTranslationXmlHandlerNew::UTranslationXmlHandlerNew (ITranslationReceiver* receiver, bool takeLanguageNames)
: receiver (receiver), takeLanguageNames (takeLanguageNames)
{}

void UTranslationXmlHandlerNew::startElement (INewParslow* parser, const char* name, const char** attributes)
{
	// Within a string each child element is a translation and its tag name is the language, so no
	// name is checked. Clearing drops the white space collected since the previous tag.
	if (state == 4)
	{
		bytes.clear ();
		return;
	}
	auto attribute = [attributes] (const char* wanted) -> const char* {
		// The array alternates names and values and ends with a null name, hence the step of two.
		for (const char** a = attributes; a && a[0]; a += 2)
			if (std::strcmp (a[0], wanted) == 0 && a[1])
				return a[1];
		return nullptr;
	};
	if (std::strcmp (name, "LanguageTable") == 0)
		state = 1;
	else if (std::strcmp (name, "language") == 0)
	{
		if (state != 1)
		{
			parser->stop ();
			return;
		}
		const char* code = attribute ("key");
		if (code)
			languageCode = code;
		else
		{
			// With the code emptied, endElement cannot deliver a name under the language before
			// this one.
			languageCode.clear ();
			parser->stop ();
		}
		state = 2;
	}
	else if (std::strcmp (name, "StringTable") == 0)
		state = 3;
	else if (std::strcmp (name, "String") == 0)
	{
		if (state != 3)
			return;
		// A string without a key delivers nothing: its translations must not
		// land under the key of the string before it.
		hasKey = false;
		key.assign (u"");
		if (const char* value = attribute ("Key"))
			if (decode (kTextEncodingUTF8, value, key))
			{
				replaceTranslationEscapes (key);
				hasKey = true;
			}
		// The state is entered even without a usable key, so the children are still followed as
		// translations; hasKey then stops endElement from delivering them.
		state = 4;
	}
}

void UTranslationXmlHandlerNew::characterData (INewParslow* parser, const char* data, int32 length)
{
	// One text may arrive in several calls. The raw bytes are joined and decoded at the end tag,
	// so a UTF-8 character split between two calls stays whole.
	if ((state == 2 || state == 4) && data && length > 0)
		bytes.append (data, (size_t)length);
}

void UTranslationXmlHandlerNew::endElement (INewParslow* parser, const char* name)
{
	bool isString = std::strcmp (name, "String") == 0;
	// What is pending at the end of a String is only what followed its last translation, so it is
	// not decoded. For other elements a failed decode leaves text empty, since it is emptied below
	// after each end tag, and nothing is delivered.
	if (!isString && !bytes.empty ())
		decode (kTextEncodingUTF8, bytes, text);
	if (isString)
	{
		state = 3;
		hasKey = false;
	}
	else if (state == 2)
	{
		if (std::strcmp (name, "language") == 0)
		{
			if (takeLanguageNames && !languageCode.empty () && !text.isEmpty () && receiver)
				receiver->addLanguage (languageCode.c_str (), text.text16 ());
			state = 1;
		}
		else
			parser->stop ();
	}
	else if (state == 4)
	{
		if (hasKey && !text.isEmpty () && receiver)
		{
			// Escapes are replaced after decoding, as for the key, so both reach the receiver in
			// the same form. The state stays 4, ready for the next language of this string.
			replaceTranslationEscapes (text);
			if (receiver->addTranslation (key.text16 (), name, text.text16 ()) == ITranslationReceiver::kStopReading)
				parser->stop ();
		}
	}
	else if (state == 1 || state == 3)
		state = 0;
	bytes.clear ();
	text.assign (u"");
}

//------------------------------------------------------------------------
// Older format
//------------------------------------------------------------------------
UTranslationParserOld::UTranslationParserOld (ITranslationReceiver* receiver, const void* data, int32 size,
                                              bool takeLanguageNames)
: receiver (receiver),
  start (static_cast<const uint8*> (data)),
  end (static_cast<const uint8*> (data) + (data && size > 0 ? size : 0)),
  pos (static_cast<const uint8*> (data)),
  takeLanguageNames (takeLanguageNames)
{}

bool UTranslationParserOld::startsWith (const char* text) const
{
	size_t length = std::strlen (text);
	// The remaining length is tested first, so memcmp cannot read past the end of the data.
	return (size_t)(end - pos) >= length && std::memcmp (pos, text, length) == 0;
}

void UTranslationParserOld::skipWhiteSpace ()
{
	while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\n'))
		pos++;
}

bool UTranslationParserOld::fail (const char8* message)
{
	// The first message wins, so callers further out cannot replace the cause while the failure
	// travels up. Only the pointer is stored: pass literals or text that outlives the reader.
	if (!error)
		error = message;
	return false;
}

bool UTranslationParserOld::parse (bool showErrors)
{
	// Null data counts as an empty file: success, with nothing delivered.
	if (!start)
		return true;
	bool ok = parseContent (nullptr);
	if (!ok)
	{
		// Some paths return false without a message, such as data that ends inside an element;
		// they get this general one.
		if (!error)
			error = "Unexpected end of data or invalid element";
		// This relies on pos still standing where the read stopped.
		formatError ();
		if (showErrors)
			runAlert (errorText.text16 ());
	}
	return ok;
}

// Reads content up to the matching end tag, or to the end of the data when endTag is null, as in
// the outermost call. Each non-empty element accepted by handleElement comes back here one level
// deeper.
bool UTranslationParserOld::parseContent (const char8* endTag)
{
	// The outermost call already counts as 1, which bounds the recursion and with it the stack.
	// The guard below takes the count back on each later return.
	if (++depth > kMaxDepth)
		return fail ("Elements are nested too deeply");
	struct DepthGuard
	{
		int32& depth;
		~DepthGuard () { depth--; }
	} guard{depth};

	for (;;)
	{
		const uint8* before = pos;
		// Inside a translation blanks are text too. Elsewhere they are skipped, so the indentation
		// between tags never reaches handleText, which would refuse it outside an element that
		// takes text.
		if (!raw)
			skipWhiteSpace ();
		if (atEnd ())
			return endTag == nullptr;
		if (*pos != '<')
		{
			// A text keeps its leading white space.
			pos = before;
			std::string textBytes;
			if (!readText (textBytes))
				return false;
			if (!handleText (textBytes))
				return false;
			continue;
		}
		// This test must come before the one for "<!", which matches comments as well and fails
		// the read.
		if (startsWith ("<!--"))
		{
			const uint8* bodyStart = pos + 4;
			const uint8* p = bodyStart;
			while (p + 3 <= end && std::memcmp (p, "-->", 3) != 0)
				p++;
			if (p + 3 > end)
				return fail ("Non closed comment");
			if (p - bodyStart > kTokenSize - 1)
				return fail ("Too int32 comment");
			pos = p + 3;
			continue;
		}
		if (startsWith ("<!"))
			return fail ("Non supported '<!' tag");
		if (startsWith ("<?"))
		{
			const uint8* bodyStart = pos + 2;
			const uint8* p = bodyStart;
			while (p + 2 <= end && std::memcmp (p, "?>", 2) != 0)
				p++;
			if (p + 2 > end)
				return fail ("Non closed processing instruction ( '<? ... ?>')");
			if (p - bodyStart > kTokenSize - 1)
				return fail ("Too int32 processing instruction");
			pos = p + 2;
			continue;
		}
		if (startsWith ("</"))
		{
			pos += 2;
			std::string name;
			if (!readName (name))
				return false;
			// At the outermost level endTag is null, so an end tag without a start fails here.
			// Names are compared with case.
			if (!endTag || name != endTag)
				return fail ("Non expected end tag");
			skipWhiteSpace ();
			// At the end of the data current gives 0, so a missing bracket becomes an error
			// instead of a read past the end.
			if (current () != '>')
				return fail ("syntax error at end tag");
			pos++;
			return true;
		}
		pos++;
		if (!handleElement ())
			return false;
	}
}

// Called with pos just behind the '<'. It reads the whole start tag first, then judges name and
// attributes by the table and string it stands in, and then reads the content.
bool UTranslationParserOld::handleElement ()
{
	std::string name;
	if (!readName (name))
		return false;
	std::vector<std::pair<std::string, std::string>> attributes;
	size_t tokenBytes = name.size ();
	bool empty = false;
	for (;;)
	{
		skipWhiteSpace ();
		if (atEnd ())
			return false;
		if (*pos == '>')
		{
			pos++;
			break;
		}
		if (startsWith ("/>"))
		{
			pos += 2;
			empty = true;
			break;
		}
		if (attributes.size () == 8)
			return fail ("Too many attribute/value pairs");
		std::string attributeName, value;
		if (!readName (attributeName))
			return false;
		skipWhiteSpace ();
		if (current () != '=')
			return fail ("Attribute field not valid");
		pos++;
		skipWhiteSpace ();
		if (!readAttributeValue (value))
			return false;
		// The limit holds for the tag as a whole: <String Key="ok"> counts 6 for its name and 3 +
		// 2 + 2 for the pair, 13 in all.
		tokenBytes += attributeName.size () + value.size () + 2;
		if (tokenBytes > (size_t)kTokenSize - 1)
			return fail ("Attribute value invalid (or too int32)");
		attributes.emplace_back (std::move (attributeName), std::move (value));
	}

	// An empty element has no end tag to look for, so it is done at once. The name lives in this
	// frame, so the pointer stays valid while the nested content is read.
	auto content = [this, &name, empty] () { return empty ? true : parseContent (name.c_str ()); };

	if (inLanguageTable)
	{
		if (name != "language")
			return fail ("This tag is not supported in that context!");
		if (attributes.size () != 1)
			return fail ("The language tag requires a single key/value pair!");
		if (attributes[0].first != "key")
			return fail ("This tag doesnt support this attribute name!");
		// The language is set only while the content is read. Text directly in the table then
		// finds it empty and is refused.
		language = attributes[0].second;
		bool ok = content ();
		language.clear ();
		return ok;
	}
	if (inStringTable)
	{
		if (name == "String")
		{
			if (hasStringKey)
				return fail ("The string key is already set!");
			// A single attribute with the wrong name has its own message; none, several or an
			// empty value fall to the next test.
			if (attributes.size () == 1 && attributes[0].first != "Key")
				return fail ("The string tag doesn't support this attribute name!");
			if (attributes.size () != 1 || attributes[0].second.empty ())
				return fail ("The string tag requires a single 'key' attribute with value!");
			stringKey = attributes[0].second;
			hasStringKey = true;
			// Counted at the start tag, so a string without translations counts as well.
			strings++;
			// The result is held until the key is released, so the members are reset on success
			// and failure alike. The blocks below follow the same pattern.
			bool ok = content ();
			hasStringKey = false;
			stringKey.clear ();
			return ok;
		}
		if (!hasStringKey)
			return fail ("You must set the string key first!");
		if (!attributes.empty ())
			return fail ("Attribute/value pairs are not supported in that context!");
		if (raw)
			return fail ("You haven't finished the previous translation!");
		// Any other tag name in a string is taken as the language code. Language and raw must be
		// set before the content is read, because readText and handleText choose escapes and
		// encoding by them.
		language = name;
		raw = true;
		bool ok = content ();
		raw = false;
		language.clear ();
		return ok;
	}
	if (!attributes.empty ())
		return fail ("This tag doesn't support attributes (or unknown tag)!");
	// This wrapper changes no state, so the tables are accepted with or without it.
	if (name == "Translation")
		return content ();
	if (name == "LanguageTable")
	{
		inLanguageTable = true;
		bool ok = content ();
		inLanguageTable = false;
		return ok;
	}
	if (name == "StringTable")
	{
		inStringTable = true;
		bool ok = content ();
		inStringTable = false;
		return ok;
	}
	return fail ("This tag is not supported in that context!");
}

bool UTranslationParserOld::handleText (const std::string& textBytes)
{
	if (inLanguageTable)
	{
		if (language.empty ())
			return fail ("The language code is not set! Can't read a language name yet!");
		if (takeLanguageNames && receiver)
		{
			String name;
			TextEncoding encoding = equalsIgnoringCase (language, "jp") ? kTextEncodingShiftJISX0213 : kTextEncodingWindowsLatin1;
			// A name that cannot be decoded is left out and the read goes on.
			if (decode (encoding, textBytes, name))
				receiver->addLanguage (language.c_str (), name.text16 ());
		}
		return true;
	}
	if (inStringTable)
	{
		if (!hasStringKey)
			return fail ("The key is not set!");
		if (language.empty ())
			return fail ("The language is not set!");
		// Each byte is decoded once, in the file's encoding: Windows-1252, or
		// Shift-JIS X0213 for Japanese translations.
		String key, text;
		TextEncoding encoding = equalsIgnoringCase (language, "jp") ? kTextEncodingShiftJISX0213 : kTextEncodingWindowsLatin1;
		// The key is decoded as Windows-1252 whatever the language of the translation. If either
		// part is invalid, this one translation is skipped without an error.
		if (!decode (kTextEncodingWindowsLatin1, stringKey, key) || !decode (encoding, textBytes, text))
			return true;
		int32 answer = receiver ? receiver->addTranslation (key.text16 (), language.c_str (), text.text16 ())
		                        : ITranslationReceiver::kNotTaken;
		// Only translations the receiver took are counted; one not taken is passed over, and a
		// request to stop ends the read as a failure.
		if (answer == ITranslationReceiver::kTaken)
			translations++;
		else if (answer == ITranslationReceiver::kStopReading)
			return fail ("The translation was refused");
		return true;
	}
	return fail ("The context is not valid for raw text yet!");
}

bool UTranslationParserOld::readName (std::string& name)
{
	// Bytes from 128 up are legal, so names in 8-bit text pass through undecoded. A digit may
	// begin a name, while '.' and '-' may only follow, as in "en-US".
	auto legalFirst = [] (int32 c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
		       c >= 128;
	};
	auto legalNext = [&legalFirst] (int32 c) { return legalFirst (c) || c == '.' || c == '-'; };
	name.clear ();
	if (atEnd () || !legalFirst (*pos))
		return fail ("Name is not legal");
	while (pos < end && legalNext (*pos))
	{
		if ((int32)name.size () >= kTokenSize - 1)
			return fail ("Name too int32");
		name.push_back ((char)*pos++);
	}
	return true;
}

bool UTranslationParserOld::readAttributeValue (std::string& value)
{
	value.clear ();
	if (current () != '"')
		return fail ("Attribute value invalid (or too int32)");
	pos++;
	while (pos < end)
	{
		uint8 c = *pos++;
		if (c == '"')
			return true;
		// The escape is read before the next quote test, so an escaped quote becomes part of the
		// value and does not end it.
		if (c == '\\')
			c = readEscape ();
		if ((int32)value.size () >= kTokenSize - 1)
			return fail ("Attribute value invalid (or too int32)");
		value.push_back ((char)c);
	}
	return fail ("Attribute value invalid (or too int32)");
}

uint8 UTranslationParserOld::readEscape ()
{
	if (pos >= end)
		return '\\';
	uint8 next = *pos;
	if (next == '"' || next == '<' || next == '\\')
	{
		pos++;
		return next;
	}
	if (next == 'n' || next == 't')
	{
		pos++;
		return next == 'n' ? '\n' : '\t';
	}
	// The next byte is not consumed for an unknown escape, so backslash and x both end up in the
	// text.
	return '\\';
}

bool UTranslationParserOld::readText (std::string& textBytes)
{
	textBytes.clear ();
	// In Shift-JIS the second byte of a character can have the value of a backslash, so Japanese
	// translations are taken byte for byte; reading escapes would break such characters.
	bool asIs = raw && equalsIgnoringCase (language, "jp");
	while (pos < end && *pos != '<')
	{
		uint8 c = *pos++;
		if (!asIs && c == '\\')
			c = readEscape ();
		if ((int32)textBytes.size () >= kTokenSize - 1)
			return fail ("Text too long");
		textBytes.push_back ((char)c);
	}
	return true;
}

int32 UTranslationParserOld::lineAt (const uint8* position) const
{
	int32 lines = 0;
	for (const uint8* p = start; p < position && p < end; p++)
	{
		if (*p == '\n' || *p == '\r')
		{
			lines++;
			if (p + 1 < position && p + 1 < end && (p[1] == '\n' || p[1] == '\r') && p[1] != *p)
				p++;
		}
	}
	return lines;
}

void UTranslationParserOld::formatError ()
{
	const uint8* failure = pos < end ? pos : end;
	errorLine = lineAt (failure);

	// The context: the failure's line and at least the two above it, more
	// while it is shorter than 30 characters, never beyond 300.
	const uint8* lineStart = failure;
	while (lineStart > start && lineStart[-1] != '\n' && lineStart[-1] != '\r')
		lineStart--;
	int32 linesAbove = 0;
	while (lineStart > start && (failure - lineStart) < 300 && (linesAbove < 2 || (failure - lineStart) < 30))
	{
		const uint8* p = lineStart - 1;
		// Steps over both bytes of a CR LF pair; otherwise the pair would be counted as an extra,
		// empty line.
		if (p > start && (*p == '\n' || *p == '\r') && (p[-1] == '\n' || p[-1] == '\r') && p[-1] != *p)
			p--;
		while (p > start && p[-1] != '\n' && p[-1] != '\r')
			p--;
		lineStart = p;
		linesAbove++;
	}
	// At most 200 bytes after the failure are shown, fewer near the end of the data.
	const uint8* after = failure + 200 < end ? failure + 200 : end;

	String context, following;
	// The excerpt is decoded as Windows-1252 even where the data is Japanese; it serves only the
	// message.
	decode (kTextEncodingWindowsLatin1, std::string (lineStart, failure), context);
	decode (kTextEncodingWindowsLatin1, std::string (failure, after), following);
	errorText.assign (error ? error : "");
	errorText.append ("\n\n");
	errorText.append (context);
	errorText.append ("  <====== HERE ======  ");
	errorText.append (following);
}
