#include "core/platformstring.h"

#include "core/textcodec.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char16 kNoUnits[1] = {0};

TextEncoding encodingOrUtf16 (uint32 encoding)
{
	return encoding == kTextEncodingDefault ? kTextEncodingUTF16 : (TextEncoding)encoding;
}

} // namespace

PlatformString::~PlatformString ()
{
	std::free (data);
}

void PlatformString::release ()
{
	if (refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
		delete this;
}

const char16* PlatformString::units () const
{
	return data ? data : kNoUnits;
}

bool PlatformString::grow (int32 extra)
{
	if (extra < 0 || count > 0x3FFFFFFF - extra)
		return false;
	char16* bigger = (char16*)std::realloc (data, ((size_t)count + (size_t)extra + 1) * sizeof (char16));
	if (!bigger)
		return false;
	data = bigger;
	return true;
}

PlatformString* PlatformString::createWithUnits (const char16* units, int32 unitCount)
{
	PlatformString* s = new (std::nothrow) PlatformString (false);
	if (!s)
		return nullptr;
	if (units && unitCount > 0)
	{
		if (!s->grow (unitCount))
		{
			s->release ();
			return nullptr;
		}
		std::memcpy (s->data, units, (size_t)unitCount * sizeof (char16));
		s->count = unitCount;
		s->data[unitCount] = 0;
	}
	return s;
}

PlatformString* PlatformString::createWithBytes (const char8* bytes, int32 byteCount, uint32 encoding)
{
	PlatformString* s = new (std::nothrow) PlatformString (true);
	if (!s)
		return nullptr;
	if (byteCount < 0)
		byteCount = bytes ? (int32)std::strlen (bytes) : 0;
	if (bytes && byteCount > 0)
	{
		if (!s->grow (byteCount))
		{
			s->release ();
			return nullptr;
		}
		int32 n = decodeText (encodingOrUtf16 (encoding), bytes, byteCount, s->data, byteCount);
		if (n < 0)
		{
			s->release ();
			return nullptr;
		}
		s->count = n;
		s->data[n] = 0;
	}
	s->mutableString = false;
	return s;
}

PlatformString* PlatformString::createMutable ()
{
	return new (std::nothrow) PlatformString (true);
}

bool PlatformString::appendUnits (const char16* units, int32 unitCount)
{
	if (!mutableString || unitCount < 0 || (unitCount > 0 && !units))
		return false;
	if (unitCount == 0)
		return true;
	if (!grow (unitCount))
		return false;
	std::memcpy (data + count, units, (size_t)unitCount * sizeof (char16));
	count += unitCount;
	data[count] = 0;
	return true;
}

bool PlatformString::appendText (const char8* text, uint32 encoding)
{
	if (!mutableString)
		return false;
	int32 n = text ? (int32)std::strlen (text) : 0;
	if (n == 0)
		return true;
	if (!grow (n))
		return false;
	TextEncoding e = encoding == kTextEncodingDefault ? kTextEncodingASCII : (TextEncoding)encoding;
	int32 decoded = decodeText (e, text, n, data + count, n);
	if (decoded < 0)
	{
		data[count] = 0;
		return false;
	}
	count += decoded;
	data[count] = 0;
	return true;
}

int32 PlatformString::getBytes (uint32 encoding, char8 substitute, char8* out, int32 capacity) const
{
	return encodeText (encodingOrUtf16 (encoding), units (), count, out, capacity, substitute);
}

int32 PlatformString::maximumSizeForEncoding (int32 length, uint32 encoding)
{
	return maxEncodedSize (encodingOrUtf16 (encoding), length);
}

bool PlatformString::normalize (int32 form)
{
	if (!mutableString)
		return false;
	if (count == 0)
		return form >= 0 && form <= 3;
	int32 needed = PlatformText::normalize (form, data, count, nullptr, 0);
	if (needed < 0)
		return false;
	char16* result = (char16*)std::malloc (((size_t)needed + 1) * sizeof (char16));
	if (!result)
		return false;
	if (PlatformText::normalize (form, data, count, result, needed) != needed)
	{
		std::free (result);
		return false;
	}
	result[needed] = 0;
	std::free (data);
	data = result;
	count = needed;
	return true;
}
