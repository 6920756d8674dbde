// Importing key commands from a file the user picked: the key-commands
// attribute file (XML, root "KeyCommands"), the macro-commands attribute file
// (XML, root "MacroCommands", chosen by the extension "mac") and the older
// line-based text form, which the program reads but never writes:
//
//   line 1   any non-empty text
//   line 2   begins with "# Key Commands File"
//   line 3   "# Version: <number>", greater than 0 and at most 1.1
//   then     one binding per line: "<category>" "<name>" "<key>" (the key in
//            the untranslated text form, empty for none); "#" starts a comment
//
// The file is outside input. Lines are read whole up to their line feed (a
// carriage return before it is dropped); a line longer than kMaxLineLength
// is skipped as a whole rather than split into pieces that would be read as
// further lines. A key field that is not empty and names no key rejects its
// line. Nothing changes until the file has been read to its end: then, when
// any line named a known command, every binding is removed and the lines'
// keys are bound, each taken from whatever command had it. Main thread.
#pragma once

#include "core/ftypes.h"

class FFileType;
class GCommandManager;
class String;

namespace GKeyCommandImport {

enum Result : int32
{
	kImported = 0,    ///< the file was read (also when it named no known command)
	kNotKeyFile,      ///< no attribute file and no text file with the marker on line 2
	kBadVersion,      ///< a text file without a readable version in (0, 1.1]
	kNotRead,         ///< the file could not be opened or the manager refused it (nothing said)
};

constexpr int32 kMaxLineLength = 1023;
constexpr const char8* kMarker = "# Key Commands File";

/** "Key Commands File" ("TEXT", "key") and "Macro Commands File" ("TEXT",
 * "mac"), made once. */
const FFileType& keyCommandsFileType ();
const FFileType& macroCommandsFileType ();

/** Imports the file at the native path (UTF-8) into the manager. */
Result importFile (GCommandManager& manager, const char8* nativePath);
/** The same on the file's bytes; macroFile reads only the macro form. */
Result importBytes (GCommandManager& manager, const uint8* bytes, int64 size, bool macroFile);
/** The text form alone. */
Result importText (GCommandManager& manager, const uint8* bytes, int64 size);

/** The alert a result needs, empty for kImported and kNotRead (translated). */
void resultMessage (Result result, String& message);

} // namespace GKeyCommandImport
