#include "storage/pfiletyperecord.h"

#include "core/fstring.h"
#include "storage/ffiletype.h"

#include <cstring>

namespace {

void copyField (char8* field, int32 size, const char8* text)
{
	std::memset (field, 0, size_t (size));
	if (text)
		std::strncpy (field, text, size_t (size - 1));
}

// A field read from outside need not end in a NUL: never read past it.
String fieldText (const char8* field, int32 size)
{
	String text;
	text.assign (field, int32 (strnlen (field, size_t (size))));
	return text;
}

} // namespace

PFileTypeSpec::PFileTypeSpec (int32 kind, const char8* extensionText, const char8* descriptionText) : kind (kind)
{
	copyField (extension, sizeof (extension), extensionText);
	copyField (description, sizeof (description), descriptionText);
}

void PFileTypeSpec::toFileType (FFileType& type) const
{
	type.clear ();
	type.setTypeCode (uint32 (kind));
	type.setShortExtension (fieldText (extension, sizeof (extension)).text16 ());
	type.setDescription (fieldText (description, sizeof (description)).text16 ());
}
