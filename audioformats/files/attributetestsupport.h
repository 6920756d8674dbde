// Test support: a text attribute of a media attribute set as UTF-8, for
// expectations that read as plain literals.
#pragma once

#include "audioformats/files/attributeaccess.h"
#include "core/fstring.h"
#include "audioformats/media/mediaattributes.h"

#include <string>

namespace audiotest {

/** The text under the key as UTF-8, or "<absent>". */
inline std::string attributeText (Dovrel::PAttributes& set, const char8* key)
{
	String text, utf8;
	if (!attrs::getText (&set, key, text))
		return "<absent>";
	attrs::toUtf8 (text, utf8);
	return utf8.text8 () ? utf8.text8 () : "";
}

} // namespace audiotest
