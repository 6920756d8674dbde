// Test helper: file paths of the foundation from UTF-8 texts and back.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <string>

namespace vdtest {

/** A path object of a UTF-8 path text. */
inline FNPath utf8Path (const std::string& text, int16 kind = FPath::kFile)
{
	String wide (text.c_str ());
	wide.toWideString (65001);
	return FNPath (wide.text16 (), kind);
}

/** The same, counted, for calls that keep the path. */
inline IPtr<FNPath> newUtf8Path (const std::string& text, int16 kind)
{
	String wide (text.c_str ());
	wide.toWideString (65001);
	return IPtr<FNPath>::adopt (new FNPath (wide.text16 (), kind));
}

/** A path's full text in UTF-8; empty for no path. */
inline std::string pathText (const FPath* path)
{
	String text = path ? path->fullPath () : String ();
	text.toMultiByte (65001);
	return text.text8 ();
}

} // namespace vdtest
