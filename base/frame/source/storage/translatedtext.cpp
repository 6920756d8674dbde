/*
 * Null input gives an empty text; any other pointer comes back unchanged.
 */
#include "storage/translatedtext.h"

const char16* translatedText (const char16* english)
{
	return english ? english : u"";
}
