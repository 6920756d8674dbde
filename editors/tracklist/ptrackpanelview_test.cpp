#include "editors/tracklist/ptrackpanelview.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/root/mproject.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uexpandview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace commandtest;

namespace {

/** Tracks A and B of the open project; the inspector in a window, built
 * from a skin whose track inspector has the sections Inserts, Sends and
 * EQs (a label each). */
struct InspectorRig : Project
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	IPtr<MProject> project = adoptPtr (new MProject);
	MProject* previousProject = MProject::install (project.get ());
	IPtr<FAttributes> states = adoptPtr (new FAttributes);
	IPtr<uitest::TestWindow> window;
	PInspectorInfoView* inspector = nullptr;

	InspectorRig ()
	{
		std::string skin = R"(<skin><templates><template name="TrackInspector" size="0,0,160,300">)"
		                   R"(<rack style="vertical" size="0,0,160,300">)";
		std::string bodies;
		for (const char* name : {"Inserts", "Sends", "EQs"})
		{
			skin += std::string (R"(<expandable id=")") + name + R"(" base="Head" expandtemplate="Body)" + name +
			        R"(" style="vertical title-expand animationDeny" size="0,0,160,20"/>)";
			bodies += std::string (R"(<template name="Body)") + name + R"(" size="0,0,160,40"><label name=")" + name +
			          R"(" size="4,4,100,16"/></template>)";
		}
		skin += R"(</rack></template><template name="Head" size="0,0,160,20"><label name="H" size="4,2,100,16"/></template>)" +
		        bodies + "</templates></skin>";
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context)) << error.text8 ();
		EXPECT_TRUE (PInspectorInfoView::registerInspectorViews ());
		project->addRoot (root.get ());
		EXPECT_TRUE (project->setActiveRoot (root.get ()));
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 500), 0, u"Inspector"));
		inspector = new PInspectorInfoView (URect (0, 0, 160, 400), states.get ());
		window->addView (inspector);
		window->open ();
	}
	~InspectorRig ()
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		project->removeRoot (root.get ());
		MProject::install (previousProject);
		UIWizard::setCurrent (previousWizard);
	}
	/** The open sections' names, each followed by a blank. */
	std::string open () const
	{
		std::vector<UExpandView*> sections;
		inspector->collectSections (sections);
		std::string out;
		for (UExpandView* section : sections)
			if (section->isExpanded ())
				out += String (PInspectorInfoView::sectionName (section)).text8 () + std::string (" ");
		return out;
	}
	void setOpen (std::initializer_list<const char*> names)
	{
		std::vector<UExpandView*> sections;
		inspector->collectSections (sections);
		for (UExpandView* section : sections)
		{
			bool wanted = false;
			for (const char* name : names)
				wanted = wanted || String (PInspectorInfoView::sectionName (section)) == String (name);
			section->setExpanded (wanted);
		}
	}
	static int32 send (CmObject* to, const char* name, bool query = false)
	{
		auto action = adoptPtr (new GAction ("Inspector", name));
		auto message = adoptPtr (new FMessage (query ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		return to->handleMessage (message.get ());
	}
};

} // namespace

// A track's view comes from its class's "Inspector View"; the first time
// a class shows only its first section is open, and every track of the
// class then shows the sections the last one left open (kept per class in
// the states the window stores).
TEST (PInspectorInfoView, BuildsTheTracksViewAndKeepsOpenSectionsPerClass)
{
	InspectorRig rig;
	EXPECT_EQ (String (rig.inspector->getEmptyText ()), String (u"No Track Selected")) << "no track: said in words";
	rig.inspector->setTrack (rig.trackA);
	ASSERT_NE (rig.inspector->getContent (), nullptr);
	EXPECT_TRUE (rig.inspector->getEmptyText ().isEmpty ());
	EXPECT_EQ (rig.open (), "Inserts ");
	rig.setOpen ({"Sends", "EQs"});
	rig.inspector->setTrack (rig.trackB);
	EXPECT_EQ (rig.open (), "Sends EQs ");
	FAttributes* perClass = rig.states->getSubAttributes ("MTrackEvent");
	ASSERT_NE (perClass, nullptr);
	EXPECT_EQ (perClass->getInt64Value ("Inserts"), 0);
	EXPECT_EQ (perClass->getInt64Value ("EQs"), 1);
	rig.inspector->setTrack (nullptr);
	EXPECT_EQ (rig.inspector->getContent (), nullptr);
	EXPECT_EQ (rig.inspector->getController (), nullptr);
	EXPECT_FALSE (rig.inspector->getEmptyText ().isEmpty ());

	// An older stored form with "Bitsize": the first section opens, the
	// others stay as built, and the sub-set is emptied.
	auto older = adoptPtr (new FAttributes);
	older->setInt ("Bitsize", 3);
	older->setInt ("Sends", 1);
	rig.states->setObject ("MTrackEvent", older.detach (), true);
	rig.inspector->setTrack (rig.trackA);
	EXPECT_EQ (rig.open (), "Inserts ");
	EXPECT_EQ (rig.states->getSubAttributes ("MTrackEvent")->countAttributes (), 0);
}

// The section commands, from the open sections before to those after.
TEST (PInspectorInfoView, SectionCommandsMoveAndToggleSections)
{
	InspectorRig rig;
	rig.inspector->setTrack (rig.trackA);
	const struct
	{
		std::initializer_list<const char*> before;
		const char* command;
		const char* after;
	} cases[] = {
	    {{"Inserts", "Sends"}, "Open Next Section", "EQs "},
	    {{"EQs"}, "Open Previous Section", "Sends "},
	    {{}, "Open Next Section", "Inserts "},
	    {{}, "Open Previous Section", "EQs "},
	    {{"EQs"}, "Open Next Section", "Inserts "},
	    {{"Inserts"}, "Open Previous Section", "EQs "},
	    {{"Inserts"}, "Toggle Inserts Section", ""},
	    {{"Inserts"}, "Toggle Sends Section", "Inserts Sends "},
	    {{"Inserts"}, "Toggle Notepad Section", "Inserts "}, // no such section
	};
	for (const auto& c : cases)
	{
		rig.setOpen (c.before);
		EXPECT_EQ (InspectorRig::send (rig.inspector, c.command), 1) << c.command;
		EXPECT_EQ (rig.open (), c.after) << c.command;
	}
	EXPECT_EQ (InspectorRig::send (rig.inspector, "Open Sends ID Mixer", true), 1); // every Inspector command asks true
	EXPECT_EQ (InspectorRig::send (rig.inspector, "Open Sends ID Mixer"), 0);
	auto other = adoptPtr (new GAction ("Edit", "Open Next Section"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", other.get (), false);
	EXPECT_EQ (rig.inspector->handleMessage (message.get ()), 0);
	auto bare = adoptPtr (new FMessage ("Interpret"));
	EXPECT_EQ (rig.inspector->handleMessage (bare.get ()), -1);
}

// The handler in the command manager takes only "Open <section> ID
// <device>" for a track of the current project: the next and previous
// section commands stay the inspector's (they opened every "Open" name
// before), a device path of another device changes nothing but is taken.
TEST (PInspectorInfoView, TheCommandHandlerLeavesNamesWithoutADevice)
{
	InspectorRig rig;
	rig.inspector->setTrack (rig.trackA);
	rig.setOpen ({"Sends"});
	PInspectorCommandsHandler* handler = rig.inspector->getCommandsHandler ();
	auto action = adoptPtr (new GAction ("Inspector", "Open Next Section"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (handler->handleMessage (message.get ()), 0);
	EXPECT_EQ (rig.open (), "Sends ");

	auto device = adoptPtr (new GAction ("Inspector", "Open EQs ID Audio\\Channel 9"));
	message->setObject ("Action", device.get (), false);
	EXPECT_EQ (handler->handleMessage (message.get ()), 1);
	EXPECT_EQ (rig.open (), "Sends ");
	// Without a track of the current project it is not taken.
	rig.inspector->setTrack (nullptr);
	EXPECT_EQ (handler->handleMessage (message.get ()), 0);
}
