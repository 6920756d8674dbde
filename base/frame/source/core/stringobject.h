// StringObject: a reference-counted String with the faces IStringResult and
// IString, passed to callees that hand text back. Starts with a count of 1
// and an empty 16-bit text. The count is atomic; the text is for one thread
// at a time.
#pragma once

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/istring.h"
#include "core/istringresult.h"

class StringObject : public FObject, public String, public IStringResult, public IString
{
public:
	DECLARE_FCLASS (StringObject, FObject)

	StringObject () = default;
	explicit StringObject (const ConstString& text) : String (text) {}

	// FUnknown, for every face: the whole object is counted once.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IStringResult
	void assignText (const char* text) override;
	// IString
	void assignText8 (const char8* text) override;
	void assignText16 (const char16* text) override;
	// The const forms of String stay visible beside the interface's.
	using String::text8;
	using String::text16;
	const char8* text8 () override { return String::text8 (); }
	const char16* text16 () override { return String::text16 (); }
	void adoptBuffer (void* buffer, bool wide) override { String::adoptBuffer (buffer, wide); }
	bool isWide () override { return ConstString::isWide (); }

	using String::operator=;
};
