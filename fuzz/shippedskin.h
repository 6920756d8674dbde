// The shipped skin's files (app/share/Skins/skin/*.xml) as seeds of the
// skin readers' targets, each after the mode bytes given: what the program
// reads at every start is the first thing a reader must take.
#pragma once

#include "fuzztarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace vdfuzz {

inline void addShippedSkinSeeds (std::vector<Bytes>& seeds, std::initializer_list<uint8_t> modes)
{
#ifdef VD_SKIN_SOURCE_DIR
	std::error_code failed;
	std::vector<std::filesystem::path> files;
	for (const auto& entry : std::filesystem::directory_iterator (VD_SKIN_SOURCE_DIR, failed))
		if (entry.path ().extension () == ".xml")
			files.push_back (entry.path ());
	std::sort (files.begin (), files.end ());
	for (const std::filesystem::path& file : files)
	{
		std::ifstream in (file, std::ios::binary);
		const Bytes text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
		for (uint8_t mode : modes)
		{
			Bytes seed (1, mode);
			seed.insert (seed.end (), text.begin (), text.end ());
			seeds.push_back (std::move (seed));
		}
	}
#endif
}

} // namespace vdfuzz
