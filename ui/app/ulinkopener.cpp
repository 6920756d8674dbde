#include "ui/app/ulinkopener.h"

#include "ui/platform/iplatformservices.h"

#include <cstring>
#include <strings.h>

namespace ULinkOpener {

bool isAllowed (const char* link)
{
	if (!link)
		return false;
	static const char* const schemes[] = {"http:", "https:", "mailto:", "file:"};
	bool known = false;
	for (const char* scheme : schemes)
		if (strncasecmp (link, scheme, std::strlen (scheme)) == 0)
			known = true;
	if (!known)
		return false;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*> (link); *p; p++)
		if (*p < 0x20 || *p == 0x7F)
			return false;
	return true;
}

bool open (const char* link)
{
	return isAllowed (link) && PlatformServices::openLink (link);
}

namespace {

/** Percent-escapes everything but the unreserved characters of URIs. */
void appendEscaped (std::string& out, const char* text)
{
	static const char hex[] = "0123456789ABCDEF";
	for (const unsigned char* p = reinterpret_cast<const unsigned char*> (text); *p; p++)
	{
		unsigned char c = *p;
		bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
		             c == '.' || c == '_' || c == '~';
		if (plain)
			out.push_back ((char)c);
		else
		{
			out.push_back ('%');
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

} // namespace ULinkOpener
