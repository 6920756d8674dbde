/*
 * Converts what the clipboard carries between the program's values and raw bytes: an object serial
 * tagged for this process, lists of file URIs, and text made valid UTF-8. A random number drawn
 * once per process backs both the private target's name and the tag in front of each serial, so
 * bytes written by another run are not taken for this one's. The parsers take a pointer and a
 * size, need no terminator, and answer null data with an empty result or 0.
 */
#include "platform/linux/desktop/common/clipboardformats.h"

#include "core/hexdigits.h"
#include "core/sysrandom.h"

#include <cstdio>
#include <cstring>

namespace ClipboardFormats {

uint64 processToken ()
{
	// Drawn on first use and then fixed, so tokens written earlier still match. A zero is drawn
	// again: sixteen zero bytes can then never pass as a token.
	static const uint64 token = [] {
		uint64 value = 0;
		while (value == 0)
			sysRandomBytes (&value, sizeof (value));
		return value;
	}();
	return token;
}

const std::string& privateTarget ()
{
	static const std::string name = [] {
		char buffer[64];
		std::snprintf (buffer, sizeof (buffer), "KVRNCocoa_Framework_%x_Pasteboard_Type",
		               (unsigned)(processToken () & 0xFFFFFFFFu));
		return std::string (buffer);
	}();
	return name;
}

namespace {

void putLittle (std::string& out, uint64 value)
{
	for (int i = 0; i < 8; i++)
		out.push_back ((char)((value >> (8 * i)) & 0xFF));
}

// Reads from the highest byte down, undoing putLittle on a host of either byte order: 34 12 and
// six zeros give 0x1234.
uint64 getLittle (const unsigned char* bytes)
{
	uint64 value = 0;
	for (int i = 7; i >= 0; i--)
		value = (value << 8) | bytes[i];
	return value;
}

bool isUnreserved (unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
	       c == '_' || c == '~' || c == '/';
}

// Lowers ASCII letters in the text only, so the prefix must be passed in lower case.
bool startsWithNoCase (const std::string& text, const char* prefix)
{
	size_t n = std::strlen (prefix);
	if (text.size () < n)
		return false;
	for (size_t i = 0; i < n; i++)
	{
		char a = text[i];
		if (a >= 'A' && a <= 'Z')
			a = (char)(a - 'A' + 'a');
		if (a != prefix[i])
			return false;
	}
	return true;
}

// The native path of one file URI, or false.
bool fileUriPath (const std::string& uri, std::string& path)
{
	if (!startsWithNoCase (uri, "file:"))
		return false;
	std::string rest = uri.substr (5);
	if (rest.compare (0, 2, "//") == 0)
	{
		size_t slash = rest.find ('/', 2);
		if (slash == std::string::npos)
			return false;
		std::string host = rest.substr (2, slash - 2);
		if (!host.empty () && !(host.size () == 9 && startsWithNoCase (host, "localhost")))
			return false;
		rest = rest.substr (slash);
	}
	if (rest.empty () || rest[0] != '/')
		return false;
	path.clear ();
	for (size_t i = 0; i < rest.size (); i++)
	{
		unsigned char c = (unsigned char)rest[i];
		if (c == '?' || c == '#')
			break; // a query or fragment is no part of a file's path
		if (c == '%')
		{
			if (i + 2 >= rest.size ())
				return false;
			int high = hexDigitValue (rest[i + 1]);
			int low = hexDigitValue (rest[i + 2]);
			if (high < 0 || low < 0)
				return false;
			c = (unsigned char)(high * 16 + low);
			i += 2;
		}
		// An escaped %00 is refused as well, since it would cut the path short as a C string.
		if (c == 0)
			return false;
		path.push_back ((char)c);
	}
	return !path.empty () && path[0] == '/';
}

} // namespace

std::string formatObjectToken (uint64 serial)
{
	std::string out;
	putLittle (out, processToken ());
	putLittle (out, serial);
	return out;
}

// Returns 0 for a wrong size or another process's token, so a serial of 0 cannot be told from a
// failure.
uint64 parseObjectToken (const void* data, size_t size)
{
	if (data == nullptr || size != 16)
		return 0;
	auto* bytes = static_cast<const unsigned char*> (data);
	if (getLittle (bytes) != processToken ())
		return 0;
	return getLittle (bytes + 8);
}

std::string formatUriList (const std::vector<std::string>& paths)
{
	static const char* hex = "0123456789ABCDEF";
	std::string out;
	for (const std::string& path : paths)
	{
		if (path.empty () || path[0] != '/')
			continue;
		out += "file://";
		for (unsigned char c : path)
		{
			if (isUnreserved (c))
				out.push_back ((char)c);
			else
			{
				out.push_back ('%');
				out.push_back (hex[c >> 4]);
				out.push_back (hex[c & 15]);
			}
		}
		out += "\r\n";
	}
	return out;
}

std::vector<std::string> parseUriList (const void* data, size_t size, size_t maxPaths)
{
	std::vector<std::string> paths;
	if (data == nullptr)
		return paths;
	auto* bytes = static_cast<const char*> (data);
	size_t start = 0;
	while (start < size && paths.size () < maxPaths)
	{
		size_t end = start;
		while (end < size && bytes[end] != '\n')
			end++;
		std::string line (bytes + start, end - start);
		// Without a final newline this passes size, which ends the loop.
		start = end + 1;
		if (!line.empty () && line.back () == '\r')
			line.pop_back ();
		if (line.empty () || line[0] == '#')
			continue;
		std::string path;
		if (fileUriPath (line, path))
			paths.push_back (std::move (path));
	}
	return paths;
}

std::string sanitizeUtf8 (const void* data, size_t size)
{
	std::string out;
	if (data == nullptr)
		return out;
	auto* s = static_cast<const unsigned char*> (data);
	static const char kReplacement[] = "\xEF\xBF\xBD";
	size_t i = 0;
	while (i < size && s[i] != 0)
	{
		unsigned char c = s[i];
		int length = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
		bool valid = length > 0 && i + length <= size;
		for (int k = 1; valid && k < length; k++)
			valid = (s[i + k] & 0xC0) == 0x80;
		if (valid && length == 3)
		{
			// No overlong forms, no surrogates.
			valid = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] >= 0xA0);
		}
		// F0 below 90 would be overlong, F4 from 90 on lies beyond U+10FFFF.
		if (valid && length == 4)
			valid = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] >= 0x90);
		if (!valid)
		{
			// One byte is replaced and reading resumes at the next, so E2 82 41 gives two
			// replacement characters and then "A".
			out += kReplacement;
			i++;
			continue;
		}
		out.append ((const char*)s + i, (size_t)length);
		i += (size_t)length;
	}
	return out;
}

} // namespace ClipboardFormats
