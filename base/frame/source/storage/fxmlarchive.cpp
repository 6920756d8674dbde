#include "storage/fxmlarchive.h"

#include "components/fparslow.h"
#include "components/fxmlwriter.h"
#include "core/textformat.h"
#include "objects/cmarray.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The line buffers of the writers, recycled between writes (own lock).
CmBufferPool& lineBufferPool ()
{
	static CmBufferPool pool;
	return pool;
}

constexpr uint32 kLineBufferSize = 1024;

bool isXmlWhite (uint8 c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The escaped form of a text entry or string-list element.
void escapeText (Buffer& out, FAttributeValue& value)
{
	if (value.isText16 ())
		appendEscaped16 (out, value.getText16 ());
	else
		appendEscaped8 (out, value.getText8 (), false);
}

// For element content: the white space at both ends of the escaped text
// becomes character references, so that the reader, which drops the line
// break and indentation around the content, gets every byte back.
void escapeContentEnds (const Buffer& escaped, Buffer& out)
{
	const auto* bytes = static_cast<const uint8*> (escaped.getAddress ());
	int32 size = (int32)escaped.getFillSize ();
	int32 first = 0, last = size;
	while (first < size && isXmlWhite (bytes[first]))
		first++;
	while (last > first && isXmlWhite (bytes[last - 1]))
		last--;
	auto putReferences = [&] (int32 from, int32 to) {
		for (int32 i = from; i < to; i++)
		{
			char8 reference[8];
			xmlFormat (reference, sizeof (reference), "&#x%x;", (unsigned)bytes[i]);
			out.put (reference);
		}
	};
	putReferences (0, first);
	out.put (bytes + first, (uint32)(last - first));
	putReferences (last, size);
}

} // namespace

// ---- writing ----

namespace {

/** One write operation: the line buffer, the written table, the pending
 * objects and the sticky failure of the stream. */
class XmlSetWriter
{
public:
	explicit XmlSetWriter (FStream* stream) : stream (stream)
	{
		lineBufferPool ().take (line, kLineBufferSize);
		written.reserve (256);
	}
	~XmlSetWriter ()
	{
		for (CmObject* object : pending)
			object->release ();
		for (auto& entry : written)
			entry.first->release ();
		lineBufferPool ().giveBack (line);
	}

	/** Records the object as written in this write; false when it was. It
	 * is numbered then (1, 2, ... as objects are first met: idOf), the ID
	 * its record and every reference to it carry, so that one contents
	 * gives one document. The table holds a reference until the write ends:
	 * an object made for the write alone (a copy a record hands out and
	 * releases) would otherwise free its address for the next such object,
	 * which would then be taken for the first one and written as a
	 * reference to it. */
	bool markWritten (CmObject* object)
	{
		if (!written.try_emplace (object, uint64 (written.size () + 1)).second)
			return false;
		object->addRef ();
		return true;
	}
	/** The number of an object marked written; 0 for null (or one never
	 * marked, which no writer refers to). */
	uint64 idOf (CmObject* object) const
	{
		auto it = object ? written.find (object) : written.end ();
		return it != written.end () ? it->second : 0;
	}

	bool writeEntries (FAttributes& set, int32 level);
	bool writeObjectElement (CmObject* object, int32 level, const char8* name);
	bool writePending ();

	// ---- lines ----
	void begin (int32 level, const char8* tag)
	{
		line.setFillSize (0);
		static constexpr char8 kBlanks[] = "                                                                ";
		constexpr int32 kBlankCount = int32 (sizeof (kBlanks)) - 1;
		for (int32 blanks = level * 3; blanks > 0; blanks -= kBlankCount)
			line.put (kBlanks, uint32 (blanks < kBlankCount ? blanks : kBlankCount));
		if (tag)
		{
			line.put ('<');
			line.put (tag);
		}
	}
	void attribute (const char8* name, const char8* rawValue)
	{
		line.put (' ');
		line.put (name);
		line.put ("=\"");
		line.put (rawValue);
		line.put ('"');
	}
	void escapedAttribute (const char8* name, const char8* value)
	{
		line.put (' ');
		line.put (name);
		line.put ("=\"");
		appendEscaped8 (line, value, false);
		line.put ('"');
	}
	void bufferAttribute (const char8* name, const Buffer& value)
	{
		line.put (' ');
		line.put (name);
		line.put ("=\"");
		line.put (value.getAddress (), value.getFillSize ());
		line.put ('"');
	}
	void numberAttribute (const char8* name, const char8* templ, ...) __attribute__ ((format (printf, 3, 4)))
	{
		char8 number[1024];
		va_list args;
		va_start (args, templ);
		int32 n = formatText8 (number, sizeof (number) - 1, templ, args);
		va_end (args);
		if (n < 0)
			number[0] = 0;
		attribute (name, number);
	}
	/** The value as "%lld" writes it. */
	void integerAttribute (const char8* name, int64 value)
	{
		char8 number[24];
		const auto r = std::to_chars (number, number + sizeof (number), (long long)value);
		line.put (' ');
		line.put (name);
		line.put ("=\"");
		line.put (number, uint32 (r.ptr - number));
		line.put ('"');
	}
	/** The value as "%.50g" writes it (the sign, then the magnitude's digits
	 * from std::to_chars, as the text formatter does); infinities and NaNs
	 * go through the formatter itself. */
	void floatAttribute (const char8* name, double value)
	{
		char8 number[128];
		char8* at = number;
		if (!std::isfinite (value))
			return numberAttribute (name, "%.50g", value);
		if (std::signbit (value))
			*at++ = '-';
		const auto r = std::to_chars (at, number + sizeof (number), std::fabs (value), std::chars_format::general, 50);
		if (r.ec != std::errc ())
			return numberAttribute (name, "%.50g", value);
		line.put (' ');
		line.put (name);
		line.put ("=\"");
		line.put (number, uint32 (r.ptr - number));
		line.put ('"');
	}
	/** Ends the tag (">" or "/>", or nothing) and writes the line with its CR. */
	bool end (const char8* closing)
	{
		if (closing)
			line.put (closing);
		line.put ('\r');
		return write (line.getAddress (), line.getFillSize ());
	}
	bool endTag (int32 level, const char8* tag)
	{
		begin (level, nullptr);
		line.put ("</");
		line.put (tag);
		return end (">");
	}
	bool emptyLine ()
	{
		begin (0, nullptr);
		return end (nullptr);
	}
	bool write (const void* bytes, uint32 count)
	{
		if (!failed && stream->writeRaw (bytes, count) != (int64)count)
			failed = true;
		return !failed;
	}

	FStream* stream;
	Buffer line;
	Buffer escapedText; // a text entry's escaped form, reused
	std::unordered_map<CmObject*, uint64> written; // by number; each holds a reference
	std::vector<CmObject*> pending; // each holds a reference
	bool failed = false;

private:
	bool writeText (FStringIDAttribute& entry, int32 level);
	bool writeObjectEntry (const char8* name, CmObject* object, int32 level);
	bool writeList (const char8* name, FAttrList& list, int32 level);
	bool writeBinary (const char8* name, const uint8* data, int32 size, int32 level);
	bool writeListElement (CmObject* element, int32 level);
};

bool XmlSetWriter::writeEntries (FAttributes& set, int32 level)
{
	const int32 count = set.countAttributes ();
	for (int32 i = 0; i < count && !failed; i++)
	{
		FStringIDAttribute* entry = set.entryAt (i);
		if (!entry)
			break;
		const char8* name = entry->getKey ();
		switch (entry->getKind ())
		{
		case FAttributeValue::kInteger:
			begin (level, "int");
			escapedAttribute ("name", name);
			integerAttribute ("value", entry->getRawInt ());
			end ("/>");
			break;
		case FAttributeValue::kFloat:
			begin (level, "float");
			escapedAttribute ("name", name);
			floatAttribute ("value", entry->getRawFloat ());
			end ("/>");
			break;
		case FAttributeValue::kText:
			writeText (*entry, level);
			break;
		case FAttributeValue::kObject:
			if (!writeObjectEntry (name, entry->getObjectValue (), level))
				return false;
			break;
		default:
			break; // objects held through an interface and raw pointers are not written
		}
	}
	return !failed;
}

bool XmlSetWriter::writeText (FStringIDAttribute& entry, int32 level)
{
	const bool wide = entry.isText16 ();
	Buffer& escaped = escapedText;
	escaped.setFillSize (0);
	escapeText (escaped, entry);
	begin (level, "string");
	escapedAttribute ("name", entry.getKey ());
	// The reader takes attribute values of up to kMaxAttributeValue bytes.
	if (escaped.getFillSize () <= (uint32)FParslow::kMaxAttributeValue)
	{
		bufferAttribute ("value", escaped);
		if (wide)
			attribute ("wide", "true");
		return end ("/>");
	}
	if (wide)
		attribute ("wide", "true");
	end (">");
	begin (0, nullptr);
	escapeContentEnds (escaped, line);
	end (nullptr);
	return endTag (level, "string");
}

bool XmlSetWriter::writeObjectEntry (const char8* name, CmObject* object, int32 level)
{
	if (auto* reference = FCast<FXmlReference> (object))
		object = reference->getTarget ();
	// A set its owner writes entry by entry in the binary form: here its
	// tree, the same entries.
	IPtr<FAttributes> tree;
	if (auto* streamed = FCast<FStreamedSet> (object))
	{
		tree = adoptPtr (new FAttributes);
		if (!streamed->storeAttributes (*tree))
			return false;
		object = tree.get ();
	}
	if (object && object->isA (FAttributes::kFClassName))
	{
		begin (level, "member");
		escapedAttribute ("name", name);
		end (">");
		if (!writeEntries (*static_cast<FAttributes*> (object), level + 1))
			return false;
		return endTag (level, "member");
	}
	if (auto* list = FCast<FAttrList> (object))
		return writeList (name, *list, level);
	const void* data = nullptr;
	int32 size = 0;
	if (binaryBlockOf (object, data, size))
		return writeBinary (name, static_cast<const uint8*> (data), data ? size : 0, level);

	if (object && markWritten (object))
	{
		if (level <= FXmlArchive::kMaxLevelInPlace)
			return writeObjectElement (object, level, name);
		object->addRef ();
		pending.push_back (object);
	}
	begin (level, "obj");
	escapedAttribute ("name", name);
	numberAttribute ("ID", "%llu", (unsigned long long)idOf (object));
	return end ("/>");
}

bool XmlSetWriter::writeList (const char8* name, FAttrList& list, int32 level)
{
	if (list.count () == 0)
		return true;
	const char8* type = FCast<FObjectList> (&list) ? "obj"
	                    : FCast<FSubList> (&list)  ? "list"
	                    : FCast<FIntList> (&list)  ? "int"
	                    : FCast<FFloatList> (&list) ? "float"
	                    : FCast<FStringList> (&list) ? "string"
	                                                 : nullptr;
	if (!type)
		return true;
	list.cursor = 0;
	begin (level, "list");
	escapedAttribute ("name", name);
	attribute ("type", type);
	end (">");
	bool ok = true;
	const int32 items = level + 1;
	if (auto* objects = FCast<FObjectList> (&list))
	{
		for (int32 i = 0; i < objects->count () && ok; i++)
			ok = writeListElement (objects->at (i), items);
	}
	else if (auto* sets = FCast<FSubList> (&list))
	{
		for (int32 i = 0; i < sets->count () && ok; i++)
		{
			FAttributes* set = sets->at (i);
			if (!set)
				break;
			set->addRef ();
			begin (items, "item");
			end (">");
			ok = writeEntries (*set, items + 1) && endTag (items, "item");
			set->release ();
		}
	}
	else if (auto* ints = FCast<FIntList> (&list))
	{
		for (int32 i = 0; i < ints->count (); i++)
		{
			begin (items, "item");
			integerAttribute ("value", ints->at (i));
			end ("/>");
		}
	}
	else if (auto* floats = FCast<FFloatList> (&list))
	{
		for (int32 i = 0; i < floats->count (); i++)
		{
			begin (items, "item");
			floatAttribute ("value", floats->at (i));
			end ("/>");
		}
	}
	else if (auto* strings = FCast<FStringList> (&list))
	{
		for (int32 i = 0; i < strings->count (); i++)
		{
			Buffer escaped;
			appendEscaped16 (escaped, strings->at (i));
			begin (items, "item");
			if (escaped.getFillSize () <= (uint32)FParslow::kMaxAttributeValue)
			{
				bufferAttribute ("value", escaped);
				end ("/>");
				continue;
			}
			// Too long for an attribute: element content, as long texts.
			end (">");
			begin (0, nullptr);
			escapeContentEnds (escaped, line);
			end (nullptr);
			endTag (items, "item");
		}
	}
	list.cursor = 0;
	return ok && endTag (level, "list");
}

bool XmlSetWriter::writeListElement (CmObject* element, int32 level)
{
	if (auto* reference = FCast<FXmlReference> (element))
		element = reference->getTarget ();
	if (element && markWritten (element))
		return writeObjectElement (element, level, nullptr);
	begin (level, "item");
	numberAttribute ("value", "%llu", (unsigned long long)idOf (element));
	return end ("/>");
}

bool XmlSetWriter::writeBinary (const char8* name, const uint8* data, int32 size, int32 level)
{
	begin (level, "bin");
	escapedAttribute ("name", name);
	end (">");
	static const char8 digits[] = "0123456789ABCDEF";
	for (int32 start = 0; start < size; start += 32)
	{
		line.setFillSize (0);
		for (int32 i = 0; i <= level; i++)
			line.put ('\t');
		for (int32 i = start; i < size && i < start + 32; i++)
		{
			line.put (digits[data[i] >> 4]);
			line.put (digits[data[i] & 15]);
		}
		end (nullptr);
	}
	return endTag (level, "bin");
}

bool XmlSetWriter::writeObjectElement (CmObject* object, int32 level, const char8* name)
{
	const char8* className = nullptr;
	uint64 id = 0;
	FAttributes* set = FAttributeArchiveBase::recordOf (object, className, id);
	if (!set)
		return false;
	begin (level, "obj");
	attribute ("class", className ? className : "");
	if (name)
		escapedAttribute ("name", name);
	numberAttribute ("ID", "%llu", (unsigned long long)idOf (object));
	end (">");
	bool ok = writeEntries (*set, level + 1);
	set->release ();
	return ok && endTag (level, "obj");
}

bool XmlSetWriter::writePending ()
{
	if (!pending.empty ())
		emptyLine ();
	// Objects queued while these are written join the same loop.
	while (!pending.empty () && !failed)
	{
		CmObject* object = pending.front ();
		pending.erase (pending.begin ());
		bool ok = writeObjectElement (object, 1, nullptr) && emptyLine ();
		object->release ();
		if (!ok)
			return false;
	}
	return !failed;
}

bool beginDocument (XmlSetWriter& writer, const char8* rootName)
{
	writer.begin (0, nullptr);
	writer.line.put ("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
	writer.end (nullptr);
	writer.begin (0, rootName);
	return writer.end (">");
}

} // namespace

FXmlArchive::~FXmlArchive ()
{
	lineBufferPool ().trim (0);
}

bool FXmlArchive::writeSet (const char8* rootName, FAttributes& set)
{
	if (!stream || !rootName)
		return false;
	XmlSetWriter writer (stream);
	return beginDocument (writer, rootName) && writer.writeEntries (set, 1) && writer.writePending () &&
	       writer.endTag (0, rootName);
}

bool FXmlArchive::writeRoots (const char8* rootName)
{
	if (!stream || !rootName)
		return false;
	XmlSetWriter writer (stream);
	beginDocument (writer, rootName);
	writer.begin (1, "rootObjects");
	writer.end (">");
	const int32 objectCount = rootObjects ? rootObjects->countAttributes () : 0;
	for (int32 i = 0; i < objectCount; i++)
	{
		FStringIDAttribute* entry = rootObjects->entryAt (i);
		CmObject* object = entry ? entry->getObjectValue () : nullptr;
		if (!object)
			return false;
		if (writer.markWritten (object))
		{
			object->addRef ();
			writer.pending.push_back (object);
		}
		writer.begin (2, "root");
		writer.escapedAttribute ("name", entry->getKey ());
		writer.numberAttribute ("ID", "%llu", (unsigned long long)writer.idOf (object));
		writer.end ("/>");
	}
	const int32 setCount = rootAttributes ? rootAttributes->countAttributes () : 0;
	for (int32 i = 0; i < setCount; i++)
	{
		FStringIDAttribute* entry = rootAttributes->entryAt (i);
		CmObject* object = entry ? entry->getObjectValue () : nullptr;
		if (!object)
			return false;
		auto* set = new FAttributes;
		bool ok = object->storeAttributes (*set);
		if (ok)
		{
			writer.begin (2, "root");
			writer.escapedAttribute ("name", entry->getKey ());
			writer.end (">");
			ok = writer.writeEntries (*set, 3) && writer.endTag (2, "root");
		}
		set->release ();
		if (!ok)
			return false;
	}
	return writer.endTag (1, "rootObjects") && writer.writePending () && writer.endTag (0, rootName);
}

// ---- reading ----

namespace {

/** What the content of an element is parsed into. */
struct XmlReadContext
{
	enum Kind : int32
	{
		kObjectSet = 0,  ///< FAttributes of an object definition or a root set
		kMemberSet = 1,  ///< FAttributes of a "member"
		kBinary = 2,     ///< FMemoryStream of a "bin"
		kIntList = 3,
		kFloatList = 4,
		kStringList = 5,
		kObjectList = 6,
		kSubList = 7,
		kItemSet = 8,    ///< FAttributes of a "list" list's item
		kDocument = 9,   ///< value: the expected root element name
		kText = 10,      ///< value: the Buffer collecting a long text
	};

	int32 kind;
	void* value;
	int32 pendingDigits = 0;
	uint8 digits[2] = {0, 0};
};

struct TagFields;

/** The reader of attribute documents on top of FParslow. */
class FXmlArchiveParser : public FParslow
{
public:
	/** For a set document. */
	FXmlArchiveParser (FStream* stream, FAttributes* target) : FParslow (stream, true), targetSet (target) {}
	/** For a roots document: the archive's two root-list slots. */
	FXmlArchiveParser (FStream* stream, FAttributes** rootObjects, FAttributes** rootAttributes)
	: FParslow (stream, true), rootObjectsOut (rootObjects), rootAttributesOut (rootAttributes)
	{
	}
	~FXmlArchiveParser () override
	{
		for (FXmlInstance* instance : instances)
			instance->release ();
		for (FXmlReference* reference : references)
			reference->release ();
	}

	bool startTag (const XmlTag& tag, bool isEmpty, void* context) override;
	void characters (const char8* text, int32 length, void* context) override;
	/** Gives every reference read its instance by ID; true. */
	bool resolveReferences ();

	bool rootFound = false;

private:
	FAttributes* setOf (XmlReadContext* context) const;
	/** Parses the element's content under a context of the kind; an empty
	 * element has no content. False when the parse failed. */
	bool parseContent (int32 kind, void* value, bool isEmpty);
	/** The element's text content, with the white space around it dropped
	 * and the references decoded. */
	bool readTextContent (String& text, bool isEmpty);
	void addInstance (FXmlInstance* instance);
	FXmlReference* newReference (uint64 id);
	bool readRoot (const TagFields& fields, bool isEmpty);

	FAttributes** rootObjectsOut = nullptr;
	FAttributes** rootAttributesOut = nullptr;
	FAttributes* targetSet = nullptr;
	std::vector<FXmlInstance*> instances;                    // each holds a reference
	std::unordered_map<uint64, FXmlInstance*> instancesByID; // the first of an ID wins
	std::vector<FXmlReference*> references;                  // each holds a reference
};

// The attributes the reader looks at, found in one pass over a tag: the last
// of each name (and the first "value", which string list items take).
struct TagFields
{
	explicit TagFields (const XmlTag& tag)
	{
		for (int32 i = 0; i < tag.count (); i++)
		{
			const char8* name = tag.nameAt (i);
			const char8* value = tag.valueAt (i);
			switch (tag.nameLengthAt (i))
			{
			case 2:
				if (name[0] == 'I' && name[1] == 'D')
					id = value;
				break;
			case 4:
				if (std::memcmp (name, "name", 4) == 0)
					entryName = value;
				else if (std::memcmp (name, "type", 4) == 0)
					type = value;
				else if (std::memcmp (name, "wide", 4) == 0)
					wide = value;
				break;
			case 5:
				if (std::memcmp (name, "value", 5) == 0)
				{
					this->value = value;
					if (!firstValue)
						firstValue = value;
				}
				else if (std::memcmp (name, "class", 5) == 0)
					className = value;
				break;
			default: break;
			}
		}
		count = tag.count ();
	}

	const char8* entryName = nullptr;
	const char8* value = nullptr;
	const char8* firstValue = nullptr;
	const char8* type = nullptr;
	const char8* className = nullptr;
	const char8* id = nullptr;
	const char8* wide = nullptr;
	int32 count = 0;
};

/** An XML name: a letter, "_" or ":" (or a byte of 0x80 and above, part of
 * a UTF-8 letter) first, then also digits, "." and "-". */
bool isXmlName (const char8* name, int32 length)
{
	auto letter = [] (uint8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; };
	if (length <= 0 || !letter (uint8 (name[0])))
		return false;
	for (int32 i = 1; i < length; i++)
		if (const uint8 c = uint8 (name[i]); !letter (c) && !(c >= '0' && c <= '9') && c != '.' && c != '-')
			return false;
	return true;
}

// The elements of the document, told apart by length and bytes.
enum class Element
{
	kInt,
	kFloat,
	kString,
	kMember,
	kList,
	kItem,
	kBin,
	kObj,
	kRootObjects,
	kRoot,
	kOther,
};

Element elementOf (const XmlTag& tag)
{
	const char8* name = tag.getName ();
	const int32 length = tag.getNameLength ();
	auto is = [&] (const char8* word, int32 wordLength) {
		return length == wordLength && std::memcmp (name, word, (size_t)length) == 0;
	};
	switch (name[0])
	{
	case 'i': return is ("int", 3) ? Element::kInt : is ("item", 4) ? Element::kItem : Element::kOther;
	case 'f': return is ("float", 5) ? Element::kFloat : Element::kOther;
	case 's': return is ("string", 6) ? Element::kString : Element::kOther;
	case 'm': return is ("member", 6) ? Element::kMember : Element::kOther;
	case 'l': return is ("list", 4) ? Element::kList : Element::kOther;
	case 'b': return is ("bin", 3) ? Element::kBin : Element::kOther;
	case 'o': return is ("obj", 3) ? Element::kObj : Element::kOther;
	case 'r': return is ("root", 4) ? Element::kRoot : is ("rootObjects", 11) ? Element::kRootObjects : Element::kOther;
	default: return Element::kOther;
	}
}

// Up to 18 decimal digits after an optional minus, and nothing else: the
// form the writer uses, read here; the digits' count or 0 when the text has
// another form.
int32 scanPlainDigits (const char8* text, bool allowMinus, bool& negative, uint64& value)
{
	negative = allowMinus && text[0] == '-';
	const char8* digits = text + (negative ? 1 : 0);
	value = 0;
	int32 n = 0;
	for (; n <= 18 && digits[n] >= '0' && digits[n] <= '9'; n++)
		value = value * 10 + (uint64)(digits[n] - '0');
	return n > 0 && n <= 18 && digits[n] == 0 ? n : 0;
}

// Any other form as the C library's scanf reads it, from the first position
// at which a number reads.
int64 scanInteger (const char8* text)
{
	if (!text)
		return 0;
	bool negative = false;
	uint64 plain = 0;
	if (scanPlainDigits (text, true, negative, plain))
		return negative ? -(int64)plain : (int64)plain;
	int64 value = 0;
	scanInt64Text (text, value, true);
	return value;
}

uint64 scanUnsigned (const char8* text)
{
	if (!text)
		return 0;
	bool negative = false;
	uint64 plain = 0;
	if (scanPlainDigits (text, false, negative, plain))
		return plain;
	uint64 value = 0;
	scanUInt64Text (text, value, true);
	return value;
}

// "%lf": a number at the start (after white space); a comma ends it.
double scanDouble (const char8* text)
{
	if (!text)
		return 0;
	// A plain decimal number (what the writer's "%.50g" gives) reads alike
	// through from_chars, which rounds correctly as the C library does; any
	// other form, or one out of range, is read as before.
	const char8* end = text + std::strlen (text);
	const char8* p = text + (text[0] == '-' ? 1 : 0);
	bool plain = p < end && ((*p >= '0' && *p <= '9') || *p == '.');
	for (const char8* c = p; plain && c < end; c++)
		plain = (*c >= '0' && *c <= '9') || *c == '.' || *c == 'e' || *c == 'E' || *c == '+' || *c == '-';
	if (plain)
	{
		double value = 0;
		const auto result = std::from_chars (text, end, value, std::chars_format::general);
		if (result.ec == std::errc () && result.ptr == end)
			return value;
	}
	const char8* comma = std::strchr (text, ',');
	String number (text, comma ? (int32)(comma - text) : -1);
	double value = 0;
	if (!number.scanFloat (value, 0, false))
		value = 0;
	return value;
}

bool isAsciiText (const char8* text)
{
	for (; *text; text++)
		if ((uint8)*text >= 0x80)
			return false;
	return true;
}

// A text read from a document as the set stores it: plain ASCII that is not
// marked wide stays 8-bit, everything else becomes 16-bit text.
void appendReadText (FAttributes& set, const char8* name, String& text, bool wide)
{
	if (!wide && text.isAscii ())
	{
		set.appendText8 (name, text.text8 ());
		return;
	}
	if (text.isEmpty ())
	{
		set.appendText16 (name, u"");
		return;
	}
	if (!text.toWideString (wide ? 65001 : 0))
		text.toWideString (0);
	set.appendText16 (name, text.text16 ());
}

FAttributes* FXmlArchiveParser::setOf (XmlReadContext* context) const
{
	if (!context)
		return nullptr;
	if (context->kind == XmlReadContext::kDocument)
		return targetSet;
	if (context->kind == XmlReadContext::kText || context->kind == XmlReadContext::kBinary)
		return nullptr;
	return FCast<FAttributes> (static_cast<CmObject*> (context->value));
}

bool FXmlArchiveParser::parseContent (int32 kind, void* value, bool isEmpty)
{
	if (isEmpty)
	{
		// No content: the element ends here (a nested parse would read on
		// past it into the enclosing element).
		XmlReadContext context {kind, value};
		characters ("", 0, &context);
		return true;
	}
	XmlReadContext context {kind, value};
	return parse (&context);
}

bool FXmlArchiveParser::readTextContent (String& text, bool isEmpty)
{
	Buffer collected;
	if (!parseContent (XmlReadContext::kText, &collected, isEmpty))
		return false;
	const auto* bytes = static_cast<const char8*> (collected.getAddress ());
	int32 first = 0, last = (int32)collected.getFillSize ();
	while (first < last && isXmlWhite ((uint8)bytes[first]))
		first++;
	while (last > first && isXmlWhite ((uint8)bytes[last - 1]))
		last--;
	text.assign (bytes ? bytes + first : "", last - first, false);
	if (!text.isEmpty ())
	{
		bool highByte = false;
		int32 n = decodeEntities (const_cast<char8*> (text.text8 ()), highByte, false);
		text.assign (String (text.text8 (), n));
	}
	return true;
}

void FXmlArchiveParser::addInstance (FXmlInstance* instance)
{
	instance->addRef ();
	instances.push_back (instance);
	instancesByID.emplace (instance->getID (), instance);
}

FXmlReference* FXmlArchiveParser::newReference (uint64 id)
{
	auto* reference = new FXmlReference (id);
	reference->addRef ();
	references.push_back (reference);
	return reference;
}

bool FXmlArchiveParser::startTag (const XmlTag& tag, bool isEmpty, void* ctx)
{
	if (skipping || stop)
		return true;
	auto* context = static_cast<XmlReadContext*> (ctx);
	const int32 kind = context ? context->kind : -1;
	FAttributes* set = setOf (context);
	// The tokenizer takes whatever stands before an "=" as an attribute's
	// name; a name that is none ("na<me", "1st", an empty one) is a mangled
	// tag, not an attribute to pass over.
	for (int32 i = 0; i < tag.count (); i++)
		if (!isXmlName (tag.nameAt (i), tag.nameLengthAt (i)))
			return false;
	const TagFields fields (tag);
	const char8* entryName = fields.entryName;
	const Element element = elementOf (tag);

	if (element == Element::kInt || element == Element::kFloat)
	{
		if (!set)
			return false;
		if (!entryName)
			return true;
		if (element == Element::kInt)
			set->appendInt (entryName, scanInteger (fields.value));
		else
			set->appendFloat (entryName, scanDouble (fields.value));
		return true;
	}
	if (element == Element::kString)
	{
		if (!set)
			return false;
		const char8* wideValue = fields.wide;
		const bool wide = wideValue && (std::strcmp (wideValue, "true") == 0 || std::strcmp (wideValue, "1") == 0);
		if (const char8* value = fields.value)
		{
			// Plain 8-bit text is stored as it lies in the tag.
			if (entryName && !wide && isAsciiText (value))
				set->appendText8 (entryName, value);
			else if (entryName)
			{
				String text (value);
				appendReadText (*set, entryName, text, wide);
			}
			return true;
		}
		String text;
		if (!entryName)
			return true;
		if (!readTextContent (text, isEmpty))
			return false;
		appendReadText (*set, entryName, text, wide);
		return true;
	}
	if (element == Element::kMember)
	{
		if (fields.count == 0 || !entryName)
			return true; // its content belongs to the enclosing set
		if (!set)
			return false;
		auto* member = new FAttributes;
		if (!parseContent (XmlReadContext::kMemberSet, member, isEmpty))
		{
			member->release ();
			return false;
		}
		set->setObject (entryName, member, true);
		return true;
	}
	if (element == Element::kList)
	{
		const char8* type = fields.type;
		if (!set || !entryName || !type)
			return false;
		FAttrList* list = nullptr;
		int32 listKind = 0;
		if (std::strcmp (type, "obj") == 0)
			list = new FObjectList (true), listKind = XmlReadContext::kObjectList;
		else if (std::strcmp (type, "list") == 0)
			list = new FSubList, listKind = XmlReadContext::kSubList;
		else if (std::strcmp (type, "int") == 0)
			list = new FIntList, listKind = XmlReadContext::kIntList;
		else if (std::strcmp (type, "float") == 0)
			list = new FFloatList, listKind = XmlReadContext::kFloatList;
		else if (std::strcmp (type, "string") == 0)
			list = new FStringList (true), listKind = XmlReadContext::kStringList;
		else
			return true; // an unknown list type is ignored, its items with it
		if (!parseContent (listKind, list, isEmpty))
		{
			list->release ();
			return false;
		}
		set->appendObjectEntry (entryName, list, true);
		return true;
	}
	if (element == Element::kItem)
	{
		if (kind < XmlReadContext::kIntList || kind > XmlReadContext::kSubList)
			return true;
		const char8* value = fields.value;
		switch (kind)
		{
		case XmlReadContext::kIntList:
			if (!isEmpty)
				return false;
			static_cast<FIntList*> (context->value)->add (scanInteger (value));
			return true;
		case XmlReadContext::kFloatList:
			if (!isEmpty)
				return false;
			static_cast<FFloatList*> (context->value)->add (scanDouble (value));
			return true;
		case XmlReadContext::kStringList:
		{
			// Long elements are written as content instead of a value.
			String text;
			if (const char8* firstValue = fields.firstValue)
			{
				if (!isEmpty)
					return false;
				text.assign (firstValue);
			}
			else if (!readTextContent (text, isEmpty))
				return false;
			if (!text.isEmpty () && !text.toWideString (codePage))
				text.toWideString (0);
			static_cast<FStringList*> (context->value)->add (text.isEmpty () ? u"" : text.text16 (), true);
			return true;
		}
		case XmlReadContext::kObjectList:
		{
			uint64 id = scanUnsigned (value);
			if (!isEmpty || id == 0)
				return false;
			FXmlReference* reference = newReference (id);
			static_cast<FObjectList*> (context->value)->add (reference);
			return true;
		}
		default: // kSubList
		{
			if (isEmpty)
				return false;
			auto* item = new FAttributes;
			if (!parseContent (XmlReadContext::kItemSet, item, false))
			{
				item->release ();
				return false;
			}
			static_cast<FSubList*> (context->value)->add (item);
			return true;
		}
		}
	}
	if (element == Element::kBin)
	{
		if (!entryName || !set)
			return false;
		auto* block = new FMemoryStream;
		if (!parseContent (XmlReadContext::kBinary, block, isEmpty))
		{
			block->release ();
			return false;
		}
		set->appendObjectEntry (entryName, block, true);
		return true;
	}
	if (element == Element::kObj)
	{
		if (fields.count == 0)
			return true;
		const char8* className = fields.className;
		const uint64 id = scanUnsigned (fields.id);
		FObjectList* list =
		    kind == XmlReadContext::kObjectList ? static_cast<FObjectList*> (context->value) : nullptr;
		if (id == 0)
		{
			if (className && !isEmpty)
				skipElement ();
			return true;
		}
		if (className)
		{
			auto* stored = new FAttributes;
			if (!parseContent (XmlReadContext::kObjectSet, stored, isEmpty))
			{
				stored->release ();
				return false;
			}
			auto* instance = new FXmlInstance (id, stored, className);
			addInstance (instance);
			if (set && entryName)
				set->appendObjectEntry (entryName, instance, true);
			else if (list)
				list->add (instance);
			else
				instance->release (); // only the table keeps it
			return true;
		}
		if (!entryName || (!set && !list))
			return true;
		FXmlReference* reference = newReference (id);
		if (set)
			set->appendObjectEntry (entryName, reference, true);
		else
			list->add (reference);
		return true;
	}
	if (element == Element::kRootObjects)
		return true;
	if (element == Element::kRoot)
		return readRoot (fields, isEmpty);
	if (kind == XmlReadContext::kDocument)
	{
		if (std::strcmp (tag.getName (), static_cast<const char8*> (context->value)) == 0)
		{
			rootFound = true;
			return true;
		}
		error = kMalformed;
	}
	return false;
}

bool FXmlArchiveParser::readRoot (const TagFields& fields, bool isEmpty)
{
	const char8* rootName = fields.entryName;
	const char8* idText = fields.id;
	uint64 id = 0;
	if (idText && idText[0] == '-')
	{
		int64 value = 0;
		scanInt64Text (idText, value, false);
		id = (uint64)(uint32)(int32)value; // a signed 32-bit ID taken as its bits
	}
	else
		id = scanUnsigned (idText);
	if (isEmpty)
	{
		if (!rootName || id == 0)
			return false;
		if (!rootObjectsOut)
			return true; // a set document has no root lists
		if (!*rootObjectsOut)
			*rootObjectsOut = new FAttributes;
		(*rootObjectsOut)->appendObjectEntry (rootName, newReference (id), true);
		return true;
	}
	if (!rootName)
		return false;
	if (!rootAttributesOut)
	{
		skipElement (); // a set document has no root lists
		return true;
	}
	auto* rootSet = new FAttributes;
	if (!parseContent (XmlReadContext::kObjectSet, rootSet, false))
	{
		rootSet->release ();
		return false;
	}
	if (!*rootAttributesOut)
		*rootAttributesOut = new FAttributes;
	(*rootAttributesOut)->appendObjectEntry (rootName, rootSet, true);
	return true;
}

void FXmlArchiveParser::characters (const char8* text, int32 length, void* ctx)
{
	auto* context = static_cast<XmlReadContext*> (ctx);
	if (!context)
		return;
	if (context->kind == XmlReadContext::kText)
	{
		static_cast<Buffer*> (context->value)->put (text, (uint32)length);
		return;
	}
	if (context->kind != XmlReadContext::kBinary)
		return;
	auto* block = static_cast<FMemoryStream*> (context->value);
	if (length == 0)
	{
		block->shrinkToFit ();
		block->rewind ();
		context->pendingDigits = 0;
		return;
	}
	for (int32 i = 0; i < length; i++)
	{
		const char8 c = text[i];
		int32 digit = (c >= '0' && c <= '9')   ? c - '0'
		              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
		              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
		                                       : -1;
		if (digit < 0)
			continue;
		context->digits[context->pendingDigits++] = (uint8)digit;
		if (context->pendingDigits == 2)
		{
			uint8 byte = (uint8)(context->digits[0] << 4 | context->digits[1]);
			block->writeRaw (&byte, 1);
			context->pendingDigits = 0;
		}
	}
}

bool FXmlArchiveParser::resolveReferences ()
{
	resolvePlaceholderReferences (references, instancesByID);
	return true;
}

} // namespace

bool FXmlArchive::read (const char8* rootName, FAttributes* set)
{
	readError = readLine = 0;
	if (!stream || !rootName)
		return false;
	// On the stack: the parser holds its read buffer, and a block that large
	// from the C allocator makes it merge every small block freed before, so
	// that each small allocation of the read then takes its slow path.
	std::optional<FXmlArchiveParser> parser;
	if (set)
		parser.emplace (stream, set);
	else
		parser.emplace (stream, &rootObjects, &rootAttributes);
	// A failed read leaves the target as it was: the entries appended to
	// the set, and roots lists made by the read, are dropped again.
	const int32 entriesBefore = set ? set->countAttributes () : 0;
	const bool hadRootObjects = rootObjects != nullptr;
	const bool hadRootAttributes = rootAttributes != nullptr;
	XmlReadContext context {XmlReadContext::kDocument, const_cast<char8*> (rootName)};
	bool ok = parser->parse (&context) && parser->rootFound;
	// The tokenizer takes input that ends inside open elements; an
	// attribute document that stops before its end tags is cut short (a
	// file written in part) and is refused.
	if (ok && parser->countOpenElements () > 0)
	{
		parser->error = FParslow::kUnexpectedEnd;
		ok = false;
	}
	readError = parser->error;
	readLine = parser->line + 1;
	if (ok)
	{
		parser->resolveReferences ();
		return true;
	}
	if (set)
		set->removeEntriesFrom (entriesBefore);
	if (!hadRootObjects && rootObjects)
		std::exchange (rootObjects, nullptr)->release ();
	if (!hadRootAttributes && rootAttributes)
		std::exchange (rootAttributes, nullptr)->release ();
	return false;
}

bool FXmlArchive::readSet (const char8* rootName, FAttributes& set)
{
	return read (rootName, &set);
}

bool FXmlArchive::readRoots (const char8* rootName)
{
	return read (rootName, nullptr);
}
