// The "stmp" URL scheme: the message port of another instance of the
// program. Opening a URL of it makes a TCP connection to that port (6991
// when the URL names none; its text then shows the port) over which the
// caller writes one message connection (net/netwire.h). Registered at
// start-up; opens nothing until asked. Plus the address lookup: the host
// name and its IPv4 addresses for code that holds only the interface.
// Never on the audio thread.
#pragma once

#include "core/funknown.h"
#include "storage/furl.h"

#include <string>
#include <vector>

class NStream;

class NUrlMsgHandler : public FUrlHandler
{
public:
	DECLARE_ABSTRACT_CMCLASS (NUrlMsgHandler, FUrlHandler)

	static constexpr uint16 kDefaultPort = 6991;

	explicit NUrlMsgHandler (FUrl* url = nullptr);
	~NUrlMsgHandler () override;
	NUrlMsgHandler* clone () const override { return new NUrlMsgHandler (url); }

	/** Port 0 becomes 6991; then a TCP connection to the URL's host and
	 * port; true when connected. */
	bool open () override;
	/** Disconnects; true. */
	bool close () override;
	void cancel () override;
	FStream* getStream () const override;

	/** Registers the scheme "stmp" (once; also the start-up hook's work). */
	static bool registerScheme ();

private:
	NStream* connection;
};

/** The host name and the host's IPv4 addresses. */
class INetAddressLookup : public FUnknown
{
public:
	/** Fills at most capacity - 1 pointers to dotted addresses (valid while
	 * the object lives) and a closing null, and the host name; 0 on
	 * success; 1 (first entry and name null) when the host name or its
	 * addresses cannot be had. */
	virtual tresult getLocalAddresses (const char8** addresses, int32 capacity, const char8** hostName) = 0;

	static constexpr FUID iid {0xBF9D436F, 0xF7924635, 0x89ED1234, 0x829B3E9F};

protected:
	~INetAddressLookup () = default;
};

class NAddressLookupImp : public CmObject, public INetAddressLookup
{
public:
	DECLARE_CMCLASS (NAddressLookupImp, CmObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Each call looks up afresh: the list it answers holds each address once. */
	tresult getLocalAddresses (const char8** addresses, int32 capacity, const char8** hostName) override;

	bool enabled = true;

private:
	bool collectLocalAddresses ();

	std::vector<std::string> list;
	std::string host;
};
