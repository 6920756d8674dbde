#include "core/fvariant.h"

#include "core/funknown.h"

#include <cstdlib>
#include <cstring>

namespace {

void copyFrom (FVariant& to, const FVariant& from)
{
	to.type = from.type;
	to.intValue = from.intValue;
	switch (from.kind ())
	{
	case FVariant::kString8:
		if (from.string8)
		{
			size_t bytes = std::strlen (from.string8) + 1;
			char8* copy = (char8*)std::malloc (bytes);
			if (copy)
				std::memcpy (copy, from.string8, bytes);
			to.string8 = copy;
			to.type = FVariant::kString8 | FVariant::kOwner;
		}
		break;
	case FVariant::kString16:
		if (from.string16)
		{
			size_t units = 0;
			while (from.string16[units])
				units++;
			char16* copy = (char16*)std::malloc ((units + 1) * sizeof (char16));
			if (copy)
			{
				std::memcpy (copy, from.string16, units * sizeof (char16));
				copy[units] = 0;
			}
			to.string16 = copy;
			to.type = FVariant::kString16 | FVariant::kOwner;
		}
		break;
	case FVariant::kObject:
		if (from.object)
		{
			from.object->addRef ();
			to.type = FVariant::kObject | FVariant::kOwner;
		}
		break;
	default: break;
	}
}

} // namespace

FVariant::FVariant (const FVariant& other) : intValue (0)
{
	copyFrom (*this, other);
}

FVariant& FVariant::operator= (const FVariant& other)
{
	if (this == &other)
		return *this;
	// Copy first: the other may borrow the very text this value owns.
	FVariant copy (other);
	clear ();
	type = copy.type;
	intValue = copy.intValue;
	return *this;
}

void FVariant::clear ()
{
	if (isOwner ())
	{
		switch (kind ())
		{
		case kString8: std::free (const_cast<char8*> (string8)); break;
		case kString16: std::free (const_cast<char16*> (string16)); break;
		case kObject:
			if (object)
				object->release ();
			break;
		default: break;
		}
	}
	type = kEmpty;
	intValue = 0;
}
