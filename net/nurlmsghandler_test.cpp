#include "net/nurlmsghandler.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "storage/fstream.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"

#include <gtest/gtest.h>

namespace {

TEST (NUrlMsgHandler, StmpUrlsConnectWithAndWithoutAPort)
{
	NetworkStreamsOn streams;
	ASSERT_TRUE (NUrlMsgHandler::registerScheme ());
	// With a port: where it says.
	SysSocket::Listener* listener = SysSocket::listen ("127.0.0.9", 0, 4);
	ASSERT_NE (listener, nullptr);
	const uint16 port = SysSocket::localPort (listener);
	auto* url = new FUrl (ConstString (("stmp://127.0.0.9:" + std::to_string (port)).c_str ()));
	ASSERT_TRUE (url->findHandler ());
	EXPECT_TRUE (FCast<NUrlMsgHandler> (url->getHandler ()));
	ASSERT_TRUE (url->getHandler ()->open ());
	ASSERT_NE (url->getHandler ()->getStream (), nullptr);
	SysSocket::Connection* accepted = SysSocket::accept (listener, 5000);
	ASSERT_NE (accepted, nullptr);
	EXPECT_EQ (url->getHandler ()->getStream ()->writeRaw ("ping", 4), 4);
	char got[4] = {};
	EXPECT_EQ (SysSocket::receiveWithin (accepted, got, 4, 5000), 4);
	EXPECT_TRUE (url->getHandler ()->close ());
	EXPECT_EQ (url->getHandler ()->getStream (), nullptr);
	SysSocket::close (accepted);
	url->release ();
	SysSocket::close (listener);

	// Without a port: 6991, which the URL's text then shows.
	SysSocket::Listener* messagePort = SysSocket::listen ("127.0.0.77", NUrlMsgHandler::kDefaultPort, 4);
	if (!messagePort)
		GTEST_SKIP () << "127.0.0.77:6991 is taken";
	auto* bare = new FUrl (ConstString ("stmp://127.0.0.77"));
	ASSERT_TRUE (bare->findHandler ());
	EXPECT_TRUE (bare->getHandler ()->open ());
	EXPECT_EQ (bare->getPort (), NUrlMsgHandler::kDefaultPort);
	EXPECT_NE (bare->urlText ().find (":6991"), std::string::npos) << bare->urlText ();
	bare->getHandler ()->close ();
	bare->release ();
	SysSocket::close (messagePort);
	// A URL that names nobody does not open.
	auto* nobody = new FUrl (ConstString ("stmp://127.0.0.9:1"));
	ASSERT_TRUE (nobody->findHandler ());
	EXPECT_FALSE (nobody->getHandler ()->open ());
	nobody->release ();
}

TEST (NAddressLookup, AnswersWithinTheCallersArrayAndNeverGrows)
{
	auto* lookup = new NAddressLookupImp;
	INetAddressLookup* face = nullptr;
	ASSERT_EQ (lookup->queryInterface (INetAddressLookup::iid.toTUID (), (void**)&face), kResultOk);
	const char8* addresses[8] = {};
	const char8* host = nullptr;
	if (face->getLocalAddresses (addresses, 8, &host) != kResultOk)
	{
		EXPECT_EQ (addresses[0], nullptr);
		EXPECT_EQ (host, nullptr);
	}
	else
	{
		int32 first = 0;
		while (addresses[first])
			first++;
		ASSERT_NE (host, nullptr);
		EXPECT_GT (first, 0);
		// Asked again: the same list, not the list twice.
		ASSERT_EQ (face->getLocalAddresses (addresses, 8, &host), kResultOk);
		int32 second = 0;
		while (addresses[second])
			second++;
		EXPECT_EQ (second, first);
		// An array of one holds only the closing null.
		const char8* one[1] = {"x"};
		EXPECT_EQ (face->getLocalAddresses (one, 1, &host), kResultOk);
		EXPECT_EQ (one[0], nullptr);
	}
	lookup->enabled = false;
	EXPECT_EQ (face->getLocalAddresses (addresses, 8, &host), kResultFalse);
	EXPECT_EQ (addresses[0], nullptr);
	face->release ();
	lookup->release ();
}

// Code that holds only the interface's ID makes a lookup through the class
// registry: the record under that ID answers the interface itself.
TEST (NAddressLookup, TheRegistryMakesItFromTheInterfaceId)
{
	const char* id = reinterpret_cast<const char*> (INetAddressLookup::iid.toTUID ());
	ClassFactory* registry = ClassFactory::instance ();
	ASSERT_TRUE (registry);
	const MetaClass* record = registry->findByClassId (id);
	ASSERT_TRUE (record);
	EXPECT_EQ (record->getClassName (), nullptr);
	FUnknown* made = registry->createInstance (id);
	ASSERT_TRUE (made);
	INetAddressLookup* face = nullptr;
	ASSERT_EQ (made->queryInterface (INetAddressLookup::iid.toTUID (), (void**)&face), kResultOk);
	EXPECT_EQ (static_cast<FUnknown*> (face), made) << "the factory answers the interface";
	const char8* addresses[4] = {"x"};
	const char8* host = nullptr;
	if (face->getLocalAddresses (addresses, 4, &host) != kResultOk)
	{
		EXPECT_EQ (addresses[0], nullptr);
	}
	face->release ();
	made->release ();
}

} // namespace
