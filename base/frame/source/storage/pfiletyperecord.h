// The fixed 76-byte file-type record that plug-ins and filters hand over:
// a four-character kind, an 8-byte extension and a 64-byte description.
#pragma once

#include "core/ftypes.h"

class FFileType;

struct PFileTypeSpec
{
	int32 kind = 0;           ///< four-character type code
	char8 extension[8] = {};  ///< NUL-terminated
	char8 description[64] = {}; ///< NUL-terminated

	PFileTypeSpec () = default;
	/** Copies at most 7 bytes of the extension and 63 of the description; a
	 * null text leaves an empty one. */
	PFileTypeSpec (int32 kind, const char8* extension, const char8* description);

	/** kind as type code, the extension (lower case) as short extension, the
	 * description; the other fields empty. */
	void toFileType (FFileType& type) const;
};

static_assert (sizeof (PFileTypeSpec) == 76);
