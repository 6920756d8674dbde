// Where plug-in modules, plug-in presets and the XML files plug-ins ship are
// looked for. Plug-in modules: the folder "KPX3" in the user's data folder
// ($XDG_DATA_HOME or ~/.local/share), in /usr/local/lib and /usr/lib, then
// the folder "KPX3" beside the program. Presets: the user's data folder's
// "KPX3 Presets", below it the vendor and the plug-in name. XML files:
// "KPX XMLs" in the user's and the local data folder, beside the program,
// and in the plug-in's own Contents/Resources. There is no service of an
// older plug-in generation here.
//
// Threads: the main thread (the registry and the file system are asked).
#pragma once

#include "core/fuid.h"
#include "core/iptr.h"

#include <string>
#include <vector>

class FFileType;
class FMemoryStream;
class FNPath;
class String;

namespace KpxFolders {

/** "KPX3 Plug-In" (kpx3), "KPX3 Preset" (kpxpreset,
 * application/x-kpx3-preset), "KPX XML File" (xml). Process-wide. */
const FFileType& pluginFileType ();
const FFileType& presetFileType ();
const FFileType& xmlFileType ();

/** The folders and files here are UTF-8 texts, as the file system names
 * them: a path text of ours from those bytes, and those bytes of a text. */
String textOfPath (const std::string& utf8);
std::string pathOfText (const String& text);

/** The whole file in a memory stream at its start; null when it cannot be
 * read whole (preset and program files are read before anything is
 * changed). */
IPtr<FMemoryStream> readWholeFile (const FNPath& file);

/** The module folders in search order (absolute UTF-8 paths); every entry
 * is listed whether or not it exists. Answers the number appended. */
int32 collectPluginFolders (std::vector<std::string>& folders);
/** Appends "/<vendor>/<name>" of the class, each made legal for the file
 * system with every "." replaced by "_"; false (path unchanged) when the
 * registry does not know the class or it lacks a vendor or a name. */
bool appendVendorAndName (std::string& path, const FUID& classId);
/** The user's preset folder of the class; empty when it has none. */
std::string userPresetFolder (const FUID& classId);
/** The XML folders of the class in search order; answers the number. */
int32 collectXmlFolders (std::vector<std::string>& folders, const FUID& classId);
/** The first existing "<folder>/<vendor>/<name>/<file>.xml" over the XML
 * folders (from the second folder on unless includeFirst); empty when none. */
std::string findXmlFile (const FUID& classId, const char* fileName, bool includeFirst);

} // namespace KpxFolders
