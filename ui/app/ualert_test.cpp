#include "ui/app/ualertcontroller.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/app/uitestsupport.h"
#include "ui/values/ustringvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::u16string text (const String& s)
{
	return std::u16string (s.text16 (), s.length ());
}

} // namespace

TEST (Alerts, ControllerOffersValuesAndConditionsByItsArguments)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		const char* what;
		const char16* b2;
		const char16* b3;
		bool flag;
		int32 kind;
		std::vector<std::string> conditions; // those that hold
	};
	const Case cases[] = {
	    {"one button", nullptr, nullptr, false, 0, {"skipAddStandardButtons", "isWarning"}},
	    {"two buttons and the box", u"No", nullptr, true, 1,
	     {"skipAddStandardButtons", "hasButton2", "hasNotAgainOption", "isQuestion"}},
	    {"three buttons", u"No", u"Cancel", false, 2,
	     {"skipAddStandardButtons", "hasButton2", "hasButton3", "isInformation"}},
	};
	const char* all[] = {"skipAddStandardButtons", "hasButton2", "hasButton3", "hasNotAgainOption",
	                     "hasMessageView", "isWarning", "isQuestion", "isInformation", "unknown"};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		bool flag = false;
		auto alert = IPtr<UAlertController>::adopt (
		    new UAlertController (u"Save?", nullptr, c.kind, nullptr, c.b2, c.b3, c.flag ? &flag : nullptr));
		std::vector<std::string> holding;
		for (const char* name : all)
			if (alert->testCondition (name))
				holding.push_back (name);
		EXPECT_EQ (holding, c.conditions);
		EXPECT_EQ (text (alert->getButtonTitle (1)), u"OK") << "a missing first title is OK";
		EXPECT_TRUE (alert->findValue ("button1"));
		EXPECT_EQ (alert->findValue ("button3") != nullptr, c.b3 != nullptr);
		auto* message = FCast<UStringValue> (static_cast<FObject*> (alert->findValue ("message")));
		ASSERT_TRUE (message);
		EXPECT_EQ (message->getTag (), 100);
		EXPECT_EQ (text (message->getText ()), u"Save?");
		EXPECT_EQ (alert->findValue ("message"), message) << "made once";
	}
}

TEST (Alerts, ButtonsEndTheAlertAndTheBoxWritesTheFlag)
{
	uitest::HeadlessScope scope;
	bool notAgain = false;
	auto alert = IPtr<UAlertController>::adopt (
	    new UAlertController (u"Remove?", nullptr, 3, u"Remove", u"Keep", nullptr, &notAgain));
	int32 closes = 0;
	alert->setCloseRequest ([&] { closes++; });

	// Titles go to the controls bound to the values; a kind above 2 has no
	// default text for the box.
	auto button = IPtr<UView>::adopt (new UView (URect (0, 0, 80, 20)));
	auto box = IPtr<UView>::adopt (new UView (URect (0, 0, 80, 20)));
	auto name2 = IPtr<CmString>::adopt (new CmString ("button2"));
	auto nameBox = IPtr<CmString>::adopt (new CmString ("notAgain"));
	alert->viewCreated (button.get (), name2.get ());
	alert->viewCreated (box.get (), nameBox.get ());
	EXPECT_EQ (text (button->getName ()), u"Keep");
	EXPECT_TRUE (box->getName ().isEmpty ());
	EXPECT_STREQ (UAlertController::getIconName (3), "kIconAsterisk");
	EXPECT_EQ (std::u16string (UAlertController::getDefaultNotAgainText (1)), u"Please, don't ask again.");

	alert->findValue ("notAgain")->setValueAndNotify (1);
	EXPECT_TRUE (notAgain);
	EXPECT_EQ (alert->getResult (), 0);
	EXPECT_EQ (closes, 0);
	alert->findValue ("button2")->setValueAndNotify (1);
	EXPECT_EQ (alert->getResult (), 2);
	EXPECT_EQ (closes, 1);
}
