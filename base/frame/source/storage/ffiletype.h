// FFileType: what kind of file something is, in every vocabulary (description,
// four-character type code, short and long extension, MIME type, type
// identifier), with the process-wide registries of known types and of content
// detectors.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class FStream;
struct FileTypeInfo;

/** A kind of file. The extensions, MIME type and type identifier are kept in
 * lower case; the description as given. A plain value with a reference count;
 * one thread at a time. */
class FFileType : public CmObject
{
public:
	DECLARE_CMCLASS (FFileType, CmObject)

	/** A content detector: the first bytes of a file (up to 1024) and their
	 * count in; a registered type, or null when it does not recognise them. */
	using ContentDetector = FFileType* (*) (const uint8* bytes, int32 count);

	FFileType () = default;
	/** Each text may be null. The type code is packed from the low bytes of
	 * the first four characters of typeCode, the first into bits 24-31. */
	FFileType (const char16* description, const char16* typeCode, const char16* shortExtension,
	           const char16* longExtension, const char16* mimeType = nullptr, const char16* typeIdentifier = nullptr);
	explicit FFileType (uint32 typeCode) : typeCode (typeCode) {}
	FFileType (const FFileType& other);
	FFileType& operator= (const FFileType& other) { return assign (other); }

	/** Packs up to four characters into a type code ("TEXT" is 0x54455854). */
	static uint32 packTypeCode (const char16* text);

	uint32 getTypeCode () const { return typeCode; }
	const FString& getShortExtension () const { return shortExtension; }
	const FString& getLongExtension () const { return longExtension; }
	const FString& getMimeType () const { return mimeType; }
	const FString& getTypeIdentifier () const { return typeIdentifier; }
	const FString& getDescription () const { return description; }

	void setTypeCode (uint32 code) { typeCode = code; }
	void setShortExtension (const char16* text) { setLower (shortExtension, text); }
	void setLongExtension (const char16* text) { setLower (longExtension, text); }
	void setMimeType (const char16* text) { setLower (mimeType, text); }
	void setTypeIdentifier (const char16* text) { setLower (typeIdentifier, text); }
	void setDescription (const char16* text);

	/** Type code 0, all texts empty. */
	void clear ();
	FFileType& assign (const FFileType& other);
	/** True when any lower-case text is set or the type code is not 0. */
	bool isSet () const;
	/** True when the two agree on a field both of them have: type identifier,
	 * short extension, type code, long extension or MIME type, in that order.
	 * An empty type matches nothing. */
	bool matches (const FFileType& other) const;

	// CmObject
	bool isEqual (const CmObject* other) const override;
	/** Archive form: int32 type code, short extension, long extension and
	 * description as archive strings (MIME type and type identifier are not
	 * stored). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** Attribute form: "MacType" (integer, only when not 0), "DosType",
	 * "UnixType" and "Name" (the description; texts only when not empty). The
	 * MIME type and type identifier are not stored. True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Reads those four, each only when present (absent ones keep their
	 * value); the extensions are lower-cased. True. */
	bool loadAttributes (FAttributes& attributes) override;

	/** The record paths hand across their interface: type code, short
	 * extension (at most 7 bytes) and description (at most 63 bytes) as 8-bit
	 * text in the system encoding. */
	void toFileTypeInfo (FileTypeInfo& info) const;
	/** Becomes the record's type code, short extension (lower-cased) and
	 * description; the long extension, MIME type and type identifier are
	 * cleared. Texts without a terminator end at the field's end. */
	void fromFileTypeInfo (const FileTypeInfo& info);

	// Registries: filled during start-up on the main thread, read afterwards
	// from any thread without a lock. Entries are borrowed.
	static void registerFileType (FFileType* type);
	static void registerContentDetector (ContentDetector detector);
	/** The first registered type matching a probe whose short and long
	 * extension and MIME type are all the (lower-cased) text; null when none. */
	static FFileType* findByExtension (const char16* extension);
	/** Offers the next up to 1024 bytes of the stream to the detectors in
	 * registration order; the position is put back. Null when nothing could
	 * be read or no detector answers. */
	static FFileType* detectFromContent (FStream* stream);
	/** "Text File", "TEXT", "txt", "txt", "text/plain". */
	static const FFileType& textFileType ();

private:
	static void setLower (FString& field, const char16* text);

	uint32 typeCode = 0;
	FString shortExtension;
	FString longExtension;
	FString mimeType;
	FString typeIdentifier;
	FString description;
};
