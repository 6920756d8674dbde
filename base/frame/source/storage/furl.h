// FUrl: a resource named by protocol, host, port, file, user and password,
// opened as a stream through the handler of its protocol. It is also a path
// (FPath): it keeps a folder-and-name view of itself, so code that lists,
// compares or descends paths can hold a URL. The protocol registry maps each
// protocol to its default port and the factory of its handler; the handlers
// (file, http, https) live in storage/furlhandlers.h.
//
// Parsing refuses what would change what a URL names: a port outside 1 to
// 65535 and a host holding control characters or blanks leave the URL as it
// was (setUrl answers kInvalidArgument); unescaping decodes only "%" and two
// hexadecimal digits. Passwords are never written into either stored form.
//
// One thread at a time per URL; the registry is filled at start-up and only
// read afterwards.
#pragma once

#include "storage/fpath.h"

#include <string>

class FStream;
class FUrl;
class FArchive;
class FAttributes;
class IBStream;

/** The URL interface modules see. */
class IUrl : public FUnknown
{
public:
	virtual tresult setUrl (const char16* text) = 0;
	/** At least 1024 units; the URL text cut to 1023 and terminated. */
	virtual tresult getUrl (char16* buffer) = 0;
	virtual tresult setUrlParts (const char16* protocol, const char16* host, int32 port, const char16* file) = 0;
	/** 2 for a null out, 1 when no handler opens it; 0 and the stream
	 * (borrowed from the handler) otherwise. */
	virtual tresult openStream (IBStream** out) = 0;

	static constexpr FUID iid {0xF9B5EF29, 0x21924B75, 0xAC5C3C6B, 0xB33C54A7};

protected:
	~IUrl () = default;
};

/** The base of protocol handlers. A handler belongs to its URL (which holds
 * the one reference) and holds the open stream between open and close. */
class FUrlHandler : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FUrlHandler, CmObject)

	/** Makes a handler for the URL, or null when it declines. */
	using Factory = FUrlHandler* (*) (FUrl* url);

	explicit FUrlHandler (FUrl* url = nullptr) : url (url) {}
	FUrlHandler (const FUrlHandler& other) : CmObject (other), url (other.url) {}
	/** Neither closes nor releases the stream: its user closes it first. */
	~FUrlHandler () override = default;

	/** Opens the stream; true when one is (already) open. */
	virtual bool open () = 0;
	/** Gives the stream back; false when none was open. */
	virtual bool close () = 0;
	/** Interrupts a blocking transfer (any thread); nothing in the base. */
	virtual void cancel () {}
	/** The open stream, or null (no reference added). */
	virtual FStream* getStream () const { return stream; }
	/** The size known for the resource; 0 in the base. */
	virtual int64 getSize () const { return 0; }

	FUrl* getUrl () const { return url; }
	void setUrl (FUrl* owner) { url = owner; }

	/** Appends a protocol to the registry; true. */
	static bool registerProtocol (const char8* protocol, uint16 defaultPort, Factory factory);
	/** The default port of the first entry of the protocol; false when none. */
	static bool findDefaultPort (const std::string& protocol, uint16& port);
	/** The first handler that an entry of the URL's protocol makes. */
	static FUrlHandler* createFor (FUrl* url);

protected:
	FUrl* url;
	FStream* stream = nullptr;
};

/** One entry of the protocol registry. */
class UrlMetaHandler : public CmObject
{
public:
	DECLARE_CMCLASS (UrlMetaHandler, CmObject)

	UrlMetaHandler (const char8* protocol = nullptr, uint16 port = 0, FUrlHandler::Factory factory = nullptr)
	: protocol (protocol ? protocol : ""), defaultPort (port), factory (factory)
	{
	}

	std::string protocol;
	uint16 defaultPort;
	FUrlHandler::Factory factory;
};

class FUrl : public FPath, public IUrl
{
public:
	DECLARE_CMCLASS (FUrl, FPath)

	/** Empty. */
	FUrl ();
	/** Host and file trimmed; the port is the protocol's default. */
	FUrl (const ConstString& protocol, const ConstString& host, const ConstString& file);
	/** Stored as given (host and file trimmed); no registry lookup. */
	FUrl (const ConstString& protocol, const ConstString& host, uint16 port, const ConstString& file,
	      const ConstString& user, const ConstString& password);
	/** Parsed from a URL text (setUrl). */
	explicit FUrl (const ConstString& text);
	/** Copies every field; a handler of its own is looked up when the source
	 * has one. */
	FUrl (const FUrl& other);
	FUrl& operator= (const FUrl& other) = delete;
	~FUrl () override;

	// FUnknown: one count for the object and its faces
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FPath::addRef (); }
	uint32 release () override { return FPath::release (); }

	// CmObject
	bool isEqual (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// FPath
	/** The name is escaped and becomes the view's name. */
	void setName (const ConstString& text) override;
	void descend (const ConstString& newName, int16 kind) override;
	bool ascend () override;
	bool isRoot () const override;
	/** The URL text; true when not empty. */
	bool getFullPath (String& out) const override;
	tresult getFullPathText (char16* buffer) override;

	// IUrl
	tresult setUrl (const char16* text) override;
	tresult getUrl (char16* buffer) override { return getFullPathText (buffer); }
	tresult setUrlParts (const char16* protocol, const char16* host, int32 port, const char16* file) override;
	tresult openStream (IBStream** out) override;

	/** Parses the text into the fields; kInvalidArgument (nothing changed)
	 * for a port outside 1 to 65535 or a host with control characters. */
	tresult setUrlText (const ConstString& text);
	/** The composed URL text (never the user or password). */
	bool getUrlText (String& out) const;
	std::string urlText () const;
	void setFile (const ConstString& text, bool escape);
	/** Copies the other URL's fields; a handler of its own when the other has one. */
	void assign (const FUrl& other);
	/** Takes the other URL's protocol, host, port and file, keeping this
	 * URL's handler (a handler following a redirect). */
	void redirectTo (const FUrl& target);
	bool findHandler ();
	bool setDefaultPort ();
	FUrlHandler* getHandler () const { return handler; }

	const std::string& getProtocol () const { return protocol; }
	const std::string& getHost () const { return host; }
	uint16 getPort () const { return port; }
	const std::string& getFile () const { return file; }
	const std::string& getUser () const { return user; }
	const std::string& getPassword () const { return password; }
	void setHost (const std::string& text) { host = text; }
	void setPassword (const std::string& text) { password = text; }

	/** Percent-escapes every byte but letters, digits and "-./_~&+=?"; an
	 * escape already in the text ("%" and two hexadecimal digits) is kept,
	 * so escaping twice changes nothing. */
	static std::string escape (const std::string& utf8);
	static void escape (String& text);
	/** Decodes "%" and two hexadecimal digits; any other "%" stays as it is. */
	static std::string unescape (const std::string& utf8);
	static void unescape (String& text);
	/** True for a host without control characters, blanks, "/" or "@". */
	static bool isValidHost (const std::string& host);

private:
	void rebuildView ();
	void dropHandler ();

	FUrlHandler* handler = nullptr;
	std::string protocol;
	std::string host;
	uint16 port = 0;
	std::string file;
	std::string user;
	std::string password;
};

/** UTF-8 of a text, and a text of UTF-8 (helpers of the URL code). */
std::string utf8Of (const ConstString& text);
String textOfUtf8 (const std::string& utf8);
