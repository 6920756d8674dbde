#include "ui/app/ulinkopener.h"

#include "platform/headless/headlessservices.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

TEST (LinkOpener, OpensOnlyWebMailAndFileLinks)
{
	uitest::HeadlessScope scope;
	const struct
	{
		const char* link;
		bool opens;
	} cases[] = {
	    {"http://example.org/a?b=c", true},
	    {"HTTPS://example.org", true},
	    {"mailto:someone@example.org", true},
	    {"file:///home/user/manual.pdf", true},
	    {"javascript:alert(1)", false},
	    {"ftp://example.org", false},
	    {"-e http://example.org", false},
	    {"/bin/sh", false},
	    {"http://example.org/\nsecond", false},
	    {"", false},
	    {nullptr, false},
	};
	std::vector<std::string> expected;
	for (const auto& c : cases)
	{
		EXPECT_EQ (ULinkOpener::open (c.link), c.opens) << (c.link ? c.link : "null");
		if (c.opens)
			expected.push_back (c.link);
	}
	EXPECT_EQ (HeadlessServices::getOpenedLinks (), expected) << "each link handed over whole";
}

TEST (LinkOpener, MailLinksEscapeEveryField)
{
	EXPECT_EQ (ULinkOpener::makeMailLink ("support@example.org", "Take 3 & more", "Line 1\nLine 2"),
	           "mailto:support@example.org?subject=Take%203%20%26%20more&body=Line%201%0ALine%202");
	// A field cannot add recipients or headers.
	EXPECT_EQ (ULinkOpener::makeMailLink ("a@b.org?cc=evil@x.org", "s&bcc=evil@x.org", nullptr),
	           "mailto:a%40b.org%3Fcc%3Devil@x.org?subject=s%26bcc%3Devil%40x.org");
	EXPECT_EQ (ULinkOpener::makeMailLink ("a@b.org", "", ""), "mailto:a@b.org");
}
