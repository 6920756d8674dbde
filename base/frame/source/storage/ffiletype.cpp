/*
 * Describes a kind of file by several names at once and converts that description to and from
 * archives, attributes and a fixed-size record. The setters lower-case extensions, MIME type and
 * identifier, which lets matches compare texts directly and still ignore the case they were given
 * in. Two process-wide lists hold the known types and the content detectors; lookups walk them in
 * registration order and the first hit wins. They have no lock, so registration must be finished
 * before other threads search.
 */
#include "storage/ffiletype.h"

#include "core/textcodec.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <cstring>
#include <vector>

DEFINE_FCLASS (FFileType, &CmObject::metaClass, 0);

FFileType::FFileType (const char16* description, const char16* typeCode, const char16* shortExtension,
                      const char16* longExtension, const char16* mimeType, const char16* typeIdentifier)
: typeCode (packTypeCode (typeCode))
{
	setShortExtension (shortExtension);
	setLongExtension (longExtension);
	setMimeType (mimeType);
	setTypeIdentifier (typeIdentifier);
	setDescription (description);
}

// Copies the fields directly, since the other object's texts have already been through the
// setters.
FFileType::FFileType (const FFileType& other)
: CmObject (other),
  typeCode (other.typeCode),
  shortExtension (other.shortExtension),
  longExtension (other.longExtension),
  mimeType (other.mimeType),
  typeIdentifier (other.typeIdentifier),
  description (other.description)
{
}

// Places the low byte of each character from the top down: "ab" gives 0x61 << 24 | 0x62 << 16,
// which is 0x61620000. Once the terminator is met, ended keeps the loop from reading beyond it and
// the remaining bytes are 0. A fifth character is ignored.
uint32 FFileType::packTypeCode (const char16* text)
{
	uint32 code = 0;
	bool ended = !text;
	for (int i = 0; i < 4; i++)
	{
		if (!ended && text[i] == 0)
			ended = true;
		const uint32 byte = ended ? 0 : (text[i] & 0xFF);
		code |= byte << (24 - 8 * i);
	}
	return code;
}

void FFileType::setLower (FString& field, const char16* text)
{
	field.assign (text);
	field.toLower ();
}

void FFileType::setDescription (const char16* text)
{
	description.assign (text);
}

void FFileType::clear ()
{
	typeCode = 0;
	// The cast selects the overload for 16-bit text; a null text leaves the field empty.
	shortExtension.assign (static_cast<const char16*> (nullptr));
	longExtension.assign (static_cast<const char16*> (nullptr));
	mimeType.assign (static_cast<const char16*> (nullptr));
	typeIdentifier.assign (static_cast<const char16*> (nullptr));
	description.assign (static_cast<const char16*> (nullptr));
}

FFileType& FFileType::assign (const FFileType& other)
{
	if (&other != this)
	{
		typeCode = other.typeCode;
		shortExtension.assign (other.shortExtension);
		longExtension.assign (other.longExtension);
		mimeType.assign (other.mimeType);
		typeIdentifier.assign (other.typeIdentifier);
		description.assign (other.description);
	}
	return *this;
}

// The description does not count: a type that has nothing else is not set, and matches ignores it
// as well.
bool FFileType::isSet () const
{
	return typeCode != 0 || !shortExtension.isEmpty () || !longExtension.isEmpty () || !mimeType.isEmpty () ||
	       !typeIdentifier.isEmpty ();
}

namespace {

bool sameText (const FString& a, const FString& b)
{
	// Two empty fields must not agree, or any two types lacking a MIME type would match.
	return !a.isEmpty () && !b.isEmpty () && a.compare (b) == 0;
}

} // namespace

// One shared field is enough even when the others differ. The relation does not carry over: A and
// B may share a MIME type and B and C an extension while A and C share nothing. Since isEqual uses
// it, equal objects here are not interchangeable.
bool FFileType::matches (const FFileType& other) const
{
	return sameText (typeIdentifier, other.typeIdentifier) || sameText (shortExtension, other.shortExtension) ||
	       (typeCode != 0 && typeCode == other.typeCode) || sameText (longExtension, other.longExtension) ||
	       sameText (mimeType, other.mimeType);
}

bool FFileType::isEqual (const CmObject* other) const
{
	const auto* type = FCast<FFileType> (other);
	return type && matches (*type);
}

bool FFileType::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// Every write is attempted; a text the format cannot hold fails the store.
	bool ok = stream->writeInt32 (static_cast<int32> (typeCode));
	// The write stands to the left of && so that it runs even when ok is already false. The order
	// of the fields must stay the one load reads.
	ok = writeStringToArchive (shortExtension, archive) && ok;
	ok = writeStringToArchive (longExtension, archive) && ok;
	ok = writeStringToArchive (description, archive) && ok;
	return ok;
}

bool FFileType::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 code = 0;
	if (!stream->readInt32 (code))
		return false;
	// Everything is read into locals first, so a failed read leaves the object as it was.
	String shortText, longText, descriptionText;
	if (!readStringFromArchive (shortText, archive) || !readStringFromArchive (longText, archive) ||
	    !readStringFromArchive (descriptionText, archive))
		return false;
	typeCode = static_cast<uint32> (code);
	setShortExtension (shortText.text16 ());
	setLongExtension (longText.text16 ());
	description.assign (descriptionText);
	// The archive does not carry these two; values left from before could make the loaded type
	// match the wrong files.
	mimeType.assign (static_cast<const char16*> (nullptr));
	typeIdentifier.assign (static_cast<const char16*> (nullptr));
	return true;
}

namespace {

// N is deduced from the array, so the limit follows the record's field. The last byte is set to 0
// in any case, which leaves at most N - 1 bytes of text. An empty text leaves the other bytes
// alone.
template <size_t N> void encodeField (char8 (&field)[N], const FString& text)
{
	if (!text.isEmpty ())
		wideToMultiByte (field, text.text16 (), static_cast<int32> (N), kCodePageDefault);
	field[N - 1] = 0;
}

// The field's text as 16-bit; a field without a terminator ends at its end.
template <size_t N> String decodeField (const char8 (&field)[N])
{
	// The extra zero byte ends the text even when all N bytes of the field are used.
	char8 terminated[N + 1] = {};
	std::memcpy (terminated, field, N);
	String text (terminated);
	text.toWideString ();
	return text;
}

} // namespace

void FFileType::toFileTypeInfo (FileTypeInfo& info) const
{
	// Needed because encodeField writes only the last byte for an empty text.
	std::memset (&info, 0, sizeof (FileTypeInfo));
	info.typeCode = typeCode;
	encodeField (info.shortExtension, shortExtension);
	encodeField (info.description, description);
}

void FFileType::fromFileTypeInfo (const FileTypeInfo& info)
{
	clear ();
	typeCode = info.typeCode;
	// The temporary String lives until the end of the statement, so its text pointer is valid
	// during the call.
	setShortExtension (decodeField (info.shortExtension).text16 ());
	setDescription (decodeField (info.description).text16 ());
}

namespace {

// These names are the stored form; after a change, attributes already saved under them would no
// longer be found.
constexpr const char8* kTypeCodeAttribute = "MacType";
constexpr const char8* kShortExtensionAttribute = "DosType";
constexpr const char8* kLongExtensionAttribute = "UnixType";
constexpr const char8* kDescriptionAttribute = "Name";

void storeText (FAttributes& attributes, const char8* name, const FString& text)
{
	if (!text.isEmpty ())
		attributes.setString (name, text, true);
}

} // namespace

bool FFileType::storeAttributes (FAttributes& attributes)
{
	if (typeCode != 0)
		attributes.setInt (kTypeCodeAttribute, typeCode);
	storeText (attributes, kShortExtensionAttribute, shortExtension);
	storeText (attributes, kLongExtensionAttribute, longExtension);
	storeText (attributes, kDescriptionAttribute, description);
	return true;
}

// Because storing leaves out empty fields, loading into a used object can mix old and new values.
// Call clear first when an exact copy is wanted.
bool FFileType::loadAttributes (FAttributes& attributes)
{
	int32 code = 0;
	if (attributes.getInt32 (kTypeCodeAttribute, code))
		typeCode = static_cast<uint32> (code);
	String text;
	if (attributes.getString (kShortExtensionAttribute, text))
		setShortExtension (text.text16 ());
	if (attributes.getString (kLongExtensionAttribute, text))
		setLongExtension (text.text16 ());
	if (attributes.getString (kDescriptionAttribute, text))
		description.assign (text);
	return true;
}

// Registries

namespace {

// The list is created on first use, so a type may register during static initialisation whatever
// order the source files are initialised in.
std::vector<FFileType*>& knownTypes ()
{
	static std::vector<FFileType*> types;
	return types;
}

std::vector<FFileType::ContentDetector>& contentDetectors ()
{
	static std::vector<FFileType::ContentDetector> detectors;
	return detectors;
}

} // namespace

// Only the pointer is kept: the type must outlive every lookup. Null is ignored, and a type
// registered twice is listed twice.
void FFileType::registerFileType (FFileType* type)
{
	if (type)
		knownTypes ().push_back (type);
}

void FFileType::registerContentDetector (ContentDetector detector)
{
	if (detector)
		contentDetectors ().push_back (detector);
}

FFileType* FFileType::findByExtension (const char16* extension)
{
	// The probe has no type code or identifier, so only the three texts can match. A null or empty
	// extension leaves it empty, and it matches nothing.
	FFileType probe;
	probe.setShortExtension (extension);
	probe.setLongExtension (extension);
	probe.setMimeType (extension);
	for (FFileType* type : knownTypes ())
		if (type->matches (probe))
			return type;
	return nullptr;
}

FFileType* FFileType::detectFromContent (FStream* stream)
{
	if (!stream)
		return nullptr;
	uint8 bytes[1024];
	std::memset (bytes, 0, sizeof (bytes));
	const int64 position = stream->tell ();
	const int64 got = stream->readRaw (bytes, sizeof (bytes));
	// Put back before the result is looked at, so the position is restored after a failed read as
	// well.
	stream->seek (position, IBStream::kSeekSet);
	if (got < 1)
		return nullptr;
	for (ContentDetector detector : contentDetectors ())
		if (FFileType* type = detector (bytes, static_cast<int32> (got)))
			return type;
	return nullptr;
}

// Built once on the first call and shared by all callers.
const FFileType& FFileType::textFileType ()
{
	static const FFileType type (u"Text File", u"TEXT", u"txt", u"txt", u"text/plain", nullptr);
	return type;
}
