/*
 * Turns elements, attributes, text and comments into XML lines on a stream. Two byte-indexed
 * tables, built on first use, hold the full escaping rules for 8-bit text. FXmlWriter keeps a
 * stack of open element names, builds a tag in its line buffer and passes it to writeLine, which
 * reports a missing stream or a short write. XmlStreamWriter keeps just a depth number, collects a
 * tag in its own line buffer until flushLine sends it, and writes values straight to the stream.
 * Its caller therefore has to finish a start tag before writing a value.
 */
#include "components/fxmlwriter.h"

#include "components/fparslow.h"
#include "core/classfactory.h"
#include "core/textcodec.h"
#include "core/textformat.h"
#include "objects/cmarray.h"
#include "storage/archiveobjects.h"
#include "storage/fstream.h"

#include <array>
#include <cstring>

// Two FUnknown bases: the created object is handed out as its FObject.
MetaClass FXmlWriter::metaClass (
    "FXmlWriter", [] () -> FUnknown* { return static_cast<FObject*> (new FXmlWriter); }, nullptr, &CmObject::metaClass,
    0);

namespace {

FUnknown* createXmlWriter ()
{
	// A writer created by interface ID has no stream yet, so the caller has to call setStream
	// before anything can be written. Escaping is switched on, unlike in a writer made by the
	// default constructor.
	return static_cast<IXmlWriter*> (new FXmlWriter (nullptr, FXmlWriter::kEscapeAttributeValues));
}

MetaClass xmlWriterRecord (nullptr, createXmlWriter, IXmlWriter::iid.toTUID (), nullptr, 0);

// Byte -> the first written entity whose Mac OS Roman byte it is.
std::array<const char8*, 256> buildWriteTable ()
{
	std::array<const char8*, 256> table {};
	int32 count = 0;
	const XmlEntity* entities = xmlEntityTable (count);
	for (int32 i = 0; i < count; i++)
		if (entities[i].written && !table[entities[i].macRoman])
			table[entities[i].macRoman] = entities[i].name;
	return table;
}

// Null means the byte is copied. The apostrophe is not replaced, so attribute values must stand in
// double quotes, as both writers put them.
const char8* xmlOnlyReference (char8 c)
{
	switch (c)
	{
	case '&': return "&amp;";
	case '<': return "&lt;";
	case '>': return "&gt;";
	case '"': return "&quot;";
	default: return nullptr;
	}
}

} // namespace

int32 xmlFormat (char8* out, int32 capacity, const char8* templ, ...)
{
	va_list args;
	va_start (args, templ);
	// One byte is held back for the terminator. With a capacity of 16, a result of 20 is answered
	// as 15; a negative result becomes an empty text.
	int32 n = formatText8 (out, capacity - 1, templ, args);
	va_end (args);
	if (n < 0)
	{
		out[0] = 0;
		return 0;
	}
	return n < capacity ? n : capacity - 1;
}

const char8* xmlWriteEntity (uint8 byte)
{
	static const std::array<const char8*, 256> table = buildWriteTable ();
	return table[byte];
}

namespace {

// Byte -> the reference appendEscaped8 writes for it (a named entity, or a
// character reference for other bytes from 0x80), empty where the byte stands
// for itself; made once, so escaping formats nothing per byte.
struct EscapeTable
{
	char8 text[256][16];
	uint8 length[256];
};

EscapeTable buildEscapeTable ()
{
	EscapeTable t {};
	// Byte 0 ends a text, so its entry stays empty. A name goes before the number: 0xFF has one
	// and becomes "&nbsp;", while 0x8E becomes "&#x8e;" with length 6.
	for (int32 c = 1; c < 256; c++)
	{
		if (const char8* name = xmlWriteEntity ((uint8)c))
			t.length[c] = (uint8)xmlFormat (t.text[c], sizeof (t.text[c]), "&%s;", name);
		else if (c >= 0x80)
			t.length[c] = (uint8)xmlFormat (t.text[c], sizeof (t.text[c]), "&#x%x;", (unsigned)c);
	}
	return t;
}

} // namespace

bool appendEscaped8 (Buffer& buffer, const char8* text, bool xmlOnly)
{
	if (!text)
		return false;
	if (!xmlOnly)
	{
		// Runs of bytes that stand for themselves go in one piece.
		static const EscapeTable table = buildEscapeTable ();
		bool ok = true;
		const auto* p = reinterpret_cast<const uint8*> (text);
		for (;;)
		{
			const uint8* run = p;
			// The test for zero is needed, because the terminator also has length 0 and the scan
			// would run on past it.
			while (*p != 0 && table.length[*p] == 0)
				p++;
			if (p > run)
				ok = buffer.put (run, (uint32)(p - run)) && ok;
			if (*p == 0)
				return ok;
			ok = buffer.put (table.text[*p], table.length[*p]) && ok;
			p++;
		}
	}
	const char8* run = text;
	bool ok = true;
	for (const char8* p = text;; p++)
	{
		const uint8 c = (uint8)*p;
		char8 reference[16];
		const char8* replacement = nullptr;
		if (c != 0)
		{
			if (xmlOnly)
				replacement = xmlOnlyReference ((char8)c);
			else if (const char8* name = xmlWriteEntity (c))
			{
				xmlFormat (reference, sizeof (reference), "&%s;", name);
				replacement = reference;
			}
			else if (c >= 0x80)
			{
				xmlFormat (reference, sizeof (reference), "&#x%x;", (unsigned)c);
				replacement = reference;
			}
		}
		// The bytes gathered since the last replacement go out first, which keeps the order; the
		// terminator flushes the final run the same way.
		if (c == 0 || replacement)
		{
			if (p > run)
				ok = buffer.put (run, (uint32)(p - run)) && ok;
			if (c == 0)
				break;
			ok = buffer.put (replacement) && ok;
			run = p + 1;
		}
	}
	return ok;
}

bool appendEscaped16 (Buffer& buffer, const char16* text)
{
	if (!text)
		return false;
	if (!*text)
		return true;
	// Escape first (as 16-bit units), then convert once.
	std::vector<char16> escaped;
	for (const char16* p = text; *p; p++)
	{
		// Wider units are sorted out before the cast to 8 bits, which would turn U+0126 into 0x26,
		// the ampersand.
		const char8* reference = *p < 0x80 ? xmlOnlyReference ((char8)*p) : nullptr;
		if (reference)
			for (const char8* r = reference; *r; r++)
				escaped.push_back ((char16)*r);
		else
			escaped.push_back (*p);
	}
	const int32 units = (int32)escaped.size ();
	const uint32 start = buffer.getFillSize ();
	// A 16-bit unit takes at most three bytes in UTF-8, as the euro sign does; a surrogate pair
	// takes four for its two units.
	const int32 room = units * 3;
	if (!buffer.reserve (start + (uint32)room))
		return false;
	// The address is read after reserve, which may move the memory. The fill size changes only
	// after a successful conversion, so a failed one adds nothing to the buffer.
	int32 written = encodeText (kTextEncodingUTF8, escaped.data (), units,
	                            static_cast<char8*> (buffer.getAddress ()) + start, room, '?');
	if (written < 0)
		return false;
	return buffer.setFillSize (start + (uint32)written);
}

// ---- FXmlWriter ----

FXmlWriter::FXmlWriter (FStream* stream, int32 options) : stream (stream), options (options)
{
	if (stream)
		stream->addRef ();
}

// Both writers then write to the one stream, but their stacks part: an element closed through the
// copy stays open in the original.
FXmlWriter::FXmlWriter (const FXmlWriter& other)
: CmObject (other), stream (other.stream), openElements (other.openElements), options (other.options),
  line (other.line)
{
	if (stream)
		stream->addRef ();
}

int32 FXmlWriter::getDepth () const
{
	return (int32)openElements.size ();
}

FXmlWriter::~FXmlWriter ()
{
	if (stream)
		stream->release ();
}

tresult FXmlWriter::queryInterface (const TUID _iid, void** obj)
{
	if (IXmlWriter::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IXmlWriter*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult FXmlWriter::setStream (FUnknown* unknown)
{
	if (stream)
		stream->release ();
	stream = unknown ? FCast<FStream> (asCmObject (unknown)) : nullptr;
	if (stream)
		stream->addRef ();
	return kResultOk;
}

tresult FXmlWriter::startElement (const char* name, int32 count, const char** names, const char** values,
                                  bool isEmpty)
{
	CmArray attributes (count > 0 ? count : 0, 10);
	attributes.ownership = 1;
	for (int32 i = 0; i < count; i++)
	{
		auto* attribute = new FXmlAttribute;
		attribute->name.assign (names[i]);
		attribute->value.assign (values[i]);
		attributes.add (attribute);
	}
	return writeStartTag (name, attributes, isEmpty) ? kResultOk : kResultFalse;
}

tresult FXmlWriter::endElement (const char* name)
{
	if (openElements.empty () || std::strcmp (openElements.back ().text8 (), name ? name : "") != 0)
		return kResultFalse;
	// Popped before the write, so the end tag stands at the depth of its start tag: closing the
	// outermost element gives depth 0 and no tabs.
	openElements.pop_back ();
	String text ("</");
	text.append (name).append (">");
	return writeLine (text.text8 (), getDepth ()) ? kResultOk : kResultFalse;
}

tresult FXmlWriter::writeText (const char* text, int32 length)
{
	if (length == 0 || !text)
		return kResultFalse;
	const char8* segment = text;
	for (const char8* p = text;; p++)
	{
		// An empty piece between two line feeds writes nothing, so "one\n\ntwo" gives two lines.
		if (*p == '\n' || *p == 0)
		{
			String piece (segment, (int32)(p - segment));
			writeLine (piece.text8 (), getDepth ());
			if (*p == 0)
				break;
			segment = p + 1;
		}
	}
	return kResultOk;
}

bool FXmlWriter::writeBytes (const void* bytes, int64 count)
{
	return stream && stream->writeRaw (bytes, count) == count;
}

bool FXmlWriter::writeLine (const char8* text, int32 indent)
{
	// Comes before the stream test, so an empty text succeeds even without a stream.
	if (!text || !*text)
		return true;
	if (!stream)
		return false;
	for (int32 i = 0; i < indent; i++)
		if (!writeBytes ("\t", 1))
			return false;
	return writeBytes (text, (int64)std::strlen (text)) && writeBytes ("\r\n", 2);
}

bool FXmlWriter::writeStartTag (const char8* name, CmArray& attributes, bool isEmpty)
{
	// A 16-bit name or value is written as 8-bit text; one that stays 16-bit, empty.
	auto narrow = [] (FString& text) -> const char8* {
		if (text.isWide () && !text.isEmpty () && !text.toMultiByte (0))
			return "";
		return text.text8 ();
	};
	line.setFillSize (0);
	line.put ("<");
	line.put (name);
	for (int32 i = 0; i < attributes.size (); i++)
	{
		auto* attribute = FCast<FXmlAttribute> (attributes.at (i));
		if (!attribute)
			continue;
		const char8* value = narrow (attribute->value);
		// A value that could not be made 8-bit counts as empty here too and is left out with this
		// option.
		if ((options & kSkipEmptyAttributes) && !*value)
			continue;
		line.put (" ");
		line.put (narrow (attribute->name));
		line.put ("=\"");
		if (options & kEscapeAttributeValues)
			appendEscaped8 (line, value, false);
		else
			line.put (value);
		line.put ("\"");
	}
	// Taken before the push below, so the tag is indented like its siblings and its content one
	// tab deeper.
	const int32 depth = getDepth ();
	line.put (isEmpty ? "/>" : ">");
	// writeLine measures the text with strlen, so the buffer needs a terminator.
	line.put ((char)0);
	// The push comes before the write, so the element counts as open even if writing the tag
	// fails.
	if (!isEmpty)
		openElements.emplace_back (name);
	return writeLine (static_cast<const char8*> (line.getAddress ()), depth);
}

bool FXmlWriter::writeComment (const char8* text)
{
	String trimmed (text ? text : "");
	trimmed.trim ();
	if (!trimmed.isEmpty ())
	{
		String comment ("<!-- ");
		comment.append (trimmed).append (" -->");
		writeLine (comment.text8 (), getDepth ());
	}
	return true;
}

bool FXmlWriter::writeNewline ()
{
	// writeLine skips an empty text and cannot make a blank line, so the line end is written
	// directly.
	return writeBytes ("\r\n", 2);
}

// ---- XmlStreamWriter ----

XmlStreamWriter::XmlStreamWriter (IBStream* stream) : stream (stream)
{
	if (stream)
		stream->addRef ();
}

XmlStreamWriter::~XmlStreamWriter ()
{
	if (stream)
		stream->release ();
}

void XmlStreamWriter::write (const void* bytes, int32 count)
{
	int32 written = 0;
	if (stream && count > 0)
		stream->write (bytes, count, &written); // this writer reports no failures
}

void XmlStreamWriter::flushLine (int32 indent)
{
	if (line.getFillSize () > 0)
	{
		for (int32 i = 0; i < indent; i++)
			write ("\t", 1);
		write (line.getAddress (), (int32)line.getFillSize ());
		// With inline content the line end is held back, so that the value and the end tag can
		// follow on the same line.
		if (!inlineContent)
			write ("\r\n", 2);
	}
	line.setFillSize (0);
}

void XmlStreamWriter::writeHeader (bool withEncoding)
{
	if (withEncoding)
	{
		line.setFillSize (0);
		line.put ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>");
	}
	else
		line.put ("<?xml version=\"1.0\"?>");
	flushLine (0);
}

void XmlStreamWriter::startElement (const char8* name, bool isEmpty)
{
	line.setFillSize (0);
	line.put ("<");
	line.put (name);
	line.put (isEmpty ? "/>" : ">");
	const int32 before = depth;
	if (!isEmpty)
		depth++;
	flushLine (before);
}

// Opens a tag that stays in the line buffer until endStartTag. Starting another element or a
// comment in between empties the buffer and loses the tag.
void XmlStreamWriter::beginStartTag (const char8* name)
{
	line.setFillSize (0);
	line.put ("<");
	line.put (name);
}

void XmlStreamWriter::beginAttribute (const char8* name)
{
	line.put (" ");
	line.put (name);
	line.put ("=\"");
}

void XmlStreamWriter::addAttributeDouble (const char8* name, double value)
{
	char8 number[1024];
	// 17 significant digits are enough to read a double back unchanged; 50 go beyond that, and %g
	// drops trailing zeros, so 0.5 stays "0.5".
	xmlFormat (number, sizeof (number), "%.50g", value);
	beginAttribute (name);
	line.put (number);
	line.put ("\"");
}

void XmlStreamWriter::addAttributeUnsigned (const char8* name, uint64 value)
{
	char8 number[64];
	xmlFormat (number, sizeof (number), "%llu", (unsigned long long)value);
	beginAttribute (name);
	line.put (number);
	line.put ("\"");
}

void XmlStreamWriter::addAttributeSigned (const char8* name, int64 value)
{
	char8 number[64];
	xmlFormat (number, sizeof (number), "%lld", (long long)value);
	beginAttribute (name);
	line.put (number);
	line.put ("\"");
}

void XmlStreamWriter::addAttributeText16 (const char8* name, const char16* value)
{
	beginAttribute (name);
	// A null value appends nothing, so the attribute is written with an empty value.
	appendEscaped16 (line, value);
	line.put ("\"");
}

void XmlStreamWriter::addAttributeText8 (const char8* name, const char8* value)
{
	beginAttribute (name);
	// Attributes get the full escaping and writeText8 the short one: "$" becomes "&dollar;" here
	// but stays "$" in content.
	appendEscaped8 (line, value, false);
	line.put ("\"");
}

void XmlStreamWriter::endStartTag (bool isEmpty)
{
	line.put (isEmpty ? "/>" : ">");
	const int32 before = depth;
	if (!isEmpty)
		depth++;
	flushLine (before);
}

void XmlStreamWriter::endElement (const char8* name, bool endInline)
{
	// Lowered first, so the end tag lines up with its start tag. The name is not checked against
	// the one that was opened; the calls have to balance.
	depth--;
	line.setFillSize (0);
	line.put ("</");
	line.put (name);
	line.put (">");
	flushLine (inlineContent ? 0 : depth);
	// The flush above wrote no line end while inlineContent was set, so it is made up for here.
	// Without endInline the mode stays on for the next tags.
	if (inlineContent && endInline)
	{
		inlineContent = false;
		write ("\r\n", 2);
	}
}

void XmlStreamWriter::writeInt (int64 value)
{
	char8 number[64];
	int32 n = xmlFormat (number, sizeof (number), "%lld", (long long)value);
	write (number, n);
}

void XmlStreamWriter::writeDouble (double value)
{
	char8 number[1024];
	int32 n = xmlFormat (number, sizeof (number), "%.50g", value);
	write (number, n);
}

void XmlStreamWriter::writeText8 (const char8* text)
{
	Buffer escaped;
	appendEscaped8 (escaped, text, true);
	write (escaped.getAddress (), (int32)escaped.getFillSize ());
}

void XmlStreamWriter::writeText16 (const char16* text)
{
	Buffer escaped;
	appendEscaped16 (escaped, text);
	write (escaped.getAddress (), (int32)escaped.getFillSize ());
}

void XmlStreamWriter::writeComment8 (const char8* text)
{
	line.setFillSize (0);
	line.put ("<!-- ");
	line.put (text);
	line.put (" -->");
	flushLine (0);
}

void XmlStreamWriter::writeComment16 (const char16* text)
{
	String utf8 (text ? text : u"");
	utf8.toMultiByte (kCodePageUTF8);
	writeComment8 (utf8.text8 ());
}
