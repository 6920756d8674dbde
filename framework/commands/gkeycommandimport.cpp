/*
 * Turns the bytes of a picked file into key bindings of a command manager. importFile reads the
 * file and judges its form by the extension, importBytes tries the attribute form, and importText
 * is the fallback that parses lines. importText works in two passes: LineReader and splitAtQuotes
 * feed a list of Binding entries, and the manager is changed only after the last line has been
 * read. A refused header therefore returns before any key is touched.
 */
#include "framework/commands/gkeycommandimport.h"

#include "components/applicationservices.h"
#include "core/buffer.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "framework/commands/gcommandmanager.h"
#include "storage/attributefiles.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/syssafefile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace GKeyCommandImport {

namespace {

/** Whole lines of a byte buffer; a line past the bound is read to its end
 * and flagged. */
class LineReader
{
public:
	LineReader (const uint8* bytes, int64 size) : bytes (bytes), size (size) {}

	bool atEnd () const { return position >= size; }
	/** The next line without its ending; false at the end. */
	bool next (std::string& line, bool& tooLong)
	{
		// A line feed at the very end of the bytes yields no extra empty line, and a last line
		// without one is still delivered.
		if (atEnd ())
			return false;
		line.clear ();
		tooLong = false;
		while (position < size && bytes[position] != '\n')
		{
			if ((int32)line.size () < kMaxLineLength)
				line.push_back ((char)bytes[position]);
			else
				tooLong = true;
			position++;
		}
		if (position < size)
			position++; // the line feed
		if (!tooLong && !line.empty () && line.back () == '\r')
			line.pop_back ();
		return true;
	}

private:
	const uint8* bytes;
	int64 size;
	int64 position = 0;
};

bool beginsWith (const std::string& line, const char8* prefix)
{
	// A line shorter than the prefix compares unequal; text after the prefix is not looked at.
	return line.compare (0, strlen (prefix), prefix) == 0;
}

/** The pieces between runs of double quotes, a leading quote skipped. */
std::vector<std::string> splitAtQuotes (const std::string& line)
{
	// The line "Edit" "Copy" "F2" gives Edit, a space, Copy, a space, F2, so the fields sit at 0,
	// 2 and 4. An empty field leaves no piece: with "" as the key there are only four.
	std::vector<std::string> pieces;
	size_t i = 0;
	while (i < line.size () && line[i] == '"')
		i++;
	while (i < line.size ())
	{
		size_t end = line.find ('"', i);
		if (end == std::string::npos)
			end = line.size ();
		pieces.push_back (line.substr (i, end - i));
		i = end;
		while (i < line.size () && line[i] == '"')
			i++;
	}
	return pieces;
}

struct Binding
{
	GCommand* command;
	UKeyCode key;
};

} // namespace

const FFileType& keyCommandsFileType ()
{
	static const FFileType type (u"Key Commands File", u"TEXT", u"key", u"key");
	return type;
}

const FFileType& macroCommandsFileType ()
{
	static const FFileType type (u"Macro Commands File", u"TEXT", u"mac", u"mac");
	return type;
}

Result importText (GCommandManager& manager, const uint8* bytes, int64 size)
{
	LineReader reader (bytes, size);
	std::string line;
	bool tooLong = false;
	if (!reader.next (line, tooLong) || line.empty ())
		return kNotKeyFile;
	if (!reader.next (line, tooLong) || line.empty () || !beginsWith (line, kMarker))
		return kNotKeyFile;
	float version = 0;
	bool haveVersion = false;
	if (reader.next (line, tooLong) && !line.empty () && beginsWith (line, "# Version:"))
		haveVersion = sscanf (line.c_str (), "# Version: %f", &version) == 1;
	// Written as !(version > 0) so that nan, which sscanf accepts, fails too. The upper bound is a
	// float because 1.1 read into a float lies slightly above the double 1.1 and would be refused
	// by it.
	if (!haveVersion || !(version > 0) || version > 1.1f)
		return kBadVersion;

	// Everything is read before anything changes.
	std::vector<Binding> bindings;
	while (reader.next (line, tooLong))
	{
		if (tooLong || line.empty () || line[0] == '#')
			continue;
		std::vector<std::string> pieces = splitAtQuotes (line);
		if (pieces.size () < 3)
			continue;
		std::string keyText = pieces.size () >= 5 ? pieces[4] : std::string ();
		if (!keyText.empty () && (keyText[0] == '\n' || keyText[0] == '\r'))
			keyText.clear ();
		// Files up to 1.0 wrote the keypad keys as their bare characters.
		if (version <= 1.0f && keyText.size () == 1 && strchr ("/*-+.", keyText[0]))
			keyText = "Pad " + keyText;
		// The line still counts after this: it goes on as a known command with no key, unlike a
		// key text that fails to parse below.
		if (keyText.find ("Arrow") != std::string::npos && keyText.find ("Shift") != std::string::npos)
			keyText.clear ();
		GCommand* command = manager.findCommand (pieces[0].c_str (), pieces[2].c_str ());
		if (!command)
			continue;
		UKeyCode key;
		if (!keyText.empty ())
		{
			String text (keyText.c_str ());
			key.fromString (text.text16 (), false);
			if (key.isEmpty ())
				continue; // names no key: the line is not used
		}
		bindings.push_back ({command, key});
	}
	// Without this return a file that names no known command would wipe every binding.
	if (bindings.empty ())
		return kImported;
	manager.removeAllKeys ();
	for (const Binding& binding : bindings)
	{
		if (binding.key.isEmpty ())
			continue;
		// A later line wins: when Copy and then Save ask for Command+S, Save ends up with it and
		// Copy with none.
		manager.removeKey (binding.key);
		manager.addKey (binding.command->getCategory ().text8 (), binding.command->getName ().text8 (), binding.key);
		manager.updateMenuShortcuts (binding.command, binding.key);
	}
	return kImported;
}

Result importBytes (GCommandManager& manager, const uint8* bytes, int64 size, bool macroFile)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (const_cast<uint8*> (bytes), size));
	if (macroFile)
		return loadAttributesFromStream (stream.get (), "MacroCommands", &manager) ? kImported : kNotRead;
	if (loadAttributesFromStream (stream.get (), GCommandManager::kRootName, &manager))
		return kImported;
	// Parses from the first byte again, whatever the failed attempt took from the stream.
	return importText (manager, bytes, size);
}

Result importFile (GCommandManager& manager, const char8* nativePath)
{
	Buffer contents;
	if (!nativePath || SysSafeFile::readContents (nativePath, contents) != 0)
		return kNotRead;
	// A dot in a folder name does not count: /keys.mac/list has no extension, /keys.v2/list.mac
	// has "mac".
	const char8* dot = strrchr (nativePath, '.');
	const char8* slash = strrchr (nativePath, '/');
	String extension (dot && (!slash || dot > slash) ? dot + 1 : "");
	const bool macroFile = extension.compare (macroCommandsFileType ().getShortExtension (), -1, 1) == 0;
	return importBytes (manager, (const uint8*)contents.getAddress (), (int64)contents.getFillSize (), macroFile);
}

void resultMessage (Result result, String& message)
{
	message.assign ("");
	if (result == kNotKeyFile)
		message.assign (getTranslatedLiteral ("This is not a key commands file!"));
	else if (result == kBadVersion)
		message.assign (getTranslatedLiteral ("Cannot import this version of key commands file!"));
}

} // namespace GKeyCommandImport
