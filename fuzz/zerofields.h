// Inputs that are a list of texts, each ended by a zero byte (the last one
// may lack it): command-line arguments, environment values.
#pragma once

#include "fuzztarget.h"

#include <string>
#include <utility>
#include <vector>

namespace vdfuzz {

/** The texts of the input, in order. */
inline std::vector<std::string> zeroFields (const uint8_t* data, size_t size)
{
	std::vector<std::string> fields;
	std::string current;
	for (size_t i = 0; i < size; i++)
		if (data[i] == 0)
			fields.push_back (std::exchange (current, {}));
		else
			current.push_back ((char)data[i]);
	if (size > 0 && data[size - 1] != 0)
		fields.push_back (current);
	return fields;
}

/** The input of the texts, each with its zero byte. */
inline Bytes zeroFieldsInput (const std::vector<std::string>& fields)
{
	Bytes bytes;
	for (const std::string& field : fields)
	{
		bytes.insert (bytes.end (), field.begin (), field.end ());
		bytes.push_back (0);
	}
	return bytes;
}

} // namespace vdfuzz
