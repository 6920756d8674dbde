// FEncryptionKey: an archivable container for the bytes of a key, and
// FKeyRing, a named collection of keys that can be filled from a folder of
// key files. What a key means belongs to the engine that uses it. Keys and
// rings are used by one thread at a time.
#pragma once

#include "core/fstring.h"
#include "objects/cmbuffer.h"
#include "objects/cmdictionary.h"

class FFileType;
class FPath;

class FEncryptionKey : public CmObject
{
public:
	DECLARE_CMCLASS (FEncryptionKey, CmObject)

	/** Empty, or a copy of length bytes (negative: a zero-terminated text). */
	FEncryptionKey (const void* bytes = nullptr, int32 length = 0);
	FEncryptionKey (const FEncryptionKey& other);
	FEncryptionKey& operator= (const FEncryptionKey& other) { return assign (other); }

	/** True for another key of the same bytes; otherwise the CmObject test. */
	bool isEqual (const CmObject* other) const override;
	/** The bytes as a buffer body (CmBuffer's form). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

	/** Replaces the bytes (negative length: a zero-terminated text). */
	bool setBytes (const void* bytes, int32 length);
	FEncryptionKey& assign (const FEncryptionKey& other);
	int32 getLength () const { return (int32)bytes.getFillSize (); }
	const uint8* getBytes () const { return static_cast<const uint8*> (bytes.getAddress ()); }

	/** The bytes as lower-case hexadecimal digits, two per byte. */
	void toHexString (String& out) const;
	/** Replaces the bytes by pairs of hexadecimal digits from the first count
	 * digits (all when negative); an odd last digit is ignored. False, key
	 * unchanged, when a pair is no hexadecimal number. */
	bool fromHexString (const char16* digits, int32 count = -1);
	/** A new random key of digits / 2 bytes (16 for 0 or less) from the
	 * system's random source; false, key unchanged, when it gives none. */
	bool generate (int32 digits = 0);

	/** "Key File", extension "key"; registered at start-up. */
	static const FFileType& keyFileType ();
	/** Key files larger than this are not read. */
	static constexpr int32 kMaxKeyFileSize = 4096;

private:
	CmBuffer bytes;
};

/** Keys by name. */
class FKeyRing
{
public:
	/** "Keys" for a null or empty name. */
	explicit FKeyRing (const char16* name = nullptr);
	FKeyRing (const FKeyRing&) = delete;
	FKeyRing& operator= (const FKeyRing&) = delete;

	const String& getName () const { return name; }
	/** The key stored under the name (case-sensitive), or null; the ring keeps
	 * its reference. */
	FEncryptionKey* findKey (const char8* keyName) const;
	/** Stores a copy of the key under the name, replacing one of that name. */
	void setKey (const char8* keyName, const FEncryptionKey& key);
	/** Adds every key file (type "Key File", at most kMaxKeyFileSize bytes,
	 * not empty) of the folder under its name without extension; other files
	 * are skipped. Answers the number of keys in the ring afterwards. */
	int32 loadFolder (const FPath& folder);
	int32 count () const { return keys.count (); }

private:
	String name;
	CmDictionary keys;
};
