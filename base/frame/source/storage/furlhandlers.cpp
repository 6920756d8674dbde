#include "storage/furlhandlers.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "objects/base64.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/furlstream.h"
#include "storage/translatedtext.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <pthread.h>
#include <strings.h>

DEFINE_FCLASS (FUrlFileHandler, &FUrlHandler::metaClass, 0);
DEFINE_FCLASS (FUrlHttpHandler, &FUrlHandler::metaClass, 0);
DEFINE_FCLASS (FUrlHttpsHandler, &FUrlHttpHandler::metaClass, 0);
DEFINE_FCLASS (UrlPathConverter, &CmObject::metaClass, 0);

namespace {

std::atomic<FUrlHttpHandler::CredentialsDialog> credentialsDialog {nullptr};
std::atomic<bool> mainThreadKnown {false};
pthread_t mainThread;

constexpr const char8* kSettingsGroup = "HttpHandlerDefaults";
// The longest header line read; longer lines end the response.
constexpr int32 kMaxLine = 16384;

bool onMainThread ()
{
	return mainThreadKnown.load () && pthread_equal (pthread_self (), mainThread);
}

// The first integer in the text, 0 when none.
int64 firstInteger (const std::string& text)
{
	size_t i = text.find_first_of ("0123456789");
	if (i == std::string::npos)
		return 0;
	int64 value = 0;
	for (; i < text.size () && std::isdigit ((unsigned char)text[i]) && value < ((int64)1 << 56); i++)
		value = value * 10 + (text[i] - '0');
	return value;
}

// The header's value when the line starts with the name (ignoring case): the
// text after the name and one further character.
bool headerValue (const std::string& line, const char* name, std::string& value)
{
	size_t n = std::strlen (name);
	if (line.size () < n || ::strncasecmp (line.c_str (), name, n) != 0)
		return false;
	value = line.size () > n + 1 ? line.substr (n + 1) : std::string ();
	return true;
}

bool startsWithIgnoringCase (const std::string& text, const char* prefix)
{
	return ::strncasecmp (text.c_str (), prefix, std::strlen (prefix)) == 0;
}

// Characters that would end a request line or header early.
bool hasControlCharacters (const std::string& text)
{
	for (char c : text)
		if ((uint8)c < 0x20 || (uint8)c == 0x7F)
			return true;
	return false;
}

std::string basicCredentials (const std::string& user, const std::string& password)
{
	std::string pair = user + ":" + password;
	if (pair == ":" || hasControlCharacters (pair))
		return std::string ();
	String text (pair.c_str ());
	if (!encodeBase64 (text))
		return std::string ();
	return utf8Of (text);
}

std::string settingText (FDefaultPool& pool, const char8* key)
{
	const char16* text = pool.getString16 (kSettingsGroup, key);
	return text ? utf8Of (ConstString (text)) : std::string ();
}

} // namespace

//------------------------------------------------------------------------
// FUrlFileHandler
//------------------------------------------------------------------------

bool FUrlFileHandler::open ()
{
	if (stream)
		return true;
	if (!url)
		return false;
	std::string text = FUrl::unescape (url->getFile ());
	if (text.empty () || text.find ('\0') != std::string::npos)
		return false;
	// The stream keeps a reference to its path: a path of its own.
	IPtr<FNPath> path = IPtr<FNPath>::adopt (new FNPath);
	path->setNativePath (text.c_str ());
	path->setKind (FPath::kFile);
	stream = FNFileSystem::instance ().openStream (*path, kStreamPlainRead, nullptr);
	if (!stream)
		return false;
	size = FNFileSystem::instance ().getStreamSize (stream);
	stream->addRef (); // the native file system's close gives one back
	return true;
}

bool FUrlFileHandler::close ()
{
	if (!stream)
		return false;
	FStream* held = stream;
	stream = nullptr;
	bool ok = FNFileSystem::instance ().closeStream (held);
	held->release ();
	return ok;
}

//------------------------------------------------------------------------
// FUrlHttpHandler
//------------------------------------------------------------------------

FUrlHttpHandler::FUrlHttpHandler (const FUrlHttpHandler& other)
: FUrlHandler (other), size (other.size), sendProxyCredentials (other.sendProxyCredentials),
  sendCredentials (other.sendCredentials), user (other.user), password (other.password)
{
}

void FUrlHttpHandler::setCredentialsDialog (CredentialsDialog dialog)
{
	credentialsDialog = dialog;
}

void FUrlHttpHandler::setMainThread ()
{
	mainThread = pthread_self ();
	mainThreadKnown = true;
}

FStream* FUrlHttpHandler::getStream () const
{
	std::lock_guard<std::mutex> guard (streamLock);
	return stream;
}

void FUrlHttpHandler::dropStream ()
{
	FStream* held;
	{
		std::lock_guard<std::mutex> guard (streamLock);
		held = stream;
		stream = nullptr;
	}
	if (auto* network = FCast<NStream> (held))
		network->disconnect ();
	if (held)
		held->release ();
}

void FUrlHttpHandler::cancel ()
{
	std::lock_guard<std::mutex> guard (streamLock);
	if (auto* network = FCast<NStream> (stream))
		network->cancel ();
}

bool FUrlHttpHandler::close ()
{
	if (!getStream ())
		return false;
	dropStream ();
	return true;
}

bool FUrlHttpHandler::open ()
{
	if (getStream ())
		return true;
	int32 redirects = 0, proxyTries = 0, tries = 0;
	for (;;)
	{
		Step step = attempt (redirects, proxyTries, tries);
		if (step == Step::kDone)
			return true;
		dropStream ();
		if (step == Step::kFailed)
			return false;
	}
}

bool FUrlHttpHandler::askCredentials ()
{
	// Waiting on the thread that delivers the dialog's message would wait
	// for ever.
	if (onMainThread () || !credentialsDialog.load ())
		return false;
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger)
		return false;
	accepted = false;
	messenger->post (static_cast<FObject*> (this), new FMessage ("authenticate WWW"));
	signal.wait ();
	return accepted;
}

int32 FUrlHttpHandler::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("authenticate WWW"))
		return 0;
	accepted = false;
	if (CredentialsDialog dialog = credentialsDialog.load ())
	{
		String userText = textOfUtf8 (user), passwordText = textOfUtf8 (password);
		accepted = dialog (translatedText (u"Authentication needed"), userText, passwordText);
		if (accepted)
		{
			user = utf8Of (userText);
			password = utf8Of (passwordText);
		}
	}
	signal.signal ();
	return 1;
}

FUrlHttpHandler::Step FUrlHttpHandler::attempt (int32& redirects, int32& proxyTries, int32& tries)
{
	if (!url || url->getHost ().empty () || !FUrl::isValidHost (url->getHost ()) ||
	    hasControlCharacters (url->getFile ()))
		return Step::kFailed;
	response.clear ();
	status = 0;

	// Proxy settings; the password may still stand in the settings.
	bool useProxy = false;
	std::string proxyHost, proxyUser, proxyPassword;
	uint16 proxyPort = 0;
	{
		FDefaultPool* pool = &FDefaultPool::instance ();
		int32 value = 0;
		useProxy = pool->getInt (kSettingsGroup, "Use Proxy", &value) == kResultOk && value != 0;
		if (pool->getInt (kSettingsGroup, "Proxy Port", &value) == kResultOk)
			proxyPort = (uint16)value;
		proxyHost = settingText (*pool, "Proxy Host");
		proxyUser = settingText (*pool, "Proxy User");
		proxyPassword = settingText (*pool, "Proxy Passwd");
	}
	if (useProxy && !FUrl::isValidHost (proxyHost))
		return Step::kFailed;

	auto* network = new FUrlStream (url);
	{
		std::lock_guard<std::mutex> guard (streamLock);
		stream = network;
	}
	uint16 port = url->getPort () ? url->getPort () : defaultPort ();
	const std::string& connectHost = useProxy ? proxyHost : url->getHost ();
	if (!network->connect (connectHost.c_str (), useProxy ? proxyPort : port, 6))
		return Step::kFailed;
	std::string proxyAuthorization;
	if (sendProxyCredentials)
	{
		std::string encoded = basicCredentials (proxyUser, proxyPassword);
		if (!encoded.empty ())
			proxyAuthorization = "Proxy-Authorization: Basic " + encoded + "\r\n";
	}
	bool tunnel = useProxy && secure ();
	if (tunnel)
	{
		// TLS goes through the proxy as a tunnel to the host.
		std::string connect = "CONNECT " + url->getHost () + ":" + std::to_string (port) + " HTTP/1.0\r\nHost: " +
		                      url->getHost () + "\r\n" + proxyAuthorization + "\r\n";
		if (network->writeBytes (connect.data (), (int64)connect.size ()) != (int64)connect.size ())
			return Step::kFailed;
		std::string line;
		if (network->readLine (line, kMaxLine) < 0)
			return Step::kFailed;
		int64 tunnelStatus = firstInteger (line.substr (std::min (line.find (' '), line.size ())));
		while (network->readLine (line, kMaxLine) > 0)
		{
		}
		if (tunnelStatus < 200 || tunnelStatus > 299)
			return Step::kFailed;
	}
	if (secure () && !network->startTls (url->getHost ().c_str ()))
		return Step::kFailed;

	std::string request = "GET ";
	request += useProxy && !tunnel ? url->urlText () : "/" + FUrl::escape (url->getFile ());
	request += " HTTP/1.0\r\nHost: " + url->getHost () + "\r\n";
	if (!tunnel)
		request += proxyAuthorization;
	if (sendCredentials)
	{
		std::string encoded = basicCredentials (user, password);
		if (!encoded.empty ())
			request += "Authorization: Basic " + encoded + "\r\n";
	}
	request += "User-Agent: Korvathen HTTP URL Handler\r\n\r\n";
	if (network->writeBytes (request.data (), (int64)request.size ()) != (int64)request.size ())
		return Step::kFailed;

	bool first = true, anyLine = false;
	std::string line;
	for (;;)
	{
		int32 length = network->readLine (line, kMaxLine);
		if (length < 0)
			return anyLine ? Step::kDone : Step::kFailed;
		anyLine = true;
		if (length == 0)
			return (status >= 400 && status <= 599) ? Step::kFailed : Step::kDone;
		response += line + "\n";
		if (first)
		{
			first = false;
			size_t space = line.find (' ');
			status = space == std::string::npos ? 0 : (int32)firstInteger (line.substr (space));
			continue;
		}
		std::string value;
		if (headerValue (line, "Content-Length:", value))
			size = firstInteger (value);
		else if (headerValue (line, "Location:", value) && (status == 301 || status == 302 || status == 307))
		{
			if (++redirects > kMaxRedirects)
				return Step::kFailed;
			FUrl target;
			target.redirectTo (*url);
			if (!value.empty () && value[0] == '/')
				target.setFile (textOfUtf8 (value.substr (1)), false);
			else if (target.setUrlText (textOfUtf8 (value)) != kResultOk)
				return Step::kFailed;
			// A redirect stays with this handler's protocol: https never
			// falls back to http.
			if (::strcasecmp (target.getProtocol ().c_str (), protocolName ()) != 0)
				return Step::kFailed;
			uint16 targetPort = target.getPort () ? target.getPort () : defaultPort ();
			if (::strcasecmp (target.getHost ().c_str (), url->getHost ().c_str ()) != 0 || targetPort != port)
			{
				// Credentials were given for the old host only.
				sendCredentials = 0;
				user.clear ();
				password.clear ();
			}
			url->redirectTo (target);
			return Step::kAgain;
		}
		else if (headerValue (line, "Proxy-Authenticate:", value) && status == 407 &&
		         startsWithIgnoringCase (value, "Basic"))
		{
			if (++proxyTries > kMaxAuthenticationTries)
				return Step::kFailed;
			sendProxyCredentials = 1;
			return Step::kAgain;
		}
		else if (headerValue (line, "WWW-Authenticate:", value) && status == 401 &&
		         startsWithIgnoringCase (value, "Basic"))
		{
			if (++tries > kMaxAuthenticationTries)
				return Step::kFailed;
			sendCredentials = 1;
			dropStream ();
			return askCredentials () ? Step::kAgain : Step::kFailed;
		}
	}
}

//------------------------------------------------------------------------
// UrlPathConverter
//------------------------------------------------------------------------

int32 UrlPathConverter::canConvert (FObject* object, const char8* targetClass) const
{
	if (!object || !targetClass)
		return 1;
	auto is = [targetClass] (const char* name) { return std::strcmp (targetClass, name) == 0; };
	if ((is ("FUrl") || is ("FPath") || is ("CmObject")) && FCast<FNPath> (object))
		return 0;
	const FUrl* url = FCast<FUrl> (object);
	if ((is ("FNPath") || is ("FPath") || is ("CmObject")) && url && url->getProtocol () == "file")
		return 0;
	return 1;
}

FObject* UrlPathConverter::convert (FObject* object, const char8* targetClass) const
{
	if (canConvert (object, targetClass) != 0)
		return nullptr;
	if (const FNPath* path = FCast<FNPath> (object))
	{
		String text;
		path->getFullPath (text);
		return new FUrl (ConstString (u"file"), ConstString (u""), 0, text, ConstString (u""), ConstString (u""));
	}
	const FUrl* url = FCast<FUrl> (object);
	auto* path = new FNPath (FPath::kFile);
	path->setNativePath (FUrl::unescape (url->getFile ()).c_str ());
	return path;
}

UrlPathConverter& UrlPathConverter::registerOnce ()
{
	static UrlPathConverter* converter = new UrlPathConverter;
	return *converter;
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------

void registerUrlHandlers ()
{
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	FUrlHandler::registerProtocol ("file", 0, [] (FUrl* url) -> FUrlHandler* { return new FUrlFileHandler (url); });
	FUrlHandler::registerProtocol ("http", 80, [] (FUrl* url) -> FUrlHandler* { return new FUrlHttpHandler (url); });
	FUrlHandler::registerProtocol ("https", 443,
	                               [] (FUrl* url) -> FUrlHandler* { return new FUrlHttpsHandler (url); });
}

ONE_TIME_STARTUP (registerUrlFileHandler, "FUrlFileHandler", 50)
{
	// Start-up runs on the main thread: the thread that delivers messages.
	FUrlHttpHandler::setMainThread ();
	registerUrlHandlers ();
	return true;
}
