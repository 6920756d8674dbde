// The icon themes installed on the machine (anyone's files under the data
// folders): each theme's index with its "Inherits" chain and its size
// folders, read while an icon is looked for.
//
// Input: records, each a theme's name (a length byte, then the name), its
// index.theme (two length bytes, big-endian, then the text) and a size
// folder holding the icon "folder" (a length byte, then the folder's name;
// none for length 0). Names that could leave the scratch folder are left out.
#include "fuzztarget.h"

#include "platform/linux/graphics/maciconfactory.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace icontheme_fuzz {

namespace fs = std::filesystem;

bool safeName (const std::string& name)
{
	return !name.empty () && name != "." && name != ".." && name.find ('/') == std::string::npos &&
	       name.find ('\0') == std::string::npos;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	static const fs::path scratch = fs::temp_directory_path () / ("vdfuzz-icontheme-" + std::to_string (::getpid ()));
	std::error_code error;
	fs::remove_all (scratch, error);
	const fs::path icons = scratch / "icons";
	fs::create_directories (icons, error);
	vdfuzz::Input input (data, size);
	for (int records = 0; records < 8 && !input.empty (); records++)
	{
		const vdfuzz::Bytes nameBytes = input.take (input.byte () % 32);
		const size_t high = input.byte ();
		const size_t length = high << 8 | input.byte ();
		const vdfuzz::Bytes text = input.take (length);
		const vdfuzz::Bytes sizeBytes = input.take (input.byte () % 32);
		const std::string name (nameBytes.begin (), nameBytes.end ());
		if (!safeName (name))
			continue;
		fs::create_directories (icons / name, error);
		std::ofstream (icons / name / "index.theme", std::ios::binary)
		    .write (reinterpret_cast<const char*> (text.data ()), std::streamsize (text.size ()));
		const std::string sizeName (sizeBytes.begin (), sizeBytes.end ());
		if (safeName (sizeName))
		{
			fs::create_directories (icons / name / sizeName / "places", error);
			std::ofstream (icons / name / sizeName / "places" / "folder.png", std::ios::binary) << "x";
		}
	}
	Graphics::MacIconFactory::setSearchFolders ({icons.string ()});
	const std::string inside = icons.string () + "/";
	for (const char* icon : {"folder", "velora-dozu"})
	{
		const std::string found = Graphics::MacIconFactory::findThemeIcon (icon);
		// Whatever the themes say, an icon is only ever taken from inside them.
		if (!found.empty () && found.compare (0, inside.size (), inside) != 0)
			__builtin_trap ();
		if (!found.empty () && found.find ("/../") != std::string::npos)
			__builtin_trap ();
	}
	Graphics::MacIconFactory::setSearchFolders ({});
	fs::remove_all (scratch, error);
	return 0;
}

void record (vdfuzz::Bytes& out, const std::string& name, const std::string& text, const std::string& sizeName)
{
	out.push_back (uint8_t (name.size ()));
	out.insert (out.end (), name.begin (), name.end ());
	out.push_back (uint8_t (text.size () >> 8));
	out.push_back (uint8_t (text.size () & 0xFF));
	out.insert (out.end (), text.begin (), text.end ());
	out.push_back (uint8_t (sizeName.size ()));
	out.insert (out.end (), sizeName.begin (), sizeName.end ());
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// As the themes of a desktop ship their indexes: the folder theme
	// "default" pointing at a theme that inherits another, its icon in a
	// size folder; one that reaches outside; one that loops.
	vdfuzz::Bytes chain;
	record (chain, "default", "[Icon Theme]\nName=Default\nInherits=Studio\n", "");
	record (chain, "Studio",
	        "[Icon Theme]\nName=Studio\nComment=Dark studio icons\nInherits=Base,hicolor\r\n"
	        "Directories=48x48/places,scalable/places\n\n[48x48/places]\nSize=48\nContext=Places\n",
	        "48x48");
	record (chain, "Base", "[Icon Theme]\nName=Base\nDirectories=scalable/places\n", "scalable");
	record (chain, "hicolor", "[Icon Theme]\nName=Hicolor\nDirectories=512x512/apps\n", "512x512@2");
	seeds.push_back (chain);
	vdfuzz::Bytes outside;
	record (outside, "default", "[Icon Theme]\nInherits=../escape, ..,  /etc ,Fake \n", "");
	record (outside, "Fake", "[Icon Theme]\nInherits=hicolor, ../escape\n", "99999999999x99999999999");
	seeds.push_back (outside);
	vdfuzz::Bytes loop;
	record (loop, "default", "[Icon Theme]\nInherits=A\n", "");
	record (loop, "A", "Inherits=B\n", "16x16");
	record (loop, "B", "Inherits=A,default,B\nInherits=C\n", "-5x-5");
	seeds.push_back (loop);
}

} // namespace icontheme_fuzz

VD_FUZZ_TARGET (icontheme, icontheme_fuzz::fuzzOne, icontheme_fuzz::writeSeeds)
