// Test helper: an independent reader of an audio file's metadata, the
// system's exiftool (`exiftool -a -G1 -s`, every tag with its group, copies
// kept), started without a shell. The tags come back in the order exiftool
// prints them; the vendor section of an iXML chunk (NAME, TYPE, VALUE
// elements of each ATTR) is gathered by name.
#pragma once

#include "vdtest/chunklister.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vdtest {

struct ExifTags
{
	/** False when exiftool could not be run or failed (the output says why). */
	bool read = false;
	std::string output;
	/** "Group:Tag" and its value, in exiftool's order. */
	std::vector<std::pair<std::string, std::string>> tags;

	/** The first value of a "Group:Tag" (empty when absent); has says whether
	 * it is there at all. */
	std::string value (const std::string& groupTag) const
	{
		for (const auto& [name, text] : tags)
			if (name == groupTag)
				return text;
		return {};
	}
	bool has (const std::string& groupTag) const
	{
		for (const auto& tag : tags)
			if (tag.first == groupTag)
				return true;
		return false;
	}
	/** The iXML vendor section's attributes: NAME to "TYPE:VALUE". */
	std::map<std::string, std::string> vendorAttributes (const std::string& prefix) const
	{
		std::map<std::string, std::string> found;
		std::string name, type;
		for (const auto& [tag, text] : tags)
			if (tag == "XML:" + prefix + "Name")
				name = text;
			else if (tag == "XML:" + prefix + "Type")
				type = text;
			else if (tag == "XML:" + prefix + "Value" && !name.empty ())
			{
				found[name] = type + ":" + text;
				name.clear ();
				type.clear ();
			}
		return found;
	}
};

/** exiftool's reading of the file. */
inline ExifTags readExif (const std::string& file)
{
	ExifTags result;
	const auto [status, output] = runProgram ({"exiftool", "-a", "-G1", "-s", "-charset", "UTF8", file}, 120);
	result.output = output;
	result.read = status == 0;
	size_t at = 0;
	while (at < output.size ())
	{
		size_t end = output.find ('\n', at);
		if (end == std::string::npos)
			end = output.size ();
		const std::string line = output.substr (at, end - at);
		at = end + 1;
		// "[Group]   Tag   : value", or "[Group]   LongTag: value" where
		// the name fills its column.
		const size_t close = line.find (']');
		if (line.empty () || line[0] != '[' || close == std::string::npos)
			continue;
		const size_t begin = line.find_first_not_of (' ', close + 1);
		const size_t after = begin == std::string::npos ? std::string::npos : line.find_first_of (" :", begin);
		const size_t colon = after == std::string::npos ? std::string::npos : line.find (':', after);
		if (colon == std::string::npos)
			continue;
		std::string value = line.substr (colon + 1);
		if (!value.empty () && value[0] == ' ')
			value.erase (0, 1);
		result.tags.push_back ({line.substr (1, close - 1) + ":" + line.substr (begin, after - begin), value});
	}
	return result;
}

} // namespace vdtest
