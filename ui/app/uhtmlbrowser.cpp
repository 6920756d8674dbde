#include "ui/app/uhtmlbrowser.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "ui/app/ualert.h"
#include "ui/app/ulinkopener.h"

#include <sys/stat.h>

DEFINE_FCLASS (GHTMLBrowser, &CmObject::metaClass, 1);

namespace
{

GHTMLBrowser* browserInstance = nullptr;

std::string utf8Of (const char16* text)
{
	if (!text)
		return {};
	String s (text);
	s.toMultiByte (kCodePageUTF8);
	return s.text8 () ? s.text8 () : "";
}

} // namespace

GHTMLBrowser::~GHTMLBrowser ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (browserInstance == this)
		browserInstance = nullptr;
}

GHTMLBrowser* GHTMLBrowser::getInstance ()
{
	return browserInstance;
}

void GHTMLBrowser::setInstance (GHTMLBrowser* browser)
{
	browserInstance = browser;
}

bool GHTMLBrowser::createInstance ()
{
	if (!browserInstance)
		browserInstance = new GHTMLBrowser;
	return true;
}

bool GHTMLBrowser::releaseInstance ()
{
	if (GHTMLBrowser* browser = browserInstance)
	{
		browserInstance = nullptr;
		browser->release ();
	}
	return true;
}

namespace
{
OneTimeProcedure browserStartup (true, GHTMLBrowser::createInstance, "GHTMLBrowser", 50);
OneTimeProcedure browserShutdown (false, GHTMLBrowser::releaseInstance, "GHTMLBrowser", 50);
} // namespace

bool GHTMLBrowser::openLink (const char16* link)
{
	if (delegate && delegate->openLink (link))
		return true;
	// Only web and mail links (and addresses without a scheme, as web
	// addresses) are opened. Where no browser opens one (no desktop, no
	// handler), the user is told which link it was, once.
	ULinkOpener::open (utf8Of (link).c_str (),
	                   getTranslatedLiteral ("The link %s did not open (no web browser could open it)"));
	return true;
}

std::string GHTMLBrowser::composeMail (const char16* address, const char16* subject, const char16* body)
{
	std::string to = utf8Of (address);
	const size_t prefix = to.find ("mailto:");
	if (prefix != std::string::npos)
		to.erase (prefix, 7);
	return ULinkOpener::makeMailLink (to.c_str (), utf8Of (subject).c_str (), utf8Of (body).c_str ());
}

bool GHTMLBrowser::sendMail (const char16* address, const char16* subject, const char16* body)
{
	const std::string link = composeMail (address, subject, body);
	String text;
	text.assignUtf8 (link.c_str ());
	text.toWideString ();
	return openLink (text.text16 ());
}

bool GHTMLBrowser::isValidMailAddress (const char16* text)
{
	if (!text || !*text)
		return false;
	const std::u16string s (text);
	const size_t at = s.find (u'@');
	if (at == std::u16string::npos || at == 0 || at + 1 >= s.size ())
		return false;
	const std::u16string domain = s.substr (at + 1);
	const size_t dot = domain.rfind (u'.');
	return dot == std::u16string::npos || dot + 1 < domain.size ();
}

bool GHTMLBrowser::openFile (const char16* path, const char16* anchor)
{
	const std::string native = utf8Of (path);
	struct stat info;
	if (!native.empty () && ::stat (native.c_str (), &info) == 0)
	{
		// Escaped, so a "#", "?" or "%" in a name never opens another file.
		std::string where = native;
		if (S_ISDIR (info.st_mode) && where.back () != '/')
			where += '/';
		const std::string link = ULinkOpener::makeFileLink (where, anchor ? utf8Of (anchor) : std::string ());
		return ULinkOpener::openLocalFile (link.c_str ());
	}
	const size_t slash = native.rfind ('/');
	const std::string name = slash == std::string::npos ? native : native.substr (slash + 1);
	String message (getTranslatedLiteral ("The file %s could not be found."));
	message.replaceText ("%s", name.c_str ());
	message.append (u"\n");
	message.append (getTranslatedLiteral ("You may want to check your installation..."));
	runAlert (message.text16 (), 0);
	return false;
}

int32 GHTMLBrowser::handleMessage (FMessage* message)
{
	const bool openURL = message->hasId ("openURL");
	if (!openURL && !message->hasId ("mailTo"))
		return CmObject::handleMessage (message);
	// Consumed either way; an empty address opens nothing.
	const char16* address = message->getText ("address");
	if (address && *address)
	{
		if (openURL)
			openLink (address);
		else
			sendMail (address, nullptr, nullptr);
	}
	return 1;
}
