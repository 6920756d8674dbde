// The program's command line: crafted arguments read as the program entry
// reads them (PCommandLine), then each file it names taken as the path the
// desktop opens (FNPath::setNativePath, UTF-8 or not), which must give the
// same bytes back wherever they form a plain whole path (others, such as
// "/a//", whose trailing "/" are dropped, may be told otherwise) and, told
// and taken again, must be told the same.
//
// Input: the arguments after the program's name, separated by zero bytes.
#include "zerofields.h"

#include "app/application/pcommandline.h"
#include "core/fstring.h"
#include "storage/fnpath.h"

#include <cstring>
#include <string>
#include <vector>

namespace commandline_fuzz {

// A path setNativePath keeps byte for byte: whole, no back slash, no "//",
// no trailing "/" and no "." or ".." element, shorter than the buffer.
bool isPlainWholePath (const std::string& path)
{
	if (path.size () < 2 || path.size () >= (size_t)FNPath::kNativePathSize || path[0] != '/' || path.back () == '/')
		return false;
	if (path.find ('\\') != std::string::npos || path.find ("//") != std::string::npos)
		return false;
	const std::string dotted = path + "/";
	return dotted.find ("/./") == std::string::npos && dotted.find ("/../") == std::string::npos;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	const std::vector<std::string> arguments = vdfuzz::zeroFields (data, size);
	std::vector<const char*> argv {"velora-dozu"};
	for (const std::string& argument : arguments)
		argv.push_back (argument.c_str ());
	argv.push_back (nullptr);
	const PCommandLine line = PCommandLine::read ((int)argv.size () - 1, argv.data ());
	if (line.files.size () > arguments.size ())
		__builtin_trap ();
	switch (line.action)
	{
	case PCommandLine::kUnknownOption:
		if (line.exitStatus () != 2 || line.unknownOption.size () < 2 || line.unknownOption[0] != '-' ||
		    line.unknownOption == "--")
			__builtin_trap ();
		break;
	case PCommandLine::kRun:
	case PCommandLine::kHelp:
	case PCommandLine::kVersion:
		if (line.exitStatus () != 0)
			__builtin_trap ();
		break;
	default: __builtin_trap ();
	}
	for (const std::string& file : line.files)
	{
		if (file.empty ())
			__builtin_trap ();
		FNPath path (FPath::kFile);
		path.setNativePath (file.c_str ());
		char8 native[FNPath::kNativePathSize] = {};
		const bool told = path.getNativePath (native);
		if (isPlainWholePath (file) && (!told || file != native))
			__builtin_trap ();
		// Taken again, a path told stays the same.
		if (told)
		{
			FNPath again (FPath::kFile);
			again.setNativePath (native);
			char8 second[FNPath::kNativePathSize] = {};
			if (!again.getNativePath (second) || std::strcmp (native, second) != 0)
				__builtin_trap ();
		}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (const std::vector<std::string>& arguments) {
		seeds.push_back (vdfuzz::zeroFieldsInput (arguments));
	};
	add ({"--help"});
	add ({"-h"});
	add ({"--version"});
	add ({"Gig/Gig.vxpr", "/srv/shows/Live at the Hall.vxpr", "./Take/../Gig.vxpr"});
	add ({"--", "--help", "-x", "-"});
	add ({"/srv/shows/Caf\xC3\xA9 Z\xC3\xB6\xC3\xAB.vxpr", "/srv/shows/Caf\xE9.vxpr", ""});
	add ({"Gig.vxpr", "--no-such-option", "Later.vxpr"});
	add ({"C:\\Shows\\Gig.vxpr", "/srv//shows/", std::string (1100, 'p')});
}

} // namespace commandline_fuzz

VD_FUZZ_TARGET (commandline, commandline_fuzz::fuzzOne, commandline_fuzz::writeSeeds)
