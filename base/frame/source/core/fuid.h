// 16-byte unique identifiers: interface IDs, class IDs and IDs of stored
// objects.
#pragma once

#include "core/ftypes.h"

/** Raw 16-byte ID as handed across interfaces. */
using TUID = char[16];

/** A 16-byte ID. The ID is four 32-bit words l1..l4, each stored most
 * significant byte first; the all-zero ID means "no ID". Interface IDs are
 * constexpr FUIDs, so static initialisers in any file may use them.
 * A plain value: no locks, any thread. */
class FUID
{
public:
	/** Sizes of the caller buffers of the text forms, including the terminating zero. */
	enum : uint32
	{
		kStringSize = 33,         ///< toString: 32 hex digits
		kRegistryStringSize = 39, ///< toRegistryString: "{8-4-4-4-12}"
		kPrintSize = 128,         ///< print: longest style fits
	};

	constexpr FUID () : data{} {}
	constexpr FUID (uint32 l1, uint32 l2, uint32 l3, uint32 l4) : data{} { fromLongs (l1, l2, l3, l4); }
	/** Copies 16 raw bytes; a null pointer gives the all-zero ID. */
	explicit FUID (const char* bytes);
	constexpr FUID (const FUID&) = default;
	constexpr FUID& operator= (const FUID&) = default;

	void assign (const FUID& other) { *this = other; }
	/** Copies 16 raw bytes in; the pointer must not be null. */
	void fromBytes (const char* bytes);
	/** Copies the 16 bytes out to a buffer of at least 16 bytes. */
	void toBytes (char* bytes) const;

	constexpr void fromLongs (uint32 l1, uint32 l2, uint32 l3, uint32 l4)
	{
		putLong (0, l1);
		putLong (4, l2);
		putLong (8, l3);
		putLong (12, l4);
	}
	void toLongs (uint32& l1, uint32& l2, uint32& l3, uint32& l4) const;
	constexpr uint32 getLong1 () const { return getLong (0); }
	constexpr uint32 getLong2 () const { return getLong (4); }
	constexpr uint32 getLong3 () const { return getLong (8); }
	constexpr uint32 getLong4 () const { return getLong (12); }

	/** True when any byte is non-zero. */
	constexpr bool isValid () const
	{
		for (char c : data)
			if (c != 0)
				return true;
		return false;
	}

	/** Fills the ID with a new random (version 4) UUID; false, ID unchanged,
	 * when the system gives no random bytes. Not for the audio thread. */
	bool generate ();

	/** 32 upper-case hex digits, byte 0 first, into a buffer of kStringSize
	 * bytes; a null buffer writes nothing. */
	void toString (char* buffer) const;
	/** Reads the 32-digit form; false (ID unchanged) for null, empty or any
	 * length other than 32. Each pair is read on its own; a pair that is no
	 * number gives byte 0. */
	bool fromString (const char* text);
	/** "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a buffer of kRegistryStringSize bytes. */
	void toRegistryString (char* buffer) const;
	/** Reads the 38-character form; false (ID unchanged) for null, empty or
	 * any other length. Braces and dashes are not checked. */
	bool fromRegistryString (const char* text);

	/** Formats the four words in a source-code style (0 INLINE_UID, 1
	 * DECLARE_UID, 2 FUID, other DECLARE_CLASS_IID) into the buffer of
	 * bufferSize bytes (truncated to fit), or prints it with a line end to
	 * standard output when the buffer is null. */
	void print (char* buffer = nullptr, int32 style = 0, uint32 bufferSize = kPrintSize) const;

	constexpr bool operator== (const FUID& other) const
	{
		for (int i = 0; i < 16; i++)
			if (data[i] != other.data[i])
				return false;
		return true;
	}
	/** Compares with 16 raw bytes (not null). */
	bool equals (const char* bytes) const;

	const TUID& toTUID () const { return data; }
	/** The raw bytes, so an FUID can be passed wherever a raw ID is asked. */
	operator const char* () const { return data; }

private:
	constexpr void putLong (int at, uint32 l)
	{
		data[at] = static_cast<char> ((l >> 24) & 0xFF);
		data[at + 1] = static_cast<char> ((l >> 16) & 0xFF);
		data[at + 2] = static_cast<char> ((l >> 8) & 0xFF);
		data[at + 3] = static_cast<char> (l & 0xFF);
	}
	constexpr uint32 getLong (int at) const
	{
		return (static_cast<uint32> (static_cast<uint8> (data[at])) << 24) |
		       (static_cast<uint32> (static_cast<uint8> (data[at + 1])) << 16) |
		       (static_cast<uint32> (static_cast<uint8> (data[at + 2])) << 8) |
		       static_cast<uint32> (static_cast<uint8> (data[at + 3]));
	}

	TUID data;
};
