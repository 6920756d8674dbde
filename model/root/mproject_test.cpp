#include "model/root/mproject.h"

#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/menus/umenu.h"
#include "model/commands/commandtestsupport.h"
#include "transport/transport_testsupport.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <map>

using namespace commandtest;

namespace {

/** Logs what it hears ("added A" and so on, by the root's track count as name). */
class Listener : public FObject, public IProjectNotification2
{
public:
	std::vector<std::string> heard;
	int32 refuse = 0;
	std::map<IProject2*, std::string> names;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IProjectNotification::iid.equals (_iid) || IProjectNotification2::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IProjectNotification2*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	void projectActivated (IProject2* project) override { heard.push_back ("activated " + names[project]); }
	void projectDeactivated (IProject2* project) override { heard.push_back ("deactivated " + names[project]); }
	void projectAdded (IProject2* project) override { heard.push_back ("added " + names[project]); }
	void projectRemoved (IProject2* project) override { heard.push_back ("removed " + names[project]); }
	int32 queryClose (IProject2*) override { return refuse; }
	void projectActivating (IProject2* project) override { heard.push_back ("activating " + names[project]); }
};

/** The open project with two roots and a listener, installed while it lives. */
struct Projects
{
	uitest::HeadlessScope scope;
	IPtr<MProject> project = adoptPtr (new MProject);
	MProject* previous = MProject::install (project.get ());
	IPtr<MRoot> first = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MRoot> second = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<Listener> listener = adoptPtr (new Listener);

	Projects ()
	{
		listener->names[first.get ()] = "1";
		listener->names[second.get ()] = "2";
		project->addNotification (listener.get ());
	}
	~Projects ()
	{
		for (MRoot* root : {first.get (), second.get ()})
			project->removeRoot (root);
		project->removeNotification (listener.get ());
		MProject::install (previous);
	}
};

} // namespace

TEST (MProject, RootsComeSwitchAndGoWithTheirNotifications)
{
	Projects p;
	UWindowManager* windows = UWindowManager::instance ();
	p.project->addRoot (p.first.get ());
	EXPECT_TRUE (windows->isProjectOpen ());
	p.project->addRoot (p.second.get ());
	EXPECT_EQ (p.project->getRootAt (0), p.second.get ()) << "the newest first";
	EXPECT_EQ (p.project->getActiveProject (), nullptr);

	ASSERT_TRUE (p.project->setActiveRoot (p.first.get ()));
	EXPECT_EQ (p.project->getRootAt (0), p.first.get ()) << "the active root moves to the head";
	EXPECT_TRUE (p.first->isCurrentProject ());
	EXPECT_TRUE (p.first->isLive ());
	ASSERT_NE (p.project->getEditContext (), nullptr);
	EXPECT_EQ (p.project->getEditContext ()->getRoot (), static_cast<MEvent*> (p.first.get ()));
	EXPECT_EQ (IActionProcessorHost::current () ? IActionProcessorHost::current ()->getCurrentActionProcessor () : nullptr,
	           IActionProcessorHost::current () ? static_cast<GActionProcessorBase*> (p.first->getActionProcessor ()) : nullptr);

	p.listener->heard.clear ();
	EXPECT_TRUE (p.project->setActiveRoot (p.first.get ()));
	EXPECT_TRUE (p.listener->heard.empty ()) << "the active root answers at once";
	ASSERT_TRUE (p.project->setActiveRoot (p.second.get ()));
	EXPECT_EQ (p.listener->heard, (std::vector<std::string> {"deactivated 1", "activating 2", "activated 2"}));
	EXPECT_FALSE (p.first->isCurrentProject ());

	// Closing: any listener may refuse; removing another root leaves the active one.
	EXPECT_TRUE (p.project->canCloseRoot (p.first.get ()));
	p.listener->refuse = 1;
	EXPECT_FALSE (p.project->canCloseRoot (p.first.get ()));
	p.listener->refuse = 0;
	p.listener->heard.clear ();
	EXPECT_TRUE (p.project->removeRoot (p.first.get ()));
	EXPECT_EQ (p.project->getRoot (), p.second.get ());
	EXPECT_TRUE (p.project->removeRoot (p.second.get ()));
	EXPECT_EQ (p.project->getRoot (), nullptr);
	EXPECT_TRUE (p.second->isClosing ()) << "the active root is deactivated as closing";
	EXPECT_EQ (p.listener->heard, (std::vector<std::string> {"removed 1", "removed 2"}));
	EXPECT_FALSE (windows->isProjectOpen ());
	EXPECT_FALSE (p.project->removeRoot (p.second.get ())) << "not open any more";
}

// A window in front without a history of its own (a dialog, the fade
// editor, a panel) undoes the active project's steps: the project window
// behind lets its history go as it loses the front, and the application
// falls back to the active project's, no longer to its own empty one
// (Ctrl+Z there did nothing while the step was the project's). Closed, the
// project's history is neither current nor the fallback.
TEST (MProject, AWindowInFrontWithoutAHistoryUndoesTheActiveProjectsSteps)
{
	Projects p;
	commandtest::ManagerScope commands;
	commands.manager.addCommand ("Edit", "Undo", nullptr, UKeyCode (u'z', 0, kCommandModifier));
	struct Application : GApplication
	{
		Application () : GApplication (1, "Projects") {}
	};
	auto* application = new Application;
	UMenuBar* bar = application->buildMenus ();
	application->getController ()->setMenuBar (bar);
	UMenuItem* undo = application->findMenuItem (UApplication::kUndoTag);
	ASSERT_TRUE (undo);

	p.project->addRoot (p.first.get ());
	ASSERT_TRUE (p.project->setActiveRoot (p.first.get ()));
	GActionProcessor* history = p.first->getActionProcessor ();
	ASSERT_TRUE (history);
	std::vector<std::string> log;
	auto paint = adoptPtr (actiontest::makeAction (&log, {"a"}));
	history->performAction (paint.get (), u"Paint");

	// The project window lets its history go; the dialog that came to the
	// front has none to make current.
	ASSERT_TRUE (uiServices ().setCurrentActionProcessor);
	uiServices ().setCurrentActionProcessor (nullptr);
	EXPECT_EQ (application->getCurrentActionProcessor (), history) << "the active project's, not the application's own";
	application->updateUndoRedoItems (bar, application->getCurrentActionProcessor ());
	EXPECT_EQ (undo->getTitle (), String (u"Undo Paint"));
	EXPECT_TRUE (undo->isEnabled ());
	EXPECT_TRUE (application->getController ()->dispatchKeyDown (uitest::controlKey (u'z')));
	EXPECT_EQ (log, (std::vector<std::string>{"a.do", "a.undo"})) << "Ctrl+Z undid the project's step";

	// The project closed: its history is let go, the application's own
	// serves again.
	EXPECT_TRUE (p.project->removeRoot (p.first.get ()));
	EXPECT_EQ (application->getCurrentActionProcessor (), application->getGlobalActionProcessor ());
	uiServices ().setCurrentActionProcessor (nullptr);
	EXPECT_EQ (application->getCurrentActionProcessor (), application->getGlobalActionProcessor ());
	application->getController ()->setMenuBar (nullptr);
	application->release ();
}

TEST (MProject, ASwitchWhilePlayingStopsAndRestartsTheTransport)
{
	Projects p;
	transporttest::Rig rig;
	p.project->addRoot (p.first.get ());
	p.project->addRoot (p.second.get ());
	ASSERT_TRUE (p.project->setActiveRoot (p.first.get ()));

	// Stopped, it stays stopped.
	ASSERT_TRUE (p.project->setActiveRoot (p.second.get ()));
	rig.runUntil (rig.now () + 0.3);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStopped);

	rig.transport->start ();
	rig.runUntil (rig.now () + 0.3);
	ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	transporttest::EventLog log;
	rig.transport->addListener (&log);
	// The rig's queue is drained only by its clock: the wait for the
	// restart runs out, and the user is told once that it plays later.
	vdtest::TellingHost host;
	ASSERT_TRUE (p.project->setActiveRoot (p.first.get ()));
	ASSERT_EQ (host.warnings ().size (), 1u);
	EXPECT_NE (host.warnings ()[0].find ("has not yet started again"), std::string::npos) << host.warnings ()[0];
	rig.runUntil (rig.now () + 0.3);
	rig.transport->removeListener (&log);
	EXPECT_EQ (log.count ("stop"), 1);
	EXPECT_EQ (log.count ("start"), 1);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	EXPECT_EQ (host.warnings ().size (), 1u);
	rig.transport->stop ();
	rig.runUntil (rig.now () + 0.3);
}
