#include "ui/app/ulinkopener.h"

#include "ui/platform/iplatformservices.h"

#include <cstring>
#include <strings.h>

namespace ULinkOpener {

namespace {

bool hasControlCharacter (const char* link)
{
	// Read as unsigned, since with a signed char the UTF-8 bytes from 0x80 up would be negative
	// and count as below 0x20.
	for (const unsigned char* p = reinterpret_cast<const unsigned char*> (link); *p; p++)
		if (*p < 0x20 || *p == 0x7F)
			return true;
	return false;
}

bool startsWithScheme (const char* link, const char* const* schemes, size_t count)
{
	// Each scheme includes its colon, so "httpx:" does not match "http:".
	for (size_t i = 0; i < count; i++)
		if (strncasecmp (link, schemes[i], std::strlen (schemes[i])) == 0)
			return true;
	return false;
}

bool isAlphaNumeric (char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/** Whether the text begins with a scheme name and its colon. A name with a
 * dot, or a colon followed by a digit, is a host with its port
 * ("example.org:8080", "localhost:8080"), not a scheme. */
bool hasScheme (const char* link)
{
	const char* colon = std::strchr (link, ':');
	if (!colon || colon == link)
		return false;
	if (!((link[0] >= 'a' && link[0] <= 'z') || (link[0] >= 'A' && link[0] <= 'Z')))
		return false;
	for (const char* p = link; p < colon; p++)
		if (!isAlphaNumeric (*p) && *p != '+' && *p != '-')
			return false;
	return !(colon[1] >= '0' && colon[1] <= '9');
}

} // namespace

bool isAllowed (const char* link)
{
	static const char* const schemes[] = {"http:", "https:", "mailto:"};
	return link && startsWithScheme (link, schemes, 3) && !hasControlCharacter (link);
}

std::string toOpenable (const char* link)
{
	if (!link || !*link)
		return {};
	if (isAllowed (link))
		return link;
	// The first-character rule keeps out "/bin/sh" and texts starting with "-", which a program
	// could take for an option.
	if (hasScheme (link) || !isAlphaNumeric (link[0]) || hasControlCharacter (link))
		return {};
	for (const char* p = link; *p; p++)
		if (*p == ' ')
			return {};
	return std::string ("http://") + link;
}

bool open (const char* link, const char16* notOpenedText)
{
	const std::string openable = toOpenable (link);
	return !openable.empty () && PlatformServices::openLink (openable.c_str (), notOpenedText);
}

bool openLocalFile (const char* link)
{
	static const char* const schemes[] = {"file:"};
	// isAllowed is not used here: it knows no "file:" scheme, which is why open refuses such
	// links.
	return link && startsWithScheme (link, schemes, 1) && !hasControlCharacter (link) &&
	       PlatformServices::openLink (link);
}

namespace {

/** Percent-escapes everything but the unreserved characters of URIs (and
 * "/" with keepSlashes, for paths). */
void appendEscaped (std::string& out, const char* text, bool keepSlashes = false)
{
	static const char hex[] = "0123456789ABCDEF";
	for (const unsigned char* p = reinterpret_cast<const unsigned char*> (text); *p; p++)
	{
		unsigned char c = *p;
		bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
		             c == '.' || c == '_' || c == '~' || (keepSlashes && c == '/');
		if (plain)
			out.push_back ((char)c);
		else
		{
			out.push_back ('%');
			// The high and low four bits pick the two digits: "#" is 0x23 and becomes "%23".
			out.push_back (hex[c >> 4]);
			out.push_back (hex[c & 15]);
		}
	}
}

} // namespace

std::string makeMailLink (const char* address, const char* subject, const char* body)
{
	std::string link = "mailto:";
	if (address)
	{
		// The address keeps its "@"; everything else that could end it is
		// escaped.
		const char* at = std::strrchr (address, '@');
		std::string local (address, at ? at - address : std::strlen (address));
		appendEscaped (link, local.c_str ());
		if (at)
		{
			link.push_back ('@');
			appendEscaped (link, at + 1);
		}
	}
	// The first field written takes "?" and a later one "&", so a body without a subject still
	// starts with "?".
	char separator = '?';
	auto field = [&] (const char* name, const char* value) {
		if (!value || !*value)
			return;
		link.push_back (separator);
		link.append (name);
		link.push_back ('=');
		appendEscaped (link, value);
		separator = '&';
	};
	field ("subject", subject);
	field ("body", body);
	return link;
}

std::string makeFileLink (const std::string& path, const std::string& anchor)
{
	std::string link = "file://";
	appendEscaped (link, path.c_str (), true);
	if (!anchor.empty ())
	{
		link.push_back ('#');
		appendEscaped (link, anchor.c_str (), true);
	}
	return link;
}

} // namespace ULinkOpener
