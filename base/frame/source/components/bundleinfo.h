// The information file of a bundle ("Contents/Info.plist"): a property list
// document whose top dictionary holds the bundle's identifier
// ("CFBundleIdentifier"), version ("CFBundleVersion") and name
// ("CFBundleName") as strings. Read
// with the expat-based document reader; anything else in it is ignored.
#pragma once

#include "core/fstring.h"

class FPath;
class IBStream;

struct BundleInfo
{
	String identifier;
	String version;
	String name;

	/** Reads the document from the stream; false when it is no property list
	 * with a top dictionary. Keys that are absent leave their text empty. */
	bool read (IBStream* stream);
	/** Reads "Contents/Info.plist" of the bundle folder; false when it cannot
	 * be opened or read. */
	bool readFromBundle (const FPath& bundle);

	/** The information file inside a bundle's "Contents" folder. */
	static constexpr const char16* kFileName = u"Info.plist";
};
