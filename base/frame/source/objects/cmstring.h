// CmString: text as an archivable object, handed out through IStringResult and
// IString. Stored in the archive string format (objects/archivestring.h).
#pragma once

#include "core/fstring.h"
#include "core/istring.h"
#include "core/istringresult.h"
#include "objects/cmobject.h"

class CmContainer;

/** An FString with identity: it compares, sorts and hashes by its text
 * (case-sensitive, mixed widths allowed). No lock: one thread at a time (the
 * width accessors convert in place). Not for the audio thread. */
class CmString : public CmObject, public FString, public IStringResult, public IString
{
public:
	DECLARE_CMCLASS (CmString, CmObject)

	/** Empty 16-bit text. */
	CmString () = default;
	/** A copy of count characters of the text (all for -1), in its width. */
	CmString (const ConstString& text, int32 count = -1) : FString (text, count) {}
	CmString (const char16* text, int32 count = -1, bool isTerminated = true) : FString (text, count, isTerminated) {}
	CmString (const char8* text, int32 count = -1, bool isTerminated = true) : FString (text, count, isTerminated) {}
	/** The text of a tagged value. */
	explicit CmString (const FVariant& value) : FString (value) {}
	CmString (const CmString& other) : CmObject (other), FString (other), IStringResult (), IString () {}
	CmString& operator= (const CmString& other)
	{
		assign (other);
		return *this;
	}
	using String::operator=;

	// FUnknown, for every face: the whole object is counted once.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Same text when other is a CmString (case-sensitive); identity otherwise. */
	bool isEqual (const CmObject* other) const override;
	/** Order of the texts when other is a CmString; address order otherwise. */
	int32 compare (const CmObject* other) const override;
	using ConstString::compare;
	/** Hash of the text in its width, below size (0 for an empty text). */
	uint32 hash (uint32 size) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The text under "s" in its width, kept by pointer (not copied): the
	 * text must stay unchanged while the attribute set is used. True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** The text from "s" in the stored width; empty when absent (the codecs
	 * drop empty texts); false when "s" holds no text. */
	bool loadAttributes (FAttributes& attributes) override;

	// IStringResult
	void assignText (const char* text) override { String::assign (text); }
	// IString
	void assignText8 (const char8* text) override { String::assign (text); }
	void assignText16 (const char16* text) override { String::assign (text); }
	// The const forms of String stay visible beside the interface's.
	using String::text8;
	using String::text16;
	const char8* text8 () override { return String::text8 (); }
	const char16* text16 () override { return String::text16 (); }
	void adoptBuffer (void* buffer, bool wide) override { String::adoptBuffer (buffer, wide); }
	bool isWide () override { return ConstString::isWide (); }
};

/** Splits text at every separator into new CmStrings added to container, which
 * is made owning. With trim, white space is removed at both ends of each
 * piece. Empty pieces are dropped, except the last when skipEmptyLast is
 * false. Answers the container's size afterwards. */
int32 splitText16Into (const char16* text, CmContainer& container, char16 separator, bool trim, bool skipEmptyLast);
int32 splitText8Into (const char8* text, CmContainer& container, char8 separator, bool trim, bool skipEmptyLast);
