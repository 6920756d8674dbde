#include "audio/events/maudioeventcontroller.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "ui/values/ustringvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

struct AudioEventControllerTest : ::testing::Test
{
	cliptest::ClipFiles files;
	commandtest::Project project;
	IPtr<PAudioClip> clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 48000, 0).get ()));
	MAudioTrackEvent* track = nullptr;
	MAudioEvent* event = nullptr;

	AudioEventControllerTest ()
	{
		track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		event = new MAudioEvent (clip.get ());
		event->setLength (24000);
		project.put (track, event);
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
};

} // namespace

// Each audio value edits the event in one undo step, and undo gives the
// event back; the values show the event's own again.
TEST_F (AudioEventControllerTest, EachValueEditsTheEventInOneUndoStep)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	for (const char8* name : {"fileName", "eventName", "volume", "fadeIn", "fadeOut", "followGlobalTranspose"})
		ASSERT_TRUE (controller->findValue (name)) << name;
	EXPECT_TRUE (controller->findValue ("name")) << "the shared values stay";
	EXPECT_EQ (controller->findValue ("tuneX"), nullptr);
	auto* volume = FCast<PDbValue> (controller->findValue ("volume"));
	ASSERT_TRUE (volume);
	EXPECT_NEAR (volume->getValue (), 0.f, 1e-4);

	struct Case
	{
		const char* what;
		std::function<void ()> edit;
		std::function<bool ()> changed;
	} cases[] = {
	    {"volume -6 dB", [&] { volume->setFloatAndNotify (-6.f); },
	     [&] { return std::fabs (event->getVolume () - PDbValue::dbToGain (-6)) < 1e-4; }},
	    {"description",
	     [&] { FCast<UStringValue> (controller->findValue ("eventName"))->setText (u"Lead vocal", true); },
	     [&] { return event->getDescriptionText () && String (event->getDescriptionText ()) == String (u"Lead vocal"); }},
	    {"fade-in of 0.1 s",
	     [&] {
		     auto* fade = FCast<MRelativeTimeValue> (controller->findValue ("fadeIn"));
		     fade->setRelative (0.1);
		     fade->notifyTarget ();
	     },
	     [&] { return std::fabs (context->toGlobalLength (event, event->getFadeInLength ()) - 0.1) < 1e-3; }},
	    {"fade-out of 0.05 s",
	     [&] {
		     auto* fade = FCast<MRelativeTimeValue> (controller->findValue ("fadeOut"));
		     fade->setRelative (0.05);
		     fade->notifyTarget ();
	     },
	     [&] { return std::fabs (context->toGlobalLength (event, event->getFadeOutLength ()) - 0.05) < 1e-3; }},
	    {"independent of the global transposition",
	     [&] { controller->findValue ("followGlobalTranspose")->setValueAndNotify (0); },
	     [&] { return clip->hasTransposeLock (); }},
	};
	for (const Case& c : cases)
	{
		const int32 before = steps ();
		ASSERT_FALSE (c.changed ()) << c.what;
		c.edit ();
		EXPECT_TRUE (c.changed ()) << c.what;
		EXPECT_EQ (steps (), before + 1) << c.what << ": one undo step";
		ASSERT_TRUE (project.history ()->undo ()) << c.what;
		EXPECT_FALSE (c.changed ()) << c.what << " undone";
	}
	EXPECT_NEAR (volume->getValue (), 0.f, 1e-4) << "the value shows the event's own again";
	EXPECT_EQ (String (FCast<UStringValue> (controller->findValue ("eventName"))->getText ()), String (u"take"));
}

// The file name renames the clip through its pool: without one the rename
// fails and nothing changes; a locked event edits nothing.
TEST_F (AudioEventControllerTest, RenamesNeedThePoolAndLockedEventsStay)
{
	auto context = project.context (track);
	auto controller = adoptPtr (new MAudioEventController (event, context.get ()));
	auto* name = FCast<UStringValue> (controller->findValue ("fileName"));
	ASSERT_TRUE (name);
	EXPECT_EQ (String (name->getText ()), String (u"take"));
	const int32 before = steps ();
	name->setText (u"../escape", true);
	EXPECT_EQ (steps (), before);
	EXPECT_TRUE (std::filesystem::exists (files.pathOf ("take.wav")));
	EXPECT_EQ (String (event->getNodeName ()), String (u"take"));

	event->setEditLock (4);
	FCast<PDbValue> (controller->findValue ("volume"))->setFloatAndNotify (-12.f);
	EXPECT_EQ (event->getVolume (), 1.f);
	EXPECT_EQ (steps (), before);
}
