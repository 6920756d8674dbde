// Storage, construction, assignment, sizing, width conversion and ownership
// transfer of the text classes.
#include "core/fstring.h"

#include "core/fvariant.h"
#include "core/platformstring.h"
#include "core/textcodec.h"

#include <cstdlib>
#include <cstring>

// Stands in for a missing wide text so that callers get a terminated string instead of null. It is
// static storage and must not reach free; moveToVariant therefore hands it out without kOwner.
const char16 emptyWideText[1] = {0};

namespace {

const char8 kEmptyText8[1] = {0};

// Cuts before the cast, since a size_t length beyond the int32 range would otherwise wrap.
int32 clampLength (size_t n)
{
	return n > (size_t)ConstString::kMaxLength ? ConstString::kMaxLength : (int32)n;
}

// A negative limit means none. The limit is tested before the unit is read, so text without a
// terminator is not read beyond it. Null counts as length 0.
int32 length16 (const char16* text, int32 limit = -1)
{
	int32 n = 0;
	if (text)
		while ((limit < 0 || n < limit) && text[n] && n < ConstString::kMaxLength)
			n++;
	return n;
}

int32 length8 (const char8* text, int32 limit = -1)
{
	if (!text)
		return 0;
	// strnlen serves the limited case because such a text may have no terminator.
	return clampLength (limit < 0 ? std::strlen (text) : strnlen (text, (size_t)limit));
}

} // namespace

// ---------------------------------------------------------------- ConstString

ConstString::ConstString (const char8* text) : buffer8 (const_cast<char8*> (text)), lengthWord (0)
{
	// Only the pointer is kept, so the text must outlive this view.
	setLength (length8 (text));
}

ConstString::ConstString (const char16* text) : buffer16 (const_cast<char16*> (text)), lengthWord (kWideBit)
{
	setLength (length16 (text));
}

// Shares the other's buffer and moves the start forward by offset units. For "hello" and offset 2
// the length becomes 3; an offset of 9 is cut to 5 and leaves an empty view on the terminator.
// Zero and negative offsets keep the whole text.
ConstString::ConstString (const ConstString& other, int32 offset) : buffer (other.buffer), lengthWord (other.lengthWord)
{
	if (offset > 0 && buffer)
	{
		// The offset is kept within the text, so the view never starts past its end.
		int32 n = length ();
		if (offset > n)
			offset = n;
		// The step is in bytes for both widths, so a wide offset of 2 moves the pointer by 4.
		buffer8 += (size_t)offset * (size_t)unitSize ();
		setLength (n - offset);
	}
}

// Borrows the variant's text, which must stay alive as long as the view. Other kinds give an empty
// 8-bit view without a buffer.
ConstString::ConstString (const FVariant& value) : buffer (nullptr), lengthWord (0)
{
	if (value.kind () == FVariant::kString16)
	{
		buffer16 = const_cast<char16*> (value.string16);
		lengthWord = kWideBit;
		setLength (length16 (value.string16));
	}
	else if (value.kind () == FVariant::kString8)
	{
		buffer8 = const_cast<char8*> (value.string8);
		setLength (length8 (value.string8));
	}
}

// No conversion happens here: a wide view reads as empty, where String's accessor tries to narrow
// its text.
const char8* ConstString::text8 () const
{
	return (isWide () || !buffer) ? kEmptyText8 : buffer8;
}

const char16* ConstString::text16 () const
{
	return (!isWide () || !buffer) ? emptyWideText : buffer16;
}

char8 ConstString::charAt8 (int32 index) const
{
	// The unsigned comparison also rejects negative indexes, as -1 becomes 4294967295.
	if (!buffer || isWide () || (uint32)index >= (uint32)length ())
		return 0;
	return buffer8[index];
}

char16 ConstString::charAt16 (int32 index) const
{
	if (!buffer || !isWide () || (uint32)index >= (uint32)length ())
		return 0;
	return buffer16[index];
}

// The caller must release the result, as matchesPlatformLength does. The fixed form is created in
// one call from units or bytes, the mutable form starts empty and has the text appended. A mutable
// string made from a missing buffer stays empty.
PlatformString* ConstString::toPlatformString (uint32 encoding, bool mutableString) const
{
	bool absent = !buffer;
	if (!mutableString)
	{
		if (absent)
			return PlatformString::createWithUnits (nullptr, 0);
		if (isWide ())
		{
			if (encoding == kTextEncodingDefault || encoding == kTextEncodingUTF16)
				return PlatformString::createWithUnits (buffer16, length ());
			// The size is in bytes here, two for each unit, unlike the call above that takes
			// units.
			return PlatformString::createWithBytes (buffer8, length () * 2, encoding);
		}
		return PlatformString::createWithBytes (buffer8, -1, encoding == kTextEncodingDefault ? kTextEncodingASCII : encoding);
	}
	PlatformString* s = PlatformString::createMutable ();
	if (!s || absent)
		return s;
	bool ok = isWide () ? s->appendUnits (buffer16, length ()) : s->appendText (buffer8, encoding);
	if (!ok)
	{
		// The half-made string is still owned here and would leak if only null were returned.
		s->release ();
		return nullptr;
	}
	return s;
}

bool ConstString::extract (int32 index, int32 count, String& out) const
{
	int32 n = length ();
	if (isEmpty () || (uint32)index >= (uint32)n)
		return false;
	// Comparing with the rest avoids index + count, which could overflow. From "abcdef", index 4
	// with count 10 or -1 gives "ef".
	if (count < 0 || count > n - index)
		count = n - index;
	if (isWide ())
		out.assign (buffer16 + index, count, false);
	else
		out.assign (buffer8 + index, count, false);
	return true;
}

// Lends the text without kOwner, so the variant must not outlive it. A missing buffer is replaced
// by the shared empty text; toVariantAsStored passes the null on.
void ConstString::toVariant (FVariant& value) const
{
	value.clear ();
	if (isWide ())
	{
		value.type = FVariant::kString16;
		value.string16 = text16 ();
	}
	else
	{
		value.type = FVariant::kString8;
		value.string8 = text8 ();
	}
}

void ConstString::toVariantAsStored (FVariant& value) const
{
	value.clear ();
	value.type = isWide () ? FVariant::kString16 : FVariant::kString8;
	value.string8 = buffer8;
}

bool ConstString::matchesPlatformLength (int32 flag) const
{
	if (!isWide () || flag != 0)
		return false;
	PlatformString* s = toPlatformString ();
	if (!s)
		return false;
	bool same = s->length () == length ();
	s->release ();
	return same;
}

// --------------------------------------------------------------------- String

String::String (const char8* text, int32 count, bool isTerminated)
{
	// assign and resize look at the buffer and length before they store anything, so both need a
	// defined value first.
	buffer = nullptr;
	lengthWord = 0;
	assign (text, count, isTerminated);
}

String::String (const char16* text, int32 count, bool isTerminated)
{
	buffer = nullptr;
	// The width is set ahead of assign, which returns early on a refused count; the string is then
	// empty but still 16-bit.
	lengthWord = kWideBit;
	assign (text, count, isTerminated);
}

String::String (const ConstString& other, int32 count)
{
	buffer = nullptr;
	lengthWord = other.lengthWord & kWideBit;
	assign (other, count);
}

String::String (String&& other) noexcept
{
	buffer = nullptr;
	// take keeps the reserved bit of the receiver, so this word must be set before it is called.
	lengthWord = kWideBit;
	take (other);
}

String::String (const FVariant& value)
{
	buffer = nullptr;
	lengthWord = kWideBit;
	fromVariant (value);
}

// The inline bytes sit in ConstString's tail padding.
static_assert (sizeof (String) == 32, "String holds its inline text without growing past 32 bytes");

String::~String ()
{
	releaseStorage ();
}

// Leaves the pointer as it was, so a caller must give buffer a new value at once. Inline text is
// part of the object and must not be freed.
void String::releaseStorage ()
{
	if (!isInline ())
		std::free (buffer);
}

// Takes over a malloc block that already holds its terminator, which bytes includes. Small texts
// move into the object and the block is freed. The block must not be the current buffer, which is
// released first, and the caller has to set width and length afterwards.
void String::installBlock (void* block, size_t bytes)
{
	releaseStorage ();
	if (bytes <= (size_t)kInlineBytes)
	{
		std::memcpy (inlineText, block, bytes);
		std::free (block);
		buffer = inlineText;
	}
	else
		buffer = block;
}

// Makes a block that can be given away, since inline text cannot leave the object. Three wide
// characters take 8 bytes: 6 are copied and the last 2 are set to zero.
void* String::heapCopy () const
{
	if (!buffer)
		return nullptr;
	const size_t bytes = ((size_t)length () + 1) * (size_t)unitSize ();
	char8* block = (char8*)std::malloc (bytes);
	if (!block)
		return nullptr;
	std::memcpy (block, buffer, bytes - (size_t)unitSize ());
	std::memset (block + bytes - (size_t)unitSize (), 0, (size_t)unitSize ());
	return block;
}

String& String::operator= (String&& other) noexcept
{
	take (other);
	return *this;
}

void String::freeBuffer ()
{
	releaseStorage ();
	buffer = nullptr;
	setLength (0);
}

// The converting accessors narrow a text only when the default encoding holds
// every character of it: a read must never change what the string holds (a
// name with a character outside Mac Roman, read for a label, would otherwise
// keep "?" for it and be saved so). Such a text stays 16-bit and its 8-bit
// form reads as empty; toMultiByte still narrows it on request, with "?".
bool String::narrowExactly ()
{
	if (!hasText ())
	{
		resize (0, false);
		return true;
	}
	const TextEncoding encoding = defaultMultiByteEncoding ();
	const int32 maximum = maxEncodedSize (encoding, length ());
	char8* bytes = (char8*)std::malloc ((size_t)maximum + 1);
	if (!bytes)
		return false;
	const int32 n = encodeText (encoding, buffer16, -1, bytes, maximum, 0);
	// Nothing has been installed yet, so a text that does not fit the encoding keeps its 16-bit
	// form.
	if (n < 0)
	{
		std::free (bytes);
		return false;
	}
	bytes[n] = 0;
	// The block was sized for the worst case. If shrinking fails the old block is still valid and
	// is used as it is.
	if (n < maximum)
		if (char8* exact = (char8*)std::realloc (bytes, (size_t)n + 1))
			bytes = exact;
	installBlock (bytes, (size_t)n + 1);
	setWide (false);
	updateLength ();
	return true;
}

// Although const, this may replace the stored text by its 8-bit form. A pointer obtained from
// text16 before is then no longer valid, because installBlock frees or overwrites what it pointed
// to.
const char8* String::text8 () const
{
	String* self = const_cast<String*> (this);
	if (isWide () && !self->narrowExactly ())
		return kEmptyText8;
	return buffer ? buffer8 : kEmptyText8;
}

const char16* String::text16 () const
{
	String* self = const_cast<String*> (this);
	if (!isWide () && !self->toWideString (kCodePageDefault))
		return emptyWideText;
	return buffer ? buffer16 : emptyWideText;
}

char8 String::charAt8 (int32 index) const
{
	// Converts the whole text, not one character, so a loop that mixes charAt8 and charAt16 may
	// convert back and forth on each step.
	if (isWide () && !const_cast<String*> (this)->narrowExactly ())
		return 0;
	return ConstString::charAt8 (index);
}

char16 String::charAt16 (int32 index) const
{
	if (!isWide () && !const_cast<String*> (this)->toWideString (kCodePageDefault))
		return 0;
	return ConstString::charAt16 (index);
}

// The present width of this string decides the form: a wide one copies the units, a narrow one
// encodes them. Null or a failed encoding returns false and leaves the old text.
bool String::fromPlatformString (const PlatformString* string, uint32 encoding)
{
	if (!string)
		return false;
	int32 n = string->length ();
	bool wide = isWide ();
	if (n == 0)
		return resize (0, wide);
	if (wide)
	{
		if (!resize (n, true))
			return false;
		std::memcpy (buffer16, string->units (), (size_t)n * sizeof (char16));
		buffer16[n] = 0;
		// Counts up to the first zero, so a zero unit inside the source ends the text there.
		updateLength ();
		return true;
	}
	// Sized by the encoding's largest form, so that text that fits the
	// encoding always fits the buffer.
	TextEncoding e = encoding == kTextEncodingDefault ? kTextEncodingASCII : (TextEncoding)encoding;
	int32 capacity = PlatformString::maximumSizeForEncoding (n, e);
	char8* bytes = (char8*)std::malloc ((size_t)capacity + 1);
	if (!bytes)
		return false;
	int32 written = string->getBytes (e, 0, bytes, capacity);
	if (written < 0)
	{
		std::free (bytes);
		return false;
	}
	bytes[written] = 0;
	if (written + 1 < capacity + 1)
	{
		void* exact = std::realloc (bytes, (size_t)written + 1);
		if (exact)
			bytes = (char8*)exact;
	}
	installBlock (bytes, (size_t)written + 1);
	setWide (false);
	updateLength ();
	return true;
}

// With isTerminated, count is only an upper bound and a zero byte ends the text earlier. Without
// it, count is the exact length, a negative one is refused and null text gives an empty string.
String& String::assign (const char8* text, int32 count, bool isTerminated)
{
	if (text && text == buffer8 && !isWide ())
		return *this;
	int32 n;
	if (isTerminated)
		n = length8 (text, count);
	else
	{
		if (count < 0)
			return *this;
		n = text ? count : 0;
		if (n > kMaxLength)
			return *this;
	}
	// A source inside our own buffer must survive the reallocation.
	const char8* own = buffer8;
	// Measured in bytes with the terminator, so the overlap test also holds while the buffer is
	// still wide.
	size_t ownSize = buffer ? ((size_t)length () + 1) * (size_t)unitSize () : 0;
	char8* copy = nullptr;
	if (text && n > 0 && text >= own && text < own + ownSize)
	{
		copy = (char8*)std::malloc ((size_t)n);
		if (!copy)
			return *this;
		std::memcpy (copy, text, (size_t)n);
		text = copy;
	}
	if (resize (n, false))
	{
		if (n > 0)
		{
			std::memcpy (buffer8, text, (size_t)n);
			buffer8[n] = 0;
		}
		// Uses n instead of scanning, so zero bytes inside a counted text stay part of it.
		setLength (n);
	}
	std::free (copy);
	return *this;
}

String& String::assign (const char16* text, int32 count, bool isTerminated)
{
	if (text && text == buffer16 && isWide ())
		return *this;
	int32 n;
	if (isTerminated)
		n = length16 (text, count);
	else
	{
		if (count < 0)
			return *this;
		n = text ? count : 0;
		if (n > kMaxLength)
			return *this;
	}
	const char8* own = buffer8;
	size_t ownSize = buffer ? ((size_t)length () + 1) * (size_t)unitSize () : 0;
	char16* copy = nullptr;
	// The range test compares byte addresses, because the current buffer may hold either width.
	const char8* textBytes = reinterpret_cast<const char8*> (text);
	if (text && n > 0 && textBytes >= own && textBytes < own + ownSize)
	{
		copy = (char16*)std::malloc ((size_t)n * sizeof (char16));
		if (!copy)
			return *this;
		std::memcpy (copy, text, (size_t)n * sizeof (char16));
		text = copy;
	}
	if (resize (n, true))
	{
		if (n > 0)
		{
			std::memcpy (buffer16, text, (size_t)n * sizeof (char16));
			buffer16[n] = 0;
		}
		setLength (n);
	}
	std::free (copy);
	return *this;
}

String& String::assign (const ConstString& other, int32 count)
{
	if (&other == this)
		return *this;
	int32 n = other.length ();
	if (count >= 0 && count < n)
		n = count;
	// Read through the other's accessors of its own width: a String source
	// is not converted.
	if (other.isWide ())
		return assign (other.text16 (), n, false);
	return assign (other.text8 (), n, false);
}

// Makes room for newLength units and a terminator; five wide characters need (5 + 1) * 2 = 12
// bytes. Except for length 0 the length bits stay as they were, so the caller must follow with
// setLength or updateLength. The characters are not converted when the width changes; only the
// unit size is.
bool String::resize (int32 newLength, bool wide, bool fill)
{
	if (newLength < 0 || newLength > kMaxLength)
		return false;
	if (newLength == 0)
	{
		releaseStorage ();
		buffer = nullptr;
		setWide (wide);
		setLength (0);
		return true;
	}
	size_t unit = wide ? 2 : 1;
	size_t needed = ((size_t)newLength + 1) * unit;
	int32 present = length ();
	if (buffer)
	{
		// The size of the block is derived from the length bits. A caller that shrinks the buffer
		// must therefore correct the length before the next resize, or a block that is too small
		// would be taken as fitting.
		size_t presentSize = ((size_t)present + 1) * (size_t)unitSize ();
		const size_t kept = presentSize < needed ? presentSize : needed;
		if (needed <= (size_t)kInlineBytes)
		{
			// The text fits inside: a buffer of its own goes.
			if (!isInline ())
			{
				std::memcpy (inlineText, buffer, kept);
				std::free (buffer);
				buffer = inlineText;
			}
		}
		else if (isInline ())
		{
			void* block = std::malloc (needed);
			if (!block)
				return false;
			std::memcpy (block, inlineText, kept);
			buffer = block;
		}
		else if (presentSize != needed)
		{
			void* moved = std::realloc (buffer, needed);
			if (!moved)
				return false;
			buffer = moved;
		}
		setWide (wide);
		// The new end lies inside the old text, where no terminator stands yet.
		if (needed < presentSize)
		{
			if (wide)
				buffer16[newLength] = 0;
			else
				buffer8[newLength] = 0;
		}
	}
	else
	{
		buffer = needed <= (size_t)kInlineBytes ? inlineText : std::malloc (needed);
		if (!buffer)
			return false;
		setWide (wide);
		present = 0;
		if (wide)
			buffer16[0] = 0;
		else
			buffer8[0] = 0;
	}
	// Pads from the old length: "ab" resized to 5 becomes "ab" and three spaces. The first space
	// overwrites the old terminator, so a new one is needed at the end.
	if (fill && present < newLength)
	{
		for (int32 i = present; i < newLength; i++)
		{
			if (wide)
				buffer16[i] = ' ';
			else
				buffer8[i] = ' ';
		}
		// Keep the buffer terminated although the length bits are unchanged.
		if (wide)
			buffer16[newLength] = 0;
		else
			buffer8[newLength] = 0;
	}
	return true;
}

String& String::remove (int32 index, int32 count)
{
	int32 n = length ();
	if (!hasText () || (uint32)index >= (uint32)n || count == 0)
		return *this;
	if (count < 0 || count > n - index)
		count = n - index;
	size_t unit = (size_t)unitSize ();
	// Moves the tail together with its terminator. Removing 2 at index 1 from "abcdef" moves 6 - 1
	// - 2 + 1 = 4 units and leaves "adef".
	std::memmove (buffer8 + (size_t)index * unit, buffer8 + (size_t)(index + count) * unit,
	              (size_t)(n - index - count + 1) * unit);
	if (n - count == 0)
		resize (0, isWide ());
	else
	{
		// Runs before the length changes, because resize works out the old block size from it.
		resize (n - count, isWide ());
		setLength (n - count);
		updateLength ();
	}
	return *this;
}

// Scans for the terminator, so the buffer must have one in the current width.
void String::updateLength ()
{
	if (!buffer)
	{
		setLength (0);
		return;
	}
	setLength (isWide () ? length16 (buffer16) : length8 (buffer8));
}

bool String::toWideString (int32 codePage)
{
	if (isWide ())
		return true;
	if (!hasText ())
	{
		// No text: only the width changes (a one-byte buffer cannot hold a
		// 16-bit terminator, so it goes).
		resize (0, true);
		return true;
	}
	int32 n = length ();
	char16* units = (char16*)std::malloc (((size_t)n + 1) * sizeof (char16));
	if (!units)
		return false;
	// The count returned includes the terminator, so 1 or less means that no character came out.
	// The narrow text is then kept.
	int32 written = multiByteToWide (units, buffer8, n + 1, codePage);
	if (written <= 1)
	{
		std::free (units);
		return false;
	}
	if (written < n + 1)
	{
		char16* exact = (char16*)std::realloc (units, (size_t)written * sizeof (char16));
		if (exact)
			units = exact;
	}
	installBlock (units, (size_t)written * sizeof (char16));
	setWide (true);
	updateLength ();
	return true;
}

bool String::toMultiByte (int32 codePage)
{
	if (!isWide ())
	{
		if (codePage == kCodePageDefault)
			return true;
		// Stored 8-bit text is read in the default code page, so another target is reached by way
		// of 16 bits. If the second conversion fails, the text stays wide.
		if (!toWideString (kCodePageDefault))
			return false;
	}
	if (!hasText ())
	{
		resize (0, false);
		return true;
	}
	// The call without a target only measures; the second call converts and counts the terminator
	// in its result, with 0 meaning failure.
	int32 maximum = wideToMultiByte (nullptr, buffer16, 0, codePage);
	char8* bytes = (char8*)std::malloc ((size_t)maximum + 1);
	if (!bytes)
		return false;
	int32 written = wideToMultiByte (bytes, buffer16, maximum + 1, codePage);
	if (written == 0)
	{
		std::free (bytes);
		return false;
	}
	if (written < maximum + 1)
	{
		char8* exact = (char8*)std::realloc (bytes, (size_t)written);
		if (exact)
			bytes = exact;
	}
	installBlock (bytes, (size_t)written);
	setWide (false);
	updateLength ();
	return true;
}

// A heap block simply changes hands, but inline text has to be copied, since its pointer leads
// into the other object. The other string ends empty, with its width unchanged.
void String::take (String& other)
{
	if (&other == this)
		return;
	releaseStorage ();
	if (other.isInline ())
	{
		std::memcpy (inlineText, other.inlineText, sizeof (inlineText));
		buffer = inlineText;
	}
	else
		buffer = other.buffer;
	// Length and width come from the other string, while the reserved bit stays with its own
	// object.
	lengthWord = (lengthWord & kReservedBit) | (other.lengthWord & ~kReservedBit);
	other.buffer = nullptr;
	other.setLength (0);
}

// Takes ownership of a block that must come from malloc and be terminated in the given width.
// Passing the current buffer again only sets the width and recounts.
void String::adoptBuffer (void* newBuffer, bool wide)
{
	if (newBuffer != buffer)
		releaseStorage ();
	buffer = newBuffer;
	setWide (wide);
	updateLength ();
}

// The caller must release the block with free. Inline text is copied to the heap first; a string
// without a buffer gives null.
void* String::detachBuffer ()
{
	void* b = isInline () ? heapCopy () : buffer;
	buffer = nullptr;
	setLength (0);
	return b;
}

void String::swapContents (String& other)
{
	if (&other == this)
		return;
	// Through a third string: inline text moves with its bytes, the
	// reserved bits stay where they are.
	String held;
	held.take (*this);
	take (other);
	other.take (held);
}

void String::moveToVariant (FVariant& value)
{
	value.clear ();
	void* owned = isInline () ? heapCopy () : buffer;
	if (owned)
	{
		// kOwner passes the duty to free the block to the variant. The pointer goes in through
		// string8 for either width.
		value.type = (uint16)((isWide () ? FVariant::kString16 : FVariant::kString8) | FVariant::kOwner);
		value.string8 = (char8*)owned;
	}
	else if (isWide ())
	{
		value.type = FVariant::kString16;
		value.string16 = emptyWideText;
	}
	else
	{
		value.type = FVariant::kString8;
		value.string8 = kEmptyText8;
	}
	// Cleared without freeing, as a heap block now belongs to the variant.
	buffer = nullptr;
	setLength (0);
}
