#include "objects/cmstring.h"

#include "objects/archivestring.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

// Created empty (16-bit). Spelled out: the object has several FUnknown faces,
// and the registry's FUnknown is the object's own.
MetaClass CmString::metaClass (
    "CmString", [] () -> FUnknown* { return static_cast<FObject*> (new CmString); }, nullptr, &CmObject::metaClass,
    0);

tresult CmString::queryInterface (const TUID _iid, void** obj)
{
	if (IStringResult::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStringResult*> (this);
		return kResultOk;
	}
	if (IString::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IString*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool CmString::isEqual (const CmObject* other) const
{
	if (const auto* text = FCast<CmString> (other))
		return ConstString::compare (*text) == 0;
	return CmObject::isEqual (other);
}

int32 CmString::compare (const CmObject* other) const
{
	if (const auto* text = FCast<CmString> (other))
		return ConstString::compare (*text);
	return CmObject::compare (other);
}

uint32 CmString::hash (uint32 size) const
{
	if (size == 0 || ConstString::isEmpty ())
		return 0;
	if (ConstString::isWide ())
		return hashText16 (static_cast<const char16*> (rawBuffer ()), size);
	return hashText8 (static_cast<const char8*> (rawBuffer ()), size);
}

bool CmString::store (FArchive& archive)
{
	return writeStringToArchive (*this, archive);
}

bool CmString::load (FArchive& archive)
{
	return readStringFromArchive (*this, archive);
}

namespace {

constexpr const char8* kTextAttribute = "s";

} // namespace

bool CmString::storeAttributes (FAttributes& attributes)
{
	attributes.setString (kTextAttribute, *this, false);
	return true;
}

bool CmString::loadAttributes (FAttributes& attributes)
{
	// The attribute codecs do not read an empty text back, so a set without
	// "s" is an empty string (refusing it would drop empty strings from every
	// stored list); a value of another kind is refused.
	if (!attributes.hasAttribute (kTextAttribute))
	{
		String::assign (static_cast<const char16*> (nullptr));
		return true;
	}
	return attributes.getString (kTextAttribute, *this);
}

namespace {

// Hands a piece to the container, which owns it; an empty or refused piece is released.
void addPiece (CmContainer& container, CmString* piece, bool keepEmpty)
{
	if ((piece->ConstString::isEmpty () && !keepEmpty) || !container.add (piece))
		piece->release ();
}

template <class Char>
int32 splitInto (const Char* text, CmContainer& container, Char separator, bool trim, bool skipEmptyLast)
{
	String rest (text);
	container.ownership = CmContainer::kOwns;
	for (int32 at; (at = rest.findChar (0, separator)) >= 0;)
	{
		auto* piece = new CmString (rest, at);
		if (trim)
			piece->trim (0);
		addPiece (container, piece, false);
		rest.remove (0, at + 1);
	}
	if (trim)
		rest.trim (0);
	addPiece (container, new CmString (rest), !skipEmptyLast);
	return container.size ();
}

} // namespace

int32 splitText16Into (const char16* text, CmContainer& container, char16 separator, bool trim, bool skipEmptyLast)
{
	return splitInto (text, container, separator, trim, skipEmptyLast);
}

int32 splitText8Into (const char8* text, CmContainer& container, char8 separator, bool trim, bool skipEmptyLast)
{
	return splitInto (text, container, separator, trim, skipEmptyLast);
}
