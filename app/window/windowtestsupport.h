// Test support of the project window: a project document in the headless
// user interface with a desktop, and its project window opened by the
// creation function the start-up hook registers.
#pragma once

#include "app/project/projecttestsupport.h"
#include "app/window/parrangecontroller.h"
#include "app/window/ptrackcreator.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/context/meditcontext.h"
#include "editors/tracklist/ptracklist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

namespace windowtest {

/** A desktop, the open-project register and two-track project; the project
 * window is opened on demand. Everything made is released in reverse; the
 * project window's creation function leaves the component registry again
 * when this scope put it there, so later tests open no window of it. */
struct WindowScope
{
	projecttest::ProjectScope project;
	IPtr<UDesktop> desktop = IPtr<UDesktop>::adopt (new UDesktop);
	IPtr<PArrangement> document;
	UWindow* window = nullptr;
	bool registeredProjectWindow = false;

	explicit WindowScope (int32 tracks = 2)
	{
		FDefaultPool::instance ().removeGroup (PArrangeController::kSettingsGroup, 0);
		FComponentRegistry* registry = FComponentRegistry::instance ();
		registeredProjectWindow = registry && !registry->hasView ("PArrangement", "ProjectWindow");
		PArrangeController::registerProjectWindow ();
		document = projecttest::makeProject (tracks);
	}
	~WindowScope ()
	{
		closeWindow ();
		if (document && project.project.getRoot ())
			project.project.setActiveRoot (nullptr);
		document = nullptr;
		FDefaultPool::instance ().removeGroup (PArrangeController::kSettingsGroup, 0);
		if (FComponentRegistry* registry = FComponentRegistry::instance (); registry && registeredProjectWindow)
			registry->unregisterView ("PArrangement", "ProjectWindow");
	}
	WindowScope (const WindowScope&) = delete;
	WindowScope& operator= (const WindowScope&) = delete;

	MRoot* root () const { return document->getRoot (); }
	/** Opens the project window (the creation function's own reference is
	 * the open window's). */
	UWindow* openWindow ()
	{
		window = FCast<UWindow> (PArrangeController::openProjectWindow (document.get (), nullptr));
		return window;
	}
	void closeWindow ()
	{
		if (window && desktop->containsWindow (window))
			window->doClose ();
		window = nullptr;
	}
	PArrangeController* controller () const { return PArrangeController::findArrangeController (root ()); }
	MTimeEditController* editController () const
	{
		PArrangeController* arrange = controller ();
		return arrange ? arrange->getTimeEditController () : nullptr;
	}
	/** The message to the controller's window controller, the answer. */
	int32 send (FMessage& message)
	{
		MTimeEditController* edit = editController ();
		return edit ? edit->handleMessage (&message) : 0;
	}
	int32 command (const char8* category, const char8* name, bool query);
};

inline int32 WindowScope::command (const char8* category, const char8* name, bool query)
{
	auto action = adoptPtr (new GAction (category, name));
	auto message = adoptPtr (new FMessage (query ? "CanInterpret" : "Interpret"));
	message->setObject ("Action", action.get (), false);
	return send (*message);
}

} // namespace windowtest
