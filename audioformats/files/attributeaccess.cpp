#include "audioformats/files/attributeaccess.h"

#include "core/textcodec.h"
#include "audioformats/media/mediaattributes.h"

#include <vector>

namespace attrs {

namespace {

struct Value
{
	FVariant v;
	~Value () { v.clear (); }
};

} // namespace

bool getInt (Dovrel::IAttributes* set, const char8* key, int64& out)
{
	Value value;
	if (!set || set->get (key, &value.v) != 0 || value.v.kind () != FVariant::kInteger)
		return false;
	out = value.v.intValue;
	return true;
}

bool getFloat (Dovrel::IAttributes* set, const char8* key, double& out)
{
	Value value;
	if (!set || set->get (key, &value.v) != 0 || value.v.kind () != FVariant::kFloat)
		return false;
	out = value.v.floatValue;
	return true;
}

bool getText (Dovrel::IAttributes* set, const char8* key, String& out)
{
	Value value;
	if (!set || set->get (key, &value.v) != 0)
		return false;
	if (value.v.kind () == FVariant::kString8)
		out.assign (value.v.string8 ? value.v.string8 : "");
	else if (value.v.kind () == FVariant::kString16)
		out.assign (value.v.string16 ? value.v.string16 : u"");
	else
		return false;
	return true;
}

int32 flagsOf (Dovrel::IAttributes* set, const char8* key)
{
	int32 flags = 0;
	if (set && set->getFlags (key, &flags) != 0)
		flags = 0;
	return flags;
}

FUnknown* getObject (Dovrel::IAttributes* set, const char8* key)
{
	Value value;
	if (!set || set->get (key, &value.v) != 0 || value.v.kind () != FVariant::kObject)
		return nullptr;
	// The set keeps its own reference; the copy's goes with the variant.
	return value.v.object;
}

void setInt (Dovrel::IAttributes* set, const char8* key, int64 value, int32 flags)
{
	if (set)
		set->set (key, FVariant (value), flags);
}

void setFloat (Dovrel::IAttributes* set, const char8* key, double value, int32 flags)
{
	if (set)
		set->set (key, FVariant (value), flags);
}

void setText16 (Dovrel::IAttributes* set, const char8* key, const String& text, int32 flags)
{
	if (!set)
		return;
	String wide (text);
	wide.toWideString (kCodePageUTF8);
	set->set (key, FVariant (wide.text16 () ? wide.text16 () : u""), flags);
}

void setObject (Dovrel::IAttributes* set, const char8* key, FUnknown* object, int32 flags)
{
	if (set)
		set->set (key, FVariant (object, true), flags);
	else if (object)
		object->release ();
}

bool toUtf8 (const String& text, String& out)
{
	if (!text.isWide ())
	{
		// 8-bit texts of the attributes are UTF-8 already.
		out.assign (text.text8 () ? text.text8 () : "");
		return true;
	}
	const char16* units = text.text16 ();
	int32 n = text.length ();
	if (n == 0 || !units)
	{
		out.assign ("");
		return true;
	}
	std::vector<char8> bytes (size_t (maxEncodedSize (kTextEncodingUTF8, n)) + 1);
	int32 written = encodeText (kTextEncodingUTF8, units, n, bytes.data (), int32 (bytes.size ()), 0);
	if (written < 0)
	{
		written = encodeText (defaultMultiByteEncoding (), units, n, bytes.data (), int32 (bytes.size ()), 0);
		if (written < 0)
			return false;
	}
	out.assign (bytes.data (), written, false);
	return true;
}

void fromUtf8 (const char8* bytes, int32 length, String& out)
{
	if (!bytes || length <= 0)
	{
		out.assign (u"");
		return;
	}
	std::vector<char16> units (size_t (length) + 1);
	int32 n = decodeText (kTextEncodingUTF8, bytes, length, units.data (), length + 1);
	if (n < 0)
	{
		for (int32 i = 0; i < length; i++)
			units[size_t (i)] = char16 (uint8 (bytes[i]));
		n = length;
	}
	out.assign (units.data (), n, false);
}

int64 intOr (Dovrel::IAttributes* set, const char8* key, int64 fallback)
{
	int64 value = fallback;
	getInt (set, key, value);
	return value;
}

double floatOr (Dovrel::IAttributes* set, const char8* key, double fallback)
{
	double value = fallback;
	getFloat (set, key, value);
	return value;
}

} // namespace attrs
