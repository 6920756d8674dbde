#include "storage/furl.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/furlhandlers.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parsed
{
	std::string protocol, host;
	int port;
	std::string file, user, password, composed;
};

Parsed parse (const char* text, FUrl& url)
{
	url.setUrlText (vdtest::wide (text));
	return {url.getProtocol (), url.getHost (), url.getPort (), url.getFile (), url.getUser (), url.getPassword (), url.urlText ()};
}

bool operator== (const Parsed& a, const Parsed& b)
{
	return a.protocol == b.protocol && a.host == b.host && a.port == b.port && a.file == b.file && a.user == b.user &&
	       a.password == b.password && a.composed == b.composed;
}

std::ostream& operator<< (std::ostream& out, const Parsed& p)
{
	return out << p.protocol << "|" << p.host << "|" << p.port << "|" << p.file << "|" << p.user << "|" << p.password
	           << "|" << p.composed;
}

TEST (FUrl, ParsingAndComposing)
{
	registerUrlHandlers ();
	struct Case
	{
		const char* text;
		Parsed expected;
	} cases[] = {
	    {"http://host:8080/dir/x.html", {"http", "host", 8080, "dir/x.html", "", "", "http://host:8080/dir/x.html"}},
	    {"  http://me:pw@host:8080/dir/x.html ", {"http", "host", 8080, "dir/x.html", "me", "pw", "http://host:8080/dir/x.html"}},
	    {"http://host", {"http", "host", 80, "", "", "", "http://host:80/"}},
	    {"https://user@host/a", {"https", "host", 443, "a", "", "", "https://host:443/a"}},
	    {"file:///Users/me/a b.txt", {"file", "", 0, "/Users/me/a b.txt", "", "", "file:///Users/me/a b.txt"}},
	    {"gopher://old:70/x", {"gopher", "old", 70, "x", "", "", "gopher://old:70/x"}},
	};
	for (const Case& c : cases)
	{
		FUrl url;
		EXPECT_EQ (parse (c.text, url), c.expected) << c.text;
	}
	// A text without "://" keeps the previous protocol.
	FUrl url;
	parse ("http://first/x", url);
	EXPECT_EQ (parse ("second/y", url).protocol, "http");
	EXPECT_EQ (url.getHost (), "second");

	// Refused, leaving the URL as it was: ports outside 1..65535 (not cut to
	// 16 bits), hosts with control characters.
	for (const char* bad : {"http://host:99999/x", "http://host:0/x", "http://host:-1/", "http://host:8o/",
	                        "http://ho\rst/x", "http://ho st/", "http://host\n:80/"})
	{
		FUrl kept (vdtest::wide ("http://good:81/keep"));
		EXPECT_EQ (kept.setUrlText (vdtest::wide (bad)), kInvalidArgument) << bad;
		EXPECT_EQ (kept.urlText (), "http://good:81/keep") << bad;
	}
}

TEST (FUrl, EscapingAndTheView)
{
	registerUrlHandlers ();
	struct Case
	{
		const char* plain;
		const char* escaped;
	} escapes[] = {{"a b", "a%20b"}, {"%", "%25"}, {"\t", "%09"}, {"\xC3\xA9", "%c3%a9"}, {"a-._~&+=?/Z9", "a-._~&+=?/Z9"}};
	for (const Case& c : escapes)
		EXPECT_EQ (FUrl::escape (c.plain), c.escaped) << c.plain;
	// Escaping twice changes nothing; only real escapes are decoded.
	EXPECT_EQ (FUrl::escape (FUrl::escape ("a b%")), "a%20b%25");
	struct Unescape
	{
		const char* text;
		std::string plain;
	} unescapes[] = {{"%41%4a", "AJ"}, {"%zz", "%zz"}, {"100%", "100%"}, {"%4", "%4"}, {"a%20b", "a b"}};
	for (const Unescape& c : unescapes)
		EXPECT_EQ (FUrl::unescape (c.text), c.plain) << c.text;

	IPtr<FUrl> held = IPtr<FUrl>::adopt (new FUrl (vdtest::wide ("http://host/dir/page")));
	FUrl& url = *held;
	EXPECT_EQ (vdtest::utf8 (url.getFolder ()), "http://host:80/dir");
	EXPECT_EQ (vdtest::utf8 (url.getName ()), "page");
	EXPECT_TRUE (url.isFile ());
	url.ascend ();
	EXPECT_EQ (url.getFile (), "dir/");
	url.descend (vdtest::wide ("a b"), FPath::kFolder);
	EXPECT_EQ (url.getFile (), "dir/a%20b/");
	EXPECT_TRUE (url.ascend () && url.ascend ());
	EXPECT_TRUE (url.isRoot ());
	EXPECT_FALSE (url.ascend ());

	FUrl file (vdtest::wide ("file:///Users/me/a.txt"));
	EXPECT_EQ (vdtest::utf8 (file.getFolder ()), "file:///Users/me");
	EXPECT_EQ (vdtest::utf8 (file.getName ()), "a.txt");

	// The text handed to modules is cut to 1023 units.
	FUrl longUrl (vdtest::wide (("http://h/" + std::string (2000, 'x')).c_str ()));
	std::vector<char16> buffer (1024, 1);
	longUrl.getUrl (buffer.data ());
	EXPECT_EQ (buffer[1022], u'x');
	EXPECT_EQ (buffer[1023], 0);
}

TEST (FUrl, StoredFormsNeverHoldThePassword)
{
	FUrl url (vdtest::wide ("http://me:secret@host:81/file"));
	bool ok = false;
	std::vector<uint8> bytes = vdtest::storeBody (url, kBigEndian, &ok);
	ASSERT_TRUE (ok);
	EXPECT_EQ (std::string (bytes.begin (), bytes.end ()).find ("secret"), std::string::npos);
	FAttributes attributes;
	ASSERT_TRUE (url.storeAttributes (attributes));
	String value;
	EXPECT_FALSE (attributes.getString ("Password", value));
	FUrl restored;
	ASSERT_TRUE (restored.loadAttributes (attributes));
	EXPECT_EQ (restored.urlText (), "http://host:81/file");
	EXPECT_EQ (restored.getUser (), "me");

	// An unregistered protocol has no handler.
	FUrl gopher (vdtest::wide ("gopher://old:70/x"));
	IBStream* stream = nullptr;
	EXPECT_EQ (gopher.openStream (&stream), kResultFalse);
	EXPECT_EQ (gopher.openStream (nullptr), kInvalidArgument);
	EXPECT_EQ (gopher.getHandler (), nullptr);
}

} // namespace
