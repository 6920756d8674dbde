// CmVariant::applyToValue lives with the values it sets: the object library
// does not know the user interface, so only programs that link the
// user-interface library can call it.
#include "objects/cmvariant.h"

#include "core/fstring.h"
#include "values/ufloatvalue.h"

#include <algorithm>
#include <cmath>

namespace {

// Integer values hold 32 bits: larger numbers become the nearest end.
int32 toInt32 (double x)
{
	if (std::isnan (x))
		return 0;
	return (int32)std::clamp (x, (double)INT32_MIN, (double)INT32_MAX);
}

} // namespace

void CmVariant::applyToValue (UValue* value) const
{
	if (!value)
		return;
	switch (kind ())
	{
	case kInteger: value->setValue ((int32)std::clamp<int64> (toInt64 (), INT32_MIN, INT32_MAX)); break;
	case kFloat:
		if (auto* floating = FCast<UFloatValue> (value))
			floating->setFloat ((float)toDouble ());
		else
			value->setValue (toInt32 (toDouble ()));
		break;
	default:
	{
		String text;
		toString (text);
		text.toWideString ();
		value->fromString (text.text16 ());
		break;
	}
	}
}
