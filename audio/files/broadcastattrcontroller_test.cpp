/*
 * Tests that the controller writes defaults, reference stamps and panel edits into a caller's
 * attribute set, and that the rescaling functions work without a transport. The first test is one
 * long sequence on a single set: later steps rely on the defaults and the reference that earlier
 * ones left, so their order matters. LC_ALL belongs to the whole process and is put back before
 * the first assertion that could end the test.
 */
#include "audio/files/broadcastattrcontroller.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/attributetestsupport.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/media/mediaattributes.h"
#include "core/iptr.h"
#include "objects/cmtime.h"
#include "transport/time/ttimevalue.h"
#include "values/ustringvalue.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Dovrel::PAttributes;

namespace {

struct BroadcastTest : ::testing::Test
{
	vdtest::TimeZone zone {"UTC"};
	PAttributes set;
};

} // namespace

TEST_F (BroadcastTest, ControllerFillsDefaultsAndStampsTheReference)
{
	setDefaultBroadcastDescription (u"Live");
	setDefaultBroadcastOriginator (u"Dozu");
	// 32 letters: country at 0, organisation at 2, serial at 5, time at 17 and random number at
	// 23.
	setDefaultBroadcastReference (u"CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR");
	auto controller = adoptPtr (new ABroadcastAttrController (&set));
	controller->fillDefaults ();
	EXPECT_EQ (audiotest::attributeText (set, "AudioBWFDescription"), "Live");
	EXPECT_TRUE (set.has ("AudioRecordDate"));
	// The template's fields are filled: the locale's country, the
	// originator's letters, this machine's serial, a random number per stamp;
	// fields already written stay.
	const char* locale = std::getenv ("LC_ALL");
	// Copied into a string, because a later setenv may invalidate the pointer from getenv.
	const std::string localeBefore = locale ? locale : "";
	::setenv ("LC_ALL", "de_AT.UTF-8", 1);
	controller->fillDefaults ();
	controller->stampReferenceTime (CmTime (9, 5, 3));
	const std::string first = audiotest::attributeText (set, "AudioBWFOrigRef");
	setDefaultBroadcastReference (u"CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR");
	controller->fillDefaults ();
	controller->stampReferenceTime (CmTime (9, 5, 3));
	const std::string second = audiotest::attributeText (set, "AudioBWFOrigRef");
	// Country, organisation and serial are real values here, so only the time and the random
	// number may change.
	attrs::setText16 (&set, "AudioBWFOrigRef", String ().assign ("USXYZ000000000042HHMMSSRRRRRRRRR"), 2);
	controller->stampReferenceTime (CmTime (23, 59, 58));
	const std::string written = audiotest::attributeText (set, "AudioBWFOrigRef");
	if (localeBefore.empty ())
		::unsetenv ("LC_ALL");
	else
		::setenv ("LC_ALL", localeBefore.c_str (), 1);
	// Fatal, because substr throws when its start lies beyond the end of the text.
	ASSERT_EQ (first.size (), 32u);
	// AT comes from de_AT, DOZ from the first three letters of the originator in capitals.
	EXPECT_EQ (first.substr (0, 5), "ATDOZ");
	EXPECT_EQ (first.substr (17, 6), "090503");
	EXPECT_EQ (first.find_first_not_of ("0123456789", 5), std::string::npos) << first;
	EXPECT_EQ (second.substr (0, 23), first.substr (0, 23)) << "the serial stays";
	EXPECT_NE (second.substr (23), first.substr (23)) << "a new random number";
	ASSERT_EQ (written.size (), 32u);
	EXPECT_EQ (written.substr (0, 23), "USXYZ000000000042235958");
	EXPECT_EQ (written.find_first_not_of ("0123456789", 23), std::string::npos) << written;
	// A text that is not 32 characters long has no time field and must stay as it is.
	attrs::setText16 (&set, "AudioBWFOrigRef", String ().assign ("short"), 2);
	controller->stampReferenceTime (CmTime (9, 5, 3));
	EXPECT_EQ (audiotest::attributeText (set, "AudioBWFOrigRef"), "short");
	setDefaultBroadcastDescription (u"");
	setDefaultBroadcastOriginator (u"");

	// The panel's values arrive by tag: a text, and the time code (tag 5)
	// brought into one day.
	UStringValue description (u"From panel");
	description.setTag (0);
	controller->updateFrom (&description, 1);
	EXPECT_EQ (audiotest::attributeText (set, "AudioBWFDescription"), "From panel");
	TTimeValue timecode (secondsDomain);
	timecode.setTag (5);
	// One day and one minute: 86460 s leave 60 s once the day is taken off.
	timecode.setTimeValue (86400.0 + 60.0);
	controller->updateFrom (&timecode, 1);
	double origin = 0;
	EXPECT_TRUE (attrs::getFloat (&set, "AudioOriginTime", origin));
	EXPECT_DOUBLE_EQ (origin, 60.0);
}

TEST (BroadcastTime, RescaleWithoutTransportBringsIntoOneDay)
{
	// 90000 - 86400 = 3600, and -60 + 86400 = 86340 in the next line.
	EXPECT_DOUBLE_EQ (rescaleTimeOfDay (48000, 90000), 3600);
	EXPECT_DOUBLE_EQ (rescaleTimeOfDay (48000, -60), 86340);
	// The inverse hands its input back unchanged when no transport gives a rate.
	EXPECT_DOUBLE_EQ (rescaleTimeFromFileRate (48000, 12.5), 12.5);
}
