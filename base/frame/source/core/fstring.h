// The text classes: ConstString (a view of text owned elsewhere), String (owns
// its buffer and changes it) and FString (String under its own class name).
// Text is 8-bit in a code page or 16-bit UTF-16; the width is bit 30 of the
// length word, the length bits 0-29, bit 31 is reserved and carried along.
//
// Threads: no operation locks anything. A String must not be shared between
// threads while any of them uses it, reading included: the converting
// accessors change the stored text. Not for the audio thread (allocates).
#pragma once

#include "core/ftypes.h"

#include <cstdarg>
#include <cstddef>

struct FVariant;
class PlatformString;
class IAttributes;
class IString;
class IStringResult;
class String;

/** The shared empty 16-bit text: never freed, never changed. */
extern const char16 emptyWideText[1];

/** A read-only view of 8-bit or 16-bit text owned by somebody else. Counts of
 * -1 (any negative count) mean the whole text; searches answer -1 when
 * nothing is found; indices are taken as unsigned. */
class ConstString
{
public:
	static constexpr uint32 kLengthMask = 0x3FFFFFFF;
	static constexpr uint32 kWideBit = 0x40000000;
	static constexpr uint32 kReservedBit = 0x80000000;
	static constexpr int32 kMaxLength = (int32)kLengthMask;

	ConstString () : buffer (nullptr), lengthWord (0) {}
	ConstString (const char8* text);
	ConstString (const char16* text);
	/** A view of the other's text from the offset on (0 or below: all). */
	ConstString (const ConstString& other, int32 offset = 0);
	/** A view of a text value: 16-bit or 8-bit text, else empty 8-bit. */
	ConstString (const FVariant& value);
	ConstString& operator= (const ConstString&) = delete;
	virtual ~ConstString () {}

	/** Length in characters of the current width. */
	virtual int32 length () const { return (int32)(lengthWord & kLengthMask); }
	/** The 8-bit text; "" when the text is 16-bit or absent. */
	virtual const char8* text8 () const;
	/** The 16-bit text; emptyWideText when the text is 8-bit or absent. */
	virtual const char16* text16 () const;
	/** The text in the platform width (16-bit). */
	virtual const char16* text () const { return text16 (); }
	/** The text pointer as stored (may be null). */
	virtual const void* rawBuffer () const { return buffer; }
	/** The byte at the index; 0 out of range, absent or 16-bit. */
	virtual char8 charAt8 (int32 index) const;
	/** The unit at the index; 0 out of range, absent or 8-bit. */
	virtual char16 charAt16 (int32 index) const;
	/** A platform string of the contents, released by the caller; null when
	 * the text cannot be decoded. encoding: kTextEncodingDefault (UTF-16 for
	 * 16-bit text, ASCII for 8-bit text) or another TextEncoding. */
	virtual PlatformString* toPlatformString (uint32 encoding = 0xFFFF, bool mutableString = false) const;

	bool isWide () const { return (lengthWord & kWideBit) != 0; }
	bool isEmpty () const { return buffer == nullptr || length () == 0; }
	/** The reserved bit 31 of the length word. */
	bool reservedBit () const { return (lengthWord & kReservedBit) != 0; }

	/** Copies count characters from the index (to the end when negative or too
	 * many) into out, in this string's width. False, out unchanged, when empty
	 * or the index is out of range. */
	bool extract (int32 index, int32 count, String& out) const;

	/** Clears the value and stores an unowned pointer to the text (in the
	 * stored width, "" / emptyWideText when absent). */
	void toVariant (FVariant& value) const;
	/** As toVariant, but stores the text pointer as held, null included. */
	void toVariantAsStored (FVariant& value) const;

	// ---- comparison (case mode 0: exact, non-zero: ignore case) ----
	int32 compare (const ConstString& other, int32 count = -1, int32 caseMode = 0) const;
	int32 compareAt (int32 index, const ConstString& other, int32 count = -1, int32 caseMode = 0) const;
	/** Order with runs of decimal digits compared by numeric value. */
	int32 compareNatural (const ConstString& other, int32 caseMode = 0) const;
	/** Index of the first differing position, -1 when equal. */
	int32 firstDifference (const ConstString& other, int32 caseMode = 0) const;
	bool startsWith (const ConstString& other, int32 caseMode = 0) const;
	bool endsWith (const ConstString& other, int32 caseMode = 0) const;
	bool charEquals (int32 index, char8 c) const;
	bool charEquals (int32 index, char16 c) const;

	// ---- search ----
	int32 find (int32 from, const ConstString& other, int32 count = -1, int32 caseMode = 0, int32 last = -1) const;
	int32 findLast (int32 from, const ConstString& other, int32 count = -1, int32 caseMode = 0) const;
	int32 findChar (int32 from, char8 c, int32 caseMode = 0, int32 last = -1) const;
	int32 findChar (int32 from, char16 c, int32 caseMode = 0, int32 last = -1) const;
	int32 findLastChar (int32 from, char8 c, int32 caseMode = 0) const;
	int32 findLastChar (int32 from, char16 c, int32 caseMode = 0) const;
	/** Occurrences of the character from the index on; -1 when it cannot be
	 * converted to the text's width. */
	int32 countChar (char8 c, int32 from = 0, int32 caseMode = 0) const;
	int32 countChar (char16 c, int32 from = 0, int32 caseMode = 0) const;
	bool contains (const ConstString& other, int32 caseMode = 0) const;
	bool isDigitAt (int32 index) const;
	bool isAscii () const;

	// ---- number parsing (C locale whatever the process locale) ----
	/** Reads a number at the index; with retry, the first number anywhere
	 * after it. True and out set only when a number was read. */
	bool scanInt64 (int64& out, int32 index = 0, bool retry = false) const;
	bool scanInt32 (int32& out, int32 index = 0, bool retry = false) const;
	bool scanUInt64 (uint64& out, int32 index = 0, bool retry = false) const;
	bool scanUInt32 (uint32& out, int32 index = 0, bool retry = false) const;
	bool scanHexByte (uint8& out, int32 index = 0, bool retry = false) const;
	/** As scanInt64 for a floating-point number; the first comma at or after
	 * the index counts as a decimal point. */
	bool scanFloat (double& out, int32 index = 0, bool retry = false) const;
	/** Index of the first digit of the final digit run (exactly width digits
	 * long unless width is 0), or -1. */
	int32 trailingDigitsStart (int32 width = 0) const;
	/** The value of the final digit run, or the default. */
	int64 getTrailingNumber (int64 defaultValue) const;

	// ---- copying out ----
	/** Writes a length byte (cut to 255) and the 8-bit bytes into a buffer of
	 * 256 bytes; answers the buffer. */
	uint8* toLengthPrefixed (uint8* buffer) const;
	/** Copies count characters (the rest when negative or too many) from the
	 * index as 8-bit text with terminator; answers the number copied. The
	 * buffer must hold count + 1 units. */
	int32 copyTo8 (char8* buffer, int32 index = 0, int32 count = -1) const;
	int32 copyTo16 (char16* buffer, int32 index = 0, int32 count = -1) const;
	/** Stores the text as an unowned value of its width under the name. */
	bool toAttribute (IAttributes* attributes, const char8* name) const;
	/** True when the 16-bit text keeps its length as a platform string. */
	bool matchesPlatformLength (int32 flag = 0) const;

	// ---- string interfaces ----
	void assignTo (IString* target) const;
	void getTo (IStringResult* result) const;

protected:
	union
	{
		mutable void* buffer;
		mutable char8* buffer8;
		mutable char16* buffer16;
	};
	mutable uint32 lengthWord;

	void setLength (int32 n) const { lengthWord = (lengthWord & ~kLengthMask) | ((uint32)n & kLengthMask); }
	void setWide (bool wide) const { lengthWord = wide ? (lengthWord | kWideBit) : (lengthWord & ~kWideBit); }
	bool hasText () const { return buffer != nullptr && length () != 0; }
	int32 unitSize () const { return isWide () ? 2 : 1; }

	friend class String;
};

/** Owning text, always terminated. A text of up to kInlineBytes bytes with
 * its terminator (11 8-bit characters, 5 16-bit units) lives inside the
 * object; a longer one in a buffer from the C allocator (malloc, realloc,
 * free) of exactly length + 1 units of the current width. An empty text has
 * no buffer at all. A new String is empty 16-bit text. The buffer handed out
 * (detachBuffer, moveToVariant) always comes from the C allocator; an
 * adopted buffer is kept as it is. */
class String : public ConstString
{
public:
	String () { lengthWord = kWideBit; }
	String (const char8* text, int32 count = -1, bool isTerminated = true);
	String (const char16* text, int32 count = -1, bool isTerminated = true);
	/** Copy of the other's first count characters in its width. */
	String (const ConstString& other, int32 count = -1);
	String (const String& other) : String (static_cast<const ConstString&> (other)) {}
	String (String&& other) noexcept;
	String (const FVariant& value);
	~String () override;

	String& operator= (const String& other) { return assign (other); }
	String& operator= (String&& other) noexcept;
	String& operator= (const ConstString& other) { return assign (other); }
	String& operator= (const char8* text) { return assign (text); }
	String& operator= (const char16* text) { return assign (text); }

	// Converting accessors: they change the stored width (code page 0), but
	// never the text: one the default encoding cannot hold stays 16-bit and
	// reads as an empty 8-bit text (0 from charAt8).
	const char8* text8 () const override;
	const char16* text16 () const override;
	char8 charAt8 (int32 index) const override;
	char16 charAt16 (int32 index) const override;
	/** Replaces the contents with the platform string, keeping the width.
	 * False for null, out of memory or text that does not fit the encoding. */
	virtual bool fromPlatformString (const PlatformString* string, uint32 encoding = 0xFFFF);

	// ---- assignment (nothing happens when the source is the own buffer) ----
	String& assign (const char8* text, int32 count = -1, bool isTerminated = true);
	String& assign (const char16* text, int32 count = -1, bool isTerminated = true);
	String& assign (const ConstString& other, int32 count = -1);

	// ---- sizing ----
	/** Sizes the buffer to length + 1 units of the width (frees it for length
	 * 0); never changes the length bits except for length 0. With fill, the
	 * new positions become spaces. False when memory runs out. */
	bool resize (int32 length, bool wide, bool fill = false);
	/** Removes count characters at the index (to the end when negative). */
	String& remove (int32 index = 0, int32 count = -1);
	/** Sets the length from the first 0 unit. */
	void updateLength ();

	// ---- width conversion in place (false: unchanged) ----
	bool toWideString (int32 codePage = 0);
	bool toMultiByte (int32 codePage = 0);

	// ---- ownership transfer ----
	/** Takes over the other's buffer, length and width; the other is left
	 * empty. */
	void take (String& other);
	/** Takes ownership of a terminated buffer from the C allocator. */
	void adoptBuffer (void* newBuffer, bool wide);
	/** Hands the buffer to the caller (free with the C allocator). */
	void* detachBuffer ();
	void swapContents (String& other);
	/** Hands the buffer to the value as owned text. */
	void moveToVariant (FVariant& value);

	// ---- editing ----
	String& append (const char8* text, int32 count = -1);
	String& append (const char16* text, int32 count = -1);
	String& append (const ConstString& other, int32 count = -1);
	String& appendRepeated (char8 c, int32 count = 1);
	String& appendRepeated (char16 c, int32 count = 1);
	String& insertAt (int32 index, const char8* text, int32 count = -1);
	String& insertAt (int32 index, const char16* text, int32 count = -1);
	String& insertAt (int32 index, const ConstString& other, int32 count = -1);
	String& replace (int32 index, int32 removeCount, const char8* text, int32 insertCount = -1);
	String& replace (int32 index, int32 removeCount, const char16* text, int32 insertCount = -1);
	String& replace (int32 index, int32 removeCount, const ConstString& other, int32 insertCount = -1);
	/** Replaces the first (or every) occurrence; answers the number replaced. */
	int32 replaceText (const char8* toFind, const char8* replacement, bool all = false);
	int32 replaceText (const char16* toFind, const char16* replacement, bool all = false);
	/** Removes every occurrence; true when any was removed. */
	bool removeOccurrences (const ConstString& other);
	bool removeChars (const char8* set);
	bool removeChars (const char16* set);
	/** Replaces every character of the set (replacement 0: a space). */
	bool replaceChars (const char8* set, char8 replacement);
	bool replaceChars (const char16* set, char16 replacement);
	/** Class 0 removes white space; 1 keeps alphanumerics, 2 alphabetics. */
	String& removeCharsOfClass (int32 charClass);
	/** Removes white space (0), non-alphanumerics (1) or non-alphabetics (2)
	 * from both ends; true when the length changed. */
	bool trim (int32 charClass = 0);
	bool setChar (int32 index, char8 c);
	bool setChar (int32 index, char16 c);
	String& assignRepeated (char8 c, int32 count);
	String& assignRepeated (char16 c, int32 count);
	String& toLower ();
	String& toUpper ();
	String& toLowerAt (int32 index);
	String& toUpperAt (int32 index);
	/** Unicode normalization of 16-bit text: 0 NFC, 1 NFD, 2 NFKC, 3 NFKD. */
	bool normalize (int32 form);

	// ---- formatting (C locale; output cut to 4095 characters) ----
	String& format (const char8* templ, ...) __attribute__ ((format (printf, 2, 3)));
	String& vformat (const char8* templ, va_list args);
	/** 16-bit template; %s takes a 16-bit text there. */
	String& formatWide (const char16* templ, ...);
	String& vformatWide (const char16* templ, va_list args);
	String& fromInt64 (int64 value);
	/** "%lf" with trailing zeros stripped, one kept after the point. */
	String& fromFloat (double value);
	/** Text of an integer, float or text value; false (emptied) otherwise. */
	bool fromVariant (const FVariant& value);
	bool fromAttribute (IAttributes* attributes, const char8* name);
	/** Renumbers the digits at the end (width 0 to 32, separator 0: none). */
	bool incrementTrailingNumber (int32 width, char16 separator, uint32 minimum, bool keep = false);
	/** The string becomes 8-bit: the length byte's count of bytes after it. */
	String& fromLengthPrefixed (const uint8* text);
	/** Assigns UTF-8 text and widens it; the result of the widening. */
	bool assignUtf8 (const char8* text);

	/** Bytes of text (terminator included) kept inside the object. */
	static constexpr int32 kInlineBytes = 12;

private:
	void freeBuffer ();
	// 16-bit to 8-bit in the default encoding when it holds every character
	// (false, unchanged, otherwise): what the converting accessors do.
	bool narrowExactly ();
	bool isInline () const { return buffer == inlineText; }
	// Frees a buffer from the C allocator (nothing for the inline bytes).
	void releaseStorage ();
	// The text of a new buffer from the C allocator of bytes bytes, the old
	// storage released; a text that fits goes inside and the block is freed.
	void installBlock (void* block, size_t bytes);
	// A buffer from the C allocator with the text (null when none or out of
	// memory); the caller frees it.
	void* heapCopy () const;
	bool insertUnits (int32 index, const void* units, int32 count, bool wide);
	bool spliceUnits (int32 index, int32 removeCount, const void* units, int32 insertCount);
	bool storeUnit (int32 index, uint32 unit);

	// In the base's tail padding: the object stays 32 bytes.
	alignas (2) char8 inlineText[kInlineBytes];
};

/** String under a class identity of its own: the form used for text members
 * of other classes. */
class FString : public String
{
public:
	using String::String;
	FString () = default;
	FString (const FString& other) = default;
	FString (FString&& other) noexcept = default;
	FString& operator= (const FString& other) = default;
	FString& operator= (FString&& other) noexcept = default;
	using String::operator=;
	static constexpr const char8* kClassName = "FString";
};

/** Exact equality of two texts (case-sensitive; 8-bit and 16-bit text compare
 * by character), so texts can be elements of the value containers. */
inline bool operator== (const ConstString& a, const ConstString& b)
{
	return a.compare (b) == 0;
}

// ---- character helpers ----
char8 toLowerChar8 (char8 c);
char8 toUpperChar8 (char8 c);
bool isLowerChar8 (char8 c);
bool isUpperChar8 (char8 c);
char16 toLowerChar16 (char16 c);
char16 toUpperChar16 (char16 c);
bool isLowerChar16 (char16 c);
bool isUpperChar16 (char16 c);
/** 0x20, 0xA0, 0x2002-0x200B, 0x202F, 0x205F and 0x3000 only. */
bool isSpaceChar16 (char16 c);
bool isDigitChar8 (char8 c);
bool isDigitChar16 (char16 c);
inline bool isAsciiChar8 (char8 c) { return (uint8)c < 0x80; }
inline bool isAsciiChar16 (char16 c) { return c < 0x80; }
bool isAlphaChar (int c);
bool isAlphaChar (char8 c);
bool isAlphaChar (char16 c);
bool isAlnumChar (int c);
bool isAlnumChar (char8 c);
bool isAlnumChar (char16 c);
bool isSpaceChar (int c);
bool isSpaceChar (char8 c);
bool isSpaceChar (char16 c);

// ---- hashing and parsing of plain texts ----
/** Hash of a zero-terminated text in 0 to modulus - 1 (0 for null or empty). */
uint32 hashText8 (const char8* text, uint32 modulus);
uint32 hashText16 (const char16* text, uint32 modulus);
bool scanInt64Text (const char8* text, int64& out, bool retry = false);
bool scanInt64Text (const char16* text, int64& out, bool retry = false);
bool scanUInt64Text (const char8* text, uint64& out, bool retry = false);
bool scanUInt64Text (const char16* text, uint64& out, bool retry = false);
bool scanHexByteText (const char8* text, uint8& out, bool retry = false);
bool scanHexByteText (const char16* text, uint8& out, bool retry = false);

// ---- 16-bit formatting (C locale, our own formatter) ----
/** Formats into a buffer known to be large enough. */
void formatWideInto (char16* buffer, const char16* templ, ...);
/** Formats at most capacity units plus a terminator; writes nothing when the
 * template is not valid. */
void vformatWideInto (char16* buffer, int32 capacity, const char16* templ, va_list args);
