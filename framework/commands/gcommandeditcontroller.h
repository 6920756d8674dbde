// The controller of the key-command windows. So far it serves the window
// that lists the key commands ("KeyCommandList"): the view "keyCommandList"
// is a read-only list of every category that has key commands, each
// followed by its commands with their keys ("Save  (Command+S)"). The
// editing parts of the key-command editor are not built yet. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"

#include "core/fstring.h"

#include <vector>

class GCommandManager;

class GCommandEditController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (GCommandEditController, FController)

	/** Edits the manager (borrowed; it outlives the controller). */
	explicit GCommandEditController (GCommandManager& manager);

	/** The lines of the list: a category's title, then "  <command>  <keys>"
	 * for each of its commands with key commands, in the manager's order;
	 * categories without key commands are left out. */
	static void collectKeyCommandLines (const GCommandManager& manager, std::vector<String>& lines);

	/** "keyCommandList": the list of the lines; other names none. */
	CmObject* createView (CmObject* element, CmObject* description) override;

	GCommandManager& getCommandManager () const { return manager; }

private:
	GCommandManager& manager;
};
