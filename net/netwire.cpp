/*
 * Turns announcements and framework messages into bytes and back. A datagram is a line of
 * space-separated fields behind a prefix; a connection is a receiver name, a marker and a message
 * in archive form. Writers and readers must agree on field order, limits and value kinds.
 * readConnection does not load through the archive class but walks its layout with a ValueReader,
 * which numbers classes and texts as it meets them so that later references can be resolved.
 * Nothing is kept between calls.
 */
#include "net/netwire.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <cstring>

namespace NetWire {

namespace {

// Spaces separate the fields, so one inside a name would shift all the fields after it.
std::string withUnderscores (const std::string& text)
{
	std::string out = text;
	for (char& c : out)
		if (c == ' ')
			c = '_';
	return out;
}

std::string withSpaces (const std::string& text)
{
	std::string out = text;
	for (char& c : out)
		if (c == '_')
			c = ' ';
	return out;
}

bool isBlank (char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// "leading text that is not a number is skipped": the first run of digits.
int64 firstNumber (const std::string& text)
{
	size_t at = 0;
	while (at < text.size () && !(text[at] >= '0' && text[at] <= '9'))
		at++;
	// Only a minus directly before the digits counts: "-5" gives -5, "port6991" gives 6991.
	// Without a digit the result is 0, and readDatagram refuses everything below 1.
	bool negative = at > 0 && text[at - 1] == '-';
	int64 value = 0;
	for (; at < text.size () && text[at] >= '0' && text[at] <= '9'; at++)
	{
		value = value * 10 + (text[at] - '0');
		if (value > 100000)
			return -1; // no port is that long
	}
	return negative ? -value : value;
}

} // namespace

bool parseDottedAddress (const std::string& text, uint32& out)
{
	uint32 address = 0;
	int32 parts = 0;
	size_t at = 0;
	// The position may equal the size here, so that an empty text or a trailing dot, as in
	// "1.2.3.", reaches the test for missing digits and is refused.
	while (at <= text.size ())
	{
		size_t digits = 0;
		int32 value = 0;
		// A fourth digit is consumed just to be counted and refused, which keeps value small
		// however long the run of digits is.
		while (at < text.size () && text[at] >= '0' && text[at] <= '9' && digits < 4)
		{
			value = value * 10 + (text[at] - '0');
			at++;
			digits++;
		}
		if (digits == 0 || digits > 3 || value > 255)
			return false;
		address = (address << 8) | (uint32)value;
		parts++;
		if (at == text.size ())
		{
			if (parts != 4)
				return false;
			out = address;
			return true;
		}
		if (text[at] != '.' || parts == 4)
			return false;
		at++;
	}
	return false;
}

bool isDottedAddress (const std::string& text)
{
	uint32 address = 0;
	return parseDottedAddress (text, address);
}

std::string writeDatagram (bool goodbye, const std::string& programName, const std::string& version, uint16 port,
                           const std::string& hostName, const std::vector<std::string>& addresses)
{
	std::string text = goodbye ? kGoodbyePrefix : kAvailablePrefix;
	text += withUnderscores (programName);
	text += ' ';
	text += withUnderscores (version);
	text += ' ';
	text += std::to_string ((int32)port);
	text += ' ';
	// An empty host name would leave an empty fourth field, which readDatagram refuses.
	text += hostName.empty () ? std::string ("unknown") : hostName;
	for (const std::string& address : addresses)
	{
		text += ' ';
		text += address;
	}
	text.push_back ('\0');
	return text;
}

bool readDatagram (const void* bytes, int64 count, Announcement& out)
{
	// Cleared before any test, so a reused object keeps nothing of the last datagram. The other
	// fields are filled after the last refusal, but goodbye may be set although the result is
	// false.
	out = Announcement ();
	if (!bytes || count <= 0)
		return false;
	const char* begin = static_cast<const char*> (bytes);
	const char* end = static_cast<const char*> (std::memchr (begin, 0, (size_t)count));
	std::string text (begin, end ? end : begin + count);
	// Bytes that fill the receiver's buffer without the NUL are a longer
	// datagram cut there: its last field may be the head of a longer one (an
	// address "10.0.0.1" of "10.0.0.123"), so it is not read. A cut inside
	// the first four fields leaves too few, and the datagram is refused.
	const bool cut = !end && count >= kDatagramBuffer && !isBlank (text.back ());
	// The cut is judged before this trim, because a blank at the very end shows that the last
	// field arrived whole.
	size_t first = 0, last = text.size ();
	while (first < last && isBlank (text[first]))
		first++;
	while (last > first && isBlank (text[last - 1]))
		last--;
	text = text.substr (first, last - first);
	size_t restAt = 0;
	if (text.compare (0, std::strlen (kAvailablePrefix), kAvailablePrefix) == 0)
		restAt = std::strlen (kAvailablePrefix);
	else if (text.compare (0, std::strlen (kGoodbyePrefix), kGoodbyePrefix) == 0)
	{
		out.goodbye = true;
		restAt = std::strlen (kGoodbyePrefix);
	}
	else
		return false;
	// Each single space ends a field, so a doubled one yields an empty field: "a b  6991 host" has
	// an empty port and is refused. An empty program name or version passes.
	std::vector<std::string> fields;
	fields.reserve (10);
	size_t at = restAt;
	for (;;)
	{
		size_t space = text.find (' ', at);
		fields.push_back (text.substr (at, space == std::string::npos ? std::string::npos : space - at));
		if (space == std::string::npos)
			break;
		at = space + 1;
	}
	if (cut)
		fields.pop_back ();
	if (fields.size () < 4)
		return false;
	int64 port = firstNumber (fields[2]);
	if (port <= 0 || port > 65535 || fields[3].empty () || (int32)fields[3].size () > kMaxNameBytes)
		return false;
	// A host name has no blanks or control characters.
	for (char c : fields[3])
		if ((unsigned char)c <= ' ' || c == 0x7f)
			return false;
	out.programName = withSpaces (fields[0]);
	out.version = withSpaces (fields[1]);
	out.port = (uint16)port;
	out.hostName = fields[3];
	// The limit counts addresses taken, not fields looked at; other texts use up none of it.
	for (size_t i = 4; i < fields.size () && (int32)out.addresses.size () < kMaxAddresses; i++)
		if (isDottedAddress (fields[i]))
			out.addresses.push_back (fields[i]);
	return true;
}

namespace {

// These kinds match the cases in ValueReader::attribute; a kind added on one side alone would
// still be refused by the other.
bool isValueKind (uint16 kind)
{
	return kind == FAttributeValue::kInteger || kind == FAttributeValue::kFloat || kind == FAttributeValue::kText;
}

} // namespace

bool writeConnection (const char8* receiverName, FMessage* message, std::string& out)
{
	out.clear ();
	if (!receiverName || !message || (int32)std::strlen (receiverName) > kMaxNameBytes ||
	    (int32)std::strlen (message->getId ()) > kMaxNameBytes)
		return false;
	FStringIDAttributeList& attributes = message->getAttributes ();
	if (attributes.countAttributes () > kMaxAttributes)
		return false;
	for (int32 i = 0; i < attributes.countAttributes (); i++)
		if (FStringIDAttribute* entry = attributes.attributeAt (i))
			if (!isValueKind (entry->getKind ()))
				return false;
	auto* stream = new FMemoryStream;
	stream->byteOrder = kBigEndian;
	bool written = false;
	{
		FSimpleArchive archive (stream, true);
		written = writeStringToArchive (ConstString (receiverName), archive) && stream->writeInt32 (0) &&
		          message->store (archive);
	}
	if (written)
		out.assign (reinterpret_cast<const char*> (stream->getData ()), (size_t)stream->getSize ());
	stream->release ();
	// The size is known only after writing, so out can hold bytes although the result is false;
	// the return value decides.
	return written && (int32)out.size () <= kMaxConnectionBytes;
}

namespace {

// Reads the records of one message as the simple archive lays them out, but
// only what a value needs: the text class by name, text bodies, numbers.
class ValueReader
{
public:
	ValueReader (const void* bytes, int64 count)
	: stream (new FMemoryStream (const_cast<void*> (bytes), count))
	{
		stream->byteOrder = kBigEndian;
	}
	~ValueReader () { stream->release (); }

	bool name (std::string& out)
	{
		String text;
		if (!readStringFromStream (text, *stream))
			return false;
		text.toMultiByte ();
		const char8* bytes = text.text8 ();
		out = bytes ? bytes : "";
		return (int32)out.size () <= kMaxNameBytes;
	}

	bool int32Value (int32& out) { return stream->readInt32 (out); }

	FMessage* message ()
	{
		std::string id;
		if (!name (id))
			return nullptr;
		int32 count = 0;
		if (!stream->readInt32 (count) || count < 0 || count > kMaxAttributes)
			return nullptr;
		// The count is bounded before this allocation. One bad attribute releases the message, so
		// the caller gets a complete message or null.
		auto* made = new FMessage (id.c_str ());
		for (int32 i = 0; i < count; i++)
			if (!attribute (*made))
			{
				made->release ();
				return nullptr;
			}
		return made;
	}

private:
	enum ItemKind
	{
		kTextClass,
		kOtherClass,
		kTextItem,
	};
	// Entries are numbered from 1 in the order read, classes and texts together. The first text
	// adds its class as 1 and itself as 2; a second new text refers to class 1 and becomes 3, and
	// a tag of 2 names the first text again.
	struct Item
	{
		ItemKind kind;
		String text;
	};

	bool attribute (FMessage& into)
	{
		std::string key;
		uint16 flags = 0;
		if (!name (key) || key.empty () || !stream->readInt16u (flags))
			return false;
		switch (flags & FAttributeValue::kKindMask)
		{
		case FAttributeValue::kInteger:
		{
			int64 value = 0;
			return stream->readInt64 (value) && into.setInt (key.c_str (), value) == kResultOk;
		}
		case FAttributeValue::kFloat:
		{
			double value = 0;
			return stream->readDouble (value) && into.setFloat (key.c_str (), value) == kResultOk;
		}
		case FAttributeValue::kText:
		{
			String value;
			if (!text (value))
				return false;
			if (value.isWide ())
				return into.setString16 (key.c_str (), value.text16 ()) == kResultOk;
			return into.setString8 (key.c_str (), value.text8 ()) == kResultOk;
		}
		default:
			return false; // objects, interfaces, pointers: not from the network
		}
	}

	// One object record that must be a text.
	bool text (String& out)
	{
		// The tag chooses the case: 0 is null, a positive one names an earlier entry, and the rest
		// are either the new-class tag or a class reference with the index in the remaining bits.
		int32 tag = 0;
		if (!stream->readInt32 (tag))
			return false;
		if (tag == 0)
			return true; // a null text: empty
		if (tag > 0)
		{
			// The entry must exist and be a text: a tag of 1 after the first text names its class
			// and is refused.
			if ((size_t)tag >= items.size () + 1 || items[(size_t)tag - 1].kind != kTextItem)
				return false;
			out = items[(size_t)tag - 1].text;
			return takeText (out);
		}
		if (tag == FSimpleArchive::kNewClassTag)
		{
			int32 length = 0;
			// Eight letters and the NUL, which the comparison below includes. The version is read
			// just to move past it.
			if (!stream->readInt32 (length) || length != 9)
				return false;
			char8 className[9] = {};
			int16 version = 0;
			if (stream->readRaw (className, 9) != 9 || std::memcmp (className, "CmString", 9) != 0 ||
			    !stream->readInt16 (version))
				return false;
			items.push_back ({kTextClass, String ()});
		}
		else
		{
			auto index = (size_t)((uint32)tag & ~FSimpleArchive::kClassReferenceBit);
			if (index == 0 || index > items.size () || items[index - 1].kind != kTextClass)
				return false;
		}
		if (items.size () > (size_t)(4 * kMaxAttributes))
			return false;
		if (!readStringFromStream (out, *stream) || !takeText (out))
			return false;
		items.push_back ({kTextItem, out});
		return true;
	}

	// A reference of four bytes names a text read before: without a bound on
	// all the texts taken, 256 references to one long text made a message of
	// hundreds of times the connection's bytes. The texts of one message
	// together may be as long as a connection.
	bool takeText (const String& text)
	{
		// Counts bytes, two for each wide character. With a text of 40000 bytes, the first reading
		// and five references make 240000 and pass; a sixth reference makes 280000, above 262144,
		// and the message is refused.
		textBytes += (int64)text.length () * (text.isWide () ? 2 : 1);
		return textBytes <= kMaxConnectionBytes;
	}

	FMemoryStream* stream;
	std::vector<Item> items;
	int64 textBytes = 0; // of every text taken, references included
};

} // namespace

FMessage* readConnection (const void* bytes, int64 count, std::string& receiverName)
{
	receiverName.clear ();
	if (!bytes || count <= 0 || count > kMaxConnectionBytes)
		return nullptr;
	ValueReader reader (bytes, count);
	int32 marker = -1;
	if (!reader.name (receiverName) || receiverName.empty () || !reader.int32Value (marker) || marker != 0)
	{
		// The name may have been read before the marker failed, so it is emptied here and below: a
		// null result comes with an empty receiver name.
		receiverName.clear ();
		return nullptr;
	}
	FMessage* message = reader.message ();
	if (!message)
		receiverName.clear ();
	return message;
}

} // namespace NetWire
