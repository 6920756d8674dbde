// The window "Plug-in Information": one tab page per kind of plug-in the
// host knows, each a plug-in list (GPluginsView, framework/preferences):
// KPX3 audio plug-ins (with the plug-in information manager as informer),
// audio codecs, program plug-ins (services, when the service manager has
// any), project import and export filters (when the application's project
// filter handler exists) and virtual file systems. The window is a device
// panel of the studio, "Plug-in Information" (start-up hook
// "PPluginManagerEditor").
//
// Main thread only.
#pragma once

#include "ui/views/ubaseview.h"

class UMultiPane;

/** Whether the application's project filter handler exists. The handler
 * lives above the plug-in library, so the application installs the
 * question; without it the filter page is left out. */
using ProjectFilterHandlerQuery = bool (*) ();
/** Installs the question (null: none) and answers the one before. */
ProjectFilterHandlerQuery setProjectFilterHandlerQuery (ProjectFilterHandlerQuery query);

/** The tab pages, 500 x 400. */
class PPluginManagerView : public UView
{
public:
	DECLARE_CMCLASS (PPluginManagerView, UView)

	PPluginManagerView ();
	PPluginManagerView (const PPluginManagerView& other) = default;

	/** The pane holding the pages (a child view). */
	UMultiPane* getPane () const;
};

/** The window's view: the pages under the title "Plug-in Information". */
class PPluginManagerEditor : public UBaseView
{
public:
	DECLARE_CMCLASS (PPluginManagerEditor, UBaseView)

	PPluginManagerEditor ();
	PPluginManagerEditor (const PPluginManagerEditor& other) = default;

	PPluginManagerView* getContent () const;

	/** The studio's panel name. */
	static constexpr const char8* kPanelName = "Plug-in Information";
	/** Registers the panel with the studio; false without a studio. */
	static bool registerPanel ();
};
