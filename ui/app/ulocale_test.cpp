/*
 * Tests language detection, the table look-ups and the measurement system against the headless
 * platform. The fixture's scope resets the shared ULocale before and after each test, and tests
 * that need a certain answer from the platform set it through scope.platform () before asking.
 */
#include "ui/app/ulocale.h"

#include "core/textcodec.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct LocaleTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	ULocale& locale = ULocale::instance ();
	// ULocale's reset leaves the process-wide encoding alone, so the fixture puts it back for
	// later tests.
	~LocaleTest () override { setDefaultMultiByteEncodingForLanguage ("us"); }
};

TEST_F (LocaleTest, DetectionTakesTheLastMatchingLocalization)
{
	struct Case
	{
		std::vector<std::u16string> preferred;
		int32 language;
	};
	const Case cases[] = {
	    {{u"German", u"fr"}, 2},
	    {{u"Klingon"}, 0},
	    {{u"zh_CN"}, 9},
	    {{u"Chinese"}, 9},
	    {{u"zh"}, 0}, // the code is not matched, only the alternative code
	    {{u"Japanese", u"Klingon"}, 3},
	};
	for (const Case& c : cases)
	{
		// Without this an entry that matches nothing, such as "Klingon", would keep the language
		// of the case before.
		locale.reset ();
		std::vector<const char16*> texts;
		for (const auto& text : c.preferred)
			texts.push_back (text.c_str ());
		locale.detectLanguage (texts.data (), (int32)texts.size ());
		EXPECT_EQ (locale.getLanguage (), c.language) << (int)c.preferred.size ();
	}
	// Depends on the Japanese case being the last one run.
	EXPECT_EQ (defaultMultiByteEncoding (), encodingOfCodePage (kCodePageShiftJISX0213));
}

TEST_F (LocaleTest, FixedLanguageWinsAndDetectionAsksThePlatform)
{
	scope.platform ().setPreferredLocalizations ({u"German"}, true);
	locale.setLanguage (2);
	EXPECT_EQ (locale.getLanguage (), 2);
	// Clears the fixed index too, so the next getLanguage runs detection and finds German, index
	// 1.
	locale.reset ();
	EXPECT_EQ (locale.getLanguage (), 1);
	EXPECT_TRUE (locale.isDetected ());
}

TEST_F (LocaleTest, TableLookUps)
{
	EXPECT_STREQ (ULocale::getLanguageCode (49), "bp");
	EXPECT_EQ (std::u16string (ULocale::getLanguageName (42)), u"Azeri");
	EXPECT_EQ (ULocale::getLanguageName (50), nullptr);
	EXPECT_EQ (ULocale::findLanguageCode ("sv"), 28);
	EXPECT_EQ (ULocale::findLanguageCode ("xx"), 0);
	EXPECT_EQ (ULocale::findLanguageName (u"Faeroese"), 46);
	// Names match by exact case.
	EXPECT_EQ (ULocale::findLanguageName (u"faeroese"), 0);
	EXPECT_TRUE (ULocale::isDoubleByteLanguage (17));
	EXPECT_FALSE (ULocale::isDoubleByteLanguage (1));
	// 0xC0 starts a pair in Chinese but not in Korean, whose range ends at 0xBF.
	EXPECT_FALSE (ULocale::isLeadByte (17, 0xC0));
	EXPECT_TRUE (ULocale::isLeadByte (9, 0xC0));
	EXPECT_TRUE (ULocale::isLeadByte (3, 0x81));
	EXPECT_FALSE (ULocale::isLeadByte (3, 0xA0));
	EXPECT_FALSE (ULocale::isLeadByte (1, 0x81));
}

TEST_F (LocaleTest, MeasurementSystem)
{
	EXPECT_EQ (ULocale::getMeasurementSystem (), -1);
	scope.platform ().setMeasurementSystemName (u"u.s.");
	EXPECT_EQ (ULocale::getMeasurementSystem (), 0);
	scope.platform ().setMeasurementSystemName (u"METRIC");
	EXPECT_EQ (ULocale::getMeasurementSystem (), 1);
	scope.platform ().setMeasurementSystemName (u"Imperial");
	EXPECT_EQ (ULocale::getMeasurementSystem (), -1);
}

} // namespace
