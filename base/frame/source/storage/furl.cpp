#include "storage/furl.h"

#include "core/classfactory.h"
#include "core/hexdigits.h"
#include "core/nativetext.h"
#include "objects/archivestring.h"
#include "objects/cmilinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <cstring>
#include <vector>

DEFINE_ABSTRACT_FCLASS (FUrlHandler, &CmObject::metaClass, 0);
DEFINE_FCLASS (UrlMetaHandler, &CmObject::metaClass, 0);
MetaClass FUrl::metaClass (
    "FUrl", [] () -> FUnknown* { return static_cast<FObject*> (new FUrl); }, nullptr, &FPath::metaClass, 1);

namespace {

// Modules create URLs by the interface ID.
MetaClass urlInterfaceRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IUrl*> (new FUrl); }, IUrl::iid.toTUID (), nullptr, 0);

std::vector<UrlMetaHandler>& registry ()
{
	static std::vector<UrlMetaHandler> list;
	return list;
}

std::string trimmed (const std::string& text)
{
	size_t begin = 0, end = text.size ();
	while (begin < end && (uint8)text[begin] <= ' ')
		begin++;
	while (end > begin && (uint8)text[end - 1] <= ' ')
		end--;
	return text.substr (begin, end - begin);
}


bool isEscapeAt (const std::string& text, size_t i)
{
	return text[i] == '%' && i + 2 < text.size () + 0 && hexDigitValue (text[i + 1]) >= 0 &&
	       hexDigitValue (text[i + 2]) >= 0;
}

bool keptAsItIs (uint8 c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr ("-./_~&+=?", c);
}

} // namespace

std::string utf8Of (const ConstString& text)
{
	std::vector<char8> bytes;
	if (!textToNativeBytes (text, bytes) || bytes.empty ())
		return std::string ();
	return std::string (bytes.data ());
}

String textOfUtf8 (const std::string& utf8)
{
	String out;
	nativeBytesToText (utf8.c_str (), out);
	out.toWideString ();
	return out;
}

//------------------------------------------------------------------------
// FUrlHandler: the protocol registry
//------------------------------------------------------------------------

bool FUrlHandler::registerProtocol (const char8* protocol, uint16 defaultPort, Factory factory)
{
	registry ().emplace_back (protocol, defaultPort, factory);
	return true;
}

bool FUrlHandler::findDefaultPort (const std::string& protocol, uint16& port)
{
	for (const UrlMetaHandler& entry : registry ())
		if (entry.protocol == protocol)
		{
			port = entry.defaultPort;
			return true;
		}
	return false;
}

FUrlHandler* FUrlHandler::createFor (FUrl* url)
{
	for (const UrlMetaHandler& entry : registry ())
		if (entry.protocol == url->getProtocol () && entry.factory)
			if (FUrlHandler* made = entry.factory (url))
				return made;
	return nullptr;
}

//------------------------------------------------------------------------
// FUrl
//------------------------------------------------------------------------

FUrl::FUrl ()
{
	rebuildView ();
}

FUrl::FUrl (const ConstString& protocolText, const ConstString& hostText, const ConstString& fileText)
: protocol (utf8Of (protocolText)), host (trimmed (utf8Of (hostText))), file (trimmed (utf8Of (fileText)))
{
	setDefaultPort ();
	rebuildView ();
}

FUrl::FUrl (const ConstString& protocolText, const ConstString& hostText, uint16 portNumber,
            const ConstString& fileText, const ConstString& userText, const ConstString& passwordText)
: protocol (utf8Of (protocolText)), host (trimmed (utf8Of (hostText))), port (portNumber),
  file (trimmed (utf8Of (fileText))), user (utf8Of (userText)), password (utf8Of (passwordText))
{
	rebuildView ();
}

FUrl::FUrl (const ConstString& text)
{
	setUrlText (text);
	rebuildView ();
}

FUrl::FUrl (const FUrl& other)
: FPath (other), IUrl (), protocol (other.protocol), host (other.host), port (other.port), file (other.file),
  user (other.user), password (other.password)
{
	if (other.handler)
		findHandler ();
}

FUrl::~FUrl ()
{
	dropHandler ();
}

void FUrl::dropHandler ()
{
	if (handler)
	{
		handler->release ();
		handler = nullptr;
	}
}

tresult FUrl::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == IUrl::iid)
	{
		addRef ();
		*obj = static_cast<IUrl*> (this);
		return kResultOk;
	}
	return FPath::queryInterface (_iid, obj);
}

bool FUrl::isEqual (const CmObject* other) const
{
	const FUrl* url = FCast<FUrl> (other);
	return url && url->protocol == protocol && url->host == host && url->port == port && url->file == file &&
	       url->user == user && url->password == password;
}

bool FUrl::store (FArchive& archive)
{
	// The password is a secret: it is never written.
	return writeStringToArchive (textOfUtf8 (protocol), archive) && writeStringToArchive (textOfUtf8 (host), archive) &&
	       archive.getStream ()->writeInt16u (port) && writeStringToArchive (textOfUtf8 (file), archive) &&
	       writeStringToArchive (textOfUtf8 (user), archive) && writeStringToArchive (String (u""), archive);
}

bool FUrl::load (FArchive& archive)
{
	String texts[6];
	uint16 stored = 0;
	bool ok = readStringFromArchive (texts[0], archive) && readStringFromArchive (texts[1], archive) &&
	          archive.getStream ()->readInt16u (stored) && readStringFromArchive (texts[2], archive);
	if (ok && archive.getVersion () > 0)
		ok = readStringFromArchive (texts[3], archive) && readStringFromArchive (texts[4], archive);
	if (!ok)
		return false;
	protocol = utf8Of (texts[0]);
	host = utf8Of (texts[1]);
	port = stored;
	file = utf8Of (texts[2]);
	if (archive.getVersion () > 0)
	{
		user = utf8Of (texts[3]);
		if (!texts[4].isEmpty ())
			password = utf8Of (texts[4]);
	}
	rebuildView ();
	return true;
}

bool FUrl::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Protocol", textOfUtf8 (protocol));
	attributes.setString ("Host", textOfUtf8 (host));
	attributes.setInt ("Port", port);
	if (!file.empty ())
		attributes.setString ("File", textOfUtf8 (file));
	if (!user.empty ())
		attributes.setString ("User", textOfUtf8 (user));
	return true;
}

bool FUrl::loadAttributes (FAttributes& attributes)
{
	auto text = [&attributes] (const char8* name) {
		String value;
		return attributes.getString (name, value) ? utf8Of (value) : std::string ();
	};
	protocol = text ("Protocol");
	host = text ("Host");
	file = text ("File");
	user = text ("User");
	password = text ("Password"); // an old set may still hold one
	int32 storedPort = 0;
	if (attributes.getInt32 ("Port", storedPort) && storedPort >= 0 && storedPort <= 65535)
		port = (uint16)storedPort;
	rebuildView ();
	return true;
}

void FUrl::rebuildView ()
{
	std::string viewFolder = protocol + "://";
	std::string viewName;
	int16 kind = kFolder;
	if (protocol == "file")
	{
		viewName = file;
		if (!viewName.empty () && viewName.back () == '/')
			viewName.pop_back ();
		else
			kind = kFile;
		size_t slash = viewName.rfind ('/');
		if (slash != std::string::npos)
		{
			viewFolder += viewName.substr (0, slash);
			viewName = viewName.substr (slash + 1);
		}
	}
	else
	{
		viewFolder += host;
		if (port != 0)
			viewFolder.append (":").append (std::to_string (port));
		if (!file.empty ())
		{
			viewName = file;
			if (viewName.back () == '/')
				viewName.pop_back ();
			else
				kind = kFile;
			size_t slash = viewName.rfind ('/');
			if (slash != std::string::npos)
			{
				viewFolder.append ("/").append (viewName, 0, slash);
				viewName = viewName.substr (slash + 1);
			}
		}
	}
	// The view's folder gets no separator before the name.
	folder = textOfUtf8 (viewFolder);
	name = textOfUtf8 (viewName);
	elementKind = kind;
}

tresult FUrl::setUrlText (const ConstString& text)
{
	std::string t = trimmed (utf8Of (text));
	std::string newProtocol = protocol, newHost = host, newFile = file, newUser = user, newPassword = password;
	uint16 newPort = port;
	size_t p = t.find ("://");
	if (p != std::string::npos)
	{
		newProtocol = t.substr (0, p);
		t = t.substr (p + 3);
	}
	if (newProtocol == "file")
	{
		newFile = t;
	}
	else
	{
		size_t slash = t.find ('/');
		if (slash != std::string::npos)
		{
			newFile = t.substr (slash + 1);
			t = t.substr (0, slash);
		}
		size_t at = t.find ('@');
		if (at != std::string::npos)
		{
			std::string userPart = t.substr (0, at);
			t = t.substr (at + 1);
			size_t colon = userPart.find (':');
			if (colon != std::string::npos)
			{
				newUser = userPart.substr (0, colon);
				newPassword = userPart.substr (colon + 1);
			}
		}
		size_t colon = t.find (':');
		bool portGiven = colon != std::string::npos;
		if (portGiven)
		{
			// The port: digits only, 1 to 65535; anything else is refused
			// rather than cut to 16 bits.
			std::string digits = t.substr (colon + 1);
			if (digits.empty () || digits.size () > 5 || digits.find_first_not_of ("0123456789") != std::string::npos)
				return kInvalidArgument;
			long value = std::stol (digits);
			if (value < 1 || value > 65535)
				return kInvalidArgument;
			newPort = (uint16)value;
			t = t.substr (0, colon);
		}
		if (!isValidHost (t))
			return kInvalidArgument;
		newHost = t;
		if (!portGiven)
			FUrlHandler::findDefaultPort (newProtocol, newPort);
	}
	if (newProtocol != protocol)
		dropHandler ();
	protocol = newProtocol;
	host = newHost;
	port = newPort;
	file = newFile;
	user = newUser;
	password = newPassword;
	rebuildView ();
	return kResultOk;
}

tresult FUrl::setUrl (const char16* text)
{
	return setUrlText (ConstString (text ? text : u""));
}

tresult FUrl::setUrlParts (const char16* protocolText, const char16* hostText, int32 portNumber,
                           const char16* fileText)
{
	if (portNumber < 0 || portNumber > 65535)
		return kInvalidArgument;
	FUrl parts (ConstString (protocolText ? protocolText : u""), ConstString (hostText ? hostText : u""),
	            (uint16)portNumber, ConstString (fileText ? fileText : u""), ConstString (u""), ConstString (u""));
	if (!isValidHost (parts.host))
		return kInvalidArgument;
	assign (parts);
	return kResultOk;
}

std::string FUrl::urlText () const
{
	std::string text = protocol + "://";
	if (protocol == "file")
		return text + file;
	text += host;
	if (port != 0)
		text.append (":").append (std::to_string (port));
	if (!file.empty ())
		text.append ("/").append (file);
	else if (!host.empty ())
		text += "/";
	return text;
}

bool FUrl::getUrlText (String& out) const
{
	out = textOfUtf8 (urlText ());
	return !out.isEmpty ();
}

bool FUrl::getFullPath (String& out) const
{
	return getUrlText (out);
}

tresult FUrl::getFullPathText (char16* buffer)
{
	if (!buffer)
		return kInvalidArgument;
	String text;
	getUrlText (text);
	copyOut (text, buffer);
	return kResultOk;
}

bool FUrl::isRoot () const
{
	return file.empty ();
}

void FUrl::setName (const ConstString& text)
{
	FPath::setName (textOfUtf8 (escape (utf8Of (text))));
}

void FUrl::descend (const ConstString& newName, int16 kind)
{
	if (!file.empty () && file.back () != '/')
		file += "/";
	file += escape (utf8Of (newName));
	if (kind == kFolder)
		file += "/";
	rebuildView ();
}

bool FUrl::ascend ()
{
	elementKind = kFolder;
	if (file.empty ())
		return false;
	if (file.back () == '/')
		file.pop_back ();
	size_t slash = file.rfind ('/');
	file = slash == std::string::npos ? std::string () : file.substr (0, slash + 1);
	rebuildView ();
	return true;
}

void FUrl::setFile (const ConstString& text, bool escaped)
{
	file = utf8Of (text);
	if (escaped)
		file = escape (file);
	rebuildView ();
}

void FUrl::assign (const FUrl& other)
{
	if (&other == this)
		return;
	folder = other.folder;
	name = other.name;
	elementKind = other.elementKind;
	protocol = other.protocol;
	host = other.host;
	port = other.port;
	file = other.file;
	user = other.user;
	password = other.password;
	dropHandler ();
	if (other.handler)
		findHandler ();
}

void FUrl::redirectTo (const FUrl& target)
{
	protocol = target.protocol;
	host = target.host;
	port = target.port;
	file = target.file;
	rebuildView ();
}

bool FUrl::setDefaultPort ()
{
	return FUrlHandler::findDefaultPort (protocol, port);
}

bool FUrl::findHandler ()
{
	if (!handler)
		handler = FUrlHandler::createFor (this);
	return handler != nullptr;
}

tresult FUrl::openStream (IBStream** out)
{
	if (!out)
		return kInvalidArgument;
	*out = nullptr;
	if (!findHandler () || !handler->open ())
		return kResultFalse;
	FStream* stream = handler->getStream ();
	if (!stream)
		return kResultFalse;
	*out = static_cast<IBStream*> (stream);
	return kResultOk;
}

bool FUrl::isValidHost (const std::string& text)
{
	for (char c : text)
		if ((uint8)c <= ' ' || (uint8)c == 0x7F || c == '/' || c == '@')
			return false;
	return true;
}

std::string FUrl::escape (const std::string& text)
{
	static const char* digits = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < text.size (); i++)
	{
		uint8 c = (uint8)text[i];
		if (keptAsItIs (c) || isEscapeAt (text, i))
			out += (char)c;
		else
		{
			out += '%';
			out += digits[c >> 4];
			out += digits[c & 15];
		}
	}
	return out;
}

void FUrl::escape (String& text)
{
	text = textOfUtf8 (escape (utf8Of (text)));
}

std::string FUrl::unescape (const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size (); i++)
	{
		if (isEscapeAt (text, i))
		{
			out += (char)(hexDigitValue (text[i + 1]) << 4 | hexDigitValue (text[i + 2]));
			i += 2;
		}
		else
			out += text[i];
	}
	return out;
}

void FUrl::unescape (String& text)
{
	text = textOfUtf8 (unescape (utf8Of (text)));
}
