#include "storage/furlhandlers.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fstream.h"
#include "storage/nstream_testsupport.h"
#include "storage/syssocket.h"
#include "vdtest/httptestserver.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

std::string readUrlAll (FStream* stream)
{
	std::string out;
	char buffer[4096];
	for (int64 n; (n = stream->readRaw (buffer, sizeof (buffer))) > 0;)
		out.append (buffer, (size_t)n);
	return out;
}

struct Opened
{
	bool ok = false;
	int32 status = 0;
	int64 size = 0;
	std::string body;
};

// Opens the URL on a worker thread (HTTP opens block) while this thread
// delivers posted messages, as the main loop does.
Opened fetch (const std::string& text)
{
	IPtr<FUrl> url = IPtr<FUrl>::adopt (new FUrl (vdtest::wide (text.c_str ())));
	Opened result;
	std::atomic<bool> done {false};
	std::thread opener ([&] {
		IBStream* stream = nullptr;
		result.ok = url->openStream (&stream) == kResultOk;
		if (auto* http = FCast<FUrlHttpHandler> (url->getHandler ()))
			result.status = http->getStatus ();
		if (result.ok)
		{
			result.size = url->getHandler ()->getSize ();
			result.body = readUrlAll (url->getHandler ()->getStream ());
			url->getHandler ()->close ();
		}
		done = true;
	});
	auto until = std::chrono::steady_clock::now () + std::chrono::seconds (60);
	while (!done && std::chrono::steady_clock::now () < until)
	{
		FMessenger::instance ()->dispatchPending ();
		std::this_thread::sleep_for (std::chrono::milliseconds (2));
	}
	opener.join ();
	if (url->getHandler ())
	{
		EXPECT_EQ (url->getHandler ()->getStream (), nullptr) << text;
	}
	return result;
}

bool giveCredentials (const char16* title, String& user, String& password)
{
	user = vdtest::wide ("user");
	password = vdtest::wide ("secret");
	return vdtest::utf8 (ConstString (title)) == "Authentication needed";
}

class UrlHandlers : public ::testing::Test
{
protected:
	void SetUp () override { registerUrlHandlers (); }
	void TearDown () override
	{
		FUrlHttpHandler::setCredentialsDialog (nullptr);
		SysSocket::setExtraTrustFile (nullptr);
	}
	NetworkStreamsOn streams;
	vdtest::TempFolder temp;
};

TEST_F (UrlHandlers, FileUrlsOpenTheFileTheyName)
{
	std::ofstream (temp.path () / "a b.txt") << "spaced";
	std::string text = "file://" + FUrl::escape ((temp.path () / "a b.txt").string ());
	ASSERT_NE (text.find ("%20"), std::string::npos);
	IPtr<FUrl> held = IPtr<FUrl>::adopt (new FUrl (vdtest::wide (text.c_str ())));
	FUrl& url = *held;
	IBStream* stream = nullptr;
	ASSERT_EQ (url.openStream (&stream), kResultOk);
	EXPECT_EQ (url.getHandler ()->getSize (), 6);
	EXPECT_EQ (readUrlAll (url.getHandler ()->getStream ()), "spaced");
	EXPECT_TRUE (url.getHandler ()->close ());
	EXPECT_FALSE (url.getHandler ()->close ());

	// Through the native file system: opened by the URL, closed through its handler.
	FStream* opened = FNFileSystem::instance ().openStream (url, kStreamRead, nullptr);
	ASSERT_TRUE (opened);
	EXPECT_EQ (readUrlAll (opened), "spaced");
	EXPECT_TRUE (FNFileSystem::instance ().closeStream (opened));
	FUrl missing (vdtest::wide (("file://" + (temp.path () / "none").string ()).c_str ()));
	EXPECT_EQ (missing.openStream (&stream), kResultFalse);
}

TEST_F (UrlHandlers, HttpStatusRedirectsAndTheirBounds)
{
	vdtest::HttpTestServer server (temp.path ().string ());
	ASSERT_NE (server.getPort (), 0);
	const std::string base = "http://127.0.0.1:" + std::to_string (server.getPort ());

	Opened ok = fetch (base + "/ok");
	EXPECT_TRUE (ok.ok);
	EXPECT_EQ (ok.status, 200);
	EXPECT_EQ (ok.size, 10);
	EXPECT_EQ (ok.body, "hello body");

	Opened missing = fetch (base + "/missing");
	EXPECT_FALSE (missing.ok);
	EXPECT_EQ (missing.status, 404);

	EXPECT_EQ (fetch (base + "/redirect?to=" + base + "/ok").body, "hello body");
	EXPECT_EQ (fetch (base + "/redirect?to=/ok").body, "hello body"); // a location on the same host
	EXPECT_FALSE (fetch (base + "/loop").ok);                          // redirects are bounded
	EXPECT_FALSE (fetch (base + "/redirect?to=ftp://127.0.0.1/x").ok); // another protocol

	// A challenge of another scheme is not answered.
	FUrlHttpHandler::setCredentialsDialog (giveCredentials);
	Opened digest = fetch (base + "/digest");
	EXPECT_FALSE (digest.ok);
	EXPECT_EQ (digest.status, 401);

	// Nothing listens: the open fails.
	EXPECT_FALSE (fetch ("http://127.0.0.1:1/ok").ok);
}

TEST_F (UrlHandlers, CredentialsGoOnlyToTheHostThatAskedForThem)
{
	vdtest::HttpTestServer server (temp.path ().string ());
	ASSERT_NE (server.getPort (), 0);
	const std::string port = std::to_string (server.getPort ());
	const std::string base = "http://127.0.0.1:" + port;

	// Without a dialog the challenge is declined.
	EXPECT_FALSE (fetch (base + "/auth").ok);

	FUrlHttpHandler::setCredentialsDialog (giveCredentials);
	EXPECT_EQ (fetch (base + "/auth").body, "welcome");
	// Redirected on the same host, the credentials go along...
	std::string same = fetch (base + "/auth?to=" + base + "/echo").body;
	EXPECT_NE (same.find ("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << same;
	// ...but not to another host.
	std::string other = fetch (base + "/auth?to=http://localhost:" + port + "/echo").body;
	EXPECT_NE (other.find ("User-Agent: Korvathen HTTP URL Handler"), std::string::npos) << other;
	EXPECT_EQ (other.find ("Authorization"), std::string::npos) << other;

	// Wrong credentials are not retried without end.
	FUrlHttpHandler::setCredentialsDialog ([] (const char16*, String& user, String& password) {
		user = vdtest::wide ("user");
		password = vdtest::wide ("wrong");
		return true;
	});
	Opened refused = fetch (base + "/auth");
	EXPECT_FALSE (refused.ok);
}

TEST_F (UrlHandlers, HttpsVerifiesTheServerAndNeverFallsBackToHttp)
{
	const std::string cert = (temp.path () / "cert.pem").string (), key = (temp.path () / "key.pem").string ();
	if (vdtest::runQuietly ({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
	                         "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"}) != 0)
		GTEST_SKIP () << "openssl is not installed";
	vdtest::HttpTestServer server (temp.path ().string (), cert, key);
	ASSERT_NE (server.getPort (), 0);
	const std::string port = std::to_string (server.getPort ());

	// Not trusted yet: the certificate is our own.
	EXPECT_FALSE (fetch ("https://localhost:" + port + "/ok").ok);
	SysSocket::setExtraTrustFile (cert.c_str ());
	Opened ok = fetch ("https://localhost:" + port + "/ok");
	EXPECT_TRUE (ok.ok);
	EXPECT_EQ (ok.body, "hello body");
	// The certificate names localhost, not the address.
	EXPECT_FALSE (fetch ("https://127.0.0.1:" + port + "/ok").ok);
	// A redirect down to http is not followed.
	EXPECT_FALSE (fetch ("https://localhost:" + port + "/redirect?to=http://localhost:" + port + "/ok").ok);
	EXPECT_EQ (fetch ("https://localhost:" + port + "/redirect?to=/ok").body, "hello body");
}

} // namespace
