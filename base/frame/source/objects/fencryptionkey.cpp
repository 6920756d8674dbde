/*
 * Keeps the bytes of a key in a buffer, converts them to and from hexadecimal text, fills them
 * with random data and collects keys by name. Constructors, assign, fromHexString and generate all
 * pass through setBytes, which keeps the buffer's capacity equal to the key's length; load
 * restores that rule itself. The ring stores clones under CmString names in a dictionary that owns
 * both, and loadFolder feeds it from small key files through setKey.
 */
#include "objects/fencryptionkey.h"

#include "core/onetimeprocedure.h"
#include "core/sysrandom.h"
#include "objects/cmassociation.h"
#include "objects/cmstring.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <cstring>
#include <vector>

DEFINE_FCLASS (FEncryptionKey, &CmObject::metaClass, 0);

ONE_TIME_STARTUP (registerKeyFileType, "FEncryptionKey", 0)
{
	// The type is a static of keyFileType, so the registered pointer stays valid while the program
	// runs.
	FFileType::registerFileType (const_cast<FFileType*> (&FEncryptionKey::keyFileType ()));
	return true;
}

namespace {

// The value 0 to 15 of a digit in either case, or -1 for any other character.
int32 keyHexValue (char16 c)
{
	if (c >= u'0' && c <= u'9')
		return c - u'0';
	if (c >= u'a' && c <= u'f')
		return c - u'a' + 10;
	if (c >= u'A' && c <= u'F')
		return c - u'A' + 10;
	return -1;
}

} // namespace

const FFileType& FEncryptionKey::keyFileType ()
{
	static FFileType type (u"Key File", nullptr, u"key", u"key");
	return type;
}

FEncryptionKey::FEncryptionKey (const void* data, int32 length)
{
	// Must come before the bytes are set: a step of one lets the capacity match any length
	// exactly.
	bytes.setGrowthStep (1);
	setBytes (data, length);
}

FEncryptionKey::FEncryptionKey (const FEncryptionKey& other) : CmObject (other)
{
	bytes.setGrowthStep (1);
	assign (other);
}

bool FEncryptionKey::isEqual (const CmObject* other) const
{
	if (const FEncryptionKey* key = FCast<FEncryptionKey> (other))
		return bytes.equals (key->bytes);
	return CmObject::isEqual (other);
}

bool FEncryptionKey::load (FArchive& archive)
{
	// Trims the capacity to the loaded bytes; otherwise a loaded key could differ from an equal
	// one made by setBytes.
	return bytes.load (archive) && bytes.setCapacity (bytes.getFillSize ());
}

bool FEncryptionKey::store (FArchive& archive)
{
	return bytes.store (archive);
}

bool FEncryptionKey::setBytes (const void* data, int32 length)
{
	// The terminating zero is not counted: "abc" gives 3 bytes.
	if (length < 0)
		length = data ? (int32)std::strlen (static_cast<const char8*> (data)) : 0;
	if (!data)
		length = 0;
	// The capacity is always the length, so that equal bytes make equal keys
	// (buffers compare their whole capacity).
	if (!bytes.setCapacity ((uint32)length))
		return false;
	// put writes behind the bytes already there, so the fill size goes back to 0 first.
	bytes.setFillSize (0);
	return length == 0 || bytes.put (data, (uint32)length);
}

FEncryptionKey& FEncryptionKey::assign (const FEncryptionKey& other)
{
	// Assigning a key to itself would refill the very buffer being read.
	if (&other != this)
		setBytes (other.getBytes (), other.getLength ());
	return *this;
}

void FEncryptionKey::toHexString (String& out) const
{
	static const char8 digits[] = "0123456789abcdef";
	// Two digits per byte and a terminating zero.
	std::vector<char8> text ((size_t)getLength () * 2 + 1, 0);
	for (int32 i = 0; i < getLength (); i++)
	{
		text[(size_t)i * 2] = digits[getBytes ()[i] >> 4];
		text[(size_t)i * 2 + 1] = digits[getBytes ()[i] & 15];
	}
	out.assign (text.data ());
}

bool FEncryptionKey::fromHexString (const char16* digits, int32 count)
{
	if (!digits)
		return false;
	if (count < 0)
		count = ConstString (digits).length ();
	// The pairs are collected here first, so a bad one leaves the key as it was.
	std::vector<uint8> values;
	// Stops when no full pair is left: of 5 digits, the pairs at 0 and 2 are read.
	for (int32 i = 0; i + 1 < count; i += 2)
	{
		int32 high = keyHexValue (digits[i]);
		int32 low = keyHexValue (digits[i + 1]);
		if (high < 0 || low < 0)
			return false;
		values.push_back ((uint8)(high * 16 + low));
	}
	return setBytes (values.data (), (int32)values.size ());
}

bool FEncryptionKey::generate (int32 digits)
{
	if (digits <= 0)
		digits = 32;
	// Two digits stand for one byte, rounded down: 32 and 33 both give 16 bytes.
	std::vector<uint8> random ((size_t)digits / 2);
	if (!random.empty () && !sysRandomBytes (random.data (), random.size ()))
		return false;
	return setBytes (random.data (), (int32)random.size ());
}

//------------------------------------------------------------------------------------------------

FKeyRing::FKeyRing (const char16* ringName) : name (ringName && ringName[0] ? ringName : u"Keys")
{
	keys.ownership = CmContainer::kOwns;
}

FEncryptionKey* FKeyRing::findKey (const char8* keyName) const
{
	if (!keyName)
		return nullptr;
	// Lookup goes by equality, so a temporary string with the same text finds the entry.
	CmString key (keyName);
	return FCast<FEncryptionKey> (keys.valueForKey (&key));
}

void FKeyRing::setKey (const char8* keyName, const FEncryptionKey& key)
{
	if (!keyName)
		return;
	CmString probe (keyName);
	keys.remove (&probe);
	auto* storedName = new CmString (keyName);
	auto* storedKey = key.clone ();
	// When put fails, the dictionary has not taken over the two new objects, and their references
	// are given back here.
	if (!keys.put (storedName, storedKey))
	{
		storedName->release ();
		storedKey->release ();
	}
}

int32 FKeyRing::loadFolder (const FPath& folder)
{
	FNFileSystem& files = FNFileSystem::instance ();
	FFileIterator* iterator = files.newIterator (folder, 0);
	if (!iterator)
		return count ();
	const FFileType& keyType = FEncryptionKey::keyFileType ();
	while (FPath* path = iterator->next ())
	{
		if (!path->isFile () || !path->getFileType ().matches (keyType))
			continue;
		int64 size = files.getFileSize (*path);
		// Checked before opening, so a file too large is skipped as a whole instead of being cut
		// to the buffer's size.
		if (size <= 0 || size > FEncryptionKey::kMaxKeyFileSize)
			continue;
		FStream* stream = files.openStream (*path, kStreamRead, nullptr);
		if (!stream)
			continue;
		uint8 data[FEncryptionKey::kMaxKeyFileSize];
		int64 read = stream->readRaw (data, FEncryptionKey::kMaxKeyFileSize);
		files.closeStream (stream);
		if (read <= 0)
			continue;
		String keyName;
		path->getNameWithoutExtension (keyName, false);
		keyName.toMultiByte (65001);
		// The number of bytes actually read sets the key's length.
		setKey (keyName.text8 (), FEncryptionKey (data, (int32)read));
	}
	iterator->release ();
	return count ();
}
