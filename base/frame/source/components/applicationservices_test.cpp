#include "components/applicationservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** What the installed handlers were asked, one line an alert. */
std::vector<std::u16string> gAsked;

int32 plainAnswer (const char16* message, const char16* button1, const char16*, const char16*, int32)
{
	gAsked.push_back (u"plain " + std::u16string (message) + u" " + std::u16string (button1 ? button1 : u"-"));
	return 2;
}

int32 kindAnswer (const char16* message, AlertKind kind, const char16* button1, const char16*, const char16*,
                  bool* notAgain)
{
	gAsked.push_back (u"kind " + std::u16string (message) + u" " + std::u16string (1, char16 (u'0' + int32 (kind))) +
	                  u" " + std::u16string (button1 ? button1 : u"-"));
	if (notAgain)
		*notAgain = true;
	return 3;
}

/** Both handlers as a test sets them, put back after. */
struct Handlers
{
	AlertHandler plain;
	KindAlertHandler kind;
	Handlers (AlertHandler p, KindAlertHandler k) : plain (setAlertHandler (p)), kind (setKindAlertHandler (k))
	{
		gAsked.clear ();
	}
	~Handlers ()
	{
		setAlertHandler (plain);
		setKindAlertHandler (kind);
	}
};

} // namespace

// An alert of a kind reaches the kind handler with its kind, buttons and
// box; without one the plain handler answers (no box: the flag stays as it
// was), and without either the first button.
TEST (KindAlerts, TheKindHandlerThenThePlainOneThenTheFirstButton)
{
	{
		Handlers handlers (&plainAnswer, &kindAnswer);
		bool notAgain = false;
		EXPECT_EQ (runAlert (u"Discard?", AlertKind::kQuestion, u"Discard", u"Keep", nullptr, &notAgain), 3);
		EXPECT_TRUE (notAgain);
		EXPECT_EQ (runAlert (u"Full", AlertKind::kInformation), 3);
		EXPECT_EQ (runAlert (u"Plain", u"OK"), 2) << "a plain alert stays with the plain handler";
		EXPECT_EQ (gAsked, (std::vector<std::u16string> {u"kind Discard? 1 Discard", u"kind Full 2 -", u"plain Plain OK"}));
	}
	{
		Handlers handlers (&plainAnswer, nullptr);
		bool notAgain = false;
		EXPECT_EQ (runAlert (u"Discard?", AlertKind::kWarning, u"Discard", u"Keep", nullptr, &notAgain), 2);
		EXPECT_FALSE (notAgain);
		EXPECT_EQ (gAsked, (std::vector<std::u16string> {u"plain Discard? Discard"}));
	}
	{
		Handlers handlers (nullptr, nullptr);
		bool notAgain = false;
		EXPECT_EQ (runAlert (u"Discard?", AlertKind::kQuestion, u"Discard", u"Keep", nullptr, &notAgain), 1);
		EXPECT_FALSE (notAgain);
		EXPECT_TRUE (gAsked.empty ());
	}
}
