// The built-in URL handlers: "file" reads files through the native file
// system; "http" fetches a resource with an HTTP/1.0 GET over TCP, follows
// redirects, goes through a configured proxy (settings group
// "HttpHandlerDefaults") and answers Basic authentication challenges with
// credentials the user gives in a dialog on the main thread; "https" does the
// same over TLS with the server's certificate and host name verified.
//
// HTTP opens block until the server answers: callers run them on a worker
// thread, never the main thread (which delivers the credentials dialog's
// message). Redirects (10) and authentication retries (3 each) are bounded;
// a redirect never leaves the handler's protocol (so https never falls back
// to http), and credentials are dropped when a redirect leads to another
// host. Request lines and headers never carry control characters from a URL.
#pragma once

#include "core/threadsignal.h"
#include "storage/furl.h"

#include <mutex>
#include <string>

class FMessage;
class FUrlStream;

class FUrlFileHandler : public FUrlHandler
{
public:
	DECLARE_CMCLASS (FUrlFileHandler, FUrlHandler)

	explicit FUrlFileHandler (FUrl* url = nullptr) : FUrlHandler (url) {}
	FUrlFileHandler (const FUrlFileHandler& other) : FUrlHandler (other), size (other.size) {}

	bool open () override;
	bool close () override;
	int64 getSize () const override { return size; }

private:
	int64 size = 0;
};

class FUrlHttpHandler : public FUrlHandler
{
public:
	DECLARE_CMCLASS (FUrlHttpHandler, FUrlHandler)

	/** Shows the credentials dialog with the title; user and password are
	 * filled in and receive what the user typed; true when confirmed. */
	using CredentialsDialog = bool (*) (const char16* title, String& user, String& password);

	static constexpr int32 kMaxRedirects = 10;
	static constexpr int32 kMaxAuthenticationTries = 3;

	explicit FUrlHttpHandler (FUrl* url = nullptr) : FUrlHandler (url) {}
	/** Same URL, credentials, flags and size; no stream, a signal of its own. */
	FUrlHttpHandler (const FUrlHttpHandler& other);

	bool open () override;
	bool close () override;
	/** From any thread: ends a blocking transfer. */
	void cancel () override;
	FStream* getStream () const override;
	int64 getSize () const override { return size; }
	/** "authenticate WWW": shows the dialog and wakes the opening thread. */
	int32 handleMessage (FMessage* message) override;

	/** Every non-empty response line of the last open, each with "\n". */
	const std::string& getResponse () const { return response; }
	int32 getStatus () const { return status; }

	/** Installed by the user interface; without one a challenge is declined.
	 * The program leaves it unset: this program opens no address that asks for credentials; a challenge is
	 * declined and the open fails. */
	static void setCredentialsDialog (CredentialsDialog dialog);
	/** The thread that delivers messages: an open there that meets a
	 * challenge fails at once instead of waiting for itself. */
	static void setMainThread ();

protected:
	/** The protocol a redirect may lead to ("http"). */
	virtual const char8* protocolName () const { return "http"; }
	virtual bool secure () const { return false; }
	virtual uint16 defaultPort () const { return 80; }

private:
	enum class Step
	{
		kDone,
		kFailed,
		kAgain,
	};
	Step attempt (int32& redirects, int32& proxyTries, int32& tries);
	void dropStream ();
	bool askCredentials ();

	int64 size = 0;
	std::string response;
	int32 status = 0;
	int32 sendProxyCredentials = 0;
	int32 sendCredentials = 0;
	std::string user;
	std::string password;
	bool accepted = false;
	ThreadSignal signal;
	mutable std::mutex streamLock; // cancel may come from another thread
};

class FUrlHttpsHandler : public FUrlHttpHandler
{
public:
	DECLARE_CMCLASS (FUrlHttpsHandler, FUrlHttpHandler)

	explicit FUrlHttpsHandler (FUrl* url = nullptr) : FUrlHttpHandler (url) {}
	FUrlHttpsHandler (const FUrlHttpsHandler& other) = default;

protected:
	const char8* protocolName () const override { return "https"; }
	bool secure () const override { return true; }
	uint16 defaultPort () const override { return 443; }
};

/** Converts between "file" URLs and native paths. */
class UrlPathConverter : public CmObject
{
public:
	DECLARE_CMCLASS (UrlPathConverter, CmObject)

	/** 0 when it converts the object into the target class, else 1. */
	int32 canConvert (FObject* object, const char8* targetClass) const;
	/** A new object, or null. */
	FObject* convert (FObject* object, const char8* targetClass) const;
	/** The one converter (made on first use). */
	static UrlPathConverter& registerOnce ();
};

/** Registers "file" (port 0), "http" (80) and "https" (443) once per process
 * (also the start-up hooks "FUrlFileHandler", "FUrlHttpHandler" and
 * "FUrlHttpsHandler"). */
void registerUrlHandlers ();
